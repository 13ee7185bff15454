// Reading: the front of a document into records, channels on request.
//
// Files come from anywhere, so every length and count is checked against the
// section that encloses it and against the bytes the file really has before
// anything is allocated or read.
#include <sys/types.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "AddIns/Illustration/LibPSD/LibPSD.h"
#include "AddIns/Illustration/LibPSD/PSDInternal.h"
#include "Base/Utility/CheckedSize.h"

namespace qdrx::libPSD {

namespace {

// Thrown by blob() for a length that no vector could hold on this build. openPSDFile turns it into
// PSDErrorNoMemory, so it never leaves this file.
struct PsdNoMemoryInBlob {};

// A position-tracking reader over the stream; every read names the end it
// must not cross.
class PsdReadCursor {
public:
    // The stream is borrowed, not owned, and must stand at its start, because pos_ begins at 0 and
    // is not read back from the stream.
    PsdReadCursor(std::FILE* f, int64_t size) : f_(f), size_(size) {}

    int64_t pos() const { return pos_; }
    int64_t size() const { return size_; }
    // Some read or section reached past the file's end: the file is cut short.
    bool ranOut() const { return ranOut_; }
    // Whether a section ending at `end` lies inside the file.
    bool holds(int64_t end)
    {
        // Sets the flag as well as answering, so that a section claiming more than the file has is
        // reported as a file cut short and not as a damaged one.
        if (end > size_)
            ranOut_ = true;
        return end <= size_;
    }

    // Going to size() itself is allowed, since a section may end exactly where the file does. pos_
    // changes only once the stream has really moved.
    bool seek(int64_t to)
    {
        if (to > size_)
            ranOut_ = true;
        if (to < 0 || to > size_)
            return false;
        if (fseeko(f_, off_t(to), SEEK_SET) != 0)
            return false;
        pos_ = to;
        return true;
    }

    bool bytes(void* out, int64_t n, int64_t end)
    {
        // The two failures are told apart here. In a file of 100 bytes with a section ending at
        // 60, reading 4 bytes at 58 fails but leaves ranOut_ alone: the section is bad. Reading 4
        // bytes at 98 with end 100 sets ranOut_: the file is short.
        if (n >= 0 && (end > size_ || pos_ + n > size_))
            ranOut_ = true;
        if (n < 0 || end > size_ || pos_ + n > end)
            return false;
        if (n > 0 && std::fread(out, 1, size_t(n), f_) != size_t(n))
            return false;
        // pos_ moves only after a full read, so after a failure it still tells where the failed
        // field began.
        pos_ += n;
        return true;
    }

