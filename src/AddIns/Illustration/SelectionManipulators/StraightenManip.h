// The handles of the straighten tool: range sliders, a red line over the
// replaced part, a grip, a fillet circle at each end whose radius is
// dragged, and a check mark that writes the curve and starts afresh.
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
}
namespace epCommonModel {
class CallInfo;
class CheckMarkManip;
class KCurveGripManip;
class PolylineDrawManip;
}  // namespace epCommonModel

namespace epIllustration {

// Forward declarations are enough here because the header only holds and passes pointers to these
// types. A source file that calls their members, or converts one of the child pointers to a base
// class, has to include the full headers itself.
class SliderHandle;
class StraightenTool;

// Two bases serve two roles: as a manipulator it takes part in display and picking, and as a
// signal client it can be the receiver of signal connections.
class DRAWDECK_API KCurveStraightenManip : public epCommonModel::Manipulator, public krRTB::SignalClient {
public:
    KCurveStraightenManip();

    void setContext(StraightenTool* tool);
    // Null as long as no tool has been set, since the member starts as null.
    StraightenTool* getContext() const { return m_tool; }
    epKernel::OccurrenceRoot* getOccurrenceRoot() const;

    // The child pointers start as null in their member initialisers, so a caller should test the
    // result unless it knows that the children exist. The same goes for the other child accessors
    // below.
    SliderHandle* beginSlider() const { return m_beginSlider; }
    SliderHandle* endSlider() const { return m_endSlider; }
    epCommonModel::CheckMarkManip* checkMark() const { return m_checkMark; }
    epCommonModel::PolylineDrawManip* rangeLine() const { return m_rangeLine; }
    epCommonModel::KCurveGripManip* grip() const { return m_grip; }
    epCommonModel::PolylineDrawManip* beginCircle() const { return m_beginCircle; }
    epCommonModel::PolylineDrawManip* endCircle() const { return m_endCircle; }
    // Returns a reference to the member, not a copy: later changes to the circle show through it,
    // and it must not be kept beyond the manipulator's lifetime.
    const kr::vector<krLinear::Point2>& beginCirclePoints() const { return m_beginCirclePoints; }
    const kr::vector<krLinear::Point2>& endCirclePoints() const { return m_endCirclePoints; }

protected:
    // Being protected, the destructor keeps outside code from deleting the object directly or
    // placing it on the stack.
    ~KCurveStraightenManip() override;

    // Virtual, so a derived class can supply its own children. A call made from this class's
    // constructor or destructor still reaches this class's version, not the override.
    virtual void createManips();
    virtual void clearManips();

    void onContextStarted();
    void onContextEnded();
    void onUndoRedo();
    void onPreviewChanged();
    void onStartPointModified();
    void onEndPointModified(bool startChanged);
    void onGripLocationModified();
    void onSliderIndexChanged(SliderHandle* slider, int index);
    void onSliderReleased(SliderHandle* slider);
    void onCheckMarkClicked(epCommonModel::CheckMarkManip* checkMark, bool pressed);
    void onGripPositionChanged(epCommonModel::KCurveGripManip* grip, const krLinear::Point& p,
                               epCommonModel::CallInfo& call, krUI::MouseEvent& event);
    void onGripReleased(epCommonModel::KCurveGripManip* grip, epCommonModel::CallInfo& call, krUI::MouseEvent& event);
    void onBeginCircleChanged(epCommonModel::PolylineDrawManip* circle, const krLinear::Point& p);
    void onBeginCircleReleased(epCommonModel::PolylineDrawManip* circle, const krLinear::Point& p);
    void onEndCircleChanged(epCommonModel::PolylineDrawManip* circle, const krLinear::Point& p);
    void onEndCircleReleased(epCommonModel::PolylineDrawManip* circle, const krLinear::Point& p);

private:
    void updateCircle(bool begin);
    // The result goes into the caller's vector and the method is const, so the same computation
    // can fill either end's points.
    void computeCirclePnts(const krLinear::Point2& center, double radius, kr::vector<krLinear::Point2>& points) const;
    void radiusDragged(bool begin, const krLinear::Point& p);
    krLinear::Point previewPoint(int index) const;
    krLinear::Point besidePreview() const;
    void setRangeFromTool();

    // A plain pointer, which by itself does not keep the tool alive.
    StraightenTool* m_tool = nullptr;
    SliderHandle* m_beginSlider = nullptr;
    SliderHandle* m_endSlider = nullptr;
    epCommonModel::CheckMarkManip* m_checkMark = nullptr;
    epCommonModel::PolylineDrawManip* m_rangeLine = nullptr;
    epCommonModel::KCurveGripManip* m_grip = nullptr;
    epCommonModel::PolylineDrawManip* m_beginCircle = nullptr;
    epCommonModel::PolylineDrawManip* m_endCircle = nullptr;
    // Each end has its own point list, so one circle can be recomputed without touching the other.
    kr::vector<krLinear::Point2> m_beginCirclePoints;
    kr::vector<krLinear::Point2> m_endCirclePoints;
};

}  // namespace epIllustration
