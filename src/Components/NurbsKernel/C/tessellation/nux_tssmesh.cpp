// Class behaviour of the tessellation mesh: checks, comparison, print,
// stored form and box. Creating, copying, reading and freeing meshes go
// through the element store.
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"

#include <cstring>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"

namespace {

// Plugs the tessellation mesh into the kernel's class table: nux__register_TSS_MESH_ID fills one
// static record with the functions here, which take the mesh as an untyped pointer. Checking,
// detailed printing and writing first renumber the parts, which overwrites their flags; the
// printout and the stored form then use those flags as indices. Writing flattens the linked mesh
// into indices and coordinates, and reading links the records again only after the whole stored
// form has been read and range-checked. The box is cached in the mesh, with min[0] > max[0]
// marking it as stale. Failure codes from the check and the comparison are positions in the
// message tables.
const char *const tss_mesh_check_msgs[] = {
    "0: 25 (number of valid NUX_TSS_MESH nux_check() messages)",
    "1: The NUX_TSS_MESH object class record is corrupt",
    "2: Polygon list is not a loop",
    "3: Polygon loop is corrupted",
    "4: Polygon has no edges",
    "5: Polygon edge list is not a loop",
    "6: Polygon edge loop is corrupted",
    "7: Edge has incorrect owner",
    "8: Polygon edge loop has wrong size",
    "9: Polygon loop has wrong size",
    "10: Edge list is not a loop",
    "11: Edge loop is corrupted",
    "12: Edge has no owner",
    "13: Edge twin relationship is corrupted",
    "14: Edge twin has different vertices",
    "15: Polygon edges don't meet (polygon may have multiple components)",
    "16: Cannot get domain of pedge",
    "17: Edge s is outside pedge curve domain",
    "18: Cannot get domain of edge",
    "19: Edge t is outside edge curve domain",
    "20: Cannot get domain of surface",
    "21: Edge uv is outside surface domain",
    "22: Vertex list is not a loop",
    "23: Vertex loop is corrupted",
    "24: Vertex has no incident edges",
    "25: Vertex is not present in incident edge",
};
// The position in this table is the value tm_compare returns, and entry 0 carries the number of
// messages, so a new message needs a new code there and a higher count here.
const char *const tss_mesh_compare_msgs[] = {
    "0: 4 (number of valid NUX_TSS_MESH nux_compare() messages)",
    "1: Meshes have different numbers of polygons",
    "2: Meshes have different numbers of edges",
    "3: Meshes have different numbers of vertices",
    "4: Meshes have different maximum subdivision levels",
};
// The check messages come first and the comparison messages second.
const char *const *const tss_mesh_messages[] = {tss_mesh_check_msgs, tss_mesh_compare_msgs};
// Static storage, because the class table keeps a pointer to this record after registration
// returns.
NUX_CLASS_RECORD tss_mesh_record = {};

NUX_TSS_MESH *as_tm(void *o) { return static_cast<NUX_TSS_MESH *>(o); }

// Walks polygons, then edges, then vertices, by the mesh's counts and not until a ring closes, so
// a damaged ring cannot make it loop forever. Where ck.fail returns true the run ends with
// ck.first; otherwise the walk goes on to look for more, which is why later tests guard again
// against pointers already reported as null.
int tm_run_checks(NUX_TSS_MESH *m, bool verbose, int indent)
{
    nuxsp::Checker ck{m, verbose, indent};
    if (ck.bad_class_rec(NUX_TSS_MESH_ID, NUX_GOB_ID, "NUX_TSS_MESH"))
        return ck.first;
    nux_tss_mesh_number_parts(m);
    NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->num_poly; ++i) {
        if ((!p || !p->next || !p->prev) && ck.fail(2))
            return ck.first;
        // Even when the run is meant to go on after a failure, it must stop here, since the next
        // lines follow p->next.
        if (!p || !p->next || !p->prev)
            return ck.done();
        if (p->next->prev != p && ck.fail(3))
            return ck.first;
        if (p->num_edge == 0 && ck.fail(4))
            return ck.first;
        NUX_TSS_EDGE *e = p->edge0;
        // Stays true only if the loop could be followed for num_edge steps; the closing test below
        // has no meaning for a walk that was cut short.
        bool walked = true;
        for (int k = 0; k < p->num_edge; ++k) {
            if (!e || !e->pnext || !e->pprev) {
                walked = false;
                if (ck.fail(5))
                    return ck.first;
                break;
            }
            if (e->pnext->pprev != e && ck.fail(6))
                return ck.first;
            if (e->owner != p && ck.fail(7))
                return ck.first;
            e = e->pnext;
        }
        // After num_edge steps the walk must be back at its first edge. With num_edge 4 on a loop
        // of three edges it ends on the second edge, and message 8 is raised.
        if (walked && p->num_edge > 0 && e != p->edge0 && ck.fail(8))
            return ck.first;
        p = p->next;
    }
    // The same closing test for the ring of polygons: num_poly steps from poly0 must lead back to
    // poly0.
    if (m->num_poly > 0 && p != m->poly0 && ck.fail(9))
        return ck.first;
    NUX_TSS_EDGE *e = m->edge0;
    for (int i = 0; i < m->num_edge; ++i) {
        if (!e || !e->next || !e->prev) {
            // The result of fail is not looked at, because without links the edge ring cannot be
            // followed any further in either case.
            ck.fail(10);
            return ck.done();
        }
        // Repeats the test for missing loop links, since this ring can hold edges that no
        // polygon's walk has reached.
        if ((!e->pnext || !e->pprev) && ck.fail(5))
            return ck.first;
        if (e->next->prev != e && ck.fail(11))
            return ck.first;
        if (!e->owner && ck.fail(12))
            return ck.first;
        // A null twin is allowed. Where there is one, the two must point at each other and run in
        // opposite directions, so the start of one is the end of the other.
        if (e->twin) {
            if (e->twin->twin != e && ck.fail(13))
                return ck.first;
            if ((e->twin->vert[0] != e->vert[1] || e->twin->vert[1] != e->vert[0]) && ck.fail(14))
                return ck.first;
        }
        // Each edge must start where its predecessor ends and end where its successor starts;
        // vertices are compared by pointer, not by position.
        if (e->pnext && e->pprev && (e->vert[0] != e->pprev->vert[1] || e->vert[1] != e->pnext->vert[0]) && ck.fail(15))
            return ck.first;
        // Only ends lying on a surface or a face have their (u, v) tested against a domain; ends
        // with no object or with another kind, such as a trimming edge, are passed over.
        for (const NUX_TSS_END &end : e->end) {
            const int id = end.obj ? nux_id_object(end.obj) : 0;
            if (id != NUX_SURFACE_ID && id != NUX_FACE_ID)
                continue;
            double d[4];
            if (nux_domain(end.obj, d) != 0) {
                if (ck.fail(20))
                    return ck.first;
                continue;
            }
            nux_mmbox box;
            // The domain comes as both lower bounds followed by both upper bounds, so d[0], d[1]
            // form the minimum corner and d[2], d[3] the maximum. The box borrows these local
            // arrays and must not outlive this pass.
            double mn[2] = {d[0], d[1]}, mx[2] = {d[2], d[3]};
            box.min = mn;
            box.max = mx;
            // The knot tolerance lets a point lie very slightly outside the domain. The details
            // are printed before the failure is recorded, and regardless of verbose.
            if (!nux_box_pt_eps2(&box, end.uv, NUX_tol_knot2, 2)) {
                nux_prstrf("Object: %s\n", nux_name(static_cast<unsigned>(id)));
                nux_prstrf("Parameters: %d\n", nux_domain_dim(end.obj));
                nux_prstrf("Domain: (%g, %g) to (%g, %g)\n", d[0], d[1], d[2], d[3]);
                nux_prstrf("Point:  (%g, %g)\n", end.uv[0], end.uv[1]);
                if (ck.fail(21))
                    return ck.first;
            }
        }
        e = e->next;
    }
    NUX_TSS_VERT *v = m->vert0;
    for (int i = 0; i < m->num_vert; ++i) {
        if (!v) {
            ck.fail(22);
            return ck.done();
        }
        if (v->next && v->next->prev != v && ck.fail(23))
            return ck.first;
        // The vertex stores just one of its edges, so the test is that this edge has the vertex at
        // one of its two ends.
        if (!v->edge) {
            if (ck.fail(24))
                return ck.first;
        } else if (v->edge->vert[0] != v && v->edge->vert[1] != v && ck.fail(25)) {
            return ck.first;
        }
        v = v->next;
    }
    return ck.done();
}

