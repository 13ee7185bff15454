#include "Kernel/DataModel/TransactedObject.h"

#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Transactions/Transactions.h"

namespace epKernel {

bool needSaveTxnState(ITxnState::ETxnStateType type)
{
    return type != ITxnState::eDeletion;
}

bool needRestoreTxnState(ITxnState::ETxnStateStatus status, ITxnState::ETxnStateType type)
{
    if (status == ITxnState::eUndone)
        return type != ITxnState::eCreation;
    if (status == ITxnState::eDone)
        return type != ITxnState::eDeletion;
    return true;
}

kr::Reference<ITxnState> TransactedObject::TransactedObjectTxnState::create()
{
    return kr::Reference<ITxnState>(new TransactedObjectTxnState());
}

bool TransactedObject::TransactedObjectTxnState::cache(void* object, ETxnStateType)
{
    m_owner = static_cast<TransactedObject*>(object)->getOwner();
    return true;
}

bool TransactedObject::TransactedObjectTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (needRestoreTxnState(status, type)) {
        TransactedObject* o = static_cast<TransactedObject*>(object);
        Entity* live = o->m_owner;
        o->m_owner = m_owner;
        m_owner = live;
    }
    return true;
}

namespace {

kr::Reference<TransactedObjectType>& transactedObjectType()
{
    static kr::Reference<TransactedObjectType> t;
    return t;
}

}  // namespace

bool TransactedObject::registerType(AddIn* addIn)
{
    bool registered = false;
    kr::Reference<TransactedObjectType> made =
        TransactedObjectType::create(krString::intern("TransactedObject"), addIn, registered);
    if (registered || transactedObjectType().isNull())
        transactedObjectType() = made;
    return registered;
}

TransactedObjectType* TransactedObject::type()
{
    return transactedObjectType().get();
}

TransactedObject::TransactedObject() : m_flags(0), m_factory(nullptr), m_lastBulletin(nullptr), m_owner(nullptr)
{
    defineTxnStateCreator(&TransactedObjectTxnState::create);
    m_flags = 0;
}

TransactedObject::TransactedObject(IPFContext&) : TransactedObject() {}

TransactedObject::~TransactedObject() = default;

void TransactedObject::defineTxnStateCreator(TxnStateFactory factory)
{
    m_factory = factory;
    setNeedsBulletin(true);
}

void TransactedObject::setTransactable(bool on)
{
    setFlag(kTransactable, on);
}

void TransactedObject::setTransient(bool on)
{
    setFlag(kTransient, on);
}

kr::Reference<ITxnState> TransactedObject::createTxnState(Bulletin*)
{
    return m_factory ? m_factory() : kr::Reference<ITxnState>();
}

void TransactedObject::transact(int kind)
{
    // Recording needs a transaction manager; without an active one there is
    // nothing to record into.
    if (!getIsTransactable() || !m_factory || TxnHelper::instance().isSuppressed())
        return;
    if (!getActiveTxnMgr())
        return;
}

void TransactedObject::setOwner(Entity* owner)
{
    transact(1);
    m_owner = owner;
}

Group* TransactedObject::getMembership() const
{
    for (TransactedObject* o = m_owner; o; o = o->m_owner)
        if (o->isGroup())
            return static_cast<Group*>(static_cast<Entity*>(o));
    return nullptr;
}

void TransactedObject::deepCopy(CloneContext&)
{
    transact(1);
}

}  // namespace epKernel
