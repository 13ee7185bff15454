#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "Base/OS/Filename.h"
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
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0, 4);
    for (int i = 0; i < im->area(); ++i)
        im->pixels()[i] = Float3(u(rng), u(rng), u(rng));
    return im;
}

void iblTestIrradianceOf(Image& light, Irradiance& out)
{
    kr::Reference<EnvironmentMap> map(newEnvironmentMap(light));
    IrradianceAlg alg;
    alg.accumulate(*map);
    alg.getIrradiance(out);
}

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
    return iblTestSame(a, Irradiance());
}

// Counts its samplings; energy 0 in green when dark.
class IblTestBrdf : public ReflectanceFunction {
public:
    IblTestBrdf(int key, bool dark) : m_dark(dark) { setKey(key); }
    void sampleBrdf(BrdfArray& samples, Double3& energy) const override
    {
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

}  // namespace

class ImageBasedLightingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string p = "/tmp/kriblXXXXXX";
        if (::mkdtemp(p.data()))
            s_dir = p;
        reflTestWriteRotationFile(s_dir + "/rot.txt", 0);
    }
    static void TearDownTestSuite()
    {
        finalizeReflectance();
        ImageBasedLighting::setRotationMatrixFilename(krOS::Filename());
        std::error_code ec;
        std::filesystem::remove_all(s_dir, ec);
    }
    void useRotationFile(bool loadable)
    {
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
    error = krUtil::Error(3, "stale");
    ibl.setLightProbe(nullptr, error);
    EXPECT_EQ(error.num(), 0);
    EXPECT_FALSE(ibl.haveUsableLightProbe());
    Irradiance irr;
    irr.red = krLinear::ProjMatrix(1.0);
    ibl.getIrradiance(irr, nullptr);
    EXPECT_TRUE(iblTestZero(irr));
    IblTestBrdf f(1, false);
    EXPECT_EQ(ibl.getSpecularMap(f, nullptr), nullptr);
    EXPECT_EQ(f.calls, 0);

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
        const int h = w == 48 ? 64 : w / 2;
        auto probe = iblTestProbe(w, h, unsigned(w));
        ImageBasedLighting ibl;
        krUtil::Error error;
        ibl.setLightProbe(probe.get(), error);
        ASSERT_TRUE(ibl.haveUsableLightProbe());
        Irradiance got;
        ibl.getIrradiance(got, nullptr);

        kr::Reference<Image> light;
        if (w == 48) {
            light = new TypedImage<Float3>;
            light->resize(200, 100);
            kr::Reference<EnvironmentMap> dst(newEnvironmentMap(*light));
            remap(*ibl.getReflectionMap(), *dst);
        } else if (w == 1024) {
            kr::Reference<Image> blurred(probe->newEmpty());
            imageBlur(*probe, *blurred, 6, false, false);
            light = resize(*blurred, 200, 100, true);
        } else {
            light = resize(*probe, 200, 100, true);
        }
        Irradiance want;
        iblTestIrradianceOf(*light, want);
        EXPECT_FALSE(iblTestZero(want));
        EXPECT_TRUE(iblTestSame(got, want)) << w;
    }
    finalizeReflectance();
}

TEST_F(ImageBasedLightingTest, WithoutRotationFileIrradianceStaysZeroAndMapsAreEmpty)
{
    useRotationFile(false);
    ImageBasedLighting ibl;
    auto probe = iblTestProbe(64, 32, 3);
    krUtil::Error error;
    ibl.setLightProbe(probe.get(), error);
    Irradiance irr;
    testing::internal::CaptureStdout();
    ibl.getIrradiance(irr, nullptr);
    IblTestBrdf f(4, false);
    EnvironmentMap* map = ibl.getSpecularMap(f, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Failed to load spherical harmonic matrix file"), std::string::npos);
    EXPECT_TRUE(iblTestZero(irr));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->type(), EnvironmentMap::LatLong);
    EXPECT_EQ(map->image()->area(), 0);
}

TEST_F(ImageBasedLightingTest, SpecularMapsAreComputedOncePerKeyAndPruned)
{
    useRotationFile(true);
    ImageBasedLighting ibl;
    auto probe = iblTestProbe(400, 200, 4);
    krUtil::Error error;
    ibl.setLightProbe(probe.get(), error);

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
        differing += want.pixels()[i].r != image.pixels()[i].r || want.pixels()[i].b != image.pixels()[i].b;
        lit += image.pixels()[i].g > 0;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 0);

    // A function without energy is remembered as an empty entry.
    IblTestBrdf dark(20, true);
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
    kr::Reference<EnvironmentMap> held(map);
    ibl.setLightProbe(probe.get(), error);
    EXPECT_EQ(held->image()->area(), 200 * 100);
    finalizeReflectance();
}
