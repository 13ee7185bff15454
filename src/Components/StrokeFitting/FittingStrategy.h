// What the settling sketch solvers hand to a fitting strategy: the strategy
// interface itself, the context of one fit (closed state and mirror plane),
// and the geometry of an old constrained curve that a new stroke redraws.
#pragma once

#include "Base/Linear/Line.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Pair.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

class Stroke;

class TOLVANECM_API FittingContext : public kr::ReferenceCount {
public:
    FittingContext() = default;
    // Copies start with their own count (the base's copy).
    FittingContext(const FittingContext&) = default;
    FittingContext& operator=(const FittingContext&) = default;
    ~FittingContext() override;

    bool getPeriodic() const { return m_periodic; }
    void setPeriodic(bool periodic) { m_periodic = periodic; }
    // Null when no mirror plane is set.
    const krLinear::Plane* getMirror() const { return m_hasMirror ? &m_mirror : nullptr; }
    void setMirror(const krLinear::Plane* p);

private:
    bool m_periodic = false;
    bool m_hasMirror = false;
    krLinear::Plane m_mirror;
};

class TOLVANECM_API IFittingStrategy : public kr::ReferenceCount {
public:
    IFittingStrategy() = default;
    IFittingStrategy(const IFittingStrategy&) = default;
    IFittingStrategy& operator=(const IFittingStrategy&) = default;
    ~IFittingStrategy() override;
    virtual bool fit(const kr::Reference<Stroke>& stroke, const FittingContext* context) = 0;
    virtual bool clear() = 0;
};

// The old curve a new stroke redraws: its tessellation, its through points
// and the tangent constraints at those points (by through-point index).
class TOLVANECM_API ConstrainedCurveInfo : public kr::ReferenceCount {
public:
    ConstrainedCurveInfo() = default;
    ConstrainedCurveInfo(const ConstrainedCurveInfo&) = default;
    ConstrainedCurveInfo& operator=(const ConstrainedCurveInfo&) = default;
    ~ConstrainedCurveInfo() override;

    kr::vector<krLinear::Point> m_curvePnts;
    kr::vector<krLinear::Point> m_cstrPnts;
    kr::vector<kr::pair<int, krLinear::Vector>> m_tangents;
    kr::vector<kr::pair<int, krLinear::Vector>> m_extra;
};

} // namespace TolvaneCM
