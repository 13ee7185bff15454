/* Predicates: the elementary tolerance tests on points, vectors and
 * numbers, questions about points, splines and curves (collinear, closed,
 * same curve, knots, coplanar), and questions about one surface (spans,
 * clamped ends, closed and periodic directions, collapsed edges and poles,
 * knots, planarity, rational weights).
 *
 * Edges of a surface are numbered 0 (v = vmin), 1 (u = umax), 2 (v = vmax)
 * and 3 (u = umin); pole flags hold 1 at the start of a parameter, 2 at its
 * end, 3 at both. C-compatible header. */
#ifndef NUX_QPRED_H
#define NUX_QPRED_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* ---- Points, vectors, numbers ---- */
/* 1 when sum (Q - P)^2 <= x^2 (the bound itself accepted). */
NUXKERNEL_API int nux_q_dist(const double *P, const double *Q, double x, int n);
/* 1 when sum |Q - P| <= x. */
NUXKERNEL_API int nux_q_dist1(const double *P, const double *Q, double x, int n);
/* 1 when sum (Q - P)^2 <= x2 (the tolerance given squared). */
NUXKERNEL_API int nux_q_dist2(const double *P, const double *Q, double x2, int n);
NUXKERNEL_API int nux_q_len(const double *V, double x, int n);
NUXKERNEL_API int nux_q_len1(const double *V, double x, int n);
NUXKERNEL_API int nux_q_len2(const double *V, double x2, int n);
/* 1 when every component is exactly equal. */
NUXKERNEL_API int nux_q_V_same(const double *A, const double *B, int n);
/* 3 A null against B, 2 B null against A, 1 parallel, -1 anti-parallel
 * (cosine within x of +-1), 0 otherwise. */
NUXKERNEL_API int nux_q_V_parallel_tol(const double *A, const double *B, double x, int n);
NUXKERNEL_API int nux_q_V_parallel(const double *A, const double *B, int n);
/* 1 when t lies in [min(a, b) - e, max(a, b) + e]. */
NUXKERNEL_API int nux_q_between(double t, double a, double b, double e);
/* 1 when a and b agree to the given number of digits (NUX_tol_mach10
 * relative for digits <= 0). */
NUXKERNEL_API int nux_q_feq(double a, double b, int digits);
/* 1 when the parallelograms O1 + s U1 + t V1 (s in [0, a1], t in [0, b1])
 * and O2 + s U2 + t V2 come within e of each other. st1 and st2 (two
 * doubles each, may be null) receive the parameters of the deciding
 * points when a distance decided. */
NUXKERNEL_API int nux_q_prl_prl_eps(const double *O1, const double *U1, const double *V1, double a1,
                                    double b1, double *st1, const double *O2, const double *U2,
                                    const double *V2, double a2, double b2, double *st2, double e);

/* ---- Points ---- */
/* 2 the shortest side is within x of the longest (relative); 1 the angle
 * at the middle point is within theta of 180 degrees; 3 the triangle is
 * within x in absolute size; 0 otherwise. */
NUXKERNEL_API int nux_q_collinear(const double *A, const double *B, const double *C, double theta,
                                  double x, int n);
/* 1 with *flag 1 when A and C coincide, 1 with *flag 0 when B lies on the
 * line AC, else 0 (NUX_tol_dist). */
NUXKERNEL_API int nux_q_3pt_colin(const double *A, const double *B, const double *C, int n,
                                  int *flag);
/* 1 when P2 and P3 lie within x of the line (P1, D1), P1 within x of the
 * line (P3, D3), and D1, D3 are parallel either way (or one is null). */
NUXKERNEL_API int nux_q_line_3pt(const double *P1, const double *D1, const double *P2,
                                 const double *P3, const double *D3, double x, int n);
/* 1 when A, B, C are collinear or D lies on their plane (3D). */
NUXKERNEL_API int nux_q_copln_4pt(const double *A, const double *B, const double *C,
                                  const double *D);
NUXKERNEL_API int nux_q_pt_on_pln(const double *P, const double *O, const double *N);
/* 4 convex planar quadrilateral ABCD, 3 one corner collapsed but the rest
 * a triangle, 0 otherwise. */
NUXKERNEL_API int nux_q_convex_4pt(const double *A, const double *B, const double *C,
                                   const double *D);

/* ---- Splines and curves ---- */
NUXKERNEL_API int nux_q_crv_clsd(struct NUX_CURVE *crv);
NUXKERNEL_API int nux_q_bs_clsd(NUX_SPLINE *bs);
/* -1 at the start knot, 1 at the end knot, 0 otherwise, -2 null. */
NUXKERNEL_API int nux_q_bs_endknot(const NUX_SPLINE *bs, double t);
NUXKERNEL_API int nux_q_bs_at_knot(double t, const NUX_SPLINE *bs);
/* 1 same curve and direction, -1 reversed, 0 different (within x, sums of
 * absolute differences; knot spacings within NUX_tol_knot). The answer is
 * also written to *out when given; null splines answer 0 unwritten. */
