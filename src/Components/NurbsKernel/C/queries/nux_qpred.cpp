// Predicates on points, vectors, numbers, splines, curves and surfaces.
// Their exact comparisons (squared or not, strict or not) decide edge cases
// all over the kernel, so each keeps the form its callers rely on.
#include "NurbsKernel/C/queries/nux_qpred.h"

#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_vec.h"

#include <cmath>
#include <cstring>

namespace nux_qpred_impl {

// Answers small-coded questions about vectors, points, splines and surface control grids, working
// largely from stored control points and knots. The vector tests with running sums are the base,
// and the collinearity, closure and collapsed-edge tests end in them. Surface tests share grid
// helpers that take a direction flag, so one body serves u and v; edges are numbered 0 (start of
// v), 1 (end of u), 2 (end of v) and 3 (start of u). Multiplicity is judged by comparing knot
// pointers, while parameters are matched by value with a tolerance. Routines that disturb the
// surface cursor or form flag put them back before returning, whereas nux_bs_node_next moves the
// spline cursor as its result.
inline double qp_sq(double x) { return x * x; }

/* Working vectors: on the stack up to 16 doubles, from the hooks beyond. */
struct qp_Scratch {
    double fixed[16];
    double *p = fixed;
    // Stays 0 while the fixed array is in use, which is how the destructor knows there is nothing
    // to give back; otherwise it holds the count the release hook is called with.
    int n = 0;
    explicit qp_Scratch(int count)
    {
        if (count > 16) {
            p = nux_al_dbl(count);
            n = count;
        }
    }
    ~qp_Scratch()
    {
        if (n)
            nux_dal_dbl(&p, n);
    }
    // p may point into the object's own array or at hook memory, so a copy would refer to another
    // object's storage or release the same block twice.
    qp_Scratch(const qp_Scratch &) = delete;
    qp_Scratch &operator=(const qp_Scratch &) = delete;
};

// ---- surface grid helpers

inline NUX_SNODE *qp_nxt(NUX_SNODE *n, bool along_u) { return along_u ? n->unext : n->vnext; }
inline NUX_SNODE *qp_prv(NUX_SNODE *n, bool along_u) { return along_u ? n->uprev : n->vprev; }
// Hands out the pointer and not the value: nodes of a multiple knot share one knot address, and
// callers compare addresses to recognise them.
inline const double *qp_knot(const NUX_SNODE *n, bool along_u) { return along_u ? n->u : n->v; }

// Counts spans of non-zero length as changes of knot pointer over n steps. With n = 3 and knots a,
// b, b, c the pointer changes twice, so the answer is 2. Counts below 2 are returned as stored,
// without a walk.
int qp_spans(const NUX_SURFACE *s, bool along_u)
{
    if (!s)
        return 0;
    const int n = along_u ? s->nu : s->nv;
    if (n < 2)
        return n;
    int count = 0;
    NUX_SNODE *p = s->node0;
    for (int i = 0; p && i < n; ++i) {
        NUX_SNODE *q = qp_nxt(p, along_u);
        if (!q)
            break;
        if (qp_knot(q, along_u) != qp_knot(p, along_u))
            ++count;
        p = q;
    }
    return count;
}

// Clamped means that the m - 1 nodes before node0 and the m - 1 nodes after noden carry the same
// knot as those end nodes. For m = 3 that is two extra nodes at either end; a missing node fails
// the test, and m = 1 needs no walk.
bool qp_clamped(const NUX_SURFACE *s, bool along_u)
{
    if (!s || !s->node0 || !s->noden)
        return false;
    const int m = along_u ? s->mu : s->mv;
    NUX_SNODE *a = s->node0, *b = s->noden;
    for (int i = 1; i < m; ++i) {
        a = qp_prv(a, along_u);
        b = qp_nxt(b, along_u);
        if (!a || !b || qp_knot(a, along_u) != qp_knot(s->node0, along_u) ||
            qp_knot(b, along_u) != qp_knot(s->noden, along_u))
            return false;
    }
    return true;
}

inline bool qp_rational(const NUX_SURFACE *s) { return s->ratu != 0 || s->ratv != 0; }
inline bool qp_homogeneous(const NUX_SURFACE *s) { return s->ratu == -1 || s->ratv == -1; }

/* Real coordinates of a control point; false for a vanishing qp_homogeneous
 * weight. */
bool qp_real_pt(const NUX_SURFACE *s, const double *Pw, double *P)
{
    const int d = s->dim;
    // The value -1 marks coordinates stored multiplied by the weight, so (2, 4, 6, 2) becomes (1,
    // 2, 3). With other flag values the coordinates are copied as they are and a stored weight is
    // not looked at.
    if (qp_homogeneous(s)) {
        const double w = Pw[d];
        if (std::fabs(w) <= NUX_tol_mach)
            return false;
        for (int c = 0; c < d; ++c)
            P[c] = Pw[c] / w;
    } else {
        std::memcpy(P, Pw, sizeof(double) * static_cast<size_t>(d));
    }
    return true;
}

/* Box diagonal times NUX_tol_mach, or NUX_tol_dist without a valid box. */
double qp_box_tol(const NUX_SURFACE *s)
{
    if (s->box && nux_q_box_valid(s->box)) {
        double d2 = 0.0;
        for (int c = 0; c < s->dim; ++c)
            d2 += qp_sq(s->box->max[c] - s->box->min[c]);
        return std::sqrt(d2) * NUX_tol_mach;
    }
    return NUX_tol_dist;
}

/* First control point of edge k and the direction along it. */
NUX_SNODE *qp_edge_start(const NUX_SURFACE *s, int k, bool *along_u, int *count)
{
    // A direction with n spans and degree m has n + m control points, so the far row or column is
    // n + m - 1 steps away. Edges 0 and 3 both start at node0. A grid that ends early yields null,
    // which callers must test for.
    const int ncu = s->nu + s->mu, ncv = s->nv + s->mv;
    *along_u = (k == 0 || k == 2);
    *count = *along_u ? ncu : ncv;
    NUX_SNODE *p = s->node0;
    if (k == 1)
        for (int i = 0; p && i < ncu - 1; ++i)
            p = p->unext;
    else if (k == 2)
        for (int i = 0; p && i < ncv - 1; ++i)
            p = p->vnext;
    return p;
}

// Edges 0 and 2 are read from polev, edges 3 and 1 from poleu; bit 1 stands for the start of the
// direction and bit 2 for its end. So polev = 3 marks edges 0 and 2 together.
bool qp_pole_marks(const NUX_SURFACE *s, int k)
{
    const int pole = (k == 0 || k == 2) ? s->polev : s->poleu;
    const int bit = (k == 0 || k == 3) ? 1 : 2;
    return (pole & bit) != 0;
}

bool qp_domain4(NUX_SURFACE *s, double *d)
{
    if (!s || !s->node0 || !s->noden)
        return false;
    // The order is u start, v start, u end, v end, so a u range is d[2] - d[0] and a v range d[3]
    // - d[1]; users of this array index it that way.
    d[0] = *s->node0->u;
    d[1] = *s->node0->v;
    d[2] = *s->noden->u;
    d[3] = *s->noden->v;
    return true;
}

} // namespace nux_qpred_impl

using namespace nux_qpred_impl;

extern "C" {

// ------------------------------------------------------------ vectors

int nux_q_dist(const double *P, const double *Q, double x, int n)
{
    // Squaring the bound avoids a root. The partial sum can only grow, so the loop may stop at the
    // first excess. The bound itself counts as inside: an offset of (3, 4) passes for x = 5.
    const double b = x * x;
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        s += qp_sq(Q[i] - P[i]);
        if (s > b)
            return 0;
    }
    return 1;
}

