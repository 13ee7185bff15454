/* Samples of surfaces for least-squares refits. */
#include "NurbsKernel/C/surfaces/nux_srfsamp.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_fitint.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"

using nuxfit::alloc;
using nuxfit::release;

namespace {

// Limits the estimated product of the two directions' counts. The real grid can be larger, since
// each span has its own minimum count.
constexpr int kSrfSampMaxGrid = 5000;

/* count pointers to rows of w doubles in one block */
double **srfsamp_rows(int count, int w)
{
    // The rows lie one after another in a single block whose address is row 0, which is how
    // srfsamp_free_rows finds it again. The count must therefore be at least 1.
    double **a = alloc<double *>((size_t)count);
    double *blk = alloc<double>((size_t)count * (size_t)w);
    for (int i = 0; i < count; ++i)
        a[i] = blk + (size_t)i * (size_t)w;
    return a;
}

// Takes the same count and width as the allocation, because both releases are given sizes. Null is
// accepted, so optional arrays need no test by the caller.
void srfsamp_free_rows(double **&a, int count, int w)
{
    if (!a)
        return;
    double *blk = a[0];
    release(blk, (size_t)count * (size_t)w);
    release(a, (size_t)count);
}

/* Distinct spans (start, end) of a spline, in order. */
std::vector<double> srfsamp_breaks(const NUX_SPLINE *bs)
{
    std::vector<double> b;
    const NUX_CNODE *nd = bs->node0;
    for (int i = 0; i < bs->n && nd && nd->next; ++i, nd = nd->next) {
        // Spans of no length are skipped by the same test as in nux_srf_samp_span_counts, so there
        // is one more break than there are counts. Knots 0, 1, 1, 2 give breaks 0, 1, 2.
        if (!nd->t || !nd->next->t || *nd->t == *nd->next->t)
            continue;
        if (b.empty())
            b.push_back(*nd->t);
        b.push_back(*nd->next->t);
    }
    return b;
}

/* Parameters of one direction: k points per span after its start, the
 * start of the domain once; interior drops the domain's two ends. */
std::vector<double> srfsamp_params(const std::vector<double> &brk, const std::vector<int> &cnt,
                                   bool interior)
{
    std::vector<double> t;
    const size_t ns = cnt.size();
    // Breaks and counts that do not belong together give an empty list, which callers treat as
    // failure.
    if (brk.size() != ns + 1 || ns == 0)
        return t;
    if (!interior)
        t.push_back(brk[0]);
    for (size_t s = 0; s < ns; ++s) {
        const double a = brk[s], b = brk[s + 1];
        const int k = cnt[s];
        // Breaks 0, 1, 3 with counts 2, 2 give 0, 0.5, 1, 2, 3, or 0.5, 1, 2 for the interior. A
        // span's last point is set to b itself, so rounding cannot carry it past the break.
        const int last = (interior && s + 1 == ns) ? k - 1 : k;
        for (int j = 1; j <= last; ++j)
            t.push_back(j == k ? b : a + j * (b - a) / k);
    }
    return t;
}

// Sums the n + m - 1 legs between control points from node0 on: a cheap length estimate, needing
// no evaluation of the curve.
double srfsamp_polygon_length(const NUX_SPLINE *bs)
{
    double L = 0.0;
    const NUX_CNODE *nd = bs->node0;
    for (int i = 0; i + 1 < bs->n + bs->m && nd && nd->next; ++i, nd = nd->next) {
        double s = 0.0;
        for (int c = 0; c < bs->dim; ++c) {
            const double d = nd->next->Pw[c] - nd->Pw[c];
            s += d * d;
        }
        L += std::sqrt(s);
    }
    return L;
}

std::vector<int> srfsamp_counts(NUX_SPLINE *bs, double density)
{
    // bs->n bounds the number of counts written; the vector is then cut to the spans that really
    // have length.
    std::vector<int> c((size_t)(bs->n > 0 ? bs->n : 1));
    const int n = nux_srf_samp_span_counts(c.data(), bs, density);
    c.resize((size_t)n);
    return c;
}

// Besides reading the domain, this is the common input check: a 3D surface with both corner nodes
// and their knots. The outputs are written only on success.
bool srfsamp_domain(const NUX_SURFACE *srf, double *u0, double *u1, double *v0, double *v1)
{
    if (!srf || srf->dim != 3 || !srf->node0 || !srf->noden || !srf->node0->u ||
        !srf->node0->v || !srf->noden->u || !srf->noden->v)
        return false;
    *u0 = *srf->node0->u;
    *v0 = *srf->node0->v;
    *u1 = *srf->noden->u;
    *v1 = *srf->noden->v;
    return true;
}

/* Grid parameters of a surface from its four boundary curves. */
bool srfsamp_grid_params(NUX_SPLINE *const *crv, double density, bool interior,
                         std::vector<double> &us, std::vector<double> &vs)
{
    double du = density, dv = density;
    nux_srf_samp_densities(crv, density, &du, &dv);
    // Curves 0 and 2 run along u, 1 and 3 along v. Opposite curves must have the same number of
    // spans, because their counts are merged span by span, the larger one winning.
    std::vector<int> cu = srfsamp_counts(crv[0], du), c2 = srfsamp_counts(crv[2], du);
    std::vector<int> cv = srfsamp_counts(crv[1], dv), c3 = srfsamp_counts(crv[3], dv);
    if (cu.size() != c2.size() || cv.size() != c3.size())
        return false;
    for (size_t i = 0; i < cu.size(); ++i)
        cu[i] = cu[i] > c2[i] ? cu[i] : c2[i];
    for (size_t i = 0; i < cv.size(); ++i)
        cv[i] = cv[i] > c3[i] ? cv[i] : c3[i];
    us = srfsamp_params(srfsamp_breaks(crv[0]), cu, interior);
    vs = srfsamp_params(srfsamp_breaks(crv[1]), cv, interior);
    return !us.empty() && !vs.empty();
}

/* Grid of the surface, or of S + f N with a scale surface, rows alternating
 * in direction. */
int srfsamp_grid(NUX_SURFACE *srf, NUX_SURFACE *scale, NUX_SPLINE *const *given, double density,
                 int interior, int *count, double ***pts, double ***uv)
{
    if (count)
        *count = 0;
    if (pts)
        *pts = nullptr;
    if (uv)
        *uv = nullptr;
    double u0, u1, v0, v1;
    // The uv output is optional. Writing the density test as a negation refuses NaN as well as
    // zero and negative values.
    if (!count || !pts || !(density > 0.0) || !srfsamp_domain(srf, &u0, &u1, &v0, &v1))
        return 1;
    // Curves extracted here are kept apart from those the caller passed in, so that only the
    // former are deleted.
    NUX_SPLINE *own[4] = {nullptr, nullptr, nullptr, nullptr};
    NUX_SPLINE *const *crv = given;
    if (!crv) {
        for (int k = 0; k < 4; ++k)
            own[k] = nux_srf_samp_bnd_crv(srf, k);
        crv = own;
    }
    bool ok = crv[0] && crv[1] && crv[2] && crv[3];
    std::vector<double> us, vs;
    if (ok)
        ok = srfsamp_grid_params(crv, density, interior != 0, us, vs);
    for (int k = 0; k < 4; ++k)
        if (own[k])
            nux_delete(&own[k]);
    if (!ok)
        return 1;
    const int nu = (int)us.size(), nv = (int)vs.size();
    const int n = nu * nv;
    double **P = srfsamp_rows(n, 3);
    double **W = uv ? srfsamp_rows(n, 2) : nullptr;
    NUX_SPLINE *iso = nullptr;
    int bad = 0;
    for (int r = 0; r < nv && !bad; ++r) {
        if (!scale) {
            // One curve at constant v serves the whole row, and the previous row's spline is
            // handed back for reuse. The scaled case needs normals and evaluates the surface
            // directly.
            iso = nux_bs_srf_v(vs[(size_t)r], srf, iso);
            if (!iso) {
                bad = 1;
                break;
            }
        }
        for (int c = 0; c < nu && !bad; ++c) {
            const int i = r * nu + c;
            // Odd rows run backwards, so neighbouring samples stay neighbours across a row change:
            // with three columns the order is 0, 1, 2, then 2, 1, 0. Column c of an odd row
            // therefore does not hold us[c]; the uv output gives the true parameters.
            const double u = us[(size_t)((r & 1) ? nu - 1 - c : c)], v = vs[(size_t)r];
            if (!scale) {
                bad = nux_eval1_0(u, iso, P[i]) < 0;
            } else {
                double N[3], F[3] = {0, 0, 0};
                bad = nux_eval2_0normal(u, v, srf, 1, P[i], N) < 0 ||
                      nux_eval2_0(u, v, scale, F) < 0;
                // The first coordinate of the scale surface is the distance moved along the unit
                // normal asked for above.
                for (int d = 0; d < 3; ++d)
                    P[i][d] += F[0] * N[d];
            }
            if (W) {
                W[i][0] = u;
                W[i][1] = v;
            }
        }
    }
    if (iso)
        nux_delete(&iso);
    // A failed evaluation discards the whole grid and answers 2, while unusable input answers 1;
    // in both cases the outputs stay as cleared at the start.
    if (bad) {
        srfsamp_free_rows(P, n, 3);
        srfsamp_free_rows(W, n, 2);
        return 2;
    }
    *count = n;
    *pts = P;
    if (uv)
        *uv = W;
    return 0;
}

} // namespace

