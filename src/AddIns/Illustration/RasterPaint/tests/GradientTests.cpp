// Two-point gradients through a mask: the pixel rule's weights, linear and
// radial parameters, degenerate gradients, and the same pixels on any pool.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "AddIns/Illustration/GraphOperators/ColorSequence.h"
#include "AddIns/Illustration/RasterPaint/GradientOperation.h"
#include "Base/OS/Pool.h"
#include "Base/Utility/ThreadPool.h"
#include "RasterEngine/PagedImages/CachedSmartImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epIllustration::ColorSequence;
using epIllustration::GradientOperation;

namespace gradienttest {

// Paints two-point gradients into an image through a mask and compares single pixels, or the whole
// picture, with worked values. Canvas owns the target and the mask; a test sets pixels in both
// first, then paints, then reads the target. The thread tests install a pool, paint one seeded
// scene with it and compare every pixel with the result painted without a pool.
struct Canvas {
    kr::TempReference<ilSmartImage> target{new ilSmartImage(NullPixel)};
    kr::TempReference<ilSmartImage> mask{new ilSmartImage(NullMaskPixel)};
    // The caches and the operation live only inside this call, so they are destroyed before a test
    // reads the target directly.
    void paint(const ilTile& area, double x0, double y0, double x1, double y1, ColorSequence& seq,
               epIllustration::FillInfo::EGradientMode mode, bool preserve = false, double opacity = 100)
    {
        CachedSmartImage t(target, 0, 0), m(mask, 0, 0);
        GradientOperation op(&t, &m, area, preserve, opacity);
        op.doTwoPointGradient(x0, y0, x1, y1, &seq, mode);
    }
    uint32_t at(int x, int y) { return target->GetPixel(x, y); }
    // Row by row, so pixel (x, y) lies at index y * w + x.
    std::vector<uint32_t> all(int w, int h)
    {
        std::vector<uint32_t> v;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v.push_back(at(x, y));
        return v;
    }
};

// Alpha is the highest byte and red the lowest, which is why the tests below read red with & 0xFF.
uint32_t pack(int a, int b, int g, int r)
{
    return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r);
}

// Covers columns 0 to 19 and rows 0 to 9, so (20, 0) is the first pixel to the right of it.
const ilTile kArea(0, 0, 0, 20, 10, 1);

TEST(GradientPixels, WeightsOfTheRule)
{
    // One colour, so the position along the gradient plays no part. Premultiplied by alpha 0.5 and
    // truncated, red is 0.25 * 255 = 63.75, giving 63, and green is 0.125 * 255 = 31.9, giving 31.
    ColorSequence flat(PaintColor(0.5f, 0.25f, 1.0f, 0.5f));
    Canvas c;
    c.target->SetPixelExp(3, 3, 0x11223344u);
    // The mask holds protection, not selection: 255 closes a pixel and 0, the value where nothing
    // is set, leaves it open.
    c.mask->SetPixelExp(3, 3, 255);
    c.paint(kArea, 0, 0, 10, 0, flat, epIllustration::FillInfo::eFillLinear);
    EXPECT_EQ(c.at(0, 0), pack(127, 127, 31, 63)) << "over transparent: the premultiplied colour";
    EXPECT_EQ(c.at(3, 3), 0x11223344u) << "mask 255 keeps the pixel";
    EXPECT_EQ(c.at(20, 0), 0u) << "outside the area";

    // A half mask over an empty pixel with a transparent gradient leaves it
    // empty.
    ColorSequence clear;
    Canvas h;
    h.mask->SetPixelExp(1, 1, 128);
    h.paint(kArea, 0, 0, 10, 0, clear, epIllustration::FillInfo::eFillLinear);
    EXPECT_EQ(h.at(1, 1), 0u);
}

TEST(GradientPixels, PreserveAlphaKeepsAlphaAndHonoursTheMask)
{
    ColorSequence black(PaintColor(0.0f, 0.0f, 0.0f, 1.0f));
    Canvas c;
    c.target->SetPixelExp(2, 2, 0xFFFFFFFFu);
    c.target->SetPixelExp(4, 2, 0xFFFFFFFFu);
    // Black over white shows the mask's weight directly. Exact arithmetic would leave 255 - 127 =
    // 128; the rule gives 127, so a change of rounding by one step fails here.
    c.mask->SetPixelExp(4, 2, 128);
    c.paint(kArea, 0, 0, 10, 0, black, epIllustration::FillInfo::eFillLinear, true);
    EXPECT_EQ(c.at(0, 0), 0u) << "a transparent pixel stays transparent";
    EXPECT_EQ(c.at(2, 2), 0xFF000000u);
    EXPECT_EQ(c.at(4, 2), pack(255, 127, 127, 127)) << "coverage 127/255 keeps half the white";
}

