/* Bezier, power and homogeneous forms, Bezier subdivision and parameter
 * maps of splines. */
#include "NurbsKernel/C/curves/nux_form.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/objects/nux_store.h"

namespace {

using nuxsp::step;

/* Working room of the form changes: on the stack up to N doubles (degree
 * 15 in four values fits), from the allocation hook beyond. These run once
 * per span in the searches, where two allocations a piece showed. */
template <int N> struct FormRoom {
    double fixed[N];
    // Doubles already handed out from fixed; they are given back only when the whole room goes.
    int used = 0;
    // Holds the hook's allocations for the destructor to release. A copy would release them twice,
    // hence the deleted copy operations.
    void *scratch = nullptr;
    FormRoom() = default;
    FormRoom(const FormRoom &) = delete;
    FormRoom &operator=(const FormRoom &) = delete;
    ~FormRoom() { nux_alloca_end(&scratch); }
    // Returns uninitialised doubles that live as long as the room. Degree 15 with four values
    // takes 64 for B, 30 for the knots and 128 for S and W, 222 of the 256.
    double *take(int n)
    {
        // A request that does not fit leaves used alone, so a smaller one later can still come
        // from the stack.
        if (n <= N - used) {
            double *p = fixed + used;
            used += n;
            return p;
        }
        return static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * n));
    }
};
typedef FormRoom<256> SpanRoom;
/* Control points a form change keeps pointers to on the stack. */
constexpr int kFormFixedPts = 33;

/* Bezier points of the current span, homogeneous, into B (m + 1 vectors of
 * pd values, stride pd): B_j is the blossom of the span at t0 (m - j times)
 * and t1 (j times). false when there is no span to convert. */
template <int PD> bool span_bezier_pd(const NUX_SPLINE *s, double *B, SpanRoom &room)
{
    // The cursor node starts the span. Nodes of a multiple knot share one value, so equal t
    // pointers mean a span of zero length.
    const NUX_CNODE *r = s->node;
    if (!r || !r->next || !r->t || !r->next->t || r->t == r->next->t)
        return false;
    // A fixed width (PD > 0) unrolls the levels' loops over the values.
    const int m = s->m, d = s->dim, pd = PD > 0 ? PD : nux_bs_pd(s);
    double *kbuf = room.take(2 * m);
    double *S = room.take(2 * (m + 1) * pd);
    double *W = S + (m + 1) * pd;
    // k points to the middle of the buffer: k[-1] is the knot that starts the span, k[0] the one
    // that ends it, and the indices run from -m to m - 1. The node list must therefore reach m
    // knots to either side.
    double *k = kbuf + m;
    const NUX_CNODE *p = r;
    for (int j = -1; j >= -m; --j, p = p->prev)
        k[j] = *p->t;
    p = r->next;
    for (int j = 0; j < m; ++j, p = p->next)
        k[j] = *p->t;
    const double t0 = *r->t, t1 = *r->next->t;
    // The m + 1 control points that shape the span start at the cursor node itself. With rat 1
    // they are stored as x and w and are multiplied out here, since the blending below is linear
    // only in homogeneous values.
    p = r;
    for (int j = 0; j <= m; ++j, p = p->next) {
        std::memcpy(S + j * pd, p->Pw, sizeof(double) * (size_t)pd);
        if (s->rat == 1)
            for (int q = 0; q < d; ++q)
                S[j * pd + q] *= S[j * pd + d];
    }
    // One de Boor level from V into O (O may be V).
    auto level = [&](const double *V, double *O, int lev, double x) {
        // i runs upward, so entry i + 1 is still unread input when entry i is written; this is
        // what lets O be V. A knot difference of about zero takes the upper point instead of
        // dividing.
        for (int i = 0; i < m - lev; ++i) {
            const double a = k[i - m + lev];
            const double den = k[i] - a;
            const double al = std::fabs(den) <= NUX_tol_mach ? 1.0 : (x - a) / den;
            for (int q = 0; q < pd; ++q)
                O[i * pd + q] = (1.0 - al) * V[i * pd + q] + al * V[(i + 1) * pd + q];
        }
    };
    /* B_jb takes levels 0 .. jb-1 at t1 and the rest at t0: the levels at
     * t1 are shared, S holding them for the next jb. The first level at t0
     * reads S and the last one writes B, which copies nothing but the
     * final point. */
    for (int jb = 0; jb <= m; ++jb) {
        // By now S has gone through all m levels at t1 and is down to one point, the end of the
        // span.
        if (jb == m) {
            std::memcpy(B + jb * pd, S, sizeof(double) * (size_t)pd);
            break;
        }
        const double *from = S;
        // For m = 2, B_0 takes levels 0 and 1 at t0; then S takes level 0 at t1, and B_1 needs
        // only level 1 at t0. After the first level the input is W, so S is kept for the next
        // round.
        for (int lev = jb; lev < m; ++lev) {
            double *to = lev == m - 1 ? B + jb * pd : W;
            level(from, to, lev, t0);
            from = W;
        }
        level(S, S, jb, t1);
    }
    return true;
}

