/*
 * Decodes PNG, JPEG, TIFF, BMP, Netpbm and GIF files into RGBA with 8 bits a sample, writes PNG,
 * JPEG and TIFF, and reads sizes and resolutions without decoding pixels. A reader returns 1 with
 * its outputs set or -1 on failure; some return 0 for a file that did not open or is left to the
 * caller. The reason for a failure and the mark that the data ended early are kept per thread and
 * stay until cleared, so a caller clears them before a read and asks for them after it. The
 * writers take the bottom row first and turn the picture over as they go. A separate walk of the
 * TIFF structure, done without libtiff, tells a file cut short from one damaged in another way.
 */
#include "RasterImage/ImageFiles/ImageFileCodecs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>

#include "Base/OS/WriteProblem.h"
#include "Base/Utility/CheckedSize.h"
#include "RasterImage/ImageFile.h"

namespace krImage {

namespace {

// One text per thread, so that decodes running side by side do not mix their reasons.
// imageCodecProblem hands out a pointer into this string, which holds until the text is next
// changed on the same thread.
std::string& codecProblemText()
{
    thread_local std::string text;
    return text;
}

// Kept apart from the text because a cut is often noticed where no message is at hand. Nothing but
// imageCodecClearProblem sets it back to false.
bool& codecEndedEarly()
{
    thread_local bool ended = false;
    return ended;
}

// Notes "<what>: <detail>", the detail cut at its first line.
void codecNoteDetail(const char* what, const char* detail)
{
    std::string text(what);
    // A null or empty detail leaves the bare text without a colon. When the detail has no line
    // break, find gives npos and substr takes all of it.
    if (detail && *detail) {
        const std::string d(detail);
        text += ": " + d.substr(0, d.find('\n'));
    }
    imageCodecNoteProblem(text.c_str());
}

// Dots per inch from a density in another unit, rounded; 0 for what has
// no sensible value.
int32_t codecDpi(double value, double perInch)
{
    // A PNG density of 2835 dots per metre with 0.0254 metres to the inch gives 72.009, plus 0.5
    // is 72.509, cut to 72.
    const double v = std::trunc(value * perInch + 0.5);
    // Written as a negated range so that NaN, which fails every comparison, also ends in 0. The
    // test has to come before the cast, since converting a double outside the range of int32_t is
    // undefined.
    if (!(v >= 0.0 && v <= 2147483647.0))
        return 0;
    return static_cast<int32_t>(v);
}

bool codecLittleEndianHost()
{
    // The lowest byte of the value 1 is stored first on a little-endian machine, so the first byte
    // in memory tells the order. memcpy reads it without breaking the aliasing rules.
    const uint16_t one = 1;
    unsigned char b;
    std::memcpy(&b, &one, 1);
    return b == 1;
}

// An RGBA buffer of width x height pixels; false when its size does not
// fit the address space or no memory is had.
template <class W, class H> bool codecAllocateRgba(ImageCodecRgba& rgba, W width, H height)
{
    // The product is formed with an overflow check before anything is allocated. Callers then
    // compute row offsets in size_t from the same width and height, which cannot pass the end of a
    // buffer of this size.
    size_t bytes = 0;
    return krUtil::checkedProduct(bytes, width, height, 4) && rgba.allocate(bytes);
}

// ---- PNG -------------------------------------------------------------------

// What a decode learns from libpng's messages. Once the pixels are being
// read, a warning about the image data is damage: libpng only warns when
// the stream's checksum does not match after the last row.
struct CodecPngState {
    // Set just before the rows are read. Until then codecPngWarning ignores what libpng says, so
    // oddities in the header chunks do not fail a picture.
    bool readingPixels = false;
    // Empty means no damage. The whole state belongs to readPngFile, outside the function that
    // calls setjmp, so the text is still there after libpng has jumped back.
    char damage[160] = {};
};

void codecPngNote(CodecPngState* state, png_const_charp message)
{
    // The first message is kept, as later ones tend to follow from it. The state is null when a
    // header is read or a picture written, and then nothing is stored here.
    if (state && !state->damage[0])
        std::snprintf(state->damage, sizeof state->damage, "%s", message ? message : "damaged data");
}

// libpng requires that its error handler does not return. Both notes are therefore made first, and
// the jump goes to the setjmp of whichever PNG function is running, which frees the libpng structs
// there.
void codecPngError(png_structp png, png_const_charp message)
{
    codecPngNote(static_cast<CodecPngState*>(png_get_error_ptr(png)), message);
    codecNoteDetail("the PNG picture is damaged", message);
    std::longjmp(png_jmpbuf(png), 1);
}

void codecPngWarning(png_structp png, png_const_charp message)
{
    auto* state = static_cast<CodecPngState*>(png_get_error_ptr(png));
    // libpng puts the chunk's name at the front of a chunk warning, so the comparison picks out
    // those about the pixel data. Warnings about other chunks, such as a bad colour profile, leave
    // the decode standing.
    if (!state || !state->readingPixels || !message || std::strncmp(message, "IDAT", 4) != 0)
        return;
    // Bytes after a complete stream leave every pixel as written.
    if (std::strstr(message, "Extra compressed data") || std::strstr(message, "Too much image data"))
        return;
    codecPngNote(state, message);
}

bool codecPngHeader(FILE* f, ImageFileHeader& h)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, codecPngError, codecPngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Every libpng error after this point comes back here with a non-zero value. The structs are
    // created before it and not reassigned later, so the pointers are still good for the clean-up.
    if (setjmp(png_jmpbuf(png))) {
        // libpng's reader stops at the first read that comes up short.
        if (std::feof(f))
            imageCodecNoteEndedEarly();
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    // Reads the chunks up to the first pixel data, which is enough for size and density, so the
    // cost does not grow with the picture.
    png_read_info(png, info);
    h.width = png_get_image_width(png, info);
    h.height = png_get_image_height(png, info);
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    // With another unit the chunk gives only the shape of a pixel, so the resolution fields are
    // left as the caller set them.
    if (png_get_pHYs(png, info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER) {
        // Dots per metre times 0.0254 gives dots per inch: 3937 becomes 99.9998 and is rounded to
        // 100.
        h.xResolution = codecDpi(double(rx), 2.54 / 100.0);
        h.yResolution = codecDpi(double(ry), 2.54 / 100.0);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Decodes straight into RGBA, 16-bit samples cut to their high byte.
int codecPngDecode(FILE* f, int64_t maxPixels, ImageCodecRgba& rgba, int& width, int& height, int& channels,
                   int& bytesPerSample, CodecPngState& state)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, codecPngError, codecPngWarning);
    if (!png)
        return -1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return -1;
    }
    // Declared ahead of setjmp so that a jump does not pass over its construction. The ordinary
    // return after the jump then runs its destructor.
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        if (std::feof(f))
            imageCodecNoteEndedEarly();
        png_destroy_read_struct(&png, &info, nullptr);
        return -1;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int colour = png_get_color_type(png, info);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // The pixel limit is tested before the buffer is asked for, so a small file claiming a huge
    // picture costs no memory.
    if (w == 0 || h == 0 || !krUtil::productAtMost(maxPixels, w, h) || !codecAllocateRgba(rgba, w, h)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return -1;
    }
    // This tells what the file held, not what the buffer holds, which has four channels in every
    // case. Palette pictures take the last branch: 3, or 4 when a tRNS chunk gives them
    // transparency. Grey with tRNS counts as 2.
    channels = colour == PNG_COLOR_TYPE_GRAY         ? (trns ? 2 : 1)
               : colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
               : colour == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                     : (trns ? 4 : 3);
    // Has to be asked before png_read_update_info, after which libpng reports the depth of the
    // converted rows. Depths of 1, 2, 4 and 8 bits all count as one byte.
    bytesPerSample = png_get_bit_depth(png, info) == 16 ? 2 : 1;
    // These settings together bring every colour type to four bytes a pixel. Expanding turns
    // palettes into RGB, small grey depths into 8 bits and tRNS into alpha; the filler adds an
    // opaque alpha only where there is none. The row pointers below step by w * 4 and would be
    // wrong if one of them were left out.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Makes libpng merge the passes of an interlaced picture itself. Like the conversions, it must
    // be set before png_read_update_info fixes the row layout.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // One pointer for each row, top row first, straight into the RGBA buffer, so no row is copied
    // a second time.
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = rgba.data() + size_t(y) * size_t(w) * 4;
    state.readingPixels = true;
    png_read_image(png, rows.data());
    // Reads on to the end of the file's chunks. A bad checksum of the pixel stream may show only
    // here, so the damage text is looked at afterwards, and a picture whose rows all arrived can
    // still fail.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    if (state.damage[0])
        return -1;
    width = int(w);
    height = int(h);
    return 1;
}

bool codecPngWrite(FILE* f, int width, int height, int channels, int bytes, const unsigned char* pixels,
                   int xdpi, int ydpi)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, codecPngError, codecPngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // Indexed by channels - 1, so 1 is grey, 2 grey with alpha, 3 RGB and 4 RGBA.
    // writeImageWithCodec has already refused counts outside 1 to 4.
    static const int colourTypes[4] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                       PNG_COLOR_TYPE_RGB_ALPHA};
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bytes * 8, colourTypes[channels - 1],
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Both values must be positive or no density is written. 300 dots per inch become 300 * 100 /
    // 2.54 = 11811.02, stored as 11811 per metre. The chunk must be set before png_write_info,
    // which writes it out.
    if (xdpi > 0 && ydpi > 0)
        png_set_pHYs(png, info, png_uint_32(std::lround(xdpi * 100.0 / 2.54)),
                     png_uint_32(std::lround(ydpi * 100.0 / 2.54)), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // PNG stores 16-bit samples with the high byte first, while the caller's samples are in host
    // order. The swap concerns the rows, so it is set after the header is written and before the
    // first row.
    if (bytes == 2 && codecLittleEndianHost())
        png_set_swap(png);
    const size_t stride = size_t(width) * size_t(channels) * size_t(bytes);
    // The caller's first row is the bottom of the picture and PNG starts at the top: with a height
    // of 3, rows 2, 1 and 0 are written in that order.
    for (int y = height - 1; y >= 0; --y)
        png_write_row(png, pixels + size_t(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- JPEG ------------------------------------------------------------------

struct CodecJpegError {
    // Must stay the first member. libjpeg knows only this part, and the handlers cast its address
    // back to the whole struct to reach jump and endedEarly.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    // The data ended before the last row: libjpeg only warns and fills the
    // rest with grey.
    bool endedEarly = false;
};

// libjpeg expects its error_exit not to return; the default ends the process. The text is
// formatted and noted while the codec object is still whole, then control goes back to the setjmp
// of the function in charge.
void codecJpegExit(j_common_ptr c)
{
    char message[JMSG_LENGTH_MAX] = {};
    (*c->err->format_message)(c, message);
    codecNoteDetail("the JPEG picture is damaged", message);
    std::longjmp(reinterpret_cast<CodecJpegError*>(c->err)->jump, 1);
}

void codecJpegMessage(j_common_ptr) {}

void codecJpegEmit(j_common_ptr c, int level)
{
    // A negative level is a warning; zero and above are trace messages and are dropped. Other
    // warnings are merely counted, so slightly damaged data still decodes, but a premature end is
    // remembered for the reader to act on.
    if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<CodecJpegError*>(c->err)->endedEarly = true;
    if (level < 0)
        ++c->err->num_warnings;
}

// An error manager that jumps back instead of exiting and prints nothing.
jpeg_error_mgr* codecJpegErrors(CodecJpegError& err)
{
    // Fills in all default handlers first, so the three below must be replaced after it. The
    // pointer returned is that of err.mgr, which is why err has to live as long as the codec
    // object.
    jpeg_error_mgr* m = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = codecJpegExit;
    err.mgr.output_message = codecJpegMessage;
    err.mgr.emit_message = codecJpegEmit;
    return m;
}

bool codecJpegHeader(FILE* f, ImageFileHeader& h)
{
    jpeg_decompress_struct d;
    CodecJpegError err;
    // The error manager must be in place before jpeg_create_decompress, since creating the object
    // can already report an error.
    d.err = codecJpegErrors(err);
    if (setjmp(err.jump)) {
        // At the end of the data libjpeg warns and goes on as if the
        // stream had ended there; what it then refuses is the cut.
        if (err.endedEarly)
            imageCodecNoteEndedEarly();
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    // TRUE makes a file that holds tables but no picture an error, which then arrives at the
    // setjmp above.
    jpeg_read_header(&d, TRUE);
    h.width = d.image_width;
    h.height = d.image_height;
    // Unit 1 is dots per inch and is taken as it stands. Unit 2 is dots per centimetre: 118 * 2.54
    // = 299.72, rounded to 300. Unit 0 gives only a pixel shape, so the resolution is left alone.
    if (d.saw_JFIF_marker && d.density_unit == 1) {
        h.xResolution = d.X_density;
        h.yResolution = d.Y_density;
    } else if (d.saw_JFIF_marker && d.density_unit == 2) {
        h.xResolution = codecDpi(d.X_density, 2.54);
        h.yResolution = codecDpi(d.Y_density, 2.54);
    }
    jpeg_destroy_decompress(&d);
    return true;
}

bool codecJpegWrite(FILE* f, int width, int height, int channels, int bytes, const unsigned char* pixels,
                    int xdpi, int ydpi)
{
    jpeg_compress_struct c;
    CodecJpegError err;
    c.err = codecJpegErrors(err);
    // JPEG has no alpha, so grey with alpha is written as grey and RGBA as RGB; the alpha samples
    // are dropped without blending.
    const int outChannels = channels >= 3 ? 3 : 1;
    // Eight-bit grey, RGB and RGBA rows go to the encoder as they are
    // (libjpeg-turbo skips the alpha byte itself).
    const bool directRows = bytes == 1 && channels != 2;
    // Holds one packed 8-bit row when samples must be dropped or narrowed, and stays empty when
    // the caller's rows can be used as they are. It stands before setjmp so that it is destroyed
    // normally after a jump.
    std::vector<unsigned char> row(directRows ? 0 : size_t(width) * size_t(outChannels));
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    // The component count has to match the colour space on the next line: 4 with JCS_EXT_RGBA, 3
    // with JCS_RGB, 1 with grey. Both must be set before jpeg_set_defaults, which derives the
    // stored colour space from them.
    c.input_components = directRows ? channels : outChannels;
    c.in_color_space = directRows && channels == 4 ? JCS_EXT_RGBA
                       : outChannels == 3          ? JCS_RGB
                                                   : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    // TRUE keeps the quantisation values within the 8 bits that baseline JPEG allows, so that
    // ordinary decoders can read the file.
    jpeg_set_quality(&c, 99, TRUE);
    // Comes after jpeg_set_defaults, which resets the density fields. JFIF has 16 bits for each,
    // so larger values are held at 65535.
    if (xdpi > 0 && ydpi > 0) {
        c.write_JFIF_header = TRUE;
        c.density_unit = 1;
        c.X_density = static_cast<UINT16>(xdpi > 65535 ? 65535 : xdpi);
        c.Y_density = static_cast<UINT16>(ydpi > 65535 ? 65535 : ydpi);
    }
    jpeg_start_compress(&c, TRUE);
    const size_t stride = size_t(width) * size_t(channels) * size_t(bytes);
    const bool bigEndianSamples = !codecLittleEndianHost();
    for (int y = height - 1; y >= 0; --y) {
        const unsigned char* src = pixels + size_t(y) * stride;
        if (directRows) {
            // The cast is there because libjpeg's row type is not const; the encoder just reads
            // from the row.
            JSAMPROW r = const_cast<unsigned char*>(src);
            jpeg_write_scanlines(&c, &r, 1);
            continue;
        }
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < outChannels; ++k) {
                // Byte position of sample k in pixel x. With 4 channels of 2 bytes, x = 2 and k =
                // 1 give (8 + 1) * 2 = 18, and on a little-endian host the high byte is at 19.
                const size_t s = (size_t(x) * size_t(channels) + size_t(k)) * size_t(bytes);
                // Sixteen-bit samples keep their high byte.
                row[size_t(x) * size_t(outChannels) + size_t(k)] =
                    bytes == 1 ? src[s] : src[s + (bigEndianSamples ? 0 : 1)];
            }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    // Writes out what the encoder still holds and the end marker, so it must come before the
    // object is destroyed.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

// a * b / 255 rounded, as Pillow forms it.
inline unsigned codecMulDiv255(unsigned a, unsigned b)
{
    // Divides by 255 with shifts. For 100 and 50, t is 5128, 5128 >> 8 is 20, and (20 + 5128) >> 8
    // gives 20, the rounded value of 19.6. For 255 and 255 the result is exactly 255.
    const unsigned t = a * b + 128;
    return ((t >> 8) + t) >> 8;
}

// Stored CMYK to opaque RGB in place. The stored values are inverted (as
// Adobe's writers store them, and as Pillow takes every CMYK file); each
// colour is then what its ink leaves of the paper the black ink leaves.
void codecJpegCmykToRgb(unsigned char* p, size_t count)
{
    for (size_t i = 0; i < count; ++i, p += 4) {
        // Read before the loop's end overwrites p[3] with the alpha. With a stored colour of 200
        // and paper of 100, the ink is 55, its share 55 * 100 / 255 rounds to 22, and the result
        // is 78. The share is never more than paper, so the subtraction does not go below zero.
        const unsigned paper = p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = static_cast<unsigned char>(paper - codecMulDiv255(255u - p[k], paper));
        p[3] = 255;
    }
}

// Decodes straight into RGBA; files of other component counts are left to
// the caller (0).
int codecJpegDecode(FILE* f, int64_t maxPixels, ImageCodecRgba& rgba, int& width, int& height, int& channels)
{
    jpeg_decompress_struct d;
    CodecJpegError err;
    d.err = codecJpegErrors(err);
    if (setjmp(err.jump)) {
        if (err.endedEarly)
            imageCodecNoteEndedEarly();
        jpeg_destroy_decompress(&d);
        return -1;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    // YCCK is counted in because libjpeg turns it into CMYK itself when CMYK output is asked for.
    const bool cmyk = d.num_components == 4 && (d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK);
    const bool known = d.num_components == 1 || d.num_components == 3 || cmyk;
    if (!known || d.image_width == 0 || d.image_height == 0 ||
        !krUtil::productAtMost(maxPixels, d.image_width, d.image_height)) {
        // An unknown component layout gives 0, so that the caller can try something else. A known
        // one that is empty or over the limit gives -1, since the file is this decoder's to
        // refuse.
        jpeg_destroy_decompress(&d);
        return known ? -1 : 0;
    }
    // Both choices produce four bytes a pixel, so one stride and one buffer serve them.
    // libjpeg-turbo sets the alpha byte to 255 for JCS_EXT_RGBA; CMYK rows are converted in place
    // after the last one is read.
    d.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    const size_t stride = size_t(d.output_width) * 4;
    if (!codecAllocateRgba(rgba, d.output_width, d.output_height)) {
        jpeg_destroy_decompress(&d);
        return -1;
    }
    // libjpeg moves output_scanline on with each row read, which both ends the loop and picks the
    // next place in the buffer.
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = rgba.data() + size_t(d.output_scanline) * stride;
        jpeg_read_scanlines(&d, &row, 1);
    }
    // Looked at once the rows are all delivered, because libjpeg fills up a cut picture without an
    // error. Without this check such a file would pass as a whole one.
    if (err.endedEarly) {
        imageCodecNoteEndedEarly();
        jpeg_destroy_decompress(&d);
        return -1;
    }
    if (cmyk)
        codecJpegCmykToRgb(rgba.data(), size_t(d.output_width) * d.output_height);
    width = int(d.output_width);
    height = int(d.output_height);
    channels = d.num_components;
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return 1;
}

// ---- TIFF ------------------------------------------------------------------

void codecTiffQuiet(const char*, const char*, va_list) {}

// Errors are kept as the reason a read fails, never printed.
void codecTiffError(const char*, const char* format, va_list args)
{
    // Messages longer than 255 characters are cut. The handler returns normally: libtiff then
    // reports the failure through the result of the call that met it.
    char message[256] = {};
    if (format)
        std::vsnprintf(message, sizeof message, format, args);
    codecNoteDetail("the TIFF picture is damaged", message);
}

void codecTiffSilence()
{
    // libtiff keeps these handlers for the whole process, so they are set anew before each open
    // here. Doing it before TIFFOpen lets the reason for a failed open be kept too.
    TIFFSetErrorHandler(codecTiffError);
    TIFFSetWarningHandler(codecTiffQuiet);
}

int32_t codecTiffDpi(TIFF* t, ttag_t tag, uint16_t unit)
{
    float v = 0.0f;
    // A missing tag, NaN, infinity, zero and negative values all count as no resolution, as does a
    // unit that is neither inch nor centimetre.
    if (!TIFFGetField(t, tag, &v) || !std::isfinite(v) || v <= 0.0f)
        return 0;
    if (unit == RESUNIT_INCH)
        return codecDpi(v, 1.0);
    if (unit == RESUNIT_CENTIMETER)
        return codecDpi(v, 2.54);
    return 0;
}

bool codecTiffHeader(const char* path, ImageFileHeader& h)
{
    codecTiffSilence();
    TIFF* t = TIFFOpen(path, "r");
    if (!t)
        return false;
    uint32_t w = 0, hh = 0;
    bool ok = TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) && TIFFGetField(t, TIFFTAG_IMAGELENGTH, &hh);
    if (ok) {
        h.width = w;
        h.height = hh;
        uint16_t unit = RESUNIT_INCH;
        // The defaulted form supplies inches when the file has no unit tag.
        TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
        h.xResolution = codecTiffDpi(t, TIFFTAG_XRESOLUTION, unit);
        h.yResolution = codecTiffDpi(t, TIFFTAG_YRESOLUTION, unit);
        uint16_t count = 0;
        uint16_t* kinds = nullptr;
        // The array belongs to libtiff and is valid only while the file is open, so it is read
        // before TIFFClose. One sample marked as associated alpha is enough to call the colours
        // premultiplied.
        if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &kinds) && kinds)
            for (uint16_t i = 0; i < count; ++i)
                if (kinds[i] == EXTRASAMPLE_ASSOCALPHA)
                    h.premultiplied = true;
    }
    TIFFClose(t);
    return ok;
}

bool codecTiffWrite(const char* path, int width, int height, int channels, int bytes,
                    const unsigned char* pixels, int xdpi, int ydpi)
{
    codecTiffSilence();
    TIFF* t = TIFFOpen(path, "w");
    if (!t)
        return false;
    // All tags have to be set before the first row is written, as libtiff lays out its strips from
    // them.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bytes * 8));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // An even channel count means that the last sample is alpha. It is declared as not multiplied
    // into the colours; without the tag a reader could not tell what the extra sample is.
    if (channels == 2 || channels == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    if (xdpi > 0 && ydpi > 0) {
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(xdpi));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(ydpi));
    }
    // The default strip size is worked out from the width, samples, depth and layout, so this line
    // has to follow those tags.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    const size_t stride = size_t(width) * size_t(channels) * size_t(bytes);
    // TIFFWriteScanline takes a writable buffer, so each row goes through this copy and the
    // caller's pixels stay as they were.
    std::vector<unsigned char> row(stride);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        // Samples go in host order; libtiff marks the file's byte order.
        std::memcpy(row.data(), pixels + size_t(height - 1 - y) * stride, stride);
        ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(t);
    return ok;
}

// Straight-alpha samples of one row, top first, widened to RGBA bytes.
void codecTiffRow(const unsigned char* in, unsigned char* out, int width, int channels, int bytes)
{
    const bool little = codecLittleEndianHost();
    for (int x = 0; x < width; ++x) {
        // Samples start at zero and are gathered first, so grey and colour rows share the same
        // reading loop whatever their sample size.
        unsigned char s[4] = {0, 0, 0, 0};  // channels is 1 to 4, which gcc cannot see
        for (int k = 0; k < channels; ++k) {
            const unsigned char* p = in + (size_t(x) * size_t(channels) + size_t(k)) * size_t(bytes);
            s[k] = bytes == 1 ? p[0] : p[little ? 1 : 0]; // high byte of a host-order sample
        }
        unsigned char* o = out + size_t(x) * 4;
        // Grey is repeated into the three colour bytes. Rows with one or three channels get an
        // opaque alpha of 255, the others keep their own, cut to eight bits.
        if (channels <= 2) {
            o[0] = o[1] = o[2] = s[0];
            o[3] = channels == 2 ? s[1] : 255;
        } else {
            std::memcpy(o, s, 3);
            o[3] = channels == 4 ? s[3] : 255;
        }
    }
}

// One header number of a Netpbm file, after white space and comments; -1
// when there is none or it is out of range.
int64_t codecPnmNumber(FILE* f)
{
    int c = std::getc(f);
    for (;;) {
        // Runs to the line's end and leaves the break character in c, which the next turn skips as
        // white space. At the end of the file neither branch matches EOF, so the loop stops.
        if (c == '#') {
            while (c != EOF && c != '\n' && c != '\r')
                c = std::getc(f);
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            c = std::getc(f);
        } else {
            break;
        }
    }
    if (c < '0' || c > '9')
        return -1;
    int64_t v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + (c - '0');
        // Checked after every digit, so v never grows past about ten times INT32_MAX and the
        // 64-bit sum cannot overflow, however long the run of digits.
        if (v > INT32_MAX)
            return -1;
        // Ends by taking the one character after the number. For binary Netpbm files that is the
        // single white-space byte closing the header, so the stream then stands on the first
        // sample; reading further here would shift all pixels.
        c = std::getc(f);
    }
    return v;
}

bool codecHasExtension(const char* path, const char* const* exts)
{
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    // A dot before the last slash belongs to a directory, so "a.png/file" has no extension.
    if (!dot || (slash && slash > dot))
        return false;
    for (; *exts; ++exts)
        if (strcasecmp(dot + 1, *exts) == 0)
            return true;
    return false;
}

} // namespace

