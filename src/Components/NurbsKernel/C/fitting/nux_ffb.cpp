/* Free-form boundary fits: context, data, projection and initial surface,
 * (u, v) of the data, hard data, sample counts, the fit, its check and the
 * refinement of the fitted surface's knots. */
#include "NurbsKernel/C/fitting/nux_ffb.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_fitint.h"
#include "NurbsKernel/C/fitting/nux_haze.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfdev.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/topology/nux_topo.h"

using namespace nuxfit;

namespace {

// Normal tolerance for data whose caller gives none. nux_ffb_check_fit compares it with the length
// of the cross product of two normals, so for unit normals it is the sine of the angle between
// them.
const double ffb_def_ntol = 0.001745;
// Distance in (u, v) units, not in model space, below which two hard data count as one place. It
// does not scale with the domain, so it covers a larger share of a small domain than of a large
// one.
const double ffb_hard_gap = 0.001;

/* One sample group of the fixed data order. */
struct FfbGroup {
    // These are plain pointers into the context. A list of groups is stale once chains or sets are
    // freed, so each step builds its own through ffb_groups.
    NUX_PNT_SET *ps;
    NUX_FFB_BND *chain; /* null for shape sets */
    NUX_FFB_CRV *rec;
};

// Chain samples come first, in chain and curve order, then the shape sets in list order. Curves
// that have not been sampled are left out, so a step run before nux_ffb_bnd_sample sees the shape
// sets alone.
std::vector<FfbGroup> ffb_groups(NUX_FFB *ctx)
{
    std::vector<FfbGroup> g;
    for (int c = 0; c < ctx->nchain; ++c) {
        NUX_FFB_BND *ch = &ctx->chains[c];
        for (int k = 0; k < ch->n; ++k)
            if (ch->crvs && ch->crvs[k].smp)
                g.push_back({ch->crvs[k].smp, ch, &ch->crvs[k]});
    }
    for (NUX_PNT_SET *s = ctx->sets; s; s = s->next)
        g.push_back({s, nullptr, nullptr});
    return g;
}

double ffb_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void ffb_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

double ffb_norm(const double *a) { return std::sqrt(ffb_dot(a, a)); }

double ffb_dist(const double *a, const double *b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return ffb_norm(d);
}

// Sum of absolute differences, used for the jump test of the projection. It needs no square root
// and is never smaller than the true distance: for differences 3, 4, 0 it gives 7, not 5.
double ffb_l1(const double *a, const double *b)
{
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

// Returns false and leaves the vector as it was when it is too short to have a direction. The
// negated test also sends a NaN length that way, so no division by it takes place.
bool ffb_unit(double *a)
{
    const double n = ffb_norm(a);
    if (!(n > NUX_tol_mach))
        return false;
    for (int c = 0; c < 3; ++c)
        a[c] /= n;
    return true;
}

void ffb_fill(double *a, int n, double x)
{
    for (int i = 0; i < n; ++i)
        a[i] = x;
}

// Weights, deviations and (u, v) belong to the set in every case. Points and normals are released
// only for chain samples, whose arrays nux_ffb_bnd_sample allocated; the arrays of shape sets came
// from the caller and must be left to it.
void ffb_free_set(NUX_PNT_SET *&s, bool own_points)
{
    if (!s)
        return;
    const int n = s->npt;
    release(s->pwt, (size_t)n);
    release(s->nwt, (size_t)n);
    release(s->dev, (size_t)n);
    if (s->uv)
        nux_dal_pdps(&s->uv, n, 2);
    if (own_points) {
        if (s->pts)
            nux_dal_pdps(&s->pts, n, 3);
        if (s->nrm)
            nux_dal_pdps(&s->nrm, n, 3);
    }
    release(s, 1);
}

// The sizes to release are worked out from nu and nv, so these must still describe the old grids
// on entry and are zeroed last. Changing the span counts before this call would release the wrong
// sizes.
void ffb_free_grids(NUX_FFB *ctx)
{
    const size_t cells = (size_t)(ctx->nu > 0 ? ctx->nu : 0) * (size_t)(ctx->nv > 0 ? ctx->nv : 0);
    release(ctx->uk, (size_t)ctx->nu + 1);
    release(ctx->vk, (size_t)ctx->nv + 1);
    release(ctx->fgrid, cells);
    release(ctx->nfgrid, cells);
    release(ctx->sgrid, cells);
    release(ctx->tw, cells);
    ctx->nu = ctx->nv = 0;
}

/* Distinct knots of one direction from the first node to the domain end. */
std::vector<double> ffb_breaks(const NUX_SURFACE *srf, int dir)
{
    // Nodes at a multiple knot can share one double, so the pointer is compared first and the
    // value second. Knots 0 0 0 0 1 2 2 2 2 give the breaks 0, 1, 2, which makes two spans.
    std::vector<double> b;
    const NUX_SNODE *nd = srf->node0;
    const double last = dir == 0 ? *srf->noden->u : *srf->noden->v;
    const double *prev = nullptr;
    while (nd) {
        const double *k = dir == 0 ? nd->u : nd->v;
        if (k != prev && (b.empty() || *k != b.back()))
            b.push_back(*k);
        prev = k;
        if (*k >= last)
            break;
        nd = dir == 0 ? nd->unext : nd->vnext;
    }
    // The domain end is always the last break, even when the walk ran out of nodes before it, so
    // the final span closes at the edge of the surface.
    if (b.empty() || b.back() != last)
        b.push_back(last);
    return b;
}

// Must run after each change to the knots of ctx->srf, since every grid is indexed by its spans.
// All counts come back as zero, the sample counts included, so nux_ffb_refine_point_sample has to
// follow before a fit can weight by them.
void ffb_build_grids(NUX_FFB *ctx)
{
    ffb_free_grids(ctx);
    const std::vector<double> bu = ffb_breaks(ctx->srf, 0), bv = ffb_breaks(ctx->srf, 1);
    ctx->nu = (int)bu.size() - 1;
    ctx->nv = (int)bv.size() - 1;
    // Keeps at least one cell, so that later indexing and the span search hold. With a single
    // break the copy below repeats it, giving one span of zero width.
    if (ctx->nu < 1)
        ctx->nu = 1;
    if (ctx->nv < 1)
        ctx->nv = 1;
    ctx->uk = alloc<double>((size_t)ctx->nu + 1);
    ctx->vk = alloc<double>((size_t)ctx->nv + 1);
    for (int i = 0; i <= ctx->nu; ++i)
        ctx->uk[i] = bu[(size_t)(i < (int)bu.size() ? i : (int)bu.size() - 1)];
    for (int j = 0; j <= ctx->nv; ++j)
        ctx->vk[j] = bv[(size_t)(j < (int)bv.size() ? j : (int)bv.size() - 1)];
    const size_t cells = (size_t)ctx->nu * (size_t)ctx->nv;
    ctx->fgrid = alloc_zero<int>(cells);
    ctx->nfgrid = alloc_zero<int>(cells);
    ctx->sgrid = alloc_zero<int>(cells);
    ctx->tw = alloc_zero<uint32_t>(cells);
    ctx->lastu = ctx->lastv = 0;
}

// Cells are stored with v running fastest: with nv = 4, cell (2, 1) is entry 9. The grids fgrid,
// nfgrid, sgrid and tw all share this order.
size_t ffb_cell(const NUX_FFB *ctx, int i, int j) { return (size_t)i * (size_t)ctx->nv + (size_t)j; }

void ffb_dom(const NUX_SURFACE *s, double *lo, double *hi)
{
    double du[2], dv[2];
    nux_dom_def_srf(s, du, dv);
    lo[0] = du[0];
    lo[1] = dv[0];
    hi[0] = du[1];
    hi[1] = dv[1];
}

/* Point and unit tangent of a boundary record at t of its copy; for a
 * trimming edge also its face's normal. 0 done. */
int ffb_rec_eval(const NUX_FFB_CRV *r, double t, double *P, double *T, double *N)
{
    // The copy in r->crv was turned round with nux_crv_rev_dir, while this evaluates the original
    // object. A reversed curve runs over negated parameters, so t = -2 on the copy is 2 on the
    // original, and the tangent is negated further down to match.
    const double to = r->rev ? -t : t;
    double Tl[3] = {0, 0, 0};
    if (r->cid == NUX_CURVE_ID) {
        if (nux_eval1_0tk(to, r->ob, 0, P, Tl, nullptr) < 0)
            return 1;
    } else {
        void *pe = nux_pedge_of_te(r->ob);
        NUX_FACE *face = nux_face_of_te(static_cast<NUX_TEDGE *>(r->ob));
        void *srf = face ? nux__face_srf(face) : nullptr;
        if (!pe || !srf)
            return 1;
        const int terev = nux__te_revedge(r->ob);
        double uv[3] = {0, 0, 0}, duv[3] = {0, 0, 0};
        if (nux_eval1_1(terev ? -to : to, pe, uv, duv) < 0)
            return 1;
        double Su[3], Sv[3], Nn[3];
        if (nux_eval2_1(uv[0], uv[1], srf, P, Su, Sv) < 0)
            return 1;
        // Chain rule: the space tangent is the parameter-space derivative carried through the
        // surface's partials. For duv = (2, 0) it is twice Su. The sign is then turned if the
        // trimming edge runs against its underlying curve.
        for (int c = 0; c < 3; ++c)
            Tl[c] = duv[0] * Su[c] + duv[1] * Sv[c];
        if (terev)
            for (int c = 0; c < 3; ++c)
                Tl[c] = -Tl[c];
        if (nux_eval2_0normal(uv[0], uv[1], srf, 0, nullptr, Nn) < 0)
            return 1;
        if (N)
            std::memcpy(N, Nn, sizeof Nn);
    }
    // A zero derivative stays a zero vector here and is not reported as an error. In
    // ffb_chain_setup the cross product with such a tangent is zero too, so that corner is marked
    // as having no normal.
    ffb_unit(Tl);
    if (r->rev)
        for (int c = 0; c < 3; ++c)
            Tl[c] = -Tl[c];
    if (T)
        std::memcpy(T, Tl, sizeof Tl);
    return 0;
}

// Copes with a set-up that stopped half way: records whose curve or samples were never made are
// passed over. That is why nux_ffb_bnd_init can return an error and leave the release to cleanup
// or to its own next call.
void ffb_free_chains(NUX_FFB *ctx)
{
    for (int c = 0; c < ctx->nchain; ++c) {
        NUX_FFB_BND *ch = &ctx->chains[c];
        for (int k = 0; ch->crvs && k < ch->n; ++k) {
            NUX_FFB_CRV *r = &ch->crvs[k];
            if (r->crv)
                nux_delete(&r->crv);
            if (r->smp) {
                const int n = r->smp->npt;
                release(r->smp_t, (size_t)n);
                ffb_free_set(r->smp, true);
            }
        }
        release(ch->crvs, (size_t)(ch->n > 0 ? ch->n : 1));
    }
    release(ctx->chains, (size_t)(ctx->nchain > 0 ? ctx->nchain : 1));
    ctx->nchain = 0;
}

// Works in passes: copy the curve of every object, orient the copies end to end, evaluate their
// ends, then find the corner normals. Returns 1 for an object that is not a usable curve or
// trimming edge or cannot be evaluated, and 2 when neighbours do not meet.
int ffb_chain_setup(NUX_FFB_BND *ch)
{
    for (int k = 0; k < ch->n; ++k) {
        NUX_FFB_CRV *r = &ch->crvs[k];
        void *ob = ch->obs ? ch->obs[k] : nullptr;
        r->ob = ob;
        const int cid = ob ? nux_id_object(ob) : 0;
        r->cid = cid;
        void *c3 = nullptr;
        if (cid == NUX_CURVE_ID)
            c3 = ob;
        else if (cid == NUX_TEDGE_ID)
            c3 = nux_edge_of_te(ob);
        if (!c3 || nux_id_object(c3) != NUX_CURVE_ID)
            return 1;
        r->crv = nux_crv_copy(static_cast<NUX_CURVE *>(c3), nullptr);
        if (!r->crv)
            return 1;
    }
    auto ends = [](NUX_FFB_CRV *r, double *S, double *E) {
        double d[2];
        nux_dom_def_crv(r->crv, d);
        nux_eval1_0(d[0], r->crv, S);
        nux_eval1_0(d[1], r->crv, E);
    };
    auto meet = [](const double *a, const double *b) {
        const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        return ffb_dot(d, d) <= NUX_tol_dist2;
    };
    double run[3] = {0, 0, 0};
    for (int k = 0; k < ch->n; ++k) {
        NUX_FFB_CRV *r = &ch->crvs[k];
        double S[3], E[3];
        ends(r, S, E);
        // The first curve has no predecessor, so its direction is judged from the second one. If
        // it runs from A to B and the second has an end at A but none at B, the first is reversed
        // and the chain goes on from A. A single curve keeps its own direction.
        if (k == 0) {
            r->rev = 0;
            if (ch->n > 1) {
                double S1[3], E1[3];
                ends(&ch->crvs[1], S1, E1);
                if (meet(E, S1) || meet(E, E1)) {
                    std::memcpy(run, E, sizeof run);
                } else if (meet(S, S1) || meet(S, E1)) {
                    r->rev = 1;
                    std::memcpy(run, S, sizeof run);
                } else {
                    return 2;
                }
            }
        } else if (meet(run, S)) {
            r->rev = 0;
            std::memcpy(run, E, sizeof run);
        } else if (meet(run, E)) {
            r->rev = 1;
            std::memcpy(run, S, sizeof run);
        } else {
            return 2;
        }
        // The parameter range has to be read after the reversal, because reversing changes it. All
        // later sampling uses t0 and t1 in the copy's parameters, and ffb_rec_eval converts them
        // back.
        if (r->rev)
            nux_crv_rev_dir(r->crv);
        double d[2];
        nux_dom_def_crv(r->crv, d);
        r->t0 = d[0];
        r->t1 = d[1];
    }
    for (int k = 0; k < ch->n; ++k) {
        NUX_FFB_CRV *r = &ch->crvs[k];
        const bool isTe = r->cid == NUX_TEDGE_ID;
        if (ffb_rec_eval(r, r->t0, r->P0, r->T0, isTe ? r->N0 : nullptr) ||
            ffb_rec_eval(r, r->t1, r->P1, r->T1, isTe ? r->N1 : nullptr))
            return 1;
    }
    const bool closed = ffb_dist(ch->crvs[0].P0, ch->crvs[ch->n - 1].P1) <= NUX_tol_dist;
    // A closed chain has one more corner, from the last curve back to the first; the modulo below
    // supplies it, also for one closed curve that meets itself. In an open chain the last record
    // keeps the cflag of -99 set by nux_ffb_bnd_init, so it never counts as a corner with a
    // normal.
    const int corners = closed ? ch->n : ch->n - 1;
    for (int k = 0; k < corners; ++k) {
        NUX_FFB_CRV *r = &ch->crvs[k];
        const NUX_FFB_CRV *q = &ch->crvs[(k + 1) % ch->n];
        double C[3];
        ffb_cross(r->T1, q->T0, C);
        const double n = ffb_norm(C);
        // For unit tangents the length is the sine of the angle between them. Perpendicular curves
        // give 1 and define a normal; curves meeting at half a degree give about 0.0087, too
        // nearly parallel to fix one, and get cflag 1 with a zero vector.
        if (n > 0.01) {
            for (int c = 0; c < 3; ++c)
                r->CN[c] = C[c] / n;
            r->cflag = 0;
        } else {
            ffb_fill(r->CN, 3, 0.0);
            r->cflag = 1;
        }
    }
    return 0;
}

/* Principal-axis plane of all data points; null when the axes cannot be
 * found or the data span no area. */
NUX_SURFACE *ffb_plane(NUX_FFB *ctx)
{
    const std::vector<FfbGroup> gs = ffb_groups(ctx);
    double c[3] = {0, 0, 0};
    long long cnt = 0;
    for (const FfbGroup &g : gs)
        for (int i = 0; i < g.ps->npt; ++i) {
            for (int k = 0; k < 3; ++k)
                c[k] += g.ps->pts[i][k];
            ++cnt;
        }
    if (cnt < 3)
        return nullptr;
    for (int k = 0; k < 3; ++k)
        c[k] /= (double)cnt;
    // Entry 0 is the count and entries 4 to 9 the second moments, taken about the centroid.
    // Entries 1 to 3 stay zero because the first moments vanish there.
    double mmt[10] = {(double)cnt, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const FfbGroup &g : gs)
        for (int i = 0; i < g.ps->npt; ++i) {
            const double *p = g.ps->pts[i];
            const double x = p[0] - c[0], y = p[1] - c[1], z = p[2] - c[2];
            mmt[4] += x * x;
            mmt[5] += y * y;
            mmt[6] += z * z;
            mmt[7] += y * z;
            mmt[8] += x * z;
            mmt[9] += x * y;
        }
    double ax[3][3], l[3];
    int st = 0;
    nux_mmt_prax3_std(mmt, c, c, NUX_tol_mach, ax[0], ax[1], ax[2], &l[0], &l[1], &l[2], &st);
    if (st != 0)
        return nullptr;
    double sp[3];
    // For moments of inertia, the other two less an axis's own is twice the sum of squares along
    // that axis. With squared sums of 9, 4 and 1 along the axes the moments are 5, 10 and 13, and
    // the first axis gives 10 + 13 - 5 = 18.
    for (int i = 0; i < 3; ++i)
        sp[i] = std::fabs(l[(i + 1) % 3] + l[(i + 2) % 3] - l[i]);
    auto swap = [&](int a, int b) {
        std::swap(sp[a], sp[b]);
        for (int k = 0; k < 3; ++k)
            std::swap(ax[a][k], ax[b][k]);
    };
    // Three compare-and-swap steps sort the axes by falling spread. The first two then span the
    // plane, and the direction in which the data vary least becomes its normal.
    if (sp[0] < sp[1])
        swap(0, 1);
    if (sp[2] > sp[1])
        swap(1, 2);
    if (sp[0] < sp[1])
        swap(0, 1);
    // Starting from zero is sound because the coordinates are measured from the centroid, which
    // always lies within the data's range along each axis.
    double mn[2] = {0, 0}, mx[2] = {0, 0};
    for (const FfbGroup &g : gs)
        for (int i = 0; i < g.ps->npt; ++i) {
            const double *p = g.ps->pts[i];
            const double d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
            for (int a = 0; a < 2; ++a) {
                const double x = ffb_dot(d, ax[a]);
                if (x < mn[a])
                    mn[a] = x;
                if (x > mx[a])
                    mx[a] = x;
            }
        }
    // Data that lie on a line have no width along the second axis and give no plane. Otherwise
    // each side gains 5 percent, so a width of 10 becomes 11 and the outermost points fall inside
    // the domain rather than on its edge.
    for (int a = 0; a < 2; ++a) {
        const double w = mx[a] - mn[a];
        if (!(w > NUX_tol_dist))
            return nullptr;
        mn[a] -= 0.05 * w;
        mx[a] += 0.05 * w;
    }
    NUX_SURFACE *pl = nux_get_bi_Bez(1, 1, 0, 0, 3);
    if (!pl)
        return nullptr;
    // The knots set below run from 0 to the side lengths, so a parameter on the plane is a
    // distance in model units. ffb_fit_psrf depends on this when it takes plain coordinates along
    // the axes as (u, v).
    NUX_SNODE *n00 = pl->node0, *n10 = n00->unext, *n11 = pl->noden, *n01 = n00->vnext;
    auto corner = [&](NUX_SNODE *nd, double a, double b) {
        for (int k = 0; k < 3; ++k)
            nd->Pw[k] = c[k] + a * ax[0][k] + b * ax[1][k];
    };
    corner(n00, mn[0], mn[1]);
    corner(n10, mx[0], mn[1]);
    corner(n11, mx[0], mx[1]);
    corner(n01, mn[0], mx[1]);
    *n00->u = 0.0;
    *n11->u = mx[0] - mn[0];
    *n00->v = 0.0;
    *n11->v = mx[1] - mn[1];
    pl->stype = 1;
    nux_srf_drop_derived(pl);
    return pl;
}

/* Unknowns of the fit's system: normal and line rows tie the coordinates
 * of a control point together and need one unknown per coordinate; without
 * them the coordinates are three systems with one matrix, which whole-point
 * unknowns solve at once from a third of the rows, to the same minimiser. */
int ffb_fit_model(const NUX_FFB *ctx)
{
    if (ctx->nhn > 0)
        return 0;
    // A negative entry makes nux_ffb_fit_srf add a line row at that corner, and such a row mixes
    // x, y and z.
    if (ctx->econ)
        for (int k = 0; k < 4; ++k)
            if (ctx->econ[k] < 0)
                return 0;
    for (int c = 0; c < ctx->nchain; ++c) {
        const NUX_FFB_BND *ch = &ctx->chains[c];
        for (int k = 0; k < ch->n; ++k)
            if (ch->crvs[k].cid == NUX_TEDGE_ID && ch->crvs[k].smp && ch->crvs[k].smp->nrm)
                return 0;
    }
    for (const NUX_PNT_SET *ps = ctx->sets; ps; ps = ps->next)
        if (ps->nrm && ps->ntol > NUX_tol_mach)
            for (int i = 0; i < ps->npt; ++i)
                if (ps->nrm[i])
                    return 0;
    return 1;
}

/* Least-squares cubic over the plane through the data. */
NUX_SURFACE *ffb_fit_psrf(NUX_FFB *ctx, int *status)
{
    *status = 0;
    NUX_SURFACE *ps = nux_srf_copy(ctx->plane, nullptr);
    if (!ps) {
        *status = 4;
        return nullptr;
    }
    nux_srf_up_mu_mv(ps, 3, 3);
    /* tangent-plane rows tie the coordinates together (see ffb_fit_model) */
    int model = 1;
    for (const FfbGroup &g : ffb_groups(ctx))
        for (int i = 0; g.ps->nrm && i < g.ps->npt && model; ++i)
            if (g.ps->nrm[i])
                model = 0;
    int st = 0;
    NUX_MVLS *s = nux_mvls_ob(ps, model, &st);
    if (!s || st) {
        nux_mvls_db(&s, nullptr);
        nux_delete(&ps);
        *status = st ? st : 4;
        return nullptr;
    }
    nux_mvls_fix(s, &st);
    /* the plane is flat and its axes orthonormal: the foot is the
     * coordinate along each axis */
    const NUX_SNODE *n00 = ctx->plane->node0, *n10 = n00->unext, *n01 = n00->vnext;
    double O[3], du[3], dv[3];
    for (int k = 0; k < 3; ++k) {
        O[k] = n00->Pw[k];
        du[k] = n10->Pw[k] - O[k];
        dv[k] = n01->Pw[k] - O[k];
    }
    // The plane's sides are longer than NUX_tol_dist, as ffb_plane refuses anything narrower, so
    // these divisions are by positive lengths.
    const double lu = ffb_norm(du), lv = ffb_norm(dv);
    for (int k = 0; k < 3; ++k) {
        du[k] /= lu;
        dv[k] /= lv;
    }
    long long npts = 0;
    for (const FfbGroup &g : ffb_groups(ctx)) {
        for (int i = 0; i < g.ps->npt && st != 911; ++i) {
            const double *p = g.ps->pts[i];
            const double d[3] = {p[0] - O[0], p[1] - O[1], p[2] - O[2]};
            const double uv[2] = {ffb_dot(d, du), ffb_dot(d, dv)};
            const double *n = g.ps->nrm ? g.ps->nrm[i] : nullptr;
            // A point with a normal is tied to its tangent plane, which lets it slide sideways
            // within that plane. A point without one is held in all three coordinates.
            if (n)
                nux_mvls_on_plane_s(s, 0, uv, p, n, 1.0, &st);
            else
                nux_mvls_at_pt_s(s, p, 0, uv, 1.0, &st);
            ++npts;
        }
    }
    if (st != 911)
        nux_mvls_haze_same(s, 0, 0.00001, &st);
    // The smoothing weight grows with the number of points, so that it keeps pace with the data:
    // 99 points give (1 + 99) * 0.5 = 50.
    if (st != 911)
        nux_haze_srf_smooth(s, 0, (1.0 + (double)npts) * 0.5, &st);
    if (st != 911)
        nux_mvls_solve(s, &st);
    nux_mvls_db(&s, nullptr);
    if (st) {
        nux_delete(&ps);
        *status = st;
        return nullptr;
    }
    ps->stype = 0;
    return ps;
}

// Gives s the parameter domain of another surface, so that (u, v) found by projecting onto s can
// be used directly on that surface. It moves the end knots only, and derived data are dropped
// because they were made for the old knots.
void ffb_set_dom(NUX_SURFACE *s, const NUX_SURFACE *to)
{
    double lo[2], hi[2];
    ffb_dom(to, lo, hi);
    NUX_SNODE *a = nux_snd_srf(s, 1, 1), *b = nux_snd_srf(s, 2, 2);
    NUX_SNODE *f = nux_snd_srf(s, 0, 0), *l = nux_snd_srf(s, 3, 3);
    /* clamped ends share their knot doubles along each run */
    *a->u = lo[0];
    *a->v = lo[1];
    *b->u = hi[0];
    *b->v = hi[1];
    *f->u = lo[0];
    *f->v = lo[1];
    *l->u = hi[0];
    *l->v = hi[1];
    nux_srf_drop_derived(s);
}

// Also true when there are no shape sets. Boundary samples are not looked at, since they always
// get their (u, v) from projection.
bool ffb_sets_have_uv(const NUX_FFB *ctx)
{
    for (const NUX_PNT_SET *s = ctx->sets; s; s = s->next)
        if (!s->uv)
            return false;
    return true;
}

// Keeps a weight that grows with every failed check from swamping the rest of the system. The
// limit is relative to the set's own weight, or to 1 when that weight is zero or negative.
double ffb_cap(double w, double base)
{
    const double cap = NUX_FFB_MAX_WT_FACTOR * (base > 0.0 ? base : 1.0);
    return w > cap ? cap : w;
}

/* Knot n nodes in from the edge k of srf. */
double ffb_edge_knot(const NUX_SURFACE *srf, int k, int n)
{
    // Edges are numbered 0 for low v, 1 for high u, 2 for high v and 3 for low u. The walk starts
    // at the corner node that lies on the edge and moves inwards, stopping early at the last node
    // if there are fewer than n.
    const NUX_SNODE *nd = (k == 0 || k == 3) ? nux_snd_srf(srf, 0, 0) : nux_snd_srf(srf, 3, 3);
    for (int i = 0; i < n && nd; ++i) {
        const NUX_SNODE *nx = nullptr;
        switch (k) {
        case 0: nx = nd->vnext; break;
        case 3: nx = nd->unext; break;
        case 1: nx = nd->uprev; break;
        default: nx = nd->vprev; break;
        }
        if (!nx)
            break;
        nd = nx;
    }
    return (k == 0 || k == 2) ? *nd->v : *nd->u;
}

// True when (u, v) lies in an edge strip that econ already constrains. A positive count c reaches
// c less the degree nodes inwards: c = 5 with degree 3 takes the knot two nodes in. The small gap
// is added on the inner side, so a point right on the border counts as inside.
bool ffb_in_band(const NUX_FFB *ctx, const double *uv)
{
    if (!ctx->econ)
        return false;
    for (int k = 0; k < 4; ++k) {
        const int c = ctx->econ[k];
        if (c <= 0)
            continue;
        const int deg = (k == 0 || k == 2) ? ctx->srf->mv : ctx->srf->mu;
        const int n = c - deg > 0 ? c - deg : 0;
        const double K = ffb_edge_knot(ctx->srf, k, n);
        if ((k == 0 && uv[1] < K + ffb_hard_gap) || (k == 1 && uv[0] > K - ffb_hard_gap) ||
            (k == 2 && uv[1] > K - ffb_hard_gap) || (k == 3 && uv[0] < K + ffb_hard_gap))
            return true;
    }
    return false;
}

/* Logs (u, v, x) unless an entry already covers it; false when the log was full. */
bool ffb_log(NUX_FFB *ctx, bool normal, const double *uv, const double *x)
{
    double *log = normal ? ctx->hn : ctx->hp;
    int &cnt = normal ? ctx->nhn : ctx->nhp;
    const NUX_SURFACE *S = ctx->srf;
    double lo[2], hi[2];
    ffb_dom(S, lo, hi);
    for (int e = 0; e < cnt; ++e) {
        const double *q = log + (size_t)e * 5;
        if (std::fabs(q[0] - uv[0]) + std::fabs(q[1] - uv[1]) < ffb_hard_gap)
            return true;
    }
    /* a closed direction: its two ends are one line */
    int wrap = -1;
    if (S->formu >= 1 && (!normal || S->formu == 2))
        wrap = 0;
    else if (S->formu < 1 && S->formv >= 1 && (!normal || S->formv == 2))
        wrap = 1;
    // On a surface closed in u over [0, 1], a point at (1, 0.5) is covered by an entry at (0,
    // 0.5), because both parameters are the same place on the surface. Normals are matched this
    // way only for form 2.
    if (wrap >= 0) {
        const int o = 1 - wrap;
        const bool atLo = std::fabs(uv[wrap] - lo[wrap]) < ffb_hard_gap;
        const bool atHi = std::fabs(uv[wrap] - hi[wrap]) < ffb_hard_gap;
        for (int e = 0; e < cnt && (atLo || atHi); ++e) {
            const double *q = log + (size_t)e * 5;
            if (std::fabs(q[o] - uv[o]) >= ffb_hard_gap)
                continue;
            if ((atLo && std::fabs(q[wrap] - hi[wrap]) < ffb_hard_gap) ||
                (atHi && std::fabs(q[wrap] - lo[wrap]) < ffb_hard_gap))
                return true;
        }
    }
    if (ffb_in_band(ctx, uv))
        return true;
    // The callers here ignore the result, so the counters carry the news: nux_ffb_check_fit never
    // reports success while an entry has been dropped.
    if (cnt >= ctx->hcap) {
        if (normal)
            ++ctx->nhn_dropped;
        else
            ++ctx->nhp_dropped;
        return false;
    }
    double *q = log + (size_t)cnt * 5;
    q[0] = uv[0];
    q[1] = uv[1];
    q[2] = x[0];
    q[3] = x[1];
    q[4] = x[2];
    ++cnt;
    return true;
}

int ffb_span_of(NUX_FFB *ctx, const double *uv, int *i, int *j)
{
    *i = nux_ffb_span(ctx, 0, uv[0]);
    *j = nux_ffb_span(ctx, 1, uv[1]);
    return 0;
}

// Marks in which twelfth of its span, in each direction, a failing point lies: bits 0 to 11 for u
// and 12 to 23 for v. nux_ffb_srf_refine uses how many are marked to tell a local miss from one
// spread along the span.
void ffb_twelfth(NUX_FFB *ctx, int i, int j, const double *uv)
{
    uint32_t &w = ctx->tw[ffb_cell(ctx, i, j)];
    const double *kn[2] = {ctx->uk + i, ctx->vk + j};
    for (int d = 0; d < 2; ++d) {
        const double a = kn[d][0], h = (kn[d][1] - a) / 12.0;
        int b = 0;
        if (h > 0.0) {
            const double x = uv[d] - a;
            // Each twelfth includes its upper end. In a span from 0 to 12, x = 2.5 gives bit 2 and
            // x = 2 gives bit 1. The clamps catch points a little outside the span, and a span of
            // zero width uses bit 0.
            b = x <= h ? 0 : (int)std::ceil(x / h) - 1;
            if (b < 0)
                b = 0;
            if (b > 11)
                b = 11;
        }
        w |= (uint32_t)1 << (b + 12 * d);
    }
}

int ffb_bits(uint32_t w)
{
    // Each step clears the lowest set bit, so the loop runs once per mark: binary 1011 takes three
    // steps.
    int n = 0;
    for (; w; w &= w - 1)
        ++n;
    return n;
}

} // namespace

extern "C" {

NUX_FFB *nux_ffb_create(void) { return alloc_zero<NUX_FFB>(1); }

void nux_ffb_init(NUX_FFB *ctx, double smoothing, int hcap, const int *maxspans, const int *modes)
{
    if (!ctx)
        return;
    // The caller's value is scaled down here, and nux_ffb_fit_srf uses the result as it is. Zero
    // or a negative value turns smoothing off.
    ctx->smooth = smoothing > 0.0 ? smoothing * 0.0001 : 0.0;
    // The old logs are released with the old capacity, so this must come before hcap is replaced.
    // Even a capacity of zero keeps room for one entry, and cleanup works out the same size.
    release(ctx->hp, (size_t)(ctx->hcap > 0 ? ctx->hcap : 1) * 5);
    release(ctx->hn, (size_t)(ctx->hcap > 0 ? ctx->hcap : 1) * 5);
    ctx->hcap = hcap > 0 ? hcap : 0;
    // Only the first nhp / nhn entries are ever read, each written whole
    // first: zeroing the full logs cost a local fit more than its set-up.
    ctx->hp = alloc<double>((size_t)(ctx->hcap > 0 ? ctx->hcap : 1) * 5);
    ctx->hn = alloc<double>((size_t)(ctx->hcap > 0 ? ctx->hcap : 1) * 5);
    ctx->nhp = ctx->nhn = 0;
    ctx->maxu = maxspans ? maxspans[0] : 0;
    ctx->maxv = maxspans ? maxspans[1] : 0;
    ctx->modeu = modes ? modes[0] : 0;
    ctx->modev = modes ? modes[1] : 0;
}

int nux_ffb_shape_sets_init(NUX_FFB *ctx, int nset, const int *counts, double **const *pts,
                            double **const *nrm, double **const *uv, const double *wts,
                            const double *tols, const double *ntols, const double *fracs)
{
    if (!ctx || nset <= 0)
        return 0;
    if (!counts || !pts)
        return 1;
    // All input is checked before the first set is built, so an error leaves the context as it
    // was.
    for (int i = 0; i < nset; ++i)
        if (counts[i] < 0 || (counts[i] > 0 && !pts[i]))
            return 1;
    // New sets go on the end of the list, so repeated calls add up and keep the order of the data.
    NUX_PNT_SET *last = ctx->sets;
    while (last && last->next)
        last = last->next;
    for (int i = 0; i < nset; ++i) {
        const int n = counts[i];
        double **u = nullptr;
        // The (u, v) are copied because ffb_free_set releases them with the set. A set given
        // without them is projected later by nux_ffb_project_for_uv.
        if (uv && uv[i] && n > 0) {
            u = nux_al_pdps(n, 2);
            for (int p = 0; p < n; ++p) {
                u[p][0] = uv[i][p][0];
                u[p][1] = uv[i][p][1];
            }
        }
        NUX_PNT_SET *s = nux_bld_pnt_set(n, pts[i], nrm ? nrm[i] : nullptr, u,
                                         wts ? wts[i] : 1.0,
                                         tols ? tols[i] : 1000.0 * NUX_tol_dist,
                                         ntols ? ntols[i] : ffb_def_ntol, fracs ? fracs[i] : 1.0);
        if (last)
            last->next = s;
        else
            ctx->sets = s;
        last = s;
        ++ctx->nset;
    }
    return 0;
}

int nux_ffb_bnd_init(NUX_FFB *ctx, int nchain, const int *counts, void **const *obs,
                     const int *hard, const double *wts, const double *dens, const double *tols,
                     const double *ntols)
{
    if (!ctx || nchain <= 0)
        return 0;
    if (!counts || !obs)
        return 1;
    ffb_free_chains(ctx);
    ctx->chains = alloc_zero<NUX_FFB_BND>((size_t)nchain);
    ctx->nchain = nchain;
    for (int c = 0; c < nchain; ++c) {
        NUX_FFB_BND *ch = &ctx->chains[c];
        ch->obs = obs[c];
        ch->n = counts[c] > 0 ? counts[c] : 0;
        ch->hard = hard ? hard[c] : 1;
        ch->wt = wts ? wts[c] : 1.0;
        ch->tol = tols && tols[c] >= NUX_tol_mach ? tols[c] : 1000.0 * NUX_tol_dist;
        ch->ntol = ntols && ntols[c] >= NUX_tol_mach ? ntols[c] : ffb_def_ntol;
        // The default density rises as the tolerance falls: a tolerance of 0.01 gives 0.5 / 0.1 =
        // 5 samples per unit of length, and 0.0001 gives 50.
        ch->dens = dens && dens[c] >= NUX_tol_dist ? dens[c] : 0.5 / std::sqrt(ch->tol);
        ch->crvs = alloc_zero<NUX_FFB_CRV>((size_t)(ch->n > 0 ? ch->n : 1));
        for (int k = 0; k < ch->n; ++k) {
            NUX_FFB_CRV *r = &ch->crvs[k];
            r->cid = r->rev = r->cflag = -99;
            r->t0 = r->t1 = -99.0;
            ffb_fill(r->P0, 3, -99.0);
            ffb_fill(r->P1, 3, -99.0);
            ffb_fill(r->T0, 3, -99.0);
            ffb_fill(r->T1, 3, -99.0);
            ffb_fill(r->N0, 3, -99.0);
            ffb_fill(r->N1, 3, -99.0);
            ffb_fill(r->CN, 3, -99.0);
        }
    }
    // Chains are set up only after every record exists, so a failure at any chain leaves a
    // complete structure that ffb_free_chains can walk.
    for (int c = 0; c < nchain; ++c) {
        NUX_FFB_BND *ch = &ctx->chains[c];
        if (ch->n < 1 || !ch->obs)
            return 1;
        const int r = ffb_chain_setup(ch);
        if (r)
            return r;
    }
    return 0;
}

int nux_ffb_bnd_sample(NUX_FFB *ctx)
{
    if (!ctx)
        return 0;
    for (int c = 0; c < ctx->nchain; ++c) {
        NUX_FFB_BND *ch = &ctx->chains[c];
        for (int k = 0; k < ch->n; ++k) {
            NUX_FFB_CRV *r = &ch->crvs[k];
            // A curve that already has samples is left alone, so a second call neither leaks them
            // nor resets the weights that checks have raised.
            if (!r->crv || r->smp)
                continue;
            std::vector<double> ts;
            ts.push_back(r->t0);
            NUX_SPLINE *bs = r->crv->bs0;
            do {
                if (!bs)
                    break;
                NUX_CNODE *nd = bs->node0;
                for (int i = 0; i < bs->n && nd && nd->next; ++i, nd = nd->next) {
                    const double a = *nd->t, b = *nd->next->t;
                    if (!(b > a))
                        continue;
                    bs->node = nd;
                    int flag = 0;
                    double L = nux_len_sp(bs, 0.1, &flag);
                    if (flag || !(L >= 0.0))
                        L = 1.0;
                    // The sample count follows the length of each knot span, with at least the
                    // degree or 2, whichever is larger, and at most a million. For a cubic at
                    // density 5, length 3.2 gives 16 steps, while length 0.3 gives 1 and is raised
                    // to 3.
                    const double want = std::trunc(L * ch->dens);
                    const int lo = bs->m > 2 ? bs->m : 2;
                    const int cnt = want > 1e6 ? 1000000 : (want < lo ? lo : (int)want);
                    for (int q = 1; q < cnt; ++q)
                        ts.push_back(ts.back() + (b - a) / cnt);
                    // The end knot is added as its exact value instead of as a sum of steps, so
                    // rounding does not build up from one span to the next and the last sample
                    // lies on the end of the curve.
                    ts.push_back(b);
                }
                bs = bs->next;
            } while (bs && bs != r->crv->bs0);
            const int P = (int)ts.size();
            const bool isTe = r->cid == NUX_TEDGE_ID;
            double **pts = nux_al_pdps(P, 3);
            double **nrm = isTe ? nux_al_pdps(P, 3) : nullptr;
            r->smp = nux_bld_pnt_set(P, pts, nrm, nullptr, ch->wt, ch->tol, ch->ntol, 1.0);
            r->smp_t = alloc<double>((size_t)P);
            for (int i = 0; i < P; ++i) {
                r->smp_t[i] = ts[(size_t)i];
                // A sample that cannot be evaluated keeps its place, so indexes still match smp_t.
                // It has weight zero and is counted, which prevents the check from passing.
                if (ffb_rec_eval(r, ts[(size_t)i], pts[i], nullptr, nrm ? nrm[i] : nullptr)) {
                    r->smp->pwt[i] = 0.0;
                    ++ctx->nuv_failed;
                }
            }
        }
    }
    return 0;
}

// Walks from the span found last time, which is quick because neighbouring samples mostly share a
// span. A knot belongs to the span above it, except at the end: with knots 0, 1, 2 both x = 1 and
// x = 2 give span 1. Values outside the domain go to the nearest end span.
int nux_ffb_span(NUX_FFB *ctx, int dir, double x)
{
    if (!ctx || !ctx->uk || !ctx->vk)
        return 0;
    const double *k = dir == 0 ? ctx->uk : ctx->vk;
    const int n = dir == 0 ? ctx->nu : ctx->nv;
    int &last = dir == 0 ? ctx->lastu : ctx->lastv;
    int s = last < 0 ? 0 : (last >= n ? n - 1 : last);
    while (s + 1 < n && x >= k[s + 1])
        ++s;
    while (s > 0 && x < k[s])
        --s;
    last = s;
    return s;
}

int nux_ffb_project(NUX_SURFACE *box, NUX_SURFACE *srf, double *uv, const double *P, double *S,
                    double *N, int use_start)
{
    if (!srf)
        return 1;
    double lo[2], hi[2];
    // The search limits may come from another surface than the one searched, so box must share the
    // parameter domain of srf for the result to make sense.
    ffb_dom(box ? box : srf, lo, hi);
    double out[2], dev = 0.0;
    // The quick path iterates from the given start and is taken only if the result is accurate
    // enough. Otherwise a full closest-point search follows, refined by the same iteration when it
    // falls short. uv is written only on success, but S and N may already have changed when 1 is
    // returned.
    if (use_start) {
        const int r = nux_pt_nrm_srf_it3(srf, P, uv, lo, hi, out, S, N, &dev);
        if (r == 0 && dev <= NUX_tol_dist10) {
            uv[0] = out[0];
            uv[1] = out[1];
            return 0;
        }
    }
    double c[2] = {uv[0], uv[1]};
    int err = 0;
    if (nux_cls_pt_srf(srf, P, c, &err) != 1)
        return 1;
    if (nux_pt_to_srf_error(P, srf, c[0], c[1], S, N) <= NUX_tol_dist10) {
        uv[0] = c[0];
        uv[1] = c[1];
        return 0;
    }
    const int r = nux_pt_nrm_srf_it3(srf, P, c, lo, hi, out, S, N, &dev);
    if (r != 0 || dev > NUX_tol_dist10)
        return 1;
    uv[0] = out[0];
    uv[1] = out[1];
    return 0;
}

int nux_ffb_psrf_srf_init(NUX_FFB *ctx, NUX_SURFACE *psrf, NUX_SURFACE *init, int *econ)
{
    if (!ctx)
        return 1;
    // Only the pointer is kept, and the four entries are read again during logging, fitting and
    // corner handling. The caller's array must therefore outlive the context's use of it.
    ctx->econ = econ;
    if (psrf)
        ctx->psrf = nux_srf_copy(psrf, nullptr);
    if (init)
        ctx->srf = nux_srf_copy(init, nullptr);
    /* boundary samples without a projection surface are refused by the
     * projection step */
    const bool needUv = !ffb_sets_have_uv(ctx);
    // The projection surface is built from the data only when it is needed: with no projection
    // surface given, and either no initial surface or some shape set without (u, v). If an initial
    // surface comes with (u, v) for every set, psrf stays null.
    if (!psrf && (!init || needUv)) {
        ctx->plane = ffb_plane(ctx);
        if (!ctx->plane)
            return 4;
        int st = 0;
        ctx->psrf = ffb_fit_psrf(ctx, &st);
        if (!ctx->psrf)
            return st ? st : 4;
        // The projection surface takes over the initial surface's domain, as the (u, v) found on
        // the one are used to fit the other.
        if (init) {
            ffb_set_dom(ctx->plane, ctx->srf);
            ffb_set_dom(ctx->psrf, ctx->srf);
        } else {
            ctx->srf = nux_srf_copy(ctx->psrf, nullptr);
        }
    } else if (!init) {
        // A projection surface alone also serves as the start. Degree 1 is raised to 3 in each
        // direction, while higher degrees are kept, so degrees 1 by 2 become 3 by 2.
        ctx->srf = nux_srf_copy(psrf, nullptr);
        if (ctx->srf)
            nux_srf_up_mu_mv(ctx->srf, ctx->srf->mu == 1 ? 3 : ctx->srf->mu,
                         ctx->srf->mv == 1 ? 3 : ctx->srf->mv);
    }
    if (!ctx->srf)
        return 5;
    ffb_build_grids(ctx);
    ctx->srf->stype = 0;
    if (ctx->psrf)
        ctx->psrf->stype = 0;
    return 0;
}

int nux_ffb_project_for_uv(NUX_FFB *ctx)
{
    if (!ctx)
        return 1;
    for (const FfbGroup &g : ffb_groups(ctx)) {
        NUX_PNT_SET *ps = g.ps;
        // Sets that already have (u, v) are skipped, so the caller's own parameters stand and a
        // second call does no work twice.
        if (ps->uv || ps->npt <= 0)
            continue;
        if (!ctx->psrf)
            return 5;
        ps->uv = nux_al_pdps(ps->npt, 2);
        double lo[2], hi[2];
        ffb_dom(ctx->psrf, lo, hi);
        double S[3], N[3];
        double d1 = 0.0, d2 = 0.0;
        bool prevOk = false;
        for (int i = 0; i < ps->npt; ++i) {
            double uv[2] = {0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1])};
            // Each point starts from the parameters of the one before, which works because samples
            // follow each other along a curve. After a failure those are only a rough guess, so
            // prevOk forces the full search for the next point.
            if (i > 0) {
                uv[0] = ps->uv[i - 1][0];
                uv[1] = ps->uv[i - 1][1];
            }
            const double *P = ps->pts[i];
            // Limits taken from the previous point: its distance to the surface and its step, each
            // times 4, with a floor of 0.004. A previous step of 0.5 allows 2.0 now.
            const double L1 = d1 <= 0.001 ? 0.004 : 4.0 * d1;
            const double L2 = d2 <= 0.001 ? 0.004 : 4.0 * d2;
            int r = nux_ffb_project(nullptr, ctx->psrf, uv, P, S, N, i > 0 && prevOk ? 1 : 0);
            if (r == 0 && i > 0) {
                // An iteration that converges can still have landed on another part of the
                // surface. A foot too far from its own point, or too far from the previous data
                // point, is therefore looked for again with the full search.
                const double e1 = ffb_l1(S, P), e2 = ffb_l1(S, ps->pts[i - 1]);
                if (e1 > L1 || e2 > L2)
                    r = nux_ffb_project(nullptr, ctx->psrf, uv, P, S, N, 0);
            }
            ps->uv[i][0] = uv[0];
            ps->uv[i][1] = uv[1];
            // The point keeps the last parameters tried so that its uv entry is filled, but its
            // zero weight takes away its pull on the fit.
            if (r != 0) {
                ps->pwt[i] = 0.0;
                if (ps->nwt)
                    ps->nwt[i] = 0.0;
                ++ctx->nuv_failed;
                d1 = d2 = 0.0;
                prevOk = false;
                continue;
            }
            d1 = ffb_l1(S, P);
            // The first point has no step behind it, so a large value is stored. It makes the
            // limit 400 and leaves the step test of the second point wide open.
            d2 = i > 0 ? ffb_l1(S, ps->pts[i - 1]) : 100.0;
            prevOk = true;
        }
    }
    return 0;
}