// Sums absolute differences, which is never less than the straight distance and so is the stricter
// test: an offset of (3, 4) gives 7 and fails for x = 5, though nux_q_dist accepts it.
int nux_q_dist1(const double *P, const double *Q, double x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        s += std::fabs(Q[i] - P[i]);
        if (s > x)
            return 0;
    }
    return 1;
}

// Takes the bound already squared, so a caller passes 25 to allow a distance of 5. Handing it a
// plain tolerance below 1 would loosen the test.
int nux_q_dist2(const double *P, const double *Q, double x2, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        s += qp_sq(Q[i] - P[i]);
        if (s > x2)
            return 0;
    }
    return 1;
}

// Same inclusive test as nux_q_dist, applied to the length of one vector; a null vector passes for
// x = 0.
int nux_q_len(const double *V, double x, int n)
{
    const double b = x * x;
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        s += qp_sq(V[i]);
        if (s > b)
            return 0;
    }
    return 1;
}

int nux_q_len1(const double *V, double x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        s += std::fabs(V[i]);
        if (s > x)
            return 0;
    }
    return 1;
}

int nux_q_len2(const double *V, double x2, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        s += qp_sq(V[i]);
        if (s > x2)
            return 0;
    }
    return 1;
}

// Exact comparison without tolerance, so values that differ by one rounding step are different,
// while 0.0 and -0.0 are equal.
int nux_q_V_same(const double *A, const double *B, int n)
{
    for (int i = 0; i < n; ++i)
        if (A[i] != B[i])
            return 0;
    return 1;
}

// The codes are 1 same direction, -1 opposite, 0 not parallel, 3 when A is negligible beside B, 2
// when B is negligible beside A. Two null vectors give 3. A caller that tests only for non-zero
// therefore also accepts null vectors.
int nux_q_V_parallel_tol(const double *A, const double *B, double x, int n)
{
    const double la = nux_v_len(A, n), lb = nux_v_len(B, n);
    if (la <= lb * NUX_tol_mach)
        return 3;
    if (lb <= NUX_tol_mach * la)
        return 2;
    // x is a margin on the cosine and not an angle: x = 0.01 accepts cosines from 0.99 up, which
    // is about 8 degrees. The length checks above keep this division away from zero.
    const double c = nux_v_dot(A, B, n) / (la * lb);
    if (c >= 1.0 - x)
        return 1;
    if (c <= x - 1.0)
        return -1;
    return 0;
}

int nux_q_V_parallel(const double *A, const double *B, int n)
{
    // For a small angle a the cosine is about 1 - a*a/2, so half of a squared angle is the
    // matching cosine margin.
    return nux_q_V_parallel_tol(A, B, NUX_tol_ortho2 * 0.5, n);
}

int nux_q_between(double t, double a, double b, double e)
{
    const double lo = a < b ? a : b, hi = a < b ? b : a;
    return (t >= lo - e && t <= hi + e) ? 1 : 0;
}

int nux_q_feq(double a, double b, int digits)
{
    if (a == b)
        return 1;
    static const double ln10 = std::log(10.0);
    // A positive digits gives ten to the power -digits, so 3 means a relative tolerance of 0.001;
    // zero or less selects the kernel's own tolerance.
    const double tol = digits > 0 ? std::exp(-ln10 * digits) : NUX_tol_mach10;
    const double fa = std::fabs(a), fb = std::fabs(b);
    const double M = fa > fb ? fa : fb;
    const double s = fa > fb ? b : a;
    // The difference is scaled by the larger magnitude: 1000 and 1000.5 agree to 3 digits because
    // 0.5 <= 1. When one value is zero that test would ask for M <= tol * M and fail for
    // tolerances below 1, so M is compared with tol directly.
    if (s != 0.0)
        return std::fabs(a - b) <= tol * M ? 1 : 0;
    return M <= tol ? 1 : 0;
}

int nux_q_prl_prl_eps(const double *O1, const double *U1, const double *V1, double a1, double b1,
                      double *st1, const double *O2, const double *U2, const double *V2, double a2,
                      double b2, double *st2, double e)
{
    (void)st1;
    (void)st2;
    // Works from cheap to costly: centres, then a separating slab, then the two origins, then edge
    // against parallelogram. Each step returns as soon as it is conclusive. st1 and st2 are
    // accepted but not written.
    double C1[3], C2[3], D[3];
    for (int i = 0; i < 3; ++i) {
        C1[i] = O1[i] + 0.5 * a1 * U1[i] + 0.5 * b1 * V1[i];
        C2[i] = O2[i] + 0.5 * a2 * U2[i] + 0.5 * b2 * V2[i];
        D[i] = C2[i] - C1[i];
    }
    const double d = nux_v_len(D, 3);
    if (d <= e)
        return 1;
    double u[3] = {D[0] / d, D[1] / d, D[2] / d};
    // Half the extent of each parallelogram along the line joining the centres. If the gap between
    // the two projections exceeds e, the shapes cannot be within e: for d = 10, w1 = 2, w2 = 3 and
    // e = 1, 3 < 7 ends the test with 0. The opposite outcome proves nothing, so the search goes
    // on.
    const double w1 = 0.5 * (std::fabs(a1 * nux_v_dot(U1, u, 3)) + std::fabs(b1 * nux_v_dot(V1, u, 3)));
    const double w2 = 0.5 * (std::fabs(a2 * nux_v_dot(U2, u, 3)) + std::fabs(b2 * nux_v_dot(V2, u, 3)));
    if (e + w1 < d - w2)
        return 0;
    if (nux_q_dist(O1, O2, e, 3))
        return 1;
    // Edge segments against the other parallelogram; the distance routine
    // works on unit edge directions with extents as lengths.
    struct Prl {
        double O[3], U[3], V[3], N[3], a, b;
    };
    // Moves the length of an edge vector into its extent, leaving the edge itself unchanged: U of
    // length 2 with a = 3 becomes a unit vector with a = 6. The result is false when the unit
    // normal cannot be formed, that is for a null edge or parallel edges.
    auto make = [](const double *O, const double *U, const double *V, double a, double b, Prl &p) {
        const double lu = nux_v_len(U, 3), lv = nux_v_len(V, 3);
        for (int i = 0; i < 3; ++i) {
            p.O[i] = O[i];
            p.U[i] = lu > 0.0 ? U[i] / lu : 0.0;
            p.V[i] = lv > 0.0 ? V[i] / lv : 0.0;
        }
        p.a = a * lu;
        p.b = b * lv;
        nux_V_AxB(p.U, p.V, p.N);
        const double ln = nux_v_len(p.N, 3);
        if (ln > 0.0)
            for (double &c : p.N)
                c /= ln;
        return ln > 0.0;
    };
    Prl p1, p2;
    const bool ok1 = make(O1, U1, V1, a1, b1, p1);
    const bool ok2 = make(O2, U2, V2, a2, b2, p2);
    auto edges_near = [e](const Prl &A, const Prl &B, bool okB) {
        double S[4][3];
        for (int i = 0; i < 3; ++i) {
            S[0][i] = A.O[i];
            S[1][i] = A.O[i] + A.a * A.U[i];
            S[2][i] = A.O[i] + A.b * A.V[i];
            // Edges 0 and 3 both leave the origin corner, one along U and one along V; edges 1 and
            // 2 start at the two neighbouring corners and close the outline.
            S[3][i] = A.O[i];
        }
        const double *dir[4] = {A.U, A.V, A.U, A.V};
        const double len[4] = {A.a, A.b, A.a, A.b};
        for (int k = 0; k < 4; ++k) {
            double dist;
            if (okB) {
                dist = nux_d_prl_ln(B.O, B.N, B.U, B.V, B.a, B.b, S[k], dir[k], len[k]);
            } else {
                // A parallelogram without area: its two edges as segments.
                double s1, t1, s2, t2;
                int par, single;
                const double da = nux_d2_linlin(B.O, B.U, B.a, S[k], dir[k], len[k], &s1, &t1,
                                                &s2, &t2, &par, &single, 3);
                const double db = nux_d2_linlin(B.O, B.V, B.b, S[k], dir[k], len[k], &s1, &t1,
                                                &s2, &t2, &par, &single, 3);
                // The segment routine delivers squared distances, so the root is taken here before
                // comparing with e, which is a plain distance.
                dist = std::sqrt(da < db ? da : db);
            }
            if (dist <= e)
                return true;
        }
        return false;
    };
    // Both orders are needed. A small parallelogram hovering over the middle of a large one has
    // its edges near the large area, while the large one's edges are far from the small area.
    if (edges_near(p1, p2, ok2) || edges_near(p2, p1, ok1))
        return 1;
    return 0;
}

