#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <tiffio.h>

#include "Base/OS/Filename.h"
#include "Base/OS/WriteProblem.h"
#include "Base/OS/tests/FileSizeLimit.h"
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

// Every fixture loads as Pillow decodes it. With flip false row 0 is the
// top row whatever order the file stores its rows in; with flip true it is
// the bottom row.
TEST(ImageFile, FixturesLoadAsPillowDecodesThem)
{
    struct Case {
        const char* name;
        int width, channels, bpc, xdpi, ydpi;
        int tolerance;
    } cases[] = {
        {"grey.png", 5, 1, 1, 254, 254, 0}, {"rgba.png", 7, 4, 1, 300, 300, 0},
        {"rgb.jpg", 16, 3, 1, 72, 72, 0},   {"grey.jpg", 9, 1, 1, 0, 0, 0},
        {"rgb.bmp", 6, 3, 1, 0, 0, 0},      {"topdown.bmp", 6, 3, 1, 0, 0, 0},
        {"rgba.tga", 5, 4, 1, 0, 0, 0},     {"topleft.tga", 5, 4, 1, 0, 0, 0},
        {"rgb.ppm", 4, 3, 1, 0, 0, 0},      {"grey.pgm", 3, 1, 1, 0, 0, 0},
        {"rgba.tif", 6, 4, 1, 254, 254, 0}, {"rgb.tif", 5, 3, 1, 300, 300, 0},
        {"tiled.tif", 20, 3, 1, 0, 0, 0},   {"tiled_rgba.tif", 18, 4, 1, 0, 0, 0},
        {"pal.gif", 6, 3, 1, 0, 0, 0},
        {"pal.bmp", 7, 3, 1, 0, 0, 0},      {"mono.bmp", 9, 3, 1, 0, 0, 0},
        {"rgba.bmp", 3, 3, 1, 0, 0, 0},     {"clear.gif", 5, 4, 1, 0, 0, 0},
        {"rgb.pcx", 6, 3, 1, 0, 0, 0},      {"rgb.sgi", 5, 3, 1, 0, 0, 0},
        {"rgba.dds", 4, 4, 1, 0, 0, 0},
        // CMYK comes as opaque RGB; both files read as Adobe's inverted CMYK.
        {"cmyk.jpg", 6, 4, 1, 0, 0, 0},     {"cmyk_plain.jpg", 6, 4, 1, 0, 0, 0},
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
            if (!loadImage(imageFileName(path), image, info, flip)) {
                ADD_FAILURE() << "not loaded";
                continue;
            }
            EXPECT_EQ(image.xSize(), c.width);
            EXPECT_EQ(size_t(image.area()) * 4, oracle.size());
            EXPECT_EQ(info.width, -7); // the description's size is the caller's
            EXPECT_EQ(info.channels, c.channels);
            EXPECT_EQ(info.bitsPerChannel, c.bpc);
            EXPECT_EQ(info.xResolution, c.xdpi);
            EXPECT_EQ(info.yResolution, c.ydpi);
            EXPECT_FALSE(info.flag);
            const std::string expected = flip ? imageFileRowsReversed(oracle, c.width) : oracle;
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

// Damaged image data fails the load, says which file, and leaves the image
// as it was: a stream whose checksum alone shows the damage, and one cut
// short inside its pixels.
TEST(ImageFile, DamagedPngDataFailsWithAMessage)
{
    ImageFileDir dir;
    const std::string png = imageFileBytes(imageFileDataDir() + "rgba.png");
    const std::string cut = dir.file("cut.png");
    std::ofstream(cut, std::ios::binary) << png.substr(0, png.size() - 30);
    for (const std::string& path : {imageFileDataDir() + "damaged_idat.png", cut}) {
        SCOPED_TRACE(path);
        TypedImage<Byte4> image;
        image.resize(2, 1);
        image.at(0, 0) = Byte4{1, 2, 3, 4};
        SourceImgInfo info;
        info.channels = 9;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(loadImage(imageFileName(path), image, info, false));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("load image failed: " + path + ": ", 0), 0u) << out;
        EXPECT_TRUE(!out.empty() && out.back() == '\n');
        // Cut short, in the words the open gives it and every format's
        // reader gives a cut file.
        if (path == cut)
            EXPECT_EQ(out, "load image failed: " + path + ": " + imageFileEndsEarlyText + "\n");
        else
            EXPECT_EQ(out.find(imageFileEndsEarlyText), std::string::npos) << out;
        EXPECT_EQ(image.xSize(), 2);
        EXPECT_EQ(image.at(0, 0).a, 4);
        EXPECT_EQ(info.channels, 9);
    }
}

// A refused file says why in words of its own format: what the format's
// reader found, not one text for every failure. A read that works leaves
// no reason behind.
TEST(ImageFile, EachRefusedFileSaysWhy)
{
    ImageFileDir dir;
    const std::string data = imageFileDataDir();
    const std::string tif = imageFileBytes(data + "rgb.tif"), jpg = imageFileBytes(data + "rgb.jpg");
    const std::string gif = imageFileBytes(data + "pal.gif"), bmp = imageFileBytes(data + "rgb.bmp");
    const std::string png = imageFileBytes(data + "rgba.png");
    std::string hugePng = png;
    const unsigned char size[8] = {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0};
    std::memcpy(&hugePng[16], size, 8);
    // A JPEG whose scan data is overwritten just after its header.
    std::string badJpg = jpg;
    const size_t scan = badJpg.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    for (size_t i = scan + 20; i < badJpg.size() - 2 && i < scan + 60; ++i)
        badJpg[i] = '\xFF';
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"cut.tif", tif.substr(0, tif.size() / 3), imageFileEndsEarlyText},
        // A whole directory of no fields.
        {"foreign.tif", std::string("II*\0\x08\0\0\0\0\0\0\0\0\0", 14), "the TIFF picture is damaged: "},
        {"pdf.tif", "%PDF-1.4 a document", "the file is not a TIFF picture: it does not begin as one"},
        {"pdf.png", "%PDF-1.4 a document", "the file is not a PNG picture: it does not begin as one"},
        {"cut.gif", gif.substr(0, gif.size() / 2), imageFileEndsEarlyText},
        {"foreign.gif", "GIF89a" + std::string(7, '\0') + "\x21\xF9\x04\x01\0\0\0\0\x2C\0\0\0\0\0\0\0\0\0\x3B",
         "the GIF picture is damaged"},
        {"cut.bmp", bmp.substr(0, bmp.size() / 2), imageFileEndsEarlyText},
        {"foreign.bmp", "%PDF-1.4 not a bitmap at all, but long enough for a header of one......", 
         "the file is not a Windows bitmap"},
        {"bad.jpg", badJpg, "the JPEG picture is damaged: "},
        {"cut.jpg", jpg.substr(0, 40), imageFileEndsEarlyText},
        // Cut inside its scan data: libjpeg itself only warns.
        {"half.jpg", jpg.substr(0, scan + (jpg.size() - scan) / 2), imageFileEndsEarlyText},
        {"cut.png", png.substr(0, png.size() - 30), imageFileEndsEarlyText},
        // The changed size no longer matches the header's checksum.
        {"huge.png", hugePng, "the PNG picture is damaged: IHDR: CRC error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        TypedImage<Byte4> image;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(loadImage(imageFileName(path), image, false));
        testing::internal::GetCapturedStdout();
        const std::string said = lastImageReadProblem();
        EXPECT_EQ(said.rfind(c.says, 0), 0u) << said;
        EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    }
    TypedImage<Byte4> image;
    EXPECT_TRUE(loadImage(imageFileName(data + "rgb.tif"), image, false));
    EXPECT_EQ(lastImageReadProblem(), "");
}

