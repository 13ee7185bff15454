/* Point-derivative records: chains of points into which curve evaluators
 * write a point and its derivatives (node k receives derivative k), grids
 * of surface nodes for surface derivatives (unext: one more u derivative,
 * vnext: one more v derivative), the fixed evaluation records of orders 1
 * to 5 and the surface data record. Only pointers are linked here. */
#ifndef NUX_PD_H
#define NUX_PD_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CPOINT;
struct NUX_CP_LIST;

/* Fixed evaluation records: 3D point slots followed by the grid nodes; the
 * node of order (0, 0) is the entry. Kind 5 uses slot and node 6 i + j for
 * the derivative (i, j), i + j <= 5. */
typedef struct NUX_SPTS1 {
    double P[3][3];
    NUX_SNODE node[3];
} NUX_SPTS1;
typedef struct NUX_SPTS2 {
    double P[6][3];
    NUX_SNODE node[6];
} NUX_SPTS2;
typedef struct NUX_SPTS3 {
    double P[10][3];
    NUX_SNODE node[10];
} NUX_SPTS3;
typedef struct NUX_SPTS4 {
    double P[15][3];
    NUX_SNODE node[15];
} NUX_SPTS4;
typedef struct NUX_SPTS5 {
    double P[36][3];
    NUX_SNODE node[36];
} NUX_SPTS5;

/* Surface data record used by surface iterations. */
typedef struct NUX_SRFDAT {
    NUX_SURFACE *srf;
    double *uv;
    double *P;
    double *Su;
    double *Sv;
    double *N;
    NUX_SNODE *grid;
    nux_mmbox *box;
} NUX_SRFDAT;

NUXKERNEL_API struct NUX_CPOINT *nux_set_cp1(struct NUX_CPOINT *a, struct NUX_CPOINT *b, double *P,
                                             double *D1);
NUXKERNEL_API struct NUX_CPOINT *nux_set_cp2(struct NUX_CPOINT *a, struct NUX_CPOINT *b,
                                             struct NUX_CPOINT *c, double *P, double *D1,
                                             double *D2);
NUXKERNEL_API struct NUX_CPOINT *nux_set_cp3(struct NUX_CPOINT *a, struct NUX_CPOINT *b,
                                             struct NUX_CPOINT *c, struct NUX_CPOINT *d, double *P,
                                             double *D1, double *D2, double *D3);
/* n + 1 contiguous nodes; node i points at storage + i * step. */
NUXKERNEL_API struct NUX_CPOINT *nux_set_cpn(struct NUX_CPOINT *nodes, double *storage, int n,
                                             int step);
/* nux_set_cpn, then both pointers advance past what was used. */
NUXKERNEL_API struct NUX_CPOINT *nux_set_cpn_inc(struct NUX_CPOINT **nodes, double **storage, int n,
                                                 int step);
NUXKERNEL_API NUX_SNODE *nux_set_sp1(NUX_SNODE *S, NUX_SNODE *Su, NUX_SNODE *Sv, double *s,
                                     double *su, double *sv);
NUXKERNEL_API NUX_SNODE *nux_set_sp2(NUX_SNODE *S, NUX_SNODE *Su, NUX_SNODE *Sv, NUX_SNODE *Suu,
                                     NUX_SNODE *Suv, NUX_SNODE *Svv, double *s, double *su,
                                     double *sv, double *suu, double *suv, double *svv);
NUXKERNEL_API NUX_SNODE *nux_init_spts1(NUX_SPTS1 *r);
NUXKERNEL_API NUX_SNODE *nux_init_spts2(NUX_SPTS2 *r);
NUXKERNEL_API NUX_SNODE *nux_init_spts3(NUX_SPTS3 *r);
NUXKERNEL_API NUX_SNODE *nux_init_spts4(NUX_SPTS4 *r);
NUXKERNEL_API NUX_SNODE *nux_init_spts5(NUX_SPTS5 *r);
NUXKERNEL_API NUX_SRFDAT *nux_set_srfdat(NUX_SURFACE *srf, double *uv, double *P, double *Su,
                                         double *Sv, double *N, NUX_SNODE *grid, nux_mmbox *box,
                                         NUX_SRFDAT *out);
/* P, (u, v), Su, Sv and N of a planar surface from its first bispan; 1
 * when N is defined. */
NUXKERNEL_API int nux_srfd_init_pl(NUX_SRFDAT *d);
NUXKERNEL_API struct NUX_CP_LIST *nux_cpl_rev(struct NUX_CP_LIST *l);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PD_H */
