// The kernel's part of on-canvas handles: manipulator trees with an active
// path, draw states, visibility tied to an entity, and attachment to a view.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class Entity;
class EntityModification;
class OccurrenceRoot;

class DOCFRAME_API ManipulatorBase : public virtual epSupport::ReferenceCount {
public:
    enum EDrawState : int32_t { eNormal = 0, eActive = 1, ePassive = 2, eHidden = 3 };
    // Any other value leaves the siblings of an activated child alone.
    using EDrawPolicy = int32_t;

    virtual void start(OccurrenceRoot* root);
    virtual void end(OccurrenceRoot* root);
    virtual void startInteraction();
    virtual void endInteraction();
    virtual bool isRootManip() const { return false; }
    virtual void reset();

    ManipulatorBase* getParent() { return m_parent; }
    const ManipulatorBase* getParent() const { return m_parent; }
    ManipulatorBase* getLocalRoot();
    ManipulatorBase* getRoot();
    int getNumChildren() const { return m_children.size(); }
    ManipulatorBase* getChild(int index) { return m_children[index].get(); }
    const ManipulatorBase* getChild(int index) const { return m_children[index].get(); }
    int findChild(ManipulatorBase* child) const;
    int getActiveChild() const { return m_activeChild; }

    int addChild(kr::Reference<ManipulatorBase> child);
    bool insertChild(kr::Reference<ManipulatorBase> child, int index);
    void removeChild(ManipulatorBase* child);
    void removeThisManip();

    bool isActive() const { return m_active; }
    void setActive();
    bool isVisible() const { return m_visible && m_drawState != eHidden; }
    void setVisible(bool visible);
    bool isPickable() const { return m_pickable; }
    void setPickable(bool on) { m_pickable = on; }
    bool isSuspended() const { return m_suspended; }
    void setSuspend(bool on) { m_suspended = on; }
    bool setDrawOnTop(bool on);
    bool isDrawnNormal() const { return m_drawState == eNormal; }
    bool isDrawnActive() const { return m_drawState == eActive; }
    bool isDrawnPassive() const { return m_drawState == ePassive; }
    EDrawState getDrawState() const { return m_drawState; }
    void setDrawPolicy(EDrawPolicy policy);
    void enableVisibilityAssociation(bool on) { m_visibilityAssociation = on; }
    bool isModified() const { return m_modified; }
    void modified();

    void associateWithEntity(Entity* entity);

    krRTB::SignalArg<ManipulatorBase*> sigModified;
    krRTB::Signal2Args<ManipulatorBase*, bool> sigActivation;
    krRTB::SignalArg<ManipulatorBase*> sigRemoved;

protected:
    ManipulatorBase();
    ~ManipulatorBase() override;
    virtual void handleActivation(bool) {}
    virtual void handleStateChange() {}
    virtual void handleVisibilityChange() {}
    virtual void childAdded(ManipulatorBase*) {}
    virtual void childRemoved(ManipulatorBase*) {}
    void setClean() { m_modified = false; }

private:
    friend class ManipulatorStateCache;
    struct Watch : krRTB::SignalClient {
        ManipulatorBase* owner = nullptr;
        void onModified(EntityModification& m) { owner->entityModified(m); }
        void onDeleted(const epSupport::ReferenceCount* o) { owner->entityDeleted(o); }
    };

    void stateChanged();
    void setDrawState(EDrawState state);
    void setDrawStateForChildren(EDrawState state);
    void setActiveChild(int index);
    void setVisibleForChildren(bool visible);
    void entityModified(EntityModification& m);
    void entityDeleted(const epSupport::ReferenceCount* object);
    void attachChild(ManipulatorBase* child);

    Watch m_watch;
    kr::vector<kr::Reference<ManipulatorBase>> m_children;
    ManipulatorBase* m_parent = nullptr;
    int m_activeChild = -1;
    bool m_suspended = false;
    bool m_visible = true;
    bool m_visibilityAssociation = true;
    bool m_active = false;
    bool m_pickable = true;
    bool m_drawOnTop = false;
    bool m_modified = false;
    EDrawState m_drawState = eNormal;
    EDrawPolicy m_drawPolicy = 0;
};

// Remembers the visibility of a manipulator tree and restores it.
class DOCFRAME_API ManipulatorStateCache : public epSupport::ReferenceCount {
public:
    void cache(const ManipulatorBase* manipulator);
    void restoreVisiblity(ManipulatorBase* manipulator);
    void clear() { m_visible.clear(); }

private:
    std::unordered_map<const ManipulatorBase*, bool> m_visible;
};

}  // namespace epKernel
