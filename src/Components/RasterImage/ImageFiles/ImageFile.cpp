// The only source that sees DevIL's interface.
#include "RasterImage/ImageFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

#include <IL/il.h>

#include "Base/OS/Filename.h"
#include "Base/OS/ProtectedWrite.h"
#include "Base/OS/WriteProblem.h"
#include "Base/Utility/CheckedSize.h"
#include "Base/Utility/Initializer.h"
#include "Base/Utility/String.h"
#include "RasterImage/ImageFiles/ImageFileCodecs.h"
#include "RasterImage/ImageOps.h"

namespace krImage {

namespace {

uint64_t& imageFileMemoryLimit()
{
    static uint64_t limit = uint64_t(2) << 30;
    return limit;
}

// Sizes of DevIL's live blocks: its description of an image does not always
// match the buffer it allocated for a damaged file, so a copy out of it is
// checked against the real block.
std::map<const void*, size_t>& imageFileBlocks()
{
    // Never destroyed: DevIL frees its blocks from an exit handler of its
    // own, after the static objects of this library are gone.
    static auto* blocks = new std::map<const void*, size_t>;
    return *blocks;
}

// Zeroed bytes after each of DevIL's blocks: some of its decoders read a
// whole four-byte word for the last pixel of a row of narrower pixels.
constexpr size_t imageFileBlockSlack = 16;

// DevIL's allocations go through these, so that no crafted size is ever
// asked of the system.
void* ILAPIENTRY imageFileAlloc(const ILsizei size)
{
    if (size == 0 || uint64_t(size) > imageFileMemoryLimit())
        return nullptr;
    auto* p = static_cast<unsigned char*>(std::malloc(size_t(size) + imageFileBlockSlack));
    if (p) {
        std::memset(p + size, 0, imageFileBlockSlack);
        imageFileBlocks()[p] = size;
    }
    return p;
}

void ILAPIENTRY imageFileFree(const void* CONST_RESTRICT p)
{
    if (!p)
        return;
    imageFileBlocks().erase(p);
    std::free(const_cast<void*>(p));
}

// Bytes of DevIL's block at p, 0 when p starts none.
size_t imageFileBlockSize(const void* p)
{
    const auto it = imageFileBlocks().find(p);
    return it == imageFileBlocks().end() ? 0 : it->second;
}

// DevIL's own file writer ignores what its writes answer: a full disk
// would leave a cut file that looks saved. Its writes go through these,
// which keep the system's reason of the first that failed.
thread_local int g_devilWriteError = 0;

void imageFileDevilWriteFailed(int error)
{
    if (g_devilWriteError == 0)
        g_devilWriteError = error ? error : EIO;
}

ILHANDLE ILAPIENTRY imageFileOpenWrite(ILconst_string name)
{
    std::FILE* f = std::fopen(name, "wb");
    if (!f)
        imageFileDevilWriteFailed(errno);
    return f;
}

void ILAPIENTRY imageFileCloseWrite(ILHANDLE handle)
{
    if (handle && std::fclose(static_cast<std::FILE*>(handle)) != 0)
        imageFileDevilWriteFailed(errno);
}

ILint ILAPIENTRY imageFilePutc(ILubyte c, ILHANDLE handle)
{
    const int put = std::fputc(c, static_cast<std::FILE*>(handle));
    if (put == EOF)
        imageFileDevilWriteFailed(errno);
    return put;
}

ILint ILAPIENTRY imageFileSeekWrite(ILHANDLE handle, ILint offset, ILint origin)
{
    // DevIL's origins are the C library's.
    const int moved = std::fseek(static_cast<std::FILE*>(handle), offset, origin);
    if (moved != 0)
        imageFileDevilWriteFailed(errno);
    return moved;
}

ILint ILAPIENTRY imageFileTellWrite(ILHANDLE handle) { return ILint(std::ftell(static_cast<std::FILE*>(handle))); }

ILint ILAPIENTRY imageFileWrite(const void* bytes, ILuint size, ILuint count, ILHANDLE handle)
{
    const size_t written = std::fwrite(bytes, size, count, static_cast<std::FILE*>(handle));
    if (written != count)
        imageFileDevilWriteFailed(errno);
    return ILint(written);
}

class DevilInitializer : public krUtil::Initializer {
public:
    krUtil::Error initialize() override { return krUtil::Error(); }
    void ensure()
    {
        if (m_initialised)
            return;
        ilSetMemory(imageFileAlloc, imageFileFree);
        ilInit();
        ilSetWrite(imageFileOpenWrite, imageFileCloseWrite, imageFilePutc, imageFileSeekWrite, imageFileTellWrite,
                   imageFileWrite);
        m_initialised = true;
    }

protected:
    void finalize() override
    {
        if (m_initialised)
            ilShutDown();
        m_initialised = false;
    }

private:
    bool m_initialised = false;
};

DevilInitializer g_devilInitializer;

std::string imageFilePath(const krOS::Filename& file)
{
    return std::string(file.name().asUTF8());
}

void imageFileClearErrors()
{
    while (ilGetError() != IL_NO_ERROR) {
    }
}

// Binds a fresh DevIL image for the life of the object.
class ImageFileDevilImage {
public:
    ImageFileDevilImage()
    {
        ilGenImages(1, &m_id);
        ilBindImage(m_id);
    }
    ~ImageFileDevilImage() { ilDeleteImages(1, &m_id); }
    ImageFileDevilImage(const ImageFileDevilImage&) = delete;
    ImageFileDevilImage& operator=(const ImageFileDevilImage&) = delete;

private:
    ILuint m_id = 0;
};

void imageFilePrintTexError(ILenum e)
{
    switch (e) {
    case IL_INVALID_PARAM:
        std::fputs("One of the parameters provided was invalid.\n", stdout);
        break;
    case IL_OUT_OF_MEMORY:
        std::fputs("Couldn't allocate enough memory for the image data.\n", stdout);
        break;
    case IL_ILLEGAL_OPERATION:
        std::fputs("The operation attempted is not allowable in the current state.\n", stdout);
        break;
    default:
        break;
    }
}

void imageFilePrintSaveError(ILenum e)
{
    switch (e) {
    case IL_INVALID_EXTENSION:
        std::fputs("save image failed: the extension of image is not supported.\n", stdout);
        break;
    case IL_COULD_NOT_OPEN_FILE:
        std::fputs("save image failed: could not open the file\n", stdout);
        break;
    case IL_INVALID_PARAM:
        std::fputs("save iamge failed: invalid parameters.\n", stdout);
        break;
    case IL_ILLEGAL_OPERATION:
        std::fputs("save image failed: illegal operation.\n", stdout);
        break;
    default:
        break;
    }
    std::fflush(stdout);
}

bool imageFileExtensionIs(const std::string& path, std::initializer_list<const char*> exts)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    for (const char* e : exts)
        if (strcasecmp(path.c_str() + dot + 1, e) == 0)
            return true;
    return false;
}

bool imageFileStartsWith(const char* path, const char* magic, size_t n)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    char head[8] = {};
    const bool yes = n <= sizeof head && std::fread(head, 1, n, f) == n && std::memcmp(head, magic, n) == 0;
    std::fclose(f);
    return yes;
}

