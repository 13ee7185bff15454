/* Procedural B-splines: the definition record and its shared data, exact
 * evaluation, and the sampled fallbacks for boxes, zeros, feet, plane
 * crossings and span caps. */
#include "NurbsKernel/C/curves/nux_proc.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_zeroin.h"

namespace {

// Evaluation goes to the callback of a definition record attached to the spline, and geometric
// questions go to a matching callback or, where that slot is null, to sampling. Boxes come from
// repeated halving of an interval, and zeros from sign changes on a handful of subintervals; feet
// and plane crossings are zeros of a scalar function, and caps are boxes of one. Records share the
// creator's data through a reference count, so building, copying and deleting must keep that count
// in step. Points are sampled into stack buffers of this many coordinates.
constexpr int kMaxDim = 64;

// Each record gets a table of its own, so deleting one record leaves the tables of its copies
// intact. Without a source the table is zeroed, since a null slot is what selects the sampled
// fallback.
NUX_PRC_BS_OPS *new_ops(const NUX_PRC_BS_OPS *from)
{
    NUX_PRC_BS_OPS *ops = static_cast<NUX_PRC_BS_OPS *>(nux_al_mem((int)sizeof(NUX_PRC_BS_OPS)));
    if (from)
        *ops = *from;
    else
        std::memset(ops, 0, sizeof(NUX_PRC_BS_OPS));
    return ops;
}

/* Value of the sampled function at t: f, or the curve point. */
bool sample(NUX_SPLINE *bs, double t, int dim, nux_prc_fn f, void *fdata, double *out)
{
    // A scalar function fills out[0] alone, so the callers here that pass one use dim 1.
    if (f) {
        out[0] = f(bs, t, fdata);
        return true;
    }
    return nux_eval1_0(t, bs, out) >= 0;
}

// The comparison is strict and looks at flagged coordinates only: with hi 0.75 a box maximum of
// 0.75 goes on and 0.76 stops. A null flag or limit array switches that side off.
bool limits_hit(const nux_mmbox *box, int dim, const int *loflag, const int *hiflag,
                const double *lo, const double *hi)
{
    for (int i = 0; i < dim; ++i) {
        if (loflag && loflag[i] && lo && box->min[i] < lo[i])
            return true;
        if (hiflag && hiflag[i] && hi && box->max[i] > hi[i])
            return true;
    }
    return false;
}

// The first point overwrites whatever the box held, which lets callers reuse a box without
// clearing it.
void join_point(nux_mmbox *box, const double *P, int dim, bool first)
{
    for (int i = 0; i < dim; ++i) {
        if (first || P[i] < box->min[i])
            box->min[i] = P[i];
        if (first || P[i] > box->max[i])
            box->max[i] = P[i];
    }
}

void pad_box(nux_mmbox *box, int dim, double pad)
{
    for (int i = 0; i < dim; ++i) {
        box->min[i] -= pad;
        box->max[i] += pad;
    }
}

// The member order is part of the interface: nux_prc_bs_1d_f casts a void pointer to this layout,
// and outside callers may pass a record of the same shape.
struct ZeroData {
    NUX_SPLINE *bs;
    nux_prc_fn f;
    void *data;
};

double zfun(double t, void *p)
{
    return nux_prc_bs_1d_f(t, p);
}

struct PlaneData {
    const double *P;
    const double *N;
};

// The signed distance to the plane, scaled by the length of N; its sign tells the side. At most
// three coordinates count, but the buffer must hold the whole curve point.
double plane_dist(NUX_SPLINE *bs, double t, void *data)
{
    const PlaneData *pd = static_cast<const PlaneData *>(data);
    double X[kMaxDim];
    int d = bs->dim < 3 ? bs->dim : 3;
    if (nux_eval1_0(t, bs, X) < 0)
        return 0.0;
    double s = 0.0;
    for (int i = 0; i < d; ++i)
        s += (X[i] - pd->P[i]) * pd->N[i];
    return s;
}

bool domain_of(const NUX_SPLINE *bs, double *a, double *b)
{
    if (!bs || !bs->node0 || !bs->noden || !bs->node0->t || !bs->noden->t)
        return false;
    *a = *bs->node0->t;
    *b = *bs->noden->t;
    return true;
}

} // namespace

