/* Curves taken from surfaces, chord-height sampling and the planar sense of
 * rotation of closed curves. */
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/surfaces/nux_srfops.h"
#include "NurbsKernel/C/objects/nux_vec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

/* Scratch doubles for one routine: a small pool on the stack, larger
 * requests from the scratch hooks, all released on return. */
class Work {
public:
    // A copy would share list_ and release the same scratch blocks a second time, so copying is
    // disabled.
    Work() = default;
    Work(const Work &) = delete;
    Work &operator=(const Work &) = delete;
    ~Work()
    {
        if (list_)
            nux_alloca_end(&list_);
    }
    // Hands out the next n doubles of the local pool, uninitialised. A request that does not fit
    // goes to nux_alloca and leaves the pool's rest for later small ones. The pointers die with
    // the Work object, so none may be kept or returned.
    double *dbl(int n)
    {
        if (n <= kLocal - used_) {
            double *p = local_ + used_;
            used_ += n;
            return p;
        }
        return static_cast<double *>(nux_alloca(&list_, (int)sizeof(double) * n));
    }

private:
    // Example: chord_worker in 3D takes 4 * 3 = 12 doubles from the pool. Its next request of 100
    // exceeds the 84 left and goes to the hook, as do the 300 after it.
    static constexpr int kLocal = 96;
    double local_[kLocal];
    int used_ = 0;
    void *list_ = nullptr;
};

/* ------------------------------------------------------- chord heights */

/* Deeper subdivision than this means the input is not a curve we can
 * sample (a cusp or a jump). */
constexpr int kMaxDepth = 99;

/* The point of one sampled input at parameter s. */
struct Sampler {
    int kind = 1; /* 1 spline parameter, 2 surface line parameter */
    NUX_SPLINE *bs = nullptr;
    NUX_SURFACE *srf = nullptr;
    double uv0[2] = {0, 0}, uv1[2] = {0, 0};
    int dim = 0;

    void at(double s, double *P) const
    {
        // Both kinds reduce to a point of one scalar parameter, so chord_worker does not need to
        // know what it samples. For a surface line, s = 0 gives uv0 and s = 1 gives uv1.
        if (kind == 1) {
            nux_eval1_0(s, bs, P);
        } else {
            const double u = (1.0 - s) * uv0[0] + s * uv1[0];
            const double v = (1.0 - s) * uv0[1] + s * uv1[1];
            nux_eval2_0(u, v, srf, P);
        }
    }
};

/* Subdivides [t0, t1] until every chord is flat enough; out[0..count) gets
 * the sample parameters in order. Returns the segment count, 0 with *err set
 * on failure. */
