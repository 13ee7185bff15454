// Sphere/cone intersection swept by the cone's generators: two branches
// per angle, cut at knot crossings and branch points, fitted piece by
// piece.
#include "NurbsKernel/C/ssxana/nux_ssxqq.h"

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/fitting/nux_ratfit.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/ssxana/nux_ssxquad.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Intersects a cone with a sphere, a cylinder or another cone by solving a quadratic along each
// generator; its two roots are the branches +1 and -1. An entry function fills two records
// differing only in branch, then gathers candidate angles from knot-line crossings and zeros of
// the discriminant. One shared routine turns these into fitted curves and isolated points, except
// where the result is straight lines, which are built directly. The per-thread piece ends must be
// set before each fit, because the tangent functions compare against them. The tolerance here is
// the distance within which a point counts as lying on a surface.
constexpr double ssxqq_tol = 1e-7;

// The piece being fitted: its end angles decide the side of a branch
// point's tangent. Per thread, so concurrent runs do not mix.
thread_local double ssxqq_start = 0.0, ssxqq_end = 0.0;

inline double ssxqq_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Turns components along s, c and a into a space vector. The apex is not added, so the result is a
// direction or an offset, which suits both the generator and the tangent.
void ssxqq_to_space(const NUX_SPHCNE_REC *r, double x, double y, double z, double *out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = x * r->s[i] + y * r->c[i] + z * r->a[i];
}

// U, its first two derivatives and the discriminant at theta.
struct ssxqq_terms {
    // The quadratic along a generator is O t^2 - 2 U t + (C2 - R^2) = 0, so t = (U +- sqrt(D)) /
    // O. U1 and U2 are the first and second derivatives of U by the angle; O does not depend on
    // it.
    double U, U1, U2, O, D;
};
// U is the dot product of the generator direction and the vector from apex to sphere centre. With
// k = 1, Cs = Cc = 0, Ca = 2 and R = 2: U = 2, O = 2, D = 4 - 2 * (4 - 4) = 4, and t is 2 or 0,
// the second being the apex.
ssxqq_terms ssxqq_eval(const NUX_SPHCNE_REC *r, double th)
{
    const double cs = std::cos(th), sn = std::sin(th), k = r->k;
    ssxqq_terms t;
    t.U = r->Ca + k * (r->Cc * cs + r->Cs * sn);
    t.U1 = k * (-r->Cc * sn + r->Cs * cs);
    t.U2 = k * (-r->Cc * cs - r->Cs * sn);
    t.O = 1.0 + k * k;
    const double C2 = r->Cs * r->Cs + r->Cc * r->Cc + r->Ca * r->Ca;
    t.D = t.U * t.U - t.O * (C2 - r->R * r->R);
    return t;
}

// Knot-line crossings of the pair in storage sized by a first count, never
// empty so its data pointer is valid; -1 when they cannot be had.
int ssxqq_crossings(NUX_SURFACE *A, NUX_SURFACE *B, std::vector<double> &pts)
{
    int st = 0;
    // The first call passes no storage and only counts; the second fills the array sized from that
    // count.
    const int n = nux_srf_srf_knt_crvs(A, B, nullptr, 0, &st);
    if (st)
        return -1;
    pts.assign(3 * static_cast<size_t>(std::max(n, 1)), 0.0);
    if (n > 0)
        nux_srf_srf_knt_crvs(A, B, pts.data(), n, &st);
    return n;
}

// The swept surface's frame about the reference axis: its offset d and
// axis a in that frame, and a basis across a.
bool ssxqq_frame(NUX_QPAIR_REC &r, const double *axis, const double *d, const double *a)
{
    if (!nux_V_basis_3d(axis, r.s, r.p, r.q))
        return false;
    // Index 2 is the coordinate along the reference axis and 0 and 1 lie across it. The quadratic
    // relies on this order, since it treats index 2 differently for a cone and a cylinder.
    r.X[0] = ssxqq_dot(d, r.p);
    r.X[1] = ssxqq_dot(d, r.q);
    r.X[2] = ssxqq_dot(d, r.s);
    r.a[0] = ssxqq_dot(a, r.p);
    r.a[1] = ssxqq_dot(a, r.q);
    r.a[2] = ssxqq_dot(a, r.s);
    double U[3];
    // E1 and E2 are expressed in the p, q, s frame, not in space, because they are built from the
    // already converted a.
    return nux_V_basis_3d(r.a, U, r.E1, r.E2) != nullptr;
}

// Tests whether P lies on s, starting the search from the middle of the parameter domain. A
// failure sets *err and success leaves it alone, so one flag can gather failures over many calls;
// callers must look at it as well as at the result.
bool ssxqq_on(NUX_SURFACE *s, const double *P, int *err)
{
    double du[2], dv[2], d = 0.0;
    nux_dom_def_srf(s, du, dv);
    double u = 0.5 * (du[0] + du[1]), v = 0.5 * (dv[0] + dv[1]);
    int e = 0;
    const int on = nux_pnt_on_srf_eps(s, P, &u, &v, ssxqq_tol, &d, &e);
    if (e)
        *err = 1;
    return on != 0;
}

// True when P is farther than NUX_tol_dist from the points stored so far. The list is flat, three
// doubles to a point, and the bound i + 2 < size also copes with an empty list without wrapping
// the unsigned size.
bool ssxqq_new(const std::vector<double> &list, const double *P)
{
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        if (nux_q_dist(&list[i], P, NUX_tol_dist, 3))
            return false;
    return true;
}

std::vector<double> ssxqq_merge(const std::vector<double> &ang)
{
    // The output gets two places more than the input and is then cut to the count the merge
    // returns, so the merged list may be longer than the list given.
    std::vector<double> out(ang.size() + 2);
    out.resize(static_cast<size_t>(nux_ssx_merge_angles(ang.data(), static_cast<int>(ang.size()), out.data())));
    return out;
}

// The two-branch flow shared by the quadric pairs: angles valid per
// branch, pieces between them fitted when their middle lies on both
// surfaces (branch -1 from the larger angle to the smaller), then the
// valid points that end no piece. false on a status.
struct ssxqq_flow {
    // The swept surface is the cone whose generators carry the angle; the other one supplies the
    // quadratic.
    NUX_SURFACE *swept = nullptr, *other = nullptr;
    double apex[3] = {0, 0, 0};
    // Q takes the branch as an argument, so recs[0] serves both branches. The fitting callback has
    // no such argument and reads the branch from its record, which is why recs[0] must hold +1 and
    // recs[1] must hold -1.
    int (*Q)(double, const void *, double *, int) = nullptr;
    nux_pcrv_fn cb = nullptr;
    void *recs[2] = {nullptr, nullptr};
    bool skip_plus = false;
};

