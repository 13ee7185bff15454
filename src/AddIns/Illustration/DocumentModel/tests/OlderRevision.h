// Entity types of an older stored revision, for tests that open files of that
// layout: schema 1 holds one property member, written as a packet of its
// property type followed by the packet's index.
#pragma once

#include <gtest/gtest.h>

#include "DocumentModelTestUtil.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFWriteInterface.h"

namespace dmtest {

template <class Owner, class Value, const Value& (Owner::*Get)() const>
class OlderPropertyMember : public epKernel::MemberDescBase {
public:
    OlderPropertyMember(const char* name, const epKernel::PropertyType* type)
        : MemberDescBase(krString::CString(name), type, 0, epKernel::kMemberPersistent)
    {
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        auto* binary = dynamic_cast<epKernel::PFBinWriteInterface*>(writer);
        ASSERT_NE(binary, nullptr);
        const auto* type = static_cast<const epKernel::PropertyType*>(m_type);
        kr::Reference<epKernel::PropertyValue<Value>> value(
            new epKernel::PropertyValue<Value>(type, (static_cast<Owner*>(entity)->*Get)()));
        binary->startPacket(value.get(), *type);
        type->writeData(binary, value.get());
        binary->endPacket();
        epKernel::IPFWriterContext* context = writer->getWriterContext();
        writer->writeInt(context->getPropertyObjectIndex(context->getGroup(), value.get()));
    }
    void readData(epKernel::IPFReadInterface*, epKernel::Entity*) override {}
    using MemberDescBase::readData;
};

// The older type of `Owner`, made once. Not registered: files written with it
// name the registered type of the same name.
template <class Member, class Owner>
epKernel::EntityType* olderEntityType(const char* name, epKernel::ESchemaVersion version, const char* member,
                                      const char* propertyType)
{
    static epKernel::EntityType* t = [&] {
        static epKernel::Creator<Owner> creator;
        kr::Reference<epKernel::EntityType> made = epKernel::EntityType::create(name, addIn(), "Entity", &creator);
        made->ref();
        kr::Reference<epKernel::MemberDescHelper> r1 =
            epKernel::MemberDescHelper::registerEntitySchema(1, version, epKernel::eSchemaWritten, made.get(), true);
        const epKernel::Type* prop = epKernel::TypeRegistry::get()->getType(propertyType);
        r1->addMember(new Member(member, static_cast<const epKernel::PropertyType*>(prop)));
        return made.get();
    }();
    return t;
}

}  // namespace dmtest
