// Trimming-edge data lists and face data lists.
#include "NurbsKernel/C/topology/nux_tedl.h"

#include <cstring>
#include <utility>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"

namespace {

// Reverses a curve or lone spline in direction (parameter t becomes -t);
// with keep_interval the parameter interval is then restored.
void tedl_rev_curve(void *c, bool keep_interval)
{
    if (!c)
        return;
    const int id = nux_id_object(c);
    // Objects other than curves and splines are left alone.
    if (id == NUX_CURVE_ID) {
        nux_crv_rev_dir(static_cast<NUX_CURVE *>(c));
        if (keep_interval)
            nux_crv_rev_par(static_cast<NUX_CURVE *>(c));
    } else if (id == NUX_SPLINE_ID) {
        if (keep_interval)
            nux_bs_dir_rev(static_cast<NUX_SPLINE *>(c));
        else
            nux_bs_rev_dir(static_cast<NUX_SPLINE *>(c));
    }
}

// Linked to itself and without an owner, the edge refers to no neighbour and no loop when
// nux_db_te gets it.
void tedl_free_te(NUX_TEDGE **te)
{
    if (!*te)
        return;
    (*te)->next = (*te)->prev = *te;
    (*te)->owner = nullptr;
    nux_db_te(te);
}

// Stops at a null link as well as at the start of the ring.
bool tedl_fdl_has(NUX_FDL *list, NUX_FACE *f)
{
    for (NUX_FDL *n = list; n;) {
        if (n->face == f)
            return true;
        n = n->next;
        if (n == list)
            break;
    }
    return false;
}

// Adds f at the end of the ring (before its first node), once.
void tedl_fdl_add(NUX_FDL **list, NUX_FACE *f)
{
    if (!f || tedl_fdl_has(*list, f))
        return;
    NUX_FDL *n = static_cast<NUX_FDL *>(nux_al_mem(static_cast<int>(sizeof(NUX_FDL))));
    n->face = f;
    if (!*list) {
        n->next = n->prev = n;
        *list = n;
        return;
    }
    // The tail is the first node's prev, so the list keeps its start. A walk under way reaches the
    // new node before it closes the ring, which nux_fdl_del depends on.
    NUX_FDL *first = *list, *last = first->prev;
    n->next = first;
    n->prev = last;
    last->next = n;
    first->prev = n;
}

template <class F> void tedl_each_te(NUX_FACE *face, F f)
{
    for (NUX_BOUNDARY *b = face->ob; b;) {
        for (NUX_TEDGE *te = b->te0; te;) {
            // The successor is read before the callback runs, so the callback may change the
            // edge's links.
            NUX_TEDGE *nx = te->next;
            f(te);
            te = nx;
            if (te == b->te0)
                break;
        }
        b = b->next;
        if (b == face->ob)
            break;
    }
}

} // namespace

