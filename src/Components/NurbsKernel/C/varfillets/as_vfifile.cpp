// Replay files of the variable fillet and of its true-up: a plain sequence
// of stored kernel objects, numbers carried by one-point control-point
// lists. Readers refuse anything the format does not hold and free what
// they read before refusing.
#include "NurbsKernel/C/varfillets/as_vfi.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"

namespace {

// Closes the stream whichever way a function returns. A null or empty path or a failed open leaves
// f null, so callers test f; copying is barred, since two owners would close one stream twice.
struct vfifile_file {
    FILE *f;
    vfifile_file(const char *path, const char *mode) : f(path && *path ? std::fopen(path, mode) : nullptr) {}
    ~vfifile_file()
    {
        if (f)
            std::fclose(f);
    }
    vfifile_file(const vfifile_file &) = delete;
    vfifile_file &operator=(const vfifile_file &) = delete;
};

bool vfifile_put_numbers(FILE *f, const double *x, int dim)
{
    NUX_CP_LIST *l = nux_bld_cpl(nullptr, nullptr, 1, dim);
    if (!l)
        return false;
    for (int i = 0; i < dim; ++i)
        l->cp1->P[i] = x[i];
    const bool ok = nux_write(l, f) == 0;
    nux_delete(&l);
    return ok;
}

// The numbers of a one-point list of the given dimension (0: 1 or 2), or false.
bool vfifile_numbers(void *obj, int dim, double *x, int *got)
{
    // x needs room for dim values, or two when dim is 0. The finite test matters to callers, whose
    // range checks on counts would let NaN through; on false x may be partly filled.
    if (!obj || nux_id_object(obj) != NUX_CP_LIST_ID)
        return false;
    NUX_CP_LIST *l = static_cast<NUX_CP_LIST *>(obj);
    if (l->n != 1 || !l->cp1 || !l->cp1->P || (dim ? l->dim != dim : (l->dim != 1 && l->dim != 2)))
        return false;
    for (int i = 0; i < l->dim; ++i) {
        if (!std::isfinite(l->cp1->P[i]))
            return false;
        x[i] = l->cp1->P[i];
    }
    if (got)
        *got = l->dim;
    return true;
}

// A stored whole number read back by truncation; false beyond int range.
bool vfifile_int(double x, int *out)
{
    // The test is written negated so that NaN fails it too. Writers add 0.001 to whole numbers, so
    // a slight loss in storage still truncates to the right value: 3.001 gives 3.
    if (!(std::fabs(x) < 1e9))
        return false;
    *out = (int)std::trunc(x);
    return true;
}

bool vfifile_is(void *obj, int a, int b = -1)
{
    const int id = obj ? nux_id_object(obj) : 0;
    return id && (id == a || id == b);
}

void vfifile_drop(void *obj)
{
    if (obj)
        nux_delete(&obj);
}

// First place of obj in the ring from first: edge index and slot.
void vfifile_first(as_vfi_ve *first, void *obj, int *index, int *slot)
{
    int i = 0;
    as_vfi_ve *v = first;
    do {
        if (v->obj1 == obj) {
            *index = i, *slot = 0;
            return;
        }
        if (v->obj2 == obj) {
            *index = i, *slot = 1;
            return;
        }
        v = v->next;
        ++i;
    } while (v != first);
    *index = -1, *slot = 0;
}

// An object is written in full only at its first place in the ring; later places get an index and
// slot pair. If edge 1 has the same obj1 as edge 0, it stores 0.001 and 0.001. This keeps sharing
// between edges intact when read back.
bool vfifile_put_obj(FILE *f, as_vfi_ve *first, void *obj, int index, int slot)
{
    int i, s;
    vfifile_first(first, obj, &i, &s);
    nux_prstrf("from ve_obj_index: venum = %d aorb = %d\n", i, s);
    if (i == index && s == slot)
        return nux_write(obj, f) == 0;
    const double ref[2] = {i + 0.001, s + 0.001};
    return vfifile_put_numbers(f, ref, 2);
}

// A side object read back: the object itself, or the one a reference names
// among the edges read so far (own: the current edge's obj1).
void *vfifile_get_obj(FILE *f, const std::vector<as_vfi_ve *> &read, void *own1)
{
    void *o = nux_read(f);
    if (vfifile_is(o, NUX_SURFACE_ID, NUX_FACE_ID))
        return o;
    double x[2];
    const bool ref = vfifile_numbers(o, 2, x, nullptr);
    vfifile_drop(o);
    if (!ref || x[0] < 0.0 || x[0] > 1e9)
        return nullptr;
    const size_t i = (size_t)std::trunc(x[0]);
    int s = -1;
    if (!vfifile_int(x[1], &s) || (s != 0 && s != 1))
        return nullptr;
    if (i < read.size())
        return s == 0 ? read[i]->obj1 : read[i]->obj2;
    // An edge may refer to itself only when its obj2 is its own obj1. While obj1 is being read
    // own1 is null, so such a reference is refused, as is one to a later edge.
    if (i == read.size() && s == 0)
        return own1;
    return nullptr;
}

// Splines do not pass here; an object of another kind is freed and counts as a failed read.
NUX_CURVE *vfifile_get_curve(FILE *f)
{
    void *o = nux_read(f);
    if (vfifile_is(o, NUX_CURVE_ID))
        return static_cast<NUX_CURVE *>(o);
    vfifile_drop(o);
    return nullptr;
}

// Objects read for a fillet input that fails later: each distinct object once.
struct vfifile_partial {
    std::vector<void *> objs;
    // References make the same object turn up for several edges, and entering it twice would make
    // drop delete it twice.
    void add(void *o)
    {
        for (void *p : objs)
            if (p == o)
                return;
        objs.push_back(o);
    }
    void drop()
    {
        for (void *o : objs)
            vfifile_drop(o);
        objs.clear();
    }
};

} // namespace

