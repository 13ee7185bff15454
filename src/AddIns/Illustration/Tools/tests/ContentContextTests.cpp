// The content commands: the merge, clear and conversion checks in their
// order, refused commands leaving the page alone, merging and clearing as
// one step, inverting a frisket layer, and deleting only what its check
// allows.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/RasterPaint/MaskUtil.h"
#include "AddIns/Illustration/Tools/ContentContexts.h"
#include "AddIns/Illustration/Tools/LayerContexts.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "ToolsTestUtil.h"

using epIllustration::ClearLayerContext;
using epIllustration::ConvertToPaintLayerContext;
using epIllustration::ConvertToVectorLayerContext;
using epIllustration::DeleteLayerContext;
using epIllustration::InvertFrisketLayerContext;
using epIllustration::LayerGroup;
using epIllustration::MergeLayerContext;
using tooltest::Page;

namespace contenttest {

// Checks the commands that merge, clear, convert, invert and delete layers, first through their
// static checks and then by running them. A merge or clear check answers 0 when the command may
// run and another number for the reason it may not; running a context returns 1 when it went
// through and 0 when it was refused. The checks look at the page's selection, so the tests select
// before they ask. The lock and visibility helpers put one change in one transaction, which lets a
// single undo take back just that change. Refused commands must leave no step, or such an undo
// would hit the wrong one.
void setLock(Page& p, epKernel::Instance* i, bool on)
{
    epKernel::Transaction* t = p.start("lock");
    Page::item(i)->setLockState(on);
    p.end(t);
}

// Hides or shows one layer as one undoable step, the counterpart of setLock().
void setShown(Page& p, epKernel::Instance* i, bool on)
{
    epKernel::Transaction* t = p.start("show");
    Page::item(i)->setVisibility(on);
    p.end(t);
}

size_t layerCount(Page& p) { return p.root->getChildren(false, true).size(); }

// The type is set in the callback, before the context is applied; the result is that of run(), 1
// for a merge and 0 for a refusal.
int merge(Page& p, MergeLayerContext::EMergeType type)
{
    return p.run(MergeLayerContext::create(nullptr), [type](MergeLayerContext& c) { c.setMergeType(type); });
}

}  // namespace contenttest

TEST(MergeBelow, StatesInTheirOrderAndCanMergeBelowForLocksAndHiding)
{
    Page p;
    epKernel::Instance* lower = p.paint(p.root);
    epKernel::Instance* upper = p.paint(p.root);
    epKernel::Instance* folder = p.folder(p.root);
    p.select({upper, lower});
    // Two selected layers give 2 before their own state is looked at; merging below starts from a
    // single layer.
    EXPECT_EQ(MergeLayerContext::allowMergeBelow(p.view.get()), 2);
    p.select({lower});
    EXPECT_EQ(MergeLayerContext::allowMergeBelow(p.view.get()), 3);  // nothing below the bottom layer
    p.select({folder});
    // A folder gives 4, although there are layers below it.
    EXPECT_EQ(MergeLayerContext::allowMergeBelow(p.view.get()), 4);
    p.select({upper});
    EXPECT_EQ(MergeLayerContext::allowMergeBelow(p.view.get()), 0);
    // One change to one layer and the state it must give; lock set to false means hide the layer,
    // not unlock it.
    struct Row {
        epKernel::Instance* layer;
        bool lock;
        int state;
    };
    // The lower layer gives 9 locked and 10 hidden, the selected upper one 7 and 8. One change is
    // in force per pass, so the rows don't affect one another.
    for (const Row& r : {Row{lower, true, 9}, Row{lower, false, 10}, Row{upper, true, 7}, Row{upper, false, 8}}) {
        SCOPED_TRACE(r.state);
        if (r.lock)
            contenttest::setLock(p, r.layer, true);
        else
            contenttest::setShown(p, r.layer, false);
        EXPECT_EQ(MergeLayerContext::allowMergeBelow(p.view.get()), r.state);
        // canMergeBelow stays true where allowMergeBelow refuses: it leaves locks and hiding out
        // of account.
        EXPECT_TRUE(MergeLayerContext::canMergeBelow(p.view.get()));
        // Refused: nothing is merged and no step is left.
        const size_t before = contenttest::layerCount(p);
        EXPECT_EQ(contenttest::merge(p, MergeLayerContext::eMergeBelow), 0);
        EXPECT_EQ(contenttest::layerCount(p), before);
        // Also proves the refused merge left no step: had it left one, this undo would take that
        // back and the next row would start with the layer still locked or hidden.
        ASSERT_TRUE(p.undo());  // the lock or the hiding
    }
    p.select({folder});
    epKernel::Instance* belowFolder = p.paint(LayerGroup::getLayerGroup(folder));
    (void)belowFolder;
    // No lock or hiding is in force any more, so this false has another cause than the four states
    // above.
    EXPECT_FALSE(MergeLayerContext::canMergeBelow(p.view.get()));
}

