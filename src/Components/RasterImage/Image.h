// In-memory images: a counted header that knows pixel type, size and edge
// behaviour (Image), and a template that adds a flat buffer of one pixel type
// (TypedImage<T>). Pixel (x, y) is element x + y * width, row 0 first.
// Owned buffers come from malloc, so a buffer made by another library can be
// adopted with setData.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "RasterImage/Half.h"
#include "pixelio_export.h"

namespace krUtil {
class IntRange2d;
}

namespace krImage {

enum PixelTypeId : int32_t {
    PixelUChar = 0,
    PixelByte4 = 1,
    PixelUInt = 2,
    PixelInt4 = 3,
    PixelHalf4 = 4,
    PixelFloat = 5,
    PixelFloat3 = 6,
    PixelFloat4 = 7,
    PixelDouble3 = 8,
    PixelSphericalHarmonics = 9,
};

struct Byte4 {
    uint8_t r, g, b, a;
};

template <class T>
struct FloatPixel3 {
    T r, g, b;

    FloatPixel3() = default;
    FloatPixel3(T r_, T g_, T b_) : r(r_), g(g_), b(b_) {}
    explicit FloatPixel3(T v) : r(v), g(v), b(v) {}

    FloatPixel3 operator+(const FloatPixel3& o) const { return {T(r + o.r), T(g + o.g), T(b + o.b)}; }
    FloatPixel3 operator-(const FloatPixel3& o) const { return {T(r - o.r), T(g - o.g), T(b - o.b)}; }
    FloatPixel3 operator*(const FloatPixel3& o) const { return {T(r * o.r), T(g * o.g), T(b * o.b)}; }
    FloatPixel3 operator/(const FloatPixel3& o) const { return {T(r / o.r), T(g / o.g), T(b / o.b)}; }
    FloatPixel3 operator*(T s) const { return {T(r * s), T(g * s), T(b * s)}; }
    FloatPixel3& operator+=(const FloatPixel3& o) { return *this = *this + o; }
    FloatPixel3& operator-=(const FloatPixel3& o) { return *this = *this - o; }
    FloatPixel3& operator*=(T s) { return *this = *this * s; }
};

template <class T>
struct FloatPixel4 {
    T r, g, b, a;

    FloatPixel4() = default;
    FloatPixel4(T r_, T g_, T b_, T a_) : r(r_), g(g_), b(b_), a(a_) {}
    explicit FloatPixel4(T v) : r(v), g(v), b(v), a(v) {}

    FloatPixel4 operator+(const FloatPixel4& o) const { return {T(r + o.r), T(g + o.g), T(b + o.b), T(a + o.a)}; }
    FloatPixel4 operator-(const FloatPixel4& o) const { return {T(r - o.r), T(g - o.g), T(b - o.b), T(a - o.a)}; }
    FloatPixel4 operator*(const FloatPixel4& o) const { return {T(r * o.r), T(g * o.g), T(b * o.b), T(a * o.a)}; }
    FloatPixel4 operator/(const FloatPixel4& o) const { return {T(r / o.r), T(g / o.g), T(b / o.b), T(a / o.a)}; }
    FloatPixel4 operator*(T s) const { return {T(r * s), T(g * s), T(b * s), T(a * s)}; }
    FloatPixel4& operator+=(const FloatPixel4& o) { return *this = *this + o; }
    FloatPixel4& operator-=(const FloatPixel4& o) { return *this = *this - o; }
    FloatPixel4& operator*=(T s) { return *this = *this * s; }
};

// Half pixels compute each channel in float and convert back once.
template <>
struct FloatPixel4<half> {
    half r, g, b, a;

    FloatPixel4() = default;
    FloatPixel4(half r_, half g_, half b_, half a_) : r(r_), g(g_), b(b_), a(a_) {}
    explicit FloatPixel4(half v) : r(v), g(v), b(v), a(v) {}

    template <class Op>
    static FloatPixel4 apply(const FloatPixel4& x, const FloatPixel4& y, Op op)
    {
        return {half(op(float(x.r), float(y.r))), half(op(float(x.g), float(y.g))),
                half(op(float(x.b), float(y.b))), half(op(float(x.a), float(y.a)))};
    }
    FloatPixel4 operator+(const FloatPixel4& o) const { return apply(*this, o, [](float p, float q) { return p + q; }); }
    FloatPixel4 operator-(const FloatPixel4& o) const { return apply(*this, o, [](float p, float q) { return p - q; }); }
    FloatPixel4 operator*(const FloatPixel4& o) const { return apply(*this, o, [](float p, float q) { return p * q; }); }
    FloatPixel4 operator/(const FloatPixel4& o) const { return apply(*this, o, [](float p, float q) { return p / q; }); }
    FloatPixel4 operator*(float s) const
    {
        return {half(float(r) * s), half(float(g) * s), half(float(b) * s), half(float(a) * s)};
    }
    FloatPixel4& operator+=(const FloatPixel4& o) { return *this = *this + o; }
    FloatPixel4& operator-=(const FloatPixel4& o) { return *this = *this - o; }
    FloatPixel4& operator*=(float s) { return *this = *this * s; }
};

struct PIXELIO_API Int4 {
    int32_t r, g, b, a;

