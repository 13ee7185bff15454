// What a frame held at a level of the page must show: the exact picture
// of its state reduced to that level on the page view's own grid, shown
// by the pane's own path for a level, to the rounding of the reduction
// away from edges; at an edge, no value outside what the exact picture
// holds under the pane pixel's footprint.
//
// The reference is the level, never the full resolution drawn at the
// pane's zoom: at a part-pixel scroll a pane pixel's square straddles
// level pixels, so an exact level drawn there differs from the full
// resolution by more than the reduction's rounding, at every coverage
// edge, however faint.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/Exchange/DocumentLayerTree.h"
#include "AddIns/Illustration/Exchange/LayerTree.h"
#include "AddIns/Illustration/Exchange/LayerTransfer.h"
#include "PanePicture.h"
#include "ScaledPage.h"

namespace krHostTest {

// The picture (0xAARRGGBB, rows from the top) reduced `level` times over
// `area` (picture pixels, its corner on the level's grid, which may reach
// past the page): each level pixel the rounded mean, channel by channel,
// of the picture's pixels it covers on the page, white where it covers
// none.
inline QImage heldLevelOf(const std::vector<uint32_t>& picture, int width, int height, int level, const QRect& area)
{
    const int side = 1 << level;
    const int nx = std::max(1, area.width() / side), ny = std::max(1, area.height() / side);
    QImage out(nx, ny, QImage::Format_ARGB32_Premultiplied);
    for (int j = 0; j < ny; ++j) {
        uint32_t* row = reinterpret_cast<uint32_t*>(out.scanLine(j));
        const int y0 = std::max(0, area.y() + j * side), y1 = std::min(height, area.y() + (j + 1) * side);
        for (int i = 0; i < nx; ++i) {
            const int x0 = std::max(0, area.x() + i * side), x1 = std::min(width, area.x() + (i + 1) * side);
            if (x1 <= x0 || y1 <= y0) {
                row[i] = 0xffffffffu;
                continue;
            }
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const uint32_t p = picture[size_t(y) * size_t(width) + size_t(x)];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (p >> (8 * c)) & 0xffu;
                }
            const uint64_t n = uint64_t(x1 - x0) * uint64_t(y1 - y0);
            uint32_t v = 0;
            for (int c = 0; c < 4; ++c)
                v |= uint32_t((sum[c] + n / 2) / n) << (8 * c);
            row[i] = v;
        }
    }
    return out;
}

// The pane as it shows a level of the picture: the picture at the pane's
// scale and scroll, the level drawn over it where it reaches.
inline QImage heldReference(const std::vector<uint32_t>& picture, int width, int height, const QImage& small,
                            int level, const QPoint& at, int paneWidth, int paneHeight, double scale, double left,
                            double top)
{
    QImage pane = krHost::PanePicture::drawnWhole(picture, width, height, paneWidth, paneHeight, scale, left, top);
    krHost::drawScaledLevel(pane, small, level, at, QSize(width, height), scale, left, top, pane.rect());
    return pane;
}

// Each shown item of the page, folders before what they hold, with the
// tree that renders it.
template <class Visit>
void heldShownItems(epIllustration::Illustration* doc, Visit&& visit)
{
    epIllustration::DocumentLayerTree tree(doc, nullptr);
    if (!tree.valid())
        return;
    std::vector<epIllustration::LayerNodeRef> folders{nullptr};
    while (!folders.empty()) {
        const epIllustration::LayerNodeRef folder = folders.back();
        folders.pop_back();
        for (const epIllustration::LayerTreeSource::Child& c : tree.children(folder)) {
            if (!c.info.visible)
                continue;
            if (c.folder)
                folders.push_back(c.node);
            visit(tree, c);
        }
    }
}

