#include "RasterEngine/PagedImages/ForceAlphaValid.h"

#include <cstdio>

void ForceAlphaValidPixels(uint32_t* pixels, int count)
{
    if (!pixels || count <= 0)
        return;
    int offending = 0;
    int excess = 0;
    int maxAlpha = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        const int a = int(p >> 24), b = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), r = int(p & 0xff);
        if (a > maxAlpha)
            maxAlpha = a;
        const int c = r > g ? (r > b ? r : b) : (g > b ? g : b);
        if (c > a) {
            ++offending;
            if (c - a > excess)
                excess = c - a;
        }
    }
    if (offending == 0)
        return;
    if (excess <= 2) {
        std::fputs("WQM: Warning: Bumping Alpha values.\n", stdout);
        for (int i = 0; i < count; ++i) {
            const uint32_t p = pixels[i];
            const uint32_t a = p >> 24, b = (p >> 16) & 0xff, g = (p >> 8) & 0xff, r = p & 0xff;
            const uint32_t c = r > g ? (r > b ? r : b) : (g > b ? g : b);
            if (c > a)
                pixels[i] = (c << 24) | (p & 0x00ffffffu);
        }
    } else if (maxAlpha > 0) {
        std::fputs("WQM: Warning: Premultiplying RGB values.\n", stdout);
        const float inv = 1.0f / 255.0f;
        for (int i = 0; i < count; ++i) {
            const uint32_t p = pixels[i];
            const uint32_t a = p >> 24;
            const float fa = float(a) * inv;
            uint32_t out = a << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                const float c = float((p >> shift) & 0xff) * inv;
                out |= (static_cast<uint32_t>(fa * c * 255.0f) & 0xffu) << shift;
            }
            pixels[i] = out;
        }
    } else {
        std::fputs("WQM: Warning: Forcing image Alpha to be opaque.\n", stdout);
        for (int i = 0; i < count; ++i)
            pixels[i] |= 0xff000000u;
    }
}
