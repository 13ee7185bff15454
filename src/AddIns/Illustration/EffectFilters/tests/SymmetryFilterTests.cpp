// The symmetry effect: its settings and origin, its sections and masks, the
// damage it adds, the mirrored and rotated copies it draws, and how it
// runs ahead of the other effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "AddIns/Illustration/EffectFilters/ColorCorrectionEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/InnerGlowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SymmetryEffectFilter.h"
#include "FilterTestUtil.h"

using namespace epIllustration;
using namespace fxtest;

namespace {

// The channels repeat only after 250 steps because 3 and 7 share no factor with 250, so within a
// page under 250 pixels on a side no two pixels are alike and a copy off by one pixel shows up.
// The pixel (10, 20) gives 30, 140, 200.
uint32_t symWord(int x, int y)
{
    return rgba((x * 3) % 250, (y * 7) % 250, (x * y) % 250, 255);
}

void fillPattern(EffectChain& c)
{
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            smart(c.in)->SetPixelExp(x, y, symWord(x, y));
}

// Reduces a tile list to one enclosing tile, so a test can compare four numbers. Gaps between
// tiles don't show in it, which is why the count of copies further down walks the tiles
// themselves.
ilTile symUnion(const ilTileManager& m)
{
    return m.getUnionTile();
}

// Rows are numbered downwards, so a negative result points up the page: (0, -50) gives -90. The
// range of atan2 makes a turn past 180 come back as a negative angle.
double directionOf(const krLinear::Vector2& v)
{
    return std::atan2(v[1], v[0]) * 180.0 / 3.14159265358979323846;
}

} // namespace

TEST(SymmetrySettings, AnglesAreKeptInOneTurn)
{
    EffectChain c;
    SymmetryEffectFilter* f = filterOf<SymmetryEffectFilter>(c);
    ASSERT_NE(f, nullptr);
    // A whole number of turns must land on 0 and not on 360, and a negative angle is brought up:
    // -720.25 plus three turns is 359.75. At 1e300 neighbouring doubles lie far more than a turn
    // apart, and the expected answer is 0.
    const double cases[][2] = {{-30, 330}, {720, 0}, {359.5, 359.5}, {360, 0}, {-720.25, 359.75}, {1e300, 0}};
    for (const auto& k : cases) {
        f->setAngleInDegrees(k[0]);
        EXPECT_DOUBLE_EQ(f->getAngleInDegrees(), k[1]) << k[0];
        // EXPECT_DOUBLE_EQ lets a few units in the last place pass, so the half-open range is
        // tested exactly as well.
        EXPECT_GE(f->getAngleInDegrees(), 0.0);
        EXPECT_LT(f->getAngleInDegrees(), 360.0);
    }
}

TEST(SymmetrySettings, FirstEnablingCentresAnUnsetOriginAndKeepsASetOne)
{
    EffectChain c(1000, 801);
    SymmetryEffectFilter* f = filterOf<SymmetryEffectFilter>(c);
    EXPECT_FALSE(f->originIsInitialized());
    EXPECT_EQ(f->getSymmetryType(), kBilateral);
    f->setEnabled(true);
    // The centre is taken in whole pixels: 801 / 2 gives 400, not 400.5. The odd height is there
    // to show this.
    EXPECT_EQ(f->getOriginInCanvasSpace(), krLinear::Point2(500, 400));
    EXPECT_TRUE(f->getEntireImageDamaged());

    EffectChain d(1000, 801);
    SymmetryEffectFilter* g = filterOf<SymmetryEffectFilter>(d);
    // The point lies off the canvas on purpose. Being set is what counts, not being inside the
    // page, so enabling must not move it.
    g->setOriginInCanvasSpace(krLinear::Point2(-500, 10));
    EXPECT_TRUE(g->originIsInitialized());
    g->setEnabled(true);
    EXPECT_EQ(g->getOriginInCanvasSpace(), krLinear::Point2(-500, 10));
}

