// Segment names computed from and matched back to curves, and the region
// operator that resolves its contours' names into a region's boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/CommonModel/Fills/SegmentNames.h"

#include "FillGraph.h"

using namespace epCommonModel;
using namespace fillstest;

namespace {

// The square 0..10 of four strokes reaching one unit past each corner,
// walked bottom, right, top, left; each stroke runs the way of the walk.
struct NamedSquare {
    FillDoc d;
    kr::Reference<NurbsCurve> side[4];
    NamedSquare()
    {
        side[0] = d.line(-1, 0, 11, 0);
        side[1] = d.line(10, -1, 10, 11);
        side[2] = d.line(11, 10, -1, 10);
        side[3] = d.line(0, 11, 0, -1);
    }
    // Side i between the crossings with its neighbours.
    SegmentName* name(int i)
    {
        const double a = 1.0 / 12, b = 11.0 / 12;
        SegmentName* n = nameSegmentForceParam(side[i].get(), side[(i + 3) % 4].get(), a, side[(i + 1) % 4].get(), b,
                                               0.5);
        if (n)
            data2NameOfResolved(n);
        return n;
    }
    static void data2NameOfResolved(SegmentName* n)
    {
        SegmentNameData data;
        name2Data(n, data);
        data2Name(n->findOrCreateResolvedName(), data);
    }
    kr::Reference<Contour> contour(const std::vector<SegmentName*>& names)
    {
        kr::Reference<Contour> c = Contour::create(d.group.get(), 6);
        for (SegmentName* n : names)
            c->addSegName(n);
        return c;
    }
    kr::Reference<RegionOperator> op(Contour* outer, Region* region)
    {
        kr::Reference<RegionOperator> o = RegionOperator::create(d.group.get(), 6);
        if (region)
            o->setRegion(region);
        o->setOuterContour(outer);
        return o;
    }
};

std::vector<uint64_t> inputIds(CurveToContourOperator* op)
{
    std::vector<uint64_t> out;
    for (auto it = op->getBeginInputs(names::roleInputCurve); it != op->getEndInputs(names::roleInputCurve); ++it)
        out.push_back(it->second);
    return out;
}

}  // namespace

TEST(SegmentNameData, ANameHoldsItsCrossingsIndicesAndSigns)
{
    NamedSquare s;
    SegmentName* n = s.name(0);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getBaseCurve(), s.side[0].get());
    EXPECT_EQ(n->getISect0(), s.side[3].get());
    EXPECT_EQ(n->getISect1(), s.side[1].get());
    EXPECT_TRUE(n->get0Isect());
    EXPECT_TRUE(n->get1Isect());
    EXPECT_NEAR(n->get0Param(), 1.0 / 12, 1e-9);
    EXPECT_NEAR(n->get1Param(), 11.0 / 12, 1e-9);
    EXPECT_EQ(n->get0IsectCt(), 1);
    EXPECT_EQ(n->get0IsectIdx(), 0);
    EXPECT_TRUE(n->get0Along());
    EXPECT_FALSE(n->get1Along());
    // Bottom going +x: the left side goes down (clockwise of it), the right
    // side up.
    EXPECT_EQ(n->get0CurveTan(), -1);
    EXPECT_EQ(n->get1CurveTan(), 1);
    EXPECT_NEAR(n->get0Point()[0], 0.0, 1e-9);
    EXPECT_NEAR(n->getBiasPoint()[0], 5.0, 1e-9);
}

TEST(SegmentNameData, CrossingsMetInTheOtherOrderGiveAnEqualRecord)
{
    NamedSquare s;
    SegmentNameData ab, ba, free;
    ASSERT_TRUE(computeSegmentNameData(s.side[0].get(), s.side[3].get(), 1.0 / 12, -1, -1, s.side[1].get(), 11.0 / 12,
                                       -1, -1, 0.5, eAcceptNone, ab, eNoDirection));
    ASSERT_TRUE(computeSegmentNameData(s.side[0].get(), s.side[1].get(), 11.0 / 12, -1, -1, s.side[3].get(), 1.0 / 12,
                                       -1, -1, 0.5, eAcceptNone, ba, eNoDirection));
    EXPECT_TRUE(sameSegment(ab, ba));
    // A free start is another segment.
    ASSERT_TRUE(computeSegmentNameData(s.side[0].get(), nullptr, 0.0, -1, -1, s.side[1].get(), 11.0 / 12, -1, -1, 0.5,
                                       eAcceptNone, free, eNoDirection));
    EXPECT_FALSE(free.gotIsec0);
    EXPECT_FALSE(sameSegment(ab, free));
}

