// Segments passing near vertices: all segment ends at once and per vertex
// from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "Base/Linear/Line.h"
#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryAlgorithms/MeshCore/MeshLineProximity.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;

namespace {

// Two straight strips of n vertices along x, `gap` apart in y, each also
// given as segments between consecutive vertices.
std::unique_ptr<CompactMesh> parallelStrips(int n, float gap)
{
    std::vector<float> pos;
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < n; ++i)
            pos.insert(pos.end(), {float(i) * 0.5f, float(s) * gap, 0.0f});
    auto mesh = krGeomTest::makeMesh(pos, {});
    mesh->resizeLineArray(2 * (n - 1));
    mesh->resizeLineStripArrays(2 * n, 2);
    MeshLine* lines = mesh->getLines();
    int32_t* points = mesh->getLineStripPoints();
    for (int s = 0; s < 2; ++s) {
        mesh->getLineStripLengths()[s] = n;
        for (int i = 0; i < n; ++i)
            points[s * n + i] = s * n + i;
        for (int i = 0; i + 1 < n; ++i)
            lines[s * (n - 1) + i] = MeshLine{{s * n + i, s * n + i + 1}};
    }
    mesh->getLineStrips().clearStartsAndOffsets();
    return mesh;
}

// Segments nearer than r to vertex v that do not end there, by brute force.
std::vector<int> bruteClose(const CompactMesh& mesh, int v, double r)
{
    const float* p = mesh.getVerticesRaw();
    const krLinear::Point q(p[3 * v], p[3 * v + 1], p[3 * v + 2]);
    std::vector<int> out;
    for (int s = 0; s < mesh.getNumLines(); ++s) {
        const MeshLine l = mesh.getLines()[s];
        if (l[0] == v || l[1] == v)
            continue;
        const krLinear::Point a(p[3 * l[0]], p[3 * l[0] + 1], p[3 * l[0] + 2]);
        const krLinear::Point b(p[3 * l[1]], p[3 * l[1] + 1], p[3 * l[1] + 2]);
        if (krLinear::distance2(q, krLinear::ParamLine(a, b).projectBounded(q, 0.0, 1.0)) < r * r)
            out.push_back(s);
    }
    return out;
}

std::vector<int> sorted(const int* list, int n)
{
    std::vector<int> out(list, list + n);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(MeshLineProximity, ParallelStripsAndOwnEnds)
{
    auto mesh = parallelStrips(8, 0.5f);
    SimpleMeshCache cache;
    MeshLineProximity prox(*mesh, *cache.getOctree(*mesh, 4), *cache.getOctreeLines(*mesh));
    prox.compute(1.0);
    EXPECT_TRUE(prox.checkLineStripsClose(0, 1));
    // Vertex 2 lies on segments 1 and 2, which end there: only its
    // neighbour strip's segments within 1 count, and segments 0 and 3
    // whose far ends are 0.5 away.
    EXPECT_EQ(sorted(prox.lineIndices(2), prox.numLines(2)), (std::vector<int>{0, 3, 7, 8, 9, 10}));
    prox.compute(0.4);
    EXPECT_FALSE(prox.checkLineStripsClose(0, 1));
    // At exactly the distance nothing is close: the next vertex along the
    // strip is 0.5 away.
    prox.compute(0.5);
    EXPECT_EQ(sorted(prox.lineIndices(2), prox.numLines(2)), (std::vector<int>{}));

    auto none = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0}, {});
    MeshLineProximity empty(*none, *cache.getOctree(*none, -1), *cache.getOctreeLines(*none));
    empty.compute(5.0);
    EXPECT_EQ(empty.numLines(0), 0);
    EXPECT_EQ(empty.numLines(1), 0);
}

TEST(MeshLineProximity, OneWayClosenessIsNotEnough)
{
    // Strip 1 is long; only its start runs beside strip 0.
    auto mesh = parallelStrips(4, 0.5f);
    float* v = mesh->getVerticesRaw();
    for (int i = 5; i < 8; ++i)
        v[3 * i] += float(i) * 3.0f;
    SimpleMeshCache cache;
    MeshLineProximity prox(*mesh, *cache.getOctree(*mesh, -1), *cache.getOctreeLines(*mesh));
    prox.compute(1.0);
    EXPECT_FALSE(prox.checkLineStripsClose(0, 1));
    EXPECT_FALSE(prox.checkLineStripsClose(1, 0));
}

TEST(MeshLineProximity2, PerVertexQueriesFromSeveralThreads)
{
    auto mesh = parallelStrips(40, 0.5f);
    // A loose vertex beside strip 0 ends no segment and can be asked too.
    mesh->resizeVertexArray(mesh->getNumVertices() + 1);
    float* loose = mesh->getVerticesRaw() + 3 * (mesh->getNumVertices() - 1);
    loose[0] = 3.25f, loose[1] = -0.3f, loose[2] = 0.0f;
    SimpleMeshCache cache;
    MeshLineProximity all(*mesh, *cache.getOctree(*mesh, -1), *cache.getOctreeLines(*mesh));
    all.compute(1.0);
    MeshLineProximity2::Alg alg(*mesh, *cache.getOctree(*mesh, -1), *cache.getOctreeLines(*mesh));
    alg.compute(1.0f);
    const int numVerts = mesh->getNumVertices();
    std::vector<std::vector<int>> answers(static_cast<size_t>(numVerts));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            kr::Reference<MeshLineProximity2::Context> ctx = alg.allocContext();
            for (int v = t; v < numVerts; v += 4) {
                const int* lines = nullptr;
                const int n = alg.getCloseLines(*ctx, v, &lines);
                answers[size_t(v)] = sorted(lines, n);
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int v = 0; v + 1 < numVerts; ++v)
        EXPECT_EQ(answers[size_t(v)], sorted(all.lineIndices(v), all.numLines(v))) << v;
    const std::vector<int> looseAnswer = bruteClose(*mesh, numVerts - 1, 1.0);
    EXPECT_GT(looseAnswer.size(), 2u);
    EXPECT_EQ(answers.back(), looseAnswer);

    // The same context twice: the second answer replaces the first.
    kr::Reference<MeshLineProximity2::Context> ctx = alg.allocContext();
    const int* lines = nullptr;
    alg.getCloseLines(*ctx, 0, &lines);
    const int n = alg.getCloseLines(*ctx, numVerts - 1, &lines);
    EXPECT_EQ(sorted(lines, n), looseAnswer);
}
