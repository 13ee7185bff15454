// Trimmed shells into face meshes: TesselateShell on generated rows of 10 to
// 500 unit plates with a square hole each (neighbours share their side
// edges), beside OpenCASCADE's BRepMesh_IncrementalMesh on the same plates
// built as faces with shared edges, at the same linear and angular
// deflection. Triangle counts are counters; that every shared edge carries
// the same points on both faces (no crack) is checked outside the timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "GeometryDefinitions/CompactMesh.h"
#include "Tessellation/TessShell.h"
#include "Tessellation/bench/TessBenchShells.h"

#ifdef KR_HAVE_OCCT
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pln.hxx>
#endif

namespace {

constexpr double kShellBenchDeviation = 0.01;
constexpr double kShellBenchAngle = 10.0; // degrees

// The 3D points of face i's mesh on the line x = i + 1 (its right side),
// and of face i + 1's on its left side: equal sets on every shared edge.
bool shellBenchNoCracks(krTess::TesselateShell& shell)
{
    auto side = [&](int face, float x) {
        std::set<std::vector<float>> pts;
        kr::Reference<krGeom::CompactMesh> m = shell.getMesh(face, false);
        for (int i = 0; m && i < m->getNumVertices(); ++i) {
            const krGeom::MeshVertex& p = m->getVertices()[i];
            if (std::fabs(p.x - x) < 1e-5f)
                pts.insert({p.x, p.y, p.z});
        }
        return pts;
    };
    for (int f = 0; f + 1 < shell.getNumFaces(); ++f) {
        const auto a = side(f, float(f + 1)), b = side(f + 1, float(f + 1));
        if (a.empty() || a != b)
            return false;
    }
    return true;
}

void BM_TessShellMesh(benchmark::State& state)
{
    const int n = int(state.range(0));
    nux_shell* shell = tessBenchShell(n);
    krTess::TessellationProperties props;
    props.setChordalDeviation(kShellBenchDeviation);
    props.setNormalTolerance(kShellBenchAngle);
    props.setGenerateStrips(false);
    int triangles = 0;
    bool whole = true;
    for (auto _ : state) {
        krTess::TesselateShell ts(shell, props);
        ts.compute();
        state.PauseTiming();
        triangles = 0;
        for (int f = 0; f < ts.getNumFaces(); ++f)
            triangles += ts.getMesh(f, false)->getNumTriangles();
        whole = shellBenchNoCracks(ts) && whole;
        state.ResumeTiming();
    }
    if (!whole)
        state.SkipWithError("a shared edge carries different points on its two faces");
    state.counters["faces"] = n;
    state.counters["triangles"] = triangles;
    nux_delete(&shell);
}
BENCHMARK(BM_TessShellMesh)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

#ifdef KR_HAVE_OCCT
// The same row of plates: vertical edges made once and shared by the two
// faces beside them, the hole a reversed inner wire.
TopoDS_Compound shellBenchOcctPlates(int n)
{
    std::vector<TopoDS_Vertex> lo, hi;
    for (int i = 0; i <= n; ++i) {
        lo.push_back(BRepBuilderAPI_MakeVertex(gp_Pnt(i, 0, 0)));
        hi.push_back(BRepBuilderAPI_MakeVertex(gp_Pnt(i, 1, 0)));
    }
    std::vector<TopoDS_Edge> sides;
    for (int i = 0; i <= n; ++i)
        sides.push_back(BRepBuilderAPI_MakeEdge(lo[i], hi[i]));
    TopoDS_Builder builder;
    TopoDS_Compound plates;
    builder.MakeCompound(plates);
    for (int i = 0; i < n; ++i) {
        BRepBuilderAPI_MakeWire outer;
        outer.Add(BRepBuilderAPI_MakeEdge(lo[i], lo[i + 1]).Edge());
        outer.Add(sides[i + 1]);
        outer.Add(BRepBuilderAPI_MakeEdge(hi[i + 1], hi[i]).Edge());
        outer.Add(sides[i]);
        BRepBuilderAPI_MakePolygon hole(gp_Pnt(i + 0.4, 0.4, 0), gp_Pnt(i + 0.4, 0.6, 0),
                                        gp_Pnt(i + 0.6, 0.6, 0), gp_Pnt(i + 0.6, 0.4, 0), Standard_True);
        BRepBuilderAPI_MakeFace face(gp_Pln(), outer.Wire());
        face.Add(hole.Wire());
        builder.Add(plates, face.Face());
    }
    return plates;
}

// The triangles of every triangulation in the shape's BRep text: this
// Debian build of OpenCASCADE lacks a header that Poly_Triangulation.hxx needs.
int shellBenchOcctTriangles(const TopoDS_Shape& shape)
{
    std::ostringstream os;
    BRepTools::Write(shape, os, Standard_True, Standard_False, TopTools_FormatVersion_VERSION_1);
    const std::string text = os.str();
    const size_t at = text.rfind("\nTriangulations ");
    if (at == std::string::npos)
        return 0;
    std::istringstream in(text.substr(at + 16));
    int count = 0, total = 0;
    in >> count;
    for (int k = 0; k < count && in; ++k) {
        int nodes = 0, triangles = 0, hasUV = 0;
        double skip = 0.0;
        in >> nodes >> triangles >> hasUV >> skip;
        for (int i = 0; i < (hasUV ? 5 : 3) * nodes; ++i)
            in >> skip;
        for (int i = 0; i < 3 * triangles; ++i)
            in >> skip;
        total += triangles;
    }
    return total;
}

void BM_OcctShellMesh(benchmark::State& state)
{
    const int n = int(state.range(0));
    TopoDS_Compound plates = shellBenchOcctPlates(n);
    for (auto _ : state) {
        state.PauseTiming();
        BRepTools::Clean(plates);
        state.ResumeTiming();
        BRepMesh_IncrementalMesh mesher(plates, kShellBenchDeviation, Standard_False,
                                        kShellBenchAngle * M_PI / 180.0, Standard_False);
        benchmark::DoNotOptimize(mesher.IsDone());
    }
    state.counters["faces"] = n;
    state.counters["triangles"] = shellBenchOcctTriangles(plates);
}
BENCHMARK(BM_OcctShellMesh)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
#endif

} // namespace
