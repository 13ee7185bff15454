// The steps every concrete layer effect shares: creation under its fixed
// name, copying into a clone target, and its two stored layouts (the
// oldest applied through the setters, the current one written as is).
#pragma once

#include <cstddef>
#include <cstdint>

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/PropertyMembers.h"

namespace epIllustration {
namespace effectpattern {

template <class C>
kr::Reference<C> create(epKernel::Group* group, int flags, const kr::Reference<epKernel::EntityType>& t,
                        const char* name)
{
    if (group && (t.isNull() || !group->isAllowed(*t)))
        return kr::Reference<C>();
    kr::Reference<C> made = epDC::dcCreateMember<C>(group, flags);
    made->setName(krString::intern_dynamic(krString::IString(name, krString::UTF8Encoding)), 0);
    return made;
}

template <class C>
kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context, const kr::Reference<epKernel::EntityType>& t)
{
    return epDC::dcCloneEntity<C>(context, epDC::dcCloneOwner(context), t.get());
}

// One stored member of a filter: its name, its place and the setter the
// oldest layout hands the value to (an "Int" or a "Float" one).
template <class C>
struct IntMember {
    const char* name;
    int64_t offset;
    void (C::*setter)(int);
    void (C::*floatSetter)(float) = nullptr;
};

template <class C, size_t N>
void addSchemas(epKernel::AddIn* addIn, epKernel::EntityType* t, const IntMember<C> (&members)[N])
{
    kr::Reference<epKernel::MemberDescHelper> r1 =
        epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaReadOnly, t, true);
    const int refFlags = epKernel::kMemberPersistent | epKernel::kMemberTransacted | epKernel::kMemberObsolete;
    for (const IntMember<C>& m : members) {
        if (m.floatSetter)
            r1->addMember(new epKernel::PropRefMemberDesc<float, C>(krString::CString(m.name), "Float", addIn, 0,
                                                                     m.floatSetter, refFlags));
        else
            r1->addMember(new epKernel::PropRefMemberDesc<int32_t, C>(krString::CString(m.name), "Int", addIn, 0,
                                                                       m.setter, refFlags));
    }
    kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
        2, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, t, true);
    const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
    for (const IntMember<C>& m : members)
        r2->addExplicitMemDesc(m.name, m.floatSetter ? "Float" : "Int", m.offset, -1, flags);
}

}  // namespace effectpattern
}  // namespace epIllustration