// Works in three passes: find the valid angles of each branch, fit the gaps between neighbouring
// valid angles, then look for leftover points. The header is changed only after all passes
// succeed, so a false return leaves x_pts and x_crvs as they were.
bool ssxqq_two_branch(NUX_XSS_3D_HEADER *h, const ssxqq_flow &f, const std::vector<double> &merged)
{
    int e = 0;
    // The quadratic works on unbounded surfaces, so a root may lie outside the actual patches;
    // both must be asked. A raised status makes the answer false and stops further tests.
    auto on_both = [&](const double *P) { return ssxqq_on(f.other, P, &e) && !e && ssxqq_on(f.swept, P, &e) && !e; };
    auto valid_at = [&](double th, int b, double *P) { return f.Q(th, f.recs[0], P, b) && on_both(P); };
    std::vector<double> valid[2];
    for (double th : merged)
        for (int bi = 0; bi < 2 && !e; ++bi) {
            double P[3];
            if (valid_at(th, bi ? -1 : 1, P))
                valid[bi].push_back(th);
        }
    if (e)
        return false;
    NUX_CURVE *out = nux_bld_crv(3);
    std::vector<double> ends;
    for (int bi = 0; bi < 2 && !e; ++bi) {
        // Only the fitting of branch +1 is skipped. Its valid points are still looked at in the
        // last pass and may be reported as isolated points.
        if (bi == 0 && f.skip_plus)
            continue;
        const int b = bi ? -1 : 1;
        for (size_t i = 0; i + 1 < valid[bi].size() && !e; ++i) {
            const double ta = valid[bi][i], tb = valid[bi][i + 1];
            // Must be set before the fit, and with exactly the values passed to it, because the
            // tangent functions test th == start and th == end without a tolerance. For branch -1
            // the fit runs from tb to ta, yet start stays the smaller angle.
            ssxqq_start = ta;
            ssxqq_end = tb;
            double M[3];
            // One point halfway decides for the whole gap. With valid angles 0, 1 and 3, the
            // points at 0.5 and 2 are tested, and either piece can be dropped on its own.
            bool mid = f.Q(0.5 * (ta + tb), f.recs[0], M, b) != 0;
            if (mid) {
                double w[3];
                for (int k = 0; k < 3; ++k)
                    w[k] = M[k] - f.apex[k];
                // A middle point at the apex means the branch has shrunk to that point over this
                // gap, so there is no curve to fit.
                mid = ssxqq_dot(w, w) > ssxqq_tol * ssxqq_tol && on_both(M);
            }
            if (e || !mid)
                continue;
            int fs = 0;
            // The callback needs the record of its own branch here, unlike the Q calls, which all
            // use recs[0].
            NUX_SPLINE *bs = b > 0 ? nux_bs_fit_pcrv(ta, tb, f.cb, f.recs[bi], h->ftol, &fs)
                                   : nux_bs_fit_pcrv(tb, ta, f.cb, f.recs[bi], h->ftol, &fs);
            if (fs) {
                nux_delete(&bs);
                e = 1;
                break;
            }
            if (bs)
                nux_crv_app_bs(out, bs);
            // Remember the ends of each fitted piece so that the last pass does not report them
            // again as isolated points. An end shared by two neighbouring pieces is kept once.
            for (double th : {ta, tb}) {
                double P[3];
                if (f.Q(th, f.recs[0], P, b) && ssxqq_new(ends, P))
                    ends.insert(ends.end(), P, P + 3);
            }
        }
    }
    // What remains are contacts without a curve, such as a tangency. A point reached by both
    // branches, or at several angles, is taken once because it is also compared with the points
    // already taken.
    std::vector<double> taken;
    for (size_t i = 0; i < merged.size() && !e; ++i)
        for (int bi = 0; bi < 2 && !e; ++bi) {
            double P[3];
            if (valid_at(merged[i], bi ? -1 : 1, P) && ssxqq_new(ends, P) && ssxqq_new(taken, P))
                taken.insert(taken.end(), P, P + 3);
        }
    if (e) {
        nux_db_crv(&out);
        return false;
    }
    for (size_t i = 0; i + 2 < taken.size(); i += 3)
        nux_cpl_app_pt(static_cast<NUX_CP_LIST *>(h->x_pts), &taken[i], 3);
    // An empty curve is freed rather than appended, so the list receives only curves with at least
    // one piece.
    if (out->bs0)
        nux_crvl_app_crv(static_cast<NUX_CRVS_LIST *>(h->x_crvs), out);
    else
        nux_db_crv(&out);
    return true;
}

} // namespace