// A file shorter than the fixed first bytes of its kind (the kind its
// name gives, or any of them for other names) that holds their start.
bool imageFileCutInMagic(const std::string& path)
{
    static const struct {
        const char* magic;
        size_t n;
        const char* exts[4];
    } kinds[] = {{"\x89PNG\r\n\x1A\n", 8, {"png"}},
                 {"\xFF\xD8\xFF", 3, {"jpg", "jpe", "jpeg"}},
                 {"II*\0", 4, {"tif", "tiff"}},
                 {"MM\0*", 4, {"tif", "tiff"}},
                 {"GIF89a", 6, {"gif"}},
                 {"GIF87a", 6, {"gif"}}};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char head[8] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    bool named = false;
    for (const auto& k : kinds)
        for (const char* e : k.exts)
            named = named || (e && imageFileExtensionIs(path, {e}));
    for (const auto& k : kinds) {
        bool thisName = false;
        for (const char* e : k.exts)
            thisName = thisName || (e && imageFileExtensionIs(path, {e}));
        if ((thisName || !named) && n > 0 && n < k.n && std::memcmp(head, k.magic, n) == 0)
            return true;
    }
    return false;
}

// GIF and Netpbm by name, or by content where DevIL would guess from the
// content.
bool imageFileIsGif(const std::string& path)
{
    return imageFileExtensionIs(path, {"gif"}) ||
           (ilTypeFromExt(path.c_str()) == IL_TYPE_UNKNOWN && imageFileStartsWith(path.c_str(), "GIF8", 4));
}

// DirectDraw surfaces. DevIL's reader trusts the header: it decodes as many
// pixels as the sizes give from a buffer as long as the linear-size field or
// the row length says, forms its sizes in 32 bits, and its cube-map and
// volume readers write through null or past their buffers on damaged files.
// So the header is worked through here the way DevIL reads it, and a file
// whose data would not cover what DevIL's decoder takes is refused.
uint32_t imageFileDdsLe32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// DevIL forms these products in 32 bits: one that would wrap refuses the
// file.
bool imageFileDdsMul(uint64_t& acc, uint64_t factor)
{
    return krUtil::checkedProduct(acc, acc, factor) && acc <= UINT32_MAX;
}

