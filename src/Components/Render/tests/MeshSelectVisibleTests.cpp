/*
 * Checks that MeshSelectVisible drops connected pieces of a selection that are hidden more than
 * seen, and that it sizes its map from the aspect ratio. A scene turns a list of squares into one
 * mesh, selects everything and builds the adjacency; run() then processes it and lists the
 * triangles still selected. Adjacency decides what forms a piece, so it must match the mesh's
 * current triangles. Square n owns triangles 2n and 2n + 1, which is how the expected lists are
 * read.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshElements.h"
#include "Render/MeshSelectVisible.h"

using namespace krRen;

namespace {

struct SelectSquare {
    float x0, y0, x1, y1, z;
};

// Squares in clip space, each of four shared corners and two
// counter-clockwise triangles; everything selected.
struct SelectScene {
    explicit SelectScene(const std::vector<SelectSquare>& squares)
    {
        std::vector<krGeom::MeshVertex> v;
        std::vector<int32_t> t;
        for (const SelectSquare& s : squares) {
            const int32_t b = int32_t(v.size());
            v.insert(v.end(), {{s.x0, s.y0, s.z}, {s.x1, s.y0, s.z}, {s.x1, s.y1, s.z}, {s.x0, s.y1, s.z}});
            // Both triangles share the diagonal from b to b + 2. The second square starts at b = 4
            // and gives 4, 5, 6 and 4, 6, 7, so it has no vertex in common with the first.
            t.insert(t.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
        mesh = new krGeom::CompactMesh(int32_t(v.size()), v.data());
        mesh->copyTriangles(int32_t(t.size() / 3), t.data());
        mesh->getSelectedTriangles().resize(mesh->getNumTriangles());
        mesh->getSelectedTriangles().setAllBits();
        triangles.resize(mesh->getNumTriangles());
        triangles.setAllBits();
        vertices.resize(mesh->getNumVertices());
        vertices.setAllBits();
        // The triangle adjacency comes first because the vertex adjacency is built from it.
        krGeom::meshAdjTris(*mesh, adjTris);
        krGeom::meshAdjVertices(*mesh, adjTris, adjVertices);
    }

    std::vector<int> run()
    {
        MeshSelectVisible select(krLinear::ProjMatrix(1.0), triangles, vertices, 1.0);
        // The result is read from the triangle bits handed to the constructor, which are narrowed
        // in place. A second run on the same scene would start from the reduced selection.
        select.process(*mesh, adjVertices, krLinear::AffineMatrix(1.0));
        std::vector<int> kept;
        for (int32_t i = 0; i < triangles.size(); ++i)
            if (triangles.isBitSet(i))
                kept.push_back(i);
        return kept;
    }

    kr::Reference<krGeom::CompactMesh> mesh;
    krGeom::BitVector triangles;
    krGeom::BitVector vertices;
    krGeom::MeshAdjTris adjTris;
    krGeom::MeshAdjVertices adjVertices;
};

}  // namespace

TEST(MeshSelectVisible, KeepsOnlyComponentsMoreSeenThanHidden)
{
    struct Case {
        const char* what;
        std::vector<SelectSquare> squares;
        std::vector<int> kept;
    };
    // Smaller z is nearer, so the square at 0.2 covers the smaller one at 0.6 completely. Listing
    // the back square first must only change the numbers kept, from 0, 1 to 2, 3. A square outside
    // the view is seen nowhere, so it is dropped although nothing hides it.
    const Case cases[] = {
        {"one piece", {{-0.5f, -0.5f, 0.5f, 0.5f, 0.3f}}, {0, 1}},
        {"front over back", {{-0.8f, -0.8f, 0.8f, 0.8f, 0.2f}, {-0.5f, -0.5f, 0.5f, 0.5f, 0.6f}}, {0, 1}},
        {"back listed first", {{-0.5f, -0.5f, 0.5f, 0.5f, 0.6f}, {-0.8f, -0.8f, 0.8f, 0.8f, 0.2f}}, {2, 3}},
        {"side by side", {{-0.9f, -0.5f, -0.1f, 0.5f, 0.2f}, {0.1f, -0.5f, 0.9f, 0.5f, 0.6f}}, {0, 1, 2, 3}},
        {"one outside the view", {{-0.5f, -0.5f, 0.5f, 0.5f, 0.2f}, {3.0f, 3.0f, 4.0f, 4.0f, 0.2f}}, {0, 1}},
    };
    for (const Case& c : cases) {
        SelectScene scene(c.squares);
        EXPECT_EQ(scene.run(), c.kept) << c.what;
    }
}

TEST(MeshSelectVisible, ConnectedPieceStaysEvenWhenHidden)
{
    // The back square hides behind the front one, but shares a corner with it
    // through the vertex set, so the two form one piece and nothing changes.
    SelectScene scene({{-0.8f, -0.8f, 0.8f, 0.8f, 0.2f}, {-0.5f, -0.5f, 0.5f, 0.5f, 0.6f}});
    std::vector<int32_t> tris(scene.mesh->getTrianglesRaw(), scene.mesh->getTrianglesRaw() + 12);
    tris[6] = 0;  // the back square's first triangle starts at the front's corner 0
    scene.mesh->copyTriangles(4, tris.data());
    // Changing the triangles leaves both adjacencies out of date, so they are rebuilt in the same
    // order as in the constructor. Triangle 2 is now 0, 5, 6: it touches the front square at 0 and
    // triangle 3 at 6, which joins all four.
    krGeom::meshAdjTris(*scene.mesh, scene.adjTris);
    krGeom::meshAdjVertices(*scene.mesh, scene.adjTris, scene.adjVertices);
    EXPECT_EQ(scene.run(), (std::vector<int>{0, 1, 2, 3}));
}

TEST(MeshSelectVisible, MapSizeFollowsTheAspectRatio)
{
    // Empty selections are enough here, since only the size is read and process() is never called.
    krGeom::BitVector t, v;
    struct Case {
        double aspect;
        int w, h;
    };
    // The longer side is 1024 and the other follows the ratio: 1024 / 2 = 512 high for 2.0, and
    // 1024 * 0.5 = 512 wide for 0.5.
    for (const Case& c : {Case{2.0, 1024, 512}, Case{0.5, 512, 1024}, Case{1.0, 1024, 1024}}) {
        MeshSelectVisible select(krLinear::ProjMatrix(1.0), t, v, c.aspect);
        EXPECT_EQ(select.width(), c.w);
        EXPECT_EQ(select.height(), c.h);
    }
    // An orthographic projection twice as wide as high.
    krLinear::ProjMatrix wide(1.0);
    // An x scale of 0.5 fits x from -2 to 2 into the view while y still spans -1 to 1, which gives
    // a ratio of 2.
    static_cast<double*>(wide)[0] = 0.5;
    // Zero and negative ratios both mean that the ratio is taken from the projection.
    for (double aspect : {-1.0, 0.0}) {
        MeshSelectVisible fromProjection(wide, t, v, aspect);
        EXPECT_EQ(fromProjection.width(), 1024);
        EXPECT_EQ(fromProjection.height(), 512);
    }
}
