// Sketch solvers end to end and their parts: the composer and blender, the
// stroke projector, the input modifiers, the basic and settling solvers,
// driven through a host view over a camera as a host program drives them.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "SketchView/HostSketchView.h"
#include "StrokeFitting/BasicSketchSolver.h"
#include "StrokeFitting/ConstrainedCurveFitter.h"
#include "StrokeFitting/CurveAdapters.h"
#include "StrokeFitting/InputModifiers.h"
#include "StrokeFitting/SketchSolver.h"
#include "StrokeFitting/StrokeComposer.h"
#include "StrokeFitting/StrokeGeometry.h"
#include "StrokeFitting/StrokeInputManager.h"
#include "StrokeFitting/StrokeProjector.h"
#include "StrokeFitting/StrokeRelation.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Point2;

namespace {

// Every test built on this fixture starts with a fresh, activated view and ends by freeing the
// ContextManager. The manager is a singleton, so a planned change to planes, trim lengths or
// helpers in one test relies on this cycle to stay out of the next.
class SolverFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_view.reset(new SketchHost::HostSketchView());
        m_view->activate();
        // The value matches the 6 passed by hand to StrokeProjectionContext and StrokeRelation
        // below. Redraws in these tests lie 1 to 3 units off the old curve, well within it.
        ContextManager::instance().setSausageSize(6.0);
    }
    void TearDown() override
    {
        // The view goes first, while the ContextManager it was activated under still exists.
        // Swapping the two lines would destroy the view after the singleton is gone.
        m_view.reset();
        // Tests set planes, trim lengths and the inference helper on the singleton and never put
        // them back, so this is the only cleanup they get.
        ContextManager::FreeInstance();
    }

    // A gentle arc on the screen from x0 to x1.
    static kr::vector<Point2> arc(double x0, double x1, int n)
    {
        kr::vector<Point2> v;
        for (int i = 0; i < n; ++i) {
            // The product is taken first, in double, so the division is not an integer one. n must
            // be at least 2, and both ends are included: x0 = 40, x1 = 110, n = 36 gives steps of
            // 70 / 35 = 2.
            const double x = x0 + (x1 - x0) * i / (n - 1);
            v.append(Point2(x, 20.0 * std::sin(x / 40.0)));
        }
        return v;
    }

    // Feeds one whole pen stroke but merges nothing. The finished piece waits in the solver until
    // the caller calls solve().
    static void draw(ISketchSolver& s, const kr::vector<Point2>& pts)
    {
        s.beginSketch();
        for (const Point2& p : pts)
            s.addPoint(p);
        s.endSketch();
    }

    // One curve drawn as three overlapping pieces, each merged when drawn.
    static bool drawThreePieces(ISketchSolver& s)
    {
        bool all = true;
        // Neighbouring pieces share 20 units of x, 40 to 60 and 90 to 110, and all three sample
        // the same sine at steps of 2. A correct merge therefore has one known curve to land on.
        for (auto [x0, x1, n] : {std::tuple{0.0, 60.0, 31}, std::tuple{40.0, 110.0, 36}, std::tuple{90.0, 160.0, 36}}) {
            draw(s, arc(x0, x1, n));
            // solve() stands on the left of && so that it runs for each piece even after an
            // earlier one has failed. The other order would leave later pieces unmerged.
            all = s.solve() && all;
        }
        return all;
    }

    std::unique_ptr<SketchHost::HostSketchView> m_view;
};

// Draws and merges piece by piece, then compares the result with the sine the pieces were sampled
// from. A merge that dropped a piece would miss the end at -160, and a bad joint would show as a
// height error.
TEST_F(SolverFixture, ThreeOverlappingPiecesBecomeOneCurve)
{
    kr::Reference<BasicSketchSolver> solver = new BasicSketchSolver();
    ASSERT_TRUE(drawThreePieces(*solver));
    kr::vector<Point> curve;
    solver->getActiveCurve(curve);
    ASSERT_GT(curve.size(), 10);
    // The host camera looks along +z: screen x runs along model -x.
    EXPECT_NEAR(curve.front()[0], 0.0, 1.0);
    EXPECT_NEAR(curve.back()[0], -160.0, 1.0);
    for (const Point& p : curve) {
        // Model x is the negated screen x, so it is negated again before the sine. At model x =
        // -40 the screen x is 40 and the expected height is 20 * sin(1), about 16.8.
        EXPECT_NEAR(p[1], 20.0 * std::sin(-p[0] / 40.0), 1.0) << p[0];
        // Compared exactly: the first piece lands on the plane z = 0 and later pieces take their
        // depth from it, so no merge may let the depth drift.
        EXPECT_EQ(p[2], 0.0);
    }
}


// ---------------------------------------------------------------- helpers

constexpr double kSolverPi = 3.14159265358979323846;

struct SolverInference : IPointInference {
    explicit SolverInference(const Point& p) : m_p(p) {}
    Point getPoint() override { return m_p; }
    Point m_p;
};

// Every snap pins the curve; a snap belongs to the 3D vertex nearest it.
struct SolverSnapHelper : IInferenceHelper {
    // The view projector is ignored and the inference itself is left unchanged; only index and
    // point are written. The nearest vertex is sought in the 3D stroke, so that stroke must
    // already be filled in.
    bool repositionInference(kr::Reference<IPointInference>& inf, const IViewProjector*,
                             const kr::Reference<Stroke>& stroke, int& index, Point& point) const override
    {
        point = inf->getPoint();
        index = closestVertex(point, stroke->getStroke3D());
        // A negative index is reported as a snap with no place on the stroke.
        return index >= 0;
    }
    bool isInferenceValid(const kr::Reference<IPointInference>&,
                          const kr::vector<kr::Reference<IPointInference>>&) const override
    {
        return true;
    }
    bool constrainable(const kr::Reference<IPointInference>&) const override { return true; }
};

// Records the piece the composer hands over and lifts it onto z = 0.
struct RecordingProjector : IStrokeProjector {
    bool screenToModel(kr::Reference<Stroke>& stroke, const kr::Reference<StrokeProjectionContext>&,
                       OverlapInfo&) const override
    {
        // screenToModel is const in the interface, so recording needs the cast. It is well defined
        // because the tests create the projector as a non-const object.
        const_cast<RecordingProjector*>(this)->raw.append(stroke->getRawStroke());
        kr::vector<Point> pts;
        toStroke3d(stroke->getRawStroke(), pts);
        // The 3D points are set so that the piece counts as projected. The OverlapInfo is not
        // touched, so tests using this projector check only the recorded points.
        stroke->setStroke3D(pts);
        return true;
    }
    bool clear() override { return true; }
    void setMajorStrokeRatio(double) override {}
    kr::vector<kr::vector<Point2>> raw;
};

struct SolverCircle : ICurve {
    // The periodic flag changes only what isPeriodic() reports. The geometry and the range 0 to 2
    // pi stay the same, so a test can present the same circle as closed or as open.
    SolverCircle(double r, bool periodic) : m_r(r), m_periodic(periodic) {}
    void paramRange(double& a, double& b) const override
    {
        a = 0;
        b = 2 * kSolverPi;
    }
    Point evalPosition(double t) override { return Point(m_r * std::cos(t), m_r * std::sin(t), 0); }
    krLinear::Vector evalDirection(double t) override
    {
        return krLinear::Vector(-m_r * std::sin(t), m_r * std::cos(t), 0);
    }
    void eval(double t, Point& p, krLinear::Vector& d1, krLinear::Vector& d2) const override
    {
        p = Point(m_r * std::cos(t), m_r * std::sin(t), 0);
        d1 = krLinear::Vector(-m_r * std::sin(t), m_r * std::cos(t), 0);
        // The second derivative of a circle about the origin is minus its position, so p has to be
        // assigned before this line.
        d2 = krLinear::Vector(-p[0], -p[1], 0);
    }
    double project(const Point& q) const override { return std::atan2(q[1], q[0]); }
    bool isPeriodic() const override { return m_periodic; }
    void setPeriodic(bool p) override { m_periodic = p; }
    double m_r;
    bool m_periodic;
};

