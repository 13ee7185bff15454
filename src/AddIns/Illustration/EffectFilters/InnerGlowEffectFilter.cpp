/*
 * Lights the inside of a shape's edges: each pixel glows in proportion to its own alpha and to how
 * far the blurred alpha at its place falls short of 255. evaluateTileSize and workRegion say how
 * far a change spreads and how much has to be read for it, and evaluateFilter then works the
 * image's expanded damage. All three take their margins from m_radius through the same bounding
 * helper, so a change to one margin has to be matched in the others.
 */
#include "AddIns/Illustration/EffectFilters/InnerGlowEffectFilter.h"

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

// The table is built once, on the first call. Each entry ties a stored name to a member's byte
// offset and its setter. The cast for m_glowColor picks the int overload, as the base class's
// setColor is visible here too.
const std::vector<effectpattern::Field<InnerGlowEffectFilter>>& InnerGlowEffectFilter::storedFields()
{
    using F = InnerGlowEffectFilter;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static const std::vector<effectpattern::Field<F>> fields = {
        effectpattern::field<float>("m_radius", "Float", int64_t(offsetof(F, m_radius)), &F::setRadius),
        effectpattern::field<float>("m_intensity", "Float", int64_t(offsetof(F, m_intensity)),
                                    &F::setIntensity),
        effectpattern::field<int32_t>("m_glowColor", "Int", int64_t(offsetof(F, m_glowColor)),
                                      static_cast<void (F::*)(int)>(&F::setColor)),
    };
#pragma GCC diagnostic pop
    return fields;
}

bool InnerGlowEffectFilter::registerType(epKernel::AddIn* addIn)
{
    return effectpattern::registerFilter<InnerGlowEffectFilter>(addIn, "InnerGlowEffectFilter");
}

KR_EFFECT_FILTER_COMMON(InnerGlowEffectFilter, "InnerGlowEffectFilter")

KR_EFFECT_FILTER_CONSTRUCTORS(InnerGlowEffectFilter, InnerGlowEFTxnState)

InnerGlowEffectFilter* InnerGlowEffectFilter::getAsInnerGlowEffectFilter(epKernel::Entity* entity)
{
    return dynamic_cast<InnerGlowEffectFilter*>(entity);
}

// Takes the value unbounded; the bounds are applied where the radius is used, so a NaN or negative
// radius works as 0.
void InnerGlowEffectFilter::setRadius(float v)
{
    changeSetting(m_radius, float(v));
}
void InnerGlowEffectFilter::setIntensity(float v)
{
    changeSetting(m_intensity, float(v));
}
void InnerGlowEffectFilter::setColor(int v)
{
    changeSetting(m_glowColor, int32_t(v));
}

void InnerGlowEffectFilter::deepCopy(epKernel::CloneContext& context)
{
    EffectFilter::deepCopy(context);
    // A source of another type gives null here, and then only the base class's part is copied.
    if (auto* source = dynamic_cast<InnerGlowEffectFilter*>(context.getSource()))
        effectpattern::copyFields(*this, *source);
}

void InnerGlowEffectFilter::evaluateTileSize(ilTileManager& viewable, ilTileManager& expanded)
{
    // The blurred alpha of a changed pixel reads its radius around it, and
    // the blur's own margin must hold real pixels too: twice the radius more.
    const int r = filterblur::boundedRadius(m_radius);
    // At the default radius of 5 a tile grows by 5 pixels a side for viewable and by 15 for
    // expanded.
    filterblur::widen(viewable, expanded, r, r, 3 * r, 3 * r);
}

bool InnerGlowEffectFilter::workRegion(const ilTileManager& need, ilTileManager& work, ilTileManager& reads)
{
    // A pixel reads the blurred alpha at its place, the blur its radius
    // around it.
    const int r = filterblur::boundedRadius(m_radius);
    // The glow is not displaced, so no pixel outside need has to be worked.
    work = need;
    // With radius 5, a 64 x 64 tile at (0, 0) reads 74 x 74 pixels from (-5, -5).
    reads = filterblur::around(need, r, r);
    return true;
}

void InnerGlowEffectFilter::evaluateFilter(Image* image)
{
    kr::TempReference<ilWQMImage> pixels =
        image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (pixels.isNull() || pixels->getNumChans() != 4)
        return;
    const int C[3] = {getRed(), getGreen(), getBlue()};
    // Every tile reads its margin from the pixels as they were, not as an
    // earlier tile of this pass left them.
    struct Done {
        // p is the tile to write; ext is p grown by the radius, and gives the origin and row
        // length of out.
        ilTile p, ext;
        std::vector<uint8_t> out;
    };
    std::vector<Done> done;
    for (const ilTile& p : filterblur::workTiles(image->getExpandedDamageTile())) {
        // Fixed point with 256 as 1. The bound of 8 keeps k at 2048 at most, so 255 * 255 * k fits
        // in 32 bits.
        const int k = static_cast<int>(filterblur::boundedIntensity(m_intensity) * 256);
        const int r = filterblur::boundedRadius(m_radius);
        const ConvolutionKernel kernel(-1.0f, filterblur::boundedRadiusF(m_radius), 0.33333334f);
        filterblur::Extended e;
        if (!e.readAlpha(pixels.get(), filterblur::grown(p, r, r), kernel))
            continue;
        std::vector<uint8_t> out(e.plain.size());
        for (size_t o = 0; o < out.size(); o += 4) {
            const int a = e.plain[o + 3];
            const int b = e.alpha[o / 4];
            // Read as unsigned, as the glow always was: a negative strength glows fully.
            uint32_t g =
                (static_cast<uint32_t>(255 - b) * static_cast<uint32_t>(a) * static_cast<uint32_t>(k)) >> 16;
            // Strengths above 1 can pass a byte: k = 512, a = 255 and b = 0 give 508.
            if (g > 255)
                g = 255;
            for (int c = 0; c < 3; ++c) {
                // Scales the colour by the glow, then screens it over the pixel. With k = 256, a =
                // 255 and b = 128, g is 126; a colour channel of 255 gives e8 = 125, which lifts a
                // pixel channel of 100 to 177.
                const int e8 = static_cast<int>(g) * C[c] >> 8;
                const int v = 255 - (((255 - e.plain[o + size_t(c)]) * (255 - e8)) >> 8);
                // The pixels are premultiplied, so no channel may exceed the alpha.
                out[o + size_t(c)] = static_cast<uint8_t>(std::min(v, a));
            }
            out[o + 3] = static_cast<uint8_t>(a);
        }
        done.push_back({p, e.tile, std::move(out)});
    }
    // Writes only p out of each buffer; the margin round it was worked along but is dropped.
    for (const Done& d : done)
        filterblur::writeBack(pixels.get(), d.p, d.out, d.ext);
}

} // namespace epIllustration
