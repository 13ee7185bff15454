// Mass properties against closed-form boxes and CGAL's volume and area on a
// jittered closed surface; connected pieces of compact and half-edge meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshComponents.h"
#include "GeometryAlgorithms/MeshCore/MeshMass.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

#if KR_HAVE_CGAL
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#endif

using namespace krGeom;

namespace {

// A box from lo to hi of twelve triangles wound outward, or inward.
kr::Reference<CompactMesh> massTestBox(const double lo[3], const double hi[3], bool inward = false)
{
    // Bits 0, 1 and 2 of the corner number choose hi or lo for x, y and z: corner 5 is (hi, lo,
    // hi). Coordinates are narrowed to float, so the tight tolerances below rely on box limits
    // that a float holds exactly.
    std::vector<float> pos;
    for (int i = 0; i < 8; ++i)
        pos.insert(pos.end(), {float((i & 1) ? hi[0] : lo[0]), float((i & 2) ? hi[1] : lo[1]),
                               float((i & 4) ? hi[2] : lo[2])});
    std::vector<int32_t> tris = {0, 2, 3, 0, 3, 1,  // z = lo, normal -z
                                 4, 5, 7, 4, 7, 6,  // z = hi
                                 0, 1, 5, 0, 5, 4,  // y = lo
                                 2, 6, 7, 2, 7, 3,  // y = hi
                                 0, 4, 6, 0, 6, 2,  // x = lo
                                 1, 3, 7, 1, 7, 5};  // x = hi
    // Swapping two corners turns each triangle's normal round. Volume and moments then change
    // sign, while the area does not.
    if (inward)
        for (size_t t = 0; t < tris.size(); t += 3)
            std::swap(tris[t + 1], tris[t + 2]);
    // release() hands the mesh from the unique_ptr to the counted reference, so there is one owner
    // at a time.
    return kr::Reference<CompactMesh>(krGeomTest::makeMesh(pos, tris).release());
}

MeshMassCalculator massTestCalculator(std::initializer_list<kr::Reference<CompactMesh>> meshes)
{
    MeshMassCalculator calc;
    for (const auto& m : meshes)
        calc.push_back(m);
    return calc;
}

}  // namespace

TEST(MeshMass, BoxesMatchClosedFormsOnEveryAxis)
{
    struct Case {
        double lo[3], hi[3];
    };
    const Case cases[] = {{{0, 0, 0}, {1, 1, 1}}, {{1, 0, -1}, {3, 2, 0}}, {{-2.5, 4, 0.5}, {-1, 4.25, 3}}};
    for (const Case& c : cases) {
        for (bool inward : {false, true}) {
            // Signed integrals follow the winding; an inward box has negative volume and moments.
            const double sign = inward ? -1.0 : 1.0;
            const MeshMassCalculator calc = massTestCalculator({massTestBox(c.lo, c.hi, inward)});
            double d[3], first[3], second[3];
            for (int k = 0; k < 3; ++k) {
                d[k] = c.hi[k] - c.lo[k];
            }
            const double vol = d[0] * d[1] * d[2];
            for (int k = 0; k < 3; ++k) {
                // The integral of x over a box is its volume times the middle of its x range, and
                // that of x squared is the cross-section times (hi^3 - lo^3) / 3. For the second
                // box, volume 4 and x from 1 to 3 give 4 * 2 = 8 and 2 * 26 / 3 = 17.33.
                first[k] = vol * 0.5 * (c.lo[k] + c.hi[k]);
                second[k] = vol / d[k] * (std::pow(c.hi[k], 3) - std::pow(c.lo[k], 3)) / 3.0;
            }
            const double area = 2.0 * (d[0] * d[1] + d[1] * d[2] + d[0] * d[2]);
            // Area is compared without the sign and with a looser, relative tolerance than the
            // volume.
            EXPECT_NEAR(calc.calculateArea(), area, 1e-5 * area);
            EXPECT_NEAR(calc.calculateVolume(), sign * vol, 1e-9);
            // The axis picks the direction of the surface flux used for the integral, not the
            // component returned. Each choice has to give the same three moments.
            for (int axis = 0; axis < 3; ++axis) {
                SCOPED_TRACE(axis);
                double m[3], s[3];
                calc.calculateFirstMom(m[0], m[1], m[2], MeshMassCalculator::Axis(axis));
                calc.calculateSecondMom(s[0], s[1], s[2], MeshMassCalculator::Axis(axis));
                for (int k = 0; k < 3; ++k) {
                    // The added 1 keeps the allowed error from shrinking towards zero for small
                    // moments.
                    EXPECT_NEAR(m[k], sign * first[k], 1e-9 * (1 + std::fabs(first[k])));
                    EXPECT_NEAR(s[k], sign * second[k], 1e-9 * (1 + std::fabs(second[k])));
                }
            }
        }
    }
}

