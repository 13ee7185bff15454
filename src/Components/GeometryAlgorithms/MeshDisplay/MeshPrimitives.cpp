/*
 * Fills meshes with simple shapes, builds subdivided octahedra, and answers inside-outside and
 * ray-picking queries. Most shape builders resize the caller's mesh, write vertices and indices,
 * and finish with primitivesDropStaleIndices, because a reused mesh may still hold index arrays
 * from its former content. Circles and disks share the rim helpers, and the annular arc leaves its
 * positions to updateAnnularArc. The queries only read the mesh and use an octree to limit the
 * triangles they look at.
 */
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"

#include <cmath>
#include <cstdlib>

#include "Base/OS/StopWatch.h"
#include "GeometryAlgorithms/MeshCore/MeshMeasures.h"
#include "GeometryAlgorithms/Spatial/TreeIterators.h"
#include "GeometryAlgorithms/Spatial/TriangleTests.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/Frustum.h"
#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshCoord.h"
#include "GeometryDefinitions/MeshModification.h"
#include "GeometryDefinitions/Octree.h"
#include "GeometryDefinitions/Polyline.h"
#include "GeometryDefinitions/TopoMesh.h"

namespace krGeom {

namespace {

const double kPrimitivesPi = 3.14159265358979323846;
const float kPrimitivesUnit01[2] = {0.0f, 1.0f};

bool primitivesAxisOk(int axis) { return axis >= 0 && axis <= 2; }

// An empty sequence fits, so a mesh without strips, fans or polygons is left alone.
bool primitivesSequenceFits(const MeshSequence& s, int32_t numVertices)
{
    const int32_t n = s.getPoints().size();
    const int32_t* p = s.getPoints().get();
    for (int32_t i = 0; i < n; ++i)
        if (p[i] < 0 || p[i] >= numVertices)
            return false;
    return true;
}

// Index arrays the shape does not build are kept only while every index
// still names a vertex: a mesh refilled with fewer vertices must not keep
// triangles that point past its end.
void primitivesDropStaleIndices(CompactMesh& mesh)
{
    // Each kind of primitive is kept or dropped as a whole. After a refill with 4 vertices, a
    // single line from 3 to 7 removes all lines, while triangles within 0 to 3 survive.
    const int32_t nv = mesh.getNumVertices();
    const int32_t* tri = mesh.getTrianglesRaw();
    for (int32_t i = 0; i < 3 * mesh.getNumTriangles(); ++i) {
        if (tri[i] < 0 || tri[i] >= nv) {
            // The loop must end here, since tri was fetched before the triangles were deleted.
            mesh.deleteTriangles();
            break;
        }
    }
    const MeshLine* lines = mesh.getLines();
    for (int32_t i = 0; i < mesh.getNumLines(); ++i) {
        const MeshLine& l = lines[i];
        if (l[0] < 0 || l[0] >= nv || l[1] < 0 || l[1] >= nv) {
            mesh.deleteLines();
            break;
        }
    }
    if (!primitivesSequenceFits(mesh.getTriStrips(), nv))
        mesh.deleteTriStrips();
    if (!primitivesSequenceFits(mesh.getTriFans(), nv))
        mesh.deleteTriFans();
    if (!primitivesSequenceFits(mesh.getLineStrips(), nv))
        mesh.deleteLineStrips();
    if (!primitivesSequenceFits(mesh.getPolys(), nv))
        mesh.deletePolys();
}

// With no vertices no index can be valid, so every index array that has entries is dropped too.
void primitivesEmpty(CompactMesh& mesh)
{
    mesh.resizeVertexArray(0);
    primitivesDropStaleIndices(mesh);
}

void primitivesSetTriangle(MeshTriangle& t, int32_t a, int32_t b, int32_t c)
{
    t[0] = a;
    t[1] = b;
    t[2] = c;
}

// A point of a flat shape from its in-plane coordinates.
void primitivesFlatVertex(MeshVertex& v, float a, float b, float level, int axis)
{
    // The two in-plane directions follow the axis cyclically: axis 2 takes a as x and b as y, axis
    // 1 takes a as z and b as x. Counter-clockwise in (a, b) therefore faces the positive axis,
    // which agrees with primitivesAxisNormals.
    float c[3];
    c[(axis + 1) % 3] = a;
    c[(axis + 2) % 3] = b;
    c[axis] = level;
    v.set(c);
}

void primitivesAxisNormals(CompactMesh& mesh, int axis)
{
    mesh.allocNormalArray();
    MeshNormal* n = mesh.getNormals();
    float c[3] = {0.0f, 0.0f, 0.0f};
    c[axis] = 1.0f;
    for (int32_t i = 0; i < mesh.getNumVertices(); ++i)
        n[i].set(c);
}

// Sample i of a round shape: the step and the angle rounded to single
// precision, then cosine and sine.
void primitivesRoundSample(float step, int i, float& c, float& s)
{
    // The rounding shows in the result. For n = 4, sample 1 has the angle 1.5707964 and a cosine
    // of about -4.4e-8, not 0. Code that needs two equal points must copy them and not compute
    // them twice.
    const float angle = float(double(step) * double(i));
    c = float(std::cos(double(angle)));
    s = float(std::sin(double(angle)));
}

// The rim vertex of a circle or disk at (cos, sin) with its UV.
void primitivesRimVertex(MeshVertex& v, MeshUV& uv, const krLinear::Point& centre, float radius, int axis, float c,
                         float s)
{
    const float ca = float(centre[(axis + 1) % 3]);
    const float cb = float(centre[(axis + 2) % 3]);
    primitivesFlatVertex(v, ca + radius * c, cb + radius * s, float(centre[axis]), axis);
    // Maps the unit circle into the unit square: sample 0 at (1, 0) gets the UV (1, 0.5).
    uv.set(0.5f + 0.5f * c, 0.5f + 0.5f * s);
}

// Rim vertices from..to-1 of a round shape of n samples, vertex i at sample i.
void primitivesRim(CompactMesh& mesh, const krLinear::Point& centre, float radius, int axis, int n, int from, int to)
{
    // Vertex and UV arrays must already be allocated for index to - 1, as both are written without
    // a check.
    MeshVertex* v = mesh.getVertices();
    MeshUV* uv = mesh.getUVs();
    const float step = float(2.0 * kPrimitivesPi / double(n));
    for (int i = from; i < to; ++i) {
        float c, s;
        primitivesRoundSample(step, i, c, s);
        primitivesRimVertex(v[i], uv[i], centre, radius, axis, c, s);
    }
}

// A round shape needs an axis and at least one sample; with none the mesh
// is left empty.
bool primitivesRoundReady(int axis, int n, CompactMesh& mesh)
{
    // A bad axis leaves the mesh as it was, whereas too few samples empty it.
    if (!primitivesAxisOk(axis))
        return false;
    if (n < 1) {
        primitivesEmpty(mesh);
        return false;
    }
    return true;
}

// Has no general body, so a point type without a specialisation below fails to build.
template <class P>
krLinear::Point primitivesAsPoint(const P& p);
template <>
krLinear::Point primitivesAsPoint(const krLinear::Point& p)
{
    return p;
}
template <>
krLinear::Point primitivesAsPoint(const krLinear::Point2& p)
{
    return krLinear::Point(p[0], p[1], 0.0);
}
template <>
krLinear::Point primitivesAsPoint(const krLinear::Point2Flt& p)
{
    return krLinear::Point(double(p[0]), double(p[1]), 0.0);
}

template <class P>
kr::Reference<CompactMesh> primitivesLineStrip(const kr::vector<P>& points, bool closed)
{
    const int32_t n = points.size();
    // One point makes no line, so the caller gets a null reference and must test for it.
    if (n < 2)
        return kr::Reference<CompactMesh>();
    // Three points with closed set give four vertices, the last a copy of the first, and the strip
    // 0 1 2 0.
    const int32_t nv = closed ? n + 1 : n;
    kr::Reference<CompactMesh> mesh(new CompactMesh(nv, nullptr));
    MeshVertex* v = mesh->getVertices();
    for (int32_t i = 0; i < n; ++i)
        v[i].set(static_cast<const double*>(primitivesAsPoint(points[i])));
    if (closed)
        v[n] = v[0];
    mesh->resizeLineStripArrays(closed ? n + 1 : n, 1);
    int32_t* p = mesh->getLineStripPoints();
    for (int32_t i = 0; i < n; ++i)
        p[i] = i;
    if (closed)
        p[n] = 0;
    mesh->getLineStripLengths()[0] = closed ? n + 1 : n;
    return mesh;
}

void primitivesSetLine(MeshLine& l, int32_t a, int32_t b)
{
    l[0] = a;
    l[1] = b;
}

}  // namespace

void constructRectangle(const float uRange[2], const float vRange[2], float position, int axis, CompactMesh& mesh,
                        bool withUVs, const float uvU[2], const float uvV[2])
{
    if (!primitivesAxisOk(axis))
        return;
    mesh.resizeVertexArray(4);
    MeshVertex* v = mesh.getVertices();
    // Bit 0 of k picks the end in u and bit 1 the end in v, so the order is (u0, v0), (u1, v0),
    // (u0, v1), (u1, v1). The UV loop below uses the same code.
    for (int k = 0; k < 4; ++k)
        primitivesFlatVertex(v[k], uRange[k & 1], vRange[(k >> 1) & 1], position, axis);
    mesh.deleteNormals();
    primitivesAxisNormals(mesh, axis);
    if (withUVs) {
        mesh.allocUVArray();
        MeshUV* uv = mesh.getUVs();
        for (int k = 0; k < 4; ++k)
            uv[k].set(uvU[k & 1], uvV[(k >> 1) & 1]);
    }
    mesh.resizeTriangleArray(2);
    MeshTriangle* t = mesh.getTriangles();
    // The triangles share the diagonal 1-2. With ascending ranges both run counter-clockwise seen
    // from the positive axis, like the normals.
    primitivesSetTriangle(t[0], 0, 1, 2);
    primitivesSetTriangle(t[1], 3, 2, 1);
    primitivesDropStaleIndices(mesh);
}

void constructRectangle(const float uRange[2], const float vRange[2], float position, int axis, CompactMesh& mesh,
                        bool withUVs)
{
    constructRectangle(uRange, vRange, position, axis, mesh, withUVs, kPrimitivesUnit01, kPrimitivesUnit01);
}

void constructSquare(const float range[2], float position, int axis, CompactMesh& mesh, bool withUVs)
{
    constructRectangle(range, range, position, axis, mesh, withUVs);
}

void constructRectangle(const krLinear::ParamPlane& plane, CompactMesh& mesh)
{
    // These corners go round the rectangle, unlike the bit order of the other overload, so the
    // diagonal is 0-2 and the triangles are 0 1 2 and 2 3 0. The parameters also serve as UVs.
    static const double params[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh.resizeVertexArray(4);
    mesh.allocNormalArray();
    mesh.allocUVArray();
    MeshVertex* v = mesh.getVertices();
    MeshNormal* n = mesh.getNormals();
    MeshUV* uv = mesh.getUVs();
    for (int k = 0; k < 4; ++k) {
        v[k].set(static_cast<const double*>(plane.eval(params[k][0], params[k][1])));
        n[k].set(static_cast<const double*>(plane.normal));
        uv[k].set(params[k]);
    }
    mesh.resizeTriangleArray(2);
    MeshTriangle* t = mesh.getTriangles();
    primitivesSetTriangle(t[0], 0, 1, 2);
    primitivesSetTriangle(t[1], 2, 3, 0);
    primitivesDropStaleIndices(mesh);
}

// Builds an L shape: the rectangle without the part below corner in both x and y. The outline runs
// counter-clockwise from (corner x, lowest y), and vertex 5 is the inward corner.
void constructRectangularCorner(const float xRange[2], const float yRange[2], const float corner[2],
                                CompactMesh& mesh, bool withUVs, const float uvU[2], const float uvV[2])
{
    mesh.resizeVertexArray(6);
    MeshVertex* v = mesh.getVertices();
    v[0].set(corner[0], yRange[0], 0.0f);
    v[1].set(xRange[1], yRange[0], 0.0f);
    v[2].set(xRange[1], yRange[1], 0.0f);
    v[3].set(xRange[0], yRange[1], 0.0f);
    v[4].set(xRange[0], corner[1], 0.0f);
    v[5].set(corner[0], corner[1], 0.0f);
    mesh.deleteNormals();
    primitivesAxisNormals(mesh, 2);
    if (withUVs) {
        // A zero-width range maps its whole extent onto the first value.
        const float dx = xRange[1] - xRange[0];
        const float dy = yRange[1] - yRange[0];
        // Places the inward corner in proportion. With x from 0 to 4, a corner at 1 and u from 0
        // to 1, uc is 0.25.
        const float uc = dx != 0.0f ? uvU[0] + (corner[0] - xRange[0]) / dx * (uvU[1] - uvU[0]) : uvU[0];
        const float vc = dy != 0.0f ? uvV[0] + (corner[1] - yRange[0]) / dy * (uvV[1] - uvV[0]) : uvV[0];
        mesh.allocUVArray();
        MeshUV* uv = mesh.getUVs();
        uv[0].set(uc, uvV[0]);
        uv[1].set(uvU[1], uvV[0]);
        uv[2].set(uvU[1], uvV[1]);
        uv[3].set(uvU[0], uvV[1]);
        uv[4].set(uvU[0], vc);
        uv[5].set(uc, vc);
    }
    mesh.resizeTriangleArray(4);
    MeshTriangle* t = mesh.getTriangles();
    // A fan from the inward corner, which sees the whole L, so its four triangles cover the shape
    // without overlap. A fan from another vertex could cross the notch.
    for (int i = 0; i < 4; ++i)
        primitivesSetTriangle(t[i], 5, i, i + 1);
    primitivesDropStaleIndices(mesh);
}

void constructRectangularCorner(const float xRange[2], const float yRange[2], const float corner[2],
                                CompactMesh& mesh, bool withUVs)
{
    constructRectangularCorner(xRange, yRange, corner, mesh, withUVs, kPrimitivesUnit01, kPrimitivesUnit01);
}

void constructCircle(const krLinear::Point& centre, float radius, int axis, int n, CompactMesh& mesh)
{
    if (!primitivesRoundReady(axis, n, mesh))
        return;
    mesh.resizeVertexArray(n + 1);
    mesh.deleteNormals();
    mesh.allocUVArray();
    primitivesRim(mesh, centre, radius, axis, n, 0, n);
    MeshVertex* v = mesh.getVertices();
    MeshUV* uv = mesh.getUVs();
    // Copied, because a sample at the full angle would differ slightly from sample 0 and leave the
    // loop open. For n = 4 there are five vertices and the strip 0 1 2 3 4.
    v[n] = v[0];
    uv[n] = uv[0];
    mesh.resizeLineStripArrays(n + 1, 1);
    int32_t* p = mesh.getLineStripPoints();
    for (int i = 0; i <= n; ++i)
        p[i] = i;
    mesh.getLineStripLengths()[0] = n + 1;
    primitivesDropStaleIndices(mesh);
}

void constructDisk(const krLinear::Point& centre, float radius, int axis, int n, CompactMesh& mesh)
{
    if (!primitivesRoundReady(axis, n, mesh))
        return;
    mesh.resizeVertexArray(n + 1);
    mesh.deleteNormals();
    primitivesAxisNormals(mesh, axis);
    mesh.allocUVArray();
    mesh.getVertices()[0].set(static_cast<const double*>(centre));
    mesh.getUVs()[0].set(0.5f, 0.5f);
    // Vertex 0 is the centre, so the rim takes vertices 1 to n. Vertex n is at the full angle,
    // where a circle would have its sample 0.
    primitivesRim(mesh, centre, radius, axis, n, 1, n + 1);
    mesh.resizeTriangleArray(n);
    MeshTriangle* t = mesh.getTriangles();
    // The last triangle wraps round to vertex 1: for n = 4 it is 0 4 1. No rim vertex is
    // duplicated.
    for (int i = 1; i <= n; ++i)
        primitivesSetTriangle(t[i - 1], 0, i, i < n ? i + 1 : 1);
    primitivesDropStaleIndices(mesh);
}

void constructArc(const krLinear::Point& centre, float radius, float startAngle, float endAngle, int axis,
                  int segmentsPerPi, CompactMesh& mesh)
{
    if (!primitivesAxisOk(axis))
        return;
    // An arc of 1 radian with 10 segments per pi gives 3.18, hence 3 segments and 4 vertices.
    const double count = (double(endAngle) - double(startAngle)) / kPrimitivesPi * double(segmentsPerPi);
    // Truncated toward zero; a backward arc takes as many segments.
    const double magnitude = std::fabs(count);
    // The cap is applied before the conversion, since a double too large for int32_t has no
    // defined result.
    const int32_t s = magnitude < 1.0e8 ? int32_t(magnitude) : int32_t(1.0e8);
    mesh.resizeVertexArray(s + 1);
    mesh.deleteNormals();
    mesh.deleteUVs();
    MeshVertex* v = mesh.getVertices();
    const float ca = float(centre[(axis + 1) % 3]);
    const float cb = float(centre[(axis + 2) % 3]);
    const float level = float(centre[axis]);
    // An arc too short for one segment becomes a single vertex at endAngle without lines, and the
    // division by zero is avoided.
    const float delta = s > 0 ? (endAngle - startAngle) / float(s) : 0.0f;
    for (int32_t i = 0; i <= s; ++i) {
        // The last vertex takes endAngle itself, so rounding in delta cannot shift the end of the
        // arc.
        const float angle = i < s ? startAngle + float(i) * delta : endAngle;
        const float c = float(std::cos(double(angle)));
        const float sn = float(std::sin(double(angle)));
        primitivesFlatVertex(v[i], ca + radius * c, cb + radius * sn, level, axis);
    }
    mesh.resizeLineArray(s);
    MeshLine* l = mesh.getLines();
    for (int32_t i = 0; i < s; ++i)
        primitivesSetLine(l[i], i, i + 1);
    primitivesDropStaleIndices(mesh);
}

// Sets up UVs and triangles for a strip of vertex pairs, the even vertex at radius0 and the odd
// one at radius1. Fewer than one pair leaves the mesh untouched.
void constructAnnularArc(float radius0, float radius1, double sweep, int pairs, CompactMesh& mesh)
{
    if (pairs < 1)
        return;
    mesh.resizeVertexArray(2 * pairs);
    mesh.allocNormalArray();
    mesh.allocUVArray();
    MeshUV* uv = mesh.getUVs();
    const float du = pairs > 1 ? float(1.0 / double(pairs - 1)) : 0.0f;
    for (int k = 0; k < pairs; ++k) {
        const float u = float(k) * du;
        uv[2 * k].set(u, 0.0f);
        uv[2 * k + 1].set(u, 1.0f);
    }
    // Three pairs give 6 vertices and 4 triangles. updateAnnularArc recognises the strip by this
    // difference of two.
    mesh.resizeTriangleArray(2 * pairs - 2);
    MeshTriangle* t = mesh.getTriangles();
    for (int k = 0; k + 1 < pairs; ++k) {
        primitivesSetTriangle(t[2 * k], 2 * k, 2 * k + 2, 2 * k + 1);
        primitivesSetTriangle(t[2 * k + 1], 2 * k + 1, 2 * k + 2, 2 * k + 3);
    }
    primitivesDropStaleIndices(mesh);
    // Must come after the resizing, because it checks the vertex and triangle counts. It also
    // writes the positions and normals, which are not set before this call.
    updateAnnularArc(radius0, radius1, sweep, mesh);
}

// Moves an existing strip to new radii and a new sweep, leaving triangles and UVs as they are, so
// an arc can be changed without rebuilding it.
void updateAnnularArc(float radius0, float radius1, double sweep, CompactMesh& mesh)
{
    const int32_t nv = mesh.getNumVertices();
    // Only the counts are tested, so the caller must pass a mesh with the pair layout of
    // constructAnnularArc.
    if (nv % 2 != 0 || nv != mesh.getNumTriangles() + 2)
        return;
    mesh.allocNormalArray();
    MeshVertex* v = mesh.getVertices();
    MeshNormal* n = mesh.getNormals();
    // A single pair has no angle step; it stays on the x axis.
    const float perVertex = nv > 2 ? float(sweep / double(nv - 2)) : 0.0f;
    for (int32_t k = 0; 2 * k < nv; ++k) {
        const float theta = perVertex * float(2 * k);
        const float c = float(std::cos(double(theta)));
        const float s = float(std::sin(double(theta)));
        v[2 * k].set(radius0 * c, radius0 * s, 0.0f);
        v[2 * k + 1].set(radius1 * c, radius1 * s, 0.0f);
    }
    // For a positive sweep with radius1 larger than radius0 the triangles run clockwise seen from
    // +z, so the normal that fits them points to -z.
    const float nz = sweep >= 0.0 ? -1.0f : 1.0f;
    for (int32_t i = 0; i < nv; ++i)
        n[i].set(0.0f, 0.0f, nz);
    // Tells the mesh that vertices moved and normals changed. This comes last, when both arrays
    // hold their final values.
    MeshModification m(&mesh, MeshModification::eTransformed);
    m.normalsModified();
    mesh.modified(m);
}

void constructSphere(const krLinear::Point& centre, float radius, int n, CompactMesh& mesh)
{
    if (n < 1) {
        primitivesEmpty(mesh);
        return;
    }
    // There are m vertices on each of r rings, plus two poles. For n = 1 that is one ring of 4, so
    // 6 vertices and 8 triangles, an octahedron.
    const int32_t m = 4 * n;
    const int32_t r = 2 * n - 1;
    const int32_t c = m * r;
    mesh.resizeVertexArray(c + 2);
    mesh.allocNormalArray();
    mesh.deleteUVs();
    MeshVertex* v = mesh.getVertices();
    MeshNormal* nrm = mesh.getNormals();
    v[0].set(static_cast<const double*>(centre + krLinear::Vector(0.0, 0.0, double(radius))));
    nrm[0].set(0.0f, 0.0f, 1.0f);
    v[1].set(static_cast<const double*>(centre - krLinear::Vector(0.0, 0.0, double(radius))));
    nrm[1].set(0.0f, 0.0f, -1.0f);
    // One step serves both angles: 2n steps lead from pole to pole and 4n steps once around.
    const double e = kPrimitivesPi / (2.0 * double(n));
    // Vertices 0 and 1 are the poles, and ring k starts at 2 + (k - 1) * m. Adding m lets j = -1
    // wrap to the last vertex of the ring: for n = 1, at(1, -1) is 5.
    auto at = [m](int32_t k, int32_t j) { return 2 + (k - 1) * m + (j + m) % m; };
    for (int32_t k = 1; k <= r; ++k) {
        const double theta = double(k) * e;
        for (int32_t j = 0; j < m; ++j) {
            const double phi = double(j) * e;
            // phi starts at the y axis and turns towards x, so j increases clockwise seen from +z.
            // The triangles below depend on this to face outwards.
            const krLinear::Vector d(std::sin(theta) * std::sin(phi), std::sin(theta) * std::cos(phi),
                                     std::cos(theta));
            nrm[at(k, j)].set(static_cast<const double*>(d));
            v[at(k, j)].set(static_cast<const double*>(centre + double(radius) * d));
        }
    }
    // The two caps have m triangles each and the r - 1 bands 2m each, which adds up to 2 * m * r =
    // 2 * c.
    mesh.resizeTriangleArray(2 * c);
    MeshTriangle* t = mesh.getTriangles();
    int32_t next = 0;
    for (int32_t j = 0; j < m; ++j)
        primitivesSetTriangle(t[next++], 0, at(1, j), at(1, j - 1));
    // Each band joins ring k to ring k + 1 with two triangles per step. With a single ring there
    // is no band, and the caps meet at the ring.
    for (int32_t k = 1; k < r; ++k) {
        for (int32_t j = 0; j < m; ++j) {
            primitivesSetTriangle(t[next++], at(k, j - 1), at(k, j), at(k + 1, j));
            primitivesSetTriangle(t[next++], at(k, j - 1), at(k + 1, j), at(k + 1, j - 1));
        }
    }
    for (int32_t j = 0; j < m; ++j)
        primitivesSetTriangle(t[next++], at(r, j), 1, at(r, j - 1));
    primitivesDropStaleIndices(mesh);
}

void constructCuboid(const float ranges[3][2], CompactMesh& mesh)
{
    // Four corners per face, in the order of the normals. In each code bit 0 picks the end in x,
    // bit 1 in y and bit 2 in z, so 1, 5, 3, 7 all lie at the upper x end. Corners are repeated in
    // each face they touch because each face needs its own normal.
    static const int codes[24] = {1, 5, 3, 7, 4, 0, 6, 2, 2, 3, 6, 7, 4, 5, 0, 1, 5, 4, 7, 6, 0, 1, 2, 3};
    static const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    mesh.resizeVertexArray(24);
    mesh.allocNormalArray();
    mesh.deleteUVs();
    MeshVertex* v = mesh.getVertices();
    MeshNormal* n = mesh.getNormals();
    for (int i = 0; i < 24; ++i) {
        const int code = codes[i];
        v[i].set(ranges[0][code & 1], ranges[1][(code >> 1) & 1], ranges[2][(code >> 2) & 1]);
        n[i].set(normals[i / 4]);
    }
    mesh.resizeTriangleArray(12);
    MeshTriangle* t = mesh.getTriangles();
    for (int f = 0; f < 6; ++f) {
        // The two triangles share the diagonal between the second and third corner. Changing the
        // order of codes would turn faces inwards: with ascending ranges, corners 3, 5, 1 of the
        // first face point to +x.
        primitivesSetTriangle(t[2 * f], 4 * f + 2, 4 * f + 1, 4 * f);
        primitivesSetTriangle(t[2 * f + 1], 4 * f + 1, 4 * f + 2, 4 * f + 3);
    }
    primitivesDropStaleIndices(mesh);
}

void constructCube(const float range[2], CompactMesh& mesh)
{
    const float ranges[3][2] = {{range[0], range[1]}, {range[0], range[1]}, {range[0], range[1]}};
    constructCuboid(ranges, mesh);
}

void constructBoxEdgeLineStrips(const BoundingBox& box, CompactMesh& mesh)
{
    // Four strips of four corners give three edges each. Together they contain each of the 12
    // pairs of numbers that differ in one bit exactly once, so no edge is drawn twice.
    static const int32_t strips[16] = {0, 1, 5, 7, 2, 0, 4, 5, 1, 3, 2, 6, 3, 7, 6, 4};
    mesh.resizeVertexArray(8);
    MeshVertex* v = mesh.getVertices();
    for (int k = 0; k < 8; ++k) {
        float c[3];
        box.getPoint(k, c);
        v[k].set(c);
    }
    mesh.resizeLineStripArrays(16, 4);
    int32_t* p = mesh.getLineStripPoints();
    for (int i = 0; i < 16; ++i)
        p[i] = strips[i];
    int32_t* len = mesh.getLineStripLengths();
    for (int i = 0; i < 4; ++i)
        len[i] = 4;
    primitivesDropStaleIndices(mesh);
}

void constructLineSegment(const krLinear::Point& p, const krLinear::Point& q, CompactMesh& mesh)
{
    mesh.resizeVertexArray(2);
    MeshVertex* v = mesh.getVertices();
    v[0].set(static_cast<const double*>(p));
    v[1].set(static_cast<const double*>(q));
    mesh.resizeLineArray(1);
    primitivesSetLine(mesh.getLines()[0], 0, 1);
    primitivesDropStaleIndices(mesh);
}

// The segment always runs from the origin to origin + direction. tStart and tEnd do not trim it,
// they are stored as the attribute T at the two ends.
void constructLineSegment(const krLinear::ParamLine& line, CompactMesh& mesh, float tStart, float tEnd)
{
    constructLineSegment(line.origin, line.origin + line.direction, mesh);
    MeshAttributes* t = mesh.getAttributes("T");
    // An attribute of one float per vertex is reused. One with another dimension is replaced,
    // because the two writes below need exactly that layout.
    if (!t || t->getDimension() != 1) {
        mesh.deleteAttributes("T");
        t = mesh.allocAttributes("T", 1);
    }
    float* f = t->asFloat();
    f[0] = tStart;
    f[1] = tEnd;
}

kr::Reference<CompactMesh> constructLineStrip(const kr::vector<krLinear::Point>& points, bool closed)
{
    return primitivesLineStrip(points, closed);
}

kr::Reference<CompactMesh> constructLineStrip(const kr::vector<krLinear::Point2>& points, bool closed)
{
    return primitivesLineStrip(points, closed);
}

kr::Reference<CompactMesh> constructLineStrip(const kr::vector<krLinear::Point2Flt>& points, bool closed)
{
    return primitivesLineStrip(points, closed);
}

kr::Reference<CompactMesh> constructInfiniteLine(const krLinear::Line& line)
{
    kr::Reference<CompactMesh> mesh(new CompactMesh(3, nullptr));
    MeshVertex* v = mesh->getVertices();
    const krLinear::Vector d(line.direction);
    // Homogeneous coordinates: the ends hold the negative and positive direction with weight 0,
    // which means points at infinity, and the origin between them has weight 1. Code that ignores
    // W would read the ends as ordinary points.
    v[0].set(float(-d[0]), float(-d[1]), float(-d[2]));
    v[1].set(static_cast<const double*>(line.origin));
    v[2].set(static_cast<const double*>(d));
    mesh->resizeLineArray(2);
    primitivesSetLine(mesh->getLines()[0], 0, 1);
    primitivesSetLine(mesh->getLines()[1], 1, 2);
    float* w = mesh->allocAttributes("W", 1)->asFloat();
    w[0] = 0.0f;
    w[1] = 1.0f;
    w[2] = 0.0f;
    return mesh;
}

kr::Reference<CompactMesh> constructPolygonFromConvexBoundary(const Polyline2d& boundary)
{
    Polyline2d ring(boundary);
    int32_t n = ring.getNumVertices();
    // A closed boundary contributes all its vertices but the last. With fewer than three left the
    // mesh has vertices but no triangles.
    if (ring.getClosed())
        --n;
    kr::Reference<CompactMesh> mesh(new CompactMesh(n, nullptr));
    MeshVertex* v = mesh->getVertices();
    for (int32_t i = 0; i < n; ++i) {
        const krLinear::Point2& p = ring.getVertex(i).point;
        v[i].set(float(p[0]), float(p[1]), 0.0f);
    }
    fanTriangulateConvex(*mesh, 0);
    return mesh;
}

void addUniformNormals(CompactMesh& mesh, const krLinear::Vector& direction)
{
    mesh.allocNormalArray();
    MeshNormal* n = mesh.getNormals();
    if (!n)
        return;
    const krLinear::Normal unit(direction);
    float c[3] = {0.0f, 0.0f, 0.0f};
    // If no valid unit vector comes out of the direction, every vertex gets a zero normal.
    if (unit.isValid()) {
        c[0] = float(unit[0]);
        c[1] = float(unit[1]);
        c[2] = float(unit[2]);
    }
    for (int32_t i = 0; i < mesh.getNumVertices(); ++i)
        n[i].set(c);
}

void fanTriangulateConvex(CompactMesh& mesh, int apex)
{
    const int32_t nv = mesh.getNumVertices();
    // With fewer than three vertices the mesh returns unchanged, including triangles it already
    // has.
    if (nv - 2 <= 0)
        return;
    mesh.resizeTriangleArray(nv - 2);
    MeshTriangle* t = mesh.getTriangles();
    // Brings every apex into range, negative ones too: with 5 vertices, -1 becomes 4 and the
    // triangles are 4 0 1, 4 1 2 and 4 2 3.
    const int32_t a = ((apex % nv) + nv) % nv;
    for (int32_t i = 0; i < nv - 2; ++i)
        primitivesSetTriangle(t[i], a, (a + 1 + i) % nv, (a + 2 + i) % nv);
}

// Returns a mesh made with new that the caller has to delete.
TopoMesh* constructOctahedron(double radius, const krLinear::ParamPlane& plane)
{
    const krLinear::Vector nz(plane.normal);
    krLinear::Vector u = plane.u;
    krLinear::Vector w = plane.v;
    // The axes are normalised copies, so radius alone sets the distance of the ring vertices,
    // however long the plane's own vectors are.
    u.normalize();
    w.normalize();
    auto* mesh = new TopoMesh;
    const krLinear::Point& o = plane.origin;
    const TopoMeshVertex top = mesh->allocVertex(o + radius * nz);
    const TopoMeshVertex bottom = mesh->allocVertex(o - radius * nz);
    // The equator counter-clockwise seen from the top.
    const TopoMeshVertex ring[4] = {mesh->allocVertex(o + radius * u), mesh->allocVertex(o + radius * w),
                                    mesh->allocVertex(o - radius * u), mesh->allocVertex(o - radius * w)};
    // The lower triangles take the ring in reverse, so they face away from the centre like the
    // upper ones, and neighbouring faces run along their shared edge in opposite directions.
    for (int i = 0; i < 4; ++i) {
        mesh->allocTriangle(top, ring[i], ring[(i + 1) % 4]);
        mesh->allocTriangle(bottom, ring[(i + 1) % 4], ring[i]);
    }
    return mesh;
}

krLinear::Point edgeMidpoint(const TopoMeshEdge& edge)
{
    const krLinear::Point a = edge.firstVertex().point();
    const krLinear::Point b = edge.secondVertex().point();
    return krLinear::Point(0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2]));
}

