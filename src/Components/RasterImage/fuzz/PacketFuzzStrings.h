// The image packet reader as a fuzz client: string packets hand their heap
// copy to the client, which frees them when it goes.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <set>

#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "RasterImage/Image.h"
#include "RasterImage/ImagePacket.h"

// Reads an image's pixels end to end, so a size the reader let through
// beyond its buffer is caught as an out-of-range access.
inline volatile unsigned g_packetFuzzSink;
inline void packetFuzzWalkImage(const krImage::Image& image)
{
    const auto* p = static_cast<const unsigned char*>(image.data());
    const size_t n = size_t(image.xSize()) * size_t(image.ySize()) * size_t(image.bytesPerPixel());
    unsigned sum = 0;
    for (size_t i = 0; i < n; i += 61)
        sum += p[i];
    if (n)
        sum += p[n - 1];
    g_packetFuzzSink = sum;
}

class PacketFuzzStringsClient : public krImage::packetFile::ReadInterface {
public:
    explicit PacketFuzzStringsClient(ioReadContext& c) : ReadInterface(c) {}
    ~PacketFuzzStringsClient() override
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
