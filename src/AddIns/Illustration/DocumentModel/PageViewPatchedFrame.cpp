#include "AddIns/Illustration/DocumentModel/PageViewPatchedFrame.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageLevels.h"
#include "AddIns/Illustration/DocumentModel/PageViewImpl.h"
#include "AddIns/Illustration/DocumentModel/PageViewShared.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// 1 / n for n from 1 to 255 (0 for 0), in doubles: a product by one rounds
// down to the integer quotient wherever the division would.
const std::array<double, 256> pageViewInverse = [] {
    std::array<double, 256> out{};
    for (int n = 1; n < 256; ++n)
        out[static_cast<size_t>(n)] = 1.0 / n;
    return out;
}();

// The rounded mean, channel by channel, of nx x ny pixels from `first`,
// each row `stride` pixels on from the last (below the last where negative).
uint32_t pageViewMean(const uint32_t* first, std::ptrdiff_t stride, int nx, int ny)
{
    uint64_t sum[4] = {0, 0, 0, 0};
    for (int j = 0; j < ny; ++j) {
        const uint32_t* p = first + j * stride;
        for (int i = 0; i < nx; ++i) {
            sum[0] += p[i] & 0xffu;
            sum[1] += (p[i] >> 8) & 0xffu;
            sum[2] += (p[i] >> 16) & 0xffu;
            sum[3] += p[i] >> 24;
        }
    }
    const uint64_t n = static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny);
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
        out |= static_cast<uint32_t>((sum[c] + n / 2) / n) << (8 * c);
    return out;
}

} // namespace

// The page drew the area (canvas rows from the bottom) again: the small
// picture's blocks over it are made again when next asked for.
void PageView::Impl::smallDrawn(const ilTile& t)
{
    if (small.level < 1 || small.stale.empty() || t.nx <= 0 || t.ny <= 0)
        return;
    const ilTile at = ReducedLevels::reducedArea(t, small.level);
    const ilTile in(at, small.area);
    if (in.nx <= 0 || in.ny <= 0)
        return;
    const int bx0 = (in.x - small.area.x) / kPageViewSmallBlock,
              bx1 = (in.x + in.nx - 1 - small.area.x) / kPageViewSmallBlock;
    const int by0 = (in.y - small.area.y) / kPageViewSmallBlock,
              by1 = (in.y + in.ny - 1 - small.area.y) / kPageViewSmallBlock;
    for (int by = by0; by <= by1; ++by)
        for (int bx = bx0; bx <= bx1; ++bx)
            small.stale[static_cast<size_t>(by) * static_cast<size_t>(small.blocksX) + static_cast<size_t>(bx)] = 1;
}

// The images beneath were damaged over the tile (canvas rows from the
// bottom): their blocks are made again when next needed, and the next
// frame is made whole.
void PageView::Impl::beneathDamaged(const ilTile& t)
{
    if (beneath.made.empty() || t.nx <= 0 || t.ny <= 0)
        return;
    const ilTile in(ReducedLevels::reducedArea(t, beneath.level), beneath.area);
    if (in.nx <= 0 || in.ny <= 0)
        return;
    const int side = beneath.side, ox = beneath.area.x / side, oy = beneath.area.y / side;
    for (int by = in.y / side - oy; by <= (in.y + in.ny - 1) / side - oy; ++by)
        for (int bx = in.x / side - ox; bx <= (in.x + in.nx - 1) / side - ox; ++bx)
            beneath.made[static_cast<size_t>(by) * static_cast<size_t>(beneath.blocksX) + static_cast<size_t>(bx)] = 0;
    kept.framed = false;
}

// The beneath's block holding the level pixel (area's own, rows from
// the bottom).
size_t PageView::Impl::beneathBlockOf(int i, int j) const
{
    // The side is a power of two, the area's corner not below 0.
    const int shift = beneath.shift;
    return static_cast<size_t>(((beneath.area.y + j) >> shift) - (beneath.area.y >> shift)) *
               static_cast<size_t>(beneath.blocksX) +
           static_cast<size_t>(((beneath.area.x + i) >> shift) - (beneath.area.x >> shift));
}