// ------------------------------------------------------------- points

int nux_q_collinear(const double *A, const double *B, const double *C, double theta, double x,
                    int n)
{
    // s[k] is the squared side opposite point k, so the index of the longest side is also the
    // index of the point between the other two.
    const double s[3] = {nux_v_dist2(B, C, n), nux_v_dist2(A, C, n), nux_v_dist2(A, B, n)};
    int lo = 0, hi = 0;
    for (int i = 1; i < 3; ++i) {
        if (s[i] < s[lo])
            lo = i;
        if (s[i] > s[hi])
            hi = i;
    }
    // Relative test for two points falling together: the shortest side is at most x times the
    // longest. Three coincident points also end here, since 0 <= 0, which keeps zero lengths out
    // of most of the angle work below.
    if (s[lo] <= x * x * s[hi])
        return 2;
    // The vertex opposite the longest side is the middle point.
    const double *P[3] = {A, B, C};
    const double *M = P[hi], *E1 = P[(hi + 1) % 3], *E2 = P[(hi + 2) % 3];
    qp_Scratch w(2 * n);
    double *u = w.p, *v = w.p + n;
    nux_V_AmB(E1, M, u, n);
    nux_V_AmB(E2, M, v, n);
    const double lu = nux_v_len(u, n), lv = nux_v_len(v, n);
    double c = (lu > 0.0 && lv > 0.0) ? nux_v_dot(u, v, n) / (lu * lv) : 1.0;
    // Rounding can carry the quotient slightly past 1 or -1, where acos has no value.
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    // theta is the allowed departure from a straight angle at the middle point, in radians: an
    // angle of 179 degrees departs by about 0.0175 and passes for theta = 0.02.
    if (3.14159265358979323846 - std::acos(c) <= theta)
        return 1;
    // Last resort with x as an absolute length: a triangle whose longest side is no more than x
    // counts as a point, reported as 3 to tell it from the relative cases.
    if (x * x >= s[hi])
        return 3;
    return 0;
}

int nux_q_3pt_colin(const double *A, const double *B, const double *C, int n, int *flag)
{
    if (flag)
        *flag = 0;
    // When A and C coincide they define no line, so the answer is 1 whatever B is. The flag lets a
    // caller tell this from true collinearity and choose other points, as nux_q_crv_planar does.
    if (nux_q_dist(A, C, NUX_tol_dist, n)) {
        if (flag)
            *flag = 1;
        return 1;
    }
    qp_Scratch w(n);
    int fl = 0;
    double t;
    const double d = nux_d_pt_to_iln(A, C, B, w.p, &t, n, &fl);
    return d <= NUX_tol_dist ? 1 : 0;
}

int nux_q_line_3pt(const double *P1, const double *D1, const double *P2, const double *P3,
                   const double *D3, double x, int n)
{
    qp_Scratch w(2 * n);
    double *F = w.p, *E = w.p + n;
    // Distance of X from the line (O, D); a null direction measures from O.
    auto off = [&](const double *X, const double *O, const double *D) {
        const double l2 = nux_v_dot(D, D, n);
        nux_V_AmB(X, O, E, n);
        // Also avoids dividing by zero below. The closure writes its vectors into the shared
        // scratch halves E and F, so only the returned length survives the next call.
        if (l2 <= 0.0)
            return nux_v_len(E, n);
        const double t = nux_v_dot(E, D, n) / l2;
        for (int i = 0; i < n; ++i)
            F[i] = E[i] - t * D[i];
        return nux_v_len(F, n);
    };
    if (off(P3, P1, D1) > x || off(P2, P1, D1) > x || off(P1, P3, D3) > x)
        return 0;
    // Distances alone would let short offsets hide a turn, so the directions are compared too.
    // Non-zero covers opposite directions as well as null ones, for which nux_q_V_parallel_tol
    // returns 2 or 3.
    return nux_q_V_parallel_tol(D1, D3, NUX_tol_ortho2 * 0.05, n) != 0 ? 1 : 0;
}

int nux_q_copln_4pt(const double *A, const double *B, const double *C, const double *D)
{
    double u[3], v[3], N[3];
    nux_V_AmB(B, A, u, 3);
    nux_V_AmB(C, A, v, 3);
    nux_V_AxB(u, v, N);
    const double l = nux_v_len(N, 3);
    // Three points without a usable normal lie on a line or coincide, and some plane through them
    // also contains D.
    if (l <= NUX_tol_mach)
        return 1;
    for (double &c : N)
        c /= l;
    // N was scaled to unit length so that this product is a distance. The bound is included here,
    // unlike in nux_q_pt_on_pln.
    return std::fabs(nux_v_difdot(D, A, N, 3)) <= NUX_tol_dist ? 1 : 0;
}

int nux_q_pt_on_pln(const double *P, const double *O, const double *N)
{
    // N must have unit length for the result to be a distance, and O may be any point of the
    // plane. The comparison is strict, so a point exactly NUX_tol_dist away is off the plane.
    return std::fabs(nux_v_difdot(P, O, N, 3)) < NUX_tol_dist ? 1 : 0;
}

// Returns 4 for a convex quadrilateral, 3 when two neighbouring corners coincide and the rest form
// a triangle, and 0 otherwise. The corners must be given in order round the outline.
int nux_q_convex_4pt(const double *A, const double *B, const double *C, const double *D)
{
    const double *P[4] = {A, B, C, D};
    double N[4][3];
    for (int k = 0; k < 4; ++k) {
        const double *V = P[k], *nx = P[(k + 1) % 4], *pv = P[(k + 3) % 4];
        const double *other = P[(k + 2) % 4];
        double a[3], b[3];
        nux_V_AmB(nx, V, a, 3);
        nux_V_AmB(pv, V, b, 3);
        const int r = nux_V_AxB_ok(a, b, N[k]);
        if (r == 0) {
            const double l = nux_v_len(N[k], 3);
            for (double &c : N[k])
                c /= l;
            continue;
        }
        if (r == 1) // next coincides: the other three points must make a triangle
            return nux_q_collinear(V, pv, other, NUX_tol_ortho, NUX_tol_mach10, 3) ? 0 : 3;
        if (r == 2)
            return nux_q_collinear(V, nx, other, NUX_tol_ortho, NUX_tol_mach10, 3) ? 0 : 3;
        return 0;
    }
    // In a flat convex outline the four corner normals agree. A dart turns one of them over,
    // giving a product of -1 with its neighbours, and a strong twist out of the plane lowers the
    // product as well.
    for (int k = 0; k < 4; ++k)
        if (nux_v_dot(N[k], N[(k + 1) % 4], 3) < NUX_tol_parall)
            return 0;
    return 4;
}

