// Analytic surfaces: planes, quadrilaterals, and full turns of profiles
// (cones, cylinders, spheres) about an axis.
#include "NurbsKernel/C/surfaces/nux_srfana.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srftwo.h"

namespace {

// Builds planes, quadrilaterals, cones, cylinders, spheres and tori as spline surfaces. Flat
// shapes become a single bilinear patch whose domain follows edge lengths or box coordinates.
// Round shapes start from a profile curve, a line or an arc, which is turned about an axis either
// fully, as a product with a four-arc circle, or between two angles. A positive tol replaces
// circles and arcs by cubic approximations, and the surface then gets no analytic type tag. The
// full turn leaves the profile to its caller, whereas the partial turn releases it.
const double srfana_h = 0.7071067811865476;

double srfana_len(const double *A, const double *B)
{
    return std::sqrt((A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) + (A[2] - B[2]) * (A[2] - B[2]));
}

// Bilinear patch with corners (umin, vmin) P00, P10, P11, P01 and the
// given domain.
NUX_SURFACE *srfana_bilinear(int stype, const double *P00, const double *P10, const double *P11, const double *P01,
                             double u0, double u1, double v0, double v1)
{
    NUX_SURFACE *s = nux_bld_srf(3, stype, 1, 1, 1, 1, 0, 0, 0, 0);
    if (!s)
        return nullptr;
    // Reached through the links: unext steps in u, vnext in v, so n11 is one step in both.
    NUX_SNODE *n00 = s->node0, *n10 = n00->unext, *n01 = n00->vnext, *n11 = n10->vnext;
    for (int k = 0; k < 3; ++k) {
        n00->Pw[k] = P00[k];
        n10->Pw[k] = P10[k];
        n01->Pw[k] = P01[k];
        n11->Pw[k] = P11[k];
    }
    // Knot values shared along each edge: one double per column and row.
    double *ku0 = nux_snode_bld_u(n00, u0), *ku1 = nux_snode_bld_u(n10, u1);
    double *kv0 = nux_snode_bld_v(n00, v0), *kv1 = nux_snode_bld_v(n01, v1);
    // Opposite nodes borrow the same doubles, so a knot value written through one node holds for
    // the whole column or row.
    n01->u = ku0;
    n11->u = ku1;
    n10->v = kv0;
    n11->v = kv1;
    s->node = s->node0;
    return s;
}

// Circle point first, profile point second: the product's u is the turn.
int srfana_turn(void *axis, const double *c, const double *P, double *out) { return nux_fn_srf_rev(axis, P, c, out); }

// Full turn of the profile about (A, D): u the four-arc circle scaled by
// the profile's radius, v the profile. Owns neither input.
NUX_SURFACE *srfana_full_turn(NUX_SPLINE *profile, const double *A, const double *D, double tol, int *status)
{
    NUX_REV_AXIS ax{A, D};
    double P0[3], P1[3];
    nux_set_pt_soe_bs(profile, 0, P0);
    nux_set_pt_soe_bs(profile, 1, P1);
    const double t0 = *profile->node0->t, t1 = *profile->noden->t;
    // b is a typical radius that scales the u range. A cone of radii 2 and 0 gives 1. A sphere's
    // profile has both ends on the axis, so its middle is measured instead; a profile lying on the
    // axis falls back to its parameter length over 2 pi.
    double b = 0.5 * (nux_dist_pt_to_ray(P0, A, D, 3) + nux_dist_pt_to_ray(P1, A, D, 3));
    if (b < NUX_tol_knot) {
        double M[4];
        nux_eval1_0(0.5 * (t0 + t1), profile, M);
        b = nux_dist_pt_to_ray(M, A, D, 3);
        if (b < NUX_tol_knot)
            b = (t1 - t0) / 6.283185307179586;
    }
    // A quarter turn gets the length of its two 45 degree chords, 2 * 2 sin(pi/8) * b, about 1.531
    // b. The full turn spans about 6.123 b, a little under the true circumference.
    const double k = 4.0 * std::sin(M_PI / 8.0) * b;
    // Ten knots serve nine points of degree 2 because the outermost repeats are left out; the
    // doubled inner knots separate the four arcs.
    const double knots[10] = {0, 0, k, k, 2 * k, 2 * k, 3 * k, 3 * k, 4 * k, 4 * k};
    // The points walk round the square that encloses the unit circle, clockwise in the local
    // plane. Even entries touch the circle with weight 1; odd ones are corners with weight cos 45
    // degrees.
    const double cs[9][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}};
    double pts[27];
    for (int i = 0; i < 9; ++i) {
        pts[3 * i] = cs[i][0];
        pts[3 * i + 1] = cs[i][1];
        pts[3 * i + 2] = i % 2 ? srfana_h : 1.0;
    }
    int err = 0;
    NUX_SPLINE *circle = nux_bs_array(2, 7, knots, 3, pts, 2, 1, &err);
    if (!circle) {
        *status = 1;
        return nullptr;
    }
    if (tol > 0.0) {
        NUX_SPLINE *fit = nux_cub_bs_fit(circle, tol, &err);
        if (err) {
            if (fit)
                nux_delete(&fit);
            nux_delete(&circle);
            *status = 2;
            return nullptr;
        }
        // No fit and no error means the circle itself is kept.
        if (fit) {
            nux_delete(&circle);
            circle = fit;
        }
    }
    // ax sits on the stack and borrows A and D, so it is there for the duration of this call.
    NUX_SURFACE *S = nux_srf_aff(circle, profile, srfana_turn, &ax);
    nux_delete(&circle);
    if (!S)
        *status = 2;
    return S;
}

