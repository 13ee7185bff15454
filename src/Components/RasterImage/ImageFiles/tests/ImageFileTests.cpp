#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include <tiffio.h>

#include "Base/OS/Filename.h"
#include "Base/Utility/String.h"
#include "RasterImage/Image.h"
#include "RasterImage/ImageFile.h"

using namespace krImage;

namespace {

std::string imageFileDataDir()
{
    const char* d = std::getenv("KR_TEST_DATA_DIR");
    return std::string(d ? d : ".") + "/data/";
}

krOS::Filename imageFileName(const std::string& path)
{
    return krOS::Filename(krString::IString(path.c_str(), krString::UTF8Encoding));
}

std::string imageFileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class ImageFileDir {
public:
    ImageFileDir()
    {
        std::string p = "/tmp/krimagefileXXXXXX";
        if (::mkdtemp(p.data()))
            m_path = p;
    }
    ~ImageFileDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The image's rows, last first.
std::string imageFileRowsReversed(const std::string& rgba, int width)
{
    const size_t stride = size_t(width) * 4;
    std::string out;
    for (size_t y = rgba.size() / stride; y-- > 0;)
        out += rgba.substr(y * stride, stride);
    return out;
}

int imageFileMaxDiff(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return 256;
    int d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::abs(int((unsigned char)a[i]) - int((unsigned char)b[i])));
    return d;
}

std::string imageFilePixels(const TypedImage<Byte4>& image)
{
    return std::string(reinterpret_cast<const char*>(image.pixels()), size_t(image.area()) * 4);
}

} // namespace

// Every fixture loads as Pillow decodes it. Rows come in the file's order
// with flip false; with flip true the bottom row is row 0 whatever the
// file's origin.
TEST(ImageFile, FixturesLoadAsPillowDecodesThem)
{
    struct Case {
        const char* name;
        int width, channels, bpc, xdpi, ydpi;
        bool bottomUp; // the file stores its bottom row first
        int tolerance;
    } cases[] = {
        {"grey.png", 5, 1, 1, 254, 254, false, 0}, {"rgba.png", 7, 4, 1, 300, 300, false, 0},
        {"rgb.jpg", 16, 3, 1, 72, 72, false, 0},   {"grey.jpg", 9, 1, 1, 0, 0, false, 0},
        {"rgb.bmp", 6, 3, 1, 0, 0, true, 0},       {"rgba.tga", 5, 4, 1, 0, 0, true, 0},
        {"rgb.ppm", 4, 3, 1, 0, 0, false, 0},      {"grey.pgm", 3, 1, 1, 0, 0, false, 0},
        {"rgba.tif", 6, 4, 1, 254, 254, false, 0}, {"rgb.tif", 5, 3, 1, 300, 300, false, 0},
        {"pal.gif", 6, 3, 1, 0, 0, false, 0},      {"pal.bmp", 7, 3, 1, 0, 0, true, 0},
        {"mono.bmp", 9, 3, 1, 0, 0, true, 0},      {"rgba.bmp", 3, 3, 1, 0, 0, true, 0},
        {"clear.gif", 5, 4, 1, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = imageFileDataDir() + c.name;
        const std::string oracle = imageFileBytes(path + ".rgba");
        ASSERT_FALSE(oracle.empty());
        for (bool flip : {false, true}) {
            TypedImage<Byte4> image;
            SourceImgInfo info;
            info.width = -7;
            ASSERT_TRUE(loadImage(imageFileName(path), image, info, flip));
            EXPECT_EQ(image.xSize(), c.width);
            EXPECT_EQ(size_t(image.area()) * 4, oracle.size());
            EXPECT_EQ(info.width, -7); // the description's size is the caller's
            EXPECT_EQ(info.channels, c.channels);
            EXPECT_EQ(info.bitsPerChannel, c.bpc);
            EXPECT_EQ(info.xResolution, c.xdpi);
            EXPECT_EQ(info.yResolution, c.ydpi);
            EXPECT_FALSE(info.flag);
            const std::string expected = flip || c.bottomUp ? imageFileRowsReversed(oracle, c.width) : oracle;
            EXPECT_LE(imageFileMaxDiff(imageFilePixels(image), expected), c.tolerance) << "flip " << flip;
            if (c.channels == 1)
                for (int i = 0; i < image.area(); ++i) {
                    const Byte4 p = image.pixels()[i];
                    ASSERT_TRUE(p.r == p.g && p.g == p.b && p.a == 255);
                }
        }
    }
}

TEST(ImageFile, FailedLoadTouchesNothing)
{
    ImageFileDir dir;
    const std::string png = imageFileBytes(imageFileDataDir() + "rgba.png");
    // A PNG whose header claims 100000 x 100000 pixels.
    std::string huge = png;
    const unsigned char size[8] = {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0};
    std::memcpy(&huge[16], size, 8);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"missing.png", ""},
        {"garbage.png", "not an image at all"},
        {"truncated.png", png.substr(0, 40)},
        {"huge.png", huge},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        if (!c.bytes.empty())
            std::ofstream(path, std::ios::binary) << c.bytes;
        TypedImage<Byte4> image;
        image.resize(2, 1);
        image.at(0, 0) = Byte4{1, 2, 3, 4};
        SourceImgInfo info;
        info.channels = 9;
        info.xResolution = 11;
        EXPECT_FALSE(loadImage(imageFileName(path), image, info, true)) << c.name;
        EXPECT_EQ(image.xSize(), 2);
        EXPECT_EQ(image.at(0, 0).a, 4);
        EXPECT_EQ(info.channels, 9);
        EXPECT_EQ(info.xResolution, 11);
    }
}

