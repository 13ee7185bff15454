// Drop shadow and inner shadow: offsets along the light, the scaled alpha,
// the shadow behind opaque pixels and inside the shape only, and the
// damage they widen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <pixman.h>
#include <vector>

#include "AddIns/Illustration/EffectFilters/InnerShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SharpenBlurEffectFilter.h"
#include "FilterTestUtil.h"

using epIllustration::EffectFilter;
using epIllustration::Image;
using epIllustration::InnerShadowEffectFilter;
using epIllustration::ShadowEffectFilter;
using namespace fxtest;

namespace {

void fillSquare(Image* image, int x0, int y0, int w, int h, uint32_t word)
{
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            smart(image)->SetPixelExp(x, y, word);
}

bool hasTile(const ilTileManager& m, const ilTile& t)
{
    for (const ilTile& u : m.getTiles())
        if (u.x <= t.x && u.y <= t.y && u.x + u.nx >= t.x + t.nx && u.y + u.ny >= t.y + t.ny)
            return true;
    return false;
}

} // namespace

TEST(ShadowOffsets, DirectionAndDistanceGiveTruncatedOffsets)
{
    const struct {
        int direction, distance, dx, dy;
    } cases[] = {{0, 10, 0, 10}, {90, 10, 10, 0}, {45, 10, 7, 7}, {180, 10, 0, -10}, {120, 5, 4, -2}};
    FilterDoc d;
    ShadowEffectFilter* s = ShadowEffectFilter::create(d.group.get(), 6).get();
    InnerShadowEffectFilter* i = InnerShadowEffectFilter::create(d.group.get(), 6).get();
    for (const auto& c : cases) {
        for (EffectFilter* f : {static_cast<EffectFilter*>(s), static_cast<EffectFilter*>(i)}) {
            f->setLightDirection(c.direction);
            f->setOffsetDistance(c.distance);
        }
        EXPECT_EQ(s->getOffsetX(), c.dx) << c.direction;
        EXPECT_EQ(s->getOffsetY(), c.dy) << c.direction;
        EXPECT_EQ(i->getOffsetX(), c.dx) << c.direction;
        EXPECT_EQ(i->getOffsetY(), c.dy) << c.direction;
    }
}

