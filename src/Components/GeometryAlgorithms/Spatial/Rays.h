// Rays cast against tree boxes and mesh triangles: single rays with slab
// data and the nearest hit so far, and packets of four rays from one origin
// evaluated four-wide in single precision.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "GeometryDefinitions/MeshElements.h"
#include "meshsmith_export.h"

namespace krGeom {

class MESHSMITH_API Ray {
public:
    // Keeps references to both: they must outlive the ray.
    Ray(const krLinear::PointFlt& origin, const krLinear::Vector& direction);

    const krLinear::Vector& direction() const { return *m_direction; }
    const krLinear::PointFlt& origin() const { return *m_origin; }
    double triIntersectionRayParam() const { return m_t; }
    double triIntersectionBaryU() const { return m_u; }
    double triIntersectionBaryV() const { return m_v; }

    // Slab test; hits within (tmin, tmax).
    bool intersects(const BoundingBox& box, float tmin, float tmax) const;
    // True for every hit in front of the origin; the nearest is kept.
    bool intersects(const MeshTriangle& tri, const MeshVertex* vertices);

private:
    const krLinear::PointFlt* m_origin;
    const krLinear::Vector* m_direction;
    float m_inverse[3];
    int m_slab[6];  // near x, far x, near y, far y, near z, far z
    double m_t;
    double m_u;
    double m_v;
};

// Four rays from one origin. Box tests use the processor's approximate
// reciprocals, so rays grazing a box may be admitted or dropped.
class MESHSMITH_API QuadRay {  // 16-byte aligned by its lanes
public:
    QuadRay(const krLinear::PointFlt& origin, const krLinear::VectorFlt& d0, const krLinear::VectorFlt& d1,
            const krLinear::VectorFlt& d2, const krLinear::VectorFlt& d3, bool findNearest);

    krLinear::VectorFlt meanDirection() const { return krLinear::VectorFlt(m_mean[0], m_mean[1], m_mean[2]); }
    // mask: the rays whose slab passes the box (without those that have hit
    // already when not looking for the nearest hit).
    bool intersect(const BoundingBox& box, uint32_t& mask) const;
    bool intersect(const MeshTriangle& tri, const MeshVertex* vertices);
    bool allRaysTerminated() const { return !m_findNearest && (m_hitMask & 15u) == 15u; }
    bool triHit(int ray) const { return (m_hitMask >> ray) & 1u; }
    float triIntersectionRayParam(int ray) const { return m_nearest[ray]; }

    // The process-wide back-face cull distance (shared with the triangle
    // tests), read by packets in single precision.
    static void setBackfaceCullDistance(float distance);

private:
    float m_mean[3];
    uint32_t m_hitMask;
    float m_origin[4];
    alignas(16) float m_ox[4], m_oy[4], m_oz[4];
    alignas(16) float m_dx[4], m_dy[4], m_dz[4];
    alignas(16) float m_rx[4], m_ry[4], m_rz[4];
    alignas(16) float m_nearest[4];
    bool m_findNearest;
};

}  // namespace krGeom
