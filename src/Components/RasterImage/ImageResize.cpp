/*
 * Resamples images to a new size and converts environment maps from one layout to another. Both
 * public functions choose a template by pixel type, and the templates walk the target's pixels,
 * turn each centre into a source position and fetch a value there. Bilinear fetches share
 * resizeSample, which picks the overload of resizeBlend that fits the pixel type. The templates
 * cast without checking, so the type has to be settled before they are called.
 */
#include "RasterImage/ImageResize.h"

#include <algorithm>
#include <cstring>

#include "Base/Linear/Tolerance.h"
#include "RasterImage/EnvironmentMap.h"

namespace krImage {

namespace {

// The bilinear blend of four pixels in each type's own arithmetic.
float resizeBlend(float p00, float p10, float p01, float p11, float fx, float fy)
{
    // Blends along x in both rows, then between the rows: 0, 10 over 20, 30 with both fractions
    // 0.5 gives 5 and 25, then 15.
    return (p00 * (1 - fx) + p10 * fx) * (1 - fy) + (p01 * (1 - fx) + p11 * fx) * fy;
}

Float3 resizeBlend(const Float3& a, const Float3& b, const Float3& c, const Float3& d, float fx, float fy)
{
    return Float3(resizeBlend(a.r, b.r, c.r, d.r, fx, fy), resizeBlend(a.g, b.g, c.g, d.g, fx, fy),
                  resizeBlend(a.b, b.b, c.b, d.b, fx, fy));
}

Float4 resizeBlend(const Float4& a, const Float4& b, const Float4& c, const Float4& d, float fx, float fy)
{
    return Float4(resizeBlend(a.r, b.r, c.r, d.r, fx, fy), resizeBlend(a.g, b.g, c.g, d.g, fx, fy),
                  resizeBlend(a.b, b.b, c.b, d.b, fx, fy), resizeBlend(a.a, b.a, c.a, d.a, fx, fy));
}

// Every product is truncated at once, in integers.
int resizeByte(int p00, int p10, int p01, int p11, float fx, float fy)
{
    // Four values of 100 with fractions of 0.5 give 50 + 50 = 100 in each row and 100 again at the
    // end. Because fractions are dropped at each step, merging the steps into one float expression
    // would change results.
    const int top = int(float(p00) * (1 - fx)) + int(float(p10) * fx);
    const int bottom = int(float(p01) * (1 - fx)) + int(float(p11) * fx);
    return std::min(255, int(float(top) * (1 - fy)) + int(float(bottom) * fy));
}

Byte4 resizeBlend(const Byte4& a, const Byte4& b, const Byte4& c, const Byte4& d, float fx, float fy)
{
    return Byte4{uint8_t(resizeByte(a.r, b.r, c.r, d.r, fx, fy)), uint8_t(resizeByte(a.g, b.g, c.g, d.g, fx, fy)),
                 uint8_t(resizeByte(a.b, b.b, c.b, d.b, fx, fy)), uint8_t(resizeByte(a.a, b.a, c.a, d.a, fx, fy))};
}

// Half products and sums, each rounded to half.
half resizeHalf(half p00, half p10, half p01, half p11, half wx0, half wx1, float fy)
{
    // Arithmetic is done in float and narrowed after each operation, so the number of roundings is
    // part of the result.
    const half top = half(float(half(float(p00) * float(wx0))) + float(half(float(p10) * float(wx1))));
    const half bottom = half(float(half(float(p01) * float(wx0))) + float(half(float(p11) * float(wx1))));
    return half(float(half(float(top) * (1 - fy))) + float(half(float(bottom) * fy)));
}

Half4 resizeBlend(const Half4& a, const Half4& b, const Half4& c, const Half4& d, float fx, float fy)
{
    // The x weights are rounded to half once per pixel, while fy stays a float.
    const half w0(1 - fx), w1(fx);
    return Half4(resizeHalf(a.r, b.r, c.r, d.r, w0, w1, fy), resizeHalf(a.g, b.g, c.g, d.g, w0, w1, fy),
                 resizeHalf(a.b, b.b, c.b, d.b, w0, w1, fy), resizeHalf(a.a, b.a, c.a, d.a, w0, w1, fy));
}

// The bilinear sample of src at (u, v), wrapping by its flags.
template <class T>
T resizeSample(const TypedImage<T>& src, float u, float v)
{
    // Needs a source of at least 1 x 1; both callers test this first, since the clamp below has no
    // valid range otherwise.
    const int sw = src.xSize(), sh = src.ySize();
    // Slightly below 1, so that u = 1 falls inside the last pixel instead of one past it.
    const float e = 1.0f - krLinear::epsilonTolFlt;
    const float x = e * u * float(sw), y = e * v * float(sh);
    const int x0 = std::clamp(int(x), 0, sw - 1), y0 = std::clamp(int(y), 0, sh - 1);
    // The fraction is measured from the pixel's index: a position of 2.5 blends columns 2 and 3
    // equally.
    const float fx = x - float(x0), fy = y - float(y0);
    int x1 = x0 + 1, y1 = y0 + 1;
    // The right neighbour of the last column is column 0 when wrapping, or the last column itself
    // otherwise. In an image one pixel wide both choices give column 0.
    if (x1 >= sw)
        x1 = src.wrapX() ? x1 % sw : sw - 1;
    if (y1 >= sh)
        y1 = src.wrapY() ? y1 % sh : sh - 1;
    return resizeBlend(src.at(x0, y0), src.at(x1, y0), src.at(x0, y1), src.at(x1, y1), fx, fy);
}

// Returns a new image that the caller takes over. The source's wrap flags steer the sampling but
// are not copied to the result.
template <class T>
Image* resizeTyped(const Image& image, int width, int height, bool bilinear)
{
    const TypedImage<T>& src = static_cast<const TypedImage<T>&>(image);
    TypedImage<T>* dst = new TypedImage<T>;
    dst->resize(width, height);
    const int sw = src.xSize(), sh = src.ySize();
    // With an empty source or target the result still has the requested size, but no pixels are
    // written here.
    if (!dst->pixels() || !src.pixels() || sw <= 0 || sh <= 0)
        return dst;
    const float e = 1.0f - krLinear::epsilonTolFlt;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            const float u = (float(j) + 0.5f) * dst->xSizeInv(), v = (float(i) + 0.5f) * dst->ySizeInv();
            if (!bilinear) {
                // The factor e tips exact pixel boundaries to the lower index: going from 4
                // columns to 2, the centres 0.25 and 0.75 land just under 1 and 3, which picks
                // columns 0 and 2.
                dst->at(j, i) = src.at(std::min(sw - 1, int(u * e * float(sw))), std::min(sh - 1, int(v * e * float(sh))));
                continue;
            }
            dst->at(j, i) = resizeSample(src, u, v);
        }
    return dst;
}

template <class T>
void remapTyped(const EnvironmentMap& src, EnvironmentMap& dst)
{
    const TypedImage<T>& in = static_cast<const TypedImage<T>&>(*src.image());
    TypedImage<T>& out = static_cast<TypedImage<T>&>(*dst.image());
    if (!in.pixels() || !out.pixels() || in.xSize() <= 0 || in.ySize() <= 0)
        return;
    // Works backwards from the target: each of its pixels is turned into a direction, and that
    // direction into a source position. This way every target pixel is written exactly once.
    for (int i = 0; i < out.ySize(); ++i)
        for (int j = 0; j < out.xSize(); ++j) {
            const float u = (float(j) + 0.5f) * out.xSizeInv(), v = (float(i) + 0.5f) * out.ySizeInv();
            krLinear::VectorFlt d;
            float w = 0;
            // Target pixels that stand for no direction become zero bytes, so nothing from earlier
            // contents remains in them.
            if (!dst.coordToDir(u, v, d, w, true)) {
                std::memset(static_cast<void*>(&out.at(j, i)), 0, sizeof(T));
                continue;
            }
            float su, sv;
            src.dirToCoord(d, su, sv);
            // Neighbours past the edge follow the wrap flags of the source image.
            out.at(j, i) = resizeSample(in, su, sv);
        }
}

}  // namespace

