/*
 * Sweeps a shell through a set of ribs along one or two rails. The entry point finds where the
 * ribs meet the rails, sorts and copies them, gives both rails the same parameters, and lays every
 * rib out so that rail 1 sits at rib parameter 1 and rail 2 at 2. Each rib then becomes a section,
 * expressed in a frame that moves along the rail; between sections the local shapes are blended,
 * put back into space and fitted by least squares, one patch for each pair of rail spline and rib
 * spline. The frame evaluations read the rails from a per-thread context, which must be filled
 * before the first section is evaluated and is reset on the way out. The patches become faces that
 * share edges along their common sides and are linked into one shell.
 */
#include "NurbsKernel/C/shells/nux_shribs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_arith.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_haze.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/topology/nux_shpred.h"

namespace {

/* The sweep's state read by the frame evaluations. Per thread, so that
 * sweeps on different threads do not see each other's rails. */
struct ShribsCtx {
    // The context borrows its curves; the entry point owns them and clears the context after
    // freeing them.
    NUX_CURVE *r1 = nullptr;
    int mode = 0;            /* 2 two rails, 1 one rail */
    NUX_CURVE *c2 = nullptr; /* rail 2, or the normal curve of rail 1 */
    double p = 0.0;          /* current rail parameter */
    // With 0 the window shrinks to the single parameter p, where the left and right limits are
    // averaged.
    double h = 0.0;          /* half-width of the averaging window */
};
thread_local ShribsCtx shribs_ctx;

// Origin on rail 1 and three perpendicular axes. With two rails each axis is as long as the rails
// are apart; with one rail they are unit vectors.
struct ShribsFrame {
    double O[3], e[3][3];
};

inline double shribs_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The result goes through locals, so c may be the same array as a or b.
inline void shribs_cross(const double *a, const double *b, double *c)
{
    const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    c[0] = x;
    c[1] = y;
    c[2] = z;
}
inline bool shribs_unit(double *v, double min = 1e-300)
{
    const double l = std::sqrt(shribs_dot(v, v));
    // Written as a negated comparison so that a NaN length fails too; v is left unchanged on
    // failure.
    if (!(l > min))
        return false;
    for (int i = 0; i < 3; ++i)
        v[i] /= l;
    return true;
}

bool shribs_domain(NUX_CURVE *c, double *s, double *e)
{
    double d[2];
    if (!c || nux_domain(c, d) != 0)
        return false;
    *s = d[0];
    *e = d[1];
    return true;
}

// Accepts null and leaves the pointer null, so cleanup code can call it at any stage without
// freeing twice.
void shribs_free(NUX_CURVE *&c)
{
    if (c)
        nux_delete(&c);
    c = nullptr;
}

/* Point, unit tangent and second-curve value at x, from below (side < 0)
 * or from above. */
bool shribs_eval_side(double x, int side, double *O, double *T, double *Q)
{
    // O and T come from rail 1, Q from rail 2 or the normal curve. The two sides differ at a
    // corner of the rail, which is why the caller has to choose one.
    ShribsCtx &c = shribs_ctx;
    if (side < 0) {
        if (nux_evalb1_0(x, c.r1, O) < 0 || nux_evalb1_t(x, c.r1, T) < 0 || nux_evalb1_0(x, c.c2, Q) < 0)
            return false;
    } else if (nux_eval1_0(x, c.r1, O) < 0 || nux_eval1_t(x, c.r1, T) < 0 || nux_eval1_0(x, c.c2, Q) < 0) {
        return false;
    }
    return true;
}

/* The moving frame at x; side 0 follows the context's window, -1 and 1
 * force the rails' left or right limits. */
bool shribs_frame(double x, int side, ShribsFrame *F)
{
    ShribsCtx &c = shribs_ctx;
    double O[3], T[3], Q[3];
    // Inside the window the frame is built from the window's two ends and not from x. With p = 5
    // and h = 0.1, x = 5.05 averages the values at 4.9 and 5.1, so the frame stays the same across
    // the whole window.
    if (side == 0 && x >= c.p - c.h && x <= c.p + c.h) {
        double O2[3], T2[3], Q2[3];
        if (!shribs_eval_side(x - c.h, -1, O, T, Q) || !shribs_eval_side(x + c.h, 1, O2, T2, Q2))
            return false;
        for (int i = 0; i < 3; ++i) {
            O[i] = 0.5 * (O[i] + O2[i]);
            T[i] = 0.5 * (T[i] + T2[i]);
            Q[i] = 0.5 * (Q[i] + Q2[i]);
        }
        // Two tangents that nearly oppose each other average to almost nothing and leave no usable
        // direction, so a sharp reversal of the rail fails here.
        if (!shribs_unit(T, 0.001))
            return false;
    } else {
        // The limit is taken from the side that faces p. For a patch over [0, 4] with p = 2, x = 4
        // is evaluated from below and x = 0 from above, so both ends use the patch's own rail
        // spline and not its neighbour's.
        const int s = side != 0 ? side : (x > c.p + c.h ? -1 : 1);
        if (!shribs_eval_side(x, s, O, T, Q))
            return false;
    }
    for (int i = 0; i < 3; ++i)
        F->O[i] = O[i];
    double *e1 = F->e[0], *e2 = F->e[1], *e3 = F->e[2];
    if (c.mode == 2) {
        // The first axis runs from rail 1 to rail 2, so rail 2 has the local coordinates (1, 0, 0)
        // at every x.
        for (int i = 0; i < 3; ++i)
            e1[i] = Q[i] - O[i];
        const double l = std::sqrt(shribs_dot(e1, e1));
        double N[3], B[3];
        shribs_cross(e1, T, N);
        // Fails where the rails touch or where rail 1 runs straight towards rail 2, because the
        // cross product is then zero.
        if (!shribs_unit(N))
            return false;
        shribs_cross(N, e1, B);
        if (!shribs_unit(B))
            return false;
        // Scaling all three axes by the rail distance makes a rib grow evenly with it: a height of
        // 1 over rails 2 apart is 0.5 locally and becomes 2 where the rails are 4 apart.
        for (int i = 0; i < 3; ++i) {
            e2[i] = l * B[i];
            e3[i] = l * N[i];
        }
    } else {
        // With one rail the first axis is the carried normal, the third is perpendicular to it and
        // the tangent, and the second is the part of the tangent square to the normal. No axis is
        // scaled, so the rib keeps its size along the rail.
        for (int i = 0; i < 3; ++i)
            e1[i] = Q[i];
        if (!shribs_unit(e1))
            return false;
        shribs_cross(e1, T, e3);
        if (!shribs_unit(e3))
            return false;
        shribs_cross(e3, e1, e2);
        if (!shribs_unit(e2))
            return false;
    }
    return true;
}

void shribs_to_local(const ShribsFrame &F, const double *P, double *L)
{
    double d[3] = {P[0] - F.O[0], P[1] - F.O[1], P[2] - F.O[2]};
    // Dividing by the squared axis length undoes the scaling. With axes of length 2, an offset of
    // 2 along the first axis gives 4 / 4 = 1. This works only because the axes are perpendicular.
    for (int k = 0; k < 3; ++k)
        L[k] = shribs_dot(d, F.e[k]) / shribs_dot(F.e[k], F.e[k]);
}

void shribs_to_space(const ShribsFrame &F, const double *L, double *P)
{
    for (int i = 0; i < 3; ++i)
        P[i] = F.O[i] + L[0] * F.e[0][i] + L[1] * F.e[1][i] + L[2] * F.e[2][i];
}

/* Every control point of bs carried by fn (the real point, weights kept). */
template <class Fn> void shribs_map_bs(NUX_SPLINE *bs, Fn fn)
{
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next) {
        // Nodes without a control point carry only a knot.
        if (!nd->Pw)
            continue;
        double P[3], R[3];
        const double w = bs->rat ? nd->Pw[3] : 1.0;
        // With rat at -1 the node stores the point multiplied by its weight. A stored (4, 0, 0)
        // with weight 2 is the real point (2, 0, 0); if fn moves it to (3, 0, 0), 6 is written
        // back. For other rational splines the point is stored as it is.
        const double f = (bs->rat == -1 && w != 0.0) ? 1.0 / w : 1.0;
        for (int i = 0; i < 3; ++i)
            P[i] = nd->Pw[i] * f;
        fn(P, R);
        for (int i = 0; i < 3; ++i)
            nd->Pw[i] = bs->rat == -1 ? R[i] * w : R[i];
    }
    // The nodes were edited directly, so the box and other derived data no longer match them.
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
}

