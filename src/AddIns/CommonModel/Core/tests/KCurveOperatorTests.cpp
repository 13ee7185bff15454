// The KCurve operator: stroke operators and their pins, evaluation that
// bends the polyline to moved pins and virtual pins and refits the curve,
// hinges, suspended curves during a drag, pin bookkeeping when the
// polyline's count changes, and what deleting its parts kills.
#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <string>

#include "AddIns/CommonModel/Core/tests/KCurveTestUtil.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"

using namespace epCommonModel;
using namespace kctest;
using krLinear::Point;

namespace {

// A stroke operator on 41 points of the x axis with pins at every tenth.
KCurveOperator* pinnedLine(KDoc& d)
{
    // The stroke gets pins on its two ends from create() itself, so with the three added here the
    // operator has five, at 0, 10, 20, 30 and 40. The raw pointer handed back outlives the local
    // reference because the group keeps the operator, so use it no longer than the KDoc it came
    // from.
    kr::Reference<KCurveOperator> op = KCurveOperator::create(xLine(41), d.group.get(), 6);
    for (int i : {10, 20, 30})
        op->addPin(Point2(i, 0.0), i);
    return op.get();
}

}  // namespace

TEST(KCurveOperator, AStrokeOfThreePointsGetsFourVerticesPinnedAtBothEnds)
{
    // Short strokes are padded: three points become four vertices, so the last pin is keyed 3, the
    // last vertex of the polyline, and not 2, the last index of the input. The end pins are made
    // invisible.
    KDoc d;
    const kr::vector<Point2> three{Point2(0, 0), Point2(3, 0), Point2(3, 3)};
    kr::Reference<KCurveOperator> op = KCurveOperator::create(three, d.group.get(), 6);
    ASSERT_FALSE(op.isNull());
    const kr::vector<Point2> v = vertices(*op);
    ASSERT_EQ(v.size(), 4);
    EXPECT_EQ(v[0], Point2(0, 0));
    EXPECT_EQ(v[3], Point2(3, 3));
    const kr::map<int, Point3d*> pins = pinsOf(*op);
    ASSERT_EQ(pins.size(), 2);
    EXPECT_TRUE(pins.contains(0));
    EXPECT_TRUE(pins.contains(3));
    for (const auto& p : pins)
        EXPECT_FALSE(p.second->isVisible());
    EXPECT_EQ(xyOf(pins.find(3)->second), Point2(3, 3));

    // Its default curve, and each part leads back to the operator.
    NurbsCurve* curve = op->getFirstNurbs();
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(KCurveOperator::getCurveOperator(curve), op.get());
    EXPECT_EQ(KCurveOperator::getPLineOperator(op->getTess()), op.get());
    EXPECT_EQ(KCurveOperator::getPointOperator(pins.begin()->second), op.get());
    // A point in the same group that was never made a pin leads to no operator, so membership of
    // the group alone is not enough.
    kr::Reference<Point3d> loose = Point3d::create(Point(0, 0, 0), d.group.get(), 6);
    EXPECT_EQ(KCurveOperator::getPointOperator(loose.get()), nullptr);

    // One point is repeated; none gives nothing.
    kr::Reference<KCurveOperator> dot = KCurveOperator::create(kr::vector<Point2>{Point2(7, 7)}, d.group.get(), 6);
    // A single point still yields a whole operator: (7, 7) becomes four vertices with the last pin
    // at 3. An empty stroke gives a null reference, which callers have to check.
    ASSERT_FALSE(dot.isNull());
    EXPECT_EQ(vertices(*dot).size(), 4);
    EXPECT_TRUE(pinsOf(*dot).contains(3));
    EXPECT_TRUE(KCurveOperator::create(kr::vector<Point2>(), d.group.get(), 6).isNull());
}

