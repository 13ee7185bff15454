// Thumbnails, transforms, moves, cuts by selection, tiled mask inversion
// and product, and the point-and-box tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "AddIns/Illustration/RasterPaint/ImageUtility.h"
#include "Base/Linear/Matrix2.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/TiledImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace imageutiltest {

// Runs the image helpers on small pictures whose results can be worked out by hand, and reads
// single pixels back. Paged images serve the thumbnail, transform and move tests, flat memory
// images the cut of single pixels, and tiled images the mask arithmetic, where it also matters
// whether a tile stays one colour. The last test needs no image and checks points, rays and lines
// against a box.
constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u;

// Asks for four interleaved bytes whatever the image's own layout, so paged and memory images can
// be compared with the same words. Red is the low byte and alpha the high one.
uint32_t word(ilImage* image, int x, int y)
{
    uint32_t v = 0;
    const ilConfig four(ilTypeUChar, ilOrderInterleaved, 4);
    image->getTile(x, y, 1, 1, &v, &four);
    return v;
}

kr::TempReference<ilSmartImage> paint()
{
    return kr::TempReference<ilSmartImage>(new ilSmartImage(NullPixel));
}

// The right and bottom edges are excluded: 0, 0, 8, 8 fills columns and rows 0 to 7.
void fill(ilSmartImage* image, int x0, int y0, int x1, int y1, uint32_t v)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            image->SetPixelExp(x, y, v);
}

// Points are row vectors: (x, y) goes to (x * m00 + y * m10 + tx, x * m01 + y * m11 + ty). The
// expected positions in the transform tests follow from this order; swapping m01 and m10 would
// turn the other way.
krLinear::AffineMatrix2 matrix(double m00, double m01, double m10, double m11, double tx, double ty)
{
    krLinear::AffineMatrix2 m;
    const double p[6] = {m00, m01, m10, m11, tx, ty};
    m.set(p);
    return m;
}

