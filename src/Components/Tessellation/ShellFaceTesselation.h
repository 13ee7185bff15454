// One face's boundary tessellation as the surface quadtree sees it: the
// classification of parameter boxes and points against the face's loops.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Tessellation/TessQuadTree.h"
#include "facetor_export.h"

namespace krTess {

class FACETOR_API ShellFaceTesselation {
public:
    ShellFaceTesselation() = default;
    virtual ~ShellFaceTesselation();

    // Until the face's loops are built the face has nothing to classify
    // against: boxes stay unclassified and points unclassified (3).
    virtual boxBoundaryClassifyType classifyBox(const krLinear::Range2d& box) const;
    virtual int classifyPoint(const krLinear::Point2& uv) const;
};

// The quads' boxes, then the samples, against the face's loops.
FACETOR_API void classifyQuadsAndSamples(const ShellFaceTesselation& face, SurfaceQuad* root);

}  // namespace krTess
