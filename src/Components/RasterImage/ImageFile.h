// Loading image files into 8-bit RGBA images.
#pragma once

#include "RasterImage/Image.h"

namespace krOS {
class Filename;
}

namespace krImage {

// Fills the image from the file, flipped vertically when asked; on failure
// the image is left 0 x 0 and the result is false.
PIXELIO_API bool loadImage(const krOS::Filename& file, TypedImage<Byte4>& image, bool flip);

}  // namespace krImage
