// Loading and saving image files in the common raster formats. The format
// follows the file name's extension. Every load yields 8-bit RGBA; saving
// takes 1 to 4 channels of 8, 16, 32 (float) or 64 (double) bits.
//
// Resolution is read from and written to PNG, JPEG and TIFF files; the
// other formats carry none (loading reports 0).
#pragma once

#include <cstdint>
#include <string>

#include "RasterImage/Image.h"

namespace krOS {
class Filename;
}

namespace krImage {

struct PIXELIO_API SourceImgInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    // Saving: 8, 16, 32 or 64. Loading: bytes per channel of the file's
    // samples as decoded (1, 2, 4 or 8).
    int32_t bitsPerChannel = 0;
    int32_t xResolution = 0;  // dots per inch
    int32_t yResolution = 0;
    // The file declares premultiplied (associated) alpha.
    bool flag = false;
};

// Fills the image with the file's pixels as 8-bit RGBA and the description
// with what the file says (width and height stay as they were). Rows come
// top first, whatever order the file stores them in; flip makes row 0 the
// bottom row. CMYK comes as opaque RGB. False, with neither image nor
// description touched, when the file cannot be read, its image data is
// damaged (a PNG says so on standard output, naming the file) or it holds
// more than imageFileMaxPixels pixels.
PIXELIO_API bool loadImage(const krOS::Filename& file, TypedImage<Byte4>& image, SourceImgInfo& info, bool flip);
PIXELIO_API bool loadImage(const krOS::Filename& file, TypedImage<Byte4>& image, bool flip);
// Why the last loadImage on this thread refused its file, in words for the
// user ("the TIFF picture is damaged: ..."); empty after a read that worked.
PIXELIO_API std::string lastImageReadProblem();
// What lastImageReadProblem says of a file that ends before the data its
// headers describe (a copy or a download that stopped).
inline constexpr const char* imageFileEndsEarlyText = "The file ends early: it is cut short.";

// Saves width x height pixels, buffer row 0 as the bottom row of the file.
// The file is written beside the target and put in its place only when
// complete: a failed save leaves an existing file as it was.
PIXELIO_API bool saveImage(const krOS::Filename& file, const SourceImgInfo& info, const void* pixels);
PIXELIO_API bool saveImage(const krOS::Filename& file, int width, int height, int channels, int bitsPerChannel,
                           const void* pixels);
// unsigned char images as one channel, Byte4 images as four; false for
// other pixel types and null.
PIXELIO_API bool saveImage(const krOS::Filename& file, const Image* image);

// Files of more pixels are refused before they are decoded.
constexpr int64_t imageFileMaxPixels = int64_t(1) << 28;

// The most memory one allocation of the decoder may claim (default 2 GiB):
// a crafted file that asks for more fails to load.
PIXELIO_API void setImageFileMemoryLimit(uint64_t bytes);

// What the header of a PNG, JPEG or TIFF file says, read without decoding
// its pixels. The kind comes from the file's first bytes.
struct PIXELIO_API ImageFileHeader {
    enum Kind : int32_t { Unknown = 0, Png = 1, Jpeg = 2, Tiff = 3 };
    Kind kind = Unknown;
    int64_t width = 0;
    int64_t height = 0;
    int32_t xResolution = 0;  // dots per inch; 0 when the file states none
    int32_t yResolution = 0;
    bool premultiplied = false;
};

// False when the file is none of the three kinds or its header is damaged.
PIXELIO_API bool readImageFileHeader(const char* path, ImageFileHeader& header);

// Whether a file that begins as a TIFF file (or as the first bytes of one)
// ends before what its header and directories point at: a directory, the
// values of a field, a strip or a tile, in the main chain and in every
// chain of sub-directories.
PIXELIO_API bool tiffFileEndsEarly(const char* path);

}  // namespace krImage
