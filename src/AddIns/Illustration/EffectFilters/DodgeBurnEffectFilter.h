// Lightens (dodge) or darkens (burn) a layer's colours with a colour of its
// own, channel by channel, in integer arithmetic on premultiplied bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "AddIns/Illustration/EffectFilters/EffectFilterFields.h"

namespace epIllustration {

class DRAWDECK_API DodgeBurnEffectFilter : public EffectFilter {
public:
    enum : int32_t { kNone = 0, kDodge = 1, kBurn = 2 };

    using DodgeBurnEFTxnState = effectpattern::FieldsTxnState<DodgeBurnEffectFilter>;
    // The stored settings, in their stored order.
    static const std::vector<effectpattern::Field<DodgeBurnEffectFilter>>& storedFields();

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static DodgeBurnEffectFilter* getAsDodgeBurnEffectFilter(epKernel::Entity* entity);
    static kr::Reference<DodgeBurnEffectFilter> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    int getEffectType() const { return m_effectType; }
    void setEffectType(int type);
    // The packed colour: red in bits 0-7, green 8-15, blue 16-23.
    int getPackedColor() const { return m_color; }
    using EffectFilter::setColor;
    void setColor(int packed);
    int getRed() const { return m_color & 0xff; }
    int getGreen() const { return (m_color >> 8) & 0xff; }
    int getBlue() const { return (m_color >> 16) & 0xff; }
    void setRed(int v) { setColor(effectpattern::withComponent(m_color, 0, v)); }
    void setGreen(int v) { setColor(effectpattern::withComponent(m_color, 8, v)); }
    void setBlue(int v) { setColor(effectpattern::withComponent(m_color, 16, v)); }

    void txnDestroy() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void evaluateFilter(Image* image) override;
    // Kind none, a dodge by black or a burn by white.
    bool changesNothing() const override;

    // One colour byte c of a pixel of alpha a under component k.
    static int dodge(int c, int a, int k);
    static int burn(int c, int a, int k);

    DodgeBurnEffectFilter();
    explicit DodgeBurnEffectFilter(epKernel::IPFContext& context);

protected:
    ~DodgeBurnEffectFilter() override;

private:
    int32_t m_effectType = 0;
    int32_t m_color = -1;
};

} // namespace epIllustration
