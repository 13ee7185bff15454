// Point inferences of the stroke sketcher: which can become constraints,
// which duplicate another, where a stroke meets the snapped entity, and the
// snapshots the sketch solvers take for their undo.
#include <gtest/gtest.h>

#include <cmath>

#include "AddIns/CommonModel/Contexts/PointInference.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "StrokeFitting/CurveAdapters.h"
#include "StrokeFitting/Stroke.h"

using namespace epCommonModel;
using krLinear::Point;
using Inf = kr::Reference<TolvaneCM::IPointInference>;

namespace {

// A straight curve on [0, 1] that starts at a and ends at b, with parameter t at a + t(b - a).
krNUX::nuxCompactSpline line(const Point& a, const Point& b)
{
    krNUX::nuxCompactSpline s(1, 1, 0, 3, false);
    s.knot(-1) = 0;
    s.knot(0) = 0;
    s.knot(1) = 1;
    s.knot(2) = 1;
    for (int k = 0; k < 3; ++k) {
        s.CV(0)[k] = a[k];
        s.CV(1)[k] = b[k];
    }
    s.modified();
    return s;
}

// An open stroke of n points along x from x0 to x1 at height y.
kr::Reference<TolvaneCM::Stroke> strokeAlongX(double x0, double x1, double y, int n)
{
    // The vertices are evenly spaced with both ends included, so n must be at least 2. From 0 to 4
    // with n = 9 the step is 0.5, and vertex 4 lies at x = 2.
    kr::vector<Point> pts;
    for (int i = 0; i < n; ++i)
        pts.append(Point(x0 + (x1 - x0) * i / (n - 1), y, 0));
    kr::Reference<TolvaneCM::Stroke> s(new TolvaneCM::Stroke());
    s->setStroke3D(pts);
    return s;
}

// The entity may be null, which stands for an inference that snaps to nothing in the model.
Inf inference(const Point& p, PointInference::ConstraintType type, const epKernel::Entity* e)
{
    return Inf(new PointInference(p, type, e));
}

}  // namespace

TEST(PointInference, OnlyAnInferenceWithAnEntityCanBecomeAConstraintAndNoTwoShareOne)
{
    cmtest::CMDoc d;
    // The reference returned by create is dropped at once. The raw pointer stays valid because the
    // group holds the entity.
    Point3d* a = Point3d::create(Point(0, 0, 0), d.group.get(), 6).get();
    Point3d* b = Point3d::create(Point(1, 0, 0), d.group.get(), 6).get();
    InferenceHelper h;
    EXPECT_TRUE(h.constrainable(inference(Point(0, 0, 0), PointInference::ePointToPoint, a)));
    EXPECT_FALSE(h.constrainable(inference(Point(0, 0, 0), PointInference::ePointToPoint, nullptr)));
    // An empty reference is a legal argument and is answered with false.
    EXPECT_FALSE(h.constrainable(Inf()));

    // The existing inference is on entity a but of another kind than the candidates, so the first
    // case shows that the entity alone decides what counts as a duplicate.
    const kr::vector<Inf> others = {inference(Point(0, 0, 0), PointInference::ePointOnCurve, a)};
    const struct {
        Inf inf;
        bool valid;
    } cases[] = {
        {inference(Point(0, 0, 0), PointInference::ePointToPoint, a), false},  // same entity, other kind
        {inference(Point(1, 0, 0), PointInference::ePointToPoint, b), true},
        {inference(Point(1, 0, 0), PointInference::ePointToPoint, nullptr), false},
        {Inf(), false},
    };
    // An inference is valid when it has an entity and none of the others uses that same entity.
    for (const auto& c : cases)
        EXPECT_EQ(h.isInferenceValid(c.inf, others), c.valid);
}

