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
    return f->prev ? f->prev : f;
}

bool nuxiloop_range(void *c, double *a, double *b)
{
    NUX_SPLINE *f = nuxiloop_first_bs(c), *l = nuxiloop_last_bs(c);
    if (!f || !l || !f->node0 || !l->noden)
        return false;
    *a = *f->node0->t;
    *b = *l->noden->t;
    return true;
}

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
    NUX_SPLINE *f = nuxiloop_first_bs(pcurve);
    if (!f || !srf)
        return 0;
    double u[2], v[2];
    nux_dom_def_srf(srf, u, v);
    const double tol = 1e-9 * (1.0 + std::fabs(u[1] - u[0]) + std::fabs(v[1] - v[0]));
    const double line[4] = {u[0], v[0], u[1], v[1]};
    for (int s = 0; s < 4; ++s) {
        const int c = s % 2; // 0 u fixed, 1 v fixed
        bool on = true, any = false;
        for (NUX_SPLINE *bs : nuxiloop_ring(f)) {
            const bool rat = bs->rat != 0;
            for (NUX_CNODE *n = bs->node0; n && n->Pw && on; n = n->next) {
                double x = n->Pw[c];
                if (rat && bs->rat < 0 && n->Pw[bs->dim] != 0.0)
                    x /= n->Pw[bs->dim];
                on = std::fabs(x - line[s]) <= tol;
                any = true;
            }
            if (nux_id_object(pcurve) == NUX_SPLINE_ID)
                break;
        }
        if (on && any)
            return s + 1;
    }
    return 0;
}

bool nuxiloop_eval(void *c, double t, double *P) { return c && nux_eval1_0(t, c, P) >= 0; }

