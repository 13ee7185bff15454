// Cropping and canvas size on a page in a view: anchors, the area a crop
// takes, crops that change nothing, and the steps undo sees.
#include <gtest/gtest.h>

#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/Tools/CanvasContexts.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "../../DocumentModel/tests/DocumentModelTestUtil.h"

using epIllustration::Canvas;
using epIllustration::CanvasSizeContext;
using epIllustration::CropContext;

namespace cctest {

// Gives the resize and crop tests a 100 x 100 canvas with a view, which the contexts are started
// on. Those tests take a context through create, start, options, apply and end, then read the
// outcome from the canvas, the context's getNewCanvasSize and the mask raster. A crop takes its
// area from a rectangle or from the mask, which holds the selection. The anchor test needs no
// page, as it calls static conversions alone.
struct Page : dmtest::PageDoc {
    Canvas* canvas = nullptr;
    Page()
    {
        view = epKernel::Application::instance().createOccurrenceRoot(doc.get());
        canvas = root->getCanvas();
        // The starting size is a step of its own, so undoing a test's resize stops at 100 x 100.
        epKernel::Transaction* t = start("size");
        canvas->resize(100, 100, Canvas::eLowLow);
        end(t);
    }
};

}  // namespace cctest

TEST(CanvasSize, AnchorsMapToResizeTypesAndShifts)
{
    // Positions 0 to 8 run along rows of three: x goes low, centre, high within a row, and y goes
    // high, middle, low from row to row. For a growth of 5 by 3 the centre shifts are 5 / 2 = 2
    // and 3 / 2 = 1, and the high side is expected at twice that, 4 and 2. Positions 9 and -1 fall
    // back to eLowLow.
    struct Case {
        int position;
        Canvas::EResizeType type;
        int dx, dy;  // growing 100 x 100 to 105 x 103
    } cases[] = {
        {0, Canvas::eLowHigh, 0, 2},   {1, Canvas::eCentreHigh, 2, 2}, {2, Canvas::eHighHigh, 4, 2},
        {3, Canvas::eLowMiddle, 0, 1}, {4, Canvas::eCentre, 2, 1},     {5, Canvas::eHighMiddle, 4, 1},
        {6, Canvas::eLowLow, 0, 0},    {7, Canvas::eCentreLow, 2, 0},  {8, Canvas::eHighLow, 4, 0},
        {9, Canvas::eLowLow, 0, 0},    {-1, Canvas::eLowLow, 0, 0},
    };
    for (const Case& c : cases) {
        const Canvas::EResizeType type = CanvasSizeContext::convertFromPositionType(c.position);
        EXPECT_EQ(type, c.type) << c.position;
        int dx = 0, dy = 0;
        Canvas::resizeShift(100, 100, 105, 103, type, dx, dy);
        EXPECT_EQ(dx, c.dx) << c.position;
        EXPECT_EQ(dy, c.dy) << c.position;
        // The way back is checked for 0 to 8 alone: 9 and -1 became eLowLow, which converts to 6.
        if (c.position >= 0 && c.position < 9) {
            EXPECT_EQ(CanvasSizeContext::convertFromCanvasResizeType(type), c.position);
        }
    }
    // Shrinking by 5 about the centre rounds toward zero: -5 / 2 gives -2, not -3.
    int dx = 0, dy = 0;
    Canvas::resizeShift(100, 100, 95, 100, CanvasSizeContext::convertFromPositionType(4), dx, dy);
    EXPECT_EQ(dx, -2);
    EXPECT_EQ(CanvasSizeContext::convertFromCanvasResizeType(static_cast<Canvas::EResizeType>(42)), 6);
}

TEST(CanvasSize, AResizeAnchoredAtTheCentreIsOneStep)
{
    cctest::Page p;
    kr::Reference<CanvasSizeContext> c = CanvasSizeContext::create(nullptr);
    ASSERT_TRUE(c->start(p.view.get()));
    c->setOriginPosition(4);
    c->resize(120, 90);
    c->resize(105, 103);
    EXPECT_EQ(c->getSizeX(), 105);
    EXPECT_EQ(c->getSizeY(), 103);
    // Read before apply: the canvas already carries the anchor while the step is still open.
    EXPECT_EQ(p.canvas->getResizeType(), Canvas::eCentre);
    EXPECT_EQ(c->apply(c->getOperationName()), 1);
    c->end(false, true, false);
    // One undo passes over both resizes, so the 120 x 90 in between left no step.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.canvas->getSizeX(), 100);
    EXPECT_EQ(p.canvas->getSizeY(), 100);
}

