/* Shell tessellation and the stitching of its face meshes. */
#include "NurbsKernel/C/tessellation/nux_tssshell.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tsscrit.h"
#include "NurbsKernel/C/tessellation/nux_tsscut.h"
#include "NurbsKernel/C/tessellation/nux_tssface.h"
#include "NurbsKernel/C/tessellation/nux_tsslocal.h"
#include "NurbsKernel/C/tessellation/nux_tsspoly.h"
#include "NurbsKernel/C/tessellation/nux_tsstri.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/topomap/nux_tmapbs.h"

namespace {

/* ---- Topology helpers ---- */

bool tssshell_curveless(const NUX_TEDGE *te)
{
    return !te->edge && (!te->twin || !te->twin->edge);
}

bool tssshell_twin_elsewhere(const NUX_TEDGE *te)
{
    return te->twin && nux_face_of_te(const_cast<NUX_TEDGE *>(te->twin)) != nux_face_of_te(const_cast<NUX_TEDGE *>(te));
}

bool tssshell_qualifies(const NUX_TEDGE *te)
{
    return !tssshell_curveless(te) && tssshell_twin_elsewhere(te);
}

bool tssshell_domain(void *obj, double *d)
{
    return obj && nux_domain(obj, d) == 0;
}

// Whether a trimming edge without a curve maps to one point of its face's
// surface (a pole's collapsed side): the neighbouring face passes the pole
// without it, and the vertex groups walk across it.
bool tssshell_collapsed(NUX_FACE *face, const NUX_TEDGE *te)
{
    return nux_q_te_pole_side(face, te) != 0;
}

bool tssshell_is_te(void *obj)
{
    return obj && nux_id_object(obj) == NUX_TEDGE_ID;
}

/* The records of one new position, found once per trimming edge and face
 * search once per face: a replaced vertex's fan holds several ends on each,
 * and a record depends only on its object and the position (unless the
 * face search fails, when the old (u, v) stays: such ends on a trimming
 * edge are worked out one by one). */
struct TssShellEndMemo {
    struct Entry {
        void *obj; /* a trimming edge (its record) or a face (its search) */
        bool found;
        NUX_TSS_END end;
    };
    std::vector<Entry> seen;
    /* Nearest points on 3D edges: a trimming edge and its twin share one
     * edge, and the global search's answer depends only on the curve and
     * the position. */
    struct Foot {
        void *edge;
        int status;
        double t;
    };
    std::vector<Foot> feet;
    int edge_t(void *E, const double *X, double *t)
    {
        for (const Foot &f : feet)
            if (f.edge == E) {
                *t = f.t;
                return f.status;
            }
        const int r = rma_clspt_crv(E, X, 0, t);
        feet.push_back({E, r, *t});
        return r;
    }
    const Entry *find(const void *obj) const
    {
        for (const Entry &e : seen)
            if (e.obj == obj)
                return &e;
        return nullptr;
    }
    /* nux_cls_pt_face at X, once per face. */
    bool face_uv(NUX_FACE *f, const double *X, double *uv)
    {
        if (const Entry *e = find(f)) {
            if (e->found) {
                uv[0] = e->end.uv[0];
                uv[1] = e->end.uv[1];
            }
            return e->found;
        }
        Entry e{f, false, {}};
        e.found = nux_cls_pt_face(f, X, e.end.uv) == 1;
        seen.push_back(e);
        if (e.found) {
            uv[0] = e.end.uv[0];
            uv[1] = e.end.uv[1];
        }
        return e.found;
    }
};

/* End record of a point X on trimming edge te: 3D parameter of its nearest
 * point on te's curve, (u, v) of the nearest point of te's face, pedge
 * parameter nearest that (u, v). False when the face search found nothing
 * and (u, v) was left as it was. */
bool tssshell_end_on_te(NUX_TEDGE *te, const double *X, NUX_TSS_END *end, TssShellEndMemo *memo = nullptr)
{
    end->obj = te;
    double t = 0.0;
    if (void *E = nux_edge_of_te(te))
        if ((memo ? memo->edge_t(E, X, &t) : rma_clspt_crv(E, X, 0, &t)) != 0)
            t = 0.0;
    end->t = t;
    bool found = false;
    if (NUX_FACE *f = nux_face_of_te(te)) {
        double uv[2];
        found = memo ? memo->face_uv(f, X, uv) : nux_cls_pt_face(f, X, uv) == 1;
        if (found) {
            end->uv[0] = uv[0];
            end->uv[1] = uv[1];
        }
    }
    double s = 0.0;
    if (te->pedge && rma_clspt_crv(te->pedge, end->uv, 0, &s) != 0)
        s = 0.0;
    end->s = s;
    return found;
}

/* An end at a moved vertex: its record follows the new position. */
void tssshell_end_at(NUX_TSS_END *end, const double *X, TssShellEndMemo &memo)
{
    if (tssshell_is_te(end->obj)) {
        const TssShellEndMemo::Entry *e = memo.find(end->obj);
        if (e && e->found) {
            *end = e->end;
            return;
        }
        if (tssshell_end_on_te(static_cast<NUX_TEDGE *>(end->obj), X, end, &memo) && !e)
            memo.seen.push_back({end->obj, true, *end});
    } else if (end->obj && nux_id_object(end->obj) == NUX_FACE_ID) {
        double uv[2];
        if (memo.face_uv(static_cast<NUX_FACE *>(end->obj), X, uv)) {
            end->uv[0] = uv[0];
            end->uv[1] = uv[1];
        }
    }
}

/* ---- Corner fix-up ---- */

void tssshell_corner_fixup(NUX_TSS_MESH *m)
{
    NUX_TSS_EDGE *e = m->edge0;
    for (int i = 0; i < m->num_edge && e; ++i, e = e->next) {
        if (!e->bnd || e->end[0].obj == e->end[1].obj || !tssshell_is_te(e->end[0].obj) ||
            !tssshell_is_te(e->end[1].obj))
            continue;
        NUX_TEDGE *t0 = static_cast<NUX_TEDGE *>(e->end[0].obj);
        NUX_TEDGE *t1 = static_cast<NUX_TEDGE *>(e->end[1].obj);
        double pd[2], ed[2] = {0.0, 0.0};
        if (!tssshell_curveless(t1)) {
            /* End 0 moves onto the start of end 1's edge. */
            if (!tssshell_domain(t1->pedge, pd))
                continue;
            tssshell_domain(nux_edge_of_te(t1), ed);
            e->end[0].obj = t1;
            e->end[0].s = pd[0];
            e->end[0].t = t1->revedge ? ed[1] : ed[0];
        } else {
            if (!tssshell_domain(t0->pedge, pd))
                continue;
            tssshell_domain(nux_edge_of_te(t0), ed);
            e->end[1].obj = t0;
            e->end[1].s = pd[1];
            e->end[1].t = t0->revedge ? ed[0] : ed[1];
        }
    }
}

/* ---- Vertex groups ---- */

struct TssShellEntry {
    NUX_TEDGE *te;
    int end;
    NUX_TSS_EDGE *edge;
};

typedef std::vector<TssShellEntry> TssShellGroup;

typedef std::unordered_map<uintptr_t, int> TssShellTeIndex;

int tssshell_index_of(const TssShellTeIndex &index, const NUX_TEDGE *te)
{
    auto it = index.find(reinterpret_cast<uintptr_t>(te));
    return it == index.end() ? -1 : it->second;
}

TssShellGroup tssshell_collect(NUX_TEDGE *p, const TssShellTeIndex &index)
{
    TssShellGroup g;
    if (tssshell_qualifies(p))
        g.push_back({p, 0, nullptr});
    const size_t limit = 4 * index.size() + 8;
    bool round = false;
    for (int dir = 0; dir < 2 && !round; ++dir) {
        NUX_TEDGE *e = p;
        int state = 0;
        for (size_t step = 0; step < limit; ++step) {
            NUX_TEDGE *nx;
            if (!tssshell_curveless(e))
                nx = dir != state ? e->twin : (dir == 0 ? e->prev : e->next);
            else if (dir == 0 && state == 0)
                nx = e->prev;
            else if (dir == 1 && state == 1)
                nx = e->next;
            else
                nx = e;
            state ^= 1;
            if (!nx)
                break;
            e = nx;
            if (e == p && state == 0) {
                round = true;
                break;
            }
            if (tssshell_qualifies(e)) {
                const TssShellEntry x{e, state, nullptr};
                const bool seen = std::any_of(g.begin(), g.end(),
                                              [&](const TssShellEntry &y) { return y.te == x.te && y.end == x.end; });
                if (!seen)
                    g.push_back(x);
            }
        }
    }
    std::sort(g.begin(), g.end(), [&](const TssShellEntry &a, const TssShellEntry &b) {
        const int ia = tssshell_index_of(index, a.te), ib = tssshell_index_of(index, b.te);
        return ia != ib ? ia < ib : a.end < b.end;
    });
    return g;
}

bool tssshell_same_group(const TssShellGroup &a, const TssShellGroup &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].te != b[i].te || a[i].end != b[i].end)
            return false;
    return true;
}