    bool u8(uint8_t& v, int64_t end) { return bytes(&v, 1, end); }
    bool u16(uint16_t& v, int64_t end)
    {
        uint8_t b[2];
        if (!bytes(b, 2, end))
            return false;
        v = psdLoad16(b);
        return true;
    }
    bool u32(uint32_t& v, int64_t end)
    {
        uint8_t b[4];
        if (!bytes(b, 4, end))
            return false;
        v = psdLoad32(b);
        return true;
    }
    // Read as unsigned and then converted, so FF FF FF FE becomes -2.
    bool i32(int32_t& v, int64_t end)
    {
        uint32_t u;
        if (!u32(u, end))
            return false;
        v = int32_t(u);
        return true;
    }
    // The stored order is top, left, bottom, right. The && chain keeps the reads in that order and
    // stops at the first that fails.
    bool rect(PSDRect& r, int64_t end)
    {
        return i32(r.top, end) && i32(r.left, end) && i32(r.bottom, end) && i32(r.right, end);
    }
    // Reads n bytes into a vector sized only after the bound check.
    bool blob(std::vector<uint8_t>& out, int64_t n, int64_t end)
    {
        // The same checks as in bytes(), made before the resize. Without them a stated length near
        // 4 GB would be allocated before anyone saw that the file is far smaller.
        if (n >= 0 && (end > size_ || pos_ + n > size_))
            ranOut_ = true;
        if (n < 0 || pos_ + n > end || end > size_)
            return false;
        // Lengths come from 32-bit fields, so this can be true only where ptrdiff_t is 32 bits
        // wide. There the cast to size_t would fit, but a vector of that size would not.
        if (uint64_t(n) > uint64_t(PTRDIFF_MAX))
            throw PsdNoMemoryInBlob();
        out.resize(size_t(n));
        return bytes(out.data(), n, end);
    }

private:
    std::FILE* f_;
    int64_t size_;
    // Follows the stream's own position. Code that moved the stream behind the cursor's back
    // during parsing would make every later bound check wrong.
    int64_t pos_ = 0;
    // Stays set once set. openPSDFile looks at it after a PsdBadData to choose between
    // PSDErrorEndsEarly and PSDErrorBadData.
    bool ranOut_ = false;
};

// Thrown inside the parser only; turned into an error code at the top.
struct PsdBadData {};
// Thrown when the buffer of a document-level tagged block cannot be allocated, and reported as
// PSDErrorNoMemory.
struct PsdNoMemory {};

// Leaves the whole parse at the first failed check. Put words into PSDFile::problem before
// throwing where something precise can be said; otherwise openPSDFile builds a sentence from
// PSDFile::reading.
void psdNeed(bool ok)
{
    if (!ok)
        throw PsdBadData();
}

// A document side of 0 is refused here, while a layer's box may be empty.
bool psdSizeOk(int64_t v) { return v >= 1 && v <= kPSDMaxDimension; }

// Most bytes deflate's output can hold per byte of its input; run-length
// rows and raw planes hold fewer.
constexpr int64_t kPsdMostBytesPerZipByte = 1032;

// Gives "1 byte" but "0 bytes" and "2 bytes".
std::string psdCount(int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string psdPixelWords(int64_t w, int64_t h)
{
    return std::to_string(w) + " x " + std::to_string(h) + " pixels";
}


// Picks the shortest form by range. U+20AC lies below 0x10000 and takes three bytes: 0xE0 | 2,
// 0x80 | 2 and 0x80 | 0x2C, that is E2 82 AC. Surrogates must be replaced before the call, as they
// are not filtered here.
void psdAppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// UTF-16 to UTF-8 without the locale; lone surrogates become U+FFFD.
std::string psdUtf16ToUtf8(const std::vector<char16_t>& units)
{
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair into one code point. D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra ++i skips the second half, which would otherwise be taken
            // for a lone surrogate.
            u = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        // A zero unit ends the text even inside the counted length, so terminators and padding do
        // not get into the name.
        if (u == 0)
            break;
        psdAppendUtf8(out, u);
    }
    return out;
}

// Reads a 32-bit count of UTF-16 units and then the units. The count is in units, not bytes, and a
// terminating zero, if counted, stays in `out`.
void psdReadUnicodeName(PsdReadCursor& in, std::vector<char16_t>& out, int64_t end)
{
    uint32_t count;
    psdNeed(in.u32(count, end));
    // Compared in 64 bits and before the resize: a count of 0x80000000 doubled would be 0 in 32
    // bits and would pass.
    psdNeed(int64_t(count) * 2 <= end - in.pos());
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t u;
        psdNeed(in.u16(u, end));
        out[i] = char16_t(u);
    }
}

// Fills meta from the fixed header. A file that is something else, or is of a kind not handled, is
// reported through fail() and a plain return; a header with impossible values throws.
void psdReadHeader(PSDFile& f, PsdReadCursor& in)
{
    PSDDocumentMeta& m = f.meta;
    const int64_t end = in.size();
    uint32_t width = 0, height = 0;
    uint16_t version = 0;
    // Fewer bytes than a signature and version, all of them those of one.
    static const uint8_t start[6] = {'8', 'B', 'P', 'S', 0, 1};
    uint8_t first[6] = {};
    // A file holding just "8BPS" is a document cut short, while one holding "8BIM" is not a
    // document at all. An empty file fails the first test and ends as PSDErrorNotPSD below.
    if (end > 0 && end < 6 && in.bytes(first, end, end) && std::memcmp(first, start, size_t(end)) == 0) {
        f.fail(PSDErrorEndsEarly);
        return;
    }
    // The probe above may have moved the cursor, so the header is read again from its first byte.
    psdNeed(in.seek(0));
    // Returning here, not throwing, matters: a read past the end has set ranOut_, and the handler
    // in openPSDFile would then report PSDErrorEndsEarly for a short file of another kind.
    if (!in.u32(m.signature, end) || !in.u16(version, end) || m.signature != psdKey("8BPS") ||
        version != 1) {
        m.version = int16_t(version);
        f.fail(PSDErrorNotPSD);
        return;
    }
    m.version = int16_t(version);
    psdNeed(in.bytes(m.reserved, 6, end) && in.u16(m.channels, end) && in.u32(height, end) &&
            in.u32(width, end) && in.u16(m.depth, end) && in.u16(m.colorMode, end));
    m.height = int32_t(height);
    m.width = width;
    // Checked before the sizes, so a document of another mode or depth is called unsupported even
    // if its other fields are odd. The header fields read so far stay in meta for the caller.
    if (m.colorMode != 3 || m.depth != 8) {
        f.fail(PSDErrorColorModeNotSupport);
        return;
    }
    // Tested on the unsigned values as read, so a height of 0x80000000 or more is refused as too
    // large and the signed copy in meta is never negative past this point.
    psdNeed(psdSizeOk(height) && psdSizeOk(width));
    if (m.channels < 1 || m.channels > 56) {
        // The words must be set before the throw, since openPSDFile writes its general sentence
        // only when problem is empty.
        f.problem = "The document's header states " + psdCount(m.channels, "channel", "channels") +
                    ", which is impossible: a document holds 1 to 56.";
        throw PsdBadData();
    }
}

// Reads the colour data and the image resources, the two sections between the header and the
// layers. It must leave the cursor exactly at the end of the resources, where psdReadLayers
// begins.
void psdReadResources(PSDFile& f, PsdReadCursor& in)
{
    PSDDocumentMeta& m = f.meta;
    f.reading = "colour data";
    uint32_t colorLength;
    psdNeed(in.u32(colorLength, in.size()));
    psdNeed(in.blob(m.colorModeData, colorLength, in.size()));

    f.reading = "image resources";
    uint32_t sectionLength;
    psdNeed(in.u32(sectionLength, in.size()));
    f.resourcesSectionLength = int32_t(sectionLength);
    // Formed in 64 bits, so a length near the 32-bit limit cannot wrap to a small end.
    const int64_t end = in.pos() + int64_t(sectionLength);
    psdNeed(in.holds(end));
    // The section length bounds the loop; a record that reaches past it is bad.
    while (end - in.pos() >= 4) {
        PSDImageResource r;
        psdNeed(in.u32(r.signature, end));
        // An unknown signature ends the list without an error; the seek after the loop skips
        // whatever is left of the section.
        if (r.signature != psdKey("8BIM"))
            break;
        uint8_t nameLength = 0;  // zeroed: the compiler cannot see that psdNeed throws on a failed read
        psdNeed(in.u16(r.id, end) && in.u8(nameLength, end));
        r.name.resize(nameLength);
        psdNeed(in.bytes(r.name.data(), nameLength, end));
        // The length byte and the name together take an even number of bytes. A name of 4 makes 5
        // and is followed by a pad byte; a name of 3 makes 4 and is not.
        if ((nameLength + 1) % 2 != 0) {
            uint8_t pad;
            psdNeed(in.u8(pad, end));
        }
        uint32_t length;
        psdNeed(in.u32(length, end));
        // Data is padded to an even length as well: 5 becomes 6. The record keeps the padded
        // length and bytes, while the tests on `length` below use the stated one, so padding is
        // never taken for content.
        const int64_t padded = (int64_t(length) + 1) & ~int64_t(1);
        psdNeed(padded <= end - in.pos());
        r.dataLength = uint32_t(padded);
        const int64_t dataStart = in.pos();
        psdNeed(in.blob(r.data, padded, end));
        const uint8_t* d = r.data.data();
        // The minimum length is tested before `d` is read; for an empty record `d` points at
        // nothing that may be read. A record that is too short is kept as a plain resource,
        // without an error.
        if (r.id == 1005 && length >= 16) {
            auto res = std::make_unique<PSDResolutionInfo>();
            res->horizontalResolution = psdLoad32(d);
            res->horizontalResolutionUnit = psdLoad16(d + 4);
            res->widthUnit = psdLoad16(d + 6);
            res->verticalResolution = psdLoad32(d + 8);
            res->verticalResolutionUnit = psdLoad16(d + 12);
            res->heightUnit = psdLoad16(d + 14);
            m.resolution = std::move(res);
        } else if (r.id == 1024 && length >= 2) {
            m.layerState = std::make_unique<uint16_t>(psdLoad16(d));
        } else if (r.id == 1057) {
            const int64_t blockEnd = dataStart + int64_t(length);
            // blob() has already passed this data, so the cursor goes back to read its fields
            // through the usual bound checks.
            psdNeed(in.seek(dataStart));
            // A block too short for these first two fields is let through with no names. Once they
            // are present, both names and the file version must fit as well, or the document is
            // refused.
            if (in.u32(m.formatVersion, blockEnd) && in.u8(m.hasMergedData, blockEnd)) {
                psdReadUnicodeName(in, m.writerName, blockEnd);
                psdReadUnicodeName(in, m.readerName, blockEnd);
                psdNeed(in.u32(m.fileVersion, blockEnd));
            }
            // Goes to the end of the padded data however much of the block was used, so the next
            // record starts at its signature.
            psdNeed(in.seek(dataStart + padded));
        }
        m.resources.push_back(std::move(r));
    }
    psdNeed(in.seek(end));
}

// The fields of a layer record. A box or channel length that is wrong
// leaves its words in `wrong` and the reading goes on.
void psdReadLayerFields(PsdReadCursor& in, PSDLayerMeta& l, int64_t end, std::string& wrong)
{
    psdNeed(in.i32(l.top, end) && in.i32(l.left, end) && in.i32(l.bottom, end) &&
            in.i32(l.right, end));
    // 64-bit differences: a right side of 2147483647 with a left side of -1 would overflow 32
    // bits.
    const int64_t w = int64_t(l.right) - l.left, h = int64_t(l.bottom) - l.top;
    if (w >= 0 && h >= 0 && w <= kPSDMaxDimension && h <= kPSDMaxDimension) {
        // width, height and pixelCount are set only for a box that passed. The other branch keeps
        // its words and lets the reading go on, because the layer's name comes later in the
        // record.
        l.width = int32_t(w);
        l.height = int32_t(h);
        l.pixelCount = int32_t(w * h);
    } else {
        PSDRect box;
        box.top = l.top;
        box.left = l.left;
        box.bottom = l.bottom;
        box.right = l.right;
        wrong = "'s box, " + impossibleBoxWords(box);
    }

    psdNeed(in.u16(l.channelCount, end));
    // Each entry takes 6 bytes, 2 for the id and 4 for the length. This bounds the count by the
    // bytes left before the list is sized.
    psdNeed(int64_t(l.channelCount) * 6 <= end - in.pos());
    l.channels.resize(l.channelCount);
    for (PSDChannelInfo& c : l.channels) {
        uint16_t id;
        psdNeed(in.u16(id, end) && in.u32(c.dataLength, end));
        // Ids are signed: 0xFFFF is -1, the transparency channel, and 0xFFFE is -2, the mask.
        c.id = int16_t(id);
        // Every channel holds at least its compression field.
        if (c.dataLength < 2 && wrong.empty())
            wrong = "'s " + channelWords(c.id) + " states a length of " + psdCount(c.dataLength, "byte", "bytes") +
                    ", too short to hold its compression field.";
    }
    psdNeed(in.u32(l.blendSignature, end));
    // With another signature the four key bytes are skipped and blendKey keeps its initial value,
    // so the fields after it are still read from the right place.
    if (l.blendSignature == psdKey("8BIM"))
        psdNeed(in.u32(l.blendKey, end));
    else
        psdNeed(in.seek(in.pos() + 4) && in.pos() <= end);
    uint8_t flags = 0;
    psdNeed(in.u8(l.opacity, end) && in.u8(l.clipping, end) && in.u8(flags, end) &&
            in.u8(l.filler, end));
    l.flags = flags;

    uint32_t extraLength;
    psdNeed(in.u32(extraLength, end));
    const int64_t extraStart = in.pos();
    // Everything from here on is bounded by extraEnd, not by the layer section, so a bad length
    // inside the extra data cannot reach into the next layer's record.
    const int64_t extraEnd = extraStart + int64_t(extraLength);
    psdNeed(extraEnd <= end);

    psdNeed(in.u32(l.maskLength, extraEnd));
    const int64_t maskEnd = in.pos() + int64_t(l.maskLength);
    psdNeed(maskEnd <= extraEnd);
    // 18 bytes hold the rectangle (16), the default colour and the flags. The second group is
    // again 1 + 1 + 16 bytes, hence 36. A shorter mask record is skipped without an error.
    if (l.maskLength >= 18) {
        psdNeed(in.rect(l.maskRect, maskEnd) && in.u8(l.maskDefaultColor, maskEnd) &&
                in.u8(l.maskFlags, maskEnd));
        if (l.maskLength >= 36) {
            psdNeed(in.u8(l.realFlags, maskEnd) && in.u8(l.realUserMaskBackground, maskEnd) &&
                    in.rect(l.realRect, maskEnd));
        }
    }
    // Skips what the mask record holds beyond the fields read, or all of it when it was too short
    // to be read.
    psdNeed(in.seek(maskEnd));

    psdNeed(in.u32(l.blendRangesLength, extraEnd));
    if (l.blendRangesLength != 0) {
        // Each pair of source and destination takes 8 bytes. The lower bound also keeps the
        // subtraction of 1 below from wrapping.
        psdNeed(l.blendRangesLength >= 8 && l.blendRangesLength % 8 == 0);
        const int64_t rangesEnd = in.pos() + int64_t(l.blendRangesLength);
        psdNeed(rangesEnd <= extraEnd);
        psdNeed(in.u32(l.compositeGraySource, rangesEnd) &&
                in.u32(l.compositeGrayDestination, rangesEnd));
        // The first pair is the composite grey one, read above. A length of 40 is 5 pairs and
        // leaves 4 ranges here.
        l.blendRanges.resize(l.blendRangesLength / 8 - 1);
        for (PSDBlendRange& r : l.blendRanges)
            psdNeed(in.u32(r.source, rangesEnd) && in.u32(r.destination, rangesEnd));
    }

    uint8_t nameLength;
    psdNeed(in.u8(nameLength, extraEnd));
    l.name.resize(nameLength);
    psdNeed(in.bytes(l.name.data(), nameLength, extraEnd));
    // The length byte and the name together are padded to a multiple of 4. A name of 5 gives (5 +
    // 1 + 3) & ~3 = 8; 6 bytes are already read, so 2 are skipped.
    const int64_t namePadded = (int64_t(nameLength) + 1 + 3) & ~int64_t(3);
    // Some writers leave the padding off the last field of the record.
    psdNeed(in.seek(std::min(extraEnd, in.pos() + namePadded - 1 - nameLength)));
    // A name padded with zero bytes inside its counted length ends at the first zero.
    const size_t zero = l.name.find('\0');
    if (zero != std::string::npos)
        l.name.resize(zero);

    // 12 bytes are the smallest block: signature, key and length. A shorter rest is skipped by the
    // seek after the loop.
    while (extraEnd - in.pos() >= 12) {
        PSDTaggedBlock b;
        psdNeed(in.u32(b.signature, extraEnd));
        if (b.signature != psdKey("8BIM") && b.signature != psdKey("8B64")) {
            psdNeed(in.seek(in.pos() - 4));
            break;
        }
        uint32_t length = 0;
        psdNeed(in.u32(b.key, extraEnd) && in.u32(length, extraEnd));
        const int64_t blockStart = in.pos();
        psdNeed(int64_t(length) <= extraEnd - blockStart);
        const int64_t blockEnd = blockStart + int64_t(length);
        // The end of the block rounded up to an even length, but never past the record: 5 bytes
        // take 6 if there is room and 5 if the block is the last and unpadded.
        const int64_t paddedEnd = std::min(extraEnd, (blockEnd - blockStart + 1) / 2 * 2 + blockStart);
        b.dataLength = uint32_t(paddedEnd - blockStart);
        // The keys known here are decoded into fields of the layer and leave b.data empty. They
        // are still added to taggedBlocks, with key and length, so the list keeps the order of the
        // file.
        if (b.key == psdKey("lsct")) {
            uint32_t type;
            psdNeed(in.u32(type, blockEnd));
            l.sectionType = int32_t(type);
            // The signature and blend key are optional: a block of 4 bytes holds the type alone,
            // and 12 bytes hold all three.
            if (length >= 12)
                psdNeed(in.u32(l.sectionSignature, blockEnd) && in.u32(l.sectionBlendKey, blockEnd));
        } else if (b.key == psdKey("lyid")) {
            psdNeed(in.u32(l.layerId, blockEnd));
        } else if (b.key == psdKey("lspf")) {
            uint32_t p;
            psdNeed(in.u32(p, blockEnd));
            // Any one of bits 0, 1 and 31 makes the layer protected; the other bits are ignored
            // here.
            l.isProtected = (p & 0x80000003u) != 0;
        } else if (b.key == psdKey("luni")) {
            std::vector<char16_t> units;
            psdReadUnicodeName(in, units, blockEnd);
            // Replaces the short name read earlier, so words about this layer use the Unicode name
            // whenever the record has one.
            l.name = psdUtf16ToUtf8(units);
        } else {
            psdNeed(in.blob(b.data, paddedEnd - blockStart, paddedEnd));
        }
        // Needed after the decoded blocks, which may be longer than the fields taken from them.
        psdNeed(in.seek(paddedEnd));
        l.taggedBlocks.push_back(std::move(b));
    }
    // The next record starts at the stated end of the extra data, wherever the loop stopped.
    psdNeed(in.seek(extraEnd));
    l.extraDataLength = int32_t(extraLength);
}

// The record of layer `index`. A box or a channel length that is wrong is
// named only once the record's name is read, which comes after them: the
// words wait for it, and the rest of the record is read first.
void psdReadLayerRecord(PSDFile& f, PsdReadCursor& in, PSDLayerMeta& l, uint32_t index, int64_t end)
{
    std::string wrong;   // what follows the layer's words
    try {
        psdReadLayerFields(in, l, end, wrong);
    } catch (const PsdBadData&) {
        // The layer is named by whatever was read before the failure, or by its number if the name
        // had not been reached. A wrong box or channel length found earlier goes first, as it is
        // the more precise finding.
        if (f.problem.empty())
            f.problem = layerWords(l, index) +
                        (wrong.empty() ? "'s record is damaged: a length or count in it does not fit in the layer section."
                                       : wrong);
        throw;
    }
    // The record was read to its end but holds an impossible value. Its name is known by now, so
    // the sentence can be completed and the parse given up.
    if (!wrong.empty()) {
        f.problem = layerWords(l, index) + wrong;
        throw PsdBadData();
    }
}

// Reads the layer records, works out where each channel's data starts, and collects the global
// mask and the document's tagged blocks. Pixel data is not read here; readLayerChannel fetches it
// later through the offsets.
void psdReadLayers(PSDFile& f, PsdReadCursor& in)
{
    f.reading = "layer section";
    const int64_t sectionStart = in.pos();
    psdNeed(in.u32(f.layerAndMaskLength, in.size()));
    // sectionStart lies before the 4-byte length field, which does not count itself, hence the +
    // 4.
    const int64_t sectionEnd = sectionStart + 4 + int64_t(f.layerAndMaskLength);
    psdNeed(in.holds(sectionEnd));
    // A flattened document still says where its merged image is, so a
    // caller can read the picture it cannot read as layers.
    if (f.layerAndMaskLength == 0) {
        f.mergedImageOffset = sectionEnd;
        f.fail(PSDErrorNoLayerInfo);
        return;
    }
    psdNeed(in.u32(f.layerInfoLength, sectionEnd));
    if (f.layerInfoLength == 0) {
        f.mergedImageOffset = sectionEnd;
        f.fail(PSDErrorNoLayerInfo);
        return;
    }
    const int64_t infoStart = in.pos();
    const int64_t infoEnd = infoStart + int64_t(f.layerInfoLength);
    psdNeed(infoEnd <= sectionEnd);

    uint16_t rawCount;
    psdNeed(in.u16(rawCount, infoEnd));
    // The stored count is signed and only its size matters here: 0xFFFD is -3 and means three
    // records. Widening to 32 bits first lets -32768 be negated.
    const int32_t count = int16_t(rawCount);
    f.meta.layerCount = uint32_t(count < 0 ? -count : count);
    for (uint32_t i = 0; i < f.meta.layerCount; ++i) {
        auto l = std::make_unique<PSDLayerMeta>();
        l->flags = 0;
        psdReadLayerRecord(f, in, *l, i, infoEnd);
        f.layers.push_back(std::move(l));
    }
    // Channel data follows the last record directly, layer after layer and channel after channel,
    // so adding up the stated lengths gives every start.
    f.channelDataOffset = in.pos();
    int64_t at = f.channelDataOffset;
    for (size_t i = 0; i < f.layers.size(); ++i) {
        const PSDLayerMeta& l = *f.layers[i];
        // The offsets lie in one flat list. With layers of 4 and 3 channels the starts are 0 and
        // 4, so channel 2 of the second layer is entry 6.
        f.firstChannelOfLayer.push_back(f.channelOffsets.size());
        for (const PSDChannelInfo& c : l.channels) {
            // Written as a subtraction from the space left, so `at` never passes infoEnd and each
            // recorded channel lies inside the layer information.
            if (int64_t(c.dataLength) > infoEnd - at) {
                f.problem = layerWords(l, uint32_t(i)) + "'s " + channelWords(c.id) + " states a length of " +
                            psdCount(c.dataLength, "byte", "bytes") + ", which runs past the end of the " +
                            (int64_t(c.dataLength) > in.size() - at ? "file." : "layer section.");
                throw PsdBadData();
            }
            f.channelOffsets.push_back(at);
            at += int64_t(c.dataLength);
        }
    }

    // The loop above only did arithmetic. This passes over the channel data and any padding behind
    // it.
    psdNeed(in.seek(infoEnd));
    f.reading = "global mask and tagged blocks";
    uint32_t maskLength;
    // The mask's length field may be missing when the section ends right after the layer
    // information.
    if (sectionEnd - in.pos() >= 4) {
        psdNeed(in.u32(maskLength, sectionEnd));
        psdNeed(in.blob(f.globalMask, maskLength, sectionEnd));
    }
    f.globalMaskEnd = in.pos();
    while (sectionEnd - in.pos() >= 12) {
        PSDTaggedBlock b;
        psdNeed(in.u32(b.signature, sectionEnd));
        if (b.signature != psdKey("8BIM") && b.signature != psdKey("8B64"))
            break;
        uint32_t length = 0;
        psdNeed(in.u32(b.key, sectionEnd) && in.u32(length, sectionEnd));
        psdNeed(int64_t(length) <= sectionEnd - in.pos());
        b.dataLength = length;
        // Running out of memory on one of these blocks is handed on as PsdNoMemory, which
        // openPSDFile reports as such.
        try {
            psdNeed(in.blob(b.data, length, sectionEnd));
            f.documentBlocks.push_back(std::move(b));
        } catch (const std::bad_alloc&) {
            throw PsdNoMemory();
        }
    }
    // Set from the section's length, so it is right even if the block loop stopped early. 0
    // elsewhere means that parsing did not get this far, and the merged image functions test for
    // that.
    f.mergedImageOffset = sectionEnd;
    psdNeed(in.seek(f.channelDataOffset));
}

// Writes n bytes of the decoded image at `at`, the part below `size` only.
inline void psdPut(uint8_t* dest, int64_t size, int64_t at, const uint8_t* from, int64_t n)
{
    // Output past the buffer is dropped, not refused: a caller with a small buffer gets the first
    // `size` bytes, while the decoder still checks the whole of the data.
    if (at < size)
        std::memcpy(dest + at, from, size_t(std::min(n, size - at)));
}
inline void psdFill(uint8_t* dest, int64_t size, int64_t at, uint8_t value, int64_t n)
{
    if (at < size)
        std::memset(dest + at, value, size_t(std::min(n, size - at)));
}

// PackBits rows: a table of `rows` 16-bit byte counts, the rows behind each
// other in data (n bytes). Every row must lie inside the data and decode to
// exactly width bytes; row r goes to dest at r * width, the part below
// `size` only.
bool psdDecodeRle(const uint8_t* table, const uint8_t* data, int64_t n, int64_t rows, int64_t width,
                  uint8_t* dest, int64_t size)
{
    int64_t at = 0;
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t count = psdLoad16(table + 2 * r);
        // Checked against what is left, not against the total, so the rows together cannot run
        // past the data.
        if (count > n - at)
            return false;
        const int64_t rowEnd = at + count, base = r * width;
        int64_t out = 0;
        while (at < rowEnd) {
            const uint8_t h = data[at++];
            if (h < 128) {
                // A header below 128 announces literal bytes: 2 means that the next 3 are copied.
                const int64_t len = h + 1;
                if (len > rowEnd - at || len > width - out)
                    return false;
                psdPut(dest, size, base + out, data + at, len);
                out += len;
                at += len;
            } else if (h > 128) {
                // A header above 128 announces a repeat: 254 means that the next byte is written
                // 257 - 254 = 3 times. 128 itself falls through both branches and does nothing.
                const int64_t len = 257 - h;
                if (at >= rowEnd || len > width - out)
                    return false;
                psdFill(dest, size, base + out, data[at], len);
                out += len;
                at += 1;
            }
        }
        // A row that ends short is refused too, since the rest of it in dest would hold no decoded
        // bytes.
        if (out != width)
            return false;
    }
    return true;
}

