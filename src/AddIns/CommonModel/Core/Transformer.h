// One interactive transformation while a transform handle is dragged: the
// handle starts it and sets the current amount on every step; listeners
// read it back in total or as the step since the last set. And a scoped
// transaction for an operation context that can be aborted and reopened.
#pragma once

#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "Kernel/Support/ReferenceCount.h"
#include "curvewright_export.h"

namespace epKernel {
class OperationContext;
class TransactionObject;
}  // namespace epKernel

namespace epCommonModel {

class CURVEWRIGHT_API Transformer : public epSupport::ReferenceCount {
public:
    enum Type : int32_t { eNone = 0, eTranslate = 1, eRotate = 2, eScale = 3, eXForm = 4 };

    Transformer();
    ~Transformer() override;

    void startTranslate();
    void startRotate(const krLinear::Line& axis);
    void startScale(const krLinear::Point& pivot);
    void startXForm();
    // The first set after a start measures its step from no change.
    void setTranslate(const krLinear::Vector& translation);
    void setRotate(double angle);
    void setScale(const krLinear::Vector& factors);
    void setXForm(const krLinear::AffineMatrix& matrix);
    // The amounts stay readable; the type goes back to none.
    void finish();

    Type getType() const { return m_type; }
    const krLinear::Vector& getTranslate() const { return m_translate; }
    krLinear::Vector getTranslateDelta() const { return m_translate - m_prevTranslate; }
    const krLinear::Line& getRotateAxis() const { return m_axis; }
    void getRotate(krLinear::Line& axis, double& angle) const;
    void getRotateDelta(krLinear::Line& axis, double& angle) const;
    const krLinear::Point& getScalePivot() const { return m_pivot; }
    const krLinear::Vector& getScale() const { return m_scale; }
    // Per axis; an axis whose previous factor was zero reports 1.
    krLinear::Vector getScaleDelta() const;
    // Leave the matrix as it is while no transformation runs.
    void getXForm(krLinear::AffineMatrix& matrix) const;
    void getXFormDelta(krLinear::AffineMatrix& matrix) const;

    krRTB::SignalArg<Transformer*> startSignal;
    krRTB::SignalArg<Transformer*> changeSignal;
    krRTB::SignalArg<Transformer*> finishSignal;

private:
    void begin(Type type);
    // Consumes the first-step flag: true when the previous amount is the
    // neutral one.
    bool takeFirstStep();
    void computeScale(const krLinear::Vector& factors, krLinear::AffineMatrix& matrix) const;

    Type m_type = eNone;
    bool m_firstStep = false;
    krLinear::Line m_axis{krLinear::Point(0.0, 0.0, 0.0), krLinear::Vector(0.0, 0.0, 1.0)};
    krLinear::Point m_pivot{0.0, 0.0, 0.0};
    krLinear::Vector m_prevTranslate{0.0, 0.0, 0.0};
    krLinear::Vector m_translate{0.0, 0.0, 0.0};
    double m_prevAngle = 0.0;
    double m_angle = 0.0;
    krLinear::Vector m_prevScale{1.0, 1.0, 1.0};
    krLinear::Vector m_scale{1.0, 1.0, 1.0};
    krLinear::AffineMatrix m_prevMatrix{1.0};
    krLinear::AffineMatrix m_matrix{1.0};
};

// The context's transaction under the context's operation name.
class CURVEWRIGHT_API TransactionObject {
public:
    explicit TransactionObject(epKernel::OperationContext* context);
    TransactionObject(const TransactionObject&) = delete;
    TransactionObject& operator=(const TransactionObject&) = delete;
    // A transaction still open is aborted: nothing half-done is kept.
    ~TransactionObject();

    // False without a context or while one is already open.
    bool start();
    // Commits; false when none is open.
    bool end();
    // Aborts and opens a new one under the same name; false when none is open.
    bool reset();
    bool isStarted() const { return m_transaction != nullptr; }

private:
    void close(bool abort);

    epKernel::OperationContext* m_context;
    epKernel::TransactionObject* m_transaction = nullptr;
};

}  // namespace epCommonModel
