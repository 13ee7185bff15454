// Frames of a design-capture group: which members each frame holds, what
// emptying a frame deletes, the group's default and active frames, frame
// overrides of operators, undo, storage, and drag caches.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"

using namespace epDC;
using namespace dctest;

namespace {

// Removed entities that are still referenced stay members until they go.
bool frameTestHas(epKernel::Group* g, epKernel::Entity* e)
{
    // The lookup goes by identifier and the result is compared by pointer, so another entity under
    // the same identifier does not count. The entity is read here, so the caller must still hold
    // it alive; null gives false.
    return e && g->getRootEntity(e->getId()) == e;
}

std::vector<uint64_t> frameTestIds(const kr::set<uint64_t>& ids)
{
    return std::vector<uint64_t>(ids.begin(), ids.end());
}

bool frameTestHasId(epKernel::Group* g, uint64_t id)
{
    // Takes the identifier and not the entity, so it can also be asked about a member that has
    // been deleted.
    return g->getEntity(epKernel::EntityKey(id)) != nullptr;
}

// Counts the frame's signals.
struct FrameTestListener : krRTB::SignalClient {
    int added = 0;
    int removed = 0;
    void onAdded(DCFrame*, epKernel::Entity*) { ++added; }
    void onRemoved(DCFrame*, epKernel::Entity*) { ++removed; }
    // Connects both signals to this listener. Only signals sent from now on are counted, so a test
    // calls it before its first edit.
    void watch(DCFrame* f)
    {
        f->addedSignal().connect(this, &FrameTestListener::onAdded);
        f->removedSignal().connect(this, &FrameTestListener::onRemoved);
    }
};


// A simultaneous operator that counts its drag caches.
class FrameTestDragOp : public TestOp {
public:
    // The flag makes the operator simultaneous, so it is gathered into a pool by the data it
    // produces, and the drag functions handle it through that pool.
    FrameTestDragOp() : TestOp(true) {}
    void setupDragCache() override
    {
        ++built;
        cached = true;
        log->push_back(std::string("setup ") + std::to_string(getId()));
    }
    void dropDragCache() override
    {
        cached = false;
        log->push_back(std::string("drop ") + std::to_string(getId()));
    }
    // Follows setup and drop exactly, so the group can tell a pool that is ready from one that
    // must be built.
    bool hasDragCache() override { return cached; }
    // Never reset by a drop, so it is the total number of builds: set up, dropped and set up again
    // gives 2.
    int built = 0;
    bool cached = false;
    // Has to point to a list before the first set-up or drop, since both write to it. Several
    // operators may share one list, which then shows the order of calls across them.
    std::vector<std::string>* log = nullptr;
};

}  // namespace

// ---- the frame itself -------------------------------------------------------------------

TEST(DCFrame, CreateMakesAnEmptyTransactableNonDefaultMember)
{
    DCDoc d;
    kr::Reference<DCFrame> f = DCFrame::create(d.group.get(), 6);
    EXPECT_TRUE(f->getIsTransactable());
    EXPECT_EQ(f->size(), 0u);
    EXPECT_FALSE(f->isDefault());
    EXPECT_TRUE(frameTestHas(d.group.get(), f.get()));
    EXPECT_EQ(&f->getType(), &DCFrame::type());
    // Without a group a frame can still be made, but it is a member of nothing and is not
    // transactable.
    kr::Reference<DCFrame> loose = DCFrame::create(nullptr, 0);
    EXPECT_FALSE(loose->getIsTransactable());
    EXPECT_EQ(loose->getMembership(), nullptr);
}

