// Topology records: builders, destroyers and delete slots, loop queries,
// the spare-boundary pool and the boundary nesting tree.
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/curves/nux_speval.h"

namespace {

// ---- Rings ----

// Placement rule of every builder.
template <class T> void place(T *obj, T *next, T *prev)
{
    // With only next given, obj goes in front of it, so place(x, first, null) appends x at the end
    // of a closed ring whose first member is first. With only prev given, obj goes right behind
    // it. With both given they are taken as neighbours without a check.
    if (!next && !prev) {
        obj->next = obj->prev = obj;
        return;
    }
    if (next && !prev)
        prev = next->prev;
    else if (prev && !next)
        next = prev->next;
    obj->next = next;
    obj->prev = prev;
    if (prev)
        prev->next = obj;
    if (next)
        next->prev = obj;
}

// Sets the members' back pointer but not the owner's pointer to its first member, which the caller
// sets. A null first does nothing, and an open chain ends the walk at its null next.
template <class T, class O> void own_ring(T *first, O *owner)
{
    T *x = first;
    while (x) {
        x->owner = owner;
        x = x->next;
        if (x == first)
            break;
    }
}

// Takes x out of its ring, joining the neighbours; x's links are cleared.
// Returns the member that followed x, null when x was alone.
template <class T> T *detach(T *x)
{
    // In a ring of two, x and y, y is both neighbours of x: y->next and y->prev both become y, so
    // the one left is again a closed ring of one. In an open chain the null ends stay null.
    T *nx = (x->next && x->next != x) ? x->next : nullptr;
    if (x->prev && x->prev != x)
        x->prev->next = nx;
    if (nx)
        nx->prev = (x->prev && x->prev != x) ? x->prev : nullptr;
    x->next = x->prev = nullptr;
    return nx;
}

// Deletes every member of a ring, each cut loose from its neighbours and
// its owner first so that no delete reaches back into the ring.
template <class T> int delete_members(T *first)
{
    // Returns -1 when any delete fails, but still goes on to the remaining members. Clearing owner
    // matters because the delete slots would otherwise move the owner's first-member pointer while
    // the owner is itself being taken down.
    if (!first)
        return 0;
    if (first->prev)
        first->prev->next = nullptr; // open the ring
    int r = 0;
    T *x = first;
    while (x) {
        T *nx = x->next;
        x->next = x->prev = nullptr;
        x->owner = nullptr;
        void *p = x;
        if (nux_delete(&p) != 0)
            r = -1;
        x = nx;
    }
    return r;
}

// Counts closed rings and null-terminated chains alike. A ring that never comes back to first
// would not end the walk.
template <class T> int ring_length(T *first)
{
    int n = 0;
    for (T *x = first; x; x = x->next) {
        ++n;
        if (x->next == first)
            break;
    }
    return n;
}

// n pointers: on the stack for short rings, else from the scratch hook.
template <class T> struct Ptrs {
    // list is declared before p so that it is already null when p's initialiser hands its address
    // to nux_alloca. Copying is disabled because p may point into the object's own local array,
    // and because two copies would both end the same scratch list.
    T *local[16];
    void *list = nullptr;
    T **p;
    explicit Ptrs(int n)
        : p(n <= 16 ? local : static_cast<T **>(nux_alloca(&list, (int)sizeof(T *) * n)))
    {
    }
    ~Ptrs()
    {
        if (list)
            nux_alloca_end(&list);
    }
    Ptrs(const Ptrs &) = delete;
    Ptrs &operator=(const Ptrs &) = delete;
};

// Marks a cached box as stale by inverting its first interval (1 down to -1). The storage stays
// allocated, and a null box is accepted.
void invalidate(nux_mmbox *box)
{
    if (box) {
        box->min[0] = 1.0;
        box->max[0] = -1.0;
    }
}

// Frees the record alone, with the size nux__create_topo allocated for the same type. Whatever the
// record owns has to be deleted before this.
template <class T> void release(void **obj)
{
    nux_dal_mem(obj, static_cast<int>(sizeof(T)));
}

// ---- B-splines of a parameter-space curve (a curve or a lone spline) ----

NUX_SPLINE *first_bs(void *crv)
{
    if (!crv)
        return nullptr;
    const int id = nux_id_object(crv);
    if (id == NUX_SPLINE_ID)
        return static_cast<NUX_SPLINE *>(crv);
    if (id == NUX_CURVE_ID)
        return static_cast<NUX_CURVE *>(crv)->bs0;
    return nullptr;
}

// The last spline of a curve is bs0->prev, which relies on the curve's splines forming a closed
// ring. A lone spline is its own last one, whatever its links say.
NUX_SPLINE *last_bs(void *crv)
{
    NUX_SPLINE *b = first_bs(crv);
    if (b && nux_id_object(crv) == NUX_CURVE_ID && b->prev)
        return b->prev;
    return b;
}

// A lone spline is visited once even if it is linked to others. f cannot stop the walk, so a
// callback that fails has to remember it and return early on later calls, as the one in uv_in_loop
// does. f must leave b->next intact.
template <class F> void each_bs(void *crv, F f)
{
    NUX_SPLINE *b0 = first_bs(crv);
    if (!b0)
        return;
    if (nux_id_object(crv) == NUX_SPLINE_ID) {
        f(b0);
        return;
    }
    NUX_SPLINE *b = b0;
    do {
        f(b);
        b = b->next;
    } while (b && b != b0);
}

// Control points can end before the nodes do, since trailing nodes may carry only knots. The walk
// therefore stops at the last node whose successor has no Pw.
const double *last_pw(const NUX_SPLINE *bs)
{
    NUX_CNODE *nd = bs->node0;
    while (nd && nd->next && nd->next->Pw)
        nd = nd->next;
    return nd ? nd->Pw : nullptr;
}

// ---- Boxes of loops ----

// The loop box widened to knot lines of the surface; the plain loop box
// where it cannot be (too thin, or not a surface).
void topo_shrink_box(void *srf, const double *mn, const double *mx, double *smin, double *smax)
{
    smin[0] = mn[0], smin[1] = mn[1];
    smax[0] = mx[0], smax[1] = mx[1];
    if (!srf || nux_id_object(srf) != NUX_SURFACE_ID ||
        rma_shrink_srf_domain(static_cast<NUX_SURFACE *>(srf), &smin[0], &smax[0], &smin[1],
                              &smax[1]) != 0) {
        // The shrink works in place on smin and smax, so the plain box is written again in case a
        // failed call left them partly changed.
        smin[0] = mn[0], smin[1] = mn[1];
        smax[0] = mx[0], smax[1] = mx[1];
    }
}

// The loop's 2D box: its own when valid, otherwise the join of its pedges'
// boxes clipped to the surface domain. Computed here (not stored) until the
// boundary's class provides the box itself.
bool loop_box(NUX_BOUNDARY *b, double mn[2], double mx[2])
{
    // A valid stored box is returned as it is, without clipping to the domain. mn and mx hold a
    // result only when true is returned.
    if (!b)
        return false;
    nux_mmbox *own = nux_box(b);
    if (own && nux_q_box_valid(own)) {
        mn[0] = own->min[0], mn[1] = own->min[1];
        mx[0] = own->max[0], mx[1] = own->max[1];
        return true;
    }
    bool any = false;
    NUX_TEDGE *te = b->te0;
    while (te) {
        nux_mmbox *pb = nux_box(te->pedge);
        if (pb && nux_q_box_valid(pb) && nux_dim(te->pedge) >= 2) {
            for (int i = 0; i < 2; ++i) {
                if (!any || pb->min[i] < mn[i])
                    mn[i] = pb->min[i];
                if (!any || pb->max[i] > mx[i])
                    mx[i] = pb->max[i];
            }
            any = true;
        }
        te = te->next;
        if (te == b->te0)
            break;
    }
    if (!any)
        return false;
    // nux_domain delivers umin, vmin, umax, vmax, so d[i] and d[i + 2] are the two ends of
    // direction i. A joined range of -0.1 to 0.6 in u on a domain of 0 to 1 becomes 0 to 0.6.
    double d[4];
    if (b->owner && b->owner->srf && nux_domain(b->owner->srf, d) >= 0) {
        for (int i = 0; i < 2; ++i) {
            mn[i] = std::fmax(mn[i], d[i]);
            mx[i] = std::fmin(mx[i], d[i + 2]);
        }
    }
    return true;
}

// ---- Point in loop ----

// Even-odd crossing count of (u, v) against the loop's pedges, each span
// followed by a fine polygon. Used for loop containment, whose test point
// lies beside another loop and never on this one's curves.
int uv_in_loop(double u, double v, NUX_TEDGE *te0, int *err)
{
    // *err is written only on failure and never cleared here, so the caller must pass it in as 0.
    // A return of 0 means outside, no loop or an error.
    if (!te0)
        return 0;
    bool inside = false;
    bool have_prev = false;
    double pu = 0.0, pv = 0.0;
    auto step = [&](double x, double y) {
        // Counts crossings of the ray from (u, v) towards greater u. Comparing both ends with a
        // strict > counts a vertex lying exactly at height v once and not twice, skips horizontal
        // pieces and so keeps y - pv from being zero. For the point (1, 1) and a piece from (2, 0)
        // to (2, 4), xc is 2 and the state flips.
        if (have_prev && ((pv > v) != (y > v))) {
            const double xc = pu + (v - pv) * (x - pu) / (y - pv);
            if (u < xc)
                inside = !inside;
        }
        pu = x, pv = y;
        have_prev = true;
    };
    double first[2] = {0.0, 0.0};
    bool have_first = false;
    NUX_TEDGE *te = te0;
    while (te) {
        bool bad = false;
        each_bs(te->pedge, [&](NUX_SPLINE *bs) {
            if (bad || !bs->node0 || bs->dim < 2)
                return;
            // A degree 1 span is straight and needs only its end point; a cubic span is followed
            // in 24 pieces.
            const int steps = bs->m <= 1 ? 1 : 8 * bs->m;
            double P[16];
            double *out[1] = {P};
            // The dimension is tested before the evaluation because P has room for 16 coordinates.
            if (bs->dim > 16 || nux_eval1_n(*bs->node0->t, bs, 1, 0, out) < 0) {
                bad = true;
                return;
            }
            if (!have_first) {
                first[0] = P[0], first[1] = P[1];
                have_first = true;
            }
            step(P[0], P[1]);
            for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden && nd->next; nd = nd->next) {
                // Neighbouring nodes that share one knot, here seen by the same pointer, enclose
                // no span.
                if (nd->t == nd->next->t)
                    continue;
                const double a = *nd->t, b = *nd->next->t;
                for (int i = 1; i <= steps; ++i) {
                    // The last step takes b itself, so rounding cannot move the end of a span off
                    // its knot.
                    const double t = i == steps ? b : a + (b - a) * i / steps;
                    if (nux_eval1_n(t, bs, -1, 0, out) < 0) {
                        bad = true;
                        return;
                    }
                    step(P[0], P[1]);
                }
            }
        });
        if (bad) {
            if (err)
                *err = 1;
            return 0;
        }
        te = te->next;
        if (te == te0)
            break;
    }
    // Closes the polygon from the last point back to the first. Without it a small gap at the
    // loop's end could swallow a crossing and turn the answer round. Gaps between consecutive
    // pedges are bridged in the same way, since the previous point carries over from one pedge to
    // the next.
    if (have_first)
        step(first[0], first[1]);
    return inside ? 1 : 0;
}