int shribs_ncp(const NUX_SPLINE *bs) { return bs->n + bs->m; }

// Null when the curve has k splines or fewer.
NUX_SPLINE *shribs_bs_at(NUX_CURVE *c, int k)
{
    NUX_SPLINE *b = c->bs0;
    for (int i = 0; i < k && b; ++i)
        b = b->next;
    return b;
}

/* Where a rib meets a rail: the closest intersection point at a knot of
 * either curve. */
bool shribs_meet(NUX_CURVE *rail, NUX_CURVE *rib, double tol, double *s, double *t)
{
    NUX_XCC_HEADER *h = nux_bld_ccxh_eps(rail, rib, tol, nullptr);
    if (!h)
        return false;
    int st = 0;
    nux_x_crv_crv_eps(h, &st);
    bool found = false;
    if (st == 0 && h->ccxd0) {
        double best = HUGE_VAL;
        NUX_CCXD_EPS *r = h->ccxd0;
        do {
            if (r->dist < best) {
                best = r->dist;
                if (r->at_s_knot || r->at_t_knot) {
                    *s = r->s;
                    *t = r->t;
                    found = true;
                }
            }
            // The records form a ring, so the walk ends when it is back at the first one.
            r = r->next;
        } while (r && r != h->ccxd0);
    }
    nux_db_ccxh_eps(&h);
    return found;
}

/* A closed curve's copy starting at x, over [x, x + length]. */
NUX_CURVE *shribs_reseam(NUX_CURVE *c, double x)
{
    if (!c || nux_get_form_crv(c) == 0)
        return nullptr;
    double s, e;
    if (!shribs_domain(c, &s, &e))
        return nullptr;
    const double d = std::fabs(e - s) * NUX_tol_knot;
    const int form = c->form;
    // The seam is already at x within the knot tolerance, so a plain copy will do.
    if (std::fabs(x - s) <= d)
        return nux_crv_copy(c, nullptr);
    if (x < s - d || x > e + d)
        return nullptr;
    NUX_CURVE *cp = nux_crv_copy(c, nullptr);
    if (!cp)
        return nullptr;
    // The end of a closed curve is the same point as its start, so shifting the parameters by one
    // length is enough and no cut is needed.
    if (x >= e - d) {
        nux_crv_chv_ln(cp, x, x + e - s);
        return cp;
    }
    NUX_CURVE *before = static_cast<NUX_CURVE *>(nux_divide1(cp, x));
    if (!before || before == cp) {
        shribs_free(cp);
        return nullptr;
    }
    // The front part is moved behind the rest before joining. For a domain [0, 10] and x = 3, cp
    // keeps [3, 10], the part [0, 3] becomes [10, 13], and the result runs over [3, 13].
    nux_crv_chv_ln(before, e, e + x - s);
    nux_crv_combine(cp, before);
    shribs_free(before);
    cp->form = form > 0 ? 1 : form;
    return cp;
}

/* Cuts crv at t: the part before is returned, crv keeps the rest; a cut at
 * the end gives crv itself and leaves *rest null. */
NUX_CURVE *shribs_cut(NUX_CURVE *&rest, double t)
{
    NUX_CURVE *front = static_cast<NUX_CURVE *>(nux_divide1(rest, t));
    // When the cut falls at the end, both pointers name the same curve; clearing one leaves a
    // single owner.
    if (front == rest)
        rest = nullptr;
    return front;
}

// Takes over piece in either case and leaves it null. The caller must already have set its
// parameters to start where res ends.
void shribs_append(NUX_CURVE *&res, NUX_CURVE *&piece)
{
    if (!res) {
        res = piece;
    } else {
        nux_crv_combine(res, piece);
        shribs_free(piece);
    }
    piece = nullptr;
}

bool shribs_pair_compat(NUX_CURVE *a, NUX_CURVE *b)
{
    NUX_CURVE *pair[2] = {a, b};
    return nux_crv_compat(2, pair) == 0;
}

/* Rails cut at the ribs and made compatible piece by piece; R2 takes R1's
 * parameter at every rib. */
