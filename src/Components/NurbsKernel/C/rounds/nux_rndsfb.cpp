// Smooth face from a closed boundary: chaining, sampling, start surface,
// constrained least-squares fit with fairing, retries and trimming.
#include "NurbsKernel/C/rounds/nux_rndsfb.h"

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/faceops/nux_fsplx.h"
#include "NurbsKernel/C/fitting/nux_haze.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/rounds/nux_rndutil.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfcoons.h"
#include "NurbsKernel/C/surfaces/nux_srfdev.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Sample counts carried from one call to the next on the same thread.
thread_local int sfb_per_piece = 50;
// Set to half the per-piece count when a run has a non-zero refinement; the sampling below uses
// the per-piece count alone.
thread_local int sfb_second = 20;

// One boundary object with its place in the loop and its samples. The sample arrays run in
// parallel: sample i has its parameter at t[i], uv from 2i, and P and N from 3i. The struct has no
// destructor of its own, so pieces can be swapped and moved within the vector while SfbWork frees
// crv.
struct SfbPiece {
    // Not owned; it is the caller's object from the boundary list.
    void *ob = nullptr;
    int cls = 0;
    // True when the loop runs against the object's own direction; parameter s then stands for -s
    // on the object.
    bool rev = false;
    double t0 = 0, t1 = 0;     // domain in loop order
    NUX_CURVE *crv = nullptr;  // oriented 3D copy
    double P0[3] = {}, P1[3] = {};
    std::vector<double> t;     // sample parameters (loop order)
    std::vector<double> uv;    // 2 per sample, on the start surface
    std::vector<double> P;     // 3 per sample
    std::vector<double> N;     // 3 per sample (trimming edges)
};

// Everything one refinement pass creates. The destructor frees it on each return and retry, so a
// pointer handed on must be nulled here first. Copying the struct would free the same objects
// twice.
struct SfbWork {
    std::vector<SfbPiece> pieces;
    NUX_CURVE *bcrv = nullptr;
    NUX_SURFACE *start = nullptr;
    NUX_SURFACE *fit = nullptr;
    ~SfbWork()
    {
        for (SfbPiece &p : pieces)
            nux_delete(&p.crv);
        nux_delete(&bcrv);
        nux_delete(&start);
        nux_delete(&fit);
    }
};

// False for a null curve, a missing domain or a failed evaluation; negative evaluation results
// mean failure.
bool sfb_ends(NUX_CURVE *c, double *A, double *B)
{
    double d[2];
    return c && nux_domain(c, d) == 0 && nux_eval1_0(d[0], c, A) >= 0 && nux_eval1_0(d[1], c, B) >= 0;
}

// The piece's oriented 3D copy and its domain; false for another class.
bool sfb_piece_init(SfbPiece &p, void *ob)
{
    p.ob = ob;
    p.cls = nux_id_object(ob);
    void *src = nullptr;
    if (p.cls == NUX_CURVE_ID)
        src = ob;
    else if (p.cls == NUX_TEDGE_ID)
        src = nux_edge_of_te(ob);
    else
        return false;
    // A trimming edge without a 3D edge cannot be chained, since chaining compares 3D end points.
    if (!src)
        return false;
    void *c = nux_copy(src);
    p.crv = nux_id_object(c) == NUX_SPLINE_ID ? nux_crv_bs(static_cast<NUX_SPLINE *>(c)) : static_cast<NUX_CURVE *>(c);
    if (!p.crv)
        return false;
    double d[2];
    // A trimming edge is sampled through its parameter-space curve, so t0 and t1 come from that
    // curve. The 3D copy keeps its own parameters and serves for the end points and the joined
    // boundary.
    if (nux_domain(p.cls == NUX_TEDGE_ID ? static_cast<NUX_TEDGE *>(ob)->pedge : ob, d) != 0)
        return false;
    p.t0 = d[0];
    p.t1 = d[1];
    // The copy runs with the edge's parameter-space curve.
    if (p.cls == NUX_TEDGE_ID && static_cast<NUX_TEDGE *>(ob)->revedge)
        nux_crv_rev_dir(p.crv);
    return sfb_ends(p.crv, p.P0, p.P1);
}

