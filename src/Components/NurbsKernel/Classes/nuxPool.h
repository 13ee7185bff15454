// Process-wide pools of evaluation contexts: last in, first out, without a
// size limit. With the lock hook cleared nothing is pooled: returned
// contexts are destroyed. The pool guards itself: the default lock hook
// locks nothing, and evaluations run on several threads at once.
#pragma once

#include <mutex>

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
        std::lock_guard<std::mutex> held(m_guard);
        if (m_free.size() == 0)
            return nullptr;
        Ctx* c = m_free.back();
        m_free.eraseBack();
        return c;
    }
    void give(Ctx* c)
    {
        if (!nux_lock) {
            delete c;
            return;
        }
        std::lock_guard<std::mutex> held(m_guard);
        m_free.append(c);
    }
    int size() const
    {
        std::lock_guard<std::mutex> held(m_guard);
        return m_free.size();
    }

private:
    mutable std::mutex m_guard;
    kr::vector<Ctx*> m_free;
};

class nuxCompactSplineEval;
class nuxCompactSurfaceEval;
using SplinePool = EvalCtxPool<nuxCompactSplineEval>;
using SurfacePool = EvalCtxPool<nuxCompactSurfaceEval>;

} // namespace krNUX