// One block of what lies beneath the changing item: the page of the
// full resolution under it, the items' outputs laid over the paper,
// over white, then each level pixel the rounded mean of its pixels
// within the page, as the page's picture is reduced. The items' stored
// pages there are expanded together first.
void PageView::Impl::makeBeneathBlock(size_t block)
{
    const ilTile& area = beneath.area;
    const int side = beneath.side, level = beneath.level, step = 1 << level;
    const int bx = static_cast<int>(block % static_cast<size_t>(beneath.blocksX)) + area.x / side;
    const int by = static_cast<int>(block / static_cast<size_t>(beneath.blocksX)) + area.y / side;
    const int i0 = std::max(0, bx * side - area.x), i1 = std::min(area.nx, (bx + 1) * side - area.x);
    const int j0 = std::max(0, by * side - area.y), j1 = std::min(area.ny, (by + 1) * side - area.y);
    beneath.made[block] = 1;
    if (i1 <= i0 || j1 <= j0)
        return;
    const int x0 = std::max(0, (area.x + i0) * step), x1 = std::min(width, (area.x + i1) * step);
    const int y0 = std::max(0, (area.y + j0) * step), y1 = std::min(height, (area.y + j1) * step);
    const int nx = x1 - x0, ny = y1 - y0;
    std::vector<uint32_t>& laid = beneathRows;
    if (nx > 0 && ny > 0) {
        const size_t count = static_cast<size_t>(nx) * static_cast<size_t>(ny);
        laid.assign(count, beneath.paper);
        std::vector<uint32_t>& rows = underRows;
        rows.resize(count);
        ilSmartImage::ExpandStoredAhead(beneath.outputs.data(), static_cast<int>(beneath.outputs.size()),
                                        ilTile(x0, y0, 0, nx, ny, 1));
        for (ilSmartImage* layer : beneath.outputs) {
            layer->getTile(x0, y0, nx, ny, rows.data());
            blendSimdOverRow(laid.data(), rows.data(), static_cast<int>(count), 0xffffffffu, true);
        }
        for (uint32_t& p : laid)
            p = pageViewOverWhite(p);
    }
    for (int j = j0; j < j1; ++j) {
        const int v0 = std::max(0, (area.y + j) * step), v1 = std::min(height, (area.y + j + 1) * step);
        uint32_t* out = beneath.pixels.data() + static_cast<size_t>(j) * static_cast<size_t>(area.nx);
        for (int i = i0; i < i1; ++i) {
            const int u0 = std::max(0, (area.x + i) * step), u1 = std::min(width, (area.x + i + 1) * step);
            if (u1 <= u0 || v1 <= v0) {
                out[i] = 0xffffffffu;
                continue;
            }
            out[i] = pageViewMean(laid.data() + static_cast<size_t>(v0 - y0) * static_cast<size_t>(nx) +
                                      static_cast<size_t>(u0 - x0),
                                  nx, u1 - u0, v1 - v0);
        }
    }
}

// The page's picture reduced over the area at the level: each pixel
// the rounded mean of the picture's pixels it covers within the page,
// made where the page drew since.
void PageView::Impl::makeSmall(int level, const ilTile& area)
{
    const bool same = small.level == level && small.area == area;
    if (!same) {
        small.level = level;
        small.area = area;
        small.pixels.assign(static_cast<size_t>(area.nx) * static_cast<size_t>(area.ny), 0xffffffffu);
        small.blocksX = (area.nx + kPageViewSmallBlock - 1) / kPageViewSmallBlock;
        small.blocksY = (area.ny + kPageViewSmallBlock - 1) / kPageViewSmallBlock;
        small.stale.assign(static_cast<size_t>(small.blocksX) * static_cast<size_t>(small.blocksY), 1);
    }
    small.remade.assign(small.stale.size(), 0);
    const int side = 1 << level;
    for (int by = 0; by < small.blocksY; ++by)
        for (int bx = 0; bx < small.blocksX; ++bx) {
            uint8_t& stale = small.stale[static_cast<size_t>(by) * static_cast<size_t>(small.blocksX) +
                                         static_cast<size_t>(bx)];
            if (!stale)
                continue;
            stale = 0;
            small.remade[static_cast<size_t>(by) * static_cast<size_t>(small.blocksX) + static_cast<size_t>(bx)] = 1;
            const int j1 = std::min(area.ny, (by + 1) * kPageViewSmallBlock);
            const int i1 = std::min(area.nx, (bx + 1) * kPageViewSmallBlock);
            for (int j = by * kPageViewSmallBlock; j < j1; ++j) {
                // Canvas rows from the bottom, the picture's from the top.
                const int y0 = std::max(0, (area.y + j) * side), y1 = std::min(height, (area.y + j + 1) * side);
                uint32_t* out = small.pixels.data() + static_cast<size_t>(j) * static_cast<size_t>(area.nx);
                for (int i = bx * kPageViewSmallBlock; i < i1; ++i) {
                    const int x0 = std::max(0, (area.x + i) * side), x1 = std::min(width, (area.x + i + 1) * side);
                    if (x1 <= x0 || y1 <= y0) {
                        out[i] = 0xffffffffu;
                        continue;
                    }
                    out[i] = smallMean(x0, x1, y0, y1);
                }
            }
        }
}

