/*
 * Pins the geometry of the sphere, latitude-longitude and cross maps by converting image
 * coordinates to directions and back, with exact values at centres, edges and poles. Random
 * directions then go through all three classes by way of the common base. The last test goes from
 * an image's shape to the map newEnvironmentMap picks for it, and on to remap between two such
 * maps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "RasterImage/EnvironmentMap.h"
#include "RasterImage/ImageResize.h"

using namespace krImage;
using krLinear::VectorFlt;

TEST(EnvironmentMaps, SphereMap)
{
    SphereMap m(256);
    VectorFlt d;
    float w = -1;
    ASSERT_TRUE(m.coordToDir(0.5f, 0.5f, d, w, true));
    EXPECT_NEAR(d[1], -1.0f, 1e-6);
    // The centre looks along -y and the edge along +y, so the 256-pixel width spans 2π radians.
    // One central pixel therefore covers (2π/256)² of solid angle.
    EXPECT_NEAR(w, (6.2831855f / 256) * (6.2831855f / 256), 1e-9);
    ASSERT_TRUE(m.coordToDir(1.0f, 0.5f, d));
    EXPECT_NEAR(d[1], 1.0f, 1e-6);
    // Preset to a non-zero value, so the 0 below proves that a refused coordinate still writes the
    // weight. The point (0.9, 0.9) is about 0.57 from the centre, outside the circle of radius
    // 0.5.
    w = 5;
    EXPECT_FALSE(m.coordToDir(0.9f, 0.9f, d, w, false));
    EXPECT_EQ(w, 0.0f);
    EXPECT_FALSE(m.isValidCoord(0.9f, 0.9f));
    float u, v;
    m.dirToCoord(VectorFlt(0.0f, 1.0f, 0.0f), u, v);
    EXPECT_EQ(u, 0.5f);
    m.dirToCoord(VectorFlt(0.0f, -1.0f, 0.0f), u, v);
    EXPECT_EQ(v, 0.5f);
}

TEST(EnvironmentMaps, LatLongMap)
{
    LatLongMap m(512, 256);
    VectorFlt a, b;
    m.coordToDir(0.0f, 0.3f, a);
    m.coordToDir(1.0f, 0.3f, b);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-6);
    m.coordToDir(0.2f, 0.5f, a);
    EXPECT_NEAR(a[2], 0.0f, 1e-7);
    float w = -1;
    // The row at v = 0 shrinks to a pole, so its pixels cover no solid angle.
    m.coordToDir(0.2f, 0.0f, a, w, true);
    EXPECT_NEAR(w, 0.0f, 1e-9);
}

TEST(EnvironmentMaps, CrossMap)
{
    CrossMap m(128, false);
    VectorFlt d;
    ASSERT_TRUE(m.coordToDir(0.5f, 0.625f, d));
    EXPECT_NEAR(d[1], -1.0f, 1e-6);
    // v = 0.5 is the seam between two faces, so the direction lies halfway between -y and -z.
    ASSERT_TRUE(m.coordToDir(0.5f, 0.5f, d));
    EXPECT_NEAR(d[1], -std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(d[2], -std::sqrt(0.5f), 1e-6);
    EXPECT_FALSE(m.coordToDir(0.1f, 0.1f, d));
    EXPECT_FALSE(m.isValidCoord(1.0f, 0.6f));
    int face;
    float s, t, u, v;
    // This direction ties between +x and +y, yet it must land on a single face.
    m.dirToCoord(VectorFlt(1.0f, 1.0f, 0.0f), u, v);
    ASSERT_TRUE(m.crossToCube(u, v, face, s, t));
    EXPECT_EQ(face, 1);
    // A zero vector has no direction; the result is a plain 0 rather than a NaN.
    m.dirToCoord(VectorFlt(0.0f, 0.0f, 0.0f), u, v);
    EXPECT_EQ(u, 0.0f);
    // Face 5 comes out turned by a half turn.
    TypedImage<float> cross, f5;
    cross.resize(6, 8);
    // Each value encodes its position: the pixel at x = 3, y = 1 holds 13.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 6; ++x)
            cross.at(x, y) = float(y * 10 + x);
    CrossMap small(2, false);
    small.copyFace(cross, f5, 5);
    ASSERT_EQ(f5.xSize(), 2);
    // With faces of 2 pixels, face 5 covers columns 2 to 3 and rows 0 to 1, so the half turn swaps
    // its opposite corners.
    EXPECT_EQ(f5.at(0, 0), cross.at(3, 1));
    EXPECT_EQ(f5.at(1, 1), cross.at(2, 0));
}

// dirToCoord then coordToDir gives the direction back.
TEST(EnvironmentMaps, DirectionsRoundTrip)
{
    SphereMap sphere(64);
    LatLongMap ll(128, 64);
    CrossMap cross(32, false);
    const EnvironmentMap* maps[3] = {&sphere, &ll, &cross};
    std::mt19937 rng(8);
    std::normal_distribution<float> g;
    for (int i = 0; i < 500; ++i) {
        VectorFlt d(g(rng), g(rng), g(rng));
        if (!d.normalize())
            continue;
        if (d[1] > 0.99f)
            continue;  // the sphere map's rim
        for (const EnvironmentMap* m : maps) {
            float u, v;
            m->dirToCoord(d, u, v);
            VectorFlt back;
            ASSERT_TRUE(m->coordToDir(u, v, back));
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(back[k], d[k], 2e-3) << m->type();
        }
    }
}

TEST(EnvironmentMaps, ChosenByShapeAndRemapped)
{
    // Type -1 means that no map is made. Square, 2:1 and 3:4 shapes are accepted; 4:3 is not, nor
    // is an empty image, although its sides are equal.
    const struct {
        int w, h;
        int type;
    } cases[] = {{256, 256, EnvironmentMap::Sphere}, {512, 256, EnvironmentMap::LatLong},
                 {384, 512, EnvironmentMap::Cross}, {512, 384, -1}, {300, 500, -1}, {0, 0, -1}};
    for (const auto& c : cases) {
        kr::Reference<TypedImage<float>> im = new TypedImage<float>;
        im->resize(c.w, c.h);
        kr::Reference<EnvironmentMap> m = newEnvironmentMap(*im);
        if (c.type < 0) {
            EXPECT_FALSE(m) << c.w << "x" << c.h;
            continue;
        }
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type(), c.type);
        EXPECT_EQ(m->image(), im.get());
    }
    // A constant latitude-longitude light remapped onto a sphere map: the
    // circle takes the light, the corners stay 0.
    kr::Reference<TypedImage<float>> ll = new TypedImage<float>;
    ll->resize(64, 32);
    for (int i = 0; i < ll->area(); ++i)
        ll->pixels()[i] = 2.0f;
    kr::Reference<TypedImage<float>> sph = new TypedImage<float>;
    sph->resize(32, 32);
    // A non-zero corner shows that remap writes 0 outside the circle instead of skipping those
    // pixels.
    sph->pixels()[0] = 9.0f;
    kr::Reference<EnvironmentMap> src = newEnvironmentMap(*ll), dst = newEnvironmentMap(*sph);
    remap(*src, *dst);
    EXPECT_EQ(sph->at(0, 0), 0.0f);
    EXPECT_NEAR(sph->at(16, 16), 2.0f, 1e-6);
    // Bytes, or images of two types, are left alone.
    kr::Reference<TypedImage<Byte4>> b = new TypedImage<Byte4>;
    b->resize(32, 32);
    b->at(0, 0) = Byte4{1, 2, 3, 4};
    kr::Reference<EnvironmentMap> bm = newEnvironmentMap(*b);
    remap(*src, *bm);
    EXPECT_EQ(b->at(0, 0).r, 1);
}
