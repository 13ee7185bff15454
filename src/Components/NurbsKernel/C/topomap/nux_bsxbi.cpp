// Span grids of surfaces and the span-by-span parameter image of a 3D
// B-spline lying on a surface.
#include "NurbsKernel/C/topomap/nux_bsxbi.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_uvcrv.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmapull.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/patches/nux_patchcrv.h"
#include "NurbsKernel/C/surfaces/nux_dirmap.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

namespace {

// Every record of the grid, column by column.
std::vector<NUX_BSXBI *> bsxbi_all(NUX_BSXBI *g)
{
    std::vector<NUX_BSXBI *> out;
    // Any record of the grid will do as the start: the walk first goes back to the lowest u column
    // and then to the lowest v row. A null grid gives an empty list.
    while (g && g->uprev)
        g = g->uprev;
    while (g && g->vprev)
        g = g->vprev;
    for (NUX_BSXBI *c = g; c; c = c->unext)
        for (NUX_BSXBI *r = c; r; r = r->vnext)
            out.push_back(r);
    return out;
}

// Edges are numbered around the span: 0 at v0, 1 at u1, 2 at v1, 3 at u0. The opposite edge is
// therefore (e + 2) % 4, which nux_bsxbi_x_edges relies on. Null at the border of the grid.
NUX_BSXBI *bsxbi_across(NUX_BSXBI *r, int e)
{
    switch (e) {
    case 0: return r->vprev;
    case 1: return r->unext;
    case 2: return r->vnext;
    default: return r->uprev;
    }
}

// The box is widened by NUX_tol_knot, so a point on a shared knot is held by both neighbours;
// callers that test two spans in turn give such a point to the first.
bool bsxbi_holds(const NUX_BSXBI *r, double u, double v)
{
    return u >= r->u0 - NUX_tol_knot && u <= r->u1 + NUX_tol_knot && v >= r->v0 - NUX_tol_knot &&
           v <= r->v1 + NUX_tol_knot;
}

// (u, v) of the surface point of crv at t: singular-edge aware closest point.
bool bsxbi_uv_at(NUX_SURFACE *srf, void *crv, double t, double *uv, double *P)
{
    double Q[4];
    if (!P)
        P = Q;
    if (nux_eval1_0(t, crv, P) < 0)
        return false;
    return rma_clspt_srf(srf, P, 0, uv) >= 0;
}

// Directions within NUX_tol_knot of zero count as no movement.
int bsxbi_sgn(double d)
{
    return std::fabs(d) <= NUX_tol_knot ? 0 : (d > 0 ? 1 : -1);
}

// One step towards zero. Applied to a side code (-2, 0, 2) plus a direction sign it gives 2 for
// leaving across the side (2 + 1 = 3), 1 for running along it (2 + 0) and 0 for turning back
// inside (2 - 1 = 1) or for a point on no side (0 + 1).
int bsxbi_shrink(int c)
{
    return c > 0 ? c - 1 : (c < 0 ? c + 1 : 0);
}

// Squared distance over the first three coordinates; compare it with a squared tolerance.
double bsxbi_d2(const double *a, const double *b)
{
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return s;
}

} // namespace

