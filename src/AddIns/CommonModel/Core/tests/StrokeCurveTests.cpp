// The stroke-curve sketcher as a tool drives it: a host view installs its
// projector, pen samples go in as screen points (screen x runs along model
// -x, y along y), and settling writes the curve and carries its ties over.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/MirroredEntities.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Constraints/StrokeCurve.h"
#include "AddIns/CommonModel/Contexts/PointInference.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/tests/ConstrainedCurveFixture.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "SketchView/HostSketchView.h"
#include "StrokeFitting/InputModifiers.h"
#include "StrokeFitting/SketchSolver.h"
#include "StrokeFitting/Stroke.h"
#include "StrokeFitting/StrokeComposer.h"
#include "StrokeFitting/StrokeProjector.h"

using namespace epCommonModel;
using krLinear::Point;
using krLinear::Point2;
using krLinear::Point2Flt;
using SnapRef = kr::Reference<PointInference>;

namespace {

// Every test starts with an active host view and ends with the context manager freed, so that the
// active plane, the helper and other sketch state set in one test do not reach the next.
class StrokeCurveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmtest::registerConstraints(true);
        m_view = std::make_unique<SketchHost::HostSketchView>();
        m_view->activate();
    }
    void TearDown() override
    {
        // The view is destroyed before the context manager, because the view has installed its
        // projector there.
        m_view.reset();
        TolvaneCM::ContextManager::FreeInstance();
    }

    epDC::DCGroup* group() { return m_doc.group.get(); }
    ConstrainedCurveOperator* curve(const std::vector<Point>& points)
    {
        return cmtest::evaluatedCurve(group(), points, false);
    }
    // Turns a model point into the single-precision screen point that addPoint takes. A failed
    // projection is reported but does not stop the test.
    Point2Flt screen(const Point& p) const
    {
        Point2 s;
        EXPECT_TRUE(m_view->projector()->modelToScreen(p, s));
        return Point2Flt(s);
    }
    // Pen samples along the model polyline, n of them; the snap goes with
    // sample snapAt.
    int draw(StrokeCurveImpl& impl, const std::vector<Point>& path, int n, int snapAt = -1, SnapRef snap = SnapRef())
    {
        // Each step's nonzero code is returned at once, so a test that expects 0 covers begin,
        // every sample, end and settle together.
        if (int r = impl.begin())
            return r;
        const int spans = static_cast<int>(path.size()) - 1;
        for (int i = 0; i < n; ++i) {
            // Runs from 0 to the number of spans, spread evenly over the spans and not by their
            // length. It needs at least two samples, as it divides by n - 1.
            const double u = double(i) * spans / (n - 1);
            // Held to the last span so that the final sample does not read past the path. With
            // three path points and 40 samples, sample 39 has u = 2 and k = 1, which gives exactly
            // the last point.
            const int k = std::min(static_cast<int>(u), spans - 1);
            const Point p = path[k] + (u - k) * (path[k + 1] - path[k]);
            bool solved = false;
            // The default of -1 matches no sample, so that a drawing without a snap uses the
            // shorter overload throughout.
            const int r = i == snapAt ? impl.addPoint(screen(p), snap, solved) : impl.addPoint(screen(p), solved);
            if (r)
                return r;
        }
        if (int r = impl.end())
            return r;
        ::testing::internal::CaptureStdout();
        // What settle prints is caught and kept in the fixture, from where a failing test can show
        // it.
        const int r = impl.settle();
        m_settleLines = ::testing::internal::GetCapturedStdout();
        return r;
    }
    bool inGroup(uint64_t id) { return group()->getEntity(epKernel::EntityKey(id)) != nullptr; }
    static double distanceToLine(const Point& p, const Point& a, const Point& b)
    {
        const krLinear::Vector d = (b - a).normalized();
        const krLinear::Vector v = p - a;
        return (v - dot(v, d) * d).length();
    }
    // The tie operators of the group, by kind.
    template <class Op>
    static int count(epDC::DCGroup* g)
    {
        // Walks all entities of the group. The cast also accepts classes derived from the one
        // asked for.
        kr::vector<epKernel::Entity*> all;
        g->getAllEntities(all);
        int n = 0;
        for (epKernel::Entity* e : all)
            if (dynamic_cast<Op*>(e))
                ++n;
        return n;
    }

    cmtest::CMDoc m_doc;
    std::unique_ptr<SketchHost::HostSketchView> m_view;
    std::string m_settleLines;
};

// Returns null when the composer or its projector is of another class. The pointer is borrowed
// from the solver, so it is to be used while the sketcher is alive and not kept.
TolvaneCM::StrokeProjector* strokeProjector(StrokeCurveImpl& impl)
{
    auto* composer = dynamic_cast<TolvaneCM::StrokeComposer*>(impl.getSolver()->getComposer().get());
    return composer ? dynamic_cast<TolvaneCM::StrokeProjector*>(composer->getStrokeProjector().get()) : nullptr;
}

}  // namespace

// ---- set-up and return codes ----

