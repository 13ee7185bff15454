// The selection tools: lasso points and outlines, the lasso and the magic
// wand against OpenCV's polygon fill and flood fill, modifying the
// selection, and deleting the selected content.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/Tools/SelectionContexts.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "ToolsTestUtil.h"

using epIllustration::LassoContext;
using epIllustration::MagicWandContext;
using epIllustration::MaskImage;
using epIllustration::ModifySelectionContext;
using epIllustration::PaintSelectContext;
using krLinear::Point2;

namespace seltest {

// The masks read back and the OpenCV reference images are all built at this size, 48 rows by 64
// columns, so they can be compared pixel by pixel.
constexpr int kW = 64, kH = 48;

// Resizing goes through its own transaction, before a test makes a selection, so the first undo in
// a test takes back that test's latest step and not the page size.
struct Page : tooltest::Page {
    Page()
    {
        epKernel::Transaction* t = start("size");
        doc->setSize(kW, kH);
        end(t);
    }
    // The selection mask as 0 (outside) or 1 (inside, any coverage).
    cv::Mat selection()
    {
        // Starting from zeros means a page whose mask has no raster yet reads as an empty
        // selection. The row loop tests the image pointer for the same reason.
        cv::Mat out(kH, kW, CV_8U, cv::Scalar(0));
        kr::TempReference<ilWQMImage> raster = root->getMask()->getWQMImage(false);
        ilSmartImage* image = raster.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(raster.get());
        for (int y = 0; image && y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                out.at<uint8_t>(y, x) = (image->GetPixel(x, y) & 0xff) != 0 ? 1 : 0;
        return out;
    }
    // The page's combined mask takes the selection (no frisket, no add-on).
    void combineMasks()
    {
        // The delete tests call this after the lasso and before they ask whether deleting is
        // allowed; the lasso helper itself does not touch the combined mask.
        epKernel::Transaction* t = start("combine");
        root->getCompositeMask()->setWQMImage(root->getMask()->getWQMImage(false), false);
        end(t);
    }
    int lasso(const std::vector<Point2>& outline, MaskImage::EType mode = MaskImage::eReplace)
    {
        // Antialiasing is off to give a hard edge that can be held against a polygon fill. Mode
        // and start come before the points. The value returned is what run gives back, which the
        // tests expect to be 1 for one committed step.
        return run(LassoContext::create(nullptr), [&](LassoContext& c) {
            c.antiAliasFixed(false);
            c.setOperationMode(mode);
            c.startPoint();
            for (const Point2& p : outline)
                c.addPoint(p);
        });
    }
};

// Comparing two matrices gives a mask that is nonzero where they differ, so the count is the
// number of differing pixels. Both must have the same size and type.
int differing(const cv::Mat& a, const cv::Mat& b) { return cv::countNonZero(a != b); }

}  // namespace seltest

using seltest::kH;
using seltest::kW;

TEST(LassoPoints, RoundedToPixelsCloseOnesDroppedAndTheBoundaryCloses)
{
    kr::Reference<LassoContext> c = LassoContext::create(nullptr);
    Point2 last(0, 0);
    EXPECT_FALSE(c->getLastPoint(last));  // an empty outline has no last point
    // Rounding acts like adding one half and truncating: 2.6 gives 3, and -0.6 gives 0 rather than
    // -1.
    c->addPoint(Point2(2.6, -0.6));
    ASSERT_EQ(c->getInputPointList().size(), 1);
    EXPECT_EQ(c->getInputPointList()[0], Point2(3, 0));
    c->addPoint(Point2(3.4, 0.3));  // rounds onto the last point
    EXPECT_EQ(c->getInputPointList().size(), 1);
    c->addPoint(Point2(10, 0));
    // The last point is replaced in place, and the new position is rounded too, so (10, 0) becomes
    // (10, 5) and the outline does not grow.
    c->modifyLastPoint(Point2(10.2, 5.1));
    c->addPoint(Point2(0, 5));
    ASSERT_EQ(c->getInputPointList().size(), 3);
    ASSERT_TRUE(c->getLastPoint(last));
    EXPECT_EQ(last, Point2(0, 5));
    // Each entry holds a point and the step to the next one. The outline is (3, 0), (10, 5), (0,
    // 5), so the second entry starts at x 10 and steps by -10.
    const kr::vector<epIllustration::SequencePoint> b = c->getSequenceBoundary();
    ASSERT_EQ(b.size(), 3);
    EXPECT_EQ(b[1].x, 10);
    EXPECT_EQ(b[1].dx, -10);
    EXPECT_EQ(b[2].dx, 3);   // the last edge runs back to the first point
    EXPECT_EQ(b[2].dy, -5);
    c->reset();
    EXPECT_TRUE(c->getSequenceBoundary().empty());
    EXPECT_FALSE(c->getLastPoint(last));
}

TEST(LassoPoints, RectanglesAndEllipses)
{
    kr::vector<Point2> out;
    LassoContext::getRectanglePointList(Point2(10, 10), Point2(10.5, 10.5), false, out);
    EXPECT_TRUE(out.empty());
    // A marker point tells "left alone" from "cleared": for a drag that is too small, the
    // rectangle empties the list while the ellipse does not touch it.
    out.push_back(Point2(7, 7));
    LassoContext::getEllipsePointList(Point2(10, 10), Point2(10.5, 10.5), false, out);
    ASSERT_EQ(out.size(), 1);  // left as it was
    EXPECT_EQ(out[0], Point2(7, 7));

    // The flag forces equal sides. The drag is -3 by 7, so the shorter length 3 is used on both
    // axes with each sign kept, which puts the opposite corner at (2, 8).
    LassoContext::getRectanglePointList(Point2(5, 5), Point2(2, 12), true, out);
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out[1], Point2(2, 5));
    EXPECT_EQ(out[2], Point2(2, 8));
    LassoContext::getRectanglePointList(Point2(5, 5), Point2(5.5, 12), true, out);
    EXPECT_TRUE(out.empty());  // |dx| below 1
    // A size of 1 by 1 still yields four corners, all on the same pixel, and not an empty list.
    LassoContext::getRectanglePointList(Point2(4, 6), 1, 1, out);
    ASSERT_EQ(out.size(), 4);
    for (const Point2& p : out)
        EXPECT_EQ(p, Point2(4, 6));