// ---- Delete slots ----

int del_te(void **obj)
{
    NUX_TEDGE *te = static_cast<NUX_TEDGE *>(*obj);
    // The twin survives, so it must not keep pointing at a freed record. Its gcon goes back to -1,
    // the value a new trimming edge starts with.
    if (NUX_TEDGE *tw = te->twin) {
        tw->twin = nullptr;
        tw->gcon = -1;
        if (!tw->edge) { // the shared 3D curve lives on in the twin
            tw->edge = te->edge;
            te->edge = nullptr;
        }
    }
    int r = 0;
    if (te->edge && nux_delete(&te->edge) != 0)
        r = -1;
    if (te->pedge && nux_delete(&te->pedge) != 0)
        r = -1;
    // The ring closes over the gap and the boundary's first edge moves on,
    // as for the other members.
    NUX_TEDGE *nx = detach(te);
    // detach has already cleared te's links, so the follower it returned is the only way on. For
    // the last edge of a loop nx is null and the boundary is left empty.
    if (te->owner && te->owner->te0 == te)
        te->owner->te0 = nx;
    release<NUX_TEDGE>(obj);
    return r;
}

int del_bnd(void **obj)
{
    NUX_BOUNDARY *b = static_cast<NUX_BOUNDARY *>(*obj);
    nux_db_mmbox(&b->box, 2);
    NUX_BOUNDARY *nx = detach(b);
    if (b->owner && b->owner->ob == b)
        b->owner->ob = nx;
    // The box, the ring link and the owner are settled first; then the edges go. They are cut from
    // b before each delete, so del_te does not write to b->te0.
    const int r = delete_members(b->te0);
    b->te0 = nullptr;
    release<NUX_BOUNDARY>(obj);
    return r;
}