// The rounded mean of the picture's pixels over x0..x1, y0..y1 (canvas
// rows from the bottom), channel by channel.
uint32_t PageView::Impl::smallMean(int x0, int x1, int y0, int y1) const
{
    return pageViewMean(
        pixels.data() + static_cast<size_t>(height - 1 - y0) * static_cast<size_t>(width) + static_cast<size_t>(x0),
        -static_cast<std::ptrdiff_t>(width), x1 - x0, y1 - y0);
}

// The item's output at the level, its levels kept in now; null where
// it has none, false where it cannot be reduced.
bool PageView::Impl::levelOf(PageLevels& owner, LayerGroupItem* item, int level, PageViewSeen& now,
                             const ilSmartImage*& out, bool& changed)
{
    out = nullptr;
    Image* image = item->getOutputImage();
    kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
    if (!smart)
        return true;
    ilSmartImage* at = owner.level(image, *smart, level);
    if (!at)
        return false;
    auto seen = heldSeen.find(image);
    PageLevels::Seen was = seen != heldSeen.end() ? std::move(seen->second) : PageLevels::Seen();
    if (PageLevels::changedSince(at, was, nullptr))
        changed = true;
    now[image] = std::move(was);
    out = at;
    return true;
}

bool PageView::Impl::shownItem(const LayerGroupItem* item)
{
    return item && item->getVisibility() && item->getOpacity() >= 0.002;
}

// The items from the changing one up to the page's, the item first;
// false where it is not within the page shown.
bool PageView::Impl::pathTo(LayerGroup* group, const LayerGroupItem* live, std::vector<LayerGroupItem*>& path)
{
    for (epKernel::Instance* child : group->getChildren(false, false)) {
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(child);
        if (!item)
            continue;
        if (item == live) {
            path.push_back(item);
            return true;
        }
        if (LayerGroup* folder = LayerGroup::getAsLayerGroup(item))
            if (pathTo(folder, live, path)) {
                path.push_back(item);
                return true;
            }
    }
    return false;
}

// What an item beneath adds to the beneath's key: it and the items
// within it.
void PageView::Impl::beneathKeyOf(LayerGroupItem* item, std::vector<PageViewBeneath::Item>& key,
                                  std::vector<LayerGroupItem*>& items)
{
    const size_t from = items.size();
    pageViewItemsOf(item, items);
    for (size_t k = from; k < items.size(); ++k) {
        const LayerGroupItem* each = items[k];
        key.push_back({each, each->getOutputImage(), each->getBlendMode(), each->getOpacity(), each->getVisibility()});
    }
}

// The item's output at full resolution: null where it has none, false
// where it is not of four 8-bit channels.
bool PageView::Impl::outputOf(LayerGroupItem* item, ilSmartImage*& out)
{
    out = nullptr;
    Image* image = item->getOutputImage();
    kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
    if (!smart)
        return true;
    if (smart->getDataType() != ilTypeUChar || smart->getNumChans() != 4)
        return false;
    out = smart;
    return true;
}

