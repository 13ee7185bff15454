/* Intersection results: the rings of small records that intersection
 * routines hang from a header, their builders and destroyers, and the
 * header classes (curve/curve, curve/surface, surface/surface, face/face).
 * Headers refer to the curves, surfaces and faces they were built for but
 * never own them. Rings are circular through next/prev; a builder given
 * next inserts before it (so passing the first record appends), given prev
 * inserts after it, given neither makes a ring of one. C-compatible
 * header. */
#ifndef NUX_XREC_H
#define NUX_XREC_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Curve/curve, plain ---- */
typedef struct nux_ccxd {
    struct nux_ccxd *next;
    struct nux_ccxd *prev;
    double s;
    double t;
    double P[3]; /* z 0.0 for a 2D point */
    int ovl;     /* 1: an overlap piece starts here */
} NUX_CCXD;

/* crvB stays null until a self-intersection sets it to crvA. */
typedef struct nux_ccxh {
    void *crvA;
    void *crvB;
    NUX_CCXD *ccxd0;
} NUX_CCXH;

/* ---- Curve/curve with tolerance (class 14) ---- */
typedef struct nux_ccxd_eps {
    struct nux_ccxd_eps *next;
    struct nux_ccxd_eps *prev;
    double s;
    double t;
    double A[3];
    double B[3];
    double dist;
    int at_s_knot, at_t_knot, md_A_to_B, md_B_to_A, parallel, from, to;
} NUX_CCXD_EPS;

typedef struct nux_ccxh_eps {
    int id;
    double eps; /* -1.0 in a fresh header */
    void *crvA;
    void *crvB;
    NUX_CCXD_EPS *ccxd0;
} NUX_XCC_HEADER;

/* ---- Curve/surface with tolerance (class 22) ---- */
typedef struct nux_csxd_eps {
    struct nux_csxd_eps *next;
    struct nux_csxd_eps *prev;
    double t;
    double uv[2];
    double C[3];
    double S[3];
    double dist;
    int at_t_knot, at_u_knot, at_v_knot, md_C_to_su, md_C_to_sv, md_S_to_C;
    int parallel; /* the curve's tangent is perpendicular to the normal */
    int from, to; /* 0 within, 1 above, -1 below, -2 the curve's end */
} NUX_CSXD_EPS;

typedef struct nux_csxh_eps {
    int id;
    double eps;
    void *crv;
    void *srf;
    NUX_CSXD_EPS *csxd0;
} NUX_XCS_HEADER;

/* ---- Face/face (class 31) ---- */
typedef struct nux_tedl {
    struct nux_tedl *next;
    struct nux_tedl *prev;
    int V_id0, V_id1;
    int eonf0, eonf1;
    NUX_TEDGE *te; /* owned by the header holding the ring */
    int ff_tan0, ff_tan1, lhs, rhs;
    NUX_TEDGE *ote0;
    double d0;
    double t0;
    double w0[3];
    void *p0;
    NUX_TEDGE *ote1;
    double d1;
    double t1;
    double w1[3];
    void *p1;
} NUX_TEDL;

typedef struct nux_xff_header {
    int id;
    void *fA;
    void *fB;
    double ftol;
    NUX_TEDL *nteAdp;
    NUX_TEDL *nteBdp;
} NUX_XFF_HEADER;

/* ---- Surface/surface (classes 24 and 23) ---- */
typedef struct nux_cseg {
    struct nux_cseg *next;
    struct nux_cseg *prev;
    int V_id0, V_id1;
    void *crv;
    void *pcrvA;
    void *pcrvB;
    int tan0, tan1, lhsA, rhsA, lhsB, rhsB;
} NUX_CSEG;

typedef struct nux_refpt {
    struct nux_refpt *next;
    struct nux_refpt *prev;
    int V_id;
    double Va[3];
    double Vb[3];
    double pVa[2];
    double pVb[2];
    double dist;
    int ptype;
} NUX_REFPT;

