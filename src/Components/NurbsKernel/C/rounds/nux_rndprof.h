/* Profiles of a round: cross sections of a visible edge at a parameter,
 * from two radii (contacts of a ball between offsets of the vise faces) or
 * from two distances measured from the edge, kept sorted in the blend
 * definition. C-compatible header. */
#ifndef NUX_RNDPROF_H
#define NUX_RNDPROF_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/rounds/nux_rndrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Overwrites type and shape of the edge's definition, or builds and stores
 * one (not varying). Returns the definition. */
NUXKERNEL_API AL_RND_BL_DEF *al_rnd_vis_ed_set_profile_types(AL_RND_VIS_ED *vis_ed, int type, int shape);
/* 0 added; 1 no blend definition; 2 a profile lies within NUX_tol_dist of
 * t (nothing changed); 3 the profile cannot be computed. */
NUXKERNEL_API int al_rnd_add_profile(AL_RND_VIS_ED *vis_ed, double t, double value1, double value2);
/* The profile's data into the outputs (crv owned by the caller): 0, or 1
 * on failure (outputs cleared, nothing to free). */
NUXKERNEL_API int al_rnd_compute_profil(AL_RND_VIS_ED *vis_ed, double t, double value1, double value2,
                                        double *point, double *tangent, NUX_SPLINE **crv,
                                        struct nux_face **face0, double *uv0, double *duv0,
                                        struct nux_face **face1, double *uv1, double *duv1, double *axis);
/* The two computations behind it; point and tangent hold the edge point
 * and unit tangent at t. */
NUXKERNEL_API int al_rnd_compute_rad_profil(AL_RND_VIS_ED *vis_ed, double t, double value1, double value2,
                                            double *point, double *tangent, NUX_SPLINE **crv,
                                            struct nux_face **face0, double *uv0, double *duv0,
                                            struct nux_face **face1, double *uv1, double *duv1, double *axis);
NUXKERNEL_API int al_rnd_compute_dst_profil(AL_RND_VIS_ED *vis_ed, double t, double value1, double value2,
                                            double *point, double *tangent, NUX_SPLINE **crv,
                                            struct nux_face **face0, double *uv0, double *duv0,
                                            struct nux_face **face1, double *uv1, double *duv1, double *axis);
/* varying 1 when neighbouring profiles differ in a value by more than
 * NUX_tol_dist, 0 when they all agree or there is one; no profile leaves it. */
NUXKERNEL_API void al_rnd_vis_ed_set_varyingProfile(AL_RND_VIS_ED *vis_ed);

#ifdef __cplusplus
}
#endif

#endif /* NUX_RNDPROF_H */