// Where the picture's shown items change coverage: an item's alpha steps
// between two neighbouring pixels, or, for an item blended by another mode
// than normal (whose result is not linear in what lies beneath), its
// colour too. Kept as counts over every rectangle from the page's corner,
// so that any rectangle is asked at once.
class HeldEdges {
public:
    HeldEdges(epIllustration::Illustration* doc, int width, int height)
        : m_width(width), m_height(height), m_across(size_t(width) * size_t(height), 0),
          m_down(size_t(width) * size_t(height), 0)
    {
        // A folder's own output too: its opacity, mask and effects.
        heldShownItems(doc, [this](epIllustration::DocumentLayerTree& tree,
                                   const epIllustration::LayerTreeSource::Child& c) {
            epIllustration::LayerRaster r;
            if (tree.render(c.node, r))
                mark(r, c.info.blendMode != 0);
        });
        m_acrossSums = sums(m_across);
        m_downSums = sums(m_down);
    }

    // Whether an item's coverage changes between two pixels of x0..x1,
    // y0..y1 (ends excluded; picture rows from the top).
    bool any(int x0, int y0, int x1, int y1) const
    {
        x0 = std::clamp(x0, 0, m_width), x1 = std::clamp(x1, 0, m_width);
        y0 = std::clamp(y0, 0, m_height), y1 = std::clamp(y1, 0, m_height);
        // A step across pairs a pixel with the one right of it, both inside.
        return count(m_acrossSums, x0, y0, x1 - 1, y1) > 0 || count(m_downSums, x0, y0, x1, y1 - 1) > 0;
    }

private:
    void mark(const epIllustration::LayerRaster& r, bool colour)
    {
        const auto differ = [colour](const uint8_t* a, const uint8_t* b) {
            if (a[3] != b[3])
                return true;
            return colour && (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]);
        };
        for (int y = 0; y < m_height; ++y) {
            const int cy = m_height - 1 - y;
            for (int x = 0; x < m_width; ++x) {
                const uint8_t* p = r.at(x, cy);
                if (x + 1 < m_width && differ(p, r.at(x + 1, cy)))
                    m_across[size_t(y) * size_t(m_width) + size_t(x)] = 1;
                if (y + 1 < m_height && differ(p, r.at(x, cy - 1)))
                    m_down[size_t(y) * size_t(m_width) + size_t(x)] = 1;
            }
        }
    }

    std::vector<uint32_t> sums(const std::vector<uint8_t>& marks) const
    {
        const size_t w = size_t(m_width) + 1;
        std::vector<uint32_t> out(w * (size_t(m_height) + 1), 0);
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                out[size_t(y + 1) * w + size_t(x + 1)] = marks[size_t(y) * size_t(m_width) + size_t(x)] +
                                                         out[size_t(y) * w + size_t(x + 1)] +
                                                         out[size_t(y + 1) * w + size_t(x)] -
                                                         out[size_t(y) * w + size_t(x)];
        return out;
    }

    uint32_t count(const std::vector<uint32_t>& s, int x0, int y0, int x1, int y1) const
    {
        if (x1 <= x0 || y1 <= y0)
            return 0;
        const size_t w = size_t(m_width) + 1;
        return s[size_t(y1) * w + size_t(x1)] - s[size_t(y0) * w + size_t(x1)] - s[size_t(y1) * w + size_t(x0)] +
               s[size_t(y0) * w + size_t(x0)];
    }

    int m_width, m_height;
    std::vector<uint8_t> m_across, m_down;
    std::vector<uint32_t> m_acrossSums, m_downSums;
};

// A held frame: the pane's picture, its view and the level it holds and
// where (the level's area in picture pixels).
struct HeldView {
    double scale = 1, left = 0, top = 0;
    int level = 0;
    QRect area;
};

