// Procedural interface: spherical triangles and surfaces of revolution.
#include "NurbsKernel/C/interface/nux_nuxirev.h"

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/faceops/nux_fsplitc.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxiarc.h"
#include "NurbsKernel/C/interface/nux_nuxiinter.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srftwo.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <vector>

namespace {

const double nuxirev_pi = 3.14159265358979323846;

double nuxirev_dot(const double *a, const double *b) { return nux_v_dot(a, b, 3); }

void nuxirev_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

double nuxirev_dist(const double *a, const double *b) { return nux_v_dist(a, b, 3); }

// Rational quadratic arc from X to Y on the sphere about C: the middle
// point where the tangents at X and Y meet, weighted by the half angle's
// cosine. Null when the middle point or the weight is undefined.
NUX_SPLINE *nuxirev_arc(const double *C, const double *X, const double *Y, bool *noMiddle)
{
    // a runs from the centre towards the chord's midpoint, b from the centre to X. The tangents
    // meet on the ray along a, so the middle point is C + s * a for some s.
    double a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = 0.5 * (X[k] + Y[k]) - C[k];
        b[k] = X[k] - C[k];
    }
    // For opposite points X and Y the chord's midpoint falls on C, a is zero and so is ab. The arc
    // has no definite plane then, and the division by ab below must not be reached.
    const double ab = nuxirev_dot(a, b);
    double ua[3], ub[3];
    *noMiddle = std::fabs(ab) < 10.0 * NUX_tol_mach || !nux_V_unit_eps(a, ua, 3, NUX_tol_dist) ||
                !nux_V_unit_eps(b, ub, 3, NUX_tol_dist);
    if (*noMiddle)
        return nullptr;
    // s comes from the tangent condition (s * a) . b = b . b. With C at the origin, X = (1,0,0)
    // and Y = (0,1,0), a is (0.5,0.5,0), ab is 0.5 and s is 2, so the middle point is (1,1,0) with
    // weight cos 45 degrees = 0.7071.
    const double s = nuxirev_dot(b, b) / ab, w = nuxirev_dot(ua, ub);
    const double pts[12] = {X[0],          X[1],          X[2],          1.0,
                            C[0] + s * a[0], C[1] + s * a[1], C[2] + s * a[2], w,
                            Y[0],          Y[1],          Y[2],          1.0};
    // Four knots go with three points of degree 2: each end value is held twice, not three times.
    const double knots[4] = {0.0, 0.0, 1.0, 1.0};
    int err = 0;
    return nux_bs_array(2, 1, knots, 0, pts, 3, 1, &err);
}

// The revolution's point map over an arc point (x, y) = (-sin t, cos t).
struct NuxirevAxis {
    const double *O, *D;
};

// Splits P into its foot F on the axis and the radial part r, then combines r and D x r by the arc
// point q. For O = (0,0,0), D = (0,0,1) and P = (2,0,5), F is (0,0,5), r is (2,0,0) and Dr is
// (0,2,0). So q = (0,1) gives P back and q = (-1,0) gives (0,-2,5).
int nuxirev_map(void *data, const double *P, const double *q, double *out)
{
    const NuxirevAxis *ax = static_cast<const NuxirevAxis *>(data);
    double d[3], F[3], r[3], Dr[3];
    for (int k = 0; k < 3; ++k)
        d[k] = P[k] - ax->O[k];
    // With D of unit length, h is the distance along the axis from O to the foot of P.
    const double h = nuxirev_dot(d, ax->D);
    for (int k = 0; k < 3; ++k) {
        F[k] = ax->O[k] + h * ax->D[k];
        r[k] = P[k] - F[k];
    }
    nuxirev_cross(ax->D, r, Dr);
    for (int k = 0; k < 3; ++k)
        out[k] = F[k] + q[0] * Dr[k] + q[1] * r[k];
    return 0;
}

} // namespace

