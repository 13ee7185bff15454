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

/* Fan triangle i about the centroid: its sides a = v_i - c, b = v_i+1 - c
 * and unit normal m (the polygon's normal where the triangle is flat). */
inline void aag_fan(const aa_pgn *p, int i, double *a, double *b, double *m)
{
    double v[3], w[3];
    aag_vert(p, i, v);
    aag_vert(p, i + 1, w);
    aag_sub(v, p->centroid, a);
    aag_sub(w, p->centroid, b);
    aag_cross(a, b, m);
    const double ml = aag_len(m);
    if (ml > 0.0) {
        for (int c = 0; c < 3; ++c)
            m[c] /= ml;
    } else {
        for (int c = 0; c < 3; ++c)
            m[c] = p->normal[c];
    }
}

} // namespace nux_aageom
