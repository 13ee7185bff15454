// Procedural interface: circular arcs as non-rational splines.
#include "NurbsKernel/C/interface/nux_nuxiarc.h"

#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_haze.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"

#include <cmath>
#include <cstring>

namespace {

const double nuxiarc_pi = 3.14159265358979323846;

// Largest span angle of an arc type for tol / r; 0 or NaN when none.
double nuxiarc_span_angle(int type, double tol, double r)
{
    // The negated comparison also catches a NaN tolerance. The zero returned here makes
    // nuxiarc_spans_for answer -1.
    if (!(tol > 0.0))
        return 0.0;
    const double q = tol / r;
    if (type == 1) {
        // A chord spanning angle h leaves the circle by r(1 - cos(h/2)), so the largest h is 2
        // acos(1 - tol/r). Clamping keeps the argument of acos within 0 to 1. With tolerance 0.01
        // and radius 1 the angle is about 0.283, which makes 23 spans of a full turn. The cap of a
        // quarter turn holds however coarse the tolerance is.
        const double c = q < 0.0 ? 0.0 : (q > 1.0 ? 1.0 : q);
        return std::fmin(2.0 * std::acos(1.0 - c), nuxiarc_pi / 2.0);
    }
    if (type == 2)
        return std::fmin(3.23344 * std::pow(q, 0.334672), nuxiarc_pi / 4.0);
    // Every type other than 1 and 2 lands here. The angle grows with the fourth root of tol / r,
    // so a tolerance 16 times smaller halves the angle and doubles the spans, up to rounding and
    // the cap of pi/4.
    return std::fmin(0.95 * std::pow(168.0 * q, 0.25), nuxiarc_pi / 4.0);
}

// Span count for a sweep, or -1 when the angle leaves none (a zero, NaN or
// negative tolerance would divide by zero).
int nuxiarc_spans_for(double sweep, double angle)
{
    if (!(angle > 0.0))
        return -1;
    // The sweep keeps its sign, so a zero or negative one gives n below 1 and is refused. The
    // upper limit keeps the cast to int in range, and the negated test also stops a NaN.
    const double n = std::ceil(sweep / angle);
    if (!(n >= 1.0) || n > 1e7)
        return -1;
    return static_cast<int>(n);
}

bool nuxiarc_ends_equal(const NUX_CP_LIST *pts)
{
    return pts->cp1 && pts->cpn && nux_q_V_equal(pts->cp1->P, pts->cpn->P, pts->dim);
}

double nuxiarc_dist(const double *a, const double *b, int dim)
{
    double s = 0.0;
    for (int i = 0; i < dim; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}

NUX_SPLINE *nuxiarc_polyline(NUX_CP_LIST *pts, int closure)
{
    NUX_SPLINE *bs = nux_bs_linear(pts);
    // A polyline is never marked periodic: any nonzero closure gives form 1 when the end points
    // coincide, and form 0 otherwise.
    if (bs)
        bs->form = (closure != 0 && nuxiarc_ends_equal(pts)) ? 1 : 0;
    return bs;
}

NUX_SPLINE *nuxiarc_quadratic(NUX_CP_LIST *pts, int closure, const double *T0, const double *T1)
{
    const int dim = pts->dim;
    const int np = pts->n;
    if (np < 2)
        return nullptr;
    // Closure is only a request. When the end points differ, the spline is built as open, and no
    // wrap condition is set below.
    const int form = ((closure == 1 || closure == 2) && nuxiarc_ends_equal(pts)) ? closure : 0;
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, 0, 2, np - 1, 0, form);
    if (!bs)
        return nullptr;
    nux_set_bs_kn(bs, pts->cp1, 1);
    if (form == 2)
        nux_bsp_end_kn(bs);
    int st = 0;
    NUX_MVLS *s = nux_mvls_ob(bs, 1, &st);
    // The solver object and the half-built spline are both released on failure, since nothing is
    // handed to the caller.
    if (!s || st) {
        nux_mvls_db(&s, nullptr);
        nux_delete(&bs);
        return nullptr;
    }
    if (form == 1)
        nux_mvls_eq_wrap_bnd(s, 0, 0, 1, &st);
    else if (form == 2)
        nux_mvls_eq_wrap_bnd(s, 0, 0, 2, &st);
    nux_mvls_fix(s, &st);
    NUX_CPOINT *p = pts->cp1;
    // Points and nodes advance in step, so point k is imposed at the knot of node k as a hard
    // constraint. With a closed or periodic form the last point is left out, because the wrap
    // condition already ties the end to the start and the same point would be imposed twice.
    for (NUX_CNODE *nd = bs->node0; nd && p && !st; nd = nd->next, p = p->next) {
        if (nd == bs->noden && form != 0)
            break;
        nux_mvls_at_pt_h(s, p->P, 0, nd->t, &st);
        if (nd == bs->noden)
            break;
    }
    // Interpolation alone does not fix the curve. An open quadratic with 4 spans and single
    // interior knots has 6 control points, and its 5 points leave one freedom. The start tangent
    // takes the first one left over, the end tangent the second.
    int f = nux_mvls_unused_hard_freedom(s);
    const double *ts = bs->node0->t, *te = bs->noden->t;
    double V[3] = {0, 0, 0};
    if (f > 0 && !st) {
        const double l = nuxiarc_dist(pts->cp1->P, pts->cp1->next->P, dim);
        // The tangent is a direction, so it is scaled by the length of the first chord to serve as
        // a first derivative. The end tangent uses the last chord in the same way.
        for (int i = 0; i < dim; ++i)
            V[i] = T0[i] * l;
        const int o1 = 1;
        nux_mvls_hc_dp(s, 1.0, V, 0, ts, &o1, &st);
    }
    if (f > 1 && !st) {
        const double l = nuxiarc_dist(pts->cpn->prev->P, pts->cpn->P, dim);
        for (int i = 0; i < dim; ++i)
            V[i] = T1[i] * l;
        const int o1 = 1;
        nux_mvls_hc_dp(s, 1.0, V, 0, te, &o1, &st);
    }
    // Remaining freedom: zero derivatives alternately at start and end,
    // the order rising with each pair.
    const double zero[3] = {0, 0, 0};
    for (int left = f - 2, k = 0; left > 0 && !st; --left, ++k) {
        // The first pair gets order 2 and the next order 3: k = 0 is order 2 at the start, k = 1
        // order 2 at the end, k = 2 order 3 at the start.
        const int ord = 2 + k / 2;
        nux_mvls_hc_dp(s, 1.0, zero, 0, (k % 2 == 0) ? ts : te, &ord, &st);
    }
    if (!st)
        nux_haze_bs_smooth(s, 0, 0.1, &st);
    if (!st)
        nux_mvls_solve(s, &st);
    nux_mvls_db(&s, nullptr);
    // Any earlier error ends up here through st, as each step above is skipped once it is set. The
    // solver object is already released on both paths.
    if (st) {
        nux_delete(&bs);
        return nullptr;
    }
    nux_set_form_bs(bs);
    return bs;
}

NUX_SPLINE *nuxiarc_cubic(NUX_CP_LIST *pts, int type, int closure, const double *T0, const double *T1)
{
    // NUXI_createArc sends every type but 1 and 2 here, so zero and negative types are turned away
    // at this point.
    if (type < 3)
        return nullptr;
    const bool c = nuxiarc_ends_equal(pts);
    int err = 0;
    // Only degree 3 with coinciding ends is interpolated periodically. For a higher type, closure
    // 2 takes the path below and gets form 1 at most.
    if (closure == 2 && type == 3 && c) {
        NUX_SPLINE *bs = nux_bsp_cub_intp_cpl(pts, 0, &err);
        if (bs)
            bs->form = 2;
        return bs;
    }
    const bool closed = closure == 2 ? c : (closure != 0 && c);
    NUX_SPLINE *bs = nux_bs_cub_intp_cpl(pts, T0, 2, T1, 2, 0, &err);
    if (!bs)
        return nullptr;
    nux_bs_mek(bs, 0);
    // Each pass gives a new spline one degree higher and the old one is deleted, so type 5 takes
    // two passes. If raising fails, bs becomes null, the loop ends and null is returned.
    while (bs && bs->m < type) {
        NUX_SPLINE *up = nux_bs_deg_up(bs);
        nux_delete(&bs);
        bs = up;
    }
    if (bs)
        bs->form = closed ? 1 : 0;
    return bs;
}

// Open cubic interpolation with free ends, or periodic.
NUX_SPLINE *nuxiarc_free_cubic(NUX_CP_LIST *pts, bool periodic)
{
    int err = 0;
    if (periodic) {
        NUX_SPLINE *bs = nux_bsp_cub_intp_cpl(pts, 0, &err);
        if (bs)
            bs->form = 2;
        return bs;
    }
    const double z[3] = {0, 0, 0};
    NUX_SPLINE *bs = nux_bs_cub_intp_cpl(pts, z, 3, z, 3, 0, &err);
    if (bs)
        nux_set_form_bs(bs);
    return bs;
}

int nuxiarc_spans_from_tolerance(double sweep, double tolerance)
{
    // Above 1 the argument of acos would turn negative; the negated test also refuses NaN.
    if (!(tolerance > 0.0 && tolerance <= 1.0))
        return -1;
    // Here a span covers acos(1 - tolerance), half the angle that nuxiarc_span_angle allows a
    // polyline, and the type plays no part. A quarter turn at 0.01 gives 11.1, hence 12 spans. The
    // absolute value admits clockwise sweeps. A tolerance so small that 1 - tolerance rounds to 1
    // divides by zero and is caught by the next test.
    const double n = std::fabs(sweep) / std::acos(1.0 - tolerance);
    if (!(n < 1e7))
        return -1;
    return static_cast<int>(n) + 1;
}

} // namespace