// Opposite curves run the same way, 0 and 2 with increasing u, 1 and 3 with increasing v, which
// lets their spans be paired by index. The caller deletes the result.
NUX_SPLINE *nux_srf_samp_bnd_crv(NUX_SURFACE *srf, int k)
{
    double u0, u1, v0, v1;
    if (k < 0 || k > 3 || !srfsamp_domain(srf, &u0, &u1, &v0, &v1))
        return nullptr;
    switch (k) {
    case 0:
        return nux_bs_srf_v(v0, srf, nullptr);
    case 1:
        return nux_bs_srf_u(u1, srf, nullptr);
    case 2:
        return nux_bs_srf_v(v1, srf, nullptr);
    default:
        return nux_bs_srf_u(u0, srf, nullptr);
    }
}

// Turns each span's arc length times density into a count and answers how many were written;
// counts needs room for bs->n entries.
int nux_srf_samp_span_counts(int *counts, NUX_SPLINE *bs, double density)
{
    if (!counts || !bs || !bs->node0)
        return 0;
    const int m = bs->m;
    // A span of degree m gets between m + 1 and 10 m points, a linear one 4 to 30. A cubic span of
    // length 2.5 at density 5 gets 12.
    const int lo = m > 1 ? m + 1 : 4, hi = m > 1 ? 10 * m : 30;
    NUX_CNODE *keep = bs->node;
    int w = 0;
    NUX_CNODE *nd = bs->node0;
    for (int i = 0; i < bs->n && nd && nd->next; ++i, nd = nd->next) {
        if (!nd->t || !nd->next->t || *nd->t == *nd->next->t)
            continue;
        // nux_len_sp measures the current span, so the spline's current node is moved along here
        // and put back after the loop.
        bs->node = nd;
        int flag = 0;
        double L = nux_len_sp(bs, 0.1, &flag);
        // A span whose length cannot be measured counts as length 1 instead of failing the
        // sampling.
        if (flag || !std::isfinite(L) || L < 0.0)
            L = 1.0;
        const double x = L * density;
        // The upper limit is applied while x is still a double, as converting a huge value to int
        // would be undefined.
        int c = x >= (double)hi ? hi : (int)x;
        if (c < lo)
            c = lo;
        counts[w++] = c;
    }
    bs->node = keep;
    return w;
}