TEST(MergeBelow, TwoLayersBecomeOneSelectedAloneAndUndoSplitsThem)
{
    Page p;
    epKernel::Instance* lower = p.paint(p.root);
    epKernel::Instance* upper = p.paint(p.root);
    // Selecting the upper layer is enough; the command finds the layer below by itself.
    p.select({upper});
    ASSERT_EQ(contenttest::layerCount(p), 2u);
    EXPECT_EQ(std::u16string(MergeLayerContext::create(nullptr)->getOperationName().asWChar()), u"Merge Layer Operation");
    ASSERT_EQ(contenttest::merge(p, MergeLayerContext::eMergeBelow), 1);
    EXPECT_EQ(contenttest::layerCount(p), 1u);
    ASSERT_EQ(p.root->getSelectedLayers()->size(), 1u);
    // The merged layer must be both the one selected layer and the active one.
    EXPECT_EQ(p.root->getActiveLayer(), (*p.root->getSelectedLayers())[0]);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(contenttest::layerCount(p), 2u);
    // Undo brings back the active layer as well as the two layers.
    EXPECT_EQ(p.root->getActiveLayer(), upper);
    (void)lower;
    // A type never set merges nothing.
    EXPECT_EQ(p.run(MergeLayerContext::create(nullptr), [](MergeLayerContext&) {}), 0);
    EXPECT_EQ(contenttest::layerCount(p), 2u);
}

TEST(MergeChecks, VisibleSelectedGroupAndAll)
{
    Page p;
    epKernel::Instance* a = p.paint(p.root);
    p.select({a});
    // A single layer has nothing to merge with: 3, and here canMergeVisible is false too.
    EXPECT_EQ(MergeLayerContext::allowMergeVisible(p.view.get()), 3);
    EXPECT_FALSE(MergeLayerContext::canMergeVisible(p.view.get()));
    EXPECT_EQ(MergeLayerContext::allowMergeAll(p.view.get()), 3);
    epKernel::Instance* b = p.paint(p.root);
    EXPECT_EQ(MergeLayerContext::allowMergeVisible(p.view.get()), 0);
    contenttest::setLock(p, b, true);
    EXPECT_EQ(MergeLayerContext::allowMergeVisible(p.view.get()), 2);
    // As with merging below, the lock makes the allow check refuse with 2 while the can check
    // stays true.
    EXPECT_TRUE(MergeLayerContext::canMergeVisible(p.view.get()));
    EXPECT_EQ(MergeLayerContext::allowMergeAll(p.view.get()), 2);
    // The locked layer doesn't show yet: too few layers are selected, which gives 3. With both
    // selected the lock is reached and gives 2.
    EXPECT_EQ(MergeLayerContext::allowMergeSelected(p.view.get()), 3);
    p.select({a, b});
    EXPECT_EQ(MergeLayerContext::allowMergeSelected(p.view.get()), 2);
    EXPECT_EQ(MergeLayerContext::allowMergeGroup(p.view.get()), 2);
    contenttest::setLock(p, b, false);
    EXPECT_EQ(MergeLayerContext::allowMergeSelected(p.view.get()), 0);

    epKernel::Instance* f = p.folder(p.root);
    p.select({f});
    // An empty folder gives 3; with one usable layer inside it gives 0.
    EXPECT_EQ(MergeLayerContext::allowMergeGroup(p.view.get()), 3);
    epKernel::Instance* inner = p.paint(LayerGroup::getLayerGroup(f));
    // Selected again after painting, so the check sees the folder whatever the new layer did to
    // the selection.
    p.select({f});
    EXPECT_EQ(MergeLayerContext::allowMergeGroup(p.view.get()), 0);
    // From here the changes pile up, which shows their order: a hidden layer inside gives 6, a
    // locked folder on top of that 4, a hidden folder on top of both 5.
    contenttest::setShown(p, inner, false);
    EXPECT_EQ(MergeLayerContext::allowMergeGroup(p.view.get()), 6);
    contenttest::setLock(p, f, true);
    EXPECT_EQ(MergeLayerContext::allowMergeGroup(p.view.get()), 4);
    contenttest::setShown(p, f, false);
    EXPECT_EQ(MergeLayerContext::allowMergeGroup(p.view.get()), 5);
}

