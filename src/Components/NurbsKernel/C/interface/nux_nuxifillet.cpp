// Procedural interface: curve fillets.
#include "NurbsKernel/C/interface/nux_nuxifillet.h"

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/queries/nux_qpred.h"

#include <algorithm>
#include <cmath>

namespace {

// Computes fillets between two splines and trims a curve back to a finished one, doing its vector
// work in 3D whatever the splines' dimension. The circular path intersects the two offset curves
// with a Newton-like iteration whose state sits in one NuxifilletOffsets, builds an arc from the
// touching points, and tries once more with an estimated radius when the given radii fail. The
// free-form paths place inner control points on the end tangents and hand them to nux_bs_array.
// The circular path needs a plane normal first, which NUXI_findFilletPlane can supply. Functions
// that return a spline clear the output before any work, so it stays null on failure.
struct NuxifilletV {
    double x = 0, y = 0, z = 0;
};

// Missing coordinates become 0, so planar and spatial splines can share the same dot and cross
// products. The array needs only dim entries.
NuxifilletV nuxifillet_v(const double *p, int dim)
{
    NuxifilletV r;
    r.x = p[0];
    r.y = dim > 1 ? p[1] : 0.0;
    r.z = dim > 2 ? p[2] : 0.0;
    return r;
}
NuxifilletV operator+(NuxifilletV a, NuxifilletV b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
NuxifilletV operator-(NuxifilletV a, NuxifilletV b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
NuxifilletV operator*(double s, NuxifilletV a) { return {s * a.x, s * a.y, s * a.z}; }
double nuxifillet_dot(NuxifilletV a, NuxifilletV b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
NuxifilletV nuxifillet_cross(NuxifilletV a, NuxifilletV b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double nuxifillet_len(NuxifilletV a) { return std::sqrt(nuxifillet_dot(a, a)); }
// A zero vector comes back unchanged instead of being divided by 0, so the result has length 1 or
// 0.
NuxifilletV nuxifillet_unit(NuxifilletV a)
{
    const double l = nuxifillet_len(a);
    return l > 0.0 ? (1.0 / l) * a : a;
}
// The inverse of nuxifillet_v: it writes dim coordinates at most three, so a planar caller's
// two-entry array is not overrun.
void nuxifillet_put(NuxifilletV v, double *out, int dim)
{
    out[0] = v.x;
    if (dim > 1)
        out[1] = v.y;
    if (dim > 2)
        out[2] = v.z;
}

double nuxifillet_obj_tol()
{
    // The preset value stands if the query leaves t unwritten, since its return value is not
    // looked at.
    double t = 0.001;
    NUXI_getObjectTolerance(&t);
    return t;
}

// On failure, a null spline included, *a and *b are left unwritten, so callers must test the
// result before they use them.
bool nuxifillet_domain(NUX_SPLINE *bs, double *a, double *b)
{
    double d[2];
    if (!bs || nux_domain(bs, d) != 0)
        return false;
    *a = d[0];
    *b = d[1];
    return true;
}

// Point, first and second derivative as 3D vectors.
bool nuxifillet_eval2(NUX_SPLINE *bs, double t, NuxifilletV &P, NuxifilletV &T, NuxifilletV &T2)
{
    double p[4] = {0, 0, 0, 0}, d[4] = {0, 0, 0, 0}, dd[4] = {0, 0, 0, 0};
    if (nux_eval1_2(t, bs, p, d, dd) < 0)
        return false;
    P = nuxifillet_v(p, bs->dim);
    T = nuxifillet_v(d, bs->dim);
    T2 = nuxifillet_v(dd, bs->dim);
    return true;
}

// Offset iteration data.
struct NuxifilletOffsets {
    NUX_SPLINE *a, *b;
    NuxifilletV o1, o2; // offset vectors
    NuxifilletV X;
    bool parallel = false;
};

// Offset point and tangent of a spline at t for offset vector o.
bool nuxifillet_offset(NUX_SPLINE *bs, double t, NuxifilletV o, NuxifilletV &O, NuxifilletV &E)
{
    NuxifilletV P, T, T2;
    if (!nuxifillet_eval2(bs, t, P, T, T2))
        return false;
    // The offset direction is the unit tangent crossed with o, so a point with zero speed has no
    // offset and ends the iteration. The negated test also catches a NaN length.
    const double l = nuxifillet_len(T);
    if (!(l > 0.0))
        return false;
    O = P + (1.0 / l) * nuxifillet_cross(T, o);
    // E is the exact derivative of O: the unit tangent changes at the rate ((T.T)T2 - (T.T2)T) /
    // |T|^3, and that rate crossed with o is added to T. This is why the second derivative is
    // needed.
    const NuxifilletV w = (l * l) * T2 - nuxifillet_dot(T, T2) * T;
    E = T + (1.0 / (l * l * l)) * nuxifillet_cross(w, o);
    return true;
}

// One step of the offset meeting: new parameters into t_new, error and X.
bool nuxifillet_solve(nux_gen_iter_data *r, double *g, double *h, double *err)
{
    NuxifilletOffsets *d = static_cast<NuxifilletOffsets *>(r->user_data);
    NuxifilletV O1, E1, O2, E2;
    if (!nuxifillet_offset(d->a, r->bs_t[0], d->o1, O1, E1) || !nuxifillet_offset(d->b, r->bs_t[1], d->o2, O2, E2))
        return false;
    // Treats both offsets as straight lines along E1 and E2 and finds the parameter steps g and h
    // to their closest points by least squares. With O1 = (0,0), E1 = (1,0), O2 = (2,-3), E2 =
    // (0,1), u is (2,-3) and det is 1, giving g = 2, h = 3 and X = (2,0).
    const NuxifilletV u = O2 - O1;
    const double e11 = nuxifillet_dot(E1, E1), e22 = nuxifillet_dot(E2, E2), e12 = nuxifillet_dot(E1, E2);
    const double det = e22 * e11 - e12 * e12;
    // A zero determinant means parallel tangents or a vanishing one, where no unique step exists.
    // The flag lets NUXI_isectSplineOffsets tell this from other failures.
    if (!(std::fabs(det) > 0.0)) {
        d->parallel = true;
        return false;
    }
    *g = (e22 * nuxifillet_dot(u, E1) - nuxifillet_dot(u, E2) * e12) / det;
    *h = (e12 * nuxifillet_dot(u, E1) - nuxifillet_dot(u, E2) * e11) / det;
    // X is taken on the first line only. The error adds the squared gaps between O1, O2 and X,
    // scaled so that 1 equals the squared distance tolerance.
    d->X = O1 + *g * E1;
    const NuxifilletV a = O1 - O2, b = O1 - d->X, c = O2 - d->X;
    *err = (nuxifillet_dot(a, a) + nuxifillet_dot(b, b) + nuxifillet_dot(c, c)) / NUX_tol_dist2;
    return true;
}

// Proposes the next parameters in bs_t_new and leaves bs_t alone; a failed solve raises abort so
// that the iteration does not go on with unset steps.
int nuxifillet_step(nux_gen_iter_data *r)
{
    double g = 0, h = 0, e = 0;
    if (!nuxifillet_solve(r, &g, &h, &e)) {
        r->abort = 1;
        return 1;
    }
    r->bs_t_new[0] = r->bs_t[0] + g;
    r->bs_t_new[1] = r->bs_t[1] + h;
    return 0;
}

// Measures the error at the current bs_t and discards the steps. Through nuxifillet_solve it also
// refreshes X in the shared data.
int nuxifillet_eval(nux_gen_iter_data *r)
{
    double g = 0, h = 0, e = 0;
    if (!nuxifillet_solve(r, &g, &h, &e)) {
        r->abort = 1;
        return 1;
    }
    r->error = e;
    return 0;
}

// The five-point cubic Pa, Q1, Q2, Q3, Pb with knots 0, k1, k2.
NUX_SPLINE *nuxifillet_five(NuxifilletV Pa, NuxifilletV Q1, NuxifilletV Q2, NuxifilletV Q3, NuxifilletV Pb)
{
    // Knot spacing follows the chords to the middle point, and the added 0.0001 keeps the knots
    // strictly increasing even where points coincide. Chords of 3 and 4 give k1 = 3.0001 and k2 =
    // 7.0002.
    const double k1 = nuxifillet_len(Pa - Q2) + 0.0001;
    const double k2 = k1 + nuxifillet_len(Q2 - Pb) + 0.0001;
    const double knots[] = {0, 0, 0, k1, k2, k2, k2};
    const double pts[] = {Pa.x, Pa.y, Pa.z, Q1.x, Q1.y, Q1.z, Q2.x, Q2.y, Q2.z, Q3.x, Q3.y, Q3.z, Pb.x, Pb.y, Pb.z};
    int err = 0;
    return nux_bs_array(3, 2, knots, 0, pts, 3, 0, &err);
}

double nuxifillet_bulge(double c)
{
    if (c < 0.0)
        return 0.0;
    if (c > 1.0)
        return 1.0;
    return c < 0.5 ? 0.8 * c : 0.4 + 1.2 * (c - 0.5);
}

// Foot of the perpendicular from X on the line through P. T must have unit length, or the foot is
// scaled wrongly.
NuxifilletV nuxifillet_proj(NuxifilletV X, NuxifilletV P, NuxifilletV T)
{
    return P + nuxifillet_dot(X - P, T) * T;
}

} // namespace

extern "C" {

int NUXI_trimCurveToFillet(NUX_SPLINE *curve, NUX_SPLINE *fillet, double t, NUX_SPLINE **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!curve || !fillet)
        return -2;
    // The buffers are zero-filled so that a planar curve compared with a spatial fillet has z = 0
    // in the distance test below.
    double p[4] = {0, 0, 0, 0}, d[4] = {0, 0, 0, 0};
    nux_eval1_1(t, curve, p, d);
    const NuxifilletV T = nuxifillet_v(d, curve->dim);
    double f0, f1;
    if (!nuxifillet_domain(fillet, &f0, &f1))
        return -3;
    double F0[4] = {0, 0, 0, 0}, F1[4] = {0, 0, 0, 0};
    nux_eval1_0(f0, fillet, F0);
    nux_eval1_0(f1, fillet, F1);
    const double tol = nuxifillet_obj_tol();
    bool keepA;
    double U[4] = {0, 0, 0, 0};
    // At the fillet's start the curve must continue against the fillet's direction, so the part
    // before t is kept when both tangents agree. At the fillet's end the test is reversed. The
    // start is tried first and wins if both ends lie at the point.
    if (nux_q_dist(p, F0, tol, fillet->dim)) {
        nux_eval1_t(f0, fillet, U);
        keepA = nuxifillet_dot(T, nuxifillet_v(U, fillet->dim)) > 0.0;
    } else if (nux_q_dist(p, F1, tol, fillet->dim)) {
        nux_eval1_t(f1, fillet, U);
        keepA = nuxifillet_dot(T, nuxifillet_v(U, fillet->dim)) < 0.0;
    } else {
        return -3;
    }
    // The split is done on a copy, so the caller's curve stays whole. nux_bs_div returns the part
    // before t and leaves the rest in B.
    NUX_SPLINE *B = nux_bs_copy(curve, nullptr, nullptr);
    if (!B)
        return -3;
    NUX_SPLINE *A = nux_bs_div(B, t);
    // Both pointers name one object here, so it may be deleted only once.
    if (A == B) {
        // All of the curve lies before t.
        *out = keepA ? B : nullptr;
        if (!keepA)
            nux_delete(&B);
        return *out ? 0 : -3;
    }
    // The unwanted part is freed and the kept one passes to the caller. A kept part that is empty
    // gives -3.
    if (keepA) {
        nux_delete(&B);
        *out = A;
    } else {
        if (A)
            nux_delete(&A);
        *out = B;
    }
    return *out ? 0 : -3;
}

int NUXI_isectSplineOffsets(double *d1, NUX_SPLINE *a, double *t1, double *d2, NUX_SPLINE *b, double *t2,
                            double *normal, double *point, int autoSign)
{
    if (!d1 || !a || !t1 || !d2 || !b || !t2 || !normal)
        return -1;
    double a0, a1, b0, b1;
    if (!nuxifillet_domain(a, &a0, &a1) || !nuxifillet_domain(b, &b0, &b1))
        return -1;
    *t1 = std::clamp(*t1, a0, a1);
    *t2 = std::clamp(*t2, b0, b1);
    // Done after the clamp, so that the node lookup gets a parameter inside the domain.
    nux_find_cnode(*t1, a);
    nux_find_cnode(*t2, b);
    const NuxifilletV N = nuxifillet_v(normal, 3);
    if (autoSign) {
        NuxifilletV Pa, Ta, Pb, Tb, x;
        if (!nuxifillet_eval2(a, *t1, Pa, Ta, x) || !nuxifillet_eval2(b, *t2, Pb, Tb, x))
            return -1;
        // Picks the signs that move each offset towards the other curve's point. With N = (0,0,1),
        // Ta = (1,0,0) and w = (0,5,0) the triple product is -5, so d1 turns negative and the
        // offset T x (d1 N) goes to +y, where Pb lies.
        const NuxifilletV w = Pb - Pa;
        *d1 = nuxifillet_dot(nuxifillet_cross(w, Ta), N) > 0.0 ? std::fabs(*d1) : -std::fabs(*d1);
        *d2 = nuxifillet_dot(nuxifillet_cross(Tb, w), N) > 0.0 ? std::fabs(*d2) : -std::fabs(*d2);
    }
    NuxifilletOffsets data;
    data.a = a;
    data.b = b;
    // The normal is not normalised, so d1 and d2 are true distances only when it has unit length.
    data.o1 = *d1 * N;
    data.o2 = *d2 * N;
    nux_gen_iter_data r{};
    r.n_bs = 2;
    r.bs_list[0] = a;
    r.bs_list[1] = b;
    // Closed and periodic splines are both passed as 1.
    r.bs_form[0] = a->form >= 1 ? 1 : 0;
    r.bs_form[1] = b->form >= 1 ? 1 : 0;
    r.bs_t[0] = *t1;
    r.bs_t[1] = *t2;
    r.step_fn = nuxifillet_step;
    r.eval_fn = nuxifillet_eval;
    r.user_data = &data;
    r.max_iter = 20;
    r.extra_iter = 1;
    const int st = nux_gen_iter_crv(&r);
    *t1 = r.bs_t[0];
    *t2 = r.bs_t[1];
    if (point)
        nuxifillet_put(data.X, point, a->dim);
    // The parameters and the point are written back even when no meeting was found; a caller that
    // retries must restore its own start values.
    return data.parallel ? 1 : st;
}

int NUXI_createCircularCurveFillet(NUX_SPLINE *a, NUX_SPLINE *b, double *t1, double *t2, double *r1, double *r2,
                                   double *normal, int autoSign, NUX_SPLINE **fillet)
{
    if (fillet)
        *fillet = nullptr;
    if (!a || !b || !t1 || !t2 || !r1 || !r2 || !normal || !fillet)
        return -1;
    double a0, a1, b0, b1;
    if (!nuxifillet_domain(a, &a0, &a1) || !nuxifillet_domain(b, &b0, &b1))
        return -1;
    *t1 = std::clamp(*t1, a0, a1);
    *t2 = std::clamp(*t2, b0, b1);
    // The clamped start values are kept because a failed attempt overwrites *t1 and *t2.
    const double s1 = *t1, s2 = *t2;
    const int dim = a->dim;
    // Captures by reference, so the second call sees the restored parameters and the new radii. It
    // returns null on any failure, and a spline that arrives together with an error is deleted.
    auto attempt = [&]() -> NUX_SPLINE * {
        double X[3];
        if (NUXI_isectSplineOffsets(r1, a, t1, r2, b, t2, normal, X, autoSign) != 0)
            return nullptr;
        double Pa[4] = {0, 0, 0, 0}, Ta[4] = {0, 0, 0, 0}, Pb[4] = {0, 0, 0, 0}, Tb[4] = {0, 0, 0, 0};
        nux_eval1_1(*t1, a, Pa, Ta);
        nux_eval1_1(*t2, b, Pb, Tb);
        // Both tangents point from the first point on towards the second.
        for (int i = 0; i < dim; ++i)
            Tb[i] = -Tb[i];
        int err = 0;
        NUX_SPLINE *f = nux_bs_cnc_rr_bl(Pa, Ta, Pb, Tb, dim, &err);
        if (f && err) {
            nux_delete(&f);
            f = nullptr;
        }
        return f;
    };
    int result = 0;
    NUX_SPLINE *f = attempt();
    if (!f) {
        *t1 = s1;
        *t2 = s2;
        NuxifilletV Pa, Ta, Pb, Tb, x;
        if (!nuxifillet_eval2(a, *t1, Pa, Ta, x) || !nuxifillet_eval2(b, *t2, Pb, Tb, x))
            return -1;
        Ta = nuxifillet_unit(Ta);
        Tb = nuxifillet_unit(Tb);
        // Estimates one radius for both sides: the shorter perpendicular distance from one point
        // to the other's tangent line, divided by 1 + |cos| of the tangents. With w = (3,4) and
        // tangents along x and y, s is 16 and r = sqrt(25 - 16) / 1 = 3. The max with 0 keeps
        // rounding from giving the root a negative number.
        const NuxifilletV w = Pa - Pb;
        const double s = std::max(std::pow(nuxifillet_dot(Ta, w), 2), std::pow(nuxifillet_dot(Tb, w), 2));
        const double r = std::sqrt(std::max(0.0, nuxifillet_dot(w, w) - s)) / (std::fabs(nuxifillet_dot(Ta, Tb)) + 1.0);
        *r1 = *r2 = r;
        f = attempt();
        if (!f)
            return -1;
        result = 1;
    }
    double f0, f1;
    if (!nuxifillet_domain(f, &f0, &f1)) {
        nux_delete(&f);
        return -1;
    }
    double S[4] = {0, 0, 0, 0}, E[4] = {0, 0, 0, 0}, M[4] = {0, 0, 0, 0};
    nux_eval1_0(f0, f, S);
    nux_eval1_0(f1, f, E);
    if (dim == 2) {
        nux_mmbox *box = nux_box(f);
        if (box && box->min && box->max &&
            std::hypot(box->max[0] - box->min[0], box->max[1] - box->min[1]) < 1e-6) {
            nux_delete(&f);
            return -2;
        }
    }
    // The full turn stands when start and end coincide, where no angle could be measured between
    // them.
    double angle = 2.0 * 3.14159265358979323846;
    if (!nux_q_V_equal(S, E, dim)) {
        NUX_SPAN_PRO pro{};
        double C[3] = {0, 0, 0}, rr = 0.0, Nn[3] = {0, 0, 0};
        f->node = f->node0;
        nux_pro_cir(f, &pro, C, &rr, Nn);
        // The angle is measured from the start to the parameter middle and doubled, because acos
        // reaches only half a turn. A 270 degree arc gives 135, doubled to 270, while start
        // against end would give 90.
        nux_eval1_0(f0 + 0.5 * (f1 - f0), f, M);
        const NuxifilletV c = nuxifillet_v(C, dim);
        const NuxifilletV u = nuxifillet_unit(nuxifillet_v(S, dim) - c), v = nuxifillet_unit(nuxifillet_v(M, dim) - c);
        // Rounding can push the product just past 1, for which acos returns NaN.
        const double cs = std::clamp(nuxifillet_dot(u, v), -1.0, 1.0);
        angle = 2.0 * std::acos(cs);
    }
    double at = 0.5;
    NUXI_getAngleTolerance(&at);
    // The tolerance is in degrees and is converted here; 0.5 becomes about 0.0087 radians.
    if (std::fabs(angle) <= at * 3.14159265358979323846 / 180.0) {
        nux_delete(&f);
        return -3;
    }
    // Must follow the measurements, which use the old domain f0..f1. Afterwards the parameter runs
    // from 0 to the arc's angle in radians.
    nux_bs_chv_ln(f, 0.0, angle);
    nux_set_deg_bs(f, 3);
    *fillet = f;
    return result;
}

int NUXI_createNuxFreeformCurveFillet(NUX_SPLINE *a, NUX_SPLINE *b, double t1, double t2, double bulge, int type,
                                      NUX_SPLINE **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!a || !b)
        return -2;
    double pa[4] = {0, 0, 0, 0}, pb[4] = {0, 0, 0, 0}, ta[4] = {0, 0, 0, 0}, tb[4] = {0, 0, 0, 0};
    nux_eval1_0(t1, a, pa);
    nux_eval1_0(t2, b, pb);
    nux_eval1_t(t1, a, ta);
    nux_eval1_t(t2, b, tb);
    const NuxifilletV Pa = nuxifillet_v(pa, a->dim), Pb = nuxifillet_v(pb, b->dim);
    NuxifilletV Ta = nuxifillet_v(ta, a->dim), Tb = nuxifillet_v(tb, b->dim);
    const NuxifilletV w = Pb - Pa;
    const double e = nuxifillet_len(w), half = 0.5 * e;
    if (!(e > nuxifillet_obj_tol()))
        return -3;
    // al and be, divided by 1 - k*k, give the signed distances along the unit tangents to the
    // closest points of the two tangent lines. A negative value means the tangent points away from
    // the meeting, so it is flipped below.
    const double k = nuxifillet_dot(Ta, Tb);
    const double al = nuxifillet_dot(w, Ta) - nuxifillet_dot(w, Tb) * k;
    const double be = nuxifillet_dot(w, Tb) - nuxifillet_dot(w, Ta) * k;
    double alp, bep;
    if (std::fabs(k) <= NUX_tol_parall) {
        const NuxifilletV n = nuxifillet_unit(nuxifillet_cross(Ta, Tb));
        const double A = nuxifillet_dot(w, n);
        alp = std::fabs(al) / (1.0 - k * k);
        bep = std::fabs(be) / (1.0 - k * k);
        // Handles are held between a lower limit and half the chord. For Pa = (0,0), Pb = (4,3)
        // and tangents along x and y, al = 4, be = 3 and half = 2.5, so both handles are cut to
        // 2.5. Since |A| is at most e, the lower limit does not exceed half.
        const double lower = (0.8 * std::fabs(A) / e + 0.2) * half;
        alp = alp > half ? half : (alp < lower ? lower : alp);
        bep = bep > half ? half : (bep < lower ? lower : bep);
        if (al < 0.0)
            Ta = -1.0 * Ta;
        if (be < 0.0)
            Tb = -1.0 * Tb;
    } else {
        // Nearly parallel tangents have no usable meeting point. After the flip both handles point
        // along Ta, which gives a U-shaped fillet.
        alp = bep = half;
        if (k > 0.0)
            Tb = -1.0 * Tb;
    }
    // These types turn the handles round after the automatic choice: 3 both, 4 the first, 5 the
    // second.
    if (type == 3) {
        Ta = -1.0 * Ta;
        Tb = -1.0 * Tb;
    } else if (type == 4) {
        Ta = -1.0 * Ta;
    } else if (type == 5) {
        Tb = -1.0 * Tb;
    }
    // A zero handle would put an inner control point on its end point and lose the end tangent
    // there.
    if (!(bulge * alp != 0.0) || !(bulge * bep != 0.0))
        return -4;
    const NuxifilletV Q1 = Pa + (bulge * alp) * Ta, Q2 = Pb - (bulge * bep) * Tb;
    // The one knot span is as long as the path Pa, M, Pb, which roughly follows the length of the
    // curve.
    const NuxifilletV M = 0.5 * (Q1 + Q2);
    const double len = nuxifillet_len(Pa - M) + nuxifillet_len(M - Pb);
    const double knots[] = {0, 0, 0, len, len, len};
    const double pts[] = {Pa.x, Pa.y, Pa.z, Q1.x, Q1.y, Q1.z, Q2.x, Q2.y, Q2.z, Pb.x, Pb.y, Pb.z};
    int err = 0;
    NUX_SPLINE *f = len > 0.0 ? nux_bs_array(3, 1, knots, 0, pts, 3, 0, &err) : nullptr;
    if (!f)
        return -4;
    *out = f;
    return 0;
}

int NUXI_createFreeformCurveFillet(NUX_SPLINE *a, NUX_SPLINE *b, double t1, double t2, double bulge, double skew,
                                   unsigned type, NUX_SPLINE **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!a || !b)
        return -2;
    if (type > 5)
        return -3;
    // Here the bulge goes on unscaled, the skew has no effect, and every failure is reported as
    // -3.
    if (type >= 2)
        return NUXI_createNuxFreeformCurveFillet(a, b, t1, t2, bulge, static_cast<int>(type), out) == 0 ? 0 : -3;
    double pa[4] = {0, 0, 0, 0}, pb[4] = {0, 0, 0, 0}, ta[4] = {0, 0, 0, 0}, tb[4] = {0, 0, 0, 0}, k[4];
    if (nux_eval1_0tk(t1, a, 1, pa, ta, k) < 0 || nux_eval1_0tk(t2, b, 1, pb, tb, k) < 0)
        return -3;
    const NuxifilletV Pa = nuxifillet_v(pa, a->dim), Pb = nuxifillet_v(pb, b->dim);
    const NuxifilletV Ta = nuxifillet_unit(nuxifillet_v(ta, a->dim)), Tb = nuxifillet_unit(nuxifillet_v(tb, b->dim));
    const double c = nuxifillet_bulge(bulge);
    NuxifilletV Ra, Rb;
    if (type == 0) {
        // Averages the feet of each end on the other's tangent line, then projects back onto both
        // lines. Nothing is divided, so parallel tangents work too. For perpendicular tangents the
        // result is the corner itself.
        const NuxifilletV M = 0.5 * (nuxifillet_proj(Pb, Pa, Ta) + nuxifillet_proj(Pa, Pb, Tb));
        Ra = nuxifillet_proj(M, Pa, Ta);
        Rb = nuxifillet_proj(M, Pb, Tb);
    } else {
        double dist = 0, X[3], Y[3];
        const double A3[3] = {Pa.x, Pa.y, Pa.z}, U3[3] = {Ta.x, Ta.y, Ta.z}, B3[3] = {Pb.x, Pb.y, Pb.z},
                     V3[3] = {Tb.x, Tb.y, Tb.z};
        nux_dist_ray_ray(A3, U3, B3, V3, &dist, X, Y, 3);
        Ra = nuxifillet_v(X, 3);
        Rb = nuxifillet_v(Y, 3);
        // Nearly parallel tangents can meet very far away. The shift of the midpoint is linear in
        // both vectors, so one factor brings it exactly to the limit: a chord of 10 and a distance
        // of 120 give s = 30 / 120 = 0.25.
        const double lim = 3.0 * nuxifillet_len(Pa - Pb);
        const double far = nuxifillet_len(0.5 * (Ra + Rb) - 0.5 * (Pa + Pb));
        if (far > lim && far > 0.0) {
            const double s = lim / far;
            Ra = Pa + s * (Ra - Pa);
            Rb = Pb + s * (Rb - Pb);
        }
    }
    // Q1 and Q3 stay on the end tangents, which keeps the fillet tangent to both curves; c sets
    // how far they go towards Ra and Rb.
    const NuxifilletV Q1 = Pa + c * (Ra - Pa), Q3 = Pb + c * (Rb - Pb);
    const NuxifilletV m1 = 0.5 * (Q1 + Q3), m2 = 0.5 * (Ra + Rb);
    const NuxifilletV G = m1 + c * (m2 - m1);
    // The sign of the skew picks the neighbour that Q2 moves towards and its size the fraction of
    // the way: 0 leaves G, 1 reaches the neighbour. Larger values are not clamped.
    const NuxifilletV target = skew > 0.0 ? Q3 : Q1;
    const NuxifilletV Q2 = G + std::fabs(skew) * (target - G);
    NUX_SPLINE *f = nuxifillet_five(Pa, Q1, Q2, Q3, Pb);
    if (!f)
        return -3;
    *out = f;
    return 0;
}

int NUXI_findFilletPlane(NUX_SPLINE *a, NUX_SPLINE *b, double *normal)
{
    if (!a || !b || !normal || !a->node0 || !b->node0)
        return 1;
    for (NUX_SPLINE *s : {a, b}) {
        if (s->dim != 3 || !s->noden)
            continue;
        // Sums the polygon's edge products (Newell's method), with the last control point joined
        // back to the first. The length of n is twice the enclosed area, so straight polygons give
        // about 0 and the next spline is tried.
        NuxifilletV n;
        for (NUX_CNODE *i = s->node0; i && i->Pw; i = i->next) {
            NUX_CNODE *j = (i == s->noden || !i->next || !i->next->Pw) ? s->node0 : i->next;
            const double *p = i->Pw, *q = j->Pw;
            n.x += (p[1] - q[1]) * (p[2] + q[2]);
            n.y += (p[2] - q[2]) * (p[0] + q[0]);
            n.z += (p[0] - q[0]) * (p[1] + q[1]);
            if (i == s->noden)
                break;
        }
        // The limit applies to the squared length, so n itself must reach 0.001.
        if (nuxifillet_dot(n, n) >= 1e-6) {
            nuxifillet_put(nuxifillet_unit(n), normal, 3);
            return 0;
        }
    }
    // Reached when neither spline spans a plane alone, as with two straight lines, and for planar
    // splines. A point of a and two neighbouring points of b then form a triangle, and the first
    // one with area decides.
    for (NUX_CNODE *q = a->node0; q && q->Pw; q = q->next) {
        const NuxifilletV Q = nuxifillet_v(q->Pw, a->dim);
        for (NUX_CNODE *p1 = b->node0; p1 && p1->Pw && p1->next && p1->next->Pw; p1 = p1->next) {
            const NuxifilletV n = nuxifillet_cross(Q - nuxifillet_v(p1->Pw, b->dim), Q - nuxifillet_v(p1->next->Pw, b->dim));
            if (nuxifillet_dot(n, n) > NUX_tol_mach) {
                nuxifillet_put(nuxifillet_unit(n), normal, 3);
                return 0;
            }
        }
    }
    return 1;
}

} // extern "C"