// The profile replaced by its cubic approximation within tol; false on a
// failed fit.
bool srfana_cubic_profile(NUX_SPLINE **profile, double tol)
{
    // Written as a negated comparison so that a NaN tolerance also counts as exact.
    if (!(tol > 0.0))
        return true;
    int err = 0;
    NUX_SPLINE *fit = nux_cub_bs_fit(*profile, tol, &err);
    // On failure *profile is untouched and still belongs to the caller, who deletes it.
    if (err) {
        if (fit)
            nux_delete(&fit);
        return false;
    }
    if (fit) {
        nux_delete(profile);
        *profile = fit;
    }
    return true;
}

// Tags an exact analytic surface (tol <= 0) and sets its flags from the net.
NUX_SURFACE *srfana_finish(NUX_SURFACE *S, int stype, double tol)
{
    // Null passes through, so callers can hand over the result of a turn unchecked.
    if (!S)
        return nullptr;
    if (!(tol > 0.0))
        S->stype = stype;
    nux_srf_drop_derived(S);
    nux_set_poleuv(S);
    nux_set_formuv(S);
    return S;
}

// Turn of the profile between two angles (transposed: u the turn, v the
// profile); the profile is released.
NUX_SURFACE *srfana_seg_turn(NUX_SPLINE *profile, const double *A, const double *D, double a, double b, double tol,
                             int fail, int *status)
{
    int st = 0;
    NUX_SURFACE *S = nux_srf_rev_seg_fit(profile, A, D, a, b, 1, tol, &st);
    // The profile is released before the result is examined, so it is gone on success and on
    // failure alike.
    nux_delete(&profile);
    // A surface that comes with a nonzero status is discarded, and the caller's own code fail is
    // reported in place of st.
    if (!S || st) {
        if (S)
            nux_delete(&S);
        *status = fail;
        return nullptr;
    }
    return S;
}

} // namespace

