// Editing a folder's children: moves between and within folders, deletion
// and what becomes hot, channel-mode changes, rasterizing; each undoable.
#include <gtest/gtest.h>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/VectorUtilities/LayerUtilities.h"
#include "EditedPage.h"
#include "Kernel/DataModel/GroupCopiedData.h"

using namespace epIllustration;
namespace layeredit {

using Names = std::vector<std::string>;

// A folder F with A (top), B and C; the children by letter.
struct Abc {
    LayerGroup* folder;
    epKernel::Instance* byName[3];
    // A freshly painted layer lands on top of the folder, so the three are painted from the bottom
    // up: C, then B, then A. Painting them in reading order would turn the folder round to C, B,
    // A.
    explicit Abc(editedpage::Page& p)
    {
        folder = editedpage::Page::asFolder(p.folder(p.root, "F"));
        byName[2] = p.paint(folder, "C");
        byName[1] = p.paint(folder, "B");
        byName[0] = p.paint(folder, "A");
    }
    // Zero gives null, which the move cases use to say that there is no reference layer. Any other
    // letter must lie between 'A' and 'C', the range of the array.
    epKernel::Instance* operator[](char letter) const { return letter ? byName[letter - 'A'] : nullptr; }
};

// Looks the entity up by its id and compares addresses, so another object found under the same id
// does not count. Null gives false. The id is read from the entity itself, which must still be
// alive: tests that ask about a deleted one hold a reference to it.
bool isMember(epKernel::Document* doc, epKernel::Entity* entity)
{
    return entity && doc->getEntity(epKernel::EntityKey(entity->getId())) == entity;
}

}  // namespace layeredit

using layeredit::Names;
using layeredit::isMember;

TEST(LayerMoves, ListKeepsItsOrderAboveTheReferenceAndUndoes)
{
    editedpage::Page p;
    epKernel::Instance* fi = p.folder(p.root, "F");
    epKernel::Instance* gi = p.folder(p.root, "G");
    LayerGroup* f = editedpage::Page::asFolder(fi);
    LayerGroup* g = editedpage::Page::asFolder(gi);
    epKernel::Instance* b = p.paint(f, "B", {{1, 1, editedpage::rgba(0, 0, 255, 255)}});
    epKernel::Instance* a = p.paint(f, "A");
    p.paint(f, "K");
    p.paint(g, "S");
    epKernel::Instance* r = p.paint(g, "R");
    p.paint(g, "T");
    ASSERT_EQ(editedpage::Page::names(f), (Names{"K", "A", "B"}));
    bool moved = false;
    // The list is given from top to bottom and lands as a block right above R, so {A, B} turns T,
    // R, S into T, A, B, R, S.
    p.edit([&] { moved = g->moveItemsIn({a, b}, r, 0); });
    EXPECT_TRUE(moved);
    EXPECT_EQ(editedpage::Page::names(g), (Names{"T", "A", "B", "R", "S"}));
    EXPECT_EQ(editedpage::Page::names(f), (Names{"K"}));
    EXPECT_EQ(a->getMembership(), g);
    EXPECT_EQ(g->getOrderValue(b), 2);
    EXPECT_EQ(editedpage::Page::pixel(b, 1, 1), editedpage::rgba(0, 0, 255, 255));

    ASSERT_TRUE(p.undo());
    EXPECT_EQ(editedpage::Page::names(f), (Names{"K", "A", "B"}));
    EXPECT_EQ(editedpage::Page::names(g), (Names{"T", "R", "S"}));
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(editedpage::Page::names(g), (Names{"T", "A", "B", "R", "S"}));
}

TEST(LayerMoves, WithinAFolder)
{
    struct Case {
        const char* moved;
        const char* reference;
        Names after;
    };
    const Case cases[] = {
        {"A", nullptr, {"B", "C", "A"}},  // no reference: the bottom
        {"C", "A", {"C", "A", "B"}},      // right above the reference
        {"B", "B", {"A", "B", "C"}},      // itself: nothing moves
    };
    for (const Case& c : cases) {
        editedpage::Page p;
        const layeredit::Abc abc(p);
        LayerGroup* f = abc.folder;
        // A null name becomes the letter 0 and so a null instance, which is how the first case
        // reaches moveItemsIn without a reference.
        auto find = [&](const char* n) { return abc[n ? n[0] : 0]; };
        bool moved = false;
        p.edit([&] { moved = f->moveItemsIn({find(c.moved)}, find(c.reference), 0); });
        // The answer is true for B against itself as well, although nothing changes place. True
        // therefore means that no item was refused, not that the order is different.
        EXPECT_TRUE(moved) << c.moved;
        EXPECT_EQ(editedpage::Page::names(f), c.after) << c.moved;
    }
}