// Builds one record per span of nonzero length and returns the one at the lowest u and v. Patches
// and edge crossings stay empty until nux_bsxbi_x_edges fills them. The caller releases the grid
// with nux_db_bsxbi in mode 0.
NUX_BSXBI *nux_bld_bsxbi(NUX_SURFACE *srf)
{
    if (!srf || !srf->node0 || !srf->noden)
        return nullptr;
    // Columns and rows start at the nodes that open a span of nonzero length.
    std::vector<NUX_SNODE *> cols;
    // The end is recognised by the knot pointer, not its value, while zero-length spans are
    // dropped by value: nodes with u = 0, 0, 1, 2 give two columns, opened by the second 0 and by
    // the 1.
    for (NUX_SNODE *cu = srf->node0; cu && cu->u != srf->noden->u; cu = cu->unext)
        if (cu->unext && *cu->unext->u > *cu->u)
            cols.push_back(cu);
    std::vector<NUX_SNODE *> rows;
    for (NUX_SNODE *nd = srf->node0; nd && nd->v != srf->noden->v; nd = nd->vnext)
        if (nd->vnext && *nd->vnext->v > *nd->v)
            rows.push_back(nd);
    if (cols.empty() || rows.empty())
        return nullptr;
    const size_t nc = cols.size(), nr = rows.size();
    std::vector<NUX_BSXBI *> g(nc * nr);
    for (size_t i = 0; i < nc; ++i) {
        for (size_t j = 0; j < nr; ++j) {
            NUX_BSXBI *r = static_cast<NUX_BSXBI *>(nux_al_mem((int)sizeof(NUX_BSXBI)));
            *r = NUX_BSXBI{};
            // The bispan's node: column i's node on row j's v knot.
            NUX_SNODE *nd = cols[i];
            // Rows were collected along the first column of nodes, so the matching node in another
            // column is found through the v knot pointer that they share.
            while (nd && nd->v != rows[j]->v)
                nd = nd->vnext;
            r->node = nd ? nd : cols[i];
            r->srf = srf;
            r->u0 = *cols[i]->u;
            r->u1 = *cols[i]->unext->u;
            r->v0 = *rows[j]->v;
            r->v1 = *rows[j]->vnext->v;
            // Stored column by column: with 3 rows, column 1 and row 2 land at index 5. The links
            // are set in a second pass, once every record exists.
            g[i * nr + j] = r;
        }
    }
    for (size_t i = 0; i < nc; ++i)
        for (size_t j = 0; j < nr; ++j) {
            NUX_BSXBI *r = g[i * nr + j];
            r->unext = i + 1 < nc ? g[(i + 1) * nr + j] : nullptr;
            r->uprev = i > 0 ? g[(i - 1) * nr + j] : nullptr;
            r->vnext = j + 1 < nr ? g[i * nr + j + 1] : nullptr;
            r->vprev = j > 0 ? g[i * nr + j - 1] : nullptr;
        }
    return g[0];
}

// Mode 0 frees everything and nulls *grid, mode 1 drops only the edge crossings, mode 2 only the
// patches. The crossings belong to one curve and the records do not note which, so mode 1 is
// needed before the grid is used with another curve.
void nux_db_bsxbi(int mode, NUX_BSXBI **grid)
{
    if (!grid || !*grid)
        return;
    // Listed up front because mode 0 frees the records, after which their links can no longer be
    // followed.
    std::vector<NUX_BSXBI *> all = bsxbi_all(*grid);
    for (NUX_BSXBI *r : all) {
        if (mode == 0 || mode == 2) {
            if (r->patch)
                nux_ret_bi_Bez(&r->patch);
            if (r->patch2)
                nux_ret_bi_Bez(&r->patch2);
            r->patch = r->patch2 = nullptr;
        }
        if (mode == 0 || mode == 1) {
            for (int e = 0; e < 4; ++e) {
                // A ring on an inner edge is shared by two spans. Only the record that computed it
                // (est 1) frees it; the neighbour (est 2) merely forgets the pointer, which avoids
                // a double free.
                if (r->est[e] == 1)
                    nux_db_ccxdl_eps(&r->ring[e]);
                r->ring[e] = nullptr;
                r->est[e] = 0;
            }
        }
    }
    if (mode == 0) {
        for (NUX_BSXBI *r : all) {
            void *m = r;
            nux_dal_mem(&m, (int)sizeof(NUX_BSXBI));
        }
        *grid = nullptr;
    }
}

// Walks from r, first in u and then in v. A point outside the grid ends in the nearest border
// span. A point exactly on a shared knot stays on the side the walk came from: for u = 1 between
// [0, 1] and [1, 2], a start in the left span remains there.
NUX_BSXBI *nux_bsxbi_find(NUX_BSXBI *r, double u, double v)
{
    if (!r)
        return nullptr;
    while (u < r->u0 && r->uprev)
        r = r->uprev;
    while (u > r->u1 && r->unext)
        r = r->unext;
    while (v < r->v0 && r->vprev)
        r = r->vprev;
    while (v > r->v1 && r->vnext)
        r = r->vnext;
    return r;
}

