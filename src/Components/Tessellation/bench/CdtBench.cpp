// Constrained Delaunay triangulation of a trimmed face's parameter points
// beside CGAL's Constrained_Delaunay_triangulation_2 with domain marking
// (the peer), on identical input: a square with three holes, boundary
// loops of 10^2 to 10^4 points and 10^3 to 10^5 interior grid samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

#include "Base/OS/StopWatch.h"
#include "Tessellation/Tess2dConstrainedTriangulate.h"
#include "Tessellation/tests/CdtInputKit.h"

#ifdef KR_HAVE_CGAL
// In a batch, OpenCASCADE's Handle macro from the files before this one
// would rewrite CGAL's class of that name.
#pragma push_macro("Handle")
#undef Handle
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_face_base_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#pragma pop_macro("Handle")
#endif

using krLinear::Point2;

namespace {

// Boundary points come first, numBoundary of them, then the interior samples. loopIndices holds
// the loops one after another, each ending with its first index again, and loopSizes counts that
// repeated entry.
struct CdtBenchInput {
    kr::vector<Point2> points;
    int numBoundary = 0;
    kr::vector<int> loopIndices;
    kr::vector<int> loopSizes;
};

// Outer square (counter-clockwise) with half the boundary points, three
// circular holes (clockwise) sharing the rest; grid samples between them.
CdtBenchInput cdtBenchInput(int boundary, int samples)
{
    CdtBenchInput in;
    // Integer division rounds the counts down, so the result can fall short of the request:
    // boundary = 100 gives 12 points a side, 48 in all, then (100 - 48) / 3 = 17 per hole, and
    // numBoundary = 99.
    const int outer = boundary / 2;
    const int perSide = outer / 4;
    const Point2 corners[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < perSide; ++k) {
            // Runs from 0 to just below 1, so each corner is added once, as the start of its side.
            const double t = double(k) / perSide;
            in.points.append(Point2(corners[s][0] + t * (corners[s + 1][0] - corners[s][0]),
                                    corners[s][1] + t * (corners[s + 1][1] - corners[s][1])));
        }
    const int outerCount = in.points.size();
    for (int i = 0; i < outerCount; ++i)
        in.loopIndices.append(i);
    // Closes the loop by index; a second point at the same place would be a duplicate in the
    // input.
    in.loopIndices.append(0);
    in.loopSizes.append(outerCount + 1);

    const double cx[3] = {0.27, 0.71, 0.52}, cy[3] = {0.3, 0.33, 0.74}, r[3] = {0.13, 0.11, 0.15};
    const int perHole = (boundary - outerCount) / 3;
    for (int h = 0; h < 3; ++h) {
        const int first = in.points.size();
        for (int k = 0; k < perHole; ++k) {
            // The minus sign makes the holes run clockwise, against the outer square.
            const double a = -2.0 * M_PI * k / perHole;
            in.points.append(Point2(cx[h] + r[h] * std::cos(a), cy[h] + r[h] * std::sin(a)));
            in.loopIndices.append(first + k);
        }
        in.loopIndices.append(first);
        in.loopSizes.append(perHole + 1);
    }
    // Has to be taken before the grid samples are appended, as it marks where they begin.
    in.numBoundary = in.points.size();

    // Grid samples inside the face, kept clear of the loops.
    const double inFace = 1.0 - M_PI * (0.13 * 0.13 + 0.11 * 0.11 + 0.15 * 0.15);
    // Only the share of the grid inside the face survives, so the grid is made finer to come near
    // the requested count. For 1000 samples inFace is about 0.838, and sqrt(1000 / 0.838) rounds
    // up to n = 35, a grid of 34 x 34 points before the holes are cut out.
    const int n = int(std::ceil(std::sqrt(samples / inFace)));
    // Half a grid step of clearance keeps samples from crowding the loops, where they would force
    // sliver triangles.
    const double gap = 0.5 / n;
    for (int i = 1; i < n; ++i)
        for (int j = 1; j < n; ++j) {
            const double x = double(i) / n, y = double(j) / n;
            bool keep = x > gap && x < 1 - gap && y > gap && y < 1 - gap;
            for (int h = 0; h < 3 && keep; ++h)
                keep = std::hypot(x - cx[h], y - cy[h]) > r[h] + gap;
            if (keep)
                in.points.append(Point2(x, y));
        }
    return in;
}

const CdtBenchInput& cdtBenchCase(int which)
{
    // All three inputs are built on the first call, whichever is asked for. The benchmarks call
    // this before their loops, so the cost stays out of the timing.
    static const CdtBenchInput inputs[3] = {cdtBenchInput(100, 1000), cdtBenchInput(1000, 10000),
                                            cdtBenchInput(10000, 100000)};
    return inputs[which];
}

void BM_Tess2dConstrainedTriangulate(benchmark::State& state)
{
    const CdtBenchInput& in = cdtBenchCase(int(state.range(0)));
    kr::vector<int> triangles;
    for (auto _ : state) {
        krTess::Tess2dConstrainedTriangulate cdt;
        if (!cdt.triangulate(in.points, in.numBoundary, in.loopIndices, in.loopSizes, true, triangles))
            state.SkipWithError("triangulation failed");
        benchmark::DoNotOptimize(triangles.data());
    }
    state.counters["points"] = in.points.size();
    state.counters["triangles"] = triangles.size() / 3;
    // A rate counter is divided by the elapsed time of all iterations, so the triangles of one run
    // are multiplied by the iteration count first.
    state.counters["tri_per_s"] =
        benchmark::Counter(double(triangles.size() / 3) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Tess2dConstrainedTriangulate)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Point sets in several orders inside a square loop, a tenth of the points
// ends of constraints: /layout/points, layouts random, rows, clustered.
const krTessKit::CdtInput& cdtLayoutCase(int layout, int n)
{
    // Inputs are kept for the whole process, so repeated runs on the same pair share one input.
    // References into a std::map stay valid when more entries are added, which makes returning one
    // possible.
    static std::map<std::pair<int, int>, krTessKit::CdtInput> cache;
    auto it = cache.find({layout, n});
    if (it == cache.end())
        it = cache.emplace(std::make_pair(layout, n), krTessKit::cdtKitInput(krTessKit::CdtLayout(layout), n, 7))
                 .first;
    return it->second;
}

// Gives 3 x 3 = 9 runs, with the layout in range(0) and the point count in range(1).
void cdtLayoutArgs(benchmark::internal::Benchmark* b)
{
    for (int layout = 0; layout < 3; ++layout)
        for (int n : {2200, 22000, 220000})
            b->Args({layout, n});
}

void BM_Tess2dCdtLayout(benchmark::State& state)
{
    const krTessKit::CdtInput& in = cdtLayoutCase(int(state.range(0)), int(state.range(1)));
    kr::vector<int> triangles;
    for (auto _ : state) {
        krTess::Tess2dConstrainedTriangulate cdt;
        if (!cdt.triangulate(in.points, in.numBoundary, in.loopIndices, in.loopSizes, true, triangles))
            state.SkipWithError("triangulation failed");
        benchmark::DoNotOptimize(triangles.data());
    }
    state.counters["points"] = in.points.size();
    state.counters["triangles"] = triangles.size() / 3;
}
BENCHMARK(BM_Tess2dCdtLayout)->Apply(cdtLayoutArgs)->Unit(benchmark::kMillisecond);

// The same run stage by stage: the share of each stage in the total.
class CdtStageProbe : public krTess::Tess2dConstrainedTriangulate {
public:
    // Adds to seconds and does not clear it, so the caller zeroes it once and collects sums over
    // all iterations. The stages build on each other: constraints join points already inserted,
    // and outside faces are dropped before the mesh is converted.
    void run(const CdtBenchInput& in, kr::vector<int>& triangles, double seconds[5])
    {
        krOS::StopWatch w;
        triangles.clear();
        w.start();
        beginRun(in.points.size(), true);
        initPoints(in.points);
        seconds[0] += w.clear();
        w.start();
        insertPoints(in.points, in.numBoundary);
        seconds[1] += w.clear();
        w.start();
        insertConstrainedEdges(in.loopIndices, in.loopSizes);
        seconds[2] += w.clear();
        w.start();
        invalidateOutsideFaces(in.loopIndices, in.loopSizes);
        seconds[3] += w.clear();
        w.start();
        convertMesh(triangles);
        seconds[4] += w.clear();
    }

};

void BM_Tess2dConstrainedTriangulateStages(benchmark::State& state)
{
    const CdtBenchInput& in = cdtBenchCase(int(state.range(0)));
    kr::vector<int> triangles;
    double seconds[5] = {0, 0, 0, 0, 0};
    for (auto _ : state) {
        CdtStageProbe cdt;
        cdt.run(in, triangles, seconds);
    }
    double total = 0;
    for (double s : seconds)
        total += s;
    // The order must match the slots that run() fills.
    const char* names[5] = {"init", "points", "constraints", "outside", "convert"};
    for (int i = 0; i < 5; ++i)
        state.counters[names[i]] = total > 0 ? seconds[i] / total : 0.0;
    state.counters["triangles"] = triangles.size() / 3;
}
BENCHMARK(BM_Tess2dConstrainedTriangulateStages)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#ifdef KR_HAVE_CGAL
using BenchK = CGAL::Exact_predicates_inexact_constructions_kernel;
// A nesting of -1 means not reached yet; otherwise it is the number of constraint loops crossed on
// the way in from outside.
struct BenchFaceInfo {
    int nesting = -1;
};
using BenchVb = CGAL::Triangulation_vertex_base_with_info_2<int, BenchK>;
using BenchFbInfo = CGAL::Triangulation_face_base_with_info_2<BenchFaceInfo, BenchK>;
using BenchFb = CGAL::Constrained_triangulation_face_base_2<BenchK, BenchFbInfo>;
using BenchTds = CGAL::Triangulation_data_structure_2<BenchVb, BenchFb>;
using BenchCdt = CGAL::Constrained_Delaunay_triangulation_2<BenchK, BenchTds, CGAL::Exact_predicates_tag>;

// Domain marking as in CGAL's own examples: flood fill by nesting level.
int cgalMarkAndCount(BenchCdt& cdt)
{
    // Includes the infinite faces, since the fill starts from one of them.
    for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f)
        f->info().nesting = -1;
    std::vector<BenchCdt::Edge> border;
    std::vector<BenchCdt::Face_handle> queue;
    auto fill = [&](BenchCdt::Face_handle start, int level) {
        queue.assign(1, start);
        while (!queue.empty()) {
            BenchCdt::Face_handle fh = queue.back();
            queue.pop_back();
            // A face can be queued through more than one neighbour before its turn comes, so it is
            // checked again here.
            if (fh->info().nesting != -1)
                continue;
            fh->info().nesting = level;
            for (int i = 0; i < 3; ++i) {
                BenchCdt::Face_handle n = fh->neighbor(i);
                if (n->info().nesting != -1)
                    continue;
                // The fill does not cross a constrained edge; it is kept for later, when the level
                // beyond is one higher.
                if (cdt.is_constrained(BenchCdt::Edge(fh, i)))
                    border.push_back(BenchCdt::Edge(fh, i));
                else
                    queue.push_back(n);
            }
        }
    };
    fill(cdt.infinite_face(), 0);
    while (!border.empty()) {
        BenchCdt::Edge e = border.back();
        border.pop_back();
        BenchCdt::Face_handle n = e.first->neighbor(e.second);
        // Another border edge may have led into the same area by now. For the square with holes
        // the levels are 0 outside, 1 between square and holes, and 2 in the holes.
        if (n->info().nesting == -1)
            fill(n, e.first->info().nesting + 1);
    }
    int inside = 0;
    // Odd levels are inside the face, so the holes at level 2 are left out of the count.
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        if (f->info().nesting % 2 == 1)
            ++inside;
    return inside;
}

// The measured part covers inserting, constraining, marking and counting, while the point list is
// prepared before the loop. The triangle counter holds only faces inside the domain.
void BM_CgalConstrainedDelaunay(benchmark::State& state)
{
    const CdtBenchInput& in = cdtBenchCase(int(state.range(0)));
    // CGAL at its best: all points at once with their indices (spatially
    // sorted inside), constraints between the returned vertex handles.
    std::vector<std::pair<BenchK::Point_2, int>> pts;
    pts.reserve(in.points.size());
    for (int i = 0; i < in.points.size(); ++i)
        pts.emplace_back(BenchK::Point_2(in.points[i][0], in.points[i][1]), i);
    std::vector<BenchCdt::Vertex_handle> handles(in.points.size());
    int inside = 0;
    for (auto _ : state) {
        BenchCdt cdt;
        cdt.insert(pts.begin(), pts.end());
        // Inserting a range reorders the points, so each vertex is found again by the index it
        // carries. The handles belong to this iteration's triangulation and have to be filled anew
        // each time.
        for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v)
            handles[v->info()] = v;
        int at = 0;
        for (int s : in.loopSizes) {
            // A closed loop of s entries has s - 1 edges: the outer loop of the smallest case has
            // 49 entries and gives 48 constraints. The variable at marks where the current loop
            // starts in loopIndices.
            for (int k = 0; k + 1 < s; ++k)
                cdt.insert_constraint(handles[in.loopIndices[at + k]], handles[in.loopIndices[at + k + 1]]);
            at += s;
        }
        inside = cgalMarkAndCount(cdt);
        benchmark::DoNotOptimize(inside);
    }
    state.counters["points"] = in.points.size();
    state.counters["triangles"] = inside;
    state.counters["tri_per_s"] = benchmark::Counter(double(inside) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CgalConstrainedDelaunay)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Same steps as BM_CgalConstrainedDelaunay, on the cached inputs that BM_Tess2dCdtLayout also
// uses.
void BM_CgalCdtLayout(benchmark::State& state)
{
    const krTessKit::CdtInput& in = cdtLayoutCase(int(state.range(0)), int(state.range(1)));
    std::vector<std::pair<BenchK::Point_2, int>> pts;
    pts.reserve(in.points.size());
    for (int i = 0; i < in.points.size(); ++i)
        pts.emplace_back(BenchK::Point_2(in.points[i][0], in.points[i][1]), i);
    std::vector<BenchCdt::Vertex_handle> handles(in.points.size());
    int inside = 0;
    for (auto _ : state) {
        BenchCdt cdt;
        cdt.insert(pts.begin(), pts.end());
        for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v)
            handles[v->info()] = v;
        int at = 0;
        for (int s : in.loopSizes) {
            for (int k = 0; k + 1 < s; ++k)
                cdt.insert_constraint(handles[in.loopIndices[at + k]], handles[in.loopIndices[at + k + 1]]);
            at += s;
        }
        inside = cgalMarkAndCount(cdt);
        benchmark::DoNotOptimize(inside);
    }
    state.counters["points"] = in.points.size();
    state.counters["triangles"] = inside;
}
// Registered through the same argument function as BM_Tess2dCdtLayout, so the runs of both pair up
// by layout and size.
BENCHMARK(BM_CgalCdtLayout)->Apply(cdtLayoutArgs)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
