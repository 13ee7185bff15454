/*
 * Keeps an image's size, edge behaviour and flat pixel buffer in step, and converts between a few
 * pixel types. The header part works on sizes and wrap flags alone; the template part adds the
 * buffer and tracks who must free it. Each conversion sizes its target first and then fills it
 * element by element, and convertToType swaps the caller's reference only once the new image is
 * complete. The debug hook and its switch are function-local statics, so one setting serves the
 * whole process.
 */
#include "RasterImage/Image.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "Base/Linear/Tolerance.h"
#include "Base/Utility/IntRect.h"
#include "RasterImage/SphericalHarmonics.h"

namespace krImage {

namespace {

// An empty axis gives 1 instead of a division by zero, the same value a new image starts with.
float inverseSize(int n)
{
    return n > 0 ? 1.0f / static_cast<float>(n) : 1.0f;
}

// Pixel count times pixel size, refusing what the address space cannot hold.
size_t bufferBytes(int width, int height, size_t pixelSize)
{
    // Widened before multiplying, since 65536 x 65536 would already overflow 32 bits. The limit is
    // divided by the pixel size rather than the count multiplied, so the test itself cannot
    // overflow.
    const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (n > SIZE_MAX / pixelSize)
        throw std::bad_alloc();
    return static_cast<size_t>(n * pixelSize);
}

// Uses malloc because the buffer is released with free, exactly like one adopted through setData;
// memory from new[] must not be mixed in.
void* allocate(size_t bytes)
{
    void* p = std::malloc(bytes);
    if (!p)
        throw std::bad_alloc();
    return p;
}

DebugImageFunction& debugHook()
{
    static DebugImageFunction hook = nullptr;
    return hook;
}

bool& debugSwitch()
{
    static bool on = false;
    return on;
}

}  // namespace

Int4& Int4::operator+=(const Byte4& p)
{
    r += p.r;
    g += p.g;
    b += p.b;
    a += p.a;
    return *this;
}

Int4 Int4::operator*(float f) const
{
    // For example 10 * 0.25 gives 2.5 and so 2, and 10 * -0.5 gives -5. The value passes through
    // float, so channels above 2^24 may lose low bits before the product is taken.
    auto scale = [f](int32_t v) {
        const double x = std::trunc(static_cast<double>(static_cast<float>(static_cast<uint32_t>(v)) * f));
        // Out-of-range products have no integer; they give 0 rather than
        // an undefined conversion.
        if (!(x > -2147483649.0 && x < 4294967296.0))
            return int32_t(0);
        // Going through 64 bits keeps products from 2^31 up to 2^32 defined: 1500000000 * 2 is
        // stored as -1294967296, which reads as 3000000000 again when taken as unsigned.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(x)));
    };
    return Int4(scale(r), scale(g), scale(b), scale(a));
}

uint8_t floatToByteWrap(float v)
{
    // Values in 0..1 map to 0..255, so 0.5 gives 127. Outside that range the result wraps: 2.0
    // gives 510 and so 254, and -1.0 gives -255 and so 1.
    const float x = v * 255.0f;
    // The low eight bits of the truncated product; a product that has no
    // 64-bit integer (or is not a number) gives 0.
    if (!(x > -9.2e18f && x < 9.2e18f))
        return 0;
    return static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(x)));
}

// ---- Image -----------------------------------------------------------------

Image::Image(PixelTypeId type)
    : m_type(type), m_width(0), m_height(0), m_invWidth(1.0f), m_invHeight(1.0f), m_wrapX(false),
      m_wrapY(false)
{
}

// Copies the header only; the copy constructor of TypedImage adds the pixels.
Image::Image(const Image& other)
    : kr::ReferenceCount(other), m_type(other.m_type), m_width(other.m_width), m_height(other.m_height),
      m_invWidth(other.m_invWidth), m_invHeight(other.m_invHeight), m_wrapX(other.m_wrapX),
      m_wrapY(other.m_wrapY)
{
}

Image::~Image() = default;

// Sizes change through here after construction, because pixelToCoord relies on the reciprocals
// matching them. The buffer is not touched, so the caller must have one of the right length in
// place.
void Image::setSize(int width, int height)
{
    m_width = width;
    m_height = height;
    m_invWidth = inverseSize(width);
    m_invHeight = inverseSize(height);
}

void Image::range(krUtil::IntRange2d& r) const
{
    r.set(0, 0, m_width, m_height);
}

