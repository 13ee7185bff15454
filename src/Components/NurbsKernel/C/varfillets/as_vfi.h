/* Variable-radius fillets: a ball whose radius follows a law along a spine
 * rolls between two sides; cross sections of the ball are solved, placed
 * and fitted into a fillet surface, cut into rails on the sides and trued
 * up where fillets meet a common face. Replay files keep the inputs of a
 * case. Objects on a side are surfaces (class 20) or faces (class 27).
 * C-compatible header. */
#ifndef AS_VFI_H
#define AS_VFI_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records: circular rings through next/prev; a null head is an empty
 * ring; a builder given a record links the new one right after it. ---- */

/* Visible edge: a piece of the spine with the objects the ball touches. */
typedef struct as_vfi_ve {
    struct as_vfi_ve *next;
    struct as_vfi_ve *prev;
    void *obj1;        /* side 1 object (not owned) */
    void *obj2;        /* side 2 object (not owned) */
    int side1, side2;  /* orientation selectors, see as_vfi_obj_get_fsrf */
    NUX_CURVE *crv;    /* spine piece, owned */
    NUX_CURVE *uv1_crv; /* spine in obj1's (u, v), start guesses only; owned or null */
    NUX_CURVE *uv2_crv;
} as_vfi_ve;

/* Cross section: the ball at one spine parameter. */
typedef struct as_vfi_xse {
    struct as_vfi_xse *next;
    struct as_vfi_xse *prev;
    double u;
    double r;
    double dr;
    void *obj1;
    void *obj2;
    int side1, side2;
    double uv1[2], uv2[2];
    double pnt1[3], pnt2[3];
    double ctr[3];
    double duv1[2], duv2[2];
    double tan1[3], tan2[3];
    double dctr[3];
} as_vfi_xse;

/* Rail: the piece of a fillet boundary lying on one side object. */
typedef struct as_vfi_rail_rec {
    struct as_vfi_rail_rec *next;
    struct as_vfi_rail_rec *prev;
    void *obj;        /* not owned */
    NUX_CURVE *crv;   /* 3D, owned */
    NUX_CURVE *pcrv;  /* in obj's (u, v), same range, owned */
    int orient;       /* 1: the left side of pcrv faces away from the fillet */
} as_vfi_rail_rec;

NUXKERNEL_API as_vfi_ve *as_vfi_ve_bld(as_vfi_ve *after, void *obj1, void *obj2, int side1, int side2,
                                       NUX_CURVE *crv, NUX_CURVE *uv1_crv, NUX_CURVE *uv2_crv);
/* Unlinks *rec (the head moves on, or becomes null when it was alone),
 * frees its objects when objects is nonzero, its curves and the record;
 * 1 when a record was freed, 0 for an empty slot. */
NUXKERNEL_API int as_vfi_db_ve(as_vfi_ve **head, as_vfi_ve **rec, int objects);
/* Frees the ring; with objects nonzero every distinct object once. */
NUXKERNEL_API void as_vfi_db_ve_loop(as_vfi_ve **head, int objects);
NUXKERNEL_API as_vfi_rail_rec *as_vfi_rail_bld(as_vfi_rail_rec *after, void *obj, NUX_CURVE *crv,
                                               NUX_CURVE *pcrv, int orient);
NUXKERNEL_API int as_vfi_db_rail(as_vfi_rail_rec **head, as_vfi_rail_rec **rec);
NUXKERNEL_API void as_vfi_db_rail_loop(as_vfi_rail_rec **head);
NUXKERNEL_API as_vfi_xse *as_vfi_bld_xse(as_vfi_xse *after, double u, double r, void *obj1, void *obj2,
                                         int side1, int side2, const double *uv1, const double *uv2,
                                         const double *pnt1, const double *pnt2, const double *ctr,
                                         const double *duv1, const double *duv2, const double *tan1,
                                         const double *tan2);
