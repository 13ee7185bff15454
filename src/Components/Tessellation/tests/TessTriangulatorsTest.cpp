/*
 * Checks two polygon triangulators on small outlines whose triangles can be worked out by hand.
 * Both write a flat index list, three entries per triangle, so an outline of n vertices gives n -
 * 2 triangles. The ear clipper works on 2D points alone, while the greedy one takes matching 3D
 * and 2D points and picks its diagonals by 3D length. Where the exact triangles matter the whole
 * list is compared; otherwise properties such as area and orientation are checked.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Tessellation/Tess2dTriangulate.h"
#include "Tessellation/TessGreedyTriangulate.h"

using namespace krTess;
using krLinear::Point;
using krLinear::Point2;

TEST(TessEarClipping, squaresAndFans)
{
    Tess2dTriangulate ears;
    kr::vector<int> tris;
    const kr::vector<Point2> tri{{0, 0}, {1, 0}, {0, 1}};
    EXPECT_TRUE(ears.triangulate(tri, true, false, tris));
    EXPECT_EQ(tris, (kr::vector<int>{0, 1, 2}));

    const kr::vector<Point2> ccw{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_TRUE(ears.triangulate(ccw, true, false, tris));
    EXPECT_EQ(tris, (kr::vector<int>{0, 1, 2, 0, 2, 3}));

    // Listed clockwise but run counter-clockwise: no ear, so the fan.
    const kr::vector<Point2> cw{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    EXPECT_TRUE(ears.triangulate(cw, true, false, tris));
    EXPECT_EQ(tris, (kr::vector<int>{0, 1, 2, 0, 2, 3}));

    // The points lie on the parabola y = x * x and so form a convex, counter-clockwise outline.
    // The result is a fan from vertex 0 with 6 - 2 = 4 triangles.
    kr::vector<Point2> hexagon;
    for (int i = 0; i < 6; ++i)
        hexagon.append(Point2(i, i * i));
    EXPECT_TRUE(ears.triangulate(hexagon, true, true, tris));
    EXPECT_EQ(tris, (kr::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}));

    // tris still holds the hexagon's 12 indices here, so this also shows that an empty outline
    // clears the output and counts as success.
    EXPECT_TRUE(ears.triangulate(kr::vector<Point2>{}, true, false, tris));
    EXPECT_TRUE(tris.empty());
}

TEST(TessEarClipping, concavePolygonKeepsInsideEars)
{
    // An arrow head: vertex 3 is reflex; the ear (2, 3, 4) would cover it.
    const kr::vector<Point2> arrow{{0, 0}, {2, 1}, {4, 0}, {2, 3}};
    Tess2dTriangulate ears;
    kr::vector<int> tris;
    EXPECT_TRUE(ears.triangulate(arrow, true, false, tris));
    // Vertex 1 is the inward corner. Cutting off vertex 2 gives (1, 2, 3) and leaves (0, 1, 3),
    // each of area 2, which together fill the outline's area of 4.
    EXPECT_EQ(tris, (kr::vector<int>{1, 2, 3, 0, 1, 3}));

    // A vertex exactly on the candidate's side counts as inside.
    const kr::vector<Point2> onSide{{0, 0}, {2, 0}, {2, 2}, {1, 1}, {0, 2}};
    EXPECT_TRUE(ears.triangulate(onSide, true, false, tris));
    // The first triangle is packed into one decimal number, so 12 stands for 0, 1, 2. This is
    // unambiguous because the indices here stay below 10.
    EXPECT_NE(tris[0] * 100 + tris[1] * 10 + tris[2], 12);  // (0, 1, 2) holds 3 on its side 2-0
}

TEST(TessEarClipping, vertexClassification)
{
    Tess2dTriangulate ears;
    kr::vector<int> tris;
    const kr::vector<Point2> arrow{{0, 0}, {2, 1}, {4, 0}, {2, 3}};
    ears.triangulate(arrow, true, false, tris);  // sets the orientation
    implTriang::tessTriang2dVertexType type;
    const kr::vector<Point2> line{{0, 0}, {1, 1}, {2, 2}};
    ears.classifyVertex(line, 0, 1, 2, type);
    EXPECT_EQ(type, implTriang::vertexFlat);
    ears.classifyVertex(line, 2, 1, 0, type);
    EXPECT_EQ(type, implTriang::vertexFlat);
    // With only two points the previous and next vertex are the same, so there is no corner to
    // judge.
    ears.classifyVertex(kr::vector<Point2>{{0, 0}, {1, 1}}, 0, 1, 0, type);
    EXPECT_EQ(type, implTriang::vertexUnclassified);

    ears.classifyPoints(arrow);
    EXPECT_EQ(ears.getConvexVertices(), (kr::vector<int>{0, 2, 3}));
    EXPECT_EQ(ears.getReflexVertices(), (kr::vector<int>{1}));
    ears.classifyEars(arrow);
    // Vertex 3 is convex but no ear: its triangle (2, 3, 0) has corners (4, 0), (2, 3), (0, 0) and
    // contains the reflex vertex 1 at (2, 1).
    EXPECT_EQ(ears.getEars(), (kr::vector<int>{0, 2}));
}

namespace {
// Republishes the inherited drawTriangles as public so that a test can call it directly.
class GreedyProbe : public TessGreedyTriangulate {
public:
    using TessGreedyTriangulate::drawTriangles;
};
}  // namespace

TEST(TessGreedy, shortestDiagonalsFirst)
{
    TessGreedyTriangulate greedy;
    kr::vector<int> tris{5};
    const kr::vector<Point2> tri2{{0, 0}, {1, 0}, {0, 1}};
    EXPECT_TRUE(greedy.triangulate(kr::vector<Point>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, tri2, tris));
    EXPECT_EQ(tris, (kr::vector<int>{0, 1, 2}));
    // Two 3D points against three 2D points: the call fails and also empties the list left by the
    // call before.
    EXPECT_FALSE(greedy.triangulate(kr::vector<Point>{{0, 0, 0}, {1, 0, 0}}, tri2, tris));
    EXPECT_TRUE(tris.empty());

    // The 3D diagonal 1-3 is shorter than 0-2 (vertex 2 is lifted).
    const kr::vector<Point2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Diagonal 1-3 has length sqrt(2), about 1.41, while 0-2 has sqrt(11), about 3.32. In 2D both
    // would be equal, so the result shows that 3D lengths decide.
    const kr::vector<Point> lifted{{0, 0, 0}, {1, 0, 0}, {1, 1, 3}, {0, 1, 0}};
    EXPECT_TRUE(greedy.triangulate(lifted, square, tris));
    EXPECT_EQ(tris, (kr::vector<int>{1, 2, 3, 3, 0, 1}));

    // Equal diagonals: the one generated first (0-2) wins.
    const kr::vector<Point> flat{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    EXPECT_TRUE(greedy.triangulate(flat, square, tris));
    EXPECT_EQ(tris, (kr::vector<int>{0, 1, 2, 2, 3, 0}));
}

TEST(TessGreedy, diagonalsOutsideTheChainAreRejected)
{
    // A U shape whose shortest diagonal 1-4 runs through the gap.
    const kr::vector<Point2> u{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    kr::vector<Point> p3;
    for (const Point2& q : u)
        p3.append(q.asPoint());
    TessGreedyTriangulate greedy;
    kr::vector<int> tris;
    // Diagonal 3-6 spans the opening of the U with length 1 and is shorter than inner ones such as
    // 1-4 with sqrt(2), so length alone would choose it.
    ASSERT_TRUE(greedy.triangulate(p3, u, tris));
    ASSERT_EQ(tris.size(), 18);
    double area = 0.0;
    for (int t = 0; t < tris.size(); t += 3) {
        const Point2 &a = u[tris[t]], &b = u[tris[t + 1]], &c = u[tris[t + 2]];
        // Signed area, positive for counter-clockwise triangles: (0, 0), (1, 0), (1, 1) gives 0.5.
        const double s = ((a[1] - b[1]) * (c[0] - b[0]) - (a[0] - b[0]) * (c[1] - b[1])) * 0.5;
        EXPECT_GT(s, 0.0);
        area += s;
        const Point2 m((a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3);
        EXPECT_FALSE(m[0] > 1 && m[0] < 2 && m[1] > 1) << "triangle in the gap";
    }
    // The 3 x 3 square less the 1 x 2 gap leaves 7.
    EXPECT_DOUBLE_EQ(area, 7.0);
}

TEST(TessGreedy, debugDrawingGoesToTheDebugFolderOnly)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/tessgreedyXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string file = std::string(dir) + "/greedyTriangulation.tt";
    const kr::vector<Point> pts{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    GreedyProbe probe;
    unsetenv("KR_TESS_DEBUG_DIR");
    probe.drawTriangles(pts, kr::vector<int>{0, 1, 2});
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    setenv("KR_TESS_DEBUG_DIR", dir, 1);
    // With the folder set but no triangles, still no file may appear.
    probe.drawTriangles(pts, kr::vector<int>{});
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    probe.drawTriangles(pts, kr::vector<int>{0, 1, 2});
    // Cleared before the checks below, since the variable would otherwise stay set for later tests
    // in this process.
    unsetenv("KR_TESS_DEBUG_DIR");
    FILE* f = std::fopen(file.c_str(), "r");
    ASSERT_TRUE(f);
    char buf[2048] = {0};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // The triangle is drawn as a closed line: four vertices, the first repeated at the end, each
    // followed by its running number.
    EXPECT_EQ(std::string(buf, n),
              "tesselation {\n  type { \"curve\" }\n  crv_line_strip {\n    size { 4 }\n    vertices {\n"
              "      0.000000 0.000000 0.000000 0.000000\n      1.000000 0.000000 0.000000 1.000000\n"
              "      0.000000 1.000000 0.000000 2.000000\n      0.000000 0.000000 0.000000 3.000000\n"
              "    }\n  }\n}\n");
    std::remove(file.c_str());
    rmdir(dir);
}
