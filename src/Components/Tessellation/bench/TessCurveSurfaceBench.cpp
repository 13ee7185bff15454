// Curve and surface tessellation beside OpenCASCADE (the peer) on the same
// geometry: cubic curves of 10, 50 and 200 spans at a chordal deviation of
// 0.01 and 2 degrees against GCPnts_TangentialDeflection, and a rational
// sphere, a torus and a 10 x 10-span bicubic at 0.01 against
// BRepMesh_IncrementalMesh. Points or triangles and the achieved deviation
// (measured densely on the exact geometry, outside the timing) are counters.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/TessCurve.h"
#include "Tessellation/TessSurface.h"

#ifdef KR_HAVE_OCCT
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS_Face.hxx>
#endif

using krLinear::Point;

namespace {

// Both constants feed both libraries. The angle is in degrees: OpenCASCADE's calls convert it to
// radians, and the surface runs use ten times it, 20 degrees.
constexpr double kBenchDeviation = 0.01;
constexpr double kBenchAngle = 2.0;

// A clamped wavy cubic in space with uniform spans over [0, 1].
krNUX::nuxCompactSpline benchCurve(int spans)
{
    krNUX::nuxCompactSpline s;
    s.initialize(spans, 3, 0, 3, false);
    // Indices below 0 give 0 and those above spans give 1. With index 0 and index spans this makes
    // four equal knots at each end, which clamps the cubic. For 10 spans there are 17 knots and 13
    // control points, and index 4 holds 0.4.
    for (int i = -3; i <= spans + 3; ++i)
        s.knot(i) = i < 0 ? 0.0 : (i > spans ? 1.0 : double(i) / spans);
    for (int j = 0; j < spans + 3; ++j) {
        s.CV(j)[0] = j;
        // The sign flips at each control point and the amplitude stays between 0.7 and 1.3, so the
        // curve keeps bending along its whole length.
        s.CV(j)[1] = (j % 2 ? 1.0 : -1.0) * (1.0 + 0.3 * std::sin(0.7 * j));
        s.CV(j)[2] = 0.5 * std::cos(0.31 * j);
    }
    s.modified();
    return s;
}

// Distinct knots with their multiplicities from a full knot vector.
void benchKnots(const std::vector<double>& full, std::vector<double>& knots, std::vector<int>& mults)
{
    knots.clear();
    mults.clear();
    for (double k : full) {
        // Exact comparison is enough because repeated knots are written from the same value. Equal
        // knots must be adjacent: 0, 0, 0, 0.25, 0.25 becomes knots 0, 0.25 with multiplicities 3,
        // 2.
        if (!knots.empty() && knots.back() == k)
            ++mults.back();
        else {
            knots.push_back(k);
            mults.push_back(1);
        }
    }
}

// Library-neutral description of a test surface. compact() turns it into the kernel's form and
// occtFace into OpenCASCADE's, so both meshers work from the same numbers.
struct BenchSurface {
    int du, dv, formU;
    std::vector<double> uk, vk;   // full knot vectors
    // Four values per point even when the surface is not rational, so point (i, j) starts at 4 *
    // (j * ncu + i).
    std::vector<double> xyzw;     // Cartesian control points with weights, u fastest
    int ncu, ncv;
    bool rational;
    krNUX::nuxCompactSurface compact() const
    {
        krNUX::nuxCompactSurface s;
        // The span count is control points minus degree and includes zero-length spans. The circle
        // direction has 9 - 2 = 7, of which four have length, and needs 9 + 2 + 1 = 12 knots.
        s.initialize(ncu - du, ncv - dv, du, dv, formU, 0, 3, rational);
        // The stored vectors start at 0 but the surface's knot indices start at -degree, hence the
        // shift.
        for (int i = 0; i < int(uk.size()); ++i)
            s.knotU(i - du) = uk[i];
        for (int j = 0; j < int(vk.size()); ++j)
            s.knotV(j - dv) = vk[j];
        for (int j = 0; j < ncv; ++j)
            for (int i = 0; i < ncu; ++i)
                for (int k = 0; k < (rational ? 4 : 3); ++k)
                    s.CV(i, j)[k] = xyzw[4 * (j * ncu + i) + k];
        s.modified();
        return s;
    }
};

// Rational circle of 9 control points (x, y, weight) over [0, 1].
const double kBenchCircle[9][3] = {{1, 0, 1}, {1, 1, M_SQRT1_2}, {0, 1, 1}, {-1, 1, M_SQRT1_2}, {-1, 0, 1},
                                   {-1, -1, M_SQRT1_2}, {0, -1, 1}, {1, -1, M_SQRT1_2}, {1, 0, 1}};
// The double interior knots split the quadratic into four quarter arcs, each using three control
// points and sharing its end points with its neighbours.
const std::vector<double> kBenchCircleKnots{0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};

// Revolution of a profile (rho, z, weight) about z.
BenchSurface benchRevolve(const std::vector<std::array<double, 3>>& profile, const std::vector<double>& vk)
{
    BenchSurface s{2, 2, 1, kBenchCircleKnots, vk, {}, 9, int(profile.size()), true};
    // The circle is the inner loop, so u goes round the axis and varies fastest, as the layout of
    // xyzw requires. Each profile point yields one row of nine.
    for (const auto& p : profile)
        for (const auto& c : kBenchCircle) {
            // The radius scales only x and y, and the weights multiply. On the sphere, circle
            // corner (1, 1) with profile corner (1, -1) gives the point (1, 1, -1) with weight
            // 0.5. A profile point with rho = 0 collapses its whole row onto the axis.
            s.xyzw.push_back(c[0] * p[0]);
            s.xyzw.push_back(c[1] * p[0]);
            s.xyzw.push_back(p[1]);
            s.xyzw.push_back(c[2] * p[2]);
        }
    return s;
}

BenchSurface benchSurface(int which)
{
    // The profile is a half circle of two quarter arcs from z = -1 to z = 1: five points of degree
    // 2, hence eight knots.
    if (which == 0)  // unit sphere, poles at v = 0 and 1
        return benchRevolve({{0, -1, 1}, {1, -1, M_SQRT1_2}, {1, 0, 1}, {1, 1, M_SQRT1_2}, {0, 1, 1}},
                            {0, 0, 0, 0.5, 0.5, 1, 1, 1});
    if (which == 1) {  // torus R = 2, r = 0.5
        std::vector<std::array<double, 3>> profile;
        // The circle is shrunk to 0.5 and moved out by 2, so rho runs from 1.5 to 2.5.
        for (const auto& c : kBenchCircle)
            profile.push_back({2.0 + 0.5 * c[0], 0.5 * c[1], c[2]});
        return benchRevolve(profile, kBenchCircleKnots);
    }
    // 10 x 10-span bicubic height field over [0, 10]^2.
    BenchSurface s{3, 3, 0, {}, {}, {}, 13, 13, false};
    // 17 knots for 13 control points of degree 3, clamped over [0, 1]: index 4 gives 0.4. The
    // control points themselves sit at whole x and y from 0 to 12.
    for (int i = -3; i <= 13; ++i)
        s.uk.push_back(i < 0 ? 0.0 : (i > 10 ? 1.0 : i / 10.0));
    s.vk = s.uk;
    for (int j = 0; j < 13; ++j)
        for (int i = 0; i < 13; ++i) {
            s.xyzw.push_back(i);
            s.xyzw.push_back(j);
            s.xyzw.push_back(std::sin(0.9 * i) * std::cos(0.7 * j));
            s.xyzw.push_back(1.0);
        }
    return s;
}

// Largest distance of the curve from the polyline through the parameters.
double benchCurveDeviation(const krNUX::nuxCompactSpline& s, const std::vector<double>& params)
{
    // Takes the parameters in curve order and evaluates the curve itself at them, so both
    // libraries are measured alike. Fewer than two parameters give 0.
    double worst = 0.0;
    for (size_t i = 1; i < params.size(); ++i) {
        double a[3], b[3];
        s.eval(params[i - 1], a);
        s.eval(params[i], b);
        const Point pa(a[0], a[1], a[2]), pb(b[0], b[1], b[2]);
        const krLinear::Vector chord = pb - pa;
        // Fifteen samples inside each segment; k = 0 and k = 16 are left out because the chord's
        // ends lie on the curve.
        for (int k = 1; k < 16; ++k) {
            double p[3];
            s.eval(params[i - 1] + (params[i] - params[i - 1]) * k / 16.0, p);
            const krLinear::Vector w = Point(p[0], p[1], p[2]) - pa;
            // t is the foot of the perpendicular as a fraction of the chord. The next line clamps
            // it to [0, 1], so a sample beyond an end is measured to that end point. A chord of
            // zero length gives t = 0, the distance to pa.
            const double t = chord.length2() > 0 ? krLinear::dot(w, chord) / chord.length2() : 0.0;
            worst = std::max(worst, (w - chord * std::min(1.0, std::max(0.0, t))).length());
        }
    }
    return worst;
}

// Largest distance between the surface at a triangle's centre parameters
// and the triangle's centre.
double benchSurfaceDeviation(const krNUX::nuxCompactSurface& s, const std::vector<double>& xyz,
                             const std::vector<double>& uv, const std::vector<int>& tris)
{
    // One sample per triangle, so this estimates the deviation and does not bound it. The distance
    // is between points at matching parameters, not to the nearest surface point, so a shift along
    // the surface counts too.
    double worst = 0.0;
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        double c[3] = {0, 0, 0}, u = 0, v = 0;
        for (int k = 0; k < 3; ++k) {
            for (int d = 0; d < 3; ++d)
                c[d] += xyz[3 * tris[t + k] + d] / 3.0;
            u += uv[2 * tris[t + k]] / 3.0;
            v += uv[2 * tris[t + k] + 1] / 3.0;
        }
        double p[3];
        s.eval(u, v, p);
        worst = std::max(worst, std::sqrt((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) +
                                          (p[2] - c[2]) * (p[2] - c[2])));
    }
    return worst;
}

