/*
 * Keeps the undo history shared by a set of occurrence roots and offers free functions that reach
 * it through a root. Open transactions and the finished steps nested in them stand on an active
 * stack; when the outermost one commits, the stack is folded into one transaction, which enters a
 * ring of committed ones bounded by the undo depth. Changes made between nested transactions are
 * collected by an inner transaction, held beside the stack until it ends. The status gates the
 * work: nothing starts during undo, redo or abort, and NotReady refuses the lot. Limits and
 * interaction flags are shared by the whole process. The free functions set the active root before
 * a start, an undo, a redo or an abort.
 */
#include "Kernel/Transactions/TransactionManager.h"

#include <cinttypes>
#include <cstdlib>

#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TxnDump.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

namespace {

constexpr int kDefaultUndoDepth = 30;
// An open transaction at this level refuses a further one inside it, so levels run from 0 to 5.
constexpr int kDepthLimit = 5;
// How many finished transactions of one level are joined at a time when the level is full.
constexpr int kMergeBatch = 2;
// Room set aside to save reallocation, not a limit on the stack.
constexpr int kActiveReservation = 30;

// Settings and interaction state for the process, not for one manager.
struct TxnLimits {
    // Unset until first asked for or set; a depth set before the first
    // query is kept.
    int depth = -1;
    int subTransactions = 20;
    // Set by startInteraction and used up by the next interactive startTransaction.
    bool interactionPending = false;
    // Set once an interactive start has gone through; tells stopInteraction that there is a
    // transaction to end.
    bool interactionOpen = false;
};

TxnLimits& limits()
{
    static TxnLimits l;
    return l;
}

const char* stateText(int state)
{
    // Indexed by the manager's state, so the order must follow that enumeration; a state outside
    // the 13 gives empty text.
    static const char* const texts[] = {"Inactive", "Transacting", "Committing", "Committed", "Aborting",
                                        "Undoing",  "Undone",      "Redoing",    "Redone",    "Opening",
                                        "Closing",  "Loading",     "NotReady"};
    return state >= 0 && state < 13 ? texts[state] : "";
}

}  // namespace

// ---- limits ------------------------------------------------------------------------

int getTransactionMaxNum()
{
    TxnLimits& l = limits();
    // Zero is a real setting that turns transactions off; only a negative depth counts as unset.
    if (l.depth < 0)
        l.depth = kDefaultUndoDepth;
    return l.depth;
}

bool transactionDisabled()
{
    // Only the variable's presence counts; it is read on every call.
    return getTransactionMaxNum() <= 0 || std::getenv("TOLVANE_NO_TRANSACTION") != nullptr;
}

// Lowers or raises the undo depth and trims the managers of the open roots. A manager shared by
// several roots is visited once for each of them; later visits find nothing left to trim.
void setTransactionMaxNum(int n)
{
    getTransactionMaxNum();
    std::vector<OccurrenceRoot*> roots;
    if (Application* app = Application::getApp())
        app->getAllOccurrenceRoots(roots);
    for (OccurrenceRoot* root : roots)
        if (TransactionManager* m = root ? root->getTransactionManager() : nullptr)
            m->trimTransactionsByMaxnum(n);
    // Stored after the trimming, because needTrimTransactionsByMaxnum compares n with the depth in
    // force. Going from 30 to 10, storing 10 first would make it see 10 >= 10 and trim nothing.
    limits().depth = n;
}

// Tells whether setting the depth to n would cost some manager its history, without changing one.
// The open roots are appended to the caller's list, including those with nothing to lose.
bool canClearTransactions(int n, std::vector<OccurrenceRoot*>& roots)
{
    std::vector<OccurrenceRoot*> all;
    if (Application* app = Application::getApp())
        app->getAllOccurrenceRoots(all);
    bool any = false;
    for (OccurrenceRoot* root : all) {
        roots.push_back(root);
        if (TransactionManager* m = root ? root->getTransactionManager() : nullptr)
            any = m->needTrimTransactionsByMaxnum(n) || any;
    }
    return any;
}

int getSubTransactionMaxNum()
{
    // The number of transactions on one level at which _onCheckSameLevelTxnNum joins the two
    // oldest finished ones.
    return limits().subTransactions;
}

void setSubTransactionMaxNum(int n)
{
    limits().subTransactions = n;
}

int getTransactionDepthMaxNum()
{
    return kDepthLimit;
}

// ---- base ----------------------------------------------------------------------------

int TransactionManagerBase::getOccurrenceRoots(std::set<OccurrenceRoot*>& roots) const
{
    // Replaces what the caller's set held. Being a copy, it can be walked while roots move to
    // another manager, as merge does.
    roots = m_rootSet;
    return static_cast<int>(roots.size());
}

OccurrenceRoot* TransactionManagerBase::getOwnerOccurrenceRoot() const
{
    // The set is ordered by address, so this is the lowest one, not the root that joined first,
    // and it can change when a root joins or leaves.
    return m_rootSet.empty() ? nullptr : *m_rootSet.begin();
}

bool TransactionManagerBase::addOccurrenceRoot(OccurrenceRoot* root)
{
    // False means the root was already here.
    return m_rootSet.insert(root).second;
}

bool TransactionManagerBase::removeOccurrenceRoot(OccurrenceRoot* root)
{
    return m_rootSet.erase(root) != 0;
}

// ---- manager ---------------------------------------------------------------------------

TransactionManager::TransactionManager()
    : m_curActionIndex(-1), m_oldestDoneIndex(-1), m_youngestUnDoneIndex(-1), m_curActiveIndex(-1),
      m_status(Inactive), m_curTxnLevel(0), m_failToStartTxn(false), m_duringAborting(false),
      m_helper(new TxnManagerHelper()), m_operationManager(this)
{
    // One more than the depth, so that filling the ring does not reallocate it.
    m_committedTxns.reserve(getTransactionMaxNum() + 1);
    m_activeTxns.reserve(kActiveReservation);
}

