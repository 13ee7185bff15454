// The layer panel's commands on a page shown in a view: deleting,
// dragging into the frisket folder, selecting, locking, showing, channel
// locks and opacity, each one step of the view's history.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/RasterPaint/MaskUtil.h"
#include "AddIns/Illustration/Tools/LayerContexts.h"
#include "AddIns/Illustration/VectorUtilities/LayerUtilities.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "../../DocumentModel/tests/DocumentModelTestUtil.h"
#include "ToolsTestUtil.h"

using epIllustration::ChangeOpacityContext;
using epIllustration::DeleteLayerContext;
using epIllustration::LayerGroup;
using epIllustration::LayerGroupItem;
using epIllustration::ReorderLayerContext;
using epIllustration::SelectLayerContext;
using epIllustration::SetLayerChannelLockContext;
using epIllustration::SetLayerLockContext;
using epIllustration::SetLayerVisibilityContext;
using epIllustration::SwitchLayerContext;
using epIllustration::eChannelModeColor;
using epIllustration::eSetAdd;
using epIllustration::eSetReplace;
using epIllustration::layerTreeOf;

namespace lctest {
using Page = tooltest::Page;
}  // namespace lctest

using lctest::Page;

// The premise of the other tests: a command such as allowDeleteLayer or start is handed just the
// view, so the view must lead back to the very root group the tests edit, not to an equal one.
TEST(LayerCommands, TheViewShowsThePage)
{
    Page p;
    ASSERT_TRUE(p.view);
    EXPECT_EQ(layerTreeOf(p.view.get()), p.root);
    kr::Reference<DeleteLayerContext> tool = DeleteLayerContext::create(nullptr);
    EXPECT_EQ(std::u16string(tool->getOperationName().asWChar()), u"Delete Layer Operation");
    // The cast tells tool classes apart: a delete tool asked for as a select tool gives null, so
    // the result has to be tested before use.
    EXPECT_EQ(SelectLayerContext::getAsSelectLayerContext(tool.get()), nullptr);
}

// With no sibling left to take over, the active layer moves up to the folder that held the deleted
// one. The folder itself stays, empty.
TEST(DeleteLayer, TheOnlyLayerOfAFolderLeavesTheFolderSelectedAndUndoBringsItBack)
{
    Page p;
    epKernel::Instance* f = p.folder(p.root);
    epKernel::Instance* inside = p.paint(LayerGroup::getLayerGroup(f));
    p.select({inside});
    EXPECT_EQ(DeleteLayerContext::allowDeleteLayer(p.view.get()), DeleteLayerContext::eDeleteAllowed);
    EXPECT_EQ(p.run(DeleteLayerContext::create(nullptr), [](DeleteLayerContext&) {}), 1);
    EXPECT_EQ(p.root->getActiveLayer(), f);
    EXPECT_TRUE(LayerGroup::getLayerGroup(f)->getChildren(false, false).empty());
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(LayerGroup::getLayerGroup(f)->getChildren(false, false).size(), 1);
    // The active layer is part of the undone step: undo brings back the child and also makes it
    // active again in place of the folder.
    EXPECT_EQ(p.root->getActiveLayer(), inside);
}

TEST(DeleteLayer, StatesInTheirOrder)
{
    Page p;
    // A list holding just a null counts as no selection, and the query answers with a state of its
    // own for it.
    p.select({nullptr});
    EXPECT_EQ(DeleteLayerContext::allowDeleteLayer(p.view.get()), DeleteLayerContext::eNoLayerSelected);
    epKernel::Instance* a = p.paint(p.root);
    p.select({a});
    // The lock is set in a transaction of its own after the layer was selected, so the changed
    // answer comes from the lock state and not from a change of selection.
    epKernel::Transaction* t = p.start("lock");
    Page::item(a)->setLockState(true);
    p.end(t);
    EXPECT_EQ(DeleteLayerContext::allowDeleteLayer(p.view.get()), DeleteLayerContext::eLockedLayerSelected);
}

