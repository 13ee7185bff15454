// Branches of a surface/surface intersection through collapsed sides: the
// side's cone of tangents as a spline, its directions in the other tangent
// plane (one collapsed surface) or shared with the other cone (both).
#include "NurbsKernel/C/ssxana/nux_ssxsing.h"

#include "NurbsKernel/C/curves/nux_arith.h"
#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_zero.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/ssxana/nux_ssxcirc.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

inline double ssxsing_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void ssxsing_cross(const double *a, const double *b, double *c)
{
    const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    c[0] = x;
    c[1] = y;
    c[2] = z;
}
// (a x b) x a
inline void ssxsing_dcross(const double *a, const double *b, double *out)
{
    double t[3];
    ssxsing_cross(a, b, t);
    ssxsing_cross(t, a, out);
}
inline bool ssxsing_unit(const double *a, double *u)
{
    const double l = std::sqrt(ssxsing_dot(a, a));
    if (l == 0.0)
        return false;
    for (int k = 0; k < 3; ++k)
        u[k] = a[k] / l;
    return true;
}
inline void ssxsing_unit2(double a, double b, double *out)
{
    const double l = std::sqrt(a * a + b * b);
    out[0] = l > 0.0 ? a / l : 0.0;
    out[1] = l > 0.0 ? b / l : 0.0;
}
inline int ssxsing_sign(double x) { return x > 0.0 ? 1 : (x < 0.0 ? -1 : 0); }

// Sides 0 and 2 hold v fixed (u runs along), 1 and 3 hold u fixed.
inline bool ssxsing_v_fixed(int side) { return side == 0 || side == 2; }

// The side's fixed parameter: vmin, umax, vmax, umin.
double ssxsing_fixed(const NUX_SURFACE *s, int side)
{
    switch (side) {
    case 0:
        return *s->node0->v;
    case 1:
        return *s->noden->u;
    case 2:
        return *s->noden->v;
    default:
        return *s->node0->u;
    }
}

// (u, v) from the side's fixed parameter and an along-side one.
void ssxsing_uv(const NUX_SURFACE *s, int side, double t, double *uv)
{
    const double f = ssxsing_fixed(s, side);
    uv[0] = ssxsing_v_fixed(side) ? t : f;
    uv[1] = ssxsing_v_fixed(side) ? f : t;
}

// Unit parameter direction from an along-side rate r, inward across the side.
void ssxsing_side_duv(int side, double r, double *duv)
{
    switch (side) {
    case 0:
        ssxsing_unit2(r, 1.0, duv);
        break;
    case 1:
        ssxsing_unit2(-1.0, -r, duv);
        break;
    case 2:
        ssxsing_unit2(-r, -1.0, duv);
        break;
    default:
        ssxsing_unit2(1.0, r, duv);
        break;
    }
}

// Makes current the bispan holding uv that lies on the side of (du, dv)
// at a knot: the one ending there for a negative lean, the one starting
// there for a positive one.
void ssxsing_lean_span(NUX_SURFACE *s, const double *uv, double du, double dv)
{
    nux_find_snode_dir(uv[0], uv[1], du, dv, s);
}

// Second-order partials of the span made current by a search that leans
// into (du, dv) at a knot: S, Su, Sv, Suu, Suv, Svv.
struct SsxsingEval {
    double S[4], Su[4], Sv[4], Suu[4], Suv[4], Svv[4];
    void at(NUX_SURFACE *s, const double *uv, double du, double dv)
    {
        ssxsing_lean_span(s, uv, du, dv);
        double *out[6] = {S, Su, Suu, Sv, Suv, Svv};
        nux_eval_bisp(uv[0], uv[1], 2, 2, s, out);
    }
};

// Current span restored on leaving.
struct SsxsingKeepNode {
    NUX_SURFACE *s;
    NUX_SNODE *n;
    explicit SsxsingKeepNode(NUX_SURFACE *srf) : s(srf), n(srf ? srf->node : nullptr) {}
    ~SsxsingKeepNode()
    {
        if (s)
            s->node = n;
    }
    SsxsingKeepNode(const SsxsingKeepNode &) = delete;
    SsxsingKeepNode &operator=(const SsxsingKeepNode &) = delete;
};

// Appends a zeroed record after *last (starting the list when empty).
NUX_XSS_SING_PT *ssxsing_append(NUX_XSS_SING_PT **first, NUX_XSS_SING_PT **last)
{
    NUX_XSS_SING_PT *r = nux_bld_xss_sing_pt(*last, nullptr);
    if (!*first)
        *first = r;
    *last = r;
    return r;
}