// Negating and swapping keeps t0 below t1: [2, 5] becomes [-5, -2], and the new start -5 is the
// old end 5. Samples are not reordered, so this has to happen before sfb_sample.
void sfb_reverse(SfbPiece &p)
{
    p.rev = !p.rev;
    const double a = p.t0;
    p.t0 = -p.t1;
    p.t1 = -a;
    nux_crv_rev_dir(p.crv);
    for (int i = 0; i < 3; ++i)
        std::swap(p.P0[i], p.P1[i]);
}

// Compares squares, which spares the root.
bool sfb_near(const double *A, const double *B) { return nux_v_dist2(A, B, 3) <= NUX_tol_dist2; }

// Orders and orients the pieces into one closed loop.
bool sfb_chain(std::vector<SfbPiece> &v)
{
    // The first piece keeps its direction and so sets that of the loop. With A to B, C to B and C
    // to A, the second is found by its end at B and turned into B to C, and the third then follows
    // as it is.
    for (size_t j = 1; j < v.size(); ++j) {
        const double *E = v[j - 1].P1;
        size_t hit = v.size();
        bool atEnd = false;
        for (size_t k = j; k < v.size(); ++k) {
            const bool s = sfb_near(v[k].P0, E), e = sfb_near(v[k].P1, E);
            // A piece with both ends at the joint is closed or shorter than the tolerance, so its
            // direction cannot be told.
            if (s && e)
                return false;
            if (s || e) {
                hit = k;
                atEnd = e;
                break;
            }
        }
        if (hit == v.size())
            return false;
        std::swap(v[j], v[hit]);
        if (atEnd)
            sfb_reverse(v[j]);
    }
    // The last end must meet the first start. A single piece skips the loop above and passes only
    // if it is closed itself.
    return sfb_near(v.back().P1, v.front().P0);
}

// Point (and for a trimming edge the unit normal of its face) at the loop
// parameter s.
bool sfb_sample_at(const SfbPiece &p, double s, double *P, double *N)
{
    // A plain curve has no face, so N is not written and keeps the zeros set by sfb_sample.
    if (p.cls == NUX_CURVE_ID)
        return nux_eval1_0(s, p.crv, P) >= 0;
    NUX_TEDGE *te = static_cast<NUX_TEDGE *>(p.ob);
    NUX_FACE *f = nux_face_of_te(te);
    double uv[3], Su[3], Sv[3];
    // The parameter-space curve is never reversed, only the 3D copy, so a reversed piece has to
    // negate s here.
    if (!f || !f->srf || nux_eval1_0(p.rev ? -s : s, te->pedge, uv) < 0 ||
        nux_eval2_1(uv[0], uv[1], f->srf, P, Su, Sv) < 0)
        return false;
    // The face's flip flag is not applied. The later steps do not depend on the sign: it cancels
    // in sfb_normal_rows, and sfb_measure turns normals to the same side.
    nux_V_AxB(Su, Sv, N);
    return rnd_unit(N, N, NUX_tol_mach10);
}

bool sfb_sample(SfbPiece &p, int m)
{
    p.t.clear();
    p.P.assign(3 * (size_t)m, 0.0);
    p.N.assign(3 * (size_t)m, 0.0);
    p.uv.assign(2 * (size_t)m, 0.0);
    for (int i = 0; i < m; ++i) {
        // Both ends are taken as stored rather than computed, so rounding cannot push a sample
        // outside the domain. Five samples over [0, 1] fall at 0, 0.25, 0.5, 0.75 and 1.
        const double s = i == 0 ? p.t0 : i == m - 1 ? p.t1 : p.t0 + (p.t1 - p.t0) * i / (m - 1);
        p.t.push_back(s);
        if (!sfb_sample_at(p, s, &p.P[3 * i], &p.N[3 * i]))
            return false;
    }
    return true;
}

