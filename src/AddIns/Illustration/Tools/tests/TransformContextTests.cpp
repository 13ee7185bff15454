// The transform tool: accumulated rotation kept in [-180, 180), scale
// factors that never collapse, zero steps that do nothing, scaling along the
// turned axes in local mode, every step against numpy's row-vector products,
// and undo of the tool's values with the geometries it moved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "PythonOracle.h"
#include "ToolsTestUtil.h"

using epIllustration::TransformContext;
using krLinear::Point2;
using krLinear::Vector2;

namespace transformtest {

// Drives the transform tool over registered points and compares where they end with positions
// worked out by hand or by a Python script. Each fixture brings a page with one paint layer, a
// started tool and a count of the tool's change signals. Points added through it are created in
// that layer and registered, so that every later step of the tool moves them. Tests build a new
// fixture wherever values must start from zero, because rotation, scale and translation accumulate
// in the tool. The tool is ended before the page beneath it is destroyed.
struct Tool : tooltest::Page {
    kr::Reference<TransformContext> tool = TransformContext::create(nullptr);
    epKernel::Instance* layer = nullptr;
    std::vector<epCommonModel::Point3d*> points;
    int signals = 0;
    Tool()
    {
        layer = paint(root);
        EXPECT_TRUE(tool->start(view.get()));
        tool->transformChanged.connect(this, &Tool::onChanged);
    }
    ~Tool() { tool->end(true, true, false); }
    void onChanged(TransformContext*) { ++signals; }
    epCommonModel::Point3d* add(double x, double y)
    {
        epKernel::Transaction* t = start("point");
        epCommonModel::Point3d* p =
            epCommonModel::Point3d::create(krLinear::Point(x, y, 0), Page::item(layer), 6).get();
        tool->registerGeometry(p);
        end(t);
        points.push_back(p);
        return p;
    }
};

// z is compared exactly, since plane steps must not lift a point. A tolerance of 0 asks for exact
// x and y too.
void expectAt(const epCommonModel::Point3d* p, double x, double y, double tol = 1e-9)
{
    EXPECT_NEAR(p->evalPoint()[0], x, tol);
    EXPECT_NEAR(p->evalPoint()[1], y, tol);
    EXPECT_EQ(p->evalPoint()[2], 0.0);
}

// The rotation as the tool's own loop would leave it.
double loopNormalized(double r)
{
    // -900.25 takes three rounds: -540.25, -180.25, 179.75. This suits moderate angles only: at
    // 1e300 taking off 360 leaves the number unchanged and the loop would never end.
    while (r < -180.0)
        r += 360.0;
    while (r >= 180.0)
        r -= 360.0;
    return r;
}

// The input is a line of points followed by one step per line. The answer is text holding the
// final x and y of each point.
std::string runOracle(const std::string& input) { return tooltest::runPythonOracle("transform_oracle.py", input); }

}  // namespace transformtest

using tooltest::Page;
using transformtest::Tool;

TEST(TransformRotation, AnglesAreKeptInTheHalfOpenTurnAndNonFiniteOnesRefused)
{
    struct Row {
        double step;
        double want;
    };
    // 540 is one and a half turns and lands on the lower end, -180, as do 180 and -540. The
    // fractions are halves and quarters, which doubles hold exactly, so the results can be
    // compared without a tolerance.
    for (const Row& r : {Row{200, -160}, Row{-180, -180}, Row{540, -180}, Row{180, -180}, Row{-540, -180},
                         Row{179.5, 179.5}, Row{-900.25, 179.75}}) {
        SCOPED_TRACE(r.step);
        Tool d;
        d.tool->rotate(r.step);
        EXPECT_EQ(d.tool->getRotation(), r.want);
    }
    // Equal to adding and subtracting whole turns, in constant time for any
    // size of angle.
    for (double a : {0.0, -0.0, 359.999, -359.999, 1e3 + 0.125, -7777.5, 123456.75, 1e7 + 0.5}) {
        SCOPED_TRACE(a);
        EXPECT_EQ(epIllustration::normalizeDegrees(a), transformtest::loopNormalized(a));
    }
    const double huge = 1e300, inf = std::numeric_limits<double>::infinity();
    EXPECT_GE(epIllustration::normalizeDegrees(huge), -180.0);
    EXPECT_LT(epIllustration::normalizeDegrees(huge), 180.0);
    // The helper itself turns infinity into NaN, so it is the tool's setters that have to refuse
    // such values before storing them.
    EXPECT_TRUE(std::isnan(epIllustration::normalizeDegrees(inf)));

    Tool d;
    epCommonModel::Point3d* p = d.add(3, 1);
    d.tool->rotate(10);
    // Taken after a valid turn, so the refused calls are tested against a rotation of 10 and not
    // against the initial zero.
    const int before = d.signals;
    for (double bad : {inf, -inf, std::nan("")}) {
        d.tool->rotate(bad);
        d.tool->setRotation(bad);
        d.tool->setRestAngle(bad);
    }
    EXPECT_EQ(d.signals, before);
    EXPECT_EQ(d.tool->getRotation(), 10.0);
    EXPECT_EQ(d.tool->getRestAngle(), 0.0);
    // A turn of 1e300 degrees ends and leaves a finite rotation.
    d.tool->rotate(huge);
    EXPECT_TRUE(std::isfinite(d.tool->getRotation()));
    EXPECT_TRUE(std::isfinite(p->evalPoint()[0]));
}