TEST(KCurveOperator, EvaluationFitsTheCurveAndLeavesAPolylineItsPinsLieOn)
{
    KDoc d;
    kr::vector<Point2> arc;
    for (int i = 0; i < 50; ++i)
        arc.append(Point2(i, 0.02 * i * i));
    // With no pin moved, evaluation fits the curve to the points within the tolerance computed
    // from those same points, and the vertices must compare equal, not merely near. The operator
    // is no longer dirty afterwards, so a second run would find nothing to do for it.
    kr::Reference<KCurveOperator> op = KCurveOperator::create(arc, d.group.get(), 6);
    ASSERT_GE(d.evaluate(), 0);
    NurbsCurve* curve = op->getFirstNurbs();
    ASSERT_TRUE(curve->isValid());
    EXPECT_LE(farthest(*curve, arc), KCurveFit::getFitTolerance(arc) + 1e-9);
    EXPECT_EQ(vertices(*op), arc);
    EXPECT_FALSE(isDirty(*d.group, op.get()));
}

TEST(KCurveOperator, OneDraggedMiddlePinBendsOnlyTheRunBetweenItsNeighbours)
{
    for (bool allFit : {false, true}) {
        SCOPED_TRACE(allFit ? "all-fit" : "local");
        KDoc d;
        KCurveOperator* op = pinnedLine(d);
        // Evaluating once before the mode is set and the pin is dragged settles the straight line,
        // so whatever moves in the next run comes from the pin at 20 alone.
        ASSERT_GE(d.evaluate(), 0);
        d.context->setAllFit(allFit);
        pinsOf(*op).find(20)->second->setPoint(Point(20, 3, 0));
        ASSERT_GE(d.evaluate(), 0);
        const kr::vector<Point2> v = vertices(*op);
        ASSERT_EQ(v.size(), 41);
        EXPECT_NEAR(v[20][1], 3.0, 1e-9);
        // Vertices 15 and 25 lie midway between the dragged pin and its neighbours at 10 and 30,
        // so in both modes they must have risen with it.
        EXPECT_GT(v[15][1], 0.1);
        EXPECT_GT(v[25][1], 0.1);
        // Pins stay where they are.
        EXPECT_NEAR(v[10][1], 0.0, 1e-12);
        EXPECT_NEAR(v[30][1], 0.0, 1e-12);
        // The largest height among vertices beyond the neighbouring pins tells the two modes
        // apart. A local bend leaves them at exactly 0, since they are not touched; all-fit moves
        // them a little, even though the pins at 10 and 30 hold to 1e-12.
        double outside = 0.0;
        for (int i : {1, 5, 9, 31, 35, 39})
            outside = std::max(outside, std::fabs(v[i][1]));
        if (allFit) {
            EXPECT_GT(outside, 1e-6);
        } else {
            EXPECT_EQ(outside, 0.0);
        }
        // The curve follows the bent polyline.
        EXPECT_LE(farthest(*op->getFirstNurbs(), kr::vector<Point2>{Point2(20, 3)}), 1e-6);
    }
}

TEST(KCurveOperator, WithoutMiddlePinsTheyFollowTheBentPolyline)
{
    KDoc d;
    KCurveOperator* op = pinnedLine(d);
    ASSERT_GE(d.evaluate(), 0);
    // With middle pins off, the bend is driven by the end pins. Lifting pin 20 to y 4 therefore
    // leaves the polyline exactly straight, while lifting pin 40 to y 5 bends it.
    d.info().setUseMiddlePins(false);
    // A middle pin moved alone constrains nothing.
    Point3d* middle = pinsOf(*op).find(20)->second;
    middle->setPoint(Point(20, 4, 0));
    ASSERT_GE(d.evaluate(), 0);
    EXPECT_EQ(vertices(*op), xLine(41));

    pinsOf(*op).find(40)->second->setPoint(Point(40, 5, 0));
    ASSERT_GE(d.evaluate(), 0);
    const kr::vector<Point2> v = vertices(*op);
    EXPECT_NEAR(v[40][1], 5.0, 1e-9);
    // After the bend the direction is reversed for the middle pins: they are placed on the vertex
    // they are keyed to, at z 0. The end pins satisfy the same check because the polyline was bent
    // to them.
    for (const auto& p : pinsOf(*op)) {
        EXPECT_NEAR((xyOf(p.second) - v[p.first]).length(), 0.0, 1e-12) << p.first;
        EXPECT_EQ(p.second->evalPoint()[2], 0.0);
    }
    // The height of 4 set by hand is gone: the pin now has the height of vertex 20 on the bent
    // polyline, which is lower.
    EXPECT_LT(xyOf(middle)[1], 4.0);
}

