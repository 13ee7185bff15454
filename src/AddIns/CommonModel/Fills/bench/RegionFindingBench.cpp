// Finding the face under the pen among 1,000 seeded cubic strokes on a
// 2000 x 2000 canvas plus a hatched 100 x 100 square: the first update,
// 200 look-ups, then one stroke reshaped and the update after it. Beside
// it, the same steps on a plain arrangement of the tessellated curves
// (all pairs intersected, faces walked) and on CGAL's arrangement with
// point location; those two rebuild from scratch after the reshape.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveIntersections.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#include "../tests/SegmentLayer.h"

#ifdef KR_HAVE_CGAL
#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arr_walk_along_line_point_location.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#endif

using namespace epCommonModel;

namespace {

struct Cubic {
    double x[4], y[4];
    void at(double t, double& px, double& py) const
    {
        const double s = 1 - t, a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
        px = a * x[0] + b * x[1] + c * x[2] + d * x[3];
        py = a * y[0] + b * y[1] + c * y[2] + d * y[3];
    }
};

struct Scene {
    std::vector<Cubic> curves;
    std::vector<std::pair<double, double>> probes;
    Cubic reshaped;
};

Cubic straight(double ax, double ay, double bx, double by)
{
    Cubic c;
    for (int i = 0; i < 4; ++i) {
        c.x[i] = ax + (bx - ax) * i / 3.0;
        c.y[i] = ay + (by - ay) * i / 3.0;
    }
    return c;
}

const Scene& scene()
{
    static const Scene s = [] {
        Scene out;
        std::mt19937 rng(135);
        std::uniform_real_distribution<double> at(0.0, 2000.0), step(-80.0, 80.0);
        auto stroke = [&] {
            Cubic c;
            c.x[0] = at(rng);
            c.y[0] = at(rng);
            for (int i = 1; i < 4; ++i) {
                c.x[i] = std::clamp(c.x[i - 1] + step(rng), 0.0, 2000.0);
                c.y[i] = std::clamp(c.y[i - 1] + step(rng), 0.0, 2000.0);
            }
            return c;
        };
        for (int i = 0; i < 1000; ++i)
            out.curves.push_back(stroke());
        for (int i = 0; i <= 10; ++i) {
            out.curves.push_back(straight(950, 950 + 10.0 * i, 1050, 950 + 10.0 * i));
            out.curves.push_back(straight(950 + 10.0 * i, 950, 950 + 10.0 * i, 1050));
        }
        for (int i = 0; i < 200; ++i)
            out.probes.emplace_back(at(rng), at(rng));
        out.reshaped = stroke();
        return out;
    }();
    return s;
}

// The first n strokes with the hatch; smaller scenes serve profiles.
std::vector<Cubic> curvesOf(size_t n)
{
    const std::vector<Cubic>& all = scene().curves;
    std::vector<Cubic> out(all.begin(), all.begin() + std::min<size_t>(n, 1000));
    out.insert(out.end(), all.begin() + 1000, all.end());
    return out;
}

krNUX::nuxCompactSpline splineOf(const Cubic& c)
{
    const double xy[8] = {c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3]};
    return fillstest::cubicSpline(xy);
}

// ---- the segment manager -------------------------------------------------------

std::unique_ptr<fillstest::Layer> layerOf(size_t strokes)
{
    auto layer = std::make_unique<fillstest::Layer>();
    for (const Cubic& c : curvesOf(strokes))
        layer->curves.push_back(NurbsCurve::create(splineOf(c), layer->group.get(), 0));
    return layer;
}

void BM_RegionFindingSegmentManager(benchmark::State& state)
{
    int found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto layer = layerOf(size_t(state.range(0)));
        state.ResumeTiming();
        layer->manager.enable(layer->root.get(), layer->world.get());
        layer->settle();
        for (const auto& p : scene().probes) {
            DirSegVec loop;
            kr::vector<DirSegVec> inner;
            CurveSegmentManager::SegmentRefs visited, first;
            found += layer->manager.findRegionContainingPoint(krLinear::Point2Flt(float(p.first), float(p.second)),
                                                              loop, inner, visited, first);
        }
        layer->curves[0]->replaceSpline(splineOf(scene().reshaped));
        layer->settle();
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_RegionFindingSegmentManager)->Arg(1000)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

