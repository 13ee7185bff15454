// Signals: lists of connections whose callbacks run when the signal fires.
//
// Connections are called newest first. A callback may connect, disconnect
// (itself or others) or destroy the signal while it fires: every item is
// pinned while its callback runs, an item destroyed while pinned is only
// marked dead and freed by its last unpin, and the next item is read after
// the call. A receiver derived from SignalClient keeps a partner of each of
// its connections, so that whichever side goes first ends the connection on
// both. No locking: a signal and its clients are used by one thread at a
// time (AsyncSignal carries a firing to another thread).
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "Base/Utility/Function.h"
#include "Base/Utility/krTypes.h"

namespace krRTB {

class SignalClient;

// Opaque handle of one connection; valid until the connection ends.
class Connection {
protected:
    Connection() = default;
};

class PLINTHAR_API SignalBase {
public:
    struct PLINTHAR_API connectionItem : Connection {
        explicit connectionItem(SignalBase* owner = nullptr);
        connectionItem(const connectionItem&) = default;
        connectionItem& operator=(const connectionItem&) = default;
        ~connectionItem();

        void lock() { ++lockCount; }
        void unlock()
        {
            if (--lockCount == 0 && dead)
                destroy();
        }
        void block() { ++blockCount; }
        void unblock() { --blockCount; }
        bool isBlocked() const { return blockCount > 0; }
        // Ends the connection on both sides; a pinned item is only marked dead.
        void destroy();

        connectionItem* next;
        connectionItem* prev;
        FunctionBase* function;  // owned; null in a client's partner item
        SignalBase* signal;      // owning list; null once detached
        connectionItem* partner;
        uint16_t lockCount;
        int16_t blockCount;
        bool dead;

    private:
        void unlink();
    };

    ~SignalBase();

    // Takes ownership of `f`; the new connection is called first.
    Connection* addCallback(FunctionBase* f);
    void disconnect(Connection* c);
    void disconnectInstance(void* object);
    int numConnections() const;
    bool isConnected() const { return m_first != nullptr; }

    void block(Connection* c);
    void unblock(Connection* c);
    void blockAll();
    void unblockAll();
    bool isBlocked(Connection* c) const;

protected:
    constexpr SignalBase() : m_first(nullptr) {}
    // Connections belong to one signal: copies start empty and assignment
    // keeps the target's own.
    SignalBase(const SignalBase&) : m_first(nullptr) {}
    SignalBase& operator=(const SignalBase&) { return *this; }

    Connection* addCallback(FunctionBase* f, SignalClient& client);
    connectionItem* findInstance(void* object) const;
    connectionItem* findGlobalCallback(void* f) const;
    void disconnectGlobalCallback(void* f);
    connectionItem* find(Connection* c) const;

    template <class Receiver>
    Connection* connectFunctor(Receiver* receiver, FunctionBase* f);

    // Fires every live, unblocked item with `invoke(functor)`.
    template <class Fn, class Invoke>
    void fire(Invoke&& invoke)
    {
        // Unpins on every way out: a callback that throws must not leave its
        // item pinned (it could then never be freed).
        struct Pin {
            connectionItem* item;
            explicit Pin(connectionItem* i) : item(i) { item->lock(); }
            Pin(const Pin&) = delete;
            Pin& operator=(const Pin&) = delete;
            ~Pin() { item->unlock(); }
        };
        connectionItem* item = m_first;
        while (item) {
            connectionItem* next;
            {
                Pin pin(item);
                if (!item->dead && item->blockCount <= 0 && item->function)
                    invoke(static_cast<Fn*>(item->function));
                next = item->next;
            }
            item = next;
        }
    }

    connectionItem* m_first;

    friend class SignalClient;
    friend struct connectionItem;
};

// Receiver base: its connections end when it is destroyed.
class PLINTHAR_API SignalClient {
public:
    SignalClient() = default;
    // A copy is a new receiver without connections.
    SignalClient(const SignalClient&) {}
    SignalClient& operator=(const SignalClient&) { return *this; }
    ~SignalClient();

    // Number of connections that name this receiver.
    int numSignalConnections() const { return m_connections.numConnections(); }

private:
    friend class SignalBase;
    SignalBase m_connections;
};

template <class Receiver>
Connection* SignalBase::connectFunctor(Receiver* receiver, FunctionBase* f)
{
    if constexpr (std::is_base_of_v<SignalClient, Receiver>)
        return addCallback(f, static_cast<SignalClient&>(*receiver));
    else
        return addCallback(f);
}

class SignalVoid : public SignalBase {
public:
    SignalVoid() = default;

    Connection* connect(void (*f)()) { return addCallback(new FunctionVoidGlobal(f)); }
    template <class T>
    Connection* connect(T* object, std::type_identity_t<void (T::*)()> method)
    {
        return connectFunctor(object, new FunctionVoidMember<T>(object, method));
    }
    void disconnect(Connection* c) { SignalBase::disconnect(c); }
    void disconnect(void (*f)()) { disconnectGlobalCallback(reinterpret_cast<void*>(f)); }
    template <class T, class = std::enable_if_t<std::is_class_v<T>>>
    void disconnect(T* object)
    {
        disconnectInstance(static_cast<void*>(object));
    }

