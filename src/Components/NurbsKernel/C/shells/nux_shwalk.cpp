/* Small walks shared by the shell operations. */
#include "NurbsKernel/C/shells/nux_shwalk.h"

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_object.h"

extern "C" {

int nux_sh_faces_of(NUX_SHELL *shell, NUX_FACE **out, int cap)
{
    int n = 0;
    NUX_FACE *first = shell ? shell->face0 : nullptr;
    for (NUX_FACE *f = first; f;) {
        // Counting goes on past cap, so a result above cap means out holds only the first cap
        // faces; a call with null out gives the size to allocate.
        if (out && n < cap)
            out[n] = f;
        ++n;
        f = f->next;
        if (f == first)
            break;
    }
    return n;
}

int nux_face_edges_of(NUX_FACE *face, NUX_TEDGE **out, int cap)
{
    int n = 0;
    NUX_BOUNDARY *b0 = face ? face->ob : nullptr;
    for (NUX_BOUNDARY *b = b0; b;) {
        // A loop without a first edge adds nothing, and the walk goes on to the next loop.
        for (NUX_TEDGE *te = b->te0; te;) {
            if (out && n < cap)
                out[n] = te;
            ++n;
            te = te->next;
            if (te == b->te0)
                break;
        }
        b = b->next;
        if (b == b0)
            break;
    }
    return n;
}

NUX_CURVE *nux_piece_as_crv(void *obj, double a, double b)
{
    NUX_CURVE *c = nullptr;
    if (obj && nux_id_object(obj) == NUX_CURVE_ID)
        c = nux_crv_copy(static_cast<NUX_CURVE *>(obj), nullptr);
    else if (obj && nux_id_object(obj) == NUX_SPLINE_ID)
        c = nux_crv_bs(nux_bs_copy(static_cast<NUX_SPLINE *>(obj), nullptr, nullptr));
    if (!c)
        return nullptr;
    // The trim runs on the copy, which is freed below whether or not a piece came back; obj stays
    // the caller's.
    NUX_CURVE *p = nux_crv_trim(c, a, b);
    nux_db_crv(&c);
    return p;
}

int nux_boxes_meet3(const nux_mmbox *a, const nux_mmbox *b, double d)
{
    if (!a || !b)
        return 1;
    // One axis with a gap above d is enough to separate the boxes. A gap of exactly d still meets:
    // a's max 1, b's min 1.5 and d 0.5 compare 1.5 > 1.5, which is false.
    for (int i = 0; i < 3; ++i)
        if (a->min[i] > b->max[i] + d || b->min[i] > a->max[i] + d)
            return 0;
    return 1;
}

} // extern "C"
