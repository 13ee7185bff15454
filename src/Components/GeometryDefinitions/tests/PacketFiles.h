// Writing and reading packet files of meshes in the tests.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"
#include "Base/Packet/tests/PacketTestUtil.h"
#include "Base/Utility/String.h"
#include "GeometryDefinitions/MeshPacket.h"

namespace geomtest {

using packettest::TempDir;
using packettest::wide;

// The geometry packet types, bound to whatever reader is set before the
// read starts.
class GeomRegistry : public ioPacketRegistry {
public:
    explicit GeomRegistry(bool idsFromFile) : ioPacketRegistry(idsFromFile) {}
    void registerAllTypes() override { krGeom::packetFile::registerTypes(this, reader); }
    krGeom::packetFile::ReadInterface* reader = nullptr;
    int usages(const char* name) const
    {
        ioPacketType* t = lookup(name);
        return t ? t->getNumUsages() : -1;
    }
};

inline ioStatus writeFile(const std::string& path, ioWriteMethod mode, ioPacketRegistry& registry,
                          const std::function<void(ioWriteContext&)>& body)
{
    ioBufferedStreamOutput out;
    out.openFile(wide(path));
    ioWriteContext* c = ioWriteContextAlloc(out, mode, &registry);
    c->startFile();
    body(*c);
    c->endFile();
    const ioStatus s = c->getStatus();
    delete c;
    out.close();
    return s;
}

// Reads path with a fresh registry and read interface; `after` sees both
// before they go.
inline int readFile(const std::string& path,
                    const std::function<void(krGeom::packetFile::ReadInterface&, ioReadContext&)>& after,
                    const std::function<void(krGeom::packetFile::ReadInterface&)>& before = {})
{
    GeomRegistry registry(true);
    ioBufferedStreamInput in;
    in.openFile(wide(path));
    ioReadContext* c = ioReadContextAlloc(in, &registry);
    if (!c) {
        in.close();
        return -1;
    }
    int status;
    {
        krGeom::packetFile::ReadInterface reader(*c);
        registry.reader = &reader;
        if (before)
            before(reader);
        status = c->readFile(reader);
        if (after)
            after(reader, *c);
    }
    delete c;
    in.close();
    return status;
}

// Collects the packet file's diagnostics while alive.
class DiagnosticCapture {
public:
    DiagnosticCapture()
    {
        text().clear();
        ioPacketFileErrorInit(&DiagnosticCapture::receive);
    }
    ~DiagnosticCapture() { ioPacketFileErrorInit(nullptr); }
    std::string take()
    {
        std::string t;
        t.swap(text());
        return t;
    }

private:
    static std::string& text()
    {
        static std::string t;
        return t;
    }
    static void receive(char* t) { text() += t; }
};

constexpr ioWriteMethod kModes[] = {ioWriteAscii, ioWriteBinary, ioWriteAsciiDebug, ioWriteBinaryDebug};

}  // namespace geomtest