int nux_ffb_log_hard_data(NUX_FFB *ctx)
{
    if (!ctx || !ctx->srf)
        return 1;
    // The logs are rebuilt from nothing on each call. Boundary data go in before the shape sets,
    // so when places coincide or the room runs out the boundary entries are the ones kept.
    ctx->nhp = ctx->nhn = 0;
    ctx->nhp_dropped = ctx->nhn_dropped = 0;
    for (int c = 0; c < ctx->nchain; ++c) {
        NUX_FFB_BND *ch = &ctx->chains[c];
        for (int k = 0; k < ch->n; ++k) {
            NUX_FFB_CRV *r = &ch->crvs[k];
            NUX_PNT_SET *s = r->smp;
            if (!s || s->npt < 1 || !s->uv)
                continue;
            const int last = s->npt - 1;
            if (ch->hard) {
                if (s->pwt[0] > 0.0)
                    ffb_log(ctx, false, s->uv[0], s->pts[0]);
                // The end of any other curve is the start of the next and is logged there. On a
                // closed chain this last point is also the first, and ffb_log recognises it when
                // the parameters coincide or lie on a closed seam.
                if (k == ch->n - 1 && s->pwt[last] > 0.0)
                    ffb_log(ctx, false, s->uv[last], s->pts[last]);
                if (r->cid == NUX_TEDGE_ID && s->nrm && s->nwt) {
                    if (s->nwt[0] > 0.0)
                        ffb_log(ctx, true, s->uv[0], s->nrm[0]);
                    if (s->nwt[last] > 0.0)
                        ffb_log(ctx, true, s->uv[last], s->nrm[last]);
                }
            }
            // Corner normals do not depend on ch->hard: wherever two curves meet at an angle,
            // their tangents fix the surface's normal, even if the points themselves are only
            // fitted.
            if (r->cflag == 0 && s->pwt[last] > 0.0)
                ffb_log(ctx, true, s->uv[last], r->CN);
        }
    }
    for (NUX_PNT_SET *s = ctx->sets; s; s = s->next) {
        if (!s->uv)
            continue;
        // A tolerance at or below machine size asks for the point to be met exactly. It becomes a
        // constraint here, and nux_ffb_fit_srf leaves the whole set out of its least-squares rows;
        // normals are split by their own tolerance in the same way.
        if (s->pts && s->ptol <= NUX_tol_mach)
            for (int i = 0; i < s->npt; ++i)
                if (s->pwt[i] > 0.0)
                    ffb_log(ctx, false, s->uv[i], s->pts[i]);
        if (s->nrm && s->ntol <= NUX_tol_mach)
            for (int i = 0; i < s->npt; ++i)
                if (s->pwt[i] > 0.0 && s->nrm[i])
                    ffb_log(ctx, true, s->uv[i], s->nrm[i]);
    }
    return 0;
}

