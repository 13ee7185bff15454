// Trimming-edge/face meeting points collected per shell, trimming-edge
// lists and segment rings.
#include "NurbsKernel/C/faceops/nux_tefxd.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/topology/nux_topnav.h"

namespace {

// Domain of the 3D edge a trimming edge runs on (own or twin's).
bool tefxd_edge_dom(NUX_TEDGE *te, double *dom)
{
    void *E = te ? nux_edge_of_te(te) : nullptr;
    return E && nux_domain(E, dom) == 0;
}

// The end of dom nearer to t; the upper end on a tie.
double tefxd_snap_end(double t, const double *dom)
{
    return std::fabs(t - dom[0]) < std::fabs(t - dom[1]) ? dom[0] : dom[1];
}

bool tefxd_at_end(double t, const double *dom, double tol)
{
    return std::fabs(t - dom[0]) <= tol || std::fabs(t - dom[1]) <= tol;
}

// Unlinks x from its ring (x becomes a ring of one).
template <class T> void tefxd_unlink(T *x)
{
    // A head pointer held elsewhere is not touched: callers move it off x before unlinking.
    if (x->next && x->next != x) {
        x->next->prev = x->prev;
        x->prev->next = x->next;
    }
    x->next = x->prev = x;
}

// Links the lone record x before at.
template <class T> void tefxd_link_before(T *x, T *at)
{
    // Linking before the head of a ring makes x its last record, as long as the caller leaves the
    // head pointer alone.
    x->next = at;
    x->prev = at->prev;
    at->prev->next = x;
    at->prev = x;
}

// Appends ring b after the last record of ring a.
template <class T> void tefxd_splice(T **a, T *b)
{
    if (!b)
        return;
    if (!*a) {
        *a = b;
        return;
    }
    // Both arguments must be closed rings, whose last record is the first one's prev. Rings 1, 2
    // and 3, 4 become 1, 2, 3, 4 with the head still at 1.
    T *alast = (*a)->prev, *blast = b->prev;
    alast->next = b;
    b->prev = alast;
    blast->next = *a;
    (*a)->prev = blast;
}

// The entry of te itself (no twin lookup); made when missing. New entries
// go to the end of the ring: the ring stays in the order of making.
NUX_TEFXDE *tefxd_entry(NUX_TEDGE *te, NUX_TEFXDH *head)
{
    NUX_TEFXDE *e0 = head->tefxde0;
    if (!e0) {
        head->tefxde0 = nux_bld_tefxde(nullptr, te, nullptr);
        return head->tefxde0;
    }
    NUX_TEFXDE *e = e0;
    do {
        if (e->te == te)
            return e;
        e = e->next;
    } while (e && e != e0);
    return nux_bld_tefxde(e0, te, nullptr);
}

// A new point s meets the existing point c: c takes s's data, and s's place
// when s sits on a vertex of the edge it meets.
void tefxd_merge_point(NUX_TEFXDP *c, NUX_TEFXDP *s)
{
    // Only the first meeting of s decides whether it sits on a vertex; without that, c keeps its
    // own place and parameter and just gains the data.
    NUX_TEFXD *ds = s->tefxd0, *dc = c->tefxd0;
    double dom[2];
    if (ds && dc && ds->te && dc->te && tefxd_edge_dom(ds->te, dom) &&
        tefxd_at_end(ds->d, dom, NUX_tol_knot)) {
        for (int k = 0; k < 3; ++k) {
            c->P[k] = s->P[k];
            c->z3[k] = s->z3[k];
        }
        c->a = s->a;
        c->b = s->b;
        c->c = s->c;
        // The point now lies on a vertex, so the edges already recorded at c get the nearer end of
        // their domain as parameter.
        NUX_TEFXD *x = dc;
        do {
            double d2[2];
            if (x->te && tefxd_edge_dom(x->te, d2))
                x->d = tefxd_snap_end(x->d, d2);
            x = x->next;
        } while (x && x != dc);
    }
    tefxd_splice(&c->tefxd0, s->tefxd0);
    // The data now belongs to c, so s lets go of it before being deleted.
    s->tefxd0 = nullptr;
    nux_db_tefxdp(&s);
}

// First point of the entry whose t lies within NUX_tol_knot of t.
NUX_TEFXDP *tefxd_point_at(NUX_TEFXDE *e, double t)
{
    NUX_TEFXDP *p0 = e ? e->tefxdp0 : nullptr;
    for (NUX_TEFXDP *p = p0; p;) {
        if (std::fabs(p->a - t) < NUX_tol_knot)
            return p;
        p = p->next;
        if (p == p0)
            break;
    }
    return nullptr;
}

// Vertex id of te's end point (a 0) or start point (a 1), 0 when none.
int tefxd_end_id(int a, NUX_TEDGE *te, NUX_TEFXDH *head)
{
    NUX_TEFXDP *p = nux_tefxdp_find_end(a, te, head);
    return p ? p->i0 : 0;
}

// Upper bound of the edges met while turning round one vertex; a broken
// ring of twins cannot turn for ever.
constexpr int tefxd_turn_limit = 4096;

// Looks for points of A that lie at an end of their own edge and also at an end of an edge they
// meet. Points of B at the same place then have their parameters snapped to the domain ends. Only
// B is changed, so the caller runs the pass both ways.
void tefxd_consistent_pass(NUX_TEFXDH *A, NUX_TEFXDH *B)
{
    NUX_TEFXDE *e0 = A ? A->tefxde0 : nullptr;
    for (NUX_TEFXDE *e = e0; e;) {
        double dom[2];
        NUX_FACE *F = nux_face_of_te(e->te);
        if (e->te && e->te->edge && tefxd_edge_dom(e->te, dom)) {
            for (NUX_TEFXDP *p = e->tefxdp0; p;) {
                if (tefxd_at_end(p->a, dom, NUX_tol_knot) && p->tefxd0 && p->tefxd0->te) {
                    NUX_TEFXD *d = p->tefxd0;
                    do {
                        double od[2];
                        if (d->te && tefxd_edge_dom(d->te, od) && tefxd_at_end(d->d, od, NUX_tol_dist)) {
                            NUX_TEFXDE *f0 = B ? B->tefxde0 : nullptr;
                            for (NUX_TEFXDE *f = f0; f;) {
                                double fd[2];
                                const bool fdom = tefxd_edge_dom(f->te, fd);
                                for (NUX_TEFXDP *q = f->tefxdp0; q;) {
                                    // Points are matched by their place in space, whichever edge
                                    // entry of B they are filed under.
                                    if (nux_q_dist(q->P, p->P, NUX_tol_dist, 3)) {
                                        if (fdom)
                                            q->a = tefxd_snap_end(q->a, fd);
                                        // Of the data at q, only records on the face of the
                                        // current A entry are snapped; those on other faces keep
                                        // their parameter.
                                        for (NUX_TEFXD *x = q->tefxd0; x;) {
                                            double xd[2];
                                            if (x->ob == F && x->te && tefxd_edge_dom(x->te, xd))
                                                x->d = tefxd_snap_end(x->d, xd);
                                            x = x->next;
                                            if (x == q->tefxd0)
                                                break;
                                        }
                                    }
                                    q = q->next;
                                    if (q == f->tefxdp0)
                                        break;
                                }
                                f = f->next;
                                if (f == f0)
                                    break;
                            }
                        }
                        d = d->next;
                    } while (d && d != p->tefxd0);
                }
                p = p->next;
                if (p == e->tefxdp0)
                    break;
            }
        }
        e = e->next;
        if (e == e0)
            break;
    }
}

// The edges of the chain that starts at te, in order.
void tefxd_chain(NUX_TEDGE *te, std::vector<NUX_TEDGE *> &out)
{
    // Works for rings and for open chains ending in null. Callers use the list to cut links or
    // delete edges without losing their way.
    out.clear();
    for (NUX_TEDGE *x = te; x;) {
        out.push_back(x);
        x = x->next;
        if (x == te)
            break;
    }
}

void tefxd_free_node(NUX_TEL *n)
{
    void *p = n;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_TEL)));
}