TopoMesh* constructSubdividedOctahedron(const krLinear::ParamPlane& plane, int levels, double radius)
{
    TopoMesh* mesh = constructOctahedron(radius, plane);
    const krLinear::Point& o = plane.origin;
    auto onSphere = [&](const krLinear::Point& p) {
        krLinear::Vector d = p - o;
        // A point at the centre has no direction to push it along, so it stays where it is.
        if (!d.normalize())
            return p;
        return o + radius * d;
    };
    // Each face is replaced by one quad per side. The 8 triangles become 24 quads after one level
    // and 96 after two, while zero levels return the plain octahedron.
    for (int level = 0; level < levels; ++level) {
        // Built afresh each level: corners first, then per face its edge
        // points (shared with the twin face) and its face point.
        TopoMesh refined;
        std::map<TopoMeshVertexData*, TopoMeshVertex> corners;
        for (TopoMeshVertex v = mesh->firstVertex(); v.data(); v = v.nextInMesh())
            corners[v.data()] = refined.allocVertex(v.point());
        std::map<TopoMeshEdgeData*, TopoMeshVertex> edgePoints;
        auto edgePoint = [&](TopoMeshEdge e) {
            auto found = edgePoints.find(e.data());
            if (found != edgePoints.end())
                return found->second;
            const TopoMeshVertex p = refined.allocVertex(onSphere(edgeMidpoint(e)));
            edgePoints[e.data()] = p;
            // Entered under the twin as well, so the neighbouring face finds this vertex.
            // Otherwise each side would create its own and the faces would come apart along the
            // edge.
            if (e.twin().data())
                edgePoints[e.twin().data()] = p;
            return p;
        };
        for (TopoMeshFace f = mesh->firstFace(); f.data(); f = f.nextInMesh()) {
            const TopoMeshVertex centre = refined.allocVertex(onSphere(f.centroid()));
            TopoMeshEdge e = f.firstEdge();
            do {
                const TopoMeshVertex in = edgePoint(e.prev());
                const TopoMeshVertex out = edgePoint(e);
                // One quad per corner: the corner, the point on the outgoing edge, the face point
                // and the point on the incoming edge. This order keeps the winding of the old
                // face.
                refined.allocQuad(corners[e.firstVertex().data()], out, centre, in);
                e = e.next();
            } while (e.data() != f.firstEdge().data());
        }
        // Puts the finer mesh behind the pointer that is returned. The coarse one goes away with
        // refined at the end of the round, so the maps keyed by its records must not outlive the
        // round.
        mesh->swap(refined);
    }
    return mesh;
}

