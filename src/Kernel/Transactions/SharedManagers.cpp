// One undo history for views that show a common group: managers merge
// when views become related and split when the last relation ends.
#include <set>
#include <vector>

#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"

namespace epKernel {

kr::Reference<CandidateTransactionManager> CandidateTransactionManager::create()
{
    return kr::Reference<CandidateTransactionManager>(new CandidateTransactionManager());
}

CandidateTransactionManager::CandidateTransactionManager(const CandidateTransactionManager& other)
    : TransactionManagerBase(), m_real(other.m_real)
{
    m_rootSet = other.m_rootSet;
}

namespace {

// The transaction that remembers a manager split off or merged in.
Transaction* sharedManagersRecordingTxn(const TransactionManager& m)
{
    if (Transaction* t = m.getCurrentTxnFromActiveStack())
        return t;
    return m.getCurTransaction();
}

}  // namespace

void TransactionManager::split()
{
    if (m_rootSet.size() < 2)
        return;
    kr::Reference<TransactionManager> keep(this);
    const bool wasActive = isActive();
    const std::set<OccurrenceRoot*> roots = m_rootSet;

    for (OccurrenceRoot* r : roots) {
        kr::Reference<CandidateTransactionManager> c = CandidateTransactionManager::create();
        r->setTransactionManager(c.get());
    }
    // Related roots gather under one candidate, directly or through others.
    // A root already gathered elsewhere brings its whole candidate along, so
    // a chain of relations stays together whatever the roots' addresses.
    for (OccurrenceRoot* r : roots) {
        kr::vector<OccurrenceRootCounter*> related;
        r->getRelatedOccRootCounters().getOccRootCounters(related);
        for (OccurrenceRootCounter* counter : related) {
            OccurrenceRoot* q = counter->getOccRoot();
            TransactionManagerBase* c = r->m_manager.get();
            if (!q || q->m_manager.get() == c)
                continue;
            kr::Reference<TransactionManagerBase> from(q->m_manager);
            std::set<OccurrenceRoot*> group;
            if (from.isNull() || !from->isCandidate())
                group.insert(q);
            else
                from->getOccurrenceRoots(group);
            for (OccurrenceRoot* g : group)
                g->setTransactionManager(c);
        }
    }

    Transaction* recorder = nullptr;
    if (wasActive) {
        Application* app = Application::getApp();
        OccurrenceRoot* active = app ? app->getActiveOccurrenceRoot() : nullptr;
        if (CandidateTransactionManager* c = active ? active->getCandidateTransactionManager() : nullptr)
            c->setReal(keep);
        recorder = sharedManagersRecordingTxn(*this);
    }
    for (OccurrenceRoot* r : roots) {
        kr::Reference<TransactionManagerBase> hold(r->m_manager);
        CandidateTransactionManager* c = r->getCandidateTransactionManager();
        if (!c)
            continue;  // already given its real manager
        kr::Reference<TransactionManager> real = c->getReal();
        if (real.isNull()) {
            real = TransactionManager::create();
            if (recorder)
                recorder->addTransactionManager(real.get(), 0);
            c->setReal(real);
        }
        // Every root still holding this candidate takes the real manager.
        std::set<OccurrenceRoot*> members;
        c->getOccurrenceRoots(members);
        for (OccurrenceRoot* q : members)
            q->setTransactionManager(real.get());
    }
}

void TransactionManager::merge(TransactionManager* other)
{
    if (!other || other == this)
        return;
    TransactionManager* a = this;
    TransactionManager* b = other;
    kr::Reference<TransactionManager> keepA(a), keepB(b);
    if (b->isActive())
        std::swap(a, b);

    if (a->m_status == Opening && a->m_activeTxns.size() == 1 && a->m_committedTxns.empty()) {
        // A document still being opened joins the other view's history.
        if (OccurrenceRoot* first = a->getOwnerOccurrenceRoot()) {
            first->setTransactionManager(b);
            b->startTransaction(krString::intern_dynamic(krString::IString("Opening Doc", krString::UTF8Encoding)));
            b->setOpState(Opening);
        }
        return;
    }
    if (Transaction* t = sharedManagersRecordingTxn(*a))
        t->addTransactionManager(b, 1);
    std::set<OccurrenceRoot*> moving;
    b->getOccurrenceRoots(moving);
    for (OccurrenceRoot* r : moving)
        r->setTransactionManager(a);
}

}  // namespace epKernel
