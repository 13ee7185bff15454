// A folder's composite tree and blend operator on hand-built folders: the
// tree's shape, counts of copies, blends and fills, pixels against pixman's
// OVER and PDF operators, hidden and faint layers, nodes that lose direct
// use, and the rebuild after a change of blend mode.
#include <gtest/gtest.h>

#include <pixman.h>
#include <vector>

#include "AddIns/Illustration/GraphOperators/BlendOperator.h"
#include "AddIns/Illustration/RasterPaint/BlendOptimizer.h"
#include "OperatorTestUtil.h"

using epIllustration::BlendOperator;
using epIllustration::BlendOptimizer;
using epIllustration::CompositeItem;
using epIllustration::CompositeNode;
using epIllustration::CompositorPaintOps;
using epIllustration::Image;
using namespace optest;

namespace comptest {

constexpr int kSide = 96;

// Stands in for a layer: plain fields behind the virtual getters, so a test can change mode,
// opacity or visibility between evaluations. The image pointer is borrowed from the Folder's
// document.
struct TestItem : CompositeItem {
    Image* image = nullptr;
    bool visible = true;
    double opacity = 1.0;
    int32_t mode = 0;
    uint64_t id = 0;
    uint64_t getItemId() const override { return id; }
    bool getVisibility() const override { return visible; }
    double getOpacity() const override { return opacity; }
    int32_t getBlendMode() const override { return mode; }
    Image* getOutputImage() const override { return image; }
};

// Premultiplied layers of different shapes: a band, a disc-ish block and a
// gradient, with partial alpha.
uint32_t layerPixel(int which, int x, int y)
{
    // Alpha sits in the top byte and red in the lowest. premul(200, 250, 40, 10) gives red 196,
    // green 31 and blue 7, so the pixel is 0xC8071FC4. No colour byte exceeds alpha, as
    // premultiplied blending requires.
    auto premul = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
        return a << 24 | (b * a / 255) << 16 | (g * a / 255) << 8 | (r * a / 255);
    };
    switch (which) {
    case 0:
        return (y > 20 && y < 60) ? premul(200, 250, 40, 10) : 0;
    case 1:
        // Here x runs from 31 to 79, so alpha runs from 159 to 207 and fits its byte.
        return (x > 30 && x < 80 && y > 10 && y < 90) ? premul(128 + x, 20, 200, 90) : 0;
    default:
        // This layer is opaque everywhere. With a side of 96 the doubled coordinates reach at most
        // 190, so they need no clamp.
        return premul(255, uint32_t(x * 2), uint32_t(y * 2), 128);
    }
}

// One output image and n layers with ids from 1. The vector is sized once in the constructor,
// because list() hands out pointers into it that an optimizer goes on using; growing it later
// would leave them dangling.
struct Folder {
    ChainDoc d;
    TestCanvas canvas{kSide, kSide};
    std::vector<TestItem> items;  // top first
    Image* out;
    explicit Folder(int n)
    {
        items.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            items[size_t(i)].image = d.image();
            items[size_t(i)].id = uint64_t(i + 1);
        }
        out = d.image();
    }
    // Draws one of the layerPixel shapes into an item's image. Transparent pixels are not written,
    // so the image stays untouched there.
    void paint(int item, int which)
    {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const uint32_t v = layerPixel(which, x, y);
                if (v)
                    smart(items[size_t(item)].image)->SetPixelExp(x, y, v);
            }
    }
    kr::vector<CompositeItem*> list()
    {
        kr::vector<CompositeItem*> l;
        for (TestItem& i : items)
            l.push_back(&i);
        return l;
    }
    // Composites the whole folder into the output's pixels.
    void evaluate(BlendOptimizer& opt, CompositorPaintOps& ops)
    {
        // The pages are built from the whole folder's rectangle and the tiles are then set from
        // those pages, so both arguments of evaluateImage describe the same area.
        ilTileManager tiles(ilTile(0, 0, 0, kSide, kSide, 1));
        ilPageTileManager pages;
        pages.init(tiles);
        tiles.setTiles(pages);
        opt.evaluateImage(smart(out), ops, tiles, pages);
    }
};

// pixman's composite of layers bottom to top, each with its operator.
std::vector<uint32_t> pixmanComposite(const std::vector<std::vector<uint32_t>>& layers, const std::vector<pixman_op_t>& ops)
{
    // The destination starts transparent, so the first OVER simply lays down the bottom layer.
    // Layers are given bottom first here, while a Folder's items are top first, so the expected
    // lists run in the opposite order.
    std::vector<uint32_t> dst(size_t(kSide) * kSide, 0);
    // pixman takes the low byte for blue where layerPixel puts red. That makes no difference,
    // since OVER and MULTIPLY treat the three colour channels alike and independently.
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dst.data(), kSide * 4);
    for (size_t i = 0; i < layers.size(); ++i) {
        // The cast is needed because pixman takes a non-const pointer for any image; a source is
        // only read. The stride is in bytes, hence four per pixel.
        pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide,
                                                     const_cast<uint32_t*>(layers[i].data()), kSide * 4);
        pixman_image_composite32(ops[i], s, nullptr, d, 0, 0, 0, 0, 0, 0, kSide, kSide);
        pixman_image_unref(s);
    }
    pixman_image_unref(d);
    return dst;
}

