// Writers of the formats whose files carry a resolution (PNG, JPEG, TIFF),
// private to the image-file code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace krImage {

// An RGBA buffer from malloc, handed over with release().
class ImageCodecRgba {
public:
    ImageCodecRgba() = default;
    ImageCodecRgba(const ImageCodecRgba&) = delete;
    ImageCodecRgba& operator=(const ImageCodecRgba&) = delete;
    ~ImageCodecRgba() { std::free(m_data); }
    bool allocate(size_t bytes)
    {
        std::free(m_data);
        m_data = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
        m_size = m_data ? bytes : 0;
        return m_data != nullptr;
    }
    unsigned char* data() { return m_data; }
    size_t size() const { return m_size; }
    unsigned char* release()
    {
        unsigned char* d = m_data;
        m_data = nullptr;
        m_size = 0;
        return d;
    }

private:
    unsigned char* m_data = nullptr;
    size_t m_size = 0;
};

enum class ImageCodec : int32_t { None, Png, Jpeg, Tiff };

// The codec of a file name's extension (any letter case).
ImageCodec imageCodecFromName(const char* path);

// Writes width x height interleaved samples of 1 or 2 bytes (host order),
// 1 to 4 channels, the buffer's last row as the file's first; resolution
// in dots per inch, 0 for none. JPEG keeps 8 bits of grey or colour and
// drops alpha.
bool writeImageWithCodec(ImageCodec codec, const char* path, int width, int height, int channels,
                         int bytesPerSample, const void* pixels, int xResolution, int yResolution);

// TIFF files of grey or RGB, 8 or 16 bits per sample, contiguous, stored
// top row first: those whose alpha is not premultiplied (DevIL's reader
// would premultiply their colours) and tiled ones with or without such
// alpha (DevIL reads tiled RGB not at all). Fills rgba (8 bits, rows top
// first) and answers 1, or 0 for files of another kind, -1 for damaged ones.
int readTiffFile(const char* path, int64_t maxPixels, ImageCodecRgba& rgba, int& width, int& height,
                 int& channels, int& bytesPerSample);

// Netpbm files (P1 to P6), read here rather than by DevIL, whose reader
// frees twice on some damaged files. Samples are scaled to 8 bits by the
// file's maximum. Same answers as above.
int readPnmFile(const char* path, int64_t maxPixels, ImageCodecRgba& rgba, int& width, int& height,
                int& channels, int& bytesPerSample);
// GIF files through giflib (DevIL's reader crashes on damaged ones): the
// first frame on the logical screen, transparent where it does not draw.
int readGifFile(const char* path, int64_t maxPixels, ImageCodecRgba& rgba, int& width, int& height,
                int& channels);
// PNG files, decoded by libpng straight into RGBA. Damaged image data,
// a checksum that does not match included, fails with a message naming
// the file on standard output.
int readPngFile(const char* path, int64_t maxPixels, ImageCodecRgba& rgba, int& width, int& height,
                int& channels, int& bytesPerSample);
// JPEG files of grey, colour or CMYK, decoded by libjpeg-turbo straight
// into RGBA (DevIL decodes to RGB and converts again, and puts K in alpha).
// CMYK becomes opaque RGB; its values are taken as inverted, as Adobe's
// writers store them, with or without their marker.
int readJpegFile(const char* path, int64_t maxPixels, ImageCodecRgba& rgba, int& width, int& height,
                 int& channels);
// Windows bitmaps, uncompressed (1 to 32 bits, with or without masks), read
// here because DevIL's reader overruns its buffer on damaged ones. Rows come
// in file order: bottom first unless the file says otherwise.
int readBmpFile(const char* path, int64_t maxPixels, ImageCodecRgba& rgba, int& width, int& height,
                int& channels, bool& bottomFirst);
// The width and length a TIFF file's first directory states, read from
// its bytes whether or not libtiff takes the directory (it refuses some
// whose sizes overflow its own counts); false when the file is no TIFF or
// states neither.
bool tiffFirstDirectorySize(const char* path, uint64_t& width, uint64_t& height);
// Whether the file starts as a Netpbm file does.
bool looksLikePnm(const char* path);

// Why the last picture read on this thread was refused, in words for the
// user: the readers note the first reason they learn, the caller clears it
// before a read.
void imageCodecNoteProblem(const char* text);
void imageCodecClearProblem();
const char* imageCodecProblem();
// A reader ran out of bytes, or met a length that reaches past the file's
// end: the file is cut short, whatever other reason was noted. Cleared
// with the problem.
void imageCodecNoteEndedEarly();
bool imageCodecEndedEarly();

} // namespace krImage