TEST(DCFrame, AddingTwiceKeepsOneIdentifierAndSignalsEachTime)
{
    DCDoc d;
    kr::Reference<DCFrame> f = DCFrame::create(d.group.get(), 6);
    FrameTestListener l;
    l.watch(f.get());
    TestData* x = d.data();
    ASSERT_TRUE(f->addEntity(x));
    ASSERT_TRUE(f->addEntity(x));
    EXPECT_EQ(f->size(), 1u);
    // The second addition succeeds and is signalled although the set of identifiers does not grow:
    // two signals, size 1. A listener therefore cannot take the number of signals for the number
    // of members.
    EXPECT_EQ(l.added, 2);
    EXPECT_TRUE(f->contains(x));

    // Not held, and of another group: refused without a signal.
    TestData* y = d.data();
    // A second document provides an entity that this frame's group does not own. Adding, removing
    // and asking for it must all give false and leave the two counters alone.
    DCDoc other;
    TestData* foreign = other.data();
    EXPECT_FALSE(f->removeEntity(y));
    EXPECT_FALSE(f->removeEntity(foreign));
    EXPECT_FALSE(f->addEntity(foreign));
    EXPECT_FALSE(f->contains(foreign));
    EXPECT_EQ(l.removed, 0);
    EXPECT_EQ(l.added, 2);
    EXPECT_TRUE(f->removeEntity(x));
    EXPECT_EQ(l.removed, 1);
    EXPECT_EQ(f->size(), 0u);
}

// Members mostly come with identifiers above the frame's others, but not
// always (a member made elsewhere and moved in, a renumbered one): the frame
// holds each once, in order, whatever order they come in.
TEST(DCFrame, MembersComingInAnyOrderOfIdentifiersAreEachHeldOnce)
{
    DCDoc d;
    kr::Reference<DCFrame> f = DCFrame::create(d.group.get(), 6);
    std::vector<TestData*> made;
    for (int i = 0; i < 12; ++i)
        made.push_back(d.data());
    // Identifiers rising, then falling, then back and forth, twice each.
    const int order[] = {0, 1, 2, 11, 10, 9, 5, 3, 8, 4, 7, 6, 11, 0, 5};
    // The fifteen entries cover all twelve members, and 11, 0 and 5 come a second time. The frame
    // must still end with twelve identifiers.
    for (int i : order)
        ASSERT_TRUE(f->addEntity(made[i]));
    std::vector<uint64_t> want;
    for (TestData* x : made)
        want.push_back(x->getId());
    // The frame gives its identifiers in rising order, so the expected list is sorted and does not
    // depend on the order in which the members were numbered.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(frameTestIds(f->getIds()), want);
    for (TestData* x : made)
        EXPECT_TRUE(f->contains(x));
    // This member was added twice, and one removal is enough to take it out, which leaves 11.
    EXPECT_TRUE(f->removeEntity(made[5]));
    EXPECT_FALSE(f->contains(made[5]));
    EXPECT_EQ(f->size(), 11u);
}

TEST(DCFrame, EmptyingDeletesOnlyWhatNoOtherFrameHolds)
{
    DCDoc d;
    kr::Reference<DCFrame> f = d.group->newFrame();
    TestData* shared = d.data();
    TestData* only = d.data();
    ASSERT_TRUE(f->contains(shared));
    ASSERT_TRUE(f->contains(only));
    // A frame made with create does not become the active one, so new data would not join it by
    // itself. The shared member is added by hand and is then held by two frames.
    kr::Reference<DCFrame> second = DCFrame::create(d.group.get(), 6);
    second->addEntity(shared);
    EXPECT_FALSE(f->containsExclusively(shared));
    EXPECT_TRUE(f->containsExclusively(only));
    // Kept because emptying the frame deletes this member, after which its pointer can no longer
    // be used.
    const uint64_t onlyId = only->getId();

    f->emptyFrame();
    EXPECT_EQ(f->size(), 0u);
    EXPECT_TRUE(frameTestHas(d.group.get(), shared));
    EXPECT_TRUE(second->contains(shared));
    EXPECT_FALSE(frameTestHasId(d.group.get(), onlyId));
    // The group's index forgets the emptied frame.
    auto it = d.group->startFramesForEnt(shared);
    // The range must hold exactly one frame. It is checked for being empty before it is read, and
    // one step further must reach its end.
    ASSERT_NE(it, d.group->endFramesForEnt(shared));
    EXPECT_EQ(*it, second.get());
    EXPECT_EQ(++it, d.group->endFramesForEnt(shared));
}

