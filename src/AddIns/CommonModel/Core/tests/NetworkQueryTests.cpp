// Curve-network queries: welded points, sliding points, touching KCurve
// operators and small curves.
#include <gtest/gtest.h>

#include <set>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/NetworkQueries.h"
#include "AddIns/CommonModel/Core/tests/KCurveTestUtil.h"

using namespace epCommonModel;
using krLinear::Point;

namespace {

// Short ways to build a curve network inside one document. The helpers return raw pointers from
// references that end with the call, so the pointers are good only as long as the document's group
// holds the entities.
struct NetDoc : kctest::KDoc {
    NetDoc()
    {
        // The static makes the registration run once per process, at the first NetDoc, however
        // many tests build one. It comes in the constructor so that the types are there before
        // weld or hold creates an operator of them.
        static const bool registered = (registerConstraintTypes(cmtest::cmAddIn()), true);
        (void)registered;
    }
    Point3d* point(double x) { return Point3d::create(Point(x, 0, 0), group.get(), 6).get(); }
    void weld(Point3d* a, Point3d* b)
    {
        // The two points stay separate entities; the weld is the operator between them. Each call
        // adds another operator, so a ring of welds can be built.
        CoincidentPointPointOperator::create(group.get(), 6)->setPoints(a, b);
    }
    void hold(Point3d* p, NurbsCurve* c)
    {
        CoincidentCurvePointOperator::create(group.get(), 6)->setPointCurve(p, c);
    }
    KCurveOperator* kcurve(double y)
    {
        // Eleven points from x = 0 to x = 10 at one height. The tests give each curve its own y,
        // such as 0 and 5, so curves are connected only by the operators a test adds and not by
        // lying on each other.
        kr::vector<krLinear::Point2> pts;
        for (int i = 0; i < 11; ++i)
            pts.append(krLinear::Point2(i, y));
        return KCurveOperator::create(pts, group.get(), 6).get();
    }
};

// A straight curve along x of the given length.
krNUX::nuxCompactSpline netLine(double length)
{
    // One span of degree 1 with the knots 0, 0, 1, 1, so the parameter runs evenly along the line:
    // with length 4, the parameter 0.25 is at x = 1.
    krNUX::nuxCompactSpline s(1, 1, 0, 3, false);
    s.knot(-1) = 0;
    s.knot(0) = 0;
    s.knot(1) = 1;
    s.knot(2) = 1;
    s.CV(0)[0] = s.CV(0)[1] = s.CV(0)[2] = 0;
    s.CV(1)[0] = length;
    s.CV(1)[1] = s.CV(1)[2] = 0;
    s.modified();
    return s;
}

std::set<Point3d*> bundleOf(Point3d* p)
{
    // The query fills an unordered set; it is copied into an ordered one so that it can be
    // compared with the sets the tests write out.
    kr::unordered_set<Point3d*> out;
    Alg::getPointBundle(p, out);
    return std::set<Point3d*>(out.begin(), out.end());
}

std::set<Point3d*> relatedOf(Point3d* p)
{
    kr::vector<kr::Reference<Point3d>> out;
    FindEntities::findRelatedPoints(kr::Reference<Point3d>(p), out);
    std::set<Point3d*> s;
    for (const auto& r : out)
        s.insert(r.get());
    // A point listed twice would disappear in the set, so the sizes are compared to catch it. It
    // has to be an EXPECT, since the ASSERT macros return without a value and this function
    // returns one.
    EXPECT_EQ(s.size(), out.size());
    return s;
}

}  // namespace

TEST(NetworkQueries, WeldedPointsAreFoundFromEachAndTheStartIsNeverRelated)
{
    NetDoc d;
    Point3d* a = d.point(0);
    Point3d* b = d.point(1);
    Point3d* c = d.point(2);
    Point3d* lone = d.point(9);
    // The welds form a chain, a to b to c. As a and c share no operator, finding one from the
    // other means following the welds through b.
    d.weld(a, b);
    d.weld(b, c);
    const std::set<Point3d*> all{a, b, c};
    for (Point3d* p : {a, b, c})
        EXPECT_EQ(bundleOf(p), all);
    // The bundle contains the point it was asked for, even when that point has no weld, whereas
    // the related points leave it out.
    EXPECT_EQ(bundleOf(lone), std::set<Point3d*>{lone});

    EXPECT_EQ(relatedOf(a), (std::set<Point3d*>{b, c}));
    // A loop back to the start.
    d.weld(c, a);
    EXPECT_EQ(relatedOf(b), (std::set<Point3d*>{a, c}));
    EXPECT_TRUE(relatedOf(lone).empty());
    // The output is appended to.
    kr::vector<kr::Reference<Point3d>> out;
    out.append(kr::Reference<Point3d>(lone));
    FindEntities::findRelatedPoints(kr::Reference<Point3d>(a), out);
    // One entry was there before the call, and b and c are added to it: 1 + 2 = 3.
    EXPECT_EQ(out.size(), 3u);
}

