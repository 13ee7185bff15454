// Merging constrained curves: refusals, the joint chosen by the pick, the
// two keep-a-tangent types, closing a curve, constraints that survive the
// refit, and the symmetric doublet and triplet merges.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveMerge.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/MirroredEntities.h"
#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Core/tests/ConstrainedCurveFixture.h"
#include "Kernel/DataModel/EntityKey.h"

using namespace epCommonModel;
using krLinear::Point;
using Merge = ConstrainedCurveMerge;

namespace {

// A merge rewrites the surviving operator in place and deletes entities, so each test, and each
// pass of a test's loop, builds its own document instead of sharing one.
struct MergeDoc : cmtest::CMDoc {
    MergeDoc() { cmtest::registerConstraints(true); }
    ConstrainedCurveOperator* curve(const std::vector<Point>& points, bool periodic = false)
    {
        return cmtest::evaluatedCurve(group.get(), points, periodic);
    }
    // The reference made by create is gone on return, so the raw pointer is usable only as long as
    // the group keeps the point.
    Point3d* point(const Point& p) { return Point3d::create(p, group.get(), 6).get(); }
    void tie(Point3d* a, Point3d* b) { CoincidentPointPointOperator::create(group.get(), 6)->setPoints(a, b); }
    // Binds p to the curve as a whole, not to one of its points. This is what lets a joint slide
    // on a rail, whereas tie() pins one point to another.
    void hold(Point3d* p, NurbsCurve* c) { CoincidentCurvePointOperator::create(group.get(), 6)->setPointCurve(p, c); }
    // Looks the entity up by id, so it can be asked about something already deleted. Tests
    // therefore record the id before the merge, because getId() on a deleted entity's pointer
    // would be too late.
    bool has(uint64_t id) const { return group->getEntity(epKernel::EntityKey(id)) != nullptr; }
    WorkPlane* plane()
    {
        // The plane is created on first use and then kept. Mirror relations are looked up by
        // plane, so getMirroredEnt must get the very plane that mirrorTheseTwo was given; a new
        // plane on each call would ask about a different relation.
        if (!m_plane)
            m_plane = cmtest::xPlane(group.get());
        return m_plane;
    }
    WorkPlane* m_plane = nullptr;
};

// Takes the positions by value, so a list taken before a merge still shows the old state when it
// is compared afterwards.
std::vector<Point> positions(ConstrainedCurveOperator* op)
{
    std::vector<Point> out;
    for (int i = 0; i < op->numPoints(); ++i)
        out.push_back(op->getPoint(i)->evalPoint());
    return out;
}

// Projects p to a parameter, evaluates the curve there and measures the distance back. A failed
// evaluation counts as not on the curve, and the short circuit keeps q from being read in that
// case.
bool onCurve(NurbsCurve* c, const Point& p, double tol = 1e-3)
{
    Point q;
    return c->evalPoint(c->project(p), q) && (q - p).length() < tol;
}

// A pick parameter at the fraction of the curve's domain.
double pickAt(ConstrainedCurveOperator* op, double f)
{
    // The domain is read from the spline because it need not start at 0 or have length 1. With a
    // domain of [0, 2], f = 0.25 gives 0.5.
    double lo = 0, hi = 0;
    op->getResultCurve()->getSpline().getDomain(lo, hi);
    return lo + f * (hi - lo);
}

// kLeft ends where kRight starts, at (2, 0, 0). The chords next to that point, from (1, 1) and to
// (3, -1), have the same direction, so the two curves run on through the joint without a sharp
// corner.
const std::vector<Point> kLeft = {Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0)};
const std::vector<Point> kRight = {Point(2, 0, 0), Point(3, -1, 0), Point(4, 0, 0)};

}  // namespace

