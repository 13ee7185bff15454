// Relative position of analytic surface pairs, coincidence tests, the
// angle root finder of the quadric pairs, knot-line crossings of a surface
// pair and the result header.
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/ssx/nux_ssxdstrb.h"
#include "NurbsKernel/C/ssxana/nux_ssxcirc.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

inline double ssxtyp_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void ssxtyp_sub(const double *a, const double *b, double *c)
{
    for (int k = 0; k < 3; ++k)
        c[k] = a[k] - b[k];
}
// The three components are computed before c is written, so c may be the same array as a or b.
inline void ssxtyp_cross(const double *a, const double *b, double *c)
{
    const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    c[0] = x;
    c[1] = y;
    c[2] = z;
}
inline double ssxtyp_len(const double *a) { return std::sqrt(ssxtyp_dot(a, a)); }
inline void ssxtyp_axpy(const double *P, double t, const double *D, double *out)
{
    for (int k = 0; k < 3; ++k)
        out[k] = P[k] + t * D[k];
}
// A null destination is skipped, so the classifiers below can pass their optional outputs straight
// through. ssxtyp_axpy has no such test, which is why calls that write directly to an output
// pointer guard it first.
inline void ssxtyp_copy(const double *a, double *b)
{
    if (b)
        std::memcpy(b, a, 3 * sizeof(double));
}
// Unit vector into u; false (u untouched) when shorter than eps.
inline bool ssxtyp_unit(const double *a, double eps, double *u)
{
    const double l = ssxtyp_len(a);
    // The separate zero test keeps the division below defined even when eps is zero. The length is
    // taken before u is written, so callers may normalise a vector in place.
    if (l < eps || l == 0.0)
        return false;
    for (int k = 0; k < 3; ++k)
        u[k] = a[k] / l;
    return true;
}

inline bool ssxtyp_is_plane(int t) { return t == 1 || t == 21; }

// Returns the property record of a surface whose type code is exactly the wanted one, else null.
// The type test is what justifies the cast, so T and type must belong together: 2 with
// NUX_PRO_CYL, 3 with NUX_PRO_CNE, 4 with NUX_PRO_SPH, 5 with NUX_PRO_TOR.
template <class T> T *ssxtyp_pro(NUX_SURFACE *s, int type)
{
    if (!s || nux_get_srf_type(s) != type)
        return nullptr;
    int st = 0;
    return static_cast<T *>(nux_get_srf_pro(s, &st));
}
// Planes need their own accessor because two type codes, 1 and 21, share the NUX_PRO_PLN record,
// while ssxtyp_pro matches a single code.
NUX_PRO_PLN *ssxtyp_pln(NUX_SURFACE *s)
{
    if (!s || !ssxtyp_is_plane(nux_get_srf_type(s)))
        return nullptr;
    int st = 0;
    return static_cast<NUX_PRO_PLN *>(nux_get_srf_pro(s, &st));
}

// Cartesian point of a control node.
void ssxtyp_node_pt(const NUX_SURFACE *s, const NUX_SNODE *n, double *P)
{
    const bool hom = (s->ratu == -1 || s->ratv == -1);
    // The weight follows the coordinates, at index dim, and is used when either direction is
    // flagged rational. With dim 3, Pw = (2, 4, 6, 2) gives the point (1, 2, 3). A zero weight
    // leaves the coordinates undivided, and coordinates past dim become 0.
    const double w = hom && n->Pw[s->dim] != 0.0 ? n->Pw[s->dim] : 1.0;
    for (int k = 0; k < 3; ++k)
        P[k] = k < s->dim ? n->Pw[k] / w : 0.0;
}

// The four corner control points of a plane surface.
bool ssxtyp_corners(const NUX_SURFACE *s, double C[4][3])
{
    // The corners are taken as the first node, its u neighbour, the last node and its v neighbour.
    // These are the patch corners only when the net is two by two, so the function relies on such
    // a net.
    if (!s->node0 || !s->noden || !s->node0->unext || !s->node0->vnext)
        return false;
    ssxtyp_node_pt(s, s->node0, C[0]);
    ssxtyp_node_pt(s, s->node0->unext, C[1]);
    ssxtyp_node_pt(s, s->noden, C[2]);
    ssxtyp_node_pt(s, s->node0->vnext, C[3]);
    return true;
}

// Squared distance between the segments P0 + s U (s in [0, 1]) and
// Q0 + t V (t in [0, 1]).
double ssxtyp_seg_seg_d2(const double *P0, const double *U, const double *Q0, const double *V)
{
    double r[3];
    ssxtyp_sub(P0, Q0, r);
    const double a = ssxtyp_dot(U, U), e = ssxtyp_dot(V, V), f = ssxtyp_dot(V, r);
    double s = 0.0, t = 0.0;
    // a and e are squared lengths. Segments too short to have a direction are treated as points
    // here and in the next branches, which also keeps the divisions by a and e defined.
    if (a <= NUX_tol_mach && e <= NUX_tol_mach)
        return ssxtyp_dot(r, r);
    if (a <= NUX_tol_mach) {
        t = std::clamp(f / e, 0.0, 1.0);
    } else {
        const double c = ssxtyp_dot(U, r);
        if (e <= NUX_tol_mach) {
            s = std::clamp(-c / a, 0.0, 1.0);
        } else {
            const double b = ssxtyp_dot(U, V), den = a * e - b * b;
            // Start from the closest point of the two infinite lines, held to the first segment.
            // For nearly parallel segments den vanishes and s = 0 is taken, since t is then
            // derived from s. Example: U = (2, 0, 0) from the origin and V = (0, 1, 0) from (3, 0,
            // 0) give a = 4, c = -6, b = 0, den = 4, so 1.5 is clamped to s = 1, t = 0, and the
            // squared distance is 1.
            s = den > NUX_tol_mach * a * e ? std::clamp((b * f - c * e) / den, 0.0, 1.0) : 0.0;
            t = (b * s + f) / e;
            // When t leaves the second segment it is fixed at that end, and s must be solved again
            // for the end point; keeping the old s would give too large a distance.
            if (t < 0.0) {
                t = 0.0;
                s = std::clamp(-c / a, 0.0, 1.0);
            } else if (t > 1.0) {
                t = 1.0;
                s = std::clamp((b - c) / a, 0.0, 1.0);
            }
        }
    }
    double d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = P0[k] + s * U[k] - Q0[k] - t * V[k];
    return ssxtyp_dot(d, d);
}

// Distinct knots of a direction within the domain, increasing.
std::vector<double> ssxtyp_knots(const NUX_SURFACE *s, int dir)
{
    std::vector<double> out;
    const int m = dir ? s->mv : s->mu, n = dir ? s->nv : s->nu;
    // Without an order or a knot count there is nothing to read, and the caller gets an empty
    // list.
    if (m < 1 || n < 1)
        return out;
    std::vector<double> all(static_cast<size_t>(n + 3 * m + 2), 0.0);
    nux_kn_srf_to_ary(s, all.data() + (m - 1), dir);
    double du[2], dv[2];
    nux_dom_def_srf(s, du, dv);
    const double *d = dir ? dv : du;
    for (int i = 0; i <= n + 2 * m - 2; ++i) {
        const double k = all[static_cast<size_t>(i)];
        if (k < d[0] - NUX_tol_knot || k > d[1] + NUX_tol_knot)
            continue;
        // Comparing with the last kept knot alone is enough because the knots come in increasing
        // order. Multiple knots collapse to one: 0, 0, 0.5, 1, 1 gives 0, 0.5, 1.
        if (out.empty() || k > out.back() + NUX_tol_knot)
            out.push_back(k);
    }
    return out;
}

// Radius of a cone at height s from its big end towards the small one.
inline double ssxtyp_cne_rad(const NUX_PRO_CNE *c, double s)
{
    // Linear between the ends: rad1 = 3, rad0 = 1 and height 4 give 2.5 at s = 1. Heights outside
    // the cone are extrapolated, not clamped.
    return c->rad1 - (c->rad1 - c->rad0) * s / c->height;
}