// One cubic stroke drawn n times over, each copy on the others' track all
// along, and a line across them: the first update, a look-up in each of the
// two faces between the copies and the line, and one below them all, in no
// face, from where every copy lies north.
void BM_RegionFindingCoincidentCopies(benchmark::State& state)
{
    const Cubic c = {{10, 40, 70, 100}, {10, 80, -20, 50}};
    const Cubic across = straight(0, 30, 110, 30);
    const std::pair<float, float> probes[] = {{40.f, 32.f}, {73.f, 27.f}, {50.f, 20.f}};
    int found = 0;
    double crossings = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto layer = std::make_unique<fillstest::Layer>();
        for (int i = 0; i < state.range(0); ++i)
            layer->curves.push_back(NurbsCurve::create(splineOf(c), layer->group.get(), 0));
        layer->curves.push_back(NurbsCurve::create(splineOf(across), layer->group.get(), 0));
        state.ResumeTiming();
        layer->manager.enable(layer->root.get(), layer->world.get());
        layer->settle();
        for (const std::pair<float, float>& p : probes) {
            DirSegVec loop;
            kr::vector<DirSegVec> inner;
            CurveSegmentManager::SegmentRefs visited, first;
            found += layer->manager.findRegionContainingPoint(krLinear::Point2Flt(p.first, p.second), loop, inner,
                                                              visited, first);
        }
        state.PauseTiming();
        // The crossings the copies keep, as their curves list them.
        for (const kr::Reference<NurbsCurve>& curve : layer->curves)
            if (CurveIntersections* x = layer->manager.getIntersections(CurveOcc(layer->root.get(), curve.get())))
                crossings += double(x->getNumPoints());
        layer.reset();
        state.ResumeTiming();
    }
    state.counters["found"] = double(found) / double(state.iterations());
    state.counters["crossings"] = crossings / double(state.iterations());
}
BENCHMARK(BM_RegionFindingCoincidentCopies)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Heap bytes in use, where the C library tells: the memory an update keeps.
double heapInUse()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    return double(mallinfo2().uordblks);
#else
    return 0.0;
#endif
}

size_t crossingsOf(fillstest::Layer& layer, const NurbsCurve* only = nullptr)
{
    size_t n = 0;
    for (const kr::Reference<NurbsCurve>& curve : layer.curves)
        if (!only || curve.get() == only)
            if (CurveIntersections* x = layer.manager.getIntersections(CurveOcc(layer.root.get(), curve.get())))
                n += size_t(x->getNumPoints());
    return n;
}

// The first update of the 1,000 strokes, then one of them reshaped and the
// update after it, which is what is timed: its work follows what changed.
void BM_RegionUpdateAfterReshape(benchmark::State& state)
{
    double first = 0, crossed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto layer = layerOf(size_t(state.range(0)));
        const auto start = std::chrono::steady_clock::now();
        layer->manager.enable(layer->root.get(), layer->world.get());
        layer->settle();
        first += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
        layer->curves[0]->replaceSpline(splineOf(scene().reshaped));
        layer->settle();
        state.PauseTiming();
        const size_t n = crossingsOf(*layer, layer->curves[0].get());
        if (n == 0)
            state.SkipWithError("the reshaped stroke crosses nothing");
        crossed += double(n);
        layer.reset();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first / double(state.iterations());
    state.counters["crossings"] = crossed / double(state.iterations());
}
BENCHMARK(BM_RegionUpdateAfterReshape)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first update of the same strokes alone, for the ratio.
void BM_RegionFirstUpdate(benchmark::State& state)
{
    double crossed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto layer = layerOf(size_t(state.range(0)));
        state.ResumeTiming();
        layer->manager.enable(layer->root.get(), layer->world.get());
        layer->settle();
        state.PauseTiming();
        const size_t n = crossingsOf(*layer);
        if (n == 0)
            state.SkipWithError("the strokes cross nothing");
        crossed += double(n) / 2;
        layer.reset();
        state.ResumeTiming();
    }
    state.counters["crossings"] = crossed / double(state.iterations());
}
BENCHMARK(BM_RegionFirstUpdate)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A regular 24-gon about (50, 50), closed, radius 40; backwards, from its
// last corner round to it; or from corner `start` round to it.
krNUX::nuxCompactSpline polygon24(bool backwards = false, int start = 0)
{
    const int n = 24;
    krNUX::nuxCompactSpline s(n, 1, 1, 3, false);
    s.knot(-1) = 0;
    for (int i = 0; i <= n; ++i) {
        const int corner = backwards ? n - 1 - i % n : (start + i) % n;
        const double a = 6.283185307179586 * double(corner) / n;
        s.knot(i) = i;
        s.CV(i)[0] = 50 + 40 * std::cos(a);
        s.CV(i)[1] = 50 + 40 * std::sin(a);
        s.CV(i)[2] = 0;
    }
    s.knot(n + 1) = n;
    s.modified();
    return s;
}