// Takes on a narrow set of TIFFs: 8 or 16 bits, interleaved samples, top-left orientation, and
// either grey or RGB with straight alpha, or tiled grey or RGB without extra samples. Everything
// else gives 0 and is left to the caller, including plain pictures stored in strips.
int readTiffFile(const char* path, int64_t maxPixels, ImageCodecRgba& rgba, int& width, int& height,
                 int& channels, int& bytesPerSample)
{
    codecTiffSilence();
    TIFF* t = TIFFOpen(path, "r");
    if (!t)
        return 0;
    int result = 0;
    uint32_t w = 0, h = 0;
    uint16_t spp = 0, bits = 0, planar = PLANARCONFIG_CONTIG, photometric = 0, count = 0, orientation = 0;
    uint16_t* kinds = nullptr;
    const bool tiled = TIFFIsTiled(t) != 0;
    if (TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) && TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h) &&
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp) &&
        TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits) &&
        TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar) &&
        TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) &&
        TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation) && (bits == 8 || bits == 16) &&
        planar == PLANARCONFIG_CONTIG && orientation == ORIENTATION_TOPLEFT) {
        if (!TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &kinds))
            count = 0;
        const bool straightAlpha = count == 1 && kinds && kinds[0] == EXTRASAMPLE_UNASSALPHA;
        const bool grey = photometric == PHOTOMETRIC_MINISBLACK, rgb = photometric == PHOTOMETRIC_RGB;
        bool ours = straightAlpha ? (grey && spp == 2) || (rgb && spp == 4)
                                  : tiled && count == 0 && ((grey && spp == 1) || (rgb && spp == 3));
        // From here the file is this reader's own, so a later failure stays -1. This is set before
        // the size checks on purpose: they clear ours, yet a picture over the limit must be
        // refused and not handed back as 0.
        if (ours)
            result = -1;
        const int bytes = bits / 8;
        const int64_t pixelBytes = int64_t(spp) * bytes;
        uint32_t tw = 0, th = 0;
        // Every size below comes from the file's fields, 32 bits a side:
        // the picture within the limit first, then its tiles and rows.
        if (!krUtil::productAtMost(maxPixels, w, h))
            ours = false;
        // A tile may overhang the picture, but its buffer stays within what
        // the picture itself takes (or 4 MiB for small pictures).
        const int64_t tileLimit = ours ? std::max<int64_t>(int64_t(w) * h * 4, int64_t(1) << 22) : 0;
        // The buffer is sized by libtiff's figure but filled rows are read by the product of the
        // fields, so both are compared and both held under the limit. A picture of 100 x 100
        // allows 4 MiB a tile; one of 2000 x 2000 allows 16,000,000 bytes.
        tmsize_t tileBytes = 0;
        if (tiled && ours &&
            (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(t, TIFFTAG_TILELENGTH, &th) || tw == 0 ||
             th == 0 || !krUtil::checkedProduct(tileBytes, tw, th, pixelBytes) || tileBytes > tileLimit ||
             TIFFTileSize(t) < tileBytes || TIFFTileSize(t) > tileLimit))
            ours = false;
        // Stays 0 for tiled files and for those already refused, where a scanline size has no use.
        const tmsize_t lineSize = tiled || !ours ? 0 : TIFFScanlineSize(t);
        tmsize_t rowBytes = 0;
        // libtiff's line must be at least as long as the samples codecTiffRow will read from it;
        // otherwise the file stays refused with -1.
        if (ours && w > 0 && h > 0 && krUtil::checkedProduct(rowBytes, w, spp, bytes) &&
            (tiled || lineSize >= rowBytes)) {
            std::vector<unsigned char> buffer(static_cast<size_t>(tiled ? TIFFTileSize(t) : lineSize));
            bool ok = codecAllocateRgba(rgba, w, h);
            if (tiled) {
                // Tiles overhang the right and bottom edges; only their
                // part inside the picture is kept.
                for (uint32_t ty = 0; ty < h && ok; ty += th)
                    for (uint32_t tx = 0; tx < w && ok; tx += tw) {
                        ok = TIFFReadTile(t, buffer.data(), tx, ty, 0, 0) >= 0;
                        // Clips the tile to the picture. With a width of 300 and tiles of 128, the
                        // last column starts at 256 and keeps 300 - 256 = 44 pixels. Source rows
                        // still step by the full tile width.
                        const uint32_t cols = std::min(tw, w - tx), rows = std::min(th, h - ty);
                        for (uint32_t y = 0; y < rows && ok; ++y)
                            codecTiffRow(buffer.data() + size_t(y) * tw * size_t(pixelBytes),
                                         rgba.data() + ((size_t(ty) + y) * w + tx) * 4, int(cols), spp, bytes);
                    }
            } else {
                // Rows are read strictly from the top, since compressed strips can be decoded only
                // in order.
                for (uint32_t y = 0; y < h && ok; ++y) {
                    ok = TIFFReadScanline(t, buffer.data(), y, 0) == 1;
                    if (ok)
                        codecTiffRow(buffer.data(), rgba.data() + size_t(y) * size_t(w) * 4, int(w), spp, bytes);
                }
            }
            // The outputs are set once everything has been read, so a failed read leaves the
            // caller's size and channel values untouched.
            if (ok) {
                width = int(w);
                height = int(h);
                channels = spp;
                bytesPerSample = bytes;
                result = 1;
            }
        }
    }
    TIFFClose(t);
    return result;
}

