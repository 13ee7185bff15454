// The adjacency tables and boundary loops against OpenMesh's neighbour
// circulators and CGAL's boundary cycles on generated manifold meshes, and
// closest points against CGAL's AABB tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryAlgorithms/MeshCore/MeshClosestPoint.h"
#include "GeometryAlgorithms/MeshCore/MeshBoundary.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

#if KR_HAVE_OPENMESH
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#endif
#if KR_HAVE_CGAL
#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#endif

using namespace krGeom;

namespace {

// Grids, closed and open, the open ones with separate square holes.
std::vector<std::unique_ptr<CompactMesh>> peerMeshes()
{
    std::vector<std::unique_ptr<CompactMesh>> out;
    out.push_back(krGeomTest::makeGrid(9, 7, true));
    out.push_back(krGeomTest::makeGrid(12, 5));
    auto holes = krGeomTest::makeGrid(16, 16);
    std::vector<int32_t> kept;
    const int32_t* t = holes->getTrianglesRaw();
    for (int32_t i = 0; i < holes->getNumTriangles(); ++i) {
        // makeGrid emits two triangles a square, row by row, so i / 2 numbers the square:
        // triangles 34 and 35 belong to square 17, at x = 1 and y = 1, and are dropped.
        const int32_t square = i / 2, x = square % 16, y = square / 16;
        // Two full squares stand between neighbouring holes, so no two of them share a vertex and
        // the mesh stays manifold. With x and y taken from 1, 4, 7, 10 and 13 there are 25 holes
        // clear of the outer border, which gives 26 boundary loops and keeps 462 of the 512
        // triangles.
        if (!(x % 3 == 1 && y % 3 == 1))
            kept.insert(kept.end(), t + 3 * i, t + 3 * i + 3);
    }
    // The kept indices were gathered in a separate vector because t points at the mesh's own
    // triangles, which this call replaces.
    holes->copyTriangles(int32_t(kept.size() / 3), kept.data());
    out.push_back(std::move(holes));
    return out;
}

// A loop rotated to start at its smallest vertex.
std::vector<int32_t> canonicalLoop(std::vector<int32_t> loop)
{
    // A loop has no natural first vertex, so two equal loops may be listed from different starts.
    // Rotation turns {7, 3, 9, 5} into {3, 9, 5, 7} and keeps the direction, so a loop that runs
    // the wrong way round still compares unequal.
    std::rotate(loop.begin(), std::min_element(loop.begin(), loop.end()), loop.end());
    return loop;
}

}  // namespace

#if KR_HAVE_OPENMESH
TEST(MeshCorePeers, NeighbourSetsMatchOpenMesh)
{
    using PeerMesh = OpenMesh::TriMesh_ArrayKernelT<>;
    for (const auto& mesh : peerMeshes()) {
        PeerMesh peer;
        std::vector<PeerMesh::VertexHandle> vh;
        const float* p = mesh->getVerticesRaw();
        // Vertices go in by ascending index, so a peer handle's idx() equals our vertex number and
        // the results can be compared without a lookup table.
        for (int32_t v = 0; v < mesh->getNumVertices(); ++v)
            vh.push_back(peer.add_vertex(PeerMesh::Point(p[3 * v], p[3 * v + 1], p[3 * v + 2])));
        const int32_t* t = mesh->getTrianglesRaw();
        // Each face has to be accepted: a refused one would shift the numbers of those after it,
        // and expectedFaces below relies on face i being triangle i.
        for (int32_t i = 0; i < mesh->getNumTriangles(); ++i)
            ASSERT_TRUE(peer.add_face(vh[t[3 * i]], vh[t[3 * i + 1]], vh[t[3 * i + 2]]).is_valid());

        MeshAdjTris tris;
        MeshAdjVertices verts;
        // The vertex table is derived from the triangle table, so this order of the two calls is
        // fixed.
        meshAdjTris(*mesh, tris);
        meshAdjVertices(*mesh, tris, verts);
        for (int32_t v = 0; v < mesh->getNumVertices(); ++v) {
            // Sets compare membership alone, because the two sides may start at different
            // neighbours or turn in different directions around the vertex.
            std::set<int32_t> expected, expectedFaces;
            for (auto it = peer.cvv_iter(vh[v]); it.is_valid(); ++it)
                expected.insert(it->idx());
            for (auto it = peer.cvf_iter(vh[v]); it.is_valid(); ++it)
                expectedFaces.insert(it->idx());
            const std::set<int32_t> got(verts.vertexIndices(v), verts.vertexIndices(v) + verts.numVertices(v));
            const std::set<int32_t> gotFaces(tris.triIndices(v), tris.triIndices(v) + tris.numTris(v));
            EXPECT_EQ(got, expected) << v;
            EXPECT_EQ(gotFaces, expectedFaces) << v;
        }
    }
}
#endif