int tm_check(void *o) { return tm_run_checks(as_tm(o), false, 0); }
int tm_check_print(void *o, int indent) { return tm_run_checks(as_tm(o), true, indent); }

// Compares the three counts and the subdivision limit and returns the code of the first
// difference. A result of 0 therefore means equal totals, not equal positions or equal
// connections.
int tm_compare(void *pa, void *pb)
{
    NUX_TSS_MESH *a = as_tm(pa), *b = as_tm(pb);
    if (a->num_poly != b->num_poly)
        return 1;
    if (a->num_edge != b->num_edge)
        return 2;
    if (a->num_vert != b->num_vert)
        return 3;
    return a->max_subd_level != b->max_subd_level ? 4 : 0;
}

void *tm_create(int) { return nux_tss_fetch_mesh(20, 40, 20); }

void *tm_copy(void *o)
{
    NUX_TSS_STORE *s = as_tm(o)->store;
    return s ? nux_tss_fetch_mesh(s->poly_block, s->edge_block, s->vert_block) : nullptr;
}

// The caller's pointer is cleared before the release, so it never points at freed memory, whatever
// the result. The release itself clears only the local copy.
int tm_delete(void **o)
{
    NUX_TSS_MESH *m = as_tm(*o);
    *o = nullptr;
    return nux_tss_return_mesh(&m) == 0 ? 0 : -1;
}

