/* Free-form boundary fits: one B-spline surface fitted to boundary chains
 * (curves or trimming edges) and shape point sets with optional normals,
 * by passes of constrained least squares, a check of every point against
 * its tolerance and knot refinement where the fit fails. C-compatible. */
#ifndef NUX_FFB_H
#define NUX_FFB_H

#include <stdint.h>

#include "nuxkernel_export.h"
#include "NurbsKernel/C/fitting/nux_sample.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;
struct nux_face;

/* One boundary object of a chain. Numeric fields start at -99. */
typedef struct nux_ffb_crv {
    void *ob;              /* the caller's curve or trimming edge */
    int cid;               /* 12 or 25 */
    int rev;               /* 1 when the object runs against the chain */
    double t0, t1;         /* domain of the copy */
    struct NUX_CURVE *crv; /* owned 3D copy, reversed when rev is 1 */
    double P0[3], P1[3];   /* end points */
    double T0[3], T1[3];   /* unit end tangents */
    double N0[3], N1[3];   /* face normals at the ends (trimming edges) */
    double CN[3];          /* corner normal at the end */
    int cflag;             /* 0 valid corner normal, 1 tangents parallel, -99 none */
    NUX_PNT_SET *smp;      /* boundary samples; mark's place holds the t array */
    double *smp_t;         /* sample parameters [smp->npt] */
} NUX_FFB_CRV;

typedef struct nux_ffb_bnd {
    void **obs;          /* the caller's objects (not owned) */
    int n;
    NUX_FFB_CRV *crvs;   /* [n], owned */
    int hard;            /* 1 hard chain, 0 soft */
    double wt;
    double dens;         /* samples per unit length */
    double tol;
    double ntol;
} NUX_FFB_BND;

typedef struct nux_ffb {
    int nchain;
    NUX_FFB_BND *chains;
    int nset;
    NUX_PNT_SET *sets;
    double smooth;
    NUX_SURFACE *psrf;
    int *econ;           /* the caller's four edge conditions, or null */
    NUX_SURFACE *plane;
    NUX_SURFACE *srf;
    int nu, nv;
    int lastu, lastv;
    double *uk, *vk;     /* [nu + 1], [nv + 1] */
    int *fgrid;          /* [nu][nv], index i * nv + j */
    int *nfgrid;
    int *sgrid;
    uint32_t *tw;        /* twelfths words */
    int hcap;
    int nhp;
    double *hp;          /* hcap entries of u, v, x, y, z */
    int nhn;
    double *hn;          /* hcap entries of u, v, nx, ny, nz */
    int maxu, maxv;
    int modeu, modev;
    /* What the fit could not honour: hard entries that found a full log,
     * and points whose projection for (u, v) failed. Either keeps the
     * check's ok at 0. */
    int nhp_dropped, nhn_dropped;
    int nuv_failed;
} NUX_FFB;

/* Weights raised by failing checks stay within this multiple of their
 * group weight. */
#define NUX_FFB_MAX_WT_FACTOR 625.0

NUXKERNEL_API NUX_FFB *nux_ffb_create(void);
NUXKERNEL_API void nux_ffb_init(NUX_FFB *ctx, double smoothing, int hcap, const int *maxspans,
                                const int *modes);
/* 0; 1 for a null counts array or a null entry of points. */
NUXKERNEL_API int nux_ffb_shape_sets_init(NUX_FFB *ctx, int nset, const int *counts,
                                          double **const *pts, double **const *nrm,
                                          double **const *uv, const double *wts,
                                          const double *tols, const double *ntols,
                                          const double *fracs);
/* 0; 1 an object neither curve nor trimming edge (or no objects), 2 a
 * chain whose objects do not meet end to end. */
NUXKERNEL_API int nux_ffb_bnd_init(NUX_FFB *ctx, int nchain, const int *counts, void **const *obs,
                                   const int *hard, const double *wts, const double *dens,
                                   const double *tols, const double *ntols);
NUXKERNEL_API int nux_ffb_bnd_sample(NUX_FFB *ctx);
/* 0; 4 when the principal-axis plane cannot be built, 5 when the data need
 * (u, v) but no projection surface is given or can be made. */
NUXKERNEL_API int nux_ffb_psrf_srf_init(NUX_FFB *ctx, NUX_SURFACE *psrf, NUX_SURFACE *init,
                                        int *econ);
