// Discrete curvature against shapes of known curvature and against the
// same formulas evaluated independently in NumPy.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Base/OS/Pool.h"
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshCurvature.h"
#include "GeometryAlgorithms/MeshCore/MeshNormals.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryAlgorithms/TestSupport/PyOracle.h"

using namespace krGeom;

namespace {

const double kCurvPi = 3.14159265358979323846;

// A latitude-longitude sphere without poles' fans: rings from 10 to 170
// degrees, closed at the poles by a vertex each.
std::unique_ptr<CompactMesh> curvatureSphere(int rings, int segments, double radius)
{
    // The poles come first, vertex 0 at the top and vertex 1 at the bottom, so ring vertices start
    // at index 2.
    std::vector<float> pos = {0, 0, float(radius), 0, 0, float(-radius)};
    std::vector<int32_t> tris;
    // Adding segments before the remainder lets s be -1 as well as segments: with 24 segments,
    // at(1, -1) is 2 + 24 + 23 = 49, the last vertex of ring 1.
    auto at = [&](int r, int s) { return int32_t(2 + r * segments + (s + segments) % segments); };
    for (int r = 0; r < rings; ++r) {
        // The rings divide the half circle evenly and leave out the poles themselves: 12 rings run
        // from 180 / 13, about 13.8 degrees, to about 166.2 degrees.
        const double theta = kCurvPi * (r + 1) / (rings + 1);
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * kCurvPi * (s + 0.5 * (r % 2)) / segments;
            pos.insert(pos.end(), {float(radius * std::sin(theta) * std::cos(phi)),
                                   float(radius * std::sin(theta) * std::sin(phi)), float(radius * std::cos(theta))});
        }
    }
    // The bottom fan lists its ring vertices in the opposite order to the top fan, so that both
    // face outwards.
    for (int s = 0; s < segments; ++s) {
        tris.insert(tris.end(), {0, at(0, s), at(0, s + 1)});
        tris.insert(tris.end(), {1, at(rings - 1, s + 1), at(rings - 1, s)});
    }
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // Vertex s of an even ring lies between s - 1 and s of the turned ring below it;
            // vertex s of an odd ring lies between s and s + 1 of the ring below. The shift
            // selects the right pair, which keeps the triangles close to isosceles.
            const int shift = r % 2;  // odd rings are turned half a step
            tris.insert(tris.end(), {at(r, s), at(r + 1, s - 1 + shift), at(r + 1, s + shift)});
            tris.insert(tris.end(), {at(r, s), at(r + 1, s + shift), at(r, s + 1)});
        }
    auto m = krGeomTest::makeMesh(pos, tris);
    // Curvature takes its sign from the vertex normals and comes out as zero without them, so they
    // are computed here.
    meshComputeNormals(*m);
    return m;
}

struct CurvatureTables {
    explicit CurvatureTables(const CompactMesh& m)
    {
        // The triangle table is an input of the vertex table and must be filled first.
        meshAdjTris(m, tris);
        meshAdjVertices(m, tris, vertices);
    }
    MeshAdjTris tris;
    MeshAdjVertices vertices;
};

std::vector<float> curvatureOf(const CompactMesh& m, MeshCurvature kind,
                               const krLinear::AffineMatrixFlt& matrix = krLinear::AffineMatrixFlt::Identity)
{
    CurvatureTables t(m);
    // The filler is a value that none of the tests expects, so a vertex that meshCurvature leaves
    // unwritten shows up as a failure.
    std::vector<float> out(size_t(m.getNumVertices()), -99.0f);
    meshCurvature(m, t.tris, t.vertices, matrix, kind, out.data());
    return out;
}

}  // namespace

