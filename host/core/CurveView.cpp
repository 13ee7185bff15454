/*
 * Connects a host pane to the curve model: it converts the pane's view into a camera, finds the
 * draw items under a pointer position and passes input events on. CurveModelView builds the scene
 * view first, then the world over its refresh and the hit test over that world. For an event,
 * prepare() puts these parts into the call context, and route() runs the hit test before the
 * handlers get their turn. Hits are measured in viewport pixels, so the call's camera must match
 * the pane.
 */
#include "CurveView.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Display/Camera2D.h"
#include "AddIns/CommonModel/Display/DrawItem.h"
#include "AddIns/CommonModel/Display/DrawScene.h"
#include "Base/Linear/ProjMatrix.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Viewport.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SceneGraph.h"
#include "ViewCamera.h"
#include "inputkinds/InputEvents.h"

namespace krHost {

static_assert(ViewCamera::kMinPixelsPerUnit == epCommonModel::Camera2D::kMinScale &&
                  ViewCamera::kMaxPixelsPerUnit == epCommonModel::Camera2D::kMaxScale,
              "the host view zooms within the 2D camera's range");

void matchCurveCamera(const ViewCamera& view, krGeom::Camera& camera)
{
    const double w = view.width(), h = view.height();
    krGeom::Viewport viewport;
    viewport.setSize(view.width(), view.height());
    camera.setViewport(viewport);
    // A fresh camera keeps the canvas origin at the screen's origin and its
    // pivot at the pane's centre in whole pixels; the geometry offset, not
    // rounded, carries the rest: screen = pivot + g + s (p - pivot).
    epCommonModel::Camera2D flat;
    flat.setScreenSize(krLinear::Point2(w, h));
    flat.setScale(1.0 / view.unitsPerPixel());
    const double s = flat.getScale();
    const krLinear::Point2& pivot = flat.getPivot();
    // Solves the equation above for g with the view's centre landing at half the pane's size. With
    // w = 801, a pivot of 400, s = 2 and centreX = 100, g is 400.5 - 400 + 2 * 300 = 600.5, and
    // the centre maps to 400 + 600.5 - 600 = 400.5.
    flat.setOffsetRelativeToGeometry(0.5 * w - pivot[0] + s * (pivot[0] - view.centreX()),
                                     0.5 * h - pivot[1] + s * (pivot[1] - view.centreY()));
    flat.getCamera(camera);
}

void CurveCallInfo::getEventPosition(krLinear::Point2& out, krUI::PositionEvent* event)
{
    out = event ? event->getLocalXY() : krLinear::Point2(0.0, 0.0);
}

void CurveInferenceEngine::infer(epCommonModel::CallInfo* call, krUI::PositionEvent* event)
{
    if (!call || !event)
        return;
    krLinear::Point2 at;
    call->getEventPosition(at, event);
    m_position = epCommonModel::getWorldPosition(&call->getCamera(), at);
}

// ---- hit test --------------------------------------------------------------------

namespace {

struct Candidate {
    epCommonModel::Intersection hit;
    int slab;
    // An item of the document's own drawing, not of a handle.
    bool content = false;
};

krLinear::Point2 toViewport(const krLinear::ProjMatrix& m, const krLinear::Point& p, bool& ok)
{
    const krLinear::HPoint h = p * m;
    // A weight of zero or less has no usable screen position, so callers must test ok before they
    // use the point; the origin returned then is a mere placeholder.
    ok = h[3] > 0.0;
    return ok ? krLinear::Point2(h[0] / h[3], h[1] / h[3]) : krLinear::Point2(0.0, 0.0);
}

krLinear::Point worldOf(const epCommonModel::DrawItem& item, const krGeom::MeshVertex& v)
{
    return krLinear::Point(v.x, v.y, v.z) * item.transform();
}

// Distance in pixels from q to the segment ab, and the parameter of its foot.
double segmentDistance(const krLinear::Point2& q, const krLinear::Point2& a, const krLinear::Point2& b, double& t)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double len2 = dx * dx + dy * dy;
    // The clamp keeps the foot between the ends, and a zero-length segment counts as its point a.
    // For a = (0,0), b = (10,0) and q = (13,4), t is cut from 1.3 to 1 and the distance is 5.
    t = len2 > 0.0 ? std::clamp(((q[0] - a[0]) * dx + (q[1] - a[1]) * dy) / len2, 0.0, 1.0) : 0.0;
    const double fx = a[0] + t * dx - q[0], fy = a[1] + t * dy - q[1];
    return std::sqrt(fx * fx + fy * fy);
}

// Barycentric weights of q in the triangle; false outside it.
bool inside(const krLinear::Point2& q, const krLinear::Point2& a, const krLinear::Point2& b,
            const krLinear::Point2& c, double w[3])
{
    const double d = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
    // d is twice the signed area on screen. A face seen edge-on has almost none and is passed over
    // before the divisions; dividing by the signed value lets triangles of either winding be hit.
    if (std::fabs(d) < 1e-12)
        return false;
    w[0] = ((b[1] - c[1]) * (q[0] - c[0]) + (c[0] - b[0]) * (q[1] - c[1])) / d;
    w[1] = ((c[1] - a[1]) * (q[0] - c[0]) + (a[0] - c[0]) * (q[1] - c[1])) / d;
    w[2] = 1.0 - w[0] - w[1];
    return w[0] >= 0.0 && w[1] >= 0.0 && w[2] >= 0.0;
}

// Whether the position lies within `radius` pixels of the screen box of
// the item's vertices. Every pointer event is tested and most items of a
// busy drawing are far from it; the box is taken from the vertices
// themselves, as meshes may be rewritten in place.
bool mayHit(const krLinear::ProjMatrix& toView, const epCommonModel::DrawItem& item, const krGeom::CompactMesh& mesh,
            const krLinear::Point2& position, double radius)
{
    const int n = mesh.getNumVertices();
    const krGeom::MeshVertex* v = mesh.getVertices();
    if (n <= 0)
        return false;
    float lo[3] = {v[0].x, v[0].y, v[0].z}, hi[3] = {v[0].x, v[0].y, v[0].z};
    for (int i = 1; i < n; ++i) {
        lo[0] = std::min(lo[0], v[i].x), hi[0] = std::max(hi[0], v[i].x);
        lo[1] = std::min(lo[1], v[i].y), hi[1] = std::max(hi[1], v[i].y);
        lo[2] = std::min(lo[2], v[i].z), hi[2] = std::max(hi[2], v[i].z);
    }
    double sLo[2] = {HUGE_VAL, HUGE_VAL}, sHi[2] = {-HUGE_VAL, -HUGE_VAL};
    // The three low bits of corner pick low or high for x, y and z. Projecting eight corners costs
    // less than projecting each vertex of a large mesh, and as long as their weights are positive
    // their screen box encloses the whole mesh.
    for (int corner = 0; corner < 8; ++corner) {
        const krGeom::MeshVertex c{corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2]};
        bool ok;
        const krLinear::Point2 p = toViewport(toView, worldOf(item, c), ok);
        // With a corner that has no screen position the box proves nothing, so the item goes on to
        // the exact test.
        if (!ok)
            return true;
        for (int k = 0; k < 2; ++k) {
            sLo[k] = std::min(sLo[k], p[k]);
            sHi[k] = std::max(sHi[k], p[k]);
        }
    }
    // The margin keeps flat boxes reachable: a horizontal line at y = 10 has no height, yet with a
    // radius of 4 it passes from y = 6 to y = 14.
    return position[0] >= sLo[0] - radius && position[0] <= sHi[0] + radius && position[1] >= sLo[1] - radius &&
           position[1] <= sHi[1] + radius;
}

}  // namespace