// A straight line from a to b as a curve.
struct SolverSegment : ICurve {
    SolverSegment(const Point& a, const Point& b) : m_a(a), m_b(b) {}
    void paramRange(double& t0, double& t1) const override
    {
        t0 = 0;
        t1 = 1;
    }
    Point evalPosition(double t) override { return m_a + (m_b - m_a) * t; }
    krLinear::Vector evalDirection(double) override { return m_b - m_a; }
    void eval(double t, Point& p, krLinear::Vector& d1, krLinear::Vector& d2) const override
    {
        p = m_a + (m_b - m_a) * t;
        // The derivative is the full span from a to b, not a unit vector. For the segment used
        // with the along-curve modifier it has length 40.
        d1 = m_b - m_a;
        d2 = krLinear::Vector(0, 0, 0);
    }
    double project(const Point&) const override { return 0; }
    bool isPeriodic() const override { return false; }
    void setPeriodic(bool) override {}
    Point m_a, m_b;
};

// A stroke lying on z = 0 under the host camera (screen x is model -x).
kr::Reference<Stroke> screenStroke(const kr::vector<Point2>& screen, PeriodicType periodic = NonPeriodic)
{
    kr::Reference<Stroke> s = new Stroke();
    kr::vector<Point> pts;
    // Negating x cancels the mirroring of the host camera, so projecting the stroke gives back the
    // screen points that were passed in.
    for (const Point2& p : screen)
        pts.append(Point(-p[0], p[1], 0));
    s->setStroke3D(pts);
    // The projection works from the 3D points, so they have to be set first. It also needs the
    // view projector from the ContextManager, which ties this helper to tests that run on the
    // fixture.
    s->viewProjection(ContextManager::instance().getViewProjector(), true);
    s->setPeriodic(periodic);
    return s;
}

// Only the raw screen points are filled in. The 3D points are left for the projector or modifier
// under test.
kr::Reference<Stroke> rawStroke(const kr::vector<Point2>& screen)
{
    kr::Reference<Stroke> s = new Stroke();
    s->setRawStroke(screen, true);
    return s;
}

// Points are evenly spaced with both ends included, and x0 may exceed x1 to draw backwards: 10 to
// -30 with 21 points steps by -2.
kr::vector<Point2> screenLine(double x0, double x1, int n, double y = 0.0)
{
    kr::vector<Point2> v;
    for (int i = 0; i < n; ++i)
        v.append(Point2(x0 + (x1 - x0) * i / (n - 1), y));
    return v;
}

kr::vector<Point2> screenCircle(double r, double a0, double a1, int n)
{
    kr::vector<Point2> v;
    for (int i = 0; i < n; ++i) {
        // Both end angles are included, so a sweep from 0 to 2 pi ends where it began, up to
        // rounding: 41 points make 40 equal steps.
        const double a = a0 + (a1 - a0) * i / (n - 1);
        v.append(Point2(r * std::cos(a), r * std::sin(a)));
    }
    return v;
}

// A zigzag whose resampled points leave its polyline only when smoothed.
kr::vector<Point2> screenZigzag(double x0, double x1, int n)
{
    kr::vector<Point2> v;
    for (int i = 0; i < n; ++i)
        v.append(Point2(x0 + (x1 - x0) * i / (n - 1), (i % 2) ? 3.0 : 0.0));
    return v;
}

// Gives the largest distance from a point of pts to the polyline, measured one way only. A piece
// covering just part of the polyline still scores 0, which lets cut pieces be compared with the
// whole drawn line. An empty pts also gives 0.
double offPolyline(const kr::vector<Point2>& pts, const kr::vector<Point2>& polyline)
{
    double worst = 0;
    for (const Point2& p : pts) {
        bool on = false;
        Point2 foot;
        double d2 = 0, t = 0;
        closestPointOnStroke(p, polyline, on, foot, d2, t);
        // closestPointOnStroke hands back the squared distance, hence the root.
        worst = std::max(worst, std::sqrt(d2));
    }
    return worst;
}

// A U of width w and height 1: ends w apart, average extent (w + 1) / 2.
kr::vector<Point2> stroketestU(double w)
{
    kr::vector<Point2> v;
    v.append(Point2(0, 0));
    v.append(Point2(0, -1));
    v.append(Point2(w, -1));
    v.append(Point2(w, 0));
    return v;
}

// ----------------------------------------------------------------- blender

class OpenBlender : public StrokeBlender {
public:
    using StrokeBlender::computeInfluenceRegion;
};

TEST(StrokeBlender, DefaultsAndFairnessTypes)
{
    kr::Reference<StrokeBlender> b = new StrokeBlender();
    // These four defaults are the values of row 1 in the table below, so a new blender behaves as
    // if fairness type 1 had been chosen.
    EXPECT_EQ(b->getNewStrokeLeastSqWeight(), 0.58);
    EXPECT_EQ(b->getNewStrokeStiffnessWeight(), 0.58);
    EXPECT_EQ(b->getStiffness(), 0.3);
    EXPECT_EQ(b->getInfluenceLengthExtRatio(), 1.25);
    PeriodicType o = NonPeriodic, n = NonPeriodic;
    b->getPeriodic(o, n);
    EXPECT_EQ(o, AutoPeriodic);
    EXPECT_EQ(n, AutoPeriodic);
    EXPECT_EQ(b->getMirror(), nullptr);
    // Rows are the fairness types 0 to 3. Columns follow the four checks in the loop: least
    // squares weight, stiffness weight, stiffness, influence length ratio. Down the rows the two
    // weights fall together while the other two values rise.
    const double table[4][4] = {
        {0.7, 0.7, 0.1, 0.5}, {0.58, 0.58, 0.3, 1.25}, {0.42, 0.42, 0.6, 2.25}, {0.3, 0.3, 0.9, 2.75}};
    const krLinear::Plane mirror(Point(0, 0, 0), krLinear::Normal(1, 0, 0));
    // The mirror and the periodic types are set before the loop, so the checks after it can show
    // that changing the fairness type leaves them alone.
    b->setMirror(&mirror);
    b->setPeriodic(Periodic, NonPeriodic);
    for (int f = 0; f < 4; ++f) {
        b->setFairnessType(static_cast<FairnessType>(f));
        EXPECT_EQ(b->getNewStrokeLeastSqWeight(), table[f][0]);
        EXPECT_EQ(b->getNewStrokeStiffnessWeight(), table[f][1]);
        EXPECT_EQ(b->getStiffness(), table[f][2]);
        EXPECT_EQ(b->getInfluenceLengthExtRatio(), table[f][3]);
    }
    b->getPeriodic(o, n);
    EXPECT_EQ(o, Periodic) << "the fairness type leaves the rest";
    ASSERT_NE(b->getMirror(), nullptr);
    b->setMirror(nullptr);
    EXPECT_EQ(b->getMirror(), nullptr);
}