namespace {
uint32_t codecLe32(const unsigned char* p)
{
    // Each byte is widened before its shift; a byte of 128 or more shifted by 24 as a plain int
    // would overflow.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

int readBmpFile(const char* path, int64_t maxPixels, ImageCodecRgba& rgba, int& width, int& height,
                int& channels, bool& bottomFirst)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return 0;
    std::vector<unsigned char> file;
    unsigned char chunk[65536];
    size_t n;
    // Never more than the largest picture allowed takes, and a header.
    size_t most = SIZE_MAX;
    // If the limit itself overflows, the cap falls back to SIZE_MAX and reading goes on to the
    // file's end. Otherwise the loop stops once the cap is passed, at most one chunk beyond it.
    if (!krUtil::checkedProduct(most, maxPixels, 4) || !krUtil::checkedSum(most, most, 65536))
        most = SIZE_MAX;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && file.size() <= most)
        file.insert(file.end(), chunk, chunk + n);
    std::fclose(f);
    const size_t size = file.size();
    const unsigned char* b = file.data();
    // 54 bytes are the 14 of the file header and the 40 of the smallest info header accepted, so
    // the fixed offsets read below are all inside the data.
    if (size < 54 || b[0] != 'B' || b[1] != 'M') {
        // A short file counts as cut only if what is there begins like a bitmap; a single "B" is
        // enough.
        if (size > 0 && b[0] == 'B' && (size == 1 || b[1] == 'M') && size < 54)
            imageCodecNoteEndedEarly();
        imageCodecNoteProblem("the file is not a Windows bitmap, or its header is cut short");
        return -1;
    }
    const uint32_t dataOffset = codecLe32(b + 10), headerSize = codecLe32(b + 14);
    // Width and height are signed in the file, and a negative height means that the top row comes
    // first. Holding them in 64 bits lets even the smallest 32-bit height be negated.
    const int64_t w = int32_t(codecLe32(b + 18)), hRaw = int32_t(codecLe32(b + 22));
    const int bits = b[28] | b[29] << 8;
    const uint32_t compression = codecLe32(b + 30);
    uint32_t colours = codecLe32(b + 46);
    const int64_t h = hRaw < 0 ? -hRaw : hRaw;
    if (headerSize >= 40 && headerSize <= 124 && size_t(14) + headerSize > size)
        imageCodecNoteEndedEarly();
    const bool fits = krUtil::productAtMost(maxPixels, w, h);
    if (headerSize < 40 || size_t(14) + headerSize > size || w <= 0 || h <= 0 || !fits) {
        imageCodecNoteProblem(w > 0 && h > 0 && !fits ? "the bitmap is too large to open"
                                                      : "the bitmap's header is damaged");
        return -1;
    }
    // Uncompressed 1, 4, 8, 24 and 32 bits, 16 and 32 bits with masks, and
    // run-length coded 8 and 4 bits.
    uint32_t masks[4] = {0, 0, 0, 0};
    const bool fields = compression == 3 && (bits == 16 || bits == 32);
    const bool rle = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
    // Run-length coded bitmaps are defined bottom row first, so one with a negative height is
    // refused with the unknown kinds.
    if (!(compression == 0 || fields || rle) ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) || (rle && hRaw < 0)) {
        imageCodecNoteProblem("the bitmap is of a kind that cannot be read (its compression or bit count)");
        return -1;
    }
    if (fields) {
        // The colour masks start at byte 54 in both usual layouts: inside a header of 52 bytes or
        // more, and directly behind one of 40 bytes. The alpha mask exists only in headers of at
        // least 56 bytes.
        const size_t at = headerSize >= 52 ? 14 + 40 : 14 + headerSize;
        if (at + 12 > size) {
            imageCodecNoteEndedEarly();
            return -1;
        }
        for (int k = 0; k < 3; ++k)
            masks[k] = codecLe32(b + at + 4 * k);
        masks[3] = headerSize >= 56 ? codecLe32(b + 14 + 52) : 0;
    } else if (bits == 16) {
        // Without masks of its own a 16-bit bitmap has five bits for each of red, green and blue,
        // the top bit being unused.
        masks[0] = 0x7C00u, masks[1] = 0x03E0u, masks[2] = 0x001Fu;
    }
    const unsigned char* palette = b + 14 + headerSize;
    if (bits <= 8) {
        // A count of 0 stands for the full palette, and a count too large for the depth is treated
        // the same: 2, 16 or 256 entries of four bytes. The check below makes sure they are all in
        // the file.
        if (colours == 0 || colours > (1u << bits))
            colours = 1u << bits;
        if (size_t(palette - b) + size_t(colours) * 4 > size) {
            imageCodecNoteEndedEarly();
            return -1;
        }
    }
    // Rows are padded to a multiple of four bytes. Five pixels of 24 bits are 120 bits; (120 + 31)
    // / 32 = 4 words, so 16 bytes for 15 of data.
    const size_t stride = ((size_t(w) * size_t(bits) + 31) / 32) * 4;
    size_t dataBytes = 0;
    // The offset is compared first so that size - dataOffset cannot wrap. Run-length data has no
    // fixed size and is checked while it is read.
    if (dataOffset > size ||
        (!rle && (!krUtil::checkedProduct(dataBytes, stride, h) || dataBytes > size - dataOffset))) {
        imageCodecNoteEndedEarly();
        return -1;
    }
    if (!codecAllocateRgba(rgba, w, h))
        return -1;
    if (rle) {
        // Palette indices of the whole picture; pixels the runs skip keep 0.
        std::vector<unsigned char> index(size_t(w) * size_t(h), 0);
        size_t at = dataOffset;
        int64_t x = 0, y = 0;
        // Moves on even when the pixel falls outside the picture, so a run that is too long loses
        // its surplus and does not spill into the next row.
        auto put = [&](unsigned v) {
            if (x < w && y < h)
                index[size_t(y) * size_t(w) + size_t(x)] = static_cast<unsigned char>(v);
            ++x;
        };
        bool end = false;
        while (!end && at + 2 <= size && y < h) {
            const unsigned count = b[at], value = b[at + 1];
            at += 2;
            if (count > 0) {
                // In 4-bit files the byte holds two colours used in turn, high half first: a count
                // of 3 with 0x5A gives 5, 10, 5.
                for (unsigned i = 0; i < count; ++i)
                    put(bits == 8 ? value : (i % 2 ? value & 0x0Fu : value >> 4));
            } else if (value == 0) {
                x = 0, ++y;
            } else if (value == 1) {
                end = true;
            } else if (value == 2) {
                // A skip: the next two bytes move the position right and up the file's rows, and
                // the pixels passed over keep index 0.
                if (at + 2 > size) {
                    imageCodecNoteEndedEarly();
                    return -1;
                }
                x += b[at], y += b[at + 1];
                at += 2;
            } else {
                // A literal run of value pixels. It is padded to an even byte count: five 4-bit
                // pixels take 3 bytes and the position moves on by 4.
                const size_t bytes = bits == 8 ? value : (value + 1) / 2;
                if (at + bytes > size) {
                    imageCodecNoteEndedEarly();
                    return -1;
                }
                for (unsigned i = 0; i < value; ++i)
                    put(bits == 8 ? b[at + i] : (i % 2 ? b[at + i / 2] & 0x0Fu : b[at + i / 2] >> 4));
                at += bytes + (bytes & 1);
            }
        }
        // Runs that stop short of the last row without an end mark are cut.
        if (!end && y < h) {
            if (at + 2 > size)
                imageCodecNoteEndedEarly();
            return -1;
        }
        for (size_t i = 0; i < index.size(); ++i) {
            // An index beyond the palette takes entry 0 instead of reading past it. Entries are
            // stored blue, green, red and a fourth byte, hence the swapped order.
            const unsigned char* c = palette + 4 * size_t(index[i] < colours ? index[i] : 0);
            unsigned char* o = rgba.data() + i * 4;
            o[0] = c[2], o[1] = c[1], o[2] = c[0], o[3] = 255;
        }
        width = int(w);
        height = int(h);
        channels = 3;
        bottomFirst = true;
        return 1;
    }
    auto channel = [](uint32_t v, uint32_t mask) -> unsigned char {
        // An empty mask has no set bit for the loop below to find, so it must be dealt with first.
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1u))
            ++shift;
        // The mask moved down is also the largest value the channel can have. For 0x7C00 the shift
        // is 10 and top is 31, so a sample of 16 becomes 16 * 255 / 31 = 131.
        const uint32_t top = mask >> shift;
        return static_cast<unsigned char>(((v >> shift) & top) * 255u / top);
    };
    for (int64_t y = 0; y < h; ++y) {
        const unsigned char* row = b + dataOffset + size_t(y) * stride;
        unsigned char* o = rgba.data() + size_t(y) * size_t(w) * 4;
        for (int64_t x = 0; x < w; ++x, o += 4) {
            if (bits <= 8) {
                const size_t bit = size_t(x) * size_t(bits);
                // Pixels are packed from the high end of each byte. With 4 bits and x = 1 the bit
                // position is 4, the shift 8 - 4 - 4 = 0, and the low half is taken.
                const uint32_t index = (row[bit / 8] >> (8 - bits - int(bit % 8))) & ((1u << bits) - 1u);
                const unsigned char* c = palette + 4 * size_t(index < colours ? index : 0);
                o[0] = c[2], o[1] = c[1], o[2] = c[0], o[3] = 255;
            } else if (bits == 24 || (bits == 32 && !fields)) {
                const unsigned char* c = row + size_t(x) * size_t(bits / 8);
                o[0] = c[2], o[1] = c[1], o[2] = c[0], o[3] = 255;
            } else {
                const unsigned char* c = row + size_t(x) * size_t(bits / 8);
                const uint32_t v = bits == 16 ? uint32_t(c[0] | c[1] << 8) : codecLe32(c);
                o[0] = channel(v, masks[0]), o[1] = channel(v, masks[1]), o[2] = channel(v, masks[2]);
                o[3] = masks[3] ? channel(v, masks[3]) : 255;
            }
        }
    }
    width = int(w);
    height = int(h);
    channels = bits == 32 && masks[3] ? 4 : 3;
    // Rows stay in the file's order in the buffer; this tells the caller whether they still need
    // turning over.
    bottomFirst = hRaw > 0;
    return 1;
}

