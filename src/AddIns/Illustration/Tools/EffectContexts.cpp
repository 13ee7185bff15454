/*
 * Edits the effects of a layer and bakes them into pixels or a new layer. A layer effect context
 * holds one layer item and keeps none of the filter's settings: its setters and getters look the
 * filter up among the inputs of the item's effect operator and pass the value straight through. A
 * derived context decides through getEffectFilter which filter class that is. The start step notes
 * whether the effect shows, the setters change the filter at once, and the apply step damages the
 * item's tile unless the effect showed neither then nor now. Baking works on the active layer of
 * the tree instead.
 */
#include "AddIns/Illustration/Tools/EffectContexts.h"

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/EffectFilters/EffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/EffectFilters/InnerShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ShadowEffectFilter.h"
#include "AddIns/Illustration/Tools/LayerCommandHelpers.h"
#include "AddIns/Illustration/Tools/LayerContexts.h"
#include "Base/Utility/Intern.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// The item's filter of the class, among its effect operator's inputs.
template <class F>
F* filterOf(LayerGroupItem* item, F* (*cast)(epKernel::Entity*))
{
    // A missing item, an item without an operator and an operator without such a filter all give
    // null, which the contexts below treat as no effect. If several filters match, the first one
    // wins. Nothing is cached, so a filter added later is found by the next call.
    EffectOperator* op = item ? item->getEffectOperator() : nullptr;
    if (!op)
        return nullptr;
    for (EffectFilter* f : op->getFilters())
        if (F* found = cast(f))
            return found;
    return nullptr;
}

}  // namespace

// ---- the enable switch ----

EffectContext::EffectContext() : OperationContext(nullptr) {}
EffectContext::~EffectContext() = default;

EffectContext* EffectContext::getAsEffectContext(epKernel::OperationContext* context)
{
    return dynamic_cast<EffectContext*>(context);
}

// ---- one filter of one layer ----

LayerEffectContext::LayerEffectContext(LayerGroupItem* item) : OperationContext(nullptr) { setLayerGroupItem(item); }
LayerEffectContext::~LayerEffectContext() = default;

void LayerEffectContext::setLayerGroupItem(LayerGroupItem* item)
{
    // A background layer is stored as null. From then on no filter is found, setters do nothing,
    // getters give their defaults and doApply returns 0.
    m_item = dynamic_cast<BackgroundLayer*>(item) ? nullptr : item;
}

void LayerEffectContext::setEnabled(bool on)
{
    if (EffectFilter* f = getEffectFilter())
        f->setEnabled(on);
}

bool LayerEffectContext::enabled() const
{
    const EffectFilter* f = getEffectFilter();
    // No filter reads as switched off.
    return f && f->enabled();
}

namespace {

bool effectShows(const EffectFilter* f)
{
    // Being enabled isn't enough: a filter whose settings leave the picture unchanged counts as
    // not showing.
    return f && f->enabled() && !f->changesNothing();
}

}  // namespace

bool LayerEffectContext::doStart()
{
    // Has to run before the first setter, since setters write to the filter directly and the
    // earlier look can't be worked out later. It succeeds even without an item or a filter.
    m_shownAtStart = effectShows(getEffectFilter());
    return true;
}

bool LayerEffectContext::changesNothing() const
{
    // Both ends count. An effect that showed at the start and is now switched off gives false,
    // because the old look still has to be removed; one that was off and stays off gives true,
    // whatever settings were changed meanwhile. Without a filter the answer is false.
    return getEffectFilter() && !m_shownAtStart && !effectShows(getEffectFilter());
}

epKernel::OperationContext::EApplyResult LayerEffectContext::doApply(EApplyOption)
{
    // Returning 0 here skips the damage, so changing the settings of a disabled effect causes no
    // redraw.
    if (!m_item || changesNothing())
        return 0;
    m_item->damageCurrentTile(true);
    return 1;
}

// ---- shadows ----

ShadowEffectContext::~ShadowEffectContext() = default;

