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
#include "Tessellation/bench/TessBenchShells.h"

using krLinear::Point;
using krLinear::Point2;

namespace {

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
    nux_shell* shell = tessBenchShell(n);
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
