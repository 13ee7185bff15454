/*
 * Checks and repairs winding by comparing the direction in which triangles run along a shared
 * edge: neighbours that agree run along it in opposite directions. The constructor makes the check
 * at once, and orient does its work only when that check failed. Repair spreads breadth first from
 * the lowest unvisited triangle of each connected part, flipping neighbours to match. Corners are
 * swapped in place, which leaves the set of triangles around each vertex alone, so the borrowed
 * adjacency stays usable throughout.
 */
#include "GeometryAlgorithms/MeshCore/MeshOrient.h"

#include <utility>

#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

namespace {

// +1 when the triangle runs from a to b, -1 when from b to a, 0 when it
// lacks either.
int edgeDirection(const int32_t* t, int32_t a, int32_t b)
{
    // For the triangle (4, 7, 9), a = 4 and b = 7 give 1, a = 7 and b = 4 give -1, and a = 4 and b
    // = 5 give 0.
    for (int k = 0; k < 3; ++k) {
        if (t[k] != a)
            continue;
        if (t[(k + 1) % 3] == b)
            return 1;
        if (t[(k + 2) % 3] == b)
            return -1;
        return 0;
    }
    return 0;
}

}  // namespace

// Orientable stays false for an inconsistent mesh until orient has succeeded, so before that call
// false means not yet shown.
MeshOrient::MeshOrient(CompactMesh& mesh, const MeshAdjTris& adjacency)
    : m_mesh(mesh), m_adjacency(adjacency), m_conflict(-1), m_oriented(false), m_orientable(false)
{
    compute();
}

MeshOrient::~MeshOrient() = default;

void MeshOrient::compute()
{
    m_oriented = computeOriented();
    if (m_oriented)
        m_orientable = true;
}

// Looks for a second triangle running along an edge in the same direction. Searching around a is
// enough, since any triangle with the edge also contains a. Three triangles on one edge always
// fail, because two of them must share a direction.
bool MeshOrient::computeOriented() const
{
    const int32_t numTris = m_mesh.getNumTriangles();
    const int32_t* tris = m_mesh.getTrianglesRaw();
    for (int32_t t = 0; t < numTris; ++t) {
        const int32_t* c = tris + 3 * size_t(t);
        for (int k = 0; k < 3; ++k) {
            const int32_t a = c[k], b = c[(k + 1) % 3];
            const int32_t n = m_adjacency.numTris(a);
            const int32_t* around = m_adjacency.triIndices(a);
            for (int32_t i = 0; i < n; ++i)
                if (around[i] != t && edgeDirection(tris + 3 * size_t(around[i]), a, b) == 1)
                    return false;
        }
    }
    return true;
}

// Visits what can be reached from seed over shared edges; seed keeps its winding. Returns false at
// the first triangle that would have to be wound both ways.
bool MeshOrient::search(int32_t seed, bool& changed)
{
    int32_t* tris = m_mesh.getTrianglesRaw();
    int32_t* queue = m_queue.get();
    int32_t head = 0, tail = 0;
    m_affected.setBit(seed);
    queue[tail++] = seed;
    while (head < tail) {
        const int32_t t = queue[head++];
        for (int k = 0; k < 3; ++k) {
            const int32_t* c = tris + 3 * size_t(t);
            const int32_t a = c[k], b = c[(k + 1) % 3];
            const int32_t n = m_adjacency.numTris(a);
            const int32_t* around = m_adjacency.triIndices(a);
            for (int32_t i = 0; i < n; ++i) {
                const int32_t u = around[i];
                if (u == t)
                    continue;
                int32_t* cu = tris + 3 * size_t(u);
                const int dir = edgeDirection(cu, a, b);
                if (dir == 0)
                    continue;
                if (dir == 1) {
                    // A visited triangle is already fixed by another path, so flipping it would
                    // break agreement there.
                    if (m_affected.isBitSet(u)) {
                        m_conflict = u;
                        return false;
                    }
                    // Turns (5, 7, 9) into (5, 9, 7), which reverses all three edges and keeps the
                    // first corner.
                    std::swap(cu[1], cu[2]);
                    changed = true;
                }
                if (!m_affected.isBitSet(u)) {
                    // The bit is set on queueing, so a triangle enters once and a queue of one
                    // slot per triangle cannot overflow.
                    m_affected.setBit(u);
                    queue[tail++] = u;
                }
            }
        }
    }
    return true;
}

bool MeshOrient::computeOrientation(bool& changed)
{
    const int32_t numTris = m_mesh.getNumTriangles();
    m_affected.resize(numTris);
    m_queue.resize(numTris);
    changed = false;
    for (int32_t i = 0; i < numTris; ++i) {
        if (m_affected.isBitSet(i))
            continue;
        if (!search(i, changed)) {
            // Starts afresh from the conflict so that the affected set describes that region
            // alone. This search may flip triangles too, and flips made earlier are not taken
            // back.
            m_affected.clearBits();
            search(m_conflict, changed);
            return false;
        }
    }
    return true;
}

void MeshOrient::orient()
{
    if (m_oriented)
        return;
    bool changed = false;
    m_oriented = computeOrientation(changed);
    if (m_oriented)
        m_orientable = true;
    // Flips count even when orientation failed. The notice keeps UVs and colours, which do not
    // depend on winding, and does not vouch for normals.
    if (changed) {
        MeshModification notice(&m_mesh, MeshModification::eTopologyModified);
        notice.uvsValid();
        notice.stsValid();
        notice.coloursValid();
        m_mesh.modified(notice);
    }
}

bool meshOriented(const CompactMesh& mesh, const MeshAdjTris& adjacency)
{
    // Only the check runs, which writes nothing.
    MeshOrient check(const_cast<CompactMesh&>(mesh), adjacency);
    return check.isOriented();
}

// Returns false when no consistent winding was found; the mesh may have been changed all the same.
bool meshMakeOriented(CompactMesh& mesh, const MeshAdjTris& adjacency)
{
    MeshOrient orienter(mesh, adjacency);
    orienter.orient();
    return orienter.isOriented();
}

}  // namespace krGeom
