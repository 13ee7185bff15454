// Feather, smooth, expand and contract a selection held as a row-major
// buffer of width by height bytes: 255 selected, 0 not. Pixels outside the
// buffer count as unselected. Every operation reads the source and writes
// a separate destination of the same size, in time that does not grow with
// the radius.
#pragma once

#include <cstdint>

#include "drawdeck_export.h"

namespace epIllustration {

class DRAWDECK_API ModifySelectionUtil {
public:
    virtual ~ModifySelectionUtil();

    // Each returns false, writing nothing, for null buffers or a size
    // below one pixel. A radius of 0 or below copies the source; a radius
    // past the larger side acts as that side less one.

    // Box average over the square of side 2r + 1, divided by its full area
    // so that the edges fall off.
    bool featherSelection(uint8_t* destination, const uint8_t* source, int width, int height, int radius);
    // 255 where more than half the square's pixels are 255.
    bool soomthSelection(uint8_t* destination, const uint8_t* source, int width, int height, int radius);
    // 255 where any pixel of the octagon of radius r is selected.
    bool expandSelection(uint8_t* destination, const uint8_t* source, int width, int height, int radius);
    // 255 where every pixel of the octagon is selected; pixels nearer the
    // edge than r are removed.
    bool contractSelection(uint8_t* destination, const uint8_t* source, int width, int height, int radius);

    // Pixels of the octagon of radius n: the square of side 2n + 1 less
    // four corner triangles of n / 2 steps.
    static int64_t octagonArea(int64_t n);

private:
    // 255 where more than threshold pixels of the octagon are 255; all 0
    // when the octagon holds fewer than threshold pixels.
    void traversalImageWithOctange(uint8_t* destination, const uint8_t* source, int width, int height, int n,
                                   int64_t threshold);
};

}  // namespace epIllustration