// Fills the span's patch and the crossings of crv with its four edges. Both are kept on the
// record, so repeated calls are cheap, and the patch is later used by the pullback in
// nux_pebs_ebs_srf_fit.
void nux_bsxbi_x_edges(NUX_BSXBI *rec, void *crv, double tol_a, int *status)
{
    if (!rec || !crv)
        return;
    if (rec->est[0] && rec->est[1] && rec->est[2] && rec->est[3])
        return;
    NUX_SURFACE *srf = rec->srf;
    if (!rec->patch) {
        rec->patch = nux_get_bi_Bez(srf->mu, srf->mv, srf->ratu, srf->ratv, srf->dim);
        // The conversion takes its span from srf->node, so the surface is pointed at this span for
        // the call and put back before any error return.
        NUX_SNODE *saved = srf->node;
        srf->node = rec->node;
        int err = 0;
        NUX_SURFACE *p = nux_srf_sp_to_Bez(srf, rec->patch, &err);
        srf->node = saved;
        if (!p || err) {
            if (status)
                *status = err ? err : 1;
            return;
        }
    }
    NuxOneSplineCurve *wrap = nullptr;
    // A bare spline is wrapped as a curve for the intersector; the wrapper must live until the
    // last edge is done.
    if (nux_id_object(crv) == NUX_SPLINE_ID)
        wrap = new NuxOneSplineCurve(static_cast<NUX_SPLINE *>(crv));
    const double eps = std::fmax(tol_a, NUX_tol_dist);
    for (int e = 0; e < 4; ++e) {
        if (rec->est[e])
            continue;
        NUX_SPLINE *edge = (e == 0 || e == 2) ? nux_bs_Bez_vkn(e == 2, rec->patch, nullptr)
                                              : nux_bs_Bez_ukn(e == 3 ? 0 : 1, rec->patch, nullptr);
        if (!edge) {
            if (status)
                *status = 1;
            break;
        }
        NUX_XCC_HEADER h{};
        {
            // The inner block ends the wrapper's life before the edge spline it refers to is given
            // back.
            NuxOneSplineCurve eb(edge);
            h.id = NUX_XCC_HEADER_ID;
            h.eps = eps;
            h.crvA = wrap ? static_cast<void *>(&wrap->c) : crv;
            h.crvB = &eb.c;
            int st = 0;
            nux_x_crv_crv_eps(&h, &st);
        }
        nux_Bez_ret(&edge);
        rec->ring[e] = h.ccxd0;
        // Set even when the ring is null, so a span without crossings on this edge is not
        // intersected again.
        rec->est[e] = 1;
        // The same edge seen from the neighbour is the opposite one: edge 1 here is edge 3 there,
        // (1 + 2) % 4. Handing over the ring saves the second intersection and makes both spans
        // see identical parameters.
        if (NUX_BSXBI *nb = bsxbi_across(rec, e)) {
            nb->ring[(e + 2) % 4] = h.ccxd0;
            nb->est[(e + 2) % 4] = 2;
        }
    }
    delete wrap;
}

namespace {

// Records lacking either flag are ignored when looking for a crossing.
bool bsxbi_counts(const NUX_CCXD_EPS *r)
{
    return r->md_A_to_B && r->md_B_to_A;
}

} // namespace

// Mode 0 asks whether a crossing lies at t, reporting the lowest numbered edge that has one. Other
// modes find the nearest crossing beyond t over all four edges. Returns 1 when found; the outputs
// are optional and untouched otherwise. The edges must have been intersected first.
int nux_bsxbi_next_x(NUX_BSXBI *rec, double *t_out, double t, int mode, double *edge_param, int *edge)
{
    if (!rec)
        return 0;
    bool found = false;
    double best = 0.0, best_p = 0.0;
    int best_e = -1;
    for (int e = 0; e < 4; ++e) {
        NUX_CCXD_EPS *r0 = rec->ring[e];
        if (!r0)
            continue;
        if (mode == 0) {
            NUX_CCXD_EPS *r = r0;
            do {
                if (std::fabs(r->s - t) < NUX_tol_knot && bsxbi_counts(r)) {
                    if (t_out)
                        *t_out = t;
                    if (edge_param)
                        *edge_param = r->t;
                    if (edge)
                        *edge = e;
                    return 1;
                }
                r = r->next;
            } while (r && r != r0);
            continue;
        }
        // Records are in s order: skip those behind t, then walk along a
        // run that continues the crossing at t.
        double tt = t;
        NUX_CCXD_EPS *r = r0;
        bool wrapped = false;
        while (r->s < t - NUX_tol_knot) {
            r = r->next;
            if (!r || r == r0) {
                wrapped = true;
                break;
            }
        }
        if (wrapped)
            continue;
        if (std::fabs(r->s - t) <= NUX_tol_knot) {
            // Consecutive records joined by a zero to / from at the same edge parameter are one
            // crossing spread over a range of s. Searching from the end of that run keeps the same
            // crossing from being reported again.
            while (r->to == 0 && r->next && r->next != r0 && r->next->from == 0 &&
                   std::fabs(r->next->t - r->t) <= NUX_tol_dist)
                r = r->next;
            tt = std::fmax(t, r->s);
        }
        for (NUX_CCXD_EPS *q = r; q; q = q->next) {
            if (q->s > tt + NUX_tol_knot && bsxbi_counts(q)) {
                // The start of a stretch along the edge is passed over in favour of its end: with
                // an overlap from s = 2 to s = 5 and t = 1, the crossing reported is 5.
                const bool skip = q->parallel && q->to == 0 && q->next && q->next != r0 && q->next->s > q->s &&
                                  bsxbi_counts(q->next);
                if (!skip) {
                    // The strict comparison leaves a tie at a corner with the lower edge number.
                    if (!found || q->s < best) {
                        found = true;
                        best = q->s;
                        best_p = q->t;
                        best_e = e;
                    }
                    break;
                }
            }
            if (q->next == r0)
                break;
        }
    }
    if (!found)
        return 0;
    if (t_out)
        *t_out = best;
    if (edge_param)
        *edge_param = best_p;
    if (edge)
        *edge = best_e;
    return 1;
}

