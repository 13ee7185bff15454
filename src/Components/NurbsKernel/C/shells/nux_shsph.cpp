/* Ready-made sphere shells: two congruent faces over one rational net, or
 * eight octant faces whose surfaces keep their poles outside the faces. */
#include "NurbsKernel/C/shells/nux_shsph.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_mat.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srftwo.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"
#include "NurbsKernel/C/topology/nux_facesh.h"

namespace {

const double kShsphSqrt2 = 1.4142135623730951;
const double kShsphHalfSqrt2 = 0.70710678118654757;
const double kShsphTan225 = 0.41421356237309503;
const double kShsphCos225 = 0.9238795325112867;
const double kShsphPi = 3.14159265358979323846;

/* One rational quadratic or linear spline over [t0, t1] from real points
 * (x, y[, z], w). */
NUX_SPLINE *shsph_bs(int m, int dim, double t0, double t1, const double *pw)
{
    double knots[4];
    const int nk = 2 * m;
    for (int i = 0; i < nk; ++i)
        knots[i] = i < m ? t0 : t1;
    int err = 0;
    return nux_bs_array(m, 1, knots, 0, pw, dim, 1, &err);
}

/* Closed curve of the given splines in ring order. */
NUX_CURVE *shsph_ring(int dim, NUX_SPLINE **bs, int n)
{
    NUX_CURVE *crv = nux_bld_crv(dim);
    for (int i = 0; i < n; ++i)
        nux_crv_app_bs(crv, bs[i]);
    nux_set_form_crv(crv);
    return crv;
}

/* The seam of the two-face sphere: eight quarter circles on faces of the
 * cube [-1, 1]^3, arc i over [i, i + 1]. */
NUX_CURVE *shsph_seam3d()
{
    static const double arcs[8][3][3] = {
        {{0, 1, 1}, {1, 1, 1}, {1, 1, 0}},      {{1, 1, 0}, {1, 1, -1}, {0, 1, -1}},
        {{0, 1, -1}, {-1, 1, -1}, {-1, 0, -1}}, {{-1, 0, -1}, {-1, -1, -1}, {0, -1, -1}},
        {{0, -1, -1}, {1, -1, -1}, {1, -1, 0}}, {{1, -1, 0}, {1, -1, 1}, {0, -1, 1}},
        {{0, -1, 1}, {-1, -1, 1}, {-1, 0, 1}},  {{-1, 0, 1}, {-1, 1, 1}, {0, 1, 1}}};
    NUX_SPLINE *bs[8];
    for (int i = 0; i < 8; ++i) {
        double pw[12];
        for (int k = 0; k < 3; ++k) {
            std::memcpy(pw + 4 * k, arcs[i][k], 3 * sizeof(double));
            pw[4 * k + 3] = k == 1 ? kShsphHalfSqrt2 : 1.0;
        }
        bs[i] = shsph_bs(2, 3, i, i + 1, pw);
    }
    return shsph_ring(3, bs, 8);
}

NUX_SPLINE *shsph_chain(NUX_SPLINE *arc, NUX_SURFACE *srf, const double *F, int n, int step, const double *ends,
                        int *status);

/* The seam's image in the parameter plane of the net S, spline i over
 * [i, i + 1]. The arcs on the walls y = +-1 run along no
 * parameter line and their images are no conics: each is a chain of
 * eight conics through its points mapped onto S, which follows it to
 * about 5e-8 of the radius (one conic strays by 1e-3, and the two faces
 * then overlap by 5e-4 of the sphere's area). The others lie on u = 0 or
 * u = 2. *chained is false where a chain could not be made and the single
 * conic of the same ends stands in. */
NUX_CURVE *shsph_seam2d(NUX_CURVE *E, NUX_SURFACE *S, bool *chained)
{
    static const double conics[4][3][2] = {{{0, 1}, {0, 0.5}, {1, 0.5}},
                                           {{1, 0.5}, {2, 0.5}, {2, 1}},
                                           {{2, 3}, {2, 3.5}, {1, 3.5}},
                                           {{1, 3.5}, {0, 3.5}, {0, 3}}};
    static const double lines[4][2][2] = {{{2, 1}, {2, 2}}, {{2, 2}, {2, 3}}, {{0, 3}, {0, 2}}, {{0, 2}, {0, 1}}};
    static const int conic_of[8] = {0, 1, -1, -1, 2, 3, -1, -1};
    static const int line_of[8] = {-1, -1, 0, 1, -1, -1, 2, 3};
    static const double F8[9] = {0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1};
    NUX_SPLINE *bs[8];
    NUX_SPLINE *arc = E->bs0;
    *chained = true;
    for (int i = 0; i < 8; ++i, arc = arc->next) {
        double pw[9];
        if (conic_of[i] >= 0) {
            const double(*c)[2] = conics[conic_of[i]];
            const double ends[4] = {c[0][0], c[0][1], c[2][0], c[2][1]};
            int st = 0;
            bs[i] = shsph_chain(arc, S, F8, 8, 1, ends, &st);
            if (bs[i] && !st)
                continue;
            if (bs[i])
                nux_db_bs(&bs[i]);
            *chained = false;
            for (int k = 0; k < 3; ++k) {
                pw[3 * k] = c[k][0];
                pw[3 * k + 1] = c[k][1];
                pw[3 * k + 2] = k == 1 ? 0.777875 : 1.0;
            }
            bs[i] = shsph_bs(2, 2, i, i + 1, pw);
        } else {
            for (int k = 0; k < 2; ++k) {
                pw[3 * k] = lines[line_of[i]][k][0];
                pw[3 * k + 1] = lines[line_of[i]][k][1];
                pw[3 * k + 2] = 1.0;
            }
            bs[i] = shsph_bs(1, 2, i, i + 1, pw);
        }
    }
    return shsph_ring(2, bs, 8);
}

/* The net of one half: meridians in u from latitude +45 to -45 degrees,
 * longitudes in v from 45 to 315 degrees, radius sqrt(2). */
NUX_SURFACE *shsph_half_net()
{
    const double s[3] = {1, 2, 1}, z[3] = {1, 0, -1}, w[3] = {1, kShsphHalfSqrt2, 1};
    const double x[9] = {kShsphHalfSqrt2, kShsphTan225, 0, -1, -1, -1, 0, kShsphTan225, kShsphHalfSqrt2};
    const double y[9] = {kShsphHalfSqrt2, 1, 1, 1, 0, -1, -1, -1, -kShsphHalfSqrt2};
    const double om[9] = {1, kShsphCos225, 1, kShsphHalfSqrt2, 1, kShsphHalfSqrt2, 1, kShsphCos225, 1};
    double pts[27 * 3], wts[27];
    for (int j = 0; j < 9; ++j)
        for (int k = 0; k < 3; ++k) {
            const int i = j * 3 + k;
            pts[3 * i] = s[k] * x[j];
            pts[3 * i + 1] = s[k] * y[j];
            pts[3 * i + 2] = z[k];
            wts[i] = w[k] * om[j];
        }
    const double uk[4] = {0, 0, 2, 2};
    const double vk[10] = {0.5, 0.5, 1, 1, 2, 2, 3, 3, 3.5, 3.5};
    return nux_srf_from_array(3, 4, 2, 2, 1, 7, 1, 1, pts, wts, 0, 0, uk, vk);
}

NUX_FACE *shsph_face(void *srf, NUX_TEDGE *te, int flip)
{
    NUX_BOUNDARY *b = nux_bld_bnd(nullptr, nullptr, nullptr, 0, te);
    return nux_bld_face(nullptr, nullptr, nullptr, srf, flip, 0, b);
}

void shsph_set_box(NUX_SHELL *sh, double half)
{
    if (!sh->box)
        sh->box = nux_bld_mmbox(3);
    for (int i = 0; i < 3; ++i) {
        sh->box->min[i] = -half;
        sh->box->max[i] = half;
    }
}

/* ---- Octant sphere ---- */

/* Real-point conic from P0 over P1 (weight w) to P2, dimension dim. */
NUX_SPLINE *shsph_conic(const double *P0, const double *P1, double w, const double *P2, int dim,
                        double t0, double t1)
{
    double pw[12];
    const double *P[3] = {P0, P1, P2};
    for (int k = 0; k < 3; ++k) {
        std::memcpy(pw + (dim + 1) * k, P[k], sizeof(double) * (size_t)dim);
        pw[(dim + 1) * k + dim] = k == 1 ? w : 1.0;
    }
    return shsph_bs(2, dim, t0, t1, pw);
}

/* Point and parameter-plane tangent of the arc at t on srf; 0 or a status. */
int shsph_arc_uv(NUX_SPLINE *arc, NUX_SURFACE *srf, double t, double *uv, double *duv)
{
    double P[3], T[3];
    if (nux_eval1_1(t, arc, P, T) < 0)
        return 3;
    int err = 0;
    if (nux_cls_pt_srf(srf, P, uv, &err) != 1 || err)
        return 3;
    if (!duv)
        return 0;
    double S[3], Su[3], Sv[3];
    if (nux_eval2_1(uv[0], uv[1], srf, S, Su, Sv) < 0)
        return 3;
    nux_set_ssx_pdir(T, Su, Sv, duv, &err);
    return err ? 3 : 0;
}

double shsph_cross2(const double *a, const double *b, const double *c)
{
    /* (a - c) x (b - c) */
    return (a[0] - c[0]) * (b[1] - c[1]) - (a[1] - c[1]) * (b[0] - c[0]);
}

/* Weight of the conic through P0 and P1 with middle point T passing the
 * shoulder m; 1 when the shape does not allow it. */
double shsph_shoulder_weight(const double *P0, const double *T, const double *P1, const double *m)
{
    const double tau0 = shsph_cross2(T, P0, m);
    const double tau1 = shsph_cross2(P0, P1, m);
    const double tau2 = shsph_cross2(P1, T, m);
    const bool same = (tau0 > 0 && tau1 > 0 && tau2 > 0) || (tau0 < 0 && tau1 < 0 && tau2 < 0);
    const double den = 2.0 * std::sqrt(std::fabs(tau0 * tau2));
    if (!same || std::fabs(tau0) < NUX_tol_mach10 || std::fabs(tau1) < NUX_tol_mach10 ||
        std::fabs(tau2) < NUX_tol_mach10 || den < NUX_tol_mach10)
        return 1.0;
    const double w = std::fabs(tau1) / den;
    return (w < 0.01 || w > 99.0) ? 1.0 : w;
}

/* Conic chain following arc in srf's parameter plane: n pieces, piece k
 * over the arc's fractions F[(k - 1) * step] to F[k * step]. ends (start
 * and end (u, v), or null) are the chain's exact end points; without them
 * a tiny v at the start and a tiny u at the end become 0. */
NUX_SPLINE *shsph_chain(NUX_SPLINE *arc, NUX_SURFACE *srf, const double *F, int n, int step, const double *ends,
                        int *status)
{
    double dom[2];
    if (nux_domain(arc, dom) != 0) {
        *status = 3;
        return nullptr;
    }
    const double t0 = dom[0], dt = dom[1] - dom[0];
    /* 2n + 1 real points (u, v, w) and 2n + 2 knots. */
    double pw[3 * 33], knots[34];
    double P0[2], D0[2];
    if ((*status = shsph_arc_uv(arc, srf, t0, P0, D0)) != 0)
        return nullptr;
    if (ends) {
        P0[0] = ends[0];
        P0[1] = ends[1];
    } else if (std::fabs(P0[1]) < NUX_tol_mach) {
        P0[1] = 0.0;
    }
    pw[0] = P0[0];
    pw[1] = P0[1];
    pw[2] = 1.0;
    knots[0] = knots[1] = t0;
    for (int k = 1; k <= n; ++k) {
        const double fa = F[(k - 1) * step], fb = F[k * step];
        const double tb = k == n ? dom[1] : t0 + dt * fb;
        double P1[2], D1[2], M[2];
        if ((*status = shsph_arc_uv(arc, srf, tb, P1, D1)) != 0 ||
            (*status = shsph_arc_uv(arc, srf, t0 + dt * 0.5 * (fa + fb), M, nullptr)) != 0)
            return nullptr;
        if (k == n && ends) {
            P1[0] = ends[2];
            P1[1] = ends[3];
        } else if (k == n && std::fabs(P1[0]) < NUX_tol_mach) {
            P1[0] = 0.0;
        }
        double T[2];
        double w = 1.0;
        if (nux_tri_rayray(P0, D0, P1, D1, T, 2) == 1)
            w = shsph_shoulder_weight(P0, T, P1, M);
        double *q = pw + 3 * (2 * k - 1);
        q[0] = T[0];
        q[1] = T[1];
        q[2] = w;
        q[3] = P1[0];
        q[4] = P1[1];
        q[5] = 1.0;
        knots[2 * k] = knots[2 * k + 1] = tb;
        std::memcpy(P0, P1, sizeof P0);
        std::memcpy(D0, D1, sizeof D0);
    }
    int err = 0;
    NUX_SPLINE *bs = nux_bs_array(2, 2 * n - 1, knots, 0, pw, 2, 1, &err);
    if (!bs)
        *status = 2;
    return bs;
}

/* Conic chain following arc (on srf, radius r) in srf's parameter plane:
 * 2 to 16 pieces by the wanted tolerance; *tol becomes the bound reached. */
NUX_SPLINE *shsph_arc_conics(NUX_SPLINE *arc, NUX_SURFACE *srf, double r, double *tol, int *status)
{
    static const double F16[17] = {0,      0.1395, 0.2704, 0.3524, 0.4278, 0.506,  0.5785, 0.6455, 0.7065,
                                   0.7575, 0.8013, 0.837,  0.8614, 0.8718, 0.8968, 0.9402, 1};
    static const double F12[13] = {0, 0.18, 0.324, 0.43, 0.535, 0.63, 0.7145, 0.785, 0.839, 0.867, 0.882, 0.93, 1};
    static const double limits[6] = {0.0011, 0.000149, 3.31e-05, 4.97e-06, 1.76e-06, 2e-07};
    static const int counts[7] = {2, 3, 4, 6, 8, 12, 16};
    const double c = r > 1.0 ? *tol / r : *tol;
    int level = 6;
    double bound = 7.75e-08;
    for (int i = 0; i < 6; ++i)
        if (c > limits[i]) {
            level = i;
            bound = limits[i];
            break;
        }
    const int n = counts[level];
    *tol = r * bound;
    const bool twelfths = n % 3 == 0;
    return shsph_chain(arc, srf, twelfths ? F12 : F16, n, (twelfths ? 12 : 16) / n, nullptr, status);
}

/* Copy of a 2D spline as a curve with coordinates scaled by (su, sv);
 * with rev it runs the other way over the negated parameters, so its
 * point at s is the mirrored spline's at -s. */
NUX_CURVE *shsph_mirror(NUX_SPLINE *bs, double su, double sv, bool rev)
{
    NUX_SPLINE *c = nux_bs_copy(bs, nullptr, nullptr);
    const double S[2] = {su, sv};
    nux_tr_bs_scl(c, S);
    NUX_CURVE *crv = nux_crv_bs(c);
    if (rev)
        nux_crv_rev_dir(crv); /* runs over [-b, -a] */
    return crv;
}

/* Quarter turn about y: (x, y, z) -> (z, y, -x). */
int shsph_turn_y(NUX_FACE *f)
{
    double r0[4] = {0, 0, 1, 0}, r1[4] = {0, 1, 0, 0}, r2[4] = {-1, 0, 0, 0}, r3[4] = {0, 0, 0, 1};
    double *H[4] = {r0, r1, r2, r3};
    nux_tr_mat_data d{3, H};
    return nux_tr_face(f, nux_tr_pt_rot, &d, nullptr);
}

void shsph_twin(NUX_TEDGE *a, NUX_TEDGE *b)
{
    a->twin = b;
    b->twin = a;
}

NUX_TEDGE *shsph_te_at(NUX_FACE *f, int k)
{
    NUX_TEDGE *te = f->ob->te0;
    for (; k > 0; --k)
        te = te->next;
    return te;
}

/* Revolution of a profile about the octant axis over a quarter turn, v
 * mapped onto [v0, v1], kind sphere. */
NUX_SURFACE *shsph_rev(NUX_SPLINE *profile, double v0, double v1, int *status)
{
    const double A[3] = {0, 0, 0};
    const double D[3] = {kShsphHalfSqrt2, 0, -kShsphHalfSqrt2};
    NUX_SURFACE *s = nux_srf_rev_seg_fit(profile, A, D, 0.0, kShsphPi / 2, 0, 0.0, status);
    if (!s || *status) {
        if (s)
            nux_db_srf(&s);
        if (!*status)
            *status = 2;
        return nullptr;
    }
    nux_srf_chv_lnv(s, v0, v1);
    s->stype = 4;
    return s;
}

} // namespace