TEST(KCurveOperator, AVirtualPinOnARealPinWarnsAndThePinWins)
{
    KDoc d;
    KCurveOperator* op = pinnedLine(d);
    ASSERT_GE(d.evaluate(), 0);
    // Index 20 already has a real pin at y 0, so this target at y 9 is refused. Index 15 is free,
    // so its target at y 2 is honoured in the same evaluation.
    d.info().addVirtualPin(op, 20, Point(20, 9, 0));
    d.info().addVirtualPin(op, 15, Point(15, 2, 0));
    // Virtual pins change no entity: the caller asks for the evaluation.
    op->forceModification();
    ::testing::internal::CaptureStdout();
    ASSERT_GE(d.evaluate(), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The whole captured output is compared, so the warning must come once, for the clash at 20,
    // and the accepted virtual pin at 15 must print nothing.
    EXPECT_EQ(out, "Warning: a virtual pin is too close to a real pin\n");
    const kr::vector<Point2> v = vertices(*op);
    EXPECT_NEAR(v[20][1], 0.0, 1e-9);
    EXPECT_NEAR(v[15][1], 2.0, 1e-9);
    // The fit passes the virtual pin and the pin, not the refused target.
    const NurbsCurve& curve = *op->getFirstNurbs();
    EXPECT_LE(farthest(curve, kr::vector<Point2>{Point2(15, 2), Point2(20, 0)}), KCurveFit::getFitTolerance(v));
    // A curve that had taken the refused target would pass close to (20, 9). Staying more than one
    // unit away shows that the refusal reaches the fit as well as the polyline.
    EXPECT_GT(farthest(curve, kr::vector<Point2>{Point2(20, 9)}), 1.0);
}

TEST(KCurveOperator, HingeRequestsOutsideTheInnerVerticesOrRepeatedAreRefused)
{
    KDoc d;
    KCurveOperator* op = pinnedLine(d);
    struct Case {
        int index;
        bool made;
    };
    // On 41 vertices a hinge may stand at 1 to 39. The ends 0 and 40 are refused, as are -3 and
    // 41, which are no vertices, and the second request for 12. A refusal is a null return and
    // leaves the hinges already there as they were.
    const Case cases[] = {{0, false}, {40, false}, {-3, false}, {41, false}, {12, true}, {12, false}, {25, true}};
    for (const Case& c : cases)
        EXPECT_EQ(op->addHingeIndex(c.index) != nullptr, c.made) << c.index;
    kr::set<int> hinges;
    op->getHingeIndices(hinges);
    EXPECT_EQ(stdSet(hinges), (std::set<int>{12, 25}));
    kr::vector<NurbsCurve*> curves;
    op->getNurbsCurves(curves);
    // Two hinges split the stroke into three curves: the default one and one for each hinge.
    EXPECT_EQ(curves.size(), 3);

    // Removing one leaves the other at its own vertex.
    NurbsCurve* removed = op->removeHingeIndex(12);
    ASSERT_NE(removed, nullptr);
    // Removing a hinge detaches its curve from the operator and returns it, but the curve is still
    // a member of the group. Taking it out of the group is left to the caller.
    EXPECT_EQ(removed->getMembership(), d.group.get());
    // The set still holds 12 and 25 from the earlier call, so reading back just 25 also shows that
    // getHingeIndices replaces the contents and does not add to them.
    op->getHingeIndices(hinges);
    EXPECT_EQ(stdSet(hinges), (std::set<int>{25}));
    EXPECT_EQ(op->removeHingeIndex(12), nullptr);
    // Index 0 stands for the default curve, which is not a hinge and cannot be removed this way.
    EXPECT_EQ(op->removeHingeIndex(0), nullptr);
}

TEST(KCurveOperator, PinIndicesMoveWithoutShiftingTheOtherPins)
{
    KDoc d;
    KCurveOperator* op = pinnedLine(d);
    // The pointer is kept so that the check below can tell the same pin at 40 from a new one made
    // in its place.
    Point3d* at40 = pinsOf(*op).find(40)->second;
    // The move from 10 to 35 jumps over the pins at 20 and 30. An implementation that treated the
    // pins as an ordered list and shifted them would change their keys or positions, and the
    // checks below would catch it.
    EXPECT_TRUE(op->changePinIndex(10, 35));
    kr::map<int, Point3d*> pins = pinsOf(*op);
    EXPECT_EQ(pins.size(), 5);
    EXPECT_EQ(pins.find(40)->second, at40);
    EXPECT_TRUE(pins.contains(35));
    EXPECT_FALSE(pins.contains(10));
    // The pins between keep their vertices.
    ASSERT_TRUE(pins.contains(20) && pins.contains(30));
    EXPECT_EQ(xyOf(pins.find(20)->second), Point2(20, 0));
    EXPECT_EQ(xyOf(pins.find(30)->second), Point2(30, 0));
    // There is no pin at 11, so there is nothing to move and the answer is false.
    EXPECT_FALSE(op->changePinIndex(11, 12));
    // An index another pin holds is refused, not overwritten.
    EXPECT_FALSE(op->changePinIndex(20, 30));
    EXPECT_EQ(pinsOf(*op).size(), 5);
    // Moving a pin to the index it already has counts as success, although that index is taken,
    // because the holder is the pin itself.
    EXPECT_TRUE(op->changePinIndex(20, 20));

    EXPECT_TRUE(op->removePin(35));
    EXPECT_FALSE(op->removePin(35));
    // Pins 0, 20, 30 and 40 are left. removeMidPins then drops 20 and 30 and keeps the two ends,
    // which the bend needs.
    EXPECT_EQ(pinsOf(*op).size(), 4);
    op->removeMidPins();
    pins = pinsOf(*op);
    EXPECT_EQ(pins.size(), 2);
    EXPECT_TRUE(pins.contains(0));
    EXPECT_TRUE(pins.contains(40));
}

TEST(KCurveOperator, ANewVertexCountCarriesPinsToTheSameChordParameter)
{
    KDoc d;
    KCurveOperator* op = pinnedLine(d);
    // The same segment with twice the vertices.
    ASSERT_TRUE(op->updateTessAndPins(xLine(81, 0.5)));
    const kr::map<int, Point3d*> pins = pinsOf(*op);
    kr::set<int> indices;
    for (const auto& p : pins) {
        indices.insert(p.first);
        EXPECT_NEAR((xyOf(p.second) - Point2(p.first * 0.5, 0.0)).length(), 0.0, 1e-12) << p.first;
    }
    EXPECT_EQ(stdSet(indices), (std::set<int>{0, 20, 40, 60, 80}));
    EXPECT_EQ(op->getTess()->getNumVertices(), 81);

    // Two pins: the last one goes to the new last vertex.
    kr::Reference<KCurveOperator> two = KCurveOperator::create(xLine(10), d.group.get(), 6);
    // Here the length changes too: the old end at x 9 becomes x 7.25. The end pin goes from index
    // 9 to 29 and takes the position of the new last vertex, so it does not stay where it was.
    ASSERT_TRUE(two->updateTessAndPins(xLine(30, 0.25)));
    const kr::map<int, Point3d*> ends = pinsOf(*two);
    ASSERT_TRUE(ends.contains(29));
    EXPECT_EQ(xyOf(ends.find(29)->second), Point2(29 * 0.25, 0));
}

TEST(KCurveOperator, WhileSuspendedOnlyThePolylineFollowsAndResumingRefits)
{
    KDoc d;
    KCurveOperator* op = pinnedLine(d);
    NurbsCurve* hinge = op->addHingeIndex(20);
    ASSERT_GE(d.evaluate(), 0);
    NurbsCurve* first = op->getFirstNurbs();
    // The spline is copied, so it can be compared after the operator has run again.
    const krNUX::nuxCompactSpline before = first->getSpline();

    op->suspendRasterization();
    EXPECT_TRUE(op->isRasterizationSuspended());
    // While suspended, a curve can't be found under its output role, yet getNurbsCurves,
    // getFirstNurbs and getHingeIndices still report the same curves and hinges, default curve
    // first. Code that has to work during a drag should ask through these and not through the
    // role.
    EXPECT_EQ(op->getOutputEntity(epDC::Role(KCurveOperator::s_roleNurbsCurve, 0, true)), nullptr);
    kr::vector<NurbsCurve*> curves;
    op->getNurbsCurves(curves);
    EXPECT_EQ(curves, (kr::vector<NurbsCurve*>{first, hinge}));
    kr::set<int> hinges;
    op->getHingeIndices(hinges);
    EXPECT_EQ(stdSet(hinges), (std::set<int>{20}));
    // Suspending twice must not lose the curves put aside by the first call.
    op->suspendRasterization();
    EXPECT_EQ(op->getFirstNurbs(), first);

    pinsOf(*op).find(30)->second->setPoint(Point(30, 2, 0));
    ASSERT_GE(d.evaluate(), 0);
    EXPECT_NEAR(vertices(*op)[30][1], 2.0, 1e-9);
    // The polyline has followed the pin to y 2, but the curve keeps its number of control vertices
    // and still lies on the straight line: no fit ran.
    EXPECT_EQ(first->getSpline().numCVs, before.numCVs);
    EXPECT_LE(farthest(*first, xLine(41)), 1e-9);

    op->resumeRasterization();
    EXPECT_FALSE(op->isRasterizationSuspended());
    // A hinge's curve is filed under the index of its vertex, here 20, and comes back under that
    // key as the same entity. Resuming also marks the operator dirty; without that the next
    // evaluation would leave the old straight curve in place.
    EXPECT_EQ(op->getOutputEntity(epDC::Role(KCurveOperator::s_roleNurbsCurve, 20, true)), hinge);
    EXPECT_TRUE(isDirty(*d.group, op));
    ASSERT_GE(d.evaluate(), 0);
    const kr::vector<Point2> bent = vertices(*op);
    EXPECT_LE(farthest(*first, bent), KCurveFit::getFitTolerance(bent) + 1e-9);
}

TEST(KCurveOperator, DeletingThePolylineOrACurveKillsTheOperatorAndItsPins)
{
    // Ids only: a held reference keeps a removed entity a member.
    auto has = [](KDoc& d, uint64_t id) { return d.group->getEntity(epKernel::EntityKey(id)) != nullptr; };
    for (int part = 0; part < 2; ++part) {
        SCOPED_TRACE(part == 0 ? "polyline" : "curve");
        KDoc d;
        KCurveOperator* op = pinnedLine(d);
        const uint64_t opId = op->getId();
        // The ids are collected before the deletion, since the pins can't be asked for them
        // afterwards.
        std::vector<uint64_t> pins;
        for (const auto& p : pinsOf(*op))
            pins.push_back(p.second->getId());
        // The cast gives both branches of the conditional one type; a polyline pointer and a curve
        // pointer have no common type by themselves.
        epKernel::Entity* doomed = part == 0 ? static_cast<epKernel::Entity*>(op->getTess()) : op->getFirstNurbs();
        epDC::DCGroup::deepEntityDelete(doomed);
        EXPECT_FALSE(has(d, opId));
        for (uint64_t id : pins)
            EXPECT_FALSE(has(d, id)) << id;
    }
    // A pin alone goes alone.
    KDoc d;
    KCurveOperator* op = pinnedLine(d);
    const uint64_t pin = pinsOf(*op).find(20)->second->getId();
    epDC::DCGroup::deepEntityDelete(pinsOf(*op).find(20)->second);
    EXPECT_FALSE(has(d, pin));
    EXPECT_TRUE(has(d, op->getId()));
    // Deleting a pin directly also takes it out of the operator's own pin map, so five become
    // four.
    EXPECT_EQ(pinsOf(*op).size(), 4);
}

TEST(KCurveOperator, WithTheDmeFitterOffEvaluationFailsAndChangesNothing)
{
    KDoc d;
    KCurveOperator* op = pinnedLine(d);
    pinsOf(*op).find(20)->second->setPoint(Point(20, 3, 0));
    // The switch is static and holds for the whole process, so it is turned back on straight after
    // the one call. The check between is an EXPECT, which does not return early, so the reset is
    // reached even when it fails.
    KCurveOperator::setUseDmeFitter(false);
    EXPECT_FALSE(op->evaluate(d.context.get()));
    KCurveOperator::setUseDmeFitter(true);
    // The pin at 20 stands at y 3, but a failed evaluation must not have bent the polyline
    // halfway. The curve was never fitted, as pinnedLine does not evaluate, and so stays invalid.
    EXPECT_EQ(vertices(*op), xLine(41));
    EXPECT_FALSE(op->getFirstNurbs()->isValid());

    // Outside a design-capture group.
    kr::Reference<KCurveOperator> loose = KCurveOperator::create(nullptr, 0);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(loose->evaluate(d.context.get()));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              " failed in KCurveOperator::evaluate -- epDC::DCGroup::isDCGroup\n");
}


