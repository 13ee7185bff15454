// Compact spline: layout, conversion, queries, in-place edits and the
// evaluation through pooled contexts.
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#include <cmath>
#include <cstring>

#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/Classes/nuxInternal.h"
#include "NurbsKernel/Classes/nuxPool.h"

namespace krNUX {

// The mutex is a function-local static, so the language makes its first construction thread-safe.
// All compact splines share it for filling their lazily computed box and weight test.
std::mutex& detail::lazyGuard()
{
    static std::mutex guard;
    return guard;
}

namespace {

double* alloc_doubles(int n) { return n > 0 ? nux_al_dbl(n) : nullptr; }

// The count n must be the one the array was allocated with, because it is handed on to the
// kernel's free routine. The caller's pointer ends up null, so a second call does nothing.
void free_doubles(double*& p, int n)
{
    if (p)
        nux_dal_dbl(&p, n);
    p = nullptr;
}

// One block holds n + 2m + 1 knots, then n + m control points of dimh values, then the box minimum
// and maximum. With n = 3, m = 2, dim = 3, dimh = 4 that is 8 + 20 + 6 = 34 doubles. Pointer
// set-up in initialize and toNonRational relies on this order.
int block_size(int n, int m, int dim, int dimh) { return (n + 2 * m + 1) + (n + m) * dimh + 2 * dim; }

SplinePool& spline_pool()
{
    static SplinePool pool;
    return pool;
}

// node0 carries control point 0 and knot 0. The knots with negative index sit on nodes before it,
// so a walk over all knots has to start at the head of the list.
NUX_CNODE* first_node(const nux_spline* k)
{
    NUX_CNODE* n = k->node0;
    while (n && n->prev)
        n = n->prev;
    return n;
}

} // namespace

// ---- Evaluation contexts ----

nuxCompactSplineEval::nuxCompactSplineEval()
    : forward(true), degree(0), capacity(0), dim(0), stride(0), rational(false), u(0.0), span(0),
      buffer(nullptr), knotCentre(nullptr), rowData(nullptr), rows(nullptr)
{
}

nuxCompactSplineEval::~nuxCompactSplineEval()
{
    delete[] buffer;
    delete[] rows;
}

// A buffer that already has enough rows is kept, as long as dim and stride are the same. Contexts
// reused for a lower degree therefore keep a capacity above degree + 1.
void nuxCompactSplineEval::resize(int nrows, int d, int s)
{
    if (capacity >= nrows && dim == d && stride == s)
        return;
    delete[] buffer;
    delete[] rows;
    // Each row needs stride values plus two knots: the window runs from -m to m + 1, which is 2(m
    // + 1) entries.
    buffer = new double[static_cast<size_t>(nrows) * static_cast<size_t>(s + 2)];
    rows = new double*[static_cast<size_t>(nrows)];
    capacity = nrows;
    dim = d;
    stride = s;
    // With capacity at least m + 1, knotCentre[-m] and knotCentre[m + 1] both fall inside the
    // first 2 * capacity doubles.
    knotCentre = buffer + capacity - 1;
    rowData = buffer + 2 * capacity;
    for (int r = 0; r < capacity; ++r)
        rows[r] = rowData + r * stride;
}

// Rational is read off the sizes: a stride greater than the dimension means each row ends in a
// weight. The span hint goes back to 0, so a caller that wants to keep it must save it first, as
// fitContext does.
void nuxCompactSplineEval::setup(int deg, int d, int s)
{
    resize(deg + 1, d, s);
    degree = deg;
    rational = d < s;
    span = 0;
}

namespace {

// de Boor's triangle and the derivative differences on rows of S values
// (S = 0: the row length is given at run time).
template <int S>
void evalRows(double** R, const double* w, double u, int m, int c, int stride)
{
    const int n = S > 0 ? S : stride;
    const double eps = NUX_tol_mach;
    for (int r = 1; r <= m; ++r)
        for (int j = 0; j <= m - r; ++j) {
            const double lo = w[j - m + r], hi = w[j + 1];
            // Where the two knots coincide the quotient is undefined, so a = 1 takes the upper row
            // unchanged.
            const double a = std::fabs(hi - lo) > eps ? (u - lo) / (hi - lo) : 1.0;
            const double b = 1.0 - a;
            double* x = R[j];
            const double* y = R[j + 1];
            for (int q = 0; q < n; ++q)
                x[q] = b * x[q] + a * y[q];
        }
    for (int o = 1; o <= c; ++o)
        for (int k = c; k >= o; --k) {
            const double x = w[k - o + 1] - u;
            // The divisor is the distance from u to knots on the far side of the window.
            // loadWorkspace turns the window so that the nearest of them is at least half a span
            // away. If the distance still vanishes, the difference is set to zero.
            const double f = std::fabs(x) > eps ? (m - o + 1) / x : 0.0;
            double* p = R[k];
            const double* q0 = R[k - 1];
            for (int q = 0; q < n; ++q)
                p[q] = f * (p[q] - q0[q]);
        }
}

} // namespace

void nuxCompactSplineEval::eval(int c)
{
    // Rows of 2, 3 or 4 values get a loop length fixed at compile time. Other lengths use the
    // run-time stride and give the same results.
    switch (stride) {
    case 2:
        evalRows<2>(rows, knotCentre, u, degree, c, stride);
        break;
    case 3:
        evalRows<3>(rows, knotCentre, u, degree, c, stride);
        break;
    case 4:
        evalRows<4>(rows, knotCentre, u, degree, c, stride);
        break;
    default:
        evalRows<0>(rows, knotCentre, u, degree, c, stride);
        break;
    }
}

// Applies the quotient rule to the weighted rows: each derivative loses the binomial terms of
// weight derivatives times lower point derivatives, then is divided by the weight. With A = 6, w =
// 2, A' = 4, w' = 1 the point is 3 and the first derivative is (4 - 1 * 3) / 2 = 0.5.
void nuxCompactSplineEval::createNonRationalDerivatives(int c)
{
    const double w0 = rows[0][dim];
    // With a zero weight there is nothing to divide by, and the rows stay in weighted form.
    if (w0 == 0.0)
        return;
    const double inv = 1.0 / w0;
    for (int q = 0; q < dim; ++q)
        rows[0][q] *= inv;
    // Orders must rise, because order k uses the finished rows 0 to k - 1. The weight column is
    // left as it was, since later orders still read it.
    for (int k = 1; k <= c; ++k) {
        double* Rk = rows[k];
        for (int j = 1; j <= k; ++j) {
            const double f = nux_binom(k, j) * rows[j][dim];
            const double* Rkj = rows[k - j];
            for (int q = 0; q < dim; ++q)
                Rk[q] -= f * Rkj[q];
        }
        for (int q = 0; q < dim; ++q)
            Rk[q] *= inv;
    }
}

// Null entries in results are skipped, so a caller can ask for a derivative without the point.
// Orders c + 1 to nderiv are filled with zeros.
void nuxCompactSplineEval::loadResult(int nderiv, int c, double** results)
{
    const size_t bytes = sizeof(double) * static_cast<size_t>(dim);
    for (int r = 0; r <= c; ++r)
        if (results[r])
            std::memcpy(results[r], rows[r], bytes);
    for (int r = c + 1; r <= nderiv; ++r)
        if (results[r])
            std::memset(results[r], 0, bytes);
}

// The number of computed orders is held between 0 and the degree, because the triangle has only
// degree + 1 rows. For nderiv = 5 on a cubic, orders 0 to 3 are computed and 4 and 5 are written
// as zeros.
void nuxCompactSplineEval::doEvaluation(int nderiv, double** results)
{
    int c = nderiv < 0 ? 0 : nderiv;
    if (c > degree)
        c = degree;
    eval(c);
    if (rational)
        createNonRationalDerivatives(c);
    loadResult(nderiv, c, results);
}

// Takes a pooled context if there is one and creates one otherwise. The caller hands it back
// through returnSplineEvalCtx.
nuxCompactSplineEval* getSplineEvalCtx(int degree, int dim, int stride)
{
    nuxCompactSplineEval* ctx = spline_pool().take();
    if (!ctx)
        ctx = new nuxCompactSplineEval;
    ctx->setup(degree, dim, stride);
    return ctx;
}

nuxCompactSplineEval* getSplineEvalCtx(const nuxCompactSpline* s)
{
    if (!s)
        return nullptr;
    // A rational spline whose weights were found equal is evaluated without them, on rows of dim
    // values. fitContext applies the same rule, and both must agree with the row layout that
    // loadWorkspace writes.
    const int stride = (!s->rational || detail::readWhole(s->reallyRational)) ? s->dimh : s->dim;
    return getSplineEvalCtx(s->degree, s->dim, stride);
}

nuxCompactSplineEval* getSplineEvalCtx(const nux_spline* k)
{
    if (!k)
        return nullptr;
    return getSplineEvalCtx(k->m, k->dim, k->dim + (k->rat != 0 ? 1 : 0));
}

void returnSplineEvalCtx(nuxCompactSplineEval* ctx)
{
    if (ctx)
        spline_pool().give(ctx);
}

// ---- Construction ----

nuxCompactSpline::nuxCompactSpline()
    : numSpans(0), degree(0), form(0), dim(0), dimh(0), rational(false), reallyRational(false),
      reallyRationalKnown(false), boxValid(false), boxMin(nullptr), boxMax(nullptr), lastSpan(0), numCVs(0),
      order(0), firstKnotIndex(0), numCVs2(0), block(nullptr), knotBase(nullptr), cvs(nullptr)
{
}

nuxCompactSpline::nuxCompactSpline(int spans, int deg, int f, int d, bool rat) : nuxCompactSpline()
{
    initialize(spans, deg, f, d, rat);
}

nuxCompactSpline::nuxCompactSpline(const nux_spline* k) : nuxCompactSpline() { fromNUX(k); }

nuxCompactSpline::nuxCompactSpline(const nuxCompactSpline& o) : nuxCompactSpline()
{
    *this = o;
}

nuxCompactSpline::~nuxCompactSpline() { release(); }

void nuxCompactSpline::release()
{
    // The block size is computed from the current fields, so the block has to be freed before they
    // are zeroed.
    free_doubles(block, block_size(numSpans, degree, dim, dimh));
    numSpans = degree = form = dim = dimh = 0;
    rational = reallyRational = reallyRationalKnown = boxValid = false;
    boxMin = boxMax = knotBase = cvs = nullptr;
    lastSpan = numCVs = order = firstKnotIndex = numCVs2 = 0;
}

// Leaves knots and control points unset for the caller to fill. An existing block is reused when
// spans, degree, dimension and rationality all match; the form has no influence on the layout.
void nuxCompactSpline::initialize(int spans, int deg, int f, int d, bool rat)
{
    if (!(block && spans == numSpans && deg == degree && d == dim && rat == rational))
        release();
    form = f;
    numSpans = spans;
    degree = deg;
    dim = d;
    rational = rat;
    reallyRational = rat;
    reallyRationalKnown = false;
    dimh = d + (rat ? 1 : 0);
    numCVs = numCVs2 = spans + deg;
    order = deg + 1;
    firstKnotIndex = -deg;
    if (!block)
        block = spans > 0 ? alloc_doubles(block_size(spans, deg, d, dimh)) : nullptr;
    if (block) {
        // The offset makes knotBase[-deg] the first stored knot, and knotBase[0] and
        // knotBase[spans] the ends of the domain.
        knotBase = block + deg;
        cvs = block + (spans + 2 * deg + 1);
        boxMin = cvs + (spans + deg) * dimh;
        boxMax = boxMin + d;
    }
    lastSpan = 0;
    modified();
}

// Copies deeply into a fresh block. The self-assignment test matters because release would
// otherwise free the source.
nuxCompactSpline& nuxCompactSpline::operator=(const nuxCompactSpline& o)
{
    if (this == &o)
        return *this;
    release();
    initialize(o.numSpans, o.degree, o.form, o.dim, o.rational);
    // The cached flags are copied after initialize, which ends in modified and would reset them.
    reallyRational = o.reallyRational;
    reallyRationalKnown = o.reallyRationalKnown;
    boxValid = o.boxValid;
    if (block && o.block) {
        std::memcpy(boxMin, o.boxMin, sizeof(double) * static_cast<size_t>(2 * dim));
        std::memcpy(block, o.block,
                    sizeof(double) * static_cast<size_t>((numSpans + 2 * degree + 1) + (numSpans + degree) * dimh));
    }
    return *this;
}

// Moves the block instead of copying it, so the pointers into it stay valid. This spline's old
// data is freed and o is left empty.
void nuxCompactSpline::take(nuxCompactSpline& o)
{
    if (this == &o)
        return;
    release();
    numSpans = o.numSpans;
    degree = o.degree;
    form = o.form;
    dim = o.dim;
    dimh = o.dimh;
    rational = o.rational;
    reallyRational = o.reallyRational;
    reallyRationalKnown = o.reallyRationalKnown;
    boxValid = o.boxValid;
    boxMin = o.boxMin;
    boxMax = o.boxMax;
    numCVs = o.numCVs;
    order = o.order;
    firstKnotIndex = o.firstKnotIndex;
    numCVs2 = o.numCVs2;
    block = o.block;
    knotBase = o.knotBase;
    cvs = o.cvs;
    lastSpan = 0;
    // Clearing the pointer first keeps o.release from freeing the block that now belongs to this
    // spline.
    o.block = nullptr;
    o.release();
}

nuxCompactSpline& nuxCompactSpline::operator=(const nux_spline* k)
{
    if (!k)
        release();
    else
        fromNUX(k);
    return *this;
}

// A null spline, or one without nodes, spans or degree, makes this one empty. The source is only
// read and still belongs to the caller.
void nuxCompactSpline::fromNUX(const nux_spline* k)
{
    if (!k || !k->node0 || k->n < 1 || k->m < 1) {
        release();
        return;
    }
    const int n = k->n, m = k->m;
    // With rat = -1 the extra value becomes an ordinary coordinate of a non-rational spline: dim 3
    // is stored as dim 4, and toNUX writes it back as dim 4 with rat 0. With rat = 1 it is kept as
    // a weight.
    initialize(n, m, k->form, k->dim + (k->rat == -1 ? 1 : 0), k->rat == 1);
    NUX_CNODE* nd = first_node(k);
    for (int i = 1 - m; i <= n + m - 1; ++i) {
        knotBase[i] = (nd && nd->t) ? *nd->t : 0.0;
        if (nd)
            nd = nd->next;
    }
    // The kernel stores knots 1 - m to n + m - 1, while the compact form has one more at each end,
    // so that the window in loadWorkspace stays inside the array for the first and last span.
    // Degree 1 repeats the end knot.
    if (m == 1) {
        knotBase[-1] = knotBase[0];
        knotBase[n + 1] = knotBase[n];
    } else {
        // The first and last knot intervals are repeated outwards: stored knots 3 and 4 at the
        // start give 3 - (4 - 3) = 2. Where the end knots are equal the interval is zero, and the
        // added knot equals them too.
        knotBase[-m] = knotBase[1 - m] - (knotBase[2 - m] - knotBase[1 - m]);
        knotBase[n + m] = knotBase[n + m - 1] + (knotBase[n + m - 1] - knotBase[n + m - 2]);
    }
    nd = k->node0;
    const size_t bytes = sizeof(double) * static_cast<size_t>(dimh);
    for (int j = 0; j < n + m; ++j) {
        if (nd && nd->Pw)
            std::memcpy(CV(j), nd->Pw, bytes);
        else
            std::memset(CV(j), 0, bytes);
        if (nd)
            nd = nd->next;
    }
    modified();
}

// Returns a new kernel spline that the caller must delete, or null for an empty spline. The two
// outermost compact knots are left out, as the kernel form has no place for them.
nux_spline* nuxCompactSpline::toNUX() const
{
    if (!block)
        return nullptr;
    nux_spline* k = nux_bld_bs(dim, nullptr, nullptr, 0, degree, numSpans, rational ? 1 : 0, form);
    if (!k)
        return nullptr;
    NUX_CNODE* nd = NUXI_getFirstSplineNode(k);
    for (int i = 1 - degree; i <= numSpans + degree - 1 && nd; ++i, nd = nd->next) {
        nd->t = nux_al_dbl(1);
        *nd->t = knotBase[i];
    }
    nd = k->node0;
    const size_t bytes = sizeof(double) * static_cast<size_t>(dimh);
    for (int j = 0; j < numSpans + degree && nd; ++j, nd = nd->next)
        std::memcpy(nd->Pw, CV(j), bytes);
    NUXI_joinSplineKnotPointers(k);
    return k;
}

void nuxCompactSpline::getDomain(double& lo, double& hi) const
{
    // An empty spline has no knots: its domain is the empty one at 0.
    if (!knotBase) {
        lo = hi = 0.0;
        return;
    }
    lo = knotBase[0];
    hi = knotBase[numSpans];
}

// The box is that of the control points' coordinates, without the weight, so x values 1, 5, 3 give
// 1 to 5. Either output may be null, and an empty spline leaves both untouched.
void nuxCompactSpline::getBoundingBox(double* min, double* max) const
{
    if (!block)
        return;
    if (!detail::published(boxValid)) {
        std::lock_guard<std::mutex> held(detail::lazyGuard());
        // Tested again under the lock, because another thread may have filled the box while this
        // one waited. The flag is published last, so a reader who sees it set also sees the
        // finished box.
        if (!boxValid) {
            for (int q = 0; q < dim; ++q) {
                boxMin[q] = 1e200;
                boxMax[q] = -1e200;
            }
            for (int j = 0; j < numSpans + degree; ++j) {
                const double* p = CV(j);
                for (int q = 0; q < dim; ++q) {
                    if (p[q] < boxMin[q])
                        boxMin[q] = p[q];
                    if (p[q] > boxMax[q])
                        boxMax[q] = p[q];
                }
            }
            detail::publish(boxValid);
        }
    }
    for (int q = 0; q < dim; ++q) {
        if (min)
            min[q] = boxMin[q];
        if (max)
            max[q] = boxMax[q];
    }
}

// Must follow any change to the control points, or the old box and weight test stay in use. Until
// the weights are tested again, a rational spline counts as really rational.
void nuxCompactSpline::modified()
{
    reallyRational = rational;
    reallyRationalKnown = false;
    boxValid = false;
}

// Finds out whether the weights differ from the first one by tol or more. The first result is kept
// until modified is called, so a later call with another tol has no effect.
void nuxCompactSpline::setReallyRational(double tol) const
{
    if (detail::published(reallyRationalKnown))
        return;
    bool really = false;
    if (rational && block) {
        const double w0 = CV(0)[dim];
        // Written as a negated comparison so that a weight that is not a number counts as
        // different.
        for (int j = 1; j < numSpans + degree && !really; ++j)
            really = !(std::fabs(CV(j)[dim] - w0) < tol);
    }
    // The weights are compared outside the lock, and the lock covers just the storing. The value
    // is written before the known flag is published.
    std::lock_guard<std::mutex> held(detail::lazyGuard());
    if (reallyRationalKnown)
        return;
    detail::writeWhole(reallyRational, really);
    detail::publish(reallyRationalKnown);
}

// Takes effect only after setReallyRational has found the weights equal. Control points are stored
// undivided beside their weight, so the weights can simply be dropped, and the box stays valid.
void nuxCompactSpline::toNonRational()
{
    if (!rational || reallyRational || !block)
        return;
    const int nk = numSpans + 2 * degree + 1, ncv = numSpans + degree;
    double* nb = alloc_doubles(block_size(numSpans, degree, dim, dim));
    std::memcpy(nb, block, sizeof(double) * static_cast<size_t>(nk));
    for (int j = 0; j < ncv; ++j)
        std::memcpy(nb + nk + j * dim, CV(j), sizeof(double) * static_cast<size_t>(dim));
    std::memcpy(nb + nk + ncv * dim, boxMin, sizeof(double) * static_cast<size_t>(2 * dim));
    // The old block must be freed while dimh still includes the weight, since its size is computed
    // from it.
    free_doubles(block, block_size(numSpans, degree, dim, dimh));
    block = nb;
    rational = false;
    dimh = dim;
    knotBase = block + degree;
    cvs = block + nk;
    boxMin = cvs + ncv * dim;
    boxMax = boxMin + dim;
}

void nuxCompactSpline::print(void (*line)(const char*)) const
{
    char buf[512];
    auto out = [&](const char* fmt, auto... args) {
        std::snprintf(buf, sizeof buf, fmt, args...);
        line(buf);
    };
    line("--------------------");
    out("nuxCompactSpline: degree: %d", degree);
    out("                 span: %d", numSpans);
    out("                 form: %d", form);
    out("                 dim dimh: %d %d", dim, dimh);
    out("                  input rat: %d really rat: %d", rational ? 1 : 0, reallyRational ? 1 : 0);
    line("knots: ");
    if (block)
        for (int i = -degree; i <= numSpans + degree; ++i)
            out("       : %f", knotBase[i]);
    line("CVs:");
    if (block)
        for (int j = 0; j < numSpans + degree; ++j) {
            int len = std::snprintf(buf, sizeof buf, "  cv: ");
            for (int q = 0; q < dimh && len < static_cast<int>(sizeof buf) - 40; ++q)
                len += std::snprintf(buf + len, sizeof buf - static_cast<size_t>(len), "%f ", CV(j)[q]);
            line(buf);
        }
}

void nuxCompactSpline::print(FILE* file) const { detail::printToFile(*this, file); }

// ---- Evaluation ----

int nuxCompactSpline::findInterval(double& u, bool side, int n, int f, double lo, double hi,
                                   const double* const t, int hint) const
{
    if (f > 0)
        periodicWrap(u, lo, hi);
    const int i = detail::spanAtOrBelow(t, n, u, hint);
    const double eps = (hi - lo) * NUX_tol_mach;
    bool atStart = false, atEnd = false;
    // At the outer ends of an open curve there is no neighbouring span, so the flag stays false
    // and the end span is used for either side.
    if (std::fabs(u - t[i]) <= eps)
        atStart = !(i == 0 && f <= 0);
    else if (std::fabs(u - t[i + 1]) <= eps)
        atEnd = !(i == n - 1 && f <= 0);
    if (side && atEnd) {
        if (i == n - 1) {
            u = lo;
            return 0;
        }
        // Spans of zero length are passed over in both directions. With knots 0, 1, 1, 2 and u =
        // 1, a left-hand request starting from span 2 skips span 1 and ends in span 0.
        int j = i + 1;
        while (j < n - 1 && !(t[j + 1] > t[j]))
            ++j;
        return j;
    }
    if (!side && atStart) {
        if (i == 0) {
            u = hi;
            return n - 1;
        }
        int j = i - 1;
        while (j > 0 && !(t[j + 1] > t[j]))
            --j;
        return j;
    }
    return i;
}

void nuxCompactSpline::loadWorkspace(double u, bool side, nuxCompactSplineEval* ctx) const
{
    const int m = degree;
    const int i = findInterval(u, side, numSpans, form, knotBase[0], knotBase[numSpans], knotBase, ctx->span);
    // The window is mirrored when u is nearer the right knot, which keeps the divisors in evalRows
    // large. For the span 0 to 1 and u = 0.8, the divisor becomes 0 - 0.8 instead of 1 - 0.8. No
    // sign has to be corrected afterwards, because knots and points are reversed together.
    const bool fwd = (u - knotBase[i] <= knotBase[i + 1] - u);
    double* w = ctx->knotCentre;
    if (fwd)
        for (int j = -m; j <= m + 1; ++j)
            w[j] = knotBase[i + j];
    else
        for (int j = -m; j <= m + 1; ++j)
            w[j] = knotBase[i + 1 - j];
    const int d = dim;
    const bool hom = reallyRational;
    for (int k = 0; k <= m; ++k) {
        const double* p = CV(fwd ? i + k : i + m - k);
        double* r = ctx->rows[k];
        if (!hom) {
            if (d == 3) {
                r[0] = p[0];
                r[1] = p[1];
                r[2] = p[2];
            } else if (d == 2) {
                r[0] = p[0];
                r[1] = p[1];
            } else {
                for (int q = 0; q < d; ++q)
                    r[q] = p[q];
            }
        } else {
            // Coordinates are multiplied by their weight here, and createNonRationalDerivatives
            // divides it out again after the triangle.
            const double wt = p[d];
            for (int q = 0; q < d; ++q)
                r[q] = wt * p[q];
            r[d] = wt;
        }
    }
    ctx->u = u;
    // The span becomes the search hint for the next evaluation with this context.
    ctx->span = i;
    ctx->forward = fwd;
}

void nuxCompactSpline::fitContext(nuxCompactSplineEval* ctx) const
{
    const int stride = (!rational || reallyRational) ? dimh : dim;
    if (ctx->degree != degree || ctx->dim != dim || ctx->stride != stride || ctx->capacity < degree + 1) {
        // setup clears the hint, so it is saved around the call.
        const int hint = ctx->span;
        ctx->setup(degree, dim, stride);
        ctx->span = hint;
    }
}

// Uses a context held by the caller, which saves the pool access and keeps a separate span hint.
// results must have nderiv + 1 entries, and one context must not serve two evaluations at once.
void nuxCompactSpline::eval_n(nuxCompactSplineEval* ctx, double u, bool side, double** results, int nderiv) const
{
    if (!block || !ctx || !results)
        return;
    fitContext(ctx);
    loadWorkspace(u, side, ctx);
    ctx->doEvaluation(nderiv, results);
}

void nuxCompactSpline::eval_n(double u, bool side, double** results, int nderiv) const
{
    if (!block || !results)
        return;
    nuxCompactSplineEval* ctx = getSplineEvalCtx(this);
    // lastSpan can be shared by threads evaluating the same spline, so it is read and written
    // through the whole-value helpers.
    ctx->span = detail::readWhole(lastSpan);
    loadWorkspace(u, side, ctx);
    ctx->doEvaluation(nderiv, results);
    detail::writeWhole(lastSpan, ctx->span);
    returnSplineEvalCtx(ctx);
}

// These short forms evaluate from the right at knots.
void nuxCompactSpline::eval(double u, double* P) const
{
    double* r[1] = {P};
    eval_n(u, true, r, 0);
}

void nuxCompactSpline::eval(double u, double* P, double* D1) const
{
    double* r[2] = {P, D1};
    eval_n(u, true, r, 1);
}

void nuxCompactSpline::eval(double u, double* P, double* D1, double* D2) const
{
    double* r[3] = {P, D1, D2};
    eval_n(u, true, r, 2);
}

void nuxCompactSpline::eval(nuxCompactSplineEval* ctx, double u, double* P) const
{
    double* r[1] = {P};
    eval_n(ctx, u, true, r, 0);
}

void nuxCompactSpline::eval(nuxCompactSplineEval* ctx, double u, double* P, double* D1) const
{
    double* r[2] = {P, D1};
    eval_n(ctx, u, true, r, 1);
}

void nuxCompactSpline::eval(nuxCompactSplineEval* ctx, double u, double* P, double* D1, double* D2) const
{
    double* r[3] = {P, D1, D2};
    eval_n(ctx, u, true, r, 2);
}

// ---- Free functions ----

void reparameterise(nuxCompactSpline& s, double a, double b)
{
    if (!s.block)
        return;
    double lo, hi;
    s.getDomain(lo, hi);
    if (lo == a && hi == b)
        return;
    const double len = hi - lo;
    // Maps every stored knot linearly, including those outside the domain. Going from 0..2 to
    // 10..20, the knot 0.5 gives f = 0.25 and becomes 12.5. The caches stay valid because neither
    // the box nor the weight test depends on knots.
    for (int i = -s.degree; i <= s.numSpans + s.degree; ++i) {
        const double f = (s.knot(i) - lo) / len;
        s.knot(i) = a * (1.0 - f) + b * f;
    }
}

namespace {

// Replaces s by the open spline k (deleted here).
void takeOpen(nuxCompactSpline& s, nux_spline* k)
{
    nux_set_form_bs_value(k, 0);
    s.fromNUX(k);
    nux_delete(&k);
}

} // namespace

// Returns false, with s unchanged, when the range cannot be used or the kernel gives no result. A
// true result with changed false means the range already covers the whole curve.
bool trim(nuxCompactSpline& s, double a, double b, bool& changed)
{
    changed = false;
    if (!s.block)
        return false;
    double tol = 0.0;
    NUXI_getKnotTolerance(&tol);
    double lo, hi;
    s.getDomain(lo, hi);
    // On a closed curve a range that ends before it starts runs over the
    // seam.
    if (s.form > 0 && a > b)
        b += hi - lo;
    if (!(a <= b))
        return false;
    if (hi <= a + tol || b - tol <= lo)
        return false;
    // A range that matches the domain within the tolerance needs no cutting; the knots are just
    // mapped so that the ends become exactly a and b.
    if (std::fabs(lo - a) < tol && std::fabs(hi - b) < tol) {
        if (a == lo && b == hi)
            return true;
        reparameterise(s, a, b);
        changed = true;
        return true;
    }
    if (a <= lo && hi <= b)
        return true;
    if (b - a < 10.0 * tol)
        return false;
    nux_spline* K = s.toNUX();
    if (!K)
        return false;
    nux_spline* result = nullptr;
    if (s.form == 1 || s.form == 2) {
        // The range crosses the seam, so it is cut in two pieces that are then joined. On the
        // domain 0 to 10 with a = 8 and b = 13, the pieces are 8 to 10 and 0 to 3, and the joined
        // curve is given the range 8 to 13.
        if (!(a >= lo && b <= hi)) {
            nux_spline *p1 = nullptr, *p2 = nullptr;
            if (a >= lo) {
                double bw = b;
                periodicWrap(bw, lo, hi);
                p1 = nux_bs_trim(a, hi, K);
                p2 = nux_bs_trim(lo, bw, K);
            } else {
                double aw = a;
                periodicWrap(aw, lo, hi);
                p1 = nux_bs_trim(aw, hi, K);
                p2 = nux_bs_trim(lo, b, K);
            }
            if (!p1) {
                result = p2;
            } else {
                if (p2)
                    nux_bs_merge(p1, &p2);
                nux_delete(&p2);
                result = p1;
            }
            if (result)
                nux_bs_chv_ln(result, a, b);
        }
    }
    // Covers open curves, ranges inside the domain, and the case where neither seam piece was
    // produced.
    if (!result)
        result = nux_bs_trim(a, b, K);
    nux_delete(&K);
    if (!result)
        return false;
    takeOpen(s, result);
    changed = true;
    return true;
}

void reverse(nuxCompactSpline& s)
{
    nux_spline* k = s.toNUX();
    if (!k)
        return;
    nux_bs_dir_rev(k);
    s.fromNUX(k);
    nux_delete(&k);
}

// Raises only; a degree equal to or below the present one is ignored. s is replaced only if the
// kernel call reports 0, so a failure leaves it as it was.
void raiseDegree(nuxCompactSpline& s, int deg)
{
    if (!s.block || s.degree >= deg)
        return;
    nux_spline* k = s.toNUX();
    if (!k)
        return;
    if (nux_set_deg_bs(k, deg) == 0)
        s.fromNUX(k);
    nux_delete(&k);
}

// Points are row vectors, with the translation in M[9] to M[11]. Weights need no change because
// the coordinates are stored undivided. A 2D spline is treated as lying at z = 0, and other
// dimensions are left alone.
void transform(nuxCompactSpline& s, const krLinear::AffineMatrix& m)
{
    if (!s.block || (s.dim != 2 && s.dim != 3))
        return;
    const double* M = m;
    for (int j = 0; j < s.getNumCVs(); ++j) {
        double* p = s.CV(j);
        const double x = p[0], y = p[1], z = s.dim == 3 ? p[2] : 0.0;
        p[0] = x * M[0] + y * M[3] + z * M[6] + M[9];
        p[1] = x * M[1] + y * M[4] + z * M[7] + M[10];
        if (s.dim == 3)
            p[2] = x * M[2] + y * M[5] + z * M[8] + M[11];
    }
    s.modified();
}

// The direction is the plane normal crossed with the tangent. With normal (0, 0, 1) and tangent
// (1, 0, 0) it is (0, 1, 0), so side true moves the point to the left of travel. Where the tangent
// vanishes the curve point itself is returned.
void evalOffset(const nuxCompactSpline& s, double t, double dist, const krLinear::Plane& plane, bool side,
                double* out)
{
    if (!s.block || s.dim < 2 || s.dim > 3)
        return;
    double P[3] = {0, 0, 0}, D[3] = {0, 0, 0};
    s.eval(t, P, D);
    const double n0 = plane.normal[0], n1 = plane.normal[1], n2 = plane.normal[2];
    double N[3] = {n1 * D[2] - n2 * D[1], n2 * D[0] - n0 * D[2], n0 * D[1] - n1 * D[0]};
    const double len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    if (len > 0.0)
        for (double& c : N)
            c /= len;
    const double d = side ? dist : -dist;
    for (int q = 0; q < s.dim; ++q)
        out[q] = P[q] + d * N[q];
}

bool hasMultiKnot(const nuxCompactSpline& s)
{
    for (int i = -s.degree + 1; i <= s.numSpans + s.degree; ++i)
        if (s.knot(i - 1) == s.knot(i))
            return true;
    return false;
}

// Counts equal knots inwards from each end of the stored array. A clamped cubic has four equal
// ones there, and three are enough for a true result.
bool hasMultipleEndKnots(const nuxCompactSpline& s)
{
    if (!s.block)
        return false;
    const int lo = -s.degree, hi = s.numSpans + s.degree;
    int a = 0, b = 0;
    for (int i = lo; i <= hi && s.knot(i) == s.knot(lo); ++i)
        ++a;
    for (int i = hi; i >= lo && s.knot(i) == s.knot(hi); --i)
        ++b;
    return a >= s.degree && b >= s.degree;
}

// Counts domain spans of non-zero length: knots 0, 1, 1, 2 give 2.
int numNonTrivialSpans(const nuxCompactSpline& s)
{
    int k = 0;
    for (int i = 1; i <= s.numSpans; ++i)
        if (s.knot(i) != s.knot(i - 1))
            ++k;
    return k;
}

// Tells whether one coordinate of all control points stays within tol of the first point's value.
// Drift is measured from that first value, not between neighbours. With one point or none the
// answer is true.
bool isSplineISO(const nuxCompactSpline& s, int index, double tol)
{
    const int n = s.getNumCVs();
    if (n <= 1)
        return true;
    const double c0 = s.CV(0)[index];
    for (int j = 1; j < n; ++j)
        if (!(std::fabs(s.CV(j)[index] - c0) < tol))
            return false;
    return true;
}

// Judges the control points, not the curve: 1 for rising, -1 for falling, 2 for constant and 0 for
// mixed. Equal neighbours do not count, so 1, 3, 3, 5 gives 1.
int isSplineMonotonic(const nuxCompactSpline& s, int index)
{
    const int n = s.getNumCVs();
    bool rise = false, fall = false;
    for (int j = 0; j + 1 < n; ++j) {
        const double a = s.CV(j)[index], b = s.CV(j + 1)[index];
        if (b > a)
            rise = true;
        else if (b < a)
            fall = true;
        if (rise && fall)
            return 0;
    }
    if (rise)
        return 1;
    if (fall)
        return -1;
    return 2;
}

// Groups runs of exactly equal knots, so the input must be sorted for each value to appear once.
// The knots 0, 0, 1, 2, 2, 2 give values 0, 1, 2 and multiplicities 2, 1, 3.
void get_knot_mult_array(const double* knots, int count, kr::vector<int>& mults, kr::vector<double>& values)
{
    mults.clear();
    values.clear();
    for (int i = 0; i < count;) {
        int j = i + 1;
        while (j < count && knots[j] == knots[i])
            ++j;
        values.append(knots[i]);
        mults.append(j - i);
        i = j;
    }
}

void get_knot_array(const double* knots, int count, kr::vector<double>& values)
{
    values.clear();
    for (int i = 0; i < count;) {
        int j = i + 1;
        while (j < count && knots[j] == knots[i])
            ++j;
        values.append(knots[i]);
        i = j;
    }
}

void getKnotMults(const nuxCompactSpline& s, kr::vector<double>& knots, kr::vector<int>& mults)
{
    if (!s.block) {
        knots.clear();
        mults.clear();
        return;
    }
    // Just the knots from 0 to numSpans are counted, so copies lying before or after the domain do
    // not add to the end multiplicities. A clamped cubic with one span reports 1 at both ends.
    get_knot_mult_array(s.knots(0), s.numSpans + 1, mults, knots);
}

// Moves x by whole periods into the closed range a to b, and leaves both ends as they are. An
// empty range or a non-finite x is left unchanged.
void periodicWrap(double& x, double a, double b)
{
    const double p = b - a;
    if (!(p > 0.0) || !std::isfinite(x))
        return;
    if (x < a) {
        // The jump can stop up to one period short, and the loop makes up the rest. For x = -23 in
        // 0 to 10, the jump adds 20 and the loop adds 10, which gives 7.
        x += std::floor((a - x) / p) * p;
        // A few steps mend the rounding of the jump; a step too small to
        // move x ends the loop.
        for (int k = 0; k < 4 && x < a; ++k)
            x += p;
    } else if (x > b) {
        x -= std::floor((x - b) / p) * p;
        for (int k = 0; k < 4 && x > b; ++k)
            x -= p;
    }
}

} // namespace krNUX
