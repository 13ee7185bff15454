// The only source that sees DevIL's interface.
#include "RasterImage/ImageFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

#include <IL/il.h>

#include "Base/OS/Filename.h"
#include "Base/OS/ProtectedWrite.h"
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

// DevIL's allocations go through these, so that no crafted size is ever
// asked of the system.
void* ILAPIENTRY imageFileAlloc(const ILsizei size)
{
    if (size == 0 || uint64_t(size) > imageFileMemoryLimit())
        return nullptr;
    void* p = std::malloc(size);
    if (p)
        imageFileBlocks()[p] = size;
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

class DevilInitializer : public krUtil::Initializer {
public:
    krUtil::Error initialize() override { return krUtil::Error(); }
    void ensure()
    {
        if (m_initialised)
            return;
        ilSetMemory(imageFileAlloc, imageFileFree);
        ilInit();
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

// GIF and Netpbm by name, or by content where DevIL would guess from the
// content.
bool imageFileIsGif(const std::string& path)
{
    return imageFileExtensionIs(path, {"gif"}) ||
           (ilTypeFromExt(path.c_str()) == IL_TYPE_UNKNOWN && imageFileStartsWith(path.c_str(), "GIF8", 4));
}

// DirectDraw surfaces that hold cube maps or volumes: DevIL's readers of
// those write through null or past their buffers on damaged files, so such
// files are refused before DevIL sees them.
bool imageFileIsDdsCubeOrVolume(const std::string& path)
{
    if (!imageFileExtensionIs(path, {"dds"}) &&
        !(ilTypeFromExt(path.c_str()) == IL_TYPE_UNKNOWN && imageFileStartsWith(path.c_str(), "DDS ", 4)))
        return false;
    unsigned char head[116];
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got < sizeof head)
        return false;
    const uint32_t caps2 = uint32_t(head[112]) | uint32_t(head[113]) << 8 | uint32_t(head[114]) << 16 |
                           uint32_t(head[115]) << 24;
    const uint32_t kDdsCubeMap = 0x200, kDdsVolume = 0x200000;
    return (caps2 & (kDdsCubeMap | kDdsVolume)) != 0;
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

} // namespace

void setImageFileMemoryLimit(uint64_t bytes)
{
    imageFileMemoryLimit() = bytes;
}

bool loadImage(const krOS::Filename& file, TypedImage<Byte4>& image, SourceImgInfo& info, bool flip)
{
    g_devilInitializer.ensure();
    const std::string path = imageFilePath(file);
    // PNG, JPEG and TIFF state size and resolution in a header that is read
    // before anything is decoded.
    ImageFileHeader header;
    const bool haveHeader = readImageFileHeader(path.c_str(), header);
    if (haveHeader && (header.width * header.height > imageFileMaxPixels ||
                       uint64_t(header.width * header.height) * 4 > imageFileMemoryLimit()))
        return false;

    // Files DevIL would read wrongly or unsafely are read here, within the
    // memory limit as well.
    const int64_t maxPixels = std::min<int64_t>(imageFileMaxPixels, int64_t(imageFileMemoryLimit() / 4));
    if (!haveHeader && imageFileIsPngOrJpeg(path))
        return false;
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
            direct = readTiffStraightAlpha(path.c_str(), maxPixels, rgba, width, height, channels, bytes);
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
        if (direct < 0)
            return false;
        if (direct > 0) {
            image.setData(reinterpret_cast<Byte4*>(rgba.release()), width, height, true);
            // Rows stored bottom first are already in the flipped order.
            if (flip && !bottomFirst)
                imageFlipVertical(image);
            info.channels = channels;
            info.bitsPerChannel = bytes;
            info.xResolution = haveHeader ? header.xResolution : 0;
            info.yResolution = haveHeader ? header.yResolution : 0;
            info.flag = false;
            return true;
        }
    }

    if (imageFileIsDdsCubeOrVolume(path))
        return false;
    ImageFileDevilImage bound;
    imageFileClearErrors();
    if (!ilLoadImage(path.c_str()) || !ilGetData())
        return false;
    const ILint width = ilGetInteger(IL_IMAGE_WIDTH);
    const ILint height = ilGetInteger(IL_IMAGE_HEIGHT);
    const ILint channels = ilGetInteger(IL_IMAGE_CHANNELS);
    const ILint bpc = ilGetInteger(IL_IMAGE_BPC);
    const ILint origin = ilGetInteger(IL_IMAGE_ORIGIN);
    const int64_t pixels = int64_t(width) * int64_t(height);
    if (width <= 0 || height <= 0 || pixels > imageFileMaxPixels)
        return false;
    if (!ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE))
        return false;
    const ILubyte* data = ilGetData();
    const int64_t bytes = pixels * 4;
    // The converted image must be what was asked for, its buffer exactly
    // the size its description gives.
    const int64_t depth = ilGetInteger(IL_IMAGE_DEPTH);
    if (!data || ilGetInteger(IL_IMAGE_WIDTH) != width || ilGetInteger(IL_IMAGE_HEIGHT) != height ||
        depth < 1 || ilGetInteger(IL_IMAGE_BPP) != 4 || ilGetInteger(IL_IMAGE_FORMAT) != IL_RGBA ||
        ilGetInteger(IL_IMAGE_TYPE) != IL_UNSIGNED_BYTE ||
        int64_t(ilGetInteger(IL_IMAGE_SIZE_OF_DATA)) != bytes * depth ||
        imageFileBlockSize(data) < size_t(bytes))
        return false;

    // A buffer of the image's own: DevIL's is released with DevIL's image.
    auto* copy = static_cast<Byte4*>(std::malloc(size_t(bytes)));
    if (!copy)
        return false;
    std::memcpy(copy, data, size_t(bytes));
    image.setData(copy, width, height, true);
    if (flip && origin == IL_ORIGIN_UPPER_LEFT)
        imageFlipVertical(image);

    info.channels = channels;
    info.bitsPerChannel = bpc;
    info.xResolution = haveHeader ? header.xResolution : 0;
    info.yResolution = haveHeader ? header.yResolution : 0;
    info.flag = haveHeader && header.premultiplied;
    return true;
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
        if (ilSave(ilType, temp.c_str()))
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
