// Repairing fills whose names no longer resolve after an edit, and
// deleting names no contour holds.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/CommonModel/Fills/RegionRepairKit.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/CommonModel/Fills/SegmentNames.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"

#include "FillGraph.h"
#include "FillsLayer.h"

using namespace epCommonModel;
using namespace fillstest;

namespace {

class OpenKit : public RegionRepairKit {
public:
    using RegionRepairKit::_nameNUXContours;
};

// A square 0..100 on a design-capture layer, its strokes ten units past
// each corner, filled from the face around (50, 50).
struct FilledSquare {
    StrokeLayer l;
    CurveOcc bottom, right, top, left;
    kr::Reference<Contour> outer;
    kr::Reference<Region> region;
    kr::Reference<RegionOperator> op;
    epDC::DCGroup* group() { return static_cast<epDC::DCGroup*>(l.group.get()); }
    std::vector<KCurveOperator*> ops;
    // Of plain curves, or of KCurve strokes.
    explicit FilledSquare(bool strokes = false)
    {
        const double xy[4][4] = {{-10, 0, 110, 0}, {100, -10, 100, 110}, {110, 100, -10, 100}, {0, 110, 0, -10}};
        CurveOcc* sides[4] = {&bottom, &right, &top, &left};
        for (int i = 0; i < 4; ++i) {
            if (strokes) {
                ops.push_back(l.stroke(xy[i][0], xy[i][1], xy[i][2], xy[i][3], 12));
            } else {
                *sides[i] = l.line(xy[i][0], xy[i][1], xy[i][2], xy[i][3]);
            }
        }
        if (strokes) {
            l.evaluate();
            for (int i = 0; i < 4; ++i)
                *sides[i] = CurveOcc(l.root.get(), ops[i]->getFirstNurbs());
        }
        l.enable();
        l.settle();
    }
    bool fill()
    {
        DirSegVec loop;
        kr::vector<DirSegVec> inner;
        CurveSegmentManager::SegmentRefs visited, first;
        if (!l.manager.findRegionContainingPoint(krLinear::Point2Flt(50.0f, 50.0f), loop, inner, visited, first))
            return false;
        std::vector<PlanerRegionFinder::VectorFillNUXContour> contours(1);
        PlanerRegionFinder::csmRegionToNuxRegion(loop, inner, contours[0]);
        OpenKit kit;
        std::vector<RegionRepairKit::NUXContourNamesHolder> holders;
        kr::vector<SegmentName*> names;
        kit._nameNUXContours(contours, holders, names);
        outer = Contour::create(group(), 6);
        for (SegmentName* n : holders[0].outerNames)
            outer->addSegName(n);
        region = Region::create(group(), 6);
        op = RegionOperator::create(group(), 6);
        op->setRegion(region.get());
        op->setOuterContour(outer.get());
        op->evaluate(nullptr);
        return region->getValid();
    }
    NurbsCurve* curve(const CurveOcc& c) { return c.getEntity(); }
};

}  // namespace

TEST(RegionRepairKit, AllRegionsValidLeaveEverythingAsItIs)
{
    FilledSquare s;
    ASSERT_TRUE(s.fill());
    ASSERT_EQ(s.outer->getNumNames(), 4);
    RegionRepairKit kit;
    kit.setGroup(s.group());
    EXPECT_FALSE(kit.repairAll(s.l.manager));
    EXPECT_EQ(s.outer->getNumRepairNames(), 0);
    EXPECT_EQ(kit.findBadRegions(), 0);
    RegionRepairKit::OperatorSet still;
    EXPECT_EQ(kit.getStillBadRegions(still), 0);
    kr::vector<Region*> touched, others;
    kit.getDomSubRegions(touched, others);
    EXPECT_TRUE(touched.empty());
    EXPECT_TRUE(others.empty());
}

