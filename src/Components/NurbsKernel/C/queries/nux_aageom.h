// Small 3D vector helpers of the polygon routines (internal, C++ only):
// points of dimension 2 or 3 are read as 3D with a zero third coordinate.
#pragma once

#include "NurbsKernel/C/queries/nux_aapgn.h"

#include <cmath>

namespace nux_aageom {

inline void aag_get(const double *p, int dim, double *o)
{
    o[0] = p[0];
    o[1] = p[1];
    o[2] = dim > 2 ? p[2] : 0.0;
}
inline double aag_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void aag_sub(const double *a, const double *b, double *o)
{
    for (int c = 0; c < 3; ++c)
        o[c] = a[c] - b[c];
}
inline void aag_cross(const double *a, const double *b, double *o)
{
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
}
inline double aag_len(const double *a) { return std::sqrt(aag_dot(a, a)); }
inline double aag_dist(const double *a, const double *b)
{
    double d[3];
    aag_sub(a, b, d);
    return aag_len(d);
}
inline void aag_lerp(const double *a, const double *b, double u, double *o)
{
    for (int c = 0; c < 3; ++c)
        o[c] = a[c] + u * (b[c] - a[c]);
}
/* Vertex i of the polygon (indices wrap both ways). */
inline void aag_vert(const aa_pgn *p, int i, double *o)
{
    aag_get(p->verts[((i % p->count) + p->count) % p->count], p->dim, o);
}

} // namespace nux_aageom
