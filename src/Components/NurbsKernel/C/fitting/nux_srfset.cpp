/* Surface-set fits: boundary curves with common knots over the sampled
 * sides, a Coons parametrisation surface extended by half spans, interior
 * samples of the patches and a junction set, handed to the point-set
 * fitter; and the refit of one surface to its neighbours on the same
 * machinery. */
#include "NurbsKernel/C/fitting/nux_srfset.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_ffb.h"
#include "NurbsKernel/C/fitting/nux_srfsides.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_bndfit.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfcoons.h"
#include "NurbsKernel/C/surfaces/nux_srfext.h"
#include "NurbsKernel/C/surfaces/nux_srfsamp.h"

namespace {

// Raises a distance tolerance that is too small, zero or negative to a usable size; a value equal
// to NUX_tol_dist is kept. The entry points divide by the square root of the result.
double srfset_dist(double x) { return x < NUX_tol_dist ? 1000.0 * NUX_tol_dist : x; }
double srfset_angle(double x) { return x < NUX_tol_dist ? 0.017 : x; }

/* Owns the working objects of one call. */
struct SrfsetWork {
    // Filled by nux_srfsides_trace when several surfaces are fitted; null for a single surface,
    // whose own edges are sampled instead.
    NUX_CURVE *side[4] = {nullptr, nullptr, nullptr, nullptr};
    NUX_SPLINE *bs[4] = {nullptr, nullptr, nullptr, nullptr};
    NUX_SURFACE *coons = nullptr, *base = nullptr;
    // Runs on every return path, so the entry points can leave with a status at any step without
    // freeing anything themselves. The pointers must be null or own their object.
    ~SrfsetWork()
    {
        for (NUX_CURVE *&c : side)
            if (c)
                nux_delete(&c);
        for (NUX_SPLINE *&b : bs)
            if (b)
                nux_delete(&b);
        if (coons)
            nux_delete(&coons);
        if (base)
            nux_delete(&base);
    }
};

/* Side arrays in the layout of the boundary-curve fits. */
struct SrfsetSideArrays {
    // Nothing is copied but the counts: the point and normal pointers lead into S, so S must
    // outlive this object and its segments must not be resized meanwhile.
    std::vector<int> cnt[4];
    std::vector<const double *> pts[4], nrm[4];
    const int *cntp[4];
    const double *const *ptsp[4];
    const double *const *nrmp[4];
    const double *cn[4];
    explicit SrfsetSideArrays(NuxSides &S)
    {
        for (int k = 0; k < 4; ++k) {
            for (NuxSideSeg &g : S.seg[k]) {
                cnt[k].push_back(g.count());
                pts[k].push_back(g.pts.data());
                // A segment without normals still gets an entry, a null one, so that index j means
                // the same segment in cnt, pts and nrm.
                nrm[k].push_back(g.nrm.empty() ? nullptr : g.nrm.data());
            }
            // Taken after the inner loop because push_back may move the vectors' storage.
            cntp[k] = cnt[k].data();
            ptsp[k] = pts[k].data();
            nrmp[k] = nrm[k].data();
            cn[k] = S.cn[k];
        }
    }
};

// Counts the steps at which the knot value really rises, so repeated knots add nothing: nodes at
// 0, 0.5, 0.5, 1 give 2 spans.
int srfset_distinct_spans(const NUX_SPLINE *b)
{
    int n = 0;
    for (const NUX_CNODE *nd = b->node0; nd && nd != b->noden && nd->next; nd = nd->next)
        if (*nd->next->t > *nd->t)
            ++n;
    return n;
}

/* The coarse curve's control points into the base surface's boundary row
 * of side k. */
void srfset_copy_row(NUX_SURFACE *base, const NUX_SPLINE *b, int k)
{
    // Sides 0 and 3 start at the first node, side 1 at the last pole in u and side 2 at the last
    // pole in v. Nodes beyond the last pole have a null Pw, which ends these walks.
    NUX_SNODE *start = base->node0;
    if (k == 1)
        while (start->unext && start->unext->Pw)
            start = start->unext;
    if (k == 2)
        while (start->vnext && start->vnext->Pw)
            start = start->vnext;
    const bool alongU = k == 0 || k == 2;
    NUX_SNODE *q = start;
    // Stops at the end of the shorter of the two rows. Three coordinates are written and a weight
    // is left alone. Where two copied sides share a corner pole, the later side's value stays.
    for (const NUX_CNODE *c = b->node0; c && c->Pw && q && q->Pw; c = c->next) {
        for (int d = 0; d < 3; ++d)
            q->Pw[d] = c->Pw[d];
        q = alongU ? q->unext : q->vnext;
    }
}

/* (u, v) of a junction point on the Coons surface's boundary. */
bool srfset_locate(NUX_SURFACE *S, const double *P, double tol, double *uv)
{
    // The first side that carries the point wins. Corner 1, for instance, lies on sides 0 and 1
    // and gets its (u, v) from side 0.
    for (int k = 0; k < 4; ++k) {
        NUX_SPLINE *e = nux_srf_samp_bnd_crv(S, k);
        if (!e)
            continue;
        double t = 0.0;
        const bool on = nux_srfsides_on_bs(e, P, tol, false, &t);
        // The extracted curve belongs to this function and is released before the result is looked
        // at, so both outcomes free it; t is all that is needed from it.
        nux_delete(&e);
        if (on) {
            nux_srfsides_edge_uv(S, k, t, uv);
            return true;
        }
    }
    return false;
}

/* Half the end spans added on all four sides. */
void srfset_extend(NUX_SURFACE *S)
{
    // Each end moves outward by half the distance to its neighbouring inner knot. With u knots 0,
    // 2, 10 the left end goes to 0 - 0.5 * 2 = -1 and the right end to 10 + 0.5 * 8 = 14.
    double a = *S->node0->u, b = nux_srfsides_inner_knot(S, 0, true);
    nux_srf_xtd_u_left(S, a - 0.5 * (b - a));
    a = *S->noden->u;
    b = nux_srfsides_inner_knot(S, 0, false);
    nux_srf_xtd_u_right(S, a + 0.5 * (a - b));
    a = *S->node0->v;
    b = nux_srfsides_inner_knot(S, 1, true);
    nux_srf_xtd_v_down(S, a - 0.5 * (b - a));
    a = *S->noden->v;
    b = nux_srfsides_inner_knot(S, 1, false);
    nux_srf_xtd_v_up(S, a + 0.5 * (a - b));
}

/* The point sets handed to the fitter; rows point into the sides and the
 * interior samples, which outlive the fit. */
struct SrfsetSets {
    // Parallel arrays: entry s of count, pts, nrm, tol and ang describes one set. The rows are raw
    // pointers, so the vectors behind them must have their final size before a set is added.
    std::vector<int> count;
    std::vector<std::vector<double *>> pts, nrm;
    std::vector<double> tol, ang;
    std::vector<std::vector<double>> interior;
    std::vector<double> jp, jn;
    std::vector<std::vector<double *>> juv_rows;
    std::vector<double> juv;