extern "C" {

// Sets the piece ends for a caller that evaluates tangents outside the shared fitting routine. The
// cylinder/cone and cone/cone tangents read the same two values, and the setting holds for the
// calling thread only.
void nux_sph_cne_set_theta(double start, double end)
{
    ssxqq_start = start;
    ssxqq_end = end;
}

// Point of branch b on the generator at th. Returns 0 and leaves Q untouched when the generator
// clearly misses the sphere.
int nux_sph_cne_pcrv_Q(double th, const NUX_SPHCNE_REC *r, double *Q, int b)
{
    const ssxqq_terms t = ssxqq_eval(r, th);
    if (t.D < -1e-8)
        return 0;
    // From -1e-8 to 1e-12 the discriminant counts as a double root, so both branches give the same
    // point and a slightly negative D never reaches the square root. For U = 2, O = 2, D = 4 the
    // branches give t = 2 and t = 0.
    const double tt = t.D < 1e-12 ? t.U / t.O : (t.U + b * std::sqrt(t.D)) / t.O;
    const double k = r->k;
    double w[3];
    ssxqq_to_space(r, k * std::sin(th), k * std::cos(th), 1.0, w);
    for (int i = 0; i < 3; ++i)
        Q[i] = r->apex[i] + tt * w[i];
    return 1;
}

// Direction of the branch at th for increasing angle, scaled to unit length, so the speed is lost.
// The point is apex + t w, hence the derivative t' w + t w'; the cases differ in how t' is had
// when D goes to zero.
int nux_sph_cne_pcrv_dQ(double th, const NUX_SPHCNE_REC *r, double *T, int b)
{
    const ssxqq_terms t = ssxqq_eval(r, th);
    if (t.D < -1e-8)
        return 0;
    const double k = r->k, cs = std::cos(th), sn = std::sin(th);
    const double w[3] = {k * sn, k * cs, 1.0}, wd[3] = {k * cs, -k * sn, 0.0};
    double v[3];
    // The regular formula divides by sqrt(D), so the limit forms take over at 1e-8, earlier than
    // the point function's 1e-12.
    if (t.D < 1e-8) {
        const double D1 = 2.0 * t.U * t.U1;
        // At a simple zero of D the slope of sqrt(D) grows without bound and t' w outweighs t w'.
        // What is left is the generator direction, signed by the branch and by whether D rises or
        // falls.
        if (D1 < -1e-8 || D1 > 1e-8) {
            // The curve runs along the generator here.
            const double sg = (D1 > 0.0 ? 1.0 : -1.0) * b;
            for (int i = 0; i < 3; ++i)
                v[i] = sg * w[i];
        } else {
            const double tt = t.U / t.O;
            // At a double zero D is about V (th - th0)^2, so sqrt(D) has slope +sqrt(V) on the
            // right and -sqrt(V) on the left. A piece starting here lies on the right, one ending
            // here on the left. With D2 = 8, U1 = 0, O = 2 and b = 1, t' is 1 at the start and -1
            // at the end.
            const double D2 = std::max(0.0, 2.0 * (t.U * t.U2 + t.U1 * t.U1));
            const double V = D2 / 2.0;
            double td = 0.0;
            if (th == ssxqq_start)
                td = (t.U1 + b * std::sqrt(V)) / t.O;
            else if (th == ssxqq_end)
                td = (t.U1 - b * std::sqrt(V)) / t.O;
            for (int i = 0; i < 3; ++i)
                v[i] = td * w[i] + tt * wd[i];
        }
    } else {
        const double sq = std::sqrt(t.D), tt = (t.U + b * sq) / t.O;
        const double D1 = 2.0 * t.U * t.U1;
        // The constant part of D drops out on differentiation, so D1 is just 2 U U1 and sqrt(D)
        // contributes D1 / (2 sqrt(D)).
        const double td = (t.U1 + b * D1 / (2.0 * sq)) / t.O;
        for (int i = 0; i < 3; ++i)
            v[i] = td * w[i] + tt * wd[i];
    }
    ssxqq_to_space(r, v[0], v[1], v[2], T);
    nux_V_unit_eps(T, T, 3, NUX_tol_mach);
    return 1;
}

// Adapter for the fitter, with the branch taken from the record. Either output may be null. An
// angle without a point gives zeros and still returns 0, so the status does not tell the fitter
// about a miss.
int nux_sph_cne_pcrv(double th, void *data, double *Q, double *T)
{
    const auto *r = static_cast<const NUX_SPHCNE_REC *>(data);
    if (Q && !nux_sph_cne_pcrv_Q(th, r, Q, r->branch))
        Q[0] = Q[1] = Q[2] = 0.0;
    if (T && !nux_sph_cne_pcrv_dQ(th, r, T, r->branch))
        T[0] = T[1] = T[2] = 0.0;
    return 0;
}

// Angle of each point about the cone's axis. Results are written from index 0, overwriting what
// was there, while the other angle functions append at *count; this one therefore has to run
// first.
void nux_sph_cne_theta(const NUX_SPHCNE_REC *r, const double *pts, int n, double *angles, int *count)
{
    int k = 0;
    for (int i = 0; i < n; ++i) {
        double V[3];
        for (int j = 0; j < 3; ++j)
            V[j] = pts[3 * i + j] - r->apex[j];
        const double a = ssxqq_dot(V, r->s), b = ssxqq_dot(V, r->c);
        // A point on the axis, such as the apex, has no angle and is dropped, so *count can be
        // less than n and the angles no longer match the points by index.
        if (std::fabs(a) <= 1e-8 && std::fabs(b) <= 1e-8)
            continue;
        // The s part comes first because the generator uses sin with s and cos with c; (a, b) =
        // (1, 0) gives pi/2.
        angles[k++] = std::atan2(a, b);
    }
    if (count)
        *count = k;
}

// Appends the angles where the two branches meet, that is where D = 0. The caller's array must
// have room beyond *count.
void nux_sph_cne_bnd(const NUX_SPHCNE_REC *r, double *angles, int *count)
{
    const double k = r->k, O = 1.0 + k * k;
    const double C2 = r->Cs * r->Cs + r->Cc * r->Cc + r->Ca * r->Ca;
    // D(t) = P(cos t) + sin t Q(cos t).
    const double P[3] = {r->Ca * r->Ca + k * k * r->Cs * r->Cs - O * (C2 - r->R * r->R), 2.0 * r->Ca * k * r->Cc,
                         k * k * (r->Cc * r->Cc - r->Cs * r->Cs)};
    // Squaring U gives cos^2, sin^2 and mixed terms. Replacing sin^2 by 1 - cos^2 leaves a
    // polynomial in cos plus sin times another, with the coefficients in ascending powers.
    const double Q[2] = {2.0 * r->Ca * k * r->Cs, 2.0 * k * k * r->Cc * r->Cs};
    double roots[8];
    const int n = nux_ssx_rooter(P, 2, Q, 1, roots);
    for (int i = 0; i < n; ++i)
        if (std::fabs(ssxqq_eval(r, roots[i]).D) < 1e-6)
            angles[(*count)++] = roots[i];
}

// Solves k (sin(th) Es + cos(th) Ec) . V = d . V and appends the solutions. With k = 1, d . V = 0
// and V along Ec this is cos(th) = 0, giving pi/2 and -pi/2. Without a solution it returns 0 and
// leaves *first and *second unset; a single solution goes to both.
int nux_cne_theta_spec(const double *V, double k, const double *Es, const double *Ec, const double *d,
                       double *angles, int *count, double *first, double *second)
{
    const double P[2] = {-ssxqq_dot(d, V), k * ssxqq_dot(Ec, V)}, Q[1] = {k * ssxqq_dot(Es, V)};
    double roots[4];
    const int n = nux_ssx_rooter(P, 1, Q, 0, roots);
    if (n <= 0)
        return 0;
    const int at = *count;
    for (int i = 0; i < n; ++i)
        angles[(*count)++] = roots[i];
    if (first)
        *first = angles[at];
    if (second)
        *second = n > 1 ? angles[at + 1] : angles[at];
    return n;
}

// Returns 1 once the pair has been worked through, even if nothing was found. A return of 0 with
// *err clear means the pair does not suit this function; with *err set, a step failed. A nonzero
// reversed means that A is the cone.
int nux_x_sph_cne(NUX_XSS_3D_HEADER *h, int reversed, int *err)
{
    if (err)
        *err = 0;
    if (!h || !h->srfA || !h->srfB)
        return 0;
    auto *A = static_cast<NUX_SURFACE *>(h->srfA), *B = static_cast<NUX_SURFACE *>(h->srfB);
    NUX_SURFACE *cne = reversed ? A : B, *sph = reversed ? B : A;
    if (nux_get_srf_type(cne) != 3 || nux_get_srf_type(sph) != 4)
        return 0;
    int st = 0;
    auto *pc = static_cast<NUX_PRO_CNE *>(nux_get_srf_pro(cne, &st));
    auto *ps = static_cast<NUX_PRO_SPH *>(nux_get_srf_pro(sph, &st));
    if (!pc || !ps)
        return 0;
    NUX_SPHCNE_REC rec[2];
    std::memset(rec, 0, sizeof rec);
    // Signed distance from cen1 to the apex along the axis, where the radius reaches zero. For
    // rad0 = 0, rad1 = 1 and height = 2 it is 1 * 2 / -1 = -2, and k is -0.5.
    const double c = pc->rad1 * pc->height / (pc->rad0 - pc->rad1);
    NUX_SPHCNE_REC &r = rec[0];
    r.sphere = sph;
    r.cone = cne;
    r.R = ps->radius;
    r.k = (pc->rad0 - pc->rad1) / pc->height;
    double U[3];
    for (int i = 0; i < 3; ++i) {
        r.apex[i] = pc->cen1[i] + c * pc->axis[i];
        // With a against the axis the radius at parameter t is k t. In the example of c = -2 and k
        // = -0.5, cen1 is at t = -2 with radius 1. On the cone itself k t is not negative, so an
        // angle measured from a point matches the generator's angle.
        r.a[i] = -pc->axis[i];
    }
    if (!nux_V_basis_3d(r.a, U, r.s, r.c))
        return 0;
    double V[3];
    for (int i = 0; i < 3; ++i)
        V[i] = ps->centre[i] - r.apex[i];
    r.Cs = ssxqq_dot(V, r.s);
    r.Cc = ssxqq_dot(V, r.c);
    r.Ca = ssxqq_dot(V, r.a);
    r.branch = 1;
    // Copied only after every shared term is filled in, so the two records differ in nothing but
    // the branch.
    rec[1] = r;
    rec[1].branch = -1;
    std::vector<double> pts;
    const int n = ssxqq_crossings(A, B, pts);
    if (n < 0) {
        if (err)
            *err = 1;
        return 0;
    }
    // The 16 spare places hold the angles appended later: at most 4 touching angles and 8 zeros of
    // D, by the sizes of the root buffers.
    std::vector<double> ang(static_cast<size_t>(n) + 16);
    int cnt = 0;
    nux_sph_cne_theta(&r, pts.data(), n, ang.data(), &cnt);
    // An apex on the sphere: the angles where the generator touches it
    // there, and branch +1 (the apex itself) is not fitted.
    bool skip_plus = false;
    // Applies only when the cone really runs to its tip (rad0 about 0) and the tip is at distance
    // R from the sphere's centre. There C2 = R^2, D = U^2, and one root of the quadratic is t = 0.
    if (std::fabs(pc->rad0) < 1e-10 && std::fabs(std::sqrt(ssxqq_dot(V, V)) - r.R) < 1e-10) {
        nux_cne_theta_spec(V, r.k, r.s, r.c, pc->axis, ang.data(), &cnt, nullptr, nullptr);
        skip_plus = true;
    }
    nux_sph_cne_bnd(&r, ang.data(), &cnt);
    ang.resize(static_cast<size_t>(cnt));
    ssxqq_flow f;
    f.swept = cne;
    f.other = sph;
    std::memcpy(f.apex, r.apex, sizeof f.apex);
    // The lambda captures nothing, so it converts to the plain function pointer and only restores
    // the record's type.
    f.Q = [](double th, const void *rc, double *P, int b) {
        return nux_sph_cne_pcrv_Q(th, static_cast<const NUX_SPHCNE_REC *>(rc), P, b);
    };
    f.cb = nux_sph_cne_pcrv;
    f.recs[0] = &rec[0];
    f.recs[1] = &rec[1];
    f.skip_plus = skip_plus;
    if (!ssxqq_two_branch(h, f, ssxqq_merge(ang))) {
        if (err)
            *err = 1;
        return 0;
    }
    return 1;
}

} // extern "C"

