/* Working records of one surface/surface intersection run: points and
 * point segments, common normals, inactive points, span records and span
 * pairs, the vertex/edge cache of the boundary stage and the nodes of the
 * two bispan trees; their builders, destroyers and debug prints. Every
 * list is a ring (next, prev first) unless said otherwise; builders given
 * a ring append at its tail. Surfaces are referenced, never owned.
 * C-compatible header. */
#ifndef NUX_SSXREC_H
#define NUX_SSXREC_H

#include <stdint.h>

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_biply;
struct nux_ply;
struct nux_xss_spaspb;

/* Per-surface data of an intersection point. pc_on_s: +1/-1 the curve
 * runs along u, +2/-2 along v (1 on a boundary edge for overlaps). */
typedef struct nux_xss_ptdat {
    NUX_SNODE *node;
    double pV[2];
    double dpV[2];
    int sing, udir, vdir, pc_on_s, lhs, rhs;
} NUX_XSS_PTDAT;

/* s_e_i: -2 start on the surface boundary, -1 start, 0 interior, 1 end,
 * 2 end on the boundary, 3 no direction, 4 tangential or undetermined. */
typedef struct nux_xssd {
    struct nux_xssd *next;
    struct nux_xssd *prev;
    struct nux_xss_spaspb *spsp;
    int V_id;
    int ss_tan;
    int s_e_i;
    double V[3];
    double dV[3];
    int m_seg;
    NUX_XSS_PTDAT A;
    NUX_XSS_PTDAT B;
} NUX_XSSD;

/* The point segment of a segment header; its first fields are those of
 * NUX_PSEG, so the header classes see it as one. */
typedef struct nux_xss_pseg {
    struct nux_xss_pseg *next;
    struct nux_xss_pseg *prev;
    NUX_XSSD *ssxd0; /* the ring of the segment's points */
    NUX_XSSD *ssxd1;
    int lhsA, rhsA, lhsB, rhsB;
} NUX_XSS_PSEG;

typedef struct nux_cnormd {
    struct nux_cnormd *next;
    struct nux_cnormd *prev;
    int tag;
    int V_id;
    double Va[3];
    double Vb[3];
    double Na[3];
    double Nb[3];
    double pVa[2];
    double pVb[2];
    double uva[2];
    double uvb[2];
    nux_mmbox *uvboxa;
    nux_mmbox *uvboxb;
    int samedir;
    double dist;
} NUX_CNORMD;

/* state -1 no global common normals, 0 special pair not yet searched,
 * 1 searched; only state 1 owns its ring. */
typedef struct nux_cnormh {
    int state;
    NUX_CNORMD *cnormd0;
} NUX_CNORMH;

typedef struct nux_xss_inact {
    struct nux_xss_inact *next;
    struct nux_xss_inact *prev;
    struct nux_xss_inact **holder;
    int V_id;
    double Va[3];
    double Vb[3];
    double pVa[2];
    double pVb[2];
    double dist;
    int cornerA, edgeA, cornerB, edgeB;
    int singA, singB;
    int type;
} NUX_XSS_INACT;

/* Fixed-size member of the auxiliary rings of a span pair. */
typedef struct nux_xss_aux {
    struct nux_xss_aux *next;
    struct nux_xss_aux *prev;
    void *data;
    double P[3];
    double uv[4];
    int kind;
} NUX_XSS_AUX;

typedef struct nux_xss_spaspb {
    struct nux_xss_spaspb *next;
    struct nux_xss_spaspb *prev;
    struct nux_xss_spa *spA;
    NUX_SNODE *nodeB;
    int unused;
    NUX_XSSD *xssd0;
    NUX_CNORMD *cnormd0;
    NUX_XSS_AUX *aux_pts;
    NUX_XSS_INACT *inact0;
    NUX_XSS_AUX *aux_xs;
} NUX_XSS_SPASPB;

typedef struct nux_xss_spa {
    struct nux_xss_spa *next;
    struct nux_xss_spa *prev;
    struct nux_xss_hspsp *owner;
    NUX_SNODE *nodeA;
    int flag;
    NUX_XSS_SPASPB *spspb0;
} NUX_XSS_SPA;

/* Points on span edge curves and on patches, filled by the boundary stage. */
typedef struct nux_xss_poncrv {
    int at_knot;
    double s;
    double S[3];
    double dS;
    int perp;
    double t;
    double T[3];
    double dT;
} NUX_XSS_PONCRV;

typedef struct nux_xss_ponsrf {
    int at_u_knot;
    double u;
    NUX_XSS_PONCRV ucrv;
    int at_v_knot;
    double v;
    NUX_XSS_PONCRV vcrv;
    int perp;
    double uv[2];
    double P[3];
    double dP;
} NUX_XSS_PONSRF;

