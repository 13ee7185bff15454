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

// The page of the next level each page of this one falls in: a page of the
// next covers 2 x 2 of this one's.
ReducedPages reducedPagesBelow(const ReducedPages& pages)
{
    ReducedPages out;
    for (const auto& [x, y] : pages)
        out.emplace(x >> 8 << 7, y >> 8 << 7);
    return out;
}

// One page of the reduced image made from the 256 x 256 pixels of the
// larger one it covers.
void reducedMakePage(ilSmartImage& from, ilSmartImage& to, int x, int y, int chans, std::vector<uint8_t>& in,
                     std::vector<uint8_t>& out)
{
    const ilTile source(2 * x, 2 * y, 0, 2 * kReducedPage, 2 * kReducedPage, 1);
    ilPixel solid;
    if (from.is_filled(source, solid, 0) && solid.nc() == chans) {
        to.fillTile3D(x, y, 0, kReducedPage, kReducedPage, 1, solid.elems());
        return;
    }
    const size_t row = size_t(2 * kReducedPage) * size_t(chans);
    in.assign(row * size_t(2 * kReducedPage), 0);
    out.assign(size_t(kReducedPage) * size_t(kReducedPage) * size_t(chans), 0);
    from.getTile(source.x, source.y, source.nx, source.ny, in.data());
    for (int j = 0; j < kReducedPage; ++j) {
        const uint8_t* a = in.data() + size_t(2 * j) * row;
        const uint8_t* b = a + row;
        uint8_t* o = out.data() + size_t(j) * size_t(kReducedPage) * size_t(chans);
        for (int i = 0; i < kReducedPage; ++i, a += 2 * chans, b += 2 * chans, o += chans)
            for (int c = 0; c < chans; ++c)
                o[c] = uint8_t((unsigned(a[c]) + a[c + chans] + b[c] + b[c + chans] + 2u) >> 2);
    }
    to.setTile(x, y, kReducedPage, kReducedPage, out.data());
}

} // namespace

ReducedLevels::ReducedLevels(int most) : m_most(std::max(0, most)) {}

ReducedLevels::~ReducedLevels() = default;

ilSmartImage* ReducedLevels::level(int k) const
{
    return k >= 1 && k <= count() ? m_levels[size_t(k - 1)].get() : nullptr;
}

void ReducedLevels::clear()
{
    m_levels.clear();
    m_seen = nullptr;
    m_lastMade = 0;
}

bool ReducedLevels::update(ilSmartImage& image)
{
    m_lastMade = 0;
    const int chans = image.getNumChans();
    if (image.getDataType() != ilTypeUChar || (chans != 1 && chans != 4)) {
        clear();
        return false;
    }
    // What changed since the last update, page by page; all of it the
    // first time, or where the pages cannot be told apart (another fill).
    ReducedPages changed;
    ilTile bounds = image.getBounds();
    ilTileManager differing;
    const bool known = !m_seen.isNull() && count() == m_most && image.DifferingArea(m_seen.get(), differing);
    if (known) {
        for (const ilTile& t : differing.getTiles())
            reducedPagesOf(t, changed);
    } else {
        m_levels.clear();
        for (int k = 0; k < m_most; ++k)
            m_levels.emplace_back(new ilSmartImage(image.getFill()));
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
    ilSmartImage* from = &image;
    for (int k = 0; k < m_most && !changed.empty(); ++k) {
        changed = reducedPagesBelow(changed);
        ilSmartImage* to = m_levels[size_t(k)].get();
        for (const auto& [x, y] : changed)
            reducedMakePage(*from, *to, x, y, chans, in, out);
        if (k == 0)
            m_lastMade = int64_t(changed.size());
        from = to;
    }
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
