// The ruler laid along a translate arrow's axis: shown while the selection
// is moved along that axis, it snaps the translation to whole mark spacings
// while the pointer is over it and can itself be dragged.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Utility/Color.h"
#include "UICommands/Animation.h"
#include "UICommands/Signal.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "Base/Linear/Point.h"
#include "drawdeck_export.h"

namespace krGeom {
class CompactMesh;
}
namespace krImage {
class Image;
}
namespace krUI {
class InteractivePane;
class MouseEvent;
class Timer;
}

namespace epIllustration {

class TranslateManip;

// The ruler's fade: from the starting alpha factor to 0 over the rulers'
// fading duration; its signal fires at every frame the pane runs.
class DRAWDECK_API FadeAnimation : public krUI::DoubleAnimation {
public:
    FadeAnimation(double from, double to);
    ~FadeAnimation() override;
    void update() override;
    double getStart() const { return m_start; }
    double getEnd() const { return m_end; }
    bool isRunning() const { return m_running; }
    void setRunning(bool on) { m_running = on; }

    krUI::Signal<FadeAnimation*> frameSignal;

private:
    double m_start;
    double m_end;
    bool m_running = false;
};

// The rulers' shared look from their resource group; the defaults stand
// until a ruler finds the group.
struct DRAWDECK_API RulerLook {
    bool loaded = false;
    krUtil::Color8 mark{0, 0, 0, 255};
    krUtil::Color8 digit{0, 0, 0, 255};
    krUtil::Color8 digitHighlighted{0, 0, 0, 255};
    double fadingDuration = 5.0;
    double initFadingAlpha = 0.5;
    static RulerLook& get();
    void load();
};

class DRAWDECK_API RulerManip : public epCommonModel::Manipulator {
public:
    RulerManip(TransformManip* owner, epCommonModel::Manipulator* arrow, const krLinear::Normal& axis, double offset);

    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;

    int getMarkSpacing() const { return m_markSpacing; }
    // What the last update drew: the strip, the marks, the labels by their
    // text and the drag indicator.
    epCommonModel::DrawItem* body() const { return m_body.get(); }
    epCommonModel::DrawItem* indicator() const { return m_indicator.get(); }
    const std::vector<kr::Reference<epCommonModel::DrawItem>>& marks() const { return m_marks; }
    const std::map<std::string, kr::Reference<epCommonModel::DrawItem>>& labels() const { return m_labels; }
    // Pixels from the view's centre to the strip at the last update.
    double stripDistance() const { return m_stripPixels; }
    FadeAnimation* getFade() const { return m_fade.get(); }
    float getFadeValue() const { return m_fadeValue; }
    // The pane that runs the fade: the canvas of the tool's document window.
    static krUI::InteractivePane* paneOf(TransformContext* context);
    bool isShown() const { return m_shown; }
    double getOffset() const { return m_offset; }
    const krLinear::Vector2& getStartTranslation() const { return m_startTranslation; }
    const krLinear::Point2& getBasePoint() const { return m_basePoint; }

protected:
    ~RulerManip() override;
    void handleVisibilityChange() override;
    void handleStateChange() override;

private:
    friend class TranslateManip;
    void setDrawActive(bool on);
    bool getDrawActive() const { return m_drawActive; }
    void doTranslating(const krLinear::Point& world, bool first);
    void restartRuler();
    void startFading();
    void stopFading();
    void animateFade(FadeAnimation* fade);
    void onTimer(krUI::Timer* timer);
    void stateChanged(int old, int now);
    void rebuildMarks(epCommonModel::UpdateContext& context, double f, double u);
    void colourMarksAndLabels();
    kr::Reference<krImage::Image> labelImage(const std::string& text, const krUtil::Color8& colour) const;
    // Takes a mesh made along +X at the pivot to its place on the strip,
    // O in canvas units (along, across).
    void place(krGeom::CompactMesh& mesh, double ox, double oy) const;
    krUtil::Color8 markColour() const;
    krUtil::Color8 labelColour() const;
    bool fading() const { return !m_fade.isNull() && m_fade->isRunning(); }

    TransformManip* m_owner;
    epCommonModel::Manipulator* m_arrow;
    krLinear::Point2 m_lastPoint{0.0, 0.0};
    krLinear::Point2 m_pressPoint{0.0, 0.0};
    ManipDirection m_direction;
    double m_viewScale = 0.0;
    krLinear::Point2 m_basePoint{0.0, 0.0};
    bool m_rebuild = false;
    double m_offset;
    int m_markSpacing = 1;
    krLinear::Vector2 m_startTranslation{0.0, 0.0};
    bool m_drawActive = false;
    bool m_indicatorDirty = false;
    bool m_labelsDirty = false;
    bool m_shown = false;
    krRTB::Connection* m_stateConnection = nullptr;
    kr::Reference<epCommonModel::DrawItem> m_body;
    kr::Reference<epCommonModel::DrawItem> m_indicator;
    std::vector<kr::Reference<epCommonModel::DrawItem>> m_marks;
    std::map<std::string, kr::Reference<epCommonModel::DrawItem>> m_labels;
    krLinear::Point2 m_viewCentre{0.0, 0.0};
    krLinear::Point2 m_lastCentre{0.0, 0.0};
    bool m_coloursDirty = false;
    bool m_activeMark = false;
    kr::Reference<krUI::Timer> m_timer;
    kr::Reference<FadeAnimation> m_fade;
    krRTB::Connection* m_fadeConnection = nullptr;
    krRTB::SignalClient m_client;
    float m_fadeValue = 0.5f;
    double m_stripPixels = 0.0;
    // Frame of the last update, for `place`.
    double m_theta = 0.0;
    krLinear::Point2 m_pivot{0.0, 0.0};
};

}  // namespace epIllustration
