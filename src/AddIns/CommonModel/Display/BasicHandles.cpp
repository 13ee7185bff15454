/*
 * Turns mouse events into button presses, list choices and parameter changes, and draws the
 * outcome. Event handlers record the new state, and handleUpdate later brings images, meshes,
 * transforms and colours in line with it. Handles driven by a context write to it under an
 * updating flag, so that the context's own signal does not lead back into them. The button and the
 * list can also follow another handle, whose position they read through getManipLocation; the
 * curve arrow provides one.
 */
#include "AddIns/CommonModel/Display/BasicHandles.h"

#include <cmath>

#include "AddIns/CommonModel/Contexts/ListSelectionContext.h"
#include "AddIns/CommonModel/Contexts/PointOnCurveContext.h"
#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/CommonModel/Display/HandleShapes.h"
#include "AddIns/CommonModel/Display/Intersection.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "Base/Linear/ProjMatrix.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/Support/Resources.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxUtilities.h"
#include "Tessellation/TessCurve.h"
#include "Tessellation/TessProperties.h"
#include "Tessellation/TessResults.h"
#include "inputkinds/InputEvents.h"

namespace epCommonModel {

namespace {

krString::CString bhName(const krString::CString& action, const char* suffix)
{
    krString::CString name = action;
    name.append(suffix);
    return name;
}

krImage::Image* bhImage(epSupport::ResourceNode* node, const krString::CString& name)
{
    if (name.isEmpty())
        return nullptr;
    epSupport::ResourceImage* resource = node->findImage(name);
    return resource ? Resources::getInstance().getImage(resource) : nullptr;
}

}  // namespace

// ---- ButtonManip ----------------------------------------------------------

ButtonManip::ButtonManip(const krString::CString& groupPath, const krString::CString& action, bool automaticState)
    : m_affordance(new Manipulator2DAffordance(this)), m_action(action), m_automaticState(automaticState)
{
    // Without a node for the group path the button has no images and m_cursor stays null. The
    // affordance is made before this check, so the other methods can use it all the same.
    epSupport::ResourceNode* node = epSupport::ResourceManager::getInstance().findClosestNode(groupPath);
    if (!node)
        return;
    // Image slots are 0, 1 and 3, which are not the State values: updateImage maps ePressed, 2, to
    // slot 3. A change of slots here needs the same change there.
    m_affordance->setImage(0, bhImage(node, bhName(action, "_passive")));
    m_affordance->setImage(1, bhImage(node, bhName(action, "_hover")));
    m_affordance->setImage(3, bhImage(node, bhName(action, "_active")));
    m_affordance->setState(0);
    if (epSupport::ResourceCursor* cursor = node->findCursor(bhName(action, "_cursor")))
        m_cursor = Resources::getInstance().getCursor(cursor);
}

ButtonManip::~ButtonManip() = default;

void ButtonManip::setState(State state)
{
    m_state = state;
    updateImage();
}

void ButtonManip::updateImage()
{
    m_affordance->setState(m_state == eHighlighted ? 1 : m_state == ePressed ? 3 : 0);
}

void ButtonManip::setPosition(double x, double y)
{
    m_affordance->updatePosition(x, y, m_offset);
    modified();
}

void ButtonManip::follow(CallInfo& call, Manipulator* followed, const krLinear::Vector2& offset)
{
    // The follower and its connection are made once and later calls only retarget it, so
    // onFollowPreModify is not connected a second time.
    if (!m_follower) {
        m_follower = kr::Reference<ManipFollower>(new ManipFollower(this));
        m_follower->followChanged.connect(this, &ButtonManip::onFollowPreModify);
    }
    m_follower->follow(call, followed);
    m_offset = offset;
}

// Moves the image to the followed handle's 3D location, seen through the follower's camera and
// shifted by m_offset. The image stays put when the reason is 0, when the followed object is no
// Manipulator or has no location, or when there is no camera.
void ButtonManip::onFollowPreModify(epKernel::ManipulatorBase* followed, ManipFollower::Reason reason)
{
    auto* m = dynamic_cast<Manipulator*>(followed);
    krLinear::Point at;
    if (reason == 0 || !m || !m->getManipLocation(at) || !m_follower || !m_follower->camera())
        return;
    m_affordance->updatePosition(*m_follower->camera(), at, m_offset, 0.0);
}

double ButtonManip::getHeight() const
{
    double h, w;
    m_affordance->getSize(h, w);
    return h;
}

double ButtonManip::getScale() const
{
    return m_affordance->getScale();
}

bool ButtonManip::manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    // With automatic state, a press shows the pressed image and any other event, release included,
    // goes by isDrawnActive(). Without it the owner sets the state, as DropDownManip does for its
    // entries.
    if (m_automaticState) {
        if (event.isButtonPress())
            setState(ePressed);
        else
            setState(isDrawnActive() ? eHighlighted : eNormal);
    }
    if (event.isButtonPress())
        buttonEvent.emit(this, call, true);
    else if (event.isButtonRelease())
        buttonEvent.emit(this, call, false);
    return true;
}

