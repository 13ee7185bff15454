/*
 * Turns an intersection piece known only through evaluators into a 3D spline plus one
 * parameter-space spline per face, and classifies how two faces meet along a piece. A fit runs in
 * the ascending spline parameter s; a backward piece is mirrored into it, so the evaluators still
 * see their own t while tangents change sign. Each face's curve is a straight line where the end
 * tangents allow it, otherwise conic spans halved until their images lie close enough to the 3D
 * curve. The rest are small independent helpers for seams, ordering, normals and knot points; the
 * one state kept between calls is the thread's last fit deviations.
 */
#include "NurbsKernel/C/ffx/nux_ffxana.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/fitting/nux_ratfit.h"
#include "NurbsKernel/C/intersect/nux_csxpln.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// Squared deviations of the last fit, [0] for face A and [1] for B. nux_ff_fit_peab zeroes them on
// entry and the refinement raises them, so after a failed fit they may hold the values of spans
// accepted before the failure.
thread_local double ffxana_dev2[2] = {0.0, 0.0};

double ffxana_dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

NUX_SURFACE *ffxana_srf(NUX_FACE *f)
{
    // Null for a missing face, a missing surface or an object of another kind, so callers need one
    // test before using the surface.
    return f && f->srf && nux_id_object(f->srf) == NUX_SURFACE_ID ? static_cast<NUX_SURFACE *>(f->srf) : nullptr;
}

// One face's side of a piece fit: its evaluator and surface.
struct FfxanaSide {
    nux_ffx_uv_fn f;
    void *data;
    NUX_SURFACE *srf;
    int face; // 0 A, 1 B
};

// What both faces' fits share. a and b keep the caller's order and may descend; status is never
// null here, because the entry point substitutes a local.
struct FfxanaFit {
    nux_ffx_eval_fn f3d;
    void *d3d;
    double a, b; // the piece's own parameters
    double sgn;  // +1 forward, -1 backward
    double tol;
    int *status;
};

// Piece parameter of spline parameter s: s runs over [min, max] forwards.
double ffxana_t(const FfxanaFit &c, double s) { return c.sgn > 0 ? s : c.a + c.b - s; }

// Evaluates one face's uv at spline parameter s. For a piece from a = 5 to b = 2, s = 2 gives t =
// 5 and s = 5 gives t = 2; since t falls as s grows, the tangent is multiplied by -1 to point
// along s. A nonzero evaluator status is handed on and ends the fit.
bool ffxana_uv(const FfxanaFit &c, const FfxanaSide &side, double s, double *uv, double *duv)
{
    int st = 0;
    side.f(ffxana_t(c, s), side.data, uv, duv, &st);
    if (st != 0) {
        *c.status = st;
        return false;
    }
    duv[0] *= c.sgn;
    duv[1] *= c.sgn;
    return true;
}

// A zero vector stays as it is rather than being divided by zero.
void ffxana_unit3(double *T)
{
    const double l = std::sqrt(ffxana_dot3(T, T));
    if (l > 0.0)
        for (int k = 0; k < 3; ++k)
            T[k] /= l;
}

// The 3D evaluator with unit tangents, as the curve fitter wants them.
struct FfxanaUnitEval {
    nux_ffx_eval_fn f;
    void *data;
};

// T may be null, but the wrapped evaluator is still given a buffer to write the tangent into.
int ffxana_unit_eval(double t, void *data, double *P, double *T)
{
    const auto *u = static_cast<const FfxanaUnitEval *>(data);
    double Tl[3];
    const int r = u->f(t, u->data, P, T ? T : Tl);
    if (T)
        ffxana_unit3(T);
    return r;
}

// 3D point and unit tangent at s, turned to point along ascending s like the uv tangents.
void ffxana_p3(const FfxanaFit &c, double s, double *P, double *T)
{
    c.f3d(ffxana_t(c, s), c.d3d, P, T);
    ffxana_unit3(T);
    for (int k = 0; k < 3; ++k)
        T[k] *= c.sgn;
}

