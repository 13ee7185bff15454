/* Property records of analytic surfaces: the axis, centres, radii, normal
 * and orientation of a plane, cylinder, cone, sphere, torus or surface of
 * revolution, derived from the control net, tested against the surface
 * and cached on it as derived data (kinds 32 to 37).
 * C-compatible header. */
#ifndef NUX_SRFPRO_H
#define NUX_SRFPRO_H

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A row of a surface's control net read as a spline in place: the curve
 * nodes point at the surface nodes' points and knots (nothing copied). */
typedef struct nux_row_bs {
    NUX_SPLINE bs;
    NUX_CNODE *nodes;
    int nnodes;
    nux_mmbox box;
    double bmin[3], bmax[3];
} NUX_ROW_BS;

typedef struct nux_pro_pln {
    NUX_SURFACE *srf;
    int kind;
    int prll;
    double origin[3], u_dir[3], v_dir[3], normal[3];
    double uu, vv, uv, det;
} NUX_PRO_PLN;

typedef struct nux_pro_cyl {
    NUX_SURFACE *srf;
    int kind, orient, narc;
    double cen0[3], cen1[3], axis[3];
    double radius, length;
    NUX_SPAN_PRO arcs[5];
} NUX_PRO_CYL;

typedef struct nux_pro_cne {
    NUX_SURFACE *srf;
    int kind, orient, narc;
    double cen0[3], cen1[3], axis[3];
    double rad0, rad1, height;
    NUX_SPAN_PRO arcs[5];
} NUX_PRO_CNE;

typedef struct nux_pro_sph {
    NUX_SURFACE *srf;
    int kind, orient, narc_u, narc_v;
    double centre[3], axis[3], ref_dir[3], cen_u[3], cen_v[3];
    double radius, rad_u, rad_v;
    NUX_SPAN_PRO arcs_u[5], arcs_v[5];
} NUX_PRO_SPH;

typedef struct nux_pro_tor {
    NUX_SURFACE *srf;
    int kind, orient, narc_u, narc_v;
    double centre[3], axis[3];
    double major, minor;
    double ref_dir[3], cen_u[3], cen_v[3];
    double rad_u, rad_v;
    NUX_SPAN_PRO arcs_u[5], arcs_v[5];
} NUX_PRO_TOR;

typedef struct nux_pro_srv {
    NUX_SURFACE *srf;
    int kind, narc;
    double centre[3], axis[3], ref_dir[3];
    double radius;
    NUX_ROW_BS row_u, row_v;
    NUX_SPAN_PRO arcs[5];
} NUX_PRO_SRV;

typedef struct nux_srf_pro {
    int stype;
    union {
        NUX_PRO_PLN pln;
        NUX_PRO_CYL cyl;
        NUX_PRO_CNE cne;
        NUX_PRO_SPH sph;
        NUX_PRO_TOR tor;
        NUX_PRO_SRV srv;
    } pro;
} NUX_SRF_PRO;

/* Each fills the record and answers 1 when the surface is of that shape;
 * 0 leaves a partly filled record. Arc slots of the four quadric records
 * keep their span data but no spline or node (their rows were scratch). */
NUXKERNEL_API int nux_set_pro_pln(NUX_SURFACE *srf, NUX_PRO_PLN *rec);
NUXKERNEL_API int nux_set_pro_cyl(NUX_SURFACE *srf, NUX_PRO_CYL *rec);
NUXKERNEL_API int nux_set_pro_cne(NUX_SURFACE *srf, NUX_PRO_CNE *rec);
NUXKERNEL_API int nux_set_pro_sph(NUX_SURFACE *srf, NUX_PRO_SPH *rec);
NUXKERNEL_API int nux_set_pro_tor(NUX_SURFACE *srf, NUX_PRO_TOR *rec);
/* The record's rows own node arrays from the allocation hook whether or
 * not the derivation succeeds; nux_pro_srv_rows_free releases them. */
NUXKERNEL_API int nux_set_pro_srv(NUX_SURFACE *srf, NUX_PRO_SRV *rec);
NUXKERNEL_API void nux_pro_srv_rows_free(NUX_PRO_SRV *rec);

/* The analytic type, 0 for a procedural surface or one whose net fails
 * its shape test; the record is derived and cached on the way. */
NUXKERNEL_API int nux_get_srf_type(NUX_SURFACE *srf);
/* The cached record of the surface's type (derived when absent), or null.
 * *status is set to 0. */
NUXKERNEL_API void *nux_get_srf_pro(NUX_SURFACE *srf, int *status);
/* Fills the caller's record without caching; 1/0. */
NUXKERNEL_API int nux_pro_srf(NUX_SURFACE *srf, NUX_SRF_PRO *rec);
/* Releases a cached revolution record (derived-data kind 37). */
NUXKERNEL_API void nux_srf_db_pro37(void **entry, int size);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFPRO_H */