constexpr uint32_t imageFileDdsFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// How DevIL lays out one pixel format: 4 x 4 blocks of blockBytes, or
// pixels of which its decoder takes takeBytes each, while its default data
// size counts defaultBytes and its mip-map and resized sizes levelBytes.
struct ImageFileDdsLayout {
    uint32_t blockBytes = 0;
    uint32_t takeBytes = 0;
    uint32_t defaultBytes = 0;
    uint32_t levelBytes = 0;
};

bool imageFileDdsLayout(uint32_t flags2, uint32_t fourCC, uint32_t bits, ImageFileDdsLayout& out)
{
    const uint32_t kFourCC = 0x4;
    if (!(flags2 & kFourCC)) {
        // Uncompressed pixels of whole bytes; DevIL reads four bytes at a
        // time, up to three past the last pixel, which the slack of its
        // blocks covers.
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return false;
        out.takeBytes = out.defaultBytes = out.levelBytes = bits / 8;
        return true;
    }
    struct Entry {
        uint32_t fourCC, block, take, deflt, level;
    };
    static const Entry kImageFileDdsFormats[] = {
        {imageFileDdsFourCC('D', 'X', 'T', '1'), 8, 0, 0, 0},
        {imageFileDdsFourCC('A', 'T', 'I', '1'), 8, 0, 0, 0},
        {imageFileDdsFourCC('D', 'X', 'T', '2'), 16, 0, 0, 0},
        {imageFileDdsFourCC('D', 'X', 'T', '3'), 16, 0, 0, 0},
        {imageFileDdsFourCC('D', 'X', 'T', '4'), 16, 0, 0, 0},
        {imageFileDdsFourCC('D', 'X', 'T', '5'), 16, 0, 0, 0},
        {imageFileDdsFourCC('A', 'T', 'I', '2'), 16, 0, 0, 0},
        {imageFileDdsFourCC('R', 'X', 'G', 'B'), 16, 0, 0, 0},
        {36, 0, 8, 8, 8},    // 16-bit RGBA
        {111, 0, 2, 2, 4},   // half red; DevIL sizes its levels at 4 bytes
        {112, 0, 4, 4, 4},   // half red-green
        {113, 0, 8, 8, 8},   // half RGBA
        {114, 0, 4, 4, 4},   // float red
        {115, 0, 8, 8, 8},   // float red-green
        {116, 0, 16, 16, 16} // float RGBA
    };
    for (const Entry& e : kImageFileDdsFormats)
        if (e.fourCC == fourCC) {
            out.blockBytes = e.block;
            out.takeBytes = e.take;
            out.defaultBytes = e.deflt;
            out.levelBytes = e.level;
            return true;
        }
    return false;
}

// Bytes of one w x h level by the layout's bytes per block or pixel; false
// when DevIL's 32-bit arithmetic would wrap.
bool imageFileDdsLevelBytes(const ImageFileDdsLayout& layout, uint64_t w, uint64_t h, uint32_t pixelBytes,
                            uint64_t& bytes)
{
    if (layout.blockBytes) {
        bytes = (w + 3) / 4;
        return imageFileDdsMul(bytes, (h + 3) / 4) && imageFileDdsMul(bytes, layout.blockBytes) &&
               // DevIL also forms the padded level's RGBA size.
               krUtil::productAtMost(UINT32_MAX, (w + 3) / 4 * 4, (h + 3) / 4 * 4, 4);
    }
    bytes = w;
    return imageFileDdsMul(bytes, h) && imageFileDdsMul(bytes, pixelBytes);
}

