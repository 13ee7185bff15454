/*
 * Checks plane fitting and plane recognition on points and on mesh vertices. The return value of
 * fit is tested as the number of directions the points determine: 2 for a plane, 1 for a line, 0
 * for a single place. Normals go through expectNormal, which ignores their sign.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "GeometryAlgorithms/Planar/PlaneFit.h"

using namespace krGeom;
using krLinear::Plane;
using krLinear::Point;

namespace {
// Expects a unit vector (x, y, z). A plane's normal may point either way, so s flips it to the
// expected side before the components are compared.
void expectNormal(const Plane& p, double x, double y, double z, double tol = 1e-9)
{
    ASSERT_TRUE(p.isValid());
    const double s = p.normal[0] * x + p.normal[1] * y + p.normal[2] * z >= 0 ? 1.0 : -1.0;
    EXPECT_NEAR(s * p.normal[0], x, tol);
    EXPECT_NEAR(s * p.normal[1], y, tol);
    EXPECT_NEAR(s * p.normal[2], z, tol);
}
}  // namespace

TEST(PlaneFit, DeterminedDirectionsAndNormals)
{
    const Point flat[] = {{0, 0, 3}, {2, 0, 3}, {2, 5, 3}, {-1, 4, 3}, {1, 1, 3}};
    Plane p;
    EXPECT_EQ(fit(5, flat, p), 2);
    expectNormal(p, 0, 0, 1);
    EXPECT_NEAR(p.point[2], 3.0, 1e-12);

    // Any normal perpendicular to the x axis would fit this line; the test pins the one halfway
    // between y and z.
    const Point line[] = {{0, 0, 0}, {1, 0, 0}, {5, 0, 0}};
    EXPECT_EQ(fit(3, line, p), 1);
    expectNormal(p, 0, 1 / std::sqrt(2.0), 1 / std::sqrt(2.0));

    const Point same[] = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
    EXPECT_EQ(fit(3, same, p), 0);
    EXPECT_EQ(p.point, Point(1, 2, 3));
    EXPECT_EQ(p.normal, krLinear::Normal(0, 0, 1));

    // A vertical plane x = 2: no column-0 pivot.
    const Point wall[] = {{2, 0, 0}, {2, 1, 0}, {2, 0, 1}, {2, 3, 4}};
    EXPECT_EQ(fit(4, wall, p), 2);
    expectNormal(p, 1, 0, 0);
}

TEST(PlaneFit, LeastSquaresPlaneOfNoisyPoints)
{
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(-5, 5), noise(-1e-3, 1e-3);
    std::vector<Point> pts;
    for (int i = 0; i < 200; ++i) {
        const double x = u(rng), y = u(rng);
        pts.emplace_back(x, y, 0.3 * x - 0.2 * y + 1.0 + noise(rng));
    }
    Plane p;
    EXPECT_EQ(fit(int(pts.size()), pts.data(), p), 2);
    // The plane z = 0.3x - 0.2y + 1 has the normal (-0.3, 0.2, 1) before scaling, and len is that
    // vector's length, about 1.063.
    const double len = std::sqrt(0.09 + 0.04 + 1.0);
    // z = a x + b y + c by least squares: the noise moves it a little.
    expectNormal(p, -0.3 / len, 0.2 / len, 1.0 / len, 1e-4);
}

TEST(PlaneFit, MeshVerticesFitLikePoints)
{
    MeshVertex v[4];
    v[0].set(0.0f, 0.0f, 1.0f);
    v[1].set(1.0f, 0.0f, 1.0f);
    v[2].set(0.0f, 1.0f, 1.0f);
    v[3].set(1.0f, 1.0f, 1.0f);
    PointMesh mesh(4, v);
    Plane p;
    EXPECT_EQ(fit(mesh, p), 2);
    expectNormal(p, 0, 0, 1);
    EXPECT_TRUE(recognizePlane(mesh, p, 1e-9));
}

TEST(PlaneRecognition, FromTheFourthPointOn)
{
    kr::vector<Point> pts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    Plane p(Point(9, 9, 9), krLinear::Normal(1, 0, 0));
    EXPECT_TRUE(recognizePlane(pts, p, 1e-9));
    expectNormal(p, 0, 0, 1);

    Plane keep(Point(9, 9, 9), krLinear::Normal(1, 0, 0));
    // The least-squares plane of these five points is z = 0.02, their mean height, which leaves
    // the new point 0.08 away. That fails at 1e-3, leaving the plane as it was, and passes at 0.1.
    pts.push_back(Point(0.5, 0.5, 0.1));
    EXPECT_FALSE(recognizePlane(pts, keep, 1e-3));
    EXPECT_EQ(keep.point, Point(9, 9, 9));
    EXPECT_TRUE(recognizePlane(pts, keep, 0.1));

    kr::vector<Point> two = {{0, 0, 0}, {1, 0, 0}};
    // Two points are refused however large the tolerance.
    EXPECT_FALSE(recognizePlane(two, keep, 1.0));
    // Collinear points fit a plane through the line: still recognised.
    kr::vector<Point> line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    EXPECT_TRUE(recognizePlane(line, keep, 1e-9));
}

TEST(PlaneFit, EndsOnPlane)
{
    Plane p;
    const Point two[] = {{0, 0, 0}, {1, 1, 1}};
    fitWithEndsOnPlane(2, two, p);
    EXPECT_FALSE(p.isValid());
    EXPECT_EQ(p.point, Point::origin);

    // The ends coincide, so there is no chord to hold the plane, and it stays invalid.
    const Point closed[] = {{1, 1, 1}, {2, 0, 0}, {1, 1, 1}};
    fitWithEndsOnPlane(3, closed, p);
    EXPECT_FALSE(p.isValid());

    // Inner points on the chord: a plane containing the chord.
    const Point straight[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}};
    fitWithEndsOnPlane(4, straight, p);
    ASSERT_TRUE(p.isValid());
    for (const Point& q : straight)
        EXPECT_NEAR(p.eval(q), 0.0, 1e-12);

    // A zig-zag in the plane z = 0 between the ends: that plane.
    const Point zig[] = {{0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {3, 1, 0}, {4, 0, 0}};
    fitWithEndsOnPlane(5, zig, p);
    expectNormal(p, 0, 0, 1);
    // The plane is anchored at the first point.
    EXPECT_EQ(p.point, Point(0, 0, 0));
}