// Distinct interior knots of the spline, ascending.
std::vector<double> ssxsing_inner_knots(const NUX_SPLINE *bs)
{
    std::vector<double> k;
    const double a = *bs->node0->t, b = *bs->noden->t;
    for (const NUX_CNODE *n = bs->node0; n && n != bs->noden; n = n->next) {
        const double t = *n->t;
        if (t > a + NUX_tol_knot && t < b - NUX_tol_knot && (k.empty() || t > k.back() + NUX_tol_knot))
            k.push_back(t);
    }
    return k;
}

// A spline whose first and last control points agree (relative to their
// size): a closed cone of directions.
bool ssxsing_closed(const NUX_SPLINE *bs)
{
    const NUX_CNODE *a = bs->node0, *b = bs->node0;
    while (b->next && b->next->Pw)
        b = b->next;
    double d = 0.0, s = 0.0;
    for (int k = 0; k < bs->dim; ++k) {
        d += (a->Pw[k] - b->Pw[k]) * (a->Pw[k] - b->Pw[k]);
        s += a->Pw[k] * a->Pw[k];
    }
    return a != b && std::sqrt(d) <= NUX_tol_dist * std::max(1.0, std::sqrt(s));
}

// Control-point box of a polynomial spline of dimension 3.
void ssxsing_box(const NUX_SPLINE *bs, double *lo, double *hi)
{
    for (int k = 0; k < 3; ++k) {
        lo[k] = HUGE_VAL;
        hi[k] = -HUGE_VAL;
    }
    for (const NUX_CNODE *n = bs->node0; n && n->Pw; n = n->next)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], n->Pw[k]);
            hi[k] = std::max(hi[k], n->Pw[k]);
        }
}

// Position flag of x against the span [a, b] of a domain [lo, hi].
int ssxsing_pos(double x, double a, double b, double lo, double hi)
{
    if (std::fabs(x - a) <= NUX_tol_knot)
        return std::fabs(a - lo) <= NUX_tol_knot ? -2 : -1;
    if (std::fabs(x - b) <= NUX_tol_knot)
        return std::fabs(b - hi) <= NUX_tol_knot ? 2 : 1;
    return 0;
}

// Position flag of an along-side parameter that is not on an inner knot.
int ssxsing_run_pos(double t, double lo, double hi)
{
    if (t <= lo + NUX_tol_knot)
        return -2;
    if (t >= hi - NUX_tol_knot)
        return 2;
    return 0;
}

// The homogeneous point of a control point (coordinates times the weight
// when stored real) into out; returns its weight (1 when polynomial).
double ssxsing_hom(const double *Pw, int dim, int rat, double *out)
{
    const double w = rat ? Pw[dim] : 1.0;
    for (int k = 0; k < dim; ++k)
        out[k] = rat == 1 ? Pw[k] * w : Pw[k];
    return w;
}

// Rows 0 (on the side) and 1 (next to it) of the control net, walking
// along the side: node (i, j) of row r at position p.
NUX_SNODE *ssxsing_row_node(const NUX_SURFACE *s, int side, int row, int p)
{
    const int ncu = s->nu + s->mu, ncv = s->nv + s->mv;
    switch (side) {
    case 0:
        return nux_snd_ij(s, p, row);
    case 1:
        return nux_snd_ij(s, ncu - 1 - row, p);
    case 2:
        return nux_snd_ij(s, p, ncv - 1 - row);
    default:
        return nux_snd_ij(s, row, p);
    }
}

// Direction-cone data of one collapsed side at an along-side parameter.
struct SsxsingFrame {
    double C[3], M[3], N[3], K1[3], K2[3];
    double uv[2];
};

// Side frame: C the cross derivative (inward on sides 1, 2), M the mixed
// one, N = unit(C x M) (negated on sides 0, 2), K1, K2 the curvature
// vectors of the branch. False when C vanishes.
bool ssxsing_side_frame(NUX_SURFACE *s, int side, double t, int run_lean, SsxsingFrame &f)
{
    ssxsing_uv(s, side, t, f.uv);
    const bool vf = ssxsing_v_fixed(side);
    const double in = (side == 0 || side == 3) ? 1.0 : -1.0;
    SsxsingEval e;
    e.at(s, f.uv, vf ? run_lean : in, vf ? in : run_lean);
    const double *C = vf ? e.Sv : e.Su, *D2 = vf ? e.Svv : e.Suu;
    const double sc = (side == 1 || side == 2) ? -1.0 : 1.0;
    for (int k = 0; k < 3; ++k) {
        f.C[k] = sc * C[k];
        f.M[k] = e.Suv[k];
    }
    const double c2 = ssxsing_dot(f.C, f.C);
    if (c2 == 0.0)
        return false;
    double CM[3];
    ssxsing_cross(f.C, f.M, CM);
    if (!ssxsing_unit(CM, f.N))
        for (int k = 0; k < 3; ++k)
            f.N[k] = 0.0;
    if (side == 0 || side == 2)
        for (int k = 0; k < 3; ++k)
            f.N[k] = -f.N[k];
    double a[3], b[3];
    ssxsing_dcross(f.C, f.M, a);
    ssxsing_dcross(f.C, D2, b);
    const double c4 = c2 * c2;
    for (int k = 0; k < 3; ++k) {
        f.K1[k] = a[k] / c4;
        f.K2[k] = b[k] / c4;
    }
    return true;
}