// Whether DevIL reads this surface (its 128-byte header at head, the file
// fileSize bytes long) within its buffers.
bool imageFileDdsReadable(const unsigned char* head, uint64_t fileSize)
{
    const uint32_t size1 = imageFileDdsLe32(head + 4), flags1 = imageFileDdsLe32(head + 8),
                   height = imageFileDdsLe32(head + 12), width = imageFileDdsLe32(head + 16),
                   linearSize = imageFileDdsLe32(head + 20), depthField = imageFileDdsLe32(head + 24),
                   mipField = imageFileDdsLe32(head + 28), size2 = imageFileDdsLe32(head + 76),
                   flags2 = imageFileDdsLe32(head + 80), fourCC = imageFileDdsLe32(head + 84),
                   bits = imageFileDdsLe32(head + 88), rMask = imageFileDdsLe32(head + 92),
                   gMask = imageFileDdsLe32(head + 96), bMask = imageFileDdsLe32(head + 100),
                   aMask = imageFileDdsLe32(head + 104), caps2 = imageFileDdsLe32(head + 112);
    const uint32_t kPitch = 0x8, kMipMapCount = 0x20000, kLinearSize = 0x80000;
    const uint32_t kAlphaPixels = 0x1, kFourCC = 0x4, kLuminance = 0x20000;
    const uint32_t kCubeMap = 0x200, kVolume = 0x200000;
    if (std::memcmp(head, "DDS ", 4) != 0 || (size1 != 124 && size1 != imageFileDdsFourCC('D', 'D', 'S', ' ')) ||
        size2 != 32 || width == 0 || height == 0 || (caps2 & (kCubeMap | kVolume)))
        return false;
    if (uint64_t(width) * height > uint64_t(imageFileMaxPixels))
        return false;
    ImageFileDdsLayout layout;
    if (!imageFileDdsLayout(flags2, fourCC, bits, layout))
        return false;
    // Ten-bit channels switch DevIL to a 16-bit decoder that only fits
    // 32-bit pixels with alpha: other layouts it writes past its image.
    const bool tenBit = aMask == 0xC0000000u && gMask == 0x000FFC00u &&
                        ((rMask == 0x3FF00000u && bMask == 0x3FFu) || (rMask == 0x3FFu && bMask == 0x3FF00000u));
    if (tenBit && ((flags2 & (kFourCC | kLuminance)) || !(flags2 & kAlphaPixels) || bits != 32))
        return false;

    // Where DevIL's level 0 comes from: a surface of depth over one that is
    // no volume is read as one slice of its computed size; no size flag or a
    // zero size means the format's own size; a linear size is read as
    // given; a pitch means rows of width x bits / 8 bytes.
    bool linear = true;
    uint64_t readBytes = 0;
    if (depthField > 1) {
        if (!imageFileDdsLevelBytes(layout, width, height, layout.levelBytes, readBytes))
            return false;
    } else if (!(flags1 & (kLinearSize | kPitch)) || linearSize == 0) {
        if (!imageFileDdsLevelBytes(layout, width, height, layout.defaultBytes, readBytes))
            return false;
    } else if (flags1 & kLinearSize) {
        readBytes = linearSize;
    } else {
        linear = false;
    }

    uint64_t levels = (flags1 & kMipMapCount) && mipField ? mipField : 1;
    uint64_t chain = 1;
    for (uint32_t side = std::max(width, height); side > 1; side /= 2)
        ++chain;
    if (levels > chain)
        return false;

    uint64_t total = 128;
    uint64_t w = width, h = height;
    for (uint64_t level = 0; level < levels; ++level) {
        if (level > 0) {
            w = std::max<uint64_t>(1, w / 2);
            h = std::max<uint64_t>(1, h / 2);
            if (linear && !imageFileDdsLevelBytes(layout, w, h, layout.levelBytes, readBytes))
                return false;
        }
        if (!linear) {
            uint64_t rowBytes = w;
            if (!imageFileDdsMul(rowBytes, bits))
                return false;
            readBytes = rowBytes / 8;
            if (!imageFileDdsMul(readBytes, h))
                return false;
        }
        uint64_t takes = 0;
        if (!imageFileDdsLevelBytes(layout, w, h, layout.takeBytes, takes) || readBytes < takes)
            return false;
        total += readBytes;
    }
    return total <= fileSize;
}

bool imageFileIsDds(const std::string& path)
{
    return imageFileExtensionIs(path, {"dds"}) ||
           (ilTypeFromExt(path.c_str()) == IL_TYPE_UNKNOWN && imageFileStartsWith(path.c_str(), "DDS ", 4));
}

// A surface DevIL would read past its buffers.
bool imageFileDdsRefused(const std::string& path)
{
    if (!imageFileIsDds(path))
        return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return true;
    unsigned char head[128];
    const bool whole = std::fread(head, 1, sizeof head, f) == sizeof head;
    std::fclose(f);
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    return !whole || ec || !imageFileDdsReadable(head, size);
}