// Decides which of two candidate spans the curve runs in just after t. A null candidate yields the
// other one untested. *flag is only ever raised here, never cleared. Null is returned on an error
// or when neither span holds the test point.
NUX_BSXBI *nux_bsxbi_pick(NUX_BSXBI *a, NUX_BSXBI *b, NUX_SURFACE *srf, void *crv, double tol_a, double t,
                          int *flag, int *status)
{
    if (!a || !b)
        return a ? a : b;
    if (a == b)
        return a;
    int st = 0;
    nux_bsxbi_x_edges(a, crv, tol_a, &st);
    nux_bsxbi_x_edges(b, crv, tol_a, &st);
    if (st) {
        if (status)
            *status = st;
        return nullptr;
    }
    double ta = 0.0, tb = 0.0;
    const int ha = nux_bsxbi_next_x(a, &ta, t, 1, nullptr, nullptr);
    const int hb = nux_bsxbi_next_x(b, &tb, t, 1, nullptr, nullptr);
    double uv[2];
    if (ha && hb) {
        // The span that is left first is the one the curve is in, since it cannot reach the
        // other's far boundary before leaving its own.
        if (std::fabs(ta - tb) >= NUX_tol_knot)
            return ta < tb ? a : b;
        // Both spans are left at the same parameter, so the point halfway to that crossing
        // decides. If it lies on the shared knot, the curve runs along the edge between them: the
        // flag goes up and a wins.
        if (!bsxbi_uv_at(srf, crv, 0.5 * (t + ta), uv, nullptr))
            return nullptr;
        // The knot the two spans share.
        const bool along_u = a->unext == b || b->unext == a;
        const double k = along_u ? (a->unext == b ? a->u1 : a->u0) : (a->vnext == b ? a->v1 : a->v0);
        if (flag && std::fabs((along_u ? uv[0] : uv[1]) - k) <= NUX_tol_knot)
            *flag = 1;
        return bsxbi_holds(a, uv[0], uv[1]) ? a : (bsxbi_holds(b, uv[0], uv[1]) ? b : nullptr);
    }
    if (ha != hb)
        return ha ? a : b;
    // No crossing remains for either span, so the curve stays where it is to its end, and the end
    // point tells which span that is.
    NUX_SPLINE *last = nullptr;
    double tend = t;
    if (nux_id_object(crv) == NUX_SPLINE_ID) {
        last = static_cast<NUX_SPLINE *>(crv);
        tend = *last->noden->t;
    } else {
        NUX_CURVE *c = static_cast<NUX_CURVE *>(crv);
        tend = *c->bs0->prev->noden->t;
    }
    if (!bsxbi_uv_at(srf, crv, tend, uv, nullptr))
        return nullptr;
    return bsxbi_holds(a, uv[0], uv[1]) ? a : (bsxbi_holds(b, uv[0], uv[1]) ? b : nullptr);
}

