/*
 * Draws move, turn and scale handles and turns mouse gestures on them into changes of a
 * Transformer. Each handle is a parent whose parts are child manipulators numbered by type: 0 to 2
 * the axis rods, 3 to 5 the planes or arcs, 6 the centre and, for turning, 7 the ring. Children
 * relay events and updates through signals; the parent looks up the type, starts a behaviour on a
 * press and drops it on the last release. Updates fill the child's draw items, then placeItems
 * puts them on the current frame. While a temporary move handle replaces the parts, the type maps
 * are empty.
 */
#include "AddIns/CommonModel/Display/XFormHandles.h"

#include <cmath>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/HandleShapes.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "inputkinds/InputEvents.h"

namespace epCommonModel {

namespace {

using XC8 = krUtil::Color8;
const XC8 kXfBlack(0, 0, 0, 255);
const XC8 kXfWhite(255, 255, 255, 255);
const XC8 kXfGrey(89, 89, 89, 255);
const XC8 kXfClear(0, 0, 0, 25);
const XC8 kXfBallGrey(59, 59, 59, 71);
const XC8 kXfBallClear(0, 0, 0, 71);

// The quarter of a ring the turn handle's arcs are drawn from: radii 0.3
// to 0.5, from +X to +Y.
kr::Reference<krGeom::CompactMesh> xfQuarterRing()
{
    // One mesh is built on first use and shared by the arcs of all turn handles, so it must not be
    // reshaped. The ring that changes during a gesture is a separate mesh held by each
    // RotateManip.
    static kr::Reference<krGeom::CompactMesh> ring;
    if (ring.isNull()) {
        ring = kr::Reference<krGeom::CompactMesh>(new krGeom::CompactMesh());
        krGeom::constructAnnularArc(0.3f, 0.5f, M_PI / 2, 10, *ring);
    }
    return ring;
}

krImage::Image* xfMask(const char* name)
{
    return loadMask(krString::CString(name));
}

// Mask (when it changes), emissive, then specular and state-0 colour.
void xfShade(XFormChildManip::Item& it, krGeom::CompactMesh* mesh, krImage::Image* mask, const XC8& emissive,
             const XC8& specular)
{
    // The mesh and mask are compared with what the item already has, so the repeated calls from
    // each update do not set them again. A null mask leaves the item's present image alone; it
    // does not remove it.
    DrawItem& item = *it.item;
    if (item.mesh() != mesh)
        item.mesh(mesh);
    if (mask && item.image() != mask)
        item.image(mask, DrawItem::eMinification1, DrawItem::eMagnification1);
    item.emissive(krUtil::Color(emissive));
    item.specular(krUtil::Color(specular));
    // The specular colour doubles as the default-state colour, so a caller cannot choose the two
    // apart.
    item.color(krUtil::Color(specular), DrawItem::eDefaultState);
}

krLinear::AffineMatrix xfLocal(double tx, double ty, double s, double sx = 1, double sy = 1, double sz = 1)
{
    // v * (sx, sy, sz) * s + t, or for the rods (v + t) * s: see the callers.
    krLinear::AffineMatrix m(1.0);
    // The call made last acts on the point first. With xfLocal(1.25, 0, 0.25, 1, 0.6, 0.6), the
    // point (1, 1, 1) is squeezed to (1, 0.6, 0.6), scaled to (0.25, 0.15, 0.15) and moved to
    // (1.5, 0.15, 0.15).
    m.translate(tx, ty, 0);
    m.scale(s);
    m.scale(sx, sy, sz);
    return m;
}

// (v + t) * s.
krLinear::AffineMatrix xfShifted(double tx, double ty, double s)
{
    krLinear::AffineMatrix m(1.0);
    // Here the shift is scaled as well. With xfShifted(0.5, 0, 1.25), x = -0.5 lands on 0 and x =
    // 0.5 on 1.25, which is where the rods' end pieces are put.
    m.scale(s);
    m.translate(tx, ty, 0);
    return m;
}

krLinear::Vector xfAxis(const krLinear::AffineMatrix& frame, int i)
{
    krLinear::Point o;
    krLinear::Vector x, y, z;
    frame.getFrame(o, x, y, z);
    // Any index other than 0 and 1 gives the Z axis, so callers check the range themselves. The
    // vector keeps the frame's scale; xfUnit removes it.
    return i == 0 ? x : i == 1 ? y : z;
}

krLinear::Normal xfUnit(const krLinear::Vector& v)
{
    // A zero vector has no direction and would divide by zero, so +X is returned instead. A
    // collapsed frame axis therefore still yields a usable line or plane.
    const double l = v.length();
    return l > 0 ? krLinear::Normal(v[0] / l, v[1] / l, v[2] / l) : krLinear::Normal(1, 0, 0);
}

// Both tables are indexed by child type and need all eight entries, because childName accepts 0 to
// 7. The move and scale handles have no child of type 7, hence the empty last name.
const char* const kXfNames[8] = {"XAxis", "YAxis", "ZAxis", "XYPlane", "YZPlane", "ZXPlane", "Center", ""};
const char* const kXfArcNames[8] = {"XAxis", "YAxis", "ZAxis", "XYArc", "YZArc", "ZXArc", "Center", "InteractionArc"};

}  // namespace

// ---- XFormChildManip ------------------------------------------------------

XFormChildManip::XFormChildManip() = default;

XFormChildManip::~XFormChildManip() = default;

void XFormChildManip::setColorScheme(const krUtil::Color8& normal, const krUtil::Color8& active,
                                     const krUtil::Color8& passive)
{
    m_scheme.normal = normal;
    m_scheme.active = active;
    m_scheme.passive = passive;
    m_scheme.valid = true;
}

void XFormChildManip::createDrawItems(UpdateContext& context, int count, bool visible)
{
    // Only the first call with a positive count makes items. Later calls return here, so a
    // different count or visibility passed then has no effect, and visibility changes go through
    // handleVisibilityChange.
    if (!m_items.empty() || count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        Item it;
        it.item = kr::Reference<DrawItem>(
            new DrawItem(context.callInfo().world(), this, DrawItem::eEffect1, DrawItem::eSlab1));
        it.item->visible(visible);
        m_items.push_back(it);
    }
}

bool XFormChildManip::manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m)
{
    // The listener answers through the reference, so the result stays false unless one sets it.
    // The three handles in this file leave it untouched.
    bool consumed = false;
    manipEventSignal.emit(*this, call, event, m, consumed);
    return consumed;
}