TEST(LayerMoves, FolderNeverIntoItsOwnDescendant)
{
    editedpage::Page p;
    epKernel::Instance* outer = p.folder(p.root, "Outer");
    epKernel::Instance* inner = p.folder(editedpage::Page::asFolder(outer), "Inner");
    epKernel::Instance* leaf = p.paint(p.root, "Leaf");
    bool moved = true;
    // Outer holds Inner, and moving it there would close a loop in the tree. It is refused, but
    // Leaf behind it in the list is still taken, so false means that an item stayed behind and not
    // that nothing was changed.
    p.edit([&] { moved = editedpage::Page::asFolder(inner)->moveItemsIn({outer, leaf}, nullptr, 0); });
    EXPECT_FALSE(moved);
    EXPECT_EQ(outer->getMembership(), p.root);
    EXPECT_EQ(editedpage::Page::names(editedpage::Page::asFolder(outer)), (Names{"Inner"}));
    // The rest of the list still moves.
    EXPECT_EQ(editedpage::Page::names(editedpage::Page::asFolder(inner)), (Names{"Leaf"}));
    p.edit([&] { moved = editedpage::Page::asFolder(outer)->moveItemsIn({outer}, nullptr, 0); });
    EXPECT_FALSE(moved);
}

TEST(LayerMoves, HotItemFollowsIntoTheTarget)
{
    editedpage::Page p;
    LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
    LayerGroup* g = editedpage::Page::asFolder(p.folder(p.root, "G"));
    epKernel::Instance* a = p.paint(f, "A");
    p.paint(f, "B");
    p.paint(g, "C");
    p.edit([&] { f->setHotItem(a, LayerGroup::eBuildNow); });
    ASSERT_EQ(f->getHotItem(), a);
    p.edit([&] { g->moveItemsIn({a}, nullptr, 0); });
    // The hot item goes with the layer: G takes A over, though C was there before. F no longer has
    // A and so must not name it as hot; which layer it picks instead is left open.
    EXPECT_EQ(g->getHotItem(), a);
    EXPECT_NE(f->getHotItem(), a);
}

TEST(LayerMoves, ColourLayerIntoASingleChannelFolderConverts)
{
    struct Case {
        EConvertColorMode rule;
        uint32_t white, black;
    };
    // Rule 0 takes the alpha, so the opaque white and the opaque black pixel both give 255. Rule 1
    // takes the luminance turned round, so white gives 0 and black 255. It is the white pixel that
    // tells the rules apart; black is 255 under both.
    for (const Case& c : {Case{0, 255, 255}, Case{1, 0, 255}}) {
        editedpage::Page p;
        epKernel::Instance* layer =
            p.paint(p.root, "L",
                    {{1, 1, editedpage::rgba(255, 255, 255, 255)}, {2, 1, editedpage::rgba(0, 0, 0, 255)}});
        LayerGroup* mask = editedpage::Page::asFolder(p.root->getFrisketInstance());
        ASSERT_NE(mask, nullptr);
        ASSERT_EQ(mask->getChannelMode(), eChannelModeMask);
        p.edit([&] { mask->moveItemsIn({layer}, nullptr, c.rule); });
        auto* moved = PaintLayer::getPaintLayer(layer);
        EXPECT_EQ(moved->getChannelMode(), eChannelModeMask);
        EXPECT_EQ(moved->getPaintImg()->getNumChannel(), 1);
        EXPECT_EQ(editedpage::Page::pixel(layer, 1, 1) & 0xFF, c.white) << c.rule;
        EXPECT_EQ(editedpage::Page::pixel(layer, 2, 1) & 0xFF, c.black) << c.rule;
    }
}