    // Radii 10 and 10: trunc(1.5 pi 20 - 10 + 0.5) points.
    LassoContext::getEllipsePointList(Point2(0, 0), Point2(30, 10), true, out);
    ASSERT_EQ(out.size(), 84);
    for (const Point2& p : out)
        EXPECT_NEAR(std::hypot(p[0], p[1]), 10.0, 1e-9);
    EXPECT_NEAR(out[0][0], 10.0, 1e-12);
    // The size form takes full lengths, so 20 gives a radius of 10. A negative height must still
    // produce an outline, and the first point lies straight to the right of the centre.
    LassoContext::getEllipsePointList(Point2(20.4, 10.6), 20, -8, out);
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(out[0][0], 30.0, 1e-12);  // centre rounded to (20, 11), radius 10
    EXPECT_NEAR(out[0][1], 11.0, 1e-12);
}

TEST(Lasso, AnOutlineSelectsWhatFillPolyFillsAsOneStep)
{
    seltest::Page p;
    const std::vector<Point2> outline = {Point2(10, 8), Point2(50, 12), Point2(40, 40), Point2(6, 30)};
    ASSERT_EQ(p.lasso(outline), 1);
    std::vector<cv::Point> poly;
    for (const Point2& q : outline)
        poly.push_back(cv::Point(static_cast<int>(q[0]), static_cast<int>(q[1])));
    cv::Mat oracle(kH, kW, CV_8U, cv::Scalar(0));
    cv::fillPoly(oracle, std::vector<std::vector<cv::Point>>{poly}, cv::Scalar(1));
    const cv::Mat got = p.selection();
    const int area = cv::countNonZero(oracle);
    // The outline encloses 974 square pixels, so this lower bound catches a reference that was not
    // filled. Its perimeter is about 128, which is why the tolerance below is 140, roughly one
    // pixel along the edge.
    EXPECT_GT(area, 800);
    // Edge pixels may fall either way; nothing else may differ.
    EXPECT_LT(seltest::differing(got, oracle), 140) << cv::countNonZero(got) << " vs " << area;
    EXPECT_EQ(got.at<uint8_t>(20, 25), 1);
    EXPECT_EQ(got.at<uint8_t>(2, 2), 0);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(cv::countNonZero(p.selection()), 0);
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(seltest::differing(p.selection(), got), 0);

    // A second outline subtracts.
    ASSERT_EQ(p.lasso({Point2(0, 0), Point2(63, 0), Point2(63, 20), Point2(0, 20)}, MaskImage::eSubtract), 1);
    // The subtracted band covers rows 0 to 20. The pixel at (25, 15) lies in both outlines and
    // drops out, while (25, 28) is below the band and stays.
    EXPECT_EQ(p.selection().at<uint8_t>(15, 25), 0);
    EXPECT_EQ(p.selection().at<uint8_t>(28, 25), 1);
}

