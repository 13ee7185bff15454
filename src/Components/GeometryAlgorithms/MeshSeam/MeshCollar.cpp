/*
 * Builds frames (position, down, across and optional curvature) at points along a mesh boundary
 * loop or along a curve on the mesh. Queries first copy a band of triangles around the loop or
 * curve into a half-edge mesh (CollarRegion), then map the given places into it. What follows
 * works on a walk, an ordered list of points on that half-edge copy. Loop queries trace the walk
 * along boundary edges, and getPoints then resamples it to even spacing before computing frames;
 * curve queries take the curve's own points, optionally trimmed between two places. Walk points
 * refer to elements of the region's half-edge mesh, so the region has to stay alive while a walk
 * is in use.
 */
#include "GeometryAlgorithms/MeshSeam/MeshCollar.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshConvertRep.h"
#include "GeometryAlgorithms/MeshCore/MeshSelect.h"
#include "GeometryAlgorithms/MeshSeam/SeamVec.h"
#include "GeometryAlgorithms/Spatial/TriangleTests.h"
#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/TopoMeshPoint.h"

namespace krGeom {

using namespace seamvec;

// Holds references, not copies: the mesh, adjacency and boundaries must outlive the MeshCollar and
// whatever shares this object.
class MeshCollarImpl : public kr::ImplBase {
public:
    MeshCollarImpl(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshBoundaries& boundaries)
        : mesh(mesh), adjTris(adjTris), boundaries(boundaries)
    {
    }
    const CompactMesh& mesh;
    const MeshAdjTris& adjTris;
    const MeshBoundaries& boundaries;
};

namespace {

using CollarWalk = std::vector<TopoMeshPoint>;

// The half-edge copy of the band around some seed vertices.
struct CollarRegion {
    CollarRegion(const CompactMesh& mesh, const MeshAdjTris& adjTris, const std::vector<int32_t>& seeds)
        : triangles(mesh.getNumTriangles()), vertices(mesh.getNumVertices())
    {
        // Seeds outside the vertex range are skipped, and repeated seeds just set the same bit
        // again, so callers need not filter their lists.
        for (int32_t v : seeds)
            if (v >= 0 && v < vertices.size())
                vertices.setBit(v);
        // The selection works on the two bit vectors of this struct, which the conversion below
        // then reads, so the order of these calls matters. The two recursive steps widen the band,
        // because vertex normals and collarFacesNear look at faces beyond those touching the walk
        // itself. Vertices are selected last so that they match the final set of triangles.
        MeshSelect select(mesh, adjTris, triangles, vertices);
        select.selectTrianglesFromVertices(2);
        select.selectTrianglesRecursive(true);
        select.selectTrianglesRecursive(true);
        select.selectVerticesFromTriangles();
        rep = std::make_unique<MeshConvertRep>(mesh, triangles, vertices, adjTris);
        topo = &rep->extract();
    }

    // Null when the place is not on a converted triangle.
    bool toPoint(const MeshCoord& c, double tolerance, std::unique_ptr<TopoMeshPoint>& out) const
    {
        TopoMeshCoord tc = rep->copy(c);
        if (!tc.face)
            return false;
        out = std::make_unique<TopoMeshPoint>(tc, tolerance);
        return true;
    }