TEST(LayerOrder, SetOrderValueRenumbersWithinTheFolder)
{
    editedpage::Page p;
    LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
    p.paint(f, "C");
    epKernel::Instance* b = p.paint(f, "B");
    p.paint(f, "A");
    // Order values count from the bottom up: in a folder of three, 2 is the top. A, B, C becomes
    // B, A, C, where C has 0, A has 1 and B has 2.
    p.edit([&] { f->setOrderValue(b, 2); });
    EXPECT_EQ(editedpage::Page::names(f), (Names{"B", "A", "C"}));
    // With -1 the order stays as it was: B is not sent to the bottom.
    p.edit([&] { f->setOrderValue(b, -1); });
    EXPECT_EQ(editedpage::Page::names(f), (Names{"B", "A", "C"}));
}

TEST(LayerDeletion, NextHotItem)
{
    struct Case {
        char hot, deleted;
        const char* nowHot;
    };
    // The folder is A, B, C from the top. The neighbour below the deleted layer becomes hot, or
    // the one above when nothing lies below: B gives C, and C at the bottom gives B. The third
    // case deletes A while C is hot and B becomes hot, so the choice follows the deleted layer and
    // not the one that was hot.
    const Case cases[] = {{'B', 'B', "C"}, {'C', 'C', "B"}, {'C', 'A', "B"}};
    for (const Case& c : cases) {
        editedpage::Page p;
        const layeredit::Abc abc(p);
        LayerGroup* f = abc.folder;
        p.edit([&] { f->setHotItem(abc[c.hot], LayerGroup::eBuildNow); });
        epKernel::Instance* next = nullptr;
        p.edit([&] { next = f->deleteItem(abc[c.deleted], true, true); });
        EXPECT_EQ(editedpage::Page::name(f->getHotItem()), c.nowHot) << c.deleted;
        EXPECT_EQ(f->hasNumOfLayerGroupItem(), 2);
        // The new hot item is returned only when the hot layer itself was deleted. Otherwise the
        // answer is null, even though the folder's hot item changed, so null does not mean that
        // nothing happened.
        if (c.hot == c.deleted)
            EXPECT_EQ(next, f->getHotItem());
        else
            EXPECT_EQ(next, nullptr);
    }
}

TEST(LayerDeletion, DeletedLayerLeavesTheDocumentUntilUndone)
{
    editedpage::Page p;
    LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
    epKernel::Instance* a = p.paint(f, "A", {{3, 3, editedpage::rgba(9, 8, 7, 255)}});
    p.paint(f, "B");
    // Keeps the layer alive through the deletion. isMember reads the id from it, and without this
    // reference it might be gone by then.
    kr::Reference<LayerGroupItem> item(LayerGroupItem::getLayerGroupItem(a));
    const uint64_t instanceId = a->getId();
    ASSERT_TRUE(isMember(p.doc.get(), item.get()));
    p.edit([&] { f->deleteItem(a, true, true); });
    EXPECT_FALSE(isMember(p.doc.get(), item.get()));
    EXPECT_EQ(f->getInstance(epKernel::EntityKey(instanceId)), nullptr);
    EXPECT_EQ(editedpage::Page::names(f), (Names{"B"}));

    ASSERT_TRUE(p.undo());
    EXPECT_TRUE(isMember(p.doc.get(), item.get()));
    EXPECT_EQ(editedpage::Page::names(f), (Names{"B", "A"}));
    // Read again from the folder and not through the old pointer, so the check sees the instance
    // the folder has after undo. A was painted first, so it is the last child.
    epKernel::Instance* back = f->getChildren(false, false).back();
    EXPECT_EQ(editedpage::Page::pixel(back, 3, 3), editedpage::rgba(9, 8, 7, 255));
    ASSERT_TRUE(p.redo());
    EXPECT_FALSE(isMember(p.doc.get(), item.get()));
}

