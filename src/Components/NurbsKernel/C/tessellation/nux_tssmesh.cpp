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
#include "NurbsKernel/C/objects/nux_pending.h"

namespace {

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
const char *const tss_mesh_compare_msgs[] = {
    "0: 4 (number of valid NUX_TSS_MESH nux_compare() messages)",
    "1: Meshes have different numbers of polygons",
    "2: Meshes have different numbers of edges",
    "3: Meshes have different numbers of vertices",
    "4: Meshes have different maximum subdivision levels",
};
const char *const *const tss_mesh_messages[] = {tss_mesh_check_msgs, tss_mesh_compare_msgs};
NUX_CLASS_RECORD tss_mesh_record = {};

NUX_TSS_MESH *as_tm(void *o) { return static_cast<NUX_TSS_MESH *>(o); }

int tm_run_checks(NUX_TSS_MESH *m, bool verbose, int indent)
{
    nuxsp::Checker ck{m, verbose, indent};
    if (ck.bad_class_rec(NUX_TSS_MESH_ID, NUX_GOB_ID, "NUX_TSS_MESH"))
        return ck.first;
    nux_tss_mesh_number_parts(m);
    NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->npoly; ++i) {
        if ((!p || !p->next || !p->prev) && ck.fail(2))
            return ck.first;
        if (!p || !p->next || !p->prev)
            return ck.done();
        if (p->next->prev != p && ck.fail(3))
            return ck.first;
        if (p->nedges == 0 && ck.fail(4))
            return ck.first;
        NUX_TSS_EDGE *e = p->edge0;
        bool walked = true;
        for (int k = 0; k < p->nedges; ++k) {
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
        if (walked && p->nedges > 0 && e != p->edge0 && ck.fail(8))
            return ck.first;
        p = p->next;
    }
    if (m->npoly > 0 && p != m->poly0 && ck.fail(9))
        return ck.first;
    NUX_TSS_EDGE *e = m->edge0;
    for (int i = 0; i < m->nedge; ++i) {
        if (!e || !e->next || !e->prev) {
            ck.fail(10);
            return ck.done();
        }
        if ((!e->pnext || !e->pprev) && ck.fail(5))
            return ck.first;
        if (e->next->prev != e && ck.fail(11))
            return ck.first;
        if (!e->owner && ck.fail(12))
            return ck.first;
        if (e->twin) {
            if (e->twin->twin != e && ck.fail(13))
                return ck.first;
            if ((e->twin->v0 != e->v1 || e->twin->v1 != e->v0) && ck.fail(14))
                return ck.first;
        }
        if (e->pnext && e->pprev && (e->v0 != e->pprev->v1 || e->v1 != e->pnext->v0) && ck.fail(15))
            return ck.first;
        for (const NUX_TSS_END &end : e->end) {
            const int id = end.ob ? nux_id_object(end.ob) : 0;
            if (id != NUX_SURFACE_ID && id != NUX_FACE_ID)
                continue;
            double d[4];
            if (nux_domain(end.ob, d) != 0) {
                if (ck.fail(20))
                    return ck.first;
                continue;
            }
            nux_mmbox box;
            double mn[2] = {d[0], d[1]}, mx[2] = {d[2], d[3]};
            box.min = mn;
            box.max = mx;
            if (!nux_box_pt_eps2(&box, end.uv, NUX_tol_knot2, 2)) {
                nux_prstrf("Object: %s\n", nux_name(static_cast<unsigned>(id)));
                nux_prstrf("Parameters: %d\n", nux_domain_dim(end.ob));
                nux_prstrf("Domain: (%g, %g) to (%g, %g)\n", d[0], d[1], d[2], d[3]);
                nux_prstrf("Point:  (%g, %g)\n", end.uv[0], end.uv[1]);
                if (ck.fail(21))
                    return ck.first;
            }
        }
        e = e->next;
    }
    NUX_TSS_VERT *v = m->vert0;
    for (int i = 0; i < m->nvert; ++i) {
        if (!v) {
            ck.fail(22);
            return ck.done();
        }
        if (v->next && v->next->prev != v && ck.fail(23))
            return ck.first;
        if (!v->edge0) {
            if (ck.fail(24))
                return ck.first;
        } else if (v->edge0->v0 != v && v->edge0->v1 != v && ck.fail(25)) {
            return ck.first;
        }
        v = v->next;
    }
    return ck.done();
}

int tm_check(void *o) { return tm_run_checks(as_tm(o), false, 0); }
int tm_check_print(void *o, int indent) { return tm_run_checks(as_tm(o), true, indent); }

int tm_compare(void *pa, void *pb)
{
    NUX_TSS_MESH *a = as_tm(pa), *b = as_tm(pb);
    if (a->npoly != b->npoly)
        return 1;
    if (a->nedge != b->nedge)
        return 2;
    if (a->nvert != b->nvert)
        return 3;
    return a->maxlev != b->maxlev ? 4 : 0;
}

void *tm_create(int) { return nux_tss_fetch_mesh(20, 40, 20); }

void *tm_copy(void *o)
{
    NUX_TSS_STORE *s = as_tm(o)->store;
    return s ? nux_tss_fetch_mesh(s->poly_blk, s->edge_blk, s->vert_blk) : nullptr;
}

int tm_delete(void **o)
{
    NUX_TSS_MESH *m = as_tm(*o);
    return nux_tss_return_mesh(&m);
}

void tm_index_line(const char *head, const void *x, int index)
{
    nux_prstr(head);
    if (x)
        nux_prstrf("%d\n", index);
    else
        nux_prstr("NULL\n");
}

int tm_print(void *o, int level)
{
    NUX_TSS_MESH *m = as_tm(o);
    nux_prstrf("Number of polygons:        %d\n", m->npoly);
    nux_prstrf("Number of edges:           %d\n", m->nedge);
    nux_prstrf("Number of vertices:        %d\n", m->nvert);
    nux_prstrf("Maximum subdivision level: %d\n", m->maxlev);
    if (level < 2)
        return 0;
    nux_tss_mesh_number_parts(m);
    NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->npoly && p; ++i, p = p->next) {
        nux_prstrf("Polygon %d:\n", i);
        nux_prstrf("   Subdivision level:  %d\n", p->level);
        nux_prstrf("   Number of edges:    %d\n", p->nedges);
        nux_prstr("   Edges:             ");
        NUX_TSS_EDGE *e = p->edge0;
        for (int k = 0; k < p->nedges && e; ++k, e = e->pnext)
            nux_prstrf(" %d", e->index);
        nux_prstr("\n");
    }
    NUX_TSS_EDGE *e = m->edge0;
    for (int i = 0; i < m->nedge && e; ++i, e = e->next) {
        nux_prstrf("Edge %d:\n", i);
        tm_index_line("   Next in polygon:     ", e->pnext, e->pnext ? e->pnext->index : 0);
        tm_index_line("   Previous in polygon: ", e->pprev, e->pprev ? e->pprev->index : 0);
        nux_prstr("   Along boundary:      ");
        nux_prstr(e->bnd ? "yes\n" : "no\n");
        tm_index_line("   Owner polygon:       ", e->owner, e->owner ? e->owner->index : 0);
        tm_index_line("   Twin edge:           ", e->twin, e->twin ? e->twin->index : 0);
        nux_prstrf("   Start vertex:        %d (%g, %g)\n", e->v0 ? e->v0->index : -1, e->end[0].uv[0], e->end[0].uv[1]);
        nux_prstrf("   End vertex:          %d (%g, %g)\n", e->v1 ? e->v1->index : -1, e->end[1].uv[0], e->end[1].uv[1]);
    }
    NUX_TSS_VERT *v = m->vert0;
    for (int i = 0; i < m->nvert && v; ++i, v = v->next) {
        nux_prstrf("Vertex %d:\n", i);
        tm_index_line("   First incident edge: ", v->edge0, v->edge0 ? v->edge0->index : 0);
        nux_prstrf("   Position:            (%g, %g, %g)\n", v->P[0], v->P[1], v->P[2]);
    }
    return 0;
}