void remap(const EnvironmentMap& src, EnvironmentMap& dst)
{
    // Both maps need images of one pixel type: pixels are read and written raw.
    if (!src.image() || !dst.image() || src.image()->pixelTypeId() != dst.image()->pixelTypeId())
        return;
    // The target keeps its own size and is written in place. Pixel types without a case, Byte4
    // among them, leave it unchanged.
    switch (src.image()->pixelTypeId()) {
    case PixelHalf4:
        remapTyped<Half4>(src, dst);
        break;
    case PixelFloat:
        remapTyped<float>(src, dst);
        break;
    case PixelFloat3:
        remapTyped<Float3>(src, dst);
        break;
    case PixelFloat4:
        remapTyped<Float4>(src, dst);
        break;
    default:
        break;
    }
}

Image* resize(const Image& src, int width, int height, bool bilinear)
{
    // Negative sizes count as 0 and give an empty image, not null.
    width = std::max(0, width);
    height = std::max(0, height);
    switch (src.pixelTypeId()) {
    case PixelByte4:
        return resizeTyped<Byte4>(src, width, height, bilinear);
    case PixelHalf4:
        return resizeTyped<Half4>(src, width, height, bilinear);
    case PixelFloat:
        return resizeTyped<float>(src, width, height, bilinear);
    case PixelFloat3:
        return resizeTyped<Float3>(src, width, height, bilinear);
    case PixelFloat4:
        return resizeTyped<Float4>(src, width, height, bilinear);
    default:
        // Null means that the pixel type cannot be resized, so callers have to test for it.
        return nullptr;
    }
}

}  // namespace krImage
