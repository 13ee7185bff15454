// Layered TIFF files written byte by byte, for the damage libtiff's own
// writer cannot make: layers that claim more pixels than their strips
// store, strips that share bytes or claim bytes past the file's end.
#pragma once

#include <tiff.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace xtest {

// One layer directory: every strip of it points at `data` (or at the data
// of the earlier layer `sameDataAs`) and claims `claimed` bytes (the
// data's size when 0).
struct CraftedLayer {
    uint32_t w = 1, h = 1, rows = 1;
    uint16_t compression = COMPRESSION_NONE;
    std::string data;
    uint32_t strips = 1;
    uint32_t claimed = 0;
    int sameDataAs = -1;
};

// A classic little-endian TIFF: a composite of the layered kind (version
// 1.1; one pixel stored, whatever page size it states) whose document text
// lists the layers, then their directories as its sub-directories.
inline std::string craftedLayeredTiff(const std::vector<CraftedLayer>& layers, uint32_t pageWidth = 1,
                                      uint32_t pageHeight = 1)
{
    std::string b("II\x2a\0\0\0\0\0", 8);
    auto u16 = [&](uint32_t v) {
        b += char(v & 0xFF);
        b += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto put = [&](const std::string& blob) {
        if (b.size() % 2)
            b += '\0';
        const uint32_t at = uint32_t(b.size());
        b += blob;
        return at;
    };
    auto longs = [&](const std::vector<uint32_t>& values) {
        std::string blob;
        for (uint32_t v : values)
            for (int k = 0; k < 4; ++k)
                blob += char((v >> (8 * k)) & 0xFF);
        return put(blob);
    };
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // A text of up to three characters sits in the entry itself.
    auto ascii = [&](uint16_t tag, const std::string& text) {
        const std::string z = text + '\0';
        uint32_t value = 0;
        if (z.size() <= 4)
            for (size_t k = 0; k < z.size(); ++k)
                value |= uint32_t(uint8_t(z[k])) << (8 * k);
        else
            value = put(z);
        return Entry{tag, TIFF_ASCII, uint32_t(z.size()), value};
    };
    // Strips of one entry sit in the entry; more in an array.
    auto strileEntry = [&](uint16_t tag, const std::vector<uint32_t>& values) {
        return Entry{tag, TIFF_LONG, uint32_t(values.size()), values.size() == 1 ? values[0] : longs(values)};
    };
    auto directory = [&](std::vector<Entry> entries) {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& c) { return a.tag < c.tag; });
        if (b.size() % 2)
            b += '\0';
        const uint32_t at = uint32_t(b.size());
        u16(uint32_t(entries.size()));
        for (const Entry& e : entries) {
            u16(e.tag);
            u16(e.type);
            u32(e.count);
            u32(e.value);
        }
        u32(0);
        return at;
    };
    auto image = [&](uint32_t w, uint32_t h, uint32_t rows, uint16_t compression, const std::vector<uint32_t>& offsets,
                     const std::vector<uint32_t>& counts) {
        return std::vector<Entry>{{256, TIFF_LONG, 1, w},          {257, TIFF_LONG, 1, h},
                                  {258, TIFF_SHORT, 1, 8},         {259, TIFF_SHORT, 1, compression},
                                  {262, TIFF_SHORT, 1, 2},         strileEntry(273, offsets),
                                  {277, TIFF_SHORT, 1, 4},         {278, TIFF_LONG, 1, rows},
                                  strileEntry(279, counts),        {338, TIFF_SHORT, 1, EXTRASAMPLE_ASSOCALPHA}};
    };

    std::vector<uint32_t> dataAt;
    for (const CraftedLayer& l : layers)
        dataAt.push_back(l.sameDataAs >= 0 ? dataAt[size_t(l.sameDataAs)] : put(l.data));
    std::vector<uint32_t> subs;
    for (size_t i = 0; i < layers.size(); ++i) {
        const CraftedLayer& l = layers[i];
        const std::vector<uint32_t> offsets(l.strips, dataAt[i]);
        const std::string& data = l.sameDataAs >= 0 ? layers[size_t(l.sameDataAs)].data : l.data;
        const std::vector<uint32_t> counts(l.strips, l.claimed ? l.claimed : uint32_t(data.size()));
        std::vector<Entry> e = image(l.w, l.h, l.rows, l.compression, offsets, counts);
        e.push_back(ascii(50784, "1.000, 00000000, 1, 0, 0, 0, 161, 0, 0, 0"));
        subs.push_back(directory(e));
    }
    const uint32_t composite = put(std::string(4, '\x7f'));
    std::vector<Entry> e = image(pageWidth, pageHeight, std::min<uint32_t>(pageHeight, 256), COMPRESSION_NONE,
                                 {composite}, {4});
    e.push_back(ascii(305, "Orvel MultiLayer TIFF V1.1"));
    char doc[8];
    std::snprintf(doc, sizeof doc, "%03u", unsigned(layers.size()));
    e.push_back(ascii(50784, doc));
    e.push_back(strileEntry(330, subs));
    const uint32_t first = directory(e);
    for (int k = 0; k < 4; ++k)
        b[size_t(4 + k)] = char((first >> (8 * k)) & 0xFF);
    return b;
}

}  // namespace xtest
