// Triangle meshes: records, builders, accessors, relabelling, parameter
// space queries, and the four mesh classes.
#include "NurbsKernel/C/mesh/nux_mesh.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "NurbsKernel/C/curves/nux_bsclass.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_mat.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

// ---- Packed fields ----

uint32_t mesh_get(uint32_t w, int shift, int bits) { return (w >> shift) & ((1u << bits) - 1u); }
// Values wider than the field lose their high bits instead of spilling into the neighbouring
// fields. The width must stay below 32, since the mask is built by shifting a 32-bit one. For
// shift 16 and 2 bits the mask is 3 << 16, so storing 2 sets bit 17 and clears bit 16.
void mesh_set(uint32_t &w, int shift, int bits, uint32_t v)
{
    const uint32_t mask = ((1u << bits) - 1u) << shift;
    w = (w & ~mask) | ((v << shift) & mask);
}

// Layout of a vertex's packed word: bits 0-15 edge count, 16-17 type, 18-20 singular, 21-22
// on_seam, 23 flag. Type 0 is a free point, 1 a point on a one-parameter object, 2 a point on a
// two-parameter object. The setters elsewhere repeat these shifts as plain numbers, so a layout
// change must reach them too.
int mv_edgecnt(const NUX_MESHVERTEX *v) { return static_cast<int>(mesh_get(v->packed, 0, 16)); }
int mv_type(const NUX_MESHVERTEX *v) { return static_cast<int>(mesh_get(v->packed, 16, 2)); }
int mv_singular(const NUX_MESHVERTEX *v) { return static_cast<int>(mesh_get(v->packed, 18, 3)); }
int mv_on_seam(const NUX_MESHVERTEX *v) { return static_cast<int>(mesh_get(v->packed, 21, 2)); }
int mv_flag(const NUX_MESHVERTEX *v) { return static_cast<int>(mesh_get(v->packed, 23, 1)); }
// Changes the count alone. The array capacity is derived from the count, so this must go with a
// matching change of the edge array.
void mv_set_edgecnt(NUX_MESHVERTEX *v, int n) { mesh_set(v->packed, 0, 16, static_cast<uint32_t>(n)); }

// The low 16 bits hold the face count, with the same tie to the array capacity as a vertex's edge
// count.
int me_facecnt(const NUX_MESHEDGE *e) { return static_cast<int>(mesh_get(e->packed, 0, 16)); }
void me_set_facecnt(NUX_MESHEDGE *e, int n) { mesh_set(e->packed, 0, 16, static_cast<uint32_t>(n)); }
int me_bit(const NUX_MESHEDGE *e, int shift, int bits = 1) { return static_cast<int>(mesh_get(e->packed, shift, bits)); }
// Bit positions above the face count. ME_AT_END0 and ME_AT_END1 are two bits wide and must be read
// with bits = 2; the others are single bits.
enum { ME_RADIAL = 16, ME_ON_TEDGE = 17, ME_AT_END0 = 18, ME_AT_END1 = 20, ME_TAN0 = 22, ME_TAN1 = 23, ME_FLAG = 24 };

// Bits 0-2 hold the reverse mark of edges 0-2, bit 3 the flag.
int mf_rev(const NUX_MESHFACE *f, int k) { return static_cast<int>((f->flags >> k) & 1u); }
int mf_flag(const NUX_MESHFACE *f) { return static_cast<int>((f->flags >> 3) & 1u); }

// A free vertex is allocated without the tail of the record that starts at object. Code must
// therefore test the type before it reads object or anything stored after it.
const int kMvFreeSize = static_cast<int>(offsetof(NUX_MESHVERTEX, object));
const int kMvFullSize = static_cast<int>(sizeof(NUX_MESHVERTEX));
// Freeing needs the size used at allocation, and the type is what records it. A type may move
// between 1 and 2, but a change to or from 0 would give the wrong size.
int mv_record_size(const NUX_MESHVERTEX *v) { return mv_type(v) ? kMvFullSize : kMvFreeSize; }

// No capacity is stored anywhere: it is recomputed from the count. Each array must therefore be
// allocated, grown and freed at exactly this length.
int mesh_cap(int n, int chunk) { return n > 0 ? nux_dynamic_array_length(n, chunk) : 0; }

template <class T> T **mesh_ptr_array(int cap)
{
    // The slots are nulled so that one not yet filled can be recognised, as in the copies, whose
    // arrays start out empty.
    T **a = static_cast<T **>(nux_al_mem(static_cast<int>(sizeof(T *)) * cap));
    for (int i = 0; i < cap; ++i)
        a[i] = nullptr;
    return a;
}

template <class T> void mesh_free_array(T ***arr, int cap)
{
    // The capacity passed in must be the one the array was allocated with, because the release
    // call is given the byte size.
    if (*arr) {
        void *p = *arr;
        nux_dal_mem(&p, static_cast<int>(sizeof(T *)) * cap);
        *arr = nullptr;
    }
}

// Appends x to an array of count entries whose capacity is the chunk
// multiple of count; a full array grows by one chunk.
template <class T> void mesh_array_push(T ***arr, int count, int chunk, T *x)
{
    // With chunk 8, a count of 8 gives capacity 8, so the array is full and moves to 16 slots; a
    // count of 9 gives 16 and has room. A count of 0 gives capacity 0, which makes the first push
    // allocate. The caller must store count + 1 afterwards, or the next capacity comes out wrong.
    const int cap = mesh_cap(count, chunk);
    if (count == cap) {
        T **more = mesh_ptr_array<T>(cap + chunk);
        if (*arr)
            std::memcpy(more, *arr, sizeof(T *) * static_cast<size_t>(count));
        mesh_free_array(arr, cap);
        *arr = more;
    }
    (*arr)[count] = x;
}

// Removes the entry at i from an array of count entries; returns the new
// count. The capacity keeps following the count.
template <class T> int mesh_array_remove(T ***arr, int count, int chunk, int i)
{
    // The caller must store the returned count, since the next capacity is computed from it.
    const int cap = mesh_cap(count, chunk), n = count - 1;
    // An empty list has a null array, not an empty allocation; the vertex and edge checks insist
    // on this.
    if (n == 0) {
        mesh_free_array(arr, cap);
        return 0;
    }
    // The new count is a multiple of the chunk, so its derived capacity is one chunk smaller than
    // the present array. Going from 9 to 8 entries with chunk 8 moves from 16 slots to 8. Without
    // this move the later release would be given the wrong size.
    if (n % chunk == 0) {
        T **exact = mesh_ptr_array<T>(n);
        for (int j = 0, k = 0; j < count; ++j)
            if (j != i)
                exact[k++] = (*arr)[j];
        mesh_free_array(arr, cap);
        *arr = exact;
        return n;
    }
    // Here the capacity stays the same, so the entries shift down in place, keep their order, and
    // the vacated last slot is nulled.
    for (int j = i; j < n; ++j)
        (*arr)[j] = (*arr)[j + 1];
    (*arr)[n] = nullptr;
    return n;
}

// The ring is circular: the first element's prev is the last one, so appending needs no walk. The
// links of x are overwritten, so x must not be in another ring at the time.
template <class T> void mesh_ring_append(T **first, T *x)
{
    if (!*first) {
        x->next = x->prev = x;
        *first = x;
        return;
    }
    // Read before the first element's prev is redirected to x; afterwards the old last element
    // could not be found this way.
    T *last = (*first)->prev;
    x->prev = last;
    x->next = *first;
    last->next = x;
    (*first)->prev = x;
}

// Takes x out of its ring, joining its neighbours.
template <class T> void mesh_ring_leave(T *x)
{
    // A neighbour is changed only if it still points back at x, so links that have already been
    // cut or redirected are left as they are. In a ring of two, x and y, these two statements
    // leave y linked to itself in both directions.
    if (x->prev && x->prev != x && x->prev->next == x)
        x->prev->next = x->next != x ? x->next : nullptr;
    if (x->next && x->next != x && x->next->prev == x)
        x->next->prev = x->prev != x ? x->prev : nullptr;
    // Linking x to itself makes it a valid ring of one, the same state the create functions leave.
    x->next = x->prev = x;
}

// Upper bound of 16,777,216 steps for a ring walk, so that a ring whose links never lead back to
// its start cannot hold the program forever.
const int kMeshRingMax = 1 << 24;

// Visits the elements in ring order. The walk ends on return to the first element, on an element
// linked to itself, on a null link or at the step limit. The callback cannot end it early; callers
// that want to stop keep a flag and ignore the remaining calls.
template <class T, class F> void mesh_each(T *first, F f)
{
    int n = 0;
    for (T *x = first; x && n < kMeshRingMax; ++n) {
        // Read before the callback runs, so the callback may change the links of x without
        // derailing the walk.
        T *nx = x->next;
        f(x);
        if (nx == first || nx == x)
            break;
        x = nx;
    }
}

template <class T> int mesh_ring_count(T *first)
{
    int n = 0;
    mesh_each(first, [&](T *) { ++n; });
    return n;
}

// The start and end of edge k of a face.
NUX_MESHVERTEX *mf_start(const NUX_MESHFACE *f, int k)
{
    // An edge can serve several faces, each walking it in its own direction. The reverse mark
    // selects the end: 0 starts at vertex[0], 1 starts at vertex[1]. mf_end picks the opposite
    // one.
    return f->edge[k] ? f->edge[k]->vertex[mf_rev(f, k)] : nullptr;
}
NUX_MESHVERTEX *mf_end(const NUX_MESHFACE *f, int k)
{
    return f->edge[k] ? f->edge[k]->vertex[1 - mf_rev(f, k)] : nullptr;
}

bool mesh_is(void *obj, int id) { return obj && nux_child(static_cast<unsigned>(nux_id_object(obj)), id); }

// (u, v) of a vertex on a trimming edge from its parameter-space curve.
bool mesh_te_uv(const NUX_MESHVERTEX *v, double *uv)
{
    // For a vertex on a trimming edge, param[0] is the parameter on the edge and param[1] the one
    // on the parameter-space curve, so param[1] is evaluated here.
    void *pedge = nux_index(v->object, 1);
    return pedge && nux_eval1_0(v->param[1], pedge, uv) >= 0;
}

// The face is two owners up from the trimming edge; null if either step has no owner.
void *mesh_face_of_te(void *te)
{
    void *b = nux_owner(te);
    return b ? nux_owner(b) : nullptr;
}

// The coordinate a singular side leaves undetermined takes the other
// vertex's value.
void mesh_singular_rule(int singular, double *uv, const double *other)
{
    // Values 1 (bottom) and 3 (top) leave u open, 2 (right) and 4 (left) leave v open. With
    // singular = 1, uv = (0.2, 0) and other = (0.7, 0.5) the result is (0.7, 0). Without this a
    // midpoint or triangle in parameter space would be skewed by a meaningless coordinate.
    if (singular == 1 || singular == 3)
        uv[0] = other[0];
    else if (singular == 2 || singular == 4)
        uv[1] = other[1];
}

double mesh_pedge_param(void *obj, double t)
{
    // A trimming edge's parameter-space curve parameter; t when unknown.
    NUX_TEDGE *te = static_cast<NUX_TEDGE *>(obj);
    double s = t;
    // A trimming edge that runs against its edge has the negated parameter there: t = 0.3 becomes
    // -0.3 before the lookup.
    const double e = te->revedge ? -t : t;
    // On failure s is set again, because the call may have written to it; the fallback is the
    // trimming edge's own t, not the negated value.
    if (rma_pedge_t_at_edge_t(obj, e, &s) != 0)
        s = t;
    return s;
}

} // namespace

