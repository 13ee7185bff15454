// Whole-image operations. Each dispatches on the pixel type and does nothing
// (after resizing its output, where it has one) for types it does not handle,
// mismatched types or sizes, and missing buffers.
#pragma once

#include <cstdint>

#include "RasterImage/Image.h"

namespace krImage {

PIXELIO_API void imageAdd(const Image& a, const Image& b, Image& c);
PIXELIO_API void imageSub(const Image& a, const Image& b, Image& c);
PIXELIO_API void imageMult(const Image& a, const Image& b, Image& c);
PIXELIO_API void imageDiv(const Image& a, const Image& b, Image& c);

// The mean pixel; channels the pixel type lacks are left unset.
PIXELIO_API Float4 imageAverage(const Image& image);

// Raw byte copies between images of one pixel type; offsets that do not fit
// copy nothing.
PIXELIO_API void imageCopyIn(const Image& source, Image& destination, int x, int y);
PIXELIO_API void imageCopyOut(const Image& source, Image& destination, int x, int y);

PIXELIO_API void imageFlipVertical(Image& image);
PIXELIO_API void imageFlipHorizontal(Image& image);

PIXELIO_API void imageMin(const TypedImage<unsigned char>& a, const TypedImage<unsigned char>& b,
                          TypedImage<unsigned char>& c);
PIXELIO_API void imageMax(const TypedImage<unsigned char>& a, const TypedImage<unsigned char>& b,
                          TypedImage<unsigned char>& c);

PIXELIO_API void fillWhite(Image& image);
PIXELIO_API void fillBlack(Image& image);

// 8-bit RGBA in place; only for 4 channels.
PIXELIO_API void convert2PreMultipliedAlpha(unsigned char* pixels, int width, int height, int channels);
PIXELIO_API void convert2NonPreMultipliedAlpha(unsigned char* pixels, int width, int height, int channels);

// Swaps bytes 0 and 2 of `count` 4-byte pixels.
PIXELIO_API void imageSwapRedBlue(unsigned char* pixels, int count);
PIXELIO_API void imageSwapRedBlue(Image& image);

}  // namespace krImage