std::vector<uint32_t> layerPixels(int which)
{
    std::vector<uint32_t> v(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            v[size_t(y) * kSide + x] = layerPixel(which, x, y);
    return v;
}

// Returns the largest difference of any channel, alpha included, over the whole image. Zero means
// the two are identical.
int worstDifference(Image* image, const std::vector<uint32_t>& want)
{
    int worst = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const uint32_t g = pixel(image, x, y), w = want[size_t(y) * kSide + x];
            for (int k = 0; k < 32; k += 8) {
                // Both bytes become int before the subtraction; as unsigned values 3 - 5 would
                // wrap to a huge difference.
                const int diff = int((g >> k) & 0xFF) - int((w >> k) & 0xFF);
                worst = std::max(worst, diff < 0 ? -diff : diff);
            }
        }
    return worst;
}

}  // namespace comptest

using namespace comptest;

TEST(CompositeTree, NormalRunsArePlainChildrenABlendModeSplitsTheFolder)
{
    Folder f(4);
    // The multiply layer needs the result of what lies beneath it, so items 1 to 3 move into an
    // effect node. The root keeps two children, item 0 and the effect; the effected node carries
    // item 1 and has items 2 and 3 as children.
    f.items[1].mode = 2;  // multiply, second from the top
    BlendOptimizer opt;
    opt.rebuild(f.list());
    const CompositeNode* root = opt.getRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getChildren().size(), 2);
    EXPECT_EQ(root->getChildren()[0]->getMode(), CompositeNode::ePlain);
    EXPECT_EQ(root->getChildren()[0]->getItem(), &f.items[0]);
    const CompositeNode* effect = root->getChildren()[1];
    EXPECT_EQ(effect->getMode(), CompositeNode::eEffect);
    ASSERT_EQ(effect->getChildren().size(), 1);
    const CompositeNode* effected = effect->getChildren()[0];
    EXPECT_EQ(effected->getMode(), CompositeNode::eEffected);
    EXPECT_EQ(effected->getItem(), &f.items[1]);
    ASSERT_EQ(effected->getChildren().size(), 2);
    EXPECT_EQ(effected->getChildren()[1]->getItem(), &f.items[3]);

    Folder plain(3);
    // The same optimizer takes another folder, so the root is asked for again instead of using the
    // node pointers from the first tree.
    opt.rebuild(plain.list());
    EXPECT_EQ(opt.getRoot()->getChildren().size(), 3);
    for (const CompositeNode* c : opt.getRoot()->getChildren())
        EXPECT_EQ(c->getMode(), CompositeNode::ePlain);
}

TEST(CompositeTree, BlendModeFactors)
{
    // Modes 2 to 15 share source factor 0 and each has its own destination factor. Any mode
    // outside the table falls back to the pair of mode 0.
    struct Case {
        int mode, src, dst;
    } cases[] = {{0, 1, 7},  {2, 0, 10}, {3, 0, 12}, {4, 0, 21}, {5, 0, 11},  {6, 0, 14},  {7, 0, 23}, {8, 0, 15},
                 {9, 0, 26}, {10, 0, 25}, {11, 0, 17}, {12, 0, 18}, {13, 0, 16}, {14, 0, 31}, {15, 0, 32},
                 // Mode 1 and unknown modes draw as normal.
                 {1, 1, 7},  {16, 1, 7}, {-1, 1, 7}};
    for (const Case& c : cases) {
        CompositorPaintOps::BlendFactor s, d;
        CompositeNode::blendModeFactors(c.mode, s, d);
        EXPECT_EQ(int(s), c.src) << c.mode;
        EXPECT_EQ(int(d), c.dst) << c.mode;
    }
}