MeshPtInside::MeshPtInside(const CompactMesh& mesh, const Octree& octree, const OctreeTris& tris, double tolerance)
    : m_mesh(mesh), m_octree(octree), m_tris(tris), m_closest(mesh, octree, tris), m_tolerance(tolerance)
{
    meshBoundingBox(mesh, m_box);
}

// The closest-point search is set up anew from the same mesh, octree and triangle sets, while the
// box and the tolerance are copied.
MeshPtInside::MeshPtInside(const MeshPtInside& other)
    : m_mesh(other.m_mesh),
      m_octree(other.m_octree),
      m_tris(other.m_tris),
      m_closest(other.m_mesh, other.m_octree, other.m_tris),
      m_box(other.m_box),
      m_tolerance(other.m_tolerance)
{
}

MeshPtInside::~MeshPtInside() = default;

// Rejects by bounding box first, then finds the closest surface point, and last decides by the
// side of the surface on which p lies. The normals, or the winding if there are none, must point
// outwards for the answer to hold.
MeshPtInside::Result MeshPtInside::evaluate(const krLinear::Point& p)
{
    const krLinear::PointFlt pf(p);
    const float* lo = m_box.min();
    const float* hi = m_box.max();
    // Written as a negated test so that a NaN coordinate also counts as outside. A point beyond
    // the box is outside even when it is nearer to the surface than the tolerance.
    for (int k = 0; k < 3; ++k)
        if (!(pf[k] >= lo[k] && pf[k] <= hi[k]))
            return outside;
    MeshCoord q;
    const double distance = m_closest.compute(p, &q);
    // A negative triangle means that no closest point was found, so there is no surface to compare
    // with.
    if (q.triangle < 0)
        return outside;
    if (distance < m_tolerance)
        return onSurface;
    const float* vertices = m_mesh.getVerticesRaw();
    const int32_t* triangles = m_mesh.getTrianglesRaw();
    const krLinear::Point at = q.evaluate(vertices, triangles);
    krLinear::Vector normal;
    const float* normals = m_mesh.getNormalsRaw();
    const int32_t* corner = triangles + 3 * size_t(q.triangle);
    if (normals) {
        const double w[3] = {q.w0, q.w1, q.w2};
        // Blends the corner normals with the weights of the closest point. The sum is not
        // normalised, because only the sign of the product below matters.
        normal = krLinear::Vector(0.0, 0.0, 0.0);
        for (int k = 0; k < 3; ++k) {
            const float* nk = normals + 3 * size_t(corner[k]);
            normal += w[k] * krLinear::Vector(double(nk[0]), double(nk[1]), double(nk[2]));
        }
    } else {
        const MeshVertex* mv = m_mesh.getVertices();
        const krLinear::Point c0 = mv[corner[0]].asPoint();
        normal = krLinear::cross(mv[corner[1]].asPoint() - c0, mv[corner[2]].asPoint() - c0);
    }
    // For a face at z = 1 with normal +z, a point at z = 0.5 gives +0.5 and is inside, while one
    // at z = 1.5 gives -0.5 and is outside. A product of exactly zero counts as inside.
    return krLinear::dot(at - p, normal) < 0.0 ? outside : inside;
}

