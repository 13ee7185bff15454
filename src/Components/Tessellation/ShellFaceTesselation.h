// One face's boundary tessellation as the surface quadtree sees it: the
// classification of parameter boxes and points against the face's loops.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Tessellation/TessQuadTree.h"
#include "facetor_export.h"

struct nux_face;

namespace krNUX {
class nuxCompactSurface;
class nuxCompactSurfaceEval;
}  // namespace krNUX

namespace krTess {

class ShellTesselation;

class FACETOR_API ShellFaceTesselation {
public:
    ShellFaceTesselation();
    // The face's surface is copied into a compact surface with its own
    // evaluation context; the kernel face is not owned.
    ShellFaceTesselation(ShellTesselation* shell, nux_face* kernelFace);
    ShellFaceTesselation(const ShellFaceTesselation&) = delete;
    ShellFaceTesselation& operator=(const ShellFaceTesselation&) = delete;
    virtual ~ShellFaceTesselation();

    ShellTesselation* getShellTesselation() const { return m_shell; }
    nux_face* getKernelFace() const { return m_kernelFace; }
    // Null for a face made without a kernel face.
    const krNUX::nuxCompactSurface* getSurface() const { return m_surface; }
    krNUX::nuxCompactSurfaceEval* getSurfaceEvalCtx() const { return m_surfaceCtx; }
    bool isFlipped() const { return m_flipped; }
    int getIndex() const { return m_index; }
    void setIndex(int i) { m_index = i; }

    // Until the face's loops are built the face has nothing to classify
    // against: boxes stay unclassified and points unclassified (3).
    virtual boxBoundaryClassifyType classifyBox(const krLinear::Range2d& box) const;
    virtual int classifyPoint(const krLinear::Point2& uv) const;

private:
    ShellTesselation* m_shell;
    nux_face* m_kernelFace;
    krNUX::nuxCompactSurface* m_surface;
    krNUX::nuxCompactSurfaceEval* m_surfaceCtx;
    bool m_flipped;
    int m_index;
};

// The quads' boxes, then the samples, against the face's loops.
FACETOR_API void classifyQuadsAndSamples(const ShellFaceTesselation& face, SurfaceQuad* root);

}  // namespace krTess
