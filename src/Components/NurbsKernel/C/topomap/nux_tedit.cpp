// Trimming edits of one face. Divisions work on copies and replace the
// edge's curves only once every piece exists, so a failure leaves the
// edge as it was.
#include "NurbsKernel/C/topomap/nux_tedit.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_uvcrv.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/surfaces/nux_srfsub.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "NurbsKernel/C/topology/nux_tespre.h"
#include "NurbsKernel/C/topomap/nux_bsxbi.h"
#include "NurbsKernel/C/topomap/nux_tmapbs.h"
#include "NurbsKernel/C/topology/nux_topnav.h"
#include "NurbsKernel/C/topomap/nux_chdsrf.h"
#include "NurbsKernel/C/topomap/nux_uvxyz.h"

namespace {

// Callers rely on this one check: a null face, a face with no surface and a surface object of some
// other kind all come back as null, so the result needs no further test before use.
NUX_SURFACE *tedit_surface(NUX_FACE *face)
{
    return face && face->srf && nux_id_object(face->srf) == NUX_SURFACE_ID
               ? static_cast<NUX_SURFACE *>(face->srf)
               : nullptr;
}

// Every spline is visited, but just the first one sticks. It takes a single spline as well as a
// curve, and null comes back when nothing was visited.
NUX_SPLINE *tedit_first_bs(void *obj)
{
    NUX_SPLINE *r = nullptr;
    nuxtmap::each_bs(obj, [&](NUX_SPLINE *s) {
        if (!r)
            r = s;
    });
    return r;
}

NUX_SPLINE *tedit_last_bs(void *obj)
{
    NUX_SPLINE *r = nullptr;
    nuxtmap::each_bs(obj, [&](NUX_SPLINE *s) { r = s; });
    return r;
}

// Relies on the node list ending in null. Edges and loops may be rings, nodes may not, or this
// walk would not end.
NUX_CNODE *tedit_last_node(NUX_SPLINE *bs)
{
    NUX_CNODE *n = bs ? bs->node0 : nullptr;
    while (n && n->next)
        n = n->next;
    return n;
}

// Boxes and cached data of a curve or spline after its points moved.
void tedit_points_moved(void *obj)
{
    nuxtmap::each_bs(obj, [](NUX_SPLINE *s) { nux_bs_changed(s, NUX_CHG_BOX | NUX_CHG_DERIVED); });
    // A curve has a box of its own besides those of its splines, so it has to be dropped
    // separately.
    if (obj && nux_id_object(obj) == NUX_CURVE_ID)
        nux_boxdel(obj);
}

// Sets the (u, v) of a control point, weighted as the spline stores it.
void tedit_set_uv(NUX_SPLINE *bs, NUX_CNODE *n, const double *uv)
{
    if (!bs || !n || !n->Pw || bs->dim < 2)
        return;
    // With rat -1 the weight sits after the coordinates and the coordinates are stored multiplied
    // by it. For weight 2, uv (0.25, 0.5) is written as (0.5, 1.0). The weight itself stays as it
    // was, so the point moves without changing its pull on the curve.
    const double w = bs->rat == -1 ? n->Pw[bs->dim] : 1.0;
    n->Pw[0] = uv[0] * w;
    n->Pw[1] = uv[1] * w;
}

// Takes the pointer by value: the caller's variable keeps its old address after the call, so it
// may still be compared with null but not followed. Null is accepted.
void tedit_del(void *obj)
{
    if (obj)
        nux_delete(&obj);
}

// Unlinks a boundary from whatever ring it sits in.
void tedit_unlink_bnd(NUX_BOUNDARY *b)
{
    if (b->next && b->next != b) {
        b->next->prev = b->prev;
        b->prev->next = b->next;
    }
    // A loop out of any ring points at itself, which makes a second unlink do nothing.
    b->next = b->prev = b;
}

// b takes old's place in old's ring; old is cut loose.
void tedit_replace_bnd(NUX_BOUNDARY *old, NUX_BOUNDARY *b)
{
    // b has to leave its former ring first, or its neighbours there would go on pointing at it. If
    // old stands alone, b simply stays the ring of one that this call leaves.
    tedit_unlink_bnd(b);
    if (old->next && old->next != old) {
        b->next = old->next;
        b->prev = old->prev;
        old->prev->next = b;
        old->next->prev = b;
    }
    old->next = old->prev = old;
}

// Box of a loop's pedges, unclamped (a plane may grow to cover it).
bool tedit_pedge_box(NUX_BOUNDARY *b, double *mn, double *mx)
{
    // Reports whether at least one pedge gave a box. On false, mn and mx have not been written and
    // must not be read.
    bool any = false;
    NUX_TEDGE *te = b->te0;
    while (te) {
        double lo[3], hi[3];
        if (te->pedge && nux_box_get(te->pedge, lo, hi) == 0) {
            for (int i = 0; i < 2; ++i) {
                // The first box sets the limits and later ones widen them, so the caller need not
                // initialise mn and mx.
                mn[i] = any ? std::fmin(mn[i], lo[i]) : lo[i];
                mx[i] = any ? std::fmax(mx[i], hi[i]) : hi[i];
            }
            any = true;
        }
        te = te->next;
        // Edges may form an open list, ending in null, or a ring, ending back at te0; both checks
        // are needed.
        if (te == b->te0)
            break;
    }
    return any;
}

// Calls f on each edge of each loop, the outer loop first. The face must not be null; a face
// without an outer loop gives no calls.
template <class F> void tedit_each_te(NUX_FACE *face, F f)
{
    NUX_BOUNDARY *b = face->ob;
    while (b) {
        NUX_TEDGE *te = b->te0;
        while (te) {
            // The successor is read before f runs, so f may alter te's own links without derailing
            // the walk.
            NUX_TEDGE *nx = te->next;
            f(te);
            if (!nx || nx == b->te0)
                break;
            te = nx;
        }
        b = b->next;
        if (b == face->ob)
            break;
    }
}

// A loop shared with a neighbour: one of its edges has a twin on another
// face (the seam twins of a closed surface are the face's own).
bool tedit_has_twins(NUX_FACE *face, NUX_BOUNDARY *b)
{
    int flag = 0;
    if (nux_q_bnd_has_neigh(b, &flag) <= 0)
        return false;
    bool shared = false;
    NUX_TEDGE *te = b->te0;
    while (te && !shared) {
        // A twin on the same face does not count, so a closed surface's seam does not block
        // replacing its loop.
        shared = te->twin && nux_face_of_te(te->twin) != face;
        te = te->next;
        if (te == b->te0)
            break;
    }
    return shared;
}

// ---- Re-parameterising a face ----

// One spline of a 3D curve: its old and new parameter range.
struct TeditPiece {
    // The new ranges abut: s1 of one piece is s0 of the next, which keeps the mapping continuous
    // across joints.
    double t0, t1, s0, s1;
};

// Linear within each piece. The last piece starting at or before t is used, and values outside the
// whole range are extended from the piece at that end. With pieces 0..1 to 0..4 and 1..2 to 4..6,
// t = 1.5 gives 4 + 2 * 0.5 = 5, and t = -0.5 gives -2.
double tedit_piece_map(const std::vector<TeditPiece> &pc, double t)
{
    if (pc.empty())
        return t;
    const TeditPiece *p = &pc.front();
    for (const TeditPiece &q : pc)
        if (t >= q.t0)
            p = &q;
    // A piece of zero length would divide by zero; it maps to its start.
    if (p->t1 == p->t0)
        return p->s0;
    return p->s0 + (p->s1 - p->s0) * (t - p->t0) / (p->t1 - p->t0);
}

// The 3D curve re-parameterised spline by spline by chord length from its
// first knot; the old and new range of each spline.
std::vector<TeditPiece> tedit_chord_reparam(void *E)
{
    // Works in two passes. The first measures and records every range, the second writes the new
    // ones. An empty result therefore means the curve was left untouched, and tedit_follow then
    // leaves the pedges alone too.
    std::vector<TeditPiece> pc;
    double s = 0.0;
    bool first = true;
    nuxtmap::each_bs(E, [&](NUX_SPLINE *bs) {
        if (!bs->node0 || !bs->noden)
            return;
        const double t0 = *bs->node0->t, t1 = *bs->noden->t;
        // The curve keeps its starting parameter; what follows is shifted by the lengths summed so
        // far. Splines on 0..1 and 1..2 with chord lengths 4 and 2 end up on 0..4 and 4..6.
        if (first)
            s = t0;
        first = false;
        double L = nux_d_chd_bs(bs);
        if (!(L > NUX_tol_knot))
            L = t1 - t0; // a point piece keeps its length
        pc.push_back({t0, t1, s, s + L});
        s += L;
    });
    // Written as a negated comparison so that a range that is not a number is refused along with
    // an empty or reversed one.
    for (const TeditPiece &p : pc)
        if (!(p.t1 - p.t0 > 0.0))
            return {};
    size_t i = 0;
    nuxtmap::each_bs(E, [&](NUX_SPLINE *bs) {
        if (i < pc.size() && bs->node0 && bs->noden)
            nux_bs_chv_ln(bs, pc[i].s0, pc[i].s1);
        ++i;
    });
    if (nux_id_object(E) == NUX_CURVE_ID)
        nux_boxdel(E);
    return pc;
}

// A pedge follows its 3D curve's new parameters: each spline mapped onto
// the image of its range (through -t with revedge).
void tedit_follow(NUX_TEDGE *te, const std::vector<TeditPiece> &pc)
{
    if (!te || !te->pedge || pc.empty())
        return;
    // A reversed pedge runs through the negated parameters of its 3D curve, so values are negated
    // before the lookup and again after it. If 0..1 became 0..4, a reversed pedge on -1..-0.25
    // gets a = -4 and b = -1, still increasing.
    const double sg = te->revedge ? -1.0 : 1.0;
    nuxtmap::each_bs(te->pedge, [&](NUX_SPLINE *bs) {
        if (!bs->node0 || !bs->noden)
            return;
        const double p0 = *bs->node0->t, p1 = *bs->noden->t;
        const double a = sg * tedit_piece_map(pc, sg * p0), b = sg * tedit_piece_map(pc, sg * p1);
        // A range that would come out empty or reversed is not applied; that spline keeps its
        // parameters.
        if (b > a)
            nux_bs_chv_ln(bs, a, b);
    });
    if (nux_id_object(te->pedge) == NUX_CURVE_ID)
        nux_boxdel(te->pedge);
}

// One degree-1 non-rational 2D span: its end (u, v) values.
bool tedit_line_span(void *pe, double *a, double *b)
{
    NUX_SPLINE *bs = tedit_first_bs(pe);
    // First and last spline being the same one means there is exactly one. Being non-rational lets
    // the control points be read directly as (u, v), and with one span of degree 1 they are the
    // two ends.
    if (!bs || bs != tedit_last_bs(pe) || bs->m != 1 || bs->rat != 0 || bs->dim != 2 || bs->n != 1)
        return false;
    NUX_CNODE *l = tedit_last_node(bs);
    if (!bs->node0 || !bs->node0->Pw || !l || !l->Pw)
        return false;
    a[0] = bs->node0->Pw[0];
    a[1] = bs->node0->Pw[1];
    b[0] = l->Pw[0];
    b[1] = l->Pw[1];
    return true;
}

// ---- Dividing ----

// The first piece of obj before t (a new object) with obj keeping the
// rest; null when t does not split it.
void *tedit_split(void *obj, double t)
{
    void *f = nux_divide1(obj, t);
    // Getting obj itself back means no split took place. Turning that into null gives callers a
    // single test, and obj remains theirs to delete.
    return f == obj ? nullptr : f;
}

void tedit_clear_gcon(NUX_TEDGE *te)
{
    // -1 is also what new edges are given when no value is known, so a value found for the whole
    // edge is not carried over to its parts.
    if (te)
        te->gcon = -1;
}

void tedit_drop_box(NUX_TEDGE *te)
{
    // The loop's box depends on its edges and goes stale when one is divided. An edge outside any
    // loop has none to drop.
    if (te && te->owner)
        nux_boxdel(te->owner);
}

} // namespace

