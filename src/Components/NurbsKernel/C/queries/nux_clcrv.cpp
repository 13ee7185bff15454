// Closest point and closest normal on splines and curves: one engine that
// prunes spans (and splines) by their control-point boxes, sorted nearest
// first, and evaluates the candidates a candidate function names on each
// remaining span in power form.
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_prpit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_store.h"

namespace {

// Working arrays of the span and spline sorts stay on the stack up to this.
constexpr int kFixedItems = 10;
// Degree up to which the perpendicularity polynomial's scratch is fixed.
constexpr int kFixedDeg = 32;
// Feet a procedural definition may report on one span.
constexpr int kMaxPrcFeet = 99;
// Doubles of fixed scratch for the polynomial (degree 32 rational fits).
constexpr int kFixedScratch = 5 * (kFixedDeg + 1) + 2 * kFixedDeg + 2 * 3 * kFixedDeg;
// Doubles of fixed room for a candidate list and one point.
constexpr int kFixedList = 128;

// Room for the candidates of a span of degree m: the perpendicularity
// polynomial has degree at most 3m - 1, plus both span ends.
int cand_cap(int m)
{
    if (m < 1)
        m = 1;
    const int c = 3 * m + 2;
    return c > kMaxPrcFeet + 2 ? c : kMaxPrcFeet + 2;
}

// Squared distance from P to the box of count control points from nd on,
// in real coordinates (homogeneous points are divided by their weight).
double cp_box_d2(const NUX_CNODE *nd, int count, int dim, int rat, const double *P,
                 nux_mmbox *box)
{
    bool first = true;
    for (int i = 0; i < count && nd && nd->Pw; ++i, nd = nd->next) {
        const double w = rat < 0 && nd->Pw[dim] != 0.0 ? nd->Pw[dim] : 1.0;
        for (int k = 0; k < dim; ++k) {
            const double x = nd->Pw[k] / w;
            if (first || x < box->min[k])
                box->min[k] = x;
            if (first || x > box->max[k])
                box->max[k] = x;
        }
        first = false;
    }
    if (first)
        return 0.0; // no points: nothing to prune on
    return nux_box_Vld2(box, P, dim);
}

// Feet of the perpendiculars from P on a power-form span, as fractions of
// [0, 1] ascending (both ends included), at most cap of them. -1 when the
// perpendicularity polynomial vanishes (every parameter is a foot) or the
// degree is beyond the feet search.
int prp_pow01(const double *P, NUX_SPLINE *pw, int, double *out, int cap)
{
    if (pw->m < 1 || !pw->node0 || !pw->noden || cap <= 0)
        return -1;
    const double t0 = *pw->node0->t, t1 = *pw->noden->t;
    // A span in powers of its fraction is searched over its own interval.
    const bool by_param = pw->ctype == NUX_POWER && !nux_q_bs_prc(pw);
    if (by_param && t1 == t0)
        return -1;
    const double iv[2] = {by_param ? t0 : 0.0, by_param ? t1 : 1.0};
    const int most = 3 * pw->m + kMaxPrcFeet;
    double fixed[kFixedScratch];
    void *scratch = nullptr;
    double *roots = most <= kFixedScratch
                        ? fixed
                        : static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * most));
    int n = nux_prp_pow(P, pw, iv, roots);
    if (n > cap)
        n = cap;
    for (int i = 0; i < n; ++i)
        out[i] = by_param ? (roots[i] - t0) / (t1 - t0) : roots[i];
    nux_alloca_end(&scratch);
    return n < 0 ? -1 : n;
}

void set_err(int *err)
{
    if (err)
        *err = 0;
}

// Span start nodes with non-zero length, from node0 on (at most cap).
int span_starts(NUX_SPLINE *bs, NUX_CNODE **nodes, int cap)
{
    NUX_CNODE *nd = bs->node0;
    while (nd && nd != bs->noden && nd->next && nd->t == nd->next->t)
        nd = nd->next;
    int k = 0;
    while (k < cap && nd && nd != bs->noden && nd->next) {
        nodes[k++] = nd;
        nd = nd->next;
        while (nd && nd != bs->noden && nd->next && nd->t == nd->next->t)
            nd = nd->next;
    }
    return k;
}

} // namespace

int nux_cls_pt_cb(NUX_SPLINE *, void *, double **)
{
    return -1;
}

