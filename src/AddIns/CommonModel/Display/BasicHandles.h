// Ready-made handles offered to tools: image buttons, a drop-down list of
// buttons for a list-selection context, a double-headed arrow that slides
// along a curve, a square that drags a point in the canvas plane, and two
// display-only samples whose colour follows the draw state.
#pragma once

#include <cstdint>

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "NurbsKernel/Classes/NUXSharedHandle.h"
#include "curvewright_export.h"

struct nux_spline;

namespace epCommonModel {

class ListSelectionContext;
class Manipulator2DAffordance;
class Point3d;
class PointOnCurveContext;

// A button drawn as an image, placed by viewport coordinates or made to follow another handle. The
// automaticState argument decides whether hover and press choose the image or whether that is left
// to setState.
class CURVEWRIGHT_API ButtonManip : public Manipulator {
public:
    enum State : int32_t { eNormal = 0, eHighlighted = 1, ePressed = 2 };

    // Images action + "_passive", "_hover", "_active" and the cursor
    // action + "_cursor" of the closest node of the group path.
    ButtonManip(const krString::CString& groupPath, const krString::CString& action, bool automaticState);

    const krString::CString& getAction() const { return m_action; }
    // With automatic state on, the next event or update can overwrite what is set here.
    void setState(State state);
    State getState() const { return m_state; }
    // Viewport coordinates of the image's corner.
    void setPosition(double x, double y);
    void follow(CallInfo& call, Manipulator* followed, const krLinear::Vector2& offset);
    double getHeight() const;
    double getScale() const;
    Manipulator2DAffordance* affordance() const { return m_affordance.get(); }

    void handleUpdate(UpdateContext& context) override;
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    krUI::Cursor* onCursorQuery(CallInfo& call) override;

    // The bool is true for a press and false for a release; other events do not emit.
    krRTB::Signal3Args<ButtonManip*, CallInfo&, bool> buttonEvent;

protected:
    // Protected, so outside code cannot delete a handle or put one on the stack; handles are held
    // through kr::Reference.
    ~ButtonManip() override;
    void handleVisibilityChange() override;

private:
    void updateImage();
    void onFollowPreModify(epKernel::ManipulatorBase* followed, ManipFollower::Reason reason);

    kr::Reference<Manipulator2DAffordance> m_affordance;
    State m_state = eNormal;
    krString::CString m_action;
    bool m_automaticState;
    kr::Reference<ManipFollower> m_follower;
    krLinear::Vector2 m_offset{0.0, 0.0};
    krUI::Cursor* m_cursor = nullptr;
};

// The chosen entry shows; a press opens the list, a drag over the entries
// presses the one under the pointer, the release chooses it.
class CURVEWRIGHT_API DropDownManip : public Manipulator {
public:
    DropDownManip();
    explicit DropDownManip(ListSelectionContext* context);

    // Entries are numbered in the order they are added, and the first becomes active. In a list
    // with a context, entries added here are lost when a change of the context rebuilds the
    // buttons.
    void addEntry(const krString::CString& groupPath, const krString::CString& action);
    void setPosition(double x, double y);
    void follow(CallInfo& call, Manipulator* followed, const krLinear::Vector2& offset);
    // -1 when the list has no entries.
    int getActiveEntry() const { return m_activeEntry; }
    ButtonManip* getButton(int index);

    // Intersection testing has to stay on, because manipEvent finds the entry under the pointer
    // from the nearest intersection.
    bool suppressIntersectionTest() override { return false; }
    void handleUpdate(UpdateContext& context) override;
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;

    // Sent on release with the action of the chosen entry, before the choice is written to the
    // context. An empty list sends nothing.
    krRTB::Signal2Args<CallInfo&, const krString::CString&> entrySelected;

protected:
    ~DropDownManip() override;
    void handleVisibilityChange() override;

private:
    double getHeight();
    void createButtonsFromContext();
    void showActiveChild(bool show);
    void showNonActiveChildren(bool show);
    void positionButtons(CallInfo& call);
    void onContextModified(ListSelectionContext* context);
    void onFollowPreModify(epKernel::ManipulatorBase* followed, ManipFollower::Reason reason);
    kr::Reference<ButtonManip> makeButton(const krString::CString& groupPath, const krString::CString& action);

