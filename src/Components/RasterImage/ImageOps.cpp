/*
 * Does per-pixel arithmetic, averaging, copying, flipping, filling and alpha conversion on whole
 * images. Most operations check pixel type, size and buffer first and return without an error when
 * these do not fit, so a caller sees no sign of a skipped call. Typed work switches on the pixel
 * type id and casts the raw buffer to match, while copies and flips move bytes using
 * bytesPerPixel. Rows are taken to be tightly packed throughout.
 */
#include "RasterImage/ImageOps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace krImage {

namespace {

enum class Op { Add, Sub, Mult, Div };

template <class T>
T applyOp(Op op, T a, T b)
{
    switch (op) {
    case Op::Add: return a + b;
    case Op::Sub: return a - b;
    case Op::Mult: return a * b;
    case Op::Div: return a / b;
    }
    return a;
}

// P must be the pixel type of all three images, and b and c must have at least the area of a;
// arithmetic checks types and sizes before calling.
template <class P>
void pixelLoop(Op op, const Image& a, const Image& b, Image& c)
{
    const P* pa = static_cast<const P*>(a.data());
    const P* pb = static_cast<const P*>(b.data());
    P* pc = static_cast<P*>(c.data());
    if (!pa || !pb || !pc)
        return;
    const int n = a.area();
    for (int i = 0; i < n; ++i)
        pc[i] = applyOp(op, pa[i], pb[i]);
}

// Treats 255 as one: 50 over 200 is 0.25, scaled to 63.75 and rounded to 64. A zero divisor
// returns a unchanged.
uint8_t divideBytes(uint8_t a, uint8_t b)
{
    if (b == 0)
        return a;
    const float q = static_cast<float>(a) / static_cast<float>(b) * 255.0f + 0.5f;
    return static_cast<uint8_t>(static_cast<int32_t>(q));
}

void arithmetic(Op op, const Image& a, const Image& b, Image& c)
{
    if (a.pixelTypeId() != b.pixelTypeId() || a.pixelTypeId() != c.pixelTypeId())
        return;
    // The resize comes before the size check, so when a and b differ in size, c still takes the
    // size of a but receives no results.
    c.resize(a.xSize(), a.ySize());
    if (a.xSize() != b.xSize() || a.ySize() != b.ySize())
        return;
    switch (a.pixelTypeId()) {
    case PixelUChar: {
        // Byte images support division only; for the other operations c is just resized.
        if (op != Op::Div)
            return;
        const uint8_t* pa = static_cast<const uint8_t*>(a.data());
        const uint8_t* pb = static_cast<const uint8_t*>(b.data());
        uint8_t* pc = static_cast<uint8_t*>(c.data());
        if (!pa || !pb || !pc)
            return;
        const int n = a.area();
        for (int i = 0; i < n; ++i)
            pc[i] = divideBytes(pa[i], pb[i]);
        return;
    }
    case PixelHalf4: pixelLoop<Half4>(op, a, b, c); return;
    case PixelFloat3: pixelLoop<Float3>(op, a, b, c); return;
    case PixelFloat4: pixelLoop<Float4>(op, a, b, c); return;
    default: return;
    }
}

// Copies rows of `rowBytes` between two buffers with their own strides.
bool sameTypeBuffers(const Image& s, const Image& d)
{
    return s.pixelTypeId() == d.pixelTypeId() && s.data() && d.data();
}

}  // namespace

void imageAdd(const Image& a, const Image& b, Image& c) { arithmetic(Op::Add, a, b, c); }
void imageSub(const Image& a, const Image& b, Image& c) { arithmetic(Op::Sub, a, b, c); }
void imageMult(const Image& a, const Image& b, Image& c) { arithmetic(Op::Mult, a, b, c); }
void imageDiv(const Image& a, const Image& b, Image& c) { arithmetic(Op::Div, a, b, c); }