extern "C" {

int nux_meshvertex_edgecnt(const NUX_MESHVERTEX *v) { return mv_edgecnt(v); }
int nux_meshvertex_type(const NUX_MESHVERTEX *v) { return mv_type(v); }
int nux_meshedge_facecnt(const NUX_MESHEDGE *e) { return me_facecnt(e); }
int nux_meshface_reverse(const NUX_MESHFACE *f, int k) { return mf_rev(f, k); }

int nux_dynamic_array_length(int n, int chunk)
{
    // Rounds n up to a multiple of chunk: 9 with chunk 8 gives (9 + 7) / 8 = 2 chunks, so 16,
    // while 8 gives 15 / 8 = 1 chunk, so 8. A chunk of zero or less means no rounding.
    if (chunk <= 0)
        return n;
    return ((n + chunk - 1) / chunk) * chunk;
}

// ---- Vertices ----

NUX_MESHVERTEX *nux_bld_meshvertex(const double *P)
{
    // Makes a free vertex of type 0. With a null P the coordinates stay at the zeros written by
    // mv_create.
    NUX_MESHVERTEX *v = static_cast<NUX_MESHVERTEX *>(nux_create(NUX_MESHVERTEX_ID));
    if (P)
        std::memcpy(v->coord, P, sizeof v->coord);
    return v;
}

// Allocates directly instead of going through mv_create, whose record is too short for object and
// the parameters. The type is set at once because the record's size is read back from it.
static NUX_MESHVERTEX *mesh_full_vertex(void *obj, int type, const double *P)
{
    NUX_MESHVERTEX *v = static_cast<NUX_MESHVERTEX *>(nux_al_mem(kMvFullSize));
    std::memset(v, 0, sizeof(NUX_MESHVERTEX));
    v->id = NUX_MESHVERTEX_ID;
    v->next = v->prev = v;
    mesh_set(v->packed, 16, 2, static_cast<uint32_t>(type));
    std::memcpy(v->coord, P, sizeof v->coord);
    v->object = obj;
    return v;
}

NUX_MESHVERTEX *nux_bld_meshvertex_one(void *obj, double t)
{
    // Starts at zero so that an object of lower dimension fills only its own coordinates: a planar
    // curve gives z = 0.
    double P[NUX_READ_MAX_DIM] = {0, 0, 0};
    if (!obj || nux_dim(obj) < 1 || nux_dim(obj) > NUX_READ_MAX_DIM || nux_eval1_0(t, obj, P) < 0)
        return nullptr;
    NUX_MESHVERTEX *v = mesh_full_vertex(obj, 1, P);
    // Both parameters get t. On a trimming edge the second is then replaced by the matching
    // parameter on its parameter-space curve, which mesh_te_uv relies on.
    v->param[0] = v->param[1] = t;
    if (nux_id_object(obj) == NUX_TEDGE_ID)
        v->param[1] = mesh_pedge_param(obj, t);
    return v;
}

NUX_MESHVERTEX *nux_bld_meshvertex_two(void *obj, double u, double v)
{
    double P[NUX_READ_MAX_DIM] = {0, 0, 0};
    // The evaluation comes before the allocation, so a failed one leaves nothing to release.
    if (!obj || nux_dim(obj) < 1 || nux_dim(obj) > NUX_READ_MAX_DIM || nux_eval2_0(u, v, obj, P) < 0)
        return nullptr;
    NUX_MESHVERTEX *x = mesh_full_vertex(obj, 2, P);
    x->param[0] = u;
    x->param[1] = v;
    return x;
}

int nux_get_meshvertex_coord(const NUX_MESHVERTEX *v, double *P)
{
    if (!v || !P)
        return -1;
    std::memcpy(P, v->coord, sizeof v->coord);
    return 0;
}

int nux_set_meshvertex_coord(const double *P, NUX_MESHVERTEX *v)
{
    if (!v)
        return -1;
    // A null P sets the origin; it does not leave the coordinates alone.
    for (int i = 0; i < 3; ++i)
        v->coord[i] = P ? P[i] : 0.0;
    // A vertex on an object is flagged once its coordinates are set from outside. The mirror,
    // scale, transform and translate functions come through here, so they raise the flag too. Free
    // vertices are never flagged here.
    if (mv_type(v))
        mesh_set(v->packed, 23, 1, 1);
    return 0;
}

int nux_get_meshvertex_object(const NUX_MESHVERTEX *v, void **obj, double *param)
{
    // A free vertex has no object field in its record, so the type test must come before the reads
    // below.
    if (!v || !obj || !param || mv_type(v) == 0)
        return -1;
    *obj = v->object;
    param[0] = v->param[0];
    param[1] = v->param[1];
    return 0;
}

int nux_set_meshvertex_object(void *obj, const double *param, NUX_MESHVERTEX *v)
{
    // Free vertices are refused because their shorter record has no room for an object.
    if (!v || !obj || !param || mv_type(v) == 0)
        return -1;
    int type;
    if (mesh_is(obj, NUX_POB1_ID))
        type = 1;
    else if (mesh_is(obj, NUX_POB2_ID))
        type = 2;
    else
        return -1;
    // Only the type, object and parameters change. The coordinates are not evaluated again, and
    // the singular, seam and flag bits stay as they were.
    mesh_set(v->packed, 16, 2, static_cast<uint32_t>(type));
    v->object = obj;
    v->param[0] = param[0];
    // param[1] is read only for a two-parameter object, so callers with a one-parameter object may
    // pass a single value.
    if (type == 2)
        v->param[1] = param[1];
    else if (nux_id_object(obj) == NUX_TEDGE_ID)
        v->param[1] = mesh_pedge_param(obj, param[0]);
    else
        v->param[1] = param[0];
    return 0;
}

int nux_get_meshvertex_label(const NUX_MESHVERTEX *v) { return v ? v->label : 0; }

// ---- Edges ----

NUX_MESHEDGE *nux_bld_meshedge(NUX_MESHVERTEX *start, NUX_MESHVERTEX *end)
{
    if (!start || !end)
        return nullptr;
    NUX_MESHEDGE *e = static_cast<NUX_MESHEDGE *>(nux_create(NUX_MESHEDGE_ID));
    e->vertex[0] = start;
    e->vertex[1] = end;
    // The edge is entered in the list of each end. A loop, with start equal to end, is entered
    // twice in the same list, which the deletion code and the vertex check expect. The count is
    // read afresh on each pass so that the second entry of a loop lands in the next slot.
    for (NUX_MESHVERTEX *v : {start, end}) {
        const int n = mv_edgecnt(v);
        mesh_array_push(&v->edge, n, 8, e);
        mv_set_edgecnt(v, n + 1);
    }
    return e;
}

NUX_MESHEDGE *nux_get_meshedge(const NUX_MESHVERTEX *v, const NUX_MESHVERTEX *w)
{
    if (!v || !w || !v->edge)
        return nullptr;
    // Either direction matches, so the caller must compare vertex[0] itself to learn which way the
    // edge runs. The scan goes backwards, so among several edges between the same two vertices the
    // one added last is found. Only the list of v is searched.
    for (int i = mv_edgecnt(v) - 1; i >= 0; --i) {
        NUX_MESHEDGE *e = v->edge[i];
        if (e && ((e->vertex[0] == v && e->vertex[1] == w) || (e->vertex[0] == w && e->vertex[1] == v)))
            return e;
    }
    return nullptr;
}

int nux_get_meshedge_vertex(const NUX_MESHEDGE *e, NUX_MESHVERTEX **start, NUX_MESHVERTEX **end)
{
    if (!e)
        return -1;
    // Each output is optional. The start may already have been written when a missing end makes
    // the call return -1.
    if (start) {
        if (!e->vertex[0])
            return -1;
        *start = e->vertex[0];
    }
    if (end) {
        if (!e->vertex[1])
            return -1;
        *end = e->vertex[1];
    }
    return 0;
}

int nux_get_meshedge_coord(const NUX_MESHEDGE *e, double *P0, double *P1)
{
    // Both output arrays are required: a null one makes the vertex call fail.
    if (!e || nux_get_meshvertex_coord(e->vertex[0], P0) != 0 || nux_get_meshvertex_coord(e->vertex[1], P1) != 0)
        return -1;
    return 0;
}

int nux_set_meshedge_coord(const double *P0, const double *P1, NUX_MESHEDGE *e)
{
    // The coordinates belong to the vertices, so this moves every edge and face that shares them.
    // A null point sets that end to the origin. If the second end fails, the first has already
    // moved.
    if (!e || nux_set_meshvertex_coord(P0, e->vertex[0]) != 0 || nux_set_meshvertex_coord(P1, e->vertex[1]) != 0)
        return -1;
    return 0;
}

int nux_get_meshedge_label(const NUX_MESHEDGE *e) { return e ? e->label : 0; }

int nux_get_meshedge_object(const NUX_MESHEDGE *e, void **obj0, double *param0, void **obj1, double *param1)
{
    // Succeeds only if both ends lie on objects; a single free end gives -1, possibly after the
    // outputs of the first end were written.
    if (!e || nux_get_meshvertex_object(e->vertex[0], obj0, param0) != 0 ||
        nux_get_meshvertex_object(e->vertex[1], obj1, param1) != 0)
        return -1;
    return 0;
}

int nux_get_meshedge_tangent(const NUX_MESHEDGE *e, double *T0, double *T1)
{
    // Both tangents point from their own end into the edge. Without a stored one, a third of the
    // chord is used: for A = (0,0,0) and B = (3,0,0), T0 is (1,0,0) and T1 is (-1,0,0).
    if (!e || !e->vertex[0] || !e->vertex[1])
        return -1;
    const double *A = e->vertex[0]->coord, *B = e->vertex[1]->coord;
    if (T0) {
        for (int i = 0; i < 3; ++i)
            T0[i] = me_bit(e, ME_TAN0) ? e->tangent[0][i] : (B[i] - A[i]) / 3.0;
    }
    if (T1) {
        for (int i = 0; i < 3; ++i)
            T1[i] = me_bit(e, ME_TAN1) ? e->tangent[1][i] : (A[i] - B[i]) / 3.0;
    }
    return 0;
}

int nux_get_meshedge_midpoint(const NUX_MESHEDGE *e, double *P, void **obj, double *param)
{
    // The result tells where the midpoint was taken: 2 on a two-parameter object, 1 on a
    // one-parameter object, 0 as the average of the two coordinates, -1 on failure. obj and param
    // are filled only for 1 and 2; with result 0 they may be untouched. Passing either as null
    // asks for the plain average.
    if (!e || !e->vertex[0] || !e->vertex[1] || !P)
        return -1;
    const NUX_MESHVERTEX *v[2] = {e->vertex[0], e->vertex[1]};
    if (obj && param && mv_type(v[0]) && mv_type(v[1])) {
        *obj = nullptr;
        // Working copies of object, parameters and type. The cases below rewrite them to bring
        // both ends onto one object, and the vertices themselves must not change.
        void *o[2] = {v[0]->object, v[1]->object};
        double p[2][2] = {{v[0]->param[0], v[0]->param[1]}, {v[1]->param[0], v[1]->param[1]}};
        int t[2] = {mv_type(v[0]), mv_type(v[1])};
        // One end on a curve and one on a surface or face. This can be resolved only if the curve
        // end lies on a trimming edge of the very face that holds the other end; it is then turned
        // into a (u, v) point on that face.
        if (t[0] != t[1]) {
            for (int k = 0; k < 2; ++k) {
                const int other = 1 - k;
                if (t[k] == 1 && t[other] == 2 && nux_id_object(o[k]) == NUX_TEDGE_ID &&
                    nux_id_object(o[other]) == NUX_FACE_ID && mesh_face_of_te(o[k]) == o[other]) {
                    double uv[2];
                    if (!mesh_te_uv(v[k], uv))
                        return -1;
                    // Done before uv is stored, with the other end supplying the coordinate that a
                    // singular side leaves open.
                    mesh_singular_rule(mv_singular(v[k]), uv, p[other]);
                    p[k][0] = uv[0];
                    p[k][1] = uv[1];
                    o[k] = o[other];
                    t[k] = 2;
                }
            }
            // The types still differ, so the ends have no common parameter space in which a
            // midpoint could be taken.
            if (t[0] != t[1])
                return -1;
        }
        if (t[0] == 1) {
            const bool both_te = nux_id_object(o[0]) == NUX_TEDGE_ID && nux_id_object(o[1]) == NUX_TEDGE_ID;
            const bool on_tedge = me_bit(e, ME_ON_TEDGE) != 0;
            const int at[2] = {me_bit(e, ME_AT_END0, 2), me_bit(e, ME_AT_END1, 2)};
            // The two ends cannot simply be averaged on one curve: either their objects differ, or
            // both are on trimming edges but the mesh edge is not marked as running along one.
            if (o[0] != o[1] || (both_te && !on_tedge)) {
                if (on_tedge || !both_te) {
                    // The mesh edge follows one curve, and exactly one of its vertices must be
                    // marked as sitting at that curve's end. That vertex may carry a neighbouring
                    // curve as its object, so it takes over the other vertex's object. With both
                    // or neither marked, the curve cannot be decided.
                    if ((at[0] != 0) == (at[1] != 0))
                        return -1;
                    const int k = at[0] ? 0 : 1;
                    o[k] = o[1 - k];
                } else {
                    // The mesh edge cuts across the face between two points of its trimming, so
                    // the midpoint is taken in the face's parameter space, not on a trimming
                    // curve. Both trimming edges must belong to the same face.
                    void *face = mesh_face_of_te(o[0]);
                    if (!face || face != mesh_face_of_te(o[1]))
                        return -1;
                    double uv0[2], uv1[2];
                    if (!mesh_te_uv(v[0], uv0) || !mesh_te_uv(v[1], uv1))
                        return -1;
                    // The copies let each singular rule read the other end's original uv, not a
                    // value the first rule has just altered.
                    double a[2] = {uv0[0], uv0[1]}, b[2] = {uv1[0], uv1[1]};
                    mesh_singular_rule(mv_singular(v[0]), a, uv1);
                    mesh_singular_rule(mv_singular(v[1]), b, uv0);
                    param[0] = 0.5 * (a[0] + b[0]);
                    param[1] = 0.5 * (a[1] + b[1]);
                    if (nux_eval2_0(param[0], param[1], face, P) < 0)
                        return -1;
                    *obj = face;
                    return 2;
                }
            }
            // Both ends marked at the same end of the curve would describe an edge of no length.
            if (at[0] != 0 && at[0] == at[1])
                return -1;
            for (int k = 0; k < 2; ++k)
                if (at[k]) {
                    // A marked end takes the domain limit, since its stored parameter may belong
                    // to another curve. On the domain 0 to 1, an unmarked end at 0.4 and an end
                    // with mark 2 give 0.4 and 1, so the midpoint is at 0.7.
                    double dom[2];
                    if (nux_domain(o[0], dom) != 0)
                        return -1;
                    p[k][0] = at[k] == 1 ? dom[0] : dom[1];
                }
            param[0] = 0.5 * (p[0][0] + p[1][0]);
            if (nux_eval1_0(param[0], o[0], P) < 0)
                return -1;
            *obj = o[0];
            return 1;
        }
        if (o[0] != o[1])
            return -1;
        // Same precaution as above: the rules change a and b while reading the untouched p.
        double a[2] = {p[0][0], p[0][1]}, b[2] = {p[1][0], p[1][1]};
        mesh_singular_rule(mv_singular(v[0]), a, p[1]);
        mesh_singular_rule(mv_singular(v[1]), b, p[0]);
        param[0] = 0.5 * (a[0] + b[0]);
        param[1] = 0.5 * (a[1] + b[1]);
        if (nux_eval2_0(param[0], param[1], o[0], P) < 0)
            return -1;
        *obj = o[0];
        return 2;
    }
    // At least one end is free, or the caller asked for no object, so only the straight average is
    // left.
    for (int i = 0; i < 3; ++i)
        P[i] = 0.5 * (v[0]->coord[i] + v[1]->coord[i]);
    return 0;
}

// ---- Faces ----

NUX_MESHFACE *nux_bld_meshface(NUX_MESHEDGE *e0, int r0, NUX_MESHEDGE *e1, int r1, NUX_MESHEDGE *e2, int r2)
{
    if (!e0 || !e1 || !e2)
        return nullptr;
    NUX_MESHFACE *f = static_cast<NUX_MESHFACE *>(nux_create(NUX_MESHFACE_ID));
    NUX_MESHEDGE *es[3] = {e0, e1, e2};
    const int rs[3] = {r0, r1, r2};
    // Edge k lies opposite vertex k: edge 0 runs from vertex 1 to vertex 2, edge 1 from 2 to 0 and
    // edge 2 from 0 to 1. That the edges really join up is not tested here; the face check reports
    // it. The face enters itself in each edge's list, which mf_delete later undoes.
    for (int k = 0; k < 3; ++k) {
        f->edge[k] = es[k];
        if (rs[k])
            f->flags |= 1u << k;
        const int n = me_facecnt(es[k]);
        mesh_array_push(&es[k]->face, n, 2, f);
        me_set_facecnt(es[k], n + 1);
    }
    return f;
}

int nux_get_meshface_edge(const NUX_MESHFACE *f, NUX_MESHEDGE **e0, int *r0, NUX_MESHEDGE **e1, int *r1,
                          NUX_MESHEDGE **e2, int *r2)
{
    if (!f)
        return -1;
    NUX_MESHEDGE **es[3] = {e0, e1, e2};
    int *rs[3] = {r0, r1, r2};
    // Null outputs are skipped. The edges are returned as they stand, so one can be null after its
    // edge was deleted.
    for (int k = 0; k < 3; ++k) {
        if (es[k])
            *es[k] = f->edge[k];
        if (rs[k])
            *rs[k] = mf_rev(f, k);
    }
    return 0;
}

int nux_get_meshface_vertex(const NUX_MESHFACE *f, NUX_MESHVERTEX **v0, NUX_MESHVERTEX **v1, NUX_MESHVERTEX **v2)
{
    if (!f || !f->edge[0] || !f->edge[2])
        return -1;
    // Vertex 0 is the start of edge 2, and vertices 1 and 2 are the two ends of edge 0. Edge 1 is
    // not consulted, so a face whose edges do not close still yields an answer.
    NUX_MESHVERTEX *a = mf_start(f, 2), *b = mf_start(f, 0), *c = mf_end(f, 0);
    if (!a || !b || !c)
        return -1;
    if (v0)
        *v0 = a;
    if (v1)
        *v1 = b;
    if (v2)
        *v2 = c;
    return 0;
}

int nux_get_meshface_coord(const NUX_MESHFACE *f, double *P0, double *P1, double *P2)
{
    NUX_MESHVERTEX *v[3];
    if (nux_get_meshface_vertex(f, &v[0], &v[1], &v[2]) != 0)
        return -1;
    // A null output skips that corner.
    double *P[3] = {P0, P1, P2};
    for (int k = 0; k < 3; ++k)
        if (P[k] && nux_get_meshvertex_coord(v[k], P[k]) != 0)
            return -1;
    return 0;
}

int nux_set_meshface_coord(const double *P0, const double *P1, const double *P2, NUX_MESHFACE *f)
{
    NUX_MESHVERTEX *v[3];
    if (nux_get_meshface_vertex(f, &v[0], &v[1], &v[2]) != 0)
        return -1;
    // Unlike in the getter, a null point here moves its corner to the origin. The corners are
    // shared, so the neighbouring faces move as well.
    const double *P[3] = {P0, P1, P2};
    for (int k = 0; k < 3; ++k)
        if (nux_set_meshvertex_coord(P[k], v[k]) != 0)
            return -1;
    return 0;
}

int nux_get_meshface_vertex_label(const NUX_MESHFACE *f, int *l0, int *l1, int *l2)
{
    NUX_MESHVERTEX *v[3];
    int *l[3] = {l0, l1, l2};
    if (nux_get_meshface_vertex(f, &v[0], &v[1], &v[2]) != 0) {
        // All requested labels are zeroed when the corners cannot be found, so the caller never
        // reads stale values.
        for (int *x : l)
            if (x)
                *x = 0;
        return -4;
    }
    // The edge that starts at vertex k: edge2, edge0, edge1.
    const int leaving[3] = {2, 0, 1};
    int vals[3];
    for (int k = 0; k < 3; ++k) {
        // A label turns negative when the edge leaving that vertex has more than one face. With
        // labels 4, 5, 6 and only edge 2 shared, the outputs are -4, 5, 6.
        vals[k] = v[k]->label;
        if (me_facecnt(f->edge[leaving[k]]) > 1)
            vals[k] = -vals[k];
        if (l[k])
            *l[k] = vals[k];
    }
    // An unlabelled vertex gives -1, -2 or -3 for corner 0, 1 or 2, and the highest corner wins if
    // several are unlabelled. The outputs have been written by then.
    if (vals[2] == 0)
        return -3;
    if (vals[1] == 0)
        return -2;
    if (vals[0] == 0)
        return -1;
    return 0;
}

int nux_get_meshface_label(const NUX_MESHFACE *f) { return f ? f->label : 0; }

int nux_get_meshface_normal(const NUX_MESHFACE *f, double *N0, double *N1, double *N2)
{
    if (!f)
        return -1;
    double *N[3] = {N0, N1, N2};
    // Vertex k: the edge leaving it and the edge arriving at it.
    const int leaving[3] = {2, 0, 1}, arriving[3] = {1, 2, 0};
    // The normal at a corner is the cross product of the two edge tangents leading away from it.
    // It is not normalised. For corners (0,0,0), (3,0,0), (0,3,0) without stored tangents, corner
    // 0 gives (1,0,0) x (0,1,0) = (0,0,1). Null outputs are skipped.
    for (int k = 0; k < 3; ++k) {
        if (!N[k])
            continue;
        const NUX_MESHEDGE *out = f->edge[leaving[k]], *in = f->edge[arriving[k]];
        if (!out || !in)
            return -1;
        double Tl[3], Ta[3], T0[3], T1[3];
        // The leaving edge's tangent at the face's start of it.
        if (nux_get_meshedge_tangent(out, T0, T1) != 0)
            return -1;
        std::memcpy(Tl, mf_rev(f, leaving[k]) ? T1 : T0, sizeof Tl);
        // The arriving edge's tangent at the face's end of it, pointing back.
        if (nux_get_meshedge_tangent(in, T0, T1) != 0)
            return -1;
        std::memcpy(Ta, mf_rev(f, arriving[k]) ? T0 : T1, sizeof Ta);
        nux_V_AxB(Tl, Ta, N[k]);
    }
    return 0;
}

int nux_reverse_meshface(NUX_MESHFACE *f)
{
    if (!f)
        return -1;
    // The marks are read first because the bits are rewritten in terms of the old order.
    const int r0 = mf_rev(f, 0), r1 = mf_rev(f, 1), r2 = mf_rev(f, 2);
    NUX_MESHEDGE *e1 = f->edge[1];
    // Walking the triangle backwards exchanges edges 1 and 2, so vertex 0 stays in place while
    // vertices 1 and 2 trade roles.
    f->edge[1] = f->edge[2];
    f->edge[2] = e1;
    f->flags &= ~7u;
    // Each mark is inverted and moves with its edge: bit 1 now belongs to the old edge 2 and bit 2
    // to the old edge 1. The flag in bit 3 is left out of the cleared mask and survives.
    f->flags |= (r0 ? 0u : 1u) | (r2 ? 0u : 2u) | (r1 ? 0u : 4u);
    return 0;
}

int rma_get_meshface_uv(const NUX_MESHFACE *f, void **srf, int *flip, double *uv0, double *uv1, double *uv2)
{
    // Cleared before any test, so these two outputs have a defined value on failure as well.
    // Unlike uv0 to uv2, both are required.
    if (srf)
        *srf = nullptr;
    if (flip)
        *flip = 0;
    if (!f || !srf || !flip)
        return -1;
    NUX_MESHVERTEX *v[3];
    if (nux_get_meshface_vertex(f, &v[0], &v[1], &v[2]) != 0)
        return -8;
    void *obj[3];
    double uv[3][2];
    // Brings each corner to an object and a (u, v). Failures name the corner k: -1 - k when it has
    // no object or no face, -4 - k when its parameter-space curve cannot be evaluated.
    for (int k = 0; k < 3; ++k) {
        if (!mv_type(v[k]) || !v[k]->object)
            return -1 - k;
        obj[k] = v[k]->object;
        uv[k][0] = v[k]->param[0];
        uv[k][1] = v[k]->param[1];
        // A corner on a trimming edge counts as a point of the face that owns the edge; otherwise
        // it could not share an object with corners inside the face.
        if (nux_id_object(obj[k]) == NUX_TEDGE_ID) {
            obj[k] = mesh_face_of_te(v[k]->object);
            if (!obj[k])
                return -1 - k;
            if (!mesh_te_uv(v[k], uv[k]))
                return -4 - k;
        }
    }
    // Parameters on different objects cannot form one triangle.
    if (obj[0] != obj[1] || obj[1] != obj[2])
        return -7;
    // At a singular side one coordinate is open, so the corner takes the mean of the other two
    // corners. For a corner with singular = 1 between corners at u = 0.2 and u = 0.6, u becomes
    // 0.4.
    for (int k = 0; k < 3; ++k) {
        const int s = mv_singular(v[k]);
        const int c = (s == 1 || s == 3) ? 0 : (s == 2 || s == 4) ? 1 : -1;
        if (c < 0)
            continue;
        const double a = uv[(k + 1) % 3][c], b = uv[(k + 2) % 3][c];
        if (a != b)
            uv[k][c] = 0.5 * (a + b);
    }
    double *outs[3] = {uv0, uv1, uv2};
    for (int k = 0; k < 3; ++k)
        if (outs[k]) {
            outs[k][0] = uv[k][0];
            outs[k][1] = uv[k][1];
        }
    // A face yields its underlying surface along with whether the face reverses that surface's
    // normal. Any other common object leaves *srf null and gives -1, although the uv outputs are
    // already filled.
    const int id = nux_id_object(obj[0]);
    if (id == NUX_SURFACE_ID) {
        *srf = obj[0];
    } else if (id == NUX_FACE_ID) {
        NUX_FACE *face = static_cast<NUX_FACE *>(obj[0]);
        *srf = face->srf;
        *flip = face->flipnorm ? 1 : 0;
    }
    return *srf ? 0 : -1;
}

int rma_check_meshface_orientation(const NUX_MESHFACE *f)
{
    void *srf = nullptr;
    int flip = 0;
    double a[2], b[2], c[2];
    const int r = rma_get_meshface_uv(f, &srf, &flip, a, b, c);
    // The negative codes of rma_get_meshface_uv pass through unchanged, so callers must tell them
    // apart from the results 0, 1 and 2.
    if (r != 0)
        return r;
    // Twice the signed area in parameter space, positive for counterclockwise corners: (0,0),
    // (1,0), (0,1) give 0 + 1 + 0 = 1. The result is 0 when the triangle agrees with the
    // orientation, 1 when it is reversed and 2 when the area is exactly zero.
    double A = (a[0] - b[0]) * (a[1] + b[1]) + (b[0] - c[0]) * (b[1] + c[1]) + (c[0] - a[0]) * (c[1] + a[1]);
    if (A == 0.0)
        return 2;
    // A face with a flipped normal expects its triangles clockwise in parameter space.
    if (flip)
        A = -A;
    return A < 0.0 ? 1 : 0;
}

// ---- Meshes ----

int nux_add_meshvertex(NUX_MESHVERTEX *v, int label, NUX_MESH *mesh)
{
    // From here on the vertex belongs to the mesh, whose deletion frees it. A label of 0 keeps the
    // label the vertex already has; the edge and face versions behave alike.
    if (!v || !mesh)
        return -1;
    mesh_ring_append(&mesh->vertex0, v);
    if (label)
        v->label = label;
    return 0;
}

int nux_add_meshedge(NUX_MESHEDGE *e, int label, NUX_MESH *mesh)
{
    if (!e || !mesh)
        return -1;
    // The edge's vertices are not added along with it; each must be put into the mesh by its own
    // call.
    mesh_ring_append(&mesh->edge0, e);
    if (label)
        e->label = label;
    return 0;
}

int nux_add_meshface(NUX_MESHFACE *f, int label, NUX_MESH *mesh)
{
    if (!f || !mesh)
        return -1;
    // As with edges, only the face itself enters the mesh, not the edges it refers to.
    mesh_ring_append(&mesh->face0, f);
    if (label)
        f->label = label;
    return 0;
}

int nux_count_mesh(NUX_MESH *mesh, int k)
{
    // k is 0 for vertices, 1 for edges, 2 for faces. 3 is accepted and counts as 0; anything else
    // is -1, even for a null mesh.
    if (k > 3 || k < 0)
        return -1;
    if (!mesh || k == 3)
        return 0;
    void *first = nux_index(mesh, k);
    if (!first)
        return 0;
    switch (k) {
    case 0: return mesh_ring_count(static_cast<NUX_MESHVERTEX *>(first));
    case 1: return mesh_ring_count(static_cast<NUX_MESHEDGE *>(first));
    default: return mesh_ring_count(static_cast<NUX_MESHFACE *>(first));
    }
}

int nux_label_mesh(NUX_MESH *mesh, const char *spec)
{
    if (!mesh)
        return -1;
    if (!spec)
        spec = "vefr";
    bool done[3] = {false, false, false};
    int r = 0;
    for (const char *c = spec; *c; ++c) {
        // Numbers each kind named in spec from 1 in ring order, overwriting the labels. A letter
        // other than v, e or f gives result 2 and a repeated one gives 1; the last such letter
        // decides, and the rest of spec is still carried out.
        const int k = *c == 'v' ? 0 : *c == 'e' ? 1 : *c == 'f' ? 2 : -1;
        if (k < 0) {
            r = 2;
            continue;
        }
        // A repeated letter would only assign the same numbers again, so it is reported and
        // skipped.
        if (done[k]) {
            r = 1;
            continue;
        }
        done[k] = true;
        int n = 0;
        if (k == 0)
            mesh_each(mesh->vertex0, [&](NUX_MESHVERTEX *x) { x->label = ++n; });
        else if (k == 1)
            mesh_each(mesh->edge0, [&](NUX_MESHEDGE *x) { x->label = ++n; });
        else
            mesh_each(mesh->face0, [&](NUX_MESHFACE *x) { x->label = ++n; });
    }
    return r;
}

int nux_mesh_parameter_space(NUX_MESH *mesh)
{
    if (!mesh)
        return 0;
    // Overwrites the coordinates in place, so the positions in space are lost. Points on
    // two-parameter objects become (u, v, 0), points on trimming edges their (u, v, 0) on the
    // face, points on other curves (t, 0, 0). Free vertices keep their coordinates.
    mesh_each(mesh->vertex0, [](NUX_MESHVERTEX *v) {
        const int type = mv_type(v);
        if (type == 0)
            return;
        double P[3] = {0, 0, 0};
        if (type == 2) {
            P[0] = v->param[0];
            P[1] = v->param[1];
        } else if (nux_id_object(v->object) == NUX_TEDGE_ID) {
            double uv[2];
            // If the parameter-space curve cannot be evaluated, the vertex goes to the origin.
            if (mesh_te_uv(v, uv)) {
                P[0] = uv[0];
                P[1] = uv[1];
            }
        } else {
            P[0] = v->param[0];
        }
        nux_set_meshvertex_coord(P, v);
    });
    return 0;
}

NUX_MESH *nux_bld_mesh(int nv, int ne, int nf, const double *const *points, const int *edges, const int *faces)
{
    NUX_MESH *mesh = static_cast<NUX_MESH *>(nux_create(NUX_MESH_ID));
    if (nv < 0)
        nv = 0;
    void *list = nullptr;
    NUX_MESHVERTEX *local[1024];
    // Vertex numbers in edges and faces start at 1, so slot 0 stays unused and nv + 1 slots are
    // needed. The local array therefore serves up to nv = 1023.
    NUX_MESHVERTEX **tab =
        nv < 1024 ? local : static_cast<NUX_MESHVERTEX **>(nux_alloca(&list, static_cast<int>(sizeof(void *)) * (nv + 1)));
    for (int i = 1; i <= nv; ++i) {
        // A missing table or a null entry in it gives a vertex at the origin.
        tab[i] = nux_bld_meshvertex(points ? points[i - 1] : nullptr);
        nux_add_meshvertex(tab[i], i, mesh);
    }
    int label = 0;
    for (int i = 1; edges && i <= ne; ++i) {
        const int a = edges[2 * (i - 1)], b = edges[2 * (i - 1) + 1];
        // Counted before the entry is tested, so a skipped edge still uses up its number and the
        // labels match positions in the input.
        ++label;
        // Numbers out of range and loops are skipped without an error; the caller can notice by
        // counting the mesh.
        if (a < 1 || a > nv || b < 1 || b > nv || a == b)
            continue;
        nux_add_meshedge(nux_bld_meshedge(tab[a], tab[b]), label, mesh);
    }
    for (int f = 1; faces && f <= nf; ++f) {
        const int a = faces[3 * (f - 1)], b = faces[3 * (f - 1) + 1], c = faces[3 * (f - 1) + 2];
        if (a < 1 || a > nv || b < 1 || b > nv || c < 1 || c > nv || a == b || b == c || a == c)
            continue;
        NUX_MESHEDGE *es[3];
        int rs[3];
        // Edge k is the side opposite corner k, the order nux_bld_meshface expects.
        const int ends[3][2] = {{b, c}, {c, a}, {a, b}};
        for (int k = 0; k < 3; ++k) {
            NUX_MESHVERTEX *from = tab[ends[k][0]], *to = tab[ends[k][1]];
            // Existing edges are reused, so neighbouring triangles share them. After faces (1,2,3)
            // and (3,2,4), the edge built from 2 to 3 for the first face is found again for the
            // second, which walks it from 3 to 2 and so gets reverse mark 1.
            NUX_MESHEDGE *e = nux_get_meshedge(from, to);
            if (e) {
                es[k] = e;
                rs[k] = e->vertex[0] == to ? 1 : 0;
            } else {
                es[k] = nux_bld_meshedge(from, to);
                rs[k] = 0;
                // Edges made for faces are numbered on from the last entry of the edge list.
                nux_add_meshedge(es[k], ++label, mesh);
            }
        }
        nux_add_meshface(nux_bld_meshface(es[0], rs[0], es[1], rs[1], es[2], rs[2]), f, mesh);
    }
    // list is set only when the table came from nux_alloca; the local array needs no release.
    if (list)
        nux_alloca_end(&list);
    return mesh;
}

} // extern "C"

