// Small vector helpers shared by the round units.
#pragma once

#include <cmath>

#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"

// out = a / |a| when |a| reaches tol; false (out untouched) otherwise.
inline bool rnd_unit(const double *a, double *out, double tol)
{
    const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (!(l >= tol))
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] / l;
    return true;
}

// Deletes every face of f's ring but f (the pieces a split left beside it).
inline void rnd_drop_ring_mates(NUX_FACE *f)
{
    while (f && f->next && f->next != f) {
        NUX_FACE *x = f->next;
        f->next = x->next;
        x->next->prev = f;
        x->next = x->prev = x;
        nux_delete(&x);
    }
}
