// The small delete button beside a point handle on a curve: it sits a few
// pixels off the point, across the curve's direction, at a constant pixel
// size, and reports a press.
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Kernel/Support/ReferenceCount.h"
#include "curvewright_export.h"

namespace krImage {
class Image;
}
namespace epKernel {
class EntityModification;
}

namespace epCommonModel {

class NurbsCurve;

// Draws and places the delete button of `parent` (the point handle) for
// `owner` (the button's manipulator). The curve is watched, not held: the
// tangent follows its shape changes, and a curve that goes is dropped.
class CURVEWRIGHT_API DeleteHandleManipInteraction : public epSupport::ReferenceCount, public krRTB::SignalClient {
public:
    DeleteHandleManipInteraction(const NurbsCurve* curve, Manipulator* parent, Manipulator* owner, float depth);

    // Pixels between the point and the button.
    void setPosition(double pixels);
    void setIsHidden(bool hidden);
    void setLeftHand(bool left);
    // Moves the watch to the new curve.
    void setCurve(const NurbsCurve* curve);
    const NurbsCurve* getCurve() const { return m_curve.get(); }

    void handleUpdate(UpdateContext& context);
    void handleStateChange();
    void handleVisibilityChange();
    krUI::Cursor* onCursorQuery(CallInfo& call);
    Manipulator* getParent() const { return m_parent; }
    DrawItem* getDrawItem() const { return m_item.get(); }
    const krLinear::Vector& getTangent() const { return m_tangent; }
    bool isDirty() const { return m_dirty; }

    void updateTangent();
    void updateTangent(epKernel::EntityModification& modification);
    void updateManipPosition();

protected:
    ~DeleteHandleManipInteraction() override;

private:
    void watch(const NurbsCurve* curve);
    void unwatch();

    Manipulator* m_parent;
    epSupport::WeakReference<const NurbsCurve> m_curve;
    kr::Reference<DrawItem> m_item;
    double m_scale = 0.0;
    krLinear::Point m_parentLocation{0.0, 0.0, 0.0};
    krLinear::Vector m_tangent{1.0, 0.0, 0.0};
    bool m_dirty = false;
    bool m_hidden = false;
    krImage::Image* m_image = nullptr;
    Manipulator* m_owner;
    bool m_leftHand = false;
    double m_offset = 6.0;
    float m_depth;
    krRTB::Connection* m_connection = nullptr;
};

// The delete button's manipulator: a press sends deleteClicked, the
// release that follows deleteReleased.
class CURVEWRIGHT_API DeleteHandleManip : public Manipulator {
public:
    DeleteHandleManip(const NurbsCurve* curve, Manipulator* owner);

    void setCurve(const NurbsCurve* curve) { m_interaction->setCurve(curve); }
    void setIsHidden(bool hidden) { m_interaction->setIsHidden(hidden); }
    void setLeftHand(bool left) { m_interaction->setLeftHand(left); }
    void setPosition(double pixels) { m_interaction->setPosition(pixels); }
    DeleteHandleManipInteraction& interaction() const { return *m_interaction; }

    void handleUpdate(UpdateContext& context) override;
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    krUI::Cursor* onCursorQuery(CallInfo& call) override;

    krRTB::SignalArg<DeleteHandleManip*> deleteClicked;
    krRTB::SignalArg<DeleteHandleManip*> deleteReleased;

protected:
    ~DeleteHandleManip() override;
    void handleStateChange() override;
    void handleVisibilityChange() override;

private:
    kr::Reference<DeleteHandleManipInteraction> m_interaction;
    bool m_pressed = false;
};

}  // namespace epCommonModel