// ------------------------------------------------------ splines, curves

int nux_q_crv_clsd(struct NUX_CURVE *crv)
{
    if (!crv || !crv->bs0)
        return 0;
    // The splines form a ring, so the one before bs0 is the last; without a link back, the first
    // spline serves as both.
    NUX_SPLINE *first = crv->bs0, *last = crv->bs0->prev ? crv->bs0->prev : crv->bs0;
    if (!first->node0 || !last->noden)
        return 0;
    qp_Scratch w(2 * crv->dim);
    nux_set_pt_soe_bs(first, 0, w.p);
    nux_set_pt_soe_bs(last, 1, w.p + crv->dim);
    // Compares positions only, so a curve that meets itself with a corner is closed too. The bound
    // is the squared tolerance that nux_q_dist2 expects.
    return nux_q_dist2(w.p, w.p + crv->dim, NUX_tol_dist2, crv->dim);
}

int nux_q_bs_clsd(NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || !bs->noden)
        return 0;
    qp_Scratch w(2 * bs->dim);
    // Evaluates at the two ends of the domain and does not read the end control points, because
    // those need not lie on the curve when the ends are not clamped.
    if (nux_eval1_0(*bs->node0->t, bs, w.p) < 0 || nux_evalb1_0(*bs->noden->t, bs, w.p + bs->dim) < 0)
        return 0;
    return nux_q_dist2(w.p, w.p + bs->dim, NUX_tol_dist2, bs->dim);
}

int nux_q_bs_endknot(const NUX_SPLINE *bs, double t)
{
    if (!bs || !bs->node0 || !bs->noden)
        return -2;
    // The start is tested first and wins if the whole domain is shorter than the tolerance. The
    // final 0 covers parameters outside the domain as well as inside it, so it is no proof that t
    // is valid.
    if (std::fabs(t - *bs->node0->t) <= NUX_tol_knot)
        return -1;
    if (std::fabs(t - *bs->noden->t) <= NUX_tol_knot)
        return 1;
    return 0;
}

int nux_q_bs_at_knot(double t, const NUX_SPLINE *bs)
{
    if (!bs)
        return 0;
    // Follows the list to its end and does not stop at noden, so knots stored past the end of the
    // domain count too.
    for (const NUX_CNODE *p = bs->node0; p; p = p->next)
        if (p->t && std::fabs(t - *p->t) <= NUX_tol_knot)
            return 1;
    return 0;
}

int nux_q_bs_same(NUX_SPLINE *a, NUX_SPLINE *b, double x, int *out)
{
    if (!a || !b)
        return 0;
    int answer = 0;
    const int d = a->dim;
    // Includes the weight when there is one, so full comparisons below check weights along with
    // coordinates.
    const int k = d + (a->rat ? 1 : 0);
    if (a->dim == b->dim && a->n == b->n && a->m == b->m && a->rat == b->rat && a->node0 &&
        b->node0 && a->noden && b->noden) {
        const int cnt = a->n + a->m;
        NUX_CNODE *al = a->node0, *bl = b->node0;
        for (int i = 1; i < cnt && al && bl; ++i) {
            al = al->next;
            bl = bl->next;
        }
        if (al && bl && al->Pw && bl->Pw && a->node0->Pw && b->node0->Pw) {
            // The end points choose the direction to try, 1 for the same sense and -1 for
            // reversed; the full walk then has to confirm it. The reversed end check leaves the
            // weights to that walk.
            int dir = 0;
            if (nux_q_dist1(a->node0->Pw, b->node0->Pw, x, k) && nux_q_dist1(al->Pw, bl->Pw, x, k))
                dir = 1;
            else if (nux_q_dist1(a->node0->Pw, bl->Pw, x, d) && nux_q_dist1(al->Pw, b->node0->Pw, x, d))
                dir = -1;
            if (dir != 0) {
                bool same = true;
                NUX_CNODE *p = a->node0, *q = dir > 0 ? b->node0 : bl;
                for (int i = 0; i < cnt && same; ++i) {
                    if (!p || !q || !p->Pw || !q->Pw || !nux_q_dist1(p->Pw, q->Pw, x, k))
                        same = false;
                    else {
                        p = p->next;
                        q = dir > 0 ? q->next : q->prev;
                    }
                }
                // Knot spacings from the start of a against those of b from its
                // start (same direction) or from its end backwards.
                NUX_CNODE *pa = a->node0, *pb = dir > 0 ? b->node0 : b->noden;
                // Only spacings are compared, so a shifted parameter range still matches: 0, 1, 3
                // equals 10, 11, 13. In the reversed case 0, 1, 3 matches 0, 2, 3, whose spacings
                // from the end are also 1 and 2.
                for (int i = 0; i < a->n && same; ++i) {
                    NUX_CNODE *na = pa->next, *nb = dir > 0 ? pb->next : pb->prev;
                    if (!na || !nb || !na->t || !nb->t) {
                        same = false;
                        break;
                    }
                    const double sa = *na->t - *pa->t;
                    const double sb = dir > 0 ? *nb->t - *pb->t : *pb->t - *nb->t;
                    if (std::fabs(sa - sb) > NUX_tol_knot)
                        same = false;
                    pa = na;
                    pb = nb;
                }
                answer = same ? dir : 0;
            }
        }
    }
    if (out)
        *out = answer;
    return answer;
}

int nux_q_Bez_eq_end(const NUX_SPLINE *a, const NUX_SPLINE *b, double x, int end_a, int end_b)
{
    if (!a || !b || !a->node0 || !b->node0)
        return 0;
    auto end_pt = [](const NUX_SPLINE *s, int end) -> const double * {
        if (!end)
            return s->node0->Pw;
        // The last control point is n + m - 1 steps from node0, which lies beyond noden when the
        // degree is above 1.
        const NUX_CNODE *p = s->node0;
        for (int i = 1; i < s->n + s->m && p; ++i)
            p = p->next;
        return p ? p->Pw : nullptr;
    };
    const double *P = end_pt(a, end_a), *Q = end_pt(b, end_b);
    if (!P || !Q)
        return 0;
    return nux_q_dist(P, Q, x, a->dim);
}

int nux_q_Bez_eq_dir(const NUX_SPLINE *a, const NUX_SPLINE *b, double x, int dir)
{
    if (!a || !b || a->dim != b->dim || a->m != b->m || a->rat != b->rat)
        return 0;
    // With a single clamped span on both sides the control points fix the curve completely, so
    // comparing them one by one is enough and knots need no check.
    if (a->n != 1 || b->n != 1 || !nux_q_bs_mek(a) || !nux_q_bs_mek(b))
        return 0;
    const int cnt = a->m + 1, d = a->dim;
    const NUX_CNODE *p = a->node0, *q = b->node0;
    if (dir != 1)
        for (int i = 1; i < cnt && q; ++i)
            q = q->next;
    for (int i = 0; i < cnt; ++i) {
        if (!p || !q || !p->Pw || !q->Pw)
            return 0;
        if (!nux_q_dist(p->Pw, q->Pw, x, d))
            return 0;
        // Weights are compared at the inner points only and with a tolerance of their own, since x
        // is a length. For degree 2 that is the middle weight alone.
        if (a->rat && i > 0 && i < cnt - 1 && std::fabs(p->Pw[d] - q->Pw[d]) > NUX_tol_machsqrt)
            return 0;
        p = p->next;
        q = dir == 1 ? q->next : q->prev;
    }
    return 1;
}

