// Fillet segments of two radii: per span between spine points cubic
// spine and rails from their tangent-ray quadrilaterals, conic
// parameter-space rails through an exact middle cross section, and a
// surface whose cross sections are the conics tangent to both surfaces;
// spans split until the curves and normals agree with exact sections.
#include "NurbsKernel/C/fillets/nux_filsrf.h"
#include "NurbsKernel/C/fillets/nux_filspan.h"

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_ratfit.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The pieces of one span: spine, rails, parameter-space rails and patch.
struct FilkPieces {
    // Indexed by the NUX_XOO_ constants in build and by plain 0 to 4 elsewhere, so the order must
    // stay spine, rail 1, rail 2, parameter rail 1, parameter rail 2.
    NUX_SPLINE *bs[5] = {};
    NUX_SURFACE *srf = nullptr;

    // There is no destructor, so every path that builds pieces has to end here. A piece handed on
    // to a curve or surface must have its pointer nulled first, or it would be deleted twice.
    void clear()
    {
        for (NUX_SPLINE *&b : bs)
            nux_delete(&b);
        nux_delete(&srf);
    }
};

// A vector too short to normalise gives zero instead of an error, so callers go on with a
// direction that adds nothing: in filk_cubic the inner control point then falls on the end point.
void filk_unit(const double *a, double *u, int n)
{
    if (!nux_V_unit_eps(a, u, n, NUX_tol_mach10))
        std::memset(u, 0, sizeof(double) * static_cast<size_t>(n));
}

// Cubic span [A, A + (c/3) ua, B + (c/3) ub, B] from the curve's own
// tangent-ray quadrilateral; type and inner points for the mid-chord plane.
NUX_SPLINE *filk_cubic(const double *A, const double *DA, const double *B, const double *DB, double t0, double t1,
                       int *type, double *Q, double *R)
{
    double ta[3], tb[3];
    filk_unit(DA, ta, 3);
    filk_unit(DB, tb, 3);
    // Only the directions from A to Q and from B to R shape the cubic below; the distances are
    // replaced by a third of the chord. Q, R and the type go back to the caller, and solve uses
    // them to place its cutting plane.
    const int ty = nux_quad_rayray(A, ta, B, tb, Q, R);
    if (type)
        *type = ty;
    const double c = nux_v_dist(A, B, 3);
    double ua[3], ub[3], da[3], db[3];
    for (int k = 0; k < 3; ++k) {
        da[k] = Q[k] - A[k];
        db[k] = R[k] - B[k];
    }
    filk_unit(da, ua, 3);
    filk_unit(db, ub, 3);
    NUX_SPLINE *bs = nux_bld_bs_kn(3, nullptr, nullptr, NUX_BEZIER, 3, 1, 1, 0, 1);
    if (!bs)
        return nullptr;
    NUX_CNODE *n0 = bs->node0, *n1 = n0->next, *n2 = n1->next, *n3 = n2->next;
    for (int k = 0; k < 3; ++k) {
        n0->Pw[k] = A[k];
        // With A and B 3 apart, both inner points lie 1 unit from their ends. Since db points from
        // B towards R, the offset at B is added, not subtracted.
        n1->Pw[k] = A[k] + (c / 3.0) * ua[k];
        n2->Pw[k] = B[k] + (c / 3.0) * ub[k];
        n3->Pw[k] = B[k];
    }
    for (NUX_CNODE *n : {n0, n1, n2, n3})
        n->Pw[3] = 1.0;
    nux_bs_chv_ln(bs, t0, t1);
    return bs;
}

