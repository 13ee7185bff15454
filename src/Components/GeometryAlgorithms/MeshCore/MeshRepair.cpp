/*
 * Repairs a mesh one step at a time, steered by the answers of a shared quality checker.
 * canRepair() and repair() walk the same chain of tests in the same order, one to say whether a
 * step exists and the other to carry it out, so a branch changed in one must change in the other.
 * A completed step resets all test results, which makes the next question run on the edited mesh.
 * Orientation alone carries state between steps: m_orientationTried and the band of triangles
 * found then decide whether a later step may delete that band.
 */
#include "GeometryAlgorithms/MeshCore/MeshRepair.h"

#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshDeleteSelected.h"
#include "GeometryAlgorithms/MeshCore/MeshOrient.h"
#include "GeometryAlgorithms/MeshCore/MeshSelect.h"

namespace krGeom {

namespace {

// What a repair step can change: the vertex count and the triangles.
struct MeshRepairShape {
    // Copies the index array rather than pointing into the mesh, since the step that follows edits
    // that array.
    explicit MeshRepairShape(const CompactMesh& mesh)
        : vertices(mesh.getNumVertices()),
          triangles(mesh.getTrianglesRaw(), mesh.getTrianglesRaw() + 3 * size_t(mesh.getNumTriangles()))
    {
    }
    // Corner order counts: a triangle turned from (0, 1, 2) to (0, 2, 1) makes the shapes differ,
    // so a pure reorientation registers as a change. Vertex positions are not compared.
    bool operator==(const MeshRepairShape& o) const { return vertices == o.vertices && triangles == o.triangles; }

