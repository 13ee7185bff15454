// The opacity operator: setters that ignore what they must, undo, damage
// passed on unwidened, and pixels copied, cleared or scaled in every
// channel, the scaling against pixman's SRC through an a8 mask.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <pixman.h>

#include "AddIns/Illustration/GraphOperators/OpacityOperator.h"
#include "OperatorTestUtil.h"

using epIllustration::Image;
using epIllustration::IntRect;
using epIllustration::OpacityOperator;
using namespace optest;

namespace opacitytest {

// An operator between two images of equal channel count on a 64x64 canvas. The operator is held by
// a bare pointer, since the reference returned by create ends with that statement; the group has
// to keep it alive.
struct OpacityChain {
    ChainDoc d;
    TestCanvas canvas{64, 64};
    Image* src;
    Image* out;
    OpacityOperator* op;
    explicit OpacityChain(int channels = 4)
    {
        src = d.image(0, channels);
        out = d.image(0, channels);
        op = OpacityOperator::create(d.group.get(), 6).get();
        d.wire(op, src, out);
    }
    void damage(const ilTile& t)
    {
        // Damage goes to the source only, so damage found on the output was passed on by the
        // operator.
        const ilTileManager m(t);
        src->addDamageTile(m, m);
    }
};

// Gives neighbouring pixels different words: (3, 4) is 0xC5090C07. The tests go no higher than 60,
// where each channel still fits its byte and alpha is at least 140, so a copied pixel can't be
// mistaken for a cleared one.
uint32_t word(int x, int y) { return uint32_t(200 - x) << 24 | uint32_t(x * 3) << 16 | uint32_t(y * 3) << 8 | uint32_t(x + y); }

}  // namespace opacitytest

using namespace opacitytest;

TEST(OpacitySetters, OutOfRangeNaNAndSameValuesRecordNothing)
{
    OpacityChain c;
    epKernel::Transaction* t = c.d.start("opacity");
    // The last value equals the current opacity. NaN compares false with both ends of a range, so
    // a check that only rejects values below 0 or above 1 would let it in.
    for (double bad : {1.5, -0.1, std::numeric_limits<double>::quiet_NaN(), 1.0}) {
        c.op->setOpacity(bad);
        EXPECT_EQ(c.op->getOpacity(), 1.0) << bad;
        EXPECT_EQ(c.op->getTxnState(), nullptr) << bad;
    }
    c.op->setEnable(true);
    EXPECT_EQ(c.op->getTxnState(), nullptr);
    // The first real change comes after the ignored ones, because a recorded state would spoil
    // their null checks. Both changes share one transaction, so one undo reverts them together and
    // one redo brings both back.
    c.op->setOpacity(0.25);
    EXPECT_NE(c.op->getTxnState(), nullptr);
    c.op->setEnable(false);
    c.d.end(t);
    ASSERT_TRUE(c.d.undo());
    EXPECT_EQ(c.op->getOpacity(), 1.0);
    EXPECT_TRUE(c.op->isEnabled());
    ASSERT_TRUE(c.d.redo());
    EXPECT_EQ(c.op->getOpacity(), 0.25);
    EXPECT_FALSE(c.op->isEnabled());
}

TEST(OpacitySetters, FillValueRoundsHalvesUp)
{
    EXPECT_EQ(OpacityOperator::fillValue(0.5), 128);  // 127.5
    EXPECT_EQ(OpacityOperator::fillValue(0.25), 64);  // 63.75
    // 0.002 * 255 is 0.51, just enough to round up to 1.
    EXPECT_EQ(OpacityOperator::fillValue(0.002), 1);
}

TEST(OpacityPixels, NearlyClearClearsNearlyFullCopies)
{
    OpacityChain c;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            smart(c.src)->SetPixelExp(x, y, word(x, y));
    // A filler that is neither zero nor a source word, so untouched, cleared and copied pixels can
    // be told apart.
    const uint32_t before = 0x11111111u;
    smart(c.out)->fillTile3D(0, 0, 0, 64, 64, 1, &before, nullptr);
    c.damage(ilTile(0, 0, 0, 10, 10, 1));
    c.op->computeTile(c.src, c.out);
    EXPECT_TRUE(sameTile(c.out->getExpandedDamageTile().getUnionTile(), ilTile(0, 0, 0, 10, 10, 1)));

    // 0.999 * 255 is 254.7, which rounds to 255, so pixels are copied unchanged.
    c.op->setOpacity(0.999);
    c.op->compute(c.src, c.out);
    EXPECT_EQ(pixel(c.out, 3, 4), word(3, 4));
    // The source is painted here as well, so a copy that ignored the damage would show.
    EXPECT_EQ(pixel(c.out, 15, 4), 0x11111111u);  // outside the damage

    // 0.255 rounds to 0, so the pixel copied a moment ago has to be cleared.
    c.op->setOpacity(0.001);
    c.op->compute(c.src, c.out);
    EXPECT_EQ(pixel(c.out, 3, 4), 0u);
    EXPECT_EQ(pixel(c.out, 15, 4), 0x11111111u);

}