TEST(ConstrainedCurveMerge, AnEndHeldOnTheOtherCurveIsRefusedBeforeAnyChange)
{
    // Both directions are tried at the joint (2, 0, 0): b's first point held on a's curve, then
    // a's last point held on b's curve. The ends touch in both passes, so the holding constraint
    // is what causes the refusal.
    for (bool heldOnFirst : {false, true}) {
        MergeDoc d;
        ConstrainedCurveOperator* a = d.curve(kLeft);
        ConstrainedCurveOperator* b = d.curve(kRight);
        if (heldOnFirst)
            d.hold(b->getFirstPoint(), a->getResultCurve());
        else
            d.hold(a->getLastPoint(), b->getResultCurve());
        Merge merge;
        bool ra = false, rb = false;
        // The return values are kept apart: a held end gives eCCMergeFailed, while the cases
        // below, a curve without an operator and curves that do not meet, give
        // eCCMergeNotPossible.
        EXPECT_EQ(merge.mergeConstrainedCurves(a, b, Merge::eCCMergeCorner, ra, rb), Merge::eCCMergeFailed);
        // A merge that had reversed b, moved a point or deleted b's curve before refusing would
        // show up in these three checks.
        EXPECT_EQ(positions(a), kLeft);
        EXPECT_EQ(positions(b), kRight);
        EXPECT_NE(b->getResultCurve(), nullptr);
    }
    MergeDoc d;
    // No constrained-curve operator makes this curve, so the merge has no through points to take
    // from it.
    kr::Reference<NurbsCurve> bare = NurbsCurve::create(d.group.get(), 6);
    ConstrainedCurveOperator* a = d.curve(kLeft);
    Merge merge;
    bool ra = false, rb = false;
    EXPECT_EQ(merge.mergeNurbsCurves(a->getResultCurve(), bare.get(), Merge::eCCMergeCorner, ra, rb),
              Merge::eCCMergeNotPossible);
    // Curves that do not meet.
    ConstrainedCurveOperator* far = d.curve({Point(10, 0, 0), Point(11, 1, 0), Point(12, 0, 0)});
    // The nearest ends, (2, 0, 0) and (10, 0, 0), are 8 apart. Using a again is fine, since the
    // refusal above was the only thing done to it.
    EXPECT_EQ(merge.mergeConstrainedCurves(a, far, Merge::eCCMergeCorner, ra, rb), Merge::eCCMergeNotPossible);
}

TEST(ConstrainedCurveMerge, TwoCurvesEndToEndBecomeOneThroughBothShapes)
{
    MergeDoc d;
    ConstrainedCurveOperator* a = d.curve(kLeft);
    // b runs the other way: it is reversed first.
    ConstrainedCurveOperator* b = d.curve({kRight[2], kRight[1], kRight[0]});
    d.group->evaluate(nullptr);
    // Taken now because the merge deletes b's curve, after which only the id can be used to ask
    // about it.
    const uint64_t bCurve = b->getResultCurve()->getId();
    // b runs from (4, 0, 0) to (2, 0, 0), so its end at the joint is its last point, as it is for
    // a.
    Point3d* bJoint = b->getLastPoint();
    Point3d* join = a->getLastPoint();
    Merge merge;
    // ra starts as true although false is expected, and rb the other way round. A merge that left
    // the flags unwritten would fail both checks.
    bool ra = true, rb = false;
    ASSERT_EQ(merge.mergeConstrainedCurves(a, b, Merge::eCCMergeCorner, ra, rb), Merge::eCCMergeSuccess);
    EXPECT_FALSE(ra);
    EXPECT_TRUE(rb);
    EXPECT_FALSE(d.has(bCurve));
    EXPECT_EQ(merge.getDeletedCurveId(), bCurve);
    // The joint points are compared as addresses only and never dereferenced: the first is b's end
    // at the joint, the second is a's.
    EXPECT_EQ(merge.getDeletedPointPtr1(), bJoint);
    EXPECT_EQ(merge.getDeletedPointPtr2(), join);
    // a survives and now runs from its own start to b's far end (4, 0, 0), which was b's first
    // point before the reversal.
    EXPECT_EQ(a->getFirstPoint()->evalPoint(), kLeft[0]);
    EXPECT_EQ(a->getLastPoint()->evalPoint(), kRight[2]);
    // The refit keeps what the two curves showed.
    for (const Point& p : {kLeft[1], kRight[1]})
        EXPECT_TRUE(onCurve(a->getResultCurve(), p, 0.05)) << p[0];
}

