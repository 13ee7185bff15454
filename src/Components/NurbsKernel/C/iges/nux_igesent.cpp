/*
 * Reads the parameter records of IGES entities from an open file and turns them into kernel
 * curves, surfaces, points and lists. Every reader clears *out, checks the record's leading type
 * number, and then takes the values strictly in file order, so a value that is not needed must
 * still be read. Counts and reals are tested before a builder sees them, and a negative return
 * reports a refused record. Entities that name others look up objects already made for those, so
 * the referenced entities have to be built first. Results pass through nux_iges_check_result,
 * except for the transformation matrix; surfaces of revolution also leave an entry in the shared
 * reader state for later use by parameter curves.
 */
#include "NurbsKernel/C/iges/nux_igesstate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/objects/nux_mat.h"
#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/interface/nux_nuxconstr.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/surfaces/nux_planarface.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfoff.h"
#include "NurbsKernel/C/surfaces/nux_srfsub.h"
#include "NurbsKernel/C/surfaces/nux_srftwo.h"

namespace {

// n reals of the record in a new array (null for n < 1).
double *igesent_reals(FILE *f, int n)
{
    if (n < 1)
        return nullptr;
    double *a = nux_al_dbl(n);
    for (int i = 0; i < n; ++i)
        a[i] = nux_iges_param_real(f);
    return a;
}

// Accepts the null array that igesent_reals gives for an empty count; n must be the count the
// array was made with.
void igesent_free(double **a, int n)
{
    if (*a)
        nux_dal_dbl(a, n);
}

bool igesent_finite(const double *a, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(a[i]))
            return false;
    return true;
}

// Knots that make a spline: finite, never decreasing, a domain of positive
// length between index m and index n + m.
bool igesent_knots_ok(const double *k, int count, int m, int n)
{
    // This test comes first because a NaN compares false with everything and would slip through
    // the order test below.
    if (!igesent_finite(k, count))
        return false;
    for (int i = 1; i < count; ++i)
        if (k[i] < k[i - 1])
            return false;
    // For knots 0 0 0 0 1 1 1 1 with m = 3 and n = 1 this compares k[4] = 1 with k[3] = 0.
    // Repeated knots are allowed as long as the domain itself keeps some length.
    return k[m + n] > k[m];
}

// Weights must be finite and positive. *rat becomes 1 as soon as one weight differs from exactly
// 1, so equal weights of 2 still count as rational; its value means nothing when the result is
// false.
bool igesent_weights_ok(const double *w, int n, int *rat)
{
    *rat = 0;
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(w[i]) || !(w[i] > 0.0))
            return false;
        if (w[i] != 1.0)
            *rat = 1;
    }
    return true;
}

// Consumes the type number from the record, so it has to be the first read and may be called once
// per record.
bool igesent_own_type(FILE *f, int type)
{
    return nux_iges_param_int(f) == type;
}

// A curve-like object of three dimensions (one parameter).
bool igesent_curve3(void *obj)
{
    return obj && nux_domain_dim(obj) == 1 && nux_dim(obj) == 3;
}

// A total of values computed from counts of the file, checked without
// overflowing.
bool igesent_total_ok(long long total)
{
    // Callers add up in long long; the range test stands before the cast so that the int holds the
    // true total.
    return total >= 0 && total <= 0x7fffffffLL && nux_iges_count_ok((int)total, 1);
}

// Degree and span count from IGES's upper index K and degree M.
bool igesent_degree_ok(int K, int M)
{
    // K + 1 control points of degree M give K - M + 1 spans: K = 6 and M = 3 make 7 points and 4
    // spans. M >= 1 and K >= M are tested first, which keeps the subtraction free of overflow and
    // the span count at least 1.
    return M >= 1 && M <= NUX_READ_MAX_DEGREE && K >= M && K - M + 1 <= NUX_READ_MAX_SPANS &&
           nux_iges_count_ok(K, 1);
}

// Turns the plane vector u counter-clockwise by a radians. out must not be the same array as u,
// because u[0] is read again after out[0] is written.
void igesent_rot(const double *u, double a, double *out)
{
    const double c = std::cos(a), s = std::sin(a);
    out[0] = c * u[0] - s * u[1];
    out[1] = s * u[0] + c * u[1];
}

// Nodes can follow the last control point without carrying one (null Pw), so the walk stops at the
// last node whose successor has no point.
NUX_CNODE *igesent_last_cp(NUX_SPLINE *bs)
{
    NUX_CNODE *nd = bs->noden;
    while (nd && nd->next && nd->next->Pw)
        nd = nd->next;
    return nd;
}

bool igesent_close(const double *a, const double *b, double tol)
{
    // Comparing squares saves the root; a distance equal to tol still counts as close.
    const double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2 <= tol * tol;
}

// Binomial coefficient for the power-to-Bezier conversion (n <= 3).
double igesent_binom(int n, int k)
{
    // Row n, column k, with zeros above the diagonal. There is no range check, so both arguments
    // must lie in 0 to 3, and a divisor needs k <= n.
    static const double t[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
    return t[n][k];
}

// A new list holding copies of the objects named by the next n pointers.
NUX_LIST *igesent_copies(FILE *f, int n)
{
    NUX_LIST *list = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    for (int i = 0; i < n; ++i) {
        // The pointer is read even when nothing comes of it, which keeps the record position
        // right. Missing objects and failed copies are left out, so the list may hold fewer than n
        // entries or none.
        void *obj = nux_iges_object_at(nux_iges_param_int(f));
        void *cp = obj ? nux_copy(obj) : nullptr;
        if (cp)
            nux_add_link(list, cp, 1);
    }
    return list;
}

} // namespace

