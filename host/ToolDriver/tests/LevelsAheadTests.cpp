// The levels a first held frame reads, made at rest ahead of the tool: in
// pieces, only once the page's refinement owes nothing, and such that the
// first choice of an effect then reads no full resolution and shows what
// it shows without them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageLevels.h"
#include "AddIns/Illustration/DocumentModel/PageRefinement.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "Base/Linear/Point.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "LevelsAhead.h"
#include "PaintStraight.h"
#include "SessionTools.h"
#include "ToolDriver.h"

namespace {

using krHost::DriverPage;
using krHost::ToolDriver;

constexpr int kAheadWidth = 1024, kAheadHeight = 768;
// Level 1: three rows of level pages an image.
constexpr double kAheadZoom = 0.26;

// The road the test asks for, and the one before it back after.
struct AheadRoad {
    explicit AheadRoad(bool levels) : was(epIllustration::PageView::setLevelRoad(levels)) {}
    ~AheadRoad() { epIllustration::PageView::setLevelRoad(was); }
    bool was;
};

// Ramps across most of the page under a layer at half opacity and one in
// multiply; the active layer in the middle.
void aheadPage(ToolDriver& d)
{
    DriverPage p;
    p.width = kAheadWidth;
    p.height = kAheadHeight;
    std::string why;
    ASSERT_TRUE(ToolDriver::parseLayers("Paper,Ink,Mid,Half,Dark", p.layers, why)) << why;
    p.active = "Mid";
    ASSERT_TRUE(d.open(p, why)) << why;
    krHostTest::paintStraight(d, "Ink", 10, 10, 1000, 740, [](int x, int y) {
        return 0xFF000000u | uint32_t(x / 4 & 0xFF) | uint32_t(y / 3 & 0xFF) << 8 | 0x00400000u;
    });
    krHostTest::paintStraight(d, "Mid", 300, 100, 900, 600, [](int x, int y) {
        return 0xFF000000u | uint32_t((x + y) / 6 & 0xFF) << 16 | 0x3000u;
    });
    krHostTest::paintStraight(d, "Half", 0, 400, 700, 768, [](int, int) { return 0xFF2080F0u; });
    krHostTest::paintStraight(d, "Dark", 500, 0, 1024, 500, [](int x, int) { return 0xFF000000u | uint32_t(x / 5); });
    ASSERT_TRUE(d.play({"command select Half", "command opacity 0.5", "command blend Dark multiply",
                        "command select Mid"},
                       why))
        << why;
}

// The window's part: the page's view, drawing what it is handed small.
struct AheadWindow {
    explicit AheadWindow(ToolDriver& d) : driver(d), view(d.document())
    {
        krHost::evaluateLayers(d.document());
        view.redrawAll();
        d.sessions()->setView(int(kAheadWidth * kAheadZoom), int(kAheadHeight * kAheadZoom), kAheadZoom,
                              krLinear::Point2(0, 0));
        d.sessions()->setReducedShow(
            [this](const epIllustration::LayerGroupItem* item, int level, ilSmartImage* output) {
                if (!item) {
                    if (level < 0)
                        view.dropReduced();
                    return true;
                }
                epIllustration::PageView::Area all;
                all.width = kAheadWidth;
                all.height = kAheadHeight;
                if (!view.drawReduced(all, level, item, output))
                    return false;
                shownLevel = level;
                shown = view.reduced().pixels;
                return true;
            });
    }
    // The driver's tool, ended after the window went, shows nothing here.
    ~AheadWindow() { driver.sessions()->setReducedShow({}); }
    ToolDriver& driver;
    epIllustration::PageView view;
    int shownLevel = 0;
    std::vector<uint32_t> shown;
};

epIllustration::Image* aheadPixels(ToolDriver& d, const std::string& layer)
{
    epIllustration::PaintLayer* paint = epIllustration::PaintLayer::getPaintLayer(d.layer(layer));
    return paint ? paint->getPaintImg() : nullptr;
}

epIllustration::Image* aheadOutput(ToolDriver& d, const std::string& layer)
{
    epIllustration::LayerGroupItem* item = epIllustration::LayerGroupItem::getLayerGroupItem(d.layer(layer));
    return item ? item->getOutputImage() : nullptr;
}

// Where the layer's chain starts: its effects' input.
epIllustration::Image* aheadChainInput(ToolDriver& d, const std::string& layer)
{
    epIllustration::LayerGroupItem* item = epIllustration::LayerGroupItem::getLayerGroupItem(d.layer(layer));
    epIllustration::EffectOperator* effects = item ? item->getEffectOperator() : nullptr;
    kr::vector<epIllustration::Image*> inputs;
    if (effects)
        effects->getInputImages(inputs);
    return inputs.size() == 1 ? inputs[0] : nullptr;
}

bool aheadKept(ToolDriver& d, epIllustration::Image* image, int level)
{
    const epIllustration::PageLevels* levels = epIllustration::PageLevels::of(d.document());
    const ReducedLevels* kept = levels ? levels->keptOf(image) : nullptr;
    return kept && kept->keeps(level);
}

} // namespace

