/*
 * Keeps a curve handle with a parameter on it and emits a signal whenever either is set, even to
 * the value it already had. Setting a curve also moves the parameter to the start of that curve's
 * domain. The domain is not stored: it is queried from the curve on each use.
 */
#include "AddIns/CommonModel/Contexts/PointOnCurveContext.h"

#include "Base/Utility/Intern.h"
#include "NurbsKernel/C/curves/nux_eval.h"

namespace epCommonModel {

PointOnCurveContext::PointOnCurveContext() : OperationContext(nullptr) {}

PointOnCurveContext::~PointOnCurveContext() = default;

kr::Reference<PointOnCurveContext> PointOnCurveContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<PointOnCurveContext> c(new PointOnCurveContext());
    c->setParent(parent);
    c->notifyContextCreated();
    return c;
}

krString::DynamicIString PointOnCurveContext::getOperationName() const
{
    return krString::intern_dynamic(krString::IString("PointOnCurveOperation", krString::UTF8Encoding));
}

void PointOnCurveContext::domain(double out[2]) const
{
    out[0] = out[1] = 0.0;
    // The zeros are written a second time because a failed query may already have put something
    // into out.
    if (m_curve.isNull() || nux_domain(m_curve.get(), out) != 0)
        out[0] = out[1] = 0.0;
}

void PointOnCurveContext::setCurve(const krNUX::NUXSharedHandle<nux_spline>& curve)
{
    m_curve = curve;
    double d[2];
    domain(d);
    m_param = d[0];
    paramChangedSignal.emit(this);
}

void PointOnCurveContext::setParam(double param)
{
    m_param = param;
    paramChangedSignal.emit(this);
}

double PointOnCurveContext::getParamFraction() const
{
    double d[2];
    domain(d);
    // No curve, or one without length: the start.
    if (!(d[1] > d[0]))
        return 0.0;
    // In a domain of [2, 6] a parameter of 3 gives 0.25, and one of 8 gives 1.5, since nothing
    // clamps it.
    return (m_param - d[0]) / (d[1] - d[0]);
}

void PointOnCurveContext::startInteraction()
{
    startInteractionSignal.emit(this);
}

void PointOnCurveContext::endInteraction()
{
    endInteractionSignal.emit(this);
}

}  // namespace epCommonModel
