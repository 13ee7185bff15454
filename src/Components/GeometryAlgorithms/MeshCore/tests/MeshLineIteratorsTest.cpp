// Walks over line segments and line strips, and value blends.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshLineIterators.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;

namespace {

using Walk = std::vector<std::pair<int32_t, bool>>;

// Checks valid() before the first read, so a walk over nothing gives an empty list. The iterator
// may refer to a temporary mesh, which lives until the end of the caller's full expression.
template <class It>
Walk walkOf(It it)
{
    Walk out;
    for (; it.valid(); it.next())
        out.push_back({it.index(), it.connected()});
    return out;
}

// There are ten vertices and no triangles, so the cases have to keep their indices within 0 to 9.
std::unique_ptr<CompactMesh> iteratorMesh(const std::vector<std::pair<int32_t, int32_t>>& segments,
                                          const std::vector<std::vector<int32_t>>& strips)
{
    auto m = krGeomTest::makeTopology(10, {});
    m->resizeLineArray(int32_t(segments.size()));
    for (size_t i = 0; i < segments.size(); ++i) {
        m->getLines()[i][0] = segments[i].first;
        m->getLines()[i][1] = segments[i].second;
    }
    // The point array holds the strips end to end, so their total size is needed before it can be
    // allocated. Strips {0, 1}, {}, {1, 2} give points 0, 1, 1, 2 and lengths 2, 0, 2.
    int32_t total = 0;
    for (const auto& s : strips)
        total += int32_t(s.size());
    m->resizeLineStripArrays(total, int32_t(strips.size()));
    int32_t next = 0;
    for (size_t s = 0; s < strips.size(); ++s) {
        m->getLineStripLengths()[s] = int32_t(strips[s].size());
        for (int32_t v : strips[s])
            m->getLineStripPoints()[next++] = v;
    }
    return m;
}

}  // namespace

TEST(MeshLineIterators, SegmentWalks)
{
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> segments;
        Walk walk;
    };
    // A segment's first vertex counts as connected when the segment before it ended there. In the
    // loop the last segment ends at 0, so even the opening 0 is connected; 5 does not follow from
    // 1 and starts afresh.
    const Case cases[] = {
        {{{0, 1}, {1, 2}, {2, 0}}, {{0, true}, {1, true}, {1, true}, {2, true}, {2, true}, {0, true}}},
        {{{0, 1}, {5, 6}}, {{0, false}, {1, true}, {5, false}, {6, true}}},
        {{}, {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(walkOf(LineVertexIterator(*iteratorMesh(k.segments, {}))), k.walk);
}

TEST(MeshLineIterators, StripWalks)
{
    struct Case {
        std::vector<std::vector<int32_t>> strips;
        Walk walk;
    };
    // A single strip that ends on its first vertex starts connected. In the third case the empty
    // strip yields nothing, and the last strip starts unconnected although the previous one also
    // ended at vertex 1.
    const Case cases[] = {
        {{{0, 1, 2, 0}}, {{0, true}, {1, true}, {2, true}, {0, true}}},
        {{{0, 1, 2}, {3, 4}}, {{0, false}, {1, true}, {2, true}, {3, false}, {4, true}}},
        {{{0, 1}, {}, {1, 2}}, {{0, false}, {1, true}, {1, false}, {2, true}}},
        {{}, {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(walkOf(LineStripVertexIterator(*iteratorMesh({}, k.strips))), k.walk);
}

TEST(MeshLineIterators, BarycentricBlendsOfValues)
{
    // The triangle uses the first three vertices, which leaves tuple 3 free as a target for
    // blends.
    auto mesh = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2});
    MeshAttributes* values = mesh->allocAttributes("values", 3);
    const float src[4][3] = {{1, 2, 3}, {10, 20, 30}, {100, 200, 300}, {0, 0, 0}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            values->asFloat()[3 * i + k] = src[i][k];
    MeshAttributes* out = mesh->allocAttributes("blend", 3);
    // The two weights belong to the second and third tuple, and the first gets the remainder. With
    // 0 and 0 the result is tuple 0, written to floats 9 to 11 of the output.
    meshInterpolate(*values, 0, 1, 2, 0.0f, 0.0f, *out, 3);
    EXPECT_EQ(out->asFloat()[9], 1.0f);
    meshInterpolate(*values, 0, 1, 2, 1.0f, 0.0f, *out, 3);
    EXPECT_EQ(out->asFloat()[11], 30.0f);
    meshInterpolate(*values, 0, 1, 2, 0.25f, 0.5f, *out, 1);
    // Float 4 is component 1 of tuple 1. The first weight is 1 - 0.25 - 0.5 = 0.25, so the blend
    // is 0.5 + 5 + 100 = 105.5.
    EXPECT_FLOAT_EQ(out->asFloat()[4], 0.25f * 2 + 0.25f * 20 + 0.5f * 200);

    MeshUV uv;
    // Starting from 9 shows that a mesh without UVs has zeros written to the result, not left
    // alone.
    uv.set(9.0f, 9.0f);
    meshInterpolate(*mesh, 0, 0.5f, 0.5f, uv);
    EXPECT_EQ(uv.u, 0.0f);
    EXPECT_EQ(uv.v, 0.0f);
    mesh->allocUVArray();
    mesh->getUVs()[0].set(0.0f, 0.0f);
    mesh->getUVs()[1].set(1.0f, 0.0f);
    mesh->getUVs()[2].set(0.0f, 2.0f);
    // The corner weights are 0.25, 0.25 and 0.5, so u = 0.25 * 1 and v = 0.5 * 2.
    meshInterpolate(*mesh, 0, 0.25f, 0.5f, uv);
    EXPECT_FLOAT_EQ(uv.u, 0.25f);
    EXPECT_FLOAT_EQ(uv.v, 1.0f);
}
