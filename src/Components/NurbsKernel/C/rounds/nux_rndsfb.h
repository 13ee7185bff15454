/* A smooth bicubic face filling a closed boundary of curves and trimming
 * edges: the pieces chained into a loop and sampled, a Coons (four
 * pieces) or best-fit plane start, a constrained least-squares fit with
 * fairing that matches the neighbouring faces' normals along trimming
 * edges, retried with more spans until the tolerances hold, trimmed to
 * the loop. C-compatible header. */
#ifndef NUX_RNDSFB_H
#define NUX_RNDSFB_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_face;

/* bndry: a list of curves (class 12) and trimming edges (class 25); sched:
 * first span count, step, maximum; dist and ndev: tolerances in, largest
 * sample distance and normal deviation out (1e10 when nothing was
 * measured). 0 with the face in *out (also when the tolerances were not
 * met at the maximum); -1 no out; -2 no boundary; -3 a schedule whose step
 * cannot reach its maximum; 1 the pieces form no closed chain; 2 no
 * best-fit plane; 3 its copy failed; 4 the fit gave no surface; 5 the
 * curves could not be chained; 6 no face could be trimmed. */
NUXKERNEL_API int smooth_face_from_bndry(NUX_LIST *bndry, const int *sched, struct nux_face **out, double *dist,
                                         double *ndev);
/* The calling thread's sample counts carried between calls: per piece,
 * and the second count (half of it once rewritten). */
NUXKERNEL_API void smooth_face_sample_counts(int *per_piece, int *second);

#ifdef __cplusplus
}
#endif

#endif /* NUX_RNDSFB_H */