// Widths 3 and 4 get their own fixed-width code; other widths run the same steps with the width
// read at run time.
bool span_bezier(const NUX_SPLINE *s, double *B, SpanRoom &room)
{
    switch (nux_bs_pd(s)) {
    case 3:
        return span_bezier_pd<3>(s, B, room);
    case 4:
        return span_bezier_pd<4>(s, B, room);
    default:
        return span_bezier_pd<0>(s, B, room);
    }
}

void chv_ln(NUX_SPLINE *bs, double a, double b, bool unit)
{
    if (!bs || !bs->node0 || !bs->noden)
        return;
    double *p0 = bs->node0->t, *pn = bs->noden->t;
    // Both end values are copied, because the loop overwrites the knots they come from.
    const double t0 = *p0, tn = *pn;
    double L = tn - t0;
    // The map to 0..1 divides by L, so a collapsed range counts as length 1.
    if (unit && L < NUX_tol_mach)
        L = 1.0;
    for (NUX_CNODE *nd = nux_cnd_bs_left(bs); nd; nd = nd->next) {
        // A multiple knot is one shared value and must be mapped once: a node that shares its
        // value with the node before is skipped. Mapping 0..10 to 2..4 takes 5 to f = 0.5 and then
        // to 3; knots outside the ends land outside 2..4.
        if (!nd->t || (nd->prev && nd->prev->t == nd->t))
            continue;
        const double f = (*nd->t - t0) / L;
        *nd->t = unit ? f : a * (1.0 - f) + b * f;
    }
    *p0 = a;
    *pn = b;
    // Only the parameter changed. The points stay where they are, so the box is kept.
    nux_bs_changed(bs, NUX_CHG_DERIVED);
}

// After a change of form: the box and derived records go, but a procedural
// definition is the piece itself, so its power or Bezier form keeps it
// (without it the form would evaluate the skeleton's points), and with it
// the piece's closure, which would otherwise be found again from a box
// the definition samples through that very evaluation.
void form_changed(NUX_SPLINE *b, int what)
{
    if (!nux_q_bs_prc(b)) {
        nux_bs_changed(b, what);
        return;
    }
    nux_sub_str_clr_but(&b->sub_str, NUX_SUB_STR_PRC_BS);
    nux_bs_changed(b, what & ~(NUX_CHG_DERIVED | NUX_CHG_FORM));
}

} // namespace

