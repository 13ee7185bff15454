// A layer blended by a mode over a layer beneath, composited again over
// part of the canvas, as damage asks: every pixel comes out as the whole
// composite gives it, however the area is cut into pieces and whatever
// was blended before in the same pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AddIns/Illustration/RasterPaint/BlendOptimizer.h"
#include "AddIns/Illustration/RasterPaint/CompositorPaintOps.h"
#include "StrokeEngineTestUtil.h"

using epIllustration::BlendOptimizer;
using epIllustration::CompositeItem;
using epIllustration::CompositorPaintOps;
using epIllustration::Image;

namespace moderound {

// Wider than a page, so that the whole canvas comes in more than one piece.
constexpr int kWidth = 160, kHeight = 100;

struct Item : CompositeItem {
    Image* image = nullptr;
    int32_t mode = 0;
    uint64_t id = 0;
    uint64_t getItemId() const override { return id; }
    bool getVisibility() const override { return true; }
    double getOpacity() const override { return 1.0; }
    int32_t getBlendMode() const override { return mode; }
    Image* getOutputImage() const override { return image; }
};

ilSmartImage* pixelsOf(Image* image) { return setest::smart(image->getWQMImage(false).get()); }

// A premultiplied pixel of the given alpha, its colour from the position.
uint32_t patternPixel(int x, int y, uint32_t alpha, uint32_t salt)
{
    const uint32_t r = (uint32_t(x * 7 + y * 3) + salt) % (alpha + 1);
    const uint32_t g = (uint32_t(x * 5 + y * 11) + salt * 3) % (alpha + 1);
    const uint32_t b = (uint32_t(x * 13 + y) + salt * 7) % (alpha + 1);
    return alpha << 24 | b << 16 | g << 8 | r;
}

// Beneath, a faint ink fading to nothing and a solid band (a soft stroke's
// edge and its middle); above, an opaque layer and a half-covered one, in
// the mode of the case.
struct ModeOverInk {
    dmtest::UndoDoc d;
    kr::Reference<Image> ink, top, out;
    Item inkItem, topItem;
    explicit ModeOverInk(int32_t mode)
        : ink(setest::solidImage(d.group.get(), 0)), top(setest::solidImage(d.group.get(), 0)),
          out(setest::solidImage(d.group.get(), 0))
    {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t faint = uint32_t((x + y) % 12);
                pixelsOf(ink.get())->SetPixelExp(x, y, patternPixel(x, y, y > 60 ? 255u : faint, 1));
                pixelsOf(top.get())->SetPixelExp(x, y, patternPixel(x, y, x < 90 ? 255u : 128u, 5));
            }
        inkItem.image = ink.get();
        inkItem.id = 1;
        topItem.image = top.get();
        topItem.mode = mode;
        topItem.id = 2;
        opt.rebuild(kr::vector<CompositeItem*>{&topItem, &inkItem});
    }
    // The tree's composite over the pieces, into the kept output.
    void evaluate(const std::vector<ilTile>& pieces)
    {
        ilTileManager tiles;
        for (const ilTile& t : pieces)
            tiles.appendTile(t);
        ilPageTileManager pages;
        pages.init(tiles);
        tiles.setTiles(pages);
        CompositorPaintOps ops;
        opt.evaluateImage(pixelsOf(out.get()), ops, tiles, pages);
        ops.run();
    }
    std::vector<uint32_t> words()
    {
        std::vector<uint32_t> v;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                v.push_back(pixelsOf(out.get())->GetPixel(x, y));
        return v;
    }
    BlendOptimizer opt;
};

// How many pixels differ, and the first of them.
std::string moderoundApart(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want)
{
    int count = 0;
    char first[96] = "";
    for (size_t i = 0; i < got.size() && i < want.size(); ++i)
        if (got[i] != want[i] && count++ == 0)
            std::snprintf(first, sizeof first, " first at (%d, %d): %08x, whole %08x", int(i % kWidth),
                          int(i / kWidth), got[i], want[i]);
    return count ? std::to_string(count) + " pixels differ;" + first : std::string();
}

}  // namespace moderound

using namespace moderound;