// Writes one setter and getter pair. The setter drops the value when there is no filter, and None
// is what the getter gives in that case. The filter must offer set and get methods of the same
// name.
#define KR_SHADOW_FIELD(Name, Type, None)                         \
    void ShadowEffectContext::set##Name(Type v)                   \
    {                                                             \
        if (EffectFilter* f = getEffectFilter())                  \
            f->set##Name(v);                                      \
    }                                                             \
    Type ShadowEffectContext::get##Name() const                   \
    {                                                             \
        const EffectFilter* f = getEffectFilter();                \
        return f ? f->get##Name() : None;                         \
    }

// The numbers fall back to 0, while the blend mode has its own kNoBlendMode to say that there is
// no filter to ask.
KR_SHADOW_FIELD(LightDirection, int, 0)
KR_SHADOW_FIELD(OffsetDistance, int, 0)
KR_SHADOW_FIELD(OffsetSize, int, 0)
KR_SHADOW_FIELD(Softness, int, 0)
KR_SHADOW_FIELD(Opacity, int, 0)
KR_SHADOW_FIELD(Noise, int, 0)
KR_SHADOW_FIELD(BlendMode, int32_t, kNoBlendMode)
#undef KR_SHADOW_FIELD

void ShadowEffectContext::setColor(const PaintColor& c)
{
    // Written out by hand because the colour is passed by reference, while the macro passes by
    // value.
    if (EffectFilter* f = getEffectFilter())
        f->setColor(c);
}

PaintColor ShadowEffectContext::getColor() const
{
    const EffectFilter* f = getEffectFilter();
    // Without a filter all four components are 0.
    return f ? f->getColor() : PaintColor(0.f, 0.f, 0.f, 0.f);
}

DropShadowEffectContext::~DropShadowEffectContext() = default;

kr::Reference<DropShadowEffectContext> DropShadowEffectContext::create(LayerGroupItem* item,
                                                                       epKernel::OperationContext* parent)
{
    kr::Reference<DropShadowEffectContext> out(new DropShadowEffectContext(item));
    // As in the other create functions, the parent is set before the notification, so a listener
    // already finds it.
    out->setParent(parent);
    out->notifyContextCreated();
    return out;
}

krString::DynamicIString DropShadowEffectContext::getOperationName() const
{
    return krString::intern_dynamic(u"Drop Shadow Effect Operation");
}

EffectFilter* DropShadowEffectContext::getEffectFilter() const
{
    // This choice of class is all that sets the drop shadow's settings apart from the inner
    // shadow's; the setters and getters are shared through the base.
    return filterOf(getLayerGroupItem(), &ShadowEffectFilter::getAsShadowEffectFilter);
}

InnerShadowEffectContext::~InnerShadowEffectContext() = default;

kr::Reference<InnerShadowEffectContext> InnerShadowEffectContext::create(LayerGroupItem* item,
                                                                         epKernel::OperationContext* parent)
{
    kr::Reference<InnerShadowEffectContext> out(new InnerShadowEffectContext(item));
    out->setParent(parent);
    out->notifyContextCreated();
    return out;
}

krString::DynamicIString InnerShadowEffectContext::getOperationName() const
{
    return krString::intern_dynamic(u"Inner Shadow Effect Operation");
}

EffectFilter* InnerShadowEffectContext::getEffectFilter() const
{
    return filterOf(getLayerGroupItem(), &InnerShadowEffectFilter::getAsInnerShadowEffectFilter);
}

// ---- colour replacement ----

ColorReplaceContext::ColorReplaceContext(LayerGroupItem* item, bool flag) : LayerEffectContext(item), m_flag(flag) {}
ColorReplaceContext::~ColorReplaceContext() = default;

kr::Reference<ColorReplaceContext> ColorReplaceContext::create(LayerGroupItem* item, bool flag,
                                                               epKernel::OperationContext* parent)
{
    kr::Reference<ColorReplaceContext> out(new ColorReplaceContext(item, flag));
    out->setParent(parent);
    out->notifyContextCreated();
    return out;
}

ColorReplaceContext* ColorReplaceContext::getAsColorReplaceContext(epKernel::OperationContext* context)
{
    return dynamic_cast<ColorReplaceContext*>(context);
}

krString::DynamicIString ColorReplaceContext::getOperationName() const
{
    return krString::intern_dynamic(u"Color Replace Effect");
}

ColorReplaceEffectFilter* ColorReplaceContext::getColorReplaceFilter() const
{
    // The typed lookup, needed because the ranges, modes and mask below are called on the colour
    // replacement class itself.
    return filterOf(getLayerGroupItem(), &ColorReplaceEffectFilter::getAsColorReplaceEffectFilter);
}

