/*
 * Draws the handles of a transform gizmo and turns mouse drags on them into changes of a transform
 * context. The parent manipulator creates one pivot handle and three each for axes, planes and
 * flips. A press on a moving handle stores the context's local frame; later mouse rays are brought
 * into that frame, cut with a plane, and the difference from the last point goes to the context as
 * a step, which it may refuse. On update each handle creates its draw items once, then places and
 * colours them. Colouring finds items by index, so the order of creation matters.
 */
#include "AddIns/CommonModel/Display/TransformHandles.h"

#include <cmath>
#include <cstdio>

#include "AddIns/CommonModel/Contexts/TransformContext.h"
#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Display/HandleShapes.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryAlgorithms/MeshDisplay/MeshSilhouette.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/EyeSpaceFrustum.h"
#include "Kernel/DataModel/Entity.h"
#include "inputkinds/InputEvents.h"

namespace epCommonModel {

namespace {

using C8 = krUtil::Color8;
const C8 kOrange(255, 171, 0, 255);
const C8 kOrangeClear(255, 171, 0, 76);
const C8 kDarkGrey(64, 64, 64, 255);
const C8 kGreyClear(165, 165, 165, 76);
const C8 kGreyDim(165, 165, 165, 192);
const C8 kMidGrey(102, 102, 102, 255);
const C8 kBlack(0, 0, 0, 255);
const C8 kEmissiveGrey(89, 89, 89, 255);

void thColor(DrawItem* item, const C8& c)
{
    if (item)
        item->color(krUtil::Color(c), DrawItem::eDefaultState);
}

// Steps of a tenth of a unit, alike on both sides of the origin.
double thSnap(double d)
{
    // Floor keeps the rounding even for negative values: 0.26 gives floor(3.1) = 3 and so 0.3, and
    // -0.26 gives floor(-2.1) = -3 and so -0.3. A cast to int would give -2 and pull negative
    // values towards the origin.
    return 0.1 * std::floor(d / 0.1 + 0.5);
}

// Meshes point to the render info and the info points to its map, so both need to outlive the
// meshes that use them; hence one static instance for all handles.
struct ThShared {
    ColorMap axisMap, flipMap;
    InvRenderInfo axisInfo, flipInfo;
    bool axisBuilt = false, flipBuilt = false;
};

ThShared& thShared()
{
    static ThShared s;
    return s;
}

void thSetColorMap(krGeom::CompactMesh& mesh, ColorMap& map, InvRenderInfo& info, bool& built, const C8& low)
{
    // The stops are added once per map. The `low` colour of the first call is therefore the one
    // that stays, and each map must be used with a single `low`.
    if (!built) {
        map.addStop(-0.5, low);
        map.addStop(0.5, C8(204, 204, 204, 255));
        info.setColorMap(&map);
        built = true;
    }
    mesh.setRenderInfo(&info);
}

kr::Reference<krGeom::CompactMesh> thMesh()
{
    return kr::Reference<krGeom::CompactMesh>(new krGeom::CompactMesh());
}

}  // namespace

// ---- ColorMap, resources --------------------------------------------------

void ColorMap::addStop(double x, const krUtil::Color8& color)
{
    m_stops.push_back(Stop{x, color});
}

// Stops have to be added in ascending x. Positions outside the range take the nearest end colour
// and an empty map gives black. With grey 64 at -0.5 and 204 at 0.5, x = 0 gives f = 0.5 and 64 +
// 0.5 * 140 = 134.
krUtil::Color8 ColorMap::colorAt(double x) const
{
    if (m_stops.empty())
        return kBlack;
    if (x <= m_stops[0].x)
        return m_stops[0].color;
    for (int i = 1; i < m_stops.size(); ++i)
        if (x <= m_stops[i].x) {
            const Stop& a = m_stops[i - 1];
            const Stop& b = m_stops[i];
            // No division by zero, even with two stops at one x: the loop gets here with x above
            // a.x and not above b.x, so b.x is the larger.
            const double f = (x - a.x) / (b.x - a.x);
            unsigned char c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = static_cast<unsigned char>(std::lround(a.color[k] + f * (b.color[k] - a.color[k])));
            return krUtil::Color8(c);
        }
    return m_stops.back().color;
}

void TransformManipResources::getAxisConeColor(int axis, krUtil::Color8& color)
{
    // An axis outside 0 to 2 leaves `color` as the caller set it, so callers should fill in a
    // fallback first.
    static const C8 colors[3] = {C8(168, 2, 2, 255), C8(2, 164, 2, 255), C8(68, 134, 255, 255)};
    if (axis >= 0 && axis <= 2)
        color = colors[axis];
}

void TransformManipResources::constructOctahedron(float s, krGeom::CompactMesh& mesh, bool wire)
{
    // Vertices 0 to 3 run round the middle in the xy plane, 4 is the top and 5 the bottom. `s` is
    // the distance from centre to corner, so 0.16 gives a shape 0.32 wide. The index tables below
    // depend on this order.
    const krGeom::MeshVertex v[6] = {{s, 0, 0}, {0, s, 0}, {-s, 0, 0}, {0, -s, 0}, {0, 0, s}, {0, 0, -s}};
    // Each vertex's unit direction is its normal.
    const krGeom::MeshNormal n[6] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    if (wire) {
        mesh = krGeom::CompactMesh(6, v);
        static const int32_t lines[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 4},
                                             {2, 4}, {3, 4}, {0, 5}, {1, 5}, {2, 5}, {3, 5}};
        // The wire form must hold lines alone: four round the middle, four to the top and four to
        // the bottom.
        mesh.resizeTriangleArray(0);
        mesh.resizeLineArray(12);
        for (int i = 0; i < 12; ++i) {
            mesh.getLines()[i][0] = lines[i][0];
            mesh.getLines()[i][1] = lines[i][1];
        }
        return;
    }
    static const int32_t tris[8][3] = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4},
                                       {0, 1, 5}, {1, 2, 5}, {2, 3, 5}, {3, 0, 5}};
    mesh = krGeom::CompactMesh(6, v, n);
    mesh.copyTriangles(8, &tris[0][0]);
}