// Tells whether two cones coincide within x over the heights they share: 1 if so, else 0. The
// measure is written only once the axes are parallel and the height ranges meet, so callers must
// not read it after an early 0.
int ssxtyp_cne_ov(const NUX_PRO_CNE *A, const NUX_PRO_CNE *B, double x, double *measure)
{
    // The absolute value lets opposed axes pass. Cones that really open in opposite ways are then
    // told apart by their radii at the two heights.
    if (std::fabs(ssxtyp_dot(A->axis, B->axis)) < 1.0 - NUX_tol_machsqrt)
        return 0;
    // Heights from A's big end along its reversed axis.
    double d[3];
    ssxtyp_sub(B->cen1, A->cen1, d);
    double h0 = -ssxtyp_dot(d, A->axis);
    ssxtyp_sub(B->cen0, A->cen1, d);
    double h1 = -ssxtyp_dot(d, A->axis);
    if (h0 > h1)
        std::swap(h0, h1);
    if (h1 < -x || h0 > A->height + x)
        return 0;
    h0 = std::clamp(h0, 0.0, A->height);
    h1 = std::clamp(h1, 0.0, A->height);
    // At each end of the shared range the error is the distance between the axes plus the
    // difference of the radii. Both vary linearly with height before the absolute value is taken,
    // so their sum is largest at an end and two samples bound the whole range.
    double worst = 0.0;
    for (double h : {h0, h1}) {
        double PA[3], QB[3];
        for (int k = 0; k < 3; ++k)
            PA[k] = A->cen1[k] - h * A->axis[k];
        ssxtyp_sub(PA, B->cen1, d);
        // The height is measured again from B's own big end along B's reversed axis, because
        // ssxtyp_cne_rad expects the height of the cone it is given.
        const double u = -ssxtyp_dot(d, B->axis);
        for (int k = 0; k < 3; ++k)
            QB[k] = B->cen1[k] - u * B->axis[k];
        ssxtyp_sub(PA, QB, d);
        const double s = ssxtyp_len(d) + std::fabs(ssxtyp_cne_rad(A, h) - ssxtyp_cne_rad(B, u));
        worst = std::max(worst, s);
    }
    if (measure)
        *measure = worst;
    return worst < x ? 1 : 0;
}

int ssxtyp_tor_ov(const NUX_PRO_TOR *A, const NUX_PRO_TOR *B, double x, double *measure)
{
    if (std::fabs(ssxtyp_dot(A->axis, B->axis)) < 1.0 - NUX_tol_machsqrt)
        return 0;
    double d[3];
    ssxtyp_sub(A->centre, B->centre, d);
    // One number bounds all differences: centres 0.001 apart, major radii differing by 0.002 and
    // equal minor radii give 0.003. Axes parallel in either sense are accepted above, since a
    // torus is symmetric about its centre plane.
    const double m = ssxtyp_len(d) + std::fabs(A->major - B->major) + std::fabs(A->minor - B->minor);
    if (measure)
        *measure = m;
    return m < x ? 1 : 0;
}

} // namespace

