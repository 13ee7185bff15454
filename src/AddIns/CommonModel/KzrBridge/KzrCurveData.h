// What the bridge hands the solver about curves. A curve is a grounded
// body; its shape follows its control points, each a body of its own with
// a reactor. When every control point of a curve has reported, the curve's
// record re-runs its operator and sits the remaining points on the new
// curve. Curve constraints reach the shape through an external curve and
// ask a rigidity tester whether it has been recomputed yet.
#pragma once

#include <cstdint>

#include "AddIns/CommonModel/KzrBridge/KzrSystem.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "curvewright_export.h"
#include "kzr/Kzr.h"

namespace krNUX {
class nuxCompactSplineEval;
}
namespace epKernel {
class EvaluationContext;
}
namespace epCommonModel {
class ConstrainedCurveOperator;
class KCurveOperator;
class NurbsCurve;
class Point3d;
struct CCFixedElem;
}  // namespace epCommonModel

namespace epKzr {

// Told by the solver whether its body moved; message 0 means "not moved".
class CURVEWRIGHT_API EPKZRReactor : public KZRBodyReactor, public KZRReactor {
public:
    ~EPKZRReactor() override;
    int notify(KZRMessage message) override = 0;
    virtual void reset() {}
};

class ConstrainedCurveReactor;
class KCurveReactor;

class CURVEWRIGHT_API KZRConstrainedCurveData : public epSupport::ReferenceCount {
public:
    KZRConstrainedCurveData() = default;

    bool computed() const { return m_computed; }
    void setComputed(bool on) { m_computed = on; }
    void setOperator(epCommonModel::ConstrainedCurveOperator* op) { m_op = op; }
    epCommonModel::ConstrainedCurveOperator* getOperator() const { return m_op; }
    void setContext(epKernel::EvaluationContext* context) { m_context = context; }
    epKernel::EvaluationContext* getContext() const { return m_context; }
    void setSystem(KzrSystem* system) { m_system = system; }
    KzrSystem* getSystem() const { return m_system; }
    virtual void reset();
    void registerReactor(ConstrainedCurveReactor* reactor) { m_reactors.append(reactor); }
    int rigidCount() const { return m_rigidCount; }
    int computeCount() const { return m_computeCount; }

    void onControlRigid(const ConstrainedCurveReactor* reactor);
    bool allReady();
    void compute();
    void forceCompute();
    bool getHigherPriorityCurveComputed();
    bool getPointComputed(epCommonModel::Point3d* point);
    void setUpFixedData(kr::vector<epCommonModel::CCFixedElem>& fixed);
    void pushBackResults();
    void updateBundlePoints(epCommonModel::ConstrainedCurveOperator* op);
    void onHigherPriorityCurveComputed(epCommonModel::ConstrainedCurveOperator* op);
    void updateLowerPriorityCurves(epCommonModel::ConstrainedCurveOperator* op);

protected:
    ~KZRConstrainedCurveData() override;

private:
    bool nothingChanged() const;
    void mirrorIntoSiblings();

    epCommonModel::ConstrainedCurveOperator* m_op = nullptr;
    epKernel::EvaluationContext* m_context = nullptr;
    KzrSystem* m_system = nullptr;
    kr::vector<ConstrainedCurveReactor*> m_reactors;
    int m_rigidCount = 0;
    bool m_computed = false;
    // How often the operator was re-run, for tests and benchmarks.
    int m_computeCount = 0;
};

class CURVEWRIGHT_API KZRKCurveData : public epSupport::ReferenceCount {
public:
    KZRKCurveData() = default;

    bool computed() const { return m_computed; }
    void setOperator(epCommonModel::KCurveOperator* op) { m_op = op; }
    epCommonModel::KCurveOperator* getOperator() const { return m_op; }
    void setContext(epKernel::EvaluationContext* context) { m_context = context; }
    epKernel::EvaluationContext* getContext() const { return m_context; }
    void setSystem(KzrSystem* system) { m_system = system; }
    KzrSystem* getSystem() const { return m_system; }
    virtual void reset();
    void registerReactor(KCurveReactor* reactor) { m_reactors.append(reactor); }
    int computeCount() const { return m_computeCount; }