// Where a frame held at a level parts from its contract with the exact
// picture of its state; empty where it keeps it. A pane pixel's footprint
// is the page pixels its square covers, taken out to the level's grid and
// widened by one level pixel: what the level's resampling reads. Away from
// coverage edges within that footprint the frame is within 2 levels of
// the reference; at one, within the range of the exact picture under it
// (and the reference), give or take 2.
inline std::string heldDifference(const QImage& got, const std::vector<uint32_t>& picture, int width, int height,
                                  const HeldEdges& edges, const HeldView& v)
{
    const QImage small = heldLevelOf(picture, width, height, v.level, v.area);
    const QImage wanted =
        heldReference(picture, width, height, small, v.level, v.area.topLeft(), got.width(), got.height(), v.scale,
                      v.left, v.top);
    if (got.size() != wanted.size())
        return "sizes " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + " and " +
               std::to_string(wanted.width()) + "x" + std::to_string(wanted.height());
    const int side = 1 << v.level;
    const auto snapDown = [side](int p, int origin) {
        const int d = p - origin;
        return origin + (d >= 0 ? d / side : -((-d + side - 1) / side)) * side;
    };
    const auto snapUp = [side, &snapDown](int p, int origin) {
        const int s = snapDown(p, origin);
        return s == p ? p : s + side;
    };
    size_t away = 0, atEdges = 0;
    int worst = 0;
    std::string first;
    for (int py = 0; py < got.height(); ++py) {
        const uint32_t* g = reinterpret_cast<const uint32_t*>(got.constScanLine(py));
        const uint32_t* w = reinterpret_cast<const uint32_t*>(wanted.constScanLine(py));
        const double v0 = (py - v.top) / v.scale, v1 = (py + 1 - v.top) / v.scale;
        const int y0 = std::max(0, snapDown(int(std::floor(v0)), v.area.y()) - side);
        const int y1 = std::min(height, snapUp(int(std::ceil(v1)), v.area.y()) + side);
        for (int px = 0; px < got.width(); ++px) {
            const double u0 = (px - v.left) / v.scale, u1 = (px + 1 - v.left) / v.scale;
            const double cx = (px + 0.5 - v.left) / v.scale, cy = (py + 0.5 - v.top) / v.scale;
            const bool onPage = cx >= 0 && cy >= 0 && cx < width && cy < height;
            const int x0 = std::max(0, snapDown(int(std::floor(u0)), v.area.x()) - side);
            const int x1 = std::min(width, snapUp(int(std::ceil(u1)), v.area.x()) + side);
            const bool edge = onPage && edges.any(x0, y0, x1, y1);
            bool off = false;
            int apart = 0;
            for (int c = 0; c < 24; c += 8) {
                const int a = int((g[px] >> c) & 0xffu);
                if (!edge) {
                    apart = std::max(apart, std::abs(a - int((w[px] >> c) & 0xffu)));
                    off = off || apart > 2;
                    continue;
                }
                // The reference's own value too: where the pane's grey meets
                // the page, the pixel shows what lies beside it.
                int lo = int((w[px] >> c) & 0xffu), hi = lo;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        const int p = int((picture[size_t(y) * size_t(width) + size_t(x)] >> c) & 0xffu);
                        lo = std::min(lo, p), hi = std::max(hi, p);
                    }
                const int out = a < lo - 2 ? lo - 2 - a : a > hi + 2 ? a - hi - 2 : 0;
                apart = std::max(apart, out);
                off = off || out > 0;
            }
            if (!off)
                continue;
            worst = std::max(worst, apart);
            if ((edge ? atEdges : away)++ == 0 && first.empty()) {
                char at[128];
                std::snprintf(at, sizeof at, "(%d, %d)%s: %08x, reference %08x", px, py, edge ? " at an edge" : "",
                              g[px], w[px]);
                first = at;
            }
        }
    }
    if (away == 0 && atEdges == 0)
        return std::string();
    char text[320];
    std::snprintf(text, sizeof text,
                  "%zu pane pixels more than 2 levels off the level away from edges, %zu outside the picture's "
                  "range at edges, by up to %d; first at %s (level %d over %d, %d, %d x %d)",
                  away, atEdges, worst, first.c_str(), v.level, v.area.x(), v.area.y(), v.area.width(),
                  v.area.height());
    return text;
}

} // namespace krHostTest