/* Entries keyed by (trimming edge, end): the group of a boundary edge is
 * found without a walk over all groups. */
typedef std::map<std::pair<uintptr_t, int>, TssShellEntry *> TssShellEntryIndex;

TssShellEntry *tssshell_entry(TssShellEntryIndex &idx, const NUX_TEDGE *te, int end)
{
    auto it = idx.find({reinterpret_cast<uintptr_t>(te), end});
    return it == idx.end() ? nullptr : it->second;
}

/* ---- Vertex replacement ---- */

NUX_TSS_VERT *tssshell_vert_at_end(const NUX_TSS_EDGE *e, int end)
{
    return e->vert[end];
}

/* Edges around X from edge e (which starts or ends at X), both senses. */
void tssshell_around(NUX_TSS_EDGE *e, const NUX_TSS_VERT *X, std::vector<NUX_TSS_EDGE *> &out)
{
    out.clear();
    out.reserve(8);
    out.push_back(e);
    for (int sense = 0; sense < 2; ++sense) {
        NUX_TSS_EDGE *c = e;
        for (int guard = 0; guard < 100000; ++guard) {
            NUX_TSS_EDGE *nx;
            const bool starts = c->vert[0] == X;
            if (sense == 0)
                nx = starts ? c->twin : c->pnext;
            else
                nx = starts ? c->pprev : c->twin;
            if (!nx || nx == e)
                break;
            if (std::find(out.begin(), out.end(), nx) == out.end())
                out.push_back(nx);
            c = nx;
        }
    }
}

/* X replaced by K in the fan of edges around X from `from`; X goes into
 * gone, to be let go once no edge holds it (tssshell_release). */
void tssshell_replace_vert(NUX_TSS_EDGE *from, NUX_TSS_VERT *X, NUX_TSS_VERT *K, std::vector<NUX_TSS_VERT *> &gone)
{
    if (X == K)
        return;
    std::vector<NUX_TSS_EDGE *> fan;
    tssshell_around(from, X, fan);
    TssShellEndMemo memo;
    for (NUX_TSS_EDGE *e : fan)
        for (int i = 0; i < 2; ++i)
            if (e->vert[i] == X) {
                nux_tss_edge_set_vert(e, i, K);
                tssshell_end_at(&e->end[i], K->xyz, memo);
            }
    K->edge = from;
    gone.push_back(X);
}

/* The replaced vertices no edge holds any more leave the mesh, each once. A
 * vertex where two faces' fans only touch (a pinch) is reached from one
 * fan at a time: one of its groups replaced it in its own fan, another
 * then in the other one (or kept it there). Let go after the first, it
 * was let go again with the second, which emptied the mesh's ring of
 * vertices: the scaled meshing then scaled none of them back. */
void tssshell_release(NUX_TSS_MESH *mesh, std::vector<NUX_TSS_VERT *> &gone)
{
    if (gone.empty())
        return;
    std::unordered_set<const NUX_TSS_VERT *> loose(gone.begin(), gone.end());
    NUX_TSS_EDGE *e = mesh->edge0;
    for (int i = 0; i < mesh->num_edge && e; ++i, e = e->next)
        for (const NUX_TSS_VERT *v : e->vert)
            loose.erase(v);
    for (NUX_TSS_VERT *X : gone)
        if (loose.erase(X)) {
            nux_tss_vert_extract_from_mesh(X, mesh);
            nux_tss_return_vert(&X);
        }
    gone.clear();
}

/* ---- Zipping ---- */

/* Twice the vector area of a polygon, a corner at X's place moved to K
 * (none moved when X is null). */
void tssshell_poly_normal(const NUX_TSS_POLY *F, const NUX_TSS_VERT *X, const double *K, double *n)
{
    n[0] = n[1] = n[2] = 0.0;
    const NUX_TSS_EDGE *e = F->edge0;
    if (!e)
        return;
    auto at = [&](const NUX_TSS_VERT *v) { return v == X ? K : v->xyz; };
    const double *A = at(e->vert[0]);
    for (int k = 0; k < F->num_edge && e; ++k, e = e->pnext) {
        const double *B = at(e->vert[0]), *C = at(e->vert[1]);
        const double u[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]}, w[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
        n[0] += u[1] * w[2] - u[2] * w[1];
        n[1] += u[2] * w[0] - u[0] * w[2];
        n[2] += u[0] * w[1] - u[1] * w[0];
    }
}

/* The way each polygon the zip has touched faced before it: its face
 * mesh's polygon, which lies on the surface. A polygon split off by the
 * zip, thin and with a corner of the other chain off the surface, may face
 * far from it; the next vertex put into it is judged by the polygon it
 * came from. */
typedef std::unordered_map<const NUX_TSS_POLY *, std::array<double, 3>> TssShellFacing;

std::array<double, 3> tssshell_facing(TssShellFacing &facing, const NUX_TSS_POLY *F)
{
    auto it = facing.find(F);
    if (it != facing.end())
        return it->second;
    std::array<double, 3> n;
    tssshell_poly_normal(F, nullptr, nullptr, n.data());
    facing.emplace(F, n);
    return n;
}

/* Whether moving X to P turns a polygon around X against the way it
 * faced. */
bool tssshell_move_folds_to(TssShellFacing &facing, NUX_TSS_EDGE *from, NUX_TSS_VERT *X, const double *P)
{
    std::vector<NUX_TSS_EDGE *> fan;
    tssshell_around(from, X, fan);
    std::vector<const NUX_TSS_POLY *> seen;
    for (const NUX_TSS_EDGE *e : fan) {
        const NUX_TSS_POLY *F = e->owner;
        if (!F || std::find(seen.begin(), seen.end(), F) != seen.end())
            continue;
        seen.push_back(F);
        const std::array<double, 3> was = tssshell_facing(facing, F);
        double n[3];
        tssshell_poly_normal(F, X, P, n);
        if (n[0] * was[0] + n[1] * was[1] + n[2] * was[2] < 0)
            return true;
    }
    return false;
}

