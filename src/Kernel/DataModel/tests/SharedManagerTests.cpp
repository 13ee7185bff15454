// Views that show a common group share one undo history: their managers
// merge when the views become related and split when the relation ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/tests/KernelTestUtil.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "Kernel/Transactions/tests/TxnTestUtil.h"

using namespace epKernel;

namespace sharedmanagertest {

krString::DynamicIString sharedTxnName(const char* text)
{
    return krString::intern_dynamic(krString::IString(text, krString::UTF8Encoding));
}

std::string nameOf(Transaction* t)
{
    return t ? std::string(t->getName().str().asUTF8()) : std::string("<none>");
}

// One committed step in the view: a recorded value changes.
void commitStep(OccurrenceRoot* root, const char* name)
{
    static kr::Reference<txntest::ValueEntity> value(new txntest::ValueEntity(0));
    Transaction* t = epKernel::startTransaction(root, sharedTxnName(name));
    ASSERT_NE(t, nullptr);
    value->setValue(value->value() + 1);
    epKernel::endTransaction(root, t);
}

std::set<OccurrenceRoot*> rootsOf(TransactionManagerBase* m)
{
    std::set<OccurrenceRoot*> roots;
    if (m)
        m->getOccurrenceRoots(roots);
    return roots;
}

Instance* showIn(Group* owner, Group* shown)
{
    kr::Reference<Instance> i = Instance::create(owner, 0);
    EXPECT_TRUE(i->setGroup(shown));
    return i.get();
}

// Views a and b show their own top groups, each holding an instance of
// the shared group.
struct TwoViews {
    TwoViews()
    {
        kerneltest::kernelAddIn();
        document = Document::create(0);
        topA = Group::create(document.get(), 0);
        topB = Group::create(document.get(), 0);
        shared = Group::create(document.get(), 0);
        document->setDefaultGroup(topA->getId());
        showIn(topA.get(), shared.get());
        toShared = showIn(topB.get(), shared.get());
    }
    ~TwoViews() { resetActiveOccurrenceRoot(nullptr); }
    kr::Reference<Document> document;
    kr::Reference<Group> topA, topB, shared;
    Instance* toShared;
};

// Three bare views with a history each, so that merges take the ordinary
// way; sorted by address so that a test can give each role to each place.
struct ThreeRoots {
    ThreeRoots()
    {
        kerneltest::kernelAddIn();
        for (int i = 0; i < 3; ++i)
            roots.push_back(OccurrenceRoot::create(nullptr));
        std::sort(roots.begin(), roots.end(),
                  [](const auto& x, const auto& y) { return std::less<OccurrenceRoot*>()(x.get(), y.get()); });
        for (auto& r : roots)
            commitStep(r.get(), "step");
        resetActiveOccurrenceRoot(nullptr);
    }
    ~ThreeRoots() { resetActiveOccurrenceRoot(nullptr); }
    std::vector<kr::Reference<OccurrenceRoot>> roots;
};

}  // namespace sharedmanagertest

using namespace sharedmanagertest;

TEST(SharedManagers, ANewViewOfASharedGroupJoinsTheOpenViewsHistoryAsOpening)
{
    TwoViews s;
    Application& app = Application::instance();
    kr::Reference<OccurrenceRoot> a = app.createOccurrenceRoot(s.topA.get());
    commitStep(a.get(), "first");
    TransactionManager* m = a->getTransactionManager();
    ASSERT_EQ(m->getNumCommittedTxn(), 1);

    kr::Reference<OccurrenceRoot> b = app.createOccurrenceRoot(s.topB.get());
    EXPECT_EQ(b->getTransactionManager(), m);
    EXPECT_EQ(a->getTransactionManager(), m);
    EXPECT_EQ(rootsOf(m), (std::set<OccurrenceRoot*>{a.get(), b.get()}));
    EXPECT_TRUE(m->isOpening());
    EXPECT_EQ(nameOf(m->getActiveTransaction()), "Opening Doc");
    EXPECT_EQ(m->getNumCommittedTxn(), 1);
    EXPECT_EQ(b->getCandidateTransactionManager(), nullptr);

    // The next ordinary step discards the opening transaction and records
    // into the shared history, undoable from the other view.
    commitStep(b.get(), "second");
    EXPECT_EQ(m->getNumCommittedTxn(), 2);
    EXPECT_EQ(nameOf(m->getCurTransaction()), "second");
    EXPECT_TRUE(epKernel::undoTransaction(a.get(), nullptr));
    EXPECT_EQ(nameOf(m->getCurTransaction()), "first");
}

