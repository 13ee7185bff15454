// Curve pullback: end points placed on the right side of seams and given
// their free coordinate on collapsed sides, then the fitter over point
// pullbacks bounded by the surface's domain.
#include "NurbsKernel/C/nearest/nux_rmapull.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_srfmatch.h"
#include "NurbsKernel/C/nearest/nux_rmafit.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// Nonzero when direction d (0 u, 1 v) is closed. The seam logic in this file tests this flag
// before it treats the two edges of a direction as images of each other.
int rmapull_form(const rma_pullback_rec *rec, int d) { return d ? rec->srf->formv : rec->srf->formu; }

double rmapull_d3(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

bool rmapull_S(const rma_pullback_rec *rec, double u, double v, double *S)
{
    return nux_eval2_0(u, v, rec->srf, S) >= 0;
}

// Whether the side a (end 1) or b (end 2) of direction d collapses.
bool rmapull_sing(const rma_pullback_rec *rec, int d, int end)
{
    const int p = d ? rec->srf->polev : rec->srf->poleu;
    // Pole flags use the numbering of the seam flags: 1 is the min side, 2 the max side, and 3
    // means both sides collapse, so 3 matches either end.
    return p == 3 || p == end;
}

// Snaps (u, v) of the 3D point P onto the domain's edges in the selected
// directions (bit 1 u, bit 2 v); *written when anything moved. The code
// of a singular edge reached: 1 umin, 3 umax, 4 vmin, 2 vmax, else 0.
int rmapull_edge_snap(const rma_pullback_rec *rec, const double *P, double *uv, double d, bool exact, int dirs,
                      bool *written)
{
    int snap[2] = {0, 0}; // 1 to a, 2 to b
    for (int k = 0; k < 2; ++k) {
        if (!(dirs & (1 << k)))
            continue;
        // A closed direction gets twice the distance, unless the caller says d was already cut
        // down for a tiny curve.
        double tol = d * ((rmapull_form(rec, k) && !exact) ? 2.0 : 1.0);
        const double c = uv[k], a = rec->dom[k], b = rec->dom[k + 2];
        const bool near_a = std::fabs(c - a) <= std::fabs(c - b);
        // Within 1e-8 of an edge in parameter the snap is taken without evaluating the surface, so
        // it holds even where the 3D tests below could not decide.
        if (near_a && std::fabs(c - a) <= 1e-8) {
            snap[k] = 1;
            continue;
        }
        if (!near_a && std::fabs(c - b) <= 1e-8) {
            snap[k] = 2;
            continue;
        }
        double Ma[3], Mb[3], q[2] = {uv[0], uv[1]};
        q[k] = a;
        if (!rmapull_S(rec, q[0], q[1], Ma))
            continue;
        q[k] = b;
        if (!rmapull_S(rec, q[0], q[1], Mb))
            continue;
        // On a narrow open surface the tolerance must not reach from one edge to the other. With
        // tol 0.01 and edges 0.02 apart it drops to 0.002.
        const double ab = rmapull_d3(Ma, Mb);
        if (!rmapull_form(rec, k) && ab < 10.0 * tol)
            tol = ab / 10.0;
        const double pa = rmapull_d3(P, Ma), pb = rmapull_d3(P, Mb);
        // The point has to be more than twice as near to one edge as to the other, both in 3D and
        // in parameter. Where both edges map to the same point pa equals pb, neither test can
        // pass, and the 1e-8 test above is the one that snaps.
        if (pa < pb / 2.0 && std::fabs(c - a) < std::fabs(c - b) / 2.0 && pa < tol)
            snap[k] = 1;
        else if (pb < pa / 2.0 && std::fabs(c - b) < std::fabs(c - a) / 2.0 && pb < tol)
            snap[k] = 2;
    }
    bool wu = snap[0] != 0, wv = snap[1] != 0;
    // Near a collapsed edge the whole edge is one 3D point, so closeness there says nothing about
    // the other coordinate. That coordinate is left free for cwm_pullback_P_and_T to infer; u is
    // examined first when both edges collapse.
    if (wu && wv) {
        if (rmapull_sing(rec, 0, snap[0])) {
            wv = false;
        } else if (rmapull_sing(rec, 1, snap[1])) {
            wu = false;
        }
    }
    if (wu)
        uv[0] = snap[0] == 1 ? rec->dom[0] : rec->dom[2];
    if (wv)
        uv[1] = snap[1] == 1 ? rec->dom[1] : rec->dom[3];
    if (written)
        *written = wu || wv;
    // A code is returned just for a singular edge. A snap onto an ordinary edge shows up in
    // *written and in uv, with result 0.
    if (wu && rmapull_sing(rec, 0, snap[0]))
        return snap[0] == 1 ? 1 : 3;
    if (wv && rmapull_sing(rec, 1, snap[1]))
        return snap[1] == 1 ? 4 : 2;
    return 0;
}

void rmapull_knot_snap(const rma_pullback_rec *rec, double *uv)
{
    uv[0] = nux_srf_adjust_u_param(rec->srf, uv[0], 1e-7);
    uv[1] = nux_srf_adjust_v_param(rec->srf, uv[1], 1e-7);
}

// Point and unit tangent of the curve at t from the given side.
bool rmapull_curve(const rma_pullback_rec *rec, double t, int side, double *P, double *T)
{
    return nux_eval1_0tk(t, rec->crv, side, P, T, nullptr) >= 0;
}

// Length of the curve's whole parameter domain, not arc length and not t1 - t0. It is 0 when the
// domain cannot be read, which makes cwm_pullback_P_and_T skip its probes.
double rmapull_curve_len(const rma_pullback_rec *rec)
{
    double d[2];
    return nux_domain(rec->crv, d) == 0 ? d[1] - d[0] : 0.0;
}

// Snapping tolerance for a curve: a tenth of a tiny curve's box diagonal.
double rmapull_snap_tol(const rma_pullback_rec *rec, bool *exact)
{
    *exact = false;
    double d = rec->tol;
    double dom[2], lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    if (rec->crv && nux_domain(rec->crv, dom) == 0) {
        // The box comes from 17 evenly spaced samples. If one fails to evaluate, the plain
        // tolerance is returned and exact stays false.
        for (int i = 0; i <= 16; ++i) {
            double P[3];
            if (nux_eval1_0(dom[0] + (dom[1] - dom[0]) * i / 16.0, rec->crv, P) < 0)
                return d;
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::fmin(lo[k], P[k]);
                hi[k] = std::fmax(hi[k], P[k]);
            }
        }
        const double diag = rmapull_d3(lo, hi);
        // With tol 0.01 and a diagonal of 0.05 the result is 0.005 and exact is set, so that a
        // snap cannot swallow a good part of the curve. A diagonal of 0.1 or more keeps tol.
        if (diag < 10.0 * rec->tol) {
            d = diag / 10.0;
            *exact = true;
        }
    }
    return d;
}