// Index of the component of largest magnitude (the larger of the largest
// and the smallest component).
int ssxsing_big_comp(const double *v)
{
    int imax = 0, imin = 0;
    for (int k = 1; k < 3; ++k) {
        if (v[k] > v[imax])
            imax = k;
        if (v[k] < v[imin])
            imin = k;
    }
    return std::fabs(v[imax]) >= std::fabs(v[imin]) ? imax : imin;
}

// Along-side rates (a, b) with a K1A - b K1B = K2B - K2A in least squares.
void ssxsing_rates(const SsxsingFrame &fa, const SsxsingFrame &fb, double *a, double *b)
{
    double D[3];
    for (int k = 0; k < 3; ++k)
        D[k] = fb.K2[k] - fa.K2[k];
    const double aa = ssxsing_dot(fa.K1, fa.K1), ab = ssxsing_dot(fa.K1, fb.K1), bb = ssxsing_dot(fb.K1, fb.K1);
    const bool a0 = aa == 0.0, b0 = bb == 0.0;
    if (a0) {
        *a = 0.0;
        *b = 0.0;
        if (!b0) {
            const int j = ssxsing_big_comp(fb.K1);
            *b = -D[j] / fb.K1[j];
        }
        return;
    }
    if (b0) {
        *b = 0.0;
        const int j = ssxsing_big_comp(fa.K1);
        *a = D[j] / fa.K1[j];
        return;
    }
    const double det = aa * bb - ab * ab;
    if (det == 0.0) {
        *a = ssxsing_dot(fa.K1, D) / (2.0 * aa);
        *b = ab != 0.0 ? -ssxsing_dot(fb.K1, D) / (2.0 * -ab) : 0.0;
        return;
    }
    // [aa -ab; -ab bb] (a, b) = (K1A . D, -K1B . D)
    const double ra = ssxsing_dot(fa.K1, D), rb = -ssxsing_dot(fb.K1, D);
    *a = (ra * bb + ab * rb) / det;
    *b = (aa * rb + ab * ra) / det;
}

// The parameters of the two ends of span choices for an along-side
// parameter: one lean inside a span, or both sides of an inner knot.
struct SsxsingLean {
    int n = 0;
    int lean[2];
    int pos[2];
};
SsxsingLean ssxsing_leans(const NUX_SPLINE *T, double t)
{
    SsxsingLean l;
    const double lo = *T->node0->t, hi = *T->noden->t;
    for (double k : ssxsing_inner_knots(T))
        if (std::fabs(t - k) <= NUX_tol_knot) {
            l.n = 2;
            l.lean[0] = -1; // the span ending at the knot
            l.pos[0] = 1;
            l.lean[1] = 1; // the span starting there
            l.pos[1] = -1;
            return l;
        }
    l.n = 1;
    l.lean[0] = t >= hi - NUX_tol_knot ? -1 : 1;
    l.pos[0] = ssxsing_run_pos(t, lo, hi);
    return l;
}

// Intersection parameters (on the first curve, on the second) of two
// splines, which the call takes over.
bool ssxsing_cross_crv(NUX_SPLINE *a, NUX_SPLINE *b, std::vector<double> &sa, std::vector<double> &sb)
{
    NUX_CURVE *ca = nux_crv_bs(a), *cb = nux_crv_bs(b);
    NUX_XCC_HEADER *h = nux_bld_ccxh_eps(ca, cb, NUX_tol_dist, nullptr);
    int st = h ? 0 : 1;
    if (h)
        nux_x_crv_crv_eps(h, &st);
    if (h && !st)
        for (NUX_CCXD_EPS *r = h->ccxd0; r; r = r->next == h->ccxd0 ? nullptr : r->next) {
            sa.push_back(r->s);
            sb.push_back(r->t);
        }
    nux_db_ccxh_eps(&h);
    nux_db_crv(&ca);
    nux_db_crv(&cb);
    return st == 0;
}

// A polynomial spline of dimension dim over the surface's knots along u
// (along_u) or v, control points not set.
NUX_SPLINE *ssxsing_side_knots(NUX_SURFACE *srf, bool along_u, int dim)
{
    NUX_SPLINE *k = along_u ? nux_bld_bs_srf_u(srf, 1) : nux_bld_bs_srf_v(srf, 1);
    if (!k)
        return nullptr;
    NUX_SPLINE *r = nux_bld_bskn(k, dim, nullptr, nullptr, 0, 0, k->form, 0.0);
    nux_db_bs(&k);
    if (r)
        r->next = r->prev = r;
    return r;
}

