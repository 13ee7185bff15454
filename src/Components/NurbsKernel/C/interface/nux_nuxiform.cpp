// Procedural interface: surface extensions, poles, closed and periodic
// forms, weights and orientation.
#include "NurbsKernel/C/interface/nux_nuxiform.h"

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nuxibez.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfext.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfops.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfstrip.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <vector>

namespace {

// Grid access in control-point indices from node0; dir 0 walks u (a row),
// dir 1 walks v (a column).
NUX_SNODE *nuxiform_step(NUX_SNODE *n, int dir, int k)
{
    // Returns null when the grid ends before k steps, so callers must test the result. With k = 0
    // the node itself comes back.
    for (; n && k > 0; --k)
        n = dir ? n->vnext : n->unext;
    return n;
}

// Doubles stored per control point: the coordinates plus one weight when either direction is
// rational, for example 4 for a rational surface in space.
int nuxiform_pdim(const NUX_SURFACE *s) { return s->dim + ((s->ratu || s->ratv) ? 1 : 0); }

// Collapses the side of control points that starts at corner and runs in
// direction dir (count points) into its average (weights kept).
void nuxiform_collapse(NUX_SURFACE *s, NUX_SNODE *corner, int dir, int count)
{
    // The first pass also counts the points really found, and the second is bounded by that count.
    // Stored x values 0, 3 and 6 all become 3.
    std::vector<double> sum(static_cast<size_t>(s->dim), 0.0);
    int n = 0;
    for (NUX_SNODE *p = corner; p && n < count; p = nuxiform_step(p, dir, 1), ++n)
        for (int k = 0; k < s->dim; ++k)
            sum[static_cast<size_t>(k)] += p->Pw[k];
    if (n == 0)
        return;
    int i = 0;
    for (NUX_SNODE *p = corner; p && i < n; p = nuxiform_step(p, dir, 1), ++i)
        for (int k = 0; k < s->dim; ++k)
            p->Pw[k] = sum[static_cast<size_t>(k)] / n;
}

// Reverses a spline or a curve in place.
void nuxiform_rev(void *c)
{
    if (!c)
        return;
    // The type id chooses the routine; objects of another type are left as they are.
    if (nux_id_object(c) == NUX_SPLINE_ID)
        nux_bs_rev_dir(static_cast<NUX_SPLINE *>(c));
    else if (nux_id_object(c) == NUX_CURVE_ID)
        nux_crv_rev_dir(static_cast<NUX_CURVE *>(c));
}

// Stays squared so that callers can compare it with squared tolerances without taking a root.
double nuxiform_d2(const double *a, const double *b, int n)
{
    double s = 0.0;
    for (int k = 0; k < n; ++k)
        s += (a[k] - b[k]) * (a[k] - b[k]);
    return s;
}

// Periodicity in u (dir 0) or v (dir 1): 0, 1 or 2; fix makes it exact.
int nuxiform_periodic(NUX_SURFACE *s, double tol, bool fix, int dir)
{
    if (!s || !s->node0 || !s->noden)
        return 0;
    const int m = dir ? s->mv : s->mu, n = dir ? s->nv : s->nu;
    const int across = dir ? 0 : 1;
    bool marked = false;
    // Knot spans after and before the first node and the end node.
    auto knot = [dir](NUX_SNODE *p) { return p ? (dir ? p->v : p->u) : nullptr; };
    auto next = [dir](NUX_SNODE *p) { return p ? (dir ? p->vnext : p->unext) : nullptr; };
    auto prev = [dir](NUX_SNODE *p) { return p ? (dir ? p->vprev : p->uprev) : nullptr; };
    // Side 0 compares the spans after the two domain ends, side 1 those before them, m - 1 on each
    // side. A periodic knot vector repeats the same spacing at both ends.
    for (int side = 0; side < 2; ++side) {
        NUX_SNODE *a = s->node0, *b = s->noden;
        for (int i = 0; i < m - 1; ++i) {
            NUX_SNODE *a1 = side ? prev(a) : next(a), *b1 = side ? prev(b) : next(b);
            if (!knot(a) || !knot(b) || !knot(a1) || !knot(b1))
                return 0;
            const double sa = *knot(a1) - *knot(a), sb = *knot(b1) - *knot(b);
            const double diff = std::fabs(sa - sb);
            if (diff >= tol)
                return 0;
            // A deviation below tol but above the knot tolerance is accepted and turns the result
            // into 2.
            if (diff > NUX_tol_knot) {
                marked = true;
                // Only the first span after the end is corrected, by moving the end knot. With sa
                // = 1, an end knot of 10 and the next at 11.02, the end knot becomes 10.02.
                if (fix && side == 0 && i == 0)
                    *knot(b) = *knot(b1) - sa;
            }
            a = a1;
            b = b1;
        }
    }
    // Wrapped control points: indices 0 .. m-1 against n .. n+m-1.
    const int pd = nuxiform_pdim(s);
    const int rows = across ? s->nv + s->mv : s->nu + s->mu;
    for (int r = 0; r < rows; ++r) {
        NUX_SNODE *row = nuxiform_step(s->node0, across, r);
        for (int i = 0; i < m; ++i) {
            // With m = 3 and n = 8 a row has 11 points, and points 0, 1, 2 must match 8, 9, 10.
            NUX_SNODE *p = nuxiform_step(row, dir, i), *q = nuxiform_step(row, dir, n + i);
            if (!p || !q || !p->Pw || !q->Pw)
                return 0;
            // Only the stored coordinates are compared, but a fix copies the weight as well. The
            // start side is the source and the end side is overwritten.
            const double d = std::sqrt(nuxiform_d2(p->Pw, q->Pw, s->dim));
            if (d >= tol)
                return 0;
            if (d > NUX_tol_dist) {
                marked = true;
                if (fix)
                    for (int k = 0; k < pd; ++k)
                        q->Pw[k] = p->Pw[k];
            }
        }
    }
    // The cached box no longer fits once points have moved.
    if (marked && fix)
        nux_boxdel(s);
    // A call that fixes still returns 2; another call is needed to see whether the surface now
    // gives 1.
    return marked ? 2 : 1;
}

// Whether the ends in direction dir meet: -1 no clamped ends, -2 weights
// not proportional, 0 apart, 1 meeting, 2 meeting within tol only.
int nuxiform_closable(NUX_SURFACE *s, double tol, int dir)
{
    if (!(dir ? nux_q_srf_mek_v(s) : nux_q_srf_mek_u(s)))
        return -1;
    // n is the index of the last control point in direction dir, while rows counts the points
    // along the edges being compared.
    const int across = dir ? 0 : 1, n = (dir ? s->nv + s->mv : s->nu + s->mu) - 1;
    const int rows = across ? s->nv + s->mv : s->nu + s->mu;
    // The compared edges run in the other direction, so that direction's rational flag decides
    // whether weights matter.
    const bool rat = dir ? s->ratu : s->ratv;
    const int w = s->dim;
    NUX_SNODE *r0 = s->node0, *r0last = nuxiform_step(r0, dir, n);
    if (!r0last)
        return 0;
    int result = 1;
    for (int r = 0; r < rows; ++r) {
        NUX_SNODE *row = nuxiform_step(s->node0, across, r);
        NUX_SNODE *p = row, *q = nuxiform_step(row, dir, n);
        if (!p || !q || !p->Pw || !q->Pw)
            return 0;
        // The weights of both edges must keep one common ratio, tested by cross-multiplying with
        // the first pair. Start weights 1, 0.5 against end weights 2, 1 pass, since 2 * 0.5 - 1 *
        // 1 = 0.
        if (rat && std::fabs(r0last->Pw[w] * p->Pw[w] - r0->Pw[w] * q->Pw[w]) >
                       2.0 * NUX_tol_dist2 * r0->Pw[w] * r0last->Pw[w])
            return -2;
        // Squared distance against the squared tolerance.
        const double d2 = nuxiform_d2(p->Pw, q->Pw, s->dim);
        if (d2 >= tol * tol)
            return 0;
        // One pair outside the distance tolerance is enough to turn the whole result into 2.
        if (d2 > NUX_tol_dist2)
            result = 2;
    }
    return result;
}

// Sets the form flag of one direction to 0, 1 or 2 and adjusts control points or knots where the
// ends match only within tol. It returns 0 or a negative code; -1 is a null surface or more than
// three dimensions.
int nuxiform_force_form(NUX_SURFACE *s, double tol, int form, int dir)
{
    if (!s || s->dim > 3)
        return -1;
    // A reference, so the code below serves both directions and writes straight into the surface.
    int &f = dir ? s->formv : s->formu;
    // Opening changes the flag only; the geometry stays as it is.
    if (form == 0) {
        f = 0;
        return 0;
    }
    if (form == 1) {
        // A surface that already counts as periodic, exactly or within tol, is refused as merely
        // closed.
        const int p = nuxiform_periodic(s, tol, false, dir);
        if (p == 1 || p == 2)
            return -2;
        const int c = nuxiform_closable(s, tol, dir);
        if (c == 0)
            return -2;
        if (c < 0)
            return -3;
        // The ends meet only within tol, so the last control points are overwritten with the first
        // ones, weights included. The grid is walked again from node0 after nux_srf_mek, with no
        // node pointers kept across that call.
        if (c == 2) {
            nux_srf_mek(s, dir ? -2 : 0, dir ? 0 : -2);
            const int across = dir ? 0 : 1, n = (dir ? s->nv + s->mv : s->nu + s->mu) - 1;
            const int rows = across ? s->nv + s->mv : s->nu + s->mu;
            const int pd = nuxiform_pdim(s);
            for (int r = 0; r < rows; ++r) {
                NUX_SNODE *row = nuxiform_step(s->node0, across, r);
                NUX_SNODE *q = nuxiform_step(row, dir, n);
                if (row && q && row->Pw && q->Pw && nuxiform_d2(row->Pw, q->Pw, s->dim) > NUX_tol_dist2)
                    for (int k = 0; k < pd; ++k)
                        q->Pw[k] = row->Pw[k];
            }
            nux_boxdel(s);
        }
        f = 1;
        return 0;
    }
    if (form == 2) {
        // Runs without fix first, so the surface is changed only once all deviations are known to
        // lie within tol. The check after the fix makes sure the flag is set on an exactly
        // periodic surface only.
        const int p = nuxiform_periodic(s, tol, false, dir);
        if (p == 1) {
            f = 2;
            return 0;
        }
        if (p == 2) {
            // Made exactly periodic, then marked so.
            nuxiform_periodic(s, tol, true, dir);
            if (nuxiform_periodic(s, tol, false, dir) != 1)
                return -5;
            f = 2;
            return 0;
        }
        return nuxiform_closable(s, tol, dir) >= 0 ? -4 : 0;
    }
    return -5;
}

// With all set, any weight other than 1 is reset; otherwise only zero and negative ones are. So
// 0.7 survives a plain call, while -0.2 becomes 1. The result is 1 on a change, so callers can
// collect it with |=.
int nuxiform_fix_weight(double *w, bool all)
{
    if (all ? *w != 1.0 : *w <= 0.0) {
        *w = 1.0;
        return 1;
    }
    return 0;
}

// The new strip beyond the old edge: split at the old domain end.
int nuxiform_strip(NUX_SURFACE **copy, int edge, double oldEnd)
{
    NUX_SURFACE *after = nullptr;
    // Edges 0 and 2 bound the surface in v, 1 and 3 in u, and the split has to run in the matching
    // direction.
    const int dir = (edge == 0 || edge == 2) ? 2 : 1;
    if (nux_srf_div(oldEnd, dir, copy, &after) != 0 || !*copy || !after) {
        if (*copy)
            nux_delete(copy);
        if (after)
            nux_delete(&after);
        return -2;
    }
    // Edges 0 and 3 were extended below the old domain, so the strip is the part before the split.
    // With v from 0 to 1 extended down to -0.5, the piece from -0.5 to 0 is kept.
    if (edge == 0 || edge == 3) {
        nux_delete(&after);
    } else {
        nux_delete(copy);
        *copy = after;
    }
    return 0;
}

} // namespace

