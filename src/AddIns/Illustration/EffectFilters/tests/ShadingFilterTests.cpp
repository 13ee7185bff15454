// Emboss and inner glow: their shading on flat areas and at edges, the
// damage they widen, and, for every filter, many dabs rendered one at a
// time equal to one render of them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "AddIns/Illustration/EffectFilters/ColorCorrectionEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/DodgeBurnEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EmbossEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/InnerGlowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/InnerShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SharpenBlurEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SymmetryEffectFilter.h"
#include "FilterTestUtil.h"

using epIllustration::ColorCorrectionEffectFilter;
using epIllustration::DodgeBurnEffectFilter;
using epIllustration::EffectFilter;
using epIllustration::EmbossEffectFilter;
using epIllustration::Image;
using epIllustration::InnerGlowEffectFilter;
using namespace fxtest;

namespace {

// The union is one box around all the tiles, so checks on it see the outer bounds and not gaps
// between tiles.
ilTile unionOf(const ilTileManager& m) { return m.getUnionTile(); }

// Writes pixels without damaging them; a test calls damage afterwards to tell the filter where to
// work.
void fillRect(Image* image, int x0, int y0, int w, int h, uint32_t word)
{
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            smart(image)->SetPixelExp(x, y, word);
}

}  // namespace

TEST(EmbossShading, FlatOpaqueAreasDarkenByOneStepIn128)
{
    FilterDoc d;
    Image* image = d.image();
    fillRect(image, 0, 0, 40, 40, rgba(200, 100, 0, 255));
    damage(image, ilTile(0, 0, 0, 40, 40, 1));
    EmbossEffectFilter* f = EmbossEffectFilter::create(d.group.get(), 6).get();
    int dx = 0, dy = 0;
    f->lightOffset(dx, dy);
    // The filter as created gives the offset of angle 135 and radius 5: 5 * cos 135 = -3.54 and 5
    // * sin 135 = 3.54, both cut toward zero.
    EXPECT_EQ(dx, -3);
    EXPECT_EQ(dy, 3);
    f->evaluateFilter(image);
    // Far enough inside that both offsets see the flat alpha.
    const uint32_t mid = smart(image)->GetPixel(20, 20);
    // 127 * 200 = 25400, shifted right by 7, is 198, and 12700 gives 99: flat areas lose up to one
    // part in 128 even though nothing slopes there.
    EXPECT_EQ(mid, rgba((127 * 200) >> 7, (127 * 100) >> 7, 0, 255));
    // The slopes at the edge shade, and no byte passes its alpha.
    bool shaded = false;
    // Row 1 lies nearer to the top edge than the radius of 5, so the slope of the alpha reaches
    // it. One differing red byte is enough, but the alpha must hold in all 40 columns.
    for (int x = 0; x < 40; ++x) {
        const uint32_t w = smart(image)->GetPixel(x, 1);
        shaded = shaded || byteOf(w, 0) != byteOf(mid, 0);
        EXPECT_EQ(byteOf(w, 3), 255);
    }
    EXPECT_TRUE(shaded);
}

TEST(EmbossShading, OffsetAndIntensityCases)
{
    const struct {
        float angle, radius;
        int dx, dy;
    // The angle turns with pi to seven places: sin 90 times 4 truncates to 3.
    } offsets[] = {{0, 5, 5, 0}, {135, 5, -3, 3}, {90, 4, 0, 3}, {0, 0, 0, 0}};
    for (const auto& o : offsets) {
        FilterDoc d;
        EmbossEffectFilter* f = EmbossEffectFilter::create(d.group.get(), 6).get();
        f->setAngle(o.angle);
        f->setRadius(o.radius);
        // No case expects 9, so an offset that lightOffset failed to write would show.
        int dx = 9, dy = 9;
        f->lightOffset(dx, dy);
        EXPECT_EQ(dx, o.dx) << o.angle;
        EXPECT_EQ(dy, o.dy) << o.angle;
    }
    // Intensity 0 turns every colour byte black.
    FilterDoc d;
    Image* image = d.image();
    fillRect(image, 0, 0, 20, 20, rgba(90, 180, 40, 200));
    damage(image, ilTile(0, 0, 0, 20, 20, 1));
    EmbossEffectFilter* f = EmbossEffectFilter::create(d.group.get(), 6).get();
    f->setIntensity(0);
    f->evaluateFilter(image);
    // The colours are scaled to 0 while the alpha of 200 is kept: the shading must not change
    // coverage.
    EXPECT_EQ(smart(image)->GetPixel(10, 10), rgba(0, 0, 0, 200));
}

