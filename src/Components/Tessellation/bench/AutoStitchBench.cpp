// Stitching shells of plates made apart: AutoStitch on generated grids of
// unit plates 0.001 apart (every third face turned) with 12 to 1000 open
// edges, beside OpenCASCADE's BRepBuilderAPI_Sewing on the same plates at
// the same tolerance. The counters give the free edges each leaves.
#include <benchmark/benchmark.h>

#include <vector>

#include "Tessellation/AutoStitch.h"
#include "Tessellation/tests/AutoStitchTestKit.h"

#ifdef KR_HAVE_OCCT
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pnt.hxx>
#endif

namespace {

constexpr double kStitchBenchGap = 0.001;
// Ten times the gap, so facing sides of neighbouring plates lie within it, yet far below the plate
// size of 1.
constexpr double kStitchBenchTolerance = 0.01;

struct StitchBenchPlate {
    double x0, y0;
    int flip;
};

// Columns by rows of unit plates; 12, 100 and 1000 open edges.
std::vector<StitchBenchPlate> stitchBenchPlates(int openEdges)
{
    // Each plate brings 4 open edges, so 12 gives 3 x 1 plates, 100 gives 5 x 5 and 1000 gives 25
    // x 10. Another count gets 25 columns, and the integer division can then leave no rows: 40 / 4
    // / 25 = 0.
    const int cols = openEdges == 12 ? 3 : openEdges == 100 ? 5 : 25;
    const int rows = openEdges / 4 / cols;
    std::vector<StitchBenchPlate> out;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i)
            out.push_back({i * (1 + kStitchBenchGap), j * (1 + kStitchBenchGap), (i + j) % 3 == 1});
    return out;
}

void BM_AutoStitch(benchmark::State& state)
{
    const std::vector<StitchBenchPlate> plates = stitchBenchPlates(int(state.range(0)));
    int free = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Stitching changes the shell it is given, so each iteration needs a new one, built while
        // the clock is paused.
        StitchShell k;
        for (const StitchBenchPlate& p : plates)
            k.add(stitchRect(k.shell, k.last(), p.x0, p.y0, p.x0 + 1, p.y0 + 1, p.flip));
        state.ResumeTiming();
        krTess::AutoStitch st(k.shell, kStitchBenchTolerance);
        st.perform();
        state.PauseTiming();
        // Counts the edges without a twin, starting over so that the counter shows one run and not
        // a sum. With all facing sides joined only the outline is left, 2 * (cols + rows): 8, 20
        // and 70 edges for the three sizes.
        free = 0;
        for (nux_face* f : k.faces)
            for (nux_tedge* te : krTess::stitchFaceEdges(f))
                free += te->twin ? 0 : 1;
        state.ResumeTiming();
    }
    state.counters["open edges"] = double(state.range(0));
    state.counters["free edges"] = free;
}
BENCHMARK(BM_AutoStitch)->Arg(12)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

#ifdef KR_HAVE_OCCT
// The faces are made once, before the loop, and sewn by a new object in each iteration. Adding
// them to it is part of the measured time.
void BM_OcctSewing(benchmark::State& state)
{
    const std::vector<StitchBenchPlate> plates = stitchBenchPlates(int(state.range(0)));
    std::vector<TopoDS_Shape> faces;
    for (const StitchBenchPlate& p : plates) {
        BRepBuilderAPI_MakePolygon poly(gp_Pnt(p.x0, p.y0, 0), gp_Pnt(p.x0 + 1, p.y0, 0),
                                        gp_Pnt(p.x0 + 1, p.y0 + 1, 0), gp_Pnt(p.x0, p.y0 + 1, 0),
                                        Standard_True);
        TopoDS_Face f = BRepBuilderAPI_MakeFace(poly.Wire(), Standard_True).Face();
        // Reversed() changes the orientation only, so a turned plate keeps the same outline.
        faces.push_back(p.flip ? f.Reversed() : f);
    }
    int free = 0;
    for (auto _ : state) {
        BRepBuilderAPI_Sewing sew(kStitchBenchTolerance);
        for (const TopoDS_Shape& f : faces)
            sew.Add(f);
        sew.Perform();
        free = sew.NbFreeEdges();
    }
    state.counters["open edges"] = double(state.range(0));
    state.counters["free edges"] = free;
}
BENCHMARK(BM_OcctSewing)->Arg(12)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
#endif

} // namespace
