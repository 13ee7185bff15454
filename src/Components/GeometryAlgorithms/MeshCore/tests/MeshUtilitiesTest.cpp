/*
 * Tests the mesh helpers on inputs small enough to work out by hand: side lists, triangle boxes,
 * normals, closest points, grid texture coordinates and swapping. Expected values are written out
 * in the tests. The swap test uses a mesh subclass that records the notice it receives, so both
 * the exchanged data and the notification can be checked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshUtilities.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryDefinitions/MeshModification.h"

using namespace krGeom;
using krGeomTest::makeMesh;
using krGeomTest::makeTopology;

namespace {

// Records what the notice says before passing it on to CompactMesh, so the flags show the notice
// as it arrived.
class SwapWatchedMesh : public CompactMesh {
public:
    void modified(MeshModification& m) override
    {
        ++notices;
        strips = m.areStripsAndFansModified();
        topology = m.topologyModified();
        CompactMesh::modified(m);
    }
    int notices = 0;
    bool strips = false, topology = false;
};

// The call hands back an array of 2 * count ints from new[], so it is copied out and then freed
// here.
std::vector<int> linesOf(const CompactMesh& mesh)
{
    int count = -1;
    int* pairs = nullptr;
    meshTrianglesAsLines(mesh, count, pairs);
    std::vector<int> out(pairs, pairs + 2 * count);
    delete[] pairs;
    return out;
}

}  // namespace

TEST(MeshUtilities, TrianglesAsLines)
{
    // Two triangles have six sides, but 1-2 is shared and listed once, which leaves five lines.
    // The smaller vertex number comes first and the lines are in ascending order.
    EXPECT_EQ(linesOf(*makeTopology(4, {0, 1, 2, 2, 1, 3})), (std::vector<int>{0, 1, 0, 2, 1, 2, 1, 3, 2, 3}));
    // The tetrahedron's 12 sides pair up into six lines, which makes 12 numbers.
    EXPECT_EQ(linesOf(*makeTopology(4, {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2})).size(), 12u);
    int count = 5;
    // Both outputs start with wrong values, so the zero and the null can only come from the call.
    int* pairs = reinterpret_cast<int*>(&count);
    meshTrianglesAsLines(*makeTopology(3, {}), count, pairs);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(pairs, nullptr);
}

TEST(MeshUtilities, TriangleBoxesNormalsAndClosestPlaces)
{
    // The first three vertices coincide, so the first box shrinks to a point. The second triangle
    // adds (4, -1, 0), which moves the maximum in x and the minimum in y and z.
    const float v[12] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 4, -1, 0};
    const MeshVertex* mv = reinterpret_cast<const MeshVertex*>(v);
    const MeshTriangle tris[2] = {{{0, 1, 2}}, {{0, 3, 1}}};
    BoundingBox boxes[2];
    meshTriBoundingBoxes(mv, tris, 2, boxes);
    EXPECT_EQ(std::vector<float>(boxes[0].min(), boxes[0].min() + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(boxes[0].max(), boxes[0].max() + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(boxes[1].min(), boxes[1].min() + 3), (std::vector<float>{1, -1, 0}));
    EXPECT_EQ(std::vector<float>(boxes[1].max(), boxes[1].max() + 3), (std::vector<float>{4, 2, 3}));

    const float flat[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int t[3] = {0, 1, 2};
    const krLinear::Normal n = meshTriNormal(flat, t);
    EXPECT_EQ(n[2], 1.0);
    // The point floats 7 above the triangle, and its foot (0.25, 0.25, 0) is inside it.
    const MeshCoord mc = meshTriClosestPt(flat, t, 0, krLinear::Point(0.25, 0.25, 7));
    EXPECT_EQ(mc.triangle, 0);
    const krLinear::Point q = mc.evaluate(flat, t);
    EXPECT_NEAR(q[0], 0.25, 1e-12);
    EXPECT_NEAR(q[2], 0.0, 1e-12);
}

TEST(MeshUtilities, UniformParameterizationOfGrids)
{
    struct Case {
        int32_t nu, nv;
        double margin;
        std::vector<float> us;  // along the first row
    } const cases[] = {
        {3, 2, 0.0, {0, 0.5f, 1}},
        {3, 2, 0.5, {1.0f / 6, 0.5f, 5.0f / 6}},
        {1, 2, 0.0, {0.5f}},  // one column sits in the middle
    };
    for (const Case& c : cases) {
        std::vector<MeshVertex> v(size_t(c.nu * c.nv));
        GridMesh grid(c.nu, c.nv, v.data());
        createUniformParameterization(grid, krString::CString("sts"), krLinear::Range2d({0, 0}, {1, 1}), c.margin);
        const float* st = grid.getSTsRaw();
        ASSERT_NE(st, nullptr);
        for (int32_t k = 0; k < c.nu; ++k)
            EXPECT_FLOAT_EQ(st[2 * k], c.us[size_t(k)]) << c.nu << " " << c.margin << " " << k;
        // Reads the second coordinate at the start of the second row. With margin 0.5 it is 1 -
        // 0.5 / 2 = 0.75.
        EXPECT_FLOAT_EQ(st[2 * c.nu + 1], 1.0f - float(c.margin) / (2 * float(c.margin) + 1));
    }
}

TEST(MeshUtilities, SwapExchangesAndNotifiesBoth)
{
    SwapWatchedMesh a, b;
    a.resizeVertexArray(3);
    a.copyTriangles(1, std::vector<int32_t>{0, 1, 2}.data());
    // Only a has a triangle and a strip, and the vertex counts differ, so each check below shows
    // which mesh the data ended up in.
    a.resizeTriStripArrays(3, 1);
    b.resizeVertexArray(5);
    meshSwap(a, b);
    EXPECT_EQ(a.getNumVertices(), 5);
    EXPECT_EQ(b.getNumTriangles(), 1);
    EXPECT_EQ(a.notices, 1);
    EXPECT_EQ(b.notices, 1);
    EXPECT_TRUE(a.strips);
    EXPECT_TRUE(b.strips);
    EXPECT_TRUE(a.topology);
    EXPECT_EQ(b.getNumTriStrips(), 1);  // kept through the notice
}
