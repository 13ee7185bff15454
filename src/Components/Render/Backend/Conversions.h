// The system's geometry in the backend's single-precision types: points,
// planes, boxes and matrices; a camera as a render camera; a mesh as a
// device mesh with vertex and index buffers; and debug dumps of cameras
// and matrices.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Render/Backend/Device.h"
#include "qrvdraw_export.h"

namespace krLinear {
class AffineMatrix;
class Plane;
class Point;
class Point2;
class ProjMatrix;
class Range2d;
class Tuple2;
}  // namespace krLinear

namespace krGeom {
class BoundingBox;
class Camera;
class CompactMesh;
}  // namespace krGeom

namespace krQRV {

struct Vec2f {
    float x = 0, y = 0;
};
struct Vec3f {
    float x = 0, y = 0, z = 0;
};
struct Vec4f {
    float x = 0, y = 0, z = 0, w = 0;
};

// Vertex-format flags of device meshes.
enum VertexFormatFlag : int32_t {
    eFormatPositions = 0x1,
    eFormatNormals = 0x8,
    eFormatColours = 0x400,
    eFormatUVs = 0x10000,
    eFormatSTs = 0x20000,
};

enum PrimitiveType : int32_t { ePointList = 1, eLineList = 2, eLineStrip = 3, eTriangleList = 4 };

// A camera as the device sees it: projection, view and eye-to-world
// matrices, with what the dump prints.
class QRVDRAW_API RenderCamera {
public:
    RenderCamera();
    DevMatrix projection;
    DevMatrix view;
    DevMatrix eyeToWorld;
    bool perspective;
    Vec3f eye, target, direction, up;
    float targetDistance;
    float fieldOfView;  // vertical, radians
    float width, height, aspect;
    float nearClip, farClip;
    bool leftHanded;
};

// A mesh on the device: interleaved vertices in the order of the format
// flags (positions, normals, colours, UVs, STs), 32-bit indices, its
// primitive type and model box.
class QRVDRAW_API SimpleMesh : public kr::ReferenceCount {
public:
    PrimitiveType primitive() const { return m_primitive; }
    int32_t format() const { return m_format; }
    int vertexCount() const { return m_vertexCount; }
    // Floats per vertex.
    int stride() const { return m_stride; }
    const kr::vector<float>& vertices() const { return m_vertices; }
    bool hasIndexBuffer() const { return m_hasIndices; }
    const kr::vector<uint32_t>& indices() const { return m_indices; }
    const Box3& modelBox() const { return m_box; }
    const Device* device() const { return m_device; }

private:
    friend QRVDRAW_API SimpleMesh* createMesh(krGeom::CompactMesh*, DevEffectInstance*, Device*);
    SimpleMesh() = default;
    ~SimpleMesh() override = default;

    PrimitiveType m_primitive = ePointList;
    int32_t m_format = 0;
    int m_vertexCount = 0;
    int m_stride = 0;
    kr::vector<float> m_vertices;
    bool m_hasIndices = false;
    kr::vector<uint32_t> m_indices;
    Box3 m_box;
    const Device* m_device = nullptr;
};

QRVDRAW_API void assign(const krLinear::Tuple2& in, Vec2f& out);
QRVDRAW_API void assign(const krLinear::Point2& in, Vec2f& out);
QRVDRAW_API void assign(const krLinear::Point& in, Vec3f& out);
// (normal, d) with n.p + d = 0 on the plane.
QRVDRAW_API Vec4f convert(const krLinear::Plane& plane);
QRVDRAW_API void assign(const krLinear::Range2d& in, Box3& out);
QRVDRAW_API void assign(const krGeom::BoundingBox& in, Box3& out);
// Row by row, untransposed.
QRVDRAW_API void assign(const krLinear::ProjMatrix& in, DevMatrix& out);
// Widened with the fourth column (0, 0, 0, 1).
QRVDRAW_API void assign(const krLinear::AffineMatrix& in, DevMatrix& out);
QRVDRAW_API void assign(const krGeom::Camera& in, RenderCamera& out);

// A new mesh the caller releases, or null for a null mesh or one without
// vertices. With triangles the effect is ignored; otherwise the effect, when
// given, decides the vertex format.
QRVDRAW_API SimpleMesh* createMesh(krGeom::CompactMesh* mesh, DevEffectInstance* effect, Device* device);

QRVDRAW_API void printCamera(const RenderCamera* camera, const char* name = nullptr);
QRVDRAW_API void printMatrix(const DevMatrix* matrix, const char* name = nullptr);

}  // namespace krQRV
