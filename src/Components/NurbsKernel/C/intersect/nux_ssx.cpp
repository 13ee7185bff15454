/* Exact intersection of polynomial pieces through their capsule trees. */
#include "NurbsKernel/C/intersect/nux_ssx.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/intersect/nux_ccx.h"
#include "NurbsKernel/C/intersect/nux_plyit.h"
#include "NurbsKernel/C/intersect/nux_plysp.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_bound.h"

namespace {

// Gives the parameter range of a piece: 0 to 1 for a NUX_BEZIER01 spline, else the knots of its
// first and last nodes. A piece without a Bezier form gets the empty range a = b = 0.
void ssx_ends(NUX_PLY *p, double *a, double *b)
{
    NUX_SPLINE *bez = nux_Bez_ply(p);
    if (bez && bez->ctype == NUX_BEZIER01) {
        *a = 0.0;
        *b = 1.0;
    } else if (bez) {
        *a = *bez->node0->t;
        *b = *bez->noden->t;
    } else {
        *a = *b = 0.0;
    }
}

double ssx_d2(const double *a, const double *b)
{
    const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// Clears P and D before anything can fail, so they hold defined values even when the result is
// false.
bool ssx_eval1(NUX_PLY *p, double t, double *P, double *D)
{
    P[0] = P[1] = P[2] = 0.0;
    D[0] = D[1] = D[2] = 0.0;
    NUX_SPLINE *bez = nux_Bez_ply(p);
    return bez && nux_eval_bs_1(t, bez, P, D) >= 0;
}

// Squared diagonal of the piece's bounding box, used by ssx_q_tan as a measure of size. It is 0
// when there is no spline or no box.
double ssx_box_diag2(NUX_PLY *p)
{
    NUX_SPLINE *bez = nux_Bez_ply(p);
    nux_mmbox *b = bez ? nux_box(bez) : nullptr;
    if (!b)
        return 0.0;
    double s = 0.0;
    for (int i = 0; i < bez->dim; ++i)
        s += (b->max[i] - b->min[i]) * (b->max[i] - b->min[i]);
    return s;
}

/* The pieces touch with (nearly) parallel tangents at (a, b). */
bool ssx_q_tan(NUX_PLY *A, NUX_PLY *B, double a, double b)
{
    double PA[3], DA[3], PB[3], DB[3];
    if (!ssx_eval1(A, a, PA, DA) || !ssx_eval1(B, b, PB, DB))
        return false;
    if (ssx_d2(PA, PB) > NUX_tol_dist2)
        return false;
    const double c3[3] = {DA[1] * DB[2] - DA[2] * DB[1], DA[2] * DB[0] - DA[0] * DB[2],
                          DA[0] * DB[1] - DA[1] * DB[0]};
    const double c = c3[0] * c3[0] + c3[1] * c3[1] + c3[2] * c3[2];
    const double la = DA[0] * DA[0] + DA[1] * DA[1] + DA[2] * DA[2];
    const double lb = DB[0] * DB[0] + DB[1] * DB[1] + DB[2] * DB[2];
    // c equals la * lb * sin^2 of the angle between the tangents, so this asks whether sin^2 times
    // the summed squared box diagonals stays within 64 NUX_tol_dist2, without dividing by a
    // length. With squared diagonals adding up to 4, sin may reach 4 NUX_tol_dist. Larger pieces
    // need a smaller angle, and a vanishing derivative makes both sides 0 and passes.
    return la * lb * 64.0 * NUX_tol_dist2 >= (ssx_box_diag2(A) + ssx_box_diag2(B)) * c;
}

/* All control points within 100 mach |first|_1 of the first. */
bool ssx_cps_same(const NUX_SPLINE *s)
{
    double F[3];
    nux_bs_cp_real(s, 0, F, nullptr);
    const double tol = 100.0 * NUX_tol_mach * (std::fabs(F[0]) + std::fabs(F[1]) + std::fabs(F[2]));
    for (int i = 1; i <= s->m; ++i) {
        double P[3];
        nux_bs_cp_real(s, i, P, nullptr);
        if (std::fabs(P[0] - F[0]) + std::fabs(P[1] - F[1]) + std::fabs(P[2] - F[2]) > tol)
            return false;
    }
    return true;
}

/* Unit direction from the end (at_end) of s to its nearest control point
 * not within NUX_tol_dist; false when there is none. */
bool ssx_leg(const NUX_SPLINE *s, bool at_end, double *u)
{
    double E[3];
    nux_bs_cp_real(s, at_end ? s->m : 0, E, nullptr);
    // Walks inwards from the chosen end, so control points stacked on that end are skipped and
    // cannot give a direction of no length.
    for (int k = 1; k <= s->m; ++k) {
        double P[3];
        nux_bs_cp_real(s, at_end ? s->m - k : k, P, nullptr);
        if (ssx_d2(P, E) > NUX_tol_dist2) {
            const double l = std::sqrt(ssx_d2(P, E));
            for (int i = 0; i < 3; ++i)
                u[i] = (P[i] - E[i]) / l;
            return true;
        }
    }
    return false;
}

// Both the overlap test and the tree search store their finds through here, so each record has its
// parameters snapped to the ends before it enters the local ring.
void ssx_record(NUX_SSX_CTX *ctx, NUX_PLY *A, NUX_PLY *B, double s, double t)
{
    nux_ss_ins(&ctx->local, nux_ssx_to_ccxd(s, t, A, B), A->dim);
}

/* Pair stack of tree nodes. */
struct SsxCell {
    SsxCell *next;
    NUX_SS_TR *a, *b;
};

// Each cell on the stack counts as one use of both its nodes. A node can wait in several cells at
// once, paired with different partners, and ssx_pop takes back exactly what was added here.
void ssx_push(SsxCell **top, NUX_SS_TR *a, NUX_SS_TR *b)
{
    SsxCell *c = static_cast<SsxCell *>(nux_al_mem((int)sizeof(SsxCell)));
    c->next = *top;
    c->a = a;
    c->b = b;
    ++a->use;
    ++b->use;
    *top = c;
}

bool ssx_pop(SsxCell **top, NUX_SS_TR **a, NUX_SS_TR **b)
{
    SsxCell *c = *top;
    if (!c)
        return false;
    *top = c->next;
    *a = c->a;
    *b = c->b;
    --(*a)->use;
    --(*b)->use;
    void *p = c;
    nux_dal_mem(&p, (int)sizeof(SsxCell));
    return true;
}

/* Capsule pair class: 0 apart, 1 subdivide, 2 transversal, 3 nearly
 * straight and parallel. */
int ssx_cap_class(const NUX_CAP *a, const NUX_CAP *b, int dim)
{
    if (nux_d_cap2(a, b, dim) > NUX_tol_dist)
        return 0;
    if (a->spread > 0.09 || b->spread > 0.09)
        return 1;
    const double c = a->axis[0] * b->axis[0] + a->axis[1] * b->axis[1] + a->axis[2] * b->axis[2];
    // For unit axes 1 - c * c is sin^2 of the angle between them, which must exceed twice the
    // summed spreads. Two spreads of 0.01 give 0.04, so the axes must differ by more than about
    // 11.5 degrees; two of 0.09 give 0.36, about 37 degrees.
    if (2.0 * (a->spread + b->spread) + NUX_tol_machsqrt < 1.0 - c * c)
        return 2;
    if (a->spread < 0.01 && b->spread < 0.01)
        return 3;
    return 1;
}

} // namespace

extern "C" {

NUX_CCXD *nux_ssx_to_ccxd(double s, double t, NUX_PLY *A, NUX_PLY *B)
{
    double a0, a1, b0, b1;
    ssx_ends(A, &a0, &a1);
    ssx_ends(B, &b0, &b1);
    // Snapping assigns the end value itself, which lets nux_ssx_ovlp recognise ends with a plain
    // == afterwards.
    if (std::fabs(s - a0) <= NUX_tol_knot)
        s = a0;
    else if (std::fabs(s - a1) <= NUX_tol_knot)
        s = a1;
    if (std::fabs(t - b0) <= NUX_tol_knot)
        t = b0;
    else if (std::fabs(t - b1) <= NUX_tol_knot)
        t = b1;
    NUX_SPLINE *ba = nux_Bez_ply(A), *bb = nux_Bez_ply(B);
    double P[3] = {0, 0, 0};
    // The point is taken from the piece with fewer control points, and from A on a tie: for a
    // cubic A (m = 3) and a straight B (m = 1) it is evaluated on B at t.
    if (bb && ba && bb->m < ba->m)
        nux_eval_bs_0(t, bb, P);
    else if (ba)
        nux_eval_bs_0(s, ba, P);
    return nux_bld_ccxd(nullptr, nullptr, s, t, P, A->dim);
}

int nux_ssx_ovlp(NUX_SSX_CTX *ctx, NUX_PLY *A, NUX_PLY *B, int *undecided)
{
    if (undecided)
        *undecided = 0;
    // Drops the records of an earlier call, so the ring describes this pair alone.
    nux_db_ccxdl(&ctx->local.ccxd0);
    NUX_SPLINE *ba = nux_Bez_ply(A), *bb = nux_Bez_ply(B);
    if (!ba || !bb)
        return 0;
    double a[2], b[2], PA[2][3] = {{0}}, PB[2][3] = {{0}};
    ssx_ends(A, &a[0], &a[1]);
    ssx_ends(B, &b[0], &b[1]);
    for (int e = 0; e < 2; ++e) {
        nux_eval_bs_0(a[e], ba, PA[e]);
        nux_eval_bs_0(b[e], bb, PB[e]);
    }
    bool matched[2] = {false, false};
    for (int e = 0; e < 2; ++e) {
        double t;
        int st = 0;
        // End against end is tried before the general point test, so a shared corner is stored
        // with exact end parameters on both pieces. When B is closed and both its ends match, only
        // matched[0] is set and the other end is looked up on A below.
        if (ssx_d2(PA[e], PB[0]) <= NUX_tol_dist2) {
            matched[0] = true;
            ssx_record(ctx, A, B, a[e], b[0]);
        } else if (ssx_d2(PA[e], PB[1]) <= NUX_tol_dist2) {
            matched[1] = true;
            ssx_record(ctx, A, B, a[e], b[1]);
        } else if (nux_pt_on_ply(B, PA[e], &t, &st)) {
            ssx_record(ctx, A, B, a[e], t);
        }
    }
    for (int e = 0; e < 2; ++e) {
        double s;
        int st = 0;
        if (!matched[e] && nux_pt_on_ply(A, PB[e], &s, &st))
            ssx_record(ctx, A, B, s, b[e]);
    }
    NUX_CCXD *r0 = ctx->local.ccxd0;
    if (!r0)
        return 0;
    // A record that is its own successor is the only one in the ring.
    if (r0->next == r0) {
        const double s = r0->s, t = r0->t;
        const bool ea = s == a[0] || s == a[1], eb = t == b[0] || t == b[1];
        // The contact lies inside one of the pieces, so it is no shared end and the question is
        // left to the tree search.
        if (!ea || !eb)
            return 0;
        // A piece shrunk to a single point can meet the other only there.
        if (ssx_cps_same(ba) || ssx_cps_same(bb))
            return -1;
        double uA[3], uB[3];
        const bool endA = s == a[1], endB = t == b[1];
        if (!ssx_leg(ba, endA, uA) || !ssx_leg(bb, endB, uB)) {
            if (undecided)
                *undecided = 1;
            return 0;
        }
        // The plane through the shared point with normal uA - uB separates the two starting
        // directions. For uA = (1, 0, 0) and uB = (0, 1, 0) the unit normal is (1, -1, 0) /
        // sqrt(2), giving +0.707 for A and -0.707 for B.
        double n[3] = {uA[0] - uB[0], uA[1] - uB[1], uA[2] - uB[2]};
        const double l1 = std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]);
        // Legs leaving in the same direction give no normal, so nothing can be concluded and the
        // answer stays 0.
        if (l1 > NUX_tol_mach) {
            const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (int i = 0; i < 3; ++i)
                n[i] /= l;
            const double *O = PA[endA ? 1 : 0];
            const int sa = nux_q_bs_pl(O, n, ba, endA ? 1 : -1);
            const int sb = nux_q_bs_pl(O, n, bb, endB ? 1 : -1);
            // With the whole pieces on opposite sides of the plane, the shared end is their only
            // contact and no search is needed.
            if ((sa == 1 && sb == -1) || (sa == -1 && sb == 1))
                return -1;
        }
        return 0;
    }
    /* Two or more records: overlap pieces between tangential touches. */
    int answer = 0;
    NUX_CCXD *r = r0;
    bool marks[64] = {false};
    int k = 0;
    do {
        // Tangency is worked out once per record, for the first 64; later records cannot start an
        // overlap piece.
        if (k < 64)
            marks[k] = ssx_q_tan(A, B, r->s, r->t);
        ++k;
        r = r->next;
    } while (r != r0);
    r = r0;
    k = 0;
    // Stops before the step from the last record back to the first, which is not a stretch of the
    // curve. Midpoints are taken between neighbours, so this pass relies on the order nux_ss_ins
    // gives the ring.
    while (r->next != r0) {
        NUX_CCXD *x = r->next;
        if (k < 63 && marks[k] && (marks[k + 1] || x->ovl == 1)) {
            double M[3] = {0, 0, 0}, t;
            int st = 0;
            // Two tangential touches alone do not prove that the pieces coincide between them, so
            // the middle is tested too: for records at s = 0.2 and 0.6, the point of A at 0.4 must
            // lie on B and be tangent there.
            nux_eval_bs_0(0.5 * (r->s + x->s), ba, M);
            if (nux_pt_on_ply(B, M, &t, &st) && ssx_q_tan(A, B, 0.5 * (r->s + x->s), t)) {
                // The mark on r stands for the stretch from r to its successor.
                r->ovl = 1;
                answer = 1;
            }
        }
        r = x;
        ++k;
    }
    return answer;
}

