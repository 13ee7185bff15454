#include "BrushPictures.h"

#include <QImage>
#include <QPixmap>
#include <cstdint>

#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace krHost {

QIcon brushPicture(epIllustration::Brush* brush, int width, int height)
{
    epIllustration::Brushes* brushes = epIllustration::Brushes::get();
    kr::Reference<epIllustration::BrushParams> parameters = brush ? brush->getParameters() : nullptr;
    if (!brushes || !parameters || width < 1 || height < 1)
        return QIcon();
    kr::TempReference<ilWQMImage> raster = brushes->getBrushPreview(*parameters, brushes->getColor());
    ilSmartImage* pixels = raster.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(raster.get());
    if (!pixels)
        return QIcon();
    const ilTile bounds = pixels->getBounds();
    if (bounds.nx < 1 || bounds.ny < 1)
        return QIcon();
    // Over white, as the panel shows it; rows from the top.
    QImage picture(bounds.nx, bounds.ny, QImage::Format_RGB32);
    for (int y = 0; y < bounds.ny; ++y)
        for (int x = 0; x < bounds.nx; ++x) {
            const uint32_t p = pixels->GetPixel(bounds.x + x, bounds.y + bounds.ny - 1 - y);
            const uint32_t r = p & 0xFFu, g = (p >> 8) & 0xFFu, b = (p >> 16) & 0xFFu, a = p >> 24;
            // Premultiplied over white.
            auto over = [a](uint32_t c) { return c + 255u - a > 255u ? 255u : c + 255u - a; };
            picture.setPixel(
                x, y, qRgb(static_cast<int>(over(r)), static_cast<int>(over(g)), static_cast<int>(over(b))));
        }
    return QIcon(
        QPixmap::fromImage(picture.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

} // namespace krHost
