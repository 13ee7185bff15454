// One quantised HSV word per pixel (hue, saturation, value, alpha from the
// low byte up), made from the un-premultiplied colour, so that chained
// colour adjustments select by the colours an image had before the first.
#pragma once

#include <cstdint>

#include "pixelforge_export.h"

class ilImage;

class PIXELFORGE_API ImageAnalysisData {
public:
    explicit ImageAnalysisData(uint32_t count);
    ImageAnalysisData(const ImageAnalysisData* first, const ImageAnalysisData* second);
    ImageAnalysisData(const uint32_t* pixels, uint32_t count);
    ImageAnalysisData(const ImageAnalysisData&) = delete;
    ImageAnalysisData& operator=(const ImageAnalysisData&) = delete;
    ~ImageAnalysisData();

    void AnalyzeImage(uint32_t start, const uint32_t* pixels, uint32_t count);
    const uint32_t* words() const { return m_words; }
    uint32_t count() const { return m_count; }

    uint32_t* m_words;
    uint32_t m_count;
    float m_levelLow = 255, m_levelMid = 127, m_levelHigh = 0;
};

// A new analysis of the first plane of a four-channel image (the caller
// owns it), or null for a missing image or another channel count.
PIXELFORGE_API ImageAnalysisData* GetImageAnalysisData(ilImage* image);