/* The same for a move to K's place. */
bool tssshell_move_folds(TssShellFacing &facing, NUX_TSS_EDGE *from, NUX_TSS_VERT *X, const NUX_TSS_VERT *K)
{
    return tssshell_move_folds_to(facing, from, X, K->xyz);
}

double tssshell_dist(const NUX_TSS_VERT *a, const NUX_TSS_VERT *b)
{
    const double d[3] = {a->xyz[0] - b->xyz[0], a->xyz[1] - b->xyz[1], a->xyz[2] - b->xyz[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

/* The next boundary edge along te after E (E ends at a). */
NUX_TSS_EDGE *tssshell_next_along(NUX_TSS_EDGE *E, const NUX_TEDGE *te)
{
    NUX_TSS_EDGE *f = E->pnext;
    for (int guard = 0; f && guard < 100000; ++guard) {
        if (f->bnd && f->end[0].obj == te && f != E)
            return f;
        NUX_TSS_EDGE *t = f->twin;
        if (!t)
            return nullptr;
        f = t->pnext;
        if (f == E->pnext)
            return nullptr;
    }
    return nullptr;
}

/* The boundary edge along te before E (E starts at b). */
NUX_TSS_EDGE *tssshell_prev_along(NUX_TSS_EDGE *E, const NUX_TEDGE *te)
{
    NUX_TSS_EDGE *g = E->pprev;
    for (int guard = 0; g && guard < 100000; ++guard) {
        if (g->bnd && g->end[0].obj == te && g != E)
            return g;
        NUX_TSS_EDGE *t = g->twin;
        if (!t)
            return nullptr;
        g = t->pprev;
        if (g == E->pprev)
            return nullptr;
    }
    return nullptr;
}

/* The inner vertices of te's chain (first..last) moved onto te's 3D
 * edge, each to its nearest point there, where that turns no polygon of
 * its fan: the two faces' chains are fitted curves that stray from the
 * edge either way, and zipped as they lie, the faces overlapped across
 * the strip between them, or left it to slivers. */
void tssshell_onto_edge(TssShellFacing &facing, NUX_TEDGE *te, NUX_TSS_EDGE *first, NUX_TSS_EDGE *last)
{
    void *E = nux_edge_of_te(te);
    if (!E || !te->twin)
        return;
    NUX_TSS_EDGE *e = first;
    double t = 0.0;
    int guessed = 0; // the last vertex's foot starts the next one's search
    for (int guard = 0; e && e != last && guard < 10000000; ++guard) {
        NUX_TSS_EDGE *next = tssshell_next_along(e, te);
        NUX_TSS_VERT *X = e->vert[1];
        double P[4];
        guessed = rma_clspt_crv(E, X->xyz, guessed, &t) == 0 ? 20 : 0;
        // a foot farther than the chain's edges beside it is not this
        // vertex's place on the edge
        const double reach = std::fmax(tssshell_dist(e->vert[0], X), next ? tssshell_dist(X, next->vert[1]) : 0.0);
        if (guessed && nux_eval1_0(t, E, P) >= 0 &&
            std::hypot(P[0] - X->xyz[0], P[1] - X->xyz[1], P[2] - X->xyz[2]) <= reach &&
            !tssshell_move_folds_to(facing, e, X, P))
            for (int i = 0; i < 3; ++i)
                X->xyz[i] = P[i];
        e = next;
    }
}

/* The triangles u, v, w1 (of e, u -> v) and v, u, w2 (of its twin) made
 * w1, u, w2 and w2, v, w1: e runs w2 -> w1, its twin w1 -> w2. */
void tssshell_flip(NUX_TSS_EDGE *e)
{
    NUX_TSS_EDGE *t = e->twin;
    NUX_TSS_POLY *T1 = e->owner, *T2 = t->owner;
    NUX_TSS_EDGE *e1 = e->pnext, *e2 = e1->pnext, *t1 = t->pnext, *t2 = t1->pnext;
    NUX_TSS_VERT *u = e->vert[0], *v = e->vert[1];
    nux_tss_edge_extract_from_poly(T1, e1);
    nux_tss_edge_extract_from_poly(T2, t1);
    nux_tss_poly_add_edge(T1, t1, e);
    nux_tss_poly_add_edge(T2, e1, t);
    nux_tss_edge_copy_vert_data(t1, 1, e, 0);
    nux_tss_edge_copy_vert_data(e2, 0, e, 1);
    nux_tss_edge_copy_vert_data(e1, 1, t, 0);
    nux_tss_edge_copy_vert_data(t2, 0, t, 1);
    u->edge = t1;
    v->edge = e1;
    T1->edge0 = e;
    T2->edge0 = t;
}

/* The far corner of the triangle across e (u -> v) from e's own, where e
 * is an inner edge; null elsewhere. */
NUX_TSS_VERT *tssshell_across(const NUX_TSS_EDGE *e)
{
    const NUX_TSS_EDGE *t = e->twin;
    if (e->bnd || !t || t->bnd || t->owner == e->owner || t->owner->num_edge != 3 ||
        t->vert[0] != e->vert[1] || t->vert[1] != e->vert[0])
        return nullptr;
    return t->pnext->vert[1];
}

/* The twin pair along the cut a split of F left, from `from`'s vertex fi to
 * `to`'s vertex ti: one edge into F after inF, its twin into G after inG. */
void tssshell_join_split(NUX_TSS_MESH *mesh, NUX_TSS_POLY *F, NUX_TSS_EDGE *inF, NUX_TSS_POLY *G,
                         NUX_TSS_EDGE *inG, NUX_TSS_EDGE *from, int fi, NUX_TSS_EDGE *to, int ti)
{
    NUX_TSS_EDGE *D1 = nux_tss_fetch_edge(mesh);
    D1->flag = mesh->num_edge;
    nux_tss_mesh_add_edge(mesh, D1);
    NUX_TSS_EDGE *D2 = nux_tss_fetch_edge(mesh);
    D2->flag = mesh->num_edge;
    nux_tss_mesh_add_edge(mesh, D2);
    nux_tss_poly_add_edge(F, D1, inF);
    nux_tss_edge_copy_vert_data(from, fi, D1, 0);
    nux_tss_edge_copy_vert_data(to, ti, D1, 1);
    nux_tss_poly_add_edge(G, D2, inG);
    nux_tss_edge_copy_vert_data(to, ti, D2, 0);
    nux_tss_edge_copy_vert_data(from, fi, D2, 1);
    nux_tss_edge_set_twin(D1, D2);
}

/* X (of the other side) inserted into E, which runs P -> Q in polygon F:
 * E becomes P -> X, a new boundary edge X -> Q follows it, and F is split
 * by a new twin pair from X. xfan is an edge of X's own chain at X (its
 * fan, for a move of X). The new edge. */
NUX_TSS_EDGE *tssshell_insert(NUX_TSS_MESH *mesh, TssShellFacing &facing, NUX_TSS_EDGE *E, NUX_TSS_VERT *X,
                              NUX_TSS_EDGE *xfan)
{
    NUX_TSS_POLY *F = E->owner;
    const std::array<double, 3> nF = tssshell_facing(facing, F);
    NUX_TSS_EDGE *N = nux_tss_fetch_edge(mesh);
    N->flag = mesh->num_edge;
    nux_tss_mesh_add_edge(mesh, N);
    N->bnd = 1;
    nux_tss_poly_add_edge(F, N, E->pnext);
    N->end[0] = E->end[0];
    if (tssshell_is_te(E->end[0].obj))
        tssshell_end_on_te(static_cast<NUX_TEDGE *>(E->end[0].obj), X->xyz, &N->end[0]);
    nux_tss_edge_set_vert(N, 0, X);
    nux_tss_edge_copy_vert_data(E, 1, N, 1);
    nux_tss_edge_copy_vert_data(N, 0, E, 1);
    X->edge = N;
    if (F->num_edge < 4)
        return N; /* a two-sided polygon is not split further */
    NUX_TSS_EDGE *after = N->pnext->pnext; /* the edge following N's successor */
    // X lies on the other face, up to the fitted cut's stray beside this
    // chain: close to Q and beside the chain, the triangle X, Q, R would
    // face against F (as F faced in its face's mesh). Then F keeps
    // P, Q, R... and X goes into a sliver P, X, Q across the gap between
    // the chains.
    const double *Pp = E->vert[0]->xyz, *Qp = N->vert[1]->xyz, *Rp = after->vert[0]->xyz, *Xp = X->xyz;
    auto area_dot = [](const double *a, const double *b, const double *c, const double *n) {
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        return (u[1] * w[2] - u[2] * w[1]) * n[0] + (u[2] * w[0] - u[0] * w[2]) * n[1] + (u[0] * w[1] - u[1] * w[0]) * n[2];
    };
    // Where the chains lie on one curve (two faces of one surface), X on
    // it lies on F's side of P -> Q, and beside Q or P past a thin F's
    // other sides: then X goes into the triangle across that side, the
    // side turned to run from X (a sliver P, X, Q would face against F).
    bool xq = area_dot(Xp, Qp, Rp, nF.data()) < 0, px = area_dot(Pp, Xp, Rp, nF.data()) < 0;
    NUX_TSS_EDGE *qr = N->pnext, *rp = qr->pnext;
    int turn = 0; // 1: Q -> R turned, 2: R -> P
    if (F->num_edge == 4 && xq != px && area_dot(Pp, Xp, Qp, nF.data()) < 0) {
        NUX_TSS_EDGE *side = xq ? qr : rp;
        if (const NUX_TSS_VERT *S = tssshell_across(side)) {
            const std::array<double, 3> nH = tssshell_facing(facing, side->twin->owner);
            const double *Sp = S->xyz;
            const bool good = xq ? area_dot(Xp, Qp, Sp, nF.data()) > 0 && area_dot(Sp, Rp, Xp, nH.data()) > 0
                                 : area_dot(Xp, Rp, Sp, nF.data()) > 0 && area_dot(Sp, Pp, Xp, nH.data()) > 0;
            if (good)
                turn = xq ? 1 : 2;
        }
    }
    // A sliver P, X, Q that itself faces against F is no sliver: X lies
    // well inside F's side of P -> Q, where one chain's edge spans a
    // stretch of the other chain bowed into its face (a coarse chord of a
    // seam the other face meshes finer). Then X goes onto P -> Q, where
    // that turns no polygon of its fan, and F is split there.
    if (!turn && F->num_edge == 4 && (xq || px) && area_dot(Pp, Xp, Qp, nF.data()) < 0 && xfan) {
        const double pq[3] = {Qp[0] - Pp[0], Qp[1] - Pp[1], Qp[2] - Pp[2]};
        const double l2 = pq[0] * pq[0] + pq[1] * pq[1] + pq[2] * pq[2];
        const double t = l2 > 0 ? ((Xp[0] - Pp[0]) * pq[0] + (Xp[1] - Pp[1]) * pq[1] + (Xp[2] - Pp[2]) * pq[2]) / l2 : -1;
        if (t > 0.01 && t < 0.99) {
            const double Y[3] = {Pp[0] + t * pq[0], Pp[1] + t * pq[1], Pp[2] + t * pq[2]};
            const double moved = std::hypot(Y[0] - Xp[0], Y[1] - Xp[1], Y[2] - Xp[2]);
            if (moved * moved <= 0.0625 * l2 && area_dot(Y, Qp, Rp, nF.data()) > 0 && area_dot(Pp, Y, Rp, nF.data()) > 0 &&
                !tssshell_move_folds_to(facing, xfan, X, Y)) {
                for (int i = 0; i < 3; ++i)
                    X->xyz[i] = Y[i];
                xq = px = false;
            }
        }
    }
    if (!turn && F->num_edge == 4 && (xq || px)) {
        NUX_TSS_POLY *G = nux_tss_poly_split_in_two(mesh, F, E, N);
        tssshell_join_split(mesh, F, qr, G, E, E, 0, N, 1);
        G->edge0 = E;
        facing[G] = nF;
        return N;
    }
    NUX_TSS_POLY *G = nux_tss_poly_split_in_two(mesh, F, N, N->pnext);
    tssshell_join_split(mesh, F, after, G, N, N, 0, after, 0);
    G->edge0 = N;
    facing[G] = nF;
    if (turn)
        tssshell_flip(turn == 1 ? qr : rp);
    return N;
}

typedef std::unordered_map<const NUX_TSS_VERT *, double> TssShellProgress;

/* The share of a chain's length from its start at each of its vertices:
 * forward along te from first to last, or backward along te from first (its
 * end vertex the chain's start) to last. Empty when the walk fails. */
TssShellProgress tssshell_progress(NUX_TSS_EDGE *first, NUX_TSS_EDGE *last, const NUX_TEDGE *te, bool forward)
{
    TssShellProgress at;
    std::vector<std::pair<const NUX_TSS_VERT *, double>> run;
    const int from = forward ? 0 : 1, to = forward ? 1 : 0;
    double len = 0.0;
    run.emplace_back(first->vert[from], 0.0);
    NUX_TSS_EDGE *E = first;
    for (int guard = 0; E && guard < 10000000; ++guard) {
        len += tssshell_dist(E->vert[0], E->vert[1]);
        run.emplace_back(E->vert[to], len);
        if (E == last)
            break;
        E = forward ? tssshell_next_along(E, te) : tssshell_prev_along(E, te);
    }
    if (E != last || !(len > 0.0))
        return at;
    for (const auto &v : run)
        at.emplace(v.first, v.second / len);
    return at;
}

/* Zips te's chain (first..last, running from te's start) with the twin's
 * chain (bfirst at te's start back to blast). False on a failure. The next
 * vertex is the one of the two chains that lies less far along its own
 * chain: the distance from the last vertex zipped misleads where one chain
 * turns aside beside the other (a fitted curve wavering by a pole), as the
 * other chain's next vertex is left behind and its own never comes. */
bool tssshell_zip(NUX_TSS_MESH *mesh, TssShellFacing &facing, NUX_TEDGE *te, NUX_TSS_EDGE *first, NUX_TSS_EDGE *last,
                  TssShellEntry *bstart, NUX_TSS_EDGE *blast, std::vector<NUX_TSS_VERT *> &gone)
{
    NUX_TEDGE *tw = te->twin;
    NUX_TSS_EDGE *EA = first, *EB = bstart->edge;
    if (EA->vert[0] != EB->vert[1])
        return false;
    const TssShellProgress progA = tssshell_progress(first, last, te, true);
    const TssShellProgress progB = tssshell_progress(EB, blast, tw, false);
    NUX_TSS_VERT *V = EA->vert[0];
    if (EA == last && EB == blast && EA->vert[1] == EB->vert[0]) {
        nux_tss_edge_set_twin(EA, EB);
        return true;
    }
    bool first_step = true;
    for (int guard = 0; guard < 10000000; ++guard) {
        NUX_TSS_VERT *a = EA->vert[1], *b = EB->vert[0];
        if (a == b)
            break;
        const bool lastA = EA == last, lastB = EB == blast;
        NUX_TSS_EDGE *nA = lastA ? nullptr : tssshell_next_along(EA, te);
        NUX_TSS_EDGE *nB = lastB ? nullptr : tssshell_prev_along(EB, tw);
        if ((!lastA && !nA) || (!lastB && !nB))
            return false;
        const double dA = tssshell_dist(a, V), dB = tssshell_dist(b, V), dab = tssshell_dist(a, b);
        const auto pa = progA.find(a), pb = progB.find(b);
        bool bFirst = pa != progA.end() && pb != progB.end() ? pb->second < pa->second : dA > dB;
        // Where the chains lie on one curve (a two-face ball's seam), the
        // shares part by a thousandth of the chain or so: a vertex they put
        // first may lie past the other one, and went into the other chain's
        // edge beyond its end, the sliver it made folded back along the
        // chain. Two next vertices nearly in line go nearer first.
        if (dA > 0 && dB > 0) {
            const double ab = (a->xyz[0] - V->xyz[0]) * (b->xyz[0] - V->xyz[0]) +
                              (a->xyz[1] - V->xyz[1]) * (b->xyz[1] - V->xyz[1]) +
                              (a->xyz[2] - V->xyz[2]) * (b->xyz[2] - V->xyz[2]);
            const bool along = ab > 0.9 * dA * dB; // within about 25 degrees
            if (along && bFirst && ab > dA * dA && ab < dB * dB)
                bFirst = false;
            else if (along && !bFirst && ab > dB * dB && ab < dA * dA)
                bFirst = true;
        }
        // Two vertices close together are made one, at the place of the
        // one farther along, unless the move turns a polygon around the
        // other against the way it faced (a thin one by the chain): then
        // at the other's place, or, where both fold, the two stay apart
        // and one goes into the other chain.
        int merge = 0; // 1: a to b's place, 2: b to a's
        if (lastA && lastB)
            merge = dA >= dB ? 1 : 2;
        else if (!lastA && !lastB && dab < 0.1 * std::min(dA, dB)) {
            const int first_way = dA >= dB ? 1 : 2, other_way = 3 - first_way;
            auto folds = [&](int way) {
                return way == 1 ? tssshell_move_folds(facing, EA, a, b) : tssshell_move_folds(facing, EB, b, a);
            };
            merge = !folds(first_way) ? first_way : !folds(other_way) ? other_way : 0;
        }
        if (merge) {
            if (merge == 1) {
                tssshell_replace_vert(EA, a, b, gone);
                V = b;
            } else {
                tssshell_replace_vert(EB, b, a, gone);
                V = a;
            }
            nux_tss_edge_set_twin(EA, EB);
            if (EA->vert[1] != EB->vert[0])
                return false;
            if (lastA && lastB)
                return true;
            EA = nA;
            EB = nB;
        } else if (lastA || (!lastB && bFirst)) {
            NUX_TSS_EDGE *N = tssshell_insert(mesh, facing, EA, b, EB);
            if (lastA)
                last = N; /* the chain's end moved on */
            nux_tss_edge_set_twin(EA, EB);
            V = b;
            EA = N;
            EB = nB;
        } else {
            NUX_TSS_EDGE *M = tssshell_insert(mesh, facing, EB, a, EA);
            nux_tss_edge_set_twin(EA, M);
            if (first_step)
                bstart->edge = M;
            V = a;
            EA = nA;
        }
        first_step = false;
    }
    nux_tss_edge_set_twin(EA, EB);
    return true;
}

/* ---- Union ---- */

template <class T> void tssshell_splice(T **into, T **from)
{
    if (!*from)
        return;
    if (!*into) {
        *into = *from;
    } else {
        T *a0 = *into, *a1 = (*into)->prev, *b0 = *from, *b1 = (*from)->prev;
        a1->next = b0;
        b0->prev = a1;
        b1->next = a0;
        a0->prev = b1;
    }
    *from = nullptr;
}

/* What the zip left folded back: the area of the polygons it made or
 * split that face against the face mesh's polygon they came from, and the
 * length of the chains it zipped. */
struct TssShellFolds {
    double area = 0.0, length = 0.0;
};

bool tssshell_stitch_union(NUX_SHELL *shell, NUX_TSS_MESH *U, TssShellFolds *folds)
{
    /* Trimming-edge index in shell order. */
    TssShellTeIndex index;
    std::vector<NUX_TEDGE *> order;
    nux_tss_each_face(shell, [&](NUX_FACE *f) {
        nux_tss_each_te(f, [&](NUX_TEDGE *te) {
            if (index.emplace(reinterpret_cast<uintptr_t>(te), (int)order.size()).second)
                order.push_back(te);
        });
    });
    std::vector<TssShellGroup> groups;
    for (NUX_TEDGE *te : order) {
        TssShellGroup g = tssshell_collect(te, index);
        if (g.empty())
            continue;
        if (std::any_of(groups.begin(), groups.end(), [&](const TssShellGroup &h) { return tssshell_same_group(g, h); }))
            continue;
        groups.push_back(std::move(g));
    }
    /* The newest group first, as the groups are searched. */
    TssShellEntryIndex eidx;
    for (size_t k = groups.size(); k-- > 0;)
        for (TssShellEntry &x : groups[k])
            eidx.emplace(std::make_pair(reinterpret_cast<uintptr_t>(x.te), x.end), &x);

    /* Mesh edges at the ends of the shared trimming edges. */
    NUX_TSS_EDGE *e = U->edge0;
    for (int i = 0; i < U->num_edge && e; ++i, e = e->next) {
        if (!e->bnd || !tssshell_is_te(e->end[0].obj))
            continue;
        NUX_TEDGE *te = static_cast<NUX_TEDGE *>(e->end[0].obj);
        if (!tssshell_twin_elsewhere(te))
            continue;
        double pd[2];
        if (!tssshell_domain(te->pedge, pd))
            return false;
        for (int end = 0; end < 2; ++end) {
            if (std::fabs(e->end[end].s - pd[end]) > NUX_tol_knot)
                continue;
            TssShellEntry *x = tssshell_entry(eidx, te, end);
            if (!x)
                return false;
            x->edge = e;
        }
    }
    for (const TssShellGroup &g : groups)
        for (const TssShellEntry &x : g)
            if (!x.edge)
                return false;

    /* One vertex per group. */
    std::vector<NUX_TSS_VERT *> gone;
    for (TssShellGroup &g : groups) {
        NUX_TSS_VERT *K = tssshell_vert_at_end(g[0].edge, g[0].end);
        for (size_t k = 1; k < g.size(); ++k) {
            NUX_TSS_VERT *X = tssshell_vert_at_end(g[k].edge, g[k].end);
            if (X != K)
                tssshell_replace_vert(g[k].edge, X, K, gone);
        }
    }

    /* Zip every shared trimming edge once. */
    TssShellFacing facing;
    for (size_t k = groups.size(); k-- > 0;)
        for (TssShellEntry &x : groups[k]) {
            if (x.end != 0)
                continue;
            if (TssShellEntry *alast = tssshell_entry(eidx, x.te, 1))
                tssshell_onto_edge(facing, x.te, x.edge, alast->edge);
        }
    for (size_t k = groups.size(); k-- > 0;)
        for (TssShellEntry &x : groups[k]) {
            if (x.end != 0 || x.edge->twin)
                continue;
            NUX_TEDGE *tw = x.te->twin;
            TssShellEntry *alast = tssshell_entry(eidx, x.te, 1);
            TssShellEntry *bstart = tssshell_entry(eidx, tw, 1);
            TssShellEntry *blast = tssshell_entry(eidx, tw, 0);
            if (!alast || !bstart || !blast)
                return false;
            if (!tssshell_zip(U, facing, x.te, x.edge, alast->edge, bstart, blast->edge, gone))
                return false;
        }
    tssshell_release(U, gone);
    if (folds) {
        for (const auto &f : facing) {
            double n[3];
            tssshell_poly_normal(f.first, nullptr, nullptr, n);
            const std::array<double, 3> &w = f.second;
            const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            const double lw = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
            if (n[0] * w[0] + n[1] * w[1] + n[2] * w[2] < -0.5 * ln * lw)
                folds->area += 0.5 * ln;
        }
        NUX_TSS_EDGE *z = U->edge0;
        for (int i = 0; i < U->num_edge && z; ++i, z = z->next)
            if (z->bnd && z->twin)
                folds->length += 0.5 * tssshell_dist(z->vert[0], z->vert[1]);
    }
    return true;
}

// The diagonal of the box of the shell's faces as trimmed: each face's
// surface over the parameter box of its boundary. A face cut small from a
// large surface has the surface's box, far larger than the solid; 0 when
// no face gives a point.
double tssshell_trimmed_diag(NUX_SHELL *shell)
{
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    bool any = false;
    nux_tss_each_face(shell, [&](NUX_FACE *f) {
        if (!f->srf)
            return;
        double uv[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        bool bounded = true;
        nux_tss_each_te(f, [&](NUX_TEDGE *te) {
            nux_mmbox *b = te->pedge ? nux_box(te->pedge) : nullptr;
            if (!b) {
                bounded = false;
                return;
            }
            uv[0] = std::fmin(uv[0], b->min[0]);
            uv[1] = std::fmin(uv[1], b->min[1]);
            uv[2] = std::fmax(uv[2], b->max[0]);
            uv[3] = std::fmax(uv[3], b->max[1]);
        });
        if (!bounded || !(uv[0] <= uv[2]) || !(uv[1] <= uv[3])) {
            if (nux_domain(f->srf, uv) != 0)
                return;
        }
        const int n = 8;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j) {
                double X[4];
                if (nux_eval2_0(uv[0] + (uv[2] - uv[0]) * i / n, uv[1] + (uv[3] - uv[1]) * j / n, f->srf, X) < 0)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    lo[c] = std::fmin(lo[c], X[c]);
                    hi[c] = std::fmax(hi[c], X[c]);
                }
                any = true;
            }
    });
    return any ? std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]) : 0.0;
}

