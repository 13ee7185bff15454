/* Measured point sets: the points of a set near a point, a curve or a
 * ray, the principal-axes plane of points, and answers on a small cubic
 * surface fitted to a neighbourhood (a point and its normal, or a point
 * and the direction of an intersection with another set or a plane);
 * curves, surfaces, blends and faces fitted to a cloud. C-compatible
 * header. */
#ifndef NUX_PSET_H
#define NUX_PSET_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CP_LIST;
struct NUX_CURVE;

/* Most points a neighbourhood keeps. */
#define NUX_PSET_NEAR_MAX 100

/* Two point sets whose local surfaces are intersected. */
typedef struct nux_pset_pair {
    struct NUX_CP_LIST *first;
    struct NUX_CP_LIST *second;
} NUX_PSET_PAIR;

/* Neighbourhoods: pointers into the set (nb holds NUX_PSET_NEAR_MAX),
 * nearest first, points at equal distance in set order; the count. */
NUXKERNEL_API int pset_near_pt(struct NUX_CP_LIST *set, const double *Q, double radius, double **nb);
NUXKERNEL_API int pset_near_crv(struct NUX_CP_LIST *set, struct NUX_CURVE *crv, double radius,
                                double **nb);
NUXKERNEL_API int pset_near_ray(struct NUX_CP_LIST *set, const double *Q, const double *D,
                                double radius, double **nb);

/* Bilinear patch over the principal-axes plane of the points (n arrays of
 * len[i] point pointers), u along the largest spread, grown by margin
 * (0.05 when negative) and kept 0.3 of its width beyond a reference
 * point R. 0; 1 when the principal axes cannot be found. */
NUXKERNEL_API int plane_from_points(int n, const int *len, double **const *pts, const double *R,
                                    const double *hint, double margin, NUX_SURFACE **out);
/* Hit of the ray Q + s D on the surface with its unit normal turned along
 * D. 0; 1 when no start converges. */
NUXKERNEL_API int ray_srf_pt_normal(const double *Q, const double *D, NUX_SURFACE *srf, double acc,
                                    double *P, double *N);

NUXKERNEL_API int pset_pt_normal_at_pt(struct NUX_CP_LIST *set, const double *Q, const double *hint,
                                       double radius, double tol, double smooth, double *P,
                                       double *N);
NUXKERNEL_API int pset_pt_normal_at_crv(struct NUX_CP_LIST *set, struct NUX_CURVE *crv,
                                        double radius, double tol, double smooth, double *P,
                                        double *N);
NUXKERNEL_API int pset_pt_normal_at_ray(struct NUX_CP_LIST *set, const double *Q, const double *D,
                                        double radius, double tol, double smooth, double *P,
                                        double *N);
NUXKERNEL_API int pset_pt_dir_at_pt_dir(const NUX_PSET_PAIR *pair, const double *Q, const double *D,
                                        const double *radii, const double *tols,
                                        const double *smooth, double *P, double *dir);
NUXKERNEL_API int pset_pt_dir_in_plane_at_pt_dir(struct NUX_CP_LIST *set, const double *Q,
                                                 const double *N, const double *P0,
                                                 const double *D, double radius, double tol,
                                                 double smooth, double *P, double *dir);

/* Cubic curves on the cloud from a rough curve of one 3D B-spline (or an
 * interpolated point list), through n constraint points with optional
 * directions and normals (parameters cpar on the rough curve, rising).
 * Curves: 0; 1 bad arguments; 2 a missing constraint point; 3 no fit.
 * Point lists: 0; 1 bad arguments or an unmatched constraint; 2 no closed
 * interpolant; 3 no open interpolant; 4 no fit. Edges follow the
 * intersection of the pair's clouds; sections the cloud's plane section
 * (2: fewer than 2 points on it). */
NUXKERNEL_API int pset_crv_from_crv(struct NUX_CP_LIST *set, struct NUX_CURVE *rough, int n,
                                    double **cpts, double **dirs, double **nrms,
                                    const double *cpar, double radius, double tol, double smooth,
                                    double shapew, struct NUX_CURVE **out);
NUXKERNEL_API int pset_crv_from_pts(struct NUX_CP_LIST *set, struct NUX_CP_LIST *list, int closed,
                                    int n, double **cpts, double **dirs, double **nrms,
                                    double radius, double tol, double smooth, double shapew,
                                    struct NUX_CURVE **out);
NUXKERNEL_API int pset_edge_from_crv(const NUX_PSET_PAIR *pair, struct NUX_CURVE *rough, int n,
                                     double **cpts, double **dirs, double **nrms,
                                     const double *cpar, const double *radii, const double *tols,
                                     const double *smooths, double shapew, struct NUX_CURVE **out);
