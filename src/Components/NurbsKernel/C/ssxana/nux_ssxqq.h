/* Closed-form intersection curves of a cone with a sphere or a cylinder:
 * the cone's generator at angle theta about its axis meets the other
 * surface in up to two points (branches +1 and -1); the angle range is cut at knot-line
 * crossings and branch points, and each piece on both surfaces is fitted.
 * The record and its evaluations are shared with the analytic trimming
 * edges. C-compatible header. */
#ifndef NUX_SSXQQ_H
#define NUX_SSXQQ_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The cone's frame (s, c, a) with a minus its axis; C the sphere centre
 * minus the apex in that frame. */
typedef struct nux_sphcne_rec {
    NUX_SURFACE *sphere;
    NUX_SURFACE *cone;
    double Cs, Cc, Ca;
    double R;
    double k;
    double a[3], s[3], c[3];
    double apex[3];
    int branch;
} NUX_SPHCNE_REC;

/* 1 with the point of branch b at theta, 0 when there is none. */
NUXKERNEL_API int nux_sph_cne_pcrv_Q(double theta, const NUX_SPHCNE_REC *rec, double *Q, int b);
/* The unit tangent of branch b; 0 when the point does not exist. At a
 * branch point the side is taken from the piece's start and end angles
 * (nux_sph_cne_set_theta). */
NUXKERNEL_API int nux_sph_cne_pcrv_dQ(double theta, const NUX_SPHCNE_REC *rec, double *T, int b);
/* Point and tangent on the record's branch; 0. */
NUXKERNEL_API int nux_sph_cne_pcrv(double theta, void *rec, double *Q, double *T);
/* Angles of the points about the cone's axis (none for a point at the
 * apex); *count the number written. */
NUXKERNEL_API void nux_sph_cne_theta(const NUX_SPHCNE_REC *rec, const double *pts, int n, double *angles,
                                     int *count);
/* Appends the branch-point angles at *count (room for 8 more). */
NUXKERNEL_API void nux_sph_cne_bnd(const NUX_SPHCNE_REC *rec, double *angles, int *count);
/* Appends the angles solving -(d.V) + k (Ec.V) cos t + k (Es.V) sin t = 0
 * at *count (room for 4 more); the number added, the first two copied
 * into first and second. */
NUXKERNEL_API int nux_cne_theta_spec(const double *V, double k, const double *Es, const double *Ec, const double *d,
                                     double *angles, int *count, double *first, double *second);
/* Start and end angle of the piece whose tangents are evaluated (per
 * thread). */
NUXKERNEL_API void nux_sph_cne_set_theta(double start, double end);
/* reversed = 1 when srfA is the cone: 1 handled, 0 left to the general
 * intersection. */
NUXKERNEL_API int nux_x_sph_cne(NUX_XSS_3D_HEADER *h, int reversed, int *err);

/* Cylinder (reference) against cone (swept): frame (p, q, s) of the
 * cylinder's axis s about its base centre O; X the apex minus O and a
 * minus the cone's axis in that frame, E1 and E2 perpendiculars of a. */
typedef struct nux_qpair_rec {
    NUX_SURFACE *ref;
    NUX_SURFACE *swept;
    double coef; /* the cylinder's radius */
    double k;    /* the cone's slope */
    double s[3], p[3], q[3], O[3];
    double X[3], a[3], E1[3], E2[3];
    int branch;
} NUX_QPAIR_REC;

NUXKERNEL_API int nux_cyl_cne_pcrv_Q(double theta, const NUX_QPAIR_REC *rec, double *Q, int b);
NUXKERNEL_API int nux_cyl_cne_pcrv_dQ(double theta, const NUX_QPAIR_REC *rec, double *T, int b);
NUXKERNEL_API int nux_cyl_cne_pcrv(double theta, void *rec, double *Q, double *T);
NUXKERNEL_API void nux_cyl_cne_theta(const NUX_QPAIR_REC *rec, const double *pts, int n, double *angles,
                                     int *count);
/* Appends the branch-point angles at *count (room for 8 more). */
NUXKERNEL_API void nux_cyl_cne_bnd(const NUX_QPAIR_REC *rec, double *angles, int *count);
/* 1 when a generator of the cone (apex, unit axis, sine of its half
 * angle) lies on the cylinder (axis point, unit axis, radius R). */
NUXKERNEL_API int nux_cyl_cne_case(const double *apex, const double *cone_axis, const double *P, const double *D,
                                   double R, double sin_alpha);
/* Cone A swept against cone B (the reference, coef its slope). */
NUXKERNEL_API int nux_cne_cne_pcrv_Q(double theta, const NUX_QPAIR_REC *rec, double *Q, int b);
NUXKERNEL_API int nux_cne_cne_pcrv_dQ(double theta, const NUX_QPAIR_REC *rec, double *T, int b);
NUXKERNEL_API int nux_cne_cne_pcrv(double theta, void *rec, double *Q, double *T);
/* Appends the branch-point angles at *count (room for 8 more). */
NUXKERNEL_API void nux_cne_cne_bnd(const NUX_QPAIR_REC *rec, double *angles, int *count);
/* Two cones: 0 also when the apex of A is a point of A lying on B. */
NUXKERNEL_API int nux_x_cne_cne(NUX_XSS_3D_HEADER *h, int *err);
/* reversed = 1 when srfA is the cone. */
NUXKERNEL_API int nux_x_cyl_cne(NUX_XSS_3D_HEADER *h, int reversed, int *err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXQQ_H */
