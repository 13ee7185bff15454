/*
 * Shades a layer's colours by the slope of its blurred alpha along the light direction. Radius and
 * angle become a whole-pixel light offset in lightOffset, which evaluateTileSize, workRegion and
 * evaluateFilter share. The first two declare how far pixels reach and the last does the reading,
 * so a change to the offset or to the blur margin concerns all three. evaluateFilter computes into
 * buffers and writes to the image only after its last tile is done.
 */
#include "AddIns/Illustration/EffectFilters/EmbossEffectFilter.h"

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

const std::vector<effectpattern::Field<EmbossEffectFilter>>& EmbossEffectFilter::storedFields()
{
    using F = EmbossEffectFilter;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // Built on the first call and shared by all instances. Each entry ties a stored name to a
    // member's offset and setter, so a renamed or retyped member needs its entry changed too. The
    // silenced warning is about offsetof on a class with virtual functions.
    static const std::vector<effectpattern::Field<F>> fields = {
        effectpattern::field<float>("m_radius", "Float", int64_t(offsetof(F, m_radius)), &F::setRadius),
        effectpattern::field<float>("m_angle", "Float", int64_t(offsetof(F, m_angle)), &F::setAngle),
        effectpattern::field<float>("m_intensity", "Float", int64_t(offsetof(F, m_intensity)),
                                    &F::setIntensity),
    };
#pragma GCC diagnostic pop
    return fields;
}

bool EmbossEffectFilter::registerType(epKernel::AddIn* addIn)
{
    return effectpattern::registerFilter<EmbossEffectFilter>(addIn, "EmbossEffectFilter");
}

KR_EFFECT_FILTER_COMMON(EmbossEffectFilter, "EmbossEffectFilter")

KR_EFFECT_FILTER_CONSTRUCTORS(EmbossEffectFilter, EmbossEFTxnState)

EmbossEffectFilter* EmbossEffectFilter::getAsEmbossEffectFilter(epKernel::Entity* entity)
{
    return dynamic_cast<EmbossEffectFilter*>(entity);
}

void EmbossEffectFilter::setRadius(float v)
{
    // No range is applied here: the users of m_radius bound it when they read it.
    changeSetting(m_radius, float(v));
}
void EmbossEffectFilter::setAngle(float v)
{
    changeSetting(m_angle, float(v));
}
void EmbossEffectFilter::setIntensity(float v)
{
    changeSetting(m_intensity, float(v));
}

void EmbossEffectFilter::deepCopy(epKernel::CloneContext& context)
{
    EffectFilter::deepCopy(context);
    if (auto* source = dynamic_cast<EmbossEffectFilter*>(context.getSource()))
        effectpattern::copyFields(*this, *source);
}

void EmbossEffectFilter::lightOffset(int& dx, int& dy) const
{
    const double t = double(m_angle) / 180.0 * 3.1415926;
    const double r = double(filterblur::boundedRadiusF(m_radius));
    // The cast cuts toward zero: a bounded radius of 5 at 135 degrees gives -3.54 and 3.54, so dx
    // = -3 and dy = 3.
    dx = static_cast<int>(std::cos(t) * r);
    dy = static_cast<int>(std::sin(t) * r);
}

void EmbossEffectFilter::evaluateTileSize(ilTileManager& viewable, ilTileManager& expanded)
{
    // A pixel reads the blurred alpha a light offset away on both sides, and
    // the blur reads its radius around that.
    const int r = filterblur::boundedRadius(m_radius);
    int dx = 0, dy = 0;
    lightOffset(dx, dy);
    // With r = 5 and dx = -3, gx is 8: viewable grows by 8 pixels sideways and expanded by 18.
    const int gx = r + std::abs(dx), gy = r + std::abs(dy);
    filterblur::widen(viewable, expanded, gx, gy, gx + 2 * r, gy + 2 * r);
}

bool EmbossEffectFilter::workRegion(const ilTileManager& need, ilTileManager& work, ilTileManager& reads)
{
    const int r = filterblur::boundedRadius(m_radius);
    int dx = 0, dy = 0;
    lightOffset(dx, dy);
    // Only the needed pixels are worked; the margin is merely read.
    work = need;
    reads = filterblur::around(need, r + std::abs(dx), r + std::abs(dy));
    return true;
}

void EmbossEffectFilter::evaluateFilter(Image* image)
{
    kr::TempReference<ilWQMImage> pixels =
        image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (pixels.isNull() || pixels->getNumChans() != 4)
        return;
    // Every tile reads its margin from the pixels as they were, not as an
    // earlier tile of this pass left them.
    struct Done {
        ilTile p, ext;
        std::vector<uint8_t> out;
    };
    std::vector<Done> done;
    for (const ilTile& p : filterblur::workTiles(image->getExpandedDamageTile())) {
        const int k = static_cast<int>(filterblur::boundedIntensity(m_intensity) * 256);
        int dx = 0, dy = 0;
        lightOffset(dx, dy);
        const int r = filterblur::boundedRadius(m_radius);
        const ConvolutionKernel kernel(-1.0f, filterblur::boundedRadiusF(m_radius), 0.33333334f);
        filterblur::Extended e;
        if (!e.readAlpha(pixels.get(), filterblur::grown(p, 2 * r, 2 * r), kernel))
            continue;
        const int W = e.tile.nx, H = e.tile.ny;
        std::vector<uint8_t> out(e.plain.size());
        auto alphaAt = [&](int j, int i) -> int {
            // Outside the extended tile the height counts as 0. at() gives a byte position in
            // four-channel pixels, hence the division for the one-byte alpha.
            return j < 0 || i < 0 || j >= W || i >= H ? 0 : e.alpha[e.at(j, i) / 4];
        };
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j) {
                const size_t o = e.at(j, i);
                const int a = e.plain[o + 3];
                const int L = alphaAt(j - dx, i - dy), M = alphaAt(j + dx, i + dy);
                // Maps the slope to a shade. With k = 256, level ground (L equal to M) gives 255 *
                // 256 >> 9 = 127, which leaves colours almost unchanged (200 becomes 198); a full
                // rise gives 255 and a full fall 0.
                const int s = ((L - M + 255) * k) >> 9;
                for (int c = 0; c < 3; ++c) {
                    const int b = e.plain[o + size_t(c)];
                    // The shading is 16-bit arithmetic: products keep their low 16 bits.
                    int v;
                    if (s < 128)
                        v = static_cast<int16_t>(static_cast<int16_t>(s) * b) >> 7;
                    else
                        v = 255 - (static_cast<int16_t>(static_cast<int16_t>(255 - static_cast<int16_t>(s)) *
                                                        (255 - b)) >>
                                   7);
                    // Keeps each colour at or below its alpha, as premultiplied pixels require.
                    v = std::min(v, a);
                    out[o + size_t(c)] = static_cast<uint8_t>(std::clamp(v, 0, 255));
                }
                out[o + 3] = static_cast<uint8_t>(a);
            }
        done.push_back({p, e.tile, std::move(out)});
    }
    // Only p is copied out of each buffer; the margin around it served for reading.
    for (const Done& d : done)
        filterblur::writeBack(pixels.get(), d.p, d.out, d.ext);
}

} // namespace epIllustration