TEST(KCurveOperator, AReopenedKCurveKeepsItsGraphAndItsPolylineIsReDerivedFromTheCurve)
{
    cmtest::TempFolder folder;
    const std::string path = folder.path + "/kcurve.kr";
    // The numeric ids are what links the two halves of the test: the first document and its
    // pointers are gone when the scope closes, before the file is opened.
    uint64_t groupId = 0, opId = 0;
    kr::vector<Point2> arc;
    for (int i = 0; i < 30; ++i)
        arc.append(Point2(i, 0.05 * i * i));
    {
        KDoc d(true);
        groupId = d.group->getId();
        kr::Reference<KCurveOperator> op = KCurveOperator::create(arc, d.group.get(), 6);
        opId = op->getId();
        op->addPin(arc[12], 12);
        op->addHingeIndex(20);
        ASSERT_GE(d.evaluate(), 0);
        ASSERT_TRUE(cmtest::saveAs(d, path));
    }
    cmtest::Opened o = cmtest::open(path);
    ASSERT_FALSE(o.doc.isNull());
    epDC::DCGroup* g = cmtest::loadedGraph(o.doc.get(), groupId);
    ASSERT_NE(g, nullptr);
    auto* op = dynamic_cast<KCurveOperator*>(g->getEntity(epKernel::EntityKey(opId)));
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(stdSet([&] {
                  kr::set<int> h;
                  op->getHingeIndices(h);
                  return h;
              }()),
              (std::set<int>{20}));
    const kr::map<int, Point3d*> pins = pinsOf(*op);
    // The two end pins at 0 and 29 and the one added at 12.
    EXPECT_EQ(pins.size(), 3);
    ASSERT_NE(op->getFirstNurbs(), nullptr);
    // No evaluation has run in the reopened document, so a valid curve here was read from the file
    // and not fitted again.
    ASSERT_TRUE(op->getFirstNurbs()->isValid());
    ASSERT_NE(op->getTess(), nullptr);
    // The vertices are not stored: the polyline comes back from its curve.
    EXPECT_EQ(Polyline2d::rederiveAfterRead(g), 1);
    const kr::vector<Point2> v = vertices(*op);
    // The count of 30 has to survive the reopening, because pins and hinges are keyed by vertex
    // index: with fewer vertices, key 29 would point past the end.
    ASSERT_EQ(v.size(), 30);
    // On the curve, to the sampling's resolution.
    EXPECT_LE(farthest(*op->getFirstNurbs(), v), 0.01);
    EXPECT_NEAR((v[29] - arc[29]).length(), 0.0, 1e-9);
    EXPECT_EQ(KCurveOperator::getPLineOperator(op->getTess()), op);
}

