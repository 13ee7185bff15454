/* Sample points for fitting: pointer arrays, point sets, surface sample
 * grids, corner samples and corresponding parameters of two splines. */
#include "NurbsKernel/C/fitting/nux_sample.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_basis.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_fitint.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_vec.h"

using namespace nuxfit;

// Row i points at blk + i * k, so the n rows lie back to back in a single zeroed block: n = 4, k =
// 3 gives 12 doubles with row 2 starting at offset 6. Null when n or k is not positive. Row 0 must
// keep pointing at the start of the block, because nux_dal_pdps finds the block through it.
double **nux_al_pdps(int n, int k)
{
    if (n <= 0 || k <= 0)
        return nullptr;
    double **p = alloc<double *>((size_t)n);
    double *blk = alloc_zero<double>((size_t)n * (size_t)k);
    for (int i = 0; i < n; ++i)
        p[i] = blk + (size_t)i * k;
    return p;
}

// Takes the same n and k as the allocation, since the block size is worked out from them again,
// and clears the caller's pointer. A null array is accepted.
int nux_dal_pdps(double ***p, int n, int k)
{
    if (!p || !*p)
        return 0;
    if (n > 0) {
        double *blk = (*p)[0];
        release(blk, (size_t)n * (size_t)(k > 0 ? k : 1));
        release(*p, (size_t)n);
    }
    *p = nullptr;
    return 0;
}

// The set keeps the pts, nrm and uv pointers themselves, so those arrays must outlive it; only the
// weight and deviation arrays are allocated here. Normal weights exist only when normals are
// given, so nwt must be tested before use.
NUX_PNT_SET *nux_bld_pnt_set(int n, double **pts, double **nrm, double **uv, double wt,
                             double ptol, double ntol, double wt2)
{
    if (n < 0)
        return nullptr;
    NUX_PNT_SET *s = alloc_zero<NUX_PNT_SET>(1);
    s->npt = n;
    s->pts = pts;
    s->nrm = nrm;
    s->uv = uv;
    s->wt = wt;
    s->pwt = alloc<double>((size_t)n);
    s->dev = alloc<double>((size_t)n);
    s->nwt = nrm ? alloc<double>((size_t)n) : nullptr;
    for (int i = 0; i < n; ++i) {
        s->pwt[i] = wt;
        // Placeholder deviation, negative so that it cannot be mistaken for a distance.
        s->dev[i] = -99.0;
        if (s->nwt)
            s->nwt[i] = wt;
    }
    s->ptol = ptol;
    s->ntol = ntol;
    s->wt2 = wt2;
    return s;
}

// Appends set behind the last member of the chain that starts at first. set->next is left alone,
// so a chain headed by set is joined whole. A set already in the chain must not be added again:
// the list would become a loop and the walk to its end would not stop.
int nux_add_pnt_set(NUX_PNT_SET *set, NUX_PNT_SET *first)
{
    if (!set || !first)
        return 0;
    while (first->next)
        first = first->next;
    first->next = set;
    return 0;
}