int tm_write(void *o, void *stream)
{
    NUX_TSS_MESH *m = as_tm(o);
    if (!m->store || m->npoly < 0 || m->nedge < 0 || m->nvert < 0)
        return -1;
    nux_tss_mesh_number_parts(m);
    auto put = [&](int v) { return nux_fwrite_ints(&v, 1, stream) == 1; };
    auto putd = [&](const double *d, int n) { return nux_fwrite_doubles(d, n, stream) == n; };
    if (!put(m->npoly) || !put(m->nedge) || !put(m->nvert) || !put(m->maxlev))
        return -1;
    NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->npoly; ++i, p = p->next) {
        if (!p || !put(p->level) || !put(p->nedges))
            return -1;
        if (p->nedges > 0 && (!p->edge0 || !put(p->edge0->index)))
            return -1;
    }
    NUX_TSS_EDGE *e = m->edge0;
    for (int i = 0; i < m->nedge; ++i, e = e->next) {
        if (!e || !e->pnext || !e->v0 || !e->v1)
            return -1;
        if (!put(e->pnext->index) || !put(e->bnd) || !put(e->twin ? e->twin->index + 1 : 0) || !put(e->v0->index) ||
            !put(e->v1->index))
            return -1;
        for (const NUX_TSS_END &end : e->end)
            if (!putd(end.uv, 2) || !putd(&end.s, 1) || !putd(&end.t, 1))
                return -1;
    }
    NUX_TSS_VERT *v = m->vert0;
    for (int i = 0; i < m->nvert; ++i, v = v->next) {
        if (!v || !v->edge0 || !put(v->edge0->index) || !putd(v->P, 3))
            return -1;
    }
    return put(m->store->poly_blk) && put(m->store->edge_blk) && put(m->store->vert_blk) ? 0 : -1;
}

