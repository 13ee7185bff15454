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

const epKernel::EntityType& InnerShadowEffectFilter::type()
{
    return effectpattern::typeOr<InnerShadowEffectFilter>(EffectFilter::type());
}

const epKernel::EntityType& InnerShadowEffectFilter::getType() const
{
    return type();
}

InnerShadowEffectFilter* InnerShadowEffectFilter::getAsInnerShadowEffectFilter(epKernel::Entity* entity)
{
    return dynamic_cast<InnerShadowEffectFilter*>(entity);
}

kr::Reference<InnerShadowEffectFilter> InnerShadowEffectFilter::create(epKernel::Group* group, int flags)
{
    return effectpattern::create<InnerShadowEffectFilter>(group, flags, "InnerShadowEffectFilter");
}

kr::Reference<epKernel::Entity> InnerShadowEffectFilter::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

InnerShadowEffectFilter::InnerShadowEffectFilter() = default;

InnerShadowEffectFilter::InnerShadowEffectFilter(epKernel::IPFContext& context) : EffectFilter(context) {}

InnerShadowEffectFilter::~InnerShadowEffectFilter() = default;

void InnerShadowEffectFilter::txnDestroy()
{
    Entity::txnDestroy();
}

kr::Reference<epKernel::Entity> InnerShadowEffectFilter::clone(epKernel::CloneContext& context)
{
    return effectpattern::clone<InnerShadowEffectFilter>(context);
}

int InnerShadowEffectFilter::getOffsetX() const
{
    return static_cast<int>(double(getOffsetDistance()) *
                            std::sin(double(getLightDirection()) * 3.14159265358979323846 / 180.0));
}

int InnerShadowEffectFilter::getOffsetY() const
{
    return static_cast<int>(double(getOffsetDistance()) *
                            std::cos(double(getLightDirection()) * 3.14159265358979323846 / 180.0));
}

void InnerShadowEffectFilter::evaluateTileSize(ilTileManager& viewable, ilTileManager& expanded)
{
    const int k = std::clamp(getOffsetSize(), 0, effectlimits::kMaxSize);
    const int dx = getOffsetX(), dy = getOffsetY();
    const kr::vector<ilTile> handed = viewable.getTiles();
    for (const ilTile& t : handed) {
        viewable.appendTile(filterblur::grown(t, k, k));
        // The tile's shadow falls a light offset away, and is read from there.
        viewable.appendTile(filterblur::grown(ilTile(t.x + dx, t.y + dy, 0, t.nx, t.ny, 1), k, k));
    }
    const kr::vector<ilTile> grownList = viewable.getTiles();
    for (const ilTile& t : grownList)
        expanded.appendTile(filterblur::grown(t, 3 * k, 3 * k));
}

void InnerShadowEffectFilter::evaluateFilter(Image* image)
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
    conv->getTile(0, 0, u.nx, u.ny, px.data());
    for (size_t i = 0; i < count; ++i)
        px[i * 4 + 3] = static_cast<uint8_t>(255 - px[i * 4 + 3]);
    conv->setTile(0, 0, u.nx, u.ny, px.data());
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
    painter->blend_func(BlendFactor(0), BlendFactor(10));
    painter->rect_copy(u.x, u.y, u.nx, u.ny, kr::TempReference<ilImage>(shadow.get()), u.x, u.y, nullptr,
                       1.0f, 1.0f);
}

} // namespace epIllustration