TEST(Thumbnail, FitsAndCentresTheContent)
{
    kr::TempReference<ilSmartImage> wide = paint();
    // Width limits the scale: 100 / 1000 = 0.1 is smaller than 100 / 500 = 0.2, so the height
    // becomes 50 and 25 rows are left above and below.
    fill(wide.get(), 0, 0, 1000, 500, kRed);
    kr::TempReference<ilZTMemoryImg> t =
        epImageUtility::createThumbnail(kr::TempReference<ilWQMImage>(wide.get()), 100, 100, 0);
    ASSERT_FALSE(t.isNull());
    // 100 x 50 at (0, 25) on the grey.
    const int cases[][3] = {{50, 24, 0}, {50, 25, 1}, {0, 50, 1}, {99, 74, 1}, {50, 75, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(word(t.get(), c[0], c[1]), c[2] ? kRed : 0xFFE1E1E1u) << c[0] << "," << c[1];

    // Nothing is painted, so only the background shows. With 4 as the last argument it changes
    // shade every four pixels across and down, so (4, 4) has the shade of (0, 0) again; with 0, as
    // above, it is one flat grey.
    kr::TempReference<ilZTMemoryImg> bare =
        epImageUtility::createThumbnail(kr::TempReference<ilWQMImage>(paint().get()), 16, 8, 4);
    EXPECT_EQ(word(bare.get(), 0, 0), 0xFFEEEEEEu);
    EXPECT_EQ(word(bare.get(), 4, 0), 0xFFFFFFFFu);
    EXPECT_EQ(word(bare.get(), 4, 4), 0xFFEEEEEEu);
    // A size of zero gives a null reference, not an empty picture.
    EXPECT_TRUE(epImageUtility::createThumbnail(kr::TempReference<ilWQMImage>(wide.get()), 0, 10, 0).isNull());
}

TEST(Thumbnail, MasksShowInTheFrisketColour)
{
    kr::TempReference<ilSmartImage> mask(new ilSmartImage(NullMaskPixel));
    // The mask value becomes the alpha, 200 = 0xC8, while red stays at 255 and is not multiplied
    // by it. A mask value of 0 gives a wholly zero word, without any red.
    mask->SetPixelExp(0, 0, 200);
    kr::TempReference<ilZTMemoryImg> out(new ilZTMemoryImg(ilSize(2, 1, 1, 4), ilTypeUChar, ilOrderInterleaved));
    epImageUtility::pointSample(mask.get(), ilTile(0, 0, 0, 2, 1, 1), out.get());
    EXPECT_EQ(word(out.get(), 0, 0), 0xC80000FFu);
    EXPECT_EQ(word(out.get(), 1, 0), 0u);
}

TEST(Transform, RotationAndShearReachTheContent)
{
    // Left half red, right half blue; a quarter turn puts the halves one
    // above the other.
    kr::TempReference<ilSmartImage> img = paint();
    fill(img.get(), 10, 10, 20, 20, kRed);
    fill(img.get(), 20, 10, 30, 20, kBlue);
    const ilTile area(10, 10, 0, 20, 10, 1);
    // Here x' = 100 - y and y' = x. Columns 10 to 29 become rows 10 to 29, and rows 10 to 19 land
    // between x = 80 and 90, hence a box 10 wide and 20 high.
    const ilTile t = epImageUtility::imageTransform(kr::TempReference<ilWQMImage>(img.get()), area,
                                                    matrix(0, 1, -1, 0, 100, 0));
    EXPECT_EQ(t.x, 80);
    EXPECT_EQ(t.y, 10);
    EXPECT_EQ(t.nx, 10);
    EXPECT_EQ(t.ny, 20);
    // The seam, at x = 20 before the turn, is now at y = 20. Rows 14 and 26 keep clear of it and
    // of the outer edges, where resampling could mix colours.
    for (int x : {81, 85, 88}) {
        EXPECT_EQ(word(img.get(), x, 14), kRed) << x;
        EXPECT_EQ(word(img.get(), x, 26), kBlue) << x;
    }
    EXPECT_EQ(word(img.get(), 15, 15), 0u) << "the old area is cleared";

    // A shear leaves the corners of its bounding box empty.
    kr::TempReference<ilSmartImage> sq = paint();
    fill(sq.get(), 10, 10, 30, 30, kRed);
    ilTileManager damage = epImageUtility::imageTransform(kr::TempReference<ilWQMImage>(sq.get()),
                                                          matrix(1, 0, 1, 1, 0, 0));
    // The shear adds y to x, so the source column is x - y: 22 - 28 = -6 misses the square, while
    // 50 - 28 = 22 and 30 - 11 = 19 lie in it.
    EXPECT_EQ(word(sq.get(), 22, 28) >> 24, 0u);
    EXPECT_EQ(word(sq.get(), 50, 28), kRed);
    EXPECT_EQ(word(sq.get(), 30, 11), kRed);
    // The damage joins the old square, from 10 to 30, with the sheared box, from 20 to 60.
    // Reporting only the new box would leave the cleared columns out of a redraw.
    const ilTile u = damage.getUnionTile();
    EXPECT_EQ(u.x, 10);
    EXPECT_EQ(u.x + u.nx, 60);
}

TEST(Transform, OnlyTheIdentityConstantSkips)
{
    kr::TempReference<ilSmartImage> img = paint();
    fill(img.get(), 0, 0, 8, 8, kRed);
    const ilTile area(0, 0, 0, 8, 8, 1);
    EXPECT_EQ(epImageUtility::imageTransform(kr::TempReference<ilWQMImage>(img.get()), area,
                                             krLinear::AffineMatrix2::Identity)
                  .nx,
              8);
    // A separate matrix with the same values as the identity. Whichever path it takes, the size
    // and the content must come out unchanged.
    const ilTile t = epImageUtility::imageTransform(kr::TempReference<ilWQMImage>(img.get()), area,
                                                    krLinear::AffineMatrix2(1.0));
    EXPECT_EQ(t.nx, 8);
    EXPECT_EQ(word(img.get(), 3, 3), kRed);
    // Scale by two about the origin, moved by (5, 0).
    const ilTile s = epImageUtility::imageTransform(kr::TempReference<ilWQMImage>(img.get()), area,
                                                    krLinear::Point2(0, 0), krLinear::Vector2(5, 0),
                                                    krLinear::Vector2(2, 2), 0.0, 1, 0);
    // x' = 2 * x + 5 takes the edges 0 and 8 to 5 and 21.
    EXPECT_EQ(s.nx, 16);
    EXPECT_EQ(s.x, 5);
    // The last column and row of the doubled square. The next check reads left of x = 5, where
    // only the old content had been.
    EXPECT_EQ(word(img.get(), 20, 15), kRed);
    EXPECT_EQ(word(img.get(), 2, 2), 0u);
}

TEST(Translate, MovesByWholePixels)
{
    kr::TempReference<ilSmartImage> img = paint();
    fill(img.get(), 10, 10, 14, 12, kBlue);
    // No offset, or an image with no content, moves nothing and reports no damage.
    EXPECT_TRUE(epImageUtility::imageTranslate(img, 0, 0).isEmpty());
    EXPECT_TRUE(epImageUtility::imageTranslate(paint(), 3, 3).isEmpty());
    // Columns 10 to 13 go to 210 to 213, rows 10 and 11 to 7 and 8. The damage spans both places,
    // so it starts at the old left edge and the new top edge and ends at the new right edge and
    // the old bottom edge.
    ilTileManager damage = epImageUtility::imageTranslate(kr::TempReference<ilWQMImage>(img.get()), 200, -3);
    EXPECT_EQ(word(img.get(), 210, 7), kBlue);
    EXPECT_EQ(word(img.get(), 213, 8), kBlue);
    EXPECT_EQ(word(img.get(), 10, 10), 0u);
    const ilTile u = damage.getUnionTile();
    EXPECT_EQ(u.x, 10);
    EXPECT_EQ(u.y, 7);
    EXPECT_EQ(u.x + u.nx, 214);
    EXPECT_EQ(u.y + u.ny, 12);
}

TEST(CutBySelection, SplitsEachPixelByItsMask)
{
    // A source pixel with premultiplied colour, the mask over it, and the two parts expected. The
    // cutout's alpha is the smaller of alpha and mask, its channels shrink in proportion, and the
    // leftover is the source minus the cutout. For mask 0x40 under alpha 0x80, each 0x64 splits
    // into two halves of 0x32.
    struct Case {
        uint32_t s;
        uint8_t m;
        uint32_t cut, left;
    };
    const Case cases[] = {
        {0x80646464u, 0x80, 0x80646464u, 0u},           // mask = alpha: wholly to the cutout
        {0x80646464u, 0xFF, 0x80646464u, 0u},
        {0x80646464u, 0x00, 0x00000000u, 0x80646464u},  // mask 0: wholly to the leftover
        {0x80646464u, 0x40, 0x40323232u, 0x40323232u},
        {0xFF0A0B0Cu, 0x55, 0x55030304u, 0xAA070808u},  // channels truncated into the cutout
    };
    // One pixel for each case, side by side in a single row.
    const int n = int(sizeof cases / sizeof cases[0]);
    auto mem = [&](int c) {
        return kr::TempReference<ilZTMemoryImg>(new ilZTMemoryImg(ilSize(n, 1, 1, c), ilTypeUChar, ilOrderInterleaved));
    };
    kr::TempReference<ilZTMemoryImg> src = mem(4), mask = mem(1), cut = mem(4), left = mem(4), only = mem(4);
    for (int i = 0; i < n; ++i) {
        src->setTile(i, 0, 1, 1, const_cast<uint32_t*>(&cases[i].s));
        mask->setTile(i, 0, 1, 1, const_cast<uint8_t*>(&cases[i].m));
    }
    ASSERT_TRUE(epImageUtility::cutImageWithSelection(src, mask, cut, left));
    // The call that makes only the leftover must agree with the one that makes both parts.
    ASSERT_TRUE(epImageUtility::getImageLeftoverWithSelection(src, mask, only));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(word(cut.get(), i, 0), cases[i].cut) << i;
        EXPECT_EQ(word(left.get(), i, 0), cases[i].left) << i;
        EXPECT_EQ(word(only.get(), i, 0), cases[i].left) << i;
    }
    // A cutout whose size differs from the source is refused with false.
    kr::TempReference<ilZTMemoryImg> other(new ilZTMemoryImg(ilSize(2, 2, 1, 4), ilTypeUChar, ilOrderInterleaved));
    EXPECT_FALSE(epImageUtility::cutImageWithSelection(src, mask, other, left));
}

using Grey = krTiledImage::TypedImage<unsigned char>;

// A solid tile holds one value for all its pixels. A filled one repeats v, v + 1, v + 2, so a
// reader can tell neighbouring pixels apart. The tile type is set before the colour or the raw
// data is written, since that decides which storage is in use.
void setTile(krTiledImage::Image& image, int tx, int ty, bool solid, uint8_t v)
{
    krTiledImage::TileNodeWriter w(image.tileContainer().getTileNode(krTiledImage::Pos(tx, ty)));
    ASSERT_NE(w.node(), nullptr);
    if (solid) {
        w->convertTileType(krTiledImage::Tile::Solid, image, false);
        w->setColor(&v, image);
    } else {
        w->convertTileType(krTiledImage::Tile::Filled, image, false);
        uint8_t* p = static_cast<uint8_t*>(w->rawData());
        // 16384 is 128 * 128, one byte for each pixel of a tile.
        for (int i = 0; i < 16384; ++i)
            p[i] = uint8_t(v + i % 3);
    }
}

const krTiledImage::TileNode* node(const krTiledImage::Image& image, int tx, int ty)
{
    return image.tileContainer().getTileNode(krTiledImage::Pos(tx, ty));
}

// The index counts only in a filled tile; a solid one gives its single colour for any index.
uint8_t value(const krTiledImage::Image& image, int tx, int ty, int i)
{
    const krTiledImage::TileNode* n = node(image, tx, ty);
    return n->isFilled() ? static_cast<const uint8_t*>(n->rawData())[i]
                         : *static_cast<const uint8_t*>(n->getColor(image));
}

TEST(TiledMasks, InvertAndMultiplyKeepSolidTilesSolid)
{
    Grey a, b, inv, prod;
    // Two tiles side by side. The result images are not reserved here, so the operations must size
    // them themselves.
    a.reserve(256, 128);
    b.reserve(256, 128);
    setTile(a, 0, 0, true, 255);
    setTile(b, 0, 0, true, 255);
    // A filled tile times a solid one cannot stay one colour, so this pair checks the filled
    // result while tile 0 checks the solid one.
    setTile(a, 1, 0, false, 128);
    setTile(b, 1, 0, true, 128);

    epImageUtility::invertMaskImage(&a, &inv);
    EXPECT_TRUE(node(inv, 0, 0)->isSolid());
    EXPECT_EQ(value(inv, 0, 0, 0), 0);
    EXPECT_TRUE(node(inv, 1, 0)->isFilled());
    EXPECT_EQ(value(inv, 1, 0, 1), 255 - 129);

    epImageUtility::multiplyMaskImage(&a, &b, &prod);
    EXPECT_TRUE(node(prod, 0, 0)->isSolid());
    EXPECT_EQ(value(prod, 0, 0, 0), 255) << "two full masks stay full";
    EXPECT_TRUE(node(prod, 1, 0)->isFilled());
    EXPECT_EQ(value(prod, 1, 0, 0), 64);   // round(128 * 128 / 255)
    EXPECT_EQ(value(prod, 1, 0, 2), 65);   // round(130 * 128 / 255)
}

TEST(TiledMasks, CutBySolidAndFilledMasks)
{
    krTiledImage::TypedImage<krImage::Byte4> src, cut, left;
    Grey mask;
    src.reserve(256, 128);
    mask.reserve(256, 128);
    {
        // The writers end with this block, before the source is read by the cut.
        krTiledImage::TileNodeWriter w(src.tileContainer().getTileNode(krTiledImage::Pos(0, 0)));
        w->convertTileType(krTiledImage::Tile::Solid, src, false);
        const uint32_t s = 0x80646464u;
        w->setColor(&s, src);
        krTiledImage::TileNodeWriter w2(src.tileContainer().getTileNode(krTiledImage::Pos(1, 0)));
        w2->convertTileType(krTiledImage::Tile::Solid, src, false);
        w2->setColor(&s, src);
    }
    setTile(mask, 0, 0, true, 0x40);
    setTile(mask, 1, 0, false, 0x7F);  // 0x7F, 0x80, 0x81, ...
    epImageUtility::cutImageWithSelection(&src, &mask, &cut, &left);
    ASSERT_TRUE(node(cut, 0, 0)->isSolid());
    uint32_t c = 0, l = 0;
    // The colour comes back as a pointer to raw bytes, so its four bytes are copied into a word
    // for comparing.
    std::memcpy(&c, node(cut, 0, 0)->getColor(cut), 4);
    std::memcpy(&l, node(left, 0, 0)->getColor(left), 4);
    EXPECT_EQ(c, 0x40323232u);
    EXPECT_EQ(l, 0x40323232u);
    ASSERT_TRUE(node(cut, 1, 0)->isFilled());
    const uint32_t* cp = static_cast<const uint32_t*>(node(cut, 1, 0)->rawData());
    const uint32_t* lp = static_cast<const uint32_t*>(node(left, 1, 0)->rawData());
    // The first pixel's mask, 0x7F, is one below the alpha 0x80, so a single step of alpha stays
    // behind. The second pixel's mask equals the alpha and takes everything.
    EXPECT_EQ(cp[0] >> 24, 0x7Fu);
    EXPECT_EQ(lp[0] >> 24, 0x01u);
    EXPECT_EQ(cp[1], 0x80646464u);
    EXPECT_EQ(lp[1], 0u);
}

TEST(BoxTests, PointsRaysAndLines)
{
    const ilTile box(10, 10, 0, 11, 11, 1);  // 10 .. 20
    using P = krLinear::Point2;
    using V = krLinear::Vector2;
    EXPECT_FALSE(epImageUtility::isPointOutsideBound(P(10, 10), box));
    // The box reaches up to 21, where pixel 20 ends: 20.9 is inside, 21 itself outside.
    EXPECT_FALSE(epImageUtility::isPointOutsideBound(P(20.9, 15), box));
    EXPECT_TRUE(epImageUtility::isPointOutsideBound(P(21, 15), box));
    EXPECT_TRUE(epImageUtility::isPointOutsideBound(P(15, 9.99), box));

    // A ray runs from p in direction d without an end, and counts as outside when it meets the box
    // nowhere ahead of its start.
    struct Ray {
        P p;
        V d;
        bool outside;
    };
    const Ray rays[] = {
        {P(15, 15), V(1, 0), false},   // starts inside
        {P(0, 15), V(1, 0), false},    // towards the box
        {P(0, 15), V(-1, 0), true},    // away from it
        {P(0, 0), V(1, -1), true},     // beside it
        {P(0, 30), V(1, 0), true},     // passes below
        {P(0, 0), V(1, 1), false},     // through the corners
    };
    for (const Ray& r : rays)
        EXPECT_EQ(epImageUtility::isRayOutsideBound(r.p, r.d, box), r.outside) << r.p[0] << "," << r.p[1];

    EXPECT_TRUE(epImageUtility::isLineOutsideBound(P(0, 0), P(5, 30), box));    // both left
    EXPECT_TRUE(epImageUtility::isLineOutsideBound(P(0, 25), P(30, 40), box));  // both below
    EXPECT_FALSE(epImageUtility::isLineOutsideBound(P(0, 15), P(30, 15), box)); // across
    // Both ends lie on x + y = 12, while the nearest corner (10, 10) has the sum 20. The line's
    // own bounding box overlaps the box, so comparing sides alone could not reject it. The next
    // line has x + y = 25 and passes through (12, 13), inside.
    EXPECT_TRUE(epImageUtility::isLineOutsideBound(P(0, 12), P(12, 0), box));   // cuts the corner's outside
    EXPECT_FALSE(epImageUtility::isLineOutsideBound(P(0, 25), P(25, 0), box));
}

}  // namespace imageutiltest