// Straightness of a 3D span a, M, b with end directions within tol.
bool filk_straight(const double *a, const double *Da, const double *M, const double *b, const double *Db,
                   double tol)
{
    // A span whose three points coincide has no direction to test and counts as straight.
    if (nux_v_dist(a, M, 3) < NUX_tol_dist && nux_v_dist(M, b, 3) < NUX_tol_dist)
        return true;
    // M must lie at least NUX_tol_dist ahead of O along sign * D and within tol of that line. The
    // sign is -1 at the end b, where the curve arrives and M therefore lies behind. A direction
    // without length fails the test.
    auto on_line = [&](const double *O, const double *D, double sign) {
        double u[3], w[3];
        if (!nux_V_unit_eps(D, u, 3, NUX_tol_mach10))
            return false;
        for (int k = 0; k < 3; ++k)
            w[k] = M[k] - O[k];
        const double s = sign * nux_v_dot(w, u, 3);
        if (s < NUX_tol_dist)
            return false;
        // Rounding can push the squared distance slightly below zero when M is on the line, hence
        // the clamp before the root.
        double r2 = nux_v_dot(w, w, 3) - s * s;
        return std::sqrt(r2 > 0.0 ? r2 : 0.0) <= tol;
    };
    if (!on_line(a, Da, 1.0) || !on_line(b, Db, -1.0))
        return false;
    // With coinciding ends there is no chord to measure against, so the two tangent tests decide
    // alone.
    if (nux_v_dist(a, b, 3) < NUX_tol_dist)
        return true;
    double c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = b[k] - a[k];
    if (!on_line(a, c, 1.0))
        return false;
    double w[3], u[3];
    nux_V_unit_eps(c, u, 3, NUX_tol_mach10);
    for (int k = 0; k < 3; ++k)
        w[k] = M[k] - b[k];
    // M must also stop short of b along the chord; the test from a only showed that it lies ahead
    // of a and near the line.
    return -nux_v_dot(w, u, 3) >= NUX_tol_dist;
}

// Planar class of a parameter-space span: 1 straight, 2 a conic fits, 0.
int filk_planar(const double *A, const double *DA, const double *M, const double *B, const double *DB, int *status)
{
    double d[2] = {B[0] - A[0], B[1] - A[1]}, c[2];
    // Without a chord there is no frame to measure in. The status tells this failure apart from an
    // ordinary class 0, and filk_conic gives up on it.
    if (!nux_V_unit_eps(d, c, 2, NUX_tol_mach10)) {
        if (status)
            *status = 1;
        return 0;
    }
    const double n[2] = {-c[1], c[0]};
    double ua[2], ub[2];
    filk_unit(DA, ua, 2);
    filk_unit(DB, ub, 2);
    // p is the foot of M on the chord. All heights below are measured along n on the perpendicular
    // through p, which makes the two end tangents and M comparable.
    const double s = (M[0] - A[0]) * c[0] + (M[1] - A[1]) * c[1];
    const double p[2] = {A[0] + s * c[0], A[1] + s * c[1]};
    const double kA = n[0] * ua[0] + n[1] * ua[1], kB = n[0] * ub[0] + n[1] * ub[1];
    // kA and kB are sines of the angles between tangents and chord. A tangent nearly square to the
    // chord never meets the perpendicular at a usable height, and the divisions below would blow
    // up.
    if (1.0 - kA * kA <= NUX_tol_machsqrt || 1.0 - kB * kB <= NUX_tol_machsqrt)
        return 0;
    // Height at which the tangent line at A crosses the perpendicular. For A (0,0), B (2,0), M
    // (1,0.5) and a tangent at 45 degrees, kA is 0.7071, the dot product 0.7071 and 1 - kA * kA
    // 0.5, so hA is 1. A tangent falling at 45 degrees into B gives hB 1 as well, and hM is 0.5:
    // class 2.
    const double hA = kA * ((p[0] - A[0]) * ua[0] + (p[1] - A[1]) * ua[1]) / (1.0 - kA * kA);
    const double hB = kB * ((p[0] - B[0]) * ub[0] + (p[1] - B[1]) * ub[1]) / (1.0 - kB * kB);
    const double hM = (M[0] - p[0]) * n[0] + (M[1] - p[1]) * n[1];
    const double t10 = 10.0 * NUX_tol_dist10;
    if (std::fabs(hA) < t10 && std::fabs(hB) < t10 && std::fabs(hM) < t10)
        return 1;
    // A conic needs M strictly between the chord and the lower of the two tangent heights, all on
    // one side. The next test is the mirror image for spans bending the other way.
    if (hA > NUX_tol_dist10 && hB > NUX_tol_dist10 && NUX_tol_dist < hM && hM < std::fmin(hA, hB) - NUX_tol_dist)
        return 2;
    if (hA < -NUX_tol_dist10 && hB < -NUX_tol_dist10 && std::fmax(hA, hB) + NUX_tol_dist < hM &&
        hM < -NUX_tol_dist)
        return 2;
    return 0;
}