namespace {

// Index 0 .. n - 1 of the span holding t, with values outside the breaks clamped to the end spans.
// Spans are half open: with breaks 0, 1, 2, 3 (n = 3), t = 1 gives span 1 and t = 3 gives the last
// span, 2.
int span_in(const double *kn, int n, double t)
{
    if (n <= 1 || t < kn[1])
        return 0;
    if (t >= kn[n - 1])
        return n - 1;
    int s = 1;
    while (s + 1 < n && kn[s + 1] <= t)
        ++s;
    return s;
}

/* Iso-curve of a surface: dir 0 the curve in u at v = value, dir 1 the
 * curve in v at u = value. Rational surfaces give rational curves. */
NUX_SPLINE *iso(const NUX_MVS &map, bool rat, int dir, double value)
{
    const int other = 1 - dir;
    const int m = map.deg[dir], n = map.nsp[dir], mo = map.deg[other];
    const int dim = map.dim, pd = dim + (rat ? 1 : 0);
    const int so = span_in(map.kn[other], map.nsp[other], value);
    std::vector<double> N((size_t)mo + 1);
    // Only mo + 1 control points across the curve act at this value, those from index so on, so
    // one set of basis values serves every control point of the result.
    nux_basis_eval_nth(&map.kn[other][so], mo, value, N.data(), 0);
    const int ncp = map.ncp[dir], ncv = map.ncp[1];
    std::vector<double> pts((size_t)ncp * pd, 0.0);
    for (int i = 0; i < ncp; ++i) {
        double *q = &pts[(size_t)i * pd];
        for (int j = 0; j <= mo; ++j) {
            // Control points are stored with the v index running fastest, hence the stride ncv
            // whichever direction is extracted.
            const int iu = dir == 0 ? i : so + j, iv = dir == 0 ? so + j : i;
            const double *P = map.Pw[(size_t)iu * ncv + iv];
            const double w = rat ? P[dim] : 1.0;
            for (int c = 0; c < dim; ++c)
                q[c] += N[(size_t)j] * w * P[c];
            if (rat)
                q[dim] += N[(size_t)j] * w;
        }
        // The sums above are of weight times point; dividing by the summed weight brings them back
        // to plain coordinates, with the weight kept in the last slot.
        if (rat && q[dim] != 0.0)
            for (int c = 0; c < dim; ++c)
                q[c] /= q[dim];
    }
    std::vector<double> kn;
    // The knots run over indices 1 - m .. n + m - 1, so the map's knot pointer is read at negative
    // indices. For m = 3, n = 2 that is -2 .. 4: 7 knots for 5 control points.
    for (int i = 1 - m; i <= n + m - 1; ++i)
        kn.push_back(map.kn[dir][i]);
    int err = 0;
    return nux_bs_array(m, n, kn.data(), 0, pts.data(), dim, rat ? 1 : 0, &err);
}

// Sums the n + m - 1 legs of the control polygon, a cheap size estimate that needs no curve
// evaluation.
double polygon_length(const NUX_SPLINE *bs)
{
    double L = 0.0;
    const NUX_CNODE *nd = bs->node0;
    for (int i = 1; i < bs->n + bs->m && nd && nd->next; ++i, nd = nd->next)
        L += nux_v_dist(nd->Pw, nd->next->Pw, bs->dim);
    return L;
}

/* Per non-empty span: trunc(span length * density) clamped. */
std::vector<int> span_counts(NUX_SPLINE *bs, double density)
{
    std::vector<int> out;
    const int m = bs->m;
    // For a cubic the limits are 4 and 30. At density 5, a span of length 2.5 gets 12 intervals,
    // and one of length 0.4 is raised from 2 to 4.
    const int lo = m > 1 ? m + 1 : 4, hi = m > 1 ? 10 * m : 30;
    for (NUX_CNODE *nd = bs->node0; nd != bs->noden; nd = nd->next) {
        // Compares knot addresses, not values: nodes that share one knot bound an empty span.
        // span_starts uses the same test, which keeps its breaks in step with these counts.
        if (nd->t == nd->next->t)
            continue;
        bs->node = nd;
        int flag = 0;
        double L = nux_len_sp(bs, 0.1, &flag);
        // Written as a negated test so that a NaN length is replaced as well as a negative one.
        if (!(L >= 0.0))
            L = 1.0;
        double c = std::trunc(L * density);
        if (c < lo)
            c = lo;
        if (c > hi)
            c = hi;
        out.push_back((int)c);
    }
    bs->node = bs->node0;
    return out;
}

// Yields one more entry than span_counts, since the domain end is appended; params relies on this
// when it reads brk[s + 1].
std::vector<double> span_starts(const NUX_SPLINE *bs)
{
    std::vector<double> s;
    for (NUX_CNODE *nd = bs->node0; nd != bs->noden; nd = nd->next)
        if (nd->t != nd->next->t)
            s.push_back(*nd->t);
    s.push_back(*bs->noden->t);
    return s;
}

/* Parameters of one direction (Algorithm step 7). */
std::vector<double> params(const std::vector<double> &brk, const std::vector<int> &cnt, int b)
{
    std::vector<double> out;
    const size_t ns = cnt.size();
    for (size_t s = 0; s < ns; ++s) {
        const double va = brk[s], vb = brk[s + 1];
        const int k = cnt[s];
        const double step = (vb - va) / k;
        // Later spans skip their first point because the previous span already emitted it; with b
        // set, both ends of the domain are dropped too. Breaks 0, 1, 2 with counts 2, 2 give 0,
        // 0.5, 1, 1.5, 2, or 0.5, 1, 1.5 when b is set.
        const int j0 = (s > 0 || b) ? 1 : 0;
        const int j1 = (s + 1 == ns && b) ? k - 1 : k;
        double v = va + j0 * step;
        for (int j = j0; j <= j1; ++j) {
            // The span end is taken exactly, not from the running sum, so rounding does not shift
            // samples off the knots.
            out.push_back(j == k ? vb : v);
            v += step;
        }
    }
    return out;
}

// Must agree with the number of values params returns, as it sizes the grid and its row stride.
int total(const std::vector<int> &c, int b)
{
    int s = 0;
    for (int x : c)
        s += x;
    return b ? s - 1 : s + 1;
}

} // namespace