// Made a row of level pages a call over every image the page composed at
// the level reads, the first choice of an effect reads no page of the full
// resolution for its levels, and its first frame is the one a page that
// made nothing ahead shows.
TEST(LevelsAhead, TheFirstChoiceOfAnEffectReadsNoFullResolutionAndShowsTheSame)
{
    AheadRoad road(true);
    std::string why;
    const std::vector<std::string> choice = {"tool effect-colour-correction", "set brightness 30"};

    ToolDriver plain;
    aheadPage(plain);
    AheadWindow plainWindow(plain);
    ASSERT_TRUE(plain.play(choice, why)) << why;
    ASSERT_FALSE(plainWindow.shown.empty()) << "the effect was not drawn small";

    ToolDriver d;
    aheadPage(d);
    AheadWindow window(d);
    const int level = d.sessions()->reducedLevel({}, d.document());
    ASSERT_EQ(level, 1);
    ASSERT_TRUE(krHost::levelsAheadBehind(d.document(), *d.sessions()));
    int pieces = 0;
    // A piece: one row of level pages of one image, 2 x 8 pages of the
    // full resolution at most.
    int64_t read = ReducedLevels::pagesRead();
    while (krHost::levelsAheadCatchUp(d.document(), *d.sessions()) && pieces < 1000) {
        ++pieces;
        EXPECT_LE(ReducedLevels::pagesRead() - read, 16) << "piece " << pieces;
        read = ReducedLevels::pagesRead();
    }
    EXPECT_FALSE(krHost::levelsAheadBehind(d.document(), *d.sessions()));
    EXPECT_GE(pieces, 3) << "made at once";
    // The active layer's pixels, the half-opaque layer's from its chain's
    // input, the others' outputs.
    const struct {
        const char* what;
        epIllustration::Image* image;
    } made[] = {{"the active layer's pixels", aheadPixels(d, "Mid")},
                {"the half-opaque layer's chain's input", aheadChainInput(d, "Half")},
                {"a layer's output", aheadOutput(d, "Ink")},
                {"the multiplying layer's output", aheadOutput(d, "Dark")}};
    for (const auto& m : made)
        EXPECT_TRUE(aheadKept(d, m.image, level)) << m.what;

    read = ReducedLevels::pagesRead();
    ASSERT_TRUE(d.play(choice, why)) << why;
    ASSERT_FALSE(window.shown.empty()) << "the effect was not drawn small";
    EXPECT_EQ(ReducedLevels::pagesRead(), read) << "the first frame made levels from the full resolution";
    EXPECT_EQ(window.shownLevel, plainWindow.shownLevel);
    EXPECT_TRUE(window.shown == plainWindow.shown) << "the first frame differs from one with nothing made ahead";
}

// Nothing is made while the page's refinement owes, and on the page's
// default road (which composes no level) only the active layer's pixels.
TEST(LevelsAhead, NothingWhileTheRefinementOwesAndOnTheDefaultRoadTheActiveLayerAlone)
{
    std::string why;
    {
        AheadRoad road(true);
        ToolDriver d;
        aheadPage(d);
        AheadWindow window(d);
        epIllustration::PageRefinement* refinement = epIllustration::PageRefinement::of(d.document());
        ASSERT_NE(refinement, nullptr);
        refinement->owe(aheadPixels(d, "Ink"), {ilTile(0, 0, 0, 64, 64, 1)});
        ASSERT_TRUE(refinement->owes());
        EXPECT_FALSE(krHost::levelsAheadBehind(d.document(), *d.sessions()));
        const int64_t read = ReducedLevels::pagesRead();
        EXPECT_FALSE(krHost::levelsAheadCatchUp(d.document(), *d.sessions()));
        EXPECT_EQ(ReducedLevels::pagesRead(), read);
        refinement->forget(aheadPixels(d, "Ink"));
        EXPECT_TRUE(krHost::levelsAheadBehind(d.document(), *d.sessions()));
    }
    AheadRoad road(false);
    ToolDriver d;
    aheadPage(d);
    AheadWindow window(d);
    for (int pieces = 0; krHost::levelsAheadCatchUp(d.document(), *d.sessions()) && pieces < 1000;)
        ++pieces;
    EXPECT_TRUE(aheadKept(d, aheadPixels(d, "Mid"), 1));
    EXPECT_FALSE(aheadKept(d, aheadOutput(d, "Ink"), 1));
    EXPECT_FALSE(aheadKept(d, aheadChainInput(d, "Half"), 1));
}
