// loadImage and saveImage of a 4000 x 3000 picture as PNG and JPEG, beside
// libpng and libjpeg-turbo used directly as their own users would: the
// whole picture decoded to RGBA (libpng's expand and filler, libjpeg-turbo's
// RGBA output space) into a buffer allocated once, or encoded from one with
// the same settings as saveImage (default PNG compression, JPEG quality 99).
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Base/OS/Filename.h"
#include "Base/Utility/String.h"
#include "RasterImage/Image.h"
#include "RasterImage/ImageFile.h"

namespace {

// Each benchmark pairs a krImage call with a hand-written libpng or libjpeg-turbo loop over the
// same picture, built once in memory by benchPixels and shared through benchDir, a temporary
// directory. Load benchmarks obtain their file from BenchDir::input, which writes it on the first
// request, so both sides of a pair decode identical bytes. Save benchmarks overwrite one output
// file in every pass. Library errors reach the peer loops by longjmp, which marks the benchmark as
// failed and leaves its loop.
constexpr int kBenchW = 4000, kBenchH = 3000;

krOS::Filename benchName(const std::string& p)
{
    return krOS::Filename(krString::IString(p.c_str(), krString::UTF8Encoding));
}

// A photograph-like picture: smooth gradients with a little noise.
const std::vector<unsigned char>& benchPixels()
{
    // Built on the first call and kept for the whole run. The fixed seed gives the same pixels,
    // and so the same compression work, in each run.
    static const std::vector<unsigned char> px = [] {
        std::vector<unsigned char> v(size_t(kBenchW) * kBenchH * 4);
        std::mt19937 rng(3);
        for (int y = 0; y < kBenchH; ++y)
            for (int x = 0; x < kBenchW; ++x) {
                unsigned char* p = &v[(size_t(y) * kBenchW + x) * 4];
                // Noise runs from -4 to 4, hence the clamps: at x = 3999 red is 254 before noise,
                // and 254 + 4 would wrap to 2 in a byte instead of stopping at 255.
                const int n = int(rng() % 9) - 4;
                p[0] = static_cast<unsigned char>(std::clamp(x * 255 / kBenchW + n, 0, 255));
                p[1] = static_cast<unsigned char>(std::clamp(y * 255 / kBenchH + n, 0, 255));
                p[2] = static_cast<unsigned char>(std::clamp((x + y) * 255 / (kBenchW + kBenchH) - n, 0, 255));
                p[3] = 255;
            }
        return v;
    }();
    return px;
}

class BenchDir {
public:
    BenchDir()
    {
        std::string d = "/tmp/krimagebenchXXXXXX";
        m_path = ::mkdtemp(d.data()) ? d : "/tmp";
    }
    ~BenchDir()
    {
        // rmdir only takes an empty directory, so a benchmark that writes a new file name must add
        // it here. Removing a name that was not written does nothing.
        for (const char* f : {"/in.png", "/in.jpg", "/out.png", "/out.jpg", "/peer.png", "/peer.jpg"})
            std::remove((m_path + f).c_str());
        ::rmdir(m_path.c_str());
    }
    std::string file(const char* name) const { return m_path + "/" + name; }
    // The picture saved once, as the input of the load benchmarks.
    std::string input(const char* ext)
    {
        // The extension selects the format saveImage writes. Callers ask for the file ahead of
        // their timed loop, so this encoding is not measured.
        const std::string p = file((std::string("in.") + ext).c_str());
        if (access(p.c_str(), R_OK) != 0)
            krImage::saveImage(benchName(p), kBenchW, kBenchH, 4, 8, benchPixels().data());
        return p;
    }

private:
    std::string m_path;
};

BenchDir& benchDir()
{
    // Constructed on first use and destroyed at normal program exit, which is when the files go.
    static BenchDir d;
    return d;
}

void BM_LoadImage_kr(benchmark::State& state, const char* ext)
{
    const std::string path = benchDir().input(ext);
    const krOS::Filename name = benchName(path);
    for (auto _ : state) {
        // A fresh image in each pass puts its pixel allocation into the measured time, unlike the
        // peers' reused buffer.
        krImage::TypedImage<krImage::Byte4> image;
        if (!krImage::loadImage(name, image, false))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.pixels());
    }
}

void BM_SaveImage_kr(benchmark::State& state, const char* ext)
{
    const std::string path = benchDir().file((std::string("out.") + ext).c_str());
    const krOS::Filename name = benchName(path);
    for (auto _ : state)
        if (!krImage::saveImage(name, kBenchW, kBenchH, 4, 8, benchPixels().data()))
            state.SkipWithError("save failed");
}

// libpng requires that an error handler does not return, so this jumps to the setjmp of the
// current pass.
void benchPngError(png_structp png, png_const_charp)
{
    std::longjmp(png_jmpbuf(png), 1);
}

