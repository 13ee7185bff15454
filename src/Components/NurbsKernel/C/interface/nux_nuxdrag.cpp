#include "NurbsKernel/C/interface/nux_nuxdrag.h"

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// The curve to intersect: obj itself, or a copy (*made) for a spline or a
// reversed trimming edge.
void *nuxdrag_curve_of(void *obj, void **made)
{
    *made = nullptr;
    if (!obj)
        return nullptr;
    const int id = nux_id_object(obj);
    if (id == NUX_CURVE_ID)
        return obj;
    if (id == NUX_SPLINE_ID) {
        NUX_SPLINE *cp = nux_bs_copy(static_cast<NUX_SPLINE *>(obj), nullptr, nullptr);
        *made = cp ? nux_crv_bs(cp) : nullptr;
        return *made;
    }
    if (id == NUX_TEDGE_ID) {
        NUX_TEDGE *te = static_cast<NUX_TEDGE *>(obj);
        if (!te->edge || nux_id_object(te->edge) != NUX_CURVE_ID)
            return nullptr;
        if (!te->revedge)
            return te->edge;
        NUX_CURVE *rev = nux_crv_copy(static_cast<NUX_CURVE *>(te->edge), nullptr);
        if (rev)
            nux_crv_rev_par(rev);
        *made = rev;
        return rev;
    }
    return nullptr;
}

bool nuxdrag_overlap_end(const NUX_CCXD_EPS *r)
{
    return (r->from != 0) != (r->to != 0);
}

} // namespace

extern "C" {

int nux_drag_profile_param(void *rail, void *profile, double *t)
{
    if (!t)
        return -1;
    void *mr = nullptr, *mp = nullptr;
    void *cr = nuxdrag_curve_of(rail, &mr), *cp = nuxdrag_curve_of(profile, &mp);
    int res = -1;
    if (cr && cp) {
        double tol = 0.001;
        Nux_get_object_tolerance(&tol);
        NUX_XCC_HEADER *h = nux_bld_ccxh_eps(cr, cp, 2.0 * tol, nullptr);
        if (h) {
            int status = 0;
            nux_x_crv_crv_eps(h, &status);
            if (status == 0 && h->ccxd0) {
                if (nuxdrag_overlap_end(h->ccxd0)) {
                    res = -2;
                } else {
                    *t = h->ccxd0->s;
                    res = 0;
                }
            }
            nux_db_ccxh_eps(&h);
        }
    }
    if (mr)
        nux_delete(&mr);
    if (mp)
        nux_delete(&mp);
    return res;
}

} // extern "C"
