// Micro rows and columns of surfaces and the re-trimming of faces on the
// cleaned surface. Rows are v spans (dir 1), columns u spans (dir 0); the
// code is written once for both.
#include "NurbsKernel/C/rounds/nux_rndmicro.h"

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/faceops/nux_fsplitc.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/rounds/nux_rndutil.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace {

NUX_SNODE *micro_next(NUX_SNODE *n, int dir) { return dir ? n->vnext : n->unext; }
NUX_SNODE *micro_prev(NUX_SNODE *n, int dir) { return dir ? n->vprev : n->uprev; }
double *micro_knot(NUX_SNODE *n, int dir) { return dir ? n->v : n->u; }

// Distinct knot values from node0 to noden along dir.
std::vector<double> micro_knots(NUX_SURFACE *s, int dir)
{
    std::vector<double> k;
    for (NUX_SNODE *n = s->node0; n; n = micro_next(n, dir)) {
        const double x = *micro_knot(n, dir);
        if (k.empty() || x != k.back())
            k.push_back(x);
    }
    return k;
}

int micro_eval(NUX_SURFACE *s, int dir, double across, double along, double *P)
{
    return dir ? nux_eval2_0(across, along, s, P) : nux_eval2_0(along, across, s, P);
}

// The first node of a line of control points (walking back across it).
NUX_SNODE *micro_line_start(NUX_SNODE *n, int dir)
{
    const int other = 1 - dir;
    while (micro_prev(n, other))
        n = micro_prev(n, other);
    return n;
}

// Copies a whole line of control points (a row for dir 1) from one surface
// onto another with the same structure across.
void micro_copy_line(NUX_SNODE *from, NUX_SNODE *to, int dir, int len)
{
    from = micro_line_start(from, dir);
    to = micro_line_start(to, dir);
    int count = 0;
    for (NUX_SNODE *n = from; n; n = micro_next(n, 1 - dir))
        ++count;
    nux_srf_node_copy_Pws(from, to, dir ? 1 : 0, count, len);
}

int micro_pt_len(const NUX_SURFACE *s) { return s->dim + ((s->ratu || s->ratv) ? 1 : 0); }

// The first line of control points along dir (its very first node).
NUX_SNODE *micro_first_line(NUX_SURFACE *s, int dir)
{
    // Nodes before the first control points carry knots only.
    NUX_SNODE *n = s->node0;
    while (micro_prev(n, dir) && micro_prev(n, dir)->Pw)
        n = micro_prev(n, dir);
    return n;
}

// The last line of control points along dir (a node of it).
NUX_SNODE *micro_last_line(NUX_SURFACE *s, int dir)
{
    NUX_SNODE *n = s->noden;
    while (micro_next(n, dir))
        n = micro_next(n, dir);
    return n;
}

// The node of the first line across whose knot along dir is x: the first
// (last when last is set) node of that run.
NUX_SNODE *micro_node_at(NUX_SURFACE *s, int dir, double x, bool last)
{
    NUX_SNODE *hit = nullptr;
    for (NUX_SNODE *n = s->node0; n; n = micro_next(n, dir))
        if (*micro_knot(n, dir) == x) {
            if (!last)
                return n;
            hit = n;
        } else if (hit)
            break;
    return hit;
}

void micro_restrict(NUX_SURFACE *s, int dir, double a, double b)
{
    if (dir)
        nux_srf_knmev(a, b, s);
    else
        nux_srf_knmeu(a, b, s);
}

// Node steps along dir from n to the first node whose knot is x.
int micro_steps(NUX_SNODE *n, int dir, double x)
{
    int k = 0;
    for (; n && *micro_knot(n, dir) != x; n = micro_next(n, dir))
        ++k;
    return n ? k : -1;
}

// A copy of the spans [a, b] along dir (all spans across), with clamped
// ends.
NUX_SURFACE *micro_part(NUX_SURFACE *in, int dir, double a, double b)
{
    NUX_SNODE *c = micro_node_at(in, dir, a, true);
    const std::vector<double> across = micro_knots(in, 1 - dir);
    const int along = c ? micro_steps(c, dir, b) : -1, wide = micro_steps(in->node0, 1 - dir, across.back());
    if (along < 1 || wide < 1)
        return nullptr;
    NUX_SNODE *keep = in->node;
    in->node = c;
    NUX_SURFACE *part = dir ? nux_srf_sub_copy(wide, along, in) : nux_srf_sub_copy(along, wide, in);
    in->node = keep;
    if (part)
        micro_restrict(part, dir, a, b);
    return part;
}

// Shifts every knot along dir by -delta (each shared value once).
void micro_shift_knots(NUX_SURFACE *s, int dir, double delta)
{
    std::set<double *> seen;
    for (NUX_SNODE *r = micro_line_start(micro_first_line(s, dir), dir); r; r = micro_next(r, 1 - dir))
        for (NUX_SNODE *n = r; n; n = micro_next(n, dir))
            if (seen.insert(micro_knot(n, dir)).second)
                *micro_knot(n, dir) -= delta;
    nux_boxdel(s);
}

// The surface without the span [d, e] along dir.
NUX_SURFACE *micro_remove(NUX_SURFACE *in, int dir, double d, double e)
{
    const std::vector<double> k = micro_knots(in, dir);
    const double first = k.front(), last = k.back();
    const int len = micro_pt_len(in);
    NUX_SURFACE *lower = nullptr;
    if (d > first) {
        lower = micro_part(in, dir, first, d);
        if (!lower)
            return nullptr;
    }
    if (e >= last) {
        // The last span: the lower part keeps the input's far edge.
        micro_copy_line(micro_last_line(in, dir), micro_last_line(lower, dir), dir, len);
        nux_boxdel(lower);
        lower->node = micro_node_at(lower, dir, *micro_knot(lower->noden, dir), false);
        return lower;
    }
    NUX_SURFACE *upper = micro_part(in, dir, e, last);
    if (!upper) {
        nux_delete(&lower);
        return nullptr;
    }
    micro_shift_knots(upper, dir, e - d);
    if (!lower) {
        micro_copy_line(micro_first_line(in, dir), micro_first_line(upper, dir), dir, len);
        nux_boxdel(upper);
        upper->node = upper->node0;
        return upper;
    }
    // Each junction point moves onto the segment between its neighbours,
    // at the ratio of its distances from them.
    NUX_SNODE *A = micro_line_start(micro_last_line(lower, dir), dir), *B = micro_line_start(micro_first_line(upper, dir), dir);
    const int other = 1 - dir;
    for (; A && B; A = micro_next(A, other), B = micro_next(B, other)) {
        NUX_SNODE *D = micro_prev(A, dir), *C = micro_next(B, dir);
        if (!A->Pw || !B->Pw || !D || !C || !D->Pw || !C->Pw)
            continue;
        const double dA = nux_v_dist(D->Pw, A->Pw, len), dB = nux_v_dist(C->Pw, B->Pw, len);
        const double f = dA + dB > 0.0 ? dA / (dA + dB) : 0.5;
        for (int i = 0; i < len; ++i)
            A->Pw[i] = B->Pw[i] = D->Pw[i] + f * (C->Pw[i] - D->Pw[i]);
    }
    if (dir)
        nux_srf_mrg_v(lower, &upper);
    else
        nux_srf_mrg_u(lower, &upper);
    nux_delete(&upper);
    nux_boxdel(lower);
    lower->node = micro_node_at(lower, dir, d, true);
    return lower;
}

// Finds the first micro span from the current node on and removes it.
NUX_SURFACE *micro_find_remove(NUX_SURFACE *s, int dir, double tol, int *status)
{
    NUX_SNODE *c = s->node;
    double *lastk = s->noden ? micro_knot(s->noden, dir) : nullptr;
    if (!c || !lastk || *micro_knot(c, dir) == *lastk) {
        *status = -1;
        return nullptr;
    }
    const size_t spans = micro_knots(s, dir).size() - 1;
    while (c) {
        while (micro_next(c, dir) && *micro_knot(micro_next(c, dir), dir) == *micro_knot(c, dir))
            c = micro_next(c, dir);
        NUX_SNODE *nx = micro_next(c, dir);
        if (*micro_knot(c, dir) >= *lastk || !nx)
            break;
        const double d = *micro_knot(c, dir), e = *micro_knot(nx, dir);
        if (as_srf_span_is_micro(s, dir, d, e, tol)) {
            if (spans <= 1) {
                *status = 2;
                return nullptr;
            }
            *status = 1;
            return micro_remove(s, dir, d, e);
        }
        c = nx;
    }
    *status = 0;
    return nullptr;
}

// All micro spans along dir: the cleaned surface, or null when none was
// removed (or status 2).
NUX_SURFACE *micro_remove_all(NUX_SURFACE *in, int dir, double tol, int *status)
{
    in->node = in->node0;
    NUX_SURFACE *latest = in;
    for (;;) {
        NUX_SURFACE *next = micro_find_remove(latest, dir, tol, status);
        if (!next)
            break;
        if (latest != in)
            nux_delete(&latest);
        latest = next;
        if (latest->node && *micro_knot(latest->node, dir) == *micro_knot(latest->noden, dir))
            break;
    }
    if (*status == 2) {
        if (latest != in)
            nux_delete(&latest);
        return nullptr;
    }
    return latest != in ? latest : nullptr;
}

double micro_side_tol() { return NUX_tol_machsqrt; }

// The side (1..4) a parameter point lies on within t, the first in the
// order u_min, v_min, u_max, v_max; 0 none.
int micro_side_of(const double *uv, const double *dom, double t)
{
    if (std::fabs(uv[0] - dom[0]) <= t)
        return 1;
    if (std::fabs(uv[1] - dom[1]) <= t)
        return 2;
    if (std::fabs(uv[0] - dom[2]) <= t)
        return 3;
    if (std::fabs(uv[1] - dom[3]) <= t)
        return 4;
    return 0;
}

bool micro_on_side(const double *uv, const double *dom, int side, double t)
{
    switch (side) {
    case 1:
        return std::fabs(uv[0] - dom[0]) <= t;
    case 2:
        return std::fabs(uv[1] - dom[1]) <= t;
    case 3:
        return std::fabs(uv[0] - dom[2]) <= t;
    case 4:
        return std::fabs(uv[1] - dom[3]) <= t;
    }
    return false;
}

} // namespace

