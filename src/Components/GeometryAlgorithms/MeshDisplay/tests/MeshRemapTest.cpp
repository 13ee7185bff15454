/*
 * Checks meshRemapStripsAndFans, which walks the strip points and then the fan points, numbers
 * vertices in order of first use and rebuilds the triangles from those runs. The cache size
 * controls copying: a point whose vertex has dropped out of a first-in, first-out cache gets a new
 * vertex. The small tests set runs by hand and compare exact indices. The last one strips whole
 * grids, checks bounds on the vertex count and, where meshoptimizer is available, compares it with
 * that library's count of cache misses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryAlgorithms/MeshDisplay/MeshRemap.h"
#include "GeometryAlgorithms/MeshDisplay/MeshTriStrip.h"
#include "GeometryAlgorithms/MeshDisplay/tests/MeshDisplayTestRuns.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshElements.h"

#ifdef KR_HAVE_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

using namespace krGeom;
using krGeomTest::makeGrid;
using krGeomTest::makeTopology;

namespace {

using RemapRuns = krGeomTest::Runs;
using krGeomTest::setRuns;

// Returns the points of all runs joined together, without the run lengths, so expected lists
// simply continue from one run into the next.
std::vector<int32_t> remapPoints(const MeshSequence& seq)
{
    return std::vector<int32_t>(seq.getPoints().get(), seq.getPoints().get() + seq.getPoints().size());
}

std::vector<int32_t> remapTris(const CompactMesh& mesh)
{
    return std::vector<int32_t>(mesh.getTrianglesRaw(), mesh.getTrianglesRaw() + 3 * mesh.getNumTriangles());
}

}  // namespace

TEST(MeshRemap, EveryChannelFollowsTheFirstUseOrder)
{
    // Vertex v carries v in every component of every channel.
    auto mesh = makeTopology(9, {});
    mesh->allocNormalArray();
    mesh->allocUVArray();
    mesh->allocSTArray();
    mesh->allocColourArray();
    ASSERT_NE(mesh->allocAttributes("weight", 1), nullptr);
    // Channels are visited by index until getAttributes returns null, so positions and the named
    // attribute are filled by the same loop.
    for (int32_t a = 0; mesh->getAttributes(a); ++a) {
        MeshAttributes* attr = mesh->getAttributes(a);
        for (int32_t v = 0; v < 9; ++v)
            for (int32_t k = 0; k < attr->getDimension(); ++k)
                attr->asFloat()[v * attr->getDimension() + k] = float(v);
    }
    // Strips are numbered first: 5, 6, 7 become 0, 1, 2. The fan then finds 7 and 5 already
    // numbered and adds only 8, as 3. The cache of 24 is large enough that nothing is copied.
    setRuns(mesh->getTriStrips(), {{5, 6, 7}});
    setRuns(mesh->getTriFans(), {{7, 8, 5}});
    mesh->resizeLineArray(1);
    meshRemapStripsAndFans(*mesh, 24);

    ASSERT_EQ(mesh->getNumVertices(), 4);
    EXPECT_EQ(remapPoints(mesh->getTriStrips()), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(remapPoints(mesh->getTriFans()), (std::vector<int32_t>{2, 3, 0}));
    EXPECT_EQ(remapTris(*mesh), (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));
    // Entry v is the old vertex that new vertex v came from. As every component held its old
    // index, a channel that was not moved along shows up at once.
    const float expect[4] = {5, 6, 7, 8};
    int32_t channels = 0;
    for (int32_t a = 0; mesh->getAttributes(a); ++a, ++channels) {
        const MeshAttributes* attr = mesh->getAttributes(a);
        for (int32_t v = 0; v < 4; ++v)
            for (int32_t k = 0; k < attr->getDimension(); ++k)
                EXPECT_EQ(attr->asFloat()[v * attr->getDimension() + k], expect[v]) << attr->getName().asChar();
    }
    EXPECT_EQ(channels, 6);  // positions, normals, UVs, STs, colours, weight
    EXPECT_EQ(mesh->getNumLines(), 0);  // their indices named old vertices
}

TEST(MeshRemap, CacheSizeDecidesWhatIsCopied)
{
    struct Case {
        int32_t vertices;
        RemapRuns strips;
        int32_t cacheSize;
        std::vector<int32_t> points;
        int32_t newCount;
    };
    // Zero and negative sizes turn sharing off: six points give six vertices. The count can
    // therefore exceed the original one, as with 0 1 0 and a cache of one, where two vertices
    // become three.
    const Case cases[] = {
        {4, {{0, 1, 2, 3}}, 24, {0, 1, 2, 3}, 4},
        {2, {{0, 1, 0}}, 1, {0, 1, 2}, 3},     // 0 left the cache of one
        {2, {{0, 1, 0}}, 2, {0, 1, 0}, 2},     // still cached
        {4, {{0, 1, 2}, {2, 1, 3}}, 0, {0, 1, 2, 3, 4, 5}, 6},
        {4, {{0, 1, 2}, {2, 1, 3}}, -3, {0, 1, 2, 3, 4, 5}, 6},
        // A cache of two: 2 pushes 0 out, the new 0 pushes 1 out.
        {4, {{0, 1, 2, 0, 1}}, 2, {0, 1, 2, 3, 4}, 5},
        {4, {{0, 1, 2, 0, 1}}, 3, {0, 1, 2, 0, 1}, 3},
    };
    for (const Case& c : cases) {
        auto mesh = makeTopology(c.vertices, {});
        setRuns(mesh->getTriStrips(), c.strips);
        meshRemapStripsAndFans(*mesh, c.cacheSize);
        EXPECT_EQ(remapPoints(mesh->getTriStrips()), c.points) << "cache " << c.cacheSize;
        EXPECT_EQ(mesh->getNumVertices(), c.newCount);
    }
}

TEST(MeshRemap, TrianglesComeFromStripsThenFansWithTheirWinding)
{
    // The initial triangle is replaced, not kept. Within a strip every second triangle swaps its
    // first two corners to keep the winding, so 0 1 2 3 gives 0 1 2 and 2 1 3, and this
    // alternation starts afresh with each strip. The two-point fan gives no triangle.
    auto mesh = makeTopology(9, {0, 1, 2});
    setRuns(mesh->getTriStrips(), {{0, 1, 2, 3}, {4, 5, 6, 7}});
    setRuns(mesh->getTriFans(), {{0, 8, 1, 3, 2}, {1, 2}});
    meshRemapStripsAndFans(*mesh, 24);
    // New order: 0 1 2 3 4 5 6 7, then 8 as vertex 8.
    EXPECT_EQ(remapTris(*mesh), (std::vector<int32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 0, 8, 1, 0, 1, 3, 0, 3, 2}));
}

TEST(MeshRemap, UnusedVerticesGoAndAMeshWithoutStripsEmpties)
{
    // Vertices 0 and 1 belong to the old triangle, but that does not save them: only use by a
    // strip or fan counts.
    auto mesh = makeTopology(6, {0, 1, 2});
    setRuns(mesh->getTriStrips(), {{4, 2, 5}});
    meshRemapStripsAndFans(*mesh, 24);
    EXPECT_EQ(mesh->getNumVertices(), 3);

    // Triangles without runs are not a source for the rebuild, so the mesh ends up empty. Strips
    // have to be computed before remapping.
    auto bare = makeTopology(5, {0, 1, 2, 2, 3, 4});
    bare->allocColourArray();
    meshRemapStripsAndFans(*bare, 24);
    EXPECT_EQ(bare->getNumVertices(), 0);
    EXPECT_EQ(bare->getNumTriangles(), 0);

    auto empty = makeTopology(0, {});
    meshRemapStripsAndFans(*empty, 24);  // no vertices before: no ratio of zero by zero
    EXPECT_EQ(empty->getNumVertices(), 0);
}

TEST(MeshRemap, VertexCountIsBoundedByThePointsAndMatchesAFifoCacheCount)
{
    auto consistent = makeGrid(40, 30);
    auto mixed = makeGrid(40, 30);
    // The fixed seed flips the same triangles on every run. Swapping two corners reverses the
    // winding, so neighbours disagree and strips break up more often than on the consistent grid.
    std::mt19937 rng(11);
    int32_t* t = mixed->getTrianglesRaw();
    for (int32_t i = 0; i < mixed->getNumTriangles(); ++i)
        if (rng() % 2)
            std::swap(t[3 * i + 1], t[3 * i + 2]);
    for (CompactMesh* source : {consistent.get(), mixed.get()}) {
        for (int32_t cacheSize : {0, 3, 24}) {
            // Works on a copy because remapping renumbers the mesh in place, and each source is
            // needed again for the next cache size.
            CompactMesh mesh;
            mesh = *source;
            MeshAdjTris adj;
            meshAdjTris(mesh, adj);
            MeshTriStrip(mesh, adj).computeStrips(128);
            const int32_t points = mesh.getNumTriStripPoints();
            const int32_t numTris = mesh.getNumTriangles();
            meshRemapStripsAndFans(mesh, cacheSize);
            // Holds only if the strips cover each triangle exactly once, with no degenerate joins.
            EXPECT_EQ(mesh.getNumTriangles(), numTris);
            if (cacheSize == 0)
                EXPECT_EQ(mesh.getNumVertices(), points);
            else
                EXPECT_LE(mesh.getNumVertices(), points);
            // Every grid vertex is used by some triangle, so none is dropped and copies can only
            // raise the count.
            EXPECT_GE(mesh.getNumVertices(), source->getNumVertices());
#ifdef KR_HAVE_MESHOPTIMIZER
            if (cacheSize == 24) {
                // The same FIFO run over the triangles the strips encode, in
                // the old numbering: each miss is one new vertex. (A cache
                // of a few entries can differ: a triangle re-reads a corner
                // that the point walk does not.)
                // New vertices copy grid positions, which name the old vertices.
                std::vector<unsigned int> oldIndices;
                const int32_t* tris = mesh.getTrianglesRaw();
                const float* pos = mesh.getVerticesRaw();
                for (int32_t i = 0; i < 3 * mesh.getNumTriangles(); ++i) {
                    const float* p = pos + 3 * tris[i];
                    // The grid has 41 vertices in a row and whole-number coordinates, so y * 41 +
                    // x restores the old index: (3, 2) gives 85.
                    oldIndices.push_back(unsigned(p[1] * 41.0f + p[0]));
                }
                // Larger than the whole index list, so the warp and primitive group limits never
                // cut in and misses depend on the cache size alone.
                const unsigned big = unsigned(oldIndices.size()) + 3;
                const auto stats = meshopt_analyzeVertexCache(oldIndices.data(), oldIndices.size(),
                                                              size_t(source->getNumVertices()), unsigned(cacheSize),
                                                              big, big);
                EXPECT_EQ(stats.vertices_transformed, unsigned(mesh.getNumVertices())) << "cache " << cacheSize;
            }
#endif
        }
    }
}