TEST(TransformRotation, SetRotationTurnsByTheDifferenceAboutThePivot)
{
    Tool d;
    epCommonModel::Point3d* p = d.add(2, 0);
    d.tool->setPivot(Point2(1, 0));
    d.tool->rotate(10);
    d.tool->setRotation(100);  // 90 more: (2, 0) about (1, 0) ends 100 degrees round
    EXPECT_DOUBLE_EQ(d.tool->getRotation(), 100.0);
    transformtest::expectAt(p, 1 + std::cos(100 * M_PI / 180), std::sin(100 * M_PI / 180));
    EXPECT_TRUE(d.tool->shapeModified());
    // The rest angle counts into the rotation and the frame's angle.
    d.tool->setRestAngle(M_PI / 2);
    EXPECT_DOUBLE_EQ(d.tool->getRotation(), -170.0);
    EXPECT_DOUBLE_EQ(d.tool->getRotationFromFrame(), -80.0);
    d.tool->setGlobalMode(true);
    d.tool->rotateOnGlobalMode();
    EXPECT_FALSE(d.tool->isGlobalMode());
    // The call leaves global mode and sets the rotation to the rest angle, 90 degrees.
    EXPECT_DOUBLE_EQ(d.tool->getRotation(), 90.0);
}

TEST(TransformScale, AccumulatedFactorsStayAtLeastTheSmallestScale)
{
    struct Row {
        Vector2 start;  // reached by an earlier scale
        Vector2 factors;
        Vector2 want;
    };
    // The limit is 0.001 in size and applies to the accumulated factor, with its sign kept. -2
    // times 0.0001 is -0.0002 and becomes -0.001, while a product of exactly 0 becomes +0.001. A
    // factor of zero would flatten the shape, and no later scale could bring it back.
    for (const Row& r : {Row{{1, 1}, {0, 1}, {0.001, 1}}, Row{{1, 1}, {-0.0001, 1}, {-0.001, 1}},
                         Row{{-2, 1}, {0.0001, 1}, {-0.001, 1}}, Row{{4, 1}, {1, 1e-9}, {4, 0.001}},
                         Row{{1, 1}, {-1, 2}, {-1, 2}}}) {
        SCOPED_TRACE(r.want[0]);
        Tool d;
        d.tool->scale(r.start);
        d.tool->scale(r.factors);
        EXPECT_DOUBLE_EQ(d.tool->getScaleH(), r.want[0]);
        EXPECT_DOUBLE_EQ(d.tool->getScaleV(), r.want[1]);
    }
    // setScaleH(2) at an x factor of 4 scales by a half about the pivot.
    Tool d;
    epCommonModel::Point3d* p = d.add(9, 3);
    d.tool->setPivot(Point2(1, 1));
    d.tool->scale(Vector2(4, 1));
    // x is 8 from the pivot and goes to 1 + 8 * 4 = 33.
    transformtest::expectAt(p, 33, 3);
    d.tool->setScaleH(2);
    EXPECT_DOUBLE_EQ(d.tool->getScaleH(), 2.0);
    // The setters take the wanted total, so the step is 2 / 4 = 0.5 and x ends at 1 + 32 * 0.5 =
    // 17.
    transformtest::expectAt(p, 17, 3);
    d.tool->setScale(Vector2(1, 0.5));
    transformtest::expectAt(p, 9, 2);
    d.tool->setScaleV(2);
    // The vertical total goes from 0.5 to 2, a step of 4. y was 1 above the pivot and ends at 1 +
    // 4 = 5.
    transformtest::expectAt(p, 9, 5);
}

