#include "RasterImage/Half.h"


namespace krImage {

namespace {

constexpr uint32_t halfToFloatBits(uint32_t h)
{
    const uint32_t s = (h & 0x8000u) << 16;
    const uint32_t e = (h >> 10) & 0x1Fu;
    uint32_t m = h & 0x3FFu;
    if (e == 0) {
        if (m == 0)
            return s;
        // A denormal m * 2^-24: move its leading bit into the hidden bit.
        int p = 9;
        while (!(m & (1u << p)))
            --p;
        const uint32_t fe = static_cast<uint32_t>(p + 103);
        return s | (fe << 23) | ((m << (23 - p)) & 0x7FFFFFu);
    }
    if (e == 31)
        return s | 0x7F800000u | (m << 13);
    return s | ((e + 112) << 23) | (m << 13);
}

constexpr std::array<half::uif, 65536> makeToFloat()
{
    std::array<half::uif, 65536> t{};
    for (uint32_t h = 0; h < 65536; ++h)
        t[h].i = halfToFloatBits(h);
    return t;
}

constexpr std::array<uint16_t, 512> makeELut()
{
    std::array<uint16_t, 512> t{};
    for (uint32_t i = 0; i < 512; ++i) {
        const uint32_t e = i & 0xFFu;
        const uint32_t s = (i & 0x100u) << 7;
        // Half exponents 1 to 30; everything else takes the slow path.
        if (e >= 113 && e <= 142)
            t[i] = static_cast<uint16_t>(s | ((e - 112) << 10));
    }
    return t;
}

}  // namespace

constinit const std::array<half::uif, 65536> half::_toFloat = makeToFloat();
constinit const std::array<uint16_t, 512> half::_eLut = makeELut();

float half::overflow()
{
    // Carried out for real, so that the overflow condition is raised.
    volatile float f = 1e10f;
    for (int i = 0; i < 10; ++i)
        f = f * f;
    return f;
}

half half::round(unsigned n) const
{
    if (n >= 10)
        return *this;
    const uint16_t s = m_bits & 0x8000u;
    uint16_t e = m_bits & 0x7FFFu;
    const unsigned shift = 9 - n;
    e = static_cast<uint16_t>(e >> shift);
    e = static_cast<uint16_t>(e + (e & 1));
    e = static_cast<uint16_t>(e << shift);
    if (e >= 0x7C00u) {
        // Overflowed into infinity, or was one already: truncate instead.
        e = static_cast<uint16_t>(m_bits >> (10 - n));
        e = static_cast<uint16_t>(e << (10 - n));
    }
    half h;
    h.m_bits = static_cast<uint16_t>(s | e);
    return h;
}

}  // namespace krImage