extern "C" {

// Builds the record but does not attach it to the spline; that is left to the caller. Only eval
// and free are filled, so the other questions are answered by sampling until a slot is set.
// Without a base the record becomes its own base, which marks it as an owning record.
NUX_PRC_BS *nux_prc_bs_bld(NUX_SPLINE *bs, double tol, int kind, NUX_PRC_BS *base, void *data,
                           nux_prc_eval_fn eval, nux_prc_free_fn free)
{
    NUX_PRC_BS *rec = static_cast<NUX_PRC_BS *>(nux_al_mem((int)sizeof(NUX_PRC_BS)));
    rec->owner = bs;
    rec->tol = tol;
    rec->kind = kind;
    rec->base = base ? base : rec;
    rec->data = data;
    rec->ops = new_ops(nullptr);
    rec->ops->eval = eval;
    rec->ops->free = free;
    // Joining the base's count ties both records to the same data: a count of 1 becomes 2, and the
    // data outlives whichever record goes first.
    if (base && base->refs) {
        rec->refs = base->refs;
        ++*rec->refs;
    } else {
        rec->refs = static_cast<int *>(nux_al_mem((int)sizeof(int)));
        *rec->refs = 1;
    }
    return rec;
}

NUX_PRC_BS *nux_bs_get_prc(const NUX_SPLINE *bs)
{
    if (!bs || !bs->sub_str)
        return nullptr;
    return static_cast<NUX_PRC_BS *>(
        nux_sub_str_get(const_cast<NUX_SUB_STR **>(&bs->sub_str), NUX_SUB_STR_PRC_BS));
}

int nux_q_bs_prc(const NUX_SPLINE *bs)
{
    return nux_bs_get_prc(bs) ? 1 : 0;
}

// Returns 2 when there is no exact definition, otherwise the callback's own code, where
// nux_bs_prc_lin takes 0 as success.
int nux_eval_bs_prc(double t, int nder, NUX_SPLINE *bs, double **out)
{
    NUX_PRC_BS *rec = nux_bs_get_prc(bs);
    if (!rec || !rec->ops || !rec->ops->eval)
        return 2;
    return rec->ops->eval(t, nder, bs, out);
}

int nux_bs_copy_prc(NUX_SPLINE *src, NUX_SPLINE *dst, int mode)
{
    NUX_PRC_BS *rec = nux_bs_get_prc(src);
    if (!rec || !dst)
        return 1;
    // A copy callback takes over completely: it must attach the new record and keep the count
    // itself.
    if (rec->ops && rec->ops->copy)
        return rec->ops->copy(src, dst, mode);
    NUX_PRC_BS *cp = static_cast<NUX_PRC_BS *>(nux_al_mem((int)sizeof(NUX_PRC_BS)));
    cp->owner = dst;
    cp->tol = rec->tol;
    cp->kind = rec->kind;
    // The source record may be deleted before the copy; nux_bs_db_prc compares this pointer but
    // does not follow it.
    cp->base = rec;
    cp->data = rec->data;
    cp->ops = new_ops(rec->ops);
    /* The copy keeps the shared data alive for as long as it lives. */
    if (!rec->refs) {
        rec->refs = static_cast<int *>(nux_al_mem((int)sizeof(int)));
        *rec->refs = 1;
    }
    cp->refs = rec->refs;
    ++*cp->refs;
    nux_sub_str_add(&dst->sub_str, cp, NUX_SUB_STR_PRC_BS, (int)sizeof(NUX_PRC_BS), 2);
    return 0;
}

// Drops one reference and deletes the record. With a count of 2 the data stays and the count
// becomes 1; the next deletion brings it to 0 and runs the creator's free.
int nux_bs_db_prc(void **entry)
{
    if (!entry || !*entry)
        return 0;
    NUX_PRC_BS *rec = static_cast<NUX_PRC_BS *>(*entry);
    bool last = true;
    if (rec->refs) {
        last = --*rec->refs <= 0;
        if (last) {
            void *p = rec->refs;
            nux_dal_mem(&p, (int)sizeof(int));
        }
        rec->refs = nullptr;
    } else {
        // Without a count, only a record that is its own base owns the data.
        last = rec->base == rec;
    }
    // This has to come before the table and the record are released, because the callback is
    // stored in the table and receives the record.
    if (last && rec->ops && rec->ops->free)
        rec->ops->free(rec);
    if (rec->ops) {
        void *p = rec->ops;
        nux_dal_mem(&p, (int)sizeof(NUX_PRC_BS_OPS));
    }
    nux_dal_mem(entry, (int)sizeof(NUX_PRC_BS));
    return 0;
}

// Moves each control point onto the exact curve at its own knot. Weights stay as they are, and a
// node whose evaluation fails keeps its old point.
int nux_bs_prc_lin(NUX_SPLINE *bs)
{
    if (!bs || !bs->node0)
        return 0;
    const int d = bs->dim;
    if (d < 1 || d > kMaxDim)
        return 0;
    double P[kMaxDim];
    double *out[1] = {P};
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next) {
        if (!nd->t || !nd->Pw)
            continue;
        if (nux_eval_bs_prc(*nd->t, 0, bs, out) != 0)
            continue;
        const double w = bs->rat ? nd->Pw[d] : 1.0;
        // With rat -1 the coordinates are stored multiplied by the weight, so the exact point has
        // to be scaled before it is stored.
        for (int i = 0; i < d; ++i)
            nd->Pw[i] = bs->rat == -1 ? w * P[i] : P[i];
    }
    /* The definition stays: only the box is out of date. */
    nux_bs_changed(bs, NUX_CHG_BOX);
    return 0;
}