TEST(MagicWand, TheAreaAroundTheSeedIsWhatFloodFillReachesAndFoldersCommitUnchanged)
{
    seltest::Page p;
    epKernel::Instance* layer = p.paint(p.root);
    p.select({layer});
    // A closed ring of opaque paint: the wand fills what it encloses.
    cv::Mat picture(kH, kW, CV_8U, cv::Scalar(0));
    cv::rectangle(picture, cv::Rect(10, 8, 30, 28), cv::Scalar(1), 2);
    p.fill(layer, kW, kH, picture.data, 0xff2040c0u);
    auto wand = [&](int type, Point2 seed) {
        return p.run(MagicWandContext::create(nullptr), [&](MagicWandContext& c) {
            c.setMagicWandType(static_cast<MagicWandContext::EMagicWandType>(type));
            c.setSeedPoint(seed);
            c.setTolerance(10);
            c.setMagicWandAntialias(false);
        });
    };
    ASSERT_EQ(wand(MagicWandContext::eContiguous, Point2(25.7, 20.2)), 1);
    // Flood fill needs a mask one pixel larger on each side. The flags ask for four-way
    // neighbours, leave the picture unchanged and write the value 1 into the mask; the inner
    // rectangle then cuts off the border.
    cv::Mat oracle = cv::Mat::zeros(kH + 2, kW + 2, CV_8U);
    cv::Mat copy = picture.clone();
    cv::floodFill(copy, oracle, cv::Point(25, 20), cv::Scalar(2), nullptr, cv::Scalar(0), cv::Scalar(0),
                  4 | cv::FLOODFILL_MASK_ONLY | (1 << 8));
    const cv::Mat inside = oracle(cv::Rect(1, 1, kW, kH));
    cv::Mat outside = cv::Mat::ones(kH, kW, CV_8U);
    outside(cv::Rect(10, 8, 30, 28)).setTo(0);
    // The wand's seed is fractional and the reference seed is whole, but both lie within the ring,
    // so the way the fraction is dropped cannot change the area.
    const cv::Mat got = p.selection();
    EXPECT_GT(cv::countNonZero(inside), 500);
    // Only the enclosed area and the area beyond the ring are checked, so the painted band itself
    // may go either way. With got holding 0 or 1, its complement is 255 or 254, and bit 0 is set
    // just where the wand missed a pixel.
    EXPECT_EQ(cv::countNonZero(inside & ~got), 0);   // all of the enclosed area
    EXPECT_EQ(cv::countNonZero(outside & got), 0);   // nothing beyond the ring
    EXPECT_EQ(std::u16string(MagicWandContext::create(nullptr)->getOperationName().asWChar()), u"MagicWand Operation");

    // Every matching pixel: outside and inside alike.
    ASSERT_EQ(wand(MagicWandContext::eEveryMatch, Point2(25, 20)), 1);
    EXPECT_EQ(p.selection().at<uint8_t>(2, 2), 1);
    EXPECT_EQ(p.selection().at<uint8_t>(20, 25), 1);
    // Going back one step must bring back the first wand result, which shows that the two runs
    // were committed separately.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(seltest::differing(p.selection(), got), 0);

    // With a folder active nothing is sampled; the step still commits.
    epKernel::Instance* folder = p.folder(p.root);
    p.select({folder});
    EXPECT_EQ(wand(MagicWandContext::eEveryMatch, Point2(2, 2)), 1);
    EXPECT_EQ(seltest::differing(p.selection(), got), 0);
}

TEST(ModifySelection, TheSameTypeTwiceModifiesOnceAndWithoutASelectionNothing)
{
    seltest::Page p;
    auto contract = [&](int times) {
        return p.run(ModifySelectionContext::create(nullptr), [&](ModifySelectionContext& c) {
            // The radius is set before the type because no later call asks for the change.
            c.setModifySelectionRadius(3);
            for (int i = 0; i < times; ++i)
                c.setModifySelectionType(ModifySelectionContext::eContract);
        });
    };
    // With nothing selected the run still counts as a step, but the mask stays empty.
    EXPECT_EQ(contract(1), 1);
    EXPECT_EQ(cv::countNonZero(p.selection()), 0);
    ASSERT_EQ(p.lasso({Point2(10, 10), Point2(40, 10), Point2(40, 40), Point2(10, 40)}), 1);
    const int whole = cv::countNonZero(p.selection());
    // Contracting the square of about 30 pixels by 3 leaves about 24 a side after one pass and
    // about 18 after two. Undoing and contracting once must give the same count, so a second pass
    // would show.
    ASSERT_EQ(contract(2), 1);
    const int once = cv::countNonZero(p.selection());
    EXPECT_LT(once, whole);
    ASSERT_TRUE(p.undo());
    ASSERT_EQ(contract(1), 1);
    EXPECT_EQ(cv::countNonZero(p.selection()), once);
}

