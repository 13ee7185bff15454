// Procedural interface: face rings, their surfaces, seam and common edges.
#include "NurbsKernel/C/interface/nux_nuxiface.h"

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxibez.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/surfaces/nux_srfsub.h"
#include "NurbsKernel/C/topology/nux_bndray.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "NurbsKernel/C/topology/nux_topnav.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// The faces of a ring, each once, from the first on.
std::vector<NUX_FACE *> nuxiface_faces(NUX_FACE *ring)
{
    // The result is a snapshot, so callers may relink, split or delete faces while they go through
    // it. A null ring gives an empty vector.
    std::vector<NUX_FACE *> out;
    NUX_FACE *f = ring;
    while (f) {
        // Without this search, links that run back to a face other than the first would keep the
        // walk going forever.
        for (NUX_FACE *seen : out)
            if (seen == f)
                return out;
        out.push_back(f);
        f = f->next;
        if (f == ring)
            break;
    }
    return out;
}

// Surfaces the faces hold other than keep, each once.
std::vector<void *> nuxiface_other_surfaces(const std::vector<NUX_FACE *> &faces, const void *keep)
{
    // Surfaces are compared by pointer. Faces holding S, T, T and null with keep S give just T, so
    // a caller that frees the result deletes T once.
    std::vector<void *> out;
    for (NUX_FACE *f : faces) {
        if (!f->srf || f->srf == keep)
            continue;
        bool dup = false;
        for (void *s : out)
            dup = dup || s == f->srf;
        if (!dup)
            out.push_back(f->srf);
    }
    return out;
}

void nuxiface_delete_all(std::vector<void *> &objects)
{
    for (void *o : objects)
        nux_delete(&o);
    // nux_delete is given the address of the loop's own copy, so the entries still hold the old
    // pointers until they are cleared here.
    objects.clear();
}

// The splines of a p-curve (a spline or a curve's ring).
std::vector<NUX_SPLINE *> nuxiface_splines(void *pcurve)
{
    // An object that is neither a spline nor a curve gives an empty vector, which callers treat as
    // nothing to do.
    std::vector<NUX_SPLINE *> out;
    const int id = nux_id_object(pcurve);
    if (id == NUX_SPLINE_ID) {
        out.push_back(static_cast<NUX_SPLINE *>(pcurve));
    } else if (id == NUX_CURVE_ID) {
        NUX_CURVE *c = static_cast<NUX_CURVE *>(pcurve);
        NUX_SPLINE *s = c->bs0;
        // nbs bounds the walk, because the splines may be linked in a ring that never reaches
        // null.
        for (int i = 0; s && i < c->nbs; ++i, s = s->next)
            out.push_back(s);
    }
    return out;
}

// The trimming edges of a loop, each once.
std::vector<NUX_TEDGE *> nuxiface_edges(NUX_BOUNDARY *b)
{
    // Like the face walk this returns a snapshot, empty for a null loop or one whose te0 is null.
    // nuxiface_remove_slot relies on its size as the number of edges.
    std::vector<NUX_TEDGE *> out;
    NUX_TEDGE *e = b ? b->te0 : nullptr;
    while (e) {
        for (NUX_TEDGE *seen : out)
            if (seen == e)
                return out;
        out.push_back(e);
        e = e->next;
        if (e == b->te0)
            break;
    }
    return out;
}

// The edges of a ring from e on, each once.
std::vector<NUX_TEDGE *> nuxiface_edges_from(NUX_TEDGE *e)
{
    // This needs no loop object, so it can walk a ring that has just been cut out of its loop. It
    // ends at null or at the first edge met again.
    std::vector<NUX_TEDGE *> out;
    for (NUX_TEDGE *x = e; x; x = x->next) {
        for (NUX_TEDGE *seen : out)
            if (seen == x)
                return out;
        out.push_back(x);
    }
    return out;
}

// The loops of a face, each once.
std::vector<NUX_BOUNDARY *> nuxiface_loops(NUX_FACE *f)
{
    std::vector<NUX_BOUNDARY *> out;
    NUX_BOUNDARY *b = f ? f->ob : nullptr;
    while (b) {
        for (NUX_BOUNDARY *seen : out)
            if (seen == b)
                return out;
        out.push_back(b);
        b = b->next;
        if (b == f->ob)
            break;
    }
    return out;
}