TEST(EmbossDamage, WidensByRadiusAndLightOffsetAndTwiceTheRadiusMoreForTheMargin)
{
    FilterDoc d;
    EmbossEffectFilter* f = EmbossEffectFilter::create(d.group.get(), 6).get();
    ilTileManager v(ilTile(0, 0, 0, 10, 10, 1)), x(ilTile(0, 0, 0, 10, 10, 1));
    f->evaluateTileSize(v, x);
    // r 5, offset (-3, 3).
    const ilTile uv = unionOf(v), ux = unionOf(x);
    // The viewable tile grows on each side by the radius and the larger part of the offset, 5 + 3
    // = 8, so the width is 10 + 2 * 8 = 26. The expanded one grows by 2 * 5 = 10 more, 18 a side,
    // which gives 10 + 2 * 18 = 46.
    EXPECT_EQ(uv.x, -8);
    EXPECT_EQ(uv.nx, 26);
    EXPECT_EQ(ux.x, -18);
    EXPECT_EQ(ux.nx, 46);
    f->setRadius(0);
    // evaluateTileSize changes the managers in place, so the second check needs new ones. With
    // radius 0 the light offset is 0 too and neither tile may grow.
    ilTileManager v0(ilTile(0, 0, 0, 10, 10, 1)), x0(ilTile(0, 0, 0, 10, 10, 1));
    f->evaluateTileSize(v0, x0);
    EXPECT_EQ(unionOf(v0).nx, 10);
    EXPECT_EQ(unionOf(x0).nx, 10);
}

TEST(InnerGlowShading, InsideStepsUpOneTransparentStaysAndEdgesGlow)
{
    FilterDoc d;
    Image* image = d.image();
    fillRect(image, 10, 10, 40, 40, rgba(100, 50, 0, 255));
    // The damage reaches 10 pixels past the square on the right and below, and to the canvas
    // corner on the other sides, so transparent pixels are filtered as well.
    damage(image, ilTile(0, 0, 0, 60, 60, 1));
    InnerGlowEffectFilter* f = InnerGlowEffectFilter::create(d.group.get(), 6).get();
    EXPECT_EQ(f->getPackedColor(), 0x3CFF4E);
    f->evaluateFilter(image);
    // The blurred alpha is flat this far inside, yet each colour byte still goes up by one; the
    // alpha does not.
    EXPECT_EQ(smart(image)->GetPixel(30, 30), rgba(101, 51, 1, 255));
    EXPECT_EQ(smart(image)->GetPixel(3, 3), 0u);
    // Just inside the edge the blurred alpha falls: green (255) glows most.
    const uint32_t edge = smart(image)->GetPixel(10, 30);
    // 51 is what green 50 becomes with no glow, so the edge has to add more than 20 on top of that
    // step.
    EXPECT_GT(byteOf(edge, 1), 51 + 20);
    EXPECT_GT(byteOf(edge, 1), byteOf(edge, 0) - 100 + 20);
    EXPECT_EQ(byteOf(edge, 3), 255);
}

TEST(InnerGlowSettings, ComponentSettersKeepTheOtherBits)
{
    FilterDoc d;
    InnerGlowEffectFilter* f = InnerGlowEffectFilter::create(d.group.get(), 6).get();
    // 0x1FF is one bit too wide for a component. Green is 0xFF already, so the packed colour stays
    // the same unless the ninth bit spills into its neighbour.
    f->setGreen(0x1FF);
    EXPECT_EQ(f->getPackedColor(), 0x3CFF4E);
    f->setRed(200);
    EXPECT_EQ(f->getRed(), 200);
}

