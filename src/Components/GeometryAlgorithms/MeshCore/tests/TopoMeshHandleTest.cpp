// The cut keeps half-edge handles across edge and face splits, vertex
// splits, flips and vertex deletions: every handle whose record an edit does
// not delete must stay in the mesh's lists.
#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>
#include <vector>

#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryDefinitions/TopoMesh.h"

using namespace krGeom;

namespace {

struct HeldHandles {
    explicit HeldHandles(const TopoMesh& mesh)
    {
        for (TopoMeshVertex v = mesh.firstVertex(); v; v = v.nextInMesh())
            vertices.insert(v.data());
        for (TopoMeshEdge e = mesh.firstEdge(); e; e = e.nextInMesh())
            edges.insert(e.data());
        for (TopoMeshFace f = mesh.firstFace(); f; f = f.nextInMesh())
            faces.insert(f.data());
    }
    // Every held handle is still listed by the mesh.
    bool allLive(const TopoMesh& mesh) const
    {
        const HeldHandles live(mesh);
        for (auto* v : vertices)
            if (!live.vertices.count(v))
                return false;
        for (auto* e : edges)
            if (!live.edges.count(e))
                return false;
        for (auto* f : faces)
            if (!live.faces.count(f))
                return false;
        return true;
    }
    std::unordered_set<TopoMeshVertexData*> vertices;
    std::unordered_set<TopoMeshEdgeData*> edges;
    std::unordered_set<TopoMeshFaceData*> faces;
};

TopoMeshVertex handleVertexAt(const TopoMesh& mesh, double x, double y)
{
    for (TopoMeshVertex v = mesh.firstVertex(); v; v = v.nextInMesh())
        if (v.point() == krLinear::Point(x, y, 0))
            return v;
    return TopoMeshVertex();
}

}  // namespace

TEST(TopoMeshHandles, EditsKeepEverySurvivingHandle)
{
    krGeomTest::TopoGrid g;
    TopoMesh& m = g.mesh;
    auto at = [&m](double x, double y) { return handleVertexAt(m, x, y); };
    struct Step {
        const char* name;
        std::function<void()> edit;
    };
    const Step steps[] = {
        {"subdivide edge", [&] { m.subdivideEdge(TopoMesh::findEdge(at(1, 1), at(2, 1)), krLinear::Point(1.5, 1, 0)); }},
        {"subdivide face at a point",
         [&] { m.subdivideFace(TopoMesh::findEdge(at(2, 2), at(3, 2)).face(), krLinear::Point(2.7, 2.2, 0)); }},
        {"subdivide face between corners",
         [&] {
             // The face below (1,1)-(1.5,1)-(2,1) is a quad after the first
             // step.
             const TopoMeshEdge e = TopoMesh::findEdge(at(1.5, 1), at(1, 1));
             m.subdivideFace(e.face(), at(1.5, 1), e.next().next().firstVertex());
         }},
        {"subdivide face along points",
         [&] {
             const TopoMeshEdge e = TopoMesh::findEdge(at(3, 3), at(4, 3));
             kr::vector<krLinear::Point> pts{krLinear::Point(3.6, 3.3, 0), krLinear::Point(3.8, 3.6, 0)};
             m.subdivideFace(e.face(), at(3, 3), at(4, 4), pts);
         }},
        {"swap", [&] { m.swapEdge(TopoMesh::findEdge(at(1, 2), at(2, 3))); }},
        {"split vertex at the boundary", [&] { m.splitVertex(at(0, 2), TopoMesh::findEdge(at(0, 2), at(1, 2))); }},
        // Both ends on the boundary, as the cut splits edges: the corner
        // triangle comes off.
        {"split edge", [&] { m.splitEdge(TopoMesh::findEdge(at(3, 0), at(4, 1))); }},
    };
    for (const Step& s : steps) {
        const HeldHandles held(m);
        s.edit();
        const char* fault = m.validate();
        EXPECT_EQ(fault, nullptr) << s.name << ": " << (fault ? fault : "");
        EXPECT_TRUE(held.allLive(m)) << s.name;
    }
    // Deleting an inner vertex takes its fan's faces and half-edges; the
    // rest stays.
    HeldHandles held(m);
    const TopoMeshVertex v = at(2, 2);
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next()) {
        const TopoMeshEdge first = it.edge();
        held.faces.erase(first.face().data());
        TopoMeshEdge e = first;
        do {
            held.edges.erase(e.data());
            e = e.next();
        } while (e != first);
    }
    held.vertices.erase(v.data());
    m.deleteVertex(v);
    EXPECT_EQ(m.validate(), nullptr);
    EXPECT_TRUE(held.allLive(m));
}