bool shribs_compat_rails(NUX_CURVE *&R1, NUX_CURVE *&R2, std::vector<double> &a, std::vector<double> &b)
{
    const int n = static_cast<int>(a.size());
    if (!std::is_sorted(a.begin(), a.end()))
        std::reverse(a.begin(), a.end());
    if (!std::is_sorted(b.begin(), b.end()))
        std::reverse(b.begin(), b.end());
    double s1, e1, s2, e2;
    if (!shribs_domain(R1, &s1, &e1) || !shribs_domain(R2, &s2, &e2))
        return false;
    const double t1 = std::fabs(e1 - s1) * NUX_tol_knot, t2 = std::fabs(e2 - s2) * NUX_tol_knot;
    // The rails change owner here and the caller's pointers are cleared, so a failure further down
    // cannot lead to a second free in the caller's cleanup.
    NUX_CURVE *rest1 = R1, *rest2 = R2, *res1 = nullptr, *res2 = nullptr;
    R1 = R2 = nullptr;
    bool ok = true;
    const bool pre1 = a[0] - s1 > t1, pre2 = b[0] - s2 > t2;
    // Rail before the first rib is kept only when both rails have some. If just one of them does,
    // that lead-in has no counterpart to be matched with and is cut off below.
    if (pre1 && pre2) {
        NUX_CURVE *p1 = shribs_cut(rest1, a[0]), *p2 = shribs_cut(rest2, b[0]);
        ok = p1 && p2 && rest1 && rest2;
        if (ok) {
            nux_crv_chv_ln(p2, s1, a[0]);
            ok = shribs_pair_compat(p1, p2);
        }
        res1 = p1;
        res2 = p2;
    } else if (pre1 || pre2) {
        NUX_CURVE *&r = pre1 ? rest1 : rest2;
        NUX_CURVE *p = shribs_cut(r, pre1 ? a[0] : b[0]);
        ok = p && r;
        if (p != r)
            shribs_free(p);
    }
    // Each stretch between two ribs is matched on its own. With a = {0, 4, 10} and b = {0, 5, 8},
    // rail 2's piece [0, 5] is laid on [0, 4] and its piece [5, 8] on [4, 10]. A single rib skips
    // this loop.
    for (int k = 1; ok && k < n; ++k) {
        NUX_CURVE *p1 = shribs_cut(rest1, a[k]), *p2 = shribs_cut(rest2, b[k]);
        ok = p1 && p2;
        if (ok) {
            nux_crv_chv_ln(p2, a[k - 1], a[k]);
            ok = shribs_pair_compat(p1, p2);
        }
        if (ok) {
            shribs_append(res1, p1);
            shribs_append(res2, p2);
        } else {
            if (p1 && p1 != rest1)
                shribs_free(p1);
            if (p2 && p2 != rest2)
                shribs_free(p2);
        }
    }
    // The tail behind the last rib follows the same rule as the lead-in: it is kept only when both
    // rails have more than a tolerance left. A rest is already null when its last cut fell at the
    // rail's end.
    if (ok && rest1 && rest2) {
        double rs1, re1, rs2, re2;
        if (shribs_domain(rest1, &rs1, &re1) && shribs_domain(rest2, &rs2, &re2) && re1 - rs1 > t1 &&
            re2 - rs2 > t2) {
            nux_crv_chv_ln(rest2, a[n - 1], e1);
            ok = shribs_pair_compat(rest1, rest2);
            if (ok) {
                shribs_append(res1, rest1);
                shribs_append(res2, rest2);
            }
        }
    }
    shribs_free(rest1);
    shribs_free(rest2);
    // Without a single kept stretch there is nothing to sweep along, for example one rib with rail
    // on opposite sides of it.
    if (!ok || !res1 || !res2) {
        shribs_free(res1);
        shribs_free(res2);
        return false;
    }
    R1 = res1;
    R2 = res2;
    return true;
}

/* Vector area of a curve's control polygon. */
void shribs_vec_area(NUX_CURVE *c, double *V)
{
    std::vector<double> P;
    NUX_SPLINE *b = c->bs0;
    for (int i = 0; i < c->nbs && b; ++i, b = b->next)
        for (NUX_CNODE *nd = b->node0; nd; nd = nd->next)
            if (nd->Pw) {
                // Homogeneous points are divided by their weight first, since the area needs real
                // positions.
                const double w = b->rat == -1 && nd->Pw[3] != 0.0 ? nd->Pw[3] : 1.0;
                for (int k = 0; k < 3; ++k)
                    P.push_back(nd->Pw[k] / w);
            }
    V[0] = V[1] = V[2] = 0.0;
    const size_t np = P.size() / 3;
    // Sums a fan of triangles around the first point without halving. A unit square run
    // counterclockwise in the xy plane gives (0, 0, 2), twice its area. The caller uses only the
    // direction, so the factor does not matter.
    for (size_t i = 0; i + 1 < np; ++i) {
        double A[3], B[3], C[3];
        for (int k = 0; k < 3; ++k) {
            A[k] = P[3 * i + k] - P[k];
            B[k] = P[3 * (i + 1) + k] - P[k];
        }
        shribs_cross(A, B, C);
        for (int k = 0; k < 3; ++k)
            V[k] += C[k];
    }
}

/* Three pieces of a rib laid on [0, 1], [1, 2], [2, 3] and joined; null
 * pieces are skipped. */
NUX_CURVE *shribs_join3(NUX_CURVE *p0, NUX_CURVE *p1, NUX_CURVE *p2)
{
    NUX_CURVE *parts[3] = {p0, p1, p2};
    NUX_CURVE *res = nullptr;
    for (int i = 0; i < 3; ++i)
        if (parts[i]) {
            // The slot fixes the parameters, not the order of the pieces present: with p0 null the
            // result starts at 1, so rail 1 still lies at 1 and rail 2 at 2.
            nux_crv_chv_ln(parts[i], i, i + 1.0);
            shribs_append(res, parts[i]);
        }
    return res;
}

