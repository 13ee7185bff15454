// Triangle intersections within and between meshes, and the quality
// checker that runs each test once and keeps its result.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <utility>
#include <vector>

#include "Base/Linear/Line.h"
#include "Base/OS/Pool.h"
#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryAlgorithms/MeshCore/MeshCharacteristics.h"
#include "GeometryAlgorithms/MeshCore/MeshIntersect.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;

namespace {

// Intersects a mesh with itself through a cache made for this call, so runs share no prepared
// data. Each crossing gives two neighbouring entries in the result, one for each triangle. The
// cache is declared before the search and so outlives it.
std::deque<MeshIntersectPair> selfPairs(const CompactMesh& mesh)
{
    SimpleMeshCache cache;
    MeshIntersect search(mesh, *cache.getOctree(mesh, -1), *cache.getOctreeTris(mesh));
    krUtil::Progress progress;
    std::deque<MeshIntersectPair> out;
    search.selfIntersect(progress, out);
    return out;
}

// Keeps just the triangle numbers of each crossing. As a set it ignores the order of the
// crossings, which lets runs on different thread counts be compared. Writing the bound as i + 1 <
// size also covers an empty list, where size - 1 would wrap.
std::set<std::pair<int, int>> pairSet(const std::deque<MeshIntersectPair>& list)
{
    std::set<std::pair<int, int>> out;
    for (size_t i = 0; i + 1 < list.size(); i += 2)
        out.insert({list[i].start.triangle, list[i + 1].start.triangle});
    return out;
}

// A wavy sheet with a second, tilted sheet through it.
std::unique_ptr<CompactMesh> crossingSheets(int n)
{
    auto a = krGeomTest::makeGrid(n, n);
    std::vector<float> pos(a->getVerticesRaw(), a->getVerticesRaw() + 3 * a->getNumVertices());
    std::vector<int32_t> tris(a->getTrianglesRaw(), a->getTrianglesRaw() + 3 * a->getNumTriangles());
    // Number of vertices in the first sheet, and the offset that turns its indices into those of
    // the second. It also bounds the loop below, because pos grows inside it.
    const int32_t base = int32_t(pos.size() / 3);
    for (size_t i = 0; i < size_t(base); ++i) {
        // z takes one of five heights from 0 to 0.24. It must be set before the next line reads it
        // for the second sheet.
        pos[3 * i + 2] = 0.3f * float((i * 7) % 5) / 5.0f;
        // Swapping y and z stands the copy upright, and the shifts place it through the first
        // sheet: for n = 14 a point (x, y, z) goes to (x + 0.37, z + 6.59, y - 7).
        pos.insert(pos.end(), {pos[3 * i] + 0.37f, pos[3 * i + 2] + 0.5f * float(n) - 0.41f, pos[3 * i + 1] - 0.5f * float(n)});
    }
    // The count is taken before the loop, since the loop appends to the list it reads from.
    const size_t count = tris.size();
    for (size_t i = 0; i < count; ++i)
        tris.push_back(tris[i] + base);
    return krGeomTest::makeMesh(pos, tris);
}

}  // namespace

TEST(MeshIntersect, CrossingPairsOnlyHigherTriangleFirst)
{
    // Triangle 1 pierces triangle 0; triangle 2 shares an edge with 0 and
    // folds through it, triangle 3 shares a vertex with 0 and crosses it.
    auto mesh = krGeomTest::makeMesh({0, 0, 0, 4, 0, 0, 0, 4, 0,             // 0..2
                                      1, 2.2f, -1, 1, 2.2f, 1, 1.5f, 2.3f, 0, // 3..5
                                      1, 1, -0.5f, 3, 3, 0.5f},             // 6, 7
                                     {0, 1, 2, 3, 4, 5, 0, 1, 6, 0, 6, 7});
    const auto list = selfPairs(*mesh);
    // One crossing makes two entries, the higher triangle number first. The folds of triangles 2
    // and 3 through triangle 0 are not reported, because these share corners with it.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].start.triangle, 1);
    EXPECT_EQ(list[0].end.triangle, 1);
    EXPECT_EQ(list[1].start.triangle, 0);
    // Both entries describe the same segment.
    const float* v = mesh->getVerticesRaw();
    const int32_t* t = mesh->getTrianglesRaw();
    EXPECT_NEAR(krLinear::distance(list[0].start.evaluate(v, t), list[1].start.evaluate(v, t)), 0.0, 1e-9);
    EXPECT_NEAR(krLinear::distance(list[0].end.evaluate(v, t), list[1].end.evaluate(v, t)), 0.0, 1e-9);
    // In the plane z = 0 the segment runs from (1, 2.2) to (1.5, 2.3), about 0.51 long. Asking for
    // a real length keeps the two checks above from passing on a single point.
    EXPECT_GT(krLinear::distance(list[0].start.evaluate(v, t), list[0].end.evaluate(v, t)), 0.1);

    EXPECT_TRUE(selfPairs(*krGeomTest::makeGrid(5, 5, true)).empty());
}

