/*
 * Runs surface tests on a mesh and remembers their outcome in two bit masks, one for tests
 * performed and one for tests passed. The public checks each hand one bit to a common routine,
 * which runs the test only if its performed bit is clear and then answers from the passed mask.
 * Adjacency and octree tables come from the mesh cache, so tests that need the same table share
 * it. Detailed results are held on the heap until their test runs again or is reset.
 */
#include "GeometryAlgorithms/MeshCore/MeshCharacteristics.h"

#include <deque>

#include "GeometryAlgorithms/MeshCore/MeshIntersect.h"
#include "GeometryAlgorithms/MeshCore/MeshOrient.h"

namespace krGeom {

MeshCharacteristics::MeshCharacteristics(const CompactMesh& mesh)
    : m_mesh(mesh), m_cache(new SimpleMeshCache), m_ownsCache(true), m_passed(0), m_performed(0),
      m_testedAngle(15.0), m_requestedAngle(15.0), m_manifold(nullptr), m_duplicates(nullptr), m_angles(nullptr),
      m_numBadTriangles(-1)
{
}

MeshCharacteristics::~MeshCharacteristics()
{
    reset(eAllTests);
    if (m_ownsCache)
        delete m_cache;
}

// The given cache must live as long as tests may still run. Results already obtained are kept,
// since they do not point to the cache.
void MeshCharacteristics::setCache(MeshCache& cache)
{
    if (m_ownsCache)
        delete m_cache;
    m_cache = &cache;
    m_ownsCache = false;
}

bool MeshCharacteristics::checkGoodTriangles() { return check(eGoodTriangles) != 0; }
bool MeshCharacteristics::checkManifold() { return check(eManifold) != 0; }
bool MeshCharacteristics::checkOriented() { return check(eOriented) != 0; }
bool MeshCharacteristics::checkNonIntersecting() { return check(eNonIntersecting) != 0; }
bool MeshCharacteristics::checkTopoGoodTriangles() { return check(eTopoGoodTriangles) != 0; }

bool MeshCharacteristics::checkGoodAngles(double degrees)
{
    // Stored first because check takes only flags and reads the limit from this member.
    m_requestedAngle = degrees;
    return check(eGoodAngles) != 0;
}

// bit is either test 1 or test 32. Test 1 settles both, while test 32 marks only itself as
// performed, so a later request for test 1 searches again.
void MeshCharacteristics::runDuplicateTest(int bit)
{
    delete m_duplicates;
    m_duplicates = new MeshDuplicateTrisResult;
    const bool found = meshDuplicateTris(m_mesh, *m_duplicates);
    m_numBadTriangles = -1;
    // Both bits come from the same lists, so test 32 answers alike whichever
    // of the two ran first.
    const bool topoGood = m_duplicates->duplicates.size() == 0 && m_duplicates->degenerateByIndex.size() == 0;
    // If something was found but both lists above are empty, a run for test 1 clears bit 1, sets
    // bit 32 and marks 1 | 32 = 33 as performed.
    if (!found) {
        m_passed |= eGoodTriangles | eTopoGoodTriangles;
        m_numBadTriangles = 0;
    } else {
        m_passed &= ~bit;
        if (bit == eGoodTriangles)
            m_passed &= ~eTopoGoodTriangles;
        if (topoGood)
            m_passed |= eTopoGoodTriangles;
    }
    m_performed |= bit == eGoodTriangles ? (eGoodTriangles | eTopoGoodTriangles) : eTopoGoodTriangles;
}

// Returns the requested bits that passed. Asked for 1 | 2 it may return 2, so comparing with 0
// proves a pass only for a single bit.
int MeshCharacteristics::check(int flags)
{
    if ((flags & eManifold) && !(m_performed & eManifold)) {
        delete m_manifold;
        m_manifold = new MeshManifoldResult;
        // The temporary reference returned by the cache lives to the end of the full expression,
        // which keeps the table alive during the call.
        meshManifold(m_mesh, *m_cache->getAdjTris(m_mesh), *m_manifold);
        if (m_manifold->badVertexAdj.numSet() == 0 && m_manifold->badEdgeAdj.size() == 0)
            m_passed |= eManifold;
        else
            m_passed &= ~eManifold;
        m_performed |= eManifold;
    }
    if ((flags & eOriented) && !(m_performed & eOriented)) {
        if (meshOriented(m_mesh, *m_cache->getAdjTris(m_mesh)))
            m_passed |= eOriented;
        else
            m_passed &= ~eOriented;
        m_performed |= eOriented;
    }
    if ((flags & eGoodTriangles) && !(m_performed & eGoodTriangles))
        runDuplicateTest(eGoodTriangles);
    if ((flags & eTopoGoodTriangles) && !(m_performed & eTopoGoodTriangles))
        runDuplicateTest(eTopoGoodTriangles);
    if ((flags & eNonIntersecting) && !(m_performed & eNonIntersecting)) {
        if (computeIntersection())
            m_passed |= eNonIntersecting;
        else
            m_passed &= ~eNonIntersecting;
        m_performed |= eNonIntersecting;
    }
    // A limit of 15 followed by 30 runs the test again, and 30 twice does not. The initial 15 in
    // m_testedAngle counts for nothing while the performed bit is clear.
    if ((flags & eGoodAngles) && (!(m_performed & eGoodAngles) || m_requestedAngle != m_testedAngle)) {
        delete m_angles;
        m_angles = new MeshDihedralAnglesResult;
        meshFindAnglesLessThan(m_mesh, *m_cache->getAdjTris(m_mesh), m_requestedAngle, *m_angles);
        if (m_angles->empty())
            m_passed |= eGoodAngles;
        else
            m_passed &= ~eGoodAngles;
        m_performed |= eGoodAngles;
        m_testedAngle = m_requestedAngle;
    }
    return flags & m_passed;
}

// Returns true when no pair is found. Otherwise the triangle at the start of each pair is marked
// in m_intersecting, which is sized to one bit per triangle.
bool MeshCharacteristics::computeIntersection()
{
    const kr::Reference<Octree> octree = m_cache->getOctree(m_mesh, -1);
    const kr::Reference<OctreeTris> tris = m_cache->getOctreeTris(m_mesh);
    MeshIntersect search(m_mesh, *octree, *tris);
    krUtil::Progress progress;
    std::deque<MeshIntersectPair> pairs;
    search.selfIntersect(progress, pairs);
    if (pairs.empty())
        return true;
    m_intersecting.resize(m_mesh.getNumTriangles());
    for (const MeshIntersectPair& p : pairs) {
        if (p.start.triangle >= 0 && p.start.triangle < m_intersecting.size())
            m_intersecting.setBit(p.start.triangle);
    }
    return false;
}

int MeshCharacteristics::getNumNonManifoldVertices() const { return m_manifold ? m_manifold->badVertexAdj.numSet() : 0; }

int MeshCharacteristics::getNumNonManifoldEdges() const { return m_manifold ? m_manifold->badEdgeAdj.size() : 0; }

int MeshCharacteristics::getNumFoldedTriangles() const { return m_angles ? 2 * m_angles->edges.size() : 0; }

int MeshCharacteristics::getNumBadTriangles()
{
    // The count is made on first request and then kept; -1 stands for not counted, and is also the
    // answer when no duplicate result exists.
    if (m_numBadTriangles == -1 && m_duplicates) {
        kr::vector<int32_t> bad;
        m_duplicates->getBadTriangles(m_mesh, bad);
        m_numBadTriangles = bad.size();
    }
    return m_numBadTriangles;
}

void MeshCharacteristics::reset(int flags)
{
    // Tests 1 and 32 share one set of lists, so resetting either frees it.
    if (flags & (eGoodTriangles | eTopoGoodTriangles)) {
        delete m_duplicates;
        m_duplicates = nullptr;
        m_numBadTriangles = -1;
    }
    if (flags & eManifold) {
        delete m_manifold;
        m_manifold = nullptr;
    }
    if (flags & eNonIntersecting)
        m_intersecting.resize(0);
    if (flags & eGoodAngles) {
        delete m_angles;
        m_angles = nullptr;
    }
    m_passed &= ~flags;
    m_performed &= ~flags;
}

}  // namespace krGeom
