/*
 * Resamples a stream of 2D points as they arrive, and separately evaluates a function given by
 * samples. In the stream half, add_point stores or smooths one input and the caller then calls
 * interpolate until it returns false; a walker's leftover distance is the state that links one
 * input to the next. SmoothInterpolate2D puts two SmoothFilters, one per coordinate, in front of
 * an inner walker and pulls sub-samples through only as that walker runs dry. In the function
 * half, evaluate sorts the samples on first use, picks a method they can support and caches its
 * coefficients until setInput replaces them.
 */
#include "GeometryAlgorithms/Interpolate/Interpolate2D.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using krLinear::Point2Flt;
using krLinear::Vector2Flt;

namespace krGeom {

Interpolate2D::~Interpolate2D() = default;

// ---------------------------------------------------------------------------
// FltInterpolate2D

FltInterpolate2D::FltInterpolate2D(bool continuous)
    : m_count(0),
      m_start(0.0f, 0.0f),
      m_end(0.0f, 0.0f),
      m_position(0.0f, 0.0f),
      m_length(0.0f),
      m_inverseLength(0.0f),
      m_remaining(0.0f),
      m_direction(0.0f, 0.0f),
      m_carry(0.0f),
      m_firstOutput(true),
      m_continuous(continuous)
{
}

FltInterpolate2D::~FltInterpolate2D() = default;

// Starts a new segment ending at p. The caller should drain interpolate first, because the
// previous segment's direction and end are replaced here and only its leftover distance survives,
// in continuous mode.
void FltInterpolate2D::add_point(const Point2Flt& p)
{
    // Worked on in locals and stored once: the input may alias nothing here,
    // and the walk's state is read back right after by interpolate.
    const float px = p[0], py = p[1];
    // One point makes no segment, so it is only remembered; the interpolate calls return false
    // until a second one arrives.
    if (++m_count == 1) {
        m_end.set(px, py);
        m_position.set(px, py);
        return;
    }
    float sx, sy;
    if (m_continuous) {
        m_carry = m_remaining;
        sx = m_end[0];
        sy = m_end[1];
    } else {
        // The new segment runs from the last output, not from the last input. With the walker at
        // (4,0) after an input (5,0), a new point (5,3) is approached straight from (4,0), and the
        // unused distance 1 is dropped.
        sx = m_position[0];
        sy = m_position[1];
    }
    const float dx = px - sx;
    const float dy = py - sy;
    float length = std::sqrt(dx * dx + dy * dy);
    float inverse = 0.0f, ux = 0.0f, uy = 0.0f;
    if (length > 0.0f) {
        inverse = 1.0f / length;
        ux = dx * inverse;
        uy = dy * inverse;
    } else {
        // A repeated point gives a zero direction and no division. In continuous mode the leftover
        // distance still passes through unchanged, so duplicates do not disturb the spacing.
        length = 0.0f;
    }
    m_start.set(sx, sy);
    m_end.set(px, py);
    m_length = length;
    m_inverseLength = inverse;
    m_direction.set(ux, uy);
    if (m_continuous) {
        // Back along the new segment by what was left of the old one, so the
        // next step measures along the path across the corner.
        const float carry = m_carry;
        // Example with step 2: the segment (0,0) to (5,0) outputs x = 0, 2, 4 and leaves 1. Adding
        // (5,3) puts the position at (5,-1) with 4 remaining, so the next outputs are (5,1) and
        // (5,3), the first of them 1 + 1 along the path from (4,0).
        m_position.set(sx - ux * carry, sy - uy * carry);
        m_remaining = carry + length;
    } else {
        m_position.set(sx, sy);
        m_remaining = length;
    }
}

// Expects a positive step, since that is what shrinks the remaining distance and ends the caller's
// loop. On false neither out nor param is written.
bool FltInterpolate2D::interpolate(float step, Point2Flt& out, float* param)
{
    if (m_count < 2)
        return false;
    float x = m_position[0], y = m_position[1], remaining = m_remaining;
    // The very first output is the starting point itself, so it is returned without moving.
    if (m_firstOutput) {
        m_firstOutput = false;
    } else {
        if (remaining < step)
            return false;
        // The first move on a segment must cover at least the carried distance, or the output
        // would land on the set-back stretch before the corner, which is not part of the path.
        // This matters when the step is smaller than the leftover, for example after the caller
        // lowers it.
        const float distance = m_carry > step ? m_carry : step;
        m_carry = 0.0f;
        x = x + m_direction[0] * distance;
        y = y + m_direction[1] * distance;
        remaining = remaining - distance;
        m_position.set(x, y);
        m_remaining = remaining;
    }
    // Fraction of the current segment already walked, not of the whole path: with length 3 and 2
    // remaining it is 1/3.
    if (param)
        *param = m_length == 0.0f ? 0.0f : 1.0f - remaining * m_inverseLength;
    out.set(x, y);
    return true;
}

bool FltInterpolate2D::interpolate(Point2Flt& out, float* param)
{
    if (m_count < 2)
        return false;
    if (m_firstOutput) {
        m_firstOutput = false;
        out = m_position;
        if (param)
            *param = 0.0f;
        return true;
    }
    // Jumps to the segment's end at most once per segment. Zeroing the remaining distance also
    // means the next segment starts exactly at the vertex, with nothing to carry.
    if (m_remaining > 0.0f) {
        m_position = m_end;
        m_remaining = 0.0f;
        out = m_position;
        if (param)
            *param = 1.0f;
        return true;
    }
    return false;
}

bool FltInterpolate2D::dir(Vector2Flt& d)
{
    if (m_count < 2 || m_length == 0.0f)
        return false;
    d = m_direction;
    return true;
}

void FltInterpolate2D::current(Point2Flt& p) { p = m_position; }

// ---------------------------------------------------------------------------
// Smoothing

SmoothFilter::SmoothFilter(float a, float b)
    : rate(a == 0.0f ? 0.0f : 1.0f / a), damping(b), velocity(0.0f), acceleration(0.0f), position(0.0f), primed(0)
{
}

// Moves the filter from its current position toward x. The n handed in is the number of
// sub-samples wanted and the n handed back is the number written, so out needs room for the first.
void SmoothFilter::step(float x, int& n, float* out)
{
    if (!primed || n <= 0) {
        position = x;
        primed = 1;
        n = 0;
        return;
    }
    // rate is 1/a, or 0 when a is 0; in that case the input exerts no pull and the velocity just
    // decays by the damping factor.
    const float pull = (x - position) * rate;
    const float target = (1.0f - damping) * (pull + velocity);
    // Acceleration grows by a fixed increment on each sub-step, so n steps add n * acceleration +
    // increment * (1 + 2 + ... + n) to the velocity. Solving for the increment makes the last
    // velocity equal the target. From rest with n = 6 and target 2.1, the divisor is 21, the
    // increment 0.1, and the velocities run 0.1, 0.3, 0.6, 1.0, 1.5, 2.1.
    const float steps = float(n * (n + 1) / 2);
    const float increment = ((target - velocity) - float(n) * acceleration) / steps;
    // Locals: out may alias nothing of the state, but the compiler cannot know.
    float a = acceleration, v = velocity, x0 = position;
    for (int i = 0; i < n; ++i) {
        a += increment;
        v += a;
        x0 += v;
        out[i] = x0;
    }
    acceleration = a;
    velocity = v;
    position = x0;
}

Smooth2D::Smooth2D(float a, float b, int n)
    : m_x(a, b),
      m_y(a, b),
      m_n(n),
      m_xBuffer(new float[n > 0 ? n : 1]),
      m_yBuffer(new float[n > 0 ? n : 1]),
      m_read(0),
      m_available(0)
{
}

Smooth2D::~Smooth2D()
{
    delete[] m_xBuffer;
    delete[] m_yBuffer;
}

// Replaces the buffered sub-samples, so any not yet read are lost.
void Smooth2D::add_point(const Point2Flt& p)
{
    // Passed by reference through both filters: when the x filter primes, it sets this to 0, which
    // makes the y filter prime as well. The read index then becomes m_n against 0 available, so
    // the first point yields no output; afterwards it restarts at 0.
    m_available = m_n;
    m_x.step(p[0], m_available, m_xBuffer);
    m_y.step(p[1], m_available, m_yBuffer);
    m_read = m_n - m_available;
}

bool Smooth2D::interpolate(Point2Flt& out)
{
    if (m_read >= m_available)
        return false;
    out.set(m_xBuffer[m_read], m_yBuffer[m_read]);
    ++m_read;
    return true;
}

SmoothInterpolate2D::SmoothInterpolate2D(int n, float a, float b)
    : SmoothInterpolate2D(n, a, b, kr::Reference<Interpolate2D>(new FltInterpolate2D(true)))
{
}

// The inner walker decides the spacing; with a null one both interpolate calls return false. The
// buffers are owned here and freed in the destructor.
SmoothInterpolate2D::SmoothInterpolate2D(int n, float a, float b, kr::Reference<Interpolate2D> inner)
    : m_x(a, b),
      m_y(a, b),
      m_n(n),
      m_xBuffer(new float[n > 0 ? n : 1]),
      m_yBuffer(new float[n > 0 ? n : 1]),
      m_read(0),
      m_available(0),
      m_inverseN(0.0f),
      m_inner(inner),
      m_current(0.0f, 0.0f),
      m_firstPoint(true)
{
}

SmoothInterpolate2D::~SmoothInterpolate2D()
{
    delete[] m_xBuffer;
    delete[] m_yBuffer;
}

void SmoothInterpolate2D::add_point(const Point2Flt& p)
{
    if (m_available != m_n) {
        m_available = m_n;
        if (m_n > 0)
            m_inverseN = 1.0f / float(m_n);
    }
    m_x.step(p[0], m_available, m_xBuffer);
    m_y.step(p[1], m_available, m_yBuffer);
    m_read = m_n - m_available;
    // Gives current an answer before there is any output. The inner walker never sees this raw
    // point; its path begins at the first sub-sample of the second input.
    if (m_firstPoint) {
        m_current = p;
        m_firstPoint = false;
    }
}

// Hands the inner walker the next buffered sub-sample; false when none is left.
bool SmoothInterpolate2D::feed()
{
    if (m_read >= m_available)
        return false;
    m_inner->add_point(Point2Flt(m_xBuffer[m_read], m_yBuffer[m_read]));
    ++m_read;
    return true;
}

void SmoothInterpolate2D::finish(Point2Flt& out, float* param)
{
    if (param) {
        // Maps the inner walker's fraction on one sub-segment to a fraction of the whole input
        // step. With n = 6, three sub-samples fed and an inner value of 0.5, the result is (2 +
        // 0.5) / 6, about 0.42. Output still pending from the previous input comes before any
        // feed, where m_read is 0, and is clamped to 0.
        float p = (float(m_read - 1) + *param) * m_inverseN;
        *param = p < 0.0f ? 0.0f : p;
    }
    m_current = out;
}

bool SmoothInterpolate2D::interpolate(float step, Point2Flt& out, float* param)
{
    if (!m_inner)
        return false;
    // The inner walker is asked before it is fed, so its own segment is used up before a new one
    // replaces it. Several short sub-samples may be consumed for one output, and the loop ends
    // because each feed advances the read index.
    while (!m_inner->interpolate(step, out, param))
        if (!feed())
            return false;
    finish(out, param);
    return true;
}

bool SmoothInterpolate2D::interpolate(Point2Flt& out, float* param)
{
    if (!m_inner)
        return false;
    while (!m_inner->interpolate(out, param))
        if (!feed())
            return false;
    finish(out, param);
    return true;
}

bool SmoothInterpolate2D::dir(Vector2Flt& d) { return m_inner && m_inner->dir(d); }

void SmoothInterpolate2D::current(Point2Flt& p) { p = m_current; }

// ---------------------------------------------------------------------------
// InterpolateAlg

InterpolateAlg::InterpolateAlg() : m_hint(kCubicSpline), m_count(0), m_distinct(false) {}

InterpolateAlg::~InterpolateAlg() = default;

void InterpolateAlg::setInput(const kr::vector<Point2Flt>& samples)
{
    m_samples = samples;
    m_count = samples.size();
    // An empty m_xs is the signal for evaluate to sort again; the coefficient arrays must go with
    // it because they were computed from the old samples.
    m_xs.reset();
    m_ys.reset();
    m_newton.reset();
    m_b.reset();
    m_c.reset();
    m_d.reset();
    m_distinct = false;
}

// The samples in increasing x (equal x keep their order), and whether every
// x differs from its neighbour.
void InterpolateAlg::fillSamples()
{
    // Sorts indices rather than the samples, leaving m_samples in input order.
    const int n = m_count;
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return m_samples[a][0] < m_samples[b][0]; });
    m_xs.reset(new double[size_t(n)]);
    m_ys.reset(new double[size_t(n)]);
    for (int i = 0; i < n; ++i) {
        m_xs[i] = double(m_samples[order[size_t(i)]][0]);
        m_ys[i] = double(m_samples[order[size_t(i)]][1]);
    }
    m_distinct = true;
    for (int i = 1; i < n; ++i)
        if (!(m_xs[i] > m_xs[i - 1]))
            m_distinct = false;
}

