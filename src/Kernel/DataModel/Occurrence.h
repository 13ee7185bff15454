// Occurrences: one view's unfolded tree of instances, one node for every
// path of instances from the view's root down, each with the placement
// accumulated along its path. The occurrence root at its top owns what
// belongs to the view: here its transaction manager and related roots.
#pragma once

#include <cstdint>

#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class Document;
class Entity;
class EntityKey;
class EntityModification;
class GraphVisitor;
class Group;
class Instance;
class InstanceKeyNode;
class OccurrenceRoot;
class Transaction;
class TransactionManager;
class TransactionManagerBase;
class CandidateTransactionManager;
class SelectionSet;
class SceneView;
class ManipulatorBase;
class Transformation;
template <class T>
class EntityOccurrence;

// A root and how many times it was counted.
class DOCFRAME_API OccurrenceRootCounter {
public:
    explicit OccurrenceRootCounter(OccurrenceRoot* root) : m_root(root) {}
    int increaseRefCount() { return ++m_count; }
    int decreaseRefCount() { return --m_count; }
    int getRefCount() const { return m_count; }
    OccurrenceRoot* getOccRoot() const { return m_root; }
    void setOccRoot(OccurrenceRoot* root) { m_root = root; }

private:
    OccurrenceRoot* m_root;
    int32_t m_count = 1;
};

// Counted roots in descending order of address, one counter per root.
class DOCFRAME_API OccurrenceRootCounters {
public:
    OccurrenceRootCounters() = default;
    OccurrenceRootCounters(const OccurrenceRootCounters&) = delete;
    OccurrenceRootCounters& operator=(const OccurrenceRootCounters&) = delete;
    ~OccurrenceRootCounters() { clear(); }
    // True when the root is new; a known root is counted once more.
    bool add(OccurrenceRoot* root);
    // True when the root's count reached zero and it left.
    bool remove(OccurrenceRoot* root);
    int getOccRootCounters(kr::vector<OccurrenceRootCounter*>& counters) const;
    int size() const { return static_cast<int>(m_counters.size()); }
    void clear();

private:
    kr::vector<OccurrenceRootCounter*> m_counters;
};

class DOCFRAME_API Occurrence : public epSupport::ReferenceCount {
public:
    // Made under the parent and expanded over the instances below it.
    static kr::Reference<Occurrence> create(Instance* instance, Occurrence* parent);
    // Views make and drop trees of thousands of occurrences at once: the
    // storage of dropped ones is kept, per thread, for the next ones.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    Occurrence* getParent() const { return m_parent; }
    Instance* getInstance() const { return m_instance.get(); }
    // The group the instance shows when bound, else null.
    Group* getGroup() const;
    // The stored root; without one, the top of the parent chain.
    OccurrenceRoot* getOccurrenceRoot() const;
    bool isSymmetric() const { return m_symmetric; }

    bool hasChild(const Occurrence* child) const;
    Occurrence* getChild(const Instance* instance) const;
    Occurrence* getChild(const EntityKey& key) const;
    int getChildren(kr::vector<Occurrence*>& children) const;
    // Depth first; a matching child before its own subtree.
    Occurrence* findDescendant(const Instance* instance) const;
    bool addChild(Occurrence* child);
    bool removeChild(Occurrence* child);
    // Follows instance identifiers from this occurrence's own instance.
    Occurrence* getOccurrence(const kr::vector<uint64_t>& path);
    // The instance identifiers from the topmost occurrence with an instance
    // down to this one.
    int getInstancePath(kr::vector<uint64_t>& path) const;
    // The placement accumulated along the path, computed on demand.
    const Transformation& getTransformation();
    // Handles of entities seen through this occurrence.
    EntityOccurrence<Entity> getEntity(Entity* entity);
    EntityOccurrence<Entity> getEntity(const EntityKey& key);

    // The views of this occurrence by scene index; null where none is.
    SceneView* getSceneView(int index) const;
    int getSceneViews(kr::vector<SceneView*>& views) const;
    // Stores the view at the index and gives it a scene instance for every
    // child occurrence.
    void addSceneView(int index, SceneView* view);
    // Children's views first, then this occurrence's.
    void destroySceneViews();
    // The root instance was unbound (reset) or bound again (restart): each
    // view of this occurrence is told, with a line on standard output.
    void fullReset();
    void fullRestart();

    // From the instance.
    void onEntityAdded(Entity*) {}
    void onEntityRemoved(Entity* entity);
    void onInstanceAdded(Instance* instance);
    void onInstanceRemoved(Instance* instance, Group* group);

