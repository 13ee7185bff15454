// What the curve-edit handles share: taking a handle out of the tree it
// hangs in, and the points of a preview they stand on.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"

namespace epKernel {
class ManipulatorBase;
class OccurrenceRoot;
}  // namespace epKernel

namespace epIllustration {

// Ends the handle on the root, which drops the tree's reference; a handle
// never attached there is taken from its parent.
void endCurveEditHandle(epKernel::OccurrenceRoot* root, epKernel::ManipulatorBase* handle);
// Point i of the preview (z 0), clamped to it; the origin for an empty one.
krLinear::Point previewPointAt(const kr::vector<krLinear::Point2>& preview, int index);
// Beside the preview's middle point: 40 units across its chord, on the
// side it bulges to.
krLinear::Point besidePreviewMiddle(const kr::vector<krLinear::Point2>& preview);

}  // namespace epIllustration
