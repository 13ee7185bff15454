/*
 * Runs one surface tessellation. compute() chooses the adaptive quad-tree tessellator or the fixed
 * grid from the settings and hands it this object, which carries the surface, the settings, the
 * flip flag and the mesh.
 */
#include "Tessellation/TessSurface.h"

#include "Base/OS/AppOutput.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/TessResults.h"
#include "Tessellation/TessSurfaceAdaptive.h"
#include "Tessellation/TessSurfaceFixed.h"

namespace krTess {

TesselateSurface::TesselateSurface(const krNUX::nuxCompactSurface& surface, const TessellationProperties& properties,
                                   bool flipNormal)
    : Tesselator(properties),
      m_surface(&surface),
      m_surfaceData(nullptr),
      m_ownsSurfaceData(true),
      m_flipNormal(flipNormal),
      m_mesh(new krGeom::CompactMesh())
{
    surface.setReallyRational(1e-8);
}

// The copy holds a plain pointer to the other object's surface data, so that object must outlive
// its use here; the mesh is reference counted.
TesselateSurface::TesselateSurface(const TesselateSurface& other)
    : Tesselator(other),
      m_surface(other.m_surface),
      m_surfaceData(other.m_surfaceData),
      m_ownsSurfaceData(false),
      m_flipNormal(other.m_flipNormal),
      m_mesh(other.m_mesh)
{
}

TesselateSurface::~TesselateSurface()
{
    if (m_ownsSurfaceData)
        delete m_surfaceData;
}

bool TesselateSurface::compute()
{
    krOS::AppOutputStream& out = krOS::AppOutput::getInstance().out;
    out(2, "\n--------------------\nTessellate surface:\n");
    bool result = false;
    // Another tessellation type leaves the result false, but the counts are still printed.
    if (getTessellationType() == tessellateToMesh) {
        if (isAdaptive()) {
            TessSurfaceVelisk velisk(*this);
            result = velisk.compute();
        } else {
            result = tessellateFixedSurface(*this);
        }
    }
    out(2, "    %d vertices and %d triangles\n", m_mesh->getNumVertices(), m_mesh->getNumTriangles());
    return result;
}

const FaceData& TesselateSurface::getSurfaceData()
{
    // Built from the mesh on the first request and then kept, so a later compute() does not
    // refresh it.
    if (!m_surfaceData) {
        // Data built here is this object's, also in a copy.
        m_surfaceData = createFaceData(m_mesh.get());
        m_ownsSurfaceData = true;
    }
    return *m_surfaceData;
}

}  // namespace krTess
