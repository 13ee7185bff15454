#include "RasterEngine/PagedImages/ReducedLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/SmartImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

constexpr int kReducedPage = 128;

using ReducedPages = std::set<std::pair<int, int>>;

// Origins of the pages the tile touches.
void reducedPagesOf(const ilTile& t, ReducedPages& out)
{
    if (t.nx <= 0 || t.ny <= 0)
        return;
    const int64_t x0 = int64_t(t.x) >> 7 << 7, y0 = int64_t(t.y) >> 7 << 7;
    const int64_t x1 = int64_t(t.x) + t.nx, y1 = int64_t(t.y) + t.ny;
    for (int64_t y = y0; y < y1; y += kReducedPage)
        for (int64_t x = x0; x < x1; x += kReducedPage)
            out.emplace(int(x), int(y));
}

// The page of the level each page of the image falls in: a page of level
// k covers 2^k x 2^k of the image's.
ReducedPages reducedPagesAt(const ReducedPages& pages, int k)
{
    ReducedPages out;
    for (const auto& [x, y] : pages)
        out.emplace(x >> (7 + k) << 7, y >> (7 + k) << 7);
    return out;
}

// One page of level k made from the pixels of the image it covers, a
// band of 2^k rows of them at a time.
void reducedMakePage(ilSmartImage& from, ilSmartImage& to, int x, int y, int k, int chans,
                     std::vector<uint8_t>& in, std::vector<uint32_t>& sums, std::vector<uint8_t>& out)
{
    const int side = 1 << k, span = kReducedPage * side;
    const ilTile source(x * side, y * side, 0, span, span, 1);
    ilPixel solid;
    if (from.is_filled(source, solid, 0) && solid.nc() == chans) {
        to.fillTile3D(x, y, 0, kReducedPage, kReducedPage, 1, solid.elems());
        return;
    }
    const size_t row = size_t(span) * size_t(chans), rowOut = size_t(kReducedPage) * size_t(chans);
    const uint32_t count = uint32_t(side) * uint32_t(side), half = count / 2;
    in.resize(row * size_t(side));
    out.resize(rowOut * size_t(kReducedPage));
    for (int j = 0; j < kReducedPage; ++j) {
        from.getTile(source.x, source.y + j * side, span, side, in.data());
        sums.assign(rowOut, 0u);
        for (int r = 0; r < side; ++r) {
            const uint8_t* p = in.data() + size_t(r) * row;
            for (int i = 0; i < kReducedPage; ++i) {
                uint32_t* s = sums.data() + size_t(i) * size_t(chans);
                for (int q = 0; q < side; ++q, p += chans)
                    for (int c = 0; c < chans; ++c)
                        s[c] += p[c];
            }
        }
        uint8_t* o = out.data() + size_t(j) * rowOut;
        for (size_t i = 0; i < rowOut; ++i)
            o[i] = uint8_t((sums[i] + half) / count);
    }
    to.setTile(x, y, kReducedPage, kReducedPage, out.data());
}

} // namespace

ReducedLevels::ReducedLevels(int most) : m_most(std::clamp(most, 0, 6)) {}

ReducedLevels::~ReducedLevels() = default;

ilSmartImage* ReducedLevels::level(int k) const
{
    return k >= 1 && k == m_level ? m_pixels.get() : nullptr;
}

void ReducedLevels::clear()
{
    m_level = 0;
    m_pixels = nullptr;
    m_seen = nullptr;
    m_lastMade = 0;
}

bool ReducedLevels::update(ilSmartImage& image, int level)
{
    m_lastMade = 0;
    const int chans = image.getNumChans();
    if (level < 1 || level > m_most || image.getDataType() != ilTypeUChar || (chans != 1 && chans != 4)) {
        clear();
        return false;
    }
    // What changed since the last update, page by page; all of it the
    // first time, for another level, or where the pages cannot be told
    // apart (another fill).
    ReducedPages changed;
    ilTile bounds = image.getBounds();
    ilTileManager differing;
    const bool known = level == m_level && !m_seen.isNull() && image.DifferingArea(m_seen.get(), differing);
    if (known) {
        for (const ilTile& t : differing.getTiles())
            reducedPagesOf(t, changed);
    } else {
        m_level = level;
        m_pixels = new ilSmartImage(image.getFill());
        reducedPagesOf(bounds, changed);
    }
    // Whole pages shared with the image: copying them copies no pixels.
    kr::TempReference<ilSmartImage> seen(new ilSmartImage(image.getFill()));
    if (bounds.nx > 0 && bounds.ny > 0) {
        SnapOutTile(bounds);
        seen->copyTile3D(bounds.x, bounds.y, 0, bounds.nx, bounds.ny, 1, &image, bounds.x, bounds.y, 0);
    }
    m_seen = seen;

    std::vector<uint8_t> in, out;
    std::vector<uint32_t> sums;
    changed = reducedPagesAt(changed, level);
    for (const auto& [x, y] : changed)
        reducedMakePage(image, *m_pixels, x, y, level, chans, in, sums, out);
    m_lastMade = int64_t(changed.size());
    return true;
}

int ReducedLevels::levelFor(double zoom, int most)
{
    if (!(zoom < 1.0))
        return 0;
    if (!(zoom > 0.0))
        return std::max(0, most);
    // A zoom a hair under a power of two is that power's level.
    const int k = static_cast<int>(std::floor(std::log2(1.0 / zoom) + 1e-9));
    return std::clamp(k, 0, std::max(0, most));
}

ilTile ReducedLevels::reducedArea(const ilTile& area, int k)
{
    if (k <= 0 || area.nx <= 0 || area.ny <= 0)
        return area;
    k = std::min(k, 30);
    const int64_t x0 = int64_t(area.x) >> k, y0 = int64_t(area.y) >> k;
    const int64_t step = int64_t(1) << k;
    const int64_t x1 = (int64_t(area.x) + area.nx + step - 1) >> k, y1 = (int64_t(area.y) + area.ny + step - 1) >> k;
    return ilTile(int(x0), int(y0), 0, int(x1 - x0), int(y1 - y0), 1);
}
