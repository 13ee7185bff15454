// Silhouette segments of a mesh with vertex normals, from an eye point or a
// viewing direction.
#pragma once

#include <cstdint>
#include <deque>

#include "Base/Linear/LinearFwd.h"
#include "Base/Utility/List.h"
#include "Base/Utility/ReferenceCount.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshCoord.h"
#include "meshsmith_export.h"

namespace krGeom {

class MeshAdjTris;
class MeshSilhouetteImpl;

// Vertex planes come from the normals at construction; positions and
// triangles are read at every compute call. A mesh without vertex normals
// gives no segments. Segments keep the viewer's side on their left when the
// triangle is seen counter-clockwise; they are not chained.
class MESHSMITH_API MeshSilhouette {
public:
    // Vertex values within tolerance of zero count as on the silhouette.
    MeshSilhouette(const CompactMesh& mesh, float tolerance);
    // Shares the state without owning it: it must not outlive other.
    MeshSilhouette(const MeshSilhouette& other);
    MeshSilhouette& operator=(const MeshSilhouette&) = delete;
    virtual ~MeshSilhouette();

    // Triangles lying wholly on the silhouette go to this list instead of
    // giving their three edges; null turns that off.
    void setZeroCrossingTriangleList(kr::list<int32_t>* triangles);
    // Emits an edge lying on the silhouette once for the two triangles that
    // share it; the adjacency must be the mesh's and outlive this object.
    void setAdjacentTrianglesForDuplicateEdgeDetection(const MeshAdjTris& adjacency);

    // A mesh of two-point line strips, one per segment.
    kr::Reference<CompactMesh> computePersp(const krLinear::PointFlt& eye);
    kr::Reference<CompactMesh> computeOrtho(const krLinear::VectorFlt& direction);
    // The segments as start and end coordinates on their triangles; coords
    // is cleared first.
    void computePerspOnMesh(const krLinear::PointFlt& eye, std::deque<MeshCoord>& coords);
    void computeOrthoOnMesh(const krLinear::VectorFlt& direction, std::deque<MeshCoord>& coords);

private:
    MeshSilhouetteImpl* m_impl;
    bool m_owned;
};

}  // namespace krGeom