void TransformManipResources::constructPlaneBorder(krGeom::CompactMesh& mesh)
{
    // Two sides of a unit square centred on the origin, the ones at y = 0.5 and x = 0.5. The two
    // sides nearer the pivot get no line.
    mesh.resizeVertexArray(3);
    mesh.getVertices()[0] = krGeom::MeshVertex{-0.5f, 0.5f, 0.0f};
    mesh.getVertices()[1] = krGeom::MeshVertex{0.5f, 0.5f, 0.0f};
    mesh.getVertices()[2] = krGeom::MeshVertex{0.5f, -0.5f, 0.0f};
    mesh.resizeLineArray(2);
    mesh.getLines()[0][0] = 0;
    mesh.getLines()[0][1] = 1;
    mesh.getLines()[1][0] = 1;
    mesh.getLines()[1][1] = 2;
}

void TransformManipResources::setAxisColorMap(kr::Reference<krGeom::CompactMesh> mesh)
{
    ThShared& s = thShared();
    thSetColorMap(*mesh, s.axisMap, s.axisInfo, s.axisBuilt, kDarkGrey);
}

void TransformManipResources::setFlipColorMap(kr::Reference<krGeom::CompactMesh> mesh)
{
    ThShared& s = thShared();
    thSetColorMap(*mesh, s.flipMap, s.flipInfo, s.flipBuilt, C8(128, 128, 128, 255));
}

kr::Reference<krGeom::CompactMesh> TransformManipResources::getSilhouette(krGeom::MeshSilhouette& extractor,
                                                                        const krGeom::Camera& camera,
                                                                        const krLinear::AffineMatrix& meshToWorld)
{
    // The viewer is brought into mesh space instead of the mesh into world space, so the extractor
    // works on unchanged vertices and its result takes the same transform as the mesh. An
    // orthographic camera needs just a direction; a perspective one needs the eye point, because
    // the line of sight differs from vertex to vertex.
    const krLinear::AffineMatrix toMesh = meshToWorld.inverse();
    krGeom::EyeSpaceFrustum frustum;
    camera.getFrustum(frustum);
    if (frustum.getOrthographic()) {
        krLinear::Vector d;
        toMesh.preMult(d, krLinear::Vector(camera.getViewVector()));
        return extractor.computeOrtho(krLinear::VectorFlt(float(d[0]), float(d[1]), float(d[2])));
    }
    krLinear::Point eye;
    toMesh.preMult(eye, camera.getEyeLocation());
    return extractor.computePersp(krLinear::PointFlt(float(eye[0]), float(eye[1]), float(eye[2])));
}

// ---- TransformManip -------------------------------------------------------

TransformManip::TransformManip(TransformContext* context) : m_context(context)
{
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
    // Without a context the manipulator stays unconnected, which is why the methods below test
    // `m_context` before using it.
    if (!context)
        return;
    context->addManipulator(kr::Reference<epKernel::ManipulatorBase>(this));
    m_connection = context->modifiedSignal.connect(this, &TransformManip::onContextModified);
}

TransformManip::~TransformManip() = default;

