/*
 * Tests ImageBasedLighting from a probe image to its irradiance and its cached specular maps, and
 * through a packet file and back. Expected values are rebuilt from the lower-level functions, such
 * as resize, remap and computeSHRM, and compared exactly. A counting reflectance function shows
 * when a map is computed and when it comes from the cache. The tests share global reflectance
 * state and a rotation matrix file in a temporary directory, so each test that depends on that
 * file selects it first through useRotationFile. Small packet and registry classes let a test
 * write and read a single "ibl" packet.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "Base/OS/Filename.h"
#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"
#include "Base/Packet/tests/PacketTestUtil.h"
#include "Base/Utility/Progress.h"
#include "RasterImage/ImageBasedLighting.h"
#include "RasterImage/ImageFilters.h"
#include "RasterImage/ImageResize.h"
#include "ReflectanceTestFiles.h"

using namespace krImage;

namespace {

kr::Reference<TypedImage<Float3>> iblTestProbe(int w, int h, unsigned seed)
{
    kr::Reference<TypedImage<Float3>> im(new TypedImage<Float3>);
    im->resize(w, h);
    // A fixed seed gives the same probe on each run; the values reach 4, so the light goes beyond
    // the 0 to 1 range.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0, 4);
    for (int i = 0; i < im->area(); ++i)
        im->pixels()[i] = Float3(u(rng), u(rng), u(rng));
    return im;
}

// Computes irradiance straight from an image that already has its working size, as the reference
// for what ImageBasedLighting returns.
void iblTestIrradianceOf(Image& light, Irradiance& out)
{
    kr::Reference<EnvironmentMap> map(newEnvironmentMap(light));
    IrradianceAlg alg;
    alg.accumulate(*map);
    alg.getIrradiance(out);
}

// Compares the 16 coefficients of each colour matrix without a tolerance. This works because both
// sides are expected to run the same arithmetic in the same order.
bool iblTestSame(const Irradiance& a, const Irradiance& b)
{
    double x[3][16], y[3][16];
    a.red.get(x[0]), a.green.get(x[1]), a.blue.get(x[2]);
    b.red.get(y[0]), b.green.get(y[1]), b.blue.get(y[2]);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 16; ++i)
            if (x[c][i] != y[c][i])
                return false;
    return true;
}

bool iblTestZero(const Irradiance& a)
{
    // Zero here means equal to a default-constructed Irradiance.
    return iblTestSame(a, Irradiance());
}

// Counts its samplings; energy 0 in green when dark.
class IblTestBrdf : public ReflectanceFunction {
public:
    // Two objects given the same key count as the same function for the specular map cache.
    IblTestBrdf(int key, bool dark) : m_dark(dark) { setKey(key); }
    void sampleBrdf(BrdfArray& samples, Double3& energy) const override
    {
        // The counter is mutable because sampleBrdf is const.
        ++calls;
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 100; ++j)
                for (int k = 0; k < 200; ++k)
                    samples(i, j, k) = Double3(0.3 + 0.2 * std::cos(k * M_PI / 100));
        energy = Double3(1.0, m_dark ? 0.0 : 1.0, 1.0);
    }
    mutable int calls = 0;

private:
    bool m_dark;
};

// Passes the reading of an "ibl" packet to a callback, so a test can run readSubPacket inside a
// normal file read. The name must match the one given to startPacket in iblTestWrite.
class IblTestPacket : public ioPacketType {
public:
    explicit IblTestPacket(std::function<void(ioClientReadContext&)> f) : ioPacketType("ibl"), m_f(std::move(f)) {}
    void read(ioClientReadContext& client) override { m_f(client); }

private:
    std::function<void(ioClientReadContext&)> m_f;
};

// Knows the image packets and the test's own packet, which is all these files contain.
class IblTestRegistry : public ioPacketRegistry {
public:
    IblTestRegistry(bool idsFromFile, std::function<void(ioClientReadContext&)> f)
        : ioPacketRegistry(idsFromFile), m_f(std::move(f))
    {
    }
    void registerAllTypes() override
    {
        packetFile::registerTypes(this, reader);
        supportedType(new IblTestPacket(m_f));
    }
    // registerAllTypes passes on whatever this holds at that moment. It stays null when writing;
    // iblTestRead sets it before reading the file.
    packetFile::ReadInterface* reader = nullptr;

private:
    std::function<void(ioClientReadContext&)> m_f;
};

// One "ibl" packet holding what `body` writes.
void iblTestWrite(const std::string& path, const std::function<void(ioWriteContext&)>& body)
{
    // Nothing is read while writing, so the callback is empty.
    IblTestRegistry registry(false, [](ioClientReadContext&) {});
    ioBufferedStreamOutput out;
    out.openFile(packettest::wide(path));
    ioWriteContext* c = ioWriteContextAlloc(out, ioWriteBinary, &registry);
    c->startFile();
    c->startPacket("ibl", nullptr);
    body(*c);
    c->endPacket();
    c->endFile();
    // The context was built on the stream, so it goes before the stream is closed.
    delete c;
    out.close();
}

ioStatus iblTestRead(const std::string& path, ImageBasedLighting& ibl)
{
    // The lambda below captures this pointer by reference. It is still null at that point and is
    // set before readFile, which is what leads to the callback.
    packetFile::ReadInterface* images = nullptr;
    IblTestRegistry registry(true, [&](ioClientReadContext& c) { ibl.readSubPacket(c.readContext, *images); });
    ioBufferedStreamInput in;
    in.openFile(packettest::wide(path));
    ioReadContext* c = ioReadContextAlloc(in, &registry);
    // Stays an error if no read context can be made for the file.
    ioStatus status = ioStatusError;
    if (c) {
        // The reader needs the context, so it can only be made after the registry. It lives in
        // this block, and readFile must finish before the block ends.
        packetFile::ReadInterface reader(*c);
        images = registry.reader = &reader;
        status = c->readFile(reader);
    }
    delete c;
    in.close();
    return status;
}

bool iblTestSamePixels(const Image* a, const Image* b)
{
    // Type and size are compared first, so memcmp reads the same number of bytes from both images.
    if (!a || !b || a->pixelTypeId() != b->pixelTypeId() || a->xSize() != b->xSize() || a->ySize() != b->ySize())
        return false;
    return std::memcmp(a->data(), b->data(), size_t(a->area()) * size_t(a->bytesPerPixel())) == 0;
}

}  // namespace

class ImageBasedLightingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = reflTestMakeDir();
        reflTestWriteRotationFile(s_dir + "/rot.txt", 0);
    }
    static void TearDownTestSuite()
    {
        // The global state and file name are reset before the directory goes, so nothing keeps
        // pointing at a deleted rotation file.
        finalizeReflectance();
        ImageBasedLighting::setRotationMatrixFilename(krOS::Filename());
        reflTestRemoveDir(s_dir);
    }
    // A random float RGB probe of w x h set on ibl.
    static kr::Reference<TypedImage<Float3>> setProbe(ImageBasedLighting& ibl, int w, int h, unsigned seed)
    {
        // The probe is returned so that a test can compare against it or reduce it on its own.
        auto probe = iblTestProbe(w, h, seed);
        krUtil::Error error;
        ibl.setLightProbe(probe.get(), error);
        return probe;
    }
    void useRotationFile(bool loadable)
    {
        // The state is finalized before the name changes, so that a matrix loaded for an earlier
        // test does not hide the new choice. The file missing.txt is not created, which makes
        // loading fail.
        finalizeReflectance();
        ImageBasedLighting::setRotationMatrixFilename(
            krOS::Filename((s_dir + (loadable ? "/rot.txt" : "/missing.txt")).c_str()));
    }
    static std::string s_dir;
};
std::string ImageBasedLightingTest::s_dir;

TEST_F(ImageBasedLightingTest, ProbeCheck)
{
    const char* notShape = "The image you have specified is not a recognized environment map shape.Please consult "
                           "the documentation for descriptions of the supported types.";
    const char* sphere = "Image based lighting only supports vertical cross and latitude-longitude environment maps.";
    // A square image is recognized as a sphere map but refused for lighting, while 300 x 200
    // matches no shape; the two give different messages. The type is only checked for accepted
    // probes.
    struct Case {
        int w, h;
        const char* message;  // null: accepted
        EnvironmentMap::Type type;
    } cases[] = {
        {64, 64, sphere, EnvironmentMap::Sphere},        {300, 200, notShape, EnvironmentMap::Sphere},
        {400, 200, nullptr, EnvironmentMap::LatLong},    {48, 64, nullptr, EnvironmentMap::Cross},
        {64, 32, nullptr, EnvironmentMap::LatLong},
    };
    for (const Case& c : cases) {
        ImageBasedLighting ibl;
        auto probe = iblTestProbe(c.w, c.h, 1);
        // The preset error shows who writes it: a refusal replaces it with number 1, and an
        // accepted probe leaves the 7 alone.
        krUtil::Error error(7, "before");
        ibl.setLightProbe(probe.get(), error);
        if (c.message) {
            EXPECT_EQ(error.num(), 1) << c.w << 'x' << c.h;
            EXPECT_STREQ(error.message(), c.message);
            EXPECT_FALSE(ibl.haveUsableLightProbe());
            EXPECT_EQ(ibl.getReflectionMap(), nullptr);
        } else {
            EXPECT_EQ(error.num(), 7) << c.w << 'x' << c.h;  // left as it was
            ASSERT_TRUE(ibl.haveUsableLightProbe());
            EXPECT_EQ(ibl.getReflectionMap()->type(), c.type);
            EXPECT_EQ(ibl.getReflectionMap()->image(), probe.get());
        }
    }

    // Null: no probe, no error, zero irradiance even after a probe.
    ImageBasedLighting ibl;
    auto probe = iblTestProbe(64, 32, 2);
    krUtil::Error error;
    ibl.setLightProbe(probe.get(), error);
    // Unlike an accepted probe, a null one resets a stale error to 0.
    error = krUtil::Error(3, "stale");
    ibl.setLightProbe(nullptr, error);
    EXPECT_EQ(error.num(), 0);
    EXPECT_FALSE(ibl.haveUsableLightProbe());
    Irradiance irr;
    // Starts non-zero, so the zero result proves that getIrradiance overwrites its output.
    irr.red = krLinear::ProjMatrix(1.0);
    ibl.getIrradiance(irr, nullptr);
    EXPECT_TRUE(iblTestZero(irr));
    IblTestBrdf f(1, false);
    EXPECT_EQ(ibl.getSpecularMap(f, nullptr), nullptr);
    // Without a probe the function is not even sampled.
    EXPECT_EQ(f.calls, 0);

    // A null image is an error here, although setLightProbe accepts null as a way to remove the
    // probe.
    krUtil::Error nothing;
    EXPECT_EQ(ImageBasedLighting::makeLightProbeMap(nullptr, nothing), nullptr);
    EXPECT_STREQ(nothing.message(), "Image-based lighting file not found.");
}

TEST_F(ImageBasedLightingTest, IrradianceFromTheReducedProbe)
{
    useRotationFile(true);
    // A probe over twice the working width is blurred first (1024: diameter
    // 6); 400 is reduced as it is; a cross is remapped.
    for (int w : {1024, 400, 48}) {
        // Width 48 gives the 3:4 shape of a cross; the others are 2:1.
        const int h = w == 48 ? 64 : w / 2;
        auto probe = iblTestProbe(w, h, unsigned(w));
        ImageBasedLighting ibl;
        krUtil::Error error;
        ibl.setLightProbe(probe.get(), error);
        ASSERT_TRUE(ibl.haveUsableLightProbe());
        Irradiance got;
        ibl.getIrradiance(got, nullptr);

        // Rebuilds the 200 x 100 working image by hand, one branch for each way of reducing a
        // probe.
        kr::Reference<Image> light;
        if (w == 48) {
            light = new TypedImage<Float3>;
            light->resize(200, 100);
            // The map refers to light itself, so remap fills that image.
            kr::Reference<EnvironmentMap> dst(newEnvironmentMap(*light));
            remap(*ibl.getReflectionMap(), *dst);
        } else if (w == 1024) {
            kr::Reference<Image> blurred(probe->newEmpty());
            // The diameter is the reduction ratio 1024/200 = 5.12 rounded down, plus one.
            imageBlur(*probe, *blurred, 6, false, false);
            light = resize(*blurred, 200, 100, true);
        } else {
            light = resize(*probe, 200, 100, true);
        }
        Irradiance want;
        iblTestIrradianceOf(*light, want);
        // Guards against a comparison that would pass because both results are zero.
        EXPECT_FALSE(iblTestZero(want));
        EXPECT_TRUE(iblTestSame(got, want)) << w;
    }
    finalizeReflectance();
}

TEST_F(ImageBasedLightingTest, WithoutRotationFileIrradianceStaysZeroAndMapsAreEmpty)
{
    useRotationFile(false);
    ImageBasedLighting ibl;
    auto probe = setProbe(ibl, 64, 32, 3);
    Irradiance irr;
    // Captured so that the expected message can be searched for and stays out of the test log.
    testing::internal::CaptureStdout();
    ibl.getIrradiance(irr, nullptr);
    IblTestBrdf f(4, false);
    EnvironmentMap* map = ibl.getSpecularMap(f, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Failed to load spherical harmonic matrix file"), std::string::npos);
    EXPECT_TRUE(iblTestZero(irr));
    // A failed load gives a map with an empty image, not null; null is the answer for a missing
    // probe or a function without energy.
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->type(), EnvironmentMap::LatLong);
    EXPECT_EQ(map->image()->area(), 0);
}

TEST_F(ImageBasedLightingTest, SpecularMapsAreComputedOncePerKeyAndPruned)
{
    useRotationFile(true);
    ImageBasedLighting ibl;
    auto probe = setProbe(ibl, 400, 200, 4);

    // Two separate objects with one key, to show that the cache goes by key and not by address.
    IblTestBrdf a(10, false), sameKey(10, false);
    krUtil::Progress progress;
    EnvironmentMap* map = ibl.getSpecularMap(a, &progress);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(progress.get(), 1.0);
    EXPECT_EQ(ibl.getSpecularMap(sameKey, nullptr), map);
    EXPECT_EQ(a.calls + sameKey.calls, 1);
    ASSERT_EQ(map->type(), EnvironmentMap::LatLong);
    const auto& image = static_cast<const TypedImage<Float3>&>(*map->image());
    ASSERT_EQ(image.xSize(), 200);
    ASSERT_EQ(image.ySize(), 100);

    // The map is the SHRM of the probe's coefficients seen from straight up.
    SphericalHarmonics<Double3> light(20);
    // 400 is exactly twice the working width, so the probe is reduced without a blur, and the
    // reference must do the same.
    kr::Reference<Image> reduced(resize(*probe, 200, 100, true));
    ASSERT_TRUE(computeLightCoeffs(static_cast<const TypedImage<Float3>&>(*reduced), light));
    testing::internal::CaptureStdout();
    const IblTestBrdf oracle(10, false);
    std::unique_ptr<Shrm> shrm(computeSHRM(oracle, &light, nullptr));
    testing::internal::GetCapturedStdout();
    TypedImage<Float3> want;
    const double up[3] = {0, 0, 1};
    computeSpecularMap(*shrm, up, 10, 1.0, want);
    int differing = 0, lit = 0;
    for (int i = 0; i < want.area(); ++i) {
        // Red and blue must match exactly; green is used below to show that the map is not black.
        differing += want.pixels()[i].r != image.pixels()[i].r || want.pixels()[i].b != image.pixels()[i].b;
        lit += image.pixels()[i].g > 0;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 0);

    // A function without energy is remembered as an empty entry.
    IblTestBrdf dark(20, true);
    // Both calls return null but only one samples the function, so the cache tells "known to be
    // empty" from "not computed yet".
    EXPECT_EQ(ibl.getSpecularMap(dark, nullptr), nullptr);
    EXPECT_EQ(ibl.getSpecularMap(dark, nullptr), nullptr);
    EXPECT_EQ(dark.calls, 1);

    // Keep only key 10: key 20 is computed again, key 10 is not.
    ibl.markAllSpecularMapsUnused();
    ibl.markSpecularMapUsed(10);
    ibl.markSpecularMapUsed(99);
    ibl.deleteUnusedSpecularMaps();
    EXPECT_EQ(ibl.getSpecularMap(a, nullptr), map);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(ibl.getSpecularMap(dark, nullptr), nullptr);
    EXPECT_EQ(dark.calls, 2);

    // A copy shares the cache; a new probe empties it.
    ImageBasedLighting copy(ibl);
    EXPECT_EQ(copy.getSpecularMap(a, nullptr), map);
    EXPECT_EQ(copy.getReflectionMap(), ibl.getReflectionMap());
    // This reference keeps the map alive when the new probe drops it from the cache of ibl.
    kr::Reference<EnvironmentMap> held(map);
    setProbe(ibl, 400, 200, 5);
    EXPECT_EQ(held->image()->area(), 200 * 100);
    finalizeReflectance();
}

TEST_F(ImageBasedLightingTest, SubPacketRoundTrips)
{
    useRotationFile(true);
    packettest::TempDir dir;
    const std::string path = dir.file("ibl.pf");
    ImageBasedLighting ibl;
    auto probe = setProbe(ibl, 48, 64, 9);
    Irradiance irr;
    // Irradiance and both specular entries are requested before writing, so the packet has
    // computed results to carry.
    ibl.getIrradiance(irr, nullptr);
    IblTestBrdf lit(10, false), dark(20, true);
    EnvironmentMap* map = ibl.getSpecularMap(lit, nullptr);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(ibl.getSpecularMap(dark, nullptr), nullptr);
    iblTestWrite(path, [&](ioWriteContext& w) { ibl.writeSubPacket(w); });

    ImageBasedLighting back;
    ASSERT_EQ(iblTestRead(path, back), ioStatusGood);
    EXPECT_TRUE(back.haveUsableLightProbe());
    ASSERT_NE(back.getReflectionMap(), nullptr);
    EXPECT_EQ(back.getReflectionMap()->type(), EnvironmentMap::Cross);
    EXPECT_TRUE(iblTestSamePixels(back.getReflectionMap()->image(), probe.get()));
    // The read irradiance stands until coefficients are computed.
    finalizeReflectance();
    useRotationFile(false);
    Irradiance readIrr;
    testing::internal::CaptureStdout();
    back.getIrradiance(readIrr, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(iblTestSame(readIrr, irr));
    EXPECT_FALSE(iblTestZero(readIrr));
    // The map of key 10 comes back without a computation; the empty entry
    // of key 20 does not come back.
    IblTestBrdf lit2(10, false), dark2(20, true);
    EnvironmentMap* readMap = back.getSpecularMap(lit2, nullptr);
    EXPECT_EQ(lit2.calls, 0);
    ASSERT_NE(readMap, nullptr);
    EXPECT_TRUE(iblTestSamePixels(readMap->image(), map->image()));
    testing::internal::CaptureStdout();
    // Only the count matters here; it shows that key 20 had to be sampled again.
    back.getSpecularMap(dark2, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dark2.calls, 1);
}

TEST_F(ImageBasedLightingTest, SubPacketReadConvertsProbesAndRefusesForeignReferences)
{
    packettest::TempDir dir;
    const std::string path = dir.file("crafted.pf");
    kr::Reference<TypedImage<Byte4>> bytes(new TypedImage<Byte4>);
    bytes->resize(16, 8);
    // Green is 255 throughout, which must become 1.0 once the bytes are converted to floats.
    for (int i = 0; i < bytes->area(); ++i)
        bytes->pixels()[i] = Byte4{uint8_t(i), 255, 0, 255};
    struct Case {
        bool withImage;
        int count;
        bool usable;
        ioStatus status;
    } cases[] = {{true, 1, true, ioStatusGood}, {false, 0, false, ioStatusGood}, {true, 1 << 30, true, ioStatusBadData}};
    for (const Case& c : cases) {
        iblTestWrite(path, [&](ioWriteContext& w) {
            // These writes follow the order in which readSubPacket takes the fields, so a change
            // to the packet layout must be repeated here.
            w.startSubPacket();
            w.writeBool(true);
            packetFile::writeIrradiance(w, Irradiance());
            if (c.withImage) {
                // The image packet comes before the reference that names it.
                packetFile::writeImage(w, bytes.get());
                w.writeReference(bytes.get(), false);
            } else {
                w.writeReference(0, false);
            }
            w.writeInt(c.count);
            // An entry naming a reference no image packet defined.
            w.startSubPacket();
            w.writeInt(3);
            w.writeReference(999, false);
            w.endSubPacket();
            w.endSubPacket();
        });
        ImageBasedLighting back;
        EXPECT_EQ(iblTestRead(path, back), c.status) << c.withImage << ' ' << c.count;
        EXPECT_EQ(back.haveUsableLightProbe(), c.usable);
        if (!c.usable)
            continue;
        ASSERT_NE(back.getReflectionMap(), nullptr);
        EXPECT_EQ(back.getReflectionMap()->type(), EnvironmentMap::LatLong);
        const Image* im = back.getReflectionMap()->image();
        ASSERT_EQ(im->pixelTypeId(), PixelFloat3);
        EXPECT_FLOAT_EQ(static_cast<const TypedImage<Float3>*>(im)->at(0, 0).g, 1.0f);
    }
}