// Callers pass 0 as index when x is null; x decides whether the number or NULL is printed, so that
// 0 is never mistaken for part number 0.
void tm_index_line(const char *head, const void *x, int index)
{
    nux_prstr(head);
    if (x)
        nux_prstrf("%d\n", index);
    else
        nux_prstr("NULL\n");
}

// Below level 2 only the four totals are printed and the flags stay untouched.
int tm_print(void *o, int level)
{
    NUX_TSS_MESH *m = as_tm(o);
    nux_prstrf("Number of polygons:        %d\n", m->num_poly);
    nux_prstrf("Number of edges:           %d\n", m->num_edge);
    nux_prstrf("Number of vertices:        %d\n", m->num_vert);
    nux_prstrf("Maximum subdivision level: %d\n", m->max_subd_level);
    if (level < 2)
        return 0;
    // The listing shows connections as flag values, so the flags must match the ring order before
    // the first one is printed.
    nux_tss_mesh_number_parts(m);
    NUX_TSS_POLY *p = m->poly0;
    // The loops here stop at the count or at a null link, whichever comes first, so an incomplete
    // mesh can still be printed.
    for (int i = 0; i < m->num_poly && p; ++i, p = p->next) {
        nux_prstrf("Polygon %d:\n", i);
        nux_prstrf("   Subdivision level:  %d\n", p->subd_level);
        nux_prstrf("   Number of edges:    %d\n", p->num_edge);
        nux_prstr("   Edges:             ");
        NUX_TSS_EDGE *e = p->edge0;
        for (int k = 0; k < p->num_edge && e; ++k, e = e->pnext)
            nux_prstrf(" %d", e->flag);
        nux_prstr("\n");
    }
    NUX_TSS_EDGE *e = m->edge0;
    for (int i = 0; i < m->num_edge && e; ++i, e = e->next) {
        nux_prstrf("Edge %d:\n", i);
        tm_index_line("   Next in polygon:     ", e->pnext, e->pnext ? e->pnext->flag : 0);
        tm_index_line("   Previous in polygon: ", e->pprev, e->pprev ? e->pprev->flag : 0);
        nux_prstr("   Along boundary:      ");
        nux_prstr(e->bnd ? "yes\n" : "no\n");
        tm_index_line("   Owner polygon:       ", e->owner, e->owner ? e->owner->flag : 0);
        tm_index_line("   Twin edge:           ", e->twin, e->twin ? e->twin->flag : 0);
        nux_prstrf("   Start vertex:        %d (%g, %g)\n", e->vert[0] ? e->vert[0]->flag : -1, e->end[0].uv[0], e->end[0].uv[1]);
        nux_prstrf("   End vertex:          %d (%g, %g)\n", e->vert[1] ? e->vert[1]->flag : -1, e->end[1].uv[0], e->end[1].uv[1]);
    }
    NUX_TSS_VERT *v = m->vert0;
    for (int i = 0; i < m->num_vert && v; ++i, v = v->next) {
        nux_prstrf("Vertex %d:\n", i);
        tm_index_line("   First incident edge: ", v->edge, v->edge ? v->edge->flag : 0);
        nux_prstrf("   Position:            (%g, %g, %g)\n", v->xyz[0], v->xyz[1], v->xyz[2]);
    }
    return 0;
}

