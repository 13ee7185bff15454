#include "AddIns/CommonModel/Display/CurveHandles.h"

#include <cmath>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Contexts/KCurveContext.h"
#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Display/DeleteHandle.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "RasterImage/Image.h"
#include "inputkinds/InputEvents.h"

namespace epCommonModel {

namespace {

const char* const kChColorGroup = "ui|epCommonModel|GeometryResourceManip";
const char* const kChPointGroup = "ui|epCommonModel|DirectionPointManip";
const char* const kChCurveGroup = "ui|epCommonModel|CurveManip";
const char* const kChCheckGroup = "ui|epCommonModel|CheckMarkManip";

krString::CString chText(const char* text)
{
    return krString::CString(text);
}

krImage::Image* chImage(const char* group, const char* name)
{
    return Resources::getInstance().getImage(chText(group), chText(name));
}

krUI::Cursor* chCursor(const char* group, const char* name)
{
    return Resources::getInstance().getCursor(chText(group), chText(name));
}

// Passive, hover and active images with the cursor of a handle class.
struct ChImageRecord {
    bool loaded = false;
    krImage::Image* images[3] = {nullptr, nullptr, nullptr};
    krUI::Cursor* cursor = nullptr;
    void load(const char* group, const char* const names[3])
    {
        if (loaded)
            return;
        for (int i = 0; i < 3; ++i)
            images[i] = chImage(group, names[i]);
        cursor = chCursor(kChPointGroup, "Point_Move");
        loaded = true;
    }
};

ChImageRecord& ch_gripRecord()
{
    static ChImageRecord r;
    static const char* const names[3] = {"grip_passive", "grip_hover", "grip_active"};
    r.load(kChCurveGroup, names);
    return r;
}

struct ChStickerRecord {
    ChImageRecord point;
    ChImageRecord segment;
};

ChStickerRecord& ch_stickerRecord()
{
    static ChStickerRecord r;
    static const char* const point[3] = {"sticker_passive", "sticker_hover", "sticker_active"};
    static const char* const segment[3] = {"sticker_passive_segment", "sticker_hover_segment",
                                           "sticker_active_segment"};
    r.point.load(kChCurveGroup, point);
    r.segment.load(kChCurveGroup, segment);
    return r;
}

struct ChPointRecord {
    ChImageRecord other;
    ChImageRecord warp;
};

ChPointRecord& ch_pointRecord()
{
    static ChPointRecord r;
    static const char* const other[3] = {"pointManip_other_default", "pointManip_other_highlight",
                                         "pointManip_other_selected"};
    static const char* const warp[3] = {"pointManip_warp_default", "pointManip_warp_highlight",
                                        "pointManip_warp_selected"};
    r.other.load(kChPointGroup, other);
    r.warp.load(kChPointGroup, warp);
    return r;
}

struct ChCheckRecord {
    bool loaded = false;
    krImage::Image* defaults[3] = {nullptr, nullptr, nullptr};
    krImage::Image* inUse[3] = {nullptr, nullptr, nullptr};
    krUI::Cursor* cursor = nullptr;
};

ChCheckRecord& ch_checkRecord()
{
    static ChCheckRecord r;
    if (!r.loaded) {
        r.defaults[0] = chImage(kChCheckGroup, "check_mark_normal");
        r.defaults[1] = chImage(kChCheckGroup, "check_mark_highlight");
        r.defaults[2] = chImage(kChCheckGroup, "check_mark_clicked");
        r.cursor = chCursor(kChCheckGroup, "select");
        r.loaded = true;
    }
    return r;
}

struct ChPolylineRecord {
    bool loaded = false;
    krUI::Cursor* cursors[3] = {nullptr, nullptr, nullptr};
};

ChPolylineRecord& ch_polylineRecord()
{
    static ChPolylineRecord r;
    if (!r.loaded) {
        r.cursors[0] = chCursor(kChPointGroup, "Point_Move");
        r.cursors[1] = chCursor(kChCurveGroup, "curveManip_addPt");
        r.cursors[2] = chCursor(kChPointGroup, "Translate_Free");
        r.loaded = true;
    }
    return r;
}

krLinear::AffineMatrix chTranslation(const krLinear::Point& p)
{
    krLinear::AffineMatrix m(1.0);
    m.translate(p[0], p[1], p[2]);
    return m;
}

krString::DynamicIString chOperationName(const char* key, const char16_t* fallback)
{
    return krString::intern_dynamic(
        epKernel::AddIn::LclzGetLocalizedString(commonModelAddInObject(), chText(key), krString::IString(fallback)));
}

}  // namespace

krImage::Image* pointHandleImage(bool warp, int state)
{
    const ChPointRecord& r = ch_pointRecord();
    return state >= 0 && state < 3 ? (warp ? r.warp : r.other).images[state] : nullptr;
}

krUI::Cursor* pointMoveCursor()
{
    return ch_pointRecord().other.cursor;
}

// ---- Manipulator2DAffordance ----------------------------------------------

Manipulator2DAffordance::Manipulator2DAffordance(Manipulator* owner) : m_owner(owner) {}

Manipulator2DAffordance::~Manipulator2DAffordance() = default;

void Manipulator2DAffordance::setImage(State state, krImage::Image* img)
{
    if (state >= 0 && state < 4)
        m_images[state] = img;
}

void Manipulator2DAffordance::setState(State state)
{
    if (state >= 0 && state < 4)
        m_state = state;
}

krImage::Image* Manipulator2DAffordance::image() const
{
    return m_images[m_state];
}

void Manipulator2DAffordance::getSize(double& height, double& width) const
{
    const krImage::Image* img = image();
    height = img ? img->ySize() / m_scale : 0.0;
    width = img ? img->xSize() / m_scale : 0.0;
}

krLinear::Vector2 Manipulator2DAffordance::getSize() const
{
    double h, w;
    getSize(h, w);
    return krLinear::Vector2(w, h);
}

void Manipulator2DAffordance::updatePosition(const krGeom::Camera& camera, const krLinear::Point& point,
                                             const krLinear::Vector2& offset, double angle)
{
    krLinear::Point projected;
    if (!camera.project(point, projected))
        return;
    krLinear::AffineMatrix m(1.0);
    m.translate(projected[0], projected[1], 0.0);
    m.rotateZ(angle);
    m.translate(offset[0], offset[1], 0.0);
    m_transformation = m;
}

void Manipulator2DAffordance::updatePosition(double x, double y, const krLinear::Vector2& offset)
{
    m_transformation = krLinear::AffineMatrix(1.0);
    m_transformation.translate(offset[0] + x, offset[1] + y, 0.0);
}

void Manipulator2DAffordance::updateTransformation(const krLinear::AffineMatrix& m)
{
    m_transformation = m;
}

void Manipulator2DAffordance::setIsVisible(bool visible)
{
    if (m_item)
        m_item->visible(visible);
}

void Manipulator2DAffordance::handleUpdate(UpdateContext& context)
{
    const double s = get2DScale(context);
    const bool existed = !m_item.isNull();
    if (!existed)
        m_item = kr::Reference<DrawItem>(
            new DrawItem(context.callInfo().world(), m_owner, DrawItem::eNoEffect, DrawItem::eSlab0));
    if (existed && std::fabs(s - m_scale) < krLinear::epsilonTol && m_item->image() == image()) {
        m_item->transform(m_transformation);
        return;
    }
    m_scale = s;
    double h, w;
    getSize(h, w);
    const float u[2] = {0.0f, static_cast<float>(w)};
    const float v[2] = {0.0f, static_cast<float>(h)};
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
    krGeom::constructRectangle(u, v, -0.6f, 2, *mesh, true);
    m_item->mesh(mesh.get());
    m_item->image(image(), DrawItem::eMinification1, DrawItem::eMagnification1);
    m_item->transform(m_transformation);
}

// ---- KCurveGripManip, StickerManip ------------------------------------------

KCurveGripManip::KCurveGripManip()
{
    setStandardColorResources(chText(kChColorGroup));
    ch_gripRecord();
}

KCurveGripManip::~KCurveGripManip() = default;

void KCurveGripManip::setPosition(const krLinear::Point& p)
{
    if (krLinear::distance(p, m_position) > 1e-6)
        m_position = p;
}

bool KCurveGripManip::getManipLocation(krLinear::Point& out) const
{
    out = m_position;
    return true;
}

void KCurveGripManip::start(epKernel::OccurrenceRoot* root)
{
    Manipulator::start(root);
}

void KCurveGripManip::end(epKernel::OccurrenceRoot* root)
{
    Manipulator::end(root);
}

krImage::Image* KCurveGripManip::selectImage(bool live)
{
    const ChImageRecord& r = ch_gripRecord();
    if (live && m_dragging)
        return r.images[2];
    if (live && isDrawnActive())
        return r.images[1];
    return r.images[0];
}

void KCurveGripManip::handleUpdate(UpdateContext& context)
{
    if (!m_item)
        m_item = createAffordance(context.callInfo(), true, DrawItem::eNoEffect, DrawItem::eSlab3);
    m_image = selectImage(true);
    const double s = get2DScale(context);
    if (std::fabs(s - m_scale) >= krLinear::epsilonTol || m_item->image() != m_image || !m_item->mesh()) {
        m_scale = s;
        m_item->mesh(makeImageQuad(s, m_image, -0.3f, false).get());
        m_item->image(m_image, DrawItem::eMinification1, DrawItem::eMagnification1);
    }
    m_item->transform(chTranslation(m_position));
}

bool KCurveGripManip::manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    if (event.isButtonPress()) {
        startInteraction();
        m_dragging = true;
        pressSignal.emit(this, call, event);
    } else if (event.isButtonRelease()) {
        m_dragging = false;
        endInteraction();
        releaseSignal.emit(this, call, event);
    } else if (event.isButtonDown() && m_dragging) {
        krLinear::Point2 at;
        call.getEventPosition(at, &event);
        const krLinear::Point p = getWorldPosition(&call.getCamera(), at);
        dragSignal.emit(this, p, call, event);
    }
    return true;
}