// ---- Classes ----

namespace {

// The position in the table is the code passed to the checker or returned by the compare function,
// and entry 0 states how many codes follow. Inserting or reordering a line changes the meaning of
// those codes.
const char *const mesh_check_msgs[] = {
    "0: 4 (number of valid NUX_MESH nux_check() messages)",
    "1: The NUX_MESH object class record is corrupt.",
    "2: mesh contains a bad vertex",
    "3: mesh contains a bad edge",
    "4: mesh contains a bad face",
};
const char *const mesh_compare_msgs[] = {
    "0: 6 (number of valid NUX_MESH nux_compare() messages)",
    "1: vertices differ",
    "2: edges differ",
    "3: faces differ",
    "4: different number of vertices",
    "5: different number of edges",
    "6: different number of faces",
};
// The check texts come first and the compare texts second; the other three classes keep the same
// order.
const char *const *const mesh_messages[] = {mesh_check_msgs, mesh_compare_msgs};
// Filled by the register function further down. The operations table keeps a pointer to it, so it
// must have static lifetime.
NUX_CLASS_RECORD mesh_record = {};

// Codes 19 to 22 are computed as 18 plus the singular value, so these four lines must stay in that
// order.
const char *const meshvertex_check_msgs[] = {
    "0: 23 (number of valid NUX_MESHVERTEX nux_check() messages)",
    "1: class record is corrupt",
    "2: ->edgecnt is negative",
    "3: ->edgecnt is positive and ->edge array is NULL",
    "4: ->edgecnt is zero and ->edge is not NULL",
    "5: ->edgecnt is positive and ->edge[] is not an array of mesh edges",
    "6: neither ->edge[]->v[0] nor ->edge[]->v[1] equals vertex",
    "7: ->edge[] has multiply listed edges that are not loops",
    "8: ->edge[] is a loop that is not listed twice.",
    "9: ->prev is NULL",
    "10: ->next is NULL",
    "11: ->prev->next is not equal to vertex",
    "12: ->next->prev is not equal to vertex",
    "13: ->type == 1 and ->object is not a 1 parameter object",
    "14: ->type == 2 and ->object is not a 2 parameter object",
    "15: ->type > 2 is illegal",
    "16: ->type == 1 and nux_domain() failed",
    "17: ->type == 2 and nux_domain() failed",
    "18: ->on_seam = 1 or 2 but vertex is not on a seam",
    "19: ->singular = 1 but vertex not at a bottom singular point",
    "20: ->singular = 2 but vertex not at a right singular point",
    "21: ->singular = 3 but vertex not at a top singular point",
    "22: ->singular = 4 but vertex not at a left singular point",
    "23: illegal ->singular value",
};
const char *const meshvertex_compare_msgs[] = {
    "0: 7 (number of valid NUX_MESHVERTEX nux_compare() messages)",
    "1: coordinates differ",
    "2: ->edgecnt values differ",
    "3: ->label values differ",
    "4: ->type values differ",
    "5: ->flag values differ",
    "6: ->on_seam values differ",
    "7: ->singular values differ",
};
const char *const *const meshvertex_messages[] = {meshvertex_check_msgs, meshvertex_compare_msgs};
NUX_CLASS_RECORD meshvertex_record = {};

// Codes 2-6 and 7-11 are the same five tests for the two ends and are computed from a base, so
// both groups need the same order and length.
const char *const meshedge_check_msgs[] = {
    "0: 18 (number of valid NUX_MESHEDGE nux_check() messages)",
    "1: The NUX_MESHEDGE class record has been corrupted.",
    "2: ->vertex[0] is NULL",
    "3: ->vertex[0] is not a mesh vertex object",
    "4: ->vertex[0]->edge is a NULL array",
    "5: ->vertex[0]->edgecount < 1",
    "6: ->vertex[0]->edge[] does not reference edge",
    "7: ->vertex[1] is NULL",
    "8: ->vertex[1] is not a mesh vertex object",
    "9: ->vertex[1]->edge is a NULL array",
    "10: ->vertex[1]->edgecount < 1",
    "11: ->vertex[1]->edge[] does not reference edge",
    "12: ->facecnt is negative",
    "13: ->facecnt is zero and ->face is not NULL",
    "14: ->facecnt is positive and ->face is not an array of faces",
    "15: ->face[] is not an array of mesh faces",
    "16: none of ->face[]->edge[0..2] equals edge",
    "17: ->nux_end0 has illegal value",
    "18: ->at_end1 has illegal value",
};
const char *const meshedge_compare_msgs[] = {
    "0: 12 (number of valid NUX_MESHEDGE nux_compare() messages)",
    "1: ->vertex[0]'s differ",
    "2: ->vertex[1]'s differ",
    "3: ->facecnt's differ",
    "4: ->label's differ",
    "5: ->radial's differ",
    "6: ->at_end0's differ",
    "7: ->at_end1's differ",
    "8: ->on_tedge's differ",
    "9: ->tangent0's differ",
    "10: ->tangent1's differ",
    "11: ->tangent0 = 1 and ->tangent[0][...]'s differ",
    "12: ->tangent1 = 1 and ->tangent[1][...]'s differ",
};
const char *const *const meshedge_messages[] = {meshedge_check_msgs, meshedge_compare_msgs};
NUX_CLASS_RECORD meshedge_record = {};

// Codes 2-13 are three groups of four, one per edge, and 14-16 follow the edge index; both are
// computed in the check.
const char *const meshface_check_msgs[] = {
    "0: 16 (number of valid NUX_MESHFACE nux_check() messages)",
    "1: The NUX_MESHFACE class record has been corrupted.",
    "2: ->edge[0] is NULL",
    "3: ->edge[0] is not a mesh edge object",
    "4: ->edge[0]->face is NULL",
    "5: ->edge[0]->face[] list does not contain face",
    "6: ->edge[1] is NULL",
    "7: ->edge[1] is not a mesh edge object",
    "8: ->edge[1]->face is NULL",
    "9: ->edge[1]->face[] list does not contain face",
    "10: ->edge[2] is NULL",
    "11: ->edge[2] is not a mesh edge object",
    "12: ->edge[2]->face is NULL",
    "13: ->edge[2]->face[] list does not contain face",
    "14: end of ->edge[0] != start of ->edge[1]",
    "15: end of ->edge[1] != start of ->edge[2]",
    "16: end of ->edge[2] != start of ->edge[0]",
};
const char *const meshface_compare_msgs[] = {
    "0: 7 (number of valid NUX_MESHFACE nux_compare() messages)",
    "1: different ->label",
    "2: different ->reverse0",
    "3: different ->reverse1",
    "4: different ->reverse2",
    "5: different ->edge[0]",
    "6: different ->edge[1]",
    "7: different ->edge[2]",
};
const char *const *const meshface_messages[] = {meshface_check_msgs, meshface_compare_msgs};
NUX_CLASS_RECORD meshface_record = {};


NUX_MESH *as_mesh(void *o) { return static_cast<NUX_MESH *>(o); }
NUX_MESHVERTEX *as_mv(void *o) { return static_cast<NUX_MESHVERTEX *>(o); }
NUX_MESHEDGE *as_me(void *o) { return static_cast<NUX_MESHEDGE *>(o); }
NUX_MESHFACE *as_mf(void *o) { return static_cast<NUX_MESHFACE *>(o); }

void *mesh_zero(void *) { return nullptr; }
void *mesh_zero_index(void *, int) { return nullptr; }
int mesh_zero_int(void *) { return 0; }
// Reports failure; it fills the read and write slots of the whole mesh.
int mesh_minus(void *, void *) { return -1; }
nux_mmbox *mesh_no_box(void *) { return nullptr; }
int mesh_no_box_set(void *, const double *, const double *) { return -1; }
int mesh_dim3(void *) { return 3; }
// Edges and faces report success for a motion and change nothing. Their end points are read from
// the vertices, and mesh_apply moves each vertex itself; moving them here as well would apply the
// motion several times.
int mesh_keep_mirror(void *, const double *, const double *) { return 0; }
int mesh_keep_scale(void *, const double *, double) { return 0; }
int mesh_keep_transform(void *, double **) { return 0; }
int mesh_keep_translate(void *, const double *) { return 0; }

// ---- Mesh ----

void *mesh_create(int)
{
    NUX_MESH *m = static_cast<NUX_MESH *>(nux_al_mem(static_cast<int>(sizeof(NUX_MESH))));
    std::memset(m, 0, sizeof(NUX_MESH));
    m->id = NUX_MESH_ID;
    return m;
}

int mesh_delete(void **o)
{
    NUX_MESH *m = as_mesh(*o);
    if (m->box)
        nux_db_mmbox(&m->box, 3);
    // Faces first, then edges, then vertices: what each delete would
    // cascade to is gone already, so every element is freed once and the
    // ring walks never meet a freed record.
    int r = 0;
    auto drop = [&r](auto *first) {
        if (!first)
            return;
        // The last element's next becomes null, which gives the loop below its end.
        if (first->prev)
            first->prev->next = nullptr; // open the ring
        for (auto *x = first; x;) {
            // The successor is saved first because x is freed within this pass.
            auto *nx = x->next != x ? x->next : nullptr;
            // x is cut off before its deletion, so mesh_ring_leave does not reach for a neighbour
            // that an earlier pass has already freed.
            x->next = x->prev = x;
            void *p = x;
            // A failure is remembered but does not stop the rest from being freed.
            if (nux_delete(&p) != 0)
                r = -1;
            x = nx;
        }
    };
    drop(m->face0);
    drop(m->edge0);
    drop(m->vertex0);
    m->face0 = nullptr;
    m->edge0 = nullptr;
    m->vertex0 = nullptr;
    nux_dal_mem(o, static_cast<int>(sizeof(NUX_MESH)));
    return r;
}

int mesh_run_checks(NUX_MESH *m, bool verbose, int indent)
{
    nuxsp::Checker ck{m, verbose, indent};
    if (ck.bad_class_rec(NUX_MESH_ID, NUX_GOB_ID, "NUX_MESH"))
        return ck.first;
    // mesh_each cannot be left early, so once the checker asks to stop this flag turns the
    // remaining visits into no-ops.
    bool stop = false;
    mesh_each(m->vertex0, [&](NUX_MESHVERTEX *v) {
        if (!stop && nux_check(v) != 0 && ck.fail(2))
            stop = true;
    });
    mesh_each(m->edge0, [&](NUX_MESHEDGE *e) {
        if (!stop && nux_check(e) != 0 && ck.fail(3))
            stop = true;
    });
    mesh_each(m->face0, [&](NUX_MESHFACE *f) {
        if (!stop && nux_check(f) != 0 && ck.fail(4))
            stop = true;
    });
    return stop ? ck.first : ck.done();
}
int mesh_check(void *o) { return mesh_run_checks(as_mesh(o), false, 0); }
int mesh_check_print(void *o, int indent) { return mesh_run_checks(as_mesh(o), true, indent); }

template <class T> int mesh_compare_rings(T *a, T *b, int differ, int count)
{
    if (!a)
        return 0;
    if (!b)
        return count;
    T *x = a, *y = b;
    // Both rings are walked in step, so equal meshes must hold their elements in the same order.
    // The result is differ when a pair does not match and count when one ring ends before the
    // other.
    for (int n = 0; n < kMeshRingMax; ++n) {
        if (nux_compare(x, y) != 0)
            return differ;
        // The last element is one that leads back to the ring's start or to itself.
        const bool ex = x->next == a || x->next == x, ey = y->next == b || y->next == y;
        if (ex != ey)
            return count;
        if (ex)
            return 0;
        x = x->next;
        y = y->next;
    }
    return 0;
}

int mesh_compare(void *pa, void *pb)
{
    NUX_MESH *a = as_mesh(pa), *b = as_mesh(pb);
    // Vertices are compared before edges and faces, and the first difference decides the code,
    // from 1 to 6 as in the compare texts.
    if (int r = mesh_compare_rings(a->vertex0, b->vertex0, 1, 4))
        return r;
    if (int r = mesh_compare_rings(a->edge0, b->edge0, 2, 5))
        return r;
    return mesh_compare_rings(a->face0, b->face0, 3, 6);
}

void *mesh_copy(void *o)
{
    NUX_MESH *src = as_mesh(o);
    // The copy uses labels as indices to translate pointers, so every element needs a unique
    // number from 1. This renumbers the source mesh as a side effect.
    nux_label_mesh(src, "vef");
    const int nv = mesh_ring_count(src->vertex0), ne = mesh_ring_count(src->edge0), nf = mesh_ring_count(src->face0);
    NUX_MESH *m = static_cast<NUX_MESH *>(mesh_create(NUX_MESH_ID));
    void *list = nullptr;
    // One extra slot, because labels start at 1.
    auto table = [&](int n) { return static_cast<void **>(nux_alloca(&list, static_cast<int>(sizeof(void *)) * (n + 1))); };
    NUX_MESHVERTEX **vt = reinterpret_cast<NUX_MESHVERTEX **>(table(nv));
    NUX_MESHEDGE **et = reinterpret_cast<NUX_MESHEDGE **>(table(ne));
    NUX_MESHFACE **ft = reinterpret_cast<NUX_MESHFACE **>(table(nf));
    mesh_each(src->vertex0, [&](NUX_MESHVERTEX *v) {
        // The element copies carry no links to other elements. Those of a vertex or an edge have a
        // list of the right length with null slots, which the later passes fill once the targets
        // exist.
        NUX_MESHVERTEX *c = static_cast<NUX_MESHVERTEX *>(nux_copy(v));
        vt[v->label] = c;
        nux_add_meshvertex(c, v->label, m);
    });
    // Maps a source vertex to its copy by label; null or a label out of range gives null. ecopy
    // does the same for edges.
    auto vcopy = [&](NUX_MESHVERTEX *v) { return v && v->label >= 1 && v->label <= nv ? vt[v->label] : nullptr; };
    mesh_each(src->edge0, [&](NUX_MESHEDGE *e) {
        NUX_MESHEDGE *c = static_cast<NUX_MESHEDGE *>(nux_copy(e));
        c->vertex[0] = vcopy(e->vertex[0]);
        c->vertex[1] = vcopy(e->vertex[1]);
        et[e->label] = c;
        nux_add_meshedge(c, e->label, m);
    });
    auto ecopy = [&](NUX_MESHEDGE *e) { return e && e->label >= 1 && e->label <= ne ? et[e->label] : nullptr; };
    // Has to wait until all edges are copied, because vertices and edges refer to each other.
    // Writing straight into the slots works because mv_copy gave the copy the same count and
    // capacity.
    mesh_each(src->vertex0, [&](NUX_MESHVERTEX *v) {
        NUX_MESHVERTEX *c = vt[v->label];
        for (int i = 0; c && v->edge && i < mv_edgecnt(v); ++i)
            c->edge[i] = ecopy(v->edge[i]);
    });
    mesh_each(src->face0, [&](NUX_MESHFACE *f) {
        NUX_MESHFACE *c = static_cast<NUX_MESHFACE *>(nux_copy(f));
        for (int k = 0; k < 3; ++k)
            c->edge[k] = ecopy(f->edge[k]);
        ft[f->label] = c;
        nux_add_meshface(c, f->label, m);
    });
    // The last pass, since the edges' face lists need the copied faces.
    mesh_each(src->edge0, [&](NUX_MESHEDGE *e) {
        NUX_MESHEDGE *c = et[e->label];
        for (int i = 0; c && e->face && i < me_facecnt(e); ++i) {
            NUX_MESHFACE *f = e->face[i];
            c->face[i] = f && f->label >= 1 && f->label <= nf ? ft[f->label] : nullptr;
        }
    });
    nux_alloca_end(&list);
    return m;
}

int mesh_print(void *o, int level)
{
    // Level 0 prints nothing, level 1 a summary with counts, and from level 2 on each element
    // follows with a level lower by two, so the elements themselves print from level 3.
    if (level <= 0)
        return 0;
    NUX_MESH *m = as_mesh(o);
    if (m->box)
        nux_box_print(m->box, 3);
    int nv = 0, ne = 0, nf = 0;
    // Each counter belongs to the line with the same index in vlines below: isolated, start, end,
    // bad with one edge, the middle cases, bad with two, three, four or more.
    int vc[10] = {};
    mesh_each(m->vertex0, [&](NUX_MESHVERTEX *v) {
        ++nv;
        const int n = mv_edgecnt(v);
        NUX_MESHEDGE *const *E = v->edge;
        if (n == 0) {
            ++vc[0];
        } else if (n == 1) {
            const NUX_MESHEDGE *e = E ? E[0] : nullptr;
            if (e && e->vertex[0] == v)
                ++vc[1];
            else if (e && e->vertex[1] == v)
                ++vc[2];
            else
                ++vc[3];
        } else if (n == 2) {
            const NUX_MESHEDGE *a = E ? E[0] : nullptr, *b = E ? E[1] : nullptr;
            // An edge in the list that touches v at neither end makes the vertex bad. Otherwise,
            // two edges that both start at v go to counter 5, two that both end there to 6, and
            // one of each to the ordinary middle in 4.
            if (!a || !b || (a->vertex[0] != v && a->vertex[1] != v) || (b->vertex[0] != v && b->vertex[1] != v))
                ++vc[7];
            else if (a->vertex[0] == v && b->vertex[0] == v)
                ++vc[5];
            else if (a->vertex[1] == v && b->vertex[1] == v)
                ++vc[6];
            else
                ++vc[4];
        } else if (n == 3) {
            ++vc[8];
        } else {
            ++vc[9];
        }
    });
    nux_prstrf("%u vertices\n", static_cast<unsigned>(nv));
    static const char *const vlines[10] = {
        "  %3d isolated   *\n",
        "  %3d start  *--->---\n",
        "  %3d end    --->---*\n",
        "  %3d bad vertices with edgecnt = 1\n",
        "  %3d middle --->---*--->---\n",
        "  %3d middle ---<---*--->---\n",
        "  %3d middle --->---*---<---\n",
        "  %3d bad vertices with edgecnt = 2\n",
        "  %3d vertices with three edges.\n",
        "  %3d vertices with four or more edges.\n"};
    for (int i = 0; nv && i < 10; ++i)
        if (vc[i])
            nux_prstrf(vlines[i], vc[i]);
    // Indexed like elines below. An edge goes to 0 when one of its two listed faces is null or
    // does not refer back to it.
    int ec[7] = {};
    mesh_each(m->edge0, [&](NUX_MESHEDGE *e) {
        ++ne;
        const int n = me_facecnt(e);
        auto lists = [&](const NUX_MESHFACE *f) {
            return f && (f->edge[0] == e || f->edge[1] == e || f->edge[2] == e);
        };
        // The direction in which face f walks this edge. In a consistently oriented mesh, two
        // neighbouring triangles walk their common edge in opposite directions, which separates
        // counters 3 and 4.
        auto dir = [&](const NUX_MESHFACE *f) {
            for (int k = 0; k < 3; ++k)
                if (f->edge[k] == e)
                    return mf_rev(f, k);
            return 0;
        };
        if (n == 0) {
            ++ec[1];
        } else if (n == 1) {
            ++ec[2];
        } else if (n == 2) {
            const NUX_MESHFACE *a = e->face ? e->face[0] : nullptr, *b = e->face ? e->face[1] : nullptr;
            if (!lists(a) || !lists(b))
                ++ec[0];
            else if (dir(a) != dir(b))
                ++ec[3];
            else
                ++ec[4];
        } else if (n == 3) {
            ++ec[5];
        } else {
            ++ec[6];
        }
    });
    nux_prstrf("%u edges\n", static_cast<unsigned>(ne));
    static const char *const elines[7] = {
        "  %3d edges with a bad face attached.\n",
        "  %3d wire edges.\n",
        "  %3d manifold boundary edges (one face)\n",
        "  %3d oriented manifold interior edges (two faces)\n",
        "  %3d non-oriented manifold interior edges (two faces)\n",
        "  %3d edges with three faces.\n",
        "  %3d edges with four or more faces.\n"};
    for (int i = 0; ne && i < 7; ++i)
        if (ec[i])
            nux_prstrf(elines[i], ec[i]);
    nf = mesh_ring_count(m->face0);
    // The Euler number is vertices minus edges plus faces; a closed tetrahedron gives 4 - 6 + 4 =
    // 2.
    nux_prstrf("%u faces\nEuler Number: %d\n", static_cast<unsigned>(nf), nv - ne + nf);
    if (level < 2)
        return 0;
    int i = 0;
    mesh_each(m->vertex0, [&](NUX_MESHVERTEX *v) {
        nux_prstrf("Mesh Vertex #%3d ", ++i);
        nux_print(v, level - 2);
    });
    i = 0;
    mesh_each(m->edge0, [&](NUX_MESHEDGE *e) {
        nux_prstrf("Mesh Edge #%3d ", ++i);
        nux_print(e, level - 2);
    });
    i = 0;
    mesh_each(m->face0, [&](NUX_MESHFACE *f) {
        nux_prstrf("Mesh Face #%3d ", ++i);
        nux_print(f, level - 2);
    });
    return 0;
}

void *mesh_index(void *o, int k)
{
    NUX_MESH *m = as_mesh(o);
    // Returns the first element of the ring for k = 0 to 2. nux_count_mesh relies on the order
    // vertices, edges, faces.
    return k == 0 ? static_cast<void *>(m->vertex0) : k == 1 ? static_cast<void *>(m->edge0) : k == 2 ? static_cast<void *>(m->face0) : nullptr;
}
int mesh_count(void *) { return 3; }
int mesh_size(void *o)
{
    NUX_MESH *m = as_mesh(o);
    // Adds the sizes of all elements to that of the mesh record.
    int n = static_cast<int>(sizeof(NUX_MESH));
    mesh_each(m->vertex0, [&](NUX_MESHVERTEX *v) { n += nux_size(v); });
    mesh_each(m->edge0, [&](NUX_MESHEDGE *e) { n += nux_size(e); });
    mesh_each(m->face0, [&](NUX_MESHFACE *f) { n += nux_size(f); });
    return n;
}
int mesh_display(void *o)
{
    NUX_MESH *m = as_mesh(o);
    int r = 0;
    mesh_each(m->edge0, [&](NUX_MESHEDGE *e) {
        if (nux_display(e) != 0)
            r = -1;
    });
    mesh_each(m->vertex0, [&](NUX_MESHVERTEX *v) {
        // Vertices that have edges are visible through them, so only isolated ones are drawn as
        // points.
        if (mv_edgecnt(v) == 0 && nux_display(v) != 0)
            r = -1;
    });
    return r;
}
nux_mmbox *mesh_box(void *o)
{
    NUX_MESH *m = as_mesh(o);
    if (!m->vertex0)
        return nullptr;
    if (!m->box) {
        // A box with min[0] above max[0] counts as not computed. A new box starts in that state,
        // so the code below fills it.
        m->box = nux_bld_mmbox(3);
        m->box->min[0] = 1.0;
        m->box->max[0] = -1.0;
    }
    // The stored box is reused until it is marked invalid again.
    if (m->box->max[0] >= m->box->min[0])
        return m->box;
    bool first = true;
    mesh_each(m->vertex0, [&](NUX_MESHVERTEX *v) {
        if (first) {
            // The first vertex sets both corners, so the invalid marker values never enter the
            // join.
            std::memcpy(m->box->min, v->coord, sizeof v->coord);
            std::memcpy(m->box->max, v->coord, sizeof v->coord);
            first = false;
        } else {
            nux_box_V_join(m->box, v->coord, m->box, 3);
        }
    });
    return m->box;
}
int mesh_boxdel(void *o)
{
    NUX_MESH *m = as_mesh(o);
    // Only marks the box invalid; the memory is kept for the next computation.
    if (m->box) {
        m->box->min[0] = 1.0;
        m->box->max[0] = -1.0;
    }
    return 0;
}
int mesh_box_get(void *o, double *mn, double *mx)
{
    nux_mmbox *b = mesh_box(o);
    // A mesh without vertices has no box.
    if (!b)
        return -1;
    if (mn)
        std::memcpy(mn, b->min, 3 * sizeof(double));
    if (mx)
        std::memcpy(mx, b->max, 3 * sizeof(double));
    return 0;
}
int mesh_box_set(void *o, const double *mn, const double *mx)
{
    NUX_MESH *m = as_mesh(o);
    if (!m->box)
        m->box = nux_bld_mmbox(3);
    // Either corner may be null, and that corner is then left unchanged. mesh_box will use the
    // result as it stands if max[0] is not below min[0].
    if (mn)
        std::memcpy(m->box->min, mn, 3 * sizeof(double));
    if (mx)
        std::memcpy(m->box->max, mx, 3 * sizeof(double));
    return 0;
}
// Applies an operation once to each element. A failure gives -1 at the end but the remaining
// elements are still processed, so the mesh can be partly changed after an error.
template <class F> int mesh_apply(NUX_MESH *m, F f)
{
    int r = 0;
    mesh_each(m->face0, [&](NUX_MESHFACE *x) { if (f(x) != 0) r = -1; });
    mesh_each(m->edge0, [&](NUX_MESHEDGE *x) { if (f(x) != 0) r = -1; });
    mesh_each(m->vertex0, [&](NUX_MESHVERTEX *x) { if (f(x) != 0) r = -1; });
    return r;
}
int mesh_mirror(void *o, const double *Q, const double *N) { return mesh_apply(as_mesh(o), [&](void *x) { return nux_mirror(x, Q, N); }); }
int mesh_scale(void *o, const double *Q, double s) { return mesh_apply(as_mesh(o), [&](void *x) { return nux_scale(x, Q, s); }); }
int mesh_transform(void *o, double **M) { return mesh_apply(as_mesh(o), [&](void *x) { return nux_transform(x, M); }); }
int mesh_translate(void *o, const double *V) { return mesh_apply(as_mesh(o), [&](void *x) { return nux_translate(x, V); }); }

// ---- Vertex ----

void *mv_create(int)
{
    // Makes the short record without the object tail, so the type must stay 0 for the whole life
    // of this vertex.
    NUX_MESHVERTEX *v = static_cast<NUX_MESHVERTEX *>(nux_al_mem(kMvFreeSize));
    std::memset(v, 0, static_cast<size_t>(kMvFreeSize));
    v->id = NUX_MESHVERTEX_ID;
    v->next = v->prev = v;
    return v;
}

// Deleting a vertex takes its edges with it, and each edge takes its faces. The other vertices of
// those edges stay and only lose the edge from their lists.
int mv_delete(void **o)
{
    NUX_MESHVERTEX *v = as_mv(*o);
    int r = 0;
    const int n = mv_edgecnt(v);
    // A loop edge is listed twice: each edge is deleted once, its other
    // entries marked as handled first.
    NUX_MESHEDGE *handled = reinterpret_cast<NUX_MESHEDGE *>(v);
    for (int i = n - 1; v->edge && i >= 0; --i) {
        NUX_MESHEDGE *e = v->edge[i];
        if (e == handled)
            continue;
        // An empty slot, such as in a vertex copied or read on its own, is reported but does not
        // stop the deletion.
        if (!e) {
            r = -1;
            continue;
        }
        for (int j = 0; j < i; ++j)
            if (v->edge[j] == e)
                v->edge[j] = handled;
        v->edge[i] = handled;
        // The edge must forget this vertex before it is deleted; otherwise me_delete would shrink
        // v->edge while this loop is still walking it.
        for (int k = 0; k < 2; ++k)
            if (e->vertex[k] == v)
                e->vertex[k] = nullptr;
        void *p = e;
        if (nux_delete(&p) != 0)
            r = -1;
    }
    // The count was left alone during the loop, so n still gives the true capacity.
    mesh_free_array(&v->edge, mesh_cap(n, 8));
    mesh_ring_leave(v);
    nux_dal_mem(o, mv_record_size(v));
    return r;
}

int mv_run_checks(NUX_MESHVERTEX *v, bool verbose, int indent)
{
    nuxsp::Checker ck{v, verbose, indent};
    if (ck.bad_class_rec(NUX_MESHVERTEX_ID, NUX_GOB_ID, "NUX_MESHVERTEX"))
        return ck.first;
    const int n = mv_edgecnt(v);
    // The pattern used throughout the checks: the code is handed to the checker, and a true answer
    // from fail ends the check at once. Otherwise the check goes on, so later tests must cope with
    // the fault just found.
    if (n > 0 && !v->edge && ck.fail(3))
        return ck.first;
    if (n == 0 && v->edge && ck.fail(4))
        return ck.first;
    if (v->edge) {
        for (int i = n - 1; i >= 0; --i) {
            NUX_MESHEDGE *e = v->edge[i];
            if ((!e || !mesh_is(e, NUX_MESHEDGE_ID)) && ck.fail(5))
                return ck.first;
            if (e && e->vertex[0] != v && e->vertex[1] != v && ck.fail(6))
                return ck.first;
        }
        for (int i = 0; i < n; ++i) {
            NUX_MESHEDGE *e = v->edge[i];
            if (!e)
                continue;
            // An ordinary edge may be listed once, a loop exactly twice, as nux_bld_meshedge
            // enters them. The comparison of all pairs makes this quadratic in the edge count.
            int times = 0;
            for (int j = 0; j < n; ++j)
                times += v->edge[j] == e;
            const bool loop = e->vertex[0] == v && e->vertex[1] == v;
            if (!loop && times > 1 && ck.fail(7))
                return ck.first;
            if (loop && times != 2 && ck.fail(8))
                return ck.first;
        }
    }
    if (!v->prev && ck.fail(9))
        return ck.first;
    if (!v->next && ck.fail(10))
        return ck.first;
    if (v->prev && v->prev->next != v && ck.fail(11))
        return ck.first;
    if (v->next && v->next->prev != v && ck.fail(12))
        return ck.first;
    const int type = mv_type(v);
    // The record of a free vertex ends before object, so nothing below may be read for it.
    if (type == 0)
        return ck.done();
    if (type > 2 && ck.fail(15))
        return ck.first;
    // Room for two parameter ranges; only the success of nux_domain matters here, the values are
    // not used.
    double dom[4];
    if (type == 1) {
        if (!mesh_is(v->object, NUX_POB1_ID)) {
            if (ck.fail(13))
                return ck.first;
        } else if (nux_domain(v->object, dom) != 0 && ck.fail(16)) {
            return ck.first;
        }
    } else if (type == 2) {
        if (!mesh_is(v->object, NUX_POB2_ID)) {
            if (ck.fail(14))
                return ck.first;
        } else if (nux_domain(v->object, dom) != 0 && ck.fail(17)) {
            return ck.first;
        }
    }
    const int s = mv_singular(v);
    const int id = v->object ? nux_id_object(v->object) : 0;
    // The field is three bits wide, so 5 to 7 can be stored although they mean nothing.
    if (s > 4) {
        if (ck.fail(23))
            return ck.first;
    } else if (s) {
        bool bad;
        // On a surface the side s - 1 must really be singular. On a trimming edge the sub-objects
        // at index 0 and 2 must both be absent. No other object may carry a singular value.
        if (id == NUX_SURFACE_ID)
            bad = !nux_q_srf_sing(static_cast<NUX_SURFACE *>(v->object), s - 1);
        else if (id == NUX_TEDGE_ID)
            bad = nux_index(v->object, 0) || nux_index(v->object, 2);
        else
            bad = true;
        // Gives codes 19 to 22 for singular values 1 to 4.
        if (bad && ck.fail(18 + s))
            return ck.first;
    }
    // The seam mark is accepted for vertices on a surface or a trimming edge and reported for
    // others. Which seam it is, is not tested.
    if (mv_on_seam(v) && id != NUX_SURFACE_ID && id != NUX_TEDGE_ID && ck.fail(18))
        return ck.first;
    return ck.done();
}
int mv_check(void *o) { return mv_run_checks(as_mv(o), false, 0); }
int mv_check_print(void *o, int indent) { return mv_run_checks(as_mv(o), true, indent); }

int mv_compare(void *pa, void *pb)
{
    NUX_MESHVERTEX *a = as_mv(pa), *b = as_mv(pb);
    // The tests run in the order of the message codes and the first difference is returned. The
    // object and its parameters are not among the compared fields.
    if (!nux_q_V_equal(a->coord, b->coord, 3))
        return 1;
    if (mv_edgecnt(a) != mv_edgecnt(b))
        return 2;
    if (a->label != b->label)
        return 3;
    if (mv_type(a) != mv_type(b))
        return 4;
    if (mv_flag(a) != mv_flag(b))
        return 5;
    if (mv_on_seam(a) != mv_on_seam(b))
        return 6;
    return mv_singular(a) != mv_singular(b) ? 7 : 0;
}

void *mv_copy(void *o)
{
    NUX_MESHVERTEX *src = as_mv(o);
    NUX_MESHVERTEX *v;
    const int type = mv_type(src);
    if (type == 1)
        v = nux_bld_meshvertex_one(src->object, src->param[0]);
    else if (type == 2)
        v = nux_bld_meshvertex_two(src->object, src->param[0], src->param[1]);
    else
        v = nux_bld_meshvertex(src->coord);
    if (!v)
        return nullptr;
    v->label = src->label;
    mesh_set(v->packed, 23, 1, static_cast<uint32_t>(mv_flag(src)));
    mesh_set(v->packed, 21, 2, static_cast<uint32_t>(mv_on_seam(src)));
    mesh_set(v->packed, 18, 3, static_cast<uint32_t>(mv_singular(src)));
    const int n = mv_edgecnt(src);
    // The copy takes over the edge count with null slots of matching capacity; mesh_copy fills
    // them. A lone copy therefore lists edges that it does not have.
    mv_set_edgecnt(v, n);
    if (n > 0)
        v->edge = mesh_ptr_array<NUX_MESHEDGE>(mesh_cap(n, 8));
    return v;
}

int mv_print(void *o, int level)
{
    if (level <= 0)
        return 0;
    NUX_MESHVERTEX *v = as_mv(o);
    nux_prstrf("vertex label: %6u  pointer: %p", static_cast<unsigned>(v->label), o);
    nux_prstr(mv_flag(v) ? " FLAG=1\n" : "\n");
    nux_prstrf("  coordinates:    [ %g %g %g ]\n", v->coord[0], v->coord[1], v->coord[2]);
    const int type = mv_type(v);
    if (type) {
        const int id = v->object ? nux_id_object(v->object) : 0;
        nux_prstrf("  object: %p ( %s )  parameter: ( %g", v->object, v->object ? nux_name(static_cast<unsigned>(id)) : "",
                   v->param[0]);
        if (type == 2)
            nux_prstrf(", %g", v->param[1]);
        else if (id == NUX_TEDGE_ID)
            nux_prstrf(" ) ( pedge parameter: %g", v->param[1]);
        nux_prstr(" )\n");
    }
    static const char *const sing[4] = {"  singular = 1: bottom singular point\n", "  singular = 2: right singular point\n",
                                        "  singular = 3: top singular point\n", "  singular = 4: left singular point\n"};
    const int s = mv_singular(v);
    if (s >= 1 && s <= 4)
        nux_prstr(sing[s - 1]);
    else if (s)
        nux_prstr("  singular = ILLEGAL VALUE\n");
    const int seam = mv_on_seam(v);
    if (seam == 1)
        nux_prstr("  on_seam = 1: possible double point\n");
    else if (seam == 2)
        nux_prstr("  on_seam = 2: resolved double point\n");
    else if (seam)
        nux_prstr("  on_seam = ILLEGAL VALUE\n");
    const int n = mv_edgecnt(v);
    nux_prstrf("  %d edges in vertex's ->edge[] array\n", n);
    if (n) {
        nux_prstr("    {");
        if (!v->edge) {
            nux_prstr(" NULL ->edge[] array!");
        } else {
            for (int i = 0; i < n; ++i) {
                const NUX_MESHEDGE *e = v->edge[i];
                if (!e) {
                    nux_prstr(" ?NULL!");
                    continue;
                }
                // '-' marks an edge that starts here, '+' one that ends here, '?' one that does
                // not touch the vertex. Edges without a label are shown by address.
                const char c = e->vertex[0] == v ? '-' : e->vertex[1] == v ? '+' : '?';
                if (e->label)
                    nux_prstrf(" %ce%d", c, e->label);
                else
                    nux_prstrf(" %ce(%p)", c, static_cast<const void *>(e));
            }
        }
        nux_prstr(" }\n");
    }
    return 0;
}

int mv_write(void *o, void *stream)
{
    NUX_MESHVERTEX *v = as_mv(o);
    const int n = mv_edgecnt(v);
    // Stored are the label, the coordinates and the number of edges. The type, object, seam and
    // singular data are not written, nor is the identity of the edges.
    if (nux_fwrite_ints(&v->label, 1, stream) != 1 || nux_fwrite_doubles(v->coord, 3, stream) != 3 ||
        nux_fwrite_ints(&n, 1, stream) != 1)
        return -1;
    return 0;
}

int mv_read(void *stream, void *o)
{
    NUX_MESHVERTEX *v = as_mv(o);
    int label = 0, n = 0;
    double P[3];
    // The count must fit its 16-bit field.
    if (nux_fread_ints(&label, 1, stream) != 1 || nux_fread_doubles(P, 3, stream) != 3 ||
        !nux_fread_int_range(&n, 0, 0xffff, stream))
        return -1;
    // The record is changed only after all values were read and tested, so a failed read leaves it
    // as it was.
    v->label = label;
    nux_set_meshvertex_coord(P, v);
    // Writes the whole word, so type, seam, singular and flag all become 0 and the vertex reads
    // back as a free one. The array below then gets null slots for the count.
    v->packed = static_cast<uint32_t>(n);
    if (n > 0)
        v->edge = mesh_ptr_array<NUX_MESHEDGE>(mesh_cap(n, 8));
    return 0;
}

void *mv_index(void *o, int i)
{
    NUX_MESHVERTEX *v = as_mv(o);
    const int n = mv_edgecnt(v);
    if (!n || !v->edge)
        return nullptr;
    // The index wraps round in both directions: with three edges, i = 3 gives edge 0 and i = -1
    // gives edge 2.
    int k = i % n;
    if (k < 0)
        k += n;
    return v->edge[k];
}
int mv_count(void *o) { return mv_edgecnt(as_mv(o)); }
int mv_size(void *o)
{
    NUX_MESHVERTEX *v = as_mv(o);
    // Counts the array at its capacity, not at the number of edges in use.
    return mv_record_size(v) + static_cast<int>(sizeof(void *)) * (v->edge ? mesh_cap(mv_edgecnt(v), 8) : 0);
}
int mv_display(void *o)
{
    NUX_MESHVERTEX *v = as_mv(o);
    // Nothing to draw here when the vertex has edges; those show it.
    if (mv_edgecnt(v))
        return 0;
    // A temporary point object does the drawing and is deleted right after.
    NUX_POINT *pt = nux_bld_pt(3, v->coord);
    const int r = nux_display(pt);
    nux_delete(&pt);
    return r;
}
int mv_box_get(void *o, double *mn, double *mx)
{
    NUX_MESHVERTEX *v = as_mv(o);
    // The box of a single point has both corners at the point.
    if (mn)
        std::memcpy(mn, v->coord, sizeof v->coord);
    if (mx)
        std::memcpy(mx, v->coord, sizeof v->coord);
    return 0;
}
int mv_mirror(void *o, const double *Q, const double *N)
{
    NUX_MESHVERTEX *v = as_mv(o);
    double P[3], d = 0.0;
    for (int i = 0; i < 3; ++i)
        d += (Q[i] - v->coord[i]) * N[i];
    for (int i = 0; i < 3; ++i)
        P[i] = v->coord[i] + 2.0 * d * N[i];
    return nux_set_meshvertex_coord(P, v);
}
int mv_scale(void *o, const double *Q, double f)
{
    NUX_MESHVERTEX *v = as_mv(o);
    double P[3];
    for (int i = 0; i < 3; ++i)
        P[i] = f * (v->coord[i] - Q[i]) + Q[i];
    return nux_set_meshvertex_coord(P, v);
}
int mv_transform(void *o, double **M)
{
    NUX_MESHVERTEX *v = as_mv(o);
    double P[3];
    const int r = nux_H_apply(M, v->coord, P, 3, 3);
    // The vertex moves only when the transformation succeeded; P may be undefined otherwise.
    if (r == 0)
        nux_set_meshvertex_coord(P, v);
    return r;
}
int mv_translate(void *o, const double *V)
{
    NUX_MESHVERTEX *v = as_mv(o);
    double P[3];
    for (int i = 0; i < 3; ++i)
        P[i] = v->coord[i] + V[i];
    return nux_set_meshvertex_coord(P, v);
}

// ---- Edge ----

void *me_create(int)
{
    NUX_MESHEDGE *e = static_cast<NUX_MESHEDGE *>(nux_al_mem(static_cast<int>(sizeof(NUX_MESHEDGE))));
    std::memset(e, 0, sizeof(NUX_MESHEDGE));
    e->id = NUX_MESHEDGE_ID;
    // An edge outside a mesh is a ring of one, as mesh_ring_leave and the vertex and face records
    // have it too.
    e->next = e->prev = e;
    return e;
}

// Deletes the faces that use the edge, then takes the edge out of its vertices' lists. The
// vertices stay, even if they end up without edges.
int me_delete(void **o)
{
    NUX_MESHEDGE *e = as_me(*o);
    int r = 0;
    const int n = me_facecnt(e);
    // The edge's own address marks entries already dealt with, so that a face listed twice is
    // deleted once.
    NUX_MESHFACE *handled = reinterpret_cast<NUX_MESHFACE *>(e);
    for (int i = n - 1; e->face && i >= 0; --i) {
        NUX_MESHFACE *f = e->face[i];
        if (f == handled)
            continue;
        if (!f) {
            r = -1;
            continue;
        }
        for (int j = 0; j < i; ++j)
            if (e->face[j] == f)
                e->face[j] = handled;
        e->face[i] = handled;
        // The face must forget this edge first, or mf_delete would shrink e->face during this
        // loop.
        for (int k = 0; k < 3; ++k)
            if (f->edge[k] == e)
                f->edge[k] = nullptr;
        void *p = f;
        nux_delete(&p);
    }
    mesh_free_array(&e->face, mesh_cap(n, 2));
    mesh_ring_leave(e);
    // Each end removes one entry. A loop has two entries in the same list, so the two passes
    // remove both. An end that mv_delete has already cleared is null and is skipped.
    for (int k = 0; k < 2; ++k) {
        NUX_MESHVERTEX *v = e->vertex[k];
        if (!v || (k == 1 && v == e->vertex[0] && false))
            continue;
        int cnt = mv_edgecnt(v);
        for (int i = cnt - 1; v->edge && i >= 0; --i)
            if (v->edge[i] == e) {
                // The new count has to be stored with the removal, because the array may have been
                // replaced by one of a smaller capacity or freed.
                cnt = mesh_array_remove(&v->edge, cnt, 8, i);
                mv_set_edgecnt(v, cnt);
                break;
            }
    }
    nux_dal_mem(o, static_cast<int>(sizeof(NUX_MESHEDGE)));
    return r;
}

int me_run_checks(NUX_MESHEDGE *e, bool verbose, int indent)
{
    nuxsp::Checker ck{e, verbose, indent};
    if (ck.bad_class_rec(NUX_MESHEDGE_ID, NUX_POB1_ID, "NUX_MESHEDGE"))
        return ck.first;
    for (int k = 0; k < 2; ++k) {
        // Gives 2 for the start and 7 for the end, the first code of each group of five.
        const int base = 2 + 5 * k;
        NUX_MESHVERTEX *v = e->vertex[k];
        if (!v) {
            if (ck.fail(base))
                return ck.first;
            // Without a usable vertex the tests of its edge list make no sense, so the check moves
            // on to the other end.
            continue;
        }
        if (!mesh_is(v, NUX_MESHVERTEX_ID)) {
            if (ck.fail(base + 1))
                return ck.first;
            continue;
        }
        if (!v->edge && ck.fail(base + 2))
            return ck.first;
        if (mv_edgecnt(v) < 1 && ck.fail(base + 3))
            return ck.first;
        bool found = false;
        for (int i = 0; v->edge && i < mv_edgecnt(v); ++i)
            found = found || v->edge[i] == e;
        // Tested only when the list exists and is not empty; those cases already have codes of
        // their own.
        if (v->edge && mv_edgecnt(v) >= 1 && !found && ck.fail(base + 4))
            return ck.first;
    }
    const int n = me_facecnt(e);
    if (n > 0) {
        if (!e->face) {
            if (ck.fail(14))
                return ck.first;
        } else {
            for (int i = n - 1; i >= 0; --i) {
                NUX_MESHFACE *f = e->face[i];
                if (!f || !mesh_is(f, NUX_MESHFACE_ID)) {
                    if (ck.fail(15))
                        return ck.first;
                    continue;
                }
                if (f->edge[0] != e && f->edge[1] != e && f->edge[2] != e && ck.fail(16))
                    return ck.first;
            }
        }
    } else if (e->face && ck.fail(13)) {
        return ck.first;
    }
    // The two-bit field can hold 3, but only 0, 1 (start) and 2 (end) have a meaning.
    if (me_bit(e, ME_AT_END0, 2) == 3 && ck.fail(17))
        return ck.first;
    if (me_bit(e, ME_AT_END1, 2) == 3 && ck.fail(18))
        return ck.first;
    return ck.done();
}
int me_check(void *o) { return me_run_checks(as_me(o), false, 0); }
int me_check_print(void *o, int indent) { return me_run_checks(as_me(o), true, indent); }

int mesh_compare_objs(void *a, void *b)
{
    // Two null pointers count as equal, and a null differs from any object.
    if (!a || !b)
        return a != b;
    return nux_compare(a, b) != 0;
}

int me_compare(void *pa, void *pb)
{
    NUX_MESHEDGE *a = as_me(pa), *b = as_me(pb);
    if (mesh_compare_objs(a->vertex[0], b->vertex[0]))
        return 1;
    if (mesh_compare_objs(a->vertex[1], b->vertex[1]))
        return 2;
    if (me_facecnt(a) != me_facecnt(b))
        return 3;
    if (a->label != b->label)
        return 4;
    // The order matches codes 5 to 10 of the compare texts, which are computed as 5 + k.
    const int fields[6][2] = {{ME_RADIAL, 1}, {ME_AT_END0, 2}, {ME_AT_END1, 2}, {ME_ON_TEDGE, 1}, {ME_TAN0, 1}, {ME_TAN1, 1}};
    for (int k = 0; k < 6; ++k)
        if (me_bit(a, fields[k][0], fields[k][1]) != me_bit(b, fields[k][0], fields[k][1]))
            return 5 + k;
    // The bits were found equal above, so testing a alone is enough. Tangent values without their
    // bit are ignored.
    if (me_bit(a, ME_TAN0) && !nux_q_V_equal(a->tangent[0], b->tangent[0], 3))
        return 11;
    if (me_bit(a, ME_TAN1) && !nux_q_V_equal(a->tangent[1], b->tangent[1], 3))
        return 12;
    return 0;
}

void *me_copy(void *o)
{
    NUX_MESHEDGE *src = as_me(o);
    NUX_MESHEDGE *e = static_cast<NUX_MESHEDGE *>(me_create(NUX_MESHEDGE_ID));
    e->label = src->label;
    e->packed = src->packed & ((1u << 27) - 1u); // every field up to the copied two bits
    std::memcpy(e->tangent, src->tangent, sizeof e->tangent);
    // The vertices stay null and the face slots empty; mesh_copy connects them. The face count is
    // already in the copied word, so the array must be allocated to match it.
    const int n = me_facecnt(src);
    if (n > 0)
        e->face = mesh_ptr_array<NUX_MESHFACE>(mesh_cap(n, 2));
    return e;
}

// Prints a vertex by label, or by address when the label is 0.
void mesh_vertex_tag(const NUX_MESHVERTEX *v)
{
    if (!v)
        nux_prstr("  NULL vertex!");
    else if (v->label)
        nux_prstrf("  v%d", v->label);
    else
        nux_prstrf("  v(X%p)", static_cast<const void *>(v));
}

int me_print(void *o, int level)
{
    if (level <= 0)
        return 0;
    NUX_MESHEDGE *e = as_me(o);
    nux_prstrf("edge label: %6d  pointer: %p", e->label, o);
    nux_prstr(me_bit(e, ME_FLAG) ? " FLAG=1\n" : "\n");
    mesh_vertex_tag(e->vertex[0]);
    nux_prstr("  to");
    mesh_vertex_tag(e->vertex[1]);
    nux_prstr("\n");
    if (me_bit(e, ME_ON_TEDGE))
        nux_prstr("  on_tedge is TRUE\n");
    for (int k = 0; k < 2; ++k) {
        const int at = me_bit(e, k ? ME_AT_END1 : ME_AT_END0, 2);
        if (!at)
            continue;
        nux_prstrf("  at_end%d = %d: ", k, at);
        nux_prstr(at == 1 ? "(start of one parameter object)\n" : at == 2 ? "(end of one parameter object)\n" : "(ILLEGAL VALUE!)\n");
    }
    if (me_bit(e, ME_TAN0) || me_bit(e, ME_TAN1)) {
        if (me_bit(e, ME_TAN0))
            nux_prstrf("  tangent0: %g %g %g", e->tangent[0][0], e->tangent[0][1], e->tangent[0][2]);
        if (me_bit(e, ME_TAN1))
            nux_prstrf("  tangent1: %g %g %g", e->tangent[1][0], e->tangent[1][1], e->tangent[1][2]);
        nux_prstr("\n");
    }
    const int n = me_facecnt(e);
    nux_prstrf("  %d faces in edge's ->face[] array.\n", n);
    if (n) {
        nux_prstr(me_bit(e, ME_RADIAL) ? "    (radially ordered) {" : "    {");
        for (int i = 0; e->face && i < n; ++i) {
            const NUX_MESHFACE *f = e->face[i];
            if (!f)
                continue;
            char c = '?';
            // '+' means the face walks the edge from vertex[0] to vertex[1], '-' the other way;
            // '?' means the face does not refer to the edge.
            for (int k = 0; k < 3; ++k)
                if (f->edge[k] == e)
                    c = mf_rev(f, k) ? '-' : '+';
            if (f->label)
                nux_prstrf(" %cf%d", c, f->label);
            else
                nux_prstrf(" %cf(X%p)", c, static_cast<const void *>(f));
        }
        nux_prstr(" }\n");
    }
    return 0;
}

int me_write(void *o, void *stream)
{
    NUX_MESHEDGE *e = as_me(o);
    if (nux_fwrite_ints(&e->label, 1, stream) != 1)
        return -1;
    // For each end a 0 or 1 is written, followed by three doubles only after a 1. me_read depends
    // on exactly this order.
    for (int k = 0; k < 2; ++k) {
        const int bit = me_bit(e, k ? ME_TAN1 : ME_TAN0);
        if (nux_fwrite_ints(&bit, 1, stream) != 1 || (bit && nux_fwrite_doubles(e->tangent[k], 3, stream) != 3))
            return -1;
    }
    return 0;
}

int me_read(void *stream, void *o)
{
    NUX_MESHEDGE *e = as_me(o);
    if (nux_fread_ints(&e->label, 1, stream) != 1)
        return -1;
    for (int k = 0; k < 2; ++k) {
        int bit = 0;
        // Values other than 0 and 1 make the read fail, because the bit also decides whether three
        // doubles follow.
        if (!nux_fread_int_range(&bit, 0, 1, stream))
            return -1;
        mesh_set(e->packed, k ? ME_TAN1 : ME_TAN0, 1, static_cast<uint32_t>(bit));
        if (bit && nux_fread_doubles(e->tangent[k], 3, stream) != 3)
            return -1;
    }
    return 0;
}

void *me_index(void *o, int i)
{
    NUX_MESHEDGE *e = as_me(o);
    const int n = me_facecnt(e);
    if (!n || !e->face)
        return nullptr;
    // Wraps negative and too large indices the same way as mv_index.
    int k = i % n;
    if (k < 0)
        k += n;
    return e->face[k];
}
int me_count(void *o) { return me_facecnt(as_me(o)); }
int me_size(void *o) { return static_cast<int>(sizeof(NUX_MESHEDGE)) + static_cast<int>(sizeof(void *)) * me_facecnt(as_me(o)); }
int me_display(void *o)
{
    NUX_MESHEDGE *e = as_me(o);
    double A[3], B[3];
    if (nux_get_meshedge_coord(e, A, B) != 0)
        return -1;
    if (me_bit(e, ME_TAN0) && me_bit(e, ME_TAN1)) {
        double pts[16];
        for (int i = 0; i < 3; ++i) {
            pts[i] = A[i];
            pts[4 + i] = A[i] + e->tangent[0][i] / 3.0;
            pts[8 + i] = B[i] + e->tangent[1][i] / 3.0;
            pts[12 + i] = B[i];
        }
        // The points are stored as x, y, z, weight; weights of 1 make it an ordinary polynomial
        // cubic.
        pts[3] = pts[7] = pts[11] = pts[15] = 1.0;
        nux_display_bez(4, pts);
    } else {
        // Unless both tangents are stored, the edge is drawn as a straight line.
        double pts[8] = {A[0], A[1], A[2], 1.0, B[0], B[1], B[2], 1.0};
        nux_display_bez(2, pts);
    }
    return 0;
}
int me_box_get(void *o, double *mn, double *mx)
{
    double A[3], B[3];
    if (nux_get_meshedge_coord(as_me(o), A, B) != 0)
        return -1;
    for (int i = 0; i < 3; ++i) {
        if (mn)
            mn[i] = A[i] < B[i] ? A[i] : B[i];
        if (mx)
            mx[i] = A[i] < B[i] ? B[i] : A[i];
    }
    return 0;
}
// Gives the parameter of the point of the segment nearest to P. For A = (0,0,0), B = (4,0,0), P =
// (1,2,0), d is 4 and l2 is 16, so t is 0.25; P = (6,0,0) gives 1.5, which is cut to 1.
double me_project(NUX_MESHEDGE *e, const double *P, const double *A, const double *B)
{
    double D[3], l2 = 0.0, d = 0.0;
    for (int i = 0; i < 3; ++i) {
        D[i] = B[i] - A[i];
        l2 += D[i] * D[i];
        d += (P[i] - A[i]) * D[i];
    }
    (void)e;
    // Both ends coincide, so every parameter gives the same point; returning 0 avoids the division
    // by zero.
    if (l2 == 0.0)
        return 0.0;
    const double t = d / l2;
    return t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
}
int me_close_point(void *o, const double *P, double *t)
{
    double A[3], B[3];
    if (nux_get_meshedge_coord(as_me(o), A, B) != 0)
        return -1;
    *t = me_project(as_me(o), P, A, B);
    return 0;
}
int me_domain(void *, double *out)
{
    out[0] = 0.0;
    out[1] = 1.0;
    return 0;
}
int me_point_on(void *o, const double *P, double tol, double *t)
{
    double A[3], B[3], Q[3];
    if (nux_get_meshedge_coord(as_me(o), A, B) != 0)
        return -1;
    *t = me_project(as_me(o), P, A, B);
    // Returns 1 on the segment, 0 off it and -1 without end points. The nearest parameter is
    // written in both of the first two cases. The distance test works with squares, hence tol *
    // tol.
    for (int i = 0; i < 3; ++i)
        Q[i] = (1.0 - *t) * A[i] + *t * B[i];
    return nux_q_dist2(P, Q, tol * tol, 3) ? 1 : 0;
}
int me_active(void *, double t)
{
    const double tol = NUX_tol_knot;
    // 0 means outside by more than the tolerance, 3 just outside but within it, 2 at an end and 1
    // inside. The order of the tests matters: t slightly below 0 would otherwise be reported as an
    // end.
    if (t < -tol || t > 1.0 + tol)
        return 0;
    if (t < 0.0 || t > 1.0)
        return 3;
    if (t <= tol || t >= 1.0 - tol)
        return 2;
    return 1;
}
int me_eval(double t, void *o, int, int nder, double **out)
{
    double A[3], B[3];
    if (nux_get_meshedge_coord(as_me(o), A, B) != 0)
        return -1;
    for (int k = 0; k <= nder; ++k) {
        if (!out[k])
            continue;
        // The edge is evaluated as the straight line between its vertices, even if it has stored
        // tangents. The first derivative is B - A and the higher ones are zero. t is not limited,
        // so values outside 0 to 1 extend the line; null outputs are skipped.
        for (int i = 0; i < 3; ++i)
            out[k][i] = k == 0 ? (1.0 - t) * A[i] + t * B[i] : k == 1 ? B[i] - A[i] : 0.0;
    }
    return 0;
}
int me_span_count(void *) { return 1; }
int me_span_vector(void *, double *t)
{
    t[0] = 0.0;
    t[1] = 1.0;
    return 0;
}
// A mesh edge does not offer division, so the answer is null.
void *me_divide(void *, double) { return nullptr; }

// ---- Face ----

void *mf_create(int)
{
    NUX_MESHFACE *f = static_cast<NUX_MESHFACE *>(nux_al_mem(static_cast<int>(sizeof(NUX_MESHFACE))));
    std::memset(f, 0, sizeof(NUX_MESHFACE));
    f->id = NUX_MESHFACE_ID;
    f->next = f->prev = f;
    return f;
}

// Takes the face out of its ring and out of its edges' lists. The edges stay, even if no face uses
// them any more.
int mf_delete(void **o)
{
    NUX_MESHFACE *f = as_mf(*o);
    mesh_ring_leave(f);
    for (int k = 0; k < 3; ++k) {
        NUX_MESHEDGE *e = f->edge[k];
        if (!e)
            continue;
        int cnt = me_facecnt(e);
        // One entry is removed for each of the three edge slots. Slots that me_delete has cleared
        // are null and were skipped, so the list being walked there stays untouched.
        for (int i = cnt - 1; e->face && i >= 0; --i)
            if (e->face[i] == f) {
                cnt = mesh_array_remove(&e->face, cnt, 2, i);
                me_set_facecnt(e, cnt);
                break;
            }
    }
    nux_dal_mem(o, static_cast<int>(sizeof(NUX_MESHFACE)));
    return 0;
}

int mf_run_checks(NUX_MESHFACE *f, bool verbose, int indent)
{
    nuxsp::Checker ck{f, verbose, indent};
    if (ck.bad_class_rec(NUX_MESHFACE_ID, NUX_POB2_ID, "NUX_MESHFACE"))
        return ck.first;
    // Set to false only for a missing edge or a wrong kind of object. The closing test at the end
    // follows the edges' vertex pointers and must not run then.
    bool edges_ok = true;
    for (int k = 0; k < 3; ++k) {
        // Gives 2, 6 and 10, the first code of the four tests for each edge.
        const int base = 2 + 4 * k;
        NUX_MESHEDGE *e = f->edge[k];
        if (!e) {
            edges_ok = false;
            if (ck.fail(base))
                return ck.first;
            continue;
        }
        if (!mesh_is(e, NUX_MESHEDGE_ID)) {
            edges_ok = false;
            if (ck.fail(base + 1))
                return ck.first;
            continue;
        }
        if (!e->face) {
            if (ck.fail(base + 2))
                return ck.first;
            continue;
        }
        bool found = false;
        for (int i = 0; i < me_facecnt(e); ++i)
            found = found || e->face[i] == f;
        if (!found && ck.fail(base + 3))
            return ck.first;
    }
    if (edges_ok) {
        // The edges must form a closed triangle when walked with their reverse marks: the end of
        // each is the start of the next, and the end of edge 2 is the start of edge 0.
        for (int k = 0; k < 3; ++k)
            if (mf_end(f, k) != mf_start(f, (k + 1) % 3) && ck.fail(14 + k))
                return ck.first;
    }
    return ck.done();
}
int mf_check(void *o) { return mf_run_checks(as_mf(o), false, 0); }
int mf_check_print(void *o, int indent) { return mf_run_checks(as_mf(o), true, indent); }

int mf_compare(void *pa, void *pb)
{
    NUX_MESHFACE *a = as_mf(pa), *b = as_mf(pb);
    if (a->label != b->label)
        return 1;
    for (int k = 0; k < 3; ++k)
        if (mf_rev(a, k) != mf_rev(b, k))
            return 2 + k;
    // The edges are compared by content through nux_compare, not by address, so faces of two
    // different meshes can be equal.
    for (int k = 0; k < 3; ++k)
        if (mesh_compare_objs(a->edge[k], b->edge[k]))
            return 5 + k;
    return 0;
}

void *mf_copy(void *o)
{
    NUX_MESHFACE *src = as_mf(o);
    NUX_MESHFACE *f = static_cast<NUX_MESHFACE *>(mf_create(NUX_MESHFACE_ID));
    f->label = src->label;
    // Keeps the three reverse marks and the flag. The edge pointers stay null until mesh_copy sets
    // them.
    f->flags = src->flags & 15u;
    return f;
}

int mf_print(void *o, int level)
{
    if (level <= 0)
        return 0;
    NUX_MESHFACE *f = as_mf(o);
    nux_prstrf("face label %6d:  pointer: %p", f->label, o);
    nux_prstr(mf_flag(f) ? " FLAG=1\n" : "\n");
    nux_prstr("  {");
    for (int k = 0; k < 3; ++k) {
        const NUX_MESHEDGE *e = f->edge[k];
        const char c = mf_rev(f, k) ? '-' : '+';
        if (!e)
            nux_prstr("  NULL edge!");
        else if (e->label)
            nux_prstrf(" %ce%d", c, e->label);
        else
            nux_prstrf(" %ce(X%p)", c, static_cast<const void *>(e));
    }
    nux_prstr(" }\n");
    return 0;
}

// Only the label is stored; the reverse marks and the edges are not.
int mf_write(void *o, void *stream) { return nux_fwrite_ints(&as_mf(o)->label, 1, stream) == 1 ? 0 : -1; }
int mf_read(void *stream, void *o) { return nux_fread_ints(&as_mf(o)->label, 1, stream) == 1 ? 0 : -1; }
int mf_size(void *) { return static_cast<int>(sizeof(NUX_MESHFACE)); }
int mf_display(void *o)
{
    NUX_MESHFACE *f = as_mf(o);
    double P[3][3], N[3][3];
    // A face without complete corners or edges is passed over quietly with result 0.
    if (nux_get_meshface_coord(f, P[0], P[1], P[2]) != 0 || nux_get_meshface_normal(f, N[0], N[1], N[2]) != 0)
        return 0;
    // Edge k lies opposite vertex k; the edge shown after vertex k is edge k.
    for (int k = 0; k < 3; ++k) {
        // A line from the corner to the corner plus its normal, drawn at the normal's own length.
        double pts[8] = {P[k][0], P[k][1], P[k][2], 1.0, P[k][0] + N[k][0], P[k][1] + N[k][1], P[k][2] + N[k][2], 1.0};
        nux_display_bez(2, pts);
        if (f->edge[k])
            nux_display(f->edge[k]);
    }
    return 0;
}
int mf_box_get(void *o, double *mn, double *mx)
{
    double P[3][3];
    if (nux_get_meshface_coord(as_mf(o), P[0], P[1], P[2]) != 0)
        return -1;
    for (int i = 0; i < 3; ++i) {
        double lo = P[0][i], hi = P[0][i];
        for (int k = 1; k < 3; ++k) {
            lo = P[k][i] < lo ? P[k][i] : lo;
            hi = P[k][i] > hi ? P[k][i] : hi;
        }
        if (mn)
            mn[i] = lo;
        if (mx)
            mx[i] = hi;
    }
    return 0;
}
// Finding a nearest point and testing whether a point lies on the face are not offered for mesh
// faces; both report failure.
int mf_close_point(void *, const double *, double *) { return -1; }
int mf_point_on(void *, const double *, double, double *) { return -1; }
int mf_domain(void *, double *out)
{
    // Both lower limits come first, then both upper ones. The domain is the unit square around the
    // triangle; that only the half with u + v up to 1 belongs to the face is decided by mf_active.
    out[0] = out[1] = 0.0;
    out[2] = out[3] = 1.0;
    return 0;
}
int mf_active(void *, double u, double v)
{
    // u, v and w are the weights of corners 1, 2 and 0. The results match me_active: 1 inside, 2
    // on the border, 3 just outside within the tolerance, 0 outside. (0.5, 0.5) gives w = 0 and so
    // 2, while (0.8, 0.8) gives w = -0.6 and so 0.
    const double w = 1.0 - u - v, tol = NUX_tol_knot;
    if (u > tol && v > tol && w > tol)
        return 1;
    for (double x : {u, v, w})
        if (x < -tol || x > 1.0 + tol)
            return 0;
    if (u < 0.0 || v < 0.0 || w < 0.0)
        return 3;
    return 2;
}
int mf_eval(double u, double v, void *o, int, int nder, double **out)
{
    double P[3][3];
    if (nux_get_meshface_coord(as_mf(o), P[0], P[1], P[2]) != 0)
        return -1;
    // The number of partial derivatives up to order nder: 1 for 0, 3 for 1, 6 for 2. out must have
    // that many entries; null ones are skipped.
    const int count = (nder + 1) * (nder + 2) / 2;
    for (int j = 0; j < count; ++j) {
        if (!out[j])
            continue;
        // Corner 0 is at (0,0), corner 1 at (1,0) and corner 2 at (0,1). Entry 1 is the derivative
        // in u, entry 2 the one in v. The face is flat, so all higher ones are zero.
        for (int i = 0; i < 3; ++i)
            out[j][i] = j == 0 ? (1.0 - u - v) * P[0][i] + u * P[1][i] + v * P[2][i]
                        : j == 1 ? P[1][i] - P[0][i]
                        : j == 2 ? P[2][i] - P[0][i]
                                 : 0.0;
    }
    return 0;
}
int mf_span_count(void *, int *nu, int *nv)
{
    *nu = *nv = 1;
    return 0;
}
int mf_span_vector(void *, double *u, double *v)
{
    // One span in each direction, from 0 to 1.
    u[0] = v[0] = 0.0;
    u[1] = v[1] = 1.0;
    return 0;
}
void *mf_onetwo(void *o, double x, int dir)
{
    // At x = 1 the line would shrink to a corner, so that value is excluded. Written as a
    // negation, the test also turns away a NaN.
    if (!(x >= 0.0 && x < 1.0))
        return nullptr;
    NUX_SPLINE *bs = nux_Bez_get(1, 0, 1, 3);
    if (!bs)
        return nullptr;
    double a[2], b[2];
    // Direction 1 keeps u at x, direction 2 keeps v at x, and any other value keeps 1 - u - v at
    // x. For x = 0.25, direction 1 runs from (0.25, 0) to (0.25, 0.75), where it meets the slanted
    // side.
    if (dir == 1) {
        a[0] = x, a[1] = 0.0, b[0] = x, b[1] = 1.0 - x;
    } else if (dir == 2) {
        a[0] = 0.0, a[1] = x, b[0] = 1.0 - x, b[1] = x;
    } else {
        a[0] = 1.0 - x, a[1] = 0.0, b[0] = 0.0, b[1] = 1.0 - x;
    }
    double P[3], Q[3];
    double *outP[1] = {P}, *outQ[1] = {Q};
    // On failure the span is handed back before returning; on success it passes to the caller.
    if (mf_eval(a[0], a[1], o, 1, 0, outP) != 0 || mf_eval(b[0], b[1], o, 1, 0, outQ) != 0) {
        nux_Bez_ret(&bs);
        return nullptr;
    }
    std::memcpy(bs->node0->Pw, P, sizeof P);
    std::memcpy(bs->node0->next->Pw, Q, sizeof Q);
    *bs->node0->t = 0.0;
    *bs->noden->t = 1.0 - x;
    return bs;
}

} // namespace

