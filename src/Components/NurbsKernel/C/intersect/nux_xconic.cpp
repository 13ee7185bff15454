/* Exact curve/curve intersection: conic spans, dispatch, span pairs and
 * the span-tree road. */
#include "NurbsKernel/C/intersect/nux_xconic.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/intersect/nux_ccx.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/intersect/nux_ssx.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/intersect/nux_xexact.h"
#include "NurbsKernel/C/intersect/nux_xprim.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/queries/nux_pton.h"
#include "NurbsKernel/C/queries/nux_qpred.h"

namespace {

// Sums three products whatever the dimension, so 2D points and vectors must come in with z set to
// 0.
double xconic_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Takes a on the curve the solver worked along and b on its partner; swap exchanges them so that s
// stays on crvA. The ring is circular, so first->prev is its last record, and with an empty ring
// the new record becomes the head.
void xconic_add(NUX_CCXH *h, double a, double b, const double *X, int swap)
{
    NUX_CCXD *first = h->ccxd0;
    NUX_CCXD *r = nux_bld_ccxd(first, first ? first->prev : nullptr, swap ? b : a, swap ? a : b, X, 3);
    if (!first)
        h->ccxd0 = r;
}

// Repeated knots give nodes of zero length, which are no spans: in knots 0, 0, 1, 1 only the
// second node is live.
bool xconic_live(const NUX_CNODE *n) { return n->next && *n->next->t > *n->t; }

int xconic_spans(const NUX_SPLINE *bs)
{
    int c = 0;
    for (NUX_CNODE *n = bs->node0; n && n != bs->noden; n = n->next)
        c += xconic_live(n) ? 1 : 0;
    return c;
}

/* 1 line, 3 circle, 0 other. */
int xconic_kind(const NUX_SPLINE *bs)
{
    // A rational degree 1 spline counts as a line only with ctype 1. A ctype of 3 passes whatever
    // the span count, so a circle made of several spans still reaches the circle solvers.
    const int sp = xconic_spans(bs);
    if ((bs->m == 1 && sp == 1 && !bs->rat) || (bs->ctype == 1 && sp == 1 && bs->m == 1))
        return 1;
    return bs->ctype == 3 ? 3 : 0;
}

/* The conic record of a degree-2 single span; false when not proper. */
bool xconic_pro(NUX_SPLINE *K, NUX_SPAN_PRO *rec)
{
    // Cleared before the degree test, so a span refused there leaves zeros in the record.
    std::memset(rec, 0, sizeof *rec);
    if (!K || K->m != 2)
        return false;
    K->node = K->node0;
    return nux_q_sp_pro(K, rec) >= 2;
}

void xconic_pt(NUX_SPLINE *bs, double t, double *X)
{
    X[0] = X[1] = X[2] = 0.0;
    nux_eval_bs_0(t, bs, X);
}

} // namespace

