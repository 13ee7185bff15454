// An image entity to paint into, brush parameters of a round brush, and a
// stroke clock the tests move by hand.
#pragma once

#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "AddIns/Illustration/RasterPaint/StrokeEngine.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace setest {

inline double& manualNow()
{
    static double now = 0;
    return now;
}

inline double manualClock() { return manualNow(); }

// Installs the manual clock for a test and puts back the one it found.
struct ManualClock {
    epIllustration::StrokeClock saved;
    ManualClock() : saved(epIllustration::setStrokeClock(&manualClock)) { manualNow() = 100; }
    ~ManualClock() { epIllustration::setStrokeClock(saved); }
    void advance(double s) { manualNow() += s; }
};

inline kr::Reference<epIllustration::BrushParams> roundBrush(double radius, double opacity,
                                                             epIllustration::BrushParams::EBrushMode mode)
{
    kr::Reference<epIllustration::BrushParams> p = epIllustration::BrushParams::create();
    const double r[2] = {radius, radius}, o[2] = {opacity, opacity};
    p->setRadius(r);
    p->setOpacity(o);
    p->setAspect(1);
    p->setSpacingBias(0.2);
    p->setBrushMode(mode);
    return p;
}

inline ilSmartImage* smart(ilWQMImage* image) { return ilSmartImage::As_ilSmartImage(image); }

// A four-channel image entity of solid colour (the pixel word as stored).
inline kr::Reference<epIllustration::Image> solidImage(epKernel::Group* group, uint32_t word)
{
    kr::Reference<epIllustration::Image> image = epIllustration::Image::create(group, 6);
    const ilPixel fill(ilTypeUChar, 4, &word);
    image->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(fill)), false);
    return image;
}

inline uint32_t pixelOf(ilWQMImage* image, int x, int y) { return smart(image)->GetPixel(x, y); }

}  // namespace setest