int nux_q_bs_rat(const NUX_SPLINE *bs, double x)
{
    // Looks for a weight that really differs from 1, so a spline flagged as rational but with unit
    // weights gives 0. The flag value -1 also gives 0 without a look at the weights.
    if (!bs || bs->rat <= 0)
        return 0;
    const NUX_CNODE *p = bs->node0;
    for (int i = 0; i < bs->n + bs->m && p; ++i, p = p->next)
        if (p->Pw && std::fabs(p->Pw[bs->dim] - 1.0) > x)
            return 1;
    return 0;
}

int nux_q_bs_on_pln(const NUX_SPLINE *bs, const double *O, const double *N)
{
    if (!bs || bs->dim != 3)
        return 0;
    const NUX_CNODE *p = bs->node0;
    double P[3];
    // Curve points are weighted averages of the control points, so control points in the plane
    // keep the curve there. The converse test is strict: one point off the plane, or one vanishing
    // weight in the multiplied form, gives 0.
    for (int i = 0; i < bs->n + bs->m && p; ++i, p = p->next) {
        if (!p->Pw)
            return 0;
        if (bs->rat == -1) {
            if (std::fabs(p->Pw[3]) <= NUX_tol_mach)
                return 0;
            nux_V_Pw_to_real(p->Pw, P, 3);
        } else {
            nux_V_copy(p->Pw, P, 3);
        }
        if (!nux_q_pt_on_pln(P, O, N))
            return 0;
    }
    return 1;
}

int nux_q_ln2_copln(const double *A1, const double *A2, const double *B1, const double *B2,
                    double *N)
{
    const double la = nux_v_dist(A1, A2, 3), lb = nux_v_dist(B1, B2, 3);
    if (la < NUX_tol_dist && lb < NUX_tol_dist)
        return -2;
    // The longer segment serves as the base line. At least one length has reached NUX_tol_dist by
    // now, so dividing by its length is sound and the direction suffers least from rounding.
    const double *R0 = A1, *R1 = A2, *E0 = B1, *E1 = B2;
    if (lb > la) {
        R0 = B1;
        R1 = B2;
        E0 = A1;
        E1 = A2;
    }
    double D[3];
    nux_V_AmB(R1, R0, D, 3);
    const double l = nux_v_len(D, 3);
    for (double &c : D)
        c /= l;
    auto off = [&](const double *X) {
        double w[3];
        nux_V_AmB(X, R0, w, 3);
        const double t = nux_v_dot(w, D, 3);
        for (int i = 0; i < 3; ++i)
            w[i] -= t * D[i];
        return nux_v_len(w, 3);
    };
    const double d0 = off(E0), d1 = off(E1);
    if ((d0 > d1 ? d0 : d1) < NUX_tol_dist)
        return -1;
    // The endpoint farther from the base line spans the plane, since it is at least NUX_tol_dist
    // away and gives a non-zero normal. The nearer one is then tested against that plane. N is
    // written for skew segments too, but not for the results -1 and -2.
    const double *far = d0 > d1 ? E0 : E1, *near = d0 > d1 ? E1 : E0;
    double w[3], n[3];
    nux_V_AmB(far, R0, w, 3);
    nux_V_AxB(D, w, n);
    const double ln = nux_v_len(n, 3);
    for (double &c : n)
        c /= ln;
    if (N)
        nux_V_copy(n, N, 3);
    return nux_q_pt_on_pln(near, R0, n);
}

int nux_bs_node_next(NUX_SPLINE *bs, int dir)
{
    if (!bs || !bs->node || (dir != 1 && dir != -1))
        return -1;
    NUX_CNODE *p = bs->node;
    const double *k = p->t;
    while (true) {
        NUX_CNODE *q = dir > 0 ? p->next : p->prev;
        if (!q) {
            bs->node = p;
            return 0;
        }
        p = q;
        // Compares addresses, so stepping goes on until another distinct knot is reached, whatever
        // its value.
        if (p->t != k)
            break;
    }
    // Going forward enters a multiple knot at its first node, so the cursor is moved on to its
    // last; going backward meets the last node first. With knots a, a, b, b, c both moves onto b
    // end on the second b.
    if (dir > 0)
        while (p->next && p->next->t == p->t)
            p = p->next;
    bs->node = p;
    return 1;
}

double nux_q_vda_G2_deviation(double k1, double k2, double c, double d, int flag, int *code)
{
    // Curvatures up to 1/d count as straight, so d acts as a radius limit and must not be zero.
    const double g = 1.0 / d;
    const double a1 = std::fabs(k1), a2 = std::fabs(k2);
    const bool same = (k1 > 0.0 && k2 > 0.0) || (k1 < 0.0 && k2 < 0.0);
    const double diff = std::fabs(k1 - k2);
    if (flag) {
        if (code)
            *code = 0;
        const double big = a1 > a2 ? a1 : a2;
        if (big < g)
            return diff;
        if (big > 1.0)
            return diff / (a1 + a2);
        // Blends the absolute and the relative difference on a logarithmic scale: h is 1 at big =
        // g and 0 at big = 1, which joins the two branches above without a jump. For d = 100, k1 =
        // 0.1 and k2 = 0.05, h is 0.5 and the result is 0.5 * 0.333 + 0.5 * 0.05, about 0.19.
        const double h = std::log(big) / std::log(g);
        return diff / (a1 + a2) * (1.0 - h) + h * diff;
    }
    // Codes: 1 agreeing with equal signs, 2 both straight but without a common sign, 3 radii
    // agreeing with opposite signs, 4 only the first straight, 5 only the second, 0 a measured
    // deviation. Zero curvature has no sign, so two exact lines give 2.
    int cd;
    double r;
    if (a1 <= g && a2 <= g) {
        cd = same ? 1 : 2;
        r = 0.0;
    } else if (a1 <= g) {
        cd = 4;
        r = 1.0;
    } else if (a2 <= g) {
        cd = 5;
        r = 1.0;
    } else {
        const double r1 = 1.0 / a1, r2 = 1.0 / a2;
        const double dr = std::fabs(r1 - r2);
        if (dr <= c) {
            cd = same ? 1 : 3;
            r = 0.0;
        } else {
            cd = 0;
            // Difference of radii over their sum, which stays below 1: radii 10 and 12 with c = 1
            // give 2 / 22, about 0.09. Radii within c of each other were already reported as no
            // deviation.
            r = dr / (r1 + r2);
        }
    }
    if (code)
        *code = cd;
    return r;
}

// ------------------------------------------------------------ surfaces

int nux_n_spu_in_srf(const NUX_SURFACE *srf) { return qp_spans(srf, true); }
int nux_n_spv_in_srf(const NUX_SURFACE *srf) { return qp_spans(srf, false); }

int nux_q_srf_mek_u(const NUX_SURFACE *srf)
{
    if (!srf)
        return 0;
    // Degree 1 has no further end knots to repeat, so it passes without a walk.
    return (srf->mu <= 1 || qp_clamped(srf, true)) ? 1 : 0;
}