int nux_cls_nrm_cb(NUX_SPLINE *pw, void *data, double **list)
{
    NUX_CLS_NRM *rec = static_cast<NUX_CLS_NRM *>(data);
    if (!pw || !rec || !rec->Q || !rec->buf || !list)
        return -1;
    const int dim = rec->dim > 0 && rec->dim < pw->dim ? rec->dim : pw->dim;
    const int n = prp_pow01(rec->Q, pw, dim, rec->buf, rec->cap);
    if (n < 0)
        return -1;
    *list = rec->buf;
    return n;
}

int nux_cls_pow(NUX_SPLINE *pw, nux_cls_cand_fn fn, void *data, const double *P, double *d2,
                double *t)
{
    if (!pw || !pw->node0 || !P || !d2 || !t)
        return 0;
    const int dim = pw->dim;
    bool bound = !(*d2 < -1.0);
    double *list = nullptr;
    int n = fn ? fn(pw, data, &list) : -1;
    void *scratch = nullptr;
    const int cap = cand_cap(pw->m);
    double fixed[kFixedList];
    double *own = cap + dim <= kFixedList
                      ? fixed
                      : static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (cap + dim)));
    double *Q = own + cap;
    if (n == -1) {
        // Default list: start, feet of the perpendiculars from P, end.
        list = own;
        own[0] = 0.0;
        const int f = prp_pow01(P, pw, dim, own + 1, cap - 2);
        if (f < 0) {
            n = 1;
        } else {
            own[f + 1] = 1.0;
            n = f + 2;
        }
    }
    if (n <= 0 || !list) {
        nux_alloca_end(&scratch);
        return 0;
    }
    const bool p01 = pw->ctype == NUX_POWER01;
    const double t0 = pw->node0->t ? *pw->node0->t : 0.0;
    const double t1 = pw->noden && pw->noden->t ? *pw->noden->t : 1.0;
    int found = 0;
    NUX_CPOINT cp = {nullptr, nullptr, Q};
    for (int i = 0; i < n; ++i) {
        const double s = list[i];
        if (i > 0 && s == list[i - 1])
            continue;
        const double x = p01 ? s : (s >= 1.0 ? t1 : t0 + (t1 - t0) * s);
        if (nux_eval_pow(x, 0, pw, &cp) < 0)
            continue;
        double e = 0.0;
        for (int k = 0; k < dim; ++k)
            e += (Q[k] - P[k]) * (Q[k] - P[k]);
        if (!bound || e < *d2) {
            *d2 = e;
            *t = x;
            bound = true;
            found = 1;
        }
    }
    nux_alloca_end(&scratch);
    return found;
}

int nux_cls_pt_pow(NUX_SPLINE *pw, const double *P, double *t)
{
    double d2 = -2.0;
    return nux_cls_pow(pw, nux_cls_pt_cb, nullptr, P, &d2, t);
}

int nux_cls_pt_powab(NUX_SPLINE *bs, const double *P, double *t)
{
    if (!bs || !bs->node0 || !bs->noden || !bs->node0->t || !bs->noden->t || !P || !t)
        return 0;
    const int ctype = bs->ctype;
    const double a = *bs->node0->t, b = *bs->noden->t;
    bs->ctype = NUX_POWER01;
    if (nux_q_bs_prc(bs)) {
        double r = 0.0;
        const int n = nux_prp_prc(P, bs, a, b, &r, 1);
        bs->ctype = ctype;
        if (n < 1)
            return 0;
        *t = r;
        return 1;
    }
    *bs->node0->t = 0.0;
    *bs->noden->t = 1.0;
    double s = 0.0;
    const int r = nux_cls_pt_pow(bs, P, &s);
    *bs->node0->t = a;
    *bs->noden->t = b;
    bs->ctype = ctype;
    if (r)
        *t = s >= 1.0 ? b : a + (b - a) * s;
    return r;
}

