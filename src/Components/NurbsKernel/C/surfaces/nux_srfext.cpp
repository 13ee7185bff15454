// Exact extension of surfaces by continuing their end spans.
#include "NurbsKernel/C/surfaces/nux_srfext.h"

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"

namespace {

// Walks k nodes along u (d = 0) or v (d = 1), backwards for negative k. The result is null once
// the walk leaves the net, so callers test it.
NUX_SNODE *srfext_step(NUX_SNODE *n, int d, int k)
{
    for (; n && k > 0; --k)
        n = d ? n->vnext : n->unext;
    for (; n && k < 0; ++k)
        n = d ? n->vprev : n->uprev;
    return n;
}

// A reference to the pointer itself, so srfext_share can re-point a node, while dereferencing it
// reaches the double that the nodes of a line share.
double *&srfext_knot(NUX_SNODE *n, int d) { return d ? n->v : n->u; }

// Points every node of the lines from L outward at p, freeing each distinct
// knot double they held once (p itself stays).
void srfext_share(NUX_SNODE *L, int d, bool forward, double *p)
{
    // Consecutive lines may hold the same double, so one is freed only after the walk has met a
    // different pointer; freeing at once would free a repeated knot twice.
    double *pending = nullptr;
    for (; L; L = srfext_step(L, d, forward ? 1 : -1)) {
        double *q = srfext_knot(L, d);
        if (q != pending) {
            if (pending && pending != p)
                nux_dal_dbl(&pending, 1);
            pending = q;
        }
        NUX_SNODE *e = L;
        while (srfext_step(e, 1 - d, -1))
            e = srfext_step(e, 1 - d, -1);
        for (; e; e = srfext_step(e, 1 - d, 1))
            srfext_knot(e, d) = p;
    }
    if (pending && pending != p)
        nux_dal_dbl(&pending, 1);
}

// Moves the end of direction d (right: the maximum) to x.
int srfext_xtd(NUX_SURFACE *s, double x, int d, bool right)
{
    if (!s || !s->node0 || !s->noden)
        return 0;
    const int m = d ? s->mv : s->mu, n = d ? s->nv : s->nu;
    NUX_SNODE *end = right ? s->noden : s->node0;
    NUX_SNODE *inner = srfext_step(end, d, right ? -1 : 1);
    if (!inner || m < 1)
        return 0;
    // x may fall inside the end span but must clear its inner knot by more than the tolerance:
    // with right-hand knots 4 and 5, x = 4.5 cuts back and x = 4 is refused.
    if (right ? x <= *srfext_knot(inner, d) + NUX_tol_knot : x >= *srfext_knot(inner, d) - NUX_tol_knot)
        return 0;
    const bool rational = s->ratu || s->ratv;
    const bool plain = s->ratu > 0 || s->ratv > 0; // weights stored beside, not in, the coordinates
    const int dim = s->dim, len = dim + (rational ? 1 : 0);
    void *scratch = nullptr;
    double *ubuf = static_cast<double *>(nux_alloca(&scratch, static_cast<int>(sizeof(double)) * 2 * m));
    double **pbuf = static_cast<double **>(nux_alloca(&scratch, static_cast<int>(sizeof(double *)) * (m + 1)));
    // Shifted bases allow negative indices. For m = 3, u runs from -3 to 2 with the end knot at
    // u[0], and P from -1 to 2, the four control points of the end span.
    double *u = ubuf + m;
    double **P = pbuf + 1;
    // The left end is read mirrored (t -> -t) so that one continuation
    // serves both ends.
    const double sign = right ? 1.0 : -1.0;
    NUX_SNODE *row = srfext_step(s->node0, d, 0);
    bool ok = true;
    for (NUX_SNODE *line = row; line && line->Pw; line = srfext_step(line, 1 - d, 1)) {
        NUX_SNODE *e = right ? srfext_step(line, d, n) : line;
        for (int k = -m; k <= m - 1 && ok; ++k) {
            // At a left end with knots 0, 2 going inwards, u[0] = 0 and u[-1] = -2, so the
            // mirrored knots still ascend; a target x = -1 becomes 1.
            NUX_SNODE *kn = srfext_step(e, d, right ? k : -k);
            ok = kn && kn->u && kn->v;
            if (ok)
                u[k] = sign * *srfext_knot(kn, d);
        }
        for (int j = -1; j <= m - 1 && ok; ++j) {
            NUX_SNODE *pn = right ? srfext_step(e, d, j) : srfext_step(e, d, m - 1 - j);
            ok = pn && pn->Pw;
            if (ok)
                P[j] = pn->Pw;
        }
        if (!ok)
            break;
        // The continuation is polynomial only in homogeneous coordinates, so the weight is
        // multiplied in and divided out again. P holds the nodes' own Pw pointers, hence both
        // passes change the net directly.
        if (plain)
            for (int j = -1; j <= m - 1; ++j)
                for (int c = 0; c < dim; ++c)
                    P[j][c] *= P[j][dim];
        nux_xtd_bs_comp(P, u, sign * x, m, len);
        if (plain)
            for (int j = -1; j <= m - 1; ++j)
                if (P[j][dim] != 0.0)
                    for (int c = 0; c < dim; ++c)
                        P[j][c] /= P[j][dim];
    }
    nux_alloca_end(&scratch);
    if (!ok)
        return 0;
    // The end knot is overwritten only now, because every row above had to read its old value. The
    // lines further out then share this one double, which makes all outer knots equal to x.
    double *k = srfext_knot(end, d);
    *k = x;
    srfext_share(srfext_step(end, d, right ? 1 : -1), d, right, k);
    nux_srf_drop_derived(s);
    nux_set_poleuv(s);
    nux_set_formuv(s);
    return 1;
}

} // namespace

extern "C" {

int nux_srf_xtd_u_right(NUX_SURFACE *srf, double x) { return srfext_xtd(srf, x, 0, true); }
int nux_srf_xtd_u_left(NUX_SURFACE *srf, double x) { return srfext_xtd(srf, x, 0, false); }
int nux_srf_xtd_v_up(NUX_SURFACE *srf, double x) { return srfext_xtd(srf, x, 1, true); }
int nux_srf_xtd_v_down(NUX_SURFACE *srf, double x) { return srfext_xtd(srf, x, 1, false); }

NUX_SURFACE *nux_srf_ext_fract(NUX_SURFACE *srf, int copy, double f0, double f1, double f2, double f3)
{
    if (!srf || !srf->node0 || !srf->noden)
        return nullptr;
    NUX_SURFACE *s = copy ? nux_srf_copy(srf, nullptr) : srf;
    if (!s)
        return nullptr;
    // The domain is read before any side moves, so all fractions refer to the original size: u in
    // [0, 10] with f3 = 0.1 and f1 = 0.2 becomes [-1, 12]. A side that refuses its move is skipped
    // and the others still go ahead.
    const double u0 = *s->node0->u, u1 = *s->noden->u, v0 = *s->node0->v, v1 = *s->noden->v;
    nux_srf_xtd_u_left(s, u0 - (u1 - u0) * f3);
    nux_srf_xtd_u_right(s, u1 + (u1 - u0) * f1);
    nux_srf_xtd_v_down(s, v0 - (v1 - v0) * f0);
    nux_srf_xtd_v_up(s, v1 + (v1 - v0) * f2);
    return s;
}

} // extern "C"