krUI::Cursor* KCurveGripManip::onCursorQuery(CallInfo&)
{
    return ch_gripRecord().cursor;
}

void KCurveGripManip::handleVisibilityChange()
{
    if (m_item)
        m_item->visible(isVisible());
}

StickerManip::StickerManip()
{
    ch_stickerRecord();
}

StickerManip::~StickerManip() = default;

krImage::Image* StickerManip::selectImage(bool live)
{
    const ChStickerRecord& r = ch_stickerRecord();
    const ChImageRecord& set = m_forSegment ? r.segment : r.point;
    if (live && isDragging())
        return set.images[2];
    if (live && isDrawnActive())
        return set.images[1];
    return set.images[0];
}

krUI::Cursor* StickerManip::onCursorQuery(CallInfo&)
{
    return ch_stickerRecord().point.cursor;
}

// ---- KCurvePointManip -----------------------------------------------------

KCurvePointManip::KCurvePointManip(Point3d* point) : m_point(point)
{
    setStandardColorResources(chText(kChColorGroup));
    ch_pointRecord();
}

KCurvePointManip::~KCurvePointManip() = default;

void KCurvePointManip::setCanDelete(bool on)
{
    m_canDelete = on;
    if (!on && m_deleteHandle)
        removeDeleteHandle();
}