// Inflates a whole zlib stream whose output is between least and most
// bytes; the first `size` of them go to dest.
bool psdInflate(const uint8_t* data, int64_t n, uint8_t* dest, int64_t size, int64_t least, int64_t most)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    uint8_t scratch[16384];
    // How much of the output goes straight to dest. The rest is still inflated, into scratch, so
    // that the length and the end of the stream can be checked.
    const int64_t direct = std::min(size, most);
    int64_t inLeft = n, produced = 0;
    int rc = Z_OK;
    z.next_in = const_cast<uint8_t*>(data);
    // zlib counts in uInt: fed in slices, so 32-bit counters never wrap.
    while (rc == Z_OK) {
        if (z.avail_in == 0 && inLeft > 0) {
            z.avail_in = uInt(std::min<int64_t>(inLeft, 1 << 30));
            inLeft -= z.avail_in;
        }
        // The caller's buffer first, then scratch space for the rest.
        const bool toDest = produced < direct;
        z.next_out = toDest ? dest + produced : scratch;
        z.avail_out = uInt(toDest ? std::min<int64_t>(direct - produced, 1 << 30) : int64_t(sizeof scratch));
        const uInt before = z.avail_out;
        rc = inflate(&z, Z_NO_FLUSH);
        produced += int64_t(before - z.avail_out);
        // Stops at the first output past `most`, so a small stream that expands without end costs
        // little time and no memory.
        if (produced > most)
            break;
        // No progress with all input given: the stream stops short.
        if (rc == Z_BUF_ERROR || (rc == Z_OK && z.avail_in == 0 && inLeft == 0 && z.avail_out != 0))
            break;
    }
    // Enough output alone is not accepted: the stream must reach its own end, where zlib has also
    // compared its checksum.
    const bool ok = rc == Z_STREAM_END && produced >= least && produced <= most;
    // inflateEnd stands first so that it runs on failure too and zlib's state is freed on every
    // path.
    return inflateEnd(&z) == Z_OK && ok;
}

