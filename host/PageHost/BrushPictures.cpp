#include "BrushPictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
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

QIcon guidePenPicture(unsigned colour, int width, int height)
{
    if (width <= 0 || height <= 0)
        return QIcon();
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(colour | 0xff000000u), 1.5));
    // An S across the picture, as the brushes' sample strokes run.
    QPainterPath path(QPointF(0.1 * width, 0.7 * height));
    path.cubicTo(QPointF(0.4 * width, -0.1 * height), QPointF(0.6 * width, 1.1 * height),
                 QPointF(0.9 * width, 0.3 * height));
    painter.drawPath(path);
    painter.end();
    return QIcon(QPixmap::fromImage(picture));
}

} // namespace krHost