/* Point segment: its further fields belong to the surface/surface
 * intersection, which builds and frees it. */
typedef struct nux_pseg {
    struct nux_pseg *next;
    struct nux_pseg *prev;
    void *pts;
} NUX_PSEG;

typedef struct nux_xss_header {
    int id;
    void *srfA;
    void *srfB;
    double eps;
    double ftol;
    NUX_PSEG *pseg0;
    NUX_CSEG *cseg0;
    NUX_REFPT *refpt0;
} NUX_XSS_HEADER;

typedef struct nux_xss_3d_header {
    int id;
    void *srfA;
    void *srfB;
    double ftol;
    void *x_crvs;    /* curve list, owned */
    void *x_pts;     /* point list, owned */
    void *x_crvs_ov; /* curve list of overlaps, owned */
} NUX_XSS_3D_HEADER;

/* ---- Face/face and trimming-edge/face intersection data ---- */
typedef struct nux_ffxd {
    struct nux_ffxd *next;
    struct nux_ffxd *prev;
    void *ob1;
    void *ob2;
    double P1[3];
    double P2[3];
    int i0, i1;
    double uv[4][2]; /* zeros where no point was given */
    int i2, i3;
    NUX_TEDGE *te1;
    NUX_TEDGE *te2;
    double d0, d1;
    int i4, i5;
} NUX_FFXD;

typedef struct nux_fafbxd {
    struct nux_fafbxd *next;
    struct nux_fafbxd *prev;
    void *fA;
    void *fB;
    NUX_FFXD *ffxd0;
} NUX_FAFBXD;

typedef struct nux_ffxdh {
    NUX_FAFBXD *fafbxd0;
} NUX_FFXDH;

typedef struct nux_tefxd {
    struct nux_tefxd *next;
    struct nux_tefxd *prev;
    void *ob;
    double uv[2];
    double w[3];
    int ip0[2];
    int ip1[2];
    NUX_TEDGE *te;
    double x;
    double d;
} NUX_TEFXD;

typedef struct nux_tefxdp {
    struct nux_tefxdp *next;
    struct nux_tefxdp *prev;
    void *sing; /* singular-point data, freed with nux_db_xss_sing_pt */
    int i0;
    double P[3]; /* 1e20 each when not given */
    double z3[3];
    double R[4]; /* 1e20 each when not given */
    double z6[6];
    double a, b, c;
    int i1;
    NUX_TEFXD *tefxd0;
    NUX_TEDGE *rte; /* after a split: the piece whose 3D edge ends here */
} NUX_TEFXDP;

typedef struct nux_tefxde {
    struct nux_tefxde *next;
    struct nux_tefxde *prev;
    NUX_TEDGE *te;
    NUX_TEFXDP *tefxdp0;
} NUX_TEFXDE;

typedef struct nux_tefxdh {
    NUX_TEFXDE *tefxde0;
} NUX_TEFXDH;

/* ---- Builders and destroyers ---- */
/* n is the caller's count of records in first; the header keeps the ring. */
NUXKERNEL_API NUX_CCXH *nux_bld_ccxh(void *crv, int n, NUX_CCXD *first);
NUXKERNEL_API NUX_CCXD *nux_bld_ccxd(NUX_CCXD *next, NUX_CCXD *prev, double s, double t,
                                     const double *P, int dim);
NUXKERNEL_API int nux_db_ccxd(NUX_CCXD **rec);
NUXKERNEL_API void nux_db_ccxdl(NUX_CCXD **ring);
NUXKERNEL_API void nux_db_ccxh(NUX_CCXH **header);

NUXKERNEL_API NUX_XCC_HEADER *nux_bld_ccxh_eps(void *crvA, void *crvB, double eps, NUX_CCXD_EPS *first);
/* swap set: s, A take the second parameter and point, t, B the first. */
NUXKERNEL_API NUX_CCXD_EPS *nux_bld_ccxd_eps(NUX_CCXD_EPS *next, NUX_CCXD_EPS *prev, double s, double t,
                                             const double *A, const double *B, double dist, int swap,
                                             int dim);
