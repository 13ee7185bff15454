// Skeleton sampling, pole flags and offset surfaces of the procedural kind.
#include "NurbsKernel/C/surfaces/nux_srfprcoff.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_d2grid.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"
#include "NurbsKernel/C/surfaces/nux_srfbox.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfoff.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/surfaces/nux_srfsub.h"

namespace {

// Parameter rectangle, used both for a surface's whole domain and for a single bispan.
struct srfprcoff_dom {
    double u0, u1, v0, v1;
};

srfprcoff_dom srfprcoff_domain(const NUX_SURFACE *s)
{
    return {*s->node0->u, *s->noden->u, *s->node0->v, *s->noden->v};
}

// The first call passes no buffer and returns the number of distinct knots; the second fills a
// vector of that size. Repeated knots collapse to one entry, so loops over neighbouring entries
// meet no empty spans.
std::vector<double> srfprcoff_distinct(const NUX_SURFACE *s, bool along_u)
{
    std::vector<double> k((size_t)nux_srf_dist_kn(s, along_u, nullptr, 0));
    nux_srf_dist_kn(s, along_u, k.data(), (int)k.size());
    return k;
}

// Null stands for both a surface without a procedural record and a record without a data block, so
// callers need one test.
NUX_OFF_DATA *srfprcoff_data(NUX_SURFACE *srf)
{
    NUX_PRC_SRF *r = nux_srf_get_prc(srf);
    return r ? static_cast<NUX_OFF_DATA *>(r->data) : nullptr;
}

// The three derivative grids of an offset evaluation, linked once per
// thread: linking them on every call cost more than evaluating the base.
// A nested evaluation (an offset of an offset) links a set of its own.
struct srfprcoff_grids {
    NUX_SPTS5 S, N, R;
    NUX_SNODE *gs, *gn, *gr;
    // True while an evaluation works in this set; a call that finds it true has been entered from
    // inside another one on the same thread and must not write here.
    bool busy = false;
    srfprcoff_grids() : gs(nux_init_spts5(&S)), gn(nux_init_spts5(&N)), gr(nux_init_spts5(&R)) {}
};

// Scope guard for the busy flag: the destructor clears it on each return path. Copying is deleted
// because a second guard would clear the flag while the first still holds the grids.
struct srfprcoff_grids_use {
    srfprcoff_grids *g;
    explicit srfprcoff_grids_use(srfprcoff_grids *x) : g(x) { g->busy = true; }
    ~srfprcoff_grids_use() { g->busy = false; }
    srfprcoff_grids_use(const srfprcoff_grids_use &) = delete;
    srfprcoff_grids_use &operator=(const srfprcoff_grids_use &) = delete;
};

// The current bispan of s evaluated with orders (Ku, Kv) into a grid of
// derivative records (entry 6 i + j).
void srfprcoff_grid(double u, double v, int Ku, int Kv, NUX_SURFACE *s, NUX_SPTS5 &g)
{
    // The callers ask for orders up to 5 (p + 2 with p at most 3), whose triangle has 21 slots, so
    // 36 are enough.
    double *out[36];
    const int J = Ku > Kv ? Ku : Kv;
    int o = 0;
    // The grid is reused between calls, so entries outside this call's triangle would otherwise
    // keep values of the previous evaluation.
    for (auto &p : g.P)
        p[0] = p[1] = p[2] = 0.0;
    // Slots run through the v orders outside and the u orders inside, cut off at i + j <= J. For
    // (Ku, Kv) = (2, 1), J is 2 and the slots are S, Su, Suu, Sv, Suv, that is entries 0, 6, 12,
    // 1, 7.
    for (int j = 0; j <= Kv; ++j)
        for (int i = 0; i <= (Ku < J - j ? Ku : J - j); ++i)
            out[o++] = i + j <= 5 ? g.P[6 * i + j] : nullptr;
    // No span search happens here: the caller must already have placed the current node of s on
    // the bispan to be evaluated.
    nux_eval_bisp(u, v, Ku, Kv, s, out);
}

// The offset grid out = S + d unit(N) up to (p, q) from the normal grid N.
bool srfprcoff_apply(NUX_SNODE *S, NUX_SNODE *N, double d, int p, int q, NUX_SNODE *out)
{
    // A squared normal length at or below the tolerance is refused before the division by the
    // length. The caller then tries the mixed partial instead.
    const double *n0 = N->Pw;
    if (nux_v_dot(n0, n0, 3) <= NUX_tol_mach)
        return false;
    int st = 0;
    // N is overwritten by its own unit field, so after this call the raw normal derivatives are
    // gone and a second attempt has to rebuild the grid.
    nux_D2_unit(N, N, p, q, 3, &st);
    if (st)
        return false;
    nux_D2_ApbB(S, d, N, out, p, q, 3);
    return true;
}

// Copies the grid to the caller's slots in the evaluator's order. The slot counter advances for
// null slots too, so a caller can skip a derivative without shifting the later ones. For (1, 1)
// the triangle ends at i + j = 1: S, Su, Sv, and no mixed partial.
void srfprcoff_write(NUX_SPTS5 &g, int p, int q, double **out, int dim)
{
    const int J = p > q ? p : q;
    int o = 0;
    for (int j = 0; j <= q; ++j)
        for (int i = 0; i <= (p < J - j ? p : J - j); ++i, ++o)
            if (out[o])
                std::memcpy(out[o], g.P[6 * i + j], sizeof(double) * (size_t)(dim < 3 ? dim : 3));
}

// Control-point box of a bi-Bezier patch grown by r.
void srfprcoff_patch_box(const NUX_SURFACE *b, double r, nux_mmbox *box)
{
    // The box arrives uninitialised, so the first control point sets both limits before anything
    // is compared with them.
    bool first = true;
    // The weight is present as soon as either direction is rational, hence one test for both.
    const bool hom = b->ratu == -1 || b->ratv == -1;
    for (const NUX_SNODE *c = b->node0; c; c = c->unext)
        for (const NUX_SNODE *n = c; n; n = n->vnext) {
            if (!n->Pw)
                continue;
            for (int k = 0; k < 3; ++k) {
                const double x = hom ? n->Pw[k] / n->Pw[3] : n->Pw[k];
                if (first || x < box->min[k])
                    box->min[k] = x;
                if (first || x > box->max[k])
                    box->max[k] = x;
            }
            first = false;
        }
    // With positive weights a Bezier patch lies inside the box of its control points, and an
    // offset point is exactly r away from its base point, so growing each side by r encloses the
    // offset.
    for (int k = 0; k < 3; ++k) {
        box->min[k] -= r;
        box->max[k] += r;
    }
}

bool srfprcoff_near(double a, double b) { return std::fabs(a - b) <= NUX_tol_knot; }

// Bispan rectangle of the current node of s.
srfprcoff_dom srfprcoff_bispan(const NUX_SURFACE *s)
{
    // The current node must be the lower corner of a bispan, with a neighbour in u and in v; on a
    // last row or column these links are null.
    const NUX_SNODE *n = s->node;
    return {*n->u, *n->unext->u, *n->v, *n->vnext->v};
}

// Box of the offset over its current bispan. The result comes from the base's Bezier control
// points when that bispan lies within one bispan of the base, and from the generic box routine
// otherwise. The base's current node is moved on the way.
int srfprcoff_box1(NUX_SURFACE *srf, NUX_OFF_DATA *dt, nux_mmbox *box)
{
    NUX_SURFACE *base = dt->base;
    const double r = std::fabs(dt->d);
    const srfprcoff_dom s = srfprcoff_bispan(srf);
    // Searching at the middle keeps a knot on the border from selecting the neighbouring bispan of
    // the base.
    nux_find_snode(0.5 * (s.u0 + s.u1), 0.5 * (s.v0 + s.v1), base);
    const srfprcoff_dom b = srfprcoff_bispan(base);
    const bool same = srfprcoff_near(s.u0, b.u0) && srfprcoff_near(s.u1, b.u1) &&
                      srfprcoff_near(s.v0, b.v0) && srfprcoff_near(s.v1, b.v1);
    const bool inside = s.u0 > b.u0 - NUX_tol_knot && s.u1 < b.u1 + NUX_tol_knot &&
                        s.v0 > b.v0 - NUX_tol_knot && s.v1 < b.v1 + NUX_tol_knot;
    if (same || inside) {
        NUX_SURFACE *patch = nux_get_bi_Bez(base->mu, base->mv, base->ratu, base->ratv, base->dim);
        int err = 0;
        if (patch && nux_srf_sp_to_Bez(base, patch, &err) && !err) {
            // A bispan smaller than the base's is cut out of the patch first; the whole patch
            // would still enclose it, but with a looser box.
            if (!same) {
                const double uv0[2] = {s.u0, s.v0}, uv1[2] = {s.u1, s.v1};
                nux_srf_sub_trim(uv0, uv1, patch);
            }
            srfprcoff_patch_box(patch, r, box);
            nux_ret_bi_Bez(&patch);
            return 0;
        }
        // A failed conversion still has to hand the patch back before the generic route takes
        // over.
        if (patch)
            nux_ret_bi_Bez(&patch);
    }
    return nux_srf_box_gen(srf, 1, box);
}

// First derivatives of the offset at a regular point, the same sums in the
// same order as the generic grid products below, without the grids: this
// is the evaluation the intersection iterations make over and over. False
// where the normal degenerates; the generic route then decides.
bool srfprcoff_first(double u, double v, int p, int q, NUX_SURFACE *base, double d, double **out)
{
    // G holds S, Su, Suu, Sv, Suv, Svv; the slots follow the evaluator's
    // order (v rows, then u within the triangle).
    double G[6][3] = {};
    // Valid for p and q of at most 1: the orders then stay within 2 and fill at most the six
    // slots. A direction with order 0 leaves its second derivative at zero, and that one is not
    // read below.
    const int Ku = p + 1, Kv = q + 1, J = Ku > Kv ? Ku : Kv;
    double *slot[6] = {};
    int o = 0;
    for (int j = 0; j <= Kv; ++j)
        for (int i = 0; i <= (Ku < J - j ? Ku : J - j); ++i)
            slot[o++] = G[j == 0 ? i : (j == 1 ? 3 + i : 5)];
    // Works on the base's current bispan, which the caller has set.
    nux_eval_bisp(u, v, Ku, Kv, base, slot);
    const double *S = G[0], *Su = G[1], *Suu = G[2], *Sv = G[3], *Suv = G[4], *Svv = G[5];
    // Sum of cross products started from zero, as the grid product does.
    auto cross_sum = [](const double *a1, const double *b1, const double *a2, const double *b2, double *sum) {
        double x[3];
        nux_V_AxB(a1, b1, x);
        for (int k = 0; k < 3; ++k)
            sum[k] = 0.0 + x[k];
        if (!a2)
            return;
        nux_V_AxB(a2, b2, x);
        for (int k = 0; k < 3; ++k)
            sum[k] += x[k];
    };
    double N[3][3]; // N, Nu, Nv
    // Product rule on N = Su x Sv: Nu = Su x Suv + Suu x Sv and Nv = Su x Svv + Suv x Sv.
    cross_sum(Su, Sv, nullptr, nullptr, N[0]);
    if (q > 0)
        cross_sum(Su, Svv, Suv, Sv, N[2]);
    if (p > 0)
        cross_sum(Su, Suv, Suu, Sv, N[1]);
    // The same threshold as in the grid route, so both agree on which normals count as vanishing.
    // Nothing has been written to out yet, which lets the caller go on with the other route.
    if (nux_v_dot(N[0], N[0], 3) <= NUX_tol_mach)
        return false;
    auto dot = [](const double *a, const double *b) {
        double r = 0.0;
        for (int k = 0; k < 3; ++k)
            r += a[k] * b[k];
        return r;
    };
    const double f0 = 0.0 + dot(N[0], N[0]);
    if (f0 < NUX_tol_mach)
        return false;
    const double g0 = std::sqrt(f0);
    double l1 = 0.0;
    for (int k = 0; k < 3; ++k)
        l1 += std::fabs(N[0][k]);
    if (std::fabs(g0) < NUX_tol_mach * (l1 + NUX_tol_mach))
        return false;
    double U[3][3];
    for (int k = 0; k < 3; ++k)
        U[0][k] = N[0][k] / g0;
    for (int e = 1; e <= 2; ++e) {
        if ((e == 1 && p == 0) || (e == 2 && q == 0))
            continue;
        // fe is the derivative of N.N and ge that of |N|; taking ge times the unit normal away
        // leaves the turning part. With N = (0,0,2) and Ne = (0,0,4), fe = 16, ge = 4 and the
        // result is (4 - 4) / 2 = 0: a normal that merely grows does not turn.
        const double fe = (0.0 + dot(N[0], N[e])) + dot(N[e], N[0]);
        const double ge = (fe - 0.0) / (2.0 * g0);
        for (int k = 0; k < 3; ++k)
            U[e][k] = (N[e][k] - ge * U[0][k]) / g0;
    }
    const double *B[3] = {S, Su, Sv};
    // The v partial follows directly after the point when no u partial was asked for, so its slot
    // is 1 for (0, 1) and 2 for (1, 1).
    double *dst[3] = {out[0], p > 0 ? out[1] : nullptr, q > 0 ? out[p > 0 ? 2 : 1] : nullptr};
    for (int e = 0; e < 3; ++e)
        if (dst[e])
            for (int k = 0; k < 3; ++k)
                dst[e][k] = B[e][k] + d * U[e][k];
    return true;
}

} // namespace