// Each stored byte is the difference from its left neighbour, modulo 256: 10, 5, 255 becomes 10,
// 15, 14. The sum starts anew in each row, and a row cut off by `size` ends the work.
void psdUndoPrediction(uint8_t* dest, int64_t size, int64_t rows, int64_t width)
{
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t start = r * width;
        const int64_t end = std::min(size, start + width);
        for (int64_t i = start + 1; i < end; ++i)
            dest[i] = uint8_t(dest[i] + dest[i - 1]);
        if (end < start + width)
            break;
    }
}

// Reads n bytes at an absolute offset, for use after parsing. It moves the shared stream, so
// callers must not count on its position between calls. The bounds are checked before `out` is
// sized.
bool psdReadBlob(PSDFile& f, int64_t offset, int64_t n, std::vector<uint8_t>& out)
{
    if (offset < 0 || n < 0 || offset + n > f.fileSize) {
        f.fail(offset >= 0 && n >= 0 ? PSDErrorEndsEarly : PSDErrorBadData);
        return false;
    }
    // A 32-bit build cannot hold what the file may claim.
    if (uint64_t(n) > uint64_t(PTRDIFF_MAX)) {
        f.fail(PSDErrorNoMemory);
        return false;
    }
    try {
        out.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        f.fail(PSDErrorNoMemory);
        return false;
    }
    if (fseeko(f.stream, off_t(offset), SEEK_SET) != 0)
        return false;
    return n == 0 || std::fread(out.data(), 1, size_t(n), f.stream) == size_t(n);
}

}   // namespace

