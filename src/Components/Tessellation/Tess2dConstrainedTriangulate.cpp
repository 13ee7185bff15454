/*
 * Triangulates points in the plane, forces given segments in as edges and removes what lies
 * outside the closed loops. triangulate() drives a run: an envelope triangle is set up, close
 * points are merged, the rest are inserted one by one with Delaunay swaps, constraints are cut in,
 * outside faces are deleted and the remaining triangles are read out as point indices. The steps
 * share the mesh and the tables between vertices and indices, and each relies on the one before.
 * The free triangulate() at the end projects a planar region in space and hands it to the same
 * run.
 */
#include "Tessellation/Tess2dConstrainedTriangulate.h"

#include <algorithm>
#include <cmath>

#include "Base/Linear/Intersect.h"
#include "Base/Linear/Line.h"
#include "Base/OS/AppOutput.h"
#include "Base/OS/StopWatch.h"

namespace krTess {

using krGeom::TopoMesh;
using krGeom::TopoMeshEdge;
using krGeom::TopoMeshEdgeVertexIterator;
using krGeom::TopoMeshFace;
using krGeom::TopoMeshVertex;
using krLinear::Point2;

namespace {
// The tolerance of the segment tests, relative to the larger side of the
// points' box; points closer than it are one.
constexpr double kCdtTolerance = 1e-6;

inline Point2 cdtXY(TopoMeshVertex v)
{
    return Point2(v.data()->point[0], v.data()->point[1]);
}
// Positive when b lies counterclockwise of a: (1,0) and (0,1) give 1.
inline double cdtCross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// The mesh's edge swap, without its search for an existing edge c-d when
// the quadrilateral a c b d is strictly convex: no other edge can join c
// and d then, and that search is most of the cost of a legalisation.
bool cdtSwapEdge(TopoMesh& mesh, TopoMeshEdge edge)
{
    krGeom::TopoMeshEdgeData* e = edge.data();
    krGeom::TopoMeshEdgeData* t = e->twin;
    if (!t)
        return false;
    krGeom::TopoMeshEdgeData* en = e->next;
    krGeom::TopoMeshEdgeData* ep = e->prev;
    krGeom::TopoMeshEdgeData* tn = t->next;
    krGeom::TopoMeshEdgeData* tp = t->prev;
    krGeom::TopoMeshVertexData* a = e->firstVertex;
    krGeom::TopoMeshVertexData* b = t->firstVertex;
    krGeom::TopoMeshVertexData* c = ep->firstVertex;
    krGeom::TopoMeshVertexData* d = tp->firstVertex;
    // Only triangles on both sides qualify for the short path.
    if (en->next != ep || tn->next != tp)
        return mesh.swapEdge(edge);
    // Strictly convex means that c and d lie on opposite sides of a-b, and a and b on opposite
    // sides of c-d. For a (0,0), b (2,0), c (1,1), d (1,-1) the values are sc 2, sd -2, sa -2, sb
    // 2, so the short path is taken. A zero, from three corners in line, sends the edge to the
    // full swap.
    const double abx = b->point[0] - a->point[0], aby = b->point[1] - a->point[1];
    const double cdx = d->point[0] - c->point[0], cdy = d->point[1] - c->point[1];
    const double sc = cdtCross(abx, aby, c->point[0] - a->point[0], c->point[1] - a->point[1]);
    const double sd = cdtCross(abx, aby, d->point[0] - a->point[0], d->point[1] - a->point[1]);
    const double sa = cdtCross(cdx, cdy, a->point[0] - c->point[0], a->point[1] - c->point[1]);
    const double sb = cdtCross(cdx, cdy, b->point[0] - c->point[0], b->point[1] - c->point[1]);
    const bool convex = ((sc > 0.0 && sd < 0.0) || (sc < 0.0 && sd > 0.0)) &&
                        ((sa > 0.0 && sb < 0.0) || (sa < 0.0 && sb > 0.0));
    if (!convex)
        return mesh.swapEdge(edge);
    return mesh.swapEdgeKnownFree(edge);
}

// Whether p lies within the tolerance of the segment a-b, strictly between
// its ends. Constraint insertion treats such a point as on the segment, in
// the walk and in the search for pieces alike: a point a hair off the
// segment is otherwise crossed by one test and touched by the other.
bool cdtOnSegment(const Point2& p, const Point2& a, const Point2& b, double tolerance)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double px = p[0] - a[0], py = p[1] - a[1];
    const double len2 = dx * dx + dy * dy;
    const double along = px * dx + py * dy;
    // along is the projection of p times the segment's length, hence the comparison with the
    // squared length. A segment of zero length fails this test, and so does a coordinate that is
    // not a number.
    if (!(along > 0.0 && along < len2))
        return false;
    const double c = cdtCross(dx, dy, px, py);
    // The cross product is the distance from the line times the length, so squaring both sides
    // avoids a root and a division. With a (0,0), b (10,0), p (5,0.001) and tolerance 0.01, c is
    // 0.01, and 0.0001 is below 0.0001 * 100.
    return c * c <= tolerance * tolerance * len2;
}

} // namespace

// Computes the same expression for a-b and b-a, always starting from the end that comes first by x
// and then y, and flips the answer for the other direction. Two faces that share an edge therefore
// never disagree through rounding about the side a point is on, which walk() depends on when it
// crosses from one to the other.
pointToLineRelationship pointInRelationToDirectedEdge(const Point2& p, const Point2& a, const Point2& b)
{
    const bool aFirst = a[0] < b[0] || (a[0] == b[0] && a[1] <= b[1]);
    if (aFirst) {
        const double v = (a[1] - b[1]) * (p[0] - b[0]) - (p[1] - b[1]) * (a[0] - b[0]);
        return v > 0.0 ? pointLeftOfLine : (v < 0.0 ? pointRightOfLine : pointOnLine);
    }
    const double v = (b[1] - a[1]) * (p[0] - a[0]) - (p[1] - a[1]) * (b[0] - a[0]);
    return v < 0.0 ? pointLeftOfLine : (v > 0.0 ? pointRightOfLine : pointOnLine);
}

// Makes a fan around the first corner: 0, 1, 2, 3 gives (0,1,2) and (0,2,3). The fan covers a
// convex polygon; no test for that is made. With fewer than three corners the output is left as it
// was.
bool splitPolygonToTriangles(const kr::vector<int>& polygon, kr::vector<int>& triangles)
{
    if (polygon.size() < 3)
        return false;
    triangles.clear();
    for (int i = 2; i < polygon.size(); ++i) {
        triangles.append(polygon[0]);
        triangles.append(polygon[i - 1]);
        triangles.append(polygon[i]);
    }
    return true;
}

Tess2dConstrainedTriangulate::Tess2dConstrainedTriangulate()
    : numPoints(0), counterClockwise(true), failedConstraints(0), mesh(nullptr)
{
}

Tess2dConstrainedTriangulate::Tess2dConstrainedTriangulate(const Tess2dConstrainedTriangulate& other)
    : numPoints(other.numPoints), counterClockwise(other.counterClockwise),
      failedConstraints(other.failedConstraints), mesh(nullptr)
{
    // A copy owns a mesh of its own; the tables of the source's mesh would
    // point into it, so the copy starts without a run.
    numPoints = 0;
}