extern "C" {

// Converts the span at the cursor and leaves bs as it is. With b null a new spline is made, which
// the caller then owns; a given b needs m + 1 control nodes of the same width. Null means failure,
// and b is then untouched.
NUX_SPLINE *nux_bs_sp_to_Bez(NUX_SPLINE *bs, NUX_SPLINE *b)
{
    if (!bs || bs->n <= 0 || !bs->node || !bs->node->next || bs->node->t == bs->node->next->t)
        return nullptr;
    const int m = bs->m, d = bs->dim, pd = nux_bs_pd(bs);
    SpanRoom room;
    double *B = room.take((m + 1) * pd);
    if (!span_bezier(bs, B, room))
        return nullptr;
    if (!b)
        b = nux_Bez_get(m, bs->rat, bs->ctype, d);
    if (!b)
        return nullptr;
    // The computed points are homogeneous, so b is marked so first. The conversion further down
    // can then bring them back to x and w when bs was stored that way.
    b->rat = bs->rat ? -1 : 0;
    *b->node0->t = *bs->node->t;
    *b->noden->t = *bs->node->next->t;
    NUX_CNODE *nd = b->node0;
    for (int j = 0; j <= m && nd; ++j, nd = nd->next)
        std::memcpy(nd->Pw, B + j * pd, sizeof(double) * (size_t)pd);
    if (bs->rat == 1)
        nux_bs_to_real(b);
    b->node = b->node0;
    nux_bs_changed(b, NUX_CHG_BOX);
    return b;
}

// With flag set, dest is an array of m + 1 pointers whose null entries are skipped. Otherwise it
// is one block of (m + 1) * pd doubles, and the degree may not exceed 50. Returns 0 on success and
// 1 on failure.
int nux_bs_sp_to_Bez_ary(NUX_SPLINE *bs, void *dest, int flag)
{
    if (!bs || !dest || !bs->node || !bs->node->next || bs->node->t == bs->node->next->t)
        return 1;
    const int m = bs->m, d = bs->dim, pd = nux_bs_pd(bs);
    if (!flag && m > 50)
        return 1;
    SpanRoom room;
    double *B = room.take((m + 1) * pd);
    if (!span_bezier(bs, B, room))
        return 1;
    for (int j = 0; j <= m; ++j) {
        double *v = B + j * pd;
        // Points follow the form of bs: rat 1 gets x and w back. A point of weight zero cannot be
        // divided and stays homogeneous.
        if (bs->rat == 1 && v[d] != 0.0)
            for (int q = 0; q < d; ++q)
                v[q] /= v[d];
        double *out = flag ? static_cast<double **>(dest)[j] : static_cast<double *>(dest) + j * pd;
        if (out)
            std::memcpy(out, v, sizeof(double) * (size_t)pd);
    }
    return 0;
}

NUX_SPLINE *nux_bs_Bez_to_pow(NUX_SPLINE *b)
{
    if (!b || !b->node0)
        return b;
    b->ctype = b->ctype == NUX_BEZIER01 ? NUX_POWER01 : NUX_POWER;
    // Differences of control points make sense only in homogeneous values. The power form of a
    // rational spline therefore stays at rat -1.
    nux_bs_to_hom(b);
    const int m = b->m, pd = nux_bs_pd(b);
    void *scratch = nullptr;
    double *fixed[kFormFixedPts];
    double **P = m < kFormFixedPts ? fixed
                                   : static_cast<double **>(nux_alloca(&scratch, (int)sizeof(double *) * (m + 1)));
    NUX_CNODE *nd = b->node0;
    for (int k = 0; k <= m; ++k, nd = nd->next)
        P[k] = nd->Pw;
    // Pass i turns P[k], k >= i, into i-th differences, with k falling so that P[k - 1] is still
    // the older one. P[i - 1] is scaled by its binomial only after it has been subtracted. For
    // degree 2, the values 1, 3, 4 become 1, 2, 1, then 1, 4, -1: 1 + 4u - u^2, which is 4 at u =
    // 1.
    for (int i = 1; i <= m; ++i) {
        for (int k = m; k >= i; --k)
            for (int q = 0; q < pd; ++q)
                P[k][q] -= P[k - 1][q];
        if (i > 1) {
            const double c = nux_binom_tab(m, i - 1);
            for (int q = 0; q < pd; ++q)
                P[i - 1][q] *= c;
        }
    }
    nux_alloca_end(&scratch);
    form_changed(b, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return b;
}

// A null return is the sign of failure; status is set to 0 before any work.
NUX_SPLINE *nux_bs_sp_to_pow(NUX_SPLINE *bs, NUX_SPLINE *b, int *status)
{
    if (status)
        *status = 0;
    NUX_SPLINE *r = nux_bs_sp_to_Bez(bs, b);
    if (r)
        nux_bs_Bez_to_pow(r);
    return r;
}

NUX_SPLINE *nux_bs_pow_to_Bez(NUX_SPLINE *b)
{
    if (!b || !b->node0)
        return b;
    b->ctype = b->ctype == NUX_POWER01 ? NUX_BEZIER01 : NUX_BEZIER;
    const int m = b->m, pd = nux_bs_pd(b);
    void *scratch = nullptr;
    double **P = static_cast<double **>(nux_alloca(&scratch, (int)sizeof(double *) * (m + 1)));
    NUX_CNODE *nd = b->node0;
    for (int k = 0; k <= m; ++k, nd = nd->next)
        P[k] = nd->Pw;
    // The inverse of the differencing above: point i sums C(i,j) / C(m,j) times coefficient j. i
    // falls because each point needs the lower coefficients unconverted. For 1, 4, -1 and degree
    // 2: -1 + 1 + 4 = 4, then 4/2 + 1 = 3, then 1.
    for (int i = m; i >= 0; --i) {
        const double ci = nux_binom_tab(m, i);
        for (int q = 0; q < pd; ++q) {
            double v = P[i][q] / ci;
            for (int j = 0; j < i; ++j)
                v += (nux_binom_tab(i, j) / nux_binom_tab(m, j)) * P[j][q];
            P[i][q] = v;
        }
    }
    nux_alloca_end(&scratch);
    // A rational result comes out as x and w, even if it was homogeneous before the power form was
    // made.
    nux_bs_to_real(b);
    form_changed(b, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM);
    // Comes last because it reads the weights of control points, which the power coefficients are
    // not.
    nux_set_type_bs(b);
    return b;
}

// Switches one span between powers of the knot parameter (NUX_POWER_STD) and powers of the local
// 0..1 parameter (NUX_POWER), in either direction. Other types and splines of several spans come
// back unchanged. The end knots must differ.
NUX_SPLINE *nux_bs_pow_std_to_pow(NUX_SPLINE *b)
{
    if (!b || b->n != 1 || !b->node0 || (b->ctype != NUX_POWER_STD && b->ctype != NUX_POWER))
        return b;
    const int m = b->m, pd = nux_bs_pd(b);
    const double t0 = *b->node0->t, t1 = *b->node0->next->t;
    double bb, c;
    // The old variable is bb times the new one plus c. From NUX_POWER_STD this is t = t0 + (t1 -
    // t0) u; the other way it is solved for u.
    if (b->ctype == NUX_POWER_STD) {
        c = t0;
        bb = t1 - t0;
    } else {
        bb = 1.0 / (t1 - t0);
        c = -bb * t0;
    }
    void *scratch = nullptr;
    double **P = static_cast<double **>(nux_alloca(&scratch, (int)sizeof(double *) * (m + 1)));
    double *old = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (m + 1) * pd));
    double *bp = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (m + 1)));
    double *cp = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (m + 1)));
    NUX_CNODE *nd = b->node0;
    for (int k = 0; k <= m; ++k, nd = nd->next) {
        P[k] = nd->Pw;
        std::memcpy(old + k * pd, nd->Pw, sizeof(double) * (size_t)pd);
    }
    bp[0] = cp[0] = 1.0;
    for (int k = 1; k <= m; ++k) {
        bp[k] = bp[k - 1] * bb;
        cp[k] = cp[k - 1] * c;
    }
    // Expands each power of (bb y + c) and collects the terms of y^k. For t^2 on 1..3, c = 1 and
    // bb = 2 give 1, 4, 4, which is (1 + 2u)^2.
    for (int k = 0; k <= m; ++k)
        for (int q = 0; q < pd; ++q) {
            double s = 0.0;
            for (int j = k; j <= m; ++j)
                s += nux_binom_tab(j, k) * cp[j - k] * old[j * pd + q];
            P[k][q] = bp[k] * s;
        }
    nux_alloca_end(&scratch);
    b->ctype = b->ctype == NUX_POWER_STD ? NUX_POWER : NUX_POWER_STD;
    return b;
}

