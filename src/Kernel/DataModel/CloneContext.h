// The persistence context of copy operations: the entity being copied, the
// owner of the copy and what the copy keeps of its source. The copy
// machinery itself arrives with cloning; until then these answer their
// failure values (see docs/kernel.md).
#pragma once

#include <cstdint>

#include "Kernel/DataModel/Creator.h"

namespace epKernel {

class Document;
class Group;

class DOCFRAME_API CloneContext : public IPFContext {
public:
    CloneContext();
    ~CloneContext() override;
    bool isCloneContext() const override { return true; }

    virtual Entity* getSource() const;
    virtual Entity* getCloneOwner() const;
    virtual Document* getCloneDocument() const;
    virtual Group* getGroup() const;
    virtual bool isCloneGroupKey() const;
    virtual bool isCloneNonGroupEntityKey() const;
    virtual bool isCloneVariant() const;
    virtual bool isDuplicateGroup() const;
    virtual bool isCloneGroup() const;
    virtual bool isCloneInstance() const;
    virtual bool isCloneEntity() const;
    virtual void pushClonedEntity(uint64_t sourceId, Entity* copy);

    // Identifier remapping: odd identifiers are valid.
    static bool isValidId(uint64_t id) { return (id & 1) != 0; }
    virtual bool hasEntry(uint64_t id) const;
    virtual void setEntryId(uint64_t oldId, uint64_t newId);
    virtual void addEntryUsage(uint64_t id, const void* address);
    virtual void resolveEntries();
    virtual uint64_t getSrcEntityId() const;
    virtual uint64_t getDstEntityId() const;
    virtual Document* getTempDocument() const;
    virtual Document* getDocument() const;
};

}  // namespace epKernel
