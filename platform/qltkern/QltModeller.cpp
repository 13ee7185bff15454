/*
 * Computes plane and ellipse geometry in closed form on plain double triples, and keeps one
 * process-wide atomic flag that start sets and both stop and terminate clear.
 */
#include "QltModeller.h"

#include <atomic>

namespace QLT {

unit_vector normalise(const vector& v)
{
    const double l = v.len();
    return l < 1e-10 ? vector() : v * (1.0 / l);
}

position plane_xs::point_perp(const position& p) const
{
    const unit_vector n = normalise(normal);
    return p - n * ((p - root) % n);
}

position ellipse_xs::evaluate(double t) const
{
    const vector minor = (normalise(normal) * major) * radius_ratio;
    return centre + major * std::cos(t) + minor * std::sin(t);
}

double ellipse_xs::param(const position& p) const
{
    const double a = major.len();
    const vector minor = (normalise(normal) * major) * radius_ratio;
    const double b = minor.len();
    if (a == 0 || b == 0)
        return 0;
    const vector d = p - centre;
    // Dividing by the squared axis lengths undoes the axis scaling: with centre at the origin,
    // major (2,0,0), ratio 0.5 and p (0,1,0), minor is (0,1,0) and atan2(1, 0) gives pi/2.
    double t = std::atan2((d % minor) / (b * b), (d % major) / (a * a));
    if (t < 0)
        t += 2 * 3.14159265358979323846;
    return t;
}

namespace {
std::atomic<bool> g_started{false};
}

namespace modeller {
bool is_started() { return g_started; }
void start() { g_started = true; }
void stop() { g_started = false; }
void terminate() { g_started = false; }
const void* body_of(const void*) { return nullptr; }
}  // namespace modeller

}  // namespace QLT
