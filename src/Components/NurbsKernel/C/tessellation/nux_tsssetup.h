/* Tessellation setup: what the face tessellator produces and when it stops
 * subdividing, its setters, and the setup text file. C-compatible header. */
#ifndef NUX_TSSSETUP_H
#define NUX_TSSSETUP_H

#include <stdio.h>

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Grid evaluator: writes S(u[i], v[j]) to grid[i][j]; 0 when every point
 * was written, -1 when it declines (the caller evaluates point by point). */
typedef int (*nux_tss_grid_eval_fn)(int nu, const double *u, int nv, const double *v, void *srf,
                                    double ***grid);

typedef struct nux_tss_setup {
    int output_type; /* 0 triangles, else the subdivided polygons */
    int imesh_type;  /* 1 isoparametric grid, 0 equilateral triangles */
    int num_equi_tri;
    double len_equi_edge;
    int utype;
    int unum;
    double udist;
    int vtype;
    int vnum;
    double vdist;
    int use_ftol;
    double ftol;
    int use_chord_height_ratio;
    double chord_height_ratio;
    int use_min_edge_length;
    double min_edge_length;
    int use_max_edge_length;
    double max_edge_length; /* the square of the longest edge */
    int use_max_num_poly;
    int max_num_poly;
    int use_max_subd_level;
    int max_subd_level;
    int use_min_screen_size;
    double dx;
    double dy;
    void *trans_ws_to_screen;
    int use_max_uv_size;
    double max_u_size;
    double max_v_size;
    int use_min_uv_size;
    double min_u_size;
    double min_v_size;
    int use_norm_dev;
    double norm_dev_cos;
    int use_triangle_edge_swapping;
    int use_grid_evaluator;
    nux_tss_grid_eval_fn grid_eval;
    int use_fsrf_edge_as_crv;
    int ttype;
    int tnum;
    double tdist;
    int use_fsrf_edge_ftol;
    double fsrf_edge_ftol;
    int use_trim_edge_smooth;
    double trim_edge_smooth;
    int use_nurbs_edge_smooth;
    double nurbs_edge_smooth;
    int use_nuxpp;
    int num_forced_u_isos;
    double *u_isos;
    int num_forced_v_isos;
    double *v_isos;
    void *screen_check;
    void *vertexCallBack;
    void *pInst;
    /* Non-zero: a side collapsed at a pole stays in the polygons. A cover
     * of the parameter domain needs it: contracted away, it takes along the
     * polygons it closed. */
    int keep_pole_sides;
} NUX_TSS_SETUP;

NUXKERNEL_API NUX_TSS_SETUP *nux_tss_fetch_setup(void);
NUXKERNEL_API void nux_tss_return_setup(NUX_TSS_SETUP **setup);

NUXKERNEL_API int nux_tss_setup_output_type(NUX_TSS_SETUP *setup, int type);
NUXKERNEL_API void nux_tss_setup_ini_mesh_equil(NUX_TSS_SETUP *setup, int num, double len);
NUXKERNEL_API void nux_tss_setup_ini_mesh_isoparam(NUX_TSS_SETUP *setup, int utype, int unum, double udist,
                                                   int vtype, int vnum, double vdist);
NUXKERNEL_API void nux_tss_setup_subd_crit_grid_eval_iso(NUX_TSS_SETUP *setup);
NUXKERNEL_API void nux_tss_setup_subd_crit_grid_eval_iso_u(NUX_TSS_SETUP *setup);
NUXKERNEL_API void nux_tss_setup_subd_crit_grid_eval_iso_v(NUX_TSS_SETUP *setup);
NUXKERNEL_API void nux_tss_setup_subd_crit_grid_eval_fdiff(NUX_TSS_SETUP *setup);
NUXKERNEL_API void nux_tss_setup_subd_crit_grid_eval(NUX_TSS_SETUP *setup, nux_tss_grid_eval_fn fn);
NUXKERNEL_API int nux_tss_setup_subd_crit_use_nuxpp(NUX_TSS_SETUP *setup, int value);
NUXKERNEL_API void nux_tss_setup_subd_crit_ftol(NUX_TSS_SETUP *setup, double tol);
/* Face tolerance rtol times the object's size, damped for long thin
 * control nets; nothing changes for an object smaller than NUX_tol_dist. */
NUXKERNEL_API void nux_tss_setup_subd_crit_rtol(NUX_TSS_SETUP *setup, void *obj, double rtol);
NUXKERNEL_API void nux_tss_setup_subd_crit_norm_dev(NUX_TSS_SETUP *setup, double angle);
NUXKERNEL_API void nux_tss_setup_subd_crit_chord_height_ratio(NUX_TSS_SETUP *setup, double r);
/* w is clamped to [0, 1]; the stored factor runs from 0.5 (w 0) to 0.01. */
NUXKERNEL_API void nux_tss_setup_subd_crit_nurbs_edge_smooth(NUX_TSS_SETUP *setup, double w);
NUXKERNEL_API void nux_tss_setup_subd_crit_trim_edge_smooth(NUX_TSS_SETUP *setup, double w);
NUXKERNEL_API void nux_tss_setup_subd_crit_min_edge_length(NUX_TSS_SETUP *setup, double len);
NUXKERNEL_API void nux_tss_setup_subd_crit_max_edge_length(NUX_TSS_SETUP *setup, double len);
NUXKERNEL_API void nux_tss_setup_subd_crit_max_num_poly(NUX_TSS_SETUP *setup, int n);
NUXKERNEL_API void nux_tss_setup_subd_crit_max_subd_level(NUX_TSS_SETUP *setup, int n);
NUXKERNEL_API void nux_tss_setup_subd_crit_min_screen_size(NUX_TSS_SETUP *setup, double dx, double dy,
                                                           void *trans);
NUXKERNEL_API void nux_tss_setup_subd_crit_max_uv_size(NUX_TSS_SETUP *setup, double du, double dv);
NUXKERNEL_API void nux_tss_setup_subd_crit_min_uv_size(NUX_TSS_SETUP *setup, double du, double dv);
NUXKERNEL_API void nux_tss_setup_triangle_edge_swapping(NUX_TSS_SETUP *setup);
NUXKERNEL_API void nux_tss_setup_zero_flags(NUX_TSS_SETUP *setup);
NUXKERNEL_API void nux_tss_setup_subd_crit_fsrf_edge_as_crv(NUX_TSS_SETUP *setup, int ttype, int tnum,
                                                            double tdist, int use_ftol, double ftol,
                                                            int smooth, double w);
/* Adds forced isoparameters (isoparametric setups only): the first call
 * copies them, later ones merge values not within NUX_tol_knot of the
 * held ones and sort. */
NUXKERNEL_API void nux_tss_setup_forced_u_isos(NUX_TSS_SETUP *setup, int n, const double *values);
NUXKERNEL_API void nux_tss_setup_forced_v_isos(NUX_TSS_SETUP *setup, int n, const double *values);

/* Setup file on an open text stream. Writing: -1 for a null argument,
 * else 0. Reading: 0, or -1 after the first failing line, with a message
 * on the standard error stream and the setup unchanged. */
NUXKERNEL_API int nux_tss_write_setup(FILE *file, const NUX_TSS_SETUP *setup);
NUXKERNEL_API int nux_tss_read_setup(FILE *file, NUX_TSS_SETUP *setup);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TSSSETUP_H */
