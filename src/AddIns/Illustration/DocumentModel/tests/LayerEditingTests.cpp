// Editing a folder's children: moves between and within folders, deletion
// and what becomes hot, channel-mode changes, rasterizing; each undoable.
#include <gtest/gtest.h>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "EditedPage.h"

using namespace epIllustration;
namespace layeredit {

using Names = std::vector<std::string>;

// A folder F with A (top), B and C; the children by letter.
struct Abc {
    LayerGroup* folder;
    epKernel::Instance* byName[3];
    explicit Abc(editedpage::Page& p)
    {
        folder = editedpage::Page::asFolder(p.folder(p.root, "F"));
        byName[2] = p.paint(folder, "C");
        byName[1] = p.paint(folder, "B");
        byName[0] = p.paint(folder, "A");
    }
    epKernel::Instance* operator[](char letter) const { return letter ? byName[letter - 'A'] : nullptr; }
};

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
        auto find = [&](const char* n) { return abc[n ? n[0] : 0]; };
        bool moved = false;
        p.edit([&] { moved = f->moveItemsIn({find(c.moved)}, find(c.reference), 0); });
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
    EXPECT_EQ(g->getHotItem(), a);
    EXPECT_NE(f->getHotItem(), a);
}

TEST(LayerMoves, ColourLayerIntoASingleChannelFolderConverts)
{
    struct Case {
        EConvertColorMode rule;
        uint32_t white, black;
    };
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
    p.edit([&] { f->setOrderValue(b, 2); });
    EXPECT_EQ(editedpage::Page::names(f), (Names{"B", "A", "C"}));
    p.edit([&] { f->setOrderValue(b, -1); });
    EXPECT_EQ(editedpage::Page::names(f), (Names{"B", "A", "C"}));
}

TEST(LayerDeletion, NextHotItem)
{
    struct Case {
        char hot, deleted;
        const char* nowHot;
    };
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
    kr::Reference<LayerGroup> held(g);
    p.edit([&] { f->deleteItem(gi, true, false); });
    // Above the next active instance, the child below the folder.
    EXPECT_EQ(editedpage::Page::names(f), (Names{"Y", "A", "B", "Z"}));
    EXPECT_FALSE(isMember(p.doc.get(), held.get()));
    EXPECT_EQ(editedpage::Page::pixel(f->getChildren(false, false)[2], 2, 2), editedpage::rgba(0, 80, 0, 255));
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(editedpage::Page::names(f), (Names{"Y", "G", "Z"}));
    EXPECT_EQ(editedpage::Page::names(held.get()), (Names{"A", "B"}));
}

TEST(LayerDeletion, FolderWithItsContentTakesItAll)
{
    editedpage::Page p;
    epKernel::Instance* gi = p.folder(p.root, "G");
    epKernel::Instance* a = p.paint(editedpage::Page::asFolder(gi), "A");
    kr::Reference<LayerGroupItem> inner(LayerGroupItem::getLayerGroupItem(a));
    const int before = p.root->hasNumOfLayerGroupItem();
    p.edit([&] { p.root->deleteItem(gi, true, true); });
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