// Must run after fillSamples, which sets m_distinct. Three samples under the cubic hint become
// linear, while Neville and Newton accept three; an unknown hint value counts as cubic.
InterpolateAlg::EInterpolationHint InterpolateAlg::usableHint() const
{
    const EInterpolationHint hint = (m_hint == kNeville || m_hint == kNewton || m_hint == kLinear) ? m_hint : kCubicSpline;
    if (hint == kLinear || !m_distinct)
        return kLinear;
    if (hint == kCubicSpline && m_count < 4)
        return kLinear;
    return hint;
}

double InterpolateAlg::evaluate(double x)
{
    if (m_count <= 0)
        return 0.0;
    if (!m_xs)
        fillSamples();
    if (m_count == 1)
        return m_ys[0];
    switch (usableHint()) {
    case kNeville:
        return neville(m_count, m_xs.get(), m_ys.get(), x);
    case kNewton:
        if (!m_newton) {
            m_newton.reset(new double[size_t(m_count)]);
            divdiff(m_count, m_xs.get(), m_ys.get(), m_newton.get());
        }
        return nf_eval(m_count, m_xs.get(), m_newton.get(), x);
    case kLinear:
        return simpleLinear(m_count, m_xs.get(), m_ys.get(), x);
    default:
        if (!m_b) {
            m_b.reset(new double[size_t(m_count)]);
            m_c.reset(new double[size_t(m_count)]);
            m_d.reset(new double[size_t(m_count)]);
            cubic_nak(m_count, m_xs.get(), m_ys.get(), m_b.get(), m_c.get(), m_d.get());
        }
        return spline_eval(m_count, m_xs.get(), m_ys.get(), m_b.get(), m_c.get(), m_d.get(), x);
    }
}