void nux_srf_samp_densities(NUX_SPLINE *const *crv, double density, double *du, double *dv)
{
    // Both outputs start as the plain density, which is what stands when the grid is small enough
    // or input is missing.
    if (du)
        *du = density;
    if (dv)
        *dv = density;
    if (!crv || !du || !dv)
        return;
    double L[4];
    for (int k = 0; k < 4; ++k)
        L[k] = crv[k] ? srfsamp_polygon_length(crv[k]) : 0.0;
    // The longer of two opposite curves decides, so a side collapsed to a point does not thin out
    // the grid. If both are collapsed, length 1 avoids a division by zero at the end.
    double Lu = L[0] > L[2] ? L[0] : L[2];
    double Lv = L[1] > L[3] ? L[1] : L[3];
    if (Lu < NUX_tol_dist)
        Lu = 1.0;
    if (Lv < NUX_tol_dist)
        Lv = 1.0;
    const double fu = Lu * density, fv = Lv * density;
    /* truncation, kept inside int range for absurd densities */
    const double nu = fu < 1.0 ? 1.0 : std::floor(fu < 1e9 ? fu : 1e9);
    const double nv = fv < 1.0 ? 1.0 : std::floor(fv < 1e9 ? fv : 1e9);
    if (nu * nv <= kSrfSampMaxGrid)
        return;
    // Scaling both directions by the same root brings the product down to the limit. Lengths 200
    // and 100 at density 1 estimate 20000 points, so A = 0.5 and both densities become 0.5: 100 by
    // 50.
    const double A = std::sqrt(kSrfSampMaxGrid / (nu * nv));
    *du = nu * A / Lu;
    *dv = nv * A / Lv;
}