NUXKERNEL_API int pset_edge_from_pts(const NUX_PSET_PAIR *pair, struct NUX_CP_LIST *list,
                                     int closed, int n, double **cpts, double **dirs,
                                     double **nrms, const double *radii, const double *tols,
                                     const double *smooths, double shapew, struct NUX_CURVE **out);
NUXKERNEL_API int pset_crv_in_plane_from_crv(struct NUX_CP_LIST *set, const double *Q,
                                             const double *N, struct NUX_CURVE *rough,
                                             double radius, double tol, double smooth,
                                             double shapew, struct NUX_CURVE **out);

/* ---- Regions and surfaces of point sets ---- */

/* Region of kind |k|: 0 everything; 1 below the plane (O, unit V); 2 the
 * slab of half-width r about it; 3 the box from O to V; 4 the ball about
 * O of radius V[0]; 5 the cylinder of radius r about the line (O, unit
 * V); 6 the cylinder of radius r about the segment O V. A negative kind
 * selects the complement. */
typedef struct nux_pset_region {
    double O[3];
    double V[3];
    double r;
} NUX_PSET_REGION;

/* Four boundary curves in loop order (each turned into one B-spline). */
typedef struct nux_pset_4crvs {
    struct NUX_CURVE *c[4];
} NUX_PSET_4CRVS;

/* 0, or 1 for a missing region with a kind other than 0, a kind beyond 6
 * or a segment cylinder shorter than NUX_tol_dist (*inside is 1 then). */
NUXKERNEL_API int pset_region_test(const NUX_PSET_REGION *reg, const double *P, int kind,
                                   int *inside);
/* The set's points in the region, as a pointer array of capacity *cap
 * (a multiple of 100, or the count for kind 0) from nux_al_mem; 0, or 1
 * for a region error (nothing returned). */
NUXKERNEL_API int pset_select(struct NUX_CP_LIST *set, int kind, const NUX_PSET_REGION *reg,
                              int *count, int *cap, double ***sel);
/* Foot of P on srf: from *uv with use_start, else by the tree search
 * (the tree kept in *tree for the next points). 1 found (uv, F, N set). */
NUXKERNEL_API int pset_foot_on_srf(NUX_SURFACE *srf, double *uv, const double *P, double *F,
                                   double *N, int use_start, void **tree);
/* 1 when point i of pts is hidden from its foot F by another point within
 * the cone of cosine c about F -> P_i. */
NUXKERNEL_API int pset_shadowed(const double *F, double **pts, int count, int i, double c);
/* Region points that have a foot on srf and are not shadowed (cosine c):
 * pointers to them and their (u, v) pairs (2 doubles each), both of
 * capacity *cap from nux_al_mem. 0, or 1 for a missing set, surface or
 * points. */
NUXKERNEL_API int pset_select_on_srf(struct NUX_CP_LIST *set, int kind, const NUX_PSET_REGION *reg,
                                     NUX_SURFACE *srf, double c, int *count, int *cap,
                                     double ***pts, double **uv);
/* 0; 1 bad region; 2 no fit. */
NUXKERNEL_API int pset_srf_cub_from_sub_set(struct NUX_CP_LIST *set, int kind,
                                            const NUX_PSET_REGION *reg, double tol, double smooth,
                                            double shapew, NUX_SURFACE *base, NUX_SURFACE **out);
/* 0; 1 opposite curves not made compatible; 2 no boundary surface; 3 no
 * point selection; 4 no fit. */
NUXKERNEL_API int pset_srf_from_4crvs(struct NUX_CP_LIST *set, int kind,
                                      const NUX_PSET_REGION *reg, const NUX_PSET_4CRVS *crvs,
                                      double tol, double smooth, double shapew, NUX_SURFACE **out);
/* n boundary points around the region, split into four sides at the
 * corner indices. 0; 1 bad arguments; 2 a point not put on the cloud; 3 a
 * side curve not fitted; 4 no surface. */
NUXKERNEL_API int pset_srf_from_bpts(struct NUX_CP_LIST *set, int kind, const NUX_PSET_REGION *reg,
                                     int n, double **bpts, const int *corner, double radius,
                                     double tol, double smooth, double shapew, NUX_SURFACE **out);

/* ---- Blend surfaces between two trimmed edges ---- */

struct nux_tedge;

/* Point, unit direction and face normal at the start (end 0) or end of
 * the fitted edge spline: the direction is the unit of cos(angle) (N x T)
 * + sin(angle) T. 0, or 1 when it vanishes or the edge has no face. */