extern "C" {

// Fills the class record and enters it in the table under the class id, after which the general
// nux calls on a mesh reach the functions above. The other three register functions work alike.
NUX_OPS_TABLE *nux__register_MESH_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = mesh_record;
    r.parent = NUX_GOB_ID;
    r.name = "NUX_MESH";
    r.obj_size = static_cast<int>(sizeof(NUX_MESH));
    r.messages = mesh_messages;
    r.check = mesh_check;
    r.check_print = mesh_check_print;
    r.compare = mesh_compare;
    r.copy = mesh_copy;
    r.create = mesh_create;
    r.del = mesh_delete;
    r.print = mesh_print;
    // A mesh as a whole is neither read nor written; both calls fail.
    r.read = mesh_minus;
    r.write = mesh_minus;
    // A mesh has no siblings and no owner.
    r.next = mesh_zero;
    r.prev = mesh_zero;
    r.owner = mesh_zero;
    r.index = mesh_index;
    r.count = mesh_count;
    r.size = mesh_size;
    r.display = mesh_display;
    r.box = mesh_box;
    r.boxdel = mesh_boxdel;
    r.box_get = mesh_box_get;
    r.box_set = mesh_box_set;
    r.dim = mesh_dim3;
    r.mirror = mesh_mirror;
    r.scale = mesh_scale;
    r.transform = mesh_transform;
    r.translate = mesh_translate;
    table[NUX_MESH_ID] = &r;
    return table;
}

