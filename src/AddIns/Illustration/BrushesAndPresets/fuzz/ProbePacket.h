// The probe packet both brush fuzz programs feed their bytes through: one
// packet written to a scratch file and read back with a reader callback.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unistd.h>

#include "Base/Packet/PacketBuffer.h"
#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/Persistence/PFReadInterface.h"

namespace brushfuzz {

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

inline int64_t bytesLeft(ioReadContext* packets)
{
    auto* b = dynamic_cast<ioPacketFileBinaryBuffer*>(packets->currentBuffer());
    return b ? int64_t(b->limit()) - b->readPosition() : 0;
}

inline krString::IString wide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// One scratch file per run, removed at exit.
inline const std::string& fuzzFile(const char* prefix)
{
    struct Scratch {
        std::string path;
        explicit Scratch(const char* p)
        {
            std::string pattern = std::string("/tmp/") + p + "-XXXXXX";
            char* name = pattern.data();
            const int fd = ::mkstemp(name);
            if (fd >= 0)
                ::close(fd);
            path = name;
        }
        ~Scratch() { ::unlink(path.c_str()); }
    };
    static const Scratch scratch(prefix);
    return scratch.path;
}


// The bytes as the body of one "probe" packet in the scratch file.
inline void writeProbe(const char* scratchName, const uint8_t* data, size_t size)
{
    FuzzRegistry registry([] {});
    ioBufferedStreamOutput out;
    out.truncateOnOpen(true);
    out.openFile(wide(fuzzFile(scratchName)));
    ioWriteContext* c = ioWriteContextAlloc(out, ioWriteBinary, &registry);
    c->startFile();
    c->startPacket("probe", nullptr);
    if (size > 0)
        c->writeUCharArray(data, static_cast<int>(size));
    c->endPacket();
    c->endFile();
    delete c;
    out.close();
}

// Reads the probe packet back; the body runs inside it.
inline void readProbe(const char* scratchName, const std::function<void(epKernel::PFBinReadInterface&)>& body)
{
    epKernel::PFBinReadInterface* iface = nullptr;
    FuzzRegistry registry([&] { body(*iface); });
    ioBufferedStreamInput in;
    in.openFile(wide(fuzzFile(scratchName)));
    ioReadContext* c = ioReadContextAlloc(in, &registry);
    if (!c)
        return;
    kr::Reference<epKernel::PFBinReadInterface> owned =
        epKernel::PFBinReadInterface::create(c, krString::intern_dynamic(wide("GroupDetail")), nullptr);
    iface = owned.get();
    iface->readFile();
    in.close();
}

}  // namespace brushfuzz
