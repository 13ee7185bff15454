// A paint memory image that rewrites its own pixels by one colour
// adjustment, in bands of whole rows on threads of its own.
#pragma once

#include <cstdint>

#include "RasterEngine/ImageGraph/ColorSpaces.h"
#include "RasterEngine/ImageGraph/ImageAnalysis.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

class PIXELFORGE_API ilColorAdjustImg : public ilZTMemoryImg {
public:
    static const ilClassList classList;
    using GroupFunc = void (*)(uint32_t* pixels, int width, int rows, const ColorAdjustParm& parm,
                               const uint32_t* analysis);

    ilColorAdjustImg(const ilSize& size, ilType type, ilOrder order);
    ~ilColorAdjustImg() override;
    const char* getDefaultDescription() const override { return "Color Adjust Image"; }
    const ilClassList* getClassId() const override { return &classList; }

    static void InitMapList();
    // Adjusts every pixel in place and returns when done. 8-bit images of
    // four channels (one channel for dodge and burn) only: other layouts
    // are refused with 20 and left alone.
    ilStatus ColorAdjust(ColorAdjustParm* parm, ImageAnalysisData* data);
    static void ColorAdjust_threadFn(void* record);
    // Rows per band for an image of that size.
    static int bandHeight(int width, int height);

    // Tone kernels over width x rows pixels (four-byte words).
    static void BrightnessContrast(uint32_t* pixels, int width, int rows, const ColorAdjustParm& parm,
                                   const uint32_t* analysis);
    static void SaturationValue(uint32_t* pixels, int width, int rows, const ColorAdjustParm& parm,
                                const uint32_t* analysis);
    static void ColorBalance(uint32_t* pixels, int width, int rows, const ColorAdjustParm& parm,
                             const uint32_t* analysis);
    static void HighlightMidtoneShadow(uint32_t* pixels, int width, int rows, const ColorAdjustParm& parm,
                                       const uint32_t* analysis);
    static void Dodge(void* pixels, int width, int rows, int channels, const ColorAdjustParm& parm,
                      const uint32_t* analysis);
    static void Burn(void* pixels, int width, int rows, int channels, const ColorAdjustParm& parm,
                     const uint32_t* analysis);
    // Selection-based kernels.
    static void HSLAllColor(uint32_t* pixels, int width, int rows, const ColorAdjustParm& parm,
                            const uint32_t* analysis);
    static void HSLByColor(uint32_t* pixels, int width, int rows, const ColorAdjustParm& parm,
                           const uint32_t* analysis);
    static void ColorReplace(uint32_t* pixels, int width, int rows, const ColorAdjustParm& parm,
                             const uint32_t* analysis, bool preview);
    static void ColorReplace_Shift(uint32_t* pixels, int width, int rows, const ColorAdjustParm& parm,
                                   const uint32_t* analysis, bool preview);
};