// The negated test also refuses a NaN length; u is not written when the result is false.
bool ffxana_unit2(const double *v, double *u)
{
    const double l = std::hypot(v[0], v[1]);
    if (!(l > 0.0))
        return false;
    u[0] = v[0] / l;
    u[1] = v[1] / l;
    return true;
}

// Straight when both end tangents point one way and along the chord.
bool ffxana_straight(const double *uv0, const double *d0, const double *uv1, const double *d1)
{
    double T0[2], T1[2], C[2];
    const double ch[2] = {uv1[0] - uv0[0], uv1[1] - uv0[1]};
    if (!ffxana_unit2(d0, T0) || !ffxana_unit2(d1, T1) || !ffxana_unit2(ch, C))
        return false;
    // Compares cosines: opposite tangents give 2 and fail. Tangents that agree with each other but
    // stand across the chord, such as (1,0), (1,0) with chord (0,1), give 0 and then 1, and fail
    // on the second test.
    return std::fabs(1.0 - (T0[0] * T1[0] + T0[1] * T1[1])) < NUX_tol_knot &&
           std::fabs(1.0 - (T0[0] * C[0] + T0[1] * C[1])) < NUX_tol_knot;
}

// Conic span from uv0 to uv1 over [s0, s1] with shoulder uvm.
NUX_SPLINE *ffxana_conic(const double *uv0, const double *d0, const double *uvm, const double *uv1,
                         const double *d1, double s0, double s1)
{
    double P1[2], w = 1.0;
    int st = 0;
    // P1 receives the conic's middle control point and w its weight; a weight that is not positive
    // is refused below, as is a failed construction.
    nux_set_Pw1_sh2d(uv0, d0, uvm, uv1, d1, P1, &w, &st);
    if (st != 0 || !(w > 0.0)) {
        // No shoulder conic through uvm: the straight span, refined later.
        return nux_bs_line_t2pt(s0, s1, uv0, uv1, 2);
    }
    return nux_bs_conic_w1(uv0, P1, uv1, w, &s0, &s1, 2, 0);
}

// Refines the span [s0, s1] of one face until its image lies within tol of
// the 3D curve at both quarter points; the spans in order.
bool ffxana_refine(const FfxanaFit &c, const FfxanaSide &side, double s0, double s1, const double *uv0,
                   const double *d0, const double *uv1, const double *d1, int depth,
                   std::vector<NUX_SPLINE *> &spans, double &dev2)
{
    // The whole piece has depth 0, so 16 halvings are allowed, down to spans 1/65536 of the piece.
    if (depth > 16) {
        *c.status = 6756;
        return false;
    }
    // The middle uv serves as the conic's shoulder and, after a split, as the common end of both
    // halves, so neighbouring spans meet in the same point.
    const double sm = 0.5 * (s0 + s1);
    double uvm[2], dm[2];
    if (!ffxana_uv(c, side, sm, uvm, dm))
        return false;
    // A span closing on itself (a whole loop in the parameters) has no
    // chord to build a conic on: halve it first.
    if (std::hypot(uv1[0] - uv0[0], uv1[1] - uv0[1]) <= NUX_tol_knot)
        return ffxana_refine(c, side, s0, sm, uv0, d0, uvm, dm, depth + 1, spans, dev2) &&
               ffxana_refine(c, side, sm, s1, uvm, dm, uv1, d1, depth + 1, spans, dev2);
    NUX_SPLINE *span = ffxana_conic(uv0, d0, uvm, uv1, d1, s0, s1);
    if (!span) {
        *c.status = 6755;
        return false;
    }
    bool good = true;
    double worst = 0.0;
    // The conic is built on the ends and the middle, so it is tested between them: for [0, 1] at
    // 0.25 and 0.75.
    for (double q : {0.5 * (s0 + sm), 0.5 * (sm + s1)}) {
        double P[3], T[3], uv[2], S[3];
        ffxana_p3(c, q, P, T);
        double t = q;
        // Cuts the span's image on the surface with the plane through P normal to T, starting from
        // t = q. The distance is thus measured across the curve, and a mere difference in
        // parametrisation between span and 3D curve does not count as deviation.
        if (nux_x_pebs_pln_it(side.srf, span, &t, P, T, uv, S, 0.01 * NUX_tol_dist) == 0) {
            nux_delete(&span);
            nux_error(6754, 1, 909, 2, c.status);
            // If the error call left the status at 0, the code is stored here, so that the failure
            // cannot be read as success.
            if (*c.status == 0)
                *c.status = 6754;
            return false;
        }
        const double d2 = (P[0] - S[0]) * (P[0] - S[0]) + (P[1] - S[1]) * (P[1] - S[1]) + (P[2] - S[2]) * (P[2] - S[2]);
        worst = std::max(worst, d2);
        // Written as a negation so that a NaN distance also rejects the span.
        if (!(d2 < c.tol * c.tol))
            good = false;
    }
    if (good) {
        nux_boxdel(span);
        // From here the vector holds the span; ffxana_pcurve merges or deletes it. A rejected span
        // is deleted at once and adds nothing to dev2.
        spans.push_back(span);
        dev2 = std::max(dev2, worst);
        return true;
    }
    nux_delete(&span);
    // Left half before right half keeps the spans in ascending s, the order in which they are
    // merged afterwards.
    return ffxana_refine(c, side, s0, sm, uv0, d0, uvm, dm, depth + 1, spans, dev2) &&
           ffxana_refine(c, side, sm, s1, uvm, dm, uv1, d1, depth + 1, spans, dev2);
}

