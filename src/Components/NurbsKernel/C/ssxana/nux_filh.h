/* The statement of a fillet problem between two surfaces: the surfaces,
 * their offsets by the two radii (whose intersection is the spine), the
 * tolerances, and the spine segments the offset intersection solves it
 * into. C-compatible header. */
#ifndef NUX_FILH_H
#define NUX_FILH_H

#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/ssxana/nux_ssxoseg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Usually on the caller's stack. The offsets share their base surfaces'
 * parameters, so a spine point's (u, v) on an offset is also on its base.
 * segs: the ring of spine segments (owned, freed with nux_db_xoo_segl),
 * each over a ring of spine points: V the centre on both offsets, dV the
 * unit tangent, A / B the bispan, (u, v), direction, contact point and
 * contact direction on srf1 / srf2; tag is the point's mark (positive:
 * it starts no span of a rail). */
typedef struct nux_fil_h {
    NUX_SURFACE *srf1, *srf2; /* not owned */
    NUX_SURFACE *off1, *off2; /* owned by whoever built the record */
    double xtol;              /* offset intersection, at least NUX_tol_dist */
    double fit_tol;           /* rails, parameter-space rails, fillet surface */
    NUX_OSEG *segs;
} nux_fil_h;

#ifdef __cplusplus
}
#endif

#endif /* NUX_FILH_H */