NUX_SPLINE *ssxsing_copy(NUX_SPLINE *bs)
{
    NUX_SPLINE *r = nux_bld_bskn(bs, bs->dim, nullptr, nullptr, 0, bs->rat, bs->form, 0.0);
    if (!r)
        return nullptr;
    r->next = r->prev = r;
    const int pd = bs->dim + (bs->rat ? 1 : 0);
    for (NUX_CNODE *a = bs->node0, *b = r->node0; a && b && a->Pw && b->Pw; a = a->next, b = b->next)
        std::memcpy(b->Pw, a->Pw, sizeof(double) * static_cast<size_t>(pd));
    return r;
}

// Unit direction of T at t; false when shorter than the distance tolerance.
bool ssxsing_dir_at(NUX_SPLINE *T, double t, double *u)
{
    double P[4];
    nux_eval_bs_0(t, T, P);
    if (ssxsing_dot(P, P) <= NUX_tol_dist2)
        return false;
    return ssxsing_unit(P, u);
}

// Three directions of the cone: start, middle and end, the end replaced by
// the first quarter when the three are collinear. False when degenerate.
bool ssxsing_dirs_flat(NUX_SPLINE *T, double d[3][3])
{
    const double a = *T->node0->t, b = *T->noden->t;
    if (!ssxsing_dir_at(T, a, d[0]) || !ssxsing_dir_at(T, 0.5 * (a + b), d[1]) || !ssxsing_dir_at(T, b, d[2]))
        return false;
    auto collinear = [](const double *p, const double *q, const double *r) {
        double e[3], f[3], c[3];
        for (int k = 0; k < 3; ++k) {
            e[k] = q[k] - p[k];
            f[k] = r[k] - p[k];
        }
        ssxsing_cross(e, f, c);
        const double le = std::sqrt(ssxsing_dot(e, e)), lf = std::sqrt(ssxsing_dot(f, f));
        if (le <= NUX_tol_dist || lf <= NUX_tol_dist)
            return true;
        return std::sqrt(ssxsing_dot(c, c)) <= NUX_tol_ortho * le * lf;
    };
    if (!collinear(d[0], d[1], d[2]))
        return true;
    if (!ssxsing_dir_at(T, a + 0.25 * (b - a), d[2]))
        return false;
    return !collinear(d[0], d[1], d[2]);
}

// Along-side parameters of the directions A's and B's cones share, by the
// circle of A's cone against the plane of B's: pairs (sA, sB). False when
// the cones cannot be told.
bool ssxsing_cone_dirs(NUX_SPLINE *TA, NUX_SPLINE *TB, std::vector<double> &sa, std::vector<double> &sb)
{
    double dA[3][3], dB[3][3];
    if (!ssxsing_dirs_flat(TA, dA) || !ssxsing_dirs_flat(TB, dB))
        return false;
    double Cc[3], r = 0.0, Nc[3], Np[3];
    if (nux_cir_CrN_3pt(dA[0], dA[1], dA[2], 3, Cc, &r, Nc) != 0)
        return false;
    if (nux_nrm_3pt(dB[0], dB[1], dB[2], 3, Np) != 0)
        return false;
    double X[6];
    const int nx = nux_x_circ_ipl(Cc, Nc, r, dB[0], Np, NUX_tol_machsqrt, NUX_tol_dist, X);
    if (nx <= 0)
        return true;
    double lo[3], hi[3];
    ssxsing_box(TB, lo, hi);
    const double s = std::sqrt(ssxsing_dot(hi, hi) + ssxsing_dot(lo, lo));
    const double O[3] = {0, 0, 0};
    for (int i = 0; i < nx && i < 2; ++i) {
        double E[3];
        for (int k = 0; k < 3; ++k)
            E[k] = s * X[3 * i + k];
        // The ray of the common direction against both cones.
        std::vector<double> pa, pb, qa, qb;
        NUX_SPLINE *ta = ssxsing_copy(TA), *tb = ssxsing_copy(TB);
        NUX_SPLINE *la = nux_bs_line_2pt(O, E, 3), *lb = nux_bs_line_2pt(O, E, 3);
        if (!ta || !tb || !la || !lb) {
            nux_db_bs(&ta);
            nux_db_bs(&tb);
            nux_db_bs(&la);
            nux_db_bs(&lb);
            return false;
        }
        const bool okA = ssxsing_cross_crv(ta, la, pa, pb);
        const bool okB = ssxsing_cross_crv(tb, lb, qa, qb);
        if (!okA || !okB)
            return false;
        for (double x : pa)
            for (double y : qa) {
                sa.push_back(x);
                sb.push_back(y);
            }
    }
    return true;
}

} // namespace

