// The handles of the pen tool beside the curve just drawn: a cycle button
// beyond one end that asks for the next shape, a smoothness dial around it
// whose radius is the smoothing level, and grips on the tessellation that
// move or bend the curve, each release one undoable step.
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Color.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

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

class KCurveILStrokeContext;

class DRAWDECK_API KCurveILStrokeManip : public epCommonModel::Manipulator {
public:
    KCurveILStrokeManip();

    // Registers this manipulator with the tool, which then holds it.
    void setContext(KCurveILStrokeContext* tool);
    KCurveILStrokeContext* getContext() const { return m_context; }
    void setNumGrips(int count);
    int getNumGrips() const { return m_numGrips; }

    void start(epKernel::OccurrenceRoot* root) override;
    void end(epKernel::OccurrenceRoot* root) override;
    void startInteraction() override;
    void endInteraction() override;
    void handleUpdate(epCommonModel::UpdateContext&) override {}

    bool isOperReady() const;
    static double calRadius(int level) { return 20.0 + 4.0 * level; }
    void computeCirclePnts(const krLinear::Point2& centre, double radius, kr::vector<krLinear::Point2>& out) const;
    // Ascending tessellation indices of c grips, within the tessellation.
    void getGripIDs(int count, kr::vector<int>& out) const;

    void onCurveUpdated(bool cycled);
    void onSmoothManipChanged(epCommonModel::PolylineDrawManip* dial, const krLinear::Point& position);
    void onCycleButtonClicked(epCommonModel::CheckMarkManip* button, bool pressed);
    void onGripPositionChanged(epCommonModel::KCurveGripManip* grip, const krLinear::Point& position,
                               epCommonModel::CallInfo* call, krUI::MouseEvent* event);
    void onGripReleased(epCommonModel::KCurveGripManip* grip, epCommonModel::CallInfo* call,
                        krUI::MouseEvent* event);

    // Children, for the host's and the tests' eyes.
    epCommonModel::CheckMarkManip* getCycleButton() const { return m_button; }
    epCommonModel::PolylineDrawManip* getDial() const { return m_dial; }
    epCommonModel::PolylineDrawManip* getPreviewLine() const { return m_previewLine; }
    const kr::vector<epCommonModel::KCurveGripManip*>& getGrips() const { return m_grips; }
    const krLinear::Point2& getDialCentre() const { return m_dialCentre; }
    double getDialRadius() const { return m_dialRadius; }
    const kr::vector<krLinear::Point2>& getPreviewPoints() const { return m_previewPoints; }

protected:
    ~KCurveILStrokeManip() override;

private:
    void recreateGrips();
    struct Receiver : krRTB::SignalClient {
        KCurveILStrokeManip* owner = nullptr;
        void curveUpdated(bool cycled) { owner->onCurveUpdated(cycled); }
        void dialDragged(epCommonModel::PolylineDrawManip* d, const krLinear::Point& p)
        {
            owner->onSmoothManipChanged(d, p);
        }
        void clicked(epCommonModel::CheckMarkManip* b, bool pressed) { owner->onCycleButtonClicked(b, pressed); }
        void gripDragged(epCommonModel::KCurveGripManip* g, const krLinear::Point& p, epCommonModel::CallInfo& c,
                         krUI::MouseEvent& e)
        {
            owner->onGripPositionChanged(g, p, &c, &e);
        }
        void gripReleased(epCommonModel::KCurveGripManip* g, epCommonModel::CallInfo& c, krUI::MouseEvent& e)
        {
            owner->onGripReleased(g, &c, &e);
        }
    };

    KCurveILStrokeContext* m_context = nullptr;
    epCommonModel::PolylineDrawManip* m_dial = nullptr;
    kr::vector<krLinear::Point2> m_dialPoints;
    krLinear::Point2 m_dialCentre{300.0, 300.0};
    double m_dialRadius = 30.0;
    int m_dialSegments = 32;
    krUtil::Color m_normalColour{0.5f, 0.5f, 0.5f, 1.0f};
    krUtil::Color m_hoverColour{1.0f, 0.5f, 0.5f, 1.0f};
    krUtil::Color m_dragColour{1.0f, 0.5f, 1.0f, 1.0f};
    double m_buttonDistance = 80.0;
    epCommonModel::CheckMarkManip* m_button = nullptr;
    epCommonModel::PolylineDrawManip* m_previewLine = nullptr;
    kr::vector<krLinear::Point2> m_previewPoints;
    int m_numGrips = 0;
    kr::vector<epCommonModel::KCurveGripManip*> m_grips;
    bool m_placed = false;
    Receiver m_receiver;
};

// The smallest drag, in pixels, that moves a pin: "drag_pin_min_pixels" of
// the group "ui|epIllustration|KCurveEdit", loaded on the first call (0
// with a warning when the key is missing); later calls answer the same.
DRAWDECK_API double loadDragPinMinPixels();

}  // namespace epIllustration