// Returns null only if the handle itself cannot be allocated. Every other failure still gives a
// handle with lastError set, so callers must ask getLastError and not just test the pointer.
PSDFile* openPSDFile(const char* path, bool forWriting)
{
    PSDFile* f = new (std::nothrow) PSDFile();
    if (!f)
        return nullptr;
    if (!path) {
        f->fail(PSDErrorOpenFileFail);
        return f;
    }
    f->forWriting = forWriting;
    if (forWriting) {
        // Written beside the target and renamed at close, so a failed write
        // never leaves a half file under the real name.
        f->finalPath = path;
        std::string tmpl = f->finalPath + ".XXXXXX";
        // mkstemp writes the name it chose into tmpl, which is why tempPath is taken from tmpl
        // afterwards.
        const int fd = mkstemp(tmpl.data());
        if (fd < 0) {
            f->fail(PSDErrorOpenFileFail);
            return f;
        }
        f->tempPath = tmpl;
        f->stream = fdopen(fd, "w+b");
        if (!f->stream) {
            // Without a stream nothing owns the descriptor, so it is closed here and the file
            // removed. tempPath is cleared so that it no longer names a file that is gone.
            close(fd);
            unlink(f->tempPath.c_str());
            f->tempPath.clear();
            f->fail(PSDErrorOpenFileFail);
        }
        return f;
    }
    f->stream = std::fopen(path, "rb");
    if (!f->stream) {
        f->fail(PSDErrorOpenFileFail);
        return f;
    }
    // The size bounds every later check, so a stream that cannot be measured is refused. The last
    // seek puts it back at 0, where the cursor expects it.
    if (fseeko(f->stream, 0, SEEK_END) != 0 || (f->fileSize = int64_t(ftello(f->stream))) < 0 ||
        fseeko(f->stream, 0, SEEK_SET) != 0) {
        f->fail(PSDErrorOpenFileFail);
        return f;
    }
    PsdReadCursor in(f->stream, f->fileSize);
    try {
        // Each stage starts where the one before it left the cursor. The header can also end the
        // parse by setting lastError without throwing, hence the tests in between.
        psdReadHeader(*f, in);
        if (f->lastError == PSDErrorNone)
            psdReadResources(*f, in);
        if (f->lastError == PSDErrorNone)
            psdReadLayers(*f, in);
    } catch (const PsdBadData&) {
        // A check that brought no words of its own names the part it read.
        if (in.ranOut())
            f->problem.clear();
        else if (f->problem.empty())
            f->problem = std::string("The file is damaged: a length or count in its ") + f->reading +
                         " does not fit in what holds it.";
        // For a file cut short the code says enough, and words about a bad length would mislead,
        // so they are cleared above.
        f->fail(in.ranOut() ? PSDErrorEndsEarly : PSDErrorBadData);
    } catch (const PsdNoMemory&) {
        f->fail(PSDErrorNoMemory);
    } catch (const PsdNoMemoryInBlob&) {
        f->fail(PSDErrorNoMemory);
    } catch (const std::bad_alloc&) {
        f->fail(PSDErrorNoMemory);
    }
    return f;
}