// One refinement pass over [a, b] cut into c parts. Call it with c = 1, 2, 4 and so on, using the
// same box: c = 1 starts the box from the two ends, and each later pass adds just the new points.
// Growth is the largest move of a box side in this pass. Returns 1 as soon as a checked limit is
// exceeded, and growth then stays 0.
int nux_bs_box_pwr_2(NUX_SPLINE *bs, double a, double b, int c, int dim, nux_prc_fn f, void *fdata,
                     nux_mmbox *box, double *growth, int check, const int *loflag,
                     const int *hiflag, const double *lo, const double *hi)
{
    if (growth)
        *growth = 0.0;
    if (!bs || !box || dim < 1 || dim > kMaxDim || c < 1)
        return 0;
    double kmin[kMaxDim], kmax[kMaxDim], V[kMaxDim];
    if (c > 1) {
        std::memcpy(kmin, box->min, sizeof(double) * (size_t)dim);
        std::memcpy(kmax, box->max, sizeof(double) * (size_t)dim);
    }
    // True means that a limit was hit and sampling should stop, not that the point was added.
    auto add = [&](double t, bool first) -> bool {
        if (!sample(bs, t, dim, f, fdata, V))
            return false;
        join_point(box, V, dim, first);
        return check && limits_hit(box, dim, loflag, hiflag, lo, hi);
    };
    if (c == 1) {
        if (add(a, true) || add(b, false))
            return 1;
        return 0;
    }
    // Even multiples were sampled by the pass with c / 2. For c = 4 on [0, 1] this takes 0.25 and
    // 0.75.
    for (int g = 1; g <= c; g += 2)
        if (add(a + (b - a) * g / c, false))
            return 1;
    double gr = 0.0;
    for (int i = 0; i < dim; ++i) {
        gr = std::fmax(gr, std::fabs(box->min[i] - kmin[i]));
        gr = std::fmax(gr, std::fabs(box->max[i] - kmax[i]));
    }
    if (growth)
        *growth = gr;
    return 0;
}

