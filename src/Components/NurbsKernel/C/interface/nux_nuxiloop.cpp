// Procedural interface: faces from loops, loop reversal, p-curves handed
// out and 3D edges rebuilt from p-curves.
#include "NurbsKernel/C/interface/nux_nuxiloop.h"

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/nearest/nux_rmapole.h"
#include "NurbsKernel/C/nearest/nux_rmapull.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/topology/nux_tespre.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Collects the members into a vector before the caller does anything with them. Callers can
// therefore relink or delete members inside their loops without losing the way. Works for circular
// chains and for chains ending in null; a null first gives an empty vector.
template <class T> std::vector<T *> nuxiloop_ring(T *first)
{
    std::vector<T *> out;
    for (T *p = first; p; p = p->next) {
        out.push_back(p);
        if (p->next == first)
            break;
    }
    return out;
}

// First and last spline of a p-curve or 3D curve (a spline or a curve).
NUX_SPLINE *nuxiloop_first_bs(void *c)
{
    if (!c)
        return nullptr;
    if (nux_id_object(c) == NUX_SPLINE_ID)
        return static_cast<NUX_SPLINE *>(c);
    return nux_id_object(c) == NUX_CURVE_ID ? static_cast<NUX_CURVE *>(c)->bs0 : nullptr;
}

NUX_SPLINE *nuxiloop_last_bs(void *c)
{
    NUX_SPLINE *f = nuxiloop_first_bs(c);
    if (!f || nux_id_object(c) == NUX_SPLINE_ID)
        return f;
    // In a circular chain the predecessor of the first spline is the last. A null prev means there
    // is just the one.
    return f->prev ? f->prev : f;
}

// From the start knot of the first spline to the end knot of the last, which for a curve spans all
// its pieces. On false a and b are not written.
bool nuxiloop_range(void *c, double *a, double *b)
{
    NUX_SPLINE *f = nuxiloop_first_bs(c), *l = nuxiloop_last_bs(c);
    if (!f || !l || !f->node0 || !l->noden)
        return false;
    *a = *f->node0->t;
    *b = *l->noden->t;
    return true;
}

// A bare spline never counts as empty; a curve does when it holds no splines.
bool nuxiloop_empty(void *c)
{
    return !c || (nux_id_object(c) == NUX_CURVE_ID && static_cast<NUX_CURVE *>(c)->nbs <= 0);
}

void nuxiloop_reverse(void *c)
{
    if (!c)
        return;
    if (nux_id_object(c) == NUX_SPLINE_ID)
        nux_bs_rev_dir(static_cast<NUX_SPLINE *>(c));
    else if (nux_id_object(c) == NUX_CURVE_ID)
        nux_crv_rev_dir(static_cast<NUX_CURVE *>(c));
}

NUX_SURFACE *nuxiloop_surface(NUX_FACE *f)
{
    return f && f->srf && nux_id_object(f->srf) == NUX_SURFACE_ID ? static_cast<NUX_SURFACE *>(f->srf) : nullptr;
}

// Side of the domain boundary the p-curve runs along: 1 u at its start, 2
// v at its start, 3 u at its end, 4 v at its end; 0 none. Every control
// point on the side line puts the whole curve on it.
int nuxiloop_side(void *pcurve, NUX_SURFACE *srf)
{
    // Tests the four side lines in turn and returns the first that fits, numbered from 1.
    NUX_SPLINE *f = nuxiloop_first_bs(pcurve);
    if (!f || !srf)
        return 0;
    double u[2], v[2];
    nux_dom_def_srf(srf, u, v);
    // Grows with the size of the domain: for [0, 1] x [0, 1] it is 1e-9 * 3 = 3e-9.
    const double tol = 1e-9 * (1.0 + std::fabs(u[1] - u[0]) + std::fabs(v[1] - v[0]));
    const double line[4] = {u[0], v[0], u[1], v[1]};
    for (int s = 0; s < 4; ++s) {
        const int c = s % 2; // 0 u fixed, 1 v fixed
        bool on = true, any = false;
        for (NUX_SPLINE *bs : nuxiloop_ring(f)) {
            const bool rat = bs->rat != 0;
            for (NUX_CNODE *n = bs->node0; n && n->Pw && on; n = n->next) {
                // With a negative rat the coordinates are stored multiplied by the weight, so they
                // are divided by it before being compared with the side line.
                double x = n->Pw[c];
                if (rat && bs->rat < 0 && n->Pw[bs->dim] != 0.0)
                    x /= n->Pw[bs->dim];
                on = std::fabs(x - line[s]) <= tol;
                any = true;
            }
            // A p-curve given as a bare spline is tested on its own, even if its next pointer
            // leads to others.
            if (nux_id_object(pcurve) == NUX_SPLINE_ID)
                break;
        }
        if (on && any)
            return s + 1;
    }
    return 0;
}