double *nux_der1_to_pow_1(const double *in, double *out, int k)
{
    if (!in || !out || k < 0)
        return out;
    // Derivative i is divided by i factorial to give the Taylor coefficient: 6, 6, 6, 6 becomes 6,
    // 6, 3, 1. Each entry is read before it is written, so in and out may be the same array.
    double f = 1.0;
    for (int i = 0; i <= k; ++i) {
        if (i > 1)
            f *= i;
        out[i] = in[i] / f;
    }
    return out;
}

NUX_SPLINE *nux_bs_to_hom(NUX_SPLINE *bs)
{
    // rat 1 holds x and w, -1 holds w x and w, and 0 has no weights. Only 1 is converted, so a
    // second call cannot multiply twice.
    if (!bs || bs->rat <= 0)
        return bs;
    const int d = bs->dim;
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next)
        if (nd->Pw)
            for (int q = 0; q < d; ++q)
                nd->Pw[q] *= nd->Pw[d];
    bs->rat = -1;
    return bs;
}

NUX_SPLINE *nux_bs_to_real(NUX_SPLINE *bs)
{
    if (!bs || bs->rat >= 0)
        return bs;
    const int d = bs->dim;
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next) {
        if (!nd->Pw)
            continue;
        const double w = nd->Pw[d];
        // A weight of 1 needs no work. A weight of 0 marks a point at infinity, whose coordinates
        // are a direction and stay as they are.
        if (w != 1.0 && w != 0.0) {
            const double iw = 1.0 / w;
            for (int q = 0; q < d; ++q)
                nd->Pw[q] *= iw;
        }
    }
    bs->rat = 1;
    return bs;
}

