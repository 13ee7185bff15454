#include "NurbsKernel/C/interface/nux_nuxbool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/integrals/nux_region.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_shpred.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/shells/nux_shbool.h"

namespace {

enum { NUXBOOL_UNION = 0, NUXBOOL_INTERSECTION = 1, NUXBOOL_DIFFERENCE = 2 };

void nuxbool_drop(NUX_SHELL **s)
{
    if (*s)
        nux_delete(s);
    *s = nullptr;
}

// The power of two that brings the smaller operand's largest side to at
// least 1. The fitting, object and distance tolerances are lengths meant
// for solids of about unit size or more: a cut between spheres of radius
// 0.1 fitted at 0.01 strays by a tenth of the radius and its faces do not
// mesh. A solid below that size is cut scaled up by this factor, so that
// the boolean does what it does at size 1, each fit within the tolerance
// asked for; a power of two keeps every coordinate's bits.
double nuxbool_size_factor(NUX_SHELL *sa, NUX_SHELL *sb)
{
    double size = HUGE_VAL;
    for (NUX_SHELL *s : {sa, sb}) {
        nux_mmbox *bx = nux_box(s);
        if (!bx)
            return 1.0;
        double side = 0.0;
        for (int k = 0; k < 3; ++k)
            side = std::fmax(side, bx->max[k] - bx->min[k]);
        size = std::fmin(size, side);
    }
    // (a degenerate operand of no size is left to the boolean to refuse)
    if (!(size > 1e-100) || !(size < 1.0))
        return 1.0;
    int e = 0;
    std::frexp(size, &e); // size = m 2^e, 0.5 <= m < 1, so 1 <= size 2^(1-e) < 2
    return std::ldexp(1.0, 1 - e);
}

int nuxbool_checked(void **result, void *obj, int code, double factor = 1.0)
{
    if (obj && factor != 1.0) {
        const double O[3] = {0.0, 0.0, 0.0};
        if (nux_scale(obj, O, 1.0 / factor) != 0) {
            nux_delete(&obj);
            *result = nullptr;
            return -99;
        }
    }
    *result = obj;
    if (obj && Nux_get_check_status() && nux_check(obj) != 0) {
        nux_delete(result);
        *result = nullptr;
        return -99;
    }
    return code;
}

// Whether shell s lies inside or on shell t, judged at a point well inside
// each face of s. The shell boolean cut nothing, so each face lies wholly
// inside, outside or on t; a corner test point, as the containment test
// takes, lies on t wherever the solids share walls.
bool nuxbool_faces_in(NUX_SHELL *s, NUX_SHELL *t, double x)
{
    for (NUX_FACE *f = s->face0; f;) {
        double u = 0.0, v = 0.0, X[4];
        int doubt = 0;
        if (!f->srf || !nux_uv_f_act(f, &u, &v, 100.0 * NUX_tol_knot2, &doubt) || nux_eval2_0(u, v, f->srf, X) < 0 ||
            nux_q_pt_in_sh(X, t, x) == 0)
            return false;
        f = f->next == s->face0 ? nullptr : f->next;
    }
    return true;
}

// The centre of a shell whose faces all lie on one sphere: points over
// each face's surface fitted by a sphere in the least-squares sense, all
// on it to a rounding. Such a closed shell is the ball, the same solid
// turned about its centre, its seams and poles elsewhere.
bool nuxbool_sphere_centre(NUX_SHELL *s, double C[3], double *radius = nullptr)
{
    if (!s || !s->face0)
        return false;
    std::vector<std::array<double, 3>> pts;
    for (NUX_FACE *f = s->face0; f;) {
        double d[4];
        if (!f->srf || nux_id_object(f->srf) != NUX_SURFACE_ID || nux_domain(f->srf, d) != 0)
            return false;
        for (int i = 0; i <= 6; ++i)
            for (int j = 0; j <= 6; ++j) {
                double X[4];
                if (nux_eval2_0(d[0] + (d[2] - d[0]) * i / 6.0, d[1] + (d[3] - d[1]) * j / 6.0, f->srf, X) < 0)
                    return false;
                pts.push_back({X[0], X[1], X[2]});
            }
        f = f->next == s->face0 ? nullptr : f->next;
    }
    // 2 P.C + k = |P|^2 with k = r^2 - |C|^2, by its normal equations,
    // the points taken about their mean: about the origin, a ball of r
    // 0.95 at 7.4e3 from it came out 2e-3 off in its squares, and was
    // taken for no ball.
    double O[3] = {0.0, 0.0, 0.0};
    for (const auto &P : pts)
        for (int k = 0; k < 3; ++k)
            O[k] += P[k] / static_cast<double>(pts.size());
    double M[4][5] = {};
    for (const auto &X : pts) {
        const double P[3] = {X[0] - O[0], X[1] - O[1], X[2] - O[2]};
        const double row[4] = {2 * P[0], 2 * P[1], 2 * P[2], 1.0};
        const double rhs = P[0] * P[0] + P[1] * P[1] + P[2] * P[2];
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j)
                M[i][j] += row[i] * row[j];
            M[i][4] += row[i] * rhs;
        }
    }
    for (int c = 0; c < 4; ++c) {
        int best = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(M[r][c]) > std::fabs(M[best][c]))
                best = r;
        if (!(std::fabs(M[best][c]) > 0.0))
            return false;
        for (int j = 0; j < 5; ++j)
            std::swap(M[c][j], M[best][j]);
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                const double k = M[r][c] / M[c][c];
                for (int j = c; j < 5; ++j)
                    M[r][j] -= k * M[c][j];
            }
    }
    for (int k = 0; k < 3; ++k)
        C[k] = M[k][4] / M[k][k];
    const double r2 = M[3][4] / M[3][3] + C[0] * C[0] + C[1] * C[1] + C[2] * C[2];
    if (!(r2 > 0.0))
        return false;
    for (int k = 0; k < 3; ++k)
        C[k] += O[k];
    const double r = std::sqrt(r2);
    for (const auto &P : pts)
        if (std::fabs(std::hypot(P[0] - C[0], P[1] - C[1], P[2] - C[2]) - r) > 1e-9 * r)
            return false;
    if (radius)
        *radius = r;
    return true;
}