TEST(LayerDeletion, FolderWithoutItsContentHandsTheChildrenUp)
{
    editedpage::Page p;
    LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
    p.paint(f, "Z");
    epKernel::Instance* gi = p.folder(f, "G");
    p.paint(f, "Y");
    LayerGroup* g = editedpage::Page::asFolder(gi);
    p.paint(g, "B", {{2, 2, editedpage::rgba(0, 80, 0, 255)}});
    p.paint(g, "A");
    p.edit([&] { f->setHotItem(gi, LayerGroup::eBuildNow); });
    // G is out of the document after the deletion, but isMember and names still read it, so the
    // test holds it.
    kr::Reference<LayerGroup> held(g);
    p.edit([&] { f->deleteItem(gi, true, false); });
    // Above the next active instance, the child below the folder.
    EXPECT_EQ(editedpage::Page::names(f), (Names{"Y", "A", "B", "Z"}));
    EXPECT_FALSE(isMember(p.doc.get(), held.get()));
    EXPECT_EQ(editedpage::Page::pixel(f->getChildren(false, false)[2], 2, 2), editedpage::rgba(0, 80, 0, 255));
    // Undo has to do three things at once: bring G back between Y and Z, take A and B out of F,
    // and put them into G in their old order. The held group is the same object, so it shows the
    // children again.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(editedpage::Page::names(f), (Names{"Y", "G", "Z"}));
    EXPECT_EQ(editedpage::Page::names(held.get()), (Names{"A", "B"}));
}

TEST(LayerDeletion, ColourChildHandedUpIntoTheSingleChannelFolderKeepsItsAlpha)
{
    editedpage::Page p;
    LayerGroup* mask = editedpage::Page::asFolder(p.root->getFrisketInstance());
    ASSERT_NE(mask, nullptr);
    epKernel::Instance* gi = p.folder(mask, "G");
    epKernel::Instance* child = nullptr;
    p.edit([&] {
        // Made directly with the colour mode, so that a colour layer sits below a mask folder and
        // is converted only when it is handed up.
        child = editedpage::Page::asFolder(gi)->createPaintLayer(-1, eChannelModeColor);
        ilSmartImage* image = editedpage::smart(PaintLayer::getPaintLayer(child)->getPaintImg());
        // Both pixels are white and differ only in alpha, 255 and 128, so the values that come out
        // must be the alphas themselves. A conversion by luminance turns opaque white into 0.
        image->SetPixelExp(1, 1, editedpage::rgba(255, 255, 255, 255));
        image->SetPixelExp(2, 1, editedpage::rgba(255, 255, 255, 128));
    });
    ASSERT_EQ(LayerGroupItem::getLayerGroupItem(child)->getChannelMode(), eChannelModeColor);
    p.edit([&] { mask->deleteItem(gi, true, false); });
    const kr::vector<epKernel::Instance*> children = mask->getChildren(false, false);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(LayerGroupItem::getLayerGroupItem(children.front())->getChannelMode(), eChannelModeMask);
    // The alpha, not the luminance (white would mask nothing) nor nothing.
    EXPECT_EQ(editedpage::Page::pixel(children.front(), 1, 1) & 0xFF, 255u);
    EXPECT_NEAR(double(editedpage::Page::pixel(children.front(), 2, 1) & 0xFF), 128.0, 1.0);
    EXPECT_EQ(editedpage::Page::pixel(children.front(), 5, 5) & 0xFF, 0u);
}

TEST(LayerDeletion, FolderWithItsContentTakesItAll)
{
    editedpage::Page p;
    epKernel::Instance* gi = p.folder(p.root, "G");
    epKernel::Instance* a = p.paint(editedpage::Page::asFolder(gi), "A");
    kr::Reference<LayerGroupItem> inner(LayerGroupItem::getLayerGroupItem(a));
    const int before = p.root->hasNumOfLayerGroupItem();
    p.edit([&] { p.root->deleteItem(gi, true, true); });
    // Only the root's own children are counted: G and the A inside it both go, and the number
    // falls by one.
    EXPECT_EQ(p.root->hasNumOfLayerGroupItem(), before - 1);
    for (epKernel::Instance* child : p.root->getChildren(false, true))
        EXPECT_NE(LayerGroupItem::getLayerGroupItem(child), inner.get());
}

