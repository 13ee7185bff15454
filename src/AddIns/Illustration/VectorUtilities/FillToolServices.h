// What the fill preview needs of the fill tools: the fill-warp tool's fill
// tool and texture, and the fill tool's kind of fill, colour and colour
// sequence. The tools derive from these.
#pragma once

#include <cstdint>

#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilImage;

namespace epIllustration {

class ColorSequence;

class DRAWDECK_API FillContext {
public:
    virtual ~FillContext();
    // 0 solid, 1 linear and 2 radial gradient, 3 warped texture.
    virtual int32_t getFloodFillType() const = 0;
    virtual PaintColor getColor() const = 0;
    virtual ColorSequence* getColorSequence() = 0;
};

class DRAWDECK_API FillWarpContext {
public:
    virtual ~FillWarpContext();
    virtual FillContext* getFillContext() = 0;
    // Null when the fill has no texture.
    virtual kr::TempReference<ilImage> getTextureImage() = 0;
};

}  // namespace epIllustration
