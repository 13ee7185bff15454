// Canvas shapes and the queries on closed meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Base/Linear/Matrix.h"
#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryDefinitions/Frustum.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshModification.h"
#include "GeometryDefinitions/Octree.h"
#include "GeometryDefinitions/Polyline.h"
#include "GeometryDefinitions/TopoMesh.h"

using namespace krGeom;
using krLinear::Point;
using krLinear::Vector;

namespace {

const double kPrimPi = 3.14159265358979323846;

// Keeps a record of every modification announced to the mesh, so a test can check how many there
// were and what they said. The values are copied out because the MeshModification belongs to the
// caller and is only lent for the length of the call.
class NoticedMesh : public CompactMesh {
public:
    void modified(MeshModification& m) override
    {
        // The notice is stored before the base class handles it, so the record shows the
        // announcement as it arrived. The base call must stay, or the mesh would behave
        // differently from a plain CompactMesh.
        notices.push_back({m.getType(), m.areNormalsModified(), m.areUVsValid()});
        CompactMesh::modified(m);
    }
    struct Notice {
        MeshModification::Type type;
        bool normals, uvsValid;
    };
    std::vector<Notice> notices;
};

// Reads three packed floats at offset 3 * i and returns them by value, so one EXPECT_EQ compares a
// whole vertex exactly and prints it on failure. The index is not checked; callers assert the
// vertex count first where it matters.
std::vector<float> vertexAt(const CompactMesh& m, int32_t i)
{
    const float* v = m.getVerticesRaw() + 3 * i;
    return {v[0], v[1], v[2]};
}

std::vector<int32_t> triangleAt(const CompactMesh& m, int32_t i)
{
    const int32_t* t = m.getTrianglesRaw() + 3 * i;
    return {t[0], t[1], t[2]};
}

// Cross product of two sides from the first corner. It points to the side from which the corners
// run counterclockwise, and its length is twice the area, not one. Callers use its sign or compare
// it with zero, so it is left unnormalized.
Vector geometricNormal(const CompactMesh& m, int32_t t)
{
    const MeshTriangle& tri = m.getTriangles()[t];
    const Point a = m.getVertices()[tri[0]].asPoint();
    const Point b = m.getVertices()[tri[1]].asPoint();
    const Point c = m.getVertices()[tri[2]].asPoint();
    return krLinear::cross(b - a, c - a);
}

// Each triangle's winding agrees with the stored normals of its corners.
void expectWindingFollowsNormals(const CompactMesh& m)
{
    // The mesh must have normals, since they are read without a null check. A mesh with no
    // triangles passes without testing anything, so the triangle count needs its own check where
    // it matters.
    for (int32_t t = 0; t < m.getNumTriangles(); ++t) {
        const Vector g = geometricNormal(m, t);
        for (int k = 0; k < 3; ++k) {
            const Vector n = m.getNormals()[m.getTriangles()[t][k]].asVector();
            // The strict comparison also rejects a collapsed triangle, whose cross product is
            // zero.
            EXPECT_GT(krLinear::dot(g, n), 0.0) << "triangle " << t;
        }
    }
}

// Every directed edge of a closed, consistently wound surface appears once
// and its reverse once.
void expectClosedAndOriented(const CompactMesh& m)
{
    // The key is the ordered pair of vertex indices, so 3 to 5 and 5 to 3 are separate entries.
    // Matching goes by index and not by position: a cuboid that stores its corners once per face
    // would fail here although it looks closed.
    std::map<std::pair<int32_t, int32_t>, int> edges;
    for (int32_t t = 0; t < m.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
            ++edges[{m.getTriangles()[t][k], m.getTriangles()[t][(k + 1) % 3]}];
    for (const auto& e : edges) {
        // A count of two means that two triangles run along the edge in the same direction, so one
        // of them is flipped or a third triangle shares the edge.
        EXPECT_EQ(e.second, 1);
        EXPECT_EQ(edges.count({e.first.second, e.first.first}), 1u);
    }
}

}  // namespace

// The first coordinate varies fastest, so the vertices run row by row and not round the outline.
// That is why the second triangle is 3, 2, 1: going (1,1), (-1,1), (1,-1) is counterclockwise seen
// from +z, as 0, 1, 2 is.
TEST(MeshPrimitivesFlat, SquareInTheXYPlane)
{
    CompactMesh m;
    const float range[2] = {-1, 1};
    constructSquare(range, 0, 2, m, true);
    ASSERT_EQ(m.getNumVertices(), 4);
    EXPECT_EQ(vertexAt(m, 0), (std::vector<float>{-1, -1, 0}));
    EXPECT_EQ(vertexAt(m, 1), (std::vector<float>{1, -1, 0}));
    EXPECT_EQ(vertexAt(m, 2), (std::vector<float>{-1, 1, 0}));
    EXPECT_EQ(vertexAt(m, 3), (std::vector<float>{1, 1, 0}));
    const float uvs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(m.getNormals()[k].z, 1.0f);
        EXPECT_EQ(m.getUVs()[k].u, uvs[k][0]);
        EXPECT_EQ(m.getUVs()[k].v, uvs[k][1]);
    }
    ASSERT_EQ(m.getNumTriangles(), 2);
    EXPECT_EQ(triangleAt(m, 0), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(triangleAt(m, 1), (std::vector<int32_t>{3, 2, 1}));
}

// The u range runs along axis + 1 and the v range along axis + 2, both modulo 3. For axis 1 the
// last vertex is therefore x = 7, y = 4, z = 3. Unequal ranges make a swap of u and v show up,
// which a square would hide.
TEST(MeshPrimitivesFlat, EveryAxisKeepsARightHandedFrame)
{
    const float u[2] = {2, 3};
    const float v[2] = {5, 7};
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        CompactMesh m;
        constructRectangle(u, v, 4, axis, m, false);
        const std::vector<float> last = vertexAt(m, 3);
        EXPECT_EQ(last[size_t((axis + 1) % 3)], 3.0f);
        EXPECT_EQ(last[size_t((axis + 2) % 3)], 7.0f);
        EXPECT_EQ(last[size_t(axis)], 4.0f);
        EXPECT_EQ(m.getUVs(), nullptr);
        expectWindingFollowsNormals(m);
        EXPECT_EQ(m.getNormals()[0].asVector()[axis], 1.0);
    }
    // A bad axis builds nothing.
    CompactMesh m;
    // Valid axes are 0 to 2. The mesh is fresh, so a vertex count of zero shows that the call
    // returned before filling anything.
    constructRectangle(u, v, 4, 3, m, true);
    EXPECT_EQ(m.getNumVertices(), 0);
}