TEST(PointInference, APointSnapTakesTheNearestStrokeVertexAndStaysPut)
{
    cmtest::CMDoc d;
    Point3d* p = Point3d::create(Point(2.1, 1, 0), d.group.get(), 6).get();
    Inf inf = inference(Point(2.1, 1, 0), PointInference::ePointToPoint, p);
    InferenceHelper h;
    // Starts at a value that is no vertex of the stroke, so the check proves that the call wrote
    // the index.
    int index = 99;
    Point at;
    // The vertices are 0.5 apart, so x = 2.1 is 0.1 from vertex 4 and 0.4 from vertex 5. The call
    // returns the stroke's vertex in at, while the inference keeps the position of the snapped
    // point.
    ASSERT_TRUE(h.repositionInference(inf, nullptr, strokeAlongX(0, 4, 0, 9), index, at));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(at, Point(2, 0, 0));
    EXPECT_EQ(inf->getPoint(), Point(2.1, 1, 0));
}

TEST(PointInference, AStrokeRunningPastTheCurveGivesItsEndVertex)
{
    cmtest::CMDoc d;
    // The curve reaches 2 units past the stroke at both ends, so an inference on it can lie where
    // the stroke has no nearest inner point.
    NurbsCurve* c = NurbsCurve::create(line(Point(-2, 0, 0), Point(6, 0, 0)), d.group.get(), 6).get();
    InferenceHelper h;
    // At x = -1 the first vertex is nearest, at 5.5 the last one, 8, and x = 2 falls on vertex 4
    // at 4 * 0.5.
    const struct {
        double x;
        int vertex;
    } cases[] = {{-1.0, 0}, {5.5, 8}, {2.0, 4}};
    for (const auto& k : cases) {
        Inf inf = inference(Point(k.x, 0, 0), PointInference::ePointOnCurve, c);
        int index = -5;
        Point at;
        ASSERT_TRUE(h.repositionInference(inf, nullptr, strokeAlongX(0, 4, 0.1, 9), index, at)) << k.x;
        EXPECT_EQ(index, k.vertex) << k.x;
        // The stroke runs at y = 0.1 and the curve at y = 0, so this shows that the inference ends
        // on the curve and not on the stroke.
        EXPECT_NEAR(inf->getPoint()[1], 0.0, 1e-12);
    }
}

TEST(PointInference, RepositioningOnACurveStopsAfterTenRoundsWhileStillApproaching)
{
    cmtest::CMDoc d;
    // A curve meeting the stroke at a shallow angle: each round of the two
    // projections brings the inference 1 / (1 + m^2) of the way closer.
    const double m = 0.05;
    // Both end points satisfy y = m * x, so the curve crosses the stroke at the origin and the
    // rounds approach that point.
    NurbsCurve* c = NurbsCurve::create(line(Point(-1, -m, 0), Point(5, 5 * m, 0)), d.group.get(), 6).get();
    Inf inf = inference(Point(4, 4 * m, 0), PointInference::ePointOnCurve, c);
    InferenceHelper h;
    int index = -1;
    Point at;
    // The call still succeeds when the rounds run out before the two meet.
    ASSERT_TRUE(h.repositionInference(inf, nullptr, strokeAlongX(-1, 5, 0, 61), index, at));
    // One round takes (x, m * x) down to (x, 0) on the stroke and back to the curve at x / (1 +
    // m^2). With m = 0.05 the divisor is 1.0025, and ten rounds take 4 to about 3.901, still far
    // from the crossing. Changing the limit or the order of the projections changes this value.
    const double x = 4.0 / std::pow(1.0 + m * m, InferenceHelper::kMaxRounds);
    EXPECT_NEAR(inf->getPoint()[0], x, 1e-9);
    EXPECT_NEAR(inf->getPoint()[1], m * x, 1e-9);
}

