/*
 * Implements functions of one float t and the factory that builds them. The profile classes here
 * hand their static id to the GenericFunction base, and their operator== checks the type before it
 * casts and compares parameters. MakeProfile takes either the ProfFunc a BrushProfile carries or
 * an entry of a built-in table; both end in the same switch on kind, which returns a new object,
 * or null for a bad kind or count.
 */
#include "RasterEngine/BrushEngine/GenericFunction.h"

#include "RasterEngine/ImageGraph/WarpSolvers.h"

// Type ids count up from 0 and invalidated ones down from -1, so the two can't match. Both
// counters are constant-initialised and thus ready before the class ids below are constructed.
std::atomic<int32_t> GenericFunctionID::last_id_{0};
std::atomic<int32_t> GenericFunctionID::last_invalid_id_{0};

// The profile classes take their type ids in this order, all in this one
// translation unit so that the order is fixed.
GenericFunctionID LinearProfile::class_id;
GenericFunctionID Poly1D::class_id;
GenericFunctionID SolidProfile::class_id;
GenericFunctionID SplineProfile::class_id;

GenericFunctionID::GenericFunctionID() : id(last_id_.fetch_add(1, std::memory_order_relaxed)) {}

void GenericFunctionID::invalidate() { id = last_invalid_id_.fetch_sub(1, std::memory_order_relaxed) - 1; }

GenericFunctionID::~GenericFunctionID() { invalidate(); }

// m_id() draws a fresh number that the assignment then replaces, so the copy carries the type id
// of its source.
GenericFunction::GenericFunction(const GenericFunction& o) : kr::ReferenceCount(o), m_id() { m_id = o.m_id; }

GenericFunction::~GenericFunction() { m_id.invalidate(); }