bool looksLikePnm(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    unsigned char m[3] = {};
    // Asking for white space or a comment after the digit keeps text that merely starts with "P"
    // and a digit from being taken for a picture. Kind 7 is not accepted.
    const bool yes = std::fread(m, 1, 3, f) == 3 && m[0] == 'P' && m[1] >= '1' && m[1] <= '6' &&
                     (m[2] == ' ' || m[2] == '\t' || m[2] == '\n' || m[2] == '\r' || m[2] == '#');
    std::fclose(f);
    return yes;
}

int readPnmFile(const char* path, int64_t maxPixels, ImageCodecRgba& rgba, int& width, int& height,
                int& channels, int& bytesPerSample)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return 0;
    int result = -1;
    const int magic0 = std::getc(f), kind = std::getc(f) - '0';
    // A lone "P" is taken for a file cut short. An empty file has no "P" either and falls to the
    // next test, which returns 0.
    if (magic0 == 'P' && std::feof(f)) {
        imageCodecNoteEndedEarly();
        std::fclose(f);
        return -1;
    }
    if (magic0 != 'P' || kind < 1 || kind > 6) {
        std::fclose(f);
        return 0;
    }
    // Kinds 1 to 3 are text and 4 to 6 binary, each as bitmap, grey and colour in turn.
    const bool bits = kind == 1 || kind == 4, text = kind <= 3;
    const int spp = kind == 3 || kind == 6 ? 3 : 1;
    const int64_t w = codecPnmNumber(f), h = codecPnmNumber(f);
    // Bitmaps have no maximum in their header. Asking for one would eat the first pixels, so 1 is
    // assumed.
    const int64_t maxval = bits ? 1 : codecPnmNumber(f);
    if (w > 0 && h > 0 && krUtil::productAtMost(maxPixels, w, h) && maxval >= 1 && maxval <= 65535) {
        // One white-space byte ends the header of the binary kinds.
        const int bytes = maxval > 255 ? 2 : 1;
        bool ok = codecAllocateRgba(rgba, w, h);
        // Filling with 255 sets the alpha of every pixel at once; the loop below writes just the
        // three colour bytes.
        if (ok)
            std::memset(rgba.data(), 255, rgba.size());
        for (int64_t y = 0; y < h && ok; ++y) {
            // Reset for each row, because rows of a binary bitmap start on a new byte and the
            // spare bits of the last one are dropped.
            int bitByte = 0, bitsLeft = 0;
            for (int64_t x = 0; x < w && ok; ++x) {
                unsigned char* o = rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
                for (int k = 0; k < spp && ok; ++k) {
                    int64_t v;
                    // The digits of a text bitmap may stand without space between them, so they
                    // are read one character at a time; codecPnmNumber would take "101" as one
                    // number.
                    if (text && bits) {
                        int c;
                        do
                            c = std::getc(f);
                        while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
                        v = c == '0' ? 0 : c == '1' ? 1 : -1;
                    } else if (text) {
                        v = codecPnmNumber(f);
                    } else if (bits) {
                        if (bitsLeft == 0) {
                            bitByte = std::getc(f);
                            bitsLeft = 8;
                        }
                        v = bitByte == EOF ? -1 : (bitByte >> --bitsLeft) & 1;
                    } else {
                        // Two-byte samples have their high byte first. The two reads are separate
                        // declarations, so hi is sure to be read before lo.
                        const int hi = std::getc(f), lo = bytes == 2 ? std::getc(f) : 0;
                        v = hi == EOF || lo == EOF ? -1 : bytes == 2 ? (hi << 8 | lo) : hi;
                    }
                    // An end of file and a bad digit both arrive as -1, and a sample above the
                    // maximum is refused too. Clearing ok ends all three loops.
                    ok = v >= 0 && v <= maxval;
                    if (ok) {
                        // Bitmaps: 1 is black.
                        const int64_t s = bits ? (v ? 0 : 255) : (v * 255 + maxval / 2) / maxval;
                        // Scaled to 0 to 255 with rounding: for a maximum of 15, a 7 gives (1785 +
                        // 7) / 15 = 119.
                        o[k] = static_cast<unsigned char>(s);
                    }
                }
                if (spp == 1)
                    o[1] = o[2] = o[0];
            }
        }
        if (ok) {
            width = int(w);
            height = int(h);
            channels = spp;
            bytesPerSample = bits ? 1 : bytes;
            result = 1;
        }
    }
    if (result < 0 && std::feof(f))
        imageCodecNoteEndedEarly();
    std::fclose(f);
    return result;
}

