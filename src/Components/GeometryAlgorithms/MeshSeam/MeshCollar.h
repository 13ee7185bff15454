// Frames along a line on a triangle mesh (a boundary loop or a curve on the
// mesh): position, a unit vector down into the surface and one across the
// line in the surface, and the surface's curvature across the line.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshCoord.h"
#include "GeometryDefinitions/MeshSequence.h"
#include "meshsmith_export.h"

namespace krGeom {

class MeshCollarImpl;

// The mesh, its triangle table and boundaries are borrowed and must stay
// alive and unchanged while the collar is used.
class MESHSMITH_API MeshCollar {
public:
    struct MESHSMITH_API Params {
        Params();
        Params& operator=(const Params& other);
        bool computeCurvature;
        bool sameNumPoints;
        int numPoints;
        double cornerAngle;
    };

    struct Point {
        double position[3];
        double down[3];
        double across[3];
        double curvature;
    };

    MeshCollar(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshBoundaries& boundaries);
    // Shares the other collar's state without owning it.
    MeshCollar(const MeshCollar& other);
    MeshCollar& operator=(const MeshCollar&) = delete;
    ~MeshCollar();

    // Length along boundary loop `loop` from a to b, along the boundary
    // half-edges when `forward`, against them otherwise.
    double getDistance(const MeshCoord& a, const MeshCoord& b, int loop, bool forward) const;

    // Frames from a to b along a boundary loop; `points` is cleared first.
    void getPoints(const MeshCoord& a, const MeshCoord& b, const Params& params, int loop, bool forward,
                   kr::vector<Point>& points) const;
    // Frames along a whole curve, appended.
    void getPoints(const Params& params, const MeshCurve& curve, kr::vector<Point>& points) const;
    // Frames along the part of a curve between two places, appended.
    void getPoints(const MeshCoord& a, const MeshCoord& b, const Params& params, const MeshCurve& curve,
                   kr::vector<Point>& points) const;

private:
    MeshCollarImpl* m_impl;
    bool m_owned;
};

}  // namespace krGeom