extern "C" {

NUX_XSS_SING_PT *nux_bld_xss_sing_pt(NUX_XSS_SING_PT *prev, NUX_XSS_SING_PT *next)
{
    if ((prev && prev->next != next) || (next && next->prev != prev))
        return nullptr;
    auto *r = static_cast<NUX_XSS_SING_PT *>(nux_al_mem(static_cast<int>(sizeof(NUX_XSS_SING_PT))));
    std::memset(r, 0, sizeof *r);
    r->prev = prev;
    r->next = next;
    if (prev)
        prev->next = r;
    if (next)
        next->prev = r;
    return r;
}

int nux_db_xss_sing_pt(void **rec)
{
    if (!rec || !*rec)
        return 1;
    auto *r = static_cast<NUX_XSS_SING_PT *>(*rec);
    if (r->prev)
        r->prev->next = r->next;
    if (r->next)
        r->next->prev = r->prev;
    void *p = r;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_XSS_SING_PT)));
    *rec = nullptr;
    return 0;
}

int nux_db_xss_sing_pt_lst(void **rec)
{
    if (!rec || !*rec)
        return 1;
    auto *r = static_cast<NUX_XSS_SING_PT *>(*rec);
    while (r->prev)
        r = r->prev;
    while (r) {
        NUX_XSS_SING_PT *n = r->next;
        void *p = r;
        nux_db_xss_sing_pt(&p);
        r = n;
    }
    *rec = nullptr;
    return 0;
}

NUX_SPLINE *nux_bs_srf_side_tan(NUX_SURFACE *srf, int side)
{
    if (!srf || !srf->node0 || !srf->noden || side < 0 || side > 3 || srf->dim != 3)
        return nullptr;
    const bool vf = ssxsing_v_fixed(side);
    const int across = vf ? srf->nv + srf->mv : srf->nu + srf->mu;
    const int along = vf ? srf->nu + srf->mu : srf->nv + srf->mv;
    if (across < 2 || along < 1)
        return nullptr;
    const int d = srf->dim;
    const int rat = (srf->ratu || srf->ratv) ? (srf->ratu == -1 || srf->ratv == -1 ? -1 : 1) : 0;
    NUX_SPLINE *T = ssxsing_side_knots(srf, vf, 3);
    if (!T)
        return nullptr;
    // Equal weights across the side: the plain difference of homogeneous
    // points already points along the derivative.
    bool equal_w = true;
    if (rat)
        for (int p = 0; p < along && equal_w; ++p) {
            const NUX_SNODE *a = ssxsing_row_node(srf, side, 0, p), *b = ssxsing_row_node(srf, side, 1, p);
            equal_w = a && b && a->Pw[d] == b->Pw[d];
        }
    if (!rat || equal_w) {
        int p = 0;
        for (NUX_CNODE *c = T->node0; c && c->Pw && p < along; c = c->next, ++p) {
            const NUX_SNODE *a = ssxsing_row_node(srf, side, 0, p), *b = ssxsing_row_node(srf, side, 1, p);
            double P0[3], P1[3];
            ssxsing_hom(a->Pw, d, rat, P0);
            ssxsing_hom(b->Pw, d, rat, P1);
            for (int k = 0; k < 3; ++k)
                c->Pw[k] = P1[k] - P0[k];
        }
        return T;
    }
    // w0 (P1 - P0) - (w1 - w0) P0 over homogeneous rows: the numerator of
    // the rational surface's derivative across the side.
    NUX_SPLINE *P0 = T, *P1 = ssxsing_copy(T);
    NUX_SPLINE *w0 = ssxsing_side_knots(srf, vf, 1), *w1 = ssxsing_side_knots(srf, vf, 1);
    NUX_SPLINE *out = nullptr;
    if (P1 && w0 && w1) {
        NUX_CNODE *c0 = P0->node0, *c1 = P1->node0, *e0 = w0->node0, *e1 = w1->node0;
        for (int p = 0; p < along && c0 && c1 && e0 && e1; ++p) {
            const NUX_SNODE *a = ssxsing_row_node(srf, side, 0, p), *b = ssxsing_row_node(srf, side, 1, p);
            e0->Pw[0] = ssxsing_hom(a->Pw, d, rat, c0->Pw);
            e1->Pw[0] = ssxsing_hom(b->Pw, d, rat, c1->Pw);
            c0 = c0->next;
            c1 = c1->next;
            e0 = e0->next;
            e1 = e1->next;
        }
        NUX_SPLINE *dP = nux_bs_minus_bs(P1, P0), *dw = nux_bs_minus_bs(w1, w0);
        NUX_SPLINE *t1 = dP ? nux_bs_mult_bs(w0, dP, 1, nullptr, nullptr, 3) : nullptr;
        NUX_SPLINE *t2 = dw ? nux_bs_mult_bs(dw, P0, 1, nullptr, nullptr, 3) : nullptr;
        out = t1 && t2 ? nux_bs_minus_bs(t1, t2) : nullptr;
        nux_db_bs(&dP);
        nux_db_bs(&dw);
        nux_db_bs(&t1);
        nux_db_bs(&t2);
    }
    nux_db_bs(&P0);
    nux_db_bs(&P1);
    nux_db_bs(&w0);
    nux_db_bs(&w1);
    return out;
}