extern "C" {

// Cuts crv and pcrv together into one edge per spline of crv, chains the edges and closes them
// into a loop owned by face. The inputs are copied and stay the caller's. Both curves must share
// one parameterisation, as pcrv is cut at the end knots of crv's splines. *fail is written on
// failure and left alone on success, so it must be set to 0 beforehand. The loop is not yet
// inserted in the face.
NUX_BOUNDARY *nux_bnd_crv_pcrv(NUX_FACE *face, NUX_CURVE *crv, NUX_CURVE *pcrv, double tol, double ptol,
                               int *fail)
{
    NUX_SURFACE *srf = tedit_surface(face);
    const bool ok = srf && crv && pcrv && nux_id_object(crv) == NUX_CURVE_ID &&
                    nux_id_object(pcrv) == NUX_CURVE_ID && nux_get_form_crv(crv) >= 0 &&
                    nux_get_form_crv(pcrv) >= 0 && crv->bs0 &&
                    pcrv->bs0 && crv->nbs > 0 && pcrv->nbs > 0;
    if (!ok) {
        if (fail)
            *fail = 1;
        return nullptr;
    }
    void *c3 = nux_copy(crv), *c2 = nux_copy(pcrv);
    NUX_TEDGE *first = nullptr, *last = nullptr;
    bool bad = !c3 || !c2;
    while (!bad && c3) {
        NUX_SPLINE *bs = static_cast<NUX_CURVE *>(c3)->bs0;
        void *p3 = nullptr, *p2 = nullptr;
        // Each round takes the first spline off the front, so with splines ending at 1, 2 and 3
        // the cuts fall at 1 and 2 and the third round takes the remainder uncut.
        if (static_cast<NUX_CURVE *>(c3)->nbs <= 1 || !bs || !bs->noden) {
            // The last piece takes what is left of both.
            p3 = c3;
            p2 = c2;
            // Both pieces now belong to the edge about to be built; clearing the pointers keeps
            // the clean-up after the loop from deleting them again.
            c3 = c2 = nullptr;
        } else {
            const double t = *bs->noden->t;
            p3 = tedit_split(c3, t);
            p2 = p3 ? tedit_split(c2, t) : nullptr;
            // A 2D curve that does not split at t leaves p3 already cut off and owned by nobody,
            // so it is deleted here. The remainders in c3 and c2 are freed after the loop.
            if (!p3 || !p2) {
                tedit_del(p3);
                tedit_del(p2);
                bad = true;
                break;
            }
        }
        // Passing last as the predecessor is what chains the edges in curve order.
        NUX_TEDGE *te = nux_bld_te(nullptr, last, nullptr, p3, tol, 0, -1, 0, p2, ptol, nullptr);
        if (!te) {
            tedit_del(p3);
            tedit_del(p2);
            bad = true;
            break;
        }
        if (!first)
            first = te;
        last = te;
    }
    tedit_del(c3);
    tedit_del(c2);
    int st = 0;
    if (!bad && first) {
        nux_tes_pre_bnd(first, last, srf, &st);
        if (st == 0) {
            NUX_BOUNDARY *b = nux_bld_bnd(nullptr, nullptr, face, 0, first);
            if (b)
                return b;
        }
    }
    // Reached with edges but no loop: the whole chain goes, along with the curves handed to it.
    if (first)
        nux_db_te_l(&first);
    if (fail)
        *fail = 1;
    return nullptr;
}

// Makes bnd the face's outer loop and deletes the previous one. Returns 0 on success; 3 for a null
// argument; 1 if the present outer loop is shared with another face or the type test fails; 2 if
// bnd is not oriented as an outer loop. On a nonzero result the face is unchanged and bnd still
// belongs to the caller, who may reverse its curves and try again, as tedit_loop does.
int nux_face_ob_bseg(NUX_FACE *face, NUX_BOUNDARY *bnd)
{
    if (!face || !bnd)
        return 3;
    if (face->ob && tedit_has_twins(face, face->ob))
        return 1;
    NUX_FACE *keep = bnd->owner;
    bnd->owner = face; // the orientation test reads the face's surface
    const int type = nux_q_bnd_type(bnd);
    if (type != 0) {
        // The owner was changed just for the test, so a refused loop gets its former one back.
        bnd->owner = keep;
        return type < 0 ? 1 : 2;
    }
    bnd->btype = 0;
    NUX_BOUNDARY *old = face->ob;
    if (old && old != bnd) {
        // bnd steps into old's position, which keeps the inner loops in the ring. Old is then cut
        // from ring and face before deletion, so that it has no links left to either.
        tedit_replace_bnd(old, bnd);
        old->owner = nullptr;
        face->ob = bnd;
        nux_db_bnd(&old);
    } else {
        tedit_unlink_bnd(bnd);
        face->ob = bnd;
    }
    nux_boxdel(bnd);
    nux_boxdel(face);
    NUX_SURFACE *srf = tedit_surface(face);
    double mn[2], mx[2];
    // On a plane the surface is rebuilt from the box of the loop's pedges, so that it covers a
    // loop reaching past its former range.
    if (srf && nux_get_srf_type(srf) == 1 && tedit_pedge_box(bnd, mn, mx))
        nux_srf_pln_rebld(srf, mn, mx);
    return 0;
}

// Adds bnd as an inner loop. An outer loop must already exist, as the ring hangs from it. The
// codes match nux_face_ob_bseg, except that 3 also covers a missing outer loop or bnd being that
// loop itself. A refused loop stays with the caller.
int nux_face_ib_bseg(NUX_FACE *face, NUX_BOUNDARY *bnd)
{
    if (!face || !bnd || !face->ob || bnd == face->ob)
        return 3;
    NUX_FACE *keep = bnd->owner;
    bnd->owner = face;
    const int type = nux_q_bnd_type(bnd);
    // Type 1 is an inner orientation; an outer one gives 2, which tells the caller that reversing
    // may help.
    if (type != 1) {
        bnd->owner = keep;
        return type < 0 ? 1 : 2;
    }
    bnd->btype = 1;
    tedit_unlink_bnd(bnd);
    NUX_BOUNDARY *ob = face->ob;
    bnd->next = ob;
    // The new loop goes in just before ob, which is the end of the ring. An outer loop with no
    // prev yet counts as its own predecessor, so the two then point at each other both ways.
    // ob->prev has to be read here, before it is overwritten below.
    bnd->prev = ob->prev ? ob->prev : ob;
    bnd->prev->next = bnd;
    ob->prev = bnd;
    nux_boxdel(bnd);
    return 0;
}

// Puts the surface's natural boundary back as outer loop. *err is 0 on success, 2 if the present
// loop is shared with another face, and 1 for anything else that prevents it. Inner loops stay in
// the ring.
void nux_face_ob_del(NUX_FACE *face, int *err)
{
    int e = 0;
    NUX_SURFACE *srf = tedit_surface(face);
    if (!face || !face->ob || face->ob->owner != face || !srf)
        e = 1;
    else if (tedit_has_twins(face, face->ob))
        e = 2;
    else {
        // Built before the old loop is touched, so a failure here leaves the face with the loop it
        // had.
        NUX_BOUNDARY *nat = nux_bld_srf_bnd(srf, 1);
        if (!nat)
            e = 1;
        else {
            NUX_BOUNDARY *old = face->ob;
            nat->owner = face;
            nat->btype = 0;
            tedit_replace_bnd(old, nat);
            old->owner = nullptr;
            face->ob = nat;
            nux_db_bnd(&old);
            nux_boxdel(face);
        }
    }
    if (err)
        *err = e;
}

} // extern "C"