TEST(ShadowPixels, FallsBehindAtTheOffsetWithTheScaledAlpha)
{
    const struct {
        int opacity, alpha;
    } cases[] = {{100, 255}, {50, 127}, {150, 255}, {-10, 0}};
    for (const auto& c : cases) {
        FilterDoc d;
        Image* image = d.image();
        fillSquare(image, 10, 10, 20, 20, rgba(200, 100, 50, 255));
        damage(image, ilTile(0, 0, 0, 64, 64, 1));
        ShadowEffectFilter* f = ShadowEffectFilter::create(d.group.get(), 6).get();
        f->setLightDirection(0);
        f->setOffsetDistance(10);
        f->setOffsetSize(0);
        f->setOpacity(c.opacity);
        f->setColor(PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
        f->evaluateFilter(image);
        // Opaque pixels keep their colour: the shadow lies behind them.
        EXPECT_EQ(smart(image)->GetPixel(15, 15), rgba(200, 100, 50, 255));
        // Below the square, moved by (0, 10): the red shadow.
        const uint32_t w = smart(image)->GetPixel(15, 35);
        EXPECT_EQ(byteOf(w, 3), c.alpha) << c.opacity;
        EXPECT_EQ(byteOf(w, 1), 0);
        EXPECT_EQ(byteOf(w, 0), ((c.alpha + 1) * 255) >> 8) << c.opacity;
        EXPECT_EQ(smart(image)->GetPixel(35, 15), 0u);
    }
}

TEST(ShadowDamage, ShadowRegionsAreAddedBothWays)
{
    FilterDoc d;
    ShadowEffectFilter* f = ShadowEffectFilter::create(d.group.get(), 6).get();
    f->setLightDirection(0);
    f->setOffsetDistance(10);
    f->setOffsetSize(0);
    ilTileManager v(ilTile(0, 0, 0, 10, 10, 1)), x(ilTile(0, 0, 0, 10, 10, 1));
    f->evaluateTileSize(v, x);
    EXPECT_TRUE(hasTile(v, ilTile(0, 10, 0, 10, 10, 1)));
    EXPECT_TRUE(hasTile(x, ilTile(0, -10, 0, 10, 10, 1)));
    EXPECT_TRUE(hasTile(x, ilTile(0, 10, 0, 10, 10, 1)));
}

TEST(InnerShadowDamage, GrowsByKAndThreeKAndFollowsTheOffset)
{
    FilterDoc d;
    InnerShadowEffectFilter* f = InnerShadowEffectFilter::create(d.group.get(), 6).get();
    f->setOffsetSize(4);
    f->setOffsetDistance(0);
    ilTileManager v(ilTile(0, 0, 0, 10, 10, 1)), x(ilTile(0, 0, 0, 10, 10, 1));
    f->evaluateTileSize(v, x);
    EXPECT_TRUE(hasTile(v, ilTile(-4, -4, 0, 18, 18, 1)));
    EXPECT_TRUE(hasTile(x, ilTile(-16, -16, 0, 42, 42, 1)));
    const ilTile uv = v.getUnionTile();
    EXPECT_EQ(uv.nx, 18);
    // With an offset, where the tile's shadow falls is damaged too.
    f->setLightDirection(90);
    f->setOffsetDistance(10);
    ilTileManager v2(ilTile(0, 0, 0, 10, 10, 1)), x2(ilTile(0, 0, 0, 10, 10, 1));
    f->evaluateTileSize(v2, x2);
    // (10, 0) moved and grown by 4 reaches x 24; grown by 12 more, 36.
    const ilTile u2 = v2.getUnionTile(), ux2 = x2.getUnionTile();
    EXPECT_EQ(u2.x + u2.nx, 24);
    EXPECT_EQ(u2.x, -4);
    EXPECT_EQ(ux2.x, -16);
    EXPECT_EQ(ux2.x + ux2.nx, 36);
}

TEST(InnerShadowPixels, DarkensInsideEdgesOnlyAndNotTheMiddle)
{
    FilterDoc d;
    Image* image = d.image();
    fillSquare(image, 10, 10, 40, 40, rgba(200, 200, 200, 255));
    damage(image, ilTile(0, 0, 0, 64, 64, 1));
    InnerShadowEffectFilter* f = InnerShadowEffectFilter::create(d.group.get(), 6).get();
    f->setOpacity(100);
    f->setOffsetDistance(0);
    f->evaluateFilter(image);
    // Far from the edges the inverted alpha is 0 in the kernel's reach.
    EXPECT_EQ(smart(image)->GetPixel(30, 30), rgba(200, 200, 200, 255));
    // At the inner edge the black shadow darkens; outside nothing appears.
    EXPECT_LT(byteOf(smart(image)->GetPixel(10, 30), 0), 200);
    EXPECT_EQ(smart(image)->GetPixel(5, 30), 0u);
    // Opacity 0 leaves the image as it was.
    FilterDoc e;
    Image* other = e.image();
    fillSquare(other, 10, 10, 40, 40, rgba(200, 200, 200, 255));
    damage(other, ilTile(0, 0, 0, 64, 64, 1));
    InnerShadowEffectFilter* g = InnerShadowEffectFilter::create(e.group.get(), 6).get();
    g->setOpacity(0);
    g->evaluateFilter(other);
    EXPECT_EQ(smart(other)->GetPixel(10, 30), rgba(200, 200, 200, 255));
}

TEST(SharpenBlurDamage, WidensByTheWholeStrengthAndTwiceItOnlyWhenOn)
{
    using epIllustration::SharpenBlurEffectFilter;
    const struct {
        int type;
        float sharpen, blur;
        int v, x;
    } cases[] = {{SharpenBlurEffectFilter::kNone, 1.5f, 3.0f, 0, 0},
                 {SharpenBlurEffectFilter::kSharpen, 1.5f, 3.0f, 1, 2},
                 {SharpenBlurEffectFilter::kBlur, 1.5f, 3.0f, 3, 6},
                 {SharpenBlurEffectFilter::kBlur, 1.5f, 1e9f, 100, 200},
                 {7, 1.5f, 3.0f, 0, 0}};
    for (const auto& c : cases) {
        FilterDoc d;
        SharpenBlurEffectFilter* f = SharpenBlurEffectFilter::create(d.group.get(), 6).get();
        f->setEffectType(c.type);
        f->setSharpenStrength(c.sharpen);
        f->setBlurStrength(c.blur);
        ilTileManager v(ilTile(0, 0, 0, 10, 10, 1)), x(ilTile(0, 0, 0, 10, 10, 1));
        f->evaluateTileSize(v, x);
        EXPECT_EQ(v.getUnionTile().x, -c.v) << c.type;
        EXPECT_EQ(x.getUnionTile().x, -c.x) << c.type;
        EXPECT_EQ(x.getUnionTile().nx, 10 + 2 * c.x) << c.type;
    }
}

TEST(SharpenBlurPixels, BlurSmoothsAnEdgeSharpenSteepensItNoneLeavesIt)
{
    using epIllustration::SharpenBlurEffectFilter;
    auto render = [](int type) {
        FilterDoc d;
        Image* image = d.image();
        fillSquare(image, 0, 0, 64, 64, rgba(40, 40, 40, 255));
        fillSquare(image, 32, 0, 32, 64, rgba(200, 200, 200, 255));
        damage(image, ilTile(16, 16, 0, 32, 32, 1));
        SharpenBlurEffectFilter* f = SharpenBlurEffectFilter::create(d.group.get(), 6).get();
        f->setEffectType(type);
        f->evaluateFilter(image);
        std::vector<int> row;
        for (int x = 26; x < 38; ++x)
            row.push_back(byteOf(smart(image)->GetPixel(x, 30), 0));
        row.push_back(byteOf(smart(image)->GetPixel(10, 30), 0));
        return row;
    };
    const std::vector<int> none = render(SharpenBlurEffectFilter::kNone);
    const std::vector<int> blur = render(SharpenBlurEffectFilter::kBlur);
    const std::vector<int> sharp = render(SharpenBlurEffectFilter::kSharpen);
    EXPECT_EQ(none[5], 40);
    EXPECT_EQ(none[6], 200);
    // Blur: the step becomes a ramp, monotone, between the two greys.
    EXPECT_GT(blur[5], 40);
    EXPECT_LT(blur[6], 200);
    for (size_t i = 1; i < 12; ++i)
        EXPECT_GE(blur[i], blur[i - 1]) << i;
    // Sharpen: overshoot on both sides of the step.
    EXPECT_LT(sharp[5], 40);
    EXPECT_GT(sharp[6], 200);
    // Outside the damage nothing changes.
    EXPECT_EQ(blur[12], 40);
    EXPECT_EQ(sharp[12], 40);
}

TEST(ShadowPixels, BehindHalfTransparentPixelsLikePixmanOverReverse)
{
    // Offset size 0: the kernel is one weight, so the shadow is the layer's
    // own alpha, recoloured and scaled, moved by (0, 4).
    FilterDoc d;
    Image* image = d.image();
    std::vector<uint32_t> layer;
    for (int i = 0; i < 32 * 32; ++i) {
        const int a = (i * 29) % 256;
        layer.push_back(rgba(a / 2, a / 3, a, a));
    }
    setPixels(image, 0, 0, 32, layer);
    damage(image, ilTile(0, 0, 0, 32, 32, 1));
    ShadowEffectFilter* f = ShadowEffectFilter::create(d.group.get(), 6).get();
    f->setOffsetSize(0);
    f->setLightDirection(0);
    f->setOffsetDistance(4);
    f->setOpacity(60);
    f->setColor(PaintColor(0.2f, 0.6f, 1.0f, 1.0f));
    f->evaluateFilter(image);
    const int scale = int(60.0f / 100.0f * 256.0f);
    const int col[3] = {int(0.2f * 255.0f), int(0.6f * 255.0f), 255};
    int worst = 0;
    for (int y = 4; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t dst = layer[size_t(y * 32 + x)];
            const int sa = byteOf(layer[size_t((y - 4) * 32 + x)], 3);
            const int a2 = (sa * scale) >> 8;
            const uint32_t src =
                rgba(((a2 + 1) * col[0]) >> 8, ((a2 + 1) * col[1]) >> 8, ((a2 + 1) * col[2]) >> 8, a2);
            // pixman works on a8r8g8b8: swap red and blue into its order.
            auto toPixman = [](uint32_t w) {
                return (w & 0xff00ff00u) | ((w & 0xffu) << 16) | ((w >> 16) & 0xffu);
            };
            uint32_t s = toPixman(src), t = toPixman(dst);
            pixman_image_t* si = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &s, 4);
            pixman_image_t* ti = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &t, 4);
            pixman_image_composite32(PIXMAN_OP_OVER_REVERSE, si, nullptr, ti, 0, 0, 0, 0, 0, 0, 1, 1);
            pixman_image_unref(si);
            pixman_image_unref(ti);
            const uint32_t want = toPixman(t);
            const uint32_t got = smart(image)->GetPixel(x, y);
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(int(byteOf(got, c)) - int(byteOf(want, c))));
        }
    EXPECT_LE(worst, 1);
}