// A Targa picture that ends before its pixels do: DevIL's reader fills the
// rest from memory it never wrote. Null when the file holds every pixel it
// declares (colour-mapped, true-colour and grey, plain or run-length).
const char* imageFileTgaCutShort(const std::string& path)
{
    const ILenum named = ilTypeFromExt(path.c_str());
    if (named != IL_TGA && (named != IL_TYPE_UNKNOWN || ilDetermineType(path.c_str()) != IL_TGA))
        return nullptr;
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    FILE* f = ec ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f)
        return nullptr;
    unsigned char h[18];
    if (std::fread(h, 1, sizeof h, f) != sizeof h) {
        std::fclose(f);
        return "the Targa picture's header is cut short";
    }
    const auto u16 = [&h](size_t at) { return uint32_t(h[at]) | (uint32_t(h[at + 1]) << 8); };
    const uint32_t type = h[2], mapEntryBits = h[7], bits = h[16];
    const uint64_t mapBytes = h[1] == 1 ? uint64_t(u16(5)) * ((mapEntryBits + 7) / 8) : 0;
    const uint64_t pixels = uint64_t(u16(12)) * u16(14), pixelBytes = (bits + 7) / 8;
    uint64_t at = sizeof h + uint64_t(h[0]) + mapBytes;
    const char* cut = "the Targa picture is cut short: it ends before its pixels do";
    const char* why = nullptr;
    if (at > size)
        why = "the Targa picture is cut short: it ends before its colour map does";
    else if (type == 1 || type == 2 || type == 3)
        why = at + pixels * pixelBytes > size ? cut : nullptr;
    else if (type == 9 || type == 10 || type == 11) {
        // Run-length packets: a count byte, then one pixel for a run or the
        // pixels of a literal stretch.
        // Each skip is at most 128 pixels of 4 bytes, so the file is walked
        // forward in steps a long always holds.
        bool placed = std::fseek(f, long(at - sizeof h), SEEK_CUR) == 0;
        for (uint64_t done = 0; done < pixels && !why;) {
            const int head = placed && at < size ? std::fgetc(f) : EOF;
            if (head == EOF) {
                why = cut;
                break;
            }
            const uint64_t count = uint64_t(head & 0x7F) + 1;
            const uint64_t skip = (head & 0x80) ? pixelBytes : count * pixelBytes;
            at += 1 + skip;
            if (at > size)
                why = cut;
            else
                placed = std::fseek(f, long(skip), SEEK_CUR) == 0;
            done += count;
        }
    }
    std::fclose(f);
    return why;
}

// PNG and JPEG by name or by content: damaged ones must not reach DevIL's
// readers, which hang on some.
bool imageFileIsPngOrJpeg(const std::string& path)
{
    const ImageCodec named = imageCodecFromName(path.c_str());
    return named == ImageCodec::Png || named == ImageCodec::Jpeg ||
           (ilTypeFromExt(path.c_str()) == IL_TYPE_UNKNOWN &&
            (imageFileStartsWith(path.c_str(), "\x89PNG", 4) ||
             imageFileStartsWith(path.c_str(), "\xFF\xD8", 2)));
}

bool imageFileIsPnm(const std::string& path)
{
    return imageFileExtensionIs(path, {"pnm", "ppm", "pgm", "pbm"}) ||
           (ilTypeFromExt(path.c_str()) == IL_TYPE_UNKNOWN && looksLikePnm(path.c_str()));
}

bool imageFileCodecWrite(ImageCodec codec, const std::string& path, const SourceImgInfo& info, int bytes,
                         const void* pixels)
{
    if (writeImageWithCodec(codec, path.c_str(), info.width, info.height, info.channels, bytes, pixels,
                            info.xResolution, info.yResolution))
        return true;
    imageFilePrintSaveError(IL_COULD_NOT_OPEN_FILE);
    return false;
}

// Writes through a temporary file beside the target, put in its place only
// when complete.
template <class Write> bool imageFileWriteProtected(const krOS::Filename& file, Write write)
{
    krOS::ProtectedWrite protect(file);
    if (!protect.init()) {
        imageFilePrintSaveError(IL_COULD_NOT_OPEN_FILE);
        return false;
    }
    if (!write(imageFilePath(protect.getTempFilename()))) {
        protect.invalidate();
        return false;
    }
    if (!protect.finalize()) {
        imageFilePrintSaveError(IL_COULD_NOT_OPEN_FILE);
        return false;
    }
    return true;
}