extern "C" {

// Builds an arc or a full circle in the plane z = zt from center, start and end. The arc runs
// counter-clockwise from start to end, and both cases are handed to a builder that takes three
// points.
int nux_iges_circular_arc(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 100))
        return -1;
    double v[7];
    for (double &x : v)
        x = nux_iges_param_real(f);
    const double zt = v[0], C[3] = {v[1], v[2], zt}, S[3] = {v[3], v[4], zt}, E[3] = {v[5], v[6], zt};
    const double dx = S[0] - C[0], dy = S[1] - C[1];
    const double ax = std::fabs(dx), ay = std::fabs(dy);
    const double big = std::fmax(ax, ay), small = std::fmin(ax, ay);
    // Scaling by the larger leg avoids squaring big numbers: for legs 3 and 4 this is 4 * sqrt(1 +
    // 0.75 * 0.75) = 5. The test on big avoids 0 / 0 when start and center coincide.
    const double r = big > 0.0 ? big * std::sqrt(1.0 + (small / big) * (small / big)) : 0.0;
    if (!std::isfinite(r) || !igesent_finite(v, 7) || r <= NUX_tol_dist)
        return -1;
    const double u[2] = {dx / r, dy / r};
    // Start and end closer than this count as one point and mean a full circle. The limit grows
    // with the radius but never drops below the distance tolerance.
    const double lim = std::fmax(r * NUX_tol_machsqrt, NUX_tol_dist);
    const double ex = E[0] - S[0], ey = E[1] - S[1];
    bool full = ex * ex + ey * ey <= lim * lim;
    double angle = 0.0;
    if (!full) {
        const double w[2] = {(E[0] - C[0]) / r, (E[1] - C[1]) / r};
        const double sine = u[0] * w[1] - u[1] * w[0], cosine = u[0] * w[0] + u[1] * w[1];
        // Catches an end point that lies in the same direction from the center as the start but at
        // another distance, where the point test above fails. The sweep would come out as about
        // zero, so it is read as a whole turn.
        if (std::fabs(sine) <= NUX_tol_machsqrt && cosine >= 0.0)
            full = true;
        else {
            // atan2 answers between -pi and pi, and a negative angle is moved up by a turn to keep
            // the sweep counter-clockwise. From start (1,0) to end (0,-1) about the origin, sine
            // is -1 and cosine 0, giving -pi/2 and then 3pi/2.
            angle = std::atan2(sine, cosine);
            if (angle < 0.0)
                angle += 2.0 * M_PI;
        }
    }
    int err = 0;
    NUX_SPLINE *bs = nullptr;
    if (full) {
        const double rr = std::sqrt(dx * dx + dy * dy);
        nux_iges_log("CARC is a full circle, C: %g,%g,%g  r = %g\n", C[0], C[1], C[2], rr);
        double q[2];
        // The circle is fixed by the start, the point a quarter turn on and the point opposite:
        // center (0,0) and start (1,0) give (0,1) and (-1,0).
        igesent_rot(u, 0.5 * M_PI, q);
        const double P1[3] = {C[0] + r * q[0], C[1] + r * q[1], zt}, P2[3] = {2 * C[0] - S[0], 2 * C[1] - S[1], zt};
        bs = nux_bs_cir_3pt(S, P1, P2, 3, &err);
    } else {
        nux_iges_log("CARC of angle %.15g radians\n", angle);
        nux_iges_log("  Center C: %g,%g,%g  P0: %g %g %g  P2: %g %g %g\n", C[0], C[1], C[2], S[0], S[1], S[2], E[0],
                     E[1], E[2]);
        double q[2];
        // The point at half the sweep decides which of the two arcs between the end points is
        // built. For a sweep of 270 degrees it lies 135 degrees past the start.
        igesent_rot(u, 0.5 * angle, q);
        const double M[3] = {C[0] + r * q[0], C[1] + r * q[1], zt};
        bs = nux_bs_carc_3pt(S, M, E, 3, &err);
    }
    *out = bs;
    return nux_iges_check_result(out, 100);
}

// Joins the referenced curves into one: the first that converts becomes the result, and the
// splines of later ones are appended to it in file order. References that do not convert are
// skipped, and *out stays null if none does.
int nux_iges_composite_curve(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 102))
        return -1;
    const int n = nux_iges_param_int(f);
    if (!nux_iges_count_ok(n, 1))
        return -2;
    NUX_CURVE *result = nullptr;
    for (int i = 0; i < n; ++i) {
        void *obj = nux_iges_object_at(nux_iges_param_int(f));
        void *c = nullptr;
        if (!obj || Nux_convert_to_crv(obj, &c) != 0 || !c) {
            // The conversion may have set c although it reported an error, so it is released here.
            if (c)
                nux_delete(&c);
            continue;
        }
        NUX_CURVE *cv = static_cast<NUX_CURVE *>(c);
        if (!result) {
            result = cv;
            continue;
        }
        // The spline ring is detached and the count cleared before the curve object is deleted;
        // otherwise the delete would take along the splines that are about to be appended to
        // result.
        NUX_SPLINE *ring = cv->bs0;
        cv->bs0 = cv->bs = nullptr;
        cv->nbs = 0;
        nux_delete(&cv);
        nux_crv_app_bs(result, ring);
    }
    *out = result;
    return nux_iges_check_result(out, 102);
}

int nux_iges_conic_arc(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 104))
        return -1;
    // The order is six conic coefficients, the height of the plane, then x and y of the start
    // point and of the end point.
    double v[11];
    for (double &x : v)
        x = nux_iges_param_real(f);
    if (!igesent_finite(v, 11))
        return -2;
    const double E1[2] = {v[7], v[8]}, E2[2] = {v[9], v[10]};
    int err = 0;
    NUX_SPLINE *bs = nux_bs_conic_coef(v[0], v[1], v[2], v[3], v[4], v[5], E1, E2, 2, &err);
    if (err || !bs) {
        if (bs)
            nux_delete(&bs);
        return -2;
    }
    // The arc is built in two dimensions from plane end points and gets the height v[6] here as
    // its third coordinate.
    nux_bs_dim_up(bs, v[6]);
    *out = bs;
    return nux_iges_check_result(out, 104);
}