extern "C" {

NUXI_arcPlacement *NUXI_setArcPlacement(NUXI_arcPlacement *placement, double *centre, double *xAxis,
                                        double *yAxis, int dimension)
{
    if (placement) {
        placement->dimension = dimension;
        placement->centre = centre;
        placement->xAxis = xAxis;
        placement->yAxis = yAxis;
    }
    return placement;
}

NUXI_arcPrecision *NUXI_setArcPrecisionByNumSpans(NUXI_arcPrecision *precision, int spans)
{
    if (precision) {
        // The mode tells which union member is valid, so the two must be set together.
        precision->mode = 0;
        precision->value.spans = spans;
    }
    return precision;
}

NUXI_arcPrecision *NUXI_setArcPrecisionByTolerance(NUXI_arcPrecision *precision, double tolerance)
{
    if (precision) {
        precision->value.tolerance = tolerance;
        precision->mode = 1;
    }
    return precision;
}

int NUXI_numSpansNeededForArc(double tolerance, int type, double radius, double sweep)
{
    return nuxiarc_spans_for(sweep, nuxiarc_span_angle(type, tolerance, radius));
}

NUX_SPLINE *NUXI_createArc(NUXI_arcPlacement *placement, NUXI_arcPrecision *precision, double radius,
                           double angles[2], int type, int closure)
{
    if (!placement || !precision || !angles || !placement->centre || !placement->xAxis ||
        !placement->yAxis || placement->dimension < 2 || placement->dimension > 3)
        return nullptr;
    const int dim = placement->dimension;
    const double a0 = angles[0], a1 = angles[1];
    // A span count given directly permits a negative sweep, which runs clockwise in the frame. In
    // tolerance mode the same sweep yields -1 and so null.
    int n = precision->mode == 0
                ? precision->value.spans
                : nuxiarc_spans_for(a1 - a0,
                                    nuxiarc_span_angle(type, precision->value.tolerance, radius));
    if (n < 1)
        return nullptr;
    const double *C = placement->centre, *X = placement->xAxis, *Y = placement->yAxis;
    double T0[3] = {0, 0, 0}, T1[3] = {0, 0, 0};
    const bool tangents = type == 1 ? false : (type == 2 ? true : closure != 2);
    if (tangents)
        for (int i = 0; i < dim; ++i) {
            // This is the derivative of cos a X + sin a Y. It has unit length only if the axes are
            // orthonormal, which is not tested; axes of unequal length would give an ellipse.
            T0[i] = -std::sin(a0) * X[i] + std::cos(a0) * Y[i];
            T1[i] = -std::sin(a1) * X[i] + std::cos(a1) * Y[i];
        }
    NUX_CP_LIST *pts = nux_bld_cpl(nullptr, nullptr, 0, dim);
    if (!pts)
        return nullptr;
    // The angle addition formulas step cosine and sine from point to point, so the trigonometric
    // functions are not called for each one.
    const double step = (a1 - a0) / n, cs = std::cos(step), sn = std::sin(step);
    double c = std::cos(a0), s = std::sin(a0);
    double P[3] = {0, 0, 0};
    for (int k = 0; k <= n; ++k) {
        // The last point is computed from a1 itself. Rounding gathered by the recurrence therefore
        // cannot keep the ends of a full circle from being found equal.
        if (k == n) {
            c = std::cos(a1);
            s = std::sin(a1);
        }
        for (int i = 0; i < dim; ++i)
            P[i] = C[i] + radius * c * X[i] + radius * s * Y[i];
        nux_cpl_app_pt(pts, P, dim);
        const double c2 = c * cs - s * sn;
        s = s * cs + c * sn;
        c = c2;
    }
    NUX_SPLINE *bs = nullptr;
    if (type == 1)
        bs = nuxiarc_polyline(pts, closure);
    else if (type == 2)
        bs = nuxiarc_quadratic(pts, closure, T0, T1);
    else
        bs = nuxiarc_cubic(pts, type, closure, T0, T1);
    nux_db_cpl(&pts);
    return bs;
}

int NUXI_createArc2d(double startAngle, double endAngle, int type, int spans, double tolerance,
                     NUX_SPLINE **out)
{
    if (out)
        *out = nullptr;
    const double sweep = endAngle - startAngle;
    // A nonzero span count takes precedence and the tolerance is then not looked at; a negative
    // count is refused below.
    if (spans == 0)
        spans = nuxiarc_spans_from_tolerance(sweep, tolerance);
    if (spans < 1)
        return -1;
    NUX_CP_LIST *pts = nux_bld_cpl(nullptr, nullptr, 0, 2);
    if (!pts)
        return -1;
    const double step = sweep / spans, cs = std::cos(step), sn = std::sin(step);
    double P[2] = {std::cos(startAngle), std::sin(startAngle)};
    for (int k = 0; k <= spans; ++k) {
        nux_cpl_app_pt(pts, P, 2);
        // The new x waits in a temporary because the new y still needs the old one.
        const double x = P[0] * cs - P[1] * sn;
        P[1] = P[1] * cs + P[0] * sn;
        P[0] = x;
    }
    NUX_SPLINE *bs = nullptr;
    if (type == 1)
        bs = nux_bs_linear(pts);
    else if (type == 3)
        bs = nuxiarc_free_cubic(pts, !(sweep < 2.0 * nuxiarc_pi));
    nux_db_cpl(&pts);
    if (!bs)
        return -2;
    const double O[3] = {0, 0, 0}, Z[3] = {0, 0, 1};
    // The points start from angle 0 on +x; this quarter turn about z brings it to +y, so (1, 0)
    // becomes (0, 1).
    nux_rotate(bs, O, Z, 90.0);
    if (out)
        *out = bs;
    else
        nux_delete(&bs);
    return 0;
}

int NUXI_createArc3d(double *centre, double radius, double *normal, double *start, double sweep,
                     int type, int spans, double tolerance, NUX_SPLINE **out)
{
    if (out)
        *out = nullptr;
    if (!centre || !normal || !start)
        return -3;
    double D[3] = {start[0] - centre[0], start[1] - centre[1], start[2] - centre[2]};
    const double dl = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
    // The limit is absolute, whatever the radius, and a NaN coordinate fails it too.
    if (!(std::fabs(dl - radius) <= 1e-6))
        return -3;
    if (spans == 0)
        spans = nuxiarc_spans_from_tolerance(sweep, tolerance);
    if (spans < 1)
        return -1;
    // Y is normal x D, so a positive sweep turns counterclockwise about the normal. Its length is
    // zero when the normal is zero or parallel to D, where no plane is defined.
    double Y[3] = {normal[1] * D[2] - normal[2] * D[1], normal[2] * D[0] - normal[0] * D[2],
                   normal[0] * D[1] - normal[1] * D[0]};
    const double yl = std::sqrt(Y[0] * Y[0] + Y[1] * Y[1] + Y[2] * Y[2]);
    if (!(yl > 0.0))
        return -2;
    for (double &y : Y)
        y /= yl;
    // X = Y x normal completes the frame. A normal of (0, 0, 2) with D = (1, 0, 0) gives Y = (0,
    // 1, 0) and X = (1, 0, 0) once scaled, so the normal need not have unit length. X points along
    // D only if the normal is perpendicular to it.
    double X[3] = {Y[1] * normal[2] - Y[2] * normal[1], Y[2] * normal[0] - Y[0] * normal[2],
                   Y[0] * normal[1] - Y[1] * normal[0]};
    const double xl = std::sqrt(X[0] * X[0] + X[1] * X[1] + X[2] * X[2]);
    for (double &x : X)
        x /= xl;
    NUX_CP_LIST *pts = nux_bld_cpl(nullptr, nullptr, 0, 3);
    if (!pts)
        return -2;
    const double step = sweep / spans, cs = std::cos(step), sn = std::sin(step);
    double c = 1.0, s = 0.0;
    for (int k = 0; k <= spans; ++k) {
        double P[3];
        for (int i = 0; i < 3; ++i)
            P[i] = centre[i] + radius * c * X[i] + radius * s * Y[i];
        if (k > 0)
            nux_V_true_up(P, P, 3);
        nux_cpl_app_pt(pts, P, 3);
        const double c2 = c * cs - s * sn;
        s = s * cs + c * sn;
        c = c2;
    }
    NUX_SPLINE *bs = nullptr;
    if (type == 1)
        bs = nux_bs_linear(pts);
    else if (type == 3)
        bs = nuxiarc_free_cubic(pts, false);
    nux_db_cpl(&pts);
    if (!bs)
        return -2;
    if (out)
        *out = bs;
    else
        nux_delete(&bs);
    return 0;
}

} // extern "C"