// Equal ends reach this from the sampled overload only in the first or last interval, since the
// search steps past a repeated x in the middle.
double InterpolateAlg::simpleLinear(double x0, double y0, double x1, double y1, double x)
{
    // A vertical step: the side x lies on.
    if (x1 == x0)
        return x < x0 ? y0 : y1;
    return y0 + ((x - x0) * (y1 - y0)) / (x1 - x0);
}

namespace {
// The interval [i - 1, i] that x falls into; the end intervals extrapolate.
int interval(int n, const double* xs, double x)
{
    // Needs n >= 2. For xs 0, 1, 2, 3, an x of 1 gives i = 2, so a sample belongs to the interval
    // on its right; -5 gives 1 and 9 gives 3.
    int i = 1;
    while (i < n - 1 && x >= xs[i])
        ++i;
    return i;
}
}  // namespace

double InterpolateAlg::simpleLinear(int n, double* xs, double* ys, double x)
{
    if (n <= 0)
        return 0.0;
    if (n == 1)
        return ys[0];
    const int i = interval(n, xs, x);
    return simpleLinear(xs[i - 1], ys[i - 1], xs[i], ys[i], x);
}

// Needs distinct xs. j runs downward so that w[j - 1] still holds the previous column's value. For
// (0,0), (1,1), (2,4) at x = 3, w goes from 0, 1, 4 to 0, 3, 7 and ends with 9.
double InterpolateAlg::neville(int n, double* xs, double* ys, double x)
{
    std::unique_ptr<double[]> w(new double[size_t(n)]);
    for (int i = 0; i < n; ++i)
        w[i] = ys[i];
    for (int i = 1; i < n; ++i)
        for (int j = n - 1; j >= i; --j)
            w[j] = ((x - xs[j - i]) * w[j] - (x - xs[j]) * w[j - 1]) / (xs[j] - xs[j - i]);
    return w[n - 1];
}

