/* Knots of surfaces: insertion (ordinary and periodic), clamping of the
 * ends, removal with a measured deviation, and knot reading. Each u
 * operation works on whole columns of the grid; its v twin works on rows.
 * C-compatible header. */
#ifndef NUX_SRFKNOT_H
#define NUX_SRFKNOT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Insertion ----
 * mult is the multiplicity the knot has afterwards (capped at the degree);
 * a parameter within tol of a knot raises that knot. Results: the number
 * of columns (rows) inserted, 0 when nothing was. */
NUXKERNEL_API int nux_srf_add_uknot(double u, int mult, NUX_SURFACE *srf, double tol);
NUXKERNEL_API int nux_srf_add_vknot(double v, int mult, NUX_SURFACE *srf, double tol);
/* As above, and the cached box is dropped when something was inserted. */
NUXKERNEL_API int nux_srf_add_knu(double u, int mult, NUX_SURFACE *srf, double tol);
NUXKERNEL_API int nux_srf_add_knv(double v, int mult, NUX_SURFACE *srf, double tol);
/* One knot into a direction with periodic data, keeping the wrap; 1 when
 * inserted, else 0. */
NUXKERNEL_API int nux_srf_add_knu_per(double u, NUX_SURFACE *srf, double tol);
NUXKERNEL_API int nux_srf_add_knv_per(double v, NUX_SURFACE *srf, double tol);
/* dir 0 u, nonzero v; a periodic direction near its ends takes the
 * periodic insertion (one knot). */
NUXKERNEL_API int nux_srf_add_kn(double x, int mult, NUX_SURFACE *srf, int dir, double tol);

/* ---- Ends ----
 * The domain becomes [a, b] with end knots of full multiplicity; a lies in
 * the first span, b in the last (a before the start keeps the start, b
 * after the end keeps the end). */
NUXKERNEL_API void nux_srf_knmeu(double a, double b, NUX_SURFACE *srf);
NUXKERNEL_API void nux_srf_knmev(double a, double b, NUX_SURFACE *srf);
/* Clamps the ends at their own parameters. Flags: -2 leave, -1 start, 0
 * both, 1 end. 0 done, 1 bad arguments, 2 / 3 the start / end cannot be
 * clamped (nothing changed then). */
NUXKERNEL_API int nux_srf_mek(NUX_SURFACE *srf, int uflag, int vflag);
/* A copy with a middle knot in each closed direction of one span, or null
 * when no direction needs it. */
NUXKERNEL_API NUX_SURFACE *nux_srf_avoid_closed_single_span(NUX_SURFACE *srf);

/* ---- Removal ----
 * One copy of the knot at the cursor, in u (dir 0) or v (dir 1); sel must
 * be -1. measure nonzero: the largest 1-norm deviation over the rows,
 * nothing changed; else removed, result 0. err 1 (result 0) for a null
 * surface, another sel, or a cursor not on an interior knot. */
NUXKERNEL_API double nux_srf_rem_kn(NUX_SURFACE *srf, int dir, int sel, int measure, int *err);
/* Cheapest interior knot (which: 1 u, 2 v, 3 both): its deviation, its
 * direction in *outdir, the cursor on it; 9999999.99 when there is none. */
NUXKERNEL_API double nux_srf_rem_kn_dist(NUX_SURFACE *srf, int which, int *outdir);
/* Removes every interior knot whose removal deviates less than tol. */
NUXKERNEL_API void nux_srf_rem_kn_red(NUX_SURFACE *srf, double tol, int which, int *err);
/* Removes knots while the cheapest stays below 1e-4 of the box diagonal;
 * 0 done, -1 null surface or failed removal. */
NUXKERNEL_API int nux_srf_rem_kn_mult(NUX_SURFACE *srf);

/* ---- Reading ----
 * All nu + 2mu - 1 knots (dir 0; v with dir nonzero), t(0) at out[0]: the
 * caller provides mu - 1 slots before out. */
NUXKERNEL_API void nux_kn_srf_to_ary(const NUX_SURFACE *srf, double *out, int dir);
/* Multiplicity of the node's knot in u (dir 0) or v: the run of its row
 * (column) sharing the knot pointer; 0 for a null node or knot. */
NUXKERNEL_API int nux_mlt_kn_srf(const NUX_SNODE *node, int dir);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFKNOT_H */
