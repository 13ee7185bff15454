// The proxy: whole-canvas input, damage snapped to the grid and cut to the
// view, one-to-one copies at zoom 1, reduction against OpenCV's area
// resize, magnification, strips, and the type it registers under.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "OperatorTestUtil.h"
#include "RasterEngine/PagedImages/ilKRTiledImage.h"

using epIllustration::Image;
using epIllustration::IntRect;
using epIllustration::ProxyOperator;
using namespace optest;

namespace proxytest {

// Counts the pieces it scales.
class CountingProxy : public ProxyOperator {
public:
    // Starts at 0 with each new proxy and isn't set back between evaluations, so a test that
    // compares it builds its own chain.
    int pieces = 0;
    // Counts the call, then hands it to the base class unchanged, so the pixels are those the
    // plain proxy would give.
    kr::TempReference<ilKRTiledImage> scaleImageTileDown(ilWQMImage* input, const ilTile& p, const ilTile& q) override
    {
        ++pieces;
        return ProxyOperator::scaleImageTileDown(input, p, q);
    }
};

// One source image, one proxy and one output image in a document of their own. The raw pointers
// are not owning: they hold only while the chain lives.
struct ProxyChain {
    ChainDoc d;
    TestCanvas canvas;
    Image* src;
    Image* out;
    ProxyOperator* proxy;
    ProxyChain(int w, int h, bool counting = false) : canvas(w, h)
    {
        // Both images must exist before wire() joins them to the proxy at the end of the
        // constructor.
        src = d.image();
        out = d.image();
        if (counting)
            proxy = d.add(kr::Reference<ProxyOperator>(new CountingProxy()));
        else
            proxy = ProxyOperator::create(d.group.get(), 6).get();
        d.wire(proxy, src, out);
    }
    // Sets the part shown, in output pixels at the given zoom, and then empties the damage of both
    // images. The reset has to come last, because a changed view itself damages the input; after
    // it, the only damage is what a test adds.
    void view(const IntRect& r, double zoom)
    {
        proxy->setOutputImageRectAndZoomFactor(r, zoom);
        src->resetDamageTile();
        out->resetDamageTile();
    }
    void damage(const ilTile& t)
    {
        const ilTileManager m(t);
        src->addDamageTile(m, m);
    }
};

// Gives neighbouring pixels different words, so a copy shifted by one pixel shows up. The bytes
// wrap at 256: x = 37 gives 259, kept as 3. For example pattern(20, 10) has 140, 50 and 30 below
// the alpha, which is 0xFF8C321E.
uint32_t pattern(int x, int y) { return 0xFF000000u | uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 | uint32_t((x + y) & 0xFF); }

void paintPattern(Image* image, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            smart(image)->SetPixelExp(x, y, pattern(x, y));
}

}  // namespace proxytest

using namespace proxytest;

TEST(ProxyType, LayerProcessingOperatorRegisteredUnderTheIllustrationOperator)
{
    ProxyChain c(100, 100);
    EXPECT_NE(epIllustration::LayerProcessingOperator::getAsLayerProcessingOperator(c.proxy), nullptr);
    EXPECT_EQ(ProxyOperator::getAsProxyOperator(c.proxy), c.proxy);
    ASSERT_NE(ProxyOperator::type().getBaseType(), nullptr);
    EXPECT_EQ(ProxyOperator::type().getBaseType(), &epIllustration::IllustrationOperator::type());
    // With no group to live in, create hands back an empty reference.
    EXPECT_TRUE(ProxyOperator::create(nullptr, 0).isNull());
}

