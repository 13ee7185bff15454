// Small builders shared by the planar tests.
#pragma once

#include <cmath>
#include <vector>

#include "Base/Linear/Point.h"
#include "GeometryDefinitions/Polyline.h"

namespace planartest {

// A closed ring: the first point is repeated at the end.
inline krGeom::Polyline2d ring(const std::vector<krLinear::Point2>& pts)
{
    krGeom::Polyline2d p;
    for (const krLinear::Point2& q : pts)
        p.appendVertex(q);
    p.appendVertex(pts.front());
    return p;
}

inline krGeom::Polyline2d box(double x0, double y0, double x1, double y1)
{
    return ring({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Shoelace area of the stored vertices (positive counter-clockwise).
inline double signedArea(const krGeom::Polyline2d& p)
{
    double a = 0.0;
    const int n = p.getNumVertices();
    for (int i = 0; i < n; ++i) {
        const krLinear::Point2& u = p.getVertex(i).point;
        const krLinear::Point2& v = p.getVertex((i + 1) % n).point;
        a += u[0] * v[1] - v[0] * u[1];
    }
    return 0.5 * a;
}

}  // namespace planartest