TEST(StrokeBlender, ReplacingAnOpenCurveTakesTheNewPoints)
{
    // The old curve has 10 points with x from 0 to 9 at height 0. The new one has 14, from x = -2
    // to 11, sloping up from height 1, so no new point coincides with an old one and the source of
    // the output is plain.
    kr::vector<Point> old, fresh;
    for (int i = 0; i < 10; ++i)
        old.append(Point(i, 0, 0));
    for (int i = 0; i < 14; ++i)
        fresh.append(Point(i - 2, 1 + 0.1 * i, 0));
    kr::Reference<StrokeBlender> b = new StrokeBlender();
    b->setPeriodic(NonPeriodic, NonPeriodic);
    // The fields are type, old start, old end, new start, new end, and the ends are inclusive.
    // Type 5 with 0 to 9 and 0 to 13 says that the new curve covers the whole old one.
    OverlapInfo o{5, 0, 9, 0, 13};
    kr::vector<Point> out;
    BlendRangeInfo r;
    ASSERT_TRUE(b->blend(ParamPolyline(old, false), ParamPolyline(fresh, false), o, out, r));
    EXPECT_EQ(out, fresh);
    EXPECT_EQ(r.oldStartID, 0);
    // The reported range refers to the output and its end is one past the last point: 14 for 14
    // points, although the old curve had only 10.
    EXPECT_EQ(r.oldEndID, 14);
    EXPECT_EQ(r.blendEndID, 14);
    // A new curve of one point cannot be blended.
    EXPECT_FALSE(b->blend(ParamPolyline(old, false), ParamPolyline(kr::vector<Point>(1, Point(0, 0, 0)), false), o,
                          out, r));
    // An ordinary overlap blends and reports where.
    OverlapInfo inner{3, 3, 6, 2, 11};
    ASSERT_TRUE(b->blend(ParamPolyline(old, false), ParamPolyline(fresh, false), inner, out, r));
    EXPECT_GT(out.size(), 5);
    EXPECT_LE(r.oldStartID, 3);
    // The overlap ends at old index 6 inclusive and the reported end is exclusive, so a range that
    // contains the overlap must reach at least 7.
    EXPECT_GE(r.oldEndID, 7);
}

TEST(StrokeBlender, InfluenceRegionReachesPastTheOverlap)
{
    // With points one unit apart, indices equal x coordinates. Old points 8 to 12 and the five new
    // points each span 4 units, and 1.25 * 4 = 5 is the reach past the overlap.
    kr::vector<Point> old, fresh;
    for (int i = 0; i < 21; ++i)
        old.append(Point(i, 0, 0));
    for (int i = 8; i <= 12; ++i)
        fresh.append(Point(i, 0, 0));
    // Overlap lengths 4 and 4: the region reaches 5 past either end.
    struct Case {
        int type, start, end;
    };
    // The type decides which side is limited. Type 3 limits both, and its start is 8 - 5 = 3. Type
    // 2 opens the region to the old start, type 1 to the old end, type 0 to both. An open end is
    // 21, the number of points, so the end is exclusive.
    for (const Case& c : {Case{3, 3, 19}, Case{2, 0, 19}, Case{1, 3, 21}, Case{0, 0, 21}}) {
        int start = -1, end = -1;
        OpenBlender::computeInfluenceRegion(old, fresh, OverlapInfo{c.type, 8, 12, 0, 4}, 1.25, start, end);
        EXPECT_EQ(start, c.start) << c.type;
        EXPECT_EQ(end, c.end) << c.type;
    }
    // An empty old range reaches the whole old curve.
    int start = -1, end = -1;
    // Start 12 lies after end 8, which makes the old range empty. The type is still 3, so only the
    // empty range can account for the result covering the whole curve.
    OpenBlender::computeInfluenceRegion(old, fresh, OverlapInfo{3, 12, 8, 0, 4}, 1.25, start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 21);
}

// ---------------------------------------------------------------- composer

TEST_F(SolverFixture, ComposerResamplesAndSmoothsPieces)
{
    kr::Reference<StrokeComposer> c = new StrokeComposer();
    kr::Reference<RecordingProjector> rec = new RecordingProjector();
    c->setProjector(rec);
    OverlapInfo o;
    // Two points go through as they are.
    c->beginStroke();
    c->addPoint(Point2(0, 0));
    c->addPoint(Point2(5, 1));
    c->endStroke();
    // The projector runs only when a piece is popped, so each pop adds one entry to rec->raw and
    // the indices below count the pops.
    ASSERT_TRUE(c->popNewSubStroke(o));
    ASSERT_EQ(rec->raw.size(), 1);
    kr::vector<Point2> two;
    two.append(Point2(0, 0));
    two.append(Point2(5, 1));
    EXPECT_EQ(rec->raw[0], two);
    // Five points become eight before smoothing.
    const kr::vector<Point2> five = screenZigzag(0, 40, 5);
    // The points are 10 units apart in x with heights 0, 3, 0, 3, 0, so there are sharp corners
    // for smoothing to round off.
    c->beginStroke();
    for (const Point2& p : five)
        c->addPoint(p);
    c->endStroke();
    ASSERT_TRUE(c->popNewSubStroke(o));
    ASSERT_EQ(rec->raw.size(), 2);
    EXPECT_EQ(rec->raw[1].size(), 8);
    EXPECT_GT(offPolyline(rec->raw[1], five), 0.01) << "smoothed";
    // Raw smoothing off: the one piece of a finished stroke is only resampled.
    c->setRawSmoothAllowed(false);
    const kr::vector<Point2> zig = screenZigzag(0, 60, 12);
    c->beginStroke();
    for (const Point2& p : zig)
        c->addPoint(p);
    c->endStroke();
    ASSERT_TRUE(c->popNewSubStroke(o));
    // Points that are merely resampled lie on the drawn segments, so only rounding error is
    // allowed here, against the 0.01 that smoothed pieces must exceed.
    EXPECT_LT(offPolyline(rec->raw[2], zig), 1e-9);
}

TEST_F(SolverFixture, ComposerStillSmoothsCutAndEarlyPiecesWithRawSmoothingOff)
{
    kr::Reference<StrokeComposer> c = new StrokeComposer();
    kr::Reference<RecordingProjector> rec = new RecordingProjector();
    c->setProjector(rec);
    c->setRawSmoothAllowed(false);
    // Out along a zigzag and back along a flatter one: the input manager
    // cuts at the double-back as soon as the pen has turned.
    const kr::vector<Point2> out = screenZigzag(0, 80, 17);
    kr::vector<Point2> back;
    for (int i = 16; i >= 0; --i)
        back.append(Point2(80.0 * i / 16, ((i % 2) ? 0.5 : 0.0) + 6.0));
    c->beginStroke();
    for (const Point2& p : out)
        c->addPoint(p);
    // Only the points at x = 80, 75 and 70 are added. They must be enough to show the turn, since
    // the next step expects a piece while the stroke is still open.
    for (int i = 0; i < 3; ++i)
        c->addPoint(back[i]);
    OverlapInfo o;
    ASSERT_TRUE(c->popNewSubStroke(o)) << "a piece cut before pen up";
    EXPECT_FALSE(c->isStrokeEnded());
    // The cut piece is measured against the outward line alone. A distance above 0.01 shows that
    // it was smoothed although raw smoothing is switched off.
    EXPECT_GT(offPolyline(rec->raw.back(), out), 0.01);
    for (int i = 3; i < back.size(); ++i)
        c->addPoint(back[i]);
    c->endStroke();
    ASSERT_TRUE(c->popNewSubStroke(o)) << "the rest after pen up";
    EXPECT_GT(offPolyline(rec->raw.back(), back), 0.01) << "a later piece of a cut stroke";
}

// --------------------------------------------------------------- projector

class OpenProjector : public StrokeProjector {
public:
    using StrokeProjector::strokeRel2Overlap;
};