// Follows the copy constructor: orientation and failure count are taken over, and the target has
// no mesh or points until its next run.
Tess2dConstrainedTriangulate&
Tess2dConstrainedTriangulate::operator=(const Tess2dConstrainedTriangulate& other)
{
    if (this != &other) {
        delete mesh;
        mesh = nullptr;
        vertexIndex.clear();
        vertices.clear();
        edgeWork.clear();
        numPoints = 0;
        counterClockwise = other.counterClockwise;
        failedConstraints = other.failedConstraints;
    }
    return *this;
}

Tess2dConstrainedTriangulate::~Tess2dConstrainedTriangulate()
{
    delete mesh;
}

// Starts from an empty mesh. The vertex tables hold handles into the old mesh, so they have to go
// with it. Orientation and point count stay, because triangulate() passes them to beginRun()
// before this is called.
void Tess2dConstrainedTriangulate::init()
{
    delete mesh;
    mesh = new TopoMesh();
    vertexIndex.clear();
    vertices.clear();
    edgeWork.clear();
    constraints.clear();
    sameAs.clear();
    failedConstraints = 0;
}

// Gives -1 for a vertex that was never registered. Envelope corners are registered, with indices
// from numPoints up, so callers that want input points must also compare with numPoints.
int Tess2dConstrainedTriangulate::getVertexIndex(TopoMeshVertex v) const
{
    auto it = vertexIndex.find(v.data());
    return it == vertexIndex.end() ? -1 : it->second;
}

// Fills both directions of the lookup. vertices must already be long enough for index.
TopoMeshVertex Tess2dConstrainedTriangulate::addVertex(TopoMeshVertex v, int index)
{
    vertexIndex[v.data()] = index;
    vertices[index] = v;
    return v;
}

krLinear::Range2d Tess2dConstrainedTriangulate::boundingBox(const kr::vector<Point2>& points) const
{
    krLinear::Range2d box;
    if (points.empty()) {
        box.set(0.0, 0.0);
        return box;
    }
    box.set(points[0][0], points[0][1]);
    for (const Point2& p : points)
        box.include(p[0], p[1]);
    return box;
}

// Builds an equilateral triangle around the box's middle. r is twice the half diagonal and also
// the radius of the triangle's inscribed circle, so the points stay well inside. For a box with
// half sides 3 and 4, r is 10, and relative to the middle the corners are (0,20), (-17.32,-10) and
// (17.32,-10).
void Tess2dConstrainedTriangulate::initEnvelope(const kr::vector<Point2>& points, bool ccw, Point2& p0,
                                                Point2& p1, Point2& p2) const
{
    const krLinear::Range2d box = boundingBox(points);
    const Point2 c = box.mid();
    const double r = 2.0 * std::sqrt((box.max()[0] - c[0]) * (box.max()[0] - c[0]) +
                                     (box.max()[1] - c[1]) * (box.max()[1] - c[1]));
    const double k = 1.732050807568;
    p0.set(c[0], c[1] + 2.0 * r);
    p1.set(c[0] - k * r, c[1] - r);
    p2.set(c[0] + k * r, c[1] - r);
    // The corners above run counterclockwise; exchanging two of them gives the clockwise envelope
    // that the other orientation needs.
    if (!ccw)
        std::swap(p1, p2);
}

void Tess2dConstrainedTriangulate::initPoints(const kr::vector<Point2>& points)
{
    init();
    // Merging and the segment tests scale with the input: the same layout
    // at any size gives the same triangles.
    const krLinear::Range2d box = boundingBox(points);
    const double extent = std::max(box.max()[0] - box.min()[0], box.max()[1] - box.min()[1]);
    // A box of 200 by 50 gives a tolerance of 0.0002. With no extent, or one that is not finite,
    // the factor itself is used, so that the tolerance is never zero.
    tolerance = extent > 0.0 && std::isfinite(extent) ? kCdtTolerance * extent : kCdtTolerance;
    const int n = points.size();
    // The three slots after the input points hold the envelope corners. convertMesh() later
    // recognises them by an index of numPoints or more.
    vertices.resize(n + 3);
    vertexIndex.reserve(static_cast<size_t>(n) + 3);
    Point2 p[3];
    initEnvelope(points, counterClockwise, p[0], p[1], p[2]);
    for (int i = 0; i < 3; ++i)
        addVertex(mesh->allocVertex(p[i].asPoint()), n + i);
    mesh->allocTriangle(vertices[n], vertices[n + 1], vertices[n + 2]);
}

// A point on an edge or corner counts as contained, since only the outer side of an edge rules it
// out.
bool Tess2dConstrainedTriangulate::faceContains(TopoMeshFace face, const Point2& p) const
{
    TopoMeshEdge e = face.firstEdge();
    const Point2 p0 = cdtXY(e.firstVertex());
    const Point2 p1 = cdtXY(e.next().firstVertex());
    const Point2 p2 = cdtXY(e.next().next().firstVertex());
    const pointToLineRelationship outside = counterClockwise ? pointRightOfLine : pointLeftOfLine;
    return pointInRelationToDirectedEdge(p, p0, p1) != outside &&
           pointInRelationToDirectedEdge(p, p1, p2) != outside &&
           pointInRelationToDirectedEdge(p, p2, p0) != outside;
}

// Goes from face to face, crossing the first edge that has p on its outer side. inside is true
// only when p is clear of all three edges; a face returned with inside false has p on its border.
// Null means the walk got stuck, left the mesh or took too long, and says nothing about whether
// some face holds p.
TopoMeshFace Tess2dConstrainedTriangulate::walk(TopoMeshFace start, const Point2& p, bool& inside) const
{
    const pointToLineRelationship outside = counterClockwise ? pointRightOfLine : pointLeftOfLine;
    const int limit = mesh->numFaces();
    TopoMeshFace face = start;
    int crossed = 0;
    inside = false;
    while (face) {
        TopoMeshEdge e0 = face.firstEdge();
        TopoMeshEdge e1 = e0.next();
        TopoMeshEdge e2 = e1.next();
        const Point2 p0 = cdtXY(e0.firstVertex());
        const Point2 p1 = cdtXY(e1.firstVertex());
        const Point2 p2 = cdtXY(e2.firstVertex());
        const pointToLineRelationship r0 = pointInRelationToDirectedEdge(p, p0, p1);
        const pointToLineRelationship r1 = pointInRelationToDirectedEdge(p, p1, p2);
        const pointToLineRelationship r2 = pointInRelationToDirectedEdge(p, p2, p0);
        // All three corners are in line with p, so the face gives no direction to go on in.
        if (r0 == pointOnLine && r1 == pointOnLine && r2 == pointOnLine)
            break;
        TopoMeshEdge cross;
        if (r0 == outside)
            cross = e0;
        else if (r1 == outside)
            cross = e1;
        else if (r2 == outside)
            cross = e2;
        else {
            inside = r0 != pointOnLine && r1 != pointOnLine && r2 != pointOnLine;
            return face;
        }
        // Crossing more edges than there are faces means the walk is going round in circles.
        if (++crossed > limit || !cross.twin())
            break;
        face = cross.twin().face();
    }
    return TopoMeshFace();
}