int nux_cls_sp(NUX_SPLINE *bs, nux_cls_cand_fn fn, void *data, const double *P, double *d2,
               double *t, int *err)
{
    set_err(err);
    if (!bs || !bs->node || !bs->node->next || bs->node->t == bs->node->next->t || !P || !d2 ||
        !t)
        return 0;
    NUX_SPLINE *b = nux_Bez_get(bs->m, bs->rat, NUX_BEZIER, bs->dim);
    if (!b)
        return 0;
    if (!nux_bs_sp_to_Bez(bs, b)) {
        nux_Bez_ret(&b);
        return 0;
    }
    if (*d2 > -1.0) {
        nux_mmbox *box = nux_get_box(bs->dim);
        const double bd = cp_box_d2(b->node0, b->m + 1, b->dim, b->rat, P, box);
        nux_ret_box(&box, bs->dim);
        if (bd > *d2) {
            nux_Bez_ret(&b);
            return 0;
        }
    }
    nux_bs_Bez_to_pow(b);
    b->ctype = NUX_POWER01;
    double s = 0.0;
    const int r = nux_cls_pow(b, fn, data, P, d2, &s);
    if (r) {
        const double t0 = *bs->node->t, t1 = *bs->node->next->t;
        const double x = t0 + (t1 - t0) * s;
        *t = s >= 1.0 || x > t1 ? t1 : x;
    }
    nux_Bez_ret(&b);
    return r;
}

int nux_cls_bs(NUX_SPLINE *bs, nux_cls_cand_fn fn, void *data, const double *P, double *d2,
               double *t, int *err)
{
    set_err(err);
    if (!bs || !bs->node0 || !bs->noden || !P || !d2 || !t)
        return 0;
    const int nsp = nux_n_sp_in_bs(bs);
    if (nsp <= 0)
        return 0;
    NUX_CNODE *fixed_nodes[kFixedItems];
    double fixed_dist[kFixedItems];
    int fixed_idx[kFixedItems];
    NUX_CNODE **nodes = fixed_nodes;
    double *dist = fixed_dist;
    int *idx = fixed_idx;
    if (nsp > kFixedItems) {
        nodes = static_cast<NUX_CNODE **>(nux_al_mem((int)sizeof(NUX_CNODE *) * nsp));
        dist = static_cast<double *>(nux_al_mem((int)sizeof(double) * nsp));
        idx = static_cast<int *>(nux_al_mem((int)sizeof(int) * nsp));
    }
    const int count = span_starts(bs, nodes, nsp);
    nux_mmbox *box = nux_get_box(bs->dim);
    for (int i = 0; i < count; ++i)
        dist[i] = cp_box_d2(nodes[i], bs->m + 1, bs->dim, bs->rat, P, box);
    nux_ret_box(&box, bs->dim);
    nux_heap_sort_dk(dist, idx, count);
    NUX_CNODE *best = nullptr;
    for (int i = 0; i < count; ++i) {
        const int k = idx[i];
        if (*d2 > -1.0 && dist[k] > *d2)
            break;
        bs->node = nodes[k];
        if (nux_cls_sp(bs, fn, data, P, d2, t, err))
            best = nodes[k];
    }
    if (best)
        bs->node = best;
    if (nsp > kFixedItems) {
        void *p = nodes;
        nux_dal_mem(&p, (int)sizeof(NUX_CNODE *) * nsp);
        p = dist;
        nux_dal_mem(&p, (int)sizeof(double) * nsp);
        p = idx;
        nux_dal_mem(&p, (int)sizeof(int) * nsp);
    }
    return best ? 1 : 0;
}

int nux_cls_crv(NUX_CURVE *crv, nux_cls_cand_fn fn, void *data, const double *P, double *d2,
                double *t, int *err)
{
    set_err(err);
    if (!crv || !crv->bs0 || crv->nbs < 1 || !P || !d2 || !t)
        return 0;
    const int nbs = crv->nbs;
    NUX_SPLINE *fixed_bs[kFixedItems];
    double fixed_dist[kFixedItems];
    int fixed_idx[kFixedItems];
    NUX_SPLINE **splines = fixed_bs;
    double *dist = fixed_dist;
    int *idx = fixed_idx;
    if (nbs > kFixedItems) {
        splines = static_cast<NUX_SPLINE **>(nux_al_mem((int)sizeof(NUX_SPLINE *) * nbs));
        dist = static_cast<double *>(nux_al_mem((int)sizeof(double) * nbs));
        idx = static_cast<int *>(nux_al_mem((int)sizeof(int) * nbs));
    }
    int count = 0;
    NUX_SPLINE *s = crv->bs0;
    do {
        nux_mmbox *box = nux_box(s);
        splines[count] = s;
        dist[count] = box ? nux_box_Vld2(box, P, s->dim < crv->dim ? s->dim : crv->dim) : 0.0;
        ++count;
        s = s->next;
    } while (s && s != crv->bs0 && count < nbs);
    nux_heap_sort_dk(dist, idx, count);
    NUX_SPLINE *best = nullptr;
    for (int i = 0; i < count; ++i) {
        const int k = idx[i];
        if (*d2 > -1.0 && dist[k] > *d2)
            break;
        if (nux_cls_bs(splines[k], fn, data, P, d2, t, err))
            best = splines[k];
    }
    if (best)
        crv->bs = best;
    if (nbs > kFixedItems) {
        void *p = splines;
        nux_dal_mem(&p, (int)sizeof(NUX_SPLINE *) * nbs);
        p = dist;
        nux_dal_mem(&p, (int)sizeof(double) * nbs);
        p = idx;
        nux_dal_mem(&p, (int)sizeof(int) * nbs);
    }
    return best ? 1 : 0;
}