// The parameter-space spline of one face over [s0, s1].
NUX_SPLINE *ffxana_pcurve(const FfxanaFit &c, const FfxanaSide &side, double s0, double s1, double &dev2)
{
    double uv0[2], d0[2], uv1[2], d1[2];
    if (!ffxana_uv(c, side, s0, uv0, d0) || !ffxana_uv(c, side, s1, uv1, d1))
        return nullptr;
    // Must come before the straight test and the refinement, since both use the chord between the
    // two uvs; an end on the wrong side of a seam would give a chord across the whole domain.
    nux_srf_uv_fix(side.srf, uv0, d0, uv1, d1);
    // A straight result is not measured against the 3D curve, so this face's deviation stays 0.
    if (ffxana_straight(uv0, d0, uv1, d1))
        return nux_bs_line_t2pt(s0, s1, uv0, uv1, 2);
    std::vector<NUX_SPLINE *> spans;
    if (!ffxana_refine(c, side, s0, s1, uv0, d0, uv1, d1, 0, spans, dev2)) {
        for (NUX_SPLINE *s : spans)
            nux_delete(&s);
        return nullptr;
    }
    // A successful refinement has pushed at least one span, so front() exists. The later spans are
    // joined onto the first, and whatever the merge leaves in s is deleted.
    NUX_SPLINE *head = spans.front();
    for (size_t i = 1; i < spans.size(); ++i) {
        NUX_SPLINE *s = spans[i];
        nux_bs_merge(head, &s);
        if (s)
            nux_delete(&s);
    }
    return head;
}

