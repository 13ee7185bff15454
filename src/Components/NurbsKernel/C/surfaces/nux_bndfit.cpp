/* Boundary curves with common knots. */
#include "NurbsKernel/C/surfaces/nux_bndfit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_store.h"

namespace {

/* Row weights by mark: points count alike; the tangent-plane rows inside a
 * side pull harder at segment junctions (mark 1) than between them. */
const double kBndFitPointWeight[2] = {1.0, 1.0};
// Indexed by mark, and used for the rows between the two ends. The end rows go in through
// nux_mvls_submit_hc, which takes no weight.
const double kBndFitTangentWeight[2] = {0.1, 1.0};

// Squared distance, so callers compare it with a squared tolerance and take the root just for
// chord lengths.
double bndfit_dist2(const double *a, const double *b)
{
    double s = 0.0;
    for (int c = 0; c < 3; ++c)
        s += (a[c] - b[c]) * (a[c] - b[c]);
    return s;
}

/* Span of t among the knots k0 .. kn (the last span keeps its end). */
int bndfit_span(const std::vector<double> &kn, double t)
{
    // upper_bound finds the first knot beyond t, so the index before it is the span starting at or
    // before t. With knots 0, 0.5, 1, t = 0.5 gives span 1, and t = 1 gives index 2, which is
    // clamped to 1.
    const int n = (int)kn.size() - 1;
    int i = (int)(std::upper_bound(kn.begin(), kn.end(), t) - kn.begin()) - 1;
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

std::vector<double> bndfit_knots(const NUX_SPLINE *bs)
{
    std::vector<double> kn;
    const NUX_CNODE *nd = bs->node0;
    for (int i = 0; i <= bs->n && nd; ++i, nd = nd->next)
        kn.push_back(*nd->t);
    return kn;
}

/* One sequence's least-squares solve; false when a span lacks data. */
bool bndfit_solve(NUX_SPLINE *bs, int n, const double *P, double *const *N, const int *mk,
                  const std::vector<double> &t, const std::vector<double> &kn)
{
    // Spans plus degree: one cubic span has 1 + 3 = 4 control points. The node list carries the
    // knots in its first n + 1 nodes and the control points in its first n + m, hence the walk to
    // the end node.
    const int ncp = bs->n + bs->m;
    NUX_CNODE *end = bs->node0;
    for (int i = 1; i < ncp && end->next; ++i)
        end = end->next;
    // The end control points take the first and last data points, and their indices 0 and ncp - 1
    // are then registered as constraints. This is what makes the curve pass through its end
    // points.
    for (int c = 0; c < 3; ++c) {
        bs->node0->Pw[c] = P[c];
        end->Pw[c] = P[(size_t)(n - 1) * 3 + c];
    }
    int st = 0;
    NUX_MVLS *s = nux_mvls_ob(bs, 0, &st);
    const int first[1] = {0}, last[1] = {ncp - 1};
    nux_mvls_con_mx(s, 0, first, &st);
    nux_mvls_con_mx(s, 0, last, &st);
    nux_mvls_fix(s, &st);
    const int ord1[1] = {1};
    for (int i = 0; i < n && s && s->lseq; ++i) {
        const double ti[1] = {t[(size_t)i]};
        nux_mvls_at_pt_s(s, P + (size_t)i * 3, 0, ti, kBndFitPointWeight[mk[i]], &st);
        // The row takes the dot product of the normal with the first derivative, pulling the
        // tangent into the plane of that normal. Points without a normal contribute their position
        // row alone.
        if (N && N[i]) {
            nux_mvls_peq_V_dot_D(s, 1.0, N[i], 0, ti, ord1, &st);
            if (i == 0 || i == n - 1)
                nux_mvls_submit_hc(s, &st);
            else
                nux_mvls_submit_sc(s, kBndFitTangentWeight[mk[i]], &st);
        }
    }
    // Coverage is counted in halves: a point inside a span gives it 2, a point on a knot gives 1
    // to each span touching it, and a span needs 2. With knots 0, 0.5, 1 and parameters 0, 0.3, 1
    // the first span gets 3 but the second gets 1, so the result is false.
    std::vector<int> cover(kn.size() > 1 ? kn.size() - 1 : 1, 0);
    for (int i = 0; i < n; ++i) {
        const double ti = t[(size_t)i];
        for (size_t j = 0; j + 1 < kn.size(); ++j) {
            if (ti > kn[j] && ti < kn[j + 1])
                cover[j] += 2;
            else if (ti == kn[j] || ti == kn[j + 1])
                cover[j] += 1;
        }
    }
    if (s && s->lseq)
        nux_mvls_solve(s, &st);
    nux_mvls_db(&s, nullptr);
    for (int v : cover)
        if (v < 2)
            return false;
    return true;
}

} // namespace

// Each round solves all sequences on the current knots, measures the position error, then the
// tangent error once position has passed, and splits the worst spans at their midpoints. Errors
// are summed over the sequences per span, so one choice of new knots serves them all.
int nux_bs_fit_common_knots(int nseq, const int *npts, const double *const *pts,
                            double **const *nrm, const int *const *marks, double a, double b,
                            int c, int d, NUX_SPLINE **bs)
{
    if (nseq < 1 || !npts || !pts || !marks || !bs)
        return 3;
    /* chord-length parameters; marks checked before anything is changed */
    std::vector<std::vector<double>> t((size_t)nseq);
    // Bad input is noted rather than returned at once, so the loop still reaches the later
    // sequences and prints their bad marks too.
    bool bad = false;
    for (int s = 0; s < nseq; ++s) {
        const int n = npts[s];
        if (n < 2 || !pts[s] || !marks[s] || (d <= 0 && !bs[s])) {
            bad = true;
            continue;
        }
        for (int i = 0; i < n; ++i)
            if (marks[s][i] != 0 && marks[s][i] != 1) {
                nux_prstrf("bad h value %d\n", marks[s][i]);
                bad = true;
            }
        std::vector<double> &ts = t[(size_t)s];
        // Points spaced 3 and then 1 apart get lengths 0, 3, 4 and parameters 0, 0.75, 1. The end
        // is set to exactly 1 because bndfit_solve compares parameters with knots by equality.
        ts.assign((size_t)n, 0.0);
        for (int i = 1; i < n; ++i)
            ts[(size_t)i] = ts[(size_t)i - 1] +
                            std::sqrt(bndfit_dist2(pts[s] + (size_t)(i - 1) * 3, pts[s] + (size_t)i * 3));
        const double L = ts[(size_t)n - 1];
        // Written as a negation so that a NaN length is rejected along with zero.
        if (!(L > 0.0)) {
            bad = true;
            continue;
        }
        for (int i = 1; i + 1 < n; ++i)
            ts[(size_t)i] /= L;
        ts[(size_t)n - 1] = 1.0;
    }
    if (bad)
        return 3;
    // Slots are replaced after all sequences have passed their checks, so a bad mark or a zero
    // length leaves the caller's pointers as they were.
    if (d > 0)
        for (int s = 0; s < nseq; ++s)
            bs[s] = nux_Bez_get(d, 0, 0, 3);
    for (int s = 0; s < nseq; ++s)
        if (!bs[s] || bs[s]->dim != 3 || bs[s]->rat || !bs[s]->node0 || !bs[s]->noden)
            return 3;

    // Stays set once position has passed: later rounds skip that test and gather tangent errors
    // alone to choose spans.
    bool pos_passed = false;
    for (;;) {
        // Knots are read from the first spline and used for all of them, so with d <= 0 the caller
        // must supply splines that already share one knot vector.
        const std::vector<double> kn = bndfit_knots(bs[0]);
        const int nsp = (int)kn.size() - 1;
        if (nsp < 1)
            return 2;
        std::vector<double> err((size_t)nsp, 0.0);
        bool lacking = false;
        for (int s = 0; s < nseq; ++s)
            if (!bndfit_solve(bs[s], npts[s], pts[s], nrm ? nrm[s] : nullptr, marks[s],
                              t[(size_t)s], kn))
                lacking = true;
        // A span without enough data ends the refinement, since splitting further would leave
        // still fewer points per span. All sequences have been solved on the same knots by then.
        if (lacking)
            break;
        if (!pos_passed) {
            double worst = 0.0;
            for (int s = 0; s < nseq; ++s)
                for (int i = 0; i < npts[s]; ++i) {
                    double Q[3];
                    const double ti = t[(size_t)s][(size_t)i];
                    nux_eval_bs_0(ti, bs[s], Q);
                    const double e = bndfit_dist2(Q, pts[s] + (size_t)i * 3);
                    err[(size_t)bndfit_span(kn, ti)] += e;
                    worst = std::max(worst, e);
                }
            // Both sides are squared, and the test is strict, so a tolerance of 0 is never met.
            pos_passed = worst < a * a;
        }
        if (pos_passed) {
            if (!nrm)
                return 0;
            double worst = 0.0;
            for (int s = 0; s < nseq; ++s)
                for (int i = 0; i < npts[s]; ++i) {
                    const double *N = nrm[s] ? nrm[s][i] : nullptr;
                    if (!N)
                        continue;
                    const double ti = t[(size_t)s][(size_t)i];
                    double Q[3], D[3];
                    nux_eval_bs_1(ti, bs[s], Q, D);
                    const double dot = N[0] * D[0] + N[1] * D[1] + N[2] * D[2];
                    err[(size_t)bndfit_span(kn, ti)] += dot * dot;
                    const double dd = D[0] * D[0] + D[1] * D[1] + D[2] * D[2];
                    // For a unit normal this ratio is the squared sine of the angle between the
                    // tangent and its plane. N = (0, 0, 1) and D = (3, 0, 0.3) give 0.09 / 9.09,
                    // about 0.0099, which passes b = 0.1. A zero derivative has no direction and
                    // is left out of the maximum.
                    if (dd > 0.0)
                        worst = std::max(worst, dot * dot / dd);
                }
            if (worst < b * b)
                return 0;
        }
        std::vector<int> order((size_t)nsp);
        for (int j = 0; j < nsp; ++j)
            order[(size_t)j] = j;
        std::stable_sort(order.begin(), order.end(),
                         [&](int x, int y) { return err[(size_t)x] > err[(size_t)y]; });
        // Spans above 80 percent of the largest error are split together: errors 10, 9, 7, 2
        // select the first two. If the largest is 0 the strict comparison selects none and the
        // loop ends.
        const double top = err[(size_t)order[0]];
        int count = 0;
        while (count < nsp && err[(size_t)order[(size_t)count]] > 0.8 * top)
            ++count;
        // The span limit c caps the round; with 4 spans and c = 5 just the worst one is split.
        const int ins = std::min(count, c - nsp);
        if (ins <= 0)
            break;
        // kn is a copy taken before any insertion, so the indices in order stay valid while knots
        // are added. Each midpoint goes into all splines, which keeps their knot vectors equal.
        for (int q = 0; q < ins; ++q) {
            const int j = order[(size_t)q];
            const double mid = 0.5 * (kn[(size_t)j] + kn[(size_t)j + 1]);
            for (int s = 0; s < nseq; ++s)
                nux_bs_add_kn(mid, 1, bs[s]);
        }
    }
    // Reached when data ran short, the span limit was hit or no span was left to split.
    return pos_passed ? 1 : 2;
}

namespace {

/* One side's segments as one sequence with marks and normal pointers; the
 * end normals are the corner normals. False when the counts disagree. */
struct BndFitSide {
    std::vector<double> P;
    // One pointer per point, null for none. They point into the caller's arrays, which must
    // outlive this struct.
    std::vector<double *> N;
    std::vector<int> mk;
    bool any_normal = false;
};

// Appends the segments in order to out, which must come in empty or the final count check fails.
bool bndfit_assemble(int nseg, const int *cnt, const double *const *pts,
                     const double *const *nrm, const double *c0, const double *c1,
                     BndFitSide &out)
{
    if (nseg < 1 || !cnt || !pts)
        return false;
    int total = 0;
    for (int j = 0; j < nseg; ++j) {
        if (cnt[j] < 1 || !pts[j])
            return false;
        total += cnt[j];
    }
    for (int j = 0; j < nseg; ++j) {
        const int first = (int)out.mk.size();
        for (int i = 0; i < cnt[j]; ++i) {
            out.P.insert(out.P.end(), pts[j] + (size_t)i * 3, pts[j] + (size_t)i * 3 + 3);
            double *N = (nrm && nrm[j]) ? const_cast<double *>(nrm[j] + (size_t)i * 3) : nullptr;
            out.any_normal = out.any_normal || N;
            out.N.push_back(N);
            out.mk.push_back(0);
        }
        // The last point of each segment gets mark 1. Where the next segment has normals, the mark
        // moves to that segment's first point, so a junction is marked once. Two segments of three
        // points give 1 0 0 1 0 1 if the second has normals, else 1 0 1 0 0 1.
        if (j == 0)
            out.mk[(size_t)first] = 1;
        out.mk.back() = 1;
        if (j > 0 && nrm && nrm[j]) {
            out.mk[(size_t)first] = 1;
            out.mk[(size_t)first - 1] = 0;
        }
    }
    if ((int)out.mk.size() != total || total < 2)
        return false;
    // Restores the front mark, which the move above clears when the first segment has a single
    // point. The corner normals then replace the end normals, even when the side has no normals of
    // its own.
    out.mk.front() = out.mk.back() = 1;
    out.N.front() = const_cast<double *>(c0);
    out.N.back() = const_cast<double *>(c1);
    return true;
}

} // namespace

// Opposite sides are fitted as a pair and both run the same way, for example side 0 from corner 0
// to 1 and side 2 from corner 3 to 2. Segment points must follow that direction.
int nux_srf_bnd_fit_common_knots(const double *const *cn, const int *nseg,
                                 const int *const *cnt, const double *const *const *pts,
                                 const double *const *const *nrm, double tol, double ang,
                                 int maxu, int maxv, NUX_SPLINE **bs)
{
    if (!cn || !nseg || !cnt || !pts || !bs)
        return 1;
    /* side, start corner, end corner per pass */
    const int pass[2][2][3] = {{{0, 0, 1}, {2, 3, 2}}, {{3, 0, 3}, {1, 1, 2}}};
    for (int p = 0; p < 2; ++p) {
        BndFitSide side[2];
        for (int q = 0; q < 2; ++q) {
            const int k = pass[p][q][0];
            if (!bndfit_assemble(nseg[k], cnt[k], pts[k], nrm ? nrm[k] : nullptr,
                                 cn[pass[p][q][1]], cn[pass[p][q][2]], side[q]))
                return 1;
        }
        const int npts[2] = {(int)side[0].mk.size(), (int)side[1].mk.size()};
        const double *P[2] = {side[0].P.data(), side[1].P.data()};
        double **N[2] = {side[0].N.data(), side[1].N.data()};
        const int *mk[2] = {side[0].mk.data(), side[1].mk.data()};
        NUX_SPLINE *two[2] = {bs[pass[p][0][0]], bs[pass[p][1][0]]};
        // Degree 0 means the splines in bs are refined in place, so they must exist beforehand.
        // Results 1 and 2, a fit short of its tolerances, still count as success here.
        const int r = nux_bs_fit_common_knots(2, npts, P, N, mk, tol, ang, p == 0 ? maxu : maxv,
                                              0, two);
        if (r == 3)
            return 1;
    }
    return 0;
}

// Assembles the sides just as nux_srf_bnd_fit_common_knots does, but any nonzero result of the
// pair fit is a failure. If the second pair fails, the first has already been processed.
int nux_srf_bnd_fit_psets_nmls(const double *const *cn, const int *nseg, const int *const *cnt,
                               const double *const *const *pts, const double *const *const *nrm,
                               double tol, NUX_SPLINE **bs)
{
    if (!cn || !nseg || !cnt || !pts || !bs)
        return 1;
    const int pass[2][2][3] = {{{0, 0, 1}, {2, 3, 2}}, {{3, 0, 3}, {1, 1, 2}}};
    for (int p = 0; p < 2; ++p) {
        BndFitSide side[2];
        std::vector<const double *> rows[2];
        for (int q = 0; q < 2; ++q) {
            const int k = pass[p][q][0];
            if (!bndfit_assemble(nseg[k], cnt[k], pts[k], nrm ? nrm[k] : nullptr,
                                 cn[pass[p][q][1]], cn[pass[p][q][2]], side[q]))
                return 1;
            // This fit takes a pointer per point instead of packed coordinates. The addresses are
            // collected once the side is complete, because growing P could move its storage.
            for (size_t i = 0; i < side[q].mk.size(); ++i)
                rows[q].push_back(&side[q].P[i * 3]);
        }
        const int npts[2] = {(int)side[0].mk.size(), (int)side[1].mk.size()};
        const double *const *P[2] = {rows[0].data(), rows[1].data()};
        const double *const *N[2] = {side[0].N.data(), side[1].N.data()};
        const int *mk[2] = {side[0].mk.data(), side[1].mk.data()};
        NUX_SPLINE *two[2] = {bs[pass[p][0][0]], bs[pass[p][1][0]]};
        if (nux_bs_cmp_lsq_fit_psets_dirs_nmls(2, npts, P, nullptr, N, mk, tol, 0.1, 0.1, two) != 0)
            return 1;
    }
    return 0;
}