// Loop orientation; a loop of few spans (one closed span samples to no
// area at all) is sampled more finely before it counts as undetermined.
int nuxiloop_dir(NUX_BOUNDARY *b)
{
    const int d = nux_get_bnd_dir(b);
    return d != 0 ? d : nux_get_bnd_dir_n(b, 16);
}

bool nuxiloop_eval(void *c, double t, double *P) { return c && nux_eval1_0(t, c, P) >= 0; }

// The 3D edge cut from the surface's edge along side s, over the p-curve's
// parameters (negated when the trimming edge is reversed).
NUX_SPLINE *nuxiloop_cut_side(NUX_TEDGE *te, NUX_SURFACE *srf, int side)
{
    // Maps the side numbers to the surface's edge numbers: 1 to 3, 2 to 0, 3 to 1 and 4 to 2.
    NUX_SPLINE *E = nux_bs_srf_e(srf, side == 1 ? 3 : side - 2);
    double a = 0.0, b = 0.0;
    if (!E || !nuxiloop_range(te->pedge, &a, &b)) {
        nux_delete(&E);
        return nullptr;
    }
    // Takes the start, end and middle of the p-curve onto the surface, then finds the parameters
    // of the two end points on E. The middle is needed only to settle which way round a closed
    // edge the piece runs.
    double uv0[2], uv1[2], uvm[2], P0[3], P1[3], Pm[3];
    if (!nuxiloop_eval(te->pedge, a, uv0) || !nuxiloop_eval(te->pedge, b, uv1) ||
        !nuxiloop_eval(te->pedge, 0.5 * (a + b), uvm) || nux_eval2_0(uv0[0], uv0[1], srf, P0) < 0 ||
        nux_eval2_0(uv1[0], uv1[1], srf, P1) < 0 || nux_eval2_0(uvm[0], uvm[1], srf, Pm) < 0) {
        nux_delete(&E);
        return nullptr;
    }
    double t0 = 0.0, t1 = 0.0;
    if (rma_clspt_crv(E, P0, 0, &t0) != 0 || rma_clspt_crv(E, P1, 0, &t1) != 0) {
        nux_delete(&E);
        return nullptr;
    }
    const double es = *E->node0->t, ee = *E->noden->t;
    double ktol = NUX_tol_knot;
    NUXI_getKnotTolerance(&ktol);
    double Es[3], Ee[3];
    nux_eval1_0(es, E, Es);
    nux_eval1_0(ee, E, Ee);
    // An edge also counts as closed when its end points coincide within NUX_tol_dist, whatever its
    // form says.
    const bool closed = E->form > 0 || std::sqrt((Es[0] - Ee[0]) * (Es[0] - Ee[0]) + (Es[1] - Ee[1]) * (Es[1] - Ee[1]) +
                                                 (Es[2] - Ee[2]) * (Es[2] - Ee[2])) <= NUX_tol_dist;
    auto atSeam = [&](double t) { return std::fabs(t - es) <= ktol || std::fabs(t - ee) <= ktol; };
    // On a closed edge the seam point has two parameters, es and ee, and the closest-point search
    // may return either. The middle point decides. On [0, 1] with t0 = 0.3 and t1 found at 0, a
    // middle at 0.6 means the piece runs up to the seam, so t1 becomes 1; a middle at 0.1 leaves
    // it at 0.
    if (closed && (atSeam(t0) || atSeam(t1))) {
        double tm = 0.5 * (es + ee);
        rma_clspt_crv(E, Pm, 0, &tm);
        // Both ends on the seam: the piece is the full turn.
        if (atSeam(t0) && atSeam(t1)) {
            t0 = es;
            t1 = ee;
        } else if (atSeam(t1))
            t1 = t0 > tm ? es : ee;
        else
            t0 = tm < t1 ? es : ee;
    }
    NUX_SPLINE *cut = nullptr;
    const bool whole = (t0 == es && t1 == ee) || (t0 == ee && t1 == es);
    // Nothing to cut away. E moves to cut and is set to null, so the nux_delete below does not
    // free the result.
    if (whole || t0 == t1) {
        cut = E;
        E = nullptr;
        if (te->revedge)
            nux_bs_rev_dir(cut);
    } else {
        // The trim gets its limits in rising order, which loses the p-curve's direction. The test
        // below brings it back: the piece is turned when t0 < t1 on a reversed edge, or t0 > t1 on
        // a forward one.
        cut = nux_bs_trim(std::min(t0, t1), std::max(t0, t1), E);
        if (cut && ((t0 < t1 && te->revedge) || (t0 > t1 && !te->revedge)))
            nux_bs_rev_dir(cut);
    }
    nux_delete(&E);
    if (cut) {
        // Gives the edge the p-curve's parameter range so the two can be compared by parameter.
        // For a p-curve on [0, 2] a forward edge gets [0, 2] and a reversed one [-2, 0].
        if (te->revedge)
            nux_bs_chv_ln(cut, -b, -a);
        else
            nux_bs_chv_ln(cut, a, b);
    }
    return cut;
}