// Mode 1 multiplies by the weight, any other mode divides. These points carry no form mark, so the
// caller must know their state: repeating a mode applies the weight again. Points of weight 0 are
// left alone in both modes.
void nux_cpt_hom_real(int mode, NUX_CPOINT *first, int count, int dim)
{
    NUX_CPOINT *p = first;
    for (int i = 0; i < count && p; ++i, p = p->next) {
        const double w = p->P[dim];
        if (w == 1.0 || w == 0.0)
            continue;
        if (mode == 1)
            for (int q = 0; q < dim; ++q)
                p->P[q] *= w;
        else
            for (int q = 0; q < dim; ++q)
                p->P[q] /= w;
    }
}

// Keeps the part from x to 1, with x relative to 0..1 and the knots untouched. The values are
// blended as stored, so a rational spline must be homogeneous here.
void nux_Bez01_spl_r(NUX_SPLINE *b, double x)
{
    if (!b || !b->node0)
        return;
    const int m = b->m, pd = nux_bs_pd(b);
    // De Casteljau in place: each pass fixes one more point from the right, and moving forward
    // reads the next point before it changes. For 0, 2, 2 at x = 0.5 the passes give 1, 2, 2 and
    // then 1.5, 2, 2.
    for (int i = 0; i < m; ++i) {
        NUX_CNODE *nd = b->node0;
        for (int k = 0; k < m - i; ++k, nd = nd->next)
            for (int q = 0; q < pd; ++q)
                nd->Pw[q] = x * nd->next->Pw[q] + (1.0 - x) * nd->Pw[q];
    }
    nux_bs_changed(b, NUX_CHG_BOX | NUX_CHG_DERIVED);
}

void nux_Bez01_spl_l(NUX_SPLINE *b, double x)
{
    if (!b || !b->node0)
        return;
    const int m = b->m, pd = nux_bs_pd(b);
    NUX_CNODE *last = step(b->node0, m);
    // The mirror case keeps 0 to x and walks backward, so the previous point is still the old one.
    // For 0, 2, 2 at x = 0.5 the passes give 0, 1, 2 and then 0, 1, 1.5.
    for (int i = 0; i < m; ++i) {
        NUX_CNODE *nd = last;
        for (int k = m; k > i; --k, nd = nd->prev)
            for (int q = 0; q < pd; ++q)
                nd->Pw[q] = x * nd->Pw[q] + (1.0 - x) * nd->prev->Pw[q];
    }
    nux_bs_changed(b, NUX_CHG_BOX | NUX_CHG_DERIVED);
}

/* nux_Bez_spl_r (right) and _l: the 0..1 split at the relative place of x,
 * done in homogeneous form, then the knot of the cut end set to x. */
static void bez_split_at(NUX_SPLINE *b, double x, bool right)
{
    if (!b || !b->node0 || !b->noden)
        return;
    const bool real = b->rat == 1;
    if (real)
        nux_bs_to_hom(b);
    // The split wants a relative place: x = 3 on 2..6 becomes 0.25. The ends are read before the
    // cut one is overwritten with x.
    const double t0 = *b->node0->t, t1 = *b->noden->t;
    if (right) {
        nux_Bez01_spl_r(b, (x - t0) / (t1 - t0));
        *b->node0->t = x;
    } else {
        nux_Bez01_spl_l(b, (x - t0) / (t1 - t0));
        *b->noden->t = x;
    }
    if (real)
        nux_bs_to_real(b);
    // The cut piece has a new end point, so an earlier answer on closure no longer holds.
    nux_bs_changed(b, NUX_CHG_FORM);
}

