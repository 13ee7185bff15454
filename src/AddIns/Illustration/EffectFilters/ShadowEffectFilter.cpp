/*
 * Paints a layer's drop shadow through the shared shadow helpers in filterblur, and keeps two
 * stored layouts readable. evaluateTileSize turns changed tiles into the area whose look changes
 * and the larger area to be worked, following the shadow both ways along its offset. workRegion
 * answers the similar question for a wanted area, and evaluateFilter does the painting. The size
 * and offset are taken from the filter on each call, so the regions follow its current settings.
 */
#include "AddIns/Illustration/EffectFilters/ShadowEffectFilter.h"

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

bool ShadowEffectFilter::registerType(epKernel::AddIn* addIn)
{
    return effectpattern::registerFilter<ShadowEffectFilter>(addIn, "ShadowEffectFilter");
}

// Unlike the inner shadow, the drop shadow had two layouts: the oldest held
// three settings of its own, read and dropped; the one written since holds
// none. Files of both keep opening.
void ShadowEffectFilter::registerSchemas(epKernel::AddIn* addIn, epKernel::EntityType* t)
{
    // Registered as read-only: records of version 1 can be loaded, while version 2 below is the
    // one written.
    kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
        1, epKernel::eSchemaVersion1, epKernel::eSchemaReadOnly, t, true);
    const int refFlags =
        epKernel::kMemberPersistent | epKernel::kMemberTransacted | epKernel::kMemberObsolete;
    // The names and the Int type describe what an old record holds. The default-constructed setter
    // gives the value nowhere to go, which is how it gets dropped.
    for (const char* name : {"m_offset", "m_angle", "m_intensity"})
        r1->addMember(new epKernel::PropRefMemberDesc<int32_t, ShadowEffectFilter>(
            krString::CString(name), "Int", addIn, 0,
            epKernel::PropRefMemberDesc<int32_t, ShadowEffectFilter>::Setter(), refFlags));
    // The returned helper is not kept, as this layout has no member to add.
    epKernel::MemberDescHelper::registerEntitySchema(2, epKernel::eSchemaVersion2, epKernel::eSchemaWritten,
                                                     t, true);
}

KR_EFFECT_FILTER_COMMON(ShadowEffectFilter, "ShadowEffectFilter")

ShadowEffectFilter* ShadowEffectFilter::getAsShadowEffectFilter(epKernel::Entity* entity)
{
    return dynamic_cast<ShadowEffectFilter*>(entity);
}

ShadowEffectFilter::ShadowEffectFilter() = default;

ShadowEffectFilter::ShadowEffectFilter(epKernel::IPFContext& context) : EffectFilter(context) {}

int ShadowEffectFilter::getOffsetX() const
{
    return filterblur::shadowOffsetX(*this);
}

int ShadowEffectFilter::getOffsetY() const
{
    return filterblur::shadowOffsetY(*this);
}

void ShadowEffectFilter::evaluateTileSize(ilTileManager& viewable, ilTileManager& expanded)
{
    const int k = sizeAtLevel();
    const int dx = getOffsetX(), dy = getOffsetY();
    // Copied first, since viewable grows inside the loop and the added tiles must not be spread
    // again.
    const kr::vector<ilTile> handed = viewable.getTiles();
    for (const ilTile& t : handed) {
        const ilTile t1 = filterblur::grown(t, k, k);
        viewable.appendTile(t1);
        // One more k than viewable gets, so that the blur at the rim of t1 has its source pixels.
        // With k = 4, a tile 20 wide at x = 0 gives t1 28 wide at x = -4 and t2 36 wide at x = -8.
        // An offset dx of 10 then puts the source tile at x = -18 and t4 at x = 6.
        const ilTile t2 = filterblur::grown(t1, k, k);
        expanded.appendTile(t2);
        // Where the shadow falling into the tile comes from.
        expanded.appendTile(ilTile(t2.x - dx, t2.y - dy, 0, t2.nx, t2.ny, 1));
        // Where the tile's own shadow falls.
        const ilTile t4 = filterblur::grown(ilTile(t.x + dx, t.y + dy, 0, t.nx, t.ny, 1), k, k);
        viewable.appendTile(t4);
        // The pixels under the displaced shadow are repainted too, so they need the same margin of
        // k.
        expanded.appendTile(filterblur::grown(t4, k, k));
    }
}

bool ShadowEffectFilter::workRegion(const ilTileManager& need, ilTileManager& work, ilTileManager& reads)
{
    work = filterblur::shadowWorkRegion(*this, need);
    // work already takes in the tiles the shadow falls from, so nothing further has to be read.
    reads = work;
    return true;
}

void ShadowEffectFilter::evaluateFilter(Image* image)
{
    // With false the layer's own alpha is blurred, not its inverse, so the shadow has the shape of
    // the layer.
    filterblur::paintShadow(*this, image, false, 9, 1);
}

} // namespace epIllustration
