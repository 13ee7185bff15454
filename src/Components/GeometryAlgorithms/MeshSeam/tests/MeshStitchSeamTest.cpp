#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshTwin.h"
#include "GeometryAlgorithms/MeshSeam/MeshStitchSeam.h"

using krGeom::TopoMesh;
using krGeom::TopoMeshVertex;

namespace {

// Counts the vertices the seam announces.
struct SeamRemovals {
    std::vector<TopoMeshVertex> seen;
    void onVertex(TopoMeshVertex v) { seen.push_back(v); }
};

// A strip of n quads between y0 and y1 over x in [0, width], two counter-
// clockwise triangles each; top and bottom rows returned left to right.
struct SeamStrip {
    std::vector<TopoMeshVertex> bottom, top;
};

SeamStrip seamStrip(TopoMesh& mesh, int n, double width, double y0, double y1, double x0 = 0)
{
    SeamStrip s;
    for (int i = 0; i <= n; ++i) {
        s.bottom.push_back(mesh.allocVertex(krLinear::Point(x0 + width * i / n, y0, 0)));
        s.top.push_back(mesh.allocVertex(krLinear::Point(x0 + width * i / n, y1, 0)));
    }
    for (int i = 0; i < n; ++i) {
        mesh.allocTriangle(s.bottom[size_t(i)], s.bottom[size_t(i + 1)], s.top[size_t(i + 1)]);
        mesh.allocTriangle(s.bottom[size_t(i)], s.top[size_t(i + 1)], s.top[size_t(i)]);
    }
    return s;
}

int seamBoundaryEdges(const TopoMesh& mesh)
{
    int n = 0;
    for (krGeom::TopoMeshEdge e = mesh.firstEdge(); e; e = e.nextInMesh())
        n += !e.twin();
    return n;
}

double seamDistance(TopoMeshVertex a, TopoMeshVertex b)
{
    const krLinear::Point p = a.point(), q = b.point();
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

}  // namespace

TEST(MeshStitchSeam, FacingChainsOfEqualLengthGlueVertexForVertex)
{
    // Strip A below y = 1, strip B above with its own vertices on y = 1.
    TopoMesh mesh;
    SeamStrip a = seamStrip(mesh, 4, 4.0, 0.0, 1.0);
    SeamStrip b = seamStrip(mesh, 4, 4.0, 1.0, 2.0);
    krGeom::meshTwin(mesh);
    const int vertices = mesh.numVertices(), faces = mesh.numFaces();
    krGeom::MeshStitchSeam seam(mesh);
    SeamRemovals removed;
    seam.getVertexSignal().connect(&removed, &SeamRemovals::onVertex);
    // A's top runs right to left along its half-edges, B's bottom left to
    // right: walking B backward from its right end faces A.
    ASSERT_TRUE(seam.stitch(a.top[4], a.top[0], b.bottom[4], b.bottom[0], 0.1, true));
    EXPECT_TRUE(seam.preservedA());
    EXPECT_EQ(removed.seen.size(), 5u);  // every B vertex, ends included
    EXPECT_EQ(mesh.numVertices(), vertices - 5);
    EXPECT_EQ(mesh.numFaces(), faces);
    EXPECT_EQ(seamBoundaryEdges(mesh), 2 * 4 + 2 * 2);  // one 4 x 2 rectangle
    EXPECT_EQ(mesh.validate(), nullptr);
}

TEST(MeshStitchSeam, LongerChainLeadsAndShortOneGetsPartners)
{
    for (bool longFirst : {true, false}) {
        TopoMesh mesh;
        SeamStrip a = seamStrip(mesh, 4, 4.0, 0.0, 1.0);
        SeamStrip b = seamStrip(mesh, 2, 4.0, 1.0, 2.0);
        krGeom::meshTwin(mesh);
        krGeom::MeshStitchSeam seam(mesh);
        const bool ok = longFirst ? seam.stitch(a.top[4], a.top[0], b.bottom[2], b.bottom[0], 0.1, false)
                                  : seam.stitch(b.bottom[0], b.bottom[2], a.top[0], a.top[4], 0.1, false);
        ASSERT_TRUE(ok);
        EXPECT_EQ(seam.preservedA(), longFirst);
        // B got partners at x = 1 and 3 (on its edges, its faces split).
        EXPECT_EQ(mesh.numVertices(), 10 + 6 + 2);
        // Without merging: two boundaries whose vertices pairwise coincide.
        TopoMeshVertex v = b.bottom[2];
        for (int i = 4; i >= 0; --i) {
            EXPECT_LT(seamDistance(v, a.top[size_t(i)]), 1e-12) << i;
            krGeom::TopoMeshEdge p, n;
            krGeom::TopoMeshBoundaryIterator::getPrevNextEdges(v, p, n);
            v = p ? p.firstVertex() : v;
        }
        EXPECT_EQ(mesh.validate(), nullptr);
    }
}

TEST(MeshStitchSeam, ProjectionInsertsOnEitherSide)
{
    // B's vertex at x = 1.5 projects halfway along A's edge 2 -> 1.
    TopoMesh mesh;
    SeamStrip a = seamStrip(mesh, 3, 3.0, 0.0, 1.0);
    std::vector<TopoMeshVertex> bb{mesh.allocVertex(krLinear::Point(0, 1, 0)), mesh.allocVertex(krLinear::Point(1.5, 1, 0)),
                                   mesh.allocVertex(krLinear::Point(3, 1, 0))};
    std::vector<TopoMeshVertex> bt{mesh.allocVertex(krLinear::Point(0, 2, 0)), mesh.allocVertex(krLinear::Point(1.5, 2, 0)),
                                   mesh.allocVertex(krLinear::Point(3, 2, 0))};
    for (int i = 0; i < 2; ++i) {
        mesh.allocTriangle(bb[size_t(i)], bb[size_t(i + 1)], bt[size_t(i + 1)]);
        mesh.allocTriangle(bb[size_t(i)], bt[size_t(i + 1)], bt[size_t(i)]);
    }
    krGeom::meshTwin(mesh);
    const int faces = mesh.numFaces();
    krGeom::MeshStitchSeam seam(mesh);
    ASSERT_TRUE(seam.stitch(a.top[3], a.top[0], bb[2], bb[0], 0.1, true));
    // A's edge from 2 to 1 got a vertex at 1.5 (its face split in two);
    // B's edges got partners for A's 2 and 1.
    EXPECT_EQ(mesh.numFaces(), faces + 1 + 2);
    EXPECT_EQ(seamBoundaryEdges(mesh), 3 + 2 + 4);  // bottom, top and the four sides
    EXPECT_EQ(mesh.validate(), nullptr);
}

TEST(MeshStitchSeam, CircularLoopsOfSixAndEight)
{
    // Two fans round the same hexagon-ish ring: loop A of 8 edges, loop B of
    // 6 edges, on one circle, facing each other across it.
    TopoMesh mesh;
    auto ring = [&](int n, double r, bool outward) {
        std::vector<TopoMeshVertex> in, out;
        for (int i = 0; i < n; ++i) {
            const double t = 2 * 3.14159265358979 * i / n;
            in.push_back(mesh.allocVertex(krLinear::Point(r * std::cos(t), r * std::sin(t), 0)));
            const double r2 = outward ? r + 1 : r - 0.5;
            out.push_back(mesh.allocVertex(krLinear::Point(r2 * std::cos(t), r2 * std::sin(t), 0)));
        }
        for (int i = 0; i < n; ++i) {
            const int j = (i + 1) % n;
            if (outward) {  // an annulus outside the circle
                mesh.allocTriangle(in[size_t(i)], out[size_t(i)], out[size_t(j)]);
                mesh.allocTriangle(in[size_t(i)], out[size_t(j)], in[size_t(j)]);
            } else {  // an annulus inside it
                mesh.allocTriangle(out[size_t(i)], in[size_t(i)], in[size_t(j)]);
                mesh.allocTriangle(out[size_t(i)], in[size_t(j)], out[size_t(j)]);
            }
        }
        return in;
    };
    std::vector<TopoMeshVertex> eight = ring(8, 2.0, false);
    std::vector<TopoMeshVertex> six = ring(6, 2.0, true);
    krGeom::meshTwin(mesh);
    krGeom::MeshStitchSeam seam(mesh);
    SeamRemovals removed;
    seam.getVertexSignal().connect(&removed, &SeamRemovals::onVertex);
    ASSERT_TRUE(seam.stitchCircular(six[0], eight[0], 0.05, true));
    EXPECT_FALSE(seam.preservedA());  // the 8-edge loop leads
    // The inner annulus keeps its inner border, the outer its outer one;
    // the circle itself is sewn up.
    EXPECT_EQ(seamBoundaryEdges(mesh), 8 + 6);
    EXPECT_EQ(mesh.validate(), nullptr);
    // The split point is the vertex 4 edges on from the 8-loop's start:
    // it survives in place.
    const krLinear::Point h = eight[4].point();
    EXPECT_NEAR(h[0], -2.0, 1e-12);
    EXPECT_NEAR(h[1], 0.0, 1e-9);
}

TEST(MeshStitchSeam, EndsOffTheLoopAreRefused)
{
    TopoMesh mesh;
    SeamStrip a = seamStrip(mesh, 2, 2.0, 0.0, 1.0);
    SeamStrip b = seamStrip(mesh, 2, 2.0, 1.0, 2.0);
    SeamStrip c = seamStrip(mesh, 2, 2.0, 5.0, 6.0);
    krGeom::meshTwin(mesh);
    const int vertices = mesh.numVertices(), faces = mesh.numFaces();
    krGeom::MeshStitchSeam seam(mesh);
    // a1 lies on another piece's loop: the walk never meets it.
    EXPECT_FALSE(seam.stitch(a.top[2], c.top[0], b.bottom[2], b.bottom[0], 0.1, true));
    EXPECT_FALSE(seam.stitch(a.top[2], a.top[0], b.bottom[2], c.bottom[0], 0.1, true));
    // An interior-free strip has no inner vertex; two places on one loop.
    EXPECT_FALSE(seam.stitchCircular(a.top[0], a.bottom[0], 0.1, true));
    EXPECT_EQ(mesh.numVertices(), vertices);
    EXPECT_EQ(mesh.numFaces(), faces);
}
