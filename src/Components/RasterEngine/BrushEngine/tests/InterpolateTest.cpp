/*
 * Exercises the point interpolators: positions go in through add_point and come out of repeated
 * interpolate calls until one returns false. The straight walkers are checked against
 * hand-computed steps, the smoothing ones against sampled end values. The curve walker reaches its
 * geometry through the global ImageCoreCB table, which the last test fills with polyline functions
 * and afterwards restores.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RasterEngine/BrushEngine/Interpolate2D.h"

namespace {

ilXYobj xy(float x, float y)
{
    ilXYobj p;
    p.x = x;
    p.y = y;
    return p;
}

}  // namespace

// A polyline standing in for a kernel curve: the parameter is the arc length.
struct nux_curve {
    std::vector<ilXYobj> pts;
    bool closed = false;
    double length() const
    {
        double s = 0;
        for (size_t i = 1; i < pts.size(); ++i)
            s += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
        return s;
    }
    // Uses up s segment by segment; the last segment takes whatever is left, so a length past the
    // end extrapolates. On (0,0), (10,0), (10,10), s = 12 leaves 2 for the second segment and
    // gives (10,2). The tangent is the raw segment vector, not a unit one. With fewer than two
    // points nothing is written.
    void at(double s, double out[3], double tan[3]) const
    {
        for (size_t i = 1; i < pts.size(); ++i) {
            const double dx = pts[i].x - pts[i - 1].x, dy = pts[i].y - pts[i - 1].y;
            const double len = std::hypot(dx, dy);
            if (s <= len || i + 1 == pts.size()) {
                const double f = len > 0 ? s / len : 0;
                if (out) {
                    out[0] = pts[i - 1].x + f * dx;
                    out[1] = pts[i - 1].y + f * dy;
                    out[2] = 0;
                }
                if (tan) {
                    tan[0] = dx;
                    tan[1] = dy;
                    tan[2] = 0;
                }
                return;
            }
            s -= len;
        }
    }
    // Projects p on each segment, clamps to its ends and keeps the arc length of the nearest hit;
    // a tie keeps the earlier segment. For (10,5) on the same polyline the second segment matches
    // at distance 0, giving 10 + 5 = 15.
    double closest(const double p[3]) const
    {
        double best = 1e300, bestS = 0, s0 = 0;
        for (size_t i = 1; i < pts.size(); ++i) {
            const double ax = pts[i - 1].x, ay = pts[i - 1].y;
            const double dx = pts[i].x - ax, dy = pts[i].y - ay;
            const double len2 = dx * dx + dy * dy;
            double f = len2 > 0 ? ((p[0] - ax) * dx + (p[1] - ay) * dy) / len2 : 0;
            f = f < 0 ? 0 : (f > 1 ? 1 : f);
            const double d = std::hypot(ax + f * dx - p[0], ay + f * dy - p[1]);
            if (d < best) {
                best = d;
                bestS = s0 + f * std::sqrt(len2);
            }
            s0 += std::sqrt(len2);
        }
        return bestS;
    }
};
struct nux_spline {
    std::vector<ilXYobj> pts;
};

namespace {

// Counts deleteCurve calls, so a test can check that the walker releases its curve exactly once.
int g_deleted = 0;

void installPolylineCurves()
{
    ImageCoreCallbacks& cb = ImageCoreCB();
    // The curve copies the spline's points and is freed through deleteCurve below.
    cb.curveFromSpline = [](nux_spline* s) {
        auto* c = new nux_curve;
        c->pts = s->pts;
        return c;
    };
    cb.curveIsClosed = [](nux_curve* c) { return c->closed ? 1 : 0; };
    cb.deleteCurve = [](nux_curve** c) {
        delete *c;
        *c = nullptr;
        ++g_deleted;
    };
    cb.curveLength = [](nux_curve* c, double, int* status) {
        *status = 0;
        return c->length();
    };
    cb.curveTangent = [](nux_curve* c, double param, double tan[3]) {
        c->at(param, nullptr, tan);
        return 0;
    };
    // A given param is returned unchanged, because here parameter and arc length are the same
    // number.
    cb.curveLengthToPoint = [](nux_curve* c, const double p[3], const double* param, double* length) {
        *length = param ? *param : c->closest(p);
        return 0;
    };
    cb.curvePointAtLength = [](nux_curve* c, double s, double, double pt[3], double* param, int* status) {
        c->at(s, pt, nullptr);
        *param = s;
        *status = 0;
        return 0;
    };
    cb.curveClosestPoint = [](nux_curve* c, const double p[3], int, double* param) {
        *param = c->closest(p);
        return 0;
    };
}

}  // namespace

TEST(Interpolators, ContinuousWalkCarriesDistanceRoundCorners)
{
    FltInterpolate2D f(true);
    ilXYobj out;
    float t = -1;
    f.add_point(xy(0, 0));
    EXPECT_FALSE(f.interpolate(3, out, &t));
    EXPECT_FALSE(f.interpolate(out, &t));
    float dx, dy;
    EXPECT_FALSE(f.dir(dx, dy));
    f.add_point(xy(10, 0));
    // The first call yields the start point itself; the distance applies from the second call on.
    const float want[4] = {0, 3, 6, 9};
    for (float w : want) {
        ASSERT_TRUE(f.interpolate(3, out, &t));
        EXPECT_FLOAT_EQ(w, out.x);
        EXPECT_FLOAT_EQ(0, out.y);
        EXPECT_NEAR(w / 10, t, 1e-6);
    }
    // Only 1 unit is left after x = 9, too little for a step of 3.
    EXPECT_FALSE(f.interpolate(3, out, &t));
    f.add_point(xy(10, 10));
    // The leftover 1 counts towards the step, so 2 remain on the new segment; t = 2/10 is the
    // fraction of that segment.
    ASSERT_TRUE(f.interpolate(3, out, &t));
    EXPECT_FLOAT_EQ(10, out.x);
    EXPECT_FLOAT_EQ(2, out.y);
    EXPECT_NEAR(0.2f, t, 1e-6);
    ASSERT_TRUE(f.dir(dx, dy));
    EXPECT_FLOAT_EQ(0, dx);
    EXPECT_FLOAT_EQ(1, dy);
    float nx, ny;
    // The normal is the direction turned a quarter, (dx, dy) to (-dy, dx).
    ASSERT_TRUE(f.normal(nx, ny));
    EXPECT_FLOAT_EQ(-1, nx);
    EXPECT_FLOAT_EQ(0, ny);
    // To the newest point.
    ASSERT_TRUE(f.interpolate(out, &t));
    EXPECT_FLOAT_EQ(10, out.y);
    EXPECT_EQ(1, t);
    EXPECT_FALSE(f.interpolate(out, &t));
}

TEST(Interpolators, CornersCutWithoutContinuityAndRepeatsPause)
{
    FltInterpolate2D f(false);
    ilXYobj out;
    f.add_point(xy(0, 0));
    f.add_point(xy(10, 0));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(f.interpolate(3, out, nullptr));
    f.add_point(xy(10, 10));
    // Without continuity the walk heads straight from (9,0) to (10,10), cutting the corner. That
    // line is about 10.05 long, so a step of 3 moves x by about 0.3.
    ASSERT_TRUE(f.interpolate(3, out, nullptr));
    EXPECT_NEAR(3, std::hypot(out.x - 9, out.y), 1e-5);
    EXPECT_NEAR(3 / std::hypot(1.0f, 10.0f), out.x - 9, 1e-5);

    FltInterpolate2D r(true);
    r.add_point(xy(0, 0));
    r.add_point(xy(0, 0));
    // Starting at 5 shows that a failing normal call still writes zeros.
    float dx, dy, nx = 5, ny = 5;
    EXPECT_FALSE(r.dir(dx, dy));
    EXPECT_FALSE(r.normal(nx, ny));
    EXPECT_EQ(0, nx);
    EXPECT_EQ(0, ny);
    ASSERT_TRUE(r.interpolate(1, out, nullptr));  // the first position
    EXPECT_FALSE(r.interpolate(1, out, nullptr));
    r.add_point(xy(4, 0));
    ASSERT_TRUE(r.interpolate(1, out, nullptr));
    EXPECT_FLOAT_EQ(1, out.x);
}

TEST(Interpolators, SmoothingOvershootsAndFeedsItsWalker)
{
    Smooth1D s(0.9f, 0.921f);
    float buf[6];
    int n = 6;
    s.add_point(0, n, buf);
    EXPECT_EQ(0, n);
    const float ends[3] = {2.11f, 7.65f, 9.35f};
    for (float e : ends) {
        // The count is passed by reference and came back as 0 after the first point, so it is
        // reset before every call.
        n = 6;
        s.add_point(9, n, buf);
        EXPECT_NEAR(e, buf[5], 0.01f);
    }

    kr::Reference<Interpolate2D> smooth(new SmoothInterpolate2D());
    ilXYobj out;
    float t;
    smooth->add_point(xy(0, 0));
    EXPECT_FALSE(smooth->interpolate(0.5f, out, &t));
    smooth->add_point(xy(20, 0));
    int steps = 0;
    float last = -1;
    while (smooth->interpolate(0.5f, out, &t)) {
        EXPECT_GE(t, 0);
        EXPECT_LE(t, 1.0f + 1e-6f);
        EXPECT_GT(out.x, last - 1e-4f);
        last = out.x;
        ++steps;
    }
    EXPECT_GT(steps, 2);

    Smooth2D plain;
    plain.add_point(xy(0, 0));
    EXPECT_FALSE(plain.interpolate(out));
    plain.add_point(xy(9, 9));
    int count = 0;
    // The failing call that ends the loop must leave out alone, since the last position is checked
    // afterwards.
    while (plain.interpolate(out))
        ++count;
    EXPECT_EQ(6, count);
    EXPECT_NEAR(2.11f, out.x, 0.01f);
}

TEST(Interpolators, CurveWalkThroughTheHostSlots)
{
    const ImageCoreCallbacks saved = ImageCoreCB();
    installPolylineCurves();
    g_deleted = 0;
    {
        // Declared before the walker, so the spline outlives it.
        nux_spline spline{{xy(0, 0), xy(10, 0), xy(10, 10)}};
        kr::Reference<Interpolate2D> c(new CurveInterpolate2D(&spline));
        ilXYobj out;
        float t = -1;
        c->add_point(xy(0, 0));
        ASSERT_TRUE(c->interpolate(2, out, &t));
        EXPECT_EQ(0, t);
        EXPECT_FLOAT_EQ(0, out.x);
        // This point lies at arc length 15, so t is the distance walked divided by 15.
        c->add_point(xy(10, 5));
        const float xs[4] = {2, 4, 6, 8};
        for (float x : xs) {
            ASSERT_TRUE(c->interpolate(2, out, &t));
            EXPECT_FLOAT_EQ(x, out.x);
            EXPECT_NEAR(x / 15, t, 1e-6);
        }
        // These two steps reach lengths 10 and 12, the corner and then (10,2).
        ASSERT_TRUE(c->interpolate(2, out, &t));
        ASSERT_TRUE(c->interpolate(2, out, &t));
        EXPECT_FLOAT_EQ(10, out.x);
        EXPECT_FLOAT_EQ(2, out.y);
        ASSERT_TRUE(c->interpolate(out, &t));
        EXPECT_FLOAT_EQ(5, out.y);
        EXPECT_EQ(1, t);

        // Behind the current position: the walk goes back along the curve,
        // its direction with it, while the normal keeps the curve's side.
        c->add_point(xy(4, 0));
        // The target (4,0) lies at length 4, so the walk runs back from 15 to 13, which is (10,3).
        ASSERT_TRUE(c->interpolate(2, out, &t));
        EXPECT_FLOAT_EQ(10, out.x);
        EXPECT_FLOAT_EQ(3, out.y);
        float dx, dy, nx, ny;
        ASSERT_TRUE(c->dir(dx, dy));
        EXPECT_FLOAT_EQ(-1, dy);
        ASSERT_TRUE(c->normal(nx, ny));
        // Turning the walk's direction (0,-1) would give +1 here; -1 comes from the curve's own
        // tangent (0,1).
        EXPECT_FLOAT_EQ(-1, nx);
    }
    // The walker has gone out of scope by now, while the polyline slots were still installed.
    EXPECT_EQ(1, g_deleted);

    // Without host slots the walker answers without calling through null.
    ImageCoreCB() = ImageCoreCallbacks();
    {
        // The cast selects the overload that takes a curve rather than a spline.
        CurveInterpolate2D none(static_cast<nux_curve*>(nullptr));
        ilXYobj out;
        none.add_point(xy(1, 1));
        none.add_point(xy(2, 2));
        // Even without a curve, the first call succeeds and the next one ends the walk.
        EXPECT_TRUE(none.interpolate(1, out, nullptr));
        EXPECT_FALSE(none.interpolate(1, out, nullptr));
    }
    ImageCoreCB() = saved;
}
