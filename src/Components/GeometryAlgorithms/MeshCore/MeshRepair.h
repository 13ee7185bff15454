// Repairing a mesh step by step, each step fixing the most basic problem
// its quality checker reports: bad triangles, then non-manifold parts,
// then orientation, then (when asked for) self-intersections and sharp
// dihedral angles.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "GeometryAlgorithms/MeshCore/MeshCharacteristics.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

// A mesh that cannot be oriented (a Moebius-like band) takes two steps: the
// first orientation remembers the triangles it could not orient, the next
// step deletes them.
class MESHSMITH_API MeshRepair {
public:
    // The mesh must outlive the object; a new checker is made for it.
    explicit MeshRepair(CompactMesh& mesh);
    // Shares the checker.
    MeshRepair(const MeshRepair& other);
    MeshRepair& operator=(const MeshRepair&) = delete;
    ~MeshRepair();

    // Radians; pi / 2 by default.
    void setMinGoodAngle(double radians) { m_minGoodAngle = radians; }
    // Switching a test off drops its cached result.
    void checkGoodAngles(bool check);
    void checkSelfIntersection(bool check);

    kr::Reference<MeshCharacteristics> getCharacteristics() const { return m_characteristics; }
    void setCharacteristics(const kr::Reference<MeshCharacteristics>& characteristics);

    bool needsRepair();
    bool canRepair();
    bool hasMobiusStrip();
    bool isMobiusStripRemovable() const;
    // The band becomes the mesh's selection, with its vertices.
    void selectMobiusStrip();

    bool repairOnce();
    // Steps while one can be made and the last one changed the mesh or the
    // repair's own state (a step that changes nothing would repeat
    // forever); true when any step changed the mesh. fullyRepaired, when
    // given, tells whether nothing needs repair at the end.
    bool repairAll(bool* fullyRepaired = nullptr);

private:
    bool repair();
    bool goodAnglesFail();
    void deleteSelection();

    CompactMesh& m_mesh;
    kr::Reference<MeshCharacteristics> m_characteristics;
    bool m_checkGoodAngles;
    double m_minGoodAngle;
    bool m_checkSelfIntersection;
    bool m_orientationTried;
    BitVector m_band;
};

}  // namespace krGeom
