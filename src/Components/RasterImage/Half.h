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
    static uint16_t fromFloat(float f)
    {
        if (f == 0.0f)
            return 0;
        const uint32_t i = std::bit_cast<uint32_t>(f);
        const uint16_t e = _eLut[i >> 23];
        if (e != 0)
            return static_cast<uint16_t>(e + (((i & 0x7FFFFFu) + 0x1000u) >> 13));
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

inline half operator*(half a, float b)
{
    return half(float(a) * b);
}

}  // namespace krImage
