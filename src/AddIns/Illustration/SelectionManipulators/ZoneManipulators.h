// The handles of the zone tool (two sliders bounding the work zone, a red
// line over it, a button at each end of the curve, a check mark beside the
// preview) and of the reshape tool, which adds a grip that shapes the zone.
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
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

class ReshapeTool;
class SliderHandle;
class ZoneTool;

class DRAWDECK_API KCurveZoneManip : public epCommonModel::Manipulator, public krRTB::SignalClient {
public:
    KCurveZoneManip();

    void setContext(ZoneTool* tool);
    ZoneTool* getContext() const { return m_tool; }
    epKernel::OccurrenceRoot* getOccurrenceRoot() const;

    // ---- the handles, for the host and tests ----
    SliderHandle* getBeginSlider() const;
    SliderHandle* getEndSlider() const;
    epCommonModel::KCurveGripManip* startButton() const { return m_startButton; }
    epCommonModel::KCurveGripManip* endButton() const { return m_endButton; }
    epCommonModel::CheckMarkManip* checkMark() const { return m_checkMark; }
    epCommonModel::PolylineDrawManip* zoneLine() const { return m_zoneLine; }

protected:
    ~KCurveZoneManip() override;

    virtual void createManips();
    virtual void clearManips();
    virtual void onUndoRedo();
    virtual void onPreviewChanged();
    virtual void removeContextSignals();
    virtual void connectContextSignals();
    virtual void onWorkZoneModified();
    virtual void onEndButtonClicked(bool atStart);

    void onContextStarted();
    void onContextEnded();
    void onSliderIndexChanged(SliderHandle* slider, int index);
    void onSliderReleased(SliderHandle* slider);
    void onCheckMarkClicked(epCommonModel::CheckMarkManip* checkMark, bool pressed);
    void onButtonMoved(epCommonModel::KCurveGripManip* button, const krLinear::Point& point,
                       epCommonModel::CallInfo& call, krUI::MouseEvent& event);
    void onButtonClicked(epCommonModel::KCurveGripManip* button, epCommonModel::CallInfo& call,
                         krUI::MouseEvent& event);
    // Begin slider on the zone's begin, end slider on its last point (on the
    // begin for an empty zone when guarded).
    void placeSliders(bool guardEmpty);
    // Ends a handle on the root, which drops the tree's reference.
    void endHandle(epKernel::ManipulatorBase* handle);
    krLinear::Point previewMiddle() const;

    ZoneTool* m_tool = nullptr;
    kr::vector<SliderHandle*> m_sliders;
    epCommonModel::KCurveGripManip* m_startButton = nullptr;
    epCommonModel::KCurveGripManip* m_endButton = nullptr;
    epCommonModel::CheckMarkManip* m_checkMark = nullptr;
    epCommonModel::PolylineDrawManip* m_zoneLine = nullptr;
};

class DRAWDECK_API KCurveReshapeManip : public KCurveZoneManip {
public:
    KCurveReshapeManip();

    epCommonModel::KCurveGripManip* grip() const { return m_grip; }
    bool isGripDragged() const { return m_gripDragged; }

protected:
    ~KCurveReshapeManip() override;

    void createManips() override;
    void clearManips() override;
    void onUndoRedo() override;
    void onPreviewChanged() override;
    void removeContextSignals() override;
    void connectContextSignals() override;
    void onWorkZoneModified() override;
    void onEndButtonClicked(bool atStart) override;
    virtual void onGripReleased(epCommonModel::KCurveGripManip* grip, epCommonModel::CallInfo* info,
                                krUI::PositionEvent* event);
    virtual void onGripPositionChanged(epCommonModel::KCurveGripManip* grip, const krLinear::Point& point,
                                       epCommonModel::CallInfo* info, krUI::PositionEvent* event);

    ReshapeTool* getReshapeContext() const;
    void setSliderVisiblity();
    void onToolGripMoved(const krLinear::Point& gripPosition, const krLinear::Point& checkMarkPosition);

private:
    void gripDragSlot(epCommonModel::KCurveGripManip* g, const krLinear::Point& p, epCommonModel::CallInfo& c,
                      krUI::MouseEvent& e);
    void gripReleaseSlot(epCommonModel::KCurveGripManip* g, epCommonModel::CallInfo& c, krUI::MouseEvent& e);
    krLinear::Point besideGrip(const krLinear::Point& grip) const;

    epCommonModel::KCurveGripManip* m_grip = nullptr;
    bool m_gripDragged = false;
};

}  // namespace epIllustration
