// The scaffold manager: the levels, classes and junctions it prepares, the
// drag along a curve and its end, and a drag of a prepared network through
// the scaffold solver.
#include <gtest/gtest.h>

#include <set>
#include <typeinfo>
#include <vector>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/ScaffoldSolveManager.h"
#include "AddIns/CommonModel/Constraints/SymmetricSiblings.h"
#include "KzrBridgeFixture.h"

using namespace epCommonModel;
using kzrtest::BridgeDoc;
using krLinear::Point;

namespace {

using ScaffoldRef = kr::Reference<ScaffoldSolveManager>;

// The manager gets raw pointers to the fixture's group and context. The tests declare the fixture
// before this reference, so the reference is dropped while both still exist.
ScaffoldRef newScaffold(BridgeDoc& d)
{
    return ScaffoldRef(new ScaffoldSolveManager(d.group.get(), d.context.get()));
}

// The manager's setters take curves where the tests hold operators, so each operator is swapped
// for its result curve.
kr::set<NurbsCurve*> curves(std::initializer_list<ConstrainedCurveOperator*> ops)
{
    kr::set<NurbsCurve*> out;
    for (ConstrainedCurveOperator* op : ops)
        out.insert(op->getResultCurve());
    return out;
}

// Copying into std::set lets EXPECT_EQ compare contents whatever the iteration order of kr::set,
// and lets gtest print the elements when a comparison fails.
template <class T>
std::set<T> asStd(const kr::set<T>& s)
{
    return std::set<T>(s.begin(), s.end());
}

// The drag tests ask gotTheseConstrained whether this tie still exists, so a weld that was
// replaced by another constraint shows up there.
void weld(BridgeDoc& d, Point3d* a, Point3d* b)
{
    CoincidentPointPointOperator::create(d.group.get(), 6)->setPoints(a, b);
}

// project gives the parameter of the foot of p, and evalPoint turns it back into a position; the
// result is therefore a distance in model units, not a parameter difference.
double offTheCurve(NurbsCurve* c, const Point& p)
{
    Point on;
    c->evalPoint(c->project(p), on);
    return krLinear::distance(on, p);
}

// -1 for a curve without a priority.
int levelOf(BridgeDoc& d, ConstrainedCurveOperator* c)
{
    auto& m = d.context->getCurvePriority();
    // find leaves the map as it is, whereas operator[] would add an entry and spoil the later
    // check on the number of priorities.
    auto found = m.find(c->getResultCurve());
    return found == m.end() ? -1 : found->second;
}

// Answers -1 for a point without a class. The enumerator is converted to int so that both outcomes
// fit one comparison.
int classIn(BridgeDoc& d, Point3d* p)
{
    auto& m = d.context->getPointClassification();
    auto found = m.find(p);
    return found == m.end() ? -1 : int(found->second);
}

// Three curves: b starts on a's middle point, c's middle point lies on b.
struct Chain {
    ConstrainedCurveOperator* a;
    ConstrainedCurveOperator* b;
    ConstrainedCurveOperator* c;
    explicit Chain(BridgeDoc& d)
    {
        a = d.curve({Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0)});
        b = d.curve({Point(1, 1, 0), Point(1.5, 2, 0), Point(1, 3, 0)});
        // The middle point starts at x = 1.45, beside b's middle point at 1.5. It is tied to the
        // curve b below, not welded to one of b's points.
        c = d.curve({Point(0, 2, 0), Point(1.45, 2, 0), Point(3, 2, 0)});
        // Both points already lie at (1, 1, 0), so the weld holds from the start and moves nothing
        // apart.
        weld(d, a->getPoint(1), b->getPoint(0));
        CoincidentCurvePointOperator::create(d.group.get(), 6)->setPointCurve(c->getPoint(1), b->getResultCurve());
    }
};

}  // namespace

TEST(ScaffoldManager, InstallsItsContextOnTheGroupForItsLifetime)
{
    BridgeDoc d;
    {
        // The inner scope drops the test's reference to the manager, so the check after the block
        // looks at the group once that reference is gone.
        ScaffoldRef m = newScaffold(d);
        EXPECT_EQ(d.group->getDCEvaluationContext(nullptr, nullptr), d.context.get());
    }
    EXPECT_NE(d.group->getDCEvaluationContext(nullptr, nullptr), d.context.get());
}

