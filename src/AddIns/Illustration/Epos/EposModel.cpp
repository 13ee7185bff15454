/*
 * Measures a point as a vector from the origin and turns or shifts it in place.
 */
#include "AddIns/Illustration/Epos/EposModel.h"

#include <cmath>

namespace Epos {

// Single precision throughout, as the pen's own geometry works.
double Point::length() const
{
    const float fx = float(x.get()), fy = float(y.get());
    return double(std::sqrt(fx * fx + fy * fy));
}

float Point::angle() const
{
    const float fx = float(x.get()), fy = float(y.get());
    // Handled apart because the quotient below would divide by zero; the origin also lands here
    // and reads as 1.570795.
    if (fx == 0.0f)
        return fy >= 0.0f ? 1.570795f : 4.712385f;
    if (fy == 0.0f)
        return fx > 0.0f ? 0.0f : 3.14159f;
    const float a = std::atan(fy / fx);
    // atan covers only the right half-plane. For (-1, 1) it gives -0.785, shifted to -3.927, the
    // same direction as 2.356.
    return fx < 0.0f ? a - 3.14159f : a;
}

void Point::rotate(float a)
{
    if (a == 0.0f)
        return;
    const float t = angle();
    const float r = float(length());
    if (r == 0.0f)
        return;
    x = double(std::cos(t + a) * r);
    y = double(std::sin(t + a) * r);
}

void Point::translate(double dx, double dy)
{
    x = x.get() + dx;
    y = y.get() + dy;
}

void Point::rotateTranslate(float a, float dx, float dy)
{
    const float c = std::cos(a), s = std::sin(a);
    // Both old coordinates are saved first, as y needs x from before its assignment.
    const double px = x.get(), py = y.get();
    x = c * px - s * py + dx;
    y = s * px + c * py + dy;
}

} // namespace Epos