TEST(GradientPixels, LinearAndRadialParameters)
{
    ColorSequence bw(PaintColor(0.0f, 0.0f, 0.0f, 1.0f), PaintColor(1.0f, 1.0f, 1.0f, 1.0f));
    Canvas lin;
    lin.paint(ilTile(0, 0, 0, 130, 2, 1), 0, 0, 100, 0, bw, epIllustration::FillInfo::eFillLinear);
    // The ramp is eased, not straight: a quarter of the way gives 37 where a straight ramp gives
    // 63. The values agree with (1 - cos(pi * t)) / 2, which is 0.146 at t = 0.25. Column 129 lies
    // past the end point and holds the end colour.
    const int cases[][2] = {{0, 0}, {25, 37}, {50, 127}, {75, 217}, {100, 255}, {129, 255}};
    for (const auto& k : cases)
        EXPECT_EQ(lin.at(k[0], 1) & 0xFFu, uint32_t(k[1])) << k[0];

    Canvas rad;
    // The second point lies 10 pixels from the centre, so (25, 20) is halfway out and (20, 31) is
    // just beyond the circle.
    rad.paint(ilTile(0, 0, 0, 40, 40, 1), 20, 20, 30, 20, bw, epIllustration::FillInfo::eFillRadial);
    EXPECT_EQ(rad.at(20, 20) & 0xFFu, 0u);
    EXPECT_EQ(rad.at(25, 20) & 0xFFu, 127u);
    // On and beyond the clipped box: the end colour.
    for (const auto& p : {std::pair{30, 20}, {0, 0}, {39, 39}, {20, 31}})
        EXPECT_EQ(rad.at(p.first, p.second), 0xFFFFFFFFu) << p.first << "," << p.second;
}

TEST(GradientPixels, DegenerateAndOtherModes)
{
    ColorSequence bw(PaintColor(1.0f, 0.0f, 0.0f, 1.0f), PaintColor(0.0f, 0.0f, 1.0f, 1.0f));
    for (auto mode : {epIllustration::FillInfo::eFillLinear, epIllustration::FillInfo::eFillRadial}) {
        Canvas c;
        // Both points are the same, so there is no direction or radius to measure by; the whole
        // area takes the start colour.
        c.paint(kArea, 5, 5, 5, 5, bw, mode);
        EXPECT_EQ(c.at(0, 0), 0xFF0000FFu) << "the start colour, mode " << mode;
        EXPECT_EQ(c.at(5, 5), 0xFF0000FFu) << mode;
    }
    // These modes are no two-point gradients, and the target must stay untouched.
    for (auto mode : {epIllustration::FillInfo::eFillSolid, epIllustration::FillInfo::eFillTexture, epIllustration::FillInfo::eFillStoredTexture}) {
        Canvas c;
        c.paint(kArea, 0, 0, 10, 10, bw, mode);
        EXPECT_EQ(c.at(1, 1), 0u) << mode;
    }
}

// Runs the threads one after another on the calling thread, last first.
class InTurnPool : public krUtil::ThreadPool {
public:
    InTurnPool() : ThreadPool(5) {}
    // Does nothing, so a gradient handed to this overload would leave the target unpainted and
    // fail the comparison.
    void execute(krUtil::ThreadedChunkAlg&) override {}
    // Each share runs to its end before the next begins. A share that waited for a lower-numbered
    // one would hang here.
    void execute(krUtil::ThreadedAlg& alg) override
    {
        alg.initialize(5);
        for (int i = 4; i >= 0; --i)
            alg.execute(i, 5);
        alg.finalize();
    }
};

// The pool is installed for the painting only and taken out before returning, so that a pool local
// to the test is no longer installed when it is destroyed.
std::vector<uint32_t> paintOn(krUtil::ThreadPool* pool, epIllustration::FillInfo::EGradientMode mode)
{
    krUtil::ThreadPool::install(pool);
    ColorSequence seq(PaintColor(0.1f, 0.9f, 0.3f, 0.8f), PaintColor(0.7f, 0.2f, 0.6f, 1.0f));
    seq.addColor(0.4, PaintColor(0.0f, 0.0f, 1.0f, 0.5f));
    Canvas c;
    // The fixed seed gives each pool the same mask and the same target to start from.
    std::mt19937 rng(5);
    for (int i = 0; i < 4000; ++i)
        c.mask->SetPixelExp(int(rng() % 300), int(rng() % 290), rng() % 256);
    for (int i = 0; i < 500; ++i)
        c.target->SetPixelExp(int(rng() % 300), int(rng() % 290), uint32_t(rng()) | 0xFF000000u);
    // The area starts at (3, 2) and ends at the edge of the 300 x 290 pixels compared, so the
    // margin left unpainted is compared too.
    c.paint(ilTile(3, 2, 0, 297, 288, 1), 40, 30, 260, 250, seq, mode, false, 80);
    krUtil::ThreadPool::install(nullptr);
    return c.all(300, 290);
}

TEST(GradientThreads, EveryPoolGivesTheSamePixels)
{
    for (auto mode : {epIllustration::FillInfo::eFillLinear, epIllustration::FillInfo::eFillRadial}) {
        const std::vector<uint32_t> one = paintOn(nullptr, mode);
        krThread::Pool four(4);
        EXPECT_EQ(paintOn(&four, mode), one) << mode;
        InTurnPool inTurn;
        EXPECT_EQ(paintOn(&inTurn, mode), one) << "a shader thread that runs first must not wait, mode " << mode;
    }
}

}  // namespace gradienttest