TEST(ConstrainedCurveMerge, ThePickChoosesTheJointOfCurvesTouchingAtBothEnds)
{
    // The curves share both (0, 0, 0) and (2, 0, 0), so touching ends alone do not settle the
    // joint. The pick at 0.25 selects b's start and the one at 0.75 b's end.
    for (double f : {0.25, 0.75}) {
        MergeDoc d;
        ConstrainedCurveOperator* a = d.curve(kLeft);
        ConstrainedCurveOperator* b = d.curve({Point(0, 0, 0), Point(1, -1, 0), Point(2, 0, 0)});
        // Both ends of a are noted beforehand, because which of them the merge deletes depends on
        // the pick.
        Point3d* fa = a->getFirstPoint();
        Point3d* la = a->getLastPoint();
        Merge merge;
        // The pick is a parameter on b, the second curve of the call, so it is computed from b's
        // domain and has to be set before the merge.
        merge.setParamAtPickPoint(pickAt(b, f));
        bool ra = false, rb = false;
        ASSERT_EQ(merge.mergeConstrainedCurves(a, b, Merge::eCCMergeCorner, ra, rb), Merge::eCCMergeSuccess) << f;
        // In the first half of b: the joint is at b's first point, which
        // touches a's first point.
        EXPECT_EQ(merge.getDeletedPointPtr2(), f < 0.5 ? fa : la) << f;
    }
}

TEST(ConstrainedCurveMerge, KeepingTheSecondTangentIsKeepingTheFirstWithTheCurvesExchanged)
{
    // The first index is the run. In flags the second index is the curve, 0 for a and 1 for b,
    // whichever order the call used.
    std::vector<Point> kept[2];
    bool flags[2][2];
    for (int run = 0; run < 2; ++run) {
        MergeDoc d;
        ConstrainedCurveOperator* a = d.curve(kLeft);
        ConstrainedCurveOperator* b = d.curve({kRight[2], kRight[1], kRight[0]});
        const uint64_t aCurve = a->getResultCurve()->getId();
        Merge merge;
        bool ra = false, rb = false;
        // The second run swaps the flags along with the curves, so ra still tells about a and rb
        // about b, and the two runs can be compared directly.
        const Merge::ECCmergeReturnValue r = run == 0 ? merge.mergeConstrainedCurves(a, b, Merge::eCCMergeKeepSecond, ra, rb)
                                                      : merge.mergeConstrainedCurves(b, a, Merge::eCCMergeKeepFirst, rb, ra);
        ASSERT_EQ(r, Merge::eCCMergeSuccess) << run;
        // b is read in both runs because the curve whose tangent is kept is the one that survives,
        // unlike the corner merges above, where the first curve does.
        kept[run] = positions(b);
        flags[run][0] = ra;
        flags[run][1] = rb;
        EXPECT_FALSE(d.has(aCurve)) << run;
    }
    EXPECT_EQ(kept[0], kept[1]);
    EXPECT_EQ(flags[0][0], flags[1][0]);
    EXPECT_EQ(flags[0][1], flags[1][1]);
    // b survives; a, whose end b's end touches, is the one reversed.
    EXPECT_TRUE(flags[0][0]);
    // Both curves end at (2, 0, 0). b keeps its direction, so a has to run backwards, from (2, 0,
    // 0) to (0, 0, 0), to continue it.
    EXPECT_FALSE(flags[0][1]);
}