TEST(SymmetryGeometry, SectionsSpanTheirDirections)
{
    EffectChain c(300, 300);
    SymmetryEffectFilter* f = filterOf<SymmetryEffectFilter>(c);
    f->setOriginInCanvasSpace(krLinear::Point2(150, 150));
    f->setSymmetryType(kRadial);
    krLinear::Vector2 a, b;
    // A fresh filter has three sections of 120 degrees. At angle 0 section 0 is centred on
    // straight up, so -90 less and plus 60 gives its sides at -150 and -30.
    f->getRadialSectionVectors(0, a, b);
    EXPECT_NEAR(directionOf(a), -150.0, 1e-9);
    EXPECT_NEAR(directionOf(b), -30.0, 1e-9);
    // The copy in section 1 is the source turned by -120 degrees.
    const krLinear::Point2 up(150, 100);
    const krLinear::Point2 r = f->getRadialPointInCanvasSpace(up, 1);
    // The point starts at -90 degrees; a turn by -120 gives -210, which atan2 reports as 150.
    EXPECT_NEAR(std::atan2(r[1] - 150, r[0] - 150) * 180 / 3.14159265358979323846, 150.0, 1e-9);
    EXPECT_TRUE(f->isPointInSourceSectionPoly(up));
    EXPECT_FALSE(f->isPointInSourceSectionPoly(krLinear::Point2(150, 200)));

    f->setSymmetryType(kBilateral);
    // At angle 0 side 0 is left of the vertical line through the origin;
    // points on the line mirror onto themselves exactly.
    EXPECT_TRUE(f->isPointInSourceSectionPoly(krLinear::Point2(100, 20)));
    EXPECT_FALSE(f->isPointInSourceSectionPoly(krLinear::Point2(200, 20)));
    EXPECT_EQ(f->getBilateralPointInCanvasSpace(krLinear::Point2(100, 20)), krLinear::Point2(200, 20));
    // This point is 1e-7 to the right of the line, and a plain reflection would put it at x =
    // 149.9999999. Getting it back unchanged needs a tolerance in deciding what is on the line.
    const krLinear::Point2 on(150.0000001, 77.3);
    EXPECT_EQ(f->getBilateralPointInCanvasSpace(on), on);
    // At 90 degrees the line lies level at y = 150, so y = 120 goes to 300 - 120 = 180 and x
    // stays. The sine and cosine of the angle are rounded, hence the comparison with a margin.
    f->setAngleInDegrees(90);
    const krLinear::Point2 m = f->getBilateralPointInCanvasSpace(krLinear::Point2(100, 120));
    EXPECT_NEAR(m[0], 100, 1e-9);
    EXPECT_NEAR(m[1], 180, 1e-9);
}

TEST(SymmetryGeometry, PaddedTileIsTightOnlyForAnUprightMirror)
{
    EffectChain c;
    SymmetryEffectFilter* f = filterOf<SymmetryEffectFilter>(c);
    const ilTile t(0, 0, 0, 10, 20, 1);
    // An upright mirror maps a rectangle onto a rectangle of the same size, so one pixel on each
    // side is enough: 10 by 20 becomes 12 by 22.
    const ilTile upright = f->getPaddedTile(t);
    EXPECT_EQ(upright.x, -1);
    EXPECT_EQ(upright.y, -1);
    EXPECT_EQ(upright.nx, 12);
    EXPECT_EQ(upright.ny, 22);
    f->setAngleInDegrees(10);
    for (int type : {kBilateral, kRadial}) {
        f->setSymmetryType(type);
        // Once the angle is not 0 the result is a square about the tile's centre (5, 10): 5 - 16 =
        // -11 and 10 - 16 = -6. Its half side of 16 exceeds the tile's half diagonal of about
        // 11.2, so the tile fits in it at whatever angle it is turned.
        const ilTile p = f->getPaddedTile(t);
        EXPECT_EQ(p.x, -11);
        EXPECT_EQ(p.y, -6);
        EXPECT_EQ(p.nx, 32);
        EXPECT_EQ(p.ny, 32);
    }
}

