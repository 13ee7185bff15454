// The signals of the UI model.
//
// UI errors leave through signal delivery by design, so the firing here
// releases each connection's pin also when a handler throws: a connection
// removed later is then really freed. Receivers connect with a signal client
// of their own as the receiving end, so that connections end when they die.
#pragma once

#include <type_traits>

#include "Base/Utility/Signal.h"

namespace krUI {

namespace detail {

using SignalItem = krRTB::SignalBase::connectionItem;

// Releases a pin on every way out of a handler.
struct SignalPin {
    explicit SignalPin(SignalItem* i) : item(i) { item->lock(); }
    ~SignalPin() { item->unlock(); }
    SignalPin(const SignalPin&) = delete;
    SignalPin& operator=(const SignalPin&) = delete;
    SignalItem* item;
};

// Calls every live, unblocked connection from `first` on, newest first.
template <class Fn, class Invoke>
void fireGuarded(SignalItem* first, Invoke&& invoke)
{
    SignalItem* item = first;
    while (item) {
        SignalItem* next;
        {
            SignalPin pin(item);
            if (!item->dead && item->blockCount <= 0 && item->function)
                invoke(static_cast<Fn*>(item->function));
            next = item->next;
        }
        item = next;
    }
}

}  // namespace detail

class Signal0 : public krRTB::SignalVoid {
public:
    using krRTB::SignalVoid::connect;
    template <class T>
    krRTB::Connection* connect(T* receiver, std::type_identity_t<void (T::*)()> method, krRTB::SignalClient& client)
    {
        return this->addCallback(new krRTB::FunctionVoidMember<T>(receiver, method), client);
    }
    void emit()
    {
        detail::fireGuarded<krRTB::FunctionVoid>(this->m_first, [](krRTB::FunctionVoid* f) { f->call(); });
    }
    void operator()() { emit(); }
};

template <class A>
class Signal : public krRTB::SignalArg<A> {
public:
    using krRTB::SignalArg<A>::connect;
    template <class T>
    krRTB::Connection* connect(T* receiver, std::type_identity_t<void (T::*)(A)> method,
                               krRTB::SignalClient& client)
    {
        return this->addCallback(new krRTB::FunctionArgMember<A, T>(receiver, method), client);
    }
    void emit(A a)
    {
        detail::fireGuarded<krRTB::FunctionArg<A>>(
            this->m_first, [&a](krRTB::FunctionArg<A>* f) { f->call(static_cast<A&>(a)); });
    }
    void operator()(A a) { emit(static_cast<A&>(a)); }
};

template <class A, class B>
class Signal2 : public krRTB::Signal2Args<A, B> {
public:
    using krRTB::Signal2Args<A, B>::connect;
    template <class T>
    krRTB::Connection* connect(T* receiver, std::type_identity_t<void (T::*)(A, B)> method,
                               krRTB::SignalClient& client)
    {
        return this->addCallback(new krRTB::Function2ArgsMember<A, B, T>(receiver, method), client);
    }
    void emit(A a, B b)
    {
        detail::fireGuarded<krRTB::Function2Args<A, B>>(this->m_first, [&](krRTB::Function2Args<A, B>* f) {
            f->call(static_cast<A&>(a), static_cast<B&>(b));
        });
    }
    void operator()(A a, B b) { emit(static_cast<A&>(a), static_cast<B&>(b)); }
};

template <class A, class B, class C>
class Signal3 : public krRTB::Signal3Args<A, B, C> {
public:
    using krRTB::Signal3Args<A, B, C>::connect;
    template <class T>
    krRTB::Connection* connect(T* receiver, std::type_identity_t<void (T::*)(A, B, C)> method,
                               krRTB::SignalClient& client)
    {
        return this->addCallback(new krRTB::Function3ArgsMember<A, B, C, T>(receiver, method), client);
    }
    void emit(A a, B b, C c)
    {
        detail::fireGuarded<krRTB::Function3Args<A, B, C>>(this->m_first, [&](krRTB::Function3Args<A, B, C>* f) {
            f->call(static_cast<A&>(a), static_cast<B&>(b), static_cast<C&>(c));
        });
    }
    void operator()(A a, B b, C c) { emit(static_cast<A&>(a), static_cast<B&>(b), static_cast<C&>(c)); }
};

}  // namespace krUI
