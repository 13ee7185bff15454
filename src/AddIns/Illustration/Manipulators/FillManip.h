// The handles of a warped fill: FillManip owns a curve handle on each of the
// four boundary splines, a point handle on each corner and the colour bar,
// and runs every drag of them at the fast resampling quality;
// FillOriginManip is the square on the fill's anchor that moves the anchor
// to where its drag is released.
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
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

class DRAWDECK_API FillManip : public epCommonModel::Manipulator {
public:
    FillManip();

    void setContext(FillWarpToolContext* tool);
    FillWarpToolContext* getContext() const { return m_tool; }
    ColorBarManipulator* getColorBar() const { return m_colorBar.get(); }
    epCommonModel::CurveManip* getBoundaryHandle(int i) const { return i >= 0 && i < 4 ? m_boundaries[i].get() : nullptr; }
    epCommonModel::PointManip* getCornerHandle(int i) const { return i >= 0 && i < 4 ? m_corners[i].get() : nullptr; }

    void start(epKernel::OccurrenceRoot* root) override;
    void end(epKernel::OccurrenceRoot* root) override;
    void startInteraction() override;
    void endInteraction() override;
    void handleUpdate(epCommonModel::UpdateContext&) override {}

protected:
    ~FillManip() override;

private:
    FillWarpToolContext* m_tool = nullptr;
    kr::Reference<ColorBarManipulator> m_colorBar;
    kr::Reference<epCommonModel::CurveManip> m_boundaries[4];
    kr::Reference<epCommonModel::PointManip> m_corners[4];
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
