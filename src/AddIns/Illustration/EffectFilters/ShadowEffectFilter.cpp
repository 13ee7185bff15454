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

const epKernel::EntityType& ShadowEffectFilter::type()
{
    return effectpattern::typeOr<ShadowEffectFilter>(EffectFilter::type());
}

const epKernel::EntityType& ShadowEffectFilter::getType() const
{
    return type();
}

ShadowEffectFilter* ShadowEffectFilter::getAsShadowEffectFilter(epKernel::Entity* entity)
{
    return dynamic_cast<ShadowEffectFilter*>(entity);
}

kr::Reference<ShadowEffectFilter> ShadowEffectFilter::create(epKernel::Group* group, int flags)
{
    return effectpattern::create<ShadowEffectFilter>(group, flags, "ShadowEffectFilter");
}

kr::Reference<epKernel::Entity> ShadowEffectFilter::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

ShadowEffectFilter::ShadowEffectFilter() = default;

ShadowEffectFilter::ShadowEffectFilter(epKernel::IPFContext& context) : EffectFilter(context) {}

ShadowEffectFilter::~ShadowEffectFilter() = default;

void ShadowEffectFilter::txnDestroy()
{
    Entity::txnDestroy();
}

kr::Reference<epKernel::Entity> ShadowEffectFilter::clone(epKernel::CloneContext& context)
{
    return effectpattern::clone<ShadowEffectFilter>(context);
}

int ShadowEffectFilter::getOffsetX() const
{
    return static_cast<int>(double(getOffsetDistance()) *
                            std::sin(double(getLightDirection()) * 3.14159265358979323846 / 180.0));
}

int ShadowEffectFilter::getOffsetY() const
{
    return static_cast<int>(double(getOffsetDistance()) *
                            std::cos(double(getLightDirection()) * 3.14159265358979323846 / 180.0));
}

void ShadowEffectFilter::evaluateTileSize(ilTileManager& viewable, ilTileManager& expanded)
{
    const int k = std::clamp(getOffsetSize(), 0, effectlimits::kMaxSize);
    const int dx = getOffsetX(), dy = getOffsetY();
    const kr::vector<ilTile> handed = viewable.getTiles();
    for (const ilTile& t : handed) {
        const ilTile t1 = filterblur::grown(t, k, k);
        viewable.appendTile(t1);
        const ilTile t2 = filterblur::grown(t1, k, k);
        expanded.appendTile(t2);
        // Where the shadow falling into the tile comes from.
        expanded.appendTile(ilTile(t2.x - dx, t2.y - dy, 0, t2.nx, t2.ny, 1));
        // Where the tile's own shadow falls.
        const ilTile t4 = filterblur::grown(ilTile(t.x + dx, t.y + dy, 0, t.nx, t.ny, 1), k, k);
        viewable.appendTile(t4);
        expanded.appendTile(filterblur::grown(t4, k, k));
    }
}

void ShadowEffectFilter::evaluateFilter(Image* image)
{
    kr::TempReference<ilWQMImage> pixels =
        image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (pixels.isNull() || pixels->getNumChans() != 4)
        return;
    const ilTile u = image->getExpandedDamageTile().getUnionTile();
    if (u.nx <= 0 || u.ny <= 0 || u.nz <= 0)
        return;
    const int a = std::clamp(static_cast<int>(static_cast<float>(getOpacity()) / 100.0f * 256.0f), 0, 256);
    const PaintColor color = getColor();
    const int r = std::clamp(static_cast<int>(color.r * 255.0f), 0, 255);
    const int g = std::clamp(static_cast<int>(color.g * 255.0f), 0, 255);
    const int b = std::clamp(static_cast<int>(color.b * 255.0f), 0, 255);
    kr::TempReference<ilSmartImage> shadow(new ilSmartImage(NullPixel));
    kr::TempReference<ilConvolutionImg> conv(
        new ilConvolutionImg(ilSize(u.nx, u.ny, 1, 4), ilTypeUChar, ilOrderInterleaved));
    conv->copyTile3D(0, 0, 0, u.nx, u.ny, 1, pixels.get(), u.x, u.y, 0);
    const size_t count = static_cast<size_t>(u.nx) * static_cast<size_t>(u.ny);
    std::vector<uint8_t> px(count * 4);
    conv->Convolve(*getKernel(), true);
    conv->getTile(0, 0, u.nx, u.ny, px.data());
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = &px[i * 4];
        const int scaled = (p[3] * a) >> 8;
        const int o = scaled + 1;
        p[0] = static_cast<uint8_t>((o * r) >> 8);
        p[1] = static_cast<uint8_t>((o * g) >> 8);
        p[2] = static_cast<uint8_t>((o * b) >> 8);
        p[3] = static_cast<uint8_t>(scaled);
    }
    conv->setTile(0, 0, u.nx, u.ny, px.data());
    shadow->copyTile3D(u.x + getOffsetX(), u.y + getOffsetY(), 0, u.nx, u.ny, 1, conv.get(), 0, 0, 0);
    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(pixels.get()), 1));
    painter->blend_func(BlendFactor(9), BlendFactor(1));
    painter->rect_copy(u.x, u.y, u.nx, u.ny, kr::TempReference<ilImage>(shadow.get()), u.x, u.y, nullptr,
                       1.0f, 1.0f);
}

} // namespace epIllustration