int nux_q_srf_mek_v(const NUX_SURFACE *srf)
{
    if (!srf)
        return 0;
    return (srf->mv <= 1 || qp_clamped(srf, false)) ? 1 : 0;
}

// Counts the nodes sharing the boundary knot, walking away from the domain: forward from noden for
// edges 1 and 2, backward from node0 for 0 and 3. The boundary node itself is the 1. A clamped
// edge reaches at least the degree, which is what the callers compare with.
int nux_srf_mek_mult(const NUX_SURFACE *srf, int edge)
{
    if (!srf || !srf->node0 || !srf->noden || edge < 0 || edge > 3)
        return 0;
    const bool along_u = edge == 1 || edge == 3;
    const bool forward = edge == 1 || edge == 2;
    NUX_SNODE *p = forward ? srf->noden : srf->node0;
    const double *k = qp_knot(p, along_u);
    int count = 1;
    for (p = forward ? qp_nxt(p, along_u) : qp_prv(p, along_u); p && qp_knot(p, along_u) == k;
         p = forward ? qp_nxt(p, along_u) : qp_prv(p, along_u))
        ++count;
    return count;
}

namespace nux_qpred_impl {
int qp_closed_eps(const NUX_SURFACE *s, double x, bool in_u)
{
    // Without clamped ends the first and last control points are not on the boundary, so their
    // distance says nothing and the answer is -1. Elsewhere 0 means open, 1 closed, and -2 equal
    // points with weights that do not match.
    if (!s || !s->node0 || !s->noden || !(in_u ? nux_q_srf_mek_u(s) : nux_q_srf_mek_v(s)))
        return -1;
    const int d = s->dim;
    const int ncu = s->nu + s->mu, ncv = s->nv + s->mv;
    const int across = in_u ? ncu : ncv; // points from first to last column
    const int rows = in_u ? ncv : ncu;
    qp_Scratch w(2 * d);
    double *A = w.p, *B = w.p + d;
    NUX_SNODE *first = s->node0;
    double w1 = 1.0, w2 = 1.0;
    const int wflag = in_u ? s->ratv : s->ratu;
    bool weights_ok = true;
    for (int r = 0; r < rows && first; ++r) {
        NUX_SNODE *last = first;
        for (int i = 1; i < across && last; ++i)
            last = in_u ? last->unext : last->vnext;
        if (!last || !first->Pw || !last->Pw || !qp_real_pt(s, first->Pw, A) || !qp_real_pt(s, last->Pw, B))
            return 0;
        // x is a squared distance here, as the callers that pass NUX_tol_dist2 show.
        if (!nux_q_dist2(A, B, x, d))
            return 0;
        if (wflag != 0 && qp_rational(s)) {
            const double wf = first->Pw[d], wl = last->Pw[d];
            if (r == 0) {
                w1 = wf;
                w2 = wl;
            }
            // The two boundary curves agree when their weights differ by one common factor, so
            // cross products with the first row are compared. First-row weights 1 and 2 followed
            // by 3 and 6 give 2 * 3 - 1 * 6 = 0 and match. A mismatch is only noted, because a
            // later row may still prove the surface open.
            if (std::fabs(w2 * wf - w1 * wl) > 2.0 * x * w1 * w2)
                weights_ok = false;
        }
        first = in_u ? first->vnext : first->unext;
    }
    return weights_ok ? 1 : -2;
}

int qp_surface_periodic(const NUX_SURFACE *srf, bool in_v)
{
    if (!srf || !srf->node0 || !srf->noden || (in_v ? srf->formv : srf->formu) != 2)
        return 0;
    const int m = in_v ? srf->mv : srf->mu;
    auto kn = [in_v](const NUX_SNODE *n) { return in_v ? n->v : n->u; };
    const NUX_SNODE *l = in_v ? srf->node0->vprev : srf->node0->uprev;
    const NUX_SNODE *r = in_v ? srf->noden->vnext : srf->noden->unext;
    // The form flag alone is not enough: a neighbour within m - 1 steps outside the domain that
    // shares the end knot means a repeated end knot, and the direction is then not taken as
    // periodic. A missing neighbour does not count against it.
    for (int i = 0; i < m - 1; ++i) {
        if ((l && kn(l) == kn(srf->node0)) || (r && kn(r) == kn(srf->noden)))
            return 0;
        l = l ? (in_v ? l->vprev : l->uprev) : nullptr;
        r = r ? (in_v ? r->vnext : r->unext) : nullptr;
    }
    return 1;
}
} // namespace

int nux_q_srf_clsd_u_eps(const NUX_SURFACE *srf, double x) { return qp_closed_eps(srf, x, true); }
int nux_q_srf_clsd_v_eps(const NUX_SURFACE *srf, double x) { return qp_closed_eps(srf, x, false); }

int nux_q_srf_clsd_u(const NUX_SURFACE *srf)
{
    const int r = qp_closed_eps(srf, NUX_tol_dist2, true);
    // Folds the weight mismatch into -1, so here -1 can mean either unsuitable ends or unequal
    // weights; the _eps form keeps them apart.
    return r == -2 ? -1 : r;
}

int nux_q_srf_clsd_v(const NUX_SURFACE *srf)
{
    const int r = qp_closed_eps(srf, NUX_tol_dist2, false);
    return r == -2 ? -1 : r;
}

int nux_q_srf_u_per(const NUX_SURFACE *srf) { return qp_surface_periodic(srf, false); }
int nux_q_srf_v_per(const NUX_SURFACE *srf) { return qp_surface_periodic(srf, true); }

int nux_q_srf_sing(NUX_SURFACE *srf, int edge)
{
    if (!srf || edge < 0 || edge > 3 || !srf->node0 || !srf->noden || srf->dim < 1)
        return 0;
    // Once any pole mark is set, the marks decide for all four edges and the control points are
    // not examined, so the marks have to be complete.
    if (srf->poleu || srf->polev)
        return qp_pole_marks(srf, edge) ? 1 : 0;
    const bool across_u = edge == 1 || edge == 3;
    // On an edge that is not clamped, coinciding control points do not show that the boundary
    // curve shrinks to a point.
    if (nux_srf_mek_mult(srf, edge) < (across_u ? srf->mu : srf->mv))
        return 0;
    const double t = qp_box_tol(srf), tol2 = t * t;
    bool along_u;
    int count;
    NUX_SNODE *p = qp_edge_start(srf, edge, &along_u, &count);
    const int d = srf->dim;
    qp_Scratch w(2 * d);
    double *F = w.p, *C = w.p + d;
    for (int i = 0; i < count; ++i, p = qp_nxt(p, along_u)) {
        if (!p || !p->Pw || !qp_real_pt(srf, p->Pw, i == 0 ? F : C))
            return 0;
        // Every point is compared with the first and not with its neighbour, so many small steps
        // cannot add up to a real length unnoticed.
        if (i > 0 && !nux_q_dist2(F, C, tol2, d))
            return 0;
    }
    return 1;
}