// Bilinear patch over the samples' principal plane, a tenth wider each way.
NUX_SURFACE *sfb_plane(const std::vector<SfbPiece> &v)
{
    double c[3] = {0, 0, 0};
    int cnt = 0;
    for (const SfbPiece &p : v)
        for (size_t i = 0; i < p.t.size(); ++i, ++cnt)
            for (int k = 0; k < 3; ++k)
                c[k] += p.P[3 * i + k];
    // Fewer than three points do not fix a plane, and this also keeps the division below from
    // seeing zero.
    if (cnt < 3)
        return nullptr;
    for (double &x : c)
        x /= cnt;
    // Entry 0 is the number of samples, each counted as unit mass. Entries 1 to 3 stay zero
    // because coordinates are taken from the centroid; 4 to 9 hold the sums of xx, yy, zz, yz, xz
    // and xy.
    double mmt[10] = {(double)cnt, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const SfbPiece &p : v)
        for (size_t i = 0; i < p.t.size(); ++i) {
            const double x = p.P[3 * i] - c[0], y = p.P[3 * i + 1] - c[1], z = p.P[3 * i + 2] - c[2];
            mmt[4] += x * x, mmt[5] += y * y, mmt[6] += z * z;
            mmt[7] += y * z, mmt[8] += x * z, mmt[9] += x * y;
        }
    double ax[3][3], l[3];
    int st = 0;
    nux_mmt_prax3_std(mmt, c, c, NUX_tol_mach, ax[0], ax[1], ax[2], &l[0], &l[1], &l[2], &st);
    if (st != 0)
        return nullptr;
    // Spread along an axis from the moments of inertia about the others.
    int order[3] = {0, 1, 2};
    double spread[3];
    // The moment about an axis sums the squares along the other two, so two moments minus the
    // third give twice the spread along the third. Spreads 9, 4, 0 have moments 4, 9, 13, and 9 +
    // 13 - 4 = 18. The absolute value absorbs rounding below zero.
    for (int i = 0; i < 3; ++i)
        spread[i] = std::fabs(l[(i + 1) % 3] + l[(i + 2) % 3] - l[i]);
    // The two widest axes span the patch; the narrowest is its normal.
    std::sort(order, order + 3, [&](int a, int b) { return spread[a] > spread[b]; });
    const double *A = ax[order[0]], *B = ax[order[1]];
    // Starting at 0 is right because the centroid has coordinates 0, 0 and lies within the range
    // of the samples.
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    for (const SfbPiece &p : v)
        for (size_t i = 0; i < p.t.size(); ++i) {
            double d[3];
            nux_V_AmB(&p.P[3 * i], c, d, 3);
            const double a = nux_v_dot(d, A, 3), b = nux_v_dot(d, B, 3);
            lo[0] = std::min(lo[0], a), hi[0] = std::max(hi[0], a);
            lo[1] = std::min(lo[1], b), hi[1] = std::max(hi[1], b);
        }
    // A range of -2 to 3 has width 5 and grows to -2.5 to 3.5. The margin keeps the samples, seen
    // in the plane, off the patch's border.
    for (int k = 0; k < 2; ++k) {
        const double w = hi[k] - lo[k];
        lo[k] -= 0.1 * w;
        hi[k] += 0.1 * w;
    }
    // Samples on one line have no width across it and give no patch. The negated form also refuses
    // values that are not numbers.
    if (!(hi[0] - lo[0] > NUX_tol_dist) || !(hi[1] - lo[1] > NUX_tol_dist))
        return nullptr;
    double P0[3], P1[3], P2[3];
    for (int k = 0; k < 3; ++k) {
        P0[k] = c[k] + lo[0] * A[k] + lo[1] * B[k];
        P1[k] = c[k] + hi[0] * A[k] + lo[1] * B[k];
        P2[k] = c[k] + lo[0] * A[k] + hi[1] * B[k];
    }
    return nux_srf_pln(P0, P1, P2);
}

// Distinct knots of the fitted surface along dir and its Greville abscissae.
std::vector<double> sfb_knots(NUX_SURFACE *s, int dir)
{
    std::vector<double> k;
    for (NUX_SNODE *n = s->node0; n; n = dir ? n->vnext : n->unext) {
        const double x = dir ? *n->v : *n->u;
        // Knots come in ascending order, so repeated ones are neighbours and comparing with the
        // last kept value is enough.
        if (k.empty() || x != k.back())
            k.push_back(x);
    }
    return k;
}

std::vector<double> sfb_greville(const NUX_MVS *m, int dir)
{
    const int p = m->deg[dir], ncp = m->ncp[dir];
    std::vector<double> g(ncp, 0.0);
    for (int i = 0; i < ncp; ++i) {
        // Averages p knots, from index i + 1 - p to i, so the knot pointer must allow negative
        // indices. For a cubic with knots 0, 0, 0, 0, 1, control point 1 averages 0, 0, 1 to 1/3.
        // The degree must be at least 1.
        for (int k = 1; k <= p; ++k)
            g[i] += m->kn[dir][i + k - p];
        g[i] /= p;
    }
    return g;
}

