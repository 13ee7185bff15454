/* Planar polygons of 2D or 3D points (the aa_ family): the polygon record
 * with its centroid, normal, radius and thickness, flattening, bounding
 * disks, point classification against the polygon, and the segment tests
 * the polygon intersections build on. Vertices run counterclockwise about
 * the normal (in 2D the interior lies left of each edge).
 * C-compatible header. */
#ifndef NUX_AAPGN_H
#define NUX_AAPGN_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Edge i runs from vertex i to vertex (i + 1) mod count. */
typedef struct aa_pgn {
    int dim;   /* 2 or 3 */
    int count;
    double **verts;
    double centroid[3];
    double normal[3]; /* unit; zero for 2D */
    double radius;    /* largest vertex distance from the centroid */
    double thickness; /* largest vertex distance from the mid plane */
} aa_pgn;

/* A record with dim and count; with alloc its own vertex storage. The
 * derived fields are not set. */
NUXKERNEL_API aa_pgn *aa_pgn_bld(int count, int dim, int alloc);
/* Frees the record (and its vertex storage when owned); clears *pgn. */
NUXKERNEL_API void aa_db_pgon(aa_pgn **pgn, int owned);
/* Wraps the caller's vertex pointers (borrowed) and sets the derived
 * fields; status is aa_pgn_set_fields'. */
NUXKERNEL_API aa_pgn *aa_pgn_from_varray(double **verts, int count, int dim, int *status);
/* A copy with its own vertex storage. */
NUXKERNEL_API aa_pgn *aa_pgn_copy(const aa_pgn *pgn);
/* Centroid, normal, radius and thickness; the normal's result. */
NUXKERNEL_API int aa_pgn_set_fields(aa_pgn *pgn);
/* -1 no vertices, 0, or 1 when the boundary is degenerate and the plain
 * vertex average was used. */
NUXKERNEL_API int aa_pgn_set_centroid(aa_pgn *pgn);
/* 0, or -1 when the normal could not be normalised (2D: zero normal, 0). */
NUXKERNEL_API int aa_pgn_set_normal(aa_pgn *pgn);
NUXKERNEL_API double aa_pgn_radius(aa_pgn *pgn);
NUXKERNEL_API double aa_pgn_max_dist(aa_pgn *pgn);
/* Projects the vertices onto the mid plane: 0, -1 below 3 vertices. */
NUXKERNEL_API int aa_pgn_make_planar(aa_pgn *pgn);

/* 1 when the bounding disks may overlap (within x). */
NUXKERNEL_API int aa_q_disk_over(const double *cA, const double *nA, double rA, const double *cB,
                                 const double *nB, double rB, double x, int dim);
NUXKERNEL_API int aa_pgn_q_disks_over(const aa_pgn *P, const aa_pgn *Q, double x);

/* P = s A + t B: 0, -1 A degenerate, -2 B degenerate, -3 A and B parallel,
 * -4 P not in their plane. */
NUXKERNEL_API int aa_pln_basis_rep(const double *P, const double *A, const double *B, double *s,
                                   double *t, int dim);
/* Whether the vector P lies in the triangle spanned by A and B: 1 inside
 * (code -1 interior, 0 on edge A with param s, 2 on edge B with param
 * 1 - t, 1 on the third edge with param t); -1 a degenerate triangle with
 * P on its longer side (code 3); 0 outside. */
NUXKERNEL_API int aa_q_V_in_tri(const double *A, const double *B, const double *P, int *code,
                                double *param, int dim);
/* Signed distance of point from the line AB in the plane with the normal,
 * positive towards normal x (B - A); flag -1 degenerate line, 1 the foot
 * outside the segment, 0 on it; param the foot's parameter. */
NUXKERNEL_API double aa_sd_pt_ln_in_pln(const double *point, const double *normal, const double *A,
                                        const double *B, int *flag, double *param, int dim);

/* 2 inside clear of the boundary, 1 inside within x of an edge, 0 on the
 * boundary, -1 outside within x, -2 outside; index and param name the
 * edge (or a vertex with param 0). */
NUXKERNEL_API int aa_pgn_planar_classify_pt(const aa_pgn *pgn, const double *point, int *index,
                                            double *param, double x);
/* 1 when the point lies on the polygon (face or boundary) within x. */
NUXKERNEL_API int aa_pgn_q_pt_on(const aa_pgn *pgn, const double *point, double x);
/* 1 when the point lies within x of a vertex (param 0) or an edge. */
NUXKERNEL_API int aa_pgn_q_pt_on_bnd(const aa_pgn *pgn, const double *point, int *edge,
                                     double *param, double x);

/* ---- Segments ----
 * Point against segment AB: 1 foot inside and within tol, 2 beyond an end
 * and that end within tol (t 0 or 1), -1 degenerate segment within tol,
 * 0 otherwise. */
NUXKERNEL_API int aa_pt_on_seg(const double *point, const double *A, const double *B, double *t,
                               double *dist, double tol, int dim);
/* Segment A0A1 against B0B1: 0 no contact, 1 interiors cross, 2 A's end on
 * B, 3 A's start on B or an end of B on A, 4 ends meet, 5 overlap (s1, s2
 * on A, t1, t2 on B), -1 A degenerate on B, -2 B degenerate on A, -3 both
 * degenerate and coincident. Outputs start at 0. */