void *tm_zero(void *) { return nullptr; }
void *tm_zero_index(void *, int) { return nullptr; }
int tm_zero_int(void *) { return 0; }

nux_mmbox *tm_box(void *o)
{
    NUX_TSS_MESH *m = as_tm(o);
    if (m->box && m->box->min[0] <= m->box->max[0])
        return m->box;
    if (!m->box)
        m->box = nux_bld_mmbox(3);
    m->box->min[0] = 1.0;
    m->box->max[0] = -1.0;
    NUX_TSS_VERT *v = m->vert0;
    for (int i = 0; i < m->nvert && v; ++i, v = v->next) {
        if (i == 0) {
            std::memcpy(m->box->min, v->P, sizeof v->P);
            std::memcpy(m->box->max, v->P, sizeof v->P);
        } else {
            nux_box_V_join(m->box, v->P, m->box, 3);
        }
    }
    return m->box;
}

int tm_boxdel(void *o)
{
    NUX_TSS_MESH *m = as_tm(o);
    if (m->box) {
        m->box->min[0] = 1.0;
        m->box->max[0] = -1.0;
    }
    return 0;
}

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
int tm_mirror(void *, const double *, const double *) { return -1; }
int tm_scale(void *, const double *, double) { return -1; }
int tm_transform(void *, double **) { return -1; }
int tm_translate(void *, const double *) { return -1; }

} // namespace

extern "C" {

void nux_tss_mesh_number_parts(NUX_TSS_MESH *mesh)
{
    if (!mesh)
        return;
    NUX_TSS_POLY *p = mesh->poly0;
    for (int i = 0; i < mesh->npoly && p; ++i, p = p->next)
        p->index = i;
    NUX_TSS_EDGE *e = mesh->edge0;
    for (int i = 0; i < mesh->nedge && e; ++i, e = e->next)
        e->index = i;
    NUX_TSS_VERT *v = mesh->vert0;
    for (int i = 0; i < mesh->nvert && v; ++i, v = v->next)
        v->index = i;
}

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