TransactionManager::~TransactionManager()
{
    // Releases the newest work first: the inner transaction, then the stack from the top, then the
    // committed ones. The helper, owned through a plain pointer, goes after them.
    m_innerTxn = kr::Reference<Transaction>();
    while (!m_activeTxns.empty())
        m_activeTxns.eraseBack();
    m_committedTxns.clear();
    delete m_helper;
}

kr::Reference<TransactionManager> TransactionManager::create()
{
    return kr::Reference<TransactionManager>(new TransactionManager());
}

// With a shared manager it is enough that the active root is one of those sharing it.
bool TransactionManager::isActive() const
{
    Application* app = Application::getApp();
    OccurrenceRoot* root = app ? app->getActiveOccurrenceRoot() : nullptr;
    return root && root->getTransactionManager() == this;
}

// NotReady is set when the depth drops to 0. The other test also covers the environment variable,
// which can refuse work while the status looks normal.
bool TransactionManager::refused() const
{
    return m_status == NotReady || transactionDisabled();
}

void TransactionManager::countLevel(int level, int delta)
{
    int& n = m_levelTxnCounts[level];
    n += delta;
    // Levels without transactions are removed, so the map lists only occupied ones. The reference
    // n is dead after the erase.
    if (n <= 0)
        m_levelTxnCounts.erase(level);
}

int TransactionManager::activeIndexOf(const Transaction* t) const
{
    for (int i = 0; i < m_activeTxns.size(); ++i)
        if (m_activeTxns[i].get() == t)
            return i;
    return -1;
}

void TransactionManager::_sendStartTxnNotify()
{
    // A root that changes managers during the notice would alter m_rootSet and break the loop,
    // hence the copy. The notices for the end do the same.
    const std::set<OccurrenceRoot*> roots(m_rootSet);
    for (OccurrenceRoot* root : roots)
        root->transactionStarted(m_status);
}

void TransactionManager::_sendEndTxnNotify()
{
    const std::set<OccurrenceRoot*> roots(m_rootSet);
    for (OccurrenceRoot* root : roots)
        root->transactionEnded(m_status);
}

void TransactionManager::_onCheckActiveTxns()
{
    // Both places are checked because an inner transaction is not on the stack while it records.
    if (m_activeTxns.empty() && m_innerTxn.isNull())
        resetActiveOccurrenceRoot(nullptr);
}

void TransactionManager::onPreTransacting(OccurrenceRoot* root)
{
    resetActiveOccurrenceRoot(root);
}

void TransactionManager::onPreUndo(OccurrenceRoot* root)
{
    resetActiveOccurrenceRoot(root);
}

void TransactionManager::onPreRedo(OccurrenceRoot* root)
{
    resetActiveOccurrenceRoot(root);
}

void TransactionManager::onPreAbort(OccurrenceRoot* root)
{
    resetActiveOccurrenceRoot(root);
}

// Returns the root that was active before, so that the caller can hand it to onDoEnded afterwards.
OccurrenceRoot* TransactionManager::onPreDoEnd(OccurrenceRoot* root)
{
    Application* app = Application::getApp();
    OccurrenceRoot* previous = app ? app->getActiveOccurrenceRoot() : nullptr;
    resetActiveOccurrenceRoot(root);
    return previous;
}

void TransactionManager::onDoEnded(OccurrenceRoot* root)
{
    resetActiveOccurrenceRoot(root);
}

// ---- lookups ----------------------------------------------------------------------------

Transaction* TransactionManager::getCurrentUncommittedTxn() const
{
    // The inner transaction comes first: it is newer than what is on the stack and receives the
    // changes while it is open.
    if (!m_innerTxn.isNull() && m_innerTxn->getStatus() == Transaction::eActive)
        return m_innerTxn.get();
    Transaction* c = getCurrentTxnFromActiveStack();
    return c && c->getStatus() == Transaction::eActive ? c : nullptr;
}

// The current entry is not necessarily the top one. Entries above m_curActiveIndex are undone
// ones, kept until something new is pushed or a commit drops them.
Transaction* TransactionManager::getCurrentTxnFromActiveStack() const
{
    if (m_curActiveIndex < 0 || m_curActiveIndex >= m_activeTxns.size())
        return nullptr;
    return m_activeTxns[m_curActiveIndex].get();
}

Transaction* TransactionManager::getActiveTransaction() const
{
    Transaction* c = getCurrentTxnFromActiveStack();
    // An inner step on the stack is bookkeeping of the manager, so the entry below it is given
    // instead.
    if (c && c->getType() == Transaction::eInner && m_curActiveIndex > 0)
        return m_activeTxns[m_curActiveIndex - 1].get();
    return c;
}

// Null for a transaction that is not on the stack and for the lowest one.
Transaction* TransactionManager::getPrevTxnFromActiveStack(Transaction* t) const
{
    if (t && t == getCurrentTxnFromActiveStack() && m_curActiveIndex > 0)
        return m_activeTxns[m_curActiveIndex - 1].get();
    const int i = activeIndexOf(t);
    return i > 0 ? m_activeTxns[i - 1].get() : nullptr;
}

Transaction* TransactionManager::getCurTransaction() const
{
    // -1 means that nothing is done: the ring is empty or what it holds has been undone.
    if (m_curActionIndex < 0 || m_curActionIndex >= m_committedTxns.size())
        return nullptr;
    return m_committedTxns[m_curActionIndex].get();
}

// Compares addresses without looking into t, which lets endTransaction ask about a pointer whose
// transaction may be gone.
bool TransactionManager::hasTransaction(Transaction* t, bool active) const
{
    if (!t)
        return false;
    if (active)
        return t == m_innerTxn.get() || activeIndexOf(t) >= 0;
    for (const kr::Reference<Transaction>& r : m_committedTxns)
        if (r.get() == t)
            return true;
    return false;
}

