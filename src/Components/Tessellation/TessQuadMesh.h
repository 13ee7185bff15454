// Sampled surfaces into indexed triangle meshes: the vertex workspace of
// the surface meshers, the collector that numbers a quadtree's samples, the
// mesher of an untrimmed surface's quadtree and the mesher of a grid.
#pragma once

#include <functional>

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "facetor_export.h"

namespace krGeom {
class CompactMesh;
}
namespace krNUX {
class nuxCompactSurface;
}

namespace krTess {

class SurfaceQuad;
class SurfaceQuadAllocator;
class SurfaceSample;

struct FACETOR_API compactMeshWorkSpace {
    void init();
    // Vertices with their UVs and normals, and the triangles, into mesh.
    void toCompactMesh(krGeom::CompactMesh& mesh) const;
    // The surface's point and normal at a parameter pair.
    using SurfacePoint = std::function<void(const krLinear::Point2&, krLinear::Point&, krLinear::Vector&)>;
    // Whether the edge between two vertices must keep its points.
    using HeldEdge = std::function<bool(int, int)>;
    // Splits triangles until the middles of their edges and their centres
    // lie within `deviation` of the surface (a held edge is never split);
    // new vertices come from `at`. Returns the number of vertices added.
    int refineToDeviation(double deviation, const krNUX::nuxCompactSurface& surface, const SurfacePoint& at,
                          const HeldEdge& held);

    kr::vector<krLinear::Point> points;
    kr::vector<krLinear::Point2> uvs;
    kr::vector<krLinear::Vector> normals;
    kr::vector<int> triangles;
};

// Numbers and loads the unvisited samples of a tree: those not classified
// yet, or those inside the face.
class FACETOR_API TessQuadTreeSampleCollector {
public:
    explicit TessQuadTreeSampleCollector(bool collectUnclassified) : m_collectUnclassified(collectUnclassified) {}
    virtual ~TessQuadTreeSampleCollector();

    int collectSamples(SurfaceQuad* root, compactMeshWorkSpace& ws, int& next);

protected:
    void getSamples(SurfaceQuad* q, compactMeshWorkSpace& ws, int& next, int& count);
    void addSample(SurfaceSample* s, compactMeshWorkSpace& ws, int& next, int& count);

private:
    bool m_collectUnclassified;
};

// True when at least one triangle was made; the mesh is untouched otherwise.
// A positive deviation refines the triangles to it (refineToDeviation).
FACETOR_API bool buildSurfaceMesh(const krNUX::nuxCompactSurface& surface, SurfaceQuad* root,
                                  SurfaceQuadAllocator* alloc, krGeom::CompactMesh* mesh, double deviation = 0.0);
// Samples in row order (index j * nu + i). False for a null mesh, a mesh
// that already has vertices, or a sample count that is not nu * nv.
FACETOR_API bool buildGridMesh(const krNUX::nuxCompactSurface& surface, const kr::vector<SurfaceSample>& samples,
                               const kr::vector<double>& uParams, const kr::vector<double>& vParams, bool strips,
                               krGeom::CompactMesh* mesh);
// Adds triangle strips of at most 16 vertices over the mesh's triangles
// (the triangles stay); false for a null mesh.
FACETOR_API bool stripMesh(krGeom::CompactMesh* mesh);

}  // namespace krTess