// The planes of the shell's flat faces, each as its unit normal and its
// offset along it: the face's surface on one plane at a grid of points.
std::vector<std::array<double, 4>> nuxbool_planes(NUX_SHELL *s)
{
    std::vector<std::array<double, 4>> planes;
    for (NUX_FACE *f = s ? s->face0 : nullptr; f;) {
        double d[4], P[9][4];
        bool ok = f->srf && nux_id_object(f->srf) == NUX_SURFACE_ID && nux_domain(f->srf, d) == 0;
        for (int k = 0; ok && k < 9; ++k)
            ok = nux_eval2_0(d[0] + (d[2] - d[0]) * (k % 3) / 2.0, d[1] + (d[3] - d[1]) * (k / 3) / 2.0, f->srf, P[k]) >= 0;
        if (ok) {
            // Newell's normal of the grid's border, then every point on it
            static const int ring[8] = {0, 1, 2, 5, 8, 7, 6, 3};
            double N[3] = {0, 0, 0}, size = 0.0;
            for (int k = 0; k < 8; ++k) {
                const double *a = P[ring[k]], *b = P[ring[(k + 1) % 8]];
                N[0] += (a[1] - b[1]) * (a[2] + b[2]);
                N[1] += (a[2] - b[2]) * (a[0] + b[0]);
                N[2] += (a[0] - b[0]) * (a[1] + b[1]);
                size = std::fmax(size, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
            }
            const double n = std::hypot(N[0], N[1], N[2]);
            if (n > 0.0 && size > 0.0) {
                const double u[3] = {N[0] / n, N[1] / n, N[2] / n};
                const double off = u[0] * P[4][0] + u[1] * P[4][1] + u[2] * P[4][2];
                bool flat = true;
                for (int k = 0; k < 9 && flat; ++k)
                    flat = std::fabs(u[0] * P[k][0] + u[1] * P[k][1] + u[2] * P[k][2] - off) <= 1e-9 * size;
                if (flat)
                    planes.push_back({u[0], u[1], u[2], off});
            }
        }
        f = f->next == s->face0 ? nullptr : f->next;
    }
    return planes;
}

// Points along the ball's seams and at its poles: its faces' trimming
// edges taken on their surfaces (a pole's side gives its one point at
// every sample).
std::vector<std::array<double, 3>> nuxbool_seam_points(NUX_SHELL *s)
{
    const int kPerEdge = 32;
    std::vector<std::array<double, 3>> pts;
    for (NUX_FACE *f = s ? s->face0 : nullptr; f;) {
        for (NUX_BOUNDARY *b = f->ob; b && f->srf;) {
            for (NUX_TEDGE *te = b->te0; te;) {
                double d[2];
                if (te->pedge && nux_domain(te->pedge, d) == 0)
                    for (int i = 0; i <= kPerEdge; ++i) {
                        double uv[4], X[4];
                        if (nux_eval1_0(d[0] + (d[1] - d[0]) * i / kPerEdge, te->pedge, uv) >= 0 &&
                            nux_eval2_0(uv[0], uv[1], f->srf, X) >= 0)
                            pts.push_back({X[0], X[1], X[2]});
                    }
                te = te->next == b->te0 ? nullptr : te->next;
            }
            b = b->next == f->ob ? nullptr : b->next;
        }
        f = f->next == s->face0 ? nullptr : f->next;
    }
    return pts;
}

// X turned by deg degrees about the unit axis k through C (right-handed,
// as nux_rotate turns).
std::array<double, 3> nuxbool_turned(const std::array<double, 3> &X, const double C[3], const double k[3], double deg)
{
    const double a = deg * M_PI / 180.0, c = std::cos(a), sn = std::sin(a);
    const double v[3] = {X[0] - C[0], X[1] - C[1], X[2] - C[2]};
    const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const double kx[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[i] = C[i] + v[i] * c + kx[i] * sn + k[i] * kv * (1.0 - c);
    return out;
}

// The turns a ball may be given for the retry, the first the one it
// always got; unit axes.
struct NuxboolTurn {
    double axis[3], degrees;
};
const NuxboolTurn kNuxboolTurns[] = {
    {{0.26726124191242440, 0.53452248382484879, 0.80178372573727319}, 37.0},
    {{0.80178372573727319, -0.26726124191242440, 0.53452248382484879}, 53.0},
    {{-0.53452248382484879, 0.80178372573727319, 0.26726124191242440}, 29.0},
    {{0.26726124191242440, -0.80178372573727319, 0.53452248382484879}, 61.0},
    {{0.53452248382484879, 0.26726124191242440, -0.80178372573727319}, 47.0},
    {{-0.26726124191242440, -0.53452248382484879, 0.80178372573727319}, 71.0},
};

// Of the turns, the one that leaves the fewest of the ball's seam and
// pole points beside any one wall of the other operand: a wall through
// the centre that holds the pole axis both before and after the first
// turn, or one that lies on a seam's plane after it, would cut along the
// seam or through both poles again.
const NuxboolTurn &nuxbool_pick_turn(NUX_SHELL *ball, NUX_SHELL *other, const double C[3], double r)
{
    const std::vector<std::array<double, 4>> planes = nuxbool_planes(other);
    if (planes.empty())
        return kNuxboolTurns[0];
    const std::vector<std::array<double, 3>> pts = nuxbool_seam_points(ball);
    const double near = 1e-3 * r;
    const NuxboolTurn *best = &kNuxboolTurns[0];
    size_t bestScore = static_cast<size_t>(-1);
    for (const NuxboolTurn &t : kNuxboolTurns) {
        size_t score = 0;
        for (const auto &pl : planes) {
            size_t n = 0;
            for (const auto &X : pts) {
                const std::array<double, 3> Y = nuxbool_turned(X, C, t.axis, t.degrees);
                n += std::fabs(pl[0] * Y[0] + pl[1] * Y[1] + pl[2] * Y[2] - pl[3]) <= near;
            }
            score = std::max(score, n);
        }
        if (score < bestScore) {
            bestScore = score;
            best = &t;
        }
    }
    return *best;
}

// Turns the whole balls among the operands about their centres, off
// every wall of the other operand through the centre or on a seam's
// plane: such a wall would otherwise cut along the seam or through both
// poles.
bool nuxbool_turn_balls(NUX_SHELL *sa, bool ballA, NUX_SHELL *sb, bool ballB)
{
    bool turned = false;
    for (NUX_SHELL *s : {ballA ? sa : nullptr, ballB ? sb : nullptr}) {
        double C[3], r = 0.0;
        if (!s || !nuxbool_sphere_centre(s, C, &r))
            continue;
        const NuxboolTurn &t = nuxbool_pick_turn(s, s == sa ? sb : sa, C, r);
        if (nux_rotate(s, C, t.axis, t.degrees) == 0)
            turned = true;
    }
    return turned;
}

// Whether some point of a grid over a sphere shell s's faces is where
// nux_q_pt_in_sh puts it against t (`where`): 1 if one is, 0 if none, -1
// when s has no sphere's centre.
int nuxbool_sphere_grid_finds(NUX_SHELL *s, NUX_SHELL *t, double x, int where)
{
    double C[3];
    if (!nuxbool_sphere_centre(s, C))
        return -1;
    for (NUX_FACE *f = s->face0; f;) {
        double d[4];
        if (nux_domain(f->srf, d) == 0)
            for (int i = 0; i < 8; ++i)
                for (int j = 1; j < 8; ++j) {
                    double X[4];
                    if (nux_eval2_0(d[0] + (d[2] - d[0]) * (i + 0.5) / 8.0, d[1] + (d[3] - d[1]) * j / 8.0, f->srf, X) >= 0 &&
                        nux_q_pt_in_sh(X, t, x) == where)
                        return 1;
                }
        f = f->next == s->face0 ? nullptr : f->next;
    }
    return 0;
}

// Whether a sphere shell s lies inside or on t at a grid of its points:
// one point of its face does not tell a sphere a wall cuts near its seam
// from one inside (the cut may be missed there).
bool nuxbool_sphere_in(NUX_SHELL *s, NUX_SHELL *t, double x) { return nuxbool_sphere_grid_finds(s, t, x, 0) != 1; }

// Whether a sphere shell s reaches into t at a grid of its points: a ball
// that neither holds nor lies in t yet has points inside it crosses t, and
// the cut that found nothing was missed (a wall near the centre, beside a
// seam or pole).
bool nuxbool_sphere_reaches_in(NUX_SHELL *s, NUX_SHELL *t, double x) { return nuxbool_sphere_grid_finds(s, t, x, 1) == 1; }

// The volume the shell's faces enclose, outward normals counted positive.
double nuxbool_volume(NUX_SHELL *sh, double abstol = 1e-6, double reltol = 1e-6)
{
    double total = 0.0;
    for (NUX_FACE *f = sh->face0; f;) {
        NUX_VOL_SRF_DATA d{};
        double v = 0.0, e = 0.0;
        nux_integ_face(f, nux_vol_srf_fn, &d, &d.srf, abstol, reltol, 1, &v, &e);
        total += v;
        f = f->next == sh->face0 ? nullptr : f->next;
    }
    return total / 3.0;
}

// Whether the result's volume can be what the operation makes of solids
// of volumes va and vb, to the fit's play: a cut missed along a seam
// keeps a face that belongs outside.
bool nuxbool_volume_fits(NUX_SHELL *res, int op, double va, double vb)
{
    // The integrals reach 1e-6 each, of the volumes they take: where one
    // ball is a million times the other's volume, that is more than the
    // smaller one's share.
    const double v = nuxbool_volume(res), play = 1e-3 * std::fmin(va, vb) + 1e-5 + 3e-6 * std::fmax(va, vb);
    const double lo = op == NUXBOOL_UNION ? std::fmax(va, vb) : op == NUXBOOL_INTERSECTION ? 0.0 : va - vb;
    const double hi = op == NUXBOOL_UNION ? va + vb : op == NUXBOOL_INTERSECTION ? std::fmin(va, vb) : va;
    return v >= lo - play && v <= hi + play;
}

int nuxbool_run(void *a, void *b, void **result, int op)
{
    if (!result)
        return -1;
    *result = nullptr;
    if (!a || !b)
        return -2;
    // Same object, or one whose copy was passed: nothing to combine.
    if (a == b || nux_compare(a, b) == 0)
        return -3;
    double fit = 0.01;
    Nux_get_fitting_tolerance(&fit);
    // A result the shell boolean refuses at the fitting tolerance (a
    // parameter curve fitted across a seam the circle runs a thousandth of
    // the radius beside) may come right with its curves fitted closer: up
    // to four tries more, each at a tenth of the last tolerance (a circle a
    // millionth beside the seam takes 1e-6), each within the tolerance
    // asked for. Where an operand is a whole sphere, a result whose volume
    // the operation cannot make, or nothing cut where the sphere reaches
    // out of what is said to hold it, is refused too; then the same tries
    // again with the sphere turned about its centre.
    const int kTries = 5;
    const double firstFit = fit;
    bool turn = false, spheres = false, ballA = false, ballB = false;
    double va = 0.0, vb = 0.0, factor = 1.0;
    NUX_SHELL *sa = nullptr, *sb = nullptr, *res = nullptr;
    for (int attempt = 0;; ++attempt, fit *= 0.1) {
        void *pa = nullptr, *pb = nullptr;
        if (Nux_convert_to_sh(a, &pa) != 0 || !pa) {
            if (pa)
                nux_delete(&pa);
            return -4;
        }
        if (Nux_convert_to_sh(b, &pb) != 0 || !pb) {
            if (pb)
                nux_delete(&pb);
            nux_delete(&pa);
            return -5;
        }
        sa = static_cast<NUX_SHELL *>(pa);
        sb = static_cast<NUX_SHELL *>(pb);
        if (attempt == 0 && !turn)
            factor = nuxbool_size_factor(sa, sb);
        if (factor != 1.0) {
            const double O[3] = {0.0, 0.0, 0.0};
            if (nux_scale(sa, O, factor) != 0 || nux_scale(sb, O, factor) != 0) {
                nuxbool_drop(&sa);
                nuxbool_drop(&sb);
                return -6;
            }
        }
        if (attempt == 0 && !turn) {
            // A shell on one sphere that encloses the ball's volume is the
            // ball, not a cap of it.
            double C[3], ra = 0.0, rb = 0.0;
            const bool onA = nuxbool_sphere_centre(sa, C, &ra), onB = nuxbool_sphere_centre(sb, C, &rb);
            if (onA || onB) {
                // A ball is told by its volume to a millionth: integrated
                // to a millionth alone, a ball a few radii from the origin
                // came out 2e-6 short and was taken for a cap, so a wall
                // through its poles was refused without the turned retry.
                // Such a volume is taken again to a billionth.
                const double ka = 4.0 * M_PI / 3.0 * ra * ra * ra, kb = 4.0 * M_PI / 3.0 * rb * rb * rb;
                va = nuxbool_volume(sa);
                vb = nuxbool_volume(sb);
                if (onA && std::fabs(va - ka) > 1e-6 * ka)
                    va = nuxbool_volume(sa, 1e-9 * ka, 1e-9);
                if (onB && std::fabs(vb - kb) > 1e-6 * kb)
                    vb = nuxbool_volume(sb, 1e-9 * kb, 1e-9);
                ballA = onA && std::fabs(va - ka) <= 1e-6 * ka;
                ballB = onB && std::fabs(vb - kb) <= 1e-6 * kb;
            }
            spheres = ballA || ballB;
        }
        if (turn && !nuxbool_turn_balls(sa, ballA, sb, ballB)) {
            nuxbool_drop(&sa);
            nuxbool_drop(&sb);
            return -6;
        }
        int err = 0;
        res = op == NUXBOOL_UNION          ? nux_sh_union(sa, sb, fit, &err)
              : op == NUXBOOL_INTERSECTION ? nux_sh_intsect(sa, sb, fit, &err)
                                           : nux_sh_diff(sa, sb, fit, &err);
        // Nothing cut, yet a sphere said to lie inside the other reaches
        // out of it: the cut was missed, as a refusal.
        if (!err && !res && spheres) {
            double tol = 0.001;
            Nux_get_object_tolerance(&tol);
            int in = nux_q_sh_in_sh(sa, sb, 2.0 * tol);
            if (in != 1 && in != 2)
                in = nuxbool_faces_in(sa, sb, 2.0 * tol) ? 2 : nuxbool_faces_in(sb, sa, 2.0 * tol) ? 1 : 0;
            if ((in == 2 && ballA && !nuxbool_sphere_in(sa, sb, 2.0 * tol)) ||
                (in == 1 && ballB && !nuxbool_sphere_in(sb, sa, 2.0 * tol)) ||
                (in == 0 && ((ballA && nuxbool_sphere_reaches_in(sa, sb, 2.0 * tol)) ||
                             (ballB && nuxbool_sphere_reaches_in(sb, sa, 2.0 * tol)))))
                err = -1;
        }
        if (!err && res && spheres && !nuxbool_volume_fits(res, op, va, vb))
            err = -1;
        if (!err)
            break;
        // The operands may be half cut: they are our copies, drop them.
        if (res)
            nux_delete(&res);
        nuxbool_drop(&sa);
        nuxbool_drop(&sb);
        if (attempt + 1 == kTries) {
            if (turn || !spheres)
                return -6;
            turn = true;
            attempt = -1;
            fit = firstFit * 10.0;
        }
    }
    if (res) {
        nuxbool_drop(&sa);
        nuxbool_drop(&sb);
        return nuxbool_checked(result, res, 0, factor);
    }
    // No intersection: which shell holds the other decides.
    double tol = 0.001;
    Nux_get_object_tolerance(&tol);
    int in = nux_q_sh_in_sh(sa, sb, 2.0 * tol); // 2: a inside b, 1: b inside a
    if (in != 1 && in != 2)
        in = nuxbool_faces_in(sa, sb, 2.0 * tol) ? 2 : nuxbool_faces_in(sb, sa, 2.0 * tol) ? 1 : 0;
    if (op == NUXBOOL_DIFFERENCE) {
        if (in == 1) {
            // a bounds the solid, b the cavity: b's normals must point into it
            sa->outer = 1;
            nux_sh_flipnrm(sb);
            sb->outer = -1;
            sa->next = sa->prev = sb;
            sb->next = sb->prev = sa;
            NUX_PART *part = nux_part_sh(sa);
            if (!part) {
                sa->next = sa->prev = sa;
                sb->next = sb->prev = sb;
                nuxbool_drop(&sa);
                nuxbool_drop(&sb);
                return -9;
            }
            return nuxbool_checked(result, part, 1, factor);
        }
        nuxbool_drop(&sa);
        nuxbool_drop(&sb);
        return in == 2 ? -7 : -8;
    }
    if (in != 1 && in != 2) {
        nuxbool_drop(&sa);
        nuxbool_drop(&sb);
        return -7;
    }
    // Union keeps the outer shell, intersection the inner one.
    const bool keep_a = (op == NUXBOOL_UNION) == (in == 1);
    NUX_SHELL *kept = keep_a ? sa : sb;
    if (keep_a)
        nuxbool_drop(&sb);
    else
        nuxbool_drop(&sa);
    return nuxbool_checked(result, kept, in, factor);
}

} // namespace

extern "C" {

int Nux_bool_union(void *a, void *b, void **result)
{
    return nuxbool_run(a, b, result, NUXBOOL_UNION);
}

int Nux_bool_intersection(void *a, void *b, void **result)
{
    return nuxbool_run(a, b, result, NUXBOOL_INTERSECTION);
}

int Nux_bool_difference(void *a, void *b, void **result)
{
    return nuxbool_run(a, b, result, NUXBOOL_DIFFERENCE);
}

} // extern "C"