    void onControlRigid(const KCurveReactor* reactor);
    bool allReady() const;
    void forceCompute();
    void pushBackResults();

protected:
    ~KZRKCurveData() override;

private:
    epCommonModel::KCurveOperator* m_op = nullptr;
    epKernel::EvaluationContext* m_context = nullptr;
    KzrSystem* m_system = nullptr;
    kr::vector<KCurveReactor*> m_reactors;
    int m_rigidCount = 0;
    bool m_computed = false;
    int m_computeCount = 0;
};

class CURVEWRIGHT_API ConstrainedCurveAppData : public KzrApplicationData {
public:
    explicit ConstrainedCurveAppData(KZRConstrainedCurveData* data) : m_data(data) {}
    void reset() override;
    KZRConstrainedCurveData* getData() const { return m_data.get(); }

private:
    kr::Reference<KZRConstrainedCurveData> m_data;
};

class CURVEWRIGHT_API KCurveAppData : public KzrApplicationData {
public:
    explicit KCurveAppData(KZRKCurveData* data) : m_data(data) {}
    void reset() override;
    KZRKCurveData* getData() const { return m_data.get(); }

private:
    kr::Reference<KZRKCurveData> m_data;
};

// The constrained-curve data of the curve's body, or null.
CURVEWRIGHT_API KZRConstrainedCurveData* constrainedCurveDataOf(KzrSystem* system, epCommonModel::NurbsCurve* curve);

// A reactor on one control point of a curve: it writes the point and
// tells the curve's record.
template <class Data>
class ControlPointReactor : public EPKZRReactor {
public:
    enum ControlType : int32_t { eNone = -1, ePoint = 0, eTangent = 1, eCurvature = 2 };

    explicit ControlPointReactor(Data* data) : m_data(data) {}
    ControlPointReactor(const ControlPointReactor&) = default;

    void reset() override { m_ready = m_changed = false; }
    bool ready() const { return m_ready; }
    bool changed() const { return m_changed; }
    void setChanged(bool on) { m_changed = on; }
    void set(int index, ControlType type)
    {
        m_index = index;
        m_type = type;
    }
    void setBody(KZRRigidBody* body) { m_body = body; }
    KZRRigidBody* getBody() const { return m_body; }
    int getIndex() const { return m_index; }
    ControlType getType() const { return m_type; }

protected:
    bool m_ready = false;
    bool m_changed = false;
    kr::Reference<Data> m_data;
    int m_index = -1;
    ControlType m_type = eNone;
    KZRRigidBody* m_body = nullptr;
};

class CURVEWRIGHT_API ConstrainedCurveReactor : public ControlPointReactor<KZRConstrainedCurveData> {
public:
    using ControlPointReactor::ControlPointReactor;
    int notify(KZRMessage message) override;
};

class CURVEWRIGHT_API KCurveReactor : public ControlPointReactor<KZRKCurveData> {
public:
    using ControlPointReactor::ControlPointReactor;
    int notify(KZRMessage message) override;
};

// A model curve evaluated for the solver: every call uses the spline the
// curve holds at that moment.
class CURVEWRIGHT_API NURBSExtCurve : public KZRExtCurve {
public:
    explicit NURBSExtCurve(epCommonModel::NurbsCurve* curve) : m_curve(curve) {}
    ~NURBSExtCurve() override;
    NURBSExtCurve(const NURBSExtCurve&) = delete;
    NURBSExtCurve& operator=(const NURBSExtCurve&) = delete;

    void evalDerivative(double t, KZRMPoint3d& point, KZRMVector3d& firstDerivative) override;
    void update(bool clamp) override;
    KZRMPoint3d evalPointAt(double t) override;
    void getDomain(double& start, double& end) override;
    void prepare(int pass) override;
    void project() override;

private:
    // False without a curve or a spline to evaluate.
    bool refresh();

    epCommonModel::NurbsCurve* m_curve;
    krNUX::nuxCompactSplineEval* m_eval = nullptr;
};

class CURVEWRIGHT_API ConstrainedCurveRigidTester : public KZRExtRigidTester {
public:
    explicit ConstrainedCurveRigidTester(KZRConstrainedCurveData* data) : m_data(data) {}
    bool isRigid() override { return m_data && m_data->computed(); }

private:
    kr::Reference<KZRConstrainedCurveData> m_data;
};

class CURVEWRIGHT_API KCurveRigidTester : public KZRExtRigidTester {
public:
    explicit KCurveRigidTester(KZRKCurveData* data) : m_data(data) {}
    bool isRigid() override { return m_data && m_data->computed(); }

private:
    kr::Reference<KZRKCurveData> m_data;
};

// An external geometry holding the rigidity tester of the body's curve
// record; null for a body without one.
CURVEWRIGHT_API KZRExtGeometry* makeCurveGeometry(KzrSystem* system, KZRRigidBody* curveBody);

// The record a new curve body gets: constrained-curve data for the result
// of a constrained-curve operator, KCurve data for a KCurve's curve, else
// none.
CURVEWRIGHT_API KzrApplicationData* makeCurveApplicationData(KzrSystem* system, epCommonModel::NurbsCurve* curve,
                                                             epKernel::EvaluationContext* context);

}  // namespace epKzr