TEST(SymmetryMasks, SourceMaskAndItsInverseSplitTheOutput)
{
    EffectChain c(120, 90);
    SymmetryEffectFilter* f = filterOf<SymmetryEffectFilter>(c);
    f->setEnabled(true);
    f->setSymmetryType(kRadial);
    f->setNumRadialSections(4);
    // A positive angle turns the source anticlockwise on the page. Four sections are 90 degrees
    // wide, so the centre is at -90 - 15 = -105 and the sides are at -150 and -60, the two edges
    // measured below.
    f->setAngleInDegrees(15);
    // One pixel is asked for, yet the masks are read over the whole page below. That works because
    // the settings just made have marked the entire image as damaged.
    ilTileManager v(ilTile(0, 0, 0, 1, 1, 1)), x = v;
    f->evaluateTileSize(v, x);
    ilSmartImage* m = f->getSourceMask().get();
    ilSmartImage* inv = f->getInverseSourceMask().get();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(inv, nullptr);
    int inside = 0, wrong = 0;
    for (int y = 0; y < 90; ++y)
        for (int px = 0; px < 120; ++px) {
            const uint32_t a = m->GetPixel(px, y) & 0xff, b = inv->GetPixel(px, y) & 0xff;
            // The masks must be hard and complementary: a pixel is 255 in one and 0 in the other.
            // A soft value in both would let source and copy blend along the seam.
            wrong += a + b != 255 || (a != 0 && a != 255);
            // Away from the edges, the mask is the source section.
            const bool in = f->isPointInSourceSectionPoly(krLinear::Point2(px + 0.5, y + 0.5));
            if (a == 255)
                ++inside;
            if (in != (a == 255)) {
                // Only where the outline test's tolerance of a pixel reaches.
                const krLinear::Point2 o = f->getOriginInCanvasSpace();
                // The pixel's centre as seen from the origin. Its cross product with the unit
                // vector of an edge is its distance from that edge's line, and the smaller of the
                // two distances is kept.
                const double wx = px + 0.5 - o[0], wy = y + 0.5 - o[1];
                double nearest = 1e9;
                for (double edge : {-60.0, -150.0}) {
                    const double r = edge * 3.14159265358979323846 / 180;
                    nearest = std::min(nearest, std::fabs(std::cos(r) * wy - std::sin(r) * wx));
                }
                EXPECT_LT(nearest, 1.01) << px << "," << y;
            }
        }
    EXPECT_EQ(wrong, 0);
    // An even share would be 2700 of the 10800 pixels, but a slanted wedge of an oblong page need
    // not be exactly a quarter. The bounds of 2160 and 3600 still rule out an empty, full or
    // swapped mask.
    EXPECT_GT(inside, 120 * 90 / 5);
    EXPECT_LT(inside, 120 * 90 / 3);
}

TEST(SymmetryDamage, SourceSquareHoldsEveryTurnOfTheTile)
{
    EffectChain c(200, 200);
    SymmetryEffectFilter* f = filterOf<SymmetryEffectFilter>(c);
    f->setEnabled(true);
    // Enabling has marked the entire image. Left set, the flag would spread the pass over the
    // whole page and hide the tiles that come from this damage alone.
    f->setEntireImageDamaged(false);
    ilTileManager v(ilTile(20, 30, 0, 10, 10, 1)), x = v;
    f->evaluateTileSize(v, x);
    const ilTile s = symUnion(f->getSourceTiles());
    // The square is centred on the tile's centre (25, 35). Its half side of 12 covers the tile's
    // half diagonal of about 7.1 with some pixels to spare for sampling at a slant.
    EXPECT_EQ(s.x, 25 - 12);
    EXPECT_EQ(s.y, 35 - 12);
    EXPECT_EQ(s.nx, 24);
    EXPECT_EQ(s.ny, 24);
    // The mirrored copy about x = 100 joins both lists.
    const ilTile m = symUnion(f->getSymmetricTiles());
    // The columns 20 up to 30 mirror about 100 into 200 - 30 = 170 up to 180. This list holds the
    // bare copy, without the padding of the source square.
    EXPECT_EQ(m.x, 170);
    EXPECT_EQ(m.y, 30);
    EXPECT_EQ(m.nx, 10);
    EXPECT_EQ(m.ny, 10);
    EXPECT_TRUE(x.isIncluded(175, 35));
    EXPECT_TRUE(v.isIncluded(175, 35));
}