// Turns the 3D edge (own or twin's) along the p-curve's direction on the
// surface, as the reversal flag says it should run.
void nuxiloop_orient(NUX_TEDGE *te)
{
    if (!te)
        return;
    // A pair of twins may store its 3D curve on one side only, so the twin's is used when this
    // edge has none. If something is missing or an evaluation fails, the curve keeps its
    // direction.
    void *c3 = te->edge ? te->edge : (te->twin ? te->twin->edge : nullptr);
    NUX_SURFACE *srf = nuxiloop_surface(nux_face_of_te(te));
    double a = 0.0, b = 0.0;
    if (!c3 || !srf || !nuxiloop_range(te->pedge, &a, &b))
        return;
    double uv[2], duv[2], S[3], Su[3], Sv[3];
    if (nux_eval1_1(0.5 * (a + b), te->pedge, uv, duv) < 0 || nux_eval2_1(uv[0], uv[1], srf, S, Su, Sv) < 0)
        return;
    // Chain rule: D is the p-curve's direction at its middle, carried onto the surface.
    double D[3];
    for (int c = 0; c < 3; ++c)
        D[c] = duv[0] * Su[c] + duv[1] * Sv[c];
    // The 3D tangent is taken at the point nearest to S, not at an equal parameter, because the
    // two curves need not share a parametrisation.
    double t = 0.0, P[3], T[3];
    if (rma_clspt_crv(c3, S, 0, &t) != 0 || nux_eval1_1(t, c3, P, T) < 0)
        return;
    const double dot = D[0] * T[0] + D[1] * T[1] + D[2] * T[2];
    // The curve should run with D on a forward edge and against it on a reversed one; it is turned
    // when the sign of dot says otherwise.
    if ((dot >= 0.0 && te->revedge) || (dot < 0.0 && !te->revedge))
        nuxiloop_reverse(c3);
}

// One edge's new 3D curve: cut along a side (tolerance 0) or pushed
// forward at tol; null when neither worked.
NUX_SPLINE *nuxiloop_new_edge(NUX_TEDGE *te, NUX_SURFACE *srf, double tol, bool *onSide)
{
    *onSide = false;
    // A side of the domain is tried first, since a piece of the surface's own edge needs no
    // fitting. onSide is set even if the cut fails, and the fit is then not tried. The caller owns
    // the spline returned.
    const int side = nuxiloop_side(te->pedge, srf);
    if (side > 0) {
        *onSide = true;
        return nuxiloop_cut_side(te, srf, side);
    }
    double a = 0.0, b = 0.0;
    if (!nuxiloop_range(te->pedge, &a, &b))
        return nullptr;
    NUX_SPLINE *out = nullptr;
    // A failed call may still have produced a spline, so out is deleted before giving up.
    if (rma_pushforward(te->pedge, srf, a, nullptr, nullptr, b, nullptr, nullptr, tol, 15, &out) < 0 || !out) {
        nux_delete(&out);
        return nullptr;
    }
    if (te->revedge)
        nux_bs_rev_dir(out);
    return out;
}