NUX_SPLINE *nux_bs_proj(NUX_SPLINE *bs, int i)
{
    if (!bs || !bs->node0)
        return nullptr;
    const int n = bs->dim;
    if (i < 0 || i >= n || n <= 1)
        return nullptr;
    NUX_SPLINE *r = nux_bld_bskn(bs, n - 1, nullptr, nullptr, 0, -1, bs->form, 0.0);
    if (!r)
        return nullptr;
    r->next = r->prev = r;
    double H[8];
    for (NUX_CNODE *a = bs->node0, *b = r->node0; a && b && a->Pw && b->Pw; a = a->next, b = b->next) {
        ssxsing_hom(a->Pw, n, bs->rat, H);
        int q = 0;
        for (int k = 0; k < n; ++k)
            if (k != i)
                b->Pw[q++] = H[k];
        b->Pw[n - 1] = H[i];
    }
    // The weight function at the first knot decides the sign.
    double w = r->node0->Pw[n - 1];
    NUX_SPLINE *wf = nux_bld_bskn(r, 1, nullptr, nullptr, 0, 0, r->form, 0.0);
    if (wf) {
        wf->next = wf->prev = wf;
        for (NUX_CNODE *a = r->node0, *b = wf->node0; a && b && a->Pw && b->Pw; a = a->next, b = b->next)
            b->Pw[0] = a->Pw[n - 1];
        double W[2] = {w, 0.0};
        nux_eval_bs_0(*wf->node0->t, wf, W);
        w = W[0];
        nux_db_bs(&wf);
    }
    if (w < 0.0)
        for (NUX_CNODE *b = r->node0; b && b->Pw; b = b->next)
            for (int k = 0; k < n; ++k)
                b->Pw[k] = -b->Pw[k];
    return r;
}