TEST(NetworkQueries, APointSlidesOnlyOnAForeignCurve)
{
    NetDoc d;
    KCurveOperator* first = d.kcurve(0);
    KCurveOperator* second = d.kcurve(5);
    Point3d* end = kctest::pinsOf(*first).begin()->second;
    // Starts as null so that the checks below can tell whether a query that answers false has
    // written to it.
    NurbsCurve* curve = nullptr;
    EXPECT_FALSE(Alg::slidesOnCurve(end, curve));

    // Held on its own curve: no slide.
    d.hold(end, first->getFirstNurbs());
    EXPECT_FALSE(Alg::slidesOnCurve(end, curve));
    EXPECT_EQ(curve, nullptr);

    // Welded to a point held on the other curve: slides on that one.
    Point3d* helper = d.point(3);
    d.weld(end, helper);
    d.hold(helper, second->getFirstNurbs());
    // Two holds are now in reach of end: its own, on first, and the helper's, on second. The one
    // on its own curve must be passed over and not end the search.
    EXPECT_TRUE(Alg::slidesOnCurve(end, curve));
    EXPECT_EQ(curve, second->getFirstNurbs());
    EXPECT_EQ(FindEntities::findRelatedCurve(helper), second->getFirstNurbs());
    // The weld to a point on the other curve doesn't change which operator end belongs to, and
    // helper gets none from being welded or held.
    EXPECT_EQ(FindEntities::findKCurveOp(end), first);
    kr::vector<NurbsCurve*> curves;
    EXPECT_EQ(FindEntities::findKCurve(end, curves), 1);
    EXPECT_EQ(FindEntities::findKCurveOp(helper), nullptr);

    // A free point has no curve of its own.
    EXPECT_FALSE(Alg::slidesOnCurve(helper, curve));
}

TEST(NetworkQueries, TouchingKCurveOperatorsByFlags)
{
    NetDoc d;
    KCurveOperator* a = d.kcurve(0);
    KCurveOperator* b = d.kcurve(5);
    KCurveOperator* c = d.kcurve(10);
    KCurveOperator* e = d.kcurve(15);
    Point3d* aEnd = kctest::pinsOf(*a).begin()->second;
    Point3d* bEnd = kctest::pinsOf(*b).begin()->second;
    d.weld(aEnd, bEnd);
    Point3d* aLast = nullptr;
    // Runs through all pins and keeps the last, so that a is welded at one pin and held on c at
    // another.
    for (const auto& pin : kctest::pinsOf(*a))
        aLast = pin.second;
    d.hold(aLast, c->getFirstNurbs());
    d.hold(kctest::pinsOf(*e).begin()->second, a->getFirstNurbs());
    // The start a and the welded b are in every result. Flag 2 adds c, the curve that a point of a
    // is held on; flag 1 adds e, whose point is held on a; 3 gives both.
    struct Case {
        int flags;
        std::set<KCurveOperator*> expected;
    } cases[] = {{0, {a, b}}, {2, {a, b, c}}, {1, {a, b, e}}, {3, {a, b, c, e}}};
    for (const Case& k : cases) {
        kr::set<KCurveOperator*> out;
        Alg::findImmediatelyConnectedKOpers(a, k.flags, out);
        EXPECT_EQ(std::set<KCurveOperator*>(out.begin(), out.end()), k.expected) << k.flags;
    }
}

