// Faces made by splits: a face and the pieces linked after it deleted as
// one ring.
#pragma once

#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace nuxfsplittest {

inline void delete_faces(NUX_FACE *f)
{
    while (f) {
        NUX_FACE *n = f->next != f ? f->next : nullptr;
        if (n) {
            f->prev->next = f->next;
            f->next->prev = f->prev;
            f->next = f->prev = f;
        }
        void *p = f;
        nux_delete(&p);
        f = n;
    }
}

} // namespace nuxfsplittest