NUX_XSS_SING_PT *nux_xss_at_singA(NUX_SURFACE *A, int side, NUX_SURFACE *B, double u, double v, int *code)
{
    int dummy = 0;
    int &cd = code ? *code : dummy;
    cd = 0;
    // B's current span must hold the point.
    NUX_SNODE *bn = B ? B->node : nullptr;
    if (!A || !A->node0 || !bn || !bn->unext || !bn->vnext) {
        cd = 5;
        return nullptr;
    }
    const double ua = *bn->u, ub = *bn->unext->u, va = *bn->v, vb = *bn->vnext->v;
    if (ub - ua <= NUX_tol_knot || vb - va <= NUX_tol_knot || u < ua - NUX_tol_knot || u > ub + NUX_tol_knot ||
        v < va - NUX_tol_knot || v > vb + NUX_tol_knot) {
        cd = 5;
        return nullptr;
    }
    if (side < 0 || side > 3 || !nux_q_srf_sing(A, side)) {
        cd = 1;
        return nullptr;
    }
    const int posBu = ssxsing_pos(u, ua, ub, *B->node0->u, *B->noden->u);
    const int posBv = ssxsing_pos(v, va, vb, *B->node0->v, *B->noden->v);
    // B's frame: normal, its derivatives and the first fundamental form.
    double S[4], Bu[4], Bv[4], Buu[4], Buv[4], Bvv[4];
    {
        double *out[6] = {S, Bu, Buu, Bv, Buv, Bvv};
        nux_eval_bisp(u, v, 2, 2, B, out);
    }
    double N[3];
    ssxsing_cross(Bu, Bv, N);
    const double N2 = ssxsing_dot(N, N);
    if (N2 == 0.0) {
        cd = 3;
        return nullptr;
    }
    const double Nl = std::sqrt(N2);
    double n[3] = {N[0] / Nl, N[1] / Nl, N[2] / Nl};
    double dnu[3], dnv[3];
    {
        double a[3], b[3];
        ssxsing_cross(Buu, Bv, a);
        ssxsing_cross(Bu, Buv, b);
        for (int k = 0; k < 3; ++k)
            dnu[k] = -(a[k] + b[k]) / Nl;
        ssxsing_cross(Buv, Bv, a);
        ssxsing_cross(Bu, Bvv, b);
        for (int k = 0; k < 3; ++k)
            dnv[k] = -(a[k] + b[k]) / Nl;
        const double pu = ssxsing_dot(dnu, n), pv = ssxsing_dot(dnv, n);
        for (int k = 0; k < 3; ++k) {
            dnu[k] -= pu * n[k];
            dnv[k] -= pv * n[k];
        }
    }
    const double E = ssxsing_dot(Bu, Bu), F = ssxsing_dot(Bu, Bv), G = ssxsing_dot(Bv, Bv);

    NUX_SPLINE *T = nux_bs_srf_side_tan(A, side);
    if (!T)
        return nullptr;
    NUX_SPLINE *f = nux_bs_dot_C(T, n);
    NUX_BSPT *zeros = f ? nux_zeros_bs(f) : nullptr;
    SsxsingKeepNode keep(A);
    NUX_XSS_SING_PT *first = nullptr, *last = nullptr;
    const bool vf = ssxsing_v_fixed(side);
    const double in = (side == 0 || side == 3) ? 1.0 : -1.0;
    // Around a closed side a branch on the seam is found at both ends of
    // the range: it is one branch, entered at the end and left at the start.
    NUX_BSPT *z_start = nullptr, *z_end = nullptr;
    for (NUX_BSPT *z = zeros; z; z = z->next == zeros ? nullptr : z->next) {
        if (z->where == -2)
            z_start = z;
        else if (z->where == 2)
            z_end = z;
    }
    const bool seam = z_start && z_end && ssxsing_closed(T);
    for (NUX_BSPT *z = zeros; z; z = z->next == zeros ? nullptr : z->next) {
        if (seam && z == z_end)
            continue;
        NUX_XSS_SING_PT *r = ssxsing_append(&first, &last);
        r->kind = 1;
        r->mark = 99;
        r->sgnB_after = r->sgnB_before = 99;
        r->zkind = z->order;
        r->uvB[0] = u;
        r->uvB[1] = v;
        r->pos[2] = posBu;
        r->pos[3] = posBv;
        ssxsing_uv(A, side, z->t, r->uvA);
        const int fixed_pos = (side == 0 || side == 3) ? -2 : 2;
        r->pos[vf ? 1 : 0] = fixed_pos;
        r->pos[vf ? 0 : 1] = z->where;
        r->sgn_before = seam && z == z_start ? z_end->sign_before : z->sign_before;
        r->sgn_after = z->sign_after;
        // The span named by the zero's side: at a knot, the one to its right
        // (-1) or to its left (+1).
        const double lean = z->where == -1 ? 1.0 : (z->where == 1 ? -1.0 : (z->where == 2 ? -1.0 : 1.0));
        SsxsingEval e;
        e.at(A, r->uvA, vf ? lean : in, vf ? in : lean);
        const double *C = vf ? e.Sv : e.Su, *D2 = vf ? e.Svv : e.Suu;
        const double C2 = ssxsing_dot(C, C);
        // The unit's own answer, which gcc can follow, instead of C2 == 0.
        double c[3];
        if (!ssxsing_unit(C, c)) {
            r->degen = 1;
            continue;
        }
        double m[3];
        ssxsing_cross(c, e.Suv, m);
        if (ssxsing_unit(m, r->nA) && (side == 0 || side == 1))
            for (int k = 0; k < 3; ++k)
                r->nA[k] = -r->nA[k];
        std::memcpy(r->nB, n, sizeof r->nB);
        double du = ssxsing_dot(c, Bu) * G - ssxsing_dot(c, Bv) * F;
        double dv = ssxsing_dot(c, Bv) * E - ssxsing_dot(c, Bu) * F;
        // Along-side rate of the branch from the curvatures across it.
        double t1[3], t2[3];
        ssxsing_dcross(c, e.Suv, t1);
        ssxsing_dcross(c, D2, t2);
        const double k1 = 2.0 * ssxsing_dot(t1, n), k2 = ssxsing_dot(t2, n);
        double dn[3];
        for (int k = 0; k < 3; ++k)
            dn[k] = (du * dnu[k] + dv * dnv[k]) / N2;
        const double k3 = ssxsing_dot(dn, c);
        const double rate = k1 != 0.0 ? (k3 * C2 - k2) / k1 : 0.0;
        if (side == 1 || side == 2) {
            du = -du;
            dv = -dv;
            for (int k = 0; k < 3; ++k)
                c[k] = -c[k];
        }
        std::memcpy(r->dir, c, sizeof r->dir);
        ssxsing_unit2(du, dv, r->duvB);
        ssxsing_side_duv(side, rate, r->duvA);
        int sense = 0;
        if (r->sgn_before < 0 && r->sgn_before != -99 && r->sgn_after > 0)
            sense = -1;
        else if (r->sgn_before >= 1 && r->sgn_after < 0 && r->sgn_after != -99)
            sense = 1;
        r->sense = (side == 2 || side == 3) ? -sense : sense;
    }
    nux_db_bspt(&zeros);
    nux_db_bs(&f);
    nux_db_bs(&T);
    return first;
}

