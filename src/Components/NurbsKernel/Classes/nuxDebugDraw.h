// Debug drawing of kernel splines, surfaces, faces and shells through the
// optional drawing plug-in (see Base/Utility/DebugDraw.h). Without the
// plug-in, or without its "getNUXIFace" export, every call does nothing.
#pragma once

#include "Base/Utility/DebugDraw.h"
#include "nuxkernel_export.h"

struct nux_spline;
struct nux_surface;
struct nux_face;
struct nux_shell;

namespace krDebugDraw {

// The interface the plug-in's export "getNUXIFace" returns; what the draw,
// add and add-pointer forms show is the plug-in's business.
class NUXKERNEL_API NUXIFace : public BaseIFace {
public:
    virtual void drawSpline(const nux_spline* s) = 0;
    virtual void drawAddSpline(const nux_spline* s) = 0;
    virtual void drawAddSplinePtr(const nux_spline* s) = 0;
    virtual void drawSurface(const nux_surface* s) = 0;
    virtual void drawAddSurface(const nux_surface* s) = 0;
    virtual void drawAddSurfacePtr(const nux_surface* s) = 0;
    virtual void drawFace(const nux_face* f) = 0;
    virtual void drawAddFace(const nux_face* f) = 0;
    virtual void drawAddFacePtr(const nux_face* f) = 0;
    virtual void drawShell(const nux_shell* s) = 0;
    virtual void drawAddShell(const nux_shell* s) = 0;
    virtual void drawAddShellPtr(const nux_shell* s) = 0;
};

NUXKERNEL_API void drawSpline(const nux_spline* s);
NUXKERNEL_API void drawAddSpline(const nux_spline* s);
NUXKERNEL_API void drawAddSplinePtr(const nux_spline* s);
NUXKERNEL_API void drawSurface(const nux_surface* s);
NUXKERNEL_API void drawAddSurface(const nux_surface* s);
NUXKERNEL_API void drawAddSurfacePtr(const nux_surface* s);
NUXKERNEL_API void drawFace(const nux_face* f);
NUXKERNEL_API void drawAddFace(const nux_face* f);
NUXKERNEL_API void drawAddFacePtr(const nux_face* f);
NUXKERNEL_API void drawShell(const nux_shell* s);
NUXKERNEL_API void drawAddShell(const nux_shell* s);
NUXKERNEL_API void drawAddShellPtr(const nux_shell* s);

} // namespace krDebugDraw

// Name of the export that returns the NUXIFace.
#define KR_DEBUGDRAW_NUXI_IFACE_EXPORT "getNUXIFace"