NUX_OPS_TABLE *nux__register_MESHVERTEX_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = meshvertex_record;
    r.parent = NUX_GOB_ID;
    r.name = "NUX_MESHVERTEX";
    // The size of the short record that mv_create allocates. Vertices on objects are larger;
    // mv_size works out the actual size for each one.
    r.obj_size = kMvFreeSize;
    r.messages = meshvertex_messages;
    r.check = mv_check;
    r.check_print = mv_check_print;
    r.compare = mv_compare;
    r.copy = mv_copy;
    r.create = mv_create;
    r.del = mv_delete;
    r.print = mv_print;
    r.read = mv_read;
    r.write = mv_write;
    r.next = [](void *o) -> void * { return as_mv(o)->next; };
    r.prev = [](void *o) -> void * { return as_mv(o)->prev; };
    r.owner = mesh_zero;
    r.index = mv_index;
    r.count = mv_count;
    r.size = mv_size;
    r.display = mv_display;
    // Vertices, edges and faces keep no stored box. Their box_get computes the limits from the
    // current coordinates each time, so there is nothing to invalidate or to set.
    r.box = mesh_no_box;
    r.boxdel = mesh_zero_int;
    r.box_get = mv_box_get;
    r.box_set = mesh_no_box_set;
    r.dim = mesh_dim3;
    r.mirror = mv_mirror;
    r.scale = mv_scale;
    r.transform = mv_transform;
    r.translate = mv_translate;
    table[NUX_MESHVERTEX_ID] = &r;
    return table;
}

