// Stored numbers that bound how much a class builds (lines, grids, block
// sizes): a file holding one out of range is damaged, and its read fails
// instead of leaving the value to whatever draws it later.
#pragma once

#include <cstdint>
#include <utility>

#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "curvewright_export.h"

namespace epCommonModel {

// Fails the read with one diagnostic naming the member.
CURVEWRIGHT_API void cmRefuseRead(epKernel::IPFReadInterface* reader, const krString::CString& member);

// True when v is finite and above zero; finite and not below zero.
CURVEWRIGHT_API bool cmPositiveFinite(double v);
CURVEWRIGHT_API bool cmNonNegativeFinite(double v);

template <class T>
void cmCheckRead(epKernel::IPFReadInterface* reader, epKernel::Entity* entity, int64_t offset, bool (*ok)(T),
                 const krString::CString& member)
{
    if (!reader || !entity || !reader->good() || offset <= 0)
        return;
    if (!ok(*static_cast<const T*>(epKernel::MemberDescBase::getMember(entity, offset))))
        cmRefuseRead(reader, member);
}

// A plain member of type T, checked once read.
template <class T>
class CMCheckedMemberDesc : public epKernel::ExplicitMemberDesc {
public:
    CMCheckedMemberDesc(const char* name, const char* typeName, int64_t offset, bool (*ok)(T), int flags)
        : ExplicitMemberDesc(krString::CString(name), epKernel::TypeRegistry::get()->getType(typeName), offset, -1,
                             flags),
          m_ok(ok)
    {
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        ExplicitMemberDesc::readData(reader, entity);
        cmCheckRead(reader, entity, m_offset, m_ok, getName());
    }
    using ExplicitMemberDesc::readData;

private:
    bool (*m_ok)(T);
};

// An older revision's property member: handed to the setter, then the
// member the setter filled (at `offset`) is checked.
template <class T, class C>
class CMCheckedObsoleteDesc : public epKernel::PropRefMemberDesc<T, C> {
public:
    template <class Setter>
    CMCheckedObsoleteDesc(const char* name, const char* valueType, epKernel::AddIn* addIn, Setter setter,
                          int64_t offset, bool (*ok)(T), int flags)
        : epKernel::PropRefMemberDesc<T, C>(krString::CString(name), valueType, addIn, 0, setter,
                                            flags | epKernel::kMemberObsolete),
          m_checked(offset), m_ok(ok)
    {
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        epKernel::PropRefMemberDesc<T, C>::readData(reader, entity);
        cmCheckRead(reader, entity, m_checked, m_ok, this->getName());
    }
    using epKernel::PropRefMemberDesc<T, C>::readData;

private:
    int64_t m_checked;
    bool (*m_ok)(T);
};

}  // namespace epCommonModel
