/*
 * Checks the sorting of triangles and segments into octree leaves against a brute-force reference.
 * The reference tests every leaf box against every primitive. Leaf sets are copied into plain
 * vectors, so equality covers both the members and their order. The same fill is repeated with a
 * thread pool in place and must give identical sets, and a refill from a bare mesh must leave
 * nothing behind.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <random>
#include <vector>

#include "Base/OS/Pool.h"
#include "GeometryAlgorithms/MeshCore/OctreePartition.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryAlgorithms/Spatial/BoxTests.h"
#include "GeometryAlgorithms/Spatial/TreeIterators.h"

using namespace krGeom;
using krGeomTest::makeMesh;

namespace {

using LeafSets = std::vector<std::vector<int32_t>>;

// A noisy sheet of triangles with some long ones across it, and segments
// along and across it.
std::unique_ptr<CompactMesh> partitionMesh()
{
    // The fixed seed gives the same mesh on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0, 10), jitter(-0.3f, 0.3f);
    std::vector<float> pos;
    std::vector<int32_t> tris;
    for (int32_t i = 0; i < 3000; ++i) {
        const float x = u(rng), y = u(rng), z = u(rng) * 0.2f;
        pos.insert(pos.end(), {x, y, z, x + jitter(rng), y + jitter(rng), z, x, y + jitter(rng), z + jitter(rng)});
        tris.insert(tris.end(), {3 * i, 3 * i + 1, 3 * i + 2});
    }
    // The corners of these two come from small triangles made far apart in the sequence, so they
    // can span many leaves.
    tris.insert(tris.end(), {0, 3000, 6000, 10, 4000, 8999});
    auto mesh = makeMesh(pos, tris);
    mesh->resizeLineArray(4000);
    // Every seventh segment jumps to a distant vertex and the others join neighbours. Segment 7
    // runs from 7 to 91, and segment 700 from 700 to 9100 % 9000 = 100, so the end stays a valid
    // index.
    for (int32_t i = 0; i < 4000; ++i)
        mesh->getLines()[i] = MeshLine{{i, i % 7 == 0 ? (i * 13) % 9000 : i + 1}};
    mesh->getLines()[5] = MeshLine{{17, 17}};  // a point
    return mesh;
}

std::unique_ptr<Octree> octreeOf(const CompactMesh& mesh, int perLeaf)
{
    // Encloses the whole sheet: the jitter takes x and y no further than -0.3 to 10.3, and z stays
    // between -0.3 and 2.3.
    const float lo[3] = {-1, -1, -1}, hi[3] = {11, 11, 11};
    return std::make_unique<Octree>(mesh.getNumVertices(), mesh.getVerticesRaw(), BoundingBox(lo, hi), false,
                                    perLeaf);
}

LeafSets leafSetsOf(const ArrayOfSets& a)
{
    LeafSets out;
    for (int32_t s = 0; s < a.getNumSets(); ++s)
        out.emplace_back(a.getSet(s), a.getSet(s) + a.getSetSize(s));
    return out;
}

// Every leaf against every primitive by the exact box tests.
LeafSets leafSetsByExactTests(const CompactMesh& mesh, const Octree& octree, bool lines)
{
    // One set per leaf, indexed by leaf number, so leaves that meet nothing stay in the result as
    // empty sets. Primitives are tried in ascending order, so each set is sorted, and the code
    // under test must list them the same way.
    LeafSets out(size_t(octree.numLeafNodes()));
    const float big[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX}, huge[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    const float* v = mesh.getVerticesRaw();
    const BoundingBox everything(big, huge);  // the walk keeps a pointer to it
    // The box spans the whole float range, so the walk leaves out no leaf.
    for (OctreeBBoxIntersectIt it(octree, everything); it.valid(); it.next()) {
        const OctreeIterator leaf = it.get();
        auto& set = out[size_t(leaf.getLeafNum())];
        if (lines) {
            for (int32_t i = 0; i < mesh.getNumLines(); ++i) {
                const MeshLine& l = mesh.getLines()[i];
                if (intersects(leaf.getBox(), v + 3 * l[0], v + 3 * l[1]))
                    set.push_back(i);
            }
        } else {
            const int32_t* t = mesh.getTrianglesRaw();
            for (int32_t i = 0; i < mesh.getNumTriangles(); ++i)
                if (intersects(leaf.getBox(), v + 3 * t[3 * i], v + 3 * t[3 * i + 1], v + 3 * t[3 * i + 2]))
                    set.push_back(i);
        }
    }
    return out;
}

}  // namespace

TEST(OctreePartition, TrianglesAndLinesMatchTheExactTestsOnAnyThreadCount)
{
    auto mesh = partitionMesh();
    auto octree = octreeOf(*mesh, 16);
    // With few leaves the comparison would prove little, so the tree must really be split.
    ASSERT_GT(octree->numLeafNodes(), 50);
    OctreeTris tris;
    OctreeLines lines;
    computeOctreeTris(*mesh, *octree, tris);
    meshOctreeLines(*mesh, *octree, lines);
    const LeafSets triSets = leafSetsOf(tris.getData()), lineSets = leafSetsOf(lines.getData());
    EXPECT_EQ(triSets, leafSetsByExactTests(*mesh, *octree, false));
    EXPECT_EQ(lineSets, leafSetsByExactTests(*mesh, *octree, true));

    // The pool has to stay alive while the second fill runs. Its results are compared with the
    // first ones, order within each leaf included.
    krThread::Pool pool(8);
    pool.release();
    OctreeTris tris8;
    OctreeLines lines8;
    computeOctreeTris(*mesh, *octree, tris8);
    meshOctreeLines(*mesh, *octree, lines8);
    EXPECT_EQ(leafSetsOf(tris8.getData()), triSets);
    EXPECT_EQ(leafSetsOf(lines8.getData()), lineSets);
}

TEST(OctreePartition, EmptyInputsAndRefilling)
{
    auto mesh = partitionMesh();
    auto octree = octreeOf(*mesh, 64);
    OctreeTris tris;
    computeOctreeTris(*mesh, *octree, tris);
    // Refilling from a mesh without triangles or lines: every leaf empty.
    auto bare = makeMesh(std::vector<float>(mesh->getVerticesRaw(), mesh->getVerticesRaw() + 3 * 9000), {});
    // tris still holds the sets of the full mesh here, so this call must replace them and not add
    // to them.
    computeOctreeTris(*bare, *octree, tris);
    OctreeLines lines;
    meshOctreeLines(*bare, *octree, lines);
    ASSERT_EQ(tris.numVoxels(), octree->numLeafNodes());
    ASSERT_EQ(lines.numVoxels(), octree->numLeafNodes());
    for (int leaf = 0; leaf < tris.numVoxels(); ++leaf) {
        EXPECT_EQ(tris.numTris(leaf), 0);
        EXPECT_EQ(lines.numLines(leaf), 0);
    }
}
