// Shell booleans beside OpenCASCADE's BRepAlgoAPI_Fuse / Common / Cut on
// the same solids: the unit box against the unit box moved by each of 1,000
// offsets (a fixed pseudo-random set, first argument 0), the unit sphere
// against the unit sphere moved by each of 20 offsets (argument 1), and
// the unit cube against 20 cylinders of radius 0.35 and length 1.4
// crossing it, their axes tilted up to 0.3 from z (argument 2).
// Second argument: 0 union, 1 intersection, 2 difference. Counters: ok,
// the fraction of operations that gave a solid (the kernel's shell with no
// error, or a shape without an error for OpenCASCADE), and for the kernel
// none, the fraction that gave no shell and no error (nothing cut: the
// caller's containment test decides). The operands are built outside the
// timing for both.
//
// BM_ShBoolTouch_*: the unit box against boxes that touch it or share parts
// of its faces, 20 placements per class (first argument): 0 a wall on a
// wall (the box beside it, slid across the shared plane), 1 coplanar top
// and bottom (the box slid within the cube's slab), 2 a notch (a 0.4 x 0.4
// x 1 bar sharing part of the cube's y = 1 wall from inside, reaching out
// of the top), 3 an edge in common (slid along it), 4 a vertex in common
// (cubes of 0.5 to 1.5), 5 a prism of 1e-5 x 1e-5 across in common (faces
// of that size in the intersection and difference), 6 coaxial cylinders
// of radius 0.5 (A from z = 0 to 2, B starting at 0.2 to 1.6 and 0.2 to
// 1.4 long, inside A's height or over its top, B's seam turned by 0 to
// 360 degrees), 7 the same sharing a cap plane (B from z = 0 or up to z =
// 2, 0.2 to 1.8 long; every fifth the same as A). Counters as above.
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_fcond.h"
#include "NurbsKernel/C/shells/nux_shbool.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/tests/nux_cylSolidTestUtil.h"
#include "NurbsKernel/C/tests/nux_shboolTestUtil.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#ifdef KR_HAVE_OCCT_BOOL
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <gp_Ax2.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#endif

namespace {

// A placement: the offset, and for a cylinder its axis's tilt (a, b, 1).
struct ShboolOffset {
    double x, y, z, a = 0.0, b = 0.0;
};

const double kShboolCylR = 0.35, kShboolCylLen = 1.4;

// The cylinder's axis: from the offset along (a, b, 1), of the length.
void shbool_cyl_axis(const ShboolOffset& o, double* P0, double* D)
{
    const double l = std::sqrt(o.a * o.a + o.b * o.b + 1.0);
    D[0] = o.a / l, D[1] = o.b / l, D[2] = 1.0 / l;
    P0[0] = o.x, P0[1] = o.y, P0[2] = o.z;
}

std::vector<ShboolOffset> shbool_offsets(int kind)
{
    std::vector<ShboolOffset> v;
    unsigned s = 12345u;
    auto next = [&s]() {
        s = s * 1103515245u + 12345u;
        return ((s >> 8) & 0xffff) / 65535.0;
    };
    const int n = kind == 0 ? 1000 : 20;
    for (int i = 0; i < n; ++i) {
        const double a = next(), b = next(), c = next();
        if (kind == 0)
            v.push_back({-0.9 + 1.8 * a, -0.9 + 1.8 * b, -0.9 + 1.8 * c});
        else if (kind == 1)
            v.push_back({0.3 + 1.4 * a, 0.6 * (b - 0.5), 0.6 * (c - 0.5)});
        else
            v.push_back({0.15 + 0.7 * a, 0.15 + 0.7 * b, -0.6 + 0.5 * c, 0.6 * (next() - 0.5), 0.6 * (next() - 0.5)});
    }
    return v;
}

// First operands sit at the origin: offset zero, not tilted.
NUX_SHELL* shbool_nux_solid(int kind, const ShboolOffset& o, bool first)
{
    if (kind == 0 || (kind == 2 && first)) {
        const double lo[3] = {o.x, o.y, o.z}, hi[3] = {o.x + 1, o.y + 1, o.z + 1};
        return nuxshbooltest::box(lo, hi);
    }
    if (kind == 2) {
        double P0[3], D[3];
        shbool_cyl_axis(o, P0, D);
        const double P1[3] = {P0[0] + kShboolCylLen * D[0], P0[1] + kShboolCylLen * D[1],
                              P0[2] + kShboolCylLen * D[2]};
        return nuxcyltest::cylinder(P0, P1, kShboolCylR);
    }
    const double C[3] = {o.x, o.y, o.z};
    int st = 0;
    void* s = nux_srf_sph(C, 1.0, &st);
    return nux_shell_srf(&s);
}

// The operation of the second argument on n operand pairs per iteration,
// made by make(i, first) and deleted outside the timing. Counters: ok (a
// shell, no error) and none (no shell, no error).
template <class Make>
void shbool_nux_run(benchmark::State& state, size_t n, Make make)
{
    nux_init();
    NUX_SHELL* (*ops[3])(NUX_SHELL*, NUX_SHELL*, double, int*) = {nux_sh_union, nux_sh_intsect, nux_sh_diff};
    const int op = static_cast<int>(state.range(1));
    double ok = 0, none = 0, runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<NUX_SHELL*> a, b;
        for (size_t i = 0; i < n; ++i) {
            a.push_back(make(i, true));
            b.push_back(make(i, false));
        }
        state.ResumeTiming();
        for (size_t i = 0; i < n; ++i) {
            int err = 0;
            NUX_SHELL* r = ops[op](a[i], b[i], 1e-6, &err);
            ok += r != nullptr && err == 0;
            none += r == nullptr && err == 0;
            runs += 1;
            if (r)
                nux_delete(&r);
        }
        state.PauseTiming();
        for (size_t i = 0; i < n; ++i) {
            nux_delete(&a[i]);
            nux_delete(&b[i]);
        }
        state.ResumeTiming();
    }
    state.counters["ok"] = runs > 0 ? ok / runs : 0.0;
    state.counters["none"] = runs > 0 ? none / runs : 0.0;
}