extern "C" {

NUX_SHELL *nux_sh_sph(const double *centre, double radius)
{
    const double a = radius == 0.0 ? kShsphSqrt2 : std::fabs(radius);
    const int flip = radius < 0.0 ? 1 : 0;

    NUX_SURFACE *S1 = shsph_half_net();
    NUX_CURVE *E = shsph_seam3d();
    bool chained = true;
    NUX_CURVE *P = shsph_seam2d(E, S1, &chained);
    const double pe_tol = chained ? 1e-7 * a : 0.002 * a / kShsphSqrt2;
    NUX_TEDGE *T1 = nux_bld_te(nullptr, nullptr, nullptr, E, 0.0, 0, 2, 1, P, pe_tol, nullptr);
    NUX_FACE *F1 = shsph_face(S1, T1, flip);

    /* The second half is the first turned half way about the axis (0, 1, 1). */
    NUX_SURFACE *S2 = nux_srf_copy(S1, nullptr);
    double r0[4] = {-1, 0, 0, 0}, r1[4] = {0, 0, 1, 0}, r2[4] = {0, 1, 0, 0}, r3[4] = {0, 0, 0, 1};
    double *H[4] = {r0, r1, r2, r3};
    nux_tr_srf_rot(S2, H);
    NUX_CURVE *P2 = nux_crv_copy(P, nullptr);
    nux_crv_chv_ln(P2, -8.0, 0.0);
    NUX_TEDGE *T2 = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0.0, 1, 2, 1, P2, pe_tol, T1);
    NUX_FACE *F2 = shsph_face(S2, T2, flip);

    F1->next = F1->prev = F2;
    F2->next = F2->prev = F1;
    NUX_SHELL *sh = nux_bld_sh(nullptr, nullptr, nullptr, flip ? -1 : 1, F1);
    shsph_set_box(sh, kShsphSqrt2);

    if (std::fabs(kShsphSqrt2 - a) > NUX_tol_mach * kShsphSqrt2) {
        const double O[3] = {0, 0, 0};
        nux_scale(sh, O, a / kShsphSqrt2);
    }
    if (centre && (centre[0] != 0.0 || centre[1] != 0.0 || centre[2] != 0.0))
        nux_translate(sh, centre);
    return sh;
}