TEST(MeshCurvature, ASphereApproachesOneAndAPlaneGivesZero)
{
    double worstCoarse = 0, worstFine = 0;
    for (int level : {0, 1}) {
        auto sphere = level == 0 ? curvatureSphere(12, 24, 1.0) : curvatureSphere(48, 96, 1.0);
        const std::vector<float> h = curvatureOf(*sphere, eMeanCurvature);
        const std::vector<float> g = curvatureOf(*sphere, eGaussianCurvature);
        // The loop below skips the two poles and 96 vertices at each end. That is one ring of the
        // fine sphere but four rings of the coarse one, where vertices 98 to 193 remain, the
        // middle four rings.
        double worst = 0;
        // Away from the pole fans.
        for (int32_t v = 2 + 96; v < sphere->getNumVertices() - 96; ++v) {
            // The normals point outwards, and a convex surface then has positive mean curvature.
            EXPECT_GT(h[size_t(v)], 0.0f);
            worst = std::max({worst, std::fabs(h[size_t(v)] - 1.0), std::fabs(g[size_t(v)] - 1.0)});
        }
        (level == 0 ? worstCoarse : worstFine) = worst;
    }
    EXPECT_LT(worstFine, 0.02);
    // The coarse sphere has no error bound of its own; it only has to be worse than the fine one,
    // which shows that the error shrinks with refinement.
    EXPECT_LT(worstFine, worstCoarse);

    auto plane = krGeomTest::makeGrid(4, 4);
    meshComputeNormals(*plane);
    for (MeshCurvature kind : {eMeanCurvature, eGaussianCurvature, eMaxPrincipalCurvature})
        for (float value : curvatureOf(*plane, kind))
            EXPECT_NEAR(value, 0.0f, 1e-6);
}

TEST(MeshCurvature, PrincipalCurvaturesOfACylinder)
{
    // Radius 2, open at both ends.
    std::vector<float> pos;
    std::vector<int32_t> tris;
    const int seg = 48, rows = 12;
    for (int r = 0; r <= rows; ++r)
        for (int s = 0; s < seg; ++s) {
            const double phi = 2 * kCurvPi * s / seg;
            pos.insert(pos.end(), {float(2 * std::cos(phi)), float(2 * std::sin(phi)), float(0.25 * r)});
        }
    // Only s wraps, which closes the tube around its axis; the rows do not, so the first and last
    // rings are boundaries.
    auto at = [&](int r, int s) { return int32_t(r * seg + (s % seg)); };
    for (int r = 0; r < rows; ++r)
        for (int s = 0; s < seg; ++s)
            tris.insert(tris.end(), {at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r, s), at(r + 1, s + 1), at(r + 1, s)});
    auto cyl = krGeomTest::makeMesh(pos, tris);
    meshComputeNormals(*cyl);
    const std::vector<float> kMax = curvatureOf(*cyl, eMaxPrincipalCurvature);
    const std::vector<float> kMin = curvatureOf(*cyl, eMinPrincipalCurvature);
    // Rings 2 to 10 of the 13 are checked. The end rings take averages of their neighbours instead
    // of values of their own, and the ring next to each is left out too.
    for (int32_t v = seg * 2; v < seg * (rows - 1); ++v) {
        // A cylinder of radius 2 curves by 1 / 2 around its axis and by 0 along it. The sign is
        // left open here, while the last check demands that the maximum is the larger of the two
        // in magnitude.
        EXPECT_NEAR(std::fabs(kMax[size_t(v)]), 0.5, 0.02) << v;
        EXPECT_NEAR(kMin[size_t(v)], 0.0, 0.05) << v;
        EXPECT_GE(std::fabs(kMax[size_t(v)]), std::fabs(kMin[size_t(v)]));
    }
}

TEST(MeshCurvature, BoundaryVerticesTakeTheirNeighboursMean)
{
    auto mesh = krGeomTest::makeGrid(6, 5);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> bump(-0.3f, 0.3f);
    float* p = mesh->getVerticesRaw();
    for (int32_t i = 0; i < mesh->getNumVertices(); ++i)
        p[3 * i + 2] += bump(rng);
    meshComputeNormals(*mesh);
    const std::vector<float> h = curvatureOf(*mesh, eMeanCurvature);
    CurvatureTables t(*mesh);
    // A closed fan has as many neighbours as triangles, an open fan one neighbour more: an edge
    // vertex of this grid has three triangles and four neighbours, a corner with a single triangle
    // has two neighbours.
    auto isInterior = [&](int32_t v) { return t.vertices.numVertices(v) == t.tris.numTris(v); };
    int checked = 0;
    for (int32_t v = 0; v < mesh->getNumVertices(); ++v) {
        if (isInterior(v))
            continue;
        const int32_t n = t.vertices.numVertices(v);
        double sum = 0;
        int count = 0;
        for (int32_t i = 0; i < n; ++i) {
            // In this grid the corner (0, 0) has three neighbours, of which only (1, 1) is
            // interior, so it takes that value alone. The corner (6, 0) has two neighbours, both
            // on the border, so it averages values that are themselves averages and must be
            // computed after them.
            const int32_t u = t.vertices.vertexIndices(v)[i];
            // Edges take interior neighbours; corners of two neighbours
            // take those with more than two, edge vertices included.
            if (n == 2 ? t.vertices.numVertices(u) > 2 : isInterior(u)) {
                sum += h[size_t(u)];
                ++count;
            }
        }
        // This guards the division below and also shows that each boundary vertex found a
        // neighbour to take its value from.
        ASSERT_GT(count, 0);
        EXPECT_NEAR(h[size_t(v)], sum / count, 1e-6) << v;
        ++checked;
    }
    // The grid has 7 x 6 = 42 vertices, 5 x 4 = 20 of them interior, which leaves the 22 on the
    // border.
    EXPECT_EQ(checked, 2 * (6 + 5));
}

