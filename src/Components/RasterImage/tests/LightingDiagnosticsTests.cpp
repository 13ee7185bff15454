/*
 * Checks the files that the lighting diagnostics write, byte for byte where the content can be
 * worked out by hand and by size elsewhere. Each file test starts with a DiagFolder, which makes a
 * temporary folder and directs the output there. The test then fills an image or an Shrm, calls a
 * dump function and reads the result back through bytes(). The folder setting is shared by the
 * dump functions, so the DiagFolder must stay alive until the last file has been read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "RasterImage/LightingDiagnostics.h"

using namespace krImage;

namespace {

// Ties the output folder to a scope, so the setting is undone and the files are removed even when
// an ASSERT leaves the test early.
class DiagFolder {
public:
    DiagFolder()
    {
        std::string p = "/tmp/krdiagXXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the writable buffer of p,
        // and p holds the real name afterwards.
        if (::mkdtemp(p.data()))
            m_path = p;
        setLightingDiagnosticsFolder(m_path.c_str());
    }
    ~DiagFolder()
    {
        // Reset before the removal, so that the setting does not go on naming a deleted folder.
        setLightingDiagnosticsFolder(nullptr);
        std::error_code ec;
        // The overload with an error code reports failure without throwing, which matters inside a
        // destructor.
        std::filesystem::remove_all(m_path, ec);
    }
    std::string file(const std::string& n) const { return m_path + "/" + n; }
    std::string bytes(const std::string& n) const
    {
        // A file that cannot be opened reads as an empty string, so a missing dump shows up as a
        // wrong size or content.
        std::ifstream f(file(n), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};

const std::string kDiagPpmHeader256 = "P6\n256 256\n255\n";

} // namespace

TEST(LightingDiagnostics, ShrmImageIsTypeNineAndStartsZeroed)
{
    Shrm shrm;
    EXPECT_EQ(shrm.pixelTypeId(), PixelSphericalHarmonics);
    // 121 coefficients of three doubles take 121 * 24 = 2904 bytes; the remaining 8 hold order and
    // size.
    EXPECT_EQ(shrm.bytesPerPixel(), 2912);
    shrm.resize(3, 2);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(shrm.pixels()[i].order, 10);
        // Orders 0 to 10 have (10 + 1) * (10 + 1) = 121 coefficients, so 120 is the last index.
        EXPECT_EQ(shrm.pixels()[i].size, 121);
        EXPECT_EQ(shrm.pixels()[i].coeffs[120].b, 0.0);
    }
}

TEST(LightingDiagnostics, ZeroShrmFiles)
{
    DiagFolder dir;
    Shrm shrm;
    shrm.resize(200, 100);
    printshrms("zero", "", 2, shrm, 3.0);
    std::string line;
    for (int l = 0; l < 121; ++l)
        line += "0.000000 ";
    line += "\n";
    const std::string header = line + line + line;
    const std::string main = dir.bytes("zero.shrm");
    // Three text lines come first, then two bytes per channel of each coefficient of each pixel:
    // 14,520,000 bytes of samples.
    ASSERT_EQ(main.size(), header.size() + size_t(200) * 100 * 3 * 121 * 2);
    EXPECT_EQ(main.compare(0, header.size(), header), 0);
    // Zero is stored as 0x7f 0xff, which is 32767 when read high byte first, the middle of the
    // 16-bit range.
    for (size_t i = header.size(); i < main.size(); i += 2)
        ASSERT_TRUE(main[i] == '\x7f' && main[i + 1] == '\xff') << i;
    // Cube faces hold 64 x 64 samples of orders 0..2.
    std::string faceLine;
    for (int l = 0; l < 9; ++l)
        faceLine += "0.000000 ";
    faceLine += "\n";
    for (const char* face : {"nx", "px", "ny", "py", "nz", "pz"})
        EXPECT_EQ(dir.bytes(std::string("zero_") + face + ".shrm").size(),
                  3 * faceLine.size() + size_t(64) * 64 * 3 * 9 * 2)
            << face;
}

TEST(LightingDiagnostics, DumpImageWritesRowsBottomFirst)
{
    DiagFolder dir;
    TypedImage<Float3> image;
    image.resize(2, 2);
    image.at(0, 0) = Float3(0.5f, 2.0f, -1.0f);
    image.at(1, 0) = Float3(0.0f, 1.0f, 0.25f);
    image.at(0, 1) = Float3(0.1f, 0.2f, 0.3f);
    image.at(1, 1) = Float3(1.0f, 1.0f, 1.0f);
    // With true the values are scaled by 255, clamped and truncated: 0.1 gives 25, 0.3 gives 76,
    // 2.0 gives 255 and -1.0 gives 0. Row y = 1 comes first in the file.
    dumpImage("two", image, true);
    const std::string expect = std::string("P6\n2 2\n255\n") + char(25) + char(51) + char(76) + char(255) + char(255) +
                               char(255) + char(127) + char(255) + char(0) + char(0) + char(255) + char(63);
    EXPECT_EQ(dir.bytes("two.ppm"), expect);
    TypedImage<Float3> one;
    one.resize(2, 1);
    one.at(0, 0) = Float3(300.0f, 7.9f, -2.0f);
    one.at(1, 0) = Float3(1.0f, 2.0f, 3.0f);
    // With false there is no scaling, just the clamp and the truncation: 300 becomes 255, 7.9
    // becomes 7 and -2 becomes 0.
    dumpImage("one", one, false);
    EXPECT_EQ(dir.bytes("one.ppm"), std::string("P6\n2 1\n255\n") + char(255) + char(7) + char(0) + char(1) +
                                        char(2) + char(3));
}

// A constant light (only L00) lights every sphere pixel alike; outside the
// disc everything is black.
TEST(LightingDiagnostics, SphereOfAConstantLight)
{
    DiagFolder dir;
    Shrm shrm;
    shrm.resize(200, 100);
    for (int i = 0; i < shrm.area(); ++i)
        shrm.pixels()[i].coeffs[0] = Double3(100.0, 50.0, 10.0);
    dumpimagesphere(nullptr, nullptr, nullptr, shrm, 0.3, -0.4, 0.866, 0, 0, 2.0);
    const std::string ppm = dir.bytes("tmpfreq.ppm");
    ASSERT_EQ(ppm.size(), kDiagPpmHeader256.size() + 256 * 256 * 3);
    const double y00 = 1.0 / std::sqrt(4.0 * M_PI);
    // The constant basis function is about 0.2821 and the last argument of the call scales by 2,
    // so the bytes are 56, 28 and 5.
    const int expect[3] = {int(100 * y00 * 2), int(50 * y00 * 2), int(10 * y00 * 2)};
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            // The disc is centred between pixels 127 and 128 with a radius of 96.5, so column 31
            // maps to -1 and column 224 to 1.
            const double g = (j - 127.5) / 96.5, h = (127.5 - i) / 96.5;
            const bool inside = i >= 31 && i <= 224 && j >= 31 && j <= 224 && g * g + h * h <= 1.0;
            for (int k = 0; k < 3; ++k) {
                const int v = (unsigned char)ppm[kDiagPpmHeader256.size() + (size_t(i) * 256 + j) * 3 + k];
                ASSERT_EQ(v, inside ? expect[k] : 0) << i << " " << j;
            }
        }
    dumpimagesphereall(nullptr, nullptr, nullptr, shrm, 0.0, 0.0, 1.0, 1, 0, 1.0);
    // One call writes eleven pictures, numbered 0 to 10.
    for (int p = 0; p <= 10; ++p)
        EXPECT_EQ(dir.bytes("tmp3D" + std::to_string(p) + ".ppm").size(), kDiagPpmHeader256.size() + 256 * 256 * 3);
}

TEST(LightingDiagnostics, PlantedLinkIsNotFollowed)
{
    DiagFolder dir;
    const std::string victim = dir.file("victim.txt");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // link is made.
    std::ofstream(victim) << "keep me";
    // The link occupies the name tmp.ppm before the dumps run. The text behind it must come
    // through unchanged, while tmpref.ppm, an ordinary name, is written in full: a header and
    // 120,000 bytes.
    ASSERT_EQ(::symlink(victim.c_str(), dir.file("tmp.ppm").c_str()), 0);
    Shrm shrm;
    shrm.resize(200, 100);
    dumpimage(shrm, 0.0, 0.0, 1.0, 1.0);
    dumpimageref(shrm, 0.0, 0.0, 1.0, 1.0);
    EXPECT_EQ(dir.bytes("victim.txt"), "keep me");
    EXPECT_EQ(dir.bytes("tmpref.ppm").size(), std::string("P6\n400 100\n255\n").size() + 400 * 100 * 3);
}