// The parameter-space span from A to B through M; null on failure (with
// the status set when a routine reported).
NUX_SPLINE *filk_conic(const double *A, const double *DA, const double *M, const double *B, const double *DB,
                       double t0, double t1, int *status)
{
    int st = 0;
    const int cls = filk_planar(A, DA, M, B, DB, &st);
    if (st) {
        if (status)
            *status = st;
        return nullptr;
    }
    // M with weight 1 is the middle control point unless a case below replaces it. That holds for
    // class 0 and for a class 1 span that fails the stricter line test.
    double P1[2] = {M[0], M[1]}, w = 1.0;
    if (cls == 1) {
        double a3[3] = {A[0], A[1], 0}, m3[3] = {M[0], M[1], 0}, b3[3] = {B[0], B[1], 0}, da[3] = {DA[0], DA[1], 0},
               db[3] = {DB[0], DB[1], 0};
        // The line test takes 3D points, so the parameters are padded with a zero. On a line the
        // control point moves to the middle of A and B, which makes the span run at constant
        // speed.
        if (nux_q_line_3pt(a3, da, m3, b3, db, 0.1 * NUX_tol_dist, 3)) {
            P1[0] = 0.5 * (A[0] + B[0]);
            P1[1] = 0.5 * (A[1] + B[1]);
        }
    } else if (cls == 2) {
        double ua[2], ub[2];
        filk_unit(DA, ua, 2);
        filk_unit(DB, ub, 2);
        // Only here do the end tangents and M together fix both the control point and its weight.
        nux_set_Pw1_sh2d(A, ua, M, B, ub, P1, &w, &st);
        if (st) {
            if (status)
                *status = st;
            return nullptr;
        }
    }
    NUX_SPLINE *bs = nux_bs_conic_w1(A, P1, B, w, &t0, &t1, 2, 0);
    return bs;
}

// Apex, its derivative and weight of the cross section at the spine
// parameter t (side -1 from the left, +1 from the right).
bool filk_apex(NUX_SPLINE *const *bs, double t, int side, double *M, double *dM, double *w)
{
    // C is the spine point, R1 and R2 the rail points at t. One-sided evaluation keeps the
    // derivatives inside the span at its end parameter.
    double C[3], dC[3], R1[3], dR1[3], R2[3], dR2[3];
    auto ev = [&](NUX_SPLINE *s, double *P, double *D) {
        return (side < 0 ? nux_evalb1_1(t, s, P, D) : nux_eval1_1(t, s, P, D)) >= 0;
    };
    if (!ev(bs[NUX_XOO_SPINE], C, dC) || !ev(bs[NUX_XOO_RAIL1], R1, dR1) || !ev(bs[NUX_XOO_RAIL2], R2, dR2))
        return false;
    double a[3], b[3], da[3], db[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = R1[k] - C[k];
        b[k] = R2[k] - C[k];
        da[k] = dR1[k] - dC[k];
        db[k] = dR2[k] - dC[k];
    }
    const double A = nux_v_dot(a, a, 3), B = nux_v_dot(a, b, 3), G = nux_v_dot(b, b, 3), e = A * G - B * B;
    // Spokes that are parallel or opposite have no single apex, and when A < B or G < B one factor
    // of the solution turns negative, putting the apex outside the spokes. The middle of the rail
    // points with weight 1 then gives a flat section. Spokes (1,0) and (2,1) have A = 1 and B = 2,
    // so they end here.
    if (B * B * NUX_tol_mach >= std::fabs(e) || A < B || G < B) {
        for (int k = 0; k < 3; ++k) {
            M[k] = C[k] + 0.5 * (a[k] + b[k]);
            dM[k] = dC[k] + 0.5 * (da[k] + db[k]);
        }
        *w = 1.0;
        return true;
    }
    const double dA = 2.0 * nux_v_dot(a, da, 3), dB = nux_v_dot(da, b, 3) + nux_v_dot(a, db, 3),
                 dG = 2.0 * nux_v_dot(b, db, 3), de = dA * G + A * dG - 2.0 * B * dB;
    // The apex offset d = m * a + o * b solves d.a = A and d.b = G, so the lines from the apex to
    // the rail points are square to the spokes and thus tangent to the section there. Spokes (1,0)
    // and (0,1) give m = o = 1 and the apex (1,1). The lines below differentiate m and o by the
    // quotient rule.
    const double m = G * (A - B) / e, o = A * (G - B) / e;
    const double dm = (dG * (A - B) + G * (dA - dB)) / e - G * (A - B) * de / (e * e);
    const double dO = (dA * (G - B) + A * (dG - dB)) / e - A * (G - B) * de / (e * e);
    double d[3];
    for (int k = 0; k < 3; ++k) {
        d[k] = m * a[k] + o * b[k];
        M[k] = C[k] + d[k];
        dM[k] = dC[k] + dm * a[k] + m * da[k] + dO * b[k] + o * db[k];
    }
    const double F = nux_v_dot(d, d, 3), Fa = nux_v_dot(a, d, 3), Fb = nux_v_dot(b, d, 3);
    // The weight is the positive root of a quadratic. As d.a = A and d.b = G, E is zero up to
    // rounding, and the root becomes the chord between the rail points over the square root of
    // twice the summed squared tangent lengths. Unit spokes at a right angle give K = 4, a
    // discriminant of 32 and a weight of 5.657 / 8 = 0.7071, the cosine of half the angle.
    const double K = 4.0 * F - 2.0 * A - 2.0 * G, E = 4.0 * (Fa + Fb - A - G);
    if (std::fabs(2.0 * K) <= 1e-6)
        *w = 1.0;
    else {
        const double disc = E * E - 4.0 * K * (2.0 * B - A - G);
        *w = (std::sqrt(disc > 0.0 ? disc : 0.0) - E) / std::fabs(2.0 * K);
    }
    return true;
}

