// Rail tube surfaces: building, evaluation with derivatives, boxes, and the
// distance curve on a face through the tube's intersection with its base.
#include "NurbsKernel/C/surfaces/nux_srfrtu.h"

#include <cmath>
#include <initializer_list>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_deriv.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/surfaces/nux_d2grid.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfprcoff.h"
#include "NurbsKernel/C/surfaces/nux_srfoff.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"

namespace {

// A chain of up to five 3-vectors (node k: derivative k).
struct srfrtu_chain {
    // Six slots hold orders 0 to 5; the tube evaluator fills at most order 4, one more than the
    // largest order along the rail.
    double v[6][3];
    NUX_CPOINT n[6];
    // The nodes point into this object's own array, so a chain must stay where it was built: a
    // copy would still point at the source's storage.
    srfrtu_chain()
    {
        std::memset(v, 0, sizeof v);
        for (int k = 0; k < 6; ++k) {
            n[k].P = v[k];
            n[k].next = k < 5 ? &n[k + 1] : nullptr;
            n[k].prev = k > 0 ? &n[k - 1] : nullptr;
        }
    }
    NUX_CPOINT *first() { return &n[0]; }
};

// Reads the tube data off the surface's procedural record, null without a surface or record. The
// cast trusts the caller to pass a surface built by nux_srf_prc_rtu.
NUX_RTU_DATA *srfrtu_data(NUX_SURFACE *srf)
{
    NUX_PRC_SRF *r = srf ? nux_srf_get_prc(srf) : nullptr;
    return r ? static_cast<NUX_RTU_DATA *>(r->data) : nullptr;
}

std::vector<double> srfrtu_distinct(const NUX_SURFACE *s, bool along_u)
{
    // The first call, with no buffer, answers the count; the second fills a vector of that size.
    std::vector<double> k((size_t)nux_srf_dist_kn(s, along_u, nullptr, 0));
    nux_srf_dist_kn(s, along_u, k.data(), (int)k.size());
    return k;
}

// The spline's value and derivatives at t on its span there.
void srfrtu_spline_at(NUX_SPLINE *bs, double t, int order, double (*out)[3])
{
    // Clamping keeps t inside the domain, and nux_find_cnode then makes its span current, which
    // nux_eval_span_rtu relies on because it reads bs->node. The six pointers limit order to 5.
    const double a = *bs->node0->t, b = *bs->noden->t;
    t = t < a ? a : (t > b ? b : t);
    nux_find_cnode(t, bs);
    double *o[6];
    for (int k = 0; k <= order; ++k)
        o[k] = out[k];
    nux_eval_span_rtu(t, order, bs, o);
}

// Rail point (u, v) and its derivatives 0..K into uv[k][0..1].
void srfrtu_rail(NUX_RTU_DATA *dt, double t, int K, double (*uv)[3])
{
    // All three components are cleared because a 2D rail writes two of them, and an edge writes
    // nothing above order 1.
    for (int k = 0; k <= K; ++k)
        uv[k][0] = uv[k][1] = uv[k][2] = 0.0;
    if (dt->rail) {
        srfrtu_spline_at(dt->rail, t, K, uv);
        return;
    }
    const NUX_SURFACE *s = dt->base;
    const double u0 = *s->node0->u, u1 = *s->noden->u, v0 = *s->node0->v, v1 = *s->noden->v;
    // Edges run towards increasing u or v, not round the boundary as a loop: edge 2 goes from u0
    // to u1, just like edge 0.
    switch (dt->edge) {
    case 0:
        uv[0][0] = t, uv[0][1] = v0;
        break;
    case 1:
        uv[0][0] = u1, uv[0][1] = t;
        break;
    case 2:
        uv[0][0] = t, uv[0][1] = v1;
        break;
    default:
        uv[0][0] = u0, uv[0][1] = t;
        break;
    }
    // An edge is a straight line in (u, v) travelled at unit speed, so its first derivative is (1,
    // 0) or (0, 1) and higher ones stay zero.
    if (K >= 1) {
        const bool in_u = dt->edge == 0 || dt->edge == 2;
        uv[1][0] = in_u ? 1.0 : 0.0;
        uv[1][1] = in_u ? 0.0 : 1.0;
    }
}

// Fills r[0..K] with the radius and its derivatives along the rail; a constant radius leaves zeros
// above order 0. The caller's array needs K + 1 entries.
double srfrtu_radius(NUX_RTU_DATA *dt, double t, int K, double *r)
{
    for (int k = 0; k <= K; ++k)
        r[k] = 0.0;
    if (!dt->law) {
        r[0] = dt->radius;
        return r[0];
    }
    double v[6][3];
    srfrtu_spline_at(dt->law, t, K, v);
    for (int k = 0; k <= K; ++k)
        r[k] = v[k][0];
    return r[0];
}

} // namespace

