// Filters that sample a tiled source image at fractional positions:
// nearest, bilinear, bicubic, Lanczos and a solid colour. Outside the
// source rectangle the wrap mode decides: transparent black, the edge
// repeated, or the pattern repeated.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "Kernel/Support/ReferenceCount.h"
#include "drawdeck_export.h"

namespace krTiledImage {
class PixelReader;
template <class T>
class TypedPixelReader;
}

namespace epIllustration {

enum EResampleFilterType : int32_t {
    eNearestFilter = 0,
    eBilinearFilter = 1,
    eBicubicFilter = 2,
    eLanczosFilter = 3,
    eSolidFilter = 4,
    eUnsetFilter = 5,
};

class DRAWDECK_API ResampleFilter : public epSupport::ReferenceCount {
public:
    enum EWrapMode : int32_t { eClampToEdge = 0, eRepeatEdge = 1, eRepeatPattern = 2 };

    virtual bool setFilterSize(int width, int height);
    virtual bool start(krTiledImage::PixelReader* reader, int firstColumn, int firstRow, int endColumn, int endRow);
    virtual bool stop();
    // Safe to call from several threads at once between start and stop.
    virtual void resample1(unsigned char* out, double x, double y) const = 0;
    virtual void resample4(unsigned int* out, double x, double y) const = 0;
    // A run of n pixels of one row: pixel k samples at
    // (s + d * dsdx, t + d * dtdx) with d = x + k + 0.5 - leftX, the
    // coordinates a scan line interpolates from its left edge.
    struct RowStep {
        int x = 0;
        double leftX = 0, s = 0, t = 0, dsdx = 0, dtdx = 0;
    };
    virtual void resampleRow1(unsigned char* out, int n, const RowStep& row) const;
    virtual void resampleRow4(unsigned int* out, int n, const RowStep& row) const;

    bool isStarted() const { return m_started; }
    EResampleFilterType getFilterType() const { return m_type; }
    void getFilterSize(int& width, int& height) const
    {
        width = m_width;
        height = m_height;
    }
    EWrapMode getWrapMode() const { return m_wrap; }
    void setWrapMode(EWrapMode mode);

protected:
    explicit ResampleFilter(EWrapMode wrap);
    ~ResampleFilter() override;

    // Moves (i, j) by the wrap mode; false when the texel is not read.
    bool checkTexel(int& i, int& j) const;
    uint32_t texel4(int i, int j) const;
    uint8_t texel1(int i, int j) const;
    // The w x h texels from (i, j) in one piece of pixel data, rows 128
    // texels apart: null unless they all lie inside the source and in one
    // tile that holds its own pixels (then the wrap mode plays no part).
    const uint32_t* block4(int i, int j, int w, int h) const;
    const uint8_t* block1(int i, int j, int w, int h) const;
    // A run of a row through a w x h window of separable weights, summed in
    // floats: taps(pos, first, weights, vertical) gives a position's first
    // texel and its w (or h) weights. Where the row keeps one source row
    // (no turn), the weighted columns are summed once and shared by the
    // pixels that read them. Within a level of the double sums. Fixed, when
    // not 0, is w and h known at compile time.
    template <int Fixed, class Taps>
    void windowRow4(unsigned int* out, int n, const RowStep& row, int width, int height, const Taps& taps) const;

    EResampleFilterType m_type = eUnsetFilter;
    krTiledImage::PixelReader* m_reader = nullptr;
    // The reader again when it is one of the tiled readers, read without a
    // virtual call per texel.
    const krTiledImage::TypedPixelReader<uint32_t>* m_reader4 = nullptr;
    const krTiledImage::TypedPixelReader<unsigned char>* m_reader1 = nullptr;
    int32_t m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0, m_w = 0, m_h = 0;
    int32_t m_width = 1, m_height = 1;

private:
    bool checkTexelXYClampToEdge(int& i, int& j) const;
    bool checkTexelXYRepeatEdge(int& i, int& j) const;
    bool checkTexelXYRepeatPattern(int& i, int& j) const;