TEST(ScaffoldManager, LevelsRunOutwardFromThePrimaryCurves)
{
    BridgeDoc d;
    Chain n(d);
    ScaffoldRef m = newScaffold(d);
    m->setPrimaryCurves(curves({n.a}));
    // preprocess works from the primary curves set before it. From a at level 0, the weld leads to
    // b at level 1, and the tie of c's middle point to b leads to c at level 2.
    m->preprocess();
    auto& priority = d.context->getCurvePriority();
    EXPECT_EQ(levelOf(d, n.a), 0);
    EXPECT_EQ(levelOf(d, n.b), 1);
    EXPECT_EQ(levelOf(d, n.c), 2);
    EXPECT_EQ(priority.size(), 3u);
    // b hangs below a through a's classified middle point.
    EXPECT_EQ(asStd(d.context->getLowerCurves(n.a->getResultCurve())), asStd(curves({n.b})));
    // a's middle point floats; b's start ends the open curve b and is held.
    EXPECT_EQ(classIn(d, n.a->getPoint(1)), CMEvaluationContext::eFloatingControl);
    EXPECT_EQ(classIn(d, n.b->getPoint(0)), CMEvaluationContext::eNotControl);
    // c's middle point is computed by its tie to b: the lone point of its
    // bundle controls nothing, so it is a junction point without a float.
    EXPECT_EQ(classIn(d, n.c->getPoint(1)), CMEvaluationContext::eJunctionNoFloat);
    // Points tied to nothing are not classified.
    EXPECT_EQ(classIn(d, n.a->getPoint(0)), -1);
    EXPECT_EQ(classIn(d, n.b->getPoint(1)), -1);
    // The only weld joins a curve of level 0 to one of level 1, and no simultaneous junction is
    // expected from it. The next test gets one by welding two curves that are both on level 0.
    EXPECT_TRUE(d.context->getSimJunctions().empty());

    // A second run starts from scratch.
    m->setPrimaryCurves(curves({n.c}));
    // With c as the primary curve the order is reversed. A level left over from the first run
    // would show here, for example a still at 0 instead of 2.
    m->preprocess();
    EXPECT_EQ(levelOf(d, n.c), 0);
    EXPECT_EQ(levelOf(d, n.b), 1);
    EXPECT_EQ(levelOf(d, n.a), 2);
}

TEST(ScaffoldManager, WeldedInnerPointsOfOneLevelMoveTogetherUnlessHeldOrDragged)
{
    struct Case {
        const char* name;
        bool hold;
        bool drag;
        // An int rather than the enumeration, so that -1 can stand for a point that must stay
        // unclassified.
        int cls;
        size_t junctions;
    };
    // Both curves are primary and their middle points are welded at (1, 1, 0). Holding only a must
    // take the float from b's point too, and dragging b's point must leave a's point unclassified
    // as well: the outcome belongs to the weld, not to a single point.
    const Case cases[] = {
        {"free", false, false, CMEvaluationContext::eFloatingControl, 1},
        {"held curve", true, false, CMEvaluationContext::eJunctionNoFloat, 0},
        {"dragged", false, true, -1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each row builds its own document, so no class or junction from one row can reach the
        // next.
        BridgeDoc d;
        ConstrainedCurveOperator* a = d.curve({Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0)});
        ConstrainedCurveOperator* b = d.curve({Point(0, 2, 0), Point(1, 1, 0), Point(2, 2, 0)});
        weld(d, a->getPoint(1), b->getPoint(1));
        ScaffoldRef m = newScaffold(d);
        m->setPrimaryCurves(curves({a, b}));
        if (k.hold)
            m->setHoldCurves(curves({a}));
        if (k.drag)
            m->setDragPoint(b->getPoint(1));
        m->preprocess();
        EXPECT_EQ(classIn(d, a->getPoint(1)), k.cls);
        EXPECT_EQ(classIn(d, b->getPoint(1)), k.cls);
        // This must be an ASSERT because the block below reads the first junction, which does not
        // exist when the list is empty. A failure ends the whole test, including the remaining
        // rows.
        ASSERT_EQ(d.context->getSimJunctions().size(), k.junctions);
        if (k.junctions) {
            const kr::set<Point3d*>& j = d.context->getSimJunctions()[0].points;
            EXPECT_TRUE(j.contains(a->getPoint(1)) && j.contains(b->getPoint(1)));
        }
        // Neither holding a nor dragging b's point may change b's level as a primary curve.
        EXPECT_EQ(levelOf(d, b), 0);
    }
}