/* Bits of the VB code word: two per code. */
enum {
    NUX_VE_VASB = 0,
    NUX_VE_VBSA = 2,
    NUX_VE_VAEB = 4,  /* [k] at 4 + 2k */
    NUX_VE_VBEA = 8,  /* [k] at 8 + 2k */
    NUX_VE_EAEB = 12, /* [i][j] at 12 + 2(2i + j) */
    NUX_VE_EBEA = 20  /* [i][j] at 20 + 2(2i + j) */
};

typedef struct nux_xss_ve_vb {
    void *parent;
    struct nux_xss_ve_vb *prev;
    struct nux_xss_ve_vb *next;
    double key;
    uint32_t codes;
    NUX_XSS_PONSRF *VAonSB;
    NUX_XSS_PONSRF *VBonSA;
    NUX_XSS_PONCRV *VAonEB[2];
    NUX_XSS_PONCRV *VBonEA[2];
    NUX_CCXD_EPS *EAxEB[2][2];
    NUX_CCXD_EPS *EBxEA[2][2];
} NUX_XSS_VE_VB;

/* UA, VA and UB levels: children are the next level's records. */
typedef struct nux_xss_ve_lvl {
    void *parent;
    struct nux_xss_ve_lvl *prev;
    struct nux_xss_ve_lvl *next;
    double key;
    void *child0;
} NUX_XSS_VE_LVL;

typedef struct nux_xss_ve {
    NUX_XSS_VE_LVL *ua0;
    NUX_XSS_VE_VB *leaf; /* current VB */
} NUX_XSS_VE;

/* Leaf pair: a linear list (head's prev and tail's next null). */
typedef struct nux_xss_tpair {
    struct nux_xss_tpair *next;
    struct nux_xss_tpair *prev;
    struct nux_xss_tnode *leaf;
    NUX_CSXD_EPS *csx[4];
} NUX_XSS_TPAIR;

typedef struct nux_xss_tnode {
    int nu, nv;
    int iu, iv;
    NUX_SNODE *node;
    int num;
    int mark;
    struct nux_xss_tnode *parent;
    struct nux_xss_tnode *child[2];
    nux_mmbox *box;
    struct nux_biply *patch;
    struct nux_ply *edge[4];
    int own[4];
    double corner[4][3];
    NUX_XSS_TPAIR *pairs;
} NUX_XSS_TNODE;

typedef struct nux_xss_hspsp {
    NUX_SURFACE *srfA;
    NUX_SURFACE *srfB;
    double eps;
    double ftol;
    NUX_XSS_SPA *spa0;
    NUX_XSS_TNODE *treeA;
    NUX_XSS_TNODE *treeB;
    NUX_XSS_VE *ve;
    NUX_CNORMH *cnormh;
    NUX_XSSD *undist0;
} NUX_XSS_HSPSP;

/* ---- Builders ---- */
NUXKERNEL_API NUX_XSS_HEADER *nux_bld_xss_Hsegs(void *srfA, void *srfB, double eps, double ftol,
                                                NUX_XSS_PSEG *pseg0, NUX_CSEG *cseg0, NUX_REFPT *refpt0);
NUXKERNEL_API NUX_XSS_PSEG *nux_bld_xss_ptseg(NUX_XSS_PSEG *ring, NUX_XSSD *ssxd0, NUX_XSSD *ssxd1, int lhsA,
                                              int rhsA, int lhsB, int rhsB);
NUXKERNEL_API NUX_CSEG *nux_bld_xss_crvseg(NUX_CSEG *ring, int V_id0, int V_id1, void *crv, void *pcrvA,
                                           void *pcrvB, int tan0, int tan1, int lhsA, int rhsA, int lhsB,
                                           int rhsB);
NUXKERNEL_API NUX_REFPT *nux_bld_xss_seg_refpt(NUX_REFPT *ring, int V_id, const double *Va, const double *Vb,
                                               const double *pVa, const double *pVb, double dist, int ptype);
/* A zeroed point (V_id 0, no span pair) appended to ring (or a ring of one). */
NUXKERNEL_API NUX_XSSD *nux_bld_xssd(NUX_XSSD *ring);
/* Splices the ring pts in before the head of ring (at its end): the head,
 * pts itself when ring is empty. */
NUXKERNEL_API NUX_XSSD *nux_xssd_insert(NUX_XSSD *ring, NUX_XSSD *pts);
/* A new one-point ring with every field of x but the links. */
NUXKERNEL_API NUX_XSSD *nux_xssd_copy(const NUX_XSSD *x);
/* Empty datum linked before next / after prev (both null: a ring of one). */
NUXKERNEL_API NUX_CNORMD *nux_bld_cnormd(NUX_CNORMD *next, NUX_CNORMD *prev);
NUXKERNEL_API NUX_CNORMD *nux_add_cnormd(NUX_CNORMH *cnormh);
NUXKERNEL_API NUX_CNORMD *nux_add_cnormd_refd(NUX_CNORMD **ring);
NUXKERNEL_API NUX_CNORMD *nux_bld_cnorm_data_rec(NUX_CNORMD *ring, int tag, int V_id, const double *Va,
                                                 const double *Vb, const double *Na, const double *Nb,
                                                 const double *pVa, const double *pVb, const double *uva,
                                                 const double *uvb);
