// Pixels set straight into a paint layer of the driver's page over a
// rectangle, as one step, then the layers evaluated: a test page's paint
// without a brush between it and the pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "SessionTools.h"
#include "ToolDriver.h"

namespace krHostTest {

// Each pixel of [x0, x1) × [y0, y1) of the layer named takes colourAt(x, y);
// the step is named `step`.
template <class ColourAt>
void paintStraight(krHost::ToolDriver& d, const std::string& name, int x0, int y0, int x1, int y1,
                   ColourAt colourAt, const char16_t* step = u"fill")
{
    epKernel::Transaction* t = epKernel::startTransaction(d.view(), krString::intern_dynamic(step));
    epIllustration::PaintLayer* layer = epIllustration::PaintLayer::getPaintLayer(d.layer(name));
    ASSERT_NE(layer, nullptr);
    kr::TempReference<ilWQMImage> raster = layer->getPaintImg()->getWQMImage(false);
    ilSmartImage* pixels = ilSmartImage::As_ilSmartImage(raster.get());
    ASSERT_NE(pixels, nullptr);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            pixels->SetPixelExp(x, y, colourAt(x, y));
    epKernel::endTransaction(d.view(), t);
    krHost::evaluateLayers(d.document());
}

} // namespace krHostTest
