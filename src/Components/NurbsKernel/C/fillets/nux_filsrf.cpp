// Fillets between two surfaces over the fillet problem record: the entry
// operations, the removal of spines that turn back, the finishing of the
// segment surfaces and the rolling-ball check for unequal radii.
#include "NurbsKernel/C/fillets/nux_filsrf.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssxana/nux_ssxovlseg.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfprcoff.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"
#include "NurbsKernel/C/topomap/nux_chdsrf.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Whether the spine of the segment turns back somewhere: every
// consecutive pair of unit tangents is compared.
bool filsrf_reverses(const NUX_OSEG *g)
{
    // A segment without both ends has no pairs to compare and counts as not turning back.
    const NUX_XOOD *p = g->first;
    if (!p || !g->last)
        return false;
    for (int steps = 0; p != g->last; ++steps) {
        // The limit ends the walk on a chain that does not arrive at last, and such a segment is
        // treated like one that turns back.
        if (steps >= 100000)
            return true;
        const NUX_XOOD *n = p->next;
        if (!n)
            return false;
        // For unit tangents, a product below -0.9 is a turn of more than about 154 degrees between
        // neighbouring points. Sharp bends below that are let through.
        if (nux_v_dot(p->dV, n->dV, 3) < -0.9)
            return true;
        p = n;
    }
    return false;
}

// The head of the ring is moved off g before g is released, so prob->segs does not go on pointing
// at it. A ring of one segment leaves the head null.
void filsrf_unlink(nux_fil_h *prob, NUX_OSEG *g)
{
    if (g->next == g)
        prob->segs = nullptr;
    else if (prob->segs == g)
        prob->segs = g->next;
    NUX_OSEG *own = g;
    nux_db_xoo_seg(&own);
}

void filsrf_domain(NUX_SURFACE *s, double *u, double *v)
{
    // Regroups the domain, which comes as u low, v low, u high, v high, into one pair for each
    // direction.
    double d[4];
    nux_domain(s, d);
    u[0] = d[0];
    u[1] = d[2];
    v[0] = d[1];
    v[1] = d[3];
}

} // namespace

extern "C" {

void nux_fil_join_segs(nux_fil_h *prob)
{
    if (!prob)
        return;
    // The ring is copied into a vector so that pairs can be tried in both orders. Segments are not
    // removed here: one whose surface was merged away stays in the ring with a null srf.
    std::vector<NUX_OSEG *> all;
    if (NUX_OSEG *g = prob->segs)
        do {
            all.push_back(g);
            g = g->next;
        } while (g != prob->segs);
    // A merge gives A a new end, which may now meet a strip that was rejected before, so the
    // passes repeat until one goes by without a merge. Each merge uses up a surface, which bounds
    // the repetition.
    for (bool joined = true; joined;) {
        joined = false;
        for (NUX_OSEG *A : all)
            for (NUX_OSEG *B : all) {
                if (A == B || !A->srf || !B->srf)
                    continue;
                if ((A->srf->poleu & 2) || (B->srf->poleu & 1))
                    continue;
                double au[2], av[2], bu[2], bv[2];
                filsrf_domain(A->srf, au, av);
                filsrf_domain(B->srf, bu, bv);
                // B is put on A's v interval before the test, so that differing v ranges alone do
                // not keep the strips apart. If no merge follows, its own interval is put back.
                nux_srf_chv_lnv(B->srf, av[0], av[1]);
                if (nux_srf_srf_chku(A->srf, B->srf)) {
                    nux_srf_mrg_u(A->srf, &B->srf);
                    // A null B->srf is the sign that the merge took place. The joined surface then
                    // gets the mean of the two v intervals: 0 to 4 and 0 to 6 give 0 to 5.
                    if (!B->srf) {
                        joined = true;
                        nux_srf_chv_lnv(A->srf, 0.5 * (av[0] + bv[0]), 0.5 * (av[1] + bv[1]));
                    } else
                        nux_srf_chv_lnv(B->srf, bv[0], bv[1]);
                } else
                    nux_srf_chv_lnv(B->srf, bv[0], bv[1]);
            }
    }
}

} // extern "C"

