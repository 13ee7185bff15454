/* Services of kernel subsystems that are not built yet.
 *
 * Each function here answers with the failure value its service defines
 * (null, 0 or -1 as noted) until the subsystem that owns it lands; it then
 * moves to its own file and leaves this one. C-compatible header. */
#ifndef NUX_PENDING_H
#define NUX_PENDING_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
/* Landed services that callers still reach through this header. */
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"
#include "NurbsKernel/C/surfaces/nux_srfbox.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfprc.h"
#include "NurbsKernel/C/surfaces/nux_srfprcoff.h"
#include "NurbsKernel/C/surfaces/nux_srfsub.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/ssxana/nux_ssxsing.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/nearest/nux_rmapull.h"
#include "NurbsKernel/C/shells/nux_shribs.h"
#include "NurbsKernel/C/topomap/nux_crvpair.h"
#include "NurbsKernel/C/topomap/nux_isoface.h"
#include "NurbsKernel/C/topomap/nux_tedit.h"
#include "NurbsKernel/C/topology/nux_topnav.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/intersect/nux_csxnbr.h"
#include "NurbsKernel/C/intersect/nux_sp2.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tespre.h"
#include "NurbsKernel/C/topology/nux_tefxpred.h"
#include "NurbsKernel/C/faceops/nux_tefxd.h"
#include "NurbsKernel/C/faceops/nux_fsplit.h"
#include "NurbsKernel/C/faceops/nux_fsplitc.h"
#include "NurbsKernel/C/faceops/nux_ffint.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/ssx/nux_ssxdrv.h"
#include "NurbsKernel/C/ssx/nux_ssxintf.h"
#include "NurbsKernel/C/ssxana/nux_ssxovlseg.h"

