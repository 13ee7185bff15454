// The handles of a text transform session: the rotate knob, which turns
// the text about its pivot snapping to multiples of 45 degrees, and the
// corner and font handles, which scale the font by the pointer's vertical
// motion in the text's own frame. Each release is one step of the vector
// text tool ("Rotate Text", "Scale Font").
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/Manipulators/HandleQuad.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "Base/Linear/Point.h"
#include "drawdeck_export.h"

namespace epCommonModel {
class Point3d;
}
namespace krUI {
class Cursor;
class MouseEvent;
}  // namespace krUI

namespace epIllustration {

class TextTransformContext;

// What the handles ask of the text transform manipulator that holds them.
class DRAWDECK_API TextHandleOwner {
public:
    // The numbers the manipulator shares with its handles.
    enum ETransformState : int { eIdle = 0, eRotating = 1, eFontScaling = 3, eCornerScaling = 4 };
    virtual ~TextHandleOwner();
    // Null: the handles take no events and draw nothing.
    virtual TextTransformContext* getTextContext() const = 0;
    virtual int getTransformState() const = 0;
    virtual void setTransformState(int state) = 0;
    // Corner points and pivot follow the active text's box.
    virtual void updateManipsPosition() = 0;
};

// The rotation a drag asks for: the first multiple 45 i (i = -8 ... 8) within
// 8 degrees, else the angle itself.
DRAWDECK_API double snapTextRotation(double degrees, bool& snapped);

// The factor a step of dy (text frame, world units) gives a handle whose
// box edge is b long: corners 0 and 1 shrink as the pointer rises, corners
// 2 and 3 and the font handle (corner -1) grow. 1 for an empty edge.
DRAWDECK_API double textFontFactor(int corner, double dy, double b);
// The box part a corner handle keeps: 7, 8, 5, 6 for corners 0 to 3.
DRAWDECK_API VectorText::EResizeType textCornerResizeType(int corner);

class DRAWDECK_API RotateTextManip : public epCommonModel::Manipulator {
public:
    explicit RotateTextManip(TextHandleOwner* owner);

    void setDirty() { m_dirty = true; }
    void handleStateChange() override;
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    krUI::Cursor* onCursorQuery(epCommonModel::CallInfo& call) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;

    // The knob's centre in the text frame (pivot, then the text's turn).
    krLinear::Vector2 knobOffset() const { return krLinear::Vector2(0.0, -m_distance - 10.0); }
    const HandleQuad& knob() const { return m_handle; }
    const HandleQuad& background() const { return m_background; }
    bool hasMoved() const { return m_moved; }

protected:
    ~RotateTextManip() override;

private:
    TextHandleOwner* m_owner;
    int m_image = 0;
    HandleQuad m_handle;
    HandleQuad m_background;
    double m_zoom = 0.0;
    double m_distance = 72.0;
    krLinear::Point2 m_lastPoint{0.0, 0.0};
    // The turn at the last point, the one the sweep adds to.
    double m_baseRotation = 0.0;
    bool m_moved = false;
    bool m_dirty = false;
};

class DRAWDECK_API ScaleTextPointManip : public epCommonModel::Manipulator {
public:
    ScaleTextPointManip(epCommonModel::Point3d* point, VectorText::ETextCorner corner, TextHandleOwner* owner);

    VectorText::ETextCorner getCorner() const { return m_corner; }
    epCommonModel::Point3d* getPoint() const { return m_point; }
    void setContext(TextTransformContext* context) { m_context = context; }
    TextTransformContext* getContext() const { return m_context; }

    void handleStateChange() override;
    void handleVisibilityChange() override;
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    krUI::Cursor* onCursorQuery(epCommonModel::CallInfo& call) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    const HandleQuad& quad() const { return m_quad; }
    bool isDragging() const { return m_dragging; }

protected:
    ~ScaleTextPointManip() override;

private:
    TextHandleOwner* m_owner;
    TextTransformContext* m_context = nullptr;
    epCommonModel::Point3d* m_point;
    int m_image = 0;
    HandleQuad m_quad;
    VectorText::ETextCorner m_corner;
    bool m_dragging = false;
    krLinear::Point2 m_lastPoint{0.0, 0.0};
};

class DRAWDECK_API ScaleTextFontManip : public epCommonModel::Manipulator {
public:
    explicit ScaleTextFontManip(TextHandleOwner* owner);

    // Once set, every update rebuilds: the owner moves its handles often.
    void setDirty() { m_dirty = true; }
    void handleStateChange() override;
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    krUI::Cursor* onCursorQuery(epCommonModel::CallInfo& call) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    krLinear::Vector2 handleOffset() const { return krLinear::Vector2(0.0, m_distance + 10.0); }
    const HandleQuad& quad() const { return m_quad; }
    bool isDragging() const { return m_dragging; }

protected:
    ~ScaleTextFontManip() override;

private:
    TextHandleOwner* m_owner;
    int m_image = 0;
    HandleQuad m_quad;
    double m_distance = 72.0;
    bool m_dirty = false;
    bool m_dragging = false;
    krLinear::Point2 m_lastPoint{0.0, 0.0};
};

}  // namespace epIllustration