// The mean stays in the units of the pixel type, so byte images give 0 to 255. One-channel images
// set only r, and a type without a case returns mean as constructed.
Float4 imageAverage(const Image& image)
{
    Float4 mean;
    const int n = image.area();
    const float inv = 1.0f / static_cast<float>(n);
    // Also covers a missing buffer: the sums then stay 0 and no pixel is read.
    const bool empty = n <= 0 || !image.data();
    switch (image.pixelTypeId()) {
    case PixelUChar: {
        float sum = 0.0f;
        if (!empty) {
            const uint8_t* p = static_cast<const uint8_t*>(image.data());
            for (int i = 0; i < n; ++i)
                sum += p[i];
        }
        mean.r = n > 0 ? sum * inv : 0.0f;
        break;
    }
    case PixelByte4: {
        // 64-bit sums: 32 bits overflow past 16.8 million pixels.
        uint64_t s[4] = {0, 0, 0, 0};
        if (!empty) {
            const Byte4* p = static_cast<const Byte4*>(image.data());
            for (int i = 0; i < n; ++i) {
                s[0] += p[i].r;
                s[1] += p[i].g;
                s[2] += p[i].b;
                s[3] += p[i].a;
            }
        }
        // The mean of each channel is cut to a whole number: a sum of 5 over 2 pixels gives 2, not
        // 2.5.
        float* out[4] = {&mean.r, &mean.g, &mean.b, &mean.a};
        for (int k = 0; k < 4; ++k)
            *out[k] = n > 0 ? static_cast<float>(static_cast<uint32_t>(static_cast<float>(s[k]) * inv)) : 0.0f;
        break;
    }
    case PixelHalf4: {
        float s[4] = {0, 0, 0, 0};
        if (!empty) {
            const Half4* p = static_cast<const Half4*>(image.data());
            for (int i = 0; i < n; ++i) {
                // A channel that is infinite or NaN counts as 1, so one bad pixel cannot spoil the
                // mean: 3 and infinity average to 2.
                const half c[4] = {p[i].r, p[i].g, p[i].b, p[i].a};
                for (int k = 0; k < 4; ++k)
                    s[k] += c[k].isFinite() ? float(c[k]) : 1.0f;
            }
        }
        // As computed: 0 * (1/0) gives NaN for an empty image.
        mean = Float4(s[0] * inv, s[1] * inv, s[2] * inv, s[3] * inv);
        break;
    }
    case PixelFloat: {
        float sum = 0.0f;
        if (!empty) {
            const float* p = static_cast<const float*>(image.data());
            for (int i = 0; i < n; ++i)
                sum += p[i];
        }
        mean.r = n > 0 ? sum * inv : 0.0f;
        break;
    }
    case PixelFloat3: {
        Float3 sum(0.0f);
        if (!empty) {
            const Float3* p = static_cast<const Float3*>(image.data());
            for (int i = 0; i < n; ++i)
                sum += p[i];
        }
        mean.r = n > 0 ? sum.r * inv : 0.0f;
        mean.g = n > 0 ? sum.g * inv : 0.0f;
        mean.b = n > 0 ? sum.b * inv : 0.0f;
        break;
    }
    case PixelFloat4: {
        Float4 sum(0.0f);
        if (!empty) {
            const Float4* p = static_cast<const Float4*>(image.data());
            for (int i = 0; i < n; ++i)
                sum += p[i];
        }
        mean = n > 0 ? sum * inv : Float4(0.0f);
        break;
    }
    default: break;
    }
    return mean;
}

// Pastes the whole source with its top left corner at (x, y), or does nothing; there is no
// clipping.
void imageCopyIn(const Image& source, Image& destination, int x, int y)
{
    if (!sameTypeBuffers(source, destination))
        return;
    const int sw = source.xSize(), sh = source.ySize();
    // The sums are 64-bit so that a large x or y cannot overflow past the check. A source 4 wide
    // at x = 7 reaches 11 and is refused by a destination 10 wide.
    if (x < 0 || y < 0 || static_cast<int64_t>(x) + sw > destination.xSize() ||
        static_cast<int64_t>(y) + sh > destination.ySize())
        return;
    const size_t bpp = static_cast<size_t>(source.bytesPerPixel());
    const size_t rowBytes = static_cast<size_t>(sw) * bpp;
    const size_t stride = static_cast<size_t>(destination.xSize()) * bpp;
    const uint8_t* src = static_cast<const uint8_t*>(source.data());
    uint8_t* dst = static_cast<uint8_t*>(destination.data());
    for (int r = 0; r < sh; ++r)
        std::memcpy(dst + (static_cast<size_t>(y + r) * stride + static_cast<size_t>(x) * bpp),
                    src + static_cast<size_t>(r) * rowBytes, rowBytes);
}

