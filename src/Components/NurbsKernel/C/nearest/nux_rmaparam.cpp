// Parameter correspondence of trimming edges and the spline and surface-
// domain utilities of the mapping operations.
#include "NurbsKernel/C/nearest/nux_rmaparam.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/topology/nux_topnav.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// The pedge parameter of one trimming edge matching the 3D point P at
// 3D parameter t; false on failure (out unwritten).
bool rmaparam_one(NUX_TEDGE *te, double t, const double *P, double *out)
{
    NUX_FACE *f = nux_face_of_te(te);
    if (!f || !f->srf || nux_id_object(f->srf) != NUX_SURFACE_ID || !te->pedge)
        return false;
    NUX_SURFACE *srf = static_cast<NUX_SURFACE *>(f->srf);
    // A reversed edge's pedge runs against its 3D edge with the sign of the parameter flipped: t =
    // 2 there is looked up at g = -2.
    const double g = te->revedge ? -t : t;
    double guv[2];
    if (nux_eval1_0(g, te->pedge, guv) < 0)
        return false;
    double uv[2] = {guv[0], guv[1]};
    // The pedge point at g only starts the search; the surface point nearest P replaces it, so an
    // error in the pedge's own parameterisation does not carry into uv.
    const int r = rma_clspt_srf(srf, P, 40, uv);
    if (r < 0)
        return false;
    // On a collapsed edge the coordinate along it is the guess's.
    if (r == 1 || r == 3)
        uv[0] = guv[0];
    else if (r == 2 || r == 4)
        uv[1] = guv[1];
    // First try: a search on the pedge starting at g, kept only when the surface point it leads to
    // lies within the edge's combined tolerance of P, and never held tighter than NUX_tol_dist.
    double s = g;
    bool ok = rma_clspt_crv(te->pedge, uv, 40, &s) == 0;
    if (ok) {
        double q[2], S[4];
        const double lim = std::fmax(te->pe_tol + te->e_tol, NUX_tol_dist);
        // S holds four doubles, so a surface of higher dimension is not evaluated here and takes
        // the search below.
        ok = nux_eval1_0(s, te->pedge, q) >= 0 && srf->dim <= 4 && nux_eval2_0(q[0], q[1], srf, S) >= 0 &&
             nux_v_dist(S, P, 3) <= lim;
    }
    // Second try: iteration limit 0 searches the whole pedge instead of starting near g. Its
    // result is returned without the distance test.
    if (!ok) {
        s = 0.0;
        if (rma_clspt_crv(te->pedge, uv, 0, &s) != 0)
            return false;
    }
    *out = s;
    return true;
}

// Knot span [a, b] of the surface in u (dir 0) or v holding x strictly
// inside; false on a knot or outside the knots.
bool rmaparam_span(NUX_SURFACE *srf, double x, int dir, double *a, double *b)
{
    *a = nux_adjust_trim_srf_knot_down(srf, x, dir);
    *b = nux_adjust_trim_srf_knot_up(srf, x, dir);
    return *a < x && x < *b;
}

// Moves x down for a margin below it, without leaving its knot span. On the span [0, 8], x = 2 or
// less drops to the knot 0, x = 4 moves an eighth of the span to 3, and x = 7 or more goes to 6.
// An x already on a knot stays.
void rmaparam_lower(NUX_SURFACE *srf, double *x, int dir, double tol)
{
    double a, b;
    if (!rmaparam_span(srf, *x, dir, &a, &b))
        return;
    if (b - a <= tol || *x <= 0.75 * a + 0.25 * b)
        *x = a;
    else if (*x >= 0.125 * a + 0.875 * b)
        *x = 0.25 * a + 0.75 * b;
    else
        *x -= (b - a) / 8.0;
}

// Mirror image of rmaparam_lower: on the span [0, 8], x = 6 or more rises to 8, x = 4 moves to 5,
// and x = 1 or less goes to 2.
void rmaparam_upper(NUX_SURFACE *srf, double *x, int dir, double tol)
{
    double a, b;
    if (!rmaparam_span(srf, *x, dir, &a, &b))
        return;
    if (b - a <= tol || *x >= 0.25 * a + 0.75 * b)
        *x = b;
    else if (*x <= 0.875 * a + 0.125 * b)
        *x = 0.75 * a + 0.25 * b;
    else
        *x += (b - a) / 8.0;
}

