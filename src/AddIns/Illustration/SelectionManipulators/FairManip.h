// The handles of the fair tool: range sliders, a red line over the faired
// range, a grip at its start, middle or end, and a check mark that writes
// the curve and starts afresh.
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "drawdeck_export.h"

namespace epKernel {
class OccurrenceRoot;
}
namespace krUI {
class MouseEvent;
}
namespace epCommonModel {
class CallInfo;
class CheckMarkManip;
class KCurveGripManip;
class PolylineDrawManip;
}  // namespace epCommonModel

namespace epIllustration {

class FairTool;
class SliderHandle;

class DRAWDECK_API KCurveFairManip : public epCommonModel::Manipulator, public krRTB::SignalClient {
public:
    KCurveFairManip();

    void setContext(FairTool* tool);
    FairTool* getContext() const { return m_tool; }
    epKernel::OccurrenceRoot* getOccurrenceRoot() const;

    SliderHandle* startSlider() const { return m_startSlider; }
    SliderHandle* endSlider() const { return m_endSlider; }
    epCommonModel::CheckMarkManip* checkMark() const { return m_checkMark; }
    epCommonModel::PolylineDrawManip* curveDraw() const { return m_curveDraw; }
    epCommonModel::KCurveGripManip* grip() const { return m_grip; }

protected:
    ~KCurveFairManip() override;

    void createManips();
    void clearManips();
    void computeContextPreview();
    void onContextStarted();
    void onContextEnded();
    void onUndoRedo();
    void onGripLoctionChanged();
    void onStartPointChanged();
    void onEndPointChanged(bool swapped);
    void onPreviewChanged();
    void onSliderIndexChanged(SliderHandle* slider, int index);
    void onSliderReleased(SliderHandle* slider);
    void onGripPositionChanged(epCommonModel::KCurveGripManip* grip, const krLinear::Point& p,
                               epCommonModel::CallInfo& call, krUI::MouseEvent& event);
    void onGripReleased(epCommonModel::KCurveGripManip* grip, epCommonModel::CallInfo& call, krUI::MouseEvent& event);
    void onCheckMarkClicked(epCommonModel::CheckMarkManip* checkMark, bool pressed);

private:
    krLinear::Point previewPoint(int index) const;
    krLinear::Point besidePreview() const;
    void placeGripByLocation();
    void endHandle(epKernel::ManipulatorBase* handle);

    FairTool* m_tool = nullptr;
    SliderHandle* m_startSlider = nullptr;
    SliderHandle* m_endSlider = nullptr;
    epCommonModel::CheckMarkManip* m_checkMark = nullptr;
    epCommonModel::PolylineDrawManip* m_curveDraw = nullptr;
    epCommonModel::KCurveGripManip* m_grip = nullptr;
};

}  // namespace epIllustration
