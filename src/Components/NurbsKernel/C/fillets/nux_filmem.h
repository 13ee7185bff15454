/* Records of the fillet code from the kernel's memory hooks, zeroed, and
 * their release with the pointer cleared. C++ only, inside the kernel. */
#ifndef NUX_FILMEM_H
#define NUX_FILMEM_H

#include "NurbsKernel/C/objects/nux_env.h"

#include <cstring>

template <class T> T *nux_fil_alloc()
{
    auto *p = static_cast<T *>(nux_al_mem(static_cast<int>(sizeof(T))));
    std::memset(static_cast<void *>(p), 0, sizeof(T));
    return p;
}

template <class T> void nux_fil_free(T **p)
{
    void *v = *p;
    nux_dal_mem(&v, static_cast<int>(sizeof(T)));
    *p = nullptr;
}

#endif /* NUX_FILMEM_H */