extern "C" {

// Builds the spline first and then overwrites its knots through the node links. Fewer than two
// breakpoints span nothing and give null.
NUX_SPLINE *nux_bs_lin_kn(const double *k, int n)
{
    if (!k || n < 2)
        return nullptr;
    NUX_SPLINE *s = nux_bld_bs_kn(3, nullptr, nullptr, 0, 1, n - 1, 0, 0, 1);
    if (!s)
        return nullptr;
    NUX_CNODE *c = s->node0;
    for (int i = 0; i < n && c; ++i, c = c->next)
        *c->t = k[i];
    // The knots were written behind the spline's back, so data derived from the old ones has to be
    // dropped.
    nux_bs_changed(s, NUX_CHG_DERIVED);
    return s;
}

// Evaluates the surface at the knots of each node that has a control point and writes the result
// straight into that point. The skeleton has degree 1 when it comes from nux_srf_prc_off, so it
// then passes through these points.
int nux_srf_prc_bicof(NUX_SURFACE *srf)
{
    NUX_PRC_SRF *rec = srf ? nux_srf_get_prc(srf) : nullptr;
    if (!rec || !rec->ops || !rec->ops->eval)
        return -1;
    for (NUX_SNODE *col = srf->node0; col; col = col->unext)
        for (NUX_SNODE *n = col; n; n = n->vnext) {
            if (!n->Pw)
                continue;
            double *out[1] = {n->Pw};
            rec->ops->eval(*n->u, *n->v, 0, 0, srf, out);
        }
    // The points changed: cached boxes and derived records but the
    // procedural one go.
    nux_srf_drop_derived(srf);
    nux_set_formuv(srf);
    // The box has to be current before the pole flags are set, as their tolerance grows with its
    // extent.
    nux_box(srf);
    nux_set_pole_prc(srf);
    srf->stype = 0;
    return 0;
}

// Tests each of the four edges by its distance from one of its own corners: an edge that stays
// within e of that corner is a pole. Flag values are 0 for none, 1 for the minimum edge, 2 for the
// maximum edge and 3 for both.
int nux_set_pole_prc(NUX_SURFACE *srf)
{
    if (!srf || !srf->node0)
        return 0;
    double e = 10.0 * NUX_tol_dist;
    if (srf->box) {
        double ext = 0;
        for (int k = 0; k < srf->dim && k < 3; ++k)
            ext = std::fmax(ext, srf->box->max[k] - srf->box->min[k]);
        // The two rules meet at an extent of 10. At 250 the tolerance is 250 times NUX_tol_dist
        // instead of 10 times.
        if (ext > 10.0)
            e = ext * NUX_tol_dist;
    }
    srf->poleu = srf->polev = 0;
    const srfprcoff_dom d = srfprcoff_domain(srf);
    // Start corners for the edges vmin, umax, vmax, umin, the same numbering the offset evaluator
    // uses.
    const double cu[4] = {d.u0, d.u1, d.u0, d.u0}, cv[4] = {d.v0, d.v0, d.v1, d.v0};
    for (int k = 0; k < 4; ++k) {
        double C[4] = {0, 0, 0, 0};
        if (nux_eval_srf_0(cu[k], cv[k], srf, C) < 0)
            continue;
        NUX_SRF_SAMPLE_DATA data{};
        data.ref = C;
        double mn[1] = {0.0}, mx[1] = {0.0};
        nux_mmbox box{mn, mx};
        const int check[1] = {1};
        const double lim_max[1] = {e};
        // The sampled quantity is a single number, the distance from C, so the box has one
        // dimension and just its maximum is limited. A nonzero result leaves the edge without a
        // flag.
        NUX_SRF_BOX_LIM lim{nullptr, check, nullptr, lim_max};
        if (nux_srf_box_ini_e(srf, k, d.u0, d.v0, d.u1, d.v1, 10, 1, 1, nux_eval_srf_dist, &data, &box,
                              &lim))
            continue;
        switch (k) {
        case 0:
            srf->polev = 1;
            break;
        case 1:
            srf->poleu = 2;
            break;
        // The maximum v edge is visited after the minimum one, and the minimum u edge after the
        // maximum one; these two cases therefore merge with a flag already set, giving 3.
        case 2:
            srf->polev = srf->polev == 1 ? 3 : 2;
            break;
        default:
            srf->poleu = srf->poleu == 2 ? 3 : 1;
            break;
        }
    }
    return 0;
}

// Fills the nine pointers and leaves the leading word as it was.
NUX_PQD *nux_pqd_set(void *p0, void *p1, void *p2, void *p3, void *p4, void *p5, void *p6, void *p7,
                     void *p8, NUX_PQD *rec)
{
    if (!rec)
        return nullptr;
    void *p[9] = {p0, p1, p2, p3, p4, p5, p6, p7, p8};
    for (int k = 0; k < 9; ++k)
        rec->p[k] = p[k];
    return rec;
}

NUX_SURFACE *nux_srf_prc_off(NUX_SURFACE *base, double d, int exact)
{
    if (!base || base->dim != 3 || !base->node0)
        return nullptr;
    // A nonzero status ends the call with null. A null result with status 0 is different: it falls
    // through to the procedural surface.
    if (exact) {
        int st = 0;
        NUX_SURFACE *R = nux_srf_ana_off(base, d, &st);
        if (st) {
            if (R)
                nux_delete(&R);
            return nullptr;
        }
        if (R)
            return R;
    }
    // The skeleton takes over the base's distinct knots, which gives both the same domain and span
    // breaks; the evaluator and the box code look up the matching base bispan on that ground.
    const std::vector<double> ku = srfprcoff_distinct(base, true), kv = srfprcoff_distinct(base, false);
    NUX_SPLINE *us = nux_bs_lin_kn(ku.data(), (int)ku.size());
    NUX_SPLINE *vs = nux_bs_lin_kn(kv.data(), (int)kv.size());
    NUX_SURFACE *skel = us && vs ? nux_bld_srf_uv_bs(3, us, vs) : nullptr;
    if (us)
        nux_delete(&us);
    if (vs)
        nux_delete(&vs);
    if (!skel)
        return nullptr;
    // Evaluation moves the current node of the base, so it works on a copy and the caller's
    // surface stays untouched and may be deleted.
    NUX_SURFACE *own = nux_srf_copy(base, nullptr);
    if (!own) {
        nux_delete(&skel);
        return nullptr;
    }
    auto *data = static_cast<NUX_OFF_DATA *>(nux_al_mem((int)sizeof(NUX_OFF_DATA)));
    data->d = d;
    data->base = own;
    NUX_PRC_SRF *rec =
        nux_prc_srf_bld(skel, 0.0, 1, nullptr, data, nux_eval_srf_off, nux_srf_box_off, nux_db_prc_sf_off);
    // The record has to be attached before the sampling, which finds the evaluator through it.
    nux_sub_str_add(&skel->sub_str, rec, NUX_SUB_STR_PRC_SRF, (int)sizeof(NUX_PRC_SRF), 1);
    nux_srf_prc_bicof(skel);
    return skel;
}

int nux_eval_srf_off(double u, double v, int p, int q, NUX_SURFACE *srf, double **out)
{
    // Order 3 is the limit because the pole route needs two more orders of the base, and the grids
    // end at 5.
    if (p > 3 || q > 3 || p < 0 || q < 0 || !srf || !out)
        return 0;
    NUX_OFF_DATA *dt = srfprcoff_data(srf);
    if (!dt || !dt->base) {
        // Without data there is no base to offset. The record is taken off for the duration of the
        // call and put back afterwards.
        NUX_SUB_STR *keep = srf->sub_str;
        srf->sub_str = nullptr; // evaluate the skeleton itself
        nux_find_snode(u, v, srf);
        nux_eval_bisp(u, v, p, q, srf, out);
        srf->sub_str = keep;
        return 1;
    }
    NUX_SURFACE *base = dt->base;
    const srfprcoff_dom dom = srfprcoff_domain(srf);
    u = u < dom.u0 ? dom.u0 : (u > dom.u1 ? dom.u1 : u);
    v = v < dom.v0 ? dom.v0 : (v > dom.v1 ? dom.v1 : v);
    if (p == 0 && q == 0 && out[0]) {
        // Direct point and normal where the normal is regular; a vanishing
        // one takes the limit route below.
        double P[4], Su[4], Sv[4], N[3];
        if (nux_eval2_1(u, v, base, P, Su, Sv) >= 0) {
            nux_V_AxB(Su, Sv, N);
            const double l2 = nux_v_dot(N, N, 3);
            if (l2 > NUX_tol_mach) {
                // One factor both normalises and scales: N = (0, 0, 6) with d = 0.5 gives f = 0.5
                // / 6, so the point moves by 0.5.
                const double f = dt->d / std::sqrt(l2);
                for (int k = 0; k < 3; ++k)
                    out[0][k] = P[k] + f * N[k];
                return 1;
            }
        }
    }
    // The offset's current bispan must hold (u, v); the base's is the one
    // at its middle (both share their span breaks).
    const NUX_SNODE *cn = srf->node;
    // The current bispan is kept when (u, v) lies on its border. At a break the current node thus
    // decides from which side the derivatives are taken.
    if (!cn || !cn->unext || !cn->vnext || u < *cn->u || u > *cn->unext->u || v < *cn->v ||
        v > *cn->vnext->v)
        nux_find_snode(u, v, srf);
    const srfprcoff_dom s = srfprcoff_bispan(srf);
    nux_find_snode(0.5 * (s.u0 + s.u1), 0.5 * (s.v0 + s.v1), base);

    // Pole case: near a collapsed edge the normal comes from the mixed
    // partial.
    const double tu = std::fmax(1e-5 * (dom.u1 - dom.u0), NUX_tol_knot);
    const double tv = std::fmax(1e-5 * (dom.v1 - dom.v0), NUX_tol_knot);
    int edge = -1; // 0 vmin, 1 umax, 2 vmax, 3 umin
    // At a corner where two collapsed edges meet, the first match in this chain decides.
    if ((srf->polev == 1 || srf->polev == 3) && std::fabs(v - dom.v0) < tv)
        edge = 0;
    else if ((srf->poleu == 2 || srf->poleu == 3) && std::fabs(u - dom.u1) < tu)
        edge = 1;
    else if ((srf->polev == 2 || srf->polev == 3) && std::fabs(v - dom.v1) < tv)
        edge = 2;
    else if ((srf->poleu == 1 || srf->poleu == 3) && std::fabs(u - dom.u0) < tu)
        edge = 3;

    // First-order requests away from poles end here. A degenerate normal returns false with out
    // unwritten, and the grids take over.
    if (edge < 0 && p + q >= 1 && p <= 1 && q <= 1 && srfprcoff_first(u, v, p, q, base, dt->d, out))
        return 1;

    static thread_local srfprcoff_grids shared;
    // Must be declared before the guard: locals are destroyed in reverse order, so the guard
    // clears its flag while the nested set still exists.
    std::optional<srfprcoff_grids> nested;
    srfprcoff_grids *G = shared.busy ? &nested.emplace() : &shared;
    const srfprcoff_grids_use hold(G);
    NUX_SPTS5 &S = G->S, &N = G->N, &R = G->R;
    NUX_SNODE *gs = G->gs, *gn = G->gn, *gr = G->gr;
    for (auto &x : N.P)
        x[0] = x[1] = x[2] = 0.0;
    for (auto &x : R.P)
        x[0] = x[1] = x[2] = 0.0;
    bool ok = false;
    if (edge < 0) {
        // A normal derivative of order p needs base derivatives one order higher, since the normal
        // is built from first partials.
        srfprcoff_grid(u, v, p + 1, q + 1, base, S);
        // Starting one node along u or v reads the same grid as the derivative table of Su or Sv.
        nux_D2_AxB(gs->unext, gs->vnext, gn, p, q);
        ok = srfprcoff_apply(gs, gn, dt->d, p, q, gr);
        if (!ok) {
            // the partial that vanishes gives way to the mixed one
            const double lu = nux_v_dot(S.P[6], S.P[6], 3), lv = nux_v_dot(S.P[1], S.P[1], 3);
            edge = lu < lv ? 0 : 3;
        }
    }
    if (!ok && edge >= 0) {
        // One order more than the regular route, as the mixed partial now stands in for a first
        // partial.
        srfprcoff_grid(u, v, p + 2, q + 2, base, S);
        NUX_SNODE *Su = gs->unext, *Sv = gs->vnext, *Suv = gs->unext->vnext;
        // The failed attempt above may have left its own values in the normal grid.
        for (auto &x : N.P)
            x[0] = x[1] = x[2] = 0.0;
        // Near a collapsed v edge, Su is about (v - edge) Suv, so Su x Sv has the direction of Suv
        // x Sv at vmin. At vmax the factor is negative and the operands swap. The u edges work
        // alike with Sv about (u - edge) Suv: Su x Suv at umin, Suv x Su at umax.
        switch (edge) {
        case 0:
            nux_D2_AxB(Suv, Sv, gn, p, q);
            break;
        case 1:
            nux_D2_AxB(Suv, Su, gn, p, q);
            break;
        case 2:
            nux_D2_AxB(Sv, Suv, gn, p, q);
            break;
        default:
            nux_D2_AxB(Su, Suv, gn, p, q);
            break;
        }
        ok = srfprcoff_apply(gs, gn, dt->d, p, q, gr);
    }
    if (ok) {
        srfprcoff_write(R, p, q, out, 3);
        return 1;
    }
    // No normal could be formed: the base's own point and partials are delivered, and the 0 tells
    // the caller that no offset was applied.
    nux_find_snode(u, v, base);
    nux_eval_bisp(u, v, p, q, base, out);
    return 0;
}

// Tries the tightest cheap source first: the base's whole box, then a union over bispans, then a
// lone bispan, and last the generic box routine.
int nux_srf_box_off(NUX_SURFACE *srf, int mode, nux_mmbox *box)
{
    NUX_OFF_DATA *dt = srf ? srfprcoff_data(srf) : nullptr;
    if (!dt || !dt->base || !box)
        return 1;
    NUX_SURFACE *base = dt->base;
    const double r = std::fabs(dt->d);
    if (mode == 1)
        return srfprcoff_box1(srf, dt, box);
    const srfprcoff_dom a = srfprcoff_domain(srf), b = srfprcoff_domain(base);
    if (srfprcoff_near(a.u0, b.u0) && srfprcoff_near(a.u1, b.u1) && srfprcoff_near(a.v0, b.v0) &&
        srfprcoff_near(a.v1, b.v1)) {
        // For d = -0.5 and a base from 0 to 4 in x this gives -0.5 to 4.5; the sign of d does not
        // matter. Without a base box the routes below are tried.
        nux_mmbox *B = nux_box(base);
        if (B) {
            for (int k = 0; k < 3; ++k) {
                box->min[k] = B->min[k] - r;
                box->max[k] = B->max[k] + r;
            }
            return 0;
        }
    }
    const std::vector<double> bu = srfprcoff_distinct(base, true), bv = srfprcoff_distinct(base, false);
    auto is_knot = [](const std::vector<double> &k, double x) {
        for (double y : k)
            if (srfprcoff_near(x, y))
                return true;
        return false;
    };
    // The walk over the bispans moves the current node, so it is put back on each way out, the
    // failure inside the loop included.
    NUX_SNODE *saved = srf->node;
    // Domain edges that fall on base breaks mark a surface covering whole base spans, which can be
    // boxed piece by piece.
    if (is_knot(bu, a.u0) && is_knot(bu, a.u1) && is_knot(bv, a.v0) && is_knot(bv, a.v1)) {
        const std::vector<double> su = srfprcoff_distinct(srf, true), sv = srfprcoff_distinct(srf, false);
        double mn[3], mx[3];
        nux_mmbox part{mn, mx};
        bool first = true;
        for (size_t j = 0; j + 1 < sv.size(); ++j)
            for (size_t i = 0; i + 1 < su.size(); ++i) {
                nux_find_snode(0.5 * (su[i] + su[i + 1]), 0.5 * (sv[j] + sv[j + 1]), srf);
                if (srfprcoff_box1(srf, dt, &part)) {
                    srf->node = saved;
                    return 1;
                }
                if (first)
                    nux_box_copy(&part, box, 3);
                else
                    nux_box_box_join(box, &part, box, 3);
                first = false;
            }
        srf->node = saved;
        return 0;
    }
    // A single bispan may end inside a base span; srfprcoff_box1 then trims the base patch to it.
    if (srf->nu == 1 && srf->nv == 1) {
        srf->node = srf->node0;
        const int rr = srfprcoff_box1(srf, dt, box);
        srf->node = saved;
        return rr;
    }
    return nux_srf_box_gen(srf, 0, box);
}

// The base goes first because the data block holds the pointer to it. The record itself is left to
// its owner.
int nux_db_prc_sf_off(NUX_PRC_SRF **rec)
{
    if (!rec || !*rec || !(*rec)->data)
        return 0;
    auto *dt = static_cast<NUX_OFF_DATA *>((*rec)->data);
    if (dt->base)
        nux_delete(&dt->base);
    nux_dal_mem(&(*rec)->data, (int)sizeof(NUX_OFF_DATA));
    return 0;
}

} // extern "C"
