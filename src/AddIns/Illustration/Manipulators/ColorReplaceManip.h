// The on-canvas widget of the colour-replace effect: a hue wheel for the
// target colour inside one for the source range, a saturation-lightness
// diamond in the middle, triangles, hue dots and a close button. Every part
// reads and writes hue, saturation and lightness only through the widget's
// two parameter setters, which map them onto the context's source ranges,
// target ranges or target shifts by its colour-replace mode.
#pragma once

#include "AddIns/CommonModel/Display/DrawItem.h"
#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/SelectionManipulators/ColorReplaceHandles.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Color.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace krGeom {
class CompactMesh;
}
namespace krImage {
class Image;
}
namespace krUI {
class MouseEvent;
}

namespace epIllustration {

class ColorReplaceContext;
class ColorReplaceManip;

// One side's hue range (degrees) and saturation and lightness ranges
// (fractions); with no enabled effect, sets do nothing and gets answer 0.
class DRAWDECK_API ColorReplaceParamSetter : public epSupport::ReferenceCount, public ColorReplaceRangeSetter {
public:
    virtual void setHue(float lo, float hi) = 0;
    virtual void getHue(float& lo, float& hi) const = 0;
    virtual void setSaturation(float lo, float hi) = 0;
    virtual void getSaturation(float& lo, float& hi) const = 0;
    virtual void setLightness(float lo, float hi) = 0;
    virtual void getLightness(float& lo, float& hi) const = 0;
    virtual float getTolerance() const = 0;
    bool isEnabled() const override;
    void setContext(ColorReplaceContext* context) { m_context = context; }
    ColorReplaceContext* getContext() const { return m_context; }

    void getHueRange(float& lo, float& hi) const override { getHue(lo, hi); }
    void setHueRange(float lo, float hi) override { setHue(lo, hi); }

protected:
    ColorReplaceParamSetter() = default;
    ~ColorReplaceParamSetter() override;
    // The write, then the context's bake and the side's parameter signal.
    template <class Write>
    void write(int side, Write w);
    int mode() const;

private:
    ColorReplaceContext* m_context = nullptr;
};

class DRAWDECK_API ColorReplaceParamSetterSource : public ColorReplaceParamSetter {
public:
    void setHue(float lo, float hi) override;
    void getHue(float& lo, float& hi) const override;
    void setSaturation(float lo, float hi) override;
    void getSaturation(float& lo, float& hi) const override;
    void setLightness(float lo, float hi) override;
    void getLightness(float& lo, float& hi) const override;
    float getTolerance() const override;
};

// Saturation and lightness of the target are single values: the context's
// shifts in -1..1 seen as 0..1.
class DRAWDECK_API ColorReplaceParamSetterTarget : public ColorReplaceParamSetter {
public:
    void setHue(float lo, float hi) override;
    void getHue(float& lo, float& hi) const override;
    void setSaturation(float lo, float hi) override;
    void getSaturation(float& lo, float& hi) const override;
    // Mode 2 edits the source lightness range: 0.2 wide about the value,
    // kept inside 0..1.
    void setLightness(float lo, float hi) override;
    void getLightness(float& lo, float& hi) const override;
    float getTolerance() const override { return 0.f; }
};

// The widget's look, loaded once per process (screen pixels).
struct DRAWDECK_API ColorReplaceManipResources {
    bool loaded = false;
    double outerRingOuter = 137.0;
    double outerRingInner = 0.0;
    double innerRingOuter = 0.0;
    double innerRingInner = 0.0;
    double closeButtonRadius = 0.0;
    krUtil::Color8 topLabelColor{0, 0, 0, 255};
    krUtil::Color8 bottomLabelColor{0, 0, 0, 255};
    static ColorReplaceManipResources& get();
    void load();
};

class DRAWDECK_API ColorReplaceManip : public epCommonModel::Manipulator,
                                       public ColorReplaceHandleOwner,
                                       public krRTB::SignalClient {
public:
    ColorReplaceManip();

    // Once, before start.
    void setContext(ColorReplaceContext* context);
    ColorReplaceContext* getContext() const { return m_context; }
    // Builds the parts; a second start builds them afresh.
    void start(epKernel::OccurrenceRoot* root) override;
    void end(epKernel::OccurrenceRoot* root) override;
    // The widget stays at the drawing-plane point under the view's centre.
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    krLinear::Point2 getPosition2() const { return m_position; }

    // ColorReplaceHandleOwner
    krLinear::Point getPosition() const override { return krLinear::Point(m_position[0], m_position[1], 0.0); }
    ColorReplaceParamSetter* getSetter(EColorReplaceSourceTarget side) override;
    bool isToleranceEnabled(EColorReplaceSourceTarget side) const override;
    EColorReplaceSourceTarget getSourceTarget() const override { return m_sourceTarget; }
    void setSourceTarget(EColorReplaceSourceTarget side) override;
    krRTB::SignalArg<int>& modeChangedSignal() override;
    krRTB::SignalVoid& closeRequestSignal() override;

    ColorReplaceParamSetter* getActiveSetter() { return getSetter(m_sourceTarget); }
    bool isHueEnabled(EColorReplaceSourceTarget side) const;
    void colorReplaceModeChanged(int mode);
    // Pointer events outside the parts: tracked, nothing moves. The view's
    // root hands the widget every pointer event that no part takes.
    bool nonManipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event);
    // On the active chain the event goes on to the part; off it, to nonManipEvent.
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    const krLinear::Point2& getPressPoint() const { return m_pressPoint; }
    const krLinear::Point2& getLastPoint() const { return m_lastPoint; }
    bool isFreeDragging() const { return m_freeDrag; }
    const kr::vector<kr::Reference<epKernel::ManipulatorBase>>& modeOneParts() const { return m_modeOneParts; }

protected:
    ~ColorReplaceManip() override;

private:
    void dropParts();