TEST_F(SolverFixture, OverlapOfAReferenceOfOnePointIsNone)
{
    kr::Reference<Stroke> ref = screenStroke(screenLine(0, 0, 1));
    kr::Reference<Stroke> fresh = screenStroke(screenLine(0, 10, 6));
    StrokeRelation rel(ref, fresh, 6.0);
    rel.compute();
    // The overlap starts as type 3 so that the final check proves the failing call wrote type 0
    // itself and did not just leave a default behind.
    OverlapInfo o{3, 1, 1, 1, 1};
    kr::Reference<OpenProjector> p = new OpenProjector();
    EXPECT_FALSE(p->strokeRel2Overlap(rel, ref->getStroke3D(), fresh->getStroke3D(), o));
    EXPECT_EQ(o.type, 0);
}

TEST_F(SolverFixture, ProjectorOverlapsOfAnOpenReference)
{
    kr::Reference<StrokeProjector> p = new StrokeProjector();
    // The first case below is 56 long against a reference of 50, that is 1.12 times as long and so
    // above this ratio.
    p->setMajorStrokeRatio(1.0);
    kr::Reference<Stroke> ref = screenStroke(screenLine(0, 50, 26));
    kr::Reference<StrokeProjectionContext> ctx = new StrokeProjectionContext(6, 6, ref);
    struct Case {
        kr::vector<Point2> raw;
        int type;
    };
    const Case cases[] = {
        {screenLine(-3, 53, 36, 1.0), 5}, // a major stroke over both end zones
        {screenLine(40, 80, 21, 1.0), 2},  // on past the old end
        {screenLine(10, -30, 21, 1.0), 1}, // on past the old start, drawn backwards
        {screenLine(15, 35, 11, 1.0), 3},  // inside
    };
    for (const Case& c : cases) {
        kr::Reference<Stroke> s = rawStroke(c.raw);
        OverlapInfo o;
        ASSERT_TRUE(p->screenToModel(s, ctx, o)) << c.type;
        EXPECT_EQ(o.type, c.type);
        const int nNew = s->getStroke3D().size();
        // Projection must keep one 3D point for each raw point, because the overlap's new indices
        // are checked against that count.
        ASSERT_EQ(nNew, c.raw.size());
        EXPECT_LE(0, o.oldStartID);
        // Both index ranges must ascend in all four cases, even for the stroke drawn backwards.
        // With LT rather than LE, an overlap of a single point does not pass.
        EXPECT_LT(o.oldStartID, o.oldEndID);
        EXPECT_LT(o.oldEndID, 26);
        EXPECT_LE(0, o.newStartID);
        EXPECT_LT(o.newStartID, o.newEndID);
        EXPECT_LT(o.newEndID, nNew);
        // The piece takes its depth from the reference: z = 0 throughout.
        for (const Point& q : s->getStroke3D())
            EXPECT_NEAR(q[2], 0.0, 1e-9);
        if (c.type == 5) {
            EXPECT_EQ(o.oldStartID, 0);
            EXPECT_EQ(o.oldEndID, 25);
            EXPECT_EQ(o.newStartID, 0);
            EXPECT_EQ(o.newEndID, nNew - 1);
        }
    }
}

TEST_F(SolverFixture, ProjectorOverlapsOfAClosedReference)
{
    // The last of the 41 points repeats the first, leaving 40 steps around the loop. The expected
    // index span of the partial arc below is computed from that 40.
    kr::vector<Point2> loop = screenCircle(30, 0, 2 * kSolverPi, 41);
    kr::Reference<Stroke> ref = screenStroke(loop, Periodic);
    const int b = ref->getStroke3D().size();
    kr::Reference<StrokeProjectionContext> ctx = new StrokeProjectionContext(6, 6, ref);
    kr::Reference<StrokeProjector> p = new StrokeProjector();
    // All the way round and a little on.
    kr::Reference<Stroke> whole = rawStroke(screenCircle(31, -0.2, 2 * kSolverPi + 0.2, 60));
    OverlapInfo o;
    ASSERT_TRUE(p->screenToModel(whole, ctx, o));
    EXPECT_EQ(o.type, 4);
    // When the whole loop is covered, the old range wraps and ends just before its start. With b =
    // 41, a start of 5 gives (5 + 40) % 41 = 4, so the end can be the smaller index.
    EXPECT_EQ(o.oldEndID, (o.oldStartID + b - 1) % b);
    EXPECT_EQ(o.newStartID, 0);
    EXPECT_EQ(o.newEndID, whole->getRawStroke().size() - 1);
    for (const Point& q : whole->getStroke3D())
        EXPECT_NEAR(q[2], 0.0, 1e-9);
    // A part of it.
    kr::Reference<Stroke> part = rawStroke(screenCircle(31, 1.0, 2.5, 30));
    ASSERT_TRUE(p->screenToModel(part, ctx, o));
    EXPECT_EQ(o.type, 3);
    // The arc begins at 1.0 radian, about index 6.4 of 40, and ends at 2.5, about 15.9. It stays
    // clear of the seam, so here the range ascends without wrapping.
    EXPECT_GT(o.oldStartID, 0);
    EXPECT_GT(o.oldEndID, o.oldStartID);
    EXPECT_LT(o.oldEndID, b);
    // 1.5 radians out of 2 pi over 40 steps is about 9.5 steps; the tolerance of 2 allows for
    // rounding to vertices at both ends.
    EXPECT_NEAR(o.oldEndID - o.oldStartID, 1.5 / (2 * kSolverPi) * 40, 2.0);
}

TEST_F(SolverFixture, ClosedTypeOfRawStrokes)
{
    kr::Reference<StrokeProjector> p = new StrokeProjector();
    // Ends 19 apart on a U of average extent 10: closed; 25 apart: open.
    EXPECT_EQ(p->computeClosedType(stroketestU(19.0)), StrokeProjector::ClosedRawStroke);
    // The average extent of this U is (25 + 1) / 2 = 13.
    EXPECT_EQ(p->computeClosedType(stroketestU(25.0)), StrokeProjector::OpenRawStroke);
    // The end coming back onto the stroke's middle: a loop.
    kr::vector<Point2> six = screenLine(0, 100, 21);
    // The arc is centred at (100, 15) and starts at angle -pi / 2, which is (100, 0), the end of
    // the line. It turns up and over to (85, 15), from where the last point drops to one unit
    // above the middle of the line.
    for (const Point2& q : screenCircle(15, -kSolverPi / 2, kSolverPi, 20))
        six.append(Point2(q[0] + 100, q[1] + 15));
    six.append(Point2(50, 1));
    EXPECT_EQ(p->computeClosedType(six), StrokeProjector::LoopRawStroke);
    EXPECT_EQ(p->computeClosedType(screenLine(0, 1, 2)), StrokeProjector::OpenRawStroke);
}

TEST_F(SolverFixture, FreeStrokesLandOnTheActiveOrGroundPlane)
{
    ContextManager& ctx = ContextManager::instance();
    kr::Reference<StrokeProjector> p = new StrokeProjector();
    const kr::vector<Point2> raw = screenLine(0, 30, 16, 4.0);
    OverlapInfo o;
    // A tilted active plane z = 5 + y.
    const krLinear::ParamPlane tilted(Point(0, 0, 5), krLinear::Vector(1, 0, 0), krLinear::Vector(0, 1, 1), false);
    // The active plane counts only while this switch is on. The last part of the test sets the
    // same plane with the switch off and expects it to be ignored.
    ctx.setActiveSurfaceEnabled(true);
    ctx.setActivePlane(&tilted);
    kr::Reference<Stroke> s = rawStroke(raw);
    ASSERT_TRUE(p->screenToModel(s, nullptr, o));
    ASSERT_EQ(s->getStroke3D().size(), raw.size());
    for (const Point& q : s->getStroke3D())
        EXPECT_NEAR(q[2], 5.0 + q[1], 1e-9);
    // No active plane: the plane through the origin facing the viewer.
    ctx.setActivePlane(nullptr);
    s = rawStroke(raw);
    ASSERT_TRUE(p->screenToModel(s, nullptr, o));
    for (const Point& q : s->getStroke3D())
        EXPECT_NEAR(q[2], 0.0, 1e-9);
    // Switch off: the first point on a tilted ground plane, the rest at its depth.
    ctx.setActiveSurfaceEnabled(false);
    // The plane is set again on purpose: if it were still used, the points would land at z = 5 + 4
    // = 9 and not at the 4 expected below.
    ctx.setActivePlane(&tilted);
    ctx.setGroundPlane(krLinear::ParamPlane(Point(0, 0, 0), krLinear::Vector(1, 0, 0), krLinear::Vector(0, 1, 1), false));
    s = rawStroke(raw);
    ASSERT_TRUE(p->screenToModel(s, nullptr, o));
    for (const Point& q : s->getStroke3D()) {
        EXPECT_NEAR(q[2], 4.0, 1e-9);
        EXPECT_NEAR(q[1], 4.0, 1e-9);
    }
    // Sixteen points from 0 to 30 are 2 units apart, so point 3 is at screen x = 6 and model x =
    // -6.
    EXPECT_NEAR(s->getStroke3D()[3][0], -6.0, 1e-9);
}