int del_face(void **obj)
{
    // A face owns its surface, its loops and its box, and all of them go with it. A failed delete
    // is reported as -1, but the record is released all the same.
    NUX_FACE *f = static_cast<NUX_FACE *>(*obj);
    NUX_FACE *nx = detach(f);
    if (f->owner && f->owner->face0 == f)
        f->owner->face0 = nx;
    nux_db_mmbox(&f->box, 3);
    nux_sub_str_clr(&f->sub_str);
    int r = 0;
    if (f->srf && nux_delete(&f->srf) != 0)
        r = -1;
    if (delete_members(f->ob) != 0)
        r = -1;
    f->ob = nullptr;
    release<NUX_FACE>(obj);
    return r;
}

// Deletes every trimming edge of the shell's loops once, the loops left
// empty. A shell a failed surgery left behind may hold loops whose rings
// run into one another (a second loop's first edge in the first's ring):
// deleted loop by loop, the second would reach edges the first freed.
int delete_shell_tedges(NUX_SHELL *s)
{
    // All edges are gathered before the first one is freed, so the walk never reads a freed
    // record. The seen set ends both closed rings and rings that run into each other, because an
    // address already met stops the walk.
    std::vector<NUX_TEDGE *> all;
    std::unordered_set<const void *> seen;
    for (NUX_FACE *f = s->face0; f && seen.insert(f).second; f = f->next)
        for (NUX_BOUNDARY *b = f->ob; b && seen.insert(b).second; b = b->next) {
            for (NUX_TEDGE *te = b->te0; te && seen.insert(te).second; te = te->next)
                all.push_back(te);
            b->te0 = nullptr;
        }
    int r = 0;
    for (NUX_TEDGE *te : all) {
        // Twins inside the shell are handled by del_te: the first of a pair hands its 3D curve to
        // a twin that has none and clears the twin's link, so the curve is freed once, with the
        // second.
        te->next = te->prev = nullptr;
        te->owner = nullptr;
        void *p = te;
        if (nux_delete(&p) != 0)
            r = -1;
    }
    return r;
}

int del_shell(void **obj)
{
    NUX_SHELL *s = static_cast<NUX_SHELL *>(*obj);
    nux_db_mmbox(&s->box, 3);
    NUX_SHELL *nx = detach(s);
    if (s->owner && s->owner->oshell == s)
        s->owner->oshell = nx;
    // The edges must go before the faces. delete_shell_tedges leaves every loop it reached with a
    // null te0, so deleting the faces afterwards frees only boundaries, surfaces and boxes.
    const int rt = delete_shell_tedges(s);
    const int r = delete_members(s->face0) != 0 || rt != 0 ? -1 : 0;
    s->face0 = nullptr;
    release<NUX_SHELL>(obj);
    return r;
}

int del_part(void **obj)
{
    NUX_PART *p = static_cast<NUX_PART *>(*obj);
    NUX_PART *nx = detach(p);
    if (p->owner && p->owner->part0 == p)
        p->owner->part0 = nx;
    const int r = delete_members(p->oshell);
    p->oshell = nullptr;
    release<NUX_PART>(obj);
    return r;
}

int del_assembly(void **obj)
{
    NUX_ASSEMBLY *a = static_cast<NUX_ASSEMBLY *>(*obj);
    const int r = delete_members(a->part0);
    a->part0 = nullptr;
    nux_db_mmbox(&a->box, 3);
    release<NUX_ASSEMBLY>(obj);
    return r;
}

template <class T> T *create(int id)
{
    return static_cast<T *>(nux_create(id));
}

// ---- Nesting tree ----

NUX_BNDN *free_node(NUX_BNDN *node)
{
    // Frees the node record only. Its boundary and its children are untouched, so they must
    // already be held elsewhere or be gone.
    void *p = node;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_BNDN)));
    return nullptr;
}

// Appends node at the end of the ring whose first member is *first.
void append(NUX_BNDN **first, NUX_BNDN *node)
{
    // A ring that already has members keeps its first one; only an empty ring gets node as its
    // head.
    if (!*first) {
        node->next = node->prev = node;
        *first = node;
    } else {
        place(node, *first, static_cast<NUX_BNDN *>(nullptr));
    }
}

// Deepest node of the subtree at n whose loop contains b, the first
// containing child winning at every level; null when n does not contain b.
NUX_BNDN *deepest_holder(NUX_BNDN *n, NUX_BOUNDARY *b, int *err)
{
    // err must not be null here. Null is returned both for "not inside" and for an error, so
    // callers look at *err before they trust the result. The containment test resets *err on each
    // call, which is why it is checked straight after every one.
    if (!nux_q_bnd_ins_bnd(b, n->bnd, err) || *err)
        return nullptr;
    NUX_BNDN *c = n->children;
    while (c) {
        NUX_BNDN *d = deepest_holder(c, b, err);
        if (*err)
            return nullptr;
        if (d)
            return d;
        c = c->next;
        if (c == n->children)
            break;
    }
    return n;
}

void report_tree_error(int number, int *err)
{
    *err = number;
    int st = 0;
    nux_error(6024, number, NUX_ERR_DEGENERATE, 2, &st);
}

} // namespace

