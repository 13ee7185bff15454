// Layer-tree items: stored attributes and their undo, the effect and opacity
// stages found by name, hierarchy answers through instances, copies and
// what a reopened document keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "DocumentModelTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using namespace epIllustration;

namespace {

// An item with a source image and its chain, counting what it asks of the
// folders that show it.
class TestItem : public LayerGroupItem {
public:
    // The item goes into the document before its images are made under it, and the channel mode is
    // set before the chain is built, because the chain's images take their channel count from it:
    // a mask item gets one channel in each.
    static kr::Reference<TestItem> make(epKernel::Document* doc, int channelMode = eChannelModeColor)
    {
        kr::Reference<TestItem> made(new TestItem());
        doc->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
        made->setTransactable(true);
        made->notifyEntityCreated();
        made->setChannelMode(channelMode);
        kr::Reference<Image> source = Image::create(made.get(), 6);
        if (channelMode == eChannelModeMask)
            source->setNumChannel(1);
        made->m_source = source.get();
        made->createOperatorChain(source.get());
        return made;
    }
    Image* source() const { return m_source; }
    void mode(int m) { setChannelMode(m); }
    void insert(LayerProcessingOperator* op, Image* out, Image* in) { insertLayerProcessingOperator(op, out, in); }
    int referrers = 0;
    int parentRepaints = 0;
    int compositeNodes = 0;
    int damaged = 0;

protected:
    // The four overrides count and do nothing more. The base versions are not called, so the tests
    // see what an item asks for without any folder being rebuilt or repainted.
    void updateReferrers() override { ++referrers; }
    void damageParentGroupTiles() override { ++parentRepaints; }
    void updateBlendCompositeNode() override { ++compositeNodes; }
    void damageCurrentTile(bool) override { ++damaged; }

private:
    Image* m_source = nullptr;
};

struct ItemDoc : dmtest::UndoDoc {
    // A document does not hold its groups.
    std::vector<kr::Reference<TestItem>> items;
    // Making an item is a transaction of its own and so a separate undo step. The pointer stays
    // good as long as this object, since the vector holds a reference and its growth moves
    // references, not items.
    TestItem* item(int channelMode = eChannelModeColor)
    {
        epKernel::Transaction* t = start("make");
        items.push_back(TestItem::make(doc.get(), channelMode));
        end(t);
        return items.back().get();
    }
    template <class F>
    void edit(F f)
    {
        epKernel::Transaction* t = start("edit");
        f();
        end(t);
    }
};

// Searches among the item's own members and not in the document, so a stage of the same name in
// another item is not found. The text is interned first, as the key is made from an interned name.
epKernel::Entity* named(LayerGroupItem* item, const krString::ConstantCString& name)
{
    return item->getEntity(
        epKernel::EntityKey(krString::intern_dynamic(krString::IString(name.asChar(), krString::UTF8Encoding))));
}


}  // namespace

