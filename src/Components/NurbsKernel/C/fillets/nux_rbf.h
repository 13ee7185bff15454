/* Rolling-ball fillets of constant radius between two surfaces as fillet
 * lists, with an optional bias of the cross-section cubic. C-compatible
 * header. */
#ifndef NUX_RBF_H
#define NUX_RBF_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/fillets/nux_fillist.h"
#include "NurbsKernel/C/fillets/nux_pfi.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* as_rbf_srf_srf_bias with mode 0. */
NUXKERNEL_API as_fillets_list *as_rbf_srf_srf(NUX_SURFACE *srf1, NUX_SURFACE *srf2, double r, double tol, double a,
                                             double ptol, int *err);
/* The fillets of radius r (the ball on the normals' side of both
 * surfaces): tol distance, a angle (radians), ptol the parameter-space
 * rails' tolerance; mode 1 biases the cross-section cubic by *bias. *err:
 * -1 a missing surface or r < NUX_tol_machsqrt, -1 / -2 an offset or
 * intersection failure (null); else the number of strips that failed,
 * beside the list of the others (null with 0 when the ball touches
 * nothing). */
NUXKERNEL_API as_fillets_list *as_rbf_srf_srf_bias(NUX_SURFACE *srf1, NUX_SURFACE *srf2, double r, int mode,
                                                  const double *bias, double tol, double a, double ptol, int *err);
/* The rolling ball's densification of one strip of h: every initial
 * interval split in ten, midpoint refinement to flatness, then no
 * interval wider than a quarter of the sections' share. Returns the
 * number of sections added. */
NUXKERNEL_API int as_rbf_densify(as_pfi_h *h, as_pfi_srf *strip);
/* The four control points (12 values) of the cubic across a cross
 * section with contacts P1, P2, centre C, centre direction T, radius r;
 * biased by b in mode 1. */
NUXKERNEL_API void as_rbf_xse_cubic(const double *P1, const double *P2, const double *C, const double *T, double r,
                                    int mode, double b, double *out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_RBF_H */
