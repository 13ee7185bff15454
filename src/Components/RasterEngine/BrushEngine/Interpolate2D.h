// Stroke interpolators: sparse stroke positions to stamp positions a given
// step apart, with the covered fraction of the current input segment, the
// travel direction and the normal.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/BrushEngine/Stroke.h"

class PIXELFORGE_API Interpolate2D : public kr::ReferenceCount {
public:
    ~Interpolate2D() override;
    virtual void add_point(const ilXYobj& p) = 0;
    // To the newest input position.
    virtual bool interpolate(ilXYobj& out, float* t) = 0;
    // One step further along the path; false when the input does not reach.
    virtual bool interpolate(float step, ilXYobj& out, float* t) = 0;
    virtual bool dir(float& dx, float& dy) = 0;
    virtual bool normal(float& nx, float& ny);
};

// Walks the polyline of the input points. Continuous walks measure steps
// along the polyline, carrying the distance left at a corner into the next
// segment; otherwise each segment starts at the last position returned.
class PIXELFORGE_API FltInterpolate2D : public Interpolate2D {
public:
    explicit FltInterpolate2D(bool continuous = true) : m_continuous(continuous) {}
    void add_point(const ilXYobj& p) override;
    bool interpolate(ilXYobj& out, float* t) override;
    bool interpolate(float step, ilXYobj& out, float* t) override;
    bool dir(float& dx, float& dy) override;

private:
    int32_t m_count = 0;
    ilXYobj m_prev, m_end, m_pos;
    float m_segLength = 0, m_invSegLength = 0, m_remaining = 0;
    ilXYobj m_dir;
    float m_carry = 0;
    bool m_first = true;
    bool m_continuous;
};

// A damped one-axis filter: each input value gives n positions whose
// velocity reaches the new target velocity with linearly changing
// acceleration.
class PIXELFORGE_API Smooth1D {
public:
    Smooth1D(float spacing, float damping)
        : m_invSpacing(spacing != 0 ? 1.0f / spacing : 0.0f), m_damping(damping)
    {
    }
    void add_point(float x, int& n, float* out);

private:
    float m_invSpacing, m_damping;
    float m_velocity = 0, m_acceleration = 0, m_position = 0;
    bool m_primed = false;
};

// Buffers of n smoothed positions per input point; shared by the two
// smoothing classes.
class PIXELFORGE_API SmoothBuffers {
public:
    SmoothBuffers(float spacing, float damping, int n);
    SmoothBuffers(const SmoothBuffers&) = delete;
    SmoothBuffers& operator=(const SmoothBuffers&) = delete;
    ~SmoothBuffers();
    void add(const ilXYobj& p);
    bool take(ilXYobj& out);
    int index() const { return m_index; }
    float invN() const { return m_invN; }

private:
    Smooth1D m_sx, m_sy;
    int m_n;
    float* m_xs = nullptr;
    float* m_ys = nullptr;
    int m_index = 0, m_available = 0;
    float m_invN = 0;
};

class PIXELFORGE_API SmoothInterpolate2D : public Interpolate2D {
public:
    SmoothInterpolate2D() : SmoothInterpolate2D(0.9f, 0.921f, 6) {}
    SmoothInterpolate2D(float spacing, float damping, int n);
    SmoothInterpolate2D(float spacing, float damping, int n, kr::Reference<Interpolate2D> inner);
    void add_point(const ilXYobj& p) override { m_buffers.add(p); }
    bool interpolate(ilXYobj& out, float* t) override;
    bool interpolate(float step, ilXYobj& out, float* t) override;
    bool dir(float& dx, float& dy) override { return m_inner && m_inner->dir(dx, dy); }

private:
    template <class Ask>
    bool feed(Ask ask, float* t);
    SmoothBuffers m_buffers;
    kr::Reference<Interpolate2D> m_inner;
};

class PIXELFORGE_API Smooth2D {
public:
    Smooth2D() : Smooth2D(0.9f, 0.921f, 6) {}
    Smooth2D(float spacing, float damping, int n) : m_buffers(spacing, damping, n) {}
    void add_point(const ilXYobj& p) { m_buffers.add(p); }
    bool interpolate(ilXYobj& out) { return m_buffers.take(out); }

private:
    SmoothBuffers m_buffers;
};

// Walks a curve of the geometry kernel by arc length, through the host's
// curve slots.
class PIXELFORGE_API CurveInterpolate2D : public Interpolate2D {
public:
    // Takes ownership of the curve.
    explicit CurveInterpolate2D(nux_curve* curve);
    explicit CurveInterpolate2D(nux_spline* spline);
    CurveInterpolate2D(const CurveInterpolate2D&) = delete;
    CurveInterpolate2D& operator=(const CurveInterpolate2D&) = delete;
    ~CurveInterpolate2D() override;
    void add_point(const ilXYobj& p) override;
    bool interpolate(ilXYobj& out, float* t) override;
    bool interpolate(float step, ilXYobj& out, float* t) override;
    bool dir(float& dx, float& dy) override;
    bool normal(float& nx, float& ny) override;

private:
    void init();
    double arcLength(const ilXYobj& p);
    ilXYobj current();
    bool tangent(float& tx, float& ty);

    int32_t m_count = 0;
    double m_start = 0, m_end = 0, m_cur = 0;
    double m_param = 0;
    double m_length = 0;
    nux_curve* m_curve = nullptr;
    bool m_started = false;
    bool m_closed = false;
};