NUX_OPS_TABLE *nux__register_MESHEDGE_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = meshedge_record;
    // The parent class is the one-parameter one, which is why this record also needs a domain, an
    // evaluator, spans and the activity test.
    r.parent = NUX_POB1_ID;
    r.name = "NUX_MESHEDGE";
    r.obj_size = static_cast<int>(sizeof(NUX_MESHEDGE));
    r.messages = meshedge_messages;
    r.check = me_check;
    r.check_print = me_check_print;
    r.compare = me_compare;
    r.copy = me_copy;
    r.create = me_create;
    r.del = me_delete;
    r.print = me_print;
    r.read = me_read;
    r.write = me_write;
    r.next = [](void *o) -> void * { return as_me(o)->next; };
    r.prev = [](void *o) -> void * { return as_me(o)->prev; };
    r.owner = mesh_zero;
    r.index = me_index;
    r.count = me_count;
    r.size = me_size;
    r.display = me_display;
    r.box = mesh_no_box;
    r.boxdel = mesh_zero_int;
    r.box_get = me_box_get;
    r.box_set = mesh_no_box_set;
    r.dim = mesh_dim3;
    // A motion applied to an edge alone succeeds without effect; the vertices have to be moved.
    r.mirror = mesh_keep_mirror;
    r.scale = mesh_keep_scale;
    r.transform = mesh_keep_transform;
    r.translate = mesh_keep_translate;
    r.close_point = me_close_point;
    r.domain = me_domain;
    r.domain_dim = 1;
    r.point_on = me_point_on;
    r.active = me_active;
    r.eval.eval1 = me_eval;
    r.span_count.count1 = me_span_count;
    r.span_vector.vector1 = me_span_vector;
    r.divide = me_divide;
    table[NUX_MESHEDGE_ID] = &r;
    return table;
}

