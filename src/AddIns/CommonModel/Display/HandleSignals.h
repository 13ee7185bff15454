// Signals of four and five arguments for handles that report a manipulator,
// the call, the event and more; member receivers only.
#pragma once

#include <type_traits>

#include "Base/Utility/Signal.h"

namespace epCommonModel {

// A signal whose receivers are member functions of four arguments. connect() wraps object and
// method in a functor for the base class, and emit() calls each functor that fire() passes to the
// lambda.
template <class A, class B, class C, class D>
class Signal4Args : public krRTB::SignalBase {
public:
    // type_identity_t keeps the method out of deduction, so T comes from object alone and a method
    // inherited from a base of T still converts.
    template <class T>
    krRTB::Connection* connect(T* object, std::type_identity_t<void (T::*)(A, B, C, D)> method)
    {
        return connectFunctor(object, new krRTB::Function4ArgsMember<A, B, C, D, T>(object, method));
    }
    // Declared again because the template overload below would otherwise hide the base's version.
    void disconnect(krRTB::Connection* c) { SignalBase::disconnect(c); }
    template <class T, class = std::enable_if_t<std::is_class_v<T>>>
    void disconnect(T* object)
    {
        disconnectInstance(static_cast<void*>(object));
    }
    // Arguments are passed on as lvalues, never moved, so one receiver cannot empty them for the
    // next; a reference type A collapses to itself.
    void emit(A a, B b, C c, D d)
    {
        fire<krRTB::Function4Args<A, B, C, D>>([&](krRTB::Function4Args<A, B, C, D>* f) {
            f->call(static_cast<A&>(a), static_cast<B&>(b), static_cast<C&>(c), static_cast<D&>(d));
        });
    }
};

// The same scheme as Signal4Args with a fifth argument.
template <class A, class B, class C, class D, class E>
class Signal5Args : public krRTB::SignalBase {
public:
    template <class T>
    krRTB::Connection* connect(T* object, std::type_identity_t<void (T::*)(A, B, C, D, E)> method)
    {
        return connectFunctor(object, new krRTB::Function5ArgsMember<A, B, C, D, E, T>(object, method));
    }
    void disconnect(krRTB::Connection* c) { SignalBase::disconnect(c); }
    template <class T, class = std::enable_if_t<std::is_class_v<T>>>
    void disconnect(T* object)
    {
        disconnectInstance(static_cast<void*>(object));
    }
    void emit(A a, B b, C c, D d, E e)
    {
        fire<krRTB::Function5Args<A, B, C, D, E>>([&](krRTB::Function5Args<A, B, C, D, E>* f) {
            f->call(static_cast<A&>(a), static_cast<B&>(b), static_cast<C&>(c), static_cast<D&>(d),
                    static_cast<E&>(e));
        });
    }
};

}  // namespace epCommonModel
