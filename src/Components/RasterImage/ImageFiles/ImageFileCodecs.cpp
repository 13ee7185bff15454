#include "RasterImage/ImageFiles/ImageFileCodecs.h"

#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "RasterImage/ImageFile.h"

namespace krImage {

namespace {

// Dots per inch from a density in another unit, rounded; 0 for what has
// no sensible value.
int32_t codecDpi(double value, double perInch)
{
    const double v = std::trunc(value * perInch + 0.5);
    if (!(v >= 0.0 && v <= 2147483647.0))
        return 0;
    return static_cast<int32_t>(v);
}

bool codecLittleEndianHost()
{
    const uint16_t one = 1;
    unsigned char b;
    std::memcpy(&b, &one, 1);
    return b == 1;
}

// ---- PNG -------------------------------------------------------------------

void codecPngError(png_structp png, png_const_charp)
{
    std::longjmp(png_jmpbuf(png), 1);
}

void codecPngWarning(png_structp, png_const_charp) {}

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
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    h.width = png_get_image_width(png, info);
    h.height = png_get_image_height(png, info);
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER) {
        h.xResolution = codecDpi(double(rx), 2.54 / 100.0);
        h.yResolution = codecDpi(double(ry), 2.54 / 100.0);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool codecPngWrite(FILE* f, int width, int height, int channels, int bytes, const unsigned char* pixels, int xdpi,
                   int ydpi)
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
    static const int colourTypes[4] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                       PNG_COLOR_TYPE_RGB_ALPHA};
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bytes * 8, colourTypes[channels - 1],
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (xdpi > 0 && ydpi > 0)
        png_set_pHYs(png, info, png_uint_32(std::lround(xdpi * 100.0 / 2.54)),
                     png_uint_32(std::lround(ydpi * 100.0 / 2.54)), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    if (bytes == 2 && codecLittleEndianHost())
        png_set_swap(png);
    const size_t stride = size_t(width) * size_t(channels) * size_t(bytes);
    for (int y = height - 1; y >= 0; --y)
        png_write_row(png, pixels + size_t(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- JPEG ------------------------------------------------------------------

struct CodecJpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void codecJpegExit(j_common_ptr c)
{
    std::longjmp(reinterpret_cast<CodecJpegError*>(c->err)->jump, 1);
}

void codecJpegMessage(j_common_ptr) {}

bool codecJpegHeader(FILE* f, ImageFileHeader& h)
{
    jpeg_decompress_struct d;
    CodecJpegError err;
    d.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = codecJpegExit;
    err.mgr.output_message = codecJpegMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    h.width = d.image_width;
    h.height = d.image_height;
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

bool codecJpegWrite(FILE* f, int width, int height, int channels, int bytes, const unsigned char* pixels, int xdpi,
                    int ydpi)
{
    jpeg_compress_struct c;
    CodecJpegError err;
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = codecJpegExit;
    err.mgr.output_message = codecJpegMessage;
    const int outChannels = channels >= 3 ? 3 : 1;
    std::vector<unsigned char> row(size_t(width) * size_t(outChannels));
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = outChannels;
    c.in_color_space = outChannels == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 99, TRUE);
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
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < outChannels; ++k) {
                const size_t s = (size_t(x) * size_t(channels) + size_t(k)) * size_t(bytes);
                // Sixteen-bit samples keep their high byte.
                row[size_t(x) * size_t(outChannels) + size_t(k)] =
                    bytes == 1 ? src[s] : src[s + (bigEndianSamples ? 0 : 1)];
            }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

// ---- TIFF ------------------------------------------------------------------

void codecTiffQuiet(const char*, const char*, va_list) {}

void codecTiffSilence()
{
    TIFFSetErrorHandler(codecTiffQuiet);
    TIFFSetWarningHandler(codecTiffQuiet);
}

int32_t codecTiffDpi(TIFF* t, ttag_t tag, uint16_t unit)
{
    float v = 0.0f;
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
        TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
        h.xResolution = codecTiffDpi(t, TIFFTAG_XRESOLUTION, unit);
        h.yResolution = codecTiffDpi(t, TIFFTAG_YRESOLUTION, unit);
        uint16_t count = 0;
        uint16_t* kinds = nullptr;
        if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &kinds) && kinds)
            for (uint16_t i = 0; i < count; ++i)
                if (kinds[i] == EXTRASAMPLE_ASSOCALPHA)
                    h.premultiplied = true;
    }
    TIFFClose(t);
    return ok;
}

bool codecTiffWrite(const char* path, int width, int height, int channels, int bytes, const unsigned char* pixels,
                    int xdpi, int ydpi)
{
    codecTiffSilence();
    TIFF* t = TIFFOpen(path, "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bytes * 8));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (channels == 2 || channels == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    if (xdpi > 0 && ydpi > 0) {
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(xdpi));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(ydpi));
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    const size_t stride = size_t(width) * size_t(channels) * size_t(bytes);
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
        unsigned char s[4];
        for (int k = 0; k < channels; ++k) {
            const unsigned char* p = in + (size_t(x) * size_t(channels) + size_t(k)) * size_t(bytes);
            s[k] = bytes == 1 ? p[0] : p[little ? 1 : 0];  // high byte of a host-order sample
        }
        unsigned char* o = out + size_t(x) * 4;
        if (channels == 2) {
            o[0] = o[1] = o[2] = s[0];
            o[3] = s[1];
        } else {
            std::memcpy(o, s, 4);
        }
    }
}

