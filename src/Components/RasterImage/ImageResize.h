// Resizing images by nearest-pixel or bilinear sampling.
#pragma once

#include "RasterImage/Image.h"

namespace krImage {

// A new image of src's pixel type and the given size (the caller owns it),
// or null for pixel types other than Byte4, FloatPixel4<half>, float,
// FloatPixel3<float> and FloatPixel4<float>. Bilinear samples wrap by
// src's wrap flags and clamp otherwise.
PIXELIO_API Image* resize(const Image& src, int width, int height, bool bilinear);

}  // namespace krImage
