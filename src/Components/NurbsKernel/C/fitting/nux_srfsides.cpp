/* Sides of a surface set: tracing through the patches, segment samples in
 * edge and curve mode with normals and offset rows, and the reconciliation
 * of the samples at segment junctions and corners. */
#include "NurbsKernel/C/fitting/nux_srfsides.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/fitting/nux_fitint.h"
#include "NurbsKernel/C/fitting/nux_sample.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfsamp.h"

namespace {

// Offset rows stored for each sample of an order 2 segment. Row r lies r/6 of the way to the full
// depth, and the sample itself is not repeated as a row zero.
const int srfsides_rows = 6;
const double srfsides_par_tol = 0.034907;
// Fraction of a measured distance that becomes the offset depth, so a distance of 3 gives a depth
// of 0.3.
const double srfsides_depth = 0.1;

// Sum of coordinate differences, never smaller than the straight-line distance. A gap of 0.6 tol
// along each axis measures 1.8 tol here but about 1.04 tol in srfsides_d2, so the two are not
// interchangeable in tolerance tests.
double srfsides_d1(const double *a, const double *b)
{
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

double srfsides_d2(const double *a, const double *b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

bool srfsides_unit(double *a)
{
    const double n = std::hypot(a[0], a[1], a[2]);
    // Written as a negated comparison so that a NaN length is refused too. The vector is left
    // unscaled on failure.
    if (!(n > NUX_tol_mach))
        return false;
    for (int k = 0; k < 3; ++k)
        a[k] /= n;
    return true;
}

void srfsides_dom(const NUX_SURFACE *s, double *u, double *v)
{
    u[0] = *s->node0->u;
    u[1] = *s->noden->u;
    v[0] = *s->node0->v;
    v[1] = *s->noden->v;
}

} // namespace

// Steps inward from one end of the domain, over repeated knots, to the first knot with a different
// value. For u knots 0, 0, 0, 0.25, ... the low side gives 0.25. If no other value exists, the end
// value itself is returned.
double nux_srfsides_inner_knot(const NUX_SURFACE *s, int dir, bool lo)
{
    const NUX_SNODE *nd = lo ? s->node0 : s->noden;
    const double end = dir == 0 ? *nd->u : *nd->v;
    for (;;) {
        const NUX_SNODE *nx = dir == 0 ? (lo ? nd->unext : nd->uprev) : (lo ? nd->vnext : nd->vprev);
        if (!nx)
            return end;
        nd = nx;
        const double k = dir == 0 ? *nd->u : *nd->v;
        if (k != end)
            return k;
    }
}

// Tests whether P lies on the spline and writes its parameter to t only on success. The ends are
// tried before any projection, so a point within tolerance of an end gets the exact end parameter;
// if both ends match, the start wins.
bool nux_srfsides_on_bs(NUX_SPLINE *b, const double *P, double tol, bool endsOnly, double *t)
{
    double Q[3];
    const double a = *b->node0->t, e = *b->noden->t;
    if (nux_eval1_0(a, b, Q) >= 0 && srfsides_d1(Q, P) <= tol) {
        *t = a;
        return true;
    }
    if (nux_eval1_0(e, b, Q) >= 0 && srfsides_d1(Q, P) <= tol) {
        *t = e;
        return true;
    }
    if (endsOnly)
        return false;
    double s = 0.5 * (a + e);
    int err = 0;
    // The closest point found may still be far from P, so it is evaluated again and measured
    // against tol.
    if (nux_cls_pt_bs(b, P, &s, &err) != 1 || nux_eval1_0(s, b, Q) < 0 || srfsides_d1(Q, P) > tol)
        return false;
    *t = s;
    return true;
}

// Maps a boundary parameter to the patch domain. Edges 0 and 2 are the low and high v edges and
// run along u; edges 1 and 3 are the high and low u edges and run along v. Any other number is
// treated as edge 3.
void nux_srfsides_edge_uv(const NUX_SURFACE *N, int e, double t, double *uv)
{
    double u[2], v[2];
    srfsides_dom(N, u, v);
    switch (e) {
    case 0: uv[0] = t; uv[1] = v[0]; break;
    case 1: uv[0] = u[1]; uv[1] = t; break;
    case 2: uv[0] = t; uv[1] = v[1]; break;
    default: uv[0] = u[0]; uv[1] = t; break;
    }
}

namespace {

// Owns one spline and deletes it on scope exit, which covers the many early returns below. Copying
// is disabled because two holders would delete the same spline; ownership moves by handing over b
// and nulling it in the source.
struct SrfsidesBs {
    NUX_SPLINE *b = nullptr;
    SrfsidesBs() = default;
    explicit SrfsidesBs(NUX_SPLINE *p) : b(p) {}
    ~SrfsidesBs()
    {
        if (b)
            nux_delete(&b);
    }
    SrfsidesBs(const SrfsidesBs &) = delete;
    SrfsidesBs &operator=(const SrfsidesBs &) = delete;
};

double srfsides_t0(const NUX_SPLINE *b) { return *b->node0->t; }
double srfsides_t1(const NUX_SPLINE *b) { return *b->noden->t; }

void srfsides_crv_dom(const NUX_CURVE *c, double *d)
{
    d[0] = srfsides_t0(c->bs0);
    const NUX_SPLINE *last = c->bs0;
    // The spline list may end in null or close on itself, and both endings stop the walk at the
    // last spline.
    while (last->next && last->next != c->bs0)
        last = last->next;
    d[1] = srfsides_t1(last);
}

// Counterpart of nux_srfsides_on_bs for a whole curve: ends first, then a projection seeded at
// mid-domain. t is untouched on failure.
bool srfsides_on_crv(NUX_CURVE *c, const double *P, double tol, double *t)
{
    double d[2], Q[3];
    srfsides_crv_dom(c, d);
    for (double x : {d[0], d[1]})
        if (nux_eval1_0(x, c, Q) >= 0 && srfsides_d1(Q, P) <= tol) {
            *t = x;
            return true;
        }
    double s = 0.5 * (d[0] + d[1]);
    int err = 0;
    if (nux_cls_pt_crv(c, P, &s, &err) != 1 || nux_eval1_0(s, c, Q) < 0 || srfsides_d1(Q, P) > tol)
        return false;
    *t = s;
    return true;
}

/* Spans of a curve (or one spline) in order. */
struct SrfsidesSpan {
    NUX_SPLINE *bs;
    // Left node of the span. It is stored into the spline's node field before the span's length is
    // measured.
    NUX_CNODE *nd;
    double a, b;
};

// With ring false only the given spline is read; with ring true the walk goes on until the list
// ends or returns to the first spline. Repeated knots give no span, so b > a holds for each entry.
std::vector<SrfsidesSpan> srfsides_spans(NUX_SPLINE *first, bool ring)
{
    std::vector<SrfsidesSpan> out;
    NUX_SPLINE *b = first;
    do {
        for (NUX_CNODE *nd = b->node0; nd && nd != b->noden && nd->next; nd = nd->next)
            if (*nd->next->t > *nd->t)
                out.push_back({b, nd, *nd->t, *nd->next->t});
        b = b->next;
    } while (ring && b && b != first);
    return out;
}

/* Sample parameters from a to b (a < b) over the spans: per-span counts by
 * arc length at density rho, trimmed in the end spans. */
std::vector<double> srfsides_params(const std::vector<SrfsidesSpan> &spans, double a, double b,
                                    double rho)
{
    std::vector<double> t{a};
    for (const SrfsidesSpan &s : spans) {
        // Spans that merely touch the range at one end are skipped; otherwise the shared knot
        // would be emitted twice.
        if (s.b <= a || s.a >= b)
            continue;
        // The length call receives only the spline, so the span is selected through this field.
        // The spline's current node is changed as a side effect.
        s.bs->node = s.nd;
        int flag = 0;
        double L = nux_len_sp(s.bs, 0.1, &flag);
        // A failed, negative or NaN length counts as 1, so sampling goes on with a usable count.
        if (flag || !(L >= 0.0))
            L = 1.0;
        const int m = s.bs->m;
        const double want = std::floor(L * rho);
        const int lo = m > 2 ? 2 * m : 6, hi = 10 * m > lo ? 10 * m : lo;
        // The count is clamped before the conversion to int, so a huge length cannot overflow it.
        // For m = 4 the limits are 8 and 40; for m = 2 they are 6 and 20.
        int cnt = want < lo ? lo : (want > hi ? hi : (int)want);
        const double h = (s.b - s.a) / cnt;
        // Drops the whole steps lying before a. On a span [0, 1] with 10 steps and a = 0.35, 3
        // steps go and 7 remain, which are then spread evenly over [0.35, 1].
        if (a > s.a)
            cnt -= (int)std::floor((a - s.a) / h);
        if (b < s.b)
            cnt -= (int)std::floor((s.b - b) / h);
        // Trimming at both ends can use up the whole count, and the division below needs at least
        // one step.
        if (cnt <= 0)
            cnt = 1;
        const double v = a > s.a ? a : s.a, w = b < s.b ? b : s.b;
        for (int i = 1; i < cnt; ++i)
            t.push_back(v + i * (w - v) / cnt);
        // The span end is pushed as it is rather than computed, so knots and the final b carry no
        // rounding.
        t.push_back(w);
    }
    // When no span overlaps the range the result is still the pair a, b. Callers therefore get at
    // least two samples and can address a first and a last one.
    if (t.size() == 1)
        t.push_back(b);
    return t;
}

/* The context of sampling one region. */
struct SrfsidesRun {
    // Null when the region is made of several patches. The depth then comes from depth_multi
    // instead of from this patch.
    NUX_SURFACE *single;
    // Four curves, borrowed here. Sides 0 and 2 run in the same sense, as do sides 1 and 3, so
    // sides 2 and 3 go against the loop around the region.
    NUX_CURVE *const *side;
    const NuxSideDesc &desc;
    double t, match, rho;
    bool refit;
    double depth_multi[4] = {0, 0, 0, 0};
    NuxSides &out;
};

/* Offset depth of a segment from s0 to s1 on side k. */
bool srfsides_depth_of(SrfsidesRun &R, int k, NUX_CURVE *C, double s0, double s1, double *e)
{
    if (!R.single) {
        *e = R.depth_multi[k];
        return true;
    }
    // For a single patch the depth is a tenth of the smaller distance, taken at the two segment
    // ends, between the side and the nearest inner knot line. Distances 4 and 3 give 0.3. The side
    // parameters serve directly as u or v of the patch.
    NUX_SURFACE *P = R.single;
    double A[3], B[3], Q0[3], Q1[3];
    double uv0[2], uv1[2];
    if (k == 0 || k == 2) {
        const double vb = nux_srfsides_inner_knot(P, 1, k == 0);
        uv0[0] = s0; uv0[1] = vb; uv1[0] = s1; uv1[1] = vb;
    } else {
        const double ub = nux_srfsides_inner_knot(P, 0, k == 3);
        uv0[0] = ub; uv0[1] = s0; uv1[0] = ub; uv1[1] = s1;
    }
    if (nux_eval2_0(uv0[0], uv0[1], P, A) < 0 || nux_eval2_0(uv1[0], uv1[1], P, B) < 0 ||
        nux_eval1_0(s0, C, Q0) < 0 || nux_eval1_0(s1, C, Q1) < 0)
        return false;
    const double d0 = srfsides_d2(Q0, A), d1 = srfsides_d2(Q1, B);
    *e = srfsides_depth * (d0 < d1 ? d0 : d1);
    return true;
}

/* Smallest parameter beyond s0 where C crosses an edge of N, farther than
 * the match distance from P0; false when there is none. */
bool srfsides_crossing(SrfsidesRun &R, NUX_CURVE *C, NUX_SURFACE *N, double s0, const double *P0,
                       double *s1, int *edge, double *tedge)
{
    double d[2];
    srfsides_crv_dom(C, d);
    // Starts past the end of the domain so that the first acceptable crossing replaces it. It is
    // shared by the four edges, which makes the final value the smallest over all of them.
    double best = d[1] + 1.0;
    bool found = false;
    for (int e = 0; e < 4; ++e) {
        SrfsidesBs eb(nux_srf_samp_bnd_crv(N, e));
        if (!eb.b)
            continue;
        NUX_XCC_HEADER *h = nux_bld_ccxh_eps(C, eb.b, R.match, nullptr);
        if (!h)
            continue;
        int st = 0;
        nux_x_crv_crv_eps(h, &st);
        // Crossings flagged in both directions are preferred, then those flagged A to B, then B to
        // A. A weaker pass runs for an edge only when the stronger one did not improve best.
        for (int pass = 0; pass < 3; ++pass) {
            bool any = false;
            NUX_CCXD_EPS *r = h->ccxd0;
            if (r)
                do {
                    const bool fa = r->md_A_to_B != 0, fb = r->md_B_to_A != 0;
                    const bool ok = pass == 0 ? (fa && fb) : (pass == 1 ? fa : fb);
                    // The crossing must lie beyond s0 and also away from P0 in space; otherwise
                    // the point where the segment starts would be found again as its end.
                    if (ok && r->s > s0 && r->s < best && srfsides_d1(r->A, P0) > R.match) {
                        best = r->s;
                        *edge = e;
                        *tedge = r->t;
                        any = found = true;
                    }
                    // The records may form a ring, so the walk stops at the first record as well
                    // as at null.
                    r = r->next;
                } while (r && r != h->ccxd0);
            if (any)
                break;
        }
        nux_db_ccxh_eps(&h);
    }
    if (found)
        *s1 = best;
    return found;
}

/* End of a free segment that is not the last one. */
bool srfsides_free_end(SrfsidesRun &R, NUX_CURVE *C, int c, NUX_SURFACE *Nn, double s0,
                       const double *P0, double *s1)
{
    double d[2];
    srfsides_crv_dom(C, d);
    // Two ways to end a free stretch: a negative code outside refit stops where C crosses an edge
    // of the next neighbour, while the other cases stop at a corner of that neighbour lying on C.
    if (!R.refit && c < 0) {
        int e = 0;
        double te = 0.0;
        return srfsides_crossing(R, C, Nn, s0, P0, s1, &e, &te);
    }
    double u[2], v[2];
    srfsides_dom(Nn, u, v);
    const double at[4][2] = {{u[0], v[0]}, {u[1], v[0]}, {u[1], v[1]}, {u[0], v[1]}};
    bool found = false;
    double best = d[1] + 1.0;
    for (const auto &q : at) {
        double K[3], Q[3];
        if (nux_eval2_0(q[0], q[1], Nn, K) < 0)
            return false;
        double s = 0.5 * (d[0] + d[1]);
        int err = 0;
        if (nux_cls_pt_crv(C, K, &s, &err) != 1) {
            // In refit a corner that cannot be projected fails the whole search; otherwise only
            // that corner is passed over.
            if (R.refit)
                return false;
            continue;
        }
        if (nux_eval1_0(s, C, Q) < 0 || srfsides_d1(Q, K) > R.match)
            continue;
        if (!R.refit && (!(s > s0) || srfsides_d1(Q, P0) <= R.match))
            continue;
        // Of the corners that qualify, the one with the smallest parameter on C is taken.
        if (s < best) {
            best = s;
            found = true;
        }
    }
    if (found)
        *s1 = best;
    return found;
}

/* Sizes a segment's arrays for n samples of the given order. */
void srfsides_size(NuxSideSeg &seg, int n, int order)
{
    // Layout is three doubles per point, with the rows of one sample kept together: row r of
    // sample i starts at (i * 6 + r - 1) * 3. Ten samples of order 2 take 30, 30 and 180 doubles.
    // At order 0 nrm stays empty, which the normal accessors report as null.
    seg.pts.assign((size_t)n * 3, 0.0);
    if (order >= 1)
        seg.nrm.assign((size_t)n * 3, 0.0);
    if (order >= 2)
        seg.off.assign((size_t)n * 3 * srfsides_rows, 0.0);
}

/* Edge-mode segment. */
bool srfsides_edge_mode(SrfsidesRun &R, int k, int j, bool last, NUX_CURVE *C, NUX_SURFACE *N,
                        int order, double s0, const double *P0, const double *T0, double *s1,
                        NuxSideSeg &seg)
{
    // The samples are taken on the neighbour's own edge, not on C. First the edge is found that
    // passes through P0 and runs parallel to the side there, then its stretch up to the segment
    // end is sampled in the direction of C.
    int edge = -1;
    double ta = 0.0;
    bool rev = false;
    SrfsidesBs eb;
    for (int e = 0; e < 4 && edge < 0; ++e) {
        SrfsidesBs cand(nux_srf_samp_bnd_crv(N, e));
        if (!cand.b)
            continue;
        double t = 0.0;
        // After the first segment only an end of the edge may match. The first segment may begin
        // part way along an edge.
        if (!nux_srfsides_on_bs(cand.b, P0, R.match, j > 0, &t))
            continue;
        double Q[3], T[3], K[3];
        // At the end of the edge the derivative is taken from the left, as no span follows on the
        // right.
        if (nux_eval1_0tk(t, cand.b, t >= srfsides_t1(cand.b) ? -1 : 1, Q, T, K) < 0)
            continue;
        // At a patch corner two edges touch P0, and the tangent test tells them apart. A result of
        // -1 means the edge runs against the side and is recorded in rev.
        const int par = nux_q_V_parallel_tol(T, T0, srfsides_par_tol, 3);
        if (par == 0)
            continue;
        edge = e;
        ta = t;
        rev = par == -1;
        // Ownership passes to eb; without clearing cand its destructor would delete the chosen
        // edge.
        eb.b = cand.b;
        cand.b = nullptr;
    }
    if (edge < 0)
        return false;
    double tb = 0.0;
    double d[2];
    srfsides_crv_dom(C, d);
    if (!last) {
        // A segment that is not the last uses up the edge to its far end, which is the start of
        // the edge when it runs backwards. The position of that point on C becomes the start of
        // the next segment.
        const double far = rev ? srfsides_t0(eb.b) : srfsides_t1(eb.b);
        double F[3];
        if (nux_eval1_0(far, eb.b, F) < 0 || !srfsides_on_crv(C, F, R.match, s1))
            return false;
        tb = far;
    } else {
        *s1 = d[1];
        double F[3];
        if (nux_eval1_0(*s1, C, F) < 0 || !nux_srfsides_on_bs(eb.b, F, R.match, false, &tb))
            return false;
    }
    double e = 0.0;
    if (order >= 2 && !srfsides_depth_of(R, k, C, s0, *s1, &e))
        return false;
    const double lo = ta < tb ? ta : tb, hi = ta < tb ? tb : ta;
    // srfsides_params needs an ascending range, so a backward edge is sampled from low to high and
    // then reversed. With ta = 1 and tb = 0.2 the list is built from 0.2 to 1 and read from 1 down
    // to 0.2.
    std::vector<double> par = srfsides_params(srfsides_spans(eb.b, false), lo, hi, R.rho);
    if (ta > tb)
        par.assign(par.rbegin(), par.rend());
    const int n = (int)par.size();
    srfsides_size(seg, n, order);
    double u[2], v[2];
    srfsides_dom(N, u, v);
    const bool across_v = edge == 0 || edge == 2;
    // Parameter width of the outermost span beside the edge. It caps the offset rows so that they
    // stay within that span.
    const double F = across_v ? (edge == 0 ? nux_srfsides_inner_knot(N, 1, true) - v[0]
                                           : v[1] - nux_srfsides_inner_knot(N, 1, false))
                              : (edge == 3 ? nux_srfsides_inner_knot(N, 0, true) - u[0]
                                           : u[1] - nux_srfsides_inner_knot(N, 0, false));
    // Inward means increasing parameter from the low edges 0 and 3, and decreasing from the high
    // edges 1 and 2.
    const double sign = (edge == 0 || edge == 3) ? 1.0 : -1.0;
    for (int i = 0; i < n; ++i) {
        double *P = &seg.pts[(size_t)i * 3];
        if (order < 1) {
            if (nux_eval1_0(par[(size_t)i], eb.b, P) < 0)
                return false;
            continue;
        }
        double uv[2], Pu[3], Pv[3];
        nux_srfsides_edge_uv(N, edge, par[(size_t)i], uv);
        if (nux_eval2_1normal(uv[0], uv[1], N, 1, P, Pu, Pv, &seg.nrm[(size_t)i * 3]) < 0)
            return false;
        if (order < 2)
            continue;
        const double *Dx = across_v ? Pv : Pu;
        double g = std::hypot(Dx[0], Dx[1], Dx[2]);
        // Keeps the division below finite where the cross derivative vanishes, as on a collapsed
        // edge.
        if (g < NUX_tol_mach10)
            g = NUX_tol_mach10;
        // Dividing by the derivative length turns the depth into a parameter distance. With e =
        // 0.3, g = 2 and F = 0.1, w is 0.15, the cap applies and each row advances by 0.1 / 6.
        const double w = e / g;
        const double step = sign * (F < w ? F : w) / srfsides_rows;
        for (int r = 1; r <= srfsides_rows; ++r) {
            const double q[2] = {uv[0] + (across_v ? 0.0 : r * step), uv[1] + (across_v ? r * step : 0.0)};
            if (nux_eval2_0(q[0], q[1], N, &seg.off[((size_t)i * srfsides_rows + r - 1) * 3]) < 0)
                return false;
        }
    }
    return true;
}

/* Parameter direction (a, b) whose image a Su + b Sv is the tangent-plane
 * part of D (least squares on the partials); false when they are parallel. */
bool srfsides_pullback(const double *D, const double *Su, const double *Sv, double *ab)
{
    // Solves the two normal equations by Cramer's rule. With Su = (2,0,0), Sv = (0,1,0) and D =
    // (1,1,5), det is 4 and the result is (0.5, 1), whose image (1,1,0) is D without its normal
    // part.
    const double a = Su[0] * Su[0] + Su[1] * Su[1] + Su[2] * Su[2];
    const double b = Su[0] * Sv[0] + Su[1] * Sv[1] + Su[2] * Sv[2];
    const double c = Sv[0] * Sv[0] + Sv[1] * Sv[1] + Sv[2] * Sv[2];
    const double det = a * c - b * b;
    // det / (a * c) is the squared sine of the angle between the partials, so the first test does
    // not depend on their lengths. The second refuses a zero partial.
    if (!(det > NUX_tol_mach * a * c) || !(det > 0.0))
        return false;
    const double du = D[0] * Su[0] + D[1] * Su[1] + D[2] * Su[2];
    const double dv = D[0] * Sv[0] + D[1] * Sv[1] + D[2] * Sv[2];
    ab[0] = (c * du - b * dv) / det;
    ab[1] = (a * dv - b * du) / det;
    return true;
}

/* Curve-mode segment. */
bool srfsides_curve_mode(SrfsidesRun &R, int k, int j, bool last, NUX_CURVE *C, NUX_SURFACE *N,
                         int order, double s0, const double *P0, double *s1, NuxSideSeg &seg)
{
    double u[2], v[2];
    srfsides_dom(N, u, v);
    // The middle of the domain seeds the projection of the first start point; later segments
    // overwrite it with a point on an edge.
    double uvA[2] = {0.5 * (u[0] + u[1]), 0.5 * (v[0] + v[1])}, uvB[2];
    double Q[3];
    if (j == 0) {
        int err = 0;
        if (nux_cls_pt_srf(N, P0, uvA, &err) != 1 || nux_eval2_0(uvA[0], uvA[1], N, Q) < 0 ||
            srfsides_d2(Q, P0) > R.match)
            return false;
    } else {
        // A later segment begins where the preceding one stopped, which has to be on an edge of
        // this neighbour. The edge parameter gives the start without a surface projection.
        bool on = false;
        for (int e = 0; e < 4 && !on; ++e) {
            SrfsidesBs eb(nux_srf_samp_bnd_crv(N, e));
            double t = 0.0;
            if (eb.b && nux_srfsides_on_bs(eb.b, P0, R.match, false, &t)) {
                nux_srfsides_edge_uv(N, e, t, uvA);
                on = true;
            }
        }
        if (!on)
            return false;
    }
    double d[2];
    srfsides_crv_dom(C, d);
    // An inner segment ends where C leaves the neighbour through an edge. The last one runs to the
    // end of C, whose end point must project onto the patch within the match distance.
    if (!last) {
        int e = 0;
        double te = 0.0;
        if (!srfsides_crossing(R, C, N, s0, P0, s1, &e, &te))
            return false;
        nux_srfsides_edge_uv(N, e, te, uvB);
    } else {
        *s1 = d[1];
        double F[3];
        uvB[0] = uvA[0];
        uvB[1] = uvA[1];
        int err = 0;
        if (nux_eval1_0(*s1, C, F) < 0 || nux_cls_pt_srf(N, F, uvB, &err) != 1 ||
            nux_eval2_0(uvB[0], uvB[1], N, Q) < 0 || srfsides_d2(Q, F) > R.match)
            return false;
    }
    double e = 0.0;
    if (order >= 2 && !srfsides_depth_of(R, k, C, s0, *s1, &e))
        return false;
    std::vector<double> par = srfsides_params(srfsides_spans(C->bs0, true), s0, *s1, R.rho);
    const int n = (int)par.size();
    srfsides_size(seg, n, order);
    // Running seed: each projection starts from the result of the one before, so the samples have
    // to be visited in order.
    double uv[2] = {uvA[0], uvA[1]};
    const double lo[2] = {u[0], v[0]}, hi[2] = {u[1], v[1]};
    for (int i = 0; i < n; ++i) {
        double *P = &seg.pts[(size_t)i * 3];
        double Nrm[3], X[3];
        if (nux_eval1_0(par[(size_t)i], C, X) < 0)
            return false;
        // The two end samples use the parameters already found, which keeps them on the located
        // edge points instead of letting the iteration move them.
        if (i == 0 || i == n - 1) {
            if (i == n - 1) {
                uv[0] = uvB[0];
                uv[1] = uvB[1];
            }
            if (nux_eval2_0normal(uv[0], uv[1], N, 1, P, Nrm) < 0)
                return false;
        } else {
            double out[2], dev = 0.0;
            // The projection is bounded by the patch domain, and a sample lying more than 100
            // distance tolerances off the neighbour fails the segment.
            if (nux_pt_nrm_srf_it3(N, X, uv, lo, hi, out, P, Nrm, &dev) != 0 ||
                srfsides_d2(X, P) > 100.0 * NUX_tol_dist)
                return false;
            uv[0] = out[0];
            uv[1] = out[1];
        }
        if (order >= 1)
            for (int c = 0; c < 3; ++c)
                seg.nrm[(size_t)i * 3 + c] = Nrm[c];
        if (order < 2)
            continue;
        double Y[3], T[3], K[3], S[3], Su[3], Sv[3], Nq[3], D[3], ab[2];
        if (nux_eval1_0tk(par[(size_t)i], C, 1, Y, T, K) < 0 ||
            nux_eval2_1normal(uv[0], uv[1], N, 1, S, Su, Sv, Nq) < 0)
            return false;
        // The order of the cross product depends on the side because sides 2 and 3 run against the
        // loop. With T = (1,0,0) and Nrm = (0,0,1), side 0 gets (0,-1,0) and side 2 gets (0,1,0),
        // so opposite sides point away from each other.
        const double *a = (k == 0 || k == 1) ? T : Nrm, *b = (k == 0 || k == 1) ? Nrm : T;
        D[0] = a[1] * b[2] - a[2] * b[1];
        D[1] = a[2] * b[0] - a[0] * b[2];
        D[2] = a[0] * b[1] - a[1] * b[0];
        if (!srfsides_unit(D) || !srfsides_pullback(D, Su, Sv, ab))
            return false;
        const double img[3] = {ab[0] * Su[0] + ab[1] * Sv[0], ab[0] * Su[1] + ab[1] * Sv[1],
                               ab[0] * Su[2] + ab[1] * Sv[2]};
        const double L = std::hypot(img[0], img[1], img[2]);
        if (L < NUX_tol_mach)
            return false;
        // Scales the parameter step so that, to first order, each row moves e / 6 across the
        // surface whatever the lengths of the partials.
        const double f = (e / srfsides_rows) / L;
        for (int r = 1; r <= srfsides_rows; ++r)
            if (nux_eval2_0(uv[0] + r * f * ab[0], uv[1] + r * f * ab[1], N,
                            &seg.off[((size_t)i * srfsides_rows + r - 1) * 3]) < 0)
                return false;
    }
    return true;
}

// Relies on the segment holding at least one sample, as do the three accessors after it. The
// normal versions return null for segments of order 0.
double *srfsides_first(NuxSideSeg &s) { return &s.pts[0]; }
double *srfsides_last(NuxSideSeg &s) { return &s.pts[s.pts.size() - 3]; }
double *srfsides_firstn(NuxSideSeg &s) { return s.nrm.empty() ? nullptr : &s.nrm[0]; }
double *srfsides_lastn(NuxSideSeg &s) { return s.nrm.empty() ? nullptr : &s.nrm[s.nrm.size() - 3]; }

// Writes the average into both points, so the two segments share identical coordinates afterwards.
void srfsides_mid(double *P, double *Q)
{
    for (int c = 0; c < 3; ++c)
        P[c] = Q[c] = 0.5 * (P[c] + Q[c]);
}

void srfsides_copy(double *dst, const double *src)
{
    // Null on either side is accepted, so callers can pass normals that a segment does not have.
    if (dst && src)
        for (int c = 0; c < 3; ++c)
            dst[c] = src[c];
}

/* Averaged normals of two samples, the second keeping its side. */
void srfsides_avg_normals(double *NP, double *NQ)
{
    if (!NP || !NQ)
        return;
    // Opposed normals are added after flipping the second. NP = (0,0,1) and NQ = (0,0,-1) average
    // to (0,0,1), and NQ is written back as (0,0,-1).
    const bool flip = NP[0] * NQ[0] + NP[1] * NQ[1] + NP[2] * NQ[2] < 0.0;
    const double s = flip ? -1.0 : 1.0;
    double M[3] = {NP[0] + s * NQ[0], NP[1] + s * NQ[1], NP[2] + s * NQ[2]};
    if (!srfsides_unit(M))
        return;
    for (int c = 0; c < 3; ++c) {
        NP[c] = M[c];
        NQ[c] = s * M[c];
    }
}

// Makes the last sample of A and the first of B coincide. The segment of higher order imposes its
// point and normal, and equal orders are averaged. With order 0 on one side only the point is
// transferred.
void srfsides_junction(NuxSideSeg &A, NuxSideSeg &B)
{
    double *P = srfsides_last(A), *Q = srfsides_first(B);
    double *NP = srfsides_lastn(A), *NQ = srfsides_firstn(B);
    const int oa = A.order, ob = B.order;
    if (oa <= 0 && ob <= 0) {
        srfsides_mid(P, Q);
    } else if (oa <= 0) {
        srfsides_copy(P, Q);
    } else if (ob <= 0) {
        srfsides_copy(Q, P);
    } else if (oa < ob) {
        srfsides_copy(P, Q);
        srfsides_copy(NP, NQ);
    } else if (ob < oa) {
        srfsides_copy(Q, P);
        srfsides_copy(NQ, NP);
    } else {
        srfsides_mid(P, Q);
        srfsides_avg_normals(NP, NQ);
    }
}

bool srfsides_near_corner(NUX_SURFACE *N, const double *P, double tol)
{
    if (!N)
        return false;
    double u[2], v[2];
    srfsides_dom(N, u, v);
    const double at[4][2] = {{u[0], v[0]}, {u[1], v[0]}, {u[1], v[1]}, {u[0], v[1]}};
    for (const auto &q : at) {
        double K[3];
        if (nux_eval2_0(q[0], q[1], N, K) >= 0 && srfsides_d1(K, P) <= tol)
            return true;
    }
    return false;
}

// Reconciles the two side ends that meet at corner k. As sides 2 and 3 run against the loop,
// corner 0 joins two starts, corner 2 two ends, and corners 1 and 3 one of each.
void srfsides_corner(SrfsidesRun &R, int k)
{
    NuxSides &S = R.out;
    NuxSideSeg *Es, *Ts;
    double *E, *T, *NE, *NT;
    NUX_SURFACE *nE, *nT;
    const int last1 = (int)S.seg[1].size() - 1, last0 = (int)S.seg[0].size() - 1;
    const int last2 = (int)S.seg[2].size() - 1, last3 = (int)S.seg[3].size() - 1;
    switch (k) {
    case 0:
        Es = &S.seg[3][0]; Ts = &S.seg[0][0];
        E = srfsides_first(*Es); NE = srfsides_firstn(*Es);
        T = srfsides_first(*Ts); NT = srfsides_firstn(*Ts);
        nE = R.desc.nbr[3][0]; nT = R.desc.nbr[0][0];
        break;
    case 1:
        Es = &S.seg[0][(size_t)last0]; Ts = &S.seg[1][0];
        E = srfsides_last(*Es); NE = srfsides_lastn(*Es);
        T = srfsides_first(*Ts); NT = srfsides_firstn(*Ts);
        nE = R.desc.nbr[0][last0]; nT = R.desc.nbr[1][0];
        break;
    case 2:
        Es = &S.seg[1][(size_t)last1]; Ts = &S.seg[2][(size_t)last2];
        E = srfsides_last(*Es); NE = srfsides_lastn(*Es);
        T = srfsides_last(*Ts); NT = srfsides_lastn(*Ts);
        nE = R.desc.nbr[1][last1]; nT = R.desc.nbr[2][last2];
        break;
    default:
        Es = &S.seg[3][(size_t)last3]; Ts = &S.seg[2][0];
        E = srfsides_last(*Es); NE = srfsides_lastn(*Es);
        T = srfsides_first(*Ts); NT = srfsides_firstn(*Ts);
        nE = R.desc.nbr[3][last3]; nT = R.desc.nbr[2][0];
        break;
    }
    const int oE = Es->order, oT = Ts->order;
    if (oE <= 0 && oT > 0) {
        srfsides_copy(E, T);
    } else if (oE <= 0) {
        // With only positions on both sides, a sample bound to a neighbour outranks a free one. If
        // both have a neighbour they are averaged first, and the copy below then changes nothing.
        if (Es->nbr) {
            if (Ts->nbr)
                srfsides_mid(E, T);
            srfsides_copy(T, E);
        } else if (Ts->nbr) {
            srfsides_copy(E, T);
        } else {
            srfsides_mid(E, T);
        }
    } else if (oT <= 0) {
        srfsides_copy(T, E);
    } else {
        // Both ends carry normals here. The one whose neighbour has a patch corner at that place
        // prevails; if both or neither do, points and normals are averaged.
        const bool atE = srfsides_near_corner(nE, E, R.match);
        const bool atT = srfsides_near_corner(nT, T, R.match);
        if (atE && !atT) {
            srfsides_copy(T, E);
            srfsides_copy(NT, NE);
        } else if (atT && !atE) {
            srfsides_copy(E, T);
            srfsides_copy(NE, NT);
        } else {
            srfsides_mid(E, T);
            srfsides_avg_normals(NE, NT);
        }
    }
    // E and T agree by now, so either could supply the corner point.
    srfsides_copy(S.cp[k], E);
    if (NE) {
        srfsides_copy(S.cn[k], NE);
    } else if (NT) {
        // The corner normal comes from whichever segment has one, then from the single patch. With
        // several patches and no segment normal, cn[k] is left as it was.
        srfsides_copy(S.cn[k], NT);
    } else if (R.single) {
        double u[2], v[2];
        srfsides_dom(R.single, u, v);
        const double at[4][2] = {{u[0], v[0]}, {u[1], v[0]}, {u[1], v[1]}, {u[0], v[1]}};
        double Nn[3];
        if (nux_eval2_normal(at[k][0], at[k][1], R.single, 1, Nn) >= 0)
            srfsides_copy(S.cn[k], Nn);
    }
}

/* Offset depths of the traced sides from the spans next to their ends. */
bool srfsides_multi_depths(SrfsidesRun &R)
{
    auto span_len = [](NUX_CURVE *c, bool first, double *L) {
        std::vector<SrfsidesSpan> sp = srfsides_spans(c->bs0, true);
        if (sp.empty())
            return false;
        const SrfsidesSpan &s = first ? sp.front() : sp.back();
        s.bs->node = s.nd;
        int flag = 0;
        *L = nux_len_sp(s.bs, 1000.0 * NUX_tol_dist, &flag);
        return flag == 0 && *L >= 0.0;
    };
    const int adj[4][2] = {{3, 1}, {0, 2}, {3, 1}, {0, 2}};
    for (int k = 0; k < 4; ++k) {
        // Picks the spans of the two adjoining sides that touch side k. Sides 0 and 3 lie at the
        // starts of their neighbours, sides 1 and 2 at the ends. Lengths 2 and 4 give a depth of
        // 0.3.
        const bool first = k == 0 || k == 3;
        double a = 0.0, b = 0.0;
        if (!span_len(R.side[adj[k][0]], first, &a) || !span_len(R.side[adj[k][1]], first, &b))
            return false;
        R.depth_multi[k] = srfsides_depth * 0.5 * (a + b);
    }
    return true;
}

} // namespace

int nux_srfsides_trace(int n, NUX_SURFACE *const *srfs, const double (*corners)[3], double tol,
                       NUX_CURVE **side, NuxSides &out)
{
    for (int k = 0; k < 4; ++k)
        side[k] = nullptr;
    // Corner c of patch p starts at (p * 4 + c) * 3. Corner c is where edge c begins when walking
    // round the patch, and edge c ends at corner c + 1.
    std::vector<double> pc((size_t)n * 12);
    std::vector<double> nc((size_t)n * 12);
    for (int p = 0; p < n; ++p) {
        double u[2], v[2];
        srfsides_dom(srfs[p], u, v);
        const double at[4][2] = {{u[0], v[0]}, {u[1], v[0]}, {u[1], v[1]}, {u[0], v[1]}};
        for (int c = 0; c < 4; ++c)
            if (nux_eval2_0normal(at[c][0], at[c][1], srfs[p], c + 1, &pc[(size_t)(p * 4 + c) * 3],
                                  &nc[(size_t)(p * 4 + c) * 3]) < 0)
                return 1;
    }
    // Deletes the sides built so far, including the splines already appended to them. On success
    // the four curves are left to the caller.
    auto fail = [&]() {
        for (int k = 0; k < 4; ++k)
            if (side[k])
                nux_delete(&side[k]);
        return 1;
    };
    for (int k = 0; k < 4; ++k) {
        const double *goal = corners[(k + 1) % 4];
        const double *cur = corners[k];
        int prev = -1;
        std::vector<std::pair<int, int>> steps;
        bool done = false;
        while (!done) {
            // A side may use at most n patch edges, which also ends a walk that circles without
            // reaching its goal.
            if ((int)steps.size() >= n)
                return fail();
            int hit = -1, hc = -1;
            for (int p = 0; p < n && hit < 0; ++p) {
                // The patch just left also has a corner at cur, and picking it again would turn
                // onto its own next edge instead of moving on to the adjacent patch.
                if (p == prev)
                    continue;
                for (int c = 0; c < 4; ++c)
                    if (srfsides_d2(&pc[(size_t)(p * 4 + c) * 3], cur) <= tol) {
                        hit = p;
                        hc = c;
                        break;
                    }
            }
            if (hit < 0)
                return fail();
            // The first corner hit supplies cp and cn for this side, so the stored point is the
            // patch's own corner and not the caller's input.
            if (steps.empty()) {
                srfsides_copy(out.cp[k], &pc[(size_t)(hit * 4 + hc) * 3]);
                srfsides_copy(out.cn[k], &nc[(size_t)(hit * 4 + hc) * 3]);
            }
            steps.push_back({hit, hc});
            cur = &pc[(size_t)(hit * 4 + (hc + 1) % 4) * 3];
            prev = hit;
            done = srfsides_d2(cur, goal) <= tol;
        }
        side[k] = nux_bld_crv(3);
        if (!side[k])
            return fail();
        NUX_SPLINE *prevBs = nullptr;
        for (const auto &s : steps) {
            NUX_SPLINE *e = nux_srf_samp_bnd_crv(srfs[s.first], s.second);
            if (!e)
                return fail();
            // Edges 2 and 3 are parametrized against the walk round the patch, so they are
            // reversed to join end to start.
            if (s.second >= 2)
                nux_bs_rev_dir(e);
            if (prevBs)
                nux_bs_align(prevBs, e);
            nux_crv_app_bs(side[k], e);
            prevBs = e;
        }
        // Turns sides 2 and 3 to run alongside 0 and 1, the direction that sampling and
        // srfsides_corner rely on.
        if (k >= 2)
            nux_crv_rev_dir(side[k]);
        nux_set_form_crv(side[k]);
    }
    return 0;
}

int nux_srfsides_sample(NUX_SURFACE *single, NUX_CURVE *const *side, const NuxSideDesc &desc,
                        double t, double match, bool refit, NuxSides &out)
{
    // The density is 0.5 / sqrt(t), so t has to be positive; t = 0.01 gives 5 samples per unit
    // length before clamping.
    SrfsidesRun R{single, side, desc, t, match, 0.5 / std::sqrt(t), refit, {0, 0, 0, 0}, out};
    NUX_CURVE *own[4] = {nullptr, nullptr, nullptr, nullptr};
    auto release = [&]() {
        for (NUX_CURVE *&c : own)
            if (c)
                nux_delete(&c);
    };
    if (single) {
        for (int k = 0; k < 4; ++k) {
            NUX_SPLINE *e = nux_srf_samp_bnd_crv(single, k);
            own[k] = e ? nux_bld_crv(3) : nullptr;
            if (!own[k]) {
                // Until it is appended the spline does not belong to a curve, so release would not
                // reach it.
                if (e)
                    nux_delete(&e);
                release();
                return 1;
            }
            nux_crv_app_bs(own[k], e);
        }
        // R borrows the local array, hence own is released only after the last use of R.
        R.side = own;
    } else if (!srfsides_multi_depths(R)) {
        return 1;
    }
    auto fail = [&]() {
        for (auto &s : out.seg)
            s.clear();
        release();
        return 1;
    };
    for (int k = 0; k < 4; ++k) {
        NUX_CURVE *C = R.side[k];
        const int ns = desc.nseg[k];
        out.seg[k].assign((size_t)ns, NuxSideSeg());
        double d[2];
        srfsides_crv_dom(C, d);
        // s0, P0 and T0 hold the start of the current segment and are handed on from one segment
        // to the next, so the segments must be processed in order.
        double s0 = d[0], P0[3], T0[3], K0[3];
        if (nux_eval1_0tk(s0, C, 1, P0, T0, K0) < 0)
            return fail();
        for (int j = 0; j < ns; ++j) {
            NUX_SURFACE *N = desc.nbr[k][j];
            const int c = desc.code[k][j];
            const bool last = j == ns - 1;
            NuxSideSeg &seg = out.seg[k][(size_t)j];
            seg.nbr = N != nullptr;
            double s1 = d[1];
            if (!N) {
                seg.order = 0;
                // A free stretch has no patch of its own to end on, so its end is found from the
                // neighbour of the next segment. The last one simply runs to d[1].
                if (!last && !srfsides_free_end(R, C, c, desc.nbr[k][j + 1], s0, P0, &s1))
                    return fail();
                std::vector<double> par =
                    srfsides_params(srfsides_spans(C->bs0, true), s0, s1, R.rho);
                seg.pts.assign(par.size() * 3, 0.0);
                for (size_t i = 0; i < par.size(); ++i)
                    if (nux_eval1_0(par[i], C, &seg.pts[i * 3]) < 0)
                        return fail();
            } else if (c >= 0 || refit) {
                // A negative code holds the order as its complement: -1, -2 and -3 mean 0, 1 and
                // 2. Refit sends these codes through edge mode as well, with the same order.
                seg.order = c >= 0 ? c : ~c;
                if (!srfsides_edge_mode(R, k, j, last, C, N, seg.order, s0, P0, T0, &s1, seg))
                    return fail();
            } else {
                seg.order = ~c;
                if (!srfsides_curve_mode(R, k, j, last, C, N, seg.order, s0, P0, &s1, seg))
                    return fail();
            }
            s0 = s1;
            // At the end of the side the tangent is taken from the left, because no span follows.
            if (nux_eval1_0tk(s0, C, s0 >= d[1] ? -1 : 1, P0, T0, K0) < 0)
                return fail();
        }
        // Junctions wait until the whole side is sampled, as each one rewrites samples of two
        // segments.
        for (int j = 0; j + 1 < ns; ++j)
            srfsides_junction(out.seg[k][(size_t)j], out.seg[k][(size_t)j + 1]);
    }
    // Each corner reads two sides, so this runs only after all four are complete.
    for (int k = 0; k < 4; ++k)
        srfsides_corner(R, k);
    release();
    return 0;
}

// Samples a grid over the surface at density rho and flattens the row pointers into consecutive
// triples. If the grid fails, pts is left unchanged.
bool nux_srfsides_interior(NUX_SURFACE *srf, double rho, std::vector<double> &pts)
{
    int n = 0;
    double **P = nullptr;
    if (nux_srf_samp_grid(srf, nullptr, rho, 1, &n, &P, nullptr) != 0)
        return false;
    pts.assign((size_t)n * 3, 0.0);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            pts[(size_t)i * 3 + c] = P[i][c];
    // The grid arrays are released here once their points have been copied.
    if (P)
        nux_dal_pdps(&P, n, 3);
    return true;
}
