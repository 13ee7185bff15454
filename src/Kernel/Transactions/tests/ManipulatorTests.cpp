// Manipulator trees: the active path and draw policies, modification
// walks, attachment to a view's root manipulator, visibility that follows
// an entity, and the visibility cache.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Transactions/Manipulator.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "Kernel/Transactions/tests/TxnTestUtil.h"

using namespace epKernel;

namespace maniptest {

// Makes the cleaning step callable from tests and logs both callbacks. These logs belong to the
// handle and are not emptied by Family::cleanAll.
class Handle : public ManipulatorBase {
public:
    explicit Handle(const char* name = "", bool root = false) : name(name), m_root(root) {}
    bool isRootManip() const override { return m_root; }
    void clean() { setClean(); }
    void handleActivation(bool on) override { activations.push_back(on); }
    void handleVisibilityChange() override { ++visibilityChanges; }
    std::string name;
    std::vector<bool> activations;
    int visibilityChanges = 0;

private:
    bool m_root;
};

// The casts hold because the tests connect this listener to Handle objects and to no other
// manipulators.
struct ManipHeard : krRTB::SignalClient {
    void onModified(ManipulatorBase* m) { modified.push_back(static_cast<Handle*>(m)->name); }
    void onActivation(ManipulatorBase* m, bool on) { activations.push_back({static_cast<Handle*>(m)->name, on}); }
    std::vector<std::string> modified;
    std::vector<std::pair<std::string, bool>> activations;
};

// A parent with three children; the second has a grandchild.
struct Family {
    // Listens before the tree is put together, so anything raised while adding children is logged
    // too. Tests that compare whole lists call cleanAll first.
    Family()
    {
        for (Handle* h : {parent.get(), a.get(), b.get(), c.get(), grand.get()}) {
            h->sigModified.connect(&heard, &ManipHeard::onModified);
            h->sigActivation.connect(&heard, &ManipHeard::onActivation);
        }
        parent->addChild(kr::Reference<ManipulatorBase>(a.get()));
        parent->addChild(kr::Reference<ManipulatorBase>(b.get()));
        parent->addChild(kr::Reference<ManipulatorBase>(c.get()));
        b->addChild(kr::Reference<ManipulatorBase>(grand.get()));
    }
    // Cleans the manipulators before emptying the logs, so that whatever cleaning might raise is
    // dropped as well.
    void cleanAll()
    {
        for (Handle* h : {parent.get(), a.get(), b.get(), c.get(), grand.get()})
            h->clean();
        heard.modified.clear();
        heard.activations.clear();
    }
    kr::Reference<Handle> parent{new Handle("parent")}, a{new Handle("a")}, b{new Handle("b")}, c{new Handle("c")},
        grand{new Handle("grand")};
    ManipHeard heard;
};

using S = ManipulatorBase::EDrawState;

}  // namespace maniptest

using namespace maniptest;

// Activating b draws its ancestors and its subtree active, while the policy decides the look of a
// and c. Each case uses a new family, so no state carries over.
TEST(Manipulators, ActivatingAChildDrawsThePathActiveAndSiblingsByPolicy)
{
    struct Case {
        int policy;
        S siblings;
    };
    // Policies 0 to 3 map to four different looks; a number outside that range, here 7, behaves
    // like 0.
    const Case cases[] = {{0, S::eNormal}, {1, S::eActive}, {2, S::ePassive}, {3, S::eHidden}, {7, S::eNormal}};
    for (const Case& k : cases) {
        SCOPED_TRACE("policy " + std::to_string(k.policy));
        Family f;
        f.parent->setDrawPolicy(k.policy);
        f.b->setActive();
        EXPECT_TRUE(f.b->isActive());
        EXPECT_EQ(f.parent->getActiveChild(), 1);
        EXPECT_TRUE(f.parent->isDrawnActive());
        EXPECT_TRUE(f.b->isDrawnActive());
        EXPECT_TRUE(f.grand->isDrawnActive());
        EXPECT_EQ(f.a->getDrawState(), k.siblings);
        EXPECT_EQ(f.c->getDrawState(), k.siblings);
        EXPECT_EQ(f.a->isVisible(), k.siblings != S::eHidden);

        // Another child taking over resets the tree first.
        f.parent->setDrawPolicy(2);
        // The policy reaches the direct children of the parent and goes no deeper: b turns
        // passive, but its child grand goes back to normal.
        f.c->setActive();
        EXPECT_FALSE(f.b->isActive());
        EXPECT_EQ(f.parent->getActiveChild(), 2);
        EXPECT_TRUE(f.b->isDrawnPassive());
        EXPECT_TRUE(f.grand->isDrawnNormal());
        f.parent->reset();
        for (Handle* h : {f.parent.get(), f.a.get(), f.b.get(), f.c.get(), f.grand.get()})
            EXPECT_TRUE(h->isDrawnNormal()) << h->name;
        EXPECT_EQ(f.parent->getActiveChild(), -1);
        EXPECT_FALSE(f.c->isActive());
    }
}