void CurveIntersectionTest::clearResults()
{
    results() = kr::list<epCommonModel::Intersection>();
}

void CurveIntersectionTest::intersect(epCommonModel::CallInfo& call, const krLinear::Point2& position)
{
    krLinear::ProjMatrix toView;
    call.getCamera().getWorldToViewport(toView);
    std::vector<Candidate> found;
    for (epCommonModel::DrawItem* item : m_world->items()) {
        const krGeom::CompactMesh* mesh = item->mesh();
        if (!item->visible() || !mesh || !mesh->getVertices())
            continue;
        if (!mayHit(toView, *item, *mesh, position, pickRadius))
            continue;
        const krGeom::MeshVertex* v = mesh->getVertices();
        bool have = false;
        Candidate best;
        auto offer = [&](double distance, epCommonModel::Intersection::PrimitiveType type, int index, float u,
                         float w, const krLinear::Point& at) {
            // Only a strictly smaller distance replaces the best, so on a tie the primitive
            // offered first stays. Lines are offered before faces: a line at distance 0 keeps the
            // hit over the face around it, while one 2 pixels away loses to that face's 0.
            if (have && distance >= best.hit.distance())
                return;
            have = true;
            best.slab = item->slab();
            best.content = item->leaf() != nullptr;
            best.hit.position(at);
            best.hit.distance(static_cast<float>(distance));
            best.hit.primitive(type, index, u, w);
            best.hit.drawItem(item);
            best.hit.handler(item->intersectionHandler());
        };
        auto segment = [&](int index, int i0, int i1) {
            bool ok0, ok1;
            const krLinear::Point a = worldOf(*item, v[i0]), b = worldOf(*item, v[i1]);
            const krLinear::Point2 pa = toViewport(toView, a, ok0), pb = toViewport(toView, b, ok1);
            if (!ok0 || !ok1)
                return;
            double t;
            const double d = segmentDistance(position, pa, pb, t);
            if (d <= pickRadius)
                offer(d, epCommonModel::Intersection::eLine, index, static_cast<float>(t), 0.0f, a + (b - a) * t);
        };
        for (int i = 0; i < mesh->getNumLines(); ++i)
            segment(i, mesh->getLines()[i][0], mesh->getLines()[i][1]);
        const int32_t* points = mesh->getLineStripPoints();
        const int32_t* lengths = mesh->getLineStripLengths();
        int at = 0, index = 0;
        for (int s = 0; s < mesh->getNumLineStrips(); ++s) {
            // A strip of n points gives n - 1 segments, and none for n below 2. index runs on
            // across strips while at skips whole strips: lengths 3 and 2 give segments 0, 1 and 2,
            // the last from points[3] to points[4].
            for (int k = 0; k + 1 < lengths[s]; ++k)
                segment(index++, points[at + k], points[at + k + 1]);
            at += lengths[s];
        }
        const krGeom::MeshUV* uvs = mesh->getUVs();
        for (int i = 0; i < mesh->getNumTriangles(); ++i) {
            const int32_t* t = mesh->getTriangles()[i].v;
            bool ok[3];
            const krLinear::Point w0 = worldOf(*item, v[t[0]]), w1 = worldOf(*item, v[t[1]]),
                                  w2 = worldOf(*item, v[t[2]]);
            const krLinear::Point2 p0 = toViewport(toView, w0, ok[0]), p1 = toViewport(toView, w1, ok[1]),
                                   p2 = toViewport(toView, w2, ok[2]);
            double w[3];
            if (!ok[0] || !ok[1] || !ok[2] || !inside(position, p0, p1, p2, w))
                continue;
            float u = 0.0f, vv = 0.0f;
            if (uvs) {
                u = static_cast<float>(w[0] * uvs[t[0]].u + w[1] * uvs[t[1]].u + w[2] * uvs[t[2]].u);
                vv = static_cast<float>(w[0] * uvs[t[0]].v + w[1] * uvs[t[1]].v + w[2] * uvs[t[2]].v);
            }
            const krLinear::Point hitAt(w[0] * w0[0] + w[1] * w1[0] + w[2] * w2[0],
                                        w[0] * w0[1] + w[1] * w1[1] + w[2] * w2[1],
                                        w[0] * w0[2] + w[1] * w1[2] + w[2] * w2[2]);
            offer(0.0, epCommonModel::Intersection::eMeshFace, i, u, vv, hitAt);
        }
        if (have)
            found.push_back(best);
    }
    // Slab comes before distance: a hit 3 pixels off in slab 1 precedes a direct hit in slab 2.
    // Candidates equal in slab, distance and kind keep the world's item order, because the sort is
    // stable.
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        if (a.slab != b.slab)
            return a.slab < b.slab;
        if (a.hit.distance() != b.hit.distance())
            return a.hit.distance() < b.hit.distance();
        // Handles show above the drawing: a grip over the line it sits on
        // is the one under the pointer.
        return !a.content && b.content;
    });
    for (const Candidate& c : found)
        results().push_back(c.hit);
}

