/*
 * Turns pointer events and draw passes into two kinds of canvas handle. A slider drag maps the
 * pointer to the nearest vertex and offers that index to a zone tool or to listeners; the next
 * handleUpdate stands the image square on the vertex and turns it along the curve. A button's
 * press and hover state picks an image index, which FlipDrawData turns into a rebuilt square,
 * either in a draw pass or straight after the event. Images and cursors sit in one record per
 * kind, shared by its handles and loaded once. Static initialization registers the functions that
 * make both handles.
 */
#include "AddIns/Illustration/CurveTools/CurveEditHandles.h"

#include <cmath>

#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "StrokeFitting/StrokeGeometry.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

namespace {

const char* const kEditGroup = "ui|epIllustration|KCurveEdit";
const char* const kCursorGroup = "ui|epCommonModel|DirectionPointManip";

struct SliderRecord {
    bool loaded = false;
    // passive, hover, active; the end images after the slider images.
    krImage::Image* slider[3] = {nullptr, nullptr, nullptr};
    krImage::Image* end[3] = {nullptr, nullptr, nullptr};
    krUI::Cursor* cursor = nullptr;
};

// Built on first use and shared by all sliders, so loadResources fills it once and later sliders
// find loaded already set.
SliderRecord& sliderRecord()
{
    static SliderRecord r;
    return r;
}

// The buttons draw from inUse; defaults keeps the standard set so that the constructor can put it
// back after setResources.
struct FlipRecord {
    bool loaded = false;
    krImage::Image* inUse[3] = {nullptr, nullptr, nullptr};
    krImage::Image* defaults[3] = {nullptr, nullptr, nullptr};
    krUI::Cursor* cursor = nullptr;
};

FlipRecord& flipRecord()
{
    static FlipRecord r;
    return r;
}

void loadFlipDefaults()
{
    FlipRecord& r = flipRecord();
    if (r.loaded)
        return;
    epCommonModel::Resources& res = epCommonModel::Resources::getInstance();
    const krString::CString group(kEditGroup);
    r.defaults[0] = res.getImage(group, krString::CString("smoothAll_passive"));
    r.defaults[1] = res.getImage(group, krString::CString("smoothAll_active"));
    // Hover and pressed share one image by default, so a plain button looks the same in both
    // states.
    r.defaults[2] = r.defaults[1];
    r.cursor = res.getCursor(krString::CString(kCursorGroup), krString::CString("Point_Move"));
    r.loaded = true;
}

// A square of 10 pixels at scale s, sized to the image's pixels.
kr::Reference<krGeom::CompactMesh> imageSquare(double s, const krImage::Image* image)
{
    // Half the side in world units. At s = 2 this is 2.5, so the square spans 5 units, which is 10
    // pixels on screen.
    const float c = static_cast<float>(5.0 / s);
    const float range[2] = {-c, c};
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
    krGeom::constructSquare(range, -0.3f, 2, *mesh, true);
    epCommonModel::fitMeshToImage(range, image, *mesh, s);
    return mesh;
}

}  // namespace

// ---- KCurveSliderManip ----------------------------------------------------

KCurveSliderManip::KCurveSliderManip(int position, int id) : m_position(position), m_id(id)
{
    init();
}

KCurveSliderManip::KCurveSliderManip(const epCommonModel::Polyline2d* polyline, int position, int id)
    : m_polyline(polyline), m_position(position), m_id(id)
{
    init();
}

// m_hasPoints is set even for an empty list. Such a slider still counts as having a curve, and
// handleUpdate draws it at the origin, facing along x.
KCurveSliderManip::KCurveSliderManip(const kr::vector<krLinear::Point2>& points, int position, int id)
    : m_points(points), m_hasPoints(true), m_position(position), m_id(id)
{
    init();
}

void KCurveSliderManip::init()
{
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
    loadResources();
}

void KCurveSliderManip::loadResources()
{
    SliderRecord& r = sliderRecord();
    if (r.loaded)
        return;
    epCommonModel::Resources& res = epCommonModel::Resources::getInstance();
    const krString::CString group(kEditGroup);
    const char* const states[3] = {"passive", "hover", "active"};
    // Builds names such as slider_hover and slider_end_hover. The order of states fixes the
    // indices selectImage uses: 0 passive, 1 hover, 2 active.
    for (int i = 0; i < 3; ++i) {
        r.slider[i] = res.getImage(group, krString::CString((std::string("slider_") + states[i]).c_str()));
        r.end[i] = res.getImage(group, krString::CString((std::string("slider_end_") + states[i]).c_str()));
    }
    r.cursor = res.getCursor(krString::CString(kCursorGroup), krString::CString("Point_Move"));
    r.loaded = true;
}