namespace {
// giflib reads through this, so that a read the file's end cuts short is
// known as such.
struct CodecGifInput {
    // Opened and closed by readGifFile; the struct only lends it to giflib.
    FILE* file = nullptr;
    bool cut = false;
};

int codecGifRead(GifFileType* gif, GifByteType* buffer, int n)
{
    auto* in = static_cast<CodecGifInput*>(gif->UserData);
    // A short count is handed back as it is, and giflib turns it into an error. The cut mark set
    // beside it lets readGifFile tell a truncated file from bad data.
    const size_t got = n > 0 ? std::fread(buffer, 1, size_t(n), in->file) : 0;
    if (n > 0 && got < size_t(n) && std::feof(in->file))
        in->cut = true;
    return int(got);
}
} // namespace

int readGifFile(const char* path, int64_t maxPixels, ImageCodecRgba& rgba, int& width, int& height,
                int& channels)
{
    // Its address is given to giflib for the life of the decoder, so it must outlast the
    // DGifCloseFile call at the end.
    CodecGifInput input;
    input.file = std::fopen(path, "rb");
    if (!input.file) {
        imageCodecNoteProblem("the file cannot be opened");
        return -1;
    }
    int error = 0;
    GifFileType* gif = DGifOpen(&input, codecGifRead, &error);
    if (!gif) {
        if (input.cut)
            imageCodecNoteEndedEarly();
        codecNoteDetail("the GIF picture is damaged", GifErrorString(error));
        std::fclose(input.file);
        return -1;
    }
    int result = -1;
    const int64_t sw = gif->SWidth, sh = gif->SHeight;
    int transparent = -1;
    bool done = false;
    if (sw > 0 && sh > 0 && krUtil::productAtMost(maxPixels, sw, sh) && codecAllocateRgba(rgba, sw, sh)) {
        // The canvas starts transparent; the first frame is drawn on it.
        std::memset(rgba.data(), 0, rgba.size());
        std::vector<GifPixelType> line;
        GifRecordType record;
        // Goes through the records until the first frame has been drawn; later frames are never
        // read. Leaving the loop without done set means failure, also when the file ends properly
        // but holds no frame.
        while (!done && DGifGetRecordType(gif, &record) == GIF_OK) {
            if (record == TERMINATE_RECORD_TYPE)
                break;
            if (record == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* ext = nullptr;
                if (DGifGetExtension(gif, &code, &ext) != GIF_OK)
                    break;
                // ext[0] is the block's length and the data follow it, so at least four bytes are
                // required before they are parsed. The index is -1 when the block declares no
                // transparency, and the last block before the frame counts.
                if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                    GraphicsControlBlock gcb;
                    if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
                        transparent = gcb.TransparentColor;
                }
                // The remaining sub-blocks must be read through, or the next record type would be
                // taken from the middle of the extension.
                while (ext && DGifGetExtensionNext(gif, &ext) == GIF_OK && ext) {
                }
                continue;
            }
            if (record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK)
                break;
            const GifImageDesc& d = gif->Image;
            // The frame's own palette goes before the one shared by the file; with neither, the
            // indices have no meaning and the read fails.
            const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            if (!map || d.Width <= 0 || d.Height <= 0)
                break;
            line.resize(size_t(d.Width));
            // Interlaced frames store rows in four passes.
            static const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
            const int passes = d.Interlace ? 4 : 1;
            bool ok = true;
            for (int pass = 0; pass < passes && ok; ++pass)
                for (int64_t y = d.Interlace ? starts[pass] : 0; y < d.Height && ok;
                     y += d.Interlace ? steps[pass] : 1) {
                    // Read even for rows that lie off the canvas, since the compressed data must
                    // be consumed in order to reach the following rows.
                    ok = DGifGetLine(gif, line.data(), d.Width) == GIF_OK;
                    const int64_t cy = d.Top + y;
                    for (int64_t x = 0; ok && x < d.Width && cy >= 0 && cy < sh; ++x) {
                        const int64_t cx = d.Left + x;
                        const int index = line[size_t(x)];
                        // Pixels off the canvas, or with an index the palette lacks, are skipped,
                        // and what is below them stays transparent.
                        if (cx < 0 || cx >= sw || index >= map->ColorCount)
                            continue;
                        // The transparent index keeps its colour at alpha 0.
                        unsigned char* o = rgba.data() + (size_t(cy) * size_t(sw) + size_t(cx)) * 4;
                        o[0] = map->Colors[index].Red;
                        o[1] = map->Colors[index].Green;
                        o[2] = map->Colors[index].Blue;
                        o[3] = index == transparent ? 0 : 255;
                    }
                }
            done = ok;
        }
    }
    if (!done && input.cut)
        imageCodecNoteEndedEarly();
    // gif->Error is read here because the close below frees the object. Without an error code the
    // general text stands alone.
    if (!done)
        codecNoteDetail("the GIF picture is damaged", gif->Error ? GifErrorString(gif->Error) : nullptr);
    // giflib was given a read function and not a file, so it closes nothing itself; the stream is
    // closed separately afterwards.
    DGifCloseFile(gif, &error);
    std::fclose(input.file);
    if (done) {
        width = int(sw);
        height = int(sh);
        channels = transparent >= 0 ? 4 : 3;
        result = 1;
    }
    return result;
}