PSDError getLastError(const PSDFile* file) { return file ? file->lastError : PSDErrorNoFile; }

// Empty for a null handle and when there is no error, and also when the error came without words.
std::string lastProblem(const PSDFile* file) { return file && file->lastError != PSDErrorNone ? file->problem : ""; }

// Layers are numbered from 1 for the reader: index 0 without a name is "Layer 1". The sum is
// formed in 64 bits so that it cannot wrap.
std::string layerWords(const PSDLayerMeta& layer, uint32_t index)
{
    return layer.name.empty() ? "Layer " + std::to_string(uint64_t(index) + 1) : "The layer \"" + layer.name + "\"";
}

std::string impossibleBoxWords(const PSDRect& r)
{
    return psdPixelWords(int64_t(r.right) - r.left, int64_t(r.bottom) - r.top) + " from (" + std::to_string(r.left) +
           ", " + std::to_string(r.top) + ") to (" + std::to_string(r.right) + ", " + std::to_string(r.bottom) +
           "), is impossible: each side holds 0 to " + std::to_string(kPSDMaxDimension) + " pixels.";
}

std::string channelWords(int16_t id)
{
    switch (id) {
    case 0: return "red channel";
    case 1: return "green channel";
    case 2: return "blue channel";
    case -1: return "transparency channel";
    case -2: return "mask channel";
    case -3: return "user mask channel";
    default: return "channel " + std::to_string(id);
    }
}

