#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "Sketch.h"
#include "ViewCamera.h"

namespace {

// Steps the running fit to its end, as the canvas's timer does.
void settle(krHost::ViewCamera& camera)
{
    for (int i = 0; i < 300 && camera.isMoving(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        camera.step();
    }
    ASSERT_FALSE(camera.isMoving());
}

struct View {
    double cx, cy, upp;
};

View fittedAt(int width, int height)
{
    krHost::ViewCamera camera;
    camera.setViewport(width, height);
    camera.fit(-700, 20, 300, 480);
    settle(camera);
    return {camera.centreX(), camera.centreY(), camera.unitsPerPixel()};
}

} // namespace

// A window that reaches its size after Home (the window system frames it
// late) shows the drawing as Home at that size does, whether the size
// comes during the fit or after it.
TEST(ViewCamera, HomeFramesForTheSizeTheWindowSettlesAt)
{
    const View wanted = fittedAt(1916, 1057);
    for (const bool during : {false, true}) {
        SCOPED_TRACE(during ? "resized during the fit" : "resized after the fit");
        krHost::ViewCamera camera;
        camera.setViewport(1920, 1061);
        camera.fit(-700, 20, 300, 480);
        if (!during)
            settle(camera);
        camera.setViewport(1916, 1057);
        settle(camera);
        EXPECT_NEAR(camera.centreX(), wanted.cx, 1e-9);
        EXPECT_NEAR(camera.centreY(), wanted.cy, 1e-9);
        EXPECT_NEAR(camera.unitsPerPixel(), wanted.upp, 1e-12);
    }
}

// Once the user moves the view, a new size keeps the centre and the scale.
TEST(ViewCamera, AResizeAfterAZoomOrPanKeepsTheView)
{
    for (int move = 0; move < 3; ++move) {
        SCOPED_TRACE(move);
        krHost::ViewCamera camera;
        camera.setViewport(1920, 1061);
        camera.fit(-700, 20, 300, 480);
        settle(camera);
        if (move == 0) {
            camera.zoomAt(300, 200, 1.25);
        } else if (move == 1) {
            camera.beginPan(500, 500);
            camera.movePan(540, 520);
            camera.endPan();
        } else {
            camera.setView(10, 20, 0.5);
        }
        settle(camera);
        const View before{camera.centreX(), camera.centreY(), camera.unitsPerPixel()};
        camera.setViewport(1200, 700);
        settle(camera);
        EXPECT_NEAR(camera.centreX(), before.cx, 1e-9);
        EXPECT_NEAR(camera.centreY(), before.cy, 1e-9);
        EXPECT_NEAR(camera.unitsPerPixel(), before.upp, 1e-12);
    }
}

// ---- the box Home frames ----------------------------------------------------------

namespace {

// A clamped uniform cubic through control points on a wobbly loop.
krNUX::nuxCompactSpline homeLoop(int spans)
{
    krNUX::nuxCompactSpline s(spans, 3, 0, 3, false);
    for (int i = -3; i <= spans + 3; ++i)
        s.knot(i) = std::clamp(i, 0, spans) / static_cast<double>(spans);
    for (int j = 0; j < spans + 3; ++j) {
        const double a = 2.0 * 3.14159265358979 * j / (spans + 2) + 0.4;
        const double r = 300.0 + 40.0 * std::sin(3.0 * j);
        s.CV(j)[0] = 100.0 + r * std::cos(a);
        s.CV(j)[1] = -50.0 + 0.6 * r * std::sin(a);
        s.CV(j)[2] = 0.0;
    }
    s.modified();
    return s;
}

// The same curve with one more knot at u (a non-rational spline): one
// span more, the shape unchanged.
krNUX::nuxCompactSpline withKnot(const krNUX::nuxCompactSpline& s, double u)
{
    const int p = s.degree, spans = s.numSpans;
    std::vector<double> U;
    for (int i = -p; i <= spans + p; ++i)
        U.push_back(s.knot(i));
    int k = p;
    while (k + 1 < static_cast<int>(U.size()) && U[k + 1] <= u)
        ++k;
    krNUX::nuxCompactSpline out(spans + 1, p, s.form, s.dim, false);
    for (int j = 0; j <= spans + p; ++j)
        for (int q = 0; q < s.dim; ++q) {
            double v;
            if (j <= k - p)
                v = s.CV(j)[q];
            else if (j > k)
                v = s.CV(j - 1)[q];
            else {
                const double a = (u - U[j]) / (U[j + p] - U[j]);
                v = a * s.CV(j)[q] + (1 - a) * s.CV(j - 1)[q];
            }
            out.CV(j)[q] = v;
        }
    U.insert(U.begin() + k + 1, u);
    for (int i = -p; i <= spans + 1 + p; ++i)
        out.knot(i) = U[i + p];
    out.modified();
    return out;
}

struct HomeBox {
    double x0, y0, x1, y1;
};

HomeBox extentOf(const krNUX::nuxCompactSpline& s)
{
    HomeBox b{};
    EXPECT_TRUE(krHost::splineExtent(s, b.x0, b.y0, b.x1, b.y1));
    return b;
}

// The box of many points along the curve: inside the true one, and off
// it by no more than the samples' spacing allows.
HomeBox denseBox(const krNUX::nuxCompactSpline& s)
{
    double lo, hi;
    s.getDomain(lo, hi);
    HomeBox b{1e300, 1e300, -1e300, -1e300};
    for (int i = 0; i <= 100000; ++i) {
        double p[4] = {0, 0, 0, 0};
        s.eval(lo + (hi - lo) * i / 100000.0, p);
        b = {std::min(b.x0, p[0]), std::min(b.y0, p[1]), std::max(b.x1, p[0]), std::max(b.y1, p[1])};
    }
    return b;
}

void expectBox(const HomeBox& got, const HomeBox& want, double tolerance)
{
    EXPECT_NEAR(got.x0, want.x0, tolerance);
    EXPECT_NEAR(got.y0, want.y0, tolerance);
    EXPECT_NEAR(got.x1, want.x1, tolerance);
    EXPECT_NEAR(got.y1, want.y1, tolerance);
}

} // namespace

// Home frames a curve's own extent: the same curve made again with other
// knots, more spans or another parameter range (as a curve read back from
// a file may be) frames the same, to rounding; and the box is the curve's,
// not that of points sampled along it.
TEST(HomeFrame, ACurveFramesTheSameWhateverItsKnots)
{
    for (const int spans : {2, 4, 7}) {
        SCOPED_TRACE(spans);
        const krNUX::nuxCompactSpline made = homeLoop(spans);
        const HomeBox want = extentOf(made);
        const HomeBox dense = denseBox(made);
        EXPECT_LE(want.x0, dense.x0);
        EXPECT_LE(want.y0, dense.y0);
        EXPECT_GE(want.x1, dense.x1);
        EXPECT_GE(want.y1, dense.y1);
        expectBox(want, dense, 1e-6);
        krNUX::nuxCompactSpline moved = made;
        krNUX::reparameterise(moved, 3.0, 20.5);
        krNUX::nuxCompactSpline refined = withKnot(withKnot(made, 0.137), 0.61);
        krNUX::nuxCompactSpline both = withKnot(moved, 7.25);
        const krNUX::nuxCompactSpline* again[] = {&moved, &refined, &both};
        for (const krNUX::nuxCompactSpline* s : again) {
            SCOPED_TRACE(s->numSpans);
            expectBox(extentOf(*s), want, 1e-9);
        }
    }
}

// A rational circle turned off the axes: its box is the circle's.
TEST(HomeFrame, ARationalCircleFramesItsOwnBox)
{
    // Nine control points, doubled inner knots: seven spans, three of none.
    krNUX::nuxCompactSpline s(7, 2, 0, 3, true);
    const double w = std::sqrt(0.5), turn = 0.5, r = 120.0;
    const double corners[9][3] = {{1, 0, 1},   {1, 1, w},  {0, 1, 1},  {-1, 1, w}, {-1, 0, 1},
                                  {-1, -1, w}, {0, -1, 1}, {1, -1, w}, {1, 0, 1}};
    for (int j = 0; j < 9; ++j) {
        const double x = corners[j][0], y = corners[j][1];
        s.CV(j)[0] = 40.0 + r * (x * std::cos(turn) - y * std::sin(turn));
        s.CV(j)[1] = -70.0 + r * (x * std::sin(turn) + y * std::cos(turn));
        s.CV(j)[2] = 0.0;
        s.CV(j)[3] = corners[j][2];
    }
    const double knots[12] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
    for (int i = -2; i <= 9; ++i)
        s.knot(i) = knots[i + 2];
    s.modified();
    expectBox(extentOf(s), {40.0 - r, -70.0 - r, 40.0 + r, -70.0 + r}, 1e-9);
}