extern "C" {

NUX_TEDL *nux_bld_tedl_data(NUX_TEDL *next, NUX_TEDL *prev, int V_id0, int V_id1, NUX_TEDGE *te,
                            int ff_tan0, int ff_tan1, int lhs, int rhs)
{
    NUX_TEDL *r = static_cast<NUX_TEDL *>(nux_al_loop(next, prev, static_cast<int>(sizeof(NUX_TEDL))));
    r->V_id0 = V_id0;
    r->V_id1 = V_id1;
    r->te = te;
    r->ff_tan0 = ff_tan0;
    r->ff_tan1 = ff_tan1;
    r->lhs = lhs;
    r->rhs = rhs;
    return r;
}

void nux_db_tedl(NUX_TEDL **list)
{
    if (!list || !*list)
        return;
    // Cutting the link into the first record turns the ring into a null-ended list; otherwise the
    // walk would come back to freed memory.
    NUX_TEDL *first = *list;
    if (first->prev)
        first->prev->next = nullptr;
    for (NUX_TEDL *r = first; r;) {
        NUX_TEDL *nx = r->next;
        tedl_free_te(&r->te);
        void *p = r;
        nux_dal_mem(&p, static_cast<int>(sizeof(NUX_TEDL)));
        r = nx;
    }
}

// Without its interval restored, the pedge's parameter t becomes -t: a pedge over [2, 5] then runs
// over [-5, -2]. Toggling revedge records that sign against the 3D edge, which is not touched.
void nux_tedl_rev_pe(NUX_TEDL *r)
{
    if (!r)
        return;
    if (r->te) {
        tedl_rev_curve(r->te->pedge, false);
        r->te->revedge = r->te->revedge ? 0 : 1;
    }
    std::swap(r->V_id0, r->V_id1);
    std::swap(r->eonf0, r->eonf1);
    std::swap(r->ff_tan0, r->ff_tan1);
    std::swap(r->ote0, r->ote1);
    std::swap(r->t0, r->t1);
}

void nux_xff_tedl_rev(NUX_TEDL *listA, NUX_TEDL *listB)
{
    if (!listA || !listB)
        return;
    NUX_TEDL *a = listA, *b = listB;
    do {
        NUX_TEDGE *ta = a->te, *tb = b->te;
        // Both records of a pair describe one 3D edge, which may hang on either trimming edge. It
        // is picked once and reversed once, since a second reversal would undo the first.
        void *edge = ta && ta->edge ? ta->edge : (tb ? tb->edge : nullptr);
        tedl_rev_curve(edge, true);
        if (ta)
            tedl_rev_curve(ta->pedge, true);
        if (tb)
            tedl_rev_curve(tb->pedge, true);
        std::swap(a->V_id0, a->V_id1);
        std::swap(a->ff_tan0, a->ff_tan1);
        // The second record takes the first one's ends after their swap, so the pair agrees even
        // if its own values differed before.
        b->V_id0 = a->V_id0;
        b->V_id1 = a->V_id1;
        b->ff_tan0 = a->ff_tan0;
        b->ff_tan1 = a->ff_tan1;
        a = a->next;
        // The lists are walked in step and the walk ends with the shorter one.
        b = b->next;
    } while (a && b && a != listA && b != listB);
}

void nux_fdl_rem(NUX_FACE *face, NUX_FDL **list)
{
    if (!list || !*list)
        return;
    NUX_FDL *first = *list, *n = first;
    do {
        if (n->face == face) {
            NUX_FDL *pv = n->prev;
            // The start moves to the predecessor even when the removed node was not the first: A,
            // B, C without C starts at B. Only the first match goes, enough because tedl_fdl_add
            // enters a face once.
            if (pv == n || !pv) {
                *list = nullptr;
            } else {
                pv->next = n->next;
                n->next->prev = pv;
                *list = pv;
            }
            void *p = n;
            nux_dal_mem(&p, static_cast<int>(sizeof(NUX_FDL)));
            return;
        }
        n = n->next;
    } while (n && n != first);
}

void nux_db_fdl(NUX_FDL **list)
{
    if (!list || !*list)
        return;
    NUX_FDL *first = *list;
    if (first->prev)
        first->prev->next = nullptr;
    for (NUX_FDL *n = first; n;) {
        NUX_FDL *nx = n->next;
        void *p = n;
        nux_dal_mem(&p, static_cast<int>(sizeof(NUX_FDL)));
        n = nx;
    }
}

void nux_fdl_del(NUX_FDL **list)
{
    if (!list || !*list)
        return;
    // Flood through twins; nodes appended during the walk are visited too.
    NUX_FDL *first = *list, *n = first;
    // This pass only collects faces and cuts twin links; freeing waits for the second pass,
    // because the flood still reads the edges of the faces it reaches.
    do {
        NUX_FACE *f = n->face;
        if (f)
            tedl_each_te(f, [&](NUX_TEDGE *te) {
                NUX_TEDGE *tw = te->twin;
                if (!tw)
                    return;
                NUX_FACE *g = nux_face_of_te(tw);
                if (g && g != f)
                    tedl_fdl_add(list, g);
                // The link back is cleared only if it really leads to this edge; a twin paired
                // with another edge keeps its partner.
                if (tw->twin == te)
                    tw->twin = nullptr;
                te->twin = nullptr;
            });
        n = n->next;
    } while (n && n != first);
    n = first;
    do {
        NUX_FACE *f = n->face;
        if (f) {
            // faces reached through twins may lie in another shell
            NUX_SHELL *sh = f->owner;
            // A face linked to itself counts as having no neighbour. In a ring of two, both
            // neighbours are the same face, which ends up linked to itself.
            NUX_FACE *pv = (f->prev && f->prev != f) ? f->prev : nullptr;
            NUX_FACE *nx = (f->next && f->next != f) ? f->next : nullptr;
            if (pv)
                pv->next = nx;
            if (nx)
                nx->prev = pv;
            // The shell's first face moves off the face, to nothing when
            // it was the last one.
            if (sh && sh->face0 == f)
                sh->face0 = pv ? pv : nx;
            // The face is taken out of its shell completely before it is freed, and the node's
            // pointer is cleared so that the remaining list holds no dead face.
            f->next = f->prev = nullptr;
            f->owner = nullptr;
            nux_db_face(&f);
            n->face = nullptr;
        }
        n = n->next;
    } while (n && n != first);
}

// Collects the faces across a cut without deleting them. The edge's own twin pointer stays and
// only the way back is cleared; an edge whose twin lies in the same face, as along a seam, keeps
// both links.
void nux_fdl_add_tdl(NUX_TEL *tel, NUX_FDL **fdl)
{
    if (!tel || !fdl)
        return;
    NUX_TEL *node = tel;
    do {
        NUX_TEDGE *first = node->te;
        for (NUX_TEDGE *te = first; te;) {
            NUX_TEDGE *tw = te->twin;
            if (tw) {
                NUX_FACE *g = nux_face_of_te(tw), *f = nux_face_of_te(te);
                if (g && g != f) {
                    tedl_fdl_add(fdl, g);
                    tw->twin = nullptr;
                }
            }
            te = te->next;
            if (te == first)
                break;
        }
        node = node->next;
    } while (node && node != tel);
}

} // extern "C"