// Builds Newton coefficients in place, again from the top down. The same three samples give 0, 1,
// 1, and nf_eval at 3 nests them as (1 * 2 + 1) * 3 + 0 = 9.
void InterpolateAlg::divdiff(int n, double* xs, double* ys, double* coef)
{
    for (int i = 0; i < n; ++i)
        coef[i] = ys[i];
    for (int i = 1; i < n; ++i)
        for (int j = n - 1; j >= i; --j)
            coef[j] = (coef[j] - coef[j - 1]) / (xs[j] - xs[j - i]);
}

double InterpolateAlg::nf_eval(int n, double* xs, double* coef, double x)
{
    double r = coef[n - 1];
    for (int j = n - 2; j >= 0; --j)
        r = r * (x - xs[j]) + coef[j];
    return r;
}

// Elimination without pivoting, so no diagonal entry may become zero. sub[i] sits in row i + 1 and
// super[i] in row i. diag and super are overwritten, and rhs holds the solution on return.
void InterpolateAlg::tridiagonal(int n, double* sub, double* diag, double* super, double* rhs)
{
    for (int i = 0; i < n - 1; ++i) {
        super[i] = super[i] / diag[i];
        diag[i + 1] = diag[i + 1] - super[i] * sub[i];
    }
    rhs[0] = rhs[0] / diag[0];
    for (int j = 1; j < n; ++j)
        rhs[j] = (rhs[j] - sub[j - 1] * rhs[j - 1]) / diag[j];
    for (int j = n - 2; j >= 0; --j)
        rhs[j] = rhs[j] - super[j] * rhs[j + 1];
}

