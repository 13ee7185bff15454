// A two-point gradient, linear or radial, painted into an image through a
// mask with the colours of a colour sequence. One thread gathers the
// pixels page by page into a ring of buffers while others shade them.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class CachedSmartImage;

namespace epIllustration {

class ColorSequence;

class DRAWDECK_API GradientOperation {
public:
    // Target: four-channel paint words; mask: one byte, 255 keeps the
    // pixel, 0 paints it fully. Opacity in percent.
    GradientOperation(CachedSmartImage* target, CachedSmartImage* mask, ilTile area, bool preserveAlpha,
                      double opacity);
    virtual ~GradientOperation();

    // Paints the whole area before returning; modes other than linear and
    // radial paint nothing. Coinciding points paint the start colour.
    void doTwoPointGradient(double startX, double startY, double endX, double endY, ColorSequence* sequence,
                            FillInfo::EGradientMode mode);

private:
    void doTwoPointLinearGradient();
    void doTwoPointRadialGradient();

    CachedSmartImage* target_;
    CachedSmartImage* mask_;
    bool preserveAlpha_;
    double opacity_;
    double startX_ = -1.0, startY_ = -1.0, endX_ = -1.0, endY_ = -1.0;
    ColorSequence* sequence_ = nullptr;
    ilTile area_;
};

}  // namespace epIllustration