TEST(SymmetryDamage, RadialCopiesOnlyOfDamageInTheSource)
{
    EffectChain c(400, 400);
    SymmetryEffectFilter* f = filterOf<SymmetryEffectFilter>(c);
    f->setEnabled(true);
    f->setSymmetryType(kRadial);
    // Six sections of 60 degrees put the source between -120 and -60 about the origin (200, 200).
    // The first tile lies within about 4 degrees of straight up, so it is wholly inside and is
    // copied to the five others.
    f->setNumRadialSections(6);
    struct Case {
        ilTile t;
        int copies;
    } cases[] = {
        {ilTile(190, 40, 0, 20, 20, 1), 5},  // above the origin: the source
        {ilTile(190, 340, 0, 20, 20, 1), 0}, // below it: another section
    };
    for (const Case& k : cases) {
        // Cleared before each pass, the first time because the settings above have set it.
        // Otherwise the whole page would be damaged and the second case could not show zero
        // copies.
        f->setEntireImageDamaged(false);
        ilTileManager v(k.t), x = v;
        f->evaluateTileSize(v, x);
        int found = 0;
        // An entry of the list can be empty, so those without width are left out of the count.
        for (const ilTile& t : f->getSymmetricTiles().getTiles())
            found += t.nx > 0;
        EXPECT_EQ(found, k.copies) << k.t.y;
        if (k.copies == 0) {
            // With no copies the damage stays the tile's own 20 * 20 = 400 pixels. Paint outside
            // the source is hidden in the output, so there is nothing to turn into the other
            // sections.
            EXPECT_EQ(x.getArea(), int64_t(400));
        }
    }
}

TEST(SymmetryDamage, AChangedSettingRedoesTheWholeOutput)
{
    EffectChain c(100, 60);
    SymmetryEffectFilter* f = filterOf<SymmetryEffectFilter>(c);
    f->setEnabled(true);
    // The flag set by enabling is deliberately not cleared here, so a request for 2 by 2 pixels
    // must grow to the full 100 by 60.
    ilTileManager v(ilTile(5, 5, 0, 2, 2, 1)), x = v;
    f->evaluateTileSize(v, x);
    const ilTile all = symUnion(x);
    EXPECT_EQ(all.nx, 100);
    EXPECT_EQ(all.ny, 60);
    EXPECT_EQ(symUnion(f->getDamagedTiles()).nx, 100);
}

TEST(SymmetryPixels, ADotMirroredAboutTheLineShowsOnTheOtherSide)
{
    EffectChain c(1000, 801);
    SymmetryEffectFilter* f = filterOf<SymmetryEffectFilter>(c);
    f->setEnabled(true);
    const uint32_t red = rgba(255, 0, 0, 255);
    // The origin is at x = 500, so column x is copied to column 999 - x. The block in columns 398
    // to 402 therefore comes out in 597 to 601, which makes 603 the blank neighbour tested below.
    for (int y = 298; y <= 302; ++y)
        for (int x = 398; x <= 402; ++x)
            smart(c.in)->SetPixelExp(x, y, red);
    // Paint outside the source stays hidden behind the copy.
    smart(c.in)->SetPixelExp(700, 100, red);
    c.run(ilTile(0, 0, 0, 1000, 801, 1), ilTile(0, 0, 0, 1000, 801, 1));
    EXPECT_EQ(smart(c.out)->GetPixel(400, 300), red);
    EXPECT_EQ(smart(c.out)->GetPixel(600, 300), red);
    EXPECT_EQ(smart(c.out)->GetPixel(598, 300), red);
    EXPECT_EQ(smart(c.out)->GetPixel(603, 300), 0u);
    EXPECT_EQ(smart(c.out)->GetPixel(700, 100), 0u);
    // A later dab with only its own damage adds its own copy.
    const uint32_t blue = rgba(0, 0, 255, 255);
    smart(c.in)->SetPixelExp(100, 700, blue);
    smart(c.in)->SetPixelExp(101, 700, blue);
    // Only two pixels are passed on this time. Their copies belong at 999 - 100 = 899 and 999 -
    // 101 = 898, and the red copy of the first pass must survive, since it is not drawn again from
    // this damage.
    c.run(ilTile(100, 700, 0, 2, 1, 1), ilTile(100, 700, 0, 2, 1, 1));
    EXPECT_EQ(smart(c.out)->GetPixel(899, 700), blue);
    EXPECT_EQ(smart(c.out)->GetPixel(898, 700), blue);
    EXPECT_EQ(smart(c.out)->GetPixel(600, 300), red);
}