    void emit()
    {
        fire<FunctionVoid>([](FunctionVoid* f) { f->call(); });
    }
    void operator()() { emit(); }
};

template <class A>
class SignalArg : public SignalBase {
public:
    using Argument = A;
    SignalArg() = default;

    Connection* connect(void (*f)(A)) { return addCallback(new FunctionArgGlobal<A>(f)); }
    template <class T>
    Connection* connect(T* object, std::type_identity_t<void (T::*)(A)> method)
    {
        return connectFunctor(object, new FunctionArgMember<A, T>(object, method));
    }
    void disconnect(Connection* c) { SignalBase::disconnect(c); }
    void disconnect(void (*f)(A)) { disconnectGlobalCallback(reinterpret_cast<void*>(f)); }
    template <class T, class = std::enable_if_t<std::is_class_v<T>>>
    void disconnect(T* object)
    {
        disconnectInstance(static_cast<void*>(object));
    }

    void emit(A a)
    {
        fire<FunctionArg<A>>([&a](FunctionArg<A>* f) { f->call(static_cast<A&>(a)); });
    }
    void operator()(A a) { emit(static_cast<A&>(a)); }
};

template <class A, class B>
class Signal2Args : public SignalBase {
public:
    using Argument1 = A;
    using Argument2 = B;
    Signal2Args() = default;

    Connection* connect(void (*f)(A, B)) { return addCallback(new Function2ArgsGlobal<A, B>(f)); }
    template <class T>
    Connection* connect(T* object, std::type_identity_t<void (T::*)(A, B)> method)
    {
        return connectFunctor(object, new Function2ArgsMember<A, B, T>(object, method));
    }
    void disconnect(Connection* c) { SignalBase::disconnect(c); }
    void disconnect(void (*f)(A, B)) { disconnectGlobalCallback(reinterpret_cast<void*>(f)); }
    template <class T, class = std::enable_if_t<std::is_class_v<T>>>
    void disconnect(T* object)
    {
        disconnectInstance(static_cast<void*>(object));
    }

    void emit(A a, B b)
    {
        fire<Function2Args<A, B>>(
            [&](Function2Args<A, B>* f) { f->call(static_cast<A&>(a), static_cast<B&>(b)); });
    }
    void operator()(A a, B b) { emit(static_cast<A&>(a), static_cast<B&>(b)); }
};

template <class A, class B, class C>
class Signal3Args : public SignalBase {
public:
    using Argument1 = A;
    using Argument2 = B;
    using Argument3 = C;
    Signal3Args() = default;

    Connection* connect(void (*f)(A, B, C)) { return addCallback(new Function3ArgsGlobal<A, B, C>(f)); }
    template <class T>
    Connection* connect(T* object, std::type_identity_t<void (T::*)(A, B, C)> method)
    {
        return connectFunctor(object, new Function3ArgsMember<A, B, C, T>(object, method));
    }
    void disconnect(Connection* c) { SignalBase::disconnect(c); }
    void disconnect(void (*f)(A, B, C)) { disconnectGlobalCallback(reinterpret_cast<void*>(f)); }
    template <class T, class = std::enable_if_t<std::is_class_v<T>>>
    void disconnect(T* object)
    {
        disconnectInstance(static_cast<void*>(object));
    }

    void emit(A a, B b, C c)
    {
        fire<Function3Args<A, B, C>>([&](Function3Args<A, B, C>* f) {
            f->call(static_cast<A&>(a), static_cast<B&>(b), static_cast<C&>(c));
        });
    }
    void operator()(A a, B b, C c) { emit(static_cast<A&>(a), static_cast<B&>(b), static_cast<C&>(c)); }
};

// A firing kept for later, to be delivered on another thread.
class PLINTHAR_API AsyncSignal {
public:
    AsyncSignal() = default;
    AsyncSignal(const AsyncSignal&) {}
    AsyncSignal& operator=(const AsyncSignal&) { return *this; }
    virtual ~AsyncSignal();
    // Fires the target signal as an emission does.
    virtual void deliver() = 0;
};

// Fires a one-argument signal S with a stored argument.
template <class S>
class AsyncSignalArg : public AsyncSignal {
public:
    using Stored = std::remove_cv_t<std::remove_reference_t<typename S::Argument>>;

    AsyncSignalArg(S* target, const Stored& argument) : m_target(target), m_argument(argument) {}
    void deliver() override
    {
        if (m_target)
            m_target->emit(m_argument);
    }
    S* target() const { return m_target; }
    const Stored& argument() const { return m_argument; }

private:
    S* m_target;
    Stored m_argument;
};

}  // namespace krRTB
