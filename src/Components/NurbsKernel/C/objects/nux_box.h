/* Min-max boxes of the NURBS kernel.
 *
 * A box is two arrays of dim doubles, `min` and `max`; the dimension is not
 * stored and every operation takes it as an argument. A coordinate whose max
 * lies below its min is empty; freshly built boxes are inverted (min 1,
 * max -1) so they read as empty until they are set. */
#ifndef NUX_BOX_H
#define NUX_BOX_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The typedef nux_mmbox comes with the other records in nux_types.h. */
struct nux_mmbox {
    double *min;
    double *max;
};

struct nux_assembly;

/* Building, freeing, copying. */
NUXKERNEL_API nux_mmbox *nux_bld_mmbox(int dim);
NUXKERNEL_API nux_mmbox *nux_db_mmbox(nux_mmbox **box, int dim);
NUXKERNEL_API void nux_box_copy(const nux_mmbox *A, nux_mmbox *B, int dim);
NUXKERNEL_API void nux_set_box_init(void);
NUXKERNEL_API int nux_box_size(const nux_mmbox *box, int dim);

/* Joining, meeting, moving. */
/* The assembly's 3D box: created when missing, then the join of the boxes
 * of every part's shell (shells without a box are left out; with none the
 * box is left invalid). Nothing for a null assembly or an empty ring. */
NUXKERNEL_API void nux_set_box_assy(struct nux_assembly *assy);
NUXKERNEL_API void nux_box_box_join(const nux_mmbox *A, const nux_mmbox *B,
                                    nux_mmbox *C, int dim);
NUXKERNEL_API void nux_box_V_join(const nux_mmbox *A, const double *P,
                                  nux_mmbox *C, int dim);
NUXKERNEL_API int nux_box_box_meet(const nux_mmbox *A, const nux_mmbox *B,
                                   nux_mmbox *C, int dim);
NUXKERNEL_API void nux_pt_mid_box(const nux_mmbox *box, double *M, int dim);
NUXKERNEL_API int nux_tr_box_trn(nux_mmbox *box, const double *V, int dim);
NUXKERNEL_API int nux_tr_box_scl(nux_mmbox *box, const double *C, double s,
                                 int dim);

/* Tests: 1 true, 0 false. */
NUXKERNEL_API int nux_box_Vin(const double *P, const nux_mmbox *box, int dim);
NUXKERNEL_API int nux_box_Xin(const nux_mmbox *A, const nux_mmbox *B, int dim);
NUXKERNEL_API int nux_box_Xover(const nux_mmbox *A, const nux_mmbox *B,
                                double tol, int dim);
NUXKERNEL_API int nux_box_Xeq(const nux_mmbox *A, const nux_mmbox *B,
                              double tol, int dim);
NUXKERNEL_API int nux_box_pt_eps2(const nux_mmbox *box, const double *P,
                                  double eps2, int dim);
NUXKERNEL_API int nux_q_box_valid(const nux_mmbox *box);
NUXKERNEL_API int nux_q_box_x_pln(const double *P, const double *N,
                                  const nux_mmbox *box, double tol);
NUXKERNEL_API int nux_q_box_line(const nux_mmbox *box, const double *P,
                                 const double *Q, int dim, double tol);

/* Squared distances. */
NUXKERNEL_API double nux_box_Vld2(const nux_mmbox *box, const double *P,
                                  int dim);
NUXKERNEL_API double nux_box_Xld2(const nux_mmbox *A, const nux_mmbox *B,
                                  int dim);
NUXKERNEL_API double nux_box_Xgd2(const nux_mmbox *A, const nux_mmbox *B,
                                  int dim);
NUXKERNEL_API void nux_box_vtx_pt_max(const nux_mmbox *box, const double *P,
                                      double *V, int dim);

/* Checking, comparing, printing, storing. `file` is the opaque stream of the
 * kernel's object files. */
NUXKERNEL_API int nux_box_check(const nux_mmbox *box, int dim);
NUXKERNEL_API int nux_box_compare(const nux_mmbox *A, const nux_mmbox *B,
                                  int dim);
NUXKERNEL_API int nux_box_print(const nux_mmbox *box, int dim);
NUXKERNEL_API int nux_box_write(const nux_mmbox *box, int dim, void *file);
NUXKERNEL_API nux_mmbox *nux_box_read(void *file);

#ifdef __cplusplus
}
#endif

#endif /* NUX_BOX_H */