void ButtonManip::handleUpdate(UpdateContext& context)
{
    // A press keeps its image until the release.
    if (m_automaticState && !(m_state == ePressed && isReceivingEvents()))
        m_state = isDrawnActive() ? eHighlighted : eNormal;
    updateImage();
    m_affordance->handleUpdate(context);
}

void ButtonManip::handleVisibilityChange()
{
    m_affordance->setIsVisible(isVisible());
}

krUI::Cursor* ButtonManip::onCursorQuery(CallInfo&)
{
    return m_cursor;
}

// ---- DropDownManip --------------------------------------------------------

DropDownManip::DropDownManip() = default;

DropDownManip::DropDownManip(ListSelectionContext* context) : m_context(context)
{
    if (!context)
        return;
    m_contextConnection = context->modifiedSignal.connect(this, &DropDownManip::onContextModified);
    createButtonsFromContext();
}

DropDownManip::~DropDownManip() = default;

ButtonManip* DropDownManip::getButton(int index)
{
    // -1, the active entry of a list built from no items, is a legal argument and gives null, so
    // callers test the pointer and not the index.
    if (index < 0 || index >= getNumChildren())
        return nullptr;
    return dynamic_cast<ButtonManip*>(getChild(index));
}

kr::Reference<ButtonManip> DropDownManip::makeButton(const krString::CString& groupPath,
                                                     const krString::CString& action)
{
    // automaticState is false because the list marks the chosen entry itself; with true, each
    // button would overwrite that mark from its own hover state. Buttons start hidden and the
    // caller shows the first one.
    kr::Reference<ButtonManip> button(new ButtonManip(groupPath, action, false));
    button->setVisible(false);
    addChild(button.get());
    return button;
}

void DropDownManip::createButtonsFromContext()
{
    // Expects a list without children: item i must become child i, since m_activeEntry indexes
    // both. The first item becomes active, and a context with no items leaves -1.
    m_activeEntry = -1;
    const kr::vector<ListSelectionItem>& items = m_context->getItems();
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        kr::Reference<ButtonManip> button = makeButton(items[i].resourceName, items[i].action);
        if (i == 0) {
            m_activeEntry = 0;
            button->setState(ButtonManip::ePressed);
            button->setVisible(true);
        }
    }
}

void DropDownManip::addEntry(const krString::CString& groupPath, const krString::CString& action)
{
    kr::Reference<ButtonManip> button = makeButton(groupPath, action);
    // The button was added just above, so a count of 1 means it is the first entry. Later ones
    // stay hidden until a press opens the list.
    if (getNumChildren() == 1) {
        m_activeEntry = 0;
        button->setState(ButtonManip::ePressed);
        button->setVisible(true);
    }
    m_repositionNeeded = true;
    modified();
}

void DropDownManip::showActiveChild(bool show)
{
    if (ButtonManip* button = getButton(m_activeEntry))
        button->setVisible(show);
}

void DropDownManip::showNonActiveChildren(bool show)
{
    for (int i = 0; i < getNumChildren(); ++i)
        if (i != m_activeEntry)
            if (ButtonManip* button = getButton(i))
                button->setVisible(show);
}