// ---- view ------------------------------------------------------------------------

CurveModelView::CurveModelView(epKernel::OccurrenceRoot* root) : m_root(root)
{
    const int index =
        epKernel::SceneViewManager::getInstance().allocateIndex(krString::CString("DrawItemGraph"));
    m_scene = kr::Reference<epCommonModel::DrawSceneView>(new epCommonModel::DrawSceneView(root, nullptr, nullptr));
    root->addSceneView(index, m_scene.get());
    // The world is constructed on the scene view's refresh object, so m_scene has to be set first.
    m_world.reset(new CurveWorld(m_scene->worldRefresh()));
    m_rootManip = kr::Reference<epCommonModel::RootManipulator>(new epCommonModel::RootManipulator());
    root->setRootManip(m_rootManip.get());
    m_test.reset(new CurveIntersectionTest(*m_world));
    m_test->setWorld(m_world.get());
    m_dispatch.dispatch(true);
}

CurveModelView::~CurveModelView()
{
    // Another manipulator may have been installed on the root since, and that one must stay. The
    // root is dereferenced here, so it has to outlive this view.
    if (m_root->getRootManip() == m_rootManip.get())
        m_root->setRootManip(nullptr);
    // The test holds a bare pointer to the world and so goes first.
    m_test.reset();
    m_world.reset();
}

bool CurveModelView::route(CurveCallInfo& call, krUI::Event& event)
{
    // The hit test comes before both handlers' turns so that its results belong to this event and
    // not to the one before; prepare() must already have filled the call.
    m_test->event(call, event);
    if (m_rootManip->dispatch(call, event))
        return true;
    return m_dispatch.event(call, event);
}

void CurveModelView::prepare(CurveCallInfo& call)
{
    call.setWorld(m_world.get());
    call.setIntersectionTest(m_test.get());
    call.setIntersectionDispatch(&m_dispatch);
    call.setInferenceEngine(&m_engine);
}

}  // namespace krHost