void KCurvePointManip::addDeleteHandle()
{
    if (!m_canDelete || m_deleteHandle || !m_context || !m_context->getOperator() || !getParent())
        return;
    kr::vector<NurbsCurve*> curves;
    m_context->getOperator()->getNurbsCurves(curves);
    if (curves.empty())
        return;
    kr::Reference<DeleteHandleManip> handle(new DeleteHandleManip(curves[0], this));
    getParent()->addChild(handle.get());
    m_deleteHandle = handle.get();
    handle->deleteClicked.connect(this, &KCurvePointManip::deleteHandleClicked);
}

void KCurvePointManip::removeDeleteHandle()
{
    if (!m_deleteHandle)
        return;
    DeleteHandleManip* handle = m_deleteHandle;
    m_deleteHandle = nullptr;
    if (epKernel::ManipulatorBase* parent = handle->getParent())
        parent->removeChild(handle);
}

void KCurvePointManip::deleteHandleClicked(DeleteHandleManip*)
{
    m_markedForRemoval = true;
}

bool KCurvePointManip::coincidesWith(const krLinear::Point& p) const
{
    const krLinear::Point& q = m_point->evalPoint();
    const double dx = q[0] - p[0], dy = q[1] - p[1];
    return dx * dx + dy * dy < 4.0;
}

