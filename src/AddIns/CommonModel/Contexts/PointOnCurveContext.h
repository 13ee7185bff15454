// The state behind an arrow on a curve: a kernel spline and the parameter
// of the arrow's point on it. Transient tool state: nothing here is
// recorded for undo.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Kernel/Transactions/OperationContext.h"
#include "NurbsKernel/Classes/NUXSharedHandle.h"
#include "curvewright_export.h"

struct nux_spline;

namespace epCommonModel {

class CURVEWRIGHT_API PointOnCurveContext : public epKernel::OperationContext {
public:
    static kr::Reference<PointOnCurveContext> create(epKernel::OperationContext* parent);
    krString::DynamicIString getOperationName() const override;

    krNUX::NUXSharedHandle<nux_spline> getCurve() const { return m_curve; }
    // Moves the parameter to the start of the curve's domain.
    void setCurve(const krNUX::NUXSharedHandle<nux_spline>& curve);
    double getParam() const { return m_param; }
    // Not clamped to the domain.
    void setParam(double param);
    // Where the parameter lies in the curve's domain, 0 at its start.
    double getParamFraction() const;

    // Bracket a drag of the point.
    void startInteraction();
    void endInteraction();

    krRTB::SignalArg<PointOnCurveContext*> startInteractionSignal;
    krRTB::SignalArg<PointOnCurveContext*> paramChangedSignal;
    krRTB::SignalArg<PointOnCurveContext*> endInteractionSignal;

protected:
    PointOnCurveContext();
    ~PointOnCurveContext() override;

private:
    // Empty handle or a failed query: a domain of [0, 0].
    void domain(double out[2]) const;

    krNUX::NUXSharedHandle<nux_spline> m_curve;
    double m_param = -1.0;
};

}  // namespace epCommonModel
