// The steps every concrete layer effect shares: its type slot and
// registration, creation under its fixed name, copying into a clone
// target, and, from its table of settings, its two stored layouts (the
// oldest applied through the setters, the current one written as is), its
// undo state and the copy of its settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/EffectFilters/EffectFilterFields.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "Kernel/Transactions/Transactions.h"

namespace epIllustration {
namespace effectpattern {

// The registered type of C; null until its registration.
template <class C> kr::Reference<epKernel::EntityType>& typeSlot()
{
    static kr::Reference<epKernel::EntityType> slot;
    return slot;
}

// C's type, or the base's before C is registered.
template <class C> const epKernel::EntityType& typeOr(const epKernel::EntityType& fallback)
{
    const kr::Reference<epKernel::EntityType>& t = typeSlot<C>();
    return t.isNull() ? fallback : *t;
}

template <class C> kr::Reference<C> create(epKernel::Group* group, int flags, const char* name)
{
    const kr::Reference<epKernel::EntityType>& t = typeSlot<C>();
    if (group && (t.isNull() || !group->isAllowed(*t)))
        return kr::Reference<C>();
    kr::Reference<C> made = epDC::dcCreateMember<C>(group, flags);
    made->setName(krString::intern_dynamic(krString::IString(name, krString::UTF8Encoding)), 0);
    return made;
}

template <class C> kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<C>(context, epDC::dcCloneOwner(context), typeSlot<C>().get());
}

// A setting of stored type T (its value type typeName) at the offset,
// whose setter the oldest layout and copies go through.
template <class T, class C, class A>
Field<C> field(const char* name, const char* typeName, int64_t offset, void (C::*setter)(A))
{
    Field<C> f{name, typeName, offset, sizeof(T), nullptr, nullptr};
    f.oldest = [name, typeName, setter](epKernel::AddIn* addIn) -> epKernel::MemberDescBase* {
        const int flags =
            epKernel::kMemberPersistent | epKernel::kMemberTransacted | epKernel::kMemberObsolete;
        return new epKernel::PropRefMemberDesc<T, C>(krString::CString(name), typeName, addIn, 0, setter,
                                                     flags);
    };
    f.copy = [offset, setter](C& to, const C& from) {
        T v;
        std::memcpy(static_cast<void*>(&v), reinterpret_cast<const char*>(&from) + offset, sizeof(T));
        (to.*setter)(v);
    };
    return f;
}

// Registers C with its creator. With a table, the oldest layout (release
// 1, build 0) and the current one (release 4, build 1); without, one
// layout of the shared settings only.
template <class C> bool registerFilter(epKernel::AddIn* addIn, const char* name)
{
    static epKernel::Creator<C> creator;
    if (!epDC::dcRegisterEntityType(typeSlot<C>(), name, addIn, "EffectFilter", &creator))
        return false;
    epKernel::EntityType* t = typeSlot<C>().get();
    if constexpr (requires { C::storedFields(); }) {
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion1, epKernel::eSchemaReadOnly, t, true);
        for (const Field<C>& f : C::storedFields())
            r1->addMember(f.oldest(addIn));
        kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
            2, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, t, true);
        const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
        for (const Field<C>& f : C::storedFields())
            r2->addExplicitMemDesc(f.name, f.typeName, f.offset, -1, flags);
    } else if constexpr (requires { C::registerSchemas(addIn, t); }) {
        C::registerSchemas(addIn, t);
    } else {
        epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion2,
                                                         epKernel::eSchemaWritten, t, true);
    }
    return true;
}

// Every setting of the table from the source, through the setters.
template <class C> void copyFields(C& to, const C& from)
{
    for (const Field<C>& f : C::storedFields())
        f.copy(to, from);
}

template <class C> kr::Reference<epKernel::ITxnState> FieldsTxnState<C>::create()
{
    return kr::Reference<epKernel::ITxnState>(new FieldsTxnState<C>());
}

template <class C> bool FieldsTxnState<C>::cache(void* object, ETxnStateType type)
{
    if (!EffectFilterTxnState::cache(object, type))
        return false;
    const auto* f = static_cast<const C*>(static_cast<epKernel::TransactedObject*>(object));
    m_bytes.clear();
    for (const Field<C>& d : C::storedFields()) {
        const unsigned char* at = reinterpret_cast<const unsigned char*>(f) + d.offset;
        m_bytes.insert(m_bytes.end(), at, at + d.size);
    }
    return true;
}

template <class C> bool FieldsTxnState<C>::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!EffectFilterTxnState::restore(object, status, type))
        return false;
    auto* f = static_cast<C*>(static_cast<epKernel::TransactedObject*>(object));
    bool changed = false;
    size_t at = 0;
    for (const Field<C>& d : C::storedFields()) {
        if (at + d.size > m_bytes.size())
            break;
        unsigned char* live = reinterpret_cast<unsigned char*>(f) + d.offset;
        unsigned char* kept = m_bytes.data() + at;
        changed = changed || std::memcmp(live, kept, d.size) != 0;
        for (size_t i = 0; i < d.size; ++i)
            std::swap(live[i], kept[i]);
        at += d.size;
    }
    if (changed) {
        f->txnModify();
        f->modified(epKernel::Entity::eVisibility, nullptr);
    }
    return true;
}

} // namespace effectpattern
} // namespace epIllustration

// The definitions every concrete filter repeats: its type, creation under
// its fixed name, cloning, destruction and the end of its undo life.
#define KR_EFFECT_FILTER_COMMON(Class, Name)                                                                   \
    const epKernel::EntityType& Class::type() { return effectpattern::typeOr<Class>(EffectFilter::type()); } \
    const epKernel::EntityType& Class::getType() const { return type(); }                                    \
    kr::Reference<Class> Class::create(epKernel::Group* group, int flags)                                    \
    {                                                                                                        \
        return effectpattern::create<Class>(group, flags, Name);                                             \
    }                                                                                                        \
    kr::Reference<epKernel::Entity> Class::createEntity(epKernel::Group* group, int flags)                   \
    {                                                                                                        \
        return kr::Reference<epKernel::Entity>(create(group, flags).get());                                  \
    }                                                                                                        \
    kr::Reference<epKernel::Entity> Class::clone(epKernel::CloneContext& context)                            \
    {                                                                                                        \
        return effectpattern::clone<Class>(context);                                                         \
    }                                                                                                        \
    void Class::txnDestroy() { Entity::txnDestroy(); }                                                       \
    Class::~Class() = default;

// The constructors of a filter with a table of settings: both install its
// undo state.
#define KR_EFFECT_FILTER_CONSTRUCTORS(Class, State)                                             \
    Class::Class() { defineTxnStateCreator(&State::create); }                                   \
    Class::Class(epKernel::IPFContext& context) : EffectFilter(context)                         \
    {                                                                                           \
        defineTxnStateCreator(&State::create);                                                  \
    }