// Looks in the inner slot, then the stack, then the ring.
Transaction* TransactionManager::findTransaction(uint64_t id) const
{
    if (!m_innerTxn.isNull() && m_innerTxn->getId() == id)
        return m_innerTxn.get();
    for (const kr::Reference<Transaction>& r : m_activeTxns)
        if (r->getId() == id)
            return r.get();
    for (const kr::Reference<Transaction>& r : m_committedTxns)
        if (r->getId() == id)
            return r.get();
    return nullptr;
}

bool TransactionManager::isActiveRootTxnDummy() const
{
    // The lowest entry decides; transactions started above it copy its flag.
    return !m_activeTxns.empty() && m_activeTxns[0]->isDummy();
}

void TransactionManager::pop()
{
    if (!m_activeTxns.empty())
        m_activeTxns.eraseBack();
}

// ---- the active stack -------------------------------------------------------------------

void TransactionManager::_pushActiveStack(Transaction* t)
{
    // A new transaction makes the undone ones above the current entry unreachable, so they go
    // first.
    if (m_curActiveIndex < m_activeTxns.size() - 1)
        removeUndoneTxnFromActiveStack();
    m_activeTxns.push_back(kr::Reference<Transaction>(t));
    ++m_curActiveIndex;
    countLevel(t->getLevel(), 1);
    // An active transaction cannot be joined yet. This applies to one that commit puts back after
    // folding.
    if (t->getStatus() != Transaction::eActive)
        _onCheckSameLevelTxnNum(t->getLevel());
}

// Drops what lies above the current entry, newest first. With a list given, the references move
// there and the caller decides when they are released.
void TransactionManager::removeUndoneTxnFromActiveStack(kr::vector<kr::Reference<Transaction>>* dropped)
{
    while (m_activeTxns.size() - 1 > m_curActiveIndex) {
        countLevel(m_activeTxns.back()->getLevel(), -1);
        if (dropped)
            dropped->push_back(m_activeTxns.back());
        m_activeTxns.eraseBack();
    }
}

void TransactionManager::removeCurrentTxnFromActiveStack()
{
    if (m_curActiveIndex < 0 || m_curActiveIndex >= m_activeTxns.size())
        return;
    countLevel(m_activeTxns[m_curActiveIndex]->getLevel(), -1);
    m_activeTxns.erase(m_activeTxns.begin() + m_curActiveIndex);
    --m_curActiveIndex;
}

// Keeps the steps on one level below the limit by joining the two oldest finished ordinary ones.
// With A at index 0 and twenty level 1 steps at 1 to 20, the window is 20 and the search starts at
// 20 - 20 + 1 = 1. Steps 1 and 2 become one, the current index falls to 19 and the count to 19, so
// the next step fills the level again.
void TransactionManager::_onCheckSameLevelTxnNum(int level)
{
    auto found = m_levelTxnCounts.find(level);
    if (found == m_levelTxnCounts.end() || found->second != getSubTransactionMaxNum())
        return;
    if (m_activeTxns.empty())
        return;
    const int topLevel = m_activeTxns.back()->getLevel();
    int window = 0;
    // Adds up the entries on this level and the deeper ones up to the level of the top entry, to
    // find where the run begins.
    for (auto it = m_levelTxnCounts.lower_bound(level); it != m_levelTxnCounts.end() && it->first <= topLevel; ++it)
        window += it->second;
    const int start = m_curActiveIndex - window + 1;
    int picked[kMergeBatch];
    int n = 0;
    const int end = start + getSubTransactionMaxNum();
    for (int i = start < 0 ? 0 : start; i < end && i < m_activeTxns.size() && n < kMergeBatch; ++i) {
        Transaction* t = m_activeTxns[i].get();
        // Open transactions still record, and inner steps are joined elsewhere, so both are passed
        // over.
        if (t->getLevel() == level && t->getStatus() != Transaction::eActive &&
            t->getType() == Transaction::eOrdinary)
            picked[n++] = i;
    }
    if (n < kMergeBatch)
        return;
    const int p1 = picked[0];
    const int p2 = picked[kMergeBatch - 1];
    Transaction* keep = m_activeTxns[p1].get();
    // The later transactions go into the earlier one in stack order, which keeps the changes in
    // the order they were made.
    for (int j = p1 + 1; j <= p2; ++j)
        keep->combineWith(m_activeTxns[j].get(), false);
    m_activeTxns.erase(m_activeTxns.begin() + p1 + 1, m_activeTxns.begin() + p2 + 1);
    m_curActiveIndex -= p2 - p1;
    countLevel(level, -(p2 - p1));
}

// ---- the committed ring -----------------------------------------------------------------

void TransactionManager::_pushCommittedStack(Transaction* t)
{
    // _clear below may release the last other reference to t.
    kr::Reference<Transaction> hold(t);
    const int depth = getTransactionMaxNum();
    // Nothing is done, so what the ring still holds can only be redo entries, and a new
    // transaction makes them void.
    if (m_curActionIndex == -1) {
        _clear();
    } else if (m_curActionIndex != m_youngestUnDoneIndex) {
        const int c = m_curActionIndex;
        const int y = m_youngestUnDoneIndex;
        // The undone entries lie in one piece after the current one. With five entries, oldest at
        // 4, current at 1 and youngest at 3, entries 2 and 3 go and the oldest moves to 2.
        if (c < y) {
            const int removed = y - c;
            const bool wrapped = m_oldestDoneIndex > c;
            m_committedTxns.erase(m_committedTxns.begin() + c + 1, m_committedTxns.begin() + y + 1);
            if (wrapped)
                m_oldestDoneIndex -= removed;
        } else {
            // Here the undone entries run past the end of the array to its front, so the done ones
            // are copied out in order. With five entries, oldest at 2, current at 3 and youngest
            // at 1, entries 2 and 3 become 0 and 1.
            kr::vector<kr::Reference<Transaction>> done;
            for (int i = m_oldestDoneIndex; i <= c; ++i)
                done.push_back(m_committedTxns[i]);
            m_committedTxns = done;
            m_oldestDoneIndex = 0;
            m_curActionIndex = m_committedTxns.size() - 1;
        }
        m_youngestUnDoneIndex = m_curActionIndex;
    }
    const int size = m_committedTxns.size();
    // The ring is full, so the newcomer takes the place of the oldest. With 30 entries, the oldest
    // at 0 and the current at 29, it goes to 0 and the oldest becomes 1.
    if (size > 0 && size >= depth) {
        const int pos = m_oldestDoneIndex;
        m_committedTxns[pos] = hold;
        m_curActionIndex = m_youngestUnDoneIndex = pos;
        m_oldestDoneIndex = (pos + 1) % size;
    } else {
        const bool empty = size == 0;
        // When the oldest entry stands behind the current one in the array, the insertion pushes
        // it one place on and its index must follow.
        const bool wrapped = !empty && m_oldestDoneIndex > m_curActionIndex;
        m_committedTxns.insert(m_committedTxns.begin() + (m_curActionIndex + 1), hold);
        if (empty)
            m_oldestDoneIndex = 0;
        else if (wrapped)
            ++m_oldestDoneIndex;
        ++m_curActionIndex;
        ++m_youngestUnDoneIndex;
    }
    m_curActiveIndex = -1;
}