void nux_Bez_spl_r(NUX_SPLINE *b, double x)
{
    bez_split_at(b, x, true);
}

void nux_Bez_spl_l(NUX_SPLINE *b, double x)
{
    bez_split_at(b, x, false);
}

NUX_SPLINE *nux_bs_Bez_spans(NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || !bs->noden)
        return bs;
    nux_bs_end_trim(*bs->node0->t, *bs->noden->t, bs);
    // The inner knots are counted and copied first, once per distinct value, because inserting
    // knots changes the very list that is walked here.
    int count = 0;
    for (NUX_CNODE *nd = bs->node0->next; nd && nd != bs->noden; nd = nd->next)
        if (nd->t != nd->prev->t)
            ++count;
    if (count > 0) {
        void *scratch = nullptr;
        double *vals = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * count));
        int i = 0;
        for (NUX_CNODE *nd = bs->node0->next; nd && nd != bs->noden; nd = nd->next)
            if (nd->t != nd->prev->t)
                vals[i++] = *nd->t;
        // With an inner knot at multiplicity m, neighbouring spans share just their common end
        // point, and the control points of each span are its Bezier points.
        for (int k = 0; k < count; ++k)
            nux_bs_add_knot(vals[k], bs->m, bs, NUX_tol_knot);
        nux_alloca_end(&scratch);
    }
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_CURSOR);
    return bs;
}

void nux_bs_chv_ln01(NUX_SPLINE *bs)
{
    chv_ln(bs, 0.0, 1.0, true);
}

void nux_bs_chv_ln(NUX_SPLINE *bs, double a, double b)
{
    chv_ln(bs, a, b, false);
}

// Maps all splines of the curve with one linear function taken from the curve's whole range, so
// joints whose knots agreed before still agree. Mapping each spline by its own range would break
// this.
void nux_crv_chv_ln(NUX_CURVE *crv, double a, double b)
{
    if (!crv || !crv->bs0)
        return;
    NUX_SPLINE *first = crv->bs0;
    NUX_SPLINE *last = first->prev ? first->prev : first;
    const double e = *first->node0->t, E = *last->noden->t;
    const double L = E - e;
    NUX_SPLINE *s = first;
    do {
        for (NUX_CNODE *nd = nux_cnd_bs_left(s); nd; nd = nd->next) {
            // Shared values of multiple knots are mapped once here too. A curve of zero parameter
            // length has all its knots set to a.
            if (!nd->t || (nd->prev && nd->prev->t == nd->t))
                continue;
            *nd->t = L != 0.0 ? a + (b - a) * (*nd->t - e) / L : a;
        }
        nux_bs_changed(s, NUX_CHG_DERIVED);
        s = s->next;
    } while (s && s != first);
    *first->node0->t = a;
    *last->noden->t = b;
}