extern "C" {

// File order, which the reader repeats: six head numbers, the law, then per edge four numbers,
// obj1, obj2, the spine curve and those parameter curves that exist. After a failed write ok
// blocks further writing and the result is -1, with the started file left behind.
int as_vfi_write_input_to_file(const char *path, as_vfi_ve *first, NUX_CURVE *law, int opt_a, int opt_b,
                               double val1, double val2, double val3)
{
    if (!first || !law)
        return -1;
    int n = 0;
    as_vfi_ve *v = first;
    do {
        ++n;
        v = v->next;
    } while (v != first);
    vfifile_file F(path, "wb");
    if (!F.f)
        return -1;
    const double head[6] = {n + 0.001, opt_a + 0.001, opt_b + 0.001, val1, val2, val3};
    bool ok = vfifile_put_numbers(F.f, head, 6) && nux_write(law, F.f) == 0;
    int i = 0;
    v = first;
    do {
        // Sides are stored plus one so that -1 stays a positive number: it becomes 0.001,
        // truncates to 0 and reads back as -1. The last two numbers tell the reader whether a
        // parameter curve follows.
        const double nums[4] = {v->side1 + 1.001, v->side2 + 1.001, v->uv1_crv ? 1.001 : 0.001,
                                v->uv2_crv ? 1.001 : 0.001};
        ok = ok && vfifile_put_numbers(F.f, nums, 4) && vfifile_put_obj(F.f, first, v->obj1, i, 0) &&
             vfifile_put_obj(F.f, first, v->obj2, i, 1) && v->crv && nux_write(v->crv, F.f) == 0 &&
             (!v->uv1_crv || nux_write(v->uv1_crv, F.f) == 0) && (!v->uv2_crv || nux_write(v->uv2_crv, F.f) == 0);
        v = v->next;
        ++i;
    } while (v != first);
    return ok ? 0 : -1;
}

// On failure *first and *law stay null, the other outputs are not written and what was read is
// freed. A stored count of 0 gives success with *first null.
int as_vfi_read_input_from_file(const char *path, as_vfi_ve **first, NUX_CURVE **law, int *opt_a, int *opt_b,
                                double *val1, double *val2, double *val3)
{
    *first = nullptr;
    *law = nullptr;
    vfifile_file F(path, "rb");
    if (!F.f)
        return -1;
    void *h = nux_read(F.f);
    double x[6];
    const bool hok = vfifile_numbers(h, 6, x, nullptr);
    vfifile_drop(h);
    int oa = 0, ob = 0;
    if (!hok || x[0] < 0.0 || x[0] > 1e9 || !vfifile_int(x[1], &oa) || !vfifile_int(x[2], &ob))
        return -1;
    const long n = (long)std::trunc(x[0]);
    NUX_CURVE *lw = vfifile_get_curve(F.f);
    if (!lw)
        return -1;
    std::vector<as_vfi_ve *> read;
    vfifile_partial objs;
    as_vfi_ve *ring = nullptr;
    bool ok = true;
    for (long k = 0; k < n && ok; ++k) {
        void *o = nux_read(F.f);
        double s[4];
        ok = vfifile_numbers(o, 4, s, nullptr);
        vfifile_drop(o);
        void *o1 = ok ? vfifile_get_obj(F.f, read, nullptr) : nullptr;
        ok = ok && o1;
        // o1 and o2 are noted as soon as they are read, so a failure further on in the same edge
        // still frees them.
        if (o1)
            objs.add(o1);
        void *o2 = ok ? vfifile_get_obj(F.f, read, o1) : nullptr;
        ok = ok && o2;
        if (o2)
            objs.add(o2);
        int sel1 = 0, sel2 = 0;
        ok = ok && vfifile_int(s[0], &sel1) && vfifile_int(s[1], &sel2);
        NUX_CURVE *c = ok ? vfifile_get_curve(F.f) : nullptr;
        // A parameter curve is read only when its flag is set and the reads before it came
        // through, which keeps the reader in step with the file.
        NUX_CURVE *c1 = ok && c && std::trunc(s[2]) >= 1.0 ? vfifile_get_curve(F.f) : nullptr;
        NUX_CURVE *c2 = ok && c && (std::trunc(s[2]) < 1.0 || c1) && std::trunc(s[3]) >= 1.0
                            ? vfifile_get_curve(F.f)
                            : nullptr;
        ok = ok && c && (std::trunc(s[2]) < 1.0 || c1) && (std::trunc(s[3]) < 1.0 || c2);
        if (!ok) {
            // These curves are not part of an edge yet, so freeing the ring would not reach them.
            vfifile_drop(c);
            vfifile_drop(c1);
            vfifile_drop(c2);
            break;
        }
        // Appending after ring->prev keeps the ring's order equal to the order in read, which the
        // stored references count by.
        as_vfi_ve *ve = as_vfi_ve_bld(ring ? ring->prev : nullptr, o1, o2, sel1 - 1, sel2 - 1, c, c1, c2);
        if (!ring)
            ring = ve;
        read.push_back(ve);
    }
    if (!ok) {
        // The edges go before the side objects they point at, and those are then freed once each
        // from objs.
        as_vfi_db_ve_loop(&ring, 0);
        objs.drop();
        vfifile_drop(lw);
        return -1;
    }
    *first = ring;
    *law = lw;
    *opt_a = oa;
    *opt_b = ob;
    *val1 = x[3];
    *val2 = x[4];
    *val3 = x[5];
    return 0;
}

// The dimension of the number list, 1 or 2, tells the reader whether a second fillet follows;
// without fillet2, the arguments c2, pcrv2 and rail2 are ignored.
int as_vfi_true_up_write_input(const char *path, void *fillet1, void *fillet2, void *base, void *pcrv1, void *pcrv2,
                               void *rail1, void *rail2, double c1, double c2)
{
    const bool two = fillet2 != nullptr;
    if (!base || !fillet1 || !pcrv1 || !rail1 || (two && (!pcrv2 || !rail2)))
        return -1;
    vfifile_file F(path, "wb");
    if (!F.f)
        return -1;
    const double c[2] = {c1, c2};
    bool ok = nux_write(base, F.f) == 0 && nux_write(fillet1, F.f) == 0 && nux_write(pcrv1, F.f) == 0 &&
              nux_write(rail1, F.f) == 0 && vfifile_put_numbers(F.f, c, two ? 2 : 1);
    if (two)
        ok = ok && nux_write(fillet2, F.f) == 0 && nux_write(pcrv2, F.f) == 0 && nux_write(rail2, F.f) == 0;
    return ok ? 0 : -1;
}

int as_vfi_true_up_read_input(const char *path, void **fillet1, void **fillet2, void **base, void **pcrv1,
                              void **pcrv2, void **rail1, void **rail2, double *c1, double *c2)
{
    *fillet1 = *fillet2 = *base = *pcrv1 = *pcrv2 = *rail1 = *rail2 = nullptr;
    *c1 = *c2 = 0.0;
    vfifile_file F(path, "rb");
    if (!F.f)
        return -1;
    void *o[7] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    auto fail = [&o]() {
        for (void *&p : o)
            vfifile_drop(p);
        return -1;
    };
    // base, fillet 1, pcrv 1, rail 1; fillet 2, pcrv 2, rail 2
    auto get = [&](int i) {
        // The object is stored before its kind is checked, so fail also frees the one that did not
        // fit.
        o[i] = nux_read(F.f);
        return i == 0 || i == 1 || i == 4 ? vfifile_is(o[i], NUX_SURFACE_ID, NUX_FACE_ID)
                                              : vfifile_is(o[i], NUX_CURVE_ID, NUX_SPLINE_ID);
    };
    if (!get(0) || !get(1) || !get(2) || !get(3))
        return fail();
    void *l = nux_read(F.f);
    double x[2] = {0.0, 0.0};
    int dim = 0;
    const bool lok = vfifile_numbers(l, 0, x, &dim);
    vfifile_drop(l);
    if (!lok)
        return fail();
    // With one fillet, entries 4 to 6 stay null and *c2 comes back as 0.
    if (dim == 2 && (!get(4) || !get(5) || !get(6)))
        return fail();
    *base = o[0];
    *fillet1 = o[1];
    *pcrv1 = o[2];
    *rail1 = o[3];
    *fillet2 = o[4];
    *pcrv2 = o[5];
    *rail2 = o[6];
    *c1 = x[0];
    *c2 = dim == 2 ? x[1] : 0.0;
    return 0;
}

} // extern "C"
