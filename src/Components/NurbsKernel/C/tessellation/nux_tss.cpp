// Tessellation mesh records: the element store, rings and polygon loops,
// accessors, numbering and edge contraction.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tsscrit.h"
#include "NurbsKernel/C/tessellation/nux_tsslocal.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// Hands out one record of `size` bytes from a ring of blocks of `n`
// records; records are never given back one by one.
void *tss_take(NUX_TSS_BLOCK **ring, int n, int size)
{
    NUX_TSS_BLOCK *last = *ring ? (*ring)->prev : nullptr;
    if (!last || last->left <= 0) {
        auto *b = static_cast<NUX_TSS_BLOCK *>(nux_al_mem(static_cast<int>(sizeof(NUX_TSS_BLOCK))));
        b->base = nux_al_mem(n * size); // fits: checked when the store was sized
        b->capacity = n;
        b->left = n;
        b->cursor = b->base;
        if (!*ring) {
            b->next = b->prev = b;
            *ring = b;
        } else {
            b->next = *ring;
            b->prev = (*ring)->prev;
            b->prev->next = b;
            (*ring)->prev = b;
        }
        last = b;
    }
    void *rec = last->cursor;
    --last->left;
    if (last->left > 0)
        last->cursor = static_cast<char *>(last->cursor) + size;
    return rec;
}

void tss_free_blocks(NUX_TSS_BLOCK **ring, int size)
{
    NUX_TSS_BLOCK *b = *ring;
    if (!b)
        return;
    b->prev->next = nullptr;
    while (b) {
        NUX_TSS_BLOCK *next = b->next;
        nux_dal_mem(&b->base, b->capacity * size);
        void *hdr = b;
        nux_dal_mem(&hdr, static_cast<int>(sizeof(NUX_TSS_BLOCK)));
        b = next;
    }
    *ring = nullptr;
}

// A block of n records of the largest kind must fit the hook's int size.
bool tss_block_fits(int n, int size)
{
    int bytes = 0;
    return n >= 1 && nux_mul_ok(n, size, &bytes);
}

template <class T> T *ring_append(T **first, T *x)
{
    if (!*first) {
        x->next = x->prev = x;
        *first = x;
        return x;
    }
    T *head = *first;
    x->next = head;
    x->prev = head->prev;
    head->prev->next = x;
    head->prev = x;
    return x;
}

template <class T> T *ring_pop(T **first)
{
    T *x = *first;
    if (!x)
        return nullptr;
    if (x->next == x) {
        *first = nullptr;
    } else {
        x->prev->next = x->next;
        x->next->prev = x->prev;
        *first = x->next;
    }
    x->next = x->prev = x;
    return x;
}

template <class T> void ring_extract(T *x, T **first, int *count)
{
    if (!x || !*first)
        return;
    if (x->next == x) {
        // alone: the ring's last element, or taken out before (then the
        // ring stays as it is)
        if (*first == x) {
            *first = nullptr;
            *count = 0;
        }
        return;
    }
    x->prev->next = x->next;
    x->next->prev = x->prev;
    if (*first == x)
        *first = x->next;
    x->next = x->prev = x;
    --*count;
}

// Whether end j of a boundary edge lies on a trimming edge.
bool tss_on_te(const NUX_TSS_EDGE *e, int j)
{
    return e->bnd && e->end[j].obj && nux_id_object(e->end[j].obj) == NUX_TEDGE_ID;
}

// Whether an end on a trimming edge is one of that edge's ends.
bool tss_at_te_end(const NUX_TSS_END &end)
{
    const auto *te = static_cast<const NUX_TEDGE *>(end.obj);
    double d[2];
    if (!te->pedge || nux_domain(te->pedge, d) != 0)
        return false;
    return std::fabs(end.s - d[0]) <= NUX_tol_knot || std::fabs(end.s - d[1]) <= NUX_tol_knot;
}