TEST(ScaffoldManager, SimultaneousAndHoldPointsFollowBundles)
{
    BridgeDoc d;
    Chain n(d);
    SymmetricSiblingCache cache(d.group.get());
    kr::set<Point3d*> sim;
    // These queries are static and need no manager; they work from the sibling cache built on the
    // group. Starting from a's middle point, the weld brings in b's start.
    ScaffoldSolveManager::getSimPnts(cache, {n.a->getPoint(1)}, sim);
    EXPECT_EQ(asStd(sim), (std::set<Point3d*>{n.a->getPoint(1), n.b->getPoint(0)}));
    kr::set<Point3d*> hold;
    ScaffoldSolveManager::getHoldPoints(cache, curves({n.b}), hold);
    // b's three points and a's middle point, which is welded to b's start, make four. The point of
    // c that is tied to the curve b does not add a fifth.
    EXPECT_EQ(hold.size(), 4u);
    EXPECT_TRUE(hold.contains(n.a->getPoint(1)));
    // The start is an end point of the open curve b and cannot float, while b's middle point can.
    EXPECT_FALSE(ScaffoldSolveManager::getFloatControl(cache, n.b->getPoint(0)));
    EXPECT_TRUE(ScaffoldSolveManager::getFloatControl(cache, n.b->getPoint(1)));
}

TEST(ScaffoldManager, ADragAlongSwapsTheWeldForAnOnCurveTieAndATargetRestoresIt)
{
    BridgeDoc d;
    Chain n(d);
    Point3d* dragged = n.b->getPoint(0);
    Point3d* welded = n.a->getPoint(1);
    NurbsCurve* along = n.a->getResultCurve();
    ScaffoldRef m = newScaffold(d);
    // The swap happens in this call, without preprocess. The old partner is kept as the drop
    // target, and the curve is held so that the point slides on it instead of pulling it along.
    m->setDragAlong(dragged, along);
    EXPECT_FALSE(CoincidentPointPointOperator::gotTheseConstrained(dragged, welded));
    EXPECT_TRUE(CoincidentCurvePointOperator::gotTheseConstrained(dragged, along));
    EXPECT_EQ(m->getDropTarget(), welded);
    EXPECT_TRUE(m->getHoldCurves().contains(along));
    // Ending on the old partner re-creates the weld and drops the slide.
    m->endDragAlong(false, welded);
    EXPECT_TRUE(CoincidentPointPointOperator::gotTheseConstrained(dragged, welded));
    EXPECT_FALSE(CoincidentCurvePointOperator::gotTheseConstrained(dragged, along));
    // Ending the drag takes the context off the group although the manager itself still exists.
    EXPECT_NE(d.group->getDCEvaluationContext(nullptr, nullptr), d.context.get());
}

TEST(ScaffoldManager, LettingGoWithoutATargetWeldsTheDraggedPointToANewPointOfTheCurve)
{
    BridgeDoc d;
    Chain n(d);
    Point3d* dragged = n.b->getPoint(0);
    NurbsCurve* along = n.a->getResultCurve();
    ScaffoldRef m = newScaffold(d);
    m->setDragAlong(dragged, along);
    // Moves the point off the curve, so that the end of the drag has to project it back.
    dragged->setPoint(Point(1.5, 0.6, 0));
    Point foot;
    // The foot is taken before the drag ends, because ending it adds a point to this curve.
    ASSERT_TRUE(along->evalPoint(along->project(dragged->evalPoint()), foot));
    m->endDragAlong(true, nullptr);
    EXPECT_FALSE(CoincidentCurvePointOperator::gotTheseConstrained(dragged, along));
    Point3d* partner = nullptr;
    // The index of the new point is not assumed. The loop reads numPoints after the drag and finds
    // the partner by its weld to the dragged point.
    for (int i = 0; i < n.a->numPoints(); ++i)
        if (CoincidentPointPointOperator::gotTheseConstrained(dragged, n.a->getPoint(i)))
            partner = n.a->getPoint(i);
    ASSERT_NE(partner, nullptr);
    EXPECT_NE(partner, n.a->getPoint(0));
    EXPECT_NE(partner, n.a->getPoint(n.a->numPoints() - 1));
    // The new point is where the dragged point falls onto the curve.
    EXPECT_LT(krLinear::distance(partner->evalPoint(), foot), 1e-2);
    EXPECT_LT(offTheCurve(along, partner->evalPoint()), 1e-3);
}

