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










} // extern "C"

#include <cstdlib>

extern "C" {


} // extern "C"
