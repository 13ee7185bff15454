// Compact surface: layout, conversion, poles and seams, scales, span
// extraction and the tensor-product evaluation through pooled contexts.
#include "NurbsKernel/Classes/nuxCompactSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxInternal.h"
#include "NurbsKernel/Classes/nuxPool.h"

namespace krNUX {

namespace {

// The pool is a function-local static, so it is built on first use, and the language makes that
// construction happen once even when several threads arrive together.
SurfacePool& surface_pool()
{
    static SurfacePool pool;
    return pool;
}

// Walks back along uprev to the head of the u chain. A null start gives null. fromNUX needs this
// because the knot list starts at the head of the chain, which may lie before the node that
// carries the first control point.
NUX_SNODE* first_u(NUX_SNODE* n)
{
    while (n && n->uprev)
        n = n->uprev;
    return n;
}

NUX_SNODE* first_v(NUX_SNODE* n)
{
    while (n && n->vprev)
        n = n->vprev;
    return n;
}

// Distance over the first d coordinates. The callers cap d at 3, so a weight stored after the
// coordinates stays out of the length.
double dist3(const double* a, const double* b, int d)
{
    double s = 0.0;
    for (int q = 0; q < d; ++q)
        s += (a[q] - b[q]) * (a[q] - b[q]);
    return std::sqrt(s);
}

// Fills the two outermost knots t[-m] and t[n + m], which the kernel's node chain does not supply,
// so t[1 - m] to t[n + m - 1] must be set first. From degree 2 on the last spacing is repeated:
// with m = 2, t[-1] = -1 and t[0] = 0, t[-2] becomes -2, while a doubled end knot is simply
// repeated again. Degree 1 has no second knot outside the domain to take a spacing from and copies
// the end knot.
void extraKnots(double* t, int n, int m)
{
    if (m == 1) {
        t[-1] = t[0];
        t[n + 1] = t[n];
    } else {
        t[-m] = t[1 - m] - (t[2 - m] - t[1 - m]);
        t[n + m] = t[n + m - 1] + (t[n + m - 1] - t[n + m - 2]);
    }
}

// Turns a pole flag word (1 for the low end, 2 for the high end) into the number of flagged ends:
// 0, 1, 1 and 2 for the values 0 to 3.
int bits(int f) { return (f & 1) + ((f >> 1) & 1); }

} // namespace

// ---- Evaluation contexts ----

nuxCompactSurfaceEval::nuxCompactSurfaceEval()
    : forwardU(true), forwardV(true), uDegree(0), vDegree(0), capacity(0), dim(0), stride(0), rational(false),
      u(0.0), v(0.0), uSpan(0), vSpan(0), buffer(nullptr), uKnotCentre(nullptr), vKnotCentre(nullptr),
      gridData(nullptr), rows(nullptr), rowStride(0), pointStride(4)
{
}

// The knot centres, gridData and the row pointers all point into buffer, so these two arrays are
// all there is to free.
nuxCompactSurfaceEval::~nuxCompactSurfaceEval()
{
    delete[] buffer;
    delete[] rows;
}

// Grows the workspace to k knots-per-side and k rows of k points; it never shrinks. Growing throws
// the old contents away and moves the knot centres and rows, so it has to happen before anything
// is loaded.
void nuxCompactSurfaceEval::resize(int k)
{
    if (capacity >= k)
        return;
    delete[] buffer;
    delete[] rows;
    // The block is 4k doubles for two knot windows of 2k each, then k rows of k points with four
    // slots per point. For k = 4 that is 80 doubles: the u window starts at 0, the v window at 8
    // and the grid at 16, with rows 16 apart.
    buffer = new double[static_cast<size_t>(4 * k) * static_cast<size_t>(k + 1)];
    rows = new double*[static_cast<size_t>(k)];
    capacity = k;
    // Each centre sits k - 1 places into its window, so the indices -degree to degree + 1 stay
    // inside it for degrees up to k - 1.
    uKnotCentre = buffer + k - 1;
    vKnotCentre = buffer + 3 * k - 1;
    gridData = buffer + 4 * k;
    rowStride = 4 * k;
    pointStride = 4;
    for (int r = 0; r < k; ++r)
        rows[r] = gridData + rowStride * r;
}

// Prepares the context for one combination of degrees, dimension and stride. A stride larger than
// the dimension means that each point carries its weight as one more value, and this is what turns
// on the division at the end of doEvaluation.
void nuxCompactSurfaceEval::setup(int mu, int mv, int d, int s)
{
    resize(std::max(mu, mv) + 1);
    uDegree = mu;
    vDegree = mv;
    dim = d;
    stride = s;
    rational = d < s;
    // The spans are search hints for the next evaluation. They are cleared here, so a caller that
    // wants to keep them must save them across the call, as fitContext does.
    uSpan = vSpan = 0;
}

namespace {

// The tensor-product steps on the loaded grid: de Boor in u over whole
// rows, de Boor in v within the rows needed, then the u and v derivative
// differences. S is the number of values per point (0: given at run time);
// MU, MV fix the degrees for the unrolled kernels (0: given at run time).
template <int S, int MU, int MV>
void evalGrid(nuxCompactSurfaceEval& c, int N)
{
    // A template argument of zero falls back to the run-time value, so one body serves both the
    // unrolled kernels and the general case.
    const int mu = MU ? MU : c.uDegree;
    const int mv = MV ? MV : c.vDegree;
    const int s = S ? S : c.stride;
    const double eps = NUX_tol_knot2;
    double** R = c.rows;
    const double* wu = c.uKnotCentre;
    const double* wv = c.vKnotCentre;
    const double u = c.u, v = c.v;
    // Derivatives beyond the degree in a direction vanish, so the difference steps stop at the
    // degree and the remaining entries are set to zero further down.
    const int Nu = std::min(mu, N), Nv = std::min(mv, N);

    // Works in place with l rising, so R[l + 1] still holds the previous level when R[l] is
    // formed. Row 0 ends as the point on the curve, and row l stays at level mu - l, which is just
    // what the derivative step needs. The knots read are wu[1 - mu] to wu[mu]; the outermost ones
    // take no part.
    for (int r = 1; r <= mu; ++r)
        for (int l = 0; l <= mu - r; ++l) {
            const double lo = wu[l - mu + r], hi = wu[l + 1];
            // A knot interval of no length would divide by zero. Choosing a = 1 then takes the
            // upper point unchanged.
            const double a = std::fabs(hi - lo) < eps ? 1.0 : (u - lo) / (hi - lo);
            const double b = 1.0 - a;
            double* x = R[l];
            const double* y = R[l + 1];
            for (int p = 0; p <= mv; ++p)
                for (int q = 0; q < s; ++q)
                    x[4 * p + q] = b * x[4 * p + q] + a * y[4 * p + q];
        }
    // Rows above Nu have done their work in the u pass and feed no result, so the v pass leaves
    // them out. Within a row, column cc ends at level mv - cc, the same pattern as for the rows in
    // u.
    for (int r = 1; r <= mv; ++r)
        for (int cc = 0; cc <= mv - r; ++cc) {
            const double lo = wv[cc - mv + r], hi = wv[cc + 1];
            const double a = std::fabs(hi - lo) < eps ? 1.0 : (v - lo) / (hi - lo);
            const double b = 1.0 - a;
            for (int row = 0; row <= Nu; ++row) {
                double* x = R[row] + 4 * cc;
                for (int q = 0; q < s; ++q)
                    x[q] = b * x[q] + a * x[4 + q];
            }
        }
    // Builds the u derivatives from the levels left by de Boor. Degree 1, knots 0 and 2, u = 0.5:
    // row 0 is 0.75 P0 + 0.25 P1, x = 1.5 and f = 1 / 1.5, so row 1 becomes 0.75 (P1 - P0) / 1.5 =
    // 0.5 (P1 - P0). Row l falls from Nu so that row l - 1 is still of order o - 1 when it is
    // subtracted.
    for (int o = 1; o <= Nu; ++o)
        for (int l = Nu; l >= o; --l) {
            // The window is loaded from the end of the span nearer to u, so for a span of some
            // length this distance is at least half of it. In a mirrored window x is negative,
            // which gives the derivative its right sign without a special case.
            const double x = wu[l - o + 1] - u;
            const double f = std::fabs(x) < eps ? 0.0 : (mu - o + 1) / x;
            // Only derivatives of total order up to N are delivered, so row l needs no columns
            // beyond N - l.
            const int pmax = std::min(mv, N - l);
            double* y = R[l];
            const double* z = R[l - 1];
            for (int p = 0; p <= pmax; ++p)
                for (int q = 0; q < s; ++q)
                    y[4 * p + q] = f * (y[4 * p + q] - z[4 * p + q]);
        }
    // Rows beyond the u degree were not loaded and hold leftovers from earlier work, yet
    // loadResult reads them when N exceeds the degree.
    for (int l = mu + 1; l <= N; ++l)
        for (int p = 0; p <= N - l; ++p)
            for (int q = 0; q < s; ++q)
                R[l][4 * p + q] = 0.0;
    // The same differences across the columns, applied to rows that already hold u derivatives,
    // which yields the mixed ones. Row and column together stay within N, so each value read was
    // prepared by the u step.
    for (int o = 1; o <= Nv; ++o)
        for (int cc = Nv; cc >= o; --cc) {
            const double x = wv[cc - o + 1] - v;
            const double f = std::fabs(x) < eps ? 0.0 : (mv - o + 1) / x;
            const int rmax = std::min(mu, N - cc);
            for (int row = 0; row <= rmax; ++row) {
                double* y = R[row] + 4 * cc;
                for (int q = 0; q < s; ++q)
                    y[q] = f * (y[q] - y[q - 4]);
            }
        }
    // The counterpart for columns beyond the v degree, including those in rows that are themselves
    // beyond the u degree.
    for (int p = mv + 1; p <= N; ++p)
        for (int row = 0; row <= N - p; ++row)
            for (int q = 0; q < s; ++q)
                R[row][4 * p + q] = 0.0;
}

} // namespace

// Turns derivatives of the weighted point into derivatives of the surface point by the quotient
// rule. Order (1,0) is (A_u - w_u S) / w: with A_u = 5, w_u = 1, S = 2 and w = 3 the result is 1.
// The weight column is left as it is, since later orders still need its derivatives.
void nuxCompactSurfaceEval::createNonRationalDerivatives(int n)
{
    const int M = std::min(n, 4);
    const double w00 = rows[0][dim];
    // A zero weight cannot be divided by, so the homogeneous values are left in the grid.
    if (w00 == 0.0)
        return;
    // Total order rises from 0 and results overwrite the grid, so each lower derivative that a
    // step subtracts has already been divided.
    for (int d = 0; d <= M; ++d)
        for (int l = 0; l <= d; ++l) {
            const int k = d - l;
            double* A = rows[k] + 4 * l;
            for (int a = 0; a <= k; ++a)
                for (int b = 0; b <= l; ++b) {
                    // The term with both indices zero contains the derivative being solved for, so
                    // it is skipped here and appears as the final division by w00.
                    if (a == 0 && b == 0)
                        continue;
                    const double f = nux_binom(k, a) * nux_binom(l, b) * rows[a][4 * b + dim];
                    const double* S = rows[k - a] + 4 * (l - b);
                    for (int q = 0; q < dim; ++q)
                        A[q] -= f * S[q];
                }
            for (int q = 0; q < dim; ++q)
                A[q] /= w00;
        }
}

// Writes the triangle in the order S, Su, Sv, Suu, Suv, Svv and so on: total order d starts at d
// (d + 1) / 2 and c counts the v derivatives. For d = 2 and c = 1 that is entry 4, taken from row
// 1, column 1. The array needs (n + 1)(n + 2) / 2 entries, and null ones are skipped.
void nuxCompactSurfaceEval::loadResult(int n, double** results)
{
    const size_t bytes = sizeof(double) * static_cast<size_t>(dim);
    for (int d = 0; d <= n; ++d)
        for (int c = 0; c <= d; ++c) {
            double* r = results[d * (d + 1) / 2 + c];
            if (r)
                std::memcpy(r, rows[d - c] + 4 * c, bytes);
        }
}

// Runs on knots and points that loadWorkspace has put in place, and overwrites the grid, so each
// evaluation needs a fresh load. The capacity must exceed n, because derivative rows up to n are
// written even beyond the degree.
void nuxCompactSurfaceEval::doEvaluation(int n, double** results)
{
    if (n < 0)
        n = 0;
    // Frequent combinations of stride and degree get kernels with constant loop bounds; the rest
    // fall through to a fixed stride or to the general form. The choice affects speed, not the
    // formulas.
    if (stride == 3 && uDegree == 3 && vDegree == 3)
        evalGrid<3, 3, 3>(*this, n);
    else if (stride == 3 && uDegree == 5 && vDegree == 5)
        evalGrid<3, 5, 5>(*this, n);
    else if (stride == 4 && uDegree == 2 && vDegree == 2)
        evalGrid<4, 2, 2>(*this, n);
    else if (stride == 3)
        evalGrid<3, 0, 0>(*this, n);
    else if (stride == 4)
        evalGrid<4, 0, 0>(*this, n);
    else
        evalGrid<0, 0, 0>(*this, n);
    if (rational)
        createNonRationalDerivatives(n);
    loadResult(n, results);
}

// Takes a context from the pool, or creates one when the pool has none, and sets it up afresh,
// which clears its span hints. The caller hands it back through returnSurfaceEvalCtx.
nuxCompactSurfaceEval* getSurfaceEvalCtx(int mu, int mv, int d, int s)
{
    nuxCompactSurfaceEval* ctx = surface_pool().take();
    if (!ctx)
        ctx = new nuxCompactSurfaceEval;
    ctx->setup(mu, mv, d, s);
    return ctx;
}

nuxCompactSurfaceEval* getSurfaceEvalCtx(const nuxCompactSurface* s)
{
    if (!s)
        return nullptr;
    // A rational surface whose weights were found equal is evaluated with dim values per point,
    // leaving the weight out, because the stored points are Cartesian. contextStride applies the
    // same rule, so a context from here normally passes fitContext unchanged.
    return getSurfaceEvalCtx(s->uDegree, s->vDegree, s->dim, (!s->rational || s->reallyRational) ? s->dimh : s->dim);
}

nuxCompactSurfaceEval* getSurfaceEvalCtx(const nux_surface* k)
{
    if (!k)
        return nullptr;
    // A surface rational in either direction is evaluated homogeneously.
    const bool rat = k->ratu != 0 || k->ratv != 0;
    return getSurfaceEvalCtx(k->mu, k->mv, k->dim, k->dim + (rat ? 1 : 0));
}

void returnSurfaceEvalCtx(nuxCompactSurfaceEval* ctx)
{
    if (ctx)
        surface_pool().give(ctx);
}

// ---- Construction ----

nuxCompactSurface::nuxCompactSurface()
    : numUSpans(0), numVSpans(0), uDegree(0), vDegree(0), formU(0), formV(0), dim(0), dimh(0), rational(false),
      reallyRational(false), reallyRationalKnown(false), poleU(0), poleV(0), singularitiesKnown(false),
      uMinSingular(false), uMaxSingular(false), vMinSingular(false), vMaxSingular(false), boxValid(false),
      boxMin{0, 0, 0, 0}, boxMax{0, 0, 0, 0}, numUCVs(0), numVCVs(0), rowStride(0), uOrder(0), vOrder(0),
      uFirstKnotIndex(0), numUCVs2(0), vFirstKnotIndex(0), numVCVs2(0), lastUSpan(0), lastVSpan(0),
      block(nullptr), uKnotBase(nullptr), vKnotBase(nullptr), cvs(nullptr)
{
}

// The default constructor runs first, so the release() inside initialize meets a null block rather
// than an unset pointer.
nuxCompactSurface::nuxCompactSurface(int nu, int nv, int mu, int mv, int fu, int fv, int d, bool rat)
    : nuxCompactSurface()
{
    initialize(nu, nv, mu, mv, fu, fv, d, rat);
}

nuxCompactSurface::nuxCompactSurface(const nux_surface* k) : nuxCompactSurface() { fromNUX(k); }

nuxCompactSurface::nuxCompactSurface(const nuxCompactSurface& o) : nuxCompactSurface()
{
    *this = o;
}

nuxCompactSurface::~nuxCompactSurface() { release(); }

// Number of doubles in the block: both knot rows with their extra end knots, then the points. A
// single bicubic span with three coordinates and no weight takes 8 + 8 + 4 * 4 * 3 = 64.
int nuxCompactSurface::blockSize() const
{
    return (numUSpans + 2 * uDegree + 1) + (numVSpans + 2 * vDegree + 1) +
           (numUSpans + uDegree) * (numVSpans + vDegree) * dimh;
}

// The block must go back before the counts are cleared, because its size is worked out from them.
void nuxCompactSurface::release()
{
    if (block)
        nux_dal_dbl(&block, blockSize());
    block = uKnotBase = vKnotBase = cvs = nullptr;
    numUSpans = numVSpans = uDegree = vDegree = formU = formV = dim = dimh = 0;
    rational = reallyRational = reallyRationalKnown = false;
    poleU = poleV = 0;
    singularitiesKnown = uMinSingular = uMaxSingular = vMinSingular = vMaxSingular = boxValid = false;
    numUCVs = numVCVs = rowStride = uOrder = vOrder = uFirstKnotIndex = numUCVs2 = vFirstKnotIndex = numVCVs2 = 0;
    lastUSpan = lastVSpan = 0;
}

// Drops the old contents and lays out an empty surface of the given shape; the caller fills in the
// knots and points. With no spans in a direction the counts are kept but no block is made, which
// is why the other methods test block and not the counts.
void nuxCompactSurface::initialize(int nu, int nv, int mu, int mv, int fu, int fv, int d, bool rat)
{
    release();
    numUSpans = nu;
    numVSpans = nv;
    uDegree = mu;
    vDegree = mv;
    formU = fu;
    formV = fv;
    dim = d;
    rational = rat;
    dimh = d + (rat ? 1 : 0);
    // Weights count as different until setReallyRational has looked at them, so evaluation gives
    // right results before that call too, at a higher cost.
    reallyRational = rat;
    reallyRationalKnown = false;
    numUCVs = numUCVs2 = nu + mu;
    numVCVs = numVCVs2 = nv + mv;
    rowStride = dimh * (nu + mu);
    uOrder = mu + 1;
    vOrder = mv + 1;
    uFirstKnotIndex = -mu;
    vFirstKnotIndex = -mv;
    if (nu > 0 && nv > 0) {
        // The knot bases are shifted by the degree, so index 0 is the start of the domain and
        // numUSpans its end, with valid indices from -mu to nu + mu. For mu = 3 and nu = 1 the
        // base is slot 3 and the last knot, index 4, is slot 7.
        block = nux_al_dbl(blockSize());
        uKnotBase = block + mu;
        vKnotBase = block + (nu + 2 * mu + 1) + mv;
        cvs = block + (nu + 2 * mu + 1) + (nv + 2 * mv + 1);
    }
    lastUSpan = lastVSpan = 0;
}

nuxCompactSurface& nuxCompactSurface::operator=(const nuxCompactSurface& o)
{
    // initialize releases this object's block first, so assigning a surface to itself would
    // destroy the source before it is copied.
    if (this == &o)
        return *this;
    initialize(o.numUSpans, o.numVSpans, o.uDegree, o.vDegree, o.formU, o.formV, o.dim, o.rational);
    reallyRational = o.reallyRational;
    reallyRationalKnown = o.reallyRationalKnown;
    poleU = o.poleU;
    poleV = o.poleV;
    singularitiesKnown = o.singularitiesKnown;
    uMinSingular = o.uMinSingular;
    uMaxSingular = o.uMaxSingular;
    vMinSingular = o.vMinSingular;
    vMaxSingular = o.vMaxSingular;
    boxValid = o.boxValid;
    std::memcpy(boxMin, o.boxMin, sizeof boxMin);
    std::memcpy(boxMax, o.boxMax, sizeof boxMax);
    // Both blocks have the same shape after initialize, so knots and points go across in one copy.
    // The span hints are not taken over and start at zero.
    if (block && o.block)
        std::memcpy(block, o.block, sizeof(double) * static_cast<size_t>(blockSize()));
    return *this;
}

nuxCompactSurface& nuxCompactSurface::operator=(const nux_surface* k)
{
    if (!k)
        release();
    else
        fromNUX(k);
    return *this;
}

// Rebuilds this surface from the kernel's node mesh. A missing mesh, or a span count or degree
// below 1, leaves the surface empty.
void nuxCompactSurface::fromNUX(const nux_surface* k)
{
    if (!k || !k->node0 || k->nu < 1 || k->nv < 1 || k->mu < 1 || k->mv < 1) {
        release();
        return;
    }
    const bool rat = k->ratu == 1 || k->ratv == 1;
    // A negative flag, with neither direction flagged 1, makes the weight an ordinary extra
    // coordinate: a surface of dim 3 is stored as a polynomial one with dim 4. transform and
    // edgeSingularFromPoints recognise that shape by dim == 4 without rational.
    const bool hom = !rat && (k->ratu < 0 || k->ratv < 0);
    const int nu = k->nu, nv = k->nv, mu = k->mu, mv = k->mv;
    initialize(nu, nv, mu, mv, k->formu, k->formv, k->dim + (hom ? 1 : 0), rat);
    // The pole flags are taken over as given, while singularitiesKnown stays false after
    // initialize, so determineSingularities still works them out from the points when asked.
    poleU = k->poleu;
    poleV = k->polev;
    // Knots run from 1 - mu to nu + mu - 1 along the chain, starting at its head. A missing node
    // or knot pointer reads as zero.
    NUX_SNODE* n = first_u(k->node0);
    for (int i = 1 - mu; i <= nu + mu - 1; ++i) {
        uKnotBase[i] = (n && n->u) ? *n->u : 0.0;
        if (n)
            n = n->unext;
    }
    n = first_v(k->node0);
    for (int j = 1 - mv; j <= nv + mv - 1; ++j) {
        vKnotBase[j] = (n && n->v) ? *n->v : 0.0;
        if (n)
            n = n->vnext;
    }
    // Has to follow both knot loops, since the outer knots are derived from the ones just read.
    extraKnots(uKnotBase, nu, mu);
    extraKnots(vKnotBase, nv, mv);
    const size_t bytes = sizeof(double) * static_cast<size_t>(dimh);
    // Points start at node0 itself and not at the head of the chains: vnext leads from row to row
    // and unext along a row. A node without a point gives zeros, so no part of the point array
    // stays unset.
    NUX_SNODE* row = k->node0;
    for (int j = 0; j < nv + mv; ++j) {
        NUX_SNODE* x = row;
        for (int i = 0; i < nu + mu; ++i) {
            if (x && x->Pw)
                std::memcpy(CV(i, j), x->Pw, bytes);
            else
                std::memset(CV(i, j), 0, bytes);
            if (x)
                x = x->unext;
        }
        if (row)
            row = row->vnext;
    }
}

// Builds a new kernel surface that the caller owns and must delete. Returns null for an empty
// surface or when the kernel cannot build one.
nux_surface* nuxCompactSurface::toNUX() const
{
    if (!block)
        return nullptr;
    const int nu = numUSpans, nv = numVSpans, mu = uDegree, mv = vDegree;
    nux_surface* k = nux_bld_srf(dim, 0, mu, mv, nu, nv, rational ? 1 : 0, rational ? 1 : 0, formU, formV);
    if (!k)
        return nullptr;
    // Refreshes the flags from the points, so the poles handed over match the geometry even when
    // nobody has asked for them before.
    determineSingularities();
    k->poleu = poleU;
    k->polev = poleV;
    NUX_SNODE* corner = first_v(first_u(k->node0));
    // One knot value is allocated per column and its address stored in each node of that column,
    // so the nodes share a single double. The v knots are shared along rows in the same way.
    int i = 1 - mu;
    for (NUX_SNODE* c = corner; c && i <= nu + mu - 1; c = c->unext, ++i) {
        double* t = nux_al_dbl(1);
        *t = uKnotBase[i];
        for (NUX_SNODE* x = c; x; x = x->vnext)
            x->u = t;
    }
    int j = 1 - mv;
    for (NUX_SNODE* r = corner; r && j <= nv + mv - 1; r = r->vnext, ++j) {
        double* t = nux_al_dbl(1);
        *t = vKnotBase[j];
        for (NUX_SNODE* x = r; x; x = x->unext)
            x->v = t;
    }
    const size_t bytes = sizeof(double) * static_cast<size_t>(dimh);
    NUX_SNODE* row = k->node0;
    for (int jj = 0; jj < nv + mv && row; ++jj, row = row->vnext) {
        NUX_SNODE* x = row;
        for (int ii = 0; ii < nu + mu && x; ++ii, x = x->unext)
            if (x->Pw)
                std::memcpy(x->Pw, CV(ii, jj), bytes);
    }
    NUXI_joinKnotPointersInU(k);
    NUXI_joinKnotPointersInV(k);
    NUXI_removeOverMultipleKnotsInU(k);
    NUXI_removeOverMultipleKnotsInV(k);
    return k;
}

// Reads the knots directly, so the surface must have a block; callers test that first.
void nuxCompactSurface::getUDomain(double& lo, double& hi) const
{
    lo = uKnotBase[0];
    hi = uKnotBase[numUSpans];
}

void nuxCompactSurface::getVDomain(double& lo, double& hi) const
{
    lo = vKnotBase[0];
    hi = vKnotBase[numVSpans];
}

// Box of the control points over at most four coordinates, computed once and kept. With positive
// weights it encloses the surface, though usually not tightly. Either output may be null, and an
// empty surface leaves both untouched.
void nuxCompactSurface::getBoundingBox(double* min, double* max) const
{
    if (!block)
        return;
    const int d = std::min(dim, 4);
    // The flag is tested without the lock for the common case and again under it, because another
    // thread may have finished the box in between.
    if (!detail::published(boxValid)) {
        std::lock_guard<std::mutex> held(detail::lazyGuard());
        if (!boxValid) {
            for (int q = 0; q < d; ++q) {
                boxMin[q] = 1e200;
                boxMax[q] = -1e200;
            }
            for (int j = 0; j < getNumVCVs(); ++j)
                for (int i = 0; i < getNumUCVs(); ++i) {
                    const double* p = CV(i, j);
                    for (int q = 0; q < d; ++q) {
                        boxMin[q] = std::min(boxMin[q], p[q]);
                        boxMax[q] = std::max(boxMax[q], p[q]);
                    }
                }
            // Raised once the box is complete, so a reader that finds the flag set does not meet a
            // partly built box.
            detail::publish(boxValid);
        }
    }
    for (int q = 0; q < d; ++q) {
        if (min)
            min[q] = boxMin[q];
        if (max)
            max[q] = boxMax[q];
    }
}

// Call this after changing points, weights or knots: it drops the box, the poles and the verdict
// on the weights. These are plain writes, so no other thread may be using the surface at that
// moment.
void nuxCompactSurface::modified()
{
    reallyRational = rational;
    reallyRationalKnown = false;
    boxValid = false;
    poleU = poleV = 0;
    singularitiesKnown = false;
}

// Decides whether the weights really vary. The verdict is kept until modified() is called, so the
// tolerance of a later call has no effect before then.
void nuxCompactSurface::setReallyRational(double tol) const
{
    if (detail::published(reallyRationalKnown))
        return;
    bool really = false;
    if (rational && block) {
        const double w0 = CV(0, 0)[dim];
        for (int j = 0; j < getNumVCVs() && !really; ++j)
            for (int i = 0; i < getNumUCVs() && !really; ++i)
                really = !(std::fabs(CV(i, j)[dim] - w0) < tol);
    }
    // The scan runs without the lock since it only reads points. Two threads may both do it, and
    // the first to get here stores its answer.
    std::lock_guard<std::mutex> held(detail::lazyGuard());
    if (reallyRationalKnown)
        return;
    detail::writeWhole(reallyRational, really);
    detail::publish(reallyRationalKnown);
}

// Counts how many knots coincide exactly with the end knot of an edge, working outwards. Edges are
// 0 for v low, 1 for u high, 2 for v high and 3 for u low. The extra outermost knot is not looked
// at, so the result is at most the degree: a clamped cubic end gives 1 + 2 = 3. An empty surface
// or an unknown edge gives 0.
int nuxCompactSurface::edgeMultiKnots(int edge) const
{
    if (!block || edge < 0 || edge > 3)
        return 0;
    int k = 1;
    switch (edge) {
    case 3:
        for (int q = 1; q <= uDegree - 1; ++q)
            k += uKnotBase[-q] == uKnotBase[0];
        break;
    case 1:
        for (int q = 1; q <= uDegree - 1; ++q)
            k += uKnotBase[numUSpans + q] == uKnotBase[numUSpans];
        break;
    case 0:
        for (int q = 1; q <= vDegree - 1; ++q)
            k += vKnotBase[-q] == vKnotBase[0];
        break;
    default:
        for (int q = 1; q <= vDegree - 1; ++q)
            k += vKnotBase[numVSpans + q] == vKnotBase[numVSpans];
        break;
    }
    return k;
}

// Answers from the stored flags once they are known; before that it works out the one edge asked
// for and stores nothing.
bool nuxCompactSurface::edgeIsSingular(int edge) const
{
    if (detail::published(singularitiesKnown)) {
        switch (edge) {
        case 0:
            return vMinSingular;
        case 1:
            return uMaxSingular;
        case 2:
            return vMaxSingular;
        default:
            return uMinSingular;
        }
    }
    return edgeSingularFromPoints(edge);
}

// An edge is singular when its whole row or column of control points falls together, measured
// against the size of the surface.
bool nuxCompactSurface::edgeSingularFromPoints(int edge) const
{
    if (!block || edge < 0 || edge > 3)
        return false;
    const int across = (edge == 0 || edge == 2) ? vDegree : uDegree;
    // Without full multiplicity at the end knot the surface does not run through its outer control
    // points, so their coincidence would say nothing about the edge.
    if (edgeMultiKnots(edge) < across)
        return false;
    const int d = std::min(dim, 3);
    const bool homogeneous = dim == 4 && !rational;
    auto point = [&](int i, int j, double* out) {
        const double* p = CV(i, j);
        for (int q = 0; q < d; ++q)
            out[q] = p[q];
        // Points that carry their weight as a fourth coordinate are divided by it before
        // comparison; with a zero weight the plain coordinates are used.
        if (homogeneous && p[3] != 0.0)
            for (int q = 0; q < d; ++q)
                out[q] /= p[3];
    };
    double mn[3] = {1e200, 1e200, 1e200}, mx[3] = {-1e200, -1e200, -1e200};
    for (int j = 0; j < getNumVCVs(); ++j)
        for (int i = 0; i < getNumUCVs(); ++i) {
            double p[3] = {0, 0, 0};
            point(i, j, p);
            for (int q = 0; q < d; ++q) {
                mn[q] = std::min(mn[q], p[q]);
                mx[q] = std::max(mx[q], p[q]);
            }
        }
    double diag2 = 0.0;
    for (int q = 0; q < d; ++q)
        diag2 += (mx[q] - mn[q]) * (mx[q] - mn[q]);
    const bool alongU = edge == 0 || edge == 2;
    const int count = alongU ? getNumUCVs() : getNumVCVs();
    const int fixed = edge == 0 ? 0 : edge == 2 ? getNumVCVs() - 1 : edge == 1 ? getNumUCVs() - 1 : 0;
    double p0[3] = {0, 0, 0};
    point(alongU ? 0 : fixed, alongU ? fixed : 0, p0);
    for (int k = 1; k < count; ++k) {
        double p[3] = {0, 0, 0};
        point(alongU ? k : fixed, alongU ? fixed : k, p);
        double s = 0.0;
        for (int q = 0; q < d; ++q)
            s += (p[q] - p0[q]) * (p[q] - p0[q]);
        // Both sides are squared, so the test scales with the surface. If all points coincide the
        // diagonal is zero and the edge still passes, and a coordinate that is not a number makes
        // it fail.
        if (!(s <= NUX_tol_mach * diag2))
            return false;
    }
    return true;
}

// Found again from the points every call; written only when something
// differs, so threads that read the poles of a settled surface never race
// with a call that finds them the same.
void nuxCompactSurface::determineSingularities() const
{
    const bool vMin = edgeSingularFromPoints(0), uMax = edgeSingularFromPoints(1),
               vMax = edgeSingularFromPoints(2), uMin = edgeSingularFromPoints(3);
    // Bit 1 stands for the low end and bit 2 for the high end, so 3 means that both edges
    // collapse.
    const int pu = (uMin ? 1 : 0) | (uMax ? 2 : 0), pv = (vMin ? 1 : 0) | (vMax ? 2 : 0);
    std::lock_guard<std::mutex> held(detail::lazyGuard());
    if (singularitiesKnown && vMinSingular == vMin && uMaxSingular == uMax && vMaxSingular == vMax &&
        uMinSingular == uMin && poleU == pu && poleV == pv)
        return;
    // The flag is lowered while the fields change and raised after the last of them is written.
    singularitiesKnown = false;
    vMinSingular = vMin;
    uMaxSingular = uMax;
    vMaxSingular = vMax;
    uMinSingular = uMin;
    poleU = pu;
    poleV = pv;
    detail::publish(singularitiesKnown);
}

bool nuxCompactSurface::knowsSingularities() const { return detail::published(singularitiesKnown); }

// True when the parameter lies on a collapsed edge. One coordinate decides it, since on such an
// edge the other parameter does not move the point. The first call works out the poles if they are
// not known yet.
bool nuxCompactSurface::atPole(double u, double v) const
{
    if (!block)
        return false;
    if (!knowsSingularities())
        determineSingularities();
    const double t = NUX_tol_knot;
    if (uMinSingular && std::fabs(u - uKnotBase[0]) < t)
        return true;
    if (uMaxSingular && std::fabs(u - uKnotBase[numUSpans]) < t)
        return true;
    if (vMinSingular && std::fabs(v - vKnotBase[0]) < t)
        return true;
    if (vMaxSingular && std::fabs(v - vKnotBase[numVSpans]) < t)
        return true;
    return false;
}

// Form 0 has no seam; otherwise both ends of the domain are the seam. The parameter is compared as
// given, so a value one period further on is not recognised unless the caller wraps it first.
bool nuxCompactSurface::onUSeam(double u) const
{
    if (!block || formU == 0)
        return false;
    return std::fabs(u - uKnotBase[0]) < NUX_tol_knot || std::fabs(u - uKnotBase[numUSpans]) < NUX_tol_knot;
}

bool nuxCompactSurface::onVSeam(double v) const
{
    if (!block || formV == 0)
        return false;
    return std::fabs(v - vKnotBase[0]) < NUX_tol_knot || std::fabs(v - vKnotBase[numVSpans]) < NUX_tol_knot;
}

int nuxCompactSurface::getSizeInBytes() const
{
    const int own = static_cast<int>(sizeof(nuxCompactSurface));
    if (!block)
        return own;
    return own + 8 * blockSize();
}

// Sends the listing line by line to the callback, including the extra knots at both ends. The
// rational state shown is the stored one; printing does not trigger the weight check.
void nuxCompactSurface::print(void (*line)(const char*)) const
{
    char buf[512];
    auto out = [&](const char* fmt, auto... args) {
        std::snprintf(buf, sizeof buf, fmt, args...);
        line(buf);
    };
    line("--------------------");
    out("nuxCompactSurface: mu mv: %d %d", uDegree, vDegree);
    out("                  nu nv: %d %d", numUSpans, numVSpans);
    out("                  formu, formv: %d %d", formU, formV);
    out("                  poleu, polev: %d %d", poleU, poleV);
    out("                  dim dimh: %d %d", dim, dimh);
    out("                  input rat: %d really rat: %d", rational ? 1 : 0, reallyRational ? 1 : 0);
    line("U-knots: ");
    if (block)
        for (int i = -uDegree; i <= numUSpans + uDegree; ++i)
            out("       : %f", uKnotBase[i]);
    line("V-knots: ");
    if (block)
        for (int j = -vDegree; j <= numVSpans + vDegree; ++j)
            out("       : %f", vKnotBase[j]);
    line("CVs:");
    if (block)
        for (int i = 0; i < getNumUCVs(); ++i)
            for (int j = 0; j < getNumVCVs(); ++j) {
                const double* p = CV(i, j);
                // Surfaces with fewer than three values per point print zeros in the missing
                // columns instead of reading into the next point.
                const double p3 = dimh > 3 ? p[3] : 0.0;
                const double p1 = dimh > 1 ? p[1] : 0.0, p2 = dimh > 2 ? p[2] : 0.0;
                if (dimh == 4)
                    out("  cv %3d %3d: %f %f %f %f", i, j, p[0], p1, p2, p3);
                else
                    out("  cv %3d %3d: %f %f %f", i, j, p[0], p1, p2);
            }
}

void nuxCompactSurface::print(FILE* file) const { detail::printToFile(*this, file); }

// ---- Evaluation ----

int nuxCompactSurface::findInterval(double& t, bool side, int n, int f, double lo, double hi,
                                    const double* const k, int hint) const
{
    // t is passed by reference: for a periodic direction the caller goes on with the wrapped
    // value, which must match the span returned here.
    if (f > 0)
        periodicWrap(t, lo, hi);
    const int i = detail::spanAtOrBelow(k, n, t, hint);
    if (side)
        return i;
    // On a knot, the limit from below belongs to the span before it. A parameter just under a knot
    // is already in that span, so testing the lower knot is enough, with a tolerance scaled by the
    // domain.
    if (std::fabs(k[i] - t) < (hi - lo) * NUX_tol_knot) {
        if (i > 0) {
            int j = i - 1;
            // Steps over spans of no length. With knots 0, 1, 1, 2 and t = 1 in span 2, span 1 is
            // empty and the result is span 0.
            while (j > 0 && !(k[j + 1] > k[j]))
                --j;
            return j;
        }
        // At the start of a periodic domain the span below is the last one, reached by moving t up
        // one period so that it still lies in that span. An open direction has nothing below and
        // stays in its first span.
        if (f > 0) {
            t = t + (hi - lo);
            return n - 1;
        }
    }
    return i;
}

int nuxCompactSurface::contextStride() const
{
    return (!rational || detail::readWhole(reallyRational)) ? dimh : dim;
}

void nuxCompactSurface::loadWorkspace(double u, double v, bool sideU, bool sideV, nuxCompactSurfaceEval* ctx) const
{
    const int mu = uDegree, mv = vDegree;
    const int i = findInterval(u, sideU, numUSpans, formU, uKnotBase[0], uKnotBase[numUSpans], uKnotBase, ctx->uSpan);
    const int j = findInterval(v, sideV, numVSpans, formV, vKnotBase[0], vKnotBase[numVSpans], vKnotBase, ctx->vSpan);
    // Whether u lies nearer to the lower knot. If not, knots and points are loaded in reverse,
    // which keeps the divisors of the derivative step large: in the span 0 to 1 with u = 0.9 the
    // divisor is -0.9 instead of 0.1.
    const bool fu = (u - uKnotBase[i] <= uKnotBase[i + 1] - u);
    const bool fv = (v - vKnotBase[j] <= vKnotBase[j + 1] - v);
    double* wu = ctx->uKnotCentre;
    double* wv = ctx->vKnotCentre;
    // After loading, index 0 is the span knot nearer to u and index 1 the farther one, whichever
    // direction was chosen, so the kernel needs no knowledge of the mirroring.
    if (fu)
        for (int q = -mu; q <= mu + 1; ++q)
            wu[q] = uKnotBase[i + q];
    else
        for (int q = -mu; q <= mu + 1; ++q)
            wu[q] = uKnotBase[i + 1 - q];
    if (fv)
        for (int q = -mv; q <= mv + 1; ++q)
            wv[q] = vKnotBase[j + q];
    else
        for (int q = -mv; q <= mv + 1; ++q)
            wv[q] = vKnotBase[j + 1 - q];
    // Points are stored Cartesian with the weight beside them, while the kernel blends linearly,
    // so coordinates are multiplied by the weight here and divided again after the evaluation.
    // This writes dim + 1 values, for which fitContext has chosen the stride.
    const bool hom = reallyRational;
    const int s = ctx->stride;
    const int d = dim;
    for (int r = 0; r <= mu; ++r) {
        // Span i is shaped by the points i to i + mu; a mirrored load takes the same points from
        // the far end, to match the reversed knots.
        const int ci = fu ? i + r : i + mu - r;
        double* row = ctx->rows[r];
        for (int c = 0; c <= mv; ++c) {
            const double* p = CV(ci, fv ? j + c : j + mv - c);
            double* g = row + 4 * c;
            if (hom) {
                const double w = p[d];
                for (int q = 0; q < d; ++q)
                    g[q] = w * p[q];
                g[d] = w;
            } else if (s == 3) {
                g[0] = p[0];
                g[1] = p[1];
                g[2] = p[2];
            } else {
                for (int q = 0; q < s; ++q)
                    g[q] = p[q];
            }
        }
    }
    // The parameters are stored as findInterval left them, wrapped if periodic, and the spans
    // become the hints for the next call.
    ctx->u = u;
    ctx->v = v;
    ctx->uSpan = i;
    ctx->vSpan = j;
    ctx->forwardU = fu;
    ctx->forwardV = fv;
}

// Makes a caller's context fit this surface and the wanted order. It must run before loading,
// because a resize discards the knots and the grid.
void nuxCompactSurface::fitContext(nuxCompactSurfaceEval* ctx, int n) const
{
    const int s = contextStride();
    if (ctx->uDegree != uDegree || ctx->vDegree != vDegree || ctx->dim != dim || ctx->stride != s ||
        ctx->capacity < std::max(uDegree, vDegree) + 1) {
        // setup clears the spans, so the caller's hints are carried across it.
        const int hu = ctx->uSpan, hv = ctx->vSpan;
        ctx->setup(uDegree, vDegree, dim, s);
        ctx->uSpan = hu;
        ctx->vSpan = hv;
    }
    // Derivative rows run up to n even when n exceeds the degree: a bicubic at order 5 needs 6
    // rows, where its degree alone asks for 4.
    if (n >= ctx->capacity)
        ctx->resize(n + 1);
}

namespace {

// The grid kernel's steps for the common degrees and orders up to two on a
// grid held in local arrays: the compiler sees every bound and no two rows
// that might overlap. S values per point (4: homogeneous, converted after).
template <int S, int MU, int MV, int N>
void evalLocal(const double* wu, const double* wv, double u, double v, double (&G)[MU + 1][MV + 1][S], int dim,
               double** results)
{
    const double eps = NUX_tol_knot2;
    // The scheme is that of evalGrid, with the point index (u, v) as the first two array indices.
    // The instances in use have degrees of at least 2 and N up to 2, so no derivative lies beyond
    // the degree and no zero filling is needed.
    const int Nu = std::min(MU, N), Nv = std::min(MV, N);
    for (int r = 1; r <= MU; ++r)
        for (int l = 0; l <= MU - r; ++l) {
            const double lo = wu[l - MU + r], hi = wu[l + 1];
            const double a = std::fabs(hi - lo) < eps ? 1.0 : (u - lo) / (hi - lo);
            const double b = 1.0 - a;
            for (int p = 0; p <= MV; ++p)
                for (int q = 0; q < S; ++q)
                    G[l][p][q] = b * G[l][p][q] + a * G[l + 1][p][q];
        }
    for (int r = 1; r <= MV; ++r)
        for (int c = 0; c <= MV - r; ++c) {
            const double lo = wv[c - MV + r], hi = wv[c + 1];
            const double a = std::fabs(hi - lo) < eps ? 1.0 : (v - lo) / (hi - lo);
            const double b = 1.0 - a;
            for (int row = 0; row <= Nu; ++row)
                for (int q = 0; q < S; ++q)
                    G[row][c][q] = b * G[row][c][q] + a * G[row][c + 1][q];
        }
    // Falling l keeps the row below at the previous order until it has been used, just as in the
    // general kernel.
    for (int o = 1; o <= Nu; ++o)
        for (int l = Nu; l >= o; --l) {
            const double x = wu[l - o + 1] - u;
            const double f = std::fabs(x) < eps ? 0.0 : (MU - o + 1) / x;
            const int pmax = std::min(MV, N - l);
            for (int p = 0; p <= pmax; ++p)
                for (int q = 0; q < S; ++q)
                    G[l][p][q] = f * (G[l][p][q] - G[l - 1][p][q]);
        }
    for (int o = 1; o <= Nv; ++o)
        for (int c = Nv; c >= o; --c) {
            const double x = wv[c - o + 1] - v;
            const double f = std::fabs(x) < eps ? 0.0 : (MV - o + 1) / x;
            const int rmax = std::min(MU, N - c);
            for (int row = 0; row <= rmax; ++row)
                for (int q = 0; q < S; ++q)
                    G[row][c][q] = f * (G[row][c][q] - G[row][c - 1][q]);
        }
    // Orders up to two here: the binomial coefficients fit a small table.
    if (S > dim && G[0][0][dim] != 0.0) {
        // The quotient rule again, with rising order so that the lower derivatives are divided
        // already. For Suu it gives (A_uu - 2 w_u Su - w_uu S) / w, the 2 being C[2][1].
        const double w00 = G[0][0][dim];
        for (int d = 0; d <= N; ++d)
            for (int l = 0; l <= d; ++l) {
                const int k = d - l;
                for (int a = 0; a <= k; ++a)
                    for (int b = 0; b <= l; ++b) {
                        if (a == 0 && b == 0)
                            continue;
                        static constexpr double C[3][3] = {{1, 0, 0}, {1, 1, 0}, {1, 2, 1}};
                        const double f = C[k][a] * C[l][b] * G[a][b][dim];
                        for (int q = 0; q < dim; ++q)
                            G[k][l][q] -= f * G[k - a][l - b][q];
                    }
                for (int q = 0; q < dim; ++q)
                    G[k][l][q] /= w00;
            }
    }
    for (int d = 0; d <= N; ++d)
        for (int c = 0; c <= d; ++c)
            if (double* r = results[d * (d + 1) / 2 + c])
                for (int q = 0; q < dim; ++q)
                    r[q] = G[d - c][c][q];
}

} // namespace

// Does the work of loadWorkspace and doEvaluation in one go on stack arrays. The caller must have
// matched the degrees and the stride to the template arguments, since nothing here checks them.
// The context supplies the span hints and receives the new ones; its own knots and grid stay
// untouched.
template <int S, int MU, int MV>
void nuxCompactSurface::evalFixed(nuxCompactSurfaceEval* ctx, double u, double v, bool sideU, bool sideV,
                                  double** results, int n) const
{
    const int i = findInterval(u, sideU, numUSpans, formU, uKnotBase[0], uKnotBase[numUSpans], uKnotBase, ctx->uSpan);
    const int j = findInterval(v, sideV, numVSpans, formV, vKnotBase[0], vKnotBase[numVSpans], vKnotBase, ctx->vSpan);
    const bool fu = (u - uKnotBase[i] <= uKnotBase[i + 1] - u);
    const bool fv = (v - vKnotBase[j] <= vKnotBase[j + 1] - v);
    // Knots and points are read forwards or backwards through a base and a
    // step, so the direction costs no branch per value.
    double wu[2 * MU + 2], wv[2 * MV + 2];
    const double* ku = uKnotBase + (fu ? i : i + 1);
    const double* kv = vKnotBase + (fv ? j : j + 1);
    const int su = fu ? 1 : -1, sv = fv ? 1 : -1;
    // The local windows start at index 0, so they are filled with an offset of the degree and
    // handed on shifted by it, which restores the numbering around the span knot.
    for (int q = -MU; q <= MU + 1; ++q)
        wu[q + MU] = ku[q * su];
    for (int q = -MV; q <= MV + 1; ++q)
        wv[q + MV] = kv[q * sv];
    double G[MU + 1][MV + 1][S];
    const int d = dim;
    // The first point is the one at the near end of the span. du and dv then step along a row and
    // from row to row, negative when mirrored.
    const double* p0 = CV(fu ? i : i + MU, fv ? j : j + MV);
    const int du = su * dimh, dv = sv * rowStride;
    for (int r = 0; r <= MU; ++r) {
        for (int c = 0; c <= MV; ++c) {
            const double* p = p0 + r * du + c * dv;
            // With dim 3 and S = 4 the points carry weights that vary, so they are made
            // homogeneous before blending.
            if (S > d) {
                const double w = p[d];
                for (int q = 0; q < d; ++q)
                    G[r][c][q] = w * p[q];
                G[r][c][d] = w;
            } else {
                for (int q = 0; q < S; ++q)
                    G[r][c][q] = p[q];
            }
        }
    }
    // The order as a constant too: every loop bound is then known.
    if (n == 0)
        evalLocal<S, MU, MV, 0>(wu + MU, wv + MV, u, v, G, d, results);
    else if (n == 1)
        evalLocal<S, MU, MV, 1>(wu + MU, wv + MV, u, v, G, d, results);
    else
        evalLocal<S, MU, MV, 2>(wu + MU, wv + MV, u, v, G, d, results);
    // Leaves the same record as loadWorkspace, so a run of nearby evaluations gets its hints
    // whichever path each call takes.
    ctx->u = u;
    ctx->v = v;
    ctx->uSpan = i;
    ctx->vSpan = j;
    ctx->forwardU = fu;
    ctx->forwardV = fv;
}

// Central evaluation: fits the context, then uses a fixed kernel where one matches, or else loads
// the workspace and runs the general one. Without a block, a context or a result array it returns
// and leaves the results as they were.
void nuxCompactSurface::eval_n(nuxCompactSurfaceEval* ctx, double u, double v, bool sideU, bool sideV,
                               double** results, int n) const
{
    if (!block || !ctx || !results)
        return;
    // Orders above six cannot be delivered.
    if (n > 6)
        n = 6;
    fitContext(ctx, n);
    // The local kernels cover three coordinates and orders up to two. A polynomial surface with
    // four coordinates also has stride 4 but must not be divided by a weight, so it goes the
    // general way.
    if (n <= 2 && dim == 3) {
        const int s = ctx->stride;
        if (s == 3 && uDegree == 3 && vDegree == 3)
            return evalFixed<3, 3, 3>(ctx, u, v, sideU, sideV, results, n);
        if (s == 3 && uDegree == 5 && vDegree == 5)
            return evalFixed<3, 5, 5>(ctx, u, v, sideU, sideV, results, n);
        if (s == 4 && uDegree == 2 && vDegree == 2)
            return evalFixed<4, 2, 2>(ctx, u, v, sideU, sideV, results, n);
        if (s == 4 && uDegree == 3 && vDegree == 3)
            return evalFixed<4, 3, 3>(ctx, u, v, sideU, sideV, results, n);
    }
    loadWorkspace(u, v, sideU, sideV, ctx);
    ctx->doEvaluation(n, results);
}

void nuxCompactSurface::eval_n(double u, double v, bool sideU, bool sideV, double** results, int n) const
{
    if (!block || !results)
        return;
    nuxCompactSurfaceEval* ctx = getSurfaceEvalCtx(this);
    // The pooled context comes with cleared hints, so the surface's own last spans are lent to it
    // and written back afterwards. Threads evaluating the same surface share these two values,
    // hence the whole reads and writes.
    ctx->uSpan = detail::readWhole(lastUSpan);
    ctx->vSpan = detail::readWhole(lastVSpan);
    eval_n(ctx, u, v, sideU, sideV, results, n);
    detail::writeWhole(lastUSpan, ctx->uSpan);
    detail::writeWhole(lastVSpan, ctx->vSpan);
    returnSurfaceEvalCtx(ctx);
}

// Side is true in both directions in these short forms, so at an inner knot the values belong to
// the span above it.
void nuxCompactSurface::eval(double u, double v, double* S) const
{
    double* r[1] = {S};
    eval_n(u, v, true, true, r, 0);
}

// Any of the outputs may be null; the evaluation skips such entries.
void nuxCompactSurface::eval(double u, double v, double* S, double* Su, double* Sv) const
{
    double* r[3] = {S, Su, Sv};
    eval_n(u, v, true, true, r, 1);
}

void nuxCompactSurface::eval(double u, double v, double* S, double* Su, double* Sv, double* Suu, double* Suv,
                             double* Svv) const
{
    double* r[6] = {S, Su, Sv, Suu, Suv, Svv};
    eval_n(u, v, true, true, r, 2);
}

void nuxCompactSurface::eval(nuxCompactSurfaceEval* ctx, double u, double v, double* S) const
{
    double* r[1] = {S};
    eval_n(ctx, u, v, true, true, r, 0);
}

void nuxCompactSurface::eval(nuxCompactSurfaceEval* ctx, double u, double v, double* S, double* Su,
                             double* Sv) const
{
    double* r[3] = {S, Su, Sv};
    eval_n(ctx, u, v, true, true, r, 1);
}

void nuxCompactSurface::eval(nuxCompactSurfaceEval* ctx, double u, double v, double* S, double* Su, double* Sv,
                             double* Suu, double* Suv, double* Svv) const
{
    double* r[6] = {S, Su, Sv, Suu, Suv, Svv};
    eval_n(ctx, u, v, true, true, r, 2);
}

// Returns 0 for the normal from Su x Sv, 1 when it came from second derivatives and -1 when there
// is none. S, Su and Sv are optional and are filled in even if the normal then fails.
int nuxCompactSurface::evalNormal(nuxCompactSurfaceEval* ctx, double u, double v, double* S, double* Su,
                                  double* Sv, double* N) const
{
    if (!block || !ctx || !N)
        return -1;
    // Work in three coordinates at least, so a planar surface has a normal.
    double s[4] = {0, 0, 0, 0}, su[4] = {0, 0, 0, 0}, sv[4] = {0, 0, 0, 0};
    double suu[4] = {0, 0, 0, 0}, suv[4] = {0, 0, 0, 0}, svv[4] = {0, 0, 0, 0};
    double* r1[3] = {s, su, sv};
    eval_n(ctx, u, v, true, true, r1, 1);
    // The local arrays have room for four values, but the caller's receive just dim of them.
    const size_t bytes = sizeof(double) * static_cast<size_t>(dim);
    if (S)
        std::memcpy(S, s, bytes);
    if (Su)
        std::memcpy(Su, su, bytes);
    if (Sv)
        std::memcpy(Sv, sv, bytes);
    int status = 0;
    // At a pole one first derivative vanishes and the cross product says nothing, so the direction
    // is taken from how Su x Sv changes when moving into the domain.
    if (atPole(u, v) || nux_V_AxB_ok(su, sv, N) != 0) {
        double* r2[6] = {s, su, sv, suu, suv, svv};
        eval_n(ctx, u, v, true, true, r2, 2);
        double lo, hi;
        getUDomain(lo, hi);
        // The step direction points inwards: -1 at the high end, otherwise 1. At a pole at the
        // high end of v, with u in the middle, it is (1, -1). Stepping outwards instead would turn
        // the normal round.
        const double fu = (std::fabs(u - lo) > NUX_tol_knot && std::fabs(u - hi) <= NUX_tol_knot) ? -1.0 : 1.0;
        getVDomain(lo, hi);
        const double fv = (std::fabs(v - lo) > NUX_tol_knot && std::fabs(v - hi) <= NUX_tol_knot) ? -1.0 : 1.0;
        double a[3], b[3], c1[3], c2[3];
        for (int q = 0; q < 3; ++q) {
            // The product rule along that direction: the change of Su crossed with Sv, plus Su
            // crossed with the change of Sv.
            a[q] = fu * suu[q] + fv * suv[q];
            b[q] = fu * suv[q] + fv * svv[q];
        }
        nux_V_AxB(a, sv, c1);
        nux_V_AxB(su, b, c2);
        for (int q = 0; q < 3; ++q)
            N[q] = c1[q] + c2[q];
        status = 1;
    }
    const double len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    // Rejects a zero length as well as one that is infinite or not a number. N then holds the raw
    // vector and should not be used.
    if (!(len > 0.0) || !std::isfinite(len))
        return -1;
    for (int q = 0; q < 3; ++q)
        N[q] /= len;
    return status;
}

int nuxCompactSurface::evalNormal(nuxCompactSurfaceEval* ctx, double u, double v, double* N) const
{
    return evalNormal(ctx, u, v, nullptr, nullptr, nullptr, N);
}

int nuxCompactSurface::evalNormal(nuxCompactSurfaceEval* ctx, double u, double v, double* S, double* N) const
{
    return evalNormal(ctx, u, v, S, nullptr, nullptr, N);
}

int nuxCompactSurface::evalNormal(double u, double v, double* S, double* Su, double* Sv, double* N) const
{
    // Tested before a context is taken, so this early return leaves nothing to hand back to the
    // pool.
    if (!block)
        return -1;
    nuxCompactSurfaceEval* ctx = getSurfaceEvalCtx(this);
    ctx->uSpan = detail::readWhole(lastUSpan);
    ctx->vSpan = detail::readWhole(lastVSpan);
    const int r = evalNormal(ctx, u, v, S, Su, Sv, N);
    detail::writeWhole(lastUSpan, ctx->uSpan);
    detail::writeWhole(lastVSpan, ctx->vSpan);
    returnSurfaceEvalCtx(ctx);
    return r;
}

int nuxCompactSurface::evalNormal(double u, double v, double* N) const
{
    return evalNormal(u, v, nullptr, nullptr, nullptr, N);
}

int nuxCompactSurface::evalNormal(double u, double v, double* S, double* N) const
{
    return evalNormal(u, v, S, nullptr, nullptr, N);
}

// ---- Free functions ----

void reparameterise(nuxCompactSurface& s, double uLo, double uHi, double vLo, double vHi)
{
    if (!s.block)
        return;
    // The old domain is read before the loops because they overwrite the very knots that define
    // it.
    double ul, uh, vl, vh;
    s.getUDomain(ul, uh);
    s.getVDomain(vl, vh);
    if (ul == uLo && uh == uHi && vl == vLo && vh == vHi)
        return;
    for (int i = -s.uDegree; i <= s.numUSpans + s.uDegree; ++i) {
        // Maps each knot by its fraction of the old domain, the extra end knots included: going
        // from 0..2 to 10..20, knot 1 has f = 0.5 and becomes 15. This form gives the new ends
        // exactly at f = 0 and f = 1. Equal knots stay equal and no point moves, so the stored box
        // and poles still hold.
        const double f = (s.knotU(i) - ul) / (uh - ul);
        s.knotU(i) = uLo * (1.0 - f) + uHi * f;
    }
    for (int j = -s.vDegree; j <= s.numVSpans + s.vDegree; ++j) {
        const double f = (s.knotV(j) - vl) / (vh - vl);
        s.knotV(j) = vLo * (1.0 - f) + vHi * f;
    }
}

// Raises the degrees by a round trip through the kernel's own surface. A direction that already
// has the wanted degree is left alone; nothing is lowered.
void raiseDegree(nuxCompactSurface& s, int mu, int mv)
{
    if (!s.block || (s.uDegree >= mu && s.vDegree >= mv))
        return;
    nux_surface* k = s.toNUX();
    if (!k)
        return;
    // Each step yields a new surface one degree higher and the previous one is deleted at once. If
    // a step gives null, both loops end.
    while (k && k->mu < mu) {
        nux_surface* up = nux_srf_deg_up_u(k);
        nux_delete(&k);
        k = up;
    }
    while (k && k->mv < mv) {
        nux_surface* up = nux_srf_deg_up_v(k);
        nux_delete(&k);
        k = up;
    }
    // A refused step (too high a degree, too many doubles per point) leaves
    // the surface as it was.
    if (k)
        s.fromNUX(k);
    nux_delete(&k);
}

void transform(nuxCompactSurface& s, const krLinear::AffineMatrix& m)
{
    if (!s.block || s.dim < 3)
        return;
    // The matrix is used with points as row vectors: M[0] to M[8] hold the linear part and M[9] to
    // M[11] the translation. Rational weights need no change, because the points beside them are
    // Cartesian.
    const double* M = m;
    // A polynomial surface of four coordinates carries the weight in the
    // fourth: its translation scales with it.
    const bool homogeneous = s.dim == 4 && !s.rational;
    for (int j = 0; j < s.getNumVCVs(); ++j)
        for (int i = 0; i < s.getNumUCVs(); ++i) {
            double* p = s.CV(i, j);
            // The coordinates are copied out first, since the three results overwrite them one
            // after another.
            const double x = p[0], y = p[1], z = p[2], w = homogeneous ? p[3] : 1.0;
            p[0] = x * M[0] + y * M[3] + z * M[6] + w * M[9];
            p[1] = x * M[1] + y * M[4] + z * M[7] + w * M[10];
            p[2] = x * M[2] + y * M[5] + z * M[8] + w * M[11];
        }
    s.modified();
}

// Counts the spans that have a length, by exact comparison: knots 0, 1, 1, 2 have three spans but
// give 2.
int numNonTrivialUSpans(const nuxCompactSurface& s)
{
    int k = 0;
    for (int i = 1; i <= s.numUSpans; ++i)
        if (s.knotU(i) != s.knotU(i - 1))
            ++k;
    return k;
}

int numNonTrivialVSpans(const nuxCompactSurface& s)
{
    int k = 0;
    for (int j = 1; j <= s.numVSpans; ++j)
        if (s.knotV(j) != s.knotV(j - 1))
            ++k;
    return k;
}

// Box of the (uDegree + 1) by (vDegree + 1) points that shape span (i, j). The caller must pass a
// valid span of a surface with a block. Coordinates that the surface lacks are reported as zero.
void extractSpanBBox(const nuxCompactSurface& s, int i, int j, double* min, double* max)
{
    double mn[3] = {1e200, 1e200, 1e200}, mx[3] = {-1e200, -1e200, -1e200};
    const int d = std::min(s.dim, 3);
    for (int b = j; b <= j + s.vDegree; ++b)
        for (int a = i; a <= i + s.uDegree; ++a) {
            const double* p = s.CV(a, b);
            for (int q = 0; q < d; ++q) {
                mn[q] = std::min(mn[q], p[q]);
                mx[q] = std::max(mx[q], p[q]);
            }
        }
    for (int q = 0; q < 3; ++q) {
        min[q] = q < d ? mn[q] : 0.0;
        max[q] = q < d ? mx[q] : 0.0;
    }
}

// Copies one span into a surface of its own that keeps the parameter range, so both give the same
// point for the same u and v inside it. An invalid span leaves out untouched.
void extractSpan(const nuxCompactSurface& s, int i, int j, nuxCompactSurface& out)
{
    if (!s.block || i < 0 || j < 0 || i >= s.numUSpans || j >= s.numVSpans)
        return;
    const int mu = s.uDegree, mv = s.vDegree;
    // A target that already has the right shape keeps its block, which spares an allocation per
    // span when the same object is used in a loop.
    if (!(out.block && out.uDegree == mu && out.vDegree == mv && out.numUSpans == 1 && out.numVSpans == 1 &&
          out.dimh == s.dimh))
        out.initialize(1, 1, mu, mv, 0, 0, s.dim, s.rational);
    const size_t bytes = sizeof(double) * static_cast<size_t>(s.dimh);
    for (int b = 0; b <= mv; ++b)
        for (int a = 0; a <= mu; ++a)
            std::memcpy(out.CV(a, b), s.CV(i + a, j + b), bytes);
    // For a single span the indices -mu to mu + 1 are the full knot row, extra end knots included.
    for (int q = -mu; q <= mu + 1; ++q)
        out.knotU(q) = s.knotU(i + q);
    for (int q = -mv; q <= mv + 1; ++q)
        out.knotV(q) = s.knotV(j + q);
    // The box, poles and weight verdict in out still describe what it held before.
    out.modified();
}

namespace {

// Length of the control polygon along v at fixed i. For the first and last column this measures
// how far a u edge is from being a point.
double columnLength(const nuxCompactSurface& s, int i)
{
    double l = 0.0;
    const int d = std::min(s.dim, 3);
    for (int j = 1; j < s.getNumVCVs(); ++j)
        l += dist3(s.CV(i, j - 1), s.CV(i, j), d);
    return l;
}

double rowLength(const nuxCompactSurface& s, int j)
{
    double l = 0.0;
    const int d = std::min(s.dim, 3);
    for (int i = 1; i < s.getNumUCVs(); ++i)
        l += dist3(s.CV(i - 1, j), s.CV(i, j), d);
    return l;
}

} // namespace

void isSrfEdgeAlmostPole(const nuxCompactSurface& s, double tol, bool relative, int& pu, int& pv)
{
    // Starts from the poles already recorded, so this can add flags but does not remove any.
    pu = s.poleU;
    pv = s.poleV;
    if (!s.block)
        return;
    const int nu = s.getNumUCVs(), nv = s.getNumVCVs();
    const double eu0 = columnLength(s, 0), eu1 = columnLength(s, nu - 1);
    const double ev0 = rowLength(s, 0), ev1 = rowLength(s, nv - 1);
    // The absolute test applies to directions of form 0; the relative test below does not look at
    // the form.
    if (s.formU == 0) {
        if (tol > eu0)
            pu |= 1;
        if (tol > eu1)
            pu |= 2;
    }
    if (s.formV == 0) {
        if (tol > ev0)
            pv |= 1;
        if (tol > ev1)
            pv |= 2;
    }
    if (relative) {
        const double t = std::max(std::max(eu0, eu1), std::max(ev0, ev1));
        if (nu > 1) {
            // An edge also counts when it is under a thousandth of the longest edge and under a
            // hundredth of its neighbour column. Longest 50, edge 0.01 and neighbour 2 pass both,
            // as 50 > 10 and 2 > 1. The neighbour test leaves out surfaces that are just as thin
            // further in.
            if (t > 1000.0 * eu0 && columnLength(s, 1) > 100.0 * eu0)
                pu |= 1;
            if (t > 1000.0 * eu1 && columnLength(s, nu - 2) > 100.0 * eu1)
                pu |= 2;
        }
        if (nv > 1) {
            if (t > 1000.0 * ev0 && rowLength(s, 1) > 100.0 * ev0)
                pv |= 1;
            if (t > 1000.0 * ev1 && rowLength(s, nv - 2) > 100.0 * ev1)
                pv |= 2;
        }
    }
}

// Draws nearly collapsed edges together into true points. Returns true if anything was changed.
bool adjustSrfEdgeAlmostPoles(nuxCompactSurface& s, double tol)
{
    if (!s.block)
        return false;
    // The comparison below needs flags that match the points, so they are found again first;
    // otherwise an old flag could hide a new pole or invent one.
    s.determineSingularities();
    int pu = 0, pv = 0;
    isSrfEdgeAlmostPole(s, tol, true, pu, pv);
    if (pu == s.poleU && pv == s.poleV)
        return false;
    const int nu = s.getNumUCVs(), nv = s.getNumVCVs();
    const int d = std::min(s.dim, 3);
    if (pu != s.poleU) {
        // The edge moves to the mean of its points. Both means are complete before the first point
        // is overwritten, and weights are left as they are.
        double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 0};
        for (int j = 0; j < nv; ++j)
            for (int q = 0; q < d; ++q) {
                a0[q] += s.CV(0, j)[q] / nv;
                a1[q] += s.CV(nu - 1, j)[q] / nv;
            }
        for (int j = 0; j < nv; ++j)
            for (int q = 0; q < d; ++q) {
                if (pu & 1)
                    s.CV(0, j)[q] = a0[q];
                if (pu & 2)
                    s.CV(nu - 1, j)[q] = a1[q];
            }
        s.poleU = pu;
    }
    if (pv != s.poleV) {
        double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 0};
        for (int i = 0; i < nu; ++i)
            for (int q = 0; q < d; ++q) {
                a0[q] += s.CV(i, 0)[q] / nu;
                a1[q] += s.CV(i, nv - 1)[q] / nu;
            }
        for (int i = 0; i < nu; ++i)
            for (int q = 0; q < d; ++q) {
                if (pv & 1)
                    s.CV(i, 0)[q] = a0[q];
                if (pv & 2)
                    s.CV(i, nv - 1)[q] = a1[q];
            }
        s.poleV = pv;
    }
    // Points have moved, so the stored box no longer fits them.
    s.boxValid = false;
    return true;
}