void KCurveSliderManip::setCurve(const epCommonModel::Polyline2d* polyline)
{
    m_polyline = polyline;
    // A null polyline leaves the point list alone, so a slider that has one goes on using it.
    if (polyline) {
        m_points.clear();
        m_hasPoints = false;
    }
    modified();
}

void KCurveSliderManip::setPntCurve(const kr::vector<krLinear::Point2>& points)
{
    m_points = points;
    m_hasPoints = true;
    // The polyline wins over the list wherever both are looked at, so it must be cleared for the
    // new points to take effect.
    m_polyline = nullptr;
    modified();
}

// The index isn't checked against the curve and no signal is sent, so a listener of
// indexChangedSignal can call this without setting off another round.
void KCurveSliderManip::setPosID(int index)
{
    if (index != m_position) {
        m_position = index;
        modified();
    }
}

int KCurveSliderManip::vertexCount() const
{
    if (m_polyline)
        return m_polyline->getNumVertices();
    return m_hasPoints ? static_cast<int>(m_points.size()) : 0;
}

krImage::Image* KCurveSliderManip::selectImage(bool drawn, bool& farEnd) const
{
    const int n = vertexCount();
    // With 5 vertices, 1 to 3 are interior and 0 and 4 are ends, of which only 4 is the far end.
    // An index past the last vertex also counts as the far end.
    const bool interior = m_position > 0 && m_position < n - 1;
    farEnd = !interior && m_position > 0;
    const SliderRecord& r = sliderRecord();
    krImage::Image* const* set = interior ? r.slider : r.end;
    if (!drawn)
        return set[0];
    // Dragging is tested before hover, so the active image stays while the pointer runs ahead of
    // the slider.
    if (m_dragging)
        return set[2];
    return isDrawnActive() ? set[1] : set[0];
}

// Gives the unit direction of the curve at a vertex. For an interior vertex the two edges are
// added at full length, so the longer one counts for more: at the middle of (0,0), (1,0), (1,3)
// the sum is (1,3) before it is normalized. An index out of range leaves point untouched and gives
// the x direction.
void KCurveSliderManip::getVertexDirection(const kr::vector<krLinear::Point2>& points, int index,
                                           krLinear::Point2& point, krLinear::Vector2Flt& direction)
{
    const int n = static_cast<int>(points.size());
    direction.set(0.0f, 0.0f);
    if (index < 0 || index >= n) {
        direction.set(1.0f, 0.0f);
        return;
    }
    point = points[index];
    auto add = [&direction](const krLinear::Point2& from, const krLinear::Point2& to) {
        // Subtracts in double and narrows afterwards, so small edges far from the origin keep
        // their precision.
        direction += krLinear::Vector2Flt(static_cast<float>(to[0] - from[0]), static_cast<float>(to[1] - from[1]));
    };
    // Interior neighbours this close to the vertex are left out, since their edge has no
    // dependable direction. The other edge then decides alone.
    const double same = 1e-5;
    if (index > 0 && index + 1 < n) {
        if (!krLinear::equivalent(points[index + 1], point, same))
            add(point, points[index + 1]);
        if (!krLinear::equivalent(points[index - 1], point, same))
            add(points[index - 1], point);
    } else if (index == 0) {
        if (n > 1)
            add(point, points[1]);
    } else {
        add(points[index - 1], point);
    }
    // Catches a sum that has no length, such as a curve that doubles back on itself or a single
    // point.
    if (!direction.normalize())
        direction.set(1.0f, 0.0f);
}

bool KCurveSliderManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event,
                                   const krLinear::AffineMatrix&)
{
    if (event.isButtonPress()) {
        startInteraction();
        m_dragging = true;
    } else if (event.isButtonRelease()) {
        // The drag is over before the signal goes out, so a listener that asks isDragging() gets
        // false.
        m_dragging = false;
        endInteraction();
        releasedSignal.emit(this);
    } else if (event.isButtonDown() && m_dragging) {
        krLinear::Point2 at;
        call.getEventPosition(at, &event);
        const krLinear::Point p = epCommonModel::getWorldPosition(&call.getCamera(), at);
        const krLinear::Point2 q(p[0], p[1]);
        // Stays -1 when there is no polyline and no points, and the move is then ignored.
        int index = -1;
        if (m_polyline)
            index = m_polyline->closestVertex(q);
        else if (m_hasPoints && !m_points.empty())
            index = TolvaneCM::closestVertex(q, m_points);
        if (index >= 0) {
            // Without a zone tool the slider only reports the index and stays put until someone
            // calls setPosID. With one, it moves only if the tool accepts the index; the flag
            // tells the tool which of its two boundaries is meant, id 0 being one and any other id
            // the other.
            if (!m_context)
                indexChangedSignal.emit(this, index);
            else if (m_context->suggestWorkZoneBoundary(index, m_id != 0))
                setPosID(index);
        }
    }
    return true;
}

