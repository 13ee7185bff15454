// The handles of the point-mode shape tool: a grip per definition point, a
// delete handle beside each point of a free curve or polyline, a check
// mark that finishes it, and an invisible overlay along a free curve's
// fitted preview where a press inserts a point.
#pragma once

#include <cstdint>
#include <vector>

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
class DeleteHandleManip;
class InferenceEngine;
class KCurveGripManip;
class PolylineDrawManip;
}  // namespace epCommonModel

namespace epIllustration {

class PointTool;

class DRAWDECK_API KCurvePointModeManip : public epCommonModel::Manipulator, public krRTB::SignalClient {
public:
    KCurvePointModeManip();

    void setContext(PointTool* tool);
    PointTool* getContext() const { return m_context; }
    epKernel::OccurrenceRoot* getOccurrenceRoot() const;
    void setInferenceEngine(epCommonModel::InferenceEngine* engine) { m_inferenceEngine = engine; }

    void start(epKernel::OccurrenceRoot* root) override;
    void end(epKernel::OccurrenceRoot* root) override;
    void startInteraction() override;
    void endInteraction() override;
    void handleUpdate(epCommonModel::UpdateContext&) override {}

    const std::vector<kr::Reference<epCommonModel::KCurveGripManip>>& grips() const { return m_grips; }
    const std::vector<kr::Reference<epCommonModel::DeleteHandleManip>>& deleteHandles() const { return m_deleteHandles; }
    epCommonModel::PolylineDrawManip* curveDraw() const { return m_curveDraw.get(); }
    epCommonModel::CheckMarkManip* checkMark() const { return m_checkMark.get(); }
    const kr::vector<krLinear::Point2>& previewPoints() const { return m_previewPoints; }
    const kr::vector<int32_t>& pinIndices() const { return m_pinIndices; }

protected:
    ~KCurvePointModeManip() override;

    virtual void clearManips(bool withCurveOverlay);
    epCommonModel::KCurveGripManip* addPin(const krLinear::Point2& p);
    void computePreview(kr::vector<krLinear::Point2>& points, kr::vector<int32_t>& pinIndices) const;
    void removeDeletionHandles();
    void enableManipInference(bool on);

    void onPinNumChanged();
    void onUndoRedo();
    void onGripPressed(epCommonModel::KCurveGripManip* grip, epCommonModel::CallInfo& call, krUI::MouseEvent& event);
    void onGripDragged(epCommonModel::KCurveGripManip* grip, const krLinear::Point& p, epCommonModel::CallInfo& call,
                       krUI::MouseEvent& event);
    void onGripPositionChanged(epCommonModel::KCurveGripManip* grip, krLinear::Point p,
                               epCommonModel::CallInfo* call, krUI::PositionEvent* event);
    void onGripReleased(epCommonModel::KCurveGripManip* grip, epCommonModel::CallInfo& call, krUI::MouseEvent& event);
    void onCurvePressed(epCommonModel::PolylineDrawManip* overlay, const krLinear::Point& p);
    void onCurveReleased(epCommonModel::PolylineDrawManip* overlay, const krLinear::Point& p);
    void deleteHandleClicked(epCommonModel::DeleteHandleManip* handle);
    void onCheckMarkClicked(epCommonModel::CheckMarkManip* checkMark, bool pressed);

private:
    int gripIndex(const epCommonModel::KCurveGripManip* grip) const;
    void moveGripsToPoints();
    void placeCheckMark();

    PointTool* m_context = nullptr;
    std::vector<kr::Reference<epCommonModel::KCurveGripManip>> m_grips;
    std::vector<kr::Reference<epCommonModel::DeleteHandleManip>> m_deleteHandles;
    // Handles taken out while their own press is being sent; released at
    // the next click or the end.
    std::vector<kr::Reference<epCommonModel::DeleteHandleManip>> m_retired;
    kr::Reference<epCommonModel::PolylineDrawManip> m_curveDraw;
    kr::vector<krLinear::Point2> m_previewPoints;
    kr::vector<int32_t> m_pinIndices;
    kr::Reference<epCommonModel::CheckMarkManip> m_checkMark;
    double m_checkMarkOffset = 20.0;
    int32_t m_insertIndex = -1;
    epCommonModel::InferenceEngine* m_inferenceEngine = nullptr;
    bool m_gripPressed = false;
    bool m_addingPin = false;
    bool m_inferenceOn = false;
    bool m_editingDefined = false;
};

}  // namespace epIllustration