    int32_t vertices;
    std::vector<int32_t> triangles;
};

}  // namespace

MeshRepair::MeshRepair(CompactMesh& mesh)
    : m_mesh(mesh),
      m_characteristics(new MeshCharacteristics(mesh)),
      m_checkGoodAngles(false),
      m_minGoodAngle(1.5707963267948966),
      m_checkSelfIntersection(false),
      m_orientationTried(false)
{
}

MeshRepair::MeshRepair(const MeshRepair& other) = default;

MeshRepair::~MeshRepair() = default;

void MeshRepair::checkGoodAngles(bool check)
{
    m_checkGoodAngles = check;
    if (!check)
        m_characteristics->reset(MeshCharacteristics::eGoodAngles);
}

void MeshRepair::checkSelfIntersection(bool check)
{
    m_checkSelfIntersection = check;
    if (!check)
        m_characteristics->reset(MeshCharacteristics::eNonIntersecting);
}

void MeshRepair::setCharacteristics(const kr::Reference<MeshCharacteristics>& characteristics)
{
    m_characteristics = characteristics;
}

// With the default limit, 1.5708 * 57.2958 gives 90 degrees.
bool MeshRepair::goodAnglesFail()
{
    // The checker takes its limit in degrees.
    return !m_characteristics->checkGoodAngles(m_minGoodAngle * (180.0 / 3.14159265358979323846));
}

// Can stay true when canRepair() is false, as with an unorientable mesh whose band may not be
// deleted. The optional tests run only once the three basic ones pass.
bool MeshRepair::needsRepair()
{
    MeshCharacteristics& c = *m_characteristics;
    if (!c.checkGoodTriangles() || !c.checkManifold() || !c.checkOriented())
        return true;
    if (m_checkSelfIntersection && !c.checkNonIntersecting())
        return true;
    return m_checkGoodAngles && goodAnglesFail();
}

bool MeshRepair::canRepair()
{
    MeshCharacteristics& c = *m_characteristics;
    if (!c.checkGoodTriangles() || !c.checkManifold())
        return true;
    if (c.checkOriented())
        return (m_checkSelfIntersection && !c.checkNonIntersecting()) || (m_checkGoodAngles && goodAnglesFail());
    // The first orientation attempt is always open; after it, only deleting the band is left.
    return m_orientationTried ? isMobiusStripRemovable() : true;
}

bool MeshRepair::hasMobiusStrip() { return m_orientationTried && !m_characteristics->checkOriented(); }

bool MeshRepair::isMobiusStripRemovable() const
{
    // A band covering the whole mesh is refused, because deleting it would leave no triangles: of
    // 10 triangles, a band of 3 qualifies, one of 10 or of 0 does not.
    return m_band.numSet() > 0 && m_band.numSet() < m_mesh.getNumTriangles();
}

void MeshRepair::selectMobiusStrip()
{
    m_mesh.clearSelection();
    kr::Reference<MeshAdjTris> adjacency = m_characteristics->getCache().getAdjTris(m_mesh);
    // Resizing would clear it: the band was taken on this mesh.
    m_mesh.getSelectedTriangles() = m_band;
    MeshSelect(m_mesh, *adjacency).selectVerticesFromTriangles();
}

void MeshRepair::deleteSelection()
{
    MeshDeleteSelected deletion(m_mesh);
    deletion();
}

// True means a step ran, not that the mesh changed: an orientation attempt counts as one even if
// it turns no triangle.
bool MeshRepair::repairOnce() { return canRepair() ? repair() : false; }

bool MeshRepair::repairAll(bool* fullyRepaired)
{
    bool changedMesh = false;
    // Ends: every step deletes triangles, splits vertices or tries the
    // orientation, which is tried once between deletions.
    while (canRepair()) {
        const MeshRepairShape before(m_mesh);
        if (!repair())
            break;
        // Once a change is known, the short circuit skips building and comparing the second copy.
        changedMesh = changedMesh || !(MeshRepairShape(m_mesh) == before);
    }
    // Asks needsRepair(), not canRepair(), since the loop also ends on defects no step can remove.
    if (fullyRepaired)
        *fullyRepaired = !needsRepair();
    return changedMesh;
}

bool MeshRepair::repair()
{
    MeshCharacteristics& c = *m_characteristics;
    // Held across the edit: the cache drops its tables when the mesh
    // announces the change.
    kr::Reference<MeshAdjTris> adjacency = c.getCache().getAdjTris(m_mesh);
    if (!c.checkGoodTriangles()) {
        meshRemoveDuplicateTris(m_mesh, *adjacency, c.getDuplicateTrisResult());
    } else if (c.checkManifold()) {
        if (c.checkOriented()) {
            if (m_checkSelfIntersection && !c.checkNonIntersecting()) {
                // Replaces whatever was selected in the mesh before.
                m_mesh.clearSelection();
                m_mesh.getSelectedTriangles() = c.getIntersectingTriangles();
                MeshSelect(m_mesh, *adjacency).selectVerticesFromTriangles();
                deleteSelection();
            } else if (m_checkGoodAngles && goodAnglesFail()) {
                kr::vector<int> triangles;
                c.getGoodAnglesResult().getAdjacentTriangles(m_mesh, *adjacency, triangles);
                MeshDeleteSelected deletion(m_mesh);
                deletion(*adjacency, triangles);
            } else {
                // Leaves ahead of the reset below, so cached results survive when nothing was
                // done.
                return false;
            }
        } else if (m_orientationTried) {
            if (!isMobiusStripRemovable())
                return false;
            selectMobiusStrip();
            deleteSelection();
            // The band's indices number the triangles before the deletion, so it is dropped, and
            // what remains gets a fresh orientation attempt.
            m_orientationTried = false;
            m_band.resize(0);
        } else {
            MeshOrient orient(m_mesh, *adjacency);
            orient.orient();
            m_orientationTried = true;
            if (!orient.isOrientable()) {
                m_band = orient.getAffectedTriangles();
                // Emptying a band that spans the mesh makes isMobiusStripRemovable() false, which
                // ends the repair there.
                if (m_band.numSet() >= m_mesh.getNumTriangles())
                    m_band.resize(0);
            }
        }
    } else {
        meshMakeManifold(m_mesh, *adjacency, c.getManifoldResult());
    }
    c.reset(MeshCharacteristics::eAllTests);
    return true;
}

}  // namespace krGeom
