/* Edge/patch gathering of a surface/surface run: every owned span edge of
 * one tree's leaves against the patches of its near leaves, with corner
 * and edge/edge sub-results computed once in the vertex/edge cache keyed
 * by the knots of both surfaces; whether the analytic method serves an
 * edge against a patch, and the curve type an edge's Bezier curve takes
 * before edge/edge intersection. C-compatible header. */
#ifndef NUX_SSXGATH_H
#define NUX_SSXGATH_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when an edge is intersected with the patch by the patch's implicit
 * equation: planes always, cylinders, cones, spheres and tori for edges
 * below degree 3; 0 for a procedural edge or any other patch. */
NUXKERNEL_API int nux_q_Bez_biBez_spec(const NUX_SPLINE *edge, NUX_SURFACE *patch);
/* Line (1) for a non-rational degree-1 edge; else circle (3) on a
 * cylinder, cone, sphere or torus, or on a surface of revolution for a
 * rational quadratic edge across u; else 0. */
NUXKERNEL_API void nux_Bez_from_biBez_set_type(NUX_SPLINE *edge, int along_u, int stype);

struct nux_ply;
struct nux_biply;

/* ---- Gathering ---- */
/* A fresh cache in the header, then the A pass and the B pass; the caller
 * frees the cache (nux_xss_db_ve). Status -1 when the abort hook asks to
 * stop. */
NUXKERNEL_API void nux_xss_g_exbi_all(NUX_XSS_HSPSP *Hspsp, double eps, int *status);
/* Owned edges of tree A's (B's) leaves against the patches of their near
 * leaves into the pairs' edge rings. With first_hit set the first
 * transversal crossing within eps ends the run: *found 1 and its (u, v)
 * on A and on B. */
NUXKERNEL_API void nux_xss_g_exbi_eA(NUX_XSS_HSPSP *Hspsp, double eps, int first_hit, int *found, double *uvA,
                                     double *uvB, int *status);
NUXKERNEL_API void nux_xss_g_exbi_eB(NUX_XSS_HSPSP *Hspsp, double eps, int first_hit, int *found, double *uvA,
                                     double *uvB, int *status);
NUXKERNEL_API int nux_xss_tree_n_leaves(NUX_XSS_TNODE *root);
/* Every record's dist becomes |C - S|. */
NUXKERNEL_API void nux_xss_exbi_set_dist(NUX_CSXD_EPS *ring);
/* Prefilters by boxes and cap/cake bounds: 1 when the pair may come
 * within tol; a tree that cannot be built sets *status. */
NUXKERNEL_API int nux_xss_exbi_q_e_srf(struct nux_ply *edge, struct nux_biply *patch, double tol, int *status);
NUXKERNEL_API int nux_xss_exbi_q_e_e(struct nux_ply *a, struct nux_ply *b, double tol, int *status);
NUXKERNEL_API int nux_xss_exbi_q_v_srf(const double *P, struct nux_biply *patch, double tol, int *status);
NUXKERNEL_API int nux_xss_exbi_q_v_e(const double *P, struct nux_ply *edge, double tol, int *status);

/* ---- Vertex/edge cache ---- */
/* Keys (u, v knot values) of corner c of a bispan, folded onto the first
 * knots across closed seams and poles; of edge l's start vertex (the
 * direction class 0 along u, 1 along v is returned). */
NUXKERNEL_API void nux_xss_ve_vtx_key(const NUX_SURFACE *srf, const NUX_SNODE *node, int corner, double key[2]);
NUXKERNEL_API int nux_xss_ve_edge_key(const NUX_SURFACE *srf, const NUX_SNODE *node, int edge, double key[2]);
/* Level lookups: the record of key in the ring at *head, inserted in
 * ascending order unless find_only (then null when missing). */
NUXKERNEL_API NUX_XSS_VE_LVL *nux_xss_ve_ua(NUX_XSS_VE *ve, double key, int find_only);
NUXKERNEL_API NUX_XSS_VE_LVL *nux_xss_ve_va(NUX_XSS_VE_LVL *ua, double key, int find_only);
NUXKERNEL_API NUX_XSS_VE_LVL *nux_xss_ve_ub(NUX_XSS_VE_LVL *va, double key, int find_only);
NUXKERNEL_API NUX_XSS_VE_VB *nux_xss_ve_vb(NUX_XSS_VE_LVL *ub, double key, int find_only);
/* The VB record of A's and B's keys, made current; find_only: null (and
 * no current record) when missing. */
NUXKERNEL_API NUX_XSS_VE_VB *nux_xss_ve_find(NUX_XSS_VE *ve, const double keyA[2], const double keyB[2],
                                             int find_only);
/* Cached sub-results of a leaf pair (leafA of tree A, leafB of tree B):
 * A's corner on B's edge, B's corner on A's edge, A's corner on B's patch,
 * B's corner on A's patch, and the crossings of A's edge l with B's edge i
 * (A first) or of B's edge with A's (B first, taken from the A pass).
 * Null for a negative answer. */
NUXKERNEL_API NUX_XSS_PONCRV *nux_xss_ve_vaoneb(NUX_XSS_HSPSP *Hspsp, NUX_XSS_TNODE *leafA, int corner,
                                                NUX_XSS_TNODE *leafB, int edge, double eps, int *status);
NUXKERNEL_API NUX_XSS_PONCRV *nux_xss_ve_vbonea(NUX_XSS_HSPSP *Hspsp, NUX_XSS_TNODE *leafB, int corner,
                                                NUX_XSS_TNODE *leafA, int edge, double eps, int *status);
NUXKERNEL_API NUX_XSS_PONSRF *nux_xss_ve_vaonsb(NUX_XSS_HSPSP *Hspsp, NUX_XSS_TNODE *leafA, int corner,
                                                NUX_XSS_TNODE *leafB, double eps, int *status);
NUXKERNEL_API NUX_XSS_PONSRF *nux_xss_ve_vbonsa(NUX_XSS_HSPSP *Hspsp, NUX_XSS_TNODE *leafB, int corner,
                                                NUX_XSS_TNODE *leafA, double eps, int *status);
NUXKERNEL_API NUX_CCXD_EPS *nux_xss_ve_eaxeb(NUX_XSS_HSPSP *Hspsp, NUX_XSS_TNODE *leafA, int l,
                                             NUX_XSS_TNODE *leafB, int i, double eps, int *status);
NUXKERNEL_API NUX_CCXD_EPS *nux_xss_ve_ebxea(NUX_XSS_HSPSP *Hspsp, NUX_XSS_TNODE *leafB, int i,
                                             NUX_XSS_TNODE *leafA, int l);
/* New cached copies (memory hook) of the kernel's point-on-curve and
 * point-on-surface records, and their reading back. */
NUXKERNEL_API NUX_XSS_PONCRV *nux_xss_ve_copy_poncrv(const void *rec);
NUXKERNEL_API NUX_XSS_PONSRF *nux_xss_ve_copy_ponsrf(const void *rec);
/* An A-first crossing ring turned B-first in place (parameters, points,
 * knot and distance flags exchanged). */
NUXKERNEL_API void nux_xss_ve_ccxd_swap(NUX_CCXD_EPS *ring);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXGATH_H */