TEST_F(StrokeCurveTest, OnlyACurveBecomesTheEntityOfInterest)
{
    ConstrainedCurveOperator* b = curve({Point(0, 0, 0), Point(-30, 10, 0), Point(-60, 0, 0)});
    kr::Reference<epStrokeCurve> front = epStrokeCurve::create();
    // Null and a point are both refused with 1, and a refusal leaves the object as it was: no
    // context and no active curve.
    EXPECT_EQ(front->setEntOfInterest(nullptr), 1);
    EXPECT_EQ(front->setEntOfInterest(b->getPoint(0)), 1);
    EXPECT_EQ(front->getContext(), nullptr);
    EXPECT_EQ(front->getImpl()->getActiveCurve(), nullptr);

    EXPECT_EQ(front->setEntOfInterest(b->getResultCurve()), 0);
    // Held by the test as well, so that its tracking flag can still be read after the front object
    // has let go of it.
    kr::Reference<epDC::DCEvaluationContext> context(front->getContext());
    ASSERT_FALSE(context.isNull());
    // Accepting a curve puts the front object's own context on the curve's group, with tracking
    // switched on.
    EXPECT_EQ(group()->getEvaluationContext(nullptr, nullptr), context.get());
    EXPECT_TRUE(context->tracking());
    EXPECT_EQ(front->getImpl()->getActiveCurve(), b->getResultCurve());
    // Another group context: the front object is no longer set up.
    group()->setEvaluationContext(epDC::DCEvaluationContext::create(nullptr, nullptr).get());
    // The group now has a different context from the one the front object set up, which begin
    // reports with 3, the same code as for a missing view.
    EXPECT_EQ(front->begin(), 3);
    // Releasing the front object switches tracking off on its own context, even though the group
    // no longer uses that one.
    front = kr::Reference<epStrokeCurve>();
    EXPECT_FALSE(context->tracking());
}

TEST_F(StrokeCurveTest, NothingRunsBeforeTheViewAndTheInferenceHelperAreInstalled)
{
    ConstrainedCurveOperator* b = curve({Point(0, 0, 0), Point(-30, 10, 0), Point(-60, 0, 0)});
    kr::Reference<epStrokeCurve> front = epStrokeCurve::create();
    ASSERT_EQ(front->setEntOfInterest(b->getResultCurve()), 0);
    StrokeCurveImpl& impl = *front->getImpl();
    TolvaneCM::ContextManager& ctx = TolvaneCM::ContextManager::instance();
    // Keeps the helper alive while it is taken out of the context manager below, so that it can be
    // put back at the end.
    kr::Reference<TolvaneCM::IInferenceHelper> helper(ctx.getInferenceHelper());
    // Each pass takes away one of the two needs and leaves the other in place: first the projector
    // with the helper present, then the helper with the view active again.
    for (bool withView : {false, true}) {
        if (withView) {
            m_view->activate();
            ctx.setInferenceHelper(nullptr);
        } else {
            m_view->deactivate();
        }
        SCOPED_TRACE(withView ? "no inference helper" : "no view projector");
        // Starts true, the value that a refused call would not be expected to write, so that a
        // stray write of false would be seen.
        bool solved = true;
        EXPECT_EQ(impl.addPoint(Point2Flt(1.0, 2.0), solved), 3);
        EXPECT_EQ(impl.addPoint(Point2Flt(1.0, 2.0), SnapRef(), solved), 3);
        EXPECT_EQ(front->addPoint(Point2Flt(1.0, 2.0), solved), 3);
        EXPECT_TRUE(solved) << "the output is left alone";
        EXPECT_EQ(impl.begin(), 3);
        EXPECT_EQ(front->begin(), 3);
        EXPECT_EQ(impl.end(), 3);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(front->settle(), 3);
        EXPECT_EQ(impl.settle(), 3);
        const std::string out = ::testing::internal::GetCapturedStdout();
        // The two settle calls leave different lines. The front object reports its own failure
        // under its own name, and the direct call prints the sketcher's first step followed by its
        // failure.
        EXPECT_NE(out.find("epStrokeCurve::settle fail 1  ==============="), std::string::npos);
        EXPECT_NE(out.find("StrokeCurveImpl::settle 1\nStrokeCurveImpl::settle fail 1  ===============\n"),
                  std::string::npos);
    }
    // With the helper back and nothing else changed, begin succeeds, which shows that the missing
    // helper was what stopped the second pass.
    ctx.setInferenceHelper(helper);
    EXPECT_EQ(front->begin(), 0);
}