namespace {

// The copy of a parameter-space curve as a 2D curve, or null.
NUX_CURVE *tedit_uv_copy(void *c)
{
    if (!c)
        return nullptr;
    NUX_CURVE *r = nullptr;
    if (nux_id_object(c) == NUX_CURVE_ID)
        r = static_cast<NUX_CURVE *>(nux_copy(c));
    else if (nux_id_object(c) == NUX_SPLINE_ID) {
        NUX_SPLINE *s = static_cast<NUX_SPLINE *>(nux_copy(c));
        // The new curve takes over the copied spline. If it cannot be made, the copy still has no
        // owner and is deleted below.
        r = s ? nux_crv_bs(s) : nullptr;
        if (!r)
            tedit_del(s);
    }
    if (r && r->dim > 2)
        nux_crv_dim_down(r, 2);
    // Catches curves of fewer than two dimensions and any whose reduction did not work, so callers
    // can count on exactly (u, v).
    if (r && r->dim != 2)
        tedit_del(r), r = nullptr;
    return r;
}

// One loop of a face from a parameter-space curve: built, inserted, and on
// a wrong orientation reversed and inserted again. 0, or the error code.
int tedit_loop(NUX_FACE *face, NUX_SURFACE *srf, void *c, bool outer, double tol, double ptol, int *err)
{
    NUX_CURVE *uv = tedit_uv_copy(c);
    if (!uv)
        return outer ? 2 : 4;
    int flag = 0;
    NUX_CURVE *xyz = nux_crv_srf_xyz_uv(srf, uv, tol, &flag);
    // Recorded for the caller but not a reason to stop: the loop is still built if the 3D curve
    // exists.
    if (flag == 1)
        *err = 1;
    int code = 0;
    // At most two tries: as given, then reversed. nux_bnd_crv_pcrv copies its inputs, which is why
    // xyz and uv can be used again. If the first insertion returns 2 and the second 0, the final
    // code is 0; two refusals leave 3.
    for (int pass = 0; pass < 2; ++pass) {
        int fail = 0;
        NUX_BOUNDARY *b = xyz ? nux_bnd_crv_pcrv(face, xyz, uv, tol, ptol, &fail) : nullptr;
        if (!b) {
            code = outer ? 2 : 4;
            break;
        }
        const int r = outer ? nux_face_ob_bseg(face, b) : nux_face_ib_bseg(face, b);
        if (r == 0) {
            code = 0;
            break;
        }
        // The face did not take the loop, so it is deleted here before another is built.
        nux_db_bnd(&b);
        code = 3;
        // Reversal can cure a wrong orientation, code 2, and nothing else, so other refusals end
        // the tries.
        if (r != 2)
            break;
        // Both curves are turned together, since they are later cut at common parameters.
        nux_crv_rev_dir(xyz);
        nux_crv_rev_dir(uv);
    }
    tedit_del(xyz);
    tedit_del(uv);
    return code;
}

} // namespace