int chord_worker(const Sampler &f, double t0, double t1, double rel, double abs, double *out,
                 int cap, int *err)
{
    // The two end parameters are written without a further check, so there must be room for both.
    if (cap < 2) {
        *err = 1;
        return 0;
    }
    const int d = f.dim;
    Work w;
    double *A = w.dbl(d), *M = w.dbl(d), *Q = w.dbl(d), *U = w.dbl(d);
    // Right ends still to reach, with their points; the top is the current
    // segment's right end.
    double *rt = w.dbl(kMaxDepth + 1);
    // Point i of this stack belongs to parameter rt[i]. Keeping the points means a right end is
    // not evaluated again when its segment comes up later.
    double *rP = w.dbl((kMaxDepth + 1) * d);
    int top = 0;
    rt[0] = t1;
    f.at(t0, A);
    f.at(t1, rP);
    out[0] = t0;
    out[1] = t1;
    int count = 2;
    double a = t0;
    // Depth first, left to right: a and A are the left end, the stack top the right end. If [0, 1]
    // is split at 0.5, the stack holds 1, 0.5. Once [0, 0.5] is accepted, a becomes 0.5 and the
    // popped stack gives 1 as the next right end.
    while (top >= 0) {
        const double b = rt[top];
        const double *B = rP + top * d;
        const double m = 0.5 * (a + b);
        f.at(m, M);
        bool accept = false;
        const double L = nux_v_dist(A, B, d);
        // Such a chord is too short to give a direction. On a closed curve the two ends coincide
        // although the curve between them is long, so the midpoint must lie at A too; otherwise
        // the segment is split.
        if (L <= NUX_tol_dist) {
            accept = nux_v_dist(M, A, d) <= NUX_tol_dist;
        } else {
            for (int c = 0; c < d; ++c)
                U[c] = (B[c] - A[c]) / L;
            // Height of the midpoint over the chord, tested against both limits: with L = 10 and
            // rel = 0.01, h must be below 0.1 and also below abs.
            const double h = nux_dist_pt_to_ray(M, A, U, d);
            if (h / L < rel && h < abs) {
                // The midpoint alone misses an S-shaped span: check the
                // quarter points too.
                f.at(0.5 * (a + m), Q);
                if (nux_dist_pt_to_ray(Q, A, U, d) < abs) {
                    f.at(0.5 * (m + b), Q);
                    accept = nux_dist_pt_to_ray(Q, A, U, d) < abs;
                }
            }
        }
        // The right end becomes the new left end, and the pop uncovers the next right end.
        if (accept) {
            std::memcpy(A, B, sizeof(double) * (size_t)d);
            a = b;
            --top;
            continue;
        }
        // The stacks hold kMaxDepth + 1 entries, so stopping here also keeps the push below inside
        // them.
        if (top + 1 >= kMaxDepth) {
            *err = 2;
            return 0;
        }
        // A new value must stay below cap: with cap = 10 the tenth value ends the run with *err 1,
        // so at most nine come out of a subdivided segment.
        if (++count >= cap) {
            *err = 1;
            return 0;
        }
        out[count - 1] = m;
        ++top;
        rt[top] = m;
        std::memcpy(rP + top * d, M, sizeof(double) * (size_t)d);
    }
    // Midpoints were appended in the order of splitting, for example 0, 1, 0.5, 0.25, so they are
    // put in increasing order at the end.
    std::sort(out, out + count);
    return count - 1;
}

/* Unit tangent of bs at t from one side; false when it vanishes. */
bool side_tangent(NUX_SPLINE *bs, double t, int side, double *T)
{
    Work w;
    const int d = bs->dim;
    // The evaluation delivers the point as well; it goes to scratch, and the first derivative
    // lands directly in T.
    double *out[2] = {w.dbl(d), T};
    if (nux_eval1_n(t, bs, side, 1, out) < 0)
        return false;
    const double len = std::sqrt(nux_v_dot(T, T, d));
    // Written as a negated comparison so that a NaN length is rejected too.
    if (!(len > NUX_tol_mach))
        return false;
    for (int c = 0; c < d; ++c)
        T[c] /= len;
    return true;
}

/* ------------------------------------------------------- surface grid */

/* Direction-generic walks over the node grid: dir 0 along u, 1 along v. */
NUX_SNODE *nx(const NUX_SNODE *n, int dir) { return dir == 0 ? n->unext : n->vnext; }
NUX_SNODE *pv(const NUX_SNODE *n, int dir) { return dir == 0 ? n->uprev : n->vprev; }
// Returns the address, not the value: nodes of one multiple knot share the same double, and
// knot_mult counts them by comparing these pointers.
double *kn(const NUX_SNODE *n, int dir) { return dir == 0 ? n->u : n->v; }

/* Node count of the run sharing n's knot along dir. */
int knot_mult(const NUX_SNODE *n, int dir)
{
    const double *x = kn(n, dir);
    int k = 1;
    // Counts outwards on both sides, so the result does not depend on which node of the run was
    // passed in.
    for (const NUX_SNODE *p = pv(n, dir); p && kn(p, dir) == x; p = pv(p, dir))
        ++k;
    for (const NUX_SNODE *p = nx(n, dir); p && kn(p, dir) == x; p = nx(p, dir))
        ++k;
    return k;
}