TEST_F(StrokeCurveTest, AnotherGroupDropsTheActiveCurveAndTheSameKeepsIt)
{
    ConstrainedCurveOperator* b = curve({Point(0, 0, 0), Point(-30, 10, 0), Point(-60, 0, 0)});
    kr::Reference<StrokeCurveImpl> impl = StrokeCurveImpl::create();
    EXPECT_EQ(impl->setGroup(nullptr), 1);
    // The group need not be set beforehand: it is taken over from the curve.
    ASSERT_EQ(impl->setActiveCurve(b->getResultCurve()), 0);
    EXPECT_EQ(impl->getGroup(), group());
    EXPECT_EQ(impl->setGroup(group()), 0);
    EXPECT_EQ(impl->getActiveCurve(), b->getResultCurve());
    // A second document supplies a different group. The active curve belongs to the first, so
    // moving to the other group has to drop it.
    cmtest::CMDoc other;
    EXPECT_EQ(impl->setGroup(other.group.get()), 0);
    EXPECT_EQ(impl->getActiveCurve(), nullptr);
    EXPECT_EQ(impl->getGroup(), other.group.get());
    // A curve that no constrained curve makes cannot be read.
    kr::Reference<NurbsCurve> bare = NurbsCurve::create(cmtest::xLine(), group(), 6);
    // A bare curve is refused with 2, whereas null is accepted with 0 and means that there is no
    // active curve.
    EXPECT_EQ(impl->setActiveCurve(bare.get()), 2);
    EXPECT_EQ(impl->setActiveCurve(nullptr), 0);
    // Conversion of constraints is on without an active curve and goes off once an existing curve
    // is taken up for a re-sketch.
    EXPECT_TRUE(impl->getEnableCstrConversion());
    EXPECT_EQ(impl->setActiveCurve(b->getResultCurve()), 0);
    EXPECT_FALSE(impl->getEnableCstrConversion()) << "a re-sketch keeps its snaps as drawn";
}

TEST_F(StrokeCurveTest, ACurveThatLeavesTheGroupIsNoLongerActiveNorAReference)
{
    ConstrainedCurveOperator* a = curve({Point(0, 0, 0), Point(-50, 0, 0), Point(-100, 0, 0)});
    ConstrainedCurveOperator* b = curve({Point(-40, 0, 0), Point(-45, 30, 0), Point(-50, 60, 0)});
    // The start of b, (-40, 0, 0), lies on a, and this tie is what makes a the one reference curve
    // read below.
    CoincidentCurvePointOperator::create(group(), 6)->setPointCurve(b->getPoint(0), a->getResultCurve());
    kr::Reference<StrokeCurveImpl> impl = StrokeCurveImpl::create();
    ASSERT_EQ(impl->setActiveCurve(b->getResultCurve()), 0);
    ASSERT_EQ(impl->getReferenceCurves().size(), 1);
    Point first;
    EXPECT_TRUE(impl->getCurveFirstPnt(first));
    // Deleted outside a transaction. The sketcher has to forget the curve by itself, as nothing
    // tells it to between this line and the next.
    EXPECT_GT(epDC::DCGroup::deepEntityDelete(a->getResultCurve()), 0);
    EXPECT_TRUE(impl->getReferenceCurves().empty());
    // Deleted in an undoable edit, the curve still exists, but not in the model.
    epKernel::Transaction* t = m_doc.start();
    // The transaction keeps the deleted curve for undo, so its being alive is not enough: the
    // sketcher has to ask whether it is still in the group. After that it reports no active curve
    // and no end points.
    EXPECT_GT(epDC::DCGroup::deepEntityDelete(b->getResultCurve()), 0);
    m_doc.end(t);
    EXPECT_EQ(impl->getActiveCurve(), nullptr);
    EXPECT_FALSE(impl->getCurveFirstPnt(first));
    EXPECT_FALSE(impl->getCurveLastPnt(first));
}

// ---- the sketch surface ----

TEST_F(StrokeCurveTest, ACurveOnAPlaneIsSketchedOnItAndEveryEndGivesTheSurfaceBack)
{
    TolvaneCM::ContextManager& ctx = TolvaneCM::ContextManager::instance();
    WorkPlane* plane =
        WorkPlane::create(Point(0, 0, 5), krLinear::Normal(0, 0, 1), group(), 6).get();
    ConstrainedCurveOperator* b = curve({Point(0, 0, 5), Point(-30, 10, 5), Point(-60, 0, 5)});
    ConstrainedCurveOnPlaneOperator::create(b, plane, group(), 6);
    // Unlike the work plane in both origin and direction, so that giving it back cannot be
    // mistaken for leaving the sketch plane in place.
    const krLinear::ParamPlane before(Point(1, 2, 3), krLinear::Vector(1, 0, 0), krLinear::Vector(0, 0, 1), false);
    // The three ways a sketch can end: with samples drawn, with none, and with the view gone in
    // the middle.
    enum Exit { eSolved, eNothingDrawn, eViewGone };
    for (Exit exit : {eSolved, eNothingDrawn, eViewGone}) {
        SCOPED_TRACE(exit);
        m_view->activate();
        // The earlier plane and the switched-off surface are set before begin, which replaces both
        // for the time of the sketch. They are set anew in each pass so that the passes do not
        // depend on each other.
        ctx.setActivePlane(&before);
        ctx.setActiveSurfaceEnabled(false);
        kr::Reference<StrokeCurveImpl> impl = StrokeCurveImpl::create();
        ASSERT_EQ(impl->setActiveCurve(b->getResultCurve()), 0);
        ASSERT_EQ(impl->begin(), 0);
        krLinear::ParamPlane active;
        ASSERT_TRUE(ctx.getActivePlane(active));
        EXPECT_TRUE(ctx.isActiveSurfaceEnabled());
        EXPECT_EQ(active.origin, Point(0, 0, 5));
        // The sign of the normal is left open; the plane has to be level at z = 5 and its two
        // directions at right angles.
        EXPECT_NEAR(std::fabs(active.normal[2]), 1.0, 1e-12);
        EXPECT_NEAR(dot(active.u, active.v), 0.0, 1e-12);
        int expected = 0;
        if (exit == eSolved) {
            bool solved = false;
            // 21 samples from x = 0 to x = -60 at y = 12, in the plane itself.
            for (int i = 0; i <= 20; ++i)
                EXPECT_EQ(impl->addPoint(screen(Point(-3.0 * i, 12.0, 5)), solved), 0);
        } else if (exit == eViewGone) {
            m_view->deactivate();
            expected = 3;
        }
        // With the view gone, end returns 3, but the surface still has to be given back; the
        // checks below are the same for all three exits.
        EXPECT_EQ(impl->end(), expected);
        EXPECT_FALSE(ctx.isActiveSurfaceEnabled());
        krLinear::ParamPlane after;
        ASSERT_TRUE(ctx.getActivePlane(after));
        EXPECT_TRUE(after == before);
    }
}

