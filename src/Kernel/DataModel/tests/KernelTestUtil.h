// Test entities, groups and recording fakes of the typed writer and reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Type.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Persistence/PFInterfaces.h"

namespace kerneltest {

// The kernel add-in of the test program, started once: the registry then
// holds the built-in types.
epKernel::AddIn* kernelAddIn();

class TestEntity : public epKernel::Entity {
public:
    TestEntity() = default;
    explicit TestEntity(epKernel::IPFContext& c) : Entity(c) {}
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group*, int) { return new TestEntity(); }

    const epKernel::EntityType& getType() const override { return m_type ? *m_type : Entity::getType(); }
    void migrate(int revision) override { migrations.push_back(revision); }

    using Entity::modified;
    using Entity::resend;
    using Entity::setKey;
    using Entity::setMembership;

    const epKernel::EntityType* m_type = nullptr;
    int32_t value = 0;
    int32_t oldValue = 0;
    std::vector<int> migrations;
};

class TestGroup : public epKernel::Group {
public:
    struct Heard {
        const epKernel::Entity* entity;
        epKernel::Entity::EModificationType type;
        uint64_t revision;
    };
    std::vector<Heard> heard;
    std::vector<epKernel::Entity*> added;
    std::vector<epKernel::Entity*> entityAdded;
    std::vector<epKernel::Entity*> cloned;

    void onEntityAdded(epKernel::Entity* e) override { entityAdded.push_back(e); }
    void onEntityCloned(epKernel::CloneContext&, epKernel::Entity* e) override { cloned.push_back(e); }

    void onEntityModified(const epKernel::Entity* e, epKernel::EntityModification& m) override
    {
        heard.push_back({e, m.getType(), e->getRevisionIndex()});
    }
    bool addEntity(kr::Reference<epKernel::Entity> e, bool) override
    {
        added.push_back(e.get());
        return true;
    }
};

// Records what the typed writer is asked to write, as text.
class RecordingWriter : public epKernel::IPFWriteInterface {
public:
    std::vector<std::string> log;

    void startSubPacket() override { log.push_back("start"); }
    void endSubPacket() override { log.push_back("end"); }
    void writeInt(int32_t v) override { log.push_back("int " + std::to_string(v)); }
    void writeData(const void* address, const epKernel::Type* type, int realTypeId) override
    {
        log.push_back("data " + std::string(type ? type->getNameText() : "?") + " " +
                      std::to_string(*static_cast<const int32_t*>(address)));
    }
    bool isReferenceDefined(const void*) const override { return false; }
    void startPacket(const epKernel::Entity*) override { log.push_back("packet"); }
    void writeEntityIdAndName(const epKernel::Entity*) override { log.push_back("idname"); }
    void endPacket() override { log.push_back("endpacket"); }
    epKernel::IPFWriterContext* getWriterContext() override { return nullptr; }
};

// A read pass without a file: the context the scripted reader reports to.
struct RecordingReaderContext : epKernel::IPFReaderContext {
    RecordingReaderContext() : IPFReaderContext(nullptr) {}
    int lastErrorStatus() const
    {
        auto* r = dynamic_cast<epKernel::PFReadStatusErr*>(getLastErr());
        return r ? r->getStatus() : 0;
    }
};

// Plays back a script of integers and sub-packet boundaries and records
// what was asked of it.
class ScriptedReader : public epKernel::IPFReadInterface {
public:
    std::vector<int32_t> ints;
    size_t next = 0;
    std::vector<std::string> log;
    RecordingReaderContext context;
    int idReads = 0;
    uint64_t storedId = 0;
    krString::DynamicIString storedName;
    int storedUnique = -1;
    bool summary = false;

    bool isReadingGroupSummary() const override { return summary; }
    bool openSubPacket() override
    {
        log.push_back("open");
        return true;
    }
    void closeSubPacket() override { log.push_back("close"); }
    bool readInt(int32_t& v) override
    {
        if (next >= ints.size())
            return false;
        v = ints[next++];
        return true;
    }
    bool readUInt64(uint64_t& v) override
    {
        ++idReads;
        v = storedId;
        return true;
    }
    void readData(void* address, const epKernel::Type* type, int) override
    {
        int32_t v = 0;
        readInt(v);
        log.push_back("data " + std::string(type ? type->getNameText() : "?"));
        if (address)
            *static_cast<int32_t*>(address) = v;
    }
    bool readEntityIdAndName(uint64_t& id, krString::DynamicIString& name, int& unique) override
    {
        ++idReads;
        id = storedId;
        name = storedName;
        unique = storedUnique;
        return !storedName.isNull();
    }
    epKernel::Entity* getEntity(epKernel::Group*, uint64_t) override { return found; }
    epKernel::IPFReaderContext* getReaderContext() override { return &context; }
    void setIPFContext(epKernel::IPFContext* c) override { current = c; }

    epKernel::Entity* found = nullptr;
    epKernel::IPFContext* current = nullptr;
};

}  // namespace kerneltest