TEST(SymmetryPixels, EveryPixelOfTheOtherSideIsTheMirrorOfTheSource)
{
    // The even width puts the line between columns 44 and 45, so pixel centres mirror onto pixel
    // centres and the copy can be compared exactly, without any blending.
    EffectChain c(90, 40);
    fillPattern(c);
    SymmetryEffectFilter* f = filterOf<SymmetryEffectFilter>(c);
    f->setEnabled(true);
    c.run(ilTile(0, 0, 0, 90, 40, 1), ilTile(0, 0, 0, 90, 40, 1));
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 90; ++x) {
            // The mirror of x + 0.5 about 45 is 89.5 - x, which is column 89 - x: column 45
            // repeats 44 and column 89 repeats 0.
            const uint32_t want = x < 45 ? symWord(x, y) : symWord(89 - x, y);
            wrong += smart(c.out)->GetPixel(x, y) != want;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(SymmetryPixels, RadialCopiesAreTheSourceTurned)
{
    EffectChain c(80, 80);
    fillPattern(c);
    SymmetryEffectFilter* f = filterOf<SymmetryEffectFilter>(c);
    f->setEnabled(true);
    f->setSymmetryType(kRadial);
    f->setNumRadialSections(4);
    f->setOriginInCanvasSpace(krLinear::Point2(40, 40));
    f->setAngleInDegrees(45); // the quarters of the page: quarter turns map centres onto centres
    c.run(ilTile(0, 0, 0, 80, 80, 1), ilTile(0, 0, 0, 80, 80, 1));
    int wrong = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            // The source is the upper left quarter; turn back into it.
            double u = x + 0.5 - 40, v = y + 0.5 - 40;
            // Each step is a quarter turn. Pixel (50, 10) starts at (10.5, -29.5) and after three
            // turns is at (-29.5, -10.5), the source pixel (10, 29). The half pixel added above
            // keeps both values off zero; a point on an axis would circle for ever.
            while (!(u < 0 && v < 0)) {
                const double t = u;
                u = -v;
                v = t;
            }
            wrong += smart(c.out)->GetPixel(x, y) != symWord(int(u + 40), int(v + 40));
        }
    EXPECT_EQ(wrong, 0);
}

TEST(SymmetryWithOtherFilters, RunsFirstAndTheOthersSeeTheCopies)
{
    // Without symmetry first, the right half would show the input there.
    EffectChain c(60, 30);
    fillPattern(c);
    SymmetryEffectFilter* f = filterOf<SymmetryEffectFilter>(c);
    ColorCorrectionEffectFilter* cc = filterOf<ColorCorrectionEffectFilter>(c);
    f->setEnabled(true);
    cc->setBrightness(100);
    cc->setEnabled(true);
    const uint32_t half = rgba(10, 20, 30, 128);
    // Written after the pattern, which would otherwise overwrite it. Its partial alpha marks it
    // out, as the pattern's pixels are opaque.
    smart(c.in)->SetPixelExp(5, 5, half);
    c.run(ilTile(0, 0, 0, 60, 30, 1), ilTile(0, 0, 0, 60, 30, 1));
    // Full brightness drives the colour to white, and premultiplied white at alpha 128 is 128 in
    // each channel.
    const uint32_t bright = rgba(128, 128, 128, 128);
    EXPECT_EQ(smart(c.out)->GetPixel(5, 5), bright);
    // Column 54 is the mirror of 5. Its own input is opaque, so an alpha of 128 here can only have
    // come with the copy, and its white shows that the correction was applied after the copying.
    EXPECT_EQ(smart(c.out)->GetPixel(54, 5), bright);
    EXPECT_EQ(smart(c.out)->GetPixel(40, 20), rgba(255, 255, 255, 255));
}