TEST_F(StrokeCurveTest, TheFreeEndsOfTheCurveAreTheOnesTrimmed)
{
    // What holds the curve at its start and at its end, and the ends that may then be trimmed. An
    // end that is held must not be cut: held at the start gives EndLast, held at both gives
    // EndNone.
    struct Case {
        bool start, end;
        TolvaneCM::WhichEndPntType trim;
    };
    for (Case c : {Case{false, false, TolvaneCM::EndBoth}, Case{true, false, TolvaneCM::EndLast},
                   Case{false, true, TolvaneCM::EndFirst}, Case{true, true, TolvaneCM::EndNone}}) {
        // A document of its own for each case, since the constraints made here would otherwise add
        // up.
        cmtest::CMDoc d;
        ConstrainedCurveOperator* b =
            cmtest::evaluatedCurve(d.group.get(), {Point(0, 0, 0), Point(-30, 10, 0), Point(-60, 0, 0)}, false);
        // Index 0 is the first of the curve's three points and index 2 the last.
        for (auto [held, index] : {std::pair{c.start, 0}, std::pair{c.end, 2}})
            if (held)
                b->createPointConstraint(index, Point3d::create(Point(9, 9, 9), d.group.get(), 6).get());
        // A point on the curve holds no end.
        CoincidentCurvePointOperator::create(d.group.get(), 6)
            ->setPointCurve(Point3d::create(Point(-30, 10, 0), d.group.get(), 6).get(), b->getResultCurve());
        kr::Reference<StrokeCurveImpl> impl = StrokeCurveImpl::create();
        ASSERT_EQ(impl->setActiveCurve(b->getResultCurve()), 0);
        ASSERT_EQ(impl->begin(), 0);
        TolvaneCM::StrokeProjector* projector = strokeProjector(*impl);
        ASSERT_NE(projector, nullptr);
        int trims = 0;
        for (const auto& m : projector->getModifiers())
            if (auto* t = dynamic_cast<TolvaneCM::TrimEndModifier*>(m.get())) {
                ++trims;
                EXPECT_EQ(t->getWhichEndPnt(), c.trim) << c.start << c.end;
            }
        // One trimming modifier is there in all four cases. With both ends held it is still
        // present and set to trim neither.
        EXPECT_EQ(trims, 1);
    }
}

// ---- carrying ties over a re-sketch ----

TEST_F(StrokeCurveTest, AReSketchedStartSlidesAlongItsCurveAndIsTiedToItAgain)
{
    ConstrainedCurveOperator* a = curve({Point(0, 0, 0), Point(-50, 0, 0), Point(-100, 0, 0)});
    ConstrainedCurveOperator* b = curve({Point(-40, 0, 0), Point(-45, 30, 0), Point(-50, 60, 0)});
    NurbsCurve* along = a->getResultCurve();
    Point3d* start = b->getPoint(0);
    // Just the id is kept. The reference ends inside the lambda, so the test itself does not hold
    // the tie and can later see whether the group has dropped it.
    const uint64_t oldTie = [&] {
        kr::Reference<CoincidentCurvePointOperator> t = CoincidentCurvePointOperator::create(group(), 6);
        t->setPointCurve(start, along);
        return t->getId();
    }();
    kr::Reference<epStrokeCurve> front = epStrokeCurve::create();
    ASSERT_EQ(front->setEntOfInterest(b->getResultCurve()), 0);
    StrokeCurveImpl& impl = *front->getImpl();
    // Read: the curve it lies on, the snap and the slide of its start.
    ASSERT_EQ(impl.getReferenceCurves().size(), 1);
    EXPECT_EQ(impl.getReferenceCurves()[0], along);
    kr::Reference<TolvaneCM::Stroke> stroke = impl.getActiveStroke();
    ASSERT_FALSE(stroke.isNull());
    ASSERT_EQ(stroke->getInferenceInfo()->numInferences(), 1);
    auto* snap = dynamic_cast<PointInference*>(stroke->getInferenceInfo()->getInferences().begin()->second.get());
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(snap->getType(), PointInference::ePointOnCurve);
    EXPECT_EQ(snap->getReferenceEntity(), along);
    // One slide is expected, and on the first end, as the start is the end that is tied to a
    // curve.
    int slides = 0;
    for (const auto& m : strokeProjector(impl)->getModifiers())
        if (auto* s = dynamic_cast<TolvaneCM::AlongCurveInputModifier*>(m.get())) {
            ++slides;
            EXPECT_EQ(s->getWhichEndPnt(), TolvaneCM::EndFirst);
        }
    EXPECT_EQ(slides, 1);

    // Redrawn a little to the side, starting 3 above the curve.
    ASSERT_EQ(draw(impl, {Point(-44, 3, 0), Point(-49, 31, 0), Point(-54, 61, 0)}, 40), 0);
    ::testing::internal::CaptureStdout();
    // The drawing above was already settled through the sketcher. Settling again through the front
    // object, with no new samples, has to succeed too, and the captured lines show that the call
    // went all the way to the solver.
    EXPECT_EQ(front->settle(), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("to call settle ..\n"), std::string::npos);
    EXPECT_NE(out.find("StrokeCurveImpl::settle 5\n"), std::string::npos);
    EXPECT_NE(out.find("m_solver->evaluate done\n"), std::string::npos);

    // The old tie is removed and a new one made in its place: its id is gone, yet the group holds
    // exactly one such tie.
    EXPECT_FALSE(inGroup(oldTie));
    EXPECT_EQ(b->getPoint(0), start) << "the end entity stays";
    EXPECT_TRUE(CoincidentCurvePointOperator::gotTheseConstrained(start, along));
    EXPECT_EQ(count<CoincidentCurvePointOperator>(group()), 1);
    // The pen started at (-44, 3, 0), so a height of zero comes from sliding the start back onto
    // the curve and not from the drawing.
    EXPECT_NEAR(start->evalPoint()[1], 0.0, 1e-6) << "the start lies on the curve";
    EXPECT_GT(start->evalPoint()[0], -60.0);
    EXPECT_LT(start->evalPoint()[0], -40.0);
}

