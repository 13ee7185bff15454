// End to end on a hand-built folder of three layer chains (proxy, opacity,
// folder blend; the middle layer multiplies): a brush stroke reaches the
// page equal to an offline pixman composite, only damaged tiles are drawn,
// and the proxy's shading tasks give the same pixels on 1 and 8 workers
// of the thread pool.
#include <gtest/gtest.h>

#include <pixman.h>
#include <vector>

#include "AddIns/Illustration/GraphOperators/BlendOperator.h"
#include "AddIns/Illustration/GraphOperators/OpacityOperator.h"
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "AddIns/Illustration/RasterPaint/StrokeEngine.h"
#include "Base/OS/Pool.h"
#include "Base/OS/TaskQueue.h"
#include "Base/Utility/ThreadPool.h"
#include "OperatorTestUtil.h"

namespace pentopage {

using namespace epIllustration;
using namespace optest;

constexpr int kW = 256, kH = 192;

// A minimal item for the blend: visible, at full opacity and with a fixed id. Only the image and
// the blend mode differ between the layers, so opacity and visibility cannot affect the comparison
// with the offline composite.
struct PageItem : CompositeItem {
    Image* image = nullptr;
    int32_t mode = 0;
    uint64_t getItemId() const override { return 1; }
    bool getVisibility() const override { return true; }
    double getOpacity() const override { return 1.0; }
    int32_t getBlendMode() const override { return mode; }
    Image* getOutputImage() const override { return image; }
};

// One layer's path: the proxy reads src and writes mid, the opacity operator reads mid and writes
// out, and the item offers out to the blend.
struct Chain {
    Image* src = nullptr;
    ProxyOperator* proxy = nullptr;
    Image* mid = nullptr;
    OpacityOperator* opacity = nullptr;
    Image* out = nullptr;
    PageItem item;
};

// Makes a premultiplied word with alpha in the top byte and red in the lowest; scaling by a / 255
// keeps each colour at or below alpha. Layer 2, the bottom one, is opaque, and layer 0 is empty
// left of x = 60 and right of x = 200. Layer 0 at (100, 50) has alpha 120 + 50 = 170, red 44 x 170
// / 255 = 29, and green and blue 66, so the word is 0xAA42421D.
uint32_t layerWord(int layer, int x, int y)
{
    const uint32_t a = layer == 2 ? 255u : uint32_t(120 + (x + y) % 100);
    const uint32_t r = uint32_t((x * (layer + 3)) % 256) * a / 255, g = uint32_t((y * 2 + layer * 40) % 256) * a / 255,
                   b = uint32_t((x + y * layer) % 256) * a / 255;
    if (layer == 0 && (x < 60 || x > 200))
        return 0;
    return a << 24 | b << 16 | g << 8 | r;
}

struct Page {
    ChainDoc d;
    // Declared after the document, so the canvas size is in place before the constructor body
    // builds any operator, and the earlier lookup is put back before the document goes.
    TestCanvas canvas{kW, kH};
    Chain chains[3];  // top first
    BlendOperator* blend = nullptr;
    Image* page = nullptr;
    double zoom;
    explicit Page(double z) : zoom(z)
    {
        for (int i = 0; i < 3; ++i) {
            Chain& c = chains[i];
            c.src = d.image();
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if (uint32_t v = layerWord(i, x, y))
                        smart(c.src)->SetPixelExp(x, y, v);
            c.mid = d.image();
            c.out = d.image();
            c.proxy = ProxyOperator::create(d.group.get(), 6).get();
            d.wire(c.proxy, c.src, c.mid);
            c.opacity = OpacityOperator::create(d.group.get(), 6).get();
            d.wire(c.opacity, c.mid, c.out);
            c.item.image = c.out;
            // Only the middle chain gets another mode. It must agree with offline(), which
            // multiplies the same index.
            c.item.mode = i == 1 ? 2 : 0;
        }
        page = d.image();
        blend = BlendOperator::create(d.group.get(), 6).get();
        // Inputs are pushed bottom layer first, while the items below are listed top first. The
        // two orders run opposite ways, so a change to one must not be copied to the other.
        for (int i = 2; i >= 0; --i)
            blend->pushBackInput(names::roleInputImage(), chains[i].out);
        blend->pushBackOutput(names::roleOutputImage(), page);
        kr::vector<CompositeItem*> items;
        // The blend is handed pointers to items that live inside this Page, so the Page must stay
        // where it is and outlive the blend's use of them.
        for (Chain& c : chains)
            items.push_back(&c.item);
        blend->rebuildOptimizer(items);
        // The output rectangle is in zoomed pixels: at zoom 0.5 it is 128 x 96.
        blend->setOutputImageRectAndZoomFactor(IntRect(0, 0, int(kW * zoom), int(kH * zoom)), zoom);
        // Draws the whole page once and drops the damage, so that the next frame has only the
        // stroke to deal with.
        frame();
    }
    // One evaluation of every operator in dependency order, then the damage
    // of the frame is dropped.
    void frame()
    {
        for (Chain& c : chains) {
            EXPECT_TRUE(c.proxy->evaluate(nullptr));
            EXPECT_TRUE(c.opacity->evaluate(nullptr));
        }
        EXPECT_TRUE(blend->evaluate(nullptr));
        // Damage left over would make the next frame redraw old areas as well, and the marker in
        // the first test would then be overwritten. Anyone who needs the damage has to read it
        // before calling frame().
        page->resetDamageTile();
        for (Chain& c : chains) {
            c.src->resetDamageTile();
            c.out->resetDamageTile();
            c.mid->resetDamageTile();
        }
    }
    void stroke(Image* layer)
    {
        kr::Reference<StrokeEngine> engine = StrokeEngine::create();
        engine->setPaintImage(layer);
        kr::Reference<BrushParams> b = BrushParams::create();
        const double r[2] = {9, 9}, o[2] = {1, 1};
        b->setRadius(r);
        b->setOpacity(o);
        b->setAspect(1);
        b->setSpacingBias(0.2);
        b->setBrushMode(BrushParams::eShapeAndTexture);
        engine->setBrushParams(b, true);
        engine->setBrushColor(PaintColor(0.9f, 0.2f, 0.1f, 1.0f));
        engine->setRenderMode(StrokeEngine::eRenderNone);
        engine->startStroke(nullptr);
        // The stroke runs in 21 points from (70, 60) to (150, 100), well away from the marker at
        // (230, 170).
        for (int i = 0; i <= 20; ++i)
            engine->addStrokePoint(SamplePoint(krLinear::Point2(70 + 4 * i, 60 + 2 * i), 1, 0));
        engine->renderStroke();
        engine->endStroke();
    }
    std::vector<uint32_t> pagePixels()
    {
        const int w = int(kW * zoom), h = int(kH * zoom);
        std::vector<uint32_t> v(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[size_t(y) * w + x] = pixel(page, x, y);
        return v;
    }
};

// The layers' own pixels composited by pixman, bottom to top.
std::vector<uint32_t> offline(Page& p)
{
    std::vector<uint32_t> dst(size_t(kW) * kH, 0);
    // Pixman draws straight into the vector's memory, so the vector must not be resized before the
    // image is released. The format names red and blue the other way round from layerWord, which
    // does no harm because both operators treat the colour channels alike and alpha is in the top
    // byte either way.
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dst.data(), kW * 4);
    for (int i = 2; i >= 0; --i) {
        // Reads the source images directly, bypassing all the operators, so strokes painted since
        // the last frame are included. The result has the size of the unscaled canvas and can be
        // compared only with a page at zoom 1.
        std::vector<uint32_t> src(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                src[size_t(y) * kW + x] = pixel(p.chains[i].src, x, y);
        pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, src.data(), kW * 4);
        pixman_image_composite32(i == 1 ? PIXMAN_OP_MULTIPLY : PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0,
                                 kW, kH);
        pixman_image_unref(s);
    }
    pixman_image_unref(d);
    return dst;
}

// Gives the largest difference in any single channel; 0x10 against 0x13 gives 3. The loop runs
// over the first vector, so the second must be at least as long.
int worst(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int w = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 32; k += 8) {
            const int d = int((a[i] >> k) & 0xFF) - int((b[i] >> k) & 0xFF);
            w = std::max(w, d < 0 ? -d : d);
        }
    return w;
}