    // p holds x, y, z triples, so 12 numbers make 4 points; n, when given, must hold as many.
    // Without normals an empty row list is stored, which srfset_fit turns into null. An empty p
    // still adds a set, keeping the count predictable.
    void add(std::vector<double> &p, std::vector<double> *n, double t, double a)
    {
        const int c = (int)(p.size() / 3);
        std::vector<double *> rp, rn;
        for (int i = 0; i < c; ++i) {
            rp.push_back(&p[(size_t)i * 3]);
            if (n)
                rn.push_back(&(*n)[(size_t)i * 3]);
        }
        count.push_back(c);
        pts.push_back(rp);
        nrm.push_back(rn);
        tol.push_back(t);
        ang.push_back(a);
    }
};

/* Builds the sets: side segments (with offset rows behind them), the
 * interiors, then the junctions. false when the counts do not agree. */
bool srfset_assemble(NuxSides &S, double tpos, double apos, double toff, double aoff, double tin,
                     double ain, int npatch, SrfsetSets &Z)
{
    // One set per patch interior and one for the junctions, plus one or two per side segment. One
    // patch with four segments, one of them with offset rows, gives 1 + 1 + 3 + 2 = 7.
    int expect = npatch + 1;
    for (int k = 0; k < 4; ++k)
        for (NuxSideSeg &g : S.seg[k]) {
            expect += g.off.empty() ? 1 : 2;
            Z.add(g.pts, g.nrm.empty() ? nullptr : &g.nrm, tpos, apos);
            if (!g.off.empty())
                Z.add(g.off, nullptr, toff, aoff);
        }
    for (std::vector<double> &in : Z.interior)
        Z.add(in, nullptr, tin, ain);
    /* junctions: corner k for a side's first segment, else the segment's
     * first sample with the nearest normal before it */
    std::vector<bool> hasN;
    for (int k = 0; k < 4; ++k)
        for (size_t j = 0; j < S.seg[k].size(); ++j) {
            NuxSideSeg &g = S.seg[k][j];
            // Corner k is taken by index and not from the first sample, because sides 0 and 3 both
            // start at corner 0 and no side starts at corner 2. This way each corner enters once,
            // and each later segment adds its start point.
            const double *P = j == 0 ? S.cp[k] : g.pts.data();
            const double *N = nullptr;
            if (j == 0)
                N = S.cn[k];
            else if (!g.nrm.empty())
                N = g.nrm.data();
            else if (!S.seg[k][j - 1].nrm.empty())
                N = &S.seg[k][j - 1].nrm[S.seg[k][j - 1].nrm.size() - 3];
            Z.jp.insert(Z.jp.end(), P, P + 3);
            const double zero[3] = {0, 0, 0};
            // The zero triple is a filler that keeps jn in step with jp. hasN records that it is
            // no normal, and the row pointer below becomes null.
            Z.jn.insert(Z.jn.end(), N ? N : zero, (N ? N : zero) + 3);
            hasN.push_back(N != nullptr);
        }
    const int nj = (int)hasN.size();
    std::vector<double *> rp, rn;
    // Rows are built in a second pass because the inserts above may move jp and jn.
    for (int i = 0; i < nj; ++i) {
        rp.push_back(&Z.jp[(size_t)i * 3]);
        rn.push_back(hasN[(size_t)i] ? &Z.jn[(size_t)i * 3] : nullptr);
    }
    // The junctions must be the last set: srfset_fit finds them with back() and attaches the (u,
    // v) values to that position.
    Z.count.push_back(nj);
    Z.pts.push_back(rp);
    Z.nrm.push_back(rn);
    Z.tol.push_back(0.0);
    Z.ang.push_back(0.0);
    return (int)Z.count.size() == expect;
}

/* Locates the junctions on S's boundary and fits. */
int srfset_fit(SrfsetSets &Z, NUX_SURFACE *locate_on, double loc_tol, NUX_SURFACE *psrf,
               NUX_SURFACE *base, int *flags, bool retro, int maxu, int maxv, double *maxerr,
               NUX_SURFACE **result)
{
    const size_t nset = Z.count.size();
    const int nj = Z.count.back();
    // Sized in full before the loop, since uvr keeps pointers into it.
    Z.juv.assign((size_t)nj * 2, 0.0);
    std::vector<double *> uvr;
    for (int i = 0; i < nj; ++i) {
        // This must come before the extension below. In the retro case locate_on and psrf are the
        // same surface, and once extended its boundary no longer passes through the junctions.
        if (!srfset_locate(locate_on, Z.pts.back()[(size_t)i], loc_tol, &Z.juv[(size_t)i * 2]))
            return 7;
        uvr.push_back(&Z.juv[(size_t)i * 2]);
    }
    // UV stays null for the side, offset and interior sets; the junctions alone are handed over
    // with given parameters.
    std::vector<double **> P(nset), N(nset), UV(nset, nullptr);
    for (size_t s = 0; s < nset; ++s) {
        P[s] = Z.pts[s].empty() ? nullptr : Z.pts[s].data();
        N[s] = Z.nrm[s].empty() ? nullptr : Z.nrm[s].data();
    }
    UV[nset - 1] = uvr.data();
    if (retro)
        srfset_extend(psrf);
    const NUX_FFB_OPTS o = {20, maxu, maxv, 0, 0};
    double worst[2] = {-1.0, -1.0};
    int ok = 0;
    NUX_SURFACE *res = nullptr;
    const int r = retro ? nux_srf_from_psets_and_uv_retro((int)nset, Z.count.data(), P.data(),
                                                          N.data(), UV.data(), Z.tol.data(),
                                                          Z.ang.data(), nullptr, 0.001, psrf,
                                                          base, flags, &o, worst, &ok, &res)
                        : nux_srf_from_psets_and_uv((int)nset, Z.count.data(), P.data(), N.data(),
                                                    UV.data(), Z.tol.data(), Z.ang.data(),
                                                    nullptr, 0.001, psrf, base, flags, &o, worst,
                                                    &ok, &res);
    // A missing surface counts as a failure even with status 0, and a surface delivered with an
    // error is freed. In both cases maxerr and *result are left unwritten.
    if (r != 0 || !res) {
        if (res)
            nux_delete(&res);
        return 8;
    }
    // maxerr may be null; otherwise it needs room for two values. They are -1 where the fitter has
    // stored nothing.
    if (maxerr) {
        maxerr[0] = worst[0];
        maxerr[1] = worst[1];
    }
    *result = res;
    return 0;
}

/* Segment description checks: counts, arrays, and no two consecutive free
 * segments (the last pair may be when lastPairFree). */
bool srfset_segments_ok(const int *nseg, NUX_SURFACE **const *nbr, int *const *code, bool lastPairFree)
{
    // A free segment is one with a null neighbour. With lastPairFree and three segments, the pair
    // (0, 1) is tested and (1, 2) is exempt; a side with a single segment has no pair and may be
    // free.
    for (int k = 0; k < 4; ++k) {
        if (nseg[k] < 1 || !nbr[k] || !code[k])
            return false;
        for (int j = 0; j + 1 < nseg[k]; ++j) {
            if (lastPairFree && j + 1 == nseg[k] - 1)
                continue;
            if (!nbr[k][j] && !nbr[k][j + 1])
                return false;
        }
    }
    return true;
}

// Degrees below 2 jump to 3, not to 2, while 2 itself is kept.
int srfset_degree(int d) { return d < 2 ? 3 : d; }

} // namespace