void XFormChildManip::handleUpdate(UpdateContext& context)
{
    updateSignal.emit(*this, context);
}

void XFormChildManip::handleVisibilityChange()
{
    // Before the first update there are no items and the loop does nothing; createDrawItems is
    // then given the visibility that applies.
    for (Item& it : m_items)
        it.item->visible(isVisible());
}

// ---- XFormBaseManip -------------------------------------------------------

XFormBaseManip::XFormBaseManip(CallInfo& call, kr::Reference<Transformer> transformer)
    : m_transformer(transformer.isNull() ? kr::Reference<Transformer>(new Transformer()) : transformer)
{
    // The camera is watched because both the size of the handle and the choice of mirrored axes
    // depend on the eye. Without the connection the parts would keep the placement of the previous
    // view.
    m_camera = &call.getCamera();
    m_cameraConnection = m_camera->modifiedSignal.connect(this, &XFormBaseManip::onCameraModified);
}

XFormBaseManip::~XFormBaseManip() = default;

void XFormBaseManip::onCameraModified(krGeom::Camera*)
{
    modified();
}

void XFormBaseManip::setWorldSpaceFrame(const krLinear::AffineMatrix& m)
{
    m_worldFrame = m;
    modified();
}

void XFormBaseManip::setObjectSpaceFrame(const krLinear::AffineMatrix& m)
{
    m_objectFrame = m;
    modified();
}

void XFormBaseManip::setCoordinateSystem(CoordinateSystem cs)
{
    m_coordinateSystem = cs;
    modified();
}

const krLinear::AffineMatrix& XFormBaseManip::getCurrentFrame() const
{
    // System 0 selects the world frame and any other value the object frame. setCurrentFrame makes
    // the same choice, so what a gesture writes is what is read back here.
    return m_coordinateSystem == 0 ? m_worldFrame : m_objectFrame;
}

void XFormBaseManip::setCurrentFrame(const krLinear::AffineMatrix& m)
{
    (m_coordinateSystem == 0 ? m_worldFrame : m_objectFrame) = m;
    modified();
}

void XFormBaseManip::setShowAxis(Axis axis, bool show)
{
    if (axis < 0 || axis > 2)
        return;
    m_shownAxes[axis] = show;
    modified();
}

bool XFormBaseManip::showAxis(Axis axis) const
{
    return axis >= 0 && axis <= 2 && m_shownAxes[axis];
}

void XFormBaseManip::setCoordinateSystemToggle(bool show)
{
    m_toggleShown = show;
    modified();
}

krLinear::Point XFormBaseManip::getCurrentOrigin() const
{
    return getCurrentFrame().getTranslate();
}

bool XFormBaseManip::getManipLocation(krLinear::Point& out) const
{
    out = getCurrentOrigin();
    return true;
}

bool XFormBaseManip::isAxisReversed(CallInfo& call, int axis) const
{
    if (axis < 0 || axis > 2)
        return false;
    // The vector from the eye to the origin is the viewing direction there. With the origin at 0
    // and the eye at (0, 0, -10) it is (0, 0, 10), so a +Z axis gives 10 and counts as reversed.
    // An axis seen exactly side on gives 0 and is not reversed.
    const krLinear::Vector toOrigin = getCurrentOrigin() - call.getCamera().getEyeLocation();
    return krLinear::dot(xfAxis(getCurrentFrame(), axis), toOrigin) > 0;
}