namespace {
// Runs a decoder on the opened file; 0 when it cannot be opened.
template <class Decode> int codecDecodeFile(const char* path, Decode decode)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return 0;
    // The jumps of libpng and libjpeg land inside the decoder, which then returns normally, so the
    // file is closed after a failure as well.
    const int r = decode(f);
    std::fclose(f);
    return r;
}
} // namespace

int readPngFile(const char* path, int64_t maxPixels, ImageCodecRgba& rgba, int& width, int& height,
                int& channels, int& bytesPerSample)
{
    CodecPngState state;
    const int r = codecDecodeFile(path, [&](FILE* f) {
        return codecPngDecode(f, maxPixels, rgba, width, height, channels, bytesPerSample, state);
    });
    if (r < 0 && state.damage[0]) {
        // A file cut short says so in the words every reader gives it,
        // not in libpng's "Read Error".
        std::printf("load image failed: %s: %s\n", path,
                    imageCodecEndedEarly() ? imageFileEndsEarlyText : state.damage);
        std::fflush(stdout);
    }
    // Has an effect only if no reason is kept yet. That is the case for pixel damage libpng merely
    // warned about, which sets the damage text without passing through codecPngError.
    if (r < 0)
        codecNoteDetail("the PNG picture is damaged", state.damage);
    return r;
}

