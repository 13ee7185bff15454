/*
 * Gives three value entities (boolean, integer, double) and their common base a registered type, a
 * stored form, cloning and undo. Each class keeps its type in a static slot that registration
 * fills; creation, cloning and type queries then go through that slot or through the shared steps
 * of DCEntityPattern.h. DCBaseData has to be registered before the three, since they name it as
 * their base. A change of value goes through setVal, which opens the transaction before it writes,
 * while cloning and undo write the value directly. One macro generates the bodies of the three
 * classes, so an edit there changes all of them.
 */
#include "AddIns/DesignCapture/Graph/DCData.h"

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"

#include <cstddef>
#include <type_traits>
#include <utility>

#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/PropertyMembers.h"

namespace epDC {

using epKernel::Entity;

// Reaches the value members for their stored form.
struct DCValueDataAccess {
    // C has to be the class that declares m_value, because the byte offset found here is what the
    // schema members use to find the value inside an entity. The member is private, and the value
    // classes name this struct as a friend.
    template <class C>
    static int64_t offset()
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        return static_cast<int64_t>(offsetof(C, m_value));
#pragma GCC diagnostic pop
    }
    // Writes the value without setVal, so no transaction is opened. deepCopy uses it on a copy
    // that dcCloneEntity has made non-transactable for the time being.
    template <class C>
    static void copy(C* to, const C* from)
    {
        to->m_value = from->m_value;
    }
};

namespace {

// Every C gets its own slot, null until dcDataRegister fills it. It is returned by non-const
// reference so that dcRegisterEntityType can store the new type in it.
template <class C>
kr::Reference<epKernel::EntityType>& dcDataTypeOf()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// Falls back to Entity's type while C is unregistered, so type() can return a reference at any
// time. A clone made that early would ask its owner group about Entity rather than about C.
template <class C>
const epKernel::EntityType& dcDataTypeOrEntity()
{
    const kr::Reference<epKernel::EntityType>& t = dcDataTypeOf<C>();
    return t.isNull() ? *Entity::type() : *t;
}

// False means that the registry refused the type. The slot is filled even then: it keeps the
// earlier type, or takes the new one if it was empty.
template <class C>
bool dcDataRegister(epKernel::AddIn* addIn, const char* name, const char* base)
{
    // The type receives this creator's address, so the creator must outlive the call. Being static
    // in a template, it is also separate for each C.
    static epKernel::Creator<C> creator;
    return dcRegisterEntityType(dcDataTypeOf<C>(), name, addIn, base, &creator);
}

// Older files stored the value as a property object; reading one hands the
// value to `setVal`.
template <class C, class T>
void dcDataRegisterPropertyRevision(epKernel::AddIn* addIn, int revision, epKernel::ESchemaVersion version,
                                    const char* member, const char* valueType)
{
    // Read-only: documents with this revision can be opened, but new ones are written in the
    // revision marked eSchemaWritten.
    kr::Reference<epKernel::MemberDescHelper> older = epKernel::MemberDescHelper::registerEntitySchema(
        revision, version, epKernel::eSchemaReadOnly, dcDataTypeOf<C>().get(), true);
    // A value read this way passes through setVal, so one equal to the default, such as 0 for an
    // integer, returns early and leaves the member as constructed.
    older->addMember(new epKernel::PropRefMemberDesc<T, C>(
        krString::CString(member), valueType, addIn, DCValueDataAccess::offset<C>(), &C::setVal,
        epKernel::kMemberPersistent | epKernel::kMemberTransacted | epKernel::kMemberObsolete));
}

// Registers the type and then its stored revisions. The value's C++ type is taken from getVal, so
// it cannot drift from the class. A boolean ends up with revisions 0, 1 and 2, an integer or a
// double with 1 and 2.
template <class C>
bool dcDataRegisterValue(epKernel::AddIn* addIn, const char* name, const char* member, const char* valueType)
{
    // Leaving here on a refused type keeps a second call from adding the same revisions again.
    if (!dcDataRegister<C>(addIn, name, "epDC::DCBaseData"))
        return false;
    using T = decltype(std::declval<C>().getVal());
    // The boolean's first two revisions store alike; the others began at 1.
    if (std::is_same_v<T, bool>)
        dcDataRegisterPropertyRevision<C, T>(addIn, 0, epKernel::eSchemaVersion1, member, valueType);
    dcDataRegisterPropertyRevision<C, T>(addIn, 1, epKernel::eSchemaVersion2, member, valueType);
    // The written revision describes the member by its offset and names no setter, unlike the
    // older ones. A new stored form needs a new revision beside these, or documents already saved
    // with revision 2 would be read by the wrong description.
    kr::Reference<epKernel::MemberDescHelper> current = epKernel::MemberDescHelper::registerEntitySchema(
        2, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, dcDataTypeOf<C>().get(), true);
    current->addExplicitMemDesc(krString::CString(member), valueType, DCValueDataAccess::offset<C>(), -1,
                                epKernel::kMemberPersistent | epKernel::kMemberTransacted);
    return true;
}

}  // namespace

// ---- the base ---------------------------------------------------------------------------

kr::Reference<epKernel::ITxnState> DCBaseData::DCBaseDataTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new DCBaseDataTxnState());
}

DCBaseData::DCBaseDataTxnState::~DCBaseDataTxnState() = default;

// The base has no field of its own to save, so the work is Entity's. The typed snapshots call this
// first and add their value only if it succeeds.
bool DCBaseData::DCBaseDataTxnState::cache(void* object, ETxnStateType type)
{
    return EntityTxnState::cache(object, type);
}