// The patch of a span from its rails and apexes.
NUX_SURFACE *filk_patch(NUX_SPLINE *const *bs, double ta, double tb, int nonrational)
{
    double Ma[3], dMa[3], wa, Mb[3], dMb[3], wb;
    // Each end is evaluated from within the span, since a one-span spline has nothing beyond its
    // ends.
    if (!filk_apex(bs, ta, 1, Ma, dMa, &wa) || !filk_apex(bs, tb, -1, Mb, dMb, &wb))
        return nullptr;
    const double h = tb - ta;
    // The weight is held over two columns at each end, so its derivative along the spine is zero
    // there, while the apex follows its true derivative. The factor h / 3 turns a derivative per
    // unit of t into a cubic control point offset.
    double apex[4][3], wt[4] = {wa, wa, wb, wb};
    for (int k = 0; k < 3; ++k) {
        apex[0][k] = Ma[k];
        apex[1][k] = Ma[k] + (h / 3.0) * dMa[k];
        apex[2][k] = Mb[k] - (h / 3.0) * dMb[k];
        apex[3][k] = Mb[k];
    }
    const int mv = nonrational ? 3 : 2;
    NUX_SURFACE *s = nux_bld_srf_Bez(3, NUX_BEZIER, 3, mv, nonrational ? 0 : 1, nonrational ? 0 : 1, 0, 0);
    if (!s)
        return nullptr;
    NUX_CNODE *r1 = bs[NUX_XOO_RAIL1]->node0, *r2 = bs[NUX_XOO_RAIL2]->node0;
    NUX_SNODE *col = s->node0;
    // Columns are paired one to one with the rail control points. This relies on each rail being a
    // single cubic with four nodes, as filk_cubic builds it, and makes the patch edges coincide
    // with the rails.
    for (int c = 0; c < 4 && col && r1 && r2; ++c, col = col->unext, r1 = r1->next, r2 = r2->next) {
        std::vector<NUX_SNODE *> rows;
        for (NUX_SNODE *n = col; n && n->Pw && static_cast<int>(rows.size()) <= mv; n = n->vnext)
            rows.push_back(n);
        if (static_cast<int>(rows.size()) != mv + 1) {
            nux_delete(&s);
            return nullptr;
        }
        // Share of the way from rail point to apex for the inner rows of the cubic section. Weight
        // 1 gives 2/3, which reproduces the parabola exactly; weight 0.7071 gives 0.5523, the
        // usual approximation of a quarter circle.
        const double kk = 4.0 * wt[c] / (3.0 * (1.0 + wt[c]));
        for (int k = 0; k < 3; ++k) {
            rows[0]->Pw[k] = r1->Pw[k];
            rows[mv]->Pw[k] = r2->Pw[k];
            if (!nonrational)
                rows[1]->Pw[k] = apex[c][k];
            else {
                rows[1]->Pw[k] = (1.0 - kk) * r1->Pw[k] + kk * apex[c][k];
                rows[2]->Pw[k] = kk * apex[c][k] + (1.0 - kk) * r2->Pw[k];
            }
        }
        if (!nonrational) {
            rows[0]->Pw[3] = rows[mv]->Pw[3] = 1.0;
            // The apex is stored as plain coordinates with the weight beside it, not multiplied
            // in.
            rows[1]->Pw[3] = wt[c];
        }
    }
    nux_srf_chv_lnu(s, ta, tb);
    nux_srf_drop_derived(s);
    return s;
}

