// Booleans of overlapping spheres through the Nux interface, both sphere
// constructions (the one-face surface with its poles and seam, and the
// two-face shell of the kernel), every operation in both orders, measured
// against the closed forms of the lens: volume, area, and a vector area
// that vanishes only on a closed shell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "NurbsKernel/C/integrals/nux_integ.h"
#include "NurbsKernel/C/integrals/nux_region.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/interface/nux_nuxbool.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_fcond.h"
#include "NurbsKernel/C/shells/nux_shsph.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/tessellation/nux_tssshell.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_tss_shTestUtil.h"

namespace {

typedef int (*SphBoolFn)(void *, void *, void **);
const SphBoolFn kSphBoolOps[3] = {Nux_bool_union, Nux_bool_intersection, Nux_bool_difference};
const char *const kSphBoolNames[3] = {"union", "intersection", "difference"};

struct Sph {
    double c[3], r;
};

// 0: one face over the whole analytic surface, 1: the two-face shell.
void *sphbool_make(const Sph &s, int kind)
{
    if (kind == 1)
        return nux_sh_sph(s.c, s.r);
    int st = 0;
    void *srf = nux_srf_sph(s.c, s.r, &st);
    return srf ? nux_shell_srf(&srf) : nullptr;
}

// What the two spheres give in closed form: the plane of their circle at
// x0 from A's centre, the circle's radius, the caps of each inside the
// other, the lens.
struct Lens {
    double vol[2], area[2], capIn[2], lens, rho;
    Lens(const Sph &a, const Sph &b)
    {
        const double d = std::sqrt((b.c[0] - a.c[0]) * (b.c[0] - a.c[0]) + (b.c[1] - a.c[1]) * (b.c[1] - a.c[1]) +
                                   (b.c[2] - a.c[2]) * (b.c[2] - a.c[2]));
        const double r0 = a.r, r1 = b.r;
        const double x0 = (d * d + r0 * r0 - r1 * r1) / (2 * d), x1 = d - x0;
        rho = std::sqrt(std::fmax(0.0, r0 * r0 - x0 * x0));
        vol[0] = 4.0 / 3.0 * M_PI * r0 * r0 * r0;
        vol[1] = 4.0 / 3.0 * M_PI * r1 * r1 * r1;
        area[0] = 4 * M_PI * r0 * r0;
        area[1] = 4 * M_PI * r1 * r1;
        capIn[0] = 2 * M_PI * r0 * (r0 - x0);
        capIn[1] = 2 * M_PI * r1 * (r1 - x1);
        const double h0 = r0 - x0, h1 = r1 - x1;
        lens = M_PI * h0 * h0 * (3 * r0 - h0) / 3 + M_PI * h1 * h1 * (3 * r1 - h1) / 3;
    }
    // op 0 union, 1 intersection, 2 difference; first says which operand
    // comes first.
    double volume(int op, int first) const
    {
        return op == 0 ? vol[0] + vol[1] - lens : op == 1 ? lens : vol[first] - lens;
    }
    double surface(int op, int first) const
    {
        const double out0 = area[0] - capIn[0], out1 = area[1] - capIn[1];
        if (op == 0)
            return out0 + out1;
        if (op == 1)
            return capIn[0] + capIn[1];
        return first == 0 ? out0 + capIn[1] : out1 + capIn[0];
    }
};

// Volume about O, and the vector area (zero on a closed shell).
struct SphboolVecData {
    NUX_SURFACE *srf;
    double O[3];
};

int sphbool_vec_fn(const double *uv, void *data, double *out)
{
    auto *d = static_cast<SphboolVecData *>(data);
    double S[3], Su[3], Sv[3];
    if (!d->srf || nux_eval_srf_1(uv[0], uv[1], d->srf, S, Su, Sv) < 0) {
        for (int k = 0; k < 5; ++k)
            out[k] = 0.0;
        return -1;
    }
    const double n[3] = {Su[1] * Sv[2] - Su[2] * Sv[1], Su[2] * Sv[0] - Su[0] * Sv[2], Su[0] * Sv[1] - Su[1] * Sv[0]};
    out[0] = (S[0] - d->O[0]) * n[0] + (S[1] - d->O[1]) * n[1] + (S[2] - d->O[2]) * n[2];
    out[1] = n[0];
    out[2] = n[1];
    out[3] = n[2];
    out[4] = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return 0;
}

struct Measure {
    bool ok = false;
    double volume = 0, area = 0, gap = 0;
};

// Integrated to within tol, far below what the fit allows the answers.
Measure sphbool_measure(void *res, const double *O, double T)
{
    Measure m;
    if (!res || nux_id_object(res) != NUX_SHELL_ID)
        return m;
    NUX_SHELL *sh = static_cast<NUX_SHELL *>(res);
    double vec[3] = {0, 0, 0};
    for (NUX_FACE *f = sh->face0; f;) {
        SphboolVecData d{nullptr, {O[0], O[1], O[2]}};
        const double tol[5] = {T, T, T, T, T}, rel[5] = {T / 10, T / 10, T / 10, T / 10, T / 10};
        double v[5], e[5];
        if (nux_vintgr_face(f, sphbool_vec_fn, &d, &d.srf, tol, rel, 1, v, e, 5) == 2)
            return m;
        m.volume += v[0] / 3.0;
        for (int k = 0; k < 3; ++k)
            vec[k] += v[1 + k];
        // the flip negated the area too
        m.area += f->flipnorm ? -v[4] : v[4];
        f = f->next == sh->face0 ? nullptr : f->next;
    }
    m.gap = std::sqrt(vec[0] * vec[0] + vec[1] * vec[1] + vec[2] * vec[2]);
    m.ok = true;
    return m;
}

// The interface's tolerances for one run, put back afterwards.
struct SphboolTolerances {
    double fit0 = 0.01, obj0 = 0.001;
    SphboolTolerances(double fit)
    {
        Nux_get_fitting_tolerance(&fit0);
        Nux_get_object_tolerance(&obj0);
        if (fit < obj0)
            Nux_set_object_tolerance(fit);
        Nux_set_fitting_tolerance(fit);
    }
    ~SphboolTolerances()
    {
        Nux_set_fitting_tolerance(fit0);
        Nux_set_object_tolerance(obj0);
    }
};

// What a run may take for an answer: a failure code instead of a solid,
// and whether a solid must also tessellate (into one mesh at 0.01 and
// 0.001).
enum { kSphboolMayRefuse = 1, kSphboolMeshes = 2 };

// Whether the shell tessellates into a closed mesh of genus 0, of the
// surface's area, at each tolerance: within ftol of a surface whose
// smallest radius is rmin, a mesh's flat polygons lose at most about
// ftol / rmin of its area, and where the faces' fitted edges lie apart
// the mesh bridges them by at most the strip the fit allows (a mesh
// folded over itself has far too much). The shell tessellation takes no
// face whose normal is flipped (a difference keeps the other operand's
// faces so) and says so at once.
bool sphbool_meshes(void *res, double area, double rmin, double strip,
                    std::initializer_list<double> ftols = {1e-2, 1e-3}, std::string *why = nullptr)
{
    if (!res || nux_id_object(res) != NUX_SHELL_ID)
        return false;
    bool flipped = false;
    NUX_SHELL *sh = static_cast<NUX_SHELL *>(res);
    for (NUX_FACE *f = sh->face0; f;) {
        flipped = flipped || f->flipnorm;
        f = f->next == sh->face0 ? nullptr : f->next;
    }
    for (double ftol : ftols) {
        NUX_TSS_SETUP *setup = nux_tss_fetch_setup();
        nux_tss_setup_subd_crit_ftol(setup, ftol);
        NUX_TSS_MESH *mesh = nullptr;
        const int st = nux_tss_shell(static_cast<NUX_SHELL *>(res), setup, &mesh);
        nux_tss_return_setup(&setup);
        const bool closed = mesh && nuxtssshtest::untwinned(mesh) == 0 && nuxtssshtest::euler(mesh) == 2;
        const double got = mesh ? nuxtssshtest::area(mesh) : 0.0;
        const bool fits = std::fabs(got - area) <= 2 * ftol / rmin * area + strip;
        if (mesh) {
            void *p = mesh;
            nux_delete(&p);
        }
        if (flipped ? st != 1 : st != 0 || !closed || !fits) {
            if (why)
                *why = "mesh at " + std::to_string(ftol) + ": status " + std::to_string(st) +
                       (closed ? ", closed" : ", not closed") + ", area " + std::to_string(got) + " of " +
                       std::to_string(area);
            return false;
        }
    }
    return true;
}

// Runs every operation both ways on the pair; the number of answers that
// fail (unless refusals are taken) or miss the closed forms. The fitted
// circle strays by up to fit on each side: each face's area moves by at
// most fit times the circle's length, the volume (about a point on the
// circle's axis) by that strip times its distance from the circle over
// three, and a gap between the faces opens no wider than the two strips.
int sphbool_run(const Sph &a, const Sph &b, int kindA, int kindB, double fit, const char *label, double T = 1e-6,
                int opts = 0, int *refused = nullptr, int *unmeshed = nullptr)
{
    const Lens k(a, b);
    const double L = 2 * M_PI * k.rho;
    double O[3];
    for (int i = 0; i < 3; ++i)
        O[i] = 0.5 * (a.c[i] + b.c[i]);
    double far = 0;
    for (const Sph *s : {&a, &b}) {
        double dd = 0;
        for (int i = 0; i < 3; ++i)
            dd += (s->c[i] - O[i]) * (s->c[i] - O[i]);
        far = std::fmax(far, std::sqrt(dd) + s->r);
    }
    int bad = 0;
    void *sa = sphbool_make(a, kindA), *sb = sphbool_make(b, kindB);
    if (!sa || !sb) {
        ADD_FAILURE() << label << ": no sphere";
        return 1;
    }
    for (int first = 0; first < 2; ++first)
        for (int op = 0; op < 3; ++op) {
            void *res = nullptr;
            const int code = first ? kSphBoolOps[op](sb, sa, &res) : kSphBoolOps[op](sa, sb, &res);
            const double wantV = k.volume(op, first), wantA = k.surface(op, first);
            const Measure m = code == 0 ? sphbool_measure(res, O, T) : Measure();
            const double tolA = 2 * fit * L + 1e-7 * wantA, tolV = 2 * fit * L * far / 3 + 1e-7 * wantV;
            std::string why;
            const bool right = code == 0 && m.ok && std::fabs(m.volume - wantV) <= tolV &&
                               std::fabs(m.area - wantA) <= tolA && m.gap <= 2 * fit * L + 1e-7 * wantA;
            const bool meshes = !right || !(opts & kSphboolMeshes) ||
                                sphbool_meshes(res, m.area, std::fmin(a.r, b.r), 2 * fit * L, {1e-2, 1e-3}, &why);
            const bool good = right && meshes;
            if (right && !meshes && unmeshed)
                ++*unmeshed;
            if (code != 0 && (opts & kSphboolMayRefuse)) {
                if (refused)
                    ++*refused;
            } else if (!good) {
                ++bad;
                ADD_FAILURE() << label << (first ? " B " : " A ") << kSphBoolNames[op] << ": code " << code
                              << " volume " << m.volume << " want " << wantV << " (tol " << tolV << "), area "
                              << m.area << " want " << wantA << " (tol " << tolA << "), gap " << m.gap << " " << why;
            }
            if (res)
                nux_delete(&res);
        }
    nux_delete(&sa);
    nux_delete(&sb);
    return bad;
}

struct SphboolRng {
    unsigned s;
    double next()
    {
        s = s * 1103515245u + 12345u;
        return ((s >> 8) & 0xffffff) / 16777215.0;
    }
};

// Pairs from a seed: radii 0.5 to 3, the first centre anywhere within 3
// of the origin, the second along a random direction at a distance
// between containment and touching, now and then within a thousandth of
// either end.
Sph sphbool_pair(SphboolRng &g, Sph *second)
{
    Sph a;
    for (double &c : a.c)
        c = -3 + 6 * g.next();
    a.r = 0.5 + 2.5 * g.next();
    const double r1 = 0.5 + 2.5 * g.next();
    double dir[3], n = 0;
    do {
        n = 0;
        for (double &x : dir) {
            x = -1 + 2 * g.next();
            n += x * x;
        }
    } while (n > 1 || n < 1e-4);
    n = std::sqrt(n);
    const double lo = std::fabs(a.r - r1), hi = a.r + r1, pick = g.next();
    double d = lo + (hi - lo) * g.next();
    if (pick < 0.1)
        d = lo + (hi - lo) * 1e-3 * (0.1 + g.next());
    else if (pick < 0.2)
        d = hi - (hi - lo) * 1e-3 * (0.1 + g.next());
    for (int i = 0; i < 3; ++i)
        second->c[i] = a.c[i] + d * dir[i] / n;
    second->r = r1;
    return a;
}

struct NuxSphbool : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Seeded pairs, every pairing of the two constructions, at the default
// fit and tighter ones: each operation gives a closed shell of the lens's
// volume and area.
TEST_F(NuxSphbool, RandomPairsMatchTheClosedForms)
{
    const struct {
        unsigned seed;
        int pairs;
        double fit;
    } rows[] = {{1u, 3, 0.01}, {2u, 3, 0.001}, {3u, 3, 0.0001}};
    for (const auto &row : rows) {
        SphboolTolerances tol(row.fit);
        SphboolRng g{row.seed};
        for (int i = 0; i < row.pairs; ++i) {
            Sph b;
            const Sph a = sphbool_pair(g, &b);
            for (int kinds = 0; kinds < 3; ++kinds) {
                const int ka = kinds == 1 ? 1 : 0, kb = kinds == 0 ? 0 : 1;
                char label[256];
                std::snprintf(label, sizeof label,
                              "seed %u pair %d kinds %d/%d fit %g: A (%.17g, %.17g, %.17g) r %.17g, B (%.17g, "
                              "%.17g, %.17g) r %.17g",
                              row.seed, i, ka, kb, row.fit, a.c[0], a.c[1], a.c[2], a.r, b.c[0], b.c[1], b.c[2],
                              b.r);
                sphbool_run(a, b, ka, kb, row.fit, label);
            }
        }
    }
}

// Two-face spheres whose circle crosses both seams of the smaller at four
// points, two on each of its walls z = +-1: the union came out 1.6% low
// (the face integrals took a face between four corners of a rectangle for
// the rectangle) and the intersection and difference failed with -6 (the
// seam pieces, cut off their vertices, were bent off their edges).
TEST_F(NuxSphbool, TwoFaceSpheresCutAcrossTheirSeams)
{
    const Sph a{{0, 0, 0}, 2.4812857392740479}, b{{0.91565530605324308, 0, 0}, 2.941136292727637};
    for (int kinds = 0; kinds < 3; ++kinds) {
        const int ka = kinds == 1 ? 0 : 1, kb = kinds == 2 ? 0 : 1;
        char label[64];
        std::snprintf(label, sizeof label, "kinds %d/%d", ka, kb);
        sphbool_run(a, b, ka, kb, 0.01, label);
    }
}

// The smaller sphere a one-face one, the other of either construction;
// the circle passes a thousandth or a hundredth of the radius beside the
// small one's poles, on either side: both poles where the centres lie
// square to its axis, one where they do not. Radii 10 and 50, at the
// origin and far from it. Measured closer than the others: with these
// areas the face integrals stray at a millionth.
TEST_F(NuxSphbool, CirclesBesideThePolesOfOneSphere)
{
    const double square[3] = {0, 0, -1}, slant[3] = {0.30151134457776363, -0.50251890762960605, 0.81060453247398717};
    const double origin[3] = {0, 0, 0}, far[3] = {32.5, -15, 7.5};
    const struct {
        double r;
        const double *c;
        double off; // of the radius, the side the plane leaves the pole
        const double *m;
        int kindA;
    } rows[] = {{10, origin, -0.01, square, 0}, {10, far, -0.01, square, 0},  {50, origin, 0.001, square, 0},
                {50, far, -0.001, square, 1},   {10, far, 0.001, slant, 1},   {50, origin, -0.01, slant, 1},
                {50, origin, 0.01, slant, 0},   {10, origin, -0.001, slant, 0}};
    for (const auto &k : rows) {
        // B of radius 0.6 r at c; the circle's plane lies z1 from B's
        // centre towards A, its pole r1 m_x from it
        const Sph b{{k.c[0], k.c[1], k.c[2]}, 0.6 * k.r};
        const double z1 = b.r * k.m[0] + k.off * b.r;
        const double d = z1 + std::sqrt(z1 * z1 + k.r * k.r - b.r * b.r);
        const Sph a{{b.c[0] + d * k.m[0], b.c[1] + d * k.m[1], b.c[2] + d * k.m[2]}, k.r};
        char label[200];
        std::snprintf(label, sizeof label, "r %g, %g r beside, towards %g %g %g, B at %g %g %g, A kind %d", k.r, k.off,
                      k.m[0], k.m[1], k.m[2], b.c[0], b.c[1], b.c[2], k.kindA);
        sphbool_run(a, b, k.kindA, 0, 0.01, label, 1e-8);
    }
}

// A one-face sphere of radius 0.6 and a two-face one of radius 1 whose
// circle lies a ten-millionth or a millionth of the radius beside the
// small one's equator (its poles on the axis of the centres): the
// intersection's parameter curve on the small sphere ended on the wrong
// side of the seam and turned back, the face kept the whole sphere with a
// slit, and the intersection was built 79% too large. Across the poles (the
// centres square to the axis) and exactly on the equator too: each
// operation is right or refused.
TEST_F(NuxSphbool, CirclesBesideTheEquatorOfAOneFaceSphereAreRightOrRefused)
{
    const Sph a{{0, 0, 0}, 0.6};
    for (int axis = 0; axis < 3; ++axis)
        for (double d : {0.0, 1e-7, 1e-6}) {
            Sph b{{0, 0, 0}, 1.0};
            b.c[axis] = 0.8 + d;
            char label[96];
            std::snprintf(label, sizeof label, "B along axis %d at 0.8 + %g", axis, d);
            sphbool_run(a, b, 0, 1, 0.01, label, 1e-6, kSphboolMayRefuse);
        }
}

// Two-face spheres whose circle runs a thousandth of the radius beside the
// larger one's seam, along y and along z: the hole fitted at 0.01 crossed
// the face's outer loop in its parameter plane; the union was closed and
// of the right volume but its face could not be tessellated. Each answer
// is now right and meshes, or is refused.
TEST_F(NuxSphbool, CirclesBesideTheSeamOfTwoFaceSpheresMeshOrAreRefused)
{
    const Sph a{{0, 0, 0}, 1.0};
    for (int axis = 1; axis < 3; ++axis) {
        Sph b{{0, 0, 0}, 0.8};
        b.c[axis] = 1.0822725;
        char label[48];
        std::snprintf(label, sizeof label, "B along axis %d", axis);
        sphbool_run(a, b, 1, 1, 0.01, label, 1e-6, kSphboolMayRefuse | kSphboolMeshes);
    }
}

// A two-face sphere and a one-face one whose circle lies a millionth of
// the radius beside the first one's seam: the circle came out three times,
// a parameter curve with pieces of a ten-millionth of its range ran off its
// face, and the intersection was built 12% too large, one face's integrals
// failing and its tessellation not ending. Now right and meshed, or
// refused; a thousandth of the radius further off it is built.
TEST_F(NuxSphbool, CircleAMillionthBesideTheSeamIsRightOrRefused)
{
    const Sph a{{0, 0, 0}, 1.0};
    for (double y : {0.33294204250915327, 0.3342}) {
        const Sph b{{0, y, 0}, 0.8};
        char label[48];
        std::snprintf(label, sizeof label, "B at y %.17g", y);
        sphbool_run(a, b, 1, 0, 0.01, label, 1e-6, kSphboolMayRefuse | kSphboolMeshes);
    }
}

// A one-face sphere cut by a great circle through both its poles, by a
// two-face sphere along y or z: the union's faces keep the poles' collapsed
// sides, which the other operand's faces pass through without an edge; the
// shell tessellation took such a side for a gap the neighbour skipped and
// refused the shell. Each answer now meshes (or is refused).
TEST_F(NuxSphbool, GreatCirclesThroughBothPolesMesh)
{
    const Sph a{{0, 0, 0}, 1.0};
    for (int axis = 1; axis < 3; ++axis) {
        Sph b{{0, 0, 0}, 1.1};
        b.c[axis] = std::sqrt(1.1 * 1.1 - 1.0);
        char label[48];
        std::snprintf(label, sizeof label, "B along axis %d", axis);
        sphbool_run(a, b, 0, 1, 0.01, label, 1e-6, kSphboolMayRefuse | kSphboolMeshes);
    }
}

// A one-face sphere of radius 1 at the origin (its poles on x) and a
// two-face one of radius 1.1 whose circle's plane lies a ten-millionth of
// the radius beside both poles: off the plane y = 0 the sliver between the
// circle and the seam had all its parameter curves on the seam's line; off
// z = 0 the seam was cut that close to the poles. Each intersection was
// built, closed and of the right volume, but did not tessellate (a face's
// polygons did not close, or the shell did not stitch). Now refused or
// right and meshed.
TEST_F(NuxSphbool, CirclesAHairBesideBothPolesMeshOrAreRefused)
{
    const struct {
        int axis;
        double plane;
    } rows[] = {{1, -1e-7}, {2, 1e-7}, {1, 1e-7}, {2, -1e-7}};
    for (const auto &k : rows) {
        const double rB = 1.1, D = k.plane + std::sqrt(k.plane * k.plane + rB * rB - 1.0);
        const Sph a{{0, 0, 0}, 1.0};
        Sph b{{0, 0, 0}, rB};
        b.c[k.axis] = D;
        char label[64];
        std::snprintf(label, sizeof label, "plane %g along axis %d", k.plane, k.axis);
        sphbool_run(a, b, 0, 1, 0.01, label, 1e-6, kSphboolMayRefuse | kSphboolMeshes);
    }
}

// A one-face sphere of radius 1 at the origin and a sphere of radius 1.1
// along y whose circle lies at r / sqrt(2), or a ten-millionth or a
// millionth beyond: the circle's parameter curve turns back exactly on (or
// a hair short of) an isoline, which touched it without crossing. The
// unions were right in volume and area, but a face's polygons did not
// close (one cell lost its boundary side), or the stitching lost the
// boundary where a vertex on the circle was merged into one off it and
// the boundary edge there took the other's record. Each answer now meshes
// (or is refused).
TEST_F(NuxSphbool, CirclesTurningOnAnIsolineMesh)
{
    const struct {
        double off;
        int kindB;
    } rows[] = {{0, 1}, {1e-7, 0}, {1e-7, 1}, {1e-6, 0}, {1e-6, 1}};
    for (const auto &k : rows) {
        const double rB = 1.1, p = std::sqrt(0.5) + k.off, D = p + std::sqrt(p * p + rB * rB - 1.0);
        const Sph a{{0, 0, 0}, 1.0};
        const Sph b{{0, D, 0}, rB};
        char label[64];
        std::snprintf(label, sizeof label, "plane r/sqrt(2)%+g, B kind %d", k.off, k.kindB);
        sphbool_run(a, b, 0, k.kindB, 0.01, label, 1e-6, kSphboolMayRefuse | kSphboolMeshes);
    }
}

// A one-face sphere of radius 1 at the origin (its poles on x) and a sphere
// of radius 1.1 along z whose circle's plane lies a hundred-thousandth of
// the radius beside both poles: the union's face ends its circle halves at
// the poles, and the last piece of each, with an isoline beside it, closed
// a sliver whose pole side contracted away. The sliver went with its
// boundary edge, the neighbour's edge was left with neither twin nor
// boundary, and the stitching found no mesh edge at the circle's end. Each
// answer now meshes (or is refused).
TEST_F(NuxSphbool, CirclesEndingAtBothPolesMesh)
{
    for (int kindB = 0; kindB < 2; ++kindB) {
        const double rB = 1.1, p = 1e-5, D = p + std::sqrt(p * p + rB * rB - 1.0);
        const Sph a{{0, 0, 0}, 1.0};
        const Sph b{{0, 0, D}, rB};
        char label[48];
        std::snprintf(label, sizeof label, "B kind %d", kindB);
        sphbool_run(a, b, 0, kindB, 0.01, label, 1e-6, kSphboolMayRefuse | kSphboolMeshes);
    }
}

// Circles whose plane runs by a one-face sphere's isoline so that the
// trimming edge's start lies a few ten-millionths beside the isoline's
// crossing: B of 0.3 times A's radius with the plane a hundred-thousandth
// of its radius inside r / sqrt(2) of it, and B as large as A with the
// plane at r / sqrt(2). Contraction merged the trimming edge's start into
// the crossing, and the boundary edge left there kept the crossing's
// parameter: the stitching found no mesh edge at the trimming edge's end.
// Each answer now meshes (or is refused).
TEST_F(NuxSphbool, TrimmingEdgeEndsBesideAnIsolineMesh)
{
    const struct {
        double rB, s, p; // B's radius; the plane's place on B's frame, or on A's
        int kindA, kindB, axis;
    } rows[] = {{0.3, std::sqrt(0.5) - 1e-5, 0, 0, 0, 1}, {0.3, std::sqrt(0.5) - 1e-5, 0, 1, 0, 1},
                {1.0, 0, std::sqrt(0.5), 0, 1, 2}};
    for (const auto &k : rows) {
        const Sph a{{0, 0, 0}, 1.0};
        Sph b{{0, 0, 0}, k.rB};
        if (k.s > 0) {
            const double s = k.s * k.rB;
            b.c[k.axis] = std::sqrt(1.0 - k.rB * k.rB + s * s) + s;
        } else {
            b.c[k.axis] = k.p + std::sqrt(k.p * k.p + k.rB * k.rB - 1.0);
        }
        char label[64];
        std::snprintf(label, sizeof label, "B of radius %g along axis %d, kinds %d/%d", k.rB, k.axis, k.kindA, k.kindB);
        sphbool_run(a, b, k.kindA, k.kindB, 0.01, label, 1e-6, kSphboolMayRefuse | kSphboolMeshes);
    }
}

// A two-face sphere of radius 1 and a sphere of 1.1 whose circle's plane
// lies a millionth to a thousandth of the radius beyond the plane of the
// seam's arcs (y or z = r / sqrt(2)): the circle runs that close beside the
// seam along half its length. The loops' polylines crossed in the
// parameter plane where the curves do not, and the hole fitted at 0.01 did
// cross the seam where it runs closer than the fit: every operation was
// refused. Each is now built right (fitted closer where it must be) and
// meshes.
TEST_F(NuxSphbool, CirclesAHairBeyondTheSeamAreBuilt)
{
    const struct {
        double off;
        int axis, kindB;
    } rows[] = {{1e-6, 1, 1}, {1e-4, 2, 1}, {1e-3, 1, 1}};
    for (const auto &k : rows) {
        const double rB = 1.1, p = std::sqrt(0.5) + k.off, D = p + std::sqrt(p * p + rB * rB - 1.0);
        const Sph a{{0, 0, 0}, 1.0};
        Sph b{{0, 0, 0}, rB};
        b.c[k.axis] = D;
        char label[64];
        std::snprintf(label, sizeof label, "plane %g beyond, B along axis %d, kind %d", k.off, k.axis, k.kindB);
        sphbool_run(a, b, 1, k.kindB, 0.01, label, 1e-6, kSphboolMeshes);
    }
}

// Intersections built right whose mesh folded over itself at a fine
// tolerance: a one-face sphere of radius 1 and one of 1.5 whose centre
// lies 2 away along (1, 1, 0) (closed at 0.0015 but of nearly twice the
// area), and a one-face sphere of radius 0.5 whose circle lies at
// sqrt(3) / 2 of a unit sphere's radius, beside its own equator (a third
// too much area at 0.001 and 1e-4). Each mesh has the surface's area at
// every tolerance. At 1e-4 of the second pair the faces' chains, each on
// its own cut fitted at 0.01, lay a hundred tolerances apart, and the
// stitching folded polygons back over a strip 6 to 8 tolerances wide, the
// area 6e-3 over (later refused with -4): with the cuts refitted to the
// tolerance it meshes closed to the closed form's area, without the fit's
// strip.
TEST_F(NuxSphbool, IntersectionsMeshToTheirArea)
{
    const double s = 2 / std::sqrt(2.0);
    const struct {
        Sph a, b;
        int kindA, kindB;
        std::initializer_list<double> ftols;
        double finer;
    } rows[] = {
        {{{0, 0, 0}, 1}, {{s, s, 0}, 1.5}, 0, 0, {0.015, 0.0015}, 0},
        {{{0, 0, 0}, 1}, {{s, s, 0}, 1.5}, 0, 1, {0.015, 0.0015}, 0},
        {{{0, 0, 0}, 1}, {{0, 0, 0.86752670282157}, 0.5}, 1, 0, {0.01, 0.001}, 1e-4},
        {{{0, 0, 0}, 1}, {{0, 0, 0.86752670282157}, 0.5}, 0, 0, {0.01, 0.001}, 1e-4},
    };
    SphboolTolerances tol(0.01);
    for (const auto &k : rows) {
        void *sa = sphbool_make(k.a, k.kindA), *sb = sphbool_make(k.b, k.kindB), *res = nullptr;
        ASSERT_EQ(Nux_bool_intersection(sa, sb, &res), 0);
        const double O[3] = {0, 0, 0};
        const Measure m = sphbool_measure(res, O, 1e-6);
        const Lens lens(k.a, k.b);
        // at the default fit of 0.01
        const double strip = 2 * 0.01 * 2 * M_PI * lens.rho;
        EXPECT_NEAR(m.area, lens.surface(1, 0), strip);
        std::string why;
        EXPECT_TRUE(sphbool_meshes(res, m.area, std::fmin(k.a.r, k.b.r), strip, k.ftols, &why))
            << "B of radius " << k.b.r << ", kinds " << k.kindA << "/" << k.kindB << ": " << why;
        if (k.finer > 0)
            EXPECT_TRUE(sphbool_meshes(res, lens.surface(1, 0), std::fmin(k.a.r, k.b.r), 0, {k.finer}, &why))
                << "kinds " << k.kindA << "/" << k.kindB << ": " << why;
        nux_delete(&res);
        nux_delete(&sa);
        nux_delete(&sb);
    }
}

// Sphere pairs whose circle runs through or beside the one-face sphere's
// poles and equator and the two-face sphere's seam (its plane square to
// one of the axes, 0 or r / sqrt(2) from A's centre), offsets 0 and 10^-7
// to 10^-2 of the radius on either side, every pairing of the
// constructions: every operation either matches the closed forms and
// meshes or is refused. The test command takes a seeded sample of the
// grid; NUX_SPHBOOL_SWEEP=all runs all of it and then a wider one (a second
// sphere of 0.3 and of 1 times the first's radius, and centres off the axis
// planes), and prints how many of each were refused and how many wrong.
TEST_F(NuxSphbool, PairsAcrossPolesAndSeamsAreRightOrRefused)
{
    const double offsets[13] = {0, 1e-7, -1e-7, 1e-6, -1e-6, 1e-5, -1e-5, 1e-4, -1e-4, 1e-3, -1e-3, 1e-2, -1e-2};
    const double slant[3] = {0.30151134457776363, -0.50251890762960605, 0.81060453247398717};
    const double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // B's radius, the plane's two places (of the radius of the sphere they
    // are measured on: B's own, or A's), the directions of B's centre.
    const struct Grid {
        double rB;
        bool onB;
        double planes[2];
        int dirs; // 3: the axes, 1: slant only, 4: both
    } grids[] = {{1.1, false, {0.0, std::sqrt(0.5)}, 3},
                 {0.3, true, {0.0, std::sqrt(0.5)}, 4},
                 {1.0, false, {0.5, std::sqrt(0.5)}, 4},
                 {1.1, false, {0.0, std::sqrt(0.5)}, 1}};
    const char *sweep = std::getenv("NUX_SPHBOOL_SWEEP");
    const bool all = sweep && std::string(sweep) == "all";
    SphboolRng g{20270101u};
    for (size_t gi = 0; gi < (all ? sizeof grids / sizeof grids[0] : 1); ++gi) {
        const Grid &G = grids[gi];
        const int cases = 2 * 13 * G.dirs * 4;
        int runs = 0, refused = 0, bad = 0, unmeshed = 0;
        for (int c = 0; c < cases; ++c) {
            // about one case in twenty-four of the first grid in the test
            // command
            if (!all && g.next() > 1.0 / 24)
                continue;
            const int plane = c % 2, off = c / 2 % 13, dir = c / 26 % G.dirs, kinds = c / (26 * G.dirs);
            const double *m = G.dirs == 1 || dir == 3 ? slant : axes[dir];
            const double rA = 1.0, rB = G.rB;
            double D;
            if (G.onB) {
                // the plane s from B's centre towards A
                const double s = (G.planes[plane] + offsets[off]) * rB, x0 = std::sqrt(rA * rA - rB * rB + s * s);
                D = x0 + s;
            } else {
                // B's centre at D puts the circle's plane p from A's
                const double p = (G.planes[plane] + offsets[off]) * rA;
                D = p + std::sqrt(p * p + rB * rB - rA * rA);
            }
            const Sph a{{0, 0, 0}, rA};
            const Sph b{{D * m[0], D * m[1], D * m[2]}, rB};
            char label[160];
            std::snprintf(label, sizeof label, "B of radius %g, plane %g%+g of %s radius towards (%g, %g, %g), kinds %d/%d",
                          rB, G.planes[plane], offsets[off], G.onB ? "B's" : "A's", m[0], m[1], m[2], kinds & 1,
                          kinds >> 1);
            bad += sphbool_run(a, b, kinds & 1, kinds >> 1, 0.01, label, 1e-6, kSphboolMayRefuse | kSphboolMeshes,
                               &refused, &unmeshed);
            runs += 6;
        }
        if (gi == 0)
            EXPECT_GT(runs, 0);
        if (all)
            std::printf("sphere pairs, B of radius %g (plane on %s), %s: %d operations, %d built right and meshed "
                        "to their area, %d refused, %d wrong (of which %d right but not meshed to their area)\n",
                        G.rB, G.onB ? "B" : "A", G.dirs == 3 ? "axes" : G.dirs == 1 ? "off the axis planes" : "both",
                        runs, runs - refused - bad, refused, bad, unmeshed);
    }
}

} // namespace

