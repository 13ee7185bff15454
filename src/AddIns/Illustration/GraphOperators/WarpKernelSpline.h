// A kernel spline owned for the length of a call, and the cubic fit the
// warp boundaries and the fill's centre line share.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "drawdeck_export.h"

namespace epIllustration {

struct WarpKernelSpline {
    NUX_SPLINE* bs = nullptr;
    explicit WarpKernelSpline(NUX_SPLINE* s) : bs(s) {}
    WarpKernelSpline(const WarpKernelSpline&) = delete;
    WarpKernelSpline& operator=(const WarpKernelSpline&) = delete;
    ~WarpKernelSpline()
    {
        if (bs)
            nux_db_bs(&bs);
    }
};

// The kernel's cubic fit through the points (tolerance 1, free ends); an
// empty spline for fewer than two points or when the fit fails.
DRAWDECK_API krNUX::nuxCompactSpline fitCubicThrough(const kr::vector<krLinear::Point>& points);

}  // namespace epIllustration
