// Stopwatches and values that change over wall-clock time. A timed value
// moves on only when it is read.
#pragma once

#include "ViewNavigation/ValueTypes.h"

#include <vector>

namespace Orbwell {

// Source of the stopwatch time in seconds. The default reads a monotonic
// clock in whole milliseconds; hosts and tests may install their own.
class ORBWELLNAV_API Clock {
public:
    virtual ~Clock();
    virtual double GetSeconds() = 0;
};

// Installs a clock (not owned); null restores the default.
ORBWELLNAV_API void SetClock(Clock* clock);

class ORBWELLNAV_API Timer {
public:
    double total = 0.0;
    double lastInterval = 0.0;
    double startTime = 0.0;
    double endTime = 0.0;

    void Start();
    void End();
    void Reset();
    static double GetTime();
};

enum InterpolationMethod : int { Linear = 0, Ease = 1 };

class ORBWELLNAV_API ChangingInTimeValue {
public:
    ChangingInTimeValue();
    ChangingInTimeValue(double initial, double final, double time, InterpolationMethod method);
    ChangingInTimeValue(double v);
    ChangingInTimeValue(const ChangingInTimeValue&) = default;
    ChangingInTimeValue& operator=(const ChangingInTimeValue&) = default;
    ~ChangingInTimeValue();

    void Start();
    void Start(double initial, double final, double time, InterpolationMethod method);
    void Stop();
    void SetValue(double v);
    ChangingInTimeValue& operator=(double v)
    {
        SetValue(v);
        return *this;
    }
    void SetValue(double initial, double final, double time, InterpolationMethod method);
    double GetValue();
    operator double() { return GetValue(); }
    bool IsChangingInTime() const { return changingInTime; }

    ChangingInTimeValue& operator+=(double v);
    ChangingInTimeValue& operator-=(double v);
    ChangingInTimeValue& operator*=(double v);
    ChangingInTimeValue& operator/=(double v);
    ChangingInTimeValue operator+(double v) const;
    ChangingInTimeValue operator-(double v) const;
    ChangingInTimeValue operator*(double v) const;
    ChangingInTimeValue operator/(double v) const;
    bool operator>(double v) { return GetValue() > v; }
    bool operator>=(double v) { return GetValue() >= v; }
    bool operator<(double v) { return GetValue() < v; }
    bool operator<=(double v) { return GetValue() <= v; }

private:
    double GetLinearClampValue() const;
    double GetEaseClampValue() const;

    double finalValue;
    double initialValue;
    double totalTime;
    double elapsedTime;
    bool changingInTime;
    Timer timer;
    InterpolationMethod interpolationMethod;
};

// Changes played one after the other; its clock runs from the first read
// after Start.
class ORBWELLNAV_API ChangingInTimeValueChain {
public:
    ChangingInTimeValueChain() = default;
    ChangingInTimeValueChain(double v);
    ChangingInTimeValueChain(const ChangingInTimeValueChain& other);
    ChangingInTimeValueChain& operator=(const ChangingInTimeValueChain& other);
    ~ChangingInTimeValueChain();

    int GetCount() const { return int(values.size()); }
    void Add(const ChangingInTimeValue& value);
    void Clear();
    void Start();
    void Stop();
    void SetValue(double v);
    ChangingInTimeValueChain& operator=(double v)
    {
        SetValue(v);
        return *this;
    }
    double GetValue();
    operator double() { return GetValue(); }
    bool IsChangingInTime();

    ChangingInTimeValueChain& operator+=(double v);
    ChangingInTimeValueChain& operator-=(double v);
    ChangingInTimeValueChain& operator*=(double v);
    ChangingInTimeValueChain& operator/=(double v);
    ChangingInTimeValueChain operator+(double v) const;
    ChangingInTimeValueChain operator-(double v) const;
    ChangingInTimeValueChain operator*(double v) const;
    ChangingInTimeValueChain operator/(double v) const;
    bool operator>(double v) { return GetValue() > v; }
    bool operator>=(double v) { return GetValue() >= v; }
    bool operator<(double v) { return GetValue() < v; }
    bool operator<=(double v) { return GetValue() <= v; }

private:
    bool changing = false;
    bool startPending = false;
    int current = 0;
    std::vector<ChangingInTimeValue> values;
};

class ORBWELLNAV_API ChangingInTimeVector2 {
public:
    ChangingInTimeValueChain x;
    ChangingInTimeValueChain y;

    ChangingInTimeVector2() = default;
    explicit ChangingInTimeVector2(double v) : x(v), y(v) {}
    ChangingInTimeVector2(double vx, double vy) : x(vx), y(vy) {}
    explicit ChangingInTimeVector2(const ChangingInTimeValueChain& c) : x(c), y(c) {}
    ChangingInTimeVector2(const ChangingInTimeValueChain& cx, const ChangingInTimeValueChain& cy) : x(cx), y(cy) {}

    bool IsChangingInTime() { return x.IsChangingInTime() || y.IsChangingInTime(); }
    ChangingInTimeVector2 operator+(ChangingInTimeVector2& v) const;
    ChangingInTimeVector2 operator-(ChangingInTimeVector2& v) const;
    ChangingInTimeVector2 operator+(double v) const;
    ChangingInTimeVector2 operator-(double v) const;
    ChangingInTimeVector2 operator*(double v) const;
    ChangingInTimeVector2 operator/(double v) const;
    ChangingInTimeVector2& operator+=(double v);
    ChangingInTimeVector2& operator-=(double v);
    ChangingInTimeVector2& operator*=(double v);
    ChangingInTimeVector2& operator/=(double v);
    operator Vector2();
};

class ORBWELLNAV_API ChangingInTimeBox2 {
public:
    ChangingInTimeVector2 center{0.0};
    ChangingInTimeVector2 halfSize{0.0};

    ChangingInTimeVector2 Min();
    ChangingInTimeVector2 Max();
    bool IsPointInside(const Vector2& p);
    bool IsChangingInTime();
    operator Box2();
};

// Unused by the library itself; hosts derive from it.
class ORBWELLNAV_API Constraint {
public:
    Constraint();
    virtual ~Constraint();
    virtual bool IsSatisfied() = 0;
    virtual void Apply() = 0;
};

} // namespace Orbwell
