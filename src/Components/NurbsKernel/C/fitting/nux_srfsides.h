/* Sides of a region covered by surfaces: the four sides traced through a
 * set of patches, and every side's segments sampled into points, normals
 * and offset rows that carry a neighbour surface's position, tangent plane
 * and shape across the border, reconciled where segments and sides meet.
 * Internal to the fitting module (C++). */
#ifndef NUX_SRFSIDES_H
#define NUX_SRFSIDES_H

#include <vector>

#include "NurbsKernel/C/objects/nux_types.h"

struct NUX_CURVE;

/* One segment's samples, packed 3 doubles a point, in the side's direction.
 * nrm is empty for order 0 and free segments; off holds six rows a sample. */
struct NuxSideSeg {
    std::vector<double> pts, nrm, off;
    int order = 0;     /* 0 for a free segment */
    bool nbr = false;  /* bordered by a neighbour */
    int count() const { return (int)(pts.size() / 3); }
};

struct NuxSides {
    std::vector<NuxSideSeg> seg[4];
    double cp[4][3] = {};
    double cn[4][3] = {};
};

/* Segment description of the four sides: nseg[k] segments, neighbour
 * nbr[k][j] (null: free) and code code[k][j]. */
struct NuxSideDesc {
    const int *nseg;
    NUX_SURFACE *const *const *nbr;
    const int *const *code;
};

/* Four side curves through the patches from corner k to corner k + 1,
 * sides 2 and 3 reversed to run in increasing u and v, with the corner
 * points and unit normals of the first patch of each side. 0, or 1 when a
 * side cannot be traced (nothing is left in side[] then). */
int nux_srfsides_trace(int n, NUX_SURFACE *const *srfs, const double (*corners)[3], double tol,
                       NUX_CURVE **side, NuxSides &out);

/* Samples every segment. single: the one patch whose edges are the sides
 * (side ignored), else the traced side curves. t: the position tolerance;
 * match: the distance within which points are located (2t for a set, 10t
 * for a refit); refit: the free segment's end is the nearest projected
 * corner of the next neighbour and there is no curve mode. 0, or 1 when a
 * segment cannot be matched, ended or sampled. */
int nux_srfsides_sample(NUX_SURFACE *single, NUX_CURVE *const *side, const NuxSideDesc &desc,
                        double t, double match, bool refit, NuxSides &out);

/* Second distinct knot from the low end (lo) or last-but-one from the high
 * end of the surface's u (dir 0) or v knots. */
double nux_srfsides_inner_knot(const NUX_SURFACE *s, int dir, bool lo);

/* Locates P on the spline at its start, its end or its closest point,
 * within tol in the 1-norm (endsOnly: the ends alone). */
bool nux_srfsides_on_bs(NUX_SPLINE *b, const double *P, double tol, bool endsOnly, double *t);

/* (u, v) of parameter t on edge e of N (numbered as the sides). */
void nux_srfsides_edge_uv(const NUX_SURFACE *N, int e, double t, double *uv);

/* Interior-only sample grid of a surface at density rho (the directional
 * densities limited to about 5000 points); false when the grid came out
 * short. */
bool nux_srfsides_interior(NUX_SURFACE *srf, double rho, std::vector<double> &pts);

#endif /* NUX_SRFSIDES_H */
