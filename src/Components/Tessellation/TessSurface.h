// The surface tessellator front end: settings, the caller's surface, the
// normal flip and the result mesh; it drives the adaptive tessellator or
// the fixed-grid sampler.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "Tessellation/TessProperties.h"
#include "facetor_export.h"

namespace krGeom {
class CompactMesh;
}
namespace krNUX {
class nuxCompactSurface;
}

namespace krTess {

class FaceData;

class FACETOR_API TesselateSurface : public Tesselator {
public:
    // The surface stays the caller's and must outlive the tessellator.
    TesselateSurface(const krNUX::nuxCompactSurface& surface, const TessellationProperties& properties,
                     bool flipNormal);
    // Shares the mesh and the surface data; a copy never owns the data.
    TesselateSurface(const TesselateSurface& other);
    TesselateSurface& operator=(const TesselateSurface&) = delete;
    ~TesselateSurface() override;

    // False for a tessellation type other than tessellateToMesh, or when no
    // mesh could be made.
    bool compute() override;
    kr::Reference<krGeom::CompactMesh> getMesh() const { return m_mesh; }
    const FaceData& getSurfaceData();
    void releaseSurfaceData() { m_ownsSurfaceData = false; }
    const krNUX::nuxCompactSurface& getSurface() const { return *m_surface; }
    bool getFlipNorm() const { return m_flipNormal; }

private:
    const krNUX::nuxCompactSurface* m_surface;
    FaceData* m_surfaceData;
    bool m_ownsSurfaceData;
    bool m_flipNormal;
    kr::Reference<krGeom::CompactMesh> m_mesh;
};

}  // namespace krTess
