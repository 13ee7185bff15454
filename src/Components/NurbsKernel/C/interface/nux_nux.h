/* The second procedural interface (Nux_): its own tolerances and check
 * switch, joins and directions, conversions between object kinds,
 * evaluation entries, the cubic extension, curve trims and point queries.
 * Entries answer 0 for success and negative codes in the order of their
 * checks; a result goes through the last argument, cleared first, and
 * belongs to the caller. While the check switch is on, a made object that
 * fails nux_check is deleted with -99. C-compatible header. */
#ifndef NUX_NUX_H
#define NUX_NUX_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Settings: fitting 0.01, object 0.001, angle 0.5 degrees ---- */
NUXKERNEL_API int Nux_set_fitting_tolerance(double tolerance);
NUXKERNEL_API int Nux_get_fitting_tolerance(double *out);
/* -1 for 100 or more, -2 too small, -3 above the fitting tolerance; sets
 * NUX_tol_dist to tolerance / 1000. */
NUXKERNEL_API int Nux_set_object_tolerance(double tolerance);
NUXKERNEL_API int Nux_get_object_tolerance(double *out);
/* -1 above 5 degrees, -2 below 0.001; sets the kernel's angle tolerances. */
NUXKERNEL_API int Nux_set_angle_tolerance(double degrees);
NUXKERNEL_API int Nux_get_angle_tolerance(double *out);
NUXKERNEL_API void Nux_disable_check(void);
/* Switches the check on again (the extrapolating extension restores it). */
NUXKERNEL_API void Nux_enable_check(void);
NUXKERNEL_API int Nux_get_check_status(void);

/* ---- Directions and joins ---- */
NUXKERNEL_API int Nux_flip_direction(void *obj);
NUXKERNEL_API int Nux_isect_crv_srf_t(void *crv, void *srf, int *count, double **params);
NUXKERNEL_API int Nux_join_crv_crv(void *a, void *b, void **result);
NUXKERNEL_API int Nux_join_srf_srf(void *a, void *b, void **result);
NUXKERNEL_API int Nux_join_face_sh(void *face, void *shell, void **result);
NUXKERNEL_API int Nux_join_sh_sh(void *a, void *b, void **result);
NUXKERNEL_API int Nux_join(void *a, void *b, void **result);
/* 0 one object left (in *list), 1 several (the list), -4 none. */
NUXKERNEL_API int Nux_join_list(void **list);
NUXKERNEL_API int Nux_crvs_have_same_dir(void *a, void *b);

/* ---- Conversions ---- */
NUXKERNEL_API int Nux_convert_to_crv(void *obj, void **curve);
NUXKERNEL_API int Nux_convert_to_bs(void *obj, void **spline);
NUXKERNEL_API int Nux_convert_to_srf(void *obj, void **surface);
NUXKERNEL_API int Nux_convert_to_face(void *obj, void **face);
NUXKERNEL_API int Nux_convert_to_sh(void *obj, void **shell);

/* ---- Evaluation ---- */
NUXKERNEL_API int Nux_evaluate_crv_pt(void *obj, double t, double *P);
/* The first derivative alone (not normalised). */
NUXKERNEL_API int Nux_evaluate_crv_tangent(void *obj, double t, double *D);
NUXKERNEL_API int Nux_evaluate_crv_curvature(void *obj, double t, double *K);
NUXKERNEL_API int Nux_evaluate_crv(void *obj, double t, double *P, double *D, double *K);
NUXKERNEL_API int Nux_evaluate_srf_pt(void *obj, double u, double v, double *S);
NUXKERNEL_API int Nux_evaluate_srf_tangent(void *obj, double u, double v, double *Su, double *Sv);
NUXKERNEL_API int Nux_evaluate_srf_normal(void *obj, double u, double v, double *N);
NUXKERNEL_API int Nux_evaluate_srf(void *obj, double u, double v, double *S, double *Su, double *Sv,
                                   double *N);
/* A separate piece of arc length `length` continuing the end (atEnd) or
 * the start of a spline or curve. */
NUXKERNEL_API int Nux_extend_crv_cubic(void *obj, double length, int atEnd, void **out);

/* ---- Trims and point queries ---- */
NUXKERNEL_API int Nux_project_obj_onto_plane(void *obj, double *point, double *normal, void **result);
NUXKERNEL_API int Nux_trim_crv_pt(void *obj, double *point, double *t, void **result);
NUXKERNEL_API int Nux_trim_crv_face_bnd(void *obj, void *face, void **result);
NUXKERNEL_API int Nux_trim_crv_2pt(void *obj, double *point1, double *point2, double t1, double t2,
                                   void **result);
NUXKERNEL_API int Nux_get_start_pt(void *obj, double *point);
/* -1 null object or point. */
NUXKERNEL_API int Nux_get_end_pt(void *obj, double *point);
NUXKERNEL_API int Nux_get_crv_length_to_pt(void *obj, double *point, double *t, double *length);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUX_H */
