/* Paired curve lists: each curve on a surface held twice, as its
 * parameter-space curve and its model-space curve, in a ring of pairs that
 * trimming and face splitting consume. C-compatible header. */
#ifndef NUX_CRVPAIR_H
#define NUX_CRVPAIR_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;
struct NUX_CRVS_LIST;

/* A pair; the ring's first node is the caller's handle, a single node is
 * its own next and prev. Both curves are owned by the node. */
typedef struct nux_2crvl {
    struct nux_2crvl *next;
    struct nux_2crvl *prev;
    struct NUX_CURVE *pcrv; /* (u, v) */
    struct NUX_CURVE *crv;  /* 3D */
} NUX_2CRVL;

/* Where a curve point lies relative to its surface (the classes of the 3D
 * conversion): edge bits, along an edge, at a pole, crossings. */
enum {
    NUX_2CRVL_UMIN = 1,
    NUX_2CRVL_VMIN = 2,
    NUX_2CRVL_UMAX = 4,
    NUX_2CRVL_VMAX = 8,
    NUX_2CRVL_ALONG = 0x10,
    NUX_2CRVL_POLE = 0x20,
    NUX_2CRVL_BEYOND = -1,
    NUX_2CRVL_EVAL_FAILED = -2
};

/* A new one-node ring. */
NUXKERNEL_API NUX_2CRVL *nux_bld_2crvl(struct NUX_CURVE *pcrv, struct NUX_CURVE *crv);
/* The new node, linked at the end of *list (a new ring when empty). */
NUXKERNEL_API NUX_2CRVL *nux_append_crvs_2crvl(NUX_2CRVL **list, struct NUX_CURVE *pcrv, struct NUX_CURVE *crv);
/* Frees every node (and, with flag, both curves) and clears *list. */
NUXKERNEL_API void nux_db_2crvl(NUX_2CRVL **list, int flag);

/* The parameter-space curve pcrv (taken over) pushed forward onto srf
 * over its whole domain and appended with its image: 0; 1 when no image
 * came back (pcrv is deleted). tol is at least NUX_tol_dist. */
NUXKERNEL_API int nux_2d_crv_and_srf_to_2crvl(struct NUX_CURVE *pcrv, NUX_SURFACE *srf, double tol,
                                              NUX_2CRVL **list);
/* The curves of the list are first cut where they are not tangent
 * continuous (the list changes), then a copy of each is converted as
 * above. 0, or 1 when any curve failed; a member that is not a curve
 * ends the walk. */
NUXKERNEL_API int nux_2d_crvlist_and_srf_to_2crvl(struct NUX_CRVS_LIST *curves, NUX_SURFACE *srf, double tol,
                                                  NUX_2CRVL **list);

/* The 3D curve crv (taken over) cut where it meets an edge, a seam or a
 * pole of srf, each piece pulled back into (u, v) and appended as a pair;
 * pieces beyond an edge or at a pole give no pair. keep3d 0: each 3D piece
 * becomes the pushforward of its parameter-space piece. 0 done; -1 on a
 * bad argument or a failed pullback (the pairs made so far stay). */
NUXKERNEL_API int nux_3d_crv_and_srf_to_2crvl(struct NUX_CURVE *crv, NUX_SURFACE *srf, int keep3d, double tol,
                                              NUX_2CRVL **list);
/* A copy of every curve of the list converted as above (the list is left
 * as it was): 0, or 1 when any curve failed. */
NUXKERNEL_API int nux_3d_crvlist_and_srf_to_2crvl(struct NUX_CRVS_LIST *curves, NUX_SURFACE *srf, int keep3d,
                                                  double tol, NUX_2CRVL **list);

/* The process-wide switch of the 3D conversion's fixes (off at start):
 * when on, pieces shorter than 1e-5 are dropped and a move from the
 * inside onto an edge counts as a crossing. The switch as set (0 or 1). */
NUXKERNEL_API int nux_use_prj_cvsrf_fixes(int flag);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CRVPAIR_H */