// Turns, cuts and reparametrises the ribs in place so that they correspond to each other and all
// have the same number of splines. The entries of ribs may be replaced by new curves, so pointers
// taken before the call are not valid afterwards. False when the ribs cannot be matched.
bool shribs_prep_ribs(std::vector<NUX_CURVE *> &ribs, std::vector<double> &c, std::vector<double> &d,
                      const std::vector<double> &a, NUX_CURVE *R1, bool two)
{
    const int n = static_cast<int>(ribs.size());
    const bool closed = nux_get_form_crv(ribs[0]) != 0;
    // Closed and open ribs cannot be blended with each other.
    for (int i = 1; i < n; ++i)
        if ((nux_get_form_crv(ribs[i]) != 0) != closed)
            return false;
    if (closed) {
        for (int i = 0; i < n; ++i) {
            double V[3], T[3];
            shribs_vec_area(ribs[i], V);
            if (nux_eval1_t(a[i], R1, T) < 0)
                return false;
            // Closed ribs are all turned the same way round, with their area vector against the
            // rail's direction; otherwise the surface would twist between two ribs. Reversing a
            // curve negates its parameters, hence the sign changes of c and d.
            if (shribs_dot(V, T) > 0.0) {
                nux_crv_rev_dir(ribs[i]);
                c[i] = -c[i];
                if (two)
                    d[i] = -d[i];
            }
            NUX_CURVE *rs = shribs_reseam(ribs[i], c[i]);
            if (!rs)
                return false;
            shribs_free(ribs[i]);
            ribs[i] = rs;
            double s, e;
            if (!shribs_domain(rs, &s, &e))
                return false;
            // The closed rib now starts and ends on rail 1, so both 1 and 2 are rail 1.
            if (!two) {
                nux_crv_chv_ln(rs, 1.0, 2.0);
                continue;
            }
            // The rib now runs from c over one full length, so a rail 2 parameter below c has to
            // move up by that length. With c = 7, d = 2 and length 10 the domain is [7, 17] and d
            // becomes 12.
            if (c[i] > d[i])
                d[i] += e - s;
            NUX_CURVE *front = shribs_cut(ribs[i], d[i]);
            if (!front || !ribs[i]) {
                if (front && front != rs)
                    shribs_free(front);
                return false;
            }
            NUX_CURVE *back = ribs[i];
            ribs[i] = nullptr;
            // The way from rail 1 to rail 2 takes [1, 2], and the way back to rail 1 takes [2, 3].
            nux_crv_chv_ln(front, 1.0, 2.0);
            nux_crv_chv_ln(back, 2.0, 3.0);
            shribs_append(front, back);
            ribs[i] = front;
        }
    } else if (two) {
        std::vector<char> before(n), after(n);
        bool all_b = true, all_a = true;
        for (int i = 0; i < n; ++i) {
            // Open ribs are turned so that they cross rail 1 before rail 2.
            if (d[i] < c[i]) {
                nux_crv_rev_dir(ribs[i]);
                c[i] = -c[i];
                d[i] = -d[i];
            }
            double s, e;
            if (!shribs_domain(ribs[i], &s, &e))
                return false;
            // Overhangs shorter than this margin count as ending on the rail, so no sliver is cut
            // off.
            const double m = (e - s) * 100.0 * NUX_tol_knot;
            before[i] = c[i] - s > m;
            after[i] = e - d[i] > m;
            all_b = all_b && before[i];
            all_a = all_a && after[i];
        }
        for (int i = 0; i < n; ++i) {
            NUX_CURVE *rest = ribs[i];
            ribs[i] = nullptr;
            // When the rib starts on rail 1 there is nothing to cut in front. A rib that ends on
            // rail 2 comes back whole as mid and leaves rest null.
            NUX_CURVE *pre = before[i] ? shribs_cut(rest, c[i]) : nullptr;
            NUX_CURVE *mid = rest ? shribs_cut(rest, d[i]) : nullptr;
            if (!mid) {
                shribs_free(pre);
                shribs_free(rest);
                return false;
            }
            // An overhang survives only if every rib has one on that side. If a single rib stops
            // at rail 2, the ends beyond rail 2 are dropped from all of them, so that the ribs
            // keep matching pieces.
            if (!all_b)
                shribs_free(pre);
            if (!all_a)
                shribs_free(rest);
            ribs[i] = shribs_join3(pre, mid, rest);
        }
    } else {
        std::vector<char> before(n), after(n);
        for (int i = 0; i < n; ++i) {
            double s, e;
            if (!shribs_domain(ribs[i], &s, &e))
                return false;
            const double m = (e - s) * 100.0 * NUX_tol_knot;
            before[i] = c[i] - s > m;
            after[i] = e - c[i] > m;
            // A rib with nothing on either side of the rail has no usable length.
            if (!before[i] && !after[i])
                return false;
        }
        // The first rib sets the pattern: either the rail crosses all ribs somewhere inside, or
        // all ribs end on it.
        const bool cross = before[0] && after[0];
        for (int i = 0; i < n; ++i) {
            if ((before[i] && after[i]) != cross)
                return false;
            // Ribs that end on the rail are turned to reach it from the same end as the first rib.
            // That makes before[0] valid for all of them in the loop below.
            if (!cross && before[i] != before[0]) {
                nux_crv_rev_dir(ribs[i]);
                c[i] = -c[i];
            }
        }
        for (int i = 0; i < n; ++i) {
            if (cross) {
                NUX_CURVE *rest = ribs[i];
                ribs[i] = nullptr;
                NUX_CURVE *pre = shribs_cut(rest, c[i]);
                if (!pre || !rest) {
                    shribs_free(pre);
                    shribs_free(rest);
                    return false;
                }
                ribs[i] = shribs_join3(pre, rest, nullptr);
            } else if (before[0]) {
                // The rib arrives at the rail, so the rail lies at its end, parameter 1; in the
                // other case it lies at the rib's start, also 1.
                nux_crv_chv_ln(ribs[i], 0.0, 1.0);
            } else {
                nux_crv_chv_ln(ribs[i], 1.0, 2.0);
            }
        }
    }
    return nux_crv_compat_nbs(n, ribs.data()) == 0;
}

/* Normal field along the rail for one-rail sweeps, fitted spline by
 * spline and carried from one to the next by projection. */
NUX_CURVE *shribs_normal_curve(NUX_CURVE *R1)
{
    double s, e, T[3];
    if (!shribs_domain(R1, &s, &e) || nux_eval1_t(s, R1, T) < 0)
        return nullptr;
    const double ax = std::fabs(T[0]), ay = std::fabs(T[1]), az = std::fabs(T[2]);
    // Picks the tangent's largest component and the next axis, then turns that pair by 90 degrees.
    // The largest component keeps dn away from zero. For T = (0, 0, 1), i is 2 and j is 0, which
    // gives N = (1, 0, 0).
    const int i = (az > ax && az > ay) ? 2 : (ay > ax ? 1 : 0), j = (i + 1) % 3;
    double N[3] = {0.0, 0.0, 0.0};
    const double dn = std::sqrt(T[i] * T[i] + T[j] * T[j]);
    N[i] = -T[j] / dn;
    N[j] = T[i] / dn;
    NUX_CURVE *out = nux_bld_crv(3);
    if (!out)
        return nullptr;
    NUX_SPLINE *bs = R1->bs0;
    for (int k = 0; k < R1->nbs && bs; ++k, bs = bs->next) {
        // Removes from N its part along the tangent at t and keeps the result for the next call.
        // Each normal therefore depends on the one before, which keeps the frame from spinning,
        // and the parameters have to be visited in order along the rail. Fails when the tangent
        // runs along the previous normal.
        auto project = [&](double t) {
            double Tt[3], A[3];
            if (nux_eval1_t(t, bs, Tt) < 0)
                return false;
            shribs_cross(Tt, N, A);
            shribs_cross(A, Tt, N);
            return shribs_unit(N);
        };
        const double t0 = *bs->node0->t, t1 = *bs->noden->t;
        NUX_SPLINE *cp = nux_bld_bskn(bs, 3, nullptr, nullptr, bs->ctype, 0, 0, NUX_tol_knot);
        if (!cp || !project(t0)) {
            if (cp)
                nux_delete(&cp);
            shribs_free(out);
            return nullptr;
        }
        // Collected before any knot is added, so that the walk does not meet its own new knots.
        // Knots 0, 1, 3 give 0.5 and 2; repeated knots have no span between them and add nothing.
        std::vector<double> mids;
        for (NUX_CNODE *nd = cp->node0; nd && nd != cp->noden; nd = nd->next)
            if (*nd->next->t > *nd->t)
                mids.push_back(0.5 * (*nd->t + *nd->next->t));
        for (double x : mids)
            nux_bs_add_kn(x, 1, cp);
        std::vector<double> ts, Ns;
        NUX_HAZE1 it;
        nux_haze_bs_init(cp, 10 * cp->m, &it, 2);
        bool ok = true;
        while (ok && nux_haze_bs(&it) != 0) {
            ok = project(it.t);
            ts.push_back(it.t);
            Ns.insert(Ns.end(), N, N + 3);
        }
        int st = 0;
        NUX_MVLS *ls = ok ? nux_mvls_ob(cp, 1, &st) : nullptr;
        if (ls && !st)
            nux_mvls_fix(ls, &st);
        ok = ok && ls && !st;
        const double tol = (t1 - t0) * NUX_tol_knot;
        for (size_t q = 0; ok && q < ts.size(); ++q) {
            const double t[1] = {ts[q]};
            st = 0;
            // The ends are hard conditions so that the fitted curve takes exactly the normals
            // carried to the spline's ends; the points between them only pull on the fit.
            if (std::fabs(ts[q] - t0) <= tol || std::fabs(ts[q] - t1) <= tol)
                nux_mvls_at_pt_h(ls, &Ns[3 * q], 0, t, &st);
            else
                nux_mvls_at_pt_s(ls, &Ns[3 * q], 0, t, 1.0, &st);
            // A status of 1 is tolerated; only 2 and above stop the fit.
            ok = st < 2;
        }
        if (ok) {
            st = 0;
            nux_mvls_solve(ls, &st);
            ok = st == 0;
        }
        nux_mvls_db(&ls, nullptr);
        if (!ok) {
            nux_delete(&cp);
            shribs_free(out);
            return nullptr;
        }
        nux_crv_app_bs(out, cp);
    }
    return out;
}

