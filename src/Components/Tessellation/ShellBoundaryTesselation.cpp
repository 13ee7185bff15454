/*
 * Joins the sampled edges of one trimming loop into a closed list of boundary points, classifies
 * points and boxes against the loop in (u, v), and inserts extra points into the loop and its
 * twin. The list is built from the edges on demand; the polyline, the box and the chunked group
 * are derived from it and rebuilt when next needed. A change signalled by an edge discards the
 * list and the derived data, while an edit made here to the list or to a (u, v) position discards
 * the derived data alone.
 */
#include "Tessellation/ShellBoundaryTesselation.h"

#include <cmath>

#include "GeometryAlgorithms/Planar/PolygonTests.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/ShellEdgeTesselation.h"
#include "Tessellation/ShellFaceTesselation.h"
#include "Tessellation/TessMeshRegion.h"
#include "Tessellation/TessPredicates.h"

namespace krTess {

using krLinear::Point;
using krLinear::Point2;

namespace {

double loopUVDist(const Point2& a, const Point2& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// Callers follow this with derivedChanged, since the polyline, the box and the chunk boxes still
// hold the old position.
void loopMoveUV(BoundaryUVPoint* p, const Point2& uv)
{
    p->getVertexUV()->setUV(uv);
}

}  // namespace

ShellBoundaryTesselation::ShellBoundaryTesselation(ShellFaceTesselation* face, nux_boundary* boundary)
    : m_face(face), m_boundary(boundary), m_valid(true), m_pointsBuilt(false), m_uvPolylineBuilt(false),
      m_pointGroup(8), m_pointGroupBuilt(false)
{
    m_uvBox.setUnbounded();
    m_client.loop = this;
}

ShellBoundaryTesselation::~ShellBoundaryTesselation() = default;

void ShellBoundaryTesselation::addEdge(const kr::Reference<ShellEdgeTesselation>& edge)
{
    m_edges.push_back(edge);
    edge->changed.connect(&m_client, &EdgeListener::edgeChanged);
}

void ShellBoundaryTesselation::edgeChanged()
{
    m_pointsBuilt = false;
    derivedChanged();
}

// Leaves m_points alone, because imprinted points are inserted straight into it. An unbounded box
// is the marker for not computed.
void ShellBoundaryTesselation::derivedChanged()
{
    m_uvPolylineBuilt = false;
    m_pointGroupBuilt = false;
    m_uvBox.setUnbounded();
}

int ShellBoundaryTesselation::indexOfEdge(const ShellEdgeTesselation* e) const
{
    for (int i = 0; i < m_edges.size(); ++i)
        if (m_edges[i] == e)
            return i;
    return -1;
}

ShellEdgeTesselation* ShellBoundaryTesselation::previousValidEdge(int i) const
{
    int k = i;
    // Takes at most one step per edge, so a loop without a valid edge ends with null instead of
    // circling.
    for (int n = 0; n < m_edges.size(); ++n) {
        k = previousEdgeIndex(k);
        if (m_edges[k]->isValid())
            return m_edges[k];
    }
    return nullptr;
}

void ShellBoundaryTesselation::initEdges()
{
    bool any = false;
    for (auto& e : m_edges) {
        e->initialize();
        any = any || e->isValid();
    }
    if (!any)
        m_valid = false;
}

void ShellBoundaryTesselation::tesselateEdges()
{
    for (auto& e : m_edges)
        if (e->isValid())
            e->tesselate();
}

ShellBoundaryTesselation::PointList& ShellBoundaryTesselation::getPoints()
{
    if (m_pointsBuilt)
        return m_points;
    const int n = m_edges.size();
    int total = 0;
    for (int i = 0, prev = n - 1; i < n; prev = i, ++i) {
        ShellEdgeTesselation* e = m_edges[i];
        if (!e->isValid())
            continue;
        // The last point of an edge is left out because the first point of the next edge stands
        // for it. Its seam and pole flags are handed to that point, or they would be lost. prev
        // starts at the last edge, so the first edge is served too.
        total += e->getNumPoints() - 1;
        ShellEdgeTesselation* p = m_edges[prev];
        if (p->isValid() && p->getLastPoint() && e->getFirstPoint()) {
            if (p->getLastPoint()->isSeam())
                e->getFirstPoint()->setSeam(true);
            if (p->getLastPoint()->isPole())
                e->getFirstPoint()->setPole(true);
        }
    }
    // Three edges of two points each give 3 and pass. Below that the loop turns invalid, the
    // caller gets an empty list, and m_pointsBuilt stays false.
    if (total < 3) {
        m_valid = false;
        m_points.clear();
        return m_points;
    }
    m_points.clear();
    m_points.reserve(total + 1);
    for (auto& e : m_edges) {
        if (!e->isValid())
            continue;
        for (int k = 0; k + 1 < e->getNumPoints(); ++k)
            m_points.push_back(e->getPoints()[k]);
    }
    // The closing entry is the same object as the first, so moving one moves both.
    m_points.push_back(m_points[0]);
    derivedChanged();
    m_pointsBuilt = true;
    return m_points;
}

int ShellBoundaryTesselation::getNumPoints() { return getPoints().size(); }

BoundaryUVPoint* ShellBoundaryTesselation::getFirstPoint()
{
    PointList& p = getPoints();
    return p.empty() ? nullptr : p[0].get();
}

BoundaryUVPoint* ShellBoundaryTesselation::getLastPoint()
{
    PointList& p = getPoints();
    return p.empty() ? nullptr : p[p.size() - 1].get();
}

const kr::vector<Point2>& ShellBoundaryTesselation::getUVPolyline()
{
    if (!m_uvPolylineBuilt || !m_pointsBuilt) {
        PointList& pts = getPoints();
        m_uvPolyline.clear();
        m_uvPolyline.reserve(pts.size());
        for (auto& p : pts)
            m_uvPolyline.push_back(p->getUV());
        // Set after getPoints, because a rebuild there clears this flag through derivedChanged.
        m_uvPolylineBuilt = true;
    }
    return m_uvPolyline;
}

const krLinear::Range2d& ShellBoundaryTesselation::getUVBox()
{
    if (m_uvBox.isUnbounded() || !m_pointsBuilt) {
        PointList& pts = getPoints();
        m_uvBox.setUnbounded();
        if (!pts.empty()) {
            m_uvBox.set(pts[0]->getUV()[0], pts[0]->getUV()[1]);
            for (auto& p : pts)
                m_uvBox.include(p->getUV()[0], p->getUV()[1]);
        }
    }
    return m_uvBox;
}

BoundaryUVPointGroup& ShellBoundaryTesselation::getPointGroup()
{
    if (!m_pointGroupBuilt || !m_pointsBuilt) {
        m_pointGroup.build(getPoints());
        m_pointGroupBuilt = true;
    }
    return m_pointGroup;
}

int ShellBoundaryTesselation::classifyPoint(const Point2& uv)
{
    const krLinear::Range2d& box = getUVBox();
    // An unbounded box here means the loop has no points, so nothing can lie inside it. The box
    // test also spares distant points the polygon test.
    if (box.isUnbounded() || !box.contains(uv, krLinear::epsilonTol))
        return krGeom::kPointOutsidePolygon;
    krGeom::pointPolygonRelation r = krGeom::kPointOutsidePolygon;
    isPointInPolygon(uv, getPointGroup(), 1e-6, r);
    return r;
}

// result is 0 when the box lies inside the loop, 1 when the boundary crosses it, 2 when it lies
// outside and 3 when it encloses the loop. The return value is false for 2 alone.
bool ShellBoundaryTesselation::classifyRange(const krLinear::Range2d& box, int& result)
{
    result = -1;
    const krLinear::Range2d loopBox = getUVBox();
    if (loopBox.isUnbounded()) {
        result = 2;
        return false;
    }
    if (box.contains(loopBox, krLinear::epsilonTol)) {
        result = 3;
    } else if (!box.intersects(loopBox, krLinear::epsilonTol)) {
        result = 2;
    } else {
        BoundaryUVPointGroup& group = getPointGroup();
        PointList& pts = getPoints();
        for (int c = 0; c < group.getNumChunks() && result == -1; ++c) {
            if (!group.getChunkBox(c).intersects(box, krLinear::epsilonTol))
                continue;
            const int start = group.getChunkStart(c), end = group.getChunkEnd(c);
            for (int i = start + 1; i <= end; ++i)
                if (isIntersection(box, pts[i - 1]->getUV(), pts[i]->getUV(), 0.0)) {
                    result = 1;
                    break;
                }
        }
        if (result == -1) {
            // No segment meets the box and the box does not enclose the loop, so it lies on one
            // side and its centre can speak for it: a box of 4 to 5 in both directions is judged
            // at (4.5, 4.5).
            krGeom::pointPolygonRelation r = krGeom::kPointOutsidePolygon;
            isPointInButNotOnPolygon(box.mid(), group, 1e-6, r);
            result = r == krGeom::kPointOutsidePolygon ? 2 : 0;
        }
    }
    return result != 2;
}

bool ShellBoundaryTesselation::checkArea()
{
    if (std::fabs(polygonArea(getUVPolyline())) < 1e-6) {
        m_valid = false;
        return false;
    }
    return true;
}

int ShellBoundaryTesselation::indexOfPoint(const BoundaryUVPoint* p, bool preferClosing)
{
    PointList& pts = getPoints();
    // The point that closes the loop is met at index 0 first. preferClosing turns this into the
    // last index, so that a caller can step back to the point before it.
    for (int i = 0; i < pts.size(); ++i)
        if (pts[i] == p)
            return (i == 0 && preferClosing) ? pts.size() - 1 : i;
    return -1;
}

BoundaryUVPoint* ShellBoundaryTesselation::findPointBefore(const ShellEdgeTesselation* edge, double t)
{
    PointList& pts = getPoints();
    BoundaryUVPoint* found = nullptr;
    const bool rev = edge->isReversed();
    for (int i = 0; i + 1 < pts.size(); ++i) {
        BoundaryUVPoint* p = pts[i];
        if (p->getEdge() != edge)
            continue;
        // Parameters fall along a reversed edge, so before means greater there. The last hit is
        // kept: with t at 1.5, samples 0, 1, 2 give 1 and reversed samples 3, 2, 1 give 2. The
        // result is null when no sample lies strictly before t.
        if (rev ? p->getParameter() > t : p->getParameter() < t)
            found = p;
    }
    return found;
}

void ShellBoundaryTesselation::clampToFace(Point2& uv) const
{
    if (m_face)
        m_face->clampUV(uv);
}

void ShellBoundaryTesselation::interpolate(BoundaryUVPoint* from, double f, BoundaryUVPoint* to, double& parameter,
                                           Point& point)
{
    PointList& pts = getPoints();
    // A point that starts the next edge carries that edge's parameter, so the last point of from's
    // own edge replaces it. A loop of one closed edge needs this too: from at 9 on a domain of 0
    // to 10 with f at 0.5 gives 9.5, where the start parameter 0 would give 4.5.
    if (from->getEdge() != to->getEdge() || (!pts.empty() && to == pts[pts.size() - 1].get() &&
                                              indexOfPoint(to, true) == pts.size() - 1))
        to = from->getEdge()->getLastPoint();
    parameter = (1.0 - f) * to->getParameter() + f * from->getParameter();
    const Point& a = from->getPoint();
    const Point& b = to->getPoint();
    point.set(f * a[0] + (1.0 - f) * b[0], f * a[1] + (1.0 - f) * b[1], f * a[2] + (1.0 - f) * b[2]);
}

// Leaves the derived data to the caller. index has to be at least 1, or the closing entry would no
// longer match the first.
void ShellBoundaryTesselation::insertPoint(const kr::Reference<BoundaryUVPoint>& p, int index)
{
    m_points.insert(m_points.begin() + index, p);
    if (index >= 1 && index + 1 < m_points.size()) {
        BoundaryUVPoint* a = m_points[index - 1];
        BoundaryUVPoint* b = m_points[index + 1];
        if (a->isPole() && b->isPole())
            p->setPole(true);
        if (a->isSeam() && b->isSeam())
            p->setSeam(true);
    }
}

// Puts a point at uvIn into the segment that finishes at end. If either end of the segment is
// within 1e-6, that point is moved and returned instead. A null result means no point was added;
// otherwise the loop holds the reference that keeps the returned point alive.
BoundaryUVPoint* ShellBoundaryTesselation::imprintPoint(const Point2& uvIn, BoundaryUVPoint* end)
{
    Point2 u = uvIn;
    clampToFace(u);
    if (loopUVDist(u, end->getUV()) <= 1e-6) {
        loopMoveUV(end, u);
        derivedChanged();
        return end;
    }
    const int endIndex = indexOfPoint(end, true);
    if (endIndex < 1)
        return nullptr;
    BoundaryUVPoint* prev = m_points[endIndex - 1];
    if (loopUVDist(u, prev->getUV()) <= 1e-6) {
        loopMoveUV(prev, u);
        derivedChanged();
        return prev;
    }
    const double len = loopUVDist(prev->getUV(), end->getUV());
    if (!(len > 1e-6)) {
        BoundaryUVPoint* nearer = loopUVDist(u, prev->getUV()) < loopUVDist(u, end->getUV()) ? prev : end;
        loopMoveUV(nearer, u);
        derivedChanged();
        return nearer;
    }
    // f is the weight of prev: with prev at (0, 0), end at (4, 0) and u at (1, 0) it is 0.75.
    // Clamping keeps the parameter and 3D point between the two ends.
    double f = loopUVDist(u, end->getUV()) / len;
    f = f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
    double t;
    Point P;
    interpolate(prev, f, end, t, P);
    kr::Reference<BoundaryUVPoint> np(createImprintPoint(prev->getEdge(), u, P));
    np->setParameter(t);
    int insertAt = endIndex;
    // The twin loop is served first, so a refusal there leaves both lists as they were. A segment
    // whose ends share one mesh vertex gets no twin point.
    if (prev->getTwin() && prev->getVertex() != end->getVertex()) {
        ShellEdgeTesselation* twinEdge = prev->getEdge()->getTwin();
        ShellBoundaryTesselation* twinLoop = twinEdge ? twinEdge->getLoop() : nullptr;
        BoundaryUVPoint* before =
            (twinLoop && twinLoop->isValid()) ? twinLoop->findPointBefore(twinEdge, t) : nullptr;
        if (before) {
            // When the edges run opposite ways, before corresponds to end and not to prev, so a
            // weight of 0.75 becomes 0.25.
            const double g = prev->getEdge()->isReversed() != twinEdge->isReversed() ? 1.0 - f : f;
            if (!twinLoop->insertTwinPoint(g, np, twinEdge, before))
                return nullptr;
            // On a loop that is its own twin, the insertion may have shifted end.
            if (twinLoop == this)
                insertAt = indexOfPoint(end, true);
        }
    }
    insertPoint(np, insertAt);
    derivedChanged();
    return np;
}

bool ShellBoundaryTesselation::insertTwinPoint(double g, BoundaryUVPoint* p, ShellEdgeTesselation* twinEdge,
                                               BoundaryUVPoint* before)
{
    const int i = indexOfPoint(before, false);
    if (i < 0 || i + 1 >= m_points.size())
        return false;
    BoundaryUVPoint* next = m_points[i + 1];
    const Point2& a = next->getUV();
    const Point2& b = before->getUV();
    Point2 m((1.0 - g) * a[0] + g * b[0], (1.0 - g) * a[1] + g * b[1]);
    clampToFace(m);
    // A point on top of a neighbour is refused before anything is changed.
    if (loopUVDist(m, a) <= 1e-6 || loopUVDist(m, b) <= 1e-6)
        return false;
    kr::Reference<BoundaryUVPoint> tp(createImprintPoint(twinEdge, m, p->getPoint()));
    tp->setTwin(p);
    tp->setParameter(p->getParameter());
    insertPoint(tp, i + 1);
    derivedChanged();
    // Where the face's working mesh already holds the segment, split its edge.
    tessMeshRegion* region = m_face ? m_face->getRegion() : nullptr;
    tessMeshEdge* meshEdge =
        (region && before->getVertex()->getNumEdges() > 0 && next->getVertex()->getNumEdges() > 0)
            ? before->getVertex()->edgeTo(next->getVertex(), next->getVertexUV())
            : nullptr;
    if (meshEdge) {
        const double dx = a[0] - b[0], dy = a[1] - b[1];
        const double len2 = dx * dx + dy * dy;
        // Clamping may have moved m off the straight mesh edge, so it is projected back onto it.
        // With before at (0, 0), next at (4, 0) and m at (1, 0.1), t is 4 / 16 = 0.25 and the
        // point becomes (1, 0).
        double t = len2 > 0.0 ? ((m[0] - b[0]) * dx + (m[1] - b[1]) * dy) / len2 : 0.0;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        tp->getVertexUV()->setUV(Point2(b[0] + t * dx, b[1] + t * dy));
        region->splitEdge(meshEdge, tp->getVertex(), tp->getVertexUV(), tp->getVertexNormal());
        tp->setOnMeshEdge(true);
    }
    return true;
}

void ShellBoundaryTesselation::markBoundaryEdges()
{
    // Reads m_points as it stands, without building it. The closing entry brings in the last
    // segment, and segments the mesh does not hold as an edge are skipped.
    for (int i = 0; i + 1 < m_points.size(); ++i) {
        BoundaryUVPoint* a = m_points[i];
        BoundaryUVPoint* b = m_points[i + 1];
        if (tessMeshEdge* e = a->getVertex()->edgeTo(b->getVertex(), b->getVertexUV()))
            e->setIsOnBoundary(true);
    }
}

void ShellBoundaryTesselation::write(FILE* file, bool detailed)
{
    if (!file)
        return;
    // detailed puts (u, v) in the coordinate columns with a zero third value; otherwise they hold
    // the 3D position. The first point is written again at the end as the closing entry.
    PointList& pts = getPoints();
    std::fprintf(file, "tesselation {\n  type { \"curve\" }\n  crv_line_strip {\n    size { %d }\n    vertices {\n",
                 pts.size());
    for (int i = 0; i < pts.size(); ++i) {
        BoundaryUVPoint* p = pts[i];
        const Point& x = p->getPoint();
        const Point2& uv = p->getUV();
        // glibc's %p writes the 0x itself.
        if (detailed)
            std::fprintf(file,
                         "%f %f 0 %d ; xyz: %.2f %.2f %.2f t:%.4f bndPtr: %p vert: %p vertUV: %p edge: %p edge:%d "
                         "seam:%d pole:%d imprint:%d refine:%d\n",
                         uv[0], uv[1], i, x[0], x[1], x[2], p->getParameter(), static_cast<void*>(p),
                         static_cast<void*>(p->getVertex()), static_cast<void*>(p->getVertexUV()),
                         static_cast<void*>(p->getEdge()), int(p->isOnMeshEdge()), int(p->isSeam()),
                         int(p->isPole()), int(p->isImprint()), int(p->isRefine()));
        else
            std::fprintf(file,
                         "%f %f %f %d ; uv: %f %f bndPtr: %p vert: %p vertUV: %p edge:%d seam:%d pole:%d "
                         "imprint:%d\n",
                         x[0], x[1], x[2], i, uv[0], uv[1], static_cast<void*>(p),
                         static_cast<void*>(p->getVertex()), static_cast<void*>(p->getVertexUV()),
                         int(p->isOnMeshEdge()), int(p->isSeam()), int(p->isPole()), int(p->isImprint()));
    }
    std::fprintf(file, "    }\n  }\n}\n");
}

void ShellBoundaryTesselation::writeKernelCurves(FILE* file, bool uvCurves) const
{
    // Invalid edges are not filtered out here, unlike in getPoints.
    for (auto& e : m_edges)
        e->writeKernelCurve(file, uvCurves);
}

}  // namespace krTess