void XFormBaseManip::preMultCurrentFrame(krLinear::AffineMatrix& m, const CallInfo& call) const
{
    // The mirrors come after the frame in the calls and so act before it, in the frame's own
    // coordinates. Their planes pass through the local origin, which therefore stays in place
    // while the axis flips.
    m.preMult(getCurrentFrame());
    const krLinear::Vector toOrigin = getCurrentOrigin() - call.getCamera().getEyeLocation();
    // This test has to agree with isAxisReversed: resetInteractionArc uses that method to count
    // the mirrors applied here and corrects the sign of its angle by them.
    for (int i = 0; i < 3; ++i)
        if (krLinear::dot(xfAxis(getCurrentFrame(), i), toOrigin) > 0) {
            const double e[3] = {i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0};
            m.mirror(krLinear::Plane(krLinear::Point(0, 0, 0), krLinear::Normal(e[0], e[1], e[2])));
        }
}

XFormChildManip* XFormBaseManip::createChild(int type, bool pickable)
{
    kr::Reference<XFormChildManip> child(new XFormChildManip());
    // These members are pure virtual, so each signal ends in the override of the concrete handle.
    child->manipEventSignal.connect(this, &XFormBaseManip::onChildManipEvent);
    child->updateSignal.connect(this, &XFormBaseManip::onChildHandleUpdate);
    child->setPickable(pickable);
    addChild(child.get());
    // The two maps are each other's inverse and hold plain pointers. They are filled together here
    // and must be cleared together when the children are removed.
    m_childTypes.insert(child.get(), type);
    m_childrenByType.insert(type, child.get());
    child->setColorScheme(XC8(127, 127, 127, 127), XC8(200, 200, 200, 200), XC8(50, 50, 50, 50));
    return child.get();
}

int XFormBaseManip::childType(const XFormChildManip& child) const
{
    auto it = m_childTypes.find(&child);
    // A child that is not in the map gives -1. Handlers that index tables by type must rule this
    // value out first.
    return it == m_childTypes.end() ? -1 : it->second;
}

bool XFormBaseManip::isChildMap(const XFormChildManip* child) const
{
    return m_childTypes.find(child) != m_childTypes.end();
}

XFormChildManip* XFormBaseManip::childOfType(int type) const
{
    auto it = m_childrenByType.find(type);
    return it == m_childrenByType.end() ? nullptr : it->second;
}

void XFormBaseManip::clearChildMaps()
{
    m_childTypes.clear();
    m_childrenByType.clear();
}

void XFormBaseManip::setChildPlacement(XFormChildManip& child, int type)
{
    krLinear::AffineMatrix& p = child.placement();
    // Parts are modelled along +X, or in the quarter from +X to +Y, and turned into place here.
    // Types 0, 3 and 6 keep the identity, type 1 takes X to Y, types 2 and 4 take X to Z, and type
    // 5 takes Y to Z. Type 4 thus covers the YZ quarter and type 5 the ZX quarter.
    p = krLinear::AffineMatrix(1.0);
    if (type == 1)
        p.rotateZ(M_PI / 2);
    else if (type == 2 || type == 4)
        p.rotateY(-M_PI / 2);
    else if (type == 5)
        p.rotateX(M_PI / 2);
}

void XFormBaseManip::placeItems(XFormChildManip& child, UpdateContext& context)
{
    CallInfo& call = context.callInfo();
    // The scale is taken afresh at the origin on each update, which keeps the handle the same size
    // on screen at any distance. At 60 pixels to the unit, a rod end at 1.25 lies 75 pixels out
    // when seen side on.
    const double s = scaleAtPoint(call, getCurrentOrigin(), 60.0);
    krLinear::AffineMatrix m(1.0);
    preMultCurrentFrame(m, call);
    m.scale(s);
    // A point passes through the item's local matrix, the child's placement, the scale, the
    // mirrors and then the frame. The placement has to act before the mirrors: the tip (1.25, 0,
    // 0) of a type 1 rod first becomes (0, 1.25, 0), and a reversed Y axis then flips it to (0,
    // -1.25, 0).
    m.preMult(child.placement());
    for (XFormChildManip::Item& it : child.items()) {
        krLinear::AffineMatrix t = m;
        // The copy keeps m unchanged for the next item, so local matrices do not build up from one
        // item to another.
        t.preMult(it.local);
        it.item->transform(t);
    }
}

krString::CString XFormBaseManip::childName(const XFormChildManip& child, const char* const names[8]) const
{
    const int t = childType(child);
    return krString::CString(t >= 0 && t < 8 ? names[t] : "");
}