TEST(LayerDeletion, BackgroundAndForeignInstancesStay)
{
    editedpage::Page p;
    const int before = p.root->hasNumOfLayerGroupItem();
    epKernel::Instance* next = p.root->getBackgroundInstance();
    p.edit([&] { next = p.root->deleteItem(p.root->getBackgroundInstance(), true, true); });
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(p.root->hasNumOfLayerGroupItem(), before);
    LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
    epKernel::Instance* outside = p.paint(p.root, "Outside");
    // Outside belongs to the root and not to F. F hands it back unchanged, so here a returned
    // instance does not mean a new hot item, as it does after a real deletion.
    p.edit([&] { next = f->deleteItem(outside, true, true); });
    EXPECT_EQ(next, outside);
    EXPECT_EQ(outside->getMembership(), p.root);
    p.edit([&] { next = p.root->deleteItem(nullptr, true, true); });
    EXPECT_EQ(next, nullptr);
}

TEST(LayerChannelMode, ChangeResetsBlendModeAndName)
{
    editedpage::Page p;
    LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
    epKernel::Instance* a = p.paint(f, "Renamed");
    auto* layer = PaintLayer::getPaintLayer(a);
    p.edit([&] { layer->setBlendMode(5); });
    p.edit([&] { f->convertLayerChannelMode(a, eChannelModeMask, 1); });
    EXPECT_EQ(layer->getChannelMode(), eChannelModeMask);
    EXPECT_EQ(layer->getBlendMode(), eBlendNormal);
    // rfind with start 0 can match only at the front, so this asks whether the display name begins
    // with the base name. What follows it, such as a number, is left free.
    EXPECT_EQ(dmtest::utf8(layer->getDisplayName()).rfind(dmtest::utf8(layer->getDisplayBaseName()), 0), 0u)
        << dmtest::utf8(layer->getDisplayName());
    EXPECT_EQ(layer->getPaintImg()->getNumChannel(), 1);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(layer->getChannelMode(), eChannelModeColor);
    EXPECT_EQ(layer->getBlendMode(), 5);
}

TEST(LayerRasterize, PaintLayerShownOnceIsItsOwnRaster)
{
    editedpage::Page p;
    epKernel::Instance* a = p.paint(p.root, "A");
    epKernel::Instance* got = nullptr;
    p.edit([&] { got = p.root->rasterizeLayer(a, true); });
    EXPECT_EQ(got, a);
    EXPECT_EQ(p.root->convertToVectorLayer(a, true), nullptr);
}

namespace layeredit {

// A colour layer L (blend mode 5, half opaque) on a page saved in a temporary
// folder, copied to the clipboard.
struct CopiedLayer {
    // Declared before the page and so destroyed after it, since members go in reverse order: the
    // folder outlives the document saved in it.
    dmtest::TempFolder dir;
    editedpage::Page p;
    epKernel::Instance* layer = nullptr;
    // A constructor can't stop a test with an ASSERT, so the outcome is kept here. It is true only
    // when the save worked and the clipboard holds exactly one entry; tests must check it before
    // they paste.
    bool ready = false;
    // The last pasted item. pasteInto returns a plain pointer to it, which this reference keeps
    // good until the next paste or the end of this object.
    kr::Reference<epKernel::Group> pasted;
    CopiedLayer()
    {
        layer = p.paint(p.root, "L",
                        {{1, 1, editedpage::rgba(255, 255, 255, 255)}, {2, 1, editedpage::rgba(0, 0, 0, 255)}});
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(layer);
        p.edit([&] {
            item->setBlendMode(5);
            item->setOpacity(0.5);
        });
        p.doc->setFilename(dmtest::wide(dir.path + "/copied.ils"));
        p.doc->setNeedSave(true);
        p.doc->setDirtyPersistence(true, true);
        if (!p.doc->save(false, false))
            return;
        epKernel::GroupCopiedData data;
        item->onCopy(data, true);
        ready = epKernel::GroupCopiedData::getCopiedDataNumber() == 1;
    }
    // The clipboard is shared by the whole process, so an entry left there would be seen by the
    // next test, which counts on finding exactly one.
    ~CopiedLayer() { epKernel::GroupCopiedData::clear(); }
    // The item pasted into the folder, null when nothing was.
    LayerGroupItem* pasteInto(LayerGroup* folder)
    {
        epKernel::GroupCopiedData entry;
        if (!entry.restore(0))
            return nullptr;
        p.edit([&] { pasted = folder->onPaste(entry, nullptr); });
        return LayerGroupItem::getAsLayerGroupItem(pasted.get());
    }
};

}  // namespace layeredit

