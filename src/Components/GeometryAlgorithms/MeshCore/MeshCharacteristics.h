// Whether a compact mesh is fit for algorithms that assume a clean surface.
// Each test runs at most once until reset (the angle test once per limit);
// the detailed results stay for the repair step and all tests share one
// mesh cache.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryAlgorithms/MeshCore/MeshDihedral.h"
#include "GeometryAlgorithms/MeshCore/MeshDuplicates.h"
#include "GeometryAlgorithms/MeshCore/MeshManifold.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

class MESHSMITH_API MeshCharacteristics : public kr::ReferenceCount {
public:
    enum Test {
        eGoodTriangles = 1,
        eManifold = 2,
        eOriented = 4,
        eNonIntersecting = 8,
        eGoodAngles = 16,
        eTopoGoodTriangles = 32,
        eAllTests = 63
    };

    // The mesh must outlive the checker and stay unchanged between a test
    // and the use of its result.
    explicit MeshCharacteristics(const CompactMesh& mesh);
    MeshCharacteristics(const MeshCharacteristics&) = delete;
    MeshCharacteristics& operator=(const MeshCharacteristics&) = delete;
    ~MeshCharacteristics() override;

    // Not owned; an owned cache in use is deleted first.
    void setCache(MeshCache& cache);
    MeshCache& getCache() const { return *m_cache; }

    bool checkGoodTriangles();
    bool checkManifold();
    bool checkOriented();
    bool checkNonIntersecting();
    // Dihedral angles above `degrees` everywhere; runs again for another
    // limit.
    bool checkGoodAngles(double degrees);
    bool checkTopoGoodTriangles();

    int getTestsPerformed() const { return m_performed; }
    int getTestsPassed() const { return m_passed; }

    // The detailed results; their tests must have run since the last reset.
    const MeshDuplicateTrisResult& getDuplicateTrisResult() const { return *m_duplicates; }
    const MeshManifoldResult& getManifoldResult() const { return *m_manifold; }
    const MeshDihedralAnglesResult& getGoodAnglesResult() const { return *m_angles; }

    int getNumNonManifoldVertices() const;
    int getNumNonManifoldEdges() const;
    // Two a sharp edge.
    int getNumFoldedTriangles() const;
    // Triangles in any list of the duplicate test (1 or 32 must have run).
    int getNumBadTriangles();
    const BitVector& getIntersectingTriangles() const { return m_intersecting; }

    // Forgets the given tests and their results.
    void reset(int flags);

private:
    int check(int flags);
    void runDuplicateTest(int bit);
    bool computeIntersection();

    const CompactMesh& m_mesh;
    MeshCache* m_cache;
    bool m_ownsCache;
    int m_passed;
    int m_performed;
    double m_testedAngle;
    double m_requestedAngle;
    MeshManifoldResult* m_manifold;
    MeshDuplicateTrisResult* m_duplicates;
    MeshDihedralAnglesResult* m_angles;
    BitVector m_intersecting;
    int m_numBadTriangles;
};

}  // namespace krGeom
