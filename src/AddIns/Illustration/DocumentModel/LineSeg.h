// One boundary pixel of a selection outline: its column, its row and the
// sides on which the selection ends.
#pragma once

#include <cstdint>

namespace epIllustration {

struct LineSeg {
    // Bits of edgeFlags: the neighbour on that side is outside.
    enum : int32_t { eLeft = 1, eRight = 2, eBelow = 4, eAbove = 8 };

    int32_t x;
    int32_t y;
    int32_t edgeFlags;

    // Sets nothing, as the converter fills records in place.
    LineSeg() {}
    LineSeg(int32_t x_, int32_t y_, int32_t flags) : x(x_), y(y_), edgeFlags(flags) {}
    bool operator==(const LineSeg& o) const { return x == o.x && y == o.y && edgeFlags == o.edgeFlags; }
    bool operator!=(const LineSeg& o) const { return !(*this == o); }
};

}  // namespace epIllustration