    BitVector triangles;
    BitVector vertices;
    std::unique_ptr<MeshConvertRep> rep;
    TopoMesh* topo = nullptr;
};

V3 collarPos(const TopoMeshPoint& p) { return V3(p.point()); }

// An empty or one-point walk has length 0, which is how a failed boundary walk shows up in
// getDistance.
double collarWalkLength(const CollarWalk& walk)
{
    double l = 0;
    for (size_t i = 1; i < walk.size(); ++i)
        l += distance(collarPos(walk[i - 1]), collarPos(walk[i]));
    return l;
}

// Boundary half-edges run in one direction, so going backward means taking the first vertex of the
// incoming edge. A null vertex comes back when there is no such edge, and collarBoundaryWalk
// treats that as failure.
TopoMeshVertex collarNextBoundaryVertex(TopoMeshVertex v, bool forward)
{
    TopoMeshEdge prev, next;
    TopoMeshBoundaryIterator::getPrevNextEdges(v, prev, next);
    if (forward)
        return next ? next.secondVertex() : TopoMeshVertex();
    return prev ? prev.firstVertex() : TopoMeshVertex();
}

// q directly follows p walking along the boundary half-edges.
bool collarDirectlyFollows(const TopoMeshPoint& p, const TopoMeshPoint& q)
{
    if (p.isEdgePoint() && q.isEdgePoint() && p.getEdge() == q.getEdge()) {
        double pa, pb, qa, qb;
        p.getEdgeWeights(pa, pb);
        q.getEdgeWeights(qa, qb);
        // The first weight belongs to the edge's first vertex and shrinks towards the second. With
        // p at (0.75, 0.25) and q at (0.25, 0.75), 0.25 < 0.75 holds and q is ahead of p.
        return qa < pa;
    }
    if (p.isEdgePoint() && q.isVertexPoint())
        return p.getEdge().secondVertex() == q.getVertex();
    if (p.isVertexPoint() && q.isEdgePoint())
        return q.getEdge().firstVertex() == p.getVertex();
    if (p.isVertexPoint() && q.isVertexPoint())
        return bool(TopoMesh::findEdge(p.getVertex(), q.getVertex()));
    return false;
}

// Walk from a to b along the loop; empty when a loop step finds no
// boundary edge or the walk does not reach its end within the loop's size.
CollarWalk collarBoundaryWalk(const TopoMesh& topo, const TopoMeshPoint& a, const TopoMeshPoint& b, bool forward)
{
    CollarWalk walk;
    TopoMeshVertex start, end;
    // An edge point is not a loop vertex, so the vertex part of the walk starts at the end of its
    // edge that lies ahead in the walking direction, and stops at the end of b's edge that is
    // reached first.
    if (a.isVertexPoint())
        start = a.getVertex();
    else if (a.isEdgePoint())
        start = forward ? a.getEdge().secondVertex() : a.getEdge().firstVertex();
    if (b.isVertexPoint())
        end = b.getVertex();
    else if (b.isEdgePoint())
        end = forward ? b.getEdge().firstVertex() : b.getEdge().secondVertex();
    if (!start || !end)
        return walk;
    // The same vertex at both ends gives an empty walk, not one trip round the loop.
    if (a.isVertexPoint() && b.isVertexPoint() && start == end)
        return walk;
    // This test has to come before the vertex loop. With b just ahead of a on one edge, start is
    // that edge's second vertex and end its first, so the loop would go almost all the way round
    // instead of a short step. A backward walk asks the same question with the roles swapped.
    if (forward ? collarDirectlyFollows(a, b) : collarDirectlyFollows(b, a)) {
        walk.push_back(a);
        walk.push_back(b);
        return walk;
    }
    if (a.isEdgePoint())
        walk.push_back(a);
    TopoMeshVertex v = start;
    // Bounds the loop when end is never met, for example when a and b lie on different loops and
    // the walk would circle for ever.
    const int limit = topo.numVertices() + 1;
    for (int steps = 0;; ++steps) {
        walk.push_back(TopoMeshPoint(v, TopoMeshFace()));
        if (v == end)
            break;
        v = collarNextBoundaryVertex(v, forward);
        if (!v || steps > limit)
            return CollarWalk();
    }
    if (b.isEdgePoint())
        walk.push_back(b);
    return walk;
}

// The boundary half-edge that two consecutive walk points share.
TopoMeshEdge collarSegmentEdge(const TopoMeshPoint& p, const TopoMeshPoint& q)
{
    // An edge point already knows its half-edge. Between two vertices the half-edge without a twin
    // is wanted, and in a backward walk it runs from q to p, hence the second lookup in the
    // opposite direction.
    if (p.isEdgePoint())
        return p.getEdge();
    if (q.isEdgePoint())
        return q.getEdge();
    if (p.isVertexPoint() && q.isVertexPoint()) {
        TopoMeshEdge e = TopoMesh::findEdge(p.getVertex(), q.getVertex());
        if (e && !e.twin())
            return e;
        TopoMeshEdge r = TopoMesh::findEdge(q.getVertex(), p.getVertex());
        return r ? r : e;
    }
    return TopoMeshEdge();
}

// Turns a position on edge e into a walk point, snapping to an end vertex when the weight is
// within tolerance of 1 or 0. On an edge of length 4, a place 1 away from the first vertex is 3
// from the second, so wa is 0.75. A zero-length edge gives the first vertex.
TopoMeshPoint collarEdgePoint(TopoMeshEdge e, const V3& at, double tolerance)
{
    const V3 a = pos(e.firstVertex()), b = pos(e.secondVertex());
    const double len = distance(a, b);
    const double wa = len > 0 ? distance(at, b) / len : 1.0;
    if (std::fabs(wa - 1.0) <= tolerance)
        return TopoMeshPoint(e.firstVertex(), e.face());
    if (std::fabs(wa) <= tolerance)
        return TopoMeshPoint(e.secondVertex(), e.face());
    return TopoMeshPoint(e, e.face(), wa, 1.0 - wa);
}

// Places points at equal steps of arc length, keeping both ends of the walk. With length 10 and k
// = 4 the step is 2.5 and the points lie at 0, 2.5, 5, 7.5 and 10, so k counts the steps and the
// result normally has k + 1 points. A walk with fewer than two points, no length or a k of 0 or
// less comes back as it is.
CollarWalk collarResample(const CollarWalk& walk, const MeshCollar::Params& params)
{
    const int k = params.sameNumPoints ? int(walk.size()) : params.numPoints;
    const double total = collarWalkLength(walk);
    if (walk.size() < 2 || !(total > 0) || k <= 0)
        return walk;
    const double s = total / k;
    CollarWalk out;
    out.push_back(walk.front());
    const size_t last = walk.size() - 1;
    V3 cur = collarPos(walk.front());
    size_t seg = 0;  // the walker is on the segment seg -> seg + 1
    while (true) {
        // Distance still to go before the next point. It carries over from segment to segment, so
        // one step may pass several short segments and a long segment may receive several points.
        double remaining = s;
        bool placed = false;
        while (seg < last) {
            const V3 next = collarPos(walk[seg + 1]);
            const double d = distance(cur, next);
            if (d >= remaining && d > 0) {
                const V3 at = cur + (remaining / d) * (next - cur);
                // Rounding can put the final step slightly short of the end. Anything closer than
                // half a step is replaced by the end point itself, which avoids two nearly equal
                // points there.
                if (seg + 1 == last && distance(at, collarPos(walk[last])) < s / 2) {
                    out.push_back(walk[last]);
                    return out;
                }
                TopoMeshEdge e = collarSegmentEdge(walk[seg], walk[seg + 1]);
                if (!e) {
                    out.push_back(walk[last]);
                    return out;
                }
                out.push_back(collarEdgePoint(e, at, 1e-12));
                cur = at;
                placed = true;
                break;
            }
            remaining -= d;
            cur = next;
            ++seg;
        }
        // The walk ran out before a full step was covered, so the end point closes the result.
        if (!placed) {
            out.push_back(walk[last]);
            return out;
        }
    }
}

// Unit direction in the face's plane, perpendicular to the edge. Normal (0, 0, 1) and edge
// direction (1, 0, 0) give (0, 1, 0), which points into the face when the normal follows its
// counter-clockwise winding.
V3 collarSideDirection(TopoMeshEdge e)
{
    const V3 n = unit(faceNormalRaw(e.face()));
    const V3 d = pos(e.secondVertex()) - pos(e.firstVertex());
    return unit(cross(n, d));
}

// The boundary edges arriving at and leaving a vertex, with the side direction averaged over both.
// The bisector comes from one edge alone if the other is null, and corner then stays false.
struct CollarVertexInfo {
    TopoMeshEdge prev, next;
    V3 bisector;
    bool corner = false;
};

CollarVertexInfo collarVertexInfo(TopoMeshVertex v, double cornerAngle)
{
    CollarVertexInfo info;
    TopoMeshBoundaryIterator::getPrevNextEdges(v, info.prev, info.next);
    V3 sum;
    if (info.prev)
        sum += collarSideDirection(info.prev);
    if (info.next)
        sum += collarSideDirection(info.next);
    info.bisector = unit(sum);
    if (info.prev && info.next) {
        const V3 d1 = unit(pos(info.prev.secondVertex()) - pos(info.prev.firstVertex()));
        const V3 d2 = unit(pos(info.next.secondVertex()) - pos(info.next.firstVertex()));
        // Compares the cosine between the two edge directions with 1 - cornerAngle. For the
        // constructor's default the limit is about 0.825, so a 45 degree turn (0.707) is a corner
        // and a 30 degree turn (0.866) is not.
        info.corner = std::fabs(dot(d1, d2)) < 1.0 - cornerAngle;
    }
    return info;
}

// Sum of the unit normals of the faces of v's outgoing half-edges.
V3 collarVertexFaceNormal(TopoMeshVertex v)
{
    V3 n;
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next())
        n += unit(faceNormalRaw(it.edge().face()));
    return n;
}

// The double cross product removes the part of the normal along across and flips the rest, leaving
// a unit vector perpendicular to across and facing away from the normal. Across (0, 1, 0) with
// normal (0, 0, 1) gives (0, 0, -1).
V3 collarDownAt(TopoMeshVertex v, const V3& across) { return unit(cross(across, cross(across, collarVertexFaceNormal(v)))); }

void collarStore(const V3& p, const V3& down, const V3& across, MeshCollar::Point& out)
{
    out.position[0] = p.x, out.position[1] = p.y, out.position[2] = p.z;
    out.down[0] = down.x, out.down[1] = down.y, out.down[2] = down.z;
    out.across[0] = across.x, out.across[1] = across.y, out.across[2] = across.z;
    // Curvature starts at 0; the boundary version of getPoints overwrites it when asked to.
    out.curvature = 0;
}

// Appends one frame per walk point in walk order; getPoints relies on this to pair walk[i] with
// points[i]. Points must lie on a vertex or an edge, which holds for boundary walks.
void collarBoundaryFrames(const CollarWalk& walk, bool forward, double cornerAngle, kr::vector<MeshCollar::Point>& out)
{
    for (size_t i = 0; i < walk.size(); ++i) {
        const TopoMeshPoint& p = walk[i];
        V3 across, down;
        if (p.isVertexPoint()) {
            const CollarVertexInfo info = collarVertexInfo(p.getVertex(), cornerAngle);
            // At the two ends just the edge that belongs to the walk counts, so the part of the
            // loop outside the walk does not tilt the frame. Going forward, the walk leaves its
            // first vertex by next and reaches its last by prev; going backward these swap.
            if (i == 0) {
                TopoMeshEdge e = forward ? info.next : info.prev;
                across = e ? collarSideDirection(e) : info.bisector;
            } else if (i + 1 == walk.size()) {
                TopoMeshEdge e = forward ? info.prev : info.next;
                across = e ? collarSideDirection(e) : info.bisector;
            } else {
                across = info.bisector;
            }
            down = collarDownAt(p.getVertex(), across);
        } else {
            TopoMeshEdge e = p.getEdge();
            double w0, w1;
            p.getEdgeWeights(w0, w1);
            const CollarVertexInfo i0 = collarVertexInfo(e.firstVertex(), cornerAngle);
            const CollarVertexInfo i1 = collarVertexInfo(e.secondVertex(), cornerAngle);
            const V3 own = collarSideDirection(e);
            // Blends the side directions of the edge's two ends by the point's weights. At a
            // corner the edge's own direction replaces the bisector, so a sharp turn does not skew
            // frames along the straight edge beside it.
            const V3 a0 = i0.corner ? own : i0.bisector;
            const V3 a1 = i1.corner ? own : i1.bisector;
            across = unit(w0 * a0 + w1 * a1);
            const V3 d0 = collarDownAt(e.firstVertex(), i0.bisector);
            const V3 d1 = collarDownAt(e.secondVertex(), i1.bisector);
            // This product equals d0 + d1 without its part along across, so down is perpendicular
            // to across and keeps the side the two end vectors point to.
            down = unit(cross(cross(across, d0 + d1), across));
        }
        MeshCollar::Point frame;
        collarStore(collarPos(p), down, across, frame);
        out.push_back(frame);
    }
}

// The set filters out repeats by face identity while the vector keeps the visiting order, which
// would otherwise depend on pointer values.
void collarFacesAroundVertex(TopoMeshVertex v, std::set<TopoMeshFaceData*>& faces, std::vector<TopoMeshFace>& order)
{
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next()) {
        TopoMeshFace f = it.edge().face();
        if (faces.insert(f.data()).second)
            order.push_back(f);
    }
}