// The reverse of imageCopyIn: the size of destination selects the rectangle taken from source, so
// the caller must size it beforehand. A rectangle that sticks out copies nothing.
void imageCopyOut(const Image& source, Image& destination, int x, int y)
{
    if (!sameTypeBuffers(source, destination))
        return;
    const int dw = destination.xSize(), dh = destination.ySize();
    if (x < 0 || y < 0 || static_cast<int64_t>(x) + dw > source.xSize() ||
        static_cast<int64_t>(y) + dh > source.ySize())
        return;
    const size_t bpp = static_cast<size_t>(source.bytesPerPixel());
    const size_t rowBytes = static_cast<size_t>(dw) * bpp;
    // Here source is the larger image, so its rows set the stride and the destination is filled
    // without gaps.
    const size_t stride = static_cast<size_t>(source.xSize()) * bpp;
    const uint8_t* src = static_cast<const uint8_t*>(source.data());
    uint8_t* dst = static_cast<uint8_t*>(destination.data());
    for (int r = 0; r < dh; ++r)
        std::memcpy(dst + static_cast<size_t>(r) * rowBytes,
                    src + (static_cast<size_t>(y + r) * stride + static_cast<size_t>(x) * bpp), rowBytes);
}

void imageFlipVertical(Image& image)
{
    const int h = image.ySize();
    uint8_t* p = static_cast<uint8_t*>(image.data());
    if (h < 2 || !p || image.xSize() <= 0)
        return;
    const size_t rowBytes = static_cast<size_t>(image.xSize()) * static_cast<size_t>(image.bytesPerPixel());
    std::vector<uint8_t> tmp(rowBytes);
    // Swaps rows from both ends towards the middle. With 5 rows, 0 and 4 then 1 and 3 change
    // places, and row 2 stays.
    for (int r = 0; r < h / 2; ++r) {
        uint8_t* a = p + static_cast<size_t>(r) * rowBytes;
        uint8_t* b = p + static_cast<size_t>(h - 1 - r) * rowBytes;
        std::memcpy(tmp.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, tmp.data(), rowBytes);
    }
}

void imageFlipHorizontal(Image& image)
{
    const int w = image.xSize();
    uint8_t* p = static_cast<uint8_t*>(image.data());
    // The range test relies on the numeric order of the pixel type ids.
    if (image.pixelTypeId() < PixelUChar || image.pixelTypeId() > PixelFloat4 || w < 2 || !p)
        return;
    const size_t bpp = static_cast<size_t>(image.bytesPerPixel());
    const size_t rowBytes = static_cast<size_t>(w) * bpp;
    std::vector<uint8_t> tmp(rowBytes);
    for (int r = 0; r < image.ySize(); ++r) {
        uint8_t* row = p + static_cast<size_t>(r) * rowBytes;
        // The row is copied first because writing in place would overwrite pixels still to be
        // read: in a row of 4, pixel 0 takes old pixel 3, and pixel 3 then needs old pixel 0.
        std::memcpy(tmp.data(), row, rowBytes);
        for (int i = 0; i < w; ++i)
            std::memcpy(row + static_cast<size_t>(i) * bpp, tmp.data() + static_cast<size_t>(w - 1 - i) * bpp, bpp);
    }
}

