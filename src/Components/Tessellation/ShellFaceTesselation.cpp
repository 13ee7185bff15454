#include "Tessellation/ShellFaceTesselation.h"

namespace krTess {

ShellFaceTesselation::~ShellFaceTesselation() = default;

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
