/* Tight bounds of Bezier pieces for pruning searches: the cake, a flat
 * slab around one bi-Bezier patch (a parallelogram in the patch's mid
 * tangent frame thickened along its normal, with a bound on how far the
 * patch normals turn), and the cap, a capsule around one Bezier piece of a
 * curve (a segment with a radius and a bound on the bend); their proximity
 * tests, and the principal axes of a 3D moment record.
 * C-compatible header. */
#ifndef NUX_BOUND_H
#define NUX_BOUND_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/curves/nux_proc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The parallelogram O + a t + b u (a in [0, ext_t], b in [0, ext_u]; t
 * and u unit, not necessarily perpendicular) thickened by half_thick along
 * the unit normal p; nbound bounds how far the patch normals turn from p
 * (1 when unknown). */
typedef struct nux_cake {
    double O[3];
    double t[3];
    double u[3];
    double p[3];
    double ext_t, ext_u;
    double half_thick;
    double nbound;
} NUX_CAKE;

/* The cap record (NUX_CAP, nux_proc.h): segment origin + s axis, s in
 * [0, length], thickened by radius; spread is the largest sin^2 of a
 * control leg against the axis, or 3.0 when the control points do not
 * advance monotonically along it. */

NUXKERNEL_API NUX_CAKE *nux_bld_cake(void);
NUXKERNEL_API void nux_db_cake(NUX_CAKE **cake);
/* Fills the slab of a one-patch surface; 0 (a procedural patch answers
 * its own builder's result). */
NUXKERNEL_API int nux_cake_Bez(NUX_SURFACE *srf, NUX_CAKE *cake);
/* 1 when P lies within the slab grown by tol, with the closest point of
 * the parallelogram in out (may be null); else 0. */
NUXKERNEL_API int nux_q_pt_on_cake(const NUX_CAKE *cake, const double *P, double tol, double *out);
/* 1 when the slabs may come within tol of each other (also for null). */
NUXKERNEL_API int nux_q_cake_cake(const NUX_CAKE *a, const NUX_CAKE *b, double tol);
/* Distance between the cap's segment and the cake's parallelogram less
 * both thicknesses, never below 0. */
NUXKERNEL_API double nux_d_cap_cake(const NUX_CAP *cap, const NUX_CAKE *cake);

NUXKERNEL_API NUX_CAP *nux_bld_cap(void);
NUXKERNEL_API void nux_db_cap(NUX_CAP **cap);
/* Copy over dim coordinates into target, or into a new cap when null. */
NUXKERNEL_API NUX_CAP *nux_cap_copy(const NUX_CAP *cap, NUX_CAP *target, int dim);
NUXKERNEL_API int nux_q_pt_on_cap(const NUX_CAP *cap, const double *P, double tol, int dim);
/* Segment-to-segment distance less both radii, never below 0. */
NUXKERNEL_API double nux_d_cap2(const NUX_CAP *a, const NUX_CAP *b, int dim);
/* Caps of count consecutive pieces of a one-span Bezier spline between the
 * count + 1 parameters. status 0; 1 a procedural piece failed, 2 a weight
 * vanished (error 904 reported in both cases). */
NUXKERNEL_API void nux_Bez_caps(NUX_SPLINE *bs, int count, const double *params, NUX_CAP *caps,
                                int *status);

/* Principal axes and moments of inertia about C of a moment record (mass;
 * first moments x, y, z; second moments xx, yy, zz; products yz, xz, xy;
 * all about P). The axes are ordered and signed nearest the coordinate
 * axes; returns the eigen-order index of the third axis. status is the
 * eigen solver's (0 converged). */
NUXKERNEL_API int nux_mmt_prax3_std(const double *mmt, const double *P, const double *C, double tol,
                                    double *axis1, double *axis2, double *axis3, double *m1,
                                    double *m2, double *m3, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_BOUND_H */
