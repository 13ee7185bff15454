#include "EffectPreview.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/Tools/EffectContexts.h"
#include "Base/Utility/ReferenceCount.h"
#include "EffectCommands.h"
#include "HostKernel.h"
#include "Kernel/Transactions/OperationContext.h"
#include "SessionTools.h"

namespace krHost {

namespace {

constexpr const char* kEffectPreviewPrefix = "effect-";

class EffectPreviewSession : public SessionTool {
public:
    EffectPreviewSession(std::string filter, epIllustration::Illustration* document, epKernel::OccurrenceRoot* view)
        : m_filter(std::move(filter)), m_document(document), m_view(view)
    {
    }
    ~EffectPreviewSession() override
    {
        StepLog log;
        std::string ignored;
        finish(true, log, ignored);
    }
    bool begin(StepLog& log, std::string& why) override
    {
        kr::Reference<epIllustration::LayerEffectContext> tool = makeLayerEffect(m_document, m_filter, why);
        if (tool.isNull())
            return false;
        log.step("create " + hostNarrow(krString::IString(tool->getOperationName())));
        if (!tool->start(m_view)) {
            why = "the effect did not start";
            return false;
        }
        log.step("start");
        m_tool = tool;
        m_tool->setEnabled(true);
        show();
        return true;
    }
    epCommonModel::Manipulator* manipulator() const override { return nullptr; }
    // The pointer changes nothing while the settings are tried.
    bool mouse(epCommonModel::CallInfo&, krUI::MouseEvent&, const krLinear::Point2&, StepLog&, std::string&) override
    {
        return true;
    }
    bool edit(const std::string& name, const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        char* end = nullptr;
        const double v = args.size() == 1 ? std::strtod(args[0].c_str(), &end) : 0.0;
        if (!end || *end) {
            why = "set <setting> <value>";
            return false;
        }
        if (!setLayerEffect(m_tool.get(), m_filter, name, v, why))
            return false;
        log.step(name);
        show();
        return true;
    }
    bool finish(bool abort, StepLog& log, std::string& why) override
    {
        if (m_tool.isNull())
            return true;
        kr::Reference<epIllustration::LayerEffectContext> tool = m_tool;
        m_tool = nullptr;
        bool done = true;
        if (!abort) {
            done = tool->apply(tool->getOperationName()) == 1;
            if (!done)
                why = "the effect was refused";
        }
        tool->end(abort || !done, true, false);
        log.step(abort || !done ? "abort" : "end");
        // The layer as the step left it, or as it was.
        if (epIllustration::LayerGroupItem* item = tool->getLayerGroupItem())
            item->damageCurrentTile(true);
        evaluateLayers(m_document);
        return done;
    }
    epKernel::OperationContext* context() const override { return m_tool.get(); }

private:
    // The layer drawn again with the filter as it is now.
    void show()
    {
        if (epIllustration::LayerGroupItem* item = m_tool->getLayerGroupItem())
            item->damageCurrentTile(true);
        evaluateLayers(m_document);
    }

    std::string m_filter;
    epIllustration::Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    kr::Reference<epIllustration::LayerEffectContext> m_tool;
};

} // namespace

bool isEffectPreviewName(const std::string& name)
{
    return name.rfind(kEffectPreviewPrefix, 0) == 0;
}

std::unique_ptr<SessionTool> makeEffectPreview(const std::string& name, epIllustration::Illustration* document,
                                               epKernel::OccurrenceRoot* view, std::string& why)
{
    const std::string filter = name.substr(std::string(kEffectPreviewPrefix).size());
    for (const std::string& known : effectFilterNames())
        if (known == filter)
            return std::make_unique<EffectPreviewSession>(filter, document, view);
    why = "no effect filter \"" + filter + "\"";
    return nullptr;
}

} // namespace krHost