// Fairing rows: third-derivative jumps at interior knots, second
// differences of the net in the Greville abscissae, haze smoothing.
void sfb_fairing(NUX_MVLS *s, NUX_SURFACE *fit, int *st)
{
    const NUX_MVS *m = s->mvs[0];
    const double zero[3] = {0, 0, 0};
    const std::vector<double> gu = sfb_greville(m, 0), gv = sfb_greville(m, 1);
    for (int dir = 0; dir < 2; ++dir) {
        const std::vector<double> k = sfb_knots(fit, dir);
        const std::vector<double> &across = dir ? gu : gv;
        // Third derivative along dir, none across it.
        const int ord[2] = {dir ? 0 : 3, dir ? 3 : 0};
        for (size_t i = 1; i + 1 < k.size(); ++i) {
            // The third derivative of a cubic is constant along a span, so one value from the
            // middle of each neighbouring span gives the jump at the knot between them. Knots 0,
            // 1, 3 are compared at 0.5 and 2.
            const double a = 0.5 * (k[i - 1] + k[i]), b = 0.5 * (k[i] + k[i + 1]);
            for (size_t j = 1; j < across.size(); ++j) {
                const double pa[2] = {dir ? across[j] : a, dir ? a : across[j]};
                const double pb[2] = {dir ? across[j] : b, dir ? b : across[j]};
                const double sc[2] = {1.0, -1.0};
                const int objs[2] = {0, 0};
                const double *par[2] = {pb, pa};
                const int *ords[2] = {ord, ord};
                // Asks that the derivative at pb minus that at pa be zero. The factor is tiny
                // beside the 1.0 of the sample rows, so fairing shapes the surface mainly where
                // the samples leave it free.
                nux_mvls_sc_deq(s, 2, sc, objs, par, ords, zero, 0.00001, st);
            }
        }
        const std::vector<double> &g = dir ? gv : gu;
        const int nacross = m->ncp[1 - dir], nalong = m->ncp[dir];
        // Dividing the factor by the number of rows keeps the total pull level as the net grows. A
        // net of 6 by 6 gives 6 * 4 = 24 rows; fewer than three points along dir give none.
        const int rows = nacross * std::max(0, nalong - 2);
        for (int r = 0; r < nacross && rows > 0; ++r)
            for (int i = 1; i + 1 < nalong; ++i) {
                const double h0 = g[i] - g[i - 1], h1 = g[i + 1] - g[i];
                // Coinciding abscissae would divide by zero.
                if (!(h0 > 0.0) || !(h1 > 0.0))
                    continue;
                // The slope after the middle point minus the slope before it, which is zero for a
                // net linear in the abscissae. Steps 1 and 2 give 1, -1.5, 0.5, and the values 0,
                // 1, 3 then sum to 0.
                const double c[3] = {1.0 / h0, -1.0 / h0 - 1.0 / h1, 1.0 / h1};
                int i0[2], i1[2], i2[2];
                for (int q = 0; q < 3; ++q) {
                    int *ix = q == 0 ? i0 : q == 1 ? i1 : i2;
                    ix[dir] = i - 1 + q;
                    ix[1 - dir] = r;
                }
                const int objs[3] = {0, 0, 0};
                const int *idx[3] = {i0, i1, i2};
                nux_mvls_sc_mx_eqn(s, 3, c, objs, idx, zero, 0.00001 / rows, st);
            }
    }
    nux_haze_srf_smooth(s, 0, 0.000001, st);
}