void imageFileNoteTooLarge(uint64_t width, uint64_t height)
{
    char text[128];
    std::snprintf(text, sizeof text, "the picture is too large to open: %llu x %llu pixels",
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
    imageCodecNoteProblem(text);
}

// The kind a file's name claims among those whose first bytes are fixed,
// and whether its first bytes are that kind's; null for other names.
const char* imageFileNamedKind(const std::string& path, bool& startsAsNamed)
{
    const char* p = path.c_str();
    switch (imageCodecFromName(p)) {
    case ImageCodec::Png: startsAsNamed = imageFileStartsWith(p, "\x89PNG", 4); return "PNG";
    case ImageCodec::Jpeg: startsAsNamed = imageFileStartsWith(p, "\xFF\xD8\xFF", 3); return "JPEG";
    case ImageCodec::Tiff:
        startsAsNamed = imageFileStartsWith(p, "II*\0", 4) || imageFileStartsWith(p, "MM\0*", 4);
        return "TIFF";
    default: break;
    }
    startsAsNamed = true;
    return nullptr;
}

// DevIL's error in words; null for those that say nothing of the file.
const char* imageFileDevilProblem(ILenum e)
{
    switch (e) {
    case IL_INVALID_FILE_HEADER: return "the picture's header is damaged";
    case IL_ILLEGAL_FILE_VALUE: return "the file holds values its format does not allow";
    case IL_FILE_READ_ERROR: return "the file ends before its picture does";
    case IL_COULD_NOT_OPEN_FILE: return "the file cannot be opened";
    case IL_INVALID_EXTENSION: return "no reader knows pictures of this kind";
    case IL_OUT_OF_MEMORY: return "there is not enough memory for the picture";
    case IL_LIB_GIF_ERROR:
    case IL_LIB_JPEG_ERROR:
    case IL_LIB_PNG_ERROR:
    case IL_LIB_TIFF_ERROR: return "the picture's data is damaged";
    default: return nullptr;
    }
}

// The read itself; each refusal notes its reason where it is known.
bool imageFileLoad(const krOS::Filename& file, TypedImage<Byte4>& image, SourceImgInfo& info, bool flip)
{
    g_devilInitializer.ensure();
    const std::string path = imageFilePath(file);
    // PNG, JPEG and TIFF state size and resolution in a header that is read
    // before anything is decoded.
    bool startsAsNamed = true;
    if (const char* kind = imageFileNamedKind(path, startsAsNamed); !startsAsNamed) {
        const std::string text = std::string("the file is not a ") + kind + " picture: it does not begin as one";
        imageCodecNoteProblem(text.c_str());
    }
    // Sides are stated in up to 64 bits (a TIFF's directory) and their
    // product is formed checked. A TIFF's sizes are taken from its first
    // directory before libtiff reads it: libtiff refuses some sizes whose
    // counts overflow its own, and those are too large all the same.
    const auto tooLarge = [](uint64_t width, uint64_t height) {
        if (krUtil::productAtMost(imageFileMaxPixels, width, height) &&
            krUtil::productAtMost(imageFileMemoryLimit(), width, height, 4))
            return false;
        imageFileNoteTooLarge(width, height);
        return true;
    };
    uint64_t statedWidth = 0, statedHeight = 0;
    if (tiffFirstDirectorySize(path.c_str(), statedWidth, statedHeight) && tooLarge(statedWidth, statedHeight))
        return false;
    ImageFileHeader header;
    const bool haveHeader = readImageFileHeader(path.c_str(), header);
    if (haveHeader && tooLarge(uint64_t(header.width), uint64_t(header.height)))
        return false;

    // Files DevIL would read wrongly or unsafely are read here, within the
    // memory limit as well.
    const int64_t maxPixels = std::min<int64_t>(imageFileMaxPixels, int64_t(imageFileMemoryLimit() / 4));
    if (!haveHeader && imageFileIsPngOrJpeg(path)) {
        imageCodecNoteProblem("the picture's header is damaged or cut short");
        return false;
    }
    {
        ImageCodecRgba rgba;
        int width = 0, height = 0, channels = 0, bytes = 0, direct = 0;
        bool bottomFirst = false;
        if (haveHeader && header.kind == ImageFileHeader::Png) {
            direct = readPngFile(path.c_str(), maxPixels, rgba, width, height, channels, bytes);
        } else if (haveHeader && header.kind == ImageFileHeader::Jpeg) {
            direct = readJpegFile(path.c_str(), maxPixels, rgba, width, height, channels);
            bytes = 1;
        } else if (haveHeader && header.kind == ImageFileHeader::Tiff)
            direct = readTiffFile(path.c_str(), maxPixels, rgba, width, height, channels, bytes);
        else if (imageFileIsGif(path)) {
            direct = readGifFile(path.c_str(), maxPixels, rgba, width, height, channels) > 0 ? 1 : -1;
            bytes = 1;
        } else if (imageFileExtensionIs(path, {"bmp", "dib"}) ||
                   (ilTypeFromExt(path.c_str()) == IL_TYPE_UNKNOWN &&
                    imageFileStartsWith(path.c_str(), "BM", 2))) {
            // Never DevIL's reader, whatever the file holds.
            direct =
                readBmpFile(path.c_str(), maxPixels, rgba, width, height, channels, bottomFirst) > 0 ? 1 : -1;
            bytes = 1;
        } else if (imageFileIsPnm(path))
            // Never DevIL's reader, even for what is not Netpbm at all.
            direct = readPnmFile(path.c_str(), maxPixels, rgba, width, height, channels, bytes) > 0 ? 1 : -1;
        if (direct < 0) {
            imageCodecNoteProblem("the picture's data is damaged or cut short");
            return false;
        }
        if (direct > 0) {
            image.setData(reinterpret_cast<Byte4*>(rgba.release()), width, height, true);
            // Rows stored bottom first are already in the flipped order.
            if (flip != bottomFirst)
                imageFlipVertical(image);
            info.channels = channels;
            info.bitsPerChannel = bytes;
            info.xResolution = haveHeader ? header.xResolution : 0;
            info.yResolution = haveHeader ? header.yResolution : 0;
            info.flag = false;
            return true;
        }
    }

    if (imageFileDdsRefused(path))
        return false;
    if (const char* why = imageFileTgaCutShort(path)) {
        imageCodecNoteProblem(why);
        return false;
    }
    ImageFileDevilImage bound;
    imageFileClearErrors();
    if (!ilLoadImage(path.c_str()) || !ilGetData()) {
        if (const char* why = imageFileDevilProblem(ilGetError())) {
            bool named = true;
            const char* kind = imageFileNamedKind(path, named);
            imageCodecNoteProblem(kind ? (std::string("the ") + kind + " picture cannot be read: " + why).c_str() : why);
        }
        return false;
    }
    const ILint width = ilGetInteger(IL_IMAGE_WIDTH);
    const ILint height = ilGetInteger(IL_IMAGE_HEIGHT);
    const ILint channels = ilGetInteger(IL_IMAGE_CHANNELS);
    const ILint bpc = ilGetInteger(IL_IMAGE_BPC);
    const ILint origin = ilGetInteger(IL_IMAGE_ORIGIN);
    int64_t pixels = 0;
    if (width <= 0 || height <= 0 || !krUtil::checkedProduct(pixels, width, height) ||
        pixels > imageFileMaxPixels) {
        if (width > 0 && height > 0)
            imageFileNoteTooLarge(uint64_t(width), uint64_t(height));
        return false;
    }
    if (!ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE))
        return false;
    const ILubyte* data = ilGetData();
    const int64_t bytes = pixels * 4;
    // The converted image must be what was asked for, its buffer exactly
    // the size its description gives.
    const int64_t depth = ilGetInteger(IL_IMAGE_DEPTH);
    int64_t allBytes = 0;
    if (!data || ilGetInteger(IL_IMAGE_WIDTH) != width || ilGetInteger(IL_IMAGE_HEIGHT) != height ||
        depth < 1 || ilGetInteger(IL_IMAGE_BPP) != 4 || ilGetInteger(IL_IMAGE_FORMAT) != IL_RGBA ||
        ilGetInteger(IL_IMAGE_TYPE) != IL_UNSIGNED_BYTE || !krUtil::checkedProduct(allBytes, bytes, depth) ||
        int64_t(ilGetInteger(IL_IMAGE_SIZE_OF_DATA)) != allBytes ||
        imageFileBlockSize(data) < size_t(bytes))
        return false;

    // A buffer of the image's own: DevIL's is released with DevIL's image.
    auto* copy = static_cast<Byte4*>(std::malloc(size_t(bytes)));
    if (!copy)
        return false;
    std::memcpy(copy, data, size_t(bytes));
    image.setData(copy, width, height, true);
    if (flip != (origin == IL_ORIGIN_LOWER_LEFT))
        imageFlipVertical(image);

    info.channels = channels;
    info.bitsPerChannel = bpc;
    info.xResolution = haveHeader ? header.xResolution : 0;
    info.yResolution = haveHeader ? header.yResolution : 0;
    info.flag = haveHeader && header.premultiplied;
    return true;
}

} // namespace