void tefxd_free_tedl(NUX_TEDL *r, int flag)
{
    // The edge is made a ring of one without an owner first, so deleting it does not lead into its
    // neighbours or its loop.
    if (flag && r->te) {
        NUX_TEDGE *te = r->te;
        te->next = te->prev = te;
        te->owner = nullptr;
        nux_db_te(&te);
    }
    void *p = r;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_TEDL)));
}

} // namespace

extern "C" {

// Merges a ring of new points into the entry of te and takes it over, leaving *ring null; after
// error 6896 the caller still has it. Both rings must ascend in a, since c never moves back. With
// existing points at 0.2 and 0.6 and new ones at 0.4, 0.6 and 0.9, the first goes before 0.6, the
// second merges and the third is appended.
void nux_tefxd_add(NUX_TEDGE *te, NUX_TEFXDP **ring, NUX_TEFXDH *head, int *err)
{
    if (!ring || !*ring)
        return;
    if (!te || !head) {
        nux_error(6896, 1, NUX_ERR_DEGENERATE, 2, err);
        return;
    }
    NUX_TEFXDE *E = tefxd_entry(te, head);
    NUX_TEFXDP *N = *ring;
    *ring = nullptr;
    if (!E->tefxdp0) {
        E->tefxdp0 = N;
        return;
    }
    // Linking and merging overwrite the next pointers, so the ring is first taken apart into lone
    // records.
    std::vector<NUX_TEFXDP *> news;
    for (NUX_TEFXDP *s = N; s;) {
        news.push_back(s);
        s = s->next;
        if (s == N)
            break;
    }
    for (NUX_TEFXDP *s : news)
        s->next = s->prev = s;
    const double w = 1000.0 * NUX_tol_knot;
    NUX_TEFXDP *c = E->tefxdp0;
    for (size_t i = 0; i < news.size();) {
        NUX_TEFXDP *s = news[i];
        if (c->a - w > s->a) {
            tefxd_link_before(s, c);
            // The entry must go on pointing at its smallest parameter: nux_tefxdp_find_end reads
            // the first and last points from it.
            if (c == E->tefxdp0)
                E->tefxdp0 = s;
            ++i;
        } else if (s->a < c->a + w) {
            tefxd_merge_point(c, s);
            ++i;
        } else if (c->next == E->tefxdp0) {
            // c is the last existing point and s lies beyond it, so the remaining new points,
            // which are no smaller, go to the end in their order.
            for (; i < news.size(); ++i)
                tefxd_link_before(news[i], E->tefxdp0);
        } else {
            c = c->next;
        }
    }
}

NUX_TEFXDE *nux_tefxde_find(NUX_TEDGE *te, NUX_TEFXDH *head)
{
    if (!te || !head)
        return nullptr;
    // An edge without a 3D curve of its own is looked up under its twin, so points have to be
    // filed under the one that carries the curve.
    NUX_TEDGE *key = (!te->edge && te->twin) ? te->twin : te;
    NUX_TEFXDE *e0 = head->tefxde0;
    for (NUX_TEFXDE *e = e0; e;) {
        if (e->te == key)
            return e;
        e = e->next;
        if (e == e0)
            break;
    }
    return nullptr;
}

// Returns the first or last recorded point of the entry and relies on the ring ascending in a.
// With revedge 1 and flipnorm 0 the 3D edge runs against te, so a 0, te's end, gives the first
// point. The point's parameter is not compared with the edge's domain.
NUX_TEFXDP *nux_tefxdp_find_end(int a, NUX_TEDGE *te, NUX_TEFXDH *head)
{
    NUX_TEFXDE *e = nux_tefxde_find(te, head);
    if (!e || !e->tefxdp0)
        return nullptr;
    NUX_FACE *F = nux_face_of_te(te);
    const int flip = F ? F->flipnorm : 0;
    // The 3D edge runs with the face's forward sense when revedge equals
    // flipnorm: its greatest t is then te's end.
    const bool want_last = (te->revedge == flip) == (a == 0);
    return want_last ? e->tefxdp0->prev : e->tefxdp0;
}

// On a surface closed in neither direction the face alone identifies the record and uv may be
// null. On a closed one the face can be met at the same point with two different uv, so uv has to
// match too, and a null uv finds nothing.
NUX_TEFXD *nux_tefxd_find(NUX_FACE *face, const double *uv, NUX_TEFXDP *point)
{
    if (!point || !point->tefxd0)
        return nullptr;
    bool closed = false;
    if (face && face->srf && nux_id_object(face->srf) == NUX_SURFACE_ID) {
        const NUX_SURFACE *S = static_cast<const NUX_SURFACE *>(face->srf);
        closed = S->formu != 0 || S->formv != 0;
    }
    NUX_TEFXD *d0 = point->tefxd0;
    for (NUX_TEFXD *d = d0; d;) {
        if (d->ob == face && (!closed || (uv && nux_q_dist1(d->uv, uv, NUX_tol_knot, 2))))
            return d;
        d = d->next;
        if (d == d0)
            break;
    }
    if (!closed || !uv)
        return nullptr;
    // A point on the seam may be recorded with the uv of one side only.
    const NUX_SURFACE *S = static_cast<const NUX_SURFACE *>(face->srf);
    double dom[4];
    if (nux_domain(const_cast<NUX_SURFACE *>(S), dom) != 0)
        return nullptr;
    for (NUX_TEFXD *d = d0; d;) {
        if (d->ob == face) {
            // The recorded uv is carried across the seam in a copy. With u closed over 0 to 1, a
            // record at (0, 0.3) matches a query at (1, 0.3), because w[0] becomes 1.
            double w[2] = {d->uv[0], d->uv[1]};
            for (int k = 0; k < 2; ++k) {
                const double lo = dom[k], hi = dom[k + 2];
                if ((k ? S->formv : S->formu) == 0)
                    continue;
                if (std::fabs(w[k] - lo) <= NUX_tol_knot && std::fabs(uv[k] - hi) <= NUX_tol_knot)
                    w[k] = uv[k];
                else if (std::fabs(w[k] - hi) <= NUX_tol_knot && std::fabs(uv[k] - lo) <= NUX_tol_knot)
                    w[k] = uv[k];
            }
            if (nux_q_dist1(w, uv, NUX_tol_knot, 2))
                return d;
        }
        d = d->next;
        if (d == d0)
            break;
    }
    return nullptr;
}

// Finds the counterpart of a meeting: the first record of point names an edge and a parameter on
// it, and the point filed there in other must name te or its twin in return. On success the
// counterpart's tefxd0 is turned to that record, so the caller finds it at the head of the ring.
NUX_TEFXDP *nux_tefxdp_find(NUX_TEDGE *te, NUX_TEFXDP *point, NUX_TEFXDH *other)
{
    NUX_TEFXD *d = point ? point->tefxd0 : nullptr;
    if (!d || !d->te)
        return nullptr;
    NUX_TEFXDP *q = tefxd_point_at(nux_tefxde_find(d->te, other), d->d);
    // This is the merge width of nux_tefxd_add, wider than the lookup above, since a merged point
    // can keep the parameter of the earlier one.
    if (!q || !q->tefxd0 || std::fabs(q->tefxd0->d - point->a) > 1000.0 * NUX_tol_knot)
        return nullptr;
    // te itself, else its twin: on a seam the other point names the side
    // of the same 3D edge that lies in the face it met
    NUX_TEFXD *x0 = q->tefxd0;
    for (NUX_TEDGE *want : {te, te->twin}) {
        for (NUX_TEFXD *x = x0; x && want;) {
            if (x->te == want) {
                q->tefxd0 = x;
                return q;
            }
            x = x->next;
            if (x == x0)
                break;
        }
    }
    return nullptr;
}

// Takes an id already set on either point, else turns round the vertex from p through twins and
// previous edges, looking for an id at their end points. If that way runs out at an edge without a
// twin, it turns the other way from q, looking at start points. 0 means no id was found.
int nux_find_V_id(NUX_TEDGE *p, NUX_TEFXDP *obj, NUX_TEDGE *q, NUX_TEFXDP *other, NUX_TEFXDH *head)
{
    if (obj && obj->i0)
        return obj->i0;
    if (other && other->i0)
        return other->i0;
    if (!p || !q || p == q || obj == other)
        return 0;
    NUX_TEDGE *a = p->twin ? nux_te_prev_true(p->twin) : nullptr;
    int steps = 0;
    while (a && steps++ < tefxd_turn_limit) {
        if (a->twin == q)
            return 0; // turned round the whole vertex
        if (int id = tefxd_end_id(0, a, head))
            return id;
        a = a->twin ? nux_te_prev_true(a->twin) : nullptr;
    }
    // a is still set only when the turn limit ran out, and then the other direction is not tried.
    if (a)
        return 0;
    NUX_TEDGE *b = q->twin ? nux_te_next_true(q->twin) : nullptr;
    steps = 0;
    while (b && steps++ < tefxd_turn_limit) {
        if (b->twin == p)
            break;
        if (int id = tefxd_end_id(1, b, head))
            return id;
        b = b->twin ? nux_te_next_true(b->twin) : nullptr;
    }
    return 0;
}

int nux_tefxhs_consistent(NUX_TEFXDH *A, NUX_TEFXDH *B)
{
    tefxd_consistent_pass(A, B);
    // The second pass already sees the parameters of B that the first one snapped.
    tefxd_consistent_pass(B, A);
    return 0;
}

// The new node goes to the end of the ring, and the head changes only when the list was empty.
// With a null list the caller gets a lone node to keep.
NUX_TEL *nux_tel_add(NUX_TEDGE *te, NUX_TEL **list)
{
    NUX_TEL *n = static_cast<NUX_TEL *>(nux_al_mem(static_cast<int>(sizeof(NUX_TEL))));
    n->te = te;
    n->next = n->prev = n;
    if (list) {
        if (*list)
            tefxd_link_before(n, *list);
        else
            *list = n;
    }
    return n;
}

void nux_tel_delete(NUX_TEDGE *te, NUX_TEL **list)
{
    if (!list || !*list)
        return;
    NUX_TEL *first = *list;
    for (NUX_TEL *n = first; n;) {
        if (n->te == te) {
            // The head moves on before the unlink, which would make n its own successor. Removing
            // the only node leaves the list null.
            if (n == first)
                *list = n->next != n ? n->next : nullptr;
            tefxd_unlink(n);
            tefxd_free_node(n);
            return;
        }
        n = n->next;
        if (n == first)
            break;
    }
}

// Deletes the whole edge chain behind each node and empties the list. A chain may be named by one
// node only, since its edges are gone after the first; nux_tes_clean drops nodes further along
// another's chain.
void nux_tedl_del(NUX_TEL **list)
{
    if (!list)
        return;
    std::vector<NUX_TEDGE *> chain;
    while (NUX_TEL *n = *list) {
        tefxd_chain(n->te, chain);
        // Loops that start at one of these edges lose their first edge while the owner pointers
        // are still set; the loops themselves stay.
        for (NUX_TEDGE *te : chain)
            if (te->owner && te->owner->te0 == te)
                te->owner->te0 = nullptr;
        // All edges are detached before any is deleted, so no deletion meets a neighbour already
        // freed.
        for (NUX_TEDGE *te : chain) {
            te->next = te->prev = te;
            te->owner = nullptr;
        }
        for (NUX_TEDGE *te : chain)
            nux_db_te(&te);
        *list = n->next != n ? n->next : nullptr;
        tefxd_unlink(n);
        tefxd_free_node(n);
    }
}

// Keeps one node for a closed chain named by several of its edges: nodes a, x, c with a and c on
// one ring become a, x. Looking only at nodes after n is enough there, as an earlier node on the
// ring would have removed n. The first node is never removed, so *list stays valid.
NUX_TEL *nux_tes_clean(NUX_TEL **list)
{
    if (!list || !*list)
        return nullptr;
    NUX_TEL *first = *list;
    std::vector<NUX_TEDGE *> chain;
    for (NUX_TEL *n = first;;) {
        NUX_TEDGE *te = n->te;
        if (te && te->next != te) {
            tefxd_chain(te, chain);
            for (NUX_TEL *m = n->next; m != first;) {
                NUX_TEL *nx = m->next;
                bool on = false;
                // Entry 0 is the edge of n itself, so the comparison starts at 1.
                for (size_t k = 1; k < chain.size() && !on; ++k)
                    on = chain[k] == m->te;
                if (on) {
                    tefxd_unlink(m);
                    tefxd_free_node(m);
                }
                m = nx;
            }
        }
        n = n->next;
        if (n == first)
            break;
    }
    return first;
}

// Unlinks the segment chain from its neighbours and frees it with its records, and with their
// edges too when flag is set. A head pointer to it is not updated, so the caller moves that first,
// as nux_db_ftes does.
void nux_db_tesegl(NUX_TESEGL **chain, int flag)
{
    if (!chain || !*chain)
        return;
    NUX_TESEGL *c = *chain;
    if (c->prev)
        c->prev->next = c->next;
    if (c->next)
        c->next->prev = c->prev;
    for (NUX_TEDL *r = c->first; r;) {
        // The successor is read before the record is freed, and the walk ends at last whatever its
        // next points to.
        NUX_TEDL *nx = (r == c->last) ? nullptr : r->next;
        tefxd_free_tedl(r, flag);
        r = nx;
    }
    void *p = c;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_TESEGL)));
    *chain = nullptr;
}

void nux_db_ftes(NUX_FTES **ring, int flag)
{
    if (!ring || !*ring)
        return;
    NUX_FTES *first = *ring;
    for (NUX_FTES *f = first; f;) {
        // A successor equal to first closes the ring and becomes null, so the freed first record
        // is not visited again.
        NUX_FTES *nx = (f->next && f->next != first) ? f->next : nullptr;
        while (f->segl) {
            NUX_TESEGL *c = f->segl;
            f->segl = c->next;
            nux_db_tesegl(&c, flag);
        }
        void *p = f;
        nux_dal_mem(&p, static_cast<int>(sizeof(NUX_FTES)));
        f = nx;
    }
    *ring = nullptr;
}

} // extern "C"
