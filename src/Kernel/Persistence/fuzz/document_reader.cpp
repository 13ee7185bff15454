// Opens arbitrary bytes as a native document: the package, its header, the
// revision and summary packet files, the default group's detail and every
// other group's detail, through the binary reader as an open does.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Base/Packet/PacketFile.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFBinFile.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"

namespace {

void docReaderFuzzQuiet(char*) {}

const std::string& docReaderFuzzFolder()
{
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/krdocfuzzXXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return path;
}

void docReaderFuzzStart()
{
    static bool started = [] {
        epKernel::AddIn* addIn = new epKernel::AddIn("QuendrixQXD:PFTest", nullptr, nullptr);
        epKernel::Application::instance().onStartup(addIn);
        return true;
    }();
    (void)started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ioPacketFileErrorInit(&docReaderFuzzQuiet);
    docReaderFuzzStart();
    const std::string path = docReaderFuzzFolder() + "/in.ils";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

    const krString::IString name(path.c_str(), krString::UTF8Encoding);
    kr::Reference<epKernel::IPFReader> reader = epKernel::PFReaderFactory::getPFReader(name);
    if (reader.isNull())
        return 0;
    kr::Reference<epKernel::Document> doc;
    {
        epKernel::IPFReaderContext context(reader.get());
        context.setNormallyLoadingFile(true);
        doc = reader->read(true);
        auto* binary = dynamic_cast<epKernel::PFBinReader*>(reader.get());
        epKernel::PFBinFile* file = binary && binary->getImpl() ? binary->getImpl()->getPackageFile() : nullptr;
        if (doc && file) {
            const std::vector<krString::DynamicIString> names = file->getPacketFiles(false);
            for (const krString::DynamicIString& packet : names) {
                uint64_t id = 0;
                if (!packet.isNull() && epKernel::getPacketFileName(packet, id) == epKernel::PFNames::s_groupDetail())
                    reader->read(packet);
            }
        }
    }
    reader = kr::Reference<epKernel::IPFReader>();
    doc = kr::Reference<epKernel::Document>();
    return 0;
}
