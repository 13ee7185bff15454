// A separable blur whose cost does not grow with the radius: each pass
// averages four centred boxes with running sums. Four-byte pixels are
// blurred on the base library's thread pool, one-byte pixels on the calling
// thread.
#pragma once

#include <cstdint>

#include "Base/Utility/ThreadPool.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "pixelforge_export.h"

PIXELFORGE_API void FastBlurImage1(unsigned char* dst, const unsigned char* src, float radius, int width, int height);
PIXELFORGE_API bool FastBlurImage4(unsigned int* dst, const unsigned int* src, float radius, int width, int height);
PIXELFORGE_API bool FastBlurImage4(unsigned int* dst, const unsigned int* src, unsigned int* temp, float radius,
                                   int width, int height);
PIXELFORGE_API bool FastBlurImage4(unsigned int* dst, const unsigned int* src, float radius, int width, int height,
                                   int x, int y, int w, int h, bool regionOnly);
PIXELFORGE_API bool FastBlurImage4(unsigned int* dst, const unsigned int* src, unsigned int* temp, float radius,
                                   int width, int height, int x, int y, int w, int h);

// One pass of the four-byte blur: every row of the region is scanned and
// written transposed.
class PIXELFORGE_API FastBlurImage4Alg : public krUtil::ThreadedAlg {
public:
    FastBlurImage4Alg(unsigned int* dst, const unsigned int* src, float radius, int width, int height);
    // The rectangle (x, y, nx, ny) clipped to the image.
    void setRegion(const ilTile& region);
    // Samples outside [lo, hi) of a row count as missing (a source row only
    // partly computed by an earlier pass).
    void setValidRange(int lo, int hi)
    {
        m_lo = lo;
        m_hi = hi;
    }
    void execute(int threadIndex, int numThreads) override;
    int shares() const { return m_shares; }
    // The share count for a processor count: 7, 3, or the count itself.
    static int sharesFor(int processors);

private:
    unsigned int* m_dst;
    const unsigned int* m_src;
    float m_radius;
    int m_width, m_height;
    int m_x, m_y, m_w, m_h;
    int m_shares;
    int m_lo, m_hi;
};
