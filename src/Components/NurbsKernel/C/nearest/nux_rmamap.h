/* Maps between model space and a surface's parameter space: surface
 * frames and normals (with one-sided limits on collapsed sides), the
 * pullback of a point and tangent to (u, v) and (du, dv), and the
 * pushforward of a parameter-space curve onto its surface as a 3D cubic
 * spline. Results are codes; nothing here calls the error hook.
 * Quadrants: 1 (+u, +v), 2 (-u, +v), 3 (-u, -v), 4 (+u, -v).
 * C-compatible header. */
#ifndef NUX_RMAMAP_H
#define NUX_RMAMAP_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the first fundamental form (E, F, G) is degenerate, else 0; det
 * (may be null) gets EG - F^2. */
NUXKERNEL_API int rma_eval_Jacobian(double E, double F, double G, double *det);
/* Unit normal from the partials: 0 regular, 1 degenerate frame (the limit
 * along the quadrant's diagonal), -1 none. */
NUXKERNEL_API int rma_eval_normal(int quadrant, const double *Su, const double *Sv, const double *Suu,
                                  const double *Suv, const double *Svv, double *N);
/* Partials of the unit normal by u and v: 0, or -1 with both zeroed. */
NUXKERNEL_API int rma_eval_normal_partials(const double *Su, const double *Sv, const double *Suu,
                                           const double *Suv, const double *Svv, double *Nu,
                                           double *Nv);
/* (a, b) with a A + b B + c (A x B) = V: 0, or 1 when A and B are
 * (nearly) parallel (then the larger of A.V, B.V alone). */
NUXKERNEL_API int nux_vector_decompose3(const double *A, const double *B, const double *V, double *a,
                                        double *b);
/* Unit (du, dv) of the 3D tangent T at a point x along the normal from the
 * surface (decomposed against the offset surface's partials): 0; 1 the
 * decomposition or the offset partials failed; -1 T normal to the surface;
 * -2 a tiny decomposition (direction unreliable). */
NUXKERNEL_API int rma_pullback_offset_T(const double *T, double x, const double *Su, const double *Sv,
                                        const double *Suu, const double *Suv, const double *Svv,
                                        double *duv);

struct rma_pullback_rec;
typedef int (*rma_pullback_local_fn)(struct rma_pullback_rec *rec, const double *P, double *uv,
                                     int nowrap);
typedef int (*rma_pullback_global_fn)(struct rma_pullback_rec *rec, const double *P, double *uv);

/* The surface points are pulled back to. */
typedef struct rma_pullback_rec {
    NUX_SURFACE *srf;
    void *crv; /* the 3D curve being pulled back, or null */
    double tol;
    rma_pullback_local_fn local_fn;
    rma_pullback_global_fn global_fn;
    double dom[4]; /* umin, vmin, umax, vmax */
    double seam_reach; /* 3D reach of the seam test; 0: twice tol */
} rma_pullback_rec;

/* Clears rec and sets it up for srf: tolerance NUX_tol_dist, the domain,
 * the default local and global closest-point searches. The domain query's
 * status (0 ok). */
NUXKERNEL_API int rma_pullback_record_init(rma_pullback_rec *rec, NUX_SURFACE *srf);
/* (u, v) of P and the unit (du, dv) of its tangent T. guess < 0: (u, v) is
 * the point, only classified; 0: global search; > 0: local search from
 * (u, v) first. 0 regular; 1-4 on the singular umin, vmax, umax, vmin
 * edge; 5 regular but the tangent unreliable; -1 no point; -2 the surface
 * not evaluated; -3 no tangent in any quadrant. */
NUXKERNEL_API int rma_pullback_P_and_T_guts(rma_pullback_rec *rec, const double *P, const double *T,
                                            int guess, double *uv, double *duv);
NUXKERNEL_API int rma_pullback_P_and_T(const double *P, const double *T, NUX_SURFACE *srf, int guess,
                                       double *uv, double *duv);

/* 1 when the spline is straight within tol, 0 not, -1 null or a dimension
 * outside 1-16. */
NUXKERNEL_API int rma_is_line_segment(NUX_SPLINE *bs, double tol);

/* The 3D cubic of srf along the parameter-space curve (spline or curve)
 * from t0 to t1 within tol, the ends pinned to the given points and
 * tangents (each may be null), halved at most max_depth times. 0; a
 * positive fitter code with the spline still in *out; -1 with *out null. */
NUXKERNEL_API int rma_pushforward(void *pcurve, NUX_SURFACE *srf, double t0, const double *P0,
                                  const double *T0, double t1, const double *P1, const double *T1,
                                  double tol, int max_depth, NUX_SPLINE **out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_RMAMAP_H */