// Rebuilds the 3D curves of all chosen edges in the ring of faces and returns how many could not
// be made. On a face whose surface is not a NUX_SURFACE, every chosen edge counts as missing.
int nuxiloop_update(NUX_FACE *ring, bool onlyNull)
{
    double ftol = 0.0;
    NUXI_getFittingTolerance(&ftol);
    const double T = std::max(ftol, NUX_tol_dist);
    int missing = 0;
    for (NUX_FACE *f : nuxiloop_ring(ring)) {
        NUX_SURFACE *srf = nuxiloop_surface(f);
        for (NUX_BOUNDARY *bd : nuxiloop_ring(f->ob))
            for (NUX_TEDGE *te : nuxiloop_ring(bd->te0)) {
                const bool twinEmpty = !te->twin || nuxiloop_empty(te->twin->edge);
                // With onlyNull an edge is taken when neither it nor its twin has a curve.
                // Otherwise it is taken unless the twin holds one, so a curve shared by twins is
                // rebuilt from the side that stores it.
                if (onlyNull ? !(nuxiloop_empty(te->edge) && twinEmpty) : !twinEmpty)
                    continue;
                // A full rebuild keeps the edge's own tolerance, held between NUX_tol_dist and T.
                // With limits 0.001 and 0.01, an e_tol of 0 becomes 0.001 and one of 0.05 becomes
                // 0.01.
                const double tol = onlyNull ? T : std::min(std::max(te->e_tol, NUX_tol_dist), T);
                bool onSide = false;
                NUX_SPLINE *bs = srf ? nuxiloop_new_edge(te, srf, tol, &onSide) : nullptr;
                if (!bs) {
                    ++missing;
                    continue;
                }
                // A piece cut from the surface's own edge carries no fitting error, hence 0. When
                // only gaps are filled, e_tol is left alone.
                if (!onlyNull)
                    te->e_tol = onSide ? 0.0 : tol;
                NUX_CURVE *crv = nux_crv_bs(bs);
                // Chooses which of the twins stores the curve. A full rebuild stays with the edge
                // that has one already; in the other cases the twin gets it, if there is one.
                NUX_TEDGE *holder = onlyNull ? (te->twin ? te->twin : te)
                                             : (te->edge ? te : (te->twin ? te->twin : te));
                // The old curve is deleted only now that its replacement exists, so an edge that
                // fails keeps what it had.
                if (holder->edge)
                    nux_delete(&holder->edge);
                holder->edge = crv;
                nuxiloop_orient(te);
                nuxiloop_orient(te->twin);
            }
    }
    return missing;
}

} // namespace


