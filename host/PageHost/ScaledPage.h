// The page's picture on the canvas pane at the view's zoom, drawn part by
// part as damage asks.
#pragma once

#include <QRect>
#include <QRgb>

class QImage;

namespace krHost {

// Into the pane's part, the page scaled by `scale` with its top left at
// (ox, oy): a pane pixel shows the page pixel whose scaled square holds the
// pixel's centre (its right and bottom edges its own), the rest `around`.
// Each pixel follows from its own place and the view alone, so parts drawn
// one by one give the pixels a whole drawing gives. Both images are 32-bit.
void drawScaledPage(QImage& pane, const QImage& page, double scale, double ox, double oy, const QRect& part,
                    QRgb around);

} // namespace krHost