// Stored order: four totals; per polygon its level, edge count and, if it has edges, the first
// edge; per edge five integers and eight doubles; per vertex one edge and its position; last the
// store's three block sizes. tm_read depends on exactly this order. The ends' objects, the owners
// and the pprev links are not written. A failure returns -1 and leaves what was already written in
// the stream.
int tm_write(void *o, void *stream)
{
    NUX_TSS_MESH *m = as_tm(o);
    if (!m->store || m->num_poly < 0 || m->num_edge < 0 || m->num_vert < 0)
        return -1;
    // From here on a flag is the part's position in its ring, which is the position tm_read will
    // give it.
    nux_tss_mesh_number_parts(m);
    auto put = [&](int v) { return nux_fwrite_ints(&v, 1, stream) == 1; };
    auto putd = [&](const double *d, int n) { return nux_fwrite_doubles(d, n, stream) == n; };
    if (!put(m->num_poly) || !put(m->num_edge) || !put(m->num_vert) || !put(m->max_subd_level))
        return -1;
    NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->num_poly; ++i, p = p->next) {
        if (!p || !put(p->subd_level) || !put(p->num_edge))
            return -1;
        // An empty polygon writes no first edge; the reader skips the field in the same way when
        // the count is 0.
        if (p->num_edge > 0 && (!p->edge0 || !put(p->edge0->flag)))
            return -1;
    }
    NUX_TSS_EDGE *e = m->edge0;
    for (int i = 0; i < m->num_edge; ++i, e = e->next) {
        if (!e || !e->pnext || !e->vert[0] || !e->vert[1])
            return -1;
        // Twins are stored one higher than their number so that 0 can mean no twin: twin edge 0 is
        // written as 1, twin edge 7 as 8.
        if (!put(e->pnext->flag) || !put(e->bnd) || !put(e->twin ? e->twin->flag + 1 : 0) || !put(e->vert[0]->flag) ||
            !put(e->vert[1]->flag))
            return -1;
        // Each end gives u, v, s, t, so an edge adds eight doubles, the start's four first.
        for (const NUX_TSS_END &end : e->end)
            if (!putd(end.uv, 2) || !putd(&end.s, 1) || !putd(&end.t, 1))
                return -1;
    }
    NUX_TSS_VERT *v = m->vert0;
    for (int i = 0; i < m->num_vert; ++i, v = v->next) {
        if (!v || !v->edge || !put(v->edge->flag) || !putd(v->xyz, 3))
            return -1;
    }
    return put(m->store->poly_block) && put(m->store->edge_block) && put(m->store->vert_block) ? 0 : -1;
}

// Array that grows with what the file has delivered, so that a crafted
// count claims no memory ahead of the bytes behind it.
template <class T> struct TmGrow {
    T *a = nullptr;
    int n = 0, cap = 0;
    void push(T x)
    {
        if (n == cap) {
            // Capacity runs 64, 128, 256 and so on. Once the array is past 2^28 bytes it grows by
            // 4096 elements a time, which keeps the byte count from overflowing int through
            // doubling: with 8-byte elements the last doubling starts at 2^25 elements and asks
            // for 2^29 bytes.
            const int c = cap ? (cap <= (1 << 28) / static_cast<int>(sizeof(T)) ? 2 * cap : cap + 4096) : 64;
            T *b = static_cast<T *>(nux_al_mem(c * static_cast<int>(sizeof(T))));
            if (n)
                std::memcpy(b, a, sizeof(T) * static_cast<size_t>(n));
            // Must come after the copy and before cap changes, because release passes the old
            // capacity as the size of the block it frees.
            release();
            a = b;
            cap = c;
        }
        a[n++] = x;
    }
    // Frees the array but leaves n alone, which push relies on when it moves the elements to a
    // larger block.
    void release()
    {
        if (a) {
            void *p = a;
            nux_dal_mem(&p, cap * static_cast<int>(sizeof(T)));
        }
        a = nullptr;
    }
    ~TmGrow() { release(); }
};