// The start surface's partials at uv bent so that they lie in the plane
// normal to N through the sample.
bool sfb_normal_rows(NUX_SURFACE *start, const double *uv, const double *Q, const double *N, double *Vu, double *Vv)
{
    double S[3], Su[3], Sv[3], Suu[3], Suv[3], Svv[3];
    if (nux_eval2_2(uv[0], uv[1], start, S, Su, Sv, Suu, Suv, Svv) < 0)
        return false;
    double n[3], nu[3], nv[3], X[3], Y[3], D[3];
    // n is the unnormalised normal; nu and nv are its derivatives by the product rule, which is
    // why second derivatives are needed.
    nux_V_AxB(Su, Sv, n);
    nux_V_AxB(Suu, Sv, X);
    nux_V_AxB(Su, Suv, Y);
    nux_V_ApB(X, Y, nu, 3);
    nux_V_AxB(Suv, Sv, X);
    nux_V_AxB(Su, Svv, Y);
    nux_V_ApB(X, Y, nv, 3);
    // Refuses a start surface without a normal here, and an N lying in its tangent plane, where
    // the division by nN would blow up. The caller then leaves out the derivative rows of this
    // sample.
    const double n2 = nux_v_dot(n, n, 3), nN = nux_v_dot(n, N, 3);
    if (!(n2 > NUX_tol_mach) || std::fabs(nN) < NUX_tol_mach10)
        return false;
    nux_V_AmB(Q, S, D, 3);
    // The sample's height above the start surface, measured in lengths of n. Shifting the surface
    // by a * n changes its partials to Su + a * nu and Sv + a * nv.
    const double a = nux_v_dot(D, n, 3) / n2;
    // The multiple of n to take off so that the dot product with N vanishes. With a = 0, Su = (1,
    // 0, 0), n = (0, 0, 1) and N = (0.6, 0, 0.8), lu is 0.75 and Vu is (1, 0, -0.75), whose
    // product with N is 0.
    const double lu = (nux_v_dot(Su, N, 3) + a * nux_v_dot(nu, N, 3)) / nN;
    const double lv = (nux_v_dot(Sv, N, 3) + a * nux_v_dot(nv, N, 3)) / nN;
    for (int i = 0; i < 3; ++i) {
        Vu[i] = Su[i] + a * nu[i] - lu * n[i];
        Vv[i] = Sv[i] + a * nv[i] - lv * n[i];
    }
    return true;
}

int sfb_fit(SfbWork &w, int *st)
{
    *st = 0;
    NUX_MVLS *s = nux_mvls_ob(w.fit, 1, st);
    if (!s || *st) {
        nux_mvls_db(&s, nullptr);
        return 4;
    }
    nux_mvls_fix(s, st);
    int ok = *st == 0;
    // Fairing has its own status, so trouble there does not stop the fit.
    int fst = 0;
    sfb_fairing(s, w.fit, &fst);
    const int ou[2] = {1, 0}, ov[2] = {0, 1};
    for (const SfbPiece &p : w.pieces) {
        for (size_t i = 0; i < p.t.size() && ok; ++i) {
            const double *uv = &p.uv[2 * i], *P = &p.P[3 * i];
            int e = 0;
            // The first sample of a piece is a corner of the loop and gets a constraint besides
            // its least-squares row. As each piece ends where the next one starts, one per piece
            // covers each corner once.
            if (i == 0)
                nux_mvls_at_pt_h(s, P, 0, uv, &e);
            nux_mvls_at_pt_s(s, P, 0, uv, 1.0, &e);
            if (p.cls != NUX_TEDGE_ID)
                continue;
            double Vu[3], Vv[3];
            // Taken from the start surface, whose parameters the fitted copy shares, so the same
            // uv serves both.
            if (!sfb_normal_rows(w.start, uv, P, &p.N[3 * i], Vu, Vv))
                continue;
            if (i == 0) {
                nux_mvls_hc_dp(s, 1.0, Vu, 0, uv, ou, &e);
                nux_mvls_hc_dp(s, 1.0, Vv, 0, uv, ov, &e);
            }
            nux_mvls_sc_dp(s, 1.0, Vu, 0, uv, ou, 1.0, &e);
            nux_mvls_sc_dp(s, 1.0, Vv, 0, uv, ov, 1.0, &e);
        }
    }
    if (ok) {
        nux_mvls_solve(s, st);
        ok = *st == 0;
    }
    // The system is freed whether or not the solve succeeded.
    nux_mvls_db(&s, nullptr);
    return ok ? 0 : 4;
}