TEST(ClearLayer, StatesForFoldersAndLayersAndRefusalsClearNothing)
{
    Page p;
    epKernel::Instance* f = p.folder(p.root);
    p.select({f});
    EXPECT_EQ(ClearLayerContext::allowClearLayer(p.view.get()), 1);  // an empty folder
    epKernel::Instance* inner = p.paint(LayerGroup::getLayerGroup(f));
    epKernel::Instance* other = p.paint(p.root);
    p.select({f});
    // A folder with a usable layer inside gives 4, not the 0 a single clearable layer gives.
    EXPECT_EQ(ClearLayerContext::allowClearLayer(p.view.get()), 4);
    contenttest::setLock(p, inner, true);
    EXPECT_EQ(ClearLayerContext::allowClearLayer(p.view.get()), 5);
    // The lock is taken off before the layer is hidden, so 6 can come from the hiding alone.
    contenttest::setLock(p, inner, false);
    contenttest::setShown(p, inner, false);
    EXPECT_EQ(ClearLayerContext::allowClearLayer(p.view.get()), 6);
    contenttest::setShown(p, inner, true);
    p.select({f, other});
    // A folder selected together with a layer gives 2, whatever either would give alone.
    EXPECT_EQ(ClearLayerContext::allowClearLayer(p.view.get()), 2);
    p.select({other});
    EXPECT_EQ(ClearLayerContext::allowClearLayer(p.view.get()), 0);
    contenttest::setLock(p, other, true);
    EXPECT_EQ(ClearLayerContext::allowClearLayer(p.view.get()), 7);
    contenttest::setLock(p, other, false);
    contenttest::setShown(p, other, false);
    EXPECT_EQ(ClearLayerContext::allowClearLayer(p.view.get()), 8);
    contenttest::setShown(p, other, true);

    // A stroke's worth of paint: refused while locked, cleared after.
    p.fill(other, 8, 8, nullptr, 0xff0000ffu);
    auto painted = [&] { return !epIllustration::PaintLayer::getPaintLayer(other)->isEmpty(); };
    // Without paint to begin with, the refused clear below would prove nothing.
    ASSERT_TRUE(painted());
    contenttest::setLock(p, other, true);
    EXPECT_EQ(p.run(ClearLayerContext::create(nullptr), [](ClearLayerContext&) {}), 0);
    EXPECT_TRUE(painted());
    contenttest::setLock(p, other, false);
    EXPECT_EQ(p.run(ClearLayerContext::create(nullptr), [](ClearLayerContext&) {}), 1);
    EXPECT_FALSE(painted());
    // One undo brings the paint back and doesn't reach the unlocking before it, so the clear is
    // exactly one step.
    ASSERT_TRUE(p.undo());
    EXPECT_TRUE(painted());
}