extern "C" {

// Finds candidates on one partner and tests them on the other. A line that pierces the conic's
// plane is cut with that plane and the point is tested on the conic; a line along the plane, or
// any 2D line, is turned into an upright plane that cuts the conic. A return of 1 also covers the
// case of no crossing at all.
int nux_x_line_conic(NUX_SPLINE *L, NUX_SPLINE *K, NUX_CCXH *h, int swap, int *status)
{
    if (status)
        *status = 0;
    if (!L || !K || !h || L->dim != K->dim)
        return 0;
    NUX_SPAN_PRO rec;
    if (!xconic_pro(K, &rec)) {
        if (status)
            *status = 1;
        return 1;
    }
    double L0[3] = {0, 0, 0}, L1[3] = {0, 0, 0}, d[3];
    nux_bs_cp_real(L, 0, L0, nullptr);
    nux_bs_cp_real(L, L->m, L1, nullptr);
    for (int i = 0; i < 3; ++i)
        d[i] = L1[i] - L0[i];
    // One list serves both branches, which take roots on L or on K, so it is sized for the higher
    // degree.
    NuxXbezRoots r(K->m > L->m ? K->m : L->m);
    int ref = 0;
    // d spans the whole segment and is not a unit direction, so this measures how far the segment
    // climbs along rec.N from end to end. With rec.N = (0, 0, 1), a segment from (0, 0, 0) to (10,
    // 0, 0.5) gives 0.5.
    if (L->dim == 3 && std::fabs(xconic_dot(d, rec.N)) > NUX_tol_dist) {
        const int n = nux_x_Bez_ipl(L, rec.P1, rec.N, r.v);
        for (int i = 0; i < n; ++i) {
            double X[3];
            xconic_pt(L, r.v[i], X);
            double u = 0.0;
            if (nux_pt_on_conic(K, &rec, X, &u, NUX_tol_dist, &ref))
                xconic_add(h, r.v[i], u, X, swap);
        }
    } else {
        // Normal of the plane that holds the line and stands upright on the conic's plane: d x
        // rec.N in 3D, d turned by a quarter in 2D. For d = (3, 4) that is (-4, 3), and the dot
        // product with d is 0.
        double N[3];
        if (L->dim == 3) {
            N[0] = d[1] * rec.N[2] - d[2] * rec.N[1];
            N[1] = d[2] * rec.N[0] - d[0] * rec.N[2];
            N[2] = d[0] * rec.N[1] - d[1] * rec.N[0];
        } else {
            N[0] = -d[1];
            N[1] = d[0];
            N[2] = 0.0;
        }
        // The roots are now parameters of K, and the cutting plane has no ends. The on-line test
        // below therefore supplies t, drops hits beyond the segment, and drops hits of a line that
        // runs parallel to the conic's plane at a distance.
        const int n = nux_x_Bez_ipl(K, L0, N, r.v);
        for (int i = 0; i < n; ++i) {
            double X[3];
            xconic_pt(K, r.v[i], X);
            double t = 0.0;
            if (nux_pt_on_line(L, X, &t, NUX_tol_dist))
                xconic_add(h, t, r.v[i], X, swap);
        }
    }
    if (ref && status)
        *status = 1;
    return 1;
}

// Collects candidate parameters on P, either where P crosses the conic's plane or, when P lies in
// it, as roots of the conic's implicit equation along P. Each candidate is then tested on the
// finite span K. The degree limit of 16 comes from the fixed arrays: 17 coefficients per
// coordinate and 33 for the product polynomial.
int nux_x_Bez_conic(NUX_SPLINE *P, NUX_SPLINE *K, NUX_CCXH *h, int swap, int *status)
{
    if (status)
        *status = 0;
    if (!P || !K || !h || P->dim != K->dim || P->m > 16)
        return 0;
    // Separated boxes return 0, which callers read as not handled, not as a finished search
    // without crossings.
    nux_mmbox *bp = nux_box(P), *bk = nux_box(K);
    if (bp && bk && !nux_box_Xover(bp, bk, NUX_tol_dist, P->dim))
        return 0;
    NUX_SPAN_PRO rec;
    if (!xconic_pro(K, &rec))
        return 0;
    if (P->m == 1)
        return nux_x_line_conic(P, K, h, swap, status);
    const int m = P->m;
    const double k0 = *P->node0->t, k1 = *P->noden->t;
    // The implicit equation is quadratic in the coordinates of P, so its polynomial reaches degree
    // 2 m and the list needs room for that.
    NuxXbezRoots roots(2 * m);
    int nc = 0;
    bool off_plane = false;
    double rows[17][4];
    nux_get_coef_Bez(P, rows);
    // One control point farther from the plane than the tolerance is enough to treat P as crossing
    // the plane instead of lying in it.
    if (P->dim == 3)
        for (int i = 0; i <= m; ++i) {
            double q[3] = {rows[i][0] - rec.P1[0], rows[i][1] - rec.P1[1], rows[i][2] - rec.P1[2]};
            if (std::fabs(xconic_dot(q, rec.N)) > NUX_tol_dist)
                off_plane = true;
        }
    if (off_plane) {
        nc = nux_x_Bez_ipl(P, rec.P1, rec.N, roots.v);
        if (nc < 0)
            nc = 0;
    } else {
        /* In-plane coordinates (xi, eta) of the weighted control points
         * against the conic's legs; its equation is xi eta = K J^2. */
        const double det = rec.cc * rec.dd - rec.cd * rec.cd;
        // The determinant is zero when the two legs are parallel; they then span no plane and the
        // division below is impossible.
        if (det == 0.0)
            return 0;
        double X[17], Y[17], W[17];
        for (int i = 0; i <= m; ++i) {
            const double w = P->rat ? rows[i][3] : 1.0;
            double q[3] = {rows[i][0] - rec.P1[0], rows[i][1] - rec.P1[1], rows[i][2] - rec.P1[2]};
            const double qc = xconic_dot(q, rec.c), qd = xconic_dot(q, rec.d);
            // Solves q = xi c + eta d through dot products, as the legs need not be perpendicular.
            // With c = (2, 0), d = (0, 3) and q = (2, 3): qc = 4, qd = 9, det = 36, so xi = 4 * 9
            // / 36 = 1 and eta = 9 * 4 / 36 = 1. The factor w keeps the numerators polynomial for
            // a rational P.
            X[i] = w * (qc * rec.dd - qd * rec.cd) / det;
            Y[i] = w * (qd * rec.cc - qc * rec.cd) / det;
            W[i] = w;
        }
        // The product below adds exponents, which holds for power coefficients only, so all three
        // arrays are converted in place first.
        nux_get_pow_Bez(X, m);
        nux_get_pow_Bez(Y, m);
        nux_get_pow_Bez(W, m);
        // Weights 1, 1, 1 give 1/4. At the middle of that parabola xi = eta = 1/4 and J = 1/2, so
        // both sides of the equation are 1/16.
        const double Kc = rec.w0 * rec.w2 / (4.0 * rec.w1 * rec.w1);
        double J[17], F[33];
        for (int i = 0; i <= m; ++i)
            J[i] = W[i] - X[i] - Y[i];
        for (int i = 0; i <= 2 * m; ++i)
            F[i] = 0.0;
        for (int i = 0; i <= m; ++i)
            for (int j = 0; j <= m; ++j)
                F[i + j] += X[i] * Y[j] - Kc * J[i] * J[j];
        double sum = 0.0;
        for (int i = 0; i <= 2 * m; ++i)
            sum += std::fabs(F[i]);
        // A polynomial that vanishes means P runs along the conic. Returning 0 without a status
        // lets nux_ss_intr_cc pass the pair on to the piece search, which can deliver overlaps.
        if (sum <= NUX_tol_dist)
            return 0;
        int deg = 2 * m;
        // Leading zeros are stripped so that the root finder gets the true degree. If only a
        // nonzero constant is left there is no root, and nc stays 0.
        while (deg > 0 && F[deg] == 0.0)
            --deg;
        if (deg > 0) {
            nc = nux_ply_zero(F, deg, 0.0, 1, 1.0, 1, roots.v);
            for (int i = 0; i < nc; ++i) {
                // Maps a root from [0, 1] to the knots of P: on the interval [2, 4] the root 0.25
                // becomes 2.5. Values within the knot tolerance of an end take that end's exact
                // knot.
                double t = k0 + (k1 - k0) * roots.v[i];
                if (std::fabs(t - k0) <= NUX_tol_knot)
                    t = k0;
                else if (std::fabs(t - k1) <= NUX_tol_knot)
                    t = k1;
                roots.v[i] = t;
            }
        }
    }
    double KS[3] = {0, 0, 0}, KE[3] = {0, 0, 0};
    nux_bs_cp_real(K, 0, KS, nullptr);
    nux_bs_cp_real(K, K->m, KE, nullptr);
    int ref = 0;
    for (int i = 0; i < nc; ++i) {
        double X[3];
        xconic_pt(P, roots.v[i], X);
        double ds = 0.0, de = 0.0;
        for (int k = 0; k < 3; ++k) {
            ds += (X[k] - KS[k]) * (X[k] - KS[k]);
            de += (X[k] - KE[k]) * (X[k] - KE[k]);
        }
        // A candidate within the point tolerance of an end of K is replaced by that end, so the
        // on-conic test and the record both use the exact end point. The start wins if both are
        // near.
        if (ds <= NUX_tol_dist2)
            std::memcpy(X, KS, sizeof X);
        else if (de <= NUX_tol_dist2)
            std::memcpy(X, KE, sizeof X);
        double v = 0.0;
        int rf = 0;
        if (nux_pt_on_conic(K, &rec, X, &v, NUX_tol_dist, &rf))
            xconic_add(h, roots.v[i], v, X, swap);
        // rf starts at 0 for each candidate, so a refusal is gathered here and a later success
        // cannot erase it.
        ref |= rf;
    }
    if (ref && status)
        *status = 1;
    return 1;
}

// Sorts the pair by kind and calls the matching solver. Whenever the arguments are handed over in
// reverse, swap is 1, which keeps s on P; the two must change together. Both splines are left with
// their current node at node0.
int nux_x_bs_bs_spec(NUX_SPLINE *P, NUX_SPLINE *Q, NUX_CCXH *h, int *status)
{
    if (status)
        *status = 0;
    if (!P || !Q || !h)
        return 0;
    P->node = P->node0;
    Q->node = Q->node0;
    bool conic[2] = {false, false};
    NUX_SPLINE *both[2] = {P, Q};
    for (int k = 0; k < 2; ++k) {
        NUX_SPLINE *s = both[k];
        if (s->m != 2 || xconic_spans(s) != 1)
            continue;
        double A[3] = {0, 0, 0}, B[3] = {0, 0, 0}, C[3] = {0, 0, 0};
        nux_bs_cp_real(s, 0, A, nullptr);
        nux_bs_cp_real(s, 1, B, nullptr);
        nux_bs_cp_real(s, 2, C, nullptr);
        int flag = 0;
        // Collinear control points without a flag leave conic[k] false, since such a span has no
        // proper implicit conic.
        if (nux_q_3pt_colin(A, B, C, s->dim, &flag)) {
            if (flag) {
                if (status)
                    *status = 2;
                return 0;
            }
        } else {
            conic[k] = true;
        }
    }
    const int kp = xconic_kind(P), kq = xconic_kind(Q);
    const bool singleP = xconic_spans(P) == 1, singleQ = xconic_spans(Q) == 1;
    int st = 0, r = 0;
    // The order of the tests matters: once line and circle partners are taken out, the later
    // branches meet only the remaining kinds and need single spans for the Bezier solvers.
    if (kp == 1 && kq == 1)
        r = nux_x_line_line(P, Q, h);
    else if (kp == 1 && kq == 3)
        r = nux_x_line_cir(P, Q, h, 0, &st);
    else if (kp == 1 && conic[1])
        r = nux_x_line_conic(P, Q, h, 0, &st);
    else if (kp == 3 && kq == 1)
        r = nux_x_line_cir(Q, P, h, 1, &st);
    else if (kp == 3 && kq == 3)
        r = nux_x_cir_cir(P, Q, h, &st);
    else if (kp == 3 && singleP && singleQ)
        r = nux_x_Bez_conic(Q, P, h, 1, &st);
    else if (kp == 0 && kq == 1 && conic[0])
        r = nux_x_line_conic(Q, P, h, 1, &st);
    else if (kp == 0 && kq != 1 && singleP && singleQ) {
        // The span marked as conic supplies the implicit equation and the other supplies the
        // polynomial. If both qualify, Q is the implicit one.
        if (conic[1])
            r = nux_x_Bez_conic(P, Q, h, 0, &st);
        else if (conic[0])
            r = nux_x_Bez_conic(Q, P, h, 1, &st);
    }
    if (st && status)
        *status = 2;
    return r;
}

// Builds a Bezier piece for each leaf, tries the special cases, falls back on the piece search,
// and moves the resulting records one by one into the ring of h.
void nux_ss_intr_cc(NUX_SCV_TR *a, NUX_SCV_TR *b, NUX_CCXH *h, int dim, int *flag)
{
    if (flag)
        *flag = 0;
    if (!a || !b || !h)
        return;
    NUX_PLY *pc[2] = {nullptr, nullptr};
    bool refreshed = false;
    NUX_SCV_TR *leaf[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
        NUX_SCV_RNG *r = leaf[k]->rng;
        NUX_PLY_SPAN sp = {r->bs, r->node, r->count != 0};
        NUX_PLY_SPAN_REF ref = {&sp, leaf[k]->box};
        int err = 0;
        // The current node of the spline is put back after the call, whatever the call does with
        // it. A result of 1 clears count, so the next pairing of this leaf passes 0 in sp.
        NUX_CNODE *keep = r->bs->node;
        if (nux_pdat_c_init(&ref, &pc[k], &err) == 1) {
            r->count = 0;
            refreshed = true;
        }
        r->bs->node = keep;
        if (err || !pc[k] || !pc[k]->bez) {
            nux_db_ply(&pc[0]);
            nux_db_ply(&pc[1]);
            return;
        }
    }
    // A squared distance against the squared point tolerance.
    if (refreshed && nux_box_Xld2(a->box, b->box, dim) > NUX_tol_dist2) {
        nux_db_ply(&pc[0]);
        nux_db_ply(&pc[1]);
        return;
    }
    // A separate header collects the records of this pair, because the solvers simply append,
    // while h takes records through the insert calls below.
    NUX_CCXH local{};
    local.crvA = h->crvA;
    local.crvB = h->crvB;
    int st = 0;
    const int handled = nux_x_bs_bs_spec(pc[0]->bez, pc[1]->bez, &local, &st);
    if (st && flag)
        *flag = 1;
    NUX_CCXD *ring = local.ccxd0;
    // The piece search runs only if no special case applied and none was flagged; a flagged pair
    // keeps whatever records its solver made.
    if (!handled && !st) {
        nux_db_ccxdl(&ring);
        NUX_SSX_CTX ctx{};
        ctx.hdr = h;
        int ts = 0;
        nux_ssx_tr(&ctx, pc[0], pc[1], &ts);
        if (ts && flag)
            *flag = 2;
        ring = ctx.local.ccxd0;
    }
    NUX_CCXD *cursor = h->ccxd0;
    while (ring) {
        NUX_CCXD *r = ring;
        // An overlap piece is two neighbouring records, its start with ovl 1 and then its end, and
        // they have to leave the ring together.
        const bool ovl = r->ovl == 1 && r->next != r;
        NUX_CCXD *end = ovl ? r->next : r;
        /* Detach r (and its end) from the loose ring. */
        if (end->next == r) {
            ring = nullptr;
        } else {
            ring = end->next;
            r->prev->next = end->next;
            end->next->prev = r->prev;
        }
        // Closes the detached part into a ring of its own: one record points at itself, a pair at
        // each other. This must follow the relinking of the neighbours, which still reads the old
        // links.
        r->prev = end;
        end->next = r;
        if (ovl)
            nux_ccxd_int(h, &cursor, r, nullptr);
        else
            nux_ccxd_ins(h, &cursor, r);
    }
    nux_db_ply(&pc[0]);
    nux_db_ply(&pc[1]);
}

void nux_ccx_tree(NUX_CCXH *h, NUX_SCV_TR **slotA, NUX_SCV_TR **slotB, int countA, int countB, int *status)
{
    if (status)
        *status = 0;
    if (!h || !h->crvA || !h->crvB)
        return;
    auto *ca = static_cast<NUX_CURVE *>(h->crvA), *cb = static_cast<NUX_CURVE *>(h->crvB);
    const int dim = ca->dim;
    nux_mmbox *ba = nux_box(ca), *bb = nux_box(cb);
    if (ba && bb && nux_box_Xld2(ba, bb, dim) > NUX_tol_dist2)
        return;
    NUX_SCV_TR *rootA = slotA && *slotA ? *slotA : nux_scv_tr_init(ca);
    NUX_SCV_TR *rootB = slotB && *slotB ? *slotB : nux_scv_tr_init(cb);
    if (!rootA || !rootB) {
        // Only trees built by this call are released here; one that came in through a slot stays
        // with the caller.
        if (rootA && !(slotA && *slotA))
            nux_scv_tr_del(rootA, dim);
        if (rootB && !(slotB && *slotB))
            nux_scv_tr_del(rootB, dim);
        return;
    }
    // From here on a filled slot means the caller keeps the tree, and an empty or absent slot
    // means it is deleted after the walk.
    if (slotA) {
        rootA->keep = countA;
        *slotA = countA >= 1 ? rootA : nullptr;
    }
    if (slotB) {
        rootB->keep = countB;
        *slotB = countB >= 1 ? rootB : nullptr;
    }
    struct Leaf {
        NUX_CCXH *h;
        int *status;
        int dim;
    } lf{h, status, dim};
    // Trees are freed whole after the walk (see the tolerance road).
    nux_ccx_walk(
        rootA, rootB, dim, NUX_tol_dist2, 1,
        [](NUX_SCV_TR *A, NUX_SCV_TR *B, void *data) {
            auto *l = static_cast<Leaf *>(data);
            int fl = 0;
            nux_ss_intr_cc(A, B, l->h, l->dim, &fl);
            if (fl && l->status)
                *l->status = fl;
        },
        &lf);
    if (!(slotA && *slotA)) {
        rootA->keep = 0;
        nux_scv_tr_del(rootA, dim);
    }
    // Both slots may hold the same tree, which must not be deleted twice.
    if (!(slotB && *slotB) && rootB != rootA) {
        rootB->keep = 0;
        nux_scv_tr_del(rootB, dim);
    }
}

void nux_x_crv_crv(NUX_CCXH *h, int *status)
{
    if (status)
        *status = 0;
    if (!h || !h->crvA || !h->crvB || h->crvA == h->crvB)
        return;
    auto *ca = static_cast<NUX_CURVE *>(h->crvA), *cb = static_cast<NUX_CURVE *>(h->crvB);
    nux_mmbox *ba = nux_box(ca), *bb = nux_box(cb);
    if (ba && bb && !nux_box_Xover(ba, bb, 2.0 * NUX_tol_dist, ca->dim < cb->dim ? ca->dim : cb->dim))
        return;
    if (nux_get_form_crv(ca) < 0 || nux_get_form_crv(cb) < 0) {
        if (status)
            *status = 1;
        return;
    }
    bool done = false;
    if (ca->nbs == 1 && cb->nbs == 1) {
        int st = 0;
        NUX_SPLINE *P = ca->bs0, *Q = cb->bs0;
        const int handled = nux_x_bs_bs_spec(P, Q, h, &st);
        if (st && status)
            *status = 2;
        // If one partner is a single span of degree 1 or 2, an empty result is not taken as final
        // and the tree walk looks again. A line that misses a circle takes this road; two circles
        // of several spans each do not.
        const bool small = (xconic_spans(P) == 1 && P->m < 3) || (xconic_spans(Q) == 1 && Q->m < 3);
        done = handled && (h->ccxd0 || !small);
    }
    if (!done) {
        int st = 0;
        nux_ccx_tree(h, nullptr, nullptr, 0, 0, &st);
        if (st && status)
            *status = 3;
    }
    nux_clean_Hcc(h);
}

} // extern "C"