TEST(SharedManagers, WhenTheSharedGroupGoesTheActiveViewKeepsTheHistory)
{
    TwoViews s;
    Application& app = Application::instance();
    kr::Reference<OccurrenceRoot> a = app.createOccurrenceRoot(s.topA.get());
    kr::Reference<OccurrenceRoot> b = app.createOccurrenceRoot(s.topB.get());
    TransactionManager* m = a->getTransactionManager();
    ASSERT_EQ(b->getTransactionManager(), m);
    commitStep(b.get(), "shared step");
    Transaction* last = m->getCurTransaction();
    ASSERT_NE(last, nullptr);

    for (bool bActive : {false, true}) {
        SCOPED_TRACE(bActive ? "b active" : "a active");
        if (bActive) {
            // Relate them again and let b be the active view this time.
            s.toShared = showIn(s.topB.get(), s.shared.get());
            m = a->getTransactionManager();
            ASSERT_EQ(b->getTransactionManager(), m);
            commitStep(a.get(), "again");
            last = m->getCurTransaction();
        }
        OccurrenceRoot* active = bActive ? b.get() : a.get();
        OccurrenceRoot* other = bActive ? a.get() : b.get();
        kr::Reference<TransactionManager> keepOld(m);
        const int history = m->getNumCommittedTxn();
        app.setActiveOccurrenceRoot(active);
        ASSERT_TRUE(s.topB->removeEntity(s.toShared));

        EXPECT_EQ(active->getTransactionManager(), m);
        EXPECT_EQ(m->getNumCommittedTxn(), history);
        TransactionManager* fresh = other->getTransactionManager();
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(fresh, m);
        EXPECT_EQ(fresh->getNumCommittedTxn(), 0);
        EXPECT_EQ(fresh->getTransactionManagerOpState(), TransactionManager::Inactive);
        EXPECT_EQ(rootsOf(m), std::set<OccurrenceRoot*>{active});
        EXPECT_EQ(rootsOf(fresh), std::set<OccurrenceRoot*>{other});
        EXPECT_EQ(active->getCandidateTransactionManager(), nullptr);
        EXPECT_EQ(other->getCandidateTransactionManager(), nullptr);
        // The current step of the old history knows the manager split off.
        EXPECT_TRUE(last->hasRelatedManagers());
        resetActiveOccurrenceRoot(nullptr);
    }
}

TEST(SharedManagers, ClosingARelatedViewLeavesTheActiveViewItsHistory)
{
    TwoViews s;
    Application& app = Application::instance();
    kr::Reference<OccurrenceRoot> a = app.createOccurrenceRoot(s.topA.get());
    kr::Reference<OccurrenceRoot> b = app.createOccurrenceRoot(s.topB.get());
    commitStep(a.get(), "kept");
    TransactionManager* m = a->getTransactionManager();
    app.setActiveOccurrenceRoot(a.get());
    b = nullptr;
    EXPECT_EQ(a->getTransactionManager(), m);
    EXPECT_EQ(rootsOf(m), std::set<OccurrenceRoot*>{a.get()});
    EXPECT_EQ(nameOf(m->getCurTransaction()), "kept");
    commitStep(a.get(), "after");
    EXPECT_EQ(m->getNumCommittedTxn(), 2);
}

TEST(SharedManagers, ASplitOfAManagerOfOneViewDoesNothing)
{
    ThreeRoots s;
    TransactionManager* m = s.roots[0]->getTransactionManager();
    const int history = m->getNumCommittedTxn();
    m->split();
    EXPECT_EQ(s.roots[0]->getTransactionManager(), m);
    EXPECT_EQ(m->getNumCommittedTxn(), history);
    EXPECT_EQ(rootsOf(m), std::set<OccurrenceRoot*>{s.roots[0].get()});
}

TEST(SharedManagers, MergingInactiveManagersKeepsTheHistoryOfTheMergingOne)
{
    ThreeRoots s;
    OccurrenceRoot* low = s.roots[0].get();
    OccurrenceRoot* high = s.roots[1].get();
    TransactionManager* kept = low->getTransactionManager();
    kr::Reference<TransactionManager> absorbed(high->getTransactionManager());
    Transaction* current = kept->getCurTransaction();
    ASSERT_FALSE(current->hasRelatedManagers());

    high->addRelated(low);  // the lower root acts: its manager merges
    EXPECT_EQ(high->getTransactionManager(), kept);
    EXPECT_EQ(rootsOf(kept), (std::set<OccurrenceRoot*>{low, high}));
    EXPECT_TRUE(rootsOf(absorbed.get()).empty());
    EXPECT_EQ(kept->getNumCommittedTxn(), 1);
    EXPECT_TRUE(current->hasRelatedManagers());
}

