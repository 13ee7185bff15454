// From a triangulated working-mesh region to a compact mesh for display:
// the converter numbers the (u, v) vertices the given triangles, strips and
// fans touch, and the strip builder covers the region's triangles with
// short greedy strips that stop at seams.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "facetor_export.h"

namespace krGeom {
class CompactMesh;
}

namespace krTess {

class tessMeshEdge;
class tessMeshRegion;

// Call init first, then the new... methods, then generate. Half-edges are kept as raw pointers and
// read again in generate, so the region must stay alive and unchanged until then.
class FACETOR_API TessToCompactConverter {
public:
    struct seq : kr::ReferenceCount {
        kr::vector<int> indices;
    };

    TessToCompactConverter();
    virtual ~TessToCompactConverter();

    // Not touched by init, so it may be set before it. Positions then come out as (u, v, 0).
    void useUV(bool b) { m_useUVPositions = b; }
    void init(const tessMeshRegion* region, krGeom::CompactMesh* mesh);
    void newTriangle(tessMeshEdge* a, tessMeshEdge* b, tessMeshEdge* c);
    void newTriStrip(const kr::vector<tessMeshEdge*>& edges);
    void newTriFan(const kr::vector<tessMeshEdge*>& edges);
    void generate();

    // Leaves out the separate triangles, although generate writes those into the strip arrays too.
    int getNumStrips() const { return m_strips.size(); }
    int getNumSeparateTriangles() const { return m_separateTriangles.size() / 3; }

private:
    int enterVertex(tessMeshEdge* h);

    bool m_initialized;
    bool m_useUVPositions;
    const tessMeshRegion* m_region;
    krGeom::CompactMesh* m_mesh;
    // Slot i holds the half-edge whose end vertex was given number i.
    kr::vector<tessMeshEdge*> m_vertexEdges;
    kr::vector<int> m_separateTriangles;
    kr::vector<kr::Reference<seq>> m_strips;
    kr::vector<kr::Reference<seq>> m_fans;
};

class FACETOR_API tessTriStripBuilder {
public:
    struct seq {
        kr::vector<tessMeshEdge*> edges;
        // Gives -2 for an empty strip, so a skipped candidate still passes the test for fewer than
        // 14 triangles in growStripFromFace.
        int numTriangles() const { return edges.size() - 2; }
        void printf() const;
    };

    tessTriStripBuilder();
    virtual ~tessTriStripBuilder();

    void build(tessMeshRegion* region, krGeom::CompactMesh* mesh);

private:
    void init();
    void verifyValid();
    void greedyStrips();
    void growStripFromFace(int face);
    void greedyStrip(tessMeshEdge* e, seq& s, kr::vector<bool>& visited);
    tessMeshEdge* greedyBackup(tessMeshEdge* h, int depth, kr::vector<bool>& visited);
    void continueGreedyStrip(tessMeshEdge* h, bool turn, seq& s, kr::vector<bool>& visited);
    bool continueAcrossEdge(const tessMeshEdge* h) const;
    void markFacesUsed(const seq& s);
    void markFacesUnvisited(const seq& s, kr::vector<bool>& visited);
    void adjustSequenceForConverter(seq& s);
    void commitTriStrip(seq& s);

    tessMeshRegion* m_region;
    seq m_stripA, m_stripB, m_stripC;
    // Set for faces in a committed strip and for those verifyValid rules out.
    kr::vector<bool> m_used;
    // One set per candidate, since the three may cover the same faces; all false again once a
    // seed's candidates are built.
    kr::vector<bool> m_visitedA, m_visitedB, m_visitedC;
    TessToCompactConverter m_converter;
};

// Quadrilateral faces as strips, triangles as triangles.
FACETOR_API void tessRegionUVRectanglesToData(const tessMeshRegion* region, krGeom::CompactMesh* mesh, bool useUV);

}  // namespace krTess