namespace {

// Terms of the cylinder/cone quadratic A2 t^2 + 2 B1 t + C0 and their
// derivatives by theta.
struct ssxqq_cc {
    // w is the generator direction in the reference frame, with w1 and w2 its derivatives by the
    // angle. In the names below a trailing 1 or 2 after A2 and B1 marks first and second
    // derivatives (A21, A22, B11, B12), as D1 and D2 do for D. C0 does not change with the angle.
    double w[3], w1[3], w2[3];
    double A2, B1, C0, D, A21, B11, D1, A22, B12, D2;
};
// Against a cone of slope kB the s coordinate enters with -kB^2 and no
// radius; against a cylinder not at all, with its radius.
ssxqq_cc ssxqq_cc_eval(const NUX_QPAIR_REC *r, double th)
{
    const double cs = std::cos(th), sn = std::sin(th), k = r->k;
    // The type of the reference surface selects the equation, so one set of terms serves both the
    // cylinder/cone and the cone/cone pair. coef is a radius for a cylinder and a slope for a
    // cone.
    const bool cone = nux_get_srf_type(r->ref) == 3;
    const double g = cone ? r->coef * r->coef : 0.0, R2 = cone ? 0.0 : r->coef * r->coef;
    ssxqq_cc t;
    for (int i = 0; i < 3; ++i) {
        t.w[i] = r->a[i] + k * (cs * r->E2[i] + sn * r->E1[i]);
        t.w1[i] = k * (-sn * r->E2[i] + cs * r->E1[i]);
        t.w2[i] = -k * (cs * r->E2[i] + sn * r->E1[i]);
    }
    auto m = [g](const double *x, const double *y) { return x[0] * y[0] + x[1] * y[1] - g * x[2] * y[2]; };
    const double *X = r->X;
    t.A2 = m(t.w, t.w);
    t.B1 = m(X, t.w);
    t.C0 = m(X, X) - R2;
    // The middle coefficient is 2 B1, so this is a quarter of the usual discriminant. For a
    // cylinder of radius 1, X = (2, 0, 0) and w = (-1, 0, 1): A2 = 1, B1 = -2, C0 = 3, D = 1. The
    // roots 3 and 1 give x = -1 and x = 1, both on the cylinder.
    t.D = t.B1 * t.B1 - t.A2 * t.C0;
    t.A21 = 2.0 * m(t.w, t.w1);
    t.B11 = m(X, t.w1);
    t.D1 = 2.0 * t.B1 * t.B11 - t.A21 * t.C0;
    t.A22 = 2.0 * (m(t.w1, t.w1) + m(t.w, t.w2));
    t.B12 = m(X, t.w2);
    t.D2 = 2.0 * (t.B11 * t.B11 + t.B1 * t.B12) - t.A22 * t.C0;
    return t;
}

// Takes p, q, s components back to space without adding the origin, so it serves for points, where
// the caller adds O, and for tangents.
void ssxqq_cc_space(const NUX_QPAIR_REC *r, const double *v, double *out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = v[0] * r->p[i] + v[1] * r->q[i] + v[2] * r->s[i];
}

} // namespace

extern "C" {

// Returns 0 with Q untouched when the generator misses the cylinder or runs parallel to its axis.
int nux_cyl_cne_pcrv_Q(double th, const NUX_QPAIR_REC *r, double *Q, int b)
{
    const ssxqq_cc t = ssxqq_cc_eval(r, th);
    // A generator parallel to the cylinder's axis meets it nowhere or everywhere.
    if (t.D < -1e-8 || t.A2 == 0.0)
        return 0;
    // Close to a double root the square root is dropped, so both branches land on the same point.
    const double tt = t.D < 1e-8 ? -t.B1 / t.A2 : (b * std::sqrt(t.D) - t.B1) / t.A2;
    double v[3], S[3];
    for (int i = 0; i < 3; ++i)
        v[i] = r->X[i] + tt * t.w[i];
    ssxqq_cc_space(r, v, S);
    for (int i = 0; i < 3; ++i)
        Q[i] = r->O[i] + S[i];
    return 1;
}

int nux_cyl_cne_pcrv_dQ(double th, const NUX_QPAIR_REC *r, double *T, int b)
{
    const ssxqq_cc t = ssxqq_cc_eval(r, th);
    if (t.D < -1e-8 || t.A2 == 0.0)
        return 0;
    double v[3] = {0, 0, 0};
    if (t.D > 1e-8) {
        const double sq = std::sqrt(t.D), num = b * sq - t.B1, tt = num / t.A2;
        // Quotient rule for t = num / A2. Unlike the sphere case the denominator also changes with
        // the angle, which brings in A21.
        const double td = (t.A2 * (b * t.D1 / (2.0 * sq) - t.B11) - t.A21 * num) / (t.A2 * t.A2);
        for (int i = 0; i < 3; ++i)
            v[i] = td * t.w[i] + tt * t.w1[i];
    } else if (t.D1 < -1e-8 || t.D1 > 1e-8) {
        // Against a cylinder A2 is a sum of two squares and so positive; the sign of t' follows
        // from the branch and D1 alone.
        const double sg = (t.D1 > 0.0 ? 1.0 : -1.0) * b;
        for (int i = 0; i < 3; ++i)
            v[i] = sg * t.w[i];
    } else if (th == ssxqq_start || th == ssxqq_end) {
        // At a double zero sqrt(D) leaves with slope +sqrt(V) at the start of a piece and arrives
        // with -sqrt(V) at its end. At other angles v stays zero and so does the tangent.
        const double sigma = th == ssxqq_start ? 1.0 : -1.0;
        const double tt = -t.B1 / t.A2, V = std::fabs(t.D2) / 2.0;
        const double td = (t.A2 * (sigma * b * std::sqrt(V) - t.B11) + t.B1 * t.A21) / (t.A2 * t.A2);
        for (int i = 0; i < 3; ++i)
            v[i] = td * t.w[i] + tt * t.w1[i];
    }
    ssxqq_cc_space(r, v, T);
    if (!nux_V_unit_eps(T, T, 3, 1e-8))
        T[0] = T[1] = T[2] = 0.0;
    return 1;
}

int nux_cyl_cne_pcrv(double th, void *data, double *Q, double *T)
{
    const auto *r = static_cast<const NUX_QPAIR_REC *>(data);
    if (Q && !nux_cyl_cne_pcrv_Q(th, r, Q, r->branch))
        Q[0] = Q[1] = Q[2] = 0.0;
    if (T && !nux_cyl_cne_pcrv_dQ(th, r, T, r->branch))
        T[0] = T[1] = T[2] = 0.0;
    return 0;
}

// Works like the sphere version, but measures in the reference frame: subtracting X moves the
// origin from O to the swept cone's apex. It also writes from index 0 and drops points on the
// cone's axis.
void nux_cyl_cne_theta(const NUX_QPAIR_REC *r, const double *pts, int n, double *angles, int *count)
{
    int k = 0;
    for (int i = 0; i < n; ++i) {
        double d[3], V[3];
        for (int j = 0; j < 3; ++j)
            d[j] = pts[3 * i + j] - r->O[j];
        V[0] = ssxqq_dot(d, r->p) - r->X[0];
        V[1] = ssxqq_dot(d, r->q) - r->X[1];
        V[2] = ssxqq_dot(d, r->s) - r->X[2];
        const double a = ssxqq_dot(V, r->E1), b = ssxqq_dot(V, r->E2);
        if (std::fabs(a) <= 1e-8 && std::fabs(b) <= 1e-8)
            continue;
        angles[k++] = std::atan2(a, b);
    }
    if (count)
        *count = k;
}

void nux_cyl_cne_bnd(const NUX_QPAIR_REC *r, double *angles, int *count)
{
    // D as a quadratic form in (1, cos, sin): B1 = u . (1, c, s), and
    // A2 = sum over p, q of (v_j . (1, c, s))^2.
    const double k = r->k;
    const bool cone = nux_get_srf_type(r->ref) == 3;
    // Weights of the p, q and s parts in the quadratic. The s part counts negatively for a
    // reference cone and not at all for a cylinder.
    const double g[3] = {1.0, 1.0, cone ? -r->coef * r->coef : 0.0};
    double v[3][3];
    for (int j = 0; j < 3; ++j) {
        // Component j of the generator direction is v[j][0] + v[j][1] cos + v[j][2] sin.
        v[j][0] = r->a[j];
        v[j][1] = k * r->E2[j];
        v[j][2] = k * r->E1[j];
    }
    double u[3] = {0, 0, 0};
    for (int m = 0; m < 3; ++m)
        for (int j = 0; j < 3; ++j)
            u[m] += g[j] * r->X[j] * v[j][m];
    double C0 = -(cone ? 0.0 : r->coef * r->coef);
    for (int j = 0; j < 3; ++j)
        C0 += g[j] * r->X[j] * r->X[j];
    double M[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // u u^T is B1^2 and the weighted products of v are A2, so M holds D = B1^2 - A2 C0 as
            // a symmetric form.
            M[i][j] = u[i] * u[j];
            for (int c = 0; c < 3; ++c)
                M[i][j] -= C0 * g[c] * v[c][i] * v[c][j];
        }
    // sin^2 becomes 1 - cos^2, which moves M[2][2] into the constant. With M[1][1] = 3 and M[2][2]
    // = 1, 3 cos^2 + sin^2 turns into 1 + 2 cos^2. The off-diagonal entries count twice by
    // symmetry.
    const double P[3] = {M[0][0] + M[2][2], 2.0 * M[0][1], M[1][1] - M[2][2]};
    const double Q[2] = {2.0 * M[0][2], 2.0 * M[1][2]};
    double roots[8];
    const int n = nux_ssx_rooter(P, 2, Q, 1, roots);
    for (int i = 0; i < n; ++i)
        if (std::fabs(ssxqq_cc_eval(r, roots[i]).D) < 1e-6)
            angles[(*count)++] = roots[i];
}

// Tells whether the cylinder contains a whole generator of the cone. That needs the apex on the
// cylinder and the angle between the axes equal to the cone's half angle. With both 30 degrees,
// c^2 = 0.75 and 1 - c^2 = 0.25 = sin_alpha^2. Both directions must have unit length.
int nux_cyl_cne_case(const double *apex, const double *cone_axis, const double *P, const double *D, double R,
                     double sin_alpha)
{
    const double c = ssxqq_dot(cone_axis, D);
    // With parallel axes no generator can be parallel to the cylinder's axis, since each is tilted
    // by the half angle.
    if (std::fabs(c) >= 1.0 - NUX_tol_machsqrt)
        return 0;
    // The apex's distance from the cylinder axis itself: a midpoint between
    // the axes lies off that axis whenever they are skew, as they are for a
    // cylinder crossing the cone along a generator.
    double w[3];
    for (int i = 0; i < 3; ++i)
        w[i] = apex[i] - P[i];
    // By Pythagoras, w . w - h^2 is the squared distance of the apex from the cylinder's axis. The
    // tolerance below therefore applies to squared lengths.
    const double h = ssxqq_dot(w, D);
    if (std::fabs(ssxqq_dot(w, w) - h * h - R * R) > 1e-7)
        return 0;
    return std::fabs(1.0 - c * c - sin_alpha * sin_alpha) <= 1e-7 ? 1 : 0;
}

// The return value and *err follow the sphere/cone function. The cylinder is the reference surface
// and the cone is swept, whichever of the two is A.
int nux_x_cyl_cne(NUX_XSS_3D_HEADER *h, int reversed, int *err)
{
    if (err)
        *err = 0;
    if (!h || !h->srfA || !h->srfB)
        return 0;
    auto *A = static_cast<NUX_SURFACE *>(h->srfA), *B = static_cast<NUX_SURFACE *>(h->srfB);
    NUX_SURFACE *cne = reversed ? A : B, *cyl = reversed ? B : A;
    if (nux_get_srf_type(cne) != 3 || nux_get_srf_type(cyl) != 2)
        return 0;
    int st = 0;
    auto *pk = static_cast<NUX_PRO_CNE *>(nux_get_srf_pro(cne, &st));
    auto *py = static_cast<NUX_PRO_CYL *>(nux_get_srf_pro(cyl, &st));
    if (!pk || !py)
        return 0;
    NUX_QPAIR_REC rec[2];
    std::memset(rec, 0, sizeof rec);
    NUX_QPAIR_REC &r = rec[0];
    r.ref = cyl;
    r.swept = cne;
    r.coef = py->radius;
    r.k = (pk->rad0 - pk->rad1) / pk->height;
    const double c = pk->rad1 * pk->height / (pk->rad0 - pk->rad1);
    double apex[3], a[3], d[3];
    for (int i = 0; i < 3; ++i) {
        apex[i] = pk->cen1[i] + c * pk->axis[i];
        a[i] = -pk->axis[i];
        // The frame's origin is a point on the cylinder's axis, so the cylinder's equation has no
        // linear terms.
        r.O[i] = py->cen0[i];
        d[i] = apex[i] - r.O[i];
    }
    if (!ssxqq_frame(r, py->axis, d, a))
        return 0;
    r.branch = 1;
    rec[1] = r;
    rec[1].branch = -1;
    std::vector<double> pts;
    const int n = ssxqq_crossings(A, B, pts);
    if (n < 0) {
        if (err)
            *err = 1;
        return 0;
    }
    std::vector<double> ang(static_cast<size_t>(n) + 16);
    int cnt = 0;
    nux_cyl_cne_theta(&r, pts.data(), n, ang.data(), &cnt);
    // An apex on the cylinder: the angles where a generator leaves it there.
    double du[2], dv[2], u = 0.0, v = 0.0, dist = 0.0;
    nux_dom_def_srf(cyl, du, dv);
    u = 0.5 * (du[0] + du[1]);
    v = 0.5 * (dv[0] + dv[1]);
    int e = 0;
    if (std::fabs(pk->rad0) < 1e-6 && nux_pnt_on_srf_eps(cyl, apex, &u, &v, 1e-6, &dist, &e) && !e) {
        const double V[3] = {r.X[0], r.X[1], 0.0};
        nux_cne_theta_spec(V, r.k, r.E1, r.E2, r.a, ang.data(), &cnt, nullptr, nullptr);
    }
    // Radius over slant length, from apex to rim. With rad1 = 3 and an axial distance of 4 it is
    // 3/5.
    const double sin_alpha = pk->rad1 / std::sqrt(c * c + pk->rad1 * pk->rad1);
    const bool generator = nux_cyl_cne_case(apex, pk->axis, py->cen0, py->axis, py->radius, sin_alpha) != 0;
    nux_cyl_cne_bnd(&r, ang.data(), &cnt);
    ang.resize(static_cast<size_t>(cnt));
    const std::vector<double> merged = ssxqq_merge(ang);
    if (generator) {
        // One straight piece along the shared generator (through the apex
        // along the cylinder axis), between the outermost crossing points on
        // it; crossings of the rest of the intersection lie off it.
        NUX_CURVE *out = nux_bld_crv(3);
        int lo = -1, hi = -1;
        double tlo = 0.0, thi = 0.0;
        for (int i = 0; i < n; ++i) {
            double w[3];
            for (int j = 0; j < 3; ++j)
                w[j] = pts[3 * static_cast<size_t>(i) + j] - apex[j];
            // Signed position along the generator, measured from the apex; the remainder of w is
            // the distance from that line, compared squared against 1e-6.
            const double t = ssxqq_dot(w, py->axis);
            if (ssxqq_dot(w, w) - t * t > 1e-6 * 1e-6)
                continue;
            // Only the extremes count: crossings at -2, 1 and 5 give one line from -2 to 5.
            if (lo < 0 || t < tlo) {
                lo = i;
                tlo = t;
            }
            if (hi < 0 || t > thi) {
                hi = i;
                thi = t;
            }
        }
        // With no crossing on the line, or just one, the curve stays empty and is freed, and the
        // function still returns 1.
        if (lo >= 0 && thi - tlo > ssxqq_tol) {
            const double *a = &pts[3 * static_cast<size_t>(lo)], *b = &pts[3 * static_cast<size_t>(hi)];
            if (NUX_SPLINE *bs = nux_bs_line_2pt(a, b, 3))
                nux_crv_app_bs(out, bs);
        }
        if (out->bs0)
            nux_crvl_app_crv(static_cast<NUX_CRVS_LIST *>(h->x_crvs), out);
        else
            nux_db_crv(&out);
        return 1;
    }
    ssxqq_flow f;
    f.swept = cne;
    f.other = cyl;
    std::memcpy(f.apex, apex, sizeof f.apex);
    f.Q = [](double th, const void *rc, double *P, int b) {
        return nux_cyl_cne_pcrv_Q(th, static_cast<const NUX_QPAIR_REC *>(rc), P, b);
    };
    f.cb = nux_cyl_cne_pcrv;
    f.recs[0] = &rec[0];
    f.recs[1] = &rec[1];
    if (!ssxqq_two_branch(h, f, merged)) {
        if (err)
            *err = 1;
        return 0;
    }
    return 1;
}

} // extern "C"

extern "C" {

// Against a cone A2 can be zero or negative, so the division by A2 needs the separate cases below,
// which the cylinder does not.
int nux_cne_cne_pcrv_Q(double th, const NUX_QPAIR_REC *r, double *Q, int b)
{
    const ssxqq_cc t = ssxqq_cc_eval(r, th);
    if (t.D < -1e-8) {
        Q[0] = Q[1] = Q[2] = 0.0;
        return 0;
    }
    double tt;
    // The limit for a double root grows with A2 once A2 exceeds 1, because D scales with the
    // coefficients.
    const double dtol = NUX_tol_dist2 * (t.A2 > 1.0 ? t.A2 : 1.0);
    if (t.D < dtol && t.A2 != 0.0) {
        tt = -t.B1 / t.A2;
    } else if (std::fabs(t.A2) >= 1e-8) {
        tt = (b * std::sqrt(t.D) - t.B1) / t.A2;
    } else if (std::fabs(t.B1) > 1e-12) {
        // A generator parallel to one of B's: the equation turns linear;
        // only the branch whose root stays finite has a point.
        if (b * t.B1 < 0.0)
            return 0;
        tt = -t.C0 / (2.0 * t.B1);
    } else {
        const double sq = std::sqrt(std::max(t.D, NUX_tol_mach));
        if (std::fabs(t.A21) >= 1e-8)
            tt = (-t.B11 - t.D1 / (2.0 * sq)) / t.A21;
        else if (t.A22 != 0.0)
            tt = (-t.B12 - t.D2 / (2.0 * sq) + t.D1 * t.D1 / (8.0 * t.D * sq)) / t.A22;
        else
            return 0;
    }
    double v[3], S[3];
    for (int i = 0; i < 3; ++i)
        v[i] = r->X[i] + tt * t.w[i];
    ssxqq_cc_space(r, v, S);
    for (int i = 0; i < 3; ++i)
        Q[i] = r->O[i] + S[i];
    return 1;
}

int nux_cne_cne_pcrv_dQ(double th, const NUX_QPAIR_REC *r, double *T, int b)
{
    const ssxqq_cc t = ssxqq_cc_eval(r, th);
    if (t.D < -1e-8)
        return 0;
    double v[3] = {0, 0, 0};
    if (std::fabs(t.A2) < 1e-8) {
        // Makes the same choice of branch as the point function: no tangent where the root is not
        // finite.
        if (std::fabs(t.B1) <= 1e-12 || b * t.B1 < 0.0)
            return 0;
        const double tt = -t.C0 / (2.0 * t.B1), td = t.C0 * t.B11 / (2.0 * t.B1 * t.B1);
        for (int i = 0; i < 3; ++i)
            v[i] = td * t.w[i] + tt * t.w1[i];
    } else if (t.D > NUX_tol_mach) {
        const double sq = std::sqrt(t.D), num = b * sq - t.B1, tt = num / t.A2;
        const double td = (t.A2 * (b * t.D1 / (2.0 * sq) - t.B11) - t.A21 * num) / (t.A2 * t.A2);
        for (int i = 0; i < 3; ++i)
            v[i] = td * t.w[i] + tt * t.w1[i];
    } else if (t.D1 < -NUX_tol_mach || t.D1 > NUX_tol_mach) {
        const double sg = (t.D1 > 0.0 ? 1.0 : -1.0) * b;
        for (int i = 0; i < 3; ++i)
            v[i] = sg * t.w[i];
    } else if (th == ssxqq_start || th == ssxqq_end) {
        const double sigma = th == ssxqq_start ? 1.0 : -1.0;
        const double tt = -t.B1 / t.A2, V = std::fabs(t.D2) / 2.0;
        const double td = (t.A2 * (sigma * b * std::sqrt(V) - t.B11) + t.B1 * t.A21) / (t.A2 * t.A2);
        for (int i = 0; i < 3; ++i)
            v[i] = td * t.w[i] + tt * t.w1[i];
    }
    ssxqq_cc_space(r, v, T);
    nux_V_unit_eps(T, T, 3, NUX_tol_mach);
    return 1;
}

int nux_cne_cne_pcrv(double th, void *data, double *Q, double *T)
{
    const auto *r = static_cast<const NUX_QPAIR_REC *>(data);
    if (Q)
        nux_cne_cne_pcrv_Q(th, r, Q, r->branch);
    if (T && !nux_cne_cne_pcrv_dQ(th, r, T, r->branch))
        T[0] = T[1] = T[2] = 0.0;
    return 0;
}

// The shared function looks at the type of the reference surface and picks the cone's weights
// itself, so nothing needs converting.
void nux_cne_cne_bnd(const NUX_QPAIR_REC *rec, double *angles, int *count) { nux_cyl_cne_bnd(rec, angles, count); }

// Both surfaces are cones, so there is no reversed flag: A is swept and B is the reference.
// Besides unsuitable input, it also returns 0 with *err clear when A's tip lies on B away from B's
// apex.
int nux_x_cne_cne(NUX_XSS_3D_HEADER *h, int *err)
{
    if (err)
        *err = 0;
    if (!h || !h->srfA || !h->srfB)
        return 0;
    auto *A = static_cast<NUX_SURFACE *>(h->srfA), *B = static_cast<NUX_SURFACE *>(h->srfB);
    if (nux_get_srf_type(A) != 3 || nux_get_srf_type(B) != 3)
        return 0;
    int st = 0;
    auto *pa = static_cast<NUX_PRO_CNE *>(nux_get_srf_pro(A, &st));
    auto *pb = static_cast<NUX_PRO_CNE *>(nux_get_srf_pro(B, &st));
    if (!pa || !pb)
        return 0;
    NUX_QPAIR_REC rec[2];
    std::memset(rec, 0, sizeof rec);
    NUX_QPAIR_REC &r = rec[0];
    r.ref = B;
    r.swept = A;
    const double cA = pa->rad1 * pa->height / (pa->rad0 - pa->rad1);
    const double cB = pb->rad1 * pb->height / (pb->rad0 - pb->rad1);
    r.k = (pa->rad0 - pa->rad1) / pa->height;
    // Enters the quadratic only squared, so its sign does not matter.
    r.coef = (pb->rad0 - pb->rad1) / pb->height;
    double apexA[3], apexB[3], sB[3], aA[3], d[3];
    for (int i = 0; i < 3; ++i) {
        apexA[i] = pa->cen1[i] + cA * pa->axis[i];
        apexB[i] = pb->cen1[i] + cB * pb->axis[i];
        sB[i] = -pb->axis[i];
        aA[i] = -pa->axis[i];
        // With the origin at B's apex the cone's equation has no constant term, which is why the
        // quadratic needs no radius.
        r.O[i] = apexB[i];
        d[i] = apexA[i] - apexB[i];
    }
    if (!ssxqq_frame(r, sB, d, aA))
        return 0;
    r.branch = 1;
    rec[1] = r;
    rec[1].branch = -1;
    std::vector<double> pts;
    const int n = ssxqq_crossings(A, B, pts);
    if (n < 0) {
        if (err)
            *err = 1;
        return 0;
    }
    // Angle of each crossing about A's axis; 0 at the apex.
    std::vector<double> ang(static_cast<size_t>(n) + 16);
    // The apex gets 0 instead of being dropped, because the line builders below take points and
    // angles side by side and the indices must match.
    for (int i = 0; i < n; ++i) {
        double e[3], V[3];
        for (int j = 0; j < 3; ++j)
            e[j] = pts[3 * static_cast<size_t>(i) + j] - r.O[j];
        V[0] = ssxqq_dot(e, r.p) - r.X[0];
        V[1] = ssxqq_dot(e, r.q) - r.X[1];
        V[2] = ssxqq_dot(e, r.s) - r.X[2];
        const double a1 = ssxqq_dot(V, r.E1), a2 = ssxqq_dot(V, r.E2);
        ang[static_cast<size_t>(i)] = (std::fabs(a1) < 1e-8 && std::fabs(a2) < 1e-8) ? 0.0 : std::atan2(a1, a2);
    }
    const double sinA = pa->rad1 / std::sqrt(cA * cA + pa->rad1 * pa->rad1);
    const double sinB = pb->rad1 / std::sqrt(cB * cB + pb->rad1 * pb->rad1);
    NUX_CURVE *out = nux_bld_crv(3);
    // Hands the curve over if it has a piece and frees it otherwise, then reports success. The
    // curve must not be touched afterwards.
    auto finish = [&]() {
        if (out->bs0)
            nux_crvl_app_crv(static_cast<NUX_CRVS_LIST *>(h->x_crvs), out);
        else
            nux_db_crv(&out);
        return 1;
    };
    // Cones with a common apex meet in whole generators through it, so no fitting is needed. This
    // has to precede the test of A's apex on B, which a shared apex could also meet.
    if (nux_q_dist(apexA, apexB, 1e-7, 3)) {
        nux_ssx_apex_lines(out, pts.data(), ang.data(), n, apexA);
        return finish();
    }
    double du[2], dv[2], u, v, dist = 0.0;
    nux_dom_def_srf(B, du, dv);
    u = 0.5 * (du[0] + du[1]);
    v = 0.5 * (dv[0] + dv[1]);
    int e = 0;
    if (std::fabs(pa->rad0) < 1e-7 && nux_pnt_on_srf_eps(B, apexA, &u, &v, 1e-7, &dist, &e) && !e) {
        nux_db_crv(&out);
        return 0;
    }
    double uu[3];
    for (int i = 0; i < 3; ++i)
        uu[i] = d[i];
    if (nux_V_unit_eps(uu, uu, 3, NUX_tol_mach10)) {
        // Cosines between the line joining the apexes and each axis. If both squares equal 1 -
        // sin^2 of the half angles, that line is a generator of both cones. For half angles of 30
        // degrees both squares must be 0.75. The signs are irrelevant, since only squares are
        // used.
        const double us = ssxqq_dot(uu, sB), ua = -ssxqq_dot(uu, aA);
        if (std::fabs(1.0 - sinB * sinB - us * us) < 1e-7 && std::fabs(1.0 - sinA * sinA - ua * ua) < 1e-7) {
            nux_ssx_gen_lines(out, pts.data(), ang.data(), n);
            return finish();
        }
    }
    // The shared routine builds its own curve, so this one is released first.
    nux_db_crv(&out);
    // Starting at n makes the zeros of D follow the crossing angles instead of overwriting them.
    int cnt = n;
    nux_cne_cne_bnd(&r, ang.data(), &cnt);
    ang.resize(static_cast<size_t>(cnt));
    ssxqq_flow f;
    f.swept = A;
    f.other = B;
    std::memcpy(f.apex, apexA, sizeof f.apex);
    f.Q = [](double th, const void *rc, double *P, int b) {
        return nux_cne_cne_pcrv_Q(th, static_cast<const NUX_QPAIR_REC *>(rc), P, b);
    };
    f.cb = nux_cne_cne_pcrv;
    f.recs[0] = &rec[0];
    f.recs[1] = &rec[1];
    if (!ssxqq_two_branch(h, f, ssxqq_merge(ang))) {
        if (err)
            *err = 1;
        return 0;
    }
    return 1;
}

} // extern "C"
