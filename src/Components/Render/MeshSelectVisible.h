// Narrows a triangle selection to the connected pieces visible from a view:
// each piece is rendered into a software depth map, and a piece stays when
// more of its samples are in front than behind other pieces.
#pragma once

#include <cstdint>

#include "Base/Linear/Matrix.h"
#include "Base/Linear/ProjMatrix.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/BitVector.h"
#include "Render/DepthMap.h"
#include "drawplane_export.h"

namespace krGeom {
class CompactMesh;
class MeshAdjVertices;
}  // namespace krGeom

namespace krRen {

class DRAWPLANE_API MeshSelectVisible {
public:
    // An aspect ratio of 0 or less is taken from the projection; the map has
    // 1024 samples on its longer side. Throws std::invalid_argument when no
    // usable ratio results.
    MeshSelectVisible(const krLinear::ProjMatrix& viewProjection, krGeom::BitVector& triangles,
                      krGeom::BitVector& vertices, double aspectRatio);
    MeshSelectVisible(const MeshSelectVisible&) = delete;
    MeshSelectVisible& operator=(const MeshSelectVisible&) = delete;
    ~MeshSelectVisible();

    // The mesh's selected triangles are the ones rasterised; keep them the
    // same as the triangle set.
    void process(const krGeom::CompactMesh& mesh, const krGeom::MeshAdjVertices& adjacency,
                 const krLinear::AffineMatrix& transform);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int numComponents() const { return m_numComponents; }
    const float* depthMap() const { return m_depthMap->buffer(); }

private:
    void buildComponentMap(const krGeom::CompactMesh& mesh, const krGeom::MeshAdjVertices& adjacency);
    void initializeBuffers();
    void selectByComponent(int32_t numTriangles);
    void cleanup();
    static void buildMap(void* data, int col, int row, float depth, const DepthMap::SampleTriInfo* info);
    static void calcVisibility(void* data, int col, int row, float depth, const DepthMap::SampleTriInfo* info);
    int32_t componentOf(const DepthMap::SampleTriInfo* info) const;

    krLinear::ProjMatrix m_projection;
    DepthMap* m_depthMap;
    int32_t m_width;
    int32_t m_height;
    int32_t* m_vertexComponents;
    int32_t* m_triangleComponents;
    int32_t m_numTriangleComponents;
    int32_t* m_sampleComponents;
    kr::vector<int> m_visible;
    kr::vector<int> m_hidden;
    int32_t m_numComponents;
    krGeom::BitVector& m_triangles;
    krGeom::BitVector& m_vertices;
    krGeom::BitVector m_result;
};

}  // namespace krRen