// Refines until the box settles, then pads it for what lies between samples. A pass is accepted
// when the growth before it is at most e and its own at most e / 2: with e = 0.001, growths of
// 0.0008 and 0.0004 end at c = 8 with a pad of 0.0008. A return of 1 leaves a partial, unpadded
// box.
int nux_bs_node_box_f(NUX_SPLINE *bs, double a, double b, int dim, nux_prc_fn f, void *fdata,
                      double e, nux_mmbox *box, int check, const int *loflag, const int *hiflag,
                      const double *lo, const double *hi)
{
    double g = 0.0, g4 = 0.0;
    if (nux_bs_box_pwr_2(bs, a, b, 1, dim, f, fdata, box, &g, check, loflag, hiflag, lo, hi) ||
        nux_bs_box_pwr_2(bs, a, b, 2, dim, f, fdata, box, &g, check, loflag, hiflag, lo, hi) ||
        nux_bs_box_pwr_2(bs, a, b, 4, dim, f, fdata, box, &g4, check, loflag, hiflag, lo, hi))
        return 1;
    double gp = g4, gc = 0.0;
    double last[3] = {g4, 0.0, 0.0};
    int count = 1;
    for (int c = 8; c <= 16; c *= 2) {
        if (nux_bs_box_pwr_2(bs, a, b, c, dim, f, fdata, box, &gc, check, loflag, hiflag, lo, hi))
            return 1;
        last[count++] = gc;
        if (gp <= e && gc <= e / 2.0) {
            double pad = std::fmax(std::fmax(gp, gc), e / 10.0);
            pad_box(box, dim, pad);
            return 0;
        }
        gp = gc;
    }
    // Not settled after 17 points, so the pad is ten times the largest recent growth: with e =
    // 0.001 and growths 0.003, 0.001 and 0.0006 it is 0.03.
    double pad = 10.0 * std::fmax(std::fmax(e, last[0]), std::fmax(last[1], last[2]));
    pad_box(box, dim, pad);
    return 0;
}

// Boxes the current span when which is 1, otherwise the whole curve as the union of its span
// boxes. Returns 1 when no box could be made.
int nux_bs_box_prc(NUX_SPLINE *bs, int which, nux_mmbox *box)
{
    NUX_PRC_BS *rec = nux_bs_get_prc(bs);
    if (!rec || !box)
        return 1;
    if (rec->ops && rec->ops->box)
        return rec->ops->box(bs, which, box);
    double a0, b0;
    if (!domain_of(bs, &a0, &b0) || !(b0 > a0))
        return 1;
    NUX_CNODE *nd = which == 1 && bs->node ? bs->node : bs->node0;
    if (!nd->next || nd->t == nd->next->t)
        return 1;
    const int dim = bs->dim;
    if (dim < 1 || dim > kMaxDim)
        return 1;
    nux_mmbox *span = nux_bld_mmbox(dim);
    bool first = true;
    while (nd && nd != bs->noden) {
        // Nodes of a repeated knot share one knot pointer, so equal pointers mean a span of no
        // length.
        if (nd->next && nd->t != nd->next->t) {
            nux_bs_node_box_f(bs, *nd->t, *nd->next->t, dim, nullptr, nullptr, NUX_tol_dist, span,
                              0, nullptr, nullptr, nullptr, nullptr);
            if (first)
                nux_box_copy(span, box, dim);
            else
                nux_box_box_join(box, span, box, dim);
            first = false;
            if (which == 1)
                break;
        }
        nd = nd->next;
    }
    nux_db_mmbox(&span, dim);
    return 0;
}

// Squared sine of the angle between tangent and dir, from 1 minus the squared cosine; both must
// have unit length. At 60 degrees the cosine is 0.5 and the result 0.75. Rounding can push the
// value below zero, hence the clamp.
double nux_bs_eval_sin2(NUX_SPLINE *bs, double t, void *dir)
{
    const double *D = static_cast<const double *>(dir);
    double T[kMaxDim];
    int d = bs->dim;
    if (d < 1 || d > kMaxDim || nux_eval1_t(t, bs, T) < 0)
        return 0.0;
    double c = 0.0;
    for (int i = 0; i < d && i < 3; ++i)
        c += T[i] * D[i];
    double s = 1.0 - c * c;
    return s > 0.0 ? s : 0.0;
}