TEST_F(SolverFixture, FreeStrokesFollowTheirSnaps)
{
    kr::Reference<StrokeProjector> p = new StrokeProjector();
    const kr::vector<Point2> raw = screenLine(0, 30, 16);
    kr::Reference<StrokeProjectionContext> ctx = new StrokeProjectionContext(6, 6);
    // The snaps sit exactly over their raw points: index 4 is screen x = 8 and index 10 is 20.
    // Only the depths 7 and 9 are new, so any change in z comes from the snaps.
    ctx->addInferencePoint(4, Point(-8, 0, 7));
    ctx->addInferencePoint(10, Point(-20, 0, 9));
    kr::Reference<Stroke> s = rawStroke(raw);
    OverlapInfo o;
    ASSERT_TRUE(p->screenToModel(s, ctx, o));
    const kr::vector<Point>& q = s->getStroke3D();
    EXPECT_EQ(q[4], Point(-8, 0, 7));
    EXPECT_EQ(q[10], Point(-20, 0, 9));
    EXPECT_NEAR(q[0][2], 7.0, 1e-9) << "before the first snap: at its depth";
    EXPECT_NEAR(q[15][2], 9.0, 1e-9) << "after the last: at its depth";
    // Point 7 is halfway between points 4 and 10, so its depth is 7 + 2 * 3 / 6 = 8.
    EXPECT_NEAR(q[7][2], 8.0, 1e-9) << "between: on the line through both";
    // Two snaps one behind the other: the line through them runs along the
    // line of sight and the points between cannot be placed on it. The
    // stroke keeps what could be placed but the projection fails.
    kr::Reference<StrokeProjectionContext> blind = new StrokeProjectionContext(6, 6);
    blind->addInferencePoint(4, Point(-8, 0, 7));
    blind->addInferencePoint(10, Point(-8, 0, 9));
    s = rawStroke(raw);
    EXPECT_FALSE(p->screenToModel(s, blind, o));
    // A false answer does not mean an empty stroke: all 16 points are there, the snapped ones are
    // exact, and the tail after the last snap still gets that snap's depth.
    ASSERT_EQ(s->getStroke3D().size(), raw.size());
    EXPECT_EQ(s->getStroke3D()[10], Point(-8, 0, 9));
    EXPECT_NEAR(s->getStroke3D()[15][2], 9.0, 1e-9);
}

TEST_F(SolverFixture, PointsWithoutTargetOrViewAreNotPlaced)
{
    kr::Reference<StrokeProjector> p = new StrokeProjector();
    // The odd starting value makes any write to the output visible when a call fails.
    Point out(1, 2, 3);
    EXPECT_FALSE(p->p2FltToP3d(Point2(4, 5), PntProjectContext(), out));
    EXPECT_EQ(out, Point(1, 2, 3));
    kr::vector<Point> pts;
    EXPECT_FALSE(p->p2FltToP3dVect(screenLine(0, 3, 4), pts));
    EXPECT_TRUE(pts.empty());
    // A plane seen edge-on is never met.
    const krLinear::ParamPlane edgeOn(Point(0, 0, 0), krLinear::Vector(1, 0, 0), krLinear::Vector(0, 0, 1), false);
    // The plane is y = 0 and contains the viewing direction. The line of sight through (4, 5) runs
    // parallel to it at y = 5.
    EXPECT_FALSE(p->p2FltToP3d(Point2(4, 5), PntProjectContext(edgeOn), out));
    // Two reference points: the line through them.
    ASSERT_TRUE(p->p2FltToP3d(Point2(4, 5), PntProjectContext(Point(0, 5, -2), Point(-8, 5, 2)), out));
    // Screen x = 4 is model x = -4, halfway between the two reference points, so the depth is
    // halfway between -2 and 2.
    EXPECT_NEAR((out - Point(-4, 5, 0)).length(), 0.0, 1e-9);
    // Kept for the end, because from here on nothing can be projected. The call that follows has a
    // valid reference point and must fail for lack of a view alone.
    m_view->deactivate();
    EXPECT_FALSE(p->p2FltToP3d(Point2(4, 5), PntProjectContext(Point(0, 0, 0)), out));
}

// --------------------------------------------------------------- modifiers

TEST_F(SolverFixture, TrimEndModifierCutsShortDanglingEnds)
{
    // An end is cut only if the part beyond its snap is shorter than 40. On the 100 unit line a
    // snap at 0.3 leaves a head of 30, and one at 0.5 leaves 50 on both sides.
    ContextManager::instance().setTrimLengths(40, 40);
    // The same inference serves for every key although its point matches only 0.3. The case with
    // 0.7 still cuts at 70, so the cut follows the map key, a fraction of the length, and not the
    // point.
    kr::Reference<SolverInference> mid = new SolverInference(Point(-30, 0, 0));
    struct Case {
        WhichEndPntType which;
        kr::vector<double> keys;
        bool answer;
        int first, last; // kept screen x range
    };
    const Case cases[] = {
        {EndBoth, {0.3}, true, 30, 100},        // both short: only the shorter head goes
        {EndBoth, {0.7}, true, 0, 70},          // ... or the shorter tail
        {EndBoth, {0.3, 0.7}, true, 30, 70},    // several snaps: both go
        {EndFirst, {0.3, 0.7}, true, 30, 100},  // the head only
        {EndLast, {0.3, 0.7}, true, 0, 70},     // the tail only
        {EndBoth, {0.5}, false, 0, 100},        // both long enough (50 each)
    };
    for (const Case& c : cases) {
        kr::Reference<Stroke> s = screenStroke(screenLine(0, 100, 101));
        InferenceMap m;
        for (double k : c.keys)
            m[k] = mid;
        s->setInferences(m);
        TrimEndModifier t(c.which);
        // The answer is not a plain sign that something was cut: an open stroke with long enough
        // ends answers false, while the closed stroke below answers true and stays whole.
        EXPECT_EQ(t.postprocess(s), c.answer) << c.keys.size();
        EXPECT_NEAR(-s->getStroke3D().front()[0], c.first, 1e-9);
        EXPECT_NEAR(-s->getStroke3D().back()[0], c.last, 1e-9);
    }
    // Closed strokes are never trimmed; strokes without snaps answer false.
    kr::Reference<Stroke> closed = screenStroke(screenLine(0, 100, 101), Periodic);
    InferenceMap m;
    m[0.3] = mid;
    closed->setInferences(m);
    EXPECT_TRUE(TrimEndModifier(EndBoth).postprocess(closed));
    EXPECT_EQ(closed->getStroke3D().size(), 101);
    kr::Reference<Stroke> bare = screenStroke(screenLine(0, 100, 101));
    EXPECT_FALSE(TrimEndModifier(EndBoth).postprocess(bare));
    EXPECT_EQ(bare->getStroke3D().size(), 101);
}