NUXKERNEL_API int nux_q_bs_same(NUX_SPLINE *a, NUX_SPLINE *b, double x, int *out);
NUXKERNEL_API int nux_q_Bez_eq_end(const NUX_SPLINE *a, const NUX_SPLINE *b, double x, int end_a,
                                   int end_b);
/* dir 1 same direction, otherwise b reversed. */
NUXKERNEL_API int nux_q_Bez_eq_dir(const NUX_SPLINE *a, const NUX_SPLINE *b, double x, int dir);
NUXKERNEL_API int nux_q_bs_rat(const NUX_SPLINE *bs, double x);
NUXKERNEL_API int nux_q_bs_on_pln(const NUX_SPLINE *bs, const double *O, const double *N);
/* 1 coplanar with the unit normal in N, 0 not, -1 collinear, -2 both
 * segments shorter than NUX_tol_dist (3D). */
NUXKERNEL_API int nux_q_ln2_copln(const double *A1, const double *A2, const double *B1,
                                  const double *B2, double *N);
/* Moves the spline's cursor to the next group of nodes with another knot
 * (dir 1 forward, -1 back): 1 moved, 0 ran off the chain (the last node
 * reached is current), -1 for another direction or null. */
NUXKERNEL_API int nux_bs_node_next(NUX_SPLINE *bs, int dir);
/* Curvature deviation measure of k1 against k2 (radius tolerance c,
 * length d) and its code in *code. */
NUXKERNEL_API double nux_q_vda_G2_deviation(double k1, double k2, double c, double d, int flag,
                                            int *code);

/* ---- Surfaces ---- */
NUXKERNEL_API int nux_n_spu_in_srf(const NUX_SURFACE *srf);
NUXKERNEL_API int nux_n_spv_in_srf(const NUX_SURFACE *srf);
NUXKERNEL_API int nux_q_srf_mek_u(const NUX_SURFACE *srf);
NUXKERNEL_API int nux_q_srf_mek_v(const NUX_SURFACE *srf);
NUXKERNEL_API int nux_srf_mek_mult(const NUX_SURFACE *srf, int edge);
/* 1 closed, 0 not, -1 null or not clamped, -2 points close but weights
 * not proportional; x is a squared distance. */
NUXKERNEL_API int nux_q_srf_clsd_u_eps(const NUX_SURFACE *srf, double x);
NUXKERNEL_API int nux_q_srf_clsd_v_eps(const NUX_SURFACE *srf, double x);
NUXKERNEL_API int nux_q_srf_clsd_u(const NUX_SURFACE *srf);
NUXKERNEL_API int nux_q_srf_clsd_v(const NUX_SURFACE *srf);
/* 1 when the form is periodic (2) and neither end is clamped. */
NUXKERNEL_API int nux_q_srf_u_per(const NUX_SURFACE *srf);
NUXKERNEL_API int nux_q_srf_v_per(const NUX_SURFACE *srf);
/* 1 when the edge collapses to a point (pole flags when set, else a full
 * end knot and coincident control points at a box-scaled tolerance). */
NUXKERNEL_API int nux_q_srf_sing(NUX_SURFACE *srf, int edge);
/* 1 when two neighbouring control points along an edge not marked by the
 * pole flags coincide within x. */
NUXKERNEL_API int nux_q_srf_sing_eps(NUX_SURFACE *srf, int edge, double x);
NUXKERNEL_API int nux_q_srf_sing_crnr(NUX_SURFACE *srf, int edge);
/* The singular edge holding (u, v), tested 0 to 3; -1 none or null. */
NUXKERNEL_API int nux_q_srf_sing_uv(NUX_SURFACE *srf, double u, double v);
/* By the pole flags: -1 on edge 0, 2 on edge 1, -2 on edge 2, 1 on edge
 * 3, 0 otherwise. */
NUXKERNEL_API int nux_q_srf_at_pole(NUX_SURFACE *srf, double u, double v);
NUXKERNEL_API int nux_q_srf_at_knotu(double u, NUX_SURFACE *srf);
NUXKERNEL_API int nux_q_srf_at_knotv(double v, NUX_SURFACE *srf);
NUXKERNEL_API int nux_q_srf_uv_act(NUX_SURFACE *srf, double u, double v);
NUXKERNEL_API int nux_q_pln_prll(const NUX_SURFACE *srf);
NUXKERNEL_API int nux_q_srf_on_pln(NUX_SURFACE *srf, double x, const double *O, const double *N);
/* 1 when the surface lies within x of its tangent plane at the domain
 * centre, with that point and unit normal in O and N. */
NUXKERNEL_API int nux_q_srf_plnr(NUX_SURFACE *srf, double x, double *O, double *N);
/* Per direction 2 periodic, 1 closed, 0 neither into *au, *av (either
 * may be null); 1 when either answer is non-zero. */
NUXKERNEL_API int nux_q_srfp(void *obj, double a, double b, int *au, int *av);
NUXKERNEL_API int nux_q_srf_rat(const NUX_SURFACE *srf, double x);

#ifdef __cplusplus
}
#endif

#endif /* NUX_QPRED_H */
