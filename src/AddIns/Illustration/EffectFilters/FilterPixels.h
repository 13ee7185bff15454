// Reads each tile of an image's expanded damage into four-byte premultiplied
// pixels, lets the filter change them and writes them back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"

namespace epIllustration {
namespace filterpixels {

// fn(pixels, count) gets the tile's pixels, row after row, red first.
template <class Fn>
void forEachDamageTile(Image* image, Fn&& fn)
{
    if (!image)
        return;
    kr::TempReference<ilWQMImage> pixels = image->getWQMImage(false);
    if (pixels.isNull() || pixels->getNumChans() != 4)
        return;
    std::vector<uint8_t> buffer;
    for (const ilTile& t : image->getExpandedDamageTile().getTiles()) {
        if (t.nx <= 0 || t.ny <= 0)
            continue;
        const size_t count = static_cast<size_t>(t.nx) * static_cast<size_t>(t.ny);
        buffer.assign(count * 4, 0);
        kr::TempReference<ilZTMemoryImg> scratch(
            new ilZTMemoryImg(buffer.data(), ilSize(t.nx, t.ny, 1, 4), ilTypeUChar, ilOrderInterleaved, false));
        scratch->copyTile3D(0, 0, 0, t.nx, t.ny, 1, pixels.get(), t.x, t.y, 0);
        fn(buffer.data(), count);
        pixels->copyTile3D(t.x, t.y, 0, t.nx, t.ny, 1, scratch.get(), 0, 0, 0, nullptr, 1);
    }
}

// The results of a rule that maps each pixel alone, by the pixel's word
// (and what else the rule reads, in the key's high half): flat areas and
// repeated colours are worked out once.
class WordCache {
public:
    WordCache() : m_keys(kSize, kEmpty), m_values(kSize, 0) {}
    template <class Fn>
    uint32_t get(uint64_t key, Fn&& fn)
    {
        const size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 54);
        if (m_keys[slot] != key) {
            m_keys[slot] = key;
            m_values[slot] = fn();
        }
        return m_values[slot];
    }

private:
    static constexpr size_t kSize = 1024;
    // No key has all its high bits set: the rules put at most a byte there.
    static constexpr uint64_t kEmpty = ~uint64_t(0);
    std::vector<uint64_t> m_keys;
    std::vector<uint32_t> m_values;
};

// Parts of `count` pixels a rule that maps each pixel alone works on at
// once: 64 K pixels a part at least, as many as the helper threads.
inline size_t pixelParts(size_t count)
{
    constexpr size_t kLeast = size_t(1) << 16;
    const size_t threads = size_t(std::max(1, SmartImgPage::ExpansionThreads()));
    return std::clamp<size_t>(count / kLeast, 1, threads);
}

// fn(part, pixels, n) for each of `parts` runs of the pixels (whole pixels,
// in order, together all of them), on the helper threads and this one at
// once; fn must not throw, and gives each part what it keeps (a cache) of
// its own.
template <class Fn>
void forParts(uint8_t* pixels, size_t count, size_t parts, Fn&& fn)
{
    if (parts <= 1 || count == 0) {
        fn(size_t(0), pixels, count);
        return;
    }
    const size_t per = (count + parts - 1) / parts;
    SmartImgPage::RunOnHelpers(parts, SmartImgPage::ExpansionThreads(), [&](size_t k) {
        const size_t from = k * per;
        if (from < count)
            fn(k, pixels + from * 4, std::min(per, count - from));
    });
}

inline uint32_t loadWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void storeWord(uint8_t* p, uint32_t w)
{
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w >> 16);
    p[3] = uint8_t(w >> 24);
}

}  // namespace filterpixels
}  // namespace epIllustration
