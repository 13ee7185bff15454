/*
 * Tracks a handle drag as a current and a previous amount, and wraps a kernel transaction that can
 * be aborted and reopened. A drag runs start, any number of sets, then finish, with a signal at
 * each stage; the set called should match the start, because the matrix getters pick the amount by
 * the started type. The transaction wrapper funnels commit, abort and destruction through one
 * close function.
 */
#include "AddIns/CommonModel/Core/Transformer.h"

#include <cmath>

#include "Kernel/Transactions/OperationContext.h"
#include "Kernel/Transactions/Transactions.h"

namespace epCommonModel {

Transformer::Transformer() = default;

Transformer::~Transformer() = default;

void Transformer::begin(Type type)
{
    // Type and flag are set before the signal, so a listener already sees the new drag. For the
    // same reason startRotate and startScale store the axis or pivot before calling here.
    m_type = type;
    m_firstStep = true;
    startSignal.emit(this);
}

void Transformer::startTranslate()
{
    begin(eTranslate);
}

void Transformer::startRotate(const krLinear::Line& axis)
{
    m_axis = axis;
    begin(eRotate);
}

void Transformer::startScale(const krLinear::Point& pivot)
{
    m_pivot = pivot;
    begin(eScale);
}

void Transformer::startXForm()
{
    begin(eXForm);
}

bool Transformer::takeFirstStep()
{
    const bool first = m_firstStep;
    m_firstStep = false;
    return first;
}

void Transformer::setTranslate(const krLinear::Vector& translation)
{
    // Sets of (1, 0, 0) and then (3, 0, 0) give steps of (1, 0, 0) and (2, 0, 0). The previous
    // amount must be saved before the new one overwrites it.
    m_prevTranslate = takeFirstStep() ? krLinear::Vector(0.0, 0.0, 0.0) : m_translate;
    m_translate = translation;
    changeSignal.emit(this);
}

void Transformer::setRotate(double angle)
{
    m_prevAngle = takeFirstStep() ? 0.0 : m_angle;
    m_angle = angle;
    changeSignal.emit(this);
}

void Transformer::setScale(const krLinear::Vector& factors)
{
    m_prevScale = takeFirstStep() ? krLinear::Vector(1.0, 1.0, 1.0) : m_scale;
    m_scale = factors;
    changeSignal.emit(this);
}

void Transformer::setXForm(const krLinear::AffineMatrix& matrix)
{
    m_prevMatrix = takeFirstStep() ? krLinear::AffineMatrix(1.0) : m_matrix;
    m_matrix = matrix;
    changeSignal.emit(this);
}

void Transformer::finish()
{
    // Emitted while the type is still set, so a listener can read the final matrix; afterwards
    // getXForm leaves its argument untouched.
    finishSignal.emit(this);
    m_type = eNone;
}

void Transformer::getRotate(krLinear::Line& axis, double& angle) const
{
    axis = m_axis;
    angle = m_angle;
}

void Transformer::getRotateDelta(krLinear::Line& axis, double& angle) const
{
    axis = m_axis;
    angle = m_angle - m_prevAngle;
}

krLinear::Vector Transformer::getScaleDelta() const
{
    // A handle dragged through zero scale would otherwise hand out inf or NaN.
    double d[3];
    // Scale steps are ratios, not differences: going from 2 to 3 gives 1.5.
    for (int k = 0; k < 3; ++k)
        d[k] = m_prevScale[k] == 0.0 ? 1.0 : m_scale[k] / m_prevScale[k];
    return krLinear::Vector(d[0], d[1], d[2]);
}

void Transformer::computeScale(const krLinear::Vector& factors, krLinear::AffineMatrix& matrix) const
{
    const krLinear::Vector v = m_pivot - krLinear::Point(0.0, 0.0, 0.0);
    krLinear::AffineMatrix toPivot(1.0), scaling(1.0), back(1.0);
    // Moves the pivot to the origin, scales, and moves it back, in that order. With the pivot at x
    // = 2 and factor 3, a point at x = 5 goes to 3, then 9, then 11, while the pivot stays put.
    toPivot.translate(-v);
    scaling.scale(factors[0], factors[1], factors[2]);
    back.translate(v);
    matrix = krLinear::AffineMatrix(1.0);
    matrix *= toPivot;
    matrix *= scaling;
    matrix *= back;
}

void Transformer::getXForm(krLinear::AffineMatrix& matrix) const
{
    switch (m_type) {
    case eTranslate:
        matrix = krLinear::AffineMatrix(1.0);
        matrix.translate(m_translate);
        break;
    case eRotate:
        matrix = krLinear::AffineMatrix(1.0);
        matrix.rotate(m_angle, m_axis);
        break;
    case eScale:
        computeScale(m_scale, matrix);
        break;
    case eXForm:
        matrix = m_matrix;
        break;
    case eNone:
        break;
    }
}

void Transformer::getXFormDelta(krLinear::AffineMatrix& matrix) const
{
    switch (m_type) {
    case eTranslate:
        matrix = krLinear::AffineMatrix(1.0);
        matrix.translate(getTranslateDelta());
        break;
    case eRotate:
        matrix = krLinear::AffineMatrix(1.0);
        matrix.rotate(m_angle - m_prevAngle, m_axis);
        break;
    case eScale:
        computeScale(getScaleDelta(), matrix);
        break;
    case eXForm:
        // The step that takes the previous placement onto the current one:
        // previous * delta = current, points being row vectors.
        matrix = m_prevMatrix.inverse();
        matrix *= m_matrix;
        break;
    case eNone:
        break;
    }
}

TransactionObject::TransactionObject(epKernel::OperationContext* context) : m_context(context) {}

TransactionObject::~TransactionObject()
{
    close(true);
}

bool TransactionObject::start()
{
    if (!m_context || m_transaction)
        return false;
    // Owned through a raw pointer until close deletes it. The qualified name is needed because
    // this class has the same name.
    m_transaction = new epKernel::TransactionObject(*m_context, m_context->getOperationName(), false);
    return true;
}

void TransactionObject::close(bool abort)
{
    if (!m_transaction)
        return;
    // The transaction is ended explicitly before deletion, and the pointer is cleared so that a
    // later close, such as the one in the destructor, does nothing.
    m_transaction->end(abort);
    delete m_transaction;
    m_transaction = nullptr;
}

bool TransactionObject::end()
{
    if (!m_transaction)
        return false;
    close(false);
    return true;
}

bool TransactionObject::reset()
{
    if (!m_transaction)
        return false;
    close(true);
    return start();
}

}  // namespace epCommonModel