namespace {

std::vector<NUX_SPLINE *> nuxiloop_splines(NUX_CURVE *c) { return c ? nuxiloop_ring(c->bs0) : std::vector<NUX_SPLINE *>(); }

NUX_CNODE *nuxiloop_last_cp(NUX_SPLINE *bs)
{
    NUX_CNODE *n = bs->node0;
    // Stops at the last node that has a control point; nodes after it may carry a knot only.
    while (n && n->next && n->next->Pw)
        n = n->next;
    return n;
}

// A 2D copy of a spline of more coordinates (weights kept).
NUX_SPLINE *nuxiloop_to_2d(NUX_SPLINE *bs)
{
    NUX_SPLINE *d = nux_bld_bs_kn(2, nullptr, nullptr, 0, bs->m, bs->n, bs->rat, 0, 0);
    if (!d)
        return nullptr;
    // Knots are copied first, then the control points node by node. The weight moves from index
    // bs->dim to index 2, so a rational 3D point (x, y, z, w) becomes (x, y, w).
    nux_set_bs_dup_kn(bs, d);
    NUX_CNODE *a = bs->node0, *b = d->node0;
    for (; a && b && a->Pw && b->Pw; a = a->next, b = b->next) {
        b->Pw[0] = a->Pw[0];
        b->Pw[1] = a->Pw[1];
        if (bs->rat)
            b->Pw[2] = a->Pw[bs->dim];
    }
    return d;
}

// Open real splines on their own domains, joined at the midpoints of
// their touching end points, the curve closed and split where it is not
// tangent-continuous.
void nuxiloop_normalise(NUX_CURVE *c, bool planar)
{
    if (!c || !c->bs0)
        return;
    if (planar && c->dim > 2) {
        NUX_CURVE *flat = nux_bld_crv(2);
        for (NUX_SPLINE *bs : nuxiloop_splines(c))
            if (NUX_SPLINE *d = nuxiloop_to_2d(bs))
                nux_crv_app_bs(flat, d);
        // Swapping the contents keeps the caller's curve pointer valid while the old splines move
        // to flat and are deleted with it. The current pointers bs are then set again, as each
        // would otherwise point into the other curve.
        std::swap(flat->bs0, c->bs0);
        std::swap(flat->nbs, c->nbs);
        std::swap(flat->dim, c->dim);
        flat->bs = flat->bs0;
        c->bs = c->bs0;
        nux_delete(&flat);
        nux_boxdel(c);
    }
    const std::vector<NUX_SPLINE *> all = nuxiloop_splines(c);
    for (NUX_SPLINE *bs : all) {
        // Each spline is cut to its own domain, so that its first and last control points are its
        // end points. The averaging below relies on this.
        bs->form = 0;
        bs->ctype = 0;
        nux_bs_to_real(bs);
        nux_bs_end_trim(*bs->node0->t, *bs->noden->t, bs);
    }
    for (size_t i = 0; i < all.size(); ++i) {
        // For i = 0 the predecessor is the last spline, which closes the loop; a lone spline is
        // its own predecessor and is closed onto itself. Ends at x = 1.000 and 1.002 both move to
        // 1.001.
        NUX_SPLINE *bs = all[i], *pred = all[(i + all.size() - 1) % all.size()];
        double *A = nuxiloop_last_cp(pred)->Pw, *B = bs->node0->Pw;
        for (int k = 0; k < bs->dim; ++k)
            A[k] = B[k] = 0.5 * (A[k] + B[k]);
    }
    // Control points have moved, so stored boxes no longer fit and are dropped for the splines and
    // the curve.
    for (NUX_SPLINE *bs : all)
        nux_boxdel(bs);
    nux_boxdel(c);
    c->form = 1;
    nux_crv_split_bs_G1(c);
    nux_crv_merge_bs_G1(c);
}

// Both curves describe the same loop on the surface: as many splines, and
// at both ends of each the surface point of the p-curve within 2t of the
// 3D curve (the p-curve splines are mapped onto the 3D ones' domains).
bool nuxiloop_agree(NUX_SURFACE *srf, NUX_CURVE *pc, NUX_CURVE *c3, double t)
{
    // The splines are paired by index, so differing counts mean no agreement. Only end points are
    // compared, not the run between them. The p-curve's splines are reparametrised on the way, and
    // those already reached stay so on a false return.
    const std::vector<NUX_SPLINE *> ps = nuxiloop_splines(pc), qs = nuxiloop_splines(c3);
    if (ps.size() != qs.size())
        return false;
    // Squared to match d2: t = 0.001 allows 0.002, so lim is 4e-6.
    const double lim = (2.0 * t) * (2.0 * t);
    for (size_t i = 0; i < ps.size(); ++i) {
        const double a = *qs[i]->node0->t, b = *qs[i]->noden->t;
        nux_bs_chv_ln(ps[i], a, b);
        for (double x : {a, b}) {
            double uv[3], S[3], Q[4];
            if (nux_eval1_0(x, ps[i], uv) < 0 || nux_eval2_0(uv[0], uv[1], srf, S) < 0 || nux_eval1_0(x, qs[i], Q) < 0)
                return false;
            double d2 = 0.0;
            for (int k = 0; k < 3; ++k)
                d2 += (S[k] - Q[k]) * (S[k] - Q[k]);
            if (d2 > lim)
                return false;
        }
    }
    nux_boxdel(pc);
    return true;
}

// Maps a curve's splines piece by piece (pushing forward or pulling back):
// each piece starts where the pieces so far end and the last closes onto
// the first; a lone spline is pinned at both ends to single (its start's
// image). Null when a piece fails.
template <class MapFn, class PinFn>
NUX_CURVE *nuxiloop_map_pieces(NUX_CURVE *from, int dim, MapFn map, PinFn single)
{
    const std::vector<NUX_SPLINE *> src = nuxiloop_splines(from);
    std::vector<NUX_SPLINE *> made;
    double start[3] = {0, 0, 0}, last[3] = {0, 0, 0};
    for (size_t i = 0; i < src.size(); ++i) {
        const double a = *src[i]->node0->t, b = *src[i]->noden->t;
        // A null pin leaves that end free. Of three pieces the first is free at both ends, the
        // second starts where the first ended, and the third starts where the second ended and
        // stops at the start of the first. A lone piece whose pin cannot be found is left free.
        const double *e0 = nullptr, *e1 = nullptr;
        double pin[3];
        if (src.size() == 1) {
            if (single(src[i], a, pin))
                e0 = e1 = pin;
        } else {
            e0 = i > 0 ? last : nullptr;
            e1 = i + 1 == src.size() ? start : nullptr;
        }
        NUX_SPLINE *out = nullptr;
        if (map(src[i], a, e0, b, e1, &out) < 0 || !out) {
            nux_delete(&out);
            break;
        }
        // Taken from the piece as made, not from the source, so the last piece closes on the point
        // really reached.
        if (i == 0)
            nux_eval1_0(*out->node0->t, out, start);
        nux_eval1_0(*out->noden->t, out, last);
        made.push_back(out);
    }
    // A count that falls short means a piece failed and the loop stopped; the pieces made so far
    // are deleted here because no curve holds them yet.
    if (made.size() != src.size() || made.empty()) {
        for (NUX_SPLINE *bs : made)
            nux_delete(&bs);
        return nullptr;
    }
    NUX_CURVE *c = nux_bld_crv(dim);
    for (NUX_SPLINE *bs : made)
        nux_crv_app_bs(c, bs);
    c->form = 1;
    return c;
}

// The 3D curve of a p-curve.
NUX_CURVE *nuxiloop_push(NUX_SURFACE *srf, NUX_CURVE *pc, double tol)
{
    return nuxiloop_map_pieces(
        pc, 3,
        [&](NUX_SPLINE *bs, double a, const double *P0, double b, const double *P1, NUX_SPLINE **out) {
            return rma_pushforward(bs, srf, a, P0, nullptr, b, P1, nullptr, tol, 5, out);
        },
        [&](NUX_SPLINE *bs, double a, double *S) {
            // Pins a lone closed p-curve to the surface point of its start, so that the 3D curve
            // closes exactly.
            double uv[3];
            return nux_eval1_0(a, bs, uv) >= 0 && nux_eval2_0(uv[0], uv[1], srf, S) >= 0;
        });
}

// The p-curve of a 3D curve, pinned in (u, v) the same way.
NUX_CURVE *nuxiloop_pull(NUX_SURFACE *srf, NUX_CURVE *c3, double tol)
{
    return nuxiloop_map_pieces(
        c3, 2,
        [&](NUX_SPLINE *bs, double a, const double *uv0, double b, const double *uv1, NUX_SPLINE **out) {
            return rma_pullback_poles(srf, bs, a, uv0, nullptr, b, uv1, nullptr, tol, 5, out);
        },
        [&](NUX_SPLINE *bs, double a, double *uv) {
            double P[4];
            // The pin here is the (u, v) of the surface point closest to the curve's start.
            return nux_eval1_0(a, bs, P) >= 0 && rma_clspt_srf(srf, P, 0, uv) >= 0;
        });
}

} // namespace

