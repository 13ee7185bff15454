/*
 * Checks how packed pixels become analysis words: hue in the low byte, then saturation, value and
 * alpha upwards. The first test covers the pixel, count and joining constructors, the second the
 * route from an image. Transparent pixels borrow a hue remembered from earlier ones, so pixel
 * order matters.
 */
#include <gtest/gtest.h>

#include "RasterEngine/ImageGraph/ColorSpaces.h"
#include "RasterEngine/ImageGraph/ImageAnalysis.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

TEST(ImageAnalysis, WordsFromUnpremultipliedColour)
{
    // The remembered hue lives outside the object, so it is cleared before the pixels are
    // analysed.
    ResetRememberedHues();
    const uint32_t px[5] = {0xff0000ffu, 0xffff0000u, 0xff00ff00u, 0xff00ffffu, 0x00000000u};
    ImageAnalysisData a(px, 5);
    EXPECT_EQ(0xffffff00u, a.words()[0]);  // red: hue 0, saturation 255, value 255
    EXPECT_EQ(170u, a.words()[1] & 0xff);  // blue
    EXPECT_EQ(85u, a.words()[2] & 0xff);   // green
    // Hue scales 360 degrees to 255 and truncates: 60 x 255 / 360 = 42.5 gives 42.
    EXPECT_EQ(42u, a.words()[3] & 0xff);   // yellow, 60 degrees
    // Transparent: black with the remembered hue (yellow's).
    EXPECT_EQ(42u, a.words()[4]);
    EXPECT_EQ(255, a.m_levelHigh);

    // Premultiplied half-alpha red analyses as full red.
    const uint32_t half = 0x8000007fu;
    ImageAnalysisData b(&half, 1);
    EXPECT_EQ(0x80u, b.words()[0] >> 24);
    EXPECT_EQ(253u, (b.words()[0] >> 16) & 0xff);  // 127 x 255 / 128

    ImageAnalysisData three(3), five(5);
    ImageAnalysisData both(&a, &five);
    EXPECT_EQ(10u, both.count());
    EXPECT_EQ(a.words()[1], both.words()[1]);
    // Index 9 is the last of the five zeroed words joined after a's five.
    EXPECT_EQ(0u, both.words()[9]);
    EXPECT_EQ(0u, three.words()[2]);
}

TEST(ImageAnalysis, FromImagesOfFourChannelsOnly)
{
    kr::TempReference<ilZTMemoryImg> grey(new ilZTMemoryImg(ilSize(2, 2, 1, 1), ilTypeUChar, ilOrderInterleaved));
    EXPECT_EQ(nullptr, GetImageAnalysisData(grey));
    EXPECT_EQ(nullptr, GetImageAnalysisData(nullptr));
    kr::TempReference<ilZTMemoryImg> deep(new ilZTMemoryImg(ilSize(2, 1, 2, 4), ilTypeUChar, ilOrderInterleaved));
    uint32_t* p = static_cast<uint32_t*>(deep->getDataPtr());
    p[0] = 0xff0000ffu;
    p[1] = 0xffff0000u;
    p[2] = p[3] = 0xff00ff00u;  // second plane
    ImageAnalysisData* a = GetImageAnalysisData(deep);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(2u, a->count());
    EXPECT_EQ(170u, a->words()[1] & 0xff);
    // The caller owns the result.
    delete a;
}