TEST(SharedManagers, MergingIntoTheActiveManagerKeepsTheActiveHistory)
{
    ThreeRoots s;
    OccurrenceRoot* low = s.roots[0].get();
    OccurrenceRoot* high = s.roots[1].get();
    commitStep(high, "newer");
    TransactionManager* activeManager = high->getTransactionManager();
    Application::instance().setActiveOccurrenceRoot(high);
    low->addRelated(high);
    EXPECT_EQ(low->getTransactionManager(), activeManager);
    EXPECT_EQ(activeManager->getNumCommittedTxn(), 2);
    EXPECT_EQ(nameOf(activeManager->getCurTransaction()), "newer");
}

// X stays related to Y and Z while the relation of Y and Z ends; whatever
// place X has among the addresses, all three keep one manager.
TEST(SharedManagers, ViewsRelatedThroughAThirdStayTogetherAfterASplit)
{
    for (int xPlace = 0; xPlace < 3; ++xPlace) {
        SCOPED_TRACE("X at address rank " + std::to_string(xPlace));
        ThreeRoots s;
        OccurrenceRoot* x = s.roots[xPlace].get();
        OccurrenceRoot* y = s.roots[(xPlace + 1) % 3].get();
        OccurrenceRoot* z = s.roots[(xPlace + 2) % 3].get();
        x->addRelated(y);
        x->addRelated(z);
        y->addRelated(z);
        TransactionManager* m = x->getTransactionManager();
        ASSERT_EQ(y->getTransactionManager(), m);
        ASSERT_EQ(z->getTransactionManager(), m);
        Application::instance().setActiveOccurrenceRoot(y);

        y->removeRelated(z);
        m = x->getTransactionManager();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(y->getTransactionManager(), m);
        EXPECT_EQ(z->getTransactionManager(), m);
        EXPECT_EQ(rootsOf(m), (std::set<OccurrenceRoot*>{x, y, z}));

        // Once X lets go of Z as well, Z goes its own way.
        x->removeRelated(z);
        EXPECT_EQ(x->getTransactionManager(), y->getTransactionManager());
        EXPECT_NE(z->getTransactionManager(), x->getTransactionManager());
        EXPECT_EQ(z->getTransactionManager()->getNumCommittedTxn(), 0);
    }
}

TEST(SharedManagers, SplittingAnInactiveManagerGivesEveryGroupAFreshOne)
{
    ThreeRoots s;
    OccurrenceRoot* a = s.roots[0].get();
    OccurrenceRoot* b = s.roots[1].get();
    a->addRelated(b);
    kr::Reference<TransactionManager> old(a->getTransactionManager());
    ASSERT_EQ(b->getTransactionManager(), old.get());
    a->removeRelated(b);
    EXPECT_NE(a->getTransactionManager(), old.get());
    EXPECT_NE(b->getTransactionManager(), old.get());
    EXPECT_NE(a->getTransactionManager(), b->getTransactionManager());
    EXPECT_EQ(a->getTransactionManager()->getNumCommittedTxn(), 0);
    EXPECT_TRUE(rootsOf(old.get()).empty());
}

TEST(SharedManagers, CandidatesCopyTheirRootsAndRealManager)
{
    ThreeRoots s;
    kr::Reference<CandidateTransactionManager> c = CandidateTransactionManager::create();
    EXPECT_TRUE(c->isCandidate());
    EXPECT_TRUE(c->getReal().isNull());
    c->addOccurrenceRoot(s.roots[0].get());
    c->setReal(kr::Reference<TransactionManager>(s.roots[1]->getTransactionManager()));
    kr::Reference<CandidateTransactionManager> copy(new CandidateTransactionManager(*c));
    EXPECT_EQ(copy->getReal().get(), s.roots[1]->getTransactionManager());
    EXPECT_EQ(rootsOf(copy.get()), std::set<OccurrenceRoot*>{s.roots[0].get()});
    c->setReal(kr::Reference<TransactionManager>());
    EXPECT_TRUE(c->getReal().isNull());
    EXPECT_EQ(copy->getReal().get(), s.roots[1]->getTransactionManager());
}