bool meshRayTriIntersect(const CompactMesh& mesh, int triangle, const krLinear::Line& ray, krLinear::Point& hit)
{
    if (triangle < 0 || triangle >= mesh.getNumTriangles())
        return false;
    const float* v = mesh.getVerticesRaw();
    const MeshTriangle& t = mesh.getTriangles()[triangle];
    const double dir[3] = {ray.direction[0], ray.direction[1], ray.direction[2]};
    // The test uses the origin in single precision, but the hit is evaluated on the original ray
    // in double precision.
    const krLinear::PointFlt origin(ray.origin);
    double s, a, b;
    if (!intersectRayTriangle(dir, static_cast<const float*>(origin), v + 3 * size_t(t[0]), v + 3 * size_t(t[1]),
                              v + 3 * size_t(t[2]), s, a, b))
        return false;
    // A half-line: what lies behind its origin is not picked.
    if (s < 0.0)
        return false;
    // hit is written only here, so a miss leaves the caller's value unchanged.
    hit = ray.eval(s);
    return true;
}

bool meshRayTriIntersect(const CompactMesh& mesh, int triangle, const krLinear::Line& ray, krLinear::PointFlt& hit)
{
    krLinear::Point p;
    if (!meshRayTriIntersect(mesh, triangle, ray, p))
        return false;
    hit = krLinear::PointFlt(p);
    return true;
}

