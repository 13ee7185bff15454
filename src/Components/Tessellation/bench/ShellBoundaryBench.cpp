// The boundary pass of trimmed shells: building face, loop and edge
// records, sampling and validating every loop and stitching the corners,
// on generated rows of 10 to 500 planar faces with a hole each, whose
// neighbours share an edge. Time per face and per boundary point are
// counters; that every shared edge carries identical points on both faces
// is checked outside the timing. No peer: nothing else tessellates this
// kernel's trimmed shells.
#include <benchmark/benchmark.h>

#include <vector>

#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/ShellBoundaryTesselation.h"
#include "Tessellation/ShellEdgeTesselation.h"
#include "Tessellation/ShellFaceTesselation.h"
#include "Tessellation/ShellTesselation.h"
#include "Tessellation/tests/TessShellTestKit.h"

using krLinear::Point;
using krLinear::Point2;

namespace {

nux_spline* benchLine(const Point& a, const Point& b, double t0, double t1, int dim)
{
    return tessKitLine(a, b, t0, t1, dim);
}

// S(u, v) = (offset + u, v, 0) over [0, 1]^2.
nux_surface* benchPlane(double offset)
{
    krNUX::nuxCompactSurface s;
    s.initialize(1, 1, 1, 1, 0, 0, 3, false);
    const double k[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
        s.knotU(i - 1) = s.knotV(i - 1) = k[i];
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            s.CV(i, j)[0] = offset + i;
            s.CV(i, j)[1] = j;
            s.CV(i, j)[2] = 0.0;
        }
    s.modified();
    return s.toNUX();
}

nux_boundary* benchLoop(const std::vector<Point2>& c, double offset, int btype, nux_tedge* twinOfLeft,
                        nux_tedge** right)
{
    nux_tedge* first = nullptr;
    nux_tedge* last = nullptr;
    for (size_t i = 0; i < c.size(); ++i) {
        const Point2& a = c[i];
        const Point2& b = c[(i + 1) % c.size()];
        const bool leftSide = a[0] == 0.0 && b[0] == 0.0 && btype == 0;
        nux_tedge* te;
        if (leftSide && twinOfLeft)
            te = nux_bld_te(nullptr, last, nullptr, nullptr, 0, 1, -1, 0,
                            benchLine(Point(a[0], a[1], 0), Point(b[0], b[1], 0), -1, 0, 2), 0, twinOfLeft);
        else
            te = nux_bld_te(nullptr, last, nullptr,
                            benchLine(Point(offset + a[0], a[1], 0), Point(offset + b[0], b[1], 0), 0, 1, 3), 0, 0,
                            -1, 0, benchLine(Point(a[0], a[1], 0), Point(b[0], b[1], 0), 0, 1, 2), 0, nullptr);
        if (right && a[0] == 1.0 && b[0] == 1.0 && btype == 0)
            *right = te;
        if (!first)
            first = te;
        last = te;
    }
    return nux_bld_bnd(nullptr, nullptr, nullptr, btype, first);
}

// A row of n faces, each the unit square with a square hole.
nux_shell* benchShell(int n)
{
    nux_face* first = nullptr;
    nux_face* prev = nullptr;
    nux_tedge* right = nullptr;
    for (int i = 0; i < n; ++i) {
        nux_tedge* leftTwin = right;
        right = nullptr;
        nux_boundary* outer = benchLoop({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, i, 0, leftTwin, &right);
        nux_boundary* hole = benchLoop({{0.4, 0.4}, {0.4, 0.6}, {0.6, 0.6}, {0.6, 0.4}}, i, 1, nullptr, nullptr);
        outer->next = outer->prev = hole;
        hole->next = hole->prev = outer;
        nux_face* f = nux_bld_face(nullptr, prev, nullptr, benchPlane(i), 0, 0, outer);
        outer->owner = hole->owner = f;
        if (!first)
            first = f;
        prev = f;
    }
    nux_shell* shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, first);
    for (nux_face* f = first; f; f = f->next == first ? nullptr : f->next)
        f->owner = shell;
    return shell;
}

bool benchSharedEdgesMatch(const krTess::ShellTesselation& st, int& points)
{
    points = 0;
    bool ok = true;
    for (int i = 0; i < st.numFaces(); ++i) {
        krTess::ShellFaceTesselation* f = st.getFaceTesselation(i);
        for (int l = 0; l < f->getNumLoops(); ++l) {
            krTess::ShellBoundaryTesselation* loop = f->getLoop(l);
            points += loop->getNumPoints() - 1;
            for (int k = 0; k < loop->getNumEdges(); ++k)
                for (auto& p : loop->getEdge(k)->getPoints())
                    if (loop->getEdge(k)->getTwin())
                        ok = ok && p->getTwin() && p->getTwin()->getPoint() == p->getPoint();
        }
    }
    return ok;
}

void BM_ShellBoundaryPass(benchmark::State& state)
{
    const int n = int(state.range(0));
    nux_shell* shell = benchShell(n);
    krTess::TessellationProperties props;
    props.setChordalDeviation(0.01);
    int points = 0;
    bool matched = true;
    for (auto _ : state) {
        krTess::ShellTesselation st(shell, props);
        st.compute();
        state.PauseTiming();
        matched = benchSharedEdgesMatch(st, points) && matched;
        state.ResumeTiming();
    }
    if (!matched)
        state.SkipWithError("a shared edge carries different points on its two faces");
    state.counters["faces"] = n;
    state.counters["boundary points"] = points;
    state.counters["per face"] =
        benchmark::Counter(double(n) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per point"] = benchmark::Counter(double(points) * state.iterations(),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    nux_delete(&shell);
}

}  // namespace

BENCHMARK(BM_ShellBoundaryPass)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
