// A luminance mask over a layer in a folder: the composite tree gives the
// pixels the painter gives laying the mask straight over the layer, and a
// mask that lets everything through leaves the layer exactly as it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "AddIns/Illustration/RasterPaint/BlendOptimizer.h"
#include "AddIns/Illustration/RasterPaint/CompositorPaintOps.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "StrokeEngineTestUtil.h"

using epIllustration::BlendOptimizer;
using epIllustration::CompositeItem;
using epIllustration::CompositeNode;
using epIllustration::CompositorPaintOps;
using epIllustration::Image;

namespace maskcomp {

constexpr int kSide = 64;
// The mask covers part of the layer, over a page's edge: outside it the
// layer shows as it is whatever the mode.
constexpr int kMaskX0 = 8, kMaskY0 = 4, kMaskX1 = 48, kMaskY1 = 40;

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

// The layer inked over the whole canvas; the mask of one colour over its
// box, held in the mask's bounds even where the colour is transparent.
struct MaskedFolder {
    dmtest::UndoDoc d;
    kr::Reference<Image> ink, mask, out;
    Item maskItem, inkItem;
    const ilTile box{kMaskX0, kMaskY0, 0, kMaskX1 - kMaskX0, kMaskY1 - kMaskY0, 1};
    MaskedFolder(int32_t mode, uint32_t inkWord, uint32_t maskWord)
        : ink(setest::solidImage(d.group.get(), 0)), mask(setest::solidImage(d.group.get(), 0)),
          out(setest::solidImage(d.group.get(), 0))
    {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                pixelsOf(ink.get())->SetPixelExp(x, y, inkWord);
        for (int y = kMaskY0; y < kMaskY1; ++y)
            for (int x = kMaskX0; x < kMaskX1; ++x)
                pixelsOf(mask.get())->SetPixelExp(x, y, maskWord);
        pixelsOf(mask.get())->AddToBounds_(box);
        maskItem.image = mask.get();
        maskItem.mode = mode;
        maskItem.id = 1;
        inkItem.image = ink.get();
        inkItem.id = 2;
    }
    bool maskBoundsAreItsBox()
    {
        const ilTile b = pixelsOf(mask.get())->getBounds();
        return b.x == box.x && b.y == box.y && b.nx == box.nx && b.ny == box.ny;
    }
    // Through the folder's composite tree.
    std::vector<uint32_t> composited()
    {
        BlendOptimizer opt;
        opt.rebuild(kr::vector<CompositeItem*>{&maskItem, &inkItem});
        ilTileManager tiles(ilTile(0, 0, 0, kSide, kSide, 1));
        ilPageTileManager pages;
        pages.init(tiles);
        tiles.setTiles(pages);
        CompositorPaintOps ops;
        opt.evaluateImage(pixelsOf(out.get()), ops, tiles, pages);
        ops.run();
        return words(pixelsOf(out.get()));
    }
    // The layer copied, the mask laid over it with its mode's factors over
    // the mask's bounds, as the tree lays it.
    std::vector<uint32_t> painted()
    {
        kr::TempReference<ilSmartImage> target(new ilSmartImage());
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(target.get()), 1));
        painter->blend_func(BlendState::BlendOne, BlendState::BlendZero);
        painter->rect_copy(0, 0, kSide, kSide, kr::TempReference<ilImage>(pixelsOf(ink.get())), 0, 0, nullptr,
                           1.0f, 1.0f);
        CompositorPaintOps::BlendFactor src, dst;
        CompositeNode::blendModeFactors(maskItem.mode, src, dst);
        painter->blend_func(src, dst);
        const ilTile b = box;
        painter->rect_copy(b.x, b.y, b.nx, b.ny, kr::TempReference<ilImage>(pixelsOf(mask.get())), b.x, b.y,
                           nullptr, 1.0f, 1.0f);
        painter = nullptr;
        return words(target.get());
    }
    static std::vector<uint32_t> words(ilSmartImage* image)
    {
        std::vector<uint32_t> v;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                v.push_back(image->GetPixel(x, y));
        return v;
    }
};

// Pixels that differ, and the first of them.
struct Difference {
    int count = 0;
    uint32_t got = 0, want = 0;
};
Difference compare(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want)
{
    Difference d;
    for (size_t i = 0; i < got.size() && i < want.size(); ++i)
        if (got[i] != want[i] && d.count++ == 0) {
            d.got = got[i];
            d.want = want[i];
        }
    if (got.size() != want.size())
        d.count = -1;
    return d;
}

}  // namespace maskcomp

using namespace maskcomp;

TEST(LuminanceMaskComposite, TreeMatchesThePainterAndAClearMaskChangesNothing)
{
    struct Case {
        const char* what;
        int32_t mode;
        uint32_t mask;
        bool clear;
    };
    const Case cases[] = {
        {"transparent", 14, 0x00000000u, true},
        {"opaque white", 14, 0xFFFFFFFFu, true},
        {"opaque black", 14, 0xFF000000u, false},
        {"opaque grey", 14, 0xFF808080u, false},
        {"half-transparent black", 14, 0x80000000u, false},
        {"inverse, opaque black", 15, 0xFF000000u, true},
        {"inverse, opaque white", 15, 0xFFFFFFFFu, false},
        {"inverse, transparent", 15, 0x00000000u, false},
        {"inverse, opaque grey", 15, 0xFF808080u, false},
    };
    // Opaque inks of several colours, a partly transparent one and white.
    const uint32_t inks[] = {0xFFC82CF4u, 0xFF204080u, 0x80402010u, 0xFFFFFFFFu};
    for (const Case& c : cases)
        for (uint32_t ink : inks) {
            SCOPED_TRACE(testing::Message() << c.what << " over " << std::hex << ink);
            MaskedFolder f(c.mode, ink, c.mask);
            ASSERT_TRUE(f.maskBoundsAreItsBox());
            const std::vector<uint32_t> tree = f.composited(), plain = f.painted();
            const Difference roads = compare(tree, plain);
            EXPECT_EQ(roads.count, 0) << std::hex << "tree " << roads.got << ", painter " << roads.want;
            if (!c.clear)
                continue;
            const Difference identity = compare(tree, std::vector<uint32_t>(tree.size(), ink));
            EXPECT_EQ(identity.count, 0) << std::hex << "got " << identity.got;
        }
}