// Returns the first hit met in walking the octree, which need not be the one nearest to the ray's
// origin. Candidates are the triangles around vertices in the leaves the frustum reaches. On a
// miss neither hit nor triangle is written.
bool meshRayIntersect(const CompactMesh& mesh, const Octree& octree, const MeshAdjTris& adjacency,
                      const Frustum& pickFrustum, krLinear::PointFlt& hit, int* triangle)
{
    krOS::StopWatch watch;
    watch.start();
    const krLinear::Line ray = pickFrustum.getRay();
    const int32_t numVertices = mesh.getNumVertices();
    const int32_t numTriangles = mesh.getNumTriangles();
    // Both sets span the whole pick, since a triangle can be reached from three vertices, possibly
    // in different leaves, and should be tested once.
    BitVector seenVertices(numVertices);
    BitVector seenTriangles(numTriangles);
    const int32_t* remap = octree.getRemap();
    for (OctreeIntersectIt it(octree, pickFrustum); it.valid(); it.next()) {
        const OctreeIterator node = it.get();
        // Only leaves are read, so vertices are not gathered again from the nodes above them.
        if (!node.isLeaf())
            continue;
        int first = 0, end = 0;
        node.getVertexRange(first, end);
        for (int i = first; i < end; ++i) {
            const int32_t v = remap[i];
            // remap turns a position in the octree's order into a mesh vertex number. The range
            // test has to come before the bit test, which needs a valid index. The triangle
            // numbers below are treated the same way.
            if (v < 0 || v >= numVertices || seenVertices.isBitSet(v))
                continue;
            seenVertices.setBit(v);
            const int32_t n = adjacency.numTris(v);
            const int32_t* around = adjacency.triIndices(v);
            for (int32_t k = 0; k < n; ++k) {
                const int32_t t = around[k];
                if (t < 0 || t >= numTriangles || seenTriangles.isBitSet(t))
                    continue;
                seenTriangles.setBit(t);
                if (meshRayTriIntersect(mesh, t, ray, hit)) {
                    // The triangle number is optional, so callers that want just the point may
                    // pass null.
                    if (triangle)
                        *triangle = t;
                    debugChannel().print("meshRayIntersect:  (%f,%f,%f) %f s\n", double(hit[0]), double(hit[1]),
                                         double(hit[2]), watch.stop());
                    return true;
                }
            }
        }
    }
    debugChannel().print("meshRayIntersect:  no intersection %f s\n", watch.stop());
    return false;
}

}  // namespace krGeom