TEST(ConstrainedCurveMerge, ClosingNeedsTouchingEndsAndLeavesAPeriodicCurveAlone)
{
    MergeDoc d;
    // The ends are 2e-6 apart, which is still refused: the tolerance for closing is tighter than
    // that gap.
    ConstrainedCurveOperator* apart =
        d.curve({Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0), Point(1, -1, 0), Point(2e-6, 0, 0)});
    Merge merge;
    bool ra = false, rb = false;
    // Passing the same operator twice asks for the curve to be closed on itself. Both merge types
    // refuse here and leave the curve open.
    EXPECT_EQ(merge.mergeConstrainedCurves(apart, apart, Merge::eCCMergeCorner, ra, rb),
              Merge::eCCMergeIncompatible);
    EXPECT_EQ(merge.mergeConstrainedCurves(apart, apart, Merge::eCCMergeKeepFirst, ra, rb),
              Merge::eCCMergeIncompatible);
    EXPECT_FALSE(apart->getPeriodic());

    // A periodic curve does not repeat its start, so four points make the ring. Merging it with
    // itself succeeds and changes nothing.
    ConstrainedCurveOperator* ring = d.curve({Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0), Point(1, -1, 0)}, true);
    const std::vector<Point> before = positions(ring);
    EXPECT_EQ(merge.mergeConstrainedCurves(ring, ring, Merge::eCCMergeCorner, ra, rb), Merge::eCCMergeSuccess);
    EXPECT_EQ(positions(ring), before);

    // This open curve repeats its start as a fifth point, so its ends coincide exactly and it can
    // be closed.
    ConstrainedCurveOperator* loop =
        d.curve({Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0), Point(1, -1, 0), Point(0, 0, 0)});
    Point3d* last = loop->getLastPoint();
    Point3d* first = loop->getFirstPoint();
    ASSERT_EQ(merge.mergeConstrainedCurves(loop, loop, Merge::eCCMergeCorner, ra, rb), Merge::eCCMergeSuccess);
    EXPECT_TRUE(loop->getPeriodic());
    EXPECT_TRUE(merge.IsClosedCurveCase());
    EXPECT_EQ(merge.getDeletedPointPtr1(), last);
    EXPECT_EQ(merge.getDeletedPointPtr2(), first);
    // Asks by position, because both former end points are reported as deleted. The closed curve
    // must still have some point at the old joint.
    EXPECT_NE(loop->getPoint(Point(0, 0, 0), 1e-6), nullptr);
}

TEST(ConstrainedCurveMerge, InteriorTiesSurviveTheRefitAndAnXJunctionGetsItsOwnPoint)
{
    MergeDoc d;
    ConstrainedCurveOperator* a = d.curve(kLeft);
    ConstrainedCurveOperator* b = d.curve(kRight);
    // A free point tied to a's inner point, and a rail through the joint
    // that the joint slides on.
    Point3d* q = d.point(kLeft[1]);
    d.tie(q, a->getPoint(1));
    // The rail has its own point at (2, 0, 0), so the repair can tie to that one without refitting
    // the rail.
    ConstrainedCurveOperator* rail = d.curve({Point(2, -2, 0), Point(2, 0, 0), Point(2, 2, 0)});
    d.group->evaluate(nullptr);
    Point3d* join = a->getLastPoint();
    d.hold(join, rail->getResultCurve());
    Merge merge;
    bool ra = false, rb = false;
    ASSERT_EQ(merge.mergeConstrainedCurves(a, b, Merge::eCCMergeCorner, ra, rb), Merge::eCCMergeSuccess);
    EXPECT_TRUE(merge.getXJunction());

    bool qTied = false;
    // The refit may change which point sits at which index, so every inner point is asked rather
    // than index 1. The ends are left out because q was tied to an inner point.
    for (int i = 1; i + 1 < a->numPoints(); ++i)
        qTied = qTied || CoincidentPointPointOperator::gotTheseConstrained(q, a->getPoint(i));
    EXPECT_TRUE(qTied);

    const ConstrainedCurveMerge::PointInfo* atJoint = nullptr;
    // The old joint is looked up by address in the list of repaired points; it only serves as a
    // key here and is not read.
    for (const auto& info : merge.getRepairedPoints())
        if (info.recordedPoint == join)
            atJoint = &info;
    ASSERT_NE(atJoint, nullptr);
    Point3d* copy = atJoint->repairedPoint;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(a->getIndex(copy), -1);  // a point of its own
    Point3d* onA = a->getPoint(Point(2, 0, 0), 1e-6);
    ASSERT_NE(onA, nullptr);
    // The copy links the two curves: it is tied to the merged curve's point and to the rail's
    // point, both found at (2, 0, 0).
    EXPECT_TRUE(CoincidentPointPointOperator::gotTheseConstrained(copy, onA));
    Point3d* onRail = rail->getPoint(Point(2, 0, 0), 1e-3);
    ASSERT_NE(onRail, nullptr);
    EXPECT_TRUE(CoincidentPointPointOperator::gotTheseConstrained(copy, onRail));
}