NUXKERNEL_API int aa_x_seg_seg(const double *A0, const double *A1, const double *B0,
                               const double *B1, double *s1, double *s2, double *t1, double *t2,
                               double *d1, double *d2, double tol, int dim);
/* The crossing half (-4 for parallel segments) and the parallel half. */
NUXKERNEL_API int aa_x_seg_seg_cross(const double *A0, const double *A1, const double *B0,
                                     const double *B1, double *s1, double *s2, double *t1,
                                     double *t2, double *d1, double *d2, double tol, int dim);
NUXKERNEL_API int aa_x_seg_seg_parallel(const double *A0, const double *A1, const double *B0,
                                        const double *B1, double *s1, double *s2, double *t1,
                                        double *t2, double *d1, double *d2, double tol, int dim);

/* ---- Polygons against segments and polygons ---- */

/* One boundary record of polygon P against polygon Q, in a ring. */
typedef struct aa_sAxpB {
    struct aa_sAxpB *next;
    struct aa_sAxpB *prev;
    int edge;   /* P's edge */
    double s;   /* along P's edge */
    int qedge;  /* Q's edge, or -1 inside Q's face */
    double qs;  /* along Q's edge (0 inside) */
    double point[3];
    double dist; /* from Q's boundary, or from Q's plane inside */
    int dim;
} aa_sAxpB;

/* 1 when segment AB can meet the polygon's bounding cylinder. */
NUXKERNEL_API int aa_pgn_q_seg_x_disk(const aa_pgn *pgn, const double *A, const double *B, double x);
/* Crossings of AB with the polygon's edges (t on the edge, s on AB): 0, 1
 * or 2; -1 a degenerate contact (reported in the first slot). */
NUXKERNEL_API int aa_pgn_bnd_x_seg(const aa_pgn *pgn, const double *A, const double *B, double *t1,
                                   int *edge1, double *s1, double *t2, int *edge2, double *s2,
                                   double x);
/* Segment AB through the face: 1 (s on AB; edge and t when the crossing is
 * on the boundary, else edge -1), 0 not, -1 undecidable (2D, in or
 * touching the plane), -2 ambiguous (general routine) or not a triangle
 * (triangle routine). */
NUXKERNEL_API int aa_pgn_tri_x_seg_thru(const aa_pgn *pgn, const double *A, const double *B,
                                        double *s, int *edge, double *t);
NUXKERNEL_API int aa_pgn_planar_x_seg_thru(const aa_pgn *pgn, const double *A, const double *B,
                                           double *s, int *edge, double *t);
NUXKERNEL_API int aa_pgn_x_seg_thru(const aa_pgn *pgn, const double *A, const double *B, double *s,
                                    int *edge, double *t);
/* The same for ends strictly on opposite sides of the plane (else -1). */
NUXKERNEL_API int aa_pgn_x_seg_thru_prj(const aa_pgn *pgn, const double *A, const double *B,
                                        double *s, int *edge, double *t);
/* Passages of P's boundary through Q's face (0, 1, 2), ordered by P's
 * edge: P edge, its parameter, Q edge (-1 inside) and parameter; -1 2D or
 * undecidable, -2 a conflicting passage at a shared vertex. */
NUXKERNEL_API int aa_pgn_bnd_x_pgn_thru(const aa_pgn *P, const aa_pgn *Q, int *pe1, double *ps1,
                                        int *qe1, double *qs1, int *pe2, double *ps2, int *qe2,
                                        double *qs2);
/* The segment X1X2 in which two 3D faces meet, with the P and Q edges of
 * its ends (-1 inside): 0 apart, 1 one point, 2 a segment, 3 and 4 the
 * passages did not pair up; negative from the passages. */
NUXKERNEL_API int aa_pgn_x_pgn_thru(const aa_pgn *P, const aa_pgn *Q, double *X1, int *p1, int *q1,
                                    double *X2, int *p2, int *q2);
/* Extreme contacts of edges and vertices: 1 or 2 points, 3 more. */
NUXKERNEL_API int aa_pgn_x_pgn_extreme(const aa_pgn *P, const aa_pgn *Q, double *X1, int *p1,
                                       int *q1, double *X2, int *p2, int *q2);
/* Boundary records: a new record linked to itself; free one (clears the
 * pointer); merge into a ring (1 appended, 0 merged or null input; a merged
 * record is freed); all records of P against Q (1 when any was made). */
NUXKERNEL_API aa_sAxpB *aa_bld_sAxpB(int edge, double s, int qedge, double qs, const double *point,
                                     double dist, int dim);
NUXKERNEL_API void aa_db_sAxpB(aa_sAxpB **rec);
NUXKERNEL_API int aa_pgn_mrg_sAxpB(aa_sAxpB *rec, aa_sAxpB **ring, int n, double x);
NUXKERNEL_API int aa_pgn_sAxpB(const aa_pgn *P, const aa_pgn *Q, aa_sAxpB **ring, double x);
/* P against Q: -1 bad input, 0 apart, 1 one meeting point, 2 a meeting
 * segment, 3 boundary rings were made. */
NUXKERNEL_API int aa_pgn_x_pgn(const aa_pgn *P, const aa_pgn *Q, double *X1, int *p1, int *q1,
                               double *X2, int *p2, int *q2, aa_sAxpB **ringP, aa_sAxpB **ringQ,
                               double x);

#ifdef __cplusplus
}
#endif

#endif /* NUX_AAPGN_H */
