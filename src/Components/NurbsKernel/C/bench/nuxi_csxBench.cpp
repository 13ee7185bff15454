// Curve/surface intersection through the procedural interface
// (NUXI_intersectCurveSurface, plain arrays plus the pieces along the
// surface, record freed per pair) on 1000 cubic/bicubic pairs: a third of
// the cubics cross the surface, a third touch it tangentially from above
// and a third miss it. Beside OpenCASCADE's GeomAPI_IntCS on the same
// Geom_BSplineCurve / Geom_BSplineSurface pairs. Counters (untimed): the
// points each side finds, and how many of the peer's points the interface
// also finds within the object tolerance (1e-3).
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/interface/nux_nuxiinter.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#if defined(KR_HAVE_OCCT_ALGO)
#include <GeomAPI_IntCS.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
// Gates the peer half of the benchmark. Without it just the kernel side is registered, and the
// "matched" counter does not exist.
#define NUXI_CSX_BENCH_OCCT 1
#endif

namespace {

const int kNuxiCsxPairs = 1000;
const int kNuxiCsxSpans = 8;
// The tolerance handed to the interface, a plain distance. The 1e-6 in the matching loop of
// BM_NuxiCsx_occ is a squared distance and is unrelated.
const double kNuxiCsxEps = 1e-6;

// Linear congruential step modulo 2^64, relying on unsigned wraparound. The shift drops the weak
// low bits and leaves 53, as many as a double holds exactly.
uint64_t nuxicsx_next(uint64_t &s)
{
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return s >> 11;
}

double nuxicsx_uniform(uint64_t &s, double a, double b)
{
    // The divisor is 2^53, so the quotient lies in [0, 1) and the result runs from a up to b.
    return a + (b - a) * (double)nuxicsx_next(s) / 9007199254740992.0;
}

// The test pairs, held twice: as kernel objects and as the raw poles they came from. NuxiCsxOcc
// rebuilds the same geometry from the poles, so srfPts and crvPts must stay in step with srf and
// crvs.
struct NuxiCsxData {
    std::vector<double> srfPts; // (i, j) at 3 (j (n + 3) + i)
    std::vector<double> knots;  // full clamped vector 0 .. n
    NUX_SURFACE *srf = nullptr;
    std::vector<std::vector<double>> crvPts; // four Bezier points each
    std::vector<NUX_SPLINE *> crvs;