TopoMeshFace Tess2dConstrainedTriangulate::locate(TopoMeshFace start, const Point2& p) const
{
    bool inside;
    if (TopoMeshFace face = walk(start, p, inside))
        return face;
    // The walk stopped on a degenerate face: scan every face.
    for (TopoMeshFace f = mesh->firstFace(); f; f = f.nextInMesh())
        if (f.numVertices() == 3 && faceContains(f, p))
            return f;
    return TopoMeshFace();
}

void Tess2dConstrainedTriangulate::initStartGrid(const kr::vector<Point2>& points, int count)
{
    // Up to eight points a cell at the finest level once all are in (a walk
    // of a few triangles); 4096 cells a side at most.
    startLevels = 1;
    // For 1000 points this stops at five levels: four would have 512 below 1000, five have 2048.
    // The finest level is then 16 by 16 cells, about four points in each.
    while (startLevels < 13 && (int64_t(1) << (2 * startLevels)) * 2 < count)
        ++startLevels;
    // The levels lie one after another in one array, with 1, 4, 16 and so on cells: five levels
    // take (1024 - 1) / 3 = 341.
    const int64_t cells = ((int64_t(1) << (2 * startLevels)) - 1) / 3;
    startGrid.clear();
    startGrid.resize(int(cells), nullptr);
    const krLinear::Range2d box = boundingBox(points);
    const double side = double(1 << (startLevels - 1));
    const double w = box.max()[0] - box.min()[0], h = box.max()[1] - box.min()[1];
    startX0 = box.min()[0];
    startY0 = box.min()[1];
    // Points in one vertical or horizontal line give a side of zero; the scale of zero then puts
    // them all in the first column or row instead of dividing by zero.
    startScaleX = w > 0.0 ? side / w : 0.0;
    startScaleY = h > 0.0 ? side / h : 0.0;
}

namespace {
inline int cdtGridCoord(double at, double origin, double scale, int side)
{
    const double c = (at - origin) * scale;
    // Written as a negation so that a value that is not a number also lands in cell 0.
    if (!(c > 0.0))
        return 0;
    // A point on the box's upper border comes out equal to side and belongs to the last cell.
    // Comparing before the conversion keeps large values from overflowing int.
    return c >= side ? side - 1 : int(c);
}
}  // namespace

// Records v in its cell on every level, replacing what was there. With three levels, the finest
// cell ix 3, iy 2 is stored at 0, at 1 + 2 + 1 = 4 and at 5 + 8 + 3 = 16.
void Tess2dConstrainedTriangulate::noteStart(const Point2& p, TopoMeshVertex v)
{
    const int side = 1 << (startLevels - 1);
    const int ix = cdtGridCoord(p[0], startX0, startScaleX, side);
    const int iy = cdtGridCoord(p[1], startY0, startScaleY, side);
    int offset = 0;
    for (int l = 0; l < startLevels; ++l) {
        const int shift = startLevels - 1 - l;
        startGrid[offset + ((iy >> shift) << l) + (ix >> shift)] = v.data();
        offset += 1 << (2 * l);
    }
}

// Looks from the finest level to the coarsest and starts at the first vertex noted in p's cell.
// The coarsest level is a single cell that every noteStart() fills, so otherwise is returned only
// while nothing has been noted.
TopoMeshFace Tess2dConstrainedTriangulate::startNear(const Point2& p, TopoMeshFace otherwise) const
{
    const int side = 1 << (startLevels - 1);
    const int ix = cdtGridCoord(p[0], startX0, startScaleX, side);
    const int iy = cdtGridCoord(p[1], startY0, startScaleY, side);
    // The finest level is the last block of the array; each step to a coarser level moves back by
    // that level's size. With three levels the offsets are 5, 1 and 0.
    int offset = int(startGrid.size()) - side * side;
    for (int l = startLevels - 1; l >= 0; --l) {
        const int shift = startLevels - 1 - l;
        krGeom::TopoMeshVertexData* v = startGrid[offset + ((iy >> shift) << l) + (ix >> shift)];
        // The grid keeps vertices and not faces because edge swaps change the faces; the face is
        // looked up from the vertex at the moment it is needed.
        if (v)
            return TopoMeshVertex(v).firstEdge().face();
        if (l > 0)
            offset -= 1 << (2 * (l - 1));
    }
    return otherwise;
}

// Needs a mesh fresh from initPoints(), holding just the envelope triangle, and a filled sameAs if
// points are to be merged. Each point splits the face it falls in, and legalizeEdge() then
// restores the Delaunay property around it. Returns false when no face can be found for a point.
bool Tess2dConstrainedTriangulate::insertPoints(const kr::vector<Point2>& points, int numBoundaryPoints)
{
    if (!mesh || mesh->numFaces() != 1)
        return false;
    const int n = points.size();
    if (numBoundaryPoints < 0)
        numBoundaryPoints = 0;
    if (numBoundaryPoints > n)
        numBoundaryPoints = n;

    // Interior samples first, then every fifth boundary point, then the rest:
    // consecutive boundary points lie close together along their loop.
    kr::vector<int> order;
    order.reserve(n);
    for (int i = numBoundaryPoints; i < n; ++i)
        order.append(i);
    // With 12 boundary points this pass takes 0, 5 and 10, and the next takes 1, 2, 3, 4, 6 and so
    // on.
    for (int i = 0; i < numBoundaryPoints; i += 5)
        order.append(i);
    for (int i = 0; i < numBoundaryPoints; ++i)
        if (i % 5 != 0)
            order.append(i);
    // A merged point is not inserted: it would split a triangle at a vertex.
    if (sameAs.size() == n)
        order.erase(std::remove_if(order.begin(), order.end(), [this](int i) { return sameAs[i] != i; }),
                    order.end());
    if (order.empty())
        return true;

    int tests = 0, swaps = 0;
    initStartGrid(points, order.size());
    // The first point needs no legalising: the edges opposite it are those of the envelope, which
    // have no twin to swap with.
    TopoMeshVertex v = mesh->subdivideFace(mesh->firstFace(), points[order[0]].asPoint());
    addVertex(v, order[0]);
    noteStart(points[order[0]], v);
    TopoMeshFace start = v.firstEdge().face();
    bool result = true;
    for (int k = 1; k < order.size(); ++k) {
        const Point2& p = points[order[k]];
        // Inside one face, any walk finds that face. On an edge either face
        // will do, but each gives its own triangulation where points are
        // cocircular: those take the face the walk from the previous point
        // reaches, as they always have.
        bool inside;
        TopoMeshFace face = walk(startNear(p, start), p, inside);
        if (!inside)
            face = locate(start, p);
        if (!face)
            return false;
        // For a point on an edge one of the new triangles is flat. Its angle at the new vertex is
        // 180 degrees, so the swap test below removes the edge when it has a face on its other
        // side.
        v = mesh->subdivideFace(face, p.asPoint());
        addVertex(v, order[k]);
        noteStart(p, v);
        start = v.firstEdge().face();
        // The edges leaving v are collected before any swap, since each swap adds another edge at
        // v and would change the ring under the iterator. The next edge after each one is the side
        // opposite v, which is the one to test.
        edgeWork.clear();
        for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next())
            edgeWork.append(it.edge());
        for (int i = 0; i < edgeWork.size(); ++i)
            result = legalizeEdge(edgeWork[i].next(), v, tests, swaps);
        if (!result)
            return false;
    }
    return result;
}