void KCurvePointManip::start(epKernel::OccurrenceRoot* root)
{
    Manipulator::start(root);
}

void KCurvePointManip::end(epKernel::OccurrenceRoot* root)
{
    if (m_deleteHandle) {
        m_deleteHandle->end(root);
        removeDeleteHandle();
    }
    Manipulator::end(root);
}

bool KCurvePointManip::getManipLocation(krLinear::Point& out) const
{
    out = m_point->evalPoint();
    return true;
}

krImage::Image* KCurvePointManip::selectImage(bool live)
{
    const ChImageRecord& r = ch_pointRecord().other;
    if (live && m_dragging)
        return r.images[2];
    if (live && isDrawnActive())
        return r.images[1];
    return r.images[0];
}

void KCurvePointManip::handleStateChange()
{
    m_image = selectImage(true);
}

void KCurvePointManip::handleVisibilityChange()
{
    if (m_item)
        m_item->visible(isVisible());
    m_point->setVisible(isVisible());
}

void KCurvePointManip::handleUpdate(UpdateContext& context)
{
    const bool hidden = isHidden();
    if (m_deleteHandle)
        m_deleteHandle->setIsHidden(hidden);
    if (!m_item)
        m_item = createAffordance(context.callInfo(), true, DrawItem::eNoEffect, DrawItem::eSlab3);
    m_image = selectImage(true);
    const double s = get2DScale(context);
    if (std::fabs(s - m_scale) >= krLinear::epsilonTol || m_item->image() != m_image || !m_item->mesh() ||
        hidden == m_shown) {
        m_scale = s;
        m_shown = !hidden;
        m_item->mesh(makeImageQuad(s, m_image, -0.3f, hidden).get());
        m_item->image(m_image, DrawItem::eMinification1, DrawItem::eMagnification1);
    }
    m_item->transform(chTranslation(m_point->evalPoint()));
}

bool KCurvePointManip::manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    if (event.isButtonPress()) {
        startInteraction();
        if (m_canDelete && event.isCtrlDown()) {
            m_markedForRemoval = true;
        } else {
            m_context->startDragPoint();
            m_dragging = true;
        }
    } else if (event.isButtonRelease()) {
        if (m_dragging)
            m_context->endDrag();
        m_dragging = false;
        endInteraction();
        m_context->apply(chOperationName("tagAddPoint", u"Add Point"));
    } else if (event.isButtonDown()) {
        if (m_dragging) {
            krLinear::Point2 at;
            call.getEventPosition(at, &event);
            m_context->setPosition(m_point.get(), getWorldPosition(&call.getCamera(), at));
        } else {
            m_context->endDrag();
        }
    }
    return true;
}

krUI::Cursor* KCurvePointManip::onCursorQuery(CallInfo&)
{
    return ch_pointRecord().other.cursor;
}

// ---- CheckMarkManip -------------------------------------------------------

void CheckMarkDrawData::setScale(double s)
{
    if (std::fabs(s - m_scale) >= krLinear::epsilonTol) {
        m_scale = s;
        m_dirty = true;
    }
}

