// Connection bookkeeping of the signals, and the pointer-tracking signals.
#include "Base/Utility/Signal.h"

#include "Base/Utility/PointerTrackingSignal.h"

namespace krRTB {

FunctionBase::~FunctionBase() = default;

bool FunctionBase::isGlobalFunction(void*) const
{
    return false;
}

bool FunctionBase::isInstance(void*) const
{
    return false;
}

FunctionVoid::~FunctionVoid() = default;

FunctionVoidGlobal::~FunctionVoidGlobal() = default;

bool FunctionVoidGlobal::isGlobalFunction(void* f) const
{
    return f == reinterpret_cast<void*>(m_function);
}

void FunctionVoidGlobal::call()
{
    m_function();
}

AsyncSignal::~AsyncSignal() = default;

// ---- connection items ----------------------------------------------------

SignalBase::connectionItem::connectionItem(SignalBase* owner)
    : next(nullptr),
      prev(nullptr),
      function(nullptr),
      signal(owner),
      partner(nullptr),
      lockCount(0),
      blockCount(0),
      dead(false)
{
}

SignalBase::connectionItem::~connectionItem()
{
    delete function;
}

void SignalBase::connectionItem::unlink()
{
    if (signal) {
        if (prev)
            prev->next = next;
        else if (signal->m_first == this)
            signal->m_first = next;
        if (next)
            next->prev = prev;
    }
    next = nullptr;
    prev = nullptr;
    signal = nullptr;
}

void SignalBase::connectionItem::destroy()
{
    if (partner) {
        connectionItem* other = partner;
        other->partner = nullptr;
        partner = nullptr;
        other->destroy();
    }
    if (lockCount == 0) {
        unlink();
        delete this;
    } else {
        // The emission that pins the item skips it and frees it when done.
        dead = true;
    }
}

// ---- signals -------------------------------------------------------------

SignalBase::~SignalBase()
{
    // Detach the whole list first: an emission running in a callback finds
    // no next item and stops after the running one.
    connectionItem* item = m_first;
    m_first = nullptr;
    while (item) {
        connectionItem* next = item->next;
        item->next = nullptr;
        item->prev = nullptr;
        item->signal = nullptr;
        item->destroy();
        item = next;
    }
}

Connection* SignalBase::addCallback(FunctionBase* f)
{
    // The signal owns the callback from here on, even when memory runs out.
    connectionItem* item = nullptr;
    try {
        item = new connectionItem(this);
    } catch (...) {
        delete f;
        throw;
    }
    item->function = f;
    item->next = m_first;
    if (m_first)
        m_first->prev = item;
    m_first = item;
    return item;
}

Connection* SignalBase::addCallback(FunctionBase* f, SignalClient& client)
{
    SignalBase& list = client.m_connections;
    connectionItem* back = nullptr;
    try {
        back = new connectionItem(&list);
    } catch (...) {
        delete f;
        throw;
    }
    back->next = list.m_first;
    if (list.m_first)
        list.m_first->prev = back;
    list.m_first = back;

    connectionItem* item = nullptr;
    try {
        item = static_cast<connectionItem*>(addCallback(f));
    } catch (...) {
        back->destroy();  // unlinked from the client again
        throw;
    }
    item->partner = back;
    back->partner = item;
    return item;
}

SignalBase::connectionItem* SignalBase::find(Connection* c) const
{
    if (!c)
        return nullptr;
    for (connectionItem* item = m_first; item; item = item->next)
        if (static_cast<Connection*>(item) == c)
            return item;
    return nullptr;
}

void SignalBase::disconnect(Connection* c)
{
    if (connectionItem* item = find(c))
        item->destroy();
}

void SignalBase::disconnectInstance(void* object)
{
    connectionItem* item = m_first;
    while (item) {
        // Ending an item frees only it and its partner, which lies in a
        // client's list: the next item stays.
        connectionItem* next = item->next;
        if (!item->dead && item->function && item->function->isInstance(object))
            item->destroy();
        item = next;
    }
}

void SignalBase::disconnectGlobalCallback(void* f)
{
    connectionItem* item = m_first;
    while (item) {
        // Ending an item frees only it and its partner, which lies in a
        // client's list: the next item stays.
        connectionItem* next = item->next;
        if (!item->dead && item->function && item->function->isGlobalFunction(f))
            item->destroy();
        item = next;
    }
}

SignalBase::connectionItem* SignalBase::findInstance(void* object) const
{
    for (connectionItem* item = m_first; item; item = item->next)
        if (!item->dead && item->function && item->function->isInstance(object))
            return item;
    return nullptr;
}

SignalBase::connectionItem* SignalBase::findGlobalCallback(void* f) const
{
    for (connectionItem* item = m_first; item; item = item->next)
        if (item->function && item->function->isGlobalFunction(f))
            return item;
    return nullptr;
}

int SignalBase::numConnections() const
{
    int n = 0;
    for (connectionItem* item = m_first; item; item = item->next)
        ++n;
    return n;
}

void SignalBase::block(Connection* c)
{
    if (connectionItem* item = find(c))
        item->block();
}

void SignalBase::unblock(Connection* c)
{
    if (connectionItem* item = find(c))
        item->unblock();
}

void SignalBase::blockAll()
{
    for (connectionItem* item = m_first; item; item = item->next)
        item->block();
}

void SignalBase::unblockAll()
{
    for (connectionItem* item = m_first; item; item = item->next)
        item->unblock();
}

bool SignalBase::isBlocked(Connection* c) const
{
    connectionItem* item = find(c);
    return !item || item->isBlocked();
}

SignalClient::~SignalClient() = default;

}  // namespace krRTB

// ---- pointer tracking ----------------------------------------------------

namespace {

krUtil::PointerSignal gPointerInit;
krUtil::PointerSignal gPointerAcquire;
krUtil::PointerSignal gPointerRelease;
krUtil::PointerSignal gPointerDelete;

}  // namespace

namespace krUtil {

PointerSignal& getPointerInitSignal()
{
    return gPointerInit;
}

PointerSignal& getPointerAcquireSignal()
{
    return gPointerAcquire;
}

PointerSignal& getPointerReleaseSignal()
{
    return gPointerRelease;
}

PointerSignal& getPointerDeleteSignal()
{
    return gPointerDelete;
}

}  // namespace krUtil