NUXKERNEL_API int nux_db_ccxd_eps(NUX_CCXD_EPS **rec);
NUXKERNEL_API void nux_db_ccxdl_eps(NUX_CCXD_EPS **ring);
NUXKERNEL_API int nux_db_ccxh_eps(NUX_XCC_HEADER **header);

NUXKERNEL_API NUX_XCS_HEADER *nux_bld_csxh_eps(void *crv, void *srf, double eps, NUX_CSXD_EPS *first);
NUXKERNEL_API int nux_db_csxh_eps(NUX_XCS_HEADER **header);
NUXKERNEL_API int nux_db_csxd_eps(NUX_CSXD_EPS **rec);
NUXKERNEL_API void nux_db_csxdl_eps(NUX_CSXD_EPS **ring);

NUXKERNEL_API NUX_XFF_HEADER *nux_bld_ffxh(void *fA, void *fB, NUX_TEDL *nteAdp, NUX_TEDL *nteBdp,
                                           double ftol);
NUXKERNEL_API int nux_db_ffxh(NUX_XFF_HEADER **header);
NUXKERNEL_API NUX_TEDL *nux_bld_tedl(void);

/* Face/face data: records are appended before next (a ring of one when
 * null). The destroyers answer 1 for a null address or pointer. */
NUXKERNEL_API NUX_FFXDH *nux_bld_ffxdh(NUX_FAFBXD *first);
NUXKERNEL_API NUX_FAFBXD *nux_bld_fAfBxd(NUX_FAFBXD *next, void *fA, void *fB, NUX_FFXD *first);
NUXKERNEL_API NUX_FFXD *nux_bld_ffxd(NUX_FFXD *next, void *ob1, void *ob2, const double *P1, const double *P2,
                                     int i0, int i1, const double *uv1, const double *uv2, const double *uv3,
                                     const double *uv4, int i2, int i3, NUX_TEDGE *te1, NUX_TEDGE *te2, double d0,
                                     double d1, int i4, int i5);
NUXKERNEL_API void nux_db_ffxdl(NUX_FFXD **ring);
NUXKERNEL_API int nux_db_fAfBxd(NUX_FAFBXD **rec);
NUXKERNEL_API int nux_db_fAfBxdl(NUX_FAFBXD **ring);
NUXKERNEL_API int nux_db_ffxdh(NUX_FFXDH **handle);

/* Trimming-edge/face data. */
NUXKERNEL_API NUX_TEFXDH *nux_bld_tefxdh(NUX_TEFXDE *first);
NUXKERNEL_API NUX_TEFXDE *nux_bld_tefxde(NUX_TEFXDE *next, NUX_TEDGE *te, NUX_TEFXDP *first);
NUXKERNEL_API NUX_TEFXDP *nux_bld_tefxdp(NUX_TEFXDP *next, int i0, const double *P, const double *R, double a,
                                         double b, double c, int i1, NUX_TEFXD *first);
NUXKERNEL_API NUX_TEFXD *nux_bld_tefxd(NUX_TEFXD *next, void *ob, const double *uv, const int *ip0,
                                       const int *ip1, NUX_TEDGE *te, double d);
NUXKERNEL_API int nux_db_tefxd(NUX_TEFXD **rec);
/* 1 when the singular-point data could not be freed (the record stays). */
NUXKERNEL_API int nux_db_tefxdp(NUX_TEFXDP **rec);
NUXKERNEL_API int nux_db_tefxdpl(NUX_TEFXDP **ring);
NUXKERNEL_API int nux_db_tefxde(NUX_TEFXDE **rec);
NUXKERNEL_API int nux_db_tefxdh(NUX_TEFXDH **handle);

#ifdef __cplusplus
}
#endif

#endif /* NUX_XREC_H */
