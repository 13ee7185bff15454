/*
 * Keeps a tree of manipulators with their draw state, visibility and modified marks, and ties it
 * to a view and to entities. Parents hold their children by reference, while a child has only a
 * plain pointer back. Modified marks travel up to the root, while draw state and visibility are
 * handed down. Activating a manipulator first resets the whole tree, so a new activation replaces
 * the old one.
 */
#include "Kernel/Transactions/Manipulator.h"

#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

ManipulatorBase::ManipulatorBase()
{
    m_watch.owner = this;
}

// A child that is also referenced elsewhere outlives its parent and must not keep a pointer to it.
ManipulatorBase::~ManipulatorBase()
{
    for (kr::Reference<ManipulatorBase>& c : m_children)
        c->m_parent = nullptr;
}

// ---- tree ------------------------------------------------------------------------------

ManipulatorBase* ManipulatorBase::getLocalRoot()
{
    ManipulatorBase* m = this;
    while (m->m_parent)
        m = m->m_parent;
    return m;
}

// Gives null while the tree is not attached under a root manipulator, whereas getLocalRoot always
// finds the top.
ManipulatorBase* ManipulatorBase::getRoot()
{
    ManipulatorBase* top = getLocalRoot();
    return top->isRootManip() ? top : nullptr;
}

int ManipulatorBase::findChild(ManipulatorBase* child) const
{
    for (int i = 0; i < m_children.size(); ++i)
        if (m_children[i].get() == child)
            return i;
    return -1;
}

// Shared last step of addChild and insertChild, run once the child is in the list. The callers
// have reset the child to eNormal, so only eActive and ePassive need handing down. During undo and
// redo the draw state is left alone.
void ManipulatorBase::attachChild(ManipulatorBase* child)
{
    child->m_parent = this;
    if (!TxnHelper::instance().isUndoingRedoing()) {
        if (m_drawState == eActive)
            child->setDrawState(eActive), child->setDrawStateForChildren(eActive);
        else if (m_drawState == ePassive)
            child->setDrawState(ePassive), child->setDrawStateForChildren(ePassive);
    }
    childAdded(child);
    modified();
}

// Returns the new position: 0 with m_drawOnTop, otherwise the end of the list. The reference
// parameter keeps the child alive while its old parent lets go of it.
int ManipulatorBase::addChild(kr::Reference<ManipulatorBase> child)
{
    if (child.isNull())
        return -1;
    // A manipulator hangs under one parent at a time.
    if (child->m_parent)
        child->removeThisManip();
    child->reset();
    int position;
    if (m_drawOnTop) {
        m_children.insert(m_children.begin(), child);
        position = 0;
    } else {
        position = m_children.size();
        m_children.push_back(child);
    }
    attachChild(child.get());
    return position;
}

bool ManipulatorBase::insertChild(kr::Reference<ManipulatorBase> child, int index)
{
    if (child.isNull())
        return false;
    child->reset();
    // The index must name an existing child, so this method cannot append: with three children 0
    // to 2 are accepted. A refused child keeps its old parent but has already been reset.
    if (index < 0 || index >= m_children.size())
        return false;
    if (child->m_parent)
        child->removeThisManip();
    m_children.insert(m_children.begin() + index, child);
    attachChild(child.get());
    return true;
}

void ManipulatorBase::removeChild(ManipulatorBase* child)
{
    const int position = findChild(child);
    // Erasing shifts the later indices. With child 2 active, removing child 1 resets the tree;
    // with child 0 active, its index stays right and no reset is needed.
    if (m_active || position < 0 || m_activeChild >= position)
        getLocalRoot()->reset();
    if (position < 0)
        return;
    // The list may hold the last reference, and the child is still needed for the signal.
    kr::Reference<ManipulatorBase> hold(child);
    childRemoved(child);
    child->sigRemoved.emit(child);
    child->m_parent = nullptr;
    // Looked up again, because childRemoved and the signal handlers run in between and may have
    // changed the list.
    m_children.erase(m_children.begin() + findChild(child));
    modified();
}

void ManipulatorBase::removeThisManip()
{
    if (!m_parent)
        return;
    // Keeps this object alive until removeChild has returned.
    kr::Reference<ManipulatorBase> self(this);
    m_parent->removeChild(this);
}

// ---- attachment to a view --------------------------------------------------------------

void ManipulatorBase::start(OccurrenceRoot* root)
{
    for (int i = 0; i < m_children.size(); ++i)
        m_children[i]->start(root);
    ManipulatorBase* top = root ? root->getRootManip() : nullptr;
    // Only a manipulator without a parent is hung under the view's root, and the root is never
    // added to itself.
    if (!m_parent && top && top != this)
        top->addChild(kr::Reference<ManipulatorBase>(this));
}

// Undoes start, but detaches only a manipulator that sits directly under the view's root.
void ManipulatorBase::end(OccurrenceRoot* root)
{
    for (int i = 0; i < m_children.size(); ++i)
        m_children[i]->end(root);
    ManipulatorBase* top = root ? root->getRootManip() : nullptr;
    if (top && m_parent == top)
        top->removeChild(this);
}

// The call climbs to the top of the tree, which turns undo and redo off. It must be paired with
// endInteraction, or they stay off.
void ManipulatorBase::startInteraction()
{
    if (m_parent)
        m_parent->startInteraction();
    else
        TxnHelper::instance().setDisableUndoRedo(true);
}

void ManipulatorBase::endInteraction()
{
    if (m_parent)
        m_parent->endInteraction();
    else
        TxnHelper::instance().setDisableUndoRedo(false);
}