extern "C" {

// Makes a face on srf, with curves[0] as outer loop and the others as inner loops. A loop that
// fails does not stop the rest: the face is returned all the same, and *err holds the latest code
// recorded. A null result comes with *err 0, so test the pointer as well. With n 0 or curves[0]
// null, the outer loop made by nux_face_srf stays.
NUX_FACE *nux_face_crv_uv_arr_t(NUX_SURFACE *srf, int n, void **curves, double tol, double ptol, int subtrim,
                                int *err)
{
    int e = 0;
    if (err)
        *err = 0;
    if (!srf || !curves)
        return nullptr;
    NUX_FACE *face = nux_face_srf(srf);
    if (!face)
        return nullptr;
    if (n > 0) {
        NUX_SURFACE *fs = tedit_surface(face);
        if (curves[0]) {
            const int r = tedit_loop(face, fs, curves[0], true, tol, ptol, &e);
            if (r)
                e = r;
        }
        // Each inner loop is inserted just before the outer one, so going backwards leaves
        // curves[1] nearest to it. For n = 4 the ring reads outer, 3, 2, 1 along next, or 1, 2, 3
        // along prev.
        for (int i = n - 1; i >= 1; --i) {
            if (!curves[i])
                continue;
            const int r = tedit_loop(face, fs, curves[i], false, tol, ptol, &e);
            if (r)
                e = r;
        }
        if (subtrim)
            nux_face_sub_trim(face);
    }
    if (err)
        *err = e;
    return face;
}

// Cuts the surface down to the outer loop's box and, after a strong cut, re-parameterises both
// directions by chord length. Returns 1 just for the re-parameterisation; with 0 the surface may
// still have been cut.
int nux_face_sub_trim(NUX_FACE *face)
{
    NUX_SURFACE *srf = tedit_surface(face);
    double d0[4];
    if (!srf || !face->ob || nux_domain(srf, d0) != 0)
        return 0;
    // Dropped first so that the box read below reflects the loop as it is now.
    nux_boxdel(face->ob);
    double mn[2], mx[2];
    if (nux_box_get(face->ob, mn, mx) != 0)
        return 0;
    nux_srf_sub_trim(mn, mx, srf);
    double d1[4];
    if (nux_domain(srf, d1) != 0)
        return 0;
    // The domain is ordered u low, v low, u high, v high. A direction counts as shrunk below half
    // its former range: 0..10 cut to 2..6 does, cut to 2..8 does not. One such direction is enough
    // to rescale both.
    const bool shrunk_u = d1[2] - d1[0] < 0.5 * (d0[2] - d0[0]);
    const bool shrunk_v = d1[3] - d1[1] < 0.5 * (d0[3] - d0[1]);
    if (!shrunk_u && !shrunk_v)
        return 0;
    const double cu = nux_d_chd_srf(srf, 0, 4), cv = nux_d_chd_srf(srf, 1, 4);
    nux_face_chv_ln(face, 0.0, cu, 0);
    nux_face_chv_ln(face, 0.0, cv, 1);
    return 1;
}

// Cuts the surface near the outer loop's box, with each direction treated by its own flag. Unlike
// nux_face_sub_trim, it leaves the parameterisation alone.
void nux_face_sub_trim_natural(NUX_FACE *face, int widen_u, int widen_v)
{
    NUX_SURFACE *srf = tedit_surface(face);
    if (!srf || !face->ob)
        return;
    nux_boxdel(face->ob);
    double mn[2], mx[2];
    if (nux_box_get(face->ob, mn, mx) != 0)
        return;
    const int widen[2] = {widen_u, widen_v};
    for (int d = 0; d < 2; ++d) {
        if (widen[d]) {
            // Two percent of the box's width on each side: 0..10 becomes -0.2..10.2.
            const double w = 0.02 * (mx[d] - mn[d]);
            mn[d] -= w;
            mx[d] += w;
        } else {
            // Without widening, the limits move outwards to knots of the surface.
            mn[d] = nux_adjust_trim_srf_knot_down(srf, mn[d], d);
            mx[d] = nux_adjust_trim_srf_knot_up(srf, mx[d], d);
        }
    }
    nux_srf_sub_trim(mn, mx, srf);
}

// Maps one parameter direction of the face linearly onto a..b, dir 0 being u and anything else v.
// The surface goes first, then the pedges' control points, and last the 3D curves get chord-length
// parameters that their pedges follow. Returns 1 when done, and 0 if the range is unusable or the
// surface refuses, in which case the pedges have not been touched.
int nux_face_chv_ln(NUX_FACE *face, double a, double b, int dir)
{
    NUX_SURFACE *srf = tedit_surface(face);
    double dom[4];
    if (!srf || nux_domain(srf, dom) != 0)
        return 0;
    const int k = dir ? 1 : 0;
    const double l = dom[k], h = dom[k + 2];
    // Test the range before anything changes.
    if (!(h - l >= NUX_tol_knot) || !(b > a))
        return 0;
    if ((dir ? nux_srf_chv_lnv(srf, a, b) : nux_srf_chv_lnu(srf, a, b)) == 0)
        return 0;
    const double f = (b - a) / (h - l);
    std::vector<void *> done;
    tedit_each_te(face, [&](NUX_TEDGE *te) {
        void *E = nux_edge_of_te(te);
        double p0[2], p1[2];
        bool to_ab = false;
        // Read before the points move. An edge without a 3D curve has nothing to take its
        // parameters from, so a straight pedge running along the changed direction gets the new
        // range itself.
        if (!E && tedit_line_span(te->pedge, p0, p1)) {
            const bool const_u = std::fabs(p0[0] - p1[0]) < NUX_tol_knot;
            const bool const_v = std::fabs(p0[1] - p1[1]) < NUX_tol_knot;
            to_ab = (const_u && dir == 1) || (const_v && dir == 0);
        }
        nuxtmap::each_bs(te->pedge, [&](NUX_SPLINE *bs) {
            if (bs->dim < 2)
                return;
            for (NUX_CNODE *n = bs->node0; n && n->Pw; n = n->next) {
                const double w = bs->rat == -1 ? n->Pw[bs->dim] : 1.0;
                // The linear map applied to weighted coordinates, hence w on both a and l. Mapping
                // 2..6 onto 0..8 gives f = 2; a stored 6 with weight 2 is u = 3 and becomes 0 + 2
                // * (6 - 4) = 4, that is u = 2.
                n->Pw[k] = a * w + f * (n->Pw[k] - l * w);
            }
        });
        tedit_points_moved(te->pedge);
        // A reversed pedge takes the negated range, with the ends swapped so that it still
        // increases.
        if (to_ab)
            nuxtmap::chv_ln(te->pedge, te->revedge ? -b : a, te->revedge ? -a : b);
        if (E) {
            bool seen = false;
            // On a seam the same 3D curve turns up from both of its edges. It is re-parameterised
            // once, since both pedges are updated at that time.
            for (void *d : done)
                seen = seen || d == E;
            if (!seen) {
                done.push_back(E);
                const std::vector<TeditPiece> pc = tedit_chord_reparam(E);
                tedit_follow(te, pc);
                // The twin may lie on a neighbouring face. Its pedge refers to the same 3D curve,
                // so it would lose its match if it did not follow.
                tedit_follow(te->twin, pc);
            }
        }
    });
    NUX_BOUNDARY *bd = face->ob;
    while (bd) {
        nux_boxdel(bd);
        bd = bd->next;
        if (bd == face->ob)
            break;
    }
    nux_boxdel(face);
    return 1;
}

// Divides te at parameter t of its 3D curve. te must hold that curve itself. te->twin is not
// looked at here; nux_te_divide is the one that divides both sides. *err is 0 on success, and
// otherwise te keeps the curves it had.
void nux_te_div_cof(double t, NUX_TEDGE *te, int *err)
{
    int e = 1;
    if (err)
        *err = 1;
    if (!te || !te->edge || !te->pedge)
        return;
    const double pt = te->revedge ? -t : t;
    int st = 0;
    const int g = nux_gcon_of_te(te, &st);
    void *E = nux_copy(te->edge), *P = nux_copy(te->pedge);
    // After a split the new object holds the part before t and the copy keeps the rest. The pedge
    // is cut at pt, so for a reversed edge its first part matches the 3D curve's second part.
    void *Eb = E ? tedit_split(E, t) : nullptr;
    void *Pb = P && Eb ? tedit_split(P, pt) : nullptr;
    if (Eb && Pb) {
        e = 0;
        NUX_FACE *face = nux_face_of_te(te);
        NUX_SURFACE *srf = tedit_surface(face);
        // A pedge with a real tolerance merely approximates the 3D curve, so its point at the cut
        // may be slightly off; an exact one needs no correction.
        if (te->pe_tol > NUX_tol_mach && srf) {
            // The split point exactly on the surface, shared by both pedges.
            double X[4], uv[2], S[3], Su[3], Sv[3], guess[4];
            if (nux_eval1_0(t, te->edge, X) >= 0 && nux_eval1_0(pt, te->pedge, guess) >= 0) {
                bool placed = false;
                // On a plane the (u, v) of the point is computed directly, using the surface
                // derivatives at the first knots as axes. A failure here cancels the division.
                if (nux_get_srf_type(srf) == 1) {
                    NUX_PL_REC rec{};
                    rec.srf = srf;
                    rec.uv = uv;
                    rec.V = X;
                    if (nux_eval2_1(*srf->node0->u, *srf->node0->v, srf, S, Su, Sv) < 0)
                        st = 1;
                    else {
                        for (int i = 0; i < 3; ++i) {
                            rec.X[i] = Su[i];
                            rec.Y[i] = Sv[i];
                        }
                        nux_pVofV_pl(&rec, &st);
                    }
                    if (st)
                        e = st; // the edge stays whole
                    else
                        placed = true;
                } else {
                    NUX_SRF_PT_STATE ps{};
                    ps.srf = srf;
                    ps.uv[0] = guess[0];
                    ps.uv[1] = guess[1];
                    double Y[3];
                    // On other surfaces the search starts from the pedge's own (u, v). If it does
                    // not converge, the pieces stay as they were cut and the division goes ahead.
                    if (nux_d_pt_srf_it(X, &ps, Y, 0.01 * NUX_tol_dist) > 0) {
                        uv[0] = ps.uv[0];
                        uv[1] = ps.uv[1];
                        placed = true;
                    }
                }
                if (placed) {
                    NUX_SPLINE *lb = tedit_last_bs(Pb), *fb = tedit_first_bs(P);
                    // The end of the first piece and the start of the second receive the same
                    // value, so the two pedges stay joined.
                    tedit_set_uv(lb, tedit_last_node(lb), uv);
                    tedit_set_uv(fb, fb ? fb->node0 : nullptr, uv);
                    tedit_points_moved(Pb);
                    tedit_points_moved(P);
                }
            }
        }
    }
    if (e != 0) {
        tedit_del(E);
        tedit_del(P);
        tedit_del(Eb);
        tedit_del(Pb);
        if (err)
            *err = e;
        return;
    }
    // Every piece exists from here on. The old curves are kept in hand until te has its new ones.
    void *oldE = te->edge, *oldP = te->pedge;
    if (!te->revedge) {
        // The new edge goes before te with the first pieces, and te keeps the rest.
        nux_bld_te(te, nullptr, te->owner, Eb, te->e_tol, 0, g, te->mono, Pb, te->pe_tol, nullptr);
        te->edge = E;
        te->pedge = P;
    } else {
        // Reversed, the new edge goes after te. For a 3D curve on 0..3 cut at 1, the pedge runs
        // -3..0 and is cut at -1: te keeps -3..-1, matching 1..3, and the new edge takes -1..0,
        // matching 0..1. The loop thus still runs in pedge order.
        nux_bld_te(nullptr, te, te->owner, Eb, te->e_tol, 1, g, te->mono, P, te->pe_tol, nullptr);
        te->edge = E;
        te->pedge = Pb;
    }
    tedit_del(oldE);
    tedit_del(oldP);
    tedit_drop_box(te);
    if (err)
        *err = 0;
}

// Divides an edge and its twin, if there is one, at parameter t of their common 3D curve. Returns
// 1 when divided. A 0 with *err 0 means there was nothing to do, such as no 3D curve or t at an
// end; a 0 with *err 1 is a failure. Either way nothing on the edges has changed.
int nux_te_divide(NUX_TEDGE *te, double t, int *err)
{
    if (err)
        *err = 0;
    void *E = te ? nux_edge_of_te(te) : nullptr;
    if (!E)
        return 0;
    NUX_TEDGE *tw = te->twin;
    double pt = t, pw = t;
    // The pedges need not share the 3D curve's parameters, so the matching value is found on each
    // side before anything is copied.
    if (rma_pedge_t_at_edge_t(te, t, &pt) != 0 || (tw && rma_pedge_t_at_edge_t(tw, t, &pw) != 0) ||
        !te->pedge || (tw && !tw->pedge)) {
        if (err)
            *err = 1;
        return 0;
    }
    void *Ec = nux_copy(E);
    void *Eb = Ec ? tedit_split(Ec, t) : nullptr;
    if (!Eb) {
        // t at an end (or nothing to copy): nothing divided.
        tedit_del(Ec);
        if (err)
            *err = Ec ? 0 : 1;
        return 0;
    }
    void *Pc = nux_copy(te->pedge), *Wc = tw ? nux_copy(tw->pedge) : nullptr;
    void *Pb = Pc ? tedit_split(Pc, pt) : nullptr;
    void *Wb = Wc ? tedit_split(Wc, pw) : nullptr;
    // All six pieces are needed, or four without a twin. If one is missing they all go, and the
    // edges still have their originals.
    if (!Pb || (tw && !Wb)) {
        for (void *o : {Ec, Eb, Pc, Pb, Wc, Wb})
            tedit_del(o);
        if (err)
            *err = 1;
        return 0;
    }
    double eb[2], ea[2];
    nux_domain(Eb, eb);
    nux_domain(Ec, ea);
    // One 3D curve serves both sides and is stored on one of them; that side receives the halves,
    // the other gets null.
    NUX_TEDGE *holder = te->edge == E ? te : tw;
    // Replace one side: before/after are its pedge pieces in pedge order.
    auto side = [&](NUX_TEDGE *x, void *before, void *after) -> NUX_TEDGE * {
        void *e3b = x == holder ? Eb : nullptr, *e3a = x == holder ? Ec : nullptr;
        NUX_TEDGE *nw;
        if (!x->revedge) {
            nuxtmap::chv_ln(before, eb[0], eb[1]);
            nuxtmap::chv_ln(after, ea[0], ea[1]);
            nw = nux_bld_te(x, nullptr, x->owner, e3b, x->e_tol, 0, -1, x->mono, before, x->pe_tol, nullptr);
            x->pedge = after;
        } else {
            // Reversed, the first pedge piece belongs to the second 3D half. With halves 0..1 and
            // 1..3, before gets -3..-1 and after gets -1..0.
            nuxtmap::chv_ln(before, -ea[1], -ea[0]);
            nuxtmap::chv_ln(after, -eb[1], -eb[0]);
            nw = nux_bld_te(nullptr, x, x->owner, e3b, x->e_tol, 1, -1, x->mono, after, x->pe_tol, nullptr);
            x->pedge = before;
        }
        if (x == holder)
            x->edge = e3a;
        x->gcon = -1;
        tedit_drop_box(x);
        return nw;
    };
    void *oldP = te->pedge, *oldW = tw ? tw->pedge : nullptr;
    // The holder lets go of the old curve before new edges are linked in; E still points to it for
    // the deletion at the end.
    holder->edge = nullptr;
    NUX_TEDGE *n1 = side(te, Pb, Pc);
    NUX_TEDGE *n2 = tw ? side(tw, Wb, Wc) : nullptr;
    if (n1 && n2) {
        // Both new edges cover the half before t, so they are twins of each other. te and tw both
        // keep the half after it, so their own link still holds.
        n1->twin = n2;
        n2->twin = n1;
    }
    tedit_clear_gcon(n1);
    tedit_clear_gcon(n2);
    tedit_del(E);
    tedit_del(oldP);
    tedit_del(oldW);
    return 1;
}

} // extern "C"

