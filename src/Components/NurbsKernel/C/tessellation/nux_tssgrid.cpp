// Grid evaluators of the tessellator: whole rows of surface points at once,
// along isoparametric curves (Bezier spans with a precomputed Bernstein
// table where the parameters are evenly spaced in every span) or by forward
// differences per Bezier patch.
#include "NurbsKernel/C/tessellation/nux_tssgrid.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"

namespace {

// Highest degree along the isoparametric curves. It sizes the stack arrays in tssgrid_de_boor and
// nux_tss_grid_eval_bs_srf_dir, and the latter rejects a higher degree, so the arrays and that
// check rest on the same value.
const int kTssGridMaxIsoDegree = 5;
const int kTssGridMaxOrder = 32;

// Distinct knots of direction d (0 u, 1 v) from the domain's start to its end.
std::vector<double> tssgrid_knots(const NUX_SURFACE *srf, int d)
{
    // An empty list means there is no usable surface; nux_tss_grid_uniform_steps then counts -1
    // spans and returns 0.
    std::vector<double> k;
    if (!srf || !srf->node0 || !srf->noden)
        return k;
    k.push_back(d == 0 ? *srf->node0->u : *srf->node0->v);
    // The direction flag runs opposite to d: 1 steps along u and 0 along v. The knot of noden is
    // appended afterwards to close the last span, so S spans give S + 1 entries.
    for (const NUX_SNODE *n = nux_srf_next_node(srf, srf->node0, d == 0 ? 1 : 0); n;
         n = nux_srf_next_node(srf, n, d == 0 ? 1 : 0))
        k.push_back(d == 0 ? *n->u : *n->v);
    k.push_back(d == 0 ? *srf->noden->u : *srf->noden->v);
    return k;
}

// Checks the pointers, counts and object type, but not the row pointers inside grid, which must
// each lead to nv points with room for three doubles.
bool tssgrid_args_ok(int nu, const double *u, int nv, const double *v, const void *srf, double ***grid)
{
    return nu >= 1 && nv >= 1 && u && v && grid && srf &&
           nux_id_object(const_cast<void *>(srf)) == NUX_SURFACE_ID;
}

// Row i of the table holds B_0..B_p of degree p at t = i / b.
std::vector<double> tssgrid_bernstein(int b, int p)
{
    // Row 0 stays zero: a point at a span end is taken straight from an end control point, and the
    // table is read for rows 1 to b - 1.
    std::vector<double> tab(static_cast<size_t>(b) * static_cast<size_t>(p + 1), 0.0);
    for (int i = 1; i < b; ++i) {
        double *B = &tab[static_cast<size_t>(i) * static_cast<size_t>(p + 1)];
        if (b == 2 && p == 2) {
            B[0] = 0.25, B[1] = 0.5, B[2] = 0.25;
            continue;
        }
        if (b == 2 && p == 3) {
            B[0] = 0.125, B[1] = 0.375, B[2] = 0.375, B[3] = 0.125;
            continue;
        }
        const double t = static_cast<double>(i) / b;
        B[0] = 1.0;
        for (int j = 0; j < p; ++j)
            B[0] *= 1.0 - t;
        // Each value follows from the one before, and t < 1 because i < b, so the division is
        // defined. For b = 4, p = 2, i = 1: t = 0.25 gives 0.5625, then 0.5625 * 0.25 * 2 / 0.75 =
        // 0.375, then 0.375 * 0.25 / (0.75 * 2) = 0.0625, which sum to 1.
        for (int j = 1; j <= p; ++j)
            B[j] = B[j - 1] * t * (p - j + 1) / ((1.0 - t) * j);
    }
    return tab;
}

// Point of the curve at s by de Boor's algorithm on its current span.
void tssgrid_de_boor(const NUX_SPLINE *bs, double s, double *out)
{
    const int p = bs->m, dim = bs->dim, pd = nux_bs_pd(bs);
    double K[2 * (kTssGridMaxIsoDegree + 1)];
    double D[kTssGridMaxIsoDegree + 1][8];
    std::vector<double> wide; // only for curves of more than seven coordinates
    const NUX_CNODE *c = bs->node;
    const NUX_CNODE *l = c;
    // Steps back p - 1 nodes so that K receives p knots up to the span start and p after it. The
    // span is then [K[p-1], K[p]].
    for (int i = 1; i < p && l->prev; ++i)
        l = l->prev;
    const NUX_CNODE *r = c;
    int nk = 0;
    for (const NUX_CNODE *x = l; x != c; x = x->next)
        K[nk++] = *x->t;
    K[nk++] = *c->t;
    for (int i = 0; i < p; ++i) {
        r = r->next;
        K[nk++] = *r->t;
    }
    double *pts = &D[0][0];
    int stride = 8;
    if (pd > 8) {
        wide.assign(static_cast<size_t>((p + 1) * pd), 0.0);
        pts = wide.data();
        stride = pd;
    }
    // The p + 1 control points that shape the span sit on its own start node and the p nodes after
    // it.
    const NUX_CNODE *x = c;
    for (int j = 0; j <= p; ++j, x = x->next) {
        double *P = pts + j * stride;
        std::memcpy(P, x->Pw, sizeof(double) * static_cast<size_t>(pd));
        // With rat == 1 the stored points are Euclidean, so they are multiplied by their weight
        // first; blending must run on homogeneous coordinates, with one division at the end.
        if (bs->rat == 1)
            for (int q = 0; q < dim; ++q)
                P[q] *= P[dim];
    }
    // j runs downwards so that point j - 1 still holds the previous level when point j is
    // overwritten in place. For p = 2, K = 0, 0, 1, 1 and s = 0.5, every al is 0.5 and the last
    // point ends as 0.25 P0 + 0.5 P1 + 0.25 P2.
    for (int lev = 1; lev <= p; ++lev)
        for (int j = p; j >= lev; --j) {
            const double a = K[j - 1], b = K[j + p - lev];
            // A knot interval of no length would divide by zero; al = 1 leaves the point as it is.
            const double al = std::fabs(b - a) <= NUX_tol_mach ? 1.0 : (s - a) / (b - a);
            double *Pj = pts + j * stride, *Pm = pts + (j - 1) * stride;
            for (int q = 0; q < pd; ++q)
                Pj[q] = (1.0 - al) * Pm[q] + al * Pj[q];
        }
    const double *R = pts + p * stride;
    const double w = bs->rat ? R[dim] : 1.0;
    for (int q = 0; q < 3; ++q)
        out[q] = q < dim ? R[q] / w : 0.0;
}

} // namespace