krUI::Cursor* KCurveSliderManip::onCursorQuery(epCommonModel::CallInfo&)
{
    return sliderRecord().cursor;
}

void KCurveSliderManip::handleVisibilityChange()
{
    // There is no item before the first handleUpdate, so an earlier change has nothing to act on.
    if (m_item)
        m_item->visible(isVisible());
}

void KCurveSliderManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    // Without a curve the item is released; the next update that has one makes it afresh.
    if (!m_polyline && !m_hasPoints) {
        m_item = kr::Reference<epCommonModel::DrawItem>();
        return;
    }
    const bool made = !m_item;
    if (made)
        m_item = kr::Reference<epCommonModel::DrawItem>(new epCommonModel::DrawItem(
            context.callInfo().world(), this, epCommonModel::DrawItem::eNoEffect, epCommonModel::DrawItem::eSlab3));
    bool farEnd = false;
    m_image = selectImage(true, farEnd);
    const double s = epCommonModel::get2DScale(context);
    // The square depends only on scale and image, so it is rebuilt just when one of them changes.
    // The transform below is set on every update because the vertices may have moved.
    if (made || std::fabs(s - m_lastScale) >= krLinear::epsilonTol || m_item->image() != m_image) {
        m_lastScale = s;
        m_item->mesh(imageSquare(s, m_image).get());
        m_item->image(m_image, epCommonModel::DrawItem::eMinification1, epCommonModel::DrawItem::eMagnification1);
    }
    krLinear::Point2 at(0.0, 0.0);
    krLinear::Vector2Flt dir(1.0f, 0.0f);
    if (m_polyline)
        m_polyline->getVertexDirection(m_position, at, dir);
    else
        getVertexDirection(m_points, m_position, at, dir);
    krLinear::AffineMatrix m(1.0);
    m.translate(at[0], at[1], 0.0);
    // The far end gets an extra half turn, so one end image serves both ends. On a curve running
    // along x the first vertex gets angle 0 and the last gets pi.
    m.rotateZ(std::atan2(dir[1], dir[0]) + (farEnd ? M_PI : 0.0));
    m_item->transform(m);
}

// ---- KCurveFlipManip ------------------------------------------------------

void FlipDrawData::setPosition(const krLinear::Point& p)
{
    // Compares with the last accepted position, so a run of tiny moves still registers once
    // together they reach the tolerance.
    if (krLinear::distance(p, m_position) >= krLinear::epsilonTol) {
        m_position = p;
        m_rebuild = true;
    }
}

void FlipDrawData::setScale(double s)
{
    if (std::fabs(s - m_scale) >= krLinear::epsilonTol) {
        m_scale = s;
        m_rebuild = true;
    }
}

void FlipDrawData::setImageIndex(int index)
{
    if (index != m_imageIndex) {
        m_imageIndex = index;
        m_rebuild = true;
    }
}

// Needs m_item, which both callers make sure of. It uses the stored scale, so it also works
// without an update context.
void FlipDrawData::rebuild()
{
    krImage::Image* img = KCurveFlipManip::imageInUse(m_imageIndex);
    m_mesh = imageSquare(m_scale, img);
    m_item->mesh(m_mesh.get());
    m_item->image(img, epCommonModel::DrawItem::eMinification1, epCommonModel::DrawItem::eMagnification1);
}

void FlipDrawData::refresh(epCommonModel::UpdateContext& context)
{
    if (!m_item)
        m_item = kr::Reference<epCommonModel::DrawItem>(new epCommonModel::DrawItem(
            context.callInfo().world(), m_owner, epCommonModel::DrawItem::eNoEffect, epCommonModel::DrawItem::eSlab3));
    // Must come before the test of m_rebuild, because a zoom is noticed only here and sets that
    // flag.
    setScale(epCommonModel::get2DScale(context));
    if (m_rebuild) {
        rebuild();
        krLinear::AffineMatrix m(1.0);
        m.translate(m_position[0], m_position[1], m_position[2]);
        m_item->transform(m);
        m_rebuild = false;
    }
}

