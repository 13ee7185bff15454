// OBJ reading and writing in MB/s on noisy grids of 10^5 and 10^6
// triangles, positions only (kind 0) or with normals and UVs (kind 1).
// Peers: tinyobjloader's LoadObj and assimp's importer on the same files;
// the writer beside a plain fprintf loop of the same records.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshObjFile.h"
#include "GeometryAlgorithms/MeshCore/bench/MeshBenchNoisyGrid.h"

#if KR_HAVE_TINYOBJLOADER
#include <tiny_obj_loader.h>
#endif
#if KR_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

namespace {

// The fixed seed makes repeated calls with the same arguments yield the same mesh. The write
// benchmarks rely on this: they build their own mesh but take the byte count from a file that
// objBenchFile wrote from another call.
std::unique_ptr<krGeom::CompactMesh> objBenchMesh(int kind, int triangles)
{
    std::mt19937 rng(3);
    auto mesh = meshBenchNoisyGrid(triangles, rng);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    const float* v = mesh->getVerticesRaw();
    // Two triangles a square give the squares along one side: 100000 triangles give sqrt(50000) =
    // 223.6, cut to 223. It only scales the UVs below.
    const int side = int(std::sqrt(triangles / 2.0));
    if (kind == 1) {
        mesh->allocNormalArray();
        mesh->allocUVArray();
        for (int32_t i = 0; i < mesh->getNumVertices(); ++i) {
            // Each normal leans from +z by at most 0.005 in x and y before it is normalised, so
            // its components are not round numbers that would print short.
            const float n[3] = {0.1f * noise(rng), 0.1f * noise(rng), 1.0f};
            const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (int k = 0; k < 3; ++k)
                mesh->getNormalsRaw()[3 * i + k] = n[k] / l;
            mesh->getUVsRaw()[2 * i] = v[3 * i] / float(side);
            mesh->getUVsRaw()[2 * i + 1] = v[3 * i + 1] / float(side);
        }
    }
    return mesh;
}

// Cache of the written input files, keyed by (kind, triangles). As a global it lives until the
// program ends, and its destructor then deletes the files from disk.
struct ObjBenchFiles {
    std::map<std::pair<int, int>, std::pair<std::string, size_t>> files;
    ~ObjBenchFiles()
    {
        for (const auto& f : files)
            std::remove(f.second.first.c_str());
    }
} objBenchFiles;

// The file of a kind and size, written once; its path and byte count.
const std::pair<std::string, size_t>& objBenchFile(int kind, int triangles)
{
    // operator[] adds an empty entry on first use, and the empty path marks a file not yet
    // written. References into a std::map survive later insertions, so callers may keep the
    // returned one.
    auto& slot = objBenchFiles.files[{kind, triangles}];
    if (slot.first.empty()) {
        char pattern[] = "/tmp/meshobjbenchXXXXXX";
        const int fd = mkstemp(pattern);
        // mkstemp has created the file and put its name into pattern; the descriptor is not
        // needed, since the writer opens the file by name.
        close(fd);
        slot.first = pattern;
        krGeom::meshWriteObj(*objBenchMesh(kind, triangles), krOS::Filename(slot.first.c_str()));
        FILE* f = std::fopen(slot.first.c_str(), "rb");
        // The position at the end of the file is its size in bytes, the figure behind every MB/s
        // rate here.
        std::fseek(f, 0, SEEK_END);
        slot.second = size_t(std::ftell(f));
        std::fclose(f);
    }
    return slot;
}

// The file is written before the loop, so only reading is timed. The mesh is new in each
// iteration, so its allocation and release count too.
void BM_ObjRead_kr(benchmark::State& state)
{
    const auto& file = objBenchFile(int(state.range(0)), int(state.range(1)));
    const krOS::Filename name(file.first.c_str());
    for (auto _ : state) {
        krGeom::CompactMesh mesh;
        benchmark::DoNotOptimize(krGeom::meshReadObj(mesh, name));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.second));
}

#if KR_HAVE_TINYOBJLOADER
void BM_ObjRead_tinyobj(benchmark::State& state)
{
    const auto& file = objBenchFile(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        // Fresh containers per iteration put their allocation and release into the timing, as with
        // the mesh in BM_ObjRead_kr.
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        benchmark::DoNotOptimize(tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, file.first.c_str()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.second));
}
#endif