void CheckMarkDrawData::setState(int state)
{
    if (state != m_state) {
        m_state = state;
        m_dirty = true;
    }
}

void CheckMarkDrawData::setPosition(const krLinear::Point& p)
{
    if (krLinear::distance(p, m_position) >= krLinear::epsilonTol) {
        m_position = p;
        m_dirty = true;
    }
}

void CheckMarkDrawData::refresh(UpdateContext& context)
{
    if (!m_item)
        m_item = kr::Reference<DrawItem>(
            new DrawItem(context.callInfo().world(), m_owner, DrawItem::eNoEffect, DrawItem::eSlab3));
    setScale(get2DScale(context));
    krImage::Image* img = CheckMarkManip::imageInUse(m_state);
    if (m_dirty || m_item->image() != img || !m_item->mesh()) {
        m_mesh = makeImageQuad(m_scale, img, -0.3f, false);
        m_item->mesh(m_mesh.get());
        m_item->image(img, DrawItem::eMinification1, DrawItem::eMagnification1);
    }
    m_item->transform(chTranslation(m_position));
    m_dirty = false;
}

CheckMarkManip::CheckMarkManip() : m_drawData(new CheckMarkDrawData(this))
{
    ChCheckRecord& r = ch_checkRecord();
    for (int i = 0; i < 3; ++i)
        r.inUse[i] = r.defaults[i];
}

CheckMarkManip::~CheckMarkManip()
{
    delete m_drawData;
}

krImage::Image* CheckMarkManip::imageInUse(int state)
{
    return state >= 0 && state < 3 ? ch_checkRecord().inUse[state] : nullptr;
}

void CheckMarkManip::setResources(const krString::CString& group, const krString::CString& normal,
                                  const krString::CString& highlight, const krString::CString& clicked)
{
    ChCheckRecord& r = ch_checkRecord();
    Resources& res = Resources::getInstance();
    r.inUse[0] = res.getImage(group, normal);
    r.inUse[1] = res.getImage(group, highlight);
    r.inUse[2] = res.getImage(group, clicked);
}

void CheckMarkManip::setPosition(const krLinear::Point& p)
{
    if (krLinear::distance(p, m_imagePosition) >= krLinear::epsilonTol) {
        m_imagePosition = p;
        m_dirty = true;
    }
}

void CheckMarkManip::setPosition(const krLinear::Point& anchor, const krLinear::Vector& direction, bool side)
{
    m_anchored = true;
    if (krLinear::distance(anchor, m_anchor) < krLinear::epsilonTol &&
        (direction - m_direction).length() < krLinear::epsilonTol && side == m_side)
        return;
    m_anchor = anchor;
    m_direction = direction;
    m_side = side;
    m_dirty = true;
    updatePosition();
    updateDraw();
}

void CheckMarkManip::updatePosition()
{
    if (!m_anchored)
        return;
    const double theta = angleFromY(m_direction);
    const double s = m_drawData->getScale();
    // The offset lies in the anchor's plane; the anchor supplies the depth.
    krLinear::AffineMatrix m(1.0);
    m.translate(m_anchor[0], m_anchor[1], m_anchor[2]);
    m.rotateZ(m_side ? -theta : -theta + M_PI / 2);
    krLinear::Point p;
    m.preMult(p, krLinear::Point(30.0 / s, 30.0 / s, 0.0));
    setPosition(p);
}

void CheckMarkManip::refreshDraw(UpdateContext& context)
{
    m_drawData->setPosition(m_imagePosition);
    m_drawData->refresh(context);
}

void CheckMarkManip::updateDraw()
{
    if (!m_dirty || !m_lastCall)
        return;
    UpdateContext context(*m_lastCall);
    refreshDraw(context);
}

