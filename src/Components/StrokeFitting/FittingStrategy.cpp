/*
 * Stores the mirror plane of a fit by value, so the caller's plane need not outlive the context.
 */
#include "StrokeFitting/FittingStrategy.h"

namespace TolvaneCM {

FittingContext::~FittingContext() = default;

void FittingContext::setMirror(const krLinear::Plane* p)
{
    m_hasMirror = p != nullptr;
    if (p)
        m_mirror = *p;
}

IFittingStrategy::~IFittingStrategy() = default;

ConstrainedCurveInfo::~ConstrainedCurveInfo() = default;

} // namespace TolvaneCM