TEST(DCFrame, EmptyAndRemoveKeepsTheDefaultFrameAndRemovesOthers)
{
    DCDoc d;
    kr::Reference<DCFrame> def = d.group->getDefaultFrame();
    TestData* x = d.data();
    const uint64_t xId = x->getId();
    ASSERT_TRUE(def->contains(x));
    // The only member is held by no other frame and is deleted with the emptying. The default
    // frame itself stays a member and keeps its role, so the group is never left without one.
    DCFrame::emptyAndRemove(def.get());
    EXPECT_EQ(def->size(), 0u);
    EXPECT_FALSE(frameTestHasId(d.group.get(), xId));
    EXPECT_TRUE(frameTestHas(d.group.get(), def.get()));
    EXPECT_EQ(d.group->getDefaultFrame().get(), def.get());

    TestData* kept = d.data();
    // The default frame holds a member again, so this call makes a new frame. On an empty active
    // frame it would hand back that same frame, and the next lines would test the default frame
    // twice.
    kr::Reference<DCFrame> step = d.group->newFrame();
    ASSERT_NE(step.get(), def.get());
    d.data();
    DCFrame::emptyAndRemove(step.get());
    EXPECT_TRUE(frameTestHas(d.group.get(), kept));
    EXPECT_FALSE(frameTestHas(d.group.get(), step.get()));
    // The removed frame was the active one, so the group falls back to its default frame.
    EXPECT_EQ(d.group->getActiveFrame().get(), def.get());
}

TEST(DCFrame, UndoAndRedoOfAnAdditionSwapTheIdentifierSet)
{
    DCUndoDoc d;
    epKernel::Transaction* t = d.start("make");
    kr::Reference<DCFrame> f = DCFrame::create(d.group.get(), 6);
    TestData* x = d.data();
    // Both data are made and set transactable inside the first transaction. The second transaction
    // then contains nothing but the addition, and undoing it leaves y itself in the group.
    x->setTransactable(true);
    TestData* y = d.data();
    y->setTransactable(true);
    f->addEntity(x);
    d.end(t);
    const std::vector<uint64_t> before = frameTestIds(f->getIds());

    t = d.start("add");
    f->addEntity(y);
    d.end(t);
    const std::vector<uint64_t> after = frameTestIds(f->getIds());
    // If the two sets were equal, the undo and redo checks below would pass without showing
    // anything.
    ASSERT_NE(after, before);

    ASSERT_TRUE(d.undo());
    EXPECT_EQ(frameTestIds(f->getIds()), before);
    EXPECT_FALSE(f->contains(y));
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(frameTestIds(f->getIds()), after);
    EXPECT_TRUE(f->contains(y));
}

TEST(DCFrame, ARestorerGivesBackTheActiveFrameOrTheDefaultOneWhenItsFrameWentAway)
{
    DCDoc d;
    kr::Reference<DCFrame> def = d.group->getDefaultFrame();
    kr::Reference<DCFrame> first = d.group->newFrame();
    d.data();
    {
        // Notes the frame that is active now and makes it active again at the end of the scope,
        // here after a new frame has taken its place.
        DCFrameRestorer keep(d.group.get());
        kr::Reference<DCFrame> other = d.group->newFrame();
        EXPECT_EQ(d.group->getActiveFrame().get(), other.get());
    }
    EXPECT_EQ(d.group->getActiveFrame().get(), first.get());

    kr::Reference<DCFrame> doomed = d.group->newFrame();
    d.data();
    {
        DCFrameRestorer keep(d.group.get());
        // The frame noted by the restorer is left before it is removed, so at the end of the scope
        // the active frame is a different, valid one. The restorer must still choose the default
        // frame then, and not keep this one.
        d.group->setActiveFrame(first);
        DCFrame::emptyAndRemove(doomed.get());
        // The local reference would keep the removed frame alive. Letting go of it means the
        // restorer has to cope with a frame that no longer exists.
        doomed = kr::Reference<DCFrame>();  // the last reference
    }
    EXPECT_EQ(d.group->getActiveFrame().get(), def.get());
}