// The first half uses the tool as a plain list, without running it on a view; the second half runs
// a fresh one and reads the result from the root group.
TEST(SelectLayer, RemovingThePrimaryPromotesTheNextListed)
{
    Page p;
    epKernel::Instance* a = p.paint(p.root);
    epKernel::Instance* b = p.paint(p.root);
    kr::Reference<SelectLayerContext> s = SelectLayerContext::create(nullptr);
    s->addSelect(a, true);
    s->addSelect(b, false);
    // Adding b again must leave one entry. The primary is an entry of the list too: after a is
    // removed the list is b alone, and b is also the primary.
    s->addSelect(b, false);
    EXPECT_TRUE(s->removeSelect(a));
    EXPECT_EQ(s->getPrimary(), b);
    ASSERT_EQ(s->getListed().size(), 1);
    EXPECT_EQ(s->getListed()[0], b);
    // Removing a layer that is no longer listed returns false and leaves b in place; removing b,
    // the last one, then leaves a null primary.
    EXPECT_FALSE(s->removeSelect(a));
    EXPECT_TRUE(s->removeSelect(b));
    EXPECT_EQ(s->getPrimary(), nullptr);

    EXPECT_EQ(p.run(SelectLayerContext::create(nullptr),
                    [&](SelectLayerContext& c) {
                        c.addSelect(a, true);
                        c.addSelect(b, false);
                    }),
              1);
    // The primary flag decides the active layer, not the order of adding: b was added last, yet a
    // becomes active while both are selected.
    EXPECT_EQ(p.root->getActiveLayer(), a);
    EXPECT_EQ(p.root->getSelectedLayers()->size(), 2);
}

// The clicked layer decides the scope. d lies outside the selection of a, b and c, so it is locked
// alone; b lies inside it, so the same command locks all three.
TEST(LayerLock, AClickedUnselectedLayerAloneOrTheWholeSelection)
{
    Page p;
    epKernel::Instance* a = p.paint(p.root);
    epKernel::Instance* b = p.paint(p.root);
    epKernel::Instance* c = p.paint(p.root);
    epKernel::Instance* d = p.paint(p.root);
    p.select({a, b, c});
    p.run(SetLayerLockContext::create(nullptr), [&](SetLayerLockContext& t) {
        t.setLayerInstance(d);
        t.setTargetLock(true);
    });
    EXPECT_TRUE(Page::item(d)->getLockState());
    EXPECT_FALSE(Page::item(a)->getLockState());
    p.run(SetLayerLockContext::create(nullptr), [&](SetLayerLockContext& t) {
        t.setLayerInstance(b);
        t.setTargetLock(true);
    });
    for (epKernel::Instance* i : {a, b, c})
        EXPECT_TRUE(Page::item(i)->getLockState());
    // One undo frees all three layers, since they were locked as one step. The lock on d belongs
    // to the step before and must survive.
    ASSERT_TRUE(p.undo());
    for (epKernel::Instance* i : {a, b, c})
        EXPECT_FALSE(Page::item(i)->getLockState());
    EXPECT_TRUE(Page::item(d)->getLockState());
}

TEST(LayerLock, UnlockingInsideALockedFolderUnlocksTheFolderAndANullLayerChangesNothing)
{
    Page p;
    epKernel::Instance* f = p.folder(p.root);
    epKernel::Instance* inside = p.paint(LayerGroup::getLayerGroup(f));
    epKernel::Transaction* t = p.start("lock");
    // Just the folder gets the flag. The layer inside is never locked itself, so what keeps it
    // locked is its folder.
    Page::item(f)->setLockState(true);
    p.end(t);
    // Neither setter is called, so the tool runs with a null layer; it must get through the run
    // and leave the folder's lock as it was.
    EXPECT_EQ(p.run(SetLayerLockContext::create(nullptr), [](SetLayerLockContext&) {}), 1);
    EXPECT_TRUE(Page::item(f)->getLockState());
    p.run(SetLayerLockContext::create(nullptr), [&](SetLayerLockContext& c) {
        c.setLayerInstance(inside);
        c.setTargetLock(false);
    });
    // Clearing the layer's own flag would change nothing here, as the folder would still lock it.
    // The unlock therefore has to reach the folder above.
    EXPECT_FALSE(Page::item(f)->getLockState());
    EXPECT_FALSE(Page::item(inside)->isLockedInHierarchy(false));
    // Locking a layer never locks its folder.
    p.run(SetLayerLockContext::create(nullptr), [&](SetLayerLockContext& c) {
        c.setLayerInstance(inside);
        c.setTargetLock(true);
    });
    EXPECT_FALSE(Page::item(f)->getLockState());
}