// The objects of a copy of the shell (faces, their surfaces and trimming
// edges) to the shell's own, walked in the same order; false where the
// two differ in shape.
bool tssshell_copy_map(NUX_SHELL *shell, NUX_SHELL *copy, std::unordered_map<const void *, void *> &map)
{
    std::vector<void *> mine, theirs;
    auto collect = [](NUX_SHELL *sh, std::vector<void *> &out) {
        nux_tss_each_face(sh, [&](NUX_FACE *f) {
            out.push_back(f);
            out.push_back(f->srf);
            nux_tss_each_te(f, [&](NUX_TEDGE *te) { out.push_back(te); });
            out.push_back(nullptr);
        });
    };
    collect(shell, mine);
    collect(copy, theirs);
    if (mine.size() != theirs.size())
        return false;
    for (size_t i = 0; i < mine.size(); ++i) {
        if ((mine[i] == nullptr) != (theirs[i] == nullptr))
            return false;
        if (theirs[i])
            map[theirs[i]] = mine[i];
    }
    return true;
}

// A face of the scaled copy whose surface's parameters span less than 1
// (a ball's are lengths at its radius) has them multiplied by the power
// of two that makes them span 1 to 2 (exact both ways), its pedges and
// loop boxes with them: the cells' cuts compare parameters with the knot
// tolerance, which is for parameters of that order. A ball of 1e-4 cut
// 1e-5 rad off its quarter-turn knot line had the cut within the knot
// tolerance of the line along a fifteenth of its meridian; a cell's cut
// along the line took those edges for lying on it and did not close.
// The factor, or 1 for a face left as it is; with apply false the face
// is left as it is either way.
double tssshell_uv_scale(NUX_FACE *face, bool apply = true)
{
    if (!face || !face->srf || nux_id_object(face->srf) != NUX_SURFACE_ID)
        return 1.0;
    NUX_SURFACE *srf = static_cast<NUX_SURFACE *>(face->srf);
    NUX_SNODE *c = srf->node0;
    while (c && c->uprev)
        c = c->uprev;
    while (c && c->vprev)
        c = c->vprev;
    if (!c || !srf->noden || !c->u || !c->v || !srf->noden->u || !srf->noden->v)
        return 1.0;
    const double span = std::fmax(*srf->noden->u - *c->u, *srf->noden->v - *c->v);
    if (!(span > 0.0) || !(span < 1.0))
        return 1.0;
    int e = 0;
    std::frexp(span, &e); // span = m 2^e, 0.5 <= m < 1
    const double q = std::ldexp(1.0, 1 - e);
    if (!apply)
        return q;
    std::unordered_set<double *> knots;
    for (NUX_SNODE *r = c; r; r = r->vnext)
        for (NUX_SNODE *x = r; x; x = x->unext) {
            knots.insert(x->u);
            knots.insert(x->v);
        }
    knots.erase(nullptr);
    for (double *k : knots)
        *k *= q;
    nux_sub_str_clr(&srf->sub_str);
    nux_tss_each_te(face, [&](NUX_TEDGE *te) {
        nuxtmap::each_bs(te->pedge, [&](NUX_SPLINE *bs) {
            if (bs->dim < 2)
                return;
            for (NUX_CNODE *n = bs->node0; n && n->Pw; n = n->next) {
                n->Pw[0] *= q;
                n->Pw[1] *= q;
            }
            nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
        });
        if (te->pedge && nux_id_object(te->pedge) == NUX_CURVE_ID)
            nux_boxdel(te->pedge);
    });
    for (NUX_BOUNDARY *b = face->ob; b;) {
        nux_boxdel(b);
        b = b->next;
        if (b == face->ob)
            break;
    }
    return q;
}

