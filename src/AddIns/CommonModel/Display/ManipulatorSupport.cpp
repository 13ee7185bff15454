/*
 * Independent helpers for handles, sharing no state: the enabling rule of the inference engine,
 * conversions between viewport pixels and canvas units, and two functions that build or scale a
 * compact mesh in place. The mesh functions work on the caller's mesh and return nothing.
 */
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"

#include <cmath>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/ProjMatrix.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshTransform/MeshTransform.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "RasterImage/Image.h"

namespace epCommonModel {

InferenceEngine::~InferenceEngine() = default;

void InferenceEngine::reset()
{
    clearCache();
    clearState();
}

bool InferenceEngine::isEnabled() const
{
    // Forcing wins even when the engine is not available; the switch alone is not enough.
    if (m_forced)
        return true;
    return m_available && m_switchedOn;
}

RenderInfo::~RenderInfo() = default;
InvRenderInfo::~InvRenderInfo() = default;

krLinear::Point getWorldPosition(const krGeom::Camera* camera, const krLinear::Point2& viewport)
{
    krLinear::ProjMatrix toWorld;
    camera->getViewportToWorld(toWorld);
    const krLinear::HPoint h = krLinear::HPoint(viewport[0], viewport[1], 0.0, 1.0) * toWorld;
    // The product is homogeneous, so x and y are divided by w: (4, 6, 1, 2) gives (2, 3). The
    // resulting z is dropped for 0. The camera must not be null.
    const double w = h[3];
    return krLinear::Point(h[0] / w, h[1] / w, 0.0);
}

double get2DScale(UpdateContext& context)
{
    // At 4 pixels per canvas unit this gives 0.25, so a handle 8 pixels wide is built 2 units
    // wide.
    return 1.0 / context.callInfo().getCamera().pixelScaleOrtho();
}

void constructDashline(const krLinear::Point& from, const krLinear::Point& to, int dashes, krGeom::CompactMesh& mesh)
{
    if (dashes <= 0) {
        mesh.resizeLineArray(0);
        mesh.resizeVertexArray(0);
        return;
    }
    mesh.resizeLineArray(dashes);
    mesh.resizeVertexArray(2 * dashes);
    // Dashes and gaps together make 2n - 1 equal parts. Three dashes from 0 to 10 give a step of 2
    // and the dashes 0-2, 4-6 and 8-10. The early return above keeps the divisor at 1 or more.
    const krLinear::Vector step = (to - from) / static_cast<double>(2 * dashes - 1);
    krGeom::MeshVertex* v = mesh.getVertices();
    krGeom::MeshLine* lines = mesh.getLines();
    for (int i = 0; i < dashes; ++i) {
        const krLinear::Point a = from + step * static_cast<double>(2 * i);
        const krLinear::Point b = from + step * static_cast<double>(2 * i + 1);
        v[2 * i] = krGeom::MeshVertex{static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2])};
        v[2 * i + 1] =
            krGeom::MeshVertex{static_cast<float>(b[0]), static_cast<float>(b[1]), static_cast<float>(b[2])};
        lines[i][0] = 2 * i;
        lines[i][1] = 2 * i + 1;
    }
}

void fitMeshToImage(const float range[2], const krImage::Image* image, krGeom::CompactMesh& mesh,
                    double pixelsPerUnit)
{
    const float d = std::fabs(range[1] - range[0]);
    // A range of almost no width would divide by nearly zero below, so the mesh is left as it was.
    if (d < krLinear::epsilonTolFlt || !image)
        return;
    const float sx = static_cast<float>(image->xSize()) / static_cast<float>(pixelsPerUnit);
    const float sy = static_cast<float>(image->ySize()) / static_cast<float>(pixelsPerUnit);
    krLinear::AffineMatrix m(1.0);
    // Both axes divide by the same range. For a range of 0 to 2, a 200 by 100 image and 2 pixels
    // per unit, the factors are 50 and 25, so a 2 by 2 mesh becomes 100 by 50.
    m.scale(sx / d, sy / d, 1.0);
    krGeom::meshTransform(mesh, krLinear::AffineMatrixFlt(m));
}

}  // namespace epCommonModel