TEST(ConvertLayers, PaintLayersAreNoObjectLayersAndNothingConvertibleAborts)
{
    Page p;
    epKernel::Instance* a = p.paint(p.root);
    p.select({a});
    // A paint layer is already what this command makes, and gives 4.
    EXPECT_EQ(ConvertToPaintLayerContext::allowConvertToPaintLayer(p.view.get()), 4);
    EXPECT_EQ(p.run(ConvertToPaintLayerContext::create(nullptr), [](ConvertToPaintLayerContext&) {}), 0);
    EXPECT_EQ(p.root->getActiveLayer(), a);
    kr::vector<epKernel::Instance*> list{a};
    // The reference is kept outside run(), as the list of converted layers is read after the
    // context has ended.
    kr::Reference<ConvertToVectorLayerContext> c = ConvertToVectorLayerContext::create(nullptr);
    // The list isn't empty, but nothing in it can be converted, so the command returns 0 and the
    // page keeps its one layer.
    EXPECT_EQ(p.run(c, [&](ConvertToVectorLayerContext& x) { x.setConversionLayers(list); }), 0);
    EXPECT_TRUE(c->getConvertedLayers().empty());
    EXPECT_EQ(contenttest::layerCount(p), 1u);
}

TEST(ConvertLayers, ThreeUnderlaysBecomeVectorLayersLastToFirstInTheirPlaces)
{
    Page p;
    epKernel::Transaction* t = p.start("underlays");
    std::vector<epKernel::Instance*> underlays;
    for (int i = 0; i < 3; ++i)
        underlays.push_back(epIllustration::layerGroupCreateVectorUnderlayLayer(p.root, -1));
    p.end(t);
    // Index of an instance among the root's children, or -1 when it isn't there.
    auto place = [&](epKernel::Instance* i) {
        const kr::vector<epKernel::Instance*> all = p.root->getChildren(false, false);
        for (int k = 0; k < all.size(); ++k)
            if (all[k] == i)
                return k;
        return -1;
    };
    std::vector<int> places;
    kr::vector<epKernel::Instance*> list;
    for (epKernel::Instance* u : underlays) {
        ASSERT_NE(u, nullptr);
        // Taken before the conversion, when the underlays still hold their places.
        places.push_back(place(u));
        list.push_back(u);
    }
    p.select(underlays);
    kr::Reference<ConvertToVectorLayerContext> c = ConvertToVectorLayerContext::create(nullptr);
    EXPECT_EQ(p.run(c, [&](ConvertToVectorLayerContext& x) { x.setConversionLayers(list); }), 1);
    const kr::vector<epKernel::Instance*> made = c->getConvertedLayers();
    ASSERT_EQ(made.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NE(epIllustration::VectorLayer::getAsVectorLayer(Page::item(made[k])), nullptr);
        // The results come in reverse: made[0] stands where the third underlay was, at places[2],
        // and made[2] where the first was.
        EXPECT_EQ(place(made[k]), places[2 - k]);
    }
    // Three layers, not six: the vector layers replace the underlays.
    EXPECT_EQ(contenttest::layerCount(p), 3u);
}

TEST(ConvertLayers, EachVectorLayerKeepsItsUnderlaysNameAndUndoGivesBackTheUnderlays)
{
    Page p;
    epKernel::Transaction* t = p.start("underlays");
    kr::vector<epKernel::Instance*> list;
    for (int i = 0; i < 3; ++i)
        list.push_back(epIllustration::layerGroupCreateVectorUnderlayLayer(p.root, -1));
    p.end(t);
    std::vector<std::string> names;
    for (epKernel::Instance* u : list) {
        ASSERT_NE(u, nullptr);
        names.push_back(dmtest::utf8(Page::item(u)->getDisplayName()));
    }
    // With equal names the reversed comparison below couldn't tell one order from the other.
    ASSERT_NE(names[0], names[1]);
    p.select({list[0], list[1], list[2]});
    const kr::vector<epKernel::Instance*> before = p.root->getChildren(false, false);
    // The document's member count also shows instances left behind by undo that are no longer
    // among the root's children.
    const int members = p.doc->getNumMembers();
    kr::Reference<ConvertToVectorLayerContext> c = ConvertToVectorLayerContext::create(nullptr);
    ASSERT_EQ(p.run(c, [&](ConvertToVectorLayerContext& x) { x.setConversionLayers(list); }), 1);
    const kr::vector<epKernel::Instance*> made = c->getConvertedLayers();
    ASSERT_EQ(made.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // Names follow the same reversal as places: made[0] carries the name of the third
        // underlay.
        EXPECT_EQ(dmtest::utf8(Page::item(made[k])->getDisplayName()), names[2 - k]);
    }
    const kr::vector<epKernel::Instance*> after = p.root->getChildren(false, false);
    // An underlay is a vector layer underneath: ask what it answers as.
    auto isVector = [](epKernel::Instance* i) {
        const epIllustration::Layer* layer = epIllustration::Layer::getLayer(i);
        return layer && layer->isVectorLayer() && !layer->isVectorUnderlayLayer();
    };
    // One step: undo gives back exactly the underlays, redo the vector layers.
    ASSERT_TRUE(p.undo());
    // The lists hold pointers, so undo must put back the same instances in the same order, not
    // rebuilt ones.
    EXPECT_EQ(p.root->getChildren(false, false), before);
    EXPECT_EQ(p.doc->getNumMembers(), members);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(isVector(list[k]));
        EXPECT_TRUE(epIllustration::Layer::getLayer(list[k])->isVectorUnderlayLayer());
        EXPECT_EQ(dmtest::utf8(Page::item(list[k])->getDisplayName()), names[k]);
    }
    // The instances from the first run are used again here, so redo must revive them and not
    // convert afresh.
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(p.root->getChildren(false, false), after);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(isVector(made[k]));
        EXPECT_EQ(dmtest::utf8(Page::item(made[k])->getDisplayName()), names[2 - k]);
    }
}

