// Point-stream interpolation: pen and mouse samples in, evenly spaced (and
// optionally smoothed) points out; and interpolation of sampled 1D functions.
//
// The stream classes allocate only when they are made: add_point and
// interpolate run once per pen sample and never touch the heap.
#pragma once

#include <cstdint>
#include <memory>

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "meshsmith_export.h"

namespace krGeom {

// A walker over a stream of points. Points go in one at a time; points come
// out at the spacing the caller asks for until the walker has none left.
class MESHSMITH_API Interpolate2D : public kr::ReferenceCount {
public:
    ~Interpolate2D() override;

    virtual void add_point(const krLinear::Point2Flt& p) = 0;
    // To the end of the current segment.
    virtual bool interpolate(krLinear::Point2Flt& out, float* param) = 0;
    // Forward by step along the path.
    virtual bool interpolate(float step, krLinear::Point2Flt& out, float* param) = 0;
    // Unit direction of the current segment.
    virtual bool dir(krLinear::Vector2Flt& d) = 0;
    virtual void current(krLinear::Point2Flt& p) = 0;
};

// Walks the polyline through the input points. In continuous mode the
// distance along the polyline between outputs is the step, also across a
// vertex; otherwise each segment starts at the current position and corners
// are cut.
class MESHSMITH_API FltInterpolate2D : public Interpolate2D {
public:
    FltInterpolate2D() : FltInterpolate2D(true) {}
    explicit FltInterpolate2D(bool continuous);
    ~FltInterpolate2D() override;

    void add_point(const krLinear::Point2Flt& p) override;
    bool interpolate(krLinear::Point2Flt& out, float* param) override;
    bool interpolate(float step, krLinear::Point2Flt& out, float* param) override;
    bool dir(krLinear::Vector2Flt& d) override;
    void current(krLinear::Point2Flt& p) override;

private:
    int32_t m_count;
    krLinear::Point2Flt m_start;
    krLinear::Point2Flt m_end;
    krLinear::Point2Flt m_position;
    float m_length;
    float m_inverseLength;
    float m_remaining;
    krLinear::Vector2Flt m_direction;
    float m_carry;
    bool m_firstOutput;
    bool m_continuous;
};

// Second-order smoothing of one coordinate: every input after the first
// becomes n sub-samples that reach the target velocity in equal steps of
// acceleration.
struct MESHSMITH_API SmoothFilter {
    SmoothFilter(float a, float b);
    // Writes n sub-samples into out; the first input (or n <= 0) primes the
    // filter and sets n to 0.
    void step(float x, int& n, float* out);

    float rate;
    float damping;
    float velocity;
    float acceleration;
    float position;
    int32_t primed;
};

class MESHSMITH_API Smooth2D : public kr::ReferenceCount {
public:
    Smooth2D() : Smooth2D(0.9f, 0.921f, 6) {}
    Smooth2D(float a, float b, int n);
    ~Smooth2D() override;
    Smooth2D(const Smooth2D&) = delete;
    Smooth2D& operator=(const Smooth2D&) = delete;

    void add_point(const krLinear::Point2Flt& p);
    bool interpolate(krLinear::Point2Flt& out);

private:
    SmoothFilter m_x;
    SmoothFilter m_y;
    int m_n;
    float* m_xBuffer;
    float* m_yBuffer;
    int m_read;
    int m_available;
};

// The smoothing filter feeding an inner walker: smoothed and evenly spaced.
class MESHSMITH_API SmoothInterpolate2D : public Interpolate2D {
public:
    SmoothInterpolate2D() : SmoothInterpolate2D(6, 0.9f, 0.921f) {}
    SmoothInterpolate2D(int n, float a, float b);
    SmoothInterpolate2D(int n, float a, float b, kr::Reference<Interpolate2D> inner);
    ~SmoothInterpolate2D() override;
    SmoothInterpolate2D(const SmoothInterpolate2D&) = delete;
    SmoothInterpolate2D& operator=(const SmoothInterpolate2D&) = delete;

    void add_point(const krLinear::Point2Flt& p) override;
    bool interpolate(krLinear::Point2Flt& out, float* param) override;
    bool interpolate(float step, krLinear::Point2Flt& out, float* param) override;
    bool dir(krLinear::Vector2Flt& d) override;
    void current(krLinear::Point2Flt& p) override;

private:
    void step(const krLinear::Point2Flt& p);
    bool feed();
    void finish(krLinear::Point2Flt& out, float* param);

    SmoothFilter m_x;
    SmoothFilter m_y;
    int m_n;
    float* m_xBuffer;
    float* m_yBuffer;
    int m_read;
    int m_available;
    float m_inverseN;
    kr::Reference<Interpolate2D> m_inner;
    krLinear::Point2Flt m_current;
    bool m_firstPoint;
};

// Interpolation of (x, value) samples: x in a point's x, the value in its y.
//
// Samples are taken in increasing x. Input a method cannot use (repeated x,
// fewer samples than it needs) is interpolated by the linear method instead,
// and a single sample by its constant value; nothing divides by zero.
class MESHSMITH_API InterpolateAlg : public kr::ReferenceCount {
public:
    enum EInterpolationHint : int32_t {
        kCubicSpline = 0,  // not-a-knot ends; needs 4 samples
        kNeville = 1,
        kNewton = 2,
        kLinear = 3,
    };

    InterpolateAlg();
    ~InterpolateAlg() override;
    InterpolateAlg(const InterpolateAlg&) = delete;
    InterpolateAlg& operator=(const InterpolateAlg&) = delete;

    void setInput(const kr::vector<krLinear::Point2Flt>& samples);
    // The caches stay: they depend on the samples only.
    void setInterpolationHint(EInterpolationHint hint) { m_hint = hint; }
    EInterpolationHint getInterpolationHint() const { return m_hint; }
    // 0 without samples.
    double evaluate(double x);

    static double simpleLinear(double x0, double y0, double x1, double y1, double x);
    // Outside the samples the end intervals extrapolate.
    static double simpleLinear(int n, double* xs, double* ys, double x);
    static double neville(int n, double* xs, double* ys, double x);
    static void divdiff(int n, double* xs, double* ys, double* coef);
    static double nf_eval(int n, double* xs, double* coef, double x);
    static void cubic_nak(int n, double* xs, double* ys, double* b, double* c, double* d);
    static void cubic_clamped(int n, double* xs, double* ys, double* b, double* c, double* d, double slope0,
                              double slopeN);
    static double spline_eval(int n, double* xs, double* ys, double* b, double* c, double* d, double x);

private:
    static void tridiagonal(int n, double* sub, double* diag, double* super, double* rhs);
    void fillSamples();
    EInterpolationHint usableHint() const;

    kr::vector<krLinear::Point2Flt> m_samples;
    EInterpolationHint m_hint;
    int32_t m_count;
    std::unique_ptr<double[]> m_xs;
    std::unique_ptr<double[]> m_ys;
    std::unique_ptr<double[]> m_newton;
    std::unique_ptr<double[]> m_b;
    std::unique_ptr<double[]> m_c;
    std::unique_ptr<double[]> m_d;
    bool m_distinct;
};

}  // namespace krGeom
