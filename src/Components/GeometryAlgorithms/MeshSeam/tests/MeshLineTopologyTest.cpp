#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GeometryAlgorithms/MeshSeam/MeshLineTopology.h"
#include "GeometryAlgorithms/MeshSeam/tests/MeshSeamTestSupport.h"

namespace LT = krGeom::MeshLineTopology;

namespace {

using TopoLoop = std::vector<std::pair<double, double>>;

// Closed polylines through the corners, sampled every `step`, as the line
// strips (and closed segments) of a mesh with vertices of their own, after
// `unused` vertices no strip uses.
std::unique_ptr<krGeom::CompactMesh> topoLoops(const std::vector<TopoLoop>& loops, double step, int unused = 0)
{
    std::vector<float> pos(3 * size_t(unused), 50.0f);
    std::vector<std::vector<int32_t>> strips;
    for (const TopoLoop& corners : loops) {
        strips.emplace_back();
        for (size_t c = 0; c < corners.size(); ++c) {
            const auto a = corners[c], b = corners[(c + 1) % corners.size()];
            const int n = std::max(1, int(std::lround(std::hypot(b.first - a.first, b.second - a.second) / step)));
            for (int k = 0; k < n; ++k) {
                strips.back().push_back(int32_t(pos.size() / 3));
                pos.insert(pos.end(), {float(a.first + (b.first - a.first) * k / n),
                                       float(a.second + (b.second - a.second) * k / n), 0.0f});
            }
        }
    }
    auto mesh = krGeomTest::makeMesh(pos, {});
    krGeom::MeshSequence seq = krGeomTest::makeSequence(strips);
    mesh->getLineStrips() = seq;
    std::vector<int32_t> lines;
    for (const auto& s : strips)
        for (size_t k = 0; k < s.size(); ++k)
            lines.insert(lines.end(), {s[k], s[(k + 1) % s.size()]});
    mesh->resizeLineArray(int32_t(lines.size() / 2));
    for (size_t k = 0; k < lines.size(); ++k)
        mesh->getLines()[k / 2][int(k % 2)] = lines[k];
    return mesh;
}

const TopoLoop kSquareA{{0, 0}, {10, 0}, {10, 10}, {0, 10}};   // counter-clockwise
const TopoLoop kSquareB{{10, 0}, {20, 0}, {20, 10}, {10, 10}};  // counter-clockwise
const TopoLoop kSquareBReversed{{10, 0}, {10, 10}, {20, 10}, {20, 0}};

int topoEdgeCount(LT::TopologyAlg& t)
{
    int n = 0;
    for (LT::EdgeIterator it(t); it.valid(); it.next())
        ++n;
    return n;
}

}  // namespace

TEST(MeshLineTopology, NoneOrOneBoundary)
{
    {
        auto mesh = krGeomTest::makeMesh({0, 0, 0}, {});
        LT::TopologyAlg t(*mesh);
        EXPECT_EQ(t.getNumBoundaries(), 0);
        EXPECT_TRUE(t.compute(0.1));
        EXPECT_FALSE(LT::EdgeIterator(t).valid());
        EXPECT_EQ(t.getOrientation().size(), 0);
    }
    {
        auto mesh = topoLoops({kSquareA}, 1.0);
        LT::TopologyAlg t(*mesh);
        EXPECT_EQ(t.getNumBoundaries(), 1);
        EXPECT_TRUE(t.compute(0.3));
        EXPECT_EQ(t.getNumEdges(), 0);
        EXPECT_FALSE(t.getFirstEdgeOnBoundary(0));
        EXPECT_EQ(t.getOrientation().numSet(), 0);
    }
}

TEST(MeshLineTopology, CoincidentLoopsShareOneCircularEdgeEach)
{
    TopoLoop reversed(kSquareA.rbegin(), kSquareA.rend());
    auto mesh = topoLoops({kSquareA, reversed}, 1.0);
    LT::TopologyAlg t(*mesh);
    ASSERT_TRUE(t.compute(0.3));
    EXPECT_EQ(t.getNumEdges(), 2);
    EXPECT_EQ(t.getNumVertices(), 0);
    for (int b = 0; b < 2; ++b) {
        kr::Reference<LT::Edge> e = t.getFirstEdgeOnBoundary(b);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->isCircular());
        EXPECT_EQ(e->getFirstPoint().get(), e->getSecondPoint().get());
        EXPECT_EQ(e->getFirstPoint()->boundary, b);
        EXPECT_EQ(e->getFirstPoint()->index, 0);
        EXPECT_EQ(e->getNextOnBoundary().get(), e.get());
        EXPECT_EQ(e->getTwin()->getTwin().get(), e.get());
        EXPECT_FALSE(e->getFirstVertex());
    }
    EXPECT_EQ(topoEdgeCount(t), 2);
    EXPECT_EQ(t.getOrientation().numSet(), 0);
}