TEST(RegionRepairKit, ABrokenTopIsBridgedIntoRepairedNames)
{
    FilledSquare s;
    ASSERT_TRUE(s.fill());
    const std::vector<uint64_t> before(s.outer->getNameIds().begin(), s.outer->getNameIds().end());
    // The top broken in two: its own curve keeps the right part, a new
    // stroke crosses it and the left side higher up.
    s.curve(s.top)->replaceSpline(segment(110, 100, 15, 100));
    s.l.line(50, 90, -10, 110);
    s.l.settle();
    s.op->evaluate(nullptr);
    ASSERT_FALSE(s.region->getValid());

    RegionRepairKit kit;
    kit.setGroup(s.group());
    EXPECT_FALSE(kit.repairAll(s.l.manager));
    EXPECT_TRUE(s.region->getValid());
    EXPECT_EQ(std::vector<uint64_t>(s.outer->getNameIds().begin(), s.outer->getNameIds().end()), before);
    // One repaired name per piece of the new loop: bottom, right, the
    // kept top, the new stroke, the left side below it.
    ASSERT_EQ(s.outer->getNumRepairNames(), 5);
    for (int i = 0; i < 5; ++i) {
        SegmentName* n = s.outer->getRepairSegment(i);
        ASSERT_NE(n, nullptr);
        SegmentName* twin = n->getResolvedName();
        ASSERT_NE(twin, nullptr) << i;
        SegmentNameData a, b;
        name2Data(n, a);
        name2Data(twin, b);
        EXPECT_TRUE(sameSegment(a, b)) << i;
        EXPECT_DOUBLE_EQ(a.pParam0, b.pParam0) << i;
        EXPECT_DOUBLE_EQ(a.pParam1, b.pParam1) << i;
    }
    kr::vector<const krNUX::nuxCompactSpline*> bound;
    EXPECT_EQ(s.region->getOuterBound(bound), 5);
    // Nothing is left to repair: a second call finds the region valid.
    EXPECT_FALSE(kit.repairAll(s.l.manager));
    EXPECT_EQ(kit.findBadRegions(), 0);
}

TEST(RegionRepairKit, CleanupDeletesNamesNoContourHolds)
{
    FilledSquare s;
    ASSERT_TRUE(s.fill());
    SegmentName* loose = nameSegmentForceParam(s.curve(s.bottom), nullptr, 0, nullptr, 1, 0.5);
    ASSERT_NE(loose, nullptr);
    SegmentNameData d;
    name2Data(loose, d);
    data2Name(loose->findOrCreateResolvedName(), d);
    // A free-ended name held by the contour: kept, though it has no
    // bounding curves.
    SegmentName* free = nameSegmentForceParam(s.curve(s.right), nullptr, 0, nullptr, 0.05, 0.02);
    s.outer->addRepairSegName(free);
    SegmentName* freeInNames = nameSegmentForceParam(s.curve(s.top), nullptr, 0, nullptr, 0.05, 0.02);
    s.outer->addSegName(freeInNames);
    kr::vector<SegmentName*> names;
    names.push_back(loose);
    names.push_back(free);
    names.push_back(freeInNames);
    for (int i = 0; i < s.outer->getNumNames(); ++i)
        names.push_back(s.outer->getSegment(i));
    kr::vector<epKernel::Entity*> members;
    s.group()->getAllMembers(members);
    const int count = members.size();
    EXPECT_EQ(RegionRepairKit::cleanupSegmentNames(s.group(), names), 2);
    members.clear();
    s.group()->getAllMembers(members);
    EXPECT_EQ(int(members.size()), count - 2);
    EXPECT_EQ(s.outer->getNumNames(), 5);
    EXPECT_EQ(s.outer->getNumRepairNames(), 1);
}

TEST(RegionRepairKit, EachRepairLooksForBadRegionsAfresh)
{
    FilledSquare s;
    ASSERT_TRUE(s.fill());
    // The left side gone far away: no face to repair into.
    s.curve(s.left)->replaceSpline(segment(500, 110, 500, -10));
    s.l.settle();
    s.op->evaluate(nullptr);
    ASSERT_FALSE(s.region->getValid());
    RegionRepairKit kit;
    kit.setGroup(s.group());
    EXPECT_FALSE(kit.repairAll(s.l.manager));
    EXPECT_FALSE(s.region->getValid());
    // The fill removed: the next repair must not reach for its operator.
    epKernel::Entity* doomed[] = {s.region.get(), s.op.get()};
    s.op = kr::Reference<RegionOperator>();
    s.region = kr::Reference<Region>();
    epDC::DCGroup::deepEntityDelete(doomed, doomed + 2);
    EXPECT_FALSE(kit.repairAll(s.l.manager));
    EXPECT_EQ(kit.findBadRegions(), 0);
}

