// Opens arbitrary bytes as a document of the curve model, fills included:
// segment names, contours with their name lists, regions with their
// boundaries, and the operators between them, every group loaded.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Base/Packet/PacketFile.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"

namespace {

void fillFuzzQuiet(char*) {}

const std::string& fillFuzzFolder()
{
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/krfillfuzzXXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return path;
}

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
    ioPacketFileErrorInit(&fillFuzzQuiet);
    fillFuzzStart();
    const std::string path = fillFuzzFolder() + "/in.ils";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    kr::Reference<epKernel::IPFReader> reader =
        epKernel::PFReaderFactory::getPFReader(krString::IString(path.c_str(), krString::UTF8Encoding));
    if (reader.isNull())
        return 0;
    kr::Reference<epKernel::Document> doc;
    {
        epKernel::IPFReaderContext context(reader.get());
        context.setNormallyLoadingFile(true);
        doc = reader->read(true);
        if (doc) {
            kr::vector<epKernel::Entity*> members;
            doc->getAllMembers(members);
            for (epKernel::Entity* e : members)
                if (auto* group = dynamic_cast<epDC::DCGroup*>(e))
                    doc->load(group);
        }
    }
    reader = kr::Reference<epKernel::IPFReader>();
    doc = kr::Reference<epKernel::Document>();
    return 0;
}