// Here the vertices go round the outline, unlike the axis-aligned rectangle: vertex 2 is the
// corner opposite the origin, (1,2,3) + (2,0,0) + (0,0,3) = (3,2,6), and vertex 3 has UV (0,1).
// The normal follows u cross v, which is (0,-6,0) and so points along -y.
TEST(MeshPrimitivesFlat, RectangleOfAPlaneAndTheCorner)
{
    const krLinear::ParamPlane plane(Point(1, 2, 3), Vector(2, 0, 0), Vector(0, 0, 3), false);
    CompactMesh m;
    constructRectangle(plane, m);
    EXPECT_EQ(vertexAt(m, 2), (std::vector<float>{3, 2, 6}));
    EXPECT_EQ(m.getUVs()[3].u, 0.0f);
    EXPECT_EQ(m.getUVs()[3].v, 1.0f);
    EXPECT_EQ(triangleAt(m, 1), (std::vector<int32_t>{2, 3, 0}));
    expectWindingFollowsNormals(m);
    EXPECT_NEAR(m.getNormals()[0].y, -1.0f, 1e-7);

    // An L shape with its inner corner at (1, 0.5), stored as vertex 5. UVs are interpolated over
    // the full ranges: x = 1 is a quarter of 0 to 4, giving 10 + 0.25 * 10 = 12.5, and y = 0.5 is
    // a quarter of 0 to 2, giving -0.25. The v range runs downwards, so a reversed range must work
    // too.
    const float xr[2] = {0, 4}, yr[2] = {0, 2}, corner[2] = {1, 0.5f};
    const float uvU[2] = {10, 20}, uvV[2] = {0, -1};
    CompactMesh l;
    constructRectangularCorner(xr, yr, corner, l, true, uvU, uvV);
    ASSERT_EQ(l.getNumVertices(), 6);
    EXPECT_EQ(vertexAt(l, 0), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(vertexAt(l, 4), (std::vector<float>{0, 0.5f, 0}));
    EXPECT_EQ(vertexAt(l, 5), (std::vector<float>{1, 0.5f, 0}));
    EXPECT_FLOAT_EQ(l.getUVs()[5].u, 12.5f);
    EXPECT_FLOAT_EQ(l.getUVs()[5].v, -0.25f);
    EXPECT_EQ(l.getUVs()[2].u, 20.0f);
    EXPECT_EQ(triangleAt(l, 3), (std::vector<int32_t>{5, 3, 4}));
    expectWindingFollowsNormals(l);
}

// A mesh can be refilled by another shape, and its old line indices may then point past the new
// vertex array. The constructor has to drop such lines but keep those that still fit.
TEST(MeshPrimitivesFlat, RefillingDropsIndicesPastTheNewVertices)
{
    CompactMesh m;
    // With n = 2 the sphere has 26 vertices, so a line to vertex 20 is valid now and out of range
    // once the square leaves only four.
    constructSphere(Point(0, 0, 0), 1, 2, m);
    m.resizeLineArray(1);
    m.getLines()[0][0] = 1;
    m.getLines()[0][1] = 20;
    const float range[2] = {0, 1};
    constructSquare(range, 0, 2, m, false);
    EXPECT_EQ(m.getNumTriangles(), 2);
    EXPECT_EQ(m.getNumLines(), 0);
    // Lines that still fit stay as they were.
    m.resizeLineArray(1);
    m.getLines()[0][0] = 1;
    m.getLines()[0][1] = 3;
    constructSquare(range, 0, 2, m, false);
    EXPECT_EQ(m.getNumLines(), 1);
}

// The two shapes close differently. The circle stores its first point again as the last vertex, so
// four segments need five vertices and the strip simply counts up. The disk stores each rim point
// once, after the centre at index 0, and its last triangle wraps back to vertex 1.
TEST(MeshPrimitivesRound, CircleDiskAndArc)
{
    CompactMesh c;
    constructCircle(Point(0, 0, 0), 1, 2, 4, c);
    ASSERT_EQ(c.getNumVertices(), 5);
    const float expected[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(vertexAt(c, i)[0], expected[i][0], 1e-7);
        EXPECT_NEAR(vertexAt(c, i)[1], expected[i][1], 1e-7);
    }
    EXPECT_EQ(c.getNormals(), nullptr);
    // The repeated vertex must have the same u bit for bit, so the comparison is exact although
    // the positions above are allowed a small error.
    EXPECT_EQ(c.getUVs()[4].u, c.getUVs()[0].u);
    EXPECT_FLOAT_EQ(c.getUVs()[1].v, 1.0f);
    ASSERT_EQ(c.getNumLineStrips(), 1);
    EXPECT_EQ(std::vector<int32_t>(c.getLineStripPoints(), c.getLineStripPoints() + 5),
              (std::vector<int32_t>{0, 1, 2, 3, 4}));

    CompactMesh d;
    constructDisk(Point(0, 0, 5), 2, 2, 3, d);
    ASSERT_EQ(d.getNumTriangles(), 3);
    EXPECT_EQ(triangleAt(d, 0), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(triangleAt(d, 1), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(triangleAt(d, 2), (std::vector<int32_t>{0, 3, 1}));
    EXPECT_EQ(vertexAt(d, 0), (std::vector<float>{0, 0, 5}));
    EXPECT_EQ(d.getUVs()[0].u, 0.5f);
    expectWindingFollowsNormals(d);

    // On the x axis the circle lies in the y-z plane: y takes the cosine.
    CompactMesh x;
    constructCircle(Point(7, 0, 0), 1, 0, 4, x);
    EXPECT_EQ(vertexAt(x, 0), (std::vector<float>{7, 1, 0}));
}

// The segment count follows from the swept angle times perPi over pi, whatever the direction: a
// quarter turn at 8 gives 4, while 0.1 gives about 0.25 and so no segment.
TEST(MeshPrimitivesRound, ArcSegmentCounts)
{
    struct Case {
        float start, end;
        int perPi;
        int32_t segments;
    };
    const Case cases[] = {
        {0.0f, float(kPrimPi / 2), 8, 4},
        {0.0f, 0.1f, 8, 0},
        {0.0f, float(kPrimPi), 3, 3},
        {float(kPrimPi / 2), 0.0f, 8, 4},  // backwards
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.segments);
        CompactMesh a;
        constructArc(Point(0, 0, 0), 2, k.start, k.end, 2, k.perPi, a);
        ASSERT_EQ(a.getNumLines(), k.segments);
        ASSERT_EQ(a.getNumVertices(), k.segments + 1);
        const std::vector<float> last = vertexAt(a, k.segments);
        // The last vertex must come straight from the end angle and not from summed steps, so that
        // arcs meet exactly. The test repeats the same rounding, cosine to float before
        // multiplying by the radius, to be able to compare for equality.
        EXPECT_EQ(last[0], 2.0f * float(std::cos(double(k.end))));
        EXPECT_EQ(last[1], 2.0f * float(std::sin(double(k.end))));
        for (int32_t i = 0; i < k.segments; ++i) {
            EXPECT_EQ(a.getLines()[i][0], i);
            EXPECT_EQ(a.getLines()[i][1], i + 1);
        }
        // With no segments the single vertex is the end point, not the start. For the 0.1 case its
        // x is about 1.990, which would fail against the start value of 2.
        if (k.segments > 0) {
            EXPECT_NEAR(vertexAt(a, 0)[0], 2.0 * std::cos(double(k.start)), 1e-6);
        }
    }
}

// Vertices come in pairs, inner then outer, one pair for each angle: here 0, 45 and 90 degrees. u
// follows the sweep and v goes from inner to outer, so vertex 3, the outer point of the middle
// pair, has UV (0.5, 1). A positive sweep is wound clockwise seen from +z, hence normals along -z.
TEST(MeshPrimitivesRound, AnnularArcAndItsUpdate)
{
    NoticedMesh m;
    constructAnnularArc(1, 2, kPrimPi / 2, 3, m);
    ASSERT_EQ(m.getNumVertices(), 6);
    ASSERT_EQ(m.getNumTriangles(), 4);
    const double r = std::sqrt(0.5);
    const double expected[6][2] = {{1, 0}, {2, 0}, {r, r}, {2 * r, 2 * r}, {0, 1}, {0, 2}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(vertexAt(m, i)[0], expected[i][0], 1e-6);
        EXPECT_NEAR(vertexAt(m, i)[1], expected[i][1], 1e-6);
        EXPECT_EQ(m.getNormals()[i].z, -1.0f);
    }
    EXPECT_EQ(m.getUVs()[3].u, 0.5f);
    EXPECT_EQ(m.getUVs()[3].v, 1.0f);
    EXPECT_EQ(triangleAt(m, 3), (std::vector<int32_t>{3, 4, 5}));
    expectWindingFollowsNormals(m);
    // Construction announces itself exactly once, as a transformation that also touches the
    // normals. Listeners that refresh on notices depend on that flag.
    ASSERT_EQ(m.notices.size(), 1u);
    EXPECT_EQ(m.notices[0].type, MeshModification::eTransformed);
    EXPECT_TRUE(m.notices[0].normals);

    // A negative sweep turns the normals with the winding; UVs survive.
    updateAnnularArc(1, 2, -kPrimPi / 2, m);
    // Vertex 5 is the outer point of the last pair, now at -90 degrees with radius 2.
    EXPECT_NEAR(vertexAt(m, 5)[1], -2.0, 1e-6);
    expectWindingFollowsNormals(m);
    EXPECT_NE(m.getUVs(), nullptr);

    // Not an annular arc: nothing changes and nothing is announced.
    NoticedMesh other;
    // A centre and four rim points make five vertices, an odd number that cannot form inner and
    // outer pairs. The empty notice list at the end covers both calls, so constructDisk must not
    // announce anything either.
    constructDisk(Point(0, 0, 0), 1, 2, 4, other);
    const std::vector<float> before = vertexAt(other, 1);
    updateAnnularArc(1, 2, 1.0, other);
    EXPECT_EQ(vertexAt(other, 1), before);
    EXPECT_TRUE(other.notices.empty());

    // One pair: no division by the missing angle step.
    CompactMesh one;
    constructAnnularArc(1, 2, 1.0, 1, one);
    EXPECT_EQ(vertexAt(one, 1), (std::vector<float>{2, 0, 0}));
    CompactMesh none;
    constructAnnularArc(1, 2, 1.0, 0, none);
    EXPECT_EQ(none.getNumVertices(), 0);
}

// There are 2n - 1 rings of 4n points plus two poles stored first, top then bottom. For n = 1 that
// is 4 + 2 vertices and 8 triangles; for n = 2 it is 24 + 2 and 48. A closed surface of this kind
// has 2V - 4 triangles, which is 2c.
TEST(MeshPrimitivesRound, SphereIsClosedAndWoundOutward)
{
    for (int n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        CompactMesh s;
        constructSphere(Point(1, 2, 3), 2, n, s);
        const int32_t c = 4 * n * (2 * n - 1);
        ASSERT_EQ(s.getNumVertices(), c + 2);
        ASSERT_EQ(s.getNumTriangles(), 2 * c);
        EXPECT_EQ(vertexAt(s, 0), (std::vector<float>{1, 2, 5}));
        EXPECT_EQ(vertexAt(s, 1), (std::vector<float>{1, 2, 1}));
        for (int32_t i = 0; i < s.getNumVertices(); ++i)
            EXPECT_NEAR(krLinear::distance(s.getVertices()[i].asPoint(), Point(1, 2, 3)), 2.0, 1e-6);
        expectClosedAndOriented(s);
        for (int32_t t = 0; t < s.getNumTriangles(); ++t) {
            const MeshTriangle& tri = s.getTriangles()[t];
            const Point centroid((s.getVertices()[tri[0]].x + s.getVertices()[tri[1]].x + s.getVertices()[tri[2]].x) / 3.0,
                                 (s.getVertices()[tri[0]].y + s.getVertices()[tri[1]].y + s.getVertices()[tri[2]].y) / 3.0,
                                 (s.getVertices()[tri[0]].z + s.getVertices()[tri[1]].z + s.getVertices()[tri[2]].z) / 3.0);
            // Compares the winding with the direction from the centre to the triangle and not with
            // the stored normals, so wrong normals cannot hide a wrong winding.
            EXPECT_GT(krLinear::dot(geometricNormal(s, t), centroid - Point(1, 2, 3)), 0.0);
        }
    }
    // Ring point j = 1 of n = 1 has azimuth pi/2: the normal's x takes the sine.
    CompactMesh s;
    constructSphere(Point(0, 0, 0), 1, 1, s);
    EXPECT_NEAR(s.getNormals()[3].x, 1.0f, 1e-7);
    // The rings start at vertex 2, after the poles, so this is the point with azimuth zero, which
    // lies along y.
    EXPECT_NEAR(s.getNormals()[2].y, 1.0f, 1e-7);
}

// Each of the six faces has its own four vertices, because a shared corner could hold only one
// normal and the faces need flat ones. The edge strips need no normals and share the eight
// corners.
TEST(MeshPrimitivesBoxes, CuboidFacesAndEdgeStrips)
{
    const float ranges[3][2] = {{0, 1}, {0, 2}, {0, 3}};
    CompactMesh b;
    constructCuboid(ranges, b);
    ASSERT_EQ(b.getNumVertices(), 24);
    ASSERT_EQ(b.getNumTriangles(), 12);
    EXPECT_EQ(vertexAt(b, 0), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(vertexAt(b, 23), (std::vector<float>{1, 2, 0}));
    expectWindingFollowsNormals(b);
    for (int32_t i = 0; i < 24; ++i) {
        // Each face's vertices lie on the face its normal names.
        const Vector n = b.getNormals()[i].asVector();
        const std::vector<float> p = vertexAt(b, i);
        for (int k = 0; k < 3; ++k)
            if (n[k] != 0.0) {
                // The nonzero component of the normal names the axis, and its sign picks the
                // bound: a normal along -y requires y = ranges[1][0] = 0.
                EXPECT_EQ(p[size_t(k)], ranges[k][n[k] > 0 ? 1 : 0]);
            }
    }

    BoundingBox box;
    const float lo[3] = {-1, -2, -3}, hi[3] = {1, 2, 3};
    box = BoundingBox(lo, hi);
    CompactMesh e;
    constructBoxEdgeLineStrips(box, e);
    ASSERT_EQ(e.getNumVertices(), 8);
    ASSERT_EQ(e.getNumLineStrips(), 4);
    // The corner index is a bit pattern, with bit 0 for x, bit 1 for y and bit 2 for z, a set bit
    // meaning the high bound. Corner 6 is binary 110: low x, high y, high z.
    EXPECT_EQ(vertexAt(e, 6), (std::vector<float>{-1, 2, 3}));
    std::set<std::pair<int32_t, int32_t>> edges;
    const int32_t* p = e.getLineStripPoints();
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(e.getLineStripLengths()[s], 4);
        for (int i = 0; i < 3; ++i) {
            const int32_t a = p[4 * s + i], c = p[4 * s + i + 1];
            // Corners joined by a box edge differ in exactly one bit, so the exclusive or is 1, 2
            // or 4. From 2 to 6 it gives 4, an edge along z; a diagonal would give a mixed value
            // such as 3.
            const int32_t diff = a ^ c;
            EXPECT_TRUE(diff == 1 || diff == 2 || diff == 4) << a << " " << c;
            // The smaller index goes first so that both directions count as one edge. Four strips
            // of three steps make 12 steps in all, so 12 distinct entries mean that no edge is
            // drawn twice and none is left out.
            edges.insert({std::min(a, c), std::max(a, c)});
        }
    }
    EXPECT_EQ(edges.size(), 12u);
}

TEST(MeshPrimitivesLines, SegmentsStripsAndTheInfiniteLine)
{
    CompactMesh s;
    // The two trailing numbers are values for the T attribute and do not trim the segment: the end
    // vertex is still the full (1,1,1) + (0,2,0).
    constructLineSegment(krLinear::ParamLine(Point(1, 1, 1), Vector(0, 2, 0)), s, 0.25f, 0.75f);
    EXPECT_EQ(vertexAt(s, 1), (std::vector<float>{1, 3, 1}));
    ASSERT_EQ(s.getNumLines(), 1);
    const MeshAttributes* t = s.getAttributes("T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getDimension(), 1);
    EXPECT_EQ(t->asFloat()[0], 0.25f);
    EXPECT_EQ(t->asFloat()[1], 0.75f);

    // One point cannot make a line, so the result is a null reference and callers have to test it.
    EXPECT_FALSE(constructLineStrip(kr::vector<Point>{Point(0, 0, 0)}, true));
    const kr::vector<Point> three = {Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0)};
    const kr::Reference<CompactMesh> closed = constructLineStrip(three, true);
    ASSERT_TRUE(closed);
    // Closing appends a copy of the first vertex, yet the strip returns to index 0 and not to the
    // copy at index 3. Both facts are fixed here.
    EXPECT_EQ(closed->getNumVertices(), 4);
    EXPECT_EQ(vertexAt(*closed, 3), vertexAt(*closed, 0));
    ASSERT_EQ(closed->getNumLineStrips(), 1);
    EXPECT_EQ(std::vector<int32_t>(closed->getLineStripPoints(), closed->getLineStripPoints() + 4),
              (std::vector<int32_t>{0, 1, 2, 0}));
    const kr::Reference<CompactMesh> open =
        constructLineStrip(kr::vector<krLinear::Point2Flt>{krLinear::Point2Flt(1.0f, 2.0f), krLinear::Point2Flt(3.0f, 4.0f)}, false);
    EXPECT_EQ(open->getNumVertices(), 2);
    EXPECT_EQ(vertexAt(*open, 1), (std::vector<float>{3, 4, 0}));
    EXPECT_EQ(open->getLineStripLengths()[0], 2);

    // The vertices are homogeneous: the outer two have W = 0 and hold the unit direction both
    // ways, standing for points at infinity, while the middle one has W = 1 and is an ordinary
    // point. Code that ignores W would see a short bent line through (5,0,0).
    const kr::Reference<CompactMesh> inf = constructInfiniteLine(krLinear::Line(Point(5, 0, 0), Vector(0, 0, 2)));
    EXPECT_EQ(vertexAt(*inf, 0), (std::vector<float>{0, 0, -1}));
    EXPECT_EQ(vertexAt(*inf, 1), (std::vector<float>{5, 0, 0}));
    EXPECT_EQ(vertexAt(*inf, 2), (std::vector<float>{0, 0, 1}));
    const MeshAttributes* w = inf->getAttributes("W");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::vector<float>(w->asFloat(), w->asFloat() + 3), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(inf->getLines()[1][0], 1);
    EXPECT_EQ(inf->getLines()[1][1], 2);
}

TEST(MeshPrimitivesOther, ConvexPolygonFanAndUniformNormals)
{
    // A closed ring stores its first vertex again; no triangle may
    // collapse onto it.
    const kr::vector<krLinear::Point2> pts = {krLinear::Point2(0, 0), krLinear::Point2(2, 0), krLinear::Point2(2, 1),
                                              krLinear::Point2(0, 1), krLinear::Point2(0, 0)};
    // One parameter for each point, including the repeated last one.
    const kr::vector<double> params = {0, 1, 2, 3, 4};
    const Polyline2d ring(pts, params);
    const kr::Reference<CompactMesh> poly = constructPolygonFromConvexBoundary(ring);
    ASSERT_EQ(poly->getNumVertices(), 4);
    ASSERT_EQ(poly->getNumTriangles(), 2);
    EXPECT_EQ(triangleAt(*poly, 1), (std::vector<int32_t>{0, 2, 3}));
    for (int32_t t = 0; t < 2; ++t)
        EXPECT_GT(geometricNormal(*poly, t)[2], 0.0);

    CompactMesh fan(5, nullptr);
    // The fan starts at vertex 3 and wraps modulo the vertex count, giving 3 4 0, 3 0 1 and 3 1 2.
    // A polygon of n vertices yields n - 2 triangles, so the two-vertex mesh below gets none.
    fanTriangulateConvex(fan, 3);
    ASSERT_EQ(fan.getNumTriangles(), 3);
    EXPECT_EQ(triangleAt(fan, 0), (std::vector<int32_t>{3, 4, 0}));
    EXPECT_EQ(triangleAt(fan, 2), (std::vector<int32_t>{3, 1, 2}));
    CompactMesh two(2, nullptr);
    fanTriangulateConvex(two, 0);
    EXPECT_EQ(two.getNumTriangles(), 0);

    // The vector is normalized before it is stored: (0,3,4) has length 5 and becomes (0, 0.6,
    // 0.8).
    addUniformNormals(fan, Vector(0, 3, 4));
    EXPECT_FLOAT_EQ(fan.getNormals()[4].y, 0.6f);
    EXPECT_FLOAT_EQ(fan.getNormals()[4].z, 0.8f);
}

// The first level cuts each triangle into three quads, adding a vertex for each edge and face: 6 +
// 12 + 8 = 26 vertices and 8 * 3 = 24 faces. Later levels cut each quad into four: 26 + 48 + 24 =
// 98 and 96. A negative level acts like zero.
TEST(MeshPrimitivesOther, SubdividedOctahedronStaysOnTheSphere)
{
    // The plane's origin is the centre. Its u vector has length 2 on purpose to show that the
    // radius alone sets the size: the vertices must still lie at distance 3.
    const krLinear::ParamPlane plane(Point(1, 0, 0), krLinear::Normal(0, 0, 1), Vector(2, 0, 0), Vector(0, 1, 0), false);
    struct Case {
        int levels;
        int vertices, faces;
    };
    for (const Case& k : {Case{0, 6, 8}, Case{-1, 6, 8}, Case{1, 26, 24}, Case{2, 98, 96}}) {
        SCOPED_TRACE(k.levels);
        std::unique_ptr<TopoMesh> m(constructSubdividedOctahedron(plane, k.levels, 3.0));
        EXPECT_EQ(m->numVertices(), k.vertices);
        EXPECT_EQ(m->numFaces(), k.faces);
        EXPECT_EQ(m->validate(), nullptr);
        for (TopoMeshVertex v = m->firstVertex(); v.data(); v = v.nextInMesh())
            EXPECT_NEAR(krLinear::distance(v.point(), Point(1, 0, 0)), 3.0, 1e-12);
        for (TopoMeshFace f = m->firstFace(); f.data(); f = f.nextInMesh()) {
            EXPECT_EQ(f.numVertices(), k.levels > 0 ? 4 : 3);
            // Closed and wound outward.
            const TopoMeshEdge e = f.firstEdge();
            EXPECT_NE(e.twin().data(), nullptr);
            const Point a = e.firstVertex().point(), b = e.secondVertex().point(),
                        c = e.next().secondVertex().point();
            // Two consecutive edges give the face direction for triangles and quads alike, so one
            // test serves every level.
            EXPECT_GT(krLinear::dot(krLinear::cross(b - a, c - b), f.centroid() - Point(1, 0, 0)), 0.0);
        }
    }
}

namespace {

// Builds the search structures that the point and ray queries take, once for each mesh. The mesh
// is held by reference and must outlive this object, and changing its positions or triangles
// afterwards would leave the structures out of date.
struct PrimitiveQueries {
    explicit PrimitiveQueries(CompactMesh& m) : mesh(m)
    {
        octree = cache.getOctree(mesh, -1);
        tris = cache.getOctreeTris(mesh);
        adj = cache.getAdjTris(mesh);
    }
    CompactMesh& mesh;
    // Declared before the references below, so it is destroyed after they have been released.
    SimpleMeshCache cache;
    kr::Reference<Octree> octree;
    kr::Reference<OctreeTris> tris;
    kr::Reference<MeshAdjTris> adj;
};

}  // namespace

TEST(MeshPrimitivesQueries, InsideOutsideAndOnTheSurface)
{
    CompactMesh sphere;
    constructSphere(Point(0, 0, 0), 1, 6, sphere);
    PrimitiveQueries q(sphere);
    // Held by pointer so that the test can destroy it while its copy is still in use.
    auto inside = std::make_unique<MeshPtInside>(sphere, *q.octree, *q.tris, 1e-4);
    struct Case {
        Point p;
        MeshPtInside::Result r;
    };
    const Case cases[] = {
        {Point(0, 0, 0), MeshPtInside::inside},
        {Point(0.3, -0.2, 0.5), MeshPtInside::inside},
        {Point(0.9, 0.9, 0.9), MeshPtInside::outside},  // in the box, off the ball
        {Point(3, 0, 0), MeshPtInside::outside},
        {Point(0, 0, 1), MeshPtInside::onSurface},  // the north pole
    };
    for (const Case& k : cases)
        EXPECT_EQ(inside->evaluate(k.p), k.r) << k.p[0] << " " << k.p[1] << " " << k.p[2];
    // A copy searches on its own after the original is gone.
    MeshPtInside copy(*inside);
    inside.reset();
    for (const Case& k : cases)
        EXPECT_EQ(copy.evaluate(k.p), k.r);
    // Without vertex normals the triangles' own normals decide.
    sphere.deleteNormals();
    // Removing normals leaves positions and triangles alone, so the octree and triangle lists
    // built earlier still match the mesh.
    MeshPtInside bare(sphere, *q.octree, *q.tris, 1e-4);
    for (const Case& k : cases)
        EXPECT_EQ(bare.evaluate(k.p), k.r);
}

TEST(MeshPrimitivesQueries, BeyondTheBoxIsOutsideWithoutASearch)
{
    // An open square facing +z: below it the normal test alone would say
    // inside, but the flat box already rules every such point out.
    CompactMesh square;
    // The square lies in z = 0, so its bounding box has no thickness. A point on it must still
    // count as within the box, or the second query would not reach the surface test.
    const float range[2] = {-1, 1};
    constructSquare(range, 0, 2, square, false);
    PrimitiveQueries q(square);
    MeshPtInside test(square, *q.octree, *q.tris, 1e-6);
    EXPECT_EQ(test.evaluate(Point(0, 0, -0.5)), MeshPtInside::outside);
    EXPECT_EQ(test.evaluate(Point(0.5, 0.5, 0)), MeshPtInside::onSurface);
}

TEST(MeshPrimitivesQueries, RayPickAlongTheFrustum)
{
    CompactMesh sphere;
    constructSphere(Point(0, 0, 0), 1, 8, sphere);
    PrimitiveQueries q(sphere);
    // Eye at z = 5 looking down -z through the sphere's centre.
    Frustum pick(-0.01, 0.01, -0.01, 0.01, 1, 20, true);
    // Shifts the pick ray to x = 0.1, y = 0.2, away from the pole and the axis, where many
    // triangles meet in one vertex.
    pick.transform(krLinear::AffineMatrix(1.0).translate(0.1, 0.2, 5));
    krLinear::PointFlt hit;
    // A value that no triangle index can have, so it shows whether the call wrote to the variable.
    int triangle = -7;
    ASSERT_TRUE(meshRayIntersect(sphere, *q.octree, *q.adj, pick, hit, &triangle));
    ASSERT_GE(triangle, 0);
    // Saved because the variable is reset before the miss below, while the half-line checks at the
    // end need the triangle that was hit.
    const int hitTriangle = triangle;
    EXPECT_NEAR(double(hit[0]), 0.1, 1e-5);
    EXPECT_NEAR(double(hit[1]), 0.2, 1e-5);
    // On the true ball z would be the root of 1 - 0.1^2 - 0.2^2, about 0.975. The flat facets lie
    // slightly inside it, hence the wide tolerance; x and y are fixed by the ray and can be
    // checked tightly.
    EXPECT_NEAR(std::fabs(double(hit[2])), std::sqrt(1 - 0.05), 0.02);
    krLinear::Point exact;
    EXPECT_TRUE(meshRayTriIntersect(sphere, triangle, pick.getRay(), exact));
    EXPECT_NEAR(exact[2], double(hit[2]), 1e-5);

    // Beside the sphere: no hit, and the triangle is left as it was.
    Frustum beside(-0.01, 0.01, -0.01, 0.01, 1, 20, true);
    beside.transform(krLinear::AffineMatrix(1.0).translate(3, 0, 5));
    triangle = -7;
    EXPECT_FALSE(meshRayIntersect(sphere, *q.octree, *q.adj, beside, hit, &triangle));
    EXPECT_EQ(triangle, -7);
    // A ray is a half-line: the triangle behind its origin is not met.
    const krLinear::Line past(Point(0.1, 0.2, -5), krLinear::Normal(0, 0, -1));
    EXPECT_FALSE(meshRayTriIntersect(sphere, hitTriangle, past, exact));
    // The same line with its direction reversed does meet the triangle, so the miss above comes
    // from the direction and not from the position.
    EXPECT_TRUE(meshRayTriIntersect(sphere, hitTriangle, krLinear::Line(Point(0.1, 0.2, -5), krLinear::Normal(0, 0, 1)), exact));
    // The triangle count is one past the last valid index and must give false instead of a read
    // beyond the array.
    EXPECT_FALSE(meshRayTriIntersect(sphere, sphere.getNumTriangles(), pick.getRay(), exact));
}