/* A section: a rib in space with its rail parameter. */
struct ShribsSec {
    double x;
    // Given ribs are borrowed from the sweep's list, and a closed rail uses the first one twice.
    // Sections made at corners own their curve, and the entry point tells them apart by comparing
    // pointers.
    NUX_CURVE *rib;
};

/* The k-th spline of a section in local coordinates of the frame at x. */
NUX_SPLINE *shribs_local_bs(const ShribsSec &s, int k, int side)
{
    // The result is a new spline that the caller deletes; the rib in space is not changed.
    NUX_SPLINE *src = shribs_bs_at(s.rib, k);
    ShribsFrame F;
    if (!src || !shribs_frame(s.x, side, &F))
        return nullptr;
    NUX_SPLINE *cp = nux_bs_copy(src, nullptr, nullptr);
    if (!cp)
        return nullptr;
    shribs_map_bs(cp, [&](const double *P, double *L) { shribs_to_local(F, P, L); });
    return cp;
}

/* Blend of two compatible local splines into out (same layout), weight om
 * on a; weights blend geometrically. */
bool shribs_blend(NUX_SPLINE *out, const NUX_SPLINE *a, const NUX_SPLINE *b, double om)
{
    const bool rat = out->rat != 0;
    // A spline without weights cannot hold a rational result, so this is refused instead of losing
    // the weights.
    if (!rat && (a->rat || (b && b->rat)))
        return false;
    NUX_CNODE *no = out->node0, *na = a->node0, *nb = b ? b->node0 : nullptr;
    for (; no && na; no = no->next, na = na->next, nb = nb ? nb->next : nullptr) {
        if (!no->Pw || !na->Pw)
            continue;
        // Without b, or without a matching point in it, a stands in for both operands and comes
        // out unchanged whatever om is.
        const NUX_CNODE *B = nb && nb->Pw ? nb : na;
        const NUX_SPLINE *bb = nb && nb->Pw ? b : a;
        const double wa = a->rat ? na->Pw[3] : 1.0, wb = bb->rat ? B->Pw[3] : 1.0;
        const double fa = a->rat == -1 ? 1.0 / wa : 1.0, fb = bb->rat == -1 ? 1.0 / wb : 1.0;
        double w = 1.0;
        // Weights 1 and 4 at om = 0.5 give 2. The positions below are blended as real points, with
        // the weights divided out first. Each node is read before it is written, so out may be the
        // same spline as a.
        if (rat)
            w = std::pow(wa, om) * std::pow(wb, 1.0 - om);
        for (int i = 0; i < 3; ++i) {
            const double v = om * na->Pw[i] * fa + (1.0 - om) * B->Pw[i] * fb;
            no->Pw[i] = out->rat == -1 ? v * w : v;
        }
        if (rat)
            no->Pw[3] = w;
    }
    return true;
}

// Falls from 1 at x0 to 0 at x1 with zero slope at both ends, so the blend passes through each
// section without a kink. Over [0, 4] it gives about 0.854 at 1 and 0.5 at 2. x0 and x1 must
// differ.
double shribs_cos2(double x, double x0, double x1)
{
    const double c = std::cos(0.5 * M_PI * (x - x0) / (x1 - x0));
    return c * c;
}

/* Sections with rail corners given their own averaged section. */
bool shribs_corner_sections(NUX_CURVE *R1, NUX_CURVE *R2, std::vector<ShribsSec> &secs, int nbs_rib)
{
    // New sections are held apart until the loop ends, so that each one is blended from the
    // original sections only.
    std::vector<ShribsSec> extra;
    NUX_SPLINE *bs = R1->bs0;
    double s, e;
    if (!shribs_domain(R1, &s, &e))
        return false;
    for (int k = 0; k + 1 < R1->nbs && bs; ++k, bs = bs->next) {
        const double t = *bs->noden->t, len = t - *bs->node0->t;
        bool near = false;
        // A joint that already has a section needs no other.
        for (const ShribsSec &q : secs)
            near = near || std::fabs(q.x - t) <= std::fabs(len) * NUX_tol_knot;
        if (near)
            continue;
        // A joint needs its own section as soon as one of the rails has a corner there; with both
        // smooth, the ordinary blend is enough.
        const bool g1 = nux_q_G1_at_t(R1, t, NUX_tol_parall) == 1 &&
                        (!R2 || nux_q_G1_at_t(R2, t, NUX_tol_parall) == 1);
        if (g1)
            continue;
        int j = 0;
        while (j + 1 < static_cast<int>(secs.size()) && secs[j + 1].x < t)
            ++j;
        // Takes the sections on either side of the joint, which relies on secs being sorted.
        // Before the first or behind the last section both indices are the same and that section
        // is used alone.
        const int j1 = secs[j].x < t && j + 1 < static_cast<int>(secs.size()) ? j + 1 : j;
        ShribsSec ns{t, nux_bld_crv(3)};
        if (!ns.rib)
            return false;
        bool ok = true;
        for (int q = 0; ok && q < nbs_rib; ++q) {
            // Each section is measured in the frame limit that faces the joint: from above for the
            // section before it, from below for the one behind it.
            NUX_SPLINE *L0 = shribs_local_bs(secs[j], q, 1);
            NUX_SPLINE *L1 = shribs_local_bs(secs[j1], q, -1);
            ok = L0 && L1 && nux_bs_compat_eps(L0, 0.01, L1, 0.01) == 0;
            if (ok) {
                const double om = j1 == j ? 1.0 : shribs_cos2(t, secs[j].x, secs[j1].x);
                ok = shribs_blend(L0, L0, L1, om);
            }
            if (ok) {
                ShribsCtx &c = shribs_ctx;
                // A tiny window around the joint makes the frame average the directions on both
                // sides of the corner, so the new section stands between them and both
                // neighbouring patches can end on it.
                c.p = t;
                c.h = (e - s) * 1e-9 + NUX_tol_knot;
                ShribsFrame F;
                ok = shribs_frame(t, 0, &F);
                if (ok)
                    shribs_map_bs(L0, [&](const double *L, double *P) { shribs_to_space(F, L, P); });
            }
            if (L1)
                nux_delete(&L1);
            // The rib takes over L0, so it is deleted here only on failure.
            if (ok)
                nux_crv_app_bs(ns.rib, L0);
            else if (L0)
                nux_delete(&L0);
        }
        if (!ok) {
            shribs_free(ns.rib);
            for (ShribsSec &q : extra)
                shribs_free(q.rib);
            return false;
        }
        extra.push_back(ns);
    }
    secs.insert(secs.end(), extra.begin(), extra.end());
    // The patches look up their sections by order along the rail, so the sorting has to be
    // restored.
    std::stable_sort(secs.begin(), secs.end(), [](const ShribsSec &a, const ShribsSec &b) { return a.x < b.x; });
    return true;
}

