// The pivot handle, the local/global toggle and the auxiliary line of the
// transform manipulator.
#pragma once

#include <vector>

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "Base/Linear/Point.h"
#include "drawdeck_export.h"

namespace krUI {
class MouseEvent;
}

namespace epIllustration {

class DRAWDECK_API PivotManip : public epCommonModel::Manipulator {
public:
    explicit PivotManip(TransformManip* owner);
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;

protected:
    ~PivotManip() override;

private:
    TransformManip* m_owner;
    krLinear::Point2 m_pressPoint{0.0, 0.0};
    krLinear::Point2 m_lastPoint{0.0, 0.0};
};

class DRAWDECK_API LocalGlobalToggleManip : public epCommonModel::Manipulator {
public:
    explicit LocalGlobalToggleManip(TransformManip* owner);
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    // Local and global axes differ enough to offer the switch: the whole
    // degrees of the rotation, modulo a turn, between 4 and 356.
    static bool differsFromCanvasAxes(double rotationDegrees);

protected:
    ~LocalGlobalToggleManip() override;

private:
    TransformManip* m_owner;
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

protected:
    ~AuxiliaryLineManip() override;

private:
    TransformManip* m_owner;
    bool m_line = false;
    bool m_image = false;
    double m_angle = 0.0;
};

}  // namespace epIllustration