// The 3D edge cut from the surface's edge along side s, over the p-curve's
// parameters (negated when the trimming edge is reversed).
NUX_SPLINE *nuxiloop_cut_side(NUX_TEDGE *te, NUX_SURFACE *srf, int side)
{
    NUX_SPLINE *E = nux_bs_srf_e(srf, side == 1 ? 3 : side - 2);
    double a = 0.0, b = 0.0;
    if (!E || !nuxiloop_range(te->pedge, &a, &b)) {
        nux_delete(&E);
        return nullptr;
    }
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
    const bool closed = E->form > 0 || std::sqrt((Es[0] - Ee[0]) * (Es[0] - Ee[0]) + (Es[1] - Ee[1]) * (Es[1] - Ee[1]) +
                                                 (Es[2] - Ee[2]) * (Es[2] - Ee[2])) <= NUX_tol_dist;
    auto atSeam = [&](double t) { return std::fabs(t - es) <= ktol || std::fabs(t - ee) <= ktol; };
    if (closed && (atSeam(t0) || atSeam(t1))) {
        double tm = 0.5 * (es + ee);
        rma_clspt_crv(E, Pm, 0, &tm);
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
    if (whole || t0 == t1) {
        cut = E;
        E = nullptr;
        if (te->revedge)
            nux_bs_rev_dir(cut);
    } else {
        cut = nux_bs_trim(std::min(t0, t1), std::max(t0, t1), E);
        if (cut && ((t0 < t1 && te->revedge) || (t0 > t1 && !te->revedge)))
            nux_bs_rev_dir(cut);
    }
    nux_delete(&E);
    if (cut) {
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
    void *c3 = te->edge ? te->edge : (te->twin ? te->twin->edge : nullptr);
    NUX_SURFACE *srf = nuxiloop_surface(nux_face_of_te(te));
    double a = 0.0, b = 0.0;
    if (!c3 || !srf || !nuxiloop_range(te->pedge, &a, &b))
        return;
    double uv[2], duv[2], S[3], Su[3], Sv[3];
    if (nux_eval1_1(0.5 * (a + b), te->pedge, uv, duv) < 0 || nux_eval2_1(uv[0], uv[1], srf, S, Su, Sv) < 0)
        return;
    double D[3];
    for (int c = 0; c < 3; ++c)
        D[c] = duv[0] * Su[c] + duv[1] * Sv[c];
    double t = 0.0, P[3], T[3];
    if (rma_clspt_crv(c3, S, 0, &t) != 0 || nux_eval1_1(t, c3, P, T) < 0)
        return;
    const double dot = D[0] * T[0] + D[1] * T[1] + D[2] * T[2];
    if ((dot >= 0.0 && te->revedge) || (dot < 0.0 && !te->revedge))
        nuxiloop_reverse(c3);
}

// One edge's new 3D curve: cut along a side (tolerance 0) or pushed
// forward at tol; null when neither worked.
NUX_SPLINE *nuxiloop_new_edge(NUX_TEDGE *te, NUX_SURFACE *srf, double tol, bool *onSide)
{
    *onSide = false;
    const int side = nuxiloop_side(te->pedge, srf);
    if (side > 0) {
        *onSide = true;
        return nuxiloop_cut_side(te, srf, side);
    }
    double a = 0.0, b = 0.0;
    if (!nuxiloop_range(te->pedge, &a, &b))
        return nullptr;
    NUX_SPLINE *out = nullptr;
    if (rma_pushforward(te->pedge, srf, a, nullptr, nullptr, b, nullptr, nullptr, tol, 15, &out) < 0 || !out) {
        nux_delete(&out);
        return nullptr;
    }
    if (te->revedge)
        nux_bs_rev_dir(out);
    return out;
}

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
                if (onlyNull ? !(nuxiloop_empty(te->edge) && twinEmpty) : !twinEmpty)
                    continue;
                const double tol = onlyNull ? T : std::min(std::max(te->e_tol, NUX_tol_dist), T);
                bool onSide = false;
                NUX_SPLINE *bs = srf ? nuxiloop_new_edge(te, srf, tol, &onSide) : nullptr;
                if (!bs) {
                    ++missing;
                    continue;
                }
                if (!onlyNull)
                    te->e_tol = onSide ? 0.0 : tol;
                NUX_CURVE *crv = nux_crv_bs(bs);
                NUX_TEDGE *holder = onlyNull ? (te->twin ? te->twin : te)
                                             : (te->edge ? te : (te->twin ? te->twin : te));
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

int NUXI_reverseBoundary(NUX_BOUNDARY *boundary)
{
    if (!boundary)
        return -1;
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
    if (out)
        *out = nullptr;
    if (!surface || !out)
        return 0;
    NUX_FACE *face = nullptr;
    if (outer) {
        if (nux_get_bnd_dir(outer) == -1)
            NUXI_reverseBoundary(outer);
        outer->next = outer->prev = outer;
        outer->btype = 0;
        face = nux_bld_face(nullptr, nullptr, nullptr, surface, 0, 0, outer);
    } else
        face = nux_face_srf(surface);
    if (!face)
        return 0;
    NUX_BOUNDARY *pos = face->ob;
    for (NUX_BOUNDARY *b : nuxiloop_ring(inner)) {
        if (nux_get_bnd_dir(b) == 1)
            NUXI_reverseBoundary(b);
        b->btype = 1;
        b->owner = face;
        // splice in after pos, keeping the given order
        NUX_BOUNDARY *after = pos->next ? pos->next : pos;
        b->prev = pos;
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
                if (!te->pedge || nuxiloop_side(te->pedge, srf) > 0)
                    continue;
                NUX_SPLINE *bs = nux_id_object(te->pedge) == NUX_SPLINE_ID
                                     ? static_cast<NUX_SPLINE *>(nux_copy(te->pedge))
                                     : nux_bs_crv(static_cast<NUX_CURVE *>(te->pedge));
                if (!bs)
                    continue;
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
                if (te->edge)
                    nux_delete(&te->edge);
                else if (te->twin && te->twin->edge)
                    nux_delete(&te->twin->edge);
            }
    return 0;
}

int NUXI_update3dBoundaries(NUX_FACE *ring) { return ring ? nuxiloop_update(ring, false) : 0; }

int NUXI_updateNull3dBoundaries(NUX_FACE *ring) { return ring ? nuxiloop_update(ring, true) : 0; }
