// The translate arrows, the rotate knob and the flip buttons of the
// transform manipulator. Each drag or click is one step: "Translate Image",
// "Rotate Image" or "Flip Image".
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/Manipulators/HandleQuad.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "Base/Linear/Point.h"
#include "drawdeck_export.h"

namespace krUI {
class MouseEvent;
}

namespace epIllustration {

class RulerManip;

class DRAWDECK_API TranslateManip : public QuadHandleManip {
public:
    TranslateManip(TransformManip* owner, const krLinear::Normal& axis);
    static HandleLook& look();
    void setRuler(RulerManip* ruler) { m_ruler = ruler; }
    RulerManip* getRuler() const { return m_ruler; }

    bool suppressIntersectionTest() override { return false; }
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    ManipDirection& getDirection() { return m_direction; }
    bool isXAxis() const { return m_xAxis; }
    // The arrow pointing the other way from the far side of the pivot,
    // drawn while a translation runs; one item for the whole drag.
    const HandleQuad& mirror() const { return m_mirror; }

protected:
    ~TranslateManip() override;

private:
    RulerManip* m_ruler = nullptr;
    krLinear::Point2 m_pressPoint{0.0, 0.0};
    krLinear::Point2 m_lastPoint{0.0, 0.0};
    ManipDirection m_direction;
    HandleQuad m_mirror;
    bool m_xAxis;
};

class DRAWDECK_API RotateManip : public QuadHandleManip {
public:
    // Images of the look record, in its order.
    enum Image : int { eBackground = 3, eBackgroundInactive = 4 };

    explicit RotateManip(TransformManip* owner);
    static HandleLook& look();

    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    // The knob and its background 92 pixels below the pivot.
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    bool hasMoved() const { return m_moved; }
    const HandleQuad& background() const { return m_background; }

protected:
    ~RotateManip() override;

private:
    krLinear::Point2 m_lastPoint{0.0, 0.0};
    HandleQuad m_background;
    bool m_moved = false;
};

class DRAWDECK_API FlipManip : public QuadHandleManip {
public:
    FlipManip(TransformManip* owner, const krLinear::Normal& axis);
    static HandleLook& look();

    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    ManipDirection& getDirection() { return m_direction; }

protected:
    ~FlipManip() override;

private:
    ManipDirection m_direction;
};

// The angle in radians between (x, y, 0) and a unit axis of the canvas, as
// the auxiliary line takes it.
DRAWDECK_API double angleToAxis(const krLinear::Vector2& v, const krLinear::Normal& axis);

}  // namespace epIllustration