// Moves count nodes forwards, or backwards for a negative count. The result is null once the walk
// leaves the grid, so callers must test it.
NUX_SNODE *step(NUX_SNODE *n, int dir, int count)
{
    for (int i = 0; n && i < count; ++i)
        n = nx(n, dir);
    for (int i = 0; n && i > count; --i)
        n = pv(n, dir);
    return n;
}

bool srf_rational(const NUX_SURFACE *s) { return s->ratu != 0 || s->ratv != 0; }
// With -1 the stored points are already multiplied by their weight; otherwise a rational point
// holds plain coordinates followed by the weight.
bool srf_homogeneous(const NUX_SURFACE *s) { return s->ratu == -1 || s->ratv == -1; }

/* Cox-de Boor triangle over the knots kw[0 .. 2p - 1] of a non-empty span
 * [kw[p - 1], kw[p]]: N[0 .. p] of the functions that live there. */
void span_basis(const double *kw, int p, double x, double *N)
{
    N[0] = 1.0;
    // Raises the degree one step per pass, in place; saved carries the part that belongs to the
    // next function. Example: kw = {0, 0, 1, 1}, p = 2, x = 0.5 gives 0.5, 0.5 after the first
    // pass and 0.25, 0.5, 0.25 after the second, which again sums to 1.
    for (int j = 1; j <= p; ++j) {
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double right = kw[p + r] - x;
            const double left = x - kw[p - j + r];
            const double den = right + left;
            const double f = den != 0.0 ? N[r] / den : 0.0;
            N[r] = saved + right * f;
            saved = left * f;
        }
        N[j] = saved;
    }
}

/* 2D line of one edge of the parameter rectangle, with increasing knots. */
NUX_SPLINE *uv_edge_bs(const NUX_SURFACE *srf, int e)
{
    const double u0 = *srf->node0->u, u1 = *srf->noden->u;
    const double v0 = *srf->node0->v, v1 = *srf->noden->v;
    // One row per edge, start point then end point. Edges 2 and 3 run backwards through the
    // rectangle while their knots still increase: edge 2 has (u1, v1) at parameter u0 and (u0, v1)
    // at u1.
    const double ends[4][4] = {{u0, v0, u1, v0}, {u1, v0, u1, v1}, {u1, v1, u0, v1}, {u0, v1, u0, v0}};
    if (e < 0 || e > 2)
        e = 3;
    const double a = (e == 0 || e == 2) ? u0 : v0, b = (e == 0 || e == 2) ? u1 : v1;
    NUX_SPLINE *bs = nux_bld_bs(2, nullptr, nullptr, 1, 1, 1, 0, 0);
    if (!bs)
        return nullptr;
    // With a single linear span, the first and last nodes carry both the end parameters and the
    // two control points.
    nux_cnode_bld_t(bs->node0, a);
    nux_cnode_bld_t(bs->noden, b);
    std::memcpy(bs->node0->Pw, ends[e], 2 * sizeof(double));
    std::memcpy(bs->noden->Pw, ends[e] + 2, 2 * sizeof(double));
    bs->node = bs->node0;
    nux_box(bs);
    return bs;
}

// Guards the corner knots that callers dereference straight afterwards to get the parameter range.
bool has_domain(const NUX_SURFACE *srf)
{
    return srf && srf->node0 && srf->noden && srf->node0->u && srf->node0->v && srf->noden->u &&
           srf->noden->v;
}

/* Collects splines into one curve; the caller's splines go to the curve. */
NUX_CURVE *join(NUX_CURVE *crv, NUX_SPLINE *bs)
{
    // A null spline, such as a collapsed edge, is skipped. The curve is created by the first
    // spline that exists, so the result stays null if there is none.
    if (!bs)
        return crv;
    if (!crv)
        return nux_crv_bs(bs);
    nux_crv_app_bs(crv, bs);
    return crv;
}

/* Signed area of one spline's polygon in the (u, v) frame; false when it
 * cannot be taken. */