/* A copy of every field but dr and dctr (those start at zero). */
NUXKERNEL_API as_vfi_xse *as_vfi_bld_xse_from_xse(as_vfi_xse *after, const as_vfi_xse *xse);
NUXKERNEL_API int as_vfi_db_xse(as_vfi_xse **head, as_vfi_xse **rec);
NUXKERNEL_API void as_vfi_db_xse_loop(as_vfi_xse **head);

/* ---- Lookups ---- */
/* Start of ve's curve domain; its end, or with whole set the end of the
 * prev record's curve (on the head: the whole spine). 0, or -1. */
NUXKERNEL_API int as_vfi_get_ve_range(as_vfi_ve *ve, int whole, double *start, double *end);
/* +1 / -1 orientation of the side's normal against the surface normal, 0
 * for anything but a surface or a face (outputs null). */
NUXKERNEL_API int as_vfi_obj_get_fsrf(void *obj, int side, NUX_FACE **face, NUX_SURFACE **srf);
/* 1 when uv is active on the face at tol (class -2 or higher), else 0. */
NUXKERNEL_API int as_vfi_f_uv_act(NUX_FACE *face, const double *uv, double tol);
/* The visible edge holding u with the spine's point and first two
 * derivatives there (a straight extension beyond the ends); null when an
 * evaluation fails. */
NUXKERNEL_API as_vfi_ve *as_vfi_find_ve_u(as_vfi_ve *ring, double u, double *P, double *D1, double *D2);
/* r and dr of the law at u (straight beyond its domain): 0, or -1 for a
 * negative radius or a failed evaluation. */
NUXKERNEL_API int as_vfi_get_r(double u, NUX_CURVE *law, double *r, double *dr);

/* ---- Cross sections ---- */
/* Point, partials, unit normal and its partials, the normal negated for
 * orientation -1: 0, or -1 when evaluation fails or the normal vanishes. */
NUXKERNEL_API int as_srf_nrm_eval(NUX_SURFACE *srf, int orient, double u, double v, double *P, double *Su,
                                  double *Sv, double *N, double *Nu, double *Nv);
NUXKERNEL_API int as_obj_nrm_eval(void *obj, int side, double u, double v, double *P, double *Su, double *Sv,
                                  double *N, double *Nu, double *Nv);
/* The ball at u touching both sides, centre in the spine's normal plane:
 * 1 found (out filled), else 0. */
NUXKERNEL_API int as_vfi_xse_calc_u(as_vfi_ve *ring, NUX_CURVE *law, double u, as_vfi_xse *out);
/* The step of as_vfi_xse_calc_u for one pair (side 1 from A, side 2 from
 * B) with the spine's S, S1, S2 and the law's r, dr at u: the passes the
 * centre's Newton iteration took (> 0) when the pair gives a section,
 * else 0. */
NUXKERNEL_API int as_vfi_xse_calc_pair(as_vfi_ve *A, as_vfi_ve *B, double u, double r, double dr, const double *S,
                                       const double *S1, const double *S2, as_vfi_xse *out);
/* Rates of the contacts along the spine: 0, or -1 (outputs as far as
 * solved, defaults (1, 0) and (1, 0, 0) otherwise). */
NUXKERNEL_API int as_vfi_set_duv_dV(NUX_SURFACE *srf1, int o1, const double *uv1, NUX_SURFACE *srf2, int o2,
                                    const double *uv2, double r, double dr, const double *S, const double *S1,
                                    const double *S2, double *duv1, double *tan1, double *duv2, double *tan2);
/* Rates rescaled so that the centre moves at speed: 1, or 0 when the
 * centre does not move on side 1. */
NUXKERNEL_API int as_vfi_xse_set_derivs(as_vfi_xse *xse, NUX_CURVE *law, double speed);

/* ---- Placement ---- */
NUXKERNEL_API as_vfi_xse *as_vfi_end_xse(as_vfi_ve *ring, NUX_CURVE *law, as_vfi_xse *sections, int shift,
                                         double factor, int end, double tol, double *u, int *near1,
                                         int *near2, int *ok);