namespace {

// Applies pick to each pair of bytes. Inputs of different sizes leave c as it was, since the check
// comes before the resize.
template <class Pick>
void minMax(const TypedImage<unsigned char>& a, const TypedImage<unsigned char>& b, TypedImage<unsigned char>& c,
            Pick pick)
{
    if (a.xSize() != b.xSize() || a.ySize() != b.ySize())
        return;
    const int w = a.xSize(), h = a.ySize();
    // c may be a or b: a resize to the same size keeps the buffer.
    c.resize(w, h);
    // Pointers are taken after the resize, which may give c another buffer.
    const unsigned char* pa = a.pixels();
    const unsigned char* pb = b.pixels();
    unsigned char* pc = c.pixels();
    if (!pa || !pb || !pc)
        return;
    const int n = c.area();
    for (int i = 0; i < n; ++i)
        pc[i] = pick(pa[i], pb[i]);
}

template <class P>
void fillAll(Image& image, const P& value)
{
    P* p = static_cast<P*>(image.data());
    if (!p)
        return;
    const int n = image.area();
    for (int i = 0; i < n; ++i)
        p[i] = value;
}

// White is 255 in the integer types, the 32-bit ones included, and 1 in the floating ones. Byte4
// alpha gets the same value as the colours, so black is also fully transparent there.
void fill(Image& image, bool white)
{
    const float f = white ? 1.0f : 0.0f;
    switch (image.pixelTypeId()) {
    case PixelUChar: fillAll<unsigned char>(image, white ? 255 : 0); break;
    case PixelByte4: {
        const uint8_t v = white ? 255 : 0;
        fillAll(image, Byte4{v, v, v, v});
        break;
    }
    case PixelUInt: fillAll<uint32_t>(image, white ? 255u : 0u); break;
    case PixelInt4: {
        const int32_t v = white ? 255 : 0;
        fillAll(image, Int4(v, v, v, v));
        break;
    }
    case PixelHalf4: fillAll(image, Half4(half(f))); break;
    case PixelFloat: fillAll(image, f); break;
    case PixelFloat3: fillAll(image, Float3(f)); break;
    case PixelFloat4: fillAll(image, Float4(f)); break;
    case PixelDouble3: fillAll(image, Double3(white ? 1.0 : 0.0)); break;
    default: break;
    }
}

// The negated test also sends NaN to 0; converting NaN or an out-of-range float to an integer is
// undefined. Fractions are dropped, so 254.9 gives 254.
uint8_t clampTruncate(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

}  // namespace

void imageMin(const TypedImage<unsigned char>& a, const TypedImage<unsigned char>& b, TypedImage<unsigned char>& c)
{
    minMax(a, b, c, [](unsigned char p, unsigned char q) { return std::min(p, q); });
}

void imageMax(const TypedImage<unsigned char>& a, const TypedImage<unsigned char>& b, TypedImage<unsigned char>& c)
{
    minMax(a, b, c, [](unsigned char p, unsigned char q) { return std::max(p, q); });
}

void fillWhite(Image& image) { fill(image, true); }
void fillBlack(Image& image) { fill(image, false); }

// Scales the first three bytes of each pixel by the fourth, in place. Colour 200 with alpha 128
// becomes 100.39, cut to 100; alpha 255 changes nothing. Other channel counts are ignored.
void convert2PreMultipliedAlpha(unsigned char* pixels, int width, int height, int channels)
{
    if (channels != 4 || !pixels || width <= 0 || height <= 0)
        return;
    // The product is formed in 64 bits, as 50000 x 50000 pixels would overflow an int.
    const int64_t n = static_cast<int64_t>(width) * height;
    for (int64_t i = 0; i < n; ++i) {
        unsigned char* p = pixels + i * 4;
        const float f = static_cast<float>(p[3]) / 255.0f;
        for (int k = 0; k < 3; ++k)
            p[k] = clampTruncate(static_cast<float>(p[k]) * f);
    }
}

// Undoes the scaling only approximately, because both directions truncate: 100 with alpha 128
// returns to 199, not 200. A colour above its alpha would pass 255 and is clamped, as with 200 at
// alpha 100.
void convert2NonPreMultipliedAlpha(unsigned char* pixels, int width, int height, int channels)
{
    if (channels != 4 || !pixels || width <= 0 || height <= 0)
        return;
    const int64_t n = static_cast<int64_t>(width) * height;
    for (int64_t i = 0; i < n; ++i) {
        unsigned char* p = pixels + i * 4;
        // Alpha 0 would divide by zero, so such a pixel keeps its colour bytes.
        if (p[3] == 0)
            continue;
        const float f = 255.0f / static_cast<float>(p[3]);
        for (int k = 0; k < 3; ++k)
            p[k] = clampTruncate(f * static_cast<float>(p[k]));
    }
}

// count is in pixels of four bytes, not in bytes. Bytes 1 and 3 stay put, and a second call
// restores the order.
void imageSwapRedBlue(unsigned char* pixels, int count)
{
    if (!pixels || count <= 0)
        return;
    for (int i = 0; i < count; ++i)
        std::swap(pixels[static_cast<size_t>(i) * 4], pixels[static_cast<size_t>(i) * 4 + 2]);
}

void imageSwapRedBlue(Image& image)
{
    // Only Byte4 has the four-byte layout the raw version assumes, so other types are left alone.
    if (image.pixelTypeId() != PixelByte4 || !image.data())
        return;
    imageSwapRedBlue(static_cast<unsigned char*>(image.data()), image.area());
}

}  // namespace krImage
