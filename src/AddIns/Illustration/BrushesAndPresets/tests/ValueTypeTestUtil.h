// One probe packet written through the document's typed writer and read
// back through its typed reader, as the value types meet them in a save.
#pragma once

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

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

// The lambda runs on the first call alone, so the add-in is built and started once per process and
// later calls return the same pointer. It is never deleted.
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
        // Ties the packet name to run(), and so to the caller's callback. The name must equal the
        // one ProbeFile::write passes to startPacket, or the read never reaches the callback.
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
        // mkstemp fills in the X's in place, so this has to be a writable array. The descriptor is
        // closed at once because later opens go by path.
        char name[] = "/tmp/vttestXXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        path = name;
    }
    ~ProbeFile() { ::unlink(path.c_str()); }

    void write(const std::function<void(epKernel::PFBinWriteInterface&)>& body)
    {
        // A write context takes a registry too, but nothing is read here, so the callback is
        // empty.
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
        // Lets go of the writer while its context's stream is still open; only then is the stream
        // closed.
        w = nullptr;
        out.close();
    }

    // Whether the read kept a good status.
    bool read(const std::function<void(epKernel::PFBinReadInterface&)>& body)
    {
        // The registry is needed to make the context, and the context to make the interface, so
        // the callback captures this pointer by reference and it is filled in before readFile. If
        // the probe packet never turns up, good stays false and the read counts as failed.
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

// A file that can't be opened gives an empty string, which swapByteOrder then turns down at its
// header check.
inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The probe file in the other byte order, as such a machine writes it: the header's mark, every packet
// head, and the probe packet's fields by the widths given (1 for the
// sub-packet marks and single bytes).
inline bool swapByteOrder(const std::string& path, const std::vector<int>& widths)
{
    const std::string native = readBytes(path);
    if (native.compare(0, 10, "^@\n1\n1 1 1") != 0)
        return false;
    std::string big = native;
    // Index 5 is the first digit after the second newline of the header matched above; it is the
    // byte order mark.
    big[5] = '0';
    size_t pos = native.find("\n@\n", native.find("\n@\n") + 3) + 3;
    // Reads from native and writes to big, so a swap never disturbs bytes still to be read. Width
    // 4 puts native bytes 3, 2, 1, 0 at 0 to 3; width 1 changes nothing.
    auto swapRun = [&](size_t at, size_t width) {
        for (size_t k = 0; k < width; ++k)
            big[at + k] = native[at + width - 1 - k];
    };
    bool first = true;
    while (pos + 12 <= native.size()) {
        // A head is three 4-byte integers, the last being the body length. It is taken from
        // native, where it is still in this machine's order.
        int32_t length;
        std::memcpy(&length, native.data() + pos + 8, 4);
        for (int i = 0; i < 3; ++i)
            swapRun(pos + 4 * size_t(i), 4);
        pos += 12;
        if (first && length > 0) {
            size_t at = pos;
            for (int w : widths) {
                swapRun(at, size_t(w));
                at += size_t(w);
            }
            // The widths must cover the body exactly: 1, 4 and 8 fit a length of 13 only. A
            // mismatch returns before anything is written, so the file keeps its old bytes. Later
            // packets have only their heads swapped.
            if (at != pos + size_t(length))
                return false;
            first = false;
        }
        pos += size_t(length);
    }
    writeBytes(path, big);
    return !first;
}

}  // namespace vttest