// Reads a list of points and returns it as a point list or as a polyline, depending on the form
// number in the directory entry. Without a directory entry the form counts as 0 and the record is
// refused.
int nux_iges_copious_data(FILE *f, void **out, NUX_IGES_DE *de)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 106))
        return -1;
    const int form = de ? de->form : 0;
    if (form != 1 && form != 2 && form != 11 && form != 12 && form != 63)
        return -2;
    const int ip = nux_iges_param_int(f);
    const int n = nux_iges_param_int(f);
    if (n < 1)
        return -3;
    if (ip < 1 || ip > 3)
        return -4;
    // The second argument is the number of reals per tuple: x, y for ip = 1, x, y, z for ip = 2,
    // and a point with a vector for ip = 3.
    if (!nux_iges_count_ok(n, ip == 1 ? 2 : ip == 2 ? 3 : 6))
        return -3;
    // With ip = 1 one common z stands before the pairs, so it must be read here, ahead of the
    // loop.
    const double zt = ip == 1 ? nux_iges_param_real(f) : 0.0;
    NUX_CP_LIST *cpl = nux_bld_cpl(nullptr, nullptr, 0, 3);
    for (int i = 0; i < n; ++i) {
        double P[3];
        P[0] = nux_iges_param_real(f);
        P[1] = nux_iges_param_real(f);
        P[2] = ip == 1 ? zt : nux_iges_param_real(f);
        nux_cpl_app_pt(cpl, P, 3);
        // The vector goes into the same list right behind its point, so with ip = 3 a list of n
        // tuples holds 2n entries, alternating.
        if (ip == 3) {
            double V[3];
            for (double &x : V)
                x = nux_iges_param_real(f);
            nux_cpl_app_pt(cpl, V, 3);
        }
    }
    if (form == 1 || form == 2) {
        *out = cpl;
        return nux_iges_check_result(out, 106);
    }
    // Repeated points would give segments without length. If fewer than two points remain there is
    // nothing to connect, and the list itself is returned instead of a curve.
    nux_cpl_rem_dup(cpl);
    if (cpl->n < 2) {
        *out = cpl;
        return nux_iges_check_result(out, 106);
    }
    NUX_CURVE *c = nux_crv_linear(cpl);
    nux_delete(&cpl);
    *out = c;
    return nux_iges_check_result(out, 106);
}

// Builds the plane N . x = D. With a usable boundary curve the result is a face bounded by it; in
// the other cases it is a plane surface sized by a box about a point of the plane.
int nux_iges_plane(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 108))
        return -1;
    double N[3], D;
    for (double &x : N)
        x = nux_iges_param_real(f);
    D = nux_iges_param_real(f);
    const int ptr = nux_iges_param_int(f);
    double O[3] = {0.0, 0.0, 0.0};
    const double a0 = std::fabs(N[0]), a1 = std::fabs(N[1]), a2 = std::fabs(N[2]);
    // Picks the axis with the largest normal component, so that dividing by it is as mild as
    // possible. N = (0,0,2) and D = 10 give k = 2 and the plane point O = (0,0,5). A zero normal
    // leaves O at the origin.
    const int k = (a2 > a0 && a2 > a1) ? 2 : (a1 > a0 ? 1 : 0);
    if (N[k] != 0.0)
        O[k] = D / N[k];
    if (!igesent_finite(N, 3) || !igesent_finite(O, 3))
        return -2;
    void *obj = ptr ? nux_iges_object_at(ptr) : nullptr;
    void *c = nullptr;
    if (obj && Nux_convert_to_crv(obj, &c) == 0 && c) {
        double dom[4], P[4], T[4];
        NUX_FACE *face = nullptr;
        // The frame of the face comes from the boundary itself: its start point is the origin, its
        // unit start tangent is X, and Y is the cross product of N and X. That needs a curve in
        // three dimensions with a tangent of some length.
        if (igesent_curve3(c) && nux_domain(c, dom) == 0 && Nux_evaluate_crv_pt(c, dom[0], P) >= 0 &&
            Nux_evaluate_crv_tangent(c, dom[0], T) >= 0) {
            const double len = std::sqrt(T[0] * T[0] + T[1] * T[1] + T[2] * T[2]);
            if (len > 0.0) {
                const double X[3] = {T[0] / len, T[1] / len, T[2] / len};
                const double Y[3] = {N[1] * X[2] - N[2] * X[1], N[2] * X[0] - N[0] * X[2], N[0] * X[1] - N[1] * X[0]};
                NUX_CURVE *cv = static_cast<NUX_CURVE *>(c);
                face = nux_face_planer_crv(&cv, P, N, X, Y);
                // The face builder receives the address of the pointer and may clear it. Copying
                // it back lets the test below delete the curve only if it is still held here.
                c = cv;
            }
        }
        if (c)
            nux_delete(&c);
        if (face) {
            *out = face;
            return nux_iges_check_result(out, 108);
        }
    } else if (c) {
        nux_delete(&c);
    }
    // No face was made, so the plane is cut to a box reaching 1000 units from O both ways along
    // each axis.
    nux_mmbox *box = nux_bld_mmbox(3);
    for (int i = 0; i < 3; ++i) {
        box->min[i] = O[i] - 1000.0;
        box->max[i] = O[i] + 1000.0;
    }
    *out = nux_srf_ipl(O, N, box);
    nux_db_mmbox(&box, 3);
    return nux_iges_check_result(out, 108);
}

int nux_iges_line(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 110))
        return -1;
    // The start point comes first and the end point second, so P + 3 is the end.
    double P[6];
    for (double &x : P)
        x = nux_iges_param_real(f);
    if (!igesent_finite(P, 6))
        return -2;
    *out = nux_bs_line_2pt(P, P + 3, 3);
    return nux_iges_check_result(out, 110);
}