TEST(TransformScale, LocalModeScalesAlongTheTurnedAxesAndGlobalModeAlongTheCanvas)
{
    for (bool global : {false, true}) {
        SCOPED_TRACE(global);
        Tool d;
        epCommonModel::Point3d* p = d.add(1, 2);
        d.tool->setPivot(Point2(1, 1));
        d.tool->rotate(90);  // (1, 2) turns to (0, 1)
        transformtest::expectAt(p, 0, 1);
        d.tool->setGlobalMode(global);
        d.tool->scale(Vector2(2, 1));
        // At 90 degrees the local x axis is the canvas y axis: the point,
        // level with the pivot, stays; globally it goes twice as far left.
        if (global)
            transformtest::expectAt(p, -1, 1);
        else
            transformtest::expectAt(p, 0, 1);
        // Moves the point directly and not through the tool, so the tool's pivot, rotation and
        // scale stay as they were.
        p->transform(krLinear::AffineMatrix(1.0).translate(0, 1, 0));  // now above the pivot
        d.tool->scale(Vector2(2, 1));
        // The point is now one above the pivot's level. Globally its x distance of -2 doubles to
        // -4, giving (-3, 2). Locally the y distance of 1 doubles, giving (0, 3).
        if (global)
            transformtest::expectAt(p, -3, 2);
        else
            transformtest::expectAt(p, 0, 3);
    }
}

TEST(TransformSteps, ZeroStepsAndIdentityScalesChangeAndAnnounceNothing)
{
    Tool d;
    epCommonModel::Point3d* p = d.add(5, 6);
    d.tool->setPivot(Point2(0, 0));  // already there
    d.tool->translate(Vector2(0, 0));
    d.tool->rotate(0);
    d.tool->scale(Vector2(1, 1));
    // The setters work by difference, so asking for the value already held is a zero step as well.
    d.tool->setTranslation(Vector2(0, 0));
    d.tool->setScale(Vector2(1, 1));
    EXPECT_EQ(d.signals, 0);
    EXPECT_FALSE(d.tool->shapeModified());
    transformtest::expectAt(p, 5, 6, 0);
    // A translation moves the pivot with the points; setTranslation moves by
    // the difference.
    d.tool->translate(Vector2(1, 2));
    // The first move covered (1, 2), so this one adds (3, 2). The point ends at (5, 6) + (4, 4) =
    // (9, 10).
    d.tool->setTranslation(Vector2(4, 4));
    EXPECT_EQ(d.tool->getTranslation(), Vector2(4, 4));
    EXPECT_EQ(d.tool->getPivot(), Point2(4, 4));
    transformtest::expectAt(p, 9, 10, 0);
    // Moving alone doesn't count as changing the shape, unlike the turn in the rotation test.
    EXPECT_FALSE(d.tool->shapeModified());
    EXPECT_EQ(d.tool->getOperationName(), krString::intern_dynamic(u"Transform Operation"));
}

TEST(TransformSteps, EveryStepMatchesNumpysRowVectorProducts)
{
    // The sequences mix both modes, turns beyond a full circle, mirrored scales and factors below
    // the smallest scale, so the script has to apply the same limit to agree.
    const char* sequences[] = {
        "pivot 2 3\nrotate 30\nscale 2 0.5\ntranslate 4 -1\nrotate -75\nscale -1 3\n",
        "pivot -1 0.5\nglobal 1\nrotate 200\nscale 0.25 4\nrotate 45\nscale 1.5 1.5\ntranslate 1 1\n",
        "pivot 0 0\nrotate 90\nscale 0 1\nscale 1 -0.00001\nrotate 721\nscale 3 2\n",
        "pivot 10 -4\nrotate -170\nglobal 1\nscale 2 1\nglobal 0\nscale 1 2\ntranslate -3 7\nrotate 33.3\n",
    };
    for (const char* steps : sequences) {
        SCOPED_TRACE(steps);
        Tool d;
        // The same four points in the same order as in the script's input below; the two lists
        // must be changed together.
        for (const Point2& at : {Point2(0, 0), Point2(3, -2), Point2(-5.5, 7.25), Point2(100, 40)})
            d.add(at[0], at[1]);
        std::istringstream in(steps);
        std::string op;
        while (in >> op) {
            double a = 0, b = 0;
            in >> a;
            // rotate and global take one number, the other steps two. Reading a second one here
            // would run into the next step's name.
            if (op != "rotate" && op != "global")
                in >> b;
            if (op == "pivot")
                d.tool->setPivot(Point2(a, b));
            else if (op == "global")
                d.tool->setGlobalMode(a != 0);
            else if (op == "translate")
                d.tool->translate(Vector2(a, b));
            else if (op == "rotate")
                d.tool->rotate(a);
            else
                d.tool->scale(Vector2(a, b));
        }
        const std::string peer =
            transformtest::runOracle("points 0 0 3 -2 -5.5 7.25 100 40\n" + std::string(steps));
        std::istringstream want(peer);
        for (epCommonModel::Point3d* p : d.points) {
            // Starts as NaN, and a failed read stops the test with the script's whole answer as
            // the message, so short or broken output can't pass as a match.
            double x = NAN, y = NAN;
            ASSERT_TRUE(want >> x >> y) << peer;
            transformtest::expectAt(p, x, y, 1e-9);
        }
    }
}

