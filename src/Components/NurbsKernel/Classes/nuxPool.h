// Process-wide pools of evaluation contexts: last in, first out, without a
// size limit, guarded by the kernel's lock hooks. With the lock hook
// cleared nothing is pooled: returned contexts are destroyed.
#pragma once

#include "Base/Utility/Vector.h"
#include "NurbsKernel/C/objects/nux_env.h"

namespace krNUX {

template <class Ctx>
class EvalCtxPool {
public:
    EvalCtxPool() = default;
    EvalCtxPool(const EvalCtxPool&) = delete;
    EvalCtxPool& operator=(const EvalCtxPool&) = delete;
    // The library is unloading: the pooled contexts go with the storage.
    ~EvalCtxPool()
    {
        for (Ctx* c : m_free)
            delete c;
        m_free.clear();
        m_free.freeStorage();
    }
    // The last pooled context, or null when none is left.
    Ctx* take()
    {
        lock();
        Ctx* c = nullptr;
        if (m_free.size() > 0) {
            c = m_free.back();
            m_free.eraseBack();
        }
        unlock();
        return c;
    }
    void give(Ctx* c)
    {
        if (!nux_lock) {
            delete c;
            return;
        }
        nux_lock(nullptr);
        m_free.append(c);
        if (nux_unlock)
            nux_unlock(nullptr);
    }
    int size() const { return m_free.size(); }

private:
    static void lock()
    {
        if (nux_lock)
            nux_lock(nullptr);
    }
    static void unlock()
    {
        if (nux_unlock)
            nux_unlock(nullptr);
    }
    kr::vector<Ctx*> m_free;
};

class nuxCompactSplineEval;
class nuxCompactSurfaceEval;
using SplinePool = EvalCtxPool<nuxCompactSplineEval>;
using SurfacePool = EvalCtxPool<nuxCompactSurfaceEval>;

} // namespace krNUX