extern "C" {

// Works in homogeneous coordinates: collects the span's knots and points, runs de Boor on the
// points for the value and on their repeated differences for the derivatives, then divides the
// weight out. The caller must have made the span holding t current. Null entries in out are
// skipped.
void nux_eval_span_rtu(double t, int order, NUX_SPLINE *bs, double **out)
{
    if (!bs || !bs->node || !out || order < 0)
        return;
    const int m = bs->m, dim = bs->dim, pd = dim + (bs->rat ? 1 : 0);
    // Local knots k[0..2m-1] (k[m-1], k[m] the span) and the m + 1 points.
    std::vector<double> kn((size_t)2 * m), P((size_t)(m + 1) * pd);
    NUX_CNODE *s = bs->node;
    NUX_CNODE *left = s;
    for (int i = 0; i < m - 1 && left->prev; ++i)
        left = left->prev;
    NUX_CNODE *n = left;
    // Past the end of the list the last knot is repeated, so the window has its 2m entries.
    for (int i = 0; i < 2 * m; ++i, n = n ? n->next : n)
        kn[(size_t)i] = n ? *n->t : kn[(size_t)i - 1];
    // control points of the span: from s, counted from node0 like the knots
    int j = 0;
    // Point i is stored on node i counted from node0, so the span's m + 1 points begin at the node
    // that carries its left knot.
    for (NUX_CNODE *q = bs->node0; q && q != s; q = q->next)
        ++j;
    NUX_CNODE *c = bs->node0;
    for (int i = 0; i < j && c; ++i)
        c = c->next;
    for (int i = 0; i <= m && c; ++i, c = c->next)
        for (int q = 0; q < pd; ++q) {
            double x = c->Pw[q];
            // With rat equal to 1 the coordinates are multiplied by the weight here; for other
            // values they are taken as stored.
            if (bs->rat == 1 && q < dim)
                x *= c->Pw[dim];
            P[(size_t)i * pd + (size_t)q] = x;
        }
    // Differencing stops at the degree m. Higher orders keep the zeros H starts with, though for a
    // rational spline the quotient rule below can still make them nonzero.
    const int K = order < m ? order : m;
    std::vector<double> H((size_t)(order + 1) * pd, 0.0);
    // Derivative k: control points differenced k times, then de Boor.
    std::vector<double> D = P;
    std::vector<double> kk = kn;
    for (int k = 0; k <= K; ++k) {
        const int deg = m - k;
        // de Boor on D[0..deg] with knots kk (span kk[deg-1], kk[deg])
        std::vector<double> W(D.begin(), D.begin() + (long)(deg + 1) * pd);
        // i runs downwards so that W[i - 1] still holds the previous level when W[i] is
        // overwritten.
        for (int r = 1; r <= deg; ++r)
            for (int i = deg; i >= r; --i) {
                const double den = kk[(size_t)(i + deg - r)] - kk[(size_t)(i - 1)];
                // A knot interval of no length gives al = 0, which takes the left point instead of
                // dividing by zero.
                const double al = den > NUX_tol_mach ? (t - kk[(size_t)(i - 1)]) / den : 0.0;
                for (int q = 0; q < pd; ++q)
                    W[(size_t)i * pd + q] = (1 - al) * W[(size_t)(i - 1) * pd + q] + al * W[(size_t)i * pd + q];
            }
        for (int q = 0; q < pd; ++q)
            H[(size_t)k * pd + q] = W[(size_t)deg * pd + q];
        if (k == K)
            break;
        // next derivative's points and knots
        std::vector<double> N((size_t)deg * pd);
        // Each new point is deg (D[i+1] - D[i]) / (knot difference). For a cubic on knots
        // 0,0,0,1,1,1 the factor is 3; dropping the outer knots leaves 0,0,1,1, and the next
        // factor is 2.
        for (int i = 0; i < deg; ++i) {
            const double den = kk[(size_t)(i + deg)] - kk[(size_t)i];
            const double f = den > NUX_tol_mach ? deg / den : 0.0;
            for (int q = 0; q < pd; ++q)
                N[(size_t)i * pd + q] = f * (D[(size_t)(i + 1) * pd + q] - D[(size_t)i * pd + q]);
        }
        D = N;
        kk = std::vector<double>(kk.begin() + 1, kk.end() - 1);
    }
    if (!bs->rat) {
        for (int k = 0; k <= order; ++k)
            if (out[k])
                for (int q = 0; q < dim; ++q)
                    out[k][q] = H[(size_t)k * pd + q];
        return;
    }
    // quotient rule: C(k) = (A(k) - sum binom(k, i) w(i) C(k - i)) / w
    std::vector<double> C((size_t)(order + 1) * dim, 0.0);
    const double w0 = H[(size_t)dim];
    // Orders must rise, since C(k) uses the lower ones already in C: C(1) = (A(1) - w(1) C(0)) /
    // w. A zero weight yields zeros rather than a division.
    for (int k = 0; k <= order; ++k)
        for (int q = 0; q < dim; ++q) {
            double v = H[(size_t)k * pd + q];
            for (int i = 1; i <= k; ++i)
                v -= nux_binom(k, i) * H[(size_t)i * pd + dim] * C[(size_t)(k - i) * dim + q];
            C[(size_t)k * dim + q] = w0 != 0.0 ? v / w0 : 0.0;
        }
    for (int k = 0; k <= order; ++k)
        if (out[k])
            for (int q = 0; q < dim; ++q)
                out[k][q] = C[(size_t)k * dim + q];
}

// Builds the derivatives of |A|^2, takes their square root to get those of |A|, then applies the
// quotient rule to A / |A|. The limit of 5 matches the six-entry arrays.
int nux_D_unit(NUX_CPOINT *A, NUX_CPOINT *out, int order, int dim)
{
    if (!A || !out || order < 0 || order > 5)
        return 1;
    double s2[6] = {0}, s[6] = {0};
    nux_der1_norm_2(A, dim, s2, order);
    // Written as a negation so that a NaN length is refused along with zero.
    if (!(s2[0] > 0))
        return 1;
    nux_der1_sqrt(s2, s, order);
    double L1 = 0;
    for (int k = 0; k <= order; ++k)
        L1 += std::fabs(s[k]);
    // The length is weighed against the sum of its own derivatives, not a fixed distance: a vector
    // that is tiny beside its rate of change has no dependable direction.
    if (NUX_tol_mach * (L1 + NUX_tol_mach) > s[0])
        return 1;
    nux_der1_quot_1m(A, dim, s, out, order);
    return 0;
}

// Makes a 3D skeleton surface with u along the rail and v as the angle, then attaches a record
// whose callbacks compute the real tube. The edge number is ignored when a rail is given. The
// base, rail and law remain the caller's, because the data block keeps copies.
NUX_SURFACE *nux_srf_prc_rtu(NUX_SURFACE *base, NUX_SPLINE *rail, int edge, NUX_SPLINE *law,
                             double radius, double a0, double a1)
{
    if (!base || base->dim != 3 || !base->node0 || (rail && rail->dim != 2) || (law && law->dim != 1))
        return nullptr;
    if (!rail && (edge < 0 || edge > 3))
        return nullptr;
    std::vector<double> ak = {a0};
    // The limit lies 0.001 above pi, so a half turn stays one span despite rounding, while 0 to 2
    // pi gets knots 0, pi, 2 pi.
    if (a1 - a0 >= NUX_RTU_ONE_SPAN_ANGLE)
        ak.push_back(0.5 * (a0 + a1));
    ak.push_back(a1);
    NUX_SPLINE *angle = nux_bs_lin_kn(ak.data(), (int)ak.size());
    NUX_SURFACE *skel = nullptr;
    if (angle && rail) {
        // The rational flag is cleared just while the skeleton is built and put back at once,
        // since the rail belongs to the caller.
        const int keep = rail->rat;
        rail->rat = 0;
        skel = nux_bld_srf_uv_bs(3, rail, angle);
        rail->rat = keep;
    } else if (angle) {
        // Without a rail the skeleton takes the base's distinct knots along the chosen edge, so
        // the tube's spans break where the base's do.
        const std::vector<double> kb = srfrtu_distinct(base, edge == 0 || edge == 2);
        NUX_SPLINE *along = nux_bs_lin_kn(kb.data(), (int)kb.size());
        if (along) {
            skel = nux_bld_srf_uv_bs(3, along, angle);
            nux_delete(&along);
        }
    }
    if (angle)
        nux_delete(&angle);
    if (!skel)
        return nullptr;
    if (skel->ratu || skel->ratv)
        skel->ratu = skel->ratv = 0;
    // From here the block owns its three copies; nux_db_prc_sf_rtu, passed with the record below,
    // is what releases them.
    auto *dt = static_cast<NUX_RTU_DATA *>(nux_al_mem((int)sizeof(NUX_RTU_DATA)));
    dt->radius = radius;
    dt->base = nux_srf_copy(base, nullptr);
    dt->rail = rail ? nux_bs_copy(rail, nullptr, nullptr) : nullptr;
    dt->edge = edge;
    dt->law = law ? nux_bs_copy(law, nullptr, nullptr) : nullptr;
    NUX_PRC_SRF *rec =
        nux_prc_srf_bld(skel, 0.0, 1, nullptr, dt, nux_eval_srf_rtu, nux_srf_box_rtu, nux_db_prc_sf_rtu);
    nux_sub_str_add(&skel->sub_str, rec, NUX_SUB_STR_PRC_SRF, (int)sizeof(NUX_PRC_SRF), 1);
    nux_srf_prc_bicof(skel);
    return skel;
}

// Evaluates C + r (cos a X + sin a N), where C is the rail's point on the base, N the unit normal
// and X = T x N. T comes from C', so rail and base are evaluated one order higher than p. Output
// runs over rail orders first, then angle orders.
int nux_eval_srf_rtu(double t, double a, int p, int q, NUX_SURFACE *srf, double **out)
{
    if (p > 3 || q > 3 || p < 0 || q < 0 || !srf || !out)
        return 0;
    NUX_RTU_DATA *dt = srfrtu_data(srf);
    if (!dt || !dt->base)
        return 0;
    const double t0 = *srf->node0->u, t1 = *srf->noden->u, b0 = *srf->node0->v, b1 = *srf->noden->v;
    t = t < t0 ? t0 : (t > t1 ? t1 : t);
    a = a < b0 ? b0 : (a > b1 ? b1 : a);
    double uv[6][3];
    srfrtu_rail(dt, t, p + 1, uv);
    NUX_SPTS5 G;
    NUX_SNODE *g = nux_init_spts5(&G);
    for (auto &x : G.P)
        x[0] = x[1] = x[2] = 0.0;
    double u = uv[0][0], v = uv[0][1];
    nux_eval_srf(&u, &v, p + 1, p + 1, dt->base, g);
    // Entry 6 is the first u partial and entry 1 the first v partial; swapping them would turn N
    // round and with it the whole tube.
    const double *S = G.P[0], *Su = G.P[6], *Sv = G.P[1];
    const double ca = std::cos(a), sa = std::sin(a);
    // A lone point skips the derivative chains. If the tangent or normal is shorter than
    // NUX_tol_dist, control falls through to the general path, whose test in nux_D_unit is
    // relative and may still succeed.
    if (p == 0 && q == 0 && out[0]) {
        double T[3], N[3], Tn[3], Nn[3], X[3];
        for (int k = 0; k < 3; ++k)
            T[k] = uv[1][0] * Su[k] + uv[1][1] * Sv[k];
        nux_V_AxB(Su, Sv, N);
        if (nux_V_unit_eps(T, Tn, 3, NUX_tol_dist) && nux_V_unit_eps(N, Nn, 3, NUX_tol_dist)) {
            double r[1];
            srfrtu_radius(dt, t, 0, r);
            nux_V_AxB(Tn, Nn, X);
            // At a = 0 the point is S + r X, beside the rail; at a = pi/2 it is S + r N, straight
            // above it.
            for (int k = 0; k < 3; ++k)
                out[0][k] = S[k] + r[0] * ca * X[k] + r[0] * sa * Nn[k];
            return 1;
        }
    }
    // Rail derivatives as a chain of (u, v) pairs.
    NUX_CPOINT rc[6];
    for (int k = 0; k < 6; ++k) {
        rc[k].P = uv[k];
        rc[k].next = k < 5 ? &rc[k + 1] : nullptr;
        rc[k].prev = k > 0 ? &rc[k - 1] : nullptr;
    }
    srfrtu_chain C, T, Su_t, Sv_t, N, Nu, rN, W;
    // The chain rule turns the rail and the grid of partials into derivatives of the 3D curve.
    // Starting at C.n[1] below makes derivative k of C' out of derivative k + 1 of C.
    nux_D2_crv_srf(rc, g, C.first(), p + 1, 3);
    // T = unit(C'): the chain from C' on
    if (nux_D_unit(&C.n[1], T.first(), p, 3))
        return 0;
    // Entering the grid at unext or vnext makes Su or Sv the function being differentiated along
    // the rail, so the product rule can then give N and its derivatives.
    nux_D2_crv_srf(rc, g->unext, Su_t.first(), p, 3);
    nux_D2_crv_srf(rc, g->vnext, Sv_t.first(), p, 3);
    nux_der1_prod_x(Su_t.first(), Sv_t.first(), N.first(), p);
    if (nux_D_unit(N.first(), Nu.first(), p, 3))
        return 0;
    double r[6];
    srfrtu_radius(dt, t, p, r);
    // A law needs the product rule, because r changes along the rail too; a constant radius merely
    // scales every order.
    if (dt->law) {
        nux_der1_prod_1m(r, Nu.first(), 3, rN.first(), p);
    } else {
        for (int k = 0; k <= p; ++k)
            for (int c = 0; c < 3; ++c)
                rN.v[k][c] = dt->radius * Nu.v[k][c];
    }
    // The radius is already inside rN, so W is r X together with all its rail derivatives.
    nux_der1_prod_x(T.first(), rN.first(), W.first(), p);
    const int J = p > q ? p : q;
    int o = 0;
    for (int l = 0; l <= q; ++l) {
        // l-th derivatives of cos and sin in the angle
        const double cl = std::cos(a + l * M_PI / 2), sl = std::sin(a + l * M_PI / 2);
        // The total order k + l is held to J. For p = 2, q = 1 the entries are order 0, 1, 2 along
        // the rail, then the angle derivative and its first rail derivative: five in all. A null
        // entry still uses up its index.
        const int kmax = p < J - l ? p : J - l;
        for (int k = 0; k <= kmax; ++k, ++o) {
            if (!out[o])
                continue;
            // C does not depend on the angle, so it appears for l = 0 alone.
            for (int c = 0; c < 3; ++c)
                out[o][c] = (l == 0 ? C.v[k][c] : 0.0) + cl * W.v[k][c] + sl * rN.v[k][c];
        }
    }
    return 1;
}

// Joins the boxes of the curves at the two end angles, then widens the result by the height of the
// arc above its chord.
int nux_srf_box_rtu(NUX_SURFACE *srf, int mode, nux_mmbox *box)
{
    NUX_RTU_DATA *dt = srfrtu_data(srf);
    if (!dt || !box)
        return 1;
    double ta = *srf->node0->u, tb = *srf->noden->u, aa = *srf->node0->v, ab = *srf->noden->v;
    // The current bispan needs a neighbour in both directions to have an extent; without one the
    // full ranges stay in force.
    if (mode == 1 && srf->node && srf->node->unext && srf->node->vnext) {
        ta = *srf->node->u;
        tb = *srf->node->unext->u;
        aa = *srf->node->v;
        ab = *srf->node->vnext->v;
    }
    bool first = true;
    for (int side = 0; side < 2; ++side) {
        if (side == 1 && mode == 0 && srf->formv != 0)
            break;
        NUX_SPLINE *iso = nux_srf_prc_bs(srf, nullptr, 1, side ? ab : aa);
        if (!iso)
            continue;
        double mn[3], mx[3];
        nux_mmbox part{mn, mx};
        // The span box is taken from the spline's current span, so that is set from the middle of
        // the bispan first.
        if (mode == 1)
            nux_find_cnode(0.5 * (ta + tb), iso);
        if (nux_bs_box_prc(iso, mode == 1 ? 1 : 0, &part) == 0) {
            if (first)
                nux_box_copy(&part, box, 3);
            else
                nux_box_box_join(box, &part, box, 3);
            first = false;
        }
        nux_delete(&iso);
    }
    // With neither curve boxed there is nothing to widen, and the general surface box takes over.
    if (first)
        return nux_srf_box_gen(srf, mode, box);
    double r = dt->radius;
    // With a law the largest absolute radius over the whole law is used, even for a single bispan,
    // which can only make the box bigger.
    if (dt->law) {
        nux_mmbox *lb = nux_box(dt->law);
        if (lb)
            r = std::fabs(lb->max[0]) > std::fabs(lb->min[0]) ? std::fabs(lb->max[0]) : std::fabs(lb->min[0]);
    }
    // An arc leaves its chord by at most r (1 - cos(half angle)). For r = 2 a half turn gives 2, a
    // quarter turn about 0.586.
    double s = std::fabs(r) * (1.0 - std::cos(0.5 * (ab - aa)));
    if (s < 0)
        s = 0;
    for (int k = 0; k < 3; ++k) {
        box->min[k] -= s;
        box->max[k] += s;
    }
    return 0;
}

// Releases the copies before the block that points to them. The record itself is left to its
// owner, and a missing record or block is accepted.
int nux_db_prc_sf_rtu(NUX_PRC_SRF **rec)
{
    if (!rec || !*rec || !(*rec)->data)
        return 0;
    auto *dt = static_cast<NUX_RTU_DATA *>((*rec)->data);
    if (dt->base)
        nux_delete(&dt->base);
    if (dt->rail)
        nux_delete(&dt->rail);
    if (dt->law)
        nux_delete(&dt->law);
    nux_dal_mem(&(*rec)->data, (int)sizeof(NUX_RTU_DATA));
    return 0;
}


int nux_xss_rtu_1rail(NUX_SURFACE *srf, NUX_SURFACE *tube, double tol, double tol2, NUX_CURVE **c3d,
                      NUX_CURVE **cuv, int *status)
{
    int dummy;
    if (!status)
        status = &dummy;
    *status = 0;
    // Both outputs are cleared before any check can return, so a failing call leaves null where a
    // pointer was given.
    if (c3d)
        *c3d = nullptr;
    if (cuv)
        *cuv = nullptr;
    if (!srf || !tube || !c3d || !cuv)
        return 1;
    NUX_XSS_HEADER h;
    std::memset(&h, 0, sizeof h);
    h.id = NUX_XSS_HEADER_ID;
    h.srfA = srf;
    h.srfB = tube;
    h.eps = tol;
    h.ftol = tol2;
    nux_xss_3cvs(&h, 1, status);
    if (*status) {
        nux_db_Hsegs_contents(&h);
        return 1;
    }
    // Just the first segment is used; its curves are turned into separate ones, so they outlast
    // the header's contents released below.
    NUX_CSEG *seg = h.cseg0;
    NUX_CURVE *A = nullptr, *B = nullptr, *Tt = nullptr;
    if (seg && seg->crv && seg->pcrvA && seg->pcrvB) {
        NUX_SPLINE *a = nux_bs_crv(static_cast<NUX_CURVE *>(seg->crv));
        NUX_SPLINE *b = nux_bs_crv(static_cast<NUX_CURVE *>(seg->pcrvA));
        NUX_SPLINE *c = nux_bs_crv(static_cast<NUX_CURVE *>(seg->pcrvB));
        A = a ? nux_crv_bs(a) : nullptr;
        B = b ? nux_crv_bs(b) : nullptr;
        Tt = c ? nux_crv_bs(c) : nullptr;
        // A spline whose wrapping failed still belongs to this function and is released here; a
        // wrapped one goes with its curve.
        if (!A && a)
            nux_delete(&a);
        if (!B && b)
            nux_delete(&b);
        if (!Tt && c)
            nux_delete(&c);
    }
    bool ok = A && B && Tt;
    if (ok) {
        NUX_SPLINE *tb = Tt->bs0;
        double P0[2], P1[2];
        nux_eval_bs_0(*tb->node0->t, tb, P0);
        nux_eval_bs_0(*tb->noden->t, tb, P1);
        // The first coordinate of the tube's parameter curve is the rail parameter. If it falls,
        // all three curves are reversed together, because they share one parameter and must stay
        // in step.
        if (P1[0] < P0[0]) {
            nux_crv_dir_rev(A);
            nux_crv_dir_rev(B);
            nux_crv_dir_rev(Tt);
            tb = Tt->bs0;
        }
        // Knots of the 3D and parameter curves become rail parameters.
        for (NUX_CURVE *cv : {A, B}) {
            NUX_SPLINE *bs = cv->bs0;
            // Splitting into Bezier spans first means that moving a knot changes the timing of a
            // span but not its shape. Knots 0, 0.5, 1 where the rail parameter is 2, 2.3, 3 become
            // 2, 2.3, 3; between knots the parameter is linear, so it matches the rail exactly at
            // knots alone.
            nux_bs_Bez_spans(bs);
            std::vector<double *> kn;
            // Nodes can share one knot value through the same pointer. Comparing pointers puts it
            // in the list once; mapping it twice would feed a rail parameter back in as a curve
            // parameter.
            for (NUX_CNODE *n = nux_cnd_bs_left(bs); n; n = n->next)
                if (kn.empty() || n->t != kn.back())
                    kn.push_back(n->t);
            for (double *k : kn) {
                double P[2];
                if (nux_eval_bs_0(*k, tb, P) < 0) {
                    ok = false;
                    break;
                }
                *k = P[0];
            }
            // The knots were changed in place, so derived data is dropped even when the loop
            // stopped early.
            nux_bs_changed(bs, NUX_CHG_DERIVED);
            if (!ok)
                break;
        }
    }
    if (Tt)
        nux_delete(&Tt);
    nux_db_Hsegs_contents(&h);
    if (!ok) {
        if (A)
            nux_delete(&A);
        if (B)
            nux_delete(&B);
        return 1;
    }
    *c3d = A;
    *cuv = B;
    return 0;
}

// Builds a half tube of radius d round the curve, intersects it with the surface, cuts the result
// where it crosses the face's boundary and joins the pieces that lie inside.
NUX_CURVE *nux_crv_d_crv_fac(nux_face *face, NUX_CURVE *c3d, NUX_CURVE *cuv, int side,
                             const double *point, double d, double tol, int *flag, int *status)
{
    int d1, d2;
    if (!flag)
        flag = &d1;
    if (!status)
        status = &d2;
    *flag = 1;
    *status = 0;
    if (!face || !face->srf || !c3d || !cuv || !cuv->bs0)
        return nullptr;
    auto *srf = static_cast<NUX_SURFACE *>(face->srf);
    // A curve of several splines is joined into a temporary one, released at the end; a single
    // spline is borrowed.
    NUX_SPLINE *rail = cuv->nbs == 1 ? cuv->bs0 : nux_bs_crv(cuv);
    if (!rail)
        return nullptr;
    bool ok = true;
    if (side > 1) {
        // side and distance from the point; undecided sides give no curve
        double s = 0, P[3], uv[3], duv[3], S[3], Su[3], Sv[3], N[3], T[3], X[3], w[3];
        int err = 0;
        // Each step feeds the next, from the closest parameter to the point, the rail's (u, v) and
        // the surface frame, so the first failure stops the chain and no curve results.
        ok = point && nux_cls_pt_crv(c3d, point, &s, &err) >= 0 && !err &&
             nux_eval1_0(s, c3d, P) >= 0 && nux_eval1_1(s, cuv, uv, duv) >= 0 &&
             nux_eval_srf_1_n(uv[0], uv[1], srf, S, Su, Sv, N) >= 0;
        if (ok) {
            d = nux_v_dist(P, point, 3);
            if (face->flipnorm)
                nux_V_neg(N, N, 3);
            for (int k = 0; k < 3; ++k) {
                T[k] = duv[0] * Su[k] + duv[1] * Sv[k];
                w[k] = point[k] - P[k];
            }
            // X = N x T points left of the curve as seen from the face normal. A point on the
            // right gives a negative product and side 1; one on the curve counts as side 0.
            nux_V_AxB(N, T, X);
            side = nux_v_dot(w, X, 3) < 0 ? 1 : 0;
        }
    }
    NUX_CURVE *result = nullptr;
    if (ok) {
        // The tube measures its angle from T x N with the surface's own normal, so a flipped face
        // swaps the halves. Side 1 on an unflipped face takes -pi/2 to pi/2, where the cosine is
        // not negative, hence the right-hand side.
        const bool tn = (side != 0) != (face->flipnorm != 0);
        const double a0 = tn ? -1.5707963267948966 : 1.5707963267948966;
        const double a1 = tn ? 1.5707963267948966 : 4.71238898038469;
        NUX_SURFACE *tube = nux_srf_prc_rtu(srf, rail, 0, nullptr, d, a0, a1);
        NUX_CURVE *X3 = nullptr, *Xuv = nullptr;
        if (tube) {
            // The result code is not needed: on failure both curves stay null and the next test
            // skips the rest.
            nux_xss_rtu_1rail(srf, tube, NUX_tol_dist, 0.001, &X3, &Xuv, status);
            nux_delete(&tube);
        }
        if (X3 && Xuv) {
            int st = 0;
            NUX_CRV_XING *xs = nux_crv_x_bnds(face, X3, tol, &st);
            double dom[2];
            nux_dom_def_crv(X3, dom);
            std::vector<double> cuts = {dom[0]};
            if (xs) {
                NUX_CRV_XING *x = xs;
                do {
                    // Accepts a crossing only if it lies beyond the last cut and before the end,
                    // which drops repeats and the domain's ends. On 0..1, crossings 0, 0.3, 0.3,
                    // 0.7 give cuts 0, 0.3, 0.7, 1.
                    if (x->t > cuts.back() && x->t < dom[1])
                        cuts.push_back(x->t);
                    x = x->next;
                } while (x && x != xs);
            }
            cuts.push_back(dom[1]);
            for (size_t i = 0; i + 1 < cuts.size(); ++i) {
                double uv[3];
                int in = 0;
                // No crossing lies inside a piece, so its midpoint decides for all of it. A
                // parameter of X3 can be used on Xuv because nux_xss_rtu_1rail gave both the same
                // rail parameter.
                if (nux_eval1_0(0.5 * (cuts[i] + cuts[i + 1]), Xuv, uv) < 0 ||
                    nux_bnd_active(uv[0], uv[1], face->ob, &in) != 1)
                    continue;
                NUX_CURVE *piece = nux_crv_trim(X3, cuts[i], cuts[i + 1]);
                if (!piece)
                    continue;
                if (!result) {
                    result = piece;
                } else {
                    NUX_CURVE *r = nux_crv_combine(result, piece);
                    // If the joined curve is the piece itself, deleting the piece would destroy
                    // the result.
                    if (r != piece)
                        nux_delete(&piece);
                    result = r;
                }
            }
            // the circular crossing list
            if (xs) {
                // The ring is freed from the second record round to the head, which goes last
                // because the loop stops by comparing with it. The next link is read before its
                // record is released.
                NUX_CRV_XING *x = xs->next;
                while (x && x != xs) {
                    NUX_CRV_XING *n = x->next;
                    void *p = x;
                    nux_dal_mem(&p, (int)sizeof(NUX_CRV_XING));
                    x = n;
                }
                void *p = xs;
                nux_dal_mem(&p, (int)sizeof(NUX_CRV_XING));
            }
        }
        if (X3)
            nux_delete(&X3);
        if (Xuv)
            nux_delete(&Xuv);
    }
    if (rail != cuv->bs0)
        nux_delete(&rail);
    *flag = result ? 0 : 1;
    return result;
}

} // extern "C"