TEST(ProxyDamage, SnapsToTheGridAndKeepsTheViewedPart)
{
    ProxyChain c(100, 100);
    c.view(IntRect(0, 0, 100, 100), 1.0);
    // The input rectangle is the whole canvas, damaged whole when it changed.
    EXPECT_TRUE(epIllustration::sameImageRect(c.proxy->getInputImageRect(), IntRect(0, 0, 100, 100)));
    // The area spans 3 to 7 both ways and grows outward to 0 to 10. With the view at the origin
    // and zoom 1, the output damage is the same tile.
    c.damage(ilTile(3, 3, 0, 4, 4, 1));
    c.proxy->computeTile(c.src, c.out);
    ASSERT_EQ(c.proxy->getDamagePairs().size(), 1);
    EXPECT_TRUE(sameTile(c.proxy->getDamagePairs()[0].first, ilTile(0, 0, 0, 10, 10, 1)));
    const ilTile u = c.out->getExpandedDamageTile().getUnionTile();
    EXPECT_TRUE(sameTile(u, ilTile(0, 0, 0, 10, 10, 1))) << u.x << " " << u.y << " " << u.z << " " << u.nx << " " << u.ny << " " << u.nz;

    // A view of part of the canvas: damage outside it adds nothing; inside
    // it becomes output pixels.
    c.view(IntRect(50, 50, 20, 20), 1.0);
    // This spans 10 to 15, and stays clear of the view's 50 to 70 even once snapped.
    c.damage(ilTile(10, 10, 0, 5, 5, 1));
    c.proxy->computeTile(c.src, c.out);
    EXPECT_TRUE(c.proxy->getDamagePairs().empty());
    EXPECT_TRUE(c.out->getExpandedDamageTile().isEmpty());
    // From 55 to 85 the area snaps to 50 to 90, and the view cuts it to 50 to 70. Less the view's
    // corner at 50, that is output 0 to 20.
    c.damage(ilTile(55, 55, 0, 30, 30, 1));
    c.proxy->computeTile(c.src, c.out);
    ASSERT_EQ(c.proxy->getDamagePairs().size(), 1);
    EXPECT_TRUE(sameTile(c.proxy->getDamagePairs()[0].first, ilTile(50, 50, 0, 20, 20, 1)));
    EXPECT_TRUE(sameTile(c.proxy->getDamagePairs()[0].second, ilTile(0, 0, 0, 20, 20, 1)));
    EXPECT_TRUE(sameTile(c.out->getViewableDamageTile().getUnionTile(), ilTile(0, 0, 0, 20, 20, 1)));
}

// At zoom 0.02 the first damaged area shrinks to nothing: each area keeps
// its own output area rather than taking the next one's place.
TEST(ProxyDamage, EachInputAreaKeepsItsOutputArea)
{
    ProxyChain c(200, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            smart(c.src)->SetPixelExp(x, y, x < 100 ? 0xFF0000FFu : 0xFFFF0000u);
    // Four output pixels at 0.02 span 200 input pixels, so the view takes in the whole canvas.
    c.view(IntRect(0, 0, 4, 4), 0.02);
    // Ten input pixels come to 0.2 of an output pixel, which leaves no width.
    c.damage(ilTile(0, 0, 0, 10, 10, 1));
    // 150 * 0.02 = 3 and 50 * 0.02 = 1, hence the single output pixel at (3, 3). It lies in the
    // half painted 0xFFFF0000.
    c.damage(ilTile(150, 150, 0, 50, 50, 1));
    c.proxy->computeTile(c.src, c.out);
    ASSERT_EQ(c.proxy->getDamagePairs().size(), 2);
    EXPECT_EQ(c.proxy->getDamagePairs()[0].second.nx, 0);
    EXPECT_TRUE(sameTile(c.proxy->getDamagePairs()[1].second, ilTile(3, 3, 0, 1, 1, 1)));
    // computeTile comes first, as it finds the pairs of areas checked above; compute then paints.
    c.proxy->compute(c.src, c.out);
    EXPECT_EQ(pixel(c.out, 3, 3), 0xFFFF0000u);
}

TEST(ProxyPixels, ZoomOneCopiesExactly)
{
    ProxyChain c(120, 90);
    paintPattern(c.src, 120, 90);
    // Output pixel (0, 0) is input pixel (20, 10), the offset added back in the comparison below.
    c.view(IntRect(20, 10, 60, 50), 1.0);
    c.damage(ilTile(0, 0, 0, 120, 90, 1));
    EXPECT_TRUE(c.proxy->evaluate(nullptr));
    int wrong = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x)
            wrong += pixel(c.out, x, y) != pattern(x + 20, y + 10);
    EXPECT_EQ(wrong, 0);
}