// Turns a piecewise polynomial curve into splines: each segment becomes one Bezier piece over its
// own parameter interval, pieces are appended to one curve, and smooth joins are then merged and
// spare knots removed.
int nux_iges_spline_curve(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 112))
        return -1;
    const int ctype = nux_iges_param_int(f);
    nux_iges_param_int(f); // H
    nux_iges_param_int(f); // NDIM
    const int n = nux_iges_param_int(f);
    // Types 1 to 3 give the degree directly, and any other type is handled as cubic. Four
    // coefficients per coordinate are read whatever the degree.
    const int deg = (ctype >= 1 && ctype <= 3) ? ctype : 3;
    // n + 1 breakpoints and 12 coefficients per segment make 13n + 1 values, for example 27 for
    // two segments.
    if (n < 1 || !igesent_total_ok(13LL * n + 1))
        return -2;
    double *T = igesent_reals(f, n + 1);
    NUX_CURVE *crv = nullptr;
    int status = 0;
    for (int i = 0; i < n && status == 0; ++i) {
        double a[3][4];
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
                a[c][k] = nux_iges_param_real(f);
        // Breakpoints must increase strictly: a repeated one gives h = 0 and refuses the whole
        // curve. The negated comparison turns away a NaN as well.
        const double h = T[i + 1] - T[i];
        if (!std::isfinite(h) || !(h > 0.0) || !igesent_finite(&a[0][0], 12)) {
            status = -2;
            break;
        }
        // Power coefficients over [0, h] to Bezier points of the segment.
        double pts[4 * 3];
        for (int j = 0; j <= deg; ++j)
            for (int c = 0; c < 3; ++c) {
                // Point j is the sum over k <= j of C(j,k) / C(deg,k) * a[k] * h^k, with hp
                // carrying the power of h. For degree 2, h = 1 and coefficients 1, 2, 3 the points
                // are 1, 1 + 2/2 = 2 and 1 + 2 + 3 = 6, the last being the polynomial's value at
                // h.
                double s = 0.0, hp = 1.0;
                for (int k = 0; k <= j; ++k, hp *= h)
                    s += igesent_binom(j, k) / igesent_binom(deg, k) * a[c][k] * hp;
                pts[3 * j + c] = s;
            }
        double knots[6];
        // The kernel's knot array has deg knots at each end rather than deg + 1: a cubic on [0, 2]
        // gets 0 0 0 2 2 2.
        for (int j = 0; j < deg; ++j) {
            knots[j] = T[i];
            knots[deg + j] = T[i + 1];
        }
        int err = 0;
        NUX_SPLINE *bs = nux_bs_array(deg, 1, knots, 0, pts, 3, 0, &err);
        if (!bs) {
            status = -2;
            break;
        }
        if (!crv) {
            crv = nux_crv_bs(bs);
            continue;
        }
        const double tol = 10.0 * NUX_tol_dist;
        // The splines of a curve form a ring, so the one before the first is the last.
        NUX_SPLINE *last = crv->bs0->prev;
        NUX_CNODE *lastp = igesent_last_cp(last), *firstp = crv->bs0->node0, *bl = igesent_last_cp(bs);
        // Closes small gaps before the piece is appended: the previous end takes the exact start
        // of the new piece, and an end that comes back to the curve's start takes that point
        // exactly. A wider gap stays as it is.
        if (igesent_close(lastp->Pw, bs->node0->Pw, tol))
            std::memcpy(lastp->Pw, bs->node0->Pw, 3 * sizeof(double));
        if (igesent_close(bl->Pw, firstp->Pw, tol))
            std::memcpy(bl->Pw, firstp->Pw, 3 * sizeof(double));
        nux_crv_app_bs(crv, bs);
    }
    igesent_free(&T, n + 1);
    // A failed segment discards the pieces joined so far, so no partial curve is handed out.
    if (status != 0) {
        if (crv)
            nux_delete(&crv);
        return status;
    }
    for (int i = 0; i < 12 * n; ++i)
        nux_iges_param_real(f);
    nux_crv_merge_bs_G1(crv);
    // The first spline is fetched after the merge, since merging can change the ring. The loop
    // runs round it once and ends at the first spline again or at a null link.
    NUX_SPLINE *s = crv->bs0;
    do {
        nux_bs_rem_kn_red(s, NUX_tol_knot);
        s = s->next;
    } while (s && s != crv->bs0);
    *out = crv;
    return nux_iges_check_result(out, 112);
}

// Builds a bicubic surface from M by N polynomial patches. The N patches of one u interval are
// merged along v into a strip, and the strips are merged along u, following the file order in
// which v runs fastest.
int nux_iges_spline_surface(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 114))
        return -1;
    nux_iges_param_int(f); // CTYPE
    nux_iges_param_int(f); // PTYPE
    const int M = nux_iges_param_int(f), N = nux_iges_param_int(f);
    if (M < 1 || N < 1 || !nux_iges_count_ok(M, 48) || !nux_iges_count_ok(N, 48) || !nux_iges_count_ok(M, N) ||
        !igesent_total_ok(48LL * M * N + 48LL * (N + 1) + M + N + 2))
        return -2;
    double *tb = igesent_reals(f, M + N + 2);
    // Both breakpoint sets share one array, M + 1 values for u followed by N + 1 for v, so TU and
    // TV are not valid once tb is freed.
    const double *TU = tb, *TV = tb + M + 1;
    NUX_SURFACE *srf = nullptr;
    int status = igesent_finite(tb, M + N + 2) ? 0 : -2;
    for (int i = 0; i < M && status == 0; ++i) {
        NUX_SURFACE *strip = nullptr;
        for (int j = 0; j < N && status == 0; ++j) {
            double a[3][16];
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 16; ++k)
                    a[c][k] = nux_iges_param_real(f);
            const double hu = TU[i + 1] - TU[i], hv = TV[j + 1] - TV[j];
            // Both intervals need positive length, and one bad patch refuses the whole surface.
            // The strip begun so far is deleted after the inner loop.
            if (!(hu > 0.0) || !(hv > 0.0) || !igesent_finite(&a[0][0], 48)) {
                status = -2;
                break;
            }
            // Power coefficients (u power k mod 4, v power k div 4) over the
            // patch's own lengths to the Bezier net, u running fastest.
            double pts[16 * 3];
            for (int q = 0; q < 4; ++q)
                for (int p = 0; p < 4; ++p)
                    for (int c = 0; c < 3; ++c) {
                        // This is the curve conversion applied in both directions. For p = q = 0
                        // the sum is the constant coefficient alone; for p = q = 3 every factor in
                        // front of the coefficients is 1 and the sum is the polynomial's value at
                        // (hu, hv), the far corner of the patch.
                        double s = 0.0;
                        for (int b = 0; b <= q; ++b)
                            for (int e = 0; e <= p; ++e)
                                s += igesent_binom(p, e) / igesent_binom(3, e) * igesent_binom(q, b) /
                                     igesent_binom(3, b) * a[c][4 * b + e] * std::pow(hu, e) * std::pow(hv, b);
                        pts[3 * (4 * q + p) + c] = s;
                    }
            // Three equal knots at each end, the kernel's layout for a single cubic span.
            const double uk[6] = {TU[i], TU[i], TU[i], TU[i + 1], TU[i + 1], TU[i + 1]};
            const double vk[6] = {TV[j], TV[j], TV[j], TV[j + 1], TV[j + 1], TV[j + 1]};
            int err = 0;
            NUX_SURFACE *patch = nux_srf_array(3, 1, uk, 3, 1, vk, 0, 0, pts, 3, 0, &err);
            if (!patch) {
                status = -2;
                break;
            }
            if (!strip)
                strip = patch;
            else
                nux_srf_mrg_v(strip, &patch);
        }
        if (status == 0) {
            // A further set of 48 values closes each strip in the file. It is dropped, but must be
            // read for the next strip to start at its own coefficients.
            for (int k = 0; k < 48; ++k)
                nux_iges_param_real(f);
            if (!srf)
                srf = strip;
            else
                nux_srf_mrg_u(srf, &strip);
        }
        // Frees a strip that was abandoned by an error or is still held after merging. The first
        // strip has become srf itself and must survive.
        if (strip && strip != srf)
            nux_delete(&strip);
    }
    igesent_free(&tb, M + N + 2);
    if (status != 0 || !srf) {
        if (srf)
            nux_delete(&srf);
        return -2;
    }
    srf->stype = 0;
    int err = 0;
    nux_srf_rem_kn_red(srf, NUX_tol_dist, 3, &err);
    *out = srf;
    return nux_iges_check_result(out, 114);
}

