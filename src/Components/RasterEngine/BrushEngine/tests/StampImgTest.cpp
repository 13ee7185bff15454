/*
 * Checks how a stamp's shape is rounded into a key, how ILStampImg turns a stamp into dab pixels,
 * and how StampImplCache shares, redraws and evicts those images. Helpers build a stamp from
 * radius, squish and angle, wrap raw bytes as an image source, and read a whole image after a
 * reset check, so that changes to the stamp reach the pixels being compared. Expected pixels are
 * integer products shifted right by 8, so two full factors of 255 give 254. Cache tests use a
 * cache of their own, apart from the last, which takes the process-wide one and destroys it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RasterEngine/BrushEngine/StampCache.h"
#include "RasterEngine/BrushEngine/StampImg.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"
#include "RasterEngine/ImageGraph/ilConstImg.h"

namespace {

// A flat profile: every pixel inside the rim gets the full level value.
kr::Reference<GenericFunction> stampImgFlat() { return kr::Reference<GenericFunction>(new Poly1D(1, 0, 0, 0, 0, 0, 0, 0)); }

// Profile, colour, opacity and mask stay as a new Stamp has them. A test that needs known coverage
// sets stampImgFlat() itself.
kr::Reference<Stamp> stampImgStamp(float radius, float squish = 1, float angle = 0)
{
    kr::Reference<Stamp> s(new Stamp);
    s->set_radius(radius);
    s->set_squish(squish);
    s->set_angle(angle);
    return s;
}

// A copy of an image's pixels. When the reset check fails, px is empty and the sizes are 0, so
// test status before calling at(), which checks no bounds.
struct StampImgRead {
    int w = 0, h = 0, c = 0;
    ilStatus status = ilStatusOk;
    std::vector<uint8_t> px;
    // Interleaved rows: in an 11 pixel wide image of 4 channels, (5, 5) starts at byte (5 * 11 +
    // 5) * 4 = 240.
    const uint8_t* at(int x, int y) const { return px.data() + (size_t(y) * size_t(w) + size_t(x)) * size_t(c); }
};

StampImgRead stampImgRead(ilImage* img)
{
    StampImgRead r;
    // Must come before the sizes are read: a changed radius alters the width and height only once
    // the image has reset.
    r.status = img->resetCheck();
    if (r.status != ilStatusOk)
        return r;
    r.w = img->getXsize();
    r.h = img->getYsize();
    r.c = img->getNumChans();
    // The 0xEE fill makes a pixel that getTile leaves unwritten show up as 238 rather than pass
    // for a clear 0.
    r.px.assign(size_t(r.w) * size_t(r.h) * size_t(r.c), 0xEE);
    r.status = img->getTile(0, 0, r.w, r.h, r.px.data());
    return r;
}

// px must hold w * h * c interleaved bytes. The tests pass 4 channels for a colour source and 1
// for a mask; only the former is marked RGBA.
kr::Reference<ImagePaintObj> stampImgMemorySource(int w, int h, int c, const std::vector<uint8_t>& px)
{
    ilZTMemoryImg* img = new ilZTMemoryImg(ilSize(w, h, c), ilTypeUChar, ilOrderInterleaved, false);
    if (c == 4)
        img->setColorModel(ilModelRGBA);
    std::vector<uint8_t> copy = px;
    EXPECT_EQ(img->setTile(0, 0, w, h, copy.data()), ilStatusOk);
    return kr::Reference<ImagePaintObj>(new ImagePaintObj(kr::Reference<ilImage>(img)));
}

}  // namespace

TEST(StampImgKey, ShapeTransformRoundsSizeAngleAndShear)
{
    Matrix2D m;
    ILStampImgKey::MakeStampXform(m, stampImgStamp(10, 0.5f));
    EXPECT_EQ(m.m00, 10.0f);
    EXPECT_EQ(m.m01, 0.0f);
    EXPECT_EQ(m.m10, 0.0f);
    EXPECT_EQ(m.m11, 5.0f);

    // A squish above 1 narrows the other axis: 1.5 halves m00 to 4, while m11 keeps the full
    // radius of 8.
    ILStampImgKey::MakeStampXform(m, stampImgStamp(8, 1.5f));
    EXPECT_FLOAT_EQ(m.m00, 4.0f);
    EXPECT_FLOAT_EQ(m.m11, 8.0f);

    // Angles to multiples of 5 degrees.
    struct Case {
        // Each angle must give exactly the matrix of its partner: 32 / 5 = 6.4 goes to 6, so 30
        // degrees, and 33 / 5 = 6.6 goes to 7, so 35.
        float angle, same;
    } cases[] = {{32, 30}, {33, 35}, {30, 30}, {2, 0}, {3, 5}};
    for (const Case& c : cases) {
        Matrix2D a, b;
        ILStampImgKey::MakeStampXform(a, stampImgStamp(20, 0.5f, c.angle));
        ILStampImgKey::MakeStampXform(b, stampImgStamp(20, 0.5f, c.same));
        EXPECT_EQ(a.m00, b.m00) << c.angle;
        EXPECT_EQ(a.m01, b.m01) << c.angle;
        EXPECT_EQ(a.m10, b.m10) << c.angle;
        EXPECT_EQ(a.m11, b.m11) << c.angle;
    }
    // A stamp at 30 degrees is the shape turned by -30.
    ILStampImgKey::MakeStampXform(m, stampImgStamp(20, 0.5f, 30));
    // The factor 10 is the short half axis, 20 * 0.5, so m01 is about -5.
    EXPECT_NEAR(m.m01, -std::sin(30 * 3.14159265f / 180) * 10, 1e-4);

    // Eighths up to radius 56, whole pixels above.
    ILStampImgKey::MakeStampXform(m, stampImgStamp(56));
    EXPECT_EQ(m.m00, 56.0f);
    // 3.375 is 27 eighths and is kept exactly.
    ILStampImgKey::MakeStampXform(m, stampImgStamp(3.375f));
    EXPECT_EQ(m.m00, 3.375f);
    // 56.5 is also a multiple of an eighth, so getting 57 proves that the coarser step is in
    // force, with the half going up.
    ILStampImgKey::MakeStampXform(m, stampImgStamp(56.5f));
    EXPECT_EQ(m.m00, 57.0f);
}

TEST(StampImgKey, ShearIsRoundedAndClamped)
{
    kr::Reference<Stamp> s = stampImgStamp(10);
    Matrix2D shear;
    shear.m00 = 1;
    shear.m01 = 0;
    shear.m10 = 4;  // shear far above 1.5
    shear.m11 = 1;
    s->set_xform(shear);
    Matrix2D m;
    ILStampImgKey::MakeStampXform(m, s);
    const float det = m.m00 * m.m11 - m.m01 * m.m10;
    // Asserted rather than expected, because the next line divides by it.
    ASSERT_NE(det, 0.0f);
    // Recovers the shear from the matrix. The one set above measures (1 * 0 + 1 * 4) / 1 = 4, so
    // 1.5 shows that the limit was applied. The sign is left open by the fabs.
    const float h = (m.m00 * m.m01 + m.m11 * m.m10) / det;
    EXPECT_NEAR(std::fabs(h), 1.5f, 1e-3);
}

TEST(StampImgKey, SingularOrHugeTransformsGiveBoundedShapes)
{
    Matrix2D flat;
    flat.m00 = 1;
    flat.m01 = 2;
    flat.m10 = 2;
    flat.m11 = 4;  // rank one
    Matrix2D zero;
    zero.m00 = zero.m01 = zero.m10 = zero.m11 = 0;
    Matrix2D huge;
    // 1e30 is a finite float but its square is not, so a determinant or squared length taken
    // without a limit would overflow to infinity.
    huge.setScale(1e30f, 1e30f);
    for (const Matrix2D& x : {flat, zero, huge}) {
        kr::Reference<Stamp> s = stampImgStamp(100);
        s->set_xform(x);
        Matrix2D m;
        ILStampImgKey::MakeStampXform(m, s);
        for (float v : {m.m00, m.m01, m.m10, m.m11}) {
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_LE(std::fabs(v), 2048.0f);
        }
        kr::TempReference<ILStampImg> img(new ILStampImg(s, nullptr));
        StampImgRead r = stampImgRead(img.get());
        EXPECT_EQ(r.status, ilStatusOk);
        // An upright shape with half axes of 2048 is 2 * 2048 + 1 = 4097 pixels wide, which fits
        // under this bound.
        EXPECT_LE(r.w, 4100);
        EXPECT_LE(r.h, 4100);
    }
}

TEST(StampImgKey, LevelsAndTableSizes)
{
    EXPECT_EQ(ILStampImgKey::OpacityLevel(1), 24);
    EXPECT_EQ(ILStampImgKey::OpacityLevel(0), 0);
    // On the curve (10^(level / 24) - 1) / 9, which the LevelValue checks below agree with, 0.5
    // falls at about level 17.8 and 0.51 at about 17.9, close enough to share one level.
    EXPECT_EQ(ILStampImgKey::OpacityLevel(0.5f), ILStampImgKey::OpacityLevel(0.51f));
    EXPECT_EQ(ILStampImgKey::LevelValue(24), 1.0f);
    EXPECT_EQ(ILStampImgKey::LevelValue(0), 0.0f);
    // The middle level stands for about 0.24, not 0.5: the levels lie closer together at low
    // opacity.
    EXPECT_NEAR(ILStampImgKey::LevelValue(12), (std::pow(10.0f, 0.5f) - 1) / 9, 1e-6);
    // Small radii give 16 times the radius: 5 * 16 = 80 and 5.125 * 16 = 82. At 60.2 that rule
    // would give about 963, so larger radii follow a coarser one, under which 60.2 and 60.4 share
    // a size.
    EXPECT_EQ(ILStampImgKey::TableSize(5), 80);
    EXPECT_EQ(ILStampImgKey::TableSize(5.125f), 82);
    EXPECT_EQ(ILStampImgKey::TableSize(60.2f), 977);
    EXPECT_EQ(ILStampImgKey::TableSize(60.4f), 977);
    EXPECT_EQ(ILStampImgKey::TableSize(0), 0);
}

TEST(StampImgKey, EqualityIsSymmetricAndIgnoresAMissingSource)
{
    kr::Reference<Stamp> a = stampImgStamp(5), b = stampImgStamp(5);
    b->set_color(1, 0, 0, 1);
    // The last argument of 1 makes a key without a source. Equality is therefore not transitive:
    // none matches a key whatever its colour, while withA and withB differ.
    ILStampImgKey withA(a, 0, 0, 0), withB(b, 0, 0, 0), none(a, 0, 0, 1);
    EXPECT_FALSE(withA == withB);
    EXPECT_FALSE(withB == withA);
    EXPECT_TRUE(none == withA);
    EXPECT_TRUE(withA == none);
    // Keys that compare equal must hash alike, and a key without a source can equal keys of
    // different colours. Hashing the source would make such a lookup miss.
    EXPECT_EQ(withA.getHash(), withB.getHash());
    // Equal profiles of different objects match; different ones do not.
    b->set_profile(stampImgFlat());
    a->set_profile(stampImgFlat());
    // Both keys leave the source out, so the differing colours of a and b play no part and the
    // profiles alone decide.
    EXPECT_TRUE(ILStampImgKey(a, 0, 0, 1) == ILStampImgKey(b, 0, 0, 1));
    b->set_profile(kr::Reference<GenericFunction>(new Poly1D(1, -1, 0, 0, 0, 0, 0, 0)));
    EXPECT_FALSE(ILStampImgKey(a, 0, 0, 1) == ILStampImgKey(b, 0, 0, 1));
}

TEST(StampImg, RoundDabOfRadiusFive)
{
    kr::Reference<Stamp> s = stampImgStamp(5);
    s->set_profile(stampImgFlat());
    s->set_color(1, 0.5f, 0, 1);
    kr::TempReference<ILStampImg> img(new ILStampImg(s, nullptr));
    StampImgRead r = stampImgRead(img.get());
    ASSERT_EQ(r.status, ilStatusOk);
    EXPECT_EQ(r.w, 11);
    EXPECT_EQ(r.h, 11);
    EXPECT_EQ(r.c, 4);
    EXPECT_EQ(img->tableSize(), 80);
    // Across these tests the number adds up as 4 for a transformed shape, 2 for an image source
    // and 1 for a mask. A plain round colour dab is 0; a squished one with source and mask is 7.
    EXPECT_EQ(img->rasteriser(), 0);
    // Centre and the rim along the row are covered, the corners are not.
    const uint8_t* centre = r.at(5, 5);
    EXPECT_EQ(centre[3], 255 * 255 >> 8);
    EXPECT_EQ(centre[0], 255 * 255 >> 8);
    // Colour is scaled by coverage. The half green counts as the byte 127, so 254 * 127 >> 8 =
    // 126.
    EXPECT_EQ(centre[1], 254 * 127 >> 8);
    EXPECT_EQ(centre[2], 0);
    // Both points lie exactly 5 from the centre: the rim counts as inside and, with the flat
    // profile, has full coverage. The corners are about 7.07 away.
    EXPECT_EQ(r.at(10, 5)[3], 254);
    EXPECT_EQ(r.at(0, 5)[3], 254);
    EXPECT_EQ(r.at(0, 0)[3], 0);
    EXPECT_EQ(r.at(10, 10)[0], 0);
    // The image is symmetric about its centre.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            EXPECT_EQ(r.at(x, y)[3], r.at(10 - x, 10 - y)[3]) << x << "," << y;
}

TEST(StampImg, DefaultProfileFallsOffAndZeroOpacityIsEmpty)
{
    kr::Reference<Stamp> s = stampImgStamp(20);
    kr::TempReference<ILStampImg> img(new ILStampImg(s, nullptr));
    StampImgRead r = stampImgRead(img.get());
    ASSERT_EQ(r.status, ilStatusOk);
    // Row 24 is the one for full opacity, and rows lie kRow entries apart. Its first entry belongs
    // to the centre of the dab.
    const uint16_t* row = img->profileRows() + 24 * ProfileLut::kRow;
    EXPECT_EQ(r.at(20, 20)[3], row[0] * 255 >> 8);
    // One above the largest byte, so the centre pixel passes the first comparison.
    int last = 256;
    for (int x = 20; x <= 40; ++x) {
        EXPECT_LE(r.at(x, 20)[3], last) << x;
        last = r.at(x, 20)[3];
    }
    s->set_opacity(0);
    r = stampImgRead(img.get());
    ASSERT_EQ(r.status, ilStatusOk);
    for (uint8_t b : r.px)
        ASSERT_EQ(b, 0);
}

// TableSize(0) is 0, yet the dab keeps its centre: the width is 2 * 0 + 1 = 1 and the lone pixel
// has full coverage, 254.
TEST(StampImg, RadiusZeroIsOnePixel)
{
    kr::Reference<Stamp> s = stampImgStamp(0);
    s->set_profile(stampImgFlat());
    s->set_color(0, 0, 0, 1);
    kr::TempReference<ILStampImg> img(new ILStampImg(s, nullptr));
    StampImgRead r = stampImgRead(img.get());
    ASSERT_EQ(r.status, ilStatusOk);
    EXPECT_EQ(r.w, 1);
    EXPECT_EQ(r.h, 1);
    EXPECT_EQ(r.at(0, 0)[3], 254);
}

TEST(StampImg, SquishedDabIsAnEllipse)
{
    kr::Reference<Stamp> s = stampImgStamp(10, 0.5f);
    s->set_profile(stampImgFlat());
    kr::TempReference<ILStampImg> img(new ILStampImg(s, nullptr));
    StampImgRead r = stampImgRead(img.get());
    ASSERT_EQ(r.status, ilStatusOk);
    // The sides follow the two half axes: 2 * 10 + 1 = 21 and 2 * 5 + 1 = 11, with the centre at
    // (10, 5).
    EXPECT_EQ(r.w, 21);
    EXPECT_EQ(r.h, 11);
    EXPECT_EQ(img->rasteriser(), 4);
    EXPECT_GT(r.at(10, 5)[3], 0);
    EXPECT_GT(r.at(19, 5)[3], 0);  // 8.5 of 10 along the long axis
    EXPECT_GT(r.at(10, 9)[3], 0);  // 3.5 of 5 across
    EXPECT_EQ(r.at(10, 0)[3], 0);  // 5.5 of 5 across: outside
    EXPECT_EQ(r.at(0, 0)[3], 0);
}

TEST(StampImg, NoticesMarkOnlyWhatChanged)
{
    kr::Reference<Stamp> s = stampImgStamp(5);
    kr::TempReference<ILStampImg> img(new ILStampImg(s, nullptr));
    ASSERT_EQ(stampImgRead(img.get()).status, ilStatusOk);
    const int renders = img->renderCount();
    // Same opacity level and table size: nothing to do.
    s->set_opacity(0.5f);
    stampImgRead(img.get());
    const int afterLevel = img->renderCount();
    s->set_opacity(0.51f);
    // 5.01 * 8 = 40.08 goes to 40 eighths, which is 5 again.
    s->set_radius(5.01f);  // still 5 after rounding: no notice
    stampImgRead(img.get());
    EXPECT_EQ(img->renderCount(), afterLevel);
    EXPECT_EQ(afterLevel, renders + 1);
    // Two changes before a read cost one render.
    s->set_radius(7);
    s->set_angle(40);
    StampImgRead r = stampImgRead(img.get());
    EXPECT_EQ(img->renderCount(), afterLevel + 1);
    EXPECT_EQ(r.w, 15);
    // A radius alone resizes the dab, also where the table size stays.
    s->set_angle(0);
    s->set_radius(60.2f);
    r = stampImgRead(img.get());
    EXPECT_EQ(r.w, 121);
    s->set_radius(60.6f);
    // The table size is equal, but 60.2 rounds to 60 and 60.6 to 61, so the width goes from 121 to
    // 123. An unchanged table size alone must not be taken to mean an unchanged dab.
    EXPECT_EQ(ILStampImgKey::TableSize(60.2f), ILStampImgKey::TableSize(60.6f));
    r = stampImgRead(img.get());
    EXPECT_EQ(r.w, 123);
    // Sides and method are fixed for an image.
    testing::internal::CaptureStdout();
    // The message is printed during this call, so the capture has to begin before it.
    s->set_sides(3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WQM: Unexpected change in stamp\n");
}

TEST(StampImg, MissingSourceGivesBadInputUntilOneReturns)
{
    kr::Reference<Stamp> s = stampImgStamp(5);
    kr::TempReference<ILStampImg> img(new ILStampImg(s, nullptr));
    s->set_source(nullptr);
    EXPECT_EQ(stampImgRead(img.get()).status, ilStatusBadInput);
    uint8_t buf[4];
    // Asked for directly, with no reset check in front, a tile reports the missing source too.
    EXPECT_EQ(img->getTile(0, 0, 1, 1, buf), ilStatusBadInput);
    // Setting a colour gives the stamp a source again, and the same image recovers at its next
    // reset.
    s->set_color(0, 0, 1, 1);
    StampImgRead r = stampImgRead(img.get());
    ASSERT_EQ(r.status, ilStatusOk);
    EXPECT_GT(r.at(5, 5)[2], 0);
}

TEST(StampImg, ImageSourceAndMaskScaleByCoverage)
{
    // An 11 x 11 source, half-transparent grey: alpha 128, colour 100.
    std::vector<uint8_t> src(11 * 11 * 4);
    for (size_t i = 0; i < src.size(); i += 4) {
        src[i] = src[i + 1] = src[i + 2] = 100;
        src[i + 3] = 128;
    }
    kr::Reference<Stamp> s = stampImgStamp(5);
    s->set_profile(stampImgFlat());
    // The source has the dab's own size, 2 * 5 + 1 = 11, and the shape is untransformed, so this
    // takes the round path and not the sampling one of the transformed dabs.
    s->set_source(stampImgMemorySource(11, 11, 4, src));
    kr::TempReference<ILStampImg> img(new ILStampImg(s, nullptr));
    StampImgRead r = stampImgRead(img.get());
    ASSERT_EQ(r.status, ilStatusOk);
    EXPECT_EQ(img->rasteriser(), 2);
    EXPECT_EQ(r.at(5, 5)[0], 254 * 100 >> 8);
    EXPECT_EQ(r.at(5, 5)[3], 254 * 128 >> 8);
    EXPECT_EQ(r.at(0, 0)[3], 0);

    // A mask of 64 everywhere quarters the coverage again.
    std::vector<uint8_t> mask(11 * 11, 64);
    s->set_stamp_mask(stampImgMemorySource(11, 11, 1, mask));
    r = stampImgRead(img.get());
    ASSERT_EQ(r.status, ilStatusOk);
    EXPECT_EQ(img->rasteriser(), 3);
    // 254 * 64 >> 8 = 63. The source then gives 63 * 128 >> 8 = 31 for alpha and 63 * 100 >> 8 =
    // 24 for colour.
    const int a = 254 * 64 >> 8;
    EXPECT_EQ(r.at(5, 5)[3], a * 128 >> 8);
    EXPECT_EQ(r.at(5, 5)[1], a * 100 >> 8);

    // One colour through a mask of the dab's size.
    s->set_color(1, 1, 1, 1);
    r = stampImgRead(img.get());
    EXPECT_EQ(img->rasteriser(), 1);
    EXPECT_EQ(r.at(5, 5)[3], a * 255 >> 8);
}

TEST(StampImg, TransformedImageSourceSamplesInsideOnly)
{
    // A 4 x 4 opaque white source stretched over a squished dab.
    std::vector<uint8_t> src(4 * 4 * 4, 255);
    kr::Reference<Stamp> s = stampImgStamp(8, 0.5f);
    s->set_profile(stampImgFlat());
    s->set_source(stampImgMemorySource(4, 4, 4, src));
    kr::TempReference<ILStampImg> img(new ILStampImg(s, nullptr));
    StampImgRead r = stampImgRead(img.get());
    ASSERT_EQ(r.status, ilStatusOk);
    EXPECT_EQ(img->rasteriser(), 6);
    // Transformed dabs take alpha from the profile rows (255 here).
    EXPECT_EQ(r.at(8, 4)[3], 255 * 255 >> 8);
    EXPECT_EQ(r.at(0, 0)[3], 0);

    // Source and mask of unequal sizes: nearest samples of both.
    std::vector<uint8_t> mask(16 * 16, 255);
    s->set_stamp_mask(stampImgMemorySource(16, 16, 1, mask));
    r = stampImgRead(img.get());
    ASSERT_EQ(r.status, ilStatusOk);
    EXPECT_EQ(img->rasteriser(), 7);
    // Each full factor still takes one off: 255 * 255 >> 8 = 254, then 254 * 255 >> 8 = 253.
    EXPECT_EQ(r.at(8, 4)[3], (255 * 255 >> 8) * 255 >> 8);
}

TEST(StampImg, TransformedColourDabThroughAMask)
{
    // A 16 x 16 mask, clear on the left half and full on the right.
    std::vector<uint8_t> mask(16 * 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            mask[size_t(y * 16 + x)] = 255;
    kr::Reference<Stamp> s = stampImgStamp(8, 0.5f);
    s->set_profile(stampImgFlat());
    s->set_stamp_mask(stampImgMemorySource(16, 16, 1, mask));
    kr::TempReference<ILStampImg> img(new ILStampImg(s, nullptr));
    StampImgRead r = stampImgRead(img.get());
    ASSERT_EQ(r.status, ilStatusOk);
    EXPECT_EQ(img->rasteriser(), 5);
    EXPECT_EQ(r.w, 17);
    // The mask is stretched over the dab, so columns 4 and 12, four to either side of the centre
    // at 8, fall in its clear and its full half.
    EXPECT_EQ(r.at(4, 4)[3], 0);
    EXPECT_GT(r.at(12, 4)[3], 200);
}

TEST(StampImg, EqualProfilesShareOneTable)
{
    kr::Reference<Stamp> a = stampImgStamp(5), b = stampImgStamp(9);
    // The coefficients have to equal those of the profile a new Stamp starts with, which stamp a
    // keeps. Changing that default means changing them here. The radii differ on purpose: the
    // table does not depend on them.
    b->set_profile(kr::Reference<GenericFunction>(new Poly1D(1, 0, 1.42525f, -7.01f, 4.587f, 0, 0, 0)));
    kr::TempReference<ILStampImg> ia(new ILStampImg(a, nullptr));
    ASSERT_EQ(ia->resetCheck(), ilStatusOk);
    kr::TempReference<ILStampImg> ib(new ILStampImg(b, nullptr));
    ASSERT_EQ(ib->resetCheck(), ilStatusOk);
    EXPECT_EQ(ia->profileTable().get(), ib->profileTable().get());
    // Row 24 at the centre is the profile's value at 0, 1.
    EXPECT_EQ(ia->profileRows()[24 * ProfileLut::kRow], 255);
    EXPECT_EQ(ia->profileRows()[24 * ProfileLut::kRow + ProfileLut::kSamples], 0);
}

TEST(StampImg, FastSquareRootIsCloseEnough)
{
    for (float v : {1.0f, 2.0f, 3.0f, 0.25f, 1e-6f, 12345.0f, 8198.99f * 8198.99f}) {
        const float r = ILStampImg::FastSqrt(v);
        // The tolerance is a thousandth of the root: about 0.11 for 12345, whose root is about
        // 111.
        EXPECT_NEAR(r, std::sqrt(v), std::sqrt(v) * 1e-3f) << v;
    }
    EXPECT_EQ(ILStampImg::FastSqrt(0), 0.0f);
}

TEST(StampImplCache, SharesEntriesByRoundedKey)
{
    StampImplCache cache(1 << 25);
    kr::Reference<Stamp> s = stampImgStamp(5);
    StampImplInst* e = cache.get_stamp(s, 0.1f, 0);
    ASSERT_NE(e, nullptr);
    // Another offset, 0.9 and 0.3 in place of 0.1 and 0, finds the same entry: the position plays
    // no part in the key here.
    EXPECT_EQ(cache.get_stamp(s, 0.9f, 0.3f), e);
    EXPECT_NE(e->stamp, s.get());

    // 5.1 goes to 41 eighths, 5.125, and so parts from 5.0, while 60.2 and 60.4 both become 60.
    // Opacities 0.5 and 0.51 share a level; 0.9 lies several levels higher.
    struct Case {
        float r1, o1, r2, o2;
        bool shared;
    } cases[] = {
        {5.0f, 1, 5.1f, 1, false},
        {60.2f, 1, 60.4f, 1, true},
        {12, 0.5f, 12, 0.51f, true},
        {12, 0.5f, 12, 0.9f, false},
    };
    for (const Case& c : cases) {
        kr::Reference<Stamp> a = stampImgStamp(c.r1), b = stampImgStamp(c.r2);
        a->set_opacity(c.o1);
        b->set_opacity(c.o2);
        StampImplInst* ea = cache.get_stamp(a, 0, 0);
        StampImplInst* eb = cache.get_stamp(b, 0, 0);
        EXPECT_EQ(ea == eb, c.shared) << c.r1 << " " << c.r2;
    }
    EXPECT_TRUE(cache.cacheOK());
}

TEST(StampImplCache, ASourceSwitchReRendersTheSharedImage)
{
    StampImplCache cache(1 << 25);
    kr::Reference<Stamp> red = stampImgStamp(4), blue = stampImgStamp(4);
    red->set_color(1, 0, 0, 1);
    blue->set_color(0, 0, 1, 1);
    const uint8_t red0[4] = {255, 0, 0, 255};
    StampImageUse img = cache.get_stamp_image(red, 0, 0);
    // Counted before any pixels are read, and only one higher after the switch to blue:
    // get_stamp_image hands out an image already rendered, and reading it adds nothing.
    const int renders = img->renderCount();
    StampImgRead r = stampImgRead(img.get());
    EXPECT_GT(r.at(4, 4)[0], 200);
    // Kept past the release only to compare addresses with the next lookup.
    ILStampImg* shared = img.get();
    img.release();
    img = cache.get_stamp_image(blue, 0, 0);
    EXPECT_EQ(img.get(), shared);
    r = stampImgRead(img.get());
    EXPECT_EQ(r.at(4, 4)[0], 0);
    EXPECT_GT(r.at(4, 4)[2], 200);
    EXPECT_EQ(img->renderCount(), renders + 1);
    // The same source again renders nothing; a new colour on the stamp is
    // a new source.
    img.release();
    img = cache.get_stamp_image(blue, 0, 0);
    EXPECT_EQ(img->renderCount(), renders + 1);
    img.release();
    blue->set_color(0, 1, 0, 1);
    img = cache.get_stamp_image(blue, 0, 0);
    EXPECT_EQ(img->renderCount(), renders + 2);
    r = stampImgRead(img.get());
    EXPECT_GT(r.at(4, 4)[1], 200);
    // New pixels in the painter's source object reach the entry too.
    img.release();
    // The source object stays the same and only its image is replaced, so comparing source
    // pointers would miss the change. Red replaces the green set above.
    blue->get_source()->set_image(kr::Reference<ilImage>(new ilConstImg(ilPixel(ilTypeUChar, 4, red0))));
    img = cache.get_stamp_image(blue, 0, 0);
    EXPECT_EQ(img->renderCount(), renders + 3);
    r = stampImgRead(img.get());
    EXPECT_GT(r.at(4, 4)[0], 200);
    EXPECT_EQ(r.at(4, 4)[1], 0);
    // The entry holds copies of its own, not the painter's objects.
    EXPECT_NE(img->get_stamp()->get_source().get(), blue->get_source().get());
    EXPECT_NE(img->get_stamp()->get_profile().get(), blue->get_profile().get());
}

TEST(StampImplCache, BudgetEvictsLeastRecentlyUsed)
{
    StampImplCache cache(1 << 25);
    kr::Reference<Stamp> a = stampImgStamp(3), b = stampImgStamp(4), c = stampImgStamp(6);
    StampImplInst* ea = cache.get_stamp(a, 0, 0);
    cache.get_stamp(b, 0, 0);
    cache.get_stamp(c, 0, 0);
    EXPECT_EQ(cache.get_stamp(a, 0, 0), ea);  // a is the most recent now
    const int size = cache.get_cur_cache_size();
    EXPECT_GT(size, 0);

    // A budget of 0 evicts nothing, unlike the budget of 1 further down, which empties the cache.
    cache.set_max_cache_size(0);
    EXPECT_EQ(cache.entry_count(), 3);
    // Room for the newest two: b, the oldest, goes.
    cache.set_max_cache_size(size - 1);
    EXPECT_EQ(cache.entry_count(), 2);
    EXPECT_EQ(cache.get_stamp(a, 0, 0), ea);
    EXPECT_TRUE(cache.cacheOK());
    cache.set_max_cache_size(1);
    EXPECT_EQ(cache.entry_count(), 0);
    EXPECT_EQ(cache.get_cur_cache_size(), 0);

    // An entry above the whole budget stays alone.
    cache.get_stamp(stampImgStamp(100), 0, 0);
    EXPECT_EQ(cache.entry_count(), 1);
    cache.get_stamp(stampImgStamp(101), 0, 0);
    EXPECT_EQ(cache.entry_count(), 1);
    EXPECT_TRUE(cache.cacheOK());

    cache.clear();
    EXPECT_EQ(cache.get_cur_cache_size(), 0);
    EXPECT_EQ(cache.entry_count(), 0);
    EXPECT_TRUE(cache.cacheOK());
}

// A painter's memo of its last entry: reused only while the stamp, its
// profile's value and the cache's entries are as they were; a reuse counts
// as a hit and keeps the entry recent.
TEST(StampImplCache, MemoReusesTheLastEntryOnlyWhileNothingChanged)
{
    StampImplCache cache(1 << 25);
    const float ramp[4] = {0, 1, 1, 0};
    kr::Reference<Stamp> s = stampImgStamp(5);
    s->set_profile(kr::Reference<GenericFunction>(new LinearProfile(2, ramp)));
    StampCacheMemo memo;
    // The use ends with this statement. The raw pointer serves only to compare addresses while the
    // entry stays in the cache.
    ILStampImg* first = cache.get_stamp_image(s, 0, 0, &memo).get();
    EXPECT_EQ(cache.get_stamp_image(s, 0, 0, &memo).get(), first);
    EXPECT_EQ(cache.lookups(), 2);
    EXPECT_EQ(cache.hits(), 1);

    // Changed while notices are held back: still a change.
    s->SuspendNotifies();
    s->set_radius(9);
    ILStampImg* wide = cache.get_stamp_image(s, 0, 0, &memo).get();
    s->ResumeNotifies();
    EXPECT_NE(wide, first);
    EXPECT_EQ(wide->getXsize(), 19);
    EXPECT_EQ(cache.entry_count(), 2);

    // The profile edited in place, unseen by the stamp.
    const float flat[4] = {0, 1, 1, 1};
    // Edits the profile object the stamp already holds, so its pointer is unchanged and only a
    // comparison by value can tell.
    static_cast<LinearProfile*>(s->get_profile().get())->set_cv(2, flat);
    ILStampImg* edited = cache.get_stamp_image(s, 0, 0, &memo).get();
    EXPECT_NE(edited, wide);
    EXPECT_EQ(cache.entry_count(), 3);

    // The memo's entry evicted: a fresh lookup, no freed entry reused.
    cache.clear();
    StampImageUse again = cache.get_stamp_image(s, 0, 0, &memo);
    // Count and width are checked instead of the address, since a new entry may be allocated where
    // a freed one was.
    EXPECT_EQ(cache.entry_count(), 1);
    EXPECT_EQ(again->getXsize(), 19);
    again.release();

    // A reuse makes the entry the most recent: the other one is evicted.
    kr::Reference<Stamp> other = stampImgStamp(3);
    // Looked up without the memo, which therefore still refers to the entry of s.
    cache.get_stamp_image(other, 0, 0);
    ILStampImg* kept = cache.get_stamp_image(s, 0, 0, &memo).get();
    // The first reuse and this one; the lookups between them missed. The count also carries on
    // across clear().
    EXPECT_EQ(cache.hits(), 2);
    // One below the total forces out exactly one entry. That kept comes back on the next lookup
    // shows the other was the older.
    cache.set_max_cache_size(cache.get_cur_cache_size() - 1);
    EXPECT_EQ(cache.entry_count(), 1);
    EXPECT_EQ(cache.get_stamp_image(s, 0, 0, &memo).get(), kept);
    EXPECT_EQ(cache.entry_count(), 1);
    EXPECT_TRUE(cache.cacheOK());
}

TEST(StampImplCache, ProcessWideInstanceComesBackAfterDestroy)
{
    StampImplCache* c = StampImplCache::instance();
    EXPECT_EQ(c->get_max_cache_size(), 1 << 25);
    EXPECT_EQ(StampImplCache::instance(), c);
    StampImplCache::destroy();
    // Only checked for being non-null: c is dangling after destroy(), and the new instance may
    // even have the same address.
    EXPECT_NE(StampImplCache::instance(), nullptr);
    StampImplCache::destroy();
}
