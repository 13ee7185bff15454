/* Profile fillets: a rolling-ball blend between two surfaces described by
 * its cross sections (contacts, ball centre, the centre's direction and
 * the contact tracks' directions), grouped into strips along continuous
 * pieces of the ball-centre curve. C-compatible header. */
#ifndef NUX_PFI_H
#define NUX_PFI_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One cross section; a ring in station order within its strip. t: the
 * chord length of the centre curve from the strip's start (or the fitted
 * curve's parameter). duv1/duv2 map to unit vectors on the offsets,
 * d1/d2 are them on the base surfaces. */
typedef struct as_pfi_xse {
    struct as_pfi_xse *next;
    struct as_pfi_xse *prev;
    double t;
    double uv1[2], uv2[2];
    double p1[3], p2[3];
    double ctr[3];
    double tan[3];
    double duv1[2], duv2[2];
    double d1[3], d2[3];
    int mark;
} as_pfi_xse;

/* One continuous piece of the ball-centre curve (a ring in the header). */
typedef struct as_pfi_srf {
    struct as_pfi_srf *next;
    struct as_pfi_srf *prev;
    int n_xse;
    double t0, t1;
    as_pfi_xse *xses;
    int closed;
    int key;
} as_pfi_srf;

/* The blend: the surfaces (not owned), their offsets (owned, null until
 * computed), the signed offset distances and the tolerances. */
typedef struct as_pfi_h {
    int n_strip;
    as_pfi_srf *strips;
    double tol;
    double fit_tol;
    double angle; /* radians, of the continuity tests at knot lines */
    NUX_SURFACE *srf1, *srf2;
    NUX_SURFACE *off1, *off2;
    double r1, r2;
} as_pfi_h;

NUXKERNEL_API as_pfi_h *as_pfi_bld_h(NUX_SURFACE *srf1, NUX_SURFACE *srf2, double tol, double fit_tol, double angle,
                                     double r1, double r2);
/* Offsets, strips and cross sections, the header; clears *h. */
NUXKERNEL_API void as_pfi_db_h(as_pfi_h **h);
/* A strip over the ring xses (n_xse of them) linked last in the header. */
NUXKERNEL_API as_pfi_srf *as_pfi_bld_srf(as_pfi_h *h, int n_xse, int closed, as_pfi_xse *xses, int key);
NUXKERNEL_API void as_pfi_db_srf(as_pfi_h *h, as_pfi_srf **strip);
/* A cross section inserted after `after` when t lies in [t0, t1], else
 * at the ring's end (the new first one when below t0). */
NUXKERNEL_API as_pfi_xse *as_pfi_bld_xse(as_pfi_srf *strip, as_pfi_xse *after, double t, const double *uv1,
                                         const double *uv2, const double *p1, const double *p2, const double *ctr,
                                         const double *tan, const double *duv1, const double *duv2,
                                         const double *d1, const double *d2, int mark);
NUXKERNEL_API void as_pfi_db_xse(as_pfi_srf *strip, as_pfi_xse **xse);
/* The cross section from start parameters uv1, uv2 (updated) in the plane
 * through c normal to n, solved within tol; 1 with *out filled (links and
 * station untouched), 0 on failure. */
NUXKERNEL_API int as_pfi_solve_xse(as_pfi_h *h, double *uv1, double *uv2, const double *c, const double *n,
                                   double tol, as_pfi_xse *out);
/* The cross section at station t: 1 new, 0 an existing one within
 * NUX_tol_knot, -1 (null) on failure. */
NUXKERNEL_API int as_pfi_eval_xse(as_pfi_h *h, as_pfi_srf *strip, double t, as_pfi_xse **xse);
/* Cross sections added by mode 1 (N), 2 (N per interval), 3 (N, M),
 * 4 (depth D: midpoints until flat) or 5 (N): their count. */
NUXKERNEL_API int as_pfi_srf_densify(as_pfi_h *h, as_pfi_srf *strip, int mode, const int *params);
/* Offsets, ball-centre curves and initial strips of h: 0, 1 (an offset
 * cannot be built) or 2 (the intersection failed). */
NUXKERNEL_API int as_pfi_initial(as_pfi_h *h);

/* Most cross sections one midpoint refinement adds to a strip. */
#define AS_PFI_MAX_REFINE_ADDED 4096

#ifdef __cplusplus
}
#endif

#endif /* NUX_PFI_H */