TEST(MeshLineTopology, SquaresSharingASide)
{
    for (bool reversed : {false, true}) {
        // Vertex numbers beyond the strips' point count index the maps too.
        auto mesh = topoLoops({kSquareA, reversed ? kSquareBReversed : kSquareB}, 1.0, 100);
        LT::TopologyAlg t(*mesh);
        ASSERT_TRUE(t.compute(0.3)) << reversed;
        ASSERT_EQ(t.getNumEdges(), 2) << reversed;
        EXPECT_EQ(t.getNumVertices(), 2) << reversed;
        kr::Reference<LT::Edge> a = t.getFirstEdgeOnBoundary(0), b = t.getFirstEdgeOnBoundary(1);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->getTwin().get(), b.get());
        EXPECT_EQ(b->getTwin().get(), a.get());
        EXPECT_EQ(a->isTwinReversed(), reversed);
        EXPECT_TRUE(a->isLinear());
        EXPECT_EQ(a->getFirstVertex()->getDegree(), 1);
        EXPECT_EQ(a->getSecondVertex()->getDegree(), 1);
        if (reversed) {
            EXPECT_EQ(a->getFirstVertex().get(), b->getFirstVertex().get());
        } else {
            EXPECT_EQ(a->getFirstVertex().get(), b->getSecondVertex().get());
            EXPECT_EQ(a->getSecondVertex().get(), b->getFirstVertex().get());
        }
        // The vertices sit at the ends of the shared side.
        for (kr::Reference<LT::Vertex> v : {a->getFirstVertex(), a->getSecondVertex()}) {
            const krLinear::Point p = v->getPosition();
            EXPECT_NEAR(p[0], 10.0, 1.01);
            EXPECT_TRUE(std::fabs(p[1]) < 1.01 || std::fabs(p[1] - 10) < 1.01) << p[1];
        }
        // Reversing boundary 1 makes every shared pair run opposite ways.
        EXPECT_EQ(t.getOrientation().numSet(), reversed ? 1 : 0);
        if (reversed)
            EXPECT_TRUE(t.getOrientation().isBitSet(1));
        EXPECT_EQ(topoEdgeCount(t), 2);
    }
}

TEST(MeshLineTopology, InconsistentDirectionsFail)
{
    // The second loop runs up A's right side with A, then along A's top
    // against it.
    const TopoLoop b{{10, 2}, {10, 6}, {12, 6}, {12, 12}, {2, 12}, {2, 10}, {6, 10}, {6, 11}, {11, 11}, {11, 2}};
    auto mesh = topoLoops({kSquareA, b}, 0.5);
    LT::TopologyAlg t(*mesh);
    EXPECT_FALSE(t.compute(0.3));
}

TEST(MeshLineTopology, ThreeBoundariesPairwiseTheSameWay)
{
    // A counter-clockwise, B clockwise beside it (the same way up x = 10),
    // C along both tops, each the same way as the square below: no choice
    // of reversals makes all three pairs run opposite ways.
    const TopoLoop b{{10, 0}, {10, 10}, {20, 10}, {20, 0}};
    const TopoLoop c{{8, 10}, {2, 10}, {2, 13}, {12, 13}, {12, 10}, {18, 10}, {18, 15}, {8, 15}};
    auto mesh = topoLoops({kSquareA, b, c}, 0.5);
    LT::TopologyAlg t(*mesh);
    EXPECT_FALSE(t.compute(0.3));
    // With C running against B's top instead, reversing A alone is enough.
    const TopoLoop c2{{8, 10}, {2, 10}, {2, 13}, {18, 13}, {18, 10}, {12, 10}, {12, 11}, {8, 11}};
    auto ok = topoLoops({kSquareA, b, c2}, 0.5);
    LT::TopologyAlg t2(*ok);
    EXPECT_TRUE(t2.compute(0.3));
    EXPECT_EQ(t2.getNumEdges(), 6);
    EXPECT_EQ(t2.getOrientation().numSet(), 1);
}

TEST(MeshLineTopology, ShortStretchesMakeNoEdge)
{
    // The squares touch along one unit only: shorter than twice the
    // tolerance, so no edge.
    const TopoLoop c{{10, 9}, {20, 9}, {20, 20}, {10, 20}};
    auto mesh = topoLoops({kSquareA, c}, 1.0);
    LT::TopologyAlg t(*mesh);
    EXPECT_TRUE(t.compute(0.6));
    EXPECT_EQ(t.getNumEdges(), 0);
}

TEST(MeshLineTopology, VertexRunningMean)
{
    LT::Vertex v(nullptr);
    v.addVertexPoint(krLinear::Point(0, 0, 0));
    v.addEdgePoint(krLinear::Point(2, 0, 0));
    v.addEdgePoint(krLinear::Point(4, 3, 0));
    EXPECT_NEAR(v.getPosition()[0], 2.0, 1e-12);
    EXPECT_NEAR(v.getPosition()[1], 1.0, 1e-12);
    EXPECT_EQ(v.getDegree(), 1);
    LT::Point p;
    EXPECT_EQ(p.boundary, -1);
    EXPECT_EQ(p.index, -1);
}