// Scaling by the depth of the pivot keeps the handles at a steady size on screen when the camera
// moves nearer or farther. Without a context the world origin stands in for the pivot.
double TransformManip::getScale(const krGeom::Camera& camera) const
{
    const krLinear::Point pivot = m_context ? m_context->getPivot() : krLinear::Point(0, 0, 0);
    return camera.pixelScaleForDepth(camera.screenDepthAtPoint(pivot), m_size);
}

TransformChildManip* TransformManip::getChildByType(ChildManipType type)
{
    for (int i = 0; i < getNumChildren(); ++i)
        if (auto* child = dynamic_cast<TransformChildManip*>(getChild(i)))
            if (child->getType() == type)
                return child;
    return nullptr;
}

// The child types follow from the constructors: 0 is the pivot, 1 to 3 the axes, 4 to 6 the planes
// and 13 to 15 the flips. `getChildByType` relies on these being distinct and finds none of them
// before this has run.
void TransformManip::start(epKernel::OccurrenceRoot* root)
{
    std::fputs("TransformManip::start()\n", stdout);
    addChild(kr::Reference<epKernel::ManipulatorBase>(new PivotManip(this)));
    for (int axis = 0; axis < 3; ++axis)
        addChild(kr::Reference<epKernel::ManipulatorBase>(new TranslateOnAxisManip(this, axis)));
    for (int plane = 0; plane < 3; ++plane)
        addChild(kr::Reference<epKernel::ManipulatorBase>(new TranslateOnPlaneManip(this, plane)));
    for (int axis = 0; axis < 3; ++axis)
        addChild(kr::Reference<epKernel::ManipulatorBase>(new FlipManip(this, axis)));
    Manipulator::start(root);
}

void TransformManip::end(epKernel::OccurrenceRoot* root)
{
    std::fputs("TransformManip::end()\n", stdout);
    Manipulator::end(root);
}

void TransformManip::onContextModified(TransformContext*, int32_t reason)
{
    // The bit is just remembered; the constraint check waits for the next update, so several
    // transforms between two updates cost one check.
    if (reason & 4)
        m_contextTransformed = true;
    modified();
}

void TransformManip::handleUpdate(UpdateContext&)
{
    // Marks from the last check are taken off before the early return, so they last until the next
    // update. Doing it before the new check also frees entities that no longer violate anything.
    for (epKernel::Entity* e : m_violating)
        revertShader(e);
    m_violating.clear();
    if (!m_contextTransformed || !m_context)
        return;
    // Reset before the check, so a transform reported while the check or the repainting runs is
    // kept for the next update.
    m_contextTransformed = false;
    if (m_context->hasConstraintViolations(m_violating))
        for (epKernel::Entity* e : m_violating)
            applyShader(e);
}

void TransformManip::applyShader(epKernel::Entity* entity)
{
    auto* geometry = dynamic_cast<Geometry*>(entity);
    Shader* shader = geometry ? geometry->getShader() : nullptr;
    if (!shader)
        return;
    shader->setColor(krUtil::Color(1, 0, 0, 1));
    // With the default state scheme left on, the colour would be chosen by state and the red would
    // not show. The modification is sent by hand as `eAppearance`, which tells listeners to
    // restyle and lets the tessellation cache keep its geometry.
    shader->setUseDefaultStateColorScheme(false);
    epKernel::EntityModification m(entity, epKernel::Entity::eAppearance);
    entity->getSignal().emit(m);
}

void TransformManip::revertShader(epKernel::Entity* entity)
{
    auto* geometry = dynamic_cast<Geometry*>(entity);
    Shader* shader = geometry ? geometry->getShader() : nullptr;
    if (!shader)
        return;
    shader->setUseDefaultStateColorScheme(true);
    epKernel::EntityModification m(entity, epKernel::Entity::eAppearance);
    entity->getSignal().emit(m);
}

// ---- TransformChildManip --------------------------------------------------

TransformChildManip::TransformChildManip(TransformManip* parent, TransformManip::ChildManipType type)
    : m_parent(parent), m_type(type)
{
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
}

TransformChildManip::~TransformChildManip() = default;

// The result is in the frame stored by `beginDrag`, not in the context's present one. The frame
// stays fixed for the whole drag, so points from different events can be subtracted although the
// pivot moves meanwhile.
krLinear::Line TransformChildManip::frameRay(CallInfo& call, krUI::MouseEvent& event) const
{
    krLinear::Point2 at;
    call.getEventPosition(at, &event);
    krLinear::Line ray;
    call.getCamera().getWorldSpaceRay(at, ray);
    krLinear::Line local;
    m_frame.inverse().preMult(local, ray);
    return local;
}

