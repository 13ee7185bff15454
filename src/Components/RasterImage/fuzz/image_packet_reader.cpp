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
#include "PacketFuzzStrings.h"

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

class ImagePacketFuzzClient : public PacketFuzzStringsClient {
public:
    explicit ImagePacketFuzzClient(ioReadContext& c) : PacketFuzzStringsClient(c) {}
    void postPacketRead() override
    {
        if (krImage::Image* i = lastImage())
            packetFuzzWalkImage(*i);
        PacketFuzzStringsClient::postPacketRead();
    }
};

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