int NUXI_makeBoundary(NUX_SURFACE *surface, NUX_CURVE **pcurve, NUX_CURVE **curve3d, int prefer3d,
                      NUX_BOUNDARY **out)
{
    if (out)
        *out = nullptr;
    // Normalises the curves given, derives the missing one, then builds one trimming edge per pair
    // of splines. The edges hold copies; on success the curves passed in are deleted. After an
    // error, those that remain have still been changed by the normalising.
    NUX_CURVE *pc = pcurve ? *pcurve : nullptr, *c3 = curve3d ? *curve3d : nullptr;
    if (!surface || !out || (!pc && !c3))
        return -1;
    double otol = 0.0, ftol = 0.0;
    NUXI_getObjectTolerance(&otol);
    NUXI_getFittingTolerance(&ftol);
    nuxiloop_normalise(pc, true);
    nuxiloop_normalise(c3, false);
    if (pc && c3 && !nuxiloop_agree(surface, pc, c3, otol)) {
        // When the curves disagree one of them must go. The p-curve is dropped on request, or when
        // it has more than twice as many pieces: 9 against 4 is dropped, 8 against 4 is kept. The
        // dropped curve is then derived again from the other.
        const bool many = pc->nbs != c3->nbs && pc->nbs > 2 * c3->nbs;
        if (prefer3d || many) {
            nux_delete(pcurve);
            pc = nullptr;
        } else {
            nux_delete(curve3d);
            c3 = nullptr;
        }
    }
    // The object tolerance holds for curves that were given; a derived curve gets the larger of it
    // and the fitting tolerance. With 0.001 and 0.01, a missing 3D curve sets etol to 0.01 and
    // leaves ptol at 0.001.
    double etol = otol, ptol = otol;
    bool madeC3 = false, madePc = false;
    if (!c3) {
        etol = std::max(ftol, otol);
        c3 = nuxiloop_push(surface, pc, etol);
        if (!c3)
            return -2;
        madeC3 = true;
    }
    if (!pc) {
        ptol = std::max(ftol, etol);
        pc = nuxiloop_pull(surface, c3, ptol);
        if (!pc) {
            if (madeC3)
                nux_delete(&c3);
            return -3;
        }
        madePc = true;
    }
    const std::vector<NUX_SPLINE *> ps = nuxiloop_splines(pc), qs = nuxiloop_splines(c3);
    NUX_TEDGE *first = nullptr, *prev = nullptr;
    for (size_t i = 0; i < ps.size() && i < qs.size(); ++i) {
        NUX_SPLINE *p = static_cast<NUX_SPLINE *>(nux_copy(ps[i])), *q = static_cast<NUX_SPLINE *>(nux_copy(qs[i]));
        rma_improve_bs(p, 1, 1, 1, otol);
        rma_improve_bs(q, 1, 1, 1, otol);
        NUX_CURVE *cp = nux_crv_bs(p), *cq = nux_crv_bs(q);
        // Puts the p-curve on the 3D curve's parameter range, read after rma_improve_bs has worked
        // on both.
        nux_crv_chv_ln(cp, *q->node0->t, *q->noden->t);
        NUX_TEDGE *te = nux_bld_te(nullptr, prev, nullptr, cq, etol, 0, -1, 0, cp, ptol, nullptr);
        if (!first)
            first = te;
        else {
            int st = 0;
            nux_tes_pre_bnd(first, te, surface, &st);
        }
        prev = te;
    }
    // Curves made here are local and go now. The caller's are deleted through the caller's own
    // pointers, and the tests below rely on a curve dropped earlier having left a null there.
    if (madeC3)
        nux_delete(&c3);
    if (madePc)
        nux_delete(&pc);
    if (pcurve && *pcurve)
        nux_delete(pcurve);
    if (curve3d && *curve3d)
        nux_delete(curve3d);
    if (!first)
        return -2;
    NUX_BOUNDARY *b = nux_bld_bnd(nullptr, nullptr, nullptr, 0, first);
    // A loop running the negative way is marked as an inner one, the same btype that
    // NUXI_makeTrimmedSurface gives to holes.
    if (b && nuxiloop_dir(b) == -1)
        b->btype = 1;
    *out = b;
    return 0;
}

