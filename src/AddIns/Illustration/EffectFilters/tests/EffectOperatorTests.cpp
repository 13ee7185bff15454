// The effect link of a layer chain: the filters it makes, the copy when
// nothing is on, the fixed order of the filters whatever the order they
// were switched on, and the write-back of the viewable damage only.
#include <gtest/gtest.h>

#include "AddIns/Illustration/EffectFilters/ColorCorrectionEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/DodgeBurnEffectFilter.h"
#include "Base/Utility/Intern.h"
#include "FilterTestUtil.h"

using epIllustration::ColorCorrectionEffectFilter;
using epIllustration::DodgeBurnEffectFilter;
using epIllustration::EffectFilter;
using epIllustration::EffectOperator;
using namespace fxtest;

namespace {

// Gives each pixel a value that depends on its place, so a shifted or misplaced copy shows. The
// colour bytes stay at 199 or below and the alpha runs from 200 to 249, so no colour byte ever
// reaches its alpha. word(10, 10) is rgba(70, 50, 20, 210).
uint32_t word(int x, int y) { return rgba((x * 7) % 200, (y * 5) % 200, (x + y) % 200, 200 + (x % 50)); }

void fillInput(EffectChain& c)
{
    // The output starts in a colour whose alpha of 4 word() can never give, so a pixel the
    // operator left alone can be told from one it wrote.
    const uint32_t before = rgba(1, 2, 3, 4);
    smart(c.out)->fillTile3D(0, 0, 0, 64, 64, 1, &before, nullptr);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            smart(c.in)->SetPixelExp(x, y, word(x, y));
}

}  // namespace

TEST(EffectOperatorSetUp, FiltersAreMadeDisabledNamedAndWiredAtTheirIndex)
{
    EffectChain c;
    EXPECT_EQ(EffectOperator::getAsEffectOperator(c.op), c.op);
    const kr::vector<EffectFilter*> filters = c.op->getFilters();
    ASSERT_EQ(filters.size(), 9u);
    // Role-index order, whatever the order they were made in.
    const char* names[] = {"ColorReplaceEffectFilter", "ColorCorrectionEffectFilter", "DodgeBurnEffectFilter",
                           "SharpenBlurEffectFilter", "SymmetryEffectFilter", "InnerGlowEffectFilter", "EmbossEffectFilter",
                           "InnerShadowEffectFilter", "ShadowEffectFilter"};
    for (int i = 0; i < int(filters.size()); ++i)
        EXPECT_EQ(filters[i]->getName(), krString::intern_dynamic(wide(names[i]))) << i;
    for (EffectFilter* f : filters) {
        EXPECT_FALSE(f->enabled());
        // The group is both the owner recorded in the filter and the place where a lookup by name
        // finds that same object, so two filters of one group must not share a name.
        EXPECT_EQ(f->getMembership(), c.d.group.get());
        EXPECT_EQ(c.d.group->getEntity(epKernel::EntityKey(f->getName())), f);
    }
    EXPECT_TRUE(c.op->getEnabledFilters().empty());
}

TEST(EffectOperatorSetUp, ResetAllFiltersSwitchesOffAndKeepsSettings)
{
    EffectChain c;
    DodgeBurnEffectFilter* db = filterOf<DodgeBurnEffectFilter>(c);
    ColorCorrectionEffectFilter* cc = filterOf<ColorCorrectionEffectFilter>(c);
    db->setEffectType(DodgeBurnEffectFilter::kBurn);
    db->setEnabled(true);
    cc->setBrightness(30);
    cc->setEnabled(true);
    // Shows that both filters were really on, so that the empty list after the reset means
    // something.
    EXPECT_EQ(c.op->getEnabledFilters().size(), 2u);
    c.op->resetAllFilters();
    EXPECT_TRUE(c.op->getEnabledFilters().empty());
    EXPECT_EQ(db->getEffectType(), DodgeBurnEffectFilter::kBurn);
    EXPECT_EQ(cc->getBrightness(), 30);
}

TEST(EffectOperatorPixels, NothingEnabledCopiesTheExpandedDamage)
{
    EffectChain c;
    fillInput(c);
    // The first tile is the viewable damage and the second the expanded one, here x and y from 8
    // to 15 around a viewable 10 to 13.
    c.run(ilTile(10, 10, 0, 4, 4, 1), ilTile(8, 8, 0, 8, 8, 1));
    EXPECT_EQ(c.out->getExpandedDamageTile().getUnionTile().nx, 8);
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // With no filter on, the copy fills the whole expanded tile, unlike the filtered path,
            // which writes the viewable part alone.
            const bool inside = x >= 8 && x < 16 && y >= 8 && y < 16;
            wrong += smart(c.out)->GetPixel(x, y) != (inside ? word(x, y) : rgba(1, 2, 3, 4));
        }
    EXPECT_EQ(wrong, 0);
}