bool planar_area(NUX_SPLINE *bs, const double *u, const double *v, double *area)
{
    if (!bs || bs->dim != 3 || !bs->node0 || !bs->noden || !bs->node0->t || !bs->noden->t)
        return false;
    const int d = 3;
    const int np = bs->n + bs->m;
    if (np < 2)
        return false;
    Work w;
    double *x = w.dbl(np), *y = w.dbl(np);
    int k = 0;
    double P[3];
    // The ends are evaluated on the curve instead of read from the control points, because a
    // spline that is not clamped does not start or end at its outer control points.
    if (nux_eval1_0(*bs->node0->t, bs, P) < 0)
        return false;
    x[k] = nux_v_dot(P, u, d);
    y[k++] = nux_v_dot(P, v, d);
    // Interior control points only: the first and the last are replaced by the evaluated ends,
    // which keeps the total at np points.
    NUX_CNODE *c = bs->node0 ? bs->node0->next : nullptr;
    for (int i = 1; c && i < np - 1; ++i, c = c->next) {
        if (!c->Pw)
            return false;
        double Q[3] = {c->Pw[0], c->Pw[1], c->Pw[2]};
        // Homogeneous points are divided by their weight to get real positions. A weight that is
        // not above 0 has no usable position, so the whole area is given up.
        if (bs->rat == -1) {
            const double w = c->Pw[d];
            if (!(w > 0.0))
                return false;
            for (double &q : Q)
                q /= w;
        }
        x[k] = nux_v_dot(Q, u, d);
        y[k++] = nux_v_dot(Q, v, d);
    }
    if (nux_eval1_0(*bs->noden->t, bs, P) < 0)
        return false;
    x[k] = nux_v_dot(P, u, d);
    y[k++] = nux_v_dot(P, v, d);
    double s = 0.0;
    // Sums trapezoids down to the u axis, positive for counter-clockwise. The unit square (0,0),
    // (1,0), (1,1), (0,1), (0,0) gives s = 2 and area 1. The polygon is not closed here, so for an
    // open piece the value makes sense only when summed over a closed chain.
    for (int i = 1; i < k; ++i)
        s += (y[i] + y[i - 1]) * (x[i - 1] - x[i]);
    *area = 0.5 * s;
    return true;
}

/* Frame (u, v) of the plane with normal N (not normalised). */
bool planar_frame(const double *N, double *u, double *v)
{
    const double ax = std::fabs(N[0]), ay = std::fabs(N[1]), az = std::fabs(N[2]);
    // Taking the largest component of N as one of the two used keeps f well away from zero for any
    // real normal; a zero or NaN normal fails the test below.
    const int i = (az > ax && az > ay) ? 2 : (ay > ax ? 1 : 0);
    const int j = (i + 1) % 3;
    const double f = std::sqrt(N[j] * N[j] + N[i] * N[i]);
    if (!(f > 0.0))
        return false;
    u[0] = u[1] = u[2] = 0.0;
    // u is perpendicular to N and of unit length, while v has the length of N. For N = (0, 0, 2),
    // u = (1, 0, 0) and v = (0, 2, 0). Areas are scaled by that length, which leaves their sign
    // alone.
    u[i] = -N[j] / f;
    u[j] = N[i] / f;
    nux_V_AxB(N, u, v);
    return true;
}

int area_sign(double a) { return a > 0.0 ? 1 : (a < 0.0 ? -1 : 0); }

} // namespace