krLinear::Line XFormBaseManip::axisLine(int axis) const
{
    return krLinear::Line(getCurrentOrigin(), xfUnit(xfAxis(getCurrentFrame(), axis)));
}

bool XFormBaseManip::isAxisVisible(int type) const
{
    if (type >= 0 && type <= 2)
        return showAxis(type);
    // A plane needs its two axes, the centre all three.
    if (type >= 3 && type <= 5)
        return showAxis(type - 3) && showAxis((type - 2) % 3);
    return type == 6 && showAxis(0) && showAxis(1) && showAxis(2);
}

bool XFormBaseManip::isChildVisible(const XFormChildManip* child, int activeType) const
{
    const int t = childType(*child);
    if (!isAxisVisible(t))
        return false;
    // A hidden axis has already been refused above, so a running gesture never brings back a part
    // that setShowAxis has turned off. With no gesture, all remaining parts show.
    if (activeType < 0 || t == activeType)
        return true;
    // A plane gesture keeps the plane's two axes.
    if (activeType >= 3 && activeType <= 5)
        return t == activeType - 3 || t == (activeType - 2) % 3;
    // With activeType 4, children 4, 1 and 2 remain. With an axis or the centre active, only that
    // one child does.
    return false;
}

void XFormBaseManip::resetVisibility(int activeType)
{
    // Types without a child are skipped, so this is harmless while the maps are empty. Type 7 is
    // left out, as the ring follows the turn gesture and not the shown axes.
    for (int t = 0; t <= 6; ++t)
        if (XFormChildManip* c = childOfType(t))
            c->setVisible(isChildVisible(c, activeType));
}

// ---- TranslateManip -------------------------------------------------------

TranslateManip::TranslateManip(CallInfo& call, kr::Reference<Transformer> transformer)
    : XFormBaseManip(call, transformer)
{
    // One child is made for each type from 0 to 6, and all can be picked. Their draw items follow
    // on the first update, when a context is at hand.
    for (int type = 0; type <= 6; ++type)
        createChild(type, true);
}

TranslateManip::~TranslateManip() = default;

bool TranslateManip::isChildVisible(XFormChildManip* child) const
{
    return XFormBaseManip::isChildVisible(child, m_activeChildType);
}

bool TranslateManip::manipEvent(CallInfo&, krUI::MouseEvent&, const krLinear::AffineMatrix&)
{
    return false;
}

krString::CString TranslateManip::getChildName(XFormChildManip& child) const
{
    return childName(child, kXfNames);
}

krLinear::Plane TranslateManip::getAxisPlane(int type) const
{
    // Valid for types 3 to 5 only. Type 4 gives Y x Z = X and type 5 gives Z x X = Y, so the
    // normal is the axis left out of the plane. The cross product is made unit afterwards because
    // the frame may carry a scale.
    const int a = type - 3, b = (type - 2) % 3;
    const krLinear::Vector n =
        krLinear::cross(xfAxis(getCurrentFrame(), a), xfAxis(getCurrentFrame(), b));
    return krLinear::Plane(getCurrentOrigin(), xfUnit(n));
}

void TranslateManip::handleUpdate(UpdateContext&)
{
    resetVisibility(m_activeChildType);
}

void TranslateManip::onChildManipEvent(XFormChildManip& child, CallInfo& call, krUI::MouseEvent& event,
                                       const krLinear::AffineMatrix&, bool&)
{
    const int t = childType(child);
    // A double click is a press too: the centre's is taken first, or it
    // would only start the centre's (empty) gesture.
    if (m_behaviour.isNull() && event.isDoubleClick() && t == 6) {
        centerDoubleClickSignal.emit(*this);
        return;
    }
    // A press is finished with here even when it creates no behaviour, as with a single press on
    // the centre. Once a behaviour exists, further presses fall through and do not replace it.
    if (event.isButtonPress() && m_behaviour.isNull() && event.getButtons() == 1) {
        // The frame is saved before the behaviour is made, because follow rebuilds each new frame
        // from this one.
        m_startFrame = getCurrentFrame();
        if (t >= 0 && t <= 2)
            m_behaviour = createXFormLineTranslator(getTransformer(), call, event, axisLine(t));
        else if (t >= 3 && t <= 5)
            m_behaviour = createXFormPlaneTranslator(getTransformer(), call, event, getAxisPlane(t));
        if (!m_behaviour.isNull()) {
            // The active type is set only once a gesture has really begun; handleUpdate then hides
            // the parts that do not belong to it.
            m_activeChildType = t;
            modified();
        }
        return;
    }
    if (m_behaviour.isNull())
        return;
    // The frame follows: the start frame, then the transform so far.
    auto follow = [&] {
        m_behaviour->update(call, event);
        krLinear::AffineMatrix x;
        getTransformer()->getXForm(x);
        // Starting from the saved frame keeps the motion from being added twice. If the
        // transformer reports a shift of 2 and then of 5, the frame ends 5 from its start, not 7.
        krLinear::AffineMatrix frame = m_startFrame;
        frame *= x;
        setCurrentFrame(frame);
    };
    // A changed button with none left down ends the gesture, and an event without a changed button
    // is a move. When another button changes while one is still held, neither branch runs and the
    // gesture goes on.
    if (event.newButton() != 0 && event.getButtons() == 0) {
        // The last position is applied while the behaviour still exists; dropping it first would
        // lose the final step and leave follow with a null reference.
        follow();
        m_behaviour = kr::Reference<XFormManipBehaviour>();
        m_activeChildType = -1;
        modified();
    } else if (event.newButton() == 0) {
        follow();
    }
}