    virtual void accept(GraphVisitor& visitor, Occurrence* parent);
    void activate();
    // Key nodes of the shown groups point at the entities of this view
    // while the occurrence is active.
    void activateKeyNodes(InstanceKeyNode* node, Occurrence* occurrence);
    void activateKeyPath(const kr::vector<Instance*>& path, Occurrence* occurrence);
    void deactivateKeyNodes(InstanceKeyNode* node, Occurrence* occurrence);
    void deactivateKeyPath(const kr::vector<Instance*>& path, Occurrence* occurrence);
    void deactivateEntity(Entity* entity);
    void deactivateGroup(Occurrence* parent, Group* group);

protected:
    Occurrence(Instance* instance, Occurrence* parent);
    ~Occurrence() override;
    void addGroupOwner();
    void removeGroupOwner();
    // Makes the group (or none) the one this occurrence names its root an
    // owner of: the group let go of is always the one named before, so no
    // group keeps naming a view that went.
    void ownGroup(Group* group);
    // A child that leaves the tree may outlive it (held elsewhere): it and
    // its subtree stop owning groups for the root and name neither root
    // nor parent.
    void leaveTree();
    // The instances on the path being expanded; a path is short, so a
    // list beats hashing.
    using ExpansionPath = kr::vector<const Instance*>;
    bool expandSubGraph(ExpansionPath& visited);
    // `mayExist` false: the caller knows no child shows the instance yet.
    bool createOccurrenceTree(Instance* instance, ExpansionPath& visited, bool mayExist = true);
    void transformModified();
    void setSymmetryFlag();
    void instanceModified(EntityModification& modification);
    void releaseChildren();
    // Prints the line for each view, counted from 1, and calls it.
    void tellSceneViews(const char* what, void (SceneView::*call)());

    OccurrenceRoot* m_root;

private:
    kr::Reference<Instance> m_instance;
    kr::vector<kr::Reference<Occurrence>> m_children;
    kr::vector<kr::Reference<SceneView>> m_sceneViews;
    Occurrence* m_parent;
    kr::Reference<Transformation> m_transformation;
    // The group this occurrence counts its root an owner of, and that root.
    kr::Reference<Group> m_ownedGroup;
    OccurrenceRoot* m_ownerRoot = nullptr;
    bool m_symmetric = false;
    friend class Instance;
    // The list of the instance's occurrences.
    Occurrence* m_previousOfInstance = nullptr;
    Occurrence* m_nextOfInstance = nullptr;
    bool m_listedByInstance = false;
};

class DOCFRAME_API OccurrenceRoot : public Occurrence {
public:
    // A view's root over the instance (null: no document shown yet). Its
    // manager starts in Opening with "Opening Doc" open, or NotReady when
    // transactions are off.
    static kr::Reference<OccurrenceRoot> create(Instance* instance);

    TransactionManager* getTransactionManager() const;
    // Null unless the view holds a candidate, which it does only during a split.
    CandidateTransactionManager* getCandidateTransactionManager() const;
    SelectionSet* getSelectionSet() const { return m_selection.get(); }
    ManipulatorBase* getRootManip() const { return m_rootManip.get(); }
    void setRootManip(ManipulatorBase* manipulator);
    ManipulatorBase* getOldRootManip() const { return m_oldRootManip.get(); }
    void setOldRootManip(ManipulatorBase* manipulator);
    Transaction* getActiveTransaction() const;
    Transaction* startTransaction(const krString::DynamicIString& name);
    Transaction* startTransaction(const krString::DynamicIString& name, bool interactive);
    void endTransaction(Transaction* t);
    void abortTransaction(Transaction* t);
    bool undoTransaction(Transaction* t);
    bool redoTransaction(Transaction* t);
    void resetTransactionMgr();
    void transactionStarted(int code);
    void transactionEnded(int code);

    // The occurrence below this root that the view works in; another root's
    // occurrence, null or the present one change nothing.
    Occurrence* getActiveOccurrence() const { return m_activeOccurrence; }
    void setActiveOccurrence(Occurrence* occurrence);
    // The root's instance was unbound (false) or bound again (true).
    void sendRootGroupBindSignal(bool bound);
    // The document the root's instance shows, through its group key.
    EntityOccurrence<Document> getDocument();
    // The host program says the shown document changed its identity.
    void notifyDocumentKeyModified(Document* document);
    krRTB::Signal2Args<Occurrence*, Occurrence*> sigActiveOccurrenceChanged;
    krRTB::Signal2Args<OccurrenceRoot*, bool> sigRootGroupBind;

    // The views that share a shown group with this one.
    const OccurrenceRootCounters& getRelatedOccRootCounters() const { return m_related; }
    // Roots relate once per shared group; the lower address counts.
    void addRelated(OccurrenceRoot* other);
    void removeRelated(OccurrenceRoot* other);

protected:
    explicit OccurrenceRoot(Instance* instance);
    ~OccurrenceRoot() override;
    void setTransactionManager(TransactionManagerBase* manager);

private:
    friend class Occurrence;
    friend class TransactionManager;
    void mergeTransactionManager(OccurrenceRoot* other);
    kr::Reference<TransactionManagerBase> m_manager;
    kr::Reference<SelectionSet> m_selection;
    kr::Reference<ManipulatorBase> m_oldRootManip;
    kr::Reference<ManipulatorBase> m_rootManip;
    OccurrenceRootCounters m_related;
    Occurrence* m_activeOccurrence = nullptr;
};

// Makes the root (or none) the application's active occurrence root.
DOCFRAME_API void resetActiveOccurrenceRoot(OccurrenceRoot* root);

}  // namespace epKernel