extern "C" {

/* ------------------------------------------------------- chord heights */

int nux_nchd_bs(NUX_SPLINE *bs, double t0, double t1, double rel, double abs, double *out,
                int cap, int *err)
{
    int dummy = 0;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!bs || !out || bs->dim < 1 || !bs->node0 || !bs->noden)
        return 0;
    // Covers a reversed interval as well. It returns 0 segments with *err still 0, so a caller
    // tells it from a failure by *err.
    if (t1 - t0 < NUX_tol_knot)
        return 0;
    Sampler f;
    f.kind = 1;
    f.bs = bs;
    f.dim = bs->dim;
    Work w;
    double *Tl = w.dbl(bs->dim), *Tr = w.dbl(bs->dim);
    int total = 0;
    double a = t0;
    // Close a piece at every interior knot where the curve turns a corner,
    // so that the corner is always a sample.
    for (NUX_CNODE *c = bs->node0; c && c != bs->noden; c = c->next) {
        NUX_CNODE *nc = c->next;
        // Nodes sharing one knot pointer form a multiple knot, which is looked at once, where the
        // pointer changes.
        if (!nc || !nc->t || nc->t == c->t)
            continue;
        const double k = *nc->t;
        // The knot must lie clear of the last piece's start and of t1, or it would close a piece
        // of practically no length.
        if (!(k > a + NUX_tol_knot) || !(k < t1 - NUX_tol_knot))
            continue;
        if (!side_tangent(bs, k, -1, Tl) || !side_tangent(bs, k, 1, Tr))
            continue;
        // Unit tangents with a cosine of 0.998 or more differ by about 3.6 degrees at most; that
        // counts as smooth and needs no forced sample.
        if (nux_v_dot(Tl, Tr, bs->dim) >= 0.998)
            continue;
        // The next piece starts on the slot holding the last value of this one. After 3 segments
        // in out[0..3], total is 3 and out[3] is written again with the same k, so no parameter
        // appears twice.
        const int s = chord_worker(f, a, k, rel, abs, out + total, cap - total, err);
        if (*err)
            return 0;
        total += s;
        a = k;
    }
    const int s = chord_worker(f, a, t1, rel, abs, out + total, cap - total, err);
    if (*err)
        return 0;
    return total + s;
}

int nux_nchd_srf(NUX_SURFACE *srf, const double *uv0, const double *uv1, double rel, double abs,
                 double *out, int cap, int *err)
{
    int dummy = 0;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!srf || !uv0 || !uv1 || !out || srf->dim < 1)
        return 0;
    Sampler f;
    f.kind = 2;
    f.srf = srf;
    f.dim = srf->dim;
    f.uv0[0] = uv0[0];
    f.uv0[1] = uv0[1];
    f.uv1[0] = uv1[0];
    f.uv1[1] = uv1[1];
    // The results are positions along the line, not (u, v) pairs. If uv0 equals uv1, the chord and
    // midpoint coincide and one segment with the parameters 0 and 1 comes back.
    return chord_worker(f, 0.0, 1.0, rel, abs, out, cap, err);
}

/* ------------------------------------------------------- iso-curves */

