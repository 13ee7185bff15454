// Strokes along NURBS curves: a compact spline asked for points and
// tangents by arc length (InterpolationSpline, or at an offset to one side),
// the interpolator that walks it between input points, and a stand-alone
// arc-length sampler of a compact spline.
#pragma once

#include <map>
#include <vector>

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/BrushEngine/Interpolate2D.h"
#include "RasterEngine/BrushEngine/SplineSpanSearch.h"

struct nux_cnode;

// Cumulative arc length at the start of each non-degenerate span of a
// kernel spline, and the parameter at a given arc length.
class PIXELFORGE_API SpanLengthTable {
public:
    explicit SpanLengthTable(const krNUX::nuxCompactSpline* spline);
    // On a kernel form of spline that the caller keeps while the table
    // lives: a long spline's chain of nodes is made once, not once more for
    // the table.
    SpanLengthTable(const krNUX::nuxCompactSpline* spline, void* kernelSpline);
    SpanLengthTable(const SpanLengthTable&) = delete;
    SpanLengthTable& operator=(const SpanLengthTable&) = delete;
    ~SpanLengthTable();
    // Leaves param alone (false) for s outside the table.
    bool parameterAt(double s, double& param);
    bool pointAt(double s, double& param, double* P, double* D1);
    const std::vector<double>& lengths() const { return lengths_; }

private:
    const krNUX::nuxCompactSpline* spline_;
    void build(void* kernelSpline);
    kr::Reference<krNUX::NUXShared> kernelObject_;  // the table's own kernel spline, if any
    void* kernel_ = nullptr;
    std::vector<double> lengths_;
    std::vector<nux_cnode*> spans_;
    double tolerance_ = 0.001;
    krNUX::nuxCompactSplineEval* evalCtx_ = nullptr;
};

class PIXELFORGE_API InterpolationSpline : public kr::ReferenceCount {
public:
    // Walks a copy of the spline.
    explicit InterpolationSpline(const krNUX::nuxCompactSpline& spline);
    // Walks the caller's spline itself, which must outlive the walker
    // unchanged: a long curve painted from its own spline is not held twice.
    struct Borrowed {};
    InterpolationSpline(const krNUX::nuxCompactSpline& spline, Borrowed);
    // Each spline owns its kernel objects, table and context.
    InterpolationSpline(const InterpolationSpline&) = delete;
    InterpolationSpline& operator=(const InterpolationSpline&) = delete;
    ~InterpolationSpline() override;

    void setParamIncremental(bool on) { paramIncremental_ = on; }
    bool getParamIncremental() const { return paramIncremental_; }
    bool isClosed();
    double getArcLength();
    double pointToArcLength(const ilXYobj& p);
    void getCurrentPoint(double s, ilXYobj& out);
    virtual void evalPoint(ilXYobj& out);
    bool dir(float& dx, float& dy) const;
    bool normal(float& nx, float& ny) const;
    double param() const { return param_; }
    // The arc length getCurrentPoint last went to.
    double arcPosition() const { return arcPos_; }
    // The look-ups of pointToArcLength so far (none before the first).
    SplineSpanSearch::Work searchWork() const;

protected:
    void init();
    void makeTable_();
    // Point (into P) and tangent at the current parameter.
    void evalAtParam_(double* P);
    SplineSpanSearch* spanSearch();
    // rma_clspt_crv on the curve from the guess g: the local search, else
    // the nearest point of the whole spline, moved across a closed curve's
    // seam towards the guess. Negative when neither finds one.
    int nearestFrom_(const double* P, double& g);
    krNUX::nuxCompactSpline own_;  // empty when borrowed
    const krNUX::nuxCompactSpline& spline_;
    void* kernelSpline_ = nullptr;
    // The kernel's curve over kernelSpline_, owned here (not shared: its
    // count would be the kernel's, which walks on helper threads must not
    // touch).
    void* kernelCurve_ = nullptr;
    double param_ = 0;
    double arcPos_ = 0;
    double length_ = 0;
    double tangent_[3] = {0, 0, 0};
    bool closed_ = false;
    bool initialised_ = false;
    bool paramIncremental_ = false;
    SpanLengthTable* table_ = nullptr;
    SplineSpanSearch* spanSearch_ = nullptr;
    krNUX::nuxCompactSplineEval* evalCtx_ = nullptr;  // the walk's own
};

class PIXELFORGE_API InterpolationSplineOffset : public InterpolationSpline {
public:
    InterpolationSplineOffset(const krNUX::nuxCompactSpline& spline, double offset, bool side);
    void evalPoint(ilXYobj& out) override;

private:
    double offset_;
    bool side_;
};

class PIXELFORGE_API SplineInterpolate2D : public Interpolate2D {
public:
    explicit SplineInterpolate2D(kr::Reference<InterpolationSpline> spline) : spline_(spline) {}
    void add_point(const ilXYobj& p) override;
    bool interpolate(ilXYobj& out, float* t) override;
    bool interpolate(float step, ilXYobj& out, float* t) override;
    bool dir(float& dx, float& dy) override;
    bool normal(float& nx, float& ny) override;
    double endArc() const { return end_; }
    double currentArc() const { return cur_; }

private:
    int count_ = 0;
    double start_ = 0, end_ = 0, cur_ = 0;
    kr::Reference<InterpolationSpline> spline_;
    bool started_ = false;
};

class PIXELFORGE_API SplineSampler : public kr::ReferenceCount {
public:
    SplineSampler(const krNUX::nuxCompactSpline& spline, const double* length, const int* numSamples);
    SplineSampler(const SplineSampler&) = delete;
    SplineSampler& operator=(const SplineSampler&) = delete;
    ~SplineSampler() override;
    // The parameter at arc length s; below the first sample the domain's
    // start, beyond the last its end.
    double getParameter(double s) const;
    krLinear::Point getPoint(double s, double& param);
    void getPoint(double s, double& param, double* pos, double* deriv);
    const std::map<double, double>& samples() const { return samples_; }

private:
    void computeInitSamples(int n);
    krLinear::Point computePoint(double t);
    void computePoint(double t, double* pos, double* deriv);

    krNUX::nuxCompactSpline spline_;
    double targetLength_ = 0;
    std::map<double, double> samples_;
    krNUX::nuxCompactSplineEval* evalCtx_ = nullptr;
};
