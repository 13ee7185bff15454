// The warp manipulator: corner and side handles around the warp's cage that
// scale the affine part about the opposite corner or side (mode 0), bend
// or move the cage (modes 1 and 2), and the transform manipulator for
// moving, turning, scaling and flipping the whole.
#pragma once

#include <map>

#include "AddIns/CommonModel/Display/ConstrainedCurveHandles.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/Manipulators/BiasPointManip.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epKernel {
class SelectionSet;
}
namespace krUI {
class MouseEvent;
}

namespace epIllustration {

class TransformManip;
class TransformWarpManip;
class ScaleCurveManip;

// Moves the pivot to the opposite corner or side for a scaling drag and
// puts it back, in the box's own proportions, afterwards.
class DRAWDECK_API PivotHelper {
public:
    explicit PivotHelper(TransformWarpManip* manip) : m_manip(manip) {}
    void movePivotToOppositeCorner(TransformWarpContext::EWarpCorners corner);
    void movePivotToOppositeSpline(TransformWarpContext::EWarpSplines side);
    void cachePivotUV();
    // Nothing before a first cachePivotUV: there is no place to go back to.
    void restorePivotUV();
    bool hasCache() const { return m_cached; }

private:
    TransformWarpManip* m_manip;
    double m_u = 0.5, m_v = 0.5, m_scaleX = 1.0, m_scaleY = 1.0;
    bool m_cached = false;
};

// The scale factors of one drag event about the pivot: the pointer's
// offset from the pivot against its offset at the press, as a new total
// scale through the handles' clamp (never 0, at most half again per
// event), returned as the factors from the current scale.
DRAWDECK_API krLinear::Vector2 pressRelativeFactors(const krLinear::Vector2& pressOffset,
                                                    const krLinear::Vector2& nowOffset,
                                                    const krLinear::Vector2& pressScale,
                                                    const krLinear::Vector2& currentScale);

class DRAWDECK_API ScalePointManip : public epCommonModel::PointManip {
public:
    ScalePointManip(epCommonModel::Point3d* point, TransformWarpContext::EWarpCorners corner, TransformWarpManip* owner);
    TransformWarpContext::EWarpCorners getCorner() const { return m_corner; }
    bool isHidden() const override;
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;

protected:
    ~ScalePointManip() override;
    void handleStateChange() override;
    bool scaleEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event);

private:
    TransformWarpManip* m_owner;
    TransformWarpContext::EWarpCorners m_corner;
    krLinear::Vector2 m_pressOffset{0.0, 0.0};
    krLinear::Vector2 m_pressScale{1.0, 1.0};
    PivotHelper m_pivot;
};

class DRAWDECK_API ScaleCurveManip : public epCommonModel::CurveManip {
public:
    ScaleCurveManip(TransformWarpManip* owner, TransformWarpContext::EWarpSplines side);
    void cornerPointHighlighted(bool on) { m_cornerHighlight = on; }
    bool isCornerHighlighted() const { return m_cornerHighlight; }
    TransformWarpContext::EWarpSplines getSide() const { return m_side; }
    // Drawn in the active colour at the last update: its corner is lit, or
    // one of its own points is dragged or drawn active.
    bool isLit() const { return m_lit; }
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;

protected:
    ~ScaleCurveManip() override;
    bool scaleEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event);
    bool distortEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event);
    // A press inside a box thinner across this side than the side's pick
    // band: it lands on the content, which the drag moves.
    bool givesWayToMove(epCommonModel::CallInfo& call, const krLinear::Point2& viewport) const;

private:
    TransformWarpManip* m_owner;
    TransformWarpContext::EWarpSplines m_side;
    // The drag this side gave way to: the layer moves with it.
    bool m_moving = false;
    krLinear::Vector2 m_pressOffset{0.0, 0.0};
    krLinear::Vector2 m_pressScale{1.0, 1.0};
    PivotHelper m_pivot;
    bool m_cornerHighlight = false;
    bool m_lit = false;
};

class DRAWDECK_API TransformWarpManip : public epCommonModel::Manipulator, public BiasOwner {
public:
    TransformWarpManip();

    void setContext(TransformWarpContext* context);
    TransformWarpContext* getContext() const { return m_context; }
    TransformManip* getTransformManipulator() const { return m_transformManip; }
    bool needShowBorders() const;
    void nonManipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event);
    void cornerPointManipHighlightChanged(const ScalePointManip* handle);
    ScaleCurveManip* sideHandle(int side) const;
    // The thin drawers of the vector curves being transformed.
    const kr::vector<kr::Reference<epCommonModel::PolylineDrawManip>>& guideCurveDrawers() const { return m_drawers; }

    void start(epKernel::OccurrenceRoot* root) override;
    void end(epKernel::OccurrenceRoot* root) override;
    void startInteraction() override;
    void endInteraction() override;
    void handleUpdate(epCommonModel::UpdateContext&) override {}

    // The bias handle on the warp tool; it shows outside the scale mode
    // while the transform manipulator shows its handles, its buttons only
    // while it is dragged, and a drag is one "Move BiasPoint" step.
    krLinear::Point2 getBiasUV() const override;
    void setBias(krLinear::Point2 uv) override;
    void setBiasFromXY(const krLinear::Point2& xy) override;
    krLinear::Point2 getBiasXYFromUV(const krLinear::Point2& uv) const override;
    bool isBiasGlued() const override;
    void setBiasGlued(bool on) override;
    bool getBiasCorners(krLinear::Point2 (&corners)[4]) const override;
    bool getBiasUVOfXY(const krLinear::Point2& xy, krLinear::Point2& uv) const override;
    void getBiasCurves(std::vector<epCommonModel::NurbsCurve*>& out) const override;
    krRTB::SignalVoid* biasRestoredSignal() const override;
    epKernel::ManipulatorBase* biasReference() const override;
    double biasHandleSize(const BiasPointManip& handle) const override;
    bool showsBiasButtons() const override;
    void setMovingBias(bool on) override;
    void applyBias(const krString::DynamicIString& name) override;

protected:
    ~TransformWarpManip() override;
    void transformModeChanged(int mode);

private:
    void showAllPointCurveManipulators(bool on);
    void createKCurveDrawers(epKernel::OccurrenceRoot* root);
    void clearKCurveDrawers(epKernel::OccurrenceRoot* root);
    void updateKCurveDrawers();
    // The selection effect of the transformed entities: off while the
    // manipulator runs.
    static void updateSelectionHighlight(epKernel::SelectionSet* set, bool enable);

    TransformWarpContext* m_context = nullptr;
    TransformManip* m_transformManip = nullptr;
    std::map<int, ScaleCurveManip*> m_sides;
    krRTB::Connection* m_modeConnection = nullptr;
    krRTB::Connection* m_imageConnection = nullptr;
    kr::vector<kr::Reference<epCommonModel::PolylineDrawManip>> m_drawers;
};

// A click square that cycles the warp's transform mode through its three
// values; no state of the composite and no undo step.
class DRAWDECK_API SwitchModeManip : public epCommonModel::Manipulator {
public:
    explicit SwitchModeManip(TransformWarpManip* owner);
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    // A coloured square off the pivot, seen only while all handles show.
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    epCommonModel::DrawItem* item() const { return m_item.get(); }

protected:
    ~SwitchModeManip() override;

private:
    TransformWarpManip* m_owner;
    ManipDirection m_direction{krLinear::Normal(1, 1, 0)};
    kr::Reference<epCommonModel::DrawItem> m_item;
    double m_zoom = 0.0;
};

}  // namespace epIllustration