// seg holds six numbers, A then B, even for a planar curve. With A = (0,0,0), B = (4,0,0) and P =
// (1,3,0), L is 16, w is 4 and a2 is 10, so the result is 10 - 16 / 16 = 9.
double nux_bs_dist2_seg(NUX_SPLINE *bs, double t, void *seg)
{
    const double *A = static_cast<const double *>(seg);
    const double *B = A + 3;
    double P[kMaxDim];
    int d = bs->dim < 3 ? bs->dim : 3;
    if (nux_eval1_0(t, bs, P) < 0)
        return 0.0;
    double dd[3] = {0, 0, 0}, pa[3] = {0, 0, 0}, pb[3] = {0, 0, 0};
    double L = 0.0, w = 0.0, a2 = 0.0, b2 = 0.0;
    for (int i = 0; i < d; ++i) {
        dd[i] = B[i] - A[i];
        pa[i] = P[i] - A[i];
        pb[i] = P[i] - B[i];
        L += dd[i] * dd[i];
        w += pa[i] * dd[i];
        a2 += pa[i] * pa[i];
        b2 += pb[i] * pb[i];
    }
    // A foot before A or beyond B lies outside the segment, so the nearer end point gives the
    // distance.
    if (w < 0.0)
        return a2;
    if (w > L)
        return b2;
    if (L >= NUX_tol_dist2)
        return a2 - w * w / L;
    return a2;
}

// Vanishes where the line from Q meets the curve at a right angle, which turns the search for feet
// into a search for zeros. Q needs as many coordinates as the curve.
double nux_bs_P_to_tan(NUX_SPLINE *bs, double t, void *Q)
{
    const double *q = static_cast<const double *>(Q);
    double P[kMaxDim], D[kMaxDim];
    int d = bs->dim;
    if (d < 1 || d > kMaxDim || nux_eval1_1(t, bs, P, D) < 0)
        return 0.0;
    double s = 0.0;
    for (int i = 0; i < d; ++i)
        s += (P[i] - q[i]) * D[i];
    return s;
}

double nux_prc_bs_1d_f(double t, void *rec)
{
    ZeroData *z = static_cast<ZeroData *>(rec);
    if (z->f)
        return z->f(z->bs, t, z->data);
    double P[kMaxDim];
    if (z->bs->dim < 1 || z->bs->dim > kMaxDim || nux_eval1_0(t, z->bs, P) < 0)
        return 0.0;
    return P[0];
}

// Cuts [a, b] into k parts, held between 5 and 10, and reports at most one zero for each part, so
// out needs room for k values and no more than ten come back. Zeros are stored in the order in
// which the parts run from a to b.
int nux_bs_prc_zero(NUX_SPLINE *bs, nux_prc_fn f, void *data, double a, double b, int k,
                    double *out)
{
    if (!bs || !out || k < 1)
        return 0;
    int r = k < 5 ? 5 : (k > 10 ? 10 : k);
    ZeroData z = {bs, f, data};
    int found = 0;
    for (int i = 0; i < r && found < k; ++i) {
        double x0 = a + (b - a) * i / r;
        double x1 = i == r - 1 ? b : a + (b - a) * (i + 1) / r;
        double f0 = zfun(x0, &z), f1 = zfun(x1, &z);
        bool bracket = true;
        // Two halvings shrink the bracket to a quarter. For a zero at 0.32 in [0.2, 0.4] the
        // middle 0.3 raises the lower end, then 0.35 lowers the upper one. A part that shows no
        // sign change is passed over.
        for (int step = 0; step < 2; ++step) {
            double xm = 0.5 * (x0 + x1);
            double fm = zfun(xm, &z);
            if (fm * f0 < 0.0 || f0 == 0.0 || fm == 0.0) {
                x1 = xm;
                f1 = fm;
            } else if (fm * f1 < 0.0 || f1 == 0.0) {
                x0 = xm;
                f0 = fm;
            } else {
                bracket = false;
                break;
            }
        }
        if (!bracket)
            continue;
        const double zero = nux_zeroin(x0, x1, NUX_tol_machsqrt, zfun, &z);
        /* A zero on the border of two intervals shows in both. */
        if (found > 0 && std::fabs(zero - out[found - 1]) <= NUX_tol_machsqrt)
            continue;
        out[found++] = zero;
    }
    return found;
}

int nux_prp_prc(const double *P, NUX_SPLINE *bs, double a, double b, double *out, int max)
{
    NUX_PRC_BS *rec = nux_bs_get_prc(bs);
    if (rec && rec->ops && rec->ops->perp)
        return rec->ops->perp(P, bs, a, b, out, max);
    return nux_bs_prc_zero(bs, nux_bs_P_to_tan, const_cast<double *>(P), a, b, max, out);
}

