// Whole-shell tessellation with stitching beside OpenCASCADE's
// BRepMesh_IncrementalMesh on the same bodies, at a chord tolerance equal to
// BRepMesh's linear deflection (angular deflection left loose at 0.5 so
// that the chord decides). Bodies (first argument): 0 the unit box of six
// planar faces, 1 the sphere of radius 2 in two faces, 2 the same sphere in
// eight octant faces, 3 a wavy sheet of 10 x 10 bicubic faces sewn into one
// open shell. Tolerances (second argument): 1e-2, 1e-3.
// Counters: tris; tris_per_s; open, the mesh edges used by one triangle
// only (0 for a watertight closed body; the sheet's border for the sheet).
// A body the kernel cannot mesh is reported as skipped with its status.
// OpenCASCADE gets the box
// and the sphere from its own primitives and the sheet's faces sewn by its
// sewing tool; its triangles are read back from the shape's text form and
// their corners merged where their coordinates agree.
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shsph.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"
#include "NurbsKernel/C/tessellation/nux_tssshell.h"
#include "NurbsKernel/C/tests/nux_srfTestUtil.h"
#include "NurbsKernel/C/tests/nux_tss_shTestUtil.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#if defined(KR_HAVE_OCCT_MESH) && defined(KR_HAVE_OCCT_IGES)
#include "NurbsKernel/C/tests/nux_srfOcctUtil.h"
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <Precision.hxx>
#include <TopoDS_Shape.hxx>
#include <sstream>
#include <string>
#define NUX_SH_BENCH_OCCT 1
#endif

namespace {

const double kShBenchTol[2] = {1e-2, 1e-3};
const double kShBenchRadius = 2.0;

NUX_SHELL *shbench_body(int kind)
{
    nux_init();
    switch (kind) {
    case 0:
        return nuxtssshtest::box(1.0);
    case 1: {
        const double centre[3] = {0, 0, 0};
        return nux_sh_sph(centre, kShBenchRadius);
    }
    case 2: {
        int status = 0;
        return nux_sh_sph_wop(nullptr, kShBenchRadius, 1e-6, &status);
    }
    default:
        return nuxtssshtest::sheet(10);
    }
}

void BM_ShTss_nux(benchmark::State &state)
{
    nuxtssshtest::HeldShell sh(shbench_body(static_cast<int>(state.range(0))));
    NUX_TSS_SETUP *setup = nux_tss_fetch_setup();
    nux_tss_setup_subd_crit_ftol(setup, kShBenchTol[state.range(1)]);
    // The counts come from a run outside the timing.
    int tris = 0, open = 0;
    NUX_TSS_MESH *m = nullptr;
    const int status = sh.s ? nux_tss_shell(sh.s, setup, &m) : -9;
    if (status == 0 && m) {
        tris = nux_tss_mesh_get_num_poly(m);
        open = nuxtssshtest::untwinned(m);
    }
    nux_tss_return_mesh(&m);
    if (status != 0) {
        nux_tss_return_setup(&setup);
        state.SkipWithError(("shell tessellation answers " + std::to_string(status)).c_str());
        return;
    }
    for (auto _ : state) {
        NUX_TSS_MESH *mm = nullptr;
        nux_tss_shell(sh.s, setup, &mm);
        benchmark::DoNotOptimize(mm);
        nux_tss_return_mesh(&mm);
    }
    nux_tss_return_setup(&setup);
    state.counters["tris"] = tris;
    state.counters["tris_per_s"] =
        benchmark::Counter(static_cast<double>(tris), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["open"] = open;
}
BENCHMARK(BM_ShTss_nux)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

#if defined(NUX_SH_BENCH_OCCT)
TopoDS_Shape shbench_occt_body(int kind)
{
    switch (kind) {
    case 0:
        return BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape();
    case 1:
    case 2:
        return BRepPrimAPI_MakeSphere(kShBenchRadius).Shape();
    default: {
        BRepBuilderAPI_Sewing sew(1e-6);
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                nuxtest::HeldSrf s(nuxtssshtest::sheet_patch(i, j));
                sew.Add(BRepBuilderAPI_MakeFace(nuxtest::occt_bspline_surface(s.s), Precision::Confusion()).Face());
            }
        sew.Perform();
        return sew.SewedShape();
    }
    }
}

// Triangles of every face's triangulation in the shape's text form, the
// corners merged by their coordinates; the triangle count and the edges
// used by one triangle only.
void shbench_occt_count(const TopoDS_Shape &shape, int &tris, int &open)
{
    tris = open = 0;
    std::ostringstream out;
    BRepTools::Write(shape, out);
    std::istringstream in(out.str());
    std::string word;
    while (in >> word && word != "Triangulations") {
    }
    int count = 0;
    if (!(in >> count))
        return;
    std::map<std::tuple<double, double, double>, int> ids;
    std::map<std::pair<int, int>, int> uses;
    for (int k = 0; k < count; ++k) {
        std::string head;
        std::getline(in, head);
        std::getline(in, head);
        std::istringstream hs(head);
        std::vector<double> h;
        for (double x; hs >> x;)
            h.push_back(x);
        if (h.size() < 4)
            return;
        const int nodes = static_cast<int>(h[0]), nt = static_cast<int>(h[1]);
        const bool has_uv = h[2] != 0, has_normals = h.size() >= 5 && h[3] != 0;
        std::vector<int> id(static_cast<size_t>(nodes));
        for (int i = 0; i < nodes; ++i) {
            double x, y, z;
            in >> x >> y >> z;
            id[static_cast<size_t>(i)] = ids.emplace(std::make_tuple(x, y, z), static_cast<int>(ids.size())).first->second;
        }
        double skip;
        if (has_uv)
            for (int i = 0; i < 2 * nodes; ++i)
                in >> skip;
        for (int t = 0; t < nt; ++t) {
            int c[3];
            in >> c[0] >> c[1] >> c[2];
            for (int e = 0; e < 3; ++e) {
                int a = id[static_cast<size_t>(c[e] - 1)], b = id[static_cast<size_t>(c[(e + 1) % 3] - 1)];
                if (a == b)
                    continue; // a corner at a pole
                ++uses[std::make_pair(std::min(a, b), std::max(a, b))];
            }
        }
        if (has_normals)
            for (int i = 0; i < 3 * nodes; ++i)
                in >> skip;
        tris += nt;
    }
    for (const auto &u : uses)
        open += u.second == 1;
}

// OpenCASCADE: the shape made once; each call cleans the previous
// triangulation and meshes again.
void BM_ShTss_occt(benchmark::State &state)
{
    nux_init();
    const TopoDS_Shape shape = shbench_occt_body(static_cast<int>(state.range(0)));
    const double tol = kShBenchTol[state.range(1)];
    for (auto _ : state) {
        BRepTools::Clean(shape);
        BRepMesh_IncrementalMesh mesher(shape, tol, Standard_False, 0.5, Standard_False);
        benchmark::DoNotOptimize(&mesher);
    }
    int tris = 0, open = 0;
    shbench_occt_count(shape, tris, open);
    state.counters["tris"] = tris;
    state.counters["tris_per_s"] =
        benchmark::Counter(static_cast<double>(tris), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["open"] = open;
    if (tris == 0)
        state.SkipWithError("no triangles");
}
BENCHMARK(BM_ShTss_occt)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);
#endif

} // namespace