// A shell whose faces as trimmed span less than 8 meshed as a copy scaled
// up by a power of two to span 8 to 16 (a power of two keeps every
// coordinate's bits), the lengths of the setup with it: the kernel's 3D
// tolerances are lengths for solids of that size, and a ball of a
// thousandth of unit size cut by a wall through its poles did not stitch
// where the same ball of unit size did. The mesh comes back scaled down,
// its ends on the shell's own faces and trimming edges. -100 where the
// copy cannot be made.
// What the stitching left: the area the zip folded back and the mesh
// edges without twin.
struct TssShellZip {
    double folded = 0.0;
    int open = 0;
};

int tssshell_mesh(NUX_SHELL *shell, NUX_TSS_SETUP *setup, NUX_TSS_MESH **mesh, bool own, bool refit,
                  TssShellZip *zip);

// With diag 0 the copy keeps the shell's size and parameters (a copy whose
// cuts are refitted); refit: the copy's cuts are refitted to the tolerance
// where they stray; *zip as tssshell_mesh's.
int tssshell_mesh_scaled(NUX_SHELL *shell, NUX_TSS_SETUP *setup, double diag, NUX_TSS_MESH **mesh, bool refit,
                         TssShellZip *zip)
{
    int e = 4;
    if (diag > 0.0)
        std::frexp(diag, &e); // diag = m 2^e, 0.5 <= m < 1
    const double factor = std::ldexp(1.0, 4 - e), back = std::ldexp(1.0, e - 4); // diag * factor in [8, 16)
    const double O[3] = {0.0, 0.0, 0.0};
    void *copy = nux_copy(shell);
    std::unordered_map<const void *, void *> map;
    if (!copy || (factor != 1.0 && nux_scale(copy, O, factor) != 0) ||
        !tssshell_copy_map(shell, static_cast<NUX_SHELL *>(copy), map)) {
        if (copy)
            nux_delete(&copy);
        return -100;
    }
    // the copy's faces, surfaces and trimming edges to the factor their
    // parameters were scaled by, where not 1
    std::unordered_map<const void *, double> uvq;
    nux_tss_each_face(static_cast<NUX_SHELL *>(copy), [&](NUX_FACE *f) {
        const double q = diag > 0.0 ? tssshell_uv_scale(f) : 1.0;
        if (q == 1.0)
            return;
        uvq[f] = q;
        uvq[f->srf] = q;
        nux_tss_each_te(f, [&](NUX_TEDGE *te) { uvq[te] = q; });
    });
    NUX_TSS_SETUP big = *setup;
    big.ftol *= factor;
    big.len_equi_edge *= factor;
    big.min_edge_length *= factor;
    big.max_edge_length *= factor * factor;
    big.tdist *= factor;
    big.fsrf_edge_ftol *= factor;
    const int rc = tssshell_mesh(static_cast<NUX_SHELL *>(copy), &big, mesh, true, refit, zip);
    if (rc == 0 && *mesh) {
        NUX_TSS_MESH *m = *mesh;
        NUX_TSS_VERT *v = m->vert0;
        for (int i = 0; i < m->num_vert && v; ++i, v = v->next)
            for (double &x : v->xyz)
                x *= back;
        NUX_TSS_EDGE *ed = m->edge0;
        for (int i = 0; i < m->num_edge && ed; ++i, ed = ed->next)
            for (NUX_TSS_END &end : ed->end) {
                auto q = uvq.find(end.obj);
                if (q != uvq.end())
                    for (double &x : end.uv)
                        x /= q->second;
                auto it = map.find(end.obj);
                if (it != map.end())
                    end.obj = it->second;
            }
        if (m->box) {
            m->box->min[0] = HUGE_VAL;
            m->box->max[0] = -HUGE_VAL;
        }
    }
    nux_delete(&copy);
    return rc;
}

