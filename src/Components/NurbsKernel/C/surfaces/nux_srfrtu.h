/* Rail tube surfaces: procedural surfaces swept by a circular arc whose
 * centre runs along a curve on a base surface (a parameter-space rail or
 * one of the base's edges), in the plane of the base normal N and the side
 * vector T x N, with a constant radius or a radius law; their evaluation,
 * boxes, the intersection with the base and the curve on a face at a
 * distance from a curve on it. The tube's data block holds its own copies
 * of the base, rail and law, shared by the tube and its copies and
 * released with the last of them. C-compatible header. */
#ifndef NUX_SRFRTU_H
#define NUX_SRFRTU_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/surfaces/nux_srfprc.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;
struct NUX_CPOINT;
struct nux_face;

/* An angle range up to this stays one span. */
#define NUX_RTU_ONE_SPAN_ANGLE 3.142592653589793

typedef struct nux_rtu_data {
    double radius;
    NUX_SURFACE *base;
    NUX_SPLINE *rail; /* 2D in the base's parameters, or null */
    int edge;         /* without a rail: 0 v = vmin, 1 u = umax, 2 v = vmax, 3 u = umin */
    NUX_SPLINE *law;  /* 1D radius over the rail parameter, or null */
} NUX_RTU_DATA;

/* The tube over angles [a0, a1]; null without a base, for a rail that is
 * not 2D or a law that is not 1D, or without a rail for an edge outside
 * 0..3. */
NUXKERNEL_API NUX_SURFACE *nux_srf_prc_rtu(NUX_SURFACE *base, NUX_SPLINE *rail, int edge,
                                           NUX_SPLINE *law, double radius, double a0, double a1);
/* Point and partials up to orders (p, q) <= 3 at rail parameter t and angle
 * a: 1, or 0 for larger orders or a degenerate rail tangent or normal. */
NUXKERNEL_API int nux_eval_srf_rtu(double t, double a, int p, int q, NUX_SURFACE *srf,
                                   double **out);
/* Box of the tube (mode 0) or its current bispan (1): 0, or 1 without
 * record or data. */
NUXKERNEL_API int nux_srf_box_rtu(NUX_SURFACE *srf, int mode, nux_mmbox *box);
NUXKERNEL_API int nux_db_prc_sf_rtu(NUX_PRC_SRF **rec);
/* The current span of bs at t with derivatives 0..order into out[k] (dim
 * doubles each; rational splines divided out). */
NUXKERNEL_API void nux_eval_span_rtu(double t, int order, NUX_SPLINE *bs, double **out);
/* Derivatives 0..order of A / |A| from those of A (chains of dim-vectors):
 * 0, or 1 when A is too short. */
NUXKERNEL_API int nux_D_unit(struct NUX_CPOINT *A, struct NUX_CPOINT *out, int order, int dim);
/* Intersection of srf with its tube: the first segment's 3D curve and
 * curve in srf's parameters, both parameterised by the rail parameter. 0
 * when produced, 1 otherwise (status from the intersection). */
NUXKERNEL_API int nux_xss_rtu_1rail(NUX_SURFACE *srf, NUX_SURFACE *tube, double tol, double tol2,
                                    struct NUX_CURVE **c3d, struct NUX_CURVE **cuv, int *status);
/* The curve on the face at distance d from a curve on it (side 0 / 1, or
 * side and distance from point when side > 1); *flag 1 and null when no
 * curve results or the side cannot be decided. */
NUXKERNEL_API struct NUX_CURVE *nux_crv_d_crv_fac(struct nux_face *face, struct NUX_CURVE *c3d,
                                                  struct NUX_CURVE *cuv, int side,
                                                  const double *point, double d, double tol,
                                                  int *flag, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFRTU_H */