TEST_F(StrokeCurveTest, PointsTiedToTheOldCurveFollowTheNewOne)
{
    ConstrainedCurveOperator* b = curve({Point(0, 0, 0), Point(-30, 20, 0), Point(-60, 0, 0)});
    // The start of d is the point tied to the middle of b, and a free point is tied to b's end.
    // The two ties are carried over in different ways.
    ConstrainedCurveOperator* d = curve({Point(-30, 20, 0), Point(-30, 50, 0), Point(-30, 80, 0)});
    Point3d* e = Point3d::create(Point(-60, 0, 0), group(), 6).get();
    Point3d* mid = d->getPoint(0);
    kr::Reference<CoincidentPointPointOperator> midTie = CoincidentPointPointOperator::create(group(), 6);
    midTie->setPoints(b->getPoint(1), mid);
    kr::Reference<CoincidentPointPointOperator> endTie = CoincidentPointPointOperator::create(group(), 6);
    endTie->setPoints(b->getPoint(2), e);
    const uint64_t midTieId = midTie->getId(), endTieId = endTie->getId();
    // The references are dropped once the ids are noted, so that the test does not keep the old
    // ties alive.
    midTie = kr::Reference<CoincidentPointPointOperator>();
    endTie = kr::Reference<CoincidentPointPointOperator>();

    kr::Reference<StrokeCurveImpl> impl = StrokeCurveImpl::create();
    ASSERT_EQ(impl->setActiveCurve(b->getResultCurve()), 0);
    ASSERT_EQ(draw(*impl, {Point(2, 5, 0), Point(-30, 26, 0), Point(-64, 4, 0)}, 40), 0);

    EXPECT_FALSE(inGroup(midTieId));
    EXPECT_FALSE(inGroup(endTieId));
    // Asked for after settling, because the new curve may have another number of points and its
    // last index cannot be taken from the old one.
    Point3d* last = b->getLastPoint();
    // The inner tie became a point on the new curve; the point stayed.
    EXPECT_TRUE(CoincidentCurvePointOperator::gotTheseConstrained(mid, b->getResultCurve()));
    EXPECT_EQ(mid->evalPoint(), Point(-30, 20, 0));
    // The new curve's points are all checked, so that the old point-to-point tie cannot have come
    // back on a different one of them.
    for (int i = 0; i < b->numPoints(); ++i)
        EXPECT_FALSE(CoincidentPointPointOperator::gotTheseConstrained(b->getPoint(i), mid));
    // The end tie came back, its point moved onto the new end.
    EXPECT_TRUE(CoincidentPointPointOperator::gotTheseConstrained(last, e));
    EXPECT_EQ(e->evalPoint(), last->evalPoint());
    // The old end had y = 0 and the pen stopped at y = 4, so a value above 2 can only come from
    // the new stroke.
    EXPECT_GT(last->evalPoint()[1], 2.0) << "the end was redrawn";
}