// Maps (u, v) of every control point of the spline by u' = A + ku (u - a),
// v' = C + kv (v - c); homogeneous points keep their weight.
void nuxiface_map_spline(NUX_SPLINE *s, const double *from, const double *to)
{
    if (!s || s->dim < 2)
        return;
    // Both arrays hold the low u and v first, then the high u and v. The caller must make sure
    // that the old domain has width in both directions, since the widths are divisors here.
    const double ku = (to[2] - to[0]) / (from[2] - from[0]);
    const double kv = (to[3] - to[1]) / (from[3] - from[1]);
    for (NUX_CNODE *n = s->node0; n && n->Pw; n = n->next) {
        // With u from [0, 2] to [10, 14], ku is 2 and u = 1 becomes 12. The same point with weight
        // 0.5 is stored as 0.5 and becomes 0.5 * 10 + 2 * 0.5 = 6, which is 0.5 * 12.
        const double w = s->rat == -1 ? n->Pw[s->dim] : 1.0;
        n->Pw[0] = w * to[0] + ku * (n->Pw[0] - w * from[0]);
        n->Pw[1] = w * to[1] + kv * (n->Pw[1] - w * from[1]);
    }
    // The spline's box was taken from the old control points and must not outlive them.
    nux_boxdel(s);
}

// (u, v) of a p-curve's start or end.
bool nuxiface_pcurve_end(void *pcurve, int atEnd, double *uv)
{
    // P has room for four coordinates, hence the refusal of higher dimensions below. uv is written
    // only on success.
    double d[2], P[4] = {0, 0, 0, 0};
    if (!pcurve || nux_domain(pcurve, d) != 0 || nux_dim(pcurve) < 2 || nux_dim(pcurve) > 4)
        return false;
    if (nux_eval1_0(atEnd ? d[1] : d[0], pcurve, P) < 0)
        return false;
    uv[0] = P[0];
    uv[1] = P[1];
    return true;
}

// The surface points of a trimming edge's p-curve ends.
bool nuxiface_edge_ends(NUX_SURFACE *srf, NUX_TEDGE *te, double *S0, double *S1)
{
    double a[2], b[2];
    // S0 and S1 must each have room for three coordinates. S0 may already be filled when the
    // second evaluation fails, so neither is to be used after false.
    if (!te || !nuxiface_pcurve_end(te->pedge, 0, a) || !nuxiface_pcurve_end(te->pedge, 1, b))
        return false;
    return nux_eval2_0(a[0], a[1], srf, S0) >= 0 && nux_eval2_0(b[0], b[1], srf, S1) >= 0;
}

double nuxiface_dist3(const double *a, const double *b)
{
    const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return std::sqrt(x * x + y * y + z * z);
}

// Points the list's cursor at the link holding ob.
bool nuxiface_seek(NUX_LIST *l, NUX_LINK *target)
{
    // Links are compared, not the objects they hold, so an object listed twice can still be told
    // apart. The cursor stays where it was when the link is not found.
    NUX_LINK *k = l->link0;
    for (int i = 0; k && i < l->length; ++i, k = k->next)
        if (k == target) {
            l->link = k;
            return true;
        }
    return false;
}

std::vector<NUX_LINK *> nuxiface_links(NUX_LIST *l)
{
    // The links are gathered beforehand so that callers can delete them from the list during their
    // loop.
    std::vector<NUX_LINK *> out;
    NUX_LINK *k = l ? l->link0 : nullptr;
    for (int i = 0; k && i < l->length; ++i, k = k->next)
        out.push_back(k);
    return out;
}

// Takes a trimming edge out of its loop's ring and deletes it.
void nuxiface_drop_edge(NUX_TEDGE *te)
{
    // An edge that is alone in its ring has no neighbours to join.
    if (te->next && te->next != te) {
        te->prev->next = te->next;
        te->next->prev = te->prev;
    }
    // The edge is cut off from its neighbours and its loop before the delete, so nothing leads
    // from it back into the ring that stays. te is a local copy, and the caller's pointer is not
    // cleared.
    te->next = te->prev = te;
    te->owner = nullptr;
    nux_delete(&te);
}

