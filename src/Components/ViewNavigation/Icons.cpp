/*
 * Places pictures by the centre and half size of their box and reads colours back from an image
 * stretched over it. The PixelIcon2D constructor sets the image sizes last, so rejected input or a
 * failed allocation leaves a null pointer and sizes of 0. GetColor tests that pointer first, then
 * maps the viewport point to a pixel.
 */
#include "ViewNavigation/Icons.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Orbwell {

Icon2D::Icon2D() : opacity(1.0) {}
Icon2D::~Icon2D() = default;

double Icon2D::GetOpacity()
{
    const double v = opacity.GetValue();
    return v < 0.0 ? 0.0 : v;
}

void Icon2D::GetIcon2DCoords(const Vector2& point, Vector2& out) const
{
    out = Vector2((point.x - bounds.center.x) / bounds.halfSize.x, (point.y - bounds.center.y) / bounds.halfSize.y);
}

PixelIcon2D::PixelIcon2D(int width, int height, const unsigned char* source, PixelFormat f) : format(f)
{
    if (width <= 0 || height <= 0 || !source)
        return;
    // Hit maps are small; anything past 256 MiB is a bad size, not an image.
    // The byte count is computed in size_t, checked before it is formed.
    constexpr size_t kMaxBytes = size_t(1) << 28;
    const size_t w = size_t(width), h = size_t(height);
    // Dividing the limit avoids an overflowing product: at height 1024, 2^28 / 4 / 1024 allows at
    // most 65536 columns.
    if (w > kMaxBytes / 4 / h)
        return;
    const size_t bytes = w * h * 4;
    pixels = new (std::nothrow) unsigned char[bytes];
    if (!pixels)
        return;
    std::memcpy(pixels, source, bytes);
    imageWidth = width;
    imageHeight = height;
}

PixelIcon2D::~PixelIcon2D()
{
    delete[] pixels;
}

bool PixelIcon2D::GetColor(const Vector2& point, Vector3& rgb) const
{
    if (!pixels)
        return false;
    const Vector2 m = bounds.Min();
    const double W = 2.0 * bounds.halfSize.x, H = 2.0 * bounds.halfSize.y;
    if (!(W > 0.0) || !(H > 0.0))
        return false;
    const double column = std::ceil(imageWidth * (point.x - m.x) / W);
    // The first stored row is the top one while y points up, hence the subtraction from 1.
    const double row = std::floor(imageHeight * (1.0 - (point.y - m.y) / H));
    // Written as a negated range test so that a NaN is turned away too.
    if (!(column >= 0.0 && column < imageWidth && row >= 0.0 && row < imageHeight))
        return false;
    const unsigned char* p = pixels + (size_t(row) * size_t(imageWidth) + size_t(column)) * 4;
    if (p[3] == 0)
        return false;
    const double r = format == BGRA ? p[2] : p[0];
    const double b = format == BGRA ? p[0] : p[2];
    rgb = Vector3(r / 255.0, p[1] / 255.0, b / 255.0);
    return true;
}

Icon3D::Icon3D() = default;
Icon3D::~Icon3D() = default;

} // namespace Orbwell
