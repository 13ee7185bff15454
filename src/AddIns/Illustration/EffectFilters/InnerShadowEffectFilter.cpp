/*
 * Paints a shadow inside a layer's shape by handing the whole job to the shared shadow helpers in
 * filterblur, which take the blur, offset, opacity and colour from the filter itself. What is
 * particular to this class is how it spreads damage, in evaluateTileSize, and the arguments it
 * gives paintShadow. It has no settings of its own.
 */
#include "AddIns/Illustration/EffectFilters/InnerShadowEffectFilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "AddIns/Illustration/EffectFilters/EffectFilterPattern.h"
#include "AddIns/Illustration/EffectFilters/FilterBlur.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/Convolution.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

bool InnerShadowEffectFilter::registerType(epKernel::AddIn* addIn)
{
    return effectpattern::registerFilter<InnerShadowEffectFilter>(addIn, "InnerShadowEffectFilter");
}

KR_EFFECT_FILTER_COMMON(InnerShadowEffectFilter, "InnerShadowEffectFilter")

InnerShadowEffectFilter* InnerShadowEffectFilter::getAsInnerShadowEffectFilter(epKernel::Entity* entity)
{
    return dynamic_cast<InnerShadowEffectFilter*>(entity);
}

InnerShadowEffectFilter::InnerShadowEffectFilter() = default;

InnerShadowEffectFilter::InnerShadowEffectFilter(epKernel::IPFContext& context) : EffectFilter(context) {}

int InnerShadowEffectFilter::getOffsetX() const
{
    return filterblur::shadowOffsetX(*this);
}

int InnerShadowEffectFilter::getOffsetY() const
{
    return filterblur::shadowOffsetY(*this);
}

void InnerShadowEffectFilter::evaluateTileSize(ilTileManager& viewable, ilTileManager& expanded)
{
    const int k = sizeAtLevel();
    const int dx = getOffsetX(), dy = getOffsetY();
    // A copy, because the loop appends to viewable while it walks the tiles handed in.
    const kr::vector<ilTile> handed = viewable.getTiles();
    for (const ilTile& t : handed) {
        viewable.appendTile(filterblur::grown(t, k, k));
        // The tile's shadow falls a light offset away, and is read from there.
        viewable.appendTile(filterblur::grown(ilTile(t.x + dx, t.y + dy, 0, t.nx, t.ny, 1), k, k));
    }
    // Read again so that the tiles just added are grown as well. With k = 4, a tile 10 wide at x =
    // 0 becomes 18 wide at x = -4, and that one puts 42 wide at x = -16 into expanded.
    const kr::vector<ilTile> grownList = viewable.getTiles();
    for (const ilTile& t : grownList)
        expanded.appendTile(filterblur::grown(t, 3 * k, 3 * k));
}

bool InnerShadowEffectFilter::workRegion(const ilTileManager& need, ilTileManager& work, ilTileManager& reads)
{
    work = filterblur::shadowWorkRegion(*this, need);
    // The shadow's source pixels are already part of work, so the same region serves for reading.
    reads = work;
    return true;
}

void InnerShadowEffectFilter::evaluateFilter(Image* image)
{
    // With true the alpha is inverted before the blur, so the shadow comes from the surroundings
    // and falls into the shape.
    filterblur::paintShadow(*this, image, true, 0, 10);
}

} // namespace epIllustration