TEST(RegionRepairKit, AFillSurvivesItsStrokeBrokenByTheCurveTools)
{
    FilledSquare s(true);
    ASSERT_TRUE(s.fill());
    // The top stroke keeps its right part; a new stroke crosses it and the
    // left side higher up.
    kr::vector<krLinear::Point2> kept;
    for (int i = 0; i <= 12; ++i)
        kept.append(krLinear::Point2(110 - 95.0 * i / 12, 100));
    s.ops[2]->updateTessAndPins(kept);
    KCurveOperator* piece = s.l.stroke(50, 90, -10, 110, 12);
    epDC::DCEvaluationContext* context = s.group()->getDCEvaluationContext(nullptr, nullptr);
    ASSERT_NE(context, nullptr);
    context->setNoRegionRepair(false);
    kr::vector<KCurveOperator*> replaced;
    replaced.push_back(s.ops[2]);
    replaced.push_back(piece);
    RegionRepairKit::replaceCurves(s.l.manager, replaced);
    EXPECT_FALSE(context->isNoRegionRepair());
    NurbsCurve* added = piece->getFirstNurbs();
    ASSERT_NE(added, nullptr);
    ASSERT_NE(s.l.manager.getSegments(CurveOcc(s.l.root.get(), added)), nullptr);
    // The left side's name started at the broken top; it now starts at the
    // new piece, the nearest crossing beyond its end on that side.
    SegmentName* leftName = nullptr;
    for (int i = 0; i < s.outer->getNumNames(); ++i)
        if (s.outer->getSegment(i)->getBaseCurve() == s.curve(s.left))
            leftName = s.outer->getSegment(i);
    ASSERT_NE(leftName, nullptr);
    EXPECT_EQ(leftName->getISect0(), added);
    EXPECT_EQ(leftName->getResolvedName()->getISect0(), added);
    s.op->evaluate(nullptr);
    EXPECT_FALSE(s.region->getValid());
    RegionRepairKit kit;
    kit.setGroup(s.group());
    EXPECT_FALSE(kit.repairAll(s.l.manager));
    ASSERT_TRUE(s.region->getValid());
    kr::vector<const krNUX::nuxCompactSpline*> bound;
    EXPECT_EQ(s.region->getOuterBound(bound), 5);

    // Saved and read back, the fill is still there with its repaired names.
    TempDir dir;
    const std::string path = dir.path + "/fill.ils";
    kr::Reference<epKernel::Group> main = epKernel::Group::create(s.l.doc.get(), 0);
    s.l.doc->setDefaultGroup(main->getId());
    const uint64_t groupId = s.group()->getId(), regionId = s.region->getId(), contourId = s.outer->getId();
    s.l.doc->setFilename(krString::IString(path.c_str(), krString::UTF8Encoding));
    s.l.doc->setNeedSave(true);
    s.l.doc->setDirtyPersistence(true, true);
    ASSERT_TRUE(s.l.doc->save(false, false));
    Reopened o = reopen(path, groupId);
    ASSERT_NE(o.group, nullptr);
    Region* region = Region::getAsRegion(o.group->getEntity(epKernel::EntityKey(regionId)));
    Contour* contour = Contour::getAsContour(o.group->getEntity(epKernel::EntityKey(contourId)));
    ASSERT_TRUE(region && contour);
    EXPECT_TRUE(region->getValid());
    bound.clear();
    EXPECT_EQ(region->getOuterBound(bound), 5);
    EXPECT_EQ(contour->getNumRepairNames(), 5);
    ASSERT_NE(contour->getRepairSegment(0), nullptr);
    EXPECT_NE(contour->getRepairSegment(0)->getBaseCurve(), nullptr);
    EXPECT_EQ(region->getRegionOperator() != nullptr, true);
}

TEST(RegionRepairKit, ReplacingWithOneOperatorUpdatesWithoutRepair)
{
    FilledSquare s(true);
    ASSERT_TRUE(s.fill());
    epDC::DCEvaluationContext* context = s.group()->getDCEvaluationContext(nullptr, nullptr);
    ASSERT_NE(context, nullptr);
    context->setNoRegionRepair(false);
    SegmentNameData before;
    name2Data(s.outer->getSegment(0), before);
    kr::vector<KCurveOperator*> one;
    one.push_back(s.ops[0]);
    RegionRepairKit::replaceCurves(s.l.manager, one);
    EXPECT_FALSE(context->isNoRegionRepair());
    EXPECT_FALSE(s.l.manager.isDirty());
    SegmentNameData after;
    name2Data(s.outer->getSegment(0), after);
    EXPECT_TRUE(sameSegment(before, after));
    s.op->evaluate(nullptr);
    EXPECT_TRUE(s.region->getValid());
    RegionRepairKit::replaceCurves(s.l.manager, kr::vector<KCurveOperator*>());
}