TEST(DeleteSelectedContent, ClearsTheSelectedPixelsOfTheSelectedLayersUnlessRefused)
{
    seltest::Page p;
    epKernel::Instance* layer = p.paint(p.root);
    p.select({layer});
    p.fill(layer, kW, kH, nullptr, 0xff00ff00u);
    epKernel::Transaction* t = nullptr;
    // The raster is fetched anew at each call, so the answer follows deletes and undos. Any colour
    // other than the exact fill counts as cleared.
    auto filled = [&](int x, int y) { return tooltest::Page::pixelsOf(layer)->GetPixel(x, y) == 0xff00ff00u; };

    // Nothing selected: no mask raster, and nothing may be cleared.
    kr::Reference<PaintSelectContext> none = PaintSelectContext::create(nullptr);
    EXPECT_FALSE(none->deleteSelectedContent(p.view.get()));
    none->end(true, true, false);
    EXPECT_TRUE(filled(20, 20));

    ASSERT_EQ(p.lasso({Point2(10, 10), Point2(30, 10), Point2(30, 30), Point2(10, 30)}), 1);
    p.combineMasks();
    EXPECT_EQ(PaintSelectContext::allowDeletePaintSelect(p.view.get()), PaintSelectContext::eDeleteAllowed);
    t = p.start("lock");
    tooltest::Page::item(layer)->setLockState(true);
    p.end(t);
    EXPECT_EQ(PaintSelectContext::allowDeletePaintSelect(p.view.get()), PaintSelectContext::eRefused);
    kr::Reference<PaintSelectContext> locked = PaintSelectContext::create(nullptr);
    EXPECT_FALSE(locked->deleteSelectedContent(p.view.get()));
    locked->end(true, true, false);
    EXPECT_TRUE(filled(20, 20));
    // This has to take back the lock. If the refused delete had left a step of its own, the layer
    // would still be locked and the delete below would fail.
    ASSERT_TRUE(p.undo());

    kr::Reference<PaintSelectContext> c = PaintSelectContext::create(nullptr);
    EXPECT_EQ(std::u16string(c->getOperationName().asWChar()), u"Paint Layer Selectiong Operation");
    ASSERT_TRUE(c->deleteSelectedContent(p.view.get()));
    c->end(false, true, false);
    // The selection spans 10 to 30 on both axes, so (20, 20) is cleared while (5, 5) and (40, 20)
    // lie outside it and keep their paint.
    EXPECT_FALSE(filled(20, 20));
    EXPECT_TRUE(filled(5, 5));
    EXPECT_TRUE(filled(40, 20));
    ASSERT_TRUE(p.undo());
    EXPECT_TRUE(filled(20, 20));

    epKernel::Instance* folder = p.folder(p.root);
    p.select({folder});
    // The mask still holds the selection here, so the changed answer comes from the active folder,
    // and it is distinct from the refusal given for a locked layer.
    EXPECT_EQ(PaintSelectContext::allowDeletePaintSelect(p.view.get()), PaintSelectContext::eFolderActive);
}

TEST(DeleteSelectedContent, AWholePageSelectionClearsTheWholeLayer)
{
    // Every pixel selected leaves nothing out of the selection: that is
    // no refusal, and the delete clears the layer to its last pixel.
    seltest::Page p;
    epKernel::Instance* layer = p.paint(p.root);
    p.select({layer});
    p.fill(layer, kW, kH, nullptr, 0xff00ff00u);
    // The corners lie at 64 and 48, one past the last pixel, so that column 63 and row 47 are
    // covered too. The count check below confirms this before the delete is tried.
    ASSERT_EQ(p.lasso({Point2(0, 0), Point2(kW, 0), Point2(kW, kH), Point2(0, kH)}), 1);
    p.combineMasks();
    ASSERT_EQ(cv::countNonZero(p.selection()), kW * kH);
    EXPECT_EQ(PaintSelectContext::allowDeletePaintSelect(p.view.get()), PaintSelectContext::eDeleteAllowed);
    kr::Reference<PaintSelectContext> c = PaintSelectContext::create(nullptr);
    ASSERT_TRUE(c->deleteSelectedContent(p.view.get()));
    c->end(false, true, false);
    int left = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            left += tooltest::Page::pixelsOf(layer)->GetPixel(x, y) == 0xff00ff00u;
    EXPECT_EQ(left, 0);
}