// Records of one read come in blocks of at most this many.
constexpr int kTmReadBlock = 1024;

// Also keeps the size at 1 or more, which the store requires: 0 records give 1, 300 give 300, and
// 5000 give 1024.
int tm_read_block(int count) { return count < 1 ? 1 : (count < kTmReadBlock ? count : kTmReadBlock); }

// Empties a mesh whose read failed: its store hands back every block.
int tm_read_fail(NUX_TSS_MESH *m, const int sizes[3])
{
    // The temporary mesh brings a fresh store with the original block sizes. After the swap it
    // owns the half-filled store, and returning it frees those blocks, while m itself stays valid
    // for its caller.
    NUX_TSS_MESH *tmp = nux_tss_fetch_mesh(sizes[0], sizes[1], sizes[2]);
    NUX_TSS_STORE *keep = tmp->store;
    tmp->store = m->store;
    m->store = keep;
    nux_tss_return_mesh(&tmp);
    m->num_poly = m->num_edge = m->num_vert = m->max_subd_level = 0;
    // The old records went with the old store, so the ring pointers must not survive it.
    m->poly0 = nullptr;
    m->edge0 = nullptr;
    m->vert0 = nullptr;
    return -1;
}

// Works in three stages: read and range-check the records while noting their links as indices,
// read and try out the block sizes, then turn indices into pointers. Once records may have been
// fetched, a failure goes through tm_read_fail, which leaves m empty and returns -1. Owners and
// pprev links are rebuilt from the other links, since the stored form does not hold them.
int tm_read(void *stream, void *o)
{
    NUX_TSS_MESH *m = as_tm(o);
    // Accepts only a mesh that has a store but no records or blocks, because stored indices count
    // from 0 and a failure discards the whole store.
    if (!m->store || m->num_poly || m->num_edge || m->num_vert || m->store->poly_blocks ||
        m->store->edge_blocks || m->store->vert_blocks)
        return -1;
    // Kept so that tm_read_fail can give the mesh a store with the sizes it came with.
    const int sizes[3] = {m->store->poly_block, m->store->edge_block, m->store->vert_block};
    int np, ne, nv, lev;
    if (!nux_fread_int_range(&np, 0, NUX_READ_MAX_SPANS, stream) ||
        !nux_fread_int_range(&ne, 0, NUX_READ_MAX_SPANS, stream) ||
        !nux_fread_int_range(&nv, 0, NUX_READ_MAX_SPANS, stream) ||
        !nux_fread_int_range(&lev, 0, 0x7fffffff, stream))
        return -1;
    // The totals are still unproven at this point, so blocks are sized by the capped totals and
    // more are fetched as records arrive.
    m->store->poly_block = tm_read_block(np);
    m->store->edge_block = tm_read_block(ne);
    m->store->vert_block = tm_read_block(nv);
    TmGrow<NUX_TSS_POLY *> polys;
    TmGrow<NUX_TSS_EDGE *> edges;
    TmGrow<NUX_TSS_VERT *> verts;
    // Links noted for the last stage: the first edge per polygon, four integers per edge and one
    // edge per vertex.
    TmGrow<int> pfirst, eidx, vedge;
    // Every index is checked against its count here, and the polygons'
    // loops may not claim more edges than the mesh has, before anything
    // is linked.
    int owned = 0;
    for (int i = 0; i < np; ++i) {
        int level, k, first = -1;
        // Each polygon may claim only the edges not yet claimed. With ne = 6 and a first polygon
        // of 3 edges, the next may have at most 3, so the owner walk below takes no more than ne
        // steps in total.
        if (nux_fread_ints(&level, 1, stream) != 1 || !nux_fread_int_range(&k, 0, ne - owned, stream) ||
            (k > 0 && !nux_fread_int_range(&first, 0, ne - 1, stream)))
            return tm_read_fail(m, sizes);
        owned += k;
        NUX_TSS_POLY *p = nux_tss_fetch_poly(m);
        p->subd_level = level;
        p->num_edge = k;
        // The count is taken before the add raises it, so it equals the polygon's position.
        p->flag = m->num_poly;
        nux_tss_mesh_add_poly(m, p);
        polys.push(p);
        pfirst.push(first);
    }
    for (int i = 0; i < ne; ++i) {
        int pn, bnd, tw, v0, v1;
        double d[8];
        if (!nux_fread_int_range(&pn, 0, ne - 1, stream) || !nux_fread_int_range(&bnd, 0, 1, stream) ||
            !nux_fread_int_range(&tw, 0, ne, stream) || !nux_fread_int_range(&v0, 0, nv - 1, stream) ||
            !nux_fread_int_range(&v1, 0, nv - 1, stream) || nux_fread_doubles(d, 8, stream) != 8)
            return tm_read_fail(m, sizes);
        NUX_TSS_EDGE *e = nux_tss_fetch_edge(m);
        e->bnd = bnd;
        // Undoes the order used by tm_write: d[0] to d[3] belong to the start and d[4] to d[7] to
        // the end.
        for (int j = 0; j < 2; ++j) {
            e->end[j].uv[0] = d[4 * j];
            e->end[j].uv[1] = d[4 * j + 1];
            e->end[j].s = d[4 * j + 2];
            e->end[j].t = d[4 * j + 3];
        }
        e->flag = m->num_edge;
        nux_tss_mesh_add_edge(m, e);
        edges.push(e);
        // The order pushed here, next in loop, twin plus one, start vertex, end vertex, is the one
        // the linking loop reads back as x[0] to x[3].
        eidx.push(pn);
        eidx.push(tw);
        eidx.push(v0);
        eidx.push(v1);
    }
    for (int i = 0; i < nv; ++i) {
        int ei;
        double P[3];
        if (!nux_fread_int_range(&ei, 0, ne - 1, stream) || nux_fread_doubles(P, 3, stream) != 3)
            return tm_read_fail(m, sizes);
        NUX_TSS_VERT *v = nux_tss_fetch_vert(m);
        nux_tss_vert_set_xyz(v, P);
        v->flag = m->num_vert;
        nux_tss_mesh_add_vert(m, v);
        verts.push(v);
        vedge.push(ei);
    }
    int blocks[3];
    for (int &b : blocks)
        if (!nux_fread_int_range(&b, 1, NUX_READ_MAX_SPANS, stream))
            return tm_read_fail(m, sizes);
    // Fetching a mesh returns null for block sizes that cannot be allocated, so a trial mesh tests
    // the stored sizes before they are put into the store.
    NUX_TSS_MESH *probe = nux_tss_fetch_mesh(blocks[0], blocks[1], blocks[2]);
    if (!probe)
        return tm_read_fail(m, sizes);
    nux_tss_return_mesh(&probe);
    m->max_subd_level = lev;
    for (int i = 0; i < ne; ++i) {
        NUX_TSS_EDGE *e = edges.a[i];
        const int *x = eidx.a + 4 * i;
        e->pnext = edges.a[x[0]];
        // The backward link is simply the reverse of the stored forward link.
        e->pnext->pprev = e;
        // Undoes the shift from writing: 0 gives no twin, 8 gives edge 7.
        e->twin = x[1] > 0 ? edges.a[x[1] - 1] : nullptr;
        e->vert[0] = verts.a[x[2]];
        e->vert[1] = verts.a[x[3]];
    }
    for (int i = 0; i < np; ++i) {
        NUX_TSS_POLY *p = polys.a[i];
        if (p->num_edge == 0)
            continue;
        // Needs the edge loop above to be finished, because the walk follows pnext from edge to
        // edge.
        p->edge0 = edges.a[pfirst.a[i]];
        NUX_TSS_EDGE *e = p->edge0;
        for (int k = 0; k < p->num_edge; ++k, e = e->pnext)
            e->owner = p;
    }
    for (int i = 0; i < nv; ++i)
        verts.a[i]->edge = edges.a[vedge.a[i]];
    // The stored sizes take over only now that the records have been fetched with the capped ones.
    m->store->poly_block = blocks[0];
    m->store->edge_block = blocks[1];
    m->store->vert_block = blocks[2];
    return 0;
}