void setImageFileMemoryLimit(uint64_t bytes)
{
    imageFileMemoryLimit() = bytes;
}

std::string lastImageReadProblem()
{
    return imageCodecProblem();
}

bool loadImage(const krOS::Filename& file, TypedImage<Byte4>& image, SourceImgInfo& info, bool flip)
{
    imageCodecClearProblem();
    // A TIFF file's directories say where its data lie: one cut short is
    // refused before its first picture, which may lie whole before the cut
    // while the pictures after it (a layered file's layers) are gone.
    const std::string path = imageFilePath(file);
    const bool tiffCut = (imageFileStartsWith(path.c_str(), "II", 2) || imageFileStartsWith(path.c_str(), "MM", 2)) &&
                         tiffFileEndsEarly(path.c_str());
    if (!tiffCut && imageFileLoad(file, image, info, flip)) {
        imageCodecClearProblem();
        return true;
    }
    // A file cut short says so, whatever reason its reader gave: the
    // readers note where they ran out of bytes.
    if (tiffCut || imageCodecEndedEarly() || imageFileCutInMagic(path)) {
        imageCodecClearProblem();
        imageCodecNoteProblem(imageFileEndsEarlyText);
    }
    imageCodecNoteProblem("the file is damaged or not a picture of a kind that can be read");
    return false;
}
bool loadImage(const krOS::Filename& file, TypedImage<Byte4>& image, bool flip)
{
    SourceImgInfo scratch;
    return loadImage(file, image, scratch, flip);
}