#if KR_HAVE_CGAL
TEST(MeshCorePeers, BoundaryLoopsMatchCgal)
{
    using Kernel = CGAL::Simple_cartesian<double>;
    using PeerMesh = CGAL::Surface_mesh<Kernel::Point_3>;
    for (const auto& mesh : peerMeshes()) {
        PeerMesh peer;
        std::vector<PeerMesh::Vertex_index> vi;
        const float* p = mesh->getVerticesRaw();
        for (int32_t v = 0; v < mesh->getNumVertices(); ++v)
            vi.push_back(peer.add_vertex(Kernel::Point_3(p[3 * v], p[3 * v + 1], p[3 * v + 2])));
        const int32_t* t = mesh->getTrianglesRaw();
        // A refused face would leave an extra hole in the peer mesh and so a boundary that ours
        // does not have.
        for (int32_t i = 0; i < mesh->getNumTriangles(); ++i)
            ASSERT_NE(peer.add_face(vi[t[3 * i]], vi[t[3 * i + 1]], vi[t[3 * i + 2]]), PeerMesh::null_face());
        std::vector<PeerMesh::Halfedge_index> cycles;
        // This yields one border half-edge for each cycle, so cycles.size() is the number of
        // loops; the closed grid gives none.
        CGAL::Polygon_mesh_processing::extract_boundary_cycles(peer, std::back_inserter(cycles));
        std::set<std::vector<int32_t>> expected;
        for (PeerMesh::Halfedge_index h : cycles) {
            // Border half-edges run against the faces; the loops run with them.
            std::vector<int32_t> loop;
            // The next half-edge of a border half-edge is again on the border, so the walk stays
            // on this cycle and comes back to h. The do-while form is needed because e equals h at
            // the start.
            PeerMesh::Halfedge_index e = h;
            do {
                loop.push_back(int32_t(peer.target(e)));
                e = peer.next(e);
            } while (e != h);
            // Reversal has to come before canonicalLoop, which changes only the starting vertex
            // and never the direction.
            std::reverse(loop.begin(), loop.end());
            expected.insert(canonicalLoop(loop));
        }

        MeshAdjTris tris;
        MeshAdjVertices verts;
        meshAdjTris(*mesh, tris);
        meshAdjVertices(*mesh, tris, verts);
        MeshBoundaries b;
        meshComputeBoundary(*mesh, tris, verts, b);
        std::set<std::vector<int32_t>> got;
        for (int32_t i = 0; i < b.size(); ++i)
            got.insert(canonicalLoop(std::vector<int32_t>(b.getStart(i), b.getEnd(i))));
        EXPECT_EQ(got, expected);
        // The sets would merge a loop that was reported twice, so the plain counts are compared as
        // well.
        EXPECT_EQ(size_t(b.size()), cycles.size());
    }
}
#endif

#if KR_HAVE_CGAL
TEST(MeshCorePeers, ClosestPointsMatchCgalAabbTree)
{
    using Kernel = CGAL::Simple_cartesian<double>;
    using Surface = CGAL::Surface_mesh<Kernel::Point_3>;
    using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, CGAL::AABB_face_graph_triangle_primitive<Surface>>>;
    for (auto& mesh : peerMeshes()) {
        // Bumps make the surface curved so that leaves hold slanted pieces.
        float* v = mesh->getVerticesRaw();
        // The seed is set anew for each mesh, so the bumps and query points of one mesh do not
        // depend on the meshes handled before it.
        std::mt19937 rng(29);
        std::uniform_real_distribution<float> bump(-0.4f, 0.4f);
        for (int32_t i = 0; i < mesh->getNumVertices(); ++i)
            v[3 * i + 2] += bump(rng);
        Surface peer;
        std::vector<Surface::Vertex_index> vi;
        for (int32_t i = 0; i < mesh->getNumVertices(); ++i)
            vi.push_back(peer.add_vertex(Kernel::Point_3(v[3 * i], v[3 * i + 1], v[3 * i + 2])));
        const int32_t* t = mesh->getTrianglesRaw();
        for (int32_t i = 0; i < mesh->getNumTriangles(); ++i)
            peer.add_face(vi[size_t(t[3 * i])], vi[size_t(t[3 * i + 1])], vi[size_t(t[3 * i + 2])]);
        // The tree refers to the peer surface instead of copying it, so the surface must be
        // complete by now and must outlive the tree.
        Tree tree(faces(peer).first, faces(peer).second, peer);
        tree.accelerate_distance_queries();

        // The cache is created only after the bumps, so the octree it builds belongs to the moved
        // vertices.
        SimpleMeshCache cache;
        MeshClosestPoint query(*mesh, *cache.getOctree(*mesh, -1), *cache.getOctreeTris(*mesh));
        // The near range reaches one unit past the 16 x 16 grid on each side, so some near queries
        // have their closest point on the border. The far range exercises queries well outside the
        // mesh's bounds.
        std::uniform_real_distribution<double> nearCoord(-1.0, 17.0), farCoord(-200.0, 200.0);
        for (int i = 0; i < 400; ++i) {
            const bool far = i % 2 == 1;
            const krLinear::Point p = far ? krLinear::Point(farCoord(rng), farCoord(rng), farCoord(rng))
                                          : krLinear::Point(nearCoord(rng), nearCoord(rng), 2.0 * bump(rng));
            const Kernel::Point_3 q(p[0], p[1], p[2]);
            const double exact = std::sqrt(CGAL::squared_distance(q, tree.closest_point(q)));
            MeshCoord coord;
            // The tolerance grows with the distance: 1e-9 near the surface, about 2e-7 at a
            // distance of 200.
            EXPECT_NEAR(query.compute(p, &coord), exact, 1e-9 * (1.0 + exact)) << i;
            // The returned coordinate is checked by its distance and not by its position, since a
            // query point can have several closest points.
            EXPECT_NEAR(krLinear::distance(p, coord.evaluate(mesh->getVerticesRaw(), mesh->getTrianglesRaw())), exact,
                        1e-9 * (1.0 + exact));
            // The free function must give the same distance from the octree and the
            // vertex-to-triangle table, without the triangle lists that the query object was
            // given.
            EXPECT_NEAR(meshClosestPoint(*mesh, *cache.getOctree(*mesh, -1), *cache.getAdjTris(*mesh), p, nullptr),
                        exact, 1e-9 * (1.0 + exact))
                << i;
        }
    }
}
#endif