    EWrapMode m_wrap = eClampToEdge;
    bool (ResampleFilter::*m_check)(int&, int&) const = &ResampleFilter::checkTexelXYClampToEdge;
    bool m_started = false;
    // Names this start of the filter for the per-thread tile cache.
    uint64_t m_startStamp = 0;
};

class DRAWDECK_API NearestFilter : public ResampleFilter {
public:
    explicit NearestFilter(EWrapMode wrap);
    bool setFilterSize(int, int) override { return false; }
    void resample1(unsigned char* out, double x, double y) const override;
    void resample4(unsigned int* out, double x, double y) const override;
    void resampleRow1(unsigned char* out, int n, const RowStep& row) const override;
    void resampleRow4(unsigned int* out, int n, const RowStep& row) const override;
};

class DRAWDECK_API BilinearFilter : public ResampleFilter {
public:
    explicit BilinearFilter(EWrapMode wrap);
    bool setFilterSize(int, int) override { return false; }
    void resample1(unsigned char* out, double x, double y) const override;
    void resample4(unsigned int* out, double x, double y) const override;
    void resampleRow4(unsigned int* out, int n, const RowStep& row) const override;
};

class DRAWDECK_API BicubicFilter : public ResampleFilter {
public:
    explicit BicubicFilter(EWrapMode wrap);
    bool setFilterSize(int, int) override { return false; }
    void resample1(unsigned char* out, double x, double y) const override;
    void resample4(unsigned int* out, double x, double y) const override;
    void resampleRow1(unsigned char* out, int n, const RowStep& row) const override;
    void resampleRow4(unsigned int* out, int n, const RowStep& row) const override;
};

class DRAWDECK_API LanczosFilter : public ResampleFilter {
public:
    explicit LanczosFilter(EWrapMode wrap);
    bool setFilterSize(int width, int height) override;
    void resample1(unsigned char* out, double x, double y) const override;
    void resample4(unsigned int* out, double x, double y) const override;
    void resampleRow1(unsigned char* out, int n, const RowStep& row) const override;
    void resampleRow4(unsigned int* out, int n, const RowStep& row) const override;

    int firstColumnOffset() const { return m_col0; }
    int columnEndOffset() const { return m_colEnd; }
    double columnScale() const { return m_colScale; }
    double rowScale() const { return m_rowScale; }

private:
    // Sums texel channels weighted by the kernel, divided by the weights'
    // own sum so that flat areas stay flat at every size.
    void weighted(double x, double y, int channels, double* sums) const;

    int32_t m_col0 = -1, m_row0 = -1, m_colEnd = 3, m_rowEnd = 3;
    int32_t m_oddWidth = 5, m_oddHeight = 5;
    double m_colScale = 1, m_rowScale = 1, m_norm = 1;
};

class DRAWDECK_API SolidFilter : public ResampleFilter {
public:
    explicit SolidFilter(EWrapMode wrap);
    void setSolidColor(int colour) { m_colour = static_cast<uint32_t>(colour); }
    void resample1(unsigned char* out, double x, double y) const override;
    void resample4(unsigned int* out, double x, double y) const override;

private:
    uint32_t m_colour = 0xFF00FF00u;
};

// The cubic convolution kernel with parameter -0.75, of t >= 0.
DRAWDECK_API double cubicKernel(double t);

// Null for a type outside 0 to 4.
DRAWDECK_API kr::Reference<ResampleFilter> createResampleFilter(EResampleFilterType type,
                                                                ResampleFilter::EWrapMode wrap);
// The same type, wrap mode and filter size; a solid colour is not carried.
DRAWDECK_API kr::Reference<ResampleFilter> cloneResampleFilter(const ResampleFilter& filter);

}  // namespace epIllustration
