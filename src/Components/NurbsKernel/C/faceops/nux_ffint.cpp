/*
 * Intersects two faces in two passes that share their last step. The first fits the curves where
 * the two surfaces meet and cuts each by both faces' boundaries. The second, run when the first
 * leaves both rings empty and the type is not 2, cuts the boundary edges of each face by the
 * other. Both passes work on a ring of curve triples, one 3D curve with its image on each surface,
 * and ffi_per_curve turns a triple into trimming-edge data appended to the caller's two rings.
 */
#include "NurbsKernel/C/faceops/nux_ffint.h"

#include <algorithm>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/faceops/nux_crvtedl.h"
#include "NurbsKernel/C/faceops/nux_ffxbnd.h"
#include "NurbsKernel/C/ffx/nux_xffpc.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssx/nux_ssxdrv.h"
#include "NurbsKernel/C/ssx/nux_ssxfit.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/topology/nux_tedl.h"

namespace {

// Appends ring r (taken) behind the last record of *out.
void ffi_append(NUX_TEDL **out, NUX_TEDL *r)
{
    if (!r)
        return;
    if (!*out) {
        *out = r;
        return;
    }
    // In a circular ring the head's prev is the tail. Both tails are read before any link changes,
    // because the lines below overwrite the pointers they come from.
    NUX_TEDL *last = (*out)->prev, *rlast = r->prev;
    last->next = r;
    r->prev = last;
    rlast->next = *out;
    (*out)->prev = rlast;
}

// The triple's curves cut by both faces' crossing records (taken) and
// turned into trimming-edge data appended to the two rings; the triple is
// left empty. 1 when a builder reported a failed piece.
int ffi_per_curve(int codeA, int codeB, NUX_XCRV *x, NUX_FACE *A, NUX_FACE *B, NUX_2CVXBND *recA,
                  NUX_2CVXBND *recB, double tol, NUX_TEDL **ringA, NUX_TEDL **ringB)
{
    // The merge must run before the triple is emptied: it measures speed on the 3D curve and
    // places crossings on the parameter curves.
    nux_ff_add_cvxbnd(&recA, codeA, codeB, tol, x, &recB);
    NUX_CURVE *c3 = x->crv3d, *pa = x->pcrvA, *pb = x->pcrvB;
    // Cleared so that nux_ff_db_xcrvl, run later on the whole list, does not delete curves already
    // handed to the builders.
    x->crv3d = x->pcrvA = x->pcrvB = nullptr;
    // Each builder takes a 3D curve through its pointer, so face B needs a copy made before the
    // first builder runs.
    NUX_CURVE *c3b = c3 ? nux_crv_copy(c3, nullptr) : nullptr;
    const double half = 0.5 * tol;
    int failA = 0, failB = 0;
    NUX_TEDL *ta = nux_2cvxbnd_to_tedls(&recA, A, &pa, &c3, half, &failA);
    NUX_TEDL *tb = nux_2cvxbnd_to_tedls(&recB, B, &pb, &c3b, half, &failB);
    ffi_append(ringA, ta);
    ffi_append(ringB, tb);
    return failA || failB ? 1 : 0;
}

// Boundary edges of X that carry a 3D curve, cut by face Y, into the
// rings of X and Y. 1 when some piece failed.
int ffi_edges_on_face(NUX_FACE *X, NUX_FACE *Y, int codeX, int codeY, double tol, NUX_TEDL **ringX,
                      NUX_TEDL **ringY)
{
    NUX_SURFACE *own = static_cast<NUX_SURFACE *>(X->srf), *other = static_cast<NUX_SURFACE *>(Y->srf);
    int result = 0;
    NUX_XCRV *list = nullptr;
    for (NUX_BOUNDARY *b = X->ob; b; b = b->next == X->ob ? nullptr : b->next)
        for (NUX_TEDGE *te = b->te0; te; te = te->next == b->te0 ? nullptr : te->next) {
            void *edge = nux_edge_of_te(te);
            if (!edge)
                continue;
            NUX_CURVE *e3 = nux_id_object(edge) == NUX_CURVE_ID ? static_cast<NUX_CURVE *>(edge) : nullptr;
            NUX_CURVE *e3own = e3 ? nullptr : nux_xff_curve_copy(edge);
            NUX_CURVE *pc = nux_xff_curve_copy(nux_pedge_of_te(te));
            // nux_ff_crv_face_x needs the parameter curve to run the same way as the 3D edge;
            // otherwise the end parameters of a piece fall instead of rise and the piece is
            // refused. The flip is made on a copy, so the face's own curve keeps its direction.
            if (pc && te->revedge)
                nux_crv_rev_dir(pc);
            int st = 0;
            nux_ff_crv_face_x(e3 ? e3 : e3own, pc, own, other, tol, &list, &st);
            // Zero or more counts the pieces added. After a failure the pieces listed before it
            // are still used below.
            if (st < 0)
                result = 1;
            if (pc)
                nux_delete(&pc);
            if (e3own)
                nux_delete(&e3own);
        }
    const double half = 0.5 * tol;
    for (NUX_XCRV *x = list; x; x = x->next == list ? nullptr : x->next) {
        // An edge of X runs along X's boundary over its whole length, so its chain on X needs no
        // search, unlike the one on Y.
        NUX_2CVXBND *onX = nux_ff_crv_cvxbnd(x->pcrvA, X, x->crv3d);
        NUX_2CVXBND *onY = nux_2crv_x_bnd(Y, x->pcrvB, x->crv3d, half);
        if (ffi_per_curve(codeX, codeY, x, X, Y, onX, onY, tol, ringX, ringY))
            result = 1;
    }
    nux_ff_db_xcrvl(&list);
    return result;
}

} // namespace