// Must succeed before `frameRay`, `movePivot` or the axis and plane maths is used, since it sets
// the frame and the view direction they read. False means there is no context, and callers then
// start no drag.
bool TransformChildManip::beginDrag(CallInfo& call, krUI::MouseEvent&)
{
    if (!context())
        return false;
    m_frame = context()->getLocalCS();
    krLinear::Vector w;
    m_frame.inverse().preMult(w, krLinear::Vector(call.getCamera().getViewVector()));
    m_viewDirection = w;
    return true;
}

void TransformChildManip::movePivot(const krLinear::Vector& v)
{
    // `v` is given in drag-frame coordinates while the pivot is in world coordinates, so the step
    // goes into the frame, shifts there and comes back. If the frame's x axis points along world
    // y, v = (1, 0, 0) moves the pivot by one along world y. Multiplying by `*=` adds a later
    // step.
    krLinear::AffineMatrix step = m_frame.inverse();
    krLinear::AffineMatrix t(1.0);
    t.translate(v);
    step *= t;
    step *= m_frame;
    krLinear::Point pivot;
    step.preMult(pivot, context()->getPivot());
    context()->setPivot(pivot);
}

krLinear::AffineMatrix TransformChildManip::toWorld(CallInfo& call, const krLinear::AffineMatrix& placement) const
{
    // The order counts: the part is placed within the handle, turned to its axis, sized for the
    // screen and then moved to the context's local frame. Scaling after that last step would shift
    // the handle away from the pivot.
    krLinear::AffineMatrix m = placement;
    m *= m_rotation;
    krLinear::AffineMatrix s(1.0);
    s.scale(m_parent->getScale(call.getCamera()));
    m *= s;
    if (context())
        m *= context()->getLocalCS();
    return m;
}

bool TransformChildManip::showItems()
{
    // The result tells `setColor` whether colouring is worth doing; hidden items are left with
    // their old colours.
    const bool visible = dragVisible();
    for (const kr::Reference<DrawItem>& i : m_items)
        i->visible(visible);
    return visible;
}

void TransformChildManip::placeAll(const krLinear::AffineMatrix& m)
{
    for (const kr::Reference<DrawItem>& i : m_items)
        i->transform(m);
}

void TransformChildManip::stepTo(const krLinear::Point& p)
{
    // `m_last` stays put for a move this small, so slow motion adds up until it is large enough
    // instead of getting lost. A drag must be running, because the context is used below without a
    // test.
    if (krLinear::distance(p, m_last) < krLinear::epsilonTol)
        return;
    const krLinear::Vector v = p - m_last;
    // A refused step leaves the pivot and the point measured from.
    if (!context()->translate(v))
        return;
    movePivot(v);
    m_last = p;
}

bool TransformChildManip::dragVisible() const
{
    // While the context has a nonzero constraint, a handle stays visible just when it is the one
    // being dragged. A missing context counts as free. The pivot, type 0, does not depend on
    // `isVisible`.
    const bool free = !context() || context()->getTransformConstraint() == 0 || m_dragging;
    return free && (m_type == 0 || isVisible());
}

void TransformChildManip::endDrag()
{
    // A press may have started the interaction without starting a transform, for example when no
    // context exists. The transform is then not ended, but the interaction is.
    if (m_dragging) {
        context()->endTransform();
        m_dragging = false;
    }
    endInteraction();
}

kr::Reference<DrawItem> TransformChildManip::item(CallInfo& call, bool pickable, DrawItem::Effect effect,
                                                  DrawItem::Slab slab)
{
    kr::Reference<DrawItem> made = createAffordance(call, pickable, effect, slab);
    // The position in `m_items` is the order of these calls, and the colour and placement code
    // uses it as a fixed index.
    m_items.push_back(made);
    return made;
}

// ---- PivotManip -----------------------------------------------------------

PivotManip::PivotManip(TransformManip* parent) : TransformChildManip(parent, 0) {}

PivotManip::~PivotManip() = default;

