// Queries of one working-mesh face in (u, v) and model space; none of them
// changes the topology.
#include <cmath>
#include <cstdio>

#include "GeometryAlgorithms/Planar/PolygonTests.h"
#include "Tessellation/TessDumps.h"
#include "Tessellation/TessMesh.h"
#include "Tessellation/TessPredicates.h"

namespace krTess {

using krLinear::Point;
using krLinear::Point2;

namespace {

// Each axis is compared on its own, limits included, so the match area is a square rather than a
// circle.
bool faceQuerySameUV(const Point2& a, const Point2& b, double tol)
{
    return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol;
}

// Records one coordinate of an axis-parallel edge: false when a third
// distinct value turns up.
bool faceQueryTakeValue(double x, double vals[2], int& count, double tol)
{
    // vals keeps the order of arrival. The newest entry is compared first and the older one last:
    // 0, 5, 5, 0 leaves count at 2, and a following 3 is refused. The comparisons are strict, so
    // tol must be above zero for equal values to match.
    if (count == 0) {
        vals[0] = x;
        count = 1;
    } else if (std::fabs(x - vals[count - 1]) < tol) {
    } else if (count == 1) {
        vals[1] = x;
        count = 2;
    } else if (std::fabs(x - vals[0]) >= tol) {
        return false;
    }
    return true;
}

// Goes once round the cycle from firstEdge(), until fn returns false. A face without edges makes
// no call, and an open chain ends at its null next(). That link is read after fn returns, so fn
// must leave the links alone.
template <class Fn>
void faceQueryWalk(const tessMeshFace& f, Fn fn)
{
    const tessMeshEdge* first = f.firstEdge();
    if (!first)
        return;
    const tessMeshEdge* e = first;
    do {
        if (!fn(e))
            return;
        e = e->next();
    } while (e && e != first);
}

}  // namespace

// A face without edges leaves box as it was passed in. The first corner replaces the old contents,
// which including it would keep.
void tessMeshFace::getUVBBox(krLinear::Range2d& box) const
{
    bool first = true;
    faceQueryWalk(*this, [&](const tessMeshEdge* e) {
        const Point2& p = e->startVertUV()->point();
        if (first)
            box.set(p[0], p[1]);
        else
            box.include(p[0], p[1]);
        first = false;
        return true;
    });
}

// Every edge must run along u or v, and the sides must lie at exactly two u and two v values;
// extra vertices on a side do no harm. The corners (0,0), (2,0), (2,1), (0,1) yield v = 0, u = 2,
// v = 1, u = 0 in walk order, sorted at the end to u = {0, 2}, v = {0, 1}. On false, u and v may
// be partly written.
bool tessMeshFace::isUVRectangle(double u[2], double v[2], double tol) const
{
    int a = 0, b = 0;
    bool ok = true;
    faceQueryWalk(*this, [&](const tessMeshEdge* e) {
        const Point2& s = e->startVertUV()->point();
        const Point2& t = e->endVertUV()->point();
        if (std::fabs(s[0] - t[0]) < tol)
            ok = faceQueryTakeValue(s[0], u, a, tol);
        else if (std::fabs(s[1] - t[1]) < tol)
            ok = faceQueryTakeValue(s[1], v, b, tol);
        else
            ok = false;
        return ok;
    });
    if (!ok || a != 2 || b != 2)
        return false;
    if (u[0] > u[1])
        std::swap(u[0], u[1]);
    if (v[0] > v[1])
        std::swap(v[0], v[1]);
    return true;
}

// box is written even when the test fails, from zeros or half-found values, so read it only after
// true.
bool tessMeshFace::isUVRectangle(krLinear::Range2d& box, double tol) const
{
    double u[2] = {0, 0}, v[2] = {0, 0};
    const bool r = isUVRectangle(u, v, tol);
    box = krLinear::Range2d(Point2(u[0], v[0]), Point2(u[1], v[1]));
    return r;
}

bool tessMeshFace::isPointInRectangularFace(const Point2& p, double tol) const
{
    krLinear::Range2d box;
    return isUVRectangle(box, tol) && box.contains(p, tol);
}

// One pass tightens the limits as it goes, without checking that the face is a rectangle. An index
// must mean the same corner in verts and pts. With no points the outputs keep what the caller
// passed.
void tessMeshFace::getUVCorners(double u[2], double v[2], kr::Reference<tessMeshVertex>& ll,
                                kr::Reference<tessMeshVertex>& lr, kr::Reference<tessMeshVertex>& ur,
                                kr::Reference<tessMeshVertex>& ul, double tol) const
{
    kr::vector<kr::Reference<tessMeshVertex>> verts;
    kr::vector<Point2> pts;
    getVerticesCounterClw(verts);
    getUVPoints(pts);
    if (pts.empty() || verts.empty())
        return;
    double umin = pts[0][0], umax = umin, vmin = pts[0][1], vmax = vmin;
    ll = lr = ur = ul = verts[0];
    // For (0,0), (2,0), (2,1), (0,1) the second point becomes lr and, for now, ur. The third takes
    // over ur, the fourth becomes ul, and ll keeps the first. A limit moved by one test is already
    // used by the next.
    for (int i = 1; i < pts.size() && i < verts.size(); ++i) {
        const double pu = pts[i][0], pv = pts[i][1];
        if (pu <= umin + tol && pv <= vmin + tol) {
            ll = verts[i];
            umin = pu;
            vmin = pv;
        }
        if (pu >= umax - tol && pv <= vmin + tol) {
            lr = verts[i];
            umax = pu;
            vmin = pv;
        }
        if (pu >= umax - tol && pv >= vmax - tol) {
            ur = verts[i];
            umax = pu;
            vmax = pv;
        }
        if (pu <= umin + tol && pv >= vmax - tol) {
            ul = verts[i];
            umin = pu;
            vmax = pv;
        }
    }
    u[0] = umin;
    u[1] = umax;
    v[0] = vmin;
    v[1] = vmax;
}

void tessMeshFace::getUVCorners(double u[2], double v[2], kr::Reference<tessMeshVertex>& ll,
                                kr::Reference<tessMeshVertex>& lr, kr::Reference<tessMeshVertex>& ur,
                                kr::Reference<tessMeshVertex>& ul, kr::Reference<tessMeshVertexNormal>& nll,
                                kr::Reference<tessMeshVertexNormal>& nlr, kr::Reference<tessMeshVertexNormal>& nur,
                                kr::Reference<tessMeshVertexNormal>& nul, double tol) const
{
    getUVCorners(u, v, ll, lr, ur, ul, tol);
    // Normals belong to edge ends, not to vertices, so each comes from this face's edge leaving
    // the corner. A null corner gives a null normal.
    auto normalAt = [&](const kr::Reference<tessMeshVertex>& vx) -> kr::Reference<tessMeshVertexNormal> {
        const tessMeshEdge* e = vx ? edgeFrom(vx.get()) : nullptr;
        return e ? kr::Reference<tessMeshVertexNormal>(const_cast<tessMeshVertexNormal*>(e->startVertNormal()))
                 : kr::Reference<tessMeshVertexNormal>();
    };
    nll = normalAt(ll);
    nlr = normalAt(lr);
    nur = normalAt(ur);
    nul = normalAt(ul);
}

tessMeshVertexUV* tessMeshFace::findVertexUV(const Point2& p, double tol) const
{
    tessMeshVertexUV* found = nullptr;
    faceQueryWalk(*this, [&](const tessMeshEdge* e) {
        if (faceQuerySameUV(e->startVertUV()->point(), p, tol))
            found = const_cast<tessMeshVertexUV*>(e->startVertUV());
        return !found;
    });
    return found;
}

kr::Reference<tessMeshVertex> tessMeshFace::findVertex(double u, double v, double tol) const
{
    tessMeshEdge* e = edgeFrom(u, v, tol);
    return e ? kr::Reference<tessMeshVertex>(e->startVert()) : kr::Reference<tessMeshVertex>();
}

// Both outputs come from one edge, so they describe the same corner, and both become null when no
// edge is found.
void tessMeshFace::findVertices(double u, double v, kr::Reference<tessMeshVertex>& vertex,
                                kr::Reference<tessMeshVertexUV>& uv, double tol) const
{
    tessMeshEdge* e = edgeFrom(u, v, tol);
    vertex = e ? e->startVert() : nullptr;
    uv = e ? e->startVertUV() : nullptr;
}

void tessMeshFace::findVertices(double u, double v, kr::Reference<tessMeshVertex>& vertex,
                                kr::Reference<tessMeshVertexUV>& uv, kr::Reference<tessMeshVertexNormal>& normal,
                                double tol) const
{
    tessMeshEdge* e = edgeFrom(u, v, tol);
    vertex = e ? e->startVert() : nullptr;
    uv = e ? e->startVertUV() : nullptr;
    normal = e ? e->startVertNormal() : nullptr;
}

// A point that lies on several edges yields the first of them in walk order.
kr::Reference<tessMeshEdge> tessMeshFace::findEdge(double u, double v, double tol) const
{
    const tessMeshEdge* found = nullptr;
    const Point2 p(u, v);
    faceQueryWalk(*this, [&](const tessMeshEdge* e) {
        if (pointOnLineSegment(p, e->startVertUV()->point(), e->endVertUV()->point(), tol))
            found = e;
        return !found;
    });
    return kr::Reference<tessMeshEdge>(const_cast<tessMeshEdge*>(found));
}

// A corner's normal is stored twice, on the edge coming in and on the one going out, and both
// copies must change together. Both edges are checked before either is written, so a failure
// changes nothing. The neighbouring faces are not updated.
bool tessMeshFace::setEdgeVertexNormal(double u, double v, tessMeshVertexNormal* normal)
{
    kr::Reference<tessMeshVertex> vx;
    kr::Reference<tessMeshVertexUV> w;
    findVertices(u, v, vx, w, krLinear::epsilonTol);
    if (!w)
        return false;
    tessMeshEdge* from = edgeFrom(w.get());
    tessMeshEdge* to = edgeTo(w.get());
    if (!from || !to)
        return false;
    from->setStartVertNormal(normal);
    to->setEndVertNormal(normal);
    return true;
}

void tessMeshFace::pointClassifyWrtFace(const Point2& p, int& relation, double tol) const
{
    kr::vector<Point2> poly;
    double u[2], v[2];
    if (isUVRectangle(u, v, tol)) {
        poly.push_back(Point2(u[0], v[0]));
        poly.push_back(Point2(u[1], v[0]));
        poly.push_back(Point2(u[1], v[1]));
        poly.push_back(Point2(u[0], v[1]));
    } else {
        getUVPoints(poly);
    }
    if (poly.empty()) {
        relation = krGeom::kPointOutsidePolygon;
        return;
    }
    // The outline is closed by repeating its first point. The empty case has already returned, so
    // poly[0] exists.
    poly.push_back(poly[0]);
    krGeom::pointPolygonRelation r = krGeom::kPointOutsidePolygon;
    krGeom::isPointInPolygon(p, poly, r, tol);
    relation = r;
}

// The four lists stay parallel, one entry per hit, in edge order and not sorted along a-b. Both
// edges meeting at a corner can report it, and such repeats are not merged.
int tessMeshFace::findIntersections(const Point2& a, const Point2& b, kr::vector<Point2>& points,
                                    kr::vector<double>& params, kr::vector<kr::Reference<tessMeshEdge>>& edges,
                                    kr::vector<bool>& atVertex) const
{
    points.clear();
    params.clear();
    edges.clear();
    atVertex.clear();
    kr::vector<kr::Reference<tessMeshEdge>> cycle;
    faceQueryWalk(*this, [&](const tessMeshEdge* e) {
        cycle.push_back(const_cast<tessMeshEdge*>(e));
        return true;
    });
    const int n = cycle.size();
    for (int i = 0; i < n; ++i) {
        tessMeshEdge* e = cycle[i];
        const Point2& s = e->startVertUV()->point();
        const Point2& t = e->endVertUV()->point();
        Point2 hit[2];
        double sp[2] = {0, 0}, up[2] = {0, 0};
        segmentIntersectionType type = segmentsDisjoint;
        lineSegmentIntersection(a, b, s, t, hit[0], hit[1], sp, up, type, 1e-6);
        const int count = type == segmentsOverlap ? 2 : (type == segmentsTouch || type == segmentsCross ? 1 : 0);
        for (int k = 0; k < count; ++k) {
            Point2 p = hit[k];
            // A hit within 1e-6 of a corner is moved exactly onto it and filed under the edge that
            // starts there. With four edges, a hit at the end of edge 3 goes to edge (3 + 1) % 4 =
            // 0.
            if (faceQuerySameUV(p, s, 1e-6)) {
                atVertex.push_back(true);
                edges.push_back(e);
                p = s;
            } else if (faceQuerySameUV(p, t, 1e-6)) {
                atVertex.push_back(true);
                edges.push_back(cycle[(i + 1) % n]);
                p = t;
            } else {
                atVertex.push_back(false);
                edges.push_back(e);
            }
            points.push_back(p);
            params.push_back(sp[k]);
        }
    }
    return points.size();
}

// Sums one term per edge (Newell's method), so a slightly bent outline still gives a mean
// direction. The result is not normalised: for a planar face its length is twice the area.
// Collinear corners return true with a zero vector.
bool tessMeshFace::faceNormal(krLinear::Vector& n) const
{
    n.set(0.0, 0.0, 0.0);
    if (getNumEdges() < 3)
        return false;
    double x = 0, y = 0, z = 0;
    faceQueryWalk(*this, [&](const tessMeshEdge* e) {
        const Point& P = e->startVert()->point();
        const Point& Q = e->endVert()->point();
        x += (Q[1] - P[1]) * (P[2] + Q[2]);
        y += (Q[2] - P[2]) * (P[0] + Q[0]);
        z += (Q[0] - P[0]) * (P[1] + Q[1]);
        return true;
    });
    n.set(x, y, z);
    return true;
}

// Both ends are counted: in a quad A, B, C, D the way from A to C gives 3 and from A to B gives 2.
// The loop stops before counting b, which is added afterwards. If a is not on the face, the walk
// starts at firstEdge().
int tessMeshFace::countUniqueVerticesBetween(const kr::Reference<tessMeshVertex>& a,
                                             const kr::Reference<tessMeshVertex>& b) const
{
    const tessMeshEdge* start = edgeFrom(a.get());
    if (!start)
        start = firstEdge();
    if (!start)
        return 0;
    int count = 0;
    const tessMeshVertex* last = nullptr;
    const tessMeshEdge* e = start;
    do {
        if (e->startVert() == b.get())
            break;
        if (e->startVert() != last) {
            last = e->startVert();
            ++count;
        }
        e = e->next();
    } while (e && e != start);
    if (last != b.get())
        ++count;
    return count;
}

// Repeats are found by vertex identity, not position, so two vertices at the same point are both
// kept.
void tessMeshFace::getPoints(kr::vector<Point>& points) const
{
    points.clear();
    kr::vector<const tessMeshVertex*> seen;
    faceQueryWalk(*this, [&](const tessMeshEdge* e) {
        const tessMeshVertex* v = e->startVert();
        for (const tessMeshVertex* s : seen)
            if (s == v)
                return true;
        seen.push_back(v);
        points.push_back(v->point());
        return true;
    });
}

// The three lists stay parallel. Only neighbouring repeats go, so unlike in getPoints() a vertex
// the outline returns to later stays. The first of a run keeps its (u, v) and normal.
void tessMeshFace::getDistinctPoints(kr::vector<kr::Reference<tessMeshVertex>>& vertices,
                                     kr::vector<kr::Reference<tessMeshVertexUV>>& uvs,
                                     kr::vector<kr::Reference<tessMeshVertexNormal>>& normals) const
{
    vertices.clear();
    uvs.clear();
    normals.clear();
    faceQueryWalk(*this, [&](const tessMeshEdge* e) {
        vertices.push_back(const_cast<tessMeshVertex*>(e->startVert()));
        uvs.push_back(const_cast<tessMeshVertexUV*>(e->startVertUV()));
        normals.push_back(const_cast<tessMeshVertexNormal*>(e->startVertNormal()));
        return true;
    });
    // Working from the back keeps the indices still to be visited valid after an erase. A, A, B, A
    // becomes A, B, A here, and the wrap-round test below drops the last A.
    for (int i = vertices.size() - 1; i >= 1; --i)
        if (vertices[i] == vertices[i - 1]) {
            vertices.erase(vertices.begin() + i);
            uvs.erase(uvs.begin() + i);
            normals.erase(normals.begin() + i);
        }
    const int n = vertices.size();
    if (n >= 2 && vertices[n - 1] == vertices[0]) {
        vertices.erase(vertices.begin() + (n - 1));
        uvs.erase(uvs.begin() + (n - 1));
        normals.erase(normals.begin() + (n - 1));
    }
}

void tessMeshFace::getPointsAsLine(CurveData& data) const
{
    kr::vector<Point> pts;
    getPoints(pts);
    pointsToData(pts, data);
}

void tessMeshFace::getUVPointsAsLine(CurveData& data) const
{
    kr::vector<Point2> pts;
    getUVPoints(pts);
    if (!pts.empty())
        pts.push_back(pts[0]);
    pointsToData(pts, data);
}

void tessMeshFace::printUVPoints() const
{
    kr::vector<Point2> pts;
    getUVPoints(pts);
    std::printf("face #%d\n", id());
    for (int i = 0; i < pts.size(); ++i)
        std::printf("%d: %0.18f %0.18f\n", i, pts[i][0], pts[i][1]);
    std::printf("\n");
}

void tessMeshFace::printPoints() const
{
    kr::vector<kr::Reference<tessMeshVertex>> verts;
    getVerticesCounterClw(verts);
    std::printf("face #%d\n", id());
    for (int i = 0; i < verts.size(); ++i) {
        const Point& p = verts[i]->point();
        std::printf("%d: id#%d : vtype: %d : pnt(%0.14f, %0.14f, %0.14f) \n", i, verts[i]->id(),
                    verts[i]->vertexType(), p[0], p[1], p[2]);
    }
    std::printf("\n");
}

}  // namespace krTess
