// Procedural interface: normal and directional projections of splines
// onto surfaces and face rings.
#include "NurbsKernel/C/interface/nux_nuxiproj.h"

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/faceops/nux_crvtedl.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxiext.h"
#include "NurbsKernel/C/interface/nux_nuxiinter.h"
#include "NurbsKernel/C/interface/nux_nuxijoin.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/nearest/nux_rmapole.h"
#include "NurbsKernel/C/nearest/nux_rmapull.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <vector>

namespace {

// Projects a spline onto a surface or a face ring in two ways: along the normals, by harvesting
// trimming edges built from it, and along a direction, by extruding it and intersecting the
// extrusion with the target. Both entry points clear the caller's list pointers first, gather new
// splines in local lists and hand those over on success alone. The directional path first splits
// the spline into stretches on the target, which are pulled back, and stretches off it, which are
// extruded. Ownership runs through the link flags: the helpers set or clear them before a list is
// deleted, which decides whether its members go with it.
NUX_LIST *nuxiproj_new_list() { return static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID)); }

// Appends an owned member at the end, making the list on first need.
void nuxiproj_append(NUX_LIST **l, void *ob)
{
    // A null object is dropped before the list is made, so a list that is still null means nothing
    // was ever produced; nuxiproj_finish turns that into -2.
    if (!ob)
        return;
    if (!*l)
        *l = nuxiproj_new_list();
    (*l)->link = (*l)->link0 ? (*l)->link0->prev : nullptr;
    // The link before was set to the last member so that the new one lands behind it. The 1 makes
    // the list own the object.
    nux_add_link(*l, ob, 1);
}

// Moves every member of *from (a list or null) into *to and frees the
// list, leaving *from null. The members move as they are: a list handed
// out by the intersections does not own them, so copying would leak them.
void nuxiproj_take_all(NUX_LIST **from, NUX_LIST **to)
{
    if (!*from)
        return;
    NUX_LINK *k = (*from)->link0;
    // The links form a ring, so the count ends the walk, not a null next.
    for (int i = 0; k && i < (*from)->length; ++i, k = k->next) {
        nuxiproj_append(to, k->ob);
        // The object now belongs to *to as well; without clearing the flag, deleting the old list
        // would free it under the new one.
        k->owned = 0;
    }
    nux_delete(from);
}

// Frees a list with its members, owned or handed out.
void nuxiproj_drop(NUX_LIST **l)
{
    if (!l || !*l)
        return;
    // Marking each link owned makes the delete below take the members too, whoever made the list.
    NUX_LINK *k = (*l)->link0;
    for (int i = 0; k && i < (*l)->length; ++i, k = k->next)
        k->owned = 1;
    nux_delete(l);
}

// The splines of a curve, each as its own new spline.
std::vector<NUX_SPLINE *> nuxiproj_pieces_of(NUX_CURVE *c)
{
    std::vector<NUX_SPLINE *> out;
    if (!c || !c->bs0)
        return out;
    NUX_SPLINE *bs = c->bs0;
    do {
        // Copies leave the curve whole, so the caller can still delete it with its own splines.
        out.push_back(static_cast<NUX_SPLINE *>(nux_copy(bs)));
        bs = bs->next;
    } while (bs && bs != c->bs0);
    return out;
}

// A piece cut from the spline, split where it is not tangent-continuous.
void nuxiproj_cut(NUX_SPLINE *spline, double a, double b, std::vector<NUX_SPLINE *> &into, bool *ok)
{
    *ok = false;
    NUX_SPLINE *piece = nullptr;
    // Written as a negation so that a NaN bound is refused as well as an empty or reversed
    // interval. In these cases nothing is added and ok stays false.
    if (!(b > a) || NUXI_extractPartOfCurve(spline, nullptr, nullptr, a, b, &piece) != 0 || !piece)
        return;
    *ok = true;
    // The curve takes the piece over, so deleting the curve at the end frees it; what goes into
    // the vector are copies.
    NUX_CURVE *c = nux_crv_bs(piece);
    nux_crv_split_bs_G1(c);
    for (NUX_SPLINE *bs : nuxiproj_pieces_of(c))
        into.push_back(bs);
    nux_delete(&c);
}