bool PivotManip::manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    if (event.isButtonPress()) {
        startInteraction();
        // In modes other than 0 a press starts the interaction but no drag, so the moves that
        // follow do nothing.
        if (context() && context()->getMode() == 0 && beginDrag(call, event)) {
            // The plane passes through the frame's origin and faces the viewer, so the mouse moves
            // the pivot parallel to the screen.
            m_plane = krLinear::Plane(krLinear::Point(0, 0, 0), krLinear::Normal(m_viewDirection));
            bool ok = false;
            m_last = krLinear::intersect(frameRay(call, event), m_plane, ok, krLinear::perpendicular2Tol);
            // One bit per axis: 1, 2 and 4 for x, y and z, so 7 leaves all three free.
            context()->startTransform(7);
            m_dragging = true;
        }
    } else if (event.isButtonRelease()) {
        endDrag();
    } else if (event.isButtonDown() && m_dragging) {
        bool ok = false;
        const krLinear::Point p = krLinear::intersect(frameRay(call, event), m_plane, ok, krLinear::perpendicular2Tol);
        if (ok && krLinear::distance(p, m_last) >= krLinear::epsilonTol) {
            const krLinear::Vector v = p - m_last;
            // With Ctrl held just the pivot moves: the context's `translate` is skipped and the
            // geometry stays. Since `stepTo` is not used, `m_last` has to be advanced here.
            if (event.isCtrlDown()) {
                movePivot(v);
                m_last = p;
            } else {
                stepTo(p);
            }
        }
    }
    return true;
}

void PivotManip::handleUpdate(UpdateContext& context)
{
    CallInfo& call = context.callInfo();
    // Item 0 is the wire octahedron and item 1 the solid one; `setColor` depends on that.
    if (m_items.empty()) {
        item(call, true, DrawItem::eNoEffect, DrawItem::eSlab3);
        item(call, true, DrawItem::eNoEffect, DrawItem::eSlab3);
        m_items[0]->lineStyle(DrawItem::eSolid, 2.0f);
    }
    const int mode = this->context() ? this->context()->getMode() : 0;
    // The meshes are made when the mode turns to 0, not on each update. `m_lastMode` must begin at
    // a value other than 0, or the items would get no mesh while the mode stays at 0.
    if (mode != m_lastMode && mode == 0) {
        kr::Reference<krGeom::CompactMesh> wire = thMesh(), solid = thMesh();
        TransformManipResources::constructOctahedron(0.16f, *wire, true);
        TransformManipResources::constructOctahedron(0.16f, *solid, false);
        m_items[0]->mesh(wire.get());
        m_items[1]->mesh(solid.get());
    }
    m_lastMode = mode;
    const krLinear::AffineMatrix m = toWorld(call, krLinear::AffineMatrix(1.0));
    placeAll(m);
    setColor();
}

void PivotManip::setColor()
{
    if (!showItems())
        return;
    const bool active = isDrawnActive() && context() && context()->getMode() == 0;
    thColor(m_items[0].get(), active ? kOrangeClear : kDarkGrey);
    thColor(m_items[1].get(), active ? kOrangeClear : kGreyClear);
}

// ---- AxisRodManip ---------------------------------------------------------

AxisRodManip::AxisRodManip(TransformManip* parent, TransformManip::ChildManipType type, int axis)
    : TransformChildManip(parent, type), m_axis(axis)
{
    if (parent->getContext())
        m_contextConnection = parent->getContext()->modifiedSignal.connect(this, &AxisRodManip::onContextModified);
}

AxisRodManip::~AxisRodManip()
{
    // The camera is set by the first `updateRod`, so a handle that was not drawn has nothing to
    // disconnect.
    if (m_camera)
        m_camera->modifiedSignal.disconnect(m_cameraConnection);
}

void AxisRodManip::onCameraModified(krGeom::Camera* camera)
{
    // The outline depends on where the viewer is, so it is redone with each camera change without
    // waiting for an update.
    updateAxisSilhouette(camera);
}

void AxisRodManip::onContextModified(TransformContext*, int32_t reason)
{
    if (reason & m_staleReasons)
        m_silhouetteStale = true;
}

void AxisRodManip::updateAxisSilhouette(krGeom::Camera* camera)
{
    // The outline is item 1, and `toWorld` needs the call info kept by the last `updateRod`. If
    // something is still missing, the stale flag stays set and the next update tries again.
    if (!m_silhouette || !camera || m_items.size() < 2 || !m_call)
        return;
    m_items[1]->mesh(
        TransformManipResources::getSilhouette(*m_silhouette, *camera, toWorld(*m_call, m_rodPlacement)).get());
    m_silhouetteStale = false;
}