// Faces around a walk point, wide enough to cut a profile through. For a vertex these are the
// faces touching any corner of its surrounding faces, so two rings; for an edge or face point, the
// faces touching any corner of its own face.
std::vector<TopoMeshFace> collarFacesNear(const TopoMeshPoint& p)
{
    std::set<TopoMeshFaceData*> seen;
    std::vector<TopoMeshFace> order;
    std::vector<TopoMeshVertex> corners;
    if (p.isVertexPoint()) {
        std::set<TopoMeshFaceData*> ring;
        std::vector<TopoMeshFace> around;
        collarFacesAroundVertex(p.getVertex(), ring, around);
        for (TopoMeshFace f : around) {
            TopoMeshEdge e = f.firstEdge();
            for (int k = 0; k < 3; ++k, e = e.next())
                corners.push_back(e.firstVertex());
        }
    } else {
        TopoMeshFace f = p.isEdgePoint() ? p.getEdge().face() : p.getFace();
        TopoMeshEdge e = f.firstEdge();
        for (int k = 0; k < 3; ++k, e = e.next())
            corners.push_back(e.firstVertex());
    }
    for (TopoMeshVertex c : corners)
        collarFacesAroundVertex(c, seen, order);
    return order;
}

// Estimates how the surface bends in the plane spanned by down and across. The nearby faces are
// cut with that plane, and three of the cut points serve as control points of a quadratic Bezier
// curve whose curvature at its start is returned.
double collarCurvature(const TopoMeshPoint& p, const MeshCollar::Point& frame)
{
    const V3 at(frame.position), down(frame.down), across(frame.across);
    const V3 n = cross(down, across);
    const double plane[4] = {n.x, n.y, n.z, -dot(n, at)};
    std::vector<V3> pts{at};
    for (TopoMeshFace f : collarFacesNear(p)) {
        TopoMeshEdge e = f.firstEdge();
        const krLinear::Point c0 = e.firstVertex().point(), c1 = e.next().firstVertex().point(),
                              c2 = e.next().next().firstVertex().point();
        krLinear::Point a, b;
        if (intersect(plane, c0, c1, c2, 1e-12, a, b) == 2) {
            pts.push_back(V3(a));
            pts.push_back(V3(b));
        }
    }
    // Sorting by distance from the frame's position keeps that position first and brings the
    // shared end points of neighbouring cut segments together, so comparing with the last kept
    // point is enough to drop most repeats.
    std::stable_sort(pts.begin(), pts.end(),
                     [&](const V3& u, const V3& v) { return length2(u - at) < length2(v - at); });
    std::vector<V3> kept;
    for (const V3& q : pts)
        if (kept.empty() || distance(kept.back(), q) > 1e-12)
            kept.push_back(q);
    const size_t count = kept.size();
    if (count < 3)
        return 0.0;
    // The nearest, middle and farthest points act as control points, with a and b the first and
    // second derivative at the start. For q = (0, 0), r = (1, 0) and l = (2, 1), a is (2, 0), b is
    // (0, 2) and the result is 4 / 8 = 0.5. Evenly spaced points on a line make b zero and so the
    // curvature 0.
    const V3 q = kept.front(), r = kept[count / 2], l = kept.back();
    const V3 a = 2.0 * (r - q);
    const V3 b = 2.0 * (l - r) - a;
    const double la = length(a);
    return la > 0 ? length(cross(a, b)) / (la * la * la) : 0.0;
}