extern "C" {

// Returns the number of interior points per span when list splits every knot span into the same
// number of equal steps, else 0. Step lengths may differ between spans: knots 0, 1, 3 with list 0,
// 0.5, 1, 2, 3 give S = 2, b = 2 and a result of 1. A list that holds just the knots has b = 1 and
// also returns 0.
int nux_tss_grid_uniform_steps(const NUX_SURFACE *srf, int d, int n, const double *list)
{
    const std::vector<double> k = tssgrid_knots(srf, d);
    const int S = static_cast<int>(k.size()) - 1;
    if (S <= 0 || n < 2 || !list || (n - 1) % S != 0)
        return 0;
    const int b = (n - 1) / S;
    if (b <= 1)
        return 0;
    for (int s = 0; s < S; ++s) {
        const double h = (k[static_cast<size_t>(s) + 1] - k[static_cast<size_t>(s)]) / b;
        double expect = k[static_cast<size_t>(s)];
        for (int i = 0; i <= b; ++i, expect += h)
            if (std::fabs(list[s * b + i] - expect) > NUX_tol_knot)
                return 0;
    }
    return b - 1;
}

// Flag 0 extracts a curve at each u and walks along v; any other flag does the reverse. The degree
// limit applies to the walked direction alone. Returns 0, or -1 on failure, when grid may already
// be partly filled.
int nux_tss_grid_eval_bs_srf_dir(int nu, const double *u, int nv, const double *v, void *srfp, double ***grid,
                                 int flag)
{
    if (!tssgrid_args_ok(nu, u, nv, v, srfp, grid))
        return -1;
    auto *srf = static_cast<NUX_SURFACE *>(srfp);
    const int p = flag == 0 ? srf->mv : srf->mu;
    if (p > kTssGridMaxIsoDegree || p < 1)
        return -1;
    const int nout = flag == 0 ? nu : nv, nin = flag == 0 ? nv : nu;
    const double *outer = flag == 0 ? u : v, *inner = flag == 0 ? v : u;
    const int c = nux_tss_grid_uniform_steps(srf, flag == 0 ? 1 : 0, nin, inner);
    const int b = c + 1;
    // The same table serves every span and curve, because it depends on the local parameter i / b
    // and the degree, not on the knots.
    const std::vector<double> tab = c > 0 ? tssgrid_bernstein(b, p) : std::vector<double>();
    NUX_SPLINE *crv = nullptr;
    double bez[(kTssGridMaxIsoDegree + 1) * 8];
    std::vector<double> bez_wide;
    int result = 0;
    for (int io = 0; io < nout && result == 0; ++io) {
        // The previous curve is handed back in for reuse. If the call fails, crv still holds the
        // earlier curve, which is deleted after the loop.
        NUX_SPLINE *next = nux_bs_srf_u_v(flag, outer[io], srf, crv);
        if (!next) {
            result = -1;
            break;
        }
        crv = next;
        crv->node = crv->node0;
        const int dim = crv->dim, pd = nux_bs_pd(crv);
        double *B = bez;
        if ((p + 1) * pd > static_cast<int>(sizeof bez / sizeof bez[0])) {
            bez_wide.assign(static_cast<size_t>((p + 1) * pd), 0.0);
            B = bez_wide.data();
        }
        // Node whose Bezier points are currently in B. It is reset for each curve, since the next
        // curve has other control points even over the same knots.
        const NUX_CNODE *converted = nullptr;
        double a0 = 0, a1 = 1;
        // Position within the span, cycling through 0 to b - 1 as k advances; it selects the table
        // row.
        int r = 0;
        for (int k = 0; k < nin; ++k) {
            const double s = inner[k];
            double P[3];
            const int row = flag == 0 ? io : k, col = flag == 0 ? k : io;
            if (c > 0) {
                if (k > 0)
                    nux_find_cnode(s, crv);
                if (k == 0 || crv->node != converted) {
                    if (nux_bs_sp_to_Bez_ary(crv, B, 0) != 0) {
                        result = -1;
                        break;
                    }
                    converted = crv->node;
                    a0 = *crv->node->t;
                    a1 = *crv->node->next->t;
                }
                // A parameter on a knot may be located in the span on either side of it. Testing
                // lam at both ends handles both cases, taking the first or the last Bezier point,
                // which lie on the curve.
                const double lam = (s - a0) / (a1 - a0);
                const double *Q = nullptr;
                if (lam < NUX_tol_knot)
                    Q = B;
                else if (lam > 1.0 - NUX_tol_knot)
                    Q = B + p * pd;
                if (Q) {
                    // Just the homogeneous form (rat == -1) needs dividing here; with rat == 1 the
                    // end point is already Euclidean.
                    const double w = crv->rat == -1 ? Q[dim] : 1.0;
                    for (int q = 0; q < 3; ++q)
                        P[q] = q < dim ? Q[q] / w : 0.0;
                } else if (r > 0) {
                    const double *T = &tab[static_cast<size_t>(r) * static_cast<size_t>(p + 1)];
                    double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0}, wsum = 0;
                    for (int j = 0; j <= p; ++j) {
                        const double *Pj = B + j * pd;
                        // nux_bs_sp_to_Bez_ary gives Euclidean points and a
                        // weight for a curve stored so, else homogeneous ones.
                        const double wj = crv->rat ? Pj[dim] : 1.0;
                        const double f = crv->rat == 1 ? T[j] * wj : T[j];
                        for (int q = 0; q < dim && q < 8; ++q)
                            acc[q] += f * Pj[q];
                        // The weight sum is built alike for both rational forms; only the
                        // coordinates differ in whether they already contain the weight.
                        wsum += T[j] * wj;
                    }
                    const double w = crv->rat ? wsum : 1.0;
                    for (int q = 0; q < 3; ++q)
                        P[q] = q < dim ? acc[q] / w : 0.0;
                } else {
                    tssgrid_de_boor(crv, s, P);
                }
                r = r + 1 == b ? 0 : r + 1;
            } else {
                nux_find_cnode(s, crv);
                tssgrid_de_boor(crv, s, P);
            }
            // The index is [u][v] whichever direction the curves run.
            std::memcpy(grid[row][col], P, sizeof P);
        }
    }
    if (crv)
        nux_delete(&crv);
    return result;
}