    Int4() = default;
    Int4(int32_t r_, int32_t g_, int32_t b_, int32_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    Int4& operator+=(const Byte4& p);
    // Each channel, read as unsigned 32 bits, times the factor, truncated.
    Int4 operator*(float f) const;
};

using Half4 = FloatPixel4<half>;
using Float3 = FloatPixel3<float>;
using Float4 = FloatPixel4<float>;
using Double3 = FloatPixel3<double>;

// The pixel type id of each pixel type.
template <class T>
struct PixelTraits;
template <> struct PixelTraits<unsigned char> { static constexpr PixelTypeId id = PixelUChar; };
template <> struct PixelTraits<Byte4> { static constexpr PixelTypeId id = PixelByte4; };
template <> struct PixelTraits<uint32_t> { static constexpr PixelTypeId id = PixelUInt; };
template <> struct PixelTraits<Int4> { static constexpr PixelTypeId id = PixelInt4; };
template <> struct PixelTraits<Half4> { static constexpr PixelTypeId id = PixelHalf4; };
template <> struct PixelTraits<float> { static constexpr PixelTypeId id = PixelFloat; };
template <> struct PixelTraits<Float3> { static constexpr PixelTypeId id = PixelFloat3; };
template <> struct PixelTraits<Float4> { static constexpr PixelTypeId id = PixelFloat4; };
template <> struct PixelTraits<Double3> { static constexpr PixelTypeId id = PixelDouble3; };

static_assert(sizeof(Byte4) == 4 && sizeof(Int4) == 16 && sizeof(Half4) == 8 && sizeof(Float3) == 12 &&
                  sizeof(Float4) == 16 && sizeof(Double3) == 24,
              "pixels lie channel after channel");

class PIXELIO_API Image : public kr::ReferenceCount {
public:
    explicit Image(PixelTypeId type);
    Image(const Image& other);
    ~Image() override;

    PixelTypeId pixelTypeId() const { return m_type; }
    int32_t xSize() const { return m_width; }
    int32_t ySize() const { return m_height; }
    float xSizeInv() const { return m_invWidth; }
    float ySizeInv() const { return m_invHeight; }
    bool wrapX() const { return m_wrapX; }
    bool wrapY() const { return m_wrapY; }
    int32_t area() const { return m_width * m_height; }
    void setWrap(bool x, bool y)
    {
        m_wrapX = x;
        m_wrapY = y;
    }
    void range(krUtil::IntRange2d& r) const;
    bool contains(int x, int y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }
    void pixelToCoord(int x, int y, float& u, float& v) const;
    void coordToPixel(float u, float v, int& x, int& y) const;
    void frame(int& x, int& y) const;

    virtual int bytesPerPixel() const = 0;
    // The object itself plus its pixels when it has a buffer.
    virtual uint64_t byteSize() const = 0;
    virtual Image* newEmpty() const = 0;
    virtual Image* clone() const = 0;
    virtual void resize(int width, int height) = 0;
    virtual void* data() = 0;
    virtual const void* data() const = 0;

protected:
    void setSize(int width, int height);

    PixelTypeId m_type;
    int32_t m_width;
    int32_t m_height;
    float m_invWidth;
    float m_invHeight;
    bool m_wrapX;
    bool m_wrapY;
};

template <class T>
class TypedImage : public Image {
public:
    using Pixel = T;

    TypedImage();
    TypedImage(const TypedImage& other);  // its own copy of the pixels
    ~TypedImage() override;
    TypedImage& operator=(const TypedImage&) = delete;

    int bytesPerPixel() const override { return static_cast<int>(sizeof(T)); }
    uint64_t byteSize() const override;
    Image* newEmpty() const override;
    Image* clone() const override;
    // Keeps an owned buffer whose pixel count is unchanged; an adopted buffer
    // is never freed.
    void resize(int width, int height) override;
    void* data() override { return m_pixels; }
    const void* data() const override { return m_pixels; }

    T* pixels() { return m_pixels; }
    const T* pixels() const { return m_pixels; }
    T& at(int x, int y) { return m_pixels[x + y * m_width]; }
    const T& at(int x, int y) const { return m_pixels[x + y * m_width]; }
    bool ownsData() const { return m_owns; }

    // Adopts a buffer (malloc'ed when owned) without copying.
    void setData(T* pixels, int width, int height, bool owns);

private:
    T* m_pixels;
    bool m_owns;
};

extern template class PIXELIO_API TypedImage<unsigned char>;
extern template class PIXELIO_API TypedImage<Byte4>;
extern template class PIXELIO_API TypedImage<uint32_t>;
extern template class PIXELIO_API TypedImage<Int4>;
extern template class PIXELIO_API TypedImage<Half4>;
extern template class PIXELIO_API TypedImage<float>;
extern template class PIXELIO_API TypedImage<Float3>;
extern template class PIXELIO_API TypedImage<Float4>;
extern template class PIXELIO_API TypedImage<Double3>;

// A new empty image of the type; null for ids outside 0..8.
PIXELIO_API Image* imageCreateByType(PixelTypeId type);

PIXELIO_API void imageConvert(const TypedImage<float>& in, TypedImage<unsigned char>& out);
PIXELIO_API void imageConvert(const TypedImage<Byte4>& in, TypedImage<Float3>& out);
PIXELIO_API void imageConvert(const TypedImage<Byte4>& in, TypedImage<Float4>& out);
PIXELIO_API void imageConvert(const TypedImage<Float3>& in, TypedImage<Float4>& out);

// Replaces the image by one of the type; false (reference untouched) for
// empty images and for pairs other than Byte4 -> Float3 and float -> uchar.
PIXELIO_API bool convertToType(kr::Reference<Image>& image, PixelTypeId type);

using DebugImageFunction = void (*)(const char* name, const Image* image);
PIXELIO_API void setDebugImageFunction(DebugImageFunction f);
// Calls the hook when debug-image dumping is switched on and a hook is set.
PIXELIO_API void dumpDebugImage(const char* name, const Image& image);
PIXELIO_API void enableDebugImages(bool on);

// The byte of v * 255 truncated: low eight bits, no clamping.
PIXELIO_API uint8_t floatToByteWrap(float v);

}  // namespace krImage