/* Degenerate parameter boxes at pVa and pVb where missing. */
NUXKERNEL_API void nux_ck_cnorm_uvboxes(NUX_CNORMD *c);
NUXKERNEL_API void nux_copy_cnormd(const NUX_CNORMD *src, NUX_CNORMD *dst);
NUXKERNEL_API NUX_XSS_INACT *nux_bld_xss_inact(NUX_XSS_INACT **ring);
/* A VB record with every code, point and ring cleared. */
NUXKERNEL_API NUX_XSS_VE_VB *nux_bld_xss_ve_vb(void *parent, double key);
NUXKERNEL_API int nux_xss_ve_code(const NUX_XSS_VE_VB *vb, int bit);
NUXKERNEL_API void nux_xss_ve_set_code(NUX_XSS_VE_VB *vb, int bit, int code);
/* 1 when the two surface types form a pair with global common normals. */
NUXKERNEL_API int nux_xss_q_special_pair(int stypeA, int stypeB);
NUXKERNEL_API void nux_Hspsp_cnormh_init(NUX_XSS_HSPSP *Hspsp);
NUXKERNEL_API void nux_init_Hspsp_Hsegs(const NUX_XSS_3D_HEADER *header, double eps, NUX_XSS_HSPSP *Hspsp,
                                        NUX_XSS_HEADER *Hsegs);
/* Find or insert in the ascending rings of a run: the span record of
 * A's bispan node in the header's ring, the span pair of B's node under
 * a span record, and both at once. Rings ascend by the node's u knot value,
 * then its v knot value; a node is matched by identity. New records come
 * empty; null for a null header, span or node. */
NUXKERNEL_API NUX_XSS_SPA *nux_xss_find_spA(NUX_XSS_HSPSP *Hspsp, NUX_SNODE *nodeA);
NUXKERNEL_API NUX_XSS_SPASPB *nux_xss_find_spB(NUX_XSS_SPA *spA, NUX_SNODE *nodeB);
/* The span pair of the two nodes (also in *spAspB when given). */
NUXKERNEL_API NUX_XSS_SPASPB *nux_xss_find_AB(NUX_XSS_HSPSP *Hspsp, NUX_SNODE *nodeA, NUX_SNODE *nodeB,
                                              NUX_XSS_SPASPB **spAspB);
/* 1 when the segment runs boundary to boundary or closes on one V_id. */
NUXKERNEL_API int nux_q_xss_ptseg_fin(const NUX_XSS_PSEG *seg);

/* ---- Destroyers (null holders and empty rings accepted; holder nulled) ---- */
NUXKERNEL_API void nux_db_xssdl(NUX_XSSD **ring);
NUXKERNEL_API void nux_db_xss_ptseg(NUX_XSS_PSEG **seg);
NUXKERNEL_API void nux_db_xss_ptsegl(NUX_XSS_PSEG **ring);
NUXKERNEL_API void nux_db_xss_crvsegl(NUX_CSEG **ring);
NUXKERNEL_API void nux_db_xss_refptl(NUX_REFPT **ring);
NUXKERNEL_API void nux_db_cnorml(NUX_CNORMD **ring);
NUXKERNEL_API void nux_db_cnormh(NUX_CNORMH **cnormh);
NUXKERNEL_API void nux_db_xss_inactl(NUX_XSS_INACT **ring);
NUXKERNEL_API void nux_db_xss_spaspbl(NUX_XSS_SPASPB **ring);
NUXKERNEL_API void nux_db_xss_spal(NUX_XSS_SPA **ring);
/* The header's point segments (with their points), curve segments (with
 * their curves) and reference points; the header stays. */
NUXKERNEL_API void nux_db_Hsegs_contents(NUX_XSS_HEADER *Hsegs);
NUXKERNEL_API void nux_db_Hsegs(NUX_XSS_HEADER **Hsegs);
NUXKERNEL_API void nux_xss_db_ve(NUX_XSS_VE **ve);
NUXKERNEL_API void nux_xss_db_tree(NUX_XSS_TNODE **root);
NUXKERNEL_API void nux_db_Hspsp_contents(NUX_XSS_HSPSP *Hspsp);

/* ---- Debug prints ---- */
NUXKERNEL_API void nux_pr_xss_segs(const char *title, const NUX_XSS_HEADER *Hsegs);
/* Number of point segments with a null end or unfinished. */
NUXKERNEL_API int nux_pr_xss_unfin(const NUX_XSS_HEADER *Hsegs);
NUXKERNEL_API void nux_pr_xss_ph(const char *title, const NUX_XSS_HSPSP *Hspsp);
NUXKERNEL_API void nux_pr_xss_treecs(const NUX_XSS_HSPSP *Hspsp);
NUXKERNEL_API void nux_xss_pr_ve(const NUX_XSS_VE *ve, int print);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXREC_H */