// Unscaled vertex normal: the sum of the unscaled normals around it.
V3 collarVertexNormalRaw(TopoMeshVertex v)
{
    V3 n;
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next())
        n += faceNormalRaw(it.edge().face());
    return n;
}

// Frames for a curve walk, whose points need a face; those made by toPoint have one. Down is
// opposite to the summed normals of the face's three corners, so points in the same face share it.
// Fewer than two points give no frames, as there is no direction to take.
void collarCurveFrames(const CollarWalk& walk, kr::vector<MeshCollar::Point>& out)
{
    if (walk.size() < 2)
        return;
    for (size_t i = 0; i < walk.size(); ++i) {
        TopoMeshFace f = walk[i].getFace();
        V3 n;
        TopoMeshEdge e = f.firstEdge();
        for (int k = 0; k < 3; ++k, e = e.next())
            n += collarVertexNormalRaw(e.firstVertex());
        const V3 down = unit(-(1.0 / 3.0) * n);
        // The first point uses the step ahead and the others the step behind them, so the last
        // point needs no successor.
        const V3 t = i == 0 ? collarPos(walk[1]) - collarPos(walk[0]) : collarPos(walk[i]) - collarPos(walk[i - 1]);
        const V3 across = unit(cross(t, down));
        MeshCollar::Point frame;
        collarStore(collarPos(walk[i]), down, across, frame);
        out.push_back(frame);
    }
}