extern "C" {

// Cuts the triangle out of a sphere segment: orients a segment on one side, projects the centroid
// onto it as a marker, splits the face along three arcs and keeps the piece holding the marker.
int NUXI_triangleSphere(double *centre, double radius, double *p1, double *p2, double *p3, int orient,
                        double tolerance, NUX_FACE **out)
{
    if (out)
        *out = nullptr;
    if (!centre || !p1 || !p2 || !p3 || !out)
        return -1;
    const double *C = centre;
    const double d12 = nuxirev_dist(p1, p2), d13 = nuxirev_dist(p1, p3), d23 = nuxirev_dist(p2, p3);
    // A and S are the ends of the chosen side and R the point opposite. Side p2-p3 stands unless
    // another is strictly longer than both others: with d12 = 5, d13 = 4 and d23 = 3, A is p1, S
    // is p2 and R is p3.
    const double *A = p2, *S = p3, *R = p1;
    if (d12 > d13 && d23 < d12) {
        A = p1;
        S = p2;
        R = p3;
    } else if (d12 < d13 && d23 < d13) {
        A = p1;
        S = p3;
        R = p2;
    }
    double axis[3], sa[3], sc[3], rcv[3], n[3];
    for (int k = 0; k < 3; ++k) {
        sa[k] = S[k] - A[k];
        sc[k] = S[k] - C[k];
        rcv[k] = R[k] - C[k];
    }
    if (!nux_V_unit_eps(sa, axis, 3, NUX_tol_dist))
        return -1;
    // n is normal to the plane through A, S and the centre. Reversing the axis reverses n too, so
    // after this step R is not on the positive side of that plane.
    nuxirev_cross(axis, sc, n);
    if (nuxirev_dot(rcv, n) > 0.0)
        for (double &x : axis)
            x = -x;
    int status = 0;
    NUX_SURFACE *seg = nux_srf_sph_seg(C, radius, axis, A, 0.0, nuxirev_pi, -0.5 * nuxirev_pi, nuxirev_pi, &status);
    // A surface returned together with a non-zero status is rejected as well, and has to be freed
    // here.
    if (!seg || status != 0) {
        if (seg)
            nux_delete(&seg);
        return -2;
    }
    NUX_FACE *face = nux_face_srf(seg);
    if (!face)
        return -2;
    int code = 0;
    double dom[4] = {0, 0, 0, 0}, P[3], N[3], O[3], Op[3], uv[2] = {0, 0};
    // The domain is laid out as u start, v start, u end, v end, hence the pairs 0 and 2, 1 and 3
    // for the middle parameters below.
    nux_domain(face->srf, dom);
    bool outward = false;
    if (nux_eval2_0normal(0.5 * (dom[0] + dom[2]), 0.5 * (dom[1] + dom[3]), face->srf, 0, P, N) < 0)
        code = -3;
    else {
        double cp[3] = {C[0] - P[0], C[1] - P[1], C[2] - P[2]};
        // cp points from the surface to the centre, so a negative product means that the surface's
        // own normal points away from the centre.
        outward = nuxirev_dot(cp, N) < 0.0;
        for (int k = 0; k < 3; ++k)
            O[k] = (A[k] + S[k] + R[k]) / 3.0;
        // A centroid at the centre has no direction to project along, as with three points evenly
        // spaced on a great circle.
        const double lo = nuxirev_dist(O, C);
        if (lo < NUX_tol_dist)
            code = -3;
        else {
            // Central projection: Op lies on the ray from C through the centroid, at distance
            // radius. Its parameters uv later decide which split face is kept.
            for (int k = 0; k < 3; ++k)
                Op[k] = C[k] + radius * (O[k] - C[k]) / lo;
            int err = 0;
            if (!nux_cls_pt_srf(static_cast<NUX_SURFACE *>(face->srf), Op, uv, &err) || err)
                code = -4;
        }
    }
    // From here a failure just sets code and the later steps are skipped, so that every path runs
    // through the clean-up below.
    NUX_CURVE *crv = nullptr;
    if (code == 0) {
        // The arcs run head to tail, S to R to A to S, and close the loop. Their order also fixes
        // the codes: for the second arc, i = 1, it is -7 without a middle point and -8 without a
        // spline.
        const double *ends[3][2] = {{S, R}, {R, A}, {A, S}};
        crv = nux_bld_crv(3);
        for (int i = 0; i < 3 && code == 0; ++i) {
            bool noMiddle = false;
            NUX_SPLINE *arc = nuxirev_arc(C, ends[i][0], ends[i][1], &noMiddle);
            if (!arc)
                code = noMiddle ? -5 - 2 * i : -6 - 2 * i;
            else
                nux_crv_app_bs(crv, arc);
        }
    }
    if (code == 0) {
        int nnew = 0, nslit = 0, status = 0;
        if (nux_f_split(face, crv, nullptr, tolerance, 1, &nnew, &nslit, &status) != 1 || status)
            code = -11;
    }
    if (crv)
        nux_delete(&crv);
    // The split faces form the ring of the sphere face: keep the one that
    // holds the centroid's image, free the others and their shell.
    std::vector<NUX_FACE *> faces;
    // The faces are gathered before any is unlinked, since the loop below resets the very links
    // this walk follows.
    for (NUX_FACE *f = face; f;) {
        faces.push_back(f);
        f = f->next == face || f->next == f ? nullptr : f->next;
    }
    int doubt = 0;
    NUX_FACE *pick = nullptr;
    // On failure pick stays null, so the clean-up frees every face. Otherwise a lone face is taken
    // as it is, and of several the second is taken when the first does not hold uv.
    if (code == 0)
        pick = nux_bnd_active(uv[0], uv[1], face->ob, &doubt) || faces.size() < 2 ? face : faces[1];
    // Read the shell now: the loop clears the owner and may free this face.
    NUX_SHELL *sh = face->owner;
    for (NUX_FACE *f : faces) {
        f->next = f->prev = f;
        f->owner = nullptr;
        if (f != pick)
            nux_delete(&f);
    }
    if (sh) {
        // Emptied first so that deleting the shell cannot reach the faces, above all the one being
        // returned.
        sh->face0 = nullptr;
        nux_delete(&sh);
    }
    if (code != 0)
        return code;
    pick->next = pick->prev = pick;
    // orient is weighed against the normal found earlier, so the result does not hang on how the
    // segment was parametrised. With an outward normal, orient 1 sets the flag and orient 0 clears
    // it; with an inward one it is the reverse.
    pick->flipnorm = (orient != 0) == outward ? 1 : 0;
    pick->owner = nullptr;
    *out = pick;
    return 0;
}

int NUXI_createSurfaceRevolution(NUX_SPLINE *profile, double *axisPoint, double *axisDirection, double startAngle,
                                 double endAngle, double tolerance, int type, int spans, int fit, NUX_SURFACE **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!profile)
        return -2;
    double otol = 0.0;
    NUXI_getObjectTolerance(&otol);
    if (!axisPoint || !axisDirection || std::sqrt(nuxirev_dot(axisDirection, axisDirection)) < otol)
        return -3;
    // An ascending sweep of more than a full turn is cut at its end: 0 to 7 becomes 0 to 6.2832.
    if (endAngle - startAngle > 2.0 * nuxirev_pi)
        endAngle = startAngle + 2.0 * nuxirev_pi;
    NUX_SURFACE *s = nullptr;
    if (fit && type != 1) {
        int status = 0;
        s = nux_srf_rev_seg_fit(profile, axisPoint, axisDirection, startAngle, endAngle, 0, tolerance, &status);
        if (!s || status != 0) {
            if (s)
                nux_delete(&s);
            return -4;
        }
        s->stype = 0;
        if (s->mv == 2) {
            // If the degree cannot be raised, the surface is kept as fitted.
            NUX_SURFACE *up = nux_srf_deg_up_v(s);
            if (up) {
                nux_delete(&s);
                s = up;
            }
        }
        // The v range carries the angles and has to ascend, so a descending sweep is negated: 2 to
        // 0.5 gives -2 to -0.5.
        if (startAngle < endAngle)
            nux_srf_chv_lnv(s, startAngle, endAngle);
        else
            nux_srf_chv_lnv(s, -startAngle, -endAngle);
    } else {
        NUX_SPLINE *arc = nullptr;
        if (NUXI_createArc2d(startAngle, endAngle, type, spans, tolerance, &arc) != 0 || !arc)
            return -4;
        // A descending sweep has its arc reversed before the profile is carried along it.
        if (startAngle > endAngle)
            nux_bs_rev_dir(arc);
        // ax borrows the caller's arrays and lives on the stack, which is enough because the map
        // is needed just during the sweep.
        NuxirevAxis ax = {axisPoint, axisDirection};
        s = nux_srf_aff(profile, arc, nuxirev_map, &ax);
        nux_delete(&arc);
    }
    if (!s)
        return -4;
    nux_set_poleuv(s);
    *out = s;
    return 0;
}

} // extern "C"