int NUXI_reverseBoundary(NUX_BOUNDARY *boundary)
{
    if (!boundary)
        return -1;
    // The ring is collected beforehand, as swapping next and prev would turn the walk around. The
    // 3D edges are not touched; since the p-curves now run the other way, revedge flips to keep
    // the relation between the two.
    for (NUX_TEDGE *te : nuxiloop_ring(boundary->te0)) {
        std::swap(te->next, te->prev);
        nuxiloop_reverse(te->pedge);
        te->revedge = !te->revedge;
    }
    nux_boxdel(boundary);
    boundary->btype = boundary->btype == 0 ? 1 : 0;
    return 0;
}

int NUXI_makeTrimmedSurface(NUX_SURFACE *surface, NUX_BOUNDARY *outer, NUX_BOUNDARY *inner, NUX_FACE **out)
{
    // The return value is 0 in every case, so a caller has to test *out for null to see a failure.
    if (out)
        *out = nullptr;
    if (!surface || !out)
        return 0;
    NUX_FACE *face = nullptr;
    if (outer) {
        // The outer loop is turned if it runs the negative way, inner loops if they run the
        // positive way; an undetermined loop, 0, stays as it is. Reversing also flips btype, so
        // btype must be set afterwards.
        if (nuxiloop_dir(outer) == -1)
            NUXI_reverseBoundary(outer);
        // Cuts the loop out of any ring it was in, so the face starts with this boundary alone.
        outer->next = outer->prev = outer;
        outer->btype = 0;
        face = nux_bld_face(nullptr, nullptr, nullptr, surface, 0, 0, outer);
    } else
        face = nux_face_srf(surface);
    if (!face)
        return 0;
    NUX_BOUNDARY *pos = face->ob;
    for (NUX_BOUNDARY *b : nuxiloop_ring(inner)) {
        if (nuxiloop_dir(b) == 1)
            NUXI_reverseBoundary(b);
        b->btype = 1;
        b->owner = face;
        // splice in after pos, keeping the given order
        NUX_BOUNDARY *after = pos->next ? pos->next : pos;
        b->prev = pos;
        // Outer loop O with inner A and B becomes the ring O, A, B. The inner ring was collected
        // before the loop, so overwriting b->next here loses no member.
        b->next = after;
        pos->next = b;
        after->prev = b;
        pos = b;
    }
    *out = face;
    return 0;
}

