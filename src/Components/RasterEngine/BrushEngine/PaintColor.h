// A colour of four floats red, green, blue, alpha (0..1 once clamped).
#pragma once

#include "pixelforge_export.h"

struct PIXELFORGE_API PaintColor {
    float r = 0, g = 0, b = 0, a = 0;

    PaintColor() = default;
    PaintColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    void Clamp()
    {
        auto c = [](float& v) { v = v < 0 ? 0.f : (v > 1 ? 1.f : v); };
        c(r);
        c(g);
        c(b);
        c(a);
    }
    bool operator==(const PaintColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const PaintColor& o) const { return !(*this == o); }
};
