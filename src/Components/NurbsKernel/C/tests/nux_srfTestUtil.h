// Kernel-owned test surfaces: a Grid copied through the class's own grid
// copy (so the result owns its nodes and can be deleted), an owning handle,
// and a walk to node (i, j) counted from node0.
#pragma once

#include <functional>
#include <vector>

#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "nux_lsqTestUtil.h"

namespace nuxtest {

using SrfFill = std::function<void(int, int, double *)>;

// Control point (i, j) as stored is set by fill; rat is both rational flags.
inline NUX_SURFACE *grid_surface(int mu, int mv, int nu, int nv, int dim,
                                 const std::vector<double> &uk, const std::vector<double> &vk,
                                 int rat, const SrfFill &fill)
{
    Grid g(mu, mv, nu, nv, dim + (rat != 0 ? 1 : 0), uk, vk);
    g.S.dim = dim;
    g.S.ratu = g.S.ratv = rat;
    for (int j = 0; j < nv + mv; ++j)
        for (int i = 0; i < nu + mu; ++i)
            fill(i, j, g.P(i, j));
    return nux_srf_copy(&g.S, nullptr);
}

struct HeldSrf {
    NUX_SURFACE *s = nullptr;
    explicit HeldSrf(NUX_SURFACE *p = nullptr) : s(p) {}
    ~HeldSrf()
    {
        if (s)
            nux_delete(&s);
    }
    HeldSrf(const HeldSrf &) = delete;
    HeldSrf &operator=(const HeldSrf &) = delete;
    NUX_SURFACE *operator->() const { return s; }
};

inline NUX_SNODE *snode_at(const NUX_SURFACE *s, int i, int j)
{
    NUX_SNODE *n = s->node0;
    for (; i > 0; --i)
        n = n->unext;
    for (; i < 0; ++i)
        n = n->uprev;
    for (; j > 0; --j)
        n = n->vnext;
    for (; j < 0; ++j)
        n = n->vprev;
    return n;
}

// Domain as (umin, vmin, umax, vmax).
inline void srf_domain(const NUX_SURFACE *s, double *d)
{
    d[0] = *s->node0->u;
    d[1] = *s->node0->v;
    d[2] = *s->noden->u;
    d[3] = *s->noden->v;
}

} // namespace nuxtest
