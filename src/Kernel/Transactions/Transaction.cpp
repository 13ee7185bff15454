/*
 * Records the changes of one undoable step as bulletins, filed by group, and replays them on undo,
 * redo, commit and abort. A transaction opens with two group bulletins that have no group, one for
 * entities and one for the rest; bulletins for a group go to one made on demand. Lookup of the
 * first two goes by position, so whatever replaces or empties the list has to keep them in front
 * or let them be made again. The scoped object at the end starts a transaction on construction and
 * aborts it on destruction unless end() came first.
 */
#include <cinttypes>
#include <cstdio>

#include "Kernel/DataModel/Group.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "Kernel/Transactions/TxnDump.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

namespace {

// Every transaction made in the process takes the next number; copies keep
// theirs. Counted in 64 bits so that a long session never repeats one.
uint64_t& transactionCounter()
{
    static uint64_t counter = 0;
    return counter;
}

krString::DynamicIString defaultTransactionName(uint64_t id)
{
    // The 13 characters of the prefix, up to 20 digits and the terminator take 34 bytes, so the
    // text is not cut short.
    char text[48];
    std::snprintf(text, sizeof text, "Transaction: %" PRIu64, id);
    return krString::intern_dynamic(krString::IString(text, krString::UTF8Encoding));
}

}  // namespace

Transaction::Transaction(TransactionManager* owner) : Transaction(krString::DynamicIString(), owner) {}

// The level stays -1 until the manager assigns one. A null name is replaced in the body, since the
// default is built from the id.
Transaction::Transaction(const krString::DynamicIString& name, TransactionManager* owner)
    : m_id(transactionCounter()++), m_name(name), m_level(-1), m_owner(owner), m_status(eActive),
      m_type(eOrdinary), m_dummy(false), m_transactSeparately(false)
{
    if (m_name.isNull())
        m_name = defaultTransactionName(m_id);
    makeDefaultGroupBulletins();
}

// The copy draws no number from the counter, and it shares the group bulletins by reference
// instead of duplicating them.
Transaction::Transaction(const Transaction& other)
    : epSupport::ReferenceCount(other), m_id(other.m_id), m_name(other.m_name), m_level(other.m_level),
      m_owner(other.m_owner), m_status(other.m_status), m_type(other.m_type), m_dummy(other.m_dummy),
      m_transactSeparately(other.m_transactSeparately), m_groupBulletins(other.m_groupBulletins),
      m_relatedManagers(other.m_relatedManagers)
{
}

// The reference count base is left out: a count belongs to the object, not to the value assigned
// to it.
Transaction& Transaction::operator=(const Transaction& other)
{
    if (this == &other)
        return *this;
    m_id = other.m_id;
    m_name = other.m_name;
    m_level = other.m_level;
    m_owner = other.m_owner;
    m_status = other.m_status;
    m_type = other.m_type;
    m_dummy = other.m_dummy;
    m_transactSeparately = other.m_transactSeparately;
    m_groupBulletins = other.m_groupBulletins;
    m_relatedManagers = other.m_relatedManagers;
    return *this;
}

Transaction::~Transaction()
{
    // Newest group bulletins first, like their bulletins.
    while (!m_groupBulletins.empty())
        m_groupBulletins.eraseBack();
    m_relatedManagers.clear();
}

// Puts the two defaults in front of whatever the list already holds. getGroupBulletin uses the
// collection type as an index, so they must stay the first two, entities before others.
void Transaction::makeDefaultGroupBulletins()
{
    kr::vector<kr::Reference<GroupBulletin>> list;
    list.push_back(GroupBulletin::create(nullptr, this, GroupBulletin::eEntities));
    list.push_back(GroupBulletin::create(nullptr, this, GroupBulletin::eOthers));
    list.append(m_groupBulletins);
    m_groupBulletins = list;
}

// The reference keeps the manager alive as long as this entry. split() records 0 for a manager it
// creates, merge() records 1 for one it absorbs.
void Transaction::addTransactionManager(TransactionManager* manager, int value)
{
    m_relatedManagers.push_back(RelatedManager{kr::Reference<TransactionManager>(manager), value});
}