// Hands the same filter to the base class, so that enabling, the start check and the apply step
// work on it too.
EffectFilter* ColorReplaceContext::getEffectFilter() const { return getColorReplaceFilter(); }

void ColorReplaceContext::setColorReplaceMode(int mode)
{
    // The mode lives in this context, not in the filter. Setting the same mode again emits
    // nothing, which also ends a loop in which a listener sets the mode it was just told.
    if (mode == m_mode)
        return;
    m_mode = mode;
    // Emitted after the store, so a listener that sets the same mode again meets the early return
    // above.
    modeChangedSignal.emit(mode);
}

void ColorReplaceContext::reset()
{
    // Resets the filter only; m_mode stays and no signal goes out.
    if (ColorReplaceEffectFilter* f = getColorReplaceFilter())
        f->reset();
}

// The getter zeroes both outputs before it asks the filter, so the caller gets 0 and 0 rather than
// leftover values when there is none.
#define KR_REPLACE_RANGE(Name)                                          \
    void ColorReplaceContext::set##Name(float lo, float hi)             \
    {                                                                   \
        if (ColorReplaceEffectFilter* f = getColorReplaceFilter())      \
            f->set##Name(lo, hi);                                       \
    }                                                                   \
    void ColorReplaceContext::get##Name(float& lo, float& hi) const     \
    {                                                                   \
        lo = hi = 0.f;                                                  \
        if (const ColorReplaceEffectFilter* f = getColorReplaceFilter()) \
            f->get##Name(lo, hi);                                       \
    }
// The single-value counterpart of the range macro, with 0 as the answer when there is no filter.
#define KR_REPLACE_VALUE(Name)                                          \
    void ColorReplaceContext::set##Name(float v)                        \
    {                                                                   \
        if (ColorReplaceEffectFilter* f = getColorReplaceFilter())      \
            f->set##Name(v);                                            \
    }                                                                   \
    float ColorReplaceContext::get##Name() const                        \
    {                                                                   \
        const ColorReplaceEffectFilter* f = getColorReplaceFilter();    \
        return f ? f->get##Name() : 0.f;                                \
    }
// C is pasted into the names, so H yields setTargetReplaceModeH, getTargetReplaceModeH and
// mapHFrom. The setter passes mode and source channel together, while two getters read them back.
// Without a filter they give kReplaceMap and kChannelHue, the latter for S and L as well.
#define KR_REPLACE_MODE(C)                                                          \
    void ColorReplaceContext::setTargetReplaceMode##C(EReplaceMode mode, EHSLChannel from) \
    {                                                                               \
        if (ColorReplaceEffectFilter* f = getColorReplaceFilter())                  \
            f->setTargetReplaceMode##C(mode, from);                                 \
    }                                                                               \
    EReplaceMode ColorReplaceContext::getTargetReplaceMode##C() const               \
    {                                                                               \
        const ColorReplaceEffectFilter* f = getColorReplaceFilter();                \
        return f ? f->getTargetReplaceMode##C() : kReplaceMap;                      \
    }                                                                               \
    EHSLChannel ColorReplaceContext::map##C##From() const                           \
    {                                                                               \
        const ColorReplaceEffectFilter* f = getColorReplaceFilter();                \
        return f ? f->map##C##From() : kChannelHue;                                 \
    }

// A further setting takes a line here, its declarations in the class and methods of the same names
// in the filter.
KR_REPLACE_RANGE(SourceRangeH)
KR_REPLACE_RANGE(SourceRangeS)
KR_REPLACE_RANGE(SourceRangeL)
KR_REPLACE_RANGE(TargetRangeH)
KR_REPLACE_RANGE(TargetRangeS)
KR_REPLACE_RANGE(TargetRangeL)
KR_REPLACE_VALUE(TargetShiftH)
KR_REPLACE_VALUE(TargetShiftS)
KR_REPLACE_VALUE(TargetShiftL)
KR_REPLACE_VALUE(TargetAdjustH)
KR_REPLACE_VALUE(TargetAdjustS)
KR_REPLACE_VALUE(TargetAdjustL)
KR_REPLACE_VALUE(SourceToleranceRange)
KR_REPLACE_MODE(H)
KR_REPLACE_MODE(S)
KR_REPLACE_MODE(L)
#undef KR_REPLACE_RANGE
#undef KR_REPLACE_VALUE
#undef KR_REPLACE_MODE