TEST(InnerGlowDamage, WidensTheViewableByTheRadiusAndTheMarginByThrice)
{
    FilterDoc d;
    InnerGlowEffectFilter* f = InnerGlowEffectFilter::create(d.group.get(), 6).get();
    f->setRadius(4.7f);
    ilTileManager v(ilTile(0, 0, 0, 10, 10, 1)), x(ilTile(0, 0, 0, 10, 10, 1));
    f->evaluateTileSize(v, x);
    // Radius 4.7 counts as 4: the viewable tile grows by 4 a side to 10 + 8 = 18, the expanded one
    // by 3 * 4 = 12 a side to 10 + 24 = 34.
    EXPECT_EQ(unionOf(v).x, -4);
    EXPECT_EQ(unionOf(v).nx, 18);
    EXPECT_EQ(unionOf(x).x, -12);
    EXPECT_EQ(unionOf(x).nx, 34);
    // A crafted radius cannot ask for an unbounded margin.
    f->setRadius(1e12f);
    ilTileManager v2(ilTile(0, 0, 0, 1, 1, 1)), x2(ilTile(0, 0, 0, 1, 1, 1));
    f->evaluateTileSize(v2, x2);
    // The radius in use stops at 250, so a tile starting at 0 now starts at -250.
    EXPECT_EQ(unionOf(v2).x, -250);
}

namespace {

// A filled disc: centre, radius and the premultiplied word written to its pixels.
struct Dab {
    int x, y, r;
    uint32_t word;
};

// The same seed and count give the same dabs on each run of a build, so a failure can be repeated.
std::vector<Dab> randomDabs(unsigned seed, int count)
{
    std::mt19937 rng(seed);
    std::vector<Dab> dabs;
    for (int i = 0; i < count; ++i) {
        // Alpha runs from 80 to 255. The colours below are drawn modulo a + 1 because a
        // premultiplied byte may not exceed its alpha.
        const int a = 80 + int(rng() % 176);
        dabs.push_back({int(rng() % 64), int(rng() % 64), 2 + int(rng() % 6),
                        rgba(int(rng() % (a + 1)), int(rng() % (a + 1)), int(rng() % (a + 1)), a)});
    }
    return dabs;
}

// Paints the dab into the input; the tile it touched.
ilTile paint(Image* in, const Dab& d, int side = 64)
{
    // The box is clipped to the canvas, and its far ends are exclusive, hence the + 1. A dab at
    // (2, 30) with r 5 covers columns 0 to 7 and rows 25 to 35, a tile of 8 x 11.
    const int x0 = std::max(0, d.x - d.r), y0 = std::max(0, d.y - d.r);
    const int x1 = std::min(side, d.x + d.r + 1), y1 = std::min(side, d.y + d.r + 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) <= d.r * d.r)
                smart(in)->SetPixelExp(x, y, d.word);
    // This is the whole clipped box, corners outside the disc included. It needs to cover each
    // changed pixel, since it is the only damage the step reports.
    return ilTile(x0, y0, 0, x1 - x0, y1 - y0, 1);
}

std::vector<uint32_t> outputOf(EffectChain& c, int side = 64)
{
    std::vector<uint32_t> px;
    // Row by row, so index i is column i % side and row i / side; the failure message below turns
    // it back that way.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            px.push_back(smart(c.out)->GetPixel(x, y));
    return px;
}

// The same dabs rendered one after the other, each with only its own
// damage, and all at once over the whole canvas, give the same bytes.
// On a canvas of side pixels the dabs lie in the 64 px square at (at, at).
void expectIncrementalEqualsFull(const char* what, const std::function<void(EffectChain&)>& configure,
                                 int side = 64, int at = 0, int count = 50)
{
    std::vector<Dab> dabs = randomDabs(143, count);
    // With at 128 the centres lie in 128 to 191. The largest radius is 7, so the dabs stay within
    // 121 to 198 of a 320 px canvas.
    for (Dab& d : dabs)
        d.x += at, d.y += at;
    const ilTile all(0, 0, 0, side, side, 1);
    EffectChain once(side, side);
    configure(once);
    // Dabs overwrite and do not blend, so where they overlap the last one wins. Both chains must
    // paint them in the same order.
    for (const Dab& d : dabs)
        paint(once.in, d, side);
    once.run(all, all);
    EffectChain steps(side, side);
    configure(steps);
    // A first pass over the empty input replaces the output's starting fill. Without it, pixels
    // that no dab's damage reaches would keep that fill and differ from the full render.
    steps.run(all, all);
    for (const Dab& d : dabs) {
        const ilTile t = paint(steps.in, d, side);
        // Only the dab's own box is handed in, for both tiles. Widening it is left to the filters:
        // one that widens too little leaves old pixels behind or reads input not yet prepared, and
        // the comparison shows it.
        steps.run(t, t);
    }
    const std::vector<uint32_t> a = outputOf(once, side), b = outputOf(steps, side);
    int differ = 0, first = -1;
    // The loop goes on after the first difference, so the message tells both how many pixels
    // differ and where they start.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            if (first < 0)
                first = int(i);
            ++differ;
        }
    EXPECT_EQ(differ, 0) << what << ", first at " << first % side << "," << first / side;
}