bool DropDownManip::manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    if (event.isButtonPress()) {
        showNonActiveChildren(true);
    } else if (event.isButtonRelease()) {
        showNonActiveChildren(false);
        // An empty list chooses nothing; the index written back stays in it.
        const int count = getNumChildren();
        if (m_activeEntry >= count)
            m_activeEntry = count - 1;
        if (ButtonManip* active = getButton(m_activeEntry)) {
            entrySelected.emit(call, active->getAction());
            if (m_context) {
                // The flag makes onContextModified return at once if this call raises the
                // context's signal. Otherwise the buttons would be removed and rebuilt in the
                // middle of their own event, and the active entry would go back to 0.
                m_updatingContext = true;
                m_context->setSelectedItemIndex(m_activeEntry);
                m_updatingContext = false;
            }
        }
        m_repositionNeeded = true;
        modified();
    } else {
        // A move finds the button under the pointer through the intersection test. Over empty
        // space, or over something that is no ButtonManip, the last entry hit stays active and is
        // the one a release chooses.
        IntersectionTest* test = call.intersectionTest();
        Intersection* nearest = test ? test->nearestResult() : nullptr;
        if (auto* hit = nearest ? dynamic_cast<ButtonManip*>(nearest->handler()) : nullptr) {
            for (int i = 0; i < getNumChildren(); ++i)
                if (ButtonManip* button = getButton(i)) {
                    if (button == hit) {
                        button->setState(ButtonManip::ePressed);
                        m_activeEntry = i;
                    } else {
                        button->setState(ButtonManip::eNormal);
                    }
                }
        }
    }
    // The active child, the button the press hit, sends its own event.
    return false;
}

double DropDownManip::getHeight()
{
    double h = 0.0;
    for (int i = 0; i < getNumChildren(); ++i)
        if (ButtonManip* button = getButton(i))
            h += button->getHeight();
    return h;
}

void DropDownManip::positionButtons(CallInfo& call)
{
    double x = m_x, y = m_y;
    krLinear::Point at, projected;
    const Manipulator* followed = m_follower ? m_follower->followManip() : nullptr;
    if (followed && followed->getManipLocation(at) && call.getCamera().project(at, projected)) {
        x = projected[0] + m_offset[0];
        y = projected[1] + m_offset[1];
    }
    if (ButtonManip* active = getButton(m_activeEntry)) {
        // The height comes off before placing, so the stack grows towards smaller y with the
        // active entry first. From y = 500 with three buttons 20 high, the active one lands at 480
        // and the others at 460 and 440. Hidden entries are laid out too, so opening the list only
        // has to show them.
        y -= active->getHeight();
        active->setPosition(x, y);
    }
    for (int i = 0; i < getNumChildren(); ++i)
        if (i != m_activeEntry)
            if (ButtonManip* button = getButton(i)) {
                y -= button->getHeight();
                button->setPosition(x, y);
            }
}

void DropDownManip::handleUpdate(UpdateContext& context)
{
    // Layout waits until here because projecting the followed point needs the camera of the
    // update's CallInfo. Code that moves or reorders entries just sets the flag.
    if (!m_repositionNeeded)
        return;
    positionButtons(context.callInfo());
    m_repositionNeeded = false;
}

void DropDownManip::handleVisibilityChange()
{
    // Becoming visible shows the active entry alone, which is the closed list. Hiding has to reach
    // every child, as the list may be open.
    if (isVisible()) {
        showActiveChild(true);
        return;
    }
    for (int i = 0; i < getNumChildren(); ++i)
        if (ButtonManip* button = getButton(i))
            button->setVisible(false);
}

void DropDownManip::onContextModified(ListSelectionContext*)
{
    if (m_updatingContext)
        return;
    // The list must be empty before the rebuild, or old buttons would shift the entry numbers.
    while (getNumChildren() > 0)
        removeChild(getChild(getNumChildren() - 1));
    createButtonsFromContext();
    m_repositionNeeded = true;
    modified();
}

void DropDownManip::follow(CallInfo& call, Manipulator* followed, const krLinear::Vector2& offset)
{
    krLinear::Point at;
    if (!followed || !followed->getManipLocation(at))
        return;
    if (!m_follower) {
        m_follower = kr::Reference<ManipFollower>(new ManipFollower(this));
        m_follower->followChanged.connect(this, &DropDownManip::onFollowPreModify);
    }
    m_follower->follow(call, followed);
    m_offset = offset;
}

void DropDownManip::onFollowPreModify(epKernel::ManipulatorBase* followed, ManipFollower::Reason reason)
{
    if (followed && reason != 0)
        m_repositionNeeded = true;
}

void DropDownManip::setPosition(double x, double y)
{
    m_x = x;
    m_y = y;
    m_repositionNeeded = true;
    modified();
}

// ---- ArrowOnCurveManip ----------------------------------------------------

