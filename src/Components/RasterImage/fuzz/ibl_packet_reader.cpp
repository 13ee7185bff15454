// Feeds arbitrary bytes to the image-based-lighting sub-packet reader (with
// the image packet readers it takes its images from). The probe a read
// leaves is walked end to end.
#include <cstddef>
#include <cstdint>

#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/fuzz/MemoryInput.h"
#include "RasterImage/ImageBasedLighting.h"
#include "RasterImage/ImagePacket.h"
#include "PacketFuzzStrings.h"

namespace {

// Passes the body of an "ibl" packet to the lighting object under test. It holds a reference to
// the registry's reader pointer, not a copy, so a client set after registration is still seen.
class IblFuzzPacket : public ioPacketType {
public:
    IblFuzzPacket(krImage::ImageBasedLighting& ibl, krImage::packetFile::ReadInterface*& images)
        : ioPacketType("ibl"), m_ibl(ibl), m_images(images)
    {
    }
    void read(ioClientReadContext& client) override
    {
        // Without an image client the packet body is not read here.
        if (m_images)
            m_ibl.readSubPacket(client.readContext, *m_images);
    }

private:
    krImage::ImageBasedLighting& m_ibl;
    krImage::packetFile::ReadInterface*& m_images;
};

class IblFuzzRegistry : public ioPacketRegistry {
public:
    explicit IblFuzzRegistry(krImage::ImageBasedLighting& ibl) : ioPacketRegistry(true), m_ibl(ibl) {}
    void registerAllTypes() override
    {
        krImage::packetFile::registerTypes(this, reader);
        supportedType(new IblFuzzPacket(m_ibl, reader));
    }
    krImage::packetFile::ReadInterface* reader = nullptr;

private:
    krImage::ImageBasedLighting& m_ibl;
};

// Discards error messages, which malformed input would otherwise produce in bulk.
void iblFuzzQuiet(char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ioPacketFileErrorInit(iblFuzzQuiet);
    krfuzz::MemoryInput memory(data, size);
    ioBufferedStreamInput in;
    in.openIOStream(&memory);
    krImage::ImageBasedLighting ibl;
    {
        // Declared after ibl, which it refers to, and outside the context, which is given its
        // address.
        IblFuzzRegistry registry(ibl);
        ioReadContext* context = ioReadContextAlloc(in, &registry);
        if (context) {
            {
                // The inner scope destroys the client, and frees its strings, while the context it
                // refers to still exists.
                PacketFuzzStringsClient reader(*context);
                // Within the fuzzer's allocation limit.
                reader.setMemoryBound(int64_t(16) << 20);
                registry.reader = &reader;
                context->readFile(reader);
                // Cleared before the client goes, so the packet type cannot reach a destroyed
                // object.
                registry.reader = nullptr;
            }
            delete context;
        }
    }
    in.close();
    // Runs after the context is deleted and the input closed, so the probe's pixels must not
    // depend on either.
    if (const krImage::EnvironmentMap* map = ibl.getReflectionMap())
        if (map->image())
            packetFuzzWalkImage(*map->image());
    return 0;
}