NUXKERNEL_API int as_vfi_xse_near_edge(const as_vfi_xse *xse, int side, double tol);
/* Adds sections to the ring from head (mode 1 uniform, 2 adaptive, 3
 * uniform per pair); *count follows; the number added. */
NUXKERNEL_API int as_vfi_xse_densify(as_vfi_ve *ring, NUX_CURVE *law, int *count, as_vfi_xse *head, int mode,
                                     double tol, int param);

/* ---- Surface, rails and face ---- */
NUXKERNEL_API NUX_SURFACE *as_vfi_fit_srf(as_vfi_ve *ring, NUX_CURVE *law, int count, int method,
                                          as_vfi_xse *head, as_vfi_xse *start, as_vfi_xse *end, double tol,
                                          double atol, double spare, int *status);
NUXKERNEL_API as_vfi_rail_rec *as_vfi_rail(int side, NUX_SURFACE *fillet, as_vfi_ve *ring, double tol,
                                           int *status);
NUXKERNEL_API NUX_FACE *as_vfi_trim(NUX_SURFACE *fillet, as_vfi_rail_rec *rails1, as_vfi_rail_rec *rails2,
                                    double tol, int *status);

/* ---- Driver ----
 * Results: 0; -1 no section at an end of the spine; -2 the surface could
 * not be fitted; -3 (surface pair) the surfaces do not intersect. */
NUXKERNEL_API int as_vfi(as_vfi_ve *ring, NUX_CURVE *law, int start_mode, int end_mode, int method, double tol,
                         double atol, double spare, void **fillet, as_vfi_rail_rec **rails1,
                         as_vfi_rail_rec **rails2);
NUXKERNEL_API int as_vfi_srf_srf(NUX_SURFACE *srf1, int sel1, NUX_SURFACE *srf2, int sel2, double r0, double r1,
                                 int end_mode, int method, double tol, double atol, double spare, void **fillet,
                                 as_vfi_rail_rec **rails1, as_vfi_rail_rec **rails2);

/* ---- True-up: the rails and fillet boundaries meet the base at one
 * point. 0, or -1 with nothing changed. ---- */
NUXKERNEL_API int as_vfi_true_up(void *fillet1, void *fillet2, void *base, void *pcrv1, void *pcrv2, void *rail1,
                                 void *rail2, double c1, double c2, double *uv, double *point);

/* ---- Shell edge and display curve ---- */
NUXKERNEL_API as_vfi_ve *as_vfi_sh_ve(NUX_TEDGE *te);
NUXKERNEL_API NUX_CURVE *as_vfi_crv_from_xses(as_vfi_xse *first, int count, int *failures);

/* ---- Replay files (whole path from the caller; 0, or -1 when the file
 * cannot be opened or does not hold what the format says) ---- */
NUXKERNEL_API int as_vfi_write_input_to_file(const char *path, as_vfi_ve *first, NUX_CURVE *law, int opt_a,
                                             int opt_b, double val1, double val2, double val3);
NUXKERNEL_API int as_vfi_read_input_from_file(const char *path, as_vfi_ve **first, NUX_CURVE **law, int *opt_a,
                                              int *opt_b, double *val1, double *val2, double *val3);
NUXKERNEL_API int as_vfi_true_up_write_input(const char *path, void *fillet1, void *fillet2, void *base,
                                             void *pcrv1, void *pcrv2, void *rail1, void *rail2, double c1,
                                             double c2);
NUXKERNEL_API int as_vfi_true_up_read_input(const char *path, void **fillet1, void **fillet2, void **base,
                                            void **pcrv1, void **pcrv2, void **rail1, void **rail2, double *c1,
                                            double *c2);

#ifdef __cplusplus
}
#endif

#endif /* AS_VFI_H */