TEST(InnerShadowPixels, MultipliedInLikePixmanMultiplyOnOpaquePixels)
{
    // Offset size 0: the shadow is the layer's inverted alpha, recoloured
    // and scaled, moved by (3, 0), multiplied into the layer. Even columns
    // are opaque, odd ones translucent, so each opaque pixel takes the
    // shadow of a translucent one. On opaque pixels the layer multiply and
    // the separable one of PDF agree; their alphas differ elsewhere.
    FilterDoc d;
    Image* image = d.image();
    std::vector<uint32_t> layer;
    for (int i = 0; i < 32 * 32; ++i) {
        const int x = i % 32, a = x % 2 ? (i * 29) % 256 : 255;
        const int c = (i * 53) % 256;
        layer.push_back(rgba(std::min(c, a), std::min(c / 2, a), std::min(255 - c, a), a));
    }
    setPixels(image, 0, 0, 32, layer);
    damage(image, ilTile(0, 0, 0, 32, 32, 1));
    InnerShadowEffectFilter* f = InnerShadowEffectFilter::create(d.group.get(), 6).get();
    f->setOffsetSize(0);
    f->setLightDirection(90);
    f->setOffsetDistance(3);
    f->setOpacity(60);
    f->setColor(PaintColor(0.2f, 0.6f, 1.0f, 1.0f));
    f->evaluateFilter(image);
    const int scale = int(60.0f / 100.0f * 256.0f);
    const int col[3] = {int(0.2f * 255.0f), int(0.6f * 255.0f), 255};
    int worst = 0, compared = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 4; x < 32; x += 2) {
            const uint32_t dst = layer[size_t(y * 32 + x)];
            const int sa = 255 - byteOf(layer[size_t(y * 32 + x - 3)], 3);
            const int a2 = (sa * scale) >> 8;
            const uint32_t src =
                rgba(((a2 + 1) * col[0]) >> 8, ((a2 + 1) * col[1]) >> 8, ((a2 + 1) * col[2]) >> 8, a2);
            auto toPixman = [](uint32_t w) {
                return (w & 0xff00ff00u) | ((w & 0xffu) << 16) | ((w >> 16) & 0xffu);
            };
            uint32_t s = toPixman(src), t = toPixman(dst);
            pixman_image_t* si = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &s, 4);
            pixman_image_t* ti = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &t, 4);
            pixman_image_composite32(PIXMAN_OP_MULTIPLY, si, nullptr, ti, 0, 0, 0, 0, 0, 0, 1, 1);
            pixman_image_unref(si);
            pixman_image_unref(ti);
            const uint32_t want = toPixman(t);
            const uint32_t got = smart(image)->GetPixel(x, y);
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(int(byteOf(got, c)) - int(byteOf(want, c))));
            compared += a2 > 0;
        }
    EXPECT_GT(compared, 300);
    // The layer multiply truncates its colour, then rounds the coverage
    // mix: two steps of rounding to pixman's one.
    EXPECT_LE(worst, 2);
}