namespace {

// Samples of a hand's stroke: uneven steps, a turn back.
kr::vector<Point2> kcWave()
{
    const double xy[][2] = {{0.46, 37.14}, {2.61, 37.05}, {4.77, 36.95}, {6.93, 36.85}, {9.08, 36.76},
                            {7.42, 36.08}, {5.75, 35.39}, {5.02, 33.64}, {4.30, 31.88}, {3.57, 30.13},
                            {2.84, 28.37}, {3.79, 31.09}, {4.75, 33.80}, {5.70, 36.51}, {6.66, 39.23},
                            {7.61, 41.94}, {8.24, 44.57}, {8.87, 47.19}, {9.51, 49.82}, {10.14, 52.45},
                            {12.78, 53.08}, {15.42, 53.71}, {18.06, 54.35}, {20.70, 54.98}};
    kr::vector<Point2> out;
    for (const auto& p : xy)
        out.append(Point2(p[0], p[1]));
    return out;
}

bool kcBitwiseSameSpline(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b)
{
    // The counts are compared first, so that the loops below can use the sizes of one spline to
    // index both. The values are then compared without a tolerance, since a fresh fit could come
    // out very near the old curve and must still be told apart.
    if (a.degree != b.degree || a.getNumCVs() != b.getNumCVs() || a.getNumKnots() != b.getNumKnots())
        return false;
    for (int i = 0; i < a.getNumCVs(); ++i)
        if (a.CV(i)[0] != b.CV(i)[0] || a.CV(i)[1] != b.CV(i)[1])
            return false;
    for (int i = 0; i < a.getNumKnots(); ++i)
        if (*a.knots(i) != *b.knots(i))
            return false;
    return true;
}

}  // namespace

