// The boundaries of every face of one trimmed shell, prepared for meshing:
// face, loop and edge records, twinned edges linked, loops sampled and
// validated, and the shell's corners stitched to common positions. Also
// what the faces share: the properties and the edge-sample record.
#pragma once

#include <set>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Tessellation/TessQuadTree.h"
#include "Tessellation/TessImprint.h"
#include "Tessellation/TessProperties.h"
#include "Tessellation/TessSplineWrapper.h"
#include "facetor_export.h"

struct nux_shell;

namespace krTess {

class ShellFaceTesselation;

// Work storage of the faces' quadtree builds, reused face after face: the
// allocator the tree is built in before each face copies it out, the knot
// vectors the tree refers to, and the grid of fixed sampling.
struct FACETOR_API ShellFaceWorkspace {
    ShellFaceWorkspace() = default;
    ShellFaceWorkspace(const ShellFaceWorkspace&) = delete;
    ShellFaceWorkspace& operator=(const ShellFaceWorkspace&) = delete;
    ~ShellFaceWorkspace() { delete allocator; }

    SurfaceQuadAllocator* allocator = nullptr;
    kr::vector<double> uKnots, vKnots;
    kr::vector<int> uMults, vMults;
    std::set<SurfaceSample*> samples;
    kr::vector<SurfaceSample> grid;
    kr::vector<double> uParams, vParams;
};

class FACETOR_API ShellTesselation {
public:
    ShellTesselation(nux_shell* shell, const TessellationProperties& properties);
    ShellTesselation(const ShellTesselation&) = delete;
    ShellTesselation& operator=(const ShellTesselation&) = delete;
    virtual ~ShellTesselation();

    // A single surface keeps the sampling its properties ask for; a general
    // shell always samples its edges adaptively.
    void setIsSurface(bool b) { m_isSurface = b; }
    bool compute();

    int numFaces() const { return m_faces.size(); }
    ShellFaceTesselation* getFaceTesselation(int i) const { return m_faces[i]; }

    const TessellationProperties& getTessProperties() const { return m_properties; }
    TessellationProperties& getTessProperties() { return m_properties; }
    ShellEdgeSampleRecord& getEdgeSampleRecord() { return m_samples; }
    // With clear, the point, parameter, (u, v) and normal lists are emptied.
    ShellEdgeSampleRecord& getEdgeSamples(bool clear);
    OverlappingBoundaries& getOverlappingBoundaries() { return m_overlappingBoundaries; }
    // Its allocator is made on the first call.
    ShellFaceWorkspace& getFaceWorkspace();

    // Into the folder named by KR_TESS_DEBUG_DIR; nothing when it is unset.
    void writeDebugFiles() const;

private:
    void build();
    void stitchVertices();

    TessellationProperties m_properties;
    nux_shell* m_shell;
    kr::vector<ShellFaceTesselation*> m_faces;
    bool m_isSurface;
    ShellEdgeSampleRecord m_samples;
    ShellFaceWorkspace m_faceWorkspace;
    OverlappingBoundaries m_overlappingBoundaries;
};

}  // namespace krTess