// Changes the parameter by a linear fractional map with factor x while the curve keeps its shape
// and its range. The knots are moved first, then the weights are multiplied to match. x must be
// positive, and NaN is refused by the same test; 1 is returned only when the weights were
// adjusted.
int nux_bs_chv_fln(NUX_SPLINE *bs, double x)
{
    if (!bs || !bs->node0 || !bs->noden || !(x > 0.0))
        return 0;
    const double t0 = *bs->node0->t, tn = *bs->noden->t;
    // The map below leaves just 0 and 1 in place, so the knots are brought to 0..1 first and taken
    // back to t0..tn at the end.
    nux_bs_chv_ln01(bs);
    const int rat0 = bs->rat;
    nux_bs_make_rat(bs);
    // The step on the weights changes Pw[d] alone, which leaves the points in place only while
    // they are stored as x and w.
    nux_bs_to_real(bs);
    for (NUX_CNODE *nd = bs->node0->next; nd && nd != bs->noden; nd = nd->next) {
        if (nd->t == nd->prev->t)
            continue;
        const double u = *nd->t;
        // For x = 2 a knot at 0.5 moves to 0.5 / (-0.5 + 2) = 1/3.
        if (u > 0.0 && u < 1.0)
            *nd->t = u / ((1.0 - x) * u + x);
    }
    const int m = bs->m;
    NUX_SPLINE *f = nux_bld_bs_Bez(1, 0, m, 0, 0);
    int ok = 0;
    if (f) {
        // In the new parameter s the weight function is multiplied by (1 - s + x s)^m, whose
        // Bezier values are the powers of x: 1, 2, 4 for degree 2 and x = 2.
        double v = 1.0;
        NUX_CNODE *nd = f->node0;
        for (int i = 0; i <= m && nd; ++i, nd = nd->next) {
            nd->Pw[0] = v;
            v *= x;
        }
        // f receives the inner knots of bs with their multiplicity, so its values pair up with the
        // control points of bs. The values must be the moved knots, hence the order after the loop
        // above.
        for (NUX_CNODE *s = bs->node0->next; s && s != bs->noden; s = s->next) {
            if (s->t == s->prev->t)
                continue;
            nux_bs_add_kn_eps(*s->t, nux_mlt_kn_bs(s), f, 0.0);
        }
        // The node by node product is meaningful only if both have the same number of spans.
        if (f->n == bs->n) {
            const int d = bs->dim;
            NUX_CNODE *a = bs->node0, *b = f->node0;
            for (; a && b; a = a->next, b = b->next)
                a->Pw[d] *= b->Pw[0];
            ok = 1;
        }
        f->next = f->prev = f;
        nux_delete(&f);
    }
    if (rat0 == -1)
        nux_bs_to_hom(bs);
    nux_bs_chv_ln(bs, t0, tn);
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_CURSOR);
    return ok;
}

// Gives the first and last weights the values a and b without changing the shape. Returns 1 on
// success, or at once when all four weights are already 1.
int nux_bs_wtab(NUX_SPLINE *bs, double a, double b)
{
    if (!bs || !bs->node0 || !bs->noden)
        return 0;
    const int d = bs->dim;
    NUX_CNODE *last = nux_cnd_bs_right(bs);
    double c = 1.0, e = 1.0;
    if (bs->rat) {
        c = bs->node0->Pw[d];
        e = last->Pw[d];
    }
    if (a == 1.0 && b == 1.0 && c == 1.0 && e == 1.0)
        return 1;
    // Neither a nor b may be zero or negative, and the present end weights are divisors below.
    if (!(a > 0.0) || !(b > 0.0) || c == 0.0 || e == 0.0)
        return 0;
    // Scaling by a / c brings the last weight to e * a / c, and the map multiplies it by x^m,
    // which must give b. With weights 1 and 1, a = 1, b = 4 and degree 2, x is 2. End weights of
    // opposite sign make the logarithm NaN, which the call below turns down.
    const double x = std::exp(std::log(b / (e * (a / c))) / bs->m);
    if (!nux_bs_chv_fln(bs, x))
        return 0;
    last = nux_cnd_bs_right(bs);
    const double f = a / c;
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next) {
        if (!nd->Pw)
            continue;
        if (bs->rat == -1) {
            // The two ends take a and b exactly, not a rounded product. In homogeneous form the
            // coordinates are scaled along with the weight, or the points would move.
            const double target = nd == bs->node0 ? a : (nd == last ? b : nd->Pw[d] * f);
            const double s = target / nd->Pw[d];
            for (int q = 0; q <= d; ++q)
                nd->Pw[q] *= s;
            nd->Pw[d] = target;
        } else {
            nd->Pw[d] = nd == bs->node0 ? a : (nd == last ? b : nd->Pw[d] * f);
        }
    }
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return 1;
}

// Moves the point at parameter p to parameter q, with the ends fixed. On 0..1, p = 0.5 and q = 1/3
// give x = (0.5 * 2/3) / (0.5 * 1/3) = 2, the factor that takes 0.5 to 1/3. With p and q strictly
// inside the range x is positive, as the map requires.
int nux_bs_s_to_t(NUX_SPLINE *bs, double p, double q)
{
    if (!bs || !bs->node0 || !bs->noden)
        return 0;
    const double t0 = *bs->node0->t, tn = *bs->noden->t;
    const double x = (p - t0) * (tn - q) / ((tn - p) * (q - t0));
    return nux_bs_chv_fln(bs, x);
}

} // extern "C"
