// Feeds arbitrary bytes to the image-based-lighting sub-packet reader (with
// the image packet readers it takes its images from). The probe a read
// leaves is walked end to end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/fuzz/MemoryInput.h"
#include "RasterImage/ImageBasedLighting.h"
#include "RasterImage/ImagePacket.h"

namespace {

volatile unsigned g_iblFuzzSink;

void iblFuzzWalk(const krImage::EnvironmentMap* map)
{
    const krImage::Image* image = map ? map->image() : nullptr;
    if (!image)
        return;
    const auto* p = static_cast<const unsigned char*>(image->data());
    const size_t n = size_t(image->xSize()) * size_t(image->ySize()) * size_t(image->bytesPerPixel());
    unsigned sum = 0;
    for (size_t i = 0; i < n; i += 61)
        sum += p[i];
    if (n)
        sum += p[n - 1];
    g_iblFuzzSink = sum;
}

class IblFuzzPacket : public ioPacketType {
public:
    IblFuzzPacket(krImage::ImageBasedLighting& ibl, krImage::packetFile::ReadInterface*& images)
        : ioPacketType("ibl"), m_ibl(ibl), m_images(images)
    {
    }
    void read(ioClientReadContext& client) override
    {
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

// String packets hand their heap copy to the client, which frees them.
class IblFuzzClient : public krImage::packetFile::ReadInterface {
public:
    explicit IblFuzzClient(ioReadContext& c) : ReadInterface(c) {}
    ~IblFuzzClient() override
    {
        for (void* s : m_strings)
            std::free(s);
    }
    void prePacketRead() override { m_before = definition(); }
    void postPacketRead() override
    {
        ioPacketType* t = readContext.currentType();
        void* p = definition();
        if (t && p && p != m_before && std::strcmp(t->getName(), "packetFile_string") == 0)
            m_strings.insert(p);
    }

private:
    void* definition() const
    {
        const int n = readContext.getPacketReference();
        return n > 0 && readContext.isReferenceDefined(n) ? readContext.getReferenceDefinition(n) : nullptr;
    }
    void* m_before = nullptr;
    std::set<void*> m_strings;
};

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
        IblFuzzRegistry registry(ibl);
        ioReadContext* context = ioReadContextAlloc(in, &registry);
        if (context) {
            {
                IblFuzzClient reader(*context);
                // Within the fuzzer's allocation limit.
                reader.setMemoryBound(int64_t(16) << 20);
                registry.reader = &reader;
                context->readFile(reader);
                registry.reader = nullptr;
            }
            delete context;
        }
    }
    in.close();
    iblFuzzWalk(ibl.getReflectionMap());
    return 0;
}