int nux_iges_point(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 116))
        return -1;
    double P[3];
    for (double &x : P)
        x = nux_iges_param_real(f);
    // The pointer that follows the coordinates is not used.
    nux_iges_param_int(f); // PTR
    if (!igesent_finite(P, 3))
        return -2;
    *out = nux_bld_pt(3, P);
    return nux_iges_check_result(out, 116);
}

// Builds the ruled surface between two referenced curves. Returns -2 and -3 for a missing
// directory entry, -4 and -5 for an entry without a usable curve, and -6 when the construction
// fails.
int nux_iges_ruled_surface(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 118))
        return -1;
    NUX_IGES_DE *d1 = nux_iges_de_at(nux_iges_param_int(f));
    NUX_IGES_DE *d2 = nux_iges_de_at(nux_iges_param_int(f));
    const int dirflg = nux_iges_param_int(f);
    nux_iges_param_int(f); // DEVFLG
    if (!d1)
        return -2;
    if (!d2)
        return -3;
    void *c1 = nullptr, *c2 = nullptr;
    if (!d1->object || Nux_convert_to_crv(d1->object, &c1) != 0 || !c1) {
        if (c1)
            nux_delete(&c1);
        return -4;
    }
    if (!d2->object || Nux_convert_to_crv(d2->object, &c2) != 0 || !c2) {
        if (c2)
            nux_delete(&c2);
        nux_delete(&c1);
        return -5;
    }
    // A nonzero flag pairs the start of the first curve with the end of the second, which is done
    // by reversing the second.
    if (dirflg != 0)
        Nux_flip_direction(c2);
    // From here on the curves are released through the list, which is why it is deleted before the
    // result is examined, on success and failure alike.
    NUX_LIST *list = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    nux_add_link(list, c1, 1);
    nux_add_link(list, c2, 1);
    void *res = nullptr;
    const int r = Nux_constr_srf_ruled(list, &res);
    nux_delete(&list);
    if (r != 0 || !res) {
        if (res)
            nux_delete(&res);
        return -6;
    }
    *out = res;
    return nux_iges_check_result(out, 118);
}

// Sweeps the referenced curve along a straight line. The file gives the point where the curve's
// start ends up, not a direction, so direction and length are worked out from the two points.
int nux_iges_tabulated_cylinder(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 122))
        return -1;
    NUX_IGES_DE *de = nux_iges_de_at(nux_iges_param_int(f));
    double L[3];
    for (double &x : L)
        x = nux_iges_param_real(f);
    if (!de || !de->object)
        return -2;
    double dom[4], P0[4];
    if (!igesent_curve3(de->object) || nux_domain(de->object, dom) != 0 || nux_eval1_0(dom[0], de->object, P0) < 0)
        return -2;
    // A curve starting at (1,0,0) with L = (1,0,5) gives D = (0,0,5), hence length 5 and direction
    // (0,0,1). Lengths below the distance tolerance are refused before the division.
    double D[3] = {L[0] - P0[0], L[1] - P0[1], L[2] - P0[2]};
    const double len = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
    if (!std::isfinite(len) || len < NUX_tol_dist)
        return -3;
    for (double &x : D)
        x /= len;
    void *res = nullptr;
    if (Nux_constr_srf_tabcyl(de->object, D, len, &res) != 0 || !res) {
        if (res)
            nux_delete(&res);
        return -4;
    }
    *out = res;
    return nux_iges_check_result(out, 122);
}

