// Kernel classes 34 (compact surface) and 35 (compact spline) and the
// compact-surface evaluation cache behind nux_eval2_n.
#include "NurbsKernel/Classes/nuxCompactClasses.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "NurbsKernel/C/curves/nux_bsclass.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_eval2hook.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfops.h"
#include "Base/Linear/Matrix.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"

namespace {

using krNUX::nuxCompactSpline;
using krNUX::nuxCompactSurface;

// ---- Shared slot logic over the two wrappers ----

template <class Ob>
struct Traits;

// Knots that never decrease (NaN counts as out of order). Evaluation
// searches the knots, and storing joins knots lying close together, which
// on knots out of order moves them anew on every round.
bool knots_in_order(const double* t, int count)
{
    // Equal neighbours are fine, so 0, 0, 1, 1 passes while 0, 2, 1 fails at the last knot. Fewer
    // than two knots count as ordered.
    for (int i = 1; i < count; ++i)
        if (!(t[i] >= t[i - 1]))
            return false;
    return true;
}

// The traits hold what differs between the two wrappers: class id, conversions and knot layout.
// The slot templates below are written once against them.
template <>
struct Traits<nux_compact_surface_ob> {
    using Compact = nuxCompactSurface;
    static constexpr int id = NUX_COMPACT_SURFACE_ID;
    static int dim(const Compact& c) { return c.dim; }
    static void* toKernel(const Compact& c) { return c.toNUX(); }
    static bool isKernel(void* k) { return nux_id_object(k) == NUX_SURFACE_ID; }
    static void fromKernel(Compact& c, void* k) { c.fromNUX(static_cast<nux_surface*>(k)); }
    static int kernelDoubles(const Compact& c)
    {
        // The knots in u, the knots in v and all control points of dimh doubles each; size_ob
        // turns the sum into bytes.
        return (c.numUSpans + 2 * c.uDegree - 1) + (c.numVSpans + 2 * c.vDegree - 1) +
               c.getNumUCVs() * c.getNumVCVs() * c.dimh;
    }
    static bool knotsInOrder(const Compact& c)
    {
        // The first knot has the index 1 - degree. With degree 3 and 2 spans the knots run from -2
        // to 4, which is the 2 + 2 * 3 - 1 = 7 checked here. Without a block there are no knots to
        // look at, and the object counts as ordered.
        return !c.block || (knots_in_order(c.knotsU(1 - c.uDegree), c.numUSpans + 2 * c.uDegree - 1) &&
                            knots_in_order(c.knotsV(1 - c.vDegree), c.numVSpans + 2 * c.vDegree - 1));
    }
};

template <>
struct Traits<nux_compact_spline_ob> {
    using Compact = nuxCompactSpline;
    static constexpr int id = NUX_COMPACT_SPLINE_ID;
    static int dim(const Compact& c) { return c.dim; }
    static void* toKernel(const Compact& c) { return c.toNUX(); }
    static bool isKernel(void* k) { return nux_id_object(k) == NUX_SPLINE_ID; }
    static void fromKernel(Compact& c, void* k) { c.fromNUX(static_cast<nux_spline*>(k)); }
    static int kernelDoubles(const Compact& c)
    {
        return (c.numSpans + 2 * c.degree - 1) + c.getNumCVs() * c.dimh;
    }
    static bool knotsInOrder(const Compact& c)
    {
        return !c.block || knots_in_order(c.knots(1 - c.degree), c.numSpans + 2 * c.degree - 1);
    }
};

// The cast is unchecked: the kernel must have picked the slot by the object's class, or the fields
// read afterwards are not the wrapper's.
template <class Ob>
Ob* as(void* obj)
{
    return static_cast<Ob*>(obj);
}

template <class Ob>
void* create_ob(int id)
{
    // This memory comes from the kernel's allocator and no constructor runs, so each field is set
    // by hand. A null compact marks an empty wrapper, which the slots below have to expect.
    Ob* w = static_cast<Ob*>(nux_al_mem(static_cast<int>(sizeof(Ob))));
    w->type = id;
    w->compact = nullptr;
    w->box = nullptr;
    return w;
}

template <class Ob>
int del_ob(void** obj)
{
    if (!obj || !*obj)
        return 0;
    Ob* w = as<Ob>(*obj);
    // The box goes first, because its dimension is read from the compact object that is deleted
    // next.
    if (w->box)
        nux_db_mmbox(&w->box, w->compact ? Traits<Ob>::dim(*w->compact) : 0);
    delete w->compact;
    // The wrapper goes back to the kernel's allocator with the size it was requested with, whereas
    // the compact object came from new and is deleted.
    nux_dal_mem(obj, static_cast<int>(sizeof(Ob)));
    *obj = nullptr;
    return 0;
}

template <class Ob>
void* copy_ob(void* obj)
{
    Ob* w = as<Ob>(obj);
    if (!w || !w->compact)
        return nullptr;
    // Only the compact object is duplicated. The copy starts without a box, and box_ob builds one
    // when it is first asked. An empty wrapper gives null.
    Ob* c = static_cast<Ob*>(nux_create(Traits<Ob>::id));
    if (c)
        c->compact = new typename Traits<Ob>::Compact(*w->compact);
    return c;
}

template <class Ob>
int print_ob(void* obj, int)
{
    Ob* w = as<Ob>(obj);
    if (w && w->compact)
        w->compact->print(stdout);
    return 0;
}

template <class Ob>
int read_ob(void* stream, void* obj)
{
    // The flag is the one write_ob puts in front: 0 means an empty wrapper was stored and no
    // object follows. In that case obj is left as it was passed in.
    int flag = 0;
    if (nux_fread_ints(&flag, 1, stream) != 1)
        return -1;
    if (flag == 0)
        return 0;
    void* k = nux_read(stream);
    // The stored object must be of the wrapper's kind.
    if (!k || !Traits<Ob>::isKernel(k)) {
        nux_delete(&k);
        return -1;
    }
    Ob* w = as<Ob>(obj);
    // The wrapper may already hold a compact object, which would leak if it were simply
    // overwritten.
    delete w->compact;
    w->compact = new typename Traits<Ob>::Compact();
    Traits<Ob>::fromKernel(*w->compact, k);
    // The kernel object is only the stored form and is freed once converted. The knots are then
    // checked on the converted object, and a bad order leaves the wrapper empty, so later calls
    // treat it as having no geometry.
    nux_delete(&k);
    if (!Traits<Ob>::knotsInOrder(*w->compact)) {
        delete w->compact;
        w->compact = nullptr;
        return -1;
    }
    return 0;
}

template <class Ob>
int write_ob(void* obj, void* stream)
{
    Ob* w = as<Ob>(obj);
    // The flag follows the converted object rather than the compact one, so a conversion that
    // gives nothing is stored as an empty wrapper and read_ob does not wait for an object.
    void* k = (w && w->compact) ? Traits<Ob>::toKernel(*w->compact) : nullptr;
    const int flag = k ? 1 : 0;
    nux_fwrite_ints(&flag, 1, stream);
    if (k) {
        nux_write(k, stream);
        nux_delete(&k);
    }
    return 0;
}

template <class Ob>
int size_ob(void* obj)
{
    Ob* w = as<Ob>(obj);
    if (!w || !w->compact)
        return static_cast<int>(sizeof(Ob));
    using C = typename Traits<Ob>::Compact;
    int s = static_cast<int>(sizeof(Ob)) + static_cast<int>(sizeof(C));
    if (w->box)
        s += nux_box_size(w->box, Traits<Ob>::dim(*w->compact));
    // Eight bytes for each double, so 100 knots and coordinates add 800. The count comes from the
    // object's degrees and spans, not from its actual allocation.
    return s + 8 * Traits<Ob>::kernelDoubles(*w->compact);
}

template <class Ob>
nux_mmbox* box_ob(void* obj)
{
    Ob* w = as<Ob>(obj);
    if (!w || !w->compact || !w->compact->block)
        return nullptr;
    const int d = Traits<Ob>::dim(*w->compact);
    // The box is allocated once and refilled on every call, so it follows changes to the points.
    // It belongs to the wrapper and is freed by del_ob; callers must not free it.
    if (!w->box)
        w->box = nux_bld_mmbox(d);
    w->compact->getBoundingBox(w->box->min, w->box->max);
    return w->box;
}

template <class Ob>
int boxdel_ob(void* obj)
{
    Ob* w = as<Ob>(obj);
    // The wrapper's own box can stay, since box_ob fills it anew each time; only the compact
    // object has to be told that it changed.
    if (w && w->compact)
        w->compact->modified();
    return 0;
}

template <class Ob>
int box_get_ob(void* obj, double* min, double* max)
{
    nux_mmbox* b = nux_box(obj);
    if (!b)
        return -1;
    const int d = nux_dim(obj);
    // Either output may be null when just one corner is wanted. Each needs room for as many
    // doubles as the object has dimensions.
    for (int q = 0; q < d; ++q) {
        if (min)
            min[q] = b->min[q];
        if (max)
            max[q] = b->max[q];
    }
    return 0;
}

// Setting the box does nothing, because box_ob always derives it from the compact object.
int box_set_ob(void*, const double*, const double*) { return 0; }

template <class Ob>
int dim_ob(void* obj)
{
    Ob* w = as<Ob>(obj);
    return (w && w->compact) ? Traits<Ob>::dim(*w->compact) : 0;
}

// Applies p' = A p + t (A row-major 3 x 3) to the compact object's points.
void apply(nuxCompactSpline& s, const double* A, const double* t)
{
    // The matrix is stored by columns with the translation last. Row 0, column 1 of A goes from
    // A[1] to M[3], and t[2] ends up in M[11].
    krLinear::AffineMatrix m;
    double* M = m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            M[3 * c + r] = A[3 * r + c];
    for (int c = 0; c < 3; ++c)
        M[9 + c] = t[c];
    krNUX::transform(s, m);
}

void apply(nuxCompactSurface& s, const double* A, const double* t)
{
    // The layout is the same as for the spline; only the final transform differs.
    krLinear::AffineMatrix m;
    double* M = m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            M[3 * c + r] = A[3 * r + c];
    for (int c = 0; c < 3; ++c)
        M[9 + c] = t[c];
    krNUX::transform(s, m);
}

// affine_ob refuses whatever fails this test: the object needs a block and a dimension of 2 or 3
// for splines, 3 or 4 for surfaces.
bool transformable(const nuxCompactSpline& s) { return s.block && (s.dim == 2 || s.dim == 3); }
bool transformable(const nuxCompactSurface& s) { return s.block && (s.dim == 3 || s.dim == 4); }

template <class Ob>
int affine_ob(void* obj, const double* A, const double* t)
{
    Ob* w = as<Ob>(obj);
    // Transform, translate, scale and mirror all end here, so this is the one place that rejects
    // an empty or unsuitable object. They can therefore prepare their matrices without testing for
    // it.
    if (!w || !w->compact || !transformable(*w->compact))
        return -1;
    apply(*w->compact, A, t);
    return 0;
}

template <class Ob>
int transform_ob(void* obj, double** rows)
{
    if (!rows || !rows[0] || !rows[1] || !rows[2] || !rows[3])
        return -1;
    // Control points are Cartesian: a projective matrix cannot be applied
    // to them.
    if (rows[3][0] != 0.0 || rows[3][1] != 0.0 || rows[3][2] != 0.0 || rows[3][3] != 1.0)
        return -1;
    // The rows act on column vectors, so the translation is the last entry of each of the first
    // three rows.
    const double A[9] = {rows[0][0], rows[0][1], rows[0][2], rows[1][0], rows[1][1],
                         rows[1][2], rows[2][0], rows[2][1], rows[2][2]};
    const double t[3] = {rows[0][3], rows[1][3], rows[2][3]};
    return affine_ob<Ob>(obj, A, t);
}

template <class Ob>
int translate_ob(void* obj, const double* vector)
{
    if (!vector)
        return -1;
    const double A[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const int d = dim_ob<Ob>(obj);
    // For a planar object the third component is not read, so the caller may pass just two
    // doubles. The same holds for the points and normals taken by scale_ob and mirror_ob.
    const double t[3] = {vector[0], vector[1], d > 2 ? vector[2] : 0.0};
    return affine_ob<Ob>(obj, A, t);
}

template <class Ob>
int scale_ob(void* obj, const double* point, double f)
{
    if (!point)
        return -1;
    const int d = dim_ob<Ob>(obj);
    const double P[3] = {point[0], point[1], d > 2 ? point[2] : 0.0};
    const double A[9] = {f, 0, 0, 0, f, 0, 0, 0, f};
    // This translation keeps the given point fixed. With the point at 10 and f = 3 it is -20, so
    // 10 maps to 30 - 20 = 10 and 11 maps to 13.
    const double t[3] = {P[0] * (1 - f), P[1] * (1 - f), P[2] * (1 - f)};
    return affine_ob<Ob>(obj, A, t);
}

template <class Ob>
int mirror_ob(void* obj, const double* point, const double* normal)
{
    if (!point || !normal)
        return -1;
    const int d = dim_ob<Ob>(obj);
    double n[3] = {normal[0], normal[1], d > 2 ? normal[2] : 0.0};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Written this way the test also turns away a NaN length, which len <= 0.0 would let through
    // to the division.
    if (!(len > 0.0))
        return -1;
    for (double& c : n)
        c /= len;
    const double P[3] = {point[0], point[1], d > 2 ? point[2] : 0.0};
    double A[9];
    // The reflection is the identity minus twice the product of the unit normal with itself,
    // followed by a shift of 2 * pn along the normal. For the plane z = 5 with normal (0, 0, 1), z
    // changes sign and 10 is added, so 7 goes to 3.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            A[3 * r + c] = (r == c ? 1.0 : 0.0) - 2.0 * n[r] * n[c];
    const double pn = P[0] * n[0] + P[1] * n[1] + P[2] * n[2];
    const double t[3] = {2.0 * pn * n[0], 2.0 * pn * n[1], 2.0 * pn * n[2]};
    return affine_ob<Ob>(obj, A, t);
}

template <class Ob>
int close_point_ob(void* obj, const double* point, double* param)
{
    Ob* w = as<Ob>(obj);
    if (!w || !w->compact)
        return 0;
    // The search runs on a temporary kernel object that is built and freed on every call, so many
    // queries on one object each pay for the conversion. On an empty wrapper param is not written.
    void* k = Traits<Ob>::toKernel(*w->compact);
    const int r = nux_close_point(k, point, param);
    nux_delete(&k);
    return r;
}

template <class Ob>
int point_on_ob(void* obj, const double* point, double tol, double* param)
{
    Ob* w = as<Ob>(obj);
    if (!w || !w->compact)
        return 0;
    // As in close_point_ob, a converted copy answers the question and is freed before returning.
    void* k = Traits<Ob>::toKernel(*w->compact);
    const int r = nux_point_on(k, point, tol, param);
    nux_delete(&k);
    return r;
}

// These are constant answers for slots the wrappers do not implement. zero_ob stands in for both
// the check and the count slot, so a check through the class record reports 0 whatever the object
// holds.
int zero_ob(void*) { return 0; }
void* null_ob(void*) { return nullptr; }
void* null_index(void*, int) { return nullptr; }
int compare_ob(void*, void*) { return -5; }
int check_print_ob(void*, int) { return 0; }
int active1_ob(void*, double) { return 0; }
int count1_ob(void*) { return 0; }
int vector1_ob(void*, double*) { return 0; }
int count2_ob(void*, int*, int*) { return 0; }
int vector2_ob(void*, double*, double*) { return 0; }
void* divide_ob(void*, double) { return nullptr; }
void* onetwo_ob(void*, double, int) { return nullptr; }
int active2_ob(void*, double, double) { return 0; }

int srf_display(void* obj)
{
    auto* w = as<nux_compact_surface_ob>(obj);
    if (!w || !w->compact)
        return 0;
    nux_surface* k = w->compact->toNUX();
    // The conversion can give null, in which case nothing is displayed and the result is 0.
    const int r = k ? nux_display_srf(k) : 0;
    nux_delete(&k);
    return r;
}

int bs_display(void* obj)
{
    auto* w = as<nux_compact_spline_ob>(obj);
    if (!w || !w->compact)
        return 0;
    nux_spline* k = w->compact->toNUX();
    const int r = k ? nux_display_bs(k) : 0;
    nux_delete(&k);
    return r;
}

int srf_domain(void* obj, double* out)
{
    auto* w = as<nux_compact_surface_ob>(obj);
    if (!out)
        return -1;
    // The order is both lower bounds, then both upper bounds: u from 0 to 2 and v from 5 to 6 come
    // out as 0, 5, 2, 6. An empty wrapper gives four zeros.
    out[0] = out[1] = out[2] = out[3] = 0.0;
    if (w && w->compact && w->compact->block) {
        w->compact->getUDomain(out[0], out[2]);
        w->compact->getVDomain(out[1], out[3]);
    }
    return 0;
}

int bs_domain(void* obj, double* out)
{
    auto* w = as<nux_compact_spline_ob>(obj);
    if (!out)
        return -1;
    out[0] = out[1] = 0.0;
    if (w && w->compact && w->compact->block)
        w->compact->getDomain(out[0], out[1]);
    return 0;
}

// Quadrant codes 1 to 4 as sides (above or below) in u and v.
bool quadrant_sides(int quadrant, bool& su, bool& sv)
{
    switch (quadrant) {
    case 1:
        su = true, sv = true;
        return true;
    case 2:
        su = false, sv = true;
        return true;
    case 3:
        su = false, sv = false;
        return true;
    case 4:
        su = true, sv = false;
        return true;
    default:
        // Both sides are left unset here, so callers must test the result before using them.
        return false;
    }
}

int srf_eval(double u, double v, void* obj, int quadrant, int nder, double** out)
{
    auto* w = as<nux_compact_surface_ob>(obj);
    bool su, sv;
    // An empty wrapper or a quadrant outside 1 to 4 leaves out untouched.
    if (!w || !w->compact || !quadrant_sides(quadrant, su, sv))
        return 0;
    w->compact->eval_n(u, v, su, sv, out, nder);
    return 0;
}

int bs_eval(double t, void* obj, int side, int nder, double** out)
{
    auto* w = as<nux_compact_spline_ob>(obj);
    if (!w || !w->compact)
        return 0;
    // A side of 0 counts as above; only negative values evaluate from below.
    w->compact->eval_n(t, side >= 0, out, nder);
    return 0;
}

template <class Ob>
void fill_common(NUX_CLASS_RECORD& r)
{
    // Fills the slots that are alike for curves and surfaces. The two register functions add the
    // name, the parent and the slots that depend on the number of parameters.
    r.check = zero_ob;
    r.check_print = check_print_ob;
    r.compare = compare_ob;
    r.copy = copy_ob<Ob>;
    r.create = create_ob<Ob>;
    r.del = del_ob<Ob>;
    r.print = print_ob<Ob>;
    r.read = read_ob<Ob>;
    r.write = write_ob<Ob>;
    r.next = null_ob;
    r.prev = null_ob;
    r.owner = null_ob;
    r.index = null_index;
    r.count = zero_ob;
    r.size = size_ob<Ob>;
    r.box = box_ob<Ob>;
    r.boxdel = boxdel_ob<Ob>;
    r.box_get = box_get_ob<Ob>;
    r.box_set = box_set_ob;
    r.dim = dim_ob<Ob>;
    r.mirror = mirror_ob<Ob>;
    r.scale = scale_ob<Ob>;
    r.transform = transform_ob<Ob>;
    r.translate = translate_ob<Ob>;
    r.close_point = close_point_ob<Ob>;
    r.point_on = point_on_ob<Ob>;
    r.divide = divide_ob;
    r.onetwo = onetwo_ob;
}

// The kernel's table stores the addresses of these records, so they must live as long as the
// program and cannot be locals of the register functions.
NUX_CLASS_RECORD compact_surface_record = {};
NUX_CLASS_RECORD compact_spline_record = {};

// ---- Evaluation cache ----

thread_local krNUX::nux_eval2_compact_surfaces t_cache = {};

int eval2_hook(double u, double v, void* obj, int quadrant, int nder, double** out, int* result)
{
    const krNUX::nux_eval2_compact_surfaces& c = t_cache;
    const nuxCompactSurface* s = nullptr;
    krNUX::nuxCompactSurfaceEval* ctx = nullptr;
    // A result of 0 means that the hook did not take the call, and *result is then untouched. A
    // result of 1 means that it did.
    if (!obj)
        return 0;
    // Surfaces are recognised by address alone. An entry must therefore be reset before its
    // surface or compact object is freed, or a new surface at the same address would be answered
    // with the old shape.
    if (obj == c.srf1 && c.compact1) {
        s = c.compact1;
        ctx = c.ctx1;
    } else if (obj == c.srf2 && c.compact2) {
        s = c.compact2;
        ctx = c.ctx2;
    } else {
        return 0;
    }
    *result = 0;
    bool su, sv;
    if (!quadrant_sides(quadrant, su, sv))
        return 1;
    // The context is optional; without one the overload that needs none is used.
    if (ctx)
        s->eval_n(ctx, u, v, su, sv, out, nder);
    else
        s->eval_n(u, v, su, sv, out, nder);
    return 1;
}

} // namespace

extern "C" {

// Defining the kernel's hook pointer with this value puts the hook in place from program start,
// without any call to install it.
nux_eval2_hook_fn nux_eval2_hook = &eval2_hook;

NUX_OPS_TABLE* nux__register_COMPACT_SURFACE_ID(NUX_OPS_TABLE* table)
{
    // The record is static and filled in place, so registering again writes the same values and
    // the table entry stays valid.
    NUX_CLASS_RECORD& r = compact_surface_record;
    r.parent = NUX_POB2_ID;
    r.name = "NUX_COMPACT_SURFACE";
    r.obj_size = static_cast<int>(sizeof(nux_compact_surface_ob));
    r.messages = nullptr;
    r.domain_dim = 2;
    fill_common<nux_compact_surface_ob>(r);
    r.display = srf_display;
    r.domain = srf_domain;
    r.active2 = active2_ob;
    r.eval.eval2 = srf_eval;
    r.span_count.count2 = count2_ob;
    r.span_vector.vector2 = vector2_ob;
    table[NUX_COMPACT_SURFACE_ID] = &r;
    return table;
}

NUX_OPS_TABLE* nux__register_COMPACT_SPLINE_ID(NUX_OPS_TABLE* table)
{
    // Mirrors the surface registration with one parameter: domain_dim is 1 and the slots of the
    // one-parameter kind are set.
    NUX_CLASS_RECORD& r = compact_spline_record;
    r.parent = NUX_POB1_ID;
    r.name = "NUX_COMPACT_SPLINE";
    r.obj_size = static_cast<int>(sizeof(nux_compact_spline_ob));
    r.messages = nullptr;
    r.domain_dim = 1;
    fill_common<nux_compact_spline_ob>(r);
    r.display = bs_display;
    r.domain = bs_domain;
    r.active = active1_ob;
    r.eval.eval1 = bs_eval;
    r.span_count.count1 = count1_ob;
    r.span_vector.vector1 = vector1_ob;
    table[NUX_COMPACT_SPLINE_ID] = &r;
    return table;
}

} // extern "C"

namespace krNUX {

void nux_eval2_compact_srf_reset()
{
    // The contexts are handed back before the entry is wiped, because the cache may hold the last
    // pointers to them. Only the calling thread's cache is touched.
    returnSurfaceEvalCtx(t_cache.ctx1);
    returnSurfaceEvalCtx(t_cache.ctx2);
    t_cache = {};
}

void nux_eval2_compact_srf_set(const nux_surface* s, const nuxCompactSurface* c)
{
    // The reset returns the contexts of the previous entry and leaves the second slot empty. The
    // cache keeps plain pointers, so the caller must keep both objects alive until the next reset.
    nux_eval2_compact_srf_reset();
    t_cache.srf1 = s;
    t_cache.compact1 = c;
    t_cache.ctx1 = getSurfaceEvalCtx(c);
}

void nux_eval2_compact_srf_set(const nux_surface* s1, const nuxCompactSurface* c1, const nux_surface* s2,
                               const nuxCompactSurface* c2)
{
    nux_eval2_compact_srf_reset();
    t_cache.srf1 = s1;
    t_cache.compact1 = c1;
    t_cache.ctx1 = getSurfaceEvalCtx(c1);
    t_cache.srf2 = s2;
    t_cache.compact2 = c2;
    t_cache.ctx2 = getSurfaceEvalCtx(c2);
}

void nux_eval2_compact_srf_set(nux_eval2_compact_surfaces& record)
{
    nux_eval2_compact_srf_reset();
    // The cache takes the record with its contexts instead of fetching new ones, and the next
    // reset will return them. The caller must not return them as well.
    t_cache = record;
}

nux_eval2_compact_surfaces nux_eval2_compact_srf_get(bool clear)
{
    nux_eval2_compact_surfaces copy = t_cache;
    // Clearing does not return the contexts: they pass to the copy, which can be put back later
    // with the overload that takes a record. Without clearing, copy and cache share them, and the
    // copy's contexts must not be used after the next reset.
    if (clear)
        t_cache = {};
    return copy;
}

} // namespace krNUX