TEST(LayerPaste, ColourLayerIntoTheSingleChannelFolderConvertsByLuminance)
{
    layeredit::CopiedLayer c;
    ASSERT_TRUE(c.ready);
    LayerGroup* mask = editedpage::Page::asFolder(c.p.root->getFrisketInstance());
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->getChannelMode(), eChannelModeMask);
    // No rule is passed to a paste. White becomes 0 and black 255, as with rule 1 of a move,
    // whereas a child handed up by a deleted folder keeps its alpha.
    LayerGroupItem* pasted = c.pasteInto(mask);
    ASSERT_NE(pasted, nullptr);
    const kr::vector<epKernel::Instance*> children = mask->getChildren(false, false);
    ASSERT_EQ(children.size(), 1u);
    ASSERT_EQ(LayerGroupItem::getLayerGroupItem(children.front()), pasted);
    EXPECT_EQ(pasted->getChannelMode(), eChannelModeMask);
    EXPECT_EQ(PaintLayer::getPaintLayer(children.front())->getPaintImg()->getNumChannel(), 1);
    // By luminance: opaque white masks nothing, opaque black everything.
    EXPECT_EQ(editedpage::Page::pixel(children.front(), 1, 1) & 0xFF, 0u);
    EXPECT_EQ(editedpage::Page::pixel(children.front(), 2, 1) & 0xFF, 255u);
}

TEST(LayerPaste, AttributesResetOrStayByTheSetting)
{
    struct Case {
        bool preserve;
        int32_t blendMode;
        double opacity;
    };
    // The setting is global and outlives the test, so its value is read first and put back at the
    // end.
    const bool before = getPreserveLayerAttributesState();
    for (const Case& k : {Case{false, eBlendNormal, 1.0}, Case{true, 5, 0.5}}) {
        layeredit::CopiedLayer c;
        ASSERT_TRUE(c.ready);
        // Set after the copy and before the paste. The copy for the second case is made while the
        // setting is still false, and blend mode 5 and opacity 0.5 come through all the same:
        // copying takes the attributes along, and pasting decides whether they stay.
        setPreserveLayerAttributesState(k.preserve);
        LayerGroup* folder = editedpage::Page::asFolder(c.p.folder(c.p.root, "F"));
        LayerGroupItem* pasted = c.pasteInto(folder);
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(pasted->getBlendMode(), k.blendMode) << k.preserve;
        EXPECT_DOUBLE_EQ(pasted->getOpacity(), k.opacity) << k.preserve;
        EXPECT_EQ(pasted->getChannelMode(), eChannelModeColor);
        // The source keeps its own either way.
        EXPECT_EQ(LayerGroupItem::getLayerGroupItem(c.layer)->getBlendMode(), 5);
    }
    setPreserveLayerAttributesState(before);
}

// A pasted layer's name is filed in the page with a number no other layer
// bears, as a new layer's is: left out of the table, its number was given
// again to the next layer made (a merge's), and the page's file held two
// layers of one name, one of them renamed when opened.
TEST(LayerPaste, EachPastedLayerIsFiledUnderANameOfItsOwn)
{
    dmtest::TempFolder dir;
    editedpage::Page p;
    // A new layer with a name a person gave it, shown in place of its own.
    LayerGroupItem* source = nullptr;
    p.edit([&] {
        source = LayerGroupItem::getLayerGroupItem(p.root->createPaintLayer(-1, eChannelModeColor));
        // With false as last argument the text is stored as the display name only; the layer's own
        // name and number, which are compared below, do not change.
        source->setDisplayName(krString::IString("Sky", krString::UTF8Encoding), 0, false);
    });
    ASSERT_NE(source, nullptr);
    p.doc->setFilename(dmtest::wide(dir.path + "/named.ils"));
    p.doc->setNeedSave(true);
    p.doc->setDirtyPersistence(true, true);
    ASSERT_TRUE(p.doc->save(false, false));
    epKernel::GroupCopiedData data;
    source->onCopy(data, true);
    ASSERT_EQ(epKernel::GroupCopiedData::getCopiedDataNumber(), 1);
    std::vector<LayerGroupItem*> items = {source};
    std::vector<kr::Reference<epKernel::Group>> held;
    for (int i = 0; i < 2; ++i) {
        epKernel::GroupCopiedData entry;
        ASSERT_TRUE(entry.restore(0));
        kr::Reference<epKernel::Group> pasted;
        p.edit([&] { pasted = p.root->onPaste(entry, nullptr); });
        ASSERT_NE(LayerGroupItem::getAsLayerGroupItem(pasted.get()), nullptr);
        items.push_back(LayerGroupItem::getAsLayerGroupItem(pasted.get()));
        held.push_back(pasted);
    }
    epKernel::GroupCopiedData::clear();
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        epKernel::EntityKeyName probe = items[i]->getKeyName(nullptr);
        EXPECT_EQ(p.doc->getEntity(probe), items[i]);
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(items[j]->getName() == items[i]->getName() && items[j]->getUnique() == items[i]->getUnique())
                << j;
    }
}