TEST(PenToPage, StrokeInAFolderEqualsTheOfflineComposite)
{
    Page p(1.0);
    EXPECT_LE(worst(p.pagePixels(), offline(p)), 2);
    // Far from the stroke: a marker that only a redraw would overwrite.
    smart(p.page)->SetPixelExp(230, 170, 0x12345678u);
    p.stroke(p.chains[1].src);
    ASSERT_TRUE(p.chains[1].src->isDamaged());
    // Read before frame(), which resets the damage of this image.
    const ilTile strokeArea = p.chains[1].src->getExpandedDamageTile().getUnionTile();
    p.frame();
    std::vector<uint32_t> got = p.pagePixels(), want = offline(p);
    // The marker is still there, so its part of the page was not drawn again. It is then replaced
    // by the expected value so that the other pixels can be compared.
    EXPECT_EQ(got[size_t(170) * kW + 230], 0x12345678u);
    got[size_t(170) * kW + 230] = want[size_t(170) * kW + 230];
    EXPECT_LE(worst(got, want), 2);
    // Confirms the premise of the marker: the damaged area ends to the left of it.
    EXPECT_LT(strokeArea.x + strokeArea.nx, 230);
}

// Runs on the thread pool: the proxy's reduction shades its triangles as
// tasks of the task queue.
TEST(PenToPage, OneAndEightWorkersGiveTheSamePixels)
{
    std::vector<uint32_t> single, parallel;
    {
        Page p(0.5);
        p.stroke(p.chains[0].src);
        p.frame();
        single = p.pagePixels();
    }
    {
        // The pool and the queue are locals installed for the whole program. The inner block
        // destroys the Page first, then both are uninstalled, and only then do they go out of
        // scope, so nothing is left pointing at a dead pool or queue.
        krThread::Pool pool(8);
        krUtil::ThreadPool::install(&pool);
        krThread::TaskQueue queue;
        krUtil::ThreadedTaskQueue::install(&queue);
        {
            Page p(0.5);
            p.stroke(p.chains[0].src);
            p.frame();
            parallel = p.pagePixels();
        }
        krUtil::ThreadedTaskQueue::install(nullptr);
        krUtil::ThreadPool::install(nullptr);
    }
    ASSERT_EQ(single.size(), parallel.size());
    // No tolerance here: splitting the work into tasks must not change a single channel.
    EXPECT_EQ(worst(single, parallel), 0);
    int painted = 0;
    for (uint32_t v : single)
        painted += v != 0;
    // Two empty pages would also be equal, so a good part of the 128 x 96 = 12288 pixels has to be
    // painted.
    EXPECT_GT(painted, 1000);
}

}  // namespace pentopage
