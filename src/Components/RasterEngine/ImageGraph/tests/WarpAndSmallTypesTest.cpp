/*
 * Tests the small value types behind warping (2 x 2 matrices, id lists, four-corner rectangles,
 * polynomials), the two solvers that take a point in a quad back to unit coordinates, and the
 * bilinear blends. The solvers are checked on a plain rectangle first, then on jittered quads: the
 * corner solver against a forward map written here, the perspective one against OpenCV when Python
 * has it. Random quads come from fixed seeds, so a failing index can be reproduced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "RasterEngine/ImageGraph/IdList.h"
#include "RasterEngine/ImageGraph/Matrix2D.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"

namespace {
Matrix2D rows(float a, float b, float c, float d)
{
    Matrix2D m;
    m.m00 = a;
    m.m01 = b;
    m.m10 = c;
    m.m11 = d;
    return m;
}
// Exact comparison, which suits the small integers and powers of two used here; 0 and -0 count as
// equal.
bool same(const Matrix2D& a, const Matrix2D& b)
{
    return a.m00 == b.m00 && a.m01 == b.m01 && a.m10 == b.m10 && a.m11 == b.m11;
}
}  // namespace

TEST(Matrix2D, InvertAndProducts)
{
    // The determinant is 1 * 4 - 2 * 2 = 0, so invert() must refuse and leave the matrix as it
    // was.
    Matrix2D singular = rows(1, 2, 2, 4);
    EXPECT_FALSE(singular.invert());
    EXPECT_TRUE(same(rows(1, 2, 2, 4), singular));
    Matrix2D d = rows(2, 0, 0, 4);
    ASSERT_TRUE(d.invert());
    EXPECT_TRUE(same(rows(0.5f, -0.f, -0.f, 0.25f), d));
    d.invert();
    EXPECT_TRUE(same(rows(2, 0, 0, 4), d));

    Matrix2D a = rows(1, 2, 3, 4);
    // The exchange matrix shows the side of the product: multiplied from the left it swaps rows,
    // from the right columns.
    a.preMultiply(rows(0, 1, 1, 0));
    EXPECT_TRUE(same(rows(3, 4, 1, 2), a));
    Matrix2D b = rows(1, 2, 3, 4);
    b.postMultiply(rows(0, 1, 1, 0));
    EXPECT_TRUE(same(rows(2, 1, 4, 3), b));
    b.scaleRows(2, 10);
    EXPECT_TRUE(same(rows(4, 2, 40, 30), b));
    EXPECT_TRUE(rows(1, -0.f, -0.f, 1).isIdentity());
    EXPECT_EQ(40, b[1][0]);
}

TEST(IdList, CurrentIdAndMembers)
{
    IdList l("a");
    EXPECT_TRUE(l.CheckCurrID("a"));
    EXPECT_FALSE(l.CheckCurrID(nullptr));
    // The constructor sets the current id but does not enter it in the list. SetID appends,
    // duplicates included, hence size 2 below.
    EXPECT_FALSE(l.CheckID("a"));
    l.SetID("a");
    l.SetID("a");
    EXPECT_TRUE(l.CheckID("a"));
    EXPECT_EQ(2, l.GetIDList()->size());

    IdList other("b");
    other.SetID("x");
    other.SetID("y");
    l.CopyIDList(other.GetIDList());
    // The copy appends: a, a, x, y, so y is at index 3.
    EXPECT_STREQ("y", (*l.GetIDList())[3]);
    l.CopyIDList(l.GetIDList());  // its own list: doubled, not endless
    EXPECT_EQ(8, l.GetIDList()->size());
    {
        IdList copy("c");
        copy = other;
        EXPECT_STREQ("b", copy.GetCurrID());
        EXPECT_TRUE(copy.CheckID("x"));
    }
    // The assigned copy has been destroyed by now; the source must still hold its own ids.
    EXPECT_TRUE(other.CheckID("y"));

    const std::string longId(300, 'q');
    IdList big(longId.c_str());
    EXPECT_EQ(127u, std::string(big.GetCurrID()).size());  // bounded
    big.SetID(longId.c_str());
    EXPECT_TRUE(big.CheckID(std::string(127, 'q').c_str()));
}

TEST(Rect8f, CornersBoundsAndMotions)
{
    // Corners run p0 (10, 20), p1 (10, 70), p2 (110, 70), p3 (110, 20), stored as x, y pairs in p,
    // so p[4] and p[5] are corner 2.
    const Rect8f r(10, 20, 100, 50);
    EXPECT_EQ(10, r.x(1));
    EXPECT_EQ(70, r.y(1));
    EXPECT_EQ(110, r.x(3));
    EXPECT_EQ(20, r.y(3));
    EXPECT_TRUE(r.isAffine());
    float cx, cy, w, h;
    r.GetCenter(cx, cy);
    EXPECT_EQ(60, cx);
    EXPECT_EQ(45, cy);
    r.GetSides(w, h);
    EXPECT_EQ(100, w);
    EXPECT_EQ(50, h);

    Rect8f rot(0, 0, 10, 10);
    rot.Rotate(90);
    // Corner 3 moves from (10, 0) to (0, 10); the tolerance covers the rounding of the sine and
    // cosine.
    EXPECT_NEAR(0, rot.x(3), 1e-5);
    EXPECT_NEAR(10, rot.y(3), 1e-5);

    Rect8f b;
    b.p[0] = -0.5f;
    b.p[4] = 9.4f;
    b.p[5] = 3;
    const ilTile t = b.GetBoundsTile();
    // -0.5 goes down to -1, not towards zero.
    EXPECT_EQ(-1, t.x);
    EXPECT_EQ(10, t.nx);

    Rect8f trap(0, 0, 10, 10);
    // A quad is affine when opposite corners have equal sums; here x gives 0 + 8 against 0 + 10.
    trap.p[4] = 8;  // p2 moved in: a trapezoid
    EXPECT_FALSE(trap.isAffine());
}

TEST(WarpSolvers, RectangleCornersAndCentre)
{
    const Rect8f r(10, 20, 100, 50);
    CornerWarpSolver corner(1, 1, 1, 1, r);
    PerspectiveWarpSolver persp(100, 50, 1, 1, r);
    // Each row is a point x, y followed by the u, v expected for it.
    const float pts[3][4] = {{10, 20, 0, 0}, {110, 70, 1, 1}, {60, 45, 0.5f, 0.5f}};
    for (const auto& p : pts) {
        float x = p[0], y = p[1];
        ASSERT_TRUE(corner.getUnitUVForXY(x, y));
        EXPECT_NEAR(p[2], x, 1e-6);
        EXPECT_NEAR(p[3], y, 1e-6);
        // The solvers overwrite their arguments with the answer, so the point is loaded again
        // before the next call.
        x = p[0];
        y = p[1];
        ASSERT_TRUE(persp.getUnitUVForXY(x, y));
        EXPECT_NEAR(p[2], x, 1e-6);
        EXPECT_NEAR(p[3], y, 1e-6);
    }
    float x = 60, y = 45;
    ASSERT_TRUE(persp.getUVForXY(x, y));
    EXPECT_NEAR(50, x, 1e-4);
    EXPECT_NEAR(25, y, 1e-4);

    PerspectiveWarpSolver biased(100, 50, 2, 1, r);
    x = 60;
    y = 45;
    ASSERT_TRUE(biased.getUVForXY(x, y));
    // With the first bias at 2 the centre lands at a quarter of the width 100, not at half of it.
    EXPECT_NEAR(25, x, 1e-4);

    // Outside: the corner solver answers values beyond 0..1, the
    // perspective one says no.
    x = 200;
    y = 45;
    EXPECT_TRUE(corner.getUnitUVForXY(x, y));
    // The point is 190 right of the left edge on a width of 100, so u is about 1.9.
    EXPECT_GT(x, 1);
    x = 200;
    y = 45;
    EXPECT_FALSE(persp.getUnitUVForXY(x, y));
}

namespace {

// Forward bilinear map of the corner solver's square: p0 at (0,0), p3 at
// (1,0), p2 at (1,1), p1 at (0,1).
void bilinear(const Rect8f& q, double u, double v, double& x, double& y)
{
    x = q.x(0) * (1 - u) * (1 - v) + q.x(3) * u * (1 - v) + q.x(2) * u * v + q.x(1) * (1 - u) * v;
    y = q.y(0) * (1 - u) * (1 - v) + q.y(3) * u * (1 - v) + q.y(2) * u * v + q.y(1) * (1 - u) * v;
}

Rect8f randomQuad(std::mt19937& rng, bool mirrored)
{
    // Offsets of at most 15 on a 200 x 150 rectangle cannot fold it, so the quad stays convex and
    // a point inside has one answer.
    std::uniform_real_distribution<float> jitter(-15, 15);
    Rect8f q(100, 100, 200, 150);
    for (float& v : q.p)
        v += jitter(rng);
    // Mirroring reverses the winding of the corners, which changes signs in the solver's
    // equations.
    if (mirrored)
        q.Scale(-1, 1);
    return q;
}

}  // namespace

TEST(WarpSolvers, CornerSolverRoundTripsItsBilinearMap)
{
    std::mt19937 rng(7);
    // Keeps clear of the borders, where float rounding could push the answer just outside 0..1.
    std::uniform_real_distribution<double> unit(0.02, 0.98);
    for (int i = 0; i < 200; ++i) {
        const Rect8f q = randomQuad(rng, i % 2 == 1);
        CornerWarpSolver s(1, 1, 1, 1, q);
        const double u = unit(rng), v = unit(rng);
        double px, py;
        bilinear(q, u, v, px, py);
        float x = static_cast<float>(px), y = static_cast<float>(py);
        ASSERT_TRUE(s.getUnitUVForXY(x, y)) << i;
        EXPECT_NEAR(u, x, 2e-4) << i;  // mirrored quads too: the root inside
        EXPECT_NEAR(v, y, 2e-4) << i;
    }
}

TEST(WarpSolvers, PerspectiveMatchesOpenCv)
{
    if (std::system("/usr/bin/python3 -c 'import cv2' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-opencv is missing";
    std::mt19937 rng(11);
    std::ostringstream quads;
    std::vector<Rect8f> qs;
    for (int i = 0; i < 20; ++i) {
        qs.push_back(randomQuad(rng, false));
        // Commas separate the eight numbers of a quad and a semicolon ends it, as the script's
        // split expects. The stream's six significant digits lose far less than the 1e-3
        // tolerance.
        for (int k = 0; k < 8; ++k)
            quads << qs.back().p[k] << (k == 7 ? ";" : ",");
    }
    // OpenCV's homography from the quad to the unit square, applied to
    // the centre of the quad and to a point a third of the way in.
    const std::string script =
        "import sys,numpy as np,cv2\n"
        "for q in sys.argv[1].strip(';').split(';'):\n"
        "  v=[float(t) for t in q.split(',')]\n"
        "  src=np.float32([[v[0],v[1]],[v[6],v[7]],[v[4],v[5]],[v[2],v[3]]])\n"
        "  dst=np.float32([[0,0],[1,0],[1,1],[0,1]])\n"
        "  H=cv2.getPerspectiveTransform(src,dst)\n"
        "  for (px,py) in [(src[:,0].mean(),src[:,1].mean()),(src[0,0]*2/3+src[2,0]/3,src[0,1]*2/3+src[2,1]/3)]:\n"
        "    r=H.dot([px,py,1.0]); print('%.9g %.9g %.9g %.9g'%(px,py,r[0]/r[2],r[1]/r[2]))\n";
    // Pass the script through a file: quoting a program through a shell is
    // fragile.
    char path[] = "/tmp/warpXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    std::fputs(script.c_str(), f);
    // Closing flushes the script to disk and also closes fd; it has to happen before Python opens
    // the file.
    std::fclose(f);
    // The single quotes keep the shell from taking the semicolons as ends of commands.
    FILE* out = popen(("/usr/bin/python3 " + std::string(path) + " '" + quads.str() + "'").c_str(), "r");
    ASSERT_NE(nullptr, out);
    double px, py, u, v;
    int n = 0;
    for (int i = 0; i < 20; ++i) {
        PerspectiveWarpSolver s(1, 1, 1, 1, qs[static_cast<size_t>(i)]);
        // The script prints two lines per quad in the order sent, so this loop must read them in
        // the same order or compare against the wrong quad.
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(4, std::fscanf(out, "%lf %lf %lf %lf", &px, &py, &u, &v));
            float x = static_cast<float>(px), y = static_cast<float>(py);
            EXPECT_TRUE(s.getUnitUVForXY(x, y));
            EXPECT_NEAR(u, x, 1e-3);
            EXPECT_NEAR(v, y, 1e-3);
            ++n;
        }
    }
    // pclose waits for Python to end, so the script is removed after its last use.
    pclose(out);
    std::remove(path);
    EXPECT_EQ(40, n);
}

TEST(BilinearInterp, EightBitAndPackedForms)
{
    BeginInterp();
    const unsigned char r0[2] = {10, 200}, r1[2] = {30, 40};
    unsigned char o;
    BilinearInterp(r0, r1, 0, 0, &o);
    EXPECT_EQ(10, o);
    BilinearInterp(r0, r1, 255, 0, &o);
    // The weights are 255 and 1 out of 256: 51010 >> 8 = 199, one short of 200.
    EXPECT_EQ((200 * 255 + 10 * 1) >> 8, o);  // never fully the second column
    BilinearInterp(r0, r1, 128, 128, &o);
    // The byte form keeps full precision until the final shift: (26880 + 8960) * 128 >> 16 = 70.
    EXPECT_EQ(((200 * 128 + 10 * 128) * 128 + (40 * 128 + 30 * 128) * 128) >> 16, o);
    const unsigned int p0[2] = {0xff000010u, 0x00ff0020u}, p1[2] = {0x0000ff30u, 0x10101040u};
    unsigned int po;
    BilinearInterp(p0, p1, 0, 0, &po);
    EXPECT_EQ(0xff000010u, po);
    BilinearInterp(p0, p1, 128, 0, &po);
    // The top byte is 255 * 128 >> 8 = 127 and the lowest (16 + 32) / 2 = 24, or 0x18; nothing
    // carries between bytes.
    EXPECT_EQ(0x7f7f0018u, po);  // each byte on its own, truncated per direction
    EndInterp();
}

TEST(Poly1D, DegreeAndHorner)
{
    // Coefficients start with the constant, so this is 1 + 2x, which is 2 at 0.5. Trailing zeros
    // do not raise the degree, and the zero polynomial reports -1.
    Poly1D p(1, 2, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(1, p.degree());
    EXPECT_FLOAT_EQ(2.0f, p(0.5f));
    EXPECT_DOUBLE_EQ(static_cast<double>(p(0.25f)), p(0.25));
    Poly1D zero(0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(-1, zero.degree());
    EXPECT_EQ(0, zero(0.7f));
    // The copy is held through its base type, so the comparisons below have to work from there.
    kr::Reference<GenericFunction> c = p.copy();
    EXPECT_TRUE(c->operator==(p));
    EXPECT_FALSE(c->operator!=(p));
    EXPECT_FALSE(zero.operator==(p));
}
