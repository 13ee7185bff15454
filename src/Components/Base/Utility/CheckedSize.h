// Products and sums of sizes taken from files, packets and callers, formed
// without overflow. A reader forms every byte or pixel count through these
// before it compares the count with a limit or allocates by it, so that a
// crafted width times height can neither wrap nor be undefined, in a 64-bit
// build as in a 32-bit one.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

namespace krUtil {

namespace checkedSizeDetail {

// A factor or term as an unsigned 64-bit value; false for a negative one.
template <class F> constexpr bool unsignedOf(F v, uint64_t& out)
{
    static_assert(std::is_integral_v<F> && !std::is_same_v<F, bool>, "sizes are whole numbers");
    if constexpr (std::is_signed_v<F>) {
        if (v < 0)
            return false;
    }
    out = static_cast<uint64_t>(v);
    return true;
}

template <class T> constexpr bool fitsIn(uint64_t v)
{
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "sizes are whole numbers");
    return v <= static_cast<uint64_t>(std::numeric_limits<T>::max());
}

// One factor into a running product: `past` once the product has left
// 64 bits, `zero` once a factor was zero.
struct Product {
    uint64_t value = 1;
    bool negative = false, past = false, zero = false;

    template <class F> constexpr void times(F factor)
    {
        uint64_t f = 0;
        if (!unsignedOf(factor, f))
            negative = true;
        else if (f == 0)
            zero = true;
        else if (value > std::numeric_limits<uint64_t>::max() / f)
            past = true;
        else
            value *= f;
    }
};

} // namespace checkedSizeDetail

// out = the product of the factors, when none is negative and the product
// fits T; otherwise false, with out as it was. A zero factor gives zero
// whatever the others are.
template <class T, class... F> constexpr bool checkedProduct(T& out, F... factors)
{
    static_assert(sizeof...(F) > 0, "a product of nothing");
    checkedSizeDetail::Product p;
    (p.times(factors), ...);
    if (p.negative)
        return false;
    if (p.zero)
        p.value = 0;
    else if (p.past || !checkedSizeDetail::fitsIn<T>(p.value))
        return false;
    out = static_cast<T>(p.value);
    return true;
}

// out = the sum of the terms, when none is negative and the sum fits T;
// otherwise false, with out as it was.
template <class T, class... F> constexpr bool checkedSum(T& out, F... terms)
{
    static_assert(sizeof...(F) > 0, "a sum of nothing");
    uint64_t sum = 0, t = 0;
    bool ok = true;
    ((ok = ok && checkedSizeDetail::unsignedOf(terms, t) && t <= std::numeric_limits<uint64_t>::max() - sum &&
           (sum += t, true)),
     ...);
    if (!ok || !checkedSizeDetail::fitsIn<T>(sum))
        return false;
    out = static_cast<T>(sum);
    return true;
}

// Whether the product of the factors is at most `limit` (false for a
// negative factor or a product past any 64-bit count).
template <class L, class... F> constexpr bool productAtMost(L limit, F... factors)
{
    uint64_t product = 0, most = 0;
    return checkedSizeDetail::unsignedOf(limit, most) && checkedProduct(product, factors...) && product <= most;
}

} // namespace krUtil