// The log is emptied after activation, so it holds just what the reset raises: parent, b and grand
// leave the active state, in tree order. The passive a and c raise nothing.
TEST(Manipulators, ActivationSignalsOnlyWhenEnteringOrLeavingActive)
{
    Family f;
    f.parent->setDrawPolicy(2);
    f.b->setActive();
    f.cleanAll();
    f.parent->reset();
    // Passive siblings go back to normal silently; the active ones say so.
    std::vector<std::pair<std::string, bool>> left;
    for (auto& [name, on] : f.heard.activations)
        left.push_back({name, on});
    EXPECT_EQ(left, (std::vector<std::pair<std::string, bool>>{{"parent", false}, {"b", false}, {"grand", false}}));
    // The handle's own log still has the earlier activation, because cleanAll empties the listener
    // and not the handles.
    EXPECT_EQ(f.b->activations, (std::vector<bool>{true, false}));
}

// The first call climbs from grand to parent and marks each on the way, so the second is silent.
// With grand alone cleaned, the next call stops at b, which is still marked.
TEST(Manipulators, ModifiedClimbsOnceUntilCleaned)
{
    Family f;
    f.cleanAll();
    f.grand->modified();
    f.grand->modified();
    EXPECT_EQ(f.heard.modified, (std::vector<std::string>{"grand", "b", "parent"}));
    f.heard.modified.clear();
    f.grand->clean();
    f.grand->modified();
    EXPECT_EQ(f.heard.modified, std::vector<std::string>{"grand"});
}

TEST(Manipulators, AddingRemovingAndInsertingChildren)
{
    Family f;
    kr::Reference<Handle> front(new Handle("front")), late(new Handle("late")), stray(new Handle("stray"));
    // The setter answers the previous value: false the first time, then true when it is switched
    // off again.
    EXPECT_FALSE(f.parent->setDrawOnTop(true));
    EXPECT_EQ(f.parent->addChild(kr::Reference<ManipulatorBase>(front.get())), 0);
    EXPECT_EQ(f.parent->getChild(0), front.get());
    EXPECT_TRUE(f.parent->setDrawOnTop(false));
    // With drawing on top, a new child goes to index 0; without it, to the end. After front, a, b
    // and c the next free index is 4.
    EXPECT_EQ(f.parent->addChild(kr::Reference<ManipulatorBase>(late.get())), 4);

    // There are five children, so index 5 is out of range for an insert. The refusal must leave
    // the stray without a parent.
    EXPECT_FALSE(f.parent->insertChild(kr::Reference<ManipulatorBase>(stray.get()), 5));
    EXPECT_EQ(stray->getParent(), nullptr);
    EXPECT_TRUE(f.parent->insertChild(kr::Reference<ManipulatorBase>(stray.get()), 1));
    EXPECT_EQ(f.parent->findChild(stray.get()), 1);
    EXPECT_EQ(stray->getParent(), f.parent.get());

    int removedSignals = 0;
    struct Counter : krRTB::SignalClient {
        int* n;
        void on(ManipulatorBase*) { ++*n; }
    } counter;
    counter.n = &removedSignals;
    stray->sigRemoved.connect(&counter, &Counter::on);
    stray->removeThisManip();
    EXPECT_EQ(removedSignals, 1);
    EXPECT_EQ(stray->getParent(), nullptr);
    EXPECT_EQ(f.parent->findChild(stray.get()), -1);
    stray->removeThisManip();  // no parent: nothing
    EXPECT_EQ(removedSignals, 1);

    // Removing a stranger only resets the tree.
    f.b->setActive();
    // The stray has already left the tree, so the count stays at 5, yet the active path is still
    // cleared.
    f.parent->removeChild(stray.get());
    EXPECT_FALSE(f.b->isActive());
    EXPECT_EQ(f.parent->getNumChildren(), 5);
    // The local root is the topmost ancestor of whatever kind. The root is null here because that
    // ancestor does not answer isRootManip with true.
    EXPECT_EQ(f.grand->getLocalRoot(), f.parent.get());
    EXPECT_EQ(f.grand->getRoot(), nullptr);
}