TEST(OpacityPixels, HalfScalesEveryChannelLikePixmanSrcThroughAnA8Mask)
{
    OpacityChain c;
    const int n = 16;
    std::vector<uint32_t> srcPixels(n * n), maskBytes(1, 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            srcPixels[size_t(y) * n + x] = word(x * 4, y * 4);
            smart(c.src)->SetPixelExp(x, y, word(x * 4, y * 4));
        }
    c.damage(ilTile(0, 0, 0, n, n, 1));
    c.op->setOpacity(0.5);
    c.op->compute(c.src, c.out);

    // pixman: every byte, alpha included, times the mask's 128 over 255.
    std::vector<uint32_t> dst(size_t(n) * n, 0);
    // The mask is one pixel wide, but its row takes four bytes because the stride is a multiple of
    // four.
    uint8_t mask[4] = {128, 128, 128, 128};
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, n, srcPixels.data(), n * 4);
    pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, 1, 1, reinterpret_cast<uint32_t*>(mask), 4);
    // Repeating stretches the single mask pixel over all 16x16; without it, pixels beyond the
    // first would be masked to zero.
    pixman_image_set_repeat(m, PIXMAN_REPEAT_NORMAL);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, n, dst.data(), n * 4);
    // SRC replaces the destination by source times mask: alpha 200 becomes 200 * 128 / 255, about
    // 100.
    pixman_image_composite32(PIXMAN_OP_SRC, s, m, d, 0, 0, 0, 0, 0, 0, n, n);
    pixman_image_unref(s);
    pixman_image_unref(m);
    pixman_image_unref(d);
    int worst = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const uint32_t got = pixel(c.out, x, y), want = dst[size_t(y) * n + x];
            for (int k = 0; k < 32; k += 8) {
                const int diff = int((got >> k) & 0xFF) - int((want >> k) & 0xFF);
                worst = std::max(worst, diff < 0 ? -diff : diff);
            }
        }
    // One step is allowed for a difference in rounding.
    EXPECT_LE(worst, 1);
}

// The tiles end at 10 and 50, so their union runs from 0 to 50. Clearing tile by tile would leave
// the pixel at 25 white, and clearing the whole image would lose the one at 55.
TEST(OpacityPixels, HiddenLayerClearsTheUnionOfItsDamage)
{
    OpacityChain c;
    const uint32_t full = 0xFFFFFFFFu;
    smart(c.out)->fillTile3D(0, 0, 0, 64, 64, 1, &full, nullptr);
    c.damage(ilTile(0, 0, 0, 10, 10, 1));
    c.damage(ilTile(40, 40, 0, 10, 10, 1));
    c.op->setEnable(false);
    c.op->compute(c.src, c.out);
    // Between the two tiles, inside their union.
    EXPECT_EQ(pixel(c.out, 25, 25), 0u);
    EXPECT_EQ(pixel(c.out, 55, 55), full);
}

TEST(OpacityPixels, OneChannelMasksScaleByOneByte)
{
    OpacityChain c(1);
    const uint8_t v = 200;
    // The fill below is given the address of a single byte, which is a whole pixel only in a
    // one-channel image.
    ASSERT_EQ(c.src->getNumChannel(), 1);
    smart(c.src)->fillTile3D(0, 0, 0, 8, 8, 1, &v, nullptr);
    c.damage(ilTile(0, 0, 0, 8, 8, 1));
    c.op->setOpacity(0.5);
    c.op->compute(c.src, c.out);
    const uint32_t got = pixel(c.out, 3, 3) & 0xFF;
    // 200 * 128 / 255 is 100.4, so 100 and 101 both pass.
    EXPECT_NEAR(double(got), 200.0 * 128 / 255, 1.0);
}
