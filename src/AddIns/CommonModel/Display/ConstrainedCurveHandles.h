// The handles of the constrained-curve tool: the result curve, which takes
// presses to insert points, one point handle per inner point, and their
// delete buttons. Point handles and buttons are siblings of the curve
// handle. Marked points are removed, and the removal committed, when the
// press that marked them is released.
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Linear/Point.h"
#include "curvewright_export.h"

namespace krImage {
class Image;
}
namespace epKernel {
class Entity;
class EntityModification;
}  // namespace epKernel

namespace epCommonModel {

class ConstrainedCurveContext;
class DeleteHandleManip;
class NurbsCurve;
class Point3d;
class PointManip;

class CURVEWRIGHT_API CurveManip : public Manipulator {
public:
    CurveManip();

    // The context holds this handle; the inner points get their handles.
    void setContext(ConstrainedCurveContext* context);
    ConstrainedCurveContext* getContext() const { return m_context; }
    DrawItem* curveItem() const { return m_curveItem.get(); }

    void start(epKernel::OccurrenceRoot* root) override;
    void end(epKernel::OccurrenceRoot* root) override;
    void handleUpdate(UpdateContext& context) override;
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    krUI::Cursor* onCursorQuery(CallInfo& call) override;

protected:
    ~CurveManip() override;
    void handleVisibilityChange() override;

    void addPointManip(Point3d* point, bool activate);
    void initPointManips();
    void onPointAdded(epKernel::Entity* point);
    void onPointRemoved(epKernel::Entity* point);
    void onCurveModified(epKernel::EntityModification& modification);
    void curveSolveModeChanged(int mode);

private:
    void disconnectAll();
    // The shown handle, among the parent's children, of one of this curve's
    // points under the event, within a few screen pixels; null when there is none.
    PointManip* pointHandleAt(CallInfo& call, krUI::MouseEvent& event);

    ConstrainedCurveContext* m_context = nullptr;
    kr::Reference<DrawItem> m_curveItem;
    NurbsCurve* m_resultCurve = nullptr;
    bool m_meshNeeded = false;
    krRTB::Connection* m_curveConnection = nullptr;
    krRTB::Connection* m_solveConnection = nullptr;
    krRTB::Connection* m_addedConnection = nullptr;
    krRTB::Connection* m_removedConnection = nullptr;
};

class CURVEWRIGHT_API PointManip : public Manipulator {
public:
    PointManip(Point3d* point, bool dragging);

    void setContext(ConstrainedCurveContext* context);
    ConstrainedCurveContext* getContext() const { return m_context; }
    Point3d* getPoint() const { return m_point; }
    bool canDelete() const { return m_canDelete; }
    // Switching it off removes the delete handle.
    void setCanDelete(bool on);
    bool markedForRemoval() const { return m_markedForRemoval; }
    void setMarkedForRemoval(bool on) { m_markedForRemoval = on; }
    bool dragging() const { return m_dragging; }
    void addDeleteHandle();
    void removeDeleteHandle();
    DeleteHandleManip* deleteHandle() const { return m_deleteHandle; }
    // Closer than 2 units in the canvas plane; depth is ignored.
    bool coincidesWith(const krLinear::Point& p) const;
    // In transform modes 0 and 1 a deletable point is hidden.
    virtual bool isHidden() const;
    DrawItem* pointItem() const { return m_pointItem.get(); }

    bool getManipLocation(krLinear::Point& out) const override;
    void handleUpdate(UpdateContext& context) override;
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    krUI::Cursor* onCursorQuery(CallInfo& call) override;

    // Removes the tool's inner points whose handles among the parent's
    // children are marked and deletable, and commits that as "Remove
    // Point"; false when none was removed.
    static bool removeMarkedPoints(epKernel::ManipulatorBase* parent, ConstrainedCurveContext* context);

protected:
    ~PointManip() override;
    void dragging(bool on) { m_dragging = on; }
    void handleStateChange() override;
    void handleVisibilityChange() override;

private:
    krImage::Image* selectImage(bool highlight);
    void deleteHandleClicked(DeleteHandleManip* handle);
    void deleteHandleReleased(DeleteHandleManip* handle);

    ConstrainedCurveContext* m_context = nullptr;
    Point3d* m_point;
    kr::Reference<DrawItem> m_pointItem;
    double m_meshScale = 0.0;
    bool m_canDelete = true;
    bool m_markedForRemoval = false;
    int m_meshMode = 2;
    bool m_dragging;
    DeleteHandleManip* m_deleteHandle = nullptr;
    krImage::Image* m_currentImage = nullptr;
    bool m_shown = true;
};

}  // namespace epCommonModel
