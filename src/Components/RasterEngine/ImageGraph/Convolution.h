// Square convolution kernels made from sharpness, radius and sigma (or given
// outright), and the paint image that convolves its own pixels with one.
#pragma once

#include <cstdint>

#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

class PIXELFORGE_API ConvolutionKernel : public kr::TempReferenceCount {
public:
    explicit ConvolutionKernel(float sharpness = 0.5f, float radius = 1.5f, float sigma = 1.0f / 3.0f);
    ConvolutionKernel(const float* weights, int n);
    ConvolutionKernel(const ConvolutionKernel& other);
    ConvolutionKernel& operator=(const ConvolutionKernel& other);
    ~ConvolutionKernel() override;

    void setSharpness(float v);
    void setRadius(float v);
    void setSigma(float v);
    void setKernel(const float* weights, int n);
    float getSharpness() const { return m_sharpness; }
    float getRadius() const { return m_radius; }
    float getSigma() const { return m_sigma; }
    bool isGenerated() const { return m_generated; }
    unsigned GetSize() const { return static_cast<unsigned>(m_size); }
    const float* getKernel() const { return m_kernel; }
    void getKernel(float* out) const;
    const int16_t* getFixedKernel() const { return m_fixed; }
    void Print() const;

private:
    void Generate();
    void makeFixed();
    void release();

    float* m_kernel = nullptr;
    int16_t* m_fixed = nullptr;
    int32_t m_size = 0;
    bool m_generated = false;
    float m_sharpness = 0.5f;
    float m_radius = 1.5f;
    float m_sigma = 0.33333334f;
};

class PIXELFORGE_API ilConvolutionImg : public ilZTMemoryImg {
public:
    static const ilClassList classList;

    ilConvolutionImg(const ilSize& size, ilType type, ilOrder order);
    ~ilConvolutionImg() override;
    const char* getDefaultDescription() const override { return "Convolution Image"; }
    const ilClassList* getClassId() const override { return &classList; }

    // Convolves the pixels in place; a pure blur (sharpness -1) runs the
    // fast blur. 8-bit images of one or four channels only: anything else
    // is refused with 20. The border band keeps the source pixels.
    ilStatus Convolve(const ConvolutionKernel& kernel, bool useFixed);
};