// Whether a polygon of the mesh has no edges.
bool tssshell_edgeless(const NUX_TSS_MESH *m)
{
    const NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->num_poly && p; ++i, p = p->next)
        if (!p->edge0 || p->num_edge < 1)
            return true;
    return false;
}

int tssshell_face_count(NUX_SHELL *shell)
{
    int n = 0;
    nux_tss_each_face(shell, [&](NUX_FACE *) { ++n; });
    return n;
}

void tssshell_return_all(NUX_TSS_MESH **meshes, int count)
{
    for (int i = 0; i < count; ++i)
        if (meshes[i])
            nux_tss_return_mesh(&meshes[i]);
}

} // namespace

extern "C" {

double nux_tss_face_uv_scale(NUX_FACE *face, int apply)
{
    return tssshell_uv_scale(face, apply != 0);
}

NUX_TSS_MESH *nux_tss_mesh_union(int count, NUX_TSS_MESH **meshes)
{
    if (count <= 0 || !meshes)
        return nullptr;
    int np = 0, ne = 0, nv = 0;
    for (int i = 0; i < count; ++i) {
        const NUX_TSS_MESH *m = meshes[i];
        if (!m || !m->store || m->num_poly < 1 || m->num_edge < 1 || m->num_vert < 1)
            return nullptr;
        np += m->num_poly;
        ne += m->num_edge;
        nv += m->num_vert;
    }
    NUX_TSS_MESH *U = nux_tss_fetch_mesh(std::max(np / 10, 10), std::max(ne / 10, 10), std::max(nv / 10, 10));
    if (!U)
        return nullptr;
    int fp = 0, fe = 0, fv = 0;
    for (int i = 0; i < count; ++i) {
        NUX_TSS_MESH *m = meshes[i];
        NUX_TSS_POLY *p = m->poly0;
        for (int k = 0; k < m->num_poly; ++k, p = p->next)
            p->flag = fp++;
        NUX_TSS_EDGE *e = m->edge0;
        for (int k = 0; k < m->num_edge; ++k, e = e->next)
            e->flag = fe++;
        NUX_TSS_VERT *v = m->vert0;
        for (int k = 0; k < m->num_vert; ++k, v = v->next)
            v->flag = fv++;
        tssshell_splice(&U->poly0, &m->poly0);
        tssshell_splice(&U->edge0, &m->edge0);
        tssshell_splice(&U->vert0, &m->vert0);
        /* The records stay in their blocks; the blocks change hands. */
        tssshell_splice(&U->store->poly_blocks, &m->store->poly_blocks);
        tssshell_splice(&U->store->edge_blocks, &m->store->edge_blocks);
        tssshell_splice(&U->store->vert_blocks, &m->store->vert_blocks);
        if (m->max_subd_level > U->max_subd_level)
            U->max_subd_level = m->max_subd_level;
        m->num_poly = m->num_edge = m->num_vert = 0;
        nux_tss_return_mesh(&meshes[i]);
    }
    U->num_poly = np;
    U->num_edge = ne;
    U->num_vert = nv;
    return U;
}

} // extern "C"