extern "C" {

// Classifies two plane patches: 0 apart, 1 crossing planes, with a point P and unit direction D of
// their common line, 2 coincident within x, -1 on failure. status is set to 1 only when a record
// or the corners cannot be had. P and D may be null and are written only for 1; the measure is
// written only for parallel planes.
int nux_xss_plpl_typ(NUX_SURFACE *A, NUX_SURFACE *B, double x, double *P, double *D, double *measure, int *status)
{
    if (status)
        *status = 0;
    NUX_PRO_PLN *pa = ssxtyp_pln(A), *pb = ssxtyp_pln(B);
    double CA[4][3], CB[4][3];
    if (!pa || !pb || !ssxtyp_corners(A, CA) || !ssxtyp_corners(B, CB)) {
        if (status)
            *status = 1;
        return -1;
    }
    const double *nA = pa->normal, *nB = pb->normal;
    const bool parallel = std::fabs(ssxtyp_dot(nA, nB)) > NUX_tol_parall;
    double aMin = 1e300, aMax = -1e300, bMin = 1e300, bMax = -1e300, d[3];
    // Signed heights of each patch's corners over the other patch's plane. As a flat patch lies in
    // the hull of its corners, their extremes bound the whole patch.
    for (int i = 0; i < 4; ++i) {
        ssxtyp_sub(CA[i], pb->origin, d);
        const double sa = ssxtyp_dot(d, nB);
        aMin = std::min(aMin, sa);
        aMax = std::max(aMax, sa);
        ssxtyp_sub(CB[i], pa->origin, d);
        const double sb = ssxtyp_dot(d, nA);
        bMin = std::min(bMin, sb);
        bMax = std::max(bMax, sb);
    }
    if (parallel) {
        // The largest corner height, in either direction, is the deviation between parallel
        // patches. It says nothing about their extents, so 2 means the same plane within x, not
        // that the patches overlap.
        const double m = std::max({std::fabs(aMin), std::fabs(aMax), std::fabs(bMin), std::fabs(bMax)});
        if (measure)
            *measure = m;
        return x > m ? 2 : 0;
    }
    const bool aSide = (aMin > 0.0) == (aMax > 0.0) && aMin * aMax > 0.0;
    const bool bSide = (bMin > 0.0) == (bMax > 0.0) && bMin * bMax > 0.0;
    // Rejected only when each patch lies strictly to one side of the other's plane; a corner at
    // height 0 counts as reaching it. A result of 1 therefore speaks of the planes' line, and the
    // caller still has to trim it to both patches.
    if (aSide && bSide)
        return 0;
    double dir[3], w[3];
    ssxtyp_cross(nB, nA, dir);
    if (!ssxtyp_unit(dir, NUX_tol_mach10, dir))
        return -1;
    // w lies in A's plane, at right angles to the common line, so moving from A's origin along w
    // reaches B's plane at a point of that line. With A as z = 0 about the origin and B as x = 2
    // with normal (1, 0, 0), w is (1, 0, 0), t is 2 and P is (2, 0, 0).
    ssxtyp_cross(nA, dir, w);
    const double den = ssxtyp_dot(nB, w);
    if (std::fabs(den) < NUX_tol_mach10)
        return -1;
    ssxtyp_sub(pb->origin, pa->origin, d);
    const double t = ssxtyp_dot(d, nB) / den;
    if (P)
        ssxtyp_axpy(pa->origin, t, w, P);
    ssxtyp_copy(dir, D);
    return 1;
}

int nux_xss_cycy_typ(NUX_SURFACE *A, NUX_SURFACE *B, double x, double *l1s, double *l1e, double *l1d, double *l2s,
                     double *l2e, double *l2d, double *pt, double *measure)
{
    NUX_PRO_CYL *ca = ssxtyp_pro<NUX_PRO_CYL>(A, 2), *cb = ssxtyp_pro<NUX_PRO_CYL>(B, 2);
    if (!ca || !cb)
        return -1;
    const double rA = ca->radius, rB = cb->radius, hA = ca->length, hB = cb->length;
    double UA[3], UB[3];
    for (int k = 0; k < 3; ++k) {
        UA[k] = ca->cen1[k] - ca->cen0[k];
        UB[k] = cb->cen1[k] - cb->cen0[k];
    }
    // Quick rejection: cylinders whose axis segments are further apart than both radii plus x
    // cannot meet. It also covers the ends, which the later tests on infinite axis lines do not
    // see.
    const double reach = rA + x + rB;
    if (ssxtyp_seg_seg_d2(ca->cen0, UA, cb->cen0, UB) > reach * reach)
        return 0;
    const double *DA = ca->axis, *DB = cb->axis;
    // Half-width of the band around exact tangency, used for inner and outer contact alike. The
    // second term takes over when the radii are small.
    const double b = std::max(NUX_tol_dist, NUX_tol_dist2 / (4.0 * (rA + rB)));
    const double c = ssxtyp_dot(DA, DB);
    double r[3];
    if (std::fabs(c) <= 1.0 - NUX_tol_machsqrt) {
        // Feet of the common perpendicular of the two axis lines.
        ssxtyp_sub(ca->cen0, cb->cen0, r);
        // Solves for the axis points where the joining segment is perpendicular to both axes,
        // which relies on unit axes. For perpendicular axes c is 0, leaving sA = -e and sB = f.
        // The test on c keeps den away from zero.
        const double e = ssxtyp_dot(DA, r), f = ssxtyp_dot(DB, r), den = 1.0 - c * c;
        const double sA = (c * f - e) / den, sB = (f - c * e) / den;
        // When a foot lies past an end, the distance between the axis lines no longer describes
        // the finite cylinders, so the pair is reported as general rather than as touching or
        // apart.
        if (sA < -x || sA > hA + x || sB < -x || sB > hB + x)
            return 1;
        double FA[3], FB[3], w[3];
        ssxtyp_axpy(ca->cen0, sA, DA, FA);
        ssxtyp_axpy(cb->cen0, sB, DB, FB);
        ssxtyp_sub(FB, FA, w);
        const double d = ssxtyp_len(w);
        if (d < rA + rB - b)
            return 1;
        // Touching from outside: the point lies rA away from A's axis towards B's. With rA = 2, rB
        // = 1 and d = 3 it is two thirds of the way along w.
        if (d < rA + rB + b) {
            if (pt && d > 0.0)
                ssxtyp_axpy(FA, rA / d, w, pt);
            return 2;
        }
        return 0;
    }
    // Parallel axes: B's axis ends over A's axis.
    ssxtyp_sub(cb->cen0, ca->cen0, r);
    double t0 = ssxtyp_dot(r, DA);
    ssxtyp_sub(cb->cen1, ca->cen0, r);
    double t1 = ssxtyp_dot(r, DA);
    if (t0 > t1)
        std::swap(t0, t1);
    // Cylinders side by side along the axis share no height. This return comes before the measure
    // is written.
    if (t1 < -x || t0 > hA + x)
        return 0;
    // From here on the work is restricted to the shared heights, so the lines returned run over
    // the common part of A's axis and not over either whole cylinder.
    t0 = std::clamp(t0, 0.0, hA);
    t1 = std::clamp(t1, 0.0, hA);
    double R0[3], R1[3], S0[3], S1[3], w0[3], w1[3];
    ssxtyp_axpy(ca->cen0, t0, DA, R0);
    ssxtyp_axpy(ca->cen0, t1, DA, R1);
    ssxtyp_sub(R0, cb->cen0, r);
    ssxtyp_axpy(cb->cen0, ssxtyp_dot(r, DB), DB, S0);
    ssxtyp_sub(R1, cb->cen0, r);
    ssxtyp_axpy(cb->cen0, ssxtyp_dot(r, DB), DB, S1);
    ssxtyp_sub(S0, R0, w0);
    ssxtyp_sub(S1, R1, w1);
    // The axes are parallel only within a tolerance, so the distance is averaged over both ends of
    // the shared range. Adding the difference of the radii gives the deviation of the two walls.
    const double d = 0.5 * (ssxtyp_len(w0) + ssxtyp_len(w1));
    const double m = d + std::fabs(rB - rA);
    if (measure)
        *measure = m;
    if (x > m)
        return 6;
    const bool same = ca->orient == cb->orient;
    const double dr = std::fabs(rA - rB);
    // The axes are closer than the radii differ, so one wall lies wholly inside the other and they
    // do not meet.
    if (d < dr - b)
        return 0;
    double run[3];
    ssxtyp_sub(R1, R0, run);
    // A line of contact needs a direction from A's axis towards B's: on a
    // common axis there is none, and the pair is left to the general road.
    if (d < dr + b || (d >= rA + rB - b && d < rA + rB + b)) {
        if (ssxtyp_len(w0) < NUX_tol_mach10)
            return -1;
        double off[3];
        const double f = rA / ssxtyp_len(w0);
        const bool inner = d < dr + b;
        // Contact lies towards B's axis, except when A touches B from inside. With rA = 1, rB = 3
        // and d = 2, B's wall reaches from -1 to 5 along w0, so the contact is at -1, on the side
        // away from B's axis.
        const double sg = (!inner || rB < rA) ? 1.0 : -1.0;
        for (int k = 0; k < 3; ++k)
            off[k] = sg * f * w0[k];
        double s[3], e[3];
        for (int k = 0; k < 3; ++k) {
            s[k] = R0[k] + off[k];
            e[k] = R1[k] + off[k];
        }
        ssxtyp_copy(s, l1s);
        ssxtyp_copy(e, l1e);
        ssxtyp_copy(DA, l1d);
        // At an inner contact the two outward radial directions agree and at an outer one they
        // oppose, so equal orient flags give 3 in the first case and 4 in the second.
        if (inner)
            return same ? 3 : 4;
        return same ? 4 : 3;
    }
    if (d < rA + rB - b) {
        // Fraction of the way from A's axis to B's at which the plane through both lines crosses
        // w0, from rA^2 - (wgt d)^2 = rB^2 - (d - wgt d)^2. With rA = rB = 5 and d = 6 it is 0.5,
        // a distance of 3, and each line then lies t = 4 to the side.
        const double wgt = (rA + rB) * (rA - rB) / (2.0 * d * d) + 0.5;
        double M[3], e[3], k[3], p1[3], p2[3], q1[3], q2[3], dir1[3], dir2[3];
        ssxtyp_axpy(R0, wgt, w0, M);
        if (!ssxtyp_unit(w0, NUX_tol_mach10, e))
            return -1;
        ssxtyp_cross(e, DA, k);
        const double t = std::sqrt(std::max(0.0, rA * rA - d * d * wgt * wgt));
        for (int i = 0; i < 3; ++i) {
            p1[i] = M[i] + t * k[i];
            q1[i] = p1[i] + run[i];
            p2[i] = M[i] - t * k[i];
            q2[i] = p2[i] + run[i];
            dir1[i] = DA[i];
            dir2[i] = DA[i];
        }
        double a1[3], a2[3], cr[3];
        ssxtyp_sub(p1, S0, a1);
        ssxtyp_sub(p1, R0, a2);
        ssxtyp_cross(a1, a2, cr);
        // The sign of g tells on which side of the plane of the two axes p1 lies. Together with
        // the orient flags it picks exactly one of the two lines to be reversed, so the lines
        // always come back running in opposite directions.
        const double g = ssxtyp_dot(cr, DA);
        const bool rev1 = (g > 0.0 && !same) || (g <= 0.0 && same);
        double *ps = rev1 ? p1 : p2, *qs = rev1 ? q1 : q2, *ds = rev1 ? dir1 : dir2;
        // Swapping the ends and negating the direction belong together: each direction must keep
        // pointing from its start to its end.
        for (int i = 0; i < 3; ++i) {
            std::swap(ps[i], qs[i]);
            ds[i] = -ds[i];
        }
        ssxtyp_copy(p1, l1s);
        ssxtyp_copy(q1, l1e);
        ssxtyp_copy(dir1, l1d);
        ssxtyp_copy(p2, l2s);
        ssxtyp_copy(q2, l2e);
        ssxtyp_copy(dir2, l2d);
        return 5;
    }
    return 0;
}

// Classifies a plane against a cylinder: 0 no contact, 1 an oblique cut, 2 a cut square to the
// axis, both with centre set, 3 or 4 one line of contact in p1, p2, d1, 5 two lines, -1 on
// failure. The argument order is fixed: plane first, cylinder second.
int nux_xss_plcy_typ(NUX_SURFACE *pln, NUX_SURFACE *cyl, double x, double *p1, double *p2, double *d1, double *p3,
                     double *p4, double *d2, double *centre)
{
    NUX_PRO_PLN *pp = ssxtyp_pln(pln);
    NUX_PRO_CYL *cc = ssxtyp_pro<NUX_PRO_CYL>(cyl, 2);
    if (!pp || !cc)
        return -1;
    const double *n = pp->normal, *D = cc->axis, *P = cc->cen0, *E = cc->cen1;
    const double r = cc->radius, h = cc->length;
    double w[3];
    ssxtyp_sub(P, pp->origin, w);
    const double c0 = ssxtyp_dot(w, n);
    ssxtyp_sub(E, pp->origin, w);
    const double c1 = ssxtyp_dot(w, n);
    // Both axis ends lie beyond the radius on the same side, so the whole axis does too, and no
    // wall point can reach the plane.
    if ((c0 > r + x && c1 > r + x) || (c0 < -r - x && c1 < -r - x))
        return 0;
    const double dn = ssxtyp_dot(D, n), f = std::fabs(dn);
    if (f <= NUX_tol_machsqrt && f <= NUX_tol_machsqrt * r) {
        const double e0 = std::fabs(r - std::fabs(c0)), e1 = std::fabs(r - std::fabs(c1));
        // A plane just inside tangency cuts two lines about sqrt(8 r e) apart, so the second test
        // compares the squared gap between them with NUX_tol_dist2. Lines closer than that are
        // reported as one.
        if ((e0 < NUX_tol_dist && e1 < NUX_tol_dist) || (8.0 * r * e0 < NUX_tol_dist2 && 8.0 * r * e1 < NUX_tol_dist2)) {
            // The line of contact is the axis shifted by the radius towards the plane, against the
            // normal when the axis lies on its positive side.
            const double s = c0 < 0.0 ? -1.0 : 1.0;
            double a[3], bb[3], dd[3];
            ssxtyp_axpy(P, -s * r, n, a);
            ssxtyp_axpy(E, -s * r, n, bb);
            ssxtyp_sub(bb, a, dd);
            if (!ssxtyp_unit(dd, NUX_tol_dist, dd))
                return -1;
            ssxtyp_copy(a, p1);
            ssxtyp_copy(bb, p2);
            ssxtyp_copy(dd, d1);
            return ((c0 < 0.0) != (cc->orient == 1)) ? 4 : 3;
        }
        double k[3], g0[3], g1[3], a1[3], a2[3], a3[3], a4[3], dd[3];
        ssxtyp_cross(n, D, k);
        // The axis ends are dropped onto the plane and moved sideways by the half-width of the
        // cut: r = 5 at height 3 gives 4. The maximum keeps rounding from making the root's
        // argument negative.
        ssxtyp_axpy(P, -c0, n, g0);
        ssxtyp_axpy(E, -c1, n, g1);
        const double w0 = std::sqrt(std::max(0.0, r * r - c0 * c0)), w1 = std::sqrt(std::max(0.0, r * r - c1 * c1));
        ssxtyp_axpy(g0, w0, k, a1);
        ssxtyp_axpy(g1, w1, k, a2);
        ssxtyp_axpy(g1, -w1, k, a3);
        ssxtyp_axpy(g0, -w0, k, a4);
        // a1 to a2 runs along the axis on one side and a3 to a4 against it on the other. Swapping
        // inside both pairs turns both lines round and keeps them opposed, which is why d2 can
        // simply be the negated d1.
        if (cc->orient == -1) {
            std::swap(a1, a2);
            std::swap(a3, a4);
        }
        ssxtyp_sub(a2, a1, dd);
        if (!ssxtyp_unit(dd, NUX_tol_dist, dd))
            return -1;
        ssxtyp_copy(a1, p1);
        ssxtyp_copy(a2, p2);
        ssxtyp_copy(dd, d1);
        ssxtyp_copy(a3, p3);
        ssxtyp_copy(a4, p4);
        if (d2)
            for (int i = 0; i < 3; ++i)
                d2[i] = -dd[i];
        return 5;
    }
    // dn is not zero here, because a plane parallel to the axis went through the branch above. t
    // is the distance along the axis from cen0 to the plane.
    const double t = -c0 / dn;
    const int conic = f > 1.0 - NUX_tol_machsqrt ? 2 : 1;
    double C[3];
    if (t >= 0.0 && t <= h) {
        ssxtyp_axpy(P, t, D, C);
    } else {
        // The plane crosses the axis line past an end. The foot of the nearer end on the plane
        // stands in for the centre, and its distance from the axis, with the part along the axis
        // removed, decides whether the cut can still reach the wall.
        const double *Q = t < 0.0 ? P : E;
        const double cq = t < 0.0 ? c0 : c1;
        double F[3], v[3];
        ssxtyp_axpy(Q, -cq, n, F);
        ssxtyp_sub(F, P, v);
        const double a = ssxtyp_dot(v, D);
        for (int i = 0; i < 3; ++i)
            v[i] -= a * D[i];
        if (ssxtyp_len(v) > r + x)
            return 0;
        ssxtyp_copy(F, C);
    }
    ssxtyp_copy(C, centre);
    return conic;
}

int nux_plcn_circ_typ(const double *C, double r, const double *D, const double *O, const double *n, double x,
                      double *P1, double *P2)
{
    double w[3];
    ssxtyp_sub(C, O, w);
    const double hc = ssxtyp_dot(w, n);
    // The circle's plane is parallel to the cutting plane, so the centre's height alone decides: 0
    // within x, 1 above, 2 below. These three codes cannot be mistaken for those of the tilted
    // case, which start at 3.
    if (std::fabs(ssxtyp_dot(D, n)) > 1.0 - NUX_tol_ortho2 / 2.0)
        return hc > x ? 1 : (hc < -x ? 2 : 0);
    double pts[6];
    const int k = nux_x_circ_ipl(C, D, r, O, n, NUX_tol_machsqrt, NUX_tol_dist, pts);
    if (k >= 1 && P1)
        ssxtyp_copy(pts, P1);
    if (P2)
        ssxtyp_copy(k == 2 ? pts + 3 : pts, P2);
    // The tilted codes run from the positive to the negative side: 3 clear above, 4 touching from
    // above, 5 cut in two points, 6 touching from below, 7 clear below. The cone classifier
    // compares the codes of both rims directly, so their order and values matter. A centre within
    // x of the plane without two cut points gives -1.
    if (k == 2)
        return 5;
    if (k == 1)
        return hc > x ? 4 : (hc < -x ? 6 : -1);
    return hc > x ? 3 : (hc < -x ? 7 : -1);
}

// Classifies a plane against a cone: 0 none, 1 ellipse, 2 circle, 3 parabola, 4 hyperbola, 5 or 6
// one generator line, 7 two generators, 8 the apex alone, 9 a single rim point, -1 undecided.
// After the square cut is dealt with, it classifies both rims with nux_plcn_circ_typ and combines
// the two codes.
int nux_xss_plcn_typ(NUX_SURFACE *pln, NUX_SURFACE *cne, double x, double *p1, double *p2, double *d1, double *p3,
                     double *p4, double *d2, double *pt)
{
    NUX_PRO_PLN *pp = ssxtyp_pln(pln);
    NUX_PRO_CNE *cc = ssxtyp_pro<NUX_PRO_CNE>(cne, 3);
    if (!pp || !cc)
        return -1;
    const double *n = pp->normal, *O = pp->origin, *D = cc->axis, *S = cc->cen0, *T = cc->cen1;
    const double r0 = cc->rad0, r1 = cc->rad1, L = cc->height;
    if (r0 < x && r1 < x)
        return -1;
    const double dn = ssxtyp_dot(D, n);
    double w[3];
    // The plane is square to the axis, so the cut is a circle about Q, or just the apex when the
    // cut falls at an end whose radius is below x. This has to come first, as a rim parallel to
    // the plane yields codes 0 to 2, which are rejected further down.
    if (std::fabs(dn) > NUX_tol_parall) {
        ssxtyp_sub(O, S, w);
        double t = ssxtyp_dot(w, n) / dn;
        if (t < -x || t > L + x)
            return 0;
        t = std::clamp(t, 0.0, L);
        double Q[3];
        ssxtyp_axpy(S, t, D, Q);
        ssxtyp_copy(Q, pt);
        if ((t < x && r0 < x) || (t > L - x && r1 < x))
            return 8;
        return 2;
    }
    // The record runs from the small end; reversed when the net ran the other way.
    const bool reversed = cc->kind == 1 || cc->kind == 2;
    const bool outward = cc->orient == 1;
    double H1[3] = {0, 0, 0}, H2[3] = {0, 0, 0}, I1[3] = {0, 0, 0}, I2[3] = {0, 0, 0};
    const int l = nux_plcn_circ_typ(T, r1, D, O, n, x, H1, H2);
    int o = 0;
    // Two generator lines a->b and c->e, each with its direction.
    auto two_lines = [&](const double *a, const double *b, const double *c, const double *e, bool swap_ends) {
        // swap_ends reverses both lines together. Both must be at least x long before any output
        // is written, so a failure leaves the caller's line arrays untouched.
        double s1[3], e1[3], s2[3], e2[3], u1[3], u2[3];
        ssxtyp_copy(swap_ends ? b : a, s1);
        ssxtyp_copy(swap_ends ? a : b, e1);
        ssxtyp_copy(swap_ends ? e : c, s2);
        ssxtyp_copy(swap_ends ? c : e, e2);
        ssxtyp_sub(e1, s1, u1);
        ssxtyp_sub(e2, s2, u2);
        if (!ssxtyp_unit(u1, x, u1) || !ssxtyp_unit(u2, x, u2))
            return -1;
        ssxtyp_copy(s1, p1);
        ssxtyp_copy(e1, p2);
        ssxtyp_copy(u1, d1);
        ssxtyp_copy(s2, p3);
        ssxtyp_copy(e2, p4);
        ssxtyp_copy(u2, d2);
        return 7;
    };
    auto one_line = [&](const double *a, const double *b, int lc) {
        double s[3], e[3], u[3];
        ssxtyp_copy(reversed ? b : a, s);
        ssxtyp_copy(reversed ? a : b, e);
        ssxtyp_sub(e, s, u);
        if (!ssxtyp_unit(u, x, u))
            return -1;
        ssxtyp_copy(s, p1);
        ssxtyp_copy(e, p2);
        ssxtyp_copy(u, d1);
        // The side from which the rims touch the plane, combined with the cone's orientation,
        // selects the code; the line's own direction plays no part in it.
        return ((lc == 4) != outward) ? 5 : 6;
    };
    if (r0 >= x) {
        o = nux_plcn_circ_typ(S, r0, D, O, n, x, I1, I2);
        if (o < 3 || o > 7)
            return -1;
    } else {
        // A small end with a radius below x is treated as an apex point. Off the plane it takes
        // the code of a clear rim, 3 or 7, so the combinations below serve pointed and truncated
        // cones alike.
        ssxtyp_sub(S, O, w);
        const double hs = ssxtyp_dot(w, n);
        if (hs >= x) {
            o = 3;
        } else if (hs <= -x) {
            o = 7;
        } else {
            ssxtyp_copy(S, pt);
            // With the apex on the plane the big rim settles the case: clear means only the apex
            // is met, touching means one generator, and cut in two points means two generators
            // through the apex.
            if (l == 3 || l == 7)
                return 8;
            if (l == 4 || l == 6)
                return one_line(S, H1, l);
            if (l == 5)
                return two_lines(H1, S, S, H2, outward == reversed);
            return -1;
        }
    }
    if (l < 3 || l > 7)
        return -1;
    // Both rims lie clear on the same side. Every wall point lies between the rims on a generator,
    // so the plane misses the cone.
    if (o == l && (o == 3 || o == 7))
        return 0;
    // One rim touches the plane while the other is clear on the same side, so the contact is that
    // one rim point. The next test is the same with the rims exchanged.
    if ((o == 4 && l == 3) || (o == 6 && l == 7)) {
        ssxtyp_copy(I1, pt);
        return 9;
    }
    if ((l == 4 && o == 3) || (l == 6 && o == 7)) {
        ssxtyp_copy(H1, pt);
        return 9;
    }
    // Both rims touch from the same side, so the plane is tangent along the generator joining the
    // two contact points.
    if (o == l && (o == 4 || o == 6))
        return one_line(I1, H1, l);
    if (o == 5 && l == 5) {
        // Each small-circle point must lie on the generator of its big one.
        auto on_axial = [&](const double *I, const double *H) {
            double a[3], m[3], q[3];
            ssxtyp_sub(H, T, a);
            ssxtyp_cross(D, a, m);
            if (!ssxtyp_unit(m, NUX_tol_mach10, m))
                return false;
            ssxtyp_sub(I, T, q);
            return std::fabs(ssxtyp_dot(q, m)) <= x;
        };
        if (on_axial(I1, H1) && on_axial(I2, H2))
            return two_lines(H1, I1, I2, H2, outward == reversed);
    }
    // A conic: its centre point, then its kind from the cone's slope.
    double Q[3] = {0, 0, 0};
    bool have = false;
    // A plane nearly parallel to the axis would make t unstable, so the axis crossing is used as
    // the reference point only above this tolerance and within the cone's height.
    if (std::fabs(dn) > NUX_tol_ortho) {
        ssxtyp_sub(O, S, w);
        const double t = ssxtyp_dot(w, n) / dn;
        if (t >= -NUX_tol_mach10 && t <= L + NUX_tol_mach10) {
            ssxtyp_axpy(S, std::clamp(t, 0.0, L), D, Q);
            have = true;
        }
    }
    if (!have) {
        int cnt = 0;
        auto add = [&](const double *P) {
            for (int k = 0; k < 3; ++k)
                Q[k] += P[k];
            ++cnt;
        };
        if (l == 5) {
            add(H1);
            add(H2);
        } else if (l == 4 || l == 6) {
            add(H1);
        }
        if (r0 >= x) {
            if (o == 5) {
                add(I1);
                add(I2);
            } else if (o == 4 || o == 6) {
                add(I1);
            }
        }
        // Otherwise the reference point is the mean of the rim points found. Fewer than two give
        // no usable point, and the pair stays undecided.
        if (cnt < 2)
            return -1;
        for (int k = 0; k < 3; ++k)
            Q[k] /= cnt;
    }
    ssxtyp_copy(Q, pt);
    // sl is the tangent of the cone's half angle, and v compares the plane's tilt with it: below 1
    // the plane is steeper than the generators and cuts an ellipse, at 1 it is parallel to one,
    // above 1 it cuts a hyperbola. For sl = 1, dn = 0.8 gives 2 * 0.36 = 0.72, an ellipse, and dn
    // = 0.6 gives 1.28, a hyperbola.
    const double sl = (r1 - r0) / L;
    const double v = (sl * sl + 1.0) * (1.0 - dn * dn);
    if (v < 1.0 - NUX_tol_mach10)
        return 1;
    if (v > 1.0 + NUX_tol_mach10)
        return 4;
    return 3;
}

// Classifies a cylinder against a sphere: 0 none, 1 general, 2 touching at pt, 3 or 4 touching
// along a circle centred at c1, 5, 6 or 7 the first, the second or both circles about the axis, -1
// for wrong surface types. Circles arise only when the sphere's centre lies within x of the axis.
int nux_xss_cysp_typ(NUX_SURFACE *cyl, NUX_SURFACE *sph, double x, double *c1, double *c2, double *pt)
{
    NUX_PRO_CYL *cc = ssxtyp_pro<NUX_PRO_CYL>(cyl, 2);
    NUX_PRO_SPH *ss = ssxtyp_pro<NUX_PRO_SPH>(sph, 4);
    if (!cc || !ss)
        return -1;
    const double *P = cc->cen0, *D = cc->axis, *C = ss->centre;
    const double rc = cc->radius, rs = ss->radius, h = cc->length;
    double w[3], F[3];
    ssxtyp_sub(C, P, w);
    const double b = ssxtyp_dot(w, D);
    ssxtyp_axpy(P, b, D, F);
    ssxtyp_sub(C, F, w);
    const double d = ssxtyp_len(w);
    const bool same = cc->orient == ss->orient;
    if (d > rc + rs + x)
        return 0;
    if (d >= x) {
        if (b < -x || b > h + x) {
            // Past an end, the nearest wall point lies on the end rim. With rc = 2, d = 1 and the
            // centre 3 beyond the end, its squared distance is 9 + 1 = 10, so a sphere of radius 3
            // misses it and one of radius 4 reaches it.
            const double beyond = b < 0.0 ? -b : b - h;
            return (rs + x) * (rs + x) >= beyond * beyond + (rc - d) * (rc - d) ? 1 : 0;
        }
        // Contact from outside, where d is the sum of the radii, or from inside, where d + rs
        // equals rc. In both cases the point lies rc from the axis towards the sphere's centre.
        if (d > rc + rs - x || std::fabs(d + rs - rc) < x) {
            if (pt)
                ssxtyp_axpy(F, rc / d, w, pt);
            return 2;
        }
        return d + rs < rc - x ? 0 : 1;
    }
    if (std::fabs(rs - rc) < x) {
        if (b < -x || b > h + x)
            return 0;
        ssxtyp_copy(F, c1);
        return same ? 3 : 4;
    }
    if (rc > rs)
        return 0;
    // The circles lie g either side of the sphere's centre along the axis: rs = 5 and rc = 3 give
    // 4. Equal orient flags put the farther one first, so the order of c1 and c2 carries meaning
    // and must not be sorted.
    const double g = std::sqrt(rs * rs - rc * rc);
    const double first = same ? b + g : b - g, second = same ? b - g : b + g;
    const bool f1 = first > -x && first < h + x, f2 = second > -x && second < h + x;
    // Both centres are written even when a circle falls past the cylinder's end. The code tells
    // which are valid: 5 only c1, 6 only c2, 7 both.
    if (c1)
        ssxtyp_axpy(P, first, D, c1);
    if (c2)
        ssxtyp_axpy(P, second, D, c2);
    if (f1 && f2)
        return 7;
    if (f1)
        return 5;
    if (f2)
        return 6;
    return 0;
}

// Tells how the circle with centre Q and unit axis m lies on the sphere: 2 along a latitude, 3
// through both poles, 1 neither, -1 when the surface is no sphere. e is the angle tolerance and x
// the distance tolerance.
int nux_circ_sph_typ(NUX_SURFACE *sph, const double *Q, const double *m, double x, double e)
{
    NUX_PRO_SPH *ss = ssxtyp_pro<NUX_PRO_SPH>(sph, 4);
    if (!ss)
        return -1;
    const double k = std::fabs(ssxtyp_dot(ss->axis, m));
    if (k > 1.0 - e * e / 2.0) {
        // A latitude only where the tilt keeps the circle within x of one:
        // inside the angle tolerance, a circle of radius 1.02 tilted by 0.29
        // degrees lies 0.005 off its parameter line.
        double w[3], t[3];
        ssxtyp_sub(Q, ss->centre, w);
        ssxtyp_cross(ss->axis, m, t);
        // The circle's radius follows from the distance of Q to the sphere's centre. Times the
        // sine of the tilt, the length of t, it gives how far the rim strays from its latitude.
        const double rho = std::sqrt(std::fmax(0.0, ss->radius * ss->radius - ssxtyp_dot(w, w)));
        if (rho * ssxtyp_len(t) <= x)
            return 2;
        return 1;
    }
    if (k >= e)
        return 1;
    double N[3], S[3], w[3];
    // A meridian circle contains both poles, so both must lie within x of its plane. One pole
    // alone is not enough.
    ssxtyp_axpy(ss->centre, ss->radius, ss->axis, N);
    ssxtyp_axpy(ss->centre, -ss->radius, ss->axis, S);
    ssxtyp_sub(N, Q, w);
    const double a = std::fabs(ssxtyp_dot(w, m));
    ssxtyp_sub(S, Q, w);
    const double c = std::fabs(ssxtyp_dot(w, m));
    return (a <= x && c <= x) ? 3 : 1;
}

// Classifies two spheres: 4 coincident within x, 0 concentric or one inside the other, 1 apart, 2
// or 3 touching, 5 a circle, -1 for wrong surface types. typeA and typeB are set only with 5 and
// tell how the circle lies on each sphere.
int nux_xss_spsp_typ(NUX_SURFACE *A, NUX_SURFACE *B, double x, double *measure, double *pt, double *D,
                     double *radius, int *typeA, int *typeB)
{
    NUX_PRO_SPH *sa = ssxtyp_pro<NUX_PRO_SPH>(A, 4), *sb = ssxtyp_pro<NUX_PRO_SPH>(B, 4);
    if (!sa || !sb)
        return -1;
    const double rA = sa->radius, rB = sb->radius;
    double w[3], u[3];
    ssxtyp_sub(sb->centre, sa->centre, w);
    const double c = ssxtyp_len(w);
    const double m = c + std::fabs(rB - rA);
    if (measure)
        *measure = m;
    if (m < x)
        return 4;
    // Concentric spheres of different radii do not meet. Leaving here also keeps the division by c
    // below defined.
    if (c < x)
        return 0;
    for (int k = 0; k < 3; ++k)
        u[k] = w[k] / c;
    const double h = std::max(NUX_tol_dist, NUX_tol_dist2 / (4.0 * (rA + rB)));
    const double dr = std::fabs(rA - rB);
    if (c < dr - h)
        return 0;
    ssxtyp_copy(u, D);
    if (c < dr + h) {
        if (pt)
            ssxtyp_axpy(sa->centre, rA, u, pt);
        return 2;
    }
    if (c < rA + rB - h) {
        // Distance from A's centre to the circle's plane along u. With rA = 4, rB = 3 and c = 5 it
        // is 32 / 10 = 3.2, and the radius is sqrt(16 - 10.24) = 2.4.
        const double t = (rA * rA - rB * rB + c * c) / (2.0 * c);
        const double rho2 = rA * rA - t * t;
        if (std::fabs(rho2) >= NUX_tol_dist2) {
            double Q[3], n[3];
            ssxtyp_axpy(sa->centre, t, u, Q);
            // The circle's axis depends on whether the orient flags match, and it replaces the
            // plain centre direction stored in D earlier. Its sense does not affect
            // nux_circ_sph_typ, which works with absolute values.
            for (int k = 0; k < 3; ++k)
                n[k] = sa->orient == sb->orient ? -u[k] : u[k];
            ssxtyp_copy(Q, pt);
            ssxtyp_copy(n, D);
            if (radius)
                *radius = std::sqrt(std::max(0.0, rho2));
            if (typeA)
                *typeA = nux_circ_sph_typ(A, Q, n, x, NUX_tol_ortho);
            if (typeB)
                *typeB = nux_circ_sph_typ(B, Q, n, x, NUX_tol_ortho);
            return 5;
        }
        if (radius)
            *radius = 0.0;
        if (pt)
            ssxtyp_axpy(sa->centre, rA, u, pt);
        return c > t ? 2 : 3;
    }
    if (c < rA + rB + h) {
        if (pt)
            ssxtyp_axpy(sa->centre, rA, u, pt);
        return 3;
    }
    return 1;
}

// Classifies a plane against a sphere: 0 none, 4 touching, otherwise the 1, 2 or 3 of
// nux_circ_sph_typ for the circle cut. The centre is written for every valid pair, even with 0,
// whereas the radius is written only for a circle.
int nux_xss_plsp_typ(NUX_SURFACE *pln, NUX_SURFACE *sph, double x, double *centre, double *radius)
{
    NUX_PRO_PLN *pp = ssxtyp_pln(pln);
    NUX_PRO_SPH *ss = ssxtyp_pro<NUX_PRO_SPH>(sph, 4);
    if (!pp || !ss)
        return -1;
    const double r = ss->radius;
    double w[3], Q[3];
    ssxtyp_sub(pp->origin, ss->centre, w);
    const double d = ssxtyp_dot(w, pp->normal);
    // A plane this far inside tangency cuts a circle whose squared diameter is about 8 r f. The
    // second term therefore treats circles with a squared diameter below NUX_tol_dist2 as a touch.
    const double f = std::max(NUX_tol_dist, NUX_tol_dist2 / (8.0 * r));
    ssxtyp_axpy(ss->centre, d, pp->normal, Q);
    ssxtyp_copy(Q, centre);
    if (d < -r - f)
        return 0;
    if (d < f - r)
        return 4;
    if (d < r - f) {
        if (radius)
            *radius = std::sqrt(r * r - d * d);
        return nux_circ_sph_typ(sph, Q, pp->normal, x, NUX_tol_ortho);
    }
    if (d < r + f)
        return 4;
    return 0;
}

// Tells whether two analytic surfaces coincide within x: 1 yes, 0 no, -1 when either is missing or
// not of a known type. Only -1 leaves the question open, and nux_xss_q_ov_pt then goes on to
// general tests. The measure may stay unwritten, so it must not be read on the strength of the
// code alone.
int nux_xss_q_spec_ov(NUX_SURFACE *A, NUX_SURFACE *B, double x, double *measure, int *status)
{
    if (status)
        *status = 0;
    if (!A || !B)
        return -1;
    const int ta = nux_get_srf_type(A), tb = nux_get_srf_type(B);
    auto known = [](int t) { return (t >= 1 && t <= 5) || t == 21; };
    if (!known(ta) || !known(tb))
        return -1;
    // A plane can coincide only with another plane, and its two type codes may be mixed. Hence
    // planes are handled before the test for equal types.
    if (ssxtyp_is_plane(ta) || ssxtyp_is_plane(tb)) {
        if (!ssxtyp_is_plane(ta) || !ssxtyp_is_plane(tb))
            return 0;
        int st = 0;
        const int r = nux_xss_plpl_typ(A, B, x, nullptr, nullptr, measure, &st);
        if (st) {
            if (status)
                *status = st;
            return 0;
        }
        return r == 2 ? 1 : 0;
    }
    if (ta != tb)
        return 0;
    switch (ta) {
    case 2:
        return nux_xss_cycy_typ(A, B, x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, measure) == 6
                   ? 1
                   : 0;
    case 3: {
        NUX_PRO_CNE *a = ssxtyp_pro<NUX_PRO_CNE>(A, 3), *b = ssxtyp_pro<NUX_PRO_CNE>(B, 3);
        if (!a || !b) {
            if (status)
                *status = 1;
            return 0;
        }
        return ssxtyp_cne_ov(a, b, x, measure);
    }
    case 4:
        return nux_xss_spsp_typ(A, B, x, measure, nullptr, nullptr, nullptr, nullptr, nullptr) == 4 ? 1 : 0;
    // Only tori reach this branch: the types are equal, known and not planes, and 2 to 4 have
    // their own cases.
    default: {
        NUX_PRO_TOR *a = ssxtyp_pro<NUX_PRO_TOR>(A, 5), *b = ssxtyp_pro<NUX_PRO_TOR>(B, 5);
        if (!a || !b) {
            if (status)
                *status = 1;
            return 0;
        }
        return ssxtyp_tor_ov(a, b, x, measure);
    }
    }
}

// Counts the common tangent directions of two surfaces at a pair of parameters from their
// derivatives up to second order. Since -1 is also a valid answer of the direction count, status
// is what separates it from a failure.
int nux_xss_n_ov_pt(const double *uvA, NUX_SURFACE *A, const double *uvB, NUX_SURFACE *B, int *status)
{
    if (status)
        *status = 0;
    if (!uvA || !A || !uvB || !B) {
        if (status)
            *status = 1;
        return -1;
    }
    // The grids are linked from nodes and vectors on this stack frame, six for the point and its
    // derivatives up to order two. They must not be kept after the return.
    double PA[6][3] = {}, PB[6][3] = {};
    NUX_SNODE ga[6], gb[6];
    NUX_SNODE *gridA = nux_set_sp2(&ga[0], &ga[1], &ga[2], &ga[3], &ga[4], &ga[5], PA[0], PA[1], PA[2], PA[3],
                                   PA[4], PA[5]);
    NUX_SNODE *gridB = nux_set_sp2(&gb[0], &gb[1], &gb[2], &gb[3], &gb[4], &gb[5], PB[0], PB[1], PB[2], PB[3],
                                   PB[4], PB[5]);
    // The evaluator takes the addresses of the parameters, so it is handed local copies instead of
    // the caller's const values.
    double ua = uvA[0], va = uvA[1], ub = uvB[0], vb = uvB[1];
    if (!nux_eval_srf(&ua, &va, 2, 2, A, gridA) || !nux_eval_srf(&ub, &vb, 2, 2, B, gridB)) {
        if (status)
            *status = 1;
        return -1;
    }
    double d1[3], d2[3];
    int st = 0;
    const int n = nux_dir_xsrf_tan(gridA, gridB, d1, d2, &st);
    if (st) {
        if (status)
            *status = st;
        return -1;
    }
    return n;
}

// Tells whether two surfaces overlap near a point pair: 1 when they coincide, -1 when they touch
// to second order there, 0 otherwise. The cheap whole-surface tests come first, and the parameters
// are needed only for the last one.
int nux_xss_q_ov_pt(const double *uvA, void *A, const double *uvB, void *B, double x, int *status)
{
    if (status)
        *status = 0;
    NUX_SURFACE *a = static_cast<NUX_SURFACE *>(A), *b = static_cast<NUX_SURFACE *>(B);
    if (!a || !b)
        return 0;
    double m = 0.0;
    const int r = nux_xss_q_spec_ov(a, b, x, &m, status);
    if (r != -1)
        return r;
    double O[3], N[3];
    // For pairs that are not both analytic: if A is flat within x and B lies in the same plane,
    // they coincide. A freeform patch that happens to be flat is caught here.
    if (nux_q_srf_plnr(a, x, O, N) && nux_q_srf_on_pln(b, x, O, N))
        return 1;
    if (!uvA || !uvB)
        return 0;
    // Only a touching pair can agree to second order.
    double PA[4], PB[4];
    if (nux_eval_srf_0(uvA[0], uvA[1], a, PA) < 0 || nux_eval_srf_0(uvB[0], uvB[1], b, PB) < 0)
        return 0;
    const double dx = PA[0] - PB[0], dy = PA[1] - PB[1], dz = PA[2] - PB[2];
    if (dx * dx + dy * dy + dz * dz > x * x)
        return 0;
    // -1 from the direction count means both curvature forms agree: the
    // surfaces touch to second order there.
    int st = 0;
    const int n = nux_xss_n_ov_pt(uvA, a, uvB, b, &st);
    // A count of zero or more means that distinct directions could be told, hence no overlap. A
    // failed evaluation also ends as 0 and not as a second-order touch.
    return (n < 0 && !st) ? n : 0;
}

// Finds the angles where P(c) + s Q(c) = 0, c and s being cosine and sine, by solving P^2 - (1 -
// c^2) Q^2 = 0 in c. Squaring loses the sign of s, so the result also holds roots of P - s Q, and
// the caller must check each angle. Coefficients run from the lowest power up, and angles needs
// room for two per root.
int nux_ssx_rooter(const double *P, int dp, const double *Q, int dq, double *angles)
{
    if (!P || !Q || !angles || dp < 0 || dq < 0)
        return -1;
    const int dr = std::max(2 * dp, 2 * dq + 2);
    std::vector<double> R(static_cast<size_t>(dr + 1), 0.0);
    // For P = c and Q = 1 this and the next loop build 2 c^2 - 1. Its roots, about 0.7071 and
    // -0.7071, give the four odd multiples of a quarter of pi.
    for (int i = 0; i <= dp; ++i)
        for (int j = 0; j <= dp; ++j)
            R[static_cast<size_t>(i + j)] += P[i] * P[j];
    // - (1 - c^2) Q^2
    for (int i = 0; i <= dq; ++i)
        for (int j = 0; j <= dq; ++j) {
            const double q = Q[i] * Q[j];
            R[static_cast<size_t>(i + j)] -= q;
            R[static_cast<size_t>(i + j + 2)] += q;
        }
    double sum = 0.0;
    for (double c : R)
        sum += std::fabs(c);
    // A polynomial that vanishes everywhere would hold at every angle, so there are no separate
    // roots to return, and -1 is given as for bad input.
    if (sum <= NUX_tol_dist)
        return -1;
    int d = dr;
    // Cancelled leading terms are dropped so that the root finder gets a true degree. A constant
    // left at degree 0 has no roots and gives a count of 0.
    while (d > 0 && R[static_cast<size_t>(d)] == 0.0)
        --d;
    std::vector<double> roots(static_cast<size_t>(d + 1), 0.0);
    int n = d > 0 ? nux_ply_zero(R.data(), d, -1.0, 1, 1.0, 1, roots.data()) : 0;
    if (n < 0)
        return -1;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        const double c = std::clamp(roots[static_cast<size_t>(i)], -1.0, 1.0);
        const double th = std::acos(c);
        angles[k++] = th;
        // Each cosine belongs to two angles, th and its mirror. At a cosine of 1 or -1 they are
        // the same direction, so only one is stored.
        if (std::fabs(c * c - 1.0) > 1e-6)
            angles[k++] = 6.283185307179586 - th;
    }
    nux_heap_sort_d(angles, k);
    return k;
}