// Both results are the largest values over the samples. The distance is taken at the sample's
// stored uv rather than at the closest point, so it also contains any sliding along the surface.
// Samples that cannot be evaluated do not count.
void sfb_measure(SfbWork &w, double *dist, double *ndev)
{
    double dmax = 0.0, nmax = 0.0;
    for (const SfbPiece &p : w.pieces)
        for (size_t i = 0; i < p.t.size(); ++i) {
            double S[3], Su[3], Sv[3], N[3];
            if (nux_eval2_1(p.uv[2 * i], p.uv[2 * i + 1], w.fit, S, Su, Sv) < 0)
                continue;
            dmax = std::max(dmax, nux_v_dist(S, &p.P[3 * i], 3));
            if (p.cls != NUX_TEDGE_ID)
                continue;
            nux_V_AxB(Su, Sv, N);
            if (!rnd_unit(N, N, NUX_tol_mach10))
                continue;
            // Opposite normals count as equal, so the deviation is at most the square root of 2.
            if (nux_v_dot(N, &p.N[3 * i], 3) < 0.0)
                nux_V_neg(N, N, 3);
            // The chord between two unit vectors: 60 degrees apart gives 1.
            nmax = std::max(nmax, nux_v_dist(N, &p.N[3 * i], 3));
        }
    *dist = dmax;
    *ndev = nmax;
}

int sfb_bnd_count(NUX_FACE *f)
{
    int n = 0;
    for (NUX_BOUNDARY *b = f->ob; b; b = b->next == f->ob ? nullptr : b->next)
        ++n;
    return n;
}

int sfb_te_count(NUX_BOUNDARY *b)
{
    int n = 0;
    for (NUX_TEDGE *t = b ? b->te0 : nullptr; t; t = t->next == b->te0 ? nullptr : t->next)
        ++n;
    return n;
}

// The face on the fitted surface (which it takes): whole for a four-piece
// loop, else split along the loop with the boundaries joined; of the two
// faces the one with fewer loops is kept, then the one whose first loop
// has fewer edges, the second on a tie.
NUX_FACE *sfb_face(SfbWork &w)
{
    const bool four = w.bcrv->nbs == 4;
    NUX_FACE *f = nux_face_srf(w.fit);
    if (!f)
        return nullptr;
    // The face owns the surface now; left set, the pointer would be freed again by the destructor
    // of SfbWork.
    w.fit = nullptr;
    if (four)
        return f;
    int st = 0;
    const int r = nux_f_spl_jn_bnds(f, w.bcrv, 0.001, 0.001, &st);
    NUX_FACE *keep = nullptr;
    // Accepts the split only if the ring holds exactly two faces. In other cases keep stays null
    // and the caller reports 6.
    if (r == 1 && st == 0 && f->next && f->next != f && f->next->next == f) {
        NUX_FACE *a = f, *b = f->next;
        const int na = sfb_bnd_count(a), nb = sfb_bnd_count(b);
        NUX_FACE *pick = na < nb ? a : nb < na ? b : sfb_te_count(a->ob) < sfb_te_count(b->ob) ? a : b;
        // A copy, because both faces of the split are discarded below.
        keep = nux_face_copy(pick, 0);
    }
    rnd_drop_ring_mates(f);
    nux_delete(&f);
    return keep;
}

} // namespace

