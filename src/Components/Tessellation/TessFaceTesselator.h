// One trimmed face of a shell into a compact mesh: its surface sampled into
// a quadtree that is classified against the face's loops and carries their
// imprint, then a constrained triangulation in parameter space of the
// boundary points, the inside samples and the imprinted lines.
#pragma once

#include "Base/Linear/Range.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Tessellation/TessImprint.h"
#include "Tessellation/TessProperties.h"
#include "Tessellation/TessQuadMesh.h"
#include "Tessellation/TessSurfaceSample.h"
#include "facetor_export.h"

struct nux_face;

namespace krGeom {
class CompactMesh;
}

namespace krTess {

class BoundaryUVPoint;
class ShellFaceTesselation;
class SurfaceQuad;
class SurfaceQuadAllocator;

class FACETOR_API TessFaceToCompactMeshTriangulator {
public:
    TessFaceToCompactMeshTriangulator();
    virtual ~TessFaceToCompactMeshTriangulator();
    TessFaceToCompactMeshTriangulator(const TessFaceToCompactMeshTriangulator&) = delete;
    TessFaceToCompactMeshTriangulator& operator=(const TessFaceToCompactMeshTriangulator&) = delete;

    // The imprint may be null: the face then gets no constraint lines.
    void initFace(ShellFaceTesselation* face, SurfaceQuad* quadtree, tessImprintQuads* imprint);
    bool computeCDT(krGeom::CompactMesh& mesh);
    // A positive deviation refines the face's triangles to it; the loops
    // keep their points.
    void setChordalDeviation(double deviation) { m_deviation = deviation; }

    int getNumBoundaryPoints() const { return m_numBoundaryPoints; }
    int getNumSamples() const { return m_numSamples; }

protected:
    bool computeCDT(kr::vector<int>& triangles);
    bool init();
    void initWS();
    int getBoundaries();
    int getSamples();
    void getParamSpaceScaling();
    void transformPoint(krLinear::Point2& p) const;
    bool finalize(kr::vector<int>& triangles, krGeom::CompactMesh& mesh);

private:
    int load(BoundaryUVPoint* p);
    int mapBoundaryPoint(int loop, int i) const;

    compactMeshWorkSpace m_ws;
    double m_deviation = 0.0;
    SurfaceQuad* m_quadtree;
    tessImprintQuads* m_imprint;
    ShellFaceTesselation* m_face;
    kr::vector<krLinear::Point2> m_cdtPoints;
    kr::vector<int> m_contourLoop;
    kr::vector<int> m_contourLengths;
    kr::vector<int> m_contourIndices;
    int m_numBoundaryPoints;
    int m_numSamples;
    krLinear::Range2d m_domain;
    double m_uScale;
    double m_vScale;
};

class FACETOR_API tessFaceTesselator : public Tesselator {
public:
    tessFaceTesselator(ShellFaceTesselation* face, const TessellationProperties& settings, int extra);
    // A kernel face held outside any shell tessellation; compute meshes it alone.
    tessFaceTesselator(const nux_face* face, const TessellationProperties& settings, int extra);
    ~tessFaceTesselator() override;
    tessFaceTesselator(const tessFaceTesselator&) = delete;
    tessFaceTesselator& operator=(const tessFaceTesselator&) = delete;

    // The stand-alone face through a temporary shell of its own.
    bool compute() override;

    // Stage one without the imprint; false when the face has no surface or
    // fixed sampling fails (the face then has no quadtree).
    bool computeFaceTesselation(int index, int count);
    void computeQuadBoundaryImprint(int index, int count);
    // False when already done or when stage one fails (with a warning).
    bool tesselateFaceAndImprint(int index, int count);
    bool computeFaceTriangulation(int index, int count, krGeom::CompactMesh& mesh,
                                  TessFaceToCompactMeshTriangulator& triangulator);
    void freeQuadTree();

    kr::Reference<krGeom::CompactMesh> getFaceMesh();
    ShellFaceTesselation* getFaceTesselation() const { return m_faceTesselation; }
    SurfaceQuad* getQuadTree() const { return m_quadtree; }
    const tessImprintQuads& getImprint() const { return m_imprint; }
    bool isProcessed() const { return m_processed; }
    void setProcessed() { m_processed = true; }
    bool isTessellated() const { return m_tessellated; }
    int getGridSizeU() const { return m_nu; }
    int getGridSizeV() const { return m_nv; }
    int getCostStamp() const { return m_costStamp; }
    void setCostStamp(int s) { m_costStamp = s; }
    int getCost() const { return m_cost; }
    void setCost(int c) { m_cost = c; }
    void debugMesh(const char*) {}

private:
    kr::Reference<krGeom::CompactMesh> m_faceMesh;
    [[maybe_unused]] int m_extra;
    const nux_face* m_face;
    ShellFaceTesselation* m_faceTesselation;
    SurfaceQuadAllocator* m_allocator;
    SurfaceQuad* m_quadtree;
    kr::vector<SurfaceSample> m_gridSamples;
    int m_nu;
    int m_nv;
    bool m_processed;
    tessImprintQuads m_imprint;
    bool m_tessellated;
    bool m_samplingFailed;
    int m_costStamp;
    int m_cost;
};

}  // namespace krTess