void BM_ShBool_nux(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const std::vector<ShboolOffset> offs = shbool_offsets(kind);
    const ShboolOffset zero{0, 0, 0};
    shbool_nux_run(state, offs.size(),
                   [&](size_t i, bool first) { return shbool_nux_solid(kind, first ? zero : offs[i], first); });
}
BENCHMARK(BM_ShBool_nux)->ArgsProduct({{0, 1, 2}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

// The placements' draws in [0, 1]: a fixed sequence per class, so every
// run and both sides time the same pairs.
struct ShboolDraws {
    unsigned s;
    explicit ShboolDraws(int kind) : s(4242u + static_cast<unsigned>(kind)) {}
    double operator()()
    {
        s = s * 1103515245u + 12345u;
        return ((s >> 8) & 0xffff) / 65535.0;
    }
};

// A touching box: its low corner and its sides.
struct ShboolTouch {
    double lo[3], size[3];
};

std::vector<ShboolTouch> shbool_touch_boxes(int kind)
{
    std::vector<ShboolTouch> v;
    ShboolDraws next(kind);
    const double e = 1e-5;
    for (int i = 0; i < 20; ++i) {
        // the first placement of a class is its plainest one
        const double a = i ? next() : 0.5, b = i ? next() : 0.5;
        const double p = -0.9 + 1.8 * a, q = -0.9 + 1.8 * b;
        switch (kind) {
        case 0: v.push_back({{1, p, q}, {1, 1, 1}}); break;
        case 1: v.push_back({{p, q, 0}, {1, 1, 1}}); break;
        case 2: v.push_back({{0.1 + 0.4 * a, 0.6, 0.2 + 0.6 * b}, {0.4, 0.4, 1}}); break;
        case 3: v.push_back({{1, 1, p}, {1, 1, 1}}); break;
        case 4: {
            const double r = 0.5 + a;
            v.push_back({{1, 1, 1}, {r, r, r}});
            break;
        }
        default: v.push_back({{1 - e, 1 - e, 0.1 + 0.8 * a}, {1, 1, 1}}); break;
        }
    }
    return v;
}

// Coaxial cylinders of equal radius: B's ends on the axis and its seam's
// turn about it.
struct ShboolCoax {
    double z0, z1, seam_deg;
};

const int kShboolCoaxKind = 6, kShboolCapPlaneKind = 7;
const double kShboolCoaxR = 0.5, kShboolCoaxLen = 2.0;

std::vector<ShboolCoax> shbool_coax_placements(int kind)
{
    std::vector<ShboolCoax> v;
    ShboolDraws next(kind);
    for (int i = 0; i < 20; ++i) {
        const double a = i ? next() : 0.5, b = i ? next() : 0.5 / 1.2, c = i ? next() : 0.0;
        if (kind == kShboolCapPlaneKind) {
            const double len = 0.2 + 1.6 * a;
            if (i % 5 == 4)
                v.push_back({0.0, kShboolCoaxLen, 360.0 * c});
            else if (i % 2)
                v.push_back({kShboolCoaxLen - len, kShboolCoaxLen, 360.0 * c});
            else
                v.push_back({0.0, i ? len : 1.0, 360.0 * c});
            continue;
        }
        const double z0 = 0.2 + 1.4 * a;
        v.push_back({z0, z0 + 0.2 + 1.2 * b, 360.0 * c});
    }
    return v;
}

void BM_ShBoolTouch_nux(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    if (kind >= kShboolCoaxKind) {
        const std::vector<ShboolCoax> cyls = shbool_coax_placements(kind);
        shbool_nux_run(state, cyls.size(), [&](size_t i, bool first) {
            const ShboolCoax& c = cyls[i];
            const double P0[3] = {0, 0, first ? 0.0 : c.z0}, P1[3] = {0, 0, first ? kShboolCoaxLen : c.z1};
            return nuxcyltest::cylinder(P0, P1, kShboolCoaxR, first ? 0.0 : c.seam_deg);
        });
        return;
    }
    const std::vector<ShboolTouch> boxes = shbool_touch_boxes(kind);
    shbool_nux_run(state, boxes.size(), [&](size_t i, bool first) {
        const ShboolTouch& t = boxes[i];
        const double lo0[3] = {0, 0, 0}, hi0[3] = {1, 1, 1};
        const double hi[3] = {t.lo[0] + t.size[0], t.lo[1] + t.size[1], t.lo[2] + t.size[2]};
        return first ? nuxshbooltest::box(lo0, hi0) : nuxshbooltest::box(t.lo, hi);
    });
}
BENCHMARK(BM_ShBoolTouch_nux)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

#ifdef KR_HAVE_OCCT_BOOL
TopoDS_Shape shbool_occt_solid(int kind, const ShboolOffset& o, bool first)
{
    if (kind == 0 || (kind == 2 && first))
        return BRepPrimAPI_MakeBox(gp_Pnt(o.x, o.y, o.z), 1.0, 1.0, 1.0).Shape();
    if (kind == 2) {
        double P0[3], D[3];
        shbool_cyl_axis(o, P0, D);
        return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(P0[0], P0[1], P0[2]), gp_Dir(D[0], D[1], D[2])), kShboolCylR,
                                        kShboolCylLen)
            .Shape();
    }
    return BRepPrimAPI_MakeSphere(gp_Pnt(o.x, o.y, o.z), 1.0).Shape();
}

