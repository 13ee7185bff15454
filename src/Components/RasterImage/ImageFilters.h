// Neighbourhood operations on typed images: the separable blur of four box
// filters (and the diameter to blur with before a reduction), filling the
// missing pixels of an 8-bit image from the known ones, and the outlines of
// an 8-bit mask as closed corner polygons.
#pragma once

#include "Base/Utility/List.h"
#include "Base/Utility/Vector.h"
#include "RasterImage/Image.h"

namespace krImage {

// One closed outline: three floats (x, y, 0) per corner, and two per
// corner (unit steps from the start, 0).
struct PIXELIO_API Boundary3d {
    kr::vector<float> points;
    kr::vector<float> parameters;
};

// The blur diameter before shrinking image to width x height (0 when the
// target is not smaller).
PIXELIO_API int suggestFilterDiamater(const Image& image, int width, int height);
// Blurs input into output (resized to the input); pixel types 0, 1, 4, 5
// and 6 are blurred, the others only resize the output.
PIXELIO_API void imageBlur(const Image& input, Image& output, int diameter, bool wrapX, bool wrapY);
// Fills the pixels of values whose flag byte is 0 from those whose flag is not.
PIXELIO_API void imageInterpolate(const TypedImage<unsigned char>& flags, TypedImage<unsigned char>& values);
// Outlines of the pixels of 128 or more, inside on the right (y down).
PIXELIO_API void computeMaskBoundaries(const TypedImage<unsigned char>& mask, kr::list<Boundary3d>& boundaries);

}  // namespace krImage