namespace {

NUX_TSS_MESH *tssshell_stitch(NUX_SHELL *shell, NUX_TSS_MESH **meshes, int count, int *failed, TssShellFolds *folds)
{
    if (failed)
        *failed = 1;
    if (!shell || !meshes || count < 1 || count != tssshell_face_count(shell)) {
        if (meshes && count > 0)
            tssshell_return_all(meshes, count);
        return nullptr;
    }
    for (int i = 0; i < count; ++i)
        if (!meshes[i] || meshes[i]->num_poly < 1) {
            tssshell_return_all(meshes, count);
            return nullptr;
        }
    for (int i = 0; i < count; ++i)
        tssshell_corner_fixup(meshes[i]);
    NUX_TSS_MESH *U = nux_tss_mesh_union(count, meshes);
    if (!U) {
        tssshell_return_all(meshes, count);
        return nullptr;
    }
    const bool ok = tssshell_stitch_union(shell, U, folds);
    if (failed)
        *failed = ok ? 0 : 1;
    return U;
}

} // namespace

extern "C" {

NUX_TSS_MESH *nux_tss_shell_stitch(NUX_SHELL *shell, NUX_TSS_SETUP * /*setup*/, NUX_TSS_MESH **meshes, int count,
                                   int *failed)
{
    return tssshell_stitch(shell, meshes, count, failed, nullptr);
}

int nux_tss_shell(NUX_SHELL *shell, NUX_TSS_SETUP *setup, NUX_TSS_MESH **mesh)
{
    TssShellZip zip;
    const int rc = tssshell_mesh(shell, setup, mesh, false, false, &zip);
    // The faces' chains along a cut lie where each face's pedge puts them,
    // and a boolean fits those to its own tolerance: a lens of balls of r 1
    // and 1e4 had them 1.7e-3 apart, where polygons at 1e-5 are 9e-3 wide,
    // and the zip folded them back (-4; at 1e-4 a strip of them). Where the
    // zip folded polygons back and the pedges stray by more than a quarter
    // of the tolerance, a copy of the shell is meshed with each straying
    // pedge through points on the cut; its mesh stands where it has fewer
    // folded back and no more edges without twin.
    if ((rc == -4 || (rc == 0 && zip.folded > 0.0)) && setup->use_ftol && setup->ftol > 0.0 &&
        nux_tss_refit_cuts(shell, 0.0) > 0.25 * setup->ftol) {
        NUX_TSS_MESH *refitted = nullptr;
        TssShellZip again;
        if (tssshell_mesh(shell, setup, &refitted, false, true, &again) == 0 && again.open <= zip.open &&
            (rc != 0 || again.folded < zip.folded)) {
            if (*mesh)
                nux_tss_return_mesh(mesh);
            *mesh = refitted;
            return 0;
        }
        if (refitted)
            nux_tss_return_mesh(&refitted);
    }
    return rc;
}

} // extern "C"