// Tells whether d lies strictly inside the circle through a, b and c, where a, b, c run
// counterclockwise and d is across a-b. It does when the angles at c and d add up to more than 180
// degrees. For a (0,0), b (2,0), c (1,0.5), d (1,-1), g is -0.75 and m is 0, the sum is -1.5 and
// the answer is true.
bool Tess2dConstrainedTriangulate::circumCircleTest(const Point2& a, const Point2& b, const Point2& c,
                                                    const Point2& d) const
{
    const double acx = a[0] - c[0], acy = a[1] - c[1];
    const double bcx = b[0] - c[0], bcy = b[1] - c[1];
    const double adx = a[0] - d[0], ady = a[1] - d[1];
    const double bdx = b[0] - d[0], bdy = b[1] - d[1];
    const double g = acx * bcx + acy * bcy;
    const double m = adx * bdx + ady * bdy;
    // g and m have the signs of the cosines at c and d. Two angles of at most 90 degrees cannot
    // exceed 180 together, and two obtuse ones must, so the products are needed only for mixed
    // cases. The four corners of a square give two zeros and no swap, which keeps cocircular
    // points from swapping back and forth.
    if (g >= 0.0 && m >= 0.0)
        return false;
    if (g < 0.0 && m < 0.0)
        return true;
    // Has the sign of the sine of the two angles' sum, negative beyond 180 degrees.
    return g * cdtCross(bdx, bdy, adx, ady) + m * cdtCross(acx, acy, bcx, bcy) < 0.0;
}

// True means that the edge should be swapped. In a clockwise mesh c lies to the right of a-b, so c
// and d change places to give the circle test its counterclockwise triple.
bool Tess2dConstrainedTriangulate::isEdgeSwapLegal(TopoMeshEdge edge) const
{
    TopoMeshEdge twin = edge.twin();
    if (!twin)
        return false;
    const Point2 a = cdtXY(edge.firstVertex());
    const Point2 b = cdtXY(edge.secondVertex());
    const Point2 c = cdtXY(edge.prev().firstVertex());
    const Point2 d = cdtXY(twin.prev().firstVertex());
    return counterClockwise ? circumCircleTest(a, b, c, d) : circumCircleTest(a, b, d, c);
}

// Tests the edge opposite the new vertex v and swaps it if needed. A swap brings two new outer
// edges opposite v, which are tested in turn by recursion; it ends at edges that pass the test or
// have no twin. tests and swaps only count.
bool Tess2dConstrainedTriangulate::legalizeEdge(TopoMeshEdge edge, TopoMeshVertex v, int& tests, int& swaps)
{
    ++tests;
    if (!isEdgeSwapLegal(edge))
        return true;
    // Taken before the swap: afterwards edge and twin lie in the two new triangles, and their
    // faces lead to the next edges to test.
    TopoMeshEdge twin = edge.twin();
    if (!cdtSwapEdge(*mesh, edge))
        return false;
    ++swaps;
    TopoMeshFace faces[2] = {edge.face(), twin.face()};
    bool result = true;
    for (int i = 0; i < 2; ++i) {
        TopoMeshEdge fromV = faces[i].adjacent(v);
        if (!fromV)
            continue;
        result = legalizeEdge(fromV.next(), v, tests, swaps);
    }
    return result;
}

// Lists the edges in rotation order, which the search for the starting wedge in
// insertConstrainedEdge() needs. If v lies on the mesh's border, or a face around it is not a
// triangle, the list comes back empty rather than partial.
void Tess2dConstrainedTriangulate::outgoingEdges(TopoMeshVertex v, kr::vector<TopoMeshEdge>& edges) const
{
    edges.clear();
    TopoMeshEdge first = v.firstEdge();
    if (!first)
        return;
    TopoMeshEdge e = first;
    const int limit = mesh->numEdges();
    do {
        TopoMeshFace f = e.face();
        if (!f || f.numVertices() != 3 || !e.prev() || !e.prev().twin() || edges.size() > limit) {
            edges.clear();
            return;
        }
        edges.append(e);
        // The previous edge of the triangle arrives at v, so its twin is the next one leaving v.
        e = e.prev().twin();
    } while (e != first);
}

bool Tess2dConstrainedTriangulate::doEdgesIntersect(TopoMeshEdge edge, TopoMeshVertex s, TopoMeshVertex t,
                                                    bool& single) const
{
    single = false;
    const Point2 a = cdtXY(edge.firstVertex());
    const Point2 b = cdtXY(edge.secondVertex());
    krLinear::Range2d box;
    box.setUnordered(a, b);
    const Point2 ps = cdtXY(s), pt = cdtXY(t);
    // A cheap rejection: a segment that misses the edge's box cannot meet the edge, and the full
    // intersection is skipped.
    if (krLinear::classifySegmentRangeIntersection(box, ps, pt) == krLinear::segmentRangeOutside)
        return false;
    double param;
    Point2 hit;
    return krLinear::doLineSegmentsIntersect(a, b, ps, pt, param, hit, single, tolerance);
}

// The outgoing half-edge of v that runs to target, or to a vertex lying on
// the segment v-target (within the tolerance).
TopoMeshEdge Tess2dConstrainedTriangulate::edgeToward(TopoMeshVertex v, TopoMeshVertex target) const
{
    // An exact edge to the target is preferred; otherwise a vertex near the segment could be taken
    // as a detour although the edge is there.
    TopoMeshEdge direct = TopoMesh::findEdge(v, target);
    if (direct)
        return direct;
    const Point2 pv = cdtXY(v), pt = cdtXY(target);
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next())
        if (cdtOnSegment(cdtXY(it.edge().secondVertex()), pv, pt, tolerance))
            return it.edge();
    return TopoMeshEdge();
}

