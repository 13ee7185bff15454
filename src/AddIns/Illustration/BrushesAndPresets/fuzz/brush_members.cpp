// Stored brush members come from outside (documents and presets files):
// their readers must end on any bytes without reading or writing out of
// bounds or allocating at the file's word. The first byte picks the reader
// and the record's revision; the rest is the body of one packet.
#include <cstdint>
#include <functional>
#include <string>
#include <unistd.h>

#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "Base/Packet/PacketBuffer.h"
#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFReadInterface.h"

namespace {

class FuzzRegistry : public ioPacketRegistry {
public:
    explicit FuzzRegistry(std::function<void()> read) : ioPacketRegistry(false), m_read(std::move(read)) {}
    void registerAllTypes() override
    {
        supportedType(new ioPacketReadByOperation<FuzzRegistry>("probe", this, &FuzzRegistry::run));
    }
    void run() { m_read(); }

private:
    std::function<void()> m_read;
};

int64_t bytesLeft(ioReadContext* packets)
{
    auto* b = dynamic_cast<ioPacketFileBinaryBuffer*>(packets->currentBuffer());
    return b ? int64_t(b->limit()) - b->readPosition() : 0;
}

krString::IString wide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// One scratch file per run, removed at exit.
const std::string& fuzzFile()
{
    struct Scratch {
        std::string path;
        Scratch()
        {
            char name[] = "/tmp/brush-members-fuzz-XXXXXX";
            const int fd = ::mkstemp(name);
            if (fd >= 0)
                ::close(fd);
            path = name;
        }
        ~Scratch() { ::unlink(path.c_str()); }
    };
    static const Scratch scratch;
    return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace epIllustration;
    static epKernel::AddIn* addIn = [] {
        auto* a = new epKernel::AddIn("QuendrixQXD:BrushMembersFuzz", nullptr, nullptr);
        epKernel::Application::instance().onStartup(a);
        return a;
    }();
    (void)addIn;
    if (size < 1)
        return 0;
    const int pick = data[0] % 4;
    {
        FuzzRegistry registry([] {});
        ioBufferedStreamOutput out;
        out.truncateOnOpen(true);
        out.openFile(wide(fuzzFile()));
        ioWriteContext* c = ioWriteContextAlloc(out, ioWriteBinary, &registry);
        c->startFile();
        c->startPacket("probe", nullptr);
        if (size > 1)
            c->writeUCharArray(data + 1, static_cast<int>(size - 1));
        c->endPacket();
        c->endFile();
        delete c;
        out.close();
    }
    kr::Reference<BuiltInBrushPreset> preset = BuiltInBrushPreset::create(nullptr, 0);
    kr::Reference<BrushDefinition> definition = BrushDefinition::create(nullptr, 0);
    epKernel::PFBinReadInterface* iface = nullptr;
    FuzzRegistry registry([&] {
        for (int i = 0; i < 4 && iface->good() && bytesLeft(iface->getPacketContext()) > 0; ++i) {
            if (pick < 2)
                preset->_io_readBrushAttributeData(iface, 2);
            else
                definition->_io_readBrushTypeData(iface, pick == 2 ? 1 : 3);
        }
    });
    ioBufferedStreamInput in;
    in.openFile(wide(fuzzFile()));
    ioReadContext* c = ioReadContextAlloc(in, &registry);
    if (!c)
        return 0;
    kr::Reference<epKernel::PFBinReadInterface> owned =
        epKernel::PFBinReadInterface::create(c, krString::intern_dynamic(wide("GroupDetail")), nullptr);
    iface = owned.get();
    iface->readFile();
    in.close();
    return 0;
}