    ColorReplaceContext* m_context = nullptr;
    kr::Reference<ColorReplaceParamSetter> m_sourceSetter;
    kr::Reference<ColorReplaceParamSetter> m_targetSetter;
    EColorReplaceSourceTarget m_sourceTarget = eColorReplaceTarget;
    krLinear::Point2 m_position{0.0, 0.0};
    krLinear::Point2 m_pressPoint{0.0, 0.0};
    krLinear::Point2 m_lastPoint{0.0, 0.0};
    // A press outside the parts began an interaction that its release ends.
    bool m_freeDrag = false;
    kr::vector<kr::Reference<epKernel::ManipulatorBase>> m_parts;
    kr::vector<kr::Reference<epKernel::ManipulatorBase>> m_modeOneParts;
    // Stand in for the context's signals until there is a context.
    krRTB::SignalArg<int> m_noMode;
    krRTB::SignalVoid m_noClose;
};

// ---- hue wheels ----

// [0, 2 pi); straight up for |x| <= 1e-8 with y > 0, straight down else.
DRAWDECK_API double polarAngle(double x, double y);
// Segments per arc: 30 per half turn, at least 1.
DRAWDECK_API int arcSegments(double extent);
DRAWDECK_API kr::Reference<krGeom::CompactMesh> makeRadialSegment(double angle, double r1, double r2, float z);
// Empty for a0 > a1.
DRAWDECK_API kr::Reference<krGeom::CompactMesh> makeSectorOutline(double outer, double inner, double a0, double a1,
                                                                 float z);
DRAWDECK_API kr::Reference<krGeom::CompactMesh> makeSectorFill(double outer, double inner, double a0, double a1,
                                                              float z);
// Forwards from beta and backwards from alpha by the extent; empty for a
// negative extent.
DRAWDECK_API kr::Reference<krGeom::CompactMesh> makeToleranceBrackets(double outer, double inner, double alpha,
                                                                     double beta, double extent, float z);