void ColorReplaceContext::setSourceChannel(bool h, bool s, bool l)
{
    if (ColorReplaceEffectFilter* f = getColorReplaceFilter())
        f->setSourceChannel(h, s, l);
}

void ColorReplaceContext::getSourceChannel(bool& h, bool& s, bool& l) const
{
    // Cleared first for the same reason as the ranges: without a filter all three read false.
    h = s = l = false;
    if (const ColorReplaceEffectFilter* f = getColorReplaceFilter())
        f->getSourceChannel(h, s, l);
}

void ColorReplaceContext::setSelectionMask(kr::TempReference<ilSmartImage> mask)
{
    // The mask goes to the filter and isn't kept here, so without a filter it is dropped and
    // getSelectionMask gives an empty reference.
    if (ColorReplaceEffectFilter* f = getColorReplaceFilter())
        f->setSelectionMask(mask);
}

kr::TempReference<ilSmartImage> ColorReplaceContext::getSelectionMask() const
{
    const ColorReplaceEffectFilter* f = getColorReplaceFilter();
    return f ? f->getSelectionMask() : kr::TempReference<ilSmartImage>();
}

// ---- baking ----

BakeEffectContext::~BakeEffectContext() = default;

kr::Reference<BakeEffectContext> BakeEffectContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<BakeEffectContext> out(new BakeEffectContext());
    out->setParent(parent);
    out->notifyContextCreated();
    return out;
}

BakeEffectContext* BakeEffectContext::getAsBakeEffectContext(epKernel::OperationContext* context)
{
    return dynamic_cast<BakeEffectContext*>(context);
}

krString::DynamicIString BakeEffectContext::getOperationName() const
{
    return krString::intern_dynamic(u"Bake Effect Operation");
}

epKernel::OperationContext::EApplyResult BakeEffectContext::doApply(EApplyOption)
{
    RootLayerGroup* root = layerTreeOf(getOccurrenceRoot());
    epKernel::Instance* active = root ? root->getActiveLayer() : nullptr;
    LayerGroupItem* item = layercmd::itemOf(active);
    LayerGroup* folder = layercmd::folderOf(active);
    // Both are needed: the item supplies the effects and the name, the folder makes the new layer.
    if (!item || !folder)
        return 0;
    // Any layer that isn't a paint layer is treated as vector when the new layer is made.
    const bool paint = PaintLayer::getPaintLayer(active) != nullptr;
    epKernel::Instance* target = active;
    if (m_onNewLayer) {
        // The new layer takes the order value next to the source's: a source at 3 puts it at 4.
        const int order = folder->getOrderValue(active) + 1;
        target = paint ? folder->createPaintLayer(order, 1) : folder->createVectorLayer(order, 1);
        if (!layercmd::itemOf(target))
            return 0;
        folder->txnForceToUpdateLayerGroup();
        // The suffix is added to a local string, so the source keeps its own name; with the
        // English text, Sky gives Sky Baked.
        krString::IString name = item->getDisplayName();
        name.append(epKernel::AddIn::LclzGetLocalizedString(getAddIn(), krString::CString("lclzBackEffectSuffix"),
                                                        krString::IString(" Baked", krString::UTF8Encoding)));
        layercmd::itemOf(target)->setDisplayName(name, 0, true);
    }
    // Must come before the filters are reset below, or there would be no effect left to bake.
    // Without a new layer, target is the active layer, and the item bakes from itself.
    layercmd::itemOf(target)->bakeEffectFrom(item);
    // The one case that keeps its filters is a layer other than a paint layer baked in place.
    if (m_onNewLayer || paint) {
        // Else the effects would apply twice over the baked pixels.
        if (EffectOperator* effects = item->getEffectOperator())
            effects->resetAllFilters();
        item->invalidate(false);
    }
    // Selects the new layer, or the same active layer again after baking in place.
    root->setSelectedLayer(target, true, eSetReplace, LayerGroup::eBuildOnChange);
    return 1;
}

}  // namespace epIllustration
