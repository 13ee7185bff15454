// The page composed at a level for a held picture: the same picture however
// the changes came to it, near the exact page reduced, and the exact page
// again once what is owed has been drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageLevels.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/RasterPaint/BlendOptimizer.h"
#include "EditedPage.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace pageviewlevel {

using namespace epIllustration;

namespace {

constexpr int kWidth = 256, kHeight = 160;

// The level road for the test's length.
struct OnLevelRoad {
    bool was = PageView::setLevelRoad(true);
    ~OnLevelRoad() { PageView::setLevelRoad(was); }
};

std::vector<uint32_t> pictureOf(const PageView& view)
{
    const uint32_t* p = view.pixels();
    return p ? std::vector<uint32_t>(p, p + size_t(view.width()) * size_t(view.height())) : std::vector<uint32_t>();
}

std::vector<uint32_t> wholeOf(Illustration* doc)
{
    const bool kept = BlendOptimizer::setKeepsComposites(false);
    PageView fresh(doc);
    fresh.redrawAll();
    BlendOptimizer::setKeepsComposites(kept);
    return pictureOf(fresh);
}

// Soft discs of part-transparent paint: coverage that changes within a
// level pixel at their rims, flat within.
uint32_t discPixel(int x, int y, int cx, int cy, int r, unsigned red, unsigned green, unsigned blue)
{
    const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    if (d2 >= r * r)
        return 0;
    const unsigned a = d2 < (r - 6) * (r - 6) ? 230u : 90u;
    return editedpage::rgba(red * a / 255, green * a / 255, blue * a / 255, a);
}

// Folders in modes, opacities, a hidden layer and a mode layer over them.
struct LevelPage : editedpage::Page {
    epKernel::Instance *ground = nullptr, *shade = nullptr, *ink = nullptr, *glow = nullptr, *faded = nullptr,
                       *inner = nullptr, *hidden = nullptr;
    const int width, height;
    explicit LevelPage(int w = kWidth, int h = kHeight) : width(w), height(h)
    {
        edit([&] { doc->setSize(width, height); });
        ground = layer(root, "Ground", 0, [](int x, int y) {
            const uint32_t disc = discPixel(x, y, 80, 70, 60, 200, 40, 30);
            return disc ? disc : x % 17 < 3 ? editedpage::rgba(0, 0, 90, 120) : 0u;
        });
        shade = folder(root, "Shade");
        ink = layer(asFolder(shade), "Ink", 0, [](int x, int y) { return discPixel(x, y, 140, 80, 50, 20, 160, 60); });
        glow = layer(root, "Glow", 0, [](int x, int y) { return discPixel(x, y, 190, 60, 40, 90, 90, 250); });
        faded = folder(root, "Faded");
        inner = layer(asFolder(faded), "Inner", 0, [](int x, int y) { return discPixel(x, y, 60, 110, 35, 240, 200, 10); });
        hidden = layer(root, "Hidden", 0, [](int x, int y) { return discPixel(x, y, 128, 80, 70, 0, 0, 0); });
        edit([&] {
            LayerGroupItem::getLayerGroupItem(shade)->setBlendMode(2);
            LayerGroupItem::getLayerGroupItem(ink)->setOpacity(0.5);
            LayerGroupItem::getLayerGroupItem(glow)->setBlendMode(4);
            LayerGroupItem::getLayerGroupItem(faded)->setOpacity(0.6);
            LayerGroupItem::getLayerGroupItem(hidden)->setVisibility(false);
        });
    }
    template <class F>
    epKernel::Instance* layer(LayerGroup* in, const char* name, int, F pixelAt)
    {
        epKernel::Instance* made = nullptr;
        edit([&] {
            made = in->createPaintLayer(-1, in->getChannelMode());
            auto* paint = PaintLayer::getPaintLayer(made);
            paint->setDisplayName(dmtest::wide(name), -1, true);
            Image* image = paint->getPaintImg();
            image->transactWQMImage();
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (const uint32_t p = pixelAt(x, y))
                        editedpage::smart(image)->SetPixelExp(x, y, p);
            image->addDamageTile(ilTileManager(ilTile(0, 0, 0, width, height, 1)));
        });
        return made;
    }
    void square(epKernel::Instance* on, int x, int y, int w, uint32_t colour)
    {
        edit([&] {
            Image* image = PaintLayer::getPaintLayer(on)->getPaintImg();
            image->transactWQMImage();
            for (int j = 0; j < w; ++j)
                for (int i = 0; i < w; ++i)
                    editedpage::smart(image)->SetPixelExp(x + i, y + j, colour);
            image->addDamageTile(ilTileManager(ilTile(x, y, 0, w, w, 1)));
        });
    }
};

struct Change {
    const char* name;
    void (*apply)(LevelPage&);
};

const Change kChanges[] = {
    {"a dab in a folder in a mode", [](LevelPage& p) { p.square(p.ink, 120, 60, 20, editedpage::rgba(0, 0, 200, 230)); }},
    {"a dab in a faded folder", [](LevelPage& p) { p.square(p.inner, 40, 100, 13, editedpage::rgba(90, 0, 0, 255)); }},
    {"a dab under a mode layer", [](LevelPage& p) { p.square(p.ground, 170, 50, 30, editedpage::rgba(0, 100, 0, 160)); }},
    {"a layer's opacity",
     [](LevelPage& p) { p.edit([&] { LayerGroupItem::getLayerGroupItem(p.glow)->setOpacity(0.3); }); }},
    {"a folder's mode",
     [](LevelPage& p) { p.edit([&] { LayerGroupItem::getLayerGroupItem(p.faded)->setBlendMode(2); }); }},
    {"a hidden layer shown",
     [](LevelPage& p) { p.edit([&] { LayerGroupItem::getLayerGroupItem(p.hidden)->setVisibility(true); }); }},
    {"a dab then its undo",
     [](LevelPage& p) {
         p.square(p.glow, 180, 40, 25, editedpage::rgba(0, 0, 0, 255));
         ASSERT_TRUE(p.undo());
     }},
    {"the paper's grain",
     [](LevelPage& p) { p.edit([&] { p.root->getBackgroundLayer()->setTextureType(3); }); }},
};

// The whole page in view, as a window fitting it shows it.
PageView::Area wholeView(int width = kWidth, int height = kHeight)
{
    PageView::Area a;
    a.width = width;
    a.height = height;
    return a;
}

// A page wider than one page of the level at level 1 (128 of its pixels,
// 256 of the page's): a change within the first recomposes none of the
// others.
constexpr int kWideWidth = 640, kLevelPageSide = 128 << 1;

std::vector<uint32_t> levelOf(PageView& view, int level, const PageView::Area& in,
                              const LayerGroupItem* live = nullptr, ilSmartImage* output = nullptr)
{
    EXPECT_TRUE(view.drawReduced(in, level, live, output));
    return view.reduced().pixels;
}

// A fresh view's picture at the level: the oracle of the kept one.
std::vector<uint32_t> freshLevelOf(Illustration* doc, int level, const PageView::Area& in,
                                   const LayerGroupItem* live = nullptr, ilSmartImage* output = nullptr)
{
    PageView fresh(doc);
    fresh.update();
    return levelOf(fresh, level, in, live, output);
}

// The coverage of every item of the page, full size, rows from the top as
// the picture's: where one changes within a level pixel, the level's
// composite of the items' means differs from the mean of their composite.
std::vector<std::vector<uint8_t>> coveragesOf(LevelPage& p)
{
    std::vector<std::vector<uint8_t>> out;
    for (epKernel::Instance* each : {p.ground, p.shade, p.ink, p.glow, p.faded, p.inner, p.hidden}) {
        Image* image = LayerGroupItem::getLayerGroupItem(each)->getOutputImage();
        ilSmartImage* pixels = editedpage::smart(image);
        if (!pixels)
            continue;
        std::vector<uint8_t> alpha(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                alpha[size_t(kHeight - 1 - y) * kWidth + size_t(x)] = uint8_t(pixels->GetPixel(x, y) >> 24);
        out.push_back(std::move(alpha));
    }
    return out;
}

// Where the level picture leaves the exact picture reduced by a rounded
// area mean by more than 2, away from where a coverage changes within
// one level pixel around; there, where it leaves the range of the exact
// picture's pixels under its 3 x 3 neighbours widened by `edge`. Empty
// when none.
std::string apartFromMean(const std::vector<uint32_t>& got, const std::vector<uint32_t>& exact,
                          const std::vector<std::vector<uint8_t>>& coverages, int level, int edge)
{
    const int side = 1 << level, nx = kWidth >> level, ny = kHeight >> level;
    if (got.size() != size_t(nx) * size_t(ny))
        return "sizes differ";
    int count = 0;
    std::string first;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int v0 = std::max(0, (j - 1) * side), v1 = std::min(kHeight, (j + 2) * side);
            const int u0 = std::max(0, (i - 1) * side), u1 = std::min(kWidth, (i + 2) * side);
            bool changes = false;
            for (const std::vector<uint8_t>& alpha : coverages) {
                const uint8_t a = alpha[size_t(v0) * kWidth + size_t(u0)];
                for (int v = v0; v < v1 && !changes; ++v)
                    for (int u = u0; u < u1 && !changes; ++u)
                        changes = alpha[size_t(v) * kWidth + size_t(u)] != a;
            }
            for (int c = 0; c < 24; c += 8) {
                const int g = int((got[size_t(j) * size_t(nx) + size_t(i)] >> c) & 0xffu);
                unsigned sum = 0;
                for (int v = j * side; v < (j + 1) * side; ++v)
                    for (int u = i * side; u < (i + 1) * side; ++u)
                        sum += (exact[size_t(v) * kWidth + size_t(u)] >> c) & 0xffu;
                const int m = int((sum + unsigned(side * side) / 2) / unsigned(side * side));
                int lo = 255, hi = 0;
                for (int v = v0; v < v1; ++v)
                    for (int u = u0; u < u1; ++u) {
                        const int e = int((exact[size_t(v) * kWidth + size_t(u)] >> c) & 0xffu);
                        lo = std::min(lo, e);
                        hi = std::max(hi, e);
                    }
                const bool ok = changes ? g >= lo - edge && g <= hi + edge : std::abs(g - m) <= 2;
                if (!ok && count++ == 0)
                    first = " first at (" + std::to_string(i) + ", " + std::to_string(j) + ") channel " +
                            std::to_string(c / 8) + ": " + std::to_string(g) + ", the mean " + std::to_string(m) +
                            (changes ? " at an edge of " + std::to_string(lo) + " to " + std::to_string(hi) : "");
            }
        }
    return count ? std::to_string(count) + " apart;" + first : std::string();
}

// Where a level the page's owner keeps of an item's output parts from the
// output reduced afresh; empty when none does. A fresh view shares the
// owner's levels: this is what tells they were kept up.
std::string keptLevelsApart(LevelPage& p)
{
    const PageLevels* owner = PageLevels::of(p.doc.get());
    int kept = 0;
    for (epKernel::Instance* each : {p.ground, p.shade, p.ink, p.glow, p.faded, p.inner, p.hidden}) {
        Image* image = LayerGroupItem::getLayerGroupItem(each)->getOutputImage();
        ilSmartImage* pixels = editedpage::smart(image);
        const ReducedLevels* levels = owner ? owner->keptOf(image) : nullptr;
        if (!pixels || !levels)
            continue;
        for (int k = 1; k <= PageLevels::kMost; ++k) {
            ilSmartImage* level = levels->level(k);
            if (!level)
                continue;
            ++kept;
            ReducedLevels afresh(PageLevels::kMost);
            if (!afresh.update(*pixels, k))
                return "an output that cannot be reduced has a level";
            const ilTile area = ReducedLevels::reducedArea(ilTile(0, 0, 0, p.width, p.height, 1), k);
            std::vector<uint32_t> a(size_t(area.nx) * size_t(area.ny)), b(a.size());
            level->getTile(area.x, area.y, area.nx, area.ny, a.data());
            afresh.level(k)->getTile(area.x, area.y, area.nx, area.ny, b.data());
            if (a != b)
                return "level " + std::to_string(k) + " of an output is not the output reduced afresh";
        }
    }
    return kept > 0 ? std::string() : "no level kept";
}

} // namespace

