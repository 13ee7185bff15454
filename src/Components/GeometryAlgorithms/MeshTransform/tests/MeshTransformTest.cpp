/*
 * Checks the transforms by exact small cases, by the notices a mesh sends and by comparing one
 * thread with eight. A pool that installs itself and counts its calls shows whether work was
 * handed out or skipped, which the values alone cannot tell. A mesh that records its notices shows
 * what was announced and how often. Both stand in for the real classes through virtual overrides,
 * and the pool must go out of scope before a test that expects none to be installed.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "Base/Linear/Range.h"
#include "Base/OS/Pool.h"
#include "GeometryAlgorithms/MeshTransform/MeshTransform.h"
#include "GeometryDefinitions/MeshModification.h"

using namespace krGeom;
using krLinear::AffineMatrix;
using krLinear::AffineMatrixFlt;

namespace {

// Runs every share on the calling thread and records what it was given.
class RecordingPool : public krUtil::ThreadPool {
public:
    // Installs itself on construction, so that merely declaring one in a scope sends large arrays
    // to it.
    explicit RecordingPool(int threads) : krUtil::ThreadPool(threads) { install(this); }
    // Clears the installed pool, which would otherwise be left pointing at a destroyed object.
    ~RecordingPool() override { install(nullptr); }

    // Deals the chunks out in turn: with three threads, chunks 0 to 4 go to threads 0, 1, 2, 0, 1.
    void execute(krUtil::ThreadedChunkAlg& alg) override
    {
        ++calls;
        alg.initialize(numThreads());
        for (int c = 0; c < alg.getNumChunks(); ++c)
            alg.execute(c, c % numThreads(), numThreads());
        alg.finalize();
    }
    // Runs the shares one after another in index order, which lets an algorithm record its shares
    // without a lock.
    void execute(krUtil::ThreadedAlg& alg) override
    {
        ++calls;
        alg.initialize(numThreads());
        for (int i = 0; i < numThreads(); ++i)
            alg.execute(i, numThreads());
        alg.finalize();
    }

    // Counts runs, not shares: one execute adds 1 whatever the number of threads.
    int calls = 0;
};

// A mesh that keeps the notices it sends.
class WatchedMesh : public CompactMesh {
public:
    explicit WatchedMesh(int n) : CompactMesh(n, nullptr) {}
    // Notes the marks first and then passes the notice on, so the mesh still reacts as an ordinary
    // one would.
    void modified(MeshModification& m) override
    {
        notices.push_back({m.transformed(), m.attributesModified(), m.areNormalsModified(),
                           m.areTriangleNormalsModified(), m.areUVsModified(), m.areSTsModified()});
        CompactMesh::modified(m);
    }
    // Filled by position in modified above, so the order of these fields must follow the order of
    // the queries there.
    struct Notice {
        bool transformed, attributes, normals, triangleNormals, uvs, sts;
    };
    std::vector<Notice> notices;
};

AffineMatrixFlt matrix(const AffineMatrix& m) { return AffineMatrixFlt(m); }

// Flag 0 scales and then adds the offset, flag 1 adds the offset and then scales.
krUtil::Transform2d transform2d(float sx, float sy, float ox, float oy, int32_t flag)
{
    krUtil::Transform2d t;
    t.scaleX = sx;
    t.scaleY = sy;
    t.offsetX = ox;
    t.offsetY = oy;
    t.orderFlag = flag;
    return t;
}

}  // namespace

TEST(MeshNormalize, UnitLengthAndZeroVectors)
{
    // Four vectors: length 5, zero, a tiny one whose squared length is 1e-26, and (-2, 2, 1) of
    // length 3.
    float v[12] = {3, 0, 4, 0, 0, 0, 1e-13f, 0, 0, -2, 2, 1};
    meshNormalize(v, 4);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[2], 0.8f);
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_EQ(v[5], 1.0f);  // zero becomes (0, 0, 1)
    EXPECT_EQ(v[8], 1.0f);  // so does a vector of squared length <= 1e-24
    EXPECT_FLOAT_EQ(v[9], -2.0f / 3.0f);
    // An empty array and a null pointer must both return without touching memory.
    meshNormalize(v, 0);
    meshNormalize(nullptr, 5);
}

TEST(MeshNormalize, MeshNormalsAnnounceAnAttributeChange)
{
    WatchedMesh mesh(2);
    meshNormalize(mesh);  // no normals: nothing, no notice
    EXPECT_TRUE(mesh.notices.empty());
    mesh.allocNormalArray();
    float* n = mesh.getNormalsRaw();
    // Lengths 2 and 5, so both normals really change.
    const float values[6] = {2, 0, 0, 0, 5, 0};
    for (int i = 0; i < 6; ++i)
        n[i] = values[i];
    meshNormalize(mesh);
    EXPECT_EQ(n[0], 1.0f);
    EXPECT_EQ(n[4], 1.0f);
    ASSERT_EQ(mesh.notices.size(), 1u);
    EXPECT_TRUE(mesh.notices[0].attributes);
    EXPECT_TRUE(mesh.notices[0].normals);
}

TEST(MeshTransform, SharesAndTheThreadThreshold)
{
    // Stays installed for the whole test, so a count of 0 means the array was kept off it.
    RecordingPool pool(3);
    std::vector<float> pts(3 * 10000, 1.0f);
    AffineMatrix m(1.0);
    m.translate(1, 2, 3);
    meshTransform(pts.data(), 9999, matrix(m));
    EXPECT_EQ(pool.calls, 0);  // on the calling thread
    // The last of the 9999 points went from (1, 1, 1) to (2, 3, 4); this is its z.
    EXPECT_EQ(pts[3 * 9998 + 2], 4.0f);
    // The point after it lies outside the count and must keep its old value.
    EXPECT_EQ(pts[3 * 9999], 1.0f);
    meshTransform(pts.data(), 10000, matrix(m));
    EXPECT_EQ(pool.calls, 1);
    // Point 9999 has been moved once, in this second call, so its y is 1 + 2 = 3. The points
    // before it have been moved twice.
    EXPECT_EQ(pts[3 * 9999 + 1], 3.0f);

    // Three threads over ten points: 4, 3 and 3.
    struct Probe : krUtil::ThreadedAlg {
        // Ten points over three threads leave a remainder of 1, which goes to the first share.
        void execute(int i, int n) override { shares.push_back(getEndIndex(i, n, 10) - getBeginIndex(i, n, 10)); }
        std::vector<int> shares;
    } probe;
    pool.execute(probe);
    EXPECT_EQ(probe.shares, (std::vector<int>{4, 3, 3}));
}

TEST(MeshTransform, IdentitySendsNothingAndMovesNothing)
{
    WatchedMesh mesh(3);
    mesh.allocNormalArray();
    float* v = mesh.getVerticesRaw();
    for (int i = 0; i < 9; ++i)
        v[i] = float(i);
    AffineMatrixFlt nearIdentity = AffineMatrixFlt::Identity;
    // Element 9 is the translation in x, here small enough to count as no move.
    static_cast<float*>(nearIdentity)[9] = 5e-7f;
    meshTransform(mesh, nearIdentity);
    // The cast picks the PointMesh overload, which has an identity test of its own.
    meshTransform(static_cast<PointMesh&>(mesh), nearIdentity);
    EXPECT_TRUE(mesh.notices.empty());
    EXPECT_EQ(v[0], 0.0f);
    // The normals form renormalises even for the identity.
    float n[3] = {0, 3, 4};
    meshTransformNormals(n, 1, AffineMatrixFlt::Identity);
    EXPECT_FLOAT_EQ(n[1], 0.6f);
}

TEST(MeshTransform, CompactMeshWithBothNormalArrays)
{
    WatchedMesh mesh(3);
    mesh.allocNormalArray();
    mesh.resizeTriangleArray(1);
    // Comes after the triangle array has its size, since there is one normal per triangle.
    mesh.allocTriangleNormalArray();
    float* v = mesh.getVerticesRaw();
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 9; ++i)
        v[i] = corners[i];
    float* vn = mesh.getNormalsRaw();
    for (int i = 0; i < 9; ++i)
        vn[i] = i % 3 == 2 ? 1.0f : 0.0f;
    float* tn = mesh.getTriangleNormalsRaw();
    tn[0] = tn[1] = 0.0f;
    tn[2] = 1.0f;
    // Scale by (2, 1, 0.5), then move by (0, 0, 7).
    const double rows[12] = {2, 0, 0, 0, 1, 0, 0, 0, 0.5, 0, 0, 7};
    const AffineMatrix m(rows);
    meshTransform(mesh, matrix(m));
    // The x of vertex 1, scaled from 1 to 2; the next check is the z of vertex 0, lifted from 0 to
    // 7.
    EXPECT_EQ(v[3], 2.0f);
    EXPECT_EQ(v[2], 7.0f);
    // Normals by the inverse transpose, then unit: (0, 0, 1) stays.
    EXPECT_FLOAT_EQ(vn[8], 1.0f);
    EXPECT_FLOAT_EQ(tn[2], 1.0f);
    // Three arrays changed, yet there must be one notice carrying all the marks.
    ASSERT_EQ(mesh.notices.size(), 1u);
    EXPECT_TRUE(mesh.notices[0].transformed);
    EXPECT_TRUE(mesh.notices[0].normals);
    EXPECT_TRUE(mesh.notices[0].triangleNormals);

    // A point mesh without normals: positions move, the notice has no
    // normals mark.
    WatchedMesh bare(1);
    bare.getVerticesRaw()[0] = bare.getVerticesRaw()[1] = bare.getVerticesRaw()[2] = 0.0f;
    meshTransform(static_cast<PointMesh&>(bare), matrix(m));
    ASSERT_EQ(bare.notices.size(), 1u);
    EXPECT_FALSE(bare.notices[0].normals);
    EXPECT_EQ(bare.getVerticesRaw()[2], 7.0f);
}

TEST(MeshTransform, NormalsOfSkewedMirroredAndSingularMatrices)
{
    // A shear: the normal of the plane x = y must stay perpendicular.
    AffineMatrix shear(1.0);
    static_cast<double*>(shear)[1] = 1.0;  // y' = x + y
    float n[3] = {1, -1, 0};
    float along[3] = {1, 1, 0};
    // The inverse transpose takes (1, -1, 0) to (2, -1, 0) before scaling to unit length, while
    // the direction (1, 1, 0) goes to (1, 2, 0): 2 * 1 - 1 * 2 = 0. The plain matrix would give
    // (1, 0, 0), which is not perpendicular.
    meshTransformNormals(n, 1, matrix(shear));
    meshTransform(along, 1, matrix(shear));
    EXPECT_NEAR(n[0] * along[0] + n[1] * along[1] + n[2] * along[2], 0.0f, 1e-6f);

    // A mirror in x: the inverse transpose flips x, and the mirror negates.
    AffineMatrix mirror(1.0);
    mirror.scale(-1.0, 1.0, 1.0);
    float m[3] = {0.6f, 0.8f, 0};
    // From (0.6, 0.8, 0) the inverse transpose gives (-0.6, 0.8, 0), and the negation (0.6, -0.8,
    // 0).
    meshTransformNormals(m, 1, matrix(mirror));
    EXPECT_FLOAT_EQ(m[0], 0.6f);
    EXPECT_FLOAT_EQ(m[1], -0.8f);

    // A singular matrix squashing z, moved far away: the normals follow the
    // 3x3 part only, wherever the mesh was moved.
    AffineMatrix flat(1.0);
    flat.scale(1.0, 1.0, 0.0);
    AffineMatrix flatMoved = flat;
    flatMoved.translate(100, -50, 30);
    float a[3] = {0.6f, 0, 0.8f}, b[3] = {0.6f, 0, 0.8f};
    meshTransformNormals(a, 1, matrix(flat));
    meshTransformNormals(b, 1, matrix(flatMoved));
    // Exact equality is fair, because without the translation both calls use the same matrix.
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_EQ(a[2], b[2]);
    // Squashing z leaves (0.6, 0, 0), which normalises to (1, 0, 0).
    EXPECT_FLOAT_EQ(a[0], 1.0f);
}

TEST(MeshTransform, SameResultOnOneAndEightThreads)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-10, 10);
    // Well above the threading limit, so the second run really uses the pool.
    const int n = 50000;
    std::vector<float> pts(3 * n), nrm(3 * n);
    for (float& x : pts)
        x = u(rng);
    for (float& x : nrm)
        x = u(rng);
    AffineMatrix m(1.0);
    m.rotate(0.7, krLinear::Normal(1, 2, 3));
    m.scale(1.5, 0.5, 2.0);
    m.translate(3, 4, 5);
    std::vector<float> p1 = pts, n1 = nrm;
    // The reference is computed before the pool of eight exists, hence the inner scope below.
    meshTransform(p1.data(), n, matrix(m));
    meshTransformNormals(n1.data(), n, matrix(m));
    {
        krThread::Pool pool(8);
        pool.release();
        std::vector<float> p8 = pts, n8 = nrm;
        meshTransform(p8.data(), n, matrix(m));
        meshTransformNormals(n8.data(), n, matrix(m));
        // Compared bit for bit: each point depends on its own input alone, so the way the array is
        // split cannot alter the rounding.
        EXPECT_EQ(p1, p8);
        EXPECT_EQ(n1, n8);
    }
}

TEST(MeshNeighbourBoxes, TrianglesAroundEachVertex)
{
    CompactMesh mesh(5, nullptr);
    float* v = mesh.getVerticesRaw();
    // Vertices 0 to 2 lie at z = 0, vertex 3 at z = 1, and vertex 4 at (9, 9, 9) belongs to no
    // triangle.
    const float pos[15] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 2, 1, 9, 9, 9};
    for (int i = 0; i < 15; ++i)
        v[i] = pos[i];
    const int32_t tris[6] = {0, 1, 2, 1, 3, 2};
    mesh.copyTriangles(2, tris);
    // Vertex to triangle table from (vertex, triangle) pairs.
    const int32_t pairs[12] = {0, 0, 1, 0, 2, 0, 1, 1, 3, 1, 2, 1};
    ArrayOfSets sets;
    // Five sets, one for each vertex, from six pairs. Vertices 1 and 2 appear in both triangles.
    sets.assignFromPairs(5, 6, pairs);
    MeshAdjTris adj(sets);
    std::vector<BoundingBox> boxes(5);
    meshComputeNeighbourBBoxes(mesh, adj, boxes.data());
    EXPECT_EQ(boxes[0].max()[0], 2.0f);
    EXPECT_EQ(boxes[0].max()[2], 0.0f);  // one triangle: its box
    // Vertex 1 lies at z = 0 itself; the 1 comes from vertex 3 in its second triangle.
    EXPECT_EQ(boxes[1].max()[2], 1.0f);  // both triangles
    // Its own position must not leak in: a 9 here would mean the box was started from the vertex.
    EXPECT_EQ(boxes[4].min()[0], FLT_MAX);  // no triangles: inverted
    EXPECT_EQ(boxes[4].max()[0], -FLT_MAX);
}

TEST(MeshTransform2d, ArrayFormByOrderFlagAndTheDefault)
{
    struct Case {
        const char* what;
        krUtil::Transform2d t;
        float x, y;  // where (3, 4) goes
        // Whether the pool should be called, which tells a skipped transform from one that changes
        // nothing.
        bool runs;
    } const cases[] = {
        {"scale first", transform2d(2, 3, 1, -2, 0), 7, 10, true},
        {"offset first", transform2d(2, 3, 1, -2, 1), 8, 6, true},
        {"default", krUtil::Transform2d(), 3, 4, false},
        {"within tolerance of the default", transform2d(1 + 5e-7f, 1, 0, -5e-7f, 1), 3, 4, false},
        {"beyond tolerance", transform2d(1, 1, 1e-5f, 0, 1), 3 + 1e-5f, 4, true},
        // Not the identity by the test, though it changes nothing.
        {"default values with flag 0", transform2d(1, 1, 0, 0, 0), 3, 4, true},
    };
    // Declared outside the loop, so the count runs on and each case is judged by the difference.
    RecordingPool pool(3);
    for (const Case& c : cases) {
        // Enough points to reach the pool, so that skipped work shows.
        std::vector<float> pts(2 * 10000);
        for (size_t i = 0; i < pts.size(); i += 2) {
            pts[i] = 3;
            pts[i + 1] = 4;
        }
        const int before = pool.calls;
        // For (3, 4), scale (2, 3) and offset (1, -2), flag 0 gives 3 * 2 + 1 = 7 and 4 * 3 - 2 =
        // 10, while flag 1 gives (3 + 1) * 2 = 8 and (4 - 2) * 3 = 6.
        meshTransform2d(pts.data(), 10000, c.t);
        EXPECT_EQ(pool.calls - before, c.runs ? 1 : 0) << c.what;
        for (size_t i = 0; i < pts.size(); i += 2) {
            // All points are compared, so a share left out or run twice is found along with its
            // position.
            ASSERT_EQ(pts[i], c.x) << c.what << " at " << i / 2;
            ASSERT_EQ(pts[i + 1], c.y) << c.what << " at " << i / 2;
        }
    }
    float one[2] = {3, 4};
    // The transform is not the default here, so it is the empty count, and then the null pointer,
    // that must stop the work.
    meshTransform2d(one, 0, transform2d(2, 2, 0, 0, 0));
    meshTransform2d(nullptr, 5, transform2d(2, 2, 0, 0, 0));
    EXPECT_EQ(one[0], 3.0f);
}

TEST(MeshTransform2d, ThreadThresholdAndSameResultOnOneAndEightThreads)
{
    const krUtil::Transform2d t = transform2d(1.7f, -0.3f, 0.1f, 2.5f, 0);
    {
        RecordingPool pool(3);
        std::vector<float> pts(2 * 10000, 1.0f);
        meshTransform2d(pts.data(), 9999, t);
        EXPECT_EQ(pool.calls, 0);  // on the calling thread
        // The x of the last point within the count: 1 * 1.7 + 0.1, in the same float arithmetic as
        // the transform.
        EXPECT_EQ(pts[2 * 9998], 1.7f + 0.1f);
        EXPECT_EQ(pts[2 * 9999], 1.0f);
        meshTransform2d(pts.data(), 10000, t);
        EXPECT_EQ(pool.calls, 1);
        EXPECT_EQ(pts[2 * 9999 + 1], -0.3f + 2.5f);  // the last share reaches the end
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-10, 10);
    // One more than a multiple of eight, so the shares differ in size.
    const int n = 50001;
    std::vector<float> pts(2 * n);
    for (float& x : pts)
        x = u(rng);
    for (int32_t flag : {0, 1}) {
        krUtil::Transform2d tf = t;
        tf.orderFlag = flag;
        std::vector<float> p1 = pts;
        meshTransform2d(p1.data(), n, tf);
        // Destroyed at the end of each pass, so the single-thread reference for the next flag is
        // again made without it.
        krThread::Pool pool(8);
        pool.release();
        std::vector<float> p8 = pts;
        meshTransform2d(p8.data(), n, tf);
        EXPECT_EQ(p1, p8) << flag;
        // Rules out that both runs agree merely because neither did anything.
        EXPECT_NE(p1, pts);
    }
}

TEST(MeshTransform2d, NamedAttributesAndTheirNotices)
{
    const krUtil::Transform2d t = transform2d(2, 2, 1, 1, 0);
    WatchedMesh mesh(2);
    mesh.allocUVArray();
    mesh.allocSTArray();
    // Two channels of the test's own: one with the right number of components but an unannounced
    // name, one with three components.
    float* custom2 = mesh.allocAttributes(krString::CString("wear"), 2)->asFloat();
    float* custom3 = mesh.allocAttributes(krString::CString("tint"), 3)->asFloat();
    for (float* a : {mesh.getUVsRaw(), mesh.getSTsRaw(), custom2})
        for (int i = 0; i < 4; ++i)
            a[i] = float(i);
    for (int i = 0; i < 6; ++i)
        custom3[i] = float(i);

    // The default transform, a missing name and a 3-component channel change
    // nothing and send nothing.
    meshTransform2d(mesh, krString::CString("uvs"), krUtil::Transform2d());
    meshTransform2d(mesh, krString::CString("absent"), t);
    meshTransform2d(mesh, krString::CString("tint"), t);
    EXPECT_TRUE(mesh.notices.empty());
    EXPECT_EQ(mesh.getUVsRaw()[3], 3.0f);
    EXPECT_EQ(custom3[5], 5.0f);

    struct Case {
        const char* name;
        bool notice, uvs, sts;
    } const cases[] = {
        {"uvs", true, true, false},
        {"sts", true, false, true},
        {"wear", false, false, false},  // changed, not announced
    };
    for (const Case& c : cases) {
        mesh.notices.clear();
        meshTransform2d(mesh, krString::CString(c.name), t);
        const float* a = mesh.getAttributes(krString::CString(c.name))->asFloat();
        // The values 0 to 3 become 2 * v + 1, so the first is 1 and the last 7.
        EXPECT_EQ(a[0], 1.0f) << c.name;
        EXPECT_EQ(a[3], 7.0f) << c.name;
        // Must hold before notices[0] is read below.
        ASSERT_EQ(mesh.notices.size(), c.notice ? 1u : 0u) << c.name;
        if (c.notice) {
            EXPECT_TRUE(mesh.notices[0].attributes) << c.name;
            EXPECT_EQ(mesh.notices[0].uvs, c.uvs) << c.name;
            EXPECT_EQ(mesh.notices[0].sts, c.sts) << c.name;
            EXPECT_FALSE(mesh.notices[0].transformed) << c.name;
        }
    }
    // Each call touched only its own channel, and every channel survived
    // the notices.
    EXPECT_EQ(mesh.getAttributes(krString::CString("wear"))->asFloat()[1], 3.0f);
    EXPECT_EQ(mesh.getSTsRaw()[2], 5.0f);
    EXPECT_EQ(mesh.getAttributes(krString::CString("tint"))->asFloat()[5], 5.0f);
}

TEST(MeshTransform2d, UnannouncedChannelsDropTheirCachedRange)
{
    WatchedMesh mesh(2);
    MeshAttributes* wear = mesh.allocAttributes(krString::CString("wear"), 2);
    const float values[4] = {0, 0, 1, 1};
    wear->copyArray(values);
    // This read matters beyond its value: it lets the range be cached, so a range not dropped
    // later would still answer 1.
    EXPECT_EQ(wear->getRange2().max()[0], 1.0);
    meshTransform2d(mesh, krString::CString("wear"), transform2d(4, 4, 0, 0, 0));
    // The largest value is now 1 * 4, seen only if the range is worked out again.
    EXPECT_EQ(wear->getRange2().max()[0], 4.0);
}

TEST(MeshTransform2d, ChangeOfBasis)
{
    using krLinear::Point2;
    // The extents are 2 and 4 for from, 1 and 2 for to, which gives a scale of 0.5 on both axes.
    const krLinear::Range2d from(Point2(1, 2), Point2(3, 6)), to(Point2(10, 20), Point2(11, 22));
    krUtil::Transform2d t = changeOfBasis2d(from, to);
    EXPECT_EQ(t.scaleX, 0.5f);
    EXPECT_EQ(t.scaleY, 0.5f);
    EXPECT_EQ(t.offsetX, 9.5f);
    EXPECT_EQ(t.offsetY, 19.0f);
    EXPECT_EQ(t.orderFlag, 1);
    // Offset first it does not map from onto to; scale first it does.
    float p[4] = {1, 2, 3, 6};
    meshTransform2d(p, 2, t);
    // Offset first gives 5.25, not the 10 that min of to would need.
    EXPECT_EQ(p[0], (1 + 9.5f) * 0.5f);
    t.orderFlag = 0;
    // A new copy of the corners, as p has already been changed in place.
    float q[4] = {1, 2, 3, 6};
    meshTransform2d(q, 2, t);
    // Scale first: 1 * 0.5 + 9.5 = 10 and 3 * 0.5 + 9.5 = 11 in x, 2 * 0.5 + 19 = 20 and 6 * 0.5 +
    // 19 = 22 in y, the corners of to.
    EXPECT_EQ(q[0], 10.0f);
    EXPECT_EQ(q[1], 20.0f);
    EXPECT_EQ(q[2], 11.0f);
    EXPECT_EQ(q[3], 22.0f);
}