    NuxiCsxData()
    {
        nux_init();
        const int n = kNuxiCsxSpans, np = n + 3;
        // Together with the loops below this gives 0 0 0 0 1 .. 7 8 8 8 8, that is 15 knots for 11
        // poles of degree 3.
        for (int k = 0; k < 3; ++k)
            knots.push_back(0.0);
        for (int k = 0; k <= n; ++k)
            knots.push_back(k);
        for (int k = 0; k < 3; ++k)
            knots.push_back(n);
        // A fixed seed makes every run use the same pairs. Heights and curves draw from one
        // sequence, so adding or moving a draw changes all the geometry after it.
        uint64_t s = 61;
        // Bicubic over [-3, 3]^2 at the Greville abscissae, heights in [-1, 1].
        for (int j = 0; j < np; ++j)
            for (int i = 0; i < np; ++i) {
                // For i = 0, 1 and 10 this gives 0, 1/3 and 8, hence x = -3, -2.75 and 3. Poles
                // placed this way make x and y linear in u and v.
                const double gi = (knots[i + 1] + knots[i + 2] + knots[i + 3]) / 3.0;
                const double gj = (knots[j + 1] + knots[j + 2] + knots[j + 3]) / 3.0;
                srfPts.push_back(-3.0 + 6.0 * gi / n);
                srfPts.push_back(-3.0 + 6.0 * gj / n);
                srfPts.push_back(nuxicsx_uniform(s, -1.0, 1.0));
            }
        int st = 0;
        // The knot pointer starts at the second entry: the kernel's arrays leave out the outermost
        // knot at each end, as the six-knot cubic further down also shows.
        srf = nux_srf_array(3, n, knots.data() + 1, 3, n, knots.data() + 1, 0, 0, srfPts.data(), 3, 0, &st);
        nux_box(srf);
        for (int c = 0; c < kNuxiCsxPairs; ++c) {
            std::vector<double> p;
            // 1000 pairs split into 334 crossing, 333 touching and 333 missing.
            const int kind = c % 3;
            if (kind == 1) {
                // A parabola touching the surface at one point from above.
                const double u = nuxicsx_uniform(s, 1.0, n - 1.0), v = nuxicsx_uniform(s, 1.0, n - 1.0);
                double P[3], N[3], Pu[3], Pv[3];
                nux_eval2_1(u, v, srf, P, Pu, Pv);
                nux_eval2_normal(u, v, srf, 1, N);
                // The normal is turned upwards so that the parabola opens away from the surface on
                // its upper side.
                if (N[2] < 0)
                    for (double &x : N)
                        x = -x;
                // Cannot vanish: x is linear in u, so Pu[0] is 6/8 = 0.75 everywhere.
                const double lu = std::sqrt(Pu[0] * Pu[0] + Pu[1] * Pu[1] + Pu[2] * Pu[2]);
                double T[3] = {Pu[0] / lu, Pu[1] / lu, Pu[2] / lu};
                // With x the offset along T, from -h to h, the curve rises k x^2 along N. It
                // passes through P at its middle parameter with tangent T, and its ends stand 4 *
                // 0.16 = 0.64 off the tangent plane.
                const double h = 0.4, k = 4.0;
                double Q[3][3];
                for (int d = 0; d < 3; ++d) {
                    Q[0][d] = P[d] - h * T[d] + k * h * h * N[d];
                    Q[1][d] = P[d] - k * h * h * N[d];
                    Q[2][d] = P[d] + h * T[d] + k * h * h * N[d];
                }
                for (int d = 0; d < 3; ++d)
                    p.push_back(Q[0][d]);
                // The two inner cubic poles come from degree elevation, which leaves the
                // parabola's shape unchanged.
                for (int d = 0; d < 3; ++d)
                    p.push_back((Q[0][d] + 2.0 * Q[1][d]) / 3.0);
                for (int d = 0; d < 3; ++d)
                    p.push_back((2.0 * Q[1][d] + Q[2][d]) / 3.0);
                for (int d = 0; d < 3; ++d)
                    p.push_back(Q[2][d]);
            } else {
                // Crossing: from below to above; missing: all above.
                const double z0 = kind == 0 ? -2.5 : 2.5, z1 = kind == 0 ? 2.5 : 4.0;
                for (int i = 0; i < 4; ++i) {
                    p.push_back(nuxicsx_uniform(s, -2.5, 2.5));
                    p.push_back(nuxicsx_uniform(s, -2.5, 2.5));
                    p.push_back(z0 + (z1 - z0) * i / 3.0);
                }
            }
            const double kn[6] = {0, 0, 0, 1, 1, 1};
            int err = 0;
            NUX_SPLINE *bs = nux_bs_array(3, 1, kn, 0, p.data(), 3, 0, &err);
            nux_box(bs);
            crvs.push_back(bs);
            crvPts.push_back(p);
        }
    }
};

NuxiCsxData &nuxicsx_data()
{
    // Built on the first call. The benchmarks fetch it before their timed loops, which keeps
    // construction out of the measurement.
    static NuxiCsxData d;
    return d;
}

// All pairs through the interface; the points found (and, when out is
// given, the points themselves).
int nuxicsx_run_nux(NuxiCsxData &D, std::vector<std::vector<double>> *out)
{
    int n = 0;
    for (NUX_SPLINE *bs : D.crvs) {
        NUXI_CSX_RESULT r;
        // With out given, a failed pair still adds an empty entry, so that index c means the same
        // curve in both sides' lists.
        if (NUXI_intersectCurveSurface(bs, D.srf, kNuxiCsxEps, &r) == 0) {
            n += r.count;
            if (out)
                out->push_back(std::vector<double>(r.points, r.points + 3 * r.count));
        } else if (out)
            out->push_back({});
        // Runs inside the timed loop, so releasing the record is part of the measured cost.
        NUXI_intersectCurveSurfaceCleanup(&r);
    }
    return n;
}

void BM_NuxiCsx_nux(benchmark::State &st)
{
    NuxiCsxData &D = nuxicsx_data();
    for (auto _ : st)
        benchmark::DoNotOptimize(nuxicsx_run_nux(D, nullptr));
    // One more pass after the timing, just for the counter.
    st.counters["points"] = nuxicsx_run_nux(D, nullptr);
    st.SetItemsProcessed(st.iterations() * kNuxiCsxPairs);
}
BENCHMARK(BM_NuxiCsx_nux)->Unit(benchmark::kMillisecond);

#ifdef NUXI_CSX_BENCH_OCCT
struct NuxiCsxOcc {
    Handle(Geom_BSplineSurface) srf;
    std::vector<Handle(Geom_BSplineCurve)> crvs;

