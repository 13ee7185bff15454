// The scene graph: the drawable image of one view. Scene views mirror
// occurrences, leaves stand for the drawable members of a view's group and
// scene instances for child occurrences. Nodes follow their entities,
// record what changed as dirty flags and enrol for the next update, which
// visits only what is dirty. The application libraries derive the concrete
// nodes and do their drawing work in the update hooks.
#pragma once

#include <cstdint>
#include <mutex>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class Entity;
class EntityModification;
class Group;
class Instance;
class Occurrence;
class SceneInstance;
class SceneLeaf;
class SceneView;
class Transformation;

class DOCFRAME_API SceneNode : public epSupport::ReferenceCount {
public:
    enum EModification : int32_t {
        eNewNode = 0,
        eIdentity = 1,
        eIdentityOfChild = 2,
        eAppearance = 3,
        eAppearanceOfChild = 4,
        eShape = 5,
        eShapeOfChild = 6,
        eMembership = 7,
        eMembershipOfChild = 8,
        eTransform = 9,
        eTransformOfChild = 10,
        eTransformOfParent = 11,
        eVisibilityOfGroupMember = 12,
        eVisibilityOfChild = 13,
        eVisibility = 14,
        eCreate = 15,
        eCreateOfChild = 16,
        eDelete = 17,
        eDeleteOfChild = 18,
        eSuppressionOfGroupMember = 19,
        eSuppressionOfChild = 20,
        eSuppression = 21,
        eSelectable = 22,
        eSelectableOfChild = 23,
    };
    enum EStatus : int32_t { eStatusVisible = 0, eStatusSuppressed = 1, eStatusSelectable = 2 };

    virtual EntityOccurrence<Entity> getEntity() const = 0;
    virtual Entity* getEntityPtr() const = 0;
    virtual bool isSceneView() const { return false; }
    virtual bool isSceneInstance() const { return false; }
    virtual bool isSceneLeaf() const { return false; }
    virtual const Transformation& getTransformation() const = 0;
    virtual void updateNode() = 0;

    SceneNode* getParent() const { return m_parent; }
    SceneView* getRootView() const { return m_rootView; }
    bool isDirty() const { return m_dirty != 0; }
    bool areDirtyFlagsSet(int mask) const { return (m_dirty & static_cast<uint32_t>(mask)) != 0; }
    bool isCreated() const { return m_dirty & (1u << eCreate); }
    bool isDeleted() const { return m_dirty & (1u << eDelete); }
    bool isVisible() const { return m_status & (1u << eStatusVisible); }
    bool isSuppressed() const { return m_status & (1u << eStatusSuppressed); }
    bool isSelectable() const { return m_status & (1u << eStatusSelectable); }

protected:
    SceneNode(Entity* entity, SceneNode* parent, SceneView* rootView);
    ~SceneNode() override;

    virtual void modified(EModification kind);
    virtual void preUpdate() {}
    virtual void postUpdate() {}
    virtual void notifyChildren(EModification) {}
    virtual void fullReset();
    virtual void fullRestart();
    virtual void addLeaf(EntityModification&) {}
    virtual void unbindInstance(EntityModification&) {}
    virtual void receiveTestSignal() {}
    virtual void changeStatus(EStatus bit, bool on);

    void removeSceneNode();
    void clearDirtyBits() { m_dirty = 0; }
    Entity* entity() const { return m_entity; }
    void setParentNode(SceneNode* parent) { m_parent = parent; }
    // Sets bits without any propagation or enrolment.
    void setDirtyBits(uint32_t bits) { m_dirty |= bits; }
    void connectEntity();
    // A leaf's or scene instance's change: visibility and suppression
    // tell the view first and take the entity's flag.
    void modifiedAsMember(EModification kind);
    // The entity seen through the view's occurrence; empty once deleted.
    EntityOccurrence<Entity> entitySeenThroughView() const;
    // Status bits 0 to 2 from the entity's flags.
    void copyEntityStatus();

private:
    friend class SceneView;
    friend class SceneInstance;
    friend class SceneLeaf;
    struct Listener : krRTB::SignalClient {
        SceneNode* owner = nullptr;
        void onModified(EntityModification& m) { owner->entityListener(m); }
        void onDeleted(const epSupport::ReferenceCount* o) { owner->entityDeleted(o); }
    };
    void entityListener(EntityModification& m);
    void entityDeleted(const epSupport::ReferenceCount* object);
    void _notifyParent();
    void disconnectEntity();

    Listener m_listener;
    bool m_connected = false;
    Entity* m_entity;
    SceneNode* m_parent;
    SceneView* m_rootView;
    uint32_t m_dirty;
    uint32_t m_status;
};

// The names of the node's dirty kinds, "ISDIRTY;" first when dirty; valid
// until the next call.
DOCFRAME_API const krString::CString& dirtyFlagNames(SceneNode* node);

class DOCFRAME_API SceneLeaf : public SceneNode {
public:
    bool isSceneLeaf() const override { return true; }
    Entity* getEntityPtr() const override { return entity(); }
    EntityOccurrence<Entity> getEntity() const override;
    const Transformation& getTransformation() const override;
    void updateNode() override;
    SceneView* getSceneView() const;

protected:
    SceneLeaf(Entity* entity, SceneView* view, SceneView* rootView);
    ~SceneLeaf() override;
    void modified(EModification kind) override;
    void receiveTestSignal() override;
    void changeStatus(EStatus bit, bool on) override;
};