TEST(ModeComposite, PartsDrawnAgainGiveTheWholeCompositesPixels)
{
    const ilTile whole(0, 0, 0, kWidth, kHeight, 1);
    // Pieces of damage as strokes leave them: within a page, across the
    // page's edge, a single column, two apart in one pass.
    const std::vector<std::vector<ilTile>> passes = {
        {ilTile(20, 40, 0, 76, 32, 1)},
        {ilTile(120, 10, 0, 30, 80, 1)},
        {ilTile(127, 0, 0, 1, kHeight, 1)},
        {ilTile(3, 5, 0, 9, 9, 1), ilTile(20, 30, 0, 50, 40, 1)},
        {ilTile(140, 70, 0, 15, 20, 1), ilTile(100, 2, 0, 50, 50, 1)},
    };
    // Every mode the tree draws with factors of its own.
    for (int32_t mode = 2; mode <= 15; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        ModeOverInk once(mode);
        once.evaluate({whole});
        const std::vector<uint32_t> want = once.words();
        ModeOverInk again(mode);
        again.evaluate({whole});
        for (const std::vector<ilTile>& pass : passes) {
            again.evaluate(pass);
            EXPECT_EQ(moderoundApart(again.words(), want), "") << "after the pass at " << pass[0].x << ", "
                                                                << pass[0].y;
        }
        // The whole composite again over what the passes left: the same.
        again.evaluate({whole});
        EXPECT_EQ(moderoundApart(again.words(), want), "");
    }
}

namespace moderound {

// Beneath, the ink and a layer in a mode over it (a node of their own);
// above, a plain layer and the one painted on.
struct PaintedOverMode : ModeOverInk {
    kr::Reference<Image> middle, painted;
    Item middleItem, paintedItem;
    PaintedOverMode() : ModeOverInk(2), middle(setest::solidImage(d.group.get(), 0)), painted(setest::solidImage(d.group.get(), 0))
    {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixelsOf(middle.get())->SetPixelExp(x, y, patternPixel(x, y, (x / 8 + y / 8) % 2 ? 90u : 0u, 9));
        middleItem.image = middle.get();
        middleItem.id = 3;
        paintedItem.image = painted.get();
        paintedItem.id = 4;
        opt.rebuild(kr::vector<CompositeItem*>{&paintedItem, &middleItem, &topItem, &inkItem});
    }
    // A square dab on the painted layer with its damage, drawn as the view
    // draws it: over the dab alone.
    void dab(int x, int y, int w)
    {
        for (int j = 0; j < w; ++j)
            for (int i = 0; i < w; ++i)
                pixelsOf(painted.get())->SetPixelExp(x + i, y + j, patternPixel(x + i, y + j, 200u, 3));
        const ilTileManager damage(ilTile(x, y, 0, w, w, 1));
        painted->addDamageTile(damage, damage);
        evaluate({ilTile(x, y, 0, w, w, 1)});
        painted->resetDamageTile();
    }
    // The whole composite of the layers as they are, by a tree of its own,
    // into the image.
    void wholeInto(Image* to)
    {
        BlendOptimizer fresh;
        fresh.rebuild(kr::vector<CompositeItem*>{&paintedItem, &middleItem, &topItem, &inkItem});
        ilTileManager tiles(ilTile(0, 0, 0, kWidth, kHeight, 1));
        ilPageTileManager pages;
        pages.init(tiles);
        tiles.setTiles(pages);
        CompositorPaintOps ops;
        fresh.evaluateImage(pixelsOf(to), ops, tiles, pages);
        ops.run();
    }
    std::vector<uint32_t> whole()
    {
        kr::Reference<Image> to = setest::solidImage(d.group.get(), 0);
        wholeInto(to.get());
        std::vector<uint32_t> v;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                v.push_back(pixelsOf(to.get())->GetPixel(x, y));
        return v;
    }
};

}  // namespace moderound

// A tree made afresh draws its mode's node only where damage asks; the
// composite kept under the painted layer is made over a whole page, so
// that node is drawn over the page first. Dabs far apart and then between
// them, all on one page, each give the whole composite's pixels.
TEST(ModeComposite, DabsOverAFreshTreeGiveTheWholeCompositesPixelsUnderAModeBelow)
{
    PaintedOverMode p;
    // What the view showed before the tree was made again.
    p.wholeInto(p.out.get());
    const int dabs[][2] = {{70, 70}, {20, 20}, {70, 20}, {20, 70}, {45, 45}};
    for (const auto& at : dabs) {
        p.dab(at[0], at[1], 10);
        EXPECT_EQ(moderoundApart(p.words(), p.whole()), "") << "after the dab at " << at[0] << ", " << at[1];
    }
}