// Corner vertices of the triangles the curve passes through. Coordinates with a triangle index
// outside the mesh are skipped, and repeats do no harm because the region just sets bits.
std::vector<int32_t> collarCurveSeeds(const CompactMesh& mesh, const MeshCurve& curve)
{
    std::vector<int32_t> seeds;
    const int32_t* tris = mesh.getTrianglesRaw();
    for (const MeshCoord& c : curve.getCoords())
        if (c.triangle >= 0 && c.triangle < mesh.getNumTriangles())
            for (int k = 0; k < 3; ++k)
                seeds.push_back(tris[3 * size_t(c.triangle) + k]);
    return seeds;
}

// Coordinates that do not land on a converted triangle are dropped, so their neighbours become
// consecutive in the walk.
CollarWalk collarCurveWalk(const CollarRegion& region, const MeshCurve& curve)
{
    CollarWalk walk;
    for (const MeshCoord& c : curve.getCoords()) {
        std::unique_ptr<TopoMeshPoint> p;
        if (region.toPoint(c, 1e-6, p))
            walk.push_back(*p);
    }
    return walk;
}

// Closest segment of the walk to a place: index and t (1 at its start).
void collarClosestSegment(const CollarWalk& walk, const V3& at, size_t& segment, double& t)
{
    double best = 1.7976931348623157e308;
    segment = 0;
    t = 1.0;
    for (size_t i = 0; i + 1 < walk.size(); ++i) {
        const V3 a = collarPos(walk[i]), b = collarPos(walk[i + 1]);
        const V3 d = b - a;
        const double l2 = length2(d);
        // Here u runs from 0 at the segment's start to 1 at its end and is clamped to stay on it,
        // while the returned t runs the other way. A projection 1 along a segment of length 4 has
        // u = 0.25 and t = 0.75.
        double u = l2 > 0 ? dot(at - a, d) / l2 : 0.0;
        u = std::min(1.0, std::max(0.0, u));
        const V3 proj = a + u * d;
        const double dist = length2(at - proj);
        // The strict comparison keeps the earlier segment on a tie, so a place on a shared point
        // is normally reported as t = 0 on the segment before it.
        if (dist < best) {
            best = dist;
            segment = i;
            const double len = std::sqrt(l2);
            t = len > 0 ? distance(proj, b) / len : 1.0;
        }
    }
}

