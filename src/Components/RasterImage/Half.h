// 16-bit floating point: the channel type of half-float pixels, stored
// verbatim as 16-bit words. Every float-to-half conversion of the library
// goes through the one rule here (round to nearest, ties away from zero; the
// sign of zero and of values below 2^-25 is dropped), so one float always
// gives the same bits.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "pixelio_export.h"

namespace krImage {

class PIXELIO_API half {
public:
    union uif {
        uint32_t i;
        float f;
    };

    // Leaves the bits unset: pixel buffers of halves are not cleared.
    half() = default;
    half(float f) : m_bits(fromFloat(f)) {}
    half& operator=(float f)
    {
        m_bits = fromFloat(f);
        return *this;
    }
    half(const half&) = default;
    half& operator=(const half&) = default;

    operator float() const { return std::bit_cast<float>(_toFloat[m_bits].i); }

    half operator-() const
    {
        half h;
        h.m_bits = static_cast<uint16_t>(m_bits ^ 0x8000u);
        return h;
    }

    half& operator+=(half h) { return *this = float(*this) + float(h); }
    half& operator-=(half h) { return *this = float(*this) - float(h); }
    half& operator*=(half h) { return *this = float(*this) * float(h); }
    half& operator/=(half h) { return *this = float(*this) / float(h); }
    half& operator+=(float f) { return *this = float(*this) + f; }
    half& operator-=(float f) { return *this = float(*this) - f; }
    half& operator*=(float f) { return *this = float(*this) * f; }
    half& operator/=(float f) { return *this = float(*this) / f; }

    // The value rounded to n significand bits (n < 10), ties up in magnitude;
    // a rounding that would overflow truncates instead.
    half round(unsigned n) const;

    bool isFinite() const { return ((m_bits >> 10) & 0x1F) < 31; }
    bool isNormalized() const
    {
        const unsigned e = (m_bits >> 10) & 0x1F;
        return e > 0 && e < 31;
    }
    bool isDenormalized() const { return ((m_bits >> 10) & 0x1F) == 0 && (m_bits & 0x3FF) != 0; }
    bool isZero() const { return (m_bits & 0x7FFF) == 0; }
    bool isNan() const { return ((m_bits >> 10) & 0x1F) == 31 && (m_bits & 0x3FF) != 0; }
    bool isInfinity() const { return ((m_bits >> 10) & 0x1F) == 31 && (m_bits & 0x3FF) == 0; }
    bool isNegative() const { return (m_bits & 0x8000) != 0; }

    static half posInf() { return fromBits(0x7C00); }
    static half negInf() { return fromBits(0xFC00); }
    static half qNan() { return fromBits(0x7FFF); }
    static half sNan() { return fromBits(0x7DFF); }

    unsigned short bits() const { return m_bits; }
    void setBits(unsigned short bits) { m_bits = bits; }

    // The conversion rule, for loops that keep raw 16-bit words.
    // Zeros need no test of their own: their table entry is 0 and the slow
    // path gives 0x0000 for them, whatever their sign.
    // At half exponent 30 the rounding may carry into the exponent: the sum
    // is then exactly infinity, and only the overflow condition is missing.
    static uint16_t fromFloat(float f)
    {
        const uint32_t i = std::bit_cast<uint32_t>(f);
        const uint16_t e = _eLut[i >> 23];
        if (__builtin_expect(e != 0, 1)) {
            const uint16_t h = static_cast<uint16_t>(e + (((i & 0x7FFFFFu) + 0x1000u) >> 13));
            if (__builtin_expect((h & 0x7C00u) == 0x7C00u, 0))
                overflow();
            return h;
        }
        return static_cast<uint16_t>(convert(static_cast<int32_t>(i)));
    }

private:
    static half fromBits(uint16_t b)
    {
        half h;
        h.m_bits = b;
        return h;
    }
    static int16_t convert(int32_t i);
    static float overflow();

    uint16_t m_bits;

    // Constant tables, complete at compile time; nothing builds them at start.
    static const std::array<uif, 65536> _toFloat;
    static const std::array<uint16_t, 512> _eLut;
};

static_assert(sizeof(half) == 2, "a half is one 16-bit word");

// The slow path of the conversion: zero-exponent results, overflow,
// infinities and NaNs. Inline, as pixel loops meet it often.
inline int16_t half::convert(int32_t i)
{
    const uint32_t u = static_cast<uint32_t>(i);
    const uint32_t s = (u >> 16) & 0x8000u;
    int32_t e = static_cast<int32_t>((u >> 23) & 0xFFu) - 112;
    uint32_t m = u & 0x7FFFFFu;

    if (e <= 0) {
        if (e < -10)
            return 0;  // below 2^-25: zero, without its sign
        m = (m | 0x800000u) >> (1 - e);
        if (m & 0x1000u)
            m += 0x2000u;
        return static_cast<int16_t>(s | (m >> 13));
    }
    if (e == 143) {
        if (m == 0)
            return static_cast<int16_t>(s | 0x7C00u);
        m >>= 13;
        // A NaN whose payload shifts out stays a NaN.
        return static_cast<int16_t>(s | 0x7C00u | m | (m == 0 ? 1u : 0u));
    }
    if (m & 0x1000u) {
        m += 0x2000u;
        if (m & 0x800000u) {
            m = 0;
            e += 1;
        }
    }
    if (e > 30) {
        overflow();
        return static_cast<int16_t>(s | 0x7C00u);
    }
    return static_cast<int16_t>(s | (static_cast<uint32_t>(e) << 10) | (m >> 13));
}


inline half operator*(half a, float b)
{
    return half(float(a) * b);
}

}  // namespace krImage
