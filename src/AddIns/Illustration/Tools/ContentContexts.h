// The layer commands that change what layers hold: merging (below,
// visible, selected, a folder, all), clearing, converting to paint or
// vector layers, and inverting frisket layers. Each chooses the layers,
// checks what its allow function checks, and leaves the work to the
// folders; a refused command aborts.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/Tools/LayerCommandMacros.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Transactions/OperationContext.h"
#include "drawdeck_export.h"

namespace epKernel {
class Instance;
class OccurrenceRoot;
}

namespace epIllustration {

class DRAWDECK_API MergeLayerContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(MergeLayerContext)
    enum EMergeType : int32_t { eMergeNone = -1, eMergeBelow = 0, eMergeVisible = 1, eMergeSelected = 2,
                                eMergeGroup = 3, eMergeAll = 4 };
    using EMergeBelowState = int32_t;
    using EMergeVisibleState = int32_t;
    using EMergeSelectedState = int32_t;
    using EMergeGroupState = int32_t;
    using EMergeAllState = int32_t;
    static EMergeBelowState allowMergeBelow(epKernel::OccurrenceRoot* root);
    static EMergeVisibleState allowMergeVisible(epKernel::OccurrenceRoot* root);
    static EMergeSelectedState allowMergeSelected(epKernel::OccurrenceRoot* root);
    static EMergeGroupState allowMergeGroup(epKernel::OccurrenceRoot* root);
    static EMergeAllState allowMergeAll(epKernel::OccurrenceRoot* root);
    // True also where a lock or hiding refuses, so the host can say why.
    static bool canMergeBelow(epKernel::OccurrenceRoot* root);
    static bool canMergeVisible(epKernel::OccurrenceRoot* root);
    void setMergeType(EMergeType type) { m_type = type; }
    EMergeType getMergeType() const { return m_type; }

private:
    EMergeType m_type = eMergeNone;
};

class DRAWDECK_API ClearLayerContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(ClearLayerContext)
    using EClearLayerState = int32_t;
    static EClearLayerState allowClearLayer(epKernel::OccurrenceRoot* root);
};

class DRAWDECK_API ConvertToPaintLayerContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(ConvertToPaintLayerContext)
    using EConvertToPaintLayerState = int32_t;
    static EConvertToPaintLayerState allowConvertToPaintLayer(epKernel::OccurrenceRoot* root);
};

class DRAWDECK_API ConvertToVectorLayerContext : public epKernel::OperationContext {
public:
    static kr::Reference<ConvertToVectorLayerContext> create(epKernel::OperationContext* parent);
    static ConvertToVectorLayerContext* getAsConvertToVectorLayerContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;
    bool doStart() override;
    EApplyResult doApply(EApplyOption option) override;
    void doEnd(bool) override {}

    void setConversionLayers(const kr::vector<epKernel::Instance*>& list) { m_conversion = list; }
    kr::vector<epKernel::Instance*> getConvertedLayers() const { return m_converted; }

protected:
    ConvertToVectorLayerContext();
    ~ConvertToVectorLayerContext() override;

private:
    kr::vector<epKernel::Instance*> m_conversion;
    kr::vector<epKernel::Instance*> m_converted;
};

class DRAWDECK_API InvertFrisketLayerContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(InvertFrisketLayerContext)
};

}  // namespace epIllustration