// These three answer the table entries for which a mesh has nothing to give: null for next, prev,
// owner and index, 0 for count, size and display.
void *tm_zero(void *) { return nullptr; }
void *tm_zero_index(void *, int) { return nullptr; }
int tm_zero_int(void *) { return 0; }

// Returns the cached box if it is valid, otherwise rebuilds it from the vertices. The mesh keeps
// ownership, so callers must not free the result.
nux_mmbox *tm_box(void *o)
{
    NUX_TSS_MESH *m = as_tm(o);
    if (m->box && m->box->min[0] <= m->box->max[0])
        return m->box;
    if (!m->box)
        m->box = nux_bld_mmbox(3);
    // Marks the box as empty first. A mesh without vertices returns it in this state, with min[0]
    // = 1 and max[0] = -1, and the next call computes again.
    m->box->min[0] = 1.0;
    m->box->max[0] = -1.0;
    NUX_TSS_VERT *v = m->vert0;
    for (int i = 0; i < m->num_vert && v; ++i, v = v->next) {
        // The first vertex sets both corners, giving the joins that follow a real point to grow
        // from.
        if (i == 0) {
            std::memcpy(m->box->min, v->xyz, sizeof v->xyz);
            std::memcpy(m->box->max, v->xyz, sizeof v->xyz);
        } else {
            nux_box_V_join(m->box, v->xyz, m->box, 3);
        }
    }
    return m->box;
}

