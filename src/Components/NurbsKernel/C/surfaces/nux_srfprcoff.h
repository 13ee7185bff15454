/* Procedural surfaces built on a skeleton: skeleton sampling and pole
 * flags, and the offset surface, the points at a signed distance d along
 * the unit normal of a base surface, evaluated with its derivatives and
 * boxed exactly from the base. The offset's data block holds its own copy
 * of the base, shared by the surface and its copies and released with the
 * last of them, so an offset never outlives what it reads. C-compatible
 * header. */
#ifndef NUX_SRFPRCOFF_H
#define NUX_SRFPRCOFF_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/surfaces/nux_srfprc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Offset data: the signed distance (along Su x Sv) and the base. */
typedef struct nux_off_data {
    double d;
    NUX_SURFACE *base;
} NUX_OFF_DATA;

/* Parameter-data record: a leading word and nine pointers. */
typedef struct nux_pqd {
    int word;
    void *p[9];
} NUX_PQD;

/* Degree-1 spline of dimension 3 on the n breakpoints k (n - 1 spans). */
NUX_SPLINE *nux_bs_lin_kn(const double *k, int n);
/* Every control point of the skeleton becomes the exact surface point at
 * its knots; form, box and pole flags follow, stype becomes 0. 0, or -1
 * without a record. */
NUXKERNEL_API int nux_srf_prc_bicof(NUX_SURFACE *srf);
/* Pole flags of a procedural surface from samples along its edges. 0. */
NUXKERNEL_API int nux_set_pole_prc(NUX_SURFACE *srf);
NUXKERNEL_API NUX_PQD *nux_pqd_set(void *p0, void *p1, void *p2, void *p3, void *p4, void *p5,
                                   void *p6, void *p7, void *p8, NUX_PQD *rec);

/* Offset surface of base at d: the analytic offset first when exact is
 * nonzero (null when that reports a status), else a procedural surface on
 * the base's domain and span breaks. */
NUXKERNEL_API NUX_SURFACE *nux_srf_prc_off(NUX_SURFACE *base, double d, int exact);
/* Offset point and partials up to orders (p, q) <= 3 in the kernel's
 * derivative order: 1 evaluated, 0 for larger orders (nothing written) or
 * when no normal forms (the base's own data written). */
NUXKERNEL_API int nux_eval_srf_off(double u, double v, int p, int q, NUX_SURFACE *srf, double **out);
/* Box of the offset surface (mode 0) or its current bispan (1): 0, or 1
 * without record or data. */
NUXKERNEL_API int nux_srf_box_off(NUX_SURFACE *srf, int mode, nux_mmbox *box);
/* Releases the offset data block. 0. */
NUXKERNEL_API int nux_db_prc_sf_off(NUX_PRC_SRF **rec);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFPRCOFF_H */