void CheckMarkManip::handleUpdate(UpdateContext& context)
{
    if (!isVisible())
        return;
    m_lastCall = &context.callInfo();
    if (m_anchored && std::fabs(m_drawData->getScale() - get2DScale(context)) >= krLinear::epsilonTol) {
        m_drawData->setScale(get2DScale(context));
        updatePosition();
    }
    refreshDraw(context);
    m_dirty = false;
}

void CheckMarkManip::sendClicked(bool pressed)
{
    if (clickedSignal.numConnections() > 0)
        clickedSignal.emit(this, pressed);
}

bool CheckMarkManip::getManipLocation(krLinear::Point& out) const
{
    out = m_imagePosition;
    return true;
}

void CheckMarkManip::handleStateChange()
{
    m_drawData->setState(m_pressed ? 2 : isDrawnActive() ? 1 : 0);
    Manipulator::handleStateChange();
}

void CheckMarkManip::handleVisibilityChange()
{
    if (DrawItem* item = m_drawData->drawItem())
        item->visible(isVisible());
}

bool CheckMarkManip::manipEvent(CallInfo&, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    if (event.isButtonPress()) {
        m_pressed = true;
        sendClicked(true);
    } else if (event.isButtonRelease() && m_pressed) {
        m_pressed = false;
        sendClicked(false);
    }
    handleStateChange();
    m_dirty = true;
    updateDraw();
    return true;
}

krUI::Cursor* CheckMarkManip::onCursorQuery(CallInfo&)
{
    return ch_checkRecord().cursor;
}

// ---- PolylineDrawManip ----------------------------------------------------

PolylineDrawManip::PolylineDrawManip(const kr::vector<krLinear::Point>& points, int start, int end)
    : m_source(Source::ePoints), m_points3(points), m_rangeStart(start), m_rangeEnd(end)
{
    init();
}

PolylineDrawManip::PolylineDrawManip(const kr::vector<krLinear::Point2>& points, int start, int end)
    : m_source(Source::ePoints2), m_points2(points), m_rangeStart(start), m_rangeEnd(end)
{
    init();
}

PolylineDrawManip::PolylineDrawManip(const Polyline2d* polyline, int start, int end)
    : m_source(Source::ePolyline), m_polyline(const_cast<Polyline2d*>(polyline)), m_rangeStart(start),
      m_rangeEnd(end)
{
    init();
}

PolylineDrawManip::~PolylineDrawManip() = default;

void PolylineDrawManip::init()
{
    for (krUtil::Color& c : m_colors)
        c = krUtil::Color(0.0f, 0.0f, 0.0f, 1.0f);
    ch_polylineRecord();
}

void PolylineDrawManip::setPoints(const kr::vector<krLinear::Point>& points)
{
    if (m_source != Source::ePoints)
        return;
    m_points3 = points;
    m_modified = true;
    setModified();
}

void PolylineDrawManip::setPoints(const kr::vector<krLinear::Point2>& points)
{
    if (m_source != Source::ePoints2)
        return;
    m_points2 = points;
    m_modified = true;
    setModified();
}

const Polyline2d* PolylineDrawManip::getPolyline2d() const
{
    return m_polyline.get();
}

void PolylineDrawManip::setColor(const krUtil::Color& color)
{
    setColor(color, color, color);
}

void PolylineDrawManip::setColor(const krUtil::Color& normal, const krUtil::Color& active,
                                 const krUtil::Color& dragging)
{
    if (m_colors[0] == normal && m_colors[1] == active && m_colors[2] == dragging)
        return;
    m_colors[0] = normal;
    m_colors[1] = active;
    m_colors[2] = dragging;
    m_modified = true;
}

void PolylineDrawManip::setLineWidth(float width)
{
    if (width != m_lineWidth) {
        m_lineWidth = width;
        m_modified = true;
    }
}

void PolylineDrawManip::setRange(int start, int end)
{
    if (start == m_rangeStart && end == m_rangeEnd)
        return;
    m_rangeStart = start;
    m_rangeEnd = end;
    setModified();
}

void PolylineDrawManip::getRange(int& start, int& end) const
{
    start = m_rangeStart;
    end = m_rangeEnd;
}