// Side data at three points of a piece given by points and tangents.
int ffxana_sides(const double P[3][3], const double T[3][3], NUX_FACE *fA, NUX_FACE *fB, int *tan0, int *tan1,
                 int *lhs, int *rhs, int *tangent, int *status)
{
    NUX_SURFACE *sa = ffxana_srf(fA), *sb = ffxana_srf(fB);
    *tan0 = *tan1 = *lhs = *rhs = *tangent = 0;
    if (!sa || !sb) {
        *status = 1;
        return 0;
    }
    double NA[3][3], NB[3][3];
    for (int i = 0; i < 3; ++i) {
        double uA = 0, vA = 0, uB = 0, vB = 0;
        int err = 0;
        // All three points must be found on both surfaces and have a normal there. If no error
        // code comes with the failure, status becomes 1.
        if (!nux_pt_on_srf(sa, P[i], &uA, &vA, 1e-7, &err) || !nux_pt_on_srf(sb, P[i], &uB, &vB, 1e-7, &err) ||
            nux_eval_srf_flipn(uA, vA, sa, 0, NA[i]) < 0 || nux_eval_srf_flipn(uB, vB, sb, 0, NB[i]) < 0) {
            *status = err ? err : 1;
            return 0;
        }
    }
    // Works on unit normals. A cosine within 1e-7 of 1 or -1 corresponds to an angle of about
    // 0.00045 radians from parallel or opposite.
    auto contact = [](const double *a, const double *b) {
        const double d = ffxana_dot3(a, b);
        return std::fabs(d - 1.0) <= 1e-7 ? 1 : (std::fabs(d + 1.0) <= 1e-7 ? -1 : 0);
    };
    *tan0 = contact(NA[0], NB[0]);
    *tan1 = contact(NA[2], NB[2]);
    // Tangency is decided at the middle point alone, as the ends may touch on a transversal piece.
    // Status stays 0 here, so *tangent is what tells this 0 result from a failure.
    if (contact(NA[1], NB[1]) != 0) {
        *tangent = 1;
        return 0;
    }
    const double *a = NA[1], *b = NB[1];
    const double X[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    // With nA = (0,0,1) and nB = (1,0,0) the cross product is (0,1,0): a piece running along +y
    // gets lhs 1, rhs -1, and one along -y the reverse. Only the sign matters, so T need not be a
    // unit vector.
    if (ffxana_dot3(X, T[1]) > 0.0) {
        *lhs = 1;
        *rhs = -1;
    } else {
        *lhs = -1;
        *rhs = 1;
    }
    return 1;
}

} // namespace