int nux_ssx_tr(NUX_SSX_CTX *ctx, NUX_PLY *A, NUX_PLY *B, int *status)
{
    if (status)
        *status = 0;
    int undecided = 0;
    const int ov = nux_ssx_ovlp(ctx, A, B, &undecided);
    if (undecided && status)
        *status = 1; /* the search below still looks */
    // On 0 the records found so far stay in the ring, and the search adds to them.
    if (ov != 0)
        return ov;
    int err = 0;
    NUX_SS_TR *ra = nux_tree_ply(A, &err);
    NUX_SS_TR *rb = err ? nullptr : nux_tree_ply(B, &err);
    if (!ra || !rb) {
        if (status)
            *status = 3;
        nux_db_ss_tr(&ra);
        return 0;
    }
    NUX_SPLINE *ba = nux_Bez_ply(A), *bb = nux_Bez_ply(B);
    double a0, a1, b0, b1;
    ssx_ends(A, &a0, &a1);
    ssx_ends(B, &b0, &b1);
    /* Nodes are not split below a thousandth of their piece. */
    const double mina = 0.001 * (a1 - a0), minb = 0.001 * (b1 - b0);
    SsxCell *stack = nullptr;
    ssx_push(&stack, ra, rb);
    NUX_SS_TR *na, *nb;
    const int dim = A->dim;
    while (ssx_pop(&stack, &na, &nb)) {
        int cls = ssx_cap_class(na->cap, nb->cap, dim);
        const double ma = 0.5 * (na->t0 + na->t1), mb = 0.5 * (nb->t0 + nb->t1);
        double s, t;
        if (cls == 2) {
            // Newton starts at the middle of both nodes and is given their ranges as bounds. If it
            // finds nothing the pair is dropped, since cls stays 2 and no split follows.
            if (nux_x_ply_it(A, B, 10, na->t0, na->t1, nb->t0, nb->t1, ma, mb, &s, &t))
                ssx_record(ctx, A, B, s, t);
        } else if (cls == 3) {
            if (nux_ext_ply_it(A, B, 10, na->t0, na->t1, nb->t0, nb->t1, ma, mb, &s, &t)) {
                ssx_record(ctx, A, B, s, t);
            } else {
                /* Settled when both nodes reach ends of their pieces whose
                 * end points coincide. */
                const bool sa = na->t0 == a0, ea = na->t1 == a1;
                const bool sb = nb->t0 == b0, eb = nb->t1 == b1;
                bool settled = false;
                // The overlap test has already recorded coinciding ends, so splitting around them
                // would only repeat a known contact down to the size limit.
                if ((sa || ea) && (sb || eb)) {
                    double PA[3] = {0, 0, 0}, PB[3] = {0, 0, 0};
                    nux_eval_bs_0(sa ? a0 : a1, ba, PA);
                    nux_eval_bs_0(sb ? b0 : b1, bb, PB);
                    settled = ssx_d2(PA, PB) <= NUX_tol_dist2;
                }
                // Falls through to the split below as an ordinary undecided pair.
                if (!settled)
                    cls = 1;
            }
        }
        // Either node falling below its limit ends the pair. On a range of 0 to 1 a node 1/512
        // wide may still be split, one 1/1024 wide may not.
        if (cls == 1 && na->t1 - na->t0 >= mina && nb->t1 - nb->t0 >= minb) {
            int e1 = 0, e2 = 0;
            nux_ss_tr_spl(na, ba, &e1);
            nux_ss_tr_spl(nb, bb, &e2);
            // A failed split costs only this pair; the rest of the stack is still worked through,
            // and status 2 replaces an earlier 1.
            if (e1 || e2 || !na->child[0] || !nb->child[0]) {
                if (status)
                    *status = 2;
            } else {
                // Pushed in reverse, so the pair of first children is popped first and the search
                // runs depth first from the starts of both pieces.
                for (int i = 1; i >= 0; --i)
                    for (int j = 1; j >= 0; --j)
                        ssx_push(&stack, na->child[i], nb->child[j]);
            }
        }
    }
    // The stack is empty here, so the uses added by ssx_push are all taken back before the trees
    // are deleted. The result is 0 even when crossings were found; they are in ctx->local.
    nux_db_ss_tr(&ra);
    nux_db_ss_tr(&rb);
    return 0;
}

} // extern "C"