bool DCBaseData::DCBaseDataTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    return EntityTxnState::restore(object, status, type);
}

// The snapshot's creator is set in the constructor. A value class's constructor runs after this
// one and sets its own, whose snapshot also carries the value.
DCBaseData::DCBaseData()
{
    defineTxnStateCreator(&DCBaseDataTxnState::create);
}

// Neither constructor delegates to the other, so this one has to set the creator too; without it,
// entities built from a context would lack the base's snapshot.
DCBaseData::DCBaseData(epKernel::IPFContext& context) : Entity(context)
{
    defineTxnStateCreator(&DCBaseDataTxnState::create);
}

DCBaseData::~DCBaseData() = default;

// Registers two revisions without members, since the class adds no stored field: 0 can be read, 1
// is the one written. A refused type returns before them, so they are not added twice.
bool DCBaseData::registerType(epKernel::AddIn* addIn)
{
    if (!dcDataRegister<DCBaseData>(addIn, "epDC::DCBaseData", "Entity"))
        return false;
    epKernel::EntityType* t = dcDataTypeOf<DCBaseData>().get();
    epKernel::MemberDescHelper::registerEntitySchema(0, epKernel::eSchemaVersion1, epKernel::eSchemaReadOnly, t, true);
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion2, epKernel::eSchemaWritten, t, true);
    return true;
}

const epKernel::EntityType& DCBaseData::type()
{
    return dcDataTypeOrEntity<DCBaseData>();
}

const epKernel::EntityType& DCBaseData::getType() const
{
    return type();
}

// With flags 2 the entity is transactable, with 0 or 1 it is not. The caller's reference keeps the
// entity alive even when the group refuses it.
kr::Reference<DCBaseData> DCBaseData::create(epKernel::Group* group, int flags)
{
    return dcCreateMember<DCBaseData>(group, flags);
}

// The temporary reference from create lives until the end of the statement, so the entity stays
// counted while the second reference takes hold.
kr::Reference<Entity> DCBaseData::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<Entity>(create(group, flags).get());
}

// Gives a null reference when the owner is a group that does not allow this type. An owner that is
// no group comes out of dcCloneOwner as null, and the check is skipped.
kr::Reference<Entity> DCBaseData::clone(epKernel::CloneContext& context)
{
    return dcCloneEntity<DCBaseData>(context, dcCloneOwner(context), &type());
}

void DCBaseData::deepCopy(epKernel::CloneContext& context)
{
    Entity::deepCopy(context);
}

// ---- the typed values -------------------------------------------------------------------

#define DC_VALUE_DATA_DEFINE(Name, T, member, valueType)                                      \
    Name::Name()                                                                              \
    {                                                                                         \
        defineTxnStateCreator(&Name##TxnState::create);                                       \
    }                                                                                         \
    Name::Name(epKernel::IPFContext& context) : DCBaseData(context)                           \
    {                                                                                         \
        defineTxnStateCreator(&Name##TxnState::create);                                       \
    }                                                                                         \
    Name::~Name() = default;                                                                  \
    bool Name::registerType(epKernel::AddIn* addIn)                                           \
    {                                                                                         \
        return dcDataRegisterValue<Name>(addIn, "epDC::" #Name, member, valueType);           \
    }                                                                                         \
    const epKernel::EntityType& Name::type() { return dcDataTypeOrEntity<Name>(); }           \
    const epKernel::EntityType& Name::getType() const { return type(); }                      \
    kr::Reference<Name> Name::create(epKernel::Group* group, int flags)                       \
    {                                                                                         \
        return dcCreateMember<Name>(group, flags);                                              \
    }                                                                                         \
    kr::Reference<Entity> Name::createEntity(epKernel::Group* group, int flags)               \
    {                                                                                         \
        return kr::Reference<Entity>(create(group, flags).get());                             \
    }                                                                                         \
    Name* Name::getAs##Name(Entity* entity) { return dynamic_cast<Name*>(entity); }           \
    /* IEEE comparison: a NaN is always a change, -0.0 equals +0.0. */                        \
    void Name::setVal(T value)                                                                \
    {                                                                                         \
        if (value == m_value)                                                                 \
            return;                                                                           \
        transact(1);                                                                          \
        m_value = value;                                                                      \
    }                                                                                         \
    kr::Reference<Entity> Name::clone(epKernel::CloneContext& context)                       \
    {                                                                                         \
        return dcCloneEntity<Name>(context, dcCloneOwner(context), &type());                  \
    }                                                                                         \
    void Name::deepCopy(epKernel::CloneContext& context)                                      \
    {                                                                                         \
        DCBaseData::deepCopy(context);                                                        \
        if (auto* source = dynamic_cast<Name*>(context.getSource()))                          \
            DCValueDataAccess::copy(this, source);                                            \
    }

// For the three classes, setVal calls transact before it writes, so that the snapshot can take the
// old value: going from 3 to 7 saves 3, while setting 3 again opens nothing. deepCopy copies the
// base first, then the value; a source of another class leaves the default in place. The member
// name and value type given here serve both the older revisions and the written one, so changing
// them affects the reading of existing documents too.
DC_VALUE_DATA_DEFINE(DCBoolData, bool, "m_bool", "Bool")
DC_VALUE_DATA_DEFINE(DCIntData, int32_t, "m_int", "Int")
DC_VALUE_DATA_DEFINE(DCDoubleData, double, "m_double", "Double")

#undef DC_VALUE_DATA_DEFINE

}  // namespace epDC