void PolylineDrawManip::setHandleEvent(bool on)
{
    if (on == m_handleEvent)
        return;
    m_handleEvent = on;
    setModified();
}

void PolylineDrawManip::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    setModified();
}

void PolylineDrawManip::setZoomCenter(const krLinear::Point2& c)
{
    m_zoomCenter = c;
    m_hasZoomCenter = true;
}

void PolylineDrawManip::setModified()
{
    if (!m_item)
        return;
    modified();
    m_modified = true;
}

void PolylineDrawManip::rangePoints(kr::vector<krLinear::Point>& out) const
{
    kr::vector<krLinear::Point2> flat;
    if (m_source == Source::ePolyline && m_polyline)
        m_polyline->getVertices(flat);
    else if (m_source == Source::ePoints2)
        flat = m_points2;
    const int count = m_source == Source::ePoints ? static_cast<int>(m_points3.size()) : static_cast<int>(flat.size());
    int from = 0, to = count;
    if (!(m_rangeStart == 0 && m_rangeEnd == 0) && m_rangeEnd <= count) {
        from = std::max(0, m_rangeStart);
        to = m_rangeEnd;
    }
    for (int i = from; i < to; ++i) {
        if (m_source == Source::ePoints)
            out.push_back(m_points3[i]);
        else
            out.push_back(krLinear::Point(flat[i][0], flat[i][1], 0.0));
    }
}

void PolylineDrawManip::handleUpdate(UpdateContext& context)
{
    const double s = get2DScale(context);
    if (!m_handleEvent && !m_modified && !(m_hasZoomCenter && s != m_scale))
        return;
    int count = 0;
    if (m_source == Source::ePoints)
        count = static_cast<int>(m_points3.size());
    else if (m_source == Source::ePoints2)
        count = static_cast<int>(m_points2.size());
    else if (m_polyline)
        count = m_polyline->getNumVertices();
    if (count < 2) {
        m_item = kr::Reference<DrawItem>();
        return;
    }
    if (!m_item)
        m_item = createAffordance(context.callInfo(), m_handleEvent, DrawItem::eNoEffect, DrawItem::eSlab3);
    m_scale = s;
    if (m_hasZoomCenter) {
        krLinear::AffineMatrix m(1.0);
        m.translate(m_zoomCenter[0], m_zoomCenter[1], 0.0);
        m.scale(1.0 / s);
        m.translate(-m_zoomCenter[0], -m_zoomCenter[1], 0.0);
        m_item->transform(m);
    }
    const krUtil::Color& c = m_dragging ? m_colors[2] : isDrawnActive() ? m_colors[1] : m_colors[0];
    m_item->color(c, DrawItem::eDefaultState);
    m_item->lineStyle(DrawItem::eSolid, m_lineWidth);
    kr::vector<krLinear::Point> points;
    rangePoints(points);
    m_item->mesh(krGeom::constructLineStrip(points, false).get());
    m_modified = false;
}

bool PolylineDrawManip::manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    krLinear::Point2 at;
    call.getEventPosition(at, &event);
    const krLinear::Point p = getWorldPosition(&call.getCamera(), at);
    if (event.isButtonPress()) {
        startInteraction();
        m_dragging = true;
        pressSignal.emit(this, p);
    } else if (event.isButtonRelease()) {
        m_dragging = false;
        endInteraction();
        releaseSignal.emit(this, p);
    } else if (event.isButtonDown() && m_dragging) {
        dragSignal.emit(this, p);
    }
    return true;
}

krUI::Cursor* PolylineDrawManip::onCursorQuery(CallInfo&)
{
    const ChPolylineRecord& r = ch_polylineRecord();
    return m_mode >= 0 && m_mode < 3 ? r.cursors[m_mode] : nullptr;
}

void PolylineDrawManip::handleVisibilityChange()
{
    if (m_item)
        m_item->visible(isVisible());
}

}  // namespace epCommonModel
