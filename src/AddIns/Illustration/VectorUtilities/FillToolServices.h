// What the fill preview and the fill descriptions need of the fill tools:
// the fill-warp tool's fill tool and texture, the fill tool's kind of fill,
// colour and colour sequence, its parent operation and the three signals
// on which a fill reports the keys that undo and redo added, removed or
// moved. The tools derive from these.
#pragma once

#include <cstdint>

#include "Base/Utility/Signal.h"
#include "Kernel/Support/ReferenceCount.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilImage;

namespace epIllustration {

class ColorSequence;
class FillWarpContext;

// Counted, so that a fill's weak reference clears when the tool goes.
class DRAWDECK_API FillContext : public epSupport::ReferenceCount {
public:
    // 0 solid, 1 linear and 2 radial gradient, 3 warped texture.
    virtual int32_t getFloodFillType() const = 0;
    virtual PaintColor getColor() const = 0;
    virtual ColorSequence* getColorSequence() = 0;
    // The fill-warp tool this tool works under, or null.
    virtual FillWarpContext* getParentFillWarpContext() = 0;

    // Key positions: added, removed, moved (before, after).
    krRTB::SignalArg<double> keyAddedSignal;
    krRTB::SignalArg<double> keyRemovedSignal;
    krRTB::Signal2Args<double, double> keyMovedSignal;

protected:
    ~FillContext() override;
};

class DRAWDECK_API FillWarpContext {
public:
    virtual ~FillWarpContext();
    virtual FillContext* getFillContext() = 0;
    // Null when the fill has no texture.
    virtual kr::TempReference<ilImage> getTextureImage() = 0;
};

}  // namespace epIllustration