TEST(TransformUndo, UndoGivesBackTheValuesAndPointsAndAnnouncesThem)
{
    Tool d;
    epCommonModel::Point3d* p = d.add(2, 0);
    // One transaction around all the steps, so a single undo takes back the whole drag.
    epKernel::Transaction* t = d.start("drag");
    d.tool->setPivot(Point2(1, 0));
    d.tool->rotate(90);
    d.tool->scale(Vector2(3, 1));
    d.tool->translate(Vector2(1, 1));
    d.tool->setGlobalMode(true);
    d.end(t);
    // The turn takes (2, 0) about (1, 0) to (1, 1). The local x axis now points along canvas y, so
    // the scale of 3 gives (1, 3), and the move ends at (2, 4).
    transformtest::expectAt(p, 2, 4);
    // A geometry registered while the undo runs is not taken in.
    epCommonModel::Point3d* late = nullptr;
    bool tried = false;
    // Holds the address of the pointer and not the point, as the point is created only after the
    // hook. It acts on the first signal alone.
    struct Late {
        Tool* d;
        epCommonModel::Point3d** late;
        bool* tried;
        void on(TransformContext* c)
        {
            if (*tried)
                return;
            *tried = true;
            c->registerGeometry(*late);
        }
    } hook{&d, &late, &tried};
    t = d.start("late");
    late = epCommonModel::Point3d::create(krLinear::Point(7, 7, 0), Page::item(d.layer), 6).get();
    d.end(t);
    // Connected after the drag and the late point are done, so the first signal it receives is
    // sent by an undo.
    d.tool->transformChanged.connect(&hook, &Late::on);
    const int before = d.signals;
    ASSERT_TRUE(d.undo());  // the late point
    ASSERT_TRUE(d.undo());  // the drag
    EXPECT_GT(d.signals, before);
    EXPECT_TRUE(tried);
    // Taken off before the redo, whose signals are of no interest to it.
    d.tool->transformChanged.disconnect(&hook);
    EXPECT_EQ(d.tool->getPivot(), Point2(0, 0));
    EXPECT_EQ(d.tool->getRotation(), 0.0);
    EXPECT_EQ(d.tool->getScale(), Vector2(1, 1));
    EXPECT_EQ(d.tool->getTranslation(), Vector2(0, 0));
    EXPECT_FALSE(d.tool->isGlobalMode());
    transformtest::expectAt(p, 2, 0);
    kr::vector<epCommonModel::Geometry*> all;
    // Only the point from the drag is registered; the late one was turned away.
    EXPECT_EQ(d.tool->getAllGeometries(all), 1);
    ASSERT_TRUE(d.redo());
    // The pivot was at (1, 0) and went along with the move of (1, 1).
    EXPECT_EQ(d.tool->getPivot(), Point2(2, 1));
    EXPECT_DOUBLE_EQ(d.tool->getRotation(), 90.0);
    EXPECT_EQ(d.tool->getScale(), Vector2(3, 1));
    EXPECT_TRUE(d.tool->isGlobalMode());
    transformtest::expectAt(p, 2, 4);
    // Removing what is not registered does nothing; removing stops moving.
    d.tool->removeGeometry(late);
    d.tool->removeGeometry(p);
    // The point stays at (2, 4), as the tool no longer holds it.
    d.tool->translate(Vector2(5, 5));
    transformtest::expectAt(p, 2, 4);
}