namespace {

template <class Fn>
bool replayTransaction(const kr::vector<kr::Reference<GroupBulletin>>& list, Fn fn)
{
    bool result = true;
    // Replaying from a copy lets a bulletin change the transaction's own list without upsetting
    // the loop.
    kr::vector<kr::Reference<GroupBulletin>> copy(list);
    for (kr::Reference<GroupBulletin>& g : copy)
        result = fn(g.get());
    return result;
}

}  // namespace

bool Transaction::undo()
{
    m_status = eUndone;
    return replayTransaction(m_groupBulletins, [](GroupBulletin* g) { return g->undo(); });
}

bool Transaction::redo()
{
    m_status = eDone;
    return replayTransaction(m_groupBulletins, [](GroupBulletin* g) { return g->redo(); });
}

// During the replay the status tells a root commit (level 0) from a nested one. If a group throws,
// eDone is not reached, so the manager's abort finds the status no longer active and goes straight
// to undo.
bool Transaction::commit()
{
    m_status = m_level == 0 ? eRootCommit : eNestedCommit;
    const bool result = replayTransaction(m_groupBulletins, [](GroupBulletin* g) { return g->commit(); });
    m_status = eDone;
    return result;
}

// The manager's abortTransaction does not come through here; it commits what is still active and
// then undoes it.
bool Transaction::abort()
{
    m_status = eAbort;
    return replayTransaction(m_groupBulletins, [](GroupBulletin* g) { return g->abort(); });
}

kr::Reference<GroupBulletin> Transaction::getGroupBulletin(Group* group, int collectionType) const
{
    // With a group the collection type plays no part, because addBulletin files whatever belongs
    // to a group in one group bulletin.
    if (group) {
        for (const kr::Reference<GroupBulletin>& g : m_groupBulletins)
            if (g->getGroup() == group)
                return g;
        return kr::Reference<GroupBulletin>();
    }
    if (m_groupBulletins.size() < 2 || collectionType < 0 || collectionType > 1)
        return kr::Reference<GroupBulletin>();
    const kr::Reference<GroupBulletin>& g = m_groupBulletins[collectionType];
    // The defaults lead the list; a list handed over without them has none.
    if (g->getGroup() || g->getCollectionType() != collectionType)
        return kr::Reference<GroupBulletin>();
    return g;
}

void Transaction::addBulletin(Group* group, kr::Reference<Bulletin> bulletin)
{
    if (bulletin.isNull())
        return;
    const int type = GroupBulletin::getCollectionType(bulletin.get());
    // The type matters only for a bulletin without a group, where it picks one of the two
    // defaults.
    kr::Reference<GroupBulletin> g = getGroupBulletin(group, type);
    if (g.isNull()) {
        if (group) {
            g = GroupBulletin::create(group, this, GroupBulletin::eEntities);
            m_groupBulletins.push_back(g);
        } else {
            // No default group bulletins: make them again rather than file
            // the bulletin where no replay finds it.
            makeDefaultGroupBulletins();
            g = getGroupBulletin(nullptr, type);
        }
    }
    g->addBulletin(bulletin);
    // removeBulletin finds the holder through this link.
    bulletin->setOwner(g.get());
    // The helper hears of the bulletin once it is filed and has its owner.
    if (m_owner)
        if (TxnManagerHelper* h = m_owner->getHelper())
            h->onBulletinAdded(bulletin.get());
}

// The group is not needed, as the bulletin knows its holder; one without a holder is left alone.
void Transaction::removeBulletin(Group*, kr::Reference<Bulletin> bulletin)
{
    if (bulletin.isNull())
        return;
    if (GroupBulletin* owner = bulletin->getOwner())
        owner->removeBulletin(bulletin);
}

// Takes over another list, defaults included, and points its members at this transaction. A list
// without defaults is accepted too; addBulletin makes them when they are needed.
void Transaction::setGroupBulletins(const kr::vector<kr::Reference<GroupBulletin>>& list)
{
    m_groupBulletins = list;
    for (kr::Reference<GroupBulletin>& g : m_groupBulletins)
        g->setTransaction(this);
}

// Leaves the transaction ready to record again. Group bulletins already handed to another
// transaction live on there.
void Transaction::clearGroupBulletins()
{
    m_groupBulletins.clear();
    makeDefaultGroupBulletins();
}