// The surface behind a target: the target itself, or the one its face lies on. Null for null, for
// other classes and for a face whose geometry is not a surface, which NUXI_projectCurveVector
// reports as -1.
NUX_SURFACE *nuxiproj_surface(void *target)
{
    if (!target)
        return nullptr;
    if (nux_id_object(target) == NUX_SURFACE_ID)
        return static_cast<NUX_SURFACE *>(target);
    if (nux_id_object(target) == NUX_FACE_ID) {
        void *s = static_cast<NUX_FACE *>(target)->srf;
        return s && nux_id_object(s) == NUX_SURFACE_ID ? static_cast<NUX_SURFACE *>(s) : nullptr;
    }
    return nullptr;
}

// Pieces of the spline on the surface (within tol) and off it.
void nuxiproj_split(NUX_SPLINE *spline, NUX_SURFACE *srf, double tol, std::vector<NUX_SPLINE *> &on,
                    std::vector<NUX_SPLINE *> &off)
{
    // The intersection runs on a split copy, while the pieces are later cut from the spline itself
    // by the parameters found, so the input is not altered.
    NUX_CURVE *c = nux_crv_bs(static_cast<NUX_SPLINE *>(nux_copy(spline)));
    nux_crv_split_bs_G1(c);
    NUX_XCS_HEADER *h = nux_bld_csxh_eps(c, srf, tol, nullptr);
    int status = 0;
    if (h)
        nux_x_crv_srf_eps(h, &status);
    const double start = *spline->node0->t, end = *spline->noden->t;
    // With no header, a failed intersection or no records, the whole spline counts as off the
    // surface and will be extruded.
    if (!h || status != 0 || !h->csxd0) {
        off.push_back(static_cast<NUX_SPLINE *>(nux_copy(spline)));
    } else {
        // d is where the pending stretch begins and onStretch tells whether it lies on the
        // surface. For a spline over 0 to 1 with a from record at 0.3 and a to record at 0.7, off
        // gets 0 to 0.3, on gets 0.3 to 0.7, and the tail after the loop gives 0.7 to 1 to off.
        double d = start;
        bool onStretch = false, ok = false;
        for (NUX_CSXD_EPS *x = h->csxd0; x; x = x->next == h->csxd0 ? nullptr : x->next) {
            const double t = x->t;
            if (x->to != 0) {
                if (onStretch) {
                    nuxiproj_cut(spline, d, t, on, &ok);
                    d = t;
                    onStretch = false;
                }
            } else if (x->from != 0) {
                // A record at the very start has t equal to d: the cut refuses the empty interval,
                // d stays, and the on stretch begins there.
                nuxiproj_cut(spline, d, t, onStretch ? on : off, &ok);
                if (ok)
                    d = t;
                onStretch = true;
            } else if (!onStretch) {
                d = t;
                onStretch = true;
            }
        }
        // Whatever follows the last record. Nothing is left when the last stretch was closed
        // exactly at the end.
        if (d != end) {
            bool ok2 = false;
            nuxiproj_cut(spline, d, end, onStretch ? on : off, &ok2);
        }
    }
    nux_db_csxh_eps(&h);
    nux_delete(&c);
}

// A piece whose unit tangent runs along the direction at any of its knots.
bool nuxiproj_along(NUX_SPLINE *bs, const double *dir)
{
    for (NUX_CNODE *n = bs->node0; n; n = n->next) {
        double T[3];
        if (nux_eval1_t(*n->t, bs, T) >= 0) {
            // dir must have unit length, which the caller sees to, so the dot product is the
            // cosine of the angle. Within 1e-12 of 1 means about 1.4e-6 radians, and the absolute
            // value catches the opposite direction too.
            const double dot = T[0] * dir[0] + T[1] * dir[1] + T[2] * dir[2];
            // One such knot rejects the whole piece, because sweeping a curve along its own
            // tangent gives a surface with no normal there.
            if (std::fabs(std::fabs(dot) - 1.0) <= 1e-12)
                return true;
        }
        if (n == bs->noden)
            break;
    }
    return false;
}

