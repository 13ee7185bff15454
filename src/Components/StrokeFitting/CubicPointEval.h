// Positions of a polynomial cubic spline in 3D, many at a time: the fitters
// evaluate every stroke point on every trial spline. The kernel's own steps
// (its span search, its forward or mirrored window of knots and control
// points, de Boor's triangle in its order) without its workspace copies, so
// the points agree with nuxCompactSpline::eval to the last bit.
#pragma once

#include "Base/Linear/Point.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

class TOLVANECM_API CubicPointEval {
public:
    // Whether the spline is of the kind taken here: degree 3, three
    // coordinates, not rational, with spans.
    static bool applies(const krNUX::nuxCompactSpline& s);

    // s must be of that kind and outlive this.
    explicit CubicPointEval(const krNUX::nuxCompactSpline& s) : m_s(s) {}

    krLinear::Point operator()(double u) const;

private:
    const krNUX::nuxCompactSpline& m_s;
    mutable int m_span = 0;
};

} // namespace TolvaneCM