int NUXI_extract2dBoundaries(NUX_FACE *ring, NUX_LIST *list)
{
    if (!ring || !list)
        return -1;
    for (NUX_FACE *f : nuxiloop_ring(ring)) {
        NUX_SURFACE *srf = nuxiloop_surface(f);
        for (NUX_BOUNDARY *bd : nuxiloop_ring(f->ob))
            for (NUX_TEDGE *te : nuxiloop_ring(bd->te0)) {
                // P-curves along a side of the domain are left out. Without a NUX_SURFACE the side
                // is 0, so all p-curves of such a face are handed out.
                if (!te->pedge || nuxiloop_side(te->pedge, srf) > 0)
                    continue;
                NUX_SPLINE *bs = nux_id_object(te->pedge) == NUX_SPLINE_ID
                                     ? static_cast<NUX_SPLINE *>(nux_copy(te->pedge))
                                     : nux_bs_crv(static_cast<NUX_CURVE *>(te->pedge));
                if (!bs)
                    continue;
                // The tail is made current before each add, so the splines appear in the order of
                // the walk.
                list->link = list->link0 ? list->link0->prev : nullptr;
                nux_add_link(list, bs, 0);
            }
    }
    return 0;
}

int NUXI_deleteAll3dBoundaries(NUX_FACE *ring)
{
    if (!ring)
        return 1;
    for (NUX_FACE *f : nuxiloop_ring(ring))
        for (NUX_BOUNDARY *bd : nuxiloop_ring(f->ob))
            for (NUX_TEDGE *te : nuxiloop_ring(bd->te0)) {
                // If the edge holds no curve, its twin's is deleted instead, so a curve stored on
                // a twin outside this ring goes as well.
                if (te->edge)
                    nux_delete(&te->edge);
                else if (te->twin && te->twin->edge)
                    nux_delete(&te->twin->edge);
            }
    return 0;
}

// Returns the number of edges left without a new curve, so 0 means all were made; a null ring also
// gives 0.
int NUXI_update3dBoundaries(NUX_FACE *ring) { return ring ? nuxiloop_update(ring, false) : 0; }

int NUXI_updateNull3dBoundaries(NUX_FACE *ring) { return ring ? nuxiloop_update(ring, true) : 0; }
