/* Sensitivity solves of constrained least-squares systems: parameters that
 * enter rows symbolically, one solve for the control points and their
 * derivatives by the parameters, and modification records that move the
 * control points when parameters change. C-compatible header. */
#ifndef NUX_LSSENS_H
#define NUX_LSSENS_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Shape of one object whose control points a record addresses, taken at the
 * solve; a record whose objects no longer have this shape moves nothing. */
typedef struct nux_mvls_mod_ob {
    const void *ob;
    int npar; /* 1 B-spline, 2 surface */
    int deg[2];
    int nsp[2];
    const void *node0;
    const void *noden;
    const double *pw0;
    const double *pwn;
} NUX_MVLS_MOD_OB;

typedef struct nux_mvls_mod {
    int model;      /* 0 or 1; -1 not yet filled */
    int npar;       /* parameters q */
    int *naff;      /* [q] affected coordinates per parameter */
    double **sens;  /* [q] coefficients */
    double ***addr; /* [q] addresses: a coordinate (model 0) or a point (model 1) */
    int nval;
    double *val;    /* [nval] current parameter values */
    int ngrp;       /* groups of individual widths, 0 when none */
    int *gw;        /* [ngrp] */
    int *goff;      /* [ngrp] */
    int w;          /* group width without individual widths */
    int nob;
    NUX_MVLS_MOD_OB *obs; /* [nob] */
} NUX_MVLS_MOD;

NUXKERNEL_API void nux_mvls_sym_mx(NUX_MVLS *s, int k, const int *idx, int *status);
NUXKERNEL_API void nux_mvls_sym_mxi(NUX_MVLS *s, int k, const int *idxc, int *status);
NUXKERNEL_API void nux_mvls_peq_sym(NUX_MVLS *s, double x, int k, int *status);
/* Status 1: singular system, a refused hard row or an abort; nothing is
 * written and *mod is null. */
NUXKERNEL_API void nux_mvls_solve_sym(NUX_MVLS *s, NUX_MVLS_MOD **mod, int *status);

NUXKERNEL_API NUX_MVLS_MOD *nux_mvls_mod_al(void);
NUXKERNEL_API int nux_mvls_mod_init(NUX_MVLS_MOD *mod, int a, int *status);
NUXKERNEL_API void nux_mvls_mod_init_vdim(NUX_MVLS_MOD *mod, int n, const int *widths,
                                          int *status);
/* Group reads and moves: status 1 for a group index out of range; the
 * moves give 2 and change nothing when an addressed object was rebuilt. */
NUXKERNEL_API void nux_mvls_mod_get(const NUX_MVLS_MOD *mod, int k, double *out, int *status);
NUXKERNEL_API void nux_mvls_mod_set(NUX_MVLS_MOD *mod, int k, const double *V, int *status);
NUXKERNEL_API void nux_mvls_mod_inc(NUX_MVLS_MOD *mod, int k, const double *D, int *status);
NUXKERNEL_API void nux_mvls_mod_delete(NUX_MVLS_MOD **mod, int *status);
NUXKERNEL_API void nux_mvls_db_sym(int q, int **naff, double ****addr, double ***sens,
                                   int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_LSSENS_H */
