#include "RasterEngine/BrushEngine/Symmetry.h"

#include <cmath>

kr::vector<StrokePoint> Symmetry::apply(const StrokePoint& p) const
{
    kr::vector<StrokePoint> out;
    if (mirror) {
        out.push_back(p);
        double vx = x2 - x1, vy = y2 - y1;
        const double len = std::sqrt(vx * vx + vy * vy);
        StrokePoint q = p;
        if (len > 0 && std::isfinite(len)) {
            vx /= len, vy /= len;
            // Reflection across the line through (x1, y1) along v: the
            // component along u = v x z changes sign.
            const double ux = vy, uy = -vx;
            const double dx = double(p.x) - x1, dy = double(p.y) - y1;
            const double a = dx * ux + dy * uy, b = dx * vx + dy * vy;
            q.x = float(x1 - a * ux + b * vx);
            q.y = float(y1 - a * uy + b * vy);
        } else {
            // An axis of no direction: the point about the axis point.
            q.x = float(2 * x1 - p.x);
            q.y = float(2 * y1 - p.y);
        }
        out.push_back(q);
        return out;
    }
    if (count <= 0)
        return out;
    const double theta = 2 * M_PI / count;
    const double c = std::cos(theta), s = std::sin(theta);
    double x = p.x, y = p.y;
    out.push_back(p);
    for (int k = 1; k < count; ++k) {
        const double dx = x - x1, dy = y - y1;
        x = x1 + c * dx - s * dy;
        y = y1 + s * dx + c * dy;
        StrokePoint q = p;
        q.x = float(x);
        q.y = float(y);
        q.angle = float(double(p.angle) + k * 360.0 / count);
        out.push_back(q);
    }
    return out;
}