// A whole turn starts where its builder starts it; the file's parameter
// curves start at the angle SA from the generatrix about the axis P0 -> P1.
// The surface is turned about the axis so that its v starts there.
void igesent_turn_to_start(NUX_SURFACE *srf, NUX_SPLINE *prof, const double *P0, const double *P1, double SA)
{
    double D[3], len = 0.0;
    for (int k = 0; k < 3; ++k) {
        D[k] = P1[k] - P0[k];
        len += D[k] * D[k];
    }
    len = std::sqrt(len);
    double pd[2], sd[4];
    // Any early return leaves the surface unturned. The surface's domain is ordered low u, low v,
    // high u, high v, as the evaluation below uses it.
    if (!(len > 0.0) || nux_domain(prof, pd) != 0 || nux_domain(srf, sd) != 0)
        return;
    for (double &x : D)
        x /= len;
    // the profile point farthest from the axis, and the surface's start
    // on the same circle's angle
    auto off_axis = [&](const double *X, double *o) {
        // Takes away the part of X - P0 along the axis. What remains in o points from the axis to
        // X, and its length is returned.
        double t = 0.0;
        for (int k = 0; k < 3; ++k)
            t += (X[k] - P0[k]) * D[k];
        double r = 0.0;
        for (int k = 0; k < 3; ++k) {
            o[k] = X[k] - P0[k] - t * D[k];
            r += o[k] * o[k];
        }
        return std::sqrt(r);
    };
    double q[3] = {0, 0, 0}, k3[3] = {0, 0, 0}, best = 0.0;
    // A point on the axis has no angle, and a profile may well start or end there, as for a
    // sphere. So five places along it are tried and the one farthest from the axis is kept; the
    // strict comparison lets the middle win a tie.
    for (double f : {0.5, 0.0, 1.0, 0.25, 0.75}) {
        double Q[4], K[4], oq[3], ok[3];
        if (nux_eval1_0(pd[0] + f * (pd[1] - pd[0]), prof, Q) < 0 ||
            nux_eval2_0(sd[0] + f * (sd[2] - sd[0]), sd[1], srf, K) < 0)
            continue;
        const double r = off_axis(Q, oq);
        if (r > best && off_axis(K, ok) > 0.0) {
            best = r;
            std::memcpy(q, oq, sizeof q);
            std::memcpy(k3, ok, sizeof k3);
        }
    }
    // All samples lie on the axis within tolerance, so no start angle can be measured.
    if (!(best > NUX_tol_dist))
        return;
    const double cr[3] = {q[1] * k3[2] - q[2] * k3[1], q[2] * k3[0] - q[0] * k3[2], q[0] * k3[1] - q[1] * k3[0]};
    // The signed angle about D from the profile point to the surface's start: the cross product
    // along D gives the sine part, the dot product the cosine part.
    const double gamma = std::atan2(cr[0] * D[0] + cr[1] * D[1] + cr[2] * D[2],
                                    q[0] * k3[0] + q[1] * k3[1] + q[2] * k3[2]);
    // The surface starts at gamma and should start at SA, so it is turned by the difference: SA =
    // 0 and gamma = pi/2 ask for -pi/2. A difference of whole turns reduces to zero below and
    // needs no move.
    const double b = SA - gamma;
    if (std::fabs(std::remainder(b, 2 * M_PI)) < 1e-14)
        return;
    // Rodrigues' rotation by b about D through P0
    const double c = std::cos(b), s = std::sin(b), t = 1.0 - c;
    double R[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            R[i][j] = t * D[i] * D[j] + (i == j ? c : 0.0);
    // Adds the sine terms that give the turn its sense. For D = (0,0,1) they make R[0][1] = -s and
    // R[1][0] = s, a counter-clockwise turn in the xy plane.
    R[0][1] -= s * D[2], R[0][2] += s * D[1];
    R[1][0] += s * D[2], R[1][2] -= s * D[0];
    R[2][0] -= s * D[1], R[2][1] += s * D[0];
    double r0[4], r1[4], r2[4], r3[4] = {0, 0, 0, 1};
    double *rows[3] = {r0, r1, r2};
    for (int i = 0; i < 3; ++i) {
        // The shift is P0 - R * P0, which keeps every point of the axis where it is.
        double tr = P0[i];
        for (int j = 0; j < 3; ++j) {
            rows[i][j] = R[i][j];
            tr -= R[i][j] * P0[j];
        }
        rows[i][3] = tr;
    }
    double *H[4] = {r0, r1, r2, r3};
    nux_tr_srf_rot(srf, H);
    // A box worked out before the turn would no longer fit the surface.
    nux_boxdel(srf);
}

// Turns a generatrix about an axis line from angle SA to TA, both in radians. When a referenced
// entity has no object yet, deferring chooses the answer: zero gives 0 with *out null, nonzero
// gives -2 or -3.
int nux_iges_revolution(FILE *f, void **out, int deferring)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 120))
        return -1;
    const int L = nux_iges_param_int(f), C = nux_iges_param_int(f);
    const double SA = nux_iges_param_real(f), TA = nux_iges_param_real(f);
    NUX_IGES_DE *dl = nux_iges_de_at(L), *dc = nux_iges_de_at(C);
    if (!dl)
        return -2;
    if (!dc)
        return -3;
    if (!dl->object || !dc->object) {
        if (!deferring)
            return 0;
        return !dl->object ? -2 : -3;
    }
    double dom[4], P0[4], P1[4];
    if (!igesent_curve3(dl->object) || nux_domain(dl->object, dom) != 0 || nux_eval1_0(dom[0], dl->object, P0) < 0 ||
        nux_eval1_0(dom[1], dl->object, P1) < 0)
        return -2;
    const double deg = 57.29577951308232;
    const double sa = SA * deg, ta = TA * deg;
    // In degrees, and 0.5 holds if the call leaves it untouched. Angles this close to nothing or
    // to 360 degrees count as a whole turn: a sweep of 359.8 reaches 360 - 0.5 and is closed.
    double atol = 0.5;
    Nux_get_angle_tolerance(&atol);
    const double d = std::fabs(sa - ta);
    NUX_SPLINE *prof = nullptr;
    void *made = nullptr;
    // Kernel objects begin with their type number, so it can be read before the type is known.
    const int cid = *static_cast<int *>(dc->object);
    // Here prof is borrowed from the directory entry and made stays null, which keeps the delete
    // further down from touching it. In the other branches made owns the profile.
    if (cid == NUX_SPLINE_ID)
        prof = static_cast<NUX_SPLINE *>(dc->object);
    else if (cid == NUX_CURVE_ID && static_cast<NUX_CURVE *>(dc->object)->nbs == 1) {
        // nux_bs_crv hands back a copy: own it like a conversion result
        prof = nux_bs_crv(static_cast<NUX_CURVE *>(dc->object));
        made = prof;
    } else if (Nux_convert_to_bs(dc->object, &made) == 0 && made)
        prof = static_cast<NUX_SPLINE *>(made);
    if (!prof) {
        if (made)
            nux_delete(&made);
        return -3;
    }
    double A[3], D[3];
    for (int i = 0; i < 3; ++i) {
        A[i] = P0[i];
        // The builder turns the other way about its direction, so the
        // reversed axis turns positively about the line, start to end.
        D[i] = P0[i] - P1[i];
    }
    const double len = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
    NUX_SURFACE *srf = nullptr;
    if (len > NUX_tol_dist && std::isfinite(sa) && std::isfinite(ta)) {
        for (double &x : D)
            x /= len;
        int status = 0;
        if (d <= atol || d >= 360.0 - atol)
            srf = nux_srf_rev_fit(prof, A, D, 0, 0.0, &status);
        else
            // The builder turns by angles in radians, as the file gives them;
            // degrees serve only the comparison with the angle tolerance.
            srf = nux_srf_rev_seg_fit(prof, A, D, SA, TA, 0, 0.0, &status);
    }
    // Only a whole turn is adjusted, because the segment builder is given SA itself. This has to
    // come before made is deleted, since prof may point to the same spline.
    if (srf && (d <= atol || d >= 360.0 - atol))
        igesent_turn_to_start(srf, prof, P0, P1, SA);
    if (made)
        nux_delete(&made);
    if (!srf)
        return -4;
    // A parameter curve on this surface runs in the generatrix's parameter
    // (a line's 0 to 1) and the angle, the kernel surface in its own.
    double gdom[2] = {0.0, 1.0};
    // Generatrices other than lines bring their own domain. If it cannot be had, the range is set
    // empty and no record is stored below.
    if (dc->typ != 110 && nux_domain(dc->object, gdom) != 0)
        gdom[0] = gdom[1] = 0.0;
    const bool whole = d <= atol || d >= 360.0 - atol;
    *out = srf;
    // The check runs first because it may change *out, and only an object that is still there is
    // recorded.
    const int r = nux_iges_check_result(out, 120);
    // The entry holds the surface pointer, the generatrix range, the start angle and the sweep,
    // which is a full 2 pi for a closed surface and TA - SA otherwise.
    if (*out && gdom[1] > gdom[0])
        nux_iges_state().revolutions.push_back({*out, gdom[0], gdom[1], SA, whole ? 2 * M_PI : TA - SA});
    return r;
}