// One stroke drawn n times with a line across: exact copies (0), copies
// each moved by a few 1e-9 (1), a closed 24-gon every second copy of which
// is drawn the other way round (2), copies each 1e-9 above the one before
// (3), copies each moved by a few 1e-6, every second one the other way
// round (4), the 24-gon each copy moved by up to 1e-9 along y, every
// second one backwards from its last corner (5), copies each 1e-3 above the
// one before (6), the 24-gon each copy 1e-6 above the one before (7) or
// 1e-7 (9), the bundle wider than a thousandth of the tolerance, and the
// 24-gon each copy moved by up to 1e-9 along y, every second one started
// at another corner (8); bundles wider than the tolerance: copies each 1e-2
// above the one before (10), the 24-gon each copy 1e-3 above the one
// before (11). The first update and a
// look-up in each
// face the line makes and one outside them all are timed; the heap the
// layer keeps afterwards is a counter.
void BM_CopiesUpdate(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const Cubic c = {{10, 40, 70, 100}, {10, 80, -20, 50}};
    const std::vector<std::pair<float, float>> probes =
        kind == 2 || kind == 5 || kind == 7 || kind == 8 || kind == 9 || kind == 11 ? std::vector<std::pair<float, float>>{{50.f, 70.f}, {50.f, 30.f}, {50.f, 95.f}}
                  : std::vector<std::pair<float, float>>{{40.f, 32.f}, {73.f, 27.f}, {50.f, 20.f}};
    const int faces = 2;
    double found = 0, heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::mt19937 rng(1009);
        std::uniform_real_distribution<double> jitter(-1e-9, 1e-9), hand(-1e-6, 1e-6);
        const double before = heapInUse();
        auto layer = std::make_unique<fillstest::Layer>();
        for (int i = 0; i < state.range(1); ++i) {
            krNUX::nuxCompactSpline s = kind == 2 || kind == 7 || kind == 9 || kind == 11 ? polygon24()
                                        : kind == 5                         ? polygon24(i % 2 == 1)
                                        : kind == 8                         ? polygon24(false, i % 2 == 1 ? i / 2 % 24 : 0)
                                                                            : splineOf(c);
            if (kind == 1)
                for (int j = 0; j < s.getNumCVs(); ++j)
                    for (int k = 0; k < 2; ++k)
                        s.CV(j)[k] += jitter(rng);
            for (int j = 0; j < s.getNumCVs(); ++j) {
                if (kind == 3)
                    s.CV(j)[1] += 1e-9 * i;
                if (kind == 6 || kind == 11)
                    s.CV(j)[1] += 1e-3 * i;
                if (kind == 10)
                    s.CV(j)[1] += 1e-2 * i;
                if (kind == 7)
                    s.CV(j)[1] += 1e-6 * i;
                if (kind == 9)
                    s.CV(j)[1] += 1e-7 * i;
                if (kind == 8 && i > 0)
                    s.CV(j)[1] += 1e-9 * double(1 + i % 7) / 8.0;
                if (kind == 5 && i > 0)
                    s.CV(j)[1] += 1e-9 * double(1 + i % 7) / 8.0;
                for (int k = 0; k < 2 && kind == 4; ++k)
                    s.CV(j)[k] += hand(rng);
            }
            if ((kind == 2 || kind == 4) && i % 2 == 1)
                krNUX::reverse(s);
            s.modified();
            layer->curves.push_back(NurbsCurve::create(s, layer->group.get(), 0));
        }
        layer->curves.push_back(NurbsCurve::create(
            splineOf(kind == 2 || kind == 5 || kind == 7 || kind == 8 || kind == 9 || kind == 11 ? straight(0, 50.5, 110, 50.5)
                                                                                                   : straight(0, 30, 110, 30)),
            layer->group.get(), 0));
        state.ResumeTiming();
        layer->manager.enable(layer->root.get(), layer->world.get());
        layer->settle();
        int here = 0;
        for (const std::pair<float, float>& p : probes) {
            DirSegVec loop;
            kr::vector<DirSegVec> inner;
            CurveSegmentManager::SegmentRefs visited, first;
            here += layer->manager.findRegionContainingPoint(krLinear::Point2Flt(p.first, p.second), loop, inner,
                                                             visited, first);
        }
        state.PauseTiming();
        if (here != faces)
            state.SkipWithError("the line across the copies makes no two faces");
        found += here;
        heap += heapInUse() - before;
        layer.reset();
        state.ResumeTiming();
    }
    state.counters["found"] = found / double(state.iterations());
    state.counters["heap_mb"] = heap / double(state.iterations()) / 1048576.0;
}
BENCHMARK(BM_CopiesUpdate)
    ->ArgNames({"kind", "copies"})
    ->Args({0, 1000})
    ->Args({0, 4000})
    ->Args({1, 1000})
    ->Args({1, 2000})
    ->Args({1, 4000})
    ->Args({2, 1000})
    ->Args({2, 4000})
    ->Args({3, 100})
    ->Args({3, 1000})
    ->Args({3, 4000})
    ->Args({4, 100})
    ->Args({4, 1000})
    ->Args({4, 4000})
    ->Args({5, 100})
    ->Args({5, 1000})
    ->Args({5, 4000})
    ->Args({6, 50})
    ->Args({6, 100})
    ->Args({6, 200})
    ->Args({6, 400})
    ->Args({6, 800})
    ->Args({7, 100})
    ->Args({7, 200})
    ->Args({8, 100})
    ->Args({8, 300})
    ->Args({9, 1000})
    ->Args({9, 4000})
    ->Args({10, 50})
    ->Args({10, 100})
    ->Args({10, 200})
    ->Args({11, 50})
    ->Args({11, 100})
    ->Args({11, 200})
    ->Args({11, 400})
    ->Args({11, 800})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// ---- the plain arrangement -----------------------------------------------------