TEST(ConstrainedCurveMerge, ARefusedMergeOfAMirroredPairKeepsTheirMirrorRelation)
{
    MergeDoc d;
    // The nearest ends are x = 1 and x = -1, which are 2 apart, so the pair is a mirror pair that
    // cannot be joined.
    ConstrainedCurveOperator* a = d.curve({Point(1, 0, 0), Point(2, 1, 0), Point(3, 0, 0)});
    ConstrainedCurveOperator* b = d.curve({Point(-1, 0, 0), Point(-2, 1, 0), Point(-3, 0, 0)});
    ASSERT_TRUE(FindMirroredEntities::create()->mirrorTheseTwo(d.plane(), a, b));
    // Confirms the relation exists beforehand; without this the last check could not show that the
    // refusal kept it.
    ASSERT_EQ(MirrorOperator::getMirroredEnt(a, d.plane()), b);
    Merge merge;
    bool ra = false, rb = false;
    // They do not touch: the merge is refused after the relation was
    // dropped to make one self-symmetric curve.
    EXPECT_EQ(merge.mergeConstrainedCurves(a, b, Merge::eCCMergeCorner, ra, rb), Merge::eCCMergeNotPossible);
    EXPECT_EQ(MirrorOperator::getMirroredEnt(a, d.plane()), b);
}

TEST(ConstrainedCurveMerge, ASelfSymmetricCurveThatCannotCloseStaysSelfSymmetric)
{
    MergeDoc d;
    // The ends (-2, 0, 0) and (2, 0, 0) mirror each other but lie 4 apart, so the curve is
    // symmetric and still cannot be closed.
    ConstrainedCurveOperator* a =
        d.curve({Point(-2, 0, 0), Point(-1, 1, 0), Point(0, 1.5, 0), Point(1, 1, 0), Point(2, 0, 0)});
    ASSERT_TRUE(FindMirroredEntities::create()->mirrorTheseTwo(d.plane(), a, a));
    ASSERT_EQ(MirrorOperator::getMirroredEnt(a, d.plane()), a);
    Merge merge;
    bool ra = false, rb = false;
    EXPECT_EQ(merge.mergeConstrainedCurves(a, a, Merge::eCCMergeCorner, ra, rb), Merge::eCCMergeIncompatible);
    EXPECT_EQ(MirrorOperator::getMirroredEnt(a, d.plane()), a);
}

TEST(SymmetricCurveMerge, TwoSelfSymmetricHalvesBecomeOnePeriodicCurveFromTheFirstsStart)
{
    MergeDoc d;
    // upper runs from x = -2 to x = 2 and lower runs back, so they touch at both ends and together
    // go once round.
    ConstrainedCurveOperator* upper =
        d.curve({Point(-2, 0, 0), Point(-1.5, 1, 0), Point(0, 1.5, 0), Point(1.5, 1, 0), Point(2, 0, 0)});
    ConstrainedCurveOperator* lower =
        d.curve({Point(2, 0, 0), Point(1.5, -1, 0), Point(0, -1.5, 0), Point(-1.5, -1, 0), Point(-2, 0, 0)});
    ASSERT_TRUE(FindMirroredEntities::create()->mirrorTheseTwo(d.plane(), upper, upper));
    ASSERT_TRUE(FindMirroredEntities::create()->mirrorTheseTwo(d.plane(), lower, lower));
    Point3d* first = upper->getFirstPoint();
    const uint64_t lowerCurve = lower->getResultCurve()->getId();
    Merge merge;
    bool ra = false, rb = false;
    ASSERT_EQ(merge.mergeConstrainedCurves(upper, lower, Merge::eCCMergeCorner, ra, rb), Merge::eCCMergeSuccess);
    EXPECT_TRUE(merge.IsDoubletSelfSymCase());
    EXPECT_TRUE(upper->getPeriodic());
    // The start is the same point entity as before, not merely one at the same position.
    EXPECT_EQ(upper->getPoint(0), first);
    EXPECT_EQ(upper->getNumOutputs(PointSequenceOperator::s_roleTangent), 0);
    EXPECT_FALSE(d.has(lowerCurve));
    EXPECT_EQ(merge.getDeletedCurveId(), lowerCurve);
    // Five points from each half, less one for each of the two shared ends: 5 + 5 - 2 = 8. The
    // periodic curve does not repeat its start.
    EXPECT_EQ(upper->numPoints(), 8);
    EXPECT_EQ(MirrorOperator::getMirroredEnt(upper, d.plane()), upper);
}