NUXKERNEL_API int pset_blend_end_frame(int end, struct nux_tedge *te, NUX_SPLINE *bs, int first,
                                       double angle, double *P, double *dir, double *N);
/* Samples of the face along the edge with its normals and, with offsets,
 * band rows marched into the face (4 rows below 500 samples, 3 below
 * 1000, 2 below 2000, else 1). Arrays from nux_al_pdps, the caller's. 0;
 * 1 a direction vanishes or the edge has no face; 2 no tangent-plane step. */
NUXKERNEL_API int pset_blend_edge_samples(const double *angles, struct nux_tedge *te,
                                          double density, const double *offsets, int *count,
                                          double ***pts, double ***nrm, int *nband, double ***band);
/* Blend between the pair's edges following the region's points. 0; 1 bad
 * arguments or region error; 2 no compatible edge pair; 3 no end frame; 4
 * no cross curve; 5 no Coons surface; 7 no edge samples; 8 no fitted
 * face; 9 not exactly one face. */
NUXKERNEL_API int pset_srf_blend_betw_te_pair(struct NUX_CP_LIST *set, int kind,
                                              const NUX_PSET_REGION *reg, struct nux_tedge **pair,
                                              const double *angles, double tol, double smooth,
                                              double shapew, NUX_SURFACE **out);

/* ---- Faces fitted to point sets within boundary loops ---- */

struct nux_face;

/* Plane of the loops' members (curves or trimmed edges): 0; 1 a member is
 * neither; 2 no plane. */
NUXKERNEL_API int pset_loops_plane(const int *sizes, int n, void **const *loops,
                                   NUX_SURFACE **plane);
/* The base trimmed by the loops; map[l]: the 1-based boundary of loop l,
 * negative when the loop runs against it. 0, or 1 to 8 for the step that
 * failed (3 a split failed, 4 none succeeded, 5 no trimming edge, 6 no
 * face matches, 7 a loop's edge is not the face's, 8 no direction). */
NUXKERNEL_API int pset_trim_by_loops(NUX_SURFACE *base, int n, const int *sizes,
                                     void **const *loops, int *map, struct nux_face **face);
/* The face's trimming edge nearest the middle of the loop curve: 0; 1 no
 * closest point; 2 no edge. */
NUXKERNEL_API int pset_loop_te(void *crv, struct nux_face *face, struct nux_tedge **te);
/* 1 when the loop (first, second curve) runs against te's pedge. */
NUXKERNEL_API int pset_loop_reversed(void *second, void *first, int *err, struct nux_tedge *te);
/* Keeps the first face of the ring with n boundaries whose (u, v) is not
 * active, deleting the others; 0, or 2 when none (all deleted). */
NUXKERNEL_API int pset_pick_face(int n, double u, double v, struct nux_face **ring);
/* flag 1 when the foot F lies within the margin (sign +1: the positive
 * margins, -1: the negative ones) of a trimming edge of the face. */
NUXKERNEL_API int pset_near_te(const double *F, int sign, struct nux_face *face,
                               const double *const *margins, const int *map, int nloop,
                               int *flag);
/* Points of the region whose foot on base lies in the face, widened and
 * narrowed by the loops' margins; array from nux_al_mem. 0; 1 region
 * error; 3 bad arguments. */
NUXKERNEL_API int pset_face_points(struct NUX_CP_LIST *set, int kind, const NUX_PSET_REGION *reg,
                                   NUX_SURFACE *base, struct nux_face *face,
                                   const double *const *margins, const int *map, int nloop,
                                   int *count, int *cap, double ***pts);
/* Face trimmed by the loops and fitted to them and the face's points. 0;
 * 1 bad arguments; 2 no base plane; 3 the loops cannot trim the base; 4
 * point selection failed; 5 no fitted face; 6 none matches the loops. */
NUXKERNEL_API int pset_face_from_bndry(struct NUX_CP_LIST *set, int kind,
                                       const NUX_PSET_REGION *reg, int n, const int *sizes,
                                       void **const *loops, const double *const *margins,
                                       const double *firsts, const double *lasts, double ptval,
                                       int k, double **xpts, double **xnrm, double psmooth,
                                       double shapew, NUX_SURFACE *base, NUX_SURFACE *base2,
                                       int *flags, struct nux_face **out);
/* Surface over curves (or trimmed edges) through one shape point. 0; 1 bad
 * arguments; 2 a member is neither a curve nor a trimmed edge; 3 no base
 * plane; 4 no fit; 5 not exactly one face. */
NUXKERNEL_API int pset_psrf_from_crvs_pt(int n, void **crvs, const double *pt, const double *hint,
                                         double ctol, double shapew, NUX_SURFACE **out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PSET_H */
