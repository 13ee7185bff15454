// Opens arbitrary bytes as a document of the curve model, fills included:
// segment names, contours with their name lists, regions with their
// boundaries, and the operators between them, every group loaded.
#include <cstddef>
#include <cstdint>

#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/fuzz/DocumentFuzzInput.h"

namespace {

void fillFuzzStart()
{
    static bool started = [] {
        auto* kernel = new epKernel::AddIn("QuendrixQXD:FillFuzzKernel", nullptr, nullptr);
        epKernel::Application::instance().onStartup(kernel);
        epDC::registerGraphTypes(kernel);
        epCommonModel::registerCurveModelTypes(epCommonModel::commonModelAddInObject());
        return true;
    }();
    (void)started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fillFuzzStart();
    pfFuzz::readDocument(data, size, "krfillfuzz", [](epKernel::IPFReader&, epKernel::Document& doc) {
        kr::vector<epKernel::Entity*> members;
        doc.getAllMembers(members);
        for (epKernel::Entity* e : members)
            if (auto* group = dynamic_cast<epDC::DCGroup*>(e))
                doc.load(group);
    });
    return 0;
}