// Returns a 4 by 4 matrix stored as a point of 16 values, or an empty point when there is nothing
// to apply. Past the type check the result is 0, so callers must tell the cases apart by the
// point.
int nux_iges_transformation(FILE *f, void **out, NUX_IGES_DE *de)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 124))
        return -1;
    const int form = de ? de->form : 0;
    if (form != 0 && form != 1) {
        *out = nux_bld_pt(0, nullptr);
        return 0;
    }
    // Stored row by row. The file supplies the first three rows of four, rotation and shift, and
    // the last row keeps 0 0 0 1.
    double M[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            M[4 * r + c] = nux_iges_param_real(f);
    static const double I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool identity = true;
    for (int i = 0; i < 16; ++i)
        if (M[i] != I[i])
            identity = false;
    // The comparison is exact, so a matrix that is off by rounding is still applied. One with a
    // NaN or an infinity is treated like the identity.
    if (identity || !igesent_finite(M, 16)) {
        nux_iges_log("Transformation is the identity\n");
        *out = nux_bld_pt(0, nullptr);
        return 0;
    }
    nux_iges_log("Transformation is not the identity\n");
    *out = nux_bld_pt(16, M);
    return 0;
}

// Reads a rational or polynomial B-spline curve, cuts it to the parameter range in the file, and
// splits it where its direction breaks.
int nux_iges_bspline_curve(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 126))
        return -1;
    const int K = nux_iges_param_int(f), M = nux_iges_param_int(f);
    int prop[4];
    for (int &p : prop)
        p = nux_iges_param_int(f);
    // K + M + 2 knots plus a weight and three coordinates for each of K + 1 points: K = 6 and M =
    // 3 make 11 + 28 = 39 values.
    if (!igesent_degree_ok(K, M) || !igesent_total_ok((long long)K + M + 2 + 4LL * ((long long)K + 1)))
        return -2;
    const int n = K - M + 1, nk = K + M + 2, np = K + 1;
    double *knots = igesent_reals(f, nk);
    double *w = igesent_reals(f, np);
    double *pts = igesent_reals(f, 3 * np);
    const double V0 = nux_iges_param_real(f), V1 = nux_iges_param_real(f);
    int rat = 0;
    NUX_SPLINE *bs = nullptr;
    if (igesent_knots_ok(knots, nk, M, n) && igesent_weights_ok(w, np, &rat) && igesent_finite(pts, 3 * np)) {
        // The kernel wants neither the first nor the last knot of the file, hence knots + 1 in the
        // call: 0 0 0 0 1 1 1 1 for a single cubic span is passed as 0 0 0 1 1 1.
        const int form = prop[3] ? 2 : (prop[1] ? 1 : 0);
        bs = nux_bs_from_array(nullptr, 0, M, n, rat, pts, w, form, knots + 1);
    }
    // The domain ends are taken before the arrays are freed, for the trimming below.
    const double t0 = knots[M], t1 = knots[M + n];
    igesent_free(&knots, nk);
    igesent_free(&w, np);
    igesent_free(&pts, 3 * np);
    if (!bs)
        return -2;
    // Trims only if the file's range differs from the full domain, is not empty and lies inside it
    // within tolerance. On a domain 0 to 1, the range 0.2 to 0.8 trims while -1 to 2 is ignored.
    if ((std::fabs(V0 - t0) > NUX_tol_knot || std::fabs(V1 - t1) > NUX_tol_knot) && V0 < V1 && V0 >= t0 - NUX_tol_knot &&
        V1 <= t1 + NUX_tol_knot) {
        NUX_SPLINE *tr = nux_bs_trim(std::fmax(V0, t0), std::fmin(V1, t1), bs);
        // If trimming fails, the untrimmed curve is kept.
        if (tr) {
            nux_delete(&bs);
            bs = tr;
        }
    }
    nux_set_type_bs(bs);
    // The file's closed and periodic flags describe the curve, not the
    // layout of its control data: the form comes from the data.
    nux_set_form_bs(nux_set_form_bs_invalid(bs));
    if (nux_check(bs) == 20)
        nux_bs_rem_kn_mult(bs);
    NUX_CURVE *crv = nux_crv_bs(bs);
    // A curve of degree 1 may keep its corners; for higher degrees the spline is split so that
    // each piece is smooth.
    if (M > 1 && !nux_q_G1(bs))
        nux_crv_split_bs_G1(crv);
    *out = crv;
    return nux_iges_check_result(out, 126);
}

