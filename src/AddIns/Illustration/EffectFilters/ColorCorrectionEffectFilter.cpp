#include "AddIns/Illustration/EffectFilters/ColorCorrectionEffectFilter.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "AddIns/Illustration/EffectFilters/EffectFilterPattern.h"
#include "AddIns/Illustration/EffectFilters/FilterPixels.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/ImageGraph/ColorSpaces.h"

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& correctionTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

}  // namespace

struct ColorCorrectionSchema {
    static void add(epKernel::AddIn* addIn)
    {
        using F = ColorCorrectionEffectFilter;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        static const effectpattern::IntMember<F> members[] = {
            {"m_brightness", int64_t(offsetof(F, m_brightness)), &F::setBrightness},
            {"m_contrast", int64_t(offsetof(F, m_contrast)), &F::setContrast},
            {"m_shiftHue", int64_t(offsetof(F, m_shiftHue)), &F::setShiftHue},
            {"m_shiftSaturation", int64_t(offsetof(F, m_shiftSaturation)), &F::setShiftSaturation},
            {"m_shiftLuminance", int64_t(offsetof(F, m_shiftLuminance)), &F::setShiftLuminance},
        };
#pragma GCC diagnostic pop
        effectpattern::addSchemas(addIn, correctionTypeRef().get(), members);
    }
    static int32_t* at(ColorCorrectionEffectFilter& f, int i)
    {
        int32_t* all[5] = {&f.m_brightness, &f.m_contrast, &f.m_shiftHue, &f.m_shiftSaturation, &f.m_shiftLuminance};
        return all[i];
    }
};

kr::Reference<epKernel::ITxnState> ColorCorrectionEffectFilter::ColorCorrectionEFTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new ColorCorrectionEFTxnState());
}

ColorCorrectionEffectFilter::ColorCorrectionEFTxnState::~ColorCorrectionEFTxnState() = default;

bool ColorCorrectionEffectFilter::ColorCorrectionEFTxnState::cache(void* object, ETxnStateType type)
{
    if (!EffectFilterTxnState::cache(object, type))
        return false;
    auto* f = static_cast<ColorCorrectionEffectFilter*>(static_cast<epKernel::TransactedObject*>(object));
    for (int i = 0; i < 5; ++i)
        m_values[i] = *ColorCorrectionSchema::at(*f, i);
    return true;
}

bool ColorCorrectionEffectFilter::ColorCorrectionEFTxnState::restore(void* object, ETxnStateStatus status,
                                                                     ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!EffectFilterTxnState::restore(object, status, type))
        return false;
    auto* f = static_cast<ColorCorrectionEffectFilter*>(static_cast<epKernel::TransactedObject*>(object));
    bool changed = false;
    for (int i = 0; i < 5; ++i) {
        int32_t* v = ColorCorrectionSchema::at(*f, i);
        std::swap(m_values[i], *v);
        changed = changed || m_values[i] != *v;
    }
    if (changed) {
        f->txnModify();
        f->modified(Entity::eVisibility, nullptr);
    }
    return true;
}

bool ColorCorrectionEffectFilter::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<ColorCorrectionEffectFilter> creator;
    if (!epDC::dcRegisterEntityType(correctionTypeRef(), "ColorCorrectionEffectFilter", addIn, "EffectFilter",
                                    &creator))
        return false;
    ColorCorrectionSchema::add(addIn);
    return true;
}

const epKernel::EntityType& ColorCorrectionEffectFilter::type()
{
    return correctionTypeRef().isNull() ? EffectFilter::type() : *correctionTypeRef();
}

const epKernel::EntityType& ColorCorrectionEffectFilter::getType() const { return type(); }

ColorCorrectionEffectFilter* ColorCorrectionEffectFilter::getAsColorCorrectionEffectFilter(epKernel::Entity* entity)
{
    return dynamic_cast<ColorCorrectionEffectFilter*>(entity);
}

kr::Reference<ColorCorrectionEffectFilter> ColorCorrectionEffectFilter::create(epKernel::Group* group, int flags)
{
    return effectpattern::create<ColorCorrectionEffectFilter>(group, flags, correctionTypeRef(),
                                                              "ColorCorrectionEffectFilter");
}

