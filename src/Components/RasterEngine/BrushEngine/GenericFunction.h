// Reference-counted profile functions of one variable, each class carrying a
// type id, and the brush falloff profiles built on them.
//
// The id counters and the built-in profile table are process-wide and
// unlocked: profiles are made and compared on the thread that builds
// brushes.
#pragma once

#include <cstdint>

#include <atomic>

#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "pixelforge_export.h"

class PIXELFORGE_API GenericFunctionID {
public:
    GenericFunctionID();
    GenericFunctionID(const GenericFunctionID& o) : id(o.id) {}
    GenericFunctionID& operator=(const GenericFunctionID& o)
    {
        id = o.id;
        return *this;
    }
    // A destroyed id takes a fresh invalid number, so nothing keyed by it
    // matches any more.
    ~GenericFunctionID();
    bool operator==(const GenericFunctionID& o) const { return id == o.id; }
    bool operator!=(const GenericFunctionID& o) const { return id != o.id; }
    int32_t value() const { return id; }
    static int32_t lastInvalidId() { return last_invalid_id_.load(std::memory_order_relaxed); }
    void invalidate();

private:
    int32_t id;
    // Profiles are made and dropped on painters' threads.
    static std::atomic<int32_t> last_id_;
    static std::atomic<int32_t> last_invalid_id_;
};

class PIXELFORGE_API GenericFunction : public kr::ReferenceCount {
public:
    explicit GenericFunction(const GenericFunctionID& classId) : m_id(classId) {}
    ~GenericFunction() override;

    virtual double operator()(double t) const = 0;
    virtual float operator()(float t) const = 0;
    virtual kr::Reference<GenericFunction> copy() const = 0;
    virtual bool operator==(const GenericFunction& o) const = 0;
    virtual bool operator!=(const GenericFunction& o) const { return !(*this == o); }
    virtual bool is_solid() const { return false; }

    const GenericFunctionID& typeId() const { return m_id; }

protected:
    GenericFunction(const GenericFunction& o);
    GenericFunction& operator=(const GenericFunction& o)
    {
        m_id = o.m_id;
        return *this;
    }
    bool same_type_(const GenericFunction& o) const { return m_id == o.m_id; }

private:
    GenericFunctionID m_id;
};

// Piecewise linear through (x, y) points.
class PIXELFORGE_API LinearProfile : public GenericFunction {
public:
    static constexpr int kMaxPoints = 60;
    static GenericFunctionID class_id;

    LinearProfile(int n, const float* xy);
    LinearProfile(int n, const ilXYstruct<float>* points);
    LinearProfile(const LinearProfile& o);
    LinearProfile& operator=(const LinearProfile& o);
    void set_cv(int n, const float* xy);
    void set_cv(int n, const ilXYstruct<float>* points);

    double operator()(double t) const override { return (*this)(static_cast<float>(t)); }
    float operator()(float t) const override;
    kr::Reference<GenericFunction> copy() const override;
    bool operator==(const GenericFunction& o) const override;
    int count() const { return m_count; }

private:
    int m_count = 0;
    float m_points[kMaxPoints][2] = {};
};

// A flat centre out to r0, then a hard or quadratic edge.
class PIXELFORGE_API SolidProfile : public GenericFunction {
public:
    static GenericFunctionID class_id;

    SolidProfile(float r0, bool hard);
    double operator()(double t) const override { return (*this)(static_cast<float>(t)); }
    float operator()(float t) const override;
    kr::Reference<GenericFunction> copy() const override;
    bool operator==(const GenericFunction& o) const override;
    bool is_solid() const override { return true; }
    virtual float edge() const { return m_edge; }
    float k() const { return m_k; }
    bool hard() const { return m_hard; }

private:
    float m_edge;
    float m_k;
    bool m_hard;
};

// A Bernstein-weighted curve through the y values of its points.
class PIXELFORGE_API SplineProfile : public GenericFunction {
public:
    static constexpr int kMaxPoints = 60;
    static GenericFunctionID class_id;

    SplineProfile(int n, const float* xy);
    double operator()(double t) const override { return (*this)(static_cast<float>(t)); }
    float operator()(float t) const override;
    kr::Reference<GenericFunction> copy() const override;
    bool operator==(const GenericFunction& o) const override;

private:
    int m_count = 0;
    float m_points[kMaxPoints][2] = {};
    float m_binomial[kMaxPoints] = {};
};

// A profile as data: a built-in type, or a function record of its own.
struct PIXELFORGE_API BrushProfile {
    enum ProfType { ProfPolynomial = 0, ProfScaledSolid = 1, ProfSolid = 2, ProfSpline = 3, ProfLinear = 4 };
    enum BrushProfileType { BuiltInCount = 9, OwnFunction = 9 };
    static constexpr int kValues = 62;
    // Point lists are (x, y) pairs: at most 31 points in 62 values.
    static constexpr int kMaxPoints = kValues / 2;

    struct PIXELFORGE_API ProfFunc {
        // Values for coefficient kinds, points for the point-list kinds.
        int count = 0;
        int kind = 0;
        float values[kValues] = {};

        ProfFunc() = default;
        // count values (for point kinds: count points, 2 count values) are
        // kept; more than the record holds are cut off.
        ProfFunc(int count, ProfType kind, const float* values);
        bool operator==(const ProfFunc& o) const { return count == o.count && kind == o.kind && SameCoeffs(o); }
        bool SameCoeffs(const ProfFunc& o) const;
        int valueCount() const;
    };

    int type = 0;
    ProfFunc func;

    bool operator==(const BrushProfile& o) const
    {
        return type == o.type && func.count == o.func.count && func.kind == o.func.kind && func.SameCoeffs(o.func);
    }
    static void initializeProfileFunctions(ProfFunc table[BuiltInCount]);
};

// New function objects with a count of 0, or null for a record the kind
// cannot use.
PIXELFORGE_API GenericFunction* MakeProfile(const BrushProfile::ProfFunc* f, float size);
PIXELFORGE_API GenericFunction* MakeProfile(int type, float size);
PIXELFORGE_API GenericFunction* MakeProfile(const BrushProfile& profile, float size);
