/*
 * Builds low-discrepancy tables and turns pairs of unit-square samples into directions. Both table
 * classes own a heap array that calculate replaces and the index operators read with wrapping, so
 * calculate must come before any useful lookup. The direction functions keep no state of their
 * own, but the random ones advance the C library's global generator.
 */
#include "GeometryAlgorithms/Spatial/Sequences.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using krLinear::Vector;
using krLinear::VectorFlt;

namespace krGeom {

namespace {
constexpr float kTwoPi = 6.2831855f;
}

// ---------------------------------------------------------------------------
// Hammersley permutation

HammersleyPermutation2::HammersleyPermutation2(const HammersleyPermutation2& other) { *this = other; }

HammersleyPermutation2& HammersleyPermutation2::operator=(const HammersleyPermutation2& other)
{
    if (this == &other)
        return *this;
    // The copy is allocated before the old table is freed, so a throwing new leaves this object
    // unchanged.
    int* table = other.m_n > 0 ? new int[size_t(other.m_n)] : nullptr;
    if (table)
        std::memcpy(table, other.m_table, sizeof(int) * size_t(other.m_n));
    delete[] m_table;
    m_table = table;
    m_n = other.m_n;
    return *this;
}

HammersleyPermutation2::~HammersleyPermutation2() { delete[] m_table; }

void HammersleyPermutation2::calculate(int bits)
{
    delete[] m_table;
    m_table = nullptr;
    m_n = 0;
    if (bits < 0 || bits > 15)
        return;
    // The power-of-two size lets lookups wrap with a mask, which also folds negative indices: -1 &
    // 7 is 7. With 3 bits, entry 3 (011) becomes 6 (110).
    const int n = 1 << bits;
    m_table = new int[size_t(n)];
    m_n = n;
    for (int i = 0; i < n; ++i) {
        unsigned r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b))
                r |= 1u << (bits - 1 - b);
        m_table[i] = int(uint16_t(r));
    }
}

int HammersleyPermutation2::operator[](int i) const { return m_n > 0 ? m_table[i & (m_n - 1)] : 0; }

int HammersleyPermutation2::map2d(int x, int y) const
{
    // The column gives the high digits and the reversed row the low ones: with 4 entries, (1, 1)
    // gives 4 * 1 + 2 = 6. The limit of 15 bits keeps the result below 2^30, within an int.
    return m_n > 0 ? m_n * (x & (m_n - 1)) + m_table[y & (m_n - 1)] : 0;
}

int HammersleyPermutation2::mapPeriodic(int i, int period) const
{
    if (m_n <= 0 || period <= 0)
        return 0;
    // Treats i as a row-major index into rows of period cells: column i % period, row i / period.
    return m_n * ((i % period) & (m_n - 1)) + m_table[(i / period) & (m_n - 1)];
}

// ---------------------------------------------------------------------------
// Scrambled radical inverse

ScrambledHammersleySequence::ScrambledHammersleySequence(const ScrambledHammersleySequence& other) { *this = other; }

ScrambledHammersleySequence& ScrambledHammersleySequence::operator=(const ScrambledHammersleySequence& other)
{
    if (this == &other)
        return *this;
    float* values = other.m_count > 0 ? new float[size_t(other.m_count)] : nullptr;
    if (values)
        std::memcpy(values, other.m_values, sizeof(float) * size_t(other.m_count));
    delete[] m_values;
    m_values = values;
    m_base = other.m_base;
    m_count = other.m_count;
    return *this;
}

ScrambledHammersleySequence::~ScrambledHammersleySequence() { delete[] m_values; }

void ScrambledHammersleySequence::calculate(int base, int count)
{
    static const int perm3[] = {0, 1, 2};
    static const int perm5[] = {0, 3, 2, 1, 4};
    static const int perm7[] = {0, 2, 5, 3, 1, 4, 6};
    delete[] m_values;
    m_values = nullptr;
    m_base = base;
    m_count = 0;
    // An unsupported base is still reported by base(), but leaves count at 0.
    const int* perm = base == 3 ? perm3 : base == 5 ? perm5 : base == 7 ? perm7 : nullptr;
    if (!perm || count <= 0)
        return;
    m_values = new float[size_t(count)];
    m_count = count;
    for (int i = 0; i < count; ++i) {
        long double value = 0.0L, factor = 1.0L / base;
        // Digits come off lowest first and are mirrored behind the point. In base 5, i = 7 has
        // digits 2 and 1, permuted to 2 and 3, giving 2/5 + 3/25 = 0.52. The permutations keep 0
        // in place, so leading zeros add nothing and the loop may stop.
        for (int rest = i; rest > 0; rest /= base) {
            value += perm[rest % base] * factor;
            factor /= base;
        }
        m_values[i] = float(value);
    }
}

float ScrambledHammersleySequence::operator[](int i) const
{
    if (m_count <= 0)
        return 0.0f;
    // The count need not be a power of two, so a remainder is used, and a negative one is shifted
    // up: -1 of 10 becomes 9.
    const int k = i % m_count;
    return m_values[k < 0 ? k + m_count : k];
}

// ---------------------------------------------------------------------------
// Directions

void randomUnitVector(Vector& v)
{
    double l2;
    // Rejecting cube points outside a round shell keeps the directions uniform; the inner bound
    // avoids dividing by a tiny length.
    do {
        v.set(2.0 * drand48() - 1.0, 2.0 * drand48() - 1.0, 2.0 * drand48() - 1.0);
        l2 = v.length2();
    } while (!(l2 >= 0.01 && l2 < 1.0));
    v /= std::sqrt(l2);
}

void computeHemisphereVectors(const Vector& normal, kr::vector<Vector>& out)
{
    for (Vector& v : out) {
        randomUnitVector(v);
        if (krLinear::dot(v, normal) < 0.0)
            v.reverse();
    }
}

void mapSphericalToUniformCartesian(float u, float v, VectorFlt& out)
{
    // Sphere area is proportional to height, so z = 2v - 1 spreads v evenly, from the -z pole at 0
    // to the +z pole at 1.
    const float theta = std::acos(2.0f * v - 1.0f);
    const float phi = kTwoPi * u;
    const float st = std::sin(theta);
    out.set(std::cos(phi) * st, st * std::sin(phi), std::cos(theta));
}

void mapSphericalCapToUniformCartesian(float u, float v, float capHeight, VectorFlt& out)
{
    // Here d is the depth below the +z pole, so v = 0 is that pole, opposite to the full-sphere
    // map. The radius follows from 1 - (1 - d)^2 = d(2 - d).
    const float d = v * capHeight;
    const float r = std::sqrt(d * (2.0f - d));
    const float phi = kTwoPi * u;
    out.set(std::cos(phi) * r, r * std::sin(phi), 1.0f - d);
}

void mapUniformCartesianToSpherical(const VectorFlt& dir, float& u, float& v)
{
    const float theta = std::acos(dir[2]);
    const float s = std::sin(theta);
    // Longitude is undefined at the poles, so u is set to 0 there.
    if (std::fabs(s) < 0.001f) {
        u = 0.0f;
    } else {
        // atan2 gives a signed angle; (0, -1, 0) yields -0.25, shifted to 0.75.
        u = std::atan2(dir[1] / s, dir[0] / s) / kTwoPi;
        if (u < 0.0f)
            u += 1.0f;
    }
    v = (std::cos(theta) + 1.0f) * 0.5f;
}

}  // namespace krGeom