void TranslateManip::onChildHandleUpdate(XFormChildManip& child, UpdateContext& context)
{
    const int t = childType(child);
    // This must be read before createDrawItems fills the list. It limits setting the placement to
    // the first update; the local matrices and shading are set again on each one.
    const bool fresh = child.items().empty();
    child.createDrawItems(context, t <= 2 ? 2 : 1, isChildVisible(&child));
    if (fresh)
        setChildPlacement(child, t);
    kr::vector<XFormChildManip::Item>& items = child.items();
    if (t >= 3 && t <= 5) {
        // The shift moves x and y from -0.5..0.5 to 0..0.5, so that range begins at the origin and
        // fills the quarter between the two axes.
        items[0].local = xfShifted(0.5, 0.5, 0.5);
        xfShade(items[0], getXFormSquare().get(), nullptr, kXfClear, kXfClear);
    } else if (t >= 0 && t <= 2) {
        XC8 axisColor;
        static const XC8 colors[3] = {XC8(168, 2, 2, 255), XC8(2, 164, 2, 255), XC8(68, 134, 255, 255)};
        axisColor = colors[t];
        items[0].local = xfShifted(0.5, 0, 1.25);
        xfShade(items[0], getXFormLine().get(), xfMask("axis_active"), kXfGrey, kXfBlack);
        items[1].local = xfLocal(1.25, 0, 0.25, 1, 0.6, 0.6);
        xfShade(items[1], getXFormCone().get(), nullptr, axisColor, kXfBlack);
    } else {
        items[0].local = xfLocal(0, 0, 0.15);
        xfShade(items[0], getXFormCube().get(), nullptr, kXfWhite, kXfBlack);
    }
    placeItems(child, context);
}

// ---- AdjustablePivotManip -------------------------------------------------

AdjustablePivotManip::AdjustablePivotManip(CallInfo& call, kr::Reference<Transformer> transformer)
    : XFormBaseManip(call, transformer)
{
}

AdjustablePivotManip::~AdjustablePivotManip() = default;

TranslateManip* AdjustablePivotManip::pivotManip() const
{
    // The search goes through the real child list because the temporary handle is never entered in
    // the type maps. With no pivot move running, the result is null.
    for (int i = 0; i < getNumChildren(); ++i)
        if (auto* t = dynamic_cast<TranslateManip*>(const_cast<AdjustablePivotManip*>(this)->getChild(i)))
            return t;
    return nullptr;
}

void AdjustablePivotManip::destroyChildren()
{
    // The list shrinks with each removal, so index 0 is taken until nothing is left. The maps hold
    // plain pointers to these children and must be emptied with them; numChildManips() then gives
    // 0, which the event and update handlers test.
    while (getNumChildren() > 0)
        removeChild(getChild(0));
    clearChildMaps();
}

void AdjustablePivotManip::startPivotInteraction(CallInfo& call)
{
    destroyChildren();
    // The pivot has a transformer of its own, so moving it does not touch the one this handle
    // drives. It starts in coordinate system 0, so its drags change the same world frame that
    // endPivotInteraction copies back.
    kr::Reference<TranslateManip> pivot(new TranslateManip(call, kr::Reference<Transformer>(new Transformer())));
    addChild(pivot.get());
    pivot->centerDoubleClickSignal.connect(this, &AdjustablePivotManip::endPivotInteraction);
    pivot->setWorldSpaceFrame(getWorldSpaceFrame());
}

void AdjustablePivotManip::endPivotInteraction(TranslateManip& pivot)
{
    // The reference keeps the pivot alive through removeChild, as this method is called from the
    // pivot's own signal. The frame is read before the removal, and the usual parts are made again
    // last.
    kr::Reference<TranslateManip> hold(&pivot);
    setWorldSpaceFrame(pivot.getWorldSpaceFrame());
    removeChild(&pivot);
    createChildren();
}

// ---- RotateManip ----------------------------------------------------------

