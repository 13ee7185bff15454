// What a frame held at a level of the page must show: the exact picture
// of its state reduced to that level on the page view's own grid, shown
// by the pane's own path for a level, to the rounding of the reduction
// away from edges; at an edge, no value outside what the exact picture
// holds under the pane pixel's footprint. Beside the states of the motions
// before and after it, it is weighed whole too: nearer its own than
// theirs, and not off its own one way over the item that moves.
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
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/Exchange/DocumentLayerTree.h"
#include "AddIns/Illustration/Exchange/LayerTree.h"
#include "AddIns/Illustration/Exchange/LayerTransfer.h"
#include "AddIns/Illustration/RasterPaint/BlendOptimizer.h"
#include "PanePicture.h"
#include "ScaledPage.h"

namespace krHostTest {

// Every layer composited afresh, nothing kept: the exact picture of the
// page's state (0xAARRGGBB, rows from the top).
inline std::vector<uint32_t> heldWholeDrawing(epIllustration::Illustration* doc)
{
    const bool kept = epIllustration::BlendOptimizer::setKeepsComposites(false);
    epIllustration::PageView fresh(doc);
    fresh.redrawAll();
    epIllustration::BlendOptimizer::setKeepsComposites(kept);
    const uint32_t* p = fresh.pixels();
    return p ? std::vector<uint32_t>(p, p + size_t(fresh.width()) * size_t(fresh.height())) : std::vector<uint32_t>();
}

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

// The pictures of the states beside a frame's own, either absent: the
// previous motion's and the next's; and, where given, each state's level
// as the page at rest shows it (heldLevelAtRest) in place of its picture
// reduced.
struct HeldNeighbours {
    const std::vector<uint32_t>* previous = nullptr;
    const std::vector<uint32_t>* next = nullptr;
    const QImage* previousLevel = nullptr;
    const QImage* nextLevel = nullptr;
};

// The page at rest at a level over `area` (picture pixels, its corner on
// the level's grid): each item's level composed through the page's trees,
// no item changing, as a held frame of no change shows it. Drawn by a view
// that reads the page as it stands, so asking changes nothing. Null where
// the page view draws no level there.
inline QImage heldLevelAtRest(epIllustration::Illustration* doc, int level, const QRect& area, int width, int height)
{
    epIllustration::PageView rest(doc, epIllustration::PageView::Reading::shares);
    rest.redrawAll();
    const QRect on = area.intersected(QRect(0, 0, width, height));
    if (on.isEmpty() || !rest.drawReduced({on.x(), on.y(), on.width(), on.height()}, level, nullptr, nullptr))
        return QImage();
    const epIllustration::PageView::Reduced& r = rest.reduced();
    if (r.level != level || QRect(r.area.x, r.area.y, r.area.width, r.area.height) != area)
        return QImage();
    return QImage(reinterpret_cast<const uchar*>(r.pixels.data()), r.width, r.height, r.width * 4,
                  QImage::Format_ARGB32_Premultiplied)
        .copy();
}

// How many levels two pane pixels are apart, over their colour channels.
inline int64_t heldApart(uint32_t a, uint32_t b)
{
    int64_t sum = 0;
    for (int c = 0; c < 24; c += 8)
        sum += std::abs(int((a >> c) & 0xffu) - int((b >> c) & 0xffu));
    return sum;
}

// Where a frame that keeps the per-pixel contract is still not its own
// state's; empty where it is. The range allowed at an edge holds a stroke
// a motion away, missing or fainter; weighed whole, such a frame parts.
//
// Nearer a neighbour: the frame's levels apart from its own state's
// reference, summed over the pane, more than 8 and a tenth over those
// apart from a neighbour's. Where the two references agree a pixel counts
// alike, so only the pixels the motion changed weigh; the slack is the
// two roads' rounding there.
//
// Off over the live item: over its footprint (the pane pixels where the
// frame's reference parts from every neighbour's, widened by what a level
// pixel reaches there), a channel off its reference one way (three
// quarters of what it is off is one way), on average by more than 0.15
// of a level (the composition at a level rounds a page-wide drag 0.05
// off) and in all by more than 3 levels a root pane pixel (what rounding
// by chance sums to stays within). A level's resampling and composition
// move a value across an edge, which keeps the sum; a layer missing or
// fainter shifts it.
inline std::string heldApartFromNeighbours(const QImage& got, const QImage& wanted,
                                           const std::vector<uint32_t>& picture, int width, int height,
                                           const HeldView& v, const HeldNeighbours& around)
{
    const int pw = got.width(), ph = got.height();
    const auto at = [pw](int x, int y) { return size_t(y) * size_t(pw) + size_t(x); };
    // How many neighbours' references each pane pixel parts from.
    std::vector<uint8_t> parts(size_t(pw) * size_t(ph), 0);
    uint8_t beside = 0;
    char text[256];
    struct Beside {
        const char* which;
        const std::vector<uint32_t>* picture;
        const QImage* level;
    };
    for (const auto& [which, other, level] : {Beside{"previous", around.previous, around.previousLevel},
                                               Beside{"next", around.next, around.nextLevel}}) {
        if (!other)
            continue;
        if (other->size() != picture.size())
            return std::string("the ") + which + " motion's picture is another size";
        ++beside;
        const QImage theirs =
            heldReference(*other, width, height,
                          level && !level->isNull() ? *level : heldLevelOf(*other, width, height, v.level, v.area),
                          v.level, v.area.topLeft(), pw, ph, v.scale, v.left, v.top);
        int64_t own = 0, near = 0;
        for (int py = 0; py < ph; ++py) {
            const uint32_t* g = reinterpret_cast<const uint32_t*>(got.constScanLine(py));
            const uint32_t* w = reinterpret_cast<const uint32_t*>(wanted.constScanLine(py));
            const uint32_t* t = reinterpret_cast<const uint32_t*>(theirs.constScanLine(py));
            for (int px = 0; px < pw; ++px) {
                own += heldApart(g[px], w[px]);
                near += heldApart(g[px], t[px]);
                parts[at(px, py)] += w[px] != t[px];
            }
        }
        if (own - near > 8 + near / 10) {
            std::snprintf(text, sizeof text,
                          "the frame lies nearer the %s motion's state than its own: %lld levels apart from its "
                          "own, %lld from the %s's (level %d)",
                          which, static_cast<long long>(own), static_cast<long long>(near), which, v.level);
            return text;
        }
    }
    if (beside == 0)
        return std::string();
    const int reach = int(std::ceil((1 << v.level) * v.scale)) + 1;
    std::vector<uint8_t> footprint(parts.size(), 0);
    for (int py = 0; py < ph; ++py)
        for (int px = 0; px < pw; ++px)
            if (parts[at(px, py)] == beside) {
                const int x0 = std::max(0, px - reach), x1 = std::min(pw - 1, px + reach);
                for (int y = std::max(0, py - reach); y <= std::min(ph - 1, py + reach); ++y)
                    std::fill(footprint.begin() + ptrdiff_t(at(x0, y)), footprint.begin() + ptrdiff_t(at(x1, y)) + 1,
                              uint8_t(1));
            }
    size_t inside = 0;
    int64_t sum[3] = {0, 0, 0}, apart[3] = {0, 0, 0};
    for (int py = 0; py < ph; ++py) {
        const uint32_t* g = reinterpret_cast<const uint32_t*>(got.constScanLine(py));
        const uint32_t* w = reinterpret_cast<const uint32_t*>(wanted.constScanLine(py));
        for (int px = 0; px < pw; ++px) {
            if (!footprint[at(px, py)])
                continue;
            ++inside;
            for (int c = 0; c < 3; ++c) {
                const int e = int((g[px] >> (8 * c)) & 0xffu) - int((w[px] >> (8 * c)) & 0xffu);
                sum[c] += e;
                apart[c] += std::abs(e);
            }
        }
    }
    for (int c = 2; c >= 0; --c) {
        const int64_t off = std::abs(sum[c]);
        if (inside == 0 || 4 * off < 3 * apart[c] || double(off) <= 0.15 * double(inside) ||
            double(off) <= 3.0 * std::sqrt(double(inside)))
            continue;
        std::snprintf(text, sizeof text,
                      "over the live item's footprint (%zu pane pixels) the frame's %s is %.2f levels off its own "
                      "state's reference on average, %lld of the %lld levels it is off one way (level %d)",
                      inside, c == 2 ? "red" : c == 1 ? "green" : "blue", double(sum[c]) / double(inside),
                      static_cast<long long>(off), static_cast<long long>(apart[c]), v.level);
        return text;
    }
    return std::string();
}

// Where a frame held at a level parts from its contract with the exact
// picture of its state; empty where it keeps it. A pane pixel's footprint
// is the page pixels its square covers, taken out to the level's grid and
// widened by one level pixel: what the level's resampling reads. Away from
// coverage edges within that footprint the frame is within 2 levels of
// the reference; at one, within the range of the exact picture under it
// (and the reference), give or take 2. The reference is the picture
// reduced, or where given the level as the page at rest shows it: layers
// reduced apart and composed, whose coverage meets at one edge, let the
// one beneath show there by a(1 - a), at rest as much as held.
inline std::string heldDifference(const QImage& got, const std::vector<uint32_t>& picture, int width, int height,
                                  const HeldEdges& edges, const HeldView& v, const HeldNeighbours& around = {},
                                  const QImage* atRest = nullptr)
{
    const QImage small =
        atRest && !atRest->isNull() ? *atRest : heldLevelOf(picture, width, height, v.level, v.area);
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
        return heldApartFromNeighbours(got, wanted, picture, width, height, v, around);
    char text[320];
    std::snprintf(text, sizeof text,
                  "%zu pane pixels more than 2 levels off the level away from edges, %zu outside the picture's "
                  "range at edges, by up to %d; first at %s (level %d over %d, %d, %d x %d)",
                  away, atEdges, worst, first.c_str(), v.level, v.area.x(), v.area.y(), v.area.width(),
                  v.area.height());
    return text;
}

} // namespace krHostTest
