// Tessellation results as plain records: curve data (runs of curve points
// with their parameters), face data (triangles, strips, fans and quad
// strips of surface vertices), the flattened compact face data, and the
// conversions between them and compact meshes.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "facetor_export.h"

namespace krGeom {
class CompactMesh;
}

namespace krTess {

struct FACETOR_API CurveVertex {
    CurveVertex() = default;
    CurveVertex(const krLinear::PointFlt& p, double t) : point(p), param(t) {}
    void set(const krLinear::PointFlt& p, double t)
    {
        point = p;
        param = t;
    }

    krLinear::PointFlt point;
    double param;
};

struct FACETOR_API CurveLineStrip {
    kr::vector<CurveVertex> vertices;
};

// Owns its strips. Copies are deep: each copy holds strips of its own.
class FACETOR_API CurveData {
public:
    CurveData() = default;
    CurveData(const CurveData& other);
    CurveData& operator=(const CurveData& other);
    ~CurveData();

    // A new deep copy; the caller owns it.
    CurveData* clone() const;

    kr::vector<CurveLineStrip*> lineStrips;

private:
    void clear();
};

struct FACETOR_API SurfaceVertex {
    SurfaceVertex() = default;
    SurfaceVertex(const krLinear::PointFlt& p, const krLinear::VectorFlt& n, const krLinear::Point2& t)
        : point(p), normal(n), uv(t)
    {
    }
    void set(const krLinear::PointFlt& p, const krLinear::VectorFlt& n, const krLinear::Point2& t)
    {
        point = p;
        normal = n;
        uv = t;
    }

    krLinear::PointFlt point;
    krLinear::VectorFlt normal;
    krLinear::Point2 uv;
};

struct FACETOR_API SurfaceTriangle {
    SurfaceVertex vertices[3];
};

struct FACETOR_API SurfaceTriStrip {
    kr::vector<SurfaceVertex> vertices;
};
struct FACETOR_API SurfaceTriFan {
    kr::vector<SurfaceVertex> vertices;
};
struct FACETOR_API SurfaceQuadStrip {
    kr::vector<SurfaceVertex> vertices;
};

// Owns its strips, fans and quad strips. Copies are deep.
class FACETOR_API FaceData {
public:
    FaceData() = default;
    FaceData(const FaceData& other);
    FaceData& operator=(const FaceData& other);
    ~FaceData();

    kr::vector<SurfaceTriangle> triangles;
    kr::vector<SurfaceTriStrip*> triStrips;
    kr::vector<SurfaceTriFan*> triFans;
    kr::vector<SurfaceQuadStrip*> quadStrips;

private:
    void clear();
    void copyFrom(const FaceData& other);
};

// type: 0 triangle, 1 triangle strip, 2 triangle fan, 3 quadrilateral strip.
struct FACETOR_API SurfaceStripInfo {
    SurfaceStripInfo() = default;
    SurfaceStripInfo(int32_t t, int32_t f, int32_t c) : type(t), first(f), count(c) {}

    int32_t type;
    int32_t first;
    int32_t count;
};

struct FACETOR_API CompactFaceData {
    // Both expect the vertex arrays to be sized already.
    void set(int i, const SurfaceVertex& v);
    void get(int i, SurfaceVertex& v) const;

    kr::vector<SurfaceStripInfo> primitives;
    kr::vector<krLinear::PointFlt> points;
    kr::vector<krLinear::VectorFlt> normals;
    kr::vector<krLinear::Point2> uvs;
};

// A line-strip mesh of the curve data (u of each vertex = its parameter);
// null for null data or fewer than 2 vertices. The caller owns the mesh.
FACETOR_API krGeom::CompactMesh* createMesh(const CurveData* data);
// Null for a null mesh. A mesh without texture coordinates gives parameters
// counted along each strip (0, 1, 2, ...).
FACETOR_API CurveData* createCurveData(const krGeom::CompactMesh* mesh);
// Null for a null mesh.
FACETOR_API FaceData* createFaceData(const krGeom::CompactMesh* mesh);
FACETOR_API CompactFaceData* createCompactFaceData(const FaceData* data);

}  // namespace krTess