bool saveImage(const krOS::Filename& file, const SourceImgInfo& info, const void* pixels)
{
    g_devilInitializer.ensure();
    static const ILenum formats[4] = {IL_LUMINANCE, IL_LUMINANCE_ALPHA, IL_RGB, IL_RGBA};
    const ILenum format = info.channels >= 1 && info.channels <= 4 ? formats[info.channels - 1] : 0;
    const ILubyte bytesPerPixel = format ? ILubyte(info.channels) : 0;
    ILenum type = 0;
    switch (info.bitsPerChannel) {
    case 8:
        type = IL_UNSIGNED_BYTE;
        break;
    case 16:
        type = IL_UNSIGNED_SHORT;
        break;
    case 32:
        type = IL_FLOAT;
        break;
    case 64:
        type = IL_DOUBLE;
        break;
    default:
        break;
    }

    const std::string target = imageFilePath(file);
    const ImageCodec codec = imageCodecFromName(target.c_str());
    // Eight- and sixteen-bit samples of the formats written here need no
    // conversion: they go from the caller's buffer to the file.
    const bool direct = codec != ImageCodec::None && format &&
                        (type == IL_UNSIGNED_BYTE || type == IL_UNSIGNED_SHORT) && pixels && info.width > 0 &&
                        info.height > 0 && int64_t(info.width) * int64_t(info.height) <= imageFileMaxPixels;
    if (direct)
        return imageFileWriteProtected(file, [&](const std::string& temp) {
            return imageFileCodecWrite(codec, temp, info, type == IL_UNSIGNED_SHORT ? 2 : 1, pixels);
        });

    ImageFileDevilImage bound;
    imageFileClearErrors();
    // DevIL refuses what it cannot describe; nothing is written then, so a
    // bad call never replaces the user's file.
    const int64_t pixelCount = int64_t(info.width) * int64_t(info.height);
    if (!pixels || info.width <= 0 || info.height <= 0 || pixelCount > imageFileMaxPixels || !format ||
        !type ||
        !ilTexImage(ILuint(info.width), ILuint(info.height), 1, bytesPerPixel, format, type,
                    const_cast<void*>(pixels))) {
        imageFilePrintTexError(ilGetError());
        std::fflush(stdout);
        return false;
    }

    const ILenum ilType = ilTypeFromExt(target.c_str());
    if (codec == ImageCodec::None && ilType == IL_TYPE_UNKNOWN) {
        imageFilePrintSaveError(IL_INVALID_EXTENSION);
        return false;
    }

    return imageFileWriteProtected(file, [&](const std::string& temp) {
        if (codec != ImageCodec::None) {
            // These formats carry the resolution: their own libraries write
            // them, from DevIL's conversion to 8 bits.
            return ilConvertImage(format, IL_UNSIGNED_BYTE) &&
                   imageFileCodecWrite(codec, temp, info, 1, ilGetData());
        }
        ilEnable(IL_FILE_OVERWRITE);
        g_devilWriteError = 0;
        const bool saved = ilSave(ilType, temp.c_str());
        if (g_devilWriteError != 0) {
            krOS::noteWriteError(g_devilWriteError);
            return false;
        }
        if (saved)
            return true;
        const ILenum e = ilGetError();
        // A type DevIL only reads fails without a code of its own.
        imageFilePrintSaveError(e == IL_NO_ERROR || e == IL_INVALID_ENUM ? IL_INVALID_EXTENSION : e);
        return false;
    });
}

bool saveImage(const krOS::Filename& file, int width, int height, int channels, int bitsPerChannel,
               const void* pixels)
{
    SourceImgInfo info;
    info.width = width;
    info.height = height;
    info.channels = channels;
    info.bitsPerChannel = bitsPerChannel;
    return saveImage(file, info, pixels);
}

bool saveImage(const krOS::Filename& file, const Image* image)
{
    if (!image || (image->pixelTypeId() != PixelUChar && image->pixelTypeId() != PixelByte4))
        return false;
    return saveImage(file, image->xSize(), image->ySize(), image->pixelTypeId() == PixelUChar ? 1 : 4, 8,
                     image->data());
}

} // namespace krImage