double rmaparam_clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

} // namespace

extern "C" {

int rma_pedge_t_at_edge_t(void *te_, double t, double *own)
{
    NUX_TEDGE *te = static_cast<NUX_TEDGE *>(te_);
    if (!te || nux_id_object(te) != NUX_TEDGE_ID)
        return -1;
    void *E = nux_edge_of_te(te);
    if (!E) {
        if (own)
            *own = t;
        return 0;
    }
    double P[4];
    // The dimension test comes first because P is read as a 3D point from here on.
    if (nux_dim(E) != 3 || nux_eval1_0(t, E, P) < 0)
        return -1;
    if (own && !rmaparam_one(te, t, P, own))
        return -1;
    return 0;
}

int rma_tedge_t_at_P3D(void *te_, const double *P, double *t, double *own, double *twin)
{
    NUX_TEDGE *te = static_cast<NUX_TEDGE *>(te_);
    if (!te || !P || nux_id_object(te) != NUX_TEDGE_ID)
        return -1;
    void *E = nux_edge_of_te(te);
    if (!E)
        return -1;
    double x = 0.0;
    if (rma_clspt_crv(E, P, 0, &x) != 0)
        return -1;
    // *t is written before the pedge searches, so it may already be set when a later one returns
    // -1.
    if (t)
        *t = x;
    if (own && rma_pedge_t_at_edge_t(te, x, own) != 0)
        return -1;
    // An edge without a twin leaves *twin untouched and still succeeds.
    if (twin && te->twin && rma_pedge_t_at_edge_t(te->twin, x, twin) != 0)
        return -1;
    return 0;
}

double rma_length_polygon(NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || bs->dim < 1)
        return 0.0;
    double L = 0.0;
    const double *prev = nullptr;
    for (NUX_CNODE *n = bs->node0; n && n->Pw; n = n->next) {
        if (prev) {
            double s = 0.0;
            for (int i = 0; i < bs->dim; ++i)
                s += (n->Pw[i] - prev[i]) * (n->Pw[i] - prev[i]);
            L += std::sqrt(s);
        }
        prev = n->Pw;
    }
    return L;
}