// One header number of a Netpbm file, after white space and comments; -1
// when there is none or it is out of range.
int64_t codecPnmNumber(FILE* f)
{
    int c = std::getc(f);
    for (;;) {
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
        if (v > INT32_MAX)
            return -1;
        c = std::getc(f);
    }
    return v;
}

bool codecHasExtension(const char* path, const char* const* exts)
{
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (!dot || (slash && slash > dot))
        return false;
    for (; *exts; ++exts)
        if (strcasecmp(dot + 1, *exts) == 0)
            return true;
    return false;
}

}  // namespace

int readTiffStraightAlpha(const char* path, int64_t maxPixels, std::vector<unsigned char>& rgba, int& width,
                          int& height, int& channels, int& bytesPerSample)
{
    codecTiffSilence();
    TIFF* t = TIFFOpen(path, "r");
    if (!t)
        return 0;
    int result = 0;
    uint32_t w = 0, h = 0;
    uint16_t spp = 0, bits = 0, planar = PLANARCONFIG_CONTIG, photometric = 0, count = 0, orientation = 0;
    uint16_t* kinds = nullptr;
    if (TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) && TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h) &&
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp) &&
        TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits) &&
        TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar) &&
        TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) &&
        TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation) &&
        TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count == 1 && kinds &&
        kinds[0] == EXTRASAMPLE_UNASSALPHA && (bits == 8 || bits == 16) && planar == PLANARCONFIG_CONTIG &&
        !TIFFIsTiled(t) && orientation == ORIENTATION_TOPLEFT &&
        ((spp == 2 && photometric == PHOTOMETRIC_MINISBLACK) || (spp == 4 && photometric == PHOTOMETRIC_RGB))) {
        result = -1;
        const int bytes = bits / 8;
        const tmsize_t lineSize = TIFFScanlineSize(t);
        if (w > 0 && h > 0 && int64_t(w) * int64_t(h) <= maxPixels &&
            lineSize >= tmsize_t(w) * spp * bytes) {
            std::vector<unsigned char> line(static_cast<size_t>(lineSize));
            rgba.assign(size_t(w) * size_t(h) * 4, 0);
            bool ok = true;
            for (uint32_t y = 0; y < h && ok; ++y) {
                ok = TIFFReadScanline(t, line.data(), y, 0) == 1;
                if (ok)
                    codecTiffRow(line.data(), rgba.data() + size_t(y) * size_t(w) * 4, int(w), spp, bytes);
            }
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

bool looksLikePnm(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    unsigned char m[3] = {};
    const bool yes = std::fread(m, 1, 3, f) == 3 && m[0] == 'P' && m[1] >= '1' && m[1] <= '6' &&
                     (m[2] == ' ' || m[2] == '\t' || m[2] == '\n' || m[2] == '\r' || m[2] == '#');
    std::fclose(f);
    return yes;
}

int readPnmFile(const char* path, int64_t maxPixels, std::vector<unsigned char>& rgba, int& width, int& height,
                int& channels, int& bytesPerSample)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return 0;
    int result = -1;
    const int magic0 = std::getc(f), kind = std::getc(f) - '0';
    if (magic0 != 'P' || kind < 1 || kind > 6) {
        std::fclose(f);
        return 0;
    }
    const bool bits = kind == 1 || kind == 4, text = kind <= 3;
    const int spp = kind == 3 || kind == 6 ? 3 : 1;
    const int64_t w = codecPnmNumber(f), h = codecPnmNumber(f);
    const int64_t maxval = bits ? 1 : codecPnmNumber(f);
    if (w > 0 && h > 0 && w * h <= maxPixels && maxval >= 1 && maxval <= 65535) {
        // One white-space byte ends the header of the binary kinds.
        rgba.assign(size_t(w) * size_t(h) * 4, 255);
        const int bytes = maxval > 255 ? 2 : 1;
        bool ok = true;
        for (int64_t y = 0; y < h && ok; ++y) {
            int bitByte = 0, bitsLeft = 0;
            for (int64_t x = 0; x < w && ok; ++x) {
                unsigned char* o = rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
                for (int k = 0; k < spp && ok; ++k) {
                    int64_t v;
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
                        const int hi = std::getc(f), lo = bytes == 2 ? std::getc(f) : 0;
                        v = hi == EOF || lo == EOF ? -1 : bytes == 2 ? (hi << 8 | lo) : hi;
                    }
                    ok = v >= 0 && v <= maxval;
                    if (ok) {
                        // Bitmaps: 1 is black.
                        const int64_t s = bits ? (v ? 0 : 255) : (v * 255 + maxval / 2) / maxval;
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
    std::fclose(f);
    return result;
}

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
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4 || (bytesPerSample != 1 && bytesPerSample != 2) ||
        !pixels)
        return false;
    const auto* p = static_cast<const unsigned char*>(pixels);
    if (codec == ImageCodec::Tiff)
        return codecTiffWrite(path, width, height, channels, bytesPerSample, p, xResolution, yResolution);
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    bool ok = false;
    if (codec == ImageCodec::Png)
        ok = codecPngWrite(f, width, height, channels, bytesPerSample, p, xResolution, yResolution);
    else if (codec == ImageCodec::Jpeg)
        ok = codecJpegWrite(f, width, height, channels, bytesPerSample, p, xResolution, yResolution);
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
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
        std::fclose(f);
        f = nullptr;
        ok = codecTiffHeader(path, header);
    }
    if (f)
        std::fclose(f);
    if (!ok)
        header = ImageFileHeader();
    return ok;
}

}  // namespace krImage