// loopIndices holds the runs one after another, with their lengths in loopSizes, and neighbours in
// a run form a segment. A closed loop repeats its first point: 0, 1, 2, 3, 0 has size 5 and four
// segments. A run of two is a bridge, whose failure is reported and passed over; any other
// failure, or an index out of range, ends with false.
bool Tess2dConstrainedTriangulate::insertConstrainedEdges(const kr::vector<int>& loopIndices,
                                                          const kr::vector<int>& loopSizes)
{
    int at = 0;
    for (int l = 0; l < loopSizes.size(); ++l) {
        const int size = loopSizes[l];
        if (size < 0 || at + size > loopIndices.size())
            return false;
        for (int k = 0; k + 1 < size; ++k) {
            const int i = loopIndices[at + k];
            const int j = loopIndices[at + k + 1];
            if (i == j)
                continue;
            if (i < 0 || j < 0 || i >= numPoints || j >= numPoints)
                return false;
            TopoMeshVertex s = vertices[i], t = vertices[j];
            // Different indices can share a vertex after aliasDuplicates(), which leaves a segment
            // of no length.
            if (s == t)
                continue;
            if (TopoMesh::findEdge(s, t)) {
                // An edge that is already there is recorded too, so that a later constraint cannot
                // cross it and delete it.
                keepConstraint(s, t);
                continue;
            }
            if (insertConstrainedEdge(s, t, loopIndices, loopSizes))
                continue;
            // Every segment that could not be kept is counted, whatever
            // stopped it.
            ++failedConstraints;
            if (size == 2) {
                krOS::AppOutput& out = krOS::AppOutput::getInstance();
                out.error(1, " Warning: Failed inserting interior Quad(Bridge) edge as a constrained edge in "
                             "Triangulation \n");
                const Point2 a = cdtXY(s), b = cdtXY(t);
                out.error(2, "   edge: (%f %f) (%f %f)\n", a[0], a[1], b[0], b[1]);
                continue;
            }
            return false;
        }
        at += size;
    }
    return true;
}

// Advances s towards t, one piece at a time. With s (0,0), t (4,0) and a vertex at (2,0), it first
// keeps the piece to (2,0) and then continues from there. Each piece is either an existing edge or
// is made by collecting the crossed edges and retriangulating. False means that the rest of the
// segment could not be inserted; pieces already kept stay.
bool Tess2dConstrainedTriangulate::insertConstrainedEdge(TopoMeshVertex s, TopoMeshVertex t,
                                                         const kr::vector<int>&, const kr::vector<int>&)
{
    const pointToLineRelationship before = counterClockwise ? pointLeftOfLine : pointRightOfLine;
    const pointToLineRelationship after = counterClockwise ? pointRightOfLine : pointLeftOfLine;
    // A constraint through other input points is inserted piece by piece.
    for (int guard = 0; guard <= numPoints + 3; ++guard) {
        if (s == t)
            return true;
        if (TopoMesh::findEdge(s, t)) {
            keepConstraint(s, t);
            return true;
        }
        const Point2 ps = cdtXY(s), pt = cdtXY(t);
        kr::vector<TopoMeshEdge> out;
        outgoingEdges(s, out);
        const int count = out.size();

        // An outgoing edge along the segment: the constraint runs through
        // its end point.
        TopoMeshEdge along = edgeToward(s, t);
        if (along) {
            keepConstraint(s, along.secondVertex());
            s = along.secondVertex();
            continue;
        }

        TopoMeshEdge startEdge;
        if (count > 0) {
            // Looks for the two neighbouring edges of s that have t between them: t is on the
            // inner side of the first and on the outer side of the second. The edge opposite s in
            // that triangle is the first one the segment crosses.
            pointToLineRelationship prevRel =
                pointInRelationToDirectedEdge(pt, ps, cdtXY(out[0].secondVertex()));
            // Runs up to count and wraps round, so the wedge between the last and the first edge
            // is tested as well.
            for (int k = 1; k <= count; ++k) {
                TopoMeshEdge e = out[k % count];
                const pointToLineRelationship rel =
                    pointInRelationToDirectedEdge(pt, ps, cdtXY(e.secondVertex()));
                if (prevRel == before && rel == after) {
                    startEdge = out[k - 1].next();
                    break;
                }
                prevRel = rel;
            }
        }
        if (!startEdge)
            return false;
        TopoMeshFace startFace = startEdge.face();
        // The starting triangle must contain s and must not contain t, as an edge s-t would then
        // exist and have been found above.
        if (!startFace.adjacent(s) || startFace.adjacent(t))
            return false;

        // Walk from S towards T collecting the crossed edges; stop at T or at
        // a vertex on the segment (within the tolerance). Every other apex
        // lies clear of the segment, so its side alone picks the edge the
        // segment leaves by, and each crossed edge has its ends on either
        // side.
        edgeWork.clear();
        walkFaces.clear();
        TopoMeshEdge cur = startEdge;
        TopoMeshVertex reached;
        const double dx = pt[0] - ps[0], dy = pt[1] - ps[1];
        auto side = [&](TopoMeshVertex x) {
            const Point2 px = cdtXY(x);
            const double c = cdtCross(dx, dy, px[0] - ps[0], px[1] - ps[1]);
            return c > 0.0 ? 1 : (c < 0.0 ? -1 : 0);
        };
        const int limit = mesh->numEdges();
        while (true) {
            // Crossing a constraint kept before would delete it.
            if (isKeptConstraint(cur))
                return false;
            const int sideA = side(cur.firstVertex());
            // The ends of a crossed edge must lie strictly on opposite sides. An end on the line,
            // or both on one side, means rounding has led the walk astray, and nothing has been
            // changed yet.
            if (sideA == 0 || sideA != -side(cur.secondVertex()))
                return false;
            edgeWork.append(cur);
            walkFaces.append(cur.face().data());
            TopoMeshEdge twin = cur.twin();
            // No face beyond the edge means that the segment would leave the mesh.
            if (edgeWork.size() > limit || !twin || !twin.face())
                return false;
            TopoMeshVertex apex = twin.prev().firstVertex();
            if (apex == t) {
                reached = t;
                break;
            }
            if (cdtOnSegment(cdtXY(apex), ps, pt, tolerance)) {
                reached = apex;
                break;
            }
            const int sideApex = side(apex);
            if (sideApex == 0)
                return false;
            // twin runs b to a: twin.next() is a-apex, twin.prev() apex-b.
            cur = sideApex == sideA ? twin.prev() : twin.next();
        }
        // Deleting the crossed edges merges the faces walked through into
        // one, and only faces met once merge into a face with one boundary:
        // a walk that came back to a face, or to S, inserts nothing.
        walkFaces.append(edgeWork.back().twin().face().data());
        std::sort(walkFaces.begin(), walkFaces.end());
        if (reached == s || std::adjacent_find(walkFaces.begin(), walkFaces.end()) != walkFaces.end())
            return false;
        // Up to here the mesh was only read. From this call on it is changed and not restored on
        // failure, so any new reason to refuse a segment belongs before it.
        if (!retriangulateCrossed(s, reached))
            return false;
        // Recorded only once the edge exists, under the vertex really reached, which may lie short
        // of t.
        keepConstraint(s, reached);
        s = reached;
    }
    return false;
}