TEST(PageViewLevel, AfterEveryKindOfChangeTheKeptLevelIsAFreshComposition)
{
    OnLevelRoad road;
    for (int level : {1, 2}) {
        for (const Change& c : kChanges) {
            SCOPED_TRACE(testing::Message() << c.name << " at level " << level);
            LevelPage p;
            PageView view(p.doc.get());
            view.update();
            levelOf(view, level, wholeView());
            c.apply(p);
            view.update();
            const std::vector<uint32_t> kept = levelOf(view, level, wholeView());
            EXPECT_EQ(keptLevelsApart(p), "");
            EXPECT_EQ(kept, freshLevelOf(p.doc.get(), level, wholeView()));
            EXPECT_EQ(apartFromMean(kept, wholeOf(p.doc.get()), coveragesOf(p), level, 2), "");
        }
    }
}

TEST(PageViewLevel, ALevelDrawnAgainRecomposesOnlyWhereTheLevelsChanged)
{
    OnLevelRoad road;
    LevelPage p(kWideWidth, kHeight);
    const PageView::Area all = wholeView(kWideWidth, kHeight);
    PageView view(p.doc.get());
    view.update();
    levelOf(view, 1, all);
    ASSERT_EQ(view.reduced().changed.size(), 1u) << "the first picture is made whole";
    levelOf(view, 1, all);
    EXPECT_TRUE(view.reduced().changed.empty()) << "nothing changed, yet something was composed";
    p.square(p.ink, 10, 10, 6, editedpage::rgba(0, 0, 200, 230));
    view.update();
    const std::vector<uint32_t> kept = levelOf(view, 1, all);
    ASSERT_FALSE(view.reduced().changed.empty());
    for (const PageView::Area& a : view.reduced().changed) {
        // The page of the level the dab is in, and no more.
        EXPECT_LE(a.x, 10);
        EXPECT_LE(a.x + a.width, kLevelPageSide);
        EXPECT_GE(a.y + a.height, kHeight - 16);
    }
    EXPECT_EQ(kept, freshLevelOf(p.doc.get(), 1, all));
}

