// What pen-up makes of a stroke's samples: the segments fitted to them
// within a tolerance (straight runs straight), or a circle where the
// stroke closes on itself round enough; and the polyline that shows them.
#pragma once

#include <vector>

#include "HostEntities.h"

namespace krHost {

// `points` as x0 y0 x1 y1 ...; false (segments empty) for fewer than two
// distinct points or a failed fit.
bool fitStroke(const std::vector<double>& points, double tolerance, std::vector<StrokeSegment>& segments);

// Each segment evaluated at `perSpan` parameters a span, joined: x0 y0 ...
void strokePolyline(const std::vector<StrokeSegment>& segments, int perSpan, std::vector<double>& out);

} // namespace krHost