// Finds the span the curve enters at t from (u, v) on or near a side of rec. The tangent is mapped
// to a (u, v) direction and combined with the side codes to choose one or two candidates, which
// nux_bsxbi_pick settles. *flag 1 means no real step was made or a neighbour was absent, which
// prompts the seam variant to retry.
NUX_BSXBI *nux_bsxbi_next_span(NUX_BSXBI *rec, NUX_SURFACE *srf, void *crv, double tol_a, double t, double u,
                               double v, int *flag, int *status)
{
    if (flag)
        *flag = 0;
    if (!rec || !srf || !crv)
        return nullptr;
    double P[4], T[4], duv[2];
    int err = 0;
    if (nux_eval1_1(t, crv, P, T) < 0 || nux_srf_dV_map_duv(srf, T, u, v, duv, &err) != 1 || err)
        return nullptr;
    // Side codes: -2 on the min side, +2 on the max side, 0 inside.
    double C00[4], C01[4], C10[4], C11[4];
    const double tol2 = NUX_tol_dist * NUX_tol_dist;
    const bool corners = nux_eval2_0(rec->u0, rec->v0, srf, C00) >= 0 && nux_eval2_0(rec->u0, rec->v1, srf, C01) >= 0 &&
                         nux_eval2_0(rec->u1, rec->v0, srf, C10) >= 0 && nux_eval2_0(rec->u1, rec->v1, srf, C11) >= 0;
    // Meeting a corner in model space puts the point on both sides there, even if its parameters
    // are not within tolerance of them.
    auto near = [&](const double *C) { return corners && bsxbi_d2(P, C) <= tol2; };
    int su = 0, sv = 0;
    if (std::fabs(u - rec->u0) < NUX_tol_dist || near(C00) || near(C01))
        su = -2;
    else if (std::fabs(u - rec->u1) < NUX_tol_dist || near(C10) || near(C11))
        su = 2;
    if (std::fabs(v - rec->v0) < NUX_tol_dist || near(C00) || near(C10))
        sv = -2;
    else if (std::fabs(v - rec->v1) < NUX_tol_dist || near(C01) || near(C11))
        sv = 2;
    // A point on no side is still assigned to one if it lies within a tenth of the span's width,
    // and only the nearer side is kept. In a unit span, u = 0.05 and v = 0.93 give du = 0.05 and
    // dv = 0.07, so the u side stays. Equal distances keep v.
    if (!su && !sv) {
        const double wu = rec->u1 - rec->u0, wv = rec->v1 - rec->v0;
        double du = 0.0, dv = 0.0;
        if (std::fabs(u - rec->u0) < 0.1 * wu) {
            su = -2;
            du = std::fabs(u - rec->u0);
        } else if (std::fabs(u - rec->u1) < 0.1 * wu) {
            su = 2;
            du = std::fabs(u - rec->u1);
        }
        if (std::fabs(v - rec->v0) < 0.1 * wv) {
            sv = -2;
            dv = std::fabs(v - rec->v0);
        } else if (std::fabs(v - rec->v1) < 0.1 * wv) {
            sv = 2;
            dv = std::fabs(v - rec->v1);
        }
        if (su && sv) {
            if (dv <= du)
                su = 0;
            else
                sv = 0;
        }
    }
    if (su || sv) {
        // Only a curve running along the surface may leave across a side.
        double S[4], Su[4], Sv[4], N[3];
        if (nux_eval2_1normal(u, v, srf, 0, S, Su, Sv, N) < 0)
            return nullptr;
        const double nt = std::sqrt(T[0] * T[0] + T[1] * T[1] + T[2] * T[2]);
        const double nn = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
        // The tangent may tilt at most about 6 degrees out of the tangent plane (sine 0.1); a zero
        // tangent or normal also ends the search.
        if (nt <= 0.0 || nn <= 0.0 || std::fabs(N[0] * T[0] + N[1] * T[1] + N[2] * T[2]) > 0.1 * nt * nn)
            return nullptr;
    }
    const int cu = bsxbi_shrink(su + bsxbi_sgn(duv[0]));
    const int cv = bsxbi_shrink(sv + bsxbi_sgn(duv[1]));
    NUX_BSXBI *nu = cu < 0 ? rec->uprev : (cu > 0 ? rec->unext : nullptr);
    NUX_BSXBI *nv = cv < 0 ? rec->vprev : (cv > 0 ? rec->vnext : nullptr);
    auto vside = [&](NUX_BSXBI *r) { return r ? (cv < 0 ? r->vprev : r->vnext) : nullptr; };
    auto uside = [&](NUX_BSXBI *r) { return r ? (cu < 0 ? r->uprev : r->unext) : nullptr; };
    const int au = std::abs(cu), av = std::abs(cv);
    int fl = 0;
    NUX_BSXBI *a = nullptr, *b = nullptr;
    if (au == 0 && av == 0)
        return rec;
    // On a corner with no movement in either direction there is nothing to choose by.
    if (au == 1 && av == 1) {
        if (flag)
            *flag = 1;
        return rec;
    }
    if (au == 0 && av == 1) {
        a = rec;
        b = nv;
    } else if (au == 0 && av == 2) {
        a = nv;
    } else if (au == 1 && av == 0) {
        a = rec;
        b = nu;
    } else if (au == 2 && av == 0) {
        a = nu;
    } else if (au == 2 && av == 2) {
        // Straight through a corner. The diagonal span is reached through whichever side neighbour
        // exists, and is null when the corner is on the grid's border.
        a = nu ? vside(nu) : uside(nv);
    } else if (au == 2 && av == 1) {
        a = nu;
        // Leaving across the u side while following a v knot: the curve may be on either side of
        // that knot, so both spans beyond the u side compete.
        b = vside(nu);
    } else {
        a = nv;
        b = uside(nv);
    }
    // A missing neighbour leaves the other candidate, or the current span.
    const bool pair = au + av == 1 || au + av == 3;
    if (!a || (pair && !b))
        fl = 1;
    if (!a)
        a = b;
    if (!a) {
        if (flag)
            *flag = 1;
        return rec;
    }
    int st = 0;
    NUX_BSXBI *res = nux_bsxbi_pick(a, b, srf, crv, tol_a, t, &fl, &st);
    if (st) {
        if (status)
            *status = st;
        return nullptr;
    }
    // The winner must also beat the current span. rec is passed first, so it wins when both hold
    // the test point.
    if (res && res != rec)
        res = nux_bsxbi_pick(rec, res, srf, crv, tol_a, t, &fl, &st);
    if (st) {
        if (status)
            *status = st;
        return nullptr;
    }
    if (!res || res == rec)
        fl = 1;
    if (flag)
        *flag = fl;
    return res;
}

