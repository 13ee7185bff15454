// The transform handles of one text during a transform session: rotate,
// font-scale and four corner handles with an outline through the corners.
// A drag on empty canvas moves the text; a click on it goes back to typing
// at the clicked character.
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "Kernel/Support/ReferenceCount.h"
#include "drawdeck_export.h"

namespace krGeom {
class CompactMesh;
}
namespace krUI {
class MouseEvent;
class TabletEvent;
}  // namespace krUI
namespace epCommonModel {
class CallInfo;
class DrawItem;
}  // namespace epCommonModel

namespace epIllustration {

class TextTransformTool;

class DRAWDECK_API TextTransformManip : public epCommonModel::Manipulator, public krRTB::SignalClient {
public:
    enum ETranformState : int {
        eNoDrag = 0,
        eRotating = 1,
        eFontScaling = 3,
        eCornerScaling = 4,
        eTranslating = 5
    };
    // What a handle of the factory is; the visibility rules go by it.
    enum EHandleKind : int { eRotateHandle = 0, eFontScaleHandle = 1, eCornerHandle = 2 };

    TextTransformManip();

    void setContext(TextTransformTool* context) { m_context = context; }
    TextTransformTool* getContext() const { return m_context; }
    void setTransformState(int state) { m_transformState = state; }
    int getTransformState() const { return m_transformState; }
    // Corner points and pivot to the active text's box; the corner handles
    // call it while dragged.
    void updateManipsPosition();

    // Canvas events no handle took; always true.
    bool nonManipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event);
    bool nonManipEvent(epCommonModel::CallInfo& call, krUI::TabletEvent& event);

    void start(epKernel::OccurrenceRoot* root) override;
    void end(epKernel::OccurrenceRoot* root) override;
    void startInteraction() override;
    void endInteraction() override;
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;

    epCommonModel::Manipulator* rotateHandle() const { return m_rotateManip; }
    epCommonModel::Manipulator* fontScaleHandle() const { return m_fontScaleManip; }
    epCommonModel::Manipulator* cornerHandle(int corner) const { return m_cornerManips[corner]; }
    epCommonModel::DrawItem* outlineItem(int edge) const;
    bool isPressedOnText() const { return m_pressedOnText; }

protected:
    ~TextTransformManip() override;

private:
    void onContextModified();
    void setLinesVisible(bool visible);
    void setKindVisible(EHandleKind kind, bool visible);
    // Which handles a drag in the state hides, and whether the outline goes.
    static void hiddenFor(int state, bool kinds[3], bool& outline);

    TextTransformTool* m_context = nullptr;
    epCommonModel::Manipulator* m_rotateManip = nullptr;
    epCommonModel::Manipulator* m_fontScaleManip = nullptr;
    epCommonModel::Manipulator* m_cornerManips[4] = {nullptr, nullptr, nullptr, nullptr};
    kr::Reference<epCommonModel::DrawItem> m_outlineItems[4];
    kr::Reference<krGeom::CompactMesh> m_outlineMeshes[4];
    krLinear::Point2 m_lastPoint{0.0, 0.0};
    int m_transformState = eNoDrag;
    bool m_pressedOnText = false;
    // The context's signals are connected while started.
    TextTransformTool* m_connected = nullptr;
};

}  // namespace epIllustration