constexpr int kPieces = 16;

struct Plain {
    struct Vertex {
        double x, y;
        std::vector<std::pair<double, int>> out;  // (angle, neighbour)
    };
    std::vector<Vertex> vertices;
    std::map<std::pair<long long, long long>, int> byPlace;

    int vertexAt(double x, double y)
    {
        const std::pair<long long, long long> key(std::llround(x * 1e6), std::llround(y * 1e6));
        auto found = byPlace.find(key);
        if (found != byPlace.end())
            return found->second;
        vertices.push_back({x, y, {}});
        byPlace[key] = int(vertices.size()) - 1;
        return int(vertices.size()) - 1;
    }

    void build(const std::vector<Cubic>& curves)
    {
        vertices.clear();
        byPlace.clear();
        struct Piece {
            double ax, ay, bx, by;
            std::vector<double> cuts;
        };
        std::vector<Piece> pieces;
        for (const Cubic& c : curves) {
            double px, py;
            c.at(0, px, py);
            for (int i = 1; i <= kPieces; ++i) {
                double qx, qy;
                c.at(double(i) / kPieces, qx, qy);
                pieces.push_back({px, py, qx, qy, {0.0, 1.0}});
                px = qx;
                py = qy;
            }
        }
        const size_t n = pieces.size();
        for (size_t i = 0; i < n; ++i) {
            Piece& a = pieces[i];
            for (size_t j = i + 1; j < n; ++j) {
                Piece& b = pieces[j];
                if (std::max(a.ax, a.bx) < std::min(b.ax, b.bx) || std::max(b.ax, b.bx) < std::min(a.ax, a.bx) ||
                    std::max(a.ay, a.by) < std::min(b.ay, b.by) || std::max(b.ay, b.by) < std::min(a.ay, a.by))
                    continue;
                const double dx = a.bx - a.ax, dy = a.by - a.ay, ex = b.bx - b.ax, ey = b.by - b.ay;
                const double den = dx * ey - dy * ex;
                if (std::fabs(den) < 1e-12)
                    continue;
                const double fx = b.ax - a.ax, fy = b.ay - a.ay;
                const double s = (fx * ey - fy * ex) / den, t = (fx * dy - fy * dx) / den;
                if (s < 0 || s > 1 || t < 0 || t > 1)
                    continue;
                a.cuts.push_back(s);
                b.cuts.push_back(t);
            }
        }
        for (Piece& p : pieces) {
            std::sort(p.cuts.begin(), p.cuts.end());
            int prev = -1;
            for (double s : p.cuts) {
                const int v = vertexAt(p.ax + (p.bx - p.ax) * s, p.ay + (p.by - p.ay) * s);
                if (prev >= 0 && prev != v) {
                    Vertex &u = vertices[prev], &w = vertices[v];
                    u.out.emplace_back(std::atan2(w.y - u.y, w.x - u.x), v);
                    w.out.emplace_back(std::atan2(u.y - w.y, u.x - w.x), prev);
                }
                prev = v;
            }
        }
        for (Vertex& v : vertices)
            std::sort(v.out.begin(), v.out.end());
    }