class DRAWDECK_API HueWheelManip : public epCommonModel::Manipulator,
                                   public ColorReplaceWheel,
                                   public krRTB::SignalClient {
public:
    enum EItem : int { eHueLine = 0, eOutline, eFill, eVeil, eLabel, eBrackets, eItemCount };

    HueWheelManip(ColorReplaceManip* owner, double ringInner, double ringOuter, const krString::CString& imageName,
                  EColorReplaceSourceTarget wheel, const krString::IString& label, const krUtil::Color8& labelColor,
                  double labelAngle);

    EColorReplaceSourceTarget getSourceTarget() const override { return m_wheel; }
    // The range keeps its width and is centred on the hue.
    void updateHue(float hue);
    void wheelChanged(EColorReplaceSourceTarget, EColorReplaceSourceTarget) { m_dirty = true; }
    void modeChanged(int) { m_dirty = true; }

    void handleStateChange() override { m_dirty = true; }
    void handleVisibilityChange() override;
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;

    epCommonModel::DrawItem* ringItem() const { return m_ring.get(); }
    epCommonModel::DrawItem* item(EItem which) const { return m_items[which].get(); }
    const kr::vector<kr::Reference<epCommonModel::DrawItem>>& ticks() const { return m_ticks; }
    krImage::Image* ringImage() const { return m_ringImage; }
    bool isDirty() const { return m_dirty; }

protected:
    ~HueWheelManip() override;

private:
    void setHueAt(epCommonModel::CallInfo& call, const krLinear::Point2& viewport);
    void rebuild(double scale, float lo, float hi, float tolerance, bool hueOn, bool tolOn, bool enabled);

    ColorReplaceManip* m_owner;
    EColorReplaceSourceTarget m_wheel;
    double m_inner;
    double m_outer;
    krString::IString m_label;
    krUtil::Color8 m_labelColor;
    double m_labelAngle;
    krImage::Image* m_images[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    krImage::Image* m_ringImage = nullptr;
    kr::Reference<krImage::Image> m_labelImage;
    kr::Reference<epCommonModel::DrawItem> m_ring;
    kr::Reference<epCommonModel::DrawItem> m_items[eItemCount];
    kr::vector<kr::Reference<epCommonModel::DrawItem>> m_ticks;
    bool m_dirty = true;
    double m_cachedScale = 1.0;
    float m_cachedLo = 0.f;
    float m_cachedHi = 0.f;
    float m_cachedTolerance = 0.f;
    bool m_cachedEnabled = false;
    krLinear::Point2 m_pressPoint{0.0, 0.0};
    krLinear::Point2 m_lastPoint{0.0, 0.0};
};

class DRAWDECK_API ColorDotManip : public epCommonModel::Manipulator {
public:
    ColorDotManip(HueWheelManip* wheel, ColorReplaceManip* owner, const krUtil::Color8& color, double radius,
                  double angle, float hue);
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    epCommonModel::DrawItem* dotItem() const { return m_item.get(); }
    float getHue() const { return m_hue; }
    const krUtil::Color& getColor() const { return m_color; }

protected:
    ~ColorDotManip() override;

private:
    HueWheelManip* m_wheel;
    ColorReplaceManip* m_owner;
    krUtil::Color m_color;
    double m_radius;
    double m_angle;
    float m_hue;
    kr::Reference<epCommonModel::DrawItem> m_item;
    double m_cachedScale = 0.0;
    bool m_cachedEnabled = false;
};

// ---- the saturation-lightness diamond ----

// Screen pixels about the widget centre; S and L in percent.
DRAWDECK_API krLinear::Point2 saturationLightnessToDiamond(double s, double l);
DRAWDECK_API void diamondToSaturationLightness(const krLinear::Point2& p, float& s, float& l);
// Onto |x| + |y| <= 56, snapping to a corner within 12 degrees of it.
DRAWDECK_API krLinear::Point2 clampToDiamond(const krLinear::Point2& p);

class DRAWDECK_API ColorDiamondManip : public epCommonModel::Manipulator, public krRTB::SignalClient {
public:
    enum EItem : int { eGradient = 0, eColourFill, eHorizontalGuide, eVerticalGuide, eMarkerFill, eMarkerOutline,
                       eItemCount };

    explicit ColorDiamondManip(ColorReplaceManip* owner);
    void wheelChanged(EColorReplaceSourceTarget, EColorReplaceSourceTarget) { m_dirty = true; }
    void handleVisibilityChange() override;
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    epCommonModel::DrawItem* item(EItem which) const { return m_items[which].get(); }
    // Where the marker was last drawn, screen pixels about the centre.
    const krLinear::Point2& marker() const { return m_marker; }

protected:
    ~ColorDiamondManip() override;

private:
    void applyAt(epCommonModel::CallInfo& call, const krLinear::Point& world);

    ColorReplaceManip* m_owner;
    kr::Reference<epCommonModel::DrawItem> m_items[eItemCount];
    bool m_dirty = false;
    double m_cachedScale = 0.0;
    float m_cachedS = 0.f;
    float m_cachedL = 0.f;
    bool m_cachedEnabled = false;
    krLinear::Point2 m_marker{0.0, 0.0};
    krLinear::Point2 m_pressPoint{0.0, 0.0};
    krLinear::Point2 m_lastPoint{0.0, 0.0};
};

}  // namespace epIllustration
