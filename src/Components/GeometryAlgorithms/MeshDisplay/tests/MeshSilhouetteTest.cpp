/*
 * Checks which line segments the silhouette code returns for tiny meshes whose normals are set by
 * hand. The helpers build a mesh with a chosen signed value per vertex and read the resulting line
 * strips back as plain coordinates, so the expected segments can be written as literals. The tests
 * cover sign patterns, values within the tolerance, an edge shared by two triangles, a perspective
 * eye and a mesh without normals. The on-mesh variants give their segment ends as barycentric
 * weights in a triangle instead of as points.
 */
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "Base/Linear/Point.h"
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryAlgorithms/MeshDisplay/MeshSilhouette.h"
#include "GeometryDefinitions/MeshAdjacency.h"

using namespace krGeom;
using krGeomTest::makeMesh;

namespace {

// Seen along +z, a vertex's value is its normal's z: the values pick the signs.
std::unique_ptr<CompactMesh> silhouetteMesh(const std::vector<float>& positions, const std::vector<int32_t>& tris,
                                            const std::vector<float>& values)
{
    auto mesh = makeMesh(positions, tris);
    mesh->allocNormalArray();
    for (size_t v = 0; v < values.size(); ++v) {
        mesh->getNormalsRaw()[3 * v] = 0.0f;
        mesh->getNormalsRaw()[3 * v + 1] = 0.0f;
        mesh->getNormalsRaw()[3 * v + 2] = values[v];
    }
    return mesh;
}

std::vector<float> silhouettePoints(const CompactMesh& mesh)
{
    // Every segment is a strip of its own with two unshared vertices, and the strip points count
    // up from 0, so the vertex array read in order is the list of segment ends.
    EXPECT_EQ(mesh.getNumLineStrips() * 2, mesh.getNumVertices());
    for (int32_t i = 0; i < mesh.getNumLineStripPoints(); ++i)
        EXPECT_EQ(mesh.getLineStripPoints()[i], i);
    return std::vector<float>(mesh.getVerticesRaw(), mesh.getVerticesRaw() + 3 * mesh.getNumVertices());
}

const std::vector<float> kSilhouetteTri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const krLinear::VectorFlt kAlongZ(0.0f, 0.0f, 1.0f);

}  // namespace

TEST(MeshSilhouette, SegmentsFollowTheSignPattern)
{
    struct Case {
        std::vector<float> values;
        std::vector<float> points;
        std::vector<double> weights;  // three per end
    };
    // With values a and b at the ends of an edge, the crossing lies at a / (a - b): for 1 and -3
    // that is 1/4 of the way from V0 to V2, so the point is (0, 0.25, 0) and the weights are 0.75
    // for V0 and 0.25 for V2. Negating the values swaps the two ends, since the positive side
    // stays on the left.
    const Case cases[] = {
        {{1, 1, 1}, {}, {}},
        {{-1, -2, -1}, {}, {}},
        // (+, -, 0): from the zero point on (V0, V1) to P2.
        {{1, -1, 0}, {0.5f, 0, 0, 0, 1, 0}, {0.5, 0.5, 0, 0, 0, 1}},
        {{-1, 1, 0}, {0, 1, 0, 0.5f, 0, 0}, {0, 0, 1, 0.5, 0.5, 0}},
        // (+, -, -): zero points on (V0, V1) and (V2, V0), V0 on the left.
        {{1, -1, -3}, {0.5f, 0, 0, 0, 0.25f, 0}, {0.5, 0.5, 0, 0.75, 0, 0.25}},
        {{-1, 1, 3}, {0, 0.25f, 0, 0.5f, 0, 0}, {0.75, 0, 0.25, 0.5, 0.5, 0}},
        // One vertex on the silhouette and no crossing: nothing.
        {{1, 1, 0}, {}, {}},
    };
    for (const Case& c : cases) {
        auto mesh = silhouetteMesh(kSilhouetteTri, {0, 1, 2}, c.values);
        MeshSilhouette sil(*mesh, 1e-6f);
        EXPECT_EQ(silhouettePoints(*sil.computeOrtho(kAlongZ)), c.points);
        std::deque<MeshCoord> coords;
        coords.push_back(MeshCoord(7, 1, 0, 0));  // cleared first
        sil.computeOrthoOnMesh(kAlongZ, coords);
        std::vector<double> w;
        for (const MeshCoord& m : coords) {
            // The entry put in beforehand names triangle 7, so this also fails if that entry
            // survives.
            EXPECT_EQ(m.triangle, 0);
            w.insert(w.end(), {m.w0, m.w1, m.w2});
        }
        EXPECT_EQ(w, c.weights);
    }
}