// Forgets the whole history without undoing anything. The status, the roots and the helper stay as
// they are.
void TransactionManager::_clear()
{
    m_innerTxn = kr::Reference<Transaction>();
    while (!m_activeTxns.empty())
        m_activeTxns.eraseBack();
    m_committedTxns.clear();
    m_levelTxnCounts.clear();
    m_curActionIndex = m_oldestDoneIndex = m_youngestUnDoneIndex = m_curActiveIndex = -1;
    m_curTxnLevel = 0;
}

void TransactionManager::reset()
{
    _clear();
    m_status = Inactive;
    m_committedTxns.reserve(getTransactionMaxNum() + 1);
    m_activeTxns.reserve(kActiveReservation);
}

void TransactionManager::onDocClose(OccurrenceRoot*)
{
    // _clear sets the nesting level to 0; it is put back so that the level carries on across the
    // close.
    const int level = m_curTxnLevel;
    _clear();
    m_curTxnLevel = level;
    m_committedTxns.reserve(getTransactionMaxNum() + 1);
    m_activeTxns.reserve(kActiveReservation);
    delete m_helper;
    // The helper keeps transaction lists of its own, which must not outlast the history just
    // cleared.
    m_helper = new TxnManagerHelper();
}

// Removes the transaction with this id and the older ones; newer ones stay, done or undone. False
// means the id is not in the ring.
bool TransactionManager::truncateTransaction(uint64_t id)
{
    const int size = m_committedTxns.size();
    int pos = -1;
    for (int i = 0; i < size; ++i)
        if (m_committedTxns[i]->getId() == id) {
            pos = i;
            break;
        }
    if (pos < 0)
        return false;
    const int o = m_oldestDoneIndex < 0 ? 0 : m_oldestDoneIndex;
    // Turns an array position into an age, 0 being the oldest. With five entries and the oldest at
    // 3, positions 3, 4, 0, 1, 2 have the ages 0 to 4.
    auto timeIndex = [&](int i) { return (i - o + size) % size; };
    const int cut = timeIndex(pos);
    const int current = m_curActionIndex < 0 ? -1 : timeIndex(m_curActionIndex);
    // Keep the rest in time order from position 0.
    kr::vector<kr::Reference<Transaction>> rest;
    for (int k = cut + 1; k < size; ++k)
        rest.push_back(m_committedTxns[(o + k) % size]);
    m_committedTxns = rest;
    if (rest.empty()) {
        m_curActionIndex = m_oldestDoneIndex = m_youngestUnDoneIndex = -1;
        return true;
    }
    m_oldestDoneIndex = 0;
    m_youngestUnDoneIndex = rest.size() - 1;
    // Continuing that case, cutting at position 0 (age 2) keeps the ages 3 and 4. If the current
    // entry had age 4 it is now at 4 - 2 - 1 = 1; if it was cut away, what remains is undone and
    // the index is -1.
    m_curActionIndex = current > cut ? current - cut - 1 : -1;
    return true;
}

// Only a lower depth can ask for trimming, and then only if the ring holds more than n. Depth 0
// also counts open transactions, as they could not be finished.
bool TransactionManager::needTrimTransactionsByMaxnum(int n) const
{
    if (n >= getTransactionMaxNum())
        return false;
    if (n < m_committedTxns.size())
        return true;
    return n == 0 && !m_activeTxns.empty();
}

// Trimming drops the whole committed history, not just the surplus. Open transactions survive
// unless n is 0.
void TransactionManager::trimTransactionsByMaxnum(int n)
{
    if (needTrimTransactionsByMaxnum(n)) {
        m_committedTxns.clear();
        m_curActionIndex = m_oldestDoneIndex = m_youngestUnDoneIndex = -1;
        m_committedTxns.reserve(n + 1);
        // With nothing open the manager is idle again; otherwise status and level belong to the
        // open transactions.
        if (m_activeTxns.empty()) {
            m_curTxnLevel = 0;
            m_status = Inactive;
        }
        if (n == 0) {
            while (!m_activeTxns.empty())
                m_activeTxns.eraseBack();
            m_levelTxnCounts.clear();
            m_innerTxn = kr::Reference<Transaction>();
            m_curActiveIndex = -1;
            m_curTxnLevel = 0;
            // From here on refused() answers true until a depth above 0 is set.
            m_status = NotReady;
        }
        raise(1);
    }
    // Reached without trimming too, which is how raising the depth from 0 puts the manager back to
    // work.
    if (n > 0 && m_status == NotReady)
        m_status = Inactive;
}

// ---- start, end, commit, abort --------------------------------------------------------------

