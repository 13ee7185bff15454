// Entities held by identifier, with undo, without becoming their owner:
// a group's set of root entities is one.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/Owner.h"

namespace epKernel {

class DOCFRAME_API EntityCollection : public Entity, public IOwner {
public:
    // Identifiers are odd: shifted right by one, consecutive ones fall into
    // consecutive buckets.
    struct IdHash {
        size_t operator()(uint64_t id) const { return static_cast<size_t>(id >> 1); }
    };
    // The live table holds one counted reference per entry (taken and
    // released by the collection); a snapshot's table of the same type holds
    // none, so that undo and redo exchange the two tables whole.
    using Table = std::unordered_map<uint64_t, Entity*, IdHash>;

    // A modification step that only adds entries keeps the entries it
    // added, in order: undo takes them out again, newest first, and redo
    // adds them again, which gives each table back in its very order (the
    // order the group saves its roots in). Creation, deletion and any other
    // step, or one that makes the table rehash, keep the table whole.
    class DOCFRAME_API EntityCollectionTxnState : public EntityTxnState {
    public:
        static kr::Reference<ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        // Entries held (a whole table counted whole); for tests.
        int keptEntries() const { return static_cast<int>(m_entities.size() + m_added.size()); }

    protected:
        EntityCollectionTxnState() = default;
        ~EntityCollectionTxnState() override = default;

    private:
        friend class EntityCollection;
        // The table as it was at the start of the step, from the table now.
        void makeWhole(const Table& now);
        void absorbNewer(const EntityCollectionTxnState& newer);
        Table m_entities;
        std::vector<std::pair<uint64_t, Entity*>> m_added;
        bool m_whole = true;
        // Whether the added entries are in the live table.
        bool m_applied = true;
    };

    // A new collection, added to the group when one is given (null when the
    // group refuses the type); bit 1 of the flags makes it transactable.
    static kr::Reference<EntityCollection> create(Group* group, int flags);
    static kr::Reference<Entity> createEntity(Group* group, int flags);
    static EntityType* type();
    static bool registerType(AddIn* addIn);

    const EntityType& getType() const override;
    void txnDestroy() override;
    kr::Reference<Bulletin> createBulletin(int kind) override;
    // The kernel folds the record `newer` into `older` (one step).
    void foldTxnRecords(ITxnState* older, ITxnState* newer);
    void handleEntityId(TransactedObjectVisitor& visitor) override;
    // Entered, its members as leaves, left.
    void accept(GraphVisitor& visitor, Entity* parent) override;
    // Refuses a second entity of one identifier.
    virtual bool addEntity(kr::Reference<Entity> entity);
    virtual bool removeEntity(Entity* entity);
    virtual Entity* getEntity(const uint64_t& id) const;

    int getNumEntities() const override { return static_cast<int>(m_entities.size()); }
    int getAllEntities(kr::vector<Entity*>& entities) const override;
    void handleEntities(TransactedObjectVisitor&) override {}

    EntityCollection();
    explicit EntityCollection(IPFContext& context);

protected:
    ~EntityCollection() override;
    // Hashes every entry again after identifiers were rewritten in place.
    void reconstructEntities();

private:
    friend class EntityCollectionTxnState;
    void onIdentifiersRewritten() { reconstructEntities(); }
    // The record of the open step when it keeps added entries only.
    EntityCollectionTxnState* openAddRecord() const;
    // Before the table changes otherwise than by one addition that keeps
    // its buckets: the open step's record keeps the table whole.
    void keepTableForUndo();

    Table m_entities;
    // The keys as handed to an identifier visitor, which may rewrite them
    // in place, and the keys they were; the table is rebuilt from them.
    kr::vector<uint64_t> m_visitedIds;
    kr::vector<uint64_t> m_visitedFrom;
};

}  // namespace epKernel