TEST(RegionRepairKit, MergedCurvesCarryTheirNamesOver)
{
    StrokeLayer l;
    KCurveOperator* kept = l.stroke(0, 0, 50, 0, 10);
    KCurveOperator* absorbed = l.stroke(50, 0, 100, 0, 10);
    CurveOcc leftBar = l.line(10, -10, 10, 10), rightBar = l.line(90, -10, 90, 10);
    l.evaluate();
    NurbsCurve* k = kept->getFirstNurbs();
    NurbsCurve* a = absorbed->getFirstNurbs();
    ASSERT_TRUE(k && a);
    // P on the kept curve from the left bar to the joint, Q on the absorbed
    // one from the joint to the right bar.
    SegmentName* p = nameSegmentForceParam(k, leftBar.getEntity(), 0.2, a, 1.0, 0.6);
    SegmentName* q = nameSegmentForceParam(a, k, 0.0, rightBar.getEntity(), 0.8, 0.4);
    ASSERT_TRUE(p && q);
    ASSERT_EQ(p->getISect1(), a);
    ASSERT_EQ(q->getISect1(), rightBar.getEntity());
    // The kept stroke now runs over both.
    kr::vector<krLinear::Point2> joined;
    for (int i = 0; i <= 20; ++i)
        joined.append(krLinear::Point2(5.0 * i, 0));
    kept->updateTessAndPins(joined);
    RegionRepairKit::mergeCurves(kept, absorbed);
    // P now ends where Q ended, at the right bar.
    EXPECT_EQ(p->getISect1(), rightBar.getEntity());
    EXPECT_NEAR(p->get1Point()[0], 90.0, 0.5);
    EXPECT_NEAR(p->get1Param(), fractionOf(k, k->project(krLinear::Point(90, 0, 0))), 1e-6);
    EXPECT_NEAR(p->get0Param(), fractionOf(k, k->project(krLinear::Point(10, 0, 0))), 1e-6);
    // Q moved onto the surviving curve, its ends dropped onto it.
    EXPECT_EQ(q->getBaseCurve(), k);
    EXPECT_NEAR(q->get1Point()[0], 90.0, 0.5);
    EXPECT_EQ(q->getISect0(), k);
}

namespace {

class MatchingKit : public RegionRepairKit {
public:
    using RegionRepairKit::_matchNameToNUXSeg;
    using RegionRepairKit::_matchNameToNUXSegDesprate;
    using RegionRepairKit::_removeUsedNUXContours;
    using RegionRepairKit::_scoreRegion;
};

}  // namespace

TEST(ContourMatching, TheBestScoringHolderWinsAndTheFirstOnTies)
{
    FilledSquare s;
    ASSERT_TRUE(s.fill());
    MatchingKit kit;
    RegionRepairKit::NUXContourNamesHolder same, empty, spent;
    for (int i = 0; i < s.outer->getNumNames(); ++i)
        same.outerNames.push_back(s.outer->getSegment(i));
    spent = same;
    spent.used = true;
    EXPECT_EQ(kit._scoreRegion(s.op.get(), {empty, same, same}), 1);
    EXPECT_EQ(kit._scoreRegion(s.op.get(), {empty, spent, empty}), -1);
    EXPECT_EQ(kit._scoreRegion(nullptr, {same}), -1);
    // No valid region elsewhere: every found contour is kept.
    s.region->setValid(false);
    kit.setGroup(s.group());
    std::vector<RegionRepairKit::NUXContourNamesHolder> holders = {same}, keptHolders;
    RegionRepairKit::Contours contours(1), keptContours;
    EXPECT_EQ(kit._removeUsedNUXContours(holders, contours, keptHolders, keptContours), 1);
    // A valid region with those names: the contour is taken already.
    s.region->setValid(true);
    keptHolders.clear();
    keptContours.clear();
    EXPECT_EQ(kit._removeUsedNUXContours(holders, contours, keptHolders, keptContours), 0);
}

TEST(ContourMatching, ABiasOnASegmentEndMatchesOnlyDesperately)
{
    FilledSquare s;
    NurbsCurve* bottom = s.curve(s.bottom);
    SegmentName* name = nameSegmentForceParam(bottom, nullptr, 0.2, nullptr, 0.5, 0.5);
    ASSERT_NE(name, nullptr);
    RegionRepairKit::Contours contours(1);
    PlanerRegionFinder::VectorFillNUXSegment seg;
    seg.baseCurve = bottom;
    seg.v0.param = 0.2;
    seg.v1.param = 0.5;
    contours[0].outer.segments.push_back(seg);
    MatchingKit kit;
    RegionRepairKit::UsedSegments used;
    EXPECT_EQ(kit._matchNameToNUXSeg(0, name, contours, used), nullptr);
    EXPECT_EQ(kit._matchNameToNUXSegDesprate(3, name, contours, used), &contours[0].outer.segments[0]);
    EXPECT_EQ(used.at(&contours[0].outer.segments[0]), 3);
    // Taken: nothing is left for another name.
    EXPECT_EQ(kit._matchNameToNUXSegDesprate(4, name, contours, used), nullptr);
}