TEST(MeshIntersect, SamePairsOnOneAndEightThreads)
{
    auto mesh = crossingSheets(14);
    const auto one = pairSet(selfPairs(*mesh));
    // Without a fair number of crossings the comparison of the two runs would prove little.
    EXPECT_GT(one.size(), 10u);
    krThread::Pool pool(8);
    pool.release();
    const auto list = selfPairs(*mesh);
    EXPECT_EQ(pairSet(list), one);
    for (size_t i = 0; i + 1 < list.size(); i += 2)
        EXPECT_GT(list[i].start.triangle, list[i + 1].start.triangle);
}

TEST(MeshIntersect, TwoMeshesEntryForEntryAndApartBoxes)
{
    auto a = krGeomTest::makeGrid(3, 3);
    auto b = krGeomTest::makeGrid(3, 3);
    SimpleMeshCache cache;
    MeshIntersect search(*a, *cache.getOctree(*a, -1), *cache.getOctreeTris(*a));
    krUtil::Progress progress;
    // Both lists start with an entry already in them, and the check of index 0 below needs a real
    // triangle there after the search.
    std::deque<MeshIntersectPair> mine(1), theirs(1);
    // a stood upright through the middle of b.
    krLinear::AffineMatrix upright = krLinear::AffineMatrix::Identity;
    // A quarter turn about the line y = 1.55, z = 0 along x, so a point of a with z = 0 lands in
    // the plane y = 1.55.
    upright.rotate(1.5707963267948966, krLinear::Line(krLinear::Point(0, 1.55, 0), krLinear::Normal(1, 0, 0)));
    search.intersect(*b, *cache.getOctree(*b, -1), *cache.getOctreeTris(*b), upright, progress, mine, theirs);
    ASSERT_EQ(mine.size(), theirs.size());
    ASSERT_GT(mine.size(), 0u);
    ASSERT_GE(mine[0].start.triangle, 0);
    for (size_t i = 0; i < mine.size(); ++i) {
        // Entries for a refer to its own untransformed vertices, so the point has to go through
        // the matrix before it can meet the one on b. The lists run in step: entry i of both
        // describes the same spot.
        const krLinear::Point onA = mine[i].start.evaluate(a->getVerticesRaw(), a->getTrianglesRaw()) * upright;
        const krLinear::Point onB = theirs[i].start.evaluate(b->getVerticesRaw(), b->getTrianglesRaw());
        EXPECT_NEAR(krLinear::distance(onA, onB), 0.0, 1e-6);
    }
    const size_t before = mine.size();
    krLinear::AffineMatrix away = krLinear::AffineMatrix::Identity;
    away.translate(krLinear::Vector(100, 0, 0));
    search.intersect(*b, *cache.getOctree(*b, -1), *cache.getOctreeTris(*b), away, progress, mine, theirs);
    // When the boxes do not meet, the lists are left as they were and not emptied, so both still
    // hold the results of the first search.
    EXPECT_EQ(mine.size(), before);
    EXPECT_EQ(theirs.size(), before);
}