/* One patch over rail spline bs1 (rail 2's matching spline bs2 or null)
 * and rib spline index k. With closed ribs on one rail, rib parameter 2 is
 * rail 1 again (back_on_rail1). */
NUX_SURFACE *shribs_patch(NUX_SPLINE *bs1, NUX_SPLINE *bs2, int k, const std::vector<ShribsSec> &secs,
                          bool back_on_rail1)
{
    const double u0 = *bs1->node0->t, u1 = *bs1->noden->t, slack = 1e-5;
    const int ns = static_cast<int>(secs.size());
    // Finds the last section at or before the patch and the first at or behind it. With sections
    // at 0, 2, 5 and 9, a patch over [3, 4] uses those at 2 and 5. Where none lies beyond an end,
    // the outermost section is used.
    int jlo = 0, jhi = ns - 1;
    for (int j = 0; j < ns; ++j)
        if (secs[j].x <= u0 + slack)
            jlo = j;
    for (int j = ns - 1; j >= 0; --j)
        if (secs[j].x >= u1 - slack)
            jhi = j;
    if (jhi < jlo)
        jhi = jlo;
    ShribsCtx &c = shribs_ctx;
    // With p in the middle and no window, every frame taken left of it is a limit from above and
    // every one right of it a limit from below, so a corner at the patch's end does not leak in
    // from the next patch.
    c.p = 0.5 * (u0 + u1);
    c.h = 0.0;
    std::vector<NUX_SPLINE *> L;
    std::vector<double> xs;
    bool ok = true;
    for (int j = jlo; ok && j <= jhi; ++j) {
        NUX_SPLINE *l = shribs_local_bs(secs[j], k, 0);
        ok = l != nullptr;
        if (ok) {
            L.push_back(l);
            xs.push_back(secs[j].x);
        }
    }
    // One pass is not enough: L[1] is matched before the knots of L[2] have reached L[0]. The
    // second pass hands the collected knots on to all of them.
    for (int pass = 0; ok && pass < 2; ++pass)
        for (size_t j = 1; ok && j < L.size(); ++j)
            ok = nux_bs_compat_eps(L[0], 0.01, L[j], 0.01) == 0;
    /* Rail weight functions on the rib splines that start or end at a rail. */
    NUX_SPLINE *w1 = ok && bs1->rat ? nux_bs_w(bs1) : nullptr;
    NUX_SPLINE *w2 = ok && bs2 && bs2->rat ? nux_bs_w(bs2) : nullptr;
    /* The rib's end at 2 takes rail 1's weights too, or the last row would
     * leave the rail between its joints and part from the first row it is
     * twinned with. */
    if (ok && !bs2 && back_on_rail1 && bs1->rat)
        w2 = nux_bs_w(bs1);
    double v0 = 0.0, v1 = 0.0;
    if (ok) {
        v0 = *L[0]->node0->t;
        v1 = *L[0]->noden->t;
    }
    // Relies on the rib layout made earlier, with rail 1 at 1 and rail 2 at 2. A rib spline over
    // [0, 1] gets no weights at its start and those of rail 1 at its end.
    auto rail_w = [&](double v) -> NUX_SPLINE * {
        if (std::fabs(v - 1.0) <= slack)
            return w1;
        if (std::fabs(v - 2.0) <= slack)
            return w2;
        return nullptr;
    };
    NUX_SPLINE *wa = rail_w(v0), *wb = rail_w(v1);
    const bool rat = ok && (L[0]->rat != 0 || wa || wb);
    // One rational section or rail makes the whole patch rational, and blending and stacking need
    // the same kind of spline throughout.
    if (ok && rat)
        for (NUX_SPLINE *l : L)
            if (!l->rat)
                nux_bs_make_rat(l);
    NUX_SURFACE *srf = ok ? nux_bld_srf_uv_bs(3, bs1, L[0]) : nullptr;
    NUX_SPLINE *col = nullptr;
    const int nv = ok ? shribs_ncp(L[0]) : 0, cd = rat ? 4 : 3;
    // A curve on the rail spline's knots whose points each hold a whole row of the patch: 4 rib
    // points with 4 coordinates make 16 numbers. One least-squares fit then solves all rows
    // together.
    if (srf)
        col = nux_bld_bskn(bs1, nv * cd, nullptr, nullptr, bs1->ctype, 0, 0, NUX_tol_knot);
    ok = srf && col;
    NUX_SPLINE *tmp = ok ? nux_bs_copy(L[0], nullptr, nullptr) : nullptr;
    /* Stacked homogeneous control points of the section at x. */
    auto section = [&](double x, std::vector<double> &out) {
        int j = 0;
        const int nl = static_cast<int>(L.size());
        double om = 1.0;
        // Outside the range of the sections the nearest one is used unblended; inside it, the two
        // neighbours are mixed by the cosine weight.
        if (nl > 1 && x > xs[0]) {
            if (x >= xs[nl - 1]) {
                j = nl - 1;
            } else {
                nux_V_find_span(&j, x, xs.data(), nl);
                j = std::max(0, std::min(j, nl - 2));
                om = shribs_cos2(x, xs[j], xs[j + 1]);
            }
        }
        if (!shribs_blend(tmp, L[j], j + 1 < nl && om < 1.0 ? L[j + 1] : nullptr, om))
            return false;
        ShribsFrame F;
        if (!shribs_frame(x, 0, &F))
            return false;
        // The blended shape is put back into space with the frame at x itself, which makes it
        // follow the rail.
        shribs_map_bs(tmp, [&](const double *Lp, double *P) { shribs_to_space(F, Lp, P); });
        if (rat) {
            // An end that does not lie on a rail keeps the weight 1.
            double a = 1.0, b = 1.0;
            if (wa)
                nux_eval1_0(x, wa, &a);
            if (wb)
                nux_eval1_0(x, wb, &b);
            if (wa || wb)
                nux_bs_wtab(tmp, a, b);
            // The fit works on homogeneous coordinates, in which a rational surface is linear in
            // its control points.
            nux_bs_to_hom(tmp);
        }
        out.clear();
        for (NUX_CNODE *nd = tmp->node0; nd && static_cast<int>(out.size()) < nv * cd; nd = nd->next)
            if (nd->Pw)
                out.insert(out.end(), nd->Pw, nd->Pw + cd);
        // tmp is used again for the next x. The conversion changed its form, so the flag goes back
        // to the form the blend writes.
        if (rat)
            tmp->rat = L[0]->rat;
        // A row of the wrong length would shift every coordinate in the fit, so it counts as a
        // failure.
        return static_cast<int>(out.size()) == nv * cd;
    };
    int st = 0;
    NUX_MVLS *ls = ok ? nux_mvls_ob(col, 1, &st) : nullptr;
    if (ls && !st)
        nux_mvls_fix(ls, &st);
    ok = ok && ls && !st;
    std::vector<double> S;
    auto hard = [&](double x) {
        const double t[1] = {x};
        int s2 = 0;
        if (!section(x, S))
            return false;
        nux_mvls_at_pt_h(ls, S.data(), 0, t, &s2);
        return s2 < 2;
    };
    auto soft = [&](double x, double w) {
        const double t[1] = {x};
        int s2 = 0;
        if (!section(x, S))
            return false;
        nux_mvls_at_pt_s(ls, S.data(), 0, t, w, &s2);
        return s2 < 2;
    };
    // Both ends are hard conditions, so the patch meets its end sections exactly.
    if (ok)
        ok = hard(u0) && hard(u1);
    if (ok) {
        /* first and last knot spans of the rail spline */
        double k1 = u1, kl = u0;
        for (NUX_CNODE *nd = bs1->node0; nd && nd != bs1->noden; nd = nd->next)
            if (*nd->next->t > *nd->t) {
                k1 = std::min(k1, *nd->next->t);
                kl = std::max(kl, *nd->t);
            }
        for (size_t j = 0; ok && j < xs.size(); ++j) {
            const double x = xs[j];
            if (x <= u0 + slack || x >= u1 - slack)
                continue;
            // Inner sections are met exactly unless they lie within a tenth of the outer knot span
            // from an end; there a second hard condition would crowd the one at the end, so they
            // only pull with weight 2. With knots 0, 4, 10 this concerns x below 0.4 and above
            // 9.4.
            if (x < u0 + 0.1 * (k1 - u0) || x > u1 - 0.1 * (u1 - kl))
                ok = soft(x, 2.0);
            else
                ok = hard(x);
        }
    }
    if (ok) {
        NUX_HAZE1 it;
        nux_haze_bs_init(col, bs1->m + 1, &it, 1);
        // Samples between the sections keep the surface close to the blended shape, with half the
        // weight of the ribs near the ends.
        while (ok && nux_haze_bs(&it) != 0)
            ok = soft(it.t, 1.0);
    }
    if (ok) {
        st = 0;
        nux_mvls_solve(ls, &st);
        ok = st == 0;
    }
    nux_mvls_db(&ls, nullptr);
    if (ok) {
        if (rat) {
            // The fitted values are homogeneous, so the surface has to be marked as such before
            // the nodes are filled and converted back.
            srf->ratu = srf->ratv = -1;
        }
        NUX_SNODE *ru = srf->node0;
        NUX_CNODE *cn = col->node0;
        // Point i of the fitted curve is row i of the surface, and its numbers are unpacked along
        // v in groups of cd.
        for (int i = 0; ru && cn && i < shribs_ncp(bs1); ++i, ru = ru->unext, cn = cn->next) {
            NUX_SNODE *nd = ru;
            for (int j = 0; nd && j < nv; ++j, nd = nd->vnext)
                for (int q = 0; q < cd; ++q)
                    nd->Pw[q] = cn->Pw[j * cd + q];
        }
        if (rat)
            nux_srf_to_real(srf);
    } else if (srf) {
        nux_delete(&srf);
    }
    for (NUX_SPLINE *l : L)
        nux_delete(&l);
    for (NUX_SPLINE **p : {&w1, &w2, &col, &tmp})
        if (*p)
            nux_delete(p);
    return srf;
}