TEST(MeshCurvature, PlacementNormalsAndDegenerateTriangles)
{
    auto sphere = curvatureSphere(12, 24, 1.0);
    const std::vector<float> before = curvatureOf(*sphere, eMeanCurvature);
    const krLinear::AffineMatrixFlt twice(krLinear::AffineMatrix(2.0));
    const std::vector<float> scaled = curvatureOf(*sphere, eMeanCurvature, twice);
    // Curvature is one over a length, so doubling the size through the matrix halves it: the unit
    // sphere's value of about 1 becomes about 0.5.
    for (size_t v = 0; v < before.size(); ++v)
        EXPECT_NEAR(scaled[v], before[v] / 2, 1e-5);
    EXPECT_EQ(curvatureOf(*sphere, eMeanCurvature), before);  // the mesh itself is unchanged

    // Without normals the result is zero throughout, and it is really written, since curvatureOf
    // starts from another value.
    sphere->deleteNormals();
    for (float value : curvatureOf(*sphere, eMeanCurvature))
        EXPECT_EQ(value, 0.0f);

    // A sliver of no area in the fan of vertex 4 (between two corners that
    // coincide) must not turn its values infinite.
    auto mesh = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0.5f, 0.4f, 0.2f},
                                     {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4});
    // Vertices 1 and 2 coincide, so triangle (1, 2, 4) has a zero cross product, and a cotangent
    // taken in it would divide by zero.
    meshComputeNormals(*mesh);
    for (MeshCurvature kind : {eMeanCurvature, eGaussianCurvature, eMinPrincipalCurvature})
        for (float value : curvatureOf(*mesh, kind))
            EXPECT_TRUE(std::isfinite(value));
}