// Turns raw angles into the increasing bounds of intervals that cover one full turn. The input 3,
// 0.5, 3 gives 0.5, 3 and 6.783, the first angle repeated a turn later. out needs room for n + 1
// values, or 2 when n is 0.
int nux_ssx_merge_angles(const double *ang, int n, double *out)
{
    const double two_pi = 6.283185307179586, tol = 1e-7;
    // No angle is one at zero. Made in one step: growing the vector made
    // gcc 12 see a bogus free.
    std::vector<double> a = n > 0 ? std::vector<double>(ang, ang + n) : std::vector<double>(1, 0.0);
    for (double &t : a) {
        while (t > two_pi)
            t -= two_pi;
        while (t < 0.0)
            t += two_pi;
    }
    std::sort(a.begin(), a.end());
    int k = 0;
    out[k++] = a[0];
    for (size_t i = 1; i < a.size(); ++i)
        if (a[i] > out[k - 1] + tol)
            out[k++] = a[i];
    // The closing bound is added unless the list already spans a full turn, as when both 0 and two
    // pi were given. A single angle always gets one, so there is at least one interval.
    if (k == 1 || std::fabs(std::fabs(out[0] - out[k - 1]) - two_pi) > tol) {
        out[k] = out[0] + two_pi;
        ++k;
    }
    return k;
}