TEST(NetworkQueries, SmallCurvesAreStrictlyShorterAndTheOutputAccumulates)
{
    NetDoc d;
    NurbsCurve* shortCurve = NurbsCurve::create(netLine(1.0), d.group.get(), 6).get();
    NurbsCurve* longCurve = NurbsCurve::create(netLine(4.0), d.group.get(), 6).get();
    // Makes sure of the measured length first, as the limits in the table are chosen around
    // lengths of 1 and 4.
    ASSERT_NEAR(longCurve->getCurveLength(1e-7), 4.0, 1e-6);
    // The row with 1.0 is the strict limit: the short curve is exactly that long and is not small.
    // At 1.5 it is, and at 10.0 both are.
    struct Case {
        double min;
        std::set<epKernel::Entity*> expected;
    } cases[] = {{0.0, {}}, {1.0, {}}, {1.5, {shortCurve}}, {10.0, {shortCurve, longCurve}}};
    for (const Case& c : cases) {
        kr::vector<epKernel::Entity*> out;
        EXPECT_EQ(FindEntities::findSmallCurves(d.group.get(), c.min, out), static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::set<epKernel::Entity*>(out.begin(), out.end()), c.expected) << c.min;
    }
    kr::vector<epKernel::Entity*> out;
    out.append(shortCurve);
    // Only shortCurve is below 1.5, and it is already in the list. The answer 2 is therefore the
    // size of the list after the call, not the number found by it, and the entry put in before is
    // not dropped or merged.
    EXPECT_EQ(FindEntities::findSmallCurvesRecursive(d.group.get(), 1.5, out), 2);
}

// A square of side 1 drawn as one degree-1 curve, its last corner its first:
// its ends meet, so only the chords along it tell its length.
krNUX::nuxCompactSpline netSquare()
{
    const double corners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    // Four spans need five control points at degree 1, so the first corner is stored twice. The
    // knots 0, 0, 1, 2, 3, 4, 4 put a corner at each whole parameter: 2 gives (1, 1).
    krNUX::nuxCompactSpline s(4, 1, 0, 3, false);
    s.knot(-1) = 0;
    for (int i = 0; i <= 4; ++i)
        s.knot(i) = i;
    s.knot(5) = 4;
    for (int i = 0; i < 5; ++i) {
        s.CV(i)[0] = corners[i][0];
        s.CV(i)[1] = corners[i][1];
        s.CV(i)[2] = 0;
    }
    s.modified();
    return s;
}

TEST(NetworkQueries, AClosedCurveIsSmallByItsLengthNotByTheDistanceBetweenItsEnds)
{
    NetDoc d;
    NurbsCurve* square = NurbsCurve::create(netSquare(), d.group.get(), 6).get();
    ASSERT_NEAR(square->getCurveLength(1e-7), 4.0, 1e-6);
    // The ends are 0 apart, so measuring between them would call the square small already at 0.5.
    // By its length of 4 it becomes small only above 4.0.
    const struct {
        double min;
        bool small;
    } cases[] = {{0.5, false}, {3.9, false}, {4.0, false}, {4.1, true}, {100.0, true}};
    for (const auto& c : cases) {
        kr::vector<epKernel::Entity*> out;
        EXPECT_EQ(FindEntities::findSmallCurves(d.group.get(), c.min, out), c.small ? 1 : 0) << c.min;
    }
}

TEST(NetworkQueries, IteratorsWalkTheGraphListsAndStopOnANullEntity)
{
    NetDoc d;
    Point3d* a = d.point(0);
    Point3d* b = d.point(1);
    auto* op = CoincidentPointPointOperator::create(d.group.get(), 6).get();
    // Setting the points links the operator into the graph: it becomes a predecessor of each
    // point, and both points become its successors. The two loops below walk these links in either
    // direction.
    op->setPoints(a, b);
    int n = 0;
    for (FindEntities::PredecessorIterator it(a); it.valid(); it.next()) {
        EXPECT_EQ(it.asEntity(), op);
        ++n;
    }
    EXPECT_EQ(n, 1);
    std::set<epKernel::Entity*> outs;
    for (FindEntities::SuccessorIterator it(op); it.valid(); it.next())
        outs.insert(it.asEntity());
    EXPECT_EQ(outs, (std::set<epKernel::Entity*>{a, b}));
    // An iterator on null is invalid from the start, so a loop on valid() runs zero times and the
    // caller needs no check of its own.
    FindEntities::PredecessorIterator none(nullptr);
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(none.asEntity(), nullptr);
}