// Extracts curves in the direction with fewer parameters: 50 u values and 10 v values need 10
// curves at fixed v, each evaluated at 50 points. The choice also decides which degree must stay
// within the limit, mu here and mv in the opposite case.
int nux_tss_grid_eval_bs_srf(int nu, const double *u, int nv, const double *v, void *srf, double ***grid)
{
    return nux_tss_grid_eval_bs_srf_dir(nu, u, nv, v, srf, grid, nu > nv ? 1 : 0);
}

int nux_tss_grid_eval_bs_srf_u(int nu, const double *u, int nv, const double *v, void *srf, double ***grid)
{
    return nux_tss_grid_eval_bs_srf_dir(nu, u, nv, v, srf, grid, 0);
}

int nux_tss_grid_eval_bs_srf_v(int nu, const double *u, int nv, const double *v, void *srf, double ***grid)
{
    return nux_tss_grid_eval_bs_srf_dir(nu, u, nv, v, srf, grid, 1);
}

// Needs equal steps within each span in both directions; otherwise it hands the work to
// nux_tss_grid_eval_bs_srf, whose lower degree limit then applies.
int nux_tss_grid_eval_fdiff(int nu, const double *u, int nv, const double *v, void *srfp, double ***grid)
{
    if (!tssgrid_args_ok(nu, u, nv, v, srfp, grid))
        return -1;
    auto *srf = static_cast<NUX_SURFACE *>(srfp);
    const int ku = srf->mu + 1, kv = srf->mv + 1;
    // The difference table covers orders up to 32.
    if (ku > kTssGridMaxOrder || kv > kTssGridMaxOrder || ku < 2 || kv < 2)
        return -1;
    const int cu = nux_tss_grid_uniform_steps(srf, 0, nu, u);
    const int cv = nux_tss_grid_uniform_steps(srf, 1, nv, v);
    if (cu == 0 || cv == 0)
        return nux_tss_grid_eval_bs_srf(nu, u, nv, v, srfp, grid);
    const int su = cu + 1, sv = cv + 1;
    // m! S(q, m) by the Stirling recursion.
    auto stirling = [](int kmax) {
        std::vector<double> T(static_cast<size_t>(kmax * kmax), 0.0);
        T[0] = 1.0;
        for (int q = 1; q < kmax; ++q)
            for (int m = 1; m <= q; ++m)
                T[static_cast<size_t>(q * kmax + m)] =
                    m * (T[static_cast<size_t>((q - 1) * kmax + m)] + T[static_cast<size_t>((q - 1) * kmax + m - 1)]);
        return T;
    };
    // C = D * M: Bezier coefficients to forward differences at t = 0 with step h.
    auto diff_matrix = [&](int k, double h) {
        const int p = k - 1;
        const std::vector<double> T = stirling(k);
        std::vector<double> M(static_cast<size_t>(k * k), 0.0), C(static_cast<size_t>(k * k), 0.0);
        for (int q = 0; q <= p; ++q)
            for (int j = 0; j <= q; ++j)
                M[static_cast<size_t>(q * k + j)] =
                    NUX_binom[p][q] * NUX_binom[q][j] * (((q - j) % 2) ? -1.0 : 1.0);
        for (int m = 0; m < k; ++m)
            for (int j = 0; j < k; ++j) {
                double acc = 0;
                for (int q = m; q < k; ++q)
                    acc += std::pow(h, q) * T[static_cast<size_t>(q * k + m)] * M[static_cast<size_t>(q * k + j)];
                C[static_cast<size_t>(m * k + j)] = acc;
            }
        return C;
    };
    // Steps are measured in the patch's local parameter from 0 to 1, so one pair of matrices fits
    // every patch whatever its knot lengths.
    const std::vector<double> Cu = diff_matrix(ku, 1.0 / su), Cv = diff_matrix(kv, 1.0 / sv);
    const bool rat = srf->ratu != 0 || srf->ratv != 0;
    const int ncoord = rat ? 4 : 3;
    const size_t tsz = static_cast<size_t>(ku * kv);
    // Patch coordinates, master tables and working copies per coordinate.
    std::vector<double> net(4 * tsz), master(4 * tsz), work(4 * tsz), tmp(tsz);
    NUX_SURFACE *patch = nullptr;
    int result = 0, rowoff = 0;
    for (NUX_SNODE *un = srf->node0; un && result == 0; un = nux_srf_next_node(srf, un, 1)) {
        int coloff = 0;
        for (NUX_SNODE *vn = un; vn && result == 0; vn = nux_srf_next_node(srf, vn, 0)) {
            // The current node selects the span to convert, so evaluation moves srf->node.
            srf->node = vn;
            int err = 0;
            NUX_SURFACE *np = nux_srf_sp_to_Bez(srf, patch, &err);
            if (!np || err != 0) {
                result = -1;
                break;
            }
            patch = np;
            const bool phom = patch->ratu == -1 || patch->ratv == -1;
            const int pdim = patch->dim;
            NUX_SNODE *ri = patch->node0;
            for (int i = 0; i < ku; ++i, ri = ri->unext) {
                NUX_SNODE *x = ri;
                for (int j = 0; j < kv; ++j, x = x->vnext) {
                    const double w = rat ? x->Pw[pdim] : 1.0;
                    for (int q = 0; q < 3; ++q) {
                        const double c = q < pdim ? x->Pw[q] : 0.0;
                        // Differences are exact for polynomials, so a rational patch must be in
                        // homogeneous form; Euclidean points are multiplied by their weight here.
                        net[q * tsz + static_cast<size_t>(i * kv + j)] = rat && !phom ? c * w : c;
                    }
                    net[3 * tsz + static_cast<size_t>(i * kv + j)] = w;
                }
            }
            // master = Cu * net * Cv^T
            for (int q = 0; q < ncoord; ++q) {
                const double *X = &net[q * tsz];
                for (int i = 0; i < ku; ++i)
                    for (int j = 0; j < kv; ++j) {
                        double acc = 0;
                        for (int a = 0; a < ku; ++a)
                            acc += Cu[static_cast<size_t>(i * ku + a)] * X[a * kv + j];
                        tmp[static_cast<size_t>(i * kv + j)] = acc;
                    }
                double *Mq = &master[q * tsz];
                for (int i = 0; i < ku; ++i)
                    for (int j = 0; j < kv; ++j) {
                        double acc = 0;
                        for (int b = 0; b < kv; ++b)
                            acc += tmp[static_cast<size_t>(i * kv + b)] * Cv[static_cast<size_t>(j * kv + b)];
                        Mq[i * kv + j] = acc;
                    }
            }
            // Entry (0, 0) of master is the point at the start of the current v column, and the
            // other entries are its mixed differences. The u steps run on a copy so that master
            // can then advance one step in v.
            for (int l = 0; l <= sv; ++l) {
                std::memcpy(work.data(), master.data(), sizeof(double) * 4 * tsz);
                for (int step = 0; step <= su; ++step) {
                    if (step > 0)
                        for (int q = 0; q < ncoord; ++q) {
                            double *Wq = &work[q * tsz];
                            // Ascending m adds the old value of the next difference, as the scheme
                            // requires: 0, 1, 2 becomes 1, 3, 2 and then 4, 5, 2. Column 0 is
                            // enough, because the point is read from entry (0, 0).
                            for (int m = 0; m + 1 < ku; ++m)
                                Wq[m * kv] += Wq[(m + 1) * kv];
                        }
                    // Adjacent patches share their border row or column, which the later patch
                    // writes again. With su = 2 and two spans in u, the rows are 0 to 2 and then 2
                    // to 4.
                    double *out = grid[rowoff + step][coloff + l];
                    const double w = rat ? work[3 * tsz] : 1.0;
                    for (int q = 0; q < 3; ++q)
                        out[q] = work[q * tsz] / w;
                }
                for (int q = 0; q < ncoord; ++q) {
                    double *Mq = &master[q * tsz];
                    for (int m = 0; m < ku; ++m)
                        for (int n = 0; n + 1 < kv; ++n)
                            Mq[m * kv + n] += Mq[m * kv + n + 1];
                }
            }
            coloff += sv;
        }
        rowoff += su;
    }
    // Also reached after a failure, so the reused patch is released either way.
    if (patch)
        nux_delete(&patch);
    return result;
}

int nux_tss_grid_eval_nuxpp(int, const double *, int, const double *, void *, double ***)
{
    // Shared handles of the interface layer do not exist yet.
    return -1;
}

} // extern "C"