// The candidate is the point stored right after the first n, so the array must hold n + 1 points.
// Returns 1 when it is further than the tolerance from all of them; an empty list makes it new.
int nux_q_new_pt_in_array(const double *pts, int n)
{
    if (!pts || n <= 0)
        return 1;
    const double *P = pts + 3 * n;
    for (int i = 0; i < n; ++i)
        if (nux_q_dist(P, pts + 3 * i, NUX_tol_dist, 3))
            return 0;
    return 1;
}

// Collects the distinct points where the knot lines of either surface meet the other. The return
// is the number found, which may exceed cap, while at most cap points are copied, so a caller can
// pass null first to learn the size. Any failed intersection discards everything and sets status
// to 1.
int nux_srf_srf_knt_crvs(NUX_SURFACE *A, NUX_SURFACE *B, double *pts, int cap, int *status)
{
    if (status)
        *status = 0;
    if (!A || !B)
        return 0;
    std::vector<double> found;
    // The iso-curves of `iso` at its knots, against `other`.
    auto run = [&](NUX_SURFACE *iso, NUX_SURFACE *other) {
        for (int dir = 0; dir < 2; ++dir) {
            const std::vector<double> kn = ssxtyp_knots(iso, dir);
            const int pole = dir ? iso->polev : iso->poleu;
            for (size_t i = 0; i < kn.size(); ++i) {
                // Bit 1 of the pole flag marks the side at the first knot and bit 2 the one at the
                // last. A collapsed side has no real curve to intersect, so it is skipped.
                if ((i == 0 && (pole & 1)) || (i + 1 == kn.size() && (pole & 2)))
                    continue;
                NUX_CURVE *c = dir ? nux_crv_srf_v(kn[i], iso, nullptr) : nux_crv_srf_u(kn[i], iso, nullptr);
                if (!c)
                    continue;
                NUX_XCS_HEADER *h = nux_bld_csxh_eps(c, other, NUX_tol_dist, nullptr);
                int st = 0;
                if (h)
                    nux_x_crv_srf_eps(h, &st);
                // The header and the curve are built anew for each knot, so both must be released
                // on this early exit as well as at the end of the loop body.
                if (!h || st) {
                    nux_db_csxh_eps(&h);
                    nux_db_crv(&c);
                    return false;
                }
                if (NUX_CSXD_EPS *r = h->csxd0) {
                    // The records form a ring, so the walk ends on returning to the first one; the
                    // null test also ends it on an open list.
                    do {
                        const size_t n = found.size() / 3;
                        // The point is appended before it is tested, because nux_q_new_pt_in_array
                        // expects the candidate behind the n accepted ones. A duplicate is removed
                        // again by shrinking back to n points.
                        found.insert(found.end(), r->C, r->C + 3);
                        if (!nux_q_new_pt_in_array(found.data(), static_cast<int>(n)))
                            found.resize(3 * n);
                        r = r->next;
                    } while (r && r != h->csxd0);
                }
                nux_db_csxh_eps(&h);
                nux_db_crv(&c);
            }
        }
        return true;
    };
    if (!run(B, A) || !run(A, B)) {
        if (status)
            *status = 1;
        return 0;
    }
    const int n = static_cast<int>(found.size() / 3);
    if (pts)
        std::memcpy(pts, found.data(), sizeof(double) * 3 * static_cast<size_t>(std::min(n, std::max(cap, 0))));
    return n;
}

