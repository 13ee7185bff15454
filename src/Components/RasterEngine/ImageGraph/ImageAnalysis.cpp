/*
 * Turns premultiplied four-byte pixels into packed hue, saturation and value words that keep the
 * pixel's alpha. GetImageAnalysisData copies an image's first plane into a temporary interleaved
 * byte image and hands its pixels to the analysing constructor, which fills its own array through
 * AnalyzeImage, so the result does not depend on the temporary. Another constructor joins two
 * analyses end to end.
 */
#include "RasterEngine/ImageGraph/ImageAnalysis.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "RasterEngine/ImageGraph/ColorSpaces.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

namespace {

// A count of zero still allocates one word, so a null pointer can only mean failure and becomes
// bad_alloc.
uint32_t* allocWords(uint32_t n, bool clear)
{
    void* p = clear ? std::calloc(n ? n : 1, sizeof(uint32_t)) : std::malloc((n ? n : 1) * sizeof(uint32_t));
    if (!p)
        throw std::bad_alloc();
    return static_cast<uint32_t*>(p);
}

// The negated test also sends NaN to 0. Fractions are cut, so 127.5 gives 127.
uint32_t analysisByte(float v)
{
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255u : static_cast<uint32_t>(v);
}

}  // namespace

ImageAnalysisData::ImageAnalysisData(uint32_t count) : m_words(allocWords(count, true)), m_count(count) {}

ImageAnalysisData::ImageAnalysisData(const ImageAnalysisData* first, const ImageAnalysisData* second)
    : m_words(nullptr), m_count((first ? first->m_count : 0) + (second ? second->m_count : 0))
{
    m_words = allocWords(m_count, true);
    uint32_t at = 0;
    // A null or empty part adds no words. The level fields are not carried over and keep their
    // defaults.
    for (const ImageAnalysisData* d : {first, second})
        if (d && d->m_count) {
            std::memcpy(m_words + at, d->m_words, size_t(d->m_count) * sizeof(uint32_t));
            at += d->m_count;
        }
}

ImageAnalysisData::ImageAnalysisData(const uint32_t* pixels, uint32_t count)
    : m_words(allocWords(count, false)), m_count(count)
{
    AnalyzeImage(0, pixels, count);
}

ImageAnalysisData::~ImageAnalysisData() { std::free(m_words); }

void ImageAnalysisData::AnalyzeImage(uint32_t start, const uint32_t* pixels, uint32_t count)
{
    for (uint32_t i = 0; i < count && start + i < m_count; ++i) {
        const uint32_t p = pixels[i];
        const float a = float(p >> 24);
        // Undoes the premultiplication: alpha 128 with a stored 64 gives 127.5. Alpha 0 has no
        // colour to recover, so a factor of 0 makes it black and avoids the division.
        const float f = a > 0 ? 255.0f / a : 0.0f;
        auto ch = [f](uint32_t v) {
            const float c = f * float(v);
            return c < 0 ? 0.f : (c > 255 ? 255.f : c);
        };
        RGB rgb{ch(p & 0xff), ch((p >> 8) & 0xff), ch((p >> 16) & 0xff)};
        HSV hsv;
        RGBtoHSV(&rgb, &hsv);
        const float h = hsv.hue < 0 ? 0.f : (hsv.hue > 360 ? 360.f : hsv.hue);
        const float s = hsv.saturation < 0 ? 0.f : (hsv.saturation > 1 ? 1.f : hsv.saturation);
        const float v = hsv.value < 0 ? 0.f : (hsv.value > 255 ? 255.f : hsv.value);
        // Maps 0 to 360 degrees onto 0 to 255, so 180 ends as 127.
        const float hb = h * 0.7083333f;
        const float sb = s * 255.0f;
        m_words[start + i] = analysisByte(hb) | (analysisByte(sb) << 8) | (analysisByte(v) << 16) | (p & 0xff000000u);
    }
    m_levelLow = 0;
    m_levelMid = 127;
    m_levelHigh = 255;
}

ImageAnalysisData* GetImageAnalysisData(ilImage* image)
{
    if (!image)
        return nullptr;
    image->resetCheck();
    ilSize s;
    image->getSize(s);
    // The words are read as one 32-bit pixel each: four channels only.
    if (s.c != 4)
        return nullptr;
    kr::TempReference<ilZTMemoryImg> copy(
        new ilZTMemoryImg(ilSize(s.x, s.y, s.z, s.c), ilTypeUChar, ilOrderInterleaved, true));
    copy->copyTile3D(0, 0, 0, s.x, s.y, 1, image, 0, 0, 0, nullptr, 1);
    copy->accessDataPtrBegin();
    const uint32_t* data = static_cast<const uint32_t*>(copy->getDataPtr());
    ImageAnalysisData* out = nullptr;
    // Needs 64 bits: 65536 by 65536 is one more than the 32-bit count can hold, and such an image
    // gives null.
    const int64_t n = int64_t(s.x) * s.y;
    if (data && n >= 0 && n <= 0xffffffffLL)
        out = new ImageAnalysisData(data, static_cast<uint32_t>(n));
    copy->accessDataPtrEnd();
    return out;
}
