/*
 * Mirrors entities as a tree of nodes that gather changes until the next update. A node listens to
 * its entity's modification and destruction signals; entityListener turns a modification into a
 * dirty bit, and modified passes it to the parent as an "of child" kind. The first bit on a clean
 * leaf or instance also enrols it in its view's update list, so a traversal visits what changed;
 * updateNode then runs the hooks and clears the bits. Removal is a dirty bit too: the node stays
 * listed until its view updates.
 */
#include "Kernel/DataModel/SceneGraph.h"

#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/Transformation.h"

namespace epKernel {

namespace {

// A kind is a bit position: a kind of value 5 gives 1u << 5 = 0x20, so one word holds several
// pending changes at once.
constexpr uint32_t sceneNodeBit(SceneNode::EModification kind) { return 1u << static_cast<uint32_t>(kind); }

}  // namespace

// ---- scene node ---------------------------------------------------------------------

SceneNode::SceneNode(Entity* entity, SceneNode* parent, SceneView* rootView)
    : m_entity(entity), m_parent(parent), m_rootView(rootView),
      m_dirty(sceneNodeBit(eNewNode) | sceneNodeBit(eCreate)), m_status(0)
{
    // The node starts dirty, so modified does not enrol it before its first update: whoever
    // creates it must pass it to addNodeToUpdate.
    m_listener.owner = this;
    connectEntity();
    copyEntityStatus();
}

SceneNode::~SceneNode()
{
    disconnectEntity();
}

// m_connected keeps the listener connected at most once, whichever of the constructor and
// fullRestart gets here first.
void SceneNode::connectEntity()
{
    if (!m_entity || m_connected)
        return;
    m_connected = true;
    m_entity->getSignal().connect(&m_listener, &Listener::onModified);
    const epSupport::ReferenceCount* counted = m_entity;
    counted->destructionSignal.connect(&m_listener, &Listener::onDeleted);
}

void SceneNode::disconnectEntity()
{
    // A node that let go of its entity never touches it again: it may be gone.
    if (!m_entity || !m_connected)
        return;
    m_connected = false;
    m_entity->getSignal().disconnect(&m_listener);
    const epSupport::ReferenceCount* counted = m_entity;
    counted->destructionSignal.disconnect(&m_listener);
}

// Writes m_status directly, since overrides of changeStatus are out of reach while the constructor
// runs. Without an entity the three bits are cleared.
void SceneNode::copyEntityStatus()
{
    const auto set = [this](EStatus bit, bool on) {
        const uint32_t b = 1u << static_cast<uint32_t>(bit);
        m_status = on ? (m_status | b) : (m_status & ~b);
    };
    set(eStatusVisible, m_entity && m_entity->isVisible());
    set(eStatusSuppressed, m_entity && m_entity->isSuppressed());
    set(eStatusSelectable, m_entity && m_entity->isSelectable());
}

void SceneNode::entityListener(EntityModification& m)
{
    // A removed node ignores its entity, so it does not answer the eNone probe of
    // SceneView::_hasSceneLeafOf either, and an entity that comes back can get a new leaf.
    if (isDeleted())
        return;
    // Keeps the node alive while it works: its removal may drop the last
    // reference a view held.
    kr::Reference<SceneNode> self(this);
    // Taken after self, so it is released before self: a root view owns this very lock and must
    // outlive the guard. The mutex is recursive because unbindInstance goes on to removeSceneNode,
    // which locks again.
    std::lock_guard<std::recursive_mutex> guard(m_rootView->getLock());
    switch (m.getType()) {
    case Entity::eNone:
        receiveTestSignal();
        break;
    case Entity::eIdentity:
    case Entity::eMemberName:
        modified(eIdentity);
        break;
    case Entity::eShape:
    case Entity::eValue:
        modified(eShape);
        break;
    case Entity::eTransform:
        modified(eTransform);
        break;
    case Entity::eAppearance:
        modified(eAppearance);
        break;
    case Entity::eVisibility:
        // The status is set before modified, so whoever the change reaches from there already sees
        // the new visibility.
        changeStatus(eStatusVisible, m_entity && m_entity->isVisible());
        modified(eVisibility);
        break;
    case Entity::eVisibilityOfGroupMember:
        modified(eVisibilityOfGroupMember);
        addLeaf(m);
        break;
    case Entity::eMembership:
        modified(eMembership);
        addLeaf(m);
        break;
    case Entity::eInstanceBind:
        modified(eMembership);
        break;
    case Entity::eInstanceUnbind:
        modified(eMembership);
        unbindInstance(m);
        break;
    case Entity::eSuppression:
        changeStatus(eStatusSuppressed, m_entity && m_entity->isSuppressed());
        modified(eSuppression);
        break;
    case Entity::eSuppressionOfGroupMember:
        modified(eSuppressionOfGroupMember);
        addLeaf(m);
        break;
    case Entity::eSelectability:
        changeStatus(eStatusSelectable, m_entity && m_entity->isSelectable());
        modified(eSelectable);
        break;
    default:
        break;
    }
}

void SceneNode::entityDeleted(const epSupport::ReferenceCount*)
{
    kr::Reference<SceneNode> self(this);
    removeSceneNode();
    // The entity is going: the node must not keep its address.
    disconnectEntity();
    // Cleared last: disconnectEntity does nothing once m_entity is null, and the listener would
    // stay connected.
    m_entity = nullptr;
}

// Records a change once per update. A kind already pending returns at once, which also ends the
// climb, since the ancestors heard of it the first time. Example: eShape on a clean leaf enrols
// the leaf, sets its bit and calls the view with eShapeOfChild; the instance above gets
// eShapeOfChild again, and so on up to the root.
void SceneNode::modified(EModification kind)
{
    const uint32_t bit = sceneNodeBit(kind);
    if (m_dirty & bit)
        return;
    // Must precede setting the bit: enrolment happens just on the step from clean to dirty, which
    // keeps a node from being listed again for each further kind.
    if (m_dirty == 0 && !isDeleted())
        _notifyParent();
    m_dirty |= bit;
    // A moved node moves what lies below it. eTransformOfParent travels down through this same
    // branch and has -1 in the table, so it does not climb back.
    if (kind == eTransform || kind == eTransformOfParent)
        notifyChildren(eTransformOfParent);
    // What the parent hears of each kind: a node's own change and its
    // children's climb as the same "of child" kind; -1 climbs no further.
    static const int8_t climbs[] = {
        -1, eIdentityOfChild, eIdentityOfChild, eAppearanceOfChild, eAppearanceOfChild, eShapeOfChild,
        eShapeOfChild, eMembershipOfChild, eMembershipOfChild, eTransformOfChild, eTransformOfChild, -1,
        eVisibilityOfChild, eVisibilityOfChild, -1, eCreateOfChild, eCreateOfChild, eDeleteOfChild,
        eDeleteOfChild, eSuppressionOfChild, eSuppressionOfChild, -1, eSelectableOfChild, eSelectableOfChild,
    };
    if (m_parent && kind >= 0 && kind <= eSelectableOfChild && climbs[kind] >= 0)
        m_parent->modified(static_cast<EModification>(climbs[kind]));
}

// Shared by leaves and instances. Visibility and suppression have -1 in the climb table, so the
// view is told here, with the "of group member" kinds.
void SceneNode::modifiedAsMember(EModification kind)
{
    SceneNode* view = m_parent;
    if (kind == eVisibility) {
        if (view)
            view->modified(eVisibilityOfGroupMember);
        // Refreshed even if the kind is already pending: hide, then show before an update, and the
        // second call would leave SceneNode::modified early with the status still hidden.
        changeStatus(eStatusVisible, m_entity && m_entity->isVisible());
    } else if (kind == eSuppression) {
        if (view)
            view->modified(eSuppressionOfGroupMember);
        changeStatus(eStatusSuppressed, m_entity && m_entity->isSuppressed());
    }
    // The qualified call is needed: the overrides of modified call this method, and a plain call
    // would come back here without end.
    SceneNode::modified(kind);
}

// For leaves and instances, whose parent is a view; a SceneView has an instance as parent and must
// not use this cast. A removed node yields an empty occurrence.
EntityOccurrence<Entity> SceneNode::entitySeenThroughView() const
{
    SceneView* view = static_cast<SceneView*>(m_parent);
    if (isDeleted() || !m_entity || !view || !view->getOccurrence())
        return EntityOccurrence<Entity>();
    return view->getOccurrence()->getEntity(m_entity);
}

void SceneNode::_notifyParent()
{
    // A view is not enrolled: its parent is an instance, which updates its target itself.
    if (isSceneView() || !m_parent)
        return;
    static_cast<SceneView*>(m_parent)->addNodeToUpdate(kr::Reference<SceneNode>(this));
}

// Only marks the node. The parent hears eDeleteOfChild and eMembershipOfChild, and the view drops
// the node from its list in its next updateNode.
void SceneNode::removeSceneNode()
{
    kr::Reference<SceneNode> self(this);
    std::lock_guard<std::recursive_mutex> guard(m_rootView->getLock());
    modified(eDelete);
    modified(eMembership);
}

void SceneNode::changeStatus(EStatus bit, bool on)
{
    const uint32_t b = 1u << static_cast<uint32_t>(bit);
    m_status = on ? (m_status | b) : (m_status & ~b);
}

void SceneNode::fullReset()
{
    disconnectEntity();
}

void SceneNode::fullRestart()
{
    // Let go of the old entity while m_entity still names it; getEntityPtr may give another one,
    // or null, in which case connectEntity does nothing.
    disconnectEntity();
    m_entity = getEntityPtr();
    connectEntity();
}

// Returns one shared buffer: the next call overwrites the text, so copy it to keep it.
const krString::CString& dirtyFlagNames(SceneNode* node)
{
    // Indexed by kind, so the order must follow EModification up to eSelectable, where the loop
    // below ends.
    static const char* const names[] = {
        "eNewNode;", "eIdentity;", "eIdentityOfChild;", "eAppearance;", "eAppearanceOfChild;", "eShape;",
        "eShapeOfChild;", "eMembership;", "eMembershipOfChild;", "eTransform;", "eTransformOfChild;",
        "eTransformOfParent;", "eVisibilityOfGroupMember;", "eVisibilityOfChild;", "eVisibility;", "eCreate;",
        "eCreateOfChild;", "eDelete;", "eDeleteOfChild;", "eSuppressionOfGroupMember;", "eSuppressionOfChild;",
        "eSuppression;", "eSelectable;",
    };
    static krString::CString text;
    text = krString::CString();
    if (!node)
        return text;
    if (node->isDirty())
        text.append("ISDIRTY;");
    for (int kind = 0; kind <= SceneNode::eSelectable; ++kind)
        if (node->areDirtyFlagsSet(1 << kind))
            text.append(names[kind]);
    return text;
}

// ---- leaf ---------------------------------------------------------------------------

SceneLeaf::SceneLeaf(Entity* entity, SceneView* view, SceneView* rootView) : SceneNode(entity, view, rootView) {}

SceneLeaf::~SceneLeaf() = default;

SceneView* SceneLeaf::getSceneView() const
{
    return static_cast<SceneView*>(getParent());
}

EntityOccurrence<Entity> SceneLeaf::getEntity() const
{
    return entitySeenThroughView();
}

const Transformation& SceneLeaf::getTransformation() const
{
    return getSceneView()->getTransformation();
}

void SceneLeaf::updateNode()
{
    if (!isDirty())
        return;
    preUpdate();
    postUpdate();
    // Cleared after both hooks, so that they can still ask which changes are pending.
    clearDirtyBits();
}

void SceneLeaf::modified(EModification kind)
{
    modifiedAsMember(kind);
}

// The leaf's answer to the probe in SceneView::_hasSceneLeafOf: it marks its own view, not the
// view that asked.
void SceneLeaf::receiveTestSignal()
{
    if (SceneView* view = getSceneView())
        view->m_testFlag = true;
}

void SceneLeaf::changeStatus(EStatus bit, bool on)
{
    SceneNode::changeStatus(bit, on);
}

// ---- scene instance -----------------------------------------------------------------

SceneInstance::SceneInstance(Instance* instance, SceneView* view, SceneView* rootView)
    : SceneNode(instance, view, rootView)
{
}

SceneInstance::~SceneInstance()
{
    // The target may outlive this node and must not keep it as parent.
    if (m_target)
        m_target->setParentNode(nullptr);
    m_target = nullptr;
}

Entity* SceneInstance::getEntityPtr() const
{
    return entity();
}

Instance* SceneInstance::getInstance() const
{
    return static_cast<Instance*>(entity());
}

SceneView* SceneInstance::getSceneView() const
{
    return static_cast<SceneView*>(getParent());
}

bool SceneInstance::isTransformed() const
{
    Instance* instance = getInstance();
    return instance && instance->isTransformed();
}

EntityOccurrence<Entity> SceneInstance::getEntity() const
{
    return entitySeenThroughView();
}

// The placement of the containing view; the instance's own transformation is not included. The
// node must still have its parent view.
const Transformation& SceneInstance::getTransformation() const
{
    return getSceneView()->getTransformation();
}

void SceneInstance::updateNode()
{
    if (!isDirty())
        return;
    preUpdate();
    // The target view is in no update list, so this call is what carries the traversal into the
    // subtree.
    if (m_target)
        m_target->updateNode();
    postUpdate();
    clearDirtyBits();
}

void SceneInstance::modified(EModification kind)
{
    modifiedAsMember(kind);
}

void SceneInstance::notifyChildren(EModification kind)
{
    if (m_target)
        static_cast<SceneNode*>(m_target)->modified(kind);
}

void SceneInstance::unbindInstance(EntityModification& m)
{
    if (m.getType() == Entity::eInstanceUnbind)
        removeSceneNode();
}

// Goes on into the target view and from there to its nodes, so one call reaches the subtree.
void SceneInstance::changeStatus(EStatus bit, bool on)
{
    SceneNode::changeStatus(bit, on);
    if (m_target)
        static_cast<SceneNode*>(m_target)->changeStatus(bit, on);
}

}  // namespace epKernel