TEST(InvertFrisket, TheMaskIsInvertedAndTheFullResolutionSettingComesBack)
{
    Page p;
    epKernel::Transaction* t = p.start("size");
    // Sets a page size that holds the probed pixel (5, 5).
    p.doc->setSize(32, 24);
    p.end(t);
    t = p.start("frisket");
    epKernel::Instance* frisket = epFrisketLayerUtil::CreateRootFrisketLayerGroup(p.root);
    p.end(t);
    ASSERT_NE(frisket, nullptr);
    epKernel::Instance* mask = p.paint(LayerGroup::getLayerGroup(frisket));
    ASSERT_NE(mask, nullptr);
    // A paint layer becomes a frisket layer by being made inside the frisket group; nothing else
    // marks it as one here.
    ASSERT_TRUE(Page::item(mask)->isFrisketLayer());
    p.select({mask});
    // Fetches the raster on each call, so a raster replaced by the inversion or its undo is read
    // too; the low eight bits hold the mask's value.
    auto value = [&](int x, int y) {
        kr::TempReference<ilWQMImage> r = epIllustration::PaintLayer::getPaintLayer(mask)->getPaintImg()->getWQMImage(false);
        return ilSmartImage::As_ilSmartImage(r.get())->GetPixel(x, y) & 0xffu;
    };
    const unsigned before = value(5, 5);
    // Both settings are tried, since a command that always left the same one behind would pass
    // with just one of them.
    for (bool fullResolution : {true, false}) {
        SCOPED_TRACE(fullResolution);
        p.doc->setIsRenderedAtFullResolution(fullResolution);
        EXPECT_EQ(p.run(InvertFrisketLayerContext::create(nullptr), [](InvertFrisketLayerContext&) {}), 1);
        EXPECT_EQ(p.doc->getIsRenderedAtFullResolution(), fullResolution);
        // Holds for any starting value: 0 becomes 255, 200 becomes 55. As 255 is odd, no value is
        // its own inverse, so an inversion that did nothing fails.
        EXPECT_EQ(value(5, 5), 255u - before);
        ASSERT_TRUE(p.undo());
        EXPECT_EQ(value(5, 5), before);
    }
}

TEST(DeleteLayer, ALockedSelectionIsNotDeleted)
{
    Page p;
    epKernel::Instance* a = p.paint(p.root);
    p.select({a});
    contenttest::setLock(p, a, true);
    // Makes sure the lock is the reason before the command is run, so the refusal below can't come
    // from something else.
    ASSERT_EQ(DeleteLayerContext::allowDeleteLayer(p.view.get()), DeleteLayerContext::eLockedLayerSelected);
    // The command is run in spite of the check's answer: it has to refuse by itself and not rely
    // on the caller having asked.
    EXPECT_EQ(p.run(DeleteLayerContext::create(nullptr), [](DeleteLayerContext&) {}), 0);
    EXPECT_EQ(contenttest::layerCount(p), 1u);
}
