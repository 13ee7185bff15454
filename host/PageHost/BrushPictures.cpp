#include "BrushPictures.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace krHost {

// The picture scaled to fit `width` x `height` keeping its shape, each
// pixel the mean of the source it covers. Done here, on this thread: Qt's
// smooth scaling hands large pictures to its thread pool and waits for
// them, for ever when no thread can be started (little address space).
QImage brushPictureScaled(const QImage& from, int width, int height)
{
    const QSize size = from.size().scaled(width, height, Qt::KeepAspectRatio);
    const int sw = from.width(), sh = from.height();
    const int dw = std::max(1, size.width()), dh = std::max(1, size.height());
    if (from.isNull())
        return QImage();
    if (sw == dw && sh == dh)
        return from;
    // Its memory first: short of it, Qt hands back a null image and would
    // warn at every pixel written.
    QImage to(dw, dh, QImage::Format_RGB32);
    if (to.isNull())
        return QImage();
    // The source span [a, b) of destination step i, as pixel weights.
    auto spans = [](int source, int dest) {
        std::vector<std::vector<std::pair<int, double>>> out(static_cast<size_t>(dest));
        const double step = double(source) / dest;
        for (int i = 0; i < dest; ++i) {
            const double a = i * step, b = std::min(double(source), (i + 1) * step);
            for (int s = int(a); s < source && s < b; ++s) {
                const double w = std::min(b, s + 1.0) - std::max(a, double(s));
                if (w > 0)
                    out[static_cast<size_t>(i)].emplace_back(s, w);
            }
        }
        return out;
    };
    const auto across = spans(sw, dw), down = spans(sh, dh);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            double r = 0, g = 0, b = 0, total = 0;
            for (const auto& [sy, wy] : down[static_cast<size_t>(y)])
                for (const auto& [sx, wx] : across[static_cast<size_t>(x)]) {
                    const QRgb p = from.pixel(sx, sy);
                    const double w = wx * wy;
                    r += w * qRed(p), g += w * qGreen(p), b += w * qBlue(p), total += w;
                }
            auto channel = [total](double v) { return std::clamp(int(v / total + 0.5), 0, 255); };
            to.setPixel(x, y, total > 0 ? qRgb(channel(r), channel(g), channel(b)) : qRgb(255, 255, 255));
        }
    return to;
}

QImage brushPictureOverWhite(int width, int height, const std::function<uint32_t(int x, int y)>& pixel)
{
    if (width < 1 || height < 1)
        return QImage();
    QImage picture(width, height, QImage::Format_RGB32);
    // Short of memory Qt gives a null image: the picture is given up, no
    // pixel read or written.
    if (picture.isNull())
        return QImage();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixel(x, height - 1 - y);
            const uint32_t r = p & 0xFFu, g = (p >> 8) & 0xFFu, b = (p >> 16) & 0xFFu, a = p >> 24;
            // Premultiplied over white.
            auto over = [a](uint32_t c) { return c + 255u - a > 255u ? 255u : c + 255u - a; };
            picture.setPixel(
                x, y, qRgb(static_cast<int>(over(r)), static_cast<int>(over(g)), static_cast<int>(over(b))));
        }
    return picture;
}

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
    const QImage picture = brushPictureOverWhite(bounds.nx, bounds.ny, [&](int x, int y) {
        return static_cast<uint32_t>(pixels->GetPixel(bounds.x + x, bounds.y + y));
    });
    if (picture.isNull())
        return QIcon();
    const QImage scaled = brushPictureScaled(picture, width, height);
    if (scaled.isNull())
        return QIcon();
    return QIcon(QPixmap::fromImage(scaled));
}

QIcon guidePenPicture(unsigned colour, int width, int height)
{
    if (width <= 0 || height <= 0)
        return QIcon();
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return QIcon();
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

AfterFirstPaint::AfterFirstPaint(QWidget* widget, std::function<bool()> step)
    : QObject(widget), m_step(std::move(step))
{
    widget->installEventFilter(this);
}

bool AfterFirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && !m_started) {
        m_started = true;
        watched->removeEventFilter(this);
        // The paint is still under way: the first step waits for it.
        stepSoon();
    }
    return false;
}

void AfterFirstPaint::stepSoon()
{
    QTimer::singleShot(0, this, [this] {
        if (m_step && m_step())
            stepSoon();
        else
            deleteLater();
    });
}

} // namespace krHost
