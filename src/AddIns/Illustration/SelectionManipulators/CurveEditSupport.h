// What the curve-edit handles share: taking a handle out of the tree it
// hangs in, and the points of a preview they stand on.
#pragma once

#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditTools.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/CompactMesh.h"

namespace epKernel {
class ManipulatorBase;
class OccurrenceRoot;
}  // namespace epKernel

namespace epIllustration {

// The curve tools' slider over the points, started on the root (which
// holds it) and reporting to the owner; null while the curve tools have
// not installed their slider.
template <class Owner>
SliderHandle* startCurveSlider(Owner* owner, epKernel::OccurrenceRoot* root, const kr::vector<krLinear::Point2>& points,
                               int position, int id, bool visible, void (Owner::*changed)(SliderHandle*, int),
                               void (Owner::*released)(SliderHandle*))
{
    SliderHandle* slider = makeCurveSlider(points, position, id);
    if (!slider)
        return nullptr;
    kr::Reference<SliderHandle> keep(slider);
    slider->setVisible(visible);
    slider->start(root);
    slider->indexChangedSignal.connect(owner, changed);
    slider->releasedSignal.connect(owner, released);
    return slider;
}

// A hidden check mark at the origin under the top manipulator.
template <class Owner>
epCommonModel::CheckMarkManip* addHiddenCheckMark(Owner* owner, epCommonModel::Manipulator* top,
                                                   void (Owner::*clicked)(epCommonModel::CheckMarkManip*, bool))
{
    kr::Reference<epCommonModel::CheckMarkManip> check(new epCommonModel::CheckMarkManip());
    check->setVisible(false);
    check->setPosition(krLinear::Point(0.0, 0.0, 0.0));
    check->clickedSignal.connect(owner, clicked);
    top->addChild(check);
    return check.get();
}

// An opaque red line two wide over the points under the top manipulator.
epCommonModel::PolylineDrawManip* addRangeLine(epCommonModel::Manipulator* top,
                                               const kr::vector<krLinear::Point2>& points);

// A hidden grip under the top manipulator reporting drags and releases.
template <class Owner>
epCommonModel::KCurveGripManip* addHiddenGrip(
    Owner* owner, epCommonModel::Manipulator* top,
    void (Owner::*dragged)(epCommonModel::KCurveGripManip*, const krLinear::Point&, epCommonModel::CallInfo&,
                           krUI::MouseEvent&),
    void (Owner::*released)(epCommonModel::KCurveGripManip*, epCommonModel::CallInfo&, krUI::MouseEvent&))
{
    kr::Reference<epCommonModel::KCurveGripManip> grip(new epCommonModel::KCurveGripManip());
    grip->setVisible(false);
    grip->dragSignal.connect(owner, dragged);
    grip->releaseSignal.connect(owner, released);
    top->addChild(grip);
    return grip.get();
}

// Ends the handle on the root, which drops the tree's reference; a handle
// never attached there is taken from its parent.
void endCurveEditHandle(epKernel::OccurrenceRoot* root, epKernel::ManipulatorBase* handle);
// Point i of the preview (z 0), clamped to it; the origin for an empty one.
krLinear::Point previewPointAt(const kr::vector<krLinear::Point2>& preview, int index);
// Beside the preview's middle point: 40 units across its chord, on the
// side it bulges to.
krLinear::Point besidePreviewMiddle(const kr::vector<krLinear::Point2>& preview);

}  // namespace epIllustration
