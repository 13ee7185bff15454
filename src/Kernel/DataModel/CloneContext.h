// The persistence context of copy operations: what is copied, where the
// copies go, what kind of copy runs (and so whether copies keep their
// source's identifiers), the enclosing copy, and the tables that map
// source identifiers to copies and re-point places once every copy exists.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "Kernel/DataModel/Creator.h"
#include "Kernel/Support/ReferenceCount.h"

namespace epKernel {

class Document;
class Entity;
class Group;
class Instance;
class IOwner;
class TransactedObject;

class DOCFRAME_API CloneContext : public IPFContext {
public:
    // A new identifier and the places that wait for it.
    class DOCFRAME_API ResolveIdEntry : public epSupport::ReferenceCount {
    public:
        ResolveIdEntry() = default;
        uint64_t m_newId = 0;
        std::set<uint64_t*> m_places;

    protected:
        ~ResolveIdEntry() override;
    };

    CloneContext();
    explicit CloneContext(TransactedObject* source);
    CloneContext(CloneContext* previous, TransactedObject* source);
    CloneContext(const CloneContext& other) = default;
    CloneContext& operator=(const CloneContext& other) = default;
    ~CloneContext() override;
    bool isCloneContext() const override { return true; }

    // The factories of the kinds of copy; `previous` is the enclosing copy.
    static CloneContext cloneVariant(Group* source, CloneContext* previous = nullptr);
    static CloneContext cloneGroup(Group* source, Group* target, CloneContext* previous = nullptr);
    static CloneContext duplicateGroup(Group* source, Group* target, CloneContext* previous = nullptr);
    static CloneContext cloneEntity(Entity* source, Group* group, CloneContext* previous = nullptr);
    static CloneContext cloneInstance(Instance* source, Group* group, CloneContext* previous = nullptr);
    static CloneContext changeEntityId(uint64_t from, uint64_t to, CloneContext* previous = nullptr);

    TransactedObject* getSource() const { return m_source; }
    void setSource(TransactedObject* source) { m_source = source; }
    Document* getDocument() const { return m_document; }
    void setDocument(Document* document) { m_document = document; }
    Group* getTargetOwner() const { return m_targetOwner; }
    void setTargetOwner(Group* owner) { m_targetOwner = owner; }
    Document* getTempDocument() const { return m_tempDocument; }
    void setTempDocument(Document* document) { m_tempDocument = document; }
    Group* getGroup() const { return m_group; }
    void setGroup(Group* group) { m_group = group; }
    IOwner* getOwner() const { return m_owner; }
    void setOwner(IOwner* owner) { m_owner = owner; }
    Entity* getRootEntity() const { return m_rootEntity; }
    void setRootEntity(Entity* entity) { m_rootEntity = entity; }
    CloneContext* getPreviousContext() const { return m_previous; }
    void setPreviousContext(CloneContext* previous) { m_previous = previous; }
    bool hasPreviousContext() const { return m_previous != nullptr; }
    uint64_t getSrcEntityId() const { return m_srcEntityId; }
    void setSrcEntityId(uint64_t id) { m_srcEntityId = id; }
    uint64_t getDstEntityId() const { return m_dstEntityId; }
    void setDstEntityId(uint64_t id) { m_dstEntityId = id; }

    bool isCloneGroupKey() const { return m_cloneGroupKey; }
    void setCloneGroupKey(bool on) { m_cloneGroupKey = on; }
    bool isCloneNonGroupEntityKey() const { return m_cloneNonGroupEntityKey; }
    void setCloneNonGroupEntityKey(bool on) { m_cloneNonGroupEntityKey = on; }
    bool isCloneTarget() const { return m_cloneTarget; }
    void setCloneTarget(bool on) { m_cloneTarget = on; }
    bool isCloneVariant() const { return m_cloneVariant; }
    void setCloneVariant(bool on) { m_cloneVariant = on; }
    bool isCloneGroup() const { return m_cloneGroup; }
    void setCloneGroup(bool on) { m_cloneGroup = on; }
    bool isCloneEntity() const { return m_cloneEntity; }
    void setCloneEntity(bool on) { m_cloneEntity = on; }
    bool isCloneInstance() const { return m_cloneInstance; }
    void setCloneInstance(bool on) { m_cloneInstance = on; }
    bool isDuplicateGroup() const { return m_duplicateGroup; }
    void setDuplicateGroup(bool on) { m_duplicateGroup = on; }
    bool isCloneReferedGroup() const { return m_cloneReferedGroup; }
    void setCloneReferedGroup(bool on) { m_cloneReferedGroup = on; }
    bool allowChangeDisplayName() const { return m_allowChangeDisplayName; }
    void setAllowChangeDisplayName(bool on) { m_allowChangeDisplayName = on; }

    // Whether this copy or an enclosing one copies a whole group, a
    // duplicate or a variant: entities then keep their identifiers.
    bool shouldCloneNonGroupEntityKey() const;
    // The target owner belongs to another document than the copy.
    bool cloneCrossDocument() const;

    // Identifiers handed out by documents are odd.
    static bool isValidId(uint64_t id) { return (id & 1) != 0; }
    bool hasEntry(uint64_t id) const;
    void setEntryId(uint64_t sourceId, uint64_t newId);
    void addEntryUsage(uint64_t sourceId, uint64_t* place);
    // Writes every entry's new identifier into its places, in increasing
    // source identifier; false when an entry with places never got one.
    bool resolveEntries();

    bool isEntityCloned(uint64_t sourceId) const;
    // The first copy of a source identifier stays.
    void pushClonedEntity(uint64_t sourceId, Entity* copy);
    Entity* getClonedEntity(uint64_t sourceId) const;

    void addEntityPointerUsage(uint64_t id, Entity** place);
    void addEntityRefUsage(uint64_t id, kr::Reference<Entity>* place);
    void addEntityWeakRefUsage(uint64_t id, epSupport::WeakReference<Entity>* place);
    // Points every recorded place at the group's member of its identifier.
    void resolveAllEntities(Group* group);

protected:
    kr::Reference<ResolveIdEntry> getEntry(uint64_t sourceId);

private:
    static CloneContext makeKind(TransactedObject* source, CloneContext* previous);
    void finishKind(CloneContext* previous);

    bool m_cloneGroupKey = false;
    bool m_cloneNonGroupEntityKey = false;
    bool m_cloneTarget = false;
    bool m_cloneVariant = false;
    bool m_cloneGroup = false;
    bool m_cloneEntity = false;
    bool m_cloneInstance = false;
    bool m_duplicateGroup = false;
    bool m_cloneReferedGroup = false;
    bool m_allowChangeDisplayName = true;
    TransactedObject* m_source = nullptr;
    Document* m_document = nullptr;
    Group* m_targetOwner = nullptr;
    Document* m_tempDocument = nullptr;
    Group* m_group = nullptr;
    IOwner* m_owner = nullptr;
    CloneContext* m_previous = nullptr;
    Entity* m_rootEntity = nullptr;
    uint64_t m_srcEntityId = 0;
    uint64_t m_dstEntityId = 0;
    std::map<uint64_t, kr::Reference<ResolveIdEntry>> m_entries;
    std::map<uint64_t, Entity*> m_clonedEntities;
    std::multimap<uint64_t, Entity**> m_pointerUsages;
    std::multimap<uint64_t, kr::Reference<Entity>*> m_referenceUsages;
    std::multimap<uint64_t, epSupport::WeakReference<Entity>*> m_weakReferenceUsages;
};

}  // namespace epKernel
