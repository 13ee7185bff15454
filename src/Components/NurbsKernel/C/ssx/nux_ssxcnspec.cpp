// Common normals of analytic surface pairs: every line normal to both
// surfaces is built from the shapes' axes, centres and core circles, its
// ends are placed on both surfaces and kept when they lie on them.
#include "NurbsKernel/C/ssx/nux_ssxcnspec.h"

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/objects/nux_zeroin.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

namespace {

using SsxcnsV = std::array<double, 3>;

enum { ssxcns_plane = 1, ssxcns_cyl = 2, ssxcns_cone = 3, ssxcns_sphere = 4, ssxcns_torus = 5, ssxcns_plnquad = 21 };
// These values travel through err into the caller's *status; 0 means no error. They stand for
// missing or unusable shape data, a direction that cannot be normalised, and a failed normal
// evaluation.
enum { ssxcns_err_pro = 1, ssxcns_err_dir = 2, ssxcns_err_eval = 3 };

SsxcnsV ssxcns_v(const double *p) { return {p[0], p[1], p[2]}; }
SsxcnsV ssxcns_add(const SsxcnsV &a, const SsxcnsV &b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
SsxcnsV ssxcns_sub(const SsxcnsV &a, const SsxcnsV &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
SsxcnsV ssxcns_mul(double s, const SsxcnsV &a) { return {s * a[0], s * a[1], s * a[2]}; }
// a + s b
SsxcnsV ssxcns_axpy(const SsxcnsV &a, double s, const SsxcnsV &b) { return ssxcns_add(a, ssxcns_mul(s, b)); }
double ssxcns_dot(const SsxcnsV &a, const SsxcnsV &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double ssxcns_len(const SsxcnsV &a) { return std::sqrt(ssxcns_dot(a, a)); }
SsxcnsV ssxcns_cross(const SsxcnsV &a, const SsxcnsV &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The part of a normal to the unit vector d.
SsxcnsV ssxcns_perp(const SsxcnsV &a, const SsxcnsV &d) { return ssxcns_axpy(a, -ssxcns_dot(a, d), d); }

// Unit vector; a vanishing one is an error of the construction.
bool ssxcns_unit(const SsxcnsV &a, SsxcnsV *u, int *err)
{
    // The result goes through w, so *u stays untouched on failure. err is set here but not
    // cleared, so it must start at 0 in the outermost caller.
    double w[3];
    int flag = 0;
    nux_V_unit(a.data(), w, 3, &flag);
    if (flag) {
        *err = ssxcns_err_dir;
        return false;
    }
    *u = ssxcns_v(w);
    return true;
}

// Candidate pairs: entry i of P1 lies on the first surface, of P2 on the second.
struct SsxcnsCands {
    // Both lists grow together in add and must keep equal length, since ssxcns_search indexes them
    // with one counter.
    std::vector<SsxcnsV> P1, P2;
    void add(const SsxcnsV &a, const SsxcnsV &b)
    {
        P1.push_back(a);
        P2.push_back(b);
    }
    // (X1 +- r1 f, X2 +- r2 f), signs (+,+), (+,-), (-,+), (-,-).
    void four(const SsxcnsV &X1, double r1, const SsxcnsV &X2, double r2, const SsxcnsV &f)
    {
        // With X1 = 0, r1 = 1, X2 = 5, r2 = 2 along f, the pairs are (1, 7), (1, 3), (-1, 7) and
        // (-1, 3). All lie on one line; whether they lie on the real surface pieces is decided
        // later.
        for (double s1 : {1.0, -1.0})
            for (double s2 : {1.0, -1.0})
                add(ssxcns_axpy(X1, s1 * r1, f), ssxcns_axpy(X2, s2 * r2, f));
    }
};

// Q is a point of the plane, N its unit normal; the foot formulas below need N to have length 1.
struct SsxcnsPlane {
    SsxcnsV Q, N;
};
struct SsxcnsSphere {
    SsxcnsV C;
    double r;
};
// A cylinder (P on the axis, radius R) or a cone (P its apex, D into the
// nappe that holds the surface, sa and ca the sine and cosine of its
// half-angle).
struct SsxcnsAxial {
    bool cone;
    SsxcnsV P, D;
    double R, sa, ca;
};
// C, Z and R give the core circle, with e1 and e2 spanning its plane; r is the tube radius. A line
// normal to the torus meets the core circle, so the constructions work on core points and step off
// by r at the end.
struct SsxcnsTorus {
    SsxcnsV C, Z, e1, e2;
    double R, r;
    SsxcnsV core(double phi) const
    {
        return ssxcns_add(C, ssxcns_add(ssxcns_mul(R * std::cos(phi), e1), ssxcns_mul(R * std::sin(phi), e2)));
    }
    // Unit tangent of the core circle, that is, the derivative of core without its factor R.
    SsxcnsV tangent(double phi) const
    {
        return ssxcns_add(ssxcns_mul(-std::sin(phi), e1), ssxcns_mul(std::cos(phi), e2));
    }
};

// Only the member that belongs to type is filled in; cylinders and cones share ax.
struct SsxcnsShape {
    int type = 0;
    SsxcnsPlane pl{};
    SsxcnsSphere sp{};
    SsxcnsAxial ax{};
    SsxcnsTorus to{};
};

bool ssxcns_shape(NUX_SURFACE *srf, SsxcnsShape *s, int *err)
{
    int st = 0;
    const int type = nux_get_srf_type(srf);
    const void *pro = type ? nux_get_srf_pro(srf, &st) : nullptr;
    if (!pro || st) {
        *err = ssxcns_err_pro;
        return false;
    }
    // Both plane codes become one here, so the pair table in ssxcns_build has to know a single
    // plane type.
    s->type = type == ssxcns_plnquad ? ssxcns_plane : type;
    switch (s->type) {
    case ssxcns_plane: {
        const auto *p = static_cast<const NUX_PRO_PLN *>(pro);
        s->pl.Q = ssxcns_v(p->origin);
        return ssxcns_unit(ssxcns_v(p->normal), &s->pl.N, err);
    }
    case ssxcns_sphere: {
        const auto *p = static_cast<const NUX_PRO_SPH *>(pro);
        s->sp = {ssxcns_v(p->centre), p->radius};
        return true;
    }
    case ssxcns_cyl: {
        const auto *p = static_cast<const NUX_PRO_CYL *>(pro);
        s->ax.cone = false;
        s->ax.P = ssxcns_v(p->cen0);
        s->ax.R = p->radius;
        // With sine 0 the general condition f . D = sa turns into "normal to the axis", which is
        // the condition for a cylinder.
        s->ax.sa = 0.0;
        s->ax.ca = 1.0;
        return ssxcns_unit(ssxcns_v(p->axis), &s->ax.D, err);
    }
    case ssxcns_cone: {
        const auto *p = static_cast<const NUX_PRO_CNE *>(pro);
        const SsxcnsV c0 = ssxcns_v(p->cen0), c1 = ssxcns_v(p->cen1);
        SsxcnsV D;
        const SsxcnsV d01 = ssxcns_sub(c1, c0);
        const double h = ssxcns_len(d01);
        if (!ssxcns_unit(h > NUX_tol_dist ? d01 : ssxcns_v(p->axis), &D, err))
            return false;
        const double a = p->rad0, b = p->rad1;
        // Equal radii or a vanishing height leave no apex to compute, and the division by b - a
        // below relies on this test.
        if (std::fabs(b - a) < NUX_tol_mach || h <= NUX_tol_dist) {
            *err = ssxcns_err_pro;
            return false;
        }
        s->ax.cone = true;
        // The radius is followed back from c1 to zero. For radii 3 and 6 at height 4 the offset is
        // 6 * 4 / 3 = 8, so the apex lies 4 before c0; the slant is 5, sa = 0.6 and ca = 0.8. If
        // the first radius vanishes, c0 is the apex already.
        s->ax.P = a < NUX_tol_mach ? c0 : ssxcns_axpy(c1, -(b * h / (b - a)), D);
        // D must point from the apex towards growing radius; with b < a the axis from c0 to c1
        // runs the other way and is turned round.
        s->ax.D = b > a ? D : ssxcns_mul(-1.0, D);
        const double slant = std::hypot(h, b - a);
        s->ax.sa = std::fabs(b - a) / slant;
        s->ax.ca = h / slant;
        s->ax.R = 0.0;
        return true;
    }
    case ssxcns_torus: {
        const auto *p = static_cast<const NUX_PRO_TOR *>(pro);
        s->to.C = ssxcns_v(p->centre);
        s->to.R = p->major;
        s->to.r = p->minor;
        double U[3], V[3], W[3];
        if (!ssxcns_unit(ssxcns_v(p->axis), &s->to.Z, err))
            return false;
        if (!nux_V_basis_3d(s->to.Z.data(), U, V, W)) {
            *err = ssxcns_err_dir;
            return false;
        }
        s->to.e1 = ssxcns_v(V);
        s->to.e2 = ssxcns_v(W);
        return true;
    }
    default:
        *err = ssxcns_err_pro;
        return false;
    }
}

// The foot of X on the axis of an axial shape.
SsxcnsV ssxcns_axis_foot(const SsxcnsAxial &a, const SsxcnsV &X)
{
    return ssxcns_axpy(a.P, ssxcns_dot(ssxcns_sub(X, a.P), a.D), a.D);
}

// Feet of X on the cone's two generators in the meridian plane through X
// (side +1 on X's side of the axis), with the cone normal there; false
// when X lies on the axis.
bool ssxcns_cone_feet(const SsxcnsAxial &a, const SsxcnsV &X, SsxcnsV K[2], SsxcnsV n[2])
{
    const SsxcnsV w = ssxcns_sub(X, a.P);
    const SsxcnsV rv = ssxcns_perp(w, a.D);
    const double l = ssxcns_len(rv);
    // From a point on the axis all meridian planes look alike, so no generator can be singled out.
    if (l < NUX_tol_dist)
        return false;
    const SsxcnsV r = ssxcns_mul(1.0 / l, rv);
    for (int k = 0; k < 2; ++k) {
        const double s = k == 0 ? 1.0 : -1.0;
        // g is the unit direction of a generator and n below is normal to it. With the apex at 0,
        // D = (0, 0, 1), sa = 0.6, ca = 0.8 and X = (5, 0, 0), side 0 gives g = (0.6, 0, 0.8), K =
        // (1.8, 0, 2.4), n = (0.8, 0, -0.6), and X - K = 4 n. On side 1, K = (1.8, 0, -2.4) is on
        // the opposite nappe; such points are left to the later test on the surface.
        const SsxcnsV g = ssxcns_add(ssxcns_mul(a.ca, a.D), ssxcns_mul(s * a.sa, r));
        K[k] = ssxcns_axpy(a.P, ssxcns_dot(w, g), g);
        n[k] = ssxcns_add(ssxcns_mul(-a.sa, a.D), ssxcns_mul(s * a.ca, r));
    }
    return true;
}

// Roots over one turn of a smooth periodic function: sign changes of a
// fine sampling refined by Brent's method, and near-zero minima of |f|
// (double roots) refined by golden sections; the caller tests residuals.
// Samples that are not finite break the sampling.
struct SsxcnsFn {
    // Borrowed pointer: the root finder takes a plain function and a void pointer, so the callable
    // is passed through this record and must outlive the call.
    const std::function<double(double)> *f;
};
double ssxcns_fn_thunk(double x, void *data) { return (*static_cast<SsxcnsFn *>(data)->f)(x); }

std::vector<double> ssxcns_turn_roots(const std::function<double(double)> &f)
{
    // 720 samples make steps of half a degree. Two simple roots inside one step cause no sign
    // change.
    constexpr int n = 720;
    const double two_pi = 2.0 * M_PI, h = two_pi / n;
    std::vector<double> g(n), roots;
    // Largest finite sample magnitude; it makes the double-root threshold below independent of the
    // size of f.
    double scale = 0.0;
    for (int i = 0; i < n; ++i) {
        g[static_cast<size_t>(i)] = f(i * h);
        if (std::isfinite(g[static_cast<size_t>(i)]))
            scale = std::fmax(scale, std::fabs(g[static_cast<size_t>(i)]));
    }
    if (scale == 0.0)
        return roots; // vanishing everywhere: a family, not single lines
    // Indices wrap round the turn: -1 reads sample 719 and 720 reads sample 0, so the seam is
    // treated like other intervals.
    auto at = [&](int i) { return g[static_cast<size_t>((i % n + n) % n)]; };
    SsxcnsFn ctx{&f};
    for (int i = 0; i < n; ++i) {
        const double ga = at(i), gb = at(i + 1);
        if (!std::isfinite(ga) || !std::isfinite(gb))
            continue;
        // A zero on a sample is recorded as the left end of its interval. The branches below skip
        // gb == 0, since the next pass records that root; otherwise it would appear twice.
        if (ga == 0.0) {
            roots.push_back(i * h);
        } else if (gb != 0.0 && (ga < 0.0) != (gb < 0.0)) {
            roots.push_back(nux_zeroin2(i * h, (i + 1) * h, ga, gb, 0.0, ssxcns_fn_thunk, &ctx));
        } else if (gb != 0.0) {
            const double gm = at(i - 1);
            if (!std::isfinite(gm) || gm == 0.0 || (gm < 0.0) != (ga < 0.0))
                continue;
            // The test is <= on the left but < on the right, so of two equal lowest samples, as in
            // 3, 2, 2, 3, just the second starts a search.
            if (!(std::fabs(ga) <= std::fabs(gm) && std::fabs(ga) < std::fabs(gb)) || std::fabs(ga) > 1e-2 * scale)
                continue;
            // A touching minimum between samples i - 1 and i + 1.
            const double q = 0.5 * (std::sqrt(5.0) - 1.0);
            double lo = (i - 1) * h, hi = (i + 1) * h;
            double x1 = hi - q * (hi - lo), x2 = lo + q * (hi - lo);
            double f1 = std::fabs(f(x1)), f2 = std::fabs(f(x2));
            // Each pass keeps 0.618 of the interval and reuses one inner value, so it costs one
            // evaluation. From two sample steps, about 0.0175, the width 1e-13 is reached after
            // some 54 passes.
            for (int it = 0; it < 80 && hi - lo > 1e-13; ++it) {
                if (f1 < f2) {
                    hi = x2, x2 = x1, f2 = f1;
                    x1 = hi - q * (hi - lo);
                    f1 = std::fabs(f(x1));
                } else {
                    lo = x1, x1 = x2, f1 = f2;
                    x2 = lo + q * (hi - lo);
                    f2 = std::fabs(f(x2));
                }
            }
            // This is a minimum of |f|, not necessarily a zero. For i = 0 the search starts at -h,
            // so the angle may be slightly negative, which does not matter to the sine and cosine
            // of core.
            roots.push_back(0.5 * (lo + hi));
        }
    }
    return roots;
}

/* ---- constructions, first surface's points in c.P1 ---- */

void ssxcns_sphere_plane(const SsxcnsSphere &s, const SsxcnsPlane &p, SsxcnsCands &c)
{
    // F is the foot of the centre on the plane and serves both sphere points. Centre (0, 0, 5),
    // radius 2 and the plane z = 0 pair (0, 0, 7) and (0, 0, 3) with the origin.
    const SsxcnsV F = ssxcns_axpy(s.C, -ssxcns_dot(ssxcns_sub(s.C, p.Q), p.N), p.N);
    c.add(ssxcns_axpy(s.C, s.r, p.N), F);
    c.add(ssxcns_axpy(s.C, -s.r, p.N), F);
}

void ssxcns_sphere_sphere(const SsxcnsSphere &a, const SsxcnsSphere &b, SsxcnsCands &c, int *err)
{
    const SsxcnsV d = ssxcns_sub(a.C, b.C);
    SsxcnsV f;
    // Concentric spheres share every diameter as a normal, so there is no single line to give. The
    // length test must come first: ssxcns_unit would turn this case into an error.
    if (ssxcns_len(d) < NUX_tol_dist || !ssxcns_unit(d, &f, err))
        return;
    c.four(a.C, a.r, b.C, b.r, f);
}

void ssxcns_sphere_cyl(const SsxcnsSphere &s, const SsxcnsAxial &y, SsxcnsCands &c, int *err)
{
    const SsxcnsV X = ssxcns_axis_foot(y, s.C);
    const SsxcnsV d = ssxcns_sub(s.C, X);
    SsxcnsV f;
    // A centre on the cylinder's axis has a whole circle of normals; it yields no candidates and,
    // thanks to the order of the tests, no error.
    if (ssxcns_len(d) < NUX_tol_dist || !ssxcns_unit(d, &f, err))
        return;
    c.four(s.C, s.r, X, y.R, f);
}

void ssxcns_sphere_cone(const SsxcnsSphere &s, const SsxcnsAxial &k, SsxcnsCands &c)
{
    SsxcnsV K[2], n[2];
    if (!ssxcns_cone_feet(k, s.C, K, n))
        return;
    // The centre minus K[i] is parallel to n[i], so the line through the centre along n[i] meets
    // the cone squarely at K[i]; only the sphere contributes two ends.
    for (int i = 0; i < 2; ++i) {
        c.add(ssxcns_axpy(s.C, s.r, n[i]), K[i]);
        c.add(ssxcns_axpy(s.C, -s.r, n[i]), K[i]);
    }
}

void ssxcns_torus_plane(const SsxcnsTorus &t, const SsxcnsPlane &p, SsxcnsCands &c)
{
    const SsxcnsV g = ssxcns_perp(p.N, t.Z);
    const double l = ssxcns_len(g);
    // The plane's normal runs along the torus axis, so every core point would qualify and none
    // stands out.
    if (l < 1e-12)
        return;
    for (double s : {1.0, -1.0}) {
        // At these two core points the tangent is normal to the plane's N, so the line along N is
        // normal to the torus too. With R = 3, r = 1, centre 0, axis z and the plane x = 10, X =
        // (3, 0, 0) gives the torus points x = 4 and x = 2 with the foot at x = 10.
        const SsxcnsV X = ssxcns_axpy(t.C, s * t.R / l, g);
        const SsxcnsV F = ssxcns_axpy(X, -ssxcns_dot(ssxcns_sub(X, p.Q), p.N), p.N);
        c.add(ssxcns_axpy(X, t.r, p.N), F);
        c.add(ssxcns_axpy(X, -t.r, p.N), F);
    }
}

void ssxcns_torus_sphere(const SsxcnsTorus &t, const SsxcnsSphere &s, SsxcnsCands &c, int *err)
{
    const SsxcnsV g = ssxcns_perp(ssxcns_sub(s.C, t.C), t.Z);
    const double l = ssxcns_len(g);
    if (l < 1e-12)
        return;
    for (double sg : {1.0, -1.0}) {
        // The line must pass through the sphere's centre and lie in a meridian plane of the torus,
        // which leaves the near and the far core point of the plane through that centre.
        const SsxcnsV X = ssxcns_axpy(t.C, sg * t.R / l, g);
        SsxcnsV f;
        if (!ssxcns_unit(ssxcns_sub(X, s.C), &f, err))
            return;
        c.four(X, t.r, s.C, s.r, f);
    }
}

// |e . T| / |e| below tol, or |e . T| below it when e is shorter than the
// distance tolerance.
bool ssxcns_perp_ok(const SsxcnsV &e, const SsxcnsV &T, double tol)
{
    const double l = ssxcns_len(e), d = std::fabs(ssxcns_dot(e, T));
    // For a very short e the quotient would mostly show rounding, so the plain product is compared
    // instead; a zero e passes.
    return l < NUX_tol_dist ? d < tol : d < tol * l;
}

void ssxcns_torus_cyl(const SsxcnsTorus &t, const SsxcnsAxial &y, SsxcnsCands &c, int *err)
{
    const std::function<double(double)> fn = [&](double phi) {
        const SsxcnsV X = t.core(phi);
        // Up to a factor this is the derivative of the squared distance from the core point to the
        // cylinder's axis. Where it vanishes, the line from X to its axis foot is normal to both
        // surfaces.
        return ssxcns_dot(ssxcns_sub(X, ssxcns_axis_foot(y, X)), t.tangent(phi));
    };
    for (double phi : ssxcns_turn_roots(fn)) {
        const SsxcnsV X = t.core(phi), F = ssxcns_axis_foot(y, X), e = ssxcns_sub(X, F);
        if (!ssxcns_perp_ok(e, t.tangent(phi), 1e-7) || !ssxcns_perp_ok(e, y.D, 1e-7))
            continue;
        SsxcnsV f;
        // If the core point lies on the cylinder's axis, e has no direction, and the radial
        // direction of the torus at X takes its place.
        if (!ssxcns_unit(ssxcns_len(e) > NUX_tol_dist ? e : ssxcns_sub(X, t.C), &f, err))
            return;
        c.four(X, t.r, F, y.R, f);
    }
}

void ssxcns_torus_cone(const SsxcnsTorus &t, const SsxcnsAxial &k, SsxcnsCands &c, int *err)
{
    for (int side = 0; side < 2; ++side) {
        const std::function<double(double)> fn = [&](double phi) {
            const SsxcnsV X = t.core(phi);
            SsxcnsV K[2], n[2];
            if (!ssxcns_cone_feet(k, X, K, n))
                return std::nan("");
            return ssxcns_dot(ssxcns_sub(X, K[side]), t.tangent(phi));
        };
        for (double phi : ssxcns_turn_roots(fn)) {
            const SsxcnsV X = t.core(phi);
            SsxcnsV K[2], n[2];
            if (!ssxcns_cone_feet(k, X, K, n))
                continue;
            const SsxcnsV e = ssxcns_sub(X, K[side]);
            if (!ssxcns_perp_ok(e, t.tangent(phi), 1e-6))
                continue;
            SsxcnsV f;
            // A core point on the cone itself leaves e without direction, so the cone's normal at
            // the foot is used. K is already the end on the cone, and only the torus point is
            // moved by its radius.
            if (!ssxcns_unit(ssxcns_len(e) > NUX_tol_dist ? e : n[side], &f, err))
                return;
            c.add(ssxcns_axpy(X, t.r, f), K[side]);
            c.add(ssxcns_axpy(X, -t.r, f), K[side]);
        }
    }
}

void ssxcns_torus_torus(const SsxcnsTorus &a, const SsxcnsTorus &b, SsxcnsCands &c, int *err)
{
    // Coaxial tori touch along whole circles: no single normals.
    if (ssxcns_len(ssxcns_cross(a.Z, b.Z)) < 1e-7 && ssxcns_len(ssxcns_perp(ssxcns_sub(b.C, a.C), a.Z)) < NUX_tol_dist)
        return;
    // The core point of b in the meridian plane of b through X1, on the
    // near side (+1) or the far side (-1) of b's axis.
    auto partner = [&](const SsxcnsV &X1, double s, SsxcnsV *X2) {
        const SsxcnsV p = ssxcns_perp(ssxcns_sub(X1, b.C), b.Z);
        const double l = ssxcns_len(p);
        // On b's axis no meridian plane is distinguished; the limit grows with the size of b.
        if (l < NUX_tol_mach10 * (1.0 + b.R))
            return false;
        *X2 = ssxcns_axpy(b.C, s * b.R / l, p);
        return true;
    };
    for (double s : {1.0, -1.0}) {
        const std::function<double(double)> fn = [&](double phi) {
            const SsxcnsV X1 = a.core(phi);
            SsxcnsV X2;
            if (!partner(X1, s, &X2))
                return std::nan("");
            // X2 is chosen in b's meridian plane through X1, so e is already normal to b's core
            // tangent. One condition remains, that e is normal to a's tangent too, and phi is
            // solved for it.
            return ssxcns_dot(ssxcns_sub(X1, X2), a.tangent(phi));
        };
        for (double phi : ssxcns_turn_roots(fn)) {
            const SsxcnsV X1 = a.core(phi);
            SsxcnsV X2;
            if (!partner(X1, s, &X2))
                continue;
            const SsxcnsV e = ssxcns_sub(X1, X2);
            const SsxcnsV T2 = ssxcns_cross(b.Z, ssxcns_sub(X2, b.C));
            SsxcnsV T2u;
            if (!ssxcns_unit(T2, &T2u, err))
                return;
            if (!ssxcns_perp_ok(e, a.tangent(phi), 1e-7) || !ssxcns_perp_ok(e, T2u, 1e-7))
                continue;
            SsxcnsV f;
            // Where the two core circles meet, e vanishes. The inner cross products are then the
            // two core tangents, and their cross product is normal to both.
            const SsxcnsV w = ssxcns_len(e) > NUX_tol_dist
                                  ? e
                                  : ssxcns_cross(ssxcns_cross(ssxcns_sub(a.C, X1), a.Z),
                                                 ssxcns_cross(ssxcns_sub(b.C, X2), b.Z));
            if (!ssxcns_unit(w, &f, err))
                return;
            c.four(X1, a.r, X2, b.r, f);
        }
    }
}

void ssxcns_cyl_cyl(const SsxcnsAxial &a, const SsxcnsAxial &b, SsxcnsCands &c, int *err)
{
    const double k = ssxcns_dot(a.D, b.D), den = 1.0 - k * k;
    // den is the squared sine of the angle between the axes. Parallel axes have a family of common
    // normals, and the divisions below would fail.
    if (std::fabs(den) < 1e-10)
        return;
    const SsxcnsV w = ssxcns_sub(a.P, b.P);
    const double d = ssxcns_dot(a.D, w), e = ssxcns_dot(b.D, w);
    // Nearest points of the two axes. For the x axis through the origin and the line along y
    // through (2, 0, 3): k = 0, d = -2, e = 0, den = 1, so X1 = (2, 0, 0) and X2 = (2, 0, 3).
    const SsxcnsV X1 = ssxcns_axpy(a.P, (k * e - d) / den, a.D), X2 = ssxcns_axpy(b.P, (e - k * d) / den, b.D);
    const SsxcnsV x = ssxcns_sub(X1, X2);
    if (std::fabs(ssxcns_dot(x, a.D)) >= 1e-7 || std::fabs(ssxcns_dot(x, b.D)) >= 1e-7)
        return;
    SsxcnsV f;
    // The direction comes from the axes and not from X1 - X2, so it still exists when the axes
    // cross and the two points coincide.
    if (!ssxcns_unit(ssxcns_cross(a.D, b.D), &f, err))
        return;
    c.four(X1, a.R, X2, b.R, f);
}

// Points of an axial shape on its normal line through the axis point X
// with direction f: both sides of a cylinder, the foot on the generator
// normal to f of a cone.
int ssxcns_axial_pts(const SsxcnsAxial &a, const SsxcnsV &X, const SsxcnsV &f, SsxcnsV out[2])
{
    if (!a.cone) {
        out[0] = ssxcns_axpy(X, a.R, f);
        out[1] = ssxcns_axpy(X, -a.R, f);
        return 2;
    }
    // The generator normal to f lies in the plane of D and f, so its direction is the part of D
    // normal to f. X projected onto it from the apex stays on the line through X along f.
    const SsxcnsV g = ssxcns_perp(a.D, f);
    const double l = ssxcns_len(g);
    if (l < NUX_tol_mach10)
        return 0;
    const SsxcnsV gu = ssxcns_mul(1.0 / l, g);
    out[0] = ssxcns_axpy(a.P, ssxcns_dot(ssxcns_sub(X, a.P), gu), gu);
    return 1;
}

// Cylinder/cone and cone/cone: the directions f with f . Da = sa_a and
// f . Db = +-sa_b (a cylinder's 0) from a quadratic, then the line of
// direction f through both axes.
void ssxcns_axial_axial(const SsxcnsAxial &a, const SsxcnsAxial &b, double disc_tol, SsxcnsCands &c)
{
    const double k = ssxcns_dot(a.D, b.D), den = 1.0 - k * k;
    if (std::fabs(den) < 1e-10)
        return;
    SsxcnsV n = ssxcns_cross(a.D, b.D);
    // Dividing is possible because the test on den leaves a length of at least 1e-5.
    n = ssxcns_mul(1.0 / ssxcns_len(n), n);
    // f and -f give one line: a's sign stays, b's takes both when both are cones.
    const int sides_b = a.cone && b.cone ? 2 : 1;
    for (int sb = 0; sb < sides_b; ++sb) {
        const double pa = a.cone ? a.sa : 0.0;
        const double pb = b.cone ? (sb == 0 ? b.sa : -b.sa) : 0.0;
        // w = x Da + y Db meets both angle conditions, and the rest of f lies along n. For axes at
        // right angles and both sines 0.6, x = y = 0.6, q = 1 - 0.72 = 0.28 and z is about 0.53,
        // giving two directions. With both sines 0.8, q = -0.28 and there is none.
        const double x = (pa - k * pb) / den, y = (pb - k * pa) / den;
        const SsxcnsV w = ssxcns_add(ssxcns_mul(x, a.D), ssxcns_mul(y, b.D));
        const double q = 1.0 - ssxcns_dot(w, w);
        if (q < -disc_tol)
            continue;
        // Within disc_tol of zero the two directions merge, so one with z = 0 is used and no
        // near-copy arises.
        const int nz = q > disc_tol ? 2 : 1;
        const double z = q > disc_tol ? std::sqrt(q) : 0.0;
        for (int iz = 0; iz < nz; ++iz) {
            const SsxcnsV f = ssxcns_axpy(w, iz == 0 ? z : -z, n);
            // s Da - t Db + l f = Pb - Pa.
            const SsxcnsV r = ssxcns_sub(b.P, a.P), mDb = ssxcns_mul(-1.0, b.D);
            const double det = ssxcns_dot(a.D, ssxcns_cross(mDb, f));
            // A vanishing determinant means that f and the two axes lie in one plane, where the
            // system has no unique solution.
            if (std::fabs(det) < NUX_tol_mach10)
                continue;
            // Cramer's rule for the places on the two axes; the distance l along f is not needed,
            // since the end points follow from Xa, Xb and f.
            const double s = ssxcns_dot(r, ssxcns_cross(mDb, f)) / det;
            const double t = ssxcns_dot(a.D, ssxcns_cross(r, f)) / det;
            const SsxcnsV Xa = ssxcns_axpy(a.P, s, a.D), Xb = ssxcns_axpy(b.P, t, b.D);
            SsxcnsV Pa[2], Pb[2];
            const int na = ssxcns_axial_pts(a, Xa, f, Pa), nb = ssxcns_axial_pts(b, Xb, f, Pb);
            for (int i = 0; i < na; ++i)
                for (int j = 0; j < nb; ++j)
                    c.add(Pa[i], Pb[j]);
        }
    }
}

// Builds the pair in this order; false when the ordered pair has no
// construction.
bool ssxcns_build(const SsxcnsShape &a, const SsxcnsShape &b, SsxcnsCands &c, int *err)
{
    const int ta = a.type, tb = b.type;
    if (ta == ssxcns_sphere) {
        switch (tb) {
        case ssxcns_plane: ssxcns_sphere_plane(a.sp, b.pl, c); return true;
        case ssxcns_sphere: ssxcns_sphere_sphere(a.sp, b.sp, c, err); return true;
        case ssxcns_cyl: ssxcns_sphere_cyl(a.sp, b.ax, c, err); return true;
        case ssxcns_cone: ssxcns_sphere_cone(a.sp, b.ax, c); return true;
        default: return false;
        }
    }
    if (ta == ssxcns_torus) {
        switch (tb) {
        case ssxcns_plane: ssxcns_torus_plane(a.to, b.pl, c); return true;
        case ssxcns_sphere: ssxcns_torus_sphere(a.to, b.sp, c, err); return true;
        case ssxcns_cyl: ssxcns_torus_cyl(a.to, b.ax, c, err); return true;
        case ssxcns_cone: ssxcns_torus_cone(a.to, b.ax, c, err); return true;
        case ssxcns_torus: ssxcns_torus_torus(a.to, b.to, c, err); return true;
        default: return false;
        }
    }
    if (ta == ssxcns_cyl && tb == ssxcns_cyl) {
        ssxcns_cyl_cyl(a.ax, b.ax, c, err);
        return true;
    }
    if (ta == ssxcns_cyl && tb == ssxcns_cone) {
        ssxcns_axial_axial(a.ax, b.ax, 1e-8, c);
        return true;
    }
    if (ta == ssxcns_cone && tb == ssxcns_cone) {
        ssxcns_axial_axial(a.ax, b.ax, 1e-10, c);
        return true;
    }
    // Pairs such as plane/sphere or cone/cylinder end here because they are built in the other
    // order. Plane with plane, cylinder or cone has no construction in either order and so gives
    // no candidates and no error.
    return false;
}

void ssxcns_mid(NUX_SURFACE *s, double *u, double *v)
{
    *u = 0.5 * (*s->node0->u + *s->noden->u);
    *v = 0.5 * (*s->node0->v + *s->noden->v);
}

// Builds the pair's common normals at the tail of *ring.
void ssxcns_search(NUX_SURFACE *A, NUX_SURFACE *B, NUX_CNORMD **ring, int *counter, int *err)
{
    SsxcnsShape sa, sb;
    if (!A || !B || !A->node0 || !B->node0 || !A->noden || !B->noden) {
        *err = ssxcns_err_pro;
        return;
    }
    if (!ssxcns_shape(A, &sa, err) || !ssxcns_shape(B, &sb, err))
        return;
    SsxcnsCands c;
    // A false return leaves err alone, so the swapped attempt starts without an error. Its point
    // lists are exchanged afterwards, because P1 must hold the points of A.
    if (!ssxcns_build(sa, sb, c, err)) {
        SsxcnsCands swapped;
        if (ssxcns_build(sb, sa, swapped, err)) {
            c.P1 = swapped.P2;
            c.P2 = swapped.P1;
        }
    }
    if (*err)
        return;
    for (size_t i = 0; i < c.P1.size(); ++i) {
        double ua, va, ub, vb;
        // nux_pt_on_srf receives the parameters by address, so both start again from the middle
        // for each candidate.
        ssxcns_mid(A, &ua, &va);
        ssxcns_mid(B, &ub, &vb);
        int fa = 0, fb = 0;
        // The constructions treat shapes as unbounded, while A and B may be pieces of them; a
        // candidate counts only if both of its ends are found on their surfaces.
        if (!nux_pt_on_srf(A, c.P1[i].data(), &ua, &va, 1e-7, &fa) ||
            !nux_pt_on_srf(B, c.P2[i].data(), &ub, &vb, 1e-7, &fb))
            continue;
        double S[3], Na[3], Nb[3];
        // S serves as a throwaway for both calls: the record takes its points from the candidates,
        // and just the normals are needed here.
        if (nux_eval_srf_0_n(ua, va, A, S, Na) < 0 || nux_eval_srf_0_n(ub, vb, B, S, Nb) < 0) {
            *err = ssxcns_err_eval;
            return;
        }
        const double pa[2] = {ua, va}, pb[2] = {ub, vb};
        NUX_CNORMD *r =
            nux_bld_cnorm_data_rec(*ring, 0, *counter + 1, c.P1[i].data(), c.P2[i].data(), Na, Nb, pa, pb, pa, pb);
        ++*counter;
        if (!*ring)
            *ring = r;
    }
}

void ssxcns_span_box(const NUX_SNODE *n, double lo[2], double hi[2])
{
    // The box runs from the node's knots to those of the next nodes; without a next node that side
    // has zero width.
    lo[0] = *n->u;
    lo[1] = *n->v;
    hi[0] = n->unext ? *n->unext->u : lo[0];
    hi[1] = n->vnext ? *n->vnext->v : lo[1];
}

bool ssxcns_in(const double *p, const double lo[2], const double hi[2])
{
    // Both bounds are included, so a normal on the knot between two spans is reported for each: u
    // = 1 belongs to [0, 1] and to [1, 2].
    return p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1];
}

} // namespace

extern "C" {

// Works in two stages: the first call of a run searches the whole surfaces and stores the ring in
// Hspsp->cnormh, and each call then copies out the normals whose two ends lie in the given pair of
// spans. The counter advances in the search, not for the copies.
int nux_find_cnorm_spec(NUX_XSS_HSPSP *Hspsp, NUX_XSS_SPASPB *spAspB, NUX_CNORMD **list, int *counter, int *status)
{
    if (status)
        *status = 0;
    // The old value is overwritten without being freed, so the caller must not pass in a ring it
    // still needs.
    if (list)
        *list = nullptr;
    if (!Hspsp || !spAspB || !spAspB->spA || !spAspB->spA->nodeA || !spAspB->nodeB || !list || !counter) {
        if (status)
            *status = ssxcns_err_pro;
        return 0;
    }
    nux_Hspsp_cnormh_init(Hspsp);
    NUX_CNORMH *h = Hspsp->cnormh;
    // A negative state switches the analytic search off for the run: the result is 0 with status
    // 0, the same as for a span pair without normals.
    if (h->state < 0)
        return 0;
    if (h->state == 0) {
        // Searched once per run, even when the search fails half-way.
        h->state = 1;
        int err = 0;
        ssxcns_search(Hspsp->srfA, Hspsp->srfB, &h->cnormd0, counter, &err);
        // The error goes to the call that ran the search; since state is already 1, later calls
        // just filter what the ring holds.
        if (err) {
            if (status)
                *status = err;
            return 0;
        }
    }
    double loA[2], hiA[2], loB[2], hiB[2];
    ssxcns_span_box(spAspB->spA->nodeA, loA, hiA);
    ssxcns_span_box(spAspB->nodeB, loB, hiB);
    int n = 0;
    if (NUX_CNORMD *r = h->cnormd0)
        do {
            if (ssxcns_in(r->pVa, loA, hiA) && ssxcns_in(r->pVb, loB, hiB)) {
                // r stays linked in the run's ring and cannot also join *list, so a new record is
                // made there and takes over its contents.
                NUX_CNORMD *c = nux_bld_cnormd(*list, nullptr);
                nux_copy_cnormd(r, c);
                if (!*list)
                    *list = c;
                ++n;
            }
            r = r->next;
        } while (r && r != h->cnormd0);
    return n;
}

} // extern "C"