TEST(MeshMass, UnknownAxisAndNoMeshesGiveZeros)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    const MeshMassCalculator cube = massTestCalculator({massTestBox(lo, hi)});
    double a = 7, b = 7, c = 7;
    // Axis values outside the three known ones are cast in on purpose. The outputs start at 7, so
    // a call that left them untouched would give a sum of 21.
    cube.calculateFirstMom(a, b, c, MeshMassCalculator::Axis(3));
    EXPECT_EQ(a + b + c, 0.0);
    a = b = c = 7;
    cube.calculateSecondMom(a, b, c, MeshMassCalculator::Axis(-1));
    EXPECT_EQ(a + b + c, 0.0);

    const MeshMassCalculator none;
    EXPECT_EQ(none.calculateArea(), 0.0);
    EXPECT_EQ(none.calculateVolume(), 0.0);
    none.calculateFirstMom(a, b, c, MeshMassCalculator::eX);
    EXPECT_EQ(a + b + c, 0.0);
    // With no meshes there is nothing to average and the centroid is NaN. NaN is unequal to
    // itself, so it has to be tested with isnan.
    none.calculateCentroid(a, b, c);
    EXPECT_TRUE(std::isnan(a) && std::isnan(b) && std::isnan(c));
}

TEST(MeshMass, CentroidAveragesMeshesWithEqualWeight)
{
    const double lo1[3] = {0, 0, 0}, hi1[3] = {2, 2, 2};
    const double lo2[3] = {10, 0, 0}, hi2[3] = {10.5, 0.5, 0.5};
    // The cubes have volumes 8 and 0.125, yet x is expected at (1 + 10.25) / 2 = 5.625. Weighting
    // by volume would put it near 1.14.
    const MeshMassCalculator calc = massTestCalculator({massTestBox(lo1, hi1), massTestBox(lo2, hi2)});
    double x, y, z;
    calc.calculateCentroid(x, y, z);
    EXPECT_NEAR(x, (1.0 + 10.25) / 2, 1e-9);
    EXPECT_NEAR(y, (1.0 + 0.25) / 2, 1e-9);
    EXPECT_NEAR(z, (1.0 + 0.25) / 2, 1e-9);
    // Area weights inside one mesh: a big and a small triangle.
    auto tris = krGeomTest::makeMesh({0, 0, 0, 4, 0, 0, 0, 4, 0, 10, 0, 0, 11, 0, 0, 10, 1, 0}, {0, 1, 2, 3, 4, 5});
    // The triangles have areas 8 and 0.5 and centres at x = 4/3 and 31/3, so x = (10.667 + 5.167)
    // / 8.5, about 1.863. The weights are the triangle areas, unlike the equal weights between
    // meshes.
    const MeshMassCalculator one = massTestCalculator({kr::Reference<CompactMesh>(tris.release())});
    one.calculateCentroid(x, y, z);
    EXPECT_NEAR(x, (8.0 * 4.0 / 3.0 + 0.5 * 31.0 / 3.0) / 8.5, 1e-9);
    EXPECT_NEAR(y, (8.0 * 4.0 / 3.0 + 0.5 * 1.0 / 3.0) / 8.5, 1e-9);
    // Three points on one line have no area, so the total weight is zero and the centroid is NaN.
    auto flat = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 1, 2});
    massTestCalculator({kr::Reference<CompactMesh>(flat.release())}).calculateCentroid(x, y, z);
    EXPECT_TRUE(std::isnan(x));
}

TEST(MeshMass, JitteredClosedSurfaceAgreesAcrossAxesAndWithCgal)
{
    auto grid = krGeomTest::makeGrid(9, 7, true);
    // The fixed seed repeats the same surface from run to run.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    float* v = grid->getVerticesRaw();
    // Moving vertices leaves the triangles' connections alone, so the surface stays closed. Index
    // i runs over single floats, and i % 3 == 0 picks x, which is shifted by 5 to take the shape
    // off the origin.
    for (int32_t i = 0; i < 3 * grid->getNumVertices(); ++i)
        v[i] += jitter(rng) + (i % 3 == 0 ? 5.0f : 0.0f);
    // The reference is taken before release() empties grid, which must not be dereferenced after
    // the next line.
    const CompactMesh& g = *grid;
    const MeshMassCalculator calc = massTestCalculator({kr::Reference<CompactMesh>(grid.release())});
    double m[3][3], s[3][3];
    for (int axis = 0; axis < 3; ++axis) {
        calc.calculateFirstMom(m[axis][0], m[axis][1], m[axis][2], MeshMassCalculator::Axis(axis));
        calc.calculateSecondMom(s[axis][0], s[axis][1], s[axis][2], MeshMassCalculator::Axis(axis));
    }
    // Every axis's flux gives the same integrals on a closed surface.
    for (int k = 0; k < 3; ++k) {
        // Axis 0 is the yardstick for the other two. By the divergence theorem the fluxes agree
        // because the surface has no border; an open mesh would not pass.
        for (int axis = 1; axis < 3; ++axis) {
            EXPECT_NEAR(m[axis][k], m[0][k], 1e-9 * (1 + std::fabs(m[0][k])));
            EXPECT_NEAR(s[axis][k], s[0][k], 1e-9 * (1 + std::fabs(s[0][k])));
        }
    }
#if KR_HAVE_CGAL
    using K = CGAL::Simple_cartesian<double>;
    CGAL::Surface_mesh<K::Point_3> sm;
    std::vector<CGAL::Surface_mesh<K::Point_3>::Vertex_index> vi;
    for (int32_t i = 0; i < g.getNumVertices(); ++i)
        vi.push_back(sm.add_vertex(K::Point_3(g.getVerticesRaw()[3 * i], g.getVerticesRaw()[3 * i + 1],
                                              g.getVerticesRaw()[3 * i + 2])));
    for (int32_t t = 0; t < g.getNumTriangles(); ++t) {
        const int32_t* c = g.getTrianglesRaw() + 3 * t;
        // add_face returns the null face when a triangle would make the surface non-manifold.
        // Stopping here avoids comparing against an incomplete surface.
        ASSERT_TRUE(sm.add_face(vi[c[0]], vi[c[1]], vi[c[2]]) != sm.null_face());
    }
    const double vol = CGAL::Polygon_mesh_processing::volume(sm);
    const double area = CGAL::Polygon_mesh_processing::area(sm);
    EXPECT_NEAR(calc.calculateVolume(), vol, 1e-9 * std::fabs(vol));
    EXPECT_NEAR(calc.calculateArea(), area, 1e-5 * area);
#endif
}