namespace {

struct ArrowMeshes {
    kr::Reference<krGeom::CompactMesh> cone;
    kr::Reference<krGeom::CompactMesh> sphere;
    kr::Reference<krGeom::CompactMesh> shaft;
};

// The cone and ball are the transform handles' own (the cone along +X, so
// the arrow turns it onto +Z); the shaft runs along +Z from 0 to 1.
const ArrowMeshes& arrowMeshes()
{
    static ArrowMeshes m;
    // One set of meshes is built on the first call and shared by all arrows, so an arrow must not
    // alter them. A null m.shaft marks the set as not yet built.
    if (m.shaft.isNull()) {
        m.cone = getXFormCone();
        m.sphere = getXFormSphere();
        m.shaft = kr::Reference<krGeom::CompactMesh>(new krGeom::CompactMesh());
        krGeom::constructLineSegment(krLinear::Point(0, 0, 0), krLinear::Point(0, 0, 1), *m.shaft);
    }
    return m;
}

bool splineDomain(nux_spline* s, double out[2])
{
    // The bounds are zeroed first, so a null spline gives [0, 0] and setCurve, which ignores the
    // result, starts at parameter 0.
    out[0] = out[1] = 0.0;
    return s && nux_domain(s, out) == 0;
}

}  // namespace

ArrowOnCurveManip::ArrowOnCurveManip(PointOnCurveContext* context) : m_context(context)
{
    if (context)
        m_contextConnection = context->paramChangedSignal.connect(this, &ArrowOnCurveManip::onContextModified);
    init();
}

ArrowOnCurveManip::ArrowOnCurveManip(int index) : m_index(index)
{
    init();
}

ArrowOnCurveManip::~ArrowOnCurveManip() = default;

// Both constructors call this after storing their arguments, because updatePosition reads the
// curve and parameter from the context. The arrow stays hidden until setEnabled(true) or a
// setVisible call.
void ArrowOnCurveManip::init()
{
    arrowMeshes();
    setStandardColorResources(krString::CString("ui|epCommonModel|ArrowOnCurveManip"));
    setVisible(false);
    updatePosition();
}

// A context takes precedence over m_curve. paramInForce follows the same rule, so curve and
// parameter come from the same source.
nux_spline* ArrowOnCurveManip::curveInForce() const
{
    return m_context ? m_context->getCurve().get() : m_curve.get();
}

double ArrowOnCurveManip::paramInForce() const
{
    return m_context ? m_context->getParam() : m_param;
}

void ArrowOnCurveManip::updatePosition()
{
    nux_spline* c = curveInForce();
    krLinear::Point p;
    krLinear::Vector d;
    if (!c || krNUX::evaluate(c, paramInForce(), p, d) != 0)
        return;
    m_location = p;
    // The direction is kept at unit length: a derivative of (0, 3, 4) has length 5 and gives (0,
    // 0.6, 0.8). Where the derivative vanishes the old direction stays, which avoids dividing by
    // zero. A failed evaluation above leaves both location and direction alone.
    if (d.length() > krLinear::epsilonTol)
        m_direction = d / d.length();
}

bool ArrowOnCurveManip::getManipLocation(krLinear::Point& out) const
{
    // Evaluates afresh instead of returning m_location, and reports false without a curve, so a
    // follower can tell that there is no position.
    nux_spline* c = curveInForce();
    return c && krNUX::evaluate(c, paramInForce(), out) == 0;
}

void ArrowOnCurveManip::setCurve(krNUX::NUXSharedHandle<nux_spline> curve)
{
    m_curve = curve;
    // Dropping the curve item makes createAffordances tessellate the new curve at the next update.
    // The other four items do not depend on the curve's shape.
    m_items[4] = kr::Reference<DrawItem>();
    double d[2];
    splineDomain(m_curve.get(), d);
    m_param = d[0];
    updatePosition();
    modified();
}

void ArrowOnCurveManip::setParam(double t)
{
    m_param = t;
    updatePosition();
    modified();
}

double ArrowOnCurveManip::getParamFraction() const
{
    double d[2];
    // For a domain of [2, 6] and parameter 3 the fraction is (3 - 2) / (6 - 2) = 0.25. A missing
    // curve or an empty domain gives 0 instead of a division by zero.
    if (!splineDomain(m_curve.get(), d) || d[1] - d[0] <= 0.0)
        return 0.0;
    return (m_param - d[0]) / (d[1] - d[0]);
}

void ArrowOnCurveManip::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    // Enabling also shows the arrow, but disabling does not hide it.
    if (on && !isVisible())
        setVisible(true);
    m_enabled = on;
    modified();
}

