// Pixels as users paint them, for the compositing benchmarks: strokes of
// round anti-aliased dabs in premultiplied colour on a clear tile, so that
// most source pixels are clear or opaque and a few lie on stroke edges.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// Paints `strokes` strokes of random width and colour into an n x n tile
// (rows of `stride` pixels) that starts clear.
inline void benchPaintedTile(uint32_t* px, int n, int stride, uint32_t seed, int strokes)
{
    for (int y = 0; y < n; ++y)
        std::fill(px + int64_t(y) * stride, px + int64_t(y) * stride + n, 0u);
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int k = 0; k < strokes; ++k) {
        const float radius = 2.0f + float(next() % 900u) / 100.0f;
        const uint32_t r = next() & 0xFFu, g = next() & 0xFFu, b = next() & 0xFFu;
        float x = float(next() % uint32_t(n)), y = float(next() % uint32_t(n));
        float heading = float(next() % 628u) / 100.0f;
        for (int d = 0; d < 4 * n; ++d) {
            heading += (float(next() % 100u) - 49.5f) / 400.0f;
            x += 0.5f * radius * std::cos(heading);
            y += 0.5f * radius * std::sin(heading);
            const int x0 = std::max(0, int(x - radius - 1)), x1 = std::min(n - 1, int(x + radius + 1));
            const int y0 = std::max(0, int(y - radius - 1)), y1 = std::min(n - 1, int(y + radius + 1));
            for (int j = y0; j <= y1; ++j)
                for (int i = x0; i <= x1; ++i) {
                    const float dist = std::hypot(float(i) + 0.5f - x, float(j) + 0.5f - y);
                    const float cover = std::min(1.0f, std::max(0.0f, radius + 0.5f - dist));
                    const uint32_t a = uint32_t(cover * 255.0f + 0.5f);
                    uint32_t& p = px[int64_t(j) * stride + i];
                    if (a <= (p >> 24))
                        continue;
                    p = a << 24 | (b * a / 255) << 16 | (g * a / 255) << 8 | (r * a / 255);
                }
        }
    }
}
