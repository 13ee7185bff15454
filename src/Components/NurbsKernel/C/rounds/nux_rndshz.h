/* Shading zones of a shell: the regions of the plane z = constant inside
 * the shell. The set-up prepares the shell's edges and surfaces and keeps
 * its faces indexed by their height ranges with a square cutting plane
 * face whose (u, v) are x and y. C-compatible header. */
#ifndef NUX_RNDSHZ_H
#define NUX_RNDSHZ_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_shell;
struct nux_face;
struct nux_tedge;
struct NUX_CRVS_LIST;
struct NUX_CURVE;

typedef struct al_shz_h {
    int n_face;
    struct nux_face **face; /* the shell's faces in ring order (not owned) */
    struct nux_face *plane; /* owned */
    double *zmin, *zmax;
    int *by_zmin; /* ascending zmin */
    int *by_zmax; /* descending zmax */
} AL_SHZ_H;

/* Prepares the shell (its edges' 3D curves made to follow their pedges,
 * clamped periodic surfaces opened, untrimmed surfaces cut to their first
 * loop) and returns the record in *zones: 0, or -1 (*zones null) for a
 * missing shell or one without faces. */
NUXKERNEL_API int al_shz_init(struct nux_shell *shell, double tol, AL_SHZ_H **zones);
NUXKERNEL_API void al_shz_cleanup(AL_SHZ_H **zones);
/* 1 when the edge's 3D curve follows its pedge within tol (also when the
 * test cannot be made), 0 when not. */
NUXKERNEL_API int al_shz_te_consistent(struct nux_tedge *te, double tol);
/* Chains the B-splines of a curve (at most 3D) into loops, as the section
 * pieces are chained: a loop grows by B-splines whose start lies within tol
 * of its end and whose end lies within tol of its start, never reversed,
 * each end snapped exactly onto the end it meets; B-splines that meet are
 * merged. A curve whose B-splines already follow each other is one loop.
 * The curve is left empty; *loops gets the loops (null when none). The
 * number of loops, -1 for a missing curve or list or another dimension. */
NUXKERNEL_API int al_shz_chain(struct NUX_CURVE *crv, double tol, struct NUX_CRVS_LIST **loops);
/* Moves the cutting plane to height z. */
NUXKERNEL_API void al_shz_plane_at(AL_SHZ_H *zones, double z);
/* The candidate faces for height z: the first *last + 1 faces of the
 * returned order (by_zmin or by_zmax); null when no face reaches z. */
NUXKERNEL_API const int *al_shz_candidates(AL_SHZ_H *zones, struct nux_shell *shell, double z, int *last);
/* The zones at height z (see the notes in the kernel's documentation):
 * 0 taken at z, 1 at a shifted height, -1 failure. regions: a list of one
 * curve list per zone (its loops as 2D curves); leftovers: the open
 * section pieces. */
NUXKERNEL_API int al_shz(double z, struct nux_shell *shell, AL_SHZ_H *zones, int mode, int simplify, double ratio,
                         double tol1, double tol2, double jitter, int *n_curves, int *n_regions, NUX_LIST **regions,
                         int *n_left, struct NUX_CRVS_LIST **leftovers);

#ifdef __cplusplus
}
#endif

#endif /* NUX_RNDSHZ_H */
