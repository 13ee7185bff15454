#include "Tessellation/ShellFaceTesselation.h"

#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"

namespace krTess {

ShellFaceTesselation::ShellFaceTesselation()
    : m_shell(nullptr), m_kernelFace(nullptr), m_surface(nullptr), m_surfaceCtx(nullptr), m_flipped(false),
      m_index(0)
{
}

ShellFaceTesselation::ShellFaceTesselation(ShellTesselation* shell, nux_face* kernelFace)
    : m_shell(shell), m_kernelFace(kernelFace), m_surface(nullptr), m_surfaceCtx(nullptr), m_flipped(false),
      m_index(0)
{
    if (!kernelFace)
        return;
    m_flipped = kernelFace->flipnorm != 0;
    const nux_surface* srf = static_cast<const nux_surface*>(kernelFace->srf);
    if (srf && *static_cast<const int*>(kernelFace->srf) == NUX_SURFACE_ID) {
        m_surface = new krNUX::nuxCompactSurface(srf);
        m_surface->determineSingularities();
        m_surfaceCtx = krNUX::getSurfaceEvalCtx(m_surface);
    }
}

ShellFaceTesselation::~ShellFaceTesselation()
{
    if (m_surfaceCtx)
        krNUX::returnSurfaceEvalCtx(m_surfaceCtx);
    delete m_surface;
}

boxBoundaryClassifyType ShellFaceTesselation::classifyBox(const krLinear::Range2d&) const { return boxUnclassified; }

int ShellFaceTesselation::classifyPoint(const krLinear::Point2&) const { return 3; }

namespace {

void faceClassifyQuads(const ShellFaceTesselation& face, SurfaceQuad* q)
{
    if (!q)
        return;
    if (q->getClassification() == boxUnclassified) {
        krLinear::Range2d box;
        box.set(q->getSample(0)->uv[0], q->getSample(0)->uv[1]);
        box.include(q->getSample(3)->uv[0], q->getSample(3)->uv[1]);
        const boxBoundaryClassifyType c = face.classifyBox(box);
        if (c == boxUnclassified || c == boxInside || c == boxOutside) {
            setSubtreeClassification(q, c);
            return;
        }
        if (c == boxCrossing || c == boxContainsLoop)
            q->setClassification(c);
    }
    for (int i = 0; i < 4; ++i)
        faceClassifyQuads(face, q->getSubQuad(i));
}

void faceMarkSubtree(SurfaceQuad* q, int c)
{
    if (!q)
        return;
    for (int i = 0; i < 4; ++i) {
        q->getSample(i)->classification = c;
        q->getSample(i)->visited = true;
    }
    for (int i = 0; i < 4; ++i)
        faceMarkSubtree(q->getSubQuad(i), c);
}

void faceClassifySamples(const ShellFaceTesselation& face, SurfaceQuad* q)
{
    if (!q)
        return;
    for (int i = 0; i < 4; ++i) {
        SurfaceSample* s = q->getSample(i);
        if (s->classification == 3)
            s->classification = face.classifyPoint(s->uv);
    }
    const int c0 = q->getSample(0)->classification;
    bool same = c0 == 0 || c0 == 2;
    for (int i = 1; i < 4 && same; ++i)
        same = q->getSample(i)->classification == c0;
    if (same) {
        if (q->isLeafQuad())
            return;
        if (int(q->getClassification()) == c0) {
            faceMarkSubtree(q, c0);
            return;
        }
    }
    for (int i = 0; i < 4; ++i)
        faceClassifySamples(face, q->getSubQuad(i));
}

}  // namespace

void classifyQuadsAndSamples(const ShellFaceTesselation& face, SurfaceQuad* root)
{
    faceClassifyQuads(face, root);
    faceClassifySamples(face, root);
}

}  // namespace krTess