int nux_q_srf_sing_eps(NUX_SURFACE *srf, int edge, double x)
{
    if (!srf || edge < 0 || edge > 3 || !srf->node0 || srf->dim < 1)
        return 0;
    // Marked poles give 0 here, the opposite of nux_q_srf_sing: this routine reports what lies
    // along edges that are not marked.
    if (qp_pole_marks(srf, edge))
        return 0;
    bool along_u;
    int count;
    NUX_SNODE *p = qp_edge_start(srf, edge, &along_u, &count);
    const int d = srf->dim;
    qp_Scratch w(2 * d);
    double *A = w.p, *B = w.p + d;
    for (int i = 0; i < count && p; ++i, p = qp_nxt(p, along_u)) {
        if (!p->Pw)
            break;
        if (!qp_real_pt(srf, p->Pw, B))
            return 1;
        // One pair of neighbouring points within x is enough, whereas nux_q_srf_sing wants the
        // whole edge in one place. x is a plain distance. A vanishing weight just above counts as
        // a hit too.
        if (i > 0 && nux_q_dist(A, B, x, d))
            return 1;
        std::memcpy(A, B, sizeof(double) * static_cast<size_t>(d));
    }
    return 0;
}

int nux_q_srf_sing_crnr(NUX_SURFACE *srf, int edge)
{
    if (!srf || edge < 0 || edge > 3 || !srf->node0 || srf->dim < 1)
        return 0;
    if (qp_pole_marks(srf, edge))
        return 1;
    const bool across_u = edge == 1 || edge == 3;
    if (nux_srf_mek_mult(srf, edge) < (across_u ? srf->mu : srf->mv))
        return 0;
    bool along_u;
    int count;
    NUX_SNODE *p = qp_edge_start(srf, edge, &along_u, &count);
    if (!p || count < 2)
        return 0;
    const int d = srf->dim;
    const double tol = qp_box_tol(srf);
    qp_Scratch w(2 * d);
    double *A = w.p, *B = w.p + d;
    NUX_SNODE *q = qp_nxt(p, along_u);
    // If the first two control points of a clamped edge coincide, the derivative along the edge
    // vanishes at that corner. The block after this repeats the check from the other end of the
    // edge.
    if (q && p->Pw && q->Pw && qp_real_pt(srf, p->Pw, A) && qp_real_pt(srf, q->Pw, B) && nux_q_dist(A, B, tol, d))
        return 1;
    NUX_SNODE *last = p;
    for (int i = 1; i < count && last; ++i)
        last = qp_nxt(last, along_u);
    NUX_SNODE *before = last ? qp_prv(last, along_u) : nullptr;
    if (last && before && last->Pw && before->Pw && qp_real_pt(srf, last->Pw, A) &&
        qp_real_pt(srf, before->Pw, B) && nux_q_dist(A, B, tol, d))
        return 1;
    return 0;
}

namespace nux_qpred_impl {
/* Edge of the domain on which (u, v) lies within NUX_tol_mach10 times the
 * ranges, tested from 0 up to 3 starting at first; -1 none. */
bool qp_on_edge(const double *D, double u, double v, int k)
{
    // The tolerance grows with the parameter range of each direction, so rescaling the domain does
    // not change which points count as lying on an edge.
    const double tu = NUX_tol_mach10 * (D[2] - D[0]), tv = NUX_tol_mach10 * (D[3] - D[1]);
    switch (k) {
    case 0: return std::fabs(v - D[1]) <= tv;
    case 1: return std::fabs(u - D[2]) <= tu;
    case 2: return std::fabs(v - D[3]) <= tv;
    default: return std::fabs(u - D[0]) <= tu;
    }
}
} // namespace

int nux_q_srf_sing_uv(NUX_SURFACE *srf, double u, double v)
{
    double D[4];
    if (!qp_domain4(srf, D))
        return -1;
    for (int k = 0; k < 4; ++k)
        if (qp_on_edge(D, u, v, k) && nux_q_srf_sing(srf, k))
            return k;
    return -1;
}

int nux_q_srf_at_pole(NUX_SURFACE *srf, double u, double v)
{
    double D[4];
    if (!qp_domain4(srf, D) || (!srf->poleu && !srf->polev))
        return 0;
    // Indexed by edge: -1 and -2 are the start and end of v, 1 and 2 the start and end of u. Only
    // marked poles are found; an edge that merely has coinciding points gives 0.
    static const int code[4] = {-1, 2, -2, 1};
    for (int k = 0; k < 4; ++k)
        if (qp_pole_marks(srf, k) && qp_on_edge(D, u, v, k))
            return code[k];
    return 0;
}

namespace nux_qpred_impl {
int qp_at_knot(double x, NUX_SURFACE *srf, bool in_u)
{
    if (!srf || !srf->node0 || !srf->noden)
        return 0;
    const double first = in_u ? *srf->node0->u : *srf->node0->v;
    const double last = in_u ? *srf->noden->u : *srf->noden->v;
    if (x < first - NUX_tol_knot || x > last + NUX_tol_knot)
        return 0;
    // nux_find_snode leaves its result in the surface cursor, so the caller's position is saved
    // here and put back before returning.
    NUX_SNODE *keep = srf->node;
    NUX_SNODE *cur = keep ? keep : srf->node0;
    const double u = in_u ? x : *cur->u, v = in_u ? *cur->v : x;
    nux_find_snode(u, v, srf);
    NUX_SNODE *n = srf->node;
    int r = 0;
    if (n) {
        const double a = in_u ? *n->u : *n->v;
        NUX_SNODE *e = in_u ? n->unext : n->vnext;
        // Both ends of the span are tested because a parameter a hair below a knot is located in
        // the span before it: with knots 0, 1, 2 a value just under 1 is found from 0, and only
        // the far end matches.
        const double b = e ? (in_u ? *e->u : *e->v) : a;
        r = (std::fabs(x - a) <= NUX_tol_knot || std::fabs(x - b) <= NUX_tol_knot) ? 1 : 0;
    }
    srf->node = keep;
    return r;
}
} // namespace

int nux_q_srf_at_knotu(double u, NUX_SURFACE *srf) { return qp_at_knot(u, srf, true); }
int nux_q_srf_at_knotv(double v, NUX_SURFACE *srf) { return qp_at_knot(v, srf, false); }

int nux_q_srf_uv_act(NUX_SURFACE *srf, double u, double v)
{
    double D[4];
    if (!qp_domain4(srf, D))
        return 0;
    // The bounds belong to the domain and there is no tolerance, so a parameter one rounding step
    // outside is rejected.
    return (u >= D[0] && u <= D[2] && v >= D[1] && v <= D[3]) ? 1 : 0;
}

int nux_q_pln_prll(const NUX_SURFACE *srf)
{
    if (!srf || !srf->node0 || !srf->node0->unext || !srf->node0->vnext ||
        !srf->node0->unext->vnext)
        return 0;
    // Reads the first two control points in each direction and compares opposite sides of that
    // cell by squared length; further points of a larger grid are not visited.
    const NUX_SNODE *n00 = srf->node0, *n10 = n00->unext, *n01 = n00->vnext, *n11 = n10->vnext;
    if (!n00->Pw || !n10->Pw || !n01->Pw || !n11->Pw)
        return 0;
    const int d = srf->dim;
    const double a = nux_v_dist2(n00->Pw, n10->Pw, d), b = nux_v_dist2(n01->Pw, n11->Pw, d);
    const double c = nux_v_dist2(n00->Pw, n01->Pw, d), e = nux_v_dist2(n10->Pw, n11->Pw, d);
    return (std::fabs(a - b) <= NUX_tol_dist && std::fabs(c - e) <= NUX_tol_dist) ? 1 : 0;
}

