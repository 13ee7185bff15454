/* Point-set neighbourhoods, the principal-axes base plane, and point,
 * normal and direction answers on local cubic fits of a measured cloud. */
#include "NurbsKernel/C/fitting/nux_pset.h"
#include "NurbsKernel/C/fitting/nux_psetnear.h"

#include <algorithm>
#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/fitting/nux_ffb.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"

namespace {

// Both gatherers, pset_near_pt and PsetNearIndex::near_pt, compare against this same count, so
// that the indexed search recentres in exactly the cases the plain scan does.
const int pset_recentre_below = 25;

double pset_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void pset_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

double pset_dist(const double *a, const double *b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

/* Neighbourhood being filled: nearest first, equal distances in arrival
 * order, the farthest dropped when full. */
struct PsetNear {
    // The caller's array, with room for NUX_PSET_NEAR_MAX pointers. It is filled in step with d
    // and points at the set's own coordinates, which are not copied.
    double **nb;
    double d[NUX_PSET_NEAR_MAX];
    int n = 0;
    explicit PsetNear(double **out) : nb(out) {}
    void insert(double *P, double dist)
    {
        // When full, a point exactly as far as the last one kept is refused, so among equals the
        // earlier arrival stays.
        if (n == NUX_PSET_NEAR_MAX && !(dist < d[n - 1]))
            return;
        // When full, the walk starts on the last slot, so the shift overwrites the farthest point.
        // The strict comparison stops behind equals: inserting 2 into {1, 2, 3} moves only the 3
        // and gives {1, 2, 2, 3}, the new 2 third.
        int at = n < NUX_PSET_NEAR_MAX ? n : NUX_PSET_NEAR_MAX - 1;
        while (at > 0 && d[at - 1] > dist) {
            if (at < NUX_PSET_NEAR_MAX) {
                d[at] = d[at - 1];
                nb[at] = nb[at - 1];
            }
            --at;
        }
        d[at] = dist;
        nb[at] = P;
        if (n < NUX_PSET_NEAR_MAX)
            ++n;
    }
};

// One pass that answers two things: the points within r, and the nearest point of the whole set
// even when it lies beyond r. The second is what lets pset_near_pt recentre when nothing was in
// reach. set must not be null.
int pset_near_once(NUX_CP_LIST *set, const double *Q, double r, double **nb, double **nearest)
{
    PsetNear N(nb);
    double best = -1.0;
    *nearest = nullptr;
    for (NUX_CPOINT *c = set->cp1; c; c = c->next) {
        const double d = pset_dist(c->P, Q);
        if (best < 0.0 || d < best) {
            best = d;
            *nearest = c->P;
        }
        if (d <= r)
            N.insert(c->P, d);
        // The list ends at cpn, whether or not that node has a next; the other walks over a set
        // stop the same way.
        if (c == set->cpn)
            break;
    }
    return N.n;
}

int pset_count(const NUX_CP_LIST *set)
{
    int n = 0;
    for (const NUX_CPOINT *c = set ? set->cp1 : nullptr; c; c = c->next) {
        ++n;
        if (c == set->cpn)
            break;
    }
    return n;
}

/* A surface record at (u, v) within the surface's domain. */
struct PsetState {
    // s.box is set to this object's own box array, so a copy would still refer to the original's.
    // The record is therefore handed on by reference. node0 and noden must exist before
    // construction.
    NUX_SRF_PT_STATE s{};
    double box[4];
    explicit PsetState(NUX_SURFACE *srf)
    {
        s.srf = srf;
        box[0] = *srf->node0->u;
        box[1] = *srf->node0->v;
        box[2] = *srf->noden->u;
        box[3] = *srf->noden->v;
        s.box = box;
    }
    // The new (u, v) is stored before the evaluation. After a false answer the point, derivatives
    // and normal may no longer belong to it, and the state should not be used until another call
    // succeeds.
    bool at(double u, double v)
    {
        s.uv[0] = u;
        s.uv[1] = v;
        if (nux_eval2_1normal(u, v, s.srf, 1, s.S, s.Su, s.Sv, s.N) < 0)
            return false;
        return true;
    }
};

/* Newton steps of the ray Q + s D towards the surface from the state's
 * (u, v): the step count when two successive hits agree within acc, 0
 * when not converged, -1 the ray parallel to the tangent plane, -2 no
 * step. */
int pset_ray_it(PsetState &st, const double *Q, const double *D, double acc)
{
    double prev[3] = {0, 0, 0};
    for (int it = 1; it <= 16; ++it) {
        /* the hit of the ray on the tangent plane */
        const double dn = pset_dot(D, st.s.N);
        // dn also scales with the length of D, so a very short direction is reported as parallel
        // too.
        if (std::fabs(dn) < NUX_tol_mach)
            return -1;
        const double w[3] = {st.s.S[0] - Q[0], st.s.S[1] - Q[1], st.s.S[2] - Q[2]};
        // With Q = (0, 0, 5), D = (0, 0, -1), S = (1, 0, 0) and N = (0, 0, 1), dn is -1 and w is
        // (1, 0, -5), which gives s = 5 and the hit H = (0, 0, 0).
        const double s = pset_dot(w, st.s.N) / dn;
        const double H[3] = {Q[0] + s * D[0], Q[1] + s * D[1], Q[2] + s * D[2]};
        // The first round has no earlier hit; comparing with the zeros in prev could pass for
        // convergence when the ray meets the origin. On success the state keeps the (u, v) of the
        // last step, which ray_srf_pt_normal reads back.
        if (it > 1 && pset_dist(H, prev) <= acc)
            return it;
        for (int c = 0; c < 3; ++c)
            prev[c] = H[c];
        /* (du, dv) with Su du + Sv dv = H - S in the tangent plane */
        const double r[3] = {H[0] - st.s.S[0], H[1] - st.s.S[1], H[2] - st.s.S[2]};
        const double a = pset_dot(st.s.Su, st.s.Su), b = pset_dot(st.s.Su, st.s.Sv),
                     c = pset_dot(st.s.Sv, st.s.Sv);
        // The two unknowns come from the 2 by 2 normal equations by Cramer's rule. The determinant
        // vanishes when Su and Sv are parallel or one of them is zero; the negated test also stops
        // on NaN.
        const double det = a * c - b * b;
        if (!(std::fabs(det) > NUX_tol_mach))
            return -2;
        const double ru = pset_dot(r, st.s.Su), rv = pset_dot(r, st.s.Sv);
        const double duv[2] = {(c * ru - b * rv) / det, (a * rv - b * ru) / det};
        double uv[2] = {st.s.uv[0], st.s.uv[1]};
        nux_set_duv(uv, duv, st.box, st.s.srf);
        if (!st.at(uv[0], uv[1]))
            return -2;
    }
    return 0;
}

// Scales a to length one in place. A vector that is too short, or holds NaN, is left as it was and
// answered with false, so the caller can put in a substitute.
bool pset_unit(double *a)
{
    const double n = std::sqrt(pset_dot(a, a));
    if (!(n > NUX_tol_mach))
        return false;
    for (int c = 0; c < 3; ++c)
        a[c] /= n;
    return true;
}

/* Base plane and cubic fit over a neighbourhood; 1 no plane, 2 no fit. */
int pset_local_fit(double **nb, int n, const double *R, const double *hint, double tol,
                   double smooth, NUX_SURFACE **out)
{
    *out = nullptr;
    NUX_SURFACE *plane = nullptr;
    // The neighbourhood goes in as a single group, with margin 0. R stretches the plane so that
    // the query point lies well inside it, and hint settles which way its normal points.
    if (plane_from_points(1, &n, &nb, R, hint, 0.0, &plane) != 0 || !plane)
        return 1;
    const int r = nux_srf_cub_from_pt_set(n, nb, tol, smooth, 1.0, plane, out);
    nux_delete(&plane);
    if (r != 0 || !*out) {
        // A surface left behind by a failed fit is released here, so the caller has one to delete
        // only after a return of 0.
        if (*out)
            nux_delete(out);
        return 2;
    }
    return 0;
}

/* Neighbourhood gathered by near (2 points or fewer: no), then the base
 * plane and cubic fit; codes: 0, -1 thin data, 1 no plane, 2 no fit. */
template <class Near>
int pset_query_fit(NUX_CP_LIST *set, Near near, const double *R, const double *hint, double tol,
                   double smooth, NUX_SURFACE **loc, int count = -1)
{
    // A negative count means that the list has to be walked. Passing a known size saves that walk
    // on repeated queries.
    if (!set || (count < 0 ? pset_count(set) : count) <= 2)
        return -1;
    double *nb[NUX_PSET_NEAR_MAX];
    const int n = near(nb);
    if (n <= 2)
        return -1;
    return pset_local_fit(nb, n, R, hint, tol, smooth, loc);
}

/* The point query on the local fit of the neighbourhood near gathers
 * (count: the set's size when known, else -1). */
template <class Near>
int pset_pt_normal_on_fit(NUX_CP_LIST *set, Near near, int count, const double *Q,
                          const double *hint, double tol, double smooth, double *P, double *N)
{
    NUX_SURFACE *loc = nullptr;
    const int f = pset_query_fit(set, near, Q, hint, tol, smooth, &loc, count);
    // Thin data becomes 1, no plane 2 and no fit 3. The curve and ray queries number the same
    // failures differently, so these codes cannot be shared between them.
    if (f)
        return f < 0 ? 1 : (f == 1 ? 2 : 3);
    // The closest-point search starts in the middle of the patch's domain and then moves uv to its
    // answer.
    double uv[2] = {0.5 * (*loc->node0->u + *loc->noden->u), 0.5 * (*loc->node0->v + *loc->noden->v)};
    int err = 0;
    int r = 0;
    if (nux_cls_pt_srf(loc, Q, uv, &err) != 1 || nux_eval2_0normal(uv[0], uv[1], loc, 1, P, N) < 0) {
        r = 4;
    } else {
        const double w[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
        double X[3];
        // For a unit N the length of w x N is how far Q lies off the normal line through P. With w
        // = (0.002, 0, 0.5) and N = (0, 0, 1) it is 0.002, so the answer is 3: the point found is
        // no perpendicular foot. P and N have been written even then.
        pset_cross(w, N, X);
        r = std::sqrt(pset_dot(X, X)) < 0.001 ? 0 : 3;
    }
    nux_delete(&loc);
    return r;
}

// A missing array, or an entry below NUX_tol_dist, selects the default, so a caller can pass zero
// for "not given". The two helpers below follow the same rule.
double pset_radius(const double *a, int i) { return a && a[i] >= NUX_tol_dist ? a[i] : 0.25; }
double pset_tol(const double *a, int i)
{
    return a && a[i] >= NUX_tol_dist ? a[i] : 1000.0 * NUX_tol_dist;
}
double pset_smooth(const double *a, int i) { return a && a[i] >= NUX_tol_dist ? a[i] : 1.0; }

} // namespace

extern "C" {

int pset_near_pt(NUX_CP_LIST *set, const double *Q, double radius, double **nb)
{
    if (!set || !Q || !nb || !set->cp1)
        return 0;
    double *nearest = nullptr;
    const int n = pset_near_once(set, Q, radius, nb, &nearest);
    // For radius 1, ten points with the nearest 0.3 away are gathered again around that nearest
    // point; with the nearest 0.15 away they are kept. A query beside the cloud thus still gets a
    // neighbourhood. The second pass refills nb from the front, and its count replaces the first.
    if (n >= pset_recentre_below || !nearest || pset_dist(nearest, Q) <= 0.2 * radius)
        return n;
    double *again = nullptr;
    return pset_near_once(set, nearest, radius, nb, &again);
}

int pset_near_crv(NUX_CP_LIST *set, NUX_CURVE *crv, double radius, double **nb)
{
    if (!set || !crv || !nb)
        return 0;
    nux_mmbox *box = nux_box(crv);
    PsetNear N(nb);
    for (NUX_CPOINT *c = set->cp1; c; c = c->next) {
        // The box test spares far points the costly projection onto the curve; it takes the
        // squared radius. Without a box every point is projected.
        if (!box || nux_box_pt_eps2(box, c->P, radius * radius, 3)) {
            double t = 0.0, C[3];
            int err = 0;
            // A point whose projection or evaluation fails is passed over and does not end the
            // search.
            if (nux_cls_nrm_crv(crv, c->P, c->P, &t, &err) == 1 && nux_eval1_0(t, crv, C) >= 0) {
                const double d = pset_dist(C, c->P);
                if (d <= radius)
                    N.insert(c->P, d);
            }
        }
        if (c == set->cpn)
            break;
    }
    return N.n;
}

int pset_near_ray(NUX_CP_LIST *set, const double *Q, const double *D, double radius, double **nb)
{
    if (!set || !Q || !D || !nb)
        return 0;
    PsetNear N(nb);
    for (NUX_CPOINT *c = set->cp1; c; c = c->next) {
        const double w[3] = {c->P[0] - Q[0], c->P[1] - Q[1], c->P[2] - Q[2]};
        // D must be a unit vector for F to be the foot of the perpendicular. s is not limited to
        // positive values, so points behind Q count too: for Q at the origin and D = (0, 0, 1),
        // the point (0.1, 0, -3) has distance 0.1.
        const double s = pset_dot(w, D);
        const double F[3] = {Q[0] + s * D[0], Q[1] + s * D[1], Q[2] + s * D[2]};
        const double d = pset_dist(c->P, F);
        if (d <= radius)
            N.insert(c->P, d);
        if (c == set->cpn)
            break;
    }
    return N.n;
}

// Pools all groups, len[a] points in group a, and lays a rectangle through their centroid along
// the two directions of widest spread. R and hint may be null, and a negative margin selects 5
// percent. Returns 0 with a surface the caller must delete, or 1 with *out null.
int plane_from_points(int n, const int *len, double **const *pts, const double *R,
                      const double *hint, double margin, NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!out || n <= 0 || !len || !pts)
        return 1;
    if (margin < 0.0)
        margin = 0.05;
    double c[3] = {0, 0, 0};
    int m = 0;
    for (int a = 0; a < n; ++a)
        for (int i = 0; i < len[a]; ++i, ++m)
            for (int k = 0; k < 3; ++k)
                c[k] += pts[a][i][k];
    if (m == 0)
        return 1;
    for (double &x : c)
        x /= m;
    // Count, first moments, squares, then the products yz, xz and xy. The first moments stay zero
    // because the offsets are taken from the centroid.
    double mmt[10] = {(double)m, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int a = 0; a < n; ++a)
        for (int i = 0; i < len[a]; ++i) {
            const double dx = pts[a][i][0] - c[0], dy = pts[a][i][1] - c[1], dz = pts[a][i][2] - c[2];
            mmt[4] += dx * dx;
            mmt[5] += dy * dy;
            mmt[6] += dz * dz;
            mmt[7] += dy * dz;
            mmt[8] += dx * dz;
            mmt[9] += dx * dy;
        }
    double ax[3][3], mo[3];
    int st = 0;
    nux_mmt_prax3_std(mmt, c, c, NUX_tol_mach, ax[0], ax[1], ax[2], &mo[0], &mo[1], &mo[2], &st);
    if (st != 0)
        return 1;
    /* spread along an axis from the moments of inertia */
    double spread[3];
    // Each moment sums the squares along the other two axes, so this combination leaves twice the
    // sum along axis i. Sums of squares 9, 4 and 1 give moments 5, 10 and 13, and spreads 18, 8
    // and 2.
    for (int i = 0; i < 3; ++i)
        spread[i] = mo[(i + 1) % 3] + mo[(i + 2) % 3] - mo[i];
    int order[3] = {0, 1, 2};
    // Sorts the axes by falling spread. The first two span the plane and the thinnest direction is
    // left as its normal.
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (spread[order[j]] > spread[order[i]]) {
                const int t = order[i];
                order[i] = order[j];
                order[j] = t;
            }
    double U[3], V[3];
    for (int k = 0; k < 3; ++k) {
        U[k] = ax[order[0]][k];
        V[k] = ax[order[1]][k];
    }
    if (hint) {
        double W[3];
        // Exchanging U and V reverses U x V without changing the plane. The longer side then runs
        // along v instead of u. Without a hint the side the normal points to is left to the axes.
        pset_cross(U, V, W);
        if (pset_dot(hint, W) < 0.0)
            for (int k = 0; k < 3; ++k) {
                const double t = U[k];
                U[k] = V[k];
                V[k] = t;
            }
    }
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    for (int a = 0; a < n; ++a)
        for (int i = 0; i < len[a]; ++i) {
            const double w[3] = {pts[a][i][0] - c[0], pts[a][i][1] - c[1], pts[a][i][2] - c[2]};
            const double pu = pset_dot(w, U), pv = pset_dot(w, V);
            lo[0] = pu < lo[0] ? pu : lo[0];
            hi[0] = pu > hi[0] ? pu : hi[0];
            lo[1] = pv < lo[1] ? pv : lo[1];
            hi[1] = pv > hi[1] ? pv : hi[1];
        }
    if (R) {
        const double w[3] = {R[0] - c[0], R[1] - c[1], R[2] - c[2]};
        const double r[2] = {pset_dot(w, U), pset_dot(w, V)};
        for (int d = 0; d < 2; ++d) {
            // R must keep 30 percent of the extent between itself and either edge. With the range
            // -5 to 5 the distance is 3: R at 4 moves the upper edge to 7, and R at 7, already
            // outside, moves it to 10.
            const double keep = 0.3 * (hi[d] - lo[d]);
            if (r[d] - lo[d] < keep)
                lo[d] = r[d] - keep;
            else if (hi[d] - r[d] < keep)
                hi[d] = r[d] + keep;
        }
    }
    for (int d = 0; d < 2; ++d) {
        const double g = margin * (hi[d] - lo[d]);
        lo[d] -= g;
        hi[d] += g;
    }
    NUX_SURFACE *s = nux_get_bi_Bez(1, 1, 0, 0, 3);
    if (!s)
        return 1;
    // n2 is the corner diagonal to n0 and n3 the one above it in v, so that nd follows the corners
    // in at once round the rectangle. The end knots are set to the side lengths, which makes a
    // parameter step equal a distance in the plane.
    NUX_SNODE *n0 = s->node0, *n1 = n0->unext, *n3 = n0->vnext, *n2 = n1->vnext;
    const double at[4][2] = {{lo[0], lo[1]}, {hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}};
    NUX_SNODE *nd[4] = {n0, n1, n2, n3};
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < 3; ++k)
            nd[q]->Pw[k] = c[k] + at[q][0] * U[k] + at[q][1] * V[k];
    *n0->u = 0.0;
    *n0->v = 0.0;
    *n2->u = hi[0] - lo[0];
    *n2->v = hi[1] - lo[1];
    s->stype = 1;
    nux_srf_drop_derived(s);
    *out = s;
    return 0;
}

int ray_srf_pt_normal(const double *Q, const double *D, NUX_SURFACE *srf, double acc, double *P,
                      double *N)
{
    if (!Q || !D || !srf || !srf->node0 || !srf->noden)
        return 1;
    // The iteration works to a tenth of the requested accuracy, but no finer than NUX_tol_dist.
    const double a = 0.1 * acc > NUX_tol_dist ? 0.1 * acc : NUX_tol_dist;
    PsetState st(srf);
    const double u0 = st.box[0], v0 = st.box[1], u1 = st.box[2], v1 = st.box[3];
    const double starts[5][2] = {
        {0.5 * (u0 + u1), 0.5 * (v0 + v1)}, {u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
    // The centre is tried first, then the corners, and the first start to converge is taken. Where
    // the ray meets the surface more than once this need not be the hit nearest Q, and a hit
    // behind Q is accepted as well.
    for (const auto &s0 : starts) {
        if (!st.at(s0[0], s0[1]) || pset_ray_it(st, Q, D, a) <= 0)
            continue;
        double Nn[3];
        if (nux_eval2_0normal(st.s.uv[0], st.s.uv[1], srf, 1, P, Nn) < 0)
            continue;
        // The normal is turned to the side D points to; one perpendicular to D keeps its sign.
        const double f = pset_dot(Nn, D) < 0.0 ? -1.0 : 1.0;
        for (int c = 0; c < 3; ++c)
            N[c] = f * Nn[c];
        return 0;
    }
    return 1;
}

int pset_pt_normal_at_pt(NUX_CP_LIST *set, const double *Q, const double *hint, double radius,
                         double tol, double smooth, double *P, double *N)
{
    if (!Q)
        return 1;
    return pset_pt_normal_on_fit(
        set, [&](double **nb) { return pset_near_pt(set, Q, radius, nb); }, -1, Q, hint, tol,
        smooth, P, N);
}

int pset_pt_normal_at_crv(NUX_CP_LIST *set, NUX_CURVE *crv, double radius, double tol,
                          double smooth, double *P, double *N)
{
    if (!crv)
        return 1;
    NUX_SURFACE *loc = nullptr;
    const int f = pset_query_fit(
        set, [&](double **nb) { return pset_near_crv(set, crv, radius, nb); }, nullptr, nullptr,
        tol, smooth, &loc);
    // Here thin data gives 1, no plane 4 and no fit 2, while 3 is left for a curve that yields no
    // usable hit on the fit.
    if (f)
        return f < 0 ? 1 : (f == 1 ? 4 : 2);
    NUX_XCS_HEADER *h = nux_bld_csxh_eps(crv, loc, tol, nullptr);
    int st = 0, r = 3;
    if (h) {
        nux_x_crv_srf_eps(h, &st);
        // Only the first intersection record is used. It hangs on the header, so its parameters
        // must be read before the header is released below.
        NUX_CSXD_EPS *x = h->csxd0;
        double Pc[3], T[3], K[3];
        if (!st && x && nux_eval1_0tk(x->t, crv, 1, Pc, T, K) >= 0 &&
            nux_eval2_0normal(x->uv[0], x->uv[1], loc, 1, P, N) >= 0) {
            // The plane was built without a hint, so the normal's sign is arbitrary until it is
            // turned along the curve's tangent.
            if (pset_dot(N, T) < 0.0)
                for (int c = 0; c < 3; ++c)
                    N[c] = -N[c];
            r = 0;
        }
        nux_db_csxh_eps(&h);
    }
    nux_delete(&loc);
    return r;
}

int pset_pt_normal_at_ray(NUX_CP_LIST *set, const double *Q, const double *D, double radius,
                          double tol, double smooth, double *P, double *N)
{
    if (!Q || !D)
        return 1;
    NUX_SURFACE *loc = nullptr;
    const int f = pset_query_fit(
        set, [&](double **nb) { return pset_near_ray(set, Q, D, radius, nb); }, nullptr, nullptr,
        tol, smooth, &loc);
    if (f)
        return f < 0 ? 1 : (f == 1 ? 4 : 2);
    // Every failure of the ray search is folded into code 3. P and N are copied values, so the fit
    // can be deleted afterwards.
    const int r = ray_srf_pt_normal(Q, D, loc, tol, P, N) ? 3 : 0;
    nux_delete(&loc);
    return r;
}

// Fits a patch to each of the two sets near Q and finds a point on their intersection, with the
// tangent there turned along D. Codes: 1 missing input, 2 thin data, 3 no plane, 4 no fit, 5 no
// closest point, 6 no intersection or direction.
int pset_pt_dir_at_pt_dir(const NUX_PSET_PAIR *pair, const double *Q, const double *D,
                          const double *radii, const double *tols, const double *smooth, double *P,
                          double *dir)
{
    if (!pair || !pair->first || !pair->second || !Q || !D)
        return 1;
    if (pset_count(pair->first) < 3 || pset_count(pair->second) < 3)
        return 2;
    NUX_SURFACE *loc[2] = {nullptr, nullptr};
    double uv[2][2];
    // From here on each exit goes through done, which deletes whichever fits exist by then; a
    // plain return would leak them.
    auto done = [&](int code) {
        for (NUX_SURFACE *&s : loc)
            if (s)
                nux_delete(&s);
        return code;
    };
    NUX_CP_LIST *sets[2] = {pair->first, pair->second};
    for (int i = 0; i < 2; ++i) {
        double *nb[NUX_PSET_NEAR_MAX];
        const int n = pset_near_pt(sets[i], Q, pset_radius(radii, i), nb);
        if (n < 3)
            return done(2);
        const int f =
            pset_local_fit(nb, n, Q, nullptr, pset_tol(tols, i), pset_smooth(smooth, i), &loc[i]);
        if (f)
            return done(f == 1 ? 3 : 4);
        uv[i][0] = 0.5 * (*loc[i]->node0->u + *loc[i]->noden->u);
        uv[i][1] = 0.5 * (*loc[i]->node0->v + *loc[i]->noden->v);
        int err = 0;
        if (nux_cls_pt_srf(loc[i], Q, uv[i], &err) != 1)
            return done(5);
    }
    double S[2][3], Su[2][3], Sv[2][3], Nn[2][3];
    NUX_SRFDAT dat[2];
    for (int i = 0; i < 2; ++i) {
        if (nux_eval2_1normal(uv[i][0], uv[i][1], loc[i], 1, S[i], Su[i], Sv[i], Nn[i]) < 0)
            return done(6);
        // The records refer to the local arrays, so these must outlive the iteration. Any change
        // it makes to the parameters shows in uv, which the evaluation after it reads.
        dat[i] = NUX_SRFDAT{loc[i], uv[i], S[i], Su[i], Sv[i], Nn[i], nullptr, nullptr};
    }
    double X[3];
    if (nux_x_sspl_it(&dat[0], &dat[1], Q, D, X, NUX_tol_dist) <= 0)
        return done(6);
    double A[3], B[3], C[3];
    // P is taken from the first fit. The second fit's point C is discarded, as only its normal is
    // needed.
    if (nux_eval2_0normal(uv[0][0], uv[0][1], loc[0], 1, P, A) < 0 ||
        nux_eval2_0normal(uv[1][0], uv[1][1], loc[1], 1, C, B) < 0)
        return done(6);
    double W[3];
    // The tangent of the intersection is perpendicular to both normals. A = (0, 0, 1) and B = (0,
    // 1, 0) give (-1, 0, 0), which D = (1, 0, 0) turns round. Where the patches touch with
    // parallel normals the product is too short and the answer is 6.
    pset_cross(A, B, W);
    if (!nux_V_unit_eps(W, dir, 3, NUX_tol_mach10))
        return done(6);
    if (pset_dot(dir, D) < 0.0)
        for (int c = 0; c < 3; ++c)
            dir[c] = -dir[c];
    return done(0);
}

int pset_pt_dir_in_plane_at_pt_dir(NUX_CP_LIST *set, const double *Q, const double *N,
                                   const double *P0, const double *D, double radius, double tol,
                                   double smooth, double *P, double *dir)
{
    if (!set)
        return 1;
    if (pset_count(set) < 3 || !Q || !N || !P0)
        return 2;
    const double r = radius >= NUX_tol_dist ? radius : 0.25;
    const double t = tol >= NUX_tol_dist ? tol : 1000.0 * NUX_tol_dist;
    const double w = smooth >= NUX_tol_dist ? smooth : 1.0;
    // h is the height of P0 over the plane through Q with unit normal N, and C its projection. For
    // Q at the origin, N = (0, 0, 1) and P0 = (1, 2, 3), h is 3 and C is (1, 2, 0). The
    // neighbourhood is gathered around C, not P0.
    const double h = (P0[0] - Q[0]) * N[0] + (P0[1] - Q[1]) * N[1] + (P0[2] - Q[2]) * N[2];
    const double C[3] = {P0[0] - h * N[0], P0[1] - h * N[1], P0[2] - h * N[2]};
    double *nb[NUX_PSET_NEAR_MAX];
    const int n = pset_near_pt(set, C, r, nb);
    if (n <= 2)
        return 2;
    NUX_SURFACE *loc = nullptr;
    const int f = pset_local_fit(nb, n, C, nullptr, t, w, &loc);
    if (f)
        return f == 1 ? 3 : 4;
    PsetState st(loc);
    int status = 0;
    int res = 6;
    if (st.at(0.5 * (st.box[0] + st.box[2]), 0.5 * (st.box[1] + st.box[3])) &&
        nux_d_pt_s_ipl_it2(P0, &st.s, Q, N, NUX_tol_dist, &status) > 0 && !status) {
        const double g = (st.s.S[0] - Q[0]) * N[0] + (st.s.S[1] - Q[1]) * N[1] +
                         (st.s.S[2] - Q[2]) * N[2];
        /* an iteration stopped at the patch's edge short of the plane
         * found no point of the section */
        if (std::fabs(g) > t) {
            nux_delete(&loc);
            return 6;
        }
        // The remaining height g, at most t, is taken off along N, so P lies in the section plane
        // up to rounding and may leave the fit by that much.
        for (int c = 0; c < 3; ++c)
            P[c] = st.s.S[c] - g * N[c];
        if (dir) {
            double Ns[3];
            if (nux_eval2_normal(st.s.uv[0], st.s.uv[1], loc, 1, Ns) < 0) {
                Ns[0] = st.s.N[0];
                Ns[1] = st.s.N[1];
                Ns[2] = st.s.N[2];
            }
            // N x Ns lies in both the section plane and the tangent plane, hence along the section
            // curve. If the two planes coincide no direction is defined; (1, 0, 0) is put in and
            // the query still succeeds.
            pset_cross(N, Ns, dir);
            if (!pset_unit(dir)) {
                dir[0] = 1.0;
                dir[1] = dir[2] = 0.0;
            }
            if (D && pset_dot(dir, D) < 0.0)
                for (int c = 0; c < 3; ++c)
                    dir[c] = -dir[c];
        }
        res = 0;
    }
    nux_delete(&loc);
    return res;
}

} // extern "C"

namespace nuxfit {

namespace {
// Cube coordinates take 21 bits each in the packed key.
const int64_t pset_cube_max = (int64_t(1) << 21) - 1;

// x fills the lowest bits, so cubes side by side in x have consecutive keys and a whole row is one
// range of the sorted list. (1, 2, 0) gives 2 * 2097152 + 1 = 4194305. Each coordinate must lie in
// 0 .. pset_cube_max, or it would spill into its neighbour.
uint64_t pset_key(int64_t x, int64_t y, int64_t z)
{
    return ((uint64_t)z << 42) | ((uint64_t)y << 21) | (uint64_t)x;
}
} // namespace

// Lists the points in set order and sorts them by cube of side radius. An early return skips
// setting usable, and near_pt then scans the set instead. The points are held by pointer but their
// cubes are computed once, so the index must be rebuilt when points move, come or go.
PsetNearIndex::PsetNearIndex(NUX_CP_LIST *s, double radius) : set(s), r(radius)
{
    for (NUX_CPOINT *c = set ? set->cp1 : nullptr; c; c = c->next) {
        pts.push_back(c->P);
        if (c == set->cpn)
            break;
    }
    if (!(radius > 0.0) || !std::isfinite(radius) || pts.empty())
        return;
    double hi[3];
    for (int a = 0; a < 3; ++a)
        o[a] = hi[a] = pts[0][a];
    for (double *P : pts)
        for (int a = 0; a < 3; ++a) {
            if (!std::isfinite(P[a]))
                return;
            o[a] = P[a] < o[a] ? P[a] : o[a];
            hi[a] = P[a] > hi[a] ? P[a] : hi[a];
        }
    /* one cube of room on either side keeps query cubes inside the keys */
    for (int a = 0; a < 3; ++a) {
        o[a] -= 2.0 * r;
        // With r = 0.5 and coordinates from 0 to 10, o becomes -1 and the test value 11 / 0.5 + 4
        // = 26. The negated form also rejects results that are not finite.
        if (!((hi[a] - o[a]) / r + 4.0 < (double)pset_cube_max))
            return;
    }
    keys.reserve(pts.size());
    for (int i = 0; i < (int)pts.size(); ++i)
        keys.emplace_back(pset_key(cube(pts[(size_t)i][0], 0), cube(pts[(size_t)i][1], 1),
                                   cube(pts[(size_t)i][2], 2)),
                          i);
    std::sort(keys.begin(), keys.end());
    usable = true;
}

int64_t PsetNearIndex::cube(double x, int a) const
{
    const double c = std::floor((x - o[a]) / r);
    // Clamping happens before the conversion because a double outside the integer's range has no
    // defined result. Positions far outside the cloud thus fall into border cubes.
    return c < 0.0 ? 0 : (c > (double)pset_cube_max ? pset_cube_max : (int64_t)c);
}

int PsetNearIndex::once(const double *Q, double **nb, double **nearest, double *best) const
{
    /* every point within r lies within r of Q in each coordinate; the
     * margin covers the rounding of the cube bounds */
    int64_t lo[3], up[3];
    for (int a = 0; a < 3; ++a) {
        const double m = r + 1e-9 * (std::fabs(Q[a]) + r);
        lo[a] = cube(Q[a] - m, a);
        up[a] = cube(Q[a] + m, a);
    }
    std::vector<int> cand;
    for (int64_t z = lo[2]; z <= up[2]; ++z)
        for (int64_t y = lo[1]; y <= up[1]; ++y) {
            const uint64_t k0 = pset_key(lo[0], y, z), k1 = pset_key(up[0], y, z);
            // Point indices start at 0, so the pair with -1 sorts before every entry of cube k0
            // and none is skipped.
            auto it = std::lower_bound(keys.begin(), keys.end(), std::make_pair(k0, -1));
            for (; it != keys.end() && it->first <= k1; ++it)
                cand.push_back(it->second);
        }
    // Back to set order, so that points at equal distance arrive as they do in pset_near_once and
    // both searches give the same neighbours in the same order.
    std::sort(cand.begin(), cand.end());
    PsetNear N(nb);
    *best = -1.0;
    *nearest = nullptr;
    for (int i : cand) {
        double *P = pts[(size_t)i];
        const double d = pset_dist(P, Q);
        if (*best < 0.0 || d < *best) {
            *best = d;
            *nearest = P;
        }
        if (d <= r)
            N.insert(P, d);
    }
    return N.n;
}

int PsetNearIndex::near_pt(const double *Q, double **nb) const
{
    if (!usable || !Q || !std::isfinite(Q[0]) || !std::isfinite(Q[1]) || !std::isfinite(Q[2]))
        return pset_near_pt(set, Q, r, nb);
    double *nearest = nullptr, best = -1.0;
    const int n = once(Q, nb, &nearest, &best);
    /* A candidate within 0.2 r is the set's nearest point: every other
     * point lies farther than r. */
    if (n >= pset_recentre_below || (nearest && best <= 0.2 * r))
        return n;
    nearest = nullptr;
    double far = -1.0;
    // The cubes around Q may miss the nearest point when it is far away, so the whole set is
    // scanned before recentring, as pset_near_pt does.
    for (double *P : pts) {
        const double d = pset_dist(P, Q);
        if (far < 0.0 || d < far) {
            far = d;
            nearest = P;
        }
    }
    if (!nearest || far <= 0.2 * r)
        return n;
    double *again = nullptr;
    return once(nearest, nb, &again, &best);
}

int pset_pt_normal_at_pt_idx(NUX_CP_LIST *set, const PsetNearIndex &idx, const double *Q,
                             const double *hint, double tol, double smooth, double *P, double *N)
{
    if (!Q)
        return 1;
    // idx must have been built over the same set: set is only checked for null here, while the
    // points, their count and the radius come from idx.
    return pset_pt_normal_on_fit(
        set, [&](double **nb) { return idx.near_pt(Q, nb); }, idx.count(), Q, hint, tol, smooth,
        P, N);
}

} // namespace nuxfit
