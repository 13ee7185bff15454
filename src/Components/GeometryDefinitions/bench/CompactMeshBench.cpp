// Building, populating and remapping compact meshes, each beside the same
// work on plain std::vector arrays. Meshes are grids of k x k quads given
// as one triangle strip per row (2k triangles each), so that the triangle
// count is about the benchmark argument.
//
// The peer is std::vector used as its users would at their best, with the
// advantages the compact mesh has: sizes known in advance are reserved or
// resized once, and buffers that the mesh keeps between runs are kept too.

#include <array>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Remap.h"

using namespace krGeom;

namespace {

int gridSide(int64_t triangles)
{
    return static_cast<int>(std::lround(std::sqrt(static_cast<double>(triangles) / 2.0)));
}

// Row strips of a k x k grid: row r zigzags between vertex rows r and r + 1.
template <class PutIndex>
void stripIndices(int k, PutIndex&& put)
{
    const int n = k + 1;
    int at = 0;
    for (int r = 0; r < k; ++r)
        for (int c = 0; c <= k; ++c) {
            put(at++, r * n + c);
            put(at++, (r + 1) * n + c);
        }
}

void buildMesh(CompactMesh& m, int k)
{
    const int n = k + 1;
    m.resizeVertexArray(n * n);
    MeshVertex* v = m.getVertices();
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            v[j * n + i].set(float(i), float(j), 0.0f);
    m.resizeTriStripArrays(k * 2 * n, k);
    int32_t* pts = m.getTriStripPoints();
    stripIndices(k, [pts](int at, int idx) { pts[at] = idx; });
    int32_t* lens = m.getTriStripLengths();
    for (int r = 0; r < k; ++r)
        lens[r] = 2 * n;
}

struct PlainMesh {
    std::vector<float> vertices;
    std::vector<int> stripPoints;
    std::vector<int> stripLengths;
    std::vector<std::array<int, 3>> triangles;
};

void buildPlain(PlainMesh& m, int k)
{
    const int n = k + 1;
    m.vertices.resize(static_cast<size_t>(n) * n * 3);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            float* p = &m.vertices[(static_cast<size_t>(j) * n + i) * 3];
            p[0] = float(i);
            p[1] = float(j);
            p[2] = 0.0f;
        }
    m.stripPoints.resize(static_cast<size_t>(k) * 2 * n);
    int* pts = m.stripPoints.data();
    stripIndices(k, [pts](int at, int idx) { pts[at] = idx; });
    m.stripLengths.assign(static_cast<size_t>(k), 2 * n);
}

// Counts the triangles first and reserves them, as the compact mesh sizes
// its triangle array before filling it.
void populatePlain(PlainMesh& m)
{
    m.triangles.clear();
    size_t total = 0;
    for (int len : m.stripLengths)
        if (len > 2)
            total += static_cast<size_t>(len - 2);
    m.triangles.reserve(total);
    const int* p = m.stripPoints.data();
    for (int len : m.stripLengths) {
        for (int j = 0; j < len - 2; j += 2) {
            m.triangles.push_back({p[j], p[j + 1], p[j + 2]});
            if (j + 1 < len - 2)
                m.triangles.push_back({p[j + 2], p[j + 1], p[j + 3]});
        }
        p += len;
    }
}

void BM_CompactMeshBuild(benchmark::State& state)
{
    const int k = gridSide(state.range(0));
    for (auto _ : state) {
        CompactMesh m;
        buildMesh(m, k);
        benchmark::DoNotOptimize(m.getTriStripPoints());
    }
    state.counters["triangles"] = 2.0 * k * k;
}

void BM_VectorBuild(benchmark::State& state)
{
    const int k = gridSide(state.range(0));
    for (auto _ : state) {
        PlainMesh m;
        buildPlain(m, k);
        benchmark::DoNotOptimize(m.stripPoints.data());
    }
    state.counters["triangles"] = 2.0 * k * k;
}

void BM_CompactMeshPopulate(benchmark::State& state)
{
    const int k = gridSide(state.range(0));
    CompactMesh m;
    buildMesh(m, k);
    for (auto _ : state) {
        m.deleteTriangles();
        m.fullyPopulateTriangleArray();
        benchmark::DoNotOptimize(m.getTriangles());
    }
    state.counters["triangles"] = m.getNumTriangles();
}

void BM_VectorPopulate(benchmark::State& state)
{
    const int k = gridSide(state.range(0));
    PlainMesh m;
    buildPlain(m, k);
    for (auto _ : state) {
        populatePlain(m);  // clears and refills the kept buffer
        benchmark::DoNotOptimize(m.triangles.data());
    }
    state.counters["triangles"] = static_cast<double>(m.triangles.size());
}

// Deletes every seventh vertex and carries the triangles over: a delete map
// from the marks, then the triangle corners mapped in place.
void BM_CompactMeshRemap(benchmark::State& state)
{
    const int k = gridSide(state.range(0));
    CompactMesh source;
    buildMesh(source, k);
    source.fullyPopulateTriangleArray();
    BitVector deleted(source.getNumVertices());
    for (int i = 0; i < deleted.size(); i += 7)
        deleted.setBit(i);
    CompactMesh m;
    for (auto _ : state) {
        state.PauseTiming();
        m.copyTriangles(source.getNumTriangles(), source.getTrianglesRaw());
        state.ResumeTiming();
        Remap r;
        r.setDeleteMap(deleted);
        r(m.getTrianglesRaw(), 3 * m.getNumTriangles());
        benchmark::DoNotOptimize(m.getTrianglesRaw());
    }
    state.counters["triangles"] = source.getNumTriangles();
}

void BM_VectorRemap(benchmark::State& state)
{
    const int k = gridSide(state.range(0));
    PlainMesh source;
    buildPlain(source, k);
    populatePlain(source);
    const size_t numVertices = source.vertices.size() / 3;
    std::vector<bool> deleted(numVertices, false);
    for (size_t i = 0; i < numVertices; i += 7)
        deleted[i] = true;
    std::vector<std::array<int, 3>> tris;
    std::vector<int> map;
    for (auto _ : state) {
        state.PauseTiming();
        tris = source.triangles;
        state.ResumeTiming();
        map.resize(numVertices);  // kept between runs, sized once
        int kept = 0;
        for (size_t i = 0; i < numVertices; ++i)
            map[i] = deleted[i] ? -1 : kept++;
        for (auto& t : tris)
            for (int& c : t)
                if (c >= 0)
                    c = map[static_cast<size_t>(c)];
        benchmark::DoNotOptimize(tris.data());
    }
    state.counters["triangles"] = static_cast<double>(source.triangles.size());
}

}  // namespace

BENCHMARK(BM_CompactMeshBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactMeshPopulate)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorPopulate)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactMeshRemap)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorRemap)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

