// Reference-counted owner of one kernel object: the last release deletes
// the object, whichever library releases it.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "nuxkernel_export.h"

namespace krNUX {

// Any kernel object (its first word is the class id).
typedef void nux_ob;

class NUXKERNEL_API NUXShared : public kr::ReferenceCount {
public:
    explicit NUXShared(nux_ob* object);
    NUXShared(const NUXShared&) = delete;
    NUXShared& operator=(const NUXShared&) = delete;
    ~NUXShared() override;

    nux_ob* get() const { return object; }
    // Gives up ownership: the caller deletes the object.
    nux_ob* release();

    bool isSpline() const;
    bool isCurve() const;
    bool isSurface() const;
    bool isTEdge() const;
    bool isBoundary() const;
    bool isFace() const;
    bool isShell() const;

    nux_ob* object;

private:
    nux_ob* releaseLocked();
};

// Live NUXShared instances.
NUXKERNEL_API int number_of_active_nux_entities();

} // namespace krNUX
