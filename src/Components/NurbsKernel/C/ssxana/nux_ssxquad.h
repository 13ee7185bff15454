/* Closed-form intersection curves of a cone or cylinder with a plane: the
 * swept surface's generators (or circle) meet the plane at one point per
 * angle about its axis; the angle range is cut at the knot-line crossings
 * and each piece lying on both surfaces becomes a rational conic. The
 * record and its evaluation functions are shared with the analytic
 * trimming edges. C-compatible header. */
#ifndef NUX_SSXQUAD_H
#define NUX_SSXQUAD_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Cone (or cylinder) against a plane, in the plane's frame (e1, e2, n):
 * X the apex (cylinder base centre) minus P0, a the swept direction (minus
 * the cone axis, plus the cylinder axis), E1 and E2 its perpendiculars. */
typedef struct nux_qplane_rec {
    NUX_SURFACE *swept;
    NUX_SURFACE *plane;
    double coef; /* cone slope k, or cylinder radius R */
    double n[3], e1[3], e2[3], P0[3];
    double X[3], a[3], E1[3], E2[3];
} NUX_QPLANE_REC;

/* Points on the curve at angle theta: always 1 (a generator parallel to
 * the plane gives a point that is not finite). */
NUXKERNEL_API int nux_cne_pln_pcrv_Q(double theta, const NUX_QPLANE_REC *rec, double *Q);
NUXKERNEL_API int nux_cyl_pln_pcrv_Q(double theta, const NUX_QPLANE_REC *rec, double *Q);
/* Unit tangents: 0 with *flag 1 when normalised, 1 when it vanished. */
NUXKERNEL_API int nux_cne_pln_pcrv_dQ(double theta, const NUX_QPLANE_REC *rec, double *T, int *flag);
NUXKERNEL_API int nux_cyl_pln_pcrv_dQ(double theta, const NUX_QPLANE_REC *rec, double *T, int *flag);
/* The angle about the swept axis of each of the n points (3 doubles each)
 * into angles; *count the number written. */
NUXKERNEL_API double *nux_cne_pln_theta(const NUX_QPLANE_REC *rec, const double *pts, int n, double *angles,
                                        int *count);
NUXKERNEL_API void nux_cyl_pln_theta(const NUX_QPLANE_REC *rec, const double *pts, int n, double *angles,
                                     int *count);

struct NUX_CURVE;
/* Straight pieces between knot crossings paired by angle (2 or 3 points:
 * the first two; 4: two pieces), and through an apex (3 points, one of
 * them the apex, give the two pieces meeting there); appended to out. */
NUXKERNEL_API void nux_ssx_gen_lines(struct NUX_CURVE *out, const double *pts, const double *ang, int m);
NUXKERNEL_API void nux_ssx_apex_lines(struct NUX_CURVE *out, const double *pts, const double *ang, int m,
                                      const double *apex);

/* Builders: 1 handled (curves to x_crvs, isolated points to x_pts), 0 left
 * to the general intersection. reversed = 1 when srfA is the plane. */
NUXKERNEL_API int nux_x_cne_pln(NUX_XSS_3D_HEADER *h, int reversed, int *err);
NUXKERNEL_API int nux_x_cyl_pln(NUX_XSS_3D_HEADER *h, int reversed, int *err);

/* Analytic pairs before the general method: nonzero when the pair was
 * handled (coincident planes give their overlap boundary). */
NUXKERNEL_API int nux_xss_spec(NUX_XSS_3D_HEADER *h, double x, int *status);
/* The same for a pair that nux_xss_q_srf2_ov already passed at x. */
NUXKERNEL_API int nux_xss_spec_overlapping(NUX_XSS_3D_HEADER *h, double x, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXQUAD_H */