TEST(CompositePixels, ThreeNormalLayersMatchPixmanOver)
{
    Folder f(3);
    f.paint(0, 0);
    f.paint(1, 1);
    f.paint(2, 2);
    BlendOptimizer opt;
    opt.rebuild(f.list());
    CompositorPaintOps ops;
    f.evaluate(opt, ops);
    int fills = 0, blends = 0, copies = 0;
    ops.getWork(fills, blends, copies);
    // The bottom layer is copied and the two above are blended onto it. The copy replaces what the
    // output held, so no fill has to clear it first.
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(blends, 2);
    EXPECT_EQ(fills, 0);
    // The leaves used their layers' own pixels.
    for (const CompositeNode* c : opt.getRoot()->getChildren())
        EXPECT_EQ(c->getCacheKind(), CompositeNode::eLayer);
    const std::vector<uint32_t> want = pixmanComposite({layerPixels(2), layerPixels(1), layerPixels(0)},
                                                       {PIXMAN_OP_OVER, PIXMAN_OP_OVER, PIXMAN_OP_OVER});
    // One level of difference is allowed for rounding.
    EXPECT_LE(worstDifference(f.out, want), 1);
}

TEST(CompositePixels, MultiplyLayerMatchesPixmanMultiply)
{
    Folder f(3);
    f.items[1].mode = 2;
    f.paint(0, 0);
    f.paint(1, 1);
    // The bottom is the band, which is empty outside rows 21 to 59 and translucent inside. That is
    // why the source must also go under the multiplied result: where nothing lies beneath, the
    // multiply layer still has to show its own colour.
    f.paint(2, 0);
    BlendOptimizer opt;
    opt.rebuild(f.list());
    CompositorPaintOps ops;
    f.evaluate(opt, ops);
    int fills = 0, blends = 0, copies = 0;
    ops.getWork(fills, blends, copies);
    // Effected: copy of the bottom, multiply, source under; effect: copy;
    // root: copy of the effect, the top over it.
    EXPECT_EQ(copies, 3);
    EXPECT_EQ(blends, 3);
    const std::vector<uint32_t> want = pixmanComposite({layerPixels(0), layerPixels(1), layerPixels(0)},
                                                       {PIXMAN_OP_OVER, PIXMAN_OP_MULTIPLY, PIXMAN_OP_OVER});
    // The multiply takes two blends and the top layer a third, each of which may round, so two
    // levels are allowed.
    EXPECT_LE(worstDifference(f.out, want), 2);
}

TEST(CompositePixels, HiddenBlendModeLayerStillShowsWhatLiesBeneath)
{
    Folder f(2);
    f.items[0].mode = 2;
    // The hidden item heads the effected node that holds the layer beneath it. Skipping the node
    // together with its item would lose that layer as well.
    f.items[0].visible = false;
    f.paint(0, 1);
    f.paint(1, 2);
    BlendOptimizer opt;
    opt.rebuild(f.list());
    CompositorPaintOps ops;
    f.evaluate(opt, ops);
    // Nothing is blended here, so the bottom layer must arrive exactly.
    EXPECT_LE(worstDifference(f.out, layerPixels(2)), 0);
}

TEST(CompositePixels, EmptyFolderFillsOnceFaintLayersAreSkipped)
{
    {
        Folder f(0);
        // The output starts as opaque white, so an evaluation that did nothing would leave old
        // pixels behind. An empty folder has to clear them with its one fill.
        const uint32_t full = 0xFFFFFFFFu;
        smart(f.out)->fillTile3D(0, 0, 0, kSide, kSide, 1, &full, nullptr);
        BlendOptimizer opt;
        opt.rebuild(f.list());
        CompositorPaintOps ops;
        f.evaluate(opt, ops);
        int fills = 0, blends = 0, copies = 0;
        ops.getWork(fills, blends, copies);
        EXPECT_EQ(fills, 1);
        EXPECT_EQ(blends + copies, 0);
        EXPECT_EQ(pixel(f.out, 40, 40), 0u);
    }
    // The two values lie on either side of the limit below which a layer is skipped. Of a full
    // level of 255, 0.002 leaves 0.51, which rounds to 1, while 0.001 leaves 0.255, which rounds
    // to 0.
    for (double opacity : {0.001, 0.002}) {
        Folder f(1);
        f.items[0].opacity = opacity;
        f.paint(0, 2);
        BlendOptimizer opt;
        opt.rebuild(f.list());
        CompositorPaintOps ops;
        f.evaluate(opt, ops);
        EXPECT_EQ(pixel(f.out, 40, 40) != 0, opacity >= 0.002) << opacity;
    }
}

TEST(CompositePixels, UnnamedModeBlendsAsNormal)
{
    Folder f(2);
    // The factor table is checked above for mode 1; here its pixels must also equal a plain OVER.
    f.items[0].mode = 1;
    f.paint(0, 1);
    f.paint(1, 2);  // opaque beneath
    BlendOptimizer opt;
    opt.rebuild(f.list());
    CompositorPaintOps ops;
    f.evaluate(opt, ops);
    const std::vector<uint32_t> want =
        pixmanComposite({layerPixels(2), layerPixels(1)}, {PIXMAN_OP_OVER, PIXMAN_OP_OVER});
    EXPECT_LE(worstDifference(f.out, want), 1);
}

