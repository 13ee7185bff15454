// The selection of a view: entities picked through occurrences, optionally
// narrowed to a sub-item, kept consistent with entity destruction.
#pragma once

#include <map>

#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/Support/ReferenceCount.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Signal.h"
#include "docframe_export.h"

namespace epKernel {

// A part of an entity, such as one segment of a curve; derived classes
// order their own kind.
class DOCFRAME_API SelectionSubItem : public epSupport::ReferenceCount {
public:
    ~SelectionSubItem() override = default;
    // Compares with an item of the same derived kind; ordering a curve segment against some other
    // kind of part is outside its contract.
    virtual int compare(const SelectionSubItem& other) const = 0;
    bool isOnAttributeList() const { return m_onAttributeList; }
    void setOnAttributeList(bool on) { m_onAttributeList = on; }

private:
    bool m_onAttributeList = false;
};

// One pick: an occurrence handle plus a sub-item, where a null sub-item means that no part was
// singled out. There is no public setter, because a set sorts its items by content and an item
// changed in place would sit at the wrong position.
class DOCFRAME_API SelectionItem : public epSupport::ReferenceCount {
public:
    SelectionItem(const EntityOccurrence<Entity>& entity, const kr::Reference<SelectionSubItem>& subItem)
        : m_entity(entity), m_occurrence(entity.getOccurrence()), m_subItem(subItem)
    {
    }
    ~SelectionItem() override = default;

    const EntityOccurrence<Entity>& getEntityOcc() const { return m_entity; }
    // Returns a copy, unlike the const overload, so changing the result leaves this item as it is.
    EntityOccurrence<Entity> getEntityOcc() { return m_entity; }
    kr::Reference<SelectionSubItem> getSubItem() const { return m_subItem; }
    bool operator==(const SelectionItem& other) const;
    bool operator<(const SelectionItem& other) const;

private:
    friend class SelectionSet;
    int compareSubItems(const SelectionItem& other) const;

    // The live handle. m_occurrence below is a plain address read once in the constructor: it
    // keeps nothing alive and must serve for comparison only, not be dereferenced.
    EntityOccurrence<Entity> m_entity;
    // The handle forgets an occurrence that goes; the order must not move.
    const void* m_occurrence;
    kr::Reference<SelectionSubItem> m_subItem;
};

// Orders by what the items hold, not by their addresses, so two separate items neither of which is
// less than the other count as duplicates. Both references are dereferenced unchecked, so a null
// one must not reach the set.
struct DOCFRAME_API SelectionItemLess {
    bool operator()(const kr::Reference<SelectionItem>& a, const kr::Reference<SelectionItem>& b) const
    {
        return *a < *b;
    }
};

using SelectionItems = kr::set<kr::Reference<SelectionItem>, SelectionItemLess>;

class DOCFRAME_API SelectionSet : public epSupport::ReferenceCount {
public:
    // Walks the set's own storage, not a copy, so the set must outlive the walk. Check valid()
    // before dereferencing or advancing.
    class Iterator {
    public:
        explicit Iterator(const SelectionItems& items) : m_pos(items.begin()), m_end(items.end()) {}
        bool valid() const { return m_pos != m_end; }
        void next() { ++m_pos; }
        // The pointer is borrowed from the set's reference; take a reference of your own before
        // removing the item.
        SelectionItem* operator*() const { return (*m_pos).get(); }

    private:
        SelectionItems::iterator m_pos;
        SelectionItems::iterator m_end;
    };

    SelectionSet();
    // A memberwise copy would carry m_watch.owner along, and the new set would report destructions
    // to the old one.
    SelectionSet(const SelectionSet&) = delete;
    ~SelectionSet() override;

    int getNumItems() const { return m_items.size(); }
    bool isEmpty() const { return m_items.empty(); }
    Iterator getIterator() const { return Iterator(m_items); }

    void insert(SelectionItem* item);
    void remove(SelectionItem* item);
    void clear();
    SelectionItem* findItem(const EntityOccurrence<Entity>& entity) const;
    SelectionItem* findItem(const EntityOccurrence<Entity>& entity, SelectionSubItem* subItem) const;
    bool itemExisted(const SelectionItem* item) const;
    bool itemExisted(const EntityOccurrence<Entity>& entity) const;
    bool equivalent(const SelectionSet& other) const;

    SelectionSet& operator=(const SelectionSet& other);
    void swap(SelectionSet& other);
    void unionOf(const SelectionSet& a, const SelectionSet& b);
    void intersectionOf(const SelectionSet& a, const SelectionSet& b);
    void differenceOf(const SelectionSet& a, const SelectionSet& b);

    // Flips the flag and nothing more: turning suppression off does not by itself emit the changes
    // made in the meantime.
    void setSigChangedSuppressed(bool on) { m_suppressed = on; }
    bool isSigChangedSuppressed() const { return m_suppressed; }

    // (added, removed)
    krRTB::Signal2Args<const SelectionItems&, const SelectionItems&> sigChanged;

private:
    // Receives the destruction signals on behalf of the set. The owner must be set before the
    // first connection, since onDestroyed follows it unchecked.
    struct Watch : krRTB::SignalClient {
        SelectionSet* owner = nullptr;
        void onDestroyed(const epSupport::ReferenceCount* object) { owner->itemDestroyed(object); }
    };
    enum EMergeKind { eUnion, eIntersection, eDifference };

    bool needsSendChanged() const;
    void sendChanged(const SelectionItems& added, const SelectionItems& removed);
    void connectSignals();
    void removeSignals();
    // Pair each call with unwatchEntity. With two segments of one curve selected, the count in
    // m_watched is 2, and the connection has to last until both items are gone.
    void watchEntity(const SelectionItem& item);
    void unwatchEntity(const SelectionItem& item);
    // The pointer has the key type of m_watched, so the entity can be looked up without casting an
    // object that is being destroyed.
    void itemDestroyed(const epSupport::ReferenceCount* object);
    void mergeOf(const SelectionSet& a, const SelectionSet& b, EMergeKind kind);
    void replaceItems(SelectionItems& items);

    Watch m_watch;
    SelectionItems m_items;
    // One connection per selected entity, counted by its items, so that
    // removing one item leaves the others cleaned up on destruction.
    std::map<const epSupport::ReferenceCount*, int> m_watched;
    bool m_suppressed = false;
};

}  // namespace epKernel