// Samples a grid at about x intervals per unit length, leaving out the boundary when b is set. On
// entry a positive *count asks for a smaller grid; on return it holds the points evaluated. The
// result is -1 on failure, otherwise the number of grid points that could not be evaluated; their
// rows stay zero, so this number plus *count is the row count to pass to nux_dal_pdps.
int nux_generatePointsOnSurface(NUX_SURFACE *S, double x, int b, int *count, double ***pts,
                                double ***uvs)
{
    if (!S || !S->node0 || !S->noden || !pts)
        return -1;
    int st = 0;
    NUX_MVS map{};
    nux_mvs_of_srf(&map, S, &st);
    const bool rat = S->ratu || S->ratv;
    const double umin = *S->node0->u, umax = *S->noden->u;
    const double vmin = *S->node0->v, vmax = *S->noden->v;
    NUX_SPLINE *C0 = iso(map, rat, 0, vmin), *C2 = iso(map, rat, 0, vmax);
    NUX_SPLINE *C1 = iso(map, rat, 1, umax), *C3 = iso(map, rat, 1, umin);
    if (!C0 || !C1 || !C2 || !C3) {
        nux_delete(&C0);
        nux_delete(&C1);
        nux_delete(&C2);
        nux_delete(&C3);
        nux_mvs_clean(&map, nullptr);
        return -1;
    }
    double Lu = std::max(polygon_length(C0), polygon_length(C2));
    double Lv = std::max(polygon_length(C1), polygon_length(C3));
    if (Lu < NUX_tol_dist)
        Lu = 1.0;
    if (Lv < NUX_tol_dist)
        Lv = 1.0;
    const double nu = std::max(1.0, std::trunc(Lu * x)), nv = std::max(1.0, std::trunc(Lv * x));
    double du = x, dv = x;
    // Scales both densities by the same factor to keep the estimate near 5000 points. With nu =
    // 200 and nv = 100, a is 0.5 and the targets become 100 by 50. The per-span minimum applied
    // afterwards can raise the total again.
    if (nu * nv > 5000) {
        const double a = std::sqrt(5000.0 / (nu * nv));
        du = nu * a / Lu;
        dv = a * nv / Lv;
    }
    std::vector<int> cu = span_counts(C0, du), cu2 = span_counts(C2, du);
    std::vector<int> cv = span_counts(C1, dv), cv2 = span_counts(C3, dv);
    // Opposite edges share a knot vector, so their spans pair up; the larger count serves the
    // longer side.
    for (size_t i = 0; i < cu.size() && i < cu2.size(); ++i)
        cu[i] = std::max(cu[i], cu2[i]);
    for (size_t i = 0; i < cv.size() && i < cv2.size(); ++i)
        cv[i] = std::max(cv[i], cv2[i]);
    int Nu = total(cu, b), Nv = total(cv, b);
    int T = Nu * Nv;
    const int req = count ? *count : 0;
    if (req > 0 && req < T) {
        const int su = (int)cu.size(), sv = (int)cv.size();
        // Each direction shrinks by the square root of the ratio, so the product shrinks by about
        // the ratio itself. With b = 0, counts 9, 10 both ways give 20 by 20 = 400 points; a
        // request for 100 makes h = 0.5, counts 4, 5 and a 10 by 10 grid. A direction with a
        // single span is not thinned, so the result may exceed the request.
        const double h = std::sqrt((double)req / T);
        auto thin = [&](std::vector<int> &c) {
            if (c.size() <= 1)
                return;
            for (int &k : c)
                k = req < su * sv ? 1 : std::max(1, (int)std::trunc(k * h));
        };
        thin(cu);
        thin(cv);
        Nu = total(cu, b);
        Nv = total(cv, b);
        T = Nu * Nv;
    }
    const std::vector<double> us = params(span_starts(C0), cu, b);
    const std::vector<double> vs = params(span_starts(C1), cv, b);
    int made = 0;
    if (T > 0) {
        *pts = nux_al_pdps(T, 3);
        if (uvs)
            *uvs = nux_al_pdps(T, 2);
        for (size_t r = 0; r < vs.size() && (int)r < Nv; ++r) {
            NUX_SPLINE *row = iso(map, rat, 0, vs[r]);
            if (!row)
                continue;
            for (size_t q = 0; q < us.size() && (int)q < Nu; ++q) {
                // Odd rows are stored in reverse, so consecutive points stay neighbours across a
                // row change. With Nu = 4, the last point of row 0 is at index 3 and index 4 holds
                // the point of row 1 at the same u.
                const size_t col = (r % 2 == 0) ? q : (size_t)Nu - 1 - q;
                const size_t at = r * (size_t)Nu + col;
                double P[8] = {0};
                if (nux_eval1_0(us[q], row, P) < 0)
                    continue;
                for (int c = 0; c < 3; ++c)
                    (*pts)[at][c] = c < S->dim ? P[c] : 0.0;
                if (uvs) {
                    (*uvs)[at][0] = us[q];
                    (*uvs)[at][1] = vs[r];
                }
                ++made;
            }
            nux_delete(&row);
        }
    }
    if (count)
        *count = made;
    nux_delete(&C0);
    nux_delete(&C1);
    nux_delete(&C2);
    nux_delete(&C3);
    nux_mvs_clean(&map, nullptr);
    return T - made;
}