extern "C" {

int NUXI_extendSurfaceLinear(NUX_SURFACE *surface, double d, int edge, int joined, NUX_SURFACE **out)
{
    if (!out || !surface)
        return -1;
    if (joined) {
        // The extension works on a copy, so the caller's surface is not changed. *out is written
        // only on success, here and in the strip case.
        NUX_SURFACE *copy = static_cast<NUX_SURFACE *>(nux_copy(surface));
        if (!copy || nux_srf_lin_raise_ext_e(&copy, edge, -1, d) != 0) {
            if (copy)
                nux_delete(&copy);
            return -1;
        }
        *out = copy;
        return 0;
    }
    NUX_SURFACE *strip = nux_srf_edge_strip(surface, edge, -1, d);
    if (!strip)
        return -2;
    *out = strip;
    return 0;
}

int NUXI_extendSurfaceExtrapolate(NUX_SURFACE *surface, double d, int edge, int joined, NUX_SURFACE **out)
{
    if (!out || !surface)
        return -1;
    if (edge < 0 || edge > 3)
        return -3;
    double dom[4] = {0, 0, 0, 0};
    if (nux_domain(surface, dom) != 0)
        return -1;
    const double umin = dom[0], vmin = dom[1], umax = dom[2], vmax = dom[3];
    const bool acrossV = edge == 0 || edge == 2;
    // An extension in v is measured along the curve at umin, one in u along the curve at vmin.
    NUX_SPLINE *iso = acrossV ? nux_bs_srf_u(umin, surface, nullptr) : nux_bs_srf_v(vmin, surface, nullptr);
    // Falls back to d itself when there is no such curve or its length is within the distance
    // tolerance, which avoids a division by almost 0.
    double p = d;
    if (iso) {
        int count = 0;
        const double L = nux_len_bs(iso, NUX_tol_dist, &count);
        if (L > NUX_tol_dist)
            p = d * (acrossV ? vmax - vmin : umax - umin) / L;
        // Turns the distance into a parameter step by the curve's average speed: a v range of 2
        // over a length of 10 makes d = 1 a step of 0.2. Other places on the edge may therefore
        // move by a different distance.
        nux_delete(&iso);
    }
    NUX_SURFACE *copy = static_cast<NUX_SURFACE *>(nux_copy(surface));
    if (!copy)
        return -1;
    int moved = 0;
    switch (edge) {
    case 0: moved = nux_srf_xtd_v_down(copy, vmin - p); break;
    case 1: moved = nux_srf_xtd_u_right(copy, umax + p); break;
    case 2: moved = nux_srf_xtd_v_up(copy, vmax + p); break;
    default: moved = nux_srf_xtd_u_left(copy, umin - p); break;
    }
    if (!moved) {
        nux_delete(&copy);
        return -1;
    }
    if (!joined) {
        // The old domain end on the extended side, where the added strip is cut off.
        const double oldEnd = edge == 0 ? vmin : edge == 1 ? umax : edge == 2 ? vmax : umin;
        if (nuxiform_strip(&copy, edge, oldEnd) != 0)
            return -2;
    }
    *out = copy;
    return 0;
}

int NUXI_extendSurfaceByDistance(NUX_SURFACE *surface, int type, double d, int edge, int joined,
                                 NUX_SURFACE **out)
{
    if (d <= NUX_tol_knot)
        return -1;
    if (!out)
        return -3;
    // The return values are not used: success is read from *out, which this function does not
    // clear. The caller must therefore pass it in as null. Types other than 0 and 2 build nothing.
    if (type == 0)
        NUXI_extendSurfaceLinear(surface, d, edge, joined, out);
    else if (type == 2)
        NUXI_extendSurfaceExtrapolate(surface, d, edge, joined, out);
    return *out ? 0 : -3;
}

int NUXI_extendSurfaceToObject(NUX_SURFACE *surface, void *target, int type, int edge, int joined,
                               NUX_SURFACE **out)
{
    if (!surface || !target || !out)
        return -1;
    nux_mmbox *a = nux_box(surface), *b = nux_box(target);
    if (!a || !b)
        return -1;
    // The distance comes from the bounding boxes, not from the shapes. A value up to the knot
    // tolerance makes the extension call fail, which ends in -2.
    const double d = std::sqrt(nux_box_Xgd2(a, b, 3));
    NUX_SURFACE *ext = nullptr;
    if (NUXI_extendSurfaceByDistance(surface, type, d, edge, joined, &ext) != 0)
        return -2;
    // Reaching the target is possible; trimming the extension there is not.
    nux_delete(&ext);
    return -4;
}

int NUXI_forcePoles(NUX_SURFACE *surface, int uPoles, int vPoles)
{
    if (!surface || !surface->node0 || (uPoles == 0 && vPoles == 0))
        return 0;
    // Control points per direction. A value of 1 collapses the start side, 2 the end side and 3
    // both; a side at constant u runs in v, hence direction 1 with cv points.
    const int cu = surface->nu + surface->mu, cv = surface->nv + surface->mv;
    NUX_SNODE *c00 = surface->node0;
    if (uPoles == 1 || uPoles == 3)
        nuxiform_collapse(surface, c00, 1, cv);
    if (uPoles == 2 || uPoles == 3)
        nuxiform_collapse(surface, nuxiform_step(c00, 0, cu - 1), 1, cv);
    if (vPoles == 1 || vPoles == 3)
        nuxiform_collapse(surface, c00, 0, cu);
    if (vPoles == 2 || vPoles == 3)
        nuxiform_collapse(surface, nuxiform_step(c00, 1, cv - 1), 0, cu);
    // The box, form flags and pole flags all depend on the moved points, so they are renewed after
    // the last collapse.
    nux_boxdel(surface);
    nux_set_formuv(surface);
    nux_set_poleuv(surface);
    return 1;
}

int NUXI_isSurfacePeriodicU(NUX_SURFACE *surface, double tolerance, int fix)
{
    return nuxiform_periodic(surface, tolerance, fix != 0, 0);
}

int NUXI_isSurfacePeriodicV(NUX_SURFACE *surface, double tolerance, int fix)
{
    return nuxiform_periodic(surface, tolerance, fix != 0, 1);
}

int NUXI_forceSurfaceFormU(NUX_SURFACE *surface, double tolerance, int form)
{
    return nuxiform_force_form(surface, tolerance, form, 0);
}

int NUXI_forceSurfaceFormV(NUX_SURFACE *surface, double tolerance, int form)
{
    return nuxiform_force_form(surface, tolerance, form, 1);
}

int NUXI_fixWeights(NUX_SURFACE *surface, int all)
{
    // A surface without weights has no weight slot to read, so it must leave here; it counts as
    // unchanged.
    if (!surface || (!surface->ratu && !surface->ratv) || !surface->node0)
        return 0;
    int changed = 0;
    for (NUX_SNODE *row = surface->node0; row; row = row->vnext)
        for (NUX_SNODE *p = row; p; p = p->unext)
            if (p->Pw)
                changed |= nuxiform_fix_weight(&p->Pw[surface->dim], all != 0);
    if (changed)
        nux_boxdel(surface);
    return changed;
}

int NUXI_fixCurveWeights(NUX_SPLINE *spline, int all)
{
    // Unlike the surface version, a spline without weights gives -1, so callers can tell it from
    // an unchanged one.
    if (!spline || !spline->rat)
        return -1;
    int changed = 0;
    for (NUX_CNODE *n = spline->node0; n; n = n->next)
        if (n->Pw)
            changed |= nuxiform_fix_weight(&n->Pw[spline->dim], all != 0);
    if (changed)
        nux_boxdel(spline);
    return changed;
}

int NUXI_flipSurface(void *ob)
{
    if (!ob)
        return -1;
    const int id = nux_id_object(ob);
    if (id == NUX_SURFACE_ID) {
        // Swapping u and v reverses the surface normal, because the cross product of the two
        // derivatives changes sign.
        nux_srf_trns(static_cast<NUX_SURFACE *>(ob));
        return 0;
    }
    if (id != NUX_FACE_ID)
        return -1;
    NUX_FACE *ring = static_cast<NUX_FACE *>(ob);
    // The faces form a ring, so the walk is bounded by a count taken before any face is changed.
    // Only the face passed in gets 1 as the second argument.
    const int n = NUXI_getNumberFacesinList(ring);
    NUX_FACE *f = ring;
    for (int i = 0; i < n && f; ++i, f = f->next)
        nux_face_transpose_u_and_v(f, i == 0 ? 1 : 0);
    return 0;
}

int NUXI_reverseFaceInU(NUX_FACE *face)
{
    if (!face)
        return 0;
    if (face->srf && nux_id_object(face->srf) == NUX_SURFACE_ID)
        nux_srf_rev_dir_u(static_cast<NUX_SURFACE *>(face->srf));
    // Mirrors the parameter curves to match the reversed surface: u becomes -u and v stays, so the
    // point (2, 5) goes to (-2, 5).
    double r0[3] = {-1, 0, 0}, r1[3] = {0, 1, 0}, r2[3] = {0, 0, 1};
    double *rows[3] = {r0, r1, r2};
    NUX_BOUNDARY *b = face->ob;
    while (b) {
        NUX_TEDGE *t0 = b->te0, *t = t0;
        // The edges are gathered before any link is swapped, since the swap would send a walk
        // along next back the way it came.
        std::vector<NUX_TEDGE *> edges;
        while (t) {
            edges.push_back(t);
            t = t->next == t0 ? nullptr : t->next;
        }
        for (NUX_TEDGE *e : edges) {
            if (e->pedge) {
                // Mirroring turns the loop's sense round, so each curve is reversed and next and
                // prev change places to restore it. The space curve is reversed as well but not
                // mirrored, because the surface keeps its place in space.
                nuxiform_rev(e->pedge);
                nux_transform(e->pedge, rows);
            }
            nuxiform_rev(e->edge);
            NUX_TEDGE *nx = e->next;
            e->next = e->prev;
            e->prev = nx;
        }
        nux_boxdel(b);
        // The boundaries form a ring too, and coming back to the first one ends the loop.
        b = b->next == face->ob ? nullptr : b->next;
    }
    return 0;
}

} // extern "C"