void BM_Load_libpng(benchmark::State& state)
{
    const std::string path = benchDir().input("png");
    std::vector<unsigned char> buffer(size_t(kBenchW) * kBenchH * 4);
    std::vector<png_bytep> rows(kBenchH);
    // libpng fills the picture through row pointers; with a stride of 4000 * 4 = 16000 bytes, row
    // 1 starts at byte 16000. The pointers stay valid because the buffer is never resized.
    for (int y = 0; y < kBenchH; ++y)
        rows[size_t(y)] = buffer.data() + size_t(y) * kBenchW * 4;
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, benchPngError, nullptr);
        png_infop info = png_create_info_struct(png);
        // Armed again in each pass because the jump buffer belongs to the png struct just created.
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
            break;
        }
        png_init_io(png, f);
        png_read_info(png, info);
        // These conversions must be requested between png_read_info and png_read_update_info. They
        // bring other PNG kinds to four bytes a pixel, the size the row pointers assume; the
        // filler applies only to pixels without alpha.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void BM_Save_libpng(benchmark::State& state)
{
    const std::string path = benchDir().file("peer.png");
    const unsigned char* px = benchPixels().data();
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, benchPngError, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
            break;
        }
        png_init_io(png, f);
        png_set_IHDR(png, info, kBenchW, kBenchH, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Rows go out last first, the order in which the image writers store a buffer, so both
        // sides compress the same sequence of rows.
        for (int y = kBenchH - 1; y >= 0; --y)
            png_write_row(png, px + size_t(y) * kBenchW * 4);
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }
}

struct BenchJpegError {
    // Must stay the first member: benchJpegExit casts the library's pointer to mgr back to the
    // whole struct.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which would end the process; like that one, it must not
// return.
void benchJpegExit(j_common_ptr c)
{
    std::longjmp(reinterpret_cast<BenchJpegError*>(c->err)->jump, 1);
}

void BM_Load_libjpeg(benchmark::State& state)
{
    const std::string path = benchDir().input("jpg");
    std::vector<unsigned char> buffer(size_t(kBenchW) * kBenchH * 4);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct d;
        BenchJpegError err;
        // jpeg_std_error fills in all the handlers, so error_exit is replaced after it. Both this
        // and the setjmp precede jpeg_create_decompress, which can itself report an error.
        d.err = jpeg_std_error(&err.mgr);
        err.mgr.error_exit = benchJpegExit;
        if (setjmp(err.jump)) {
            state.SkipWithError("libjpeg failed");
            break;
        }
        jpeg_create_decompress(&d);
        jpeg_stdio_src(&d, f);
        jpeg_read_header(&d, TRUE);
        // jpeg_read_header sets a default output space, so the choice has to come after it and
        // before jpeg_start_decompress. JPEG has no alpha; libjpeg-turbo writes 255 there.
        d.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            // jpeg_read_scanlines advances output_scanline, which both places the next row and
            // ends the loop.
            JSAMPROW row = buffer.data() + size_t(d.output_scanline) * kBenchW * 4;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        std::fclose(f);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void BM_Save_libjpeg(benchmark::State& state)
{
    const std::string path = benchDir().file("peer.jpg");
    const unsigned char* px = benchPixels().data();
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        jpeg_compress_struct c;
        BenchJpegError err;
        c.err = jpeg_std_error(&err.mgr);
        err.mgr.error_exit = benchJpegExit;
        if (setjmp(err.jump)) {
            state.SkipWithError("libjpeg failed");
            break;
        }
        jpeg_create_compress(&c);
        jpeg_stdio_dest(&c, f);
        c.image_width = kBenchW;
        c.image_height = kBenchH;
        c.input_components = 4;
        // jpeg_set_defaults derives the file's colour space from this, so it is set first. The
        // fourth byte of each pixel is skipped in encoding.
        c.in_color_space = JCS_EXT_RGBA;
        jpeg_set_defaults(&c);
        // Comes after jpeg_set_defaults, which would put the quality back to its default.
        jpeg_set_quality(&c, 99, TRUE);
        jpeg_start_compress(&c, TRUE);
        for (int y = kBenchH - 1; y >= 0; --y) {
            // JSAMPROW is not const, but the compressor only reads the row.
            JSAMPROW row = const_cast<unsigned char*>(px) + size_t(y) * kBenchW * 4;
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::fclose(f);
    }
}

}  // namespace

// Each krImage benchmark is registered just before its peer so that their results print together.
// Real time is used so that waiting on files and work on other threads would count, which the main
// thread's CPU time leaves out.
BENCHMARK_CAPTURE(BM_LoadImage_kr, png, "png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load_libpng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadImage_kr, jpg, "jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load_libjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveImage_kr, png, "png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save_libpng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveImage_kr, jpg, "jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save_libjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