namespace {

// own: the shell is a copy made for the meshing, which may change it;
// refit: its cuts are refitted to the tolerance (on a copy where not own).
// *zip (may be null): what the stitching left, where it ran.
int tssshell_mesh(NUX_SHELL *shell, NUX_TSS_SETUP *setup, NUX_TSS_MESH **mesh, bool own, bool refit,
                  TssShellZip *zip)
{
    if (!mesh)
        return -1;
    *mesh = nullptr;
    if (!shell || !shell->face0 || !setup)
        return -1;
    int skipped = 0, flipped = 0;
    nux_tss_each_face(shell, [&](NUX_FACE *f) {
        flipped |= f->flipnorm != 0;
        nux_tss_each_te(f, [&](NUX_TEDGE *te) {
            if (!te->twin && te->next && te->prev && te->next->twin && te->prev->twin &&
                te->next->twin->next == te->prev->twin && !tssshell_collapsed(f, te))
                skipped = 1;
        });
    });
    if (skipped)
        return -1;
    if (flipped)
        return 1;
    // The faces of a small solid take one distance tolerance in proportion
    // to the solid's size (as they would at unit size), the size of the
    // faces as trimmed: a small cut of a large surface is small.
    double diag = 1.0;
    if (nux_mmbox *box = nux_box(shell))
        diag = std::hypot(box->max[0] - box->min[0], box->max[1] - box->min[1], box->max[2] - box->min[2]);
    const double trimmed = tssshell_trimmed_diag(shell);
    if (trimmed > 0.0 && trimmed < diag)
        diag = trimmed;
    // A small one is meshed scaled up (and the tolerance below is its own).
    if (!own && diag > 1e-100 && diag < 8.0) {
        const int rc = tssshell_mesh_scaled(shell, setup, diag, mesh, refit, zip);
        if (rc != -100)
            return rc;
    }
    // The cuts refitted on a copy of the shell.
    if (refit && setup->use_ftol && setup->ftol > 0.0) {
        if (own) {
            nux_tss_refit_cuts(shell, setup->ftol);
        } else {
            const int rc = tssshell_mesh_scaled(shell, setup, 0.0, mesh, true, zip);
            if (rc != -100)
                return rc;
        }
    }
    struct DistScope {
        double prev;
        explicit DistScope(double d) : prev(nux_tss_dist_begin(d)) {}
        ~DistScope() { nux_tss_dist_end(prev); }
        DistScope(const DistScope &) = delete;
        DistScope &operator=(const DistScope &) = delete;
    } dist(diag);
    // A surface curved at the solid's size takes about diag / ftol
    // polygons; far more means cells divided past any need (a tolerance
    // that small against a large surface cut small), until the memory
    // gives out.
    int limit = 0;
    if (setup->use_ftol && setup->ftol > 0.0) {
        const double need = 64.0 * diag / setup->ftol;
        limit = need < 65536.0 ? 65536 : need > 1048576.0 ? 1048576 : static_cast<int>(need);
    }
    struct BudgetScope {
        int prev;
        explicit BudgetScope(int n) : prev(nux_tss_poly_budget_begin(n)) {}
        ~BudgetScope() { nux_tss_poly_budget_end(prev); }
        BudgetScope(const BudgetScope &) = delete;
        BudgetScope &operator=(const BudgetScope &) = delete;
    } budget(limit);
    const int n = tssshell_face_count(shell);
    std::vector<NUX_TSS_MESH *> meshes(static_cast<size_t>(n), nullptr);
    try {
        int k = 0, status = 0;
        nux_tss_each_face(shell, [&](NUX_FACE *f) {
            if (status)
                return;
            NUX_TSS_MESH *&m = meshes[static_cast<size_t>(k)];
            status = nux_tss_face(f, setup, &m);
            if (status == 0 && !m)
                status = 2;
            // A face's boundary may keep an edge a few units in the last
            // place long that doubles back along it: zipped, it made a
            // triangle and its copy facing the other way.
            if (status == 0)
                nux_tss_mesh_contract_ulp_edges(f, m);
            if (status != 0 && nux_tss_poly_budget_spent())
                status = -3;
            ++k;
        });
        if (status) {
            tssshell_return_all(meshes.data(), n);
            return status;
        }
        int failed = 0;
        TssShellFolds folds;
        NUX_TSS_MESH *U = tssshell_stitch(shell, meshes.data(), n, &failed, &folds);
        if (zip && U) {
            zip->folded = folds.area;
            zip->open = 0;
            const NUX_TSS_EDGE *e = U->edge0;
            for (int i = 0; i < U->num_edge && e; ++i, e = e->next)
                zip->open += !e->twin;
        }
        if (!U || failed || tssshell_edgeless(U)) {
            if (U)
                nux_tss_return_mesh(&U);
            return -2;
        }
        // The faces' chains along a cut lie where each face's fitted
        // trimming curve puts them, apart by what the boolean's fit strays
        // by. Far wider than the tolerance's polygons, the zip folded fans
        // of them back across the strip (a lens of balls of r 1 and 1e4
        // at 1e-5 over a strip 67 tolerances wide, its area 1.1e-3 over;
        // balls of 1 and 0.5 at 1e-4 over 6 to 8, 6e-3 over): a mesh that
        // cannot follow its faces at this tolerance. The slivers of meshes
        // that do cover up to 4.5 tolerances (a ball of r 1.3e-4 on one of
        // 1.3 at 1e-4, its area 6e-4 over).
        if (setup->use_ftol && setup->ftol > 0.0 && folds.area > 5.0 * setup->ftol * folds.length) {
            nux_tss_return_mesh(&U);
            return -4;
        }
        *mesh = U;
        return 0;
    } catch (const std::bad_alloc &) {
        // The meshes made so far go back; a face's half-made mesh is lost.
        tssshell_return_all(meshes.data(), n);
        return -3;
    }
}

} // namespace