// A pasted folder's layers are the page's own, read whole: they were left
// in the clipboard's document, never read (no pixels, hidden, no name of
// their own) and went with it, while the page's file still had them.
TEST(LayerPaste, APastedFolderBringsItsLayersWhole)
{
    dmtest::TempFolder dir;
    editedpage::Page p;
    LayerGroup* folder = editedpage::Page::asFolder(p.folder(p.root, "F"));
    ASSERT_NE(folder, nullptr);
    // G goes in first and A above it, so the children of F are A, G. Deep lies one folder further
    // down to show that the copy reaches below the first level.
    LayerGroup* inner = editedpage::Page::asFolder(p.folder(folder, "G"));
    ASSERT_NE(inner, nullptr);
    p.paint(inner, "Deep", {{3, 2, editedpage::rgba(9, 8, 7, 255)}});
    p.paint(folder, "A", {{1, 1, editedpage::rgba(10, 20, 30, 255)}});
    p.doc->setFilename(dmtest::wide(dir.path + "/folder.ils"));
    p.doc->setNeedSave(true);
    p.doc->setDirtyPersistence(true, true);
    ASSERT_TRUE(p.doc->save(false, false));
    epKernel::GroupCopiedData data;
    folder->onCopy(data, true);
    ASSERT_EQ(epKernel::GroupCopiedData::getCopiedDataNumber(), 1);
    epKernel::GroupCopiedData entry;
    ASSERT_TRUE(entry.restore(0));
    kr::Reference<epKernel::Group> pasted;
    p.edit([&] { pasted = p.root->onPaste(entry, nullptr); });
    // Cleared before the checks, so whatever they read must be held by the page or by the pasted
    // reference and not by the clipboard.
    epKernel::GroupCopiedData::clear();
    LayerGroup* copy = LayerGroup::getAsLayerGroup(pasted.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, folder);
    // Named as copies beside the layers they were copied from.
    EXPECT_EQ(editedpage::Page::names(copy), (Names{"A 1", "G 1"}));
    const kr::vector<epKernel::Instance*> children = copy->getChildren(false, false);
    ASSERT_EQ(children.size(), 2u);
    LayerGroup* innerCopy = editedpage::Page::asFolder(children[1]);
    ASSERT_NE(innerCopy, nullptr);
    EXPECT_EQ(editedpage::Page::names(innerCopy), (Names{"Deep 1"}));
    const kr::vector<epKernel::Instance*> deep = innerCopy->getChildren(false, false);
    ASSERT_EQ(deep.size(), 1u);
    struct Held {
        epKernel::Instance* shown;
        int x, y;
        uint32_t colour;
    } const held[] = {{children[0], 1, 1, editedpage::rgba(10, 20, 30, 255)},
                      {deep[0], 3, 2, editedpage::rgba(9, 8, 7, 255)}};
    for (const Held& h : held) {
        SCOPED_TRACE(editedpage::Page::name(h.shown));
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(h.shown);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getGroupDocument(), p.doc.get());
        EXPECT_TRUE(item->getVisibility());
        EXPECT_DOUBLE_EQ(item->getOpacity(), 1.0);
        EXPECT_EQ(editedpage::Page::pixel(h.shown, h.x, h.y), h.colour);
    }
    // The copies are new layers, the folder's own stay as they were.
    EXPECT_NE(LayerGroupItem::getLayerGroupItem(children[0]),
              LayerGroupItem::getLayerGroupItem(folder->getChildren(false, false).front()));
}