// The one side code that stands for both directions of a point, with the coordinate it came from,
// so that the caller knows which coordinate to flip.
struct RmapullCombined {
    int code;
    int coord; // 0 u, 1 v, -1 none
};

// Merges the u and v side codes. A direction off its seam yields to the other, then running along
// a seam (3) wins, then the code S, with u before v. S marks the wrong side: 2 for a start, whose
// tangent leaves the domain, and 1 for an end, whose forward tangent enters it. U = 1, V = 2, S =
// 2 gives code 2 on v.
RmapullCombined rmapull_combine(int U, int V, int S)
{
    if (U == 0)
        return {V, V ? 1 : -1};
    if (V == 0)
        return {U, 0};
    if (U == 3)
        return {3, 0};
    if (V == 3)
        return {3, 1};
    if (U == S)
        return {S, 0};
    if (V == S)
        return {S, 1};
    return {U, 0};
}

// An end of the curve while it is set up: (u, v), (du, dv), 3D point and
// tangent, side codes.
struct RmapullEnd {
    // uv and duv are what the fitter receives. P and T come from the curve and stay fixed, so the
    // pullback can be repeated after uv moves to its twin.
    double uv[2], duv[2], P[3], T[3];
    int cu, cv;
    // Set when the caller supplied uv. Twin moves skip such an end; the half-domain check in
    // rma_pullback_guts may still move it and then reports outcome 1.
    bool given;
};

// Must be called again after uv or duv changes, since the stored codes are not updated by
// themselves.
void rmapull_codes(rma_pullback_rec *rec, RmapullEnd &e) { nux_q_seam_P_and_T(rec, e.uv, e.duv, &e.cu, &e.cv); }

// Corner rules: the given end g lies on both seams; set the computed c.
void rmapull_corner(const rma_pullback_rec *rec, const RmapullEnd &g, RmapullEnd &c, bool g_is_end)
{
    int ag = 0, bg = 0, ac = 0, bc = 0;
    double tw[2];
    // The cast just meets the signature: nux_q_seam_P reads the record and does not write to it.
    nux_q_seam_P(const_cast<rma_pullback_rec *>(rec), g.uv, tw, &ag, &bg);
    nux_q_seam_P(const_cast<rma_pullback_rec *>(rec), c.uv, tw, &ac, &bc);
    const double *d = rec->dom;
    if (g_is_end) {
        // Equal flags mean the min-min or max-max corner. On a unit domain, end (0, 0) with
        // computed start (1, 0) moves the start to (0, 1), so the pcurve runs down the u = 0 side
        // instead of shrinking to a point.
        if (ag == bg) {
            if (ac != 0 && ac != ag)
                c.uv[0] = g.uv[0];
            if (bc == bg)
                c.uv[1] = ag == 1 ? d[3] : d[1];
        } else {
            if (bc != 0 && bc != bg)
                c.uv[1] = g.uv[1];
            if (ac == ag)
                c.uv[0] = bg == 1 ? d[2] : d[0];
        }
    } else {
        // The mirror case for a given start. Start (0, 0) with computed end (0, 1) moves the end
        // to (1, 0), and the pcurve runs along v = 0 in rising u.
        if (ag == bg) {
            if (bc != 0 && bc != bg)
                c.uv[1] = g.uv[1];
            if (ac == ag)
                c.uv[0] = ag == 1 ? d[2] : d[0];
        } else {
            if (ac != 0 && ac != ag)
                c.uv[0] = g.uv[0];
            if (bc == bg)
                c.uv[1] = bg == 1 ? d[1] : d[3];
        }
    }
}

