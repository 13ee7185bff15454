// The entity type of groups (and, through the document type, documents):
// what a group puts into each pass of a document file. The document
// summary lists each group's identity, flags and appearance; the group's
// detail holds its members, so a document opens by its summary and loads
// a group's members on first use.
#pragma once

#include "Kernel/DataModel/EntityType.h"

namespace epKernel {

class Group;
class Instance;
class IPFReadInterface;
class IPFWriteInterface;

class DOCFRAME_API GroupType : public EntityType {
public:
    static kr::Reference<GroupType> create(const char* name, AddIn* addIn);
    static kr::Reference<GroupType> create(const char* name, AddIn* addIn, const char* baseName, ICreator* creator);
    static kr::Reference<GroupType> create(const krString::ConstantCString& name, AddIn* addIn,
                                           const krString::ConstantCString& baseName, bool& registered,
                                           ICreator* creator);

    void writeData(IPFWriteInterface* writer, Entity* entity) const override;
    void readData(IPFReadInterface* reader, Entity* entity) const override;

protected:
    GroupType(const krString::ConstantCString& name, AddIn* addIn) : EntityType(name, addIn) {}
    GroupType(const krString::ConstantCString& name, AddIn* addIn, const krString::ConstantCString& baseName,
              ICreator* creator)
        : EntityType(name, addIn, baseName, creator)
    {
    }
    ~GroupType() override = default;

private:
    void writeDocumentSummary(IPFWriteInterface* writer, Group* group) const;
    void readDocumentSummary(IPFReadInterface* reader, Group* group) const;
    void writeGroupDetail(IPFWriteInterface* writer, Group* group) const;
    void readGroupDetail(IPFReadInterface* reader, Group* group) const;
    // The group's key-node tree, each node once per packet file.
    void writeEntityKeyNodes(IPFWriteInterface* writer, Group* group) const;
};

// The entity type of instances: in the document summary an instance names
// the document and group it shows; its detail is its members.
class DOCFRAME_API InstanceType : public EntityType {
public:
    static kr::Reference<InstanceType> create(const char* name, AddIn* addIn);
    static kr::Reference<InstanceType> create(const char* name, AddIn* addIn, const char* baseName, ICreator* creator);
    static kr::Reference<InstanceType> create(const krString::ConstantCString& name, AddIn* addIn,
                                              const krString::ConstantCString& baseName, bool& registered,
                                              ICreator* creator);

    // An instance without a valid group key is not written: the save fails
    // with an error instead of leaving an instance that shows nothing.
    void writeData(IPFWriteInterface* writer, Entity* entity) const override;
    void readData(IPFReadInterface* reader, Entity* entity) const override;

protected:
    InstanceType(const krString::ConstantCString& name, AddIn* addIn) : EntityType(name, addIn) {}
    InstanceType(const krString::ConstantCString& name, AddIn* addIn, const krString::ConstantCString& baseName,
                 ICreator* creator)
        : EntityType(name, addIn, baseName, creator)
    {
    }
    ~InstanceType() override = default;

private:
    void writeDocumentSummary(IPFWriteInterface* writer, Instance* instance) const;
    void readDocumentSummary(IPFReadInterface* reader, Instance* instance) const;
    void writeTargetGroup(IPFWriteInterface* writer, Instance* instance) const;
    void readTargetGroup(IPFReadInterface* reader, Instance* instance) const;
};

}  // namespace epKernel