void FlipDrawData::refreshPlaced()
{
    // Before the first draw pass there is no item. The flag is then left set, so refresh does the
    // work later.
    if (!m_rebuild || !m_item)
        return;
    // A move alone keeps the mesh and only resets the transform. The square is rebuilt when the
    // index now stands for another image than the item shows.
    if (m_mesh && m_item->image() != KCurveFlipManip::imageInUse(m_imageIndex))
        rebuild();
    krLinear::AffineMatrix m(1.0);
    m.translate(m_position[0], m_position[1], m_position[2]);
    m_item->transform(m);
    m_rebuild = false;
}

KCurveFlipManip::KCurveFlipManip() : m_drawData(new FlipDrawData(this))
{
    loadFlipDefaults();
    // Resets the shared set, not a copy of this button's own, so making a button also ends what
    // setResources chose for the others.
    FlipRecord& r = flipRecord();
    for (int i = 0; i < 3; ++i)
        r.inUse[i] = r.defaults[i];
}

KCurveFlipManip::~KCurveFlipManip()
{
    delete m_drawData;
}

krImage::Image* KCurveFlipManip::imageInUse(int index)
{
    return index >= 0 && index < 3 ? flipRecord().inUse[index] : nullptr;
}

void KCurveFlipManip::setResources(const krString::CString& group, const krString::CString& normal,
                                   const krString::CString& hover, const krString::CString& pressed)
{
    loadFlipDefaults();
    FlipRecord& r = flipRecord();
    epCommonModel::Resources& res = epCommonModel::Resources::getInstance();
    r.inUse[0] = res.getImage(group, normal);
    r.inUse[1] = res.getImage(group, hover);
    r.inUse[2] = res.getImage(group, pressed);
}

void KCurveFlipManip::setPosition(const krLinear::Point& p)
{
    // Moves under the tolerance don't mark the button dirty. An accepted one reaches the drawing
    // state at the next updateDraw or handleUpdate.
    if (krLinear::distance(p, m_position) < krLinear::epsilonTol)
        return;
    m_position = p;
    m_dirty = true;
}

bool KCurveFlipManip::getManipLocation(krLinear::Point& out) const
{
    out = m_position;
    return true;
}

void KCurveFlipManip::sendClicked(bool pressed)
{
    if (clickedSignal.numConnections() > 0)
        clickedSignal.emit(this, pressed);
}

void KCurveFlipManip::updateDraw()
{
    if (m_dirty)
        m_drawData->setPosition(m_position);
    m_drawData->refreshPlaced();
    m_dirty = false;
}

void KCurveFlipManip::handleStateChange()
{
    // Pressed outranks hover: 2 while held, else 1 when drawn active, else 0. These are the
    // indices imageInUse takes.
    m_drawData->setImageIndex(m_pressed ? 2 : isDrawnActive() ? 1 : 0);
    FlipHandle::handleStateChange();
}

void KCurveFlipManip::handleVisibilityChange()
{
    if (epCommonModel::DrawItem* item = m_drawData->drawItem())
        item->visible(isVisible());
}

bool KCurveFlipManip::manipEvent(epCommonModel::CallInfo&, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    if (event.isButtonPress()) {
        m_pressed = true;
        sendClicked(true);
    } else if (event.isButtonRelease() && m_pressed) {
        m_pressed = false;
        sendClicked(false);
    }
    // The order matters: this picks the image index and flags a rebuild, and updateDraw then
    // applies it to the item without waiting for a draw pass.
    handleStateChange();
    updateDraw();
    return true;
}

krUI::Cursor* KCurveFlipManip::onCursorQuery(epCommonModel::CallInfo&)
{
    return flipRecord().cursor;
}

void KCurveFlipManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    if (!isVisible())
        return;
    // Passed on whether or not m_dirty is set, since setPosition on the drawing state filters out
    // unchanged positions itself.
    m_drawData->setPosition(m_position);
    m_drawData->refresh(context);
    m_dirty = false;
}

// ---- installation ---------------------------------------------------------

namespace {

// Goes through the point list constructor, so a slider made here starts with its own copy of the
// points and no polyline.
SliderHandle* makeSlider(const kr::vector<krLinear::Point2>& points, int position, int id)
{
    return new KCurveSliderManip(points, position, id);
}

FlipHandle* makeFlip()
{
    return new KCurveFlipManip();
}

}  // namespace

void installCurveEditHandles()
{
    setCurveSliderMaker(&makeSlider);
    setCurveFlipMaker(&makeFlip);
}

// The selection handles start these from the library's load on.
static const bool s_handlesInstalled = [] {
    // The constant exists for its initializer, which runs with the library's static
    // initialization. Only function pointers are handed over; images are loaded later, by the
    // first handle's constructor.
    installCurveEditHandles();
    return true;
}();

}  // namespace epIllustration