void AxisRodManip::updateRod(UpdateContext& context, bool flip)
{
    CallInfo& call = context.callInfo();
    m_call = &call;
    // Done once: the shaft becomes item 0 and the outline item 1. The extractor is built from the
    // same rod mesh, so its lines match the shaft. The flag set at the end makes the first outline
    // in this same call.
    if (m_items.empty()) {
        kr::Reference<krGeom::CompactMesh> rod = getXFormLine();
        if (flip)
            TransformManipResources::setFlipColorMap(rod);
        else
            TransformManipResources::setAxisColorMap(rod);
        kr::Reference<DrawItem> shaft = item(call, true, DrawItem::eEffect1, DrawItem::eSlab1);
        shaft->mesh(rod.get());
        shaft->image(loadMask(krString::CString("axis_active")), DrawItem::eMinification1,
                     DrawItem::eMagnification1);
        shaft->emissive(krUtil::Color(kEmissiveGrey));
        shaft->specular(krUtil::Color(kBlack));
        thColor(shaft.get(), kBlack);
        kr::Reference<DrawItem> outline = item(call, true, DrawItem::eNoEffect, DrawItem::eSlab3);
        thColor(outline.get(), kDarkGrey);
        m_silhouette = std::make_unique<krGeom::MeshSilhouette>(*rod, static_cast<float>(krLinear::epsilonTol));
        m_camera = &call.getCamera();
        m_cameraConnection = m_camera->modifiedSignal.connect(this, &AxisRodManip::onCameraModified);
        m_silhouetteStale = true;
    }
    // Shaft and outline share one matrix because the outline is computed in the rod's own space;
    // different matrices would pull them apart.
    const krLinear::AffineMatrix rod = toWorld(call, m_rodPlacement);
    m_items[0]->transform(rod);
    m_items[1]->transform(rod);
    if (m_silhouetteStale)
        updateAxisSilhouette(&call.getCamera());
}

// ---- TranslateOnAxisManip -------------------------------------------------

TranslateOnAxisManip::TranslateOnAxisManip(TransformManip* parent, int axis)
    : AxisRodManip(parent, 1 + axis, axis)
{
    // The parts are built along +x. A quarter turn about z takes +x to +y, and a negative quarter
    // turn about y takes it to +z; axis 0 needs no turn.
    if (axis == 1)
        m_rotation.rotateZ(M_PI / 2);
    else if (axis == 2)
        m_rotation.rotateY(-M_PI / 2);
    m_rodPlacement.translate(0.1, 0, 0);
    m_rodPlacement.scale(1.25);
    m_rodPlacement.translate(0.5, 0, 0);
    // 1.35 is the rod's offset 0.1 plus its length scale 1.25, which puts the head at the rod's
    // end. Change these values together.
    m_headPlacement.translate(1.35, 0, 0);
    m_headPlacement.scale(0.25);
    m_headPlacement.scale(1, 0.6, 0.6);
}

TranslateOnAxisManip::~TranslateOnAxisManip() = default;

krLinear::Line TranslateOnAxisManip::getAxis() const
{
    const double e[3] = {m_axis == 0 ? 1.0 : 0.0, m_axis == 1 ? 1.0 : 0.0, m_axis == 2 ? 1.0 : 0.0};
    return krLinear::Line(krLinear::Point(0, 0, 0), krLinear::Normal(e[0], e[1], e[2]));
}

bool TranslateOnAxisManip::axisPoint(const krLinear::Line& ray, krLinear::Point& out) const
{
    const krLinear::Vector a(getAxis().direction);
    // This gives the plane that holds the axis and faces the viewer as far as it can. For axis (1,
    // 0, 0) and view (0.6, 0, -0.8) the inner product is (0, 0.8, 0) and n is (0, 0, 0.8), the
    // plane z = 0. Looking straight along the axis makes n vanish, and no point can be told from
    // the mouse.
    const krLinear::Vector n = krLinear::cross(a, krLinear::cross(a, m_viewDirection));
    if (n.length() < krLinear::epsilonTol)
        return false;
    bool ok = false;
    const krLinear::Point hit =
        krLinear::intersect(ray, krLinear::Plane(krLinear::Point(0, 0, 0), krLinear::Normal(n)), ok,
                            krLinear::perpendicularTol);
    // Projecting the hit onto the axis drops the sideways part of the mouse motion.
    const double d = krLinear::dot(hit - krLinear::Point(0, 0, 0), a);
    out = krLinear::Point(0, 0, 0) + a * d;
    return true;
}

bool TranslateOnAxisManip::manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    if (event.isButtonPress()) {
        startInteraction();
        // `beginDrag` has to come first, as `axisPoint` uses the view direction and frame it
        // stores. A view along the axis starts no drag.
        if (beginDrag(call, event) && axisPoint(frameRay(call, event), m_last)) {
            context()->setMode(0);
            context()->startTransform(1 << m_axis);
            m_dragging = true;
        }
    } else if (event.isButtonRelease()) {
        endDrag();
    } else if (event.isButtonDown() && m_dragging) {
        krLinear::Point p;
        if (axisPoint(frameRay(call, event), p) && krLinear::distance(p, m_last) >= krLinear::epsilonTol) {
            const krLinear::Vector a(getAxis().direction);
            // The position along the axis is snapped, not the distance moved. A press at 0.26
            // followed by a move to 0.33 snaps to 0.3, so the first step is 0.04 and later ones
            // are whole tenths. Motion within the same tenth gives the same point, which `stepTo`
            // ignores.
            const krLinear::Point snapped =
                krLinear::Point(0, 0, 0) + a * thSnap(krLinear::dot(p - krLinear::Point(0, 0, 0), a));
            stepTo(snapped);
        }
    }
    return true;
}

