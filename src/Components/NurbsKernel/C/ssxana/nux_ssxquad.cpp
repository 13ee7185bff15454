// Cone/plane and cylinder/plane intersection curves swept by angle about
// the axis, and the dispatcher of analytic surface pairs.
#include "NurbsKernel/C/ssxana/nux_ssxquad.h"

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/ssxana/nux_ssxcirc.h"
#include "NurbsKernel/C/ssxana/nux_ssxovl.h"
#include "NurbsKernel/C/ssxana/nux_ssxqq.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Used both as a length (distance to a surface, height of the apex above the plane) and as a bound
// on the dot product of axis and normal.
constexpr double ssxquad_tol = 1e-7;

inline double ssxquad_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Coordinates of V in the frame (e1, e2, n).
void ssxquad_in_frame(const NUX_QPLANE_REC *r, const double *V, double *out)
{
    // All three products are taken before the first write, so out may be V itself.
    const double x = ssxquad_dot(V, r->e1), y = ssxquad_dot(V, r->e2), z = ssxquad_dot(V, r->n);
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Fills the frame part of the record. n, e1, e2 and P0 must be set before ssxquad_in_frame can
// express the origin and direction in them. X, a, E1 and E2 are therefore plane-frame coordinates,
// not world ones, and X[2] is the height of the origin along n. coef, swept and plane are left to
// the caller. False when either basis cannot be built.
bool ssxquad_frame(NUX_QPLANE_REC *r, const NUX_PRO_PLN *pl, const double *origin, const double *dir)
{
    double U[3];
    if (!nux_V_basis_3d(pl->normal, U, r->e1, r->e2))
        return false;
    std::memcpy(r->n, U, sizeof U);
    std::memcpy(r->P0, pl->origin, sizeof U);
    double d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = origin[k] - r->P0[k];
    ssxquad_in_frame(r, d, r->X);
    ssxquad_in_frame(r, dir, r->a);
    double A[3];
    // The basis's first vector goes into the scratch A, so r->a keeps the length of dir.
    return nux_V_basis_3d(r->a, A, r->E1, r->E2) != nullptr;
}

// Point on the bounded surface within the analytic tolerance.
bool ssxquad_on(NUX_SURFACE *s, const double *P, int *err)
{
    // The point search starts from the middle of the parameter domain. An error sets *err to 1 and
    // success never clears it, so one flag can gather several tests.
    double du[2], dv[2], dist = 0.0;
    nux_dom_def_srf(s, du, dv);
    double u = 0.5 * (du[0] + du[1]), v = 0.5 * (dv[0] + dv[1]);
    int e = 0;
    const int r = nux_pnt_on_srf_eps(s, P, &u, &v, ssxquad_tol, &dist, &e);
    if (e)
        *err = 1;
    return r != 0;
}

// The point functions divide by a component that can be zero, so their results pass through here
// before they are used.
bool ssxquad_finite(const double *P) { return std::isfinite(P[0]) && std::isfinite(P[1]) && std::isfinite(P[2]); }

// Adapter from the cone functions to the fitter's callback form; data is the record given to
// nux_bs_conic_pcrv. Success depends on the point alone, and a vanishing tangent is passed on as a
// zero vector.
int ssxquad_cne_cb(double t, void *data, double *P, double *D)
{
    const auto *r = static_cast<const NUX_QPLANE_REC *>(data);
    int flag = 0;
    nux_cne_pln_pcrv_Q(t, r, P);
    nux_cne_pln_pcrv_dQ(t, r, D, &flag);
    return ssxquad_finite(P) ? 0 : 1;
}

// The cylinder's counterpart of ssxquad_cne_cb, with the same return rule.
int ssxquad_cyl_cb(double t, void *data, double *P, double *D)
{
    const auto *r = static_cast<const NUX_QPLANE_REC *>(data);
    int flag = 0;
    nux_cyl_pln_pcrv_Q(t, r, P);
    nux_cyl_pln_pcrv_dQ(t, r, D, &flag);
    return ssxquad_finite(P) ? 0 : 1;
}

std::vector<double> ssxquad_merge(const std::vector<double> &ang)
{
    // The buffer holds two angles more than were given, then shrinks to the count the merge
    // returns.
    std::vector<double> out(ang.size() + 2);
    out.resize(static_cast<size_t>(nux_ssx_merge_angles(ang.data(), static_cast<int>(ang.size()), out.data())));
    return out;
}

// Knot-line crossings of the pair in growable storage.
bool ssxquad_crossings(NUX_SURFACE *A, NUX_SURFACE *B, std::vector<double> &pts)
{
    // The first call, without a buffer, only counts; the second fills three doubles per point. No
    // crossings is a success with pts empty.
    int st = 0;
    const int n = nux_srf_srf_knt_crvs(A, B, nullptr, 0, &st);
    if (st)
        return false;
    pts.assign(3 * static_cast<size_t>(n), 0.0);
    if (n > 0)
        nux_srf_srf_knt_crvs(A, B, pts.data(), n, &st);
    return st == 0;
}

// Straight pieces between points paired by angle: 2 or 3 points give the
// first two joined, 4 give two pieces.
void ssxquad_gen_lines(NUX_CURVE *out, const std::vector<double> &pts, const std::vector<double> &ang)
{
    // With three points the last in angle order is dropped; fewer than two or more than four give
    // no line at all.
    const int m = static_cast<int>(ang.size());
    if (m < 2 || m > 4)
        return;
    std::vector<int> idx(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i)
        idx[static_cast<size_t>(i)] = i;
    // Only idx is reordered, so pts stays as it was. Points on the same generator share an angle
    // and become neighbours: angles 2.0, -1.1, 2.0, -1.1 join point 0 with 2 and point 1 with 3.
    nux_heap_sort_dk(ang.data(), idx.data(), m);
    auto line = [&](int i, int j) {
        if (NUX_SPLINE *bs = nux_bs_line_2pt(&pts[3 * static_cast<size_t>(idx[static_cast<size_t>(i)])],
                                             &pts[3 * static_cast<size_t>(idx[static_cast<size_t>(j)])], 3))
            nux_crv_app_bs(out, bs);
    };
    line(0, 1);
    if (m == 4)
        line(2, 3);
}

// Pieces through a cone's apex lying in the plane.
void ssxquad_apex_lines(NUX_CURVE *out, const std::vector<double> &pts, const std::vector<double> &ang,
                        const double *apex)
{
    // Two or four points pair by angle as usual. Three points are two generators sharing the apex,
    // which pairing by angle would cut to one line, so that case is handled apart.
    const int m = static_cast<int>(pts.size() / 3);
    if (m == 2 || m == 4) {
        ssxquad_gen_lines(out, pts, ang);
        return;
    }
    if (m != 3)
        return;
    const double *P[3] = {&pts[0], &pts[3], &pts[6]};
    auto line = [&](const double *a, const double *b) {
        if (NUX_SPLINE *bs = nux_bs_line_2pt(a, b, 3))
            nux_crv_app_bs(out, bs);
    };
    // The point that matches the apex becomes the middle of the path and the other two its ends.
    // When P[1] is the apex the pieces run P[0] to P[1] to P[2]. If none lies within 1e-6 of the
    // apex, nothing is added.
    if (nux_q_dist(P[0], apex, 1e-6, 3)) {
        line(P[1], P[0]);
        line(P[0], P[2]);
    } else if (nux_q_dist(P[1], apex, 1e-6, 3)) {
        line(P[0], P[1]);
        line(P[1], P[2]);
    } else if (nux_q_dist(P[2], apex, 1e-6, 3)) {
        line(P[0], P[2]);
        line(P[2], P[1]);
    }
}

// True when P is farther than NUX_tol_dist from the points stored so far, three doubles each; an
// empty list accepts any point.
bool ssxquad_new(const std::vector<double> &list, const double *P)
{
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        if (nux_q_dist(&list[i], P, NUX_tol_dist, 3))
            return false;
    return true;
}

// The single-branch flow of the plane kinds over merged angles: conic
// pieces between valid angles whose middle lies on both, then isolated
// points. false on a failed surface test or fit.
bool ssxquad_fit_plane_kind(NUX_XSS_3D_HEADER *h, NUX_QPLANE_REC *rec, const std::vector<double> &ang,
                            int (*Q)(double, const NUX_QPLANE_REC *, double *), nux_conic_crv_fn cb, NUX_CURVE *out)
{
    int err = 0;
    auto on_both = [&](const double *P) {
        // The finite test comes first so that an infinite or NaN point never reaches a surface
        // search. err sticks once set, which is why the callers look at it after each test instead
        // of reading false as "not on the surfaces".
        return ssxquad_finite(P) && ssxquad_on(rec->swept, P, &err) && !err && ssxquad_on(rec->plane, P, &err) && !err;
    };
    std::vector<double> valid;
    for (double t : ang) {
        double P[3];
        Q(t, rec, P);
        if (on_both(P))
            valid.push_back(t);
        if (err)
            return false;
    }
    std::vector<double> ends;
    // Neighbours in valid need not be neighbours in ang, so the midpoint decides whether the arc
    // between them lies on both bounded surfaces. With valid angles 0.2, 1.0 and 3.0 the tests are
    // at 0.6 and 2.0; if 2.0 fails, only 0.2 to 1.0 is fitted and 3.0 is left for the
    // isolated-point pass.
    for (size_t i = 0; i + 1 < valid.size(); ++i) {
        const double ta = valid[i], tb = valid[i + 1];
        double M[3];
        Q(0.5 * (ta + tb), rec, M);
        const bool mid = on_both(M);
        if (err)
            return false;
        if (!mid)
            continue;
        int fe = 0;
        NUX_SPLINE *bs = nux_bs_conic_pcrv(ta, tb, cb, rec, 3, &fe);
        if (fe) {
            // Pieces already appended to out stay there; the caller frees out when this function
            // returns false.
            nux_delete(&bs);
            return false;
        }
        if (bs)
            nux_crv_app_bs(out, bs);
        // End points of accepted pieces are remembered so that the last pass does not report them
        // again as isolated points.
        for (double t : {ta, tb}) {
            double P[3];
            Q(t, rec, P);
            if (ssxquad_new(ends, P))
                ends.insert(ends.end(), P, P + 3);
        }
    }
    std::vector<double> taken;
    for (double t : ang) {
        double P[3];
        Q(t, rec, P);
        const bool on = on_both(P);
        if (err)
            return false;
        // taken also filters repeats among the isolated points themselves: angles a full turn
        // apart give the same point.
        if (on && ssxquad_new(ends, P) && ssxquad_new(taken, P))
            taken.insert(taken.end(), P, P + 3);
    }
    // The header is touched only after every test and fit has succeeded, so a false return leaves
    // its point list unchanged.
    for (size_t i = 0; i + 2 < taken.size(); i += 3)
        nux_cpl_app_pt(static_cast<NUX_CP_LIST *>(h->x_pts), &taken[i], 3);
    return true;
}

// Ends the life of out for the caller: it goes to the header's curve list, or is freed when it has
// no piece. The result is 1 even with no curve, since an empty intersection still counts as
// handled.
int ssxquad_finish(NUX_XSS_3D_HEADER *h, NUX_CURVE *out)
{
    if (out->bs0)
        nux_crvl_app_crv(static_cast<NUX_CRVS_LIST *>(h->x_crvs), out);
    else
        nux_db_crv(&out);
    return 1;
}

} // namespace