TEST(Crop, ARectangleCropsAndUnknownModesOrEmptyAreasChangeNothing)
{
    cctest::Page p;
    auto crop = [&](int mode, const ::Rect8f& rect) {
        kr::Reference<CropContext> c = CropContext::create(nullptr);
        EXPECT_TRUE(c->start(p.view.get()));
        c->setCropMode(static_cast<CropContext::ECropMode>(mode));
        c->setCropRectangle(rect);
        EXPECT_EQ(c->apply(c->getOperationName()), 1);
        c->end(false, true, false);
        return c->getNewCanvasSize();
    };
    // Less than a pixel each way gives an area of width 0; apply still returns 1 though the canvas
    // keeps its size.
    const ilTile none = crop(0, ::Rect8f(10, 10, 0.4f, 0.4f));
    EXPECT_EQ(none.nx, 0);
    EXPECT_EQ(p.canvas->getSizeX(), 100);
    const ilTile area = crop(0, ::Rect8f(10, 20, 40, 30));
    EXPECT_EQ(area.nx, 40);
    EXPECT_EQ(area.ny, 30);
    EXPECT_EQ(p.canvas->getSizeX(), 40);
    EXPECT_EQ(p.canvas->getSizeY(), 30);
    // Another mode would crop again by the last area: nothing changes.
    kr::Reference<CropContext> c = CropContext::create(nullptr);
    // This context stays open over two applies, so the second one meets the area left by the
    // first.
    ASSERT_TRUE(c->start(p.view.get()));
    c->setCropMode(static_cast<CropContext::ECropMode>(0));
    c->setCropRectangle(::Rect8f(5, 5, 20, 10));
    c->apply(c->getOperationName());
    // A selection made after the crop: a second crop would clear it.
    epIllustration::MaskImage* mask = p.root->getMask();
    ASSERT_NE(mask, nullptr);
    kr::TempReference<ilWQMImage> raster = mask->getWQMImage(false);
    ilSmartImage* tiled = ilSmartImage::As_ilSmartImage(raster.get());
    ASSERT_NE(tiled, nullptr);
    const uint8_t set = 255;
    tiled->fillTile3D(0, 0, 0, 4, 4, 1, &set, nullptr);
    const uint32_t selected = tiled->GetPixel(1, 1);
    ASSERT_NE(selected, 0u);
    c->setCropMode(static_cast<CropContext::ECropMode>(2));
    c->apply(c->getOperationName());
    c->end(false, true, false);
    // Still the area of the first apply, (5, 5) with width 20; the second one neither replaced nor
    // emptied it.
    EXPECT_EQ(c->getNewCanvasSize().x, 5);
    EXPECT_EQ(c->getNewCanvasSize().nx, 20);
    EXPECT_EQ(p.canvas->getSizeX(), 20);
    EXPECT_EQ(p.canvas->getSizeY(), 10);
    EXPECT_EQ(tiled->GetPixel(1, 1), selected);
}

TEST(Crop, ToTheSelectionTakesItsBoundsAndClearsIt)
{
    cctest::Page p;
    kr::TempReference<ilWQMImage> raster = p.root->getMask()->getWQMImage(false);
    ilSmartImage* tiled = ilSmartImage::As_ilSmartImage(raster.get());
    ASSERT_NE(tiled, nullptr);
    const uint8_t set = 255;
    // Selects columns 10 to 39 and rows 20 to 34. No rectangle is set below, so the crop's area
    // can come from these bounds alone.
    tiled->fillTile3D(10, 20, 0, 30, 15, 1, &set, nullptr);
    kr::Reference<CropContext> c = CropContext::create(nullptr);
    ASSERT_TRUE(c->start(p.view.get()));
    c->setCropMode(CropContext::eCropToSelection);
    EXPECT_EQ(c->apply(c->getOperationName()), 1);
    c->end(false, true, false);
    const ilTile area = c->getNewCanvasSize();
    EXPECT_EQ(area.x, 10);
    EXPECT_EQ(area.y, 20);
    EXPECT_EQ(area.nx, 30);
    EXPECT_EQ(area.ny, 15);
    EXPECT_EQ(p.canvas->getSizeX(), 30);
    EXPECT_EQ(p.canvas->getSizeY(), 15);
    // The mask's raster is fetched again, so the check holds whether the crop cleared the old
    // raster or put another in its place.
    kr::TempReference<ilWQMImage> after = p.root->getMask()->getWQMImage(false);
    EXPECT_EQ(ilSmartImage::As_ilSmartImage(after.get())->GetPixel(15, 25), 0u);
}