namespace {

// The comparison is exact, without a tolerance; a NaN coordinate makes a list unequal even to
// itself.
bool samePoints(int n, const float (*a)[2], int m, const float (*b)[2])
{
    if (n != m)
        return false;
    for (int i = 0; i < n; ++i)
        if (a[i][0] != b[i][0] || a[i][1] != b[i][1])
            return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- LinearProfile

LinearProfile::LinearProfile(int n, const float* xy) : GenericFunction(class_id) { set_cv(n, xy); }

LinearProfile::LinearProfile(int n, const ilXYstruct<float>* points) : GenericFunction(class_id) { set_cv(n, points); }

LinearProfile::LinearProfile(const LinearProfile& o) : GenericFunction(o), m_count(o.m_count)
{
    for (int i = 0; i < kMaxPoints; ++i) {
        m_points[i][0] = o.m_points[i][0];
        m_points[i][1] = o.m_points[i][1];
    }
}

LinearProfile& LinearProfile::operator=(const LinearProfile& o)
{
    GenericFunction::operator=(o);
    m_count = o.m_count;
    for (int i = 0; i < kMaxPoints; ++i) {
        m_points[i][0] = o.m_points[i][0];
        m_points[i][1] = o.m_points[i][1];
    }
    return *this;
}

// n counts points, so xy must hold two floats for each. Points beyond kMaxPoints are dropped, and
// a null xy gives an empty profile.
void LinearProfile::set_cv(int n, const float* xy)
{
    m_count = n < 0 ? 0 : (n > kMaxPoints ? kMaxPoints : n);
    if (!xy)
        m_count = 0;
    for (int i = 0; i < m_count; ++i) {
        m_points[i][0] = xy[2 * i];
        m_points[i][1] = xy[2 * i + 1];
    }
}

void LinearProfile::set_cv(int n, const ilXYstruct<float>* points)
{
    m_count = n < 0 ? 0 : (n > kMaxPoints ? kMaxPoints : n);
    if (!points)
        m_count = 0;
    for (int i = 0; i < m_count; ++i) {
        m_points[i][0] = points[i].x;
        m_points[i][1] = points[i].y;
    }
}

// Interpolates in the first segment that contains t, so the x values need to ascend. For points
// (0.2, 4) and (0.6, 8), t = 0.3 gives 4 + 0.25 * 4 = 5. An empty profile gives 0, and a t that no
// segment contains gives the last y.
float LinearProfile::operator()(float t) const
{
    if (m_count <= 0)
        return 0;
    for (int i = 0; i + 1 < m_count; ++i) {
        const float x0 = m_points[i][0], x1 = m_points[i + 1][0];
        if (x0 <= t && t <= x1) {
            // Two points at the same x would otherwise divide 0 by 0.
            if (x1 == x0)
                return m_points[i][1];
            return m_points[i][1] + (t - x0) / (x1 - x0) * (m_points[i + 1][1] - m_points[i][1]);
        }
    }
    return m_points[m_count - 1][1];
}

kr::Reference<GenericFunction> LinearProfile::copy() const
{
    return kr::Reference<GenericFunction>(new LinearProfile(m_count, &m_points[0][0]));
}

bool LinearProfile::operator==(const GenericFunction& o) const
{
    if (!same_type_(o))
        return false;
    const LinearProfile& p = static_cast<const LinearProfile&>(o);
    return samePoints(m_count, m_points, p.m_count, p.m_points);
}

// ---------------------------------------------------------------- SolidProfile

SolidProfile::SolidProfile(float r0, bool hard) : GenericFunction(class_id), m_edge(r0), m_k(0), m_hard(hard)
{
    // m_k makes the falloff reach 0 at t = 1: r0 = 0.5 gives 1 / 0.25 = 4, so t = 0.75 yields 1 -
    // 4 * 0.0625 = 0.75. An r0 of 1 would divide by zero, so m_k stays 0.
    if (r0 != 1.0f) {
        const double g = 1.0 - double(r0);
        m_k = static_cast<float>(1.0 / (g * g));
    }
}

float SolidProfile::operator()(float t) const
{
    if (t <= m_edge)
        return 1;
    if (m_hard)
        return 0;
    const float d = t - m_edge;
    // With an edge below 1 the result turns negative past t = 1; nothing clamps it.
    return 1 - m_k * d * d;
}

kr::Reference<GenericFunction> SolidProfile::copy() const
{
    return kr::Reference<GenericFunction>(new SolidProfile(m_edge, m_hard));
}

bool SolidProfile::operator==(const GenericFunction& o) const
{
    if (!same_type_(o))
        return false;
    const SolidProfile& p = static_cast<const SolidProfile&>(o);
    return p.m_edge == m_edge && p.m_hard == m_hard;
}

// ---------------------------------------------------------------- SplineProfile

SplineProfile::SplineProfile(int n, const float* xy) : GenericFunction(class_id)
{
    m_count = (!xy || n < 0) ? 0 : (n > kMaxPoints ? kMaxPoints : n);
    for (int i = 0; i < m_count; ++i) {
        m_points[i][0] = xy[2 * i];
        m_points[i][1] = xy[2 * i + 1];
    }
    const int N = m_count;
    for (int k = 0; k < N; ++k) {
        // Works out the binomial coefficient N! / k! / (N - k)!: for N = 3 and k = 1 that is 3 * 2
        // / 2 = 3. It depends on the count alone, so copy() can rebuild it.
        float c = 1;
        for (int f = N; f >= k + 1; --f)
            c = c * float(f);
        for (int f = N - k; f >= 2; --f)
            c = c / float(f);
        m_binomial[k] = c;
    }
}

float SplineProfile::operator()(float t) const
{
    const int N = m_count;
    // Sums y * C(N, k) * t^k * (1 - t)^(N - k) for k below N. At t = 0 only the first y remains;
    // at t = 1 each term has a zero factor. The x values take no part.
    float sum = 0;
    for (int k = 0; k < N; ++k) {
        float term = m_points[k][1] * m_binomial[k];
        for (int i = 0; i < k; ++i)
            term *= t;
        for (int i = 0; i < N - k; ++i)
            term *= (1 - t);
        sum += term;
    }
    return sum;
}

kr::Reference<GenericFunction> SplineProfile::copy() const
{
    return kr::Reference<GenericFunction>(new SplineProfile(m_count, &m_points[0][0]));
}

bool SplineProfile::operator==(const GenericFunction& o) const
{
    if (!same_type_(o))
        return false;
    const SplineProfile& p = static_cast<const SplineProfile&>(o);
    return samePoints(m_count, m_points, p.m_count, p.m_points);
}

// ---------------------------------------------------------------- BrushProfile

int BrushProfile::ProfFunc::valueCount() const
{
    // Point kinds store an x and a y, so 6 points need 12 values. The clamp keeps the
    // constructor's copy inside the array.
    const bool points = kind == ProfSpline || kind == ProfLinear;
    const int n = points ? 2 * count : count;
    return n < 0 ? 0 : (n > kValues ? kValues : n);
}

BrushProfile::ProfFunc::ProfFunc(int n, ProfType k, const float* v) : count(n), kind(k)
{
    const int keep = valueCount();
    for (int i = 0; i < keep && v; ++i)
        values[i] = v[i];
}

// Compares the whole array, unused tail included, but neither count nor kind.
bool BrushProfile::ProfFunc::SameCoeffs(const ProfFunc& o) const
{
    for (int i = 0; i < kValues; ++i)
        if (values[i] != o.values[i])
            return false;
    return true;
}

void BrushProfile::initializeProfileFunctions(ProfFunc table[BuiltInCount])
{
    const float poly[5] = {1, 0, 1.42525f, -7.01f, 4.587f};
    const float spline[12] = {0, 1, 0.2f, 0.786628f, 0.4f, 0.382893f, 0.6f, 0.115325f, 0.8f, 0.021494f, 1, 0.002479f};
    const float a = 0.9f, b = 0.95f, c = 0.99f;
    const float wave[22] = {0,        1,       0.115306f, 0.88608f, 0.181868f, 0.49504f, 0.3f,      1,
                            0.381546f, 0.50336f, 0.498026f, 0.73632f, 0.614506f, 0.50336f, 0.681066f, 0.8528f,
                            0.797546f, 0.50336f, 0.897386f, 0.75296f, 1,         0};
    const float spikes[22] = {0,        0.0416f, 0.115306f, 0.88608f, 0.198508f, 0,        0.3f,      1,
                              0.398186f, 0,       0.498026f, 0.73632f, 0.614506f, 0.0416f,  0.681066f, 0.8528f,
                              0.814186f, 0,       0.897386f, 0.75296f, 1,         0};
    float saw[42];
    for (int i = 0; i <= 20; ++i) {
        saw[2 * i] = 0.05f * float(i);
        saw[2 * i + 1] = (i & 1) ? 1.f : 0.f;
    }
    // Makes the last x exactly 1 without relying on how 0.05f * 20 rounds.
    saw[40] = 1;
    // The index is the type number that MakeProfile looks up, so reordering the entries changes
    // which profile a number gives.
    table[0] = ProfFunc(5, ProfPolynomial, poly);
    table[1] = ProfFunc(6, ProfSpline, spline);
    table[2] = ProfFunc(1, ProfScaledSolid, &a);
    table[3] = ProfFunc(1, ProfScaledSolid, &b);
    table[4] = ProfFunc(1, ProfScaledSolid, &c);
    table[5] = ProfFunc(1, ProfSolid, &a);
    table[6] = ProfFunc(11, ProfLinear, wave);
    table[7] = ProfFunc(11, ProfLinear, spikes);
    table[8] = ProfFunc(21, ProfLinear, saw);
}

// The caller has to take over the new object. Only the scaled solid kind uses s.
GenericFunction* MakeProfile(const BrushProfile::ProfFunc* f, float s)
{
    if (!f)
        return nullptr;
    const float* v = f->values;
    switch (f->kind) {
    case BrushProfile::ProfPolynomial:
        if (f->count < 0 || f->count > 8)
            return nullptr;
        return new Poly1D(v);  // the unused coefficients are 0
    case BrushProfile::ProfScaledSolid: {
        if (f->count < 0 || f->count > 1)
            return nullptr;
        const float a = v[0];
        // The edge moves outwards as s grows: a = 0.9 gives k = 2 and r0 = 0.45 at s = 0, but k =
        // 8 and r0 = 0.9 at s = 255. Above 0.98 k is fixed at 8, so a = 0.99 starts at 0.86625.
        const float k = a > 0.98f ? 8.0f : static_cast<float>(s * 6.0f / 255.0f + 2.0f);
        const float t1 = s / (255.0f * k);
        const float r0 = a * static_cast<float>(t1 + 1.0f - 1.0f / k);
        return new SolidProfile(r0, false);
    }
    case BrushProfile::ProfSolid:
        if (f->count < 0 || f->count > 1)
            return nullptr;
        return new SolidProfile(v[0], true);
    case BrushProfile::ProfSpline:
        if (f->count < 0 || f->count > BrushProfile::kMaxPoints)
            return nullptr;
        return new SplineProfile(f->count, v);
    case BrushProfile::ProfLinear:
        if (f->count < 0 || f->count > BrushProfile::kMaxPoints)
            return nullptr;
        return new LinearProfile(f->count, v);
    default: return nullptr;
    }
}

GenericFunction* MakeProfile(int type, float size)
{
    static BrushProfile::ProfFunc table[BrushProfile::BuiltInCount];
    // The comma expression fills the table once, on first use; concurrent first calls wait, as
    // initialising a function-local static is thread-safe.
    static const bool filled = (BrushProfile::initializeProfileFunctions(table), true);
    (void)filled;
    if (type < 0 || type >= BrushProfile::BuiltInCount)
        return nullptr;
    return MakeProfile(&table[type], size);
}

GenericFunction* MakeProfile(const BrushProfile& profile, float size)
{
    if (profile.type == BrushProfile::OwnFunction)
        return MakeProfile(&profile.func, size);
    return MakeProfile(profile.type, size);
}