namespace {
void splineCoefficients(int n, const double* xs, const double* ys, const double* h, double* b, const double* c,
                        double* d)
{
    // Fills only the n - 1 intervals; the last entries of b and d stay unwritten, and spline_eval
    // does not read them.
    for (int i = 0; i < n - 1; ++i) {
        d[i] = (c[i + 1] - c[i]) / (3.0 * h[i]);
        b[i] = (ys[i + 1] - ys[i]) / h[i] - h[i] * (2.0 * c[i] + c[i + 1]) / 3.0;
    }
    (void)xs;
}
}  // namespace

// Needs n >= 2 and increasing xs. c serves first as the right-hand side, then as the solution. For
// (0,0), (1,1) with both slopes 0, c becomes 3, -3 and the curve is 3t^2 - 2t^3.
void InterpolateAlg::cubic_clamped(int n, double* xs, double* ys, double* b, double* c, double* d, double slope0,
                                   double slopeN)
{
    std::unique_ptr<double[]> h(new double[size_t(n)]), sub(new double[size_t(n)]), diag(new double[size_t(n)]),
        super(new double[size_t(n)]);
    for (int i = 0; i < n - 1; ++i)
        h[i] = xs[i + 1] - xs[i];
    diag[0] = 2.0 * h[0];
    diag[n - 1] = 2.0 * h[n - 2];
    for (int i = 1; i < n - 1; ++i)
        diag[i] = 2.0 * (h[i - 1] + h[i]);
    for (int i = 0; i < n - 1; ++i)
        sub[i] = super[i] = h[i];
    c[0] = 3.0 * (ys[1] - ys[0]) / h[0] - 3.0 * slope0;
    c[n - 1] = 3.0 * slopeN - 3.0 * (ys[n - 1] - ys[n - 2]) / h[n - 2];
    for (int i = 1; i < n - 1; ++i)
        c[i] = 3.0 * (ys[i + 1] - ys[i]) / h[i] - 3.0 * (ys[i] - ys[i - 1]) / h[i - 1];
    tridiagonal(n, sub.get(), diag.get(), super.get(), c);
    splineCoefficients(n, xs, ys, h.get(), b, c, d);
}