extern "C" {

// The values belong to the calling thread: 50 and 20 until a run with a non-zero refinement
// changes them.
void smooth_face_sample_counts(int *per_piece, int *second)
{
    if (per_piece)
        *per_piece = sfb_per_piece;
    if (second)
        *second = sfb_second;
}

// dist and ndev carry tolerances in and the reached deviations out. Negative results mean bad
// arguments; 1 is a boundary that cannot be read, chained or sampled, 2 and 3 a missing start
// surface, 4 a failed fit, 5 a failed join and 6 a failed face.
int smooth_face_from_bndry(NUX_LIST *bndry, const int *sched, struct nux_face **out, double *dist, double *ndev)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!bndry)
        return -2;
    // The schedule holds first refinement, step and maximum; a null one gives a single pass with n
    // = 0.
    const int n0 = sched ? sched[0] : 0, step = sched ? sched[1] : 0, nmax = sched ? sched[2] : 0;
    // A step that cannot reach the maximum would retry for ever.
    if (step <= 0 && n0 < nmax)
        return -3;
    // Read before the first pass overwrites both. The default normal tolerance of 1.0 is a chord,
    // that is 60 degrees.
    const double tol = dist ? *dist : NUX_tol_dist, ntol = ndev ? *ndev : 1.0;
    double dummy_d = 0, dummy_n = 0;
    if (!dist)
        dist = &dummy_d;
    if (!ndev)
        ndev = &dummy_n;
    std::vector<void *> obs;
    NUX_LINK *k = bndry->link0;
    for (int i = 0; k && i < bndry->length; ++i, k = k->next)
        obs.push_back(k->ob);
    // Each pass starts again from the caller's objects, since chaining and fitting alter the
    // working copies.
    for (int n = n0;; n += step) {
        SfbWork w;
        for (void *ob : obs) {
            w.pieces.emplace_back();
            if (!ob || !sfb_piece_init(w.pieces.back(), ob))
                return 1;
        }
        if (w.pieces.empty() || !sfb_chain(w.pieces))
            return 1;
        *dist = *ndev = 1e10;
        // With n = 0 the count left by an earlier call on this thread is used again.
        int m = sfb_per_piece;
        if (n != 0) {
            // Samples grow with the square of n, as the net does, shared among the pieces: n = 8
            // with 4 pieces gives 64 / 4 + 30 = 46, and a second count of 23.
            m = n * n / static_cast<int>(w.pieces.size()) + 30;
            sfb_per_piece = m;
            sfb_second = m / 2;
        }
        for (SfbPiece &p : w.pieces)
            if (!sfb_sample(p, std::max(m, 2)))
                return 1;
        // The boundary curve from the oriented copies.
        for (SfbPiece &p : w.pieces) {
            // Joins copies, so each piece keeps its own curve for SfbWork to free.
            NUX_CURVE *c = nux_crv_copy(p.crv, nullptr);
            if (!w.bcrv) {
                w.bcrv = c;
                continue;
            }
            NUX_CURVE *joined = nux_crv_chain_up(&w.bcrv, &c);
            if (!joined) {
                // On failure the new copy is not yet held by w and has to be freed here.
                nux_delete(&c);
                return 5;
            }
            w.bcrv = joined;
        }
        // This counts the splines of the joined curve, not the boundary objects, so two curves of
        // two splines each also take this path.
        if (w.bcrv->nbs == 4) {
            std::vector<NUX_SPLINE *> b;
            NUX_SPLINE *s = w.bcrv->bs0;
            for (int i = 0; i < 4; ++i, s = s->next)
                b.push_back(s);
            w.start = nux_srf_4bs(b[0], b[1], b[2], b[3]);
        }
        // Also reached when the four-sided construction gave nothing.
        if (!w.start) {
            NUX_SURFACE *pl = sfb_plane(w.pieces);
            if (!pl)
                return 2;
            w.start = nux_srf_copy(pl, nullptr);
            nux_delete(&pl);
            if (!w.start)
                return 3;
        }
        w.start->stype = 0;
        for (SfbPiece &p : w.pieces)
            for (size_t i = 0; i < p.t.size(); ++i) {
                int err = 0;
                double d[4];
                nux_domain(w.start, d);
                // Seeds the middle of the domain, stored as u0, v0, u1, v1, before the closest
                // point is sought.
                p.uv[2 * i] = 0.5 * (d[0] + d[2]);
                p.uv[2 * i + 1] = 0.5 * (d[1] + d[3]);
                nux_cls_pt_srf(w.start, &p.P[3 * i], &p.uv[2 * i], &err);
            }
        // The start surface stays unchanged, because sfb_fit still takes its partials from it.
        w.fit = nux_srf_copy(w.start, nullptr);
        if (!w.fit)
            return 4;
        // Fairing uses third derivatives, which vanish below degree 3.
        nux_srf_up_mu_mv(w.fit, 3, 3);
        // Splits each direction into n equal parts: n = 4 over [0, 1] adds knots at 0.25, 0.5 and
        // 0.75. With n of 0 or 1 nothing is added.
        if (n > 1) {
            double d[4];
            nux_domain(w.fit, d);
            for (int i = 1; i < n; ++i) {
                nux_srf_add_knu(d[0] + (d[2] - d[0]) * i / n, 1, w.fit, 0.001);
                nux_srf_add_knv(d[1] + (d[3] - d[1]) * i / n, 1, w.fit, 0.001);
            }
        }
        int st = 0;
        if (sfb_fit(w, &st) != 0)
            return 4;
        nux_boxdel(w.fit);
        sfb_measure(w, dist, ndev);
        // Retries only below the maximum, so the last pass makes a face even when a tolerance is
        // missed, and a caller must compare dist and ndev itself. The last n may pass the maximum:
        // 2 in steps of 2 up to 5 runs 2, 4, 6.
        if ((*dist > tol || *ndev > ntol) && n < nmax)
            continue;
        *out = sfb_face(w);
        return *out ? 0 : 6;
    }
}

} // extern "C"