// Whether two vertices are one point: the same vertex, or the two copies a
// seam of a closed surface keeps of one point, one on each side.
bool tss_same_point(const NUX_TSS_VERT *a, const NUX_TSS_VERT *b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i)
        d2 += (a->xyz[i] - b->xyz[i]) * (a->xyz[i] - b->xyz[i]);
    const double tol = nux_tss_dist_tol();
    return d2 < tol * tol;
}

// The boundary edge a of a polygon about to go hands its place on the face's
// boundary to t, the outer twin of the polygon's other edge, which runs
// between the same points in the same sense. t keeps its own (u, v), those
// of the polygon it bounds: across a seam, or at a pole, a's are another
// chart's, and the polygon's centre and the edge's midpoint were taken
// from them on the far side of the domain.
void tss_take_boundary(NUX_TSS_EDGE *t, const NUX_TSS_EDGE *a)
{
    t->bnd = a->bnd;
    t->twin = nullptr;
    for (int k = 0; k < 2; ++k) {
        const double uv[2] = {t->end[k].uv[0], t->end[k].uv[1]};
        t->end[k] = a->end[k];
        t->end[k].uv[0] = uv[0];
        t->end[k].uv[1] = uv[1];
    }
}

// Takes the polygon of a contracted edge out when only two edges are left:
// their outer twins become each other's twins. Where one of the two lies on
// the face's boundary with no twin (a sliver between a trimming edge and
// an isoline, collapsed at a pole, or between a cut and the seam it leaves
// at a narrow angle), the other's twin takes its place there.
int tss_dissolve(NUX_TSS_POLY *p, NUX_TSS_MESH *mesh, NUX_TSS_EDGE **gone, int *ngone)
{
    if (!p || p->num_edge != 2)
        return 0;
    NUX_TSS_EDGE *a = p->edge0, *b = a->pnext;
    NUX_TSS_EDGE *ta = a->twin, *tb = b->twin;
    if (!ta && a->bnd && tb && tss_same_point(tb->vert[0], a->vert[0]) && tss_same_point(tb->vert[1], a->vert[1]))
        tss_take_boundary(tb, a);
    else if (!tb && b->bnd && ta && tss_same_point(ta->vert[0], b->vert[0]) && tss_same_point(ta->vert[1], b->vert[1]))
        tss_take_boundary(ta, b);
    else {
        if (ta)
            ta->twin = tb;
        if (tb)
            tb->twin = ta;
    }
    nux_tss_edge_extract_from_poly(p, a);
    nux_tss_edge_extract_from_poly(p, b);
    nux_tss_edge_extract_from_mesh(a, mesh);
    nux_tss_edge_extract_from_mesh(b, mesh);
    nux_tss_poly_extract_from_mesh(p, mesh);
    gone[(*ngone)++] = a;
    gone[(*ngone)++] = b;
    nux_tss_return_edge(&a);
    nux_tss_return_edge(&b);
    nux_tss_return_poly(&p);
    return 2;
}

// A polygon a contraction left with no edge, or with one edge without twin
// (from a vertex back to itself, bounding nothing), leaves the mesh with
// it: a polygon without edges failed the mesh's check, and a caller
// walking a polygon's edges met none. The number of edges taken out.
int tss_drop_empty(NUX_TSS_POLY *p, NUX_TSS_MESH *mesh, NUX_TSS_EDGE **gone, int *ngone)
{
    if (!p || p->num_edge > 1 || (p->num_edge == 1 && p->edge0->twin))
        return 0;
    int removed = 0;
    if (p->num_edge == 1) {
        NUX_TSS_EDGE *a = p->edge0;
        nux_tss_edge_extract_from_poly(p, a);
        nux_tss_edge_extract_from_mesh(a, mesh);
        gone[(*ngone)++] = a;
        nux_tss_return_edge(&a);
        removed = 1;
    }
    nux_tss_poly_extract_from_mesh(p, mesh);
    nux_tss_return_poly(&p);
    return removed;
}

} // namespace