extern "C" {

// w is the generator at theta, starting at the apex X; t is the step along it that brings the
// height to zero. With X = (0,0,5), a = (0,0,-1) and k = 0.5, w[2] is -1 and t is 5, so the
// section is a circle of radius 2.5.
int nux_cne_pln_pcrv_Q(double theta, const NUX_QPLANE_REC *r, double *Q)
{
    const double c = std::cos(theta), s = std::sin(theta), k = r->coef;
    double w[3];
    for (int i = 0; i < 3; ++i)
        w[i] = r->a[i] + k * (c * r->E2[i] + s * r->E1[i]);
    // A generator parallel to the plane has w[2] = 0 and yields a non-finite point, still with
    // return value 1; callers check with ssxquad_finite. A negative t, on the far side of the
    // apex, is not rejected here but by the later test against the bounded surface.
    const double t = -r->X[2] / w[2];
    const double x = r->X[0] + t * w[0], y = r->X[1] + t * w[1];
    for (int i = 0; i < 3; ++i)
        Q[i] = r->P0[i] + x * r->e1[i] + y * r->e2[i];
    return 1;
}

int nux_cne_pln_pcrv_dQ(double theta, const NUX_QPLANE_REC *r, double *T, int *flag)
{
    const double c = std::cos(theta), s = std::sin(theta), k = r->coef;
    double w[3], wd[3];
    for (int i = 0; i < 3; ++i) {
        w[i] = r->a[i] + k * (c * r->E2[i] + s * r->E1[i]);
        wd[i] = k * (-s * r->E2[i] + c * r->E1[i]);
    }
    // td is the derivative of -X[2] / w[2], and the next line is the product rule on t * w. The
    // apex is constant and drops out.
    const double t = -r->X[2] / w[2], td = r->X[2] * wd[2] / (w[2] * w[2]);
    const double x = td * w[0] + t * wd[0], y = td * w[1] + t * wd[1];
    for (int i = 0; i < 3; ++i)
        T[i] = x * r->e1[i] + y * r->e2[i];
    if (flag)
        *flag = 0;
    // The tangent is scaled to unit length. If that fails, T is zero, flag is 0 and the return
    // value is 1; success gives flag 1 and return value 0.
    if (!nux_V_norm(T, 3)) {
        T[0] = T[1] = T[2] = 0.0;
        return 1;
    }
    if (flag)
        *flag = 1;
    return 0;
}

int nux_cyl_pln_pcrv_Q(double theta, const NUX_QPLANE_REC *r, double *Q)
{
    const double c = std::cos(theta), s = std::sin(theta), R = r->coef;
    // t slides the point of the base circle along the axis until its height is zero. The divisor
    // a[2] is the axis's component along the normal, so the caller must first divert an axis
    // parallel to the plane.
    const double t = -(r->X[2] + R * c * r->E2[2] + R * s * r->E1[2]) / r->a[2];
    double p[2];
    for (int i = 0; i < 2; ++i)
        p[i] = r->X[i] + R * c * r->E2[i] + R * s * r->E1[i] + t * r->a[i];
    for (int i = 0; i < 3; ++i)
        Q[i] = r->P0[i] + p[0] * r->e1[i] + p[1] * r->e2[i];
    return 1;
}

int nux_cyl_pln_pcrv_dQ(double theta, const NUX_QPLANE_REC *r, double *T, int *flag)
{
    const double c = std::cos(theta), s = std::sin(theta), R = r->coef;
    // Only the circle term depends on theta, so td is its height derivative over -a[2]. The return
    // value and flag follow nux_cne_pln_pcrv_dQ.
    const double td = -R * (-s * r->E2[2] + c * r->E1[2]) / r->a[2];
    double p[2];
    for (int i = 0; i < 2; ++i)
        p[i] = R * (-s * r->E2[i] + c * r->E1[i]) + td * r->a[i];
    for (int i = 0; i < 3; ++i)
        T[i] = p[0] * r->e1[i] + p[1] * r->e2[i];
    if (flag)
        *flag = 0;
    if (!nux_V_norm(T, 3)) {
        T[0] = T[1] = T[2] = 0.0;
        return 1;
    }
    if (flag)
        *flag = 1;
    return 0;
}

// Inverse of the angle in nux_cne_pln_pcrv_Q: each point is taken relative to the apex and
// projected on E1 and E2. angles[i] belongs to point i, an order the line builders depend on.
double *nux_cne_pln_theta(const NUX_QPLANE_REC *r, const double *pts, int n, double *angles, int *count)
{
    for (int i = 0; i < n; ++i) {
        double d[3], V[3];
        for (int k = 0; k < 3; ++k)
            d[k] = pts[3 * i + k] - r->P0[k];
        ssxquad_in_frame(r, d, V);
        for (int k = 0; k < 3; ++k)
            V[k] -= r->X[k];
        // E1 goes with the sine and E2 with the cosine, hence atan2(a, b): a = 2, b = 0 gives
        // pi/2. At the apex both vanish and the angle is undefined, so 0 is stored.
        const double a = ssxquad_dot(V, r->E1), b = ssxquad_dot(V, r->E2);
        angles[i] = (std::fabs(a) < ssxquad_tol && std::fabs(b) < ssxquad_tol) ? 0.0 : std::atan2(a, b);
    }
    if (count)
        *count = n;
    return angles;
}

// Here points are measured from the cylinder's base centre. The component along the axis does not
// matter, because E1 and E2 are perpendicular to it.
void nux_cyl_pln_theta(const NUX_QPLANE_REC *r, const double *pts, int n, double *angles, int *count)
{
    for (int i = 0; i < n; ++i) {
        double d[3], V[3];
        for (int k = 0; k < 3; ++k)
            d[k] = pts[3 * i + k] - r->P0[k];
        ssxquad_in_frame(r, d, V);
        for (int k = 0; k < 3; ++k)
            V[k] -= r->X[k];
        angles[i] = std::atan2(ssxquad_dot(V, r->E1), ssxquad_dot(V, r->E2));
    }
    if (count)
        *count = n;
}

// pts holds 3 * m doubles matching the m angles. Both are copied, so the caller's arrays are not
// changed; a null out or negative m does nothing.
void nux_ssx_gen_lines(NUX_CURVE *out, const double *pts, const double *ang, int m)
{
    if (!out || m < 0)
        return;
    ssxquad_gen_lines(out, std::vector<double>(pts, pts + 3 * m), std::vector<double>(ang, ang + m));
}

void nux_ssx_apex_lines(NUX_CURVE *out, const double *pts, const double *ang, int m, const double *apex)
{
    if (!out || m < 0)
        return;
    ssxquad_apex_lines(out, std::vector<double>(pts, pts + 3 * m), std::vector<double>(ang, ang + m), apex);
}

// reversed is nonzero when srfA is the plane. Surfaces of other types return 0 without an error,
// while missing surface data, a failed frame or failed crossings also set *err.
int nux_x_cyl_pln(NUX_XSS_3D_HEADER *h, int reversed, int *err)
{
    if (err)
        *err = 0;
    if (!h || !h->srfA || !h->srfB)
        return 0;
    auto *A = static_cast<NUX_SURFACE *>(h->srfA), *B = static_cast<NUX_SURFACE *>(h->srfB);
    NUX_SURFACE *pln = reversed ? A : B, *cyl = reversed ? B : A;
    if (nux_get_srf_type(pln) != 1 || nux_get_srf_type(cyl) != 2)
        return 0;
    int st = 0;
    auto *pp = static_cast<NUX_PRO_PLN *>(nux_get_srf_pro(pln, &st));
    auto *pc = static_cast<NUX_PRO_CYL *>(nux_get_srf_pro(cyl, &st));
    NUX_QPLANE_REC rec;
    std::memset(&rec, 0, sizeof rec);
    rec.swept = cyl;
    rec.plane = pln;
    std::vector<double> pts;
    // The order of the tests matters: pp and pc are checked before the arguments of ssxquad_frame
    // read through them.
    if (!pp || !pc || !ssxquad_frame(&rec, pp, pc->cen0, pc->axis) || !ssxquad_crossings(A, B, pts)) {
        if (err)
            *err = 1;
        return 0;
    }
    rec.coef = pc->radius;
    const int n = static_cast<int>(pts.size() / 3);
    std::vector<double> ang(static_cast<size_t>(n));
    int cnt = 0;
    nux_cyl_pln_theta(&rec, pts.data(), n, ang.data(), &cnt);
    // Created after the early returns, so from here each path must either pass out to
    // ssxquad_finish or free it.
    NUX_CURVE *out = nux_bld_crv(3);
    // The axis is parallel to the plane, so a[2] is near zero and the swept formula cannot be
    // used. The section is straight generators, built directly from the crossings.
    if (std::fabs(ssxquad_dot(pc->axis, pp->normal)) <= ssxquad_tol) {
        ssxquad_gen_lines(out, pts, ang);
        return ssxquad_finish(h, out);
    }
    // A failed fit returns 0 with *err still 0, so the caller sees a pair not handled rather than
    // an error.
    if (!ssxquad_fit_plane_kind(h, &rec, ssxquad_merge(ang), nux_cyl_pln_pcrv_Q, ssxquad_cyl_cb, out)) {
        nux_db_crv(&out);
        return 0;
    }
    return ssxquad_finish(h, out);
}

// Same course as nux_x_cyl_pln, but the radii are needed to find the apex before the frame is
// built, so the surface data is checked first.
int nux_x_cne_pln(NUX_XSS_3D_HEADER *h, int reversed, int *err)
{
    if (err)
        *err = 0;
    if (!h || !h->srfA || !h->srfB)
        return 0;
    auto *A = static_cast<NUX_SURFACE *>(h->srfA), *B = static_cast<NUX_SURFACE *>(h->srfB);
    NUX_SURFACE *pln = reversed ? A : B, *cne = reversed ? B : A;
    if (nux_get_srf_type(pln) != 1 || nux_get_srf_type(cne) != 3)
        return 0;
    int st = 0;
    auto *pp = static_cast<NUX_PRO_PLN *>(nux_get_srf_pro(pln, &st));
    auto *pc = static_cast<NUX_PRO_CNE *>(nux_get_srf_pro(cne, &st));
    if (!pp || !pc) {
        if (err)
            *err = 1;
        return 0;
    }
    // Apex C1 + c axis with c = r1 h / (r0 - r1); the cone sweeps along -axis.
    const double c = pc->rad1 * pc->height / (pc->rad0 - pc->rad1);
    double apex[3], dir[3];
    for (int k = 0; k < 3; ++k) {
        apex[k] = pc->cen1[k] + c * pc->axis[k];
        dir[k] = -pc->axis[k];
    }
    NUX_QPLANE_REC rec;
    std::memset(&rec, 0, sizeof rec);
    rec.swept = cne;
    rec.plane = pln;
    // Slope, the radius gained per unit of distance from the apex. With rad0 = 3, rad1 = 1 and
    // height = 4, c is 2 and the slope 0.5, so the radius is 1 at distance 2 and 3 at distance 6.
    // With rad0 < rad1 both c and the slope turn negative and their product is still the positive
    // radius. Equal radii would divide by zero.
    rec.coef = (pc->rad0 - pc->rad1) / pc->height;
    std::vector<double> pts;
    if (!ssxquad_frame(&rec, pp, apex, dir) || !ssxquad_crossings(A, B, pts)) {
        if (err)
            *err = 1;
        return 0;
    }
    const int n = static_cast<int>(pts.size() / 3);
    std::vector<double> ang(static_cast<size_t>(n));
    int cnt = 0;
    nux_cne_pln_theta(&rec, pts.data(), n, ang.data(), &cnt);
    NUX_CURVE *out = nux_bld_crv(3);
    // The plane passes through the apex. With X[2] = 0 the swept formula gives t = 0, the apex
    // itself, for nearly every angle, so the generators are joined from the crossings instead.
    if (std::fabs(rec.X[2]) < ssxquad_tol) {
        ssxquad_apex_lines(out, pts, ang, apex);
        return ssxquad_finish(h, out);
    }
    if (!ssxquad_fit_plane_kind(h, &rec, ssxquad_merge(ang), nux_cne_pln_pcrv_Q, ssxquad_cne_cb, out)) {
        nux_db_crv(&out);
        return 0;
    }
    return ssxquad_finish(h, out);
}

// Runs the overlap test on the pair first. A return of 0 with *status 0 can mean that this test
// failed or that no analytic case took the pair.
int nux_xss_spec(NUX_XSS_3D_HEADER *h, double x, int *status)
{
    if (status)
        *status = 0;
    if (!h || !h->srfA || !h->srfB)
        return 0;
    if (!nux_xss_q_srf2_ov(static_cast<NUX_SURFACE *>(h->srfA), static_cast<NUX_SURFACE *>(h->srfB), x))
        return 0;
    return nux_xss_spec_overlapping(h, x, status);
}

// Entry for callers that have already established the overlap; it goes straight to the coincidence
// test and the choice by surface type.
int nux_xss_spec_overlapping(NUX_XSS_3D_HEADER *h, double x, int *status)
{
    if (status)
        *status = 0;
    if (!h || !h->srfA || !h->srfB)
        return 0;
    auto *A = static_cast<NUX_SURFACE *>(h->srfA), *B = static_cast<NUX_SURFACE *>(h->srfB);
    const int ta = nux_get_srf_type(A), tb = nux_get_srf_type(B);
    // Type 21 counts as a plane only against another plane or a sphere. The cylinder and cone
    // cases demand type 1, as their functions do, so 21 with those falls through to 0.
    auto plane = [](int t) { return t == 1 || t == 21; };
    // Coincident surfaces: their overlap boundary.
    {
        double m = 0.0;
        int st = 0;
        // Coincidence is tried before the type cases, since such a pair meets in a region and not
        // along a curve. When no overlap boundary comes back, control continues to the cases
        // below, with any status already stored.
        if (nux_xss_q_spec_ov(A, B, NUX_tol_dist, &m, &st) == 1 && !st) {
            const int ov = nux_xss_ovl_cvs(h, NUX_tol_dist, &st);
            if (st && status)
                *status = st;
            if (ov)
                return ov;
        }
    }
    // The meaning of reversed differs by function: 1 says srfA is the plane in the plane cases,
    // the cylinder against a sphere, and the cone against a cylinder or sphere. A pair matching no
    // case leaves r and err at 0.
    int err = 0, r = 0;
    if (plane(ta) && plane(tb))
        r = nux_x_pl_pl(h);
    else if (ta == 1 && tb == 2)
        r = nux_x_cyl_pln(h, 1, &err);
    else if (ta == 2 && tb == 1)
        r = nux_x_cyl_pln(h, 0, &err);
    else if (ta == 1 && tb == 3)
        r = nux_x_cne_pln(h, 1, &err);
    else if (ta == 3 && tb == 1)
        r = nux_x_cne_pln(h, 0, &err);
    else if (plane(ta) && tb == 4)
        r = nux_x_sph_pln(h, 1, &err);
    else if (ta == 4 && plane(tb))
        r = nux_x_sph_pln(h, 0, &err);
    else if (ta == 2 && tb == 2)
        r = nux_x_cyl_cyl(h, &err);
    else if (ta == 2 && tb == 4)
        r = nux_x_sph_cyl(h, 1, &err);
    else if (ta == 4 && tb == 2)
        r = nux_x_sph_cyl(h, 0, &err);
    else if (ta == 4 && tb == 4)
        r = nux_x_sph_sph(h, &err);
    else if (ta == 3 && tb == 3)
        r = nux_x_cne_cne(h, &err);
    else if (ta == 2 && tb == 3)
        r = nux_x_cyl_cne(h, 0, &err);
    else if (ta == 3 && tb == 2)
        r = nux_x_cyl_cne(h, 1, &err);
    else if (ta == 3 && tb == 4)
        r = nux_x_sph_cne(h, 1, &err);
    else if (ta == 4 && tb == 3)
        r = nux_x_sph_cne(h, 0, &err);
    // Written only on an error, so a status stored by the overlap step is not wiped by a later
    // success.
    if (err && status)
        *status = err;
    return r;
}

} // extern "C"
