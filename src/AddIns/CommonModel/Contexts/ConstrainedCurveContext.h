// The context of the tools that create and edit a constrained curve: it
// holds the curve's ordered points, inserts, moves and removes them with
// undo, drives point and curve drags through a sketch drag and keeps the
// curve's display polyline and point tangents for the manipulators.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/Polyline.h"
#include "Kernel/Transactions/OperationContext.h"
#include "curvewright_export.h"

namespace epDC {
class DCGroup;
}
namespace epKernel {
class Entity;
class EntityModification;
}
namespace krNUX {
class nuxCompactSpline;
}
struct nux_spline;

namespace epCommonModel {

class ConstrainedCurveOperator;
class NurbsCurve;
class Point3d;
class epSketchDrag;

class CURVEWRIGHT_API ConstrainedCurveContext : public epKernel::OperationContext {
public:
    using ESolveMode = int32_t;
    using ETransformMode = int32_t;
    // 0 success, 2 the drag refused the position, 3 nothing to drag.
    enum EConCrvRetVal { eConCrvOK = 0, eConCrvBadPosition = 2, eConCrvNoDrag = 3 };

    class CURVEWRIGHT_API ConstrainedCurveContextTxnState
        : public epKernel::TransactedObject::TransactedObjectTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    private:
        // Plain: a counted operator, curve or point would close a loop through the
        // transaction that holds this snapshot.
        ConstrainedCurveOperator* m_operator = nullptr;
        NurbsCurve* m_curve = nullptr;
        kr::vector<Point3d*> m_points;
        Point3d* m_first = nullptr;
        Point3d* m_last = nullptr;
    };

    static kr::Reference<ConstrainedCurveContext> create(epKernel::OperationContext* parent);
    // Empty when no constrained-curve operator makes the curve.
    static kr::Reference<ConstrainedCurveContext> create(NurbsCurve* curve, epKernel::OperationContext* parent);
    // Empty when the operator has no result curve.
    static kr::Reference<ConstrainedCurveContext> create(ConstrainedCurveOperator* op,
                                                         epKernel::OperationContext* parent);

    krString::DynamicIString getOperationName() const override;

    ESolveMode getSolveMode() const { return m_solveMode; }
    void setSolveMode(ESolveMode mode);
    ETransformMode getTransformMode() const { return m_transformMode; }
    void setTransformMode(ETransformMode mode) { m_transformMode = mode; }
    epDC::DCGroup* getOwnerGroup() const { return m_group; }
    void setOwnerGroup(epDC::DCGroup* group) { m_group = group; }
    bool getTransientEntities() const { return m_transient; }
    void setTransientEntities(bool on) { m_transient = on; }
    const kr::vector<kr::Reference<Point3d>>& getPoints() const { return m_points; }
    int getNumPoints() const { return static_cast<int>(m_points.size()); }
    NurbsCurve* getResultCurve() const { return m_curve.get(); }
    ConstrainedCurveOperator* getCurveOperator() const { return m_operator.get(); }
    const krNUX::nuxCompactSpline* getSpline() const;
    const krGeom::Polyline* getPolyline() const { return m_polyline.get(); }
    const kr::vector<krLinear::Vector>& getTangents() const { return m_tangents; }

    // Null unless 1 <= index < number of points.
    Point3d* insertPoint(int index, const krLinear::Point& position);
    // Where the position falls along the curve, never before the first or
    // after the last point.
    Point3d* insertPoint(const krLinear::Point& position);
    void movePoint(int index, const krLinear::Point& position);
    // Only inner points.
    bool removePoint(int index);
    void setEndPoints(Point3d& first, Point3d& last);
    void txnResetEndPoints();
    void setVisible(bool visible);
    // The point's parameter on the result curve, projected once and cached.
    bool getParam(int index, double& parameter);

    // Both refused while the context is active.
    bool setResultCurve(NurbsCurve* curve);
    bool setCurveOperator(ConstrainedCurveOperator* op);

    EConCrvRetVal startDragPoint(Point3d* point);
    EConCrvRetVal startDragCurve(const krLinear::Point& position);
    EConCrvRetVal setPosition(const krLinear::Point& position);
    EConCrvRetVal endDrag();

    krRTB::SignalArg<ESolveMode> m_solveModeChanged;
    krRTB::SignalArg<epKernel::Entity*> m_pointAdded;
    krRTB::SignalArg<epKernel::Entity*> m_pointRemoved;

protected:
    explicit ConstrainedCurveContext(epKernel::OperationContext* parent);
    ~ConstrainedCurveContext() override;

    bool doStart() override;
    void doEnd(bool aborted) override;
    void txnModify() override;

    void setupPoints();
    int getAllPoints(kr::vector<Point3d*>& out) const;
    void clearTransientEntites();
    void clear();
    void curveModified(epKernel::EntityModification& modification);
    void updateTessellation();

private:
    struct CurveWatch : krRTB::SignalClient {
        ConstrainedCurveContext* owner = nullptr;
        void onModified(epKernel::EntityModification& m) { owner->curveModified(m); }
    };
    struct SplineDeleter {
        void operator()(nux_spline* s) const;
    };
    void connectCurve();
    void disconnectCurve();
    // Forgets what was derived from the curve's shape.
    void dropProjection();
    bool projectOntoSpline(const krLinear::Point& p, double& t);
    // Point-added and point-removed for the inner points that differ
    // between the two lists.
    void announceChanges(const kr::vector<kr::Reference<Point3d>>& left, Point3d* leftFirst, Point3d* leftLast);

    kr::Reference<ConstrainedCurveOperator> m_operator;
    kr::Reference<NurbsCurve> m_curve;
    epDC::DCGroup* m_group = nullptr;
    kr::vector<kr::Reference<Point3d>> m_points;
    ESolveMode m_solveMode = 0;
    ETransformMode m_transformMode = 0;
    kr::Reference<epSketchDrag> m_drag;
    bool m_transient = true;
    bool m_savedAllFit = false;
    std::unique_ptr<nux_spline, SplineDeleter> m_projection;
    std::unordered_map<int, double> m_paramCache;
    kr::Reference<krGeom::Polyline> m_polyline;
    kr::vector<krLinear::Vector> m_tangents;

    CurveWatch m_watch;
    epKernel::Entity* m_watched = nullptr;
    krRTB::Connection* m_connection = nullptr;
    // The list an undo or redo left, until its changes are announced.
    bool m_restorePending = false;
    kr::vector<kr::Reference<Point3d>> m_leftPoints;
    Point3d* m_leftFirst = nullptr;
    Point3d* m_leftLast = nullptr;
};

}  // namespace epCommonModel
