// The layer effect tools: each edits one effect filter of one layer item,
// so that the changes between start and apply are one undo step; and the
// bake tool, which makes the active layer's effects permanent in place or
// on a new layer above it.
#pragma once

#include "AddIns/Illustration/EffectFilters/ColorReplaceEffectFilter.h"
#include "AddIns/Illustration/SelectionManipulators/ColorReplaceHandles.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Kernel/Transactions/OperationContext.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "drawdeck_export.h"

class ilSmartImage;

namespace epIllustration {

class EffectFilter;
class LayerGroupItem;

// An enable switch for effect commands of the host; no tool derives from it.
class DRAWDECK_API EffectContext : public epKernel::OperationContext {
public:
    static EffectContext* getAsEffectContext(epKernel::OperationContext* context);
    bool enable() const { return m_enable; }
    void setEnable(bool on) { m_enable = on; }
    virtual void reset() { m_enable = false; }

protected:
    EffectContext();
    ~EffectContext() override;

private:
    bool m_enable = false;
};

class DRAWDECK_API LayerEffectContext : public epKernel::OperationContext {
public:
    // The background layer gets no effects: it is kept as null.
    void setLayerGroupItem(LayerGroupItem* item);
    LayerGroupItem* getLayerGroupItem() const { return m_item; }
    void setEnabled(bool on);
    bool enabled() const;
    // The filter this tool edits; null without one.
    virtual EffectFilter* getEffectFilter() const = 0;
    // Whether the edit leaves the page as it was when the tool started: the
    // filter was off or changed nothing then, and is off or changes
    // nothing now. Such an edit is no step: apply aborts it.
    bool changesNothing() const;

protected:
    explicit LayerEffectContext(LayerGroupItem* item);
    ~LayerEffectContext() override;
    bool doStart() override;
    // Aborts without an item or when the edit changes nothing; else the
    // item recomposites and the step commits.
    EApplyResult doApply(EApplyOption option) override;

private:
    LayerGroupItem* m_item = nullptr;
    // Whether the filter showed on the layer when the tool started.
    bool m_shownAtStart = false;
};

// Setters do nothing and getters answer 0 (a black colour, blend mode 16)
// without a filter.
class DRAWDECK_API ShadowEffectContext : public LayerEffectContext {
public:
    // One past the last of the 16 blend modes.
    static constexpr int32_t kNoBlendMode = 16;

    void setLightDirection(int v);
    int getLightDirection() const;
    void setOffsetDistance(int v);
    int getOffsetDistance() const;
    void setOffsetSize(int v);
    int getOffsetSize() const;
    void setSoftness(int v);
    int getSoftness() const;
    void setOpacity(int v);
    int getOpacity() const;
    void setNoise(int v);
    int getNoise() const;
    void setColor(const PaintColor& c);
    PaintColor getColor() const;
    void setBlendMode(int32_t mode);
    int32_t getBlendMode() const;

protected:
    using LayerEffectContext::LayerEffectContext;
    ~ShadowEffectContext() override;
};

class DRAWDECK_API DropShadowEffectContext : public ShadowEffectContext {
public:
    static kr::Reference<DropShadowEffectContext> create(LayerGroupItem* item, epKernel::OperationContext* parent);
    krString::DynamicIString getOperationName() const override;
    EffectFilter* getEffectFilter() const override;

protected:
    using ShadowEffectContext::ShadowEffectContext;
    ~DropShadowEffectContext() override;
};

class DRAWDECK_API InnerShadowEffectContext : public ShadowEffectContext {
public:
    static kr::Reference<InnerShadowEffectContext> create(LayerGroupItem* item, epKernel::OperationContext* parent);
    krString::DynamicIString getOperationName() const override;
    EffectFilter* getEffectFilter() const override;

protected:
    using ShadowEffectContext::ShadowEffectContext;
    ~InnerShadowEffectContext() override;
};

// The colour-replace effect as the colour-replace widget edits it. The
// forwarders act on the item's colour-replace filter; without one setters
// do nothing and getters answer zeros.
class DRAWDECK_API ColorReplaceContext : public LayerEffectContext {
public:
    static kr::Reference<ColorReplaceContext> create(LayerGroupItem* item, bool flag,
                                                     epKernel::OperationContext* parent);
    static ColorReplaceContext* getAsColorReplaceContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;
    EffectFilter* getEffectFilter() const override;
    ColorReplaceEffectFilter* getColorReplaceFilter() const;
    bool getFlag() const { return m_flag; }

