/*
 * Detaches curve-edit handles from the manipulator tree, builds the red range line, and turns
 * preview indexes into canvas points that the handles can stand on.
 */
#include "AddIns/Illustration/SelectionManipulators/CurveEditSupport.h"

#include <algorithm>

#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/Transactions/Manipulator.h"

namespace epIllustration {

void endCurveEditHandle(epKernel::OccurrenceRoot* root, epKernel::ManipulatorBase* handle)
{
    // Ending the handle can drop the tree's last reference, yet getParent is still called on it
    // afterwards.
    kr::Reference<epKernel::ManipulatorBase> keep(handle);
    handle->end(root);
    if (handle->getParent())
        handle->removeThisManip();
}

epCommonModel::PolylineDrawManip* addRangeLine(epCommonModel::Manipulator* top, const kr::vector<krLinear::Point2>& points)
{
    kr::Reference<epCommonModel::PolylineDrawManip> line(new epCommonModel::PolylineDrawManip(points, 0, 0));
    const krUtil::Color red(1.0f, 0.0f, 0.0f, 1.0f);
    line->setColor(red, red, red);
    line->setLineWidth(2.0f);
    top->addChild(line);
    return line.get();
}

krLinear::Point previewPointAt(const kr::vector<krLinear::Point2>& preview, int index)
{
    // Without this return an empty preview would clamp to index 0 and read a point that is not
    // there.
    if (preview.size() == 0)
        return krLinear::Point(0.0, 0.0, 0.0);
    // With five points, index 7 becomes 4 and index -1 becomes 0.
    const int i = std::max(0, std::min(index, preview.size() - 1));
    return krLinear::Point(preview[i][0], preview[i][1], 0.0);
}

krLinear::Point besidePreviewMiddle(const kr::vector<krLinear::Point2>& preview)
{
    return previewPointAt(preview, preview.size() / 2) + KCurveContextUtil::calculateOffset(preview, -1, -1);
}

}  // namespace epIllustration