void Image::pixelToCoord(int x, int y, float& u, float& v) const
{
    // The half moves to the pixel's centre: with a width of 4, pixel 0 maps to 0.125 and pixel 3
    // to 0.875.
    u = (static_cast<float>(x) + 0.5f) * m_invWidth;
    v = (static_cast<float>(y) + 0.5f) * m_invHeight;
}

void Image::coordToPixel(float u, float v, int& x, int& y) const
{
    // The factor just under 1 keeps u = 1 inside the image: with a width of 4 it truncates to
    // pixel 3, not 4. Nothing is clamped, so coordinates outside 0..1 can still give pixels
    // outside the image.
    const float shrink = 1.0f - krLinear::epsilonTolFlt;
    x = static_cast<int>(u * shrink * static_cast<float>(m_width));
    y = static_cast<int>(v * shrink * static_cast<float>(m_height));
}

namespace {

int frameAxis(int i, int size, bool wrap)
{
    if (i >= 0 && i < size)
        return i;
    // Must come before the cases below, which would otherwise take a remainder by zero or return
    // -1.
    if (size <= 0)
        return 0;
    // The remainder keeps the sign of i, so negative results are shifted up: with size 4, -1 wraps
    // to 3 and 5 wraps to 1. Without wrapping, the same two clamp to 0 and 3.
    if (wrap) {
        int r = i % size;
        return r < 0 ? r + size : r;
    }
    return i < 0 ? 0 : size - 1;
}

}  // namespace

void Image::frame(int& x, int& y) const
{
    x = frameAxis(x, m_width, m_wrapX);
    y = frameAxis(y, m_height, m_wrapY);
}

// ---- TypedImage ------------------------------------------------------------

template <class T>
TypedImage<T>::TypedImage() : Image(PixelTraits<T>::id), m_pixels(nullptr), m_owns(true)
{
}

template <class T>
TypedImage<T>::TypedImage(const TypedImage& other) : Image(other), m_pixels(nullptr), m_owns(true)
{
    // The copy owns its buffer even when the source only borrowed one. A source without pixels
    // leaves the pointer null, whatever size the header carries.
    if (other.m_pixels && m_width > 0 && m_height > 0) {
        const size_t bytes = bufferBytes(m_width, m_height, sizeof(T));
        m_pixels = static_cast<T*>(allocate(bytes));
        std::memcpy(m_pixels, other.m_pixels, bytes);
    }
}

template <class T>
TypedImage<T>::~TypedImage()
{
    // Only the memory is released; no pixel destructor runs.
    if (m_owns)
        std::free(m_pixels);
}

template <class T>
uint64_t TypedImage<T>::byteSize() const
{
    // A borrowed buffer is counted as well, and the product is taken in 64 bits.
    uint64_t n = sizeof(*this);
    if (m_pixels && m_width > 0 && m_height > 0)
        n += static_cast<uint64_t>(m_width) * static_cast<uint64_t>(m_height) * sizeof(T);
    return n;
}

template <class T>
Image* TypedImage<T>::newEmpty() const
{
    return new TypedImage<T>();
}

template <class T>
Image* TypedImage<T>::clone() const
{
    return new TypedImage<T>(*this);
}

template <class T>
void TypedImage<T>::resize(int width, int height)
{
    const int64_t count = static_cast<int64_t>(width) * height;
    const int64_t current = static_cast<int64_t>(m_width) * m_height;
    // Only the pixel count matters here: going from 10 x 4 to 4 x 10 keeps the buffer and its old
    // contents in flat order. A borrowed buffer is replaced for any positive count, but stays
    // attached when the new count is zero.
    if (count != current || !m_owns) {
        if (count > 0 || m_owns) {
            if (m_owns)
                std::free(m_pixels);
            // Cleared before allocating, so that an allocation that throws does not leave the
            // destructor a freed pointer.
            m_pixels = nullptr;
            m_owns = true;
        }
        if (count > 0) {
            m_pixels = static_cast<T*>(allocate(bufferBytes(width, height, sizeof(T))));
            // Pixels with a constructor of their own start constructed.
            if constexpr (!std::is_trivially_default_constructible_v<T>)
                std::uninitialized_default_construct_n(m_pixels, size_t(count));
        }
    }
    setSize(width, height);
}

template <class T>
void TypedImage<T>::setData(T* pixels, int width, int height, bool owns)
{
    // Adopting the buffer already held must not free it.
    if (m_owns && m_pixels != pixels)
        std::free(m_pixels);
    // Passing the held buffer again with owns false hands its release back to the caller.
    m_pixels = pixels;
    m_owns = owns;
    setSize(width, height);
}