// Valid for i from 0 to 3. As used below, side 0 is the rib spline's start, 1 the rail spline's
// end, 2 the rib spline's end and 3 the rail spline's start.
NUX_TEDGE *shribs_side(NUX_FACE *f, int i)
{
    NUX_TEDGE *te = f->ob->te0;
    for (int k = 0; k < i; ++k)
        te = te->next;
    return te;
}

/* Later side te shares the earlier side tw's 3D curve. */
void shribs_share(NUX_TEDGE *te, NUX_TEDGE *tw)
{
    if (te->edge)
        nux_delete(&te->edge);
    // Neighbouring faces run along their common edge in opposite directions, so this side's
    // parameter curve is turned to follow the shared 3D curve and the side is marked as reversed.
    nux_crv_rev_par(static_cast<NUX_CURVE *>(te->pedge));
    te->revedge = 1;
    te->twin = tw;
    tw->twin = te;
}

// Makes one patch and face for each pair of rail spline and rib spline, sews it to the faces
// already there and links all faces into a shell. Null on failure, with the faces deleted; the
// sections stay with the caller, which also has to free any corner sections added to secs.
NUX_SHELL *shribs_build(NUX_CURVE *R1, NUX_CURVE *R2, std::vector<ShribsSec> &secs, bool ribs_closed)
{
    const int nbs_rib = secs[0].rib->nbs;
    if (!shribs_corner_sections(R1, R2, secs, nbs_rib))
        return nullptr;
    const int nr = R1->nbs;
    const bool rail_closed = nux_get_form_crv(R1) != 0;
    std::vector<NUX_FACE *> faces(static_cast<size_t>(nr) * nbs_rib, nullptr);
    bool ok = true;
    NUX_SPLINE *b1 = R1->bs0, *b2 = R2 ? R2->bs0 : nullptr;
    for (int i = 0; ok && i < nr; ++i, b1 = b1->next, b2 = b2 ? b2->next : nullptr) {
        for (int k = 0; ok && k < nbs_rib; ++k) {
            NUX_SURFACE *srf = shribs_patch(b1, b2, k, secs, ribs_closed && !R2);
            NUX_BOUNDARY *bnd = srf ? nux_bld_srf_bnd(srf, 0) : nullptr;
            ok = bnd != nullptr;
            if (!ok) {
                if (srf)
                    nux_delete(&srf);
                break;
            }
            NUX_FACE *f = nux_bld_face(nullptr, nullptr, nullptr, srf, 0, 0, bnd);
            bnd->owner = f;
            faces[static_cast<size_t>(i) * nbs_rib + k] = f;
            // All twins are cleared before any side is shared. A closed rail or rib made of one
            // spline joins two sides of the same face, and clearing inside the next loop would
            // wipe a link just made.
            for (int side = 0; side < 4; ++side) {
                NUX_TEDGE *te = shribs_side(f, side);
                te->twin = nullptr;
            }
            for (int side = 0; side < 4; ++side) {
                NUX_TEDGE *te = shribs_side(f, side);
                NUX_FACE *other = nullptr;
                int oside = 0;
                // Faces lie in the array row by row along the rail. With 3 rib splines, the face
                // at i = 2, k = 1 has index 7; its side 3 joins side 1 of face 4 and its side 0
                // joins side 2 of face 6. The other two cases close the sweep around a closed rail
                // or closed ribs.
                if (side == 3 && i > 0) {
                    other = faces[static_cast<size_t>(i - 1) * nbs_rib + k];
                    oside = 1;
                } else if (side == 1 && rail_closed && i == nr - 1) {
                    other = faces[k];
                    oside = 3;
                } else if (side == 0 && k > 0) {
                    other = faces[static_cast<size_t>(i) * nbs_rib + k - 1];
                    oside = 2;
                } else if (side == 2 && ribs_closed && k == nbs_rib - 1) {
                    other = faces[static_cast<size_t>(i) * nbs_rib];
                    oside = 0;
                }
                if (other)
                    shribs_share(te, shribs_side(other, oside));
                else
                    nux_bnd_add_e(side, bnd, srf);
            }
        }
    }
    NUX_FACE *f0 = nullptr;
    for (NUX_FACE *f : faces) {
        if (!f)
            continue;
        // After a failure the faces finished so far are deleted and not linked.
        if (!ok) {
            nux_db_face(&f);
            continue;
        }
        if (!f0) {
            f0 = f;
        } else {
            f->next = f0;
            f->prev = f0->prev;
            f0->prev->next = f;
            f0->prev = f;
        }
    }
    if (!ok || !f0)
        return nullptr;
    NUX_SHELL *sh = nux_bld_sh(nullptr, nullptr, nullptr, 0, f0);
    if (!sh) {
        nux_db_face_l(&f0);
        return nullptr;
    }
    nux_sh_set_outer(sh);
    return sh;
}

} // namespace

