// Cutting a half-edge mesh open along the curves of a curve network, and
// cleaning the thin triangles the cut leaves along its new boundary.
#pragma once

#include <deque>
#include <memory>
#include <unordered_set>
#include <vector>

#include "Base/Utility/Signal.h"
#include "GeometryAlgorithms/MeshCore/MeshCurveTopology.h"
#include "GeometryAlgorithms/MeshCore/MeshCutResult.h"
#include "GeometryAlgorithms/MeshCore/MeshEdgeSwap.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshCoord.h"
#include "GeometryDefinitions/TopoMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

// The topology must be built on this mesh. Curve points on edges become
// vertices, the curves' paths through faces chains of edges, and the edges
// along the curves are split in two; the curve list keeps its point
// objects, which end as vertex points. removed, when given, hears of every
// vertex the cut deletes just before it goes. Refusals (dangling end, bad
// curves, piece inside a face) leave everything untouched; a cut that
// could not place a run or open an edge reports CutIncomplete.
MESHSMITH_API TopoMeshCutResult meshCut(TopoMesh& mesh, MeshCurveTopology& topology,
                                        krRTB::SignalArg<TopoMeshVertex>* removed);

// Cuts the selected part of a compact mesh along runs of places on its
// triangles and writes the cut part back. Curve ends inside a triangle are
// first extended to the edge they point at, dangling pieces trimmed; with no
// intersection point left the result is CutNoIntersections. A place on a
// triangle outside the selection gives CutBadCurves. The mesh changes only
// when the cut succeeds.
MESHSMITH_API CompactMeshCutResult meshCut(CompactMesh& mesh, const MeshAdjTris& adjacency,
                                           const std::deque<std::deque<MeshCoord>>& curves, double tolerance);

// Removes needles and flat slivers at a set of vertices next to a new
// boundary by flipping edges at each such vertex until it can be deleted;
// flips stay among the set's vertices. Removed vertices leave the set.
class MESHSMITH_API ConditionMesh : public krRTB::SignalClient {
public:
    ConditionMesh(TopoMesh& mesh, std::unordered_set<TopoMeshVertexData*>& vertices);
    ConditionMesh(const ConditionMesh&) = delete;
    ConditionMesh& operator=(const ConditionMesh&) = delete;
    ~ConditionMesh();

    // Emitted with each vertex just before it is deleted.
    krRTB::SignalArg<TopoMeshVertex>& removalSignal() { return m_removal; }
    // At most five sweeps; a sweep that removes nothing ends it.
    void run(double tolerance);

    bool isCandidate(TopoMeshVertex v, double tolerance) const;
    bool hasPoorTriangle(TopoMeshVertex v) const;
    bool isBoundaryStraight(TopoMeshVertex v, double tolerance) const;
    bool removeVertex(TopoMeshVertex v);

private:
    bool candidate(TopoMeshVertex v, double tolerance);
    void setupSwappers();
    void smooth(const std::vector<TopoMeshVertex>& order);
    void vetoOutsideSet(TopoMeshEdge e, bool& veto);
    bool inSet(TopoMeshVertex v) const;
    void leaveSet(TopoMeshVertex v);
    void joinSet(TopoMeshVertex v);

    bool flip(TopoMeshEdge e);
    bool onBoundary(TopoMeshVertex v) const;

    struct FlipState;

    krRTB::SignalArg<TopoMeshVertex> m_removal;
    std::unique_ptr<FlipState> m_flips;
    TopoMesh& m_mesh;
    std::unordered_set<TopoMeshVertexData*>& m_vertices;
    MeshEdgeSwapper m_smoothing;
    MeshEdgeSwapper m_removalSwapper;
    MeshEdgeSwapper m_lastResort;
};

}  // namespace krGeom
