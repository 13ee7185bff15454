// The two small handles of the colour-replace widget: the triangles on its
// target hue wheel that widen or narrow a hue range, and its close button.
// The widget and its wheels are reached through the small interfaces below.
#pragma once

#include <cstdint>

#include "AddIns/CommonModel/Display/DrawItem.h"
#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "drawdeck_export.h"

namespace krImage {
class Image;
}

namespace epIllustration {

enum EColorReplaceSourceTarget : int32_t { eColorReplaceSource = 0, eColorReplaceTarget = 1 };

// One side's parameters of the colour-replace widget.
class DRAWDECK_API ColorReplaceRangeSetter {
public:
    virtual ~ColorReplaceRangeSetter() = default;
    virtual void getHueRange(float& low, float& high) const = 0;
    virtual void setHueRange(float low, float high) = 0;
    virtual bool isEnabled() const = 0;
};

// A hue wheel of the widget.
class DRAWDECK_API ColorReplaceWheel {
public:
    virtual ~ColorReplaceWheel() = default;
    virtual EColorReplaceSourceTarget getSourceTarget() const = 0;
};

// The colour-replace widget as its handles see it.
class DRAWDECK_API ColorReplaceHandleOwner {
public:
    virtual ~ColorReplaceHandleOwner() = default;
    // The widget's centre in the drawing plane.
    virtual krLinear::Point getPosition() const = 0;
    // Null for a side the widget has no setter for.
    virtual ColorReplaceRangeSetter* getSetter(EColorReplaceSourceTarget side) = 0;
    virtual bool isToleranceEnabled(EColorReplaceSourceTarget side) const = 0;
    virtual EColorReplaceSourceTarget getSourceTarget() const = 0;
    virtual void setSourceTarget(EColorReplaceSourceTarget side) = 0;
    // The context's colour-replace mode signal and its close request.
    virtual krRTB::SignalArg<int>& modeChangedSignal() = 0;
    virtual krRTB::SignalVoid& closeRequestSignal() = 0;
};

class DRAWDECK_API TriangleDragManip : public epCommonModel::Manipulator, public krRTB::SignalClient {
public:
    // boundIndex > 0 marks the high bound, otherwise the low one; it is also
    // the direction the triangle points along the ring.
    TriangleDragManip(ColorReplaceHandleOwner* owner, ColorReplaceWheel* wheel, float radius, int boundIndex);

    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;

    epCommonModel::DrawItem* triangleItem() const { return m_triangle.get(); }
    void wheelChanged(EColorReplaceSourceTarget from, EColorReplaceSourceTarget to);

protected:
    ~TriangleDragManip() override;

private:
    void colorReplaceModeChanged(int mode);
    float boundHue() const;
    ColorReplaceRangeSetter* setter() const;

    ColorReplaceHandleOwner* m_owner;
    ColorReplaceWheel* m_wheel;
    kr::Reference<epCommonModel::DrawItem> m_triangle;
    krLinear::Point2 m_lastDragPoint{0.0, 0.0};
    double m_cachedScale = 0.0;
    float m_radius;
    int m_boundIndex;
    bool m_dirty = true;
    float m_cachedHue;
    bool m_cachedEnabled = false;
};

class DRAWDECK_API CloseButtonManip : public epCommonModel::Manipulator {
public:
    // distance in screen pixels from the widget's centre, angle in radians.
    CloseButtonManip(ColorReplaceHandleOwner* owner, double distance, double angle);

    void handleStateChange() override;
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;

    epCommonModel::DrawItem* buttonItem() const { return m_item.get(); }

protected:
    ~CloseButtonManip() override;

private:
    ColorReplaceHandleOwner* m_owner;
    kr::Reference<epCommonModel::DrawItem> m_item;
    krImage::Image* m_image = nullptr;
    double m_distance;
    double m_angle;
    double m_cachedScale = 0.0;
};

// The triangle marking one bound of a hue range: base across the ring at
// the bound's angle, apex along the ring towards higher angles for k > 0.
DRAWDECK_API kr::Reference<krGeom::CompactMesh> makeBoundTriangle(float inner, float outer, float angle, float depth,
                                                                 int direction);

} // namespace epIllustration