void findApproximateSurfaceUVLength(const nuxCompactSurface& s, double& lu, double& lv)
{
    lu = lv = 0.0;
    if (!s.block)
        return;
    const int nu = s.getNumUCVs(), nv = s.getNumVCVs();
    for (int j = 0; j < nv; ++j)
        lu += rowLength(s, j);
    for (int i = 0; i < nu; ++i)
        lv += columnLength(s, i);
    const int ru = nv - bits(s.poleU), rv = nu - bits(s.poleV);
    if (ru > 0)
        lu /= ru;
    if (rv > 0)
        lv /= rv;
}

// Finds factors that even out the length per unit of parameter in u and v. One of them stays 1 and
// the other is at least 1: lengths 10 and 10 over ranges 1 and 5 give 10 and 2 per unit, so su = 5
// and sv = 1.
void findGoodSurfaceUVParamScale(const nuxCompactSurface& s, double& su, double& sv)
{
    su = sv = 1.0;
    double lu, lv;
    findApproximateSurfaceUVLength(s, lu, lv);
    // An empty surface has zero lengths and leaves here, before its knots are read. This also
    // keeps the ratios further down from dividing by a length near zero.
    if (std::fabs(lu) < krLinear::epsilonTol || std::fabs(lv) < krLinear::epsilonTol)
        return;
    double a, b;
    s.getUDomain(a, b);
    double du = b - a;
    s.getVDomain(a, b);
    double dv = b - a;
    // A range close to zero is replaced by a small positive one, so that the division stays
    // finite.
    if (std::fabs(du) < 1e-10)
        du = 1e-10;
    if (std::fabs(dv) < 1e-10)
        dv = 1e-10;
    lu /= du;
    lv /= dv;
    if (std::fabs(lu - lv) < krLinear::epsilonTol)
        return;
    if (lu > lv)
        su = lu / lv;
    else
        sv = lv / lu;
}

} // namespace krNUX
