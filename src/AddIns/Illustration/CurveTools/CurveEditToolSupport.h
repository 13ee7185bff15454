// What the curve-edit tools share: the merge of a reworked stretch into the
// rest of a curve, the refit of a curve by its own group, and the view of a
// tool its handles drive.
#pragma once

#include "AddIns/Illustration/SelectionManipulators/CurveEditTools.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epKernel {
class OccurrenceRoot;
class TransactedObject;
}
namespace epCommonModel {
class KCurveOperator;
}

namespace epIllustration {

// points[0, start), then the stretch, then points[end, ...); a point of the
// stretch or after it within 0.001 of the one before is dropped.
DRAWDECK_API void mergeStretch(const kr::vector<krLinear::Point2>& points, int start, int end,
                               const kr::vector<krLinear::Point2>& stretch, kr::vector<krLinear::Point2>& out);
// The operator's group refits its curves.
DRAWDECK_API void evaluateOwnerGroup(epCommonModel::KCurveOperator* op);
// Empties the selection of the view a tool starts on.
DRAWDECK_API void clearSelection(epKernel::OccurrenceRoot* root);
// Whether a restore may be announced now: not queued and not an abort.
DRAWDECK_API bool mayAnnounceRestore(epKernel::TransactedObject& object, epKernel::OccurrenceRoot* root);

// A tool as its handles see it: the interface over a held context.
template <class Interface, class Context>
class HandlesToolOf : public Interface {
public:
    explicit HandlesToolOf(Context* tool) : m_tool(tool) {}

    Context* tool() const { return m_tool.get(); }
    epKernel::OperationContext* getOperation() override { return m_tool.get(); }
    epKernel::OccurrenceRoot* getOccurrenceRoot() override { return m_tool->getOccurrenceRoot(); }
    epKernel::OperationContext::EApplyResult apply(const char* name) override
    {
        return m_tool->apply(krString::intern_dynamic(krString::IString(name, krString::UTF8Encoding)));
    }
    bool startTool(epKernel::OccurrenceRoot* root) override
    {
        if (!m_tool->start(root))
            return false;
        this->startedSignal.emit();
        return true;
    }
    bool endTool() override
    {
        const bool done = m_tool->end(false, false, false);
        this->endedSignal.emit();
        return done;
    }
    void setHasEffectiveOperation(bool value, bool propagate) override
    {
        m_tool->setHasEffectiveOperation(value, propagate);
    }

protected:
    kr::Reference<Context> m_tool;
};

}  // namespace epIllustration