TEST(LayerItemNames, TrailingPositiveNumberSplitsOff)
{
    // The split is at the last space, and the number after it must be above zero: "A B 3" gives "A
    // B" and 3, while "Word 0" and "Word -4" stay whole with number 0. Reading stops at the first
    // character that is no digit, so "Word 5x" gives 5 and loses the x. The name may come out
    // empty, as for " 7".
    struct Case {
        const char* text;
        const char* name;
        int number;
    } cases[] = {
        {"Word 12", "Word", 12}, {" 7", "", 7},       {"Word 0", "Word 0", 0}, {"Word x", "Word x", 0},
        {"Word ", "Word ", 0},   {"Word", "Word", 0}, {"A B 3", "A B", 3},     {"Word -4", "Word -4", 0},
        {"Word 5x", "Word", 5},  {"Folder 7", "Folder", 7},
    };
    for (const Case& c : cases) {
        krString::IString name;
        int number = -1;
        splitNameAndNumber(dmtest::wide(c.text), name, number);
        EXPECT_EQ(dmtest::utf8(name), c.name) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
}

TEST(LayerItemNames, DisplayNameFallsBackToTheEntityName)
{
    ItemDoc d;
    TestItem* item = d.item();
    // With true as last argument the text names the entity: the 3 is split off, "Sketch" is the
    // name, and the stored display name keeps its marker NotSetByUser.
    d.edit([&] { item->setDisplayName(dmtest::wide("Sketch 3"), -1, true); });
    EXPECT_EQ(dmtest::utf8(item->getName().str()), "Sketch");
    EXPECT_EQ(item->getStoredDisplayName(), dmtest::wide("NotSetByUser"));
    const krString::IString kernelName = item->getDisplayName();
    d.edit([&] { item->setDisplayName(dmtest::wide("Ink"), -1, false); });
    EXPECT_EQ(dmtest::utf8(item->getDisplayName()), "Ink");
    // Storing the marker text itself takes the user's name away again, and the entity name shows
    // through. It is an edit like the others, so undo brings "Ink" back.
    d.edit([&] { item->setDisplayName(dmtest::wide("NotSetByUser"), -1, false); });
    EXPECT_EQ(item->getDisplayName(), kernelName);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(dmtest::utf8(item->getDisplayName()), "Ink");
}

TEST(LayerItemChain, StagesAreMembersFoundByName)
{
    ItemDoc d;
    TestItem* item = d.item();
    Image* effectOut = item->getEffectOutputImg();
    ASSERT_NE(effectOut, nullptr);
    ASSERT_NE(item->getOutputImage(), nullptr);
    ASSERT_NE(item->getEffectOperator(), nullptr);
    ASSERT_NE(item->getOpacityOperator(), nullptr);
    EXPECT_EQ(named(item, names::layerImage()), item->getOutputImage());
    EXPECT_EQ(item->getLastOperatorInChain(), item->getOpacityOperator());
    // source -> effect -> effect output -> opacity -> layer image
    const epDC::Role in(names::roleInputImage(), 0, true);
    const epDC::Role out(names::roleOutputImage(), 0, true);
    EXPECT_EQ(item->getEffectOperator()->getInputEntity(in), item->source());
    EXPECT_EQ(item->getEffectOperator()->getOutputEntity(out), effectOut);
    EXPECT_EQ(item->getOpacityOperator()->getInputEntity(in), effectOut);
    EXPECT_EQ(item->getOpacityOperator()->getOutputEntity(out), item->getOutputImage());
    EXPECT_EQ(item->getOutputImage()->getNumChannel(), 4);
    EXPECT_TRUE(item->getVisibility());
    EXPECT_DOUBLE_EQ(item->getOpacity(), 1.0);
}

TEST(LayerItemChain, SplicingMovesOnlyTheProcessingReader)
{
    ItemDoc d;
    TestItem* item = d.item();
    Image* effectOut = item->getEffectOutputImg();
    // Before the splice the opacity stage reads effectOut directly. Afterwards the path is
    // effectOut, op, extra, opacity: insert gives op its input and turns the opacity stage to
    // extra. The output of op is set beforehand by the test.
    kr::Reference<Image> extra = Image::create(item, 6);
    kr::Reference<OpacityOperator> op = OpacityOperator::create(item, 6);
    op->setOutput(epDC::Role(names::roleOutputImage(), 0, true), extra.get());
    item->insert(op.get(), extra.get(), effectOut);
    const epDC::Role in(names::roleInputImage(), 0, true);
    EXPECT_EQ(op->getInputEntity(in), effectOut);
    EXPECT_EQ(item->getOpacityOperator()->getInputEntity(in), extra.get());
}

TEST(LayerItemChain, MaskItemsHaveOneChannelImages)
{
    ItemDoc d;
    TestItem* item = d.item(eChannelModeMask);
    EXPECT_EQ(item->getChannelMode(), eChannelModeMask);
    EXPECT_EQ(item->getEffectOutputImg()->getNumChannel(), 1);
    EXPECT_EQ(item->getOutputImage()->getNumChannel(), 1);
    // Back to colour: the whole chain up to its start follows.
    d.edit([&] {
        // Changing the mode and updating the images are two steps. The update is given the last
        // operator, opacity, and works back from there, which is why the effect output has four
        // channels as well.
        item->mode(eChannelModeColor);
        item->updateLayerProcessingOperatorImage(item->getLastOperatorInChain());
    });
    EXPECT_EQ(item->getEffectOutputImg()->getNumChannel(), 4);
    EXPECT_EQ(item->getOutputImage()->getNumChannel(), 4);
}

TEST(LayerItemAttributes, BlendModeRebuildsFoldersOnlyOnChange)
{
    ItemDoc d;
    TestItem* item = d.item();
    d.edit([&] { item->setBlendMode(0); });
    EXPECT_EQ(item->referrers, 0);
    d.edit([&] { item->setBlendMode(2); });
    EXPECT_EQ(item->referrers, 1);
    EXPECT_EQ(item->getBlendMode(), 2);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(item->getBlendMode(), 0);
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(item->getBlendMode(), 2);
}

TEST(LayerItemAttributes, OpacityRepaintsFoldersOfModeFifteenAtZero)
{
    // A repaint is due when opacity reaches zero or leaves it: 1.0 to 0.0, 0.5 to 0.0 and 0.0 to
    // 0.5 give one each, 0.5 to 0.4 none. A new item has 100 as its previous opacity, so the first
    // case checks that this start value does not hide the step to zero.
    struct Case {
        bool first;  // a new item, previous opacity 100
        double from, to;
        int repaints;
    } cases[] = {
        {true, 1.0, 0.0, 1}, {false, 0.5, 0.0, 1}, {false, 0.5, 0.4, 0}, {false, 0.0, 0.5, 1},
    };
    for (const Case& c : cases) {
        ItemDoc d;
        TestItem* item = d.item();
        d.edit([&] { item->setBlendMode(eBlendInverseLuminanceMask); });
        if (!c.first)
            d.edit([&] { item->setOpacity(c.from); });
        // Setting up may already have asked for a repaint, as going to 0.0 does in the last case,
        // so the count starts again here.
        item->parentRepaints = 0;
        d.edit([&] { item->setOpacity(c.to); });
        EXPECT_EQ(item->parentRepaints, c.repaints) << c.from << " -> " << c.to;
        EXPECT_DOUBLE_EQ(item->getOpacity(), c.to);
        EXPECT_DOUBLE_EQ(item->getPreviousOpacity(), c.to);
    }
    // Other modes never repaint the folders whole.
    ItemDoc d;
    TestItem* item = d.item();
    d.edit([&] { item->setOpacity(0.0); });
    EXPECT_EQ(item->parentRepaints, 0);
}

TEST(LayerItemAttributes, OpacityWithinToleranceChangesNothing)
{
    ItemDoc d;
    TestItem* item = d.item();
    // The step of 1e-13 counts as no change. Previous opacity still at its first value of 100
    // shows that the setter stored nothing, for an accepted value would have replaced it.
    d.edit([&] { item->setOpacity(1.0 - 1e-13); });
    EXPECT_DOUBLE_EQ(item->getPreviousOpacity(), 100.0);
    EXPECT_EQ(item->getOpacity(), 1.0);
}

TEST(LayerItemAttributes, VisibilityLivesInTheOpacityStage)
{
    ItemDoc d;
    TestItem* item = d.item();
    d.edit([&] { item->setVisibility(false); });
    EXPECT_FALSE(item->getVisibility());
    EXPECT_FALSE(item->getOpacityOperator()->isEnabled());
    EXPECT_FALSE(item->isVisible());
    EXPECT_EQ(item->compositeNodes, 1);
    d.edit([&] { item->setVisibility(false); });
    EXPECT_EQ(item->compositeNodes, 1);
    // One undo is enough after two edits, because hiding a hidden item recorded nothing.
    ASSERT_TRUE(d.undo());
    EXPECT_TRUE(item->getVisibility());
    EXPECT_TRUE(item->isVisible());
}

TEST(LayerItemAttributes, LockRecordsEveryTimeAndUndoes)
{
    ItemDoc d;
    TestItem* item = d.item();
    d.edit([&] { item->setLockState(true); });
    // Locking a locked item is recorded again, unlike hiding a hidden one. The first undo takes
    // back only this second edit and leaves the item locked; the second one unlocks it.
    d.edit([&] { item->setLockState(true); });
    ASSERT_TRUE(d.undo());
    EXPECT_TRUE(item->getLockState());
    ASSERT_TRUE(d.undo());
    EXPECT_FALSE(item->getLockState());
}

TEST(LayerItemAttributes, ChannelLockBitsSignalAndAnswer)
{
    ItemDoc d;
    TestItem* item = d.item();
    struct Receiver : krRTB::SignalClient {
        int calls = 0;
        unsigned bits = 0;
        void got(LayerGroupItem*, unsigned int b)
        {
            ++calls;
            bits = b;
        }
    } receiver;
    item->getChannelLockChangedSignal().connect(&receiver, &Receiver::got);
    // Asking with 0 asks whether no channel is locked: true now, false once bits are set.
    EXPECT_TRUE(item->isChannelLocked(0));
    item->setChannelLock(0x5);
    item->setChannelLock(0x5);
    EXPECT_EQ(receiver.calls, 1);
    EXPECT_EQ(receiver.bits, 0x5u);
    // With 0x5 set, the answer is yes when the question shares at least one bit: 0x6 has 0x4 in
    // common, 0x2 and 0x8 have nothing. Not all of the asked bits need to be locked.
    struct Case {
        EChannelLock asked;
        bool locked;
    } cases[] = {{0, false}, {0x1, true}, {0x2, false}, {0x6, true}, {0x8, false}};
    for (const Case& c : cases)
        EXPECT_EQ(item->isChannelLocked(c.asked), c.locked) << c.asked;
}

TEST(LayerItemAttributes, ResetKeepsTheLock)
{
    ItemDoc d;
    TestItem* item = d.item();
    d.edit([&] {
        item->setBlendMode(6);
        item->setOpacity(0.25);
        item->setVisibility(false);
        item->setLockState(true);
        item->setChannelLock(3);
    });
    // Reset covers blend mode, opacity, visibility and the channel lock bits. The lock state is a
    // separate value and stays, so a locked layer does not come unlocked by a reset.
    d.edit([&] { item->resetAttributes(); });
    EXPECT_EQ(item->getBlendMode(), 0);
    EXPECT_DOUBLE_EQ(item->getOpacity(), 1.0);
    EXPECT_TRUE(item->getVisibility());
    EXPECT_EQ(item->getChannelLock(), 0u);
    EXPECT_TRUE(item->getLockState());
}

TEST(LayerItemSymmetry, SettersRecordOnlyChanges)
{
    ItemDoc d;
    TestItem* item = d.item();
    EXPECT_EQ(item->getNumRadialSymmetrySections(), 2);
    // Until an origin is set this flag is false, which tells a missing origin from one that
    // happens to lie at the default point.
    EXPECT_FALSE(item->getSymmetryOriginIsInitialized());
    d.edit([&] {
        item->setSymmetryIsEnabled(true);
        item->setSymmetryOriginInCanvasSpace(krLinear::Point2(4.0, 5.0));
        item->setSymmetryAngleInDegrees(30.0);
        item->setNumRadialSymmetrySections(6);
    });
    EXPECT_TRUE(item->getSymmetryIsEnabled());
    EXPECT_TRUE(item->getSymmetryOriginIsInitialized());
    EXPECT_EQ(item->getSymmetryOriginInCanvasSpace(), krLinear::Point2(4.0, 5.0));
    EXPECT_DOUBLE_EQ(item->getSymmetryAngleInDegrees(), 30.0);
    EXPECT_EQ(item->getNumRadialSymmetrySections(), 6);
}

namespace {

// top shows folder through one instance; folder shows leaf.
struct Tree : ItemDoc {
    TestItem* folder = nullptr;
    TestItem* leaf = nullptr;
    LayerGroupItemInstance* folderInstance = nullptr;
    LayerGroupItemInstance* leafInstance = nullptr;
    kr::Reference<epKernel::OccurrenceRoot> root;
    Tree()
    {
        folder = item();
        leaf = item();
        // Both items exist already, each from its own transaction; here they are only tied into
        // the tree. The plain pointers rely on the containing group keeping its instances once the
        // returned reference is gone.
        edit([&] {
            folderInstance = LayerGroupItemInstance::create(group.get(), 2).get();
            folderInstance->setGroup(folder);
            leafInstance = LayerGroupItemInstance::create(folder, 2).get();
            leafInstance->setGroup(leaf);
        });
        root = epKernel::Application::instance().createOccurrenceRoot(group.get());
    }
};

}  // namespace

TEST(LayerItemHierarchy, FoldersAboveDecide)
{
    Tree t;
    ASSERT_TRUE(t.root);
    // The argument says whether the item's own state is left out. With the leaf hidden, false
    // gives false and true gives true, as only the folder above is asked then; with the folder
    // hidden both give false.
    EXPECT_TRUE(t.leaf->isVisibleInHierarchy(false));
    t.edit([&] { t.folder->setVisibility(false); });
    EXPECT_FALSE(t.leaf->isVisibleInHierarchy(false));
    EXPECT_FALSE(t.leaf->isVisibleInHierarchy(true));
    t.edit([&] { t.folder->setVisibility(true); });
    t.edit([&] { t.leaf->setVisibility(false); });
    EXPECT_FALSE(t.leaf->isVisibleInHierarchy(false));
    EXPECT_TRUE(t.leaf->isVisibleInHierarchy(true));

    EXPECT_FALSE(t.leaf->isLockedInHierarchy(false));
    t.edit([&] { t.folder->setLockState(true); });
    EXPECT_TRUE(t.leaf->isLockedInHierarchy(true));
    EXPECT_TRUE(t.folder->isLockedInHierarchy(false));
    EXPECT_FALSE(t.folder->isLockedInHierarchy(true));

    // The folder's bits reach the leaf, whose own are empty: 0x2 is found even with the leaf left
    // out, and 0x1 is set in neither.
    t.folder->setChannelLock(0x2);
    EXPECT_TRUE(t.leaf->isChannelLockedInHierarchy(0x2, true));
    EXPECT_FALSE(t.leaf->isChannelLockedInHierarchy(0x1, false));

    kr::vector<epKernel::Instance*> instances;
    EXPECT_EQ(t.leaf->getAllInstancesInVariation(instances), 1);
    EXPECT_EQ(instances[0], t.leafInstance);
    EXPECT_EQ(LayerGroupItem::getLayerGroupItem(t.leafInstance), t.leaf);
    EXPECT_EQ(LayerGroupItem::getLayerGroupItem(nullptr), nullptr);
}

TEST(LayerItemHierarchy, AnItemWithoutInstanceAnswersItsOwnVisibility)
{
    ItemDoc d;
    TestItem* item = d.item();
    // No instance means no folder above. The item's own state is then all there is, and when it is
    // left out nothing hides the item, so the answer is true.
    d.edit([&] { item->setVisibility(false); });
    EXPECT_FALSE(item->isVisibleInHierarchy(false));
    EXPECT_TRUE(item->isVisibleInHierarchy(true));
}

TEST(LayerItemInstance, OpenFlagUndoesAndStays)
{
    Tree t;
    EXPECT_TRUE(t.folderInstance->isOpen());
    t.edit([&] { t.folderInstance->setOpen(false); });
    EXPECT_FALSE(t.folderInstance->isOpen());
    ASSERT_TRUE(t.undo());
    EXPECT_TRUE(t.folderInstance->isOpen());
    ASSERT_TRUE(t.redo());
    EXPECT_FALSE(t.folderInstance->isOpen());
}

TEST(LayerItemContext, OneContextOfItsOwnKind)
{
    ItemDoc d;
    TestItem* item = d.item();
    epKernel::EvaluationContext* first = item->getEvaluationContext(nullptr, nullptr);
    EXPECT_NE(LayerGroupItemEvaluationContext::getAsLayerGroupItemEvaluationContext(first), nullptr);
    // The first context is kept and given out again, so asking twice must not make a second one.
    EXPECT_EQ(item->getEvaluationContext(nullptr, nullptr), first);
    kr::Reference<epKernel::EvaluationContext> plain = epKernel::EvaluationContext::create(nullptr, nullptr);
    EXPECT_EQ(LayerGroupItemEvaluationContext::getAsLayerGroupItemEvaluationContext(plain.get()), nullptr);
}

TEST(LayerItemCopies, CloneKeepsStoredAttributesOnly)
{
    ItemDoc d;
    TestItem* item = d.item();
    d.edit([&] {
        item->setBlendMode(5);
        item->setLockState(true);
        item->setDisplayName(dmtest::wide("Ink"), -1, false);
        item->setChannelLock(7);
        item->setSymmetryAngleInDegrees(45.0);
    });
    epKernel::CloneContext context(item);
    kr::Reference<epKernel::Entity> copy = item->clone(context);
    LayerGroupItem* c = LayerGroupItem::getAsLayerGroupItem(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getBlendMode(), 5);
    EXPECT_TRUE(c->getLockState());
    EXPECT_EQ(dmtest::utf8(c->getDisplayName()), "Ink");
    EXPECT_EQ(c->getChannelMode(), eChannelModeColor);
    // The channel lock and the symmetry angle fall back to their defaults in a clone, though the
    // item had 7 and 45 degrees. A saved file is different: there the channel lock comes back.
    EXPECT_EQ(c->getChannelLock(), 0u);
    EXPECT_DOUBLE_EQ(c->getSymmetryAngleInDegrees(), 0.0);
}

TEST(LayerItemFiles, ReopenedItemKeepsItsMembersAndChain)
{
    ItemDoc d;
    TestItem* item = d.item(eChannelModeMask);
    d.edit([&] {
        item->setBlendMode(9);
        item->setLockState(true);
        item->setDisplayName(dmtest::wide("Ink"), -1, false);
        item->setChannelLock(0x3);
        item->setOpacity(0.5);
    });
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/item.ils";
    ASSERT_TRUE(d.saveAs(path));
    dmtest::Opened o = dmtest::open(path, item->getId());
    ASSERT_NE(o.group, nullptr);
    LayerGroupItem* back = LayerGroupItem::getAsLayerGroupItem(o.group);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getBlendMode(), 9);
    EXPECT_TRUE(back->getLockState());
    EXPECT_EQ(dmtest::utf8(back->getDisplayName()), "Ink");
    EXPECT_EQ(back->getChannelLock(), 0x3u);
    EXPECT_EQ(back->getChannelMode(), eChannelModeMask);
    ASSERT_NE(back->getOpacityOperator(), nullptr);
    ASSERT_NE(back->getEffectOperator(), nullptr);
    EXPECT_DOUBLE_EQ(back->getOpacity(), 0.5);
    ASSERT_NE(back->getOutputImage(), nullptr);
    const epDC::Role in(names::roleInputImage(), 0, true);
    // It is not enough that the stages are there; they must be linked to each other again, with
    // the opacity stage reading the effect output of the opened item.
    EXPECT_EQ(back->getOpacityOperator()->getInputEntity(in), back->getEffectOutputImg());
}
