// Least-squares bicubic refits of point functions over a surface's domain,
// and the offset point functions.
#include "NurbsKernel/C/surfaces/nux_srflsqfit.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_d2grid.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"

namespace {

// Parameter rectangle of a surface. Sampling runs between these bounds, and srflsq_side compares
// against the upper ones.
struct srflsq_dom {
    double u0, u1, v0, v1;
};

// The bounds are the knots of node0 and noden, so knots beyond those two nodes do not widen the
// domain. Both nodes must exist; srflsq_entry tests the source's node0 before a fit gets here.
srflsq_dom srflsq_domain(const NUX_SURFACE *s)
{
    return {*s->node0->u, *s->noden->u, *s->node0->v, *s->noden->v};
}

// Distinct knots of one direction with their multiplicities.
void srflsq_knots(const NUX_SURFACE *s, bool along_u, std::vector<double> &k, std::vector<int> &mult)
{
    const NUX_SNODE *n = s->node0;
    const double end = along_u ? *s->noden->u : *s->noden->v;
    // node0 marks the domain start and need not be the head of the chain. Walking back first lets
    // repeated knots at the start be counted in full.
    while (along_u ? n->uprev : n->vprev)
        n = along_u ? n->uprev : n->vprev;
    const double *prev = nullptr;
    for (; n; n = along_u ? n->unext : n->vnext) {
        const double *x = along_u ? n->u : n->v;
        // Nodes can share a knot by pointer or hold equal values; the comparison is exact, without
        // a tolerance. Knots 0, 0, 1, 2, 2 give k = 0, 1, 2 and mult = 2, 1, 2.
        if (x == prev || (prev && *x == *prev)) {
            ++mult.back();
            continue;
        }
        k.push_back(*x);
        mult.push_back(1);
        prev = x;
        // Tested after the push, so the list can end with one knot beyond the domain, and it can
        // also begin with knots before it. Both callers therefore filter by the domain bounds.
        if (*x > end)
            break;
    }
}

// Interior distinct knots of src inserted with multiplicity max(k + 2 - m,
// 1) into F.
void srflsq_take_knots(NUX_SURFACE *F, NUX_SURFACE *src, bool along_u)
{
    std::vector<double> k;
    std::vector<int> mult;
    srflsq_knots(src, along_u, k, mult);
    const double a = along_u ? *src->node0->u : *src->node0->v;
    const double b = along_u ? *src->noden->u : *src->noden->v;
    const int m = along_u ? src->mu : src->mv;
    for (size_t i = 0; i < k.size(); ++i) {
        // Knots at or outside the domain ends are skipped, because F already has its own end knots
        // there.
        if (k[i] <= a + NUX_tol_knot || k[i] >= b - NUX_tol_knot)
            continue;
        // For m = 3 a triple knot is inserted 3 + 2 - 3 = 2 times. A simple knot would give 0 and
        // is raised to 1, so an interior break of the source never vanishes from F.
        const int want = mult[i] + 2 - m > 1 ? mult[i] + 2 - m : 1;
        if (along_u)
            nux_srf_add_knu(k[i], want, F, NUX_tol_knot);
        else
            nux_srf_add_knv(k[i], want, F, NUX_tol_knot);
    }
}

// c knots at equal steps inside every span of one direction.
void srflsq_split_spans(NUX_SURFACE *F, bool along_u, int c)
{
    // Negative counts arrive too: srflsq_prepare passes src->mu - 3, which is below zero for a
    // source with mu = 2. The spans then stay undivided.
    if (c <= 0)
        return;
    std::vector<double> k;
    std::vector<int> mult;
    srflsq_knots(F, along_u, k, mult);
    const double a = along_u ? *F->node0->u : *F->node0->v;
    const double b = along_u ? *F->noden->u : *F->noden->v;
    // Positions are collected before the first insertion, so they refer to the original spans.
    // With c = 3 the span from 0 to 2 receives 0.5, 1.0 and 1.5.
    std::vector<double> in;
    for (size_t i = 0; i + 1 < k.size(); ++i) {
        if (k[i] < a - NUX_tol_knot || k[i + 1] > b + NUX_tol_knot)
            continue;
        for (int q = 1; q <= c; ++q)
            in.push_back(k[i] + (k[i + 1] - k[i]) * q / (c + 1));
    }
    for (double x : in) {
        if (along_u)
            nux_srf_add_knu(x, 1, F, NUX_tol_knot);
        else
            nux_srf_add_knv(x, 1, F, NUX_tol_knot);
    }
}

// Resets the control points while keeping the knots, so F becomes an empty frame for the next
// srflsq_fit.
void srflsq_zero(NUX_SURFACE *F)
{
    // A surface rational in either direction stores one extra value per control point, which is
    // cleared as well.
    const int len = F->dim + (F->ratu || F->ratv ? 1 : 0);
    for (NUX_SNODE *c = F->node0; c; c = c->unext)
        for (NUX_SNODE *n = c; n; n = n->vnext)
            if (n->Pw)
                for (int q = 0; q < len; ++q)
                    n->Pw[q] = 0.0;
    // Data derived from the old control points no longer matches and must go.
    nux_srf_drop_derived(F);
}

// The fitting surface: init or a new bicubic patch on src's domain.
NUX_SURFACE *srflsq_prepare(NUX_SURFACE *src, NUX_SURFACE *init, int nu, int nv, int cu, int cv)
{
    // A given init is changed in place and comes back as the result, so the caller must not treat
    // it as a separate surface afterwards. Its shape is lost; its knot layout is what counts.
    NUX_SURFACE *F = init ? init : nux_bld_srf_Bez(3, 0, 3, 3, 0, 0, 0, 0);
    if (!F)
        return nullptr;
    const srflsq_dom d = srflsq_domain(src);
    // The domain is matched before any source knots are inserted, since their values are in the
    // source's parameters.
    nux_srf_chv_lnu(F, d.u0, d.u1);
    nux_srf_chv_lnv(F, d.v0, d.v1);
    if (!init) {
        if (nu <= 0)
            srflsq_take_knots(F, src, true);
        if (nv <= 0)
            srflsq_take_knots(F, src, false);
    }
    // A positive nu means nu equal pieces per existing span. On a new patch, which then takes no
    // source knots in u, nu = 4 gives 3 interior knots and 4 spans; on an init surface each span
    // is cut in 4. Otherwise a positive cu counts extra knots per span, and failing that the
    // source's mu decides: mu = 5 adds 2, mu = 3 adds none.
    if (nu > 0)
        cu = nu - 1;
    else if (cu <= 0)
        cu = src->mu - 3;
    if (nv > 0)
        cv = nv - 1;
    else if (cv <= 0)
        cv = src->mv - 3;
    srflsq_split_spans(F, true, cu);
    srflsq_split_spans(F, false, cv);
    srflsq_zero(F);
    F->formu = src->formu;
    F->formv = src->formv;
    F->poleu = src->poleu;
    F->polev = src->polev;
    return F;
}

// Sample parameters of an iso-curve: per nonzero span its start and m
// interior values (m + 2 in the first and last span), then the end.
std::vector<double> srflsq_params(const NUX_SPLINE *c)
{
    std::vector<double> k;
    for (const NUX_CNODE *n = c->node0;; n = n->next) {
        // Repeated knots collapse here, so zero-length spans produce no samples.
        if (k.empty() || *n->t > k.back())
            k.push_back(*n->t);
        if (n == c->noden)
            break;
    }
    std::vector<double> out;
    // The loop above stores at least node0's knot, so this subtraction cannot wrap around.
    const size_t s = k.size() - 1;
    for (size_t i = 0; i < s; ++i) {
        out.push_back(k[i]);
        // End spans are sampled more densely. With m = 3 and three spans the list has 6 + 4 + 6
        // values plus the end, 17 in all.
        const int inner = (i == 0 || i + 1 == s) ? c->m + 2 : c->m;
        for (int q = 1; q <= inner; ++q)
            out.push_back(k[i] + (k[i + 1] - k[i]) * q / (inner + 1));
    }
    out.push_back(k.back());
    return out;
}

// Side from which the normal is taken at a max edge.
int srflsq_side(const srflsq_dom &d, double u, double v)
{
    // Result 2 means the u maximum, 4 the v maximum, 3 the corner where both meet, and 1
    // everything else, including the minimum edges. Parameters within the knot tolerance of a
    // maximum count as lying on it.
    const bool um = u >= d.u1 - NUX_tol_knot, vm = v >= d.v1 - NUX_tol_knot;
    return um && vm ? 3 : um ? 2 : vm ? 4 : 1;
}

// The two-stage fit; 0, or 1 when a column fit failed.
int srflsq_fit(NUX_SURFACE *F, const NUX_SRF_PTFN *f)
{
    const srflsq_dom d = srflsq_domain(F);
    // These two curves supply the knots for choosing sample parameters: cu runs along u at v0, cv
    // along v at u0. The rows and columns below use fresh curves of the same kind.
    NUX_SPLINE *cu = nux_bs_srf_v(d.v0, F, nullptr);
    NUX_SPLINE *cv = nux_bs_srf_u(d.u0, F, nullptr);
    if (!cu || !cv) {
        if (cu)
            nux_delete(&cu);
        if (cv)
            nux_delete(&cv);
        return 1;
    }
    const std::vector<double> up = srflsq_params(cu), vp = srflsq_params(cv);
    // End control points are pinned to end samples only in a direction where this query holds.
    const bool mu = nux_q_srf_mek_u(F) != 0, mv = nux_q_srf_mek_v(F) != 0;
    const int ncu = F->nu + F->mu, ncv = F->nv + F->mv;
    // Stage 1: rows.
    std::vector<std::vector<double>> rows;
    // v parameter of each entry in rows. The two grow together, because a row that cannot be
    // fitted is left out of both.
    std::vector<double> rowv;
    bool hold_v0 = mv, hold_v1 = mv;
    for (size_t j = 0; j < vp.size(); ++j) {
        std::vector<double> par, pts;
        bool first = true, last = true;
        for (size_t i = 0; i < up.size(); ++i) {
            double P[3];
            // A sample that cannot be evaluated is dropped and the row is fitted to the rest. If
            // it was an end sample, pts no longer starts or stops at the domain edge, so that end
            // must not be pinned.
            if (nux_srf_ptfn_eval(f, up[i], vp[j], P, nullptr) != 0) {
                if (i == 0)
                    first = false;
                if (i + 1 == up.size())
                    last = false;
                continue;
            }
            par.push_back(up[i]);
            pts.insert(pts.end(), P, P + 3);
        }
        int err = 1;
        if (!par.empty()) {
            NUX_SPLINE *row = nux_bs_srf_v(d.v0, F, nullptr);
            int fs = 0, fe = 0;
            if (mu && row) {
                if (first) {
                    // The fixed end values have to be in the curve before the solver is called
                    // with fs or fe set.
                    nux_V_copy(&pts[0], row->node0->Pw, 3);
                    fs = 1;
                }
                if (last) {
                    NUX_CNODE *p = row->node0;
                    while (p->next)
                        p = p->next;
                    nux_V_copy(&pts[pts.size() - 3], p->Pw, 3);
                    fe = 1;
                }
            }
            if (row) {
                nux_bs_lst_sq(row, (int)par.size(), par.data(), pts.data(), fs, fe, &err);
                if (err == 0) {
                    std::vector<double> cp;
                    for (NUX_CNODE *p = row->node0; p; p = p->next)
                        cp.insert(cp.end(), p->Pw, p->Pw + 3);
                    // The row's control points become the data for stage 2; the row curve itself
                    // is no longer needed.
                    rows.push_back(cp);
                    rowv.push_back(vp[j]);
                }
                nux_delete(&row);
            }
        }
        if (err) {
            // Without the first or last row the outermost remaining data belongs to an inner v,
            // and pinning the columns to it would pull the surface edge to the wrong place.
            if (j == 0)
                hold_v0 = false;
            if (j + 1 == vp.size())
                hold_v1 = false;
        }
    }
    // Stage 2: columns.
    int status = 0;
    // Column i is fitted through the i-th control point of each stored row, over the parameters in
    // rowv. This relies on the rows having the same number of control points as F has columns.
    NUX_SNODE *col = F->node0;
    for (int i = 0; i < ncu && col; ++i, col = col->unext) {
        std::vector<double> pts;
        for (const auto &r : rows)
            pts.insert(pts.end(), &r[(size_t)i * 3], &r[(size_t)i * 3] + 3);
        NUX_SPLINE *c = nux_bs_srf_u(d.u0, F, nullptr);
        int err = 1;
        // If no row succeeded, err stays 1 and the columns are reported as failed.
        if (c && !rowv.empty()) {
            int fs = 0, fe = 0;
            if (hold_v0) {
                nux_V_copy(&pts[0], c->node0->Pw, 3);
                fs = 1;
            }
            if (hold_v1) {
                NUX_CNODE *p = c->node0;
                while (p->next)
                    p = p->next;
                nux_V_copy(&pts[pts.size() - 3], p->Pw, 3);
                fe = 1;
            }
            nux_bs_lst_sq(c, (int)rowv.size(), rowv.data(), pts.data(), fs, fe, &err);
        }
        if (err == 0) {
            NUX_SNODE *n = col;
            for (NUX_CNODE *p = c->node0; p && n && ncv > 0; p = p->next, n = n->vnext)
                nux_V_copy(p->Pw, n->Pw, 3);
        } else {
            // A failed column keeps its previous control points and the loop goes on, so status 1
            // can accompany a partly fitted surface.
            status = 1;
        }
        if (c)
            nux_delete(&c);
    }
    nux_delete(&cu);
    nux_delete(&cv);
    // The control points have changed, so derived data is dropped before the pole and form flags
    // are determined again from the new shape.
    nux_srf_drop_derived(F);
    nux_set_poleuv(F);
    nux_set_formuv(F);
    return status;
}

// Deviation of a fit from its point function. mincos is the smallest absolute cosine between
// normals and stays 1 when none are compared; count is the number of samples evaluated.
struct srflsq_measure {
    double maxdist, avgdist, mincos;
    int count;
};

srflsq_measure srflsq_measure_fit(NUX_SURFACE *F, const NUX_SRF_PTFN *f, bool normals)
{
    srflsq_measure m{0, 0, 1.0, 0};
    int gu = nux_n_spu_in_srf(F) * F->mu + 1, gv = nux_n_spv_in_srf(F) * F->mv + 1;
    // Shrinks both grid counts by a common factor until their product fits the limit. Neither
    // drops below F's mu or mv, and the loop stops when a round changes nothing, so the floors can
    // leave the product above the limit.
    while ((double)gu * gv > NUX_LSQFIT_MEASURE_SAMPLES) {
        const double s = std::sqrt((NUX_LSQFIT_MEASURE_SAMPLES + 0.5) / ((double)gu * gv));
        int nu = (int)(gu * s), nv = (int)(gv * s);
        nu = nu < F->mu ? F->mu : nu;
        nv = nv < F->mv ? F->mv : nv;
        if (nu == gu && nv == gv)
            break;
        gu = nu;
        gv = nv;
    }
    const srflsq_dom d = srflsq_domain(F);
    double du = (d.u1 - d.u0) / gu, dv = (d.v1 - d.v0) / gv;
    // For a degenerate range a step of 1 is used, and the clamps below bring the samples back to
    // the upper bound.
    if (du < NUX_tol_knot)
        du = 1.0;
    if (dv < NUX_tol_knot)
        dv = 1.0;
    double sum = 0;
    for (int i = 0; i <= gu; ++i)
        for (int j = 0; j <= gv; ++j) {
            double u = d.u0 + i * du, v = d.v0 + j * dv;
            // Rounding in d.u0 + i * du could miss the edge slightly; snapping makes the last
            // sample lie exactly on it.
            if (std::fabs(u - d.u1) < NUX_tol_knot || u > d.u1)
                u = d.u1;
            if (std::fabs(v - d.v1) < NUX_tol_knot || v > d.v1)
                v = d.v1;
            // Normals are compared on the boundary of the grid only.
            const bool edge = i == 0 || j == 0 || i == gu || j == gv;
            double Q[3], N[3], S[3];
            if (nux_srf_ptfn_eval(f, u, v, Q, normals && edge ? N : nullptr) != 0)
                continue;
            double fu = u, fv = v;
            // Distance is measured to the point of F found from Q with (u, v) as the start, so a
            // mere shift in parametrization does not count as error. If that search fails, the
            // point of F at the same parameters is used.
            if (nux_pt_nrm_srf_it2(F, Q, &fu, &fv, S) < 0) {
                fu = u;
                fv = v;
                nux_eval2_0(u, v, F, S);
            }
            const double dist = nux_v_dist(Q, S, 3);
            m.maxdist = dist > m.maxdist ? dist : m.maxdist;
            sum += dist;
            ++m.count;
            if (normals && edge) {
                double P[3], M[3];
                if (nux_eval2_0normal(fu, fv, F, srflsq_side(d, fu, fv), P, M) >= 0) {
                    // The absolute value makes opposite normals count as equal.
                    const double c = std::fabs(nux_v_dot(M, N, 3));
                    m.mincos = c < m.mincos ? c : m.mincos;
                }
            }
        }
    m.avgdist = m.count ? sum / m.count : 0.0;
    return m;
}

// One knot in the middle of every span, both directions.
void srflsq_bisect(NUX_SURFACE *F)
{
    // Twice the spans in each direction; the control points are cleared, so srflsq_fit must
    // follow.
    srflsq_split_spans(F, true, 1);
    srflsq_split_spans(F, false, 1);
    srflsq_zero(F);
}

// Fits once, then, for a positive tol, alternates measuring and refitting with more knots. With
// tol zero or negative nothing is measured and the outputs keep their initial values. A null
// result means no fitting surface could be prepared; a failed fit sets err but still returns F,
// which the caller then has to release.
NUX_SURFACE *srflsq_driver(const NUX_SRF_PTFN *f, NUX_SURFACE *init, int nu, int nv, double tol,
                           double ntol, bool normals, double *maxdist, double *mincos,
                           double *avgdist, int *count, int *err)
{
    NUX_SURFACE *src = f->srf;
    *err = 0;
    NUX_SURFACE *F = srflsq_prepare(src, init, nu, nv, 0, 0);
    if (!F) {
        *err = 1;
        return nullptr;
    }
    if (srflsq_fit(F, f)) {
        *err = 1;
    } else if (tol > 0) {
        // Only a surface built here with no requested counts may be thrown away and rebuilt;
        // otherwise F is refined in place, which keeps the init object and the requested
        // divisions.
        const bool automatic = nu <= 0 && nv <= 0 && !init;
        const int passes = normals ? NUX_LSQFIT_PASSES_NORMAL : NUX_LSQFIT_PASSES;
        double prev = 999.9;
        // Extra knots per source span for the first rebuild, raised by one each time. A source
        // with mu = 3 starts with 0 in the initial fit, then gets 1, 2 and so on.
        int cu = src->mu - 2, cv = src->mv - 2;
        for (int pass = 0; pass < passes; ++pass) {
            const srflsq_measure m = srflsq_measure_fit(F, f, normals);
            *maxdist = m.maxdist;
            *avgdist = m.avgdist;
            *count = m.count;
            if (mincos)
                *mincos = m.mincos;
            // Judged on the maximum: a small mean can hide a large miss.
            if (m.maxdist < tol && (!normals || m.mincos >= ntol))
                break;
            // Stops when refinement no longer pays. After a maximum of 0.10, an automatic fit ends
            // at 0.09 or more and the others at 0.08 or more. With normals this test is off, since
            // the angle may still need work while the distance stagnates.
            if (pass >= 1 && !normals && m.maxdist >= (automatic ? 0.9 : 0.8) * prev)
                break;
            prev = m.maxdist;
            if (automatic) {
                // The old surface is released before the rebuild, so a failed rebuild leaves
                // nothing to return.
                nux_delete(&F);
                F = srflsq_prepare(src, nullptr, 0, 0, cu, cv);
                ++cu;
                ++cv;
                if (!F) {
                    *err = 1;
                    return nullptr;
                }
            } else {
                srflsq_bisect(F);
            }
            if (srflsq_fit(F, f)) {
                *err = 1;
                break;
            }
        }
    }
    double t = 0.1 * tol;
    // Runs after failed fits too. The pole tolerance is a tenth of tol, but not less than
    // NUX_tol_dist.
    nux_srf_fit_pole(F, t > NUX_tol_dist ? t : NUX_tol_dist);
    return F;
}

// Entry of the exported fits: optional outputs, the source checked.
NUX_SURFACE *srflsq_entry(const NUX_SRF_PTFN *f, NUX_SURFACE *init, int nu, int nv, double tol,
                          double ntol, bool normals, double *maxdist, double *mincos,
                          double *avgdist, int *count, int *err)
{
    double md = 0, ad = 0;
    int c = 0, e = 0;
    if (!maxdist)
        maxdist = &md;
    if (!avgdist)
        avgdist = &ad;
    if (!count)
        count = &c;
    if (!err)
        err = &e;
    *maxdist = *avgdist = 0;
    *count = 0;
    // The fit stores three coordinates per control point, hence the demand for dim 3.
    if (!f->srf || f->srf->dim != 3 || !f->srf->node0) {
        *err = 1;
        return nullptr;
    }
    return srflsq_driver(f, init, nu, nv, tol, ntol, normals, maxdist, mincos, avgdist, count, err);
}

// D needs ten rows, enough for the point and the partials up to third order: 1 + 2 + 3 + 4.
int srflsq_offset_frame(double u, double v, NUX_SURFACE *S, int nder, double (*D)[3])
{
    double *out[10];
    for (int k = 0; k < 10; ++k)
        out[k] = D[k];
    return nux_eval2_n(u, v, S, 1, nder, out);
}

} // namespace