// ---- the group's frames -----------------------------------------------------------------

TEST(DCGroupFrames, TheFirstMemberMakesTheDefaultFrameActiveAndJoinsIt)
{
    dcAddIn();
    TestData::type();
    kr::Reference<epKernel::Document> doc = epKernel::Document::create(0);
    // The group is made by hand here, so it can be seen before it has any frame. An identifier of
    // 0 means that there is none yet.
    kr::Reference<DCGroup> g = DCGroup::create(doc.get(), false, 0);
    EXPECT_EQ(g->getDefaultFrameId(), 0u);
    kr::Reference<TestData> x(new TestData());
    x->setGroupOwns(true);
    // This one addition has three effects: the default frame is made, it becomes active, and the
    // new member joins it.
    g->addEntity(kr::Reference<epKernel::Entity>(x.get()), true);
    ASSERT_NE(g->getDefaultFrameId(), 0u);
    EXPECT_EQ(g->getActiveFrameId(), g->getDefaultFrameId());
    kr::Reference<DCFrame> def = g->getDefaultFrame();
    ASSERT_FALSE(def.isNull());
    EXPECT_TRUE(def->isDefault());
    EXPECT_EQ(frameTestIds(def->getIds()), std::vector<uint64_t>({x->getId()}));
    // Frames are never held by frames.
    EXPECT_EQ(g->startFramesForEnt(def.get()), g->endFramesForEnt(def.get()));
    EXPECT_EQ(g->getEnt2Frames().find(def->getId()), g->getEnt2Frames().end());
}

TEST(DCGroupFrames, NewFrameReusesAnEmptyActiveFrameAndLeavingAnEmptyOneRemovesIt)
{
    DCDoc d;
    kr::Reference<DCFrame> def = d.group->getDefaultFrame();
    // The default frame holds nothing yet.
    EXPECT_EQ(d.group->newFrame().get(), def.get());
    d.data();
    kr::Reference<DCFrame> step = d.group->newFrame();
    EXPECT_NE(step.get(), def.get());
    // The step frame was just made and is still empty, so asking for a new frame gives it back
    // again. Repeated calls therefore do not pile up empty frames.
    EXPECT_EQ(d.group->newFrame().get(), step.get());
    TestData* x = d.data();
    EXPECT_TRUE(step->contains(x));
    EXPECT_FALSE(def->contains(x));

    kr::Reference<DCFrame> empty = d.group->newFrame();
    ASSERT_NE(empty.get(), step.get());
    // Leaving the active frame while it is empty removes it from the group. The local reference
    // keeps the object alive, so it can still be asked about.
    d.group->setActiveFrame(step);
    EXPECT_FALSE(frameTestHas(d.group.get(), empty.get()));
    EXPECT_EQ(d.group->getActiveFrame().get(), step.get());

    // An empty default frame stays when left.
    DCDoc e;
    kr::Reference<DCFrame> eDef = e.group->getDefaultFrame();
    // This frame is empty as well, but it is being entered and not left, so it stays. The frame
    // that is left is the empty default one, which is exempt from the removal.
    kr::Reference<DCFrame> other = DCFrame::create(e.group.get(), 6);
    e.group->setActiveFrame(other);
    EXPECT_TRUE(frameTestHas(e.group.get(), eDef.get()));
    EXPECT_EQ(e.group->getActiveFrame().get(), other.get());
}

