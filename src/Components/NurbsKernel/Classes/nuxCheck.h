// Lenient structural checks of kernel objects with the path to the first
// failure, ring repair of shells read back from packets, the clean-up of
// trimming curves before tessellation and the undoable flip of face
// normals onto their surfaces' normals.
#pragma once

#include "Base/Utility/Vector.h"
#include "nuxkernel_export.h"

struct nux_spline;
struct NUX_CURVE;
struct nux_surface;
struct nux_tedge;
struct nux_boundary;
struct nux_face;
struct nux_shell;

namespace krNUX {

class NUXKERNEL_API nuxCheckInfo {
public:
    struct Entry {
        void* object;
        int code;
        const char* message;
    };

    nuxCheckInfo();
    void preCheck(void* object);
    void postCheck(void* object, int code);
    void print() const;

    kr::vector<Entry> entries;
    int depth;
    bool failed;
};

// 0 when acceptable, else the kernel's message number for the object's
// class or a negative status. info may be null.
NUXKERNEL_API int nux_check(nux_spline* obj, nuxCheckInfo* info);
NUXKERNEL_API int nux_check(NUX_CURVE* obj, nuxCheckInfo* info);
NUXKERNEL_API int nux_check(nux_surface* obj, nuxCheckInfo* info);
NUXKERNEL_API int nux_check(nux_tedge* obj, nuxCheckInfo* info);
NUXKERNEL_API int nux_check(nux_boundary* obj, nuxCheckInfo* info);
NUXKERNEL_API int nux_check(nux_face* obj, nuxCheckInfo* info);
NUXKERNEL_API int nux_check(nux_shell* obj, nuxCheckInfo* info);

// Closes rings read without their links and rebuilds the previous links
// from the next links. Each accepts null.
NUXKERNEL_API void nuxPtrLoopFix(nux_boundary* boundary);
NUXKERNEL_API void nuxPtrLoopFix(nux_face* face);
NUXKERNEL_API void nuxPtrLoopFixFaceLoop(nux_face* face);
NUXKERNEL_API void nuxPtrLoopFix(nux_shell* shell);

NUXKERNEL_API void nuxCleanupFace(nux_face* face);
NUXKERNEL_API void nuxCleanupShell(nux_shell* shell);

class NUXKERNEL_API nuxShellFlipNorm {
public:
    explicit nuxShellFlipNorm(nux_shell* shell);
    nuxShellFlipNorm(const nuxShellFlipNorm& o);
    nuxShellFlipNorm& operator=(const nuxShellFlipNorm& o);
    ~nuxShellFlipNorm();

    // Transposes every face whose normal is flipped; the number of faces
    // that flipped (0 when none could be).
    int doIt();
    void undoIt();
    void noUndo();

    nux_shell* shell;
    kr::vector<nux_face*> faces;
};

} // namespace krNUX