extern "C" {

int as_srf_span_is_micro(NUX_SURFACE *srf, int dir, double s0, double s1, double tol)
{
    if (!srf || !srf->node0)
        return 0;
    const std::vector<double> across = micro_knots(srf, 1 - dir);
    const int p_across = dir ? srf->mu : srf->mv, p_along = dir ? srf->mv : srf->mu;
    std::vector<double> samples{across.front()};
    for (size_t i = 0; i + 1 < across.size(); ++i)
        for (int k = 1; k <= p_across; ++k)
            samples.push_back(across[i] + k * (across[i + 1] - across[i]) / p_across);
    for (double x : samples) {
        double A[4], B[4];
        if (micro_eval(srf, dir, x, s0, A) < 0 || micro_eval(srf, dir, x, s1, B) < 0 ||
            nux_v_dist(A, B, srf->dim) > tol)
            return 0;
        double sum = 0.0, P[4];
        std::memcpy(P, A, sizeof P);
        for (int j = 1; j <= p_along; ++j) {
            double Q[4];
            if (micro_eval(srf, dir, x, s0 + j * (s1 - s0) / p_along, Q) < 0)
                return 0;
            sum += nux_v_dist(P, Q, srf->dim);
            if (sum > tol)
                return 0;
            std::memcpy(P, Q, sizeof P);
        }
    }
    return 1;
}

NUX_SURFACE *as_srf_rm_micro_rows(NUX_SURFACE *srf, double tol, int *status)
{
    int st = 0;
    if (!status)
        status = &st;
    *status = -1;
    if (!srf || !srf->node0 || srf->dim < 1 || srf->dim > 3)
        return nullptr;
    nux_srf_mek(srf, 0, 0);
    NUX_SURFACE *rows = micro_remove_all(srf, 1, tol, status);
    if (!rows)
        return *status == 2 ? nullptr : micro_remove_all(srf, 0, tol, status);
    NUX_SURFACE *cols = micro_remove_all(rows, 0, tol, status);
    if (cols) {
        nux_delete(&rows);
        return cols;
    }
    if (*status == 2) {
        nux_delete(&rows);
        return nullptr;
    }
    return rows;
}

int as_te_pedge_side(NUX_SURFACE *srf, void *pcrv)
{
    double dom[4];
    if (!srf || !pcrv || nux_domain(srf, dom) != 0)
        return 0;
    const double t = micro_side_tol();
    int side = 0;
    double lo[3], hi[3];
    if (nux_box_get(pcrv, lo, hi) == 0) {
        const double mu = 0.5 * (lo[0] + hi[0]), mv = 0.5 * (lo[1] + hi[1]);
        if (hi[0] - lo[0] < 2 * t) {
            if (std::fabs(mu - dom[0]) <= t)
                side = 1;
            else if (std::fabs(mu - dom[2]) <= t)
                side = 3;
        }
        if (!side && hi[1] - lo[1] < 2 * t) {
            if (std::fabs(mv - dom[1]) <= t)
                side = 2;
            else if (std::fabs(mv - dom[3]) <= t)
                side = 4;
        }
    }
    double d[2], uv[3];
    if (nux_domain(pcrv, d) != 0)
        return 0;
    if (!side) {
        if (nux_eval1_0(0.5 * (d[0] + d[1]), pcrv, uv) < 0)
            return 0;
        side = micro_side_of(uv, dom, t);
        if (!side)
            return 0;
    }
    // Confirm at the start and at degree + 1 points of every span.
    if (nux_eval1_0(d[0], pcrv, uv) < 0 || !micro_on_side(uv, dom, side, t))
        return 0;
    NUX_SPLINE *bs0 = nux_id_object(pcrv) == NUX_CURVE_ID ? static_cast<NUX_CURVE *>(pcrv)->bs0
                                                          : static_cast<NUX_SPLINE *>(pcrv);
    for (NUX_SPLINE *bs = bs0; bs; bs = bs->next && bs->next != bs0 ? bs->next : nullptr) {
        std::vector<double> k;
        for (NUX_CNODE *n = bs->node0; n; n = n->next) {
            if (k.empty() || *n->t != k.back())
                k.push_back(*n->t);
            if (n == bs->noden)
                break;
        }
        for (size_t i = 0; i + 1 < k.size(); ++i)
            for (int j = 1; j <= bs->m + 1; ++j) {
                const double x = k[i] + j * (k[i + 1] - k[i]) / (bs->m + 1);
                if (nux_eval1_0(x, bs, uv) < 0 || !micro_on_side(uv, dom, side, t))
                    return 0;
            }
    }
    return side;
}

struct nux_face *as_face_fix_pedges(NUX_SURFACE *srf, struct nux_boundary *bnd, double tol, int *error)
{
    int err = 0;
    if (!error)
        error = &err;
    NUX_FACE *F = nux_face_srf(srf);
    if (!F)
        return nullptr;
    for (NUX_BOUNDARY *b = bnd; b; b = b->next == bnd ? nullptr : b->next)
        for (NUX_TEDGE *te = b->te0; te; te = te->next == b->te0 ? nullptr : te->next) {
            if (!te->edge || as_te_pedge_side(srf, te->pedge) != 0)
                continue;
            void *c = nux_copy(te->edge);
            NUX_CURVE *crv = nux_id_object(c) == NUX_SPLINE_ID ? nux_crv_bs(static_cast<NUX_SPLINE *>(c))
                                                               : static_cast<NUX_CURVE *>(c);
            if (!crv)
                continue;
            if (te->revedge)
                nux_crv_rev_dir(crv);
            int nnew = 0, nslit = 0;
            nux_f_split_t(F, crv, nullptr, 0, tol, 1, &nnew, &nslit, error);
            nux_delete(&crv);
        }
    // The split leaves the pieces beside F in its ring; F holds the side
    // the boundaries run counter-clockwise about.
    rnd_drop_ring_mates(F);
    return F;
}

struct nux_face *as_face_rm_srf_micro_rows(struct nux_face *face, double tol, int *status)
{
    int st = 0;
    if (!status)
        status = &st;
    *status = -1;
    if (!face || !face->srf || nux_id_object(face->srf) != NUX_SURFACE_ID)
        return nullptr;
    NUX_SURFACE *s = as_srf_rm_micro_rows(static_cast<NUX_SURFACE *>(face->srf), tol, status);
    if (!s)
        return nullptr;
    int err = 0;
    NUX_FACE *f = as_face_fix_pedges(s, face->ob, 10.0 * tol, &err);
    if (err != 0)
        *status = 2;
    return f;
}

} // extern "C"
