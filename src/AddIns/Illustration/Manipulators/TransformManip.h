// The transform manipulator: the composite of the transform handles around
// the pivot. It keeps the drag state all its handles share, the direction
// record they use for mirrored axes, and moves the selection freely when a
// drag starts outside every handle.
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "drawdeck_export.h"

namespace krUI {
class MouseEvent;
}

namespace epIllustration {

class TransformContext;

// A handle's direction: the current one follows the sign of the scale, the
// initial one keeps the side the handle is drawn on.
class DRAWDECK_API ManipDirection {
public:
    explicit ManipDirection(const krLinear::Normal& n) : m_current(n), m_initial(n) {}
    virtual ~ManipDirection();
    ManipDirection(const ManipDirection&) = default;
    ManipDirection& operator=(const ManipDirection&) = default;

    krLinear::Vector2 currentSigns() const { return signs(m_current); }
    krLinear::Vector2 initialSigns() const { return signs(m_initial); }
    void updateSigns(const krLinear::Vector2& scale);
    const krLinear::Normal& current() const { return m_current; }
    const krLinear::Normal& initial() const { return m_initial; }

private:
    static krLinear::Vector2 signs(const krLinear::Normal& n);
    krLinear::Normal m_current;
    krLinear::Normal m_initial;
};

class DRAWDECK_API TransformManip : public epCommonModel::Manipulator {
public:
    // The numbers are shared with the handles that compare against them.
    enum ETranformState : int32_t {
        eIdle = 0,
        eMovingPivot = 1,
        eTranslating = 2,
        eRotating = 3,
        eFlipping = 4,
        eTogglingLocalGlobal = 5,
        eScaling = 6,
        eMovingBiasPoint = 7,
        eDragging = 8,
    };

    TransformManip(const krLinear::Vector& xAxis, const krLinear::Vector& yAxis);

    void setContext(TransformContext* context);
    TransformContext* getContext() const { return m_context; }
    const krLinear::Normal& getXAxis() const { return m_xAxis; }
    const krLinear::Normal& getYAxis() const { return m_yAxis; }

    void start(epKernel::OccurrenceRoot* root) override;
    void end(epKernel::OccurrenceRoot* root) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;

    ETranformState getState() const { return m_state; }
    void setState(ETranformState state);
    bool showAllChildren() const { return m_showAllChildren; }
    void setShowAllChildren(bool on) { m_showAllChildren = on; }
    double auxliaryLineAngle() const { return m_auxiliaryLineAngle; }
    void setAuxliaryLineAngle(double radians) { m_auxiliaryLineAngle = radians; }
    float getRadius() const { return 72.0f; }
    float getBoxSize() const { return 6.0f; }

    // The free drag of a press outside every handle.
    void nonManipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event);

    // (old state, new state) on every change.
    krRTB::Signal2Args<int, int> stateChanged;

protected:
    ~TransformManip() override;

private:
    TransformContext* m_context = nullptr;
    krLinear::Normal m_xAxis;
    krLinear::Normal m_yAxis;
    krLinear::Point2 m_pressPoint{0.0, 0.0};
    krLinear::Point2 m_lastPoint{0.0, 0.0};
    ETranformState m_state = eIdle;
    bool m_showAllChildren = true;
    double m_auxiliaryLineAngle = 0.0;
};

}  // namespace epIllustration