int readJpegFile(const char* path, int64_t maxPixels, ImageCodecRgba& rgba, int& width, int& height,
                 int& channels)
{
    return codecDecodeFile(
        path, [&](FILE* f) { return codecJpegDecode(f, maxPixels, rgba, width, height, channels); });
}

// Goes by the extension alone, in any letter case, and does not touch the file, so it also works
// for one that is yet to be written.
ImageCodec imageCodecFromName(const char* path)
{
    static const char* const png[] = {"png", nullptr};
    static const char* const jpeg[] = {"jpg", "jpe", "jpeg", nullptr};
    static const char* const tiff[] = {"tif", "tiff", nullptr};
    if (codecHasExtension(path, png))
        return ImageCodec::Png;
    if (codecHasExtension(path, jpeg))
        return ImageCodec::Jpeg;
    if (codecHasExtension(path, tiff))
        return ImageCodec::Tiff;
    return ImageCodec::None;
}

bool writeImageWithCodec(ImageCodec codec, const char* path, int width, int height, int channels,
                         int bytesPerSample, const void* pixels, int xResolution, int yResolution)
{
    // The encoders rely on these ranges: the PNG one indexes a table by channel count, and all
    // compute their strides from positive sizes. Pixels are expected without gaps between rows,
    // 16-bit samples in host order.
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4 ||
        (bytesPerSample != 1 && bytesPerSample != 2) || !pixels)
        return false;
    const auto* p = static_cast<const unsigned char*>(pixels);
    // libtiff opens the path by itself, so this case must leave before the file is opened here.
    if (codec == ImageCodec::Tiff)
        return codecTiffWrite(path, width, height, channels, bytesPerSample, p, xResolution, yResolution);
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        krOS::noteWriteError(errno);
        return false;
    }
    bool ok = false;
    // Cleared so that a value found after the encoder has run stems from its writes and not from
    // an earlier call.
    errno = 0;
    if (codec == ImageCodec::Png)
        ok = codecPngWrite(f, width, height, channels, bytesPerSample, p, xResolution, yResolution);
    else if (codec == ImageCodec::Jpeg)
        ok = codecJpegWrite(f, width, height, channels, bytesPerSample, p, xResolution, yResolution);
    // The encoders' writes go through the stream: its error state tells a
    // failed write from a refusal of the encoder's own.
    const bool streamFailed = std::ferror(f) != 0;
    // Saved before fflush, which may set errno anew and hide the cause of the first failed write.
    const int streamError = errno;
    // The flush stands on the left so that it runs even when the encoder failed. Data that did not
    // reach the disk until now turns a success into a failure.
    ok = std::fflush(f) == 0 && ok;
    if (!ok && (streamFailed || std::ferror(f) != 0))
        krOS::noteWriteError(streamError ? streamError : errno);
    // Closing can still report a failed write, so a file counts as written only once this succeeds
    // too.
    if (std::fclose(f) != 0) {
        krOS::noteWriteError(errno);
        ok = false;
    }
    return ok;
}

bool readImageFileHeader(const char* path, ImageFileHeader& header)
{
    header = ImageFileHeader();
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    unsigned char magic[8] = {};
    const size_t n = std::fread(magic, 1, 8, f);
    bool ok = false;
    static const unsigned char pngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The kind is told from the first bytes and not from the name. The file is rewound before
    // libpng or libjpeg gets it, as both expect to see the signature themselves.
    if (n == 8 && std::memcmp(magic, pngMagic, 8) == 0) {
        std::rewind(f);
        header.kind = ImageFileHeader::Png;
        ok = codecPngHeader(f, header);
    } else if (n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        std::rewind(f);
        header.kind = ImageFileHeader::Jpeg;
        ok = codecJpegHeader(f, header);
    } else if (n >= 4 && ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M'))) {
        header.kind = ImageFileHeader::Tiff;
        // libtiff opens the path on its own, so this stream is closed first; the null pointer
        // keeps the common close below from doing it twice.
        std::fclose(f);
        f = nullptr;
        ok = codecTiffHeader(path, header);
    }
    if (f)
        std::fclose(f);
    // A failure part way through may have set the kind or the size already; the reset makes sure
    // the caller sees none of it.
    if (!ok)
        header = ImageFileHeader();
    return ok;
}

namespace {

// Reads the file at fixed offsets for the TIFF walk below.
class CodecTiffBytes {
public:
    explicit CodecTiffBytes(const char* path) : m_file(std::fopen(path, "rb"))
    {
        // The size is found once by going to the end. It stays 0 when the file did not open or its
        // length cannot be told.
        if (m_file && fseeko(m_file, 0, SEEK_END) == 0)
            m_size = uint64_t(std::max<off_t>(ftello(m_file), 0));
    }
    CodecTiffBytes(const CodecTiffBytes&) = delete;
    CodecTiffBytes& operator=(const CodecTiffBytes&) = delete;
    ~CodecTiffBytes()
    {
        if (m_file)
            std::fclose(m_file);
    }
    bool opened() const { return m_file != nullptr; }
    uint64_t size() const { return m_size; }
    // Whether n bytes at `at` lie inside the file.
    bool holds(uint64_t at, uint64_t n) const { return at <= m_size && n <= m_size - at; }
    // The range is tested before the seek. holds compares n with what is left after the offset, so
    // adding two huge numbers from the file cannot wrap round and appear to fit.
    bool read(uint64_t at, void* out, size_t n)
    {
        return holds(at, n) && fseeko(m_file, off_t(at), SEEK_SET) == 0 && std::fread(out, 1, n, m_file) == n;
    }
    void setBigEndian(bool big) { m_big = big; }
    uint64_t number(const unsigned char* p, int bytes) const
    {
        uint64_t v = 0;
        // Byte i of the result has the weight 8 * i bits; in big-endian files it is fetched from
        // the far end. The bytes 0 and 42 then give 42.
        for (int i = 0; i < bytes; ++i)
            v |= uint64_t(p[m_big ? bytes - 1 - i : i]) << (8 * i);
        return v;
    }

private:
    FILE* m_file;
    uint64_t m_size = 0;
    // Set once the byte-order mark has been looked at; numbers read before that would be taken as
    // little-endian.
    bool m_big = false;
};

// Bytes of one value of a TIFF field type; 0 for types not known.
int codecTiffTypeBytes(uint64_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    // Types 5 and 10 are fractions made of two 4-byte numbers, hence 8 bytes a value.
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;
    default: return 0;
    }
}

// The walk of one file: true as soon as something lies past the file's end.
struct CodecTiffWalk {
    // A reference, so the byte reader must outlive the walk. Its byte order must be set before the
    // walk starts.
    CodecTiffBytes& in;
    bool big;
    // Offsets of the directories already visited, shared by the main chain and all
    // sub-directories, so that a loop through either is noticed.
    std::vector<uint64_t> seen;

    // The values of an offset or count field, or nothing when the field's
    // type is not a whole number.
    bool values(uint64_t type, uint64_t count, const unsigned char* inlineBytes, uint64_t at,
                std::vector<uint64_t>& out)
    {
        const int bytes = codecTiffTypeBytes(type);
        // The count is capped at 2^24, which holds the buffer to 128 MiB at 8 bytes a value,
        // whatever the file claims.
        if (!(type == 3 || type == 4 || type == 16 || type == 13 || type == 18) || count > (uint64_t(1) << 24))
            return false;
        std::vector<unsigned char> raw(size_t(count) * size_t(bytes));
        // Values that fit the entry's own field, 4 bytes or 8 in a BigTIFF, are stored there and
        // not at an offset. Two 2-byte counts are inline in a classic file, three are not.
        if (raw.empty())
            out.clear();
        else if (uint64_t(raw.size()) <= uint64_t(big ? 8 : 4))
            std::memcpy(raw.data(), inlineBytes, raw.size());
        else if (!in.read(at, raw.data(), raw.size()))
            return false;
        out.resize(size_t(count));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = in.number(raw.data() + i * size_t(bytes), bytes);
        return true;
    }