extern "C" {

void nux_ff_fit_peab(double a, double b, nux_ffx_eval_fn f3d, void *d3d, nux_ffx_uv_fn fa, void *da,
                     nux_ffx_uv_fn fb, void *db, NUX_SPLINE **bs, NUX_SPLINE **bsA, NUX_SPLINE **bsB,
                     struct nux_face *fA, struct nux_face *fB, double tol, int *status)
{
    int local = 0;
    int *st = status ? status : &local;
    *st = 0;
    ffxana_dev2[0] = ffxana_dev2[1] = 0.0;
    if (bs)
        *bs = nullptr;
    if (bsA)
        *bsA = nullptr;
    if (bsB)
        *bsB = nullptr;
    NUX_SURFACE *sa = ffxana_srf(fA), *sb = ffxana_srf(fB);
    // The outputs that exist are already null at this point, so a refused call leaves no stale
    // pointers. An empty range and a NaN tolerance are refused too.
    if (!f3d || !fa || !fb || !bs || !bsA || !bsB || !sa || !sb || a == b || !(tol > 0.0)) {
        *st = 1;
        return;
    }
    const FfxanaFit c{f3d, d3d, a, b, a <= b ? 1.0 : -1.0, tol, st};
    const double s0 = std::min(a, b), s1 = std::max(a, b);
    // The reversal setting outlives the call, so the former value is kept and put back right after
    // the 3D fit, before any failure return.
    const int was = nux_crv_rev(a <= b ? 0 : 1);
    int fst = 0;
    FfxanaUnitEval unit{f3d, d3d};
    NUX_SPLINE *curve = nux_bs_fit_pcrv(a, b, ffxana_unit_eval, &unit, tol, &fst);
    nux_crv_rev(was);
    if (!curve) {
        *st = 6755;
        return;
    }
    nux_boxdel(curve);
    const FfxanaSide A{fa, da, sa, 0}, B{fb, db, sb, 1};
    NUX_SPLINE *pa = ffxana_pcurve(c, A, s0, s1, ffxana_dev2[0]);
    // B is tried only once A has succeeded, so a status set by A's fit is not overwritten. The
    // outputs are assigned only when all three curves exist; otherwise those already made are
    // deleted.
    NUX_SPLINE *pb = pa ? ffxana_pcurve(c, B, s0, s1, ffxana_dev2[1]) : nullptr;
    if (!pa || !pb) {
        if (*st == 0)
            *st = 6755;
        nux_delete(&curve);
        if (pa)
            nux_delete(&pa);
        return;
    }
    *bs = curve;
    *bsA = pa;
    *bsB = pb;
}

// Call it on the thread that ran the fit and before that thread's next one, which resets the
// values.
void nux_ff_fit_peab_dev(double *devA2, double *devB2)
{
    if (devA2)
        *devA2 = ffxana_dev2[0];
    if (devB2)
        *devB2 = ffxana_dev2[1];
}

int nux_xff_spx_data(NUX_SPLINE *bs, struct nux_face *fA, struct nux_face *fB, int *tan0, int *tan1, int *lhs,
                     int *rhs, int *tangent, int *status)
{
    // Null outputs are redirected to scratch integers, so ffxana_sides can write to them all
    // without tests. The order in o must match that function's parameters.
    int z[6] = {0, 0, 0, 0, 0, 0};
    int *o[6] = {tan0 ? tan0 : &z[0], tan1 ? tan1 : &z[1], lhs ? lhs : &z[2],
                 rhs ? rhs : &z[3], tangent ? tangent : &z[4], status ? status : &z[5]};
    *o[5] = 0;
    double dom[2];
    if (!bs || nux_domain(bs, dom) != 0) {
        *o[5] = 1;
        return 0;
    }
    double P[3][3], T[3][3];
    const double ts[3] = {dom[0], 0.5 * (dom[0] + dom[1]), dom[1]};
    for (int i = 0; i < 3; ++i) {
        const int r = i == 2 ? nux_evalb1_1(ts[i], bs, P[i], T[i]) : nux_eval1_1(ts[i], bs, P[i], T[i]);
        if (r < 0) {
            *o[5] = 1;
            return 0;
        }
    }
    return ffxana_sides(P, T, fA, fB, o[0], o[1], o[2], o[3], o[4], o[5]);
}

int nux_xff_edge_data(double a, double b, nux_ffx_eval_fn f3d, void *d3d, struct nux_face *fA, struct nux_face *fB,
                      int *tan0, int *tan1, int *lhs, int *rhs, int *tangent, int *status)
{
    int z[6] = {0, 0, 0, 0, 0, 0};
    int *o[6] = {tan0 ? tan0 : &z[0], tan1 ? tan1 : &z[1], lhs ? lhs : &z[2],
                 rhs ? rhs : &z[3], tangent ? tangent : &z[4], status ? status : &z[5]};
    *o[5] = 0;
    if (!f3d) {
        *o[5] = 1;
        return 0;
    }
    double P[3][3], T[3][3];
    const double ts[3] = {a, 0.5 * (a + b), b};
    for (int i = 0; i < 3; ++i) {
        f3d(ts[i], d3d, P[i], T[i]);
        // The evaluator's tangents follow ascending t, while the piece is taken from a to b. For a
        // = 5, b = 2 the points lie at 5, 3.5 and 2 and the tangents are negated; otherwise lhs
        // and rhs would come out swapped.
        if (a > b)
            for (double &x : T[i])
                x = -x;
    }
    return ffxana_sides(P, T, fA, fB, o[0], o[1], o[2], o[3], o[4], o[5]);
}

// The piece lies ahead of its start but behind its end, hence the opposite signs in the two
// blocks. With u in [0, 6], a start at u = 0 with du = -1 moves to 6, and so does an end at u = 0
// with du = +1. The bounds are compared exactly, so a uv merely near a bound stays put.
void nux_srf_uv_fix(NUX_SURFACE *srf, double *uv0, const double *duv0, double *uv1, const double *duv1)
{
    double dom[4];
    if (!srf || nux_domain(srf, dom) != 0)
        return;
    for (int k = 0; k < 2; ++k) {
        const double lo = dom[k], hi = dom[k + 2];
        if (uv0 && duv0) {
            if (uv0[k] == lo && duv0[k] < 0.0)
                uv0[k] = hi;
            else if (uv0[k] == hi && duv0[k] > 0.0)
                uv0[k] = lo;
        }
        if (uv1 && duv1) {
            if (uv1[k] == lo && duv1[k] > 0.0)
                uv1[k] = hi;
            else if (uv1[k] == hi && duv1[k] < 0.0)
                uv1[k] = lo;
        }
    }
}

void nux_xff_dir_chk(int forward, NUX_XFFPT *a, NUX_XFFPT *b, NUX_XFFPT **first, NUX_XFFPT **second)
{
    if (!a || !b || !first || !second)
        return;
    const double d[3] = {b->P[0] - a->P[0], b->P[1] - a->P[1], b->P[2] - a->P[2]};
    // Uses a's direction alone. A dot product of 0 satisfies neither sense and yields (b, a).
    const double dot = ffxana_dot3(d, a->D);
    const bool keep = forward ? dot > 0.0 : dot < 0.0;
    *first = keep ? a : b;
    *second = keep ? b : a;
}

void nux_rem_dup_reals(double *values, int *count)
{
    if (!values || !count || *count < 2)
        return;
    int kept = 1;
    // Measures from the last kept value, not the previous one: 0, 6e-8, 1.2e-7 keeps 0 and 1.2e-7,
    // so a run of close values does not collapse into one.
    for (int i = 1; i < *count; ++i)
        if (values[i] > values[kept - 1] + 1e-7)
            values[kept++] = values[i];
    *count = kept;
}

void nux_xff_sort_pts(NUX_XFFPT **pts, nux_xff_key_fn key, void *data, int count)
{
    if (!pts || !key || count < 2)
        return;
    // Each key is computed once, before sorting, so the callback is not called from within the
    // comparisons.
    std::vector<std::pair<double, NUX_XFFPT *>> keyed((size_t)count);
    for (int i = 0; i < count; ++i)
        keyed[(size_t)i] = {key(data, pts[i]->P), pts[i]};
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const std::pair<double, NUX_XFFPT *> &x, const std::pair<double, NUX_XFFPT *> &y) {
                         return x.first < y.first;
                     });
    for (int i = 0; i < count; ++i)
        pts[i] = keyed[(size_t)i].second;
}