bool PageView::Impl::drawReducedFrame(const Area& view, int level, const LayerGroupItem* live,
                                      ilSmartImage* output)
{
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    if (!root || !root->getCanvas() || !drawn || level < 1 || level > kReducedLevels || width <= 0 ||
        height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    // The paper's grain multiplies what lies over it: a change would
    // show through it.
    BackgroundLayer* paper = root->getBackgroundLayer();
    if (paper && paper->getVisibility() && paper->getTextureType() != 0)
        return false;
    const ilTile page(0, 0, 0, width, height, 1);
    const ilTile inView(ilTile(view.x, height - (view.y + view.height), 0, view.width, view.height, 1), page);
    if (inView.nx <= 0 || inView.ny <= 0)
        return false;
    const ilTile area = ReducedLevels::reducedArea(inView, level);
    const size_t count = static_cast<size_t>(area.nx) * static_cast<size_t>(area.ny);
    PageLevels* owner = PageLevels::of(document);
    if (!owner)
        return false;
    PageViewSeen now;
    const ilSmartImage* liveLevel = nullptr;
    bool changed = false, ownChanged = false;
    std::vector<const ilSmartImage*> over;
    std::vector<double> opacities;
    std::vector<PageViewBeneath::Item> underKey;
    std::vector<LayerGroupItem*> underItems;
    std::vector<ilSmartImage*> outputs;
    bool underDrawable = true;
    if (live) {
        std::vector<LayerGroupItem*> path;
        if (!pathTo(root, live, path))
            return false;
        // The items beneath the changing one on its way up, each
        // folder's top first, the innermost folder's first.
        std::vector<std::vector<ilSmartImage*>> beneathOf(path.size());
        for (size_t k = 0; k < path.size(); ++k) {
            LayerGroupItem* item = path[k];
            if (!shownItem(item) || item->getBlendMode() != eBlendNormal)
                return false;
            if (k > 0) {
                // A folder on the way: its opacity, no effect of its own.
                EffectOperator* effects = item->getEffectOperator();
                if (effects && !effects->getEnabledFilters().empty())
                    return false;
                opacities.push_back(item->getOpacity());
            }
            LayerGroup* group = k + 1 < path.size() ? LayerGroup::getAsLayerGroup(path[k + 1]) : root;
            if (!group)
                return false;
            bool past = false;
            for (epKernel::Instance* child : group->getChildren(false, false)) {
                LayerGroupItem* above = LayerGroupItem::getLayerGroupItem(child);
                if (above == item) {
                    past = true;
                    continue;
                }
                if (past && above)
                    beneathKeyOf(above, underKey, underItems);
                if (!shownItem(above))
                    continue;
                if (past) {
                    // Beneath: its output, read by blocks where the
                    // change moves the coverage.
                    ilSmartImage* at = nullptr;
                    if (above->getBlendMode() != eBlendNormal || !outputOf(above, at))
                        underDrawable = false;
                    else if (at)
                        beneathOf[k].push_back(at);
                    continue;
                }
                if (above->getBlendMode() != eBlendNormal)
                    return false;
                const ilSmartImage* at = nullptr;
                if (!levelOf(*owner, above, level, now, at, changed))
                    return false;
                if (at)
                    over.push_back(at);
            }
        }
        // Bottom first: the page's own items beneath, then each
        // folder's inwards.
        for (size_t k = path.size(); k-- > 0;)
            outputs.insert(outputs.end(), beneathOf[k].rbegin(), beneathOf[k].rend());
        // Its own output changes as the full resolution catches up: what
        // lies above it is left as it was.
        if (!levelOf(*owner, const_cast<LayerGroupItem*>(live), level, now, liveLevel, ownChanged))
            return false;
    }
    // What was seen of items gone, hidden or not needed goes.
    heldSeen = std::move(now);
    makeSmall(level, area);
    reduced.level = level;
    reduced.width = area.nx;
    reduced.height = area.ny;
    reduced.area.x = area.x * (1 << level);
    reduced.area.width = area.nx * (1 << level);
    reduced.area.height = area.ny * (1 << level);
    reduced.area.y = height - (area.y + area.ny) * (1 << level);
    reduced.changed.assign(1, reduced.area);
    if (!live) {
        // The page's picture alone.
        kept.framed = false;
        reduced.pixels.resize(count);
        for (int j = 0; j < area.ny; ++j)
            std::copy_n(small.pixels.data() + static_cast<size_t>(j) * static_cast<size_t>(area.nx), area.nx,
                        reduced.pixels.data() +
                            static_cast<size_t>(area.ny - 1 - j) * static_cast<size_t>(area.nx));
        return true;
    }
    const uint32_t paperColour = root->paperColour();
    if (beneath.level != level || !(beneath.area == area) || beneath.paper != paperColour ||
        beneath.items != underKey || beneath.outputs != outputs) {
        beneath.level = level;
        beneath.area = area;
        beneath.paper = paperColour;
        beneath.items = std::move(underKey);
        beneath.outputs = outputs;
        beneath.images.clear();
        pageViewImagesOf(underItems, beneath.images);
        beneath.shift = kPageViewBeneathShift - level;
        beneath.side = 1 << beneath.shift;
        beneath.blocksX = (area.x + area.nx - 1) / beneath.side - area.x / beneath.side + 1;
        beneath.blocksY = (area.y + area.ny - 1) / beneath.side - area.y / beneath.side + 1;
        beneath.pixels.assign(count, 0xffffffffu);
        beneath.made.assign(static_cast<size_t>(beneath.blocksX) * static_cast<size_t>(beneath.blocksY), 0);
        kept.framed = false;
    }
    if (changed || kept.item != live || kept.level != level || !(kept.area == area) || kept.over != over ||
        kept.underDrawable != underDrawable || kept.opacities != opacities ||
        kept.through.size() != (over.empty() ? 0 : count)) {
        kept.item = live;
        kept.level = level;
        kept.area = area;
        kept.over = over;
        kept.underDrawable = underDrawable;
        kept.opacities = opacities;
        kept.framed = false;
        float all = 1.0f;
        for (double o : opacities)
            all *= static_cast<float>(o);
        kept.all = all;
        kept.through.assign(over.empty() ? 0 : count, all);
        std::vector<uint32_t>& rows = layerRows;
        rows.resize(count);
        for (const ilSmartImage* layer : over) {
            const_cast<ilSmartImage*>(layer)->getTile(area.x, area.y, area.nx, area.ny, rows.data());
            for (size_t i = 0; i < count; ++i)
                kept.through[i] *= static_cast<float>(255u - (rows[i] >> 24)) * (1.0f / 255.0f);
        }
    }
    if (!kept.framed || ownChanged || kept.own.size() != count) {
        kept.own.assign(count, 0u);
        if (liveLevel)
            const_cast<ilSmartImage*>(liveLevel)->getTile(area.x, area.y, area.nx, area.ny, kept.own.data());
        kept.framed = false;
    }
    const bool whole = !kept.framed || reduced.pixels.size() != count;
    // The change: the output given less the item's own, through what
    // lies above; in the picture over white each colour moves by its
    // own change less the coverage's.
    std::vector<uint32_t>& out = layerRows;
    out.assign(count, 0u);
    if (output)
        output->getTile(area.x, area.y, area.nx, area.ny, out.data());
    if (whole) {
        reduced.pixels.resize(count);
        kept.shownOutput.assign(count, 0u);
    }
    // One share through for all where nothing lies above.
    const float* through = kept.over.empty() ? nullptr : kept.through.data();
    const auto frameOf = [&](size_t at, int i, int j, uint32_t& q) {
        const uint32_t a = out[at], b = kept.own[at], p = small.pixels[at];
        if (a == b) {
            q = p;
            return true;
        }
        const float t = through ? through[at] : kept.all;
        const int da = int(a >> 24) - int(b >> 24);
        // Coverage moved: what it uncovers or covers shows less or
        // more of what lies beneath.
        uint32_t under = 0xffffffffu;
        const int wasCover = int(b >> 24);
        if (da != 0 && t == 1.0f && 2 * (255 - wasCover) >= std::abs(da) && wasCover < 255) {
            // Nothing above it: the picture is its old output over
            // what lies beneath, which shows through enough of it to
            // be told within a level of this change.
            // The rounded quotient, by a reciprocal exact enough to
            // round as the division does.
            under = 0xff000000u;
            const double inverse = pageViewInverse[255 - wasCover];
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                const int seen = int((p >> shift) & 0xffu) - int((b >> (8 * c)) & 0xffu);
                const int v = seen <= 0 ? 0 : static_cast<int>((seen * 255 + (255 - wasCover) / 2 + 0.5) * inverse);
                under |= static_cast<uint32_t>(std::min(v, 255)) << shift;
            }
        } else if (da != 0 && std::abs(da) <= 1) {
            // A coverage a level off (the level's resampling): what
            // lies beneath moves it by a level at most, the picture
            // stands for it.
            under = p;
        } else if (da != 0) {
            if (!kept.underDrawable)
                return false;
            const size_t block = beneathBlockOf(i, j);
            if (!beneath.made[block])
                makeBeneathBlock(block);
            under = beneath.pixels[at];
        }
        q = p & 0xff000000u;
        // Layers keep red in the low byte, the picture in the third.
        if (t == 1.0f) {
            // In integers: da times a level over 255 never lies half
            // way between two, so its rounding is the float one's.
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                const int d = int((a >> (8 * c)) & 0xffu) - int((b >> (8 * c)) & 0xffu);
                const int m = da * int((under >> shift) & 0xffu);
                const int r = m >= 0 ? (m + 127) / 255 : -((127 - m) / 255);
                q |= static_cast<uint32_t>(std::clamp(int((p >> shift) & 0xffu) + d - r, 0, 255)) << shift;
            }
            return true;
        }
        for (int c = 0; c < 3; ++c) {
            const int shift = 16 - 8 * c;
            int d = int((a >> (8 * c)) & 0xffu) - int((b >> (8 * c)) & 0xffu);
            if (da != 0 || t != 1.0f) {
                const float moved =
                    t * (static_cast<float>(d) -
                         static_cast<float>(da) * static_cast<float>((under >> shift) & 0xffu) * (1.0f / 255.0f));
                d = static_cast<int>(moved + (moved < 0 ? -0.5f : 0.5f));
            }
            q |= static_cast<uint32_t>(std::clamp(int((p >> shift) & 0xffu) + d, 0, 255)) << shift;
        }
        return true;
    };
    // By runs of a small block's row: one the output left as the last
    // frame showed it, and the page did not draw again, stands.
    const int nx = area.nx, ny = area.ny, across = kPageViewSmallBlock;
    changedBlocks.assign(small.stale.size(), 0);
    for (int j = 0; j < ny; ++j) {
        const size_t row = static_cast<size_t>(j) * static_cast<size_t>(nx);
        uint32_t* line = reduced.pixels.data() + static_cast<size_t>(ny - 1 - j) * static_cast<size_t>(nx);
        for (int bx = 0; bx < small.blocksX; ++bx) {
            const int i0 = bx * across, i1 = std::min(nx, i0 + across);
            const size_t block =
                static_cast<size_t>(j / across) * static_cast<size_t>(small.blocksX) + static_cast<size_t>(bx);
            const bool redo = whole || small.remade[block];
            if (!redo && std::equal(out.data() + row + i0, out.data() + row + i1, kept.shownOutput.data() + row + i0))
                continue;
            for (int i = i0; i < i1; ++i) {
                const size_t at = row + static_cast<size_t>(i);
                if (!redo && out[at] == kept.shownOutput[at])
                    continue;
                uint32_t q = 0;
                if (!frameOf(at, i, j, q))
                    return false;
                kept.shownOutput[at] = out[at];
                if (whole || line[i] != q) {
                    line[i] = q;
                    changedBlocks[block] = 1;
                }
            }
        }
    }
    kept.framed = true;
    if (whole)
        return true;
    // What changed, by runs of blocks along each row of them.
    reduced.changed.clear();
    for (int by = 0; by < small.blocksY; ++by)
        for (int bx = 0; bx < small.blocksX;) {
            if (!changedBlocks[static_cast<size_t>(by) * static_cast<size_t>(small.blocksX) + static_cast<size_t>(bx)]) {
                ++bx;
                continue;
            }
            const int from = bx;
            while (bx < small.blocksX &&
                   changedBlocks[static_cast<size_t>(by) * static_cast<size_t>(small.blocksX) + static_cast<size_t>(bx)])
                ++bx;
            const int i0 = from * across, i1 = std::min(nx, bx * across);
            const int j0 = by * across, j1 = std::min(ny, (by + 1) * across);
            Area a;
            a.x = (area.x + i0) * (1 << level);
            a.width = (i1 - i0) * (1 << level);
            a.y = height - (area.y + j1) * (1 << level);
            a.height = (j1 - j0) * (1 << level);
            reduced.changed.push_back(a);
        }
    return true;
}

namespace {
int pageViewRoad = -1;
}

bool PageView::levelRoad()
{
    if (pageViewRoad < 0) {
        const char* on = std::getenv("KR_PAGE_LEVELS");
        pageViewRoad = on && on[0] == '1' ? 1 : 0;
    }
    return pageViewRoad == 1;
}

bool PageView::setLevelRoad(bool on)
{
    const bool was = levelRoad();
    pageViewRoad = on ? 1 : 0;
    return was;
}

} // namespace epIllustration
