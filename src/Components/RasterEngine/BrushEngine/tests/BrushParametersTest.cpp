/*
 * Checks the value types that brush painting rests on: colour conversion and premultiplying,
 * copying and comparing brush settings, and the mapping between named blend functions and factor
 * pairs. The two helpers supply a stamp that compares by one number and a small RGBA image of one
 * colour. The tests share no state, but within a test later checks often build on values set
 * earlier, so the order of statements matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RasterEngine/BrushEngine/BrushParameters.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

namespace {

// A reference stamp compared by one number.
class BrushTestRef : public BrushStampReferenceStamp {
public:
    BrushTestRef(const char* name, int v) : BrushStampReferenceStamp(name), value(v) {}
    BrushStampReferenceStamp* Clone() const override { return new BrushTestRef(*this); }
    bool IsEqualTo(const BrushStampReferenceStamp* o) const override
    {
        // The cast is unchecked, so both stamps must be BrushTestRef. Names are not looked at
        // here.
        return static_cast<const BrushTestRef*>(o)->value == value;
    }
    int value;
};

kr::TempReference<ilImage> brushTestImage(uint32_t fill)
{
    ilZTMemoryImg* img = new ilZTMemoryImg(ilSize(8, 8, 4), ilTypeUChar, ilOrderInterleaved, false);
    img->setColorModel(ilModelRGBA);
    std::vector<uint32_t> px(64, fill);
    img->setTile(0, 0, 8, 8, px.data());
    return kr::TempReference<ilImage>(img);
}

}  // namespace

TEST(PaintColor, PackedWordsAndBytesRoundTrip)
{
    // Red sits in the lowest byte and alpha in the highest, so this word is 0x80FF0040.
    const unsigned word = 64u | (0u << 8) | (255u << 16) | (128u << 24);
    PaintColor c(word);
    EXPECT_FLOAT_EQ(c.r, float(64 * 0.003921568859368563));
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 1.0f);
    unsigned back = 0;
    c.Get(back);
    EXPECT_EQ(back, word);
    // Each byte value must survive the trip through float; a conversion back that landed one step
    // low would fail here.
    for (int v = 0; v < 256; ++v) {
        PaintColor one((unsigned char)v, (unsigned char)v, (unsigned char)v, (unsigned char)v);
        unsigned char r, g, b, a;
        one.Get(r, g, b, a);
        ASSERT_EQ(r, v);
        ASSERT_EQ(a, v);
    }
    PaintColor clamped(1.5f, -0.1f, 0.5f, 2.0f);
    EXPECT_EQ(clamped, PaintColor(1.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(clamped.GetAlpha(), 255);
    unsigned px = 0;
    const ilPixel pixel = c.GetilPixel();
    EXPECT_EQ(pixel.nc(), 4);
    EXPECT_EQ(PaintColor(pixel), c);
    // A single-channel pixel gives black with alpha. The byte 1 becomes alpha 1.0, not 1/255.
    const uint8_t alphaOnly = 1;
    EXPECT_EQ(PaintColor(ilPixel(ilTypeUChar, 1, &alphaOnly)), PaintColor(0.0f, 0.0f, 0.0f, 1.0f));
    (void)px;
}

TEST(PaintColor, ForcePremultOnlyWhenNeeded)
{
    PaintColor a(0.5f, 0.5f, 0.5f, 0.5f);
    a.ForcePremult();
    EXPECT_EQ(a, PaintColor(0.5f, 0.5f, 0.5f, 0.5f));
    // One channel above alpha is enough to scale all three: 0.6 exceeds 0.5, so 0.6 becomes 0.3
    // and 0.2 becomes 0.1. In the case before, no channel exceeds alpha and nothing changes.
    PaintColor b(0.6f, 0.2f, 0.2f, 0.5f);
    b.ForcePremult();
    EXPECT_FLOAT_EQ(b.r, 0.3f);
    EXPECT_FLOAT_EQ(b.g, 0.1f);
    EXPECT_FLOAT_EQ(b.b, 0.1f);
    EXPECT_FLOAT_EQ(b.a, 0.5f);
}

TEST(BrushParameters, ReferenceStampsAreNamedClonedAndCompared)
{
    BrushTestRef none(nullptr, 1);
    EXPECT_TRUE(none.IsBrushStampReferenceType("none"));
    const std::string longName(300, 'x');
    BrushTestRef cut(longName.c_str(), 1);
    EXPECT_EQ(std::string(cut.name()), std::string(127, 'x'));

    BrushParameters p;
    p.setStamp(new BrushTestRef("tex", 5));
    BrushParameters q(p);
    ASSERT_NE(q.stamp(), nullptr);
    // Copying clones the stamp, so the pointers differ while the shapes still compare equal.
    EXPECT_NE(q.stamp(), p.stamp());
    EXPECT_FALSE(p.BrushShapeIsDifferent(q));
    q.setStamp(new BrushTestRef("tex", 6));
    EXPECT_TRUE(p.BrushShapeIsDifferent(q));
    // The value is 5 again, so only the name can make this differ.
    q.setStamp(new BrushTestRef("other", 5));
    EXPECT_TRUE(p.BrushShapeIsDifferent(q));
    // Without a stamp on this side, shape values and profiles decide.
    BrushParameters r, s;
    s.setStamp(new BrushTestRef("tex", 1));
    EXPECT_FALSE(r.BrushShapeIsDifferent(s));
    const float scale = 2.0f;
    // Copies the bits of 2.0f into the slot without converting the number to the slot's type.
    std::memcpy(&s.shape_values[1], &scale, 4);
    EXPECT_TRUE(r.BrushShapeIsDifferent(s));
    s.shape_values[1] = 0;
    s.shape_values[3] = 7;  // not compared
    EXPECT_FALSE(r.BrushShapeIsDifferent(s));
    s.profile.type = 3;
    EXPECT_TRUE(r.BrushShapeIsDifferent(s));
    r.rgba[2] = 0.5f;
    EXPECT_TRUE(r.BrushRGBAIsDifferent(s));
    // Assignment clones the stamp too, even though r had none before.
    r = s;
    EXPECT_FALSE(r.BrushRGBAIsDifferent(s));
    ASSERT_NE(r.stamp(), nullptr);
    EXPECT_NE(r.stamp(), s.stamp());
}

TEST(ImageBlender, NamedFunctionsAndTheirPairs)
{
    kr::TempReference<ilImage> target = brushTestImage(0x80000080u);
    ImageBlender b(target);
    struct Case {
        // Kept as an int so that the table can hold 9, which sets Replace's pair and reads back as
        // 0.
        int f;
        BlendFactor s, d;
    } cases[] = {
        {ImageBlender::Over, BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha},
        {ImageBlender::Behind, BlendState::BlendOneMinusDstAlpha, BlendState::BlendOne},
        {ImageBlender::DestinationIn, BlendState::BlendZero, BlendState::BlendSrcAlpha},
        {ImageBlender::DestinationOut, BlendState::BlendZero, BlendState::BlendOneMinusSrcAlpha},
        {ImageBlender::Replace, BlendState::BlendOne, BlendState::BlendZero},
        {9, BlendState::BlendOne, BlendState::BlendZero},
    };
    for (const Case& c : cases) {
        b.SetBlendFunc(static_cast<ImageBlender::BlendFunc>(c.f));
        BlendFactor s, d;
        b.painter()->get_blend_func(s, d);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(int(b.GetBlendFunc()), c.f <= 4 ? c.f : 0);
    }
    // A pair outside the table reads as Replace and is left alone.
    b.painter()->blend_func(BlendState::BlendSrcAlpha, BlendState::BlendOneMinusSrcAlpha);
    EXPECT_EQ(b.GetBlendFunc(), ImageBlender::Replace);
    BlendFactor s, d;
    // Asking for the name must not write Replace's factors back to the painter.
    b.painter()->get_blend_func(s, d);
    EXPECT_EQ(s, BlendState::BlendSrcAlpha);

    // Fill and copy go through the painter.
    b.SetBlendFunc(ImageBlender::Replace);
    unsigned int green = 0xFF00FF00u;
    EXPECT_EQ(b.fillTile(0, 0, 2, 2, &green), 0);
    uint32_t px = 0;
    target->getTile(1, 1, 1, 1, &px);
    EXPECT_EQ(px, green);
    b.SetBlendFunc(ImageBlender::Over);
    // The source is opaque, so Over weights the target by 1 - 1 = 0 and the source word arrives
    // unchanged.
    EXPECT_EQ(b.copyTile(4, 4, 2, 2, brushTestImage(0xFFFF0000u), 0, 0, nullptr), 0);
    target->getTile(5, 5, 1, 1, &px);
    EXPECT_EQ(px, 0xFFFF0000u);
    EXPECT_EQ(b.GetTargetImage().get(), target.get());
    // A copied blender shares the painter, so a blend function set through one also applies to the
    // other.
    ImageBlender shared(b);
    EXPECT_EQ(shared.painter(), b.painter());
}