// Returns the full number of distinct domain knots whatever cap is, and writes no more than cap of
// them. A null out only counts.
int nux_srf_dom_knots(const NUX_SURFACE *srf, int dir, double *out, int cap)
{
    if (!srf || !srf->node0)
        return 0;
    const std::vector<double> k = ssxtyp_knots(srf, dir);
    const int n = static_cast<int>(k.size());
    for (int i = 0; i < n && i < cap && out; ++i)
        out[i] = k[static_cast<size_t>(i)];
    return n;
}

// Builds the result header for a surface pair. Lists passed in are stored as they are, not copied,
// and a null one is replaced by a newly built list, so the header's list fields do not depend on
// which arguments were given.
NUX_XSS_3D_HEADER *nux_bld_ssxh(NUX_SURFACE *A, NUX_SURFACE *B, void *crvs, void *pts, void *crvs_ov, double ftol)
{
    auto *h = static_cast<NUX_XSS_3D_HEADER *>(nux_create(NUX_XSS_3D_HEADER_ID));
    if (!h)
        return nullptr;
    h->srfA = A;
    h->srfB = B;
    h->ftol = ftol;
    h->x_crvs = crvs ? crvs : nux_bld_crvl(nullptr);
    h->x_crvs_ov = crvs_ov ? crvs_ov : nux_bld_crvl(nullptr);
    // The point list takes the larger dimension of the two surfaces, or 3 when either is missing.
    const int dim = (A && B) ? std::max(A->dim, B->dim) : 3;
    h->x_pts = pts ? pts : nux_bld_cpl(nullptr, nullptr, 0, dim);
    return h;
}

int nux_db_ssxh(NUX_XSS_3D_HEADER **h)
{
    if (!h || !*h)
        return 0;
    return nux_delete(h);
}

} // extern "C"
