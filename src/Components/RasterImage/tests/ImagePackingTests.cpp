/*
 * Checks how imagePack lays images into an atlas: tile borders, border pixels, the texture
 * transforms and the cases it declines. The images store their own coordinates as colours, so one
 * atlas pixel tells which source pixel it came from.
 */
#include <gtest/gtest.h>

#include "RasterImage/ImagePacking.h"

using namespace krImage;

TEST(ImagePacking, BorderFollowsTheFilterSize)
{
    const struct {
        int filter, border;
    } cases[] = {{5, 2}, {0, 0}, {1, 0}, {4, 1}, {9, 4}};
    // The border is (filter - 1) / 2 in integer division: 4 gives 1, and 0 gives 0 as -1 / 2
    // rounds towards zero.
    for (const auto& c : cases)
        EXPECT_EQ(Packing(3, c.filter).getBorder(), c.border) << c.filter;
    Packing p(2, 5);
    krUtil::Transform2d t;
    p.getTransform(1, t);
    EXPECT_EQ(t.orderFlag, 1);
    EXPECT_EQ(t.scaleX, 1.0f);
}

TEST(ImagePacking, TwoImagesInAWhiteAtlas)
{
    TypedImage<Byte4> a, b;
    a.resize(10, 10);
    b.resize(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // Red holds x, green y, and blue tells the two images apart.
            a.at(x, y) = Byte4{uint8_t(x), uint8_t(y), 1, 255};
            b.at(x, y) = Byte4{uint8_t(x), uint8_t(y), 2, 255};
        }
    b.setWrap(true, false);
    Packing p(2, 5);
    kr::vector<Image*> images;
    images.push_back(&a);
    images.push_back(&b);
    imagePack(p, images, 0.5f, false);
    kr::Reference<Image> atlas = p.atlas();
    ASSERT_TRUE(atlas);
    EXPECT_GE(atlas->xSize(), 64);
    EXPECT_GE(atlas->ySize(), 64);
    const TypedImage<Byte4>& at = static_cast<const TypedImage<Byte4>&>(*atlas);
    krUtil::IntRange2d pad[2], in[2];
    for (int i = 0; i < 2; ++i) {
        p.getPaddedTile(i, pad[i]);
        p.getTileInterior(i, in[i]);
        // 10 pixels plus a border of 2 on both sides.
        EXPECT_EQ(pad[i].width(), 14);
        EXPECT_EQ(pad[i].height(), 14);
        EXPECT_EQ(in[i].width(), 10);
    }
    // Unused atlas pixels are white.
    const Byte4 corner = at.at(atlas->xSize() - 1, atlas->ySize() - 1);
    EXPECT_EQ(corner.r, 255);
    EXPECT_EQ(corner.a, 255);
    // Interior copies, a clamped border for a, a wrapped one for b.
    EXPECT_EQ(at.at(in[0].min(0) + 3, in[0].min(1) + 4).r, 3);
    // Two columns left of a clamps to column 0, while one column left of b wraps to column 9. b
    // does not wrap in y, so the row above it repeats row 0.
    EXPECT_EQ(at.at(in[0].min(0) - 2, in[0].min(1) + 4).r, 0);
    EXPECT_EQ(at.at(in[1].min(0) - 1, in[1].min(1) + 4).r, 9);
    EXPECT_EQ(at.at(in[1].min(0) - 1, in[1].min(1) - 1).g, 0);
    // Inset 0.5 maps the unit square exactly onto the interior.
    krUtil::Transform2d t;
    p.getTransform(0, t);
    EXPECT_EQ(t.orderFlag, 0);
    float u = 0, v = 0;
    t.apply(u, v);
    EXPECT_FLOAT_EQ(u * atlas->xSize(), float(in[0].min(0)));
    u = 1;
    v = 1;
    t.apply(u, v);
    EXPECT_FLOAT_EQ(u * atlas->xSize(), float(in[0].min(0) + 10));
    // Inset 0 maps it onto the centres of the edge pixels.
    imagePack(p, images, 0.0f, false);
    // Both are fetched again, as the second packing may have changed them.
    p.getTransform(0, t);
    p.getTileInterior(0, in[0]);
    u = 0;
    v = 0;
    t.apply(u, v);
    EXPECT_NEAR(u * p.atlas()->xSize(), float(in[0].min(0)) + 0.5f, 1e-4);
}

TEST(ImagePacking, MixedTypesLeaveAnEmptyAtlas)
{
    TypedImage<Byte4> a;
    TypedImage<float> f;
    a.resize(4, 4);
    f.resize(4, 4);
    Packing p(2, 3);
    kr::vector<Image*> images;
    images.push_back(&a);
    images.push_back(&f);
    imagePack(p, images, 0.5f, true);
    ASSERT_TRUE(p.atlas());
    // The empty atlas takes the type of the first image.
    EXPECT_EQ(p.atlas()->pixelTypeId(), PixelByte4);
    EXPECT_EQ(p.atlas()->xSize(), 0);
    // A count other than the tile count does nothing.
    Packing q(3, 3);
    imagePack(q, images, 0.5f, true);
    EXPECT_FALSE(q.atlas());
}