TEST_F(StrokeCurveTest, SnapsOntoTheSketchedCurveOrWhatHoldsItAreNotTaken)
{
    // The first three targets are the curve itself, one of its points, and a curve that starts at
    // the point its own start is tied to. The last is an unrelated curve, which shows that a snap
    // is taken when nothing speaks against it.
    enum Target { eItself, eItsPoint, eCurveThroughATiedPoint, eOtherCurve };
    for (Target target : {eItself, eItsPoint, eCurveThroughATiedPoint, eOtherCurve}) {
        SCOPED_TRACE(target);
        cmtest::CMDoc doc;
        epDC::DCGroup* g = doc.group.get();
        ConstrainedCurveOperator* b =
            cmtest::evaluatedCurve(g, {Point(0, 0, 0), Point(-50, 0, 0), Point(-100, 0, 0)}, false);
        // k starts at a point tied to b's start; h only crosses the stroke.
        ConstrainedCurveOperator* k =
            cmtest::evaluatedCurve(g, {Point(30, 0, 0), Point(-40, 40, 0), Point(-50, 80, 0)}, false);
        // Ties b's start to k's first point. This tie is there before the sketch and is replaced
        // by a new one when the sketch settles.
        b->createPointConstraint(0, k->getPoint(0));
        ConstrainedCurveOperator* h =
            cmtest::evaluatedCurve(g, {Point(-50, -40, 0), Point(-50, 0, 0), Point(-50, 40, 0)}, false);
        const epKernel::Entity* entity = target == eItsPoint ? static_cast<epKernel::Entity*>(b->getPoint(1))
                                         : target == eItself ? b->getResultCurve()
                                         : target == eCurveThroughATiedPoint ? k->getResultCurve()
                                                                             : h->getResultCurve();
        const PointInference::ConstraintType type =
            target == eItsPoint ? PointInference::ePointToPoint : PointInference::ePointOnCurve;
        kr::Reference<StrokeCurveImpl> impl = StrokeCurveImpl::create();
        ASSERT_EQ(impl->setActiveCurve(b->getResultCurve()), 0);
        // Both kinds of tie are added up, so that a tie made again in place of an old one does not
        // change the sum and an extra one of either kind does.
        const int before = count<CoincidentCurvePointOperator>(g) + count<CoincidentPointPointOperator>(g);
        // Sample 20 of 41 is halfway along the stroke, at (-50, 3, 0), right above the snap point
        // (-50, 0, 0), where h crosses.
        ASSERT_EQ(draw(*impl, {Point(0, 3, 0), Point(-100, 3, 0)}, 41, 20, SnapRef(new PointInference(Point(-50, 0, 0), type, entity))),
                  0);
        const int after = count<CoincidentCurvePointOperator>(g) + count<CoincidentPointPointOperator>(g);
        if (target == eOtherCurve) {
            EXPECT_EQ(after, before + 1);
            // The fit decides which point of the new curve gets the tie, so any of them will do.
            bool onH = false;
            for (int i = 0; i < b->numPoints(); ++i)
                onH = onH || CoincidentCurvePointOperator::gotTheseConstrained(b->getPoint(i), h->getResultCurve());
            EXPECT_TRUE(onH);
        } else {
            EXPECT_EQ(after, before) << "only the start's tie, re-created";
        }
    }
}

// ---- new ties from the stroke's snaps ----

TEST_F(StrokeCurveTest, AnEndSnappedNearACurvesEndIsTiedToThatEndsPoint)
{
    // A row gives where on the curve the snap falls, how far the curve's parameter range is
    // stretched, and whether the tie goes to the end point or to the curve.
    struct Case {
        double fromStart;  // pixels along the 100-pixel curve from its start
        double scale;      // of the curve's parameter range
        bool toPoint;
    };
    // 20 pixels from an end is near enough for its point and 40 is not; 60 and 80 measure the same
    // from the other end. Repeating 20 and 40 with the range stretched a hundredfold must give the
    // same answers, which it would not if nearness were judged by the parameter.
    for (Case c : {Case{20, 1, true}, Case{40, 1, false}, Case{20, 100, true}, Case{40, 100, false},
                   Case{60, 100, false}, Case{80, 100, true}}) {
        SCOPED_TRACE(testing::Message() << c.fromStart << " px, range " << c.scale);
        cmtest::CMDoc doc;
        epDC::DCGroup* g = doc.group.get();
        ConstrainedCurveOperator* k =
            cmtest::evaluatedCurve(g, {Point(0, 0, 0), Point(-50, 0, 0), Point(-100, 0, 0)}, false);
        NurbsCurve* kc = k->getResultCurve();
        if (c.scale != 1) {
            // Works on a copy of the spline and puts it back. Multiplying all knots by one factor
            // stretches the parameter range and leaves the shape of the curve unchanged.
            krNUX::nuxCompactSpline s = kc->getSpline();
            for (int i = s.firstKnotIndex; i < s.firstKnotIndex + s.getNumKnots(); ++i)
                s.knot(i) *= c.scale;
            s.modified();
            kc->replaceSpline(s);
            ParametricDomain domain;
            kc->getDomain(domain);
            double lo = 0, hi = 0;
            domain.get(lo, hi);
            // Confirms that the range really became 0 to 100 before the case relies on it; this
            // holds because the curve starts out with a range of 0 to 1.
            ASSERT_EQ(hi, c.scale);
            ASSERT_EQ(lo, 0.0);
        }
        const Point onK(-c.fromStart, 0, 0);
        kr::Reference<StrokeCurveImpl> impl = StrokeCurveImpl::create();
        // With a group and no active curve, the stroke makes a new curve instead of changing one.
        ASSERT_EQ(impl->setGroup(g), 0);
        // Sample 30 is the last of 31 and falls exactly on the snap point, so the snap belongs to
        // the end of the stroke.
        ASSERT_EQ(draw(*impl, {Point(-c.fromStart + 10, 60, 0), Point(-c.fromStart + 5, 30, 0), onK}, 31, 30,
                       SnapRef(new PointInference(onK, PointInference::ePointOnCurve, kc))),
                  0);
        NurbsCurve* made = impl->getActiveCurve();
        ASSERT_NE(made, nullptr);
        ConstrainedCurveOperator* op = StrokeCurveImpl::getCurveOperator(made);
        ASSERT_NE(op, nullptr);
        Point3d* end = op->getLastPoint();
        // The nearer end of the 100-pixel curve; the far one must not be tied in any case.
        Point3d* target = c.fromStart < 50 ? k->getFirstPoint() : k->getLastPoint();
        EXPECT_EQ(CoincidentPointPointOperator::gotTheseConstrained(end, target), c.toPoint);
        EXPECT_FALSE(CoincidentPointPointOperator::gotTheseConstrained(end, c.fromStart < 50 ? k->getLastPoint()
                                                                                             : k->getFirstPoint()));
        // The two ties exclude each other: an end tied to the point is not tied to the curve as
        // well.
        EXPECT_EQ(CoincidentCurvePointOperator::gotTheseConstrained(end, kc), !c.toPoint);
        // A tie to the point puts both in exactly the same place. A tie to the curve leaves the
        // end free to slide, so its height is checked with a tolerance.
        if (c.toPoint)
            EXPECT_EQ(end->evalPoint(), target->evalPoint());
        else
            EXPECT_NEAR(end->evalPoint()[1], 0.0, 1.0);
    }
}