int nux_eval_srf_flipn(double u, double v, NUX_SURFACE *srf, int flip, double *N)
{
    if (!srf || !N)
        return -1;
    const int r = nux_eval2_normal(u, v, srf, 1, N);
    if (r < 0)
        return r;
    const double l = std::sqrt(ffxana_dot3(N, N));
    // Where the surface normal vanishes there is no direction to return, so the result is -1
    // although the evaluation itself succeeded.
    if (!(l > 0.0))
        return -1;
    const double s = flip ? -1.0 / l : 1.0 / l;
    for (int k = 0; k < 3; ++k)
        N[k] *= s;
    return r;
}

// Needed before the first use of a list: cap 0 marks it as owning no arrays, which both freeing
// and growing rely on.
void nux_ffxknpts_init(NUX_FFXKNPTS *pts)
{
    if (pts)
        *pts = NUX_FFXKNPTS{0, 0, nullptr, nullptr, nullptr};
}

void nux_ffxknpts_free(NUX_FFXKNPTS *pts)
{
    if (!pts || pts->cap <= 0)
        return;
    // The byte sizes are rebuilt from cap and must equal those allocated, so cap may change only
    // together with the arrays.
    nux_dal_mem(reinterpret_cast<void **>(&pts->P), 3 * pts->cap * (int)sizeof(double));
    nux_dal_mem(reinterpret_cast<void **>(&pts->uvA), 2 * pts->cap * (int)sizeof(double));
    nux_dal_mem(reinterpret_cast<void **>(&pts->uvB), 2 * pts->cap * (int)sizeof(double));
    *pts = NUX_FFXKNPTS{0, 0, nullptr, nullptr, nullptr};
}