TEST_F(SolverFixture, FixEndModifierHoldsItsEndsInTheOverlap)
{
    kr::Reference<Stroke> old = screenStroke(screenLine(0, 50, 26));
    kr::Reference<Stroke> piece = screenStroke(screenLine(-10, 30, 21, 1.0));
    struct Case {
        WhichEndPntType which;
        int in, out;
    };
    // Type 1 runs past the old start and type 2 past the old end. Holding an end turns an overlap
    // running past it into type 3, which lies inside; with both ends held, type 5 becomes 3 as
    // well. An end that is not held leaves its type alone.
    const Case cases[] = {{EndFirst, 1, 3}, {EndFirst, 2, 2}, {EndLast, 2, 3}, {EndLast, 1, 1},
                          {EndBoth, 1, 3},  {EndBoth, 2, 3},  {EndBoth, 5, 3}, {EndNone, 1, 1}};
    for (const Case& c : cases) {
        FixEndInputModifier f(old->getStroke3D(), c.which);
        // The overlap is built anew for each case because modify() rewrites its type in place.
        OverlapInfo o{c.in, 4, 14, 0, 20};
        EXPECT_TRUE(f.modify(o, piece));
        EXPECT_EQ(o.type, c.out) << c.which << " " << c.in;
    }
}

TEST_F(SolverFixture, FixEndModifierKeepsNewPiecesOverTheHeldCurve)
{
    // The held curve covers screen x 0 .. 50; the new stroke runs from -20 to 80.
    const kr::Reference<Stroke> old = screenStroke(screenLine(0, 50, 26));
    struct Case {
        WhichEndPntType which;
        double first, last; // kept raw x range
    };
    for (const Case& c : {Case{EndFirst, 0, 80}, Case{EndLast, -20, 50}, Case{EndBoth, 0, 50}}) {
        // The drawn points are one unit apart, so x = 0 and x = 50 are points of the stroke and
        // the kept range can be checked almost exactly. The held curve is in model space, but the
        // cut shows in raw screen x.
        kr::Reference<Stroke> drawn = rawStroke(screenLine(-20, 80, 101));
        FixEndInputModifier f(old->getStroke3D(), c.which);
        EXPECT_TRUE(f.modify(drawn));
        ASSERT_FALSE(drawn->getRawStroke().empty());
        EXPECT_NEAR(drawn->getRawStroke().front()[0], c.first, 1e-9) << c.which;
        EXPECT_NEAR(drawn->getRawStroke().back()[0], c.last, 1e-9) << c.which;
    }
    // Nothing held: the new stroke stays whole.
    kr::Reference<Stroke> drawn = rawStroke(screenLine(-20, 80, 101));
    EXPECT_TRUE(FixEndInputModifier(kr::vector<Point>(), EndBoth).modify(drawn));
    EXPECT_EQ(drawn->getRawStroke().size(), 101);
}

TEST_F(SolverFixture, AlongCurveModifierPullsEndsOntoTheCurve)
{
    // The target is a line at model x = -10 from y = -20 to 20. The stroke runs at y = 3, so the
    // nearest target point for either end is (-10, 3).
    kr::Reference<SolverSegment> target = new SolverSegment(Point(-10, -20, 0), Point(-10, 20, 0));
    const kr::Reference<Stroke> base = screenStroke(screenLine(0, 60, 31, 3.0));
    // The target runs along model x = -10.
    {
        // postprocess() changes the stroke, so each block works on a copy and base stays available
        // for comparison.
        kr::Reference<Stroke> s = new Stroke(*base);
        AlongCurveInputModifier m(s->getStroke3D(), EndFirst, target);
        EXPECT_TRUE(m.postprocess(s));
        EXPECT_NEAR((s->getStroke3D().front() - Point(-10, 3, 0)).length(), 0.0, 1e-6);
        // With only the first end pulled, the other must come back bit for bit and not merely
        // close.
        EXPECT_EQ(s->getStroke3D().back(), base->getStroke3D().back());
    }
    {
        kr::Reference<Stroke> s = new Stroke(*base);
        AlongCurveInputModifier m(s->getStroke3D(), EndBoth, target);
        EXPECT_TRUE(m.postprocess(s));
        EXPECT_NEAR(s->getStroke3D().front()[0], -10.0, 1e-6);
        EXPECT_NEAR(s->getStroke3D().back()[0], -10.0, 1e-6);
    }
    // No curve to snap to: the deformer still runs, with nothing held.
    {
        kr::Reference<Stroke> s = new Stroke(*base);
        AlongCurveInputModifier m(s->getStroke3D(), EndBoth, nullptr);
        EXPECT_TRUE(m.postprocess(s));
        EXPECT_EQ(s->getStroke3D().size(), base->getStroke3D().size());
    }
    // The two modify() hooks leave their input alone: the type stays 1 even with the first end
    // chosen, where the fixing modifier would make it 3. This modifier does its work in
    // postprocess().
    OverlapInfo o{1, 0, 3, 0, 3};
    kr::Reference<Stroke> s = new Stroke(*base);
    AlongCurveInputModifier m(s->getStroke3D(), EndFirst, target);
    EXPECT_TRUE(m.modify(o, s));
    EXPECT_EQ(o.type, 1);
    EXPECT_TRUE(m.modify(s));
    EXPECT_EQ(s->getStroke3D().size(), 31);
}

// ------------------------------------------------------------ basic solver

TEST_F(SolverFixture, FirstPieceIsTheCurveAndLaterOnesAreBlended)
{
    kr::Reference<BasicSketchSolver> solver = new BasicSketchSolver();
    // With fairness 0 the first piece is not smoothed, so the curve can be matched to the drawn
    // points one by one.
    solver->setFairness(0.0);
    const kr::vector<Point2> first = screenLine(0, 50, 26, 2.0);
    draw(*solver, first);
    ASSERT_TRUE(solver->solve());
    kr::vector<Point> curve;
    solver->getActiveCurve(curve);
    ASSERT_EQ(curve.size(), first.size());
    for (int i = 0; i < curve.size(); ++i)
        EXPECT_NEAR((curve[i] - Point(-first[i][0], first[i][1], 0)).length(), 0.0, 1e-9);
    // The second piece redraws the end 2 units lower and carries on.
    draw(*solver, screenLine(30, 90, 31, 0.0));
    ASSERT_TRUE(solver->solve());
    solver->getActiveCurve(curve);
    EXPECT_NEAR(curve.front()[1], 2.0, 0.2) << "the old start stays";
    EXPECT_NEAR(curve.back()[0], -90.0, 1.0) << "the new end";
    EXPECT_FALSE(solver->solve()) << "no piece left";
    // After clear the next piece is the curve as drawn.
    EXPECT_TRUE(solver->clear());
    EXPECT_FALSE(solver->getActiveStroke());
    draw(*solver, first);
    ASSERT_TRUE(solver->solve());
    solver->getActiveCurve(curve);
    ASSERT_EQ(curve.size(), first.size());
    EXPECT_NEAR(curve.back()[0], -50.0, 1e-9);
    // Fairness 1 fairs the first piece whole.
    kr::Reference<BasicSketchSolver> fair = new BasicSketchSolver();
    fair->setFairness(1.0);
    draw(*fair, screenZigzag(0, 50, 26));
    ASSERT_TRUE(fair->solve());
    fair->getActiveCurve(curve);
    double worst = 0;
    // Measures how far each inner point lies from the midpoint of its neighbours. The zigzag as
    // drawn scores 3 at every inner point, so fairing has to bring that below a tenth.
    for (int i = 1; i + 1 < curve.size(); ++i)
        worst = std::max(worst, std::fabs(curve[i][1] - 0.5 * (curve[i - 1][1] + curve[i + 1][1])));
    EXPECT_LT(worst, 0.3);
}