NUX_XSS_SING_PT *nux_xss_at_singAB(NUX_SURFACE *A, int edgeA, NUX_SURFACE *B, int edgeB, int *code)
{
    int dummy = 0;
    int &cd = code ? *code : dummy;
    cd = 0;
    if (!A || !A->node0 || edgeA < 0 || edgeA > 3 || !nux_q_srf_sing(A, edgeA)) {
        cd = 1;
        return nullptr;
    }
    if (!B || !B->node0 || edgeB < 0 || edgeB > 3 || !nux_q_srf_sing(B, edgeB)) {
        cd = 2;
        return nullptr;
    }
    SsxsingKeepNode keepA(A), keepB(B);
    NUX_SPLINE *TA = nux_bs_srf_side_tan(A, edgeA), *TB = nux_bs_srf_side_tan(B, edgeB);
    if (!TA || !TB) {
        nux_db_bs(&TA);
        nux_db_bs(&TB);
        cd = 3;
        return nullptr;
    }
    std::vector<double> sa, sb;
    double loA[3], hiA[3], loB[3], hiB[3];
    ssxsing_box(TA, loA, hiA);
    ssxsing_box(TB, loB, hiB);
    bool done = false, ok = true;
    for (int i = 0; i < 3 && !done; ++i) {
        if ((loA[i] > 0.0 && hiB[i] < 0.0) || (hiA[i] < 0.0 && loB[i] > 0.0)) {
            // One cone lies on either side of a coordinate plane.
            nux_db_bs(&TA);
            nux_db_bs(&TB);
            return nullptr;
        }
        if ((loA[i] >= 0.0 && loB[i] >= 0.0) || (hiA[i] <= 0.0 && hiB[i] <= 0.0)) {
            NUX_SPLINE *pa = nux_bs_proj(TA, i), *pb = nux_bs_proj(TB, i);
            if (!pa || !pb) {
                nux_db_bs(&pa);
                nux_db_bs(&pb);
                ok = false;
            } else {
                nux_bs_to_real(pa);
                nux_bs_to_real(pb);
                ok = ssxsing_cross_crv(pa, pb, sa, sb);
            }
            done = true;
        }
    }
    if (!done)
        ok = ssxsing_cone_dirs(TA, TB, sa, sb);
    if (!ok) {
        nux_db_bs(&TA);
        nux_db_bs(&TB);
        cd = 3;
        return nullptr;
    }
    NUX_XSS_SING_PT *first = nullptr, *last = nullptr;
    const bool vfA = ssxsing_v_fixed(edgeA), vfB = ssxsing_v_fixed(edgeB);
    for (size_t q = 0; q < sa.size(); ++q) {
        const SsxsingLean la = ssxsing_leans(TA, sa[q]), lb = ssxsing_leans(TB, sb[q]);
        for (int ia = 0; ia < la.n; ++ia)
            for (int ib = 0; ib < lb.n; ++ib) {
                SsxsingFrame fa, fb;
                const bool okA = ssxsing_side_frame(A, edgeA, sa[q], la.lean[ia], fa);
                const bool okB = ssxsing_side_frame(B, edgeB, sb[q], lb.lean[ib], fb);
                NUX_XSS_SING_PT *r = ssxsing_append(&first, &last);
                r->kind = 2;
                r->zkind = 99;
                r->mark = 99;
                std::memcpy(r->uvA, fa.uv, sizeof r->uvA);
                std::memcpy(r->uvB, fb.uv, sizeof r->uvB);
                r->pos[vfA ? 1 : 0] = (edgeA == 0 || edgeA == 3) ? -2 : 2;
                r->pos[vfA ? 0 : 1] = la.pos[ia];
                r->pos[2 + (vfB ? 1 : 0)] = (edgeB == 0 || edgeB == 3) ? -2 : 2;
                r->pos[2 + (vfB ? 0 : 1)] = lb.pos[ib];
                if (!okA || !okB) {
                    r->degen = 1;
                    continue;
                }
                double a = 0.0, b = 0.0;
                ssxsing_rates(fa, fb, &a, &b);
                ssxsing_side_duv(edgeA, a, r->duvA);
                ssxsing_side_duv(edgeB, b, r->duvB);
                double nbna[3];
                ssxsing_cross(fb.N, fa.N, nbna);
                r->sense = ssxsing_sign(ssxsing_dot(nbna, fa.C));
                ssxsing_unit(fa.C, r->dir);
                std::memcpy(r->nA, fa.N, sizeof r->nA);
                std::memcpy(r->nB, fb.N, sizeof r->nB);
                r->sgn_before = ssxsing_sign(ssxsing_dot(fa.M, fb.N));
                r->sgn_after = -r->sgn_before;
                r->sgnB_before = ssxsing_sign(ssxsing_dot(fb.M, fa.N));
                r->sgnB_after = -r->sgnB_before;
            }
    }
    nux_db_bs(&TA);
    nux_db_bs(&TB);
    return first;
}

} // extern "C"