// Does the same step, and if it was flagged on the seam of a closed surface, repeats it from the
// equivalent point on the other side. *u and *v change only when such a retry succeeds, so callers
// must read them back.
NUX_BSXBI *nux_bsxbi_next_span_seam(NUX_BSXBI *rec, NUX_SURFACE *srf, void *crv, double tol_a, double t, double *u,
                                    double *v, int *flag, int *status)
{
    int fl = 0;
    NUX_BSXBI *r = nux_bsxbi_next_span(rec, srf, crv, tol_a, t, *u, *v, &fl, status);
    if (flag)
        *flag = fl;
    if (fl != 1 || (status && *status))
        return r;
    const double uf = *srf->node0->u, ul = *srf->noden->u;
    const double vf = *srf->node0->v, vl = *srf->noden->v;
    double ou = *u, ov = *v;
    const bool su = srf->formu >= 1 && (std::fabs(*u - uf) <= NUX_tol_knot || std::fabs(*u - ul) <= NUX_tol_knot);
    const bool sv = srf->formv >= 1 && (std::fabs(*v - vf) <= NUX_tol_knot || std::fabs(*v - vl) <= NUX_tol_knot);
    // On a u range of 0 to 4, a point at u = 4 is retried at u = 0 and the other way round.
    if (su)
        ou = std::fabs(*u - uf) <= NUX_tol_knot ? ul : uf;
    if (sv)
        ov = std::fabs(*v - vf) <= NUX_tol_knot ? vl : vf;
    // Tries u across the seam, then v, then the opposite corner.
    const double tries[3][2] = {{ou, *v}, {*u, ov}, {ou, ov}};
    const bool use[3] = {su, sv, su && sv};
    for (int i = 0; i < 3; ++i) {
        if (!use[i])
            continue;
        int f2 = 0, st = 0;
        NUX_BSXBI *start = nux_bsxbi_find(rec, tries[i][0], tries[i][1]);
        NUX_BSXBI *r2 = nux_bsxbi_next_span(start, srf, crv, tol_a, t, tries[i][0], tries[i][1], &f2, &st);
        // Only an unflagged step is accepted. Errors in a retry are dropped and the first result
        // stands, with its flag still 1.
        if (r2 && !st && !f2) {
            *u = tries[i][0];
            *v = tries[i][1];
            if (flag)
                *flag = 0;
            return r2;
        }
    }
    return r;
}

