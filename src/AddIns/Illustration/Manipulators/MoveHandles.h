// The translate arrows, the rotate knob and the flip buttons of the
// transform manipulator. Each drag or click is one step: "Translate Image",
// "Rotate Image" or "Flip Image".
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "Base/Linear/Point.h"
#include "drawdeck_export.h"

namespace krUI {
class MouseEvent;
}

namespace epIllustration {

class RulerManip;

class DRAWDECK_API TranslateManip : public epCommonModel::Manipulator {
public:
    TranslateManip(TransformManip* owner, const krLinear::Normal& axis);
    void setRuler(RulerManip* ruler) { m_ruler = ruler; }
    RulerManip* getRuler() const { return m_ruler; }

    bool suppressIntersectionTest() override { return false; }
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    ManipDirection& getDirection() { return m_direction; }
    bool isXAxis() const { return m_xAxis; }

protected:
    ~TranslateManip() override;

private:
    TransformManip* m_owner;
    RulerManip* m_ruler = nullptr;
    krLinear::Point2 m_pressPoint{0.0, 0.0};
    krLinear::Point2 m_lastPoint{0.0, 0.0};
    ManipDirection m_direction;
    bool m_xAxis;
};

class DRAWDECK_API RotateManip : public epCommonModel::Manipulator {
public:
    explicit RotateManip(TransformManip* owner);

    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    bool hasMoved() const { return m_moved; }

protected:
    ~RotateManip() override;

private:
    TransformManip* m_owner;
    krLinear::Point2 m_lastPoint{0.0, 0.0};
    bool m_moved = false;
};

class DRAWDECK_API FlipManip : public epCommonModel::Manipulator {
public:
    FlipManip(TransformManip* owner, const krLinear::Normal& axis);

    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    ManipDirection& getDirection() { return m_direction; }

protected:
    ~FlipManip() override;

private:
    TransformManip* m_owner;
    ManipDirection m_direction;
};

// The angle in radians between (x, y, 0) and a unit axis of the canvas, as
// the auxiliary line takes it.
DRAWDECK_API double angleToAxis(const krLinear::Vector2& v, const krLinear::Normal& axis);

}  // namespace epIllustration
