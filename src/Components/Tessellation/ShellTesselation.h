// The shell being tessellated and its face loops as the edges see them:
// the shell's tessellation properties and the one sample record its edge
// samplers share, and each loop's ring of edge tessellations.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Tessellation/TessProperties.h"
#include "Tessellation/TessSplineWrapper.h"
#include "facetor_export.h"

struct nux_boundary;

namespace krTess {

class ShellEdgeTesselation;
class ShellFaceTesselation;

class FACETOR_API ShellTesselation {
public:
    explicit ShellTesselation(const TessellationProperties& properties);
    ShellTesselation(const ShellTesselation&) = delete;
    ShellTesselation& operator=(const ShellTesselation&) = delete;
    virtual ~ShellTesselation();

    const TessellationProperties& getTessProperties() const { return m_properties; }
    TessellationProperties& getTessProperties() { return m_properties; }
    ShellEdgeSampleRecord& getEdgeSampleRecord() { return m_samples; }

private:
    TessellationProperties m_properties;
    ShellEdgeSampleRecord m_samples;
};

class FACETOR_API ShellBoundaryTesselation : public kr::ReferenceCount {
public:
    ShellBoundaryTesselation(ShellFaceTesselation* face, nux_boundary* kernelLoop);
    ~ShellBoundaryTesselation() override;

    ShellFaceTesselation* getFace() const { return m_face; }
    nux_boundary* getKernelLoop() const { return m_kernelLoop; }
    bool isValid() const { return m_valid; }
    void invalidate() { m_valid = false; }

    void addEdge(ShellEdgeTesselation* edge);
    int getNumEdges() const { return m_edges.size(); }
    ShellEdgeTesselation* getEdge(int i) const { return m_edges[i]; }
    // The edge after edge k around the loop.
    int nextEdgeIndex(int k) const { return k + 1 < m_edges.size() ? k + 1 : 0; }

private:
    ShellFaceTesselation* m_face;
    nux_boundary* m_kernelLoop;
    kr::vector<kr::Reference<ShellEdgeTesselation>> m_edges;
    bool m_valid;
};

}  // namespace krTess