void TranslateOnAxisManip::handleUpdate(UpdateContext& context)
{
    CallInfo& call = context.callInfo();
    // Read before `updateRod`, which fills items 0 and 1. The head parts follow as 2 cone, 3 cap
    // disk and 4 cap rim, the indices used in `setColor`.
    const bool made = m_items.empty();
    updateRod(context, false);
    if (made) {
        item(call, true, DrawItem::eNoEffect, DrawItem::eSlab3)->mesh(getXFormCone().get());
        kr::Reference<krGeom::CompactMesh> disk = thMesh(), rim = thMesh();
        krGeom::constructDisk(krLinear::Point(0, 0, 0), 1.0f, 0, 24, *disk);
        krGeom::constructCircle(krLinear::Point(0, 0, 0), 1.0f, 0, 24, *rim);
        item(call, true, DrawItem::eNoEffect, DrawItem::eSlab3)->mesh(disk.get());
        kr::Reference<DrawItem> capRim = item(call, true, DrawItem::eNoEffect, DrawItem::eSlab3);
        capRim->mesh(rim.get());
        capRim->lineStyle(DrawItem::eSolid, 2.0f);
        thColor(capRim.get(), kMidGrey);
    }
    const krLinear::AffineMatrix head = toWorld(call, m_headPlacement);
    // Starts at 2 because `updateRod` has already placed the shaft and outline with the rod's
    // matrix.
    for (int k = 2; k < m_items.size(); ++k)
        m_items[k]->transform(head);
    setColor();
}

void TranslateOnAxisManip::setColor()
{
    if (!showItems())
        return;
    const bool active = isDrawnActive();
    const bool live = context() && context()->getMode() == 0 && isPickable();
    C8 axisColor = kGreyDim;
    TransformManipResources::getAxisConeColor(m_axis, axisColor);
    // Active wins over live, and a handle that is neither is drawn dim. The shaft, item 0, is not
    // recoloured here and keeps the look from `updateRod`.
    const C8 head = active ? kOrange : live ? axisColor : kGreyDim;
    const C8 line = active ? kOrange : live ? kDarkGrey : kGreyDim;
    thColor(m_items[2].get(), head);  // cone
    thColor(m_items[3].get(), head);  // cap disk
    thColor(m_items[1].get(), line);  // outline
    thColor(m_items[4].get(), line);  // cap rim
}

// ---- TranslateOnPlaneManip ------------------------------------------------

TranslateOnPlaneManip::TranslateOnPlaneManip(TransformManip* parent, int plane)
    : TransformChildManip(parent, 4 + plane), m_plane(plane)
{
    // The square is built in the xy plane. The quarter turn about x takes y to z and gives the xz
    // plane; the one about y takes x to z and gives the yz plane. This must agree with `getAxes`.
    if (plane == 1)
        m_rotation.rotateX(M_PI / 2);
    else if (plane == 2)
        m_rotation.rotateY(-M_PI / 2);
    m_squarePlacement.scale(0.75);
    m_squarePlacement.translate(0.5, 0.5, 0);
}

TranslateOnPlaneManip::~TranslateOnPlaneManip() = default;

void TranslateOnPlaneManip::getAxes(krLinear::Normal& a, krLinear::Normal& b) const
{
    static const krLinear::Normal x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    a = m_plane == 2 ? y : x;
    b = m_plane == 0 ? y : z;
}

krLinear::Normal TranslateOnPlaneManip::getNormal() const
{
    krLinear::Normal a, b;
    getAxes(a, b);
    // For plane 1 this is x cross z and so points along -y. The sign does not matter, since the
    // normal is used just to define the plane to cut.
    return krLinear::Normal(krLinear::cross(a, b));
}