// Indexed by the benchmark argument: 0, 1 and 2 from DenseRange select 10, 50 and 200 spans.
const int kBenchSpans[3] = {10, 50, 200};

void BM_TessCurveAdaptive(benchmark::State& state)
{
    const krNUX::nuxCompactSpline curve = benchCurve(kBenchSpans[state.range(0)]);
    krTess::TessellationProperties props;
    props.setChordalDeviation(kBenchDeviation);
    props.setNormalTolerance(kBenchAngle);
    kr::vector<Point> pts;
    kr::vector<double> params, knots;
    kr::vector<int> mults;
    // The results are declared outside the loop so that the counters below can read those of the
    // last run.
    for (auto _ : state) {
        krTess::tesselate_spline_adaptive(curve, props, pts, params, knots, mults);
        benchmark::DoNotOptimize(pts.data());
    }
    state.counters["points"] = params.size();
    state.counters["deviation"] = benchCurveDeviation(curve, std::vector<double>(params.begin(), params.end()));
}
BENCHMARK(BM_TessCurveAdaptive)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_TessSurfaceAdaptive(benchmark::State& state)
{
    const krNUX::nuxCompactSurface surface = benchSurface(int(state.range(0))).compact();
    krTess::TessellationProperties props;
    props.setChordalDeviation(kBenchDeviation);
    props.setNormalTolerance(kBenchAngle * 10.0);
    // Built once outside the loop, so only compute() is timed. The mesh read afterwards is the one
    // left by the last run.
    krTess::TesselateSurface tess(surface, props, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(tess.compute());
    const krGeom::CompactMesh& mesh = *tess.getMesh();
    std::vector<double> xyz, uv;
    std::vector<int> tris;
    // Flattens the mesh into the plain arrays benchSurfaceDeviation takes: three coordinates and
    // two parameters per vertex, three vertex indices per triangle.
    for (int i = 0; i < mesh.getNumVertices(); ++i) {
        const Point p = mesh.getVertices()[i].asPoint();
        xyz.insert(xyz.end(), {p[0], p[1], p[2]});
        uv.insert(uv.end(), {double(mesh.getUVs()[i].u), double(mesh.getUVs()[i].v)});
    }
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        tris.insert(tris.end(), {mesh.getTriangles()[t].v[0], mesh.getTriangles()[t].v[1], mesh.getTriangles()[t].v[2]});
    state.counters["triangles"] = mesh.getNumTriangles();
    state.counters["deviation"] = benchSurfaceDeviation(surface, xyz, uv, tris);
}
BENCHMARK(BM_TessSurfaceAdaptive)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#ifdef KR_HAVE_OCCT
Handle(Geom_BSplineCurve) occtCurve(const krNUX::nuxCompactSpline& s)
{
    std::vector<double> full, knots;
    std::vector<int> mults;
    for (int i = 0; i < s.getNumKnots(); ++i)
        full.push_back(s.knot(i - s.degree));
    // OpenCASCADE takes distinct knots with multiplicities. For 10 spans the 17 knots become 11,
    // with multiplicity 4 at both ends and 1 between; the sum must equal poles + degree + 1, here
    // 13 + 3 + 1.
    benchKnots(full, knots, mults);
    TColgp_Array1OfPnt poles(1, s.getNumCVs());
    // OpenCASCADE's arrays are declared from 1 here, so each index moves up by one.
    for (int j = 0; j < s.getNumCVs(); ++j)
        poles.SetValue(j + 1, gp_Pnt(s.CV(j)[0], s.CV(j)[1], s.CV(j)[2]));
    TColStd_Array1OfReal kn(1, int(knots.size()));
    TColStd_Array1OfInteger mu(1, int(knots.size()));
    for (size_t k = 0; k < knots.size(); ++k) {
        kn.SetValue(int(k) + 1, knots[k]);
        mu.SetValue(int(k) + 1, mults[k]);
    }
    return new Geom_BSplineCurve(poles, kn, mu, s.degree);
}

void BM_OcctTangentialDeflection(benchmark::State& state)
{
    const krNUX::nuxCompactSpline curve = benchCurve(kBenchSpans[state.range(0)]);
    GeomAdaptor_Curve adaptor(occtCurve(curve));
    std::vector<double> params;
    for (auto _ : state) {
        // The constructor does the sampling, so it is the timed work. The angle goes in as
        // radians, 2 degrees being about 0.035.
        GCPnts_TangentialDeflection sampler(adaptor, kBenchAngle * M_PI / 180.0, kBenchDeviation);
        benchmark::DoNotOptimize(sampler.NbPoints());
        state.PauseTiming();
        // Copying the parameters is kept out of the timing, and clearing first leaves just the
        // last run's for the counters.
        params.clear();
        for (int i = 1; i <= sampler.NbPoints(); ++i)
            params.push_back(sampler.Parameter(i));
        state.ResumeTiming();
    }
    state.counters["points"] = params.size();
    state.counters["deviation"] = benchCurveDeviation(curve, params);
}
BENCHMARK(BM_OcctTangentialDeflection)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

TopoDS_Face occtFace(const BenchSurface& b)
{
    std::vector<double> uk, vk;
    std::vector<int> um, vm;
    benchKnots(b.uk, uk, um);
    benchKnots(b.vk, vk, vm);
    // Rows are u and columns are v, both from 1, while xyzw is stored with u fastest.
    TColgp_Array2OfPnt poles(1, b.ncu, 1, b.ncv);
    TColStd_Array2OfReal weights(1, b.ncu, 1, b.ncv);
    for (int j = 0; j < b.ncv; ++j)
        for (int i = 0; i < b.ncu; ++i) {
            const double* p = &b.xyzw[4 * (j * b.ncu + i)];
            poles.SetValue(i + 1, j + 1, gp_Pnt(p[0], p[1], p[2]));
            weights.SetValue(i + 1, j + 1, p[3]);
        }
    TColStd_Array1OfReal ukn(1, int(uk.size())), vkn(1, int(vk.size()));
    TColStd_Array1OfInteger umu(1, int(uk.size())), vmu(1, int(vk.size()));
    for (size_t k = 0; k < uk.size(); ++k) {
        ukn.SetValue(int(k) + 1, uk[k]);
        umu.SetValue(int(k) + 1, um[k]);
    }
    for (size_t k = 0; k < vk.size(); ++k) {
        vkn.SetValue(int(k) + 1, vk[k]);
        vmu.SetValue(int(k) + 1, vm[k]);
    }
    // Both periodic flags are false because the knot vectors are clamped: the closed circle
    // direction simply starts and ends at the same point.
    Handle(Geom_BSplineSurface) surface =
        new Geom_BSplineSurface(poles, weights, ukn, vkn, umu, vmu, b.du, b.dv, Standard_False, Standard_False);
    // The tolerance serves to detect degenerate edges, such as the sphere's sides at the poles,
    // where a whole row of poles is one point.
    return BRepBuilderAPI_MakeFace(surface, 1e-7).Face();
}

// The face's triangulation read back from its BRep text: this Debian build
// of OpenCASCADE lacks a header that Poly_Triangulation.hxx needs.
void occtTriangulation(const TopoDS_Face& face, std::vector<double>& xyz, std::vector<double>& uv,
                       std::vector<int>& tris)
{
    std::ostringstream os;
    BRepTools::Write(face, os, Standard_True, Standard_False, TopTools_FormatVersion_VERSION_1);
    const std::string text = os.str();
    // The last match is the section header. The 16 skipped below is the length of the searched
    // string: a newline, 14 letters and a space.
    const size_t at = text.rfind("\nTriangulations ");
    // Without a triangulation the output vectors stay as passed, which for the caller here means
    // empty and counters of 0.
    if (at == std::string::npos)
        return;
    std::istringstream in(text.substr(at + 16));
    int count = 0, nodes = 0, triangles = 0, hasUV = 0;
    double deflection = 0.0;
    in >> count;
    // Just the first triangulation is read, which is enough for a shape of one face.
    if (count < 1)
        return;
    in >> nodes >> triangles >> hasUV >> deflection;
    xyz.resize(3 * nodes);
    uv.assign(2 * nodes, 0.0);
    for (double& x : xyz)
        in >> x;
    // The parameters follow the node coordinates only if the flag is set. Reading them regardless
    // would consume the triangle indices.
    if (hasUV)
        for (double& x : uv)
            in >> x;
    tris.resize(3 * triangles);
    for (int& i : tris) {
        in >> i;
        // The text numbers nodes from 1, the arrays from 0.
        --i;
    }
}

void BM_OcctIncrementalMesh(benchmark::State& state)
{
    const BenchSurface b = benchSurface(int(state.range(0)));
    const krNUX::nuxCompactSurface surface = b.compact();
    TopoDS_Face face = occtFace(b);
    for (auto _ : state) {
        state.PauseTiming();
        // The mesh is stored in the face, and the mesher can reuse one that already meets the
        // deflection. Removing it makes each iteration do the full work.
        BRepTools::Clean(face);
        state.ResumeTiming();
        // The first false makes the deflection an absolute distance, as for the kernel's own run;
        // the last one turns parallel meshing off. The angle is 20 degrees in radians.
        BRepMesh_IncrementalMesh mesher(face, kBenchDeviation, Standard_False, kBenchAngle * 10.0 * M_PI / 180.0,
                                        Standard_False);
        benchmark::DoNotOptimize(mesher.IsDone());
    }
    std::vector<double> xyz, uv;
    std::vector<int> tris;
    // Cleaning happens at the start of an iteration, so the face still holds the last run's mesh
    // here.
    occtTriangulation(face, xyz, uv, tris);
    state.counters["triangles"] = tris.size() / 3;
    state.counters["deviation"] = benchSurfaceDeviation(surface, xyz, uv, tris);
}
BENCHMARK(BM_OcctIncrementalMesh)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