int nux_srf_samp_grid(NUX_SURFACE *srf, NUX_SPLINE *const *crv, double density, int interior,
                      int *count, double ***pts, double ***uv)
{
    return srfsamp_grid(srf, nullptr, crv, density, interior, count, pts, uv);
}

int nux_srf_samp_off_grid(NUX_SURFACE *srf, NUX_SURFACE *scale, double density, int interior,
                          int *count, double ***pts, double ***uv)
{
    // No curves are passed, so the spacing follows the boundary of srf; the scale surface is
    // evaluated at the same (u, v) and must cover that domain.
    return srfsamp_grid(srf, scale, nullptr, density, interior, count, pts, uv);
}

// Samples boundary curve k with both ends included, each point moved along the normal by the scale
// surface's value. Points, normals and parameters are each optional, but the count is required.
int nux_srf_samp_edge_scaled(NUX_SURFACE *srf, NUX_SURFACE *scale, double density, int k,
                             int *count, double ***pts, double ***nrm, double ***uv)
{
    if (count)
        *count = 0;
    if (pts)
        *pts = nullptr;
    if (nrm)
        *nrm = nullptr;
    if (uv)
        *uv = nullptr;
    double u0, u1, v0, v1;
    if (!count || !(density > 0.0) || !srfsamp_domain(srf, &u0, &u1, &v0, &v1))
        return 1;
    NUX_SPLINE *e = nux_srf_samp_bnd_crv(srf, k);
    if (!e)
        return 1;
    const std::vector<double> t =
        srfsamp_params(srfsamp_breaks(e), srfsamp_counts(e, density), false);
    nux_delete(&e);
    if (t.empty())
        return 1;
    const int n = (int)t.size();
    double **P = pts ? srfsamp_rows(n, 3) : nullptr;
    double **N = nrm ? srfsamp_rows(n, 3) : nullptr;
    double **W = uv ? srfsamp_rows(n, 2) : nullptr;
    int bad = 0;
    for (int i = 0; i < n && !bad; ++i) {
        // The curve's parameter is the coordinate that runs along the edge; the other is pinned to
        // its side of the domain.
        double u = t[(size_t)i], v = t[(size_t)i];
        if (k == 0)
            v = v0;
        else if (k == 1)
            u = u1;
        else if (k == 2)
            v = v1;
        else
            u = u0;
        // F stays zero without a scale surface, which leaves the point on srf. The normal handed
        // out is that of srf, not of the offset shape.
        double Q[3], M[3], F[3] = {0, 0, 0};
        bad = nux_eval2_0normal(u, v, srf, 1, Q, M) < 0;
        if (!bad && scale)
            bad = nux_eval2_0(u, v, scale, F) < 0;
        for (int d = 0; d < 3; ++d) {
            if (P)
                P[i][d] = Q[d] + F[0] * M[d];
            if (N)
                N[i][d] = M[d];
        }
        if (W) {
            W[i][0] = u;
            W[i][1] = v;
        }
    }
    if (bad) {
        srfsamp_free_rows(P, n, 3);
        srfsamp_free_rows(N, n, 3);
        srfsamp_free_rows(W, n, 2);
        return 2;
    }
    *count = n;
    if (pts)
        *pts = P;
    if (nrm)
        *nrm = N;
    if (uv)
        *uv = W;
    return 0;
}

int nux_srf_samp_edge(NUX_SURFACE *srf, double density, int k, int *count, double ***pts,
                      double ***nrm, double ***uv)
{
    // A null scale surface means no offset, so both edge samplers share one path.
    return nux_srf_samp_edge_scaled(srf, nullptr, density, k, count, pts, nrm, uv);
}

// Drops the first and last set and the two end samples of each remaining one. The output borrows
// the row pointers, so the sets must outlive it and only the pointer array is new.
void nux_srf_samp_interior(int nset, const int *npts, double **const *sets, int *count,
                           double ***out)
{
    if (count)
        *count = 0;
    if (out)
        *out = nullptr;
    if (!count || !out || !npts || !sets)
        return;
    int n = 0;
    // Sets of two or fewer samples add nothing: sizes 5, 5, 2, 5 give 3 + 0 = 3. The copy loop
    // below must select the same samples, or the array would not fit.
    for (int s = 1; s + 1 < nset; ++s)
        n += npts[s] > 2 ? npts[s] - 2 : 0;
    if (n == 0)
        return;
    double **a = alloc<double *>((size_t)n);
    int w = 0;
    for (int s = 1; s + 1 < nset; ++s)
        for (int i = 1; i + 1 < npts[s]; ++i)
            a[w++] = sets[s][i];
    *count = n;
    *out = a;
}