extern "C" {

int nux_ff_intersect(NUX_FACE *a, NUX_FACE *b, double tol, int type, NUX_TEDL **ringA, NUX_TEDL **ringB)
{
    if (ringA)
        *ringA = nullptr;
    if (ringB)
        *ringB = nullptr;
    if (!a || !b)
        return 0;
    if (!ringA || !ringB || !a->srf || !b->srf)
        return 1;
    tol = std::max(tol, NUX_tol_dist);
    const double half = 0.5 * tol;
    NUX_XSS_HEADER *h = nux_bld_xss_Hsegs(a->srf, b->srf, tol, tol, nullptr, nullptr, nullptr);
    if (!h)
        return 1;
    int status = 0;
    nux_xss_3cvs_ll(h, 0, 0, &status);
    // A run left unfitted fails the call but keeps the curves fitted.
    if (status != 0 && status != NUX_XSS_FIT_GAP) {
        nux_db_Hsegs(&h);
        return 1;
    }
    // The curves move out of the header's segments into the list, so the header can be freed at
    // once.
    NUX_XCRV *list = nux_ff_xss_to_crvl(h);
    nux_db_Hsegs(&h);
    // These are the selection types of ffb_select. With type 0 the faces differ: a stretch along
    // a's boundary and inside b has class 1, which code 2 keeps on b and code 1 drops on a.
    const int codeA = type == 0 ? 1 : type == 1 ? 3 : 0;
    const int codeB = type == 0 ? 2 : type == 1 ? 3 : 0;
    int result = status != 0 ? 1 : 0;
    for (NUX_XCRV *x = list; x; x = x->next == list ? nullptr : x->next) {
        NUX_2CVXBND *onA = nux_2crv_x_bnd(a, x->pcrvA, x->crv3d, half);
        NUX_2CVXBND *onB = nux_2crv_x_bnd(b, x->pcrvB, x->crv3d, half);
        if (ffi_per_curve(codeA, codeB, x, a, b, onA, onB, tol, ringA, ringB))
            result = 1;
    }
    nux_ff_db_xcrvl(&list);
    if (type == 2 || *ringA || *ringB)
        return result;
    // An edge of X inside Y has class 2 * 0 + 1 = 1. Under type 0 it is added to Y alone, since X
    // already has it as a boundary; code 3 keeps it on both.
    const int cx = type != 0 ? 3 : 1;
    if (ffi_edges_on_face(a, b, cx, 2, tol, ringA, ringB))
        result = 1;
    if (ffi_edges_on_face(b, a, cx, 2, tol, ringB, ringA))
        return 1;
    return result;
}

} // extern "C"