// A span with its end sections and the solved section between them. Spine and rails depend only on
// a and b; mid shapes the parameter-space rails and the straightness classes.
struct FilkLeaf {
    nux_fil_xs a, mid, b;
    double t0, t1;
};

struct FilkFit {
    nux_fil_h *prob;
    int refine;
    double ang_tol;
    int nonrational;
    int *err;
    // Accepted spans in order along the spine. Only the sections are kept; nux_fil_fit_conic
    // builds the final pieces from them once all spans are settled.
    std::vector<FilkLeaf> leaves;

    // Builds the span's pieces; the classes of spine and rails.
    bool build(const FilkLeaf &l, FilkPieces &p, int *cls, int *status)
    {
        double Q[3], R[3];
        p.bs[NUX_XOO_SPINE] = filk_cubic(l.a.center, l.a.tangent, l.b.center, l.b.tangent, l.t0, l.t1, nullptr, Q, R);
        p.bs[NUX_XOO_RAIL1] = filk_cubic(l.a.contact1, l.a.dir1, l.b.contact1, l.b.dir1, l.t0, l.t1, nullptr, Q, R);
        p.bs[NUX_XOO_RAIL2] = filk_cubic(l.a.contact2, l.a.dir2, l.b.contact2, l.b.dir2, l.t0, l.t1, nullptr, Q, R);
        p.bs[NUX_XOO_PCRV1] = filk_conic(l.a.uv1, l.a.duv1, l.mid.uv1, l.b.uv1, l.b.duv1, l.t0, l.t1, status);
        p.bs[NUX_XOO_PCRV2] = filk_conic(l.a.uv2, l.a.duv2, l.mid.uv2, l.b.uv2, l.b.duv2, l.t0, l.t1, status);
        // A failure leaves the finished pieces in p, so the caller has to clear p on either
        // result.
        for (NUX_SPLINE *b : p.bs)
            if (!b)
                return false;
        p.srf = filk_patch(p.bs, l.t0, l.t1, nonrational);
        if (!p.srf)
            return false;
        // Only the first three classes are filled in; entries 3 and 4 keep whatever the caller put
        // there.
        if (cls) {
            const double ft = prob->fit_tol;
            cls[0] = filk_straight(l.a.center, l.a.tangent, l.mid.center, l.b.center, l.b.tangent, ft) ? 1 : 0;
            cls[1] = filk_straight(l.a.contact1, l.a.dir1, l.mid.contact1, l.b.contact1, l.b.dir1, ft) ? 1 : 0;
            cls[2] = filk_straight(l.a.contact2, l.a.dir2, l.mid.contact2, l.b.contact2, l.b.dir2, ft) ? 1 : 0;
        }
        return true;
    }

    // The middle of a span from a to b over [t0, t1]: 2 exact, 1
    // approximate, 0 failed.
    int solve(const nux_fil_xs &a, const nux_fil_xs &b, double t0, double t1, nux_fil_xs *mid, double *tmid)
    {
        double Q[3], R[3], M[3], D[3];
        int type = 0;
        // The cubic itself is discarded at once; it is built for the type and inner points that
        // define the plane through the middle of the span.
        NUX_SPLINE *tmp = filk_cubic(a.center, a.tangent, b.center, b.tangent, 0.0, 1.0, &type, Q, R);
        nux_delete(&tmp);
        if (!nux_pln_quad_midchd(a.center, Q, R, b.center, type, M, D))
            return 0;
        nux_fil_span sp{};
        sp.t0 = t0;
        sp.t1 = t1;
        sp.a = a;
        sp.b = b;
        const int rc = nux_fil_mid_solve(prob, &sp, M, D, err);
        *mid = sp.mid;
        *tmid = sp.tmid;
        return rc;
    }