namespace {

// A Targa header: 24-bit pixels of the given type, no colour map.
std::string imageFileTgaHeader(int type, int width, int height)
{
    std::string h(18, '\0');
    h[2] = char(type);
    h[12] = char(width & 0xFF), h[13] = char(width >> 8);
    h[14] = char(height & 0xFF), h[15] = char(height >> 8);
    h[16] = 24;
    return h;
}

}  // namespace

// DevIL's Targa reader fills what a cut file lacks from memory it never
// wrote: such a file is refused with its reason, plain or run-length, and a
// whole one of either kind still loads.
TEST(ImageFile, TargaPicturesCutShortAreRefused)
{
    ImageFileDir dir;
    const std::string bgr = "\x10\x20\x30", run4 = "\x83" + bgr;
    const struct {
        const char* name;
        std::string bytes;
        const char* says;   // null: it loads
    } cases[] = {
        // 96 x 64 at 24 bits with two bytes of pixels.
        {"cut.tga", imageFileTgaHeader(2, 96, 64) + "\x9f\xee", "the Targa picture is cut short"},
        {"cut-rle.tga", imageFileTgaHeader(10, 4, 2) + run4, "the Targa picture is cut short"},
        {"cut-packet.tga", imageFileTgaHeader(10, 4, 2) + run4 + "\x03" + bgr, "the Targa picture is cut short"},
        {"header.tga", imageFileTgaHeader(2, 4, 2).substr(0, 12), "the Targa picture's header is cut short"},
        {"whole.tga", imageFileTgaHeader(2, 4, 2) + [&] {
             std::string px;
             for (int i = 0; i < 8; ++i)
                 px += bgr;
             return px;
         }(), nullptr},
        {"whole-rle.tga", imageFileTgaHeader(10, 4, 2) + run4 + run4, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        TypedImage<Byte4> image;
        testing::internal::CaptureStdout();
        const bool loaded = loadImage(imageFileName(path), image, false);
        testing::internal::GetCapturedStdout();
        if (!c.says) {
            ASSERT_TRUE(loaded) << lastImageReadProblem();
            ASSERT_EQ(image.xSize(), 4);
            ASSERT_EQ(image.ySize(), 2);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 4; ++x) {
                    EXPECT_EQ(image.at(x, y).r, 0x30);
                    EXPECT_EQ(image.at(x, y).g, 0x20);
                    EXPECT_EQ(image.at(x, y).b, 0x10);
                }
            continue;
        }
        EXPECT_FALSE(loaded);
        const std::string said = lastImageReadProblem();
        EXPECT_EQ(said.rfind(c.says, 0), 0u) << said;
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

namespace {

// A DirectDraw surface as the test writes it: the header's fields, then the
// data of every level.
struct ImageFileDdsSpec {
    uint32_t flags1 = 0x1007; // caps, height, width, pixel format
    uint32_t width = 0, height = 0, size = 0, depth = 0, mips = 0;
    uint32_t flags2 = 0, fourCC = 0, bits = 0;
    uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
};

const uint32_t kImageFileDdsLinear = 0x80000, kImageFileDdsPitch = 0x8, kImageFileDdsMips = 0x20000;
const uint32_t kImageFileDdsAlpha = 0x1, kImageFileDdsFourCC = 0x4, kImageFileDdsRgb = 0x40,
               kImageFileDdsLuminance = 0x20000;

uint32_t imageFileDdsCode(const char* c)
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

std::string imageFileDdsFile(const ImageFileDdsSpec& s, const std::string& data)
{
    std::string out(128, '\0');
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    out.replace(0, 4, "DDS ");
    put(4, 124);
    put(8, s.flags1);
    put(12, s.height);
    put(16, s.width);
    put(20, s.size);
    put(24, s.depth);
    put(28, s.mips);
    put(76, 32);
    put(80, s.flags2);
    put(84, s.fourCC);
    put(88, s.bits);
    for (int i = 0; i < 4; ++i)
        put(92 + 4 * size_t(i), s.masks[i]);
    put(108, 0x1000);
    return out + data;
}

std::string imageFileRgbaOf(std::initializer_list<unsigned> pixels)
{
    std::string out;
    for (unsigned p : pixels)
        for (int i = 3; i >= 0; --i)
            out += char((p >> (8 * i)) & 0xFF);
    return out;
}

// Little-endian bytes of a list of words of the given width.
std::string imageFileLe(std::initializer_list<uint64_t> words, int bytes)
{
    std::string out;
    for (uint64_t w : words)
        for (int i = 0; i < bytes; ++i)
            out += char((w >> (8 * i)) & 0xFF);
    return out;
}

// One 4 x 4 colour block between white (index 0) and black (index 1):
// 4-colour mode, so index 2 is 170 and index 3 is 85.
std::string imageFileDxtWhiteBlack(uint32_t indices)
{
    return imageFileLe({0xFFFF, 0x0000}, 2) + imageFileLe({indices}, 4);
}

unsigned imageFileGreyOf(int index, unsigned alpha)
{
    static const unsigned grey[4] = {255, 0, 170, 85};
    const unsigned g = grey[index];
    return g << 24 | g << 16 | g << 8 | alpha;
}

} // namespace

// DirectDraw surfaces in the formats DevIL decodes load with their pixels:
// uncompressed pixels of four, three, two and one bytes, by linear size, by
// pitch and by neither, and DXT1, DXT3 and DXT5 blocks, with mip maps too.
TEST(ImageFile, DirectDrawSurfacesLoadTheirPixels)
{
    // Row 0 of the 4 x 4 blocks below: indices 0, 1, 2, 3; rows 1-3 index 0.
    const uint32_t rowIndices = 0 | 1 << 2 | 2 << 4 | 3 << 6;
    const std::string dxtRow0 = imageFileRgbaOf({imageFileGreyOf(0, 255), imageFileGreyOf(1, 255),
                                                 imageFileGreyOf(2, 255), imageFileGreyOf(3, 255)});
    struct Case {
        const char* name;
        ImageFileDdsSpec spec;
        std::string data;
        int width, height;
        std::string rgba; // the first rows the test knows, top first
    };
    std::vector<Case> cases;
    {
        ImageFileDdsSpec s;
        s.flags1 |= kImageFileDdsLinear;
        s.width = 3, s.height = 2, s.size = 24;
        s.flags2 = kImageFileDdsRgb | kImageFileDdsAlpha, s.bits = 32;
        s.masks[0] = 0xFF0000, s.masks[1] = 0xFF00, s.masks[2] = 0xFF, s.masks[3] = 0xFF000000;
        cases.push_back({"argb32.dds", s,
                         imageFileLe({0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0, 0x01D0E0F0, 0x7F010203}, 4),
                         3, 2,
                         imageFileRgbaOf({0x102030FF, 0x40506080, 0x70809000, 0xA0B0C0FF, 0xD0E0F001, 0x0102037F})});
    }
    {
        ImageFileDdsSpec s;
        s.flags1 |= kImageFileDdsPitch;
        s.width = 2, s.height = 2, s.size = 6;
        s.flags2 = kImageFileDdsRgb, s.bits = 24;
        s.masks[0] = 0xFF0000, s.masks[1] = 0xFF00, s.masks[2] = 0xFF;
        cases.push_back({"rgb24.dds", s, imageFileLe({0x112233, 0x445566, 0x778899, 0xAABBCC}, 3), 2, 2,
                         imageFileRgbaOf({0x112233FF, 0x445566FF, 0x778899FF, 0xAABBCCFF})});
    }
    {
        // Sixteen-bit pixels with alpha: DevIL reads the last one as a
        // four-byte word.
        ImageFileDdsSpec s;
        s.width = 3, s.height = 1;
        s.flags2 = kImageFileDdsRgb | kImageFileDdsAlpha, s.bits = 16;
        s.masks[0] = 0x0F00, s.masks[1] = 0x00F0, s.masks[2] = 0x000F, s.masks[3] = 0xF000;
        cases.push_back({"argb16.dds", s, imageFileLe({0xF123, 0x0F0F, 0x8FFF}, 2), 3, 1,
                         imageFileRgbaOf({0x102030FF, 0xF000F000, 0xF0F0F088})});
    }
    {
        ImageFileDdsSpec s;
        s.flags1 |= kImageFileDdsLinear;
        s.width = 5, s.height = 1, s.size = 5;
        s.flags2 = kImageFileDdsLuminance, s.bits = 8;
        s.masks[0] = 0xFF;
        cases.push_back({"luminance.dds", s, std::string("\x00\x40\x80\xC0\xFF", 5), 5, 1,
                         imageFileRgbaOf({0x000000FF, 0x404040FF, 0x808080FF, 0xC0C0C0FF, 0xFFFFFFFF})});
    }
    {
        ImageFileDdsSpec s;
        s.flags1 |= kImageFileDdsLinear;
        s.width = 4, s.height = 4, s.size = 8;
        s.flags2 = kImageFileDdsFourCC, s.fourCC = imageFileDdsCode("DXT1");
        cases.push_back({"dxt1.dds", s, imageFileDxtWhiteBlack(rowIndices), 4, 4, dxtRow0});
    }
    {
        // Three-colour mode (first colour not above the second): index 3
        // is transparent. A 3 x 2 surface uses part of its block.
        ImageFileDdsSpec s;
        s.width = 3, s.height = 2;
        s.flags2 = kImageFileDdsFourCC, s.fourCC = imageFileDdsCode("DXT1");
        cases.push_back({"dxt1_alpha.dds", s, imageFileLe({0x0000, 0xFFFF}, 2) + imageFileLe({3 | 1 << 2 | 2 << 4}, 4),
                         3, 2, imageFileRgbaOf({0xAAAAAA00, 0xFFFFFFFF, 0x7F7F7FFF})});
    }
    {
        // 8 x 8 with its three smaller levels.
        ImageFileDdsSpec s;
        s.flags1 |= kImageFileDdsLinear | kImageFileDdsMips;
        s.width = 8, s.height = 8, s.size = 32, s.mips = 4;
        s.flags2 = kImageFileDdsFourCC, s.fourCC = imageFileDdsCode("DXT1");
        std::string data;
        for (int i = 0; i < 4 + 1 + 1 + 1; ++i)
            data += imageFileDxtWhiteBlack(i < 2 ? rowIndices : 0x55555555);
        cases.push_back({"dxt1_mips.dds", s, data, 8, 8,
                         dxtRow0 + dxtRow0});
    }
    {
        // Four-bit alpha per pixel: 0x0, 0x5, 0xA, 0xF across row 0.
        ImageFileDdsSpec s;
        s.flags1 |= kImageFileDdsLinear;
        s.width = 4, s.height = 4, s.size = 16;
        s.flags2 = kImageFileDdsFourCC, s.fourCC = imageFileDdsCode("DXT3");
        cases.push_back({"dxt3.dds", s, imageFileLe({0xFA50, 0xFFFF, 0xFFFF, 0xFFFF}, 2) +
                                            imageFileDxtWhiteBlack(rowIndices),
                         4, 4,
                         imageFileRgbaOf({imageFileGreyOf(0, 0x00), imageFileGreyOf(1, 0x55),
                                          imageFileGreyOf(2, 0xAA), imageFileGreyOf(3, 0xFF)})});
    }
    {
        // Interpolated alpha between 200 and 60: indices 0, 1, 2, 7 across
        // row 0; with two smaller levels.
        ImageFileDdsSpec s;
        s.flags1 |= kImageFileDdsLinear | kImageFileDdsMips;
        s.width = 4, s.height = 4, s.size = 16, s.mips = 3;
        s.flags2 = kImageFileDdsFourCC, s.fourCC = imageFileDdsCode("DXT5");
        const uint32_t alphaBits = 0 | 1 << 3 | 2 << 6 | 7 << 9;
        std::string block = std::string("\xC8\x3C", 2) + imageFileLe({alphaBits, 0}, 3) +
                            imageFileDxtWhiteBlack(rowIndices);
        cases.push_back({"dxt5_mips.dds", s, block + block + block, 4, 4,
                         imageFileRgbaOf({imageFileGreyOf(0, 200), imageFileGreyOf(1, 60),
                                          imageFileGreyOf(2, (6 * 200 + 60 + 3) / 7),
                                          imageFileGreyOf(3, (200 + 6 * 60 + 3) / 7)})});
    }

    ImageFileDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        std::ofstream(path, std::ios::binary) << imageFileDdsFile(c.spec, c.data);
        TypedImage<Byte4> image;
        SourceImgInfo info;
        ASSERT_TRUE(loadImage(imageFileName(path), image, info, false)) << c.name;
        EXPECT_EQ(image.xSize(), c.width) << c.name;
        EXPECT_EQ(image.ySize(), c.height) << c.name;
        EXPECT_EQ(imageFileMaxDiff(imageFilePixels(image).substr(0, c.rgba.size()), c.rgba), 0) << c.name;
    }
}

// Surfaces whose data does not cover what DevIL decodes for their sizes and
// format are refused before DevIL reads past its buffers.
TEST(ImageFile, DamagedDirectDrawSurfacesAreRefused)
{
    ImageFileDdsSpec argb;
    argb.flags1 |= kImageFileDdsLinear;
    argb.width = 4, argb.height = 4, argb.size = 64;
    argb.flags2 = kImageFileDdsRgb | kImageFileDdsAlpha, argb.bits = 32;
    argb.masks[0] = 0xFF0000, argb.masks[1] = 0xFF00, argb.masks[2] = 0xFF, argb.masks[3] = 0xFF000000;
    ImageFileDdsSpec dxt1;
    dxt1.flags1 |= kImageFileDdsLinear;
    dxt1.width = 8, dxt1.height = 8, dxt1.size = 32;
    dxt1.flags2 = kImageFileDdsFourCC, dxt1.fourCC = imageFileDdsCode("DXT1");
    const std::string plenty(4096, '\x11');

    struct Case {
        const char* name;
        ImageFileDdsSpec spec;
        size_t dataBytes;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, ImageFileDdsSpec s, size_t bytes) { cases.push_back({name, s, bytes}); };
    {
        // The fuzz find: a linear size of 20 bytes for 5 x 64251 pixels.
        ImageFileDdsSpec s = argb;
        s.width = 5, s.height = 64251, s.size = 20;
        add("linear_size_short.dds", s, 20);
    }
    {
        ImageFileDdsSpec s = dxt1;
        s.size = 8; // one block of four
        add("dxt_linear_size_short.dds", s, plenty.size());
    }
    {
        // A pitch makes DevIL read rows of width x bits / 8 bytes, which
        // for blocks with a small bit count is less than the blocks take.
        ImageFileDdsSpec s = dxt1;
        s.flags1 = (s.flags1 & ~kImageFileDdsLinear) | kImageFileDdsPitch;
        s.size = 16, s.bits = 2;
        add("dxt_rows_short.dds", s, plenty.size());
    }
    {
        // The row length wraps in DevIL's 32-bit arithmetic to one byte.
        ImageFileDdsSpec s = dxt1;
        s.flags1 = (s.flags1 & ~kImageFileDdsLinear) | kImageFileDdsPitch;
        s.size = 16, s.bits = (1u << 29) + 1;
        add("dxt_row_wraps.dds", s, plenty.size());
    }
    add("data_truncated.dds", dxt1, 31);
    {
        ImageFileDdsSpec s = dxt1;
        s.flags1 |= kImageFileDdsMips;
        s.mips = 4;
        add("mips_missing.dds", s, 32 + 8 + 8);
    }
    {
        ImageFileDdsSpec s = dxt1;
        s.flags1 |= kImageFileDdsMips;
        s.mips = 5; // 8 x 8 has four levels
        add("mips_beyond_1x1.dds", s, plenty.size());
    }
    {
        ImageFileDdsSpec s = argb;
        s.bits = 12;
        add("partial_byte_pixels.dds", s, plenty.size());
    }
    {
        // Ten-bit channels without alpha go to DevIL's 16-bit decoder
        // over an 8-bit image.
        ImageFileDdsSpec s = argb;
        s.flags2 = kImageFileDdsRgb;
        s.masks[0] = 0x3FF00000, s.masks[1] = 0x000FFC00, s.masks[2] = 0x3FF, s.masks[3] = 0xC0000000;
        add("ten_bit_without_alpha.dds", s, plenty.size());
    }
    {
        ImageFileDdsSpec s = dxt1;
        s.fourCC = imageFileDdsCode("ZZZZ");
        add("unknown_fourcc.dds", s, plenty.size());
    }

    ImageFileDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        std::ofstream(path, std::ios::binary) << imageFileDdsFile(c.spec, std::string(c.dataBytes, '\x11'));
        TypedImage<Byte4> image;
        SourceImgInfo info;
        EXPECT_FALSE(loadImage(imageFileName(path), image, info, false)) << c.name;
        EXPECT_EQ(image.area(), 0) << c.name;
    }
    // Without the damage the same headers load.
    for (const ImageFileDdsSpec& s : {argb, dxt1}) {
        const std::string path = dir.file("whole.dds");
        std::ofstream(path, std::ios::binary) << imageFileDdsFile(s, std::string(s.size, '\x11'));
        TypedImage<Byte4> image;
        EXPECT_TRUE(loadImage(imageFileName(path), image, false));
        EXPECT_EQ(image.xSize(), int(s.width));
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

// A file the system lets grow no further (a full disk; here the process's
// file size limit) fails the save of every format with the system's
// reason, and the old file keeps its bytes: a cut file never takes its place.
TEST(ImageFile, SavesTheDiskRefusesFailWithTheReason)
{
    ImageFileDir dir;
    std::vector<unsigned char> px(64 * 64 * 4);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<unsigned char>(i * 7 + i / 251);
    const std::string old = "the user's file";
    const char* const names[] = {"a.bmp", "b.tga", "c.ppm", "d.png", "e.jpg"};
    for (const char* name : names) {
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary) << old;
        krOS::clearWriteError();
        bool saved = true;
        testing::internal::CaptureStdout();
        {
            krtest::FileSizeLimit limit(200);
            ASSERT_TRUE(limit.set());
            saved = saveImage(imageFileName(path), 64, 64, 4, 8, px.data());
        }
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(saved) << name;
        EXPECT_EQ(krOS::lastWriteError(), EFBIG) << name;
        EXPECT_EQ(imageFileBytes(path), old) << name;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")), std::filesystem::directory_iterator()),
              std::size(names))
        << "no temporary left behind";
    krOS::clearWriteError();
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

// A new file gets the mode the user's umask gives new files; one that
// replaces a file keeps that file's mode.
TEST(ImageFile, SavedFilesTakeTheUmaskOrTheReplacedFilesMode)
{
    ImageFileDir dir;
    const unsigned char px[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto modeOf = [](const std::string& p) {
        struct stat st {};
        return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
    };
    const mode_t saved = ::umask(022);
    for (const char* ext : {"png", "tif", "jpg", "bmp", "tga"}) {
        for (mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
            ::umask(mask);
            const std::string p = dir.file("new" + std::to_string(mask) + "." + ext);
            EXPECT_TRUE(saveImage(imageFileName(p), 2, 2, 3, 8, px)) << p;
            EXPECT_EQ(modeOf(p), 0666u & ~unsigned(mask)) << p;
        }
        ::umask(022);
        const std::string p = dir.file(std::string("old.") + ext);
        std::ofstream(p) << "the user's file";
        ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
        EXPECT_TRUE(saveImage(imageFileName(p), 2, 2, 3, 8, px)) << p;
        EXPECT_EQ(modeOf(p), 0640u) << p;
    }
    ::umask(saved);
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

// Run-length coded bitmaps: runs, absolute runs, line ends, deltas. The
// file stores its bottom row first; the image has its top row first.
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
        {"rle8.bmp", imageFileRleBmp(4, 3, 8, rle8), R + G + B + K + K + B + B + K + R + R + R + G},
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

// A file cut short says that it ends early, at every length: inside its
// first bytes, its header, its palette or directories and its pixel data.
// Each kind as this library saves it, and the fixtures of kinds it only
// reads. A cut that leaves every pixel in the file may load, but only as
// the whole file does.
TEST(ImageFile, FilesCutShortSayThatTheyEndEarly)
{
    ImageFileDir dir;
    const int w = 23, h = 17;
    std::vector<unsigned char> pixels(size_t(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>((i * 37) % 251);
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* name : {"saved.png", "saved.jpg", "saved.bmp", "saved.tif"}) {
        ASSERT_TRUE(saveImage(imageFileName(dir.file(name)), w, h, 4, 8, pixels.data())) << name;
        files.emplace_back(name, imageFileBytes(dir.file(name)));
    }
    for (const char* name : {"pal.gif", "clear.gif", "pal.bmp", "mono.bmp", "rgba.bmp", "tiled.tif", "grey.pgm",
                             "rgb.ppm"})
        files.emplace_back(name, imageFileBytes(imageFileDataDir() + name));
    files.emplace_back("rle8.bmp", imageFileRleBmp(4, 3, 8, std::string("\x03\x01\x01\x02\x00\x00\x00\x02\x01\x00"
                                                                        "\x02\x03\x00\x00\x00\x04\x01\x02\x03\x00"
                                                                        "\x00\x01", 22)));
    for (const auto& [name, whole] : files) {
        SCOPED_TRACE(name);
        ASSERT_GT(whole.size(), 20u);
        const std::string path = dir.file("whole-" + name), cut = dir.file("cut-" + name);
        std::ofstream(path, std::ios::binary) << whole;
        TypedImage<Byte4> full;
        ASSERT_TRUE(loadImage(imageFileName(path), full, false));
        size_t refused = 0;
        for (size_t n = 1; n < whole.size(); ++n) {
            std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, n);
            TypedImage<Byte4> image;
            testing::internal::CaptureStdout();
            const bool loaded = loadImage(imageFileName(cut), image, false);
            testing::internal::GetCapturedStdout();
            if (loaded) {
                EXPECT_EQ(imageFilePixels(image), imageFilePixels(full)) << "cut at " << n;
                continue;
            }
            ++refused;
            EXPECT_EQ(lastImageReadProblem(), imageFileEndsEarlyText) << "cut at " << n << " of " << whole.size();
        }
        // Only the last few bytes of a file (an end marker) may go unmissed.
        EXPECT_GE(refused + 2, whole.size() - 1);
    }
}

namespace {

// A little-endian TIFF of one directory of LONG fields (tag, value), with
// `data` after it; strip or tile offsets of 0 point at the data.
std::string imageFileTiff(std::vector<std::pair<uint16_t, uint32_t>> fields, const std::string& data)
{
    std::sort(fields.begin(), fields.end());
    const uint32_t dataAt = uint32_t(8 + 2 + fields.size() * 12 + 4);
    std::string out("II*\0\x08\0\0\0", 8);
    auto put = [&out](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    put(fields.size(), 2);
    for (const auto& [tag, value] : fields) {
        put(tag, 2);
        put(4, 2);   // LONG
        put(1, 4);
        put((tag == 273 || tag == 324) && value == 0 ? dataAt : value, 4);
    }
    put(0, 4);
    return out + data;
}

// A PNG chunk's checksum.
uint32_t imageFileCrc(const std::string& bytes)
{
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

std::string imageFileBigEndian(uint32_t v, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

std::string imageFileLittleEndian(uint32_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

} // namespace

// The fuzz finding as found: a TIFF directory stating 4294901766 x
// 4278190597 pixels, whose product is past a signed 64-bit count, is refused
// as too large (before, the size check itself overflowed where libtiff took
// the directory, and the file was called damaged where it did not).
TEST(ImageFile, AHeaderWhoseSizesOverflowTheirProductIsRefusedAsTooLarge)
{
    TypedImage<Byte4> image;
    SourceImgInfo info;
    EXPECT_FALSE(loadImage(imageFileName(imageFileDataDir() + "image_header_sizes_overflow.tif"), image, info, false));
    EXPECT_EQ(lastImageReadProblem(), "the picture is too large to open: 4294901766 x 4278190597 pixels");
    EXPECT_EQ(image.xSize(), 0);
}

// Each reader given sizes at the edges of the counts it forms: past 64
// bits, past a signed 64-bit count, past 32 bits (a 32-bit build's size_t),
// just past the pixel limit. Every one is refused with its reason, and the
// sanitizer build sees no product overflow on the way.
TEST(ImageFile, SizesAtTheEdgesOfEveryProductAreRefused)
{
    ImageFileDir dir;
    const std::string data = imageFileDataDir();
    const std::string png = imageFileBytes(data + "rgba.png"), jpg = imageFileBytes(data + "rgb.jpg");
    const std::string gif = imageFileBytes(data + "pal.gif"), bmp = imageFileBytes(data + "rgb.bmp");
    const std::string tooLarge = "the picture is too large to open: ";
    const std::string rgbTiff = std::string(48, '\x7F');
    auto tiff = [&](uint32_t w, uint32_t h) {
        // One strip of every row, as the finding's file has it.
        return imageFileTiff({{256, w}, {257, h}, {258, 8}, {259, 1}, {262, 2}, {273, 0}, {277, 3}, {278, UINT32_MAX},
                              {279, 48}},
                             rgbTiff);
    };
    // Tiles of 2^32 - 16 a side over a 4 x 4 picture: the tile's bytes are
    // past 64 bits, whatever the picture's size.
    auto tiledTiff = [&](uint32_t tw, uint32_t th) {
        return imageFileTiff({{256, 4}, {257, 4}, {258, 8}, {259, 1}, {262, 2}, {277, 3}, {284, 1}, {322, tw},
                              {323, th}, {324, 0}, {325, 48}},
                             rgbTiff);
    };
    auto pngSized = [&](uint32_t w, uint32_t h) {
        std::string b = png;
        const std::string ihdr = "IHDR" + imageFileBigEndian(w, 4) + imageFileBigEndian(h, 4) + b.substr(24, 5);
        b.replace(12, 17, ihdr);
        b.replace(29, 4, imageFileBigEndian(imageFileCrc(ihdr), 4));
        return b;
    };
    auto jpgSized = [&](uint32_t w, uint32_t h) {
        std::string b = jpg;
        const size_t sof = b.find("\xFF\xC0");
        if (sof != std::string::npos)
            b.replace(sof + 5, 4, imageFileBigEndian(h, 2) + imageFileBigEndian(w, 2));
        return b;
    };
    auto bmpSized = [&](uint32_t w, uint32_t h) {
        std::string b = bmp;
        b.replace(18, 8, imageFileLittleEndian(w, 4) + imageFileLittleEndian(h, 4));
        return b;
    };
    auto gifSized = [&](uint32_t w, uint32_t h) {
        std::string b = gif;
        b.replace(6, 4, imageFileLittleEndian(w, 2) + imageFileLittleEndian(h, 2));
        return b;
    };
    auto tga = [](uint32_t w, uint32_t h) {
        std::string b(18, '\0');
        b[2] = 2;
        b.replace(12, 4, imageFileLittleEndian(w, 2) + imageFileLittleEndian(h, 2));
        b[16] = 32;
        return b + std::string(64, '\x40');
    };
    const struct {
        const char* name;
        std::string bytes;
        std::string says;   // the start of the reason
    } cases[] = {
        {"both sides past 2^32 - 2^16.tif", tiff(4294901766u, 4278190597u),
         tooLarge + "4294901766 x 4278190597 pixels"},
        // The finding's sizes in a directory libtiff takes: one bit of grey.
        {"finding's sizes, one bit.tif",
         imageFileTiff({{256, 4294901766u}, {257, 4278190597u}, {258, 1}, {259, 1}, {262, 1}, {273, 0}, {277, 1},
                        {279, 48}},
                       rgbTiff),
         tooLarge + "4294901766 x 4278190597 pixels"},
        {"largest sides.tif", tiff(UINT32_MAX, UINT32_MAX), tooLarge + "4294967295 x 4294967295 pixels"},
        {"product past 64 bits in bytes.tif", tiff(UINT32_MAX, 1u << 31), tooLarge},
        {"product of 2^32.tif", tiff(1u << 16, 1u << 16), tooLarge + "65536 x 65536 pixels"},
        {"just past the pixel limit.tif", tiff(16385, 16384), tooLarge + "16385 x 16384 pixels"},
        {"a side past 2^31.tif", tiff(1u << 31, 1), tooLarge},
        {"tiles past 64 bits.tif", tiledTiff(0xFFFFFFF0u, 0xFFFFFFF0u), ""},
        {"tiles past 32 bits.tif", tiledTiff(1u << 16, 1u << 16), ""},
        // libpng holds sides to a million of its own accord.
        {"largest sides.png", pngSized(0x7FFFFFFFu, 0x7FFFFFFFu), "the PNG picture is damaged"},
        // libjpeg's own limit is 65500 a side.
        {"largest sides.jpg", jpgSized(65500, 65500), tooLarge + "65500 x 65500 pixels"},
        {"just past the pixel limit.jpg", jpgSized(16385, 16384), tooLarge + "16385 x 16384 pixels"},
        {"largest sides.bmp", bmpSized(0x7FFFFFFFu, 0x7FFFFFFFu), "the bitmap is too large to open"},
        {"lowest height.bmp", bmpSized(16, 0x80000000u), "the bitmap is too large to open"},
        {"largest sides.gif", gifSized(65535, 65535), ""},
        {"largest sides.ppm", "P6\n2147483647 2147483647\n255\n" + std::string(64, '\x40'), ""},
        {"largest sides.tga", tga(65535, 65535), "the Targa picture is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        TypedImage<Byte4> image;
        SourceImgInfo info;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(loadImage(imageFileName(path), image, info, false));
        testing::internal::GetCapturedStdout();
        const std::string said = lastImageReadProblem();
        EXPECT_FALSE(said.empty());
        EXPECT_EQ(said.rfind(c.says, 0), 0u) << said;
        EXPECT_EQ(image.xSize(), 0);
    }
}