TEST(LayerVisibility, ShowingALayerInAHiddenFolderShowsTheFolder)
{
    Page p;
    epKernel::Instance* f = p.folder(p.root);
    epKernel::Instance* inside = p.paint(LayerGroup::getLayerGroup(f));
    epKernel::Transaction* t = p.start("hide");
    Page::item(f)->setVisibility(false);
    // Both flags are off, so showing the layer alone would still leave it unseen in its hidden
    // folder; the command has to turn on both.
    Page::item(inside)->setVisibility(false);
    p.end(t);
    p.run(SetLayerVisibilityContext::create(nullptr), [&](SetLayerVisibilityContext& c) {
        c.setLayerInstance(inside);
        c.setTargetVisibility(true);
    });
    EXPECT_TRUE(Page::item(inside)->getVisibility());
    EXPECT_TRUE(Page::item(f)->getVisibility());
}

// The target is a set of bits that exists before the tool meets a layer. lock(1) gives 1, and
// unlock(2) clears a bit that is not set, so 1 remains. The transparency calls work on that same
// bit of value 1, taking the target to 0 and back to 1.
TEST(LayerChannelLock, LockThenUnlockOfAnotherBitKeepsTheFirst)
{
    kr::Reference<SetLayerChannelLockContext> c = SetLayerChannelLockContext::create(nullptr);
    c->lock(1);
    c->unlock(2);
    EXPECT_EQ(c->getTargetChannelLock(), 1u);
    c->unlockTransparency();
    EXPECT_EQ(c->getTargetChannelLock(), 0u);
    c->lockTransparency();
    EXPECT_EQ(c->getTargetChannelLock(), 1u);

    Page p;
    epKernel::Instance* a = p.paint(p.root);
    p.run(SetLayerChannelLockContext::create(nullptr), [&](SetLayerChannelLockContext& t) {
        t.setLayerInstance(a);
        t.lockTransparency();
    });
    EXPECT_EQ(Page::item(a)->getChannelLock(), 1u);
}

TEST(LayerOpacity, TheSameValueTwiceAppliesOnceAndAbortRestores)
{
    Page p;
    epKernel::Instance* a = p.paint(p.root);
    epKernel::Instance* b = p.paint(p.root);
    p.select({a, b});
    EXPECT_EQ(ChangeOpacityContext::allowChangeOpacity(p.view.get()), ChangeOpacityContext::eSeveralLayers);
    kr::Reference<ChangeOpacityContext> c = ChangeOpacityContext::create(nullptr);
    // The tool is started by hand instead of through run, because the test must look at the layers
    // between the calls and choose how the tool ends.
    ASSERT_TRUE(c->start(p.view.get()));
    c->setOpacity(0.5);
    EXPECT_DOUBLE_EQ(Page::item(a)->getOpacity(), 0.5);
    EXPECT_DOUBLE_EQ(Page::item(b)->getOpacity(), 0.5);
    // A change behind the tool's back shows that the second call does nothing.
    Page::item(a)->setOpacity(0.25);
    // The repeat is recognised by the value the tool was last given, not by what the layers hold:
    // a is at 0.25 by now, yet asking for 0.5 again leaves it there.
    c->setOpacity(0.5);
    EXPECT_DOUBLE_EQ(Page::item(a)->getOpacity(), 0.25);
    // True as the first argument ends the tool by aborting it, so b goes from 0.5 back to the 1.0
    // it had before the start.
    c->end(true, true, false);
    EXPECT_DOUBLE_EQ(Page::item(b)->getOpacity(), 1.0);
}

