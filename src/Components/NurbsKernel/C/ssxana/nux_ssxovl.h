/* Overlap boundaries of two surfaces that coincide over an area: the
 * pieces of each surface's boundary that lie on the other, and the points
 * where the two boundaries meet. C-compatible header. */
#ifndef NUX_SSXOVL_H
#define NUX_SSXOVL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* A boundary span of A equal to one of B: the spans are one-span curves
 * owned by the boundary loops; dir 1 same direction, -1 opposite. */
typedef struct nux_srf_exe {
    struct nux_srf_exe *next;
    struct nux_srf_exe *prev;
    int edgeA;
    struct NUX_CURVE *spanA;
    struct NUX_CURVE *pspanA;
    int edgeB;
    struct NUX_CURVE *spanB;
    struct NUX_CURVE *pspanB;
    int dir;
} NUX_SRF_EXE;

/* Boundary loop of a surface cut into spans: for each edge (0 v low, 1 u
 * high, 2 v high, 3 u low) its 3D spans and matching parameter spans in
 * loop order; a pole edge or one of zero length holds none. */
typedef struct nux_ovl_loop {
    struct NUX_CURVE **span[4];
    struct NUX_CURVE **pspan[4];
    int n[4];
} NUX_OVL_LOOP;

/* The edge-equality ring of A's and B's boundary loops (null when none)
 * with both loops cut at each other's corners and crossings; the loops
 * belong to the caller (nux_db_ovl_loop). *orient 1 when B's loop was
 * reversed. */
NUXKERNEL_API NUX_SRF_EXE *nux_xss_ovl_exe(NUX_SURFACE *A, NUX_SURFACE *B, NUX_OVL_LOOP *loopA, NUX_OVL_LOOP *loopB,
                                           double x, int *orient, int *status);
NUXKERNEL_API void nux_db_ovl_loop(NUX_OVL_LOOP *loop);
/* Appends the overlap boundary to x_crvs_ov and the boundaries' meeting
 * points to x_pts: 1, or 0 on a status. */
NUXKERNEL_API int nux_xss_ovl_cvs(NUX_XSS_3D_HEADER *h, double x, int *status);
/* The first record whose span on side 0 (A) or 1 (B) is span and whose
 * direction is dir. */
NUXKERNEL_API NUX_SRF_EXE *nux_exe_f_bs(NUX_SRF_EXE *ring, struct NUX_CURVE *span, int side, int dir);
NUXKERNEL_API void nux_db_srf_exel(NUX_SRF_EXE **ring);
/* 1 when P lies on the surface within x (a perpendicular foot found);
 * *err gets a failed search's status. */
NUXKERNEL_API int nux_xss_ovl_q_on(NUX_SURFACE *s, const double *P, double x, int *err);
/* 1 when P lies within x of the end point of a span of the loop: that end
 * point in Q and its parameters (the parameter span's end) in uv. */
NUXKERNEL_API int nux_q_pt_cvs_bse(const double *P, double x, const NUX_OVL_LOOP *loop, double *Q, double *uv);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXOVL_H */