// Recounts the samples per cell and changes neither points nor surface. Run it after projection
// and after every refinement, since new grids start at zero and the fit would then treat each
// point as alone in its cell.
int nux_ffb_refine_point_sample(NUX_FFB *ctx)
{
    if (!ctx || !ctx->sgrid)
        return -1;
    std::memset(ctx->sgrid, 0, sizeof(int) * (size_t)ctx->nu * (size_t)ctx->nv);
    for (const FfbGroup &g : ffb_groups(ctx)) {
        if (!g.ps->uv)
            continue;
        for (int p = 0; p < g.ps->npt; ++p) {
            int i, j;
            ffb_span_of(ctx, g.ps->uv[p], &i, &j);
            ++ctx->sgrid[ffb_cell(ctx, i, j)];
        }
    }
    return 0;
}

int nux_ffb_fit_srf(NUX_FFB *ctx)
{
    if (!ctx || !ctx->srf || !ctx->sgrid)
        return 1;
    int st = 0;
    NUX_MVLS *s = nux_mvls_ob(ctx->srf, ffb_fit_model(ctx), &st);
    if (!s || st) {
        nux_mvls_db(&s, nullptr);
        return st ? st : 1;
    }
    // Every exit from here on goes through this, so the system is released whatever the outcome.
    auto done = [&](int code) {
        nux_mvls_db(&s, nullptr);
        return code;
    };
    const int *ec = ctx->econ;
    // Positive entries are handed over as counts for the four edges and negative ones as zero,
    // because those ask for the corner lines added at the end.
    if (ec && (ec[0] > 0 || ec[1] > 0 || ec[2] > 0 || ec[3] > 0)) {
        nux_mvls_con_srf_bnd_1(s, 0, ec[0] > 0 ? ec[0] : 0, ec[1] > 0 ? ec[1] : 0,
                               ec[2] > 0 ? ec[2] : 0, ec[3] > 0 ? ec[3] : 0, &st);
        if (st)
            return done(st);
    }
    nux_mvls_eq_srf_form_pole(s, 0, &st);
    if (st)
        return done(st);
    nux_mvls_fix(s, &st);
    if (st)
        return done(st);
    if (ctx->smooth > 0.0)
        nux_haze_srf_smooth(s, 0, ctx->smooth, &st);
    if (st == 911)
        return done(st);
    st = 0;
    const int o00[2] = {0, 0};
    // The floor of 1 avoids a division by zero when the counts have not been refreshed since the
    // grids were built.
    auto kof = [&](const double *uv) {
        int i, j;
        ffb_span_of(ctx, uv, &i, &j);
        const int k = ctx->sgrid[ffb_cell(ctx, i, j)];
        return k > 1 ? k : 1;
    };
    for (int c = 0; c < ctx->nchain; ++c) {
        NUX_FFB_BND *ch = &ctx->chains[c];
        for (int k = 0; k < ch->n; ++k) {
            NUX_FFB_CRV *r = &ch->crvs[k];
            NUX_PNT_SET *ps = r->smp;
            if (!ps || !ps->uv)
                continue;
            for (int i = 0; i < ps->npt; ++i) {
                // A row's weight acts squared in the sum, so dividing by the root of the count
                // gives each cell the same total pull. Sixteen samples of weight 1 get 0.25 each,
                // and 16 * 0.0625 = 1. Dense data in one cell thus cannot outweigh sparse data in
                // another.
                const double w = ps->pwt[i] / std::sqrt((double)kof(ps->uv[i]));
                nux_mvls_sc_dp(s, 1.0, ps->pts[i], 0, ps->uv[i], o00, w, &st);
                if (st == 911)
                    return done(st);
                if (r->cid == NUX_TEDGE_ID && ps->nrm) {
                    nux_mvls_srf_N_s(s, 0, ps->uv[i], ps->nrm[i], 10.0 * w, &st);
                    if (st == 911)
                        return done(st);
                }
            }
        }
    }
    st = 0;
    for (NUX_PNT_SET *ps = ctx->sets; ps; ps = ps->next) {
        // Sets with a vanishing point tolerance are passed over because their points enter as hard
        // constraints from the log.
        if (!ps->uv || !ps->pts || !(ps->ptol > NUX_tol_mach))
            continue;
        for (int i = 0; i < ps->npt; ++i) {
            const double w = ps->pwt[i] / std::sqrt((double)kof(ps->uv[i]));
            nux_mvls_sc_dp(s, 1.0, ps->pts[i], 0, ps->uv[i], o00, w, &st);
            if (st == 911)
                return done(st);
        }
    }
    st = 0;
    for (NUX_PNT_SET *ps = ctx->sets; ps; ps = ps->next) {
        if (!ps->uv || !ps->nrm || !(ps->ntol > NUX_tol_mach))
            continue;
        for (int i = 0; i < ps->npt; ++i) {
            if (!ps->nrm[i])
                continue;
            const double w = ps->pwt[i] > 0.0 ? 10.0 * ps->wt / kof(ps->uv[i]) : 0.0;
            nux_mvls_srf_N_s(s, 0, ps->uv[i], ps->nrm[i], w, &st);
            if (st == 911)
                return done(st);
        }
    }
    st = 0;
    // Uses what nux_ffb_log_hard_data last stored. If the (u, v) have changed since, the log has
    // to be rebuilt first, or the constraints sit at the old parameters.
    for (int e = 0; e < ctx->nhp; ++e) {
        const double *q = ctx->hp + (size_t)e * 5;
        nux_mvls_hc_dp(s, 1.0, q + 2, 0, q, o00, &st);
        if (st == 911)
            return done(st);
    }
    for (int e = 0; e < ctx->nhn; ++e) {
        const double *q = ctx->hn + (size_t)e * 5;
        nux_mvls_srf_N_h(s, 0, q, q + 2, &st);
        if (st == 911)
            return done(st);
    }
    st = 0;
    if (ec) {
        NUX_SURFACE *ps = ctx->psrf ? ctx->psrf : ctx->srf;
        double lo[2], hi[2];
        ffb_dom(ps, lo, hi);
        const double corner[4][2] = {{lo[0], lo[1]}, {hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}};
        // Corner k is the start of edge k going round the domain: (low, low), (high, low), (high,
        // high), (low, high). A negative entry lets that corner move only along the normal of the
        // projection surface through its own point there.
        for (int k = 0; k < 4; ++k) {
            if (ec[k] >= 0)
                continue;
            double Q[3], N[3];
            if (nux_eval2_0normal(corner[k][0], corner[k][1], ps, 0, Q, N) < 0)
                continue;
            nux_mvls_on_line_h(s, 0, corner[k], Q, N, &st);
            if (st == 911)
                return done(st);
        }
    }
    st = 0;
    nux_mvls_solve(s, &st);
    return done(st);
}