// DevIL's cube-map and volume readers write through null or past their
// buffers on damaged surfaces; such surfaces are refused, plain ones load.
TEST(ImageFile, DirectDrawCubeMapsAndVolumesAreRefused)
{
    ImageFileDir dir;
    // The fuzz seed is a plain 5 x 4 surface after one byte that picks the
    // fuzz program's file extension.
    const std::string seed =
        imageFileBytes(imageFileDataDir() + "../../fuzz/corpus_image_file_loader/seed_dds").substr(1);
    ASSERT_GE(seed.size(), 128u);
    const struct {
        const char* name;
        uint32_t caps2;
        bool loads;
    } cases[] = {
        {"plain.dds", 0, true},
        {"cube.dds", 0x200 | 0xFC00, false},
        {"volume.dds", 0x200000, false},
    };
    for (const auto& c : cases) {
        std::string bytes = seed;
        for (int i = 0; i < 4; ++i)
            bytes[112 + i] = char((c.caps2 >> (8 * i)) & 0xFF);
        const std::string path = dir.file(c.name);
        std::ofstream(path, std::ios::binary) << bytes;
        TypedImage<Byte4> image;
        SourceImgInfo info;
        EXPECT_EQ(loadImage(imageFileName(path), image, info, false), c.loads) << c.name;
        if (c.loads)
            EXPECT_EQ(image.xSize(), 5) << c.name;
    }
}