int nux_cls_pt_bs(NUX_SPLINE *bs, const double *P, double *t, int *err)
{
    double d2 = -2.0;
    return nux_cls_bs(bs, nux_cls_pt_cb, nullptr, P, &d2, t, err);
}

int nux_cls_pt_crv(NUX_CURVE *crv, const double *P, double *t, int *err)
{
    double d2 = -2.0;
    return nux_cls_crv(crv, nux_cls_pt_cb, nullptr, P, &d2, t, err);
}

// ---- many points, one spline ----

namespace {

// One span: its control-point box, and once first searched its Bezier
// box and its power form (or that it has none).
struct ClsSpan {
    NUX_CNODE *node = nullptr;
    bool boxEmpty = true;
    bool made = false;
    bool usable = false;
    bool bezEmpty = true;
    NUX_SPLINE *pow = nullptr;
    // A polynomial span as a polyline of kPieces chords, each within dev of
    // the span between its ends: no point of the span is nearer P than the
    // nearest chord less dev.
    std::vector<double> chords;
    double dev = 0.0;
};

constexpr int kPieces = 8;

double seg_d2(const double *P, const double *A, const double *B, int dim)
{
    double ab2 = 0.0, ap_ab = 0.0;
    for (int k = 0; k < dim; ++k) {
        ab2 += (B[k] - A[k]) * (B[k] - A[k]);
        ap_ab += (P[k] - A[k]) * (B[k] - A[k]);
    }
    const double f = ab2 > 0.0 ? (ap_ab <= 0.0 ? 0.0 : ap_ab >= ab2 ? 1.0 : ap_ab / ab2) : 0.0;
    double d2 = 0.0;
    for (int k = 0; k < dim; ++k) {
        const double x = A[k] + f * (B[k] - A[k]) - P[k];
        d2 += x * x;
    }
    return d2;
}

// Box of count control points from nd on into lo/hi, as cp_box_d2 takes
// it; false when there are none.
bool cp_box(const NUX_CNODE *nd, int count, int dim, int rat, double *lo, double *hi)
{
    bool first = true;
    for (int i = 0; i < count && nd && nd->Pw; ++i, nd = nd->next) {
        const double w = rat < 0 && nd->Pw[dim] != 0.0 ? nd->Pw[dim] : 1.0;
        for (int k = 0; k < dim; ++k) {
            const double x = nd->Pw[k] / w;
            if (first || x < lo[k])
                lo[k] = x;
            if (first || x > hi[k])
                hi[k] = x;
        }
        first = false;
    }
    return !first;
}

} // namespace

struct NUX_CLS_BS_CTX {
    NUX_SPLINE *bs = nullptr;
    int dim = 0;
    std::vector<ClsSpan> spans;
    // Per span: control box min then max (dim each), then the Bezier box.
    std::vector<double> boxes;
    std::vector<double> dist;
    int last = -1;

    double *box(int i, int which) { return boxes.data() + (4 * i + which) * dim; }
    double boxD2(double *lo, double *hi, const double *P) const
    {
        const nux_mmbox b = {lo, hi};
        return nux_box_Vld2(&b, P, dim);
    }