void rma_improve_bs(NUX_SPLINE *bs, int reparam, int speed, int remove, double tol)
{
    if (!bs || !bs->node0 || !bs->noden)
        return;
    if (reparam) {
        const double L = rma_length_polygon(bs);
        // A polygon of zero length ends the whole call here, before the speed and knot removal
        // steps and the flag update.
        if (!(L > 0.0))
            return;
        nux_bs_chv_ln(bs, 0.0, L);
    }
    if (speed) {
        const double t0 = *bs->node0->t, tend = *bs->noden->t;
        // Distinct interior knots, each at the last node carrying it.
        for (NUX_CNODE *n = bs->node0->next; n && n != bs->noden; n = n->next) {
            // Nodes of one multiple knot share a single t pointer, so comparing pointers groups
            // them; the count below walks back the same way.
            if (n->next && n->next->t == n->t)
                continue;
            if (*n->t == *bs->node0->t || *n->t == *bs->noden->t)
                continue;
            int mult = 1;
            for (NUX_CNODE *p = n->prev; p && p->t == n->t; p = p->prev)
                ++mult;
            // Only knots carried by at least m nodes are treated.
            if (mult < bs->m)
                continue;
            const double tk = *n->t;
            double P[16], Dm[16], Dp[16];
            if (bs->dim > 16 || nux_evalb1_1(tk, bs, P, Dm) < 0 || nux_eval1_1(tk, bs, P, Dp) < 0)
                continue;
            const double lm = nux_v_len(Dm, bs->dim), lp = nux_v_len(Dp, bs->dim);
            if (lm == 0.0 || lp == 0.0)
                continue;
            // Stretching what follows tk by |D+| / |D-| divides the speed
            // there by that ratio, which makes it |D-|.
            const double d = lp / lm;
            // The left side is the far end's shift; a joint that would hardly move it is left
            // alone.
            if (std::fabs((*bs->noden->t - tk) * (1.0 - d)) <= NUX_tol_knot)
                continue;
            // Later distinct knot values t become tk + d (t - tk).
            const double *last = nullptr;
            // Each shared value must be scaled once, hence the pointer check. With speeds 2 before
            // and 6 after tk = 1, d = 3 and later knots 2 and 3 become 4 and 7. Going left to
            // right, both sides of later joints scale alike, so their ratios hold.
            for (NUX_CNODE *q = n->next; q; q = q->next) {
                if (!q->t || q->t == last)
                    continue;
                last = q->t;
                *q->t = tk + d * (*q->t - tk);
            }
        }
        // One linear map back to the old domain scales all speeds equally, so the joints stay
        // matched.
        if (std::fabs(*bs->noden->t - tend) > NUX_tol_knot)
            nux_bs_chv_ln(bs, t0, tend);
    }
    if (remove) {
        // Distinct interior knots by value: removals relink the nodes.
        double x = *bs->node0->t;
        // Each pass restarts from node0 and looks for the first knot above x. Since x strictly
        // grows, the loop ends even when no knot can be removed.
        for (;;) {
            NUX_CNODE *lastn = nullptr;
            for (NUX_CNODE *n = bs->node0; n && n != bs->noden; n = n->next)
                if (*n->t > x) {
                    lastn = n;
                    break;
                }
            if (!lastn || lastn == bs->noden || *lastn->t >= *bs->noden->t)
                break;
            x = *lastn->t;
            int mult = 1;
            while (lastn->next && lastn->next != bs->noden && *lastn->next->t == x) {
                lastn = lastn->next;
                ++mult;
            }
            // Tries at most as many removals as the knot had nodes, finding its last remaining
            // node afresh each time, and stops at the first refusal.
            for (int k = 0; k < mult; ++k) {
                NUX_CNODE *cur = nullptr;
                for (NUX_CNODE *n = bs->node0; n && n != bs->noden; n = n->next)
                    if (*n->t == x)
                        cur = n;
                if (!cur)
                    break;
                bs->node = cur;
                if (!nux_bs_rem_knot(bs, tol, 1))
                    break;
            }
        }
        bs->node = bs->node0;
    }
    // Runs even with all three step flags zero, so a call can serve just to refresh form and
    // flags.
    nux_set_form_bs_invalid(bs);
    nux_set_flags_bs(bs);
}

int rma_shrink_srf_domain(NUX_SURFACE *srf, double *u_lo, double *u_hi, double *v_lo, double *v_hi)
{
    if (!srf || !u_lo || !u_hi || !v_lo || !v_hi)
        return -1;
    double d[4];
    if (nux_domain(srf, d) != 0)
        return -1;
    // The tolerance grows with the domain: a width of 100 gives 100 times NUX_tol_knot, while
    // widths below 1 count as 1.
    const double tu = NUX_tol_knot * std::fmax(d[2] - d[0], 1.0);
    const double tv = NUX_tol_knot * std::fmax(d[3] - d[1], 1.0);
    *u_lo = rmaparam_clamp(*u_lo, d[0], d[2]);
    *u_hi = rmaparam_clamp(*u_hi, d[0], d[2]);
    // A reversed box has negative width and fails here too. The u bounds stay clamped on this
    // return.
    if (*u_hi - *u_lo <= tu)
        return -1;
    *v_lo = rmaparam_clamp(*v_lo, d[1], d[3]);
    *v_hi = rmaparam_clamp(*v_hi, d[1], d[3]);
    if (*v_hi - *v_lo <= tv)
        return -1;
    // The node search runs for each corner before its coordinates move, and again for the upper
    // corner, which may lie in another span. With u in [3, 4] inside the single span [0, 8], the
    // result is [2, 5].
    srf->node = srf->node0;
    nux_find_snode(*u_lo, *v_lo, srf);
    rmaparam_lower(srf, u_lo, 0, tu);
    rmaparam_lower(srf, v_lo, 1, tv);
    nux_find_snode(*u_hi, *v_hi, srf);
    rmaparam_upper(srf, u_hi, 0, tu);
    rmaparam_upper(srf, v_hi, 1, tv);
    return 0;
}

} // extern "C"
