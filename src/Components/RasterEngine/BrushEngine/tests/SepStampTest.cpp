/*
 * Paints dabs on small in-memory RGBA targets through PaintOps and reads the pixels back. PaintOps
 * delegates to a SoftPaintOps, whose SepILStampImpl keeps a shape stamp for coverage apart from
 * the user's stamp, and a colour replica for single colours. The cases check that changes to the
 * user's stamp reach the right one of these, that sub-pixel positions move the coverage, and that
 * textures stay fixed to the canvas. Two cases change process-wide switches, the single colour one
 * and the vector level, and put them back at their end so that later tests do not inherit them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BrushTestImages.h"
#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/SoftPaintOps.h"
#include "RasterEngine/BrushEngine/StampImpl.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

TEST(SepStamp, SingleColourPaintsThroughItsCoverage)
{
    kr::TempReference<ilImage> target = brushTestRgba(64, 64);
    kr::Reference<PaintOps> p(new PaintOps(target, 1));
    kr::Reference<Stamp> s(new Stamp);
    s->set_radius(5);
    s->setMaxRadius(10);
    s->set_color(0, 0, 1, 1);
    // Only the constant term is set, so coverage is 1 at any radius and the centre shows the
    // colour at nearly full strength.
    s->set_profile(kr::Reference<GenericFunction>(new Poly1D(1, 0, 0, 0, 0, 0, 0, 0)));
    p->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    ASSERT_EQ(p->set_stamp(s), 1);
    SoftPaintOps* soft = dynamic_cast<SoftPaintOps*>(p->delegate());
    // This has to hold before the cast below, because static_cast does not check that the object
    // is a SepILStampImpl.
    ASSERT_TRUE(soft->uses_separable());
    SepILStampImpl* sep = static_cast<SepILStampImpl*>(soft->stamp_impl());
    ASSERT_NE(sep->color_replica(), nullptr);
    EXPECT_EQ(sep->color_replica()->getXsize(), 22);  // 2 + 2 x max radius
    // The shape stamp is the user's with a one-channel full source.
    kr::TempReference<ilImage> shapeSrc = sep->shape_stamp()->get_il_source();
    ASSERT_FALSE(shapeSrc.isNull());
    EXPECT_EQ(shapeSrc->getNumChans(), 1);

    const ilXYobj at{32.5f, 32.5f};
    ASSERT_EQ(p->draw_stamps(&at, 1, nullptr), 0);
    const uint32_t centre = brushTestPixel(target.get(), 32, 32);
    // The pixel word holds alpha in its top byte, blue below it and red in the lowest, so a blue
    // dab leaves the low byte 0.
    EXPECT_GT(centre >> 24, 240u);
    EXPECT_GT((centre >> 16) & 0xFF, 240u);
    EXPECT_EQ(centre & 0xFF, 0u);
    EXPECT_EQ(brushTestPixel(target.get(), 20, 20), 0u);
    // The pair is the painter's again afterwards, and no source alpha is left.
    BlendFactor sf, df;
    p->get_blend_func(sf, df);
    EXPECT_EQ(sf, BlendState::BlendOne);
    EXPECT_TRUE(p->src_alpha_img().isNull());
    // Single colours switch the painter's own flag, not the process's.
    EXPECT_EQ(soft->single_color_stamp_, 1);

    // A dab wider than the replica rebuilds it at its size plus 2.
    s->set_radius(15);
    ASSERT_EQ(p->draw_stamps(&at, 1, nullptr), 0);
    // 33 less the 2 leaves a dab of 31 pixels, which is 2 x 15 + 1.
    EXPECT_EQ(sep->color_replica()->getXsize(), 33);
}

TEST(SepStamp, SingleColourSwitchIsThePaintersOwn)
{
    const int before = BlendState::SingleColorStamp_;
    // The process-wide switch starts at 0, so the 1 seen later in the painter's flag cannot have
    // come from it.
    BlendState::SingleColorStamp(0);
    kr::TempReference<ilImage> target = brushTestRgba(32, 32);
    // The second painter gets no stamp, so its flag keeps the value -1, which stands for no choice
    // of its own.
    kr::Reference<PaintOps> p(new PaintOps(target, 1)), q(new PaintOps(brushTestRgba(8, 8), 1));
    kr::Reference<Stamp> s(new Stamp);
    s->set_color(1, 0, 0, 1);
    ASSERT_EQ(p->set_stamp(s), 1);
    SoftPaintOps* soft = dynamic_cast<SoftPaintOps*>(p->delegate());
    ASSERT_TRUE(soft->uses_separable());
    const ilXYobj at{16, 16};
    ASSERT_EQ(p->draw_stamps(&at, 1, nullptr), 0);
    EXPECT_EQ(soft->single_color_stamp_, 1);
    EXPECT_EQ(BlendState::SingleColorStamp_, 0);
    // Another painter still follows the process-wide switch.
    EXPECT_EQ(dynamic_cast<SoftPaintOps*>(q->delegate())->single_color_stamp_, -1);
    // An image source turns the painter's switch off, again only its own.
    BlendState::SingleColorStamp(1);
    s->set_method(SrcToStampSeparable);
    s->set_source(brushTestImageStamp(4)->get_source());
    // Nothing is drawn after the source changed, so the change itself has to reach the painter
    // through the stamp.
    EXPECT_EQ(soft->single_color_stamp_, 0);
    EXPECT_EQ(BlendState::SingleColorStamp_, 1);
    BlendState::SingleColorStamp(before);
}

TEST(SepStamp, UserChangesReachTheShapeStamp)
{
    kr::TempReference<ilImage> target = brushTestRgba(16, 16);
    kr::Reference<PaintOps> p(new PaintOps(target, 1));
    kr::Reference<Stamp> s(new Stamp);
    // The implementation is built straight on the stamp and nothing is drawn, so each change below
    // must show in the shape stamp without a draw.
    SepILStampImpl sep(s, p.get());
    ASSERT_TRUE(sep.implemented());
    kr::Reference<Stamp> shape = sep.shape_stamp();
    s->set_radius(7);
    s->set_opacity(0.5f);
    s->set_squish(0.5f);
    s->set_angle(20);
    EXPECT_EQ(shape->get_radius(), 7.0f);
    EXPECT_EQ(shape->get_opacity(), 0.5f);
    EXPECT_EQ(shape->get_squish(), 0.5f);
    EXPECT_EQ(shape->get_angle(), 20.0f);
    s->set_sides(3);
    s->set_source_offset(4, 4);
    // Sides and source offset are not passed on: the shape stamp stays at 40 sides and at offset
    // 0.
    EXPECT_EQ(shape->get_sides(), 40);
    // Both start at 1, so a call that wrote nothing would not pass for an offset of 0.
    int ox = 1, oy = 1;
    shape->get_source_offset(ox, oy);
    EXPECT_EQ(ox, 0);
    // A colour change keeps the shape's coverage source.
    kr::Reference<ImagePaintObj> before = shape->get_source();
    s->set_color(1, 0, 0, 1);
    // The pointers are compared while the first source is still referenced, so a new object at a
    // reused address cannot pass for the old one.
    EXPECT_EQ(shape->get_source().get(), before.get());
    EXPECT_EQ(shape->get_method(), SrcToStampDefault);
}

TEST(SepStamp, SubPixelShiftMovesCoverage)
{
    kr::TempReference<ilImage> a = brushTestRgba(32, 32), b = brushTestRgba(32, 32);
    auto paint = [](kr::TempReference<ilImage> t, float x, float y, kr::Reference<GenericFunction> profile) {
        kr::Reference<PaintOps> p(new PaintOps(t, 1));
        kr::Reference<Stamp> s(new Stamp);
        s->set_radius(4);
        s->setMaxRadius(8);
        s->set_profile(profile);
        p->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
        p->set_stamp(s);
        const ilXYobj at{x, y};
        EXPECT_EQ(p->draw_stamps(&at, 1, nullptr), 0);
    };
    // Flat coverage makes the interior the same wherever the dab sits, so only the rim can tell
    // the two positions apart.
    kr::Reference<GenericFunction> flat(new Poly1D(1, 0, 0, 0, 0, 0, 0, 0));
    paint(a, 16.5f, 16.5f, flat);
    paint(b, 16.9f, 16.5f, flat);
    // Both land on pixel 16; the fraction 0.4 moves the coverage right, so
    // the left rim loses what the interior keeps.
    EXPECT_LT(brushTestPixel(b.get(), 12, 16) >> 24, brushTestPixel(a.get(), 12, 16) >> 24);
    EXPECT_EQ(brushTestPixel(b.get(), 16, 16) >> 24, brushTestPixel(a.get(), 16, 16) >> 24);
    // The rim of the unshifted dab must be strong, or the comparison above could be met by two
    // faint values.
    EXPECT_GT(brushTestPixel(a.get(), 12, 16) >> 24, 200u);

    // A hard solid profile is not shifted: it lands half a pixel on.
    kr::TempReference<ilImage> c = brushTestRgba(32, 32), d = brushTestRgba(32, 32);
    kr::Reference<GenericFunction> hard(new SolidProfile(1, true));
    paint(c, 16.1f, 16.1f, hard);
    paint(d, 16.4f, 16.4f, hard);
    // The square from 8 to 23 takes in the whole dab, which reaches 4 pixels or so around pixel
    // 16.
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x)
            ASSERT_EQ(brushTestPixel(c.get(), x, y), brushTestPixel(d.get(), x, y)) << x << "," << y;
}

TEST(SepStamp, CanvasTextureStaysAnchored)
{
    // A 64 x 64 texture whose red byte is the column.
    ilZTMemoryImg* tex = new ilZTMemoryImg(ilSize(64, 64, 4), ilTypeUChar, ilOrderInterleaved, false);
    tex->setColorModel(ilModelRGBA);
    std::vector<uint32_t> px(64 * 64);
    // Four per column keeps the red byte in range, as column 63 gives 252.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            px[size_t(y * 64 + x)] = 0xFF000000u | uint32_t(x * 4);
    tex->setTile(0, 0, 64, 64, px.data());
    kr::Reference<Stamp> s(new Stamp);
    s->set_source(kr::Reference<ImagePaintObj>(new ImagePaintObj(kr::Reference<ilImage>(tex))));
    s->set_method(SrcToStampSeparable);
    s->set_radius(3);
    s->set_profile(kr::Reference<GenericFunction>(new SolidProfile(1, true)));
    kr::TempReference<ilImage> target = brushTestRgba(64, 64);
    kr::Reference<PaintOps> p(new PaintOps(target, 1));
    // One and zero replace the target, so the pixel read back is the texture times coverage with
    // nothing of the old pixel mixed in.
    p->blend_func(BlendState::BlendOne, BlendState::BlendZero);
    ASSERT_EQ(p->set_stamp(s), 1);
    // A texture tied to the dab would show the same column at both points; one fixed to the canvas
    // shows columns 20 and 40.
    const ilXYobj pts[2] = {{20, 20}, {40, 20}};
    ASSERT_EQ(p->draw_stamps(pts, 2, nullptr), 0);
    // The texture's column under each dab (80 and 160), times coverage.
    EXPECT_NEAR(double(brushTestPixel(target.get(), 20, 20) & 0xFF), 80, 2);
    EXPECT_NEAR(double(brushTestPixel(target.get(), 40, 20) & 0xFF), 160, 3);
}

// The sub-pixel shift of small dabs, on every vector level, against its
// rule: 16-bit weights on the blocks of 16 while more than 16 pixels remain,
// 8-bit weights on the rest, over widths around the block and vector steps
// and weights at their ends.
TEST(SepStamp, CoverageShiftMatchesItsRuleOnEveryLevel)
{
    const int saved = blendSimdLevel();
    // A linear congruential generator with a fixed seed gives the same bytes on each run. The top
    // byte is used because the low bits of such a generator repeat after short cycles.
    uint32_t seed = 9;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 24;
    };
    // One weight for each of the four pixels a shifted pixel overlaps: itself, right, below, and
    // below right. The sets sum to at most 65535 and 255, so four bytes of 255 give 255 x 65535 >>
    // 16 = 254, and the cap at 255 is not reached with this table.
    struct Weights {
        uint32_t w16[4], w8[4];
    };
    const Weights table[] = {
        {{16383, 16383, 16383, 16383}, {64, 64, 64, 63}},
        {{65535, 0, 0, 0}, {255, 0, 0, 0}},
        {{0, 0, 0, 65534}, {0, 0, 0, 254}},
        {{1200, 30000, 9000, 25335}, {5, 117, 35, 98}},
    };
    for (int w : {1, 7, 8, 9, 12, 16, 17, 18, 24, 30, 33, 40, 64, 100})
        for (const Weights& wt : table) {
            // Each result reads the pixel to its right and the row below, so the padded input has
            // one more column and one more row than the output.
            const int h = 5, pw = w + 1;
            std::vector<uint8_t> pad(size_t(pw) * size_t(h + 1));
            for (auto& b : pad)
                b = static_cast<uint8_t>(next() % 3 == 0 ? 255 : next());
            std::vector<uint8_t> want(size_t(w) * size_t(h));
            // At least one pixel is always left to the 8-bit weights. Width 17 gives 16 and leaves
            // one, width 64 gives 48 and leaves 16, and width 16 uses 8-bit weights throughout.
            const int n16 = w > 16 ? ((w - 1) / 16) * 16 : 0;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) {
                    const uint8_t* r0 = pad.data() + size_t(j) * size_t(pw);
                    const uint8_t* r1 = r0 + pw;
                    const uint32_t* k = i < n16 ? wt.w16 : wt.w8;
                    const uint32_t sum = r0[i] * k[0] + r0[i + 1] * k[1] + r1[i] * k[2] + r1[i + 1] * k[3];
                    const uint32_t v = i < n16 ? sum >> 16 : sum >> 8;
                    want[size_t(j) * size_t(w) + size_t(i)] = static_cast<uint8_t>(v > 255 ? 255 : v);
                }
            for (int level = 0; level <= 2; ++level) {
                blendSimdForceLevel(level);
                // The extra byte is a guard against writes past the end; it is taken off again
                // below so that the two vectors have equal sizes.
                std::vector<uint8_t> got(want.size() + 1, 0xA5);
                stampShiftCoverage(pad.data(), w, h, wt.w16, wt.w8, got.data());
                EXPECT_EQ(0xA5, got.back()) << "nothing past the raster";
                got.pop_back();
                ASSERT_EQ(want, got) << "level " << blendSimdLevel() << " width " << w;
            }
        }
    blendSimdForceLevel(saved);
}