void nux_x_ss_knot_crvs_pts(NUX_XCS_HEADER *h, struct nux_face *fA, struct nux_face *fB, NUX_SURFACE *sA,
                            NUX_SURFACE *sB, int which, NUX_FFXKNPTS *pts, int *status)
{
    int local = 0;
    int *st = status ? status : &local;
    *st = 0;
    if (!h || !pts || !sA || !sB)
        return;
    NUX_SURFACE *hit = which ? sB : sA, *other = which ? sA : sB;
    NUX_FACE *face = which ? fB : fA;
    std::vector<NUX_CSXD_EPS *> ring;
    // The walk ends at a null link as well as on coming back to the first record.
    if (NUX_CSXD_EPS *d = h->csxd0)
        do {
            ring.push_back(d);
            d = d->next;
        } while (d && d != h->csxd0);
    // When h belongs to another surface the loop runs over an empty list, and control still
    // reaches the release of the ring below.
    for (NUX_CSXD_EPS *d : h->srf == hit ? ring : std::vector<NUX_CSXD_EPS *>()) {
        if (pts->n >= pts->cap) {
            // Capacity goes 0, 8, 16, 32. The old contents are copied before the old arrays are
            // freed.
            const int cap = pts->cap < 8 ? 8 : 2 * pts->cap;
            NUX_FFXKNPTS grown{pts->n, cap, static_cast<double *>(nux_al_mem(3 * cap * (int)sizeof(double))),
                               static_cast<double *>(nux_al_mem(2 * cap * (int)sizeof(double))),
                               static_cast<double *>(nux_al_mem(2 * cap * (int)sizeof(double)))};
            if (pts->cap > 0) {
                std::memcpy(grown.P, pts->P, 3 * (size_t)pts->cap * sizeof(double));
                std::memcpy(grown.uvA, pts->uvA, 2 * (size_t)pts->cap * sizeof(double));
                std::memcpy(grown.uvB, pts->uvB, 2 * (size_t)pts->cap * sizeof(double));
            }
            nux_ffxknpts_free(pts);
            *pts = grown;
        }
        // The candidate is written into the first unused slot and n grows only if it passes every
        // test, so a rejected one is overwritten by the next.
        const int i = pts->n;
        double *P = pts->P + 3 * i, *uvh = (which ? pts->uvB : pts->uvA) + 2 * i,
               *uvo = (which ? pts->uvA : pts->uvB) + 2 * i;
        std::memcpy(P, d->C, 3 * sizeof(double));
        uvh[0] = d->uv[0];
        uvh[1] = d->uv[1];
        int err = 0;
        uvo[0] = uvo[1] = 0.0;
        nux_pt_on_srf(other, P, &uvo[0], &uvo[1], 1e-7, &err);
        // Leaves the loop rather than the function, so the ring is still released and the points
        // found earlier stay in the list.
        if (err) {
            *st = err;
            break;
        }
        int doubt = 0;
        if (face && nux_bnd_active(uvh[0], uvh[1], face->ob, &doubt) == 0)
            continue;
        bool fresh = true;
        for (int j = 0; j < i && fresh; ++j) {
            double d2 = 0.0;
            for (int k = 0; k < 3; ++k)
                d2 += (pts->P[3 * j + k] - P[k]) * (pts->P[3 * j + k] - P[k]);
            for (int k = 0; k < 2; ++k)
                d2 += (pts->uvA[2 * j + k] - pts->uvA[2 * i + k]) * (pts->uvA[2 * j + k] - pts->uvA[2 * i + k]) +
                      (pts->uvB[2 * j + k] - pts->uvB[2 * i + k]) * (pts->uvB[2 * j + k] - pts->uvB[2 * i + k]);
            // The squared distance covers the point and both uvs together, so duplicates lie
            // within 1e-6. One 3D point met at u = 0 and again at u = 6 across a seam differs by
            // 36 and is kept twice.
            fresh = d2 >= 1e-12;
        }
        if (fresh)
            ++pts->n;
    }
    nux_db_csxdl_eps(&h->csxd0);
    h->csxd0 = nullptr;
}

} // extern "C"