TEST(Manipulators, ChildrenOfAnActiveParentFollowItExceptDuringUndo)
{
    Family f;
    f.b->setActive();
    kr::Reference<Handle> fresh(new Handle("fresh")), replayed(new Handle("replayed"));
    f.b->addChild(kr::Reference<ManipulatorBase>(fresh.get()));
    EXPECT_TRUE(fresh->isDrawnActive());

    // While the active view replays, a new child keeps its normal look.
    txntest::View v;
    // The helper judges by the active view, so this view has to be made active before its state
    // can count.
    Application::instance().setActiveOccurrenceRoot(v.root.get());
    const TransactionManager::ETxnMgrState before = v.manager->getTransactionManagerOpState();
    // Sets the state by hand instead of running a real undo, and puts the old one back before any
    // check that follows.
    v.manager->setOpState(TransactionManager::Undoing);
    ASSERT_TRUE(TxnHelper::instance().isUndoingRedoing());
    f.b->addChild(kr::Reference<ManipulatorBase>(replayed.get()));
    v.manager->setOpState(before);
    EXPECT_TRUE(replayed->isDrawnNormal());
}

// Start places a tree without a parent under the view's root manipulator and end removes it, so
// the two calls must be paired with the same view.
TEST(Manipulators, StartHangsTopsUnderTheViewAndEndTakesThemOff)
{
    txntest::View v;
    kr::Reference<Handle> rootManip(new Handle("root", true));
    v.root->setRootManip(rootManip.get());
    Family f;
    f.parent->start(v.root.get());
    EXPECT_EQ(f.parent->getParent(), rootManip.get());
    EXPECT_EQ(f.grand->getRoot(), rootManip.get());
    f.parent->end(v.root.get());
    EXPECT_EQ(f.parent->getParent(), nullptr);
    EXPECT_EQ(rootManip->getNumChildren(), 0);

    // Interaction switches undo off at the top of the tree, and on again.
    f.parent->start(v.root.get());
    // The call is made on a grandchild but takes effect for the whole process, so endInteraction
    // has to follow or undo stays off.
    f.grand->startInteraction();
    EXPECT_FALSE(TxnHelper::instance().canUndoRedo());
    f.grand->endInteraction();
    EXPECT_TRUE(TxnHelper::instance().canUndoRedo());
    f.parent->end(v.root.get());
}

TEST(Manipulators, AssociatedEntityDrivesVisibilityAndRemoval)
{
    txntest::kernelAddIn();
    Family f;
    kr::Reference<txntest::ValueEntity> e(new txntest::ValueEntity(0));
    // Hiding the entity hides b together with its subtree, and the sibling a is not affected.
    f.b->associateWithEntity(e.get());
    e->setVisible(false);
    EXPECT_FALSE(f.b->isVisible());
    EXPECT_FALSE(f.grand->isVisible());
    EXPECT_TRUE(f.a->isVisible());
    e->setVisible(true);
    EXPECT_TRUE(f.grand->isVisible());

    // With the association switched off, hiding the entity no longer reaches b, although b stays
    // associated with it.
    f.b->enableVisibilityAssociation(false);
    e->setVisible(false);
    EXPECT_TRUE(f.b->isVisible());

    // Associating with an entity already hidden hides at once.
    f.c->associateWithEntity(e.get());
    EXPECT_FALSE(f.c->isVisible());

    // Drops the last reference to the entity. Both associated manipulators leave the tree,
    // including b with its visibility association off, and a alone remains.
    e = nullptr;
    EXPECT_EQ(f.b->getParent(), nullptr);
    EXPECT_EQ(f.c->getParent(), nullptr);
    EXPECT_EQ(f.parent->getNumChildren(), 1);
}

// The cache must bring back each manipulator's own visibility, not just the parent's: c was hidden
// before caching and has to be hidden again afterwards.
TEST(Manipulators, TheStateCacheRestoresATreesVisibility)
{
    Family f;
    f.c->setVisible(false);
    kr::Reference<ManipulatorStateCache> cache(new ManipulatorStateCache());
    cache->cache(f.parent.get());
    f.parent->setVisible(false);
    f.parent->setVisible(true);  // the subtree follows: c is visible now
    f.parent->setVisible(false);
    // The tree is fully hidden at this point. If the second call replaced the recorded values, the
    // restore would leave all of it hidden.
    cache->cache(f.parent.get());  // the first recorded value stays
    cache->restoreVisiblity(f.parent.get());
    EXPECT_TRUE(f.parent->isVisible());
    EXPECT_TRUE(f.a->isVisible());
    EXPECT_TRUE(f.grand->isVisible());
    EXPECT_FALSE(f.c->isVisible());
    EXPECT_GT(f.grand->visibilityChanges, 0);
    // With nothing recorded a restore changes nothing, so a stays hidden along with its parent.
    cache->clear();
    f.parent->setVisible(false);
    cache->restoreVisiblity(f.parent.get());
    EXPECT_FALSE(f.a->isVisible());
}
