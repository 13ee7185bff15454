// One drag gesture of a transform handle: made on the press from the
// handle's line, plane or point, it starts the handle's transformer, turns
// every later pointer event into a translation, scaling or rotation since
// the press, and finishes the transformer when it is released.
#pragma once

#include "AddIns/CommonModel/Core/Transformer.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Kernel/Support/ReferenceCount.h"
#include "curvewright_export.h"

namespace krUI {
class PositionEvent;
}

namespace epCommonModel {

class CallInfo;

class CURVEWRIGHT_API XFormManipBehaviour : public epSupport::ReferenceCount {
public:
    explicit XFormManipBehaviour(const kr::Reference<Transformer>& transformer);
    XFormManipBehaviour(const XFormManipBehaviour& other);
    XFormManipBehaviour& operator=(const XFormManipBehaviour& other);
    // Finishes the transformer, whether or not the gesture could be measured.
    ~XFormManipBehaviour() override;

    virtual void update(CallInfo& call, krUI::PositionEvent& event) = 0;
    Transformer& transformer() const { return *m_transformer; }

protected:
    kr::Reference<Transformer> m_transformer;
};

// Along a line, on a plane that holds it and faces the viewer.
CURVEWRIGHT_API kr::Reference<XFormManipBehaviour> createXFormLineTranslator(const kr::Reference<Transformer>& t,
                                                                             CallInfo& call,
                                                                             krUI::PositionEvent& event,
                                                                             const krLinear::Line& line);
CURVEWRIGHT_API kr::Reference<XFormManipBehaviour> createXFormPlaneTranslator(const kr::Reference<Transformer>& t,
                                                                              CallInfo& call,
                                                                              krUI::PositionEvent& event,
                                                                              const krLinear::Plane& plane);
// On the plane through the point that faces the view.
CURVEWRIGHT_API kr::Reference<XFormManipBehaviour> createXFormViewPlaneTranslator(
    const kr::Reference<Transformer>& t, CallInfo& call, krUI::PositionEvent& event, const krLinear::Point& point);
// About the plane's own normal; the accumulating form keeps counting
// through whole turns, the other stays within half a turn of the press.
CURVEWRIGHT_API kr::Reference<XFormManipBehaviour> createXFormPlaneRotator(const kr::Reference<Transformer>& t,
                                                                           CallInfo& call,
                                                                           krUI::PositionEvent& event,
                                                                           const krLinear::Plane& plane,
                                                                           bool accumulative);
// Scale 1 + the offset along the line; flipped, dragging along the
// reversed direction enlarges.
CURVEWRIGHT_API kr::Reference<XFormManipBehaviour> createXFormLineScaler(const kr::Reference<Transformer>& t,
                                                                         CallInfo& call, krUI::PositionEvent& event,
                                                                         const krLinear::Line& line, bool flipped);
// For the scale handle's corners: both axes grow alike, by the motion
// along the directions first and second (turned towards the viewer).
CURVEWRIGHT_API kr::Reference<XFormManipBehaviour> createXFormProportionalPlanarScaler(
    const kr::Reference<Transformer>& t, CallInfo& call, krUI::PositionEvent& event, const krLinear::Point& origin,
    const krLinear::Normal& first, const krLinear::Normal& second, bool firstFlipped, bool secondFlipped);
// For the scale handle's centre: uniform scaling by screen motion.
CURVEWRIGHT_API kr::Reference<XFormManipBehaviour> createXFormPlaneProportionalScaler(
    const kr::Reference<Transformer>& t, CallInfo& call, krUI::PositionEvent& event, const krLinear::Point& origin);

}  // namespace epCommonModel