extern "C" {

// Evaluates one target point, and its normal if N is given; returns 0 on success and 1 on failure.
// The fit skips failing samples, so a function may be undefined on part of the domain.
int nux_srf_ptfn_eval(const NUX_SRF_PTFN *f, double u, double v, double *P, double *N)
{
    if (!f || !f->srf)
        return 1;
    const srflsq_dom d = srflsq_domain(f->srf);
    double n[3];
    switch (f->kind) {
    // Kind 1 is the surface itself; d, scale and list play no part.
    case 1:
        if (N)
            return nux_eval2_0normal(u, v, f->srf, srflsq_side(d, u, v), P, N) >= 0 ? 0 : 1;
        return nux_eval2_0(u, v, f->srf, P) >= 0 ? 0 : 1;
    case 2:
    case 3: {
        double dist = f->d;
        // Kind 3 multiplies the distance by the first coordinate of the scale surface at the same
        // (u, v), so a scale of 0.5 with d = 4 offsets by 2.
        if (f->kind == 3) {
            double F[4];
            if (!f->scale || nux_eval2_0(u, v, f->scale, F) < 0)
                return 1;
            dist *= F[0];
        }
        double S[3];
        if (nux_eval2_0normal(u, v, f->srf, srflsq_side(d, u, v), S, n) < 0)
            return 1;
        for (int c = 0; c < 3; ++c)
            P[c] = S[c] + dist * n[c];
        // The normal of the base surface is handed out as the normal of the offset point.
        if (N)
            nux_V_copy(n, N, 3);
        return 0;
    }
    // Kind 4 takes the surface point as the query for the list and returns the point and normal
    // found there.
    case 4: {
        double S[3];
        if (!f->list || nux_eval2_0(u, v, f->srf, S) < 0)
            return 1;
        if (!nux_cls_pnt_srfl(S, f->list, P, n, 0.001))
            return 1;
        if (N)
            nux_V_copy(n, N, 3);
        return 0;
    }
    default:
        return 1;
    }
}

// The normal test is switched on by passing mincos; with a null mincos, ntol has no effect. ntol
// is a cosine, so 0.99 accepts about 8 degrees.
NUX_SURFACE *nux_srf_fit_pts_norm_lsq(NUX_SURFACE *src, NUX_SURFACE *init, int nu, int nv,
                                      double tol, double ntol, double *maxdist, double *mincos,
                                      double *avgdist, int *count, int *err)
{
    const NUX_SRF_PTFN f{1, src, nullptr, nullptr, 0.0};
    return srflsq_entry(&f, init, nu, nv, tol, ntol, mincos != nullptr, maxdist, mincos, avgdist,
                        count, err);
}

NUX_SURFACE *nux_srf_off_lsq(NUX_SURFACE *src, NUX_SURFACE *init, NUX_SURFACE *scale, double d,
                             int nu, int nv, double tol, double *maxdist, double *avgdist,
                             int *count, int *err)
{
    double mc = 1;
    // A zero distance turns the job into a plain refit, even when a scale surface is given.
    const int kind = d == 0.0 ? 1 : scale ? 3 : 2;
    const NUX_SRF_PTFN f{kind, src, scale, nullptr, d};
    // With a varying distance the offset's normal generally differs from the base normal, so
    // normals are compared only without a scale.
    return srflsq_entry(&f, init, nu, nv, tol, 0.99, scale == nullptr, maxdist, &mc, avgdist, count,
                        err);
}

int nux_off_fn_P(double u, double v, void *data, double *out)
{
    auto *dt = static_cast<NUX_OFF_FN_DATA *>(data);
    double D[10][3] = {};
    if (srflsq_offset_frame(u, v, dt->srf, 1, D) < 0)
        return 1;
    double N[3];
    nux_V_AxB(D[1], D[2], N);
    const double l = nux_v_len(N, 3);
    // Dividing d by the length of N normalizes it: length 2 and d = 3 give a factor of 1.5. Where
    // the partials are parallel or vanish there is no direction, and the surface point is returned
    // without offset.
    for (int c = 0; c < 3; ++c)
        out[c] = l < NUX_tol_mach ? D[0][c] : D[0][c] + (dt->d / l) * N[c];
    return 0;
}

// u (dir 0) or v partial of the offset point.
static int srflsq_off_partial(double u, double v, void *data, double *out, int dir)
{
    auto *dt = static_cast<NUX_OFF_FN_DATA *>(data);
    double D[10][3] = {};
    if (srflsq_offset_frame(u, v, dt->srf, 2, D) < 0)
        return 1;
    const double *Su = D[1], *Sv = D[2], *Suu = D[3], *Suv = D[4], *Svv = D[5];
    double N[3], Nd[3], a[3], b[3];
    nux_V_AxB(Su, Sv, N);
    // Product rule on N = Su x Sv, which is why second partials are needed.
    if (dir == 0) {
        nux_V_AxB(Suu, Sv, a);
        nux_V_AxB(Su, Suv, b);
    } else {
        nux_V_AxB(Suv, Sv, a);
        nux_V_AxB(Su, Svv, b);
    }
    for (int k = 0; k < 3; ++k)
        Nd[k] = a[k] + b[k];
    const double l2 = nux_v_dot(N, N, 3), l3 = l2 * std::sqrt(l2);
    // Together with the bracket below this is d times the derivative of N / |N|. For N = (0, 0, 2)
    // and Nd = (0, 1, 3): l2 = 4, l3 = 8, nn = 6, giving (0, 4, 0) / 8, so the part along N
    // cancels. When N is zero the bracket is zero too, and the result is just the surface partial.
    const double c = l3 < NUX_tol_mach ? dt->d : dt->d / l3;
    const double nn = nux_v_dot(N, Nd, 3);
    const double *T = dir == 0 ? Su : Sv;
    for (int k = 0; k < 3; ++k)
        out[k] = T[k] + c * (l2 * Nd[k] - nn * N[k]);
    return 0;
}

int nux_off_fn_Pu(double u, double v, void *data, double *out)
{
    return srflsq_off_partial(u, v, data, out, 0);
}

int nux_off_fn_Pv(double u, double v, void *data, double *out)
{
    return srflsq_off_partial(u, v, data, out, 1);
}

int nux_off_fn_Puv(double u, double v, void *data, double *out)
{
    auto *dt = static_cast<NUX_OFF_FN_DATA *>(data);
    double D[10][3] = {};
    // The mixed partial of the normal contains Suuv and Suvv, hence third order.
    if (srflsq_offset_frame(u, v, dt->srf, 3, D) < 0)
        return 1;
    NUX_SPTS5 in, res;
    NUX_SNODE *g = nux_init_spts5(&in), *o = nux_init_spts5(&res);
    // Ten entries are filled below; the others, such as (2, 2), must read as zero.
    for (auto &p : in.P)
        p[0] = p[1] = p[2] = 0.0;
    // nux_eval2_n order: P; Pu, Pv; Puu, Puv, Pvv; Puuu, Puuv, Puvv, Pvvv.
    const int idx[10][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1},
                            {0, 2}, {3, 0}, {2, 1}, {1, 2}, {0, 3}};
    // Row index is the u order and column index the v order, six to a row, so Suuv at (2, 1) goes
    // to entry 13.
    for (int k = 0; k < 10; ++k)
        nux_V_copy(D[k], in.P[6 * idx[k][0] + idx[k][1]], 3);
    int status = 0;
    nux_D2_off(g, dt->d, 0, o, 2, 2, &status);
    // Entry (1, 1) is the mixed partial. It is copied even if status reports a failure, so callers
    // must check the return value before using out.
    nux_V_copy(res.P[6 * 1 + 1], out, 3);
    return status;
}

} // extern "C"