int nux_q_srf_on_pln(NUX_SURFACE *srf, double x, const double *O, const double *N)
{
    if (!srf || !srf->node0 || srf->dim != 3 || nux_q_srf_prc(srf))
        return 0;
    const int ncu = srf->nu + srf->mu, ncv = srf->nv + srf->mv;
    double P[3];
    NUX_SNODE *row = srf->node0;
    for (int j = 0; j < ncv && row; ++j, row = row->vnext) {
        NUX_SNODE *p = row;
        for (int i = 0; i < ncu && p; ++i, p = p->unext) {
            if (!p->Pw || !qp_real_pt(srf, p->Pw, P))
                return 0;
            // N must have unit length for x to act as a distance, and a point exactly x away is
            // accepted. Testing control points suffices because surface points are weighted
            // averages of them.
            if (std::fabs(nux_v_difdot(P, O, N, 3)) > x)
                return 0;
        }
    }
    return 1;
}

int nux_q_srf_plnr(NUX_SURFACE *srf, double x, double *O, double *N)
{
    double D[4];
    if (!qp_domain4(srf, D) || srf->dim != 3)
        return 0;
    // The candidate plane is the tangent plane at the middle of the domain. O and N are outputs
    // and are filled before the test, so they may hold this plane even when the answer is 0. A
    // failed normal there ends the test.
    if (nux_eval2_0normal(0.5 * (D[0] + D[2]), 0.5 * (D[1] + D[3]), srf, 1, O, N) < 0)
        return 0;
    return nux_q_srf_on_pln(srf, x, O, N);
}

namespace nux_qpred_impl {
/* Periodic data in one direction: every row's wrap-around control points
 * coincide and the qp_knot spacings repeat across the seam. */
bool qp_periodic_data(NUX_SURFACE *s, bool in_u, double a, double b2)
{
    const int m = in_u ? s->mu : s->mv;
    const int rows = in_u ? s->nv + s->mv : s->nu + s->mu;
    const int d = s->dim;
    qp_Scratch w(2 * d);
    double *A = w.p, *B = w.p + d;
    NUX_SNODE *row = s->node0;
    for (int r = 0; r < rows && row; ++r) {
        // The node that carries the end qp_knot in this row.
        NUX_SNODE *e = row;
        // As many steps as there are spans lead to the node with the end knot, the point that must
        // repeat this row's first one in periodic data.
        for (int i = 0; i < (in_u ? s->nu : s->nv) && e; ++i)
            e = qp_nxt(e, in_u);
        if (!e || !row->Pw || !e->Pw || !qp_real_pt(s, row->Pw, A) || !qp_real_pt(s, e->Pw, B) ||
            !nux_q_dist2(A, B, b2, d))
            return false;
        NUX_SNODE *p = row, *q = e;
        // Together with the pair checked above this compares m points across the seam, three for
        // degree 3. Knot spacings are compared on both sides of the two end knots, since the basis
        // functions there depend on knots outside the domain as well.
        for (int i = 0; i < m - 1; ++i) {
            NUX_SNODE *pn = qp_nxt(p, in_u), *qn = qp_nxt(q, in_u);
            NUX_SNODE *pp = qp_prv(p, in_u), *qp = qp_prv(q, in_u);
            if (!pn || !qn || !pp || !qp)
                return false;
            if (std::fabs((*qp_knot(pn, in_u) - *qp_knot(p, in_u)) - (*qp_knot(qn, in_u) - *qp_knot(q, in_u))) > a)
                return false;
            if (std::fabs((*qp_knot(p, in_u) - *qp_knot(pp, in_u)) - (*qp_knot(q, in_u) - *qp_knot(qp, in_u))) > a)
                return false;
            if (!pn->Pw || !qn->Pw || !qp_real_pt(s, pn->Pw, A) || !qp_real_pt(s, qn->Pw, B) ||
                !nux_q_dist2(A, B, b2, d))
                return false;
            p = pn;
            q = qn;
        }
        row = qp_nxt(row, !in_u);
    }
    return true;
}

/* Equal iso-curve ends: the points at both ends of the direction at every
 * distinct qp_knot of the other direction coincide. */
int qp_closed_points(NUX_SURFACE *s, bool in_u, double b, double b2, const double *D)
{
    // A reference into the surface: the flag is cleared while the ends are evaluated and must be
    // put back, which is why failures are recorded in answer and end the loop, with no return from
    // inside it.
    int &form = in_u ? s->formu : s->formv;
    const int keep = form;
    form = 0;
    const int d = s->dim;
    qp_Scratch w(2 * d);
    double *A = w.p, *B = w.p + d;
    int answer = 1;
    NUX_SNODE *p = s->node0;
    const int n = in_u ? s->nv : s->nu;
    const double *prev = nullptr;
    // n spans have n + 1 knots, hence the inclusive bound. Comparing pointers skips the repeated
    // nodes of a multiple knot, which would only evaluate the same two points again.
    for (int i = 0; i <= n && p && answer; ++i) {
        const double *k = qp_knot(p, !in_u);
        if (k != prev) {
            prev = k;
            const double x = *k;
            const int r1 = in_u ? nux_eval2_0(D[0], x, s, A) : nux_eval2_0(x, D[1], s, A);
            const int r2 = in_u ? nux_eval2_0(D[2], x, s, B) : nux_eval2_0(x, D[3], s, B);
            if (r1 < 0 || r2 < 0)
                answer = -1;
            else if (!(b <= 0.0 ? nux_q_V_equal(A, B, d) : nux_q_dist2(A, B, b2, d)))
                answer = 0;
        }
        p = qp_nxt(p, !in_u);
    }
    form = keep;
    // A failed evaluation is recorded as -1 to stop the loop and is reported as not closed.
    return answer < 0 ? 0 : answer;
}
} // namespace

int nux_q_srfp(void *obj, double a, double b, int *au, int *av)
{
    int ru = 0, rv = 0;
    // The object's type number is its first int, so it is read before the cast; null or another
    // kind of object ends with 0 in both directions.
    NUX_SURFACE *s = (obj && *static_cast<const int *>(obj) == NUX_SURFACE_ID) ? static_cast<NUX_SURFACE *>(obj) : nullptr;
    double D[4];
    if (s && s->dim >= 1 && qp_domain4(s, D)) {
        if (a < 0.0)
            a = 0.0;
        const double b2 = b * b;
        for (int dir = 0; dir < 2; ++dir) {
            const bool in_u = dir == 0;
            int r = 0;
            // The result per direction is 2 for data that repeat across the seam, 1 for ends that
            // merely coincide and 0 for neither. The stronger property is tried first. Degree 1
            // goes straight to the point test, as there are no further wrap-around points to
            // compare.
            if ((in_u ? s->mu : s->mv) > 1 && qp_periodic_data(s, in_u, a, b2))
                r = 2;
            else
                r = qp_closed_points(s, in_u, b, b2, D);
            (in_u ? ru : rv) = r;
        }
    }
    if (au)
        *au = ru;
    if (av)
        *av = rv;
    return (ru || rv) ? 1 : 0;
}

int nux_q_srf_rat(const NUX_SURFACE *srf, double x)
{
    // Flag values of zero or less give 0 without reading weights. Otherwise one weight farther
    // than x from 1 is enough for 1, so a flagged surface with unit weights gives 0.
    if (!srf || srf->ratu <= 0 || !srf->node0)
        return 0;
    const int ncu = srf->nu + srf->mu, ncv = srf->nv + srf->mv;
    NUX_SNODE *row = srf->node0;
    for (int j = 0; j < ncv && row; ++j, row = row->vnext) {
        NUX_SNODE *p = row;
        for (int i = 0; i < ncu && p; ++i, p = p->unext)
            if (p->Pw && std::fabs(p->Pw[srf->dim] - 1.0) > x)
                return 1;
    }
    return 0;
}

} // extern "C"