NUX_SPLINE *nux_bs_srf_u_v(int flag, double x, NUX_SURFACE *srf, NUX_SPLINE *bs)
{
    if (!has_domain(srf) || srf->dim < 1)
        return nullptr;
    const int fd = flag ? 1 : 0; /* fixed direction: 0 u, 1 v */
    const int rd = 1 - fd;
    const int p = fd == 0 ? srf->mu : srf->mv;
    const int form = fd == 0 ? srf->formu : srf->formv;
    const int rm = rd == 0 ? srf->mu : srf->mv;
    const int rn = rd == 0 ? srf->nu : srf->nv;
    const int rrat = rd == 0 ? srf->ratu : srf->ratv;
    const int d = srf->dim;
    if (p < 1 || rm < 1 || rn < 1)
        return nullptr;
    const double lo = *kn(srf->node0, fd), hi = *kn(srf->noden, fd);
    // For form 2, x is first brought back into the domain; for the other forms the range test
    // below decides.
    if (form == 2)
        x = nux_fn_rmod(x, lo, hi);
    // The search leaves its result in srf->node, so this call moves the surface's current node.
    if (fd == 0)
        nux_find_snode(x, *srf->node0->v, srf);
    else
        nux_find_snode(*srf->node0->u, x, srf);
    NUX_SNODE *S = srf->node;
    if (!S || !nx(S, fd))
        return nullptr;
    const double a = *kn(S, fd), b = *kn(nx(S, fd), fd);
    if (x < a - NUX_tol_knot || x > b + NUX_tol_knot)
        return nullptr;
    int k = 0;
    bool at_end = false;
    // Snapping to the knot makes the multiplicity count valid and avoids a blend that is off by a
    // rounding error. The search may return the span before the knot, hence the same test at b.
    if (std::fabs(x - a) <= NUX_tol_knot) {
        x = a;
        k = knot_mult(S, fd);
    } else if (std::fabs(x - b) <= NUX_tol_knot) {
        x = b;
        k = knot_mult(nx(S, fd), fd);
        at_end = true;
    }
    const bool rat = srf_rational(srf);
    const bool hom = srf_homogeneous(srf);
    // A caller's spline is reused only if its layout fits exactly, since the loop below just
    // overwrites its control points.
    if (bs) {
        if (bs->dim != d || bs->m != rm || bs->n != rn || (bs->rat != 0) != (rrat != 0) ||
            !bs->node0)
            return nullptr;
    } else {
        bs = rd == 0 ? nux_bld_bs_srf_u(srf, 0) : nux_bld_bs_srf_v(srf, 0);
        if (!bs)
            return nullptr;
    }
    // Points are stored divided by their weight below, so a spline marked homogeneous has to
    // change its mark.
    if (bs->rat == -1)
        bs->rat = 1;
    int ci = 0, cj = 0;
    nux_ij_snd(srf, S, &ci, &cj);
    const int col = fd == 0 ? ci : cj; /* index of S along the fixed direction */
    // The functions of the span live on the control points col .. col + p.
    Work w;
    double *N = w.dbl(p + 1);
    std::fill(N, N + p + 1, 0.0);
    int first = col, count = p + 1;
    // At a knot of multiplicity p or more a single function equals 1. At the span's start it is
    // the first of the p + 1, at its end the last: for one cubic span with col = 0, x = b picks
    // row 3.
    if (k >= p) {
        // The row at the knot is the curve: copy it.
        first = at_end ? col + p : col;
        count = 1;
        N[0] = 1.0;
    } else {
        double *kw = w.dbl(2 * p);
        // Starting p - 1 nodes before S puts a at kw[p - 1] and b at kw[p], as span_basis expects:
        // for p = 3 these are kw[2] and kw[3].
        NUX_SNODE *q = step(S, fd, -(p - 1));
        // Where the grid ends before the window does, a or b is repeated, as in a clamped knot
        // vector.
        for (int i = 0; i < 2 * p; ++i, q = q ? nx(q, fd) : nullptr)
            kw[i] = q && kn(q, fd) ? *kn(q, fd) : (i < p ? a : b);
        span_basis(kw, p, x, N);
    }
    // Walk the rows of the running direction from the grid's first line.
    NUX_SNODE *line = fd == 0 ? nux_snd_ij(srf, first, 0) : nux_snd_ij(srf, 0, first);
    const int rows = rn + rm;
    double *acc = w.dbl(d + 1);
    NUX_CNODE *c = bs->node0;
    for (int r = 0; r < rows && line && c && c->Pw; ++r, line = nx(line, rd), c = c->next) {
        std::fill(acc, acc + d + 1, 0.0);
        NUX_SNODE *q = line;
        // Blends the control points of one row across the fixed direction; acc[d] collects the
        // blended weight along with the coordinates.
        for (int i = 0; i < count && q; ++i, q = nx(q, fd)) {
            if (!q->Pw)
                break;
            const double w = rat ? q->Pw[d] : 1.0;
            // Homogeneous points already carry their weight.
            const double f = hom ? N[i] : N[i] * w;
            for (int e = 0; e < d; ++e)
                acc[e] += f * q->Pw[e];
            acc[d] += N[i] * w;
        }
        if (count == 1 && rat && line->Pw) {
            // A copied row keeps its points bit for bit.
            const double w = line->Pw[d];
            for (int e = 0; e < d; ++e)
                c->Pw[e] = hom && w != 0.0 ? line->Pw[e] / w : line->Pw[e];
            if (bs->rat)
                c->Pw[d] = w;
        } else if (rat) {
            // Divides out the blended weight. Example: values 0 and 4 with weights 1 and 3,
            // blended half and half, give w = 2 and 6 / 2 = 3. The weight is kept only if the
            // spline is rational; otherwise just the divided point remains.
            const double w = acc[d];
            for (int e = 0; e < d; ++e)
                c->Pw[e] = w != 0.0 ? acc[e] / w : acc[e];
            if (bs->rat)
                c->Pw[d] = w;
        } else {
            std::memcpy(c->Pw, acc, sizeof(double) * (size_t)d);
        }
    }
    bs->node = bs->node0;
    // The control points were overwritten, so a box or derived data held by a reused spline no
    // longer fits.
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    if (bs->box)
        nux_db_mmbox(&bs->box, bs->dim);
    return bs;
}