// Turns on each filter of the chain, then gives dodge and burn and sharpen and blur a set mode.
// filterOf returns null for a class the operator lacks, so the operator must hold both.
void allOn(EffectChain& c)
{
    for (EffectFilter* f : c.op->getFilters())
        f->setEnabled(true);
    filterOf<DodgeBurnEffectFilter>(c)->setEffectType(DodgeBurnEffectFilter::kBurn);
    filterOf<DodgeBurnEffectFilter>(c)->setColor(0x808080);
    filterOf<epIllustration::SharpenBlurEffectFilter>(c)->setEffectType(2);
}

}  // namespace

TEST(IncrementalRendering, ManyDabsOneAtATimeEqualOneFullRender)
{
    // Each call builds two new chains, so no setting carries over from one case to the next.
    expectIncrementalEqualsFull("dodge", [](EffectChain& c) {
        DodgeBurnEffectFilter* f = filterOf<DodgeBurnEffectFilter>(c);
        f->setEffectType(DodgeBurnEffectFilter::kDodge);
        f->setColor(0x406080);
        f->setEnabled(true);
    });
    expectIncrementalEqualsFull("colour correction", [](EffectChain& c) {
        ColorCorrectionEffectFilter* f = filterOf<ColorCorrectionEffectFilter>(c);
        f->setShiftHue(40);
        f->setContrast(30);
        f->setEnabled(true);
    });
    expectIncrementalEqualsFull("emboss", [](EffectChain& c) { filterOf<EmbossEffectFilter>(c)->setEnabled(true); });
    expectIncrementalEqualsFull("inner glow",
                                [](EffectChain& c) { filterOf<InnerGlowEffectFilter>(c)->setEnabled(true); });
    expectIncrementalEqualsFull("shadow", [](EffectChain& c) { filterOf<epIllustration::ShadowEffectFilter>(c)->setEnabled(true); });
    expectIncrementalEqualsFull("inner shadow",
                                [](EffectChain& c) { filterOf<epIllustration::InnerShadowEffectFilter>(c)->setEnabled(true); });
    // With two filters on, the damage widened for one must also serve the other, which the single
    // cases above cannot show.
    expectIncrementalEqualsFull("glow and shadow", [](EffectChain& c) {
        filterOf<epIllustration::ShadowEffectFilter>(c)->setEnabled(true);
        filterOf<InnerGlowEffectFilter>(c)->setEnabled(true);
    });
    expectIncrementalEqualsFull("dodge and inner shadow", [](EffectChain& c) {
        filterOf<epIllustration::InnerShadowEffectFilter>(c)->setEnabled(true);
        filterOf<DodgeBurnEffectFilter>(c)->setEnabled(true);
        filterOf<DodgeBurnEffectFilter>(c)->setEffectType(DodgeBurnEffectFilter::kBurn);
    });
    expectIncrementalEqualsFull("emboss and shadow", [](EffectChain& c) {
        filterOf<epIllustration::ShadowEffectFilter>(c)->setEnabled(true);
        filterOf<EmbossEffectFilter>(c)->setEnabled(true);
    });
    expectIncrementalEqualsFull("sharpen", [](EffectChain& c) {
        auto* f = filterOf<epIllustration::SharpenBlurEffectFilter>(c);
        f->setEffectType(epIllustration::SharpenBlurEffectFilter::kSharpen);
        f->setEnabled(true);
    });
    expectIncrementalEqualsFull("blur", [](EffectChain& c) {
        auto* f = filterOf<epIllustration::SharpenBlurEffectFilter>(c);
        f->setEffectType(epIllustration::SharpenBlurEffectFilter::kBlur);
        f->setEnabled(true);
    });
    expectIncrementalEqualsFull("symmetry", [](EffectChain& c) {
        filterOf<epIllustration::SymmetryEffectFilter>(c)->setEnabled(true);
    });
    // At 30 degrees the axis runs along neither rows nor columns, so positions no longer map
    // straight onto whole pixels.
    expectIncrementalEqualsFull("symmetry at an angle", [](EffectChain& c) {
        auto* f = filterOf<epIllustration::SymmetryEffectFilter>(c);
        f->setEnabled(true);
        f->setAngleInDegrees(30.0);
    });
    expectIncrementalEqualsFull("radial symmetry", [](EffectChain& c) {
        auto* f = filterOf<epIllustration::SymmetryEffectFilter>(c);
        f->setEnabled(true);
        f->setSymmetryType(epIllustration::kRadial);
        // Five sections are 72 degrees apart, so most turned positions fall between pixels too.
        f->setNumRadialSections(5);
        f->setAngleInDegrees(20.0);
    });
    expectIncrementalEqualsFull("symmetry and glow", [](EffectChain& c) {
        filterOf<epIllustration::SymmetryEffectFilter>(c)->setEnabled(true);
        filterOf<InnerGlowEffectFilter>(c)->setEnabled(true);
    });
    expectIncrementalEqualsFull("radial symmetry and shadow", [](EffectChain& c) {
        auto* f = filterOf<epIllustration::SymmetryEffectFilter>(c);
        f->setEnabled(true);
        f->setSymmetryType(epIllustration::kRadial);
        f->setNumRadialSections(5);
        f->setAngleInDegrees(20.0);
        filterOf<epIllustration::ShadowEffectFilter>(c)->setEnabled(true);
    });
    expectIncrementalEqualsFull("radial symmetry, dodge and shadow", [](EffectChain& c) {
        auto* f = filterOf<epIllustration::SymmetryEffectFilter>(c);
        f->setEnabled(true);
        f->setSymmetryType(epIllustration::kRadial);
        filterOf<DodgeBurnEffectFilter>(c)->setEnabled(true);
        filterOf<epIllustration::ShadowEffectFilter>(c)->setEnabled(true);
    });
    // The same settings as allOn, here on the 64 px canvas, where dabs and widened damage are cut
    // off at the edges.
    expectIncrementalEqualsFull("all on", [](EffectChain& c) {
        for (EffectFilter* f : c.op->getFilters())
            f->setEnabled(true);
        filterOf<DodgeBurnEffectFilter>(c)->setEffectType(DodgeBurnEffectFilter::kBurn);
        filterOf<DodgeBurnEffectFilter>(c)->setColor(0x808080);
        filterOf<epIllustration::SharpenBlurEffectFilter>(c)->setEffectType(2);
    });
}