// One of Fuse / Common / Cut: whether it gave a shape without an error.
bool shbool_occt_run(int op, const TopoDS_Shape& a, const TopoDS_Shape& b)
{
    if (op == 0) {
        BRepAlgoAPI_Fuse f(a, b);
        return f.IsDone() && !f.HasErrors() && !f.Shape().IsNull();
    }
    if (op == 1) {
        BRepAlgoAPI_Common f(a, b);
        return f.IsDone() && !f.HasErrors() && !f.Shape().IsNull();
    }
    BRepAlgoAPI_Cut f(a, b);
    return f.IsDone() && !f.HasErrors() && !f.Shape().IsNull();
}

// The timed runs over the operand pairs; ok: the fraction that succeeded.
void shbool_occt_loop(benchmark::State& state, int op, const std::vector<TopoDS_Shape>& a,
                      const std::vector<TopoDS_Shape>& b)
{
    double ok = 0, runs = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < a.size(); ++i) {
            ok += shbool_occt_run(op, a[i], b[i]);
            runs += 1;
        }
    }
    state.counters["ok"] = runs > 0 ? ok / runs : 0.0;
}

void BM_ShBool_occt(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0)), op = static_cast<int>(state.range(1));
    const std::vector<ShboolOffset> offs = shbool_offsets(kind);
    const ShboolOffset zero{0, 0, 0};
    std::vector<TopoDS_Shape> a, b;
    for (const ShboolOffset& o : offs) {
        a.push_back(shbool_occt_solid(kind, zero, true));
        b.push_back(shbool_occt_solid(kind, o, false));
    }
    shbool_occt_loop(state, op, a, b);
}
BENCHMARK(BM_ShBool_occt)->ArgsProduct({{0, 1, 2}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

void BM_ShBoolTouch_occt(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0)), op = static_cast<int>(state.range(1));
    std::vector<TopoDS_Shape> a, b;
    if (kind >= kShboolCoaxKind) {
        for (const ShboolCoax& c : shbool_coax_placements(kind)) {
            const double r = c.seam_deg * M_PI / 180.0;
            a.push_back(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), kShboolCoaxR, kShboolCoaxLen)
                            .Shape());
            const gp_Ax2 ax(gp_Pnt(0, 0, c.z0), gp_Dir(0, 0, 1), gp_Dir(std::cos(r), std::sin(r), 0));
            b.push_back(BRepPrimAPI_MakeCylinder(ax, kShboolCoaxR, c.z1 - c.z0).Shape());
        }
        shbool_occt_loop(state, op, a, b);
        return;
    }
    const std::vector<ShboolTouch> boxes = shbool_touch_boxes(kind);
    for (const ShboolTouch& t : boxes) {
        a.push_back(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 1.0, 1.0, 1.0).Shape());
        b.push_back(BRepPrimAPI_MakeBox(gp_Pnt(t.lo[0], t.lo[1], t.lo[2]), t.size[0], t.size[1], t.size[2]).Shape());
    }
    shbool_occt_loop(state, op, a, b);
}
BENCHMARK(BM_ShBoolTouch_occt)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
#endif

} // namespace