TEST(MeshSilhouette, TriangleOnTheSilhouetteGivesItsEdgesOrGoesToTheList)
{
    // All three values lie within the tolerance of 1e-6, so they count as zero although two of
    // them differ in sign.
    auto mesh = silhouetteMesh(kSilhouetteTri, {0, 1, 2}, {0, 1e-7f, -1e-7f});
    MeshSilhouette sil(*mesh, 1e-6f);
    EXPECT_EQ(silhouettePoints(*sil.computeOrtho(kAlongZ)),
              (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0}));
    kr::list<int32_t> zero;
    // With a list set, the triangle's index goes there and its three edges are no longer drawn.
    sil.setZeroCrossingTriangleList(&zero);
    EXPECT_EQ(sil.computeOrtho(kAlongZ)->getNumVertices(), 0);
    ASSERT_EQ(zero.size(), 1);
    EXPECT_EQ(*zero.begin(), 0);
}

TEST(MeshSilhouette, SharedEdgeOnTheSilhouetteOnceWithAdjacencyTwiceWithout)
{
    // Triangles (0, 1, 2) and (1, 0, 3) share the edge 0-1, whose ends are 0.
    const std::vector<float> pos = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0};
    struct Case {
        float third;
        size_t withAdjacency;
        size_t without;
    };
    // Vertex 2 has the value 1. A third value of -1 makes the edge part two signs, so it is drawn
    // once; a value of 1 leaves both sides positive and the edge is no silhouette. Without
    // adjacency each triangle draws the edge for itself, hence 2 either way.
    for (const Case& c : {Case{-1.0f, 1, 2}, Case{1.0f, 0, 2}}) {
        auto mesh = silhouetteMesh(pos, {0, 1, 2, 1, 0, 3}, {0, 0, 1, c.third});
        MeshSilhouette plain(*mesh, 1e-6f);
        EXPECT_EQ(plain.computeOrtho(kAlongZ)->getNumLineStrips(), int32_t(c.without));
        MeshAdjTris adj;
        meshAdjTris(*mesh, adj);
        MeshSilhouette dedup(*mesh, 1e-6f);
        dedup.setAdjacentTrianglesForDuplicateEdgeDetection(adj);
        auto out = dedup.computeOrtho(kAlongZ);
        ASSERT_EQ(out->getNumLineStrips(), int32_t(c.withAdjacency));
        if (c.withAdjacency == 1) {  // the positive side (vertex 2) on the left
            EXPECT_EQ(silhouettePoints(*out), (std::vector<float>{0, 0, 0, 1, 0, 0}));
        }
    }
}

TEST(MeshSilhouette, PerspectiveUsesTheEyeAndCopiesShareState)
{
    // Normals along +x: the value is the eye's x minus the vertex's x.
    auto mesh = makeMesh({-1, 0, 0, 1, 0, 0, -1, 1, 0}, {0, 1, 2});
    mesh->allocNormalArray();
    for (int32_t v = 0; v < 3; ++v) {
        mesh->getNormalsRaw()[3 * v] = 1.0f;
        mesh->getNormalsRaw()[3 * v + 1] = 0.0f;
        mesh->getNormalsRaw()[3 * v + 2] = 0.0f;
    }
    MeshSilhouette sil(*mesh, 1e-6f);
    MeshSilhouette copy(sil);
    // The values are 1, -1 and 1, so the two edges at vertex 1 are crossed at their midpoints, (0,
    // 0, 0) and (0, 0.5, 0).
    EXPECT_EQ(silhouettePoints(*copy.computePersp(krLinear::PointFlt(0.0f, 0.0f, 0.0f))),
              (std::vector<float>{0, 0, 0, 0, 0.5f, 0}));
    std::deque<MeshCoord> coords;
    // From x = 5 the values are 6, 4 and 6.
    sil.computePerspOnMesh(krLinear::PointFlt(5.0f, 0.0f, 0.0f), coords);
    EXPECT_TRUE(coords.empty());  // all in front
}

TEST(MeshSilhouette, NoNormalsNoSegments)
{
    auto mesh = makeMesh(kSilhouetteTri, {0, 1, 2});
    MeshSilhouette sil(*mesh, 1e-6f);
    EXPECT_EQ(sil.computeOrtho(kAlongZ)->getNumVertices(), 0);
    // The list starts with two entries, so an empty result shows that it is cleared even when
    // there are no normals to work with.
    std::deque<MeshCoord> coords(2);
    sil.computeOrthoOnMesh(kAlongZ, coords);
    EXPECT_TRUE(coords.empty());
}