PSDDocumentMeta* getDocumentMeta(PSDFile* file) { return file ? &file->meta : nullptr; }

// The pointer belongs to the file's own list and must not be deleted by the caller.
PSDLayerMeta* getLayerMeta(PSDFile* file, uint32_t index)
{
    if (!file || index >= file->layers.size())
        return nullptr;
    return file->layers[index].get();
}

// Decodes one channel into destination. Bytes beyond `size` are dropped, but the data is still
// checked in full, so a damaged channel fails even if the part that was asked for could be
// decoded.
bool readLayerChannel(PSDFile* file, uint32_t layerIndex, uint32_t channelIndex,
                      uint8_t* destination, size_t size)
{
    if (!file || file->forWriting || !destination || size == 0 ||
        layerIndex >= file->layers.size() || layerIndex >= file->firstChannelOfLayer.size())
        return false;
    const PSDLayerMeta& l = *file->layers[layerIndex];
    if (channelIndex >= l.channels.size())
        return false;
    destination[0] = 0;
    destination[size - 1] = 0;
    const PSDChannelInfo& c = l.channels[channelIndex];
    const int64_t offset = file->channelOffsets[file->firstChannelOfLayer[layerIndex] + channelIndex];
    std::vector<uint8_t> data;
    if (!psdReadBlob(*file, offset, int64_t(c.dataLength), data) || data.size() < 2)
        return false;
    const uint16_t compression = psdLoad16(data.data());
    // The stated length includes the 2-byte compression field, so `n` is what is left for the
    // pixels.
    const uint8_t* body = data.data() + 2;
    const int64_t n = int64_t(data.size()) - 2;
    const int64_t dsize = int64_t(size);

    // Mask channels have rectangles of their own.
    int64_t width = l.width, height = l.height;
    if (c.id == -2 || c.id == -3) {
        const PSDRect& r = c.id == -2 ? l.maskRect : l.realRect;
        // Mask rectangles are not checked while parsing, unlike the layer's box, so they are
        // limited here. With left 10 and right 4 the width is -6 and becomes 0.
        width = std::clamp<int64_t>(int64_t(r.right) - r.left, 0, kPSDMaxDimension);
        height = std::clamp<int64_t>(int64_t(r.bottom) - r.top, 0, kPSDMaxDimension);
    }
    const int64_t expected = width * height;
    bool ok = false;
    const char* form = "";
    switch (compression) {
    case 0:
        // Surplus bytes after a raw plane are tolerated, missing ones are not.
        ok = n >= expected;
        form = "raw data";
        if (ok)
            std::memcpy(destination, body, size_t(std::min(expected, dsize)));
        break;
    case 1:
        // The table holds 2 bytes per row. Its size is tested first, because psdDecodeRle reads
        // the table without checking it.
        ok = height * 2 <= n &&
             psdDecodeRle(body, body + height * 2, n - height * 2, height, width, destination, dsize);
        form = "run-length data";
        break;
    case 2:
    case 3:
        // An empty channel holds nothing to inflate.
        ok = expected == 0 || psdInflate(body, n, destination, dsize, expected, expected);
        form = "zip data";
        if (ok && compression == 3)
            psdUndoPrediction(destination, std::min(dsize, expected), height, width);
        break;
    default:
        break;
    }
    // Damaged data leaves the buffer partly decoded: the read fails.
    if (!ok) {
        const std::string channel = layerWords(l, layerIndex) + "'s " + channelWords(c.id);
        file->fail(PSDErrorBadData,
                   compression > 3 ? channel + " is stored in compression " + std::to_string(compression) +
                                         ", which cannot be read (raw, run-length and zip data can)."
                                   : channel + " is damaged: its " + psdCount(n, "byte", "bytes") + " of " + form +
                                         " do not decode to its " + psdPixelWords(width, height) + ".");
    }
    return ok;
}

// Peeks at the 2-byte compression field without decoding. Gives -1 when there is no such channel
// or the field cannot be read; other values are passed on even if readLayerChannel cannot decode
// them.
int32_t layerChannelCompression(PSDFile* file, uint32_t layerIndex, uint32_t channelIndex)
{
    if (!file || file->forWriting || layerIndex >= file->layers.size() ||
        layerIndex >= file->firstChannelOfLayer.size() || channelIndex >= file->layers[layerIndex]->channels.size())
        return -1;
    const size_t at = size_t(file->firstChannelOfLayer[layerIndex]) + channelIndex;
    if (at >= file->channelOffsets.size() || file->layers[layerIndex]->channels[channelIndex].dataLength < 2)
        return -1;
    const int64_t offset = file->channelOffsets[at];
    // Tested here although psdReadBlob does it too, because psdReadBlob would record an error on
    // the file for what is only a question.
    if (offset < 0 || offset + 2 > file->fileSize)
        return -1;
    std::vector<uint8_t> data;
    if (!psdReadBlob(*file, offset, 2, data) || data.size() < 2)
        return -1;
    return psdLoad16(data.data());
}

