// Opens arbitrary bytes as a native document: the package, its header, the
// revision and summary packet files, the default group's detail and every
// other group's detail, through the binary reader as an open does.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFBinFile.h"
#include "Kernel/Persistence/fuzz/DocumentFuzzInput.h"

namespace {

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
    docReaderFuzzStart();
    pfFuzz::readDocument(data, size, "krdocfuzz", [](epKernel::IPFReader& reader, epKernel::Document&) {
        auto* binary = dynamic_cast<epKernel::PFBinReader*>(&reader);
        epKernel::PFBinFile* file = binary && binary->getImpl() ? binary->getImpl()->getPackageFile() : nullptr;
        if (!file)
            return;
        const std::vector<krString::DynamicIString> names = file->getPacketFiles(false);
        for (const krString::DynamicIString& packet : names) {
            uint64_t id = 0;
            if (!packet.isNull() && epKernel::getPacketFileName(packet, id) == epKernel::PFNames::s_groupDetail())
                reader.read(packet);
        }
    });
    return 0;
}