namespace {


// Plane frame of a plane surface at its first node.
bool bsxbi_plane_rec(NUX_SURFACE *srf, NUX_PL_REC *rec)
{
    double S[4], Su[4], Sv[4];
    if (nux_eval2_1(*srf->node0->u, *srf->node0->v, srf, S, Su, Sv) < 0)
        return false;
    rec->srf = srf;
    for (int i = 0; i < 3; ++i) {
        rec->X[i] = Su[i];
        rec->Y[i] = Sv[i];
    }
    return true;
}

// A point on a seam of a closed surface is put on the side of the seam
// that rec touches, when rec lies there.
void bsxbi_seam_side(NUX_SURFACE *srf, const NUX_BSXBI *rec, double *uv)
{
    const double f[2] = {*srf->node0->u, *srf->node0->v}, l[2] = {*srf->noden->u, *srf->noden->v};
    const int form[2] = {srf->formu, srf->formv};
    const double lo[2] = {rec->u0, rec->v0}, hi[2] = {rec->u1, rec->v1};
    for (int d = 0; d < 2; ++d) {
        if (form[d] < 1)
            continue;
        // Closest points on a seam may come back with either end's parameter. For a span [3, 4] on
        // a range of 0 to 4, a returned 0 becomes 4. A span covering the whole range touches both
        // ends and is left alone.
        if (std::fabs(uv[d] - f[d]) <= NUX_tol_knot && std::fabs(hi[d] - l[d]) <= NUX_tol_knot &&
            lo[d] > f[d] + NUX_tol_knot)
            uv[d] = l[d];
        else if (std::fabs(uv[d] - l[d]) <= NUX_tol_knot && std::fabs(lo[d] - f[d]) <= NUX_tol_knot &&
                 hi[d] < l[d] - NUX_tol_knot)
            uv[d] = f[d];
    }
}

} // namespace