RotateManip::RotateManip(CallInfo& call, kr::Reference<Transformer> transformer, bool accumulative)
    : AdjustablePivotManip(call, transformer), m_accumulative(accumulative)
{
    // The base constructor cannot do this, since createChildren is still pure virtual there. The
    // ring mesh may follow afterwards because the children first ask for it in an update.
    createChildren();
    m_ring = kr::Reference<krGeom::CompactMesh>(new krGeom::CompactMesh());
    krGeom::constructAnnularArc(0.6f, 1.0f, 2 * M_PI, 20, *m_ring);
}

RotateManip::~RotateManip() = default;

void RotateManip::createChildren()
{
    for (int type = 0; type <= 7; ++type)
        createChild(type, type >= 3 && type != 6);
    // The ring appears only during a gesture; setInteractionVisibility shows it and
    // resetVisibility hides it again.
    childOfType(7)->setVisible(false);
}

bool RotateManip::manipEvent(CallInfo&, krUI::MouseEvent&, const krLinear::AffineMatrix&)
{
    return false;
}

krString::CString RotateManip::getChildName(XFormChildManip& child) const
{
    return childName(child, kXfArcNames);
}

krLinear::Plane RotateManip::getArcPlane(CallInfo&, int type) const
{
    // The plane is named by its normal: type 3 (XY) turns about Z, type 4 (YZ) about X and type 5
    // (ZX) about Y.
    const int axis = type == 3 ? 2 : type == 4 ? 0 : 1;
    return krLinear::Plane(getCurrentOrigin(), xfUnit(xfAxis(getCurrentFrame(), axis)));
}

krLinear::Normal RotateManip::getFirstAxis(CallInfo& call, int type) const
{
    // The arc starts at the first axis of its plane: X for type 3, Y for type 4, Z for type 5. A
    // reversed axis is negated so that the angle is measured from the axis as it is drawn.
    const int axis = type - 3;
    krLinear::Vector a(xfUnit(xfAxis(getCurrentFrame(), axis)));
    if (isAxisReversed(call, axis))
        a = -a;
    return krLinear::Normal(a[0], a[1], a[2]);
}

void RotateManip::computeArcOffset(CallInfo& call, krUI::MouseEvent& event, int type)
{
    // Cleared first, so that each early return leaves 0 and not the offset of the previous
    // gesture. That happens when the ray does not meet the plane, or meets it so close to the
    // centre that no direction can be taken.
    m_arcOffset = 0.0;
    krLinear::Point2 at;
    call.getEventPosition(at, &event);
    krLinear::Line ray;
    call.getCamera().getWorldSpaceRay(at, ray);
    const krLinear::Plane plane = getArcPlane(call, type);
    bool ok = false;
    const krLinear::Point hit = krLinear::intersect(ray, plane, ok, krLinear::perpendicularTol);
    if (!ok || (hit - plane.point).length() < krLinear::epsilonTol)
        return;
    m_arcOffset = krLinear::angle(xfUnit(hit - plane.point), getFirstAxis(call, type));
}

void RotateManip::setInteractionVisibility()
{
    for (int t = 0; t <= 6; ++t)
        if (XFormChildManip* c = childOfType(t))
            c->setVisible(false);
    if (XFormChildManip* ring = childOfType(7)) {
        // After the press the event handler no longer looks at the child's type, so the gesture
        // can run on with events that arrive through the ring while the pressed arc is hidden.
        ring->setVisible(true);
        ring->activateManip();
        ring->modified();
    }
}

void RotateManip::resetVisibility()
{
    setVisible(false);
    setVisible(true);
    // The ring is hidden last, so it ends up hidden whatever switching the whole handle off and on
    // does to the children.
    if (XFormChildManip* ring = childOfType(7))
        ring->setVisible(false);
}

void RotateManip::resetInteractionArc(CallInfo& call)
{
    if (getTransformer()->getType() != Transformer::eRotate)
        return;
    krLinear::Line axis;
    double angle = 0.0;
    getTransformer()->getRotate(axis, angle);
    // Each mirror reverses the sense of rotation, and two cancel out. With one or three reversed
    // axes an angle of 0.5 is built as -0.5, which the mirrored placement then shows the right way
    // round.
    double sign = 1.0;
    for (int i = 0; i < 3; ++i)
        if (isAxisReversed(call, i))
            sign = -sign;
    krGeom::updateAnnularArc(0.6f, 1.0f, sign * angle, *m_ring);
    if (XFormChildManip* ring = childOfType(7))
        ring->modified();
}