// The surface counterpart of the B-spline curve reader, with u and v handled alike. The record
// gives both upper indices first and then both degrees.
int nux_iges_bspline_surface(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 128))
        return -1;
    const int K1 = nux_iges_param_int(f), K2 = nux_iges_param_int(f);
    const int M1 = nux_iges_param_int(f), M2 = nux_iges_param_int(f);
    int prop[5];
    for (int &p : prop)
        p = nux_iges_param_int(f);
    // Each index is checked by itself before the products are formed, and the point count is
    // confirmed to fit before np is computed as an int.
    if (!igesent_degree_ok(K1, M1) || !igesent_degree_ok(K2, M2) || !nux_iges_count_ok(K1 + 1, K2 + 1) ||
        !igesent_total_ok(((long long)K1 + 1) * ((long long)K2 + 1) * 4 + (long long)K1 + K2 + M1 + M2 + 4))
        return -2;
    const int nu = K1 - M1 + 1, nv = K2 - M2 + 1;
    nux_iges_log("typ 128   nu, nv  %d, %d    mu, mv  %d,%d\n", nu, nv, M1, M2);
    const int nku = K1 + M1 + 2, nkv = K2 + M2 + 2, np = (K1 + 1) * (K2 + 1);
    double *uk = igesent_reals(f, nku);
    double *vk = igesent_reals(f, nkv);
    for (int pass = 0; pass < 2; ++pass) {
        const double *k = pass ? vk : uk;
        const int cnt = pass ? nkv : nku, m = pass ? M2 : M1;
        // Walks over runs of equal knots and logs those longer than the degree; nothing is
        // rejected here. Clamped ends such as 0 0 0 0 for degree 3 have a run of 4 and are logged
        // too.
        for (int i = 0; i < cnt;) {
            int j = i + 1;
            while (j < cnt && k[j] == k[i])
                ++j;
            if (j - i > m)
                nux_iges_log(pass ? "  mult %d > mv %d at v[%d} = %.15g\n" : "  mult %d > mu %d at u[%d} = %.15g\n",
                             j - i, m, i, k[i]);
            i = j;
        }
    }
    double *w = igesent_reals(f, np);
    double *pts = igesent_reals(f, 3 * np);
    double dom[4];
    for (double &x : dom)
        x = nux_iges_param_real(f);
    int rat = 0;
    NUX_SURFACE *srf = nullptr;
    if (igesent_knots_ok(uk, nku, M1, nu) && igesent_knots_ok(vk, nkv, M2, nv) && igesent_weights_ok(w, np, &rat) &&
        igesent_finite(pts, 3 * np)) {
        const int formu = prop[3] ? 2 : (prop[0] ? 1 : 0), formv = prop[4] ? 2 : (prop[1] ? 1 : 0);
        srf = nux_srf_from_array(3, 0, M1, M2, nu, nv, rat, rat, pts, w, formu, formv, uk + 1, vk + 1);
    }
    const double u0 = uk[M1], u1 = uk[M1 + nu], v0 = vk[M2], v1 = vk[M2 + nv];
    igesent_free(&uk, nku);
    igesent_free(&vk, nkv);
    igesent_free(&w, np);
    igesent_free(&pts, 3 * np);
    if (!srf)
        return -2;
    const double tk = NUX_tol_knot;
    // The file gives low u, high u, low v, high v. All four must fit the domain within tolerance,
    // or the surface stays whole.
    if ((std::fabs(dom[0] - u0) > tk || std::fabs(dom[1] - u1) > tk || std::fabs(dom[2] - v0) > tk ||
         std::fabs(dom[3] - v1) > tk) &&
        dom[0] < dom[1] && dom[2] < dom[3] && dom[0] >= u0 - tk && dom[1] <= u1 + tk && dom[2] >= v0 - tk &&
        dom[3] <= v1 + tk) {
        // Low corner and high corner of the part to keep, drawn in to the domain so that the
        // tolerance allowed above cannot reach past the knots.
        const double a[2] = {std::fmax(dom[0], u0), std::fmax(dom[2], v0)};
        const double b[2] = {std::fmin(dom[1], u1), std::fmin(dom[3], v1)};
        nux_srf_sub_trim(a, b, srf);
    }
    nux_set_poleuv(srf);
    // The forms derived from the file's flags are cleared so that the call below settles them
    // afresh.
    srf->formu = srf->formv = 0;
    nux_set_formuv(srf);
    nux_set_stype(srf);
    *out = srf;
    return nux_iges_check_result(out, 128);
}

int nux_iges_offset_surface(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 140))
        return -1;
    // The indicator vector is read and dropped; the sign of d alone decides the side of the
    // offset.
    for (int i = 0; i < 3; ++i)
        nux_iges_param_real(f);
    const double d = nux_iges_param_real(f);
    NUX_IGES_DE *de = nux_iges_de_at(nux_iges_param_int(f));
    if (!de)
        return -2;
    void *conv = nullptr;
    if (!de->object || Nux_convert_to_srf(de->object, &conv) != 0 || !conv) {
        if (conv)
            nux_delete(&conv);
        return -3;
    }
    // The conversion only proves that the object can serve as a surface. Its result is dropped,
    // and the offset works on the referenced object itself, which must therefore be a NUX_SURFACE.
    nux_delete(&conv);
    if (*static_cast<int *>(de->object) != NUX_SURFACE_ID)
        return -4;
    if (!std::isfinite(d))
        return -5;
    int status = 0;
    NUX_SURFACE *s = nux_srf_offset(static_cast<NUX_SURFACE *>(de->object), d, 0.001, 0, &status);
    // Status 3 counts as failure even if a surface came back, so that surface is released.
    if (!s || status == 3) {
        if (s)
            nux_delete(&s);
        return -5;
    }
    *out = s;
    return nux_iges_check_result(out, 140);
}

// Returns copies of the members of a subfigure as a list, which an instance can then copy and
// place. A wrong type number gives -2 here, as in the group and instance readers, not -1.
int nux_iges_subfigure(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 308))
        return -2;
    nux_iges_param_int(f); // DEPTH
    char name[88];
    // The name is not kept; reading it moves the record on to the member count.
    nux_iges_param_string(f, name, (int)sizeof name);
    const int n = nux_iges_param_int(f);
    if (n < 1 || !nux_iges_count_ok(n, 1))
        return -3;
    *out = igesent_copies(f, n);
    return nux_iges_check_result(out, 308);
}

int nux_iges_group(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 402))
        return -2;
    const int n = nux_iges_param_int(f);
    // An empty or unacceptable count creates no list, and the null result goes to the final check.
    if (n > 0 && nux_iges_count_ok(n, 1))
        *out = igesent_copies(f, n);
    return nux_iges_check_result(out, 402);
}

int nux_iges_instance(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!igesent_own_type(f, 408))
        return -2;
    void *obj = nux_iges_object_at(nux_iges_param_int(f));
    double T[3];
    for (double &x : T)
        x = nux_iges_param_real(f);
    double s = nux_iges_param_real(f);
    // A scale of zero is taken as 1, since it would shrink the whole copy to one point.
    if (s == 0.0)
        s = 1.0;
    // The move and scale act on a copy, so the subfigure keeps its place for other instances.
    void *cp = obj ? nux_copy(obj) : nullptr;
    if (cp && igesent_finite(T, 3) && std::isfinite(s)) {
        // The transforms read one value per coordinate of the object, which
        // may have more than three: pad with zeros.
        const int dim = nux_dim(cp);
        std::vector<double> V((size_t)std::max(dim, 3), 0.0), origin(V.size(), 0.0);
        for (int i = 0; i < 3; ++i)
            V[(size_t)i] = T[i];
        int r = 0;
        if (T[0] != 0.0 || T[1] != 0.0 || T[2] != 0.0)
            r = nux_translate(cp, V.data());
        if (r >= 0 && s != 1.0)
            nux_scale(cp, origin.data(), s);
        // Finite inputs can still overflow when combined: a coordinate of 1e200 scaled by 1e200 is
        // past the range of a double. The copy is then deleted and *out stays null.
        if (!nux_iges_box_finite(cp)) {
            nux_iges_log("ERROR: (IGES type 408) The move and scale take it past the largest number ... nothing "
                         "created.\n");
            nux_delete(&cp);
            return -3;
        }
    }
    *out = cp;
    return nux_iges_check_result(out, 408);
}

} // extern "C"