// OpenCV's area reduction averages each 2 x 2 block; the proxy's bilinear
// sample halfway between texels weighs them 129 and 127 of 256 with two
// truncations, so channels may differ by up to 2.
TEST(ProxyPixels, HalvingMatchesOpenCVAreaResize)
{
    const int w = 200, h = 160;
    ProxyChain c(w, h);
    paintPattern(c.src, w, h);
    c.view(IntRect(0, 0, w / 2, h / 2), 0.5);
    c.damage(ilTile(0, 0, 0, w, h, 1));
    EXPECT_TRUE(c.proxy->evaluate(nullptr));
    // Four 8-bit channels fill one 32-bit word, so whole pixels can be stored as uint32_t while
    // OpenCV still averages byte by byte.
    cv::Mat src(h, w, CV_8UC4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            src.at<uint32_t>(y, x) = pattern(x, y);
    cv::Mat ref;
    cv::resize(src, ref, cv::Size(w / 2, h / 2), 0, 0, cv::INTER_AREA);
    int worst = 0;
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            const uint32_t got = pixel(c.out, x, y), want = ref.at<uint32_t>(y, x);
            // Takes the four bytes one at a time, alpha included, since a difference of whole
            // words would mix a borrow from one channel into the next.
            for (int k = 0; k < 32; k += 8) {
                const int d = int((got >> k) & 0xFF) - int((want >> k) & 0xFF);
                worst = std::max(worst, d < 0 ? -d : d);
            }
        }
    EXPECT_LE(worst, 2);
}

TEST(ProxyPixels, AboveZoomOneTheImageIsMagnified)
{
    ProxyChain c(50, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            smart(c.src)->SetPixelExp(x, y, x < 25 ? 0xFF336699u : 0xFF993366u);
    // The colour edge at input x = 25 falls at output x = 50. The pixels read below lie far from
    // it, so blending across the edge can't touch them.
    c.view(IntRect(0, 0, 100, 100), 2.0);
    c.damage(ilTile(0, 0, 0, 50, 50, 1));
    EXPECT_TRUE(c.proxy->evaluate(nullptr));
    EXPECT_EQ(pixel(c.out, 10, 10), 0xFF336699u);
    EXPECT_EQ(pixel(c.out, 90, 90), 0xFF993366u);
    // Input (47, 5): right of the edge but near the top, so the colours are seen to split along x
    // and not along y.
    EXPECT_EQ(pixel(c.out, 95, 10), 0xFF993366u);
}

TEST(ProxyPixels, LargeAreasGoInStripsOfAtLeastOneRow)
{
    {
        // 2000 x 2001 input pixels: more than the one-piece limit.
        ProxyChain c(2000, 2001, true);
        // 2000 * 2001 is 4,002,000 input pixels, while the 4,000,000 of the next block still go in
        // one piece.
        c.view(IntRect(0, 0, 1000, 1001), 0.5);
        c.damage(ilTile(0, 0, 0, 2000, 2001, 1));
        c.proxy->evaluate(nullptr);
        // The cast holds only for a chain made with counting set to true.
        EXPECT_GT(static_cast<CountingProxy*>(c.proxy)->pieces, 1);
    }
    {
        ProxyChain c(2000, 2000, true);
        c.view(IntRect(0, 0, 1000, 1000), 0.5);
        c.damage(ilTile(0, 0, 0, 2000, 2000, 1));
        c.proxy->evaluate(nullptr);
        EXPECT_EQ(static_cast<CountingProxy*>(c.proxy)->pieces, 1);
    }
    {
        // A reduction beyond 1/400 would give strips of no rows at all.
        ProxyChain c(2100, 2100, true);
        const uint32_t grey = 0xFF204060u;
        // One flat colour reduces to itself however many pixels are averaged, so the pixel read at
        // the end depends only on its strip having been painted.
        smart(c.src)->fillTile3D(0, 0, 0, 2100, 2100, 1, &grey, nullptr);
        // 2100 * 0.002 is 4.2 output rows, so strips of a single row come to at least four.
        c.view(IntRect(0, 0, 5, 5), 0.002);
        c.damage(ilTile(0, 0, 0, 2100, 2100, 1));
        c.proxy->evaluate(nullptr);
        EXPECT_GE(static_cast<CountingProxy*>(c.proxy)->pieces, 4);
        EXPECT_EQ(pixel(c.out, 1, 1), 0xFF204060u);
    }
}