extern "C" {

NUX_SURFACE *nux_srf_pln(const double *P0, const double *P1, const double *P2)
{
    if (!P0 || !P1 || !P2)
        return nullptr;
    double P3[3];
    // Completes the parallelogram: (0,0,0), (4,0,0) and (0,3,0) give (4,3,0) and the domain [0,4]
    // by [0,3].
    for (int k = 0; k < 3; ++k)
        P3[k] = P1[k] + P2[k] - P0[k];
    return srfana_bilinear(1, P0, P1, P3, P2, 0.0, srfana_len(P0, P1), 0.0, srfana_len(P0, P2));
}

NUX_SURFACE *nux_pln_from_axes_and_box(const double *O, const double *U, const double *V, const double *box)
{
    if (!O || !U || !V || !box)
        return nullptr;
    if (nux_v_len(U, 3) < NUX_tol_machsqrt || nux_v_len(V, 3) < NUX_tol_machsqrt)
        return nullptr;
    // An empty or reversed box has no plane patch.
    if (!(box[2] > box[0]) || !(box[3] > box[1]))
        return nullptr;
    double C[4][3];
    // Corners go round the box in the order the patch builder expects. As the domain is the box
    // itself, the surface at (u, v) is O + u U + v V, whatever the lengths of U and V: box {1, 2,
    // 3, 5} starts at O + U + 2 V.
    const double uv[4][2] = {{box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            C[i][k] = O[k] + uv[i][0] * U[k] + uv[i][1] * V[k];
    return srfana_bilinear(1, C[0], C[1], C[2], C[3], box[0], box[2], box[1], box[3]);
}

NUX_SURFACE *nux_srf_ipl(const double *O, const double *N, const nux_mmbox *box)
{
    if (!O || !N || !box || !box->min || !box->max)
        return nullptr;
    for (int k = 0; k < 3; ++k)
        if (!(box->max[k] >= box->min[k]))
            return nullptr;
    double Z[3], X[3], Y[3];
    if (!nux_V_basis_3d(N, Z, X, Y))
        return nullptr;
    double M[3];
    for (int k = 0; k < 3; ++k)
        M[k] = 0.5 * (box->min[k] + box->max[k]);
    // h is the signed distance of the box centre from the plane; taking it off along Z drops the
    // centre onto the plane.
    const double h = (M[0] - O[0]) * Z[0] + (M[1] - O[1]) * Z[1] + (M[2] - O[2]) * Z[2];
    for (int k = 0; k < 3; ++k)
        M[k] -= h * Z[k];
    // The square reaches 0.75 of the box diagonal from its middle along X and Y. No point of the
    // box is farther than half the diagonal from the centre, and projection cannot lengthen that,
    // so the patch covers the plane's cut through the box. A box shrunk to a point gives null.
    const double s = 1.5 * nux_v_dist1(box->min, box->max, 3);
    if (!(s > 0.0))
        return nullptr;
    double K[3], KX[3], KY[3];
    for (int k = 0; k < 3; ++k) {
        K[k] = M[k] - 0.5 * s * X[k] - 0.5 * s * Y[k];
        KX[k] = K[k] + s * X[k];
        KY[k] = K[k] + s * Y[k];
    }
    return nux_srf_pln(K, KX, KY);
}

NUX_SURFACE *nux_srf_4pt(const double *A, const double *B, const double *C, const double *D)
{
    if (!A || !B || !C || !D)
        return nullptr;
    // The longer of two opposite sides sets the range: sides of 4 and 6 give u in [0, 6].
    const double Lu = std::fmax(srfana_len(A, B), srfana_len(D, C));
    const double Lv = std::fmax(srfana_len(A, D), srfana_len(B, C));
    int stype = 0;
    // Flat corners have to form a convex quadrilateral, otherwise the result is null. Corners out
    // of plane are accepted as a twisted patch with type 0.
    if (nux_q_copln_4pt(A, B, C, D)) {
        if (!nux_q_convex_4pt(A, B, C, D))
            return nullptr;
        stype = 21;
    }
    NUX_SURFACE *s = srfana_bilinear(stype, A, B, C, D, 0.0, Lu, 0.0, Lv);
    if (s)
        nux_set_poleuv(s);
    return s;
}

NUX_SURFACE *nux_srf_cne_fit(const double *P0, const double *P1, double r0, double r1, double tol, int *status)
{
    int dummy;
    if (!status)
        status = &dummy;
    *status = 0;
    if (!P0 || !P1)
        return nullptr;
    // Without an axis there is no cone, whatever the radii.
    if (srfana_len(P0, P1) <= NUX_tol_dist)
        return nullptr;
    double V[3], Z[3], X[3], Y[3];
    for (int k = 0; k < 3; ++k)
        V[k] = P1[k] - P0[k];
    if (!nux_V_basis_3d(V, Z, X, Y))
        return nullptr;
    // Both ends are offset along the same perpendicular X, so the profile lies in one half plane
    // for positive radii. A zero radius puts that end on the axis and makes an apex.
    double Q0[3], Q1[3];
    for (int k = 0; k < 3; ++k) {
        Q0[k] = P0[k] + r0 * X[k];
        Q1[k] = P1[k] + r1 * X[k];
    }
    if (srfana_len(Q0, Q1) <= NUX_tol_dist)
        return nullptr;
    NUX_SPLINE *profile = nux_bs_line_2pt(Q0, Q1, 3);
    if (!profile)
        return nullptr;
    NUX_SURFACE *S = srfana_full_turn(profile, P0, Z, tol, status);
    nux_delete(&profile);
    if (!S)
        return nullptr;
    // Radii that agree within the distance tolerance are tagged as type 2, others as 3.
    if (!(tol > 0.0))
        S->stype = std::fabs(r0 - r1) < NUX_tol_dist ? 2 : 3;
    nux_srf_drop_derived(S);
    nux_set_poleuv(S);
    nux_set_formuv(S);
    return S;
}

NUX_SURFACE *nux_srf_cne(const double *P0, const double *P1, double r0, double r1, int *status)
{
    return nux_srf_cne_fit(P0, P1, r0, r1, 0.0, status);
}

NUX_SURFACE *nux_srf_cyl(const double *P0, const double *P1, double r, int *status)
{
    // Equal radii lead the cone code to tag the result as type 2.
    return nux_srf_cne(P0, P1, r, r, status);
}

NUX_SURFACE *nux_srf_sph_fit(const double *C, double r, double tol, int *status)
{
    int dummy;
    if (!status)
        status = &dummy;
    *status = 0;
    if (!C)
        return nullptr;
    if (r < NUX_tol_mach) {
        *status = 1;
        return nullptr;
    }
    // A half circle from the -x pole over +y to the +x pole. Turning it about x sweeps the whole
    // sphere, with v running from pole to pole.
    const double A[3] = {C[0] - r, C[1], C[2]}, B[3] = {C[0], C[1] + r, C[2]}, E[3] = {C[0] + r, C[1], C[2]};
    int err = 0;
    NUX_SPLINE *profile = nux_bs_carc_3pt(A, B, E, 3, &err);
    if (!profile) {
        *status = 2;
        return nullptr;
    }
    // Two quarter arcs over [0, 2 k r]: arc length's scale at radius r.
    nux_bs_chv_ln(profile, 0.0, 8.0 * std::sin(M_PI / 8.0) * r);
    if (!srfana_cubic_profile(&profile, tol)) {
        nux_delete(&profile);
        *status = 3;
        return nullptr;
    }
    const double X[3] = {1, 0, 0};
    // The profile's middle lies at distance r from the axis, so u is scaled by r just as v is.
    NUX_SURFACE *S = srfana_full_turn(profile, C, X, tol, status);
    nux_delete(&profile);
    if (!S)
        return nullptr;
    if (!(tol > 0.0))
        S->stype = 4;
    nux_srf_drop_derived(S);
    nux_set_poleuv(S);
    nux_set_formuv(S);
    return S;
}

NUX_SURFACE *nux_srf_sph(const double *C, double r, int *status) { return nux_srf_sph_fit(C, r, 0.0, status); }

NUX_SURFACE *nux_srf_sph_seg_fit(const double *C, double r, const double *D, const double *R, double a0, double a1,
                                 double b0, double b1, double tol, int *status)
{
    int dummy;
    if (!status)
        status = &dummy;
    *status = 0;
    if (!C || !D || !R)
        return nullptr;
    if (r < NUX_tol_mach) {
        *status = 1;
        return nullptr;
    }
    double Du[3];
    if (!nux_V_unit_eps(D, Du, 3, 0.0)) {
        *status = 2;
        return nullptr;
    }
    // Meridian in the plane of the axis and R, starting towards C + D.
    double CR[3], N[3];
    for (int k = 0; k < 3; ++k)
        CR[k] = C[k] - R[k];
    // N is the normal of the meridian plane. With C at the origin, Du = z and R = (1,0,0), N is
    // +y, and a right-handed turn about it carries z towards R.
    nux_V_AxB(CR, Du, N);
    // This point on the axis marks where the meridian's angles start, so a0 and a1 count from the
    // pole on the D side.
    const double Pref[3] = {C[0] + Du[0], C[1] + Du[1], C[2] + Du[2]};
    NUX_SPLINE *profile = nux_bs_carc_ang_3d(C, N, r, Pref, a0, a1);
    if (!profile) {
        *status = 3;
        return nullptr;
    }
    if (!srfana_cubic_profile(&profile, tol)) {
        nux_delete(&profile);
        *status = 4;
        return nullptr;
    }
    // The turn takes over the profile, so nothing is deleted here. The angles go in as b1, b0, the
    // reverse of the torus segment below.
    return srfana_finish(srfana_seg_turn(profile, C, Du, b1, b0, tol, 5, status), 4, tol);
}

NUX_SURFACE *nux_srf_sph_seg(const double *C, double r, const double *D, const double *R, double a0, double a1,
                             double b0, double b1, int *status)
{
    return nux_srf_sph_seg_fit(C, r, D, R, a0, a1, b0, b1, 0.0, status);
}

NUX_SURFACE *nux_srf_tor_fit(const double *C, double *D, double major, double minor, double tol, int *status)
{
    int dummy;
    if (!status)
        status = &dummy;
    *status = 0;
    if (!C || !D)
        return nullptr;
    if (major < NUX_tol_mach || minor < NUX_tol_mach) {
        *status = 1;
        return nullptr;
    }
    // Normalises in place: the caller's D is a unit vector afterwards.
    if (!nux_V_unit_eps(D, D, 3, 0.0)) {
        *status = 2;
        return nullptr;
    }
    double Z[3], X[3], Y[3];
    if (!nux_V_basis_3d(D, Z, X, Y)) {
        *status = 2;
        return nullptr;
    }
    // Tube circle from below the tube centre, outwards, up and inwards.
    double P0[3], P1[3], P2[3];
    for (int k = 0; k < 3; ++k) {
        const double T = C[k] + major * X[k];
        P0[k] = T - minor * Z[k];
        P1[k] = T + minor * X[k];
        P2[k] = T + minor * Z[k];
    }
    int err = 0;
    NUX_SPLINE *profile = nux_bs_cir_3pt(P0, P1, P2, 3, &err);
    if (!profile || err) {
        if (profile)
            nux_delete(&profile);
        *status = 3;
        return nullptr;
    }
    // Four quarter arcs of radius minor, about 6.123 times minor in all.
    nux_bs_chv_ln(profile, 0.0, 16.0 * std::sin(M_PI / 8.0) * minor);
    if (!srfana_cubic_profile(&profile, tol)) {
        nux_delete(&profile);
        *status = 4;
        return nullptr;
    }
    // The turn's codes stay in st and come out as 5, which keeps them apart from the codes set
    // above.
    int st = 0;
    // The tube circle starts and ends directly below the tube centre, at distance major from the
    // axis, so u is scaled by major: 5 and 1 give a domain of about 30.6 by 6.12.
    NUX_SURFACE *S = srfana_full_turn(profile, C, Z, tol, &st);
    nux_delete(&profile);
    if (!S || st) {
        if (S)
            nux_delete(&S);
        *status = 5;
        return nullptr;
    }
    return srfana_finish(S, 5, tol);
}

NUX_SURFACE *nux_srf_tor(const double *C, double *D, double major, double minor, int *status)
{
    return nux_srf_tor_fit(C, D, major, minor, 0.0, status);
}

NUX_SURFACE *nux_srf_tor_seg_fit(const double *C, const double *D, double major, double minor, const double *R,
                                 double b0, double b1, double c0, double c1, double tol, int *status)
{
    int dummy;
    if (!status)
        status = &dummy;
    *status = 0;
    if (!C || !D || !R)
        return nullptr;
    if (major < NUX_tol_mach || minor < NUX_tol_mach) {
        *status = 1;
        return nullptr;
    }
    double Du[3];
    if (!nux_V_unit_eps(D, Du, 3, 0.0)) {
        *status = 2;
        return nullptr;
    }
    double CR[3], DxCR[3], W0[3], W[3];
    for (int k = 0; k < 3; ++k)
        CR[k] = C[k] - R[k];
    // Two cross products with Du leave the part of R - C perpendicular to the axis. For C at the
    // origin, Du = z and R = (2,0,7), DxCR is (0,-2,0) and W0 is (2,0,0), so W is +x.
    nux_V_AxB(Du, CR, DxCR);
    nux_V_AxB(Du, DxCR, W0);
    // An R on the axis gives no direction and ends with status 3.
    if (!nux_V_unit_eps(W0, W, 3, NUX_tol_dist)) {
        *status = 3;
        return nullptr;
    }
    double T[3], Pref[3];
    for (int k = 0; k < 3; ++k) {
        // T is the tube centre on the side of R. Pref lies straight outwards from it, so c0 and c1
        // count from the outer side of the tube.
        T[k] = C[k] + major * W[k];
        Pref[k] = T[k] + W[k];
    }
    NUX_SPLINE *profile = nux_bs_carc_ang_3d(T, DxCR, minor, Pref, c0, c1);
    if (!profile) {
        *status = 4;
        return nullptr;
    }
    if (!srfana_cubic_profile(&profile, tol)) {
        nux_delete(&profile);
        *status = 5;
        return nullptr;
    }
    // DxCR served as the tube plane's normal; the turn uses Du through C, takes the angles in the
    // order b0, b1 and reports failure as 6.
    return srfana_finish(srfana_seg_turn(profile, C, Du, b0, b1, tol, 6, status), 5, tol);
}

NUX_SURFACE *nux_srf_tor_seg(const double *C, const double *D, double major, double minor, const double *R,
                             double b0, double b1, double c0, double c1, int *status)
{
    return nux_srf_tor_seg_fit(C, D, major, minor, R, b0, b1, c0, c1, 0.0, status);
}

} // extern "C"
