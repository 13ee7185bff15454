// Fairs a run of 3D stroke points: a cubic fitted through them by least
// squares is sampled back into as many points, and every point moves
// towards its sample by the fairing factor (0 keeps the points, 1 takes
// the samples).
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

struct PolylineSmoothHints;

class TOLVANECM_API PolylineFairer {
public:
    PolylineFairer(const kr::vector<krLinear::Point>& points, double factor) : m_points(points), m_factor(factor) {}
    // The points first .. end - 1.
    PolylineFairer(const kr::vector<krLinear::Point>& points, int first, int end, double factor);

    // Hint tangents at vertex 0 and n - 1 hold the end directions. False,
    // with the points unchanged, when a fit fails.
    bool fair(kr::vector<krLinear::Point>& out, const PolylineSmoothHints* hints) const;

private:
    kr::vector<krLinear::Point> m_points;
    double m_factor;
};

} // namespace TolvaneCM