TEST(SymmetryUndo, SettingsAreUndoneAndMarkTheOutputForRedoing)
{
    EffectChain c(200, 100);
    SymmetryEffectFilter* f = filterOf<SymmetryEffectFilter>(c);
    DamageRecorder rec;
    // One transaction round the six settings makes a single undo take them back together.
    epKernel::Transaction* t = c.d.start("sym");
    f->setEnabled(true);
    f->setSymmetryType(kRadial);
    f->setNumRadialSections(7);
    f->setSourceSectionIndex(2);
    f->setAngleInDegrees(33);
    f->setIndicatorEnabled(true);
    c.d.end(t);
    // The settings themselves set the flag and reported damage. Both are cleared so that what is
    // seen afterwards comes from the undo.
    f->setEntireImageDamaged(false);
    rec.clear();
    ASSERT_TRUE(c.d.undo());
    EXPECT_FALSE(f->enabled());
    EXPECT_EQ(f->getSymmetryType(), kBilateral);
    EXPECT_EQ(f->getNumRadialSections(), 3);
    EXPECT_EQ(f->getSourceSectionIndex(), 0);
    EXPECT_EQ(f->getAngleInDegrees(), 0.0);
    EXPECT_FALSE(f->getIndicatorEnabled());
    // The origin was filled in by the enabling, not by a call of its own, and must still go back
    // to unset; otherwise a later enabling would keep a stale centre.
    EXPECT_FALSE(f->originIsInitialized());
    EXPECT_TRUE(f->getEntireImageDamaged());
    EXPECT_GE(rec.entire(), 1);
    f->setEntireImageDamaged(false);
    ASSERT_TRUE(c.d.redo());
    EXPECT_TRUE(f->enabled());
    EXPECT_EQ(f->getNumRadialSections(), 7);
    // Redo brings back the centre that the first enabling worked out, 200 / 2 and 100 / 2.
    EXPECT_EQ(f->getOriginInCanvasSpace(), krLinear::Point2(100, 50));
    EXPECT_TRUE(f->getEntireImageDamaged());
}

TEST(SymmetryWithOtherFilters, EveryDabMatchesAFullRender)
{
    // Dabs near the corners, whose turned copies leave the page: in the
    // work image the input lies there and must give way to the copies.
    auto configure = [](EffectChain& c) {
        SymmetryEffectFilter* f = filterOf<SymmetryEffectFilter>(c);
        f->setEnabled(true);
        f->setSymmetryType(kRadial);
        f->setNumRadialSections(5);
        f->setAngleInDegrees(20);
        // The shadow is made from what the symmetry puts out, so a copy missed by a dab's damage
        // would also leave an outdated shadow behind.
        filterOf<ShadowEffectFilter>(c)->setEnabled(true);
    };
    EffectChain steps, full;
    configure(steps);
    configure(full);
    const ilTile all(0, 0, 0, 64, 64, 1);
    steps.run(all, all);
    // The seed is fixed and the generator's sequence is laid down by the standard, so the dabs
    // fall on the same places in each run.
    std::mt19937 rng(7);
    for (int i = 0; i < 24; ++i) {
        // The centre falls in 3 to 10 or 53 to 60. With two pixels on either side the dab stays
        // inside 1 to 62, and so on the 64-pixel page.
        const int cx = (rng() % 2) ? 60 - int(rng() % 8) : 3 + int(rng() % 8);
        const int cy = (rng() % 2) ? 60 - int(rng() % 8) : 3 + int(rng() % 8);
        // The colour levels stay under 200, below the alpha of 220, as premultiplied pixels
        // require.
        const uint32_t w = rgba(int(rng() % 200), int(rng() % 200), int(rng() % 200), 220);
        const ilTile t(cx - 2, cy - 2, 0, 5, 5, 1);
        for (int y = t.y; y < t.y + t.ny; ++y)
            for (int x = t.x; x < t.x + t.nx; ++x) {
                smart(steps.in)->SetPixelExp(x, y, w);
                smart(full.in)->SetPixelExp(x, y, w);
            }
        steps.run(t, t);
        // Forces the reference to be drawn afresh from its input, so it can't inherit an error
        // from an earlier dab.
        filterOf<SymmetryEffectFilter>(full)->setEntireImageDamaged(true);
        full.run(all, all);
        int differ = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                differ += smart(steps.out)->GetPixel(x, y) != smart(full.out)->GetPixel(x, y);
        // Stops at the first dab that differs, because the output of the stepwise chain carries
        // over and later dabs would report the same damage again.
        ASSERT_EQ(differ, 0) << "after dab " << i << " at " << cx << "," << cy;
    }
}

