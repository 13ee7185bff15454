/*
 * Runs one item's enabled effects and opacity over tiles of a reduced level, and answers the
 * questions a caller asks before doing so. The enabled effects come from a single helper, so the
 * checks, the key, the reach and the run go by the same list. A run widens the tile by what the
 * effects read, evaluates them on a scratch image, and passes the result to the fade, which writes
 * the tile into the output.
 */
#include "AddIns/Illustration/DocumentModel/PageViewLevelChain.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/EffectFilters/EffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/GraphOperators/OpacityOperator.h"
#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/BlendKernels/BlendState.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

kr::vector<EffectFilter*> pageViewFiltersOf(const LayerGroupItem* item)
{
    EffectOperator* effects = item->getEffectOperator();
    return effects ? effects->getEnabledFilters() : kr::vector<EffectFilter*>();
}

bool pageViewChainIdentity(const LayerGroupItem* item)
{
    // The 0.998 has to stay equal to the bound in pageViewFade: at 0.999 that function copies its
    // pixels unchanged, so skipping the chain gives the same picture.
    return item->getOpacity() >= 0.998 && pageViewFiltersOf(item).empty();
}

bool pageViewChainRuns(const LayerGroupItem* item, bool perPixel)
{
    for (EffectFilter* f : pageViewFiltersOf(item)) {
        if (!f->runsAtLevel() || (perPixel && f->readsAround()))
            return false;
    }
    return true;
}

Image* pageViewChainInput(const LayerGroupItem* item)
{
    EffectOperator* effects = item->getEffectOperator();
    kr::vector<Image*> inputs;
    if (effects)
        effects->getInputImages(inputs);
    // Null stands both for no input and for several, so a caller cannot tell the two apart.
    return inputs.size() == 1 ? inputs[0] : nullptr;
}

uint64_t pageViewChainOf(const LayerGroupItem* item)
{
    // Each value is xored in and the sum then multiplied, so the order of the effects counts too.
    // Opacity is not part of the number, and an item without effects gives this starting value,
    // not 0.
    uint64_t h = 1469598103934665603ull;
    for (EffectFilter* f : pageViewFiltersOf(item)) {
        for (uint64_t v : {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(f)), f->revision()})
            h = (h ^ v) * 1099511628211ull;
    }
    return h;
}

void pageViewChainReach(const kr::vector<EffectFilter*>& filters, int level, std::vector<ilTile>& tiles)
{
    if (filters.empty() || tiles.empty())
        return;
    // Has to be in force before the effects are asked for their reach, and stays so until the
    // function returns.
    EffectFilter::AtLevel scope(filters, level);
    ilTileManager viewable, expanded;
    for (const ilTile& t : tiles)
        if (t.nx > 0 && t.ny > 0) {
            viewable.appendTile(t);
            expanded.appendTile(t);
        }
    // The same two managers go to each effect in turn, so a later effect meets the tiles as the
    // earlier ones left them.
    for (EffectFilter* f : filters)
        f->evaluateTileSize(viewable, expanded);
    const kr::vector<ilTile>& out = expanded.getTiles();
    tiles.assign(out.begin(), out.end());
}

void pageViewRunChain(const LayerGroupItem* item, int level, ilSmartImage* input, const ilTile& t, ilSmartImage* out)
{
    if (t.nx <= 0 || t.ny <= 0)
        return;
    const uint32_t none = 0;
    if (!input) {
        out->fillTile3D(t.x, t.y, 0, t.nx, t.ny, 1, &none);
        return;
    }
    const kr::vector<EffectFilter*> filters = pageViewFiltersOf(item);
    if (filters.empty()) {
        pageViewFade(input, out, item->getOpacity(), t);
        return;
    }
    EffectFilter::AtLevel scope(filters, level);
    ilTileManager viewable(t), expanded(t);
    for (EffectFilter* f : filters)
        f->evaluateTileSize(viewable, expanded);
    // One rectangle around all that is read, so a single copy fills the scratch image.
    const ilTile reads = expanded.getUnionTile();
    kr::Reference<Image> work = Image::create(nullptr, 4);
    if (work.isNull()) {
        out->fillTile3D(t.x, t.y, 0, t.nx, t.ny, 1, &none);
        return;
    }
    // The pixels keep their level coordinates, so t and reads hold for the scratch image without
    // an offset.
    work->copyImageFrom(kr::TempReference<ilWQMImage>(input), reads, reads.x, reads.y);
    work->addDamageTile(ilTileManager(t), ilTileManager(reads));
    for (EffectFilter* f : filters)
        f->evaluateFilter(work.get());
    kr::TempReference<ilWQMImage> done = work->getWQMImage(false);
    if (done.isNull()) {
        out->fillTile3D(t.x, t.y, 0, t.nx, t.ny, 1, &none);
        return;
    }
    // Only t is written out; the margin read around it is dropped with the scratch image.
    pageViewFade(done.get(), out, item->getOpacity(), t);
}

void pageViewFade(ilImage* from, ilSmartImage* to, double opacity, const ilTile& p)
{
    if (opacity < 0.002) {
        const uint32_t none = 0;
        to->fillTile3D(p.x, p.y, 0, p.nx, p.ny, 1, &none);
        return;
    }
    if (opacity >= 0.998) {
        to->copyTile3D(p.x, p.y, 0, p.nx, p.ny, 1, from, p.x, p.y, 0);
        return;
    }
    const uint8_t v = OpacityOperator::fillValue(opacity);
    if (from->getDataType() == ilTypeUChar && from->getNumChans() == 4) {
        // The row the paint operations scale by a constant with, without
        // an image between: a band of rows at a time.
        std::vector<uint32_t> rows;
        // A band holds about 65536 pixels but at least one row: a width of 1000 gives 65 rows, so
        // a height of 150 goes as 65, 65 and 20.
        const int band = std::max(1, (1 << 16) / std::max(1, p.nx));
        for (int y = p.y; y < p.y + p.ny; y += band) {
            const int n = std::min(band, p.y + p.ny - y);
            rows.assign(static_cast<size_t>(p.nx) * static_cast<size_t>(n), 0u);
            from->getTile(p.x, y, p.nx, n, rows.data());
            // The product repeats v in all four bytes, 128 giving 0x80808080, so coverage is
            // scaled along with colour.
            BlendState::scale_const_row_32(rows.data(), v * 0x01010101u, p.nx * n);
            to->setTile(p.x, y, p.nx, n, rows.data());
        }
        return;
    }
    uint8_t fill[4];
    for (int i = 0; i < 4; ++i)
        fill[i] = v;
    // Other pixel formats go through a four-channel 8-bit image whose origin is the tile's corner,
    // hence the zero coordinates until the copy back.
    kr::TempReference<ilZTMemoryImg> tmp(new ilZTMemoryImg(ilSize(p.nx, p.ny, 1, 4), ilTypeUChar, ilOrderInterleaved));
    tmp->copyTile3D(0, 0, 0, p.nx, p.ny, 1, from, p.x, p.y, 0);
    {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(tmp.get()), 1));
        painter->blend_func(BlendState::BlendFactor(0), BlendState::BlendFactor(6));
        painter->rect_fill(0, 0, p.nx, p.ny, fill, nullptr);
    }
    to->copyTile3D(p.x, p.y, 0, p.nx, p.ny, 1, tmp.get(), 0, 0, 0);
}

} // namespace epIllustration