// Makes the cached box stale but keeps its memory. It has to run after vertices move, since tm_box
// would otherwise go on returning the old box.
int tm_boxdel(void *o)
{
    NUX_TSS_MESH *m = as_tm(o);
    if (m->box) {
        m->box->min[0] = 1.0;
        m->box->max[0] = -1.0;
    }
    return 0;
}

// Asks through nux_box, so a stale box is rebuilt first. Either output may be null if the caller
// does not want it.
int tm_box_get(void *o, double *mn, double *mx)
{
    nux_mmbox *b = nux_box(o);
    if (!b)
        return -1;
    const int dim = nux_dim(o);
    if (mn)
        std::memcpy(mn, b->min, sizeof(double) * static_cast<size_t>(dim));
    if (mx)
        std::memcpy(mx, b->max, sizeof(double) * static_cast<size_t>(dim));
    return 0;
}

// Overwrites the cache without looking at the vertices; tm_box then returns these values until
// tm_boxdel marks them stale. A null corner leaves that half as it was.
int tm_box_set(void *o, const double *mn, const double *mx)
{
    NUX_TSS_MESH *m = as_tm(o);
    if (!m->box)
        m->box = nux_bld_mmbox(3);
    if (mn)
        std::memcpy(m->box->min, mn, 3 * sizeof(double));
    if (mx)
        std::memcpy(m->box->max, mx, 3 * sizeof(double));
    return 0;
}

int tm_dim(void *) { return 3; }
// Mirroring, scaling, transforming and translating are refused with -1, and the mesh is left
// unchanged.
int tm_mirror(void *, const double *, const double *) { return -1; }
int tm_scale(void *, const double *, double) { return -1; }
int tm_transform(void *, double **) { return -1; }
int tm_translate(void *, const double *) { return -1; }

} // namespace

extern "C" {

// Fills the record and stores its address at the class's own index, so the table must reach at
// least that far. Calling it again writes the same values.
NUX_OPS_TABLE *nux__register_TSS_MESH_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = tss_mesh_record;
    r.parent = NUX_GOB_ID;
    r.name = "NUX_TSS_MESH";
    r.obj_size = static_cast<int>(sizeof(NUX_TSS_MESH));
    r.messages = tss_mesh_messages;
    r.check = tm_check;
    r.check_print = tm_check_print;
    r.compare = tm_compare;
    r.copy = tm_copy;
    r.create = tm_create;
    r.del = tm_delete;
    r.print = tm_print;
    r.read = tm_read;
    r.write = tm_write;
    r.next = tm_zero;
    r.prev = tm_zero;
    r.owner = tm_zero;
    r.index = tm_zero_index;
    r.count = tm_zero_int;
    r.size = tm_zero_int;
    r.display = tm_zero_int;
    r.box = tm_box;
    r.boxdel = tm_boxdel;
    r.box_get = tm_box_get;
    r.box_set = tm_box_set;
    r.dim = tm_dim;
    r.mirror = tm_mirror;
    r.scale = tm_scale;
    r.transform = tm_transform;
    r.translate = tm_translate;
    table[NUX_TSS_MESH_ID] = &r;
    return table;
}

} // extern "C"