TEST(MeshComponents, CompactPiecesShareVerticesInLowestTriangleOrder)
{
    struct Case {
        int32_t vertices;
        std::vector<int32_t> tris;
        int count;
        std::vector<int> labels;
    };
    // Pieces are numbered by their lowest triangle, not their lowest vertex: in the second case
    // triangle 0 uses vertices 3 to 5, so these get label 0. Vertices without a triangle get -1.
    const Case cases[] = {
        {3, {}, 0, {-1, -1, -1}},
        {6, {3, 4, 5, 0, 1, 2}, 2, {1, 1, 1, 0, 0, 0}},
        {5, {0, 1, 2, 0, 3, 4}, 1, {0, 0, 0, 0, 0}},  // one shared vertex joins
        {7, {0, 1, 2, 4, 5, 6, 2, 3, 4}, 1, {0, 0, 0, 0, 0, 0, 0}},  // joined by a later triangle
        {8, {0, 1, 2, 5, 6, 7, 3, 4, 5}, 2, {0, 0, 0, 1, 1, 1, 1, 1}},
        {4, {0, 1, 2}, 1, {0, 0, 0, -1}},  // unused vertex
    };
    for (const Case& c : cases) {
        auto mesh = krGeomTest::makeTopology(c.vertices, c.tris);
        MeshAdjTris adj;
        meshAdjTris(*mesh, adj);
        Array<int> labels;
        // The array starts with the wrong size and a stray 42, so the call has to resize it to one
        // label per vertex and overwrite what was there.
        labels.resize(1);
        labels[0] = 42;
        EXPECT_EQ(meshComponents(*mesh, adj, &labels), c.count);
        // Labels are optional; the count must not depend on them.
        EXPECT_EQ(meshComponents(*mesh, adj, nullptr), c.count);
        std::vector<int> got(labels.get(), labels.get() + labels.size());
        EXPECT_EQ(got, c.labels);
    }
}

TEST(MeshComponents, HalfEdgePiecesShareEdges)
{
    TopoMesh topo;
    TopoMeshVertex v[7];
    for (int i = 0; i < 7; ++i)
        v[i] = topo.allocVertex(krLinear::Point(double(i), double(i * i % 5), 0.0));
    // Vertices alone make no piece.
    EXPECT_EQ(meshComponents(topo), 0);
    topo.allocTriangle(v[0], v[1], v[2]);
    // A shared vertex does not join pieces here, whereas the compact mesh test above counts such a
    // pair as one.
    topo.allocTriangle(v[0], v[3], v[4]);  // only vertex 0 in common
    EXPECT_EQ(meshComponents(topo), 2);
    // The first triangle runs along this edge from 1 to 2 and this one from 2 to 1, as neighbours
    // with the same orientation do.
    topo.allocTriangle(v[2], v[1], v[5]);  // shares edge 1-2 with the first
    EXPECT_EQ(meshComponents(topo), 2);
    topo.allocTriangle(v[2], v[5], v[6]);
    EXPECT_EQ(meshComponents(topo), 2);
    EXPECT_EQ(topo.validate(), nullptr);

    // A fan closed around one vertex: one piece across its edges.
    TopoMesh fan;
    TopoMeshVertex c = fan.allocVertex(krLinear::Point(0.0, 0.0, 0.0));
    TopoMeshVertex rim[5];
    // Five steps of 1.2 radians make 6.0, just short of a full turn, so the rim points stay in
    // order without overlap.
    for (int i = 0; i < 5; ++i)
        rim[i] = fan.allocVertex(krLinear::Point(std::cos(1.2 * i), std::sin(1.2 * i), 0.0));
    // The modulo makes the last triangle use rim points 4 and 0, which closes the fan.
    for (int i = 0; i < 5; ++i)
        fan.allocTriangle(c, rim[i], rim[(i + 1) % 5]);
    EXPECT_EQ(meshComponents(fan), 1);
}
