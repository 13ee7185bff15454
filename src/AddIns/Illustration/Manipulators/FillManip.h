// The handles of a warped fill: FillManip owns a curve handle on each of the
// four boundary splines, a point handle on each corner and the colour bar,
// and runs every drag of them at the fast resampling quality;
// FillOriginManip is the square on the fill's anchor that moves the anchor
// to where its drag is released.
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/Manipulators/BiasPointManip.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "drawdeck_export.h"

namespace epCommonModel {
class CurveManip;
class DrawItem;
class PointManip;
}  // namespace epCommonModel
namespace krImage {
class Image;
}

namespace epIllustration {

class ColorBarManipulator;
class FillWarpToolContext;

class DRAWDECK_API FillManip : public epCommonModel::Manipulator, public BiasOwner {
public:
    FillManip();

    void setContext(FillWarpToolContext* tool);
    FillWarpToolContext* getContext() const { return m_tool; }
    ColorBarManipulator* getColorBar() const { return m_colorBar.get(); }
    epCommonModel::CurveManip* getBoundaryHandle(int i) const { return i >= 0 && i < 4 ? m_boundaries[i].get() : nullptr; }
    epCommonModel::PointManip* getCornerHandle(int i) const { return i >= 0 && i < 4 ? m_corners[i].get() : nullptr; }
    // A texture fill's bias handle; null for other fills.
    BiasPointManip* getBiasPoint() const { return m_biasPoint.get(); }

    void start(epKernel::OccurrenceRoot* root) override;
    void end(epKernel::OccurrenceRoot* root) override;
    void startInteraction() override;
    void endInteraction() override;
    void handleUpdate(epCommonModel::UpdateContext&) override {}

    // The bias handle on the fill tool: shown while the fill covers
    // something, its buttons wherever their targets lie inside the warp;
    // a drag commits nothing (whoever ends the tool does).
    krLinear::Point2 getBiasUV() const override;
    void setBias(krLinear::Point2 uv) override;
    void setBiasFromXY(const krLinear::Point2& xy) override;
    krLinear::Point2 getBiasXYFromUV(const krLinear::Point2& uv) const override;
    bool isBiasGlued() const override;
    void setBiasGlued(bool on) override;
    bool getBiasCorners(krLinear::Point2 (&corners)[4]) const override;
    bool getBiasUVOfXY(const krLinear::Point2& xy, krLinear::Point2& uv) const override;
    void getBiasCurves(std::vector<epCommonModel::NurbsCurve*>& out) const override;
    krRTB::SignalVoid* biasRestoredSignal() const override { return nullptr; }
    epKernel::ManipulatorBase* biasReference() const override;
    double biasHandleSize(const BiasPointManip& handle) const override;
    bool showsBiasButtons() const override { return true; }
    void setMovingBias(bool) override {}
    void applyBias(const krString::DynamicIString&) override {}

protected:
    ~FillManip() override;

private:
    FillWarpToolContext* m_tool = nullptr;
    kr::Reference<ColorBarManipulator> m_colorBar;
    kr::Reference<epCommonModel::CurveManip> m_boundaries[4];
    kr::Reference<epCommonModel::PointManip> m_corners[4];
    kr::Reference<BiasPointManip> m_biasPoint;
};

class DRAWDECK_API FillOriginManip : public epCommonModel::Manipulator {
public:
    FillOriginManip(FillWarpToolContext* tool, const krLinear::Point& point);

    const krLinear::Point& getPoint() const { return m_point; }
    void setPoint(const krLinear::Point& p) { m_point = p; }
    epCommonModel::DrawItem* drawItem() const { return m_item.get(); }
    double lastZoom() const { return m_lastZoom; }
    // The half side of the square in world units at the last zoom.
    double halfSide() const { return m_halfSide; }

    void startInteraction() override;
    void endInteraction() override;
    void handleStateChange() override;
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    using epCommonModel::Manipulator::manipEvent;
    void handleUpdate(epCommonModel::UpdateContext& context) override;

protected:
    ~FillOriginManip() override;

private:
    FillWarpToolContext* m_tool;
    krLinear::Point m_point;
    kr::Reference<epCommonModel::DrawItem> m_item;
    double m_lastZoom = 0.0;
    double m_halfSide = 0.0;
};

}  // namespace epIllustration
