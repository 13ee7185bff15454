/*
 * Joins pieces of a flat mesh that meet along boundary loops with equal positions but separate
 * vertices, and checks both the joined result and the refusals. Each test builds its mesh from
 * unit grids, derives the boundary loops and the vertex-to-triangle table from it, and then hands
 * all three to meshStitch. Those tables describe the triangles as they were before the call, so
 * checks on a stitched mesh need new ones. The refusal tests compare the triangle indices byte for
 * byte, because meshStitch works on the mesh in place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GeometryAlgorithms/MeshSeam/MeshStitch.h"
#include "GeometryAlgorithms/MeshSeam/tests/MeshSeamTestSupport.h"

namespace {

// A flat 10 x 10 square of unit cells and, with vertices of its own, a
// frame from -3 to 13 around it; the frame's winding flipped on request.
std::unique_ptr<krGeom::CompactMesh> stitchSquareAndFrame(bool flipFrame)
{
    std::vector<float> pos;
    std::vector<int32_t> tris;
    // Appends one grid of n x n cells with its lower left corner at (x0, x0). Vertices are written
    // for the whole grid, even where the frame has no cells, so the 9 x 9 = 81 points strictly
    // inside the frame's hole belong to no triangle.
    auto grid = [&](int x0, int n, bool frame) {
        // Indices continue after the vertices already present, so the two grids share positions
        // along the square's edge but no vertex: the frame starts at 11 * 11 = 121.
        const int32_t base = int32_t(pos.size() / 3);
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x)
                pos.insert(pos.end(), {float(x0 + x), float(x0 + y), 0.0f});
        auto at = [&](int x, int y) { return base + int32_t(y * (n + 1) + x); };
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const int cx = x0 + x, cy = x0 + y;
                // The hole is tested in world coordinates, not grid ones: the frame's cell x = 3
                // lies at cx = 0, the first column left out.
                if (frame && cx >= 0 && cx < 10 && cy >= 0 && cy < 10)
                    continue;
                int32_t t1[3] = {at(x, y), at(x + 1, y), at(x + 1, y + 1)};
                int32_t t2[3] = {at(x, y), at(x + 1, y + 1), at(x, y + 1)};
                if (frame && flipFrame) {
                    // Swapping two corners reverses the winding and so turns the triangle from +z
                    // to -z.
                    std::swap(t1[1], t1[2]);
                    std::swap(t2[1], t2[2]);
                }
                tris.insert(tris.end(), t1, t1 + 3);
                tris.insert(tris.end(), t2, t2 + 3);
            }
    };
    grid(0, 10, false);
    grid(-3, 16, true);
    return krGeomTest::makeMesh(pos, tris);
}

// +1 or -1 when every triangle faces that way along z, else 0.
int stitchFacing(const krGeom::CompactMesh& m)
{
    int up = 0, down = 0;
    const float* p = m.getVerticesRaw();
    const int32_t* t = m.getTrianglesRaw();
    for (int i = 0; i < m.getNumTriangles(); ++i) {
        const float* a = p + 3 * t[3 * i];
        const float* b = p + 3 * t[3 * i + 1];
        const float* c = p + 3 * t[3 * i + 2];
        // The z part of the cross product of two edges, positive for a counter-clockwise triangle
        // seen from +z. A triangle with no area in the xy plane counts as facing down.
        const float z = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        (z > 0 ? up : down)++;
    }
    return down == 0 ? 1 : (up == 0 ? -1 : 0);
}

// Counts vertices that a triangle refers to. The size of the vertex array would not do, since the
// frame brings unused vertices from the start.
int stitchUsedVertices(const krGeom::CompactMesh& m)
{
    std::vector<bool> used(size_t(m.getNumVertices()), false);
    for (int i = 0; i < 3 * m.getNumTriangles(); ++i)
        used[size_t(m.getTrianglesRaw()[i])] = true;
    return int(std::count(used.begin(), used.end(), true));
}

}  // namespace

TEST(MeshStitch, CoincidentLoopsBecomeOneSurface)
{
    for (bool flip : {false, true}) {
        auto mesh = stitchSquareAndFrame(flip);
        krSeamTest::Tables t(*mesh);
        // The square's rim, the frame's inner rim and the frame's outer rim.
        ASSERT_EQ(t.boundaries.size(), 3);
        const int used = stitchUsedVertices(*mesh), triangles = mesh->getNumTriangles();
        kr::Reference<krGeom::MeshAdjTris> adj(new krGeom::MeshAdjTris);
        kr::Reference<krGeom::MeshBoundaries> loops(new krGeom::MeshBoundaries(t.boundaries));
        krGeom::meshAdjTris(*mesh, *adj);
        // Opposite loops stitch in one pass; loops running the same way
        // after one piece is turned over.
        ASSERT_TRUE(krGeom::meshStitch(*mesh, adj, loops, 1.0, 0.1)) << flip;
        // The tables are built afresh from the stitched triangles; with the two inner rims joined,
        // the frame's outer rim is the one loop left.
        EXPECT_EQ(krSeamTest::Tables(*mesh).boundaries.size(), 1) << flip;
        // The rim of a 10 x 10 square has 4 * 10 = 40 vertices, and one of its two copies falls
        // out of use.
        EXPECT_EQ(stitchUsedVertices(*mesh), used - 40) << flip;  // the frame's inner loop went
        EXPECT_EQ(mesh->getNumTriangles(), triangles) << flip;
        // Either direction will do, but the two pieces must agree.
        EXPECT_NE(stitchFacing(*mesh), 0) << flip;
    }
}

TEST(MeshStitch, TooFewLoopsLeaveTheMeshAlone)
{
    auto mesh = stitchSquareAndFrame(true);
    krSeamTest::Tables t(*mesh);
    // A copy, not a pointer, since the mesh's own array is what a stitch would rewrite.
    const std::vector<int32_t> before(mesh->getTrianglesRaw(), mesh->getTrianglesRaw() + 3 * mesh->getNumTriangles());
    kr::Reference<krGeom::MeshAdjTris> adj(new krGeom::MeshAdjTris);
    kr::Reference<krGeom::MeshBoundaries> loops(new krGeom::MeshBoundaries(t.boundaries));
    krGeom::meshAdjTris(*mesh, *adj);
    // Names a single loop by its index, which leaves no second loop to pair it with.
    kr::vector<int> one;
    one.push_back(0);
    EXPECT_FALSE(krGeom::meshStitch(*mesh, adj, loops, one, 1.0, 0.1));
    // Equal length has to hold before memcmp, which reads before.size() indices from the mesh.
    ASSERT_EQ(mesh->getNumTriangles() * 3, int(before.size()));
    EXPECT_EQ(0, std::memcmp(mesh->getTrianglesRaw(), before.data(), before.size() * sizeof(int32_t)));
}

TEST(MeshStitch, PiecesTurnedOverAreTurnedBackOnFailure)
{
    // Frame R (flipped) round annulus P round square Q, in that vertex
    // order: turning P over to match R turns its hole's loop against Q, so
    // the second pass still needs a reversal and the stitch is refused.
    std::vector<float> pos;
    std::vector<int32_t> tris;
    auto grid = [&](int x0, int n, int hole0, int hole1, bool flip) {
        const int32_t base = int32_t(pos.size() / 3);
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x)
                pos.insert(pos.end(), {float(x0 + x), float(x0 + y), 0.0f});
        auto at = [&](int x, int y) { return base + int32_t(y * (n + 1) + x); };
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const int cx = x0 + x, cy = x0 + y;
                // The hole is half open: 4 to 6 leaves out the cells 4 and 5 on each axis, and 99
                // to 99 leaves out none.
                if (cx >= hole0 && cx < hole1 && cy >= hole0 && cy < hole1)
                    continue;
                int32_t t1[3] = {at(x, y), at(x + 1, y), at(x + 1, y + 1)};
                int32_t t2[3] = {at(x, y), at(x + 1, y + 1), at(x, y + 1)};
                if (flip) {
                    std::swap(t1[1], t1[2]);
                    std::swap(t2[1], t2[2]);
                }
                tris.insert(tris.end(), t1, t1 + 3);
                tris.insert(tris.end(), t2, t2 + 3);
            }
    };
    grid(-3, 16, 0, 10, true);  // R
    grid(0, 10, 4, 6, false);   // P
    grid(4, 2, 99, 99, false);  // Q
    auto mesh = krGeomTest::makeMesh(pos, tris);
    krSeamTest::Tables t(*mesh);
    // Two rims each for R and P, one for Q.
    ASSERT_EQ(t.boundaries.size(), 5);
    kr::Reference<krGeom::MeshAdjTris> adj(new krGeom::MeshAdjTris);
    kr::Reference<krGeom::MeshBoundaries> loops(new krGeom::MeshBoundaries(t.boundaries));
    krGeom::meshAdjTris(*mesh, *adj);
    EXPECT_FALSE(krGeom::meshStitch(*mesh, adj, loops, 1.0, 0.1));
    ASSERT_EQ(mesh->getNumTriangles() * 3, int(tris.size()));
    // The reference is the list the mesh was built from, so a piece still turned over, or
    // triangles in another order, would show here.
    EXPECT_EQ(0, std::memcmp(mesh->getTrianglesRaw(), tris.data(), tris.size() * sizeof(int32_t)));
}