// Judges by sizes alone whether the merged image can be complete, without decoding it. False means
// that no shortage was found, not that the data is sound.
bool mergedImageEndsEarly(PSDFile* file)
{
    if (!file || file->forWriting || file->mergedImageOffset == 0)
        return false;
    PSDFile& f = *file;
    const int64_t remaining = f.fileSize - f.mergedImageOffset - 2;
    std::vector<uint8_t> head;
    if (remaining < 0 || !psdReadBlob(f, f.mergedImageOffset, 2, head))
        return true;
    // Planes lie one after another, so every channel adds `height` rows.
    const int64_t channels = f.meta.channels, rows = int64_t(f.meta.height) * channels;
    switch (psdLoad16(head.data())) {
    case 0: return int64_t(f.meta.width) * rows > remaining;
    // A lower bound only. For 300 x 100 pixels in 3 planes, 90000 bytes are needed: 87 remaining
    // bytes allow 88 * 1032 = 90816 and pass, while 86 allow 87 * 1032 = 89784 and count as cut
    // short.
    case 2:
    case 3:
        // One stream holds every plane; a zip byte stands for 1032 at most.
        return int64_t(f.meta.width) * int64_t(f.meta.height) * std::min<int64_t>(3, channels) >
               (remaining + 1) * kPsdMostBytesPerZipByte;
    case 1: {
        std::vector<uint8_t> table;
        // The table itself must be there before its counts can be added up.
        if (rows * 2 > remaining || !psdReadBlob(f, f.mergedImageOffset + 2, rows * 2, table))
            return true;
        int64_t bytes = 0;
        for (int64_t r = 0; r < rows; ++r)
            bytes += psdLoad16(table.data() + 2 * r);
        return bytes > remaining - rows * 2;
    }
    // Nothing can be said about the size of an unknown form, so it is not called short.
    default: return false;
    }
}

int32_t mergedImageCompression(PSDFile* file)
{
    std::vector<uint8_t> head;
    if (!file || file->forWriting || file->mergedImageOffset == 0 || file->mergedImageOffset + 2 > file->fileSize ||
        !psdReadBlob(*file, file->mergedImageOffset, 2, head))
        return -1;
    return psdLoad16(head.data());
}

// Decodes up to three planes, one behind the other, into destination. It works for a document
// without layers too, since psdReadLayers records the offset before it reports
// PSDErrorNoLayerInfo.
bool readMergedImage(PSDFile* file, uint32_t width, uint32_t height, uint8_t* destination,
                     size_t size)
{
    if (!file || file->forWriting || file->mergedImageOffset == 0 || !destination)
        return false;
    PSDFile& f = *file;
    const int64_t start = f.mergedImageOffset + 2;
    const int64_t remaining = f.fileSize - start;
    std::vector<uint8_t> head;
    if (remaining < 0) {
        f.fail(PSDErrorEndsEarly);
        return false;
    }
    if (!psdReadBlob(f, f.mergedImageOffset, 2, head))
        return false;
    const uint16_t compression = psdLoad16(head.data());
    const int64_t channels = f.meta.channels;
    const int64_t planes = std::min<int64_t>(3, channels);
    // The caller's sizes, 32 bits each: every count below is formed checked.
    int64_t plane = 0, expected = 0, all = 0, tableBytes = 0, rows = 0, dsize = 0;
    // Two 32-bit factors can exceed a signed 64-bit product, and all the later comparisons rely on
    // these counts, so nothing is read until each has been formed without overflow.
    if (!krUtil::checkedProduct(plane, width, height) || !krUtil::checkedProduct(expected, planes, plane) ||
        !krUtil::checkedProduct(all, channels, plane) || !krUtil::checkedProduct(tableBytes, height, channels, 2) ||
        !krUtil::checkedProduct(rows, planes, height) || !krUtil::checkedProduct(dsize, size, 1)) {
        f.fail(PSDErrorBadData);
        return false;
    }
    std::vector<uint8_t> data;
    bool ok = false;
    switch (compression) {
    case 0:
        if (expected > remaining)
            f.fail(PSDErrorEndsEarly);
        // The three planes must be in the file in full, but only what fits in destination is read,
        // so the copy below cannot pass its end.
        ok = expected <= remaining && psdReadBlob(f, start, std::min(expected, dsize), data);
        if (ok)
            std::memcpy(destination, data.data(), data.size());
        break;
    case 1: {
        // The table covers every channel; the rows of the first three
        // planes are decoded, and must all be in the file.
        std::vector<uint8_t> table;
        if (tableBytes > remaining || !psdReadBlob(f, start, tableBytes, table)) {
            f.fail(PSDErrorEndsEarly);
            break;
        }
        // The counts are ordered by plane, so the first `rows` entries belong to the planes
        // wanted. With 4 channels and a height of 100 the table takes 800 bytes, but just 300 rows
        // are added up and read.
        int64_t rowBytes = 0;
        for (int64_t r = 0; r < rows; ++r)
            rowBytes += psdLoad16(table.data() + 2 * r);
        if (rowBytes > remaining - tableBytes)
            f.fail(PSDErrorEndsEarly);
        ok = rowBytes <= remaining - tableBytes && psdReadBlob(f, start + tableBytes, rowBytes, data) &&
             psdDecodeRle(table.data(), data.data(), rowBytes, rows, width, destination, dsize);
        break;
    }
    case 2:
    case 3:
        // One stream of every channel's plane; the first three are kept.
        ok = psdReadBlob(f, start, remaining, data) &&
             psdInflate(data.data(), int64_t(data.size()), destination, dsize, expected, all);
        // `rows` spans all the planes kept, so the prediction is undone for each row of each plane
        // on its own.
        if (ok && compression == 3)
            psdUndoPrediction(destination, std::min(dsize, expected), rows, width);
        break;
    default:
        break;
    }
    if (!ok) {
        const std::string pixels = psdPixelWords(width, height);
        // fail() keeps the first error, so an earlier PSDErrorEndsEarly is not replaced by this
        // one.
        f.fail(PSDErrorBadData,
               compression > 3 ? "The document's merged image is stored in compression " + std::to_string(compression) +
                                     ", which cannot be read (raw, run-length and zip data can)."
               : compression == 1 ? "The document's merged image is damaged: its run-length rows do not decode to " +
                                        pixels + "."
                                  : "The document's merged image is damaged: its zip data does not decode to " +
                                        pixels + ".");
    }
    return ok;
}

}   // namespace qdrx::libPSD