// An edit that moves a stroke's points refits its curve; undone, the curve
// given back is the one fitted before, not a fit of the points given back
// (which would be another curve: the page would reopen otherwise than it
// shows). Redone, the edit's curve comes back too.
TEST(KCurveOperator, UndoAndRedoOfMovedPointsGiveBackTheCurveTheyHadNotANewFit)
{
    KDoc d;
    kr::Reference<KCurveOperator> op = KCurveOperator::create(kcWave(), d.group.get(), 6);
    ASSERT_GE(d.evaluate(), 0);
    NurbsCurve* curve = op->getFirstNurbs();
    ASSERT_NE(curve, nullptr);
    // Its points made from the curve, as reading it makes them.
    ASSERT_EQ(Polyline2d::rederiveAll(d.group.get()), 1);
    // The points have just been replaced by samples of the curve, so the operator is evaluated
    // once more before the baseline is taken. The curve and points stored next are what undo has
    // to bring back.
    ASSERT_GE(d.evaluate(), 0);
    const krNUX::nuxCompactSpline drawn = curve->getSpline();
    const kr::vector<Point2> drawnPoints = vertices(*op);

    // The edit and the evaluation that refits the curve are in one transaction, so a single undo
    // takes back both the points and the curve.
    epKernel::Transaction* t = d.start("move points");
    kr::vector<Point2> shifted = vertices(*op);
    // Just the upper part of the stroke moves: a vertex at (8, 45) goes to (13.7, 44.9), while one
    // at (6, 39) stays.
    for (Point2& p : shifted)
        if (p[1] > 40)
            p = Point2(p[0] + 5.7, p[1] - 0.1);
    op->getTess()->replaceGeom(shifted);
    ASSERT_GE(d.evaluate(), 0);
    d.end(t);
    const krNUX::nuxCompactSpline moved = op->getFirstNurbs()->getSpline();
    // If the edit had left the curve as it was, the comparisons below would prove nothing, so the
    // test stops here in that case.
    ASSERT_FALSE(kcBitwiseSameSpline(moved, drawn));

    // The second round shows that an undo, a redo and the forced runs after them leave the history
    // intact for going back and forth again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(d.undo());
        // A forced run after it (an export's, a whole redraw's) runs the
        // operator whatever undo marked.
        op->forceModification();
        ASSERT_GE(d.evaluate(), 0);
        EXPECT_EQ(vertices(*op), drawnPoints);
        EXPECT_TRUE(kcBitwiseSameSpline(op->getFirstNurbs()->getSpline(), drawn));
        ASSERT_TRUE(d.redo());
        // The forced run after redo has the same duty as after undo: the operator executes, but
        // must keep the restored curve and not fit the points again.
        op->forceModification();
        ASSERT_GE(d.evaluate(), 0);
        EXPECT_TRUE(kcBitwiseSameSpline(op->getFirstNurbs()->getSpline(), moved));
    }
}