namespace {

// The face integrals at the measuring tolerances: each face either says it
// did not reach them or matches a far tighter integration within them. A
// two-face sphere of radius 50 and a one-face one of 30 whose circle runs a
// hundredth of the radius beside a pole: one fan cell of the union's large
// face took two agreeing extrapolations for converged and reported success
// with a value 3e-4 of the cell's off.
TEST_F(NuxSphbool, FaceIntegralsReachTheirToleranceOrSaySo)
{
    const double m[3] = {0.30151134457776363, -0.50251890762960605, 0.81060453247398717};
    const Sph b{{0, 0, 0}, 30};
    const double z1 = b.r * m[0] - 0.01 * b.r, d = z1 + std::sqrt(z1 * z1 + 50.0 * 50.0 - b.r * b.r);
    const Sph a{{d * m[0], d * m[1], d * m[2]}, 50};
    void *sa = sphbool_make(a, 1), *sb = sphbool_make(b, 0);
    void *res = nullptr;
    ASSERT_EQ(Nux_bool_union(sa, sb, &res), 0);
    NUX_SHELL *sh = static_cast<NUX_SHELL *>(res);
    int faces = 0;
    for (NUX_FACE *f = sh->face0; f; ++faces) {
        double v[2][5], e[2][5];
        int st[2];
        for (int i = 0; i < 2; ++i) {
            const double T = i == 0 ? 1e-6 : 1e-11;
            SphboolVecData dd{nullptr, {a.c[0], a.c[1], a.c[2]}};
            const double tol[5] = {T, T, T, T, T}, rel[5] = {T / 10, T / 10, T / 10, T / 10, T / 10};
            st[i] = nux_vintgr_face(f, sphbool_vec_fn, &dd, &dd.srf, tol, rel, 1, v[i], e[i], 5);
        }
        if (st[0] == 0)
            for (int k = 0; k < 5; ++k)
                EXPECT_NEAR(v[0][k], v[1][k], 1e-6 + 1e-7 * std::fabs(v[1][k]) + e[0][k])
                    << "face " << faces << " component " << k << " (error estimate " << e[0][k] << ")";
        f = f->next == sh->face0 ? nullptr : f->next;
    }
    EXPECT_GT(faces, 1);
    nux_delete(&res);
    nux_delete(&sa);
    nux_delete(&sb);
}

} // namespace