TEST(DCGroupFrames, RemovingFramesAndMembersKeepsTheIndexAndTheActiveFrameSound)
{
    DCDoc d;
    kr::Reference<DCFrame> def = d.group->getDefaultFrame();
    d.data();
    kr::Reference<DCFrame> step = d.group->newFrame();
    TestData* x = d.data();
    // The only member of a non-default frame takes the frame along.
    d.group->removeEntity(x);
    // The step frame held nothing but x, so it went with it, and being the active frame it handed
    // that role to the default one.
    EXPECT_FALSE(frameTestHas(d.group.get(), step.get()));
    EXPECT_EQ(d.group->getActiveFrame().get(), def.get());

    kr::Reference<DCFrame> active = d.group->newFrame();
    TestData* y = d.data();
    // The second frame that holds y is what saves it: removing the active frame would otherwise
    // delete y along with it.
    def->addEntity(y);
    d.group->removeEntity(active.get());
    EXPECT_EQ(d.group->getActiveFrame().get(), def.get());
    // y stays indexed under the default frame only.
    auto it = d.group->startFramesForEnt(y);
    ASSERT_NE(it, d.group->endFramesForEnt(y));
    EXPECT_EQ(*it, def.get());
    EXPECT_EQ(++it, d.group->endFramesForEnt(y));
    // The table behind the index must agree with the iterators: one entry for y, naming the
    // default frame.
    EXPECT_EQ(frameTestIds(d.group->getEnt2Frames().find(y->getId())->second), std::vector<uint64_t>({def->getId()}));
}

TEST(DCGroupFrames, AMemberOfManyFramesLeavesEachOfThem)
{
    for (int frames : {1, 4, 5, 9}) {
        SCOPED_TRACE(frames);
        DCDoc d;
        TestData* keep = d.data();
        TestData* x = d.data();
        std::vector<kr::Reference<DCFrame>> held;
        // Frames at even positions hold x alone and go with it, those at odd positions also hold
        // the second member and stay. For five frames, 0, 2 and 4 go while 1 and 3 stay.
        for (int i = 0; i < frames; ++i) {
            held.push_back(DCFrame::create(d.group.get(), 6));
            held.back()->addEntity(x);
            // Every other frame holds a second member and so outlives x.
            if (i % 2 == 1)
                held.back()->addEntity(keep);
        }
        // Keeps x alive after its removal, because the checks below still pass its pointer to the
        // frames and read its identifier.
        kr::Reference<epKernel::Entity> hold(x);
        d.group->removeEntity(x);
        for (int i = 0; i < frames; ++i) {
            EXPECT_FALSE(held[i]->contains(x)) << "frame " << i;
            EXPECT_EQ(frameTestHas(d.group.get(), held[i].get()), i % 2 == 1) << "frame " << i;
            if (i % 2 == 1)
                EXPECT_TRUE(held[i]->contains(keep)) << "frame " << i;
        }
        // The default frame held x too, since x was made while that frame was active, so an empty
        // range shows that it was left as well.
        EXPECT_EQ(d.group->startFramesForEnt(x), d.group->endFramesForEnt(x));
        auto ids = d.group->getEnt2Frames().find(x->getId());
        EXPECT_TRUE(ids == d.group->getEnt2Frames().end() || ids->second.empty());
    }
}