#if KR_HAVE_ASSIMP
void BM_ObjRead_assimp(benchmark::State& state)
{
    const auto& file = objBenchFile(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        // The importer owns the scene it returns, so destroying it inside the loop times the
        // release as well.
        Assimp::Importer importer;
        benchmark::DoNotOptimize(importer.ReadFile(file.first, aiProcess_Triangulate));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.second));
}
#endif

void BM_ObjWrite_kr(benchmark::State& state)
{
    const auto mesh = objBenchMesh(int(state.range(0)), int(state.range(1)));
    // Size of the file meshWriteObj made from an identical mesh. This call may write that file,
    // which is why it stands before the timed loop.
    const size_t bytes = objBenchFile(int(state.range(0)), int(state.range(1))).second;
    char pattern[] = "/tmp/meshobjwriteXXXXXX";
    close(mkstemp(pattern));
    const krOS::Filename name(pattern);
    for (auto _ : state)
        benchmark::DoNotOptimize(krGeom::meshWriteObj(*mesh, name));
    std::remove(pattern);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// The same records by fprintf with "%.9g".
void BM_ObjWrite_fprintf(benchmark::State& state)
{
    const auto mesh = objBenchMesh(int(state.range(0)), int(state.range(1)));
    // The rate uses the size of meshWriteObj's file, not of the one printed here. Both writers
    // thus share one byte count, and their MB/s figures compare as their times do.
    const size_t bytes = objBenchFile(int(state.range(0)), int(state.range(1))).second;
    char pattern[] = "/tmp/meshobjprintXXXXXX";
    close(mkstemp(pattern));
    const int32_t n = mesh->getNumVertices();
    const float* v = mesh->getVerticesRaw();
    // Kind 0 allocates neither normals nor UVs; the null tests below then leave out the vn and vt
    // records and choose the plain face form.
    const float* nrm = mesh->getNormalsRaw();
    const float* uv = mesh->getUVsRaw();
    const int32_t* t = mesh->getTrianglesRaw();
    for (auto _ : state) {
        FILE* f = std::fopen(pattern, "w");
        for (int32_t i = 0; i < n; ++i)
            std::fprintf(f, "v %.9g %.9g %.9g\n", v[3 * i], v[3 * i + 1], v[3 * i + 2]);
        if (nrm)
            for (int32_t i = 0; i < n; ++i)
                std::fprintf(f, "vn %.9g %.9g %.9g\n", nrm[3 * i], nrm[3 * i + 1], nrm[3 * i + 2]);
        if (uv)
            for (int32_t i = 0; i < n; ++i)
                std::fprintf(f, "vt %.9g %.9g\n", uv[2 * i], uv[2 * i + 1]);
        for (int32_t i = 0; i < mesh->getNumTriangles(); ++i) {
            // OBJ counts from 1. One index serves position, UV and normal alike, since all three
            // are stored per vertex: corner 0 prints as 1/1/1.
            const int a = t[3 * i] + 1, b = t[3 * i + 1] + 1, c = t[3 * i + 2] + 1;
            if (nrm)
                std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
            else
                std::fprintf(f, "f %d  %d  %d \n", a, b, c);
        }
        // Closing inside the loop makes the flush of the stdio buffer part of the measured time.
        std::fclose(f);
    }
    std::remove(pattern);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Registers the four pairs of kind and size; range(0) is the kind and range(1) the triangle count.
// Wall time is used because waiting for the file system does not show in CPU time.
void objBenchArgs(benchmark::internal::Benchmark* b)
{
    for (int kind : {0, 1})
        for (int size : {100000, 1000000})
            b->Args({kind, size});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_ObjRead_kr)->Apply(objBenchArgs);
#if KR_HAVE_TINYOBJLOADER
BENCHMARK(BM_ObjRead_tinyobj)->Apply(objBenchArgs);
#endif
#if KR_HAVE_ASSIMP
BENCHMARK(BM_ObjRead_assimp)->Apply(objBenchArgs);
#endif
BENCHMARK(BM_ObjWrite_kr)->Apply(objBenchArgs);
BENCHMARK(BM_ObjWrite_fprintf)->Apply(objBenchArgs);
