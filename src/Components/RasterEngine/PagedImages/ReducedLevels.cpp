#include "RasterEngine/PagedImages/ReducedLevels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/SmartImage.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

constexpr int kReducedPage = 128;

std::atomic<int64_t> reducedPagesRead{0};
std::atomic<int64_t> reducedImagesCompared{0};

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

// Pixels of one page of the image reduced 2^k times into its block of the
// level's page (rows of 128 pixels): each the rounded mean of its square.
void reducedBlock(const std::vector<uint8_t>& in, int k, int chans, uint8_t* out)
{
    const int side = 1 << k, per = kReducedPage >> k, shift = 2 * k;
    const uint32_t half = (1u << shift) >> 1;
    const size_t rowOut = size_t(kReducedPage) * size_t(chans);
    if (chans == 4 && k <= 4) {
        // Two channels a word, in lanes of 16 bits: 256 values of 255 fit.
        const uint32_t* words = reinterpret_cast<const uint32_t*>(in.data());
        for (int j = 0; j < per; ++j)
            for (int i = 0; i < per; ++i) {
                uint32_t lo = 0, hi = 0;
                for (int r = 0; r < side; ++r) {
                    const uint32_t* p = words + size_t(j * side + r) * kReducedPage + size_t(i * side);
                    for (int q = 0; q < side; ++q) {
                        lo += p[q] & 0x00FF00FFu;
                        hi += (p[q] >> 8) & 0x00FF00FFu;
                    }
                }
                uint8_t* o = out + size_t(j) * rowOut + size_t(i) * 4;
                o[0] = uint8_t(((lo & 0xFFFFu) + half) >> shift);
                o[1] = uint8_t(((hi & 0xFFFFu) + half) >> shift);
                o[2] = uint8_t(((lo >> 16) + half) >> shift);
                o[3] = uint8_t(((hi >> 16) + half) >> shift);
            }
        return;
    }
    const size_t rowIn = size_t(kReducedPage) * size_t(chans);
    for (int j = 0; j < per; ++j)
        for (int i = 0; i < per; ++i)
            for (int c = 0; c < chans; ++c) {
                uint32_t sum = 0;
                for (int r = 0; r < side; ++r) {
                    const uint8_t* p =
                        in.data() + size_t(j * side + r) * rowIn + size_t(i * side) * size_t(chans);
                    for (int q = 0; q < side; ++q)
                        sum += p[size_t(q) * size_t(chans) + size_t(c)];
                }
                out[size_t(j) * rowOut + size_t(i) * size_t(chans) + size_t(c)] =
                    uint8_t((sum + half) >> shift);
            }
}

// One page of level k made from the pages of the image it covers, each
// read alone: a page of one value (an empty one among them) gives its
// block that value without its pixels being read. With `only`, the blocks
// of the image's other pages stay as the level holds them.
void reducedMakePage(ilSmartImage& from, ilSmartImage& to, int x, int y, int k, int chans, const ReducedPages* only,
                     std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    const int side = 1 << k, per = kReducedPage >> k;
    const size_t rowOut = size_t(kReducedPage) * size_t(chans);
    out.resize(rowOut * size_t(kReducedPage));
    in.resize(size_t(kReducedPage) * rowOut);
    if (only)
        to.getTile(x, y, kReducedPage, kReducedPage, out.data());
    for (int py = 0; py < side; ++py)
        for (int px = 0; px < side; ++px) {
            const int sx = x * side + px * kReducedPage, sy = y * side + py * kReducedPage;
            if (only && !only->count({sx, sy}))
                continue;
            uint8_t* block = out.data() + size_t(py * per) * rowOut + size_t(px * per) * size_t(chans);
            // The level's read leaves the page's place in the cache.
            const SmartImgPage::PlaceKept kept;
            ilPixel solid;
            if (from.is_filled(ilTile(sx, sy, 0, kReducedPage, kReducedPage, 1), solid, 0) &&
                solid.nc() == chans) {
                const uint8_t* v = static_cast<const uint8_t*>(solid.elems());
                for (int j = 0; j < per; ++j)
                    for (int i = 0; i < per; ++i)
                        std::copy(v, v + chans, block + size_t(j) * rowOut + size_t(i) * size_t(chans));
                continue;
            }
            reducedPagesRead.fetch_add(1, std::memory_order_relaxed);
            from.getTile(sx, sy, kReducedPage, kReducedPage, in.data());
            reducedBlock(in, k, chans, block);
        }
    // A page of one value is kept as that value.
    bool same = true;
    for (size_t i = size_t(chans); same && i < out.size(); i += size_t(chans))
        same = std::equal(out.data(), out.data() + chans, out.data() + i);
    if (same)
        to.fillTile3D(x, y, 0, kReducedPage, kReducedPage, 1, out.data());
    else
        to.setTile(x, y, kReducedPage, kReducedPage, out.data());
}