    void makeChords(ClsSpan &sp, NUX_SPLINE *b)
    {
        const int m = b->m;
        std::vector<double> cp;
        int count = 0;
        for (const NUX_CNODE *nd = b->node0; nd && nd->Pw && count <= m; nd = nd->next, ++count)
            cp.insert(cp.end(), nd->Pw, nd->Pw + dim);
        if (count != m + 1 || m < 1)
            return;
        // |C''| <= m (m - 1) max |second difference|; a chord of a piece of
        // width 1/K is within |C''| / (8 K^2) of the span.
        double d2max = 0.0, scale = 1.0;
        for (int i = 0; i + 2 <= m; ++i) {
            double q = 0.0;
            for (int k = 0; k < dim; ++k) {
                const double x = cp[(i + 2) * dim + k] - 2.0 * cp[(i + 1) * dim + k] + cp[i * dim + k];
                q += x * x;
            }
            d2max = std::max(d2max, q);
        }
        for (double x : cp)
            scale = std::max(scale, std::fabs(x));
        std::vector<double> work(cp.size());
        sp.chords.resize(static_cast<size_t>((kPieces + 1) * dim));
        for (int j = 0; j <= kPieces; ++j) {
            // de Casteljau at j / K.
            const double f = static_cast<double>(j) / kPieces;
            work = cp;
            for (int r = 1; r <= m; ++r)
                for (int i = 0; i + r <= m; ++i)
                    for (int k = 0; k < dim; ++k)
                        work[i * dim + k] = (1.0 - f) * work[i * dim + k] + f * work[(i + 1) * dim + k];
            for (int k = 0; k < dim; ++k)
                sp.chords[j * dim + k] = work[k];
        }
        // The slack covers the rounding of the samples and of the search.
        sp.dev = m * (m - 1) * std::sqrt(d2max) / (8.0 * kPieces * kPieces) + 1e-9 * scale;
    }

    // No point of span i is nearer P than this.
    double lowerBound(const ClsSpan &sp, const double *P) const
    {
        double best = -1.0;
        for (int j = 0; j < kPieces; ++j) {
            const double d2 = seg_d2(P, sp.chords.data() + j * dim, sp.chords.data() + (j + 1) * dim, dim);
            if (best < 0.0 || d2 < best)
                best = d2;
        }
        return std::sqrt(best) - sp.dev;
    }

    // nux_cls_sp on span i, with the span's conversion kept.
    int searchSpan(int i, const double *P, double *d2, double *t)
    {
        ClsSpan &sp = spans[i];
        NUX_CNODE *nd = sp.node;
        if (!nd || !nd->next || nd->t == nd->next->t)
            return 0;
        if (!sp.made) {
            sp.made = true;
            NUX_SPLINE *b = nux_Bez_get(bs->m, bs->rat, NUX_BEZIER, bs->dim);
            if (!b)
                return 0;
            NUX_CNODE *keep = bs->node;
            bs->node = nd;
            const bool ok = nux_bs_sp_to_Bez(bs, b) != nullptr;
            bs->node = keep;
            if (!ok) {
                nux_Bez_ret(&b);
                return 0;
            }
            sp.bezEmpty = !cp_box(b->node0, b->m + 1, b->dim, b->rat, box(i, 2), box(i, 3));
            if (!b->rat && !sp.bezEmpty)
                makeChords(sp, b);
            nux_bs_Bez_to_pow(b);
            b->ctype = NUX_POWER01;
            sp.pow = b;
            sp.usable = true;
        }
        if (!sp.usable)
            return 0;
        if (*d2 > -1.0) {
            const double bd = sp.bezEmpty ? 0.0 : boxD2(box(i, 2), box(i, 3), P);
            if (bd > *d2)
                return 0;
        }
        if (*d2 > -1.0 && !sp.chords.empty()) {
            // Only a span that might hold a strictly nearer point is solved.
            const double lb = lowerBound(sp, P);
            if (lb > 0.0 && lb * lb > *d2)
                return 0;
        }
        double s = 0.0;
        const int r = nux_cls_pow(sp.pow, nux_cls_pt_cb, nullptr, P, d2, &s);
        if (r) {
            const double t0 = *nd->t, t1 = *nd->next->t;
            const double x = t0 + (t1 - t0) * s;
            *t = s >= 1.0 || x > t1 ? t1 : x;
        }
        return r;
    }
};