Transaction* TransactionManager::startTransaction(const krString::DynamicIString& name)
{
    // The flag stays set after a refusal, so it can be told from the null returned below during a
    // replay.
    if (refused()) {
        raise(0);
        m_failToStartTxn = true;
        return nullptr;
    }
    // Changes made by a replay belong to the transaction being replayed and must not open a new
    // one.
    if (m_status == Undoing || m_status == Redoing || m_status == Aborting)
        return nullptr;
    m_failToStartTxn = false;

    if (m_status == Opening && m_activeTxns.size() == 1) {
        Transaction* opening = m_activeTxns[0].get();
        // An opening transaction that remembers a merged or split manager is worth keeping, so it
        // is committed and not thrown away.
        if (opening->hasRelatedManagers()) {
            commit(opening);
        } else {
            // The document's opening transaction is discarded.
            m_innerTxn = kr::Reference<Transaction>();
            while (!m_activeTxns.empty())
                m_activeTxns.eraseBack();
            m_levelTxnCounts.clear();
            m_curActiveIndex = -1;
            m_curTxnLevel = 0;
        }
        _sendEndTxnNotify();
    }

    if (Transaction* u = getCurrentUncommittedTxn()) {
        if (u->getLevel() >= kDepthLimit)
            return nullptr;
        // The open transaction becomes the parent of the new one.
        if (u->getType() == Transaction::eOrdinary && u->getLevel() < m_curTxnLevel) {
            kr::Reference<Transaction> hold(u);
            // A parent has to be on the stack below its child, so an ordinary one still in the
            // inner slot is moved there first.
            if (u == m_innerTxn.get()) {
                _pushActiveStack(u);
                m_innerTxn = kr::Reference<Transaction>();
            }
            if (u->hasBulletins()) {
                // What the open transaction recorded so far becomes a step.
                Transaction* step = _startInnerTransaction(u->getName(), true);
                if (step) {
                    // The step takes over the references before the open transaction lets go of
                    // them. It is then committed as an entry of its own below the new transaction,
                    // so the changes stay in order and can be undone step by step.
                    step->setGroupBulletins(u->getGroupBulletins());
                    u->clearGroupBulletins();
                    _endInnerTransaction(step);
                }
            }
        } else if (u->getType() == Transaction::eInner) {
            // The continuation that was collecting changes ends here, and leaves a step on the
            // stack only if it recorded something.
            _endInnerTransaction(u);
        }
    }

    kr::Reference<Transaction> t(new Transaction(name, this));
    // The first transaction gets level 0 and leaves m_curTxnLevel at 1 for a nested one. Commit
    // sets it back to the level of what it ends, so the next one becomes a sibling.
    t->setLevel(m_curTxnLevel++);
    // Must come before the push: on an empty stack the transaction would otherwise read its own
    // flag.
    t->setDummy(isActiveRootTxnDummy());
    m_status = Transacting;
    _pushActiveStack(t.get());
    _sendStartTxnNotify();
    raise(0);
    // The stack holds a reference, so the plain pointer outlives t.
    return t.get();
}

Transaction* TransactionManager::_startInnerTransaction(const krString::DynamicIString& name, bool inner)
{
    if (refused())
        return nullptr;
    kr::Reference<Transaction> t(new Transaction(name, this));
    t->setLevel(m_curTxnLevel++);
    t->setType(inner ? Transaction::eInner : Transaction::eOrdinary);
    t->setDummy(isActiveRootTxnDummy());
    m_status = Transacting;
    // The transaction is not pushed yet; _endInnerTransaction does that, and only if something was
    // recorded.
    m_innerTxn = t;
    return t.get();
}

// Turns the inner transaction into a finished step, or drops it when it is empty and gives its
// level back.
void TransactionManager::_endInnerTransaction(Transaction* t)
{
    if (refused() || !t)
        return;
    kr::Reference<Transaction> hold(t);
    if (t->hasBulletins()) {
        _pushActiveStack(t);
        if (!commit(t)) {
            abortTransaction(t);
        } else {
            // Looked up again because commit can remove or join entries. For a stack of A, inner,
            // inner the index is 2: entry 1 takes in entry 2, and the current index becomes 1.
            const int i = activeIndexOf(t);
            if (i > 0 && t->getType() == Transaction::eInner &&
                m_activeTxns[i - 1]->getType() == Transaction::eInner) {
                // Consecutive inner steps form one step.
                m_activeTxns[i - 1]->combineWith(t, false);
                countLevel(t->getLevel(), -1);
                m_activeTxns.erase(m_activeTxns.begin() + i);
                if (i <= m_curActiveIndex)
                    --m_curActiveIndex;
            }
        }
    } else {
        m_curTxnLevel = t->getLevel();
        m_status = Inactive;
    }
    // An abort during the commit can already have put a new inner transaction in the slot, and
    // that one must stay.
    if (m_innerTxn.get() == t)
        m_innerTxn = kr::Reference<Transaction>();
}

// Undoes a transaction that is not on the stack. An empty one just gives its level back.
bool TransactionManager::_abortInnerTransaction(Transaction* t)
{
    if (refused() || !t || t->getStatus() != Transaction::eActive)
        return false;
    m_curTxnLevel = t->getLevel();
    if (!t->hasBulletins())
        return true;
    // Closes the recording before it is undone, in the same order abortTransaction uses for stack
    // entries.
    t->commit();
    const ETxnMgrState saved = m_status;
    m_status = Undoing;
    const bool result = t->undo();
    m_status = saved;
    return result;
}

