// Surface/surface run tests: the recycling stores emptied around a memory
// balance, so that it sees only the run.
#pragma once

#include "NurbsKernel/C/objects/nux_store.h"

namespace nuxtest {

// Each store logs its release once per process, on its first use; after
// that a drain and a new use must leave no block behind.
inline void ssx_drain_stores()
{
    nux_mmbox *b = nux_get_box(3);
    nux_ret_box(&b, 3);
    NUX_SPLINE *s = nux_Bez_get(3, 0, 0, 3);
    nux_Bez_ret(&s);
    NUX_SURFACE *f = nux_get_bi_Bez(3, 3, 0, 0, 3);
    nux_ret_bi_Bez(&f);
    nux_free_box_store();
    nux_Bez_free();
    nux_bi_Bez_free();
}

} // namespace nuxtest
