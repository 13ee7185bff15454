/*
 * Forwards the debug draw calls to the optional drawing plug-in: the hooks, stamped out by one
 * macro, ask a shared lookup for the interface, which loads it on demand by its export name and
 * keeps the pointer, and drop the call when there is none.
 */
#include "NurbsKernel/Classes/nuxDebugDraw.h"

namespace krDebugDraw {

namespace {

// Kept once found; asked for again while there is none. Drawing runs on
// one thread at a time.
NUXIFace* g_nuxiDrawIFace = nullptr;

NUXIFace* nuxiDrawIFace()
{
    if (!g_nuxiDrawIFace)
        g_nuxiDrawIFace = static_cast<NUXIFace*>(loadIFace(KR_DEBUGDRAW_NUXI_IFACE_EXPORT));
    return g_nuxiDrawIFace;
}

} // namespace

// The one name spells both the free function and the interface method it calls, so the two must
// match.
#define KR_NUXI_DRAW_HOOK(name, type)         \
    void name(const type* o)                  \
    {                                         \
        if (NUXIFace* f = nuxiDrawIFace())    \
            f->name(o);                       \
    }

KR_NUXI_DRAW_HOOK(drawSpline, nux_spline)
KR_NUXI_DRAW_HOOK(drawAddSpline, nux_spline)
KR_NUXI_DRAW_HOOK(drawAddSplinePtr, nux_spline)
KR_NUXI_DRAW_HOOK(drawSurface, nux_surface)
KR_NUXI_DRAW_HOOK(drawAddSurface, nux_surface)
KR_NUXI_DRAW_HOOK(drawAddSurfacePtr, nux_surface)
KR_NUXI_DRAW_HOOK(drawFace, nux_face)
KR_NUXI_DRAW_HOOK(drawAddFace, nux_face)
KR_NUXI_DRAW_HOOK(drawAddFacePtr, nux_face)
KR_NUXI_DRAW_HOOK(drawShell, nux_shell)
KR_NUXI_DRAW_HOOK(drawAddShell, nux_shell)
KR_NUXI_DRAW_HOOK(drawAddShellPtr, nux_shell)

#undef KR_NUXI_DRAW_HOOK

} // namespace krDebugDraw