TEST(EffectOperatorPixels, FiltersRunInRoleOrderWhateverTheOrderOfEnabling)
{
    // Dodge, then correction, would give other pixels than correction then
    // dodge: a brightness lift before a dodge saturates more bytes.
    auto render = [](bool dodgeFirst) {
        // A new chain for each call, so the second order of enabling can't inherit pixels or
        // settings from the first.
        EffectChain c;
        fillInput(c);
        DodgeBurnEffectFilter* db = filterOf<DodgeBurnEffectFilter>(c);
        ColorCorrectionEffectFilter* cc = filterOf<ColorCorrectionEffectFilter>(c);
        db->setEffectType(DodgeBurnEffectFilter::kDodge);
        // The same byte in all three channels lets the reference below use one 0x80 for each of
        // them, whatever the channel order of the packed colour.
        db->setColor(0x808080);
        cc->setBrightness(20);
        cc->setShiftHue(90);
        if (dodgeFirst) {
            db->setEnabled(true);
            cc->setEnabled(true);
        } else {
            cc->setEnabled(true);
            db->setEnabled(true);
        }
        // Viewable and expanded damage are equal here, so all 32 x 32 pixels compared later have
        // been filtered.
        c.run(ilTile(0, 0, 0, 32, 32, 1), ilTile(0, 0, 0, 32, 32, 1));
        std::vector<uint32_t> px;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                px.push_back(smart(c.out)->GetPixel(x, y));
        return px;
    };
    const std::vector<uint32_t> a = render(true), b = render(false);
    // Equal results prove that the order of enabling doesn't matter, but not which order was used;
    // the reference that follows settles that.
    EXPECT_EQ(a, b);
    // The reference: correction applied to each pixel, then dodge.
    FilterDoc d;
    // The settings must match those in render(), or the reference describes another picture.
    ColorCorrectionEffectFilter* cc = ColorCorrectionEffectFilter::create(d.group.get(), 6).get();
    cc->setBrightness(20);
    cc->setShiftHue(90);
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t w = word(x, y);
            // The packed pixel is taken apart from its low byte up, which puts the alpha in p[3].
            uint8_t p[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
            cc->correct(p);
            // Dodge touches the three colour bytes and takes the alpha as its second argument,
            // read after correct() has run.
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = uint8_t(DodgeBurnEffectFilter::dodge(p[ch], p[3], 0x80));
            // render() pushed its pixels row by row, 32 to a row, so pixel (x, y) is at y * 32 +
            // x.
            wrong += a[size_t(y * 32 + x)] != rgba(p[0], p[1], p[2], p[3]);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(EffectOperatorPixels, OnlyTheViewableDamageIsWrittenBack)
{
    EffectChain c;
    fillInput(c);
    DodgeBurnEffectFilter* db = filterOf<DodgeBurnEffectFilter>(c);
    db->setEffectType(DodgeBurnEffectFilter::kBurn);
    db->setColor(0);
    db->setEnabled(true);
    // The viewable tile covers 20 to 23 and the expanded one 16 to 27 on both axes.
    c.run(ilTile(20, 20, 0, 4, 4, 1), ilTile(16, 16, 0, 12, 12, 1));
    int wrong = 0;
    // The window of 14 to 29 reaches two pixels past the expanded tile on each side, so it checks
    // the ring between the two tiles as well as pixels outside both.
    for (int y = 14; y < 30; ++y)
        for (int x = 14; x < 30; ++x) {
            const bool viewable = x >= 20 && x < 24 && y >= 20 && y < 24;
            // Since word() keeps each colour byte below the alpha, the burn clears all three:
            // word(20, 20) is rgba(140, 100, 40, 220) and becomes rgba(0, 0, 0, 220).
            const uint32_t w = word(x, y);
            // Black burn keeps bytes equal to alpha and clears the others.
            const uint32_t burnt = rgba(0, 0, 0, int(w >> 24));
            wrong += smart(c.out)->GetPixel(x, y) != (viewable ? burnt : rgba(1, 2, 3, 4));
        }
    EXPECT_EQ(wrong, 0);
}

TEST(EffectOperatorDamage, DamagePassesToTheOutputCroppedToItsTile)
{
    EffectChain c;
    // Damage left from setting up the chain would widen the union tiles read below.
    c.in->resetDamageTile();
    c.in->addDamageTile(ilTileManager(ilTile(60, 60, 0, 10, 10, 1)), ilTileManager(ilTile(50, 50, 0, 30, 30, 1)));
    // Called directly, as the damage was put on the input by hand and reaches past the image.
    c.op->computeTile(c.in, c.out);
    const ilTile v = c.out->getViewableDamageTile().getUnionTile();
    const ilTile x = c.out->getExpandedDamageTile().getUnionTile();
    // The output is 64 pixels wide, so the viewable span 60 to 69 is cut to 60 to 63, which is 4
    // wide, and the expanded span 50 to 79 to 50 to 63, which is 14. The origins stay where they
    // were.
    EXPECT_EQ(v.x, 60);
    EXPECT_EQ(v.nx, 4);
    EXPECT_EQ(x.x, 50);
    EXPECT_EQ(x.nx, 14);
    EXPECT_EQ(x.ny, 14);
}
