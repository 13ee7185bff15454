// The brush panel's pictures: each brush's sample stroke in the brush's
// colour, as the brush list paints it.
#pragma once

#include <QIcon>
#include <QImage>
#include <QObject>
#include <cstdint>
#include <functional>

class QEvent;
class QWidget;

namespace epIllustration {
class Brush;
}

namespace krHost {

// A null icon for a brush the preview cannot paint.
QIcon brushPicture(epIllustration::Brush* brush, int width, int height);

// The guide pen's picture: the thin line its curves show as, in their
// colour (0xAARRGGBB), across the brushes' sample path.
QIcon guidePenPicture(unsigned colour, int width, int height);

// The brush preview's pixels (premultiplied 0xAABBGGRR, `pixel(x, y)` with
// rows from the bottom) over white, rows from the top. Null, with no pixel
// asked for, when no image of that size can be had.
QImage brushPictureOverWhite(int width, int height, const std::function<uint32_t(int x, int y)>& pixel);

// The picture scaled to fit width x height keeping its shape, each pixel the
// mean of the source it covers, on the calling thread however large; null
// when `from` is or when the scaled image cannot be had.
QImage brushPictureScaled(const QImage& from, int width, int height);

// Work a window's first frame does not need: once the widget's first paint
// has ended, its step runs an event loop turn at a time while it answers
// true (the window answering between steps); then the watch goes. It is
// the widget's child.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* widget, std::function<bool()> step);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stepSoon();

    std::function<bool()> m_step;
    bool m_started = false;
};

} // namespace krHost