NUX_SPLINE *nux_bs_srf_u(double x, NUX_SURFACE *srf, NUX_SPLINE *bs)
{
    return nux_bs_srf_u_v(0, x, srf, bs);
}

NUX_SPLINE *nux_bs_srf_v(double x, NUX_SURFACE *srf, NUX_SPLINE *bs)
{
    return nux_bs_srf_u_v(1, x, srf, bs);
}

/* ------------------------------------------------------- edges */

NUX_SPLINE *nux_bs_srf_e(NUX_SURFACE *srf, int e)
{
    if (!has_domain(srf) || e < 0 || e > 3 || srf->dim < 1)
        return nullptr;
    if (nux_q_srf_sing(srf, e))
        return nullptr;
    // Edges 0 and 2 lie at constant v and run in u; edges 1 and 3 are the other way round.
    const int fd = (e == 0 || e == 2) ? 1 : 0; /* direction of the constant */
    const int rd = 1 - fd;
    const bool at_end = e == 1 || e == 2;
    NUX_SNODE *corner = at_end ? srf->noden : srf->node0;
    const int p = fd == 0 ? srf->mu : srf->mv;
    NUX_SPLINE *bs = nullptr;
    // With fewer than p knots at the boundary the outer control row is not on the surface edge, so
    // the edge is evaluated as an iso-curve. Otherwise the row is copied.
    if (knot_mult(corner, fd) < p) {
        bs = nux_bs_srf_u_v(fd, *kn(corner, fd), srf, nullptr);
        if (!bs)
            return nullptr;
    } else {
        const int rrat = rd == 0 ? srf->ratu : srf->ratv;
        const int rform = rd == 0 ? srf->formu : srf->formv;
        bs = rd == 0 ? nux_bld_bs_srf_u(srf, 0) : nux_bld_bs_srf_v(srf, 0);
        if (!bs)
            return nullptr;
        bs->form = rform == 0 ? -2 : rform;
        const int d = srf->dim;
        const bool hom = srf_homogeneous(srf);
        // Weights that do not vary along the edge are dropped with a
        // non-rational running direction; homogeneous points are divided out.
        bs->rat = rrat == 0 ? 0 : (hom ? -1 : 1);
        const int ncu = srf->nu + srf->mu, ncv = srf->nv + srf->mv;
        // First node of the boundary row: the last column for edge 1, the last row for edge 2, and
        // the grid origin for edges 0 and 3.
        NUX_SNODE *q = nux_snd_ij(srf, e == 1 ? ncu - 1 : 0, e == 2 ? ncv - 1 : 0);
        for (NUX_CNODE *c = bs->node0; c && c->Pw && q && q->Pw; c = c->next, q = nx(q, rd)) {
            if (bs->rat) {
                std::memcpy(c->Pw, q->Pw, sizeof(double) * (size_t)(d + 1));
            } else if (hom && q->Pw[d] != 0.0) {
                for (int i = 0; i < d; ++i)
                    c->Pw[i] = q->Pw[i] / q->Pw[d];
            } else {
                std::memcpy(c->Pw, q->Pw, sizeof(double) * (size_t)d);
            }
        }
        bs->node = bs->node0;
    }
    // Both branches build the edge with increasing u or v; edges 2 and 3 are turned round here so
    // that the four run head to tail.
    if (e >= 2)
        nux_bs_dir_rev(bs);
    nux_bs_mek(bs, 0);
    if (bs->m == 1)
        bs->ctype = 1;
    else if (bs->m == 2 && srf->stype >= 2 && srf->stype <= 5)
        bs->ctype = 3;
    else
        nux_set_type_bs(bs);
    return bs;
}