TEST(SegmentNameData, ParametersOutsideTheDomainClampTowardsTheOtherEnd)
{
    struct Case {
        double t0, t1, f0, f1;
    };
    NamedSquare s;
    for (const Case& c : std::vector<Case>{{-0.5, 0.5, 0.0, 0.5}, {1.5, 0.5, 1.0, 0.5}, {0.5, 2.0, 0.5, 1.0},
                                           {0.5, -3.0, 0.5, 0.0}, {-1.0, 2.0, 0.0, 1.0}}) {
        SCOPED_TRACE(testing::Message() << c.t0 << " " << c.t1);
        SegmentNameData d;
        ASSERT_TRUE(computeSegmentNameData(s.side[0].get(), nullptr, c.t0, -1, -1, nullptr, c.t1, -1, -1, 0.5,
                                           eAcceptNone, d, eNoDirection));
        EXPECT_DOUBLE_EQ(d.pParam0, c.f0);
        EXPECT_DOUBLE_EQ(d.pParam1, c.f1);
        EXPECT_EQ(d.isectIdx0, -1);
        EXPECT_TRUE(d.along0);
        EXPECT_FALSE(d.along1);
    }
}

TEST(SegmentNameData, TheStoredCrossingIndexHoldsWhileTheCountDoes)
{
    NamedSquare s;
    // Crosses the bottom at x = 4.25 and x = 5.75, its ends out of reach.
    kr::Reference<NurbsCurve> vee = NurbsCurve::create(polylineSpline({{2, 6}, {5, -2}, {8, 6}}), s.d.group.get(), 6);
    const double nearSecond = 0.6;
    struct Case {
        int count, index, want;
    };
    for (const Case& c : std::vector<Case>{{2, 0, 0}, {2, 1, 1}, {1, 0, 1}, {2, 5, 1}, {-1, -1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.index);
        SegmentNameData d;
        ASSERT_TRUE(computeSegmentNameData(s.side[0].get(), vee.get(), nearSecond, c.count, c.index, nullptr, 1.0, -1,
                                           -1, 0.9, eAcceptNone, d, eNoDirection));
        EXPECT_EQ(d.isectCt0, 2);
        EXPECT_EQ(d.isectIdx0, c.want);
    }
}

TEST(SegmentNameData, ANameIsFoundAgainOnlyWithItsBiasInside)
{
    NamedSquare s;
    SegmentName* n = s.name(0);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(thisNameExists(s.side[0].get(), s.side[3].get(), 1.0 / 12, 1, 0, s.side[1].get(), 11.0 / 12, 1, 0, 0.4),
              n);
    // The same curves and flags, the bias past the stored end.
    EXPECT_EQ(thisNameExists(s.side[0].get(), s.side[3].get(), 1.0 / 12, 1, 0, s.side[1].get(), 11.0 / 12, 1, 0, 0.97),
              nullptr);
    EXPECT_EQ(thisNameExists(s.side[0].get(), s.side[3].get(), krLinear::Point(0, 0, 0), 1, 0, s.side[1].get(),
                             krLinear::Point(10, 0, 0), 1, 0, krLinear::Point(6, 0, 0)),
              n);
}

TEST(SegmentNameData, AMatchFollowsAMovedCrossingAndUpdatesTheResolvedName)
{
    NamedSquare s;
    SegmentName* n = s.name(0);
    ASSERT_NE(n, nullptr);
    s.side[1]->replaceSpline(segment(8, -1, 8, 11));
    kr::vector<krNUX::nuxCompactSpline> pieces;
    SegmentNameData d;
    ASSERT_EQ(naiveSegmentMatch(n, pieces, d, eAcceptNone), eExactMatch);
    ASSERT_EQ(pieces.size(), 1u);
    double lo = 0, hi = 0, p[3] = {0, 0, 0};
    pieces[0].getDomain(lo, hi);
    pieces[0].eval(hi, p);
    EXPECT_NEAR(p[0], 8.0, 1e-6);
    EXPECT_NEAR(n->getResolvedName()->get1Param(), 9.0 / 12, 1e-9);
    // The stored name itself is left for its region operator.
    EXPECT_NEAR(n->get1Param(), 11.0 / 12, 1e-9);
    // Moved off the base curve: no exact match, an approximate one.
    s.side[1]->replaceSpline(segment(20, -1, 20, 11));
    pieces.clear();
    EXPECT_EQ(naiveSegmentMatch(n, pieces, d, eAcceptNone), eNoMatch);
    EXPECT_TRUE(pieces.empty());
    EXPECT_FALSE(d.gotIsec1);
    EXPECT_EQ(robustMatch(n, d), eApproximateMatch);
}

// ---- the region operator ---------------------------------------------------------

TEST(RegionOperator, TheFilledSquareIsItsFourSidesChainedCounterClockwise)
{
    NamedSquare s;
    std::vector<SegmentName*> names;
    for (int i = 0; i < 4; ++i)
        names.push_back(s.name(i));
    kr::Reference<Contour> outer = s.contour(names);
    kr::Reference<Region> region = Region::create(s.d.group.get(), 6);
    kr::Reference<RegionOperator> op = s.op(outer.get(), region.get());
    region->setKillMe(true);
    EXPECT_TRUE(op->evaluate(nullptr));
    EXPECT_TRUE(region->getValid());
    EXPECT_FALSE(region->getKillMe());
    kr::vector<const krNUX::nuxCompactSpline*> out;
    ASSERT_EQ(region->getOuterBound(out), 4);
    for (int i = 0; i < 4; ++i) {
        double lo = 0, hi = 0, a[3], b[3];
        out[i]->getDomain(lo, hi);
        out[i]->eval(hi, a);
        out[(i + 1) % 4]->getDomain(lo, hi);
        out[(i + 1) % 4]->eval(lo, b);
        EXPECT_NEAR(std::hypot(a[0] - b[0], a[1] - b[1]), 0.0, 1e-6) << i;
        EXPECT_TRUE(outer->getDir(i)) << i;
    }
    EXPECT_EQ(RegionOperator::getOperatorForOuterContour(outer.get()), op.get());
    EXPECT_EQ(region->getRegionOperator(), op.get());
    kr::set<uint64_t> kill;
    op->getKillListForEntity(region.get(), kill);
    EXPECT_EQ(kill.count(op->getId()), 1u);
    // Read the other way round, the walk is clockwise: every piece reversed
    // and every direction against its curve... still counter-clockwise.
    kr::Reference<Contour> back = s.contour({names[3], names[2], names[1], names[0]});
    kr::Reference<Region> other = Region::create(s.d.group.get(), 6);
    s.op(back.get(), other.get())->evaluate(nullptr);
    EXPECT_TRUE(other->getValid());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(back->getDir(i)) << i;
}

TEST(RegionOperator, GapsBetweenPiecesAreHeldTo25Units)
{
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<double, double>>> curves;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"closed triangle", {{{0, 0}, {100, 0}}, {{100, 0}, {50, 80}}, {{50, 80}, {0, 0}}}, true},
        {"closing gap 20", {{{0, 0}, {100, 0}}, {{100, 0}, {50, 80}}, {{50, 80}, {10, 16}}}, true},
        {"first junction 30", {{{0, 0}, {100, 0}}, {{130, 0}, {50, 80}}, {{50, 80}, {0, 0}}}, false},
        {"later junction 30", {{{0, 0}, {100, 0}}, {{100, 0}, {50, 80}}, {{50, 110}, {0, 0}}}, false},
        {"one open piece", {{{0, 0}, {100, 0}}}, false},
        {"one piece closing within 25", {{{0, 0}, {100, 0}, {100, 50}, {20, 0}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillDoc d;
        std::vector<kr::Reference<NurbsCurve>> curves;
        kr::Reference<Contour> outer = Contour::create(d.group.get(), 6);
        for (const auto& pts : c.curves) {
            curves.push_back(NurbsCurve::create(polylineSpline(pts), d.group.get(), 6));
            double lo = 0, hi = 0;
            curves.back()->getSpline().getDomain(lo, hi);
            outer->addSegName(nameSegmentForceParam(curves.back().get(), nullptr, lo, nullptr, hi, (lo + hi) / 2));
        }
        kr::Reference<Region> region = Region::create(d.group.get(), 6);
        kr::Reference<RegionOperator> op = RegionOperator::create(d.group.get(), 6);
        op->setRegion(region.get());
        op->setOuterContour(outer.get());
        op->evaluate(nullptr);
        EXPECT_EQ(region->getValid(), c.valid);
        EXPECT_EQ(region->hasOuterBound(), c.valid);
    }
}

TEST(RegionOperator, AZeroAreaLoopCountsAsCounterClockwise)
{
    FillDoc d;
    kr::Reference<NurbsCurve> out = NurbsCurve::create(polylineSpline({{0, 0}, {10, 0}}), d.group.get(), 6);
    kr::Reference<NurbsCurve> back = NurbsCurve::create(polylineSpline({{10, 0}, {0, 0}}), d.group.get(), 6);
    kr::Reference<Contour> outer = Contour::create(d.group.get(), 6);
    outer->addSegName(nameSegmentForceParam(out.get(), nullptr, 0, nullptr, 1, 0.5));
    outer->addSegName(nameSegmentForceParam(back.get(), nullptr, 0, nullptr, 1, 0.5));
    kr::Reference<Region> region = Region::create(d.group.get(), 6);
    kr::Reference<RegionOperator> op = RegionOperator::create(d.group.get(), 6);
    op->setRegion(region.get());
    op->setOuterContour(outer.get());
    op->evaluate(nullptr);
    ASSERT_TRUE(region->getValid());
    // Start to end first: both pieces were reversed, and a zero area keeps
    // the counter-clockwise reading.
    EXPECT_FALSE(outer->getDir(0));
    EXPECT_FALSE(outer->getDir(1));
}

TEST(RegionOperator, FallsBackToTheRepairedNamesAndFailsOnABrokenHole)
{
    NamedSquare s;
    std::vector<SegmentName*> names;
    for (int i = 0; i < 4; ++i)
        names.push_back(s.name(i));
    // The names list holds a side bounded by a curve it does not cross;
    // the repaired list is whole.
    SegmentName* broken = s.name(0);
    SegmentNameData data;
    name2Data(broken, data);
    data.isec1 = s.side[2].get();
    data2Name(broken, data);
    data2Name(broken->getResolvedName(), data);
    kr::Reference<Contour> outer = s.contour({broken, names[1], names[2], names[3]});
    for (SegmentName* n : names)
        outer->addRepairSegName(n);
    kr::Reference<Region> region = Region::create(s.d.group.get(), 6);
    kr::Reference<RegionOperator> op = s.op(outer.get(), region.get());
    op->evaluate(nullptr);
    EXPECT_TRUE(region->getValid());
    EXPECT_EQ(outer->getNumRepairNames(), 4);
    EXPECT_TRUE(outer->gotRepairedDirs());
    EXPECT_FALSE(outer->gotDirs());

    // A hole whose only piece does not close: invalid, mark kept; the
    // outer boundary is still written.
    kr::Reference<NurbsCurve> stick = NurbsCurve::create(polylineSpline({{2, 2}, {40, 2}}), s.d.group.get(), 6);
    kr::Reference<Contour> hole = Contour::create(s.d.group.get(), 6);
    hole->addSegName(nameSegmentForceParam(stick.get(), nullptr, 0, nullptr, 1, 0.5));
    kr::Reference<Contour> whole = s.contour(names);
    kr::Reference<Region> holed = Region::create(s.d.group.get(), 6);
    kr::Reference<RegionOperator> op2 = s.op(whole.get(), holed.get());
    op2->setInnerContour(hole.get());
    EXPECT_EQ(op2->getNumInnerContours(), 1);
    EXPECT_EQ(op2->getInnerContour(0), hole.get());
    EXPECT_EQ(op2->getInnerContour(1), nullptr);
    holed->setKillMe(true);
    op2->evaluate(nullptr);
    EXPECT_FALSE(holed->getValid());
    EXPECT_TRUE(holed->getKillMe());
    EXPECT_TRUE(holed->hasOuterBound());
}

TEST(RegionOperator, WithoutItsRegionAnOperatorDoesNothing)
{
    NamedSquare s;
    std::vector<SegmentName*> names;
    for (int i = 0; i < 4; ++i)
        names.push_back(s.name(i));
    kr::Reference<Contour> outer = s.contour(names);
    outer->addRepairSegName(names[0]);
    kr::Reference<RegionOperator> op = s.op(outer.get(), nullptr);
    EXPECT_TRUE(op->evaluate(nullptr));
    EXPECT_EQ(outer->getNumRepairNames(), 1);
    // An empty outer contour resolves to a valid empty region.
    kr::Reference<Contour> empty = Contour::create(s.d.group.get(), 6);
    kr::Reference<Region> region = Region::create(s.d.group.get(), 6);
    s.op(empty.get(), region.get())->evaluate(nullptr);
    EXPECT_TRUE(region->getValid());
    EXPECT_FALSE(region->hasOuterBound());
}

TEST(CurveToContourOperator, InputsFollowTheNamesOfItsContour)
{
    NamedSquare s;
    SegmentName* bottom = nameSegmentForceParam(s.side[0].get(), nullptr, 0, nullptr, 1, 0.5);
    SegmentName* right = nameSegmentForceParam(s.side[1].get(), nullptr, 0, nullptr, 1, 0.5);
    kr::Reference<Contour> c = s.contour({bottom});
    CurveToContourOperator* op = c->getC2COp();
    ASSERT_NE(op, nullptr);
    // Inputs {bottom, top} against names on {bottom, right}.
    op->pushBackInput(names::roleInputCurve, s.side[2].get());
    c->addRepairSegName(right);
    EXPECT_TRUE(op->fixupInputs());
    std::vector<uint64_t> got = inputIds(op), want = {s.side[0]->getId(), s.side[1]->getId()};
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    // A curve in two contours has two operators; a contour one.
    kr::Reference<Contour> other = s.contour({nameSegmentForceParam(s.side[0].get(), nullptr, 0, nullptr, 1, 0.5)});
    kr::vector<CurveToContourOperator*> ops;
    EXPECT_EQ(CurveToContourOperator::getOperatorsForEntity(s.side[0].get(), ops), 2);
    EXPECT_EQ(CurveToContourOperator::getOperatorsForEntity(c.get(), ops), 1);
    EXPECT_EQ(ops[0], op);
    kr::Reference<NurbsCurve> loose = NurbsCurve::create(segment(0, 0, 1, 1), nullptr, 0);
    EXPECT_EQ(CurveToContourOperator::getOperatorsForEntity(loose.get(), ops), 0);
    EXPECT_TRUE(ops.empty());
    // No names left: no inputs.
    c->removeAllNames();
    c->removeAllRepairNames();
    EXPECT_FALSE(op->fixupInputs());
    EXPECT_TRUE(inputIds(op).empty());
}

TEST(SegmentNameData, ACurveTouchingTheBaseGivesNoCrossingSign)
{
    FillDoc d;
    kr::Reference<NurbsCurve> base = d.line(-10, 0, 10, 0);
    // A cubic that touches the base at the origin, level with it.
    const double xy[8] = {-2, 4, -2.0 / 3, -4.0 / 3, 2.0 / 3, -4.0 / 3, 2, 4};
    kr::Reference<NurbsCurve> touching = NurbsCurve::create(cubicSpline(xy), d.group.get(), 6);
    kr::Reference<NurbsCurve> crossing = d.line(5, -5, 5, 5);
    SegmentNameData data;
    ASSERT_TRUE(computeSegmentNameData(base.get(), touching.get(), 0.5, -1, -1, crossing.get(), 0.75, -1, -1, 0.6,
                                       eAcceptNone, data, eNoDirection));
    ASSERT_TRUE(data.gotIsec0);
    EXPECT_NEAR(data.p0[0], 0.0, 1e-3);
    EXPECT_EQ(data.curveTan0, 0);
    EXPECT_EQ(data.curveTan1, 1);
}

TEST(SegmentNameData, TheAcceptanceFormTakesFixedEndsAsTheyAre)
{
    NamedSquare s;
    SegmentNameData d;
    d.isectIdx0 = 7;
    // Both ends fixed: the given parameters are the crossings, the bias
    // their middle.
    ASSERT_TRUE(computeSegmentNameData(s.side[0].get(), s.side[3].get(), 0.3, -1, -1, s.side[1].get(), 0.6, -1, -1,
                                       eAcceptBoth, d, eNoDirection));
    EXPECT_TRUE(d.gotIsec0 && d.gotIsec1);
    EXPECT_DOUBLE_EQ(d.pParam0, 0.3);
    EXPECT_DOUBLE_EQ(d.pParam1, 0.6);
    EXPECT_DOUBLE_EQ(d.biasPercentParam, 0.45);
    EXPECT_EQ(d.isectIdx0, 7);
    // Both ends on the one crossing of the right side, no other to step
    // to: no record.
    SegmentNameData same;
    EXPECT_FALSE(computeSegmentNameData(s.side[0].get(), s.side[1].get(), 0.9, -1, -1, s.side[1].get(), 0.92, -1, -1,
                                        eAcceptNone, same, eForward));
    // Without a direction the two ends may share it.
    EXPECT_TRUE(computeSegmentNameData(s.side[0].get(), s.side[1].get(), 0.9, -1, -1, s.side[1].get(), 0.92, -1, -1,
                                       eAcceptNone, same, eNoDirection));
}