// The template's members are defined in this source file, so a new pixel type needs a line here,
// besides its PixelTraits, before other files can link against it.
template class TypedImage<unsigned char>;
template class TypedImage<Byte4>;
template class TypedImage<uint32_t>;
template class TypedImage<Int4>;
template class TypedImage<Half4>;
template class TypedImage<float>;
template class TypedImage<Float3>;
template class TypedImage<Float4>;
template class TypedImage<Double3>;
template class TypedImage<ShrmPixel>;

// ---- factory and conversions -----------------------------------------------

Image* imageCreateByType(PixelTypeId type)
{
    // PixelSphericalHarmonics also ends in the default and gives null, although
    // TypedImage<ShrmPixel> is instantiated above.
    switch (type) {
    case PixelUChar: return new TypedImage<unsigned char>();
    case PixelByte4: return new TypedImage<Byte4>();
    case PixelUInt: return new TypedImage<uint32_t>();
    case PixelInt4: return new TypedImage<Int4>();
    case PixelHalf4: return new TypedImage<Half4>();
    case PixelFloat: return new TypedImage<float>();
    case PixelFloat3: return new TypedImage<Float3>();
    case PixelFloat4: return new TypedImage<Float4>();
    case PixelDouble3: return new TypedImage<Double3>();
    default: return nullptr;
    }
}

void imageConvert(const TypedImage<float>& in, TypedImage<unsigned char>& out)
{
    out.resize(in.xSize(), in.ySize());
    const int n = in.area();
    const float* src = in.pixels();
    unsigned char* dst = out.pixels();
    // Either pointer is null when there are no pixels; the target has then still taken over the
    // size.
    if (!src || !dst)
        return;
    for (int i = 0; i < n; ++i)
        dst[i] = floatToByteWrap(src[i]);
}

void imageConvert(const TypedImage<Byte4>& in, TypedImage<Float3>& out)
{
    // Alpha is dropped; 255 becomes 1.0.
    out.resize(in.xSize(), in.ySize());
    const int n = in.area();
    const Byte4* src = in.pixels();
    Float3* dst = out.pixels();
    if (!src || !dst)
        return;
    for (int i = 0; i < n; ++i)
        dst[i] = Float3(src[i].r / 255.0f, src[i].g / 255.0f, src[i].b / 255.0f);
}

void imageConvert(const TypedImage<Byte4>& in, TypedImage<Float4>& out)
{
    out.resize(in.xSize(), in.ySize());
    const int n = in.area();
    const Byte4* src = in.pixels();
    Float4* dst = out.pixels();
    if (!src || !dst)
        return;
    for (int i = 0; i < n; ++i)
        dst[i] = Float4(src[i].r / 255.0f, src[i].g / 255.0f, src[i].b / 255.0f, src[i].a / 255.0f);
}

void imageConvert(const TypedImage<Float3>& in, TypedImage<Float4>& out)
{
    out.resize(in.xSize(), in.ySize());
    const int n = in.area();
    const Float3* src = in.pixels();
    Float4* dst = out.pixels();
    if (!src || !dst)
        return;
    // Float3 has no alpha to pass on, and the new channel is set to 0, not 1.
    for (int i = 0; i < n; ++i)
        dst[i] = Float4(src[i].r, src[i].g, src[i].b, 0.0f);
}

bool convertToType(kr::Reference<Image>& image, PixelTypeId type)
{
    if (image.isNull() || image->area() == 0)
        return false;
    if (image->pixelTypeId() == type)
        return true;
    // Made before the pair is checked; for an unsupported pair the reference simply releases it on
    // return.
    kr::Reference<Image> made = imageCreateByType(type);
    if (made.isNull())
        return false;
    // The casts rely on the type id, which TypedImage sets from its own pixel type at
    // construction.
    if (image->pixelTypeId() == PixelByte4 && type == PixelFloat3) {
        imageConvert(static_cast<const TypedImage<Byte4>&>(*image), static_cast<TypedImage<Float3>&>(*made));
    } else if (image->pixelTypeId() == PixelFloat && type == PixelUChar) {
        imageConvert(static_cast<const TypedImage<float>&>(*image),
                     static_cast<TypedImage<unsigned char>&>(*made));
    } else {
        return false;
    }
    // Drops this reference to the old image, so raw pointers to it stay valid only while something
    // else holds it.
    image = made;
    return true;
}

void setDebugImageFunction(DebugImageFunction f)
{
    debugHook() = f;
}

void enableDebugImages(bool on)
{
    debugSwitch() = on;
}

void dumpDebugImage(const char* name, const Image& image)
{
    if (debugSwitch() && debugHook())
        debugHook()(name, &image);
}

}  // namespace krImage
