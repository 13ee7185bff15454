#pragma once
// The solid-modelling kernel as the drawing import uses it: the modeller's
// life, the body of a shape, and the geometry values its curve builders
// take (positions, vectors, unit vectors, planes, ellipses).
#include <cmath>

namespace QLT {

struct vector {
    double x = 0, y = 0, z = 0;
    vector() = default;
    vector(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    vector operator+(const vector& v) const { return {x + v.x, y + v.y, z + v.z}; }
    vector operator-(const vector& v) const { return {x - v.x, y - v.y, z - v.z}; }
    vector operator*(double s) const { return {x * s, y * s, z * s}; }
    double len() const { return std::sqrt(x * x + y * y + z * z); }
};
using position = vector;
using unit_vector = vector;

inline double operator%(const vector& a, const vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vector operator*(const vector& a, const vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The unit vector; the null vector for one shorter than 1e-10.
unit_vector normalise(const vector& v);
inline bool is_null(const vector& v) { return v.len() < 1e-10; }

struct plane_xs {
    position root;
    unit_vector normal{0, 0, 1};
    static plane_xs make(const position& p, const unit_vector& n) { return {p, normalise(n)}; }
    const unit_vector& get_normal() const { return normal; }
    const position& get_root_point() const { return root; }
    // The foot of the perpendicular from p.
    position point_perp(const position& p) const;
};

// centre + cos t major + sin t (ratio |major| (normal x major / |major|)).
struct ellipse_xs {
    position centre;
    unit_vector normal{0, 0, 1};
    vector major{1, 0, 0};
    double radius_ratio = 1;
    static ellipse_xs make(const position& c, const unit_vector& n, const vector& m, double ratio)
    {
        return {c, normalise(n), m, ratio};
    }
    position evaluate(double t) const;
    // The parameter of the point of the ellipse nearest p, in [0, 2 pi).
    double param(const position& p) const;
};
using ellipse_const_xs = ellipse_xs;

// An edge's curve: 1 a straight line through start along direction
// (parameter in length units), 2 an ellipse; other kinds (3 procedural
// curves) carry no geometry here.
struct curve {
    int kind = 0;
    position start;
    unit_vector direction{1, 0, 0};
    ellipse_xs ellipse;
    int type() const { return kind; }
    position evaluate(double t) const { return kind == 2 ? ellipse.evaluate(t) : start + direction * t; }
};

namespace modeller {
bool is_started();
void start();
void stop();
void terminate();
// The modelling body of a shape the drawing holds; this kernel knows none.
const void* body_of(const void* shape);
}  // namespace modeller

}  // namespace QLT