// Follows ebs span by span, pulls each stretch back onto its patch and joins the pieces into one
// (u, v) spline owned by the caller. *result is 0 for the direct plane mapping, 1 for a fitted
// curve, -1 on failure. Some failures set only *result, so *status should be initialised by the
// caller.
NUX_SPLINE *nux_pebs_ebs_srf_fit(NUX_SPLINE *ebs, NUX_SURFACE *srf, NUX_BSXBI *grid, double tol_a, double tol_b,
                                 int *result, int *status)
{
    int res = -1, st = 0;
    NUX_SPLINE *out = nullptr;
    if (!ebs || !srf || !grid) {
        if (result)
            *result = -1;
        return nullptr;
    }
    // A plane needs no span walk. This branch always returns: if the frame or the mapping fails,
    // the general route is not tried.
    if (ebs->m <= 2 && nux_get_srf_type(srf) == 1) {
        NUX_PL_REC rec{};
        if (bsxbi_plane_rec(srf, &rec)) {
            out = nux_pebs_ebs_pl(ebs, &rec, &st);
            if (out && !st)
                res = 0;
            else if (out)
                nux_db_bs(&out);
        }
        if (result)
            *result = out ? 0 : -1;
        if (status)
            *status = st;
        return out;
    }
    NuxOneSplineCurve crv(ebs);
    const double t0 = *ebs->node0->t, t1 = *ebs->noden->t;
    double P[4], uv[2];
    if (!bsxbi_uv_at(srf, &crv.c, t0, uv, P)) {
        if (result)
            *result = -1;
        return nullptr;
    }
    double S[4];
    // The start must lie on the surface within NUX_tol_dist + tol_a.
    if (nux_eval2_0(uv[0], uv[1], srf, S) < 0 ||
        bsxbi_d2(S, P) > (NUX_tol_dist + tol_a) * (NUX_tol_dist + tol_a)) {
        if (result)
            *result = -1;
        return nullptr;
    }
    NUX_BSXBI *cur = nux_bsxbi_find(grid, uv[0], uv[1]);
    nux_bsxbi_x_edges(cur, &crv.c, tol_a, &st);
    double ts = t0, uvs[2] = {uv[0], uv[1]};
    NUX_SPLINE *ring = nullptr;
    bool first = true, failed = false;
    // Bounds the walk in case the steps stop advancing.
    int guard = 100000;
    while (ts < t1 - NUX_tol_knot && !st && guard-- > 0) {
        int fl = 0;
        double cu = uvs[0], cv = uvs[1];
        // Settles the span for the stretch starting at ts, and may move the start across a seam;
        // the moved values are taken over below.
        NUX_BSXBI *r = nux_bsxbi_next_span_seam(cur, srf, &crv.c, tol_a, ts, &cu, &cv, &fl, &st);
        if (st)
            break;
        if (!r) {
            failed = true;
            break;
        }
        uvs[0] = cu;
        uvs[1] = cv;
        cur = r;
        nux_bsxbi_x_edges(cur, &crv.c, tol_a, &st);
        if (st)
            break;
        // The exit: the first crossing the curve really leaves the span at.
        double te = t1, tx = ts;
        // Each call looks beyond the previous tx, so the search moves forward. Without an exit
        // before the end, te stays t1 and this is the last piece.
        while (nux_bsxbi_next_x(cur, &tx, tx, 1, nullptr, nullptr)) {
            if (tx >= t1 - NUX_tol_knot)
                break;
            double xuv[2];
            if (!bsxbi_uv_at(srf, &crv.c, tx, xuv, nullptr)) {
                te = tx;
                break;
            }
            bsxbi_seam_side(srf, cur, xuv);
            int f2 = 0, s2 = 0;
            double xu = xuv[0], xv = xuv[1];
            NUX_BSXBI *nx = nux_bsxbi_next_span_seam(cur, srf, &crv.c, tol_a, tx, &xu, &xv, &f2, &s2);
            // Staying in the same span means the curve only touched the side, so the search goes
            // on. The parameters are compared too, because on a closed surface with a single span
            // in that direction a seam crossing leads back to the same span.
            if (nx == cur && std::fabs(xu - xuv[0]) <= NUX_tol_knot && std::fabs(xv - xuv[1]) <= NUX_tol_knot)
                continue;
            te = tx;
            break;
        }
        NUX_SPLINE *piece = nullptr;
        // The patch was built by nux_bsxbi_x_edges above. The start parameters are passed for the
        // first piece only.
        const int pr = rma_pullback(cur->patch, &crv.c, ts, first ? uvs : nullptr, nullptr, te, nullptr, nullptr,
                                    tol_b, 8, &piece);
        if (pr < 0 || !piece) {
            if (piece)
                nux_db_bs(&piece);
            st = -1;
            break;
        }
        if (!ring) {
            ring = piece;
            piece->next = piece->prev = piece;
        } else {
            // The ring's head keeps the tail in prev, so the piece is appended in curve order
            // without a walk.
            piece->prev = ring->prev;
            piece->next = ring;
            ring->prev->next = piece;
            ring->prev = piece;
        }
        first = false;
        double e[4];
        if (nux_eval1_0(*piece->noden->t, piece, e) < 0) {
            failed = true;
            break;
        }
        // The next stretch starts from where the fitted piece really ends in (u, v).
        uvs[0] = e[0];
        uvs[1] = e[1];
        ts = te;
    }
    if (guard <= 0)
        failed = true;
    // An empty ring also fails, as when the spline's range is no longer than NUX_tol_knot. Pieces
    // already made are freed.
    if (st || failed || !ring) {
        nux_db_bs_loop(&ring);
        if (result)
            *result = -1;
        if (status)
            *status = st;
        return nullptr;
    }
    out = nux_bs_from_bsl(ring);
    if (!out) {
        nux_db_bs_loop(&ring);
        if (result)
            *result = -1;
        return nullptr;
    }
    res = 1;
    if (result)
        *result = res;
    if (status)
        *status = 0;
    return out;
}

// Convenience form for a single curve: it builds a grid, uses it once and frees it. For several
// curves on one surface, nux_pebs_ebs_srf_fit can share a grid if its crossings are dropped in
// between.
NUX_SPLINE *nux_ebs_to_pebs(NUX_SPLINE *ebs, NUX_SURFACE *srf, double tol_a, double tol_b, int *status)
{
    int st = 0, res = -1;
    NUX_BSXBI *grid = nux_bld_bsxbi(srf);
    NUX_SPLINE *out = grid ? nux_pebs_ebs_srf_fit(ebs, srf, grid, tol_a, tol_b, &res, &st) : nullptr;
    nux_db_bsxbi(0, &grid);
    // Covers a missing grid and the failures that leave the status at 0, so a null result never
    // comes with a success code.
    if (!out && !st)
        st = -1;
    if (st && out)
        nux_db_bs(&out);
    if (status)
        *status = st;
    return out;
}