TEST_F(SolverFixture, FairnessSwitchesRawSmoothing)
{
    kr::Reference<BasicSketchSolver> solver = new BasicSketchSolver();
    EXPECT_EQ(solver->getFairness(), 0.25);
    // The switch lies between 0.01 and 0.02. The last entry goes back to 0 to show that smoothing
    // is also turned off again after it was on.
    for (auto [f, on] : {std::pair{0.01, false}, std::pair{0.02, true}, std::pair{0.0, false}}) {
        solver->setFairness(f);
        EXPECT_EQ(solver->getComposer()->getRawSmoothAllowed(), on) << f;
    }
}

TEST_F(SolverFixture, ActiveCurveSetsPeriodicityAndMajorStrokeRatio)
{
    kr::Reference<BasicSketchSolver> solver = new BasicSketchSolver();
    // The casts reach the concrete classes behind the interfaces. The pointers own nothing, so
    // they hold good only while the solver keeps these objects.
    auto* composer = dynamic_cast<StrokeComposer*>(solver->getComposer().get());
    ASSERT_NE(composer, nullptr);
    auto* projector = dynamic_cast<StrokeProjector*>(composer->getStrokeProjector().get());
    ASSERT_NE(projector, nullptr);
    // setActiveCurve() answers false even when the stroke is set as asked, so its answer must not
    // be read as failure; the stroke itself is checked instead.
    EXPECT_FALSE(solver->setActiveCurve(new SolverCircle(30, true)));
    ASSERT_TRUE(solver->getActiveStroke());
    EXPECT_EQ(solver->getActiveStroke()->getPeriodic(), Periodic);
    EXPECT_EQ(solver->getActiveStroke()->getStroke3D().size(), 200);
    EXPECT_EQ(projector->getMajorStrokeRatio(), 1.25);
    EXPECT_FALSE(solver->setActiveCurve(new SolverCircle(30, false)));
    EXPECT_EQ(solver->getActiveStroke()->getPeriodic(), NonPeriodic);
    EXPECT_FALSE(solver->setActiveCurve(nullptr));
    EXPECT_FALSE(solver->getActiveStroke());
    EXPECT_EQ(projector->getMajorStrokeRatio(), 5.0);
}

TEST_F(SolverFixture, BlendedClosedCurveEndsOnItsStart)
{
    kr::Reference<BasicSketchSolver> solver = new BasicSketchSolver();
    solver->setActiveCurve(new SolverCircle(30, true));
    // Screen x is model -x: this arc runs over the circle's left side.
    draw(*solver, screenCircle(31.5, 0.6, 2.2, 40));
    ASSERT_TRUE(solver->solve());
    kr::vector<Point> curve;
    solver->getActiveCurve(curve);
    ASSERT_GT(curve.size(), 10);
    // Exact equality is required because a closed curve repeats its first point as its last; a
    // merely close end would leave a gap.
    EXPECT_EQ(curve.front(), curve.back());
    // The redrawn side moved out towards the new stroke.
    const Point top(-31.5 * std::cos(1.4), 31.5 * std::sin(1.4), 0);
    double nearest = 1e9;
    for (const Point& p : curve)
        nearest = std::min(nearest, (p - top).length());
    // The old circle has radius 30 and the arc 31.5, so an unmoved circle would pass this point at
    // a distance of 1.5. The limit 1.2 can be met only if the curve has moved outwards.
    EXPECT_LT(nearest, 1.2);
}

TEST_F(SolverFixture, ModifiersNeedTheStrokeComposerAndProjector)
{
    kr::Reference<BasicSketchSolver> solver = new BasicSketchSolver();
    auto* composer = dynamic_cast<StrokeComposer*>(solver->getComposer().get());
    auto* projector = dynamic_cast<StrokeProjector*>(composer->getStrokeProjector().get());
    EXPECT_TRUE(solver->setTrimModifier(EndFirst));
    EXPECT_TRUE(solver->setTrimModifier(EndLast));
    // A second trim modifier replaces the first, so the count stays 1 and the later choice of end
    // wins. A fixing modifier is of another kind and is added next to it.
    ASSERT_EQ(projector->getModifiers().size(), 1);
    auto* trim = dynamic_cast<TrimEndModifier*>(projector->getModifiers()[0].get());
    ASSERT_NE(trim, nullptr);
    EXPECT_EQ(trim->getWhichEndPnt(), EndLast);
    EXPECT_TRUE(solver->setEndFixed(EndFirst));
    EXPECT_EQ(projector->getModifiers().size(), 2);
    EXPECT_TRUE(solver->cleanInputModifiers());
    EXPECT_TRUE(projector->getModifiers().empty());
    // Any other projector refuses.
    composer->setProjector(new RecordingProjector());
    EXPECT_FALSE(solver->setTrimModifier(EndFirst));
    EXPECT_FALSE(solver->setEndFixed(EndFirst));
    EXPECT_FALSE(solver->setEndAlongSpline(EndFirst, nullptr));
    EXPECT_FALSE(solver->cleanInputModifiers());
}

TEST_F(SolverFixture, FixedFirstEndComesBackAfterEveryMerge)
{
    kr::Reference<BasicSketchSolver> solver = new BasicSketchSolver();
    draw(*solver, screenLine(0, 60, 31));
    ASSERT_TRUE(solver->solve());
    kr::vector<Point> curve;
    solver->getActiveCurve(curve);
    const Point start = curve.front();
    ASSERT_TRUE(solver->setEndFixed(EndFirst));
    // Redraws over the start, each a little off.
    for (double y : {2.0, -2.0, 3.0}) {
        draw(*solver, screenLine(-5, 40, 24, y));
        // A merge may be refused with the end held; that is allowed, and only the curves of
        // successful merges are checked.
        if (!solver->solve())
            continue;
        solver->getActiveCurve(curve);
        // The start must return exactly, since a small error at each merge would add up over
        // repeated redraws.
        EXPECT_EQ(curve.front(), start) << y;
    }
}

TEST_F(SolverFixture, SnapsPullTheMiddleAndHoldTheEnds)
{
    ContextManager::instance().setInferenceHelper(new SolverSnapHelper());
    kr::Reference<BasicSketchSolver> solver = new BasicSketchSolver();
    // Without smoothing the 51 drawn points remain the curve's vertices, so index 25 still means
    // the snapped point in the checks below.
    solver->setFairness(0.0);
    const kr::vector<Point2> line = screenLine(0, 100, 51);
    solver->beginSketch();
    for (int i = 0; i < line.size(); ++i) {
        solver->addPoint(line[i]);
        // Point 25 is at screen x = 50. The inference is added right after it, which ties the snap
        // to that index; its target lies 6 units above the line.
        if (i == 25)
            solver->addInference(new SolverInference(Point(-50, 6, 0)));
    }
    solver->endSketch();
    ASSERT_TRUE(solver->solve());
    kr::vector<Point> curve;
    solver->getActiveCurve(curve);
    ASSERT_EQ(curve.size(), 51);
    EXPECT_NEAR((curve[25] - Point(-50, 6, 0)).length(), 0.0, 1e-6);
    EXPECT_NEAR((curve.front() - Point(0, 0, 0)).length(), 0.0, 1e-6);
    EXPECT_NEAR((curve.back() - Point(-100, 0, 0)).length(), 0.0, 1e-6);
    RawInferenceMap constrained;
    solver->getConstrainedInferences(constrained);
    ASSERT_EQ(constrained.size(), 1);
    // The key is the index of the raw point, unlike the fractions of length used as keys in the
    // trimming test.
    EXPECT_EQ(constrained.begin()->first, 25);
}