// Finishes t and whatever is still open above it. A nested t with nothing deeper above it stays on
// the stack as a finished step, one with deeper entries absorbs them and is pushed back, and the
// lowest one absorbs the whole stack and enters the ring. A transaction that is no longer active
// counts as success.
bool TransactionManager::commit(Transaction* t)
{
    if (!t || t->getStatus() != Transaction::eActive)
        return true;
    kr::Reference<Transaction> hold(t);
    m_status = Committing;
    int k = activeIndexOf(t);
    // Not on the stack: the loop below then has nothing to commit.
    if (k < 0)
        k = m_activeTxns.size();
    bool result = true;
    for (int i = k; i < m_activeTxns.size(); ++i) {
        Transaction* e = m_activeTxns[i].get();
        if (e->getStatus() != Transaction::eActive)
            continue;
        try {
            if (!e->commit())
                result = false;
        } catch (...) {
            abortTransaction(e);
            // abortTransaction leaves the status Inactive, but the commit is still going on.
            m_status = Committing;
        }
    }
    m_curTxnLevel = t->getLevel();
    removeUndoneTxnFromActiveStack();

    // An empty transaction leaves no undo step behind. A dummy one is kept even so.
    if (t == getCurrentTxnFromActiveStack() && !t->hasBulletins() && !t->isDummy()) {
        removeCurrentTxnFromActiveStack();
        m_curTxnLevel = t->getLevel();
        m_status = Inactive;
        return true;
    }
    _onCheckSameLevelTxnNum(m_curTxnLevel);

    // Nothing deeper lies above t, so there is nothing to fold, and its parent is still on the
    // stack.
    if (k > 0 && !m_activeTxns.empty() && m_activeTxns.back()->getLevel() <= m_curTxnLevel) {
        // An inner step is the manager's own doing and does not mark the operation as effective.
        if (t != m_innerTxn.get())
            if (OperationContext* op = m_operationManager.getActiveOperation())
                op->setHasEffectiveOperation(true, true);
        m_status = Committed;
        return result;
    }

    // Fold the stack into t.
    t->setStatus(Transaction::eRootCommit);
    // Keeps the popped transactions alive, since previous is a plain pointer that the next round
    // still reads.
    kr::vector<kr::Reference<Transaction>> taken;
    Transaction* previous = nullptr;
    // Works from the top down, so the earlier transaction takes in the later one. For A, step, B
    // with A ending, the step absorbs B and A absorbs the step. Transient content is dropped only
    // when the lowest entry ends.
    while (!m_activeTxns.empty()) {
        kr::Reference<Transaction> x = m_activeTxns.back();
        m_activeTxns.eraseBack();
        --m_curActiveIndex;
        countLevel(x->getLevel(), -1);
        taken.push_back(x);
        x->setStatus(Transaction::eNestedCommit);
        if (previous)
            result = x->combineWith(previous, k == 0);
        previous = x.get();
        if (x.get() == t)
            break;
    }
    t->setStatus(Transaction::eDone);
    if (k == 0) {
        _pushCommittedStack(t);
        // The stack is empty now, so no level has entries.
        m_levelTxnCounts.clear();
    } else {
        // t is finished at this point, so the push can also trigger the joining of its level.
        _pushActiveStack(t);
    }
    m_curTxnLevel = t->getLevel();
    m_status = Committed;
    return result;
}

void TransactionManager::endTransaction(Transaction* t)
{
    if (refused()) {
        raise(1);
        return;
    }
    // Membership first: a caller may hold a transaction that is gone.
    if (!t || !hasTransaction(t, true) || t->getStatus() != Transaction::eActive) {
        m_status = Inactive;
        m_stateSignal.emit(1, 0);
        return;
    }
    // The commit may move or drop the transaction while it is still in use here.
    kr::Reference<Transaction> hold(t);
    m_stateSignal.emit(1, 2);
    bool ended = false;
    // The inner transaction holds the latest changes and must be on the stack before t is
    // committed, or they would be missing from it. Whether t is that transaction is noted first,
    // because ending it empties the slot.
    if (!m_innerTxn.isNull() && getCurrentUncommittedTxn() == m_innerTxn.get()) {
        ended = t == m_innerTxn.get();
        _endInnerTransaction(m_innerTxn.get());
    }
    if (!ended && !commit(t))
        abortTransaction(t);
    _sendEndTxnNotify();
    raise(1);
    Transaction* c = getCurrentTxnFromActiveStack();
    // The outermost transaction has ended and nothing is left to go on recording.
    if (!c)
        return;
    // The finished step stands on top while its parent is still open. If B on level 1 ends inside
    // A, the level is 1 again and B is current, so an inner transaction starts on level 1.
    if (c->getLevel() > 0 && c->getLevel() == m_curTxnLevel) {
        // The continuation collects what the enclosing operation changes next.
        _startInnerTransaction(c->getName(), true);
    } else if (c->getLevel() + 1 == m_curTxnLevel && c->getStatus() == Transaction::eActive) {
        // An empty nested transaction ended inside an open one, the
        // outermost included: the open one goes on recording.
        m_status = Transacting;
    }
}

TransactionManager::ReplayScope TransactionManager::beginReplay()
{
    Application* app = Application::getApp();
    // Reads the old settings before the lines below change them; without an application,
    // propagation counts as on.
    ReplayScope scope{app ? app->enablePropagation(false) : true, m_helper->isNotificationSuppressed()};
    m_helper->suppressNotification(true);
    m_helper->onUndoRedoStarted();
    return scope;
}

void TransactionManager::endReplay(const ReplayScope& scope)
{
    m_helper->onUndoRedoEnded();
    m_helper->suppressNotification(false);
    // If notices were already suppressed before the replay, they are suppressed again.
    m_helper->suppressNotification(scope.suppressed);
    if (Application* app = Application::getApp())
        app->enablePropagation(scope.propagation);
}