bool ArrowOnCurveManip::manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    if (event.isClickEvent())
        setEnabled(!m_enabled);
    nux_spline* c = curveInForce();
    double t = paramInForce();
    if (c) {
        // The nearest point in the viewport, depth left out.
        krLinear::ProjMatrix toViewport;
        call.getCamera().getWorldToViewport(toViewport);
        // The copy is in viewport coordinates like the pointer, and the parameter found on it is
        // used on the original curve. If the copy or the search fails, t keeps its current value.
        krNUX::NUXSharedHandle<nux_spline> flat = krNUX::copySpline(c, toViewport);
        krLinear::Point2 at(event.getLocalXY()[0], event.getLocalXY()[1]);
        double found = t;
        if (!flat.isNull() && krNUX::closestPoint(flat.get(), at, found) >= 0)
            t = found;
    }
    if (m_context) {
        // setParam runs after startInteraction and before endInteraction, so the values of the
        // press and of the release both belong to the interaction. The flag keeps
        // onContextModified out meanwhile; position and redraw are handled once, below.
        m_updatingContext = true;
        if (event.isButtonPress())
            m_context->startInteraction();
        m_context->setParam(t);
        if (event.isButtonRelease())
            m_context->endInteraction();
        m_updatingContext = false;
    } else {
        m_param = t;
    }
    updatePosition();
    modified();
    arrowChanged.emit(call, this);
    return true;
}

void ArrowOnCurveManip::onContextModified(PointOnCurveContext*)
{
    if (m_updatingContext)
        return;
    updatePosition();
    modified();
}

void ArrowOnCurveManip::createAffordances(UpdateContext& context)
{
    const ArrowMeshes& meshes = arrowMeshes();
    krGeom::CompactMesh* shared[4] = {meshes.cone.get(), meshes.cone.get(), meshes.shaft.get(), meshes.sphere.get()};
    // Items are created on first use and then kept. Both cones share one mesh, and handleUpdate
    // mirrors the second through its transform.
    for (int k = 0; k < 4; ++k)
        if (!m_items[k]) {
            m_items[k] = createAffordance(context.callInfo(), true, DrawItem::eEffect1, DrawItem::eSlab1);
            m_items[k]->mesh(shared[k]);
            m_items[k]->color(krUtil::Color(1, 0, 0, 1), DrawItem::eDefaultState);
        }
    if (!m_items[4]) {
        m_items[4] = createAffordance(context.callInfo(), true, DrawItem::eEffect1, DrawItem::eSlab1);
        kr::Reference<krGeom::CompactMesh> mesh;
        if (nux_spline* c = curveInForce()) {
            krTess::TessellationProperties properties(krTess::TessellationProperties::tessellateToMesh);
            properties.setIsAdaptive(true);
            properties.setChordalDeviation(0.01);
            properties.setNormalTolerance(2.0);
            krTess::TesselateCurve tess(krNUX::nuxCompactSpline(c), properties);
            if (tess.compute())
                mesh = tess.getMesh();
        }
        // An empty mesh stands in when there is no curve or tessellation fails, so the item exists
        // and the attempt is not repeated in each update.
        if (mesh.isNull())
            mesh = kr::Reference<krGeom::CompactMesh>(new krGeom::CompactMesh());
        m_items[4]->mesh(mesh.get());
        m_items[4]->color(krUtil::Color(0.25f, 0.25f, 1.0f, 0.5f), DrawItem::eDefaultState);
    }
}

void ArrowOnCurveManip::handleUpdate(UpdateContext& context)
{
    createAffordances(context);
    const double s = scaleAtPoint(context.callInfo(), m_location, 15.0);
    krLinear::AffineMatrix base(1.0);
    base.translate(m_location[0], m_location[1], m_location[2]);
    base.rotate(krLinear::Normal(0, 0, 1), krLinear::Normal(m_direction[0], m_direction[1], m_direction[2]));
    // In the chains below the last call acts on the mesh first. With s = 10 the shaft's 0 to 1
    // becomes -0.5 to 0.5 and then -10 to 10. The cones' shift by 1 becomes 10 and, through the
    // negative z scale, -10, which puts one at each end of the shaft.
    krLinear::AffineMatrix forward = base, backward = base, shaft = base, ball = base;
    forward.scale(0.3 * s, 0.3 * s, s);
    forward.translate(0, 0, 1);
    forward.rotateY(-M_PI / 2);  // the cone's +X onto +Z
    backward.scale(0.3 * s, 0.3 * s, -s);
    backward.translate(0, 0, 1);
    backward.rotateY(-M_PI / 2);
    shaft.scale(2 * s);
    shaft.translate(0, 0, -0.5);
    ball.scale(0.5 * s);
    m_items[0]->transform(forward);
    m_items[1]->transform(backward);
    m_items[2]->transform(shaft);
    m_items[3]->transform(ball);
}