TEST(PointInference, AClosedStrokeMeetsTheCurveOnTheScreen)
{
    cmtest::CMDoc d;
    // A square stroke around the origin and a vertical line through x = 1.
    kr::vector<Point> pts;
    // The first side includes both of its corners. The later sides start at i = 1 so that no
    // corner appears twice.
    for (int i = 0; i <= 8; ++i)
        pts.append(Point(-1 + 0.25 * i, -1, 0));
    for (int i = 1; i <= 8; ++i)
        pts.append(Point(1, -1 + 0.25 * i, 0));
    for (int i = 1; i <= 8; ++i)
        pts.append(Point(1 - 0.25 * i, 1, 0));
    // Stops before i = 8, which would repeat the starting corner. The stroke has 9 + 8 + 8 + 7 =
    // 32 vertices, and its closure is stated by setPeriodic instead.
    for (int i = 1; i < 8; ++i)
        pts.append(Point(-1, 1 - 0.25 * i, 0));
    kr::Reference<TolvaneCM::ViewProjector> vp(new TolvaneCM::ViewProjector());
    kr::vector<krLinear::Point2> screen;
    // The screen points come from the same projector that is later passed to repositionInference,
    // and they match the model points one to one, so an index means the same vertex in both lists.
    ASSERT_TRUE(vp->modelToScreenPnts(pts, screen));
    kr::Reference<TolvaneCM::Stroke> s(new TolvaneCM::Stroke());
    s->setStroke3D(pts);
    s->setRawStroke(screen, true);
    s->setPeriodic(TolvaneCM::Periodic);
    NurbsCurve* c = NurbsCurve::create(line(Point(1, -3, 0), Point(1, 3, 0)), d.group.get(), 6).get();
    // The inference starts 0.2 to the right of the curve, which itself runs along the right side
    // of the square.
    Inf inf = inference(Point(1.2, 0.5, 0), PointInference::ePointOnCurve, c);
    InferenceHelper h;
    int index = -1;
    Point at;
    ASSERT_TRUE(h.repositionInference(inf, vp.get(), s, index, at));
    // The vertex (1, 0.5) is the sixth one up the right side: -1 + 0.25 * 6 = 0.5.
    EXPECT_EQ(at, Point(1, 0.5, 0));
    EXPECT_NEAR(inf->getPoint()[0], 1.0, 1e-12);
    // The tolerance is the curve's length 6 divided by 199, about 0.03, so the height is held to a
    // small step along the curve, while x must be exact up to rounding.
    EXPECT_NEAR(inf->getPoint()[1], 0.5, 6.0 / 199);
}

TEST(StateHelper, SnapshotsComeBackAsNewObjectsAndForeignObjectsGiveNone)
{
    cmtest::CMDoc d;
    Point3d* p = Point3d::create(Point(0, 0, 0), d.group.get(), 6).get();
    StateHelper h;
    PointInference inf(Point(1, 2, 3), PointInference::ePointOnCurve, p);
    kr::Reference<TolvaneCM::IPointInferenceState> state(h.saveIPointInference(&inf));
    ASSERT_FALSE(state.isNull());
    // Moved after the snapshot was taken. The restored point must be the saved (1, 2, 3), so the
    // snapshot cannot merely refer to the live inference.
    inf.setPoint(Point(9, 9, 9));
    kr::Reference<TolvaneCM::IPointInference> back(h.restoreIPointInference(state.get()));
    auto* restored = dynamic_cast<PointInference*>(back.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->getPoint(), Point(1, 2, 3));
    EXPECT_EQ(restored->getType(), PointInference::ePointOnCurve);
    EXPECT_EQ(restored->getReferenceEntity(), p);

    TolvaneCM::NUXSplineCurve curve(cmtest::xLine());
    kr::Reference<TolvaneCM::ICurveState> cs(h.saveICurve(&curve));
    kr::Reference<TolvaneCM::ICurve> c2(h.restoreICurve(cs.get()));
    ASSERT_FALSE(c2.isNull());
    // The restored curve is checked by evaluating it: parameter 1 must give the end of the line at
    // x = 4.
    EXPECT_EQ(c2->evalPosition(1.0), Point(4, 0, 0));

    TolvaneCM::ViewProjector vp;
    kr::Reference<TolvaneCM::IViewProjectorState> vs(h.saveIViewProjector(&vp));
    kr::Reference<TolvaneCM::IViewProjector> vp2(h.restoreIViewProjector(vs.get()));
    ASSERT_FALSE(vp2.isNull());
    krLinear::Point2 sp;
    krLinear::Point2 original;
    // The projectors are compared by what they do to one model point, since a restored projector
    // has to give the same screen position as the saved one.
    ASSERT_TRUE(vp2->modelToScreen(Point(0.5, 0.25, 0), sp));
    ASSERT_TRUE(vp.modelToScreen(Point(0.5, 0.25, 0), original));
    EXPECT_EQ(sp, original);

    // Null passes through as null in the save and restore calls checked here, so a solver may hand
    // over an absent object.
    EXPECT_EQ(h.saveIPointInference(nullptr), nullptr);
    EXPECT_EQ(h.restoreIPointInference(nullptr), nullptr);
    EXPECT_EQ(h.saveICurve(nullptr), nullptr);
    EXPECT_EQ(h.restoreIViewProjector(nullptr), nullptr);
}