// Corners come in the order (u0, v0), (u1, v0), (u0, v1), (u1, v1), which is not a walk around the
// boundary. Each output may be null; those requested are new arrays of 4 rows owned by the caller.
int nux_generate_pnts_on_corners(NUX_SURFACE *S, double ***pts, double ***nrms, double ***uvs)
{
    if (!S || !S->node0 || !S->noden)
        return 0;
    const double u0 = *S->node0->u, u1 = *S->noden->u, v0 = *S->node0->v, v1 = *S->noden->v;
    const double uv[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
    if (pts)
        *pts = nux_al_pdps(4, 3);
    if (nrms)
        *nrms = nux_al_pdps(4, 3);
    if (uvs)
        *uvs = nux_al_pdps(4, 2);
    for (int i = 0; i < 4; ++i) {
        double P[8] = {0}, N[3] = {0};
        nux_eval2_0normal(uv[i][0], uv[i][1], S, 1, P, N);
        if (pts)
            nux_V_copy(P, (*pts)[i], 3);
        if (nrms)
            nux_V_copy(N, (*nrms)[i], 3);
        if (uvs) {
            (*uvs)[i][0] = uv[i][0];
            (*uvs)[i][1] = uv[i][1];
        }
    }
    return 0;
}

namespace {

/* Parameter of B whose normal plane holds X: Newton on (B - X) . B' from a
 * few starts in every span; the nearest perpendicular foot inside the
 * domain. */
bool normal_foot(NUX_SPLINE *B, const double *X, double *s_out)
{
    const int dim = B->dim;
    bool found = false;
    double best = 0.0;
    NUX_CNODE *saved = B->node;
    for (NUX_CNODE *nd = B->node0; nd != B->noden; nd = nd->next) {
        if (nd->t == nd->next->t)
            continue;
        // The span evaluator works on the span at the cursor, so the cursor is moved here and put
        // back before returning.
        B->node = nd;
        const double a = *nd->t, b = *nd->next->t;
        for (int start = 0; start < 3; ++start) {
            // Starts lie at 1/6, 1/2 and 5/6 of the span, since Newton from a single start could
            // miss a nearer foot.
            double s = a + (b - a) * (start + 0.5) / 3;
            double C[8], D1[8], D2[8], d[8];
            bool inside = true;
            for (int it = 0; it < 30; ++it) {
                nux_eval_span_2(s, B, C, D1, D2);
                nux_V_AmB(C, X, d, dim);
                const double f = nux_v_dot(d, D1, dim);
                // Derivative of (B - X) . B', that is B' . B' + (B - X) . B''.
                const double fp = nux_v_dot(D1, D1, dim) + nux_v_dot(d, D2, dim);
                if (!(fp != 0.0))
                    break;
                const double sn = s - f / fp;
                // A step out of the span drops this start; a foot lying beyond is left to the
                // starts of the neighbouring span.
                if (sn < a - NUX_tol_knot || sn > b + NUX_tol_knot) {
                    inside = false;
                    break;
                }
                const bool done = std::fabs(sn - s) <= (b - a) * 1e-14;
                s = sn;
                if (done)
                    break;
            }
            if (!inside)
                continue;
            nux_eval_span_2(s, B, C, D1, D2);
            nux_V_AmB(C, X, d, dim);
            const double len = nux_v_len(D1, dim);
            if (!(len > 0.0))
                continue;
            // Acceptance rests on this residual, not on how the iteration ended: divided by the
            // length of B', it is the distance from X to the normal plane at s.
            if (std::fabs(nux_v_dot(d, D1, dim)) / len > NUX_tol_dist)
                continue;
            const double dist = nux_v_len(d, dim);
            if (!found || dist < best) {
                found = true;
                best = dist;
                *s_out = s;
            }
        }
    }
    B->node = saved;
    return found;
}

} // namespace

// Projects n evenly spaced points of A onto B and returns rows (parameter on A, parameter on B) in
// the order of A. Points without a foot are left out, so *count may be below n, and *pairs is null
// when none is found. Feet are found independently, so the parameters on B need not increase.
// Returns 1 on unusable input; the limit of 8 on dim matches the fixed buffers here and in
// normal_foot.
int nux_corsp_pts_bs(NUX_SPLINE *A, NUX_SPLINE *B, int n, double ***pairs, int *count)
{
    if (count)
        *count = 0;
    if (!A || !B || n < 2 || !pairs || A->dim != B->dim || A->dim > 8)
        return 1;
    const double a0 = *A->node0->t, a1 = *A->noden->t;
    // Lies below any parameter normal_foot can return, so a value above it marks a sample that has
    // a foot.
    const double sentinel = *B->node0->t - 2.0;
    std::vector<double> t((size_t)n), s((size_t)n, sentinel);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        t[(size_t)i] = a0 + i * (a1 - a0) / (n - 1);
        double X[8];
        if (nux_eval1_0(t[(size_t)i], A, X) < 0)
            continue;
        double si;
        if (normal_foot(B, X, &si)) {
            s[(size_t)i] = si;
            ++kept;
        }
    }
    *pairs = kept > 0 ? nux_al_pdps(kept, 2) : nullptr;
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (s[(size_t)i] > sentinel) {
            (*pairs)[k][0] = t[(size_t)i];
            (*pairs)[k][1] = s[(size_t)i];
            ++k;
        }
    if (count)
        *count = kept;
    return 0;
}