// Makes the walk begin at the place. With segment 2 and t = 0.5, points 0 to 2 go and the place is
// put before point 3. With t = 1 the place is point 2, which stays; with t = 0 it is point 3,
// which becomes the front without an insert.
void collarCutFront(CollarWalk& walk, const TopoMeshPoint& place, size_t segment, double t)
{
    size_t drop = segment + (std::fabs(t - 1.0) <= 1e-12 ? 0 : 1);
    drop = std::min(drop, walk.size());
    walk.erase(walk.begin(), walk.begin() + std::ptrdiff_t(drop));
    if (!(std::fabs(t - 1.0) <= 1e-12 || std::fabs(t) <= 1e-12))
        walk.insert(walk.begin(), place);
}

// Keeps the part of the walk between two places, in the walk's own direction whichever place comes
// first. Two places at the same position leave nothing. The points are taken by value because they
// may be swapped.
void collarTrim(CollarWalk& walk, TopoMeshPoint p1, TopoMeshPoint p2)
{
    if (distance(collarPos(p1), collarPos(p2)) <= 1e-12) {
        walk.clear();
        return;
    }
    if (walk.size() < 2)
        return;
    size_t s1, s2;
    double t1, t2;
    collarClosestSegment(walk, collarPos(p1), s1, t1);
    collarClosestSegment(walk, collarPos(p2), s2, t2);
    // A smaller t lies further along the segment, so on a shared segment t1 < t2 means that p1
    // comes after p2.
    if (s2 < s1 || (s1 == s2 && t1 < t2)) {
        std::swap(p1, p2);
        std::swap(s1, s2);
        std::swap(t1, t2);
    }
    collarCutFront(walk, p1, s1, t1);
    // Reversing lets the same front cut trim the far end. The first cut and the reversal have
    // changed the indices, so p2 has to be located again before it is used.
    std::reverse(walk.begin(), walk.end());
    if (walk.size() >= 2) {
        collarClosestSegment(walk, collarPos(p2), s2, t2);
        collarCutFront(walk, p2, s2, t2);
    }
    std::reverse(walk.begin(), walk.end());
}