TEST_F(SolverFixture, StateComesBackExactly)
{
    ContextManager& ctx = ContextManager::instance();
    kr::Reference<BasicSketchSolver> solver = new BasicSketchSolver();
    ASSERT_TRUE(drawThreePieces(*solver));
    // Planes and trim lengths are saved with the active-surface switch off.
    const krLinear::ParamPlane ground(Point(0, 0, -4), krLinear::Vector(1, 0, 0), krLinear::Vector(0, 1, 0), false);
    ctx.setGroundPlane(ground);
    ctx.setTrimLengths(20, 50);
    BasicSketchSolver::BasicSketchSolverState state;
    solver->getState(state);
    kr::vector<Point> before;
    solver->getActiveCurve(before);

    // Context values are changed after the state is taken, so the final checks can pass only if
    // restoreState() writes the saved ones back.
    ctx.setGroundPlane(krLinear::ParamPlane(Point(0, 0, 9), krLinear::Vector(1, 0, 0), krLinear::Vector(0, 1, 0), false));
    ctx.setTrimLengths(1, 2);
    kr::Reference<BasicSketchSolver> other = new BasicSketchSolver();
    // A value that differs from the default makes the later stiffness comparison show a real
    // restore.
    other->getBlender()->setStiffness(0.9);
    ASSERT_TRUE(other->restoreState(state));
    kr::vector<Point> after;
    other->getActiveCurve(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(other->getBlender()->getStiffness(), solver->getBlender()->getStiffness());
    EXPECT_TRUE(ctx.getGroundPlane() == ground);
    double a = 0, b = 0;
    ctx.getTrimLengths(a, b);
    EXPECT_EQ(a, 20);
    EXPECT_EQ(b, 50);
    krLinear::ParamPlane active;
    EXPECT_FALSE(ctx.getActivePlane(active)) << "the switch was off";
}

// --------------------------------------------------------- settling solvers

// A stroke that runs out and doubles back: cut into two pieces, the
// first taken as soon as the pen has turned.
bool drawOutAndBack(ISketchSolver& s)
{
    s.beginSketch();
    for (const Point2& p : screenLine(0, 80, 41, 0))
        s.addPoint(p);
    const kr::vector<Point2> back = screenLine(79, 20, 30, 2);
    for (int i = 0; i < 3; ++i)
        s.addPoint(back[i]);
    // Solving in mid-stroke takes the outward piece before the pen is up. The piece left after
    // endSketch() is for the caller to solve.
    const bool first = s.solve();
    for (int i = 3; i < back.size(); ++i)
        s.addPoint(back[i]);
    s.endSketch();
    return first;
}

TEST_F(SolverFixture, AutoSettlingAfterPenUp)
{
    kr::Reference<ConstrainedCurveSketchSolver> solver = new ConstrainedCurveSketchSolver();
    EXPECT_TRUE(solver->isSettled());
    EXPECT_TRUE(solver->IsAutoSettling());
    EXPECT_TRUE(drawOutAndBack(*solver)) << "the first piece, before pen up";
    // Merging a piece while the stroke is still open leaves the solver unsettled even with auto
    // settling on; only the solve after pen up settles it.
    EXPECT_FALSE(solver->isSettled());
    const bool settled = solver->solve();
    EXPECT_TRUE(solver->isSettled());
    // The answer is the fitter's on the same stroke and context.
    kr::Reference<ConstrainedCurveFitter> again = new ConstrainedCurveFitter();
    kr::Reference<FittingContext> fc = new FittingContext();
    // The answer of that last solve is the outcome of the fit, so it may be false, yet the solver
    // counts as settled either way. A second fitter run on the same stroke gives the expected
    // value.
    EXPECT_EQ(settled, again->fit(solver->getActiveStroke(), fc.get()));
    kr::vector<Point> mine, theirs;
    kr::vector<int> ids;
    solver->getPositionConstraints(mine);
    again->getFitResults(ids, theirs);
    EXPECT_EQ(mine, theirs);
    EXPECT_GE(mine.size(), 2);
    // The list starts with three entries so that the empty check proves the getter clears what it
    // is given.
    kr::vector<kr::pair<int, krLinear::Vector>> tangents(3);
    solver->getTangentConstraints(tangents);
    EXPECT_TRUE(tangents.empty());
    EXPECT_FALSE(solver->isPeriodic());
    // Without auto settling the last piece leaves the solver unsettled.
    solver->clear();
    EXPECT_TRUE(solver->isSettled());
    solver->setAutoSettling(false);
    EXPECT_TRUE(drawOutAndBack(*solver));
    EXPECT_TRUE(solver->solve());
    EXPECT_FALSE(solver->isSettled());
    EXPECT_TRUE(solver->settle());
    EXPECT_TRUE(solver->isSettled());
    // No curve: settled whatever the flag.
    solver->setActiveCurve(nullptr);
    EXPECT_TRUE(solver->isSettled());
    EXPECT_TRUE(solver->settle());
}

// The base part of its restore fails.
class RefusingSketchSolver : public SketchSolver {
public:
    using SketchSolver::restoreState;
    bool restoreState(const BasicSketchSolverState&) override { return false; }
};

TEST_F(SolverFixture, SettlingStateRoundTripsAndSurvivesAFailedBase)
{
    kr::Reference<ConstrainedCurveSketchSolver> solver = new ConstrainedCurveSketchSolver();
    // All four settings differ from the defaults, so neither the saved nor the restored values can
    // be right by accident.
    solver->setAutoSettling(false);
    solver->setSettleTime(1.5);
    solver->setIsAbsoluateFitTol(true);
    solver->setFitTolerance(0.25);
    draw(*solver, arc(0, 60, 31));
    ASSERT_TRUE(solver->solve());
    ConstrainedCurveSketchSolver::ConstrainedCurveStrokeSolverState state;
    solver->getState(state);
    EXPECT_FALSE(state.m_settled);
    EXPECT_FALSE(state.m_autoSettling);
    EXPECT_EQ(state.m_settleTime, 1.5);

    kr::Reference<ConstrainedCurveSketchSolver> other = new ConstrainedCurveSketchSolver();
    ASSERT_TRUE(other->restoreState(state));
    EXPECT_FALSE(other->isSettled());
    EXPECT_FALSE(other->IsAutoSettling());
    EXPECT_EQ(other->getSettleTime(), 1.5);
    EXPECT_TRUE(other->getIsAbsoluateFitTol());
    EXPECT_EQ(other->getFitTolerance(), 0.25);

    kr::Reference<RefusingSketchSolver> refusing = new RefusingSketchSolver();
    // The cast names the overload that restores the base part and then its own fields. Since the
    // base part refuses, the fields checked next must keep their defaults, such as a settle time
    // of 0.4 and not the saved 1.5.
    EXPECT_FALSE(refusing->restoreState(static_cast<const SketchSolver::SketchSolverState&>(state)));
    EXPECT_TRUE(refusing->IsAutoSettling());
    EXPECT_EQ(refusing->getSettleTime(), 0.4);
    EXPECT_FALSE(refusing->getIsAbsoluateFitTol());
    EXPECT_EQ(refusing->getFitTolerance(), 6.0);
    EXPECT_TRUE(refusing->isSettled());
    // Without a fitter nothing can settle a curve.
    draw(*refusing, arc(0, 60, 31));
    // Drawing merges nothing, so the flag can still be changed before solve(). With it off,
    // solve() only merges the piece, and settle() is then tested by itself.
    refusing->setAutoSettling(false);
    ASSERT_TRUE(refusing->solve());
    EXPECT_FALSE(refusing->settle());
}

} // namespace