// A live item given at the level, moved motion by motion: each picture is
// what a fresh view composes of the same state, the folders, modes and
// opacities on the item's way up and over it included.
TEST(PageViewLevel, AMovingLiveItemIsComposedAsAFreshViewComposesIt)
{
    OnLevelRoad road;
    struct Live {
        const char* name;
        epKernel::Instance* LevelPage::*item;
    };
    const Live lives[] = {{"at half opacity in a folder in a mode", &LevelPage::ink},
                          {"in a mode", &LevelPage::glow},
                          {"in a faded folder", &LevelPage::inner},
                          {"a folder in a mode", &LevelPage::shade},
                          {"beneath everything", &LevelPage::ground}};
    const int level = 1;
    for (const Live& l : lives) {
        SCOPED_TRACE(l.name);
        LevelPage p(kWideWidth, kHeight);
        const PageView::Area all = wholeView(kWideWidth, kHeight);
        const LayerGroupItem* live = LayerGroupItem::getLayerGroupItem(p.*(l.item));
        PageView view(p.doc.get());
        view.update();
        std::vector<uint32_t> last;
        for (int motion = 0; motion < 5; ++motion) {
            kr::TempReference<ilSmartImage> out(new ilSmartImage());
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 10; ++x)
                    out->SetPixelExp(8 + 5 * motion + x, 6 + 2 * motion + y, editedpage::rgba(30, 120, 0, 200));
            const std::vector<uint32_t> kept = levelOf(view, level, all, live, out.get());
            EXPECT_EQ(kept, freshLevelOf(p.doc.get(), level, all, live, out.get())) << "motion " << motion;
            last = kept;
            // Where it went and what it left lie in the level's first page.
            if (motion > 0)
                for (const PageView::Area& a : view.reduced().changed)
                    EXPECT_LE(a.x + a.width, kLevelPageSide) << "a motion recomposed more than the pages it touched";
        }
        // Left out: the page without it, which the output given showed.
        const std::vector<uint32_t> without = levelOf(view, level, all, live, nullptr);
        EXPECT_EQ(without, freshLevelOf(p.doc.get(), level, all, live, nullptr));
        EXPECT_NE(without, last) << "the output given was not shown";
    }
}