extern "C" {

int nux_srf_lsq_fit_to_srf_set_spans(int n, NUX_SURFACE **srfs, const double *const *corners,
                                     const int *nseg, NUX_SURFACE **const *nbr, int *const *code,
                                     double *tols, NUX_SURFACE *tmpl, double *maxerr,
                                     NUX_SURFACE **result, int maxu, int maxv)
{
    // The order of work is sides, coarse boundary curves, Coons surface, base surface, point sets,
    // fit; the status tells which step stopped it. *result is written only on success.
    if (n <= 0 || !srfs || !result || !tols || maxu < 1 || maxv < 1)
        return 1;
    for (int i = 0; i < n; ++i)
        if (!srfs[i])
            return 1;
    if (n > 1 && (!corners || !corners[0] || !corners[1] || !corners[2] || !corners[3]))
        return 1;
    if (tmpl && (tmpl->poleu || tmpl->polev))
        return 1;
    /* one free segment of code 0 per side when none are given */
    const int one[4] = {1, 1, 1, 1};
    // These defaults live on the stack for the whole call, as desc and the boundary fits read
    // through them. When nseg is null, any nbr and code passed in are ignored.
    int zero[4] = {0, 0, 0, 0};
    NUX_SURFACE *none[4] = {nullptr, nullptr, nullptr, nullptr};
    NUX_SURFACE **nb1[4] = {&none[0], &none[1], &none[2], &none[3]};
    int *cd1[4] = {&zero[0], &zero[1], &zero[2], &zero[3]};
    if (!nseg) {
        nseg = one;
        nbr = nb1;
        code = cd1;
    } else if (!nbr || !code || !srfset_segments_ok(nseg, nbr, code, false)) {
        return 1;
    }
    // The adjusted values go back to the caller's array, but only once the arguments have passed
    // the checks above.
    for (int i = 0; i < 3; ++i)
        tols[i] = srfset_dist(tols[i]);
    for (int i = 3; i < 6; ++i)
        tols[i] = srfset_angle(tols[i]);
    // Sampling density for the interiors, growing as the tolerance shrinks: 0.01 gives 5, 0.0001
    // gives 50. It relies on the adjustment of tols[0] above to avoid a division by zero.
    const double rho = 0.5 / std::sqrt(tols[0]);
    SrfsetWork W;
    NuxSides S;
    if (n > 1) {
        double cp[4][3];
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c)
                cp[k][c] = corners[k][c];
        if (nux_srfsides_trace(n, srfs, cp, 10.0 * tols[0], W.side, S) != 0)
            return 2;
    }
    const NuxSideDesc desc{nseg, nbr, code};
    if (nux_srfsides_sample(n == 1 ? srfs[0] : nullptr, W.side, desc, tols[1], 2.0 * tols[1], false,
                            S) != 0)
        return 2;
    // Degrees come from the template, else from the single surface, else are 3. The template
    // contributes nothing else to this fit.
    const NUX_SURFACE *dsrc = tmpl ? tmpl : (n == 1 ? srfs[0] : nullptr);
    const int du = srfset_degree(dsrc ? dsrc->mu : 3), dv = srfset_degree(dsrc ? dsrc->mv : 3);
    for (int k = 0; k < 4; ++k) {
        // Opposite sides get the same degree, which the common-knot fit and the two surfaces built
        // from these curves depend on.
        W.bs[k] = nux_bld_bs_kn(3, nullptr, nullptr, 0, (k == 0 || k == 2) ? du : dv, 1, 0, 0, 1);
        if (!W.bs[k])
            return 3;
    }
    SrfsetSideArrays A(S);
    if (nux_srf_bnd_fit_common_knots(A.cn, nseg, A.cntp, A.ptsp, A.nrmp, tols[1], tols[4], maxu,
                                     maxv, W.bs) != 0)
        return 3;
    // The curves are fitted again on copies, to a tenth of the distance and half the angle, with 3
    // * 100 + 10 = 310 spans allowed for a limit of 100. The fine set shapes the parametrisation
    // surface, while the coarse set in W.bs stays as it is for the base surface.
    NUX_SPLINE *fine[4];
    for (int k = 0; k < 4; ++k)
        fine[k] = nux_bs_copy(W.bs[k], nullptr, nullptr);
    if (fine[0] && fine[1] && fine[2] && fine[3])
        nux_srf_bnd_fit_common_knots(A.cn, nseg, A.cntp, A.ptsp, A.nrmp, 0.1 * tols[1],
                                     0.5 * tols[4], 3 * maxu + 10, 3 * maxv + 10, fine);
    if (fine[0] && fine[1] && fine[2] && fine[3])
        W.coons = nux_srf_2bsu_2bsv(fine[0], fine[2], fine[3], fine[1]);
    for (NUX_SPLINE *&f : fine)
        if (f)
            nux_delete(&f);
    if (!W.coons)
        return 4;
    // Two curves suffice because opposite sides share their knots after the common-knot fit.
    W.base = nux_bld_srf_uv_bs(3, W.bs[0], W.bs[1]);
    if (!W.base)
        return 4;
    int flags[4];
    // A direction is flagged when its coarse curves have used up the span limit: with maxu 100,
    // 100 spans set the flag and 99 do not. Side 0 speaks for side 2, and side 1 for side 3,
    // through the common knots.
    flags[0] = flags[2] = srfset_distinct_spans(W.bs[0]) >= maxu ? 1 : 0;
    flags[1] = flags[3] = srfset_distinct_spans(W.bs[1]) >= maxv ? 1 : 0;
    // Flagged sides need their boundary poles in the base surface before it goes to the fitter
    // together with the flags.
    for (int k = 0; k < 4; ++k)
        if (flags[k])
            srfset_copy_row(W.base, W.bs[k], k);
    SrfsetSets Z;
    // Given its full size first, because the sets will point into these vectors.
    Z.interior.resize((size_t)n);
    for (int i = 0; i < n; ++i)
        if (!nux_srfsides_interior(srfs[i], rho, Z.interior[(size_t)i]))
            return 5;
    if (!srfset_assemble(S, tols[1], tols[4], tols[2], 1.0, tols[0], 1.0, n, Z))
        return 6;
    // W.coons serves both to locate the junctions and as parametrisation surface; srfset_fit
    // extends it between the two uses.
    return srfset_fit(Z, W.coons, tols[1], W.coons, W.base, flags, true, maxu, maxv, maxerr,
                      result);
}