TEST(SymmetryDamage, ADabAfterTheAreaIsAskedForAgainKeepsTheCopiesItDoesNotReach)
{
    // Asking the chain again for the area it computes (as an export does
    // before it reads the layer) marks the masks for refreshing; the next
    // dab's pass must still leave the copies of the rest of the source.
    struct Case {
        int kind, sections;
        double angle;
    } cases[] = {{kRadial, 3, 112}, {kRadial, 5, 20}, {kBilateral, 2, 30}};
    for (const Case& k : cases) {
        auto configure = [&](EffectChain& c) {
            fillPattern(c);
            SymmetryEffectFilter* f = filterOf<SymmetryEffectFilter>(c);
            f->setEnabled(true);
            f->setSymmetryType(k.kind);
            f->setNumRadialSections(k.sections);
            f->setAngleInDegrees(k.angle);
        };
        EffectChain steps(96, 72), full(96, 72);
        configure(steps);
        configure(full);
        const ilTile all(0, 0, 0, 96, 72, 1);
        steps.run(all, all);
        // A dab inside the source, away from the origin.
        SymmetryEffectFilter* f = filterOf<SymmetryEffectFilter>(steps);
        int cx = -1, cy = -1;
        // Finds the first spot, row by row, that is over 20 pixels from the origin (48, 36) and
        // has two opposite corners of its dab in the source. The test of cx in both loops ends
        // them together, and the ranges keep the dab on the page.
        for (int y = 4; y < 68 && cx < 0; ++y)
            for (int x = 4; x < 92 && cx < 0; ++x)
                if (std::hypot(x - 48.0, y - 36.0) > 20 && f->isPointInSourceSectionPoly(krLinear::Point2(x, y)) &&
                    f->isPointInSourceSectionPoly(krLinear::Point2(x + 3, y + 3)))
                    cx = x, cy = y;
        ASSERT_GE(cx, 0) << k.kind << " " << k.angle;
        const ilTile t(cx, cy, 0, 3, 3, 1);
        const uint32_t w = rgba(200, 30, 60, 255);
        for (int y = t.y; y < t.y + t.ny; ++y)
            for (int x = t.x; x < t.x + t.nx; ++x) {
                smart(steps.in)->SetPixelExp(x, y, w);
                smart(full.in)->SetPixelExp(x, y, w);
            }
        // The rectangle is the page itself, so the input is untouched by this call. It has to come
        // between the full pass and the dab's pass, or the case named above is not met.
        steps.op->setOutputImageRectAndZoomFactor(IntRect(0, 0, 96, 72), 1.0);
        steps.run(t, t);
        filterOf<SymmetryEffectFilter>(full)->setEntireImageDamaged(true);
        full.run(all, all);
        int differ = 0;
        for (int y = 0; y < 72; ++y)
            for (int x = 0; x < 96; ++x)
                differ += smart(steps.out)->GetPixel(x, y) != smart(full.out)->GetPixel(x, y);
        // Unlike the check on the search, this one lets the test go on, so the remaining kinds and
        // angles are still tried.
        EXPECT_EQ(differ, 0) << "kind " << k.kind << " at " << k.angle << ", dab at " << cx << "," << cy;
    }
}
