// Strokes drawn along point lists with a real brush, and fill previews of
// fill-warp tools given through small stand-in tools.
#include <gtest/gtest.h>

#include <cstdint>

#include "AddIns/Illustration/GraphOperators/ColorSequence.h"
#include "AddIns/Illustration/RasterPaint/tests/StrokeEngineTestUtil.h"
#include "AddIns/Illustration/VectorUtilities/FillToolServices.h"
#include "AddIns/Illustration/VectorUtilities/StrokeAndPreview.h"
#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epIllustration::ColorSequence;
using epIllustration::DrawStroke;

namespace strokepreviewtest {

// A new image whose background is opaque white: the one 32-bit word supplies all four 8-bit
// channels, so an unpainted pixel reads back as 0xFFFFFFFF.
kr::TempReference<ilSmartImage> white()
{
    const uint32_t w = 0xFFFFFFFFu;
    return kr::TempReference<ilSmartImage>(new ilSmartImage(ilPixel(ilTypeUChar, 4, &w)));
}

// Serves as a recognisable address: the switch test compares the pointer and does not look at the
// answer.
bool testSwitch() { return false; }

TEST(DrawStrokeAlongPoints, PaintsTheColourAndListsTheTiles)
{
    dmtest::addIn();
    kr::TempReference<ilSmartImage> img = white();
    kr::vector<krLinear::Point2> points;
    for (int x = 10; x <= 60; x += 5)
        points.push_back(krLinear::Point2(x, 40));
    ilTileManager touched;
    DrawStroke::Draw(img.get(), setest::roundBrush(4, 1, epIllustration::BrushParams::eShapeAndTexture),
                     PaintColor(1.0f, 0.0f, 0.0f, 1.0f), points, touched);
    EXPECT_FALSE(touched.isEmpty());
    EXPECT_TRUE(touched.isIncluded(35, 40));
    // The lowest byte is red and the next one green. Red paint over white keeps red at 0xFF and
    // pulls green down, here to below 0x40.
    const uint32_t mid = img->GetPixel(35, 40);
    EXPECT_EQ(mid & 0xFFu, 0xFFu);
    EXPECT_LT((mid >> 8) & 0xFFu, 0x40u) << "green mostly gone under red";
    // Twenty rows below the line is far outside a brush of radius 4, so the background must be
    // intact.
    EXPECT_EQ(img->GetPixel(35, 60), 0xFFFFFFFFu);
}

TEST(DrawStrokeAlongPoints, RadiusHeldToOneAndNoBrushDrawsNothing)
{
    dmtest::addIn();
    kr::vector<krLinear::Point2> points;
    for (int x = 10; x <= 50; x += 4)
        points.push_back(krLinear::Point2(x, 20));
    // A radius of 0.2 is held to 1, so it still marks row 20 but does not reach row 22; a radius
    // of 3 reaches both.
    for (double radius : {0.2, 3.0}) {
        kr::TempReference<ilSmartImage> img = white();
        ilTileManager touched;
        DrawStroke::Draw(img.get(), setest::roundBrush(radius, 1, epIllustration::BrushParams::eShapeAndTexture),
                         PaintColor(0.0f, 0.0f, 0.0f, 1.0f), points, touched);
        EXPECT_NE(img->GetPixel(30, 20), 0xFFFFFFFFu) << radius;
        // Compares two truths: the pixel two rows off is white exactly when the radius is the
        // small one.
        EXPECT_EQ(img->GetPixel(30, 22) == 0xFFFFFFFFu, radius < 1) << "radius " << radius;
    }
    kr::TempReference<ilSmartImage> img = white();
    ilTileManager touched;
    // A null brush reference is accepted and leaves the list of touched tiles empty.
    DrawStroke::Draw(img.get(), kr::Reference<epIllustration::BrushParams>(), PaintColor(), points, touched);
    EXPECT_TRUE(touched.isEmpty());
}

TEST(DrawStrokeAlongPoints, LeavesTheFullOpacitySwitchAsItFoundIt)
{
    dmtest::addIn();
    // A reference to the process-wide callback, so the assignments below change the real switch.
    // The old value is put back at the end for the tests that follow.
    ImageCoreBoolFn& sw = ImageCoreCB().forceFullOpacity;
    const ImageCoreBoolFn before = sw;
    sw = &testSwitch;
    kr::TempReference<ilSmartImage> img = white();
    ilTileManager touched;
    DrawStroke::Draw(img.get(), setest::roundBrush(3, 1, epIllustration::BrushParams::eShapeAndTexture),
                     PaintColor(0.0f, 0.0f, 1.0f, 1.0f), {krLinear::Point2(5, 5), krLinear::Point2(9, 9)}, touched);
    EXPECT_EQ(sw, &testSwitch);
    sw = before;
}

// A fill whose type and colour the test changes between previews. Its gradient runs from opaque
// black to opaque white, and the sequence is handed out as a pointer to the member, valid only
// while the Fill lives.
struct Fill : epIllustration::FillContext {
    int32_t type = 0;
    PaintColor colour;
    ColorSequence sequence{PaintColor(0.0f, 0.0f, 0.0f, 1.0f), PaintColor(1.0f, 1.0f, 1.0f, 1.0f)};
    int32_t getFloodFillType() const override { return type; }
    PaintColor getColor() const override { return colour; }
    ColorSequence* getColorSequence() override { return &sequence; }
    epIllustration::FillWarpContext* getParentFillWarpContext() override { return nullptr; }
};

// Joins the fill with an optional texture; a null texture stands for none.
struct Warp : epIllustration::FillWarpContext {
    Fill fill;
    kr::TempReference<ilImage> texture;
    epIllustration::FillContext* getFillContext() override { return &fill; }
    kr::TempReference<ilImage> getTextureImage() override { return texture; }
};

// Reads one pixel as a packed word by asking for a tile of one by one.
uint32_t at(ilImage* image, int x, int y)
{
    uint32_t v = 0;
    image->getTile(x, y, 1, 1, &v);
    return v;
}

TEST(FillPreview, SolidGradientsAndTexture)
{
    Warp warp;
    warp.fill.type = 0;
    warp.fill.colour = PaintColor(1.0f, 0.0f, 0.0f, 0.5f);
    kr::TempReference<ilImage> solid = epIllustration::renderFillPreview(&warp, 20, 10);
    ASSERT_FALSE(solid.isNull());
    // Alpha 0.5 becomes 127, or 0x7F, in the top byte, and full red times that alpha gives 0x7F in
    // the lowest.
    EXPECT_EQ(at(solid.get(), 0, 0), 0x7F00007Fu) << "premultiplied";
    EXPECT_EQ(at(solid.get(), 19, 9), 0x7F00007Fu);

    warp.fill.type = 1;
    kr::TempReference<ilImage> linear = epIllustration::renderFillPreview(&warp, 100, 10);
    // The ramp has flat ends: at width 100 it is still pure black at x = 10, half way at 50 and
    // already pure white at 95.
    EXPECT_EQ(at(linear.get(), 10, 5), 0xFF000000u);
    EXPECT_EQ(at(linear.get(), 50, 5) & 0xFFu, 127u);
    EXPECT_EQ(at(linear.get(), 95, 5), 0xFFFFFFFFu);

    warp.fill.type = 2;
    kr::TempReference<ilImage> radial = epIllustration::renderFillPreview(&warp, 100, 10);
    // The radial ramp starts at the centre of the preview and is pure white 45 pixels to the side.
    EXPECT_EQ(at(radial.get(), 50, 5), 0xFF000000u);
    EXPECT_EQ(at(radial.get(), 5, 5), 0xFFFFFFFFu);

    warp.fill.type = 3;
    kr::TempReference<ilImage> none = epIllustration::renderFillPreview(&warp, 200, 100);
    EXPECT_EQ(at(none.get(), 100, 50), 0u) << "no texture: transparent";
    kr::TempReference<ilZTMemoryImg> tex(new ilZTMemoryImg(ilSize(50, 25, 1, 4), ilTypeUChar, ilOrderInterleaved));
    const uint32_t red = 0xFF0000FFu;
    tex->fillTile(0, 0, 50, 25, &red);
    warp.texture = tex.get();
    kr::TempReference<ilImage> textured = epIllustration::renderFillPreview(&warp, 200, 100);
    // The 50 by 25 texture lands on a centred square of 100 by 100 in the 200 by 100 preview:
    // columns 50 to 149 are red over the full height, and their neighbours 49 and 150 stay
    // transparent.
    const int cases[][3] = {{49, 50, 0}, {50, 50, 1}, {149, 50, 1}, {150, 50, 0}, {100, 0, 1}, {100, 99, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(at(textured.get(), c[0], c[1]), c[2] ? red : 0u) << c[0] << "," << c[1];

    // A size of zero gives a null image, whereas a null context with a usable size gives a
    // transparent one.
    EXPECT_TRUE(epIllustration::renderFillPreview(&warp, 0, 10).isNull());
    kr::TempReference<ilImage> bare = epIllustration::renderFillPreview(nullptr, 4, 4);
    ASSERT_FALSE(bare.isNull());
    EXPECT_EQ(at(bare.get(), 1, 1), 0u);
}

}  // namespace strokepreviewtest
