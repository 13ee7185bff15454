// What of a mesh or polyline lies inside the view volume of a projection:
// region codes of clip-space vertices, quick tests of point sets and boxes,
// the line-segment classifier, the triangle clipper with back-face culling
// and texture coordinates, and the homogeneous polygon clipper.
//
// The view volume is -w <= x, y, z <= w in clip space; points go there as
// row vectors times a single-precision projective matrix. Nothing is divided
// by w: callbacks receive homogeneous points.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Linear/ProjMatrix.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshElements.h"
#include "GeometryDefinitions/PointMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

enum IntersectionResult : int32_t {
    kIntersectNone = 0,       // nothing inside (the polygon is emptied)
    kIntersectPartial = 1,    // clipped
    kIntersectContained = 2,  // wholly inside, unchanged
};

// 16 components: 0-3 x, y, z, w; 7 and 8 the texture coordinates u, v.
struct ClipVert {
    double c[16];
};

struct MESHSMITH_API ClipPolygon {
    static constexpr int kCapacity = 10;
    int32_t count = 0;
    int32_t mask = 15;  // bit k: component k is interpolated when clipping
    ClipVert v[kCapacity];
};

struct MESHSMITH_API ClipBox {
    double xmin = -1, xmax = 1, ymin = -1, ymax = 1, zmin = -1, zmax = 1;
};

struct MESHSMITH_API Segment {
    Segment() = default;
    Segment(const float* a, const float* b) : start(a), end(b) {}
    Segment(const double* a, const double* b) : start(a), end(b) {}
    krLinear::PointFlt start, end;
};

// Clips against the box's six planes in turn. A polygon of more than four
// vertices that needs clipping could outgrow its room and is refused: the
// result is kIntersectNone and the polygon stays as it was.
MESHSMITH_API IntersectionResult clipTriangle(ClipPolygon& polygon, const ClipBox& box);

// Whether any part of the box may be visible: false when all corners lie
// outside one common plane (an invalid box is never visible).
MESHSMITH_API bool bboxClipTest(const BoundingBox& box, const krLinear::ProjMatrixFlt& m);
// With x and y bounded by the range (times w) instead of -w and w.
MESHSMITH_API bool bboxClipTest(const BoundingBox& box, const krLinear::ProjMatrixFlt& m, const krLinear::Range2d& range);

namespace Clip {

// Region code bits: x < -w 1, x > w 2, y < -w 4, y > w 8, z < -w 16, z > w 32.
struct Vertex {
    float x, y, z, w;
    int32_t code;
};

enum Result : int32_t {
    kClipOutside = 0,     // nothing, or everything outside one plane
    kClipStraddling = 1,  // nothing inside, but not all beyond one plane
    kClipInside = 2,      // some vertex inside
};

MESHSMITH_API Result clipVertices(const float* xyz, int count, const krLinear::ProjMatrixFlt& m);
MESHSMITH_API Result clipVertices(const PointMesh& mesh, const krLinear::ProjMatrixFlt& m);
MESHSMITH_API bool evaluatePoint(const float* xyz, const krLinear::ProjMatrixFlt& m);
MESHSMITH_API Result projectVertices(const float* xyz, int count, const krLinear::ProjMatrixFlt& m,
                                     kr::vector<Vertex>& out, bool stopAtInside);
MESHSMITH_API Result projectVertices(const PointMesh& mesh, const krLinear::ProjMatrixFlt& m,
                                     kr::vector<Vertex>& out, bool stopAtInside);

// Which segments of strips, segment lists and triangle edges meet the view
// volume; with a callback each of them is reported with its own endpoints.
class MESHSMITH_API LineAlgorithm {
public:
    using LineFunc = bool (*)(void* data, const krLinear::HPoint& a, const krLinear::HPoint& b);

    void setLineFunc(LineFunc func, void* data);
    // The segment being reported (the index of its first point in a strip).
    int getLineSegmentNum() const { return m_segment; }

    bool evaluateStrip(const float* xyz, int count, const krLinear::ProjMatrixFlt& m);
    bool evaluateSegments(const float* xyz, int count, const krLinear::ProjMatrixFlt& m);
    bool evaluateMesh(const CompactMesh& mesh, const krLinear::ProjMatrixFlt& m);

private:
    bool testSegment(const Vertex& p, const Vertex& q);
    template <class Pairs>
    bool run(const float* xyz, int count, const krLinear::ProjMatrixFlt& m, Pairs pairs);

    kr::vector<Vertex> m_vertices;
    LineFunc m_func = nullptr;
    void* m_data = nullptr;
    int m_segment = -1;
};

// The visible pieces of a mesh's triangles, as fans of clip-space triangles.
class MESHSMITH_API TriangleAlgorithm {
public:
    // Returning false stops all further reporting.
    using TriangleFunc = bool (*)(void* data, const krLinear::HPoint& a, const krLinear::HPoint& b,
                                  const krLinear::HPoint& c);

    void setTriangleFunc(TriangleFunc func, void* data)
    {
        m_func = func;
        m_data = data;
    }
    void setSelectedTrianglesOnly(bool on) { m_selectedOnly = on; }
    void setCullFaces(bool cullFront, bool cullBack)
    {
        m_cullFront = cullFront;
        m_cullBack = cullBack;
    }
    void setClockwiseFront(bool on) { m_clockwiseFront = on; }

    int getTriangleNum() const { return m_triangle; }
    bool isFrontFacing() const { return m_frontFacing; }
    void getUVs(MeshUV& a, MeshUV& b, MeshUV& c) const
    {
        a = m_uvs[0];
        b = m_uvs[1];
        c = m_uvs[2];
    }

    bool evaluateMesh(const CompactMesh& mesh, const krLinear::ProjMatrixFlt& m);

private:
    bool culled(const Vertex& a, const Vertex& b, const Vertex& c);
    bool evaluateTriangle(const int32_t* t);

    kr::vector<Vertex> m_vertices;
    TriangleFunc m_func = nullptr;
    void* m_data = nullptr;
    int32_t m_mask = 0;
    const MeshUV* m_meshUVs = nullptr;
    MeshUV m_uvs[3] = {};
    int m_triangle = 0;
    bool m_selectedOnly = false;
    bool m_clockwiseFront = false;
    bool m_cullFront = false;
    bool m_cullBack = false;
    bool m_frontFacing = false;
    bool m_continue = true;
};

}  // namespace Clip
}  // namespace krGeom