extern "C" {

// ---- Class slots ----

void *nux__create_topo(int id)
{
    // Every record starts with its int class id, which is written through the bare pointer below;
    // a new topology type must keep that field first. The rest is zeroed, so links and owned
    // pointers start null. Only gcon has a different unset value, -1.
    int size = 0;
    switch (id) {
    case NUX_ASSEMBLY_ID: size = static_cast<int>(sizeof(NUX_ASSEMBLY)); break;
    case NUX_PART_ID: size = static_cast<int>(sizeof(NUX_PART)); break;
    case NUX_SHELL_ID: size = static_cast<int>(sizeof(NUX_SHELL)); break;
    case NUX_FACE_ID: size = static_cast<int>(sizeof(NUX_FACE)); break;
    case NUX_BOUNDARY_ID: size = static_cast<int>(sizeof(NUX_BOUNDARY)); break;
    case NUX_TEDGE_ID: size = static_cast<int>(sizeof(NUX_TEDGE)); break;
    default: return nullptr;
    }
    void *obj = nux_al_mem(size);
    std::memset(obj, 0, static_cast<size_t>(size));
    *static_cast<int *>(obj) = id;
    if (id == NUX_TEDGE_ID)
        static_cast<NUX_TEDGE *>(obj)->gcon = -1;
    return obj;
}

// The slots treat a null argument or an already null object as success.
int nux__del_assembly(void **obj) { return obj && *obj ? del_assembly(obj) : 0; }
int nux__del_part(void **obj) { return obj && *obj ? del_part(obj) : 0; }
int nux__del_shell(void **obj) { return obj && *obj ? del_shell(obj) : 0; }
int nux__del_face(void **obj) { return obj && *obj ? del_face(obj) : 0; }
int nux__del_bnd(void **obj) { return obj && *obj ? del_bnd(obj) : 0; }
int nux__del_te(void **obj) { return obj && *obj ? del_te(obj) : 0; }

// ---- Builders ----

NUX_PART *nux_bld_part(NUX_PART *next, NUX_PART *prev, NUX_ASSEMBLY *owner, NUX_SHELL *oshell)
{
    // The new part takes over the given shell ring by setting its owner fields. The assembly's
    // part0 is not changed: a caller adding the first part has to set it. The other builders treat
    // their owner and their members in the same way.
    NUX_PART *p = create<NUX_PART>(NUX_PART_ID);
    if (!p)
        return nullptr;
    place(p, next, prev);
    p->owner = owner;
    p->oshell = oshell;
    own_ring(oshell, p);
    return p;
}

NUX_SHELL *nux_bld_sh(NUX_SHELL *next, NUX_SHELL *prev, NUX_PART *owner, int outer,
                      NUX_FACE *face0)
{
    NUX_SHELL *s = create<NUX_SHELL>(NUX_SHELL_ID);
    if (!s)
        return nullptr;
    place(s, next, prev);
    s->owner = owner;
    s->outer = outer;
    s->face0 = face0;
    own_ring(face0, s);
    return s;
}

NUX_FACE *nux_bld_face(NUX_FACE *next, NUX_FACE *prev, NUX_SHELL *owner, void *srf, int flipnorm,
                       int ftype, NUX_BOUNDARY *ob)
{
    NUX_FACE *f = create<NUX_FACE>(NUX_FACE_ID);
    if (!f)
        return nullptr;
    place(f, next, prev);
    f->owner = owner;
    f->srf = srf;
    f->flipnorm = flipnorm;
    f->ftype = ftype;
    f->ob = ob;
    own_ring(ob, f);
    return f;
}

NUX_BOUNDARY *nux_bld_bnd(NUX_BOUNDARY *next, NUX_BOUNDARY *prev, NUX_FACE *owner, int btype,
                          NUX_TEDGE *te0)
{
    NUX_BOUNDARY *b = create<NUX_BOUNDARY>(NUX_BOUNDARY_ID);
    if (!b)
        return nullptr;
    place(b, next, prev);
    b->owner = owner;
    b->btype = btype;
    b->te0 = te0;
    own_ring(te0, b);
    return b;
}

NUX_TEDGE *nux_bld_te(NUX_TEDGE *next, NUX_TEDGE *prev, NUX_BOUNDARY *owner, void *edge,
                      double e_tol, int revedge, int gcon, int mono, void *pedge, double pe_tol,
                      NUX_TEDGE *twin)
{
    // The edge takes over edge and pedge, as del_te deletes both. The twin link is set on both
    // sides, but the twin's gcon keeps its value.
    NUX_TEDGE *te = create<NUX_TEDGE>(NUX_TEDGE_ID);
    if (!te)
        return nullptr;
    place(te, next, prev);
    te->owner = owner;
    te->edge = edge;
    te->e_tol = e_tol;
    te->revedge = revedge;
    te->gcon = gcon;
    te->mono = mono;
    te->pedge = pedge;
    te->pe_tol = pe_tol;
    te->twin = twin;
    if (twin)
        twin->twin = te;
    return te;
}

// ---- Destroyers ----

int nux_db_face(NUX_FACE **face) { return nux_delete(face); }
int nux_db_bnd(NUX_BOUNDARY **bnd) { return nux_delete(bnd); }
int nux_db_te(NUX_TEDGE **te) { return nux_delete(te); }

void nux_db_te_l(NUX_TEDGE **ring)
{
    if (!ring || !*ring)
        return;
    NUX_TEDGE *first = *ring;
    // The walk runs through prev; the link back to the first member is cut.
    if (first->next && first->next != first && first->next->prev == first)
        first->next->prev = nullptr;
    // In a ring A, B, C the order of deletion is A, C, B: B is next to A, its prev was cut above,
    // and so the walk ends there. prev is read before the links are cleared and the record is
    // freed.
    NUX_TEDGE *x = first;
    while (x) {
        NUX_TEDGE *p = x->prev == x ? nullptr : x->prev;
        x->next = x->prev = nullptr;
        // The ring may outlive its boundary (parked loops): no delete may
        // reach back into the owner.
        x->owner = nullptr;
        nux_delete(&x);
        x = p;
    }
    *ring = nullptr;
}

void nux_db_face_l(NUX_FACE **ring)
{
    if (!ring || !*ring)
        return;
    NUX_FACE *first = *ring;
    if (first->next && first->next != first && first->next->prev == first)
        first->next->prev = nullptr;
    // The owner field stays set here, unlike in nux_db_te_l. As the links are cleared first,
    // del_face sets the shell's face0 to null when it meets the face stored there. The owning
    // shell must therefore still exist, or be null.
    NUX_FACE *x = first;
    while (x) {
        NUX_FACE *p = x->prev == x ? nullptr : x->prev;
        x->next = x->prev = nullptr;
        nux_delete(&x);
        x = p;
    }
    *ring = nullptr;
}

// ---- Field access ----

void *nux_edge_of_te(void *te)
{
    // A 3D curve shared by twins is stored on one of them, so the twin is asked when this edge has
    // none. The pointer is borrowed: the trimming edge that holds the curve deletes it.
    NUX_TEDGE *t = static_cast<NUX_TEDGE *>(te);
    if (!t)
        return nullptr;
    if (t->edge)
        return t->edge;
    return t->twin ? t->twin->edge : nullptr;
}

void *nux_pedge_of_te(void *te) { return te ? static_cast<NUX_TEDGE *>(te)->pedge : nullptr; }
// Gives only the edge's own curve, without the look at the twin that nux_edge_of_te takes.
void *nux__te_edge(void *te) { return te ? static_cast<NUX_TEDGE *>(te)->edge : nullptr; }
void *nux__face_srf(void *face) { return face ? static_cast<NUX_FACE *>(face)->srf : nullptr; }
int nux__te_revedge(void *te) { return te ? static_cast<NUX_TEDGE *>(te)->revedge : 0; }

// ---- Loops ----

void *nux_bnd_add_e(int i, NUX_BOUNDARY *bnd, void *srf)
{
    // i counts from 0 and picks both the trimming edge, counted from te0, and the side of the
    // surface, so the loop has to start with the edge on side 0. The old edge pointer is
    // overwritten and not deleted, so te must not own a curve yet.
    if (!bnd || i < 0)
        return nullptr;
    NUX_TEDGE *te = bnd->te0;
    for (int k = 0; k < i && te; ++k)
        te = te->next;
    if (!te)
        return nullptr;
    void *crv = nux_crv_srf_e(static_cast<NUX_SURFACE *>(srf), i);
    te->edge = crv;
    te->e_tol = 0.0;
    te->revedge = 0;
    return crv;
}

void nux_set_face_tol(NUX_FACE *face, double e_tol, double pe_tol)
{
    if (!face)
        return;
    NUX_BOUNDARY *b = face->ob;
    while (b) {
        NUX_TEDGE *te = b->te0;
        while (te) {
            te->e_tol = e_tol;
            te->pe_tol = pe_tol;
            te = te->next;
            if (te == b->te0)
                break;
        }
        b = b->next;
        if (b == face->ob)
            break;
    }
}

int nux_set_bnd_mono(NUX_BOUNDARY *bnd, int *err)
{
    int local = 0;
    int *e = err ? err : &local;
    *e = 0;
    if (!bnd)
        return 0;
    void *srf = bnd->owner ? bnd->owner->srf : nullptr;
    int count = 0;
    NUX_TEDGE *te = bnd->te0;
    while (te) {
        // mono zero marks an edge that has not been prepared, so calling this again costs little
        // once a loop is done. A surface that is not a NUX_SURFACE is passed on as null.
        if (te->mono == 0) {
            NUX_SURFACE *s =
                srf && nux_id_object(srf) == NUX_SURFACE_ID ? static_cast<NUX_SURFACE *>(srf) : nullptr;
            nux_tes_pre_bnd(te, te, s, e);
            if (*e)
                return 0;
            ++count;
        }
        te = te->next;
        if (te == bnd->te0)
            break;
    }
    // A box stored earlier may no longer fit the prepared pedges, so it is marked stale. When
    // nothing was prepared it stays as it is.
    if (count)
        invalidate(bnd->box);
    return count;
}

int nux_set_face_mono(NUX_FACE *face, int *err)
{
    int local = 0;
    int *e = err ? err : &local;
    *e = 0;
    if (!face)
        return 0;
    int sum = 0;
    NUX_BOUNDARY *b = face->ob;
    while (b) {
        // nux_set_bnd_mono clears *e at its start, so the error has to be tested after each loop.
        // On an error the sum is dropped and 0 returned, but loops already prepared stay so.
        sum += nux_set_bnd_mono(b, e);
        if (*e)
            return 0;
        b = b->next;
        if (b == face->ob)
            break;
    }
    return sum;
}

int nux_n_sp_in_bnd(NUX_BOUNDARY *bnd)
{
    if (!bnd)
        return 0;
    int n = 0;
    NUX_TEDGE *te = bnd->te0;
    while (te) {
        each_bs(te->pedge, [&](NUX_SPLINE *bs) {
            if (!bs->node0)
                return;
            // Repeated knots make no span: the knots 0, 0, 0.5, 1, 1 count as two. The knot values
            // are compared here, so equal knots held in separate places are also skipped.
            for (NUX_CNODE *nd = bs->node0; nd != bs->noden && nd->next; nd = nd->next)
                if (nd->next->t && nd->t && *nd->next->t != *nd->t)
                    ++n;
        });
        te = te->next;
        if (te == bnd->te0)
            break;
    }
    return n;
}

int nux_q_bnd_nat(NUX_BOUNDARY *bnd)
{
    if (!bnd || !bnd->te0 || !bnd->owner || !bnd->owner->srf)
        return 0;
    // Four steps must lead back to te0. This rejects open chains and makes sure ring_length comes
    // to an end. Rings of one or two edges also pass the four steps, hence the length test.
    NUX_TEDGE *x = bnd->te0;
    for (int k = 0; k < 4 && x; ++k)
        x = x->next;
    if (x != bnd->te0 || ring_length(bnd->te0) != 4)
        return 0;
    double d[4];
    if (nux_domain(bnd->owner->srf, d) < 0)
        return 0;
    const double du = 100 * NUX_tol_mach * (std::fabs(d[0]) + std::fabs(d[2]));
    const double dv = 100 * NUX_tol_mach * (std::fabs(d[1]) + std::fabs(d[3]));
    // The corners run counter-clockwise from (umin, vmin), and side k goes from corner k to corner
    // k + 1, with side 3 returning to corner 0.
    const double corner[4][2] = {{d[0], d[1]}, {d[2], d[1]}, {d[2], d[3]}, {d[0], d[3]}};
    auto at = [&](const double *P, int k) {
        return std::fabs(P[0] - corner[k][0]) <= du && std::fabs(P[1] - corner[k][1]) <= dv;
    };
    bool matched[4] = {false, false, false, false};
    bool fwd = false, rev = false, tol = false;
    NUX_TEDGE *te = bnd->te0;
    for (int e = 0; e < 4; ++e, te = te->next) {
        // With a non-rational spline Pw is the point itself, so the ends can be compared with the
        // corners without dividing by a weight.
        NUX_SPLINE *bs = first_bs(te->pedge);
        if (!bs || bs->m != 1 || bs->n != 1 || bs->rat != 0 || bs->dim < 2 || !bs->node0)
            return 0;
        NUX_SPLINE *lb = last_bs(te->pedge);
        const double *A = bs->node0->Pw;
        const double *B = lb && lb->node0 ? last_pw(lb) : nullptr;
        if (!A || !B || lb->dim < 2)
            return 0;
        bool found = false;
        for (int k = 0; k < 4 && !found; ++k) {
            if (matched[k])
                continue;
            // On the unit square an edge from (0, 0) to (1, 0) matches side 0 forwards and one
            // from (1, 0) to (0, 0) matches it in reverse. matched lets each side be used once, so
            // four edges that all match cover all four sides, in whatever order the ring starts.
            if (at(A, k) && at(B, (k + 1) % 4)) {
                fwd = found = matched[k] = true;
            } else if (at(A, (k + 1) % 4) && at(B, k)) {
                rev = found = matched[k] = true;
            }
        }
        if (!found)
            return 0;
        if (te->pe_tol != 0.0)
            tol = true;
    }
    // Returns 1 for a counter-clockwise natural loop and -1 for a clockwise one, doubled to 2 or
    // -2 when any edge has a nonzero pe_tol. Mixed directions give 0, as does a loop that is not
    // natural.
    if (fwd && rev)
        return 0;
    const int r = fwd ? 1 : -1;
    return tol ? 2 * r : r;
}

int nux_q_bnd_ins_bnd(NUX_BOUNDARY *a, NUX_BOUNDARY *b, int *err)
{
    int local = 0;
    int *e = err ? err : &local;
    *e = 0;
    if (!a || !b)
        return 0;
    // Tells whether a lies inside b: first by their boxes, then with a single test point taken
    // just beside a's first pedge. That is enough only for loops that do not cross each other.
    // Both loops are prepared first, so the call can change them and their boxes.
    nux_set_bnd_mono(a, e);
    if (*e)
        return 0;
    nux_set_bnd_mono(b, e);
    if (*e)
        return 0;
    double amin[2], amax[2], bmin[2], bmax[2];
    if (!loop_box(a, amin, amax) || !loop_box(b, bmin, bmax))
        return 0;
    // Equal boxes are let through as well, because a loop can touch every side of the box of the
    // loop around it. The point test then decides.
    nux_mmbox A = {amin, amax}, B = {bmin, bmax};
    if (!nux_box_Xin(&A, &B, 2) && !nux_box_Xeq(&A, &B, 1e-11, 2))
        return 0;
    NUX_SPLINE *bs = a->te0 ? first_bs(a->te0->pedge) : nullptr;
    if (!bs || !bs->node0 || !bs->node0->next || bs->dim < 2 || bs->dim > 16)
        return 0;
    // The middle of the first node interval keeps the test point away from the pedge's start,
    // where the tangent may break. bs->node is set to the first node because nux_eval_span_1 is
    // given no other hint of the span.
    const double tm = 0.5 * (*bs->node0->t + *bs->node0->next->t);
    bs->node = bs->node0;
    double P[16], D[16];
    if (nux_eval_span_1(tm, bs, P, D) != 0)
        return 0;
    const double diag = std::hypot(amax[0] - amin[0], amax[1] - amin[1]);
    // The offset grows with the loop's size and position and has a floor of 1. For a box from (0,
    // 0) to (1, 1) the diagonal is about 1.414 and the centre term 1, so off is about 4.83 times
    // NUX_tol_knot.
    const double d = diag + 0.5 * (amin[0] + amin[1] + amax[0] + amax[1]);
    const double off = 2 * NUX_tol_knot * std::fmax(1.0, d);
    double u, v;
    // The test point must not lie on the curve itself, since a and b may share an edge and a point
    // on b's curve has no clear side. Travelling along (1, 0) the point moves up by off for btype
    // 0 and down for the others, which is the inner side of a counter-clockwise and of a clockwise
    // loop.
    if (a->btype == 0) { // to the left of the travel: inside a counter-clockwise loop
        u = P[0] - D[1] * off;
        v = P[1] + D[0] * off;
    } else {
        u = P[0] + D[1] * off;
        v = P[1] - D[0] * off;
    }
    if (b->btype != 0 && b->btype != 1)
        return 0;
    const int in = uv_in_loop(u, v, b->te0, e);
    return *e ? 0 : in;
}

// ---- Boundary pool ----

NUX_BOUNDARY *nux_bnd_get(NUX_TEDGE *te0, NUX_BOUNDARY **pool)
{
    // An empty pool is no error: a new boundary is built with btype -1. One taken from the pool
    // keeps its previous btype and its box storage, so the caller sets btype itself.
    if (!pool || !*pool)
        return nux_bld_bnd(nullptr, nullptr, nullptr, -1, te0);
    NUX_BOUNDARY *b = *pool;
    invalidate(b->box);
    *pool = detach(b);
    b->owner = nullptr;
    b->te0 = te0;
    b->next = b->prev = b;
    return b;
}

NUX_BOUNDARY *nux_bnd_put(NUX_BOUNDARY *bnd, NUX_BOUNDARY **pool)
{
    if (!bnd || !pool)
        return nullptr;
    // The boundary leaves its old ring, but its owner's ob is not moved on, so a caller parking
    // the first loop of a face has to do that. It joins the pool at the end, while nux_bnd_get
    // takes from the front.
    detach(bnd);
    if (!*pool) {
        bnd->next = bnd->prev = bnd;
        *pool = bnd;
    } else {
        place(bnd, *pool, static_cast<NUX_BOUNDARY *>(nullptr));
    }
    return bnd;
}

NUX_BOUNDARY *nux_bnd_del(NUX_BOUNDARY *bnd, NUX_BOUNDARY *first, NUX_BOUNDARY **pool)
{
    if (!first)
        return nullptr;
    if (!bnd)
        return first;
    if (bnd == first) {
        // The follower is read before nux_bnd_put, which clears the links. te0 is dropped without
        // deleting the edges, so the caller must already hold them.
        NUX_BOUNDARY *nx = (first->next && first->next != first) ? first->next : nullptr;
        bnd->te0 = nullptr;
        nux_bnd_put(bnd, pool);
        return nx;
    }
    // bnd is parked only if it is found in first's ring; otherwise nothing changes and first comes
    // back.
    for (NUX_BOUNDARY *x = first->next; x && x != first; x = x->next) {
        if (x == bnd) {
            bnd->te0 = nullptr;
            nux_bnd_put(bnd, pool);
            return first;
        }
    }
    return first;
}

void nux_bnd_ret(NUX_BOUNDARY **pool)
{
    if (!pool)
        return;
    NUX_BOUNDARY *first = *pool;
    // Opens the ring so the walk ends at null. Clearing te0 before each delete keeps trimming
    // edges alive that may have been passed on to another loop.
    if (first && first->prev)
        first->prev->next = nullptr;
    NUX_BOUNDARY *x = first;
    while (x) {
        NUX_BOUNDARY *nx = x->next;
        x->te0 = nullptr;
        x->next = x->prev = nullptr;
        // A parked loop belongs to no face; its former face may be gone.
        x->owner = nullptr;
        nux_delete(&x);
        x = nx;
    }
    *pool = nullptr;
}

// ---- Nesting tree ----

NUX_BNDN *nux_bld_bndn(NUX_BNDN *next, NUX_BNDN *prev, int outer, NUX_BOUNDARY *bnd,
                       NUX_BNDN *children)
{
    // The node only refers to bnd, and the children ring is attached as it stands. Nodes have no
    // parent link, so none has to be set.
    NUX_BNDN *n = static_cast<NUX_BNDN *>(nux_al_mem(static_cast<int>(sizeof(NUX_BNDN))));
    std::memset(n, 0, sizeof(NUX_BNDN));
    place(n, next, prev);
    n->outer = outer;
    n->bnd = bnd;
    n->children = children;
    return n;
}

void nux_bndn_add(NUX_BNDN *node, NUX_BNDN *root, int *err)
{
    int local = 0;
    int *e = err ? err : &local;
    *e = 0;
    if (!node || !root)
        return;
    // Each pass handles one level. If a child lies inside the new loop, the node takes its place;
    // if a child contains the new loop, the search goes on below that child; otherwise the node
    // joins this level.
    for (;;) {
        NUX_BNDN *first = root->children;
        if (!first) {
            node->next = node->prev = node;
            root->children = node;
            return;
        }
        NUX_BNDN *M = first;
        bool descended = false;
        do {
            const int inside = nux_q_bnd_ins_bnd(M->bnd, node->bnd, e);
            if (*e)
                return;
            if (inside) {
                // M and every later member inside the new loop move below it.
                // Every test runs before anything moves, so an error
                // leaves the level as it was.
                int n_later = 0;
                // Members before M need no test, since the walk has already found them not inside
                // the new loop. The count of later members plus M is the most that can move.
                for (NUX_BNDN *x = M->next; x && x != first; x = x->next)
                    ++n_later;
                Ptrs<NUX_BNDN> moved(n_later + 1);
                int n_moved = 0;
                moved.p[n_moved++] = M;
                for (NUX_BNDN *x = M->next; x && x != first; x = x->next) {
                    const int in = nux_q_bnd_ins_bnd(x->bnd, node->bnd, e);
                    if (*e)
                        return;
                    if (in)
                        moved.p[n_moved++] = x;
                }
                // level follows the head of the ring while members leave and ends null if all of
                // them move. With children A, B, C and A and C inside the new loop, the level
                // becomes B, node and the node's children become A, C.
                NUX_BNDN *level = root->children;
                for (int i = 0; i < n_moved; ++i) {
                    NUX_BNDN *x = moved.p[i];
                    NUX_BNDN *nx = detach(x);
                    if (level == x)
                        level = nx;
                }
                NUX_BNDN *kids = node->children;
                NUX_BNDN *head = moved.p[0];
                // M goes first, the others follow in walk order at the end.
                if (kids) {
                    place(head, kids, static_cast<NUX_BNDN *>(nullptr));
                    kids = head;
                } else {
                    head->next = head->prev = head;
                    kids = head;
                }
                for (int i = 1; i < n_moved; ++i)
                    place(moved.p[i], kids, static_cast<NUX_BNDN *>(nullptr));
                node->children = kids;
                append(&level, node);
                root->children = level;
                return;
            }
            const int holds = nux_q_bnd_ins_bnd(node->bnd, M->bnd, e);
            if (*e)
                return;
            if (holds) {
                // The break leaves only the inner loop. descended then restarts the search with M
                // as the new root instead of appending the node at this level.
                root = M;
                descended = true;
                break;
            }
            M = M->next;
        } while (M && M != first);
        if (descended)
            continue;
        // Appending and then making node the head puts it in front of its siblings without
        // changing their order.
        append(&root->children, node);
        root->children = node;
        return;
    }
}

void nux_bndn_addin(NUX_BOUNDARY *first, NUX_BNDN *root, NUX_BOUNDARY **pool, void **tel,
                    int *err)
{
    int local = 0;
    int *e = err ? err : &local;
    *e = 0;
    if (!first)
        return;
    // The ring is taken down first: parked loops leave it on the way.
    const int count = ring_length(first);
    // The members are copied out first because nux_bnd_put cuts a parked loop from the ring and
    // clears its next, which a walk along the ring would need.
    Ptrs<NUX_BOUNDARY> members(count);
    NUX_BOUNDARY *x = first;
    for (int i = 0; i < count; ++i, x = x->next)
        members.p[i] = x;
    for (int i = 0; i < count; ++i) {
        NUX_BOUNDARY *b = members.p[i];
        // Only loops of btype 1 are placed; the others stay where they are.
        if (b->btype != 1)
            continue;
        NUX_BNDN *holder = nullptr;
        for (NUX_BNDN *n = root; n;) {
            holder = deepest_holder(n, b, e);
            if (*e)
                return;
            if (holder)
                break;
            n = n->next;
            if (n == root)
                break;
        }
        // A hole is valid only directly inside an outer loop. If its deepest holder is itself a
        // hole, or no tree contains it, its edges go to the tel list and the emptied boundary to
        // the pool.
        if (holder && holder->outer) {
            NUX_BNDN *n = nux_bld_bndn(nullptr, nullptr, 0, b, nullptr);
            nux_bndn_add(n, holder, e);
            if (*e) {
                // A failed insertion links nothing: the node is ours to free.
                free_node(n);
                return;
            }
        } else {
            nux_tel_add(b->te0, reinterpret_cast<NUX_TEL **>(tel));
            b->te0 = nullptr;
            nux_bnd_put(b, pool);
        }
    }
}

NUX_BNDN *nux_bndn_last_bnd(NUX_BNDN *node)
{
    if (!node)
        return nullptr;
    NUX_BNDN *best = node;
    // Starting at -1 lets even a count of 0 win, so best is the first of the nodes with the
    // highest count.
    int most = -1;
    NUX_BNDN *n = node;
    do {
        int count = 0;
        double mn[2], mx[2];
        NUX_BOUNDARY *b = n->bnd;
        if (b && b->owner && b->owner->srf && nux_id_object(b->owner->srf) == NUX_SURFACE_ID &&
            loop_box(b, mn, mx))
            count = nux_num_snd(mn, mx, static_cast<NUX_SURFACE *>(b->owner->srf));
        if (count > most) {
            most = count;
            best = n;
        }
        n = n->next;
    } while (n && n != node);
    // Returning the follower makes the winner the last of the ring. With counts 3, 7, 2 for A, B,
    // C the result is C, giving the order C, A, B. In nux_face_bndn_t the last node at level 0 is
    // the one that keeps the face's own surface.
    return best->next;
}

NUX_BNDN *nux_bndn_last_rem(NUX_BNDN *node, int keep_edges, NUX_BOUNDARY **pool, void **tel)
{
    // The top node is dropped only when its first child is an outer loop, meaning it merely wraps
    // the real outer loops. In every other case node is returned unchanged.
    if (!node || !node->children || !node->children->outer)
        return node;
    NUX_BNDN *child = node->children;
    if (NUX_BOUNDARY *b = node->bnd) {
        // With keep_edges set, the boundary is parked with te0 still filled. nux_bnd_ret does not
        // delete those edges, so they have to be held elsewhere.
        if (!keep_edges) {
            nux_tel_add(b->te0, reinterpret_cast<NUX_TEL **>(tel));
            b->te0 = nullptr;
        }
        nux_bnd_put(b, pool);
    }
    detach(node);
    free_node(node);
    return child;
}

NUX_FACE *nux_face_bndn_t(NUX_FACE *face, NUX_BNDN *node, int shrink, int level, int *err)
{
    int local = 0;
    int *e = err ? err : &local;
    *e = 0;
    if (!face)
        return nullptr;
    // The tree must alternate between outer loops, their holes and the outer loops inside those
    // holes. Nodes are freed as they are used up, so after an error only part of the tree is left.
    // The return value is null on every path: success shows in *err and the new faces in the ring
    // of face.
    NUX_BNDN *cur = node;
    while (cur) {
        if (!cur->outer) {
            report_tree_error(1, e);
            return nullptr;
        }
        NUX_BOUNDARY *outer = cur->bnd;
        // The outer loop becomes a ring of its own, and its holes are then linked in behind it.
        // Holes H1, H2 give the order outer, H2, H1.
        outer->next = outer->prev = outer;
        while (NUX_BNDN *ch = cur->children) {
            if (ch->outer) {
                report_tree_error(2, e);
                return nullptr;
            }
            if (ch->children == ch) {
                report_tree_error(3, e);
                return nullptr;
            }
            // Later holes go first, right after the outer loop.
            NUX_BOUNDARY *hole = ch->bnd;
            place(hole, outer->next, outer);
            if (ch->children) {
                // Outer loops inside a hole become faces of their own. At a level above 0 the face
                // passed in is never reused, so its surface is still whole for the nodes that
                // follow.
                nux_face_bndn_t(face, ch->children, shrink, level + 1, e);
                if (*e)
                    return nullptr;
                ch->children = nullptr;
            }
            cur->children = detach(ch);
            free_node(ch);
        }
        // Each finished node is detached, so the last one is left as a ring of one, linked to
        // itself.
        const bool last = !cur->next || cur->next == cur;
        if (level == 0 && last) {
            face->ob = outer;
            own_ring(outer, face);
            double mn[2], mx[2];
            if (shrink && loop_box(outer, mn, mx)) {
                double smin[2], smax[2];
                // nux_srf_sub_trim cuts the face's surface in place. This must come last, since
                // all other faces take their surfaces from the uncut one; the islands of this node
                // were built above for the same reason.
                topo_shrink_box(face->srf, mn, mx, smin, smax);
                nux_srf_sub_trim(smin, smax, static_cast<NUX_SURFACE *>(face->srf));
            }
        } else {
            void *srf = nullptr;
            double mn[2], mx[2];
            if (shrink && loop_box(outer, mn, mx)) {
                double smin[2], smax[2];
                topo_shrink_box(face->srf, mn, mx, smin, smax);
                srf = nux_srf_sub_uvbox(smin, smax, static_cast<NUX_SURFACE *>(face->srf));
            } else {
                // Every new face needs a surface of its own, because del_face deletes it. Without
                // shrinking, or when the loop has no box, that is a full copy.
                srf = nux_copy(face->srf);
            }
            nux_bld_face(face->next, face, face->owner, srf, face->flipnorm, 0, outer);
        }
        invalidate(face->box);
        NUX_BNDN *nx = detach(cur);
        free_node(cur);
        cur = nx;
    }
    return nullptr;
}

// ---- Generic ring records ----

struct LoopRec {
    // Records made by nux_al_loop are handled through these two links only, so a caller's own
    // record must begin with next and prev in this order.
    LoopRec *next;
    LoopRec *prev;
};

void *nux_al_loop(void *next, void *prev, int size)
{
    // A size too small for the two links is raised to fit them. The rest of the record is zeroed
    // for the caller.
    if (size < static_cast<int>(sizeof(LoopRec)))
        size = static_cast<int>(sizeof(LoopRec));
    LoopRec *r = static_cast<LoopRec *>(nux_al_mem(size));
    std::memset(r, 0, static_cast<size_t>(size));
    place(r, static_cast<LoopRec *>(next), static_cast<LoopRec *>(prev));
    return r;
}

void nux_db_loop(void **ring, nux_loop_release_fn release_fn)
{
    if (!ring || !*ring || !release_fn)
        return;
    LoopRec *first = static_cast<LoopRec *>(*ring);
    // Releases from the back, so A, B, C go in the order C, B, A. release_fn has to unlink the
    // record it frees, because progress shows only in first->prev changing.
    while (first->prev && first->prev != first) {
        LoopRec *victim = first->prev;
        void *p = victim;
        release_fn(&p);
        if (first->prev == victim)
            break; // the release left it linked: stop rather than loop forever
    }
    if (!first->prev) {
        // An open chain: release along next.
        LoopRec *x = first;
        while (x) {
            // The follower is read before the release, as the record may be gone afterwards.
            LoopRec *nx = x->next == first ? nullptr : x->next;
            void *p = x;
            release_fn(&p);
            x = nx;
        }
    } else {
        void *p = first;
        release_fn(&p);
    }
    *ring = nullptr;
}

} // extern "C"
