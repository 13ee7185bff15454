// Closing broken fill boundaries over the segments of the arrangement.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/GapRepair.h"

#include "SegmentLayer.h"

using namespace epCommonModel;
using namespace fillstest;

namespace {

class OpenRepair : public VectorFillRegionMDF {
public:
    using VectorFillRegionMDF::buildContour;
    using VectorFillRegionMDF::createInitialRepair;
    using VectorFillRegionMDF::numCollectedEdges;
    using VectorFillRegionMDF::VectorFillRegionMDF;
};

// The square 0..10, its strokes one unit past each corner, and a diagonal
// through two corners that splits it into two faces.
struct SegmentSquare {
    Layer l;
    CurveOcc bottom, right, top, left, diagonal;
    explicit SegmentSquare(bool withDiagonal = true, double dx = 0)
    {
        bottom = l.line(dx - 1, 0, dx + 11, 0);
        right = l.line(dx + 10, -1, dx + 10, 11);
        top = l.line(dx - 1, 10, dx + 11, 10);
        left = l.line(dx, -1, dx, 11);
        if (withDiagonal)
            diagonal = l.line(dx - 1, -1, dx + 11, 11);
    }
    void settle()
    {
        l.enable();
        l.settle();
    }
    // The side between the two corners, walked counter-clockwise.
    DirectedSegment side(const CurveOcc& c, bool forward)
    {
        CurveSegments* s = l.manager.getSegments(c);
        return DirectedSegment(s->getUseUseSegments()[1].get(), forward);
    }
    std::vector<DirectedSegment> loop()
    {
        return {side(bottom, true), side(right, true), side(top, false), side(left, false)};
    }
};

bool sameSegments(const kr::vector<DirectedSegment>& got, const std::vector<DirectedSegment>& want)
{
    if (size_t(got.size()) != want.size())
        return false;
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i])
            return false;
    return true;
}

kr::vector<DirectedSegment> listOf(const std::vector<DirectedSegment>& v)
{
    kr::vector<DirectedSegment> out;
    for (const DirectedSegment& s : v)
        out.push_back(s);
    return out;
}

}  // namespace

TEST(GapRepair, AClosedContourComesBackWithoutCollectingAnything)
{
    SegmentSquare s;
    s.settle();
    ASSERT_EQ(s.l.spans(s.bottom).size(), 3u);
    OpenRepair repair(listOf(s.loop()), s.l.manager);
    kr::vector<DirectedSegment> out;
    ASSERT_TRUE(repair.findRepairedContour(out));
    EXPECT_TRUE(sameSegments(out, s.loop()));
    EXPECT_EQ(repair.numCollectedEdges(), 0);
}

TEST(GapRepair, AGapIsBridgedOverTheArrangement)
{
    SegmentSquare s;
    s.settle();
    const std::vector<DirectedSegment> full = s.loop();
    // Without the top: a gap from the right side's end to the left's start.
    OpenRepair repair(listOf({full[0], full[1], full[3]}), s.l.manager);
    kr::vector<DirectedSegment> out;
    ASSERT_TRUE(repair.findRepairedContour(out));
    EXPECT_GT(repair.numCollectedEdges(), 0);
    EXPECT_TRUE(sameSegments(out, full));
}

TEST(GapRepair, AGapReachableAlongTheContourIsSkipped)
{
    SegmentSquare s;
    s.settle();
    const std::vector<DirectedSegment> full = s.loop();
    // The right side again after the left: both gaps are reachable over
    // the contour's own segments.
    OpenRepair repair(listOf({full[0], full[1], full[2], full[3], full[1]}), s.l.manager);
    kr::vector<DirectedSegment> out;
    ASSERT_TRUE(repair.findRepairedContour(out));
    EXPECT_TRUE(sameSegments(out, full));
}

TEST(GapRepair, AGapNothingBridgesFailsTheRepair)
{
    // Two squares far apart: a contour of one side of each.
    SegmentSquare a(true, 0), b(true, 100);
    (void)b;
    Layer& l = a.l;
    CurveOcc farBottom = l.line(99, 0, 111, 0), farRight = l.line(110, -1, 110, 11), farTop = l.line(99, 10, 111, 10),
             farLeft = l.line(100, -1, 100, 11);
    (void)farRight;
    (void)farTop;
    (void)farLeft;
    a.settle();
    DirectedSegment far(l.manager.getSegments(farBottom)->getUseUseSegments()[1].get(), true);
    OpenRepair repair(listOf({a.side(a.bottom, true), far}), l.manager);
    kr::vector<DirectedSegment> out;
    EXPECT_FALSE(repair.findRepairedContour(out));
    EXPECT_TRUE(out.empty());
}

TEST(GapRepair, TwoCyclesOrACycleMissingTheStartGiveNoContour)
{
    SegmentSquare s;
    s.settle();
    const std::vector<DirectedSegment> loop = s.loop();
    // Round the square, then back down the diagonal: from the first corner
    // the walk meets two cycles.
    CurveSegments* diagonal = s.l.manager.getSegments(s.diagonal);
    ASSERT_EQ(diagonal->getUseUseSegments().size(), 3);
    const DirectedSegment down(diagonal->getUseUseSegments()[1].get(), false);
    OpenRepair two(listOf({loop[0], loop[1], loop[2], loop[3], down}), s.l.manager);
    two.createInitialRepair();
    kr::vector<DirectedSegment> out;
    EXPECT_FALSE(two.buildContour(out));

    // A stray stub before the loop: the one cycle does not pass the start.
    CurveSegments* bottom = s.l.manager.getSegments(s.bottom);
    const DirectedSegment stub(bottom->getUseUseSegments()[0].get(), true);
    OpenRepair tail(listOf({stub, loop[0], loop[1], loop[2], loop[3]}), s.l.manager);
    tail.createInitialRepair();
    kr::vector<DirectedSegment> walked;
    EXPECT_FALSE(tail.buildContour(walked));
    // The loop alone closes.
    OpenRepair alone(listOf(loop), s.l.manager);
    alone.createInitialRepair();
    EXPECT_TRUE(alone.buildContour(walked));
    EXPECT_EQ(walked.size(), 4);
}
