// One probe packet written through the document's typed writer and read
// back through its typed reader, as the value types meet them in a save.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"

namespace vttest {

inline krString::IString wide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

inline epKernel::AddIn* kernelAddIn()
{
    static epKernel::AddIn* addIn = [] {
        auto* a = new epKernel::AddIn("QuendrixQXD:ValueTypeTest", nullptr, nullptr);
        epKernel::Application::instance().onStartup(a);
        return a;
    }();
    return addIn;
}

class ProbeRegistry : public ioPacketRegistry {
public:
    explicit ProbeRegistry(std::function<void()> read) : ioPacketRegistry(false), m_read(std::move(read)) {}
    void registerAllTypes() override
    {
        supportedType(new ioPacketReadByOperation<ProbeRegistry>("probe", this, &ProbeRegistry::run));
    }
    void run() { m_read(); }

private:
    std::function<void()> m_read;
};

struct ProbeFile {
    std::string path;
    ProbeFile()
    {
        char name[] = "/tmp/vttestXXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        path = name;
    }
    ~ProbeFile() { ::unlink(path.c_str()); }

    void write(const std::function<void(epKernel::PFBinWriteInterface&)>& body)
    {
        ProbeRegistry registry([] {});
        ioBufferedStreamOutput out;
        out.truncateOnOpen(true);
        out.openFile(wide(path));
        ioWriteContext* c = ioWriteContextAlloc(out, ioWriteBinary, &registry);
        kr::Reference<epKernel::PFBinWriteInterface> w =
            epKernel::PFBinWriteInterface::create(c, krString::intern_dynamic(wide("GroupDetail")), nullptr);
        c->startFile();
        c->startPacket("probe", nullptr);
        body(*w);
        c->endPacket();
        c->endFile();
        w = nullptr;
        out.close();
    }

    // Whether the read kept a good status.
    bool read(const std::function<void(epKernel::PFBinReadInterface&)>& body)
    {
        epKernel::PFBinReadInterface* iface = nullptr;
        bool good = false;
        ProbeRegistry registry([&] {
            body(*iface);
            good = iface->good();
        });
        ioBufferedStreamInput in;
        in.openFile(wide(path));
        ioReadContext* c = ioReadContextAlloc(in, &registry);
        if (!c)
            return false;
        kr::Reference<epKernel::PFBinReadInterface> owned =
            epKernel::PFBinReadInterface::create(c, krString::intern_dynamic(wide("GroupDetail")), nullptr);
        iface = owned.get();
        iface->readFile();
        in.close();
        return good;
    }
};

}  // namespace vttest