// Undoes t and what was done after it, newest first, then releases the transactions. Null aborts
// the whole stack; a transaction that is not open here gives true with nothing done.
bool TransactionManager::abortTransaction(Transaction* t)
{
    m_duringAborting = true;
    if (refused()) {
        raise(1);
        m_duringAborting = false;
        return false;
    }
    int s;
    if (!t) {
        s = 0;
    } else if (t == m_innerTxn.get()) {
        // Past the end of the stack, so that only the inner transaction is undone.
        s = m_activeTxns.size();
    } else {
        s = activeIndexOf(t);
        if (s < 0) {
            m_duringAborting = false;
            return true;
        }
    }
    kr::Reference<Transaction> hold(t);
    // Read before the status changes; it decides whether recording resumes at the end.
    const bool wasRecording = m_status == Committing || m_status == Transacting;
    m_status = Aborting;
    _sendStartTxnNotify();
    raise(0);

    const ReplayScope scope = beginReplay();
    bool result = true;
    // The inner transaction has the latest changes, so it is undone before the stack is touched.
    if (!m_innerTxn.isNull())
        _abortInnerTransaction(m_innerTxn.get());
    m_helper->suppressNotification(false);

    const bool inside = s < m_activeTxns.size();
    if (inside) {
        const int level = m_activeTxns[s]->getLevel();
        // Undo works from a copy, so a bulletin that changes the stack cannot disturb the walk.
        kr::vector<kr::Reference<Transaction>> entries(m_activeTxns);
        for (int i = entries.size() - 1; i >= s; --i) {
            Transaction* e = entries[i].get();
            m_helper->suppressNotification(true);
            // What is still open has to be committed before it can be undone.
            if (e->getStatus() == Transaction::eActive)
                e->commit();
            m_status = Undoing;
            bool r = false;
            try {
                r = e->undo();
            } catch (...) {
                // A failing entry does not stop the older ones from being undone.
                r = false;
            }
            // Only the outcome of the entry asked for is reported, not that of the ones above it.
            if (i == s)
                result = r;
            m_helper->suppressNotification(false);
            m_status = Aborting;
        }
        // Marks the entries from s upward as undone; they leave the stack further down. With four
        // entries and s = 1, the current index becomes 0.
        m_curActiveIndex = s - 1;
        m_curTxnLevel = level;
    }

    m_status = Undoing;
    endReplay(scope);
    m_status = Aborting;

    // The undone transactions are released once the abort is over: an
    // object whose last holder goes with them is deleted then, where during
    // the abort it would be kept for a redo that no bulletin can bring.
    kr::vector<kr::Reference<Transaction>> dropped;
    // Goes in first, being the newest, so that the release below runs in the right order.
    dropped.push_back(m_innerTxn);
    m_innerTxn = kr::Reference<Transaction>();
    if (inside)
        removeUndoneTxnFromActiveStack(&dropped);
    m_status = Inactive;
    _sendEndTxnNotify();
    raise(1);
    // Newest first, as the stack drops them.
    for (kr::Reference<Transaction>& r : dropped)
        r = kr::Reference<Transaction>();
    // Without this the aborted transaction would stay alive until the method returns.
    hold = kr::Reference<Transaction>();

    if (wasRecording) {
        Transaction* c = getCurrentTxnFromActiveStack();
        // If a finished step is now current, its parent is open but the inner transaction that was
        // collecting is gone, so a new one is started. endTransaction applies the same test.
        if (c && c->getLevel() > 0 && c->getLevel() == m_curTxnLevel)
            _startInnerTransaction(c->getName(), true);
    }
    m_duringAborting = false;
    return result;
}

// Folds the whole stack into its lowest entry, whether or not that one has ended. A single entry
// with no inner transaction is left alone.
void TransactionManager::commitTopLevelTransaction()
{
    if (m_activeTxns.size() <= 1 && m_innerTxn.isNull())
        return;
    // Ended first so that its changes are on the stack and part of the fold.
    if (!m_innerTxn.isNull())
        _endInnerTransaction(m_innerTxn.get());
    if (m_activeTxns.empty())
        return;
    Transaction* previous = nullptr;
    kr::vector<kr::Reference<Transaction>> taken;
    while (!m_activeTxns.empty()) {
        kr::Reference<Transaction> x = m_activeTxns.back();
        m_activeTxns.eraseBack();
        taken.push_back(x);
        if (previous)
            x->combineWith(previous, true);
        previous = x.get();
    }
    m_levelTxnCounts.clear();
    m_curActiveIndex = -1;
    // Unlike commit, this puts the result into the ring marked as undone.
    previous->setStatus(Transaction::eUndone);
    _pushCommittedStack(previous);
    _postUndoCommittedTxn();
    m_curTxnLevel = 0;
}

// ---- dump -------------------------------------------------------------------------------

bool TransactionManager::dump(DumpFile& file, int indent, const char* tag, ETxnDumpType type)
{
    // Sets the block in by two when an XML dump asks for no indent of its own.
    if (indent == 0 && file.getFileFormat() == DumpFile::eXML)
        indent = 2;
    const char* name = tag ? tag : "TransactionManager";
    file.printf(indent, "<%s>\n", name);
    file.printf(indent + 2,
                "<Properties m_status=\"%s\" m_curActionIndex=\"%d\" m_oldestDoneIndex=\"%d\" "
                "m_youngestUnDoneIndex=\"%d\" m_curActiveIndex=\"%d\" m_curTxnLevel=\"%d\"/>\n",
                stateText(m_status), static_cast<int>(m_curActionIndex), static_cast<int>(m_oldestDoneIndex),
                static_cast<int>(m_youngestUnDoneIndex), static_cast<int>(m_curActiveIndex),
                static_cast<int>(m_curTxnLevel));
    kr::vector<Transaction*> list;
    const char* listTag = "ActiveTxns";
    switch (type) {
    case eActiveTxns:
        for (kr::Reference<Transaction>& t : m_activeTxns)
            list.push_back(t.get());
        break;
    case eCommittedTxns:
        listTag = "CommittedTxns";
        for (kr::Reference<Transaction>& t : m_committedTxns)
            list.push_back(t.get());
        break;
    case eUndoneTxns:
    case eRedoneTxns:
        listTag = type == eUndoneTxns ? "UndoneTxns" : "RedoneTxns";
        // The helper keeps these lists; the manager's own stacks do not tell them apart.
        m_helper->getUndoRedoTxns(list);
        break;
    }
    const bool result = m_helper->dumpTransactions(list, file, indent + 2, listTag);
    file.printf(indent, "</%s>\n", name);
    return result;
}

// ---- interaction ---------------------------------------------------------------------------

bool needStartTransaction()
{
    // True from startInteraction until an interactive transaction is started or the interaction
    // stops.
    return limits().interactionPending;
}

// Starts no transaction itself; the next interactive startTransaction does. Undo and redo stay
// disabled until stopInteraction.
void startInteraction()
{
    if (transactionDisabled())
        return;
    TxnHelper::instance().setDisableUndoRedo(true);
    limits().interactionPending = true;
}