// Removes the slot edge te and its twin from loop b of face f (both lie in
// b). The loop may go, split in two, or take the face with it; false when
// the face itself was deleted.
bool nuxiface_remove_slot(NUX_FACE *given, NUX_FACE *f, NUX_BOUNDARY *b, NUX_TEDGE *te)
{
    // The twin is fetched first because te is deleted before it.
    NUX_TEDGE *tw = te->twin;
    const size_t count = nuxiface_edges(b).size();
    // The loop's first edge must be one that survives. The count bounds the steps back, as a loop
    // made of the slot alone has no such edge.
    for (size_t i = 0; i < count && (b->te0 == te || b->te0 == tw); ++i)
        b->te0 = b->te0->prev;
    // Nothing but the slot is left in the loop, so the loop goes as a whole or, for the outer loop
    // of the given face, stays without edges.
    if (count <= 2) {
        if (f->ob == b) {
            b->btype = 0;
            if (f != given) {
                // The surface is detached before the delete because other faces of the ring may
                // hold the same one.
                f->srf = nullptr;
                f->owner = nullptr;
                nux_delete(&f);
                return false;
            }
            nuxiface_drop_edge(te);
            nuxiface_drop_edge(tw);
            // The given face has to survive for the caller, so its outer loop is kept empty. The
            // edge walk then returns nothing for it.
            b->te0 = nullptr;
        } else {
            b->owner = f;
            nux_delete(&b);
        }
        nux_boxdel(f);
        return true;
    }
    // The ring stays in one piece when the two edges are adjacent on either side, or when the
    // edges next to them are twins themselves. In the ring te, x, x', tw, r the removal leaves x,
    // x', r, and x with x' is then a slot for a later pass.
    const bool neighbours = te->next == tw || tw->next == te || te->next->twin == tw->prev ||
                            tw->next->twin == te->prev;
    if (!neighbours) {
        // Two rings: after te up to tw, and after tw up to te.
        NUX_TEDGE *a0 = te->next, *a1 = tw->prev, *b0 = tw->next, *b1 = te->prev;
        te->next = tw;
        tw->prev = te;
        tw->next = te;
        te->prev = tw;
        a1->next = a0;
        a0->prev = a1;
        b1->next = b0;
        b0->prev = b1;
        // The loop keeps the ring that holds its first edge.
        bool firstInA = false;
        for (NUX_TEDGE *x : nuxiface_edges_from(a0))
            firstInA = firstInA || x == b->te0;
        // The ring without the loop's first edge gets a new loop. te0 is neither te nor tw here,
        // since it was moved off them above, so it lies in exactly one of the two rings.
        NUX_TEDGE *other = firstInA ? b0 : a0;
        const bool outer = f->ob == b;
        NUX_BOUNDARY *nb = nux_bld_bnd(b->next, b, f, b->btype == 1 ? 1 : -1, other);
        // Only a split outer loop leaves open which ring encloses the other. If the new loop
        // proves to be the outer one (kind 0), the two swap roles and f->ob follows; otherwise b
        // stays the outer loop.
        if (nb && outer) {
            const int kind = nux_q_bnd_type(nb);
            if (kind == 0) {
                b->btype = 1;
                nb->btype = 0;
                f->ob = nb;
            } else if (kind == 1) {
                nb->btype = 1;
            }
        }
        if (nb)
            nux_boxdel(nb);
    }
    // After a split the two edges form a ring of their own, so dropping them leaves both loops
    // alone. In the other case each drop closes the loop's ring over the gap.
    nuxiface_drop_edge(te);
    nuxiface_drop_edge(tw);
    nux_boxdel(b);
    nux_boxdel(f);
    return true;
}