TEST(MeshCurvature, AgreesWithTheFormulasInNumPy)
{
    if (!meshtest::havePythonModules("numpy"))
        GTEST_SKIP() << "NumPy is not installed";
    auto mesh = curvatureSphere(8, 16, 1.5);
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> bump(0.95f, 1.05f);
    float* p = mesh->getVerticesRaw();
    // Each coordinate is scaled on its own by up to five percent, which makes the triangles
    // irregular while the surface stays closed.
    for (int32_t i = 0; i < 3 * mesh->getNumVertices(); ++i)
        p[i] *= bump(rng);
    meshComputeNormals(*mesh);
    // The copies are taken after the scaling and the normals, so the script works on exactly the
    // data that the C++ side reads.
    std::vector<double> pos(p, p + 3 * mesh->getNumVertices());
    std::vector<double> nrm(mesh->getNormalsRaw(), mesh->getNormalsRaw() + 3 * mesh->getNumVertices());
    std::vector<double> tri(mesh->getTrianglesRaw(), mesh->getTrianglesRaw() + 3 * mesh->getNumTriangles());
    // K sums the cotangent-weighted edges at each vertex, S the corner angles and A the mixed
    // area. A triangle without an obtuse angle adds its Voronoi part; otherwise it adds half its
    // area at the obtuse corner and a quarter at the others, written ar / 4 and ar / 8 because ar
    // is twice the area. Mean curvature is |K| / 4A with the sign of the normal, Gaussian
    // curvature (2 pi - S) / A. The script has no boundary rule, so the mesh must be closed.
    const std::string script = "import numpy as np\n"
                               "P=np.array(" + meshtest::pyList(pos) + ").reshape(-1,3)\n"
                               "N=np.array(" + meshtest::pyList(nrm) + ").reshape(-1,3)\n"
                               "T=np.array(" + meshtest::pyList(tri) + ",dtype=int).reshape(-1,3)\n"
                               "nv=len(P); K=np.zeros((nv,3)); A=np.zeros(nv); S=np.zeros(nv)\n"
                               "for t in T:\n"
                               "  for k in range(3):\n"
                               "    v,p,q=t[k],t[(k+1)%3],t[(k+2)%3]\n"
                               "    def cot(a,b,c):\n"
                               "      u=P[b]-P[a]; w=P[c]-P[a]; return np.dot(u,w)/np.linalg.norm(np.cross(u,w))\n"
                               "    cv,cp,cq=cot(v,p,q),cot(p,q,v),cot(q,v,p)\n"
                               "    K[v]+=cp*(P[v]-P[q])+cq*(P[v]-P[p])\n"
                               "    ep=P[v]-P[p]; eq=P[v]-P[q]\n"
                               "    S[v]+=np.arccos(np.dot(ep,eq)/np.linalg.norm(ep)/np.linalg.norm(eq))\n"
                               "    ar=np.linalg.norm(np.cross(P[q]-P[v],P[p]-P[v]))\n"
                               "    if min(cv,cp,cq)>=0: A[v]+=(cq*np.dot(ep,ep)+cp*np.dot(eq,eq))/8\n"
                               "    elif cv<0: A[v]+=ar/4\n"
                               "    else: A[v]+=ar/8\n"
                               "for v in range(nv):\n"
                               "  h=np.linalg.norm(K[v]); h=h if np.dot(K[v],N[v])>=0 else -h\n"
                               "  print('%.9g %.9g'%(h/(4*A[v]),(2*np.pi-S[v])/A[v]))\n";
    const std::vector<double> ref = meshtest::runPython(script);
    // The script prints two numbers a vertex, mean then Gaussian, so vertex v reads ref[2v] and
    // ref[2v + 1]; a short output must stop the test here.
    ASSERT_EQ(ref.size(), 2 * size_t(mesh->getNumVertices()));
    const std::vector<float> h = curvatureOf(*mesh, eMeanCurvature);
    const std::vector<float> g = curvatureOf(*mesh, eGaussianCurvature);
    for (int32_t v = 0; v < mesh->getNumVertices(); ++v) {
        EXPECT_NEAR(h[size_t(v)], ref[2 * size_t(v)], 1e-4 * (1 + std::fabs(ref[2 * size_t(v)]))) << v;
        EXPECT_NEAR(g[size_t(v)], ref[2 * size_t(v) + 1], 1e-4 * (1 + std::fabs(ref[2 * size_t(v) + 1]))) << v;
    }
}

TEST(MeshCurvature, EightThreadsGiveTheValuesOfOne)
{
    // Boundary corners read the boundary values of other threads' shares.
    auto mesh = krGeomTest::makeGrid(30, 20);
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> bump(-0.3f, 0.3f);
    float* p = mesh->getVerticesRaw();
    for (int32_t i = 0; i < mesh->getNumVertices(); ++i)
        p[3 * i + 2] += bump(rng);
    meshComputeNormals(*mesh);
    // The reference values are gathered before the pool is set up, so this loop has to stay above
    // it.
    std::vector<std::vector<float>> one;
    for (MeshCurvature kind : {eMeanCurvature, eGaussianCurvature, eMinPrincipalCurvature, eMaxPrincipalCurvature})
        one.push_back(curvatureOf(*mesh, kind));
    krThread::Pool pool(8);
    pool.release();
    size_t k = 0;
    // The kinds must come in the same order as in the loop above, because k pairs them by
    // position. The comparison is exact: how the vertices are divided among threads may not change
    // a single bit.
    for (MeshCurvature kind : {eMeanCurvature, eGaussianCurvature, eMinPrincipalCurvature, eMaxPrincipalCurvature})
        EXPECT_EQ(curvatureOf(*mesh, kind), one[k++]) << kind;
}