// Replaces the edges in edgeWork by the edge s-t. One crossed edge needs just a swap. For more,
// the edges are deleted and the resulting polygon is split along s-t and filled on both sides:
// three crossed edges merge four triangles into a hexagon, which is again filled with four.
bool Tess2dConstrainedTriangulate::retriangulateCrossed(TopoMeshVertex s, TopoMeshVertex t)
{
    if (edgeWork.size() == 1) {
        mesh->swapEdge(edgeWork[0]);
        return static_cast<bool>(TopoMesh::findEdge(s, t));
    }
    // Relies on deleteEdge() keeping the face of the half-edge it is given. Each collected edge
    // lies in the face beyond the one before it, so after each deletion the next edge belongs to
    // this same, growing face.
    TopoMeshFace face = edgeWork[0].face();
    for (int i = 0; i < edgeWork.size(); ++i)
        if (!mesh->deleteEdge(edgeWork[i]))
            return false;
    TopoMeshEdge st = mesh->subdivideFace(face, s, t);
    if (!st)
        return false;
    TopoMeshEdge ts = st.twin();
    if (!ts)
        return false;
    if (!triangulateMeshFace(st.face(), st))
        return false;
    if (!triangulateMeshFace(ts.face(), ts))
        return false;
    return static_cast<bool>(TopoMesh::findEdge(s, t));
}

// Fills a polygon by recursion. It picks the apex whose circle through the ends of base holds no
// other candidate, cuts off the polygons on either side of that triangle and treats them the same
// way. base must be an edge of face, with the rest of the polygon on its inner side.
bool Tess2dConstrainedTriangulate::triangulateMeshFace(TopoMeshFace face, TopoMeshEdge base)
{
    if (face.numVertices() == 3)
        return true;
    if (face.numVertices() < 3)
        return false;
    TopoMeshVertex va = base.firstVertex();
    TopoMeshVertex vb = base.secondVertex();
    TopoMeshVertex vc = base.next().secondVertex();
    const Point2 a = cdtXY(va), b = cdtXY(vb);
    // The in-circle sign is mirrored for clockwise runs, so that the apex is
    // the vertex inside the circle in both orientations.
    const double sign = counterClockwise ? 1.0 : -1.0;
    // Candidates: the vertices after C up to the one before A.
    for (TopoMeshEdge e = base.next().next(); e.secondVertex() != va; e = e.next()) {
        const TopoMeshVertex vp = e.secondVertex();
        const Point2 c = cdtXY(vc), p = cdtXY(vp);
        const double ax = a[0] - p[0], ay = a[1] - p[1];
        const double bx = b[0] - p[0], by = b[1] - p[1];
        const double cx = c[0] - p[0], cy = c[1] - p[1];
        // The standard in-circle determinant, positive when p is inside the circle through a
        // counterclockwise a, b, c. For a (0,0), b (2,0), c (1,2) and p (1,1) it is 2 + 2 + 2 = 6.
        const double det = (ax * ax + ay * ay) * cdtCross(bx, by, cx, cy) +
                           (bx * bx + by * by) * cdtCross(cx, cy, ax, ay) +
                           (cx * cx + cy * cy) * cdtCross(ax, ay, bx, by);
        // Equality counts, so among cocircular vertices the last one becomes the apex.
        if (sign * det >= 0.0)
            vc = vp;
    }

    TopoMeshEdge subBC, subCA;
    // If the apex directly follows B, the side B-C is already an edge of the polygon and there is
    // nothing to cut off; the same holds for C-A below. Each new half-edge lies in the polygon it
    // cuts off and is the base for filling it.
    if (base.next().secondVertex() != vc) {
        subBC = mesh->subdivideFace(base.face(), vc, vb);
        if (!subBC)
            return false;
    }
    if (base.prev().firstVertex() != vc) {
        subCA = mesh->subdivideFace(base.face(), va, vc);
        if (!subCA)
            return false;
    }
    // With both side polygons cut off, what remains at base must be the triangle A, B, C.
    if (base.face().numVertices() != 3)
        return false;
    bool ok = true;
    if (subBC)
        ok = triangulateMeshFace(subBC.face(), subBC);
    if (ok && subCA)
        ok = triangulateMeshFace(subCA.face(), subCA);
    return ok;
}

// Deletes the faces that touch a closed loop on its outer side. At each loop vertex it turns
// through the faces from the edge to the previous vertex round to the edge to the next one. In a
// counterclockwise square, at corner (1,0) this goes from the direction of (0,0) the long way, 270
// degrees, to that of (1,1), so the inside is spared. The loop's direction therefore decides which
// side is lost, and a hole has to run against the outer loop.
bool Tess2dConstrainedTriangulate::invalidateOutsideFaces(const kr::vector<int>& loopIndices,
                                                          const kr::vector<int>& loopSizes)
{
    kr::vector<TopoMeshFace> marked;
    kr::vector<TopoMeshVertex> ring;
    std::unordered_map<const krGeom::TopoMeshFaceData*, bool> seen;
    int at = 0;
    for (int l = 0; l < loopSizes.size(); ++l) {
        const int size = loopSizes[l];
        const int base = at;
        at += size;
        // A closed loop needs three points and the repeated first one. Bridges and other open runs
        // bound no region and are passed over.
        if (size < 4 || loopIndices[base] != loopIndices[base + size - 1])
            continue;
        // The loop's vertices, a repeated (or merged) point once.
        ring.clear();
        for (int i = 0; i + 1 < size; ++i) {
            const int iv = loopIndices[base + i];
            if (iv < 0 || iv >= numPoints)
                continue;
            if (ring.empty() || ring.back() != vertices[iv])
                ring.append(vertices[iv]);
        }
        // The same merging across the loop's end, where the last vertices may equal the first.
        while (ring.size() > 1 && ring.back() == ring[0])
            ring.pop_back();
        const int m = ring.size();
        if (m < 3)
            continue;
        for (int i = 0; i < m; ++i) {
            TopoMeshVertex v = ring[i];
            // The loop's segments may run through other input points: take
            // the first piece on each side of v.
            TopoMeshEdge toU = edgeToward(v, ring[i == 0 ? m - 1 : i - 1]);
            TopoMeshEdge toW = edgeToward(v, ring[(i + 1) % m]);
            if (!toU || !toW)
                continue;
            TopoMeshEdge e = toU;
            const int limit = mesh->numEdges();
            for (int steps = 0; e && e != toW && steps <= limit; ++steps) {
                TopoMeshFace f = e.face();
                // A face can touch several loop vertices. The lookup enters false for a new face,
                // so each is collected once and not deleted twice.
                if (f && !seen[f.data()]) {
                    seen[f.data()] = true;
                    marked.append(f);
                }
                if (!e.prev())
                    break;
                e = e.prev().twin();
            }
        }
    }
    // Deletion waits until every loop has been swept, because the turning above needs the faces
    // around a vertex to be intact.
    for (TopoMeshFace f : marked)
        mesh->deleteFace(f);
    return true;
}

// Appends an index triple for each remaining triangle, without clearing the list first. Triangles
// with an envelope corner are left out through their index, and so are those with an unregistered
// vertex. Merged points appear under the lowest index of their group. False means that no triangle
// was left.
bool Tess2dConstrainedTriangulate::convertMesh(kr::vector<int>& triangles) const
{
    if (!mesh)
        return false;
    triangles.reserve(3 * mesh->numFaces());
    bool any = false;
    for (TopoMeshFace f = mesh->firstFace(); f; f = f.nextInMesh()) {
        if (f.numVertices() != 3)
            continue;
        TopoMeshEdge e = f.firstEdge();
        int idx[3];
        bool ok = true;
        for (int k = 0; k < 3; ++k, e = e.next()) {
            idx[k] = getVertexIndex(e.firstVertex());
            if (idx[k] < 0 || idx[k] >= numPoints)
                ok = false;
        }
        if (!ok)
            continue;
        triangles.append(idx[0]);
        triangles.append(idx[1]);
        triangles.append(idx[2]);
        any = true;
    }
    return any;
}