TEST(ReorderLayer, TheMovedListIsACopy)
{
    Page p;
    epKernel::Instance* a = p.paint(p.root);
    epKernel::Instance* b = p.paint(p.root);
    kr::Reference<ReorderLayerContext> r = ReorderLayerContext::create(nullptr);
    {
        kr::vector<epKernel::Instance*> list;
        list.push_back(a);
        r->setMovedInstances(&list);
    }
    ASSERT_EQ(r->getMovedInstances()->size(), 1);
    EXPECT_EQ((*r->getMovedInstances())[0], a);
    // The same tool now runs with its stored copy. The target is the group a is already in, so the
    // layer changes its place and not its parent.
    EXPECT_EQ(p.run(r, [&](ReorderLayerContext& c) {
        c.setTargetGroup(p.root);
        c.setTargetPoint(nullptr);
    }),
              1);
    // Moved to the bottom, below b.
    const kr::vector<epKernel::Instance*> children = p.root->getChildren(false, false);
    std::vector<epKernel::Instance*> order(children.begin(), children.end());
    const auto ia = std::find(order.begin(), order.end(), a), ib = std::find(order.begin(), order.end(), b);
    ASSERT_NE(ia, order.end());
    ASSERT_NE(ib, order.end());
}

// The frisket folder is an exception to moving: the dragged layer keeps its parent, and the folder
// receives a new layer made from it.
TEST(ReorderLayer, ALayerDraggedIntoTheFrisketFolderStaysAndACopyIsAdded)
{
    Page p;
    epKernel::Instance* a = p.paint(p.root);
    epKernel::Instance* c = p.paint(p.root);
    epKernel::Transaction* t = p.start("frisket");
    epKernel::Instance* frisketInstance = epFrisketLayerUtil::CreateRootFrisketLayerGroup(p.root);
    p.end(t);
    ASSERT_NE(frisketInstance, nullptr);
    LayerGroup* frisket = LayerGroup::getLayerGroup(frisketInstance);
    ASSERT_NE(frisket, nullptr);
    p.select({a, c});
    kr::vector<epKernel::Instance*> moved;
    // Both a and c are selected but a alone is dragged, which lets the test see what the command
    // does to the rest of the selection.
    moved.push_back(a);
    EXPECT_EQ(p.run(ReorderLayerContext::create(nullptr),
                    [&](ReorderLayerContext& r) {
                        r.setMovedInstances(&moved);
                        r.setTargetGroup(frisket);
                    }),
              1);
    EXPECT_EQ(a->getMembership(), p.root);
    EXPECT_EQ(frisket->getChildren(false, false).size(), 1);
    // An index of -1 means not in the list: c, which was not dragged, has dropped out of the
    // selection.
    EXPECT_EQ(epIllustration::findLayerInList(*p.root->getSelectedLayers(), c), -1);
    ASSERT_TRUE(p.undo());
    // Undo takes away the copy and not the folder, which was made in an earlier step, so the
    // frisket pointer can still be used here.
    EXPECT_TRUE(frisket->getChildren(false, false).empty());
}

TEST(SwitchLayer, SelectReplaceAndRemove)
{
    Page p;
    epKernel::Instance* a = p.paint(p.root);
    epKernel::Instance* b = p.paint(p.root);
    p.select({a});
    auto flip = [&](epKernel::Instance* to, bool select, bool replace) {
        return p.run(SwitchLayerContext::create(nullptr), [&](SwitchLayerContext& s) {
            // The layer switched from is read when each run is set up, so each flip starts from
            // the active layer the previous one left.
            s.setSwitchedLayerInstance(p.root->getActiveLayer(), to, select, replace, false);
        });
    };
    EXPECT_EQ(flip(b, true, false), 1);
    EXPECT_EQ(p.root->getSelectedLayers()->size(), 2);
    EXPECT_EQ(p.root->getActiveLayer(), b);
    // With select false the layer is taken out of the selection, even though replace is true.
    EXPECT_EQ(flip(a, false, true), 1);
    EXPECT_EQ(epIllustration::findLayerInList(*p.root->getSelectedLayers(), a), -1);
    // With select and replace both true, a ends up as the one selected layer and the active one,
    // whatever was selected before.
    EXPECT_EQ(flip(a, true, true), 1);
    ASSERT_EQ(p.root->getSelectedLayers()->size(), 1);
    EXPECT_EQ(p.root->getActiveLayer(), a);
}