// An index that names no loop gives an empty list, which callers take as nothing to do.
std::vector<int32_t> collarLoopSeeds(const MeshBoundaries& boundaries, int loop)
{
    if (loop < 0 || loop >= boundaries.size())
        return {};
    return std::vector<int32_t>(boundaries.getStart(loop), boundaries.getEnd(loop));
}

}  // namespace

MeshCollar::Params::Params() : computeCurvature(false), sameNumPoints(true), numPoints(0), cornerAngle(0.17453292519943295)
{
}

MeshCollar::Params& MeshCollar::Params::operator=(const Params& other)
{
    computeCurvature = other.computeCurvature;
    sameNumPoints = other.sameNumPoints;
    numPoints = other.numPoints;
    cornerAngle = other.cornerAngle;
    return *this;
}

MeshCollar::MeshCollar(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshBoundaries& boundaries)
    : m_impl(new MeshCollarImpl(mesh, adjTris, boundaries)), m_owned(true)
{
}

// A copy shares the original's implementation without owning it, so the original has to outlive
// its copies.
MeshCollar::MeshCollar(const MeshCollar& other) : m_impl(other.m_impl), m_owned(false) {}

MeshCollar::~MeshCollar()
{
    if (m_owned)
        delete m_impl;
}

// Length along the loop from a to b in the chosen direction. It is 0 for an invalid loop, a place
// outside the converted band or a walk that could not be completed.
double MeshCollar::getDistance(const MeshCoord& a, const MeshCoord& b, int loop, bool forward) const
{
    const std::vector<int32_t> seeds = collarLoopSeeds(m_impl->boundaries, loop);
    if (seeds.empty())
        return 0.0;
    CollarRegion region(m_impl->mesh, m_impl->adjTris, seeds);
    std::unique_ptr<TopoMeshPoint> pa, pb;
    if (!region.toPoint(a, 1e-6, pa) || !region.toPoint(b, 1e-6, pb))
        return 0.0;
    return collarWalkLength(collarBoundaryWalk(*region.topo, *pa, *pb, forward));
}

void MeshCollar::getPoints(const MeshCoord& a, const MeshCoord& b, const Params& params, int loop, bool forward,
                           kr::vector<Point>& points) const
{
    // Cleared before the checks, so an early return leaves no old points behind.
    points.clear();
    const std::vector<int32_t> seeds = collarLoopSeeds(m_impl->boundaries, loop);
    if (seeds.empty())
        return;
    CollarRegion region(m_impl->mesh, m_impl->adjTris, seeds);
    std::unique_ptr<TopoMeshPoint> pa, pb;
    if (!region.toPoint(a, 1e-6, pa) || !region.toPoint(b, 1e-6, pb))
        return;
    CollarWalk walk = collarResample(collarBoundaryWalk(*region.topo, *pa, *pb, forward), params);
    collarBoundaryFrames(walk, forward, params.cornerAngle, points);
    // Has to follow the frames, since the cutting plane is built from each point's position, down
    // and across.
    if (params.computeCurvature) {
        for (int i = 0; i < points.size(); ++i) {
            points[i].curvature = collarCurvature(walk[size_t(i)], points[i]);
            debugChannel().print("curvature: %f\n", points[i].curvature);
        }
    }
}

// The curve versions ignore Params: points stay where the curve has them and curvature keeps its
// initial 0.
void MeshCollar::getPoints(const Params&, const MeshCurve& curve, kr::vector<Point>& points) const
{
    CollarRegion region(m_impl->mesh, m_impl->adjTris, collarCurveSeeds(m_impl->mesh, curve));
    collarCurveFrames(collarCurveWalk(region, curve), points);
}

void MeshCollar::getPoints(const MeshCoord& a, const MeshCoord& b, const Params&, const MeshCurve& curve,
                           kr::vector<Point>& points) const
{
    CollarRegion region(m_impl->mesh, m_impl->adjTris, collarCurveSeeds(m_impl->mesh, curve));
    CollarWalk walk = collarCurveWalk(region, curve);
    std::unique_ptr<TopoMeshPoint> p1, p2;
    if (!region.toPoint(a, 1e-6, p1) || !region.toPoint(b, 1e-6, p2))
        return;
    collarTrim(walk, *p1, *p2);
    collarCurveFrames(walk, points);
}

}  // namespace krGeom
