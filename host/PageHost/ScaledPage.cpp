/*
 * Works backwards from the pane, finding for each of its pixels the page pixel to show, so the
 * work follows the size of the damaged part and not the page's. Columns are looked up once for the
 * whole part, rows one by one.
 */
#include "ScaledPage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <QImage>

namespace krHost {

namespace {

// The page's column (or row) a pane column's centre falls in; -1 off the page.
int scaledPageIndex(int at, double scale, double origin, int count)
{
    // A centre on a shared edge goes to the lower index: at scale 0.5 and origin 0, pane pixel 0
    // has 0.5 / 0.5 = 1 and shows page pixel 0, where floor would give 1.
    const double i = std::ceil((at + 0.5 - origin) / scale) - 1.0;
    return i >= 0.0 && i < count ? static_cast<int>(i) : -1;
}

} // namespace

void drawScaledPage(QImage& pane, const QImage& page, double scale, double ox, double oy, const QRect& part,
                    QRgb around)
{
    const QRect area = part & pane.rect();
    // Written as a negation so that a NaN scale is turned away too.
    if (area.isEmpty() || !(scale > 0.0))
        return;
    std::vector<int> columns(static_cast<size_t>(area.width()));
    for (int x = 0; x < area.width(); ++x)
        columns[static_cast<size_t>(x)] =
            page.isNull() ? -1 : scaledPageIndex(area.x() + x, scale, ox, page.width());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* out = reinterpret_cast<uint32_t*>(pane.scanLine(y)) + area.x();
        const int row = page.isNull() ? -1 : scaledPageIndex(y, scale, oy, page.height());
        if (row < 0) {
            std::fill(out, out + area.width(), around);
            continue;
        }
        const auto* in = reinterpret_cast<const uint32_t*>(page.constScanLine(row));
        for (int x = 0; x < area.width(); ++x) {
            const int c = columns[static_cast<size_t>(x)];
            out[x] = c < 0 ? around : in[c];
        }
    }
}

} // namespace krHost