// The pages of level k made from the image; with `only`, from those of
// its pages alone.
void reducedMakeLevel(ilSmartImage* source, ilSmartImage& to, int level, int chans, const ReducedPages& pages,
                      const ReducedPages* only, const ilTile& bounds, std::vector<uint8_t>& in,
                      std::vector<uint8_t>& out)
{
    // A row of the level's pages at a time: the image's stored pages under
    // it are expanded on every core first, else each would expand here.
    // Pages changed since were written since: they are not stored, and
    // the rest of the row is not read.
    int row = 0;
    bool first = true;
    for (const auto& [x, y] : pages) {
        if (!only && (first || y != row)) {
            first = false;
            row = y;
            const int64_t side = int64_t(kReducedPage) << level;
            ilSmartImage::ExpandStoredAhead(&source, 1,
                                            ilTile(bounds.x, int(int64_t(y) << level), 0, bounds.nx, int(side), 1));
        }
        reducedMakePage(*source, to, x, y, level, chans, only, in, out);
    }
}

} // namespace

ReducedLevels::ReducedLevels(int most) : m_most(std::clamp(most, 0, 6)) {}

ReducedLevels::~ReducedLevels() = default;

int64_t ReducedLevels::pagesRead()
{
    return reducedPagesRead.load(std::memory_order_relaxed);
}

int64_t ReducedLevels::imagesCompared()
{
    return reducedImagesCompared.load(std::memory_order_relaxed);
}

ilSmartImage* ReducedLevels::level(int k) const
{
    return k >= 1 && k <= m_most ? m_pixels[k - 1].get() : nullptr;
}

int ReducedLevels::kept() const
{
    for (int k = 1; k <= m_most; ++k)
        if (level(k))
            return k;
    return 0;
}

void ReducedLevels::clear()
{
    for (kr::TempReference<ilSmartImage>& p : m_pixels)
        p = nullptr;
    for (int& p : m_pending)
        p = -1;
    m_seen = nullptr;
    m_seenTable = m_seenChanges = 0;
    m_lastMade = 0;
    m_made.clear();
}

bool ReducedLevels::update(ilSmartImage& image, int level)
{
    return bringUp(image, level, -1);
}

bool ReducedLevels::prepare(ilSmartImage& image, int level, int rows)
{
    return bringUp(image, level, std::max(rows, 0)) && m_pending[level - 1] < 0;
}

bool ReducedLevels::reducible(ilSmartImage& image)
{
    const int chans = image.getNumChans();
    return image.getDataType() == ilTypeUChar && (chans == 1 || chans == 4);
}

bool ReducedLevels::keeps(int k) const
{
    return level(k) != nullptr && m_pending[k - 1] < 0;
}