namespace {

// A new curve holding the spline, or the ring of splines, bs.
NUX_CURVE *tedit_cof_curve(NUX_SPLINE *bs)
{
    // The curve takes its dimension from the spline. A null spline, as from a failed fit, gives
    // null, so the caller has one result to test.
    NUX_CURVE *c = bs ? nux_bld_crv(bs->dim) : nullptr;
    if (c)
        nux_crv_app_bs(c, bs);
    return c;
}

// Deletes a loop and all others linked after it, whether they form a ring or an open list. Null is
// accepted.
void tedit_cof_del_bnds(NUX_BOUNDARY *first)
{
    std::vector<NUX_BOUNDARY *> all;
    for (NUX_BOUNDARY *b = first; b; b = b->next) {
        all.push_back(b);
        if (b->next == first)
            break;
    }
    for (NUX_BOUNDARY *b : all) {
        // The loops were gathered beforehand, so the links can be cut; each is then deleted alone,
        // without reaching a neighbour that is already gone.
        b->next = b->prev = nullptr;
        nux_db_bnd(&b);
    }
}

} // namespace

extern "C" {

// Builds a loop from a 3D curve alone, fitting a pedge on the surface for each spline. crv is
// copied from and stays the caller's. The loop is not inserted in the face. For an invalid curve
// the result is a ring of loops with one edge each, so discard it with tedit_cof_del_bnds. Null
// comes with *err 1.
NUX_BOUNDARY *nux_bnd_bseg_cof(NUX_CURVE *crv, NUX_FACE *face, double tol, double ptol, int *err)
{
    if (err)
        *err = 0;
    NUX_SURFACE *srf = tedit_surface(face);
    if (!srf || !crv || nux_id_object(crv) != NUX_CURVE_ID || !crv->bs0 || crv->nbs <= 0) {
        if (err)
            *err = 1;
        return nullptr;
    }
    NUX_BSXBI *grid = nux_bld_bsxbi(srf);
    if (!grid) {
        if (err)
            *err = 1;
        return nullptr;
    }
    const int form = nux_get_form_crv(crv);
    NUX_TEDGE *first = nullptr, *last = nullptr;
    NUX_BOUNDARY *b0 = nullptr, *bl = nullptr;
    bool bad = false;
    nuxtmap::each_bs(crv, [&](NUX_SPLINE *bs) {
        // The walk cannot be broken off from inside, so after a failure the remaining splines are
        // passed over.
        if (bad)
            return;
        nux_db_bsxbi(1, &grid); // crossings belong to one spline
        int res = -1, st = 0;
        NUX_SPLINE *pe = nux_pebs_ebs_srf_fit(bs, srf, grid, tol, tol, &res, &st);
        NUX_CURVE *pc = tedit_cof_curve(pe);
        NUX_SPLINE *e3 = static_cast<NUX_SPLINE *>(nux_copy(bs));
        NUX_CURVE *ec = e3 ? nux_crv_bs(e3) : nullptr;
        if (!pc || !ec || st || res < 0) {
            tedit_del(pc);
            tedit_del(ec);
            // Once wrapped, the spline goes with ec; if wrapping failed, it has to be freed by
            // itself.
            if (!ec && e3)
                nux_db_bs(&e3);
            bad = true;
            return;
        }
        // The end of the previous pedge is matched to the start of this one, as separate fits need
        // not meet exactly.
        if (form >= 0 && last)
            nux_bs_align(tedit_last_bs(last->pedge), pc->bs0);
        NUX_TEDGE *te = nux_bld_te(nullptr, form >= 0 ? last : nullptr, nullptr, ec, tol, 0, -1, 0, pc,
                                   res != 0 ? ptol : 0.0, nullptr);
        if (!te) {
            tedit_del(pc);
            tedit_del(ec);
            bad = true;
            return;
        }
        if (form < 0) {
            // An invalid curve: every edge alone in its own open loop.
            te->next = te->prev = te;
            NUX_BOUNDARY *b = nux_bld_bnd(nullptr, bl, face, -1, te);
            if (!b) {
                nux_db_te(&te);
                bad = true;
                return;
            }
            if (!b0)
                b0 = b;
            bl = b;
            return;
        }
        if (!first)
            first = te;
        last = te;
    });
    nux_db_bsxbi(0, &grid);
    if (!bad && form < 0 && b0) {
        // The loops were chained as an open list; joining the ends makes the ring that other code
        // here expects.
        bl->next = b0;
        b0->prev = bl;
        return b0;
    }
    if (!bad && first) {
        int btype = -1;
        // A curve closed in space need not close in (u, v). Around a closed surface with u range
        // 0..1 the ends may be at 0 and 1; their distance 1 is not below 0.25, so the loop stays
        // open with type -1. Ends at 0.40 and 0.41 are matched up and the type is -2, provided v
        // agrees too.
        if (form >= 1) {
            // Closes in (u, v) when the ends lie within a quarter of the
            // surface's range in each direction.
            double a[3], z[3];
            NUX_SPLINE *lb = tedit_last_bs(last->pedge), *fb = tedit_first_bs(first->pedge);
            const double ru = *srf->noden->u - *srf->node0->u, rv = *srf->noden->v - *srf->node0->v;
            if (lb && fb && nux_eval1_0(*lb->noden->t, lb, a) >= 0 && nux_eval1_0(*fb->node0->t, fb, z) >= 0 &&
                std::fabs(a[0] - z[0]) < 0.25 * ru && std::fabs(a[1] - z[1]) < 0.25 * rv) {
                nux_bs_align(lb, fb);
                btype = -2;
            }
        }
        int st = 0;
        nux_tes_pre_bnd(first, last, srf, &st);
        if (st == 0) {
            NUX_BOUNDARY *b = nux_bld_bnd(nullptr, nullptr, face, btype, first);
            if (b)
                return b;
        }
    }
    // Either the chain of edges or the list of single loops exists, depending on the curve's form,
    // so both clean-ups are needed.
    if (first)
        nux_db_te_l(&first);
    tedit_cof_del_bnds(b0);
    if (err)
        *err = 1;
    return nullptr;
}

// Builds a loop from crv and makes it the outer one. Returns 3 for a null argument, 1 if the
// present loop is shared or the new one cannot be built, and otherwise the result of
// nux_face_ob_bseg.
int nux_face_ob_new_cof(NUX_CURVE *crv, NUX_FACE *face, double tol, double ptol, int *err)
{
    if (err)
        *err = 0;
    if (!face || !crv)
        return 3;
    // Tested before the fitting, so a face that cannot change its loop is not put through that
    // work.
    if (face->ob && tedit_has_twins(face, face->ob))
        return 1;
    NUX_BOUNDARY *b = nux_bnd_bseg_cof(crv, face, tol, ptol, err);
    if (!b)
        return 1;
    const int r = nux_face_ob_bseg(face, b);
    // A refused result may be a whole ring of loops, so all of them are deleted.
    if (r != 0)
        tedit_cof_del_bnds(b);
    return r;
}

// The same for an inner loop, which needs an outer one in place. Here 1 means the loop could not
// be built and 2 that the face refused it, whatever code nux_face_ib_bseg gave.
int nux_face_ib_new_cof(NUX_CURVE *crv, NUX_FACE *face, double tol, double ptol, int *err)
{
    if (err)
        *err = 0;
    if (!face || !crv || !face->ob)
        return 3;
    NUX_BOUNDARY *b = nux_bnd_bseg_cof(crv, face, tol, ptol, err);
    if (!b)
        return 1;
    const int r = nux_face_ib_bseg(face, b);
    if (r != 0) {
        tedit_cof_del_bnds(b);
        return 2;
    }
    return 0;
}

} // extern "C"
