// Services of subsystems that are not built yet: each answers the failure
// value its service defines until its subsystem lands.
#include "NurbsKernel/C/objects/nux_pending.h"

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_vec.h"


extern "C" {































void nux_srf_node_copy_Pws(NUX_SNODE *from, NUX_SNODE *to, int along_u, int count, int len) {
    for (int i = 0; i < count && from && to; ++i) {
        if (from->Pw && to->Pw && from != to)
            std::memcpy(to->Pw, from->Pw, sizeof(double) * (size_t)len);
        from = along_u ? from->unext : from->vnext;
        to = along_u ? to->unext : to->vnext;
    }
}






struct nux_shell *nux_sh_face(struct nux_face *)
{
    return nullptr;
}

// Boxes apart is the one case the boolean settles without cutting a face.
static struct nux_shell *pending_sh_boolean(struct nux_shell *a, struct nux_shell *b, int *err)
{
    if (!a || !b)
        return nullptr;
    nux_mmbox *ba = nux_box(a), *bb = nux_box(b);
    if (ba && bb && ba->min && ba->max && bb->min && bb->max) {
        const double gap = 2.0 * NUX_tol_dist;
        for (int i = 0; i < 3; ++i)
            if (ba->min[i] > bb->max[i] + gap || bb->min[i] > ba->max[i] + gap)
                return nullptr;
    }
    if (err)
        *err = 1;
    return nullptr;
}

struct nux_shell *nux_sh_union(struct nux_shell *a, struct nux_shell *b, double, int *err)
{
    return pending_sh_boolean(a, b, err);
}

struct nux_shell *nux_sh_intsect(struct nux_shell *a, struct nux_shell *b, double, int *err)
{
    return pending_sh_boolean(a, b, err);
}

struct nux_shell *nux_sh_diff(struct nux_shell *a, struct nux_shell *b, double, int *err)
{
    return pending_sh_boolean(a, b, err);
}

struct nux_part *nux_part_sh(struct nux_shell *)
{
    return nullptr;
}


int nux_f_split(struct nux_face * /*face*/, void * /*crv*/, void * /*pcrv*/, double /*tol*/,
                int /*mode*/, int *added, struct nux_face **made, int *err)
{
    if (added)
        *added = 0;
    if (made)
        *made = nullptr;
    if (err)
        *err = 1;
    return -2;
}




} // extern "C"

#include <cstdlib>

extern "C" {


} // extern "C"
