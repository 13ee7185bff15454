// The handles of the combine tool: overlays of the two curves and of the
// joined preview, a slider on each curve, a grip on the bridge, a flip
// button near each join point and a check mark that joins and starts
// afresh.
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
class PositionEvent;
}  // namespace krUI
namespace epCommonModel {
class CallInfo;
class CheckMarkManip;
class KCurveGripManip;
class PolylineDrawManip;
}  // namespace epCommonModel

namespace epIllustration {

class CombineTool;
class FlipHandle;
class SliderHandle;

class DRAWDECK_API KCurveCombineManip : public epCommonModel::Manipulator, public krRTB::SignalClient {
public:
    KCurveCombineManip();

    void setContext(CombineTool* tool);
    CombineTool* getContext() const { return m_context; }
    epKernel::OccurrenceRoot* getOccurrenceRoot() const;

    epCommonModel::PolylineDrawManip* previewDraw() const { return m_previewDraw; }
    SliderHandle* startSlider() const { return m_startSlider; }
    SliderHandle* endSlider() const { return m_endSlider; }
    epCommonModel::KCurveGripManip* grip() const { return m_grip; }
    epCommonModel::CheckMarkManip* checkMark() const { return m_checkMark; }
    FlipHandle* startFlip() const { return m_startFlip; }
    FlipHandle* endFlip() const { return m_endFlip; }

protected:
    ~KCurveCombineManip() override;

    virtual void createManips();
    virtual void clearManips();

private:
    void onContextStarted();
    void onContextEnded();
    void onStartPointModified();
    void onEndPointModified();
    void onPreviewChanged();
    void onUndoRedo();
    void onSliderIndexChanged(SliderHandle* slider, int index);
    void onSliderReleased(SliderHandle* slider);
    void gripDragSlot(epCommonModel::KCurveGripManip* grip, const krLinear::Point& p, epCommonModel::CallInfo& call,
                      krUI::MouseEvent& event);
    void onGripPositionChanged(epCommonModel::KCurveGripManip* grip, const krLinear::Point& p,
                               epCommonModel::CallInfo* call, krUI::PositionEvent* event);
    void onGripReleased(epCommonModel::KCurveGripManip* grip, epCommonModel::CallInfo& call, krUI::MouseEvent& event);
    void onCheckMarkClicked(epCommonModel::CheckMarkManip* checkMark, bool pressed);
    void onStartFlipClicked(FlipHandle* button, bool pressed);
    void onEndFlipClicked(FlipHandle* button, bool pressed);
    void recompute(bool useGrip);
    // The grip on the preview's middle and the check mark beside it.
    void placeGripAndCheckMark();
    krLinear::Point polylinePoint(bool start, int index) const;

    CombineTool* m_context = nullptr;
    epCommonModel::PolylineDrawManip* m_previewDraw = nullptr;
    SliderHandle* m_startSlider = nullptr;
    SliderHandle* m_endSlider = nullptr;
    epCommonModel::KCurveGripManip* m_grip = nullptr;
    epCommonModel::CheckMarkManip* m_checkMark = nullptr;
    epCommonModel::PolylineDrawManip* m_startCurveDraw = nullptr;
    epCommonModel::PolylineDrawManip* m_endCurveDraw = nullptr;
    FlipHandle* m_startFlip = nullptr;
    FlipHandle* m_endFlip = nullptr;
};

}  // namespace epIllustration