TEST(SymmetricCurveMerge, TheTripletsReversalFlagsNameTheReversedCurves)
{
    // The middle curve is self-symmetric; the side curve and its image touch
    // its two ends. Each case lays the side curve one way and reads which
    // curves the merge reversed.
    struct Case {
        bool sideRunsIn;  // the side curve ends at the middle curve
        bool middleFirst; // the middle curve is the first operator
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        MergeDoc d;
        ConstrainedCurveOperator* middle = d.curve({Point(-1, 1, 0), Point(0, 1.5, 0), Point(1, 1, 0)});
        std::vector<Point> side = {Point(3, 0, 0), Point(2, 0.5, 0), Point(1, 1, 0)};
        if (!c.sideRunsIn)
            side = {side[2], side[1], side[0]};
        ConstrainedCurveOperator* right = d.curve(side);
        // Only x is negated and the order is kept, so the image runs towards the middle curve
        // exactly when the side curve does.
        std::vector<Point> image;
        for (const Point& p : side)
            image.push_back(Point(-p[0], p[1], 0));
        ConstrainedCurveOperator* left = d.curve(image);
        ASSERT_TRUE(FindMirroredEntities::create()->mirrorTheseTwo(d.plane(), middle, middle));
        ASSERT_TRUE(FindMirroredEntities::create()->mirrorTheseTwo(d.plane(), right, left));
        // Recorded before the merge, in argument order: index 0 belongs to a and index 1 to b. The
        // expected flags are worked out from these old ends.
        const std::vector<Point> before[3] = {positions(c.middleFirst ? middle : right),
                                              positions(c.middleFirst ? right : middle), positions(left)};
        Merge merge;
        bool ra = false, rb = false;
        ConstrainedCurveOperator* a = c.middleFirst ? middle : right;
        ConstrainedCurveOperator* b = c.middleFirst ? right : middle;
        ASSERT_EQ(merge.mergeConstrainedCurves(a, b, Merge::eCCMergeCorner, ra, rb), Merge::eCCMergeSuccess);
        EXPECT_TRUE(merge.gotTripletCase());
        // The chain (b, a, c) when a is the middle curve, (a, b, c) when b is.
        const bool aSym = c.middleFirst;
        const Point fa = before[0].front(), la = before[0].back();
        const Point fb = before[1].front(), lb = before[1].back();
        auto touch = [](const Point& x, const Point& y) { return (x - y).length() < 1e-5; };
        bool e1, e2;
        // Example: middle first, side running in. a goes from (-1, 1) to (1, 1) and b from (3, 0)
        // to (1, 1), so the last points touch. In the chain b runs on unchanged and a must go from
        // (1, 1) to (-1, 1): e1 is true and e2 is false.
        if (touch(la, fb)) {
            e1 = e2 = aSym;
        } else if (touch(la, lb)) {
            e1 = aSym;
            e2 = !aSym;
        } else if (touch(fa, fb)) {
            e1 = !aSym;
            e2 = aSym;
        } else {
            e1 = e2 = !aSym;
        }
        EXPECT_EQ(merge.trReverseCurve1(), e1);
        EXPECT_EQ(merge.trReverseCurve2(), e2);
        EXPECT_EQ(merge.getMirroredCurvePtr1() != nullptr, true);
        // a survives and is its own mirror image, even in the cases where it was the side curve
        // and had left as its image.
        EXPECT_EQ(MirrorOperator::getMirroredEnt(a, d.plane()), a);
        // The merged curve starts and ends on opposite sides of the plane: the outer ends are x =
        // 3 and x = -3, whose product is negative.
        EXPECT_TRUE(a->getFirstPoint()->evalPoint()[0] * a->getLastPoint()->evalPoint()[0] < 0);
    }
}

