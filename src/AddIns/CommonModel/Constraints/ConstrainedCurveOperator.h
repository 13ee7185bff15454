// The operator that owns a constrained curve: model points the curve must
// pass through, in order, with optional tangent and curvature directions,
// open or closed, and the NURBS curve it computes. Evaluating it updates
// (or rebuilds) its cached constrained-curve problem, lets the solver move
// what each point allows, writes the solved spline into the result curve
// and the solved positions and vectors back into its point entities.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveCompute.h"
#include "AddIns/CommonModel/Core/ModelCaches.h"
#include "curvewright_export.h"

namespace krNUX {
class nuxCompactSpline;
}

namespace epDC {
class Behavior;
}

namespace epCommonModel {

class ConstrainedCurvePointInfo;
class Direction3d;
class NurbsCurve;
class Point3d;

// What a caller dictates for one point of an evaluation: its float kind
// (-1 all floating, 0 position fixed, 1 and tangent, 2 and curvature) and
// what to re-read from the point's entities first (0 position, 1 tangent,
// 2 curvature, other values nothing).
struct CCFixedElem {
    int32_t index = 0;
    int32_t kind = -1;
    int32_t order = -1;
};

class CURVEWRIGHT_API ConstrainedCurveOperator : public PointSequenceOperator {
public:
    class ConstrainedCurveOperatorTxnState;
    // (kind, order) of one point, as the float control decides them.
    struct FloatControl {
        int32_t kind;
        int32_t order;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<ConstrainedCurveOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static ConstrainedCurveOperator* getAsConstrainedCurveOperator(epKernel::Entity* e);
    // The first constrained-curve operator among e's predecessors.
    static ConstrainedCurveOperator* getOperatorForEntity(const epKernel::Entity* e);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    // ---- points, tangents, curvatures ----
    int numPoints() const;
    Point3d* getPoint(int index) const;
    Point3d* getPoint(const krLinear::Point& position, double tolerance) const;
    Point3d* getFirstPoint() const;
    Point3d* getLastPoint() const;
    // Position among the points, and the role index that holds the point.
    int getIndex(Point3d* point) const;
    int getPointIndex(Point3d* point) const;
    Point3d* getPointForDirection(Direction3d* direction) const;
    Direction3d* getTangentForPointIndex(int index) const;
    Direction3d* getCurvatureForPointIndex(int index) const;
    ConstrainedCurvePointInfo* getGeoInfoForPoint(int index) const;
    ConstrainedCurvePointInfo* createGeoInfoForPoint(int index);
    NurbsCurve* getResultCurve() const;
    NurbsCurve* createResultCurve();

    void getPointList(kr::vector<krLinear::Point>& out) override;
    void getInputPointList(kr::vector<krLinear::Point>& out) override;
    void getInputPointList(epKernel::Occurrence* occurrence,
                           std::vector<epKernel::EntityOccurrence<Point3d>>& out) override;
    bool getInputTangent(epDC::Role role, krLinear::Vector& vector) override;
    void getTangentList(kr::vector<IndexedVector>& out) override;

    virtual bool evaluate(epKernel::EvaluationContext* context, kr::vector<CCFixedElem>& fixed);
    virtual void getTangentList(kr::vector<IndexedVector>& out) const;
    virtual void getCurvatureList(kr::vector<IndexedVector>& out) const;
    virtual void getInputPointList(kr::vector<kr::Reference<Point3d>>& out);
    virtual bool getInputCurvature(epDC::Role role, krLinear::Vector& vector);
    virtual bool getOutputDirection(epDC::Role role, krLinear::Vector& vector);
    virtual bool getPeriodic() const { return m_periodic; }
    virtual void setPeriodic(bool periodic);

    // ---- the computation ----
    void clearCache();
    bool fitForCBSEval() const { return !m_compute.isNull(); }
    // The cached problem; null until an evaluation builds it.
    const ConstrainedCurveCompute* getComputation() const { return m_compute.get(); }
    bool evalTangent(int index, krLinear::Vector& out);
    bool evalCurvature(int index, krLinear::Vector& out);
    // Puts points back where mirror and on-plane constraints want them; true
    // when it set any.
    bool repairMirrorConstrainedShapePoints(kr::vector<CCFixedElem>& fixed);