    bool chainEndsEarly(uint64_t offset, int depth)
    {
        // An entry is tag, type, count and value: 2 + 2 + 4 + 4 = 12 bytes in a classic file and 2
        // + 2 + 8 + 8 = 20 in a BigTIFF.
        const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, offsetBytes = big ? 8 : 4;
        while (offset != 0) {
            // A loop, or more directories than any file has, is not a cut.
            if (std::find(seen.begin(), seen.end(), offset) != seen.end() || seen.size() > 4096 || depth > 8)
                return false;
            seen.push_back(offset);
            unsigned char head[8];
            if (!in.read(offset, head, size_t(countBytes)))
                return true;
            const uint64_t entries = in.number(head, countBytes);
            // Such a count can occur only with the 8-byte field and points to nonsense rather than
            // to a missing end, so the answer is no.
            if (entries > 65535)
                return false;
            // Takes in the offset of the next directory, which follows the last entry, so a cut in
            // any part of the directory shows in one read.
            std::vector<unsigned char> table(size_t(entries) * size_t(entryBytes) + size_t(offsetBytes));
            if (!in.read(offset + uint64_t(countBytes), table.data(), table.size()))
                return true;
            std::vector<uint64_t> stripOffsets, stripCounts, tileOffsets, tileCounts, subDirectories;
            for (uint64_t e = 0; e < entries; ++e) {
                const unsigned char* p = table.data() + size_t(e) * size_t(entryBytes);
                const uint64_t tag = in.number(p, 2), type = in.number(p + 2, 2);
                const uint64_t count = in.number(p + 4, big ? 8 : 4);
                const unsigned char* value = p + (big ? 12 : 8);
                const uint64_t at = in.number(value, offsetBytes);
                const int bytes = codecTiffTypeBytes(type);
                // Entries of unknown type are passed over, and so are counts whose byte size would
                // overflow, since neither says where the data should end.
                if (bytes == 0 || count > UINT64_MAX / uint64_t(bytes))
                    continue;
                const uint64_t total = count * uint64_t(bytes);
                // Holds for every tag, not just those listed below: values too long for the entry
                // must lie wholly inside the file.
                if (total > uint64_t(offsetBytes) && !in.holds(at, total))
                    return true;
                std::vector<uint64_t>* list = tag == 273   ? &stripOffsets
                                              : tag == 279 ? &stripCounts
                                              : tag == 324 ? &tileOffsets
                                              : tag == 325 ? &tileCounts
                                              : tag == 330 ? &subDirectories
                                                           : nullptr;
                // If the values cannot be read the list stays empty, and the checks that use it
                // find nothing to compare.
                if (list)
                    values(type, count, value, at, *list);
            }
            // Strips and tiles: each where its offset says, as long as its count says.
            for (int pair = 0; pair < 2; ++pair) {
                const std::vector<uint64_t>& at = pair ? tileOffsets : stripOffsets;
                const std::vector<uint64_t>& n = pair ? tileCounts : stripCounts;
                // Goes as far as the shorter of the two lists. A count of 0 marks a piece with no
                // data stored, whose offset means nothing.
                for (size_t i = 0; i < at.size() && i < n.size(); ++i)
                    if (n[i] > 0 && !in.holds(at[i], n[i]))
                        return true;
            }
            // Sub-directories form chains of their own. The depth is passed on so that nesting is
            // bounded along with the number of directories.
            for (uint64_t sub : subDirectories)
                if (chainEndsEarly(sub, depth + 1))
                    return true;
            offset = in.number(table.data() + size_t(entries) * size_t(entryBytes), offsetBytes);
        }
        return false;
    }
};

} // namespace

bool tiffFileEndsEarly(const char* path)
{
    CodecTiffBytes in(path);
    // A file that is missing or empty is not reported as cut.
    if (!in.opened() || in.size() == 0)
        return false;
    unsigned char head[16] = {};
    const size_t have = size_t(std::min<uint64_t>(in.size(), sizeof head));
    if (!in.read(0, head, have))
        return false;
    static const unsigned char magics[4][4] = {{'I', 'I', 42, 0}, {'M', 'M', 0, 42}, {'I', 'I', 43, 0}, {'M', 'M', 0, 43}};
    int kind = -1;
    // Just the bytes present are compared, so a file of fewer than four bytes that starts like a
    // TIFF still matches, and the length test below then reports it as cut.
    for (int k = 0; k < 4 && kind < 0; ++k)
        if (std::memcmp(head, magics[k], std::min<size_t>(have, 4)) == 0)
            kind = k;
    if (kind < 0)
        return false;
    const bool big = kind >= 2;
    in.setBigEndian(head[0] == 'M');
    if (have < (big ? 16u : 8u))
        return true;
    // 42 marks a classic file, with the first directory's offset at byte 4. 43 marks a BigTIFF,
    // where bytes 4 to 7 describe the offset size and the offset itself is at byte 8.
    const uint64_t first = big ? in.number(head + 8, 8) : in.number(head + 4, 4);
    CodecTiffWalk walk{in, big, {}};
    return walk.chainEndsEarly(first, 0);
}

bool tiffFirstDirectorySize(const char* path, uint64_t& width, uint64_t& height)
{
    CodecTiffBytes in(path);
    unsigned char head[16] = {};
    if (!in.opened() || !in.read(0, head, 8))
        return false;
    const bool little = head[0] == 'I' && head[1] == 'I', bigEndian = head[0] == 'M' && head[1] == 'M';
    if (!little && !bigEndian)
        return false;
    in.setBigEndian(bigEndian);
    const uint64_t magic = in.number(head + 2, 2);
    const bool big = magic == 43;
    // Eight bytes are enough for a classic header; the full 16 are read only once the magic number
    // says BigTIFF.
    if (magic != 42 && (!big || !in.read(0, head, 16)))
        return false;
    const uint64_t at = big ? in.number(head + 8, 8) : in.number(head + 4, 4);
    const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
    unsigned char count[8];
    if (!in.read(at, count, size_t(countBytes)))
        return false;
    const uint64_t entries = std::min<uint64_t>(in.number(count, countBytes), 65535);
    bool haveWidth = false, haveHeight = false;
    unsigned char e[20];
    for (uint64_t i = 0; i < entries && !(haveWidth && haveHeight); ++i) {
        // Entries are read one at a time and the loop ends when both sizes are known, so a cut
        // later in the file does not matter here.
        if (!in.read(at + uint64_t(countBytes) + i * uint64_t(entryBytes), e, size_t(entryBytes)))
            return false;
        const uint64_t tag = in.number(e, 2), type = in.number(e + 2, 2);
        // Only whole-number types with a count of 1 are taken, because their value is sure to be
        // inside the entry. It begins at the field's first byte in either byte order, so a 2-byte
        // value is read from there with its own length.
        const int bytes = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
        if ((tag != 256 && tag != 257) || bytes == 0 || in.number(e + 4, big ? 8 : 4) != 1)
            continue;
        (tag == 256 ? width : height) = in.number(e + (big ? 12 : 8), bytes);
        (tag == 256 ? haveWidth : haveHeight) = true;
    }
    // Each output is written as soon as its tag is found, so after a false result one of them may
    // already have changed.
    return haveWidth && haveHeight;
}

void imageCodecNoteProblem(const char* text)
{
    std::string& kept = codecProblemText();
    // The first reason stays. The codec's own message is noted before the more general ones of the
    // functions around it, which then have no effect.
    if (kept.empty() && text)
        kept = text;
}

void imageCodecClearProblem()
{
    // Text and mark are cleared together. Without this before a new read, an old reason would keep
    // the new one from being stored and an old cut would be taken for a new one.
    codecProblemText().clear();
    codecEndedEarly() = false;
}

void imageCodecNoteEndedEarly()
{
    codecEndedEarly() = true;
}

bool imageCodecEndedEarly()
{
    return codecEndedEarly();
}

const char* imageCodecProblem()
{
    // Never null: an empty string means no reason was noted. The caller copies the text if it must
    // outlive the next clear or note on this thread.
    return codecProblemText().c_str();
}

} // namespace krImage
