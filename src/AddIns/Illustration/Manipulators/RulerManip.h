// The ruler laid along a translate arrow's axis: shown while the selection
// is moved along that axis, it snaps the translation to whole mark spacings
// while the pointer is over it and can itself be dragged.
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "Base/Linear/Point.h"
#include "drawdeck_export.h"

namespace krUI {
class MouseEvent;
}

namespace epIllustration {

class TranslateManip;

class DRAWDECK_API RulerManip : public epCommonModel::Manipulator {
public:
    RulerManip(TransformManip* owner, epCommonModel::Manipulator* arrow, const krLinear::Normal& axis, double offset);

    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;

    int getMarkSpacing() const { return m_markSpacing; }
    bool isShown() const { return m_shown; }
    double getOffset() const { return m_offset; }
    const krLinear::Vector2& getStartTranslation() const { return m_startTranslation; }
    const krLinear::Point2& getBasePoint() const { return m_basePoint; }

protected:
    ~RulerManip() override;
    void handleVisibilityChange() override;

private:
    friend class TranslateManip;
    void setDrawActive(bool on);
    bool getDrawActive() const { return m_drawActive; }
    void doTranslating(const krLinear::Point& world, bool first);
    void restartRuler();
    void stateChanged(int old, int now);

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
};

}  // namespace epIllustration