void RotateManip::onChildManipEvent(XFormChildManip& child, CallInfo& call, krUI::MouseEvent& event,
                                    const krLinear::AffineMatrix&, bool&)
{
    if (numChildManips() == 0)
        return;
    const int t = childType(child);
    if (m_behaviour.isNull() && event.isDoubleClick() && t == 6) {
        startPivotInteraction(call);
        return;
    }
    if (event.isButtonPress() && m_behaviour.isNull() && event.getButtons() == 1) {
        if (t >= 3 && t <= 5) {
            // The arc type is stored before the ring is shown, because the ring's update uses it
            // to choose its plane.
            m_activeArcType = t;
            computeArcOffset(call, event, t);
            m_behaviour = createXFormPlaneRotator(getTransformer(), call, event, getArcPlane(call, t), m_accumulative);
        }
        if (!m_behaviour.isNull())
            setInteractionVisibility();
        return;
    }
    if (!m_behaviour.isNull()) {
        if (event.newButton() != 0 && event.getButtons() == 0) {
            m_behaviour->update(call, event);
            m_behaviour = kr::Reference<XFormManipBehaviour>();
            m_activeArcType = -1;
            resetVisibility();
        } else if (event.newButton() == 0) {
            m_behaviour->update(call, event);
        }
    }
}

void RotateManip::onChildHandleUpdate(XFormChildManip& child, UpdateContext& context)
{
    // The maps are empty during a pivot move, and a child of an earlier set is unknown to them.
    // Without this test such a child would have type -1 and be given the parts of a rod.
    if (numChildManips() == 0 || !isChildMap(&child))
        return;
    const int t = childType(child);
    const bool fresh = child.items().empty();
    child.createDrawItems(context, t <= 2 ? 3 : t == 6 ? 2 : 1, true);
    // The ring gets the identity placement of type 6, as its plane depends on the active arc and
    // is built into the local matrix below.
    if (fresh)
        setChildPlacement(child, t == 7 ? 6 : t);
    kr::vector<XFormChildManip::Item>& items = child.items();
    if (t >= 3 && t <= 5) {
        static const XC8 colors[3] = {XC8(68, 133, 255, 255), XC8(1, 163, 1, 255), XC8(167, 2, 2, 255)};
        items[0].local = krLinear::AffineMatrix(1.0);
        xfShade(items[0], xfQuarterRing().get(), xfMask("rotate_x"), colors[t - 3], kXfBlack);
    } else if (t == 6) {
        items[0].local = xfLocal(0, 0, 0.15);
        xfShade(items[0], getXFormSphere().get(), nullptr, kXfBallGrey, kXfBallClear);
        items[1].local = xfLocal(0, 0, 0.1);
        xfShade(items[1], getXFormSphere().get(), nullptr, kXfWhite, kXfBlack);
    } else if (t == 7) {
        krLinear::AffineMatrix m(1.0);
        // The ring lies in XY and has to start on the first axis of the active plane. For type 4
        // these turns take X to Y and Y to Z; for type 5 they take X to Z and Y to X. Type 3 needs
        // none.
        if (m_activeArcType == 4) {
            m.rotateY(M_PI / 2);
            m.rotateZ(M_PI / 2);
        } else if (m_activeArcType == 5) {
            m.rotateZ(-M_PI / 2);
            m.rotateY(-M_PI / 2);
        }
        // Called last and so applied first, this turns the ring within its own plane until it
        // starts where the mouse went down.
        m.rotateZ(m_arcOffset);
        items[0].local = m;
        xfShade(items[0], m_ring.get(), xfMask("rotate_interaction"), XC8(253, 181, 19, 255), kXfBlack);
        resetInteractionArc(context.callInfo());
    } else {
        items[0].local = xfShifted(0.5, 0, 1.25);
        xfShade(items[0], getXFormLine().get(), xfMask("rotate_axis_active"), kXfGrey, kXfBlack);
        items[1].local = xfLocal(1.25, 0, 0.1);
        xfShade(items[1], getXFormSphere().get(), nullptr, kXfBallGrey, kXfBallClear);
        items[2].local = xfLocal(1.25, 0, 0.05);
        xfShade(items[2], getXFormSphere().get(), nullptr, kXfWhite, kXfBlack);
    }
    placeItems(child, context);
}

// ---- ScaleManip -----------------------------------------------------------

ScaleManip::ScaleManip(CallInfo& call, kr::Reference<Transformer> transformer) : AdjustablePivotManip(call, transformer)
{
    createChildren();
}

ScaleManip::~ScaleManip() = default;

void ScaleManip::createChildren()
{
    for (int type = 0; type <= 6; ++type)
        createChild(type, true);
}

bool ScaleManip::isChildVisible(XFormChildManip* child) const
{
    return XFormBaseManip::isChildVisible(child, m_activeChildType);
}

bool ScaleManip::manipEvent(CallInfo&, krUI::MouseEvent&, const krLinear::AffineMatrix&)
{
    return false;
}

krString::CString ScaleManip::getChildName(XFormChildManip& child) const
{
    return childName(child, kXfNames);
}

