// G1 edits of a 2D polyline near a few chosen vertices, by minimum-energy
// fitting: the edited stretch joins the untouched rest smoothly.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/Vector.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

class TOLVANECM_API DmeUtil {
public:
    DmeUtil& operator=(const DmeUtil&) { return *this; }

    // Moves each chosen vertex (index → new position) exactly to its new
    // place; the vertices between the first and the last chosen one follow
    // with a smoothly blended displacement. One entry translates the whole
    // polyline; no entry copies it. `whole`: the output is the whole edited
    // polyline (and may be the input vector), otherwise only the stretch
    // from the first to the last chosen vertex. False when the fit fails:
    // the output is then a copy of the input.
    static bool g1DeltaDeform(const kr::vector<krLinear::Point2>& polyline,
                              const kr::map<int, krLinear::Point2>& chosen, bool whole,
                              kr::vector<krLinear::Point2>& out);
    // Replaces the stretch between the first and the last chosen vertex by a
    // fair curve through the chosen positions, sampled at the same vertices.
    // No entry copies the polyline. Failure as g1DeltaDeform.
    static bool g1Fillet(const kr::vector<krLinear::Point2>& polyline,
                         const kr::map<int, krLinear::Point2>& chosen, bool whole,
                         kr::vector<krLinear::Point2>& out);
};

} // namespace TolvaneCM
