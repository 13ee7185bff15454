// Evaluation context of the tessellator and its callback wrappers.
#include "NurbsKernel/C/tessellation/nux_tsseval.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"

extern "C" {

// Gives 0 even when no surface was found; callers must test obp->srf themselves, as
// nux_tss_face_srf_cb does.
int nux_tss_obp_init(void *obj, NUX_TSS_OBP *obp)
{
    obp->obj = obj;
    nux_tss_get_srf_face(obj, &obp->face, &obp->srf);
    if (obp->srf)
        static_cast<NUX_SURFACE *>(obp->srf)->node = nullptr;
    return 0;
}

// The context only borrows its pointers, so there is nothing to release.
int nux_tss_obp_cleanup(NUX_TSS_OBP *) { return 0; }

int nux_tss_eval2_0(double u, double v, NUX_TSS_OBP *obp, double *P) { return nux_eval2_0(u, v, obp->obj, P); }

// A callback replaces the surface entirely: it gets u and v unchanged and its return value is
// passed on, negative for failure.
int nux_tss_eval2_0_srf_cb(double u, double v, NUX_TSS_OBP *obp, double *P, nux_tss_point_cb point_cb, void *data)
{
    return point_cb ? point_cb(data, u, v, P) : nux_tss_eval2_0(u, v, obp, P);
}

int nux_tss_eval2_1(double u, double v, NUX_TSS_OBP *obp, double *P, double *Su, double *Sv)
{
    return nux_eval2_1(u, v, obp->obj, P, Su, Sv);
}

// Without a callback the evaluation is made on obp->obj, which may be the face, not on obp->srf.
int nux_tss_eval2_0normal_srf_cb(double u, double v, NUX_TSS_OBP *obp, int quadrant, double *P, double *N,
                                 nux_tss_normal_cb normal_cb, void *data)
{
    return normal_cb ? normal_cb(data, u, v, quadrant, P, N) : nux_eval2_0normal(u, v, obp->obj, quadrant, P, N);
}

int nux_tss_eval2_0normal(double u, double v, NUX_TSS_OBP *obp, int quadrant, double *P, double *N)
{
    return nux_eval2_0normal(u, v, obp->obj, quadrant, P, N);
}

} // extern "C"
