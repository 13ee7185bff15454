// Mesh transforms of positions with normals on one thread and on a pool of
// eight (no peer: the figures compare the two).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Base/OS/Pool.h"
#include "GeometryAlgorithms/MeshTransform/MeshTransform.h"

namespace {

void BM_MeshTransform(benchmark::State& state)
{
    const int n = int(state.range(0));
    const int threads = int(state.range(1));
    krGeom::CompactMesh mesh(n, nullptr);
    mesh.allocNormalArray();
    float* v = mesh.getVerticesRaw();
    float* nv = mesh.getNormalsRaw();
    for (int i = 0; i < 3 * n; ++i) {
        v[i] = float(i % 97) * 0.01f;
        nv[i] = float(i % 3 == 2);
    }
    std::unique_ptr<krThread::Pool> pool;
    if (threads > 1) {
        pool = std::make_unique<krThread::Pool>(threads);
        pool->release();
    }
    // A small turn back and forth keeps the values bounded.
    krLinear::AffineMatrix m(1.0);
    m.rotate(0.001, krLinear::Normal(0, 0, 1));
    const krLinear::AffineMatrixFlt mf(m);
    for (auto _ : state)
        krGeom::meshTransform(mesh, mf);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MeshTransform)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