// A setting that moves or spreads the shadow, or turns it off, and the
// layer's damage that follows it (all of its pixels): what the shadow drew
// before is drawn again, so the output is what a whole pass of the new
// settings gives.
TEST(ShadowDamage, ASettingChangedDrawsAgainWhereTheShadowFellBefore)
{
    struct Case {
        const char* name;
        void (*change)(ShadowEffectFilter*);
    };
    const Case cases[] = {
        {"a longer distance", [](ShadowEffectFilter* f) { f->setOffsetDistance(40); }},
        {"another direction", [](ShadowEffectFilter* f) { f->setLightDirection(90); }},
        {"a softer shadow", [](ShadowEffectFilter* f) { f->setOffsetSize(6); }},
        {"the shadow turned off", [](ShadowEffectFilter* f) { f->setEnabled(false); }},
    };
    const ilTile all(0, 0, 0, 64, 64, 1);
    const auto set = [](EffectChain& c, int distance) {
        fillSquare(c.in, 20, 8, 10, 10, rgba(200, 100, 50, 255));
        ShadowEffectFilter* f = filterOf<ShadowEffectFilter>(c);
        f->setLightDirection(0);
        f->setOffsetDistance(distance);
        f->setOffsetSize(2);
        f->setEnabled(true);
        return f;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectChain shown, fresh;
        ShadowEffectFilter* f = set(shown, 12);
        shown.run(all, all);
        c.change(f);
        // The layer's pixels, as the layer damages them when a filter changes.
        const ilTile square(20, 8, 0, 10, 10, 1);
        shown.run(square, square);
        c.change(set(fresh, 12));
        fresh.run(all, all);
        int differ = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                differ += smart(shown.out)->GetPixel(x, y) != smart(fresh.out)->GetPixel(x, y);
        EXPECT_EQ(differ, 0);
    }
}
