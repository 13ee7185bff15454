// Feeds arbitrary bytes to the image packet readers. Every image a read
// leaves behind is walked end to end, so a size or parcel the reader let
// through is caught as an out-of-range access.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/fuzz/MemoryInput.h"
#include "RasterImage/Image.h"
#include "RasterImage/ImagePacket.h"
#include "RasterImage/SphericalHarmonics.h"

namespace {

using krfuzz::MemoryInput;

// The image types, and "irr", a packet holding an irradiance sub-packet.
class ImagePacketFuzzRegistry : public ioPacketRegistry {
public:
    ImagePacketFuzzRegistry() : ioPacketRegistry(true) {}
    void registerAllTypes() override
    {
        krImage::packetFile::registerTypes(this, reader);
        supportedType(new ioReadPacketByFunction("irr", [](ioClientReadContext& c) {
            krImage::Irradiance irr;
            krImage::packetFile::readIrradiance(c.readContext, irr);
        }));
    }
    krImage::packetFile::ReadInterface* reader = nullptr;
};

class ImagePacketFuzzClient : public krImage::packetFile::ReadInterface {
public:
    explicit ImagePacketFuzzClient(ioReadContext& c) : ReadInterface(c) {}
    ~ImagePacketFuzzClient() override
    {
        for (void* s : strings)
            std::free(s);
    }
    void prePacketRead() override { m_before = definition(); }
    void postPacketRead() override
    {
        if (krImage::Image* i = lastImage())
            walk(*i);
        // String packets hand their heap copy to the client.
        ioPacketType* t = readContext.currentType();
        void* p = definition();
        if (t && p && p != m_before && std::strcmp(t->getName(), "packetFile_string") == 0)
            strings.insert(p);
    }
    static void walk(const krImage::Image& image)
    {
        const auto* p = static_cast<const unsigned char*>(image.data());
        const size_t n = size_t(image.xSize()) * size_t(image.ySize()) * size_t(image.bytesPerPixel());
        unsigned sum = 0;
        for (size_t i = 0; i < n; i += 61)
            sum += p[i];
        if (n)
            sum += p[n - 1];
        g_sink = sum;
    }
    static volatile unsigned g_sink;
    std::set<void*> strings;

private:
    void* definition() const
    {
        const int n = readContext.getPacketReference();
        return n > 0 && readContext.isReferenceDefined(n) ? readContext.getReferenceDefinition(n) : nullptr;
    }
    void* m_before = nullptr;
};

volatile unsigned ImagePacketFuzzClient::g_sink;

void imagePacketFuzzQuiet(char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ioPacketFileErrorInit(imagePacketFuzzQuiet);
    MemoryInput memory(data, size);
    ioBufferedStreamInput in;
    in.openIOStream(&memory);
    ImagePacketFuzzRegistry registry;
    ioReadContext* context = ioReadContextAlloc(in, &registry);
    if (context) {
        {
            ImagePacketFuzzClient client(*context);
            // Within the fuzzer's allocation limit.
            client.setMemoryBound(int64_t(16) << 20);
            registry.reader = &client;
            context->readFile(client);
        }
        delete context;
    }
    in.close();
    return 0;
}