// ---- state -----------------------------------------------------------------------------

void ManipulatorBase::modified()
{
    // The walk stops at the first manipulator already marked, so repeated changes emit sigModified
    // once until the mark is cleared.
    for (ManipulatorBase* m = this; m && !m->m_modified; m = m->m_parent) {
        m->m_modified = true;
        m->sigModified.emit(m);
    }
}

void ManipulatorBase::stateChanged()
{
    modified();
    handleStateChange();
}

void ManipulatorBase::setDrawState(EDrawState state)
{
    if (state == m_drawState)
        return;
    // Sent before m_drawState changes, so handlers still see the old state. A change between
    // eNormal and ePassive sends no activation.
    if (state == eActive || m_drawState == eActive) {
        sigActivation.emit(this, state == eActive);
        handleActivation(state == eActive);
    }
    m_drawState = state;
    stateChanged();
}

void ManipulatorBase::setDrawStateForChildren(EDrawState state)
{
    for (int i = 0; i < m_children.size(); ++i) {
        m_children[i]->setDrawState(state);
        m_children[i]->setDrawStateForChildren(state);
    }
}

// Makes the path from here to the top active. At each level the child on the path becomes active,
// and its siblings take the draw state named by the parent's policy; a policy outside eNormal to
// eHidden leaves them unchanged. With a negative index the children of the first level are not
// touched.
void ManipulatorBase::setActiveChild(int index)
{
    for (ManipulatorBase* m = this; m;) {
        if (index >= 0) {
            for (int i = 0; i < m->m_children.size(); ++i) {
                ManipulatorBase* c = m->m_children[i].get();
                if (i == index) {
                    m->m_activeChild = i;
                    c->setDrawState(eActive);
                } else if (m->m_drawPolicy >= eNormal && m->m_drawPolicy <= eHidden) {
                    c->setDrawState(static_cast<EDrawState>(m->m_drawPolicy));
                }
            }
        }
        m->setDrawState(eActive);
        ManipulatorBase* parent = m->m_parent;
        // One level up, the active child is the manipulator just handled.
        index = parent ? parent->findChild(m) : -1;
        m = parent;
    }
}

void ManipulatorBase::setActive()
{
    if (m_active)
        return;
    // Must come before m_active is set, since the reset reaches this manipulator too and would
    // clear it again.
    getLocalRoot()->reset();
    m_active = true;
    setDrawStateForChildren(eActive);
    setActiveChild(-1);
    modified();
}

void ManipulatorBase::reset()
{
    setDrawState(eNormal);
    m_activeChild = -1;
    for (int i = 0; i < m_children.size(); ++i)
        m_children[i]->reset();
    if (m_active) {
        m_active = false;
        modified();
    }
}

void ManipulatorBase::setVisibleForChildren(bool visible)
{
    for (int i = 0; i < m_children.size(); ++i)
        m_children[i]->setVisible(visible);
}

void ManipulatorBase::setVisible(bool visible)
{
    // The early return also skips the children, so any that differ from an unchanged parent keep
    // their own visibility.
    if (visible == m_visible)
        return;
    m_visible = visible;
    modified();
    setVisibleForChildren(visible);
    handleVisibilityChange();
}

// Returns the old setting so that a caller can put it back. It affects later addChild calls only,
// not children already in the list.
bool ManipulatorBase::setDrawOnTop(bool on)
{
    const bool previous = m_drawOnTop;
    m_drawOnTop = on;
    return previous;
}

void ManipulatorBase::setDrawPolicy(EDrawPolicy policy)
{
    if (policy == m_drawPolicy)
        return;
    m_drawPolicy = policy;
    modified();
}

// ---- entity link -----------------------------------------------------------------------

void ManipulatorBase::associateWithEntity(Entity* entity)
{
    if (!entity)
        return;
    entity->getSignal().connect(&m_watch, &Watch::onModified);
    static_cast<const epSupport::ReferenceCount*>(entity)->destructionSignal.connect(&m_watch, &Watch::onDeleted);
    // A hidden entity hides the manipulator at once, but a visible one does not show a manipulator
    // that is hidden.
    if (!entity->isVisible())
        setVisible(false);
}

void ManipulatorBase::entityModified(EntityModification& m)
{
    if (m.getType() == Entity::eVisibility && m_visibilityAssociation && m.getEntity())
        setVisible(m.getEntity()->isVisible());
}

void ManipulatorBase::entityDeleted(const epSupport::ReferenceCount*)
{
    // If the parent held the last reference, this object is gone when the call returns.
    removeThisManip();
}

// ---- state cache -----------------------------------------------------------------------

void ManipulatorStateCache::cache(const ManipulatorBase* manipulator)
{
    if (!manipulator)
        return;
    // Stored per manipulator and not by position, so the tree may be rearranged before the values
    // are restored.
    m_visible.emplace(manipulator, manipulator->m_visible);
    for (int i = 0; i < manipulator->getNumChildren(); ++i)
        cache(manipulator->getChild(i));
}

void ManipulatorStateCache::restoreVisiblity(ManipulatorBase* manipulator)
{
    if (!manipulator)
        return;
    auto it = m_visible.find(manipulator);
    if (it != m_visible.end()) {
        // Written directly, because setVisible would push the value down to children that have no
        // recorded value of their own. A manipulator without an entry is left as it is, but its
        // children are still visited.
        manipulator->m_visible = it->second;
        manipulator->modified();
        manipulator->handleVisibilityChange();
    }
    for (int i = 0; i < manipulator->getNumChildren(); ++i)
        restoreVisiblity(manipulator->getChild(i));
}

}  // namespace epKernel