// Measures each point at its nearest place on the new surface, raises the weights of those that
// miss, and maps the misses for nux_ffb_srf_refine. It returns 0 whenever it could measure;
// whether the fit is good enough is told through ok alone.
int nux_ffb_check_fit(NUX_FFB *ctx, int *ok, double *worst)
{
    if (ok)
        *ok = 0;
    if (worst)
        worst[0] = worst[1] = 0.0;
    if (!ctx || !ctx->srf || !ctx->fgrid)
        return 1;
    const size_t cells = (size_t)ctx->nu * (size_t)ctx->nv;
    std::memset(ctx->fgrid, 0, sizeof(int) * cells);
    std::memset(ctx->nfgrid, 0, sizeof(int) * cells);
    std::memset(ctx->tw, 0, sizeof(uint32_t) * cells);
    int good = 1;
    double wd = 0.0, wn = 0.0;
    NUX_SURFACE *box = ctx->psrf ? ctx->psrf : ctx->srf;
    for (const FfbGroup &g : ffb_groups(ctx)) {
        NUX_PNT_SET *ps = g.ps;
        if (!ps->uv)
            continue;
        const int P = ps->npt;
        // wt2 is the fraction that must pass. With 0.9 and 25 points, 2.5 is cut to 2, so 23 are
        // required; at 1.0 every point counts.
        const double slack = std::trunc((1.0 - ps->wt2) * P);
        const int required = P - (slack > 0.0 ? (int)slack : 0);
        int passed = 0;
        for (int p = 0; p < P; ++p) {
            // Points with no weight were left out of the fit, so they count as passed here instead
            // of being measured.
            if (ps->pwt[p] <= NUX_tol_mach) {
                ++passed;
                continue;
            }
            // Works on a copy, so the set's own parameters stay as they are. The foot found here
            // serves the measuring and decides in which cell a miss is counted.
            double uv[2] = {ps->uv[p][0], ps->uv[p][1]};
            double S[3], N[3];
            if (nux_ffb_project(box, ctx->srf, uv, ps->pts[p], S, N, 1) != 0) {
                /* measure at the point's own parameters */
                uv[0] = ps->uv[p][0];
                uv[1] = ps->uv[p][1];
                nux_eval2_0normal(uv[0], uv[1], ctx->srf, 0, S, N);
            }
            bool fail = false, nfail = false;
            const bool testN = g.chain ? ps->nrm != nullptr
                                       : (ps->nrm && ps->nrm[p] && ps->ntol > NUX_tol_mach);
            if (testN && ps->nrm[p]) {
                double X[3];
                // For unit normals the length is the sine of the angle, and opposite normals give
                // zero as well, so the sign of the data normals does not matter.
                ffb_cross(N, ps->nrm[p], X);
                const double dn = ffb_norm(X);
                if (dn > wn)
                    wn = dn;
                if (dn > ps->ntol) {
                    nfail = true;
                    if (ps->nwt)
                        ps->nwt[p] = ffb_cap(ps->nwt[p] * 5.0, ps->wt);
                }
            }
            if (g.chain || ps->ptol > NUX_tol_mach) {
                const double d = ffb_dist(S, ps->pts[p]);
                const double D[3] = {S[0] - ps->pts[p][0], S[1] - ps->pts[p][1],
                                     S[2] - ps->pts[p][2]};
                ps->dev[p] = ffb_dot(D, N);
                if (d > wd)
                    wd = d;
                if (d > ps->ptol) {
                    fail = true;
                    // Five times the weight makes the next fit pull harder at this point. Repeated
                    // misses take it from 1 to 5 to 25 until the cap of ffb_cap holds it.
                    ps->pwt[p] = ffb_cap(ps->pwt[p] * 5.0, ps->wt);
                }
            }
            if (fail || nfail) {
                int i, j;
                ffb_span_of(ctx, uv, &i, &j);
                ++ctx->fgrid[ffb_cell(ctx, i, j)];
                if (nfail)
                    ++ctx->nfgrid[ffb_cell(ctx, i, j)];
                ffb_twelfth(ctx, i, j, uv);
            } else {
                ++passed;
            }
        }
        if (passed < required)
            good = 0;
    }
    for (size_t c = 0; c < cells; ++c) {
        const uint32_t w = ctx->tw[c];
        const int cu = ffb_bits(w & 0xfffu), cv = ffb_bits((w >> 12) & 0xfffu);
        // The number of marked twelfths is packed above the marks, u in bits 24 to 27 and v in
        // bits 28 to 31. The most is 12, which fits in four bits; 3 marks in u and 7 in v put
        // hexadecimal 73 in the top byte.
        ctx->tw[c] = (w & 0xffffffu) | ((uint32_t)cu << 24) | ((uint32_t)cv << 28);
    }
    /* data the fit could not take in cannot have been met */
    if (ctx->nuv_failed > 0 || ctx->nhp_dropped > 0 || ctx->nhn_dropped > 0)
        good = 0;
    if (ok)
        *ok = good;
    if (worst) {
        worst[0] = wd;
        worst[1] = wn;
    }
    return 0;
}