class DOCFRAME_API SceneInstance : public SceneNode {
public:
    bool isSceneInstance() const override { return true; }
    Entity* getEntityPtr() const override;
    EntityOccurrence<Entity> getEntity() const override;
    const Transformation& getTransformation() const override;
    void updateNode() override;
    void setTarget(SceneView* view) { m_target = view; }
    SceneView* getTarget() const { return m_target; }
    SceneView* getSceneView() const;
    Instance* getInstance() const;
    bool isTransformed() const;

protected:
    SceneInstance(Instance* instance, SceneView* view, SceneView* rootView);
    ~SceneInstance() override;
    void modified(EModification kind) override;
    void notifyChildren(EModification kind) override;
    void unbindInstance(EntityModification& m) override;
    void changeStatus(EStatus bit, bool on) override;

private:
    SceneView* m_target = nullptr;
};

class DOCFRAME_API SceneView : public SceneNode {
public:
    bool isSceneView() const override { return true; }
    // Brings the whole graph up to date from its root view; false while the
    // application's updates are locked.
    bool update();
    Occurrence* getOccurrence() const { return m_occurrence; }
    Group* getGroup() const;
    Instance* getInstance() const;
    SceneInstance* getParentInstance() const;
    const Transformation& getTransformation() const override;
    EntityOccurrence<Entity> getEntity() const override;
    Entity* getEntityPtr() const override;
    void updateNode() override;

    int getNumNodes() const { return static_cast<int>(m_nodes.size()); }
    SceneNode* getNode(int index) const { return m_nodes[index].get(); }
    int getSceneIndex() const { return m_sceneIndex; }
    kr::Reference<SceneInstance> addSceneInstance(Occurrence* occurrence);
    bool removeSceneInstance(Occurrence* occurrence);
    bool removeSceneLeaf(Entity* entity);
    void addNodeToUpdate(kr::Reference<SceneNode> node);
    // The lock of the graph; only the root view's is used.
    std::recursive_mutex& getLock() { return m_lock; }

    krRTB::SignalArg<SceneView*> sigModified;

protected:
    SceneView(Occurrence* occurrence, SceneInstance* parent, SceneView* rootView);
    ~SceneView() override;

    virtual kr::Reference<SceneInstance> allocateInstance(Instance* instance, SceneView* view) = 0;
    virtual kr::Reference<SceneLeaf> allocateLeaf(Entity* entity, SceneView* view) = 0;
    virtual kr::Reference<SceneView> allocateView(Occurrence* occurrence, SceneInstance* parent) = 0;
    virtual void transactionStarted(int) {}
    virtual void transactionEnded(int) {}

    void modified(EModification kind) override;
    void notifyChildren(EModification kind) override;
    void fullReset() override;
    void fullRestart() override;
    void addLeaf(EntityModification& m) override;
    void changeStatus(EStatus bit, bool on) override;
    void setOccurrenceSceneIndex(int index) { m_sceneIndex = index; }
    void deleteChildren();

private:
    friend class Occurrence;
    friend class OccurrenceRoot;
    friend class SceneLeaf;
    kr::Reference<SceneInstance> addNewInstance(Instance* instance);
    kr::Reference<SceneLeaf> addNewLeaf(Entity* entity);
    kr::Reference<SceneView> createNewView(Occurrence* occurrence, SceneInstance* instance);
    void _buildSceneLeafs();
    void _removeDeletedNodes(int count);
    bool _hasSceneLeafOf(Entity* entity);

    std::recursive_mutex m_lock;
    int32_t m_sceneIndex = -1;
    Occurrence* m_occurrence;
    kr::vector<kr::Reference<SceneNode>> m_nodes;
    kr::vector<kr::Reference<SceneNode>> m_toUpdate;
    bool m_testFlag = false;
};

// Depth first over a scene graph: a view, then its nodes in order, a scene
// instance followed by its target view and that view's nodes.
class DOCFRAME_API SceneNodeIterator {
public:
    explicit SceneNodeIterator(SceneView* view);
    SceneNodeIterator(const SceneNodeIterator& other) = default;
    SceneNodeIterator& operator=(const SceneNodeIterator& other) = default;
    bool isValid() const { return !m_stack.empty(); }
    SceneNode* getSceneNode() const;
    void next();
    // Skips what lies below the node just reached (the rest of a leaf's view).
    void prune();

private:
    struct Frame {
        SceneInstance* instance;
        SceneView* view;
        int32_t position;
        int32_t count;
    };
    void push(SceneNode* node);
    kr::vector<Frame> m_stack;
};

class DOCFRAME_API SceneLeafIterator {
public:
    explicit SceneLeafIterator(SceneView* view);
    SceneLeafIterator(const SceneLeafIterator& other) = default;
    SceneLeafIterator& operator=(const SceneLeafIterator& other) = default;
    bool isValid() const { return m_nodes.isValid(); }
    SceneLeaf* getSceneLeaf() const;
    void next();

private:
    void skipToLeaf();
    SceneNodeIterator m_nodes;
};

// Process-wide scene indexes, one per purpose.
class DOCFRAME_API SceneViewManager {
public:
    static SceneViewManager& getInstance();
    SceneViewManager(const SceneViewManager& other) = default;
    SceneViewManager& operator=(const SceneViewManager& other) = default;
    int allocateIndex(const krString::CString& purpose);
    int findIndex(const krString::CString& purpose) const;
    const char* getPurpose(int index) const;

protected:
    SceneViewManager() = default;
    ~SceneViewManager() = default;

private:
    kr::vector<krString::CString> m_purposes;
};

}  // namespace epKernel
