// The chip of one key colour of a gradient fill, on the fill's centre line:
// sliding a middle chip moves its key colour, dragging an end chip turns and
// stretches the fill about the other end, a click selects the key colour
// and a Ctrl-click (or the delete button beside it) marks it for removal,
// which the colour bar carries out.
#pragma once

#include <cstdint>

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Color.h"
#include "Base/Utility/ReferenceCount.h"
#include "drawdeck_export.h"

namespace epCommonModel {
class DeleteHandleManip;
class DrawItem;
}  // namespace epCommonModel
namespace epKernel {
class EntityModification;
}
namespace krNUX {
class nuxCompactSpline;
}
namespace krImage {
class Image;
}
namespace krUI {
class MouseEvent;
}

namespace epIllustration {

class FillToolContext;
class FillWarpToolContext;

class DRAWDECK_API ColorPointManip : public epCommonModel::Manipulator {
public:
    // 0 the start, 1 the end (with an arrow), 2 a middle key, 3 a start-like
    // chip that a vector fill commits only over a fill region.
    enum EColorPointType : int32_t { eStart = 0, eEnd = 1, eMiddle = 2, eStartLike = 3 };

    ColorPointManip(FillWarpToolContext* tool, const krLinear::Point& point, double position, bool moving,
                    EColorPointType type, const krUtil::Color& colour, bool anchorHandle);

    // Where a middle key slid to p may go: p itself when no other key sits
    // there, else the nearest free place 0.01 at a time, towards the middle
    // first, at most 100 steps each way inside (0, 1); false when none is
    // free. The key at `own` does not count.
    static bool freeSlidePosition(const FillToolContext& fill, double own, double p, double& out);

    // The parameter of the spline's point nearest to w, on a kernel copy of
    // it, as a slide looks it up; false when the search fails.
    static bool closestOnSpline(const krNUX::nuxCompactSpline& spline, const krLinear::Point& w, double& t);

    EColorPointType getPointType() const { return m_type; }
    double getPosition() const { return m_position; }
    void setPosition(double p) { m_position = p; }
    const krLinear::Point& getPoint() const { return m_point; }
    void setPoint(const krLinear::Point& p);
    const krUtil::Color& getFillColor() const { return m_color; }
    void setFillColor(const krUtil::Color& c) { m_color = c; }
    void setCanDelete(bool on) { m_canDelete = on; }
    bool canDelete() const { return m_canDelete; }
    void setMarkedForRemoval(bool on) { m_marked = on; }
    bool markedForRemoval() const { return m_marked; }
    bool isSelected() const { return m_selected; }
    bool isMoving() const { return m_moving; }
    double getArrowAngle() const { return m_arrowAngle; }
    epCommonModel::DeleteHandleManip* deleteHandle() const { return m_deleteHandle; }
    FillWarpToolContext* getTool() const { return m_tool; }
    bool coincidesWith(const krLinear::Point& p) const;
    void setAsSelected(bool on);
    void addDeleteHandle();
    void removeDeleteHandle();
    void deleteHandleClicked(epCommonModel::DeleteHandleManip* handle);
    void updateToColorArrow();
    epCommonModel::DrawItem* chipItem() const { return m_chipItem.get(); }
    epCommonModel::DrawItem* arrowItem() const { return m_arrowItem.get(); }
    epCommonModel::DrawItem* colorItem() const { return m_colorItem.get(); }

    void start(epKernel::OccurrenceRoot* root) override;
    void end(epKernel::OccurrenceRoot* root) override;
    void handleStateChange() override;
    bool getManipLocation(krLinear::Point& out) const override;
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    using epCommonModel::Manipulator::manipEvent;
    krUI::Cursor* onCursorQuery(epCommonModel::CallInfo& call) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;

protected:
    ~ColorPointManip() override;

private:
    struct Client : krRTB::SignalClient {
        ColorPointManip* owner = nullptr;
        void onCurve(epKernel::EntityModification&) { owner->updateToColorArrow(); }
        void onDelete(epCommonModel::DeleteHandleManip* h) { owner->deleteHandleClicked(h); }
    };
    krImage::Image* selectImage() const;
    void placeDeleteHandle();
    void slide(const krLinear::Point& w);

    FillWarpToolContext* m_tool;
    epCommonModel::DeleteHandleManip* m_deleteHandle = nullptr;
    kr::Reference<epCommonModel::DrawItem> m_chipItem;
    kr::Reference<epCommonModel::DrawItem> m_arrowItem;
    kr::Reference<epCommonModel::DrawItem> m_colorItem;
    krLinear::Point m_point;
    krLinear::Point2 m_lastMouse{0.0, 0.0};
    double m_lastZoom = 0.0;
    double m_position;
    double m_arrowAngle = 0.0;
    bool m_moving;
    bool m_selected = false;
    bool m_anchorHandle;
    EColorPointType m_type;
    krUtil::Color m_color;
    bool m_canDelete = true;
    bool m_marked = false;
    Client m_client;
};

}  // namespace epIllustration