// Chooses spans from the map of the last check, so that check must have run on these same grids.
// It halves the chosen spans and rebuilds the grids, which clears the map; samples must be counted
// again before the next fit.
int nux_ffb_srf_refine(NUX_FFB *ctx)
{
    if (!ctx || !ctx->srf || !ctx->fgrid)
        return 1;
    NUX_SURFACE *S = ctx->srf;
    const int nu = ctx->nu, nv = ctx->nv;
    std::vector<char> mu((size_t)nu, 0), mv((size_t)nv, 0);
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const size_t c = ffb_cell(ctx, i, j);
            const int f = ctx->fgrid[c];
            if (f <= 0)
                continue;
            const int cu = (int)((ctx->tw[c] >> 24) & 0xfu), cv = (int)((ctx->tw[c] >> 28) & 0xfu);
            // Misses in more than 4 of the 12 parts split the span in that direction. If neither
            // reaches that, the direction with the wider scatter is split, both on a tie: 2 in u
            // and 3 in v split v only.
            if (cu > 4)
                mu[(size_t)i] = 1;
            if (cv > 4)
                mv[(size_t)j] = 1;
            if (cu <= 4 && cv <= 4) {
                if (cv <= cu)
                    mu[(size_t)i] = 1;
                if (cv >= cu)
                    mv[(size_t)j] = 1;
            }
            // More misses than the product of the degrees, over 9 for a bicubic, or any failed
            // normal, split both ways.
            if (f > S->mu * S->mv || ctx->nfgrid[c] > 0)
                mu[(size_t)i] = mv[(size_t)j] = 1;
        }
    // A positive mode splits every span as long as the doubled count stays below the limit: 4
    // spans with a limit of 9 are all split, with a limit of 8 only the marked ones. A negative
    // mode never splits, whatever the marks say.
    if (ctx->modeu > 0 && 2 * nu < ctx->maxu)
        std::fill(mu.begin(), mu.end(), 1);
    if (ctx->modeu < 0)
        std::fill(mu.begin(), mu.end(), 0);
    if (ctx->modev > 0 && 2 * nv < ctx->maxv)
        std::fill(mv.begin(), mv.end(), 1);
    if (ctx->modev < 0)
        std::fill(mv.begin(), mv.end(), 0);
    // Knots go in at span middles, from the low end upwards, until the limit is reached. Only an
    // insertion that reports success counts towards it. Without maxspans the limits are 0 and
    // nothing is inserted, and a direction of degree 1 is left alone.
    if (S->mu > 1) {
        int spans = nu;
        for (int i = 0; i < nu && spans < ctx->maxu; ++i)
            if (mu[(size_t)i] && nux_srf_add_kn(0.5 * (ctx->uk[i] + ctx->uk[i + 1]), 1, S, 0,
                                                NUX_tol_knot) > 0)
                ++spans;
    }
    if (S->mv > 1) {
        int spans = nv;
        for (int j = 0; j < nv && spans < ctx->maxv; ++j)
            if (mv[(size_t)j] && nux_srf_add_kn(0.5 * (ctx->vk[j] + ctx->vk[j + 1]), 1, S, 1,
                                                NUX_tol_knot) > 0)
                ++spans;
    }
    S->stype = 0;
    ffb_build_grids(ctx);
    return 0;
}

int nux_ffb_cleanup(NUX_FFB **pctx)
{
    if (!pctx || !*pctx)
        return 0;
    // Frees what the context allocated, including its copies of the surfaces. The caller's
    // boundary objects, shape points and normals, and the econ array are left untouched. A null or
    // already cleared pointer does nothing, so a second call is harmless.
    NUX_FFB *ctx = *pctx;
    ffb_free_chains(ctx);
    while (ctx->sets) {
        NUX_PNT_SET *n = ctx->sets->next;
        ffb_free_set(ctx->sets, false);
        ctx->sets = n;
    }
    if (ctx->psrf)
        nux_delete(&ctx->psrf);
    if (ctx->plane)
        nux_delete(&ctx->plane);
    if (ctx->srf)
        nux_delete(&ctx->srf);
    ffb_free_grids(ctx);
    // This must be the size nux_ffb_init allocated, including the single entry kept for a capacity
    // of zero.
    const size_t h = (size_t)(ctx->hcap > 0 ? ctx->hcap : 1) * 5;
    release(ctx->hp, h);
    release(ctx->hn, h);
    release(ctx, 1);
    *pctx = nullptr;
    return 0;
}

} // extern "C"