    // Refinement of a leaf at depth d: leaves appended in order; false on
    // a failure.
    bool refine_leaf(const FilkLeaf &l, const int *cls, int d)
    {
        // Five straight classes need no further check. The caller starts at depth 1 and each split
        // adds one, so a span at the depth limit is still tested, while its halves are accepted as
        // they are.
        if (d > NUX_FIL_MAX_DEPTH || (cls[0] == 1 && cls[1] == 1 && cls[2] == 1 && cls[3] == 1 && cls[4] == 1)) {
            leaves.push_back(l);
            return true;
        }
        // The halves share l.mid as end section and tm as parameter. Their own middles, solved
        // below, serve twice: as exact sections to test the whole leaf against, and as middles of
        // the halves if it has to be split.
        const double tm = 0.5 * (l.t0 + l.t1);
        FilkLeaf h[2];
        h[0].a = l.a;
        h[0].b = l.mid;
        h[0].t0 = l.t0;
        h[0].t1 = tm;
        h[1].a = l.mid;
        h[1].b = l.b;
        h[1].t0 = tm;
        h[1].t1 = l.t1;
        int hc[2][5];
        for (int i = 0; i < 2; ++i) {
            double tmid = 0.0;
            const int rc = solve(h[i].a, h[i].b, h[i].t0, h[i].t1, &h[i].mid, &tmid);
            if (rc == 0 || (err && *err))
                return false;
            // An approximate middle is no measure for the fit, so the leaf is accepted unsplit.
            if (rc == 1) {
                leaves.push_back(l);
                return true;
            }
            const double ft = prob->fit_tol;
            const FilkLeaf &x = h[i];
            hc[i][0] = filk_straight(x.a.center, x.a.tangent, x.mid.center, x.b.center, x.b.tangent, ft) ? 1 : 0;
            hc[i][1] = filk_straight(x.a.contact1, x.a.dir1, x.mid.contact1, x.b.contact1, x.b.dir1, ft) ? 1 : 0;
            hc[i][2] = filk_straight(x.a.contact2, x.a.dir2, x.mid.contact2, x.b.contact2, x.b.dir2, ft) ? 1 : 0;
            int st = 0;
            hc[i][3] = filk_planar(x.a.uv1, x.a.duv1, x.mid.uv1, x.b.uv1, x.b.duv1, &st) == 1 ? 1 : 0;
            hc[i][4] = filk_planar(x.a.uv2, x.a.duv2, x.mid.uv2, x.b.uv2, x.b.duv2, &st) == 1 ? 1 : 0;
        }
        FilkPieces p;
        int st = 0;
        if (!build(l, p, nullptr, &st)) {
            p.clear();
            if (st && err)
                *err = st;
            return false;
        }
        bool within = true;
        // The margin of a fifth leaves room for deviation between the tested parameters.
        const double tol = 0.8 * prob->fit_tol;
        for (int i = 0; i < 2 && within; ++i) {
            // A leaf over [0, 4] is split at 2 and tested at 1 and 3.
            const double t = 0.5 * (h[i].t0 + h[i].t1);
            const double *want[5] = {h[i].mid.center, h[i].mid.contact1, h[i].mid.contact2, h[i].mid.uv1,
                                     h[i].mid.uv2};
            for (int c = 0; c < 5 && within; ++c) {
                double P[3];
                // The last two curves live in parameter space and are compared in two coordinates,
                // against the same tolerance value.
                if (nux_eval1_0(t, p.bs[c], P) < 0 || nux_v_dist(P, want[c], c < 3 ? 3 : 2) > tol)
                    within = false;
            }
        }
        for (int i = 0; i < 2 && within; ++i) {
            const double t = 0.5 * (h[i].t0 + h[i].t1);
            for (int side = 0; side < 2 && within; ++side) {
                double P[3], N[3], Q[3], Nb[3];
                const double *uv = side ? h[i].mid.uv2 : h[i].mid.uv1;
                if (nux_eval2_0normal(t, side ? 1.0 : 0.0, p.srf, 1, P, N) < 0 ||
                    nux_eval2_0normal(uv[0], uv[1], side ? prob->srf2 : prob->srf1, 1, Q, Nb) < 0) {
                    within = false;
                    break;
                }
                const double c = nux_v_dot(N, Nb, 3);
                // The sine ignores which way either normal points. Rounding can take c slightly
                // past 1, hence the absolute value under the root.
                if (std::sqrt(std::fabs(1.0 - c * c)) > 0.8 * ang_tol)
                    within = false;
            }
        }
        p.clear();
        if (within) {
            leaves.push_back(l);
            return true;
        }
        // The first half is finished before the second, which keeps the leaves in spine order.
        return refine_leaf(h[0], hc[0], d + 1) && refine_leaf(h[1], hc[1], d + 1);
    }
};

} // namespace