TEST(ImageFile, PremultipliedAlphaIsFlagged)
{
    ImageFileDir dir;
    const std::string path = dir.file("assoc.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    unsigned char row[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    TIFFWriteScanline(t, row, 0, 0);
    TIFFClose(t);
    TypedImage<Byte4> image;
    SourceImgInfo info;
    ASSERT_TRUE(loadImage(imageFileName(path), image, info, false));
    EXPECT_TRUE(info.flag);
    ASSERT_TRUE(loadImage(imageFileName(imageFileDataDir() + "rgba.tif"), image, info, false));
    EXPECT_FALSE(info.flag);
}

// What is saved loads back (flip true: buffer row 0 is the bottom row), with
// its resolution where the format keeps one.
TEST(ImageFile, SavedFilesLoadBack)
{
    ImageFileDir dir;
    struct Case {
        const char* name;
        int channels, bpc;
        bool resolutionKept;
        int tolerance;
    } cases[] = {
        {"a.png", 4, 8, true, 0},  {"b.png", 1, 8, true, 0},  {"c.png", 2, 16, true, 0},
        {"d.png", 3, 32, true, 1}, {"e.tif", 4, 8, true, 0},  {"f.tiff", 3, 16, true, 0},
        {"g.jpg", 3, 8, true, 12}, {"h.bmp", 3, 8, false, 0}, {"i.tga", 4, 8, false, 0},
        {"j.ppm", 3, 8, false, 0}, {"k.TIF", 1, 64, true, 1},
    };
    const int w = 13, h = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t n = size_t(w) * h * size_t(c.channels);
        std::vector<unsigned char> bytes(n * size_t(c.bpc / 8));
        std::vector<uint8_t> expect8(n);
        for (size_t i = 0; i < n; ++i) {
            const int x = int((i / size_t(c.channels)) % w), y = int(i / size_t(c.channels * w));
            const uint8_t v = uint8_t(x * 8 + y * 9 + int(i % size_t(c.channels)) * 20);
            expect8[i] = v;
            if (c.bpc == 8)
                bytes[i] = v;
            else if (c.bpc == 16)
                reinterpret_cast<uint16_t*>(bytes.data())[i] = uint16_t(v * 257);
            else if (c.bpc == 32)
                reinterpret_cast<float*>(bytes.data())[i] = float(v) / 255.0f;
            else
                reinterpret_cast<double*>(bytes.data())[i] = double(v) / 255.0;
        }
        SourceImgInfo info;
        info.width = w;
        info.height = h;
        info.channels = c.channels;
        info.bitsPerChannel = c.bpc;
        info.xResolution = 300;
        info.yResolution = 150;
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(saveImage(imageFileName(path), info, bytes.data()));
        TypedImage<Byte4> image;
        SourceImgInfo back;
        ASSERT_TRUE(loadImage(imageFileName(path), image, back, true));
        ASSERT_EQ(image.xSize(), w);
        ASSERT_EQ(image.ySize(), h);
        int worst = 0;
        for (int i = 0; i < w * h; ++i) {
            const Byte4 p = image.pixels()[i];
            const uint8_t* e = &expect8[size_t(i) * size_t(c.channels)];
            int want[4];
            if (c.channels <= 2)
                want[0] = want[1] = want[2] = e[0];
            else
                want[0] = e[0], want[1] = e[1], want[2] = e[2];
            want[3] = c.channels == 2 ? e[1] : c.channels == 4 ? e[3] : 255;
            if (c.name[2] == 'j' && c.name[3] == 'p') // JPEG keeps no alpha
                want[3] = 255;
            const int got[4] = {p.r, p.g, p.b, p.a};
            for (int k = 0; k < 4; ++k)
                worst = std::max(worst, std::abs(got[k] - want[k]));
        }
        EXPECT_LE(worst, c.tolerance);
        if (c.resolutionKept) {
            EXPECT_EQ(back.xResolution, 300);
            EXPECT_EQ(back.yResolution, 150);
        }
    }
}

TEST(ImageFile, RefusedSavesSayWhyAndKeepTheOldFile)
{
    ImageFileDir dir;
    const unsigned char px[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string old = "the user's file";
    struct Case {
        const char* name;
        int channels, bpc;
        const char* printed;
    } cases[] = {
        {"a.unknownext", 4, 8, "save image failed: the extension of image is not supported.\n"},
        {"b.png", 5, 8, ""},
        {"c.png", 4, 12, ""},
        {"d.png", 0, 8, ""},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        std::ofstream(path, std::ios::binary) << old;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(saveImage(imageFileName(path), 2, 2, c.channels, c.bpc, px)) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        if (*c.printed)
            EXPECT_EQ(out, c.printed);
        EXPECT_EQ(imageFileBytes(path), old) << c.name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")),
                                std::filesystem::directory_iterator()),
                  &c - cases + 1)
            << "no temporary left behind";
    }
    TypedImage<float> floats;
    floats.resize(2, 2);
    EXPECT_FALSE(saveImage(imageFileName(dir.file("f.png")), &floats));
    EXPECT_FALSE(saveImage(imageFileName(dir.file("g.png")), static_cast<const Image*>(nullptr)));
    EXPECT_FALSE(std::filesystem::exists(dir.file("f.png")));
}