NUX_CLS_BS_CTX *nux_cls_bs_ctx_make(NUX_SPLINE *bs)
{
    if (!bs)
        return nullptr;
    NUX_CLS_BS_CTX *c = new NUX_CLS_BS_CTX;
    c->bs = bs;
    c->dim = bs->dim;
    const int nsp = bs->node0 && bs->noden ? nux_n_sp_in_bs(bs) : 0;
    if (nsp <= 0)
        return c;
    std::vector<NUX_CNODE *> nodes(static_cast<size_t>(nsp));
    const int count = span_starts(bs, nodes.data(), nsp);
    c->spans.resize(static_cast<size_t>(count));
    c->boxes.assign(static_cast<size_t>(4 * count * c->dim), 0.0);
    c->dist.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        c->spans[i].node = nodes[i];
        c->spans[i].boxEmpty = !cp_box(nodes[i], bs->m + 1, bs->dim, bs->rat, c->box(i, 0), c->box(i, 1));
    }
    return c;
}

int nux_cls_pt_bs_at(NUX_CLS_BS_CTX *c, const double *P, double *t, int *err)
{
    set_err(err);
    if (!c || !c->bs || !c->bs->node0 || !c->bs->noden || !P || !t || c->spans.empty())
        return 0;
    const int count = static_cast<int>(c->spans.size());
    int nearest = 0;
    for (int i = 0; i < count; ++i) {
        c->dist[i] = c->spans[i].boxEmpty ? 0.0 : c->boxD2(c->box(i, 0), c->box(i, 1), P);
        if (c->dist[i] < c->dist[nearest])
            nearest = i;
    }
    // Points come in order along a stroke: the span of the last answer,
    // else that of the nearest box, first gives a close bound; every other
    // span that might hold a strictly nearer point is searched after it.
    if (c->last >= 0 && c->last < count)
        nearest = c->last;
    double d2 = -2.0;
    int best = -1;
    if (c->searchSpan(nearest, P, &d2, t))
        best = nearest;
    for (int k = 0; k < count; ++k) {
        if (k == nearest || (d2 > -1.0 && c->dist[k] > d2))
            continue;
        if (c->searchSpan(k, P, &d2, t))
            best = k;
    }
    if (best >= 0) {
        c->bs->node = c->spans[best].node;
        c->last = best;
    }
    return best >= 0 ? 1 : 0;
}

void nux_cls_bs_ctx_free(NUX_CLS_BS_CTX **c)
{
    if (!c || !*c)
        return;
    for (ClsSpan &sp : (*c)->spans)
        if (sp.pow)
            nux_Bez_ret(&sp.pow);
    delete *c;
    *c = nullptr;
}

namespace {

// Runs a closest-normal search with a feet buffer sized for degree m.
template <class Run> int with_nrm(const double *Q, int dim, int m, Run run)
{
    const int cap = cand_cap(m);
    double fixed[kFixedList];
    double *buf = fixed;
    void *scratch = nullptr;
    if (cap > kFixedList)
        buf = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * cap));
    NUX_CLS_NRM rec = {Q, dim, buf, cap};
    const int r = run(&rec);
    nux_alloca_end(&scratch);
    return r;
}

} // namespace

int nux_cls_nrm_bs(NUX_SPLINE *bs, const double *Q, const double *P, double *t, int *err)
{
    set_err(err);
    if (!bs || !Q)
        return 0;
    return with_nrm(Q, bs->dim, bs->m, [&](NUX_CLS_NRM *rec) {
        double d2 = -2.0;
        return nux_cls_bs(bs, nux_cls_nrm_cb, rec, P, &d2, t, err);
    });
}

int nux_cls_nrm_crv(NUX_CURVE *crv, const double *Q, const double *P, double *t, int *err)
{
    set_err(err);
    if (!crv || !crv->bs0 || crv->nbs < 1 || !Q)
        return 0;
    int m = 1, i = 0;
    NUX_SPLINE *s = crv->bs0;
    do {
        if (s->m > m)
            m = s->m;
        s = s->next;
    } while (s && s != crv->bs0 && ++i < crv->nbs);
    return with_nrm(Q, crv->dim, m, [&](NUX_CLS_NRM *rec) {
        double d2 = -2.0;
        return nux_cls_crv(crv, nux_cls_nrm_cb, rec, P, &d2, t, err);
    });
}
