// Resizing images by nearest-pixel or bilinear sampling.
#pragma once

#include "RasterImage/Image.h"

namespace krImage {

class EnvironmentMap;

// A new image of src's pixel type and the given size (the caller owns it),
// or null for pixel types other than Byte4, FloatPixel4<half>, float,
// FloatPixel3<float> and FloatPixel4<float>. Bilinear samples wrap by
// src's wrap flags and clamp otherwise.
PIXELIO_API Image* resize(const Image& src, int width, int height, bool bilinear);
// Fills every pixel of dst's image from src's image through directions
// (zero where dst has none). Both images must exist and share a pixel type
// of FloatPixel4<half>, float, FloatPixel3<float> or FloatPixel4<float>;
// otherwise nothing happens.
PIXELIO_API void remap(const EnvironmentMap& src, EnvironmentMap& dst);

}  // namespace krImage
