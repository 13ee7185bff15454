/* Records of an edge round of a shell: the header, its visible edges (chains
 * of sharp trimming edges), their original trimming edges, the vise faces
 * on either side, the blend definition with its ring of profiles, and the
 * corners. Every ring is circular through the records' first two fields; a
 * null head is an empty ring. Builders carry bld in their names, frees dbl
 * and take the address of the caller's pointer, which they clear.
 * C-compatible header. */
#ifndef NUX_RNDREC_H
#define NUX_RNDREC_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_shell;
struct nux_face;
struct nux_tedge;
struct nux_tedl;
struct NUX_CURVE;

/* Blend-face trimming data: all owned. */
typedef struct al_rnd_bl_ftd {
    void *ob;
    struct nux_tedl *tedl1;
    struct nux_tedl *tedl2;
} AL_RND_BL_FTD;

/* A corner of the round; its data belong to the rounding computation. */
typedef struct al_rnd_corner {
    struct al_rnd_corner *next;
    struct al_rnd_corner *prev;
    AL_RND_BL_FTD *bl_ftd; /* owned, or null */
} AL_RND_CORNER;

/* One cross section of the blend at parameter t of the visible edge. */
typedef struct al_rnd_profil {
    struct al_rnd_profil *next;
    struct al_rnd_profil *prev;
    double t;
    double point[3];
    double tangent[3];
    double value1, value2; /* radii or distances, side 0 and side 1 */
    NUX_SPLINE *crv;       /* side-0 contact to side-1 contact, owned, or null */
    struct nux_face *face0;
    double uv0[2], duv0[2];
    struct nux_face *face1;
    double uv1[2], duv1[2];
    double axis[3]; /* normal of the cross-section plane */
} AL_RND_PROFIL;

/* Blend definition: type 0 distance profiles, other radius profiles;
 * shape 0 straight cross sections, 1 cubic Bezier tangent to both faces. */
typedef struct al_rnd_bl_def {
    int type;
    int varying;
    double t_start, t_end;
    double d1, d2;
    void *owned_ob1, *owned_ob2;
    int n_profil;
    AL_RND_PROFIL *profil; /* ring sorted by ascending t */
    int shape;
} AL_RND_BL_DEF;

typedef struct al_rnd_vise_f {
    struct al_rnd_vise_f *next;
    struct al_rnd_vise_f *prev;
    struct nux_face *face; /* not owned, compared by identity */
} AL_RND_VISE_F;

/* A trimming edge of the shell chained into a visible edge; its three
 * curves are copies parameterised over [t_start, t_end] of the visible
 * edge's arc length. sense +1 when the edge's face flip equals the edge's
 * reversal flag. */
typedef struct al_rnd_ori_te {
    struct al_rnd_ori_te *next;
    struct al_rnd_ori_te *prev;
    struct nux_tedge *te; /* not owned */
    int sense;
    struct NUX_CURVE *edge_crv;  /* owned */
    struct NUX_CURVE *pcrv;      /* owned */
    struct NUX_CURVE *twin_pcrv; /* owned, null without a twin */
    double t_start, t_end;
} AL_RND_ORI_TE;

/* kind 0 open edge, 1 concave, 2 convex. */
typedef struct al_rnd_vis_ed {
    struct al_rnd_vis_ed *next;
    struct al_rnd_vis_ed *prev;
    int kind;
    int start_tag, end_tag;
    NUX_SPLINE *spline; /* owned */
    double t_start, t_end;
    int n_ori_te;
    AL_RND_ORI_TE *ori_te;
    int n_vise_f0;
    AL_RND_VISE_F *vise_f0;
    int n_vise_f1;
    AL_RND_VISE_F *vise_f1;
    AL_RND_BL_DEF *bl_def; /* owned, or null */
    AL_RND_BL_FTD *bl_ftd; /* owned, or null */
} AL_RND_VIS_ED;

typedef struct al_rnd_h {
    struct nux_shell *shell; /* not owned */
    int n_vis_ed;
    int n_corner;
    AL_RND_VIS_ED *vis_ed;
    AL_RND_CORNER *corner;
    void *owned_ob1, *owned_ob2;
    double fit_tol;
    double ratio;
} AL_RND_H;

/* ---- Builders ---- */
NUXKERNEL_API AL_RND_H *al_rnd_bld_rnd_h(struct nux_shell *shell, double fit_tol, double ratio);
/* A visible edge of one original edge, linked in front of ring (at its end)
 * or alone; the caller keeps the header's count and head. */