// ccw sets the orientation of the mesh and of the triangles and must match the direction of the
// outer loop, or the wrong side is removed. Too few points, a failed insertion, a failed
// constraint other than a bridge and an empty result all give false.
bool Tess2dConstrainedTriangulate::triangulate(const kr::vector<Point2>& points, int numBoundaryPoints,
                                               const kr::vector<int>& loopIndices,
                                               const kr::vector<int>& loopSizes, bool ccw,
                                               kr::vector<int>& triangles)
{
    beginRun(points.size(), ccw);
    triangles.clear();
    if (numPoints < 3)
        return false;
    // Three points are returned as one triangle in the order given; no envelope, merging or
    // constraints are involved.
    if (numPoints == 3) {
        init();
        vertices.resize(3);
        for (int i = 0; i < 3; ++i)
            addVertex(mesh->allocVertex(points[i].asPoint()), i);
        mesh->allocTriangle(vertices[0], vertices[1], vertices[2]);
        convertMesh(triangles);
        return true;
    }

    krOS::AppOutput& output = krOS::AppOutput::getInstance();
    krOS::AppOutputStatusTab tab(0);
    krOS::StopWatch watch;

    watch.clear();
    watch.start();
    initPoints(points);
    // Comes after initPoints(), which sets the tolerance and clears sameAs, and before the
    // insertion, which leaves merged points out.
    findDuplicates(points);
    output.out(3, "CDT initialization: %s\n", output.out.elapsed(watch.stop()));

    watch.clear();
    watch.start();
    const bool inserted = insertPoints(points, numBoundaryPoints);
    // Possible only now, because the vertices that the merged points refer to are made by the
    // insertion. The constraints below look vertices up by input index and need these entries.
    if (inserted)
        aliasDuplicates();
    output.out(3, "CDT inserted points [%d]: %s\n", numPoints, output.out.elapsed(watch.stop()));
    if (!inserted) {
        triangles.clear();
        return false;
    }

    watch.clear();
    watch.start();
    const bool constrained = insertConstrainedEdges(loopIndices, loopSizes);
    const double constrainTime = watch.stop();
    // Also reached in a successful run, when only bridges failed.
    if (failedConstraints > 0)
        output.error(1, "CDT insert constrained edges failed on [%d] edges.\n", failedConstraints);
    int total = 0;
    for (int s : loopSizes)
        total += s;
    output.out(3, "CDT insert constrained edges[%d] : %s\n", total, output.out.elapsed(constrainTime));
    if (!constrained)
        return false;

    watch.clear();
    watch.start();
    const bool invalidated = invalidateOutsideFaces(loopIndices, loopSizes);
    output.out(3, "CDT invalidate outside faces : %s\n", output.out.elapsed(watch.stop()));
    if (!invalidated)
        return false;

    watch.clear();
    watch.start();
    const bool converted = convertMesh(triangles);
    output.out(3, "CDT convert topomesh to triangle indices: %s\n", output.out.elapsed(watch.stop()));
    return converted;
}

// Groups points closer than the tolerance, with sameAs as a forest whose roots stand for the
// groups. Closeness is passed on: points at 0, 0.8 and 1.6 tolerances on a line become one, though
// the outer two are further apart than the tolerance.
void Tess2dConstrainedTriangulate::findDuplicates(const kr::vector<Point2>& points)
{
    const int n = points.size();
    sameAs.resize(n);
    for (int i = 0; i < n; ++i)
        sameAs[i] = i;
    // By x, then every pair closer in x than the tolerance; each group
    // joins under its lowest index.
    kr::vector<int> byX(sameAs);
    std::sort(byX.begin(), byX.end(), [&points](int a, int b) {
        return points[a][0] < points[b][0] || (points[a][0] == points[b][0] && a < b);
    });
    auto root = [this](int i) {
        // Shortens the chain while climbing it, so later lookups are quick.
        while (sameAs[i] != i)
            i = sameAs[i] = sameAs[sameAs[i]];
        return i;
    };
    const double tol2 = tolerance * tolerance;
    for (int a = 0; a < n; ++a) {
        const Point2& p = points[byX[a]];
        // The points are sorted by x, so the first one too far away in x ends the search for this
        // point.
        for (int b = a + 1; b < n && points[byX[b]][0] - p[0] <= tolerance; ++b) {
            const Point2& q = points[byX[b]];
            const double dx = q[0] - p[0], dy = q[1] - p[1];
            if (dx * dx + dy * dy > tol2)
                continue;
            const int ra = root(byX[a]), rb = root(byX[b]);
            // Hanging the higher root under the lower makes the lowest index the root: joining 7
            // and 3 sets sameAs[7] to 3.
            if (ra != rb)
                sameAs[std::max(ra, rb)] = std::min(ra, rb);
        }
    }
    // Leaves each entry pointing straight at its root, as insertPoints() and aliasDuplicates()
    // look just one step.
    for (int i = 0; i < n; ++i)
        sameAs[i] = root(i);
}

// Lets merged indices share the vertex of their group. vertexIndex is not touched, so the way back
// from that vertex still gives the group's lowest index.
void Tess2dConstrainedTriangulate::aliasDuplicates()
{
    for (int i = 0; i < sameAs.size() && i < numPoints; ++i)
        if (sameAs[i] != i)
            vertices[i] = vertices[sameAs[i]];
}

// Stored with the smaller index first, so an edge is found from either direction: 7-3 and 3-7 both
// become the pair 3, 7.
void Tess2dConstrainedTriangulate::keepConstraint(TopoMeshVertex a, TopoMeshVertex b)
{
    const int i = getVertexIndex(a), j = getVertexIndex(b);
    if (i >= 0 && j >= 0 && i != j)
        constraints.insert({std::min(i, j), std::max(i, j)});
}

bool Tess2dConstrainedTriangulate::isKeptConstraint(TopoMeshEdge e) const
{
    if (constraints.empty())
        return false;
    // An unregistered vertex gives -1, which keepConstraint() never stores, so such an edge is not
    // a constraint.
    const int i = getVertexIndex(e.firstVertex()), j = getVertexIndex(e.secondVertex());
    return constraints.count({std::min(i, j), std::max(i, j)}) != 0;
}

// ---- queries ----

void Tess2dConstrainedTriangulate::faceVertices(TopoMeshFace face, Point2& a, Point2& b, Point2& c) const
{
    TopoMeshEdge e = face.firstEdge();
    a = cdtXY(e.firstVertex());
    b = cdtXY(e.next().firstVertex());
    c = cdtXY(e.next().next().firstVertex());
}