TEST(CompositePixels, NodeThatLosesDirectUseNeverDrawsIntoTheLayer)
{
    Folder f(1);
    f.paint(0, 2);
    BlendOptimizer opt;
    opt.rebuild(f.list());
    CompositorPaintOps first;
    f.evaluate(opt, first);
    ASSERT_EQ(opt.getRoot()->getChildren()[0]->getCacheKind(), CompositeNode::eLayer);
    // This reference keeps the old pixels alive after the layer lets go of them, so they can be
    // checked at the end.
    kr::TempReference<ilWQMImage> old = f.items[0].image->getWQMImage(false);
    // The layer's pixels are replaced by an empty image: no direct use.
    f.items[0].image->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(NullPixel)), false);
    CompositorPaintOps second;
    // There is no rebuild in between, so the same leaf, which used the layer's pixels directly in
    // the first pass, must now change to a buffer of its own. If it went on drawing into the old
    // image, the last check would find pixel (40, 40) changed.
    f.evaluate(opt, second);
    const CompositeNode* leaf = opt.getRoot()->getChildren()[0];
    EXPECT_EQ(leaf->getCacheKind(), CompositeNode::eAllocated);
    EXPECT_NE(leaf->getCacheImage(), static_cast<ilSmartImage*>(old.get()));
    EXPECT_EQ(ilSmartImage::As_ilSmartImage(old.get())->GetPixel(40, 40), layerPixel(2, 40, 40));
}

TEST(BlendOperatorFolder, DamageThenPixelsThroughTheGraphAndRebuildOnRequest)
{
    Folder f(3);
    f.paint(0, 0);
    f.paint(1, 1);
    f.paint(2, 2);
    kr::Reference<BlendOperator> op = BlendOperator::create(f.d.group.get(), 6);
    ASSERT_FALSE(op.isNull());
    // Inputs bottom first; the operator lists them top first.
    for (int i = 2; i >= 0; --i)
        op->pushBackInput(epIllustration::names::roleInputImage(), f.items[size_t(i)].image);
    op->pushBackOutput(epIllustration::names::roleOutputImage(), f.out);
    kr::vector<Image*> inputs;
    op->getInputImages(inputs);
    ASSERT_EQ(inputs.size(), 3);
    EXPECT_EQ(inputs[0], f.items[0].image);
    EXPECT_EQ(inputs[2], f.items[2].image);

    // The tree must exist before evaluate. Damage is then reset on all images, because painting
    // them left damage that would make the whole output redraw and hide what the stroke alone
    // causes.
    op->rebuildOptimizer(f.list());
    for (TestItem& i : f.items)
        i.image->resetDamageTile();
    f.out->resetDamageTile();
    // A 20 by 20 stroke on the middle layer. The output's damage must be the same rectangle,
    // neither grown nor shrunk.
    const ilTileManager stroke(ilTile(30, 30, 0, 20, 20, 1));
    f.items[1].image->addDamageTile(stroke, stroke);
    ASSERT_TRUE(op->evaluate(nullptr));
    EXPECT_TRUE(sameTile(f.out->getExpandedDamageTile().getUnionTile(), ilTile(30, 30, 0, 20, 20, 1)));
    int fills = 0, blends = 0, copies = 0;
    op->getLastWork(fills, blends, copies);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(blends, 2);
    const std::vector<uint32_t> over = pixmanComposite({layerPixels(2), layerPixels(1), layerPixels(0)},
                                                       {PIXMAN_OP_OVER, PIXMAN_OP_OVER, PIXMAN_OP_OVER});
    // Only the damaged tile was drawn.
    const uint32_t got = pixel(f.out, 40, 40), want = over[40 * kSide + 40];
    for (int k = 0; k < 32; k += 8)
        EXPECT_NEAR(double((got >> k) & 0xFF), double((want >> k) & 0xFF), 1.0) << k;
    // (10, 10) lies outside the stroke. The bottom layer is opaque there, so a draw beyond the
    // damage would leave a pixel that is not zero.
    EXPECT_EQ(pixel(f.out, 10, 10), 0u);

    // A blend mode changed by undo: the next pixel step rebuilds first.
    f.items[1].mode = 2;
    op->setNeedRebuildOptimizer(true);
    ASSERT_TRUE(op->evaluate(nullptr));
    // The evaluation clears the request itself, so later steps keep the new tree. The root now has
    // two children where the three normal layers gave three.
    EXPECT_FALSE(op->getNeedRebuildOptimizer());
    ASSERT_EQ(op->getOptimizer().getRoot()->getChildren().size(), 2);
    EXPECT_EQ(op->getOptimizer().getRoot()->getChildren()[1]->getMode(), CompositeNode::eEffect);
}