NUXKERNEL_API AL_RND_VIS_ED *al_rnd_bld_vis_ed(AL_RND_VIS_ED *ring, int kind, AL_RND_ORI_TE *ori_te);
/* Copies of te's curves oriented by sense and parameterised by arc length
 * over [0, length]; linked at the end of ring or alone. */
NUXKERNEL_API AL_RND_ORI_TE *al_rnd_bld_ori_te(AL_RND_ORI_TE *ring, struct nux_tedge *te);
/* The side's record of face (side 0 vise_f0, other vise_f1): the existing
 * one, or a new one appended with the side's count grown. */
NUXKERNEL_API AL_RND_VISE_F *al_rnd_bld_vise_f(AL_RND_VIS_ED *vis_ed, struct nux_face *face, int side);
/* A profile linked in front of prev (prev null: the definition's first);
 * it takes crv. Becomes the head when prev is the head and t is smaller. */
NUXKERNEL_API AL_RND_PROFIL *al_rnd_bld_profil(AL_RND_PROFIL *prev, AL_RND_BL_DEF *bl_def, double t,
                                               const double *point, const double *tangent, double value1,
                                               double value2, NUX_SPLINE *crv, struct nux_face *face0,
                                               const double *uv0, const double *duv0, struct nux_face *face1,
                                               const double *uv1, const double *duv1, const double *axis);
/* Not attached: the caller stores it in the visible edge. */
NUXKERNEL_API AL_RND_BL_DEF *al_rnd_bld_bl_def(AL_RND_VIS_ED *vis_ed, int type, int varying, int shape);
NUXKERNEL_API AL_RND_BL_FTD *al_rnd_bld_bl_ftd(void);
NUXKERNEL_API AL_RND_CORNER *al_rnd_bld_corner(AL_RND_CORNER *ring);

/* ---- Ring operations: the record leaves its ring as a ring of one; the
 * head moves on when it was the record, and is null after the last.
 * Counts are the caller's. ---- */
NUXKERNEL_API void al_rnd_vis_ed_extract_from_loop(AL_RND_VIS_ED *rec, AL_RND_VIS_ED **head);
NUXKERNEL_API void al_rnd_ori_te_extract_from_loop(AL_RND_ORI_TE *rec, AL_RND_ORI_TE **head);
NUXKERNEL_API void al_rnd_vise_f_extract_from_loop(AL_RND_VISE_F *rec, AL_RND_VISE_F **head);
NUXKERNEL_API void al_rnd_profil_extract_from_loop(AL_RND_PROFIL *rec, AL_RND_PROFIL **head);
NUXKERNEL_API void al_rnd_corner_extract_from_loop(AL_RND_CORNER *rec, AL_RND_CORNER **head);

/* ---- Frees: each record with what it owns; the pointer is cleared. ---- */
NUXKERNEL_API void al_rnd_dbl_rnd_h(AL_RND_H **h);
NUXKERNEL_API void al_rnd_dbl_vis_ed(AL_RND_VIS_ED **v);
NUXKERNEL_API void al_rnd_dbl_ori_te(AL_RND_ORI_TE **o);
NUXKERNEL_API void al_rnd_dbl_vise_f(AL_RND_VISE_F **f);
NUXKERNEL_API void al_rnd_dbl_profil(AL_RND_PROFIL **p);
NUXKERNEL_API void al_rnd_dbl_bl_def(AL_RND_BL_DEF **d);
NUXKERNEL_API void al_rnd_dbl_bl_ftd(AL_RND_BL_FTD **d);
NUXKERNEL_API void al_rnd_dbl_corner(AL_RND_CORNER **c);
NUXKERNEL_API void al_rnd_dbl_vis_ed_loop(AL_RND_VIS_ED **head);
NUXKERNEL_API void al_rnd_dbl_ori_te_loop(AL_RND_ORI_TE **head);
NUXKERNEL_API void al_rnd_dbl_vise_f_loop(AL_RND_VISE_F **head);
NUXKERNEL_API void al_rnd_dbl_profil_loop(AL_RND_PROFIL **head);
NUXKERNEL_API void al_rnd_dbl_corner_loop(AL_RND_CORNER **head);

/* Re-parameterises the three curves of an original edge onto [a, b]
 * (shared by the chaining of visible edges). */
NUXKERNEL_API void al_rnd_ori_te_chv(AL_RND_ORI_TE *o, double a, double b);

#ifdef __cplusplus
}
#endif

#endif /* NUX_RNDREC_H */
