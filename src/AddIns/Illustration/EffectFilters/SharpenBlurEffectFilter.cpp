#include "AddIns/Illustration/EffectFilters/SharpenBlurEffectFilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "AddIns/Illustration/EffectFilters/EffectFilterPattern.h"
#include "AddIns/Illustration/EffectFilters/FilterBlur.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/Transactions/Transactions.h"

namespace epIllustration {

const std::vector<effectpattern::Field<SharpenBlurEffectFilter>>& SharpenBlurEffectFilter::storedFields()
{
    using F = SharpenBlurEffectFilter;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static const std::vector<effectpattern::Field<F>> fields = {
        effectpattern::field<int32_t>("m_effectType", "Int", int64_t(offsetof(F, m_effectType)),
                                      &F::setEffectType),
        effectpattern::field<float>("m_sharpness", "Float", int64_t(offsetof(F, m_sharpness)),
                                    &F::setSharpness),
        effectpattern::field<float>("m_sharpenStrength", "Float", int64_t(offsetof(F, m_sharpenStrength)),
                                    &F::setSharpenStrength),
        effectpattern::field<float>("m_blurStrength", "Float", int64_t(offsetof(F, m_blurStrength)),
                                    &F::setBlurStrength),
    };
#pragma GCC diagnostic pop
    return fields;
}

bool SharpenBlurEffectFilter::registerType(epKernel::AddIn* addIn)
{
    return effectpattern::registerFilter<SharpenBlurEffectFilter>(addIn, "SharpenBlurEffectFilter");
}

KR_EFFECT_FILTER_COMMON(SharpenBlurEffectFilter, "SharpenBlurEffectFilter")

KR_EFFECT_FILTER_CONSTRUCTORS(SharpenBlurEffectFilter, SharpenBlurEFTxnState)

SharpenBlurEffectFilter* SharpenBlurEffectFilter::getAsSharpenBlurEffectFilter(epKernel::Entity* entity)
{
    return dynamic_cast<SharpenBlurEffectFilter*>(entity);
}

void SharpenBlurEffectFilter::setEffectType(int v)
{
    changeSetting(m_effectType, int32_t(v));
}
void SharpenBlurEffectFilter::setSharpness(float v)
{
    changeSetting(m_sharpness, v);
}
void SharpenBlurEffectFilter::setSharpenStrength(float v)
{
    changeSetting(m_sharpenStrength, v);
}
void SharpenBlurEffectFilter::setBlurStrength(float v)
{
    changeSetting(m_blurStrength, v);
}

void SharpenBlurEffectFilter::deepCopy(epKernel::CloneContext& context)
{
    EffectFilter::deepCopy(context);
    if (auto* source = dynamic_cast<SharpenBlurEffectFilter*>(context.getSource()))
        effectpattern::copyFields(*this, *source);
}

float SharpenBlurEffectFilter::strength() const
{
    // A stored strength is a radius: bounded so that a file cannot ask for
    // a huge kernel.
    float s = m_effectType == kSharpen ? m_sharpenStrength : m_effectType == kBlur ? m_blurStrength : 0.0f;
    if (!(s > 0))
        return 0.0f;
    return lengthAtLevel(s > float(effectlimits::kMaxStrength) ? float(effectlimits::kMaxStrength) : s);
}

bool SharpenBlurEffectFilter::changesNothing() const
{
    if (m_effectType != kSharpen && m_effectType != kBlur)
        return true;
    // Under 1 the kernel is the pixel alone and the box blur does not run.
    if (strength() < 1)
        return true;
    return m_effectType == kSharpen && m_sharpness == 0;
}

void SharpenBlurEffectFilter::evaluateTileSize(ilTileManager& viewable, ilTileManager& expanded)
{
    if (m_effectType != kSharpen && m_effectType != kBlur)
        return;
    const int s = static_cast<int>(strength());
    filterblur::widen(viewable, expanded, s, s, 2 * s, 2 * s);
}

bool SharpenBlurEffectFilter::workRegion(const ilTileManager& need, ilTileManager& work, ilTileManager& reads)
{
    work = need;
    reads = need;
    if (m_effectType != kSharpen && m_effectType != kBlur)
        return true;
    const float s = strength();
    const int a = static_cast<int>(s);
    const ConvolutionKernel kernel(m_effectType == kSharpen ? m_sharpness : -1.0f, s, 0.33333334f);
    // The box blur reaches a pixels. A sharpening kernel leaves its border
    // as it was: a kernel wider than the tiles' margin makes the bytes
    // depend on the tiles.
    const int h = filterblur::boxBlurred(kernel) ? a : static_cast<int>(kernel.GetSize() / 2);
    if (h > 2 * a)
        return false;
    reads = filterblur::around(need, 2 * a, 2 * a);
    return true;
}

void SharpenBlurEffectFilter::evaluateFilter(Image* image)
{
    kr::TempReference<ilWQMImage> pixels =
        image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (pixels.isNull() || pixels->getNumChans() != 4)
        return;
    // Every tile reads its margin from the pixels as they were, not as an
    // earlier tile of this pass left them.
    struct Done {
        ilTile t, g;
        kr::TempReference<ilConvolutionImg> conv;
    };
    std::vector<Done> done;
    if (changesNothing())
        return;
    const float sharpness = m_effectType == kSharpen ? m_sharpness : -1.0f;
    const float s = strength();
    const int a = static_cast<int>(s);
    const ConvolutionKernel kernel(sharpness, s, 0.33333334f);
    const kr::vector<ilTile>& tiles = image->getExpandedDamageTile().getTiles();
    // The box blur reaches a pixels: tiles near each other are blurred as
    // the box round them, whose inside gives each tile the bytes its own
    // grown tile would. The sharpening kernel keeps its border unchanged,
    // so each tile is worked alone there.
    const kr::vector<ilTile> boxes =
        filterblur::boxBlurred(kernel) ? filterblur::workTiles(image->getExpandedDamageTile(), 2 * a, 2 * a) : tiles;
    for (const ilTile& box : boxes) {
        if (box.nx <= 0 || box.ny <= 0 || box.nz <= 0)
            break;
        const ilTile g = filterblur::grown(box, 2 * a, 2 * a);
        kr::TempReference<ilConvolutionImg> conv(
            new ilConvolutionImg(ilSize(g.nx, g.ny, 1, 4), ilTypeUChar, ilOrderInterleaved));
        conv->copyTile3D(0, 0, 0, g.nx, g.ny, 1, pixels.get(), g.x, g.y, 0);
        conv->Convolve(kernel, true);
        for (const ilTile& t : tiles) {
            ilTile in(0, 0, 0, 0, 0, 1);
            if (t.intersects(box, &in) && in.nx > 0 && in.ny > 0)
                done.push_back({in, g, conv});
        }
    }
    for (const Done& d : done)
        pixels->copyTile3D(d.t.x, d.t.y, 0, d.t.nx, d.t.ny, 1, d.conv.get(), d.t.x - d.g.x, d.t.y - d.g.y, 0, nullptr,
                           1);
}

} // namespace epIllustration
