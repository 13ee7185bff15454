// The pivot handle, the local/global toggle and the auxiliary line of the
// transform manipulator.
#pragma once

#include <vector>

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/Manipulators/HandleQuad.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "Base/Linear/Point.h"
#include "drawdeck_export.h"

namespace krUI {
class MouseEvent;
}

namespace epIllustration {

class DRAWDECK_API PivotManip : public QuadHandleManip {
public:
    // Images of the look record, in its order.
    enum Image : int { eDefault = 0, eHighlight = 1, eInactive = 2, eCrosshair = 3 };

    explicit PivotManip(TransformManip* owner);
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    // Image quad at the pivot; a crosshair while another handle is dragged.
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    static HandleLook& look();

protected:
    ~PivotManip() override;

private:
    krLinear::Point2 m_pressPoint{0.0, 0.0};
    krLinear::Point2 m_lastPoint{0.0, 0.0};
};

class DRAWDECK_API LocalGlobalToggleManip : public QuadHandleManip {
public:
    explicit LocalGlobalToggleManip(TransformManip* owner);
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    // Local and global axes differ enough to offer the switch: the whole
    // degrees of the rotation, modulo a turn, between 4 and 356.
    static bool differsFromCanvasAxes(double rotationDegrees);
    // Image quad below the pivot, in the frame of the mode it switches to.
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    static HandleLook& look();

protected:
    ~LocalGlobalToggleManip() override;
};

class DRAWDECK_API AuxiliaryLineManip : public epCommonModel::Manipulator {
public:
    explicit AuxiliaryLineManip(TransformManip* owner);
    // What the line shows in a drag state: the line at all, and its image
    // rather than the dash-dot line.
    static void flagsFor(TransformManip::ETranformState state, bool& line, bool& image);
    // The dash-dot line between two points at a zoom (pixels per canvas
    // unit): segment end points in pairs, symmetric about the middle.
    static std::vector<krLinear::Point> dashDot(const krLinear::Point& from, const krLinear::Point& to, double zoom);

    // From the owner's state and angles at each update.
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    bool showsLine() const { return m_line; }
    bool showsImage() const { return m_image; }
    // The line's turn about the pivot in radians.
    double lineAngle() const { return m_angle; }
    epCommonModel::DrawItem* item() const { return m_item.get(); }
    static HandleLook& look();

protected:
    ~AuxiliaryLineManip() override;

private:
    void rebuild(epCommonModel::UpdateContext& context, double zoom);

    TransformManip* m_owner;
    kr::Reference<epCommonModel::DrawItem> m_item;
    double m_zoom = 0.0;
    bool m_line = false;
    bool m_image = false;
    double m_angle = 0.0;
};

}  // namespace epIllustration