TEST(PointInference, ASnapWhoseEntityLeftTheModelRefersToNothingUntilItComesBack)
{
    cmtest::CMDoc d;
    Point3d* p = Point3d::create(Point(0, 0, 0), d.group.get(), 6).get();
    NurbsCurve* c = NurbsCurve::create(line(Point(0, -3, 0), Point(0, 3, 0)), d.group.get(), 6).get();
    Inf onPoint = inference(Point(0, 0, 0), PointInference::ePointToPoint, p);
    Inf onCurve = inference(Point(0, 1, 0), PointInference::ePointOnCurve, c);
    StateHelper states;
    // Saved while the point is still in the model, so that restoring it after the deletion tests a
    // snapshot older than the edit.
    kr::Reference<TolvaneCM::IPointInferenceState> saved(states.saveIPointInference(onPoint.get()));
    // Deleted in an undoable edit: both entities still exist, outside the model.
    epKernel::Transaction* t = d.start();
    // Deleting inside the transaction is what keeps p and c usable below: undo has to be able to
    // bring the same objects back.
    epDC::DCGroup::deepEntityDelete(p);
    epDC::DCGroup::deepEntityDelete(c);
    d.end(t);
    InferenceHelper h;
    for (const Inf& inf : {onPoint, onCurve}) {
        EXPECT_EQ(dynamic_cast<PointInference*>(inf.get())->getReferenceEntity(), nullptr);
        EXPECT_FALSE(h.constrainable(inf));
        EXPECT_FALSE(h.isInferenceValid(inf, {}));
        // The loop variable is const, so the call gets its own handle, which refers to the same
        // inference.
        Inf moved = inf;
        int index = 7;
        Point at;
        EXPECT_FALSE(h.repositionInference(moved, nullptr, strokeAlongX(-2, 2, 1, 5), index, at));
        // On failure the index is overwritten with -1, so a caller cannot go on with the 7 from
        // before.
        EXPECT_EQ(index, -1);
    }
    kr::Reference<TolvaneCM::IPointInference> back(states.restoreIPointInference(saved.get()));
    // Restoring succeeds although the entity is outside the model, and the new inference then
    // reports no entity, like the others.
    EXPECT_EQ(dynamic_cast<PointInference*>(back.get())->getReferenceEntity(), nullptr);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(dynamic_cast<PointInference*>(onPoint.get())->getReferenceEntity(), p);
    // This inference was restored while the point was deleted, and it still finds the point after
    // the undo. Being out of the model hides the entity from an inference but does not cut the
    // link for good.
    EXPECT_EQ(dynamic_cast<PointInference*>(back.get())->getReferenceEntity(), p);
    EXPECT_TRUE(h.constrainable(onCurve));
}