NUX_OPS_TABLE *nux__register_MESHFACE_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = meshface_record;
    // The parent class is the two-parameter one. The evaluator, span and activity entries
    // therefore use the forms with u and v.
    r.parent = NUX_POB2_ID;
    r.name = "NUX_MESHFACE";
    r.obj_size = static_cast<int>(sizeof(NUX_MESHFACE));
    r.messages = meshface_messages;
    r.check = mf_check;
    r.check_print = mf_check_print;
    r.compare = mf_compare;
    r.copy = mf_copy;
    r.create = mf_create;
    r.del = mf_delete;
    r.print = mf_print;
    r.read = mf_read;
    r.write = mf_write;
    r.next = [](void *o) -> void * { return as_mf(o)->next; };
    r.prev = [](void *o) -> void * { return as_mf(o)->prev; };
    r.owner = mesh_zero;
    // The generic index and count show no sub-objects for a face; its edges are reached through
    // nux_get_meshface_edge.
    r.index = mesh_zero_index;
    r.count = mesh_zero_int;
    r.size = mf_size;
    r.display = mf_display;
    r.box = mesh_no_box;
    r.boxdel = mesh_zero_int;
    r.box_get = mf_box_get;
    r.box_set = mesh_no_box_set;
    r.dim = mesh_dim3;
    r.mirror = mesh_keep_mirror;
    r.scale = mesh_keep_scale;
    r.transform = mesh_keep_transform;
    r.translate = mesh_keep_translate;
    r.close_point = mf_close_point;
    r.domain = mf_domain;
    r.domain_dim = 2;
    r.point_on = mf_point_on;
    r.active2 = mf_active;
    r.eval.eval2 = mf_eval;
    r.span_count.count2 = mf_span_count;
    r.span_vector.vector2 = mf_span_vector;
    r.onetwo = mf_onetwo;
    table[NUX_MESHFACE_ID] = &r;
    return table;
}

} // extern "C"