bool TranslateOnPlaneManip::manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    // Pairs of axis bits in the order of `m_plane`: 3 is x and y (1 + 2), 5 is x and z (1 + 4), 6
    // is y and z (2 + 4).
    static const int constraints[3] = {3, 5, 6};
    const krLinear::Plane plane(krLinear::Point(0, 0, 0), getNormal());
    if (event.isButtonPress()) {
        startInteraction();
        if (beginDrag(call, event)) {
            bool ok = false;
            m_last = krLinear::intersect(frameRay(call, event), plane, ok, krLinear::perpendicularTol);
            context()->setMode(0);
            context()->startTransform(constraints[m_plane]);
            m_dragging = true;
        }
    } else if (event.isButtonRelease()) {
        endDrag();
    } else if (event.isButtonDown() && m_dragging) {
        bool ok = false;
        const krLinear::Point p = krLinear::intersect(frameRay(call, event), plane, ok, krLinear::perpendicularTol);
        if (krLinear::distance(p, m_last) >= krLinear::epsilonTol) {
            krLinear::Normal a, b;
            getAxes(a, b);
            const krLinear::Vector offset = p - krLinear::Point(0, 0, 0);
            // Each in-plane coordinate is snapped by itself, so (0.26, 0.41) becomes (0.3, 0.4).
            // Building the point from the two axes alone also removes any small offset from the
            // plane.
            const krLinear::Point snapped = krLinear::Point(0, 0, 0) +
                                            krLinear::Vector(a) * thSnap(krLinear::dot(offset, a)) +
                                            krLinear::Vector(b) * thSnap(krLinear::dot(offset, b));
            stepTo(snapped);
        }
    }
    return true;
}

void TranslateOnPlaneManip::handleUpdate(UpdateContext& context)
{
    CallInfo& call = context.callInfo();
    // Item 0 is the filled square and item 1 its border. Both take the same placement, so the
    // border stays on the square's sides.
    if (m_items.empty()) {
        item(call, true, DrawItem::eNoEffect, DrawItem::eSlab3)->mesh(getXFormSquare().get());
        kr::Reference<krGeom::CompactMesh> border = thMesh();
        TransformManipResources::constructPlaneBorder(*border);
        kr::Reference<DrawItem> edge = item(call, true, DrawItem::eNoEffect, DrawItem::eSlab3);
        edge->mesh(border.get());
        edge->lineStyle(DrawItem::eSolid, 2.0f);
    }
    const krLinear::AffineMatrix m = toWorld(call, m_squarePlacement);
    placeAll(m);
    setColor();
}

void TranslateOnPlaneManip::setColor()
{
    if (!showItems())
        return;
    const bool active = isDrawnActive();
    const bool live = context() && context()->getMode() == 0 && isPickable();
    thColor(m_items[0].get(), active ? kOrangeClear : kGreyClear);
    // The border alone shows whether the handle is live; the fill changes just between active and
    // idle.
    thColor(m_items[1].get(), active ? kOrangeClear : live ? kDarkGrey : kGreyDim);
}

// ---- FlipManip ------------------------------------------------------------

FlipManip::FlipManip(TransformManip* parent, int axis) : AxisRodManip(parent, 13 + axis, axis)
{
    // These turns take +x to -x, -y and -z, so each flip handle lies on the side of the pivot
    // opposite its axis arrow.
    if (axis == 0)
        m_rotation.rotateY(M_PI);
    else if (axis == 1)
        m_rotation.rotateZ(-M_PI / 2);
    else
        m_rotation.rotateY(M_PI / 2);
    m_rodPlacement.translate(0.1, 0, 0);
    m_rodPlacement.scale(0.4, 1.25, 1.25);
    m_rodPlacement.translate(0.5, 0, 0);
    // A context change with any of these three bits makes the outline stale; the base class tests
    // the reason against this mask.
    m_staleReasons = 1 | 2 | 4;
}

FlipManip::~FlipManip() = default;

bool FlipManip::manipEvent(CallInfo&, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    if (event.isButtonPress()) {
        startInteraction();
        // A press just arms the handle, with no frame stored and no transform started. The axis is
        // reversed on release, and a release without a press before it changes nothing. Two clicks
        // bring the old direction back.
        m_dragging = true;
    } else if (event.isButtonRelease()) {
        if (m_dragging && context()) {
            const krLinear::Normal d = context()->getAxisDirection(m_axis);
            context()->setAxisDirection(m_axis, -krLinear::Vector(d));
        }
        m_dragging = false;
        endInteraction();
    }
    return true;
}

void FlipManip::handleUpdate(UpdateContext& context)
{
    // `true` picks the flip colour map, and it counts just in the first call, when the rod is
    // made.
    updateRod(context, true);
    setColor();
}

void FlipManip::setColor()
{
    if (!showItems())
        return;
    const bool active = isDrawnActive();
    // The shaft's colour multiplies its map: orange when active.
    thColor(m_items[0].get(), active ? kOrange : kGreyClear);
    thColor(m_items[1].get(), active ? kOrange : kDarkGrey);
}

}  // namespace epCommonModel