TEST(PageViewLevel, APartOfThePageInViewIsTheSameAsTheWholeLevelThere)
{
    OnLevelRoad road;
    LevelPage p;
    PageView view(p.doc.get());
    view.update();
    const std::vector<uint32_t> whole = levelOf(view, 1, wholeView());
    PageView::Area part;
    part.x = 64;
    part.y = 32;
    part.width = 100;
    part.height = 60;
    const std::vector<uint32_t> some = levelOf(view, 1, part);
    const PageView::Reduced& r = view.reduced();
    ASSERT_EQ(r.area.x, 64);
    ASSERT_EQ(r.area.width, 100);
    for (int j = 0; j < r.height; ++j)
        for (int i = 0; i < r.width; ++i)
            ASSERT_EQ(some[size_t(j) * size_t(r.width) + size_t(i)],
                      whole[size_t(r.area.y / 2 + j) * size_t(kWidth / 2) + size_t(r.area.x / 2 + i)])
                << i << ", " << j;
}

// What is owed is drawn piece by piece, what lies in view first, and ends
// as the exact page.
TEST(PageViewLevel, RefinementDrawsTheViewFirstAndEndsAsTheWholePage)
{
    OnLevelRoad road;
    LevelPage p;
    PageView view(p.doc.get());
    view.update();
    p.edit([&] { LayerGroupItem::getLayerGroupItem(p.shade)->setBlendMode(4); });
    PageView::Area in;
    in.x = 150;
    in.y = 20;
    in.width = 60;
    in.height = 50;
    // The smallest budget: one piece a call, of whole pages of the view.
    std::vector<PageView::Area> first = view.refine(in, 1e-9);
    ASSERT_FALSE(first.empty());
    for (const PageView::Area& a : first)
        EXPECT_TRUE(a.x < in.x + in.width && in.x < a.x + a.width && a.y < in.y + in.height && in.y < a.y + a.height)
            << a.x << ", " << a.y << " " << a.width << " x " << a.height;
    int calls = 1;
    while (view.owes() && calls < 1000) {
        view.refine(in, 1e-9);
        ++calls;
    }
    EXPECT_FALSE(view.owes());
    EXPECT_EQ(pictureOf(view), wholeOf(p.doc.get()));
    EXPECT_TRUE(view.refine(in, 1e-9).empty()) << "nothing was owed, yet something was drawn";
}

TEST(PageViewLevel, RefinementRunsAfterTheReleaseAndWhenTheHandRests)
{
    struct Case {
        bool down;
        double rested;
        bool due;
    };
    const Case cases[] = {{false, 0.0, true}, {true, 0.0, false}, {true, 79.0, false}, {true, 80.0, true},
                          {true, 500.0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(PageView::refineDue(c.down, c.rested), c.due) << c.down << " " << c.rested;
}

// Opened: the first picture at the level from the layers' outputs alone,
// near the exact page reduced; the exact page once what is owed is drawn.
TEST(PageViewLevel, AnOpenedPageShowsTheLevelFirstAndTheExactPageAtRest)
{
    OnLevelRoad road;
    LevelPage p;
    const std::vector<uint32_t> exact = wholeOf(p.doc.get());
    PageView view(p.doc.get());
    ASSERT_TRUE(view.openAtLevel(wholeView(), 1));
    EXPECT_EQ(apartFromMean(view.reduced().pixels, exact, coveragesOf(p), 1, 2), "");
    EXPECT_TRUE(view.owes());
    while (view.owes())
        view.refine(wholeView(), PageView::kPieceMs);
    EXPECT_EQ(pictureOf(view), exact);
}

} // namespace pageviewlevel
