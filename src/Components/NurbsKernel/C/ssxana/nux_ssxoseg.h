/* Overlap segments of the fillet pipeline: the point chains of an
 * intersection of two offset surfaces handed back on their base surfaces,
 * one point record per chain point with the base surfaces' points and
 * directions, and the segments over them, cut where a chain turns at a
 * shared point. C-compatible header. */
#ifndef NUX_SSXOSEG_H
#define NUX_SSXOSEG_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Data of a chain point on one base surface: the bispan holding (u, v),
 * the parameters and parameter direction, the base point and the unit 3D
 * direction there, and the point record's flags and side labels. */
typedef struct nux_xood_side {
    NUX_SNODE *node;
    double pV[2];
    double dpV[2];
    double P[3];
    double D[3];
    int sing, udir, vdir, pc_on_s, lhs, rhs;
} NUX_XOOD_SIDE;

/* One chain point (a ring). */
typedef struct nux_xood {
    struct nux_xood *next;
    struct nux_xood *prev;
    int tag;
    int V_id;
    int ss_tan;
    int s_e_i;
    double V[3];
    double dV[3];
    int spare;
    NUX_XOOD_SIDE A;
    NUX_XOOD_SIDE B;
} NUX_XOOD;

/* One overlap segment over a ring of chain points (first to last), with
 * slots for the caller's fitted splines and surface (owned). Segments form
 * a ring. The fillet code keeps its spine, rails and parameter-space rails
 * in the slots named below. */
enum { NUX_XOO_SPINE = 0, NUX_XOO_RAIL1 = 1, NUX_XOO_RAIL2 = 2, NUX_XOO_PCRV1 = 3, NUX_XOO_PCRV2 = 4 };
typedef struct nux_xoo_seg {
    struct nux_xoo_seg *next;
    struct nux_xoo_seg *prev;
    NUX_XOOD *first;
    NUX_XOOD *last;
    int lhsA, rhsA, lhsB, rhsB;
    int spare0, spare1;
    NUX_SPLINE *bs[5];
    NUX_SURFACE *srf;
} NUX_OSEG;

/* Fills xood from the point record on the two base surfaces (which share
 * the parameters of the surfaces the record was found on). */
NUXKERNEL_API void nux_copy_xd_to_od(NUX_SURFACE *baseA, NUX_SURFACE *baseB, const NUX_XSSD *xssd, NUX_XOOD *xood,
                                     int tag);
/* A new one-point ring filled from the record. */
NUXKERNEL_API NUX_XOOD *nux_xssd_to_xood(NUX_SURFACE *baseA, NUX_SURFACE *baseB, const NUX_XSSD *xssd, int tag);
/* Joins the ring xood at the tail of *ring, or makes it the ring. */
NUXKERNEL_API void nux_xood_insert(NUX_XOOD **ring, NUX_XOOD *xood);
/* A segment over first .. last appended at the tail of the segment ring
 * (a ring of one when ring is null); the surface slot empty. */
NUXKERNEL_API NUX_OSEG *nux_bld_xoo_seg(NUX_OSEG *ring, NUX_XOOD *first, NUX_XOOD *last, int lhsA, int rhsA,
                                        int lhsB, int rhsB, NUX_SPLINE *bs1, NUX_SPLINE *bs2, NUX_SPLINE *bs3,
                                        NUX_SPLINE *bs4, NUX_SPLINE *bs5);
/* 1 when the chain needs no cut after p (s the chain's first point): the
 * next point is another point, the chain's start, or p is no end or the
 * next no start; at an end followed by a start of the same point, 1 only
 * when the 3D directions and both base directions agree within
 * NUX_tol_parall. */
NUXKERNEL_API int nux_xood_q_join(const NUX_XOOD *p, const NUX_XOOD *s);
/* The point segment's chain as segments on the base surfaces, cut where
 * it turns at a shared point: the ring of segments. */
NUXKERNEL_API NUX_OSEG *nux_pseg_to_oseg(NUX_SURFACE *baseA, NUX_SURFACE *baseB, const NUX_XSS_PSEG *pseg);
/* Frees one segment (unlinked) with its points, splines and surface, the
 * holder moved to its successor (null when it was the last). */
NUXKERNEL_API void nux_db_xoo_seg(NUX_OSEG **oseg);
NUXKERNEL_API void nux_db_xoo_segl(NUX_OSEG **ring);
NUXKERNEL_API void nux_db_xoodl(NUX_XOOD **ring);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXOSEG_H */
