/*
 * Drives a tree of manipulators. route() takes mouse and tablet events from the root down the
 * chain of active children, adding each level's transform; a press or a hover first picks that
 * chain from the nearest hit, while drags and releases keep it. The receiving flag must be set
 * along the chain before route() delivers anything. update() walks the tree with colours inherited
 * from above, and ManipFollower ties an owner to another manipulator and a camera through signal
 * connections it has to undo.
 */
#include "AddIns/CommonModel/Display/Manipulator.h"

#include <cstdio>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/Intersection.h"
#include "AddIns/CommonModel/Display/RootManipulator.h"
#include "Base/OS/DebugChannel.h"
#include "GeometryDefinitions/Camera.h"
#include "Kernel/Support/Resources.h"
#include "inputkinds/InputEvents.h"

namespace epCommonModel {

// ---- colours -------------------------------------------------------------------

void ColorDefn::setStandard(epSupport::ResourceNode* node)
{
    static const krString::CString normalName("manip-normal");
    static const krString::CString activeName("manip-active");
    static const krString::CString passiveName("manip-passive");
    // Valid even if the node defines none of the three; a colour not found keeps its previous
    // value.
    valid = true;
    if (const epSupport::ResourceColor* c = node->findColor(normalName))
        normal = c->getRGBA();
    if (const epSupport::ResourceColor* c = node->findColor(activeName))
        active = c->getRGBA();
    if (const epSupport::ResourceColor* c = node->findColor(passiveName))
        passive = c->getRGBA();
}

// The first valid set wins. As update() passes the context downwards, an ancestor's colours
// override a descendant's own.
void UpdateContext::set(const ColorDefn& colors)
{
    if (!m_colors.valid && colors.valid)
        m_colors = colors;
}

// Leaves out untouched when it returns false, so the caller's default survives.
bool UpdateContext::color(const Manipulator* manipulator, krUtil::Color8& out) const
{
    if (!manipulator || !m_colors.valid)
        return false;
    if (manipulator->isDrawnNormal())
        out = m_colors.normal;
    else if (manipulator->isDrawnActive())
        out = m_colors.active;
    else
        out = m_colors.passive;
    return true;
}

// Unlike color(), works without valid colours but needs a non-null manipulator.
DrawItem::EState UpdateContext::getDrawItemState(const Manipulator* manipulator) const
{
    if (manipulator->isDrawnNormal())
        return DrawItem::eDefaultState;
    return manipulator->isDrawnActive() ? DrawItem::eActive : DrawItem::eInactive;
}

// ---- manipulator ---------------------------------------------------------------

Manipulator::Manipulator() = default;
Manipulator::~Manipulator() = default;

Manipulator* Manipulator::getRootManip()
{
    return dynamic_cast<Manipulator*>(getRoot());
}

Manipulator* Manipulator::getChildManip(int index)
{
    return dynamic_cast<Manipulator*>(getChild(index));
}

// Clears the flag without calling handleInteraction(). To have the end of an interaction reported,
// call setReceivingEvents(false) first, as route() does.
void Manipulator::reset()
{
    m_receivingEvents = false;
    epKernel::ManipulatorBase::reset();
}

// The question is passed down the active chain; a manipulator without an active child, or whose
// active child is not a Manipulator, answers true.
bool Manipulator::suppressIntersectionTest()
{
    const int c = getActiveChild();
    if (c < 0)
        return true;
    Manipulator* child = getChildManip(c);
    return child ? child->suppressIntersectionTest() : true;
}

void Manipulator::receiveAllEvents(bool on)
{
    if (on == m_receiveAllEvents)
        return;
    // Without a root only the flag is kept; childAdded() registers the manipulator once its
    // subtree joins a tree.
    if (Manipulator* root = getRootManip())
        root->setReceiveAllEvents(this, on);
    m_receiveAllEvents = on;
}

bool Manipulator::getManipLocation(krLinear::Point&) const
{
    return false;
}

// The active child is asked first and this manipulator's onCursorQuery() is the fallback. One that
// is neither active nor has an active child gives no cursor.
krUI::Cursor* Manipulator::manipCursorQuery(CallInfo& call, krUI::PositionEvent* event)
{
    if (isSuspended())
        return nullptr;
    if (!isActive()) {
        const int c = getActiveChild();
        Manipulator* child = c >= 0 ? getChildManip(c) : nullptr;
        if (!child)
            return nullptr;
        if (krUI::Cursor* cursor = child->manipCursorQuery(call, event))
            return cursor;
    }
    return onCursorQuery(call);
}

bool Manipulator::manipEvent(CallInfo&, krUI::KeyEvent&)
{
    return false;
}

// Falls back to the mouse overload, so a manipulator that handles only mouse events also works
// with a tablet.
bool Manipulator::manipEvent(CallInfo& call, krUI::TabletEvent& event, const krLinear::AffineMatrix& m)
{
    krUI::MouseEvent mouse(event);
    return manipEvent(call, mouse, m);
}

bool Manipulator::manipEvent(CallInfo&, krUI::MouseEvent&, const krLinear::AffineMatrix&)
{
    return false;
}

krUI::Cursor* Manipulator::onCursorQuery(CallInfo&)
{
    return nullptr;
}

void Manipulator::handleUpdate(UpdateContext&) {}
void Manipulator::handleInteraction(bool) {}
void Manipulator::accumulateTransform(krLinear::AffineMatrix&) {}
void Manipulator::setReceiveAllEvents(Manipulator*, bool) {}

void Manipulator::setStandardColorResources(const krString::CString& groupPath)
{
    // The closest node may not be the one asked for, hence the debug line with both paths. With no
    // node the colours stay as they were.
    epSupport::ResourceNode* node = epSupport::ResourceManager::getInstance().findClosestNode(groupPath);
    epSupport::debugRES().print("Resource: manip wanted node '%s' got '%s'\n", groupPath.asChar(),
                                node ? node->getPathName().asChar() : "");
    if (node)
        m_colors.setStandard(node);
}

void Manipulator::update(UpdateContext& context)
{
    if (isSuspended() || !isVisible())
        return;
    // A copy, so colours set here reach this subtree but not the siblings.
    UpdateContext local(context);
    local.set(m_colors);
    // handleUpdate() or a child's update may drop the last outside reference while this loop still
    // runs.
    kr::Reference<Manipulator> hold(this);
    handleUpdate(local);
    // The count is read again because an update may remove children. If child 2 of 3 removes two
    // of them, index 1 is no longer below the count of 1 and is skipped, then child 0 is updated.
    for (int i = getNumChildren() - 1; i >= 0; --i)
        if (i < getNumChildren())
            if (Manipulator* child = getChildManip(i))
                child->update(local);
    setClean();
}

// The flag travels down the active chain and stops at the first manipulator that already has the
// value. handleInteraction() runs on the way back, so the deepest child hears of the change before
// its parents.
void Manipulator::setReceivingEvents(bool on)
{
    if (on == m_receivingEvents)
        return;
    m_receivingEvents = on;
    const int c = getActiveChild();
    if (Manipulator* child = c >= 0 ? getChildManip(c) : nullptr)
        child->setReceivingEvents(on);
    handleInteraction(on);
}

void Manipulator::activateManip()
{
    Manipulator* root = getRootManip();
    if (!root || isActive())
        return;
    // Must come before the root starts receiving, because the flag spreads along the active chain
    // that this call sets up.
    setActive();
    root->setReceivingEvents(true);
}

void Manipulator::handleVisibilityChange()
{
    const bool on = isVisible();
    // Affordances are held weakly; those already destroyed are passed over.
    for (const epSupport::WeakReference<DrawItem>& item : m_affordances)
        if (DrawItem* d = item.get())
            d->visible(on);
}

void Manipulator::processAllEventManips(Manipulator* root, Manipulator* subtree, bool on)
{
    if (!root || !subtree)
        return;
    // Pre-order with a work list: children in index order.
    kr::vector<Manipulator*> pending;
    pending.push_back(subtree);
    while (!pending.empty()) {
        Manipulator* m = pending.back();
        pending.pop_back();
        if (m->m_receiveAllEvents)
            root->setReceiveAllEvents(m, on);
        // Pushed last to first because the list is popped from the back: children 2, 1, 0 go in
        // and 0 comes out first.
        for (int i = m->getNumChildren() - 1; i >= 0; --i)
            if (Manipulator* child = m->getChildManip(i))
                pending.push_back(child);
    }
}

void Manipulator::childAdded(epKernel::ManipulatorBase* child)
{
    if (Manipulator* root = getRootManip())
        processAllEventManips(root, dynamic_cast<Manipulator*>(child), true);
}

void Manipulator::childRemoved(epKernel::ManipulatorBase* child)
{
    if (Manipulator* root = getRootManip())
        processAllEventManips(root, dynamic_cast<Manipulator*>(child), false);
}

// Only a weak record is kept here, used for visibility changes, so the returned reference must be
// held for the item to live. An item that is not pickable is given no manipulator as its handler.
kr::Reference<DrawItem> Manipulator::createAffordance(CallInfo& call, bool pickable, DrawItem::Effect effect,
                                                      DrawItem::Slab slab)
{
    kr::Reference<DrawItem> item(new DrawItem(call.world(), pickable ? this : nullptr, effect, slab));
    m_affordances.push_back(epSupport::WeakReference<DrawItem>(item.get()));
    return item;
}

// Lends the call's camera to the override of the one-argument version, which can then use
// scaleAtPoint() without a call. The pointer is cleared so it cannot outlast the call.
void Manipulator::accumulateTransform(CallInfo& call, krLinear::AffineMatrix& m)
{
    m_callCamera = &call.getCamera();
    accumulateTransform(m);
    m_callCamera = nullptr;
}

// Gives 0 when no camera is lent, that is, outside the two methods that set m_callCamera.
double Manipulator::scaleAtPoint(const krLinear::Point& p, double size) const
{
    if (!m_callCamera)
        return 0.0;
    return m_callCamera->pixelScaleForDepth(m_callCamera->screenDepthAtPoint(p), size);
}

double Manipulator::scaleAtPoint(CallInfo& call, const krLinear::Point& p, double size)
{
    m_callCamera = &call.getCamera();
    const double s = scaleAtPoint(p, size);
    m_callCamera = nullptr;
    return s;
}

double Manipulator::pixelScaleAtPoint(const krLinear::Point& p, double size) const
{
    return scaleAtPoint(p, size);
}

double Manipulator::pixelScaleAtPoint(CallInfo& call, const krLinear::Point& p, double size)
{
    return scaleAtPoint(call, p, size);
}

// A double click covers everything from the second press through its release. Presses with counts
// 1 and 2 give false then true, drags after the second give true, its release gives true once
// more, and later moves give false. The state lives in m_inDoubleClick, so each mouse event must
// pass through here exactly once.
bool Manipulator::isDlbClkEvent(krUI::MouseEvent& event)
{
    if (event.isButtonPress()) {
        m_inDoubleClick = event.getClickCount() >= 2;
        return m_inDoubleClick;
    }
    if (event.isButtonRelease()) {
        if (m_inDoubleClick) {
            m_inDoubleClick = false;
            return true;
        }
        return false;
    }
    return m_inDoubleClick;
}

// Delivers one event to n and down its active chain. Picking, the end of an interaction and
// forwarding happen only at the root; the levels below just add their transform and handle the
// event.
template <class E>
bool Manipulator::route(Manipulator& n, CallInfo& call, E& event, const krLinear::AffineMatrix& m)
{
    if (n.isSuspended() || !n.isVisible())
        return false;
    // Keeps n alive should a handler remove it from the tree during its own event.
    kr::Reference<Manipulator> hold(&n);
    const bool press = event.isButtonPress();
    const bool release = event.isButtonRelease();
    const bool drag = !press && !release && event.isButtonDown();
    RootManipulator* root = n.isRootManip() ? static_cast<RootManipulator*>(&n) : nullptr;
    bool endAfter = false;
    if (root) {
        // Only a press or a move with no button down picks again. A drag or release stays with the
        // manipulator that took the press, even if the pointer has left it.
        if (press || (!drag && !release)) {
            bool hit = false;
            IntersectionTest* test = call.intersectionTest();
            Intersection* nearest = test && test->enabled() ? test->nearestResult() : nullptr;
            Manipulator* target = nearest ? dynamic_cast<Manipulator*>(nearest->handler()) : nullptr;
            if (target && target->isVisible()) {
                target->setActive();
                hit = true;
            } else if (n.getActiveChild() >= 0) {
                n.reset();
            }
            // A hover ends here: it changes which manipulator is active but reaches no
            // manipEvent().
            if (!press) {
                root->forwardEvent(call, event);
                return hit;
            }
            if (n.getActiveChild() >= 0)
                n.setReceivingEvents(true);
        } else {
            // Read before delivery, since the handlers may change the active state.
            endAfter = release && n.isDrawnActive();
        }
    }
    const int c = n.getActiveChild();
    bool consumed = false;
    if (n.isActive() || c >= 0) {
        if (!n.isReceivingEvents()) {
            // An inconsistent chain: the event is swallowed, nothing changes.
            std::fputs("Manipulator::eventHandler - isReceivingEvents assertion happened...? \n", stdout);
            return true;
        }
        krLinear::AffineMatrix local = m;
        n.accumulateTransform(call, local);
        // The parent is offered the event first and the child only sees it if the parent declines.
        // The child's own result is ignored: having an active chain already makes the event
        // consumed.
        if (!n.manipEvent(call, event, local) && c >= 0)
            if (Manipulator* child = n.getChildManip(c))
                route(*child, call, event, local);
        if (endAfter) {
            // Must precede reset(), which clears the flag; setReceivingEvents(false) would then
            // return early and handleInteraction(false) would never be called.
            n.setReceivingEvents(false);
            n.reset();
        }
        consumed = true;
    }
    if (root)
        root->forwardEvent(call, event);
    return consumed;
}

bool Manipulator::event(CallInfo& call, krUI::MouseEvent& event)
{
    // The double-click check stands first so its state advances even when double clicks are not
    // ignored.
    if (isDlbClkEvent(event) && m_ignoreDoubleClick)
        return false;
    return route(*this, call, event, krLinear::AffineMatrix(1.0));
}

bool Manipulator::event(CallInfo& call, krUI::TabletEvent& event)
{
    // The mouse copy serves only the double-click check; the tablet event itself is routed.
    krUI::MouseEvent mouse(event);
    if (isDlbClkEvent(mouse) && m_ignoreDoubleClick)
        return false;
    return route(*this, call, event, krLinear::AffineMatrix(1.0));
}

bool Manipulator::event(CallInfo&, krUI::WheelEvent&)
{
    return false;
}

// Keys do not follow the active chain. Each child in index order gets the key, then its own
// subtree, until one takes it.
bool Manipulator::event(CallInfo& call, krUI::KeyEvent& event)
{
    for (int i = 0; i < getNumChildren(); ++i) {
        Manipulator* child = getChildManip(i);
        if (!child)
            continue;
        kr::Reference<Manipulator> hold(child);
        if (child->manipEvent(call, event) || child->event(call, event))
            return true;
    }
    return false;
}

// ---- follower ------------------------------------------------------------------

ManipFollower::ManipFollower(Manipulator* owner) : m_owner(owner) {}

// The connections hold this object as receiver, so they must go before it does.
ManipFollower::~ManipFollower()
{
    disconnectAll();
}

void ManipFollower::disconnectAll()
{
    if (m_followed) {
        if (m_modifiedConnection)
            m_followed->sigModified.disconnect(m_modifiedConnection);
        if (m_removedConnection)
            m_followed->sigRemoved.disconnect(m_removedConnection);
    }
    if (m_camera && m_cameraConnection)
        m_camera->modifiedSignal.disconnect(m_cameraConnection);
    // Clearing everything makes a second call do nothing, which follow() and the destructor rely
    // on.
    m_modifiedConnection = m_removedConnection = m_cameraConnection = nullptr;
    m_followed = epSupport::WeakReference<Manipulator>();
    m_camera = nullptr;
}

// Replaces the current target and takes up the call's camera. A null target is allowed: the camera
// is then still watched and its changes still reach the owner.
void ManipFollower::follow(CallInfo& call, Manipulator* followed)
{
    removeFollow();
    // Following nothing kept the camera: drop it, or its changes would come twice.
    disconnectAll();
    m_followed = epSupport::WeakReference<Manipulator>(followed);
    if (followed) {
        m_modifiedConnection = followed->sigModified.connect(this, &ManipFollower::onFollowModified);
        m_removedConnection = followed->sigRemoved.connect(this, &ManipFollower::onFollowRemoved);
    }
    m_camera = &call.getCamera();
    m_cameraConnection = m_camera->modifiedSignal.connect(this, &ManipFollower::onCameraModified);
    followChanged.emit(followed, eFollowModified);
    if (m_owner)
        m_owner->modified();
}

// Takes the same path as the target's own removal signal, so listeners get eFollowRemoved either
// way; without a live target nothing is sent.
void ManipFollower::removeFollow()
{
    if (m_followed)
        onFollowRemoved(m_followed);
}

void ManipFollower::onFollowModified(epKernel::ManipulatorBase* manipulator)
{
    // Ignores a sender that is no longer the target, and any change once the owner is gone.
    if (manipulator != m_followed || !m_owner)
        return;
    followChanged.emit(manipulator, eFollowModified);
    m_owner->modified();
}

void ManipFollower::onFollowRemoved(epKernel::ManipulatorBase* manipulator)
{
    // Sent before disconnecting, while m_followed is still set for the listeners.
    followChanged.emit(manipulator, eFollowRemoved);
    disconnectAll();
}

void ManipFollower::onCameraModified(krGeom::Camera*)
{
    if (!m_owner)
        return;
    followChanged.emit(m_followed, eCameraModified);
    m_owner->modified();
}

}  // namespace epCommonModel