NuxTssIncidence::NuxTssIncidence(const NUX_TSS_MESH *mesh)
{
    NUX_TSS_EDGE *e = mesh ? mesh->edge0 : nullptr;
    for (int i = 0; mesh && i < mesh->num_edge && e; ++i, e = e->next)
        for (int j = 0; j < 2; ++j)
            if (e->vert[j] && (j == 0 || e->vert[1] != e->vert[0]))
                at[e->vert[j]].push_back(e);
}

void NuxTssIncidence::drop(NUX_TSS_EDGE *e)
{
    for (int j = 0; j < 2; ++j) {
        auto it = e->vert[j] ? at.find(e->vert[j]) : at.end();
        if (it == at.end())
            continue;
        std::vector<NUX_TSS_EDGE *> &v = it->second;
        v.erase(std::remove(v.begin(), v.end(), e), v.end());
    }
    removed.push_back(e);
}

namespace {

// Calls f on every edge holding vertex x: from the incidence lists (a copy,
// as f may change them), or the mesh's ring.
template <class F> void tss_each_edge_at(NUX_TSS_MESH *mesh, NuxTssIncidence *inc, const NUX_TSS_VERT *x, F &&f)
{
    if (inc) {
        auto it = inc->at.find(x);
        if (it == inc->at.end())
            return;
        const std::vector<NUX_TSS_EDGE *> held = it->second;
        for (NUX_TSS_EDGE *e : held)
            f(e);
        return;
    }
    NUX_TSS_EDGE *e = mesh->edge0;
    for (int i = 0; i < mesh->num_edge && e; ++i, e = e->next)
        if (e->vert[0] == x || e->vert[1] == x)
            f(e);
}

} // namespace

int nux_tss_edge_contract_at(NUX_TSS_EDGE **edge, int k, NUX_TSS_MESH *mesh, NuxTssIncidence *inc)
{
    if (!edge || !*edge || !mesh || (k != 0 && k != 1))
        return 0;
    NUX_TSS_EDGE *E = *edge;
    NUX_TSS_VERT *K = E->vert[k], *R = E->vert[1 - k];
    NUX_TSS_EDGE *T = E->twin;
    NUX_TSS_POLY *tpoly = T ? T->owner : nullptr;
    void *objE = E->end[k].obj;
    void *objT = T ? T->end[1 - k].obj : nullptr;
    // Contracted along a trimming edge whose end goes with R, K becomes that
    // end: the boundary edges on it at K take the end's record, which the
    // shell stitching looks for. An end already at one of the trimming
    // edge's ends keeps its record: where a closed trimming edge meets
    // itself, the end that closes the loop is not the one that opens it.
    if (E->bnd && tss_on_te(E, 1 - k) && tss_at_te_end(E->end[1 - k]))
        tss_each_edge_at(mesh, inc, K, [&](NUX_TSS_EDGE *e) {
            for (int j = 0; j < 2; ++j)
                if (e != E && e->vert[j] == K && tss_on_te(e, j) && e->end[j].obj == E->end[1 - k].obj &&
                    !tss_at_te_end(e->end[j]))
                    e->end[j] = E->end[1 - k];
        });
    tss_each_edge_at(mesh, inc, R, [&](NUX_TSS_EDGE *e) {
        const bool heldK = e->vert[0] == K || e->vert[1] == K;
        for (int j = 0; j < 2; ++j) {
            if (e->vert[j] != R)
                continue;
            e->vert[j] = K;
            // A boundary edge stays on its trimming edge: the vertex moved
            // by less than the distance tolerance, and the shell stitching
            // follows the boundary by these records.
            if (!tss_on_te(e, j))
                e->end[j].obj = tpoly && e->owner == tpoly ? objT : objE;
        }
        if (inc && !heldK && R != K)
            inc->at[K].push_back(e);
    });
    if (R != K) {
        if (inc)
            inc->at.erase(R);
        nux_tss_vert_extract_from_mesh(R, mesh);
        nux_tss_return_vert(&R);
    }
    // Vertices keep pointing at a live edge: remember what goes.
    NUX_TSS_EDGE *gone[6];
    int ngone = 0, removed = 0;
    NUX_TSS_POLY *epoly = E->owner;
    if (T) {
        nux_tss_edge_extract_from_poly(tpoly, T);
        nux_tss_edge_extract_from_mesh(T, mesh);
        gone[ngone++] = T;
        nux_tss_return_edge(&T);
        if (tpoly != epoly)
            removed = tss_drop_empty(tpoly, mesh, gone, &ngone);
        removed += 1 + tss_dissolve(tpoly, mesh, gone, &ngone);
    }
    nux_tss_edge_extract_from_poly(epoly, E);
    nux_tss_edge_extract_from_mesh(E, mesh);
    gone[ngone++] = E;
    nux_tss_return_edge(edge);
    removed += tss_drop_empty(epoly, mesh, gone, &ngone);
    removed += 1 + tss_dissolve(epoly, mesh, gone, &ngone);
    if (inc)
        for (int g = 0; g < ngone; ++g)
            inc->drop(gone[g]);
    NUX_TSS_VERT *orphan[12];
    int norphan = 0;
    for (int g = 0; g < ngone; ++g)
        for (NUX_TSS_VERT *v : gone[g]->vert)
            if (v && v != R && v->edge == gone[g])
                orphan[norphan++] = v;
    for (int g = 0; g < norphan; ++g)
        orphan[g]->edge = nullptr;
    if (inc) {
        for (int g = 0; g < norphan; ++g) {
            auto it = inc->at.find(orphan[g]);
            if (!orphan[g]->edge && it != inc->at.end() && !it->second.empty())
                orphan[g]->edge = it->second.front();
        }
    } else if (norphan > 0) {
        NUX_TSS_EDGE *e = mesh->edge0;
        for (int i = 0; i < mesh->num_edge && e; ++i, e = e->next)
            for (int g = 0; g < norphan; ++g)
                if (!orphan[g]->edge && (e->vert[0] == orphan[g] || e->vert[1] == orphan[g]))
                    orphan[g]->edge = e;
    }
    return removed;
}