TEST(MeshCharacteristics, EachTestRunsOnceUntilReset)
{
    auto mesh = crossingSheets(6);
    kr::Reference<MeshCharacteristics> checker(new MeshCharacteristics(*mesh));
    EXPECT_EQ(checker->getTestsPerformed(), 0);
    EXPECT_EQ(checker->getTestsPassed(), 0);
    EXPECT_FALSE(checker->checkNonIntersecting());
    // The result has a bit for each triangle, and the number set is kept to compare with the run
    // after the reset.
    const int crossing = checker->getIntersectingTriangles().numSet();
    EXPECT_GT(crossing, 0);
    checker->reset(MeshCharacteristics::eNonIntersecting);
    // A reset drops the stored bits and the performed flag together, so the next check has to
    // search again and must find the same count.
    EXPECT_EQ(checker->getIntersectingTriangles().size(), 0);
    EXPECT_EQ(checker->getTestsPerformed() & MeshCharacteristics::eNonIntersecting, 0);
    EXPECT_FALSE(checker->checkNonIntersecting());
    EXPECT_EQ(checker->getIntersectingTriangles().numSet(), crossing);

    // A folded quad: sharp at 120 degrees, not at 30. The angle test runs
    // again only for another limit or after a reset.
    auto folded = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0.5f, 0.5f, 0.70710678f}, {0, 1, 2, 0, 2, 3});
    kr::Reference<MeshCharacteristics> angles(new MeshCharacteristics(*folded));
    // Point 3 stands straight above the middle of the shared edge 0-2, so the faces meet at 90
    // degrees. That passes a limit of 15 and fails one of 120, where both triangles count as
    // folded.
    EXPECT_TRUE(angles->checkGoodAngles(15.0));
    const MeshDihedralAnglesResult* first = &angles->getGoodAnglesResult();
    EXPECT_TRUE(angles->checkGoodAngles(15.0));
    EXPECT_EQ(&angles->getGoodAnglesResult(), first);
    EXPECT_FALSE(angles->checkGoodAngles(120.0));
    EXPECT_EQ(angles->getNumFoldedTriangles(), 2);
    angles->reset(MeshCharacteristics::eGoodAngles);
    EXPECT_EQ(angles->getTestsPerformed() & MeshCharacteristics::eGoodAngles, 0);
    EXPECT_FALSE(angles->checkGoodAngles(120.0));
    EXPECT_TRUE(angles->checkManifold());
    EXPECT_TRUE(angles->checkOriented());
    // The angle test was performed but failed at its last limit of 120, so its bit is missing here
    // although it passed at 15 earlier.
    EXPECT_EQ(angles->getTestsPassed(), MeshCharacteristics::eManifold | MeshCharacteristics::eOriented);
}

TEST(MeshCharacteristics, TriangleTestsAnswerAlikeInAnyOrder)
{
    // Only defect: triangle 1 has two corners at one position.
    auto mesh = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 1, 2, 1, 3, 2});
    // Vertices 1 and 3 both lie at (1, 0, 0), so triangle (1, 3, 2) has three different indices
    // but no area: the index test passes and the position test fails. Both orders are tried
    // because the position test also carries out the index test, and its failure must not spoil
    // that answer.
    for (bool goodFirst : {false, true}) {
        kr::Reference<MeshCharacteristics> c(new MeshCharacteristics(*mesh));
        if (goodFirst) {
            EXPECT_FALSE(c->checkGoodTriangles());
            EXPECT_EQ(c->getTestsPerformed(), MeshCharacteristics::eGoodTriangles | MeshCharacteristics::eTopoGoodTriangles);
        }
        EXPECT_TRUE(c->checkTopoGoodTriangles());
        EXPECT_FALSE(c->checkGoodTriangles());
        EXPECT_EQ(c->getNumBadTriangles(), 1);
    }

    auto clean = krGeomTest::makeGrid(2, 2);
    kr::Reference<MeshCharacteristics> c(new MeshCharacteristics(*clean));
    EXPECT_TRUE(c->checkGoodTriangles());
    EXPECT_EQ(c->getTestsPassed(), MeshCharacteristics::eGoodTriangles | MeshCharacteristics::eTopoGoodTriangles);
    EXPECT_EQ(c->getNumBadTriangles(), 0);

    // Counts of the manifold test; a cache of the caller's survives.
    auto bad = krGeomTest::makeTopology(5, {0, 1, 2, 0, 1, 3, 0, 1, 4});
    SimpleMeshCache shared;
    {
        // The inner scope releases the checker before the cache is read again, so the cache must
        // not be tied to the checker's lifetime.
        kr::Reference<MeshCharacteristics> m(new MeshCharacteristics(*bad));
        m->setCache(shared);
        EXPECT_FALSE(m->checkManifold());
        // Three triangles meet at edge 0-1, which counts as one bad edge. Its ends are not counted
        // again as bad vertices.
        EXPECT_EQ(m->getNumNonManifoldEdges(), 1);
        EXPECT_EQ(m->getNumNonManifoldVertices(), 0);
    }
    // All three triangles use vertex 0, and the cache still answers for the mesh once the checker
    // is gone.
    EXPECT_EQ(shared.getAdjTris(*bad)->numTris(0), 3);
}