    // ---- editing ----
    void addPoint(Point3d* point, int index);
    // Inserts a point at the index, or (index -1) where the position
    // projects onto the curve; null when nothing was inserted. A mirrored
    // twin made for a self-symmetric curve is handed out through mirrorOut.
    Point3d* insertPoint(const krLinear::Point& position, kr::Reference<Point3d>& mirrorOut, int index,
                         bool keepShape);
    // Replaces every point and tangent; the end entities are kept.
    virtual void setPtsAndTans(const kr::vector<krLinear::Point>& points, const kr::vector<IndexedVector>& tangents,
                               bool periodic);
    void setPtsAndTans(const kr::vector<krLinear::Point>& points, const kr::vector<krLinear::Vector>& tangents,
                       bool periodic);
    using PointSequenceOperator::setPtsAndTans;
    bool reverse();
    void createPointConstraint(int index, Point3d* other);
    void createCurveConstraint(int index, NurbsCurve* curve);
    // Install and remove the group behaviour a mirrored edit needs.
    void setNeededBehavior();
    void revertBehavior();
    void debugDump() const;
    void printCachedCBS();

    // ---- design-capture hooks ----
    bool evaluate(epKernel::EvaluationContext* context) override;
    void adjustRoleIndices(const epDC::Role& role, ERoleChange change) override;
    void setupDragCache() override;
    void dropDragCache() override;
    bool hasDragCache() override;
    ConstrainedCurveCache* getDragCache() const;
    void getKillListForEntity(epKernel::Entity* entity, kr::set<uint64_t>& ids) override;
    // Read and written without an undo record.
    void setGraphChanged(bool changed) override;
    bool getGraphChanged() override { return m_graphChanged; }
    void txnModify() override;

    // ---- test hooks ----
    void testForceUpdate();
    void testNoTangentConstraint();
    void testXTangentConstraint();
    void testYTangentConstraint();
    void testZTangentConstraint();
    void testIncreaseTangentLength();
    void testDecreaseTangentLength();

    ConstrainedCurveOperator();
    explicit ConstrainedCurveOperator(epKernel::IPFContext& context);

protected:
    ~ConstrainedCurveOperator() override;
    void deepCopy(epKernel::CloneContext& context) override;
    bool setOutputCurve(const krString::ConstantCString& roleName, const krNUX::nuxCompactSpline& spline);
    void setUpCachedData();
    void getFloatControl(int count, kr::vector<FloatControl>& out);
    void _addPoint(Point3d* point, int index);
    int findInsertIndex(double parameter);
    void processForSymmetry(const krLinear::Point& position, Point3d* newPoint, kr::Reference<Point3d>& mirrorOut,
                            int index);

private:
    friend struct ConstrainedCurveAccess;
    void createCachedCBS(const kr::vector<krLinear::Point>& positions);
    // Rebuilds a missing or stale computation and solves it once; false
    // when that solve fails.
    bool ensureComputation(bool& temporary);
    void applyFloating(int index, int kind);
    void reread(int index, int order, const kr::vector<krLinear::Point>& positions);
    void setTestAxis(int axis);

    double m_testTangentLength = 1.0;
    int32_t m_testTangentAxis = -1;
    kr::Reference<ConstrainedCurveCompute> m_compute;
    bool m_periodic = false;
    bool m_graphChanged = false;
    // Set by an undo or redo that changed m_periodic; txnModify reports it.
    bool m_periodicRestored = false;
    // Live only within one editing call.
    kr::Reference<epDC::Behavior> m_savedBehavior;
    kr::Reference<epDC::Behavior> m_installedBehavior;
    bool m_behaviorActivated = false;
};

// Registers the constrained-curve operator; the constraint types' start-up
// calls it before the operators that refer to it.
CURVEWRIGHT_API bool registerConstrainedCurveTypes(epKernel::AddIn* addIn);

}  // namespace epCommonModel
