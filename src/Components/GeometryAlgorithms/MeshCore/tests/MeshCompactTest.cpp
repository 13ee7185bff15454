/*
 * Checks meshCompact, which merges vertices whose attributes are exactly equal, renumbers
 * triangles and lines, and reports the old-to-new numbering in a Remap. The first tests spell out
 * small meshes by hand: the order after a merge, silence when nothing merges, and which attributes
 * keep vertices apart. A larger random mesh is then compacted before and after a pool of eight
 * threads exists, and both results must match. The last test compares meshCompact with
 * referenceWeld, a plain sort over per-vertex keys, so a change to the merging rule has to be made
 * in both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Base/OS/Pool.h"
#include "GeometryAlgorithms/MeshCore/MeshCompact.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryDefinitions/MeshModification.h"

using namespace krGeom;
using krGeomTest::makeMesh;

namespace {

// Counts notices and keeps the vertex remap each carried.
class CompactWatchedMesh : public CompactMesh {
public:
    // The remap is looked at only during the call and reduced to a flag; the notice then goes on
    // to the base class. A second notice would overwrite both flags, so they describe the latest
    // one.
    void modified(MeshModification& m) override
    {
        ++notices;
        topology = m.topologyModified();
        hadRemap = m.getMeshRemap() && m.getMeshRemap()->getVertices();
        CompactMesh::modified(m);
    }
    int notices = 0;
    bool topology = false, hadRemap = false;
};

// Takes three floats a vertex and three indices a triangle. The vertex array is resized first
// because the copy writes straight into its storage.
void fillCompactMesh(CompactMesh& mesh, const std::vector<float>& pos, const std::vector<int32_t>& tris)
{
    mesh.resizeVertexArray(int32_t(pos.size() / 3));
    std::copy(pos.begin(), pos.end(), mesh.getVerticesRaw());
    mesh.copyTriangles(int32_t(tris.size() / 3), tris.data());
}

std::vector<float> positionsOf(const CompactMesh& m)
{
    return std::vector<float>(m.getVerticesRaw(), m.getVerticesRaw() + 3 * m.getNumVertices());
}

std::vector<int32_t> trianglesOf(const CompactMesh& m)
{
    return std::vector<int32_t>(m.getTrianglesRaw(), m.getTrianglesRaw() + 3 * m.getNumTriangles());
}

// Has one entry for each old vertex: the length is the domain, not the range, which shrinks when
// vertices merge.
std::vector<int32_t> remapOf(const Remap& r)
{
    return std::vector<int32_t>(r.get(), r.get() + r.getDomainSize());
}

}  // namespace

TEST(MeshCompact, SharedCornersMergeInAscendingOrder)
{
    // Two triangles with their own copies of the shared corners (1,0,0) and
    // (0,1,0); one line segment follows the vertices.
    CompactWatchedMesh mesh;
    // Old vertices 1 and 3 are both (1,0,0), and 2 and 5 are both (0,1,0), so six vertices become
    // four.
    fillCompactMesh(mesh, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 3, 4, 5});
    mesh.resizeLineArray(1);
    mesh.getLines()[0] = MeshLine{{5, 4}};
    krUtil::Progress progress;
    Remap remap;
    meshCompact(mesh, progress, remap);
    // Ascending (x, y, z): (0,0,0) (0,1,0) (1,0,0) (1,1,0).
    EXPECT_EQ(positionsOf(mesh), (std::vector<float>{0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0}));
    // (1,0,0) sorts third, so old 1 and 3 map to 2; (0,1,0) sorts second, so old 2 and 5 map to 1.
    // The triangles show the same numbers because they listed vertices 0 to 5 in order.
    EXPECT_EQ(remapOf(remap), (std::vector<int32_t>{0, 2, 1, 2, 3, 1}));
    EXPECT_EQ(remap.getRangeSize(), 4);
    EXPECT_EQ(trianglesOf(mesh), (std::vector<int32_t>{0, 2, 1, 2, 3, 1}));
    // The segment ran from old 5 to old 4, which are now 1 and 3.
    EXPECT_EQ(mesh.getLines()[0][0], 1);
    EXPECT_EQ(mesh.getLines()[0][1], 3);
    EXPECT_EQ(mesh.notices, 1);
    EXPECT_TRUE(mesh.topology);
    EXPECT_TRUE(mesh.hadRemap);
}

TEST(MeshCompact, NothingToMergeKeepsOrderAndSendsNothing)
{
    CompactWatchedMesh mesh;
    // The x values 5, 1, 3 are out of order on purpose: a sort without a merge would show up as
    // moved vertices.
    fillCompactMesh(mesh, {5, 0, 0, 1, 0, 0, 3, 0, 0}, {0, 1, 2});
    krUtil::Progress progress;
    Remap remap;
    meshCompact(mesh, progress, remap);
    EXPECT_EQ(positionsOf(mesh), (std::vector<float>{5, 0, 0, 1, 0, 0, 3, 0, 0}));
    EXPECT_EQ(remapOf(remap), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(mesh.notices, 0);

    CompactWatchedMesh empty;
    // The remap still holds three entries from the mesh above; an empty mesh must bring it down to
    // none.
    meshCompact(empty, progress, remap);
    EXPECT_EQ(remap.getDomainSize(), 0);
    EXPECT_EQ(empty.notices, 0);
}

TEST(MeshCompact, WhichAttributesKeepVerticesApart)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // `count` is the number of vertices left. In the NaN case five go in and only the two (2,0,0)
    // merge, which leaves four: the two (NaN,0,0) stay apart.
    struct Case {
        const char* what;
        std::vector<float> pos;
        std::vector<float> normals;  // empty: none
        bool computedNormals;
        std::vector<float> uvs;  // empty: none
        int32_t count;
    } const cases[] = {
        {"signed zeros", {0, -0.0f, 0, 0, 0, -0.0f}, {}, false, {}, 1},
        {"own normals differ", {1, 1, 1, 1, 1, 1}, {0, 0, 1, 0, 1, 0}, false, {}, 2},
        {"computed normals differ", {1, 1, 1, 1, 1, 1}, {0, 0, 1, 0, 1, 0}, true, {}, 1},
        {"UVs differ, no normals", {1, 1, 1, 1, 1, 1}, {}, false, {0, 0, 1, 0}, 2},
        {"UVs differ, own normals", {1, 1, 1, 1, 1, 1}, {0, 0, 1, 0, 0, 1}, false, {0, 0, 1, 0}, 2},
        {"UVs equal", {1, 1, 1, 1, 1, 1}, {}, false, {0.5f, 0, 0.5f, 0}, 1},
        {"NaN never merges, the rest does", {nan, 0, 0, 2, 0, 0, nan, 0, 0, 2, 0, 0, 1, nan, 0}, {}, false, {}, 4},
    };
    for (const Case& c : cases) {
        CompactMesh mesh;
        fillCompactMesh(mesh, c.pos, {});
        if (!c.normals.empty()) {
            mesh.allocNormalArray();
            std::copy(c.normals.begin(), c.normals.end(), mesh.getNormalsRaw());
            // This flag alone separates two of the cases: differing normals keep the vertices
            // apart when they are the mesh's own (2 left), but not when they are marked as
            // computed (1 left).
            mesh.setNormalsComputed(c.computedNormals);
        }
        if (!c.uvs.empty()) {
            mesh.allocUVArray();
            std::copy(c.uvs.begin(), c.uvs.end(), mesh.getUVsRaw());
        }
        krUtil::Progress progress;
        meshCompact(mesh, progress);
        EXPECT_EQ(mesh.getNumVertices(), c.count) << c.what;
    }
}

TEST(MeshCompact, SameResultOnOneAndEightThreads)
{
    // A soup of triangles over a coarse lattice: many exact duplicates.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> cell(0, 40);
    std::vector<float> pos;
    std::vector<int32_t> tris;
    // At most 41 * 41 * 3 = 5043 positions exist for 60000 vertices, so duplicates are certain.
    for (int32_t i = 0; i < 60000; ++i) {
        pos.insert(pos.end(), {float(cell(rng)), float(cell(rng)), float(cell(rng) % 3)});
        tris.push_back(i);
    }
    // Compaction changes the mesh in place, so each run builds its own from the same positions.
    auto run = [&]() {
        auto mesh = makeMesh(pos, tris);
        mesh->allocUVArray();
        for (int32_t i = 0; i < mesh->getNumVertices(); ++i) {
            // U is the parity of the index, so vertices at one position merge only if both are
            // even or both odd. This brings UVs into the threaded comparison too.
            mesh->getUVsRaw()[2 * i] = float(i % 2);
            mesh->getUVsRaw()[2 * i + 1] = 0;
        }
        krUtil::Progress progress;
        Remap remap;
        meshCompact(*mesh, progress, remap);
        return std::make_pair(remapOf(remap), positionsOf(*mesh));
    };
    // This run has to come before the pool is constructed, or there would be no run without it to
    // compare with.
    const auto one = run();
    krThread::Pool pool(8);
    pool.release();
    const auto eight = run();
    EXPECT_EQ(one, eight);
    // Two runs that merged nothing would also agree; this rules that out.
    EXPECT_LT(one.second.size(), pos.size());
}

namespace {

// The welding rule written plainly: vertices sorted by their key (each
// component as a number, -0 equal to +0, NaN after every number and equal
// to NaN), ties by index; neighbours with exactly equal keys (a NaN equals
// nothing) share a new vertex, which takes the values of its highest old
// index.
struct WeldReference {
    std::vector<int32_t> remap;
    std::vector<int32_t> source;  // new vertex -> old vertex it copies
};

// Three-way order that std::sort can rely on. A bare < is false both ways for NaN and any number,
// which would make NaN tie with everything and break the ordering. Here (NaN, 2) gives 1, (NaN,
// NaN) gives 0, and (-0, +0) gives 0 as neither is less.
int referenceCompare(float a, float b)
{
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return na == nb ? 0 : na ? 1 : -1;
    return a < b ? -1 : a > b ? 1 : 0;
}

// Every key must have the same number of components, since the loops take the length from one key
// and index the other with it.
WeldReference referenceWeld(const std::vector<std::vector<float>>& keys)
{
    const int32_t n = int32_t(keys.size());
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        order[size_t(i)] = i;
    // The tie on index leaves no two entries equivalent, so the result is unique although
    // std::sort is not stable.
    std::sort(order.begin(), order.end(), [&](int32_t i, int32_t j) {
        for (size_t a = 0; a < keys[size_t(i)].size(); ++a)
            if (const int c = referenceCompare(keys[size_t(i)][a], keys[size_t(j)][a]))
                return c < 0;
        return i < j;
    });
    // Unlike the sort order, == makes NaN differ from itself: keys with NaN may end up side by
    // side but each still opens a new vertex.
    auto equal = [&](int32_t i, int32_t j) {
        for (size_t a = 0; a < keys[size_t(i)].size(); ++a)
            if (!(keys[size_t(i)][a] == keys[size_t(j)][a]))
                return false;
        return true;
    };
    WeldReference r;
    r.remap.assign(size_t(n), -1);
    // Comparing with the previous entry is enough, because equal keys without NaN are contiguous
    // after the sort.
    for (size_t k = 0; k < order.size(); ++k) {
        const int32_t v = order[k];
        if (k == 0 || !equal(order[k - 1], v))
            r.source.push_back(v);
        r.remap[size_t(v)] = int32_t(r.source.size() - 1);
        // Within a group the old indices ascend, so the source ends at the highest. If old 1 and 3
        // share a key, 1 opens the group and 3 then replaces it.
        r.source.back() = std::max(r.source.back(), v);
    }
    // As many new vertices as old means no merge, and the sorted numbering is dropped. Keys 5, 1,
    // 3 would otherwise give the remap 2, 0, 1 instead of 0, 1, 2.
    if (int32_t(r.source.size()) == n) {
        // Nothing merged: the mesh stays as it is.
        for (int32_t i = 0; i < n; ++i)
            r.remap[size_t(i)] = r.source[size_t(i)] = i;
    }
    return r;
}

// Comparing bits tells -0 from +0 and lets identical NaNs match, the opposite of float == on both
// counts.
std::vector<uint32_t> bitsOf(const float* p, size_t count)
{
    std::vector<uint32_t> bits(count);
    std::memcpy(bits.data(), p, count * sizeof(float));
    return bits;
}

}  // namespace

TEST(MeshCompact, AgreesWithThePlainSortingRule)
{
    // Components drawn from a few values, signed zeros and NaN among them,
    // so that equal, nearly equal and NaN keys all occur; the last case
    // has hardly any duplicates, so the hash table grows twice.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The order matters, as a case draws from the first `spread` entries: 6 stops just before the
    // NaN, 8 takes them all.
    const std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f, nan, -std::numeric_limits<float>::infinity()};
    struct Case {
        const char* what;
        int32_t vertices;
        bool normals, computedNormals, uvs;
        int spread;  // how many of `values` a component draws from; 0: a random float
    } const cases[] = {
        {"positions", 3000, false, false, false, 8},
        {"own normals", 3000, true, false, false, 5},
        {"computed normals", 3000, true, true, false, 5},
        {"UVs", 3000, false, false, true, 5},
        {"own normals and UVs", 3000, true, false, true, 4},
        {"no NaN", 3000, false, false, true, 6},
        {"few duplicates", 40000, false, false, false, 0},
        {"nothing merges", 500, false, false, false, -1},
    };
    // One generator with a fixed seed serves all cases in turn, so adding or reordering cases
    // changes the data of those after them.
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The max keeps the bounds valid (0 to 0) for spreads of 0 and -1, where `pick` goes
        // unused.
        std::uniform_int_distribution<int> pick(0, std::max(c.spread, 1) - 1);
        std::uniform_real_distribution<float> any(-1.0f, 1.0f);
        // Gives every component its own value when spread is negative: 500 vertices take 0 to
        // 1499, all exact as floats.
        int32_t serial = 0;
        auto draw = [&]() {
            if (c.spread > 0)
                return values[size_t(pick(rng))];
            if (c.spread < 0)
                return float(serial++);
            // Now and then a value seen before, so that some vertices merge.
            return rng() % 8 == 0 ? 0.25f : any(rng);
        };
        const int32_t n = c.vertices;
        std::vector<float> pos(3 * size_t(n)), normals, uvs;
        for (float& f : pos)
            f = draw();
        // Sources lie in the first half and targets start at n / 2, so they never overlap: for
        // 40000 vertices, 800 are overwritten from 20000 on.
        if (c.spread == 0)
            for (int32_t i = 0; i < n / 50; ++i)  // exact copies of earlier vertices
                std::copy_n(&pos[3 * size_t(rng() % uint32_t(n / 2))], 3, &pos[3 * size_t(n / 2 + i)]);
        if (c.normals) {
            normals.resize(3 * size_t(n));
            for (float& f : normals)
                f = draw();
        }
        if (c.uvs) {
            uvs.resize(2 * size_t(n));
            for (float& f : uvs)
                f = draw();
        }
        // Rounds down to whole triangles: 40000 vertices give 39999 indices.
        std::vector<int32_t> tris(size_t(n / 3) * 3);
        for (int32_t& t : tris)
            t = int32_t(rng() % uint32_t(n));

        std::vector<std::vector<float>> keys(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            std::vector<float>& k = keys[size_t(i)];
            k.assign(&pos[3 * size_t(i)], &pos[3 * size_t(i) + 3]);
            if (c.normals && !c.computedNormals)
                k.insert(k.end(), &normals[3 * size_t(i)], &normals[3 * size_t(i) + 3]);
            if (c.uvs)
                k.insert(k.end(), &uvs[2 * size_t(i)], &uvs[2 * size_t(i) + 2]);
        }
        const WeldReference ref = referenceWeld(keys);

        CompactMesh mesh;
        fillCompactMesh(mesh, pos, tris);
        if (c.normals) {
            mesh.allocNormalArray();
            std::copy(normals.begin(), normals.end(), mesh.getNormalsRaw());
            mesh.setNormalsComputed(c.computedNormals);
        }
        if (c.uvs) {
            mesh.allocUVArray();
            std::copy(uvs.begin(), uvs.end(), mesh.getUVsRaw());
        }
        krUtil::Progress progress;
        Remap remap;
        meshCompact(mesh, progress, remap);

        const size_t count = ref.source.size();
        // These two checks are fatal because the comparisons below read `count` vertices from the
        // mesh.
        ASSERT_EQ(remapOf(remap), ref.remap);
        ASSERT_EQ(size_t(mesh.getNumVertices()), count);
        std::vector<float> wantPos, wantNormals, wantUVs;
        for (const int32_t v : ref.source) {
            wantPos.insert(wantPos.end(), &pos[3 * size_t(v)], &pos[3 * size_t(v) + 3]);
            if (c.normals && !c.computedNormals)
                wantNormals.insert(wantNormals.end(), &normals[3 * size_t(v)], &normals[3 * size_t(v) + 3]);
            if (c.uvs)
                wantUVs.insert(wantUVs.end(), &uvs[2 * size_t(v)], &uvs[2 * size_t(v) + 2]);
        }
        // Bit for bit: which of -0 and +0 a merged vertex keeps matters.
        EXPECT_EQ(bitsOf(mesh.getVerticesRaw(), 3 * count), bitsOf(wantPos.data(), wantPos.size()));
        if (c.normals && !c.computedNormals)
            EXPECT_EQ(bitsOf(mesh.getNormalsRaw(), 3 * count), bitsOf(wantNormals.data(), wantNormals.size()));
        if (c.uvs)
            EXPECT_EQ(bitsOf(mesh.getUVsRaw(), 2 * count), bitsOf(wantUVs.data(), wantUVs.size()));
        // Only the corner numbers change. A triangle whose corners merge is still expected in its
        // place, so the number of triangles stays the same.
        std::vector<int32_t> wantTris = tris;
        for (int32_t& t : wantTris)
            t = ref.remap[size_t(t)];
        EXPECT_EQ(trianglesOf(mesh), wantTris);
    }
}