extern "C" {

// Runs in two passes: the first settles the spans and stores them as leaves, the second builds and
// joins their pieces. The segment receives its result only at the very end, so a failure leaves it
// without a partial one. Returns 1 on success and 0 otherwise.
int nux_fil_fit_conic(nux_fil_h *prob, NUX_OSEG *seg, int refine, double ang_tol, int nonrational, int *err)
{
    int dummy = 0;
    if (!err)
        err = &dummy;
    if (!prob || !seg || !seg->first || !seg->last)
        return 0;
    FilkFit F{prob, refine, ang_tol, nonrational, err, {}};
    double t0 = 0.0;
    for (NUX_XOOD *P = seg->first; P != seg->last;) {
        // Points with a positive tag start no span. Skipping them does not advance t0, so the
        // parameter range stays without gaps.
        if (P->tag > 0) {
            while (P != seg->last && P->tag > 0)
                P = P->next;
            continue;
        }
        // A repeated point would give a span without length, and no tangent quadrilateral could be
        // built on it.
        if (nux_v_dist(P->V, P->next->V, 3) < NUX_tol_dist) {
            P = P->next;
            continue;
        }
        FilkLeaf l{};
        nux_fil_xs_of(P, &l.a);
        nux_fil_xs_of(P->next, &l.b);
        double tmid = 0.0;
        if (F.solve(l.a, l.b, t0, t0 + nux_v_dist(l.a.center, l.b.center, 3), &l.mid, &tmid) == 0)
            return 0;
        l.t0 = t0;
        // The solve got the straight distance as a provisional range; the final one runs through
        // the solved middle. With ends 5 apart and a middle 3 from each, the span covers 6.
        l.t1 = t0 + nux_v_dist(l.a.center, l.mid.center, 3) + nux_v_dist(l.mid.center, l.b.center, 3);
        FilkPieces p;
        // build overwrites the first three classes. The parameter-space rails are preset to
        // straight, so a span straight in spine and both rails is accepted without a split.
        int cls[5] = {0, 0, 0, 1, 1}, st = 0;
        // This build is a trial that yields the classes and catches spans that cannot be built;
        // its pieces are thrown away.
        const bool built = F.build(l, p, cls, &st);
        p.clear();
        if (!built) {
            if (st)
                *err = st;
            return 0;
        }
        if (refine) {
            if (!F.refine_leaf(l, cls, 1))
                return 0;
        } else
            F.leaves.push_back(l);
        t0 = l.t1;
        P = P->next;
    }
    if (F.leaves.empty())
        return 0;
    // One Bezier span per accepted span in every curve and the surface.
    NUX_CURVE *crv[5] = {};
    NUX_SURFACE *srf = nullptr;
    bool ok = true;
    for (const FilkLeaf &l : F.leaves) {
        FilkPieces p;
        int st = 0;
        if (!F.build(l, p, nullptr, &st)) {
            p.clear();
            ok = false;
            break;
        }
        for (int i = 0; i < 5; ++i) {
            if (!crv[i])
                crv[i] = nux_crv_bs(p.bs[i]);
            else {
                NUX_CURVE *c = nux_crv_bs(p.bs[i]);
                nux_crv_combine(crv[i], c);
                nux_delete(&c);
            }
            // The curve now holds the spline, so clear() must not find it any more.
            p.bs[i] = nullptr;
        }
        if (!srf) {
            srf = p.srf;
            p.srf = nullptr;
        } else
            nux_srf_mrg_u(srf, &p.srf);
        p.clear();
    }
    NUX_SPLINE *one[5] = {};
    // Each chain of spans becomes one spline. The loop stops at the first failure, and the cleanup
    // below then frees the splines already made.
    for (int i = 0; i < 5 && ok; ++i)
        ok = (one[i] = crv[i] ? nux_bs_crv(crv[i]) : nullptr) != nullptr;
    for (NUX_CURVE *&c : crv)
        nux_delete(&c);
    if (!ok || !srf) {
        for (NUX_SPLINE *&b : one)
            nux_delete(&b);
        nux_delete(&srf);
        return 0;
    }
    // The five splines and the surface pass to the segment here and are not freed afterwards.
    nux_fil_seg_store(seg, one, srf);
    return 1;
}

} // extern "C"