// ---- Fitter callbacks ----

struct RmapullCtx {
    // Has to stay the first member: rmapull_eval casts the fitter's rma_fitter_ctx pointer back to
    // RmapullCtx to reach the record.
    rma_fitter_ctx base;
    rma_pullback_rec *rec;
};

struct RmapullData {
    NUX_SURFACE *srf;
    void *crv;
    double tol2;
};

// Pulls back the curve point at ts[0], between the parameter points Pl and Pr, and writes its (u,
// v) to Ps and its direction to Ts. A failed curve evaluation or pullback gives -1.
int rmapull_eval(rma_fitter_ctx *ctx, int depth, int, void *, int, const int *, const double *, const double *Pl,
                 const double *, const double *, const double *Pr, const double *, double *ts, double *Ps,
                 double *Ts)
{
    rma_pullback_rec *rec = reinterpret_cast<RmapullCtx *>(ctx)->rec;
    double P[3], T[3];
    if (!rmapull_curve(rec, ts[0], 1, P, T))
        return -1;
    const double mid[2] = {0.5 * (Pl[0] + Pr[0]), 0.5 * (Pl[1] + Pr[1])};
    double uv[2] = {mid[0], mid[1]}, duv[2] = {0.0, 0.0};
    // Deeper in the subdivision, and on a surface without poles, the first attempt has uv preset
    // to the middle of the neighbours. A negative result falls through to the call with guess 0;
    // success returns at once and skips the seam choice below.
    if (depth > 1 && rec->srf->poleu == 0 && rec->srf->polev == 0 &&
        rma_pullback_P_and_T_guts(rec, P, T, 40, uv, duv) >= 0) {
        std::memcpy(Ps, uv, sizeof uv);
        std::memcpy(Ts, duv, sizeof duv);
        return 0;
    }
    if (rma_pullback_P_and_T_guts(rec, P, T, 0, uv, duv) < 0)
        return -1;
    double tw[2];
    int fu = 0, fv = 0;
    // A point on a seam has two images, and the one nearer the neighbours' middle is kept. With
    // neighbours at u 0.9 and 1.0 on [0, 1], a pullback to u = 0 becomes 1, since 0.05 is less
    // than 0.95. Otherwise the pcurve would jump across the domain.
    if (nux_q_seam_P(rec, uv, tw, &fu, &fv)) {
        if (fu && std::fabs(tw[0] - mid[0]) < std::fabs(uv[0] - mid[0]))
            uv[0] = tw[0];
        if (fv && std::fabs(tw[1] - mid[1]) < std::fabs(uv[1] - mid[1]))
            uv[1] = tw[1];
    }
    std::memcpy(Ps, uv, sizeof uv);
    std::memcpy(Ts, duv, sizeof duv);
    return 0;
}

// Compares the two parameter points by their distance on the surface, because equal steps in (u,
// v) can be very different lengths in 3D. A failed evaluation counts as out of tolerance.
int rmapull_test(rma_fitter_ctx *ctx, int, int, void *data, int, const int *, const double *Ps, const double *Pb)
{
    const RmapullData *d = static_cast<const RmapullData *>(data);
    double A[3], B[3];
    if (nux_eval2_0(Ps[0], Ps[1], d->srf, A) < 0 || nux_eval2_0(Pb[0], Pb[1], d->srf, B) < 0)
        return 1;
    const double e = rmapull_d3(A, B);
    return e * e > d->tol2;
}

// The last control point (noden carries the end knot).
const double *rmapull_last_pw(const NUX_SPLINE *bs)
{
    const NUX_CNODE *nd = bs->noden;
    for (int i = 1; i < bs->m && nd->next && nd->next->Pw; ++i)
        nd = nd->next;
    return nd->Pw;
}

} // namespace