int nux_srf_lsq_fit_to_srf_set(int n, NUX_SURFACE **srfs, const double *const *corners,
                               const int *nseg, NUX_SURFACE **const *nbr, int *const *code,
                               double *tols, NUX_SURFACE *tmpl, double *maxerr,
                               NUX_SURFACE **result)
{
    return nux_srf_lsq_fit_to_srf_set_spans(n, srfs, corners, nseg, nbr, code, tols, tmpl, maxerr,
                                            result, 100, 100);
}

int nux_srf_lsq_refit_to_srfs(NUX_SURFACE *srf, const int *nseg, NUX_SURFACE **const *nbr,
                              int *const *code, double tol, double ang, NUX_SURFACE *tmpl,
                              double *maxerr, NUX_SURFACE **result)
{
    // Unlike the set fit, this one has no default for a null nseg, and it lets the last two
    // segments of a side both be free.
    if (!srf || !nseg || !nbr || !code || !result || !srfset_segments_ok(nseg, nbr, code, true))
        return 1;
    if (tmpl && (tmpl->poleu || tmpl->polev))
        return 1;
    tol = srfset_dist(tol);
    ang = srfset_angle(ang);
    const double rho = 0.5 / std::sqrt(tol);
    SrfsetWork W;
    for (int k = 0; k < 4; ++k) {
        // A template supplies its own boundary curves as starting splines, so its knots matter
        // here and not just its degrees. Without one, the degrees follow srf.
        W.bs[k] = tmpl ? nux_srf_samp_bnd_crv(tmpl, k)
                       : nux_bld_bs_kn(3, nullptr, nullptr, 0,
                                       srfset_degree((k == 0 || k == 2) ? srf->mu : srf->mv), 1, 0,
                                       0, 1);
        if (!W.bs[k])
            return 3;
    }
    NuxSides S;
    const NuxSideDesc desc{nseg, nbr, code};
    if (nux_srfsides_sample(srf, nullptr, desc, tol, 10.0 * tol, true, S) != 0)
        return 2;
    SrfsetSideArrays A(S);
    if (nux_srf_bnd_fit_psets_nmls(A.cn, nseg, A.cntp, A.ptsp, A.nrmp, tol, W.bs) != 0)
        return 3;
    W.coons = nux_srf_2bsu_2bsv(W.bs[0], W.bs[2], W.bs[3], W.bs[1]);
    if (!W.coons)
        return 4;
    // The copy must be made before the extension: it keeps the true boundary, on which srfset_fit
    // locates the junctions, and it is also the base surface of the fit.
    W.base = nux_srf_copy(W.coons, nullptr);
    if (!W.base)
        return 4;
    srfset_extend(W.coons);
    SrfsetSets Z;
    Z.interior.resize(1);
    if (!nux_srfsides_interior(srf, rho, Z.interior[0]))
        return 5;
    if (!srfset_assemble(S, tol, ang, tol, ang, tol, ang, 1, Z))
        return 6;
    int flags[4] = {0, 0, 0, 0};
    // The Coons surface is already extended, so retro is false, which keeps srfset_fit from
    // extending it a second time. The zero flags mark no side, and no boundary row is copied.
    return srfset_fit(Z, W.base, tol, W.coons, W.base, flags, false, 100, 100, maxerr, result);
}

} // extern "C"
