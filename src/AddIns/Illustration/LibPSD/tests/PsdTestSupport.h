// Helpers of the document tests: a big-endian byte builder for crafted
// files, temporary folders and a writer of small layered documents.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "AddIns/Illustration/LibPSD/LibPSD.h"

namespace psdtest {

namespace lp = qdrx::libPSD;

// Each append returns *this, so a record is written as one chain in file order. Values go in high
// byte first whatever the host's byte order: u32(0x01020304) splits into u16(0x0102) and a u16 of
// the low half, giving 01 02 03 04. u8 keeps only the low eight bits, which is why u16 and u32 can
// pass x on unmasked.
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& u8(uint32_t x)
    {
        v.push_back(uint8_t(x));
        return *this;
    }
    Bytes& u16(uint32_t x) { return u8(x >> 8).u8(x); }
    Bytes& u32(uint32_t x) { return u16(x >> 16).u16(x); }
    // Takes exactly four characters and writes no terminator, so k must have at least four.
    Bytes& key(const char* k)
    {
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(k[i]));
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& b)
    {
        v.insert(v.end(), b.begin(), b.end());
        return *this;
    }
    Bytes& str(const std::string& s)
    {
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    size_t size() const { return v.size(); }
};

// The PSD file header is 26 bytes: key 4, version 2, reserved 6, channels 2, height 4, width 4,
// depth 2, mode 2. Height goes in before width, the reverse of the parameter order. Mode 3 is RGB,
// which fits the default of three channels. No value is checked, so invalid combinations can be
// crafted too.
inline Bytes header(uint32_t width, uint32_t height, uint16_t channels = 3, uint16_t depth = 8,
                    uint16_t mode = 3, uint16_t version = 1)
{
    Bytes b;
    b.key("8BPS").u16(version).u32(0).u16(0).u16(channels).u32(height).u32(width).u16(depth).u16(mode);
    return b;
}

// One layer record's pieces; channel data is given per channel as stored
// (compression field included).
struct CraftLayer {
    int32_t top = 0, left = 0, bottom = 1, right = 1;
    std::vector<std::pair<int16_t, std::vector<uint8_t>>> channels;
    std::string blendKey = "norm";
    uint8_t opacity = 255, flags = 0;
    std::string name = "L";
    Bytes blocks;   // tagged blocks behind the name
    std::vector<uint8_t> blendRanges;   // raw, length included
    // When set, blendRanges goes in verbatim, even if empty; otherwise a zero length is written in
    // its place.
    bool haveBlendRanges = false;
    std::vector<uint8_t> mask;   // the layer mask record, length included; none when empty
};

// A layer mask record of 20 bytes: its box, default colour and flags.
inline std::vector<uint8_t> maskRecord(int32_t top, int32_t left, int32_t bottom, int32_t right,
                                       uint8_t defaultColor = 0, uint8_t flags = 0)
{
    Bytes b;
    // The 20 covers four coordinates of 4 bytes, the colour, the flags and 2 bytes of padding, but
    // not the length field itself, so the result holds 24 bytes. The casts keep negative
    // coordinates in two's complement.
    b.u32(20).u32(uint32_t(top)).u32(uint32_t(left)).u32(uint32_t(bottom)).u32(uint32_t(right));
    b.u8(defaultColor).u8(flags).u16(0);
    return b.v;
}

// Builds the layer and mask section from the inside out, because each length field precedes the
// bytes it counts. The count is written as given and not derived from layers, so it can be
// negative, which in PSD marks the first alpha channel as the merged image's transparency, or
// disagree with the records.
inline Bytes layerSection(const std::vector<CraftLayer>& layers, int16_t count)
{
    Bytes info;
    info.u16(uint16_t(count));
    for (const CraftLayer& l : layers) {
        info.u32(uint32_t(l.top)).u32(uint32_t(l.left)).u32(uint32_t(l.bottom)).u32(uint32_t(l.right));
        info.u16(uint16_t(l.channels.size()));
        for (const auto& c : l.channels)
            info.u16(uint16_t(c.first)).u32(uint32_t(c.second.size()));
        info.key("8BIM").key(l.blendKey.c_str()).u8(l.opacity).u8(0).u8(l.flags).u8(0);
        Bytes extra;
        if (l.mask.empty())
            extra.u32(0);
        else
            extra.raw(l.mask);
        if (l.haveBlendRanges)
            extra.raw(l.blendRanges);
        else
            extra.u32(0);
        extra.u8(uint8_t(l.name.size())).str(l.name);
        // Pads the length byte plus the name to a multiple of four. The name "L" takes 2 bytes, so
        // k runs over 2 and 3 and adds two zeros; a name of three characters gives k = 0 and adds
        // none.
        for (size_t k = (l.name.size() + 1) % 4; k != 0 && k < 4; ++k)
            extra.u8(0);
        extra.raw(l.blocks.v);
        info.u32(uint32_t(extra.size())).raw(extra.v);
    }
    // The pixel data follows after all records, in the same layer and channel order as the lengths
    // written above; readers locate it by adding up those lengths.
    for (const CraftLayer& l : layers)
        for (const auto& c : l.channels)
            info.raw(c.second);
    // The padding byte goes in before the length is taken, so the stored length is even and
    // includes it.
    if (info.size() % 2)
        info.u8(0);
    Bytes section;
    // The outer length counts the inner length field and the empty global mask length besides
    // info. With no layers, info is 2 bytes, the outer length 10 and the whole section 14 bytes.
    section.u32(uint32_t(info.size() + 4 + 4)).u32(uint32_t(info.size())).raw(info.v).u32(0);
    return section;
}