extern "C" {

NUX_SURFACE *rma_surface_of(void *obj)
{
    if (!obj)
        return nullptr;
    switch (nux_id_object(obj)) {
    case NUX_SURFACE_ID:
        return static_cast<NUX_SURFACE *>(obj);
    case NUX_FACE_ID: {
        void *s = static_cast<NUX_FACE *>(obj)->srf;
        return s && nux_id_object(s) == NUX_SURFACE_ID ? static_cast<NUX_SURFACE *>(s) : nullptr;
    }
    case NUX_SHELL_ID: {
        NUX_FACE *f = static_cast<NUX_SHELL *>(obj)->face0;
        // A next pointer that is null or leads back to the face itself both count as a single
        // face; a second face makes the surface ambiguous and gives null.
        if (!f || (f->next && f->next != f))
            return nullptr;
        return rma_surface_of(f);
    }
    default:
        return nullptr;
    }
}

int nux_q_seam_P(rma_pullback_rec *rec, const double *uv, double *twin, int *fu, int *fv)
{
    int f[2] = {0, 0};
    if (rec && rec->srf && uv) {
        for (int k = 0; k < 2; ++k) {
            if (!rmapull_form(rec, k))
                continue;
            const double c = uv[k], a = rec->dom[k], b = rec->dom[k + 2];
            if (std::fabs(c - a) <= NUX_tol_knot)
                f[k] = 1;
            else if (std::fabs(c - b) <= NUX_tol_knot)
                f[k] = 2;
            if (f[k])
                continue;
            // Off the knot tolerance a point still counts as on the seam when it lies within 0.1%
            // of the range and its surface point is within reach of the seam's. On [0, 10] the
            // first limit is 0.01. rma_pullback_guts lowers seam_reach for tiny curves; zero or
            // less means 2 * tol.
            const double r = b - a, reach = rec->seam_reach > 0.0 ? rec->seam_reach : 2.0 * rec->tol;
            double S[3], M[3], q[2] = {uv[0], uv[1]};
            if (std::fabs(c - a) <= 0.001 * r) {
                q[k] = a;
                if (rmapull_S(rec, uv[0], uv[1], S) && rmapull_S(rec, q[0], q[1], M) &&
                    rmapull_d3(S, M) <= reach)
                    f[k] = 1;
            } else if (std::fabs(c - b) <= 0.001 * r) {
                q[k] = b;
                if (rmapull_S(rec, uv[0], uv[1], S) && rmapull_S(rec, q[0], q[1], M) &&
                    rmapull_d3(S, M) <= reach)
                    f[k] = 2;
            }
        }
    }
    // Coordinates that are off a seam are copied unchanged. A flagged one becomes the exact
    // opposite edge, even when the input was merely near its own edge.
    if (twin && uv) {
        twin[0] = uv[0];
        twin[1] = uv[1];
        for (int k = 0; k < 2; ++k)
            if (f[k])
                twin[k] = f[k] == 1 ? rec->dom[k + 2] : rec->dom[k];
    }
    if (fu)
        *fu = f[0];
    if (fv)
        *fv = f[1];
    return (f[0] || f[1]) ? 1 : 0;
}

void nux_q_seam_P_and_T(rma_pullback_rec *rec, const double *uv, const double *duv, int *cu, int *cv)
{
    int f[2] = {0, 0}, c[2] = {0, 0};
    if (rec && uv && duv && nux_q_seam_P(rec, uv, nullptr, &f[0], &f[1])) {
        // Half the shorter side of the domain keeps a step with |duv[k]| up to 1 from crossing to
        // the far edge. On [0, 1] x [0, 4] h is 0.5: from u = 1, du = 0.8 reaches 1.4 and gives 2,
        // while du = -0.8 reaches 0.6 and gives 1.
        const double h = 0.5 * std::fmin(rec->dom[2] - rec->dom[0], rec->dom[3] - rec->dom[1]);
        for (int k = 0; k < 2; ++k) {
            if (!f[k])
                continue;
            if (std::fabs(duv[k]) < 0.01) {
                c[k] = 3;
                continue;
            }
            const double x = uv[k] + h * duv[k];
            c[k] = (x < rec->dom[k] || x > rec->dom[k + 2]) ? 2 : 1;
        }
    }
    if (cu)
        *cu = c[0];
    if (cv)
        *cv = c[1];
}

int cwm_ensure_uv_on_proper_seam(rma_pullback_rec *rec, int from_start, double t0, double t1, double *uv)
{
    double tw[2];
    int fu = 0, fv = 0;
    if (!rec || !uv || !rec->crv || !nux_q_seam_P(rec, uv, tw, &fu, &fv))
        return 0;
    double puv[2] = {0.0, 0.0};
    bool have = false;
    static const double rmapull_probe_fracs[2] = {0.01, 0.1};
    // The 1% probe is preferred as the closest to the end. If it snaps onto an edge it cannot show
    // a side well, so the 10% probe replaces it, whether or not that one snaps too.
    for (double frac : rmapull_probe_fracs) {
        const double tp = from_start ? t0 + frac * (t1 - t0) : t1 - frac * (t1 - t0);
        double P[3];
        if (nux_eval1_0(tp, rec->crv, P) < 0)
            return 0;
        double q[2] = {0.0, 0.0};
        if (rma_pullback_P_and_T_guts(rec, P, nullptr, 0, q, nullptr) < 0)
            return 0;
        bool moved = false;
        rmapull_edge_snap(rec, P, q, rec->tol, true, 3, &moved);
        puv[0] = q[0];
        puv[1] = q[1];
        have = true;
        if (!moved)
            break;
    }
    if (!have)
        return 0;
    rmapull_knot_snap(rec, puv);
    int pu = 0, pv = 0;
    bool cand[2] = {false, false};
    // A probe off the seams may decide each seam coordinate of uv. A probe that is itself on a
    // seam helps just at a corner: if it follows the v seam it can still settle u, and the other
    // way round.
    if (!nux_q_seam_P(rec, puv, nullptr, &pu, &pv)) {
        cand[0] = fu != 0 && rmapull_form(rec, 0);
        cand[1] = fv != 0 && rmapull_form(rec, 1);
    } else {
        if (!(fu && fv))
            return 0;
        cand[0] = pv && !pu;
        cand[1] = pu && !pv;
    }
    int moved = 0;
    // The twin is taken when it is strictly nearer the probe. With u = 0, twin 1 and the probe at
    // 0.95, u becomes 1; a tie leaves uv alone.
    for (int k = 0; k < 2; ++k)
        if (cand[k] && std::fabs(tw[k] - puv[k]) < std::fabs(uv[k] - puv[k])) {
            uv[k] = tw[k];
            moved = 1;
        }
    return moved;
}

int cwm_pullback_P_and_T(rma_pullback_rec *rec, const double *P, const double *T, double t0, double t1, int end,
                         int guess, double *uv, double *duv)
{
    if (!rec || !rec->srf || !P || !uv)
        return -1;
    double w[2] = {uv[0], uv[1]}, dw[2] = {0.0, 0.0};
    int r = rma_pullback_P_and_T_guts(rec, P, T, guess, w, dw);
    if (r == -1 || r == -2)
        return r;
    int code = r;
    if (r == 0) {
        // A negative guess means uv is the caller's and is kept. Here, as in the later exits, duv
        // is the only output then.
        if (guess < 0) {
            if (duv) {
                duv[0] = dw[0];
                duv[1] = dw[1];
            }
            return 0;
        }
        bool exact = false, moved = false;
        const double d = rmapull_snap_tol(rec, &exact);
        const double before[2] = {w[0], w[1]};
        // The order matters: the edge snap can put the point on a seam, the side is chosen for
        // that snapped point, and the direction is computed again afterwards because it belongs to
        // the final (u, v).
        code = rmapull_edge_snap(rec, P, w, d, exact, 3, &moved);
        rmapull_knot_snap(rec, w);
        if ((rec->srf->formu || rec->srf->formv) && rec->crv)
            cwm_ensure_uv_on_proper_seam(rec, end == 0, t0, t1, w);
        if (w[0] != before[0] || w[1] != before[1])
            rma_pullback_P_and_T_guts(rec, P, T, -1, w, dw);
        if (code == 0) {
            uv[0] = w[0];
            uv[1] = w[1];
            if (duv) {
                duv[0] = dw[0];
                duv[1] = dw[1];
            }
            return 0;
        }
    } else if (r == -3) {
        const int e = nux_q_srf_sing_uv(rec->srf, w[0], w[1]);
        // Translates the side index to the codes of rmapull_edge_snap: 0 to 4 (vmin), 1 to 3
        // (umax), 2 to 2 (vmax), 3 to 1 (umin). An index outside 0 to 3 leaves code at -3, which
        // is handled after the probes.
        static const int rmapull_edge_code[4] = {4, 3, 2, 1};
        if (e >= 0 && e <= 3)
            code = rmapull_edge_code[e];
    }
    // Probe into the curve for the free coordinate.
    const double L = rmapull_curve_len(rec);
    double pu[2] = {0.0, 0.0}, pd[2] = {0.0, 0.0};
    bool found = false;
    int last = -1;
    if (rec->crv && L > 0.0) {
        // The step doubles from 0.0001 to 0.4096 of the curve's domain, 13 probes at most, until a
        // pullback returns 0. Starting small keeps the probe's direction close to the one at the
        // end.
        for (double f = 1e-4; f < 0.5; f *= 2.0) {
            const double tp = end == 0 ? t0 + f * L : t1 - f * L;
            double Q[3], D[3];
            if (!rmapull_curve(rec, tp, 1, Q, D))
                break;
            double q[2] = {0.0, 0.0}, dq[2] = {0.0, 0.0};
            last = rma_pullback_P_and_T_guts(rec, Q, D, 0, q, dq);
            if (last == -1 || last == -2)
                break;
            pu[0] = q[0];
            pu[1] = q[1];
            pd[0] = dq[0];
            pd[1] = dq[1];
            if (last == 0) {
                found = true;
                break;
            }
        }
        if (!found && last == 5)
            found = true;
    }
    // Without a usable probe the free coordinate stays as the first pullback and the snap left it,
    // and the code is returned so that the caller can tell.
    if (!found) {
        if (guess >= 0) {
            uv[0] = w[0];
            uv[1] = w[1];
        }
        if (duv) {
            duv[0] = dw[0];
            duv[1] = dw[1];
        }
        return code;
    }
    const double *d = rec->dom;
    if (code == 1 || code == 3 || code == 4 || code == 2) {
        // k: the coordinate fixed by the singular edge, o: the free one,
        // extrapolated along the probe's tangent to the edge.
        const int k = (code == 1 || code == 3) ? 0 : 1, o = 1 - k;
        const double e = (code == 1 || code == 4) ? d[k] : d[k + 2];
        // The probe runs nearly parallel to the edge, and dividing by pd[k] would throw the free
        // coordinate far off. The probe's own value is used instead.
        if (std::fabs(pd[k]) < 1e-4) {
            w[k] = e;
            w[o] = pu[o];
            if (guess >= 0) {
                uv[0] = w[0];
                uv[1] = w[1];
            }
            if (duv) {
                duv[0] = dw[0];
                duv[1] = dw[1];
            }
            return code;
        }
        // Follows the probe's tangent to the edge. For the edge v = 0, probe (0.3, 0.1) and
        // direction (0.6, 0.8) give u = 0.3 - 0.6 * 0.1 / 0.8 = 0.225.
        double x = pu[o] + pd[o] * (e - pu[k]) / pd[k];
        // On a closed free direction a value within 0.1% of the range from a seam is put on it; on
        // an open one the margin is 0 and the tests just clamp to the domain.
        const double m = rmapull_form(rec, o) ? 0.001 * (d[o + 2] - d[o]) : 0.0;
        if (x < d[o] + m)
            x = d[o];
        if (x > d[o + 2] - m)
            x = d[o + 2];
        w[k] = e;
        w[o] = o ? nux_srf_adjust_v_param(rec->srf, x, 1e-7) : nux_srf_adjust_u_param(rec->srf, x, 1e-7);
    } else if (code == 5) {
        // When the direction is mainly along v, u is the unreliable coordinate and comes from the
        // probe. The snap is then limited to v, so the new u is not disturbed. The next test does
        // the same with u and v exchanged.
        if (rec->srf->polev && std::fabs(dw[1]) > 0.7) {
            w[0] = pu[0];
            rmapull_edge_snap(rec, P, w, rec->tol, false, 2, nullptr);
        }
        if (rec->srf->poleu && std::fabs(dw[0]) > 0.7) {
            w[1] = pu[1];
            rmapull_edge_snap(rec, P, w, rec->tol, false, 1, nullptr);
        }
    } else if (code == -3) {
        w[0] = pu[0];
        w[1] = pu[1];
        if (rec->srf->mu == 1 && rec->srf->formu)
            rmapull_edge_snap(rec, P, w, rec->tol, false, 1, nullptr);
        if (rec->srf->mv == 1 && rec->srf->formv)
            rmapull_edge_snap(rec, P, w, rec->tol, false, 2, nullptr);
    }
    // w is now fixed, so this call with guess -1 serves for the direction and the result code that
    // belong to it.
    const int rr = rma_pullback_P_and_T_guts(rec, P, T, -1, w, dw);
    if (guess >= 0) {
        uv[0] = w[0];
        uv[1] = w[1];
    }
    if (duv) {
        duv[0] = dw[0];
        duv[1] = dw[1];
    }
    return rr;
}

int rma_pullback_guts(rma_pullback_rec *rec, double t0, const double *uv0, const double *duv0, double t1,
                      const double *uv1, const double *duv1, int max_depth, NUX_SPLINE **out, int seam_fail,
                      int *outcome)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (outcome)
        *outcome = 0;
    double cd[2];
    // Also fills rec->dom, which the snap, seam and corner helpers read; they must not run before
    // this.
    if (!rec || !rec->srf || !rec->crv || rec->srf->dim != 3 || nux_dim(rec->crv) != 3 ||
        nux_domain(rec->crv, cd) != 0 || nux_domain(rec->srf, rec->dom) != 0)
        return -1;
    t0 = std::fmin(std::fmax(t0, cd[0]), cd[1]);
    t1 = std::fmin(std::fmax(t1, cd[0]), cd[1]);
    if (!(t1 > t0))
        return -1;
    const double tm = 0.5 * (t0 + t1);
    // A curve shorter than the seam test's reach would have an end near the
    // seam moved onto it, past the other end (a 0.0117 arc ending on the
    // seam at 0.01 was turned back on itself): its ends are taken for seam
    // points only as near as the end snap allows.
    struct SeamReach {
        // The destructor puts the caller's seam_reach back on each return path, including the
        // early failures below.
        rma_pullback_rec *rec;
        double was;
        ~SeamReach() { rec->seam_reach = was; }
    } keep{rec, rec->seam_reach};
    {
        bool exact = false;
        const double d = rmapull_snap_tol(rec, &exact);
        // The reach is lowered, never raised: a smaller positive value set by the caller stays.
        if (exact && (rec->seam_reach <= 0.0 || d < rec->seam_reach))
            rec->seam_reach = d;
    }

    RmapullEnd S{}, E{};
    RmapullEnd *ends[2] = {&S, &E};
    const double *guv[2] = {uv0, uv1}, *gduv[2] = {duv0, duv1};
    const double tt[2] = {t0, t1};
    for (int k = 0; k < 2; ++k) {
        RmapullEnd &e = *ends[k];
        e.given = guv[k] != nullptr;
        // The start is evaluated from the right and the end from the left, so at a kink the
        // tangent belongs to the piece inside [t0, t1].
        if (!rmapull_curve(rec, tt[k], k == 0 ? 1 : -1, e.P, e.T))
            return -1;
        if (guv[k] && gduv[k]) {
            std::memcpy(e.uv, guv[k], sizeof e.uv);
            std::memcpy(e.duv, gduv[k], sizeof e.duv);
        } else {
            e.uv[0] = guv[k] ? guv[k][0] : 0.0;
            e.uv[1] = guv[k] ? guv[k][1] : 0.0;
            // With a given uv, guess -1 fills in the direction and leaves uv untouched. A
            // direction given without a point replaces the computed one just below.
            if (cwm_pullback_P_and_T(rec, e.P, e.T, t0, t1, k, guv[k] ? -1 : 0, e.uv, e.duv) < 0)
                return -1;
            if (gduv[k])
                std::memcpy(e.duv, gduv[k], sizeof e.duv);
        }
        rmapull_codes(rec, e);
    }
    // Middle.
    RmapullEnd M{};
    if (!rmapull_curve(rec, tm, 1, M.P, M.T) || rma_pullback_P_and_T_guts(rec, M.P, M.T, 0, M.uv, M.duv) < 0)
        return -1;
    // If an end runs along a seam, the middle is snapped as well; a small offset from the edge
    // would otherwise hide that the whole curve follows the seam.
    if (S.cu == 3 || S.cv == 3 || E.cu == 3 || E.cv == 3)
        rmapull_edge_snap(rec, M.P, M.uv, rec->tol, false, 3, nullptr);
    rmapull_knot_snap(rec, M.uv);
    rmapull_codes(rec, M);
    int mcode = M.cu ? M.cu : M.cv;

    RmapullCombined sc = rmapull_combine(S.cu, S.cv, 2), ec = rmapull_combine(E.cu, E.cv, 1);
    // An end on the wrong side of its seam moves to its twin.
    for (int k = 0; k < 2; ++k) {
        RmapullEnd &e = *ends[k];
        RmapullCombined &c = k == 0 ? sc : ec;
        // Code 2 at the start or 1 at the end means the pcurve would lie outside the domain next
        // to that end. The point moves to its twin, and its direction and codes are then computed
        // again.
        if (e.given || c.code != (k == 0 ? 2 : 1) || c.coord < 0)
            continue;
        double tw[2];
        nux_q_seam_P(rec, e.uv, tw, nullptr, nullptr);
        e.uv[c.coord] = tw[c.coord];
        double dw[2];
        if (rma_pullback_P_and_T_guts(rec, e.P, e.T, -1, e.uv, dw) >= 0 && !gduv[k])
            std::memcpy(e.duv, dw, sizeof dw);
        rmapull_codes(rec, e);
        c = rmapull_combine(e.cu, e.cv, k == 0 ? 2 : 1);
    }

    // Seam fix-up.
    int oc = 0;
    if (sc.code && mcode && ec.code && S.given && E.given) {
        int fu = 0, fv = 0;
        nux_q_seam_P(rec, S.uv, nullptr, &fu, &fv);
        if (fu)
            M.uv[0] = S.uv[0];
        else if (fv)
            M.uv[1] = S.uv[1];
    }
    if (sc.code == 3 && mcode == 3 && ec.code == 3) {
        oc = 2;
        // With one end given, its seam coordinate decides the side for the middle and the other
        // end. A given end on both seams leaves open which one the curve follows, so the corner
        // rules settle it.
        if (S.given != E.given) {
            RmapullEnd &g = S.given ? S : E;
            RmapullEnd &c = S.given ? E : S;
            int ag = 0, bg = 0;
            nux_q_seam_P(rec, g.uv, nullptr, &ag, &bg);
            if (ag && !bg) {
                c.uv[0] = M.uv[0] = g.uv[0];
            } else if (bg && !ag) {
                c.uv[1] = M.uv[1] = g.uv[1];
            } else if (ag && bg) {
                rmapull_corner(rec, g, c, &g == &E);
            }
            rmapull_codes(rec, c);
            if (&c == &S)
                sc = rmapull_combine(S.cu, S.cv, 2);
            else
                ec = rmapull_combine(E.cu, E.cv, 1);
        } else if (!S.given && !E.given) {
            int fu = 0, fv = 0;
            nux_q_seam_P(rec, M.uv, nullptr, &fu, &fv);
            if (fu) {
                // With neither end given, the side follows the direction of travel: falling v goes
                // on umin and rising v on umax, falling u on vmax and rising u on vmin. S at v =
                // 0.2 and E at v = 0.8 gives umax.
                const double u = E.uv[1] <= S.uv[1] ? rec->dom[0] : rec->dom[2];
                S.uv[0] = M.uv[0] = E.uv[0] = u;
            } else if (fv) {
                const double v = E.uv[0] <= S.uv[0] ? rec->dom[3] : rec->dom[1];
                S.uv[1] = M.uv[1] = E.uv[1] = v;
            }
        }
    } else if (sc.code && ec.code && (!S.given || !E.given)) {
        for (int k = 0; k < 2; ++k) {
            RmapullEnd &e = *ends[k];
            // Both ends are on seams but the curve does not follow one, so a point 10% of the way
            // to the middle shows the side. On [0, 1], an end at u = 0 with the probe at 0.93
            // moves to u = 1.
            const double tp = tt[k] + 0.1 * (tm - tt[k]);
            double P[3], q[2] = {0.0, 0.0};
            if (nux_eval1_0(tp, rec->crv, P) < 0 || rma_pullback_P_and_T_guts(rec, P, nullptr, 0, q, nullptr) < 0)
                continue;
            bool moved = false;
            for (int d = 0; d < 2; ++d) {
                if (!rmapull_form(rec, d))
                    continue;
                const double half = 0.5 * (rec->dom[d] + rec->dom[d + 2]);
                if ((e.uv[d] < half) != (q[d] < half)) {
                    e.uv[d] = q[d] < half ? rec->dom[d] : rec->dom[d + 2];
                    moved = true;
                }
            }
            if (moved) {
                rmapull_codes(rec, e);
                if (e.given)
                    oc = 1;
            }
        }
    }
    // Written before the refusal below, so a caller that sets seam_fail can tell a curve along a
    // seam from other failures.
    if (outcome)
        *outcome = oc;
    if (seam_fail && oc == 2)
        return -1;

    RmapullCtx ctx{{rmapull_eval, rmapull_test}, rec};
    RmapullData data{rec->srf, rec->crv, rec->tol * rec->tol};
    const int dims[1] = {2};
    const double lo[2] = {rec->dom[0], rec->dom[1]}, hi[2] = {rec->dom[2], rec->dom[3]};
    const double ta[1] = {t0}, tmid[1] = {tm}, tb[1] = {t1};
    rma_fitter_state st;
    rma_fitter_record_init(&st);
    NUX_SPLINE *res[1] = {nullptr};
    const int r = rma_fitter_guts(&ctx.base, &data, 1, dims, lo, hi, ta, S.uv, S.duv, tmid, M.uv, M.duv, tb, E.uv,
                                  E.duv, max_depth, 0, res, &st);
    if (res[0]) {
        NUX_SPLINE *bs = res[0];
        rma_improve_bs(bs, 0, 0, 1, 2.0 * NUX_tol_knot);
        // A straight result is replaced by a two-point spline on the same domain. The fitted
        // spline is deleted after the new one exists, so a failed construction still returns the
        // fit.
        if (bs->m > 1 && rma_is_line_segment(bs, 2.0 * NUX_tol_knot) == 1) {
            double kn[2], pts[4];
            if (nux_domain(bs, kn) == 0) {
                std::memcpy(pts, bs->node0->Pw, 2 * sizeof(double));
                std::memcpy(pts + 2, rmapull_last_pw(bs), 2 * sizeof(double));
                int err = 0;
                NUX_SPLINE *line = nux_bs_array(1, 1, kn, 0, pts, 2, 0, &err);
                if (line) {
                    nux_delete(reinterpret_cast<void **>(&bs));
                    bs = line;
                }
            }
        }
        if (oc == 1)
            nux_bs_dir_rev(bs);
        *out = bs;
    }
    return r;
}

int rma_pullback(void *srf_or_face, void *crv, double t0, const double *uv0, const double *duv0, double t1,
                 const double *uv1, const double *duv1, double tol, int max_depth, NUX_SPLINE **out)
{
    if (out)
        *out = nullptr;
    NUX_SURFACE *srf = rma_surface_of(srf_or_face);
    if (!srf || !crv || !out)
        return -1;
    rma_pullback_rec rec;
    if (rma_pullback_record_init(&rec, srf) != 0)
        return -1;
    // A tolerance of zero or less keeps the one that the record was initialised with.
    if (tol > 0.0)
        rec.tol = tol;
    rec.crv = crv;
    // Curves along a seam are accepted here and the outcome is dropped; callers that need either
    // call rma_pullback_guts with their own record.
    return rma_pullback_guts(&rec, t0, uv0, duv0, t1, uv1, duv1, max_depth, out, 0, nullptr);
}

} // extern "C"