namespace {

// Centre of cell (j, k) when the domain is cut into n by n cells, with j and k counted from 1. For
// n = 4 on 0 to 1 the values run from 0.125 to 0.875, so the border is not sampled.
void filsrf_cell(NUX_SURFACE *s, int n, int j, int k, double *uv)
{
    double d[4];
    nux_domain(s, d);
    uv[0] = d[0] + (j - 0.5) * (d[2] - d[0]) / n;
    uv[1] = d[1] + (k - 0.5) * (d[3] - d[1]) / n;
}

// Direction from X towards Y made tangent to the offset at uv, and its
// parameter form; false when either degenerates.
bool filsrf_contact_dir(NUX_SURFACE *off, const double *uv, const double *X, const double *Y)
{
    double P[3], Su[3], Sv[3], N[3];
    if (nux_eval2_1normal(uv[0], uv[1], off, 1, P, Su, Sv, N) < 0)
        return false;
    double d[3], t[3];
    for (int k = 0; k < 3; ++k)
        d[k] = Y[k] - X[k];
    // Taking away the part along the unit normal N leaves the direction in the tangent plane. If X
    // to Y runs along the normal nothing is left, and the unit step below fails.
    const double dn = nux_v_dot(d, N, 3);
    for (int k = 0; k < 3; ++k)
        d[k] -= dn * N[k];
    if (!nux_V_unit_eps(d, t, 3, NUX_tol_mach10))
        return false;
    double duv[2];
    int err = 0;
    // The direction itself is not handed back. The conversion is made only to learn whether it can
    // be done at this point.
    nux_set_ssx_pdir(t, Su, Sv, duv, &err);
    return err == 0;
}

} // namespace