TEST_F(StrokeCurveTest, ASnapOntoACurveDeletedBeforeSettlingMakesNoTie)
{
    ConstrainedCurveOperator* k = curve({Point(0, 0, 0), Point(-50, 0, 0), Point(-100, 0, 0)});
    kr::Reference<StrokeCurveImpl> impl = StrokeCurveImpl::create();
    ASSERT_EQ(impl->setGroup(group()), 0);
    ASSERT_EQ(impl->begin(), 0);
    bool solved = false;
    // Drawn by hand, as draw would settle at once and leave no room to delete the curve in
    // between. The samples run from (-10, 60, 0) to (-20, 0, 0), and the last one carries the
    // snap.
    for (int i = 0; i <= 30; ++i) {
        const Point p(-20 + 10.0 * (30 - i) / 30, 2.0 * (30 - i), 0);
        const SnapRef snap = i == 30 ? SnapRef(new PointInference(p, PointInference::ePointOnCurve,
                                                                  k->getResultCurve()))
                                     : SnapRef();
        ASSERT_EQ(impl->addPoint(screen(p), snap, solved), 0);
    }
    ASSERT_EQ(impl->end(), 0);
    // From here on the snap names a curve that has left the model. Settling has to notice this,
    // still make the new curve, and leave out the tie.
    EXPECT_GT(epDC::DCGroup::deepEntityDelete(k->getResultCurve()), 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(impl->settle(), 0);
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(impl->getActiveCurve(), nullptr);
    EXPECT_EQ(count<CoincidentCurvePointOperator>(group()), 0);
    EXPECT_EQ(count<CoincidentPointPointOperator>(group()), 0);
}

TEST_F(StrokeCurveTest, ASelfSymmetricCurveIsSketchedMirroredAndStaysSymmetric)
{
    WorkPlane* plane = cmtest::xPlane(group());
    ConstrainedCurveOperator* b = curve({Point(40, 0, 0), Point(20, 25, 0), Point(0, 30, 0), Point(-20, 25, 0),
                                         Point(-40, 0, 0)});
    // The same operator is passed twice, which makes the curve its own mirror image; the next line
    // confirms it before the sketch starts.
    ASSERT_TRUE(FindMirroredEntities::create()->mirrorTheseTwo(plane, b, b));
    ASSERT_EQ(MirrorOperator::getMirroredEnt(b, plane), b);
    kr::Reference<StrokeCurveImpl> impl = StrokeCurveImpl::create();
    ASSERT_EQ(impl->setActiveCurve(b->getResultCurve()), 0);
    const krLinear::Plane* mirror = impl->getSolver()->getMirror();
    ASSERT_NE(mirror, nullptr);
    EXPECT_NEAR(std::fabs(mirror->normal[0]), 1.0, 1e-12);
    // A point with x = 0 lies on the mirror plane whatever its y and z, so together with the
    // normal along x this fixes the plane as x = 0.
    EXPECT_EQ(mirror->eval(Point(0, 7, 3)), 0.0);

    // Redrawn higher and lopsided.
    ASSERT_EQ(draw(*impl, {Point(43, 2, 0), Point(20, 33, 0), Point(0, 38, 0), Point(-20, 30, 0), Point(-37, 1, 0)},
                   60),
              0);
    // The stroke was uneven, with ends at x = 43 and -37 and shoulders at y = 33 and 30, so the
    // symmetry found below was made by the sketcher and not drawn.
    EXPECT_EQ(MirrorOperator::getMirroredEnt(b, plane), b);
    const int n = b->numPoints();
    ASSERT_GE(n, 2);
    // Point i is compared with its partner counted from the other end. With an odd number of
    // points the middle one is its own partner, which forces its x to zero.
    for (int i = 0; i < n; ++i) {
        const Point p = b->getPoint(i)->evalPoint();
        const Point q = b->getPoint(n - 1 - i)->evalPoint();
        EXPECT_NEAR(p[0], -q[0], 1e-6) << i;
        EXPECT_NEAR(p[1], q[1], 1e-6) << i;
    }
    // The old curve reached y = 30 and the stroke y = 38, so a top above 33 tells the new shape
    // from the old one.
    double top = -1e9;
    for (int i = 0; i < n; ++i)
        top = std::max(top, b->getPoint(i)->evalPoint()[1]);
    EXPECT_GT(top, 33.0) << "the new shape was taken";
}

TEST_F(StrokeCurveTest, SettlingANewCurveWithNothingDrawnMakesNoCurve)
{
    kr::Reference<StrokeCurveImpl> impl = StrokeCurveImpl::create();
    ASSERT_EQ(impl->setGroup(group()), 0);
    ::testing::internal::CaptureStdout();
    // Nothing was begun or drawn, so there is no fit to write and settle returns 2.
    EXPECT_EQ(impl->settle(), 2);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("StrokeCurveImpl::settle fail 3  ==============="),
              std::string::npos);
    EXPECT_EQ(impl->getActiveCurve(), nullptr);
    // The operator is counted as well as the curve, so that a failed settle cannot leave half of a
    // new curve behind in the group.
    EXPECT_EQ(count<ConstrainedCurveOperator>(group()), 0);
    EXPECT_EQ(count<NurbsCurve>(group()), 0);
}

