// The scale handles of the transform manipulator: one per axis and one on
// the diagonal (free or keeping the ratio). Both turn pointer drags into
// scale steps through a shared interaction that clamps each step and keeps
// a warp's box inside its size limits; every drag is one "Scale Image" step.
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/Manipulators/HandleQuad.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "drawdeck_export.h"

namespace krImage {
class Image;
}
namespace krUI {
class MouseEvent;
}

namespace epIllustration {

class TransformContext;

class DRAWDECK_API ScaleManipInteraction : public epSupport::ReferenceCount {
public:
    ScaleManipInteraction(TransformManip* owner, const krLinear::Normal& direction, epCommonModel::Manipulator* handle,
                          const krString::CString& prefix, float distanceFactor);

    void updateHandle(epCommonModel::UpdateContext& context);
    // False when the event gave a pixel delta for the handle to turn into a
    // scale step; true when nothing more is needed.
    bool processEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, krLinear::Vector2& delta);
    void applyScaleDelta(krLinear::Vector2& scale, const krLinear::Vector2& step);
    void getSizes(float& box, float& radius) const;
    ManipDirection& getDirection() { return m_direction; }
    const ManipDirection& getDirection() const { return m_direction; }
    bool hasMoved() const { return m_dragged; }
    const krLinear::Vector2& getPressScale() const { return m_pressScale; }
    const krLinear::Point& getUnscaledBoxSize() const { return m_unscaledBox; }
    double getStoredZoom() const { return m_zoom; }
    float getDistanceFactor() const { return m_distanceFactor; }
    void drawStateChanged();
    void visibilityChanged();
    const HandleQuad& quad() const { return m_quad; }
    krImage::Image* currentImage() const { return m_image; }

protected:
    ~ScaleManipInteraction() override;

private:
    TransformContext* context() const;
    void measureUnscaledBox();
    void chooseImage(krImage::Image* image);

    TransformManip* m_owner;
    krLinear::Point2 m_pressPoint{0.0, 0.0};
    krLinear::Point2 m_lastPoint{0.0, 0.0};
    ManipDirection m_direction;
    float m_distanceFactor;
    krLinear::Vector2 m_pressScale{1.0, 1.0};
    krLinear::Point m_unscaledBox{0.0, 0.0, 0.0};
    HandleQuad m_quad;
    double m_zoom = 1.0;
    bool m_dragged = false;
    epCommonModel::Manipulator* m_handle;
    krImage::Image* m_image = nullptr;
    krString::CString m_prefix;
    krImage::Image* m_default = nullptr;
    krImage::Image* m_highlight = nullptr;
    krImage::Image* m_inactive = nullptr;
};

class DRAWDECK_API AxisScaleManip : public epCommonModel::Manipulator {
public:
    AxisScaleManip(TransformManip* owner, const krLinear::Normal& axis, const krString::CString& prefix);

    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    krUI::Cursor* onCursorQuery(epCommonModel::CallInfo& call) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    ScaleManipInteraction* getInteraction() const { return m_interaction.get(); }
    bool isXAxis() const { return m_xAxis; }
    // The tick's end points in the handle frame.
    const krLinear::Point2& tickStart() const { return m_tick[0]; }
    const krLinear::Point2& tickEnd() const { return m_tick[1]; }
    epCommonModel::DrawItem* tickItem() const { return m_tickItem.get(); }

protected:
    ~AxisScaleManip() override;
    void handleStateChange() override;
    void handleVisibilityChange() override;

private:
    TransformManip* m_owner;
    krLinear::Point2 m_tick[2] = {{0.0, 0.0}, {0.0, 0.0}};
    kr::Reference<epCommonModel::DrawItem> m_tickItem;
    kr::Reference<ScaleManipInteraction> m_interaction;
    bool m_xAxis;
};

class DRAWDECK_API BidirectionalScaleManip : public epCommonModel::Manipulator {
public:
    BidirectionalScaleManip(TransformManip* owner, const krLinear::Normal& diagonal, bool ratioMode, float factor);

    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    krUI::Cursor* onCursorQuery(epCommonModel::CallInfo& call) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    ScaleManipInteraction* getInteraction() const { return m_interaction.get(); }
    bool isRatioMode() const { return m_ratio; }
    float getFactor() const { return m_factor; }
    bool hasDashes() const { return !m_dashes[0].isNull(); }
    // 0: from the axis to the corner along X's level, 1: down to the X axis.
    epCommonModel::DrawItem* dashItem(int i) const { return m_dashes[i].get(); }

protected:
    ~BidirectionalScaleManip() override;
    void handleStateChange() override;
    void handleVisibilityChange() override;

private:
    TransformManip* m_owner;
    kr::Reference<epCommonModel::DrawItem> m_dashes[2];
    kr::Reference<ScaleManipInteraction> m_interaction;
    bool m_ratio;
    float m_factor;
};

}  // namespace epIllustration