// Far from the canvas edges every filter of a chain works only where the
// ones after it read: the pixels still equal a render of the whole canvas,
// with every filter on and with the symmetry off.
TEST(IncrementalRendering, DabsAwayFromTheEdgesEqualOneFullRender)
{
    expectIncrementalEqualsFull("all on, away from the edges", allOn, 320, 128, 12);
    expectIncrementalEqualsFull(
        "all but the symmetry, away from the edges",
        [](EffectChain& c) {
            // allOn enables every filter, so the symmetry has to be turned off after it.
            allOn(c);
            filterOf<epIllustration::SymmetryEffectFilter>(c)->setEnabled(false);
        },
        320, 96, 12);
    expectIncrementalEqualsFull(
        "glow, emboss and both shadows of other sizes",
        [](EffectChain& c) {
            // The sizes differ from filter to filter, so a margin that fits one cannot hide a
            // wrong one in another. Radius 7, for instance, widens the glow's tiles by 7 and 21.
            filterOf<InnerGlowEffectFilter>(c)->setEnabled(true);
            filterOf<InnerGlowEffectFilter>(c)->setRadius(7.0f);
            filterOf<EmbossEffectFilter>(c)->setEnabled(true);
            filterOf<epIllustration::ShadowEffectFilter>(c)->setEnabled(true);
            filterOf<epIllustration::ShadowEffectFilter>(c)->setOffsetSize(6);
            filterOf<epIllustration::InnerShadowEffectFilter>(c)->setEnabled(true);
            filterOf<epIllustration::InnerShadowEffectFilter>(c)->setSoftness(60);
        },
        320, 128, 12);
}