    // A plain pointer that holds no reference and is used during events, so the context has to
    // outlive this handle.
    ListSelectionContext* m_context = nullptr;
    bool m_updatingContext = false;
    double m_x = 500.0;
    double m_y = 500.0;
    // Numbers both the child button and the context item, so the two must stay in the same order.
    int m_activeEntry = 0;
    bool m_repositionNeeded = false;
    kr::Reference<ManipFollower> m_follower;
    krLinear::Vector2 m_offset{0.0, 0.0};
    krRTB::Connection* m_contextConnection = nullptr;
};

// Works in one of two ways. With a context, curve and parameter come from it and drags are written
// back to it; without one, they come from setCurve and setParam. arrowChanged is sent in both
// cases.
class CURVEWRIGHT_API ArrowOnCurveManip : public Manipulator {
public:
    explicit ArrowOnCurveManip(PointOnCurveContext* context);
    // The index is only stored and handed back by getIndex; it has no influence on the curve or
    // the drawing.
    explicit ArrowOnCurveManip(int index = 0);

    // Also puts the parameter at the start of the new curve's domain, so a wanted parameter has to
    // be set after this call.
    void setCurve(krNUX::NUXSharedHandle<nux_spline> curve);
    krNUX::NUXSharedHandle<nux_spline> getCurve() const { return m_curve; }
    void setParam(double t);
    double getParam() const { return m_param; }
    double getParamFraction() const;
    int getIndex() const { return m_index; }
    void setEnabled(bool on);
    bool getEnabled() const { return m_enabled; }
    const krLinear::Point& getLocation() const { return m_location; }
    const krLinear::Vector& getDirection() const { return m_direction; }
    // 0 forward cone, 1 backward cone, 2 shaft, 3 ball, 4 curve.
    DrawItem* drawItem(int k) const { return m_items[k].get(); }

    bool getManipLocation(krLinear::Point& out) const override;
    void handleUpdate(UpdateContext& context) override;
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;

    // Sent for each event the handle receives, once location and direction have been brought up to
    // date.
    krRTB::Signal2Args<CallInfo&, ArrowOnCurveManip*> arrowChanged;

protected:
    ~ArrowOnCurveManip() override;
    void handleVisibilityChange() override;

private:
    void init();
    void updatePosition();
    void createAffordances(UpdateContext& context);
    void onContextModified(PointOnCurveContext* context);
    nux_spline* curveInForce() const;
    double paramInForce() const;

    PointOnCurveContext* m_context = nullptr;
    bool m_updatingContext = false;
    krNUX::NUXSharedHandle<nux_spline> m_curve;
    double m_param = 0.0;
    int m_index = 0;
    bool m_enabled = false;
    // Location and direction keep the values of the last successful evaluation; until there is
    // one, they are the origin and +Z.
    krLinear::Point m_location{0.0, 0.0, 0.0};
    krLinear::Vector m_direction{0.0, 0.0, 1.0};
    // Null until the first update, so drawItem can return null. Its index is not checked and must
    // be 0 to 4.
    kr::Reference<DrawItem> m_items[5];
    krRTB::Connection* m_contextConnection = nullptr;
};

// Knows nothing of a curve: it draws a square at a Point3d and moves that point to the pointer's
// world position during a drag.
class CURVEWRIGHT_API PointOnCurveManip : public Manipulator {
public:
    explicit PointOnCurveManip(Point3d* point);
    DrawItem* drawItem() const { return m_item.get(); }

    void handleUpdate(UpdateContext& context) override;
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;

protected:
    ~PointOnCurveManip() override;
    void handleVisibilityChange() override;

private:
    kr::Reference<Point3d> m_point;
    kr::Reference<DrawItem> m_item;
    double m_scale = 0.0;
};

class CURVEWRIGHT_API SampleManip : public Manipulator {
public:
    SampleManip();
    DrawItem* drawItem() const { return m_item.get(); }
    void handleUpdate(UpdateContext& context) override;

protected:
    ~SampleManip() override;

private:
    kr::Reference<DrawItem> m_item;
};

// Differs from SampleManip only in its mesh, a flat square in place of a cube.
class CURVEWRIGHT_API SampleColorManip : public Manipulator {
public:
    SampleColorManip();
    DrawItem* drawItem() const { return m_item.get(); }
    void handleUpdate(UpdateContext& context) override;

protected:
    ~SampleColorManip() override;

private:
    kr::Reference<DrawItem> m_item;
};

}  // namespace epCommonModel