void ArrowOnCurveManip::handleVisibilityChange()
{
    for (const kr::Reference<DrawItem>& item : m_items)
        if (item)
            item->visible(isVisible());
}

// ---- PointOnCurveManip, samples -------------------------------------------

PointOnCurveManip::PointOnCurveManip(Point3d* point) : m_point(point)
{
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
}

PointOnCurveManip::~PointOnCurveManip() = default;

bool PointOnCurveManip::manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    // Neither a press nor a release but a button held down: only a drag moves the point, so a
    // plain click leaves it in place. Without a point nothing moves, and the result is still true.
    if (!event.isButtonPress() && !event.isButtonRelease() && event.isButtonDown() && m_point) {
        krLinear::Point2 at;
        call.getEventPosition(at, &event);
        m_point->setPoint(getWorldPosition(&call.getCamera(), at));
    }
    return true;
}

void PointOnCurveManip::handleUpdate(UpdateContext& context)
{
    const double s = get2DScale(context);
    const bool made = m_item.isNull();
    if (made)
        m_item = createAffordance(context.callInfo(), true, DrawItem::eNoEffect, DrawItem::eSlab3);
    // The side is 10 / s, so side times scale stays 10: with s = 2 the square runs from -2.5 to
    // 2.5. The mesh is rebuilt only when the scale has changed noticeably, and made forces the
    // first build whatever s is.
    if (made || std::fabs(s - m_scale) >= krLinear::epsilonTol) {
        m_scale = s;
        const float h = static_cast<float>(5.0 / s);
        const float range[2] = {-h, h};
        kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
        krGeom::constructSquare(range, -0.5f, 2, *mesh, false);
        m_item->mesh(mesh.get());
    }
    if (m_point) {
        const krLinear::Point& p = m_point->evalPoint();
        krLinear::AffineMatrix m(1.0);
        m.translate(p[0], p[1], p[2]);
        m_item->transform(m);
    }
    krUtil::Color8 c;
    if (context.color(this, c))
        m_item->color(krUtil::Color(c), DrawItem::eDefaultState);
}

void PointOnCurveManip::handleVisibilityChange()
{
    if (m_item)
        m_item->visible(isVisible());
}

namespace {

// Sets the colour only when it differs in 8-bit form, which spares the item needless changes. When
// the context gives no colour, the old one stays.
void bhRecolour(UpdateContext& context, const Manipulator* m, DrawItem& item)
{
    krUtil::Color8 c;
    if (context.color(m, c) && krUtil::Color8(item.color()) != c)
        item.color(krUtil::Color(c), DrawItem::eDefaultState);
}

}  // namespace

SampleManip::SampleManip()
{
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
}

SampleManip::~SampleManip() = default;

void SampleManip::handleUpdate(UpdateContext& context)
{
    if (!m_item) {
        m_item = createAffordance(context.callInfo(), true, DrawItem::eNoEffect, DrawItem::eSlab3);
        const float range[2] = {-0.1f, 0.1f};
        kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
        krGeom::constructCube(range, *mesh);
        m_item->mesh(mesh.get());
    }
    bhRecolour(context, this, *m_item);
}

SampleColorManip::SampleColorManip()
{
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
}

SampleColorManip::~SampleColorManip() = default;

void SampleColorManip::handleUpdate(UpdateContext& context)
{
    // Built once, from 50 to 250, so its side of 200 does not adapt to the view scale as the
    // square of PointOnCurveManip does.
    if (!m_item) {
        m_item = createAffordance(context.callInfo(), true, DrawItem::eNoEffect, DrawItem::eSlab3);
        const float range[2] = {50.0f, 250.0f};
        kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
        krGeom::constructSquare(range, 0.0f, 2, *mesh, false);
        m_item->mesh(mesh.get());
    }
    bhRecolour(context, this, *m_item);
}

}  // namespace epCommonModel