// Ends the transaction that the interaction started. If none was started, the pending flag is
// cleared so that a later interactive start does not use it by mistake.
void stopInteraction()
{
    if (transactionDisabled())
        return;
    TxnLimits& l = limits();
    TxnHelper::instance().setDisableUndoRedo(false);
    TransactionManager* m = TxnHelper::getActiveTxnMgr(nullptr);
    if (l.interactionOpen && m) {
        if (Transaction* t = m->getHelper()->popInteractTxn())
            m->endTransaction(t);
        else
            TxnPrintf("do you miss to start transaction for previous operation?\n");
        l.interactionOpen = false;
    } else if (l.interactionPending) {
        TxnPrintf("do you miss to start transaction for current operation?\n");
        l.interactionPending = false;
    }
}

// ---- free functions ------------------------------------------------------------------------------

TransactionManager* getActiveTransactionManager(OccurrenceRoot* root)
{
    return root ? root->getTransactionManager() : nullptr;
}

Transaction* startTransaction(OccurrenceRoot* root, const krString::DynamicIString& name)
{
    TransactionManager* m = getActiveTransactionManager(root);
    if (!m)
        return nullptr;
    // The root has to be the active one before the manager notifies and records.
    m->onPreTransacting(root);
    return m->startTransaction(name);
}

Transaction* startTransaction(OccurrenceRoot* root, const krString::DynamicIString& name, bool interactive)
{
    TxnLimits& l = limits();
    // One interaction gives one transaction: the first interactive start uses up the pending flag,
    // and a second gets null until startInteraction is called again.
    if (interactive && !l.interactionPending)
        return nullptr;
    Transaction* t = startTransaction(root, name);
    if (interactive) {
        l.interactionPending = false;
        l.interactionOpen = true;
        if (t)
            if (TransactionManager* m = TxnHelper::getActiveTxnMgr(nullptr))
                m->getHelper()->pushInteractTxn(t);
    }
    return t;
}

void endTransaction(OccurrenceRoot* root, Transaction* t)
{
    TransactionManager* m = getActiveTransactionManager(root);
    // Code run by a replay may try to end a transaction; doing so would alter the stack being
    // replayed.
    if (!m || m->isUndoing() || m->isRedoing() || m->isAborting())
        return;
    m->endTransaction(t);
    m->onCommitted();
}

// Unless forced, an active operation is ended as aborted and the rest is left to it. Otherwise the
// manager aborts directly, and a null t then means its whole stack.
void abortTransaction(OccurrenceRoot* root, Transaction* t, bool force)
{
    TransactionManager* m = getActiveTransactionManager(root);
    if (!m)
        return;
    if (!force)
        if (OperationContext* op = m->getOperationManager().getActiveOperation()) {
            op->end(true, false, false);
            return;
        }
    m->onPreAbort(root);
    m->abortTransaction(t);
    m->onAborted();
    if (Application* app = Application::getApp())
        app->updateOccurrence(root);
}

bool undoTransaction(OccurrenceRoot* root, Transaction* t)
{
    TransactionManager* m = getActiveTransactionManager(root);
    if (!m)
        return false;
    // Without a particular transaction, an operation that is transacting handles the undo itself,
    // and the manager's history is not touched from here. Redo follows the same rule.
    if (!t)
        if (OperationContext* op = m->getOperationManager().getActiveOperation(); op && op->isTransacting())
            return op->undo();
    m->onPreUndo(root);
    const bool result = m->undo(t);
    m->onUndone();
    return result;
}

bool redoTransaction(OccurrenceRoot* root, Transaction* t)
{
    TransactionManager* m = getActiveTransactionManager(root);
    if (!m)
        return false;
    if (!t)
        if (OperationContext* op = m->getOperationManager().getActiveOperation(); op && op->isTransacting())
            return op->redo();
    m->onPreRedo(root);
    const bool result = m->redo(t);
    m->onRedone();
    return result;
}

int getTransactionManagerState(OccurrenceRoot* root)
{
    TransactionManager* m = getActiveTransactionManager(root);
    // -1 stands for a root without a manager, apart from the states, which start at 0.
    return m ? static_cast<int>(m->getTransactionManagerOpState()) : -1;
}

Transaction* getActiveTransaction(OccurrenceRoot* root)
{
    TransactionManager* m = getActiveTransactionManager(root);
    return m ? m->getActiveTransaction() : nullptr;
}

Transaction* findTransaction(OccurrenceRoot* root, uint64_t id)
{
    TransactionManager* m = getActiveTransactionManager(root);
    return m ? m->findTransaction(id) : nullptr;
}

int getDoneTransactions(OccurrenceRoot* root, kr::vector<kr::Reference<Transaction>>& list)
{
    TransactionManager* m = getActiveTransactionManager(root);
    if (!m) {
        // The caller's list is emptied so that it does not keep entries from an earlier call.
        list.clear();
        return 0;
    }
    return m->getDoneTransactions(list);
}

int getUnDoneTransactions(OccurrenceRoot* root, kr::vector<kr::Reference<Transaction>>& list)
{
    TransactionManager* m = getActiveTransactionManager(root);
    if (!m) {
        list.clear();
        return 0;
    }
    return m->getUnDoneTransactions(list);
}

Transaction* getTransaction(OccurrenceRoot* root, int index, bool done)
{
    kr::vector<kr::Reference<Transaction>> list;
    const int n = done ? getDoneTransactions(root, list) : getUnDoneTransactions(root, list);
    // An index outside the list gives null, which also covers a root without a manager.
    return index >= 0 && index < n ? list[index].get() : nullptr;
}

// Drops open and committed transactions alike; the changes they recorded stay in the document.
void resetTransactionMgr(OccurrenceRoot* root)
{
    if (TransactionManager* m = getActiveTransactionManager(root))
        m->reset();
}

void destructTransactionHelpers()
{
    TxnHelper::destruct();
}

}  // namespace epKernel