extern "C" {

// Builds the shell, or returns null. A null rail2 asks for a sweep on one rail. Cuts and reversals
// are made on copies, so the caller keeps its curves. status may be null; it gets 1 when only one
// of the rails is closed, 2 when rail 2 misses a rib after the first, and 3 when the rails'
// tangents at the first rib are nearly perpendicular. Other failures, such as a rib that misses
// rail 1, leave it at 0, so success has to be read from the returned pointer.
NUX_SHELL *nux_sh_ribs_2rail(NUX_CURVE *rail, NUX_CURVE *rail2, int n, NUX_CURVE **ribs_in, int *status)
{
    int dummy = 0;
    int &stat = status ? *status : dummy;
    stat = 0;
    if (!rail || n < 1 || !ribs_in)
        return nullptr;
    for (int i = 0; i < n; ++i)
        if (!ribs_in[i])
            return nullptr;
    const double tol = 100.0 * NUX_tol_dist;
    if (rail2 && ((nux_get_form_crv(rail) != 0) != (nux_get_form_crv(rail2) != 0))) {
        stat = 1;
        return nullptr;
    }
    std::vector<double> a(n), c(n), b(n, 0.0), d(n, 0.0);
    for (int i = 0; i < n; ++i)
        if (!shribs_meet(rail, ribs_in[i], tol, &a[i], &c[i]))
            return nullptr;
    std::vector<int> idx(n);
    for (int i = 0; i < n; ++i)
        idx[i] = i;
    // Only the index list is used for the new order; a, c and the rib copies are then all taken
    // through it, so that entry i keeps describing the same rib.
    nux_heap_sort_dk(a.data(), idx.data(), n);
    std::vector<NUX_CURVE *> ribs(n, nullptr);
    {
        std::vector<double> a2(n), c2(n);
        for (int i = 0; i < n; ++i) {
            a2[i] = a[idx[i]];
            c2[i] = c[idx[i]];
        }
        a.swap(a2);
        c.swap(c2);
    }
    const bool closed = nux_get_form_crv(rail) != 0;
    // A closed rail is made to start at the first rib. With domain [0, 10] and ribs at 3 and 8 it
    // then runs over [3, 13], and both parameters remain valid.
    NUX_CURVE *R1 = closed ? shribs_reseam(rail, a[0]) : nux_crv_copy(rail, nullptr);
    NUX_CURVE *R2 = nullptr, *normal = nullptr;
    NUX_SHELL *shell = nullptr;
    std::vector<ShribsSec> secs;
    // Every early return goes through here. The pointers are null until they own something, so it
    // works at any stage, and it returns whatever shell has been built by then. Clearing the
    // context keeps pointers to freed curves from outliving the call.
    auto cleanup = [&]() {
        shribs_free(R1);
        shribs_free(R2);
        shribs_free(normal);
        for (NUX_CURVE *&r : ribs)
            shribs_free(r);
        shribs_ctx = ShribsCtx();
        return shell;
    };
    if (!R1)
        return cleanup();
    for (int i = 0; i < n; ++i) {
        ribs[i] = nux_crv_copy(ribs_in[idx[i]], nullptr);
        if (!ribs[i])
            return cleanup();
    }
    if (rail2) {
        // The first rib alone decides where rail 2 starts and which way it runs, so it is met
        // before the others.
        if (!shribs_meet(rail2, ribs[0], tol, &b[0], &d[0]))
            return cleanup();
        double T1[3], T2[3];
        if (nux_eval1_t(a[0], R1, T1) < 0 || nux_eval1_t(b[0], rail2, T2) < 0)
            return cleanup();
        const double dt = shribs_dot(T1, T2);
        // With tangents this close to a right angle, the sign of the product does not tell
        // reliably whether the rails run the same way.
        if (dt >= -0.01 && dt <= 0.01) {
            stat = 3;
            return cleanup();
        }
        R2 = closed ? shribs_reseam(rail2, b[0]) : nux_crv_copy(rail2, nullptr);
        if (!R2)
            return cleanup();
        if (dt < -0.01) {
            nux_crv_rev_dir(R2);
            b[0] = -b[0];
        }
        // The other ribs are met against the copy that has already been moved and turned, so their
        // parameters need no further correction.
        for (int i = 1; i < n; ++i)
            if (!shribs_meet(R2, ribs[i], tol, &b[i], &d[i])) {
                stat = 2;
                return cleanup();
            }
        if (!shribs_compat_rails(R1, R2, a, b))
            return cleanup();
    }
    // Has to come before the sections are collected, because it can replace the rib curves whose
    // pointers they hold.
    if (!shribs_prep_ribs(ribs, c, d, a, R1, rail2 != nullptr))
        return cleanup();
    ShribsCtx &ctx = shribs_ctx;
    ctx = ShribsCtx();
    ctx.r1 = R1;
    if (rail2) {
        ctx.mode = 2;
        ctx.c2 = R2;
    } else {
        normal = shribs_normal_curve(R1);
        if (!normal)
            return cleanup();
        ctx.mode = 1;
        ctx.c2 = normal;
    }
    for (int i = 0; i < n; ++i)
        secs.push_back(ShribsSec{a[i], ribs[i]});
    if (closed) {
        double s, e;
        if (!shribs_domain(R1, &s, &e))
            return cleanup();
        // The first rib is used again at the far end of a closed rail, so the sweep comes back to
        // the shape it began with.
        secs.push_back(ShribsSec{e, ribs[0]});
    }
    const bool ribs_closed = nux_get_form_crv(ribs[0]) != 0;
    shell = shribs_build(R1, R2, secs, ribs_closed);
    /* extra corner sections own their curves */
    for (ShribsSec &s : secs) {
        // A section whose curve is in the rib list is freed with that list; freeing it here as
        // well would delete it twice.
        bool mine = true;
        for (NUX_CURVE *r : ribs)
            mine = mine && s.rib != r;
        if (mine)
            shribs_free(s.rib);
    }
    return cleanup();
}

} // extern "C"