// ---- closed curves ----

TEST_F(StrokeCurveTest, AReSketchedClosedCurveStaysClosedWithoutADoubledPoint)
{
    // A ring of radius 40. Re-sketching a periodic curve makes the stroke
    // closed, and the fit of a closed stroke repeats its first position last.
    std::vector<Point> ring;
    // Eight points 45 degrees apart. The first is not repeated at the end, because closing the
    // ring is left to the periodic flag given below.
    for (int i = 0; i < 8; ++i) {
        const double a = 2.0 * M_PI * i / 8;
        ring.push_back(Point(40.0 * std::cos(a), 40.0 * std::sin(a), 0));
    }
    ConstrainedCurveOperator* op = cmtest::evaluatedCurve(group(), ring, true);
    NurbsCurve* c = op->getResultCurve();
    kr::Reference<StrokeCurveImpl> impl = StrokeCurveImpl::create();
    ASSERT_EQ(impl->setActiveCurve(c), 0);
    EXPECT_TRUE(impl->getSolver()->isPeriodic());

    // Redrawn over its top quarter, pushed out to radius 48.
    std::vector<Point> bump;
    // Seven points in steps of 15 degrees, from 45 to 135 degrees.
    for (int i = 0; i <= 6; ++i) {
        const double a = M_PI * (0.25 + 0.5 * i / 6);
        bump.push_back(Point(48.0 * std::cos(a), 48.0 * std::sin(a), 0));
    }
    ASSERT_EQ(draw(*impl, bump, 40), 0) << m_settleLines;
    ASSERT_EQ(impl->getActiveCurve(), c);
    kr::vector<Point> fitted;
    impl->getSolver()->getPositionConstraints(fitted);
    ASSERT_GE(fitted.size(), 3);
    // This is a squared length, so the two positions may be at most 1e-5 apart.
    EXPECT_LT((fitted.back() - fitted.front()).length2(), 1e-10) << "the fit closes on its first position";

    EXPECT_TRUE(op->getPeriodic());
    const int n = op->numPoints();
    // The fit lists its first position twice, once at each end, and the curve takes it once, hence
    // one point fewer.
    EXPECT_EQ(n, fitted.size() - 1);
    ASSERT_GE(n, 3);
    // Each fitted position once: the doubled closing point is gone.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            EXPECT_GT((op->getPoint(i)->evalPoint() - op->getPoint(j)->evalPoint()).length(), 1e-3) << i << " " << j;
    // The domain is checked besides the operator's flag, so that the curve itself and not just its
    // maker is known to be closed.
    ParametricDomain domain;
    c->getDomain(domain);
    EXPECT_TRUE(domain.isClosed());
    // The highest and lowest points of the new curve. The stroke pushed the top from 40 out to 48,
    // so 44 lies halfway between old and new, while the bottom was not drawn over and has to stay
    // near -40.
    double top = 0.0, bottom = 0.0;
    for (int i = 0; i < n; ++i) {
        top = std::max(top, op->getPoint(i)->evalPoint()[1]);
        bottom = std::min(bottom, op->getPoint(i)->evalPoint()[1]);
    }
    EXPECT_GT(top, 44.0) << "the new shape was taken";
    EXPECT_NEAR(bottom, -40.0, 0.5) << "the part not redrawn stays";
}