// Needs n >= 4 and increasing xs; evaluate gets both from usableHint. Only the n - 2 interior c
// values are solved for, and the end ones follow from them. For y = x^3 at 0, 1, 2, 3 the system
// gives 3 and 6, and the ends come out as 0 and 9, reproducing the cubic.
void InterpolateAlg::cubic_nak(int n, double* xs, double* ys, double* b, double* c, double* d)
{
    std::unique_ptr<double[]> h(new double[size_t(n)]), sub(new double[size_t(n)]), diag(new double[size_t(n)]),
        super(new double[size_t(n)]);
    for (int i = 0; i < n - 1; ++i)
        h[i] = xs[i + 1] - xs[i];
    const int m = n - 2;
    double* rhs = c;
    for (int k = 0; k < m; ++k) {
        diag[k] = 2.0 * (h[k] + h[k + 1]);
        sub[k] = super[k] = h[k + 1];
        rhs[k] = 3.0 * (ys[k + 2] - ys[k + 1]) / h[k + 1] - 3.0 * (ys[k + 1] - ys[k]) / h[k];
    }
    // Not-a-knot: the third derivative is continuous at the second and the
    // second-last sample, which ties the end coefficients to their neighbours.
    diag[0] += h[0] + h[0] * h[0] / h[1];
    super[0] -= h[0] * h[0] / h[1];
    diag[m - 1] += h[n - 2] + h[n - 2] * h[n - 2] / h[n - 3];
    sub[m - 2 >= 0 ? m - 2 : 0] -= h[n - 2] * h[n - 2] / h[n - 3];
    tridiagonal(m, sub.get(), diag.get(), super.get(), rhs);
    // The solution sits one slot too low, because row 0 belongs to sample 1. Shifting from the top
    // down avoids overwriting values not yet moved, and it must precede the end formulas, which
    // read the shifted entries.
    for (int k = m; k > 0; --k)
        c[k] = c[k - 1];
    const double p = h[0] / h[1];
    const double q = h[n - 2] / h[n - 3];
    c[0] = (1.0 + p) * c[1] - p * c[2];
    c[n - 1] = (1.0 + q) * c[n - 2] - q * c[n - 3];
    splineCoefficients(n, xs, ys, h.get(), b, c, d);
}

double InterpolateAlg::spline_eval(int n, double* xs, double* ys, double* b, double* c, double* d, double x)
{
    // t is measured from the interval's left sample, matching how the coefficients were derived;
    // before the first sample it is negative and the first cubic simply continues.
    const int i = interval(n, xs, x);
    const double t = x - xs[i - 1];
    return ys[i - 1] + t * (b[i - 1] + t * (c[i - 1] + t * d[i - 1]));
}

}  // namespace krGeom