extern "C" {

// Returns 1 as soon as one ball position fails, 0 if at least one was found and none failed, and 2
// if the input was unusable or no position was found. The work grows with grid1 squared times
// grid2 squared: 256 pairs for 4 and 4.
int nux_rbf_srf_srf_chk(NUX_SURFACE *srf1, NUX_SURFACE *srf2, NUX_SURFACE *off1, NUX_SURFACE *off2, int grid1,
                        int grid2)
{
    if (grid1 < 1 || grid2 < 1 || !srf1 || !srf2 || !off1 || !off2)
        return 2;
    const double tol = 0.01 * NUX_tol_dist;
    double dm1[4], dm2[4];
    if (nux_domain(off1, dm1) != 0 || nux_domain(off2, dm2) != 0)
        return 2;
    double lo1[2] = {dm1[0], dm1[1]}, hi1[2] = {dm1[2], dm1[3]}, lo2[2] = {dm2[0], dm2[1]}, hi2[2] = {dm2[2], dm2[3]};
    nux_mmbox b1{lo1, hi1}, b2{lo2, hi2};
    bool any = false;
    for (int j = 1; j <= grid1; ++j)
        for (int k = 1; k <= grid1; ++k) {
            double s1[2], P1[3], N1[3];
            filsrf_cell(srf1, grid1, j, k, s1);
            if (nux_eval2_0normal(s1[0], s1[1], srf1, 1, P1, N1) < 0)
                continue;
            for (int jj = 1; jj <= grid2; ++jj)
                for (int kk = 1; kk <= grid2; ++kk) {
                    double s2[2], P2[3], N2[3];
                    filsrf_cell(srf2, grid2, jj, kk, s2);
                    if (nux_eval2_0normal(s2[0], s2[1], srf2, 1, P2, N2) < 0)
                        continue;
                    double M[3], Dn[3], D[3];
                    // Each pair of cells gives a trial plane through the midpoint of the two
                    // surface points, normal to both surface normals. Parallel normals give no
                    // such plane, and the pair is skipped.
                    for (int c = 0; c < 3; ++c)
                        M[c] = 0.5 * (P1[c] + P2[c]);
                    nux_V_AxB(N1, N2, Dn);
                    if (!nux_V_unit_eps(Dn, D, 3, NUX_tol_dist))
                        continue;
                    double uv1[2] = {s1[0], s1[1]}, uv2[2] = {s2[0], s2[1]};
                    double Q1[3], Qu1[3], Qv1[3], QN1[3], Q2[3], Qu2[3], Qv2[3], QN2[3], C[3];
                    NUX_SRFDAT A, B;
                    nux_set_srfdat(off1, uv1, Q1, Qu1, Qv1, QN1, nullptr, &b1, &A);
                    nux_set_srfdat(off2, uv2, Q2, Qu2, Qv2, QN2, nullptr, &b2, &B);
                    if (nux_x_sspl_it(&A, &B, M, D, C, tol) < 1)
                        continue;
                    // The contacts are read from the base surfaces at the parameters found on the
                    // offsets, which works because an offset shares the parameters of its base.
                    double X1[3], X2[3];
                    if (nux_eval2_0(uv1[0], uv1[1], srf1, X1) < 0 || nux_eval2_0(uv2[0], uv2[1], srf2, X2) < 0)
                        continue;
                    if (!filsrf_contact_dir(off1, uv1, X1, X2) || !filsrf_contact_dir(off2, uv2, X2, X1))
                        continue;
                    any = true;
                    double a[3], b[3];
                    for (int c = 0; c < 3; ++c) {
                        // a and b are the radii from the ball centre C to the two contacts.
                        a[c] = X1[c] - C[c];
                        b[c] = X2[c] - C[c];
                    }
                    // The test asks whether the triangle of C, X1 and X2 has an obtuse angle at a
                    // contact. With a = (1,0,0) and b = (2,2,0), ab = 2 exceeds a·a = 1 and the
                    // check fails; perpendicular radii give 0 and pass. For radii of equal length
                    // neither condition can hold, apart from rounding.
                    const double ab = nux_v_dot(a, b, 3);
                    if (ab > nux_v_dot(a, a, 3) || nux_v_dot(b, b, 3) < ab)
                        return 1;
                }
        }
    return any ? 0 : 2;
}

// Takes the surface out of the segment and returns it, so the caller has to store it again or own
// it.
NUX_SURFACE *nux_fil_blend(NUX_OSEG *seg, int rev_v)
{
    if (!seg || !seg->srf)
        return nullptr;
    NUX_SURFACE *s = seg->srf;
    seg->srf = nullptr;
    if (rev_v) {
        // A rational point carries its weight as one more coordinate, and the weight must move
        // with its point. In three dimensions that makes 4 values to swap instead of 3.
        const int pd = s->dim + ((s->ratu || s->ratv) ? 1 : 0);
        for (NUX_SNODE *col = s->node0; col && col->Pw; col = col->unext) {
            std::vector<double *> row;
            for (NUX_SNODE *n = col; n && n->Pw; n = n->vnext)
                row.push_back(n->Pw);
            // Swaps from both ends inwards. With three points the first and last change places and
            // the middle one stays.
            for (size_t i = 0, j = row.size(); i + 1 < j; ++i, --j)
                for (int c = 0; c < pd; ++c)
                    std::swap(row[i][c], row[j - 1][c]);
        }
    }
    // Derived data and the form and pole flags describe the net as it was before any reversal, so
    // they are dropped or set again after the points have moved.
    nux_srf_drop_derived(s);
    nux_set_formuv(s);
    nux_set_poleuv(s);
    s->node = s->node0;
    return s;
}

void nux_fil_fit(nux_fil_h *prob, int rev_v)
{
    if (!prob || !prob->segs)
        return;
    NUX_OSEG *g = prob->segs;
    do {
        if (g->first && g->srf) {
            // The segment has no surface between this call and the assignment below, so an early
            // exit added in between would lose s.
            NUX_SURFACE *s = nux_fil_blend(g, rev_v);
            // v is rescaled to run from 0 to L, a chord length measured on the surface. A length
            // of zero would make an empty interval, so v is then left as it is.
            const double L = nux_d_chd_srf(s, 1, 4);
            if (L > 0.0)
                nux_srf_chv_lnv(s, 0.0, L);
            g->srf = s;
        }
        g = g->next;
    } while (g != prob->segs);
}

int nux_fil_fit_rails(nux_fil_h *prob, int refine, double ang_tol, int nonrational, int *err)
{
    if (!prob || !prob->segs)
        return 0;
    int rc = 0;
    NUX_OSEG *g = prob->segs;
    do {
        NUX_OSEG *next = g->next;
        if (const NUX_XOOD *p = g->first) {
            // The distances from the spine point to its contacts are the two radii, measured at
            // the first point only. Equal radii take the circular fit, and radii such as 2 and 3
            // the conic one.
            const double r1 = nux_v_dist(p->V, p->A.P, 3), r2 = nux_v_dist(p->V, p->B.P, 3);
            rc = std::fabs(r1 - r2) < 0.01 * NUX_tol_dist ? nux_fil_fit_circ(prob, g, refine, ang_tol, nonrational, err)
                                                          : nux_fil_fit_conic(prob, g, refine, ang_tol, nonrational, err);
        }
        // The first error ends the loop, so later segments stay unfitted. Otherwise rc is the
        // result of the last segment that was fitted.
        if (err && *err)
            break;
        g = next;
    } while (g != prob->segs);
    return rc;
}

// Traces the spines, discards those that turn back, then fits rails and surfaces. The order
// matters: fitting works on the segments that are left, and nux_fil_fit needs the surfaces already
// in place.
int nux_fil_srf_srf(nux_fil_h *prob, int rev_v, double ang_tol, int nonrational, int *err)
{
    int dummy = 0;
    if (!err)
        err = &dummy;
    if (!prob)
        return 0;
    int option = 1;
    NUX_XSS_HSPSP hs;
    NUX_XSS_HEADER hseg{};
    nux_xoo_segs(prob, &option, &hs, &hseg, err);
    if (*err) {
        nux_db_Hsegs_contents(&hseg);
        nux_db_Hspsp_contents(&hs);
        return 0;
    }
    // The segments are counted before any is removed. Removal can move the head of the ring, so
    // comparing with prob->segs would not reliably mark one full round.
    int n = 0;
    if (NUX_OSEG *g = prob->segs)
        do {
            ++n;
            g = g->next;
        } while (g != prob->segs);
    NUX_OSEG *g = prob->segs;
    for (int i = 0; i < n && g; ++i) {
        // next is read while g still exists. Once the last segment has been removed the head is
        // null, and g is set to null instead of following a stale pointer.
        NUX_OSEG *next = g->next;
        if (filsrf_reverses(g))
            filsrf_unlink(prob, g);
        g = prob->segs ? next : nullptr;
    }
    nux_db_Hsegs_contents(&hseg);
    nux_db_Hspsp_contents(&hs);
    const int rc = nux_fil_fit_rails(prob, 1, ang_tol, nonrational, err);
    if (*err)
        return rc;
    nux_fil_fit(prob, rev_v);
    return rc;
}

struct nux_srfs_list *nux_fil_take_srfs(nux_fil_h *prob, struct nux_srfs_list *list)
{
    if (!prob || !prob->segs)
        return list;
    NUX_OSEG *g = prob->segs;
    do {
        if (g->srf) {
            if (!list)
                list = nux_bld_srfl(g->srf);
            else
                nux_srfl_app_srf(list, g->srf);
            // Clearing the pointer leaves the surface to the list alone, so releasing the segments
            // afterwards does not delete it.
            g->srf = nullptr;
        }
        g = g->next;
    } while (g != prob->segs);
    return list;
}

struct nux_srfs_list *nux_flt_srf_srf(NUX_SURFACE *srf1, NUX_SURFACE *srf2, double r1, double r2, int rev_v,
                                      double fit_tol, double ang_tol, int nonrational, int *err)
{
    int dummy = 0;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!srf1 || !srf2)
        return nullptr;
    // The record starts zeroed, so the segment list and offsets are null until set and the
    // releases at the end serve every path below. The base surfaces are only borrowed and are not
    // deleted here.
    nux_fil_h prob{};
    prob.srf1 = srf1;
    prob.srf2 = srf2;
    prob.xtol = NUX_tol_dist;
    prob.fit_tol = fit_tol;
    prob.off1 = nux_srf_prc_off(srf1, r1, 1);
    prob.off2 = prob.off1 ? nux_srf_prc_off(srf2, r2, 1) : nullptr;
    NUX_SRFS_LIST *out = nullptr;
    // The rolling-ball check runs only when the radii differ in size, and only its result 1 stops
    // the fillet. A result of 2, nothing found, lets it go on. A refusal returns null while *err
    // stays 0.
    if (prob.off1 && prob.off2 &&
        !(std::fabs(std::fabs(r1) - std::fabs(r2)) > NUX_tol_dist &&
          nux_rbf_srf_srf_chk(srf1, srf2, prob.off1, prob.off2, 4, 4) == 1)) {
        nux_fil_srf_srf(&prob, rev_v, ang_tol, nonrational, err);
        if (!*err && prob.segs) {
            nux_fil_join_segs(&prob);
            out = nux_fil_take_srfs(&prob, nullptr);
        }
    }
    // The surfaces have left the segments by now, so this frees the spines and whatever was not
    // taken. After an error it also frees any fitted surfaces.
    nux_db_xoo_segl(&prob.segs);
    nux_delete(&prob.off1);
    nux_delete(&prob.off2);
    return out;
}

struct nux_srfs_list *nux_rbf_srf_srf(NUX_SURFACE *srf1, NUX_SURFACE *srf2, double r1, double r2, int rev_v,
                                      double fit_tol, double ang_tol, int *err)
{
    // The argument 0 allows rational fits; nux_nrf_srf_srf passes 1 and is otherwise the same
    // call.
    return nux_flt_srf_srf(srf1, srf2, r1, r2, rev_v, fit_tol, ang_tol, 0, err);
}

struct nux_srfs_list *nux_nrf_srf_srf(NUX_SURFACE *srf1, NUX_SURFACE *srf2, double r1, double r2, int rev_v,
                                      double fit_tol, double ang_tol, int *err)
{
    return nux_flt_srf_srf(srf1, srf2, r1, r2, rev_v, fit_tol, ang_tol, 1, err);
}

} // extern "C"