// Puts a vertex at p on edge, which must belong to face, and joins it to the opposite corner on
// each side, so two triangles become four. The new vertex gets no index here; until addVertex()
// gives it one, convertMesh() leaves its triangles out.
TopoMeshVertex Tess2dConstrainedTriangulate::splitFaceAlongEdge(TopoMeshFace face, TopoMeshEdge edge,
                                                                const krLinear::Point& p)
{
    // Both opposite corners are read first, as splitting the edge changes what comes before it in
    // its face.
    TopoMeshVertex third = edge.prev().firstVertex();
    TopoMeshEdge twin = edge.twin();
    TopoMeshVertex twinThird = twin ? twin.prev().firstVertex() : TopoMeshVertex();
    TopoMeshVertex v = mesh->subdivideEdge(edge, p);
    mesh->subdivideFace(face, v, third);
    if (twin)
        mesh->subdivideFace(twin.face(), v, twinThird);
    return v;
}

// Compares handles along the mesh's whole vertex list, so the cost grows with the mesh.
bool Tess2dConstrainedTriangulate::isVertexInMesh(TopoMeshVertex v) const
{
    if (!mesh)
        return false;
    for (TopoMeshVertex w = mesh->firstVertex(); w; w = w.nextInMesh())
        if (w == v)
            return true;
    return false;
}

// Without a mesh there is no face to object to, and the answer is true.
bool Tess2dConstrainedTriangulate::isMeshTriangular() const
{
    if (!mesh)
        return true;
    for (TopoMeshFace f = mesh->firstFace(); f; f = f.nextInMesh())
        if (f.numVertices() != 3)
            return false;
    return true;
}

int Tess2dConstrainedTriangulate::outgoingEdgesCount(TopoMeshVertex v) const
{
    int n = 0;
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next())
        ++n;
    return n;
}

// Unlike outgoingEdges(), this makes no demand that the faces around v be triangles.
void Tess2dConstrainedTriangulate::outEdges(TopoMeshVertex v, kr::vector<TopoMeshEdge>& edges) const
{
    edges.clear();
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next())
        edges.append(it.edge());
}

// Tests that each diagonal of the quadrilateral separates the ends of the other. A single corner
// on the other diagonal's line is accepted, two are not: with a (0,0), b (2,0), c (0,1), d (0,-1),
// a lies on the line c-d and the result is still true. cdtSwapEdge() is stricter and sends that
// case to the full swap.
bool Tess2dConstrainedTriangulate::isEdgeAndTwinConvexQuad(TopoMeshEdge edge) const
{
    TopoMeshEdge twin = edge.twin();
    if (!twin)
        return false;
    const Point2 a = cdtXY(edge.firstVertex()), b = cdtXY(edge.secondVertex());
    const Point2 c = cdtXY(edge.prev().firstVertex()), d = cdtXY(twin.prev().firstVertex());
    auto opposite = [](pointToLineRelationship x, pointToLineRelationship y) {
        if (x == pointOnLine && y == pointOnLine)
            return false;
        return x == pointOnLine || y == pointOnLine || x != y;
    };
    return opposite(pointInRelationToDirectedEdge(c, a, b), pointInRelationToDirectedEdge(d, a, b)) &&
           opposite(pointInRelationToDirectedEdge(a, c, d), pointInRelationToDirectedEdge(b, c, d));
}

bool Tess2dConstrainedTriangulate::isEdgeAConstraint(TopoMeshEdge edge, const kr::vector<int>& loopIndices,
                                                     const kr::vector<int>& loopSizes) const
{
    const int i = getVertexIndex(edge.firstVertex());
    const int j = getVertexIndex(edge.secondVertex());
    if (i < 0 || j < 0 || i > numPoints + 2 || j > numPoints + 2 || i == j)
        return false;
    int at = 0;
    for (int l = 0; l < loopSizes.size(); ++l) {
        int pi = -1, pj = -1;
        for (int k = 0; k < loopSizes[l] && at + k < loopIndices.size(); ++k) {
            if (pi < 0 && loopIndices[at + k] == i)
                pi = k;
            if (pj < 0 && loopIndices[at + k] == j)
                pj = k;
        }
        at += loopSizes[l];
        if (pi >= 0 && pj >= 0)
            return std::abs(pi - pj) == 1;
    }
    return false;
}

// ---- planar region in 3D ----

bool triangulate(const kr::vector<krLinear::Point>& points, const kr::vector<int>& loopIndices,
                 const kr::vector<int>& loopSizes, kr::vector<int>& triangles)
{
    if (points.size() <= 2 || loopSizes.empty() || loopSizes[0] <= 0 || loopSizes[0] > loopIndices.size())
        return false;
    const int m = loopSizes[0];
    // Only the first loop is checked here because its points are read directly below; the indices
    // of the others are checked when the constraints are inserted.
    for (int k = 0; k < m; ++k)
        if (loopIndices[k] < 0 || loopIndices[k] >= points.size())
            return false;
    // Sums the loop's projections on the three coordinate planes to get a normal, which also works
    // for concave loops and slightly uneven points. A unit square run counterclockwise in the xy
    // plane gives (0,0,-2), twice its area in length. The direction is of no concern, as the
    // orientation is measured again after projecting. Points on one line sum to zero and give no
    // plane.
    double nx = 0.0, ny = 0.0, nz = 0.0;
    for (int k = 0; k < m; ++k) {
        const krLinear::Point& p = points[loopIndices[k]];
        // Wraps to the first point. If the loop already repeats it at the end, that extra step has
        // no length and adds nothing.
        const krLinear::Point& q = points[loopIndices[(k + 1) % m]];
        nx += (p[2] + q[2]) * (q[1] - p[1]);
        ny += (q[2] - p[2]) * (p[0] + q[0]);
        nz += (p[1] + q[1]) * (q[0] - p[0]);
    }
    const krLinear::Normal normal(nx, ny, nz);
    if (!normal.isValid())
        return false;
    // Two axes across the normal make a frame for the plane. It passes through the origin and not
    // through the loop, which only shifts the projected points as a whole.
    const krLinear::Vector u = krLinear::Vector(normal[0], normal[1], normal[2]).orthogonalVector();
    const krLinear::Vector v = krLinear::cross(normal, u);
    const krLinear::ParamPlane plane(krLinear::Point::origin, normal, u, v, false);
    kr::vector<Point2> projected;
    projected.reserve(points.size());
    for (const krLinear::Point& p : points)
        projected.append(krLinear::projectParam(p, plane));
    double area = 0.0;
    for (int k = 0; k < m; ++k) {
        const Point2& p = projected[loopIndices[k]];
        const Point2& q = projected[loopIndices[(k + 1) % m]];
        // Twice the signed area in the projected frame: a counterclockwise unit square adds up to
        // 2. Its sign tells the run which way the outer loop goes.
        area += q[1] * p[0] - p[1] * q[0];
    }
    area *= 0.5;
    Tess2dConstrainedTriangulate cdt;
    // No points are marked as boundary, so they are inserted in their given order. The projected
    // list keeps the order of points, and the resulting indices hold for both.
    return cdt.triangulate(projected, 0, loopIndices, loopSizes, area > 0.0, triangles);
}

} // namespace krTess