kr::Reference<epKernel::Entity> ColorCorrectionEffectFilter::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

ColorCorrectionEffectFilter::ColorCorrectionEffectFilter()
{
    defineTxnStateCreator(&ColorCorrectionEFTxnState::create);
}

ColorCorrectionEffectFilter::ColorCorrectionEffectFilter(epKernel::IPFContext& context) : EffectFilter(context)
{
    defineTxnStateCreator(&ColorCorrectionEFTxnState::create);
}

ColorCorrectionEffectFilter::~ColorCorrectionEffectFilter() = default;

void ColorCorrectionEffectFilter::setBrightness(int v) { changeSetting(m_brightness, int32_t(v)); }
void ColorCorrectionEffectFilter::setContrast(int v) { changeSetting(m_contrast, int32_t(v)); }
void ColorCorrectionEffectFilter::setShiftHue(int v) { changeSetting(m_shiftHue, int32_t(v)); }
void ColorCorrectionEffectFilter::setShiftSaturation(int v) { changeSetting(m_shiftSaturation, int32_t(v)); }
void ColorCorrectionEffectFilter::setShiftLuminance(int v) { changeSetting(m_shiftLuminance, int32_t(v)); }

void ColorCorrectionEffectFilter::txnDestroy() { Entity::txnDestroy(); }

void ColorCorrectionEffectFilter::deepCopy(epKernel::CloneContext& context)
{
    EffectFilter::deepCopy(context);
    auto* source = dynamic_cast<ColorCorrectionEffectFilter*>(context.getSource());
    if (!source)
        return;
    setBrightness(source->m_brightness);
    setContrast(source->m_contrast);
    setShiftHue(source->m_shiftHue);
    setShiftSaturation(source->m_shiftSaturation);
    setShiftLuminance(source->m_shiftLuminance);
}

kr::Reference<epKernel::Entity> ColorCorrectionEffectFilter::clone(epKernel::CloneContext& context)
{
    return effectpattern::clone<ColorCorrectionEffectFilter>(context, correctionTypeRef());
}

void ColorCorrectionEffectFilter::correct(uint8_t* p) const
{
    const int a = p[3];
    // A transparent pixel has no colour to correct.
    if (a == 0)
        return;
    const float H = static_cast<float>(m_shiftHue);
    const float S = static_cast<float>(m_shiftSaturation) / 100.0f;
    const float L = static_cast<float>(m_shiftLuminance) / 100.0f;
    const float B = static_cast<float>(m_brightness) / 100.0f;
    const float C = 1.0f + static_cast<float>(m_contrast) / 100.0f;
    // The colour itself, not its product with alpha, is what the shifts mean.
    RGB rgb;
    float* c[3] = {&rgb.red, &rgb.green, &rgb.blue};
    for (int i = 0; i < 3; ++i)
        *c[i] = static_cast<float>(std::min(255, p[i] * 255 / a)) / 255.0f;
    HSL hsl;
    RGBtoHSL(&rgb, &hsl);
    // A grey has no hue to shift: it stays grey whatever the saturation.
    if (hsl.hue != -1.0f) {
        hsl.hue += H;
        if (hsl.hue < 0)
            hsl.hue += 360;
        if (hsl.hue > 360)
            hsl.hue -= 360;
    }
    hsl.saturation = std::clamp(hsl.saturation + S, 0.0f, 1.0f);
    hsl.lightness = std::clamp(hsl.lightness + L, 0.0f, 1.0f);
    HSLtoRGB(&hsl, &rgb);
    for (int i = 0; i < 3; ++i) {
        const float v = (*c[i] - 0.5f) * C + 0.5f + B;
        const int byte = static_cast<int>(v * static_cast<float>(a));
        p[i] = static_cast<uint8_t>(byte < 0 ? 0 : std::min(byte, a));
    }
}

void ColorCorrectionEffectFilter::evaluateFilter(Image* image)
{
    filterpixels::forEachDamageTile(image, [this](uint8_t* p, size_t count) {
        for (size_t i = 0; i < count; ++i, p += 4)
            correct(p);
    });
}

}  // namespace epIllustration
