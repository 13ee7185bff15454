// The constrained-curve solve (fairing energy, end tangents) beside
// OpenCASCADE's interpolation through the same points and end tangents.
#include <benchmark/benchmark.h>

#include <cmath>

#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/ConstrainedCurveAPI.h"

#if KR_HAVE_OCCT_INTERPOLATE
#include <GeomAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <gp_Vec.hxx>
#endif

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Vector;

namespace {

// Both solvers take their input from here, so they fit identical points. As x equals i, neighbours
// lie at least 1 apart and none coincide; i = 0 gives (0, 0, 0.5).
Point ccBenchPoint(int i) { return Point(i, 3.0 * std::sin(0.4 * i), 0.5 * std::cos(0.3 * i)); }

void BM_CCurveSolve_tolvane(benchmark::State& state)
{
    const int L = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Built anew in each timed pass, so the time covers entering the constraints as well as
        // the solve, just as the peer below refills its array each pass.
        ConstrainedCurveAPI api;
        for (int i = 0; i < L; ++i)
            api.addThroughPnt(ccBenchPoint(i));
        api.addTangentConstraint(0, Vector(1, 0, 0), true);
        // Indices count from 0 in the order the points were added; with L = 2 the tangents fall on
        // points 0 and 1.
        api.addTangentConstraint(L - 1, Vector(1, 0, 0), true);
        krNUX::nuxCompactSpline out;
        if (!api.solve(out, false))
            state.SkipWithError("solve failed");
        benchmark::DoNotOptimize(out.numSpans);
    }
    state.SetComplexityN(L);
}
BENCHMARK(BM_CCurveSolve_tolvane)->Arg(2)->Arg(10)->Arg(50)->Arg(250)->Unit(benchmark::kMicrosecond);

#if KR_HAVE_OCCT_INTERPOLATE
void BM_CCurveSolve_occt(benchmark::State& state)
{
    const int L = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Bounds are 1 to L inclusive, hence the i + 1 below.
        Handle(TColgp_HArray1OfPnt) pts = new TColgp_HArray1OfPnt(1, L);
        for (int i = 0; i < L; ++i) {
            const Point p = ccBenchPoint(i);
            pts->SetValue(i + 1, gp_Pnt(p[0], p[1], p[2]));
        }
        // Not periodic; 1e-9 is the distance under which neighbouring points would count as
        // coincident.
        GeomAPI_Interpolate interp(pts, Standard_False, 1e-9);
        // End tangents must be loaded before Perform, which computes the curve from them.
        interp.Load(gp_Vec(1, 0, 0), gp_Vec(1, 0, 0));
        interp.Perform();
        if (!interp.IsDone())
            state.SkipWithError("interpolation failed");
        benchmark::DoNotOptimize(interp.Curve()->NbPoles());
    }
}
BENCHMARK(BM_CCurveSolve_occt)->Arg(2)->Arg(10)->Arg(50)->Arg(250)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