// Extrudes the piece along dir and intersects the target with the
// extrusion: target-side p-curves and 3D curves into the lists.
void nuxiproj_through(void *target, NUX_SPLINE *piece, const double *dir, double length, NUX_LIST **pc,
                      NUX_LIST **c3)
{
    double len = length;
    // Exactly 0 asks for a reach derived from the boxes of piece and target. If either box is
    // missing the length stays 0.
    if (len == 0.0) {
        nux_mmbox *a = nux_box(piece), *b = nux_box(target);
        len = a && b ? std::sqrt(nux_box_Xgd2(a, b, 3)) : 0.0;
    }
    double d[3] = {dir[0], dir[1], dir[2]};
    NUX_SURFACE *ext = nullptr;
    // A failed extrusion adds nothing and is not reported; the caller notices it only if a list
    // stays unmade.
    if (NUXI_extrudeCurve(piece, d, len, &ext) != 0 || !ext)
        return;
    NUX_LIST *uvT = nullptr, *uvE = nullptr, *xyz = nullptr;
    if (NUXI_intersectSurfaceWithSurface(target, ext, &uvT, &uvE, &xyz) == 0) {
        if (pc)
            nuxiproj_take_all(&uvT, pc);
        else
            nuxiproj_drop(&uvT);
        if (c3)
            nuxiproj_take_all(&xyz, c3);
        else
            nuxiproj_drop(&xyz);
    }
    // Lists moved or dropped above are null by now, so these calls do nothing for them. They
    // matter when the intersection failed after making lists, and for the extrusion-side p-curves,
    // which are never handed out.
    nuxiproj_drop(&uvT);
    nuxiproj_drop(&xyz);
    nuxiproj_drop(&uvE);
    nux_delete(&ext);
}

// Joins a list's touching members; 0, -2 never made, -3 empty (deleted).
int nuxiproj_finish(NUX_LIST **l)
{
    if (!*l)
        return -2;
    if ((*l)->length == 0) {
        nux_delete(l);
        return -3;
    }
    if ((*l)->length > 1)
        NUXI_joinCurveList(l, -1, 0);
    return 0;
}

} // namespace

// The spline is copied and split at its corners, then turned into trimming edges on the surface or
// on each face of the ring. Copies of their p-curves and 3D curves are collected, and the edges
// are freed before the lists are joined.
int NUXI_projectCurveNormal(void *target, NUX_SPLINE *spline, NUX_LIST **pcurves, NUX_LIST **curves)
{
    if (pcurves)
        *pcurves = nullptr;
    if (curves)
        *curves = nullptr;
    if (!target || !spline)
        return -1;
    const int id = nux_id_object(target);
    if (id != NUX_SURFACE_ID && id != NUX_FACE_ID)
        return -2;
    double tol = 0.0;
    NUXI_getFittingTolerance(&tol);
    NUX_CURVE *c = nux_crv_bs(static_cast<NUX_SPLINE *>(nux_copy(spline)));
    nux_crv_split_bs_G1(c);
    // Made up front, so a wanted list exists even when nothing lands on a face ring; the caller
    // then gets empty lists and 0.
    NUX_LIST *lp = pcurves ? nuxiproj_new_list() : nullptr, *lc = curves ? nuxiproj_new_list() : nullptr;
    std::vector<NUX_TEDL *> results;
    int err = 0;
    if (id == NUX_SURFACE_ID) {
        // The temporary face owns its surface and is deleted below, so it gets a copy and not the
        // caller's.
        NUX_FACE *f = nux_face_srf(nux_copy(target));
        NUX_TEDL *r = f ? nux_tedls_from_splines_of_crv(f, c, tol, 0, &err) : nullptr;
        if (r)
            results.push_back(r);
        nux_delete(&f);
    } else {
        NUX_FACE *first = static_cast<NUX_FACE *>(target);
        // The ring walk stops at the first error. An error number counts only when the face gave
        // no edges.
        for (NUX_FACE *f = first; f && !err; f = f->next == first ? nullptr : f->next) {
            int e = 0;
            NUX_TEDL *r = nux_tedls_from_splines_of_crv(f, c, tol, 1, &e);
            if (r)
                results.push_back(r);
            else if (e)
                err = e;
        }
    }
    nux_delete(&c);
    // Runs after an error too, since the edges already gathered still have to be freed.
    for (NUX_TEDL *r : results) {
        for (NUX_TEDL *x = r; x; x = x->next == r ? nullptr : x->next) {
            NUX_TEDGE *te = x->te;
            if (!te)
                continue;
            // A p-curve may be a spline, which is copied, or a curve, which is turned into a new
            // spline; the edge keeps its own either way.
            if (lp && te->pedge)
                nuxiproj_append(&lp, nux_id_object(te->pedge) == NUX_SPLINE_ID
                                         ? static_cast<NUX_SPLINE *>(nux_copy(te->pedge))
                                         : nux_bs_crv(static_cast<NUX_CURVE *>(te->pedge)));
            // The 3D curve may be held by this edge or by its twin.
            void *e3 = te->edge ? te->edge : (te->twin ? te->twin->edge : nullptr);
            if (lc && e3)
                nuxiproj_append(&lc, nux_id_object(e3) == NUX_SPLINE_ID ? static_cast<NUX_SPLINE *>(nux_copy(e3))
                                                                       : nux_bs_crv(static_cast<NUX_CURVE *>(e3)));
        }
        NUX_TEDL *rr = r;
        nux_db_tedl(&rr);
    }
    if (err) {
        nuxiproj_drop(&lp);
        nuxiproj_drop(&lc);
        return -1;
    }
    // Only a bare surface reports an empty result as -2.
    if (id == NUX_SURFACE_ID && (!lp || lp->length == 0) && (!lc || lc->length == 0)) {
        nuxiproj_drop(&lp);
        nuxiproj_drop(&lc);
        return -2;
    }
    if (lp && lp->length > 1)
        NUXI_joinCurveList(&lp, -1, 0);
    if (lc && lc->length > 1)
        NUXI_joinCurveList(&lc, -1, 0);
    if (pcurves)
        *pcurves = lp;
    if (curves)
        *curves = lc;
    return 0;
}