// The frames an entity is in, by the group's index of entities to frames.
std::vector<uint64_t> frameTestIndexed(DCGroup* g, epKernel::Entity* e)
{
    // The identifiers are collected from the iterators and sorted, so the result can be compared
    // with a stored set whatever order the index gives the frames in.
    std::vector<uint64_t> out;
    for (auto it = g->startFramesForEnt(e); it != g->endFramesForEnt(e); ++it)
        out.push_back((*it)->getId());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(DCGroupFrames, TheIndexByEntityFollowsEditsBeforeAndAfterItsFirstQuery)
{
    // Queried before the edits, the index is kept up to date; queried only
    // after them, it is read from the stored table.
    for (bool queriedFirst : {false, true}) {
        SCOPED_TRACE(queriedFirst);
        DCDoc d;
        kr::Reference<DCFrame> def = d.group->getDefaultFrame();
        TestData* x = d.data();
        TestData* y = d.data();
        if (queriedFirst)
            EXPECT_EQ(frameTestIndexed(d.group.get(), x), std::vector<uint64_t>({def->getId()}));
        kr::Reference<DCFrame> second = DCFrame::create(d.group.get(), 6);
        second->addEntity(x);
        second->addEntity(y);
        // By now y is in both frames, so taking it out of the default one leaves it a member of
        // the group, held by the second frame.
        def->removeEntity(y);
        TestData* z = d.data();
        for (epKernel::Entity* e : {static_cast<epKernel::Entity*>(x), static_cast<epKernel::Entity*>(y),
                                    static_cast<epKernel::Entity*>(z)}) {
            // The stored table is the reference. For each entity the index must name the same
            // frames, whether it was built before these edits or is built by this very query.
            auto ids = d.group->getEnt2Frames().find(e->getId());
            ASSERT_NE(ids, d.group->getEnt2Frames().end());
            EXPECT_EQ(frameTestIndexed(d.group.get(), e), frameTestIds(ids->second)) << e->getId();
        }
        std::vector<uint64_t> both{def->getId(), second->getId()};
        std::sort(both.begin(), both.end());
        EXPECT_EQ(frameTestIndexed(d.group.get(), x), both);
        EXPECT_EQ(frameTestIndexed(d.group.get(), y), std::vector<uint64_t>({second->getId()}));
        // Removing x takes it out of both frames through the index.
        kr::Reference<epKernel::Entity> hold(x);
        d.group->removeEntity(x);
        EXPECT_FALSE(def->contains(x));
        EXPECT_FALSE(second->contains(x));
        EXPECT_TRUE(second->contains(y));
    }
}

TEST(DCGroupFrames, AnOverrideMakesTheOperatorsFrameActiveForItsScope)
{
    DCDoc d;
    kr::Reference<DCFrame> def = d.group->getDefaultFrame();
    d.data();
    kr::Reference<DCFrame> opFrame = d.group->newFrame();
    TestOp* op = d.op();
    EXPECT_EQ(op->getDCFrame(), opFrame.get());
    // The operator's frame is left here, but it holds the operator and so is not removed as an
    // empty one would be.
    d.group->setActiveFrame(def);
    {
        DCFrameOverride over(op);
        EXPECT_EQ(d.group->getActiveFrame().get(), opFrame.get());
        // Made while the override is in force, so it joins the operator's frame and not the
        // default frame that was active before.
        TestData* made = d.data();
        EXPECT_TRUE(opFrame->contains(made));
    }
    EXPECT_EQ(d.group->getActiveFrame().get(), def.get());
}

TEST(DCGroupFrames, FramesAndTheDefaultAndActiveFrameSurviveSavingAndReading)
{
    DCTempFolder dir;
    const std::string path = dir.path + "/frames.ils";
    uint64_t groupId = 0, defId = 0, stepId = 0, xId = 0, yId = 0;
    {
        DCDoc d(0, true);
        kr::Reference<epKernel::Group> main = epKernel::Group::create(d.doc.get(), 0);
        d.doc->setDefaultGroup(main->getId());
        kr::Reference<DCFrame> def = d.group->getDefaultFrame();
        TestData* x = d.data();
        kr::Reference<DCFrame> step = d.group->newFrame();
        TestData* y = d.data();
        // The saved state has x in both frames and y in the step frame alone. After reading, this
        // overlap tells whether the index came back: x must survive the emptying of the step
        // frame, y must not.
        step->addEntity(x);
        // Only identifiers are carried out of this scope. The document and its entities end with
        // it, and the reopened document is searched by these numbers.
        groupId = d.group->getId();
        defId = def->getId();
        stepId = step->getId();
        xId = x->getId();
        yId = y->getId();
        ASSERT_TRUE(dcSaveAs(d, path));
    }
    DCOpened o = dcOpen(path);
    kr::Reference<epKernel::Document>& doc = o.doc;
    ASSERT_FALSE(doc.isNull());
    auto* g = dynamic_cast<DCGroup*>(doc->getGroup(epKernel::EntityKey(groupId)));
    ASSERT_NE(g, nullptr);
    // The group is loaded explicitly after it is found, and its frames and members are looked at
    // only then.
    ASSERT_TRUE(doc->load(g));
    EXPECT_EQ(g->getDefaultFrameId(), defId);
    EXPECT_EQ(g->getActiveFrameId(), stepId);
    kr::Reference<DCFrame> def = g->getDefaultFrame();
    kr::Reference<DCFrame> step = g->getActiveFrame();
    ASSERT_FALSE(def.isNull());
    ASSERT_FALSE(step.isNull());
    EXPECT_TRUE(def->isDefault());
    EXPECT_FALSE(step->isDefault());
    EXPECT_EQ(frameTestIds(def->getIds()), std::vector<uint64_t>({xId}));
    // x was made before y and has the lower identifier, which gives the order of this list.
    EXPECT_EQ(frameTestIds(step->getIds()), std::vector<uint64_t>({xId, yId}));
    // Reading made no further frame, and the index came back: x is held
    // by two frames, so emptying one keeps it.
    kr::vector<epKernel::Entity*> members;
    g->getAllMembers(members);
    int frames = 0;
    for (epKernel::Entity* e : members)
        frames += DCFrame::getAsDCFrame(e) ? 1 : 0;
    EXPECT_EQ(frames, 2);
    epKernel::Entity* x = g->getEntity(epKernel::EntityKey(xId));
    ASSERT_NE(x, nullptr);
    EXPECT_FALSE(step->containsExclusively(x));
    // The step frame gives up both members. The default frame still holds x, so y alone is
    // deleted.
    step->emptyFrame();
    EXPECT_TRUE(frameTestHasId(g, xId));
    EXPECT_FALSE(frameTestHasId(g, yId));
}

// While a file is read, members join no frame and no default frame is made;
// a frame read with the default mark becomes the default frame (files that
// do not store the group's default frame rely on this).
TEST(DCGroupFrames, MembersReadFromAFileMakeNoFrameAndAStoredDefaultFrameIsTakenOver)
{
    dcAddIn();
    TestData::type();
    kr::Reference<epKernel::Document> doc = epKernel::Document::create(0);
    kr::Reference<DCGroup> g = DCGroup::create(doc.get(), false, 0);
    kr::Reference<TestData> x(new TestData());
    x->setGroupOwns(true);
    kr::Reference<DCFrame> stored(new DCFrame());
    stored->setGroupOwns(true);
    stored->setDefault(true);
    // From here to the unlock the group counts as being read from a file. The additions in between
    // take that path, so they must stay inside the pair, and the unlock has to follow before
    // anything else uses the group.
    epKernel::ioState::lock(g.get());
    g->addEntity(kr::Reference<epKernel::Entity>(x.get()), true);
    EXPECT_EQ(g->getDefaultFrameId(), 0u);
    EXPECT_EQ(g->getActiveFrameId(), 0u);
    // The frame carries the default mark from before it was added, and the group takes over its
    // identifier when it joins.
    g->addEntity(kr::Reference<epKernel::Entity>(stored.get()), true);
    epKernel::ioState::unlock();
    EXPECT_EQ(g->getDefaultFrameId(), stored->getId());
    EXPECT_EQ(g->getDefaultFrame().get(), stored.get());
    // x came in before the frame and is not put into it afterwards: what a stored frame holds is
    // left as it was read.
    EXPECT_EQ(g->startFramesForEnt(x.get()), g->endFramesForEnt(x.get()));
    kr::vector<epKernel::Entity*> members;
    g->getAllMembers(members);
    // The two are x and the stored frame, so no further frame was made along the way.
    EXPECT_EQ(members.size(), 2);
}

// ---- dragging ---------------------------------------------------------------------------

TEST(DCGroupDrag, ASecondSetUpDropsTheFirstDragsCachesBeforeBuildingItsOwn)
{
    DCDoc d;
    std::vector<std::string> log;
    auto pair = [&](TestData*& out) {
        auto* op = d.add(kr::Reference<FrameTestDragOp>(new FrameTestDragOp()));
        // The list is set before the output is attached and before any drag, since building or
        // dropping a cache writes to it.
        op->log = &log;
        out = d.data();
        // Each operator gets an output of its own, so the two data lie in separate pools and
        // dragging one does not build the caches of the other.
        op->pushBackOutput(dcName("Out"), out);
        return op;
    };
    TestData* a = nullptr;
    TestData* b = nullptr;
    FrameTestDragOp* opA = pair(a);
    FrameTestDragOp* opB = pair(b);
    DCEvaluationContext* ctx = d.group->setupDrag(a, nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->getDraggedEnt(), a);
    EXPECT_TRUE(opA->cached);
    log.clear();
    // The group hands out the same context for the second drag. The first drag's caches are
    // dropped before the new ones are built, so the log must read drop A, then setup B.
    EXPECT_EQ(d.group->setupDrag(b, nullptr, nullptr), ctx);
    const std::vector<std::string> expected = {"drop " + std::to_string(opA->getId()),
                                               "setup " + std::to_string(opB->getId())};
    EXPECT_EQ(log, expected);

    // Extending the drag with an entity of a pool that is cached already.
    d.group->addToDrag(b, nullptr, nullptr);
    // The pool of b was built by the set-up just before, so adding b again leaves the count at 1.
    EXPECT_EQ(opB->built, 1);
    d.group->addToDrag(a, nullptr, nullptr);
    // The second set-up had dropped A's cache, so adding a to the drag builds it anew: one build
    // from the first drag and one from now.
    EXPECT_EQ(opA->built, 2);
    EXPECT_TRUE(ctx->isDragged(a));
    EXPECT_TRUE(ctx->isDragged(b));

    // With null the group drops its current drag. This clears the caches of both pools, the
    // dragged entity and the list of dragged ones, although the context object itself can still be
    // asked.
    d.group->dropDrag(nullptr);
    EXPECT_FALSE(opA->cached);
    EXPECT_FALSE(opB->cached);
    EXPECT_EQ(ctx->getDraggedEnt(), nullptr);
    EXPECT_FALSE(ctx->isDragged(a));
}

TEST(DCGroupDrag, ADraggedListBuildsEachPoolsCachesOnce)
{
    DCDoc d;
    auto* op = d.add(kr::Reference<FrameTestDragOp>(new FrameTestDragOp()));
    std::vector<std::string> log;
    op->log = &log;
    TestData* p = d.data();
    TestData* q = d.data();
    // One operator produces both data, so p and q lead to the same pool and its caches must be
    // built once and not once for each entity.
    op->pushBackOutput(dcName("Out"), p);
    op->pushBackOutput(dcName("Out"), q);
    // Produced by no operator, so there is no pool to prepare for it. It still has to be entered
    // as dragged.
    TestData* loose = d.data();
    DCEvaluationContext* ctx = d.group->setupDrag(kr::vector<epKernel::Entity*>({p, q, loose}), nullptr, nullptr);
    EXPECT_EQ(op->built, 1);
    EXPECT_TRUE(ctx->isDragged(loose));
    // The drag is ended here by passing its own context, and the cache must be dropped just as it
    // is when null is passed.
    d.group->dropDrag(ctx);
    EXPECT_FALSE(op->cached);
}