TEST(ConstrainedCurveMerge, ToolEditsAndAMergeAreUndoneAndRedoneInOrder)
{
    MergeDoc d;
    epKernel::Transaction* t = d.start("draw");
    ConstrainedCurveOperator* a = d.curve(kLeft);
    ConstrainedCurveOperator* b = d.curve(kRight);
    d.end(t);
    auto ids = cmtest::pointIds;
    // Ids rather than positions are recorded, so undo has to bring back the same point entities in
    // the same order.
    const std::vector<uint64_t> drawn = ids(a);
    const uint64_t bCurve = b->getResultCurve()->getId();
    const uint64_t bOp = b->getId();

    kr::Reference<ConstrainedCurveContext> tool = ConstrainedCurveContext::create(a, nullptr);
    t = d.start("insert");
    Point3d* p = tool->insertPoint(1, Point(0.5, 0.6, 0));
    ASSERT_NE(p, nullptr);
    d.end(t);
    const std::vector<uint64_t> inserted = ids(a);
    t = d.start("move");
    tool->movePoint(1, Point(0.4, 0.8, 0));
    d.end(t);
    t = d.start("remove");
    // Index 2 is the original inner point (1, 1, 0), pushed there by the insertion. Three points
    // remain: 3 + 1 - 1.
    ASSERT_TRUE(tool->removePoint(2));
    d.end(t);
    const std::vector<uint64_t> removed = ids(a);
    ASSERT_EQ(removed.size(), 3u);

    t = d.start("merge");
    Merge merge;
    bool ra = false, rb = false;
    ASSERT_EQ(merge.mergeConstrainedCurves(a, b, Merge::eCCMergeCorner, ra, rb), Merge::eCCMergeSuccess);
    d.end(t);
    const std::vector<uint64_t> merged = ids(a);
    EXPECT_FALSE(d.has(bCurve));

    // The undos run backwards through merge, remove, move and insert. The drawing itself is not
    // undone, so a and b stay in the document.
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(ids(a), removed);
    EXPECT_TRUE(d.has(bCurve));
    EXPECT_TRUE(d.has(bOp));
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(ids(a), inserted);
    ASSERT_TRUE(d.undo());
    // The move changed no ids, so undoing it can only be seen in the position of the inserted
    // point.
    EXPECT_EQ(p->evalPoint(), Point(0.5, 0.6, 0));
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(ids(a), drawn);

    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(d.redo()) << i;
    EXPECT_EQ(ids(a), merged);
    EXPECT_FALSE(d.has(bCurve));
    EXPECT_TRUE(a->evaluate(nullptr));
}

TEST(ConstrainedCurveMerge, ARailRefitDuringTheRepairLeavesNoStalePartner)
{
    MergeDoc d;
    ConstrainedCurveOperator* a = d.curve(kLeft);
    ConstrainedCurveOperator* b = d.curve(kRight);
    // The joint slides on a bent rail without a point at the joint: the
    // repair inserts one there with the rail's shape kept, which replaces
    // the rail's inner points. b's inner point is tied to one of them.
    ConstrainedCurveOperator* rail =
        d.curve({Point(2, -2, 0), Point(2.5, -1, 0), Point(2.6, 1, 0), Point(2, 2, 0)});
    d.group->evaluate(nullptr);
    d.hold(a->getLastPoint(), rail->getResultCurve());
    Point3d* railInner = rail->getPoint(2);
    // Kept as an id because the repair deletes this point.
    const uint64_t railInnerId = railInner->getId();
    // No evaluation follows the tie, so b's inner point is still at (3, -1, 0) although its
    // partner is at (2.6, 1, 0). The search by recorded position below relies on that.
    d.tie(b->getPoint(1), railInner);
    Merge merge;
    bool ra = false, rb = false;
    ASSERT_EQ(merge.mergeConstrainedCurves(a, b, Merge::eCCMergeCorner, ra, rb), Merge::eCCMergeSuccess);
    EXPECT_TRUE(merge.getXJunction());
    // The rail was refitted through a new point at the joint.
    EXPECT_FALSE(d.has(railInnerId));
    // The tie to the deleted point went with it; the point that had it
    // is repaired as a point of the merged curve.
    Point3d* formerInner = nullptr;
    for (const auto& info : merge.getRepairedPoints())
        if (info.recordedPosition == kRight[1])
            formerInner = info.repairedPoint;
    ASSERT_NE(formerInner, nullptr);
    // getIndex gives -1 for a point that is not on the curve, so at least 1 means that it is on
    // the curve and is not its first point.
    EXPECT_GE(a->getIndex(formerInner), 1);
}
