// Shared fixtures of the curve intersection tests: the records of a ring
// in order, a tolerance header over two one-spline curves, and a memory
// hook that counts the kernel's live blocks.
#ifndef NUX_CCX_TEST_UTIL_H
#define NUX_CCX_TEST_UTIL_H

#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "nux_splineTestUtil.h"

namespace nuxtest {

template <class T> std::vector<T *> ring_vec(T *first)
{
    std::vector<T *> out;
    if (T *r = first)
        do {
            out.push_back(r);
            r = r->next;
        } while (r != first);
    return out;
}

// Tolerance header over two curves made of the given splines (kept alive
// by it).
struct XccPair {
    Curve a, b;
    NUX_XCC_HEADER *h;
    XccPair(NUX_SPLINE *p, NUX_SPLINE *q, double eps)
    {
        a.reset(nux_crv_bs(p));
        b.reset(nux_crv_bs(q));
        h = nux_bld_ccxh_eps(a.get(), b.get(), eps, nullptr);
    }
    ~XccPair() { nux_db_ccxh_eps(&h); }
    XccPair(const XccPair &) = delete;
    XccPair &operator=(const XccPair &) = delete;
    NUX_SPLINE *P() const { return a->bs0; }
    NUX_SPLINE *Q() const { return b->bs0; }
    std::vector<NUX_CCXD_EPS *> recs() const { return ring_vec(h->ccxd0); }
};

// Counts blocks taken and given back through the kernel's hooks while it
// lives; blocks() is the balance.
struct MemCount {
    static long &live()
    {
        static long n = 0;
        return n;
    }
    static nux_al_mem_fn &prev_al()
    {
        static nux_al_mem_fn f = nullptr;
        return f;
    }
    static nux_dal_mem_fn &prev_dal()
    {
        static nux_dal_mem_fn f = nullptr;
        return f;
    }
    static void *al(int bytes)
    {
        ++live();
        return prev_al()(bytes);
    }
    static void dal(void **block, int bytes)
    {
        if (block && *block)
            --live();
        prev_dal()(block, bytes);
    }
    // The record stores keep returned blocks for reuse, so a store that
    // first fills inside the counted scope would look like a leak while one
    // filled by earlier tests would hide one: empty them at both ends. The
    // cleanup record a store registers on first use lives for the process,
    // so it is made before counting starts (registering is idempotent).
    static void drain_stores()
    {
        nux_Bez_free();
        nux_bi_Bez_free();
        nux_free_box_store(); // last: the other two hand their boxes back to it
        nux_ws_log(nux_Bez_free);
        nux_ws_log(nux_bi_Bez_free);
        nux_ws_log(nux_free_box_store);
    }
    MemCount()
    {
        drain_stores();
        live() = 0;
        prev_al() = nux_al_mem;
        prev_dal() = nux_dal_mem;
        nux_al_mem = al;
        nux_dal_mem = dal;
    }
    ~MemCount()
    {
        nux_al_mem = prev_al();
        nux_dal_mem = prev_dal();
    }
    long blocks() const
    {
        drain_stores();
        return live();
    }
};

} // namespace nuxtest

#endif
