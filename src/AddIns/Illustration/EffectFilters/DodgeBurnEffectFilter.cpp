/*
 * Brightens or darkens the three colour bytes of each pixel by the matching component of one
 * packed colour, leaving alpha as it is. evaluateFilter first asks changesNothing, then fetches
 * kind and colour once and sends the damaged tiles through dodge or burn. Both settings change
 * through changeSetting, and storedFields ties their names to their members and setters.
 */
#include "AddIns/Illustration/EffectFilters/DodgeBurnEffectFilter.h"

#include <cstddef>
#include <utility>

#include "AddIns/Illustration/EffectFilters/EffectFilterPattern.h"
#include "AddIns/Illustration/EffectFilters/FilterPixels.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/Transactions/Transactions.h"

namespace epIllustration {

const std::vector<effectpattern::Field<DodgeBurnEffectFilter>>& DodgeBurnEffectFilter::storedFields()
{
    using F = DodgeBurnEffectFilter;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // The cast picks the int overload, because the base's setColor(PaintColor) is visible too and
    // a bare &F::setColor would be ambiguous. m_color here is this class's packed integer, which
    // hides the base member of that name.
    static const std::vector<effectpattern::Field<F>> fields = {
        effectpattern::field<int32_t>("m_effectType", "Int", int64_t(offsetof(F, m_effectType)),
                                      &F::setEffectType),
        effectpattern::field<int32_t>("m_color", "Int", int64_t(offsetof(F, m_color)),
                                      static_cast<void (F::*)(int)>(&F::setColor)),
    };
#pragma GCC diagnostic pop
    return fields;
}

bool DodgeBurnEffectFilter::registerType(epKernel::AddIn* addIn)
{
    return effectpattern::registerFilter<DodgeBurnEffectFilter>(addIn, "DodgeBurnEffectFilter");
}

KR_EFFECT_FILTER_COMMON(DodgeBurnEffectFilter, "DodgeBurnEffectFilter")

KR_EFFECT_FILTER_CONSTRUCTORS(DodgeBurnEffectFilter, DodgeBurnEFTxnState)

DodgeBurnEffectFilter* DodgeBurnEffectFilter::getAsDodgeBurnEffectFilter(epKernel::Entity* entity)
{
    return dynamic_cast<DodgeBurnEffectFilter*>(entity);
}

void DodgeBurnEffectFilter::setEffectType(int type)
{
    changeSetting(m_effectType, int32_t(type));
}

void DodgeBurnEffectFilter::setColor(int packed)
{
    changeSetting(m_color, int32_t(packed));
}

void DodgeBurnEffectFilter::deepCopy(epKernel::CloneContext& context)
{
    EffectFilter::deepCopy(context);
    // A source of another type, or none, leaves this filter's own two settings untouched.
    if (auto* source = dynamic_cast<DodgeBurnEffectFilter*>(context.getSource()))
        effectpattern::copyFields(*this, *source);
}

// Scales c up and caps it at alpha, as a premultiplied colour may not exceed it. With a = 200 and
// k = 155, c = 60 gives 60 * 255 / 100 = 153, while c = 100 gives 255 and is cut to 200. Testing c
// first keeps black black even at k = 255, where the division would be by zero.
int DodgeBurnEffectFilter::dodge(int c, int a, int k)
{
    int v;
    if (c == 0)
        v = 0;
    else if (k == 255)
        v = 255;
    else
        v = c * 255 / (255 - k);
    return v > a ? a : (v < 0 ? 0 : v);
}

// Stretches the distance below alpha. With a = 200 and k = 128, c = 150 gives 200 - 99 = 101,
// while c = 50 falls to -98 and is cut to 0. Full brightness, c == a, is tested first and so
// survives k = 0, which must not reach the division.
int DodgeBurnEffectFilter::burn(int c, int a, int k)
{
    int v;
    if (c == a)
        v = a;
    else if (k == 0)
        v = 0;
    else
        v = a + (c - a) * 255 / k;
    return v > a ? a : (v < 0 ? 0 : v);
}

bool DodgeBurnEffectFilter::changesNothing() const
{
    // A channel dodged by 0 or burnt by 255 keeps its level.
    const int still = m_effectType == kDodge ? 0 : m_effectType == kBurn ? 255 : -1;
    // A kind other than dodge or burn gives -1 and counts as no change. The default colour -1
    // reads as 255 in each component, so a burn with it changes nothing.
    return still < 0 || (getRed() == still && getGreen() == still && getBlue() == still);
}

void DodgeBurnEffectFilter::evaluateFilter(Image* image)
{
    // Skipped, the levels stay exact also where a colour byte exceeds its
    // alpha.
    if (changesNothing())
        return;
    const int k[3] = {getRed(), getGreen(), getBlue()};
    // Past the check above the kind is one of the two, so false means burn.
    const bool isDodge = m_effectType == kDodge;
    // Each pixel alone: parts of the pixels at once.
    filterpixels::forEachDamageTile(image, [&](uint8_t* pixels, size_t count) {
        // The parts share k and isDodge by reference, which works because they only read them.
        filterpixels::forParts(pixels, count, filterpixels::pixelParts(count), [&](size_t, uint8_t* p, size_t n) {
            for (size_t i = 0; i < n; ++i, p += 4) {
                const int a = p[3];
                // Stops before byte 3, so alpha stays what the clamping relied on.
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(isDodge ? dodge(p[c], a, k[c]) : burn(p[c], a, k[c]));
            }
        });
    });
}

} // namespace epIllustration
