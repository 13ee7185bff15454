/* Drag surfaces: profile curves swept along one or two rails, one piece
 * between each pair of neighbouring profiles, the pieces merged into one
 * surface. Curves may be given as splines, curves or trimming edges (a
 * reversed edge counts as its curve reversed). Results through the last
 * argument (cleared first, owned by the caller). C-compatible header. */
#ifndef NUX_NUXDRAG_H
#define NUX_NUXDRAG_H

#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Most profiles one drag takes. */
#define NUX_DRAG_MAX_PROFILES 100

/* The surface swept by count (1 to 100) profiles along rail1 and/or rail2;
 * a shell holding it when it is not tangent-continuous.
 *  0 done;
 *  1 several profiles and a later piece failed: *result holds the pieces
 *    merged before it;
 * -1 null result pointer; a piece lacking profile or rail; a frame failing
 *    while sampling; a profile crossing no rail;
 * -2 null profile array or profile, count outside 1..100, a profile that
 *    does not convert, two profiles on a closed rail, a profile lying along
 *    a rail, no second profile;
 * -3 both rails null, a rail that does not convert, no axis for a closed
 *    rail, no second rail;
 * -4 curves that do not meet end to end, or failing end frames;
 * -5 the initial surface, the least-squares system or the shell fails. */
NUXKERNEL_API int Nux_constr_srf_drag(void *rail1, void *rail2, int count, void **profiles, void **result);

/* One piece between profile1 and profile2 over the rails' ranges (range
 * null: the whole rail; a range is two rail parameters in either order).
 * A missing rail1 is taken from rail2 (the piece comes back reversed in
 * v), a missing profile1 from profile2 (reversed in u). Codes as above. */
NUXKERNEL_API int nux_drag_piece(void *rail1, const double *range1, void *rail2, const double *range2,
                                 void *profile1, void *profile2, void **surface);

/* *t receives the rail parameter of the first place where the profile
 * meets the rail within twice the object tolerance: 0. -1 on null
 * arguments, a curve that cannot be taken, a failed intersection or no
 * meeting; -2 when the first meeting is an overlap (the profile lies along
 * the rail). */
NUXKERNEL_API int nux_drag_profile_param(void *rail, void *profile, double *t);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXDRAG_H */