/* 0; 5 when a group needs (u, v) and there is no projection surface. */
NUXKERNEL_API int nux_ffb_project_for_uv(NUX_FFB *ctx);
NUXKERNEL_API int nux_ffb_log_hard_data(NUX_FFB *ctx);
NUXKERNEL_API int nux_ffb_refine_point_sample(NUX_FFB *ctx);
NUXKERNEL_API int nux_ffb_fit_srf(NUX_FFB *ctx);
NUXKERNEL_API int nux_ffb_check_fit(NUX_FFB *ctx, int *ok, double *worst);
NUXKERNEL_API int nux_ffb_srf_refine(NUX_FFB *ctx);
NUXKERNEL_API int nux_ffb_cleanup(NUX_FFB **ctx);

/* Span of x among the context's u (dir 0) or v knots, from the last one found. */
NUXKERNEL_API int nux_ffb_span(NUX_FFB *ctx, int dir, double x);
/* Projection of P onto srf (bounded by box's domain, or srf's): 0 found
 * with uv, S and N set; nonzero failure. */
NUXKERNEL_API int nux_ffb_project(NUX_SURFACE *box, NUX_SURFACE *srf, double *uv, const double *P,
                                  double *S, double *N, int use_start);

/* ---- Drivers ---- */

/* passes | max u spans | max v spans | u mode | v mode */
typedef struct nux_ffb_opts {
    int passes;
    int maxu, maxv;
    int modeu, modev;
} NUX_FFB_OPTS;

/* Surface fitted to point sets with optional (u, v), normals, tolerances
 * and fractions. worst[0] = worst[1] = -1, ok 0 and *out null at entry;
 * the best surface found comes back even when ok stays 0. 0 on success,
 * 911 when the abort hook stopped the passes, else the failing step's code. */
NUXKERNEL_API int nux_srf_from_psets_and_uv(int nset, const int *counts, double **const *pts,
                                            double **const *nrm, double **const *uv,
                                            const double *tols, const double *ntols,
                                            const double *fracs, double smoothing,
                                            NUX_SURFACE *psrf, NUX_SURFACE *init, int *econ,
                                            const NUX_FFB_OPTS *opts, double *worst, int *ok,
                                            NUX_SURFACE **out);
/* The same, each pass holding the result to the projection surface's
 * corner derivatives and tangent planes; econ is required (1 when null). */
NUXKERNEL_API int nux_srf_from_psets_and_uv_retro(int nset, const int *counts,
                                                  double **const *pts, double **const *nrm,
                                                  double **const *uv, const double *tols,
                                                  const double *ntols, const double *fracs,
                                                  double smoothing, NUX_SURFACE *psrf,
                                                  NUX_SURFACE *init, int *econ,
                                                  const NUX_FFB_OPTS *opts, double *worst,
                                                  int *ok, NUX_SURFACE **out);
/* Span-rectangle limits the point-set drivers keep between calls (per
 * thread): 0 plain, 1 retro. */
NUXKERNEL_API int nux_ffb_span_limit(int retro);

/* Face over a surface fitted to boundary chains and shape sets, cut along
 * the hard chains. 0; 3 when the tolerances were never met; 911 aborted;
 * else the failing step's code (1 when a face could not be made or cut). */
NUXKERNEL_API int nux_face_from_bndry_shape(
    int nchain, const int *counts, void **const *obs, const int *hard, const double *cwts,
    const double *dens, const double *ctols, const double *cntols, int nset, const int *scounts,
    double **const *spts, double **const *snrm, const double *swts, const double *stols,
    const double *sntols, const double *sfracs, double smoothing, NUX_SURFACE *psrf,
    NUX_SURFACE *init, int *econ, int *nface, struct nux_face **ring);
/* Cubic surface through a point cloud: 0, 1 the fit failed, 2 more than one face. */
NUXKERNEL_API int nux_srf_cub_from_pt_set(int n, double **pts, double tol, double frac,
                                          double smoothing, NUX_SURFACE *psrf, NUX_SURFACE **out);
/* The same over a base surface of degrees 2 or more, non-rational in u. */
NUXKERNEL_API int nux_srf_from_pts_and_psrf(int n, double **pts, double tol, double frac,
                                            double smoothing, NUX_SURFACE *base, int *econ,
                                            NUX_SURFACE **out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FFB_H */