// Merges g into f across a shared edge. Faces on one surface object work
// on copies for the merge; the survivor takes the shared surface back.
bool nuxiface_merge(NUX_FACE *f, NUX_FACE *g)
{
    // The surface counts as shared only when both faces hold the same object. Faces with different
    // surfaces go into the merge as they are.
    void *shared = f->srf == g->srf ? f->srf : nullptr;
    if (shared) {
        f->srf = nux_copy(shared);
        g->srf = nux_copy(shared);
    }
    NUX_FACE *other = g;
    // other is passed by address and is null afterwards if g was used up, which is why it is
    // tested before its copy is deleted.
    const int r = nux_f_merge_f_srf(f, &other);
    if (shared) {
        void *mine = f->srf;
        nux_delete(&mine);
        // This also runs when the merge failed, so both faces are back on the shared surface and
        // the next edge can be tried.
        f->srf = shared;
        if (other) {
            void *theirs = other->srf;
            nux_delete(&theirs);
            other->srf = shared;
        }
    }
    return r == 1;
}

} // namespace

extern "C" {

int NUXI_shareSameSurface(NUX_FACE *ring)
{
    if (!ring)
        return -1;
    std::vector<NUX_FACE *> faces = nuxiface_faces(ring);
    // The other surfaces are collected before the faces let go of them and deleted after the loop,
    // when no face of the ring points to them.
    std::vector<void *> others = nuxiface_other_surfaces(faces, ring->srf);
    for (NUX_FACE *f : faces)
        if (f->srf != ring->srf) {
            f->srf = ring->srf;
            nux_boxdel(f);
        }
    nuxiface_delete_all(others);
    return 0;
}

int NUXI_copyEachSurface(NUX_FACE **ring)
{
    if (!ring || !*ring)
        return -1;
    NUX_FACE *first = *ring;
    std::vector<NUX_FACE *> faces = nuxiface_faces(first);
    // Faces holding S, S and T end with S and two separate copies of S, and T is deleted. The
    // first face keeps the original object.
    std::vector<void *> others = nuxiface_other_surfaces(faces, first->srf);
    for (size_t i = 1; i < faces.size(); ++i) {
        faces[i]->srf = first->srf ? nux_copy(first->srf) : nullptr;
        nux_boxdel(faces[i]);
    }
    nuxiface_delete_all(others);
    return 0;
}

void *NUXI_replaceSurface(NUX_FACE *ring, void *newSurface, int deleteOld)
{
    if (!ring)
        return nullptr;
    void *old = ring->srf;
    std::vector<NUX_FACE *> faces = nuxiface_faces(ring);
    // The old surface of the first face is left out, as deleteOld decides about it below.
    // newSurface is taken out as well, since one of the faces may have held it already.
    std::vector<void *> others = nuxiface_other_surfaces(faces, old);
    for (NUX_FACE *f : faces) {
        f->srf = newSurface;
        nux_boxdel(f);
    }
    // Only the first face's surface goes back to the caller.
    for (size_t i = 0; i < others.size();)
        if (others[i] == newSurface)
            others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    nuxiface_delete_all(others);
    // The faces are using this very object, so it is not deleted even with deleteOld set. Without
    // deleteOld the returned pointer is still the ring's surface.
    if (old == newSurface)
        return deleteOld ? nullptr : old;
    if (deleteOld) {
        if (old)
            nux_delete(&old);
        return nullptr;
    }
    return old;
}

int NUXI_rebuildTrimmedSurface(NUX_FACE *ring, void *newSurface, NUX_FACE **out)
{
    if (out)
        *out = nullptr;
    if (!ring || !ring->srf || !newSurface || !out)
        return -1;
    double from[4], to[4];
    if (nux_domain(ring->srf, from) != 0 || nux_domain(newSurface, to) != 0)
        return -2;
    // nuxiface_map_spline divides by these widths. The negated comparison also turns away a domain
    // that is not a number.
    if (!(from[2] > from[0]) || !(from[3] > from[1]))
        return -2;
    void *copy = nullptr;
    // Everything below changes this copy, and the given ring stays on its old surface. Up to here
    // a failure leaves newSurface with the caller.
    if (NUXI_copySurface(ring, &copy) != 0 || !copy)
        return -3;
    NUX_FACE *cp = static_cast<NUX_FACE *>(copy);
    // deleteOld is 1 because the surface the copy came with has no further use once both domains
    // have been read.
    NUXI_replaceSurface(cp, newSurface, 1);
    for (NUX_FACE *f : nuxiface_faces(cp)) {
        for (NUX_BOUNDARY *b : nuxiface_loops(f)) {
            for (NUX_TEDGE *te : nuxiface_edges(b)) {
                for (NUX_SPLINE *s : nuxiface_splines(te->pedge))
                    nuxiface_map_spline(s, from, to);
                // A curve has a box besides those of its splines. The boxes are dropped from the
                // inside out: spline, p-curve, loop, face.
                if (te->pedge)
                    nux_boxdel(te->pedge);
            }
            nux_boxdel(b);
        }
        nux_boxdel(f);
    }
    *out = cp;
    return 0;
}

int NUXI_shrinkFaces(NUX_FACE *ring)
{
    if (!ring || !ring->srf || nux_id_object(ring->srf) != NUX_SURFACE_ID)
        return -1;
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    bool any = false;
    for (NUX_FACE *f : nuxiface_faces(ring)) {
        // Faces without an outer loop or without a complete box are passed over and do not widen
        // the result.
        nux_mmbox *b = f->ob ? nux_box(f->ob) : nullptr;
        if (!b || !b->min || !b->max)
            continue;
        for (int i = 0; i < 2; ++i) {
            // The first box is taken as it is, so the initial zeros never count. Boxes from 0.2 to
            // 0.4 and from 0.6 to 0.9 give 0.2 to 0.9, not 0 to 0.9.
            lo[i] = any ? std::fmin(lo[i], b->min[i]) : b->min[i];
            hi[i] = any ? std::fmax(hi[i], b->max[i]) : b->max[i];
        }
        any = true;
    }
    if (!any)
        return -2;
    // Only the first face's surface is trimmed, while the box covers all faces, so the ring is
    // expected to share that surface.
    nux_srf_sub_trim(lo, hi, static_cast<NUX_SURFACE *>(ring->srf));
    for (NUX_FACE *f : nuxiface_faces(ring))
        nux_boxdel(f);
    return 0;
}

int NUXI_findEdgeAlongSeam(NUX_FACE *face, NUX_LIST *list)
{
    if (!face || !list)
        return -1;
    if (!face->srf || nux_id_object(face->srf) != NUX_SURFACE_ID)
        return list->length;
    NUX_SURFACE *s = static_cast<NUX_SURFACE *>(face->srf);
    // An edge can run along a seam only where the surface is closed, so each direction is tested
    // by itself.
    const bool closedU = s->formu > 0, closedV = s->formv > 0;
    if (!closedU && !closedV)
        return list->length;
    const double tol = NUX_tol_knot;
    const double a = *s->node0->u, b = *s->noden->u, c = *s->node0->v, d = *s->noden->v;
    for (NUX_TEDGE *te : nuxiface_edges(face->ob)) {
        std::vector<NUX_SPLINE *> sp = nuxiface_splines(te->pedge);
        // Only the first spline of the p-curve is looked at, and an edge without splines is
        // skipped.
        if (sp.empty() || sp[0]->m != 1)
            continue;
        double st[2], en[2];
        if (!nuxiface_pcurve_end(te->pedge, 0, st) || !nuxiface_pcurve_end(te->pedge, 1, en))
            continue;
        // Equal u at both ends means a line of constant u. With u closed over [0, 1], an edge from
        // (1, 0) to (1, 1) matches the high side and is added once.
        if (closedU && std::fabs(st[0] - en[0]) < tol) {
            if (std::fabs(st[0] - a) < tol)
                nux_add_link(list, te, 0);
            if (std::fabs(st[0] - b) < tol)
                nux_add_link(list, te, 0);
        }
        if (closedV && std::fabs(st[1] - en[1]) < tol) {
            if (std::fabs(st[1] - c) < tol)
                nux_add_link(list, te, 0);
            if (std::fabs(st[1] - d) < tol)
                nux_add_link(list, te, 0);
        }
    }
    return list->length;
}

int NUXI_findCommonEdges(NUX_SURFACE *surface, NUX_LIST *a, NUX_LIST *b)
{
    if (!surface || !a || !b)
        return 0;
    // If the query leaves this at 0, the strict comparisons below match no pair.
    double tol = 0.0;
    NUXI_getDistanceTolerance(&tol);
    int removed = 0;
    for (NUX_LINK *ka : nuxiface_links(a)) {
        double A0[3], A1[3];
        if (!nuxiface_edge_ends(surface, static_cast<NUX_TEDGE *>(ka->ob), A0, A1))
            continue;
        // A's ends are kept: it goes on meeting the rest of the second list
        // after its own link has gone.
        bool gone = false;
        // The second list is read anew for each edge of the first, so links removed in an earlier
        // round do not come up again.
        for (NUX_LINK *kb : nuxiface_links(b)) {
            double B0[3], B1[3];
            if (!nuxiface_edge_ends(surface, static_cast<NUX_TEDGE *>(kb->ob), B0, B1))
                continue;
            const bool same = nuxiface_dist3(A0, B0) < tol && nuxiface_dist3(A1, B1) < tol;
            // The twin of an edge may run the other way: (0,0,0) to (1,0,0) and (1,0,0) to (0,0,0)
            // match crosswise. Only the ends are compared, not the course between them.
            const bool crossed = nuxiface_dist3(A0, B1) < tol && nuxiface_dist3(A1, B0) < tol;
            if (!same && !crossed)
                continue;
            // nux_del_link is given just the list, so the cursor has to be on the link first.
            if (nuxiface_seek(b, kb))
                nux_del_link(b);
            // ka is removed at the first match and must not be touched again, however many further
            // matches follow.
            if (!gone && nuxiface_seek(a, ka))
                nux_del_link(a);
            gone = true;
            removed = 1;
        }
    }
    return removed;
}

int NUXI_mergeFacesOnSurface(NUX_FACE *given)
{
    if (!given)
        return -1;
    // Each change restarts the pass from the given face.
    for (bool changed = true; changed;) {
        changed = false;
        // The three loops run over snapshots that a change makes stale. That is why every change
        // breaks out of all of them before the next pass.
        for (NUX_FACE *f : nuxiface_faces(given)) {
            for (NUX_BOUNDARY *b : nuxiface_loops(f)) {
                for (NUX_TEDGE *te : nuxiface_edges(b)) {
                    NUX_TEDGE *tw = te->twin;
                    if (!tw)
                        continue;
                    if (nux_q_te_slot(te)) {
                        // The result is not needed: f may be gone, but the next pass starts from
                        // the given face, which is never deleted there.
                        nuxiface_remove_slot(given, f, b, te);
                        changed = true;
                        break;
                    }
                    NUX_FACE *g = tw->owner ? tw->owner->owner : nullptr;
                    // An edge between two loops of the same face is passed over, and so is one on
                    // the border of the surface, where the neighbour lies across a seam and not
                    // beside it in (u, v).
                    if (!g || g == f || nux_te_on_srf_e(te) != -1)
                        continue;
                    // The given face survives the merge.
                    if (g == given ? nuxiface_merge(g, f) : nuxiface_merge(f, g)) {
                        changed = true;
                        break;
                    }
                }
                if (changed)
                    break;
            }
            if (changed)
                break;
        }
    }
    return 0;
}

int NUXI_splitSurface(NUX_FACE **ring, NUX_LIST *pcurves)
{
    if (!ring || !*ring || !pcurves || !(*ring)->srf || nux_id_object((*ring)->srf) != NUX_SURFACE_ID)
        return -1;
    double tol = 0.0;
    NUXI_getFittingTolerance(&tol);
    // The pairing cuts the curves it is given at corners: it works on
    // copies, so the caller's list stays as it was.
    NUX_CRVS_LIST *copies = nux_bld_crvl(nullptr);
    // A single member that is not a curve makes the whole call fail before the ring is touched.
    bool curves_only = true;
    if (NUX_LINK *l = pcurves->link0) {
        // The loop ends at null or back at the first link, so it handles open and circular lists
        // alike.
        do {
            if (!l->ob || nux_id_object(l->ob) != NUX_CURVE_ID) {
                curves_only = false;
                break;
            }
            nux_crvl_app_crv(copies, nux_crv_copy(static_cast<NUX_CURVE *>(l->ob), nullptr));
            l = l->next;
        } while (l && l != pcurves->link0);
    }
    struct nux_2crvl *pairs = nullptr;
    // The value stays 1, meaning not paired, when the list is empty or holds something other than
    // curves.
    const int paired = curves_only && copies->n > 0
                           ? nux_2d_crvlist_and_srf_to_2crvl(copies, static_cast<NUX_SURFACE *>((*ring)->srf), tol,
                                                             &pairs)
                           : 1;
    nux_db_crvl(&copies);
    if (paired != 0 || !pairs) {
        nux_db_2crvl(&pairs, 1);
        return -1;
    }
    // The surfaces are separated only after the pairing has succeeded, so a failed pairing leaves
    // the ring as it was.
    NUXI_copyEachSurface(ring);
    int made = 0;
    // The faces are listed before the first split, so the pieces made here are not split a second
    // time.
    for (NUX_FACE *f : nuxiface_faces(*ring)) {
        int nnew = 0, status = 0;
        nux_f_split_2crvl(f, pairs, tol, &nnew, &status);
        if (nnew > 0)
            made += nnew;
    }
    nux_db_2crvl(&pairs, 1);
    // With -2 no face was split, but the faces already have their own surface copies.
    return made > 0 ? 0 : -2;
}

int NUXI_trimSurface(NUX_FACE **ring, void *curveA, void *curveB)
{
    if (!ring || !*ring)
        return -1;
    NUXI_copyEachSurface(ring);
    double tol = 0.0;
    NUXI_getObjectTolerance(&tol);
    std::vector<NUX_FACE *> faces = nuxiface_faces(*ring);
    NUX_FACE *result = nullptr;
    int total = 0;
    for (NUX_FACE *f : faces) {
        // Each face becomes a ring of one before its split, so that afterwards its ring holds just
        // the face and its own pieces.
        f->next = f->prev = f;
        if (curveA || curveB) {
            int nnew = 0, nslit = 0, status = 0;
            // A split that makes two new pieces adds 3, the face included. With neither curve
            // given the total stays 0 and the call returns -1.
            if (nux_f_split_t(f, curveB, curveA, 0, tol, 1, &nnew, &nslit, &status) >= 0 && status == 0)
                total += nnew + 1;
        }
        // The face and its pieces join the new ring in their order.
        for (NUX_FACE *part : nuxiface_faces(f)) {
            // The part is unlinked before it joins the new ring, and the snapshot being walked
            // keeps the remaining parts in reach.
            part->next = part->prev = part;
            nux_f_add_to_loop(part, &result);
        }
    }
    // The old links were cut above, so the caller gets the new ring even when -1 is returned.
    if (result)
        *ring = result;
    return result && total > 0 ? 0 : -1;
}


NUX_SURFACE *NUXI_deleteFaceLoopKeepSurface(NUX_FACE **ring)
{
    if (!ring || !*ring)
        return nullptr;
    void *srf = (*ring)->srf;
    std::vector<NUX_FACE *> faces = nuxiface_faces(*ring);
    std::vector<void *> others = nuxiface_other_surfaces(faces, srf);
    for (NUX_FACE *f : faces) {
        // The surface is taken off the face first so that deleting the face leaves it alone. The
        // first face's surface goes to the caller, and the others are deleted once all faces are
        // gone.
        f->srf = nullptr;
        f->owner = nullptr;
        nux_delete(&f);
    }
    nuxiface_delete_all(others);
    *ring = nullptr;
    return static_cast<NUX_SURFACE *>(srf);
}

int NUXI_deleteFaceLoop(NUX_FACE **ring)
{
    // A null or empty ring gives a null surface here, so the call does nothing and still returns
    // 0.
    void *srf = NUXI_deleteFaceLoopKeepSurface(ring);
    if (srf)
        nux_delete(&srf);
    return 0;
}

int NUXI_deleteListAndObjects(NUX_LIST **list)
{
    if (!list || !*list)
        return -1;
    for (NUX_LINK *k : nuxiface_links(*list)) {
        // The link gives up ownership first; otherwise deleting the list could free the object a
        // second time.
        k->owned = 0;
        if (k->ob)
            nux_delete(&k->ob);
    }
    nux_delete(list);
    return 0;
}

} // extern "C"