// Group bulletins that are still empty do not count, so a fresh transaction answers false although
// it has two. The manager drops empty transactions on this answer.
bool Transaction::hasBulletins() const
{
    for (const kr::Reference<GroupBulletin>& g : m_groupBulletins)
        if (g->hasBulletins())
            return true;
    return false;
}

// Takes in a later transaction: the manager calls this on the earlier one, so that the recorded
// order is kept. The other one keeps its own list.
bool Transaction::combineWith(Transaction* other, bool dropTransient)
{
    if (!other || other == this || other->m_groupBulletins.empty())
        return true;
    bool result = true;
    kr::vector<kr::Reference<GroupBulletin>> theirs(other->m_groupBulletins);
    for (kr::Reference<GroupBulletin>& g : theirs) {
        // A default matches by collection type, the others by group.
        kr::Reference<GroupBulletin> mine = getGroupBulletin(g->getGroup(), g->getCollectionType());
        if (!mine.isNull()) {
            result = mine->combineWith(g.get(), dropTransient);
        } else {
            // Nothing here matches, so the group bulletin itself is taken over and now reports to
            // this transaction.
            m_groupBulletins.push_back(g);
            g->setTransaction(this);
        }
    }
    return result;
}

bool Transaction::dump(DumpFile& file, int indent, const char*)
{
    static const char* const statuses[] = {"Undone", "Done", "NestedCommit", "", "Abort", "Active"};
    const char* name = m_name.isNull() ? "" : m_name.str().asMultibyte();
    file.printf(indent, "<Properties m_name=\"%s\" m_status=\"%s\" m_id=\"%" PRIu64 "\"/>\n", name,
                m_status >= 0 && m_status < 6 ? statuses[m_status] : "", m_id);
    return _dumpGroupBulletins(file, indent, "GroupBulletins");
}

bool Transaction::_dumpGroupBulletins(DumpFile& file, int indent, const char* tag)
{
    if (m_groupBulletins.empty())
        return true;
    file.printf(indent, "<%s size=\"%d\">\n", tag, static_cast<int>(m_groupBulletins.size()));
    for (kr::Reference<GroupBulletin>& g : m_groupBulletins)
        file.summary(indent + 2, "GroupBulletin", g.get());
    file.printf(indent, "</%s>\n", tag);
    return true;
}

uint64_t getTransactionId(Transaction* t)
{
    return t ? t->getId() : 0;
}

krString::DynamicIString getTransactionName(Transaction* t)
{
    return t ? t->getName() : krString::DynamicIString();
}

// ---- scoped transaction ------------------------------------------------------------

TransactionObject::TransactionObject(OperationContext& context, krString::DynamicIString name, bool interactive)
    : m_interactive(interactive), m_occurrenceRoot(context.getOccurrenceRoot()), m_transaction(nullptr),
      m_context(&context)
{
    // An interactive start yields null unless an interaction is pending, so m_transaction can stay
    // null with a valid root.
    if (m_occurrenceRoot)
        m_transaction = startTransaction(m_occurrenceRoot, name, interactive);
}

TransactionObject::TransactionObject(OccurrenceRoot* root, krString::DynamicIString name, bool interactive)
    : m_interactive(interactive), m_occurrenceRoot(root), m_transaction(nullptr), m_context(nullptr)
{
    if (m_occurrenceRoot)
        m_transaction = startTransaction(m_occurrenceRoot, name, interactive);
}

// After end() both pointers are null and nothing happens here. Otherwise the abort is not forced,
// which lets an active operation end itself instead.
TransactionObject::~TransactionObject()
{
    if (m_transaction || (m_context && m_context->isActive()))
        abortTransaction(m_occurrenceRoot, m_transaction, false);
}

void TransactionObject::end(bool abort)
{
    // An interactive transaction is left open here; stopInteraction ends it.
    if (m_transaction && m_occurrenceRoot && !m_interactive) {
        if (abort) {
            if (TransactionManager* m = getActiveTransactionManager(m_occurrenceRoot))
                m->abortTransaction(m_transaction);
        } else {
            endTransaction(m_occurrenceRoot, m_transaction);
        }
    }
    // Forgetting everything makes a second end() and the destructor do nothing.
    m_interactive = false;
    m_occurrenceRoot = nullptr;
    m_transaction = nullptr;
    m_context = nullptr;
}

}  // namespace epKernel