    // The area of the bounded face holding (x, y), 0 for none.
    double faceArea(double x, double y) const
    {
        // The nearest edge above the point, walked with the point on its left.
        double best = 1e300;
        int from = -1, to = -1;
        for (int u = 0; u < int(vertices.size()); ++u) {
            for (const auto& e : vertices[u].out) {
                const Vertex &a = vertices[u], &b = vertices[e.second];
                if (!(a.x > x && b.x <= x))
                    continue;
                const double yy = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
                if (yy > y && yy < best) {
                    best = yy;
                    from = u;
                    to = e.second;
                }
            }
        }
        if (from < 0)
            return 0.0;
        const int startFrom = from, startTo = to;
        double twice = 0.0;
        for (size_t steps = 0; steps < 4 * vertices.size() + 8; ++steps) {
            const Vertex &a = vertices[from], &b = vertices[to];
            twice += a.x * b.y - b.x * a.y;
            // The next edge: the first clockwise from the way back.
            const double back = std::atan2(a.y - b.y, a.x - b.x);
            const auto& out = b.out;
            auto it = std::lower_bound(out.begin(), out.end(), std::make_pair(back, -1));
            it = it == out.begin() ? out.end() - 1 : it - 1;
            from = to;
            to = it->second;
            if (from == startFrom && to == startTo)
                return twice > 0 ? twice / 2.0 : 0.0;
        }
        return 0.0;
    }
};

void BM_RegionFindingPlainArrangement(benchmark::State& state)
{
    double total = 0.0;
    for (auto _ : state) {
        Plain plain;
        plain.build(curvesOf(size_t(state.range(0))));
        for (const auto& p : scene().probes)
            total += plain.faceArea(p.first, p.second);
        std::vector<Cubic> after = curvesOf(size_t(state.range(0)));
        after[0] = scene().reshaped;
        plain.build(after);
        benchmark::DoNotOptimize(plain.vertices.size());
    }
    state.counters["area"] = total / double(state.iterations());
}
BENCHMARK(BM_RegionFindingPlainArrangement)->Arg(1000)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef KR_HAVE_CGAL
using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Traits = CGAL::Arr_segment_traits_2<Kernel>;
using Arrangement = CGAL::Arrangement_2<Traits>;

void insertAll(Arrangement& arr, const std::vector<Cubic>& curves)
{
    std::vector<Traits::Curve_2> segments;
    for (const Cubic& c : curves) {
        double px, py;
        c.at(0, px, py);
        for (int i = 1; i <= kPieces; ++i) {
            double qx, qy;
            c.at(double(i) / kPieces, qx, qy);
            if (px != qx || py != qy)
                segments.emplace_back(Kernel::Point_2(px, py), Kernel::Point_2(qx, qy));
            px = qx;
            py = qy;
        }
    }
    CGAL::insert(arr, segments.begin(), segments.end());
}

void BM_RegionFindingCgalArrangement(benchmark::State& state)
{
    int bounded = 0;
    for (auto _ : state) {
        Arrangement arr;
        insertAll(arr, curvesOf(size_t(state.range(0))));
        CGAL::Arr_walk_along_line_point_location<Arrangement> locator(arr);
        for (const auto& p : scene().probes) {
            auto found = locator.locate(Kernel::Point_2(p.first, p.second));
            if (const Arrangement::Face_const_handle* f = boost::get<Arrangement::Face_const_handle>(&found))
                bounded += !(*f)->is_unbounded();
        }
        Arrangement again;
        std::vector<Cubic> after = curvesOf(size_t(state.range(0)));
        after[0] = scene().reshaped;
        insertAll(again, after);
        benchmark::DoNotOptimize(again.number_of_faces());
    }
    state.counters["found"] = double(bounded) / double(state.iterations());
}
BENCHMARK(BM_RegionFindingCgalArrangement)->Arg(1000)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace
