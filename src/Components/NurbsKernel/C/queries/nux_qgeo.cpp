// Planes through points, corners of rays, sorted value lists, spheres
// through points, and the local Newton iterations on splines and surfaces.
#include "NurbsKernel/C/queries/nux_qgeo.h"

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_eval2hook.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "NurbsKernel/C/queries/nux_iter.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"

#include <cmath>
#include <cstring>

namespace nux_qgeo_impl {

// Answers separate geometric questions: the plane through points, where two rays meet, spheres
// through points, sorted value lists, and the foot or tangency point on a spline or surface. The
// plane functions differ only in how they hand points to qg_plane. The spline iterations and
// nux_pt_nrm_srf_it give a general driver an error and a step callback that share one data block.
// nux_pt_nrm_srf_it3 runs its own Newton loop through QgFootEval, which reuses the current bispan,
// and nux_pt_nrm_srf_it2 wraps it for the whole domain.
bool qg_unit3(double *v)
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(l > NUX_tol_mach) || !std::isfinite(l))
        return false;
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
    return true;
}

/* Plane from the second moments about the centroid of n points handed out
 * by next(). */
template <class Next>
double qg_plane(int n, Next next, double *centroid, double *normal, int *status)
{
    *status = -1;
    // The status is already -1 here, so each early return reports failure and leaves centroid and
    // normal alone.
    if (n < 1)
        return 0.0;
    double c[3] = {0, 0, 0};
    {
        // The copy does not rewind a callable that captures its counter by reference. Both callers
        // hand in one that wraps around after n calls, so the second loop sees the same points
        // again, already checked for null.
        Next it = next;
        for (int i = 0; i < n; ++i) {
            const double *P = it();
            if (!P)
                return 0.0;
            for (int k = 0; k < 3; ++k)
                c[k] += P[k];
        }
    }
    for (double &x : c)
        x /= n;
    // Slot 0 is the count, 1 to 3 the first moments, zero about the centroid, 4 to 6 the squares,
    // and 7 to 9 the products yz, xz and xy.
    double mmt[10] = {static_cast<double>(n), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const double *P = next();
        const double x = P[0] - c[0], y = P[1] - c[1], z = P[2] - c[2];
        mmt[4] += x * x;
        mmt[5] += y * y;
        mmt[6] += z * z;
        mmt[7] += y * z;
        mmt[8] += x * z;
        mmt[9] += x * y;
    }
    double ax[3][3], I[3];
    int st = 0;
    nux_mmt_prax3_std(mmt, c, c, NUX_tol_mach, ax[0], ax[1], ax[2], &I[0], &I[1], &I[2], &st);
    if (st != 0)
        return 0.0;
    // Spreads along the third, second and first axis.
    double s[3] = {std::fabs(I[0] + I[1] - I[2]), std::fabs(I[0] + I[2] - I[1]),
                   std::fabs(I[1] + I[2] - I[0])};
    // Spread k belongs to axis 2 - k; the smallest spread gives the normal.
    int lo_k = 0;
    for (int k = 1; k < 3; ++k)
        if (s[k] < s[lo_k])
            lo_k = k;
    const double e = s[lo_k], f = s[(lo_k + 1) % 3], d = s[(lo_k + 2) % 3];
    const int axis = 2 - lo_k;
    // The points count as a plane when the middle spread stands out more from the smallest than
    // the largest does from it. Spreads 1, 10, 50 give 100 > 50 and status 0; 1, 10, 200 look like
    // a line and give 1, as do spreads that are all zero.
    const double lo = f < d ? f : d, hi = f < d ? d : f;
    *status = (lo * lo > e * hi) ? 0 : 1;
    std::memcpy(centroid, c, sizeof c);
    std::memcpy(normal, ax[axis], sizeof(double) * 3);
    // Each s is twice the sum of squared offsets along its axis: sums 2, 8, 0 give moments 8, 2,
    // 10 and s = 0, 16, 4. Dividing by 2n therefore yields the root mean square distance from the
    // plane.
    return std::sqrt(e / (2.0 * n));
}

// ---- iterations

struct QgBsData {
    const double *Q;
    // Null for the foot iteration, whose callbacks do not read it.
    const double *N;
    int dim;
    // Parameter proposed by the last qg_tan_err call, handed on by qg_tan_step.
    double next;
};

/* Q - C, C', C'' at t in three coordinates (dimension 2 padded). */
bool qg_bs_eval(NUX_SPLINE *bs, double t, const double *Q, int dim, double *p, double *D1, double *D2)
{
    double C[3] = {0, 0, 0}, d1[3] = {0, 0, 0}, d2[3] = {0, 0, 0};
    if (nux_eval1_2(t, bs, C, d1, d2) < 0)
        return false;
    for (int k = 0; k < 3; ++k) {
        p[k] = k < dim ? Q[k] - C[k] : 0.0;
        D1[k] = k < dim ? d1[k] : 0.0;
        D2[k] = k < dim ? d2[k] : 0.0;
    }
    return true;
}

// Squared cosine of the angle between Q - C and the tangent, divided by the tolerance, so 1 is the
// limit that qg_nrm_step also uses.
double qg_nrm_err(NUX_SPLINE *bs, double t, void *data, int *fail)
{
    QgBsData *d = static_cast<QgBsData *>(data);
    double p[3], D1[3], D2[3];
    if (!qg_bs_eval(bs, t, d->Q, d->dim, p, D1, D2)) {
        *fail = 1;
        return 0.0;
    }
    const double t2 = nux_v_dot(D1, D1, 3);
    if (!(t2 > 0.0)) {
        *fail = 1;
        return 0.0;
    }
    const double p2 = nux_v_dot(p, p, 3);
    const double f = nux_v_dot(p, D1, 3);
    // A point on the curve is its own foot; the quotient below would be 0/0.
    if (p2 == 0.0)
        return 0.0;
    return f * f / (p2 * t2 * NUX_tol_machsqrt);
}

// Newton on f = (Q - C).C', whose derivative is -den, hence the plus sign in the step. On a
// straight line of unit speed with Q three units ahead, f = 3 and den = 1 reach the foot at once.
double qg_nrm_step(NUX_SPLINE *bs, double t, void *data, int *fail)
{
    QgBsData *d = static_cast<QgBsData *>(data);
    double p[3], D1[3], D2[3];
    if (!qg_bs_eval(bs, t, d->Q, d->dim, p, D1, D2)) {
        *fail = 1;
        return t;
    }
    // A foot already within tolerance does not move (on a circle's axis
    // every point is a foot and the Newton divisor vanishes).
    const double t2 = nux_v_dot(D1, D1, 3), p2 = nux_v_dot(p, p, 3), f = nux_v_dot(p, D1, 3);
    if (p2 == 0.0 || (t2 > 0.0 && f * f <= p2 * t2 * NUX_tol_machsqrt))
        return t;
    const double den = t2 - nux_v_dot(p, D2, 3);
    if (den == 0.0) {
        *fail = 1;
        return t;
    }
    return t + f / den;
}

// Looks for the t where the line from Q to the curve runs along the tangent, seen in the plane
// with normal N: (Q - C).(C' x N) = 0. The term from differentiating Q - C vanishes because C' is
// perpendicular to C' x N, so g alone is the derivative.
double qg_tan_err(NUX_SPLINE *bs, double t, void *data, int *fail)
{
    QgBsData *d = static_cast<QgBsData *>(data);
    double p[3], D1[3], D2[3], a[3], b[3];
    if (!qg_bs_eval(bs, t, d->Q, d->dim, p, D1, D2)) {
        *fail = 1;
        return 0.0;
    }
    nux_V_AxB(D1, d->N, a);
    nux_V_AxB(D2, d->N, b);
    const double f = nux_v_dot(p, a, 3), g = nux_v_dot(p, b, 3);
    const double den = nux_v_dot(p, p, 3) * nux_v_dot(a, a, 3);
    // Fails where C'' is zero, as on a straight piece, and where Q is the curve point itself,
    // since no tangent direction can be measured there.
    if (g == 0.0 || !(den > 0.0)) {
        *fail = 1;
        return 0.0;
    }
    d->next = t - f / g;
    return f * f / (den * NUX_tol_machsqrt);
}

double qg_tan_step(NUX_SPLINE *bs, double t, void *data, int *fail)
{
    QgBsData *d = static_cast<QgBsData *>(data);
    // The step is the parameter the last evaluation computed; evaluate here
    // again when the driver asks at another parameter.
    qg_tan_err(bs, t, data, fail);
    // After a failed evaluation this is still the previous proposal, at first the start parameter
    // seeded by nux_pt_tan_bs_it.
    return d->next;
}

struct QgSrfData {
    NUX_SURFACE *srf;
    const double *Q;
    // Written by qg_srf_eval and applied by qg_srf_step, so a step is valid only after an
    // evaluation at the same parameters.
    double du, dv;
};

// Gets the error and the Newton step from one evaluation. Since s points from the surface to Q,
// the second-derivative terms are subtracted.
int qg_srf_eval(nux_gen_iter_srf_data *r)
{
    QgSrfData *d = static_cast<QgSrfData *>(r->user_data);
    double S[3], Su[3], Sv[3], Suu[3], Suv[3], Svv[3], s[3];
    if (nux_eval2_2(r->srf_u[0], r->srf_v[0], d->srf, S, Su, Sv, Suu, Suv, Svv) < 0) {
        r->abort = 1;
        return -1;
    }
    nux_V_AmB(d->Q, S, s, 3);
    const double a11 = nux_v_dot(Su, Su, 3) - nux_v_dot(s, Suu, 3);
    const double a12 = nux_v_dot(Su, Sv, 3) - nux_v_dot(s, Suv, 3);
    const double a22 = nux_v_dot(Sv, Sv, 3) - nux_v_dot(s, Svv, 3);
    const double b1 = nux_v_dot(s, Su, 3), b2 = nux_v_dot(s, Sv, 3);
    const double det = a11 * a22 - a12 * a12;
    const double uu = nux_v_dot(Su, Su, 3), vv = nux_v_dot(Sv, Sv, 3);
    // A vanishing partial or determinant aborts; there is no one-parameter fallback at a pole
    // here, unlike in nux_pt_nrm_srf_it3.
    if (det == 0.0 || uu == 0.0 || vv == 0.0) {
        r->abort = 1;
        return -1;
    }
    d->du = (b1 * a22 - a12 * b2) / det;
    d->dv = (a11 * b2 - a12 * b1) / det;
    // Sum of the squared cosines of s with Su and Sv over the tolerance; the added term keeps the
    // divisor positive when Q lies on the surface.
    r->error = (b2 * b2 / vv + b1 * b1 / uu) * (1.0 / NUX_tol_machsqrt) /
               (nux_v_dot(s, s, 3) + NUX_tol_dist2);
    return 0;
}

int qg_srf_step(nux_gen_iter_srf_data *r)
{
    QgSrfData *d = static_cast<QgSrfData *>(r->user_data);
    r->srf_u_new[0] = r->srf_u[0] + d->du;
    r->srf_v_new[0] = r->srf_v[0] + d->dv;
    return 0;
}

/* Sums of three products and squares in the order of the kernel's vector
 * helpers (left to right), inline in the foot iteration. */
inline double qg_dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline double qg_dist2_3(const double *a, const double *b)
{
    const double x = b[0] - a[0], y = b[1] - a[1], z = b[2] - a[2];
    return x * x + y * y + z * z;
}

inline void qg_sub3(const double *a, const double *b, double *c)
{
    c[0] = a[0] - b[0];
    c[1] = a[1] - b[1];
    c[2] = a[2] - b[2];
}

/* Evaluations of one surface for the foot iteration. Its steps mostly stay
 * in one bispan, and the points of a fit's check come in order: while
 * (u, v) lies inside the knot rectangle of the surface's current bispan
 * (one of non-zero size within the domain, as the class slot leaves it),
 * the slot would find that bispan again, so the engine runs on it at once;
 * the compact-surface hook is asked first, as the slot road does. Open
 * surfaces only (a closed one wraps first). */
struct QgFootEval {
    NUX_SURFACE *srf;
    // Null while no usable bispan is held, which sends eval down the general road.
    NUX_SNODE *node = nullptr;
    double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;

    // Starts from the bispan the surface was left on, so a run of nearby queries can skip the
    // search from its first evaluation. The surface must not be null.
    explicit QgFootEval(NUX_SURFACE *s) : srf(s) { take(s->node); }

    void take(NUX_SNODE *nd)
    {
        // Cleared first, so a rejected bispan cannot leave an old rectangle in use.
        node = nullptr;
        if (srf->id != NUX_SURFACE_ID || srf->formu != 0 || srf->formv != 0 || !nd || !nd->u ||
            !nd->v || !nd->unext || !nd->unext->u || !nd->vnext || !nd->vnext->v)
            return;
        const double a = *nd->u, b = *nd->unext->u, c = *nd->v, d = *nd->vnext->v;
        if (!(a < b && c < d && a >= *srf->node0->u && b <= *srf->noden->u && c >= *srf->node0->v &&
              d <= *srf->noden->v))
            return;
        node = nd;
        u0 = a;
        u1 = b;
        v0 = c;
        v1 = d;
    }

    /* nder 1: P, Su, Sv; 2: also Suu, Suv, Svv. Below 0 on failure. */
    int eval(double u, double v, int nder, double *P, double *Su, double *Sv, double *Suu,
             double *Suv, double *Svv)
    {
        double *out[6] = {P, Su, Sv, Suu, Suv, Svv};
        // The rectangle is half open: a parameter equal to u1 or v1 belongs to the next span, or
        // is the domain's end, and takes the general road.
        if (node && u >= u0 && u < u1 && v >= v0 && v < v1) {
            int cached = 0;
            if (nux_eval2_hook && nux_eval2_hook(u, v, srf, 1, nder, out, &cached))
                return cached;
            /* the engine lists the partials by v order, then u order */
            double *eng[6] = {P, Su, nder == 1 ? Sv : Suu, Sv, Suv, Svv};
            // The engine is given the surface but no bispan, so the held one has to be made
            // current again before the call.
            srf->node = node;
            nux_eval_bisp(u, v, nder, nder, srf, eng);
            return 0;
        }
        const int r = nux_eval2_n(u, v, srf, 1, nder, out);
        // The general evaluation may have moved the surface to another bispan, so the rectangle is
        // taken anew; after a failure none is kept.
        if (r >= 0)
            take(srf->node);
        else
            node = nullptr;
        return r;
    }
};

} // namespace nux_qgeo_impl

extern "C" {

double nux_plane_pts(int n, const double *const *pts, double *centroid, double *normal, int *status)
{
    int i = 0;
    // The modulo restarts the sequence for the second loop in qg_plane: with n = 3, calls 3, 4, 5
    // return points 0, 1, 2. For n below 1 it is never called.
    auto next = [pts, &i, n]() -> const double * { return pts[(i++) % n]; };
    return nux_qgeo_impl::qg_plane(n, next, centroid, normal, status);
}

double nux_plane_cpts(int n, const struct NUX_CPOINT *first, double *centroid, double *normal,
                      int *status)
{
    int have = 0;
    // Counting up to n first lets next() follow the links without null tests. Points beyond the
    // n-th are ignored.
    for (const NUX_CPOINT *p = first; p && have < n; p = p->next)
        ++have;
    if (have < n || n < 1) {
        *status = -1;
        return 0.0;
    }
    const NUX_CPOINT *cur = first;
    int k = 0;
    auto next = [&cur, &k, first, n]() -> const double * {
        // Rewinds to the first point after n calls, which is what gives qg_plane its second pass.
        if (k == n) {
            cur = first;
            k = 0;
        }
        const double *P = cur->P;
        cur = cur->next;
        ++k;
        return P;
    };
    return nux_qgeo_impl::qg_plane(n, next, centroid, normal, status);
}

double nux_plane_cpl(const struct NUX_CP_LIST *list, double *centroid, double *normal, int *status)
{
    // The plane code reads three coordinates of each point, so other dimensions are refused.
    if (!list || list->dim != 3) {
        *status = -1;
        return 0.0;
    }
    return nux_plane_cpts(list->n, list->cp1, centroid, normal, status);
}

// Finds the corner reached forwards from P0 along T0 and backwards from P1 along T1, that is P0 +
// s T0 = P1 - t T1 in the least-squares sense. P0 = (0,0), T0 = (1,0), P1 = (1,1), T1 = (0,1) give
// s = t = 1 and Q = (1,0). When the rays are skew, Q lies on the first one.
int nux_tri_rayray(const double *P0, const double *T0, const double *P1, const double *T1,
                   double *Q, int dim)
{
    const double a = nux_v_dot(T0, T0, dim), b = nux_v_dot(T0, T1, dim), e = nux_v_dot(T1, T1, dim);
    double c = 0.0, f = 0.0;
    for (int i = 0; i < dim; ++i) {
        c += T0[i] * (P1[i] - P0[i]);
        f += T1[i] * (P1[i] - P0[i]);
    }
    const double det = a * e - b * b;
    if (std::fabs(det) > NUX_tol_machsqrt) {
        const double s = (e * c - f * b) / det;
        const double t = (f * a - b * c) / det;
        if (s > NUX_tol_dist10 && t > NUX_tol_dist10) {
            for (int i = 0; i < dim; ++i)
                Q[i] = P0[i] + s * T0[i];
            return 1;
        }
    }
    // Parallel rays and corners behind either start fall back to the midpoint, so Q is set in both
    // cases.
    nux_V_mid(P0, P1, Q, dim);
    return 0;
}

int nux_quad_rayray(const double *P, const double *D1, const double *Q, const double *D2,
                    double *X1, double *X2)
{
    const double a = nux_v_dot(D1, D1, 3), b = nux_v_dot(D1, D2, 3), e = nux_v_dot(D2, D2, 3);
    double c = 0.0, f = 0.0;
    for (int i = 0; i < 3; ++i) {
        c += D1[i] * (Q[i] - P[i]);
        f += D2[i] * (Q[i] - P[i]);
    }
    // The test takes D1 and D2 as unit vectors: it screens out equal directions, where b is 1, and
    // leaves opposite ones to the solver.
    if (1.0 - b > NUX_tol_machsqrt) {
        double st[2];
        if (nux_slv_2x2(st, a, b, c, b, e, f)) {
            const double s = st[0], t = st[1];
            if (s > NUX_tol_dist10 && t > NUX_tol_dist10) {
                const double bal = s / (s + t);
                // Very uneven legs are refused: s = 1 and t = 19 give 0.05 and fall through to the
                // midpoint.
                if (bal > 0.1 && bal < 0.9) {
                    for (int i = 0; i < 3; ++i) {
                        X1[i] = P[i] + s * D1[i];
                        X2[i] = Q[i] - t * D2[i];
                    }
                    // X1 and X2 are the nearest points of the two lines; 1 means they coincide
                    // within tolerance, 2 that they stay apart.
                    return nux_v_dist2(X1, X2, 3) <= NUX_tol_dist2 ? 1 : 2;
                }
            }
        }
    }
    nux_V_mid(P, Q, X1, 3);
    nux_V_mid(P, Q, X2, 3);
    return 0;
}

// V is where the perpendiculars to CA at A and to CB at B meet, and w is the mean radius over the
// distance from C to V, the cosine of the half angle for a circle. A = (1,0,0), B = (0,1,0) and C
// at the origin give V = (1,1,0) and w = 0.7071.
void nux_pt_elp_vtx_3d(const double *A, const double *B, const double *C, double *V, double *w,
                       int *err)
{
    using nux_qgeo_impl::qg_unit3;
    if (err)
        *err = 0;
    double s[3], r[3], n[3], q[3], m[3];
    nux_V_AmB(A, C, s, 3);
    nux_V_AmB(B, C, r, 3);
    nux_V_AxB(r, s, n);
    // With A, B and C on one line there is no plane to work in: V and w stay as they were and err
    // stays 0.
    if (!qg_unit3(n))
        return;
    nux_V_AxB(n, r, q);
    nux_V_AxB(s, n, m);
    if (!qg_unit3(q) || !qg_unit3(m))
        return;
    double X[3];
    nux_x_ray_ray(A, m, B, q, X, 3);
    nux_V_copy(X, V, 3);
    const double d = nux_v_dist(X, C, 3);
    if (d < NUX_tol_dist2) {
        nux_error(1141, 1, NUX_ERR_DEGENERATE, 1, err);
        *w = 1.0;
        if (err)
            *err = 1;
        return;
    }
    *w = (nux_v_len(s, 3) + nux_v_len(r, 3)) / (2.0 * d);
}

// Keeps the list ascending and keeps duplicates. Inserting 3 into 1, 3, 5 puts it before the
// existing 3, while a value equal to the head goes after the head.
void nux_cpl_ins(double x, struct NUX_CP_LIST *list)
{
    if (!list)
        return;
    NUX_CPOINT *first = list->cp1;
    if (!first) {
        NUX_CPOINT *p = nux_bld_cpt(nullptr, nullptr, 1);
        p->P[0] = x;
        list->cp1 = list->cpn = p;
        list->n = 1;
        return;
    }
    // Only the list's own head and count are updated here; linking the neighbours is left to
    // nux_bld_cpt.
    if (x < first->P[0]) {
        NUX_CPOINT *p = nux_bld_cpt(first, nullptr, 1);
        p->P[0] = x;
        list->cp1 = p;
        ++list->n;
        return;
    }
    NUX_CPOINT *at = first->next;
    while (at && at->P[0] < x)
        at = at->next;
    // Reaching the end without a larger or equal value means appending after cpn, and only then
    // does the tail pointer move.
    NUX_CPOINT *p = at ? nux_bld_cpt(at, at->prev, 1) : nux_bld_cpt(nullptr, list->cpn, 1);
    p->P[0] = x;
    if (!at)
        list->cpn = p;
    ++list->n;
}

void nux_cpl_bld_ins(double x, struct NUX_CP_LIST **list)
{
    if (!list)
        return;
    // The list is created on first use, so the caller's pointer must be null or a valid list
    // beforehand.
    if (!*list)
        *list = nux_bld_cpl(nullptr, nullptr, 0, 1);
    nux_cpl_ins(x, *list);
}

// C and r are both input and output, and the mode decides which is read: modes 2, 4, 6 and 7 need
// the old centre, and 2, 4 and 6 the wanted radius. The result is 0 on success; an unknown mode
// gives 1.
int nux_cen_rad_sph_thru_pts(const double *const *P, double *C, double *r, int mode)
{
    double D[3], W[3], M[3];
    switch (mode) {
    case 1:
        *r = nux_v_dist(P[0], C, 3);
        return 0;
    case 2: {
        nux_V_AmB(P[0], C, D, 3);
        const double l = nux_v_len(D, 3);
        if (!(l > 0.0))
            return 1;
        for (int i = 0; i < 3; ++i)
            C[i] = P[0][i] + *r * D[i] / l;
        return 0;
    }
    case 3:
        nux_V_mid(P[0], P[1], C, 3);
        *r = nux_v_dist(P[0], C, 3);
        return 0;
    case 4: {
        nux_V_mid(P[0], P[1], M, 3);
        const double h = nux_v_dist(P[0], M, 3);
        // A sphere through both points cannot be smaller than the one on their diameter, so a
        // shorter radius is raised to h.
        if (*r <= h) {
            nux_V_copy(M, C, 3);
            *r = h;
            return 0;
        }
        nux_V_AmB(P[1], P[0], D, 3);
        const double dd = nux_v_dot(D, D, 3);
        if (!(dd > 0.0))
            return 1;
        nux_V_AmB(C, M, W, 3);
        const double k = nux_v_dot(W, D, 3) / dd;
        // Removing the part along the chord leaves a direction in the bisector plane, where each
        // point is equally far from P[0] and P[1], on the old centre's side.
        for (int i = 0; i < 3; ++i)
            W[i] -= k * D[i];
        const double ww = nux_v_dot(W, W, 3);
        if (!(ww > 0.0))
            return 1;
        // The centre sits sqrt(r^2 - h^2) from M. For r = 5 and points 6 apart, h = 3 and the
        // offset is 4; a W of length 2 is then scaled by 2.
        const double f = std::sqrt((*r - h) * (*r + h) / ww);
        for (int i = 0; i < 3; ++i)
            C[i] = M[i] + f * W[i];
        return 0;
    }
    case 5: {
        double N[3];
        return nux_cir_CrN_3pt(P[0], P[1], P[2], 3, C, r, N);
    }
    case 6:
    case 7: {
        double Cc[3], rc, N[3];
        if (nux_cir_CrN_3pt(P[0], P[1], P[2], 3, Cc, &rc, N) != 0)
            return 1;
        if (mode == 6) {
            // The circle through the three points sets the least possible radius, so a smaller one
            // is raised to it.
            if (*r < rc) {
                nux_V_copy(Cc, C, 3);
                *r = rc;
                return 0;
            }
            const double h = std::sqrt(*r * *r - rc * rc);
            nux_V_AmB(C, P[0], D, 3);
            // Of the two centres on the circle's axis, the one on the old centre's side is taken;
            // an old centre in the plane of the points goes to the negative side of N.
            const double side = nux_v_dot(D, N, 3) > 0.0 ? h : -h;
            for (int i = 0; i < 3; ++i)
                C[i] = Cc[i] + side * N[i];
            return 0;
        }
        nux_V_AmB(C, Cc, D, 3);
        // Projects the old centre onto the circle's axis. Points of that axis are equally far from
        // all three points, so the distance to P[0] serves as the radius.
        const double k = nux_v_dot(D, N, 3);
        for (int i = 0; i < 3; ++i)
            C[i] = Cc[i] + k * N[i];
        *r = nux_v_dist(P[0], C, 3);
        return 0;
    }
    case 8: {
        double rows[3][3], B[3], X[3];
        double *A[3] = {rows[0], rows[1], rows[2]};
        // Each row is the bisector plane of two consecutive points; the centre is where the three
        // planes meet. Four points in one plane make the system singular and the result 1.
        for (int i = 0; i < 3; ++i) {
            double mid[3];
            nux_V_AmB(P[i + 1], P[i], rows[i], 3);
            nux_V_mid(P[i], P[i + 1], mid, 3);
            B[i] = nux_v_dot(rows[i], mid, 3);
        }
        if (!nux_slv_nxn(A, B, X, 3))
            return 1;
        nux_V_copy(X, C, 3);
        *r = nux_v_dist(P[0], C, 3);
        return 0;
    }
    default:
        return 1;
    }
}

int nux_pt_nrm_bs_it(NUX_SPLINE *bs, const double *Q, double *t)
{
    if (!bs || !Q || !t || bs->dim < 2 || bs->dim > 3)
        return -1;
    // The iteration can move the spline's current node, so the old one is put back on success and
    // failure alike.
    NUX_CNODE *keep = bs->node;
    nux_qgeo_impl::QgBsData d = {Q, nullptr, bs->dim, 0.0};
    const int r = nux_bs_it(bs, t, nux_qgeo_impl::qg_nrm_step, nux_qgeo_impl::qg_nrm_err, &d, 20, 2);
    bs->node = keep;
    return r;
}

int nux_pt_tan_bs_it(NUX_SPLINE *bs, const double *Q, const double *N, double *t)
{
    if (!bs || !Q || !N || !t || bs->dim < 2 || bs->dim > 3)
        return -1;
    nux_qgeo_impl::QgBsData d = {Q, N, bs->dim, *t};
    return nux_bs_it(bs, t, nux_qgeo_impl::qg_tan_step, nux_qgeo_impl::qg_tan_err, &d, 15, 1);
}

int nux_pt_nrm_srf_it(NUX_SURFACE *srf, const double *Q, double *u, double *v, double *S)
{
    if (!srf || srf->dim != 3 || !Q || !u || !v)
        return -1;
    nux_qgeo_impl::QgSrfData d = {srf, Q, 0.0, 0.0};
    NUX_SURFACE *list[1] = {srf};
    // The driver works on copies, so the caller's u and v change only after both the iteration and
    // the final evaluation succeed.
    double su[1] = {*u}, sv[1] = {*v}, sun[1] = {*u}, svn[1] = {*v};
    nux_gen_iter_srf_data r = {};
    r.n_srf = 1;
    r.srf_list = list;
    r.srf_u = su;
    r.srf_v = sv;
    r.srf_u_new = sun;
    r.srf_v_new = svn;
    r.step_fn = nux_qgeo_impl::qg_srf_step;
    r.eval_fn = nux_qgeo_impl::qg_srf_eval;
    r.user_data = &d;
    r.max_iter = 20;
    r.extra_iter = 2;
    const int res = nux_gen_iter(&r);
    if (res < 0)
        return -1;
    double P[3];
    if (nux_eval2_0(su[0], sv[0], srf, P) < 0)
        return -1;
    *u = su[0];
    *v = sv[0];
    if (S)
        nux_V_copy(P, S, 3);
    return res;
}

// Returns 0 for a foot, 1 when the equations are singular or the end point is off the normal, and
// -1 on failure or no convergence. uv_out is updated after each step, so it can hold a partial
// result with -1; S and N are written only once the iteration has stopped properly.
int nux_pt_nrm_srf_it3(NUX_SURFACE *srf, const double *Q, const double *uv, const double *lo,
                       const double *hi, double *uv_out, double *S, double *N, double *dev)
{
    if (dev)
        *dev = 0.0;
    if (!srf || srf->dim != 3 || !srf->node0 || !srf->noden || !Q || !uv || !uv_out)
        return -1;
    const double dlo[2] = {*srf->node0->u, *srf->node0->v};
    const double dhi[2] = {*srf->noden->u, *srf->noden->v};
    // Given limits replace the domain and are not intersected with it.
    if (!lo)
        lo = dlo;
    if (!hi)
        hi = dhi;
    using nux_qgeo_impl::qg_dot3;
    double u = uv[0], v = uv[1];
    double P[3], Su[3], Sv[3], Suu[3], Suv[3], Svv[3], g[3], prev[3] = {0, 0, 0};
    double step = 0.0, last = 0.0;
    bool stopped = false;
    nux_qgeo_impl::QgFootEval ev(srf);
    for (int pass = 0; pass <= 10; ++pass) {
        /* A pass that may stop needs no second partials until it goes on;
         * the lower orders are the same bits with or without them. */
        if (pass >= 2 && step >= 0.25 * last) {
            if (ev.eval(u, v, 1, P, Su, Sv, nullptr, nullptr, nullptr) < 0)
                return -1;
            nux_qgeo_impl::qg_sub3(P, Q, g);
            // Ending takes two signs: steps that no longer shrink fourfold and a surface point
            // that has moved no more than the tolerance. prev is set by then, because passes 0 and
            // 1 always go through the full evaluation.
            if (nux_qgeo_impl::qg_dist2_3(P, prev) <= NUX_tol_dist2) {
                stopped = true;
                break;
            }
        }
        /* the last pass can only end the iteration unconverged */
        if (pass == 10)
            break;
        if (ev.eval(u, v, 2, P, Su, Sv, Suu, Suv, Svv) < 0)
            return -1;
        nux_qgeo_impl::qg_sub3(P, Q, g);
        nux_V_copy(P, prev, 3);
        const double a11 = qg_dot3(Su, Su) + qg_dot3(g, Suu);
        const double a12 = qg_dot3(Su, Sv) + qg_dot3(g, Suv);
        const double a22 = qg_dot3(Sv, Sv) + qg_dot3(g, Svv);
        const double b1 = -qg_dot3(g, Su), b2 = -qg_dot3(g, Sv);
        double X[2];
        double nu = u, nv = v;
        if (nux_slv_2x2(X, a11, a12, b1, a12, a22, b2)) {
            // A growing step is halved to damp divergence. Here step and last are the two moves
            // before this one; last is still 0 on pass 1, so that pass is halved whenever pass 0
            // moved.
            if (pass > 0 && step > last) {
                X[0] *= 0.5;
                X[1] *= 0.5;
            }
            nu = nux_fn_rlimit(u + X[0], lo[0], hi[0]);
            nv = nux_fn_rlimit(v + X[1], lo[1], hi[1]);
        } else if (srf->poleu && a11 != 0.0) {
            // When the system is singular at a pole, one parameter still moves by its own Newton
            // quotient.
            nu = nux_fn_rlimit(u + b1 / a11, lo[0], hi[0]);
        } else if (srf->polev && a22 != 0.0) {
            nv = nux_fn_rlimit(v + b2 / a22, lo[1], hi[1]);
        } else {
            uv_out[0] = u;
            uv_out[1] = v;
            return 1;
        }
        last = step;
        step = std::fabs(nu - u) + std::fabs(nv - v);
        u = nu;
        v = nv;
        uv_out[0] = u;
        uv_out[1] = v;
    }
    uv_out[0] = u;
    uv_out[1] = v;
    if (!stopped)
        return -1;
    double n[3];
    // The loop broke before taking another step, so P, Su, Sv and g all belong to the final (u,
    // v).
    nux_V_AxB(Su, Sv, n);
    if (nux_v_len(n, 3) < NUX_tol_dist) {
        // The partials give no usable normal where one of them vanishes, so the surface's own
        // normal evaluation is asked instead.
        if (nux_eval2_normal(u, v, srf, 1, n) < 0)
            return -1;
    } else {
        nux_qgeo_impl::qg_unit3(n);
    }
    if (N)
        nux_V_copy(n, N, 3);
    if (S)
        nux_V_copy(P, S, 3);
    double x[3];
    // With n of unit length, the length of g x n is how far Q lies from the normal line: a Q at
    // distance 10 and 0.001 radians off gives about 0.01.
    nux_V_AxB(g, n, x);
    const double dv = nux_v_len(x, 3);
    if (dev)
        *dev = dv;
    // A Q practically on the surface passes outright, because the direction of so short a g means
    // little.
    return (nux_v_len1(g, 3) < NUX_tol_dist || dv < NUX_tol_dist) ? 0 : 1;
}

int nux_pt_nrm_srf_it2(NUX_SURFACE *srf, const double *Q, double *u, double *v, double *S)
{
    if (!u || !v)
        return -1;
    // out starts as the input, so copying it back is harmless when the call is refused early;
    // after later failures u and v hold the last iterate.
    double uv[2] = {*u, *v}, out[2] = {*u, *v}, N[3], dev;
    const int r = nux_pt_nrm_srf_it3(srf, Q, uv, nullptr, nullptr, out, S, N, &dev);
    *u = out[0];
    *v = out[1];
    return r;
}

} // extern "C"