TEST(ScaffoldManager, APreparedNetworkIsDraggedByTheScaffoldSolverAlongItsCurve)
{
    BridgeDoc d;
    Chain n(d);
    Point3d* dragged = n.b->getPoint(0);
    NurbsCurve* along = n.a->getResultCurve();
    ScaffoldRef m = newScaffold(d);
    m->setPrimaryCurves(curves({n.b}));
    m->setDragPoint(dragged);
    // This must come before preprocess: it replaces the weld to a with an on-curve tie and holds
    // a, and preprocess then builds the levels from the changed ties.
    m->setDragAlong(dragged, along);
    m->preprocess();
    // Without priorities the curve model's own solver takes a lone curve.
    std::vector<epDC::DCOperator*> run{n.b};
    epDC::DCSolver* s = epDC::SolverManager::getSolverManager()->solver(d.context.get(), run.data(),
                                                                       run.data() + run.size());
    // typeid of a dereferenced null pointer throws std::bad_typeid, so the test has to stop here
    // when there is no solver. The check after it compares the exact dynamic type.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(typeid(*s), typeid(epKzr::ScaffoldSolver));

    // Taken before the drag, so that the later comparison shows the steps really ran the solver
    // and did not merely move the point.
    const int solves = d.context->getSolveCount();
    std::vector<Point> held;
    for (int i = 0; i < n.a->numPoints(); ++i)
        held.push_back(n.a->getPoint(i)->evalPoint());
    // The tool moves the point along the curve: each step is a point of a.
    double lo = 0.0;
    double hi = 0.0;
    along->getSpline().getDomain(lo, hi);
    // The steps are fractions of the parameter domain, which need not be 0 to 1: on a domain from
    // 0 to 2, the step 0.6 is evaluated at 1.2.
    for (double t : {0.6, 0.7, 0.8}) {
        Point p;
        ASSERT_TRUE(along->evalPoint(lo + t * (hi - lo), p));
        ASSERT_GE(d.dragTo(dragged, p), 0);
        EXPECT_NEAR(krLinear::distance(dragged->evalPoint(), p), 0.0, 1e-7);
        EXPECT_LT(offTheCurve(along, dragged->evalPoint()), 1e-6);
        // b follows its start.
        EXPECT_LT(offTheCurve(n.b->getResultCurve(), dragged->evalPoint()), 1e-3);
    }
    EXPECT_GT(d.context->getSolveCount(), solves);
    // a is held: its points stay.
    for (int i = 0; i < n.a->numPoints(); ++i)
        EXPECT_NEAR(krLinear::distance(n.a->getPoint(i)->evalPoint(), held[size_t(i)]), 0.0, 1e-9) << i;
}

TEST(ScaffoldManager, MirroredCurvesShareALevelAndTheMirrorIsDraggedAlongTheMirrorCurve)
{
    BridgeDoc d;
    ConstrainedCurveOperator* k = d.curve({Point(1, 0, 0), Point(2, 1, 0), Point(3, 0, 0)});
    ConstrainedCurveOperator* km = d.curve({Point(-1, 0, 0), Point(-2, 1, 0), Point(-3, 0, 0)});
    // The plane passes through the origin with its normal along x, so mirroring only changes the
    // sign of x: k's middle point (2, 1, 0) corresponds to km's (-2, 1, 0).
    WorkPlane* w = d.plane(Point(0, 0, 0), krLinear::Normal(1, 0, 0));
    MirrorNurbsCurvePlaneOperator::create(d.group.get(), 6)->setOperands(k->getResultCurve(), km->getResultCurve(), w);
    MirrorPointPlaneOperator::create(d.group.get(), 6)->setOperands(k->getPoint(1), km->getPoint(1), w);
    Point3d* p = d.point(2, 1, 0);
    Point3d* pm = d.point(-2, 1, 0);
    MirrorPointPlaneOperator::create(d.group.get(), 6)->setOperands(p, pm, w);
    weld(d, p, k->getPoint(1));
    weld(d, pm, km->getPoint(1));

    ScaffoldRef m = newScaffold(d);
    m->setPrimaryCurves(curves({k}));
    m->preprocess();
    // Only k was named as primary; km reaches level 0 through the mirror operator.
    EXPECT_EQ(levelOf(d, km), 0);

    // Only p is named, yet the weld of its mirror pm must be swapped as well, and pm has to slide
    // on km rather than on k.
    m->setDragAlong(p, k->getResultCurve());
    EXPECT_EQ(m->getDropTarget(), k->getPoint(1));
    EXPECT_FALSE(CoincidentPointPointOperator::gotTheseConstrained(pm, km->getPoint(1)));
    EXPECT_TRUE(CoincidentCurvePointOperator::gotTheseConstrained(pm, km->getResultCurve()));
    // Only the target for p is given. The mirror pm must find its own way back to km's middle
    // point.
    m->endDragAlong(false, k->getPoint(1));
    EXPECT_TRUE(CoincidentPointPointOperator::gotTheseConstrained(p, k->getPoint(1)));
    EXPECT_TRUE(CoincidentPointPointOperator::gotTheseConstrained(pm, km->getPoint(1)));
    EXPECT_FALSE(CoincidentCurvePointOperator::gotTheseConstrained(pm, km->getResultCurve()));
}
