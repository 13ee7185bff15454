#include "AddIns/Illustration/DocumentModel/PageViewImpl.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageLevels.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PageViewLevel.h"
#include "AddIns/Illustration/DocumentModel/PageViewLevelChain.h"
#include "AddIns/Illustration/DocumentModel/PageViewPatchedFrame.h"
#include "AddIns/Illustration/DocumentModel/PageViewShared.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/RasterPaint/BlendOptimizer.h"
#include "AddIns/Illustration/RasterPaint/CompositorPaintOps.h"
#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/BlendKernels/BlendState.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

// The page's picture as it is drawn, reduced, with the changing item's
// change laid in: a layer blended by the normal rule adds its change
// times what the layers above it leave through (one minus their
// coverage) and its folders' opacities, less its coverage's change
// times what lies beneath it, which is read only where the coverage
// changed (a colour change alone reads none of it). Where the item or
// one above it on its way up is blended otherwise, or a folder on its
// way has an effect of its own, the change depends on what lies
// beneath in another way: not drawn so. A motion makes again only the
// pixels its output changed and those the page drew again since: the
// rest of the last frame stands.
bool PageView::Impl::drawReduced(const Area& view, int level, const LayerGroupItem* live, ilSmartImage* input)
{
    if (PageView::levelRoad()) {
        if (drawLevelFrame(view, level, live, input))
            return true;
        reduced.pixels.clear();
        reduced.changed.clear();
        reduced.width = reduced.height = 0;
        levelArea = ilTile(0, 0, 0, 0, 0, 1);
        return false;
    }
    // The change is laid in against the item's output as the picture
    // shows it: an output the picture has not drawn yet (the whole of
    // it drawn at a tool's press) is drawn first.
    if (Image* own = live && drawn ? live->getOutputImage() : nullptr;
        own && own->isDamaged()) {
        const std::vector<Area> ahead = update(false);
        drawnAhead.insert(drawnAhead.end(), ahead.begin(), ahead.end());
    }
    // The change is laid in as the item's output: its chain run on the
    // input given, where it reads no pixel around its own.
    ilSmartImage* output = input;
    kr::TempReference<ilSmartImage> chained;
    if (live && input && !pageViewChainIdentity(live)) {
        if (!pageViewChainRuns(live, true) || !drawn || width <= 0 || height <= 0) {
            dropHeld();
            return false;
        }
        const ilTile page(0, 0, 0, width, height, 1);
        const ilTile inView(ilTile(view.x, height - (view.y + view.height), 0, view.width, view.height, 1), page);
        const ilTile over(ReducedLevels::reducedArea(inView, level), input->getBounds());
        chained = new ilSmartImage();
        pageViewRunChain(live, level, input, over, chained.get());
        output = chained.get();
    }
    if (drawReducedFrame(view, level, live, output))
        return true;
    dropHeld();
    return false;
}

void PageView::Impl::dropHeld()
{
    reduced.pixels.clear();
    reduced.changed.clear();
    reduced.width = reduced.height = 0;
    kept.framed = false;
}

// The level's composite over the tile (level pixels, rows from the
// bottom) into the held picture, as draw lays the page's: over the
// paper's colour, times the paper's grain at the level, over white.
// Without grain the layers' composite may come as rows over the tile.
void PageView::Impl::showLevel(const ilTile& area, const ilTile& t, ilSmartImage* layers, ilSmartImage* grain,
                               uint32_t colour, const uint32_t* rows)
{
    const size_t count = static_cast<size_t>(t.nx) * static_cast<size_t>(t.ny);
    shownRows.assign(count, colour);
    if (!grain) {
        if (rows) {
            blendSimdOverRow(shownRows.data(), rows, static_cast<int>(count), 0xffffffffu, true);
        } else if (layers) {
            layerRows.assign(count, 0u);
            layers->getTile(t.x, t.y, t.nx, t.ny, layerRows.data());
            blendSimdOverRow(shownRows.data(), layerRows.data(), static_cast<int>(count), 0xffffffffu, true);
        }
    } else {
        uint32_t solid = colour;
        kr::TempReference<ilSmartImage> composite(new ilSmartImage(ilPixel(ilTypeUChar, 4, &solid)));
        {
            kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(composite.get()), 1));
            if (layers) {
                painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
                painter->rect_copy(t.x, t.y, t.nx, t.ny, kr::TempReference<ilImage>(layers), t.x, t.y, nullptr,
                                   1.0f, 1.0f);
            }
            painter->blend_func(BlendState::BlendZero, BlendState::BlendMultiply);
            painter->rect_copy(t.x, t.y, t.nx, t.ny, kr::TempReference<ilImage>(grain), t.x, t.y, nullptr, 1.0f,
                               1.0f);
        }
        composite->getTile(t.x, t.y, t.nx, t.ny, shownRows.data());
    }
    for (int j = 0; j < t.ny; ++j) {
        uint32_t* line = reduced.pixels.data() +
                         static_cast<size_t>(area.ny - 1 - (t.y + j - area.y)) * static_cast<size_t>(area.nx) +
                         static_cast<size_t>(t.x - area.x);
        pageViewOverWhiteRow(line, shownRows.data() + static_cast<size_t>(j) * static_cast<size_t>(t.nx), t.nx);
    }
}