// A whole document: header, empty colour data, the given resources, layers
// and a raw merged image.
inline std::vector<uint8_t> document(uint32_t width, uint32_t height,
                                     const std::vector<CraftLayer>& layers, int16_t count,
                                     const Bytes& resources = Bytes())
{
    Bytes b = header(width, height);
    b.u32(0).u32(uint32_t(resources.size())).raw(resources.v);
    b.raw(layerSection(layers, count).v);
    b.u16(0);
    // Three planes one after another, not interleaved, holding a counter that wraps at 256. For 2
    // by 2 pixels the planes are 0 to 3, 4 to 7 and 8 to 11.
    for (uint32_t i = 0; i < width * height * 3; ++i)
        b.u8(uint8_t(i));
    return b.v;
}

// Puts the two byte compression field 0, raw, before the pixels, the form CraftLayer::channels
// expects.
inline std::vector<uint8_t> rawChannel(const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> c = {0, 0};
    c.insert(c.end(), pixels.begin(), pixels.end());
    return c;
}

class TempDir {
public:
    TempDir()
    {
        const char* base = getenv("TMPDIR");
        std::string t = std::string(base && *base ? base : "/tmp") + "/psdtest.XXXXXX";
        // mkdtemp replaces the X characters in t itself, so path_ is taken afterwards. On failure
        // path_ stays empty and the destructor removes nothing.
        if (mkdtemp(t.data()))
            path_ = t;
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload reports failures through ec, so a failed removal does not throw
        // out of the destructor.
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::string p = file(name);
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // flushed before the path is returned.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> readFile(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A layer to write: planes in channel order (transparency first when four).
struct WriteLayer {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    uint16_t channels = 4;
    uint16_t compression = 1;
    std::string name;
    double opacity = 1.0;
    int32_t mode = 0;
    bool visible = true;
    bool protectedAlpha = false;
    std::vector<std::vector<uint8_t>> planes;
};

// With runs = 3 a byte repeats its predecessor two times in three, which gives the run-length
// encoder both runs and literals. With runs = 0 the bytes are independent, and the test order
// keeps the modulo from dividing by zero. The same seed gives the same plane.
inline std::vector<uint8_t> randomPlane(std::mt19937& rng, size_t n, int runs)
{
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = (runs && i > 0 && rng() % runs != 0) ? p[i - 1] : uint8_t(rng());
    return p;
}

// Needs the rectangle and the channel count set first, as they fix the size and number of planes;
// earlier planes are dropped.
inline void fillPlanes(WriteLayer& l, std::mt19937& rng)
{
    const size_t n = size_t(l.right - l.left) * size_t(l.bottom - l.top);
    l.planes.clear();
    for (uint16_t c = 0; c < l.channels; ++c)
        l.planes.push_back(randomPlane(rng, n, 3));
}

// Writes a document through the library; returns the handle's error.
inline lp::PSDError writeDocument(const std::string& path, uint32_t width, uint32_t height,
                                  const std::vector<WriteLayer>& layers,
                                  const std::vector<uint8_t>* merged, float resolution = 72.0f,
                                  uint16_t mergedCompression = 1)
{
    lp::PSDFile* f = lp::openPSDFile(path.c_str(), true);
    lp::PSDDocumentMeta meta;
    meta.setHeader(width, int32_t(height), 8, 3);
    meta.setHorizontalResolution(resolution);
    meta.setVerticalResolution(resolution);
    meta.setResolutionUnit(1);
    meta.updateResources();
    meta.layerCount = uint32_t(layers.size());
    lp::beginDocument(f, meta);
    for (size_t i = 0; i < layers.size(); ++i) {
        const WriteLayer& w = layers[i];
        lp::PSDLayerMeta l;
        l.setRect(w.top, w.left, w.bottom, w.right);
        l.channelCount = w.channels;
        l.createChannels(w.compression, w.channels);
        l.setName(w.name);
        l.setOpacity(w.opacity);
        l.setBlendMode(w.mode);
        l.setVisible(w.visible);
        l.setTransparencyProtected(w.protectedAlpha);
        lp::addLayer(f, uint32_t(i), l);
    }
    // Channels are written only after all layers have been added. Each layer must hold at least as
    // many planes as its channel count, each covering its rectangle.
    for (size_t i = 0; i < layers.size(); ++i)
        for (uint16_t c = 0; c < layers[i].channels; ++c)
            lp::writeLayerChannel(f, uint32_t(i), c, layers[i].planes[c].data());
    if (merged)
        lp::writeMergedImage(f, width, height, mergedCompression, merged->data());
    // The error is read while the handle is still open. An earlier error wins over a failed close,
    // which is reported as a write failure only when nothing else went wrong.
    const lp::PSDError e = lp::getLastError(f);
    const bool published = lp::closePSDFile(f);
    if (e == lp::PSDErrorNone && !published)
        return lp::PSDErrorWriteFail;
    return e;
}

}   // namespace psdtest