    // 0, 1 or 2; announced on modeChangedSignal when it changes.
    void setColorReplaceMode(int mode);
    int getColorReplaceMode() const { return m_mode; }
    void setSourceTarget(EColorReplaceSourceTarget side) { m_sourceTarget = side; }
    EColorReplaceSourceTarget getSourceTarget() const { return m_sourceTarget; }
    virtual void reset();
    void bakeColorReplace() {}

    void setSourceRangeH(float lo, float hi);
    void setSourceRangeS(float lo, float hi);
    void setSourceRangeL(float lo, float hi);
    void getSourceRangeH(float& lo, float& hi) const;
    void getSourceRangeS(float& lo, float& hi) const;
    void getSourceRangeL(float& lo, float& hi) const;
    void setTargetRangeH(float lo, float hi);
    void setTargetRangeS(float lo, float hi);
    void setTargetRangeL(float lo, float hi);
    void getTargetRangeH(float& lo, float& hi) const;
    void getTargetRangeS(float& lo, float& hi) const;
    void getTargetRangeL(float& lo, float& hi) const;
    void setTargetShiftH(float v);
    void setTargetShiftS(float v);
    void setTargetShiftL(float v);
    float getTargetShiftH() const;
    float getTargetShiftS() const;
    float getTargetShiftL() const;
    void setTargetAdjustH(float v);
    void setTargetAdjustS(float v);
    void setTargetAdjustL(float v);
    float getTargetAdjustH() const;
    float getTargetAdjustS() const;
    float getTargetAdjustL() const;
    void setSourceChannel(bool h, bool s, bool l);
    void getSourceChannel(bool& h, bool& s, bool& l) const;
    void setSourceToleranceRange(float v);
    float getSourceToleranceRange() const;
    void setTargetReplaceModeH(EReplaceMode mode, EHSLChannel from);
    void setTargetReplaceModeS(EReplaceMode mode, EHSLChannel from);
    void setTargetReplaceModeL(EReplaceMode mode, EHSLChannel from);
    EReplaceMode getTargetReplaceModeH() const;
    EReplaceMode getTargetReplaceModeS() const;
    EReplaceMode getTargetReplaceModeL() const;
    EHSLChannel mapHFrom() const;
    EHSLChannel mapSFrom() const;
    EHSLChannel mapLFrom() const;
    void setSelectionMask(kr::TempReference<ilSmartImage> mask);
    kr::TempReference<ilSmartImage> getSelectionMask() const;

    krRTB::SignalArg<int> modeChangedSignal;
    krRTB::Signal2Args<EColorReplaceSourceTarget, EColorReplaceSourceTarget> wheelChangedSignal;
    // 0 from the source side, 1 from the target side.
    krRTB::SignalArg<int> paramChangedSignal;
    krRTB::SignalVoid closeSignal;

protected:
    ColorReplaceContext(LayerGroupItem* item, bool flag);
    ~ColorReplaceContext() override;

private:
    bool m_flag;
    int m_mode = 0;
    EColorReplaceSourceTarget m_sourceTarget = eColorReplaceTarget;
};

class DRAWDECK_API BakeEffectContext : public epKernel::OperationContext {
public:
    static kr::Reference<BakeEffectContext> create(epKernel::OperationContext* parent);
    static BakeEffectContext* getAsBakeEffectContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;
    void setBakeOnNewLayer(bool on) { m_onNewLayer = on; }
    bool isBakeOnNewLayer() const { return m_onNewLayer; }

protected:
    BakeEffectContext() = default;
    ~BakeEffectContext() override;
    bool doStart() override { return getOccurrenceRoot() != nullptr; }
    EApplyResult doApply(EApplyOption option) override;

private:
    bool m_onNewLayer = false;
};

}  // namespace epIllustration