// Searches the whole domain and returns parameters. A spline without a definition gives 0
// crossings.
int nux_x_ipl_prc_bs(const double *P, const double *N, NUX_SPLINE *bs, double *out, int max)
{
    NUX_PRC_BS *rec = nux_bs_get_prc(bs);
    if (!rec)
        return 0;
    if (rec->ops && rec->ops->x_plane)
        return rec->ops->x_plane(P, N, bs, out, max);
    double a, b;
    if (!domain_of(bs, &a, &b))
        return 0;
    PlaneData pd = {P, N};
    return nux_bs_prc_zero(bs, plane_dist, &pd, a, b, max, out);
}

// Returns 1 or -1 for the side of the plane the curve lies on, and 0 when it crosses. A single
// contact is allowed at the end named by end, -1 for the start and 1 for the finish.
int nux_q_prc_bs_pl(const double *P, const double *N, NUX_SPLINE *bs, int end)
{
    double x[5];
    int k = nux_x_ipl_prc_bs(P, N, bs, x, 5);
    double a, b;
    if (!domain_of(bs, &a, &b))
        return 0;
    if (k > 1)
        return 0;
    if (k == 1) {
        bool ok = (end == -1 && std::fabs(x[0] - a) <= NUX_tol_knot) ||
                  (end == 1 && std::fabs(x[0] - b) <= NUX_tol_knot);
        if (!ok)
            return 0;
    }
    PlaneData pd = {P, N};
    // With no inner crossing found, one point in the middle decides for the whole curve.
    return plane_dist(bs, 0.5 * (a + b), &pd) > 0.0 ? 1 : -1;
}

// Axis and length come from the chord between the ends of the interval, which is first cut to the
// domain. Spread and radius are one-dimensional boxes of sampled functions, so they include
// padding: a straight span gets a spread of about 0.0001, a tenth of the accuracy asked for.
int nux_Bez_caps_prc(NUX_SPLINE *bs, double a, double b, NUX_CAP *cap)
{
    NUX_PRC_BS *rec = nux_bs_get_prc(bs);
    if (!rec || !cap)
        return 1;
    if (rec->ops && rec->ops->caps)
        return rec->ops->caps(bs, a, b, cap);
    double t0, t1;
    if (!domain_of(bs, &t0, &t1))
        return 1;
    a = std::fmax(a, t0);
    b = std::fmin(b, t1);
    const int d = bs->dim < 3 ? bs->dim : 3;
    double O[kMaxDim] = {0}, P1[kMaxDim] = {0};
    nux_eval1_0(a, bs, O);
    nux_eval1_0(b, bs, P1);
    double len = 0.0;
    for (int i = 0; i < 3; ++i) {
        cap->origin[i] = i < d ? O[i] : 0.0;
        double di = i < d ? P1[i] - O[i] : 0.0;
        len += di * di;
    }
    len = std::sqrt(len);
    cap->length = len;
    // A chord too short to give a direction falls back to the first coordinate axis, which also
    // avoids dividing by zero.
    for (int i = 0; i < 3; ++i)
        cap->axis[i] = len < NUX_tol_dist ? (i == 0 ? 1.0 : 0.0) : (i < d ? P1[i] - O[i] : 0.0) / len;
    /* Spread: the largest squared sine of the tangents against the axis. */
    nux_mmbox *box1 = nux_bld_mmbox(1);
    int hiflag = 1;
    double hi = 0.75;
    // Stops early once the squared sine passes 0.75; spread is then just a value above that limit,
    // not the maximum.
    nux_bs_node_box_f(bs, a, b, 1, nux_bs_eval_sin2, cap->axis, 0.001, box1, 1, nullptr, &hiflag,
                      nullptr, &hi);
    cap->spread = box1->max[0];
    double seg[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < d; ++i) {
        seg[i] = O[i];
        seg[3 + i] = P1[i];
    }
    // The box can be used again because its first sample replaces the old contents. The function
    // is a squared distance, so the accuracy is squared too and the root is taken afterwards.
    nux_bs_node_box_f(bs, a, b, 1, nux_bs_dist2_seg, seg, NUX_tol_dist2, box1, 0, nullptr, nullptr,
                      nullptr, nullptr);
    cap->radius = std::sqrt(std::fabs(box1->max[0]));
    nux_db_mmbox(&box1, 1);
    return 0;
}

} // extern "C"