void ScaleManip::getAxisPlane(int type, krLinear::Vector& a, krLinear::Vector& b) const
{
    a = xfAxis(getCurrentFrame(), type - 3);
    b = xfAxis(getCurrentFrame(), (type - 2) % 3);
}

bool ScaleManip::isDisplayedFlipped(const krLinear::Normal& n, const CallInfo& call) const
{
    return krLinear::dot(krLinear::Vector(n), getCurrentOrigin() - call.getCamera().getEyeLocation()) > 0;
}

void ScaleManip::handleUpdate(UpdateContext&)
{
    // During a pivot move there are no typed children whose visibility could be set.
    if (numChildManips() > 0)
        resetVisibility(m_activeChildType);
}

void ScaleManip::onChildManipEvent(XFormChildManip& child, CallInfo& call, krUI::MouseEvent& event,
                                   const krLinear::AffineMatrix&, bool&)
{
    if (numChildManips() == 0)
        return;
    const int t = childType(child);
    // Tested before the press below, because a double click is a press too and would start a
    // uniform scaling. The return is needed, since startPivotInteraction has removed the child
    // that sent the event.
    if (m_behaviour.isNull() && event.isDoubleClick() && t == 6) {
        startPivotInteraction(call);
        return;
    }
    if (event.isButtonPress() && m_behaviour.isNull() && event.getButtons() == 1) {
        if (t >= 0 && t <= 2) {
            const krLinear::Line line = axisLine(t);
            // The handle is mirrored on screen but the line is not. The flag tells the scaler that
            // the drawn rod points against the line's direction.
            m_behaviour = createXFormLineScaler(getTransformer(), call, event, line,
                                                isDisplayedFlipped(line.direction, call));
        } else if (t >= 3 && t <= 5) {
            krLinear::Vector a, b;
            getAxisPlane(t, a, b);
            const krLinear::Normal na = xfUnit(a), nb = xfUnit(b);
            m_behaviour = createXFormProportionalPlanarScaler(getTransformer(), call, event, getCurrentOrigin(), na,
                                                              nb, isDisplayedFlipped(na, call),
                                                              isDisplayedFlipped(nb, call));
        } else if (t == 6) {
            m_behaviour = createXFormPlaneProportionalScaler(getTransformer(), call, event, getCurrentOrigin());
        }
        if (!m_behaviour.isNull()) {
            m_activeChildType = t;
            modified();
        }
        return;
    }
    if (m_behaviour.isNull())
        return;
    if (event.newButton() != 0 && event.getButtons() == 0) {
        // The behaviour takes the release position before it is dropped. Unlike a move, scaling
        // leaves the handle's frame where it was.
        m_behaviour->update(call, event);
        m_behaviour = kr::Reference<XFormManipBehaviour>();
        m_activeChildType = -1;
        resetVisibility(m_activeChildType);
    } else if (event.newButton() == 0) {
        m_behaviour->update(call, event);
    }
}

void ScaleManip::onChildHandleUpdate(XFormChildManip& child, UpdateContext& context)
{
    // An unknown child would have type -1 and reach the last branch below, where colors[t] would
    // read in front of the table.
    if (numChildManips() == 0 || !isChildMap(&child))
        return;
    const int t = childType(child);
    const bool fresh = child.items().empty();
    child.createDrawItems(context, t <= 2 ? 2 : 1, isChildVisible(&child));
    if (fresh)
        setChildPlacement(child, t);
    kr::vector<XFormChildManip::Item>& items = child.items();
    if (t >= 3 && t <= 5) {
        // Here x and y from -0.5 to 0.5 become 0.1125 to 0.8625, which leaves a gap between this
        // part and the origin.
        items[0].local = xfShifted(0.65, 0.65, 0.75);
        xfShade(items[0], getXFormSquareCorner().get(), nullptr, kXfClear, kXfClear);
    } else if (t == 6) {
        items[0].local = xfLocal(0, 0, 0.175);
        xfShade(items[0], getXFormCube().get(), nullptr, kXfWhite, kXfBlack);
    } else {
        static const XC8 colors[3] = {XC8(168, 2, 2, 255), XC8(153, 204, 2, 255), XC8(68, 134, 255, 255)};
        items[0].local = xfShifted(0.5, 0, 1.25);
        xfShade(items[0], getXFormLine().get(), xfMask("axis_active"), kXfGrey, kXfBlack);
        // This has to follow xfShade, which has just set the emissive colour to grey. The rod thus
        // takes its axis colour but keeps the mask and the black specular.
        items[0].item->emissive(krUtil::Color(colors[t]));
        items[1].local = xfLocal(1.25, 0, 0.175, 0.6, 1, 1);
        xfShade(items[1], getXFormCube().get(), nullptr, colors[t], kXfBlack);
    }
    placeItems(child, context);
}

}  // namespace epCommonModel
