// A saved page's stored pixels found in its file and edited there: where
// an image's pages and bounds lie in its entry, and the entry's checksums
// made good after an edit, so that the read's own checks meet the damage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Base/Packet/ChecksumFilter.h"
#include "Base/Packet/PackageFile.h"
#include "Base/Packet/Stream.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"

namespace damagedpx {

inline std::string bytesOfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

inline int32_t intAt(const std::string& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + size_t(i)]);
    return static_cast<int32_t>(v);
}

inline void putInt(std::string& b, size_t at, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = static_cast<char>((v >> (8 * i)) & 0xffu);
}

// Where the fields of the stored pages and of the image's bounds lie in the
// file: the page records are (x, y, kind, byte count, bytes), the bounds
// four ints (x, y, width, height).
struct StoredPages {
    size_t bounds = 0;
    std::vector<size_t> pages;
    size_t largest = 0;
};

inline StoredPages findPages(const std::string& bytes, const ioPackageFileEntry& e, const int32_t (&bounds)[4],
                      int pagesAcross = 4)
{
    StoredPages found;
    std::string pattern(16, '\0');
    for (size_t i = 0; i < 4; ++i)
        putInt(pattern, 4 * i, bounds[i]);
    const size_t at = bytes.find(pattern, size_t(e.getOffset()));
    if (at != std::string::npos && at < size_t(e.getOffset() + e.getSize()))
        found.bounds = at;
    const size_t from = size_t(e.getOffset()), to = size_t(e.getOffset() + e.getSize());
    constexpr int kPage = SmartImgPage::kSize;
    for (size_t i = from; i + 16 <= to; ++i) {
        const int32_t x = intAt(bytes, i), y = intAt(bytes, i + 4), kind = intAt(bytes, i + 8),
                      length = intAt(bytes, i + 12);
        if (kind == 3 && x % kPage == 0 && y % kPage == 0 && x >= 0 && y >= 0 && x < pagesAcross * kPage && y < pagesAcross * kPage &&
            length > 0 && i + 16 + size_t(length) <= to) {
            found.pages.push_back(i);
            if (!found.largest || length > intAt(bytes, found.largest + 12))
                found.largest = i;
            i += 16 + size_t(length) - 1;
        }
    }
    return found;
}

// Where the entry's checksummed data start in the file: behind its header.
inline size_t dataStart(const ioPackageFileEntry& e)
{
    ioBufferedStreamInput in;
    in.openPackageFileEntry(&e);
    const uint64_t offset = epKernel::PFFileHeader::readOffset(&in);
    in.close();
    return size_t(e.getOffset()) + size_t(offset);
}

// Makes the checksums of the entry's data good again after an edit of the
// data, as a writer of those bytes would: frames of a big-endian length,
// its complement, the running sum (little-endian), the bytes. False when
// the frames do not reach the entry's end.
inline bool fixChecksums(std::string& b, size_t from, size_t to)
{
    uint16_t sum = 0;
    size_t at = from;
    while (at + 10 <= to) {
        const auto be = [&](size_t i) {
            return uint32_t(static_cast<unsigned char>(b[i])) << 24 | uint32_t(static_cast<unsigned char>(b[i + 1])) << 16 |
                   uint32_t(static_cast<unsigned char>(b[i + 2])) << 8 | uint32_t(static_cast<unsigned char>(b[i + 3]));
        };
        const uint32_t length = be(at);
        if ((length ^ be(at + 4)) != 0xffffffffu || length == 0 || at + 10 + length > to)
            return false;
        sum = ioBufferChecksum::addToSum(sum, reinterpret_cast<const unsigned char*>(b.data() + at + 10), int(length));
        b[at + 8] = static_cast<char>(sum & 0xff);
        b[at + 9] = static_cast<char>(sum >> 8);
        at += 10 + length;
    }
    return at == to;
}

}  // namespace damagedpx
