// Shared kernel-object holder and its live count.
#include "NurbsKernel/Classes/NUXShared.h"

#include <atomic>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"

namespace krNUX {

namespace {

// Counted apart from the lock hooks: the default hook locks nothing.
std::atomic<int> g_live{0};

// Scope guard around the kernel's lock hooks. A hook is a function pointer that may be null, so
// each is tested just before its call.
struct Locked {
    Locked()
    {
        if (nux_lock)
            nux_lock(nullptr);
    }
    ~Locked()
    {
        if (nux_unlock)
            nux_unlock(nullptr);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

} // namespace

NUXShared::NUXShared(nux_ob* o) : object(o)
{
    g_live.fetch_add(1, std::memory_order_relaxed);
}

NUXShared::~NUXShared()
{
    // o outlives the inner block so that nux_delete runs after the lock is dropped; the lock
    // covers just the pointer swap.
    nux_ob* o = nullptr;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    {
        Locked l;
        o = releaseLocked();
    }
    if (o)
        nux_delete(&o);
}

nux_ob* NUXShared::releaseLocked()
{
    // The caller holds the lock, as Locked is not taken here. The pointer is handed out once: a
    // second call returns null, so the destructor of a holder that was released deletes nothing.
    nux_ob* o = object;
    object = nullptr;
    return o;
}

nux_ob* NUXShared::release()
{
    Locked l;
    return releaseLocked();
}

bool NUXShared::isSpline() const { return nux_id_object(object) == NUX_SPLINE_ID; }
bool NUXShared::isCurve() const { return nux_id_object(object) == NUX_CURVE_ID; }
bool NUXShared::isSurface() const { return nux_id_object(object) == NUX_SURFACE_ID; }
bool NUXShared::isTEdge() const { return nux_id_object(object) == NUX_TEDGE_ID; }
bool NUXShared::isBoundary() const { return nux_id_object(object) == NUX_BOUNDARY_ID; }
bool NUXShared::isFace() const { return nux_id_object(object) == NUX_FACE_ID; }
bool NUXShared::isShell() const { return nux_id_object(object) == NUX_SHELL_ID; }

int number_of_active_nux_entities()
{
    return g_live.load(std::memory_order_relaxed);
}

} // namespace krNUX