#ifdef __cplusplus
extern "C" {
#endif




/* Surface/surface intersection: frees the point segments, curve segments
 * and reference points of a header (not the header). Defined with the
 * surface/surface working records (ssx/nux_ssxrec.h). */
NUXKERNEL_API void nux_db_Hsegs_contents(NUX_XSS_HEADER *header);
/* Crossing of a curve with a face's boundaries: its parameter and the kind
 * of the piece that starts there, in a circular list in parameter order. */
typedef struct nux_crv_xing {
    double t;
    struct nux_crv_xing *next;
    int kind; /* the piece from here: 0 inside, 1 on a boundary edge, 2 outside */
} NUX_CRV_XING;
/* Crossings of the curve with the face's boundaries. Pending: null,
 * *status 1. */
NUXKERNEL_API NUX_CRV_XING *nux_crv_x_bnds(struct nux_face *face, struct NUX_CURVE *crv, double tol,
                                           int *status);


/* Small surface service of the copy subsystem, built in full: copies
 * count control points of len doubles from the run of nodes at from onto
 * the run at to, stepping by unext (along_u nonzero) or vnext; nothing
 * when either node is null. */
NUXKERNEL_API void nux_srf_node_copy_Pws(NUX_SNODE *from, NUX_SNODE *to, int along_u, int count,
                                         int len);







/* Services that the second procedural interface reaches in the topology,
 * booleans and curve/surface intersection subsystems. nux_sh_face: a shell
 * holding the face, oriented outwards (pending: null, the face stays the
 * caller's). */
NUXKERNEL_API struct nux_shell *nux_sh_face(struct nux_face *face);
/* Shell booleans (a union, intersection, a minus b) at the fitting tolerance
 * tol: the result shell, or null with *err unchanged when the shells do not
 * intersect, null with *err set on failure. Pending: null with *err
 * unchanged for a null operand or boxes apart by more than twice the
 * distance tolerance (they cannot intersect), otherwise null with *err 1;
 * the operands are left as they are. nux_part_sh: a part holding a ring of
 * shells (pending: null). */
NUXKERNEL_API struct nux_shell *nux_sh_union(struct nux_shell *a, struct nux_shell *b, double tol, int *err);
NUXKERNEL_API struct nux_shell *nux_sh_intsect(struct nux_shell *a, struct nux_shell *b, double tol, int *err);
NUXKERNEL_API struct nux_shell *nux_sh_diff(struct nux_shell *a, struct nux_shell *b, double tol, int *err);
NUXKERNEL_API struct nux_part *nux_part_sh(struct nux_shell *shell);
/* Topology and booleans: splits a face of a ring along a 3D curve (and its
 * parameter-space curve or null), adding the new faces to the ring
 * (pending: -2, *err 1, nothing split). */
NUXKERNEL_API int nux_f_split(struct nux_face *face, void *crv, void *pcrv, double tol, int mode,
                              int *added, struct nux_face **made, int *err);

/* Blend engines: fillets between surfaces (pending until they land). */
/* A rolling-ball fillet: its surface (null when only the rails were asked
 * for) and its rails in the (u, v) of each surface; a linear list. */
typedef struct nux_rbf {
    struct nux_rbf *next;
    NUX_SURFACE *srf;
    NUX_SPLINE *railA;
    NUX_SPLINE *railB;
} NUX_RBF;
/* Rolling-ball fillets of radius r (railsOnly: no surfaces). Pending:
 * null, *err 1. nux_db_rbf_l frees a list with what it holds (built). */
NUXKERNEL_API NUX_RBF *as_rbf_srf_srf(NUX_SURFACE *a, NUX_SURFACE *b, double r, double tol, double e, double tol2,
                                      int railsOnly, int *err);
NUXKERNEL_API void nux_db_rbf_l(NUX_RBF **list);
/* Fillet segment of the offset method and the record the engines share. */
typedef struct nux_fil_seg {
    struct nux_fil_seg *next;
    NUX_SPLINE *railA;
    NUX_SPLINE *railB;
    NUX_SURFACE *srf;
} NUX_FIL_SEG;
typedef struct nux_fil_rec {
    NUX_SURFACE *a, *b;
    NUX_SURFACE *offA, *offB;
    double dtol, tol;
    NUX_FIL_SEG *segs;
} NUX_FIL_REC;
/* 1 when a rolling ball of the offsets' samples (nu x nv) refuses the
 * pair. Pending: -1 (not checked). */
NUXKERNEL_API int nux_rbf_srf_srf_chk(NUX_SURFACE *offA, NUX_SURFACE *offB, int nu, int nv);
/* Offset-method engines filling rec->segs; 0 success. Pending: 1, no
 * segments. nux_db_fil_segs frees a segment list (built). */
NUXKERNEL_API int nux_fil_srf_srf(NUX_FIL_REC *rec, int mode, double e, int flag);
NUXKERNEL_API int nux_xoo_segs(NUX_FIL_REC *rec);
NUXKERNEL_API int nux_fil_fit_rails(NUX_FIL_REC *rec, double e, int flag);
NUXKERNEL_API void nux_db_fil_segs(NUX_FIL_SEG **list);

/* Round engine: its records and the services the procedural layer calls
 * (pending until the engine lands). */
typedef struct al_rnd_profil {
    struct al_rnd_profil *next;
    struct al_rnd_profil *prev;
    double t;          /* parameter on the visual edge's curve */
    NUX_SPLINE *crv;   /* cross-section, owned */
} AL_RND_PROFIL;
typedef struct al_rnd_profil_h {
    int n;
    AL_RND_PROFIL *profil0; /* ring */
} AL_RND_PROFIL_H;
/* Link of a visual edge's ring of trimming edges of the shell. */
typedef struct al_rnd_te {
    struct al_rnd_te *next;
    struct al_rnd_te *prev;
    NUX_TEDGE *te;
} AL_RND_TE;
typedef struct al_rnd_ve {
    struct al_rnd_ve *next;
    struct al_rnd_ve *prev;
    int status;         /* 0 or less: no usable curve */
    NUX_SPLINE *crv;    /* owned */
    AL_RND_TE *te0;     /* ring, links owned */
    AL_RND_PROFIL_H *ph; /* owned, or null */
    NUX_SURFACE *fillet; /* owned, or null */
} AL_RND_VE;
typedef struct al_rnd_corner {
    struct al_rnd_corner *next;
    struct al_rnd_corner *prev;
    NUX_SURFACE *srf;   /* owned, or null */
} AL_RND_CORNER;
typedef struct al_rnd_h {
    struct nux_shell *shell; /* not owned */
    int nve;
    AL_RND_VE *ve0;      /* ring */
    double tol;
    double val;
    AL_RND_CORNER *corner0; /* ring */
} AL_RND_H;
/* Records are single calloc blocks. al_rnd_bld_rnd_h: a header with no
 * visual edges (built). al_rnd_db_rnd_h: frees it with its visual edges,
 * their profiles and fillets, and its corners, and clears *h; not the
 * shell (built). al_rnd_dbl_profil: frees one profile (built). */
NUXKERNEL_API AL_RND_H *al_rnd_bld_rnd_h(struct nux_shell *shell, double tol, double val);
NUXKERNEL_API void al_rnd_db_rnd_h(AL_RND_H **h);
NUXKERNEL_API void al_rnd_dbl_profil(AL_RND_PROFIL **p);
/* Finds the visual edges of the header's shell. Pending: -1, none found. */
NUXKERNEL_API int al_rnd_init_ve(AL_RND_H *h);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PENDING_H */
