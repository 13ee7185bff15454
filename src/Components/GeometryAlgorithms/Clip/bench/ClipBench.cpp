// The triangle and line clippers over large meshes beside a naive reference:
// every triangle (or edge) clipped as a polygon against the six planes of the
// view volume with no region codes or early outs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "GeometryAlgorithms/Clip/Clip.h"

namespace {

// Placement 0: wholly inside, 1: half outside, 2: mostly outside.
std::unique_ptr<krGeom::CompactMesh> makeMesh(int triangles, int placement)
{
    // The seed depends only on the arguments, so the kr and naive runs of one configuration work
    // on the same mesh.
    std::mt19937 rng(uint32_t(triangles + placement));
    // Centres reach 0.45 in x and y for placement 0. Placement 1 shifts x to 0 to 1.8, so about 44
    // percent of them pass x = 1. Placement 2 spreads x and y to 4.5 either way, leaving about one
    // in twenty inside.
    const float spread = placement == 0 ? 0.9f : placement == 1 ? 1.8f : 9.0f;
    const float shift = placement == 1 ? 0.9f : 0.0f;
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), small(-0.01f, 0.01f);
    // Three vertices of its own for each triangle, so no vertex is shared and projection costs the
    // same per triangle in every placement.
    auto mesh = std::make_unique<krGeom::CompactMesh>(3 * triangles, nullptr);
    float* v = mesh->getVerticesRaw();
    std::vector<int32_t> idx(size_t(3 * triangles));
    for (int t = 0; t < triangles; ++t) {
        const float cx = shift + spread * 0.5f * u(rng), cy = spread * 0.5f * u(rng), cz = 0.9f * u(rng);
        for (int k = 0; k < 3; ++k) {
            float* p = v + 9 * size_t(t) + 3 * k;
            p[0] = cx + small(rng);
            p[1] = cy + small(rng);
            p[2] = cz + small(rng);
            idx[size_t(3 * t + k)] = 3 * t + k;
        }
    }
    mesh->copyTriangles(triangles, idx.data());
    return mesh;
}

// Leaves x, y and z as they are with w = 1, so the mesh coordinates above can be read directly
// against the limits -1 and 1.
const krLinear::ProjMatrixFlt kIdentity(1.0f);

// Has to return true, since false would end the reporting and cut the measured work short.
bool countTriangle(void* data, const krLinear::HPoint&, const krLinear::HPoint&, const krLinear::HPoint&)
{
    ++*static_cast<long long*>(data);
    return true;
}

bool countLine(void* data, const krLinear::HPoint&, const krLinear::HPoint&)
{
    ++*static_cast<long long*>(data);
    return true;
}