NUX_CURVE *nux_crv_srf_u(double x, NUX_SURFACE *srf, NUX_SPLINE *bs)
{
    // If bs is given, r is that same spline and it goes into the new curve, so the caller must not
    // treat it as separate any more.
    NUX_SPLINE *r = nux_bs_srf_u(x, srf, bs);
    return r ? nux_crv_bs(r) : nullptr;
}

NUX_CURVE *nux_crv_srf_v(double x, NUX_SURFACE *srf, NUX_SPLINE *bs)
{
    NUX_SPLINE *r = nux_bs_srf_v(x, srf, bs);
    return r ? nux_crv_bs(r) : nullptr;
}

NUX_CURVE *nux_crv_srf_e(NUX_SURFACE *srf, int e)
{
    NUX_SPLINE *bs = nux_bs_srf_e(srf, e);
    return bs ? nux_crv_bs(bs) : nullptr;
}

NUX_CURVE *nux_crv_srf(NUX_SURFACE *srf)
{
    NUX_CURVE *crv = nullptr;
    // The order 0 to 3 matters, since each edge ends at the corner where the next begins. If all
    // four are collapsed the result is null.
    for (int e = 0; e < 4; ++e)
        crv = join(crv, nux_bs_srf_e(srf, e));
    return crv;
}

NUX_CURVE *nux_crv_srf_uv_e(NUX_SURFACE *srf, int e)
{
    if (!has_domain(srf))
        return nullptr;
    NUX_SPLINE *bs = uv_edge_bs(srf, e);
    return bs ? nux_crv_bs(bs) : nullptr;
}

NUX_CURVE *nux_crv_srf_uv(NUX_SURFACE *srf)
{
    if (!has_domain(srf))
        return nullptr;
    NUX_CURVE *crv = nullptr;
    // Traces (u0, v0), (u1, v0), (u1, v1), (u0, v1) and back, counter-clockwise in the parameter
    // plane.
    for (int e = 0; e < 4; ++e)
        crv = join(crv, uv_edge_bs(srf, e));
    return crv;
}

/* ------------------------------------------------------- planar sense */

int nux_get_3D_planar_bs_dir(NUX_SPLINE *bs, const double *N)
{
    double u[3], v[3], area = 0.0;
    if (!bs || !N || bs->dim != 3 || !planar_frame(N, u, v) || !planar_area(bs, u, v, &area))
        return 0;
    return area_sign(area);
}

int nux_get_3D_planar_crv_dir(NUX_CURVE *crv, const double *N)
{
    double u[3], v[3];
    if (!crv || !N || crv->dim != 3 || !crv->bs0 || !planar_frame(N, u, v))
        return 0;
    double total = 0.0;
    NUX_SPLINE *bs = crv->bs0;
    // Ends on a null link or on returning to bs0, so open and circular spline lists both work. The
    // pieces' areas are added before the sign is taken, since one open piece alone says nothing
    // about the loop.
    do {
        double a = 0.0;
        if (!planar_area(bs, u, v, &a))
            return 0;
        total += a;
        bs = bs->next;
    } while (bs && bs != crv->bs0);
    return area_sign(total);
}

} // extern "C"
