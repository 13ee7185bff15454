// What a mesh cut reports: whether it was made and, when it was refused or
// left unfinished, why and where.
#pragma once

#include "Base/Linear/Point.h"
#include "GeometryDefinitions/TopoMesh.h"
#include "GeometryDefinitions/TopoMeshPoint.h"
#include "meshsmith_export.h"

namespace krGeom {

// The codes both cuts share; the compact cut passes the half-edge cut's on.
enum MeshCutStatus : int {
    CutSucceeded = 0,
    // A curve stops inside a face.
    CutDanglingEnd = 1,
    // No curves, or a curve of fewer than two points or without a place.
    CutBadCurves = 2,
    // A piece of curve between two intersection points lies inside a face.
    CutPieceInsideFace = 3,
    // Compact cut only: no intersection point left after trimming.
    CutNoIntersections = 4,
    // Some curve run found no face or some edge was never opened.
    CutIncomplete = 5
};

class MESHSMITH_API TopoMeshCutResult {
public:
    using Status = MeshCutStatus;

    TopoMeshCutResult() : m_status(CutSucceeded) {}

    explicit operator bool() const { return m_status == CutSucceeded; }
    Status getStatus() const { return m_status; }
    const TopoMeshCoord& getProblemPoint() const { return m_problem; }

    // Keeps the problem point.
    void setError(Status status) { m_status = status; }
    void setError(Status status, const TopoMeshCoord& coord)
    {
        m_status = status;
        m_problem = coord;
    }
    // The problem point at the face's centre.
    void setError(Status status, TopoMeshFace face)
    {
        m_status = status;
        m_problem = TopoMeshCoord(face, 1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0);
    }

private:
    Status m_status;
    TopoMeshCoord m_problem;
};

class MESHSMITH_API CompactMeshCutResult {
public:
    using Status = MeshCutStatus;

    // The problem point stays unset until an error names one.
    CompactMeshCutResult() : m_status(CutSucceeded) {}

    explicit operator bool() const { return m_status == CutSucceeded; }
    Status getStatus() const { return m_status; }
    const krLinear::Point& getProblemPoint() const { return m_problem; }

    void setError(Status status) { m_status = status; }
    void setError(Status status, const krLinear::Point& point)
    {
        m_status = status;
        m_problem = point;
    }

private:
    Status m_status;
    krLinear::Point m_problem;
};

}  // namespace krGeom