// Stretches on the surface are pulled back directly; the others are extruded and intersected. Each
// wanted list then goes through nuxiproj_finish, and one failing list discards both.
int NUXI_projectCurveVector(void *target, NUX_SPLINE *spline, double length, double *direction, int bothWays,
                            NUX_LIST **pcurves, NUX_LIST **curves)
{
    if (pcurves)
        *pcurves = nullptr;
    if (curves)
        *curves = nullptr;
    NUX_SURFACE *srf = nuxiproj_surface(target);
    if (!srf || !spline || !direction || !spline->node0 || !spline->noden)
        return -1;
    const double n = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                               direction[2] * direction[2]);
    // Refuses a zero vector and, through the negation, NaN. The caller's direction is still
    // unchanged at this point.
    if (!(n > 0.0))
        return -1;
    double tol = 0.0;
    NUXI_getFittingTolerance(&tol);
    std::vector<NUX_SPLINE *> on, off;
    nuxiproj_split(spline, srf, tol, on, off);
    NUX_LIST *lp = nullptr, *lc = nullptr;
    for (NUX_SPLINE *p : on) {
        if (pcurves) {
            NUX_SPLINE *uv = nullptr;
            // A failed pullback loses just the p-curve; the 3D piece is still kept, so the two
            // lists need not have the same length.
            if (rma_pullback_poles(target, p, *p->node0->t, nullptr, nullptr, *p->noden->t, nullptr, nullptr, tol, 10,
                             &uv) >= 0 &&
                uv)
                nuxiproj_append(&lp, uv);
            else
                nux_delete(&uv);
        }
        // The list takes the piece over, otherwise it is freed here. This has to follow the
        // pullback, which reads it.
        if (curves)
            nuxiproj_append(&lc, p);
        else
            nux_delete(&p);
    }
    // nuxiproj_along needs a unit vector. The caller's array changes too: (0, 0, 4) comes back as
    // (0, 0, 1).
    for (int k = 0; k < 3; ++k)
        direction[k] /= n;
    for (NUX_SPLINE *p : off) {
        if (!nuxiproj_along(p, direction)) {
            nuxiproj_through(target, p, direction, length, pcurves ? &lp : nullptr, curves ? &lc : nullptr);
            if (bothWays) {
                const double back[3] = {-direction[0], -direction[1], -direction[2]};
                nuxiproj_through(target, p, back, length, pcurves ? &lp : nullptr, curves ? &lc : nullptr);
            }
        }
        nux_delete(&p);
    }
    int rc = 0;
    if (pcurves) {
        const int r = nuxiproj_finish(&lp);
        rc = r ? r : rc;
    }
    if (curves) {
        const int r = nuxiproj_finish(&lc);
        // The p-curve list's code wins when both lists fail.
        rc = rc ? rc : r;
    }
    if (rc) {
        nuxiproj_drop(&lp);
        nuxiproj_drop(&lc);
        return rc;
    }
    if (pcurves)
        *pcurves = lp;
    if (curves)
        *curves = lc;
    return 0;
}