    explicit NuxiCsxOcc(const NuxiCsxData &D)
    {
        const int n = kNuxiCsxSpans, np = n + 3;
        TColgp_Array2OfPnt poles(1, np, 1, np);
        for (int j = 0; j < np; ++j)
            for (int i = 0; i < np; ++i) {
                // Same order as srfPts was filled, i fastest; OpenCASCADE's arrays count from 1.
                const double *P = &D.srfPts[3 * (j * np + i)];
                poles.SetValue(i + 1, j + 1, gp_Pnt(P[0], P[1], P[2]));
            }
        TColStd_Array1OfReal k(1, n + 1);
        TColStd_Array1OfInteger m(1, n + 1);
        for (int i = 0; i <= n; ++i) {
            k.SetValue(i + 1, i);
            // Distinct knots with multiplicities here: 4 + 7 + 4 = 15, the same vector as the full
            // one in NuxiCsxData.
            m.SetValue(i + 1, i == 0 || i == n ? 4 : 1);
        }
        srf = new Geom_BSplineSurface(poles, k, k, m, m, 3, 3);
        TColStd_Array1OfReal ck(1, 2);
        TColStd_Array1OfInteger cm(1, 2);
        ck.SetValue(1, 0.0);
        ck.SetValue(2, 1.0);
        // Two knots of multiplicity 4 make the cubic a single Bezier segment over [0, 1].
        cm.SetValue(1, 4);
        cm.SetValue(2, 4);
        for (const std::vector<double> &p : D.crvPts) {
            TColgp_Array1OfPnt cp(1, 4);
            for (int i = 0; i < 4; ++i)
                cp.SetValue(i + 1, gp_Pnt(p[3 * i], p[3 * i + 1], p[3 * i + 2]));
            crvs.push_back(new Geom_BSplineCurve(cp, ck, cm, 3));
        }
    }
};

NuxiCsxOcc &nuxicsx_occ()
{
    static NuxiCsxOcc o(nuxicsx_data());
    return o;
}

int nuxicsx_run_occ(NuxiCsxOcc &O, std::vector<std::vector<double>> *out)
{
    int n = 0;
    GeomAPI_IntCS x;
    for (const Handle(Geom_BSplineCurve) &c : O.crvs) {
        x.Perform(c, O.srf);
        if (!x.IsDone()) {
            // Keeps the list aligned with the curves, as in nuxicsx_run_nux.
            if (out)
                out->push_back({});
            continue;
        }
        n += x.NbPoints();
        if (out) {
            std::vector<double> p;
            for (int i = 1; i <= x.NbPoints(); ++i) {
                const gp_Pnt q = x.Point(i);
                p.insert(p.end(), {q.X(), q.Y(), q.Z()});
            }
            out->push_back(p);
        }
    }
    return n;
}

void BM_NuxiCsx_occ(benchmark::State &st)
{
    NuxiCsxOcc &O = nuxicsx_occ();
    for (auto _ : st)
        benchmark::DoNotOptimize(nuxicsx_run_occ(O, nullptr));
    std::vector<std::vector<double>> a, b;
    st.counters["points"] = nuxicsx_run_occ(O, &b);
    nuxicsx_run_nux(nuxicsx_data(), &a);
    int matched = 0;
    for (size_t c = 0; c < a.size() && c < b.size(); ++c)
        for (size_t i = 0; i + 2 < b[c].size(); i += 3)
            for (size_t j = 0; j + 2 < a[c].size(); j += 3) {
                const double dx = a[c][j] - b[c][i], dy = a[c][j + 1] - b[c][i + 1], dz = a[c][j + 2] - b[c][i + 2];
                // Squared distance against (1e-3)^2: points 0.0008 apart match, points 0.002 apart
                // do not. The break counts a peer point once at most, though one kernel point may
                // serve several peer points.
                if (dx * dx + dy * dy + dz * dz <= 1e-6) {
                    ++matched;
                    break;
                }
            }
    st.counters["matched"] = matched;
    st.SetItemsProcessed(st.iterations() * kNuxiCsxPairs);
}
BENCHMARK(BM_NuxiCsx_occ)->Unit(benchmark::kMillisecond);
#endif

} // namespace