// The held picture as the page composed at the level over the view:
// every item from its level (a leaf's own chain run there on its
// input's), the changing one from the input given (at the level, rows
// from the bottom; null leaves it out), through the folders' trees,
// kept between pictures so that a motion
// recomposes only where the levels changed and the changing item's
// footprint was or is. False before the first update, at a level out
// of range or for an image that cannot be reduced.
bool PageView::Impl::drawLevelFrame(const Area& view, int level, const LayerGroupItem* live,
                                    ilSmartImage* input)
{
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    if (!root || !root->getCanvas() || !drawn || level < 1 || level > kReducedLevels || width <= 0 ||
        height <= 0)
        return false;
    const ilTile page(0, 0, 0, width, height, 1);
    const ilTile inView(ilTile(view.x, height - (view.y + view.height), 0, view.width, view.height, 1), page);
    if (inView.nx <= 0 || inView.ny <= 0)
        return false;
    const ilTile area = ReducedLevels::reducedArea(inView, level);
    PageLevels* owner = PageLevels::of(document);
    if (!owner)
        return false;
    PageViewLevelKey key;
    key.level = level;
    key.live = live;
    key.look = pageViewLookOf(root);
    pageViewLevelKeyOf(root, 0, live, key);
    // The composition is kept across drags while the page's items and
    // the view stay: a press recomposes only what changed since.
    const bool afresh = !(key == levelPage.key) || !(area == levelArea);
    const bool reshow = afresh || reduced.level != level ||
                        reduced.pixels.size() != static_cast<size_t>(area.nx) * static_cast<size_t>(area.ny);
    BackgroundLayer* paper = root->getBackgroundLayer();
    Image* texture =
        paper && paper->getVisibility() && paper->getTextureType() != 0 ? paper->getBackgroundTexture() : nullptr;
    if (afresh) {
        levelPage.page = std::make_unique<PageViewLevelNode>();
        pageViewLevelNodesOf(root, live, *levelPage.page);
        levelPage.key = key;
        levelPage.liveShown = nullptr;
        // The grain multiplies the layers' composite as an image.
        levelPage.holdBetween(texture ? nullptr : live);
    }
    PageViewSeen now;
    std::vector<ilTile> dirty;
    if (!levelPage.bringUp(*owner, *levelPage.page, level, live, input, area, now, dirty))
        return false;
    ilSmartImage* grain = nullptr;
    if (texture) {
        kr::TempReference<ilWQMImage> pixels = texture->getWQMImage(false);
        ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
        if (!smart && !pixels.isNull()) {
            // A grain held otherwise is copied into pages once, over
            // the page, for its level to be made from.
            if (levelPage.grainOf != pixels.get()) {
                levelPage.grainOf = pixels.get();
                levelPage.grainCopy = new ilSmartImage(ilPixel(ilTypeUChar, 4, nullptr));
                levelPage.grainCopy->copyTile3D(0, 0, 0, width, height, 1, pixels.get(), 0, 0, 0);
            }
            smart = levelPage.grainCopy.get();
        }
        if (!smart || !levelPage.levelOf(*owner, texture, *smart, level, now, grain, dirty))
            return false;
    }
    levelPage.seen = std::move(now);
    const bool between = levelPage.between;
    const bool all = afresh || (between ? !levelPage.belowMade : levelPage.page->composite.isNull());
    const auto inArea = [&area](const std::vector<ilTile>& from, std::vector<ilTile>& out) {
        for (const ilTile& t : from) {
            const ilTile in(t, area);
            if (in.nx > 0 && in.ny > 0)
                out.push_back(in);
        }
        pageViewMerge(out);
    };
    // What the page's items from..to changed at the level (all of the
    // area the first time).
    const auto changedOf = [&](size_t from, size_t to) {
        std::vector<ilTile> changed, out;
        if (all)
            return std::vector<ilTile>(1, area);
        for (size_t k = from; k < to; ++k)
            if (const Image* holder = levelPage.page->children[k]->shown.holder.get())
                for (const ilTile& t : holder->getExpandedDamageTile().getTiles())
                    changed.push_back(t);
        inArea(changed, out);
        return out;
    };
    std::vector<ilTile> tiles;
    if (all)
        tiles.push_back(area);
    else
        inArea(dirty, tiles);
    levelArea = area;
    reduced.level = level;
    reduced.width = area.nx;
    reduced.height = area.ny;
    reduced.area.x = area.x * (1 << level);
    reduced.area.width = area.nx * (1 << level);
    reduced.area.height = area.ny * (1 << level);
    reduced.area.y = height - (area.y + area.ny) * (1 << level);
    reduced.pixels.resize(static_cast<size_t>(area.nx) * static_cast<size_t>(area.ny));
    reduced.changed.clear();
    const auto composeOver = [](const std::vector<ilTile>& over, auto&& run) {
        if (over.empty())
            return;
        ilTileManager manager;
        for (const ilTile& t : over)
            manager.appendTile(t);
        ilPageTileManager pages;
        pages.init(manager);
        manager.setTiles(pages);
        run(manager, pages);
    };
    if (!between) {
        composeOver(tiles, [&](const ilTileManager& manager, const ilPageTileManager& pages) {
            levelPage.compose(*levelPage.page, manager, pages, true);
        });
    } else {
        // The folders among the page's items as the page's own
        // composition makes them, each where it changed, then what
        // lies beneath the live item.
        for (size_t k = 0; k < levelPage.page->children.size(); ++k)
            if (PageViewLevelNode& child = *levelPage.page->children[k]; child.composed)
                composeOver(changedOf(k, k + 1), [&](const ilTileManager& manager, const ilPageTileManager& pages) {
                    levelPage.compose(child, manager, pages, false);
                });
        composeOver(changedOf(levelPage.liveAt + 1, levelPage.page->children.size()),
                    [&](const ilTileManager& manager, const ilPageTileManager& pages) {
            CompositorPaintOps ops;
            levelPage.belowTree.evaluateImage(levelPage.below.get(), ops, manager, pages);
            ops.run();
        });
        levelPage.belowMade = true;
    }
    PageViewLevel::settle(*levelPage.page);
    // A picture shown afresh from the kept composition: all of it.
    if (reshow)
        tiles.assign(1, area);
    ilSmartImage* layers = levelPage.page->composite.get();
    // Without grain a tile is laid and shown a strip of rows at a time:
    // the strip's rows stay in the cache from one pass to the next.
    constexpr int kStripPixels = 1 << 14;
    for (const ilTile& t : tiles) {
        const int strip = grain ? t.ny : std::max(1, kStripPixels / std::max(1, t.nx));
        for (int y = t.y; y < t.y + t.ny; y += strip) {
            const ilTile s(t.x, y, 0, t.nx, std::min(strip, t.y + t.ny - y), 1);
            if (between)
                levelPage.layBetween(s, underRows, beneathRows);
            showLevel(area, s, layers, grain, root->paperColour(), between ? underRows.data() : nullptr);
        }
        Area a;
        a.x = t.x * (1 << level);
        a.width = t.nx * (1 << level);
        a.y = height - (t.y + t.ny) * (1 << level);
        a.height = t.ny * (1 << level);
        reduced.changed.push_back(a);
    }
    return true;
}

bool PageView::drawReduced(const Area& view, int level, const LayerGroupItem* item, ilSmartImage* output)
{
    return m_impl->drawReduced(view, level, item, output);
}

void PageView::dropReduced()
{
    // The small picture of the page stays: the page's drawing keeps it
    // up to date, and the next operation starts from it.
    // What lies beneath stays too, while the items beneath stay as they
    // are: the next drag over them reads none of them again. The images'
    // levels are the page's owner's, kept up from each change; the page
    // composed at the level stays, to be brought up from them.
    m_impl->heldSeen.clear();
    m_impl->kept = PageViewReducedKept();
    m_impl->reduced = Reduced();
}

const PageView::Reduced& PageView::reduced() const
{
    return m_impl->reduced;
}

} // namespace epIllustration
