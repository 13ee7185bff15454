// The steps every stored class of the curve model shares: its type slot,
// registration under its stored names, schemas by revision, obsolete
// members read through "Property<%s>" types, creation in a group and
// copying into a clone target, the undo state and the recording setter.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>

#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "Kernel/DataModel/TransactedObject.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFReadInterface.h"

namespace epCommonModel {

// The registered type of C; null until its registration.
template <class C>
kr::Reference<epKernel::EntityType>& cmTypeSlot()
{
    static kr::Reference<epKernel::EntityType> slot;
    return slot;
}

// C's type, or `fallback` before C is registered, so that type tests of a
// class whose registration has not run yet still answer.
template <class C>
const epKernel::EntityType& cmTypeOr(const epKernel::EntityType& fallback)
{
    const kr::Reference<epKernel::EntityType>& t = cmTypeSlot<C>();
    return t.isNull() ? fallback : *t;
}

// Registers C under its stored names, with a creator when asked.
// A second registration keeps the first type (false).
template <class C, bool WithCreator>
bool cmRegisterType(epKernel::AddIn* addIn, CMType which)
{
    epKernel::ICreator* creator = nullptr;
    if constexpr (WithCreator) {
        static epKernel::Creator<C> made;
        creator = &made;
    }
    return epDC::dcRegisterEntityType(cmTypeSlot<C>(), names::typeName(which).asChar(), addIn,
                                      names::parentTypeName(which).asChar(), creator);
}

// A schema revision; `withBase` puts the base class's data first.
template <class C>
kr::Reference<epKernel::MemberDescHelper> cmSchema(int revision, int release, bool current, bool withBase = true)
{
    return epKernel::MemberDescHelper::registerEntitySchema(
        revision, static_cast<epKernel::ESchemaVersion>(release),
        current ? epKernel::eSchemaWritten : epKernel::eSchemaReadOnly, cmTypeSlot<C>().get(), withBase);
}

constexpr int kCMStoredFlags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;

// An obsolete member of an older revision: read as a "Property<valueType>"
// into a temporary and handed to the setter.
template <class T, class C, class Setter>
void cmAddObsoleteMember(epKernel::MemberDescHelper& schema, epKernel::AddIn* addIn, const char* member,
                         const char* valueType, Setter setter)
{
    schema.addMember(new epKernel::PropRefMemberDesc<T, C>(krString::CString(member), valueType, addIn, 0,
                                                           setter, kCMStoredFlags | epKernel::kMemberObsolete));
}

// A new C in the group; null when the group refuses C's type. Bit 1 of
// `flags` makes it transactable.
template <class C, class... Args>
kr::Reference<C> cmCreate(epKernel::Group* group, int flags, Args&&... args)
{
    if (group && !group->isAllowed(C::type()))
        return kr::Reference<C>();
    kr::Reference<C> made(new C(std::forward<Args>(args)...));
    if (group)
        group->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    made->setTransactable((flags & 2) != 0);
    made->notifyEntityCreated();
    return made;
}

template <class C>
kr::Reference<epKernel::Entity> cmClone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<C>(context, epDC::dcCloneOwner(context), &C::type());
}

// The object an undo state is handed, as C.
template <class C>
C* cmTxnObject(void* object)
{
    return static_cast<C*>(static_cast<epKernel::TransactedObject*>(object));
}

// The undo state of a stored class C over its base's state: the base caches
// and restores first. Derived supplies take(const C&), copying C's members,
// and swapWith(C&), exchanging them and sending what the restore changed.
template <class Derived, class C, class Base>
class CMTxnState : public Base {
public:
    static kr::Reference<epKernel::ITxnState> create() { return kr::Reference<epKernel::ITxnState>(new Derived()); }
    bool cache(void* object, epKernel::ITxnState::ETxnStateType type) override
    {
        if (!Base::cache(object, type))
            return false;
        static_cast<Derived*>(this)->take(*cmTxnObject<C>(object));
        return true;
    }
    bool restore(void* object, epKernel::ITxnState::ETxnStateStatus status,
                 epKernel::ITxnState::ETxnStateType type) override
    {
        if (!epKernel::needRestoreTxnState(status, type))
            return true;
        if (!Base::restore(object, status, type))
            return false;
        static_cast<Derived*>(this)->swapWith(*cmTxnObject<C>(object));
        return true;
    }
};

// Stores `value` in `owner`'s `member` behind an undo record. An equal
// value (by `same`) records nothing and answers false, so the caller sends
// its modification only when this answers true.
template <class T, class V, class Same = std::equal_to<>>
bool cmSetRecorded(epKernel::TransactedObject& owner, T& member, const V& value, Same same = Same())
{
    if (same(value, member))
        return false;
    owner.transact(1);
    member = value;
    return true;
}

// A reference to another stored entity, written as the kernel writes
// entity references (the target's packet first). Reading looks the target
// up among the entities read so far and hands it to the setter only when
// it is of the expected class.
template <class Owner, class Target>
class CMEntityRefMemberDesc : public epKernel::MemberDescBase {
public:
    using Getter = Target* (*)(const Owner&);
    using Setter = void (*)(Owner&, Target*);
    CMEntityRefMemberDesc(const char* name, const epKernel::Type* type, Getter get, Setter set, int flags)
        : MemberDescBase(krString::CString(name), type, 0, flags | epKernel::kMemberHasSet), m_get(get), m_set(set)
    {
        m_realTypeId = epKernel::pfKindReference;
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        const Owner* owner = dynamic_cast<const Owner*>(entity);
        if (!isPersistent() || !writer || !owner)
            return;
        const void* object = static_cast<const epKernel::Entity*>(m_get(*owner));
        writer->writeData(&object, m_type, epKernel::pfKindReference);
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        auto* binary = dynamic_cast<epKernel::PFBinReadInterface*>(reader);
        Owner* owner = dynamic_cast<Owner*>(entity);
        if (!isPersistent() || !binary || !owner)
            return;
        void* found = nullptr;
        uint64_t id = 0;
        binary->readEntityPointer(&found, m_type, id);
        if (Target* target = dynamic_cast<Target*>(static_cast<epKernel::Entity*>(found)))
            m_set(*owner, target);
    }
    using MemberDescBase::readData;

protected:
    ~CMEntityRefMemberDesc() override = default;

private:
    Getter m_get;
    Setter m_set;
};

// The members every stored class defines alike: its type (the fallback
// until it is registered), the creator's factory and the copy.
#define CM_DEFINE_TYPE(C, fallback)                                                  \
    const epKernel::EntityType& C::type() { return cmTypeOr<C>(fallback); }          \
    const epKernel::EntityType& C::getType() const { return type(); }

#define CM_DEFINE_CREATE_ENTITY(C)                                                   \
    kr::Reference<epKernel::Entity> C::createEntity(epKernel::Group* group, int flags) \
    {                                                                                \
        return kr::Reference<epKernel::Entity>(create(group, flags).get());          \
    }

#define CM_DEFINE_CLONE(C)                                                           \
    kr::Reference<epKernel::Entity> C::clone(epKernel::CloneContext& context) { return cmClone<C>(context); }

// The byte offset of a member for its stored form.
#define CM_MEMBER_OFFSET(Class, member)                                                      \
    ([] {                                                                                    \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") \
        return static_cast<int64_t>(offsetof(Class, member));                               \
        _Pragma("GCC diagnostic pop")                                                        \
    }())

}  // namespace epCommonModel
