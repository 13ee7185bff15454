// A paint colour of four floats red, green, blue, alpha, kept in 0..1 by
// every setter, with the conversions to and from packed 8-bit pixels (red
// in the low byte).
#pragma once

#include <cstdint>

#include "pixelforge_export.h"

class ilPixel;

// The paged images' colour record.
struct PIXELFORGE_API WQMColor_sr {
    float r = 0, g = 0, b = 0, a = 0;
};

struct PIXELFORGE_API PaintColor {
    float r = 0, g = 0, b = 0, a = 0;

    PaintColor() = default;
    PaintColor(float r_, float g_, float b_, float a_) { Set(r_, g_, b_, a_); }
    explicit PaintColor(unsigned int packed) { Set(packed); }
    PaintColor(unsigned char r_, unsigned char g_, unsigned char b_, unsigned char a_) { Set(r_, g_, b_, a_); }
    // One channel: alpha alone, its value unscaled; more: the first word of
    // the pixel's data as packed bytes.
    explicit PaintColor(const ilPixel& p);

    void Set(unsigned char r_, unsigned char g_, unsigned char b_, unsigned char a_)
    {
        const double k = 0.003921568859368563;
        r = float(r_ * k);
        g = float(g_ * k);
        b = float(b_ * k);
        a = float(a_ * k);
        Clamp();
    }
    void Set(unsigned int p)
    {
        Set(static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p >> 16),
            static_cast<unsigned char>(p >> 24));
    }
    void Set(float r_, float g_, float b_, float a_)
    {
        r = r_;
        g = g_;
        b = b_;
        a = a_;
        Clamp();
    }
    void Get(unsigned char& r_, unsigned char& g_, unsigned char& b_, unsigned char& a_) const
    {
        r_ = static_cast<unsigned char>(int(r * 255.0f));
        g_ = static_cast<unsigned char>(int(g * 255.0f));
        b_ = static_cast<unsigned char>(int(b * 255.0f));
        a_ = static_cast<unsigned char>(int(a * 255.0f));
    }
    void Get(unsigned int& p) const
    {
        unsigned char c[4];
        Get(c[0], c[1], c[2], c[3]);
        p = unsigned(c[0]) | (unsigned(c[1]) << 8) | (unsigned(c[2]) << 16) | (unsigned(c[3]) << 24);
    }
    void Getf(float& r_, float& g_, float& b_, float& a_) const
    {
        r_ = r;
        g_ = g;
        b_ = b;
        a_ = a;
    }
    void Get(WQMColor_sr& c) const
    {
        c.r = r;
        c.g = g;
        c.b = b;
        c.a = a;
    }
    unsigned char GetAlpha() const { return static_cast<unsigned char>(int(a * 255.0f)); }
    float GetRf() const { return r; }
    float GetGf() const { return g; }
    float GetBf() const { return b; }
    float GetAlphaf() const { return a; }
    // Premultiplies unless the colour already looks premultiplied.
    void ForcePremult()
    {
        if (r > a + 0.002f || g > a + 0.002f || b > a + 0.002f) {
            r *= a;
            g *= a;
            b *= a;
        }
    }
    ilPixel GetilPixel() const;

    bool operator==(const PaintColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const PaintColor& o) const { return !(*this == o); }
    void Clamp()
    {
        auto c = [](float& v) { v = v < 0 ? 0.f : (v > 1 ? 1.f : v); };
        c(r);
        c(g);
        c(b);
        c(a);
    }
};
