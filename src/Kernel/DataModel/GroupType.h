// The entity type of groups (and, through the document type, documents):
// what a group puts into each pass of a document file. The document
// summary lists each group's identity, flags and appearance; the group's
// detail holds its members, so a document opens by its summary and loads
// a group's members on first use.
#pragma once

#include "Kernel/DataModel/EntityType.h"

namespace epKernel {

class Group;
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
};

}  // namespace epKernel