extern "C" {

NUX_TSS_MESH *nux_tss_fetch_mesh(int poly_block, int edge_block, int vert_block)
{
    if (!tss_block_fits(poly_block, static_cast<int>(sizeof(NUX_TSS_POLY))) ||
        !tss_block_fits(edge_block, static_cast<int>(sizeof(NUX_TSS_EDGE))) ||
        !tss_block_fits(vert_block, static_cast<int>(sizeof(NUX_TSS_VERT))))
        return nullptr;
    auto *m = static_cast<NUX_TSS_MESH *>(nux_al_mem(static_cast<int>(sizeof(NUX_TSS_MESH))));
    std::memset(m, 0, sizeof *m);
    m->id = NUX_TSS_MESH_ID;
    auto *s = static_cast<NUX_TSS_STORE *>(nux_al_mem(static_cast<int>(sizeof(NUX_TSS_STORE))));
    std::memset(s, 0, sizeof *s);
    s->poly_block = poly_block;
    s->edge_block = edge_block;
    s->vert_block = vert_block;
    m->store = s;
    return m;
}

int nux_tss_return_mesh(NUX_TSS_MESH **mesh)
{
    if (!mesh || !*mesh)
        return -1;
    NUX_TSS_MESH *m = *mesh;
    if (m->attached)
        nux_delete(&m->attached);
    if (NUX_TSS_STORE *s = m->store) {
        tss_free_blocks(&s->poly_blocks, static_cast<int>(sizeof(NUX_TSS_POLY)));
        tss_free_blocks(&s->edge_blocks, static_cast<int>(sizeof(NUX_TSS_EDGE)));
        tss_free_blocks(&s->vert_blocks, static_cast<int>(sizeof(NUX_TSS_VERT)));
        void *sp = s;
        nux_dal_mem(&sp, static_cast<int>(sizeof(NUX_TSS_STORE)));
    }
    if (m->box)
        nux_db_mmbox(&m->box, 3);
    void *mp = m;
    nux_dal_mem(&mp, static_cast<int>(sizeof(NUX_TSS_MESH)));
    *mesh = nullptr;
    return 0;
}

NUX_TSS_POLY *nux_tss_fetch_poly(NUX_TSS_MESH *mesh)
{
    if (!mesh || !mesh->store)
        return nullptr;
    auto *p = static_cast<NUX_TSS_POLY *>(
        tss_take(&mesh->store->poly_blocks, mesh->store->poly_block, static_cast<int>(sizeof(NUX_TSS_POLY))));
    p->next = p->prev = p;
    p->subd_level = 0;
    p->flag = 0;
    p->num_edge = 0;
    p->edge0 = nullptr;
    return p;
}

NUX_TSS_EDGE *nux_tss_fetch_edge(NUX_TSS_MESH *mesh)
{
    if (!mesh || !mesh->store)
        return nullptr;
    auto *e = static_cast<NUX_TSS_EDGE *>(
        tss_take(&mesh->store->edge_blocks, mesh->store->edge_block, static_cast<int>(sizeof(NUX_TSS_EDGE))));
    std::memset(e, 0, sizeof *e);
    e->next = e->prev = e->pnext = e->pprev = e;
    return e;
}

NUX_TSS_VERT *nux_tss_fetch_vert(NUX_TSS_MESH *mesh)
{
    if (!mesh || !mesh->store)
        return nullptr;
    auto *v = static_cast<NUX_TSS_VERT *>(
        tss_take(&mesh->store->vert_blocks, mesh->store->vert_block, static_cast<int>(sizeof(NUX_TSS_VERT))));
    std::memset(v, 0, sizeof *v);
    v->next = v->prev = v;
    v->reserved_d[3] = -1.0e7;
    return v;
}

void nux_tss_return_poly(NUX_TSS_POLY **poly)
{
    if (!poly || !*poly)
        return;
    (*poly)->next = (*poly)->prev = *poly;
    *poly = nullptr;
}

void nux_tss_return_edge(NUX_TSS_EDGE **edge)
{
    if (!edge || !*edge)
        return;
    NUX_TSS_EDGE *e = *edge;
    e->next = e->prev = e->pnext = e->pprev = e;
    *edge = nullptr;
}

void nux_tss_return_vert(NUX_TSS_VERT **vert)
{
    if (!vert || !*vert)
        return;
    (*vert)->next = (*vert)->prev = *vert;
    *vert = nullptr;
}

NUX_TSS_POLY *nux_tss_poly_add_to_loop(NUX_TSS_POLY **first, NUX_TSS_POLY *poly) { return ring_append(first, poly); }

NUX_TSS_POLY *nux_tss_mesh_add_poly(NUX_TSS_MESH *mesh, NUX_TSS_POLY *poly)
{
    ++mesh->num_poly;
    return ring_append(&mesh->poly0, poly);
}

NUX_TSS_EDGE *nux_tss_edge_add_to_gen_loop(NUX_TSS_EDGE **first, NUX_TSS_EDGE *edge) { return ring_append(first, edge); }

NUX_TSS_EDGE *nux_tss_mesh_add_edge(NUX_TSS_MESH *mesh, NUX_TSS_EDGE *edge)
{
    ++mesh->num_edge;
    return ring_append(&mesh->edge0, edge);
}

NUX_TSS_VERT *nux_tss_vert_add_to_loop(NUX_TSS_VERT **first, NUX_TSS_VERT *vert) { return ring_append(first, vert); }

NUX_TSS_VERT *nux_tss_mesh_add_vert(NUX_TSS_MESH *mesh, NUX_TSS_VERT *vert)
{
    ++mesh->num_vert;
    return ring_append(&mesh->vert0, vert);
}

NUX_TSS_POLY *nux_tss_poly_extract_from_loop(NUX_TSS_POLY **first) { return ring_pop(first); }
NUX_TSS_EDGE *nux_tss_edge_extract_from_loop(NUX_TSS_EDGE **first) { return ring_pop(first); }
NUX_TSS_VERT *nux_tss_vert_extract_from_loop(NUX_TSS_VERT **first) { return ring_pop(first); }

void nux_tss_poly_extract_from_mesh(NUX_TSS_POLY *poly, NUX_TSS_MESH *mesh)
{
    if (mesh)
        ring_extract(poly, &mesh->poly0, &mesh->num_poly);
}

void nux_tss_edge_extract_from_mesh(NUX_TSS_EDGE *edge, NUX_TSS_MESH *mesh)
{
    if (mesh)
        ring_extract(edge, &mesh->edge0, &mesh->num_edge);
}

void nux_tss_vert_extract_from_mesh(NUX_TSS_VERT *vert, NUX_TSS_MESH *mesh)
{
    if (mesh)
        ring_extract(vert, &mesh->vert0, &mesh->num_vert);
}

NUX_TSS_EDGE *nux_tss_edge_add_to_poly_loop(NUX_TSS_EDGE **first, NUX_TSS_EDGE *edge)
{
    if (!*first) {
        edge->pnext = edge->pprev = edge;
        *first = edge;
        return edge;
    }
    NUX_TSS_EDGE *head = *first;
    edge->pnext = head;
    edge->pprev = head->pprev;
    head->pprev->pnext = edge;
    head->pprev = edge;
    return edge;
}

NUX_TSS_EDGE *nux_tss_poly_add_edge(NUX_TSS_POLY *poly, NUX_TSS_EDGE *edge, NUX_TSS_EDGE *before)
{
    ++poly->num_edge;
    edge->owner = poly;
    if (!before)
        return nux_tss_edge_add_to_poly_loop(&poly->edge0, edge);
    edge->pnext = before;
    edge->pprev = before->pprev;
    before->pprev->pnext = edge;
    before->pprev = edge;
    return edge;
}

int nux_tss_edge_extract_from_poly(NUX_TSS_POLY *poly, NUX_TSS_EDGE *edge)
{
    if (!poly || poly->num_edge == 0)
        return 0;
    if (poly->num_edge == 1) {
        poly->num_edge = 0;
        poly->edge0 = nullptr;
        return 1;
    }
    edge->pprev->pnext = edge->pnext;
    edge->pnext->pprev = edge->pprev;
    if (poly->edge0 == edge)
        poly->edge0 = edge->pnext;
    edge->pnext = edge->pprev = edge;
    --poly->num_edge;
    return 1;
}

NUX_TSS_POLY *nux_tss_mesh_first_poly(const NUX_TSS_MESH *mesh) { return mesh->poly0; }
NUX_TSS_POLY *nux_tss_mesh_next_poly(const NUX_TSS_POLY *poly) { return poly->next; }
NUX_TSS_POLY *nux_tss_mesh_prev_poly(const NUX_TSS_POLY *poly) { return poly->prev; }
NUX_TSS_EDGE *nux_tss_mesh_first_edge(const NUX_TSS_MESH *mesh) { return mesh->edge0; }
NUX_TSS_EDGE *nux_tss_mesh_next_edge(const NUX_TSS_EDGE *edge) { return edge->next; }
NUX_TSS_EDGE *nux_tss_mesh_prev_edge(const NUX_TSS_EDGE *edge) { return edge->prev; }
int nux_tss_mesh_get_num_poly(const NUX_TSS_MESH *mesh) { return mesh->num_poly; }
int nux_tss_mesh_get_num_edge(const NUX_TSS_MESH *mesh) { return mesh->num_edge; }
int nux_tss_mesh_get_num_vert(const NUX_TSS_MESH *mesh) { return mesh->num_vert; }
int nux_tss_poly_get_num_edge(const NUX_TSS_POLY *poly) { return poly->num_edge; }
NUX_TSS_EDGE *nux_tss_poly_first_edge(const NUX_TSS_POLY *poly) { return poly->edge0; }
NUX_TSS_EDGE *nux_tss_poly_next_edge(const NUX_TSS_EDGE *edge) { return edge->pnext; }
NUX_TSS_EDGE *nux_tss_poly_prev_edge(const NUX_TSS_EDGE *edge) { return edge->pprev; }
int nux_tss_poly_set_flag(NUX_TSS_POLY *poly, int flag) { return poly->flag = flag; }
int nux_tss_poly_get_flag(const NUX_TSS_POLY *poly) { return poly->flag; }
int nux_tss_edge_set_flag(NUX_TSS_EDGE *edge, int flag) { return edge->flag = flag; }
int nux_tss_edge_get_flag(const NUX_TSS_EDGE *edge) { return edge->flag; }
int nux_tss_vert_set_flag(NUX_TSS_VERT *vert, int flag) { return vert->flag = flag; }
int nux_tss_vert_get_flag(const NUX_TSS_VERT *vert) { return vert->flag; }
void nux_tss_vert_set_xyz(NUX_TSS_VERT *vert, const double *xyz) { std::memcpy(vert->xyz, xyz, sizeof vert->xyz); }
void nux_tss_vert_get_xyz(const NUX_TSS_VERT *vert, double *xyz) { std::memcpy(xyz, vert->xyz, sizeof vert->xyz); }

void nux_tss_edge_set_vert(NUX_TSS_EDGE *edge, int i, NUX_TSS_VERT *vert)
{
    edge->vert[i] = vert;
    if (vert)
        vert->edge = edge;
}

NUX_TSS_VERT *nux_tss_edge_get_vert(const NUX_TSS_EDGE *edge, int i) { return edge->vert[i]; }

void nux_tss_edge_set_twin(NUX_TSS_EDGE *edge, NUX_TSS_EDGE *twin)
{
    edge->twin = twin;
    if (twin)
        twin->twin = edge;
}

void nux_tss_edge_copy_vert_data(NUX_TSS_EDGE *src, int i, NUX_TSS_EDGE *dst, int j)
{
    nux_tss_edge_set_vert(dst, j, src->vert[i]);
    dst->end[j] = src->end[i];
}

int nux_tss_edge_get_te_data(const NUX_TSS_EDGE *edge, void **te, double *s0, double *t0, double *s1,
                             double *t1, double *uv0, double *uv1)
{
    uv0[0] = edge->end[0].uv[0];
    uv0[1] = edge->end[0].uv[1];
    uv1[0] = edge->end[1].uv[0];
    uv1[1] = edge->end[1].uv[1];
    *te = nullptr;
    *s0 = *t0 = *s1 = *t1 = 0.0;
    void *ob = edge->end[0].obj;
    if (!ob || ob != edge->end[1].obj || nux_id_object(ob) != NUX_TEDGE_ID)
        return 0;
    *te = ob;
    *s0 = edge->end[0].s;
    *t0 = edge->end[0].t;
    *s1 = edge->end[1].s;
    *t1 = edge->end[1].t;
    return edge->bnd;
}

int nux_tss_get_srf_face(void *obj, void **face, void **srf)
{
    *face = nullptr;
    *srf = nullptr;
    if (!obj)
        return 0;
    const int id = nux_id_object(obj);
    if (id == NUX_SURFACE_ID) {
        *srf = obj;
    } else if (id == NUX_FACE_ID) {
        *face = obj;
        *srf = static_cast<NUX_FACE *>(obj)->srf;
    }
    return id;
}

void nux_tss_mesh_number_parts(NUX_TSS_MESH *mesh)
{
    if (!mesh)
        return;
    NUX_TSS_POLY *p = mesh->poly0;
    for (int i = 0; i < mesh->num_poly && p; ++i, p = p->next)
        p->flag = i;
    NUX_TSS_EDGE *e = mesh->edge0;
    for (int i = 0; i < mesh->num_edge && e; ++i, e = e->next)
        e->flag = i;
    NUX_TSS_VERT *v = mesh->vert0;
    for (int i = 0; i < mesh->num_vert && v; ++i, v = v->next)
        v->flag = i;
}

int nux_tss_edge_contract(NUX_TSS_EDGE **edge, int k, NUX_TSS_MESH *mesh)
{
    return nux_tss_edge_contract_at(edge, k, mesh, nullptr);
}

} // extern "C"