NUX_SHELL *nux_sh_sph_wop(const double *centre, double radius, double tol, int *status)
{
    int dummy = 0;
    if (!status)
        status = &dummy;
    *status = 0;
    const double r = radius == 0.0 ? kShsphSqrt2 : std::fabs(radius);
    const double q = r * kShsphPi / 4;

    const double a1[3][3] = {{0, 0, r}, {r, 0, r}, {r, 0, 0}};
    NUX_SPLINE *A1 = shsph_conic(a1[0], a1[1], kShsphHalfSqrt2, a1[2], 3, -q, q);
    NUX_SURFACE *S1 = shsph_rev(A1, 0.0, 2 * q, status);
    nux_db_bs(&A1);
    if (!S1)
        return nullptr;

    const double a2[3][3] = {{r, 0, 0}, {r, r, 0}, {0, r, 0}};
    NUX_SPLINE *A2 = shsph_conic(a2[0], a2[1], kShsphHalfSqrt2, a2[2], 3, 0.0, 2 * q);
    double ctol = tol;
    NUX_SPLINE *C = shsph_arc_conics(A2, S1, r, &ctol, status);
    if (!C) {
        nux_db_bs(&A2);
        nux_db_srf(&S1);
        return nullptr;
    }

    const double h = r * kShsphHalfSqrt2;
    const double a1l[3][3] = {{-r / 2, -h, r / 2}, {0, -r * kShsphSqrt2, 0}, {r / 2, -h, -r / 2}};
    NUX_SPLINE *A1l = shsph_conic(a1l[0], a1l[1], kShsphHalfSqrt2, a1l[2], 3, -q, q);
    NUX_SURFACE *S2 = shsph_rev(A1l, -2 * q, 0.0, status);
    nux_db_bs(&A1l);
    if (!S2) {
        nux_db_bs(&A2);
        nux_db_bs(&C);
        nux_db_srf(&S1);
        return nullptr;
    }

    /* Upper face: A1 along v = 0, A2 along the chain, back along the chain
     * mirrored in u. */
    NUX_TEDGE *t1 = nux_bld_te(nullptr, nullptr, nullptr, nux_crv_srf_e(S1, 0), 0.0, 0, 2, 1,
                               nux_crv_srf_uv_e(S1, 0), 0.0, nullptr);
    NUX_TEDGE *t2 = nux_bld_te(nullptr, t1, nullptr, A2, 0.0, 0, 2, 1, nux_bs_copy(C, nullptr, nullptr), ctol,
                               nullptr);
    nux_bld_te(nullptr, t2, nullptr, nullptr, 0.0, 1, 2, 1, shsph_mirror(C, -1, 1, true), ctol, nullptr);
    NUX_FACE *U[4], *L[4];
    U[0] = shsph_face(S1, t1, 0);

    /* Lower face: back along S2's top side (shared with A1), the chain
     * mirrored in u and v, then A3 along the chain mirrored in v. */
    const double a3[3][3] = {{0, -r, 0}, {r, -r, 0}, {r, 0, 0}};
    NUX_SPLINE *A3 = shsph_conic(a3[0], a3[1], kShsphHalfSqrt2, a3[2], 3, -2 * q, 0.0);
    NUX_CURVE *top = nux_crv_srf_uv_e(S2, 2);
    nux_crv_rev_par(top);
    NUX_TEDGE *s1 = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0.0, 1, 2, 1, top, 0.0, nullptr);
    NUX_TEDGE *s2 = nux_bld_te(nullptr, s1, nullptr, nullptr, 0.0, 1, 2, 1, shsph_mirror(C, -1, -1, false), ctol,
                               nullptr);
    nux_bld_te(nullptr, s2, nullptr, A3, 0.0, 0, 2, 1, shsph_mirror(C, 1, -1, true), ctol, nullptr);
    L[0] = shsph_face(S2, s1, 0);
    nux_db_bs(&C);

    for (int k = 1; k < 4; ++k) {
        U[k] = nux_face_copy(U[k - 1], 0);
        L[k] = nux_face_copy(L[k - 1], 0);
        shsph_turn_y(U[k]);
        shsph_turn_y(L[k]);
    }
    for (int k = 0; k < 4; ++k) {
        const int nx = (k + 1) % 4;
        shsph_twin(shsph_te_at(U[k], 1), shsph_te_at(U[nx], 2));
        shsph_twin(shsph_te_at(L[nx], 1), shsph_te_at(L[k], 2));
        shsph_twin(shsph_te_at(L[k], 0), shsph_te_at(U[k], 0));
    }
    NUX_FACE *ring[8] = {U[0], U[1], U[2], U[3], L[0], L[1], L[2], L[3]};
    for (int k = 0; k < 8; ++k) {
        ring[k]->next = ring[(k + 1) % 8];
        ring[k]->prev = ring[(k + 7) % 8];
    }
    NUX_SHELL *sh = nux_bld_sh(nullptr, nullptr, nullptr, 1, U[0]);
    if (radius < 0.0)
        nux_sh_flipnrm(sh);
    shsph_set_box(sh, r);
    if (centre && std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]) > NUX_tol_dist)
        nux_tr_sh_trn(sh, centre);
    return sh;
}

} // extern "C"