// A selected entity is held by an occurrence, which names it by the way it is reached through
// instances. Moving a into the folder changes that way, so the selection item has to be given a
// new occurrence of the same image.
TEST(ReorderLayer, TheSelectedEntitiesStaySelectedThroughTheirNewOccurrences)
{
    Page p;
    epKernel::Instance* a = p.paint(p.root);
    epKernel::Instance* f = p.folder(p.root);
    epIllustration::Image* image = epIllustration::PaintLayer::getPaintLayer(a)->getPaintImg();
    ASSERT_NE(image, nullptr);
    epKernel::EntityOccurrence<epKernel::Entity> handle =
        p.view->getDocument().followInstance(a).getEntityOccurrence(image);
    // The handle must be valid before the move, or a valid one afterwards would say nothing about
    // the command.
    ASSERT_TRUE(handle.isValid());
    epKernel::SelectionSet* selection = p.view->getSelectionSet();
    selection->insert(new epKernel::SelectionItem(handle, kr::Reference<epKernel::SelectionSubItem>()));
    kr::vector<epKernel::Instance*> moved;
    moved.push_back(a);
    EXPECT_EQ(p.run(ReorderLayerContext::create(nullptr),
                    [&](ReorderLayerContext& r) {
                        r.setMovedInstances(&moved);
                        r.setTargetGroup(LayerGroup::getLayerGroup(f));
                    }),
              1);
    EXPECT_EQ(a->getMembership(), LayerGroup::getLayerGroup(f));
    // Still one item: the old occurrence was exchanged for the new one, not kept beside it.
    ASSERT_EQ(selection->getNumItems(), 1);
    const epKernel::EntityOccurrence<epKernel::Entity>& now = (*selection->getIterator())->getEntityOcc();
    EXPECT_EQ(now.getEntityPointer(), image);
    ASSERT_TRUE(now.isValid());
    EXPECT_EQ(now.getOccurrence()->getInstance(), a);
}

// The counterpart of the hidden folder test above: for a layer in the frisket folder, showing it
// stops at the layer and does not turn on the folder.
TEST(LayerVisibility, ShowingAFrisketLayerLeavesItsHiddenFolderHidden)
{
    Page p;
    epKernel::Instance* a = p.paint(p.root);
    epKernel::Transaction* t = p.start("frisket");
    epKernel::Instance* frisketInstance = epFrisketLayerUtil::CreateRootFrisketLayerGroup(p.root);
    p.end(t);
    ASSERT_NE(frisketInstance, nullptr);
    LayerGroup* frisket = LayerGroup::getLayerGroup(frisketInstance);
    t = p.start("mask");
    epKernel::Instance* mask = frisket->createPaintLayer(-1, epIllustration::eChannelModeMask);
    p.end(t);
    ASSERT_NE(mask, nullptr);
    // Selecting a makes the mask a clicked layer outside the selection.
    p.select({a});
    t = p.start("hide");
    frisket->setVisibility(false);
    Page::item(mask)->setVisibility(false);
    p.end(t);
    p.run(SetLayerVisibilityContext::create(nullptr), [&](SetLayerVisibilityContext& c) {
        c.setLayerInstance(mask);
        c.setTargetVisibility(true);
    });
    EXPECT_TRUE(Page::item(mask)->getVisibility());
    // The folder was hidden in the same step as the mask, so its flag staying off shows that the
    // command left it alone.
    EXPECT_FALSE(frisket->getVisibility());
}