TEST(ImageFile, SaveReplacesAnExistingFile)
{
    ImageFileDir dir;
    const std::string path = dir.file("over.png");
    std::ofstream(path, std::ios::binary) << "old contents";
    TypedImage<unsigned char> grey;
    grey.resize(3, 2);
    for (int i = 0; i < 6; ++i)
        grey.pixels()[i] = static_cast<unsigned char>(i * 40);
    ASSERT_TRUE(saveImage(imageFileName(path), &grey));
    TypedImage<Byte4> back;
    SourceImgInfo info;
    ASSERT_TRUE(loadImage(imageFileName(path), back, info, true));
    EXPECT_EQ(info.channels, 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(back.pixels()[i].g, i * 40);
}

// Netpbm files of every kind, scaled by their maximum; damaged ones fail.
TEST(ImageFile, NetpbmKinds)
{
    ImageFileDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        int channels, bpc;
        std::vector<int> firstRow; // r, g, b of each pixel of the top row
    } cases[] = {
        {"a.pbm", "P1\n# two by one\n2 1\n1 0\n", true, 1, 1, {0, 0, 0, 255, 255, 255}},
        {"b.pbm", std::string("P4\n3 1\n") + char(0xA0), true, 1, 1, {0, 0, 0, 255, 255, 255, 0, 0, 0}},
        {"c.pgm", "P2 2 1 1000 1000 500\n", true, 1, 2, {255, 255, 255, 128, 128, 128}},
        {"d.ppm",
         std::string("P6 1 1 65535\n") + std::string("\xff\xff\x80\x00\x00\x00", 6),
         true,
         3,
         2,
         {255, 128, 0}},
        {"e.ppm", "P3 1 1 255 10 20 30", true, 3, 1, {10, 20, 30}},
        {"f.ppm", "P3 1 1 255 10 20 300", false, 0, 0, {}},
        {"g.pgm", std::string("P5 4 4 255\n") + "abc", false, 0, 0, {}},
        {"h.pgm", "P5 0 4 255\n", false, 0, 0, {}},
        {"i.pgm", "P5 99999 99999 255\n", false, 0, 0, {}},
        // Netpbm content under a name DevIL does not know.
        {"j.xyz", "P2 1 1 255 77", true, 1, 1, {77, 77, 77}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        TypedImage<Byte4> image;
        SourceImgInfo info;
        ASSERT_EQ(loadImage(imageFileName(path), image, info, false), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.bitsPerChannel, c.bpc);
        ASSERT_EQ(size_t(image.xSize()) * 3, c.firstRow.size());
        for (int x = 0; x < image.xSize(); ++x) {
            const Byte4 p = image.at(x, 0);
            EXPECT_EQ((std::vector<int>{p.r, p.g, p.b, p.a}),
                      (std::vector<int>{c.firstRow[size_t(x) * 3], c.firstRow[size_t(x) * 3 + 1],
                                        c.firstRow[size_t(x) * 3 + 2], 255}))
                << x;
        }
    }
}

namespace {
// A bitmap of 4 palette entries (black, red, green, blue) and coded rows.
std::string imageFileRleBmp(int width, int height, int bits, const std::string& data)
{
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const std::string palette = std::string("\0\0\0\0", 4) + std::string("\0\0\xff\0", 4) +
                                std::string("\0\xff\0\0", 4) + std::string("\xff\0\0\0", 4);
    std::string info = le32(40) + le32(uint32_t(width)) + le32(uint32_t(height)) + std::string{1, 0} +
                       std::string{char(bits), 0} + le32(bits == 8 ? 1 : 2) + le32(uint32_t(data.size())) +
                       le32(0) + le32(0) + le32(4) + le32(0);
    const uint32_t offset = 14 + 40 + uint32_t(palette.size());
    return std::string("BM") + le32(offset + uint32_t(data.size())) + le32(0) + le32(offset) + info +
           palette + data;
}
} // namespace

// Run-length coded bitmaps: runs, absolute runs, line ends, deltas; rows
// bottom first as the file stores them.
TEST(ImageFile, RunLengthBitmaps)
{
    ImageFileDir dir;
    const std::string rle8 = std::string("\x03\x01\x01\x02\x00\x00", 6) +
                             std::string("\x00\x02\x01\x00\x02\x03\x00\x00", 8) +
                             std::string("\x00\x04\x01\x02\x03\x00\x00\x01", 8);
    const std::string rle4 = std::string("\x03\x12\x00\x01", 4);
    const std::string K("\0\0\0\xff", 4), R("\xff\0\0\xff", 4), G("\0\xff\0\xff", 4), B("\0\0\xff\xff", 4);
    struct Case {
        const char* name;
        std::string bytes;
        std::string pixels;
    } cases[] = {
        {"rle8.bmp", imageFileRleBmp(4, 3, 8, rle8), R + R + R + G + K + B + B + K + R + G + B + K},
        {"rle4.bmp", imageFileRleBmp(2, 1, 4, rle4), R + G},
        {"cut.bmp", imageFileRleBmp(4, 3, 8, rle8.substr(0, 15)), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        TypedImage<Byte4> image;
        const bool ok = loadImage(imageFileName(path), image, false);
        ASSERT_EQ(ok, !c.pixels.empty());
        if (ok)
            EXPECT_EQ(imageFilePixels(image), c.pixels);
    }
}
