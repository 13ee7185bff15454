// The signals of UI entities.
//
// UI errors leave through message delivery by design, so the firing here
// releases each connection's pin also when a handler throws: a connection
// removed later is then really freed. Connections of an entity are made
// with its own signal client as the receiving end, so that they end when
// the entity dies.
#pragma once

#include "Base/Utility/Signal.h"

namespace krUI {

template <class A>
class Signal : public krRTB::SignalArg<A> {
    using Item = krRTB::SignalBase::connectionItem;

    // Releases a pin on every way out of a handler.
    struct Pin {
        explicit Pin(Item* i) : item(i) { item->lock(); }
        ~Pin() { item->unlock(); }
        Pin(const Pin&) = delete;
        Pin& operator=(const Pin&) = delete;
        Item* item;
    };

public:
    Signal() = default;

    using krRTB::SignalArg<A>::connect;

    // Connects receiver->method with `client` as the receiving end.
    template <class T>
    krRTB::Connection* connect(T* receiver, std::type_identity_t<void (T::*)(A)> method,
                               krRTB::SignalClient& client)
    {
        return this->addCallback(new krRTB::FunctionArgMember<A, T>(receiver, method), client);
    }

    void emit(A a)
    {
        Item* item = this->m_first;
        while (item) {
            Item* next;
            {
                Pin pin(item);
                if (!item->dead && item->blockCount <= 0 && item->function)
                    static_cast<krRTB::FunctionArg<A>*>(item->function)->call(static_cast<A&>(a));
                next = item->next;
            }
            item = next;
        }
    }
    void operator()(A a) { emit(static_cast<A&>(a)); }
};

}  // namespace krUI