bool ReducedLevels::bringUp(ilSmartImage& image, int level, int rows)
{
    m_lastMade = 0;
    m_made.clear();
    const int chans = image.getNumChans();
    if (!reducible(image)) {
        clear();
        return false;
    }
    if (level < 1 || level > m_most)
        return false;
    // What changed since the last update, page by page; all of it where
    // the pages cannot be told apart (another fill): every level kept is
    // then made again as it is asked for.
    ReducedPages changed;
    ilTile bounds = image.getBounds();
    // An image asked for nothing that may change its pages since it was
    // seen is as it was seen, and needs no comparing; one seeded from
    // another changes with the other, and is compared.
    const SmartImage& table = *image.GetSmartImage();
    const bool still = !m_seen.isNull() && !image.HaveSeed() && table.GetIdentity() == m_seenTable &&
                       table.GetChangeCount() == m_seenChanges && bounds == m_seenBounds;
    if (!still) {
        reducedImagesCompared.fetch_add(1, std::memory_order_relaxed);
        m_seenTable = table.GetIdentity();
        m_seenChanges = table.GetChangeCount();
        m_seenBounds = bounds;
        ilTileManager differing;
        const bool known = !m_seen.isNull() && image.DifferingArea(m_seen.get(), differing);
        if (known) {
            for (const ilTile& t : differing.getTiles())
                reducedPagesOf(t, changed);
        } else {
            for (kr::TempReference<ilSmartImage>& p : m_pixels)
                p = nullptr;
        }
        // Whole pages shared with the image: copying them copies no pixels.
        kr::TempReference<ilSmartImage> seen(new ilSmartImage(image.getFill()));
        if (bounds.nx > 0 && bounds.ny > 0) {
            ilTile pages = bounds;
            SnapOutTile(pages);
            seen->copyTile3D(pages.x, pages.y, 0, pages.nx, pages.ny, 1, &image, pages.x, pages.y, 0);
        }
        m_seen = seen;
    }
    if (bounds.nx > 0 && bounds.ny > 0)
        SnapOutTile(bounds);

    // A level made in part keeps up only the rows it made: the rest is
    // made whole from the image as it is when its turn comes.
    const auto madeRows = [this](int k, ReducedPages pages) {
        if (m_pending[k - 1] >= 0)
            for (auto it = pages.begin(); it != pages.end();)
                it = it->second >= m_pending[k - 1] ? pages.erase(it) : std::next(it);
        return pages;
    };
    std::vector<uint8_t> in, out;
    ilSmartImage* const source = &image;
    // The level asked for last, so that what it made is what the caller
    // is told.
    for (int k = 1; k <= m_most; ++k) {
        if (k == level)
            continue;
        if (m_pixels[k - 1].isNull())
            m_pending[k - 1] = -1;
        else if (!changed.empty())
            reducedMakeLevel(source, *m_pixels[k - 1], k, chans, madeRows(k, reducedPagesAt(changed, k)), &changed,
                             bounds, in, out);
    }
    if (m_pixels[level - 1].isNull()) {
        m_pixels[level - 1] = new ilSmartImage(image.getFill());
        m_pending[level - 1] = std::numeric_limits<int>::min();
    }
    ReducedPages pages = madeRows(level, reducedPagesAt(changed, level));
    if (!pages.empty())
        reducedMakeLevel(source, *m_pixels[level - 1], level, chans, pages, &changed, bounds, in, out);
    if (m_pending[level - 1] >= 0 || m_pending[level - 1] == std::numeric_limits<int>::min()) {
        // The rows not made yet, from the lowest, as many as asked (all
        // for an update).
        ReducedPages all;
        reducedPagesOf(bounds, all);
        std::set<int> ahead;
        ReducedPages whole;
        for (const auto& page : reducedPagesAt(all, level))
            if (page.second >= m_pending[level - 1])
                ahead.insert(page.second);
        int next = -1;
        int taken = 0;
        for (int y : ahead) {
            if (rows >= 0 && taken == rows) {
                next = y;
                break;
            }
            ++taken;
        }
        for (const auto& page : reducedPagesAt(all, level))
            if (page.second >= m_pending[level - 1] && (next < 0 || page.second < next))
                whole.insert(page);
        reducedMakeLevel(source, *m_pixels[level - 1], level, chans, whole, nullptr, bounds, in, out);
        pages.insert(whole.begin(), whole.end());
        m_pending[level - 1] = next;
    }
    for (const auto& [x, y] : pages)
        m_made.emplace_back(x, y, 0, kReducedPage, kReducedPage, 1);
    m_lastMade = int64_t(pages.size());
    return true;
}

int ReducedLevels::heldLevelFor(double zoom, int64_t dirty, int most)
{
    most = std::clamp(most, 0, 6);
    // From one half up the canvas draws the image's own pixels, held or
    // not: what is in view is at most the view's pixels four times over.
    if (zoom >= 0.5)
        return 0;
    // A zoom a hair under a power of two is that power's level.
    int k = zoom > 0.0 ? static_cast<int>(std::floor(std::log2(1.0 / zoom) + 1e-9)) : most;
    k = std::clamp(k, 0, most);
    while (k < most && dirty > (kHeldPixels << (2 * k)))
        ++k;
    return k;
}

ilTile ReducedLevels::reducedArea(const ilTile& area, int k)
{
    if (k <= 0 || area.nx <= 0 || area.ny <= 0)
        return area;
    k = std::min(k, 30);
    const int64_t x0 = int64_t(area.x) >> k, y0 = int64_t(area.y) >> k;
    const int64_t step = int64_t(1) << k;
    const int64_t x1 = (int64_t(area.x) + area.nx + step - 1) >> k,
                  y1 = (int64_t(area.y) + area.ny + step - 1) >> k;
    return ilTile(int(x0), int(y0), 0, int(x1 - x0), int(y1 - y0), 1);
}