void BM_ClipTriangles_kr(benchmark::State& state)
{
    auto mesh = makeMesh(int(state.range(0)), int(state.range(1)));
    krGeom::Clip::TriangleAlgorithm alg;
    long long pieces = 0;
    // The callback also keeps evaluateMesh from answering at the first inside vertex, so the whole
    // mesh is worked through.
    alg.setTriangleFunc(countTriangle, &pieces);
    // The algorithm keeps its projected vertices from call to call, as a
    // drawing loop uses it; the first call sizes them.
    alg.evaluateMesh(*mesh, kIdentity);
    // Drops what the sizing call counted, so the average below covers the timed passes only.
    pieces = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(alg.evaluateMesh(*mesh, kIdentity));
    state.counters["pieces"] = double(pieces) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The reference: project, then clip each triangle against all six planes.
void BM_ClipTriangles_naive(benchmark::State& state)
{
    auto mesh = makeMesh(int(state.range(0)), int(state.range(1)));
    long long pieces = 0;
    const float* m = kIdentity;
    for (auto _ : state) {
        const float* v = mesh->getVerticesRaw();
        const int32_t* tris = mesh->getTrianglesRaw();
        for (int t = 0; t < mesh->getNumTriangles(); ++t) {
            // Made anew for each triangle. Only components 0 to 3 are filled and interpolated, so
            // texture coordinates play no part here.
            krGeom::ClipPolygon p;
            p.count = 3;
            for (int k = 0; k < 3; ++k) {
                const float* q = v + 3 * size_t(tris[3 * t + k]);
                double* c = p.v[k].c;
                for (int j = 0; j < 4; ++j)
                    c[j] = q[0] * m[j] + q[1] * m[4 + j] + q[2] * m[8 + j] + m[12 + j];
            }
            // Every plane, every time: no contained or outside shortcut.
            const double bounds[6][3] = {{0, -1, 1}, {0, 1, 1}, {1, -1, 1}, {1, 1, 1}, {2, -1, 1}, {2, 1, 1}};
            krGeom::ClipPolygon out;
            krGeom::ClipPolygon* from = &p;
            krGeom::ClipPolygon* to = &out;
            for (const auto& b : bounds) {
                to->count = 0;
                for (int i = 0; i < from->count; ++i) {
                    const double* prev = from->v[(i + from->count - 1) % from->count].c;
                    const double* cur = from->v[i].c;
                    const int a = int(b[0]);
                    // b[0] is the axis and b[1] the side; a positive distance is outside, as in
                    // planeDistance. The bound is 1 for all six rows, so w is subtracted directly.
                    const double dp = b[1] * prev[a] - prev[3], dc = b[1] * cur[a] - cur[3];
                    // The crossing goes in before the current vertex to keep the polygon's order.
                    if ((dp <= 0) != (dc <= 0)) {
                        const double s = dp / (dp - dc);
                        for (int j = 0; j < 4; ++j)
                            to->v[to->count].c[j] = prev[j] + s * (cur[j] - prev[j]);
                        ++to->count;
                    }
                    if (dc <= 0)
                        to->v[to->count++] = from->v[i];
                }
                // After the swap from holds the latest polygon, so the count below reads the right
                // one after any number of planes.
                std::swap(from, to);
                if (from->count == 0)
                    break;
            }
            // A polygon of n vertices counts as n - 2 pieces, the number of fan triangles the kr
            // version reports, so the two counters can be compared.
            for (int k = 2; k < from->count; ++k)
                ++pieces;
        }
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["pieces"] = double(pieces) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ClipLines_kr(benchmark::State& state)
{
    auto mesh = makeMesh(int(state.range(0)), int(state.range(1)));
    krGeom::Clip::LineAlgorithm alg;
    long long accepted = 0;
    // With a callback set each accepted edge is counted; without one the first hit would end the
    // pass.
    alg.setLineFunc(countLine, &accepted);
    alg.evaluateMesh(*mesh, kIdentity);  // sizes the kept vertex array
    accepted = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(alg.evaluateMesh(*mesh, kIdentity));
    state.counters["segments"] = double(accepted) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The reference: each edge clipped parametrically against all six planes.
void BM_ClipLines_naive(benchmark::State& state)
{
    auto mesh = makeMesh(int(state.range(0)), int(state.range(1)));
    long long accepted = 0;
    const float* m = kIdentity;
    for (auto _ : state) {
        const float* v = mesh->getVerticesRaw();
        const int32_t* tris = mesh->getTrianglesRaw();
        for (int t = 0; t < mesh->getNumTriangles(); ++t) {
            // Homogeneous corners in double precision; each is used by two of the three edges.
            double h[3][4];
            for (int k = 0; k < 3; ++k) {
                const float* q = v + 3 * size_t(tris[3 * t + k]);
                for (int j = 0; j < 4; ++j)
                    h[k][j] = q[0] * m[j] + q[1] * m[4 + j] + q[2] * m[8 + j] + m[12 + j];
            }
            for (int e = 0; e < 3; ++e) {
                const double* a = h[e];
                const double* b = h[(e + 1) % 3];
                // The part of the edge still inside, as fractions of the way from a to b. Each
                // plane can only narrow it.
                double t0 = 0.0, t1 = 1.0;
                bool visible = true;
                for (int axis = 0; axis < 3 && visible; ++axis)
                    for (double s : {-1.0, 1.0}) {
                        const double da = s * a[axis] - a[3], db = s * b[axis] - b[3];
                        // Both ends beyond one plane: the break leaves the inner loop and the
                        // visible flag ends the outer one.
                        if (da > 0 && db > 0) {
                            visible = false;
                            break;
                        }
                        // a is outside, so the edge enters here: a.x = 2 and b.x = 0 against x <=
                        // 1 give da = 1, db = -1 and an entry at 0.5. The divisor is positive
                        // because db is not above zero.
                        if (da > 0)
                            t0 = std::fmax(t0, da / (da - db));
                        else if (db > 0)
                            t1 = std::fmin(t1, da / (da - db));
                    }
                // Entry and exit at the same point still count, so an edge that only touches the
                // volume is accepted.
                if (visible && t0 <= t1)
                    ++accepted;
            }
        }
        benchmark::DoNotOptimize(accepted);
    }
    state.counters["segments"] = double(accepted) / double(state.iterations());
    // Items are triangles, not edges, in the line runs too; each item stands for three edges.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Two mesh sizes by three placements make six runs of each benchmark. The first list arrives as
// range(0), the second as range(1).
#define KR_CLIP_ARGS ArgsProduct({{100000, 1000000}, {0, 1, 2}})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ClipTriangles_kr)->KR_CLIP_ARGS;
BENCHMARK(BM_ClipTriangles_naive)->KR_CLIP_ARGS;
BENCHMARK(BM_ClipLines_kr)->KR_CLIP_ARGS;
BENCHMARK(BM_ClipLines_naive)->KR_CLIP_ARGS;

}  // namespace
