#include "ViewNavigation/TimedValues.h"

#include <chrono>
#include <cstdint>

namespace Orbwell {

namespace {
// The stopwatch counts whole milliseconds of a monotonic clock; 64 bits do
// not wrap.
class SteadyClock final : public Clock {
public:
    double GetSeconds() override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
        return double(ms) / 1000.0;
    }
};

SteadyClock g_steadyClock;
Clock* g_clock = &g_steadyClock;
} // namespace

Clock::~Clock() = default;

void SetClock(Clock* clock)
{
    g_clock = clock ? clock : &g_steadyClock;
}

double Timer::GetTime()
{
    return g_clock->GetSeconds();
}

void Timer::Start()
{
    startTime = GetTime();
}

void Timer::End()
{
    endTime = startTime == 0.0 ? 0.0 : GetTime();
    lastInterval = endTime - startTime;
    total += lastInterval;
}

void Timer::Reset()
{
    total = lastInterval = startTime = endTime = 0.0;
}

// ---------------------------------------------------------------------------

ChangingInTimeValue::ChangingInTimeValue()
    : finalValue(0.0), initialValue(0.0), totalTime(0.0), elapsedTime(0.0), changingInTime(false),
      interpolationMethod(Linear)
{
}

ChangingInTimeValue::ChangingInTimeValue(double initial, double final, double time, InterpolationMethod method)
    : finalValue(final), initialValue(initial), totalTime(time), elapsedTime(0.0), changingInTime(false),
      interpolationMethod(method)
{
}

ChangingInTimeValue::ChangingInTimeValue(double v) : ChangingInTimeValue()
{
    SetValue(v);
}

ChangingInTimeValue::~ChangingInTimeValue()
{
    Stop();
}

void ChangingInTimeValue::Start()
{
    Stop();
    changingInTime = true;
    timer.Start();
}

void ChangingInTimeValue::Start(double initial, double final, double time, InterpolationMethod method)
{
    initialValue = initial;
    finalValue = final;
    totalTime = time;
    interpolationMethod = method;
    elapsedTime = 0.0;
    Start();
}

void ChangingInTimeValue::Stop()
{
    elapsedTime = 0.0;
    if (changingInTime) {
        timer.End();
        changingInTime = false;
    }
}

void ChangingInTimeValue::SetValue(double v)
{
    Stop();
    finalValue = v;
}

void ChangingInTimeValue::SetValue(double initial, double final, double time, InterpolationMethod method)
{
    Stop();
    initialValue = initial;
    finalValue = final;
    totalTime = time;
    interpolationMethod = method;
}

double ChangingInTimeValue::GetValue()
{
    if (!changingInTime)
        return finalValue;
    timer.End();
    elapsedTime += timer.lastInterval;
    if (elapsedTime > totalTime) {
        Stop();
        return finalValue;
    }
    const double v = interpolationMethod == Ease ? GetEaseClampValue() : GetLinearClampValue();
    timer.Start();
    return v;
}

double ChangingInTimeValue::GetLinearClampValue() const
{
    double fraction;
    if (elapsedTime <= 0.0)
        fraction = 0.0;
    else if (elapsedTime >= totalTime)
        fraction = 1.0;
    else
        fraction = elapsedTime / totalTime;
    return initialValue + fraction * (finalValue - initialValue);
}

double ChangingInTimeValue::GetEaseClampValue() const
{
    return initialValue + Math::EaseClamp(elapsedTime, 0.0, totalTime) * (finalValue - initialValue);
}

ChangingInTimeValue& ChangingInTimeValue::operator+=(double v)
{
    initialValue += v;
    finalValue += v;
    return *this;
}

ChangingInTimeValue& ChangingInTimeValue::operator-=(double v)
{
    initialValue -= v;
    finalValue -= v;
    return *this;
}

ChangingInTimeValue& ChangingInTimeValue::operator*=(double v)
{
    initialValue *= v;
    finalValue *= v;
    return *this;
}

ChangingInTimeValue& ChangingInTimeValue::operator/=(double v)
{
    initialValue /= v;
    finalValue /= v;
    return *this;
}

ChangingInTimeValue ChangingInTimeValue::operator+(double v) const
{
    ChangingInTimeValue r(*this);
    return r += v;
}

ChangingInTimeValue ChangingInTimeValue::operator-(double v) const
{
    ChangingInTimeValue r(*this);
    return r -= v;
}

ChangingInTimeValue ChangingInTimeValue::operator*(double v) const
{
    ChangingInTimeValue r(*this);
    return r *= v;
}

ChangingInTimeValue ChangingInTimeValue::operator/(double v) const
{
    ChangingInTimeValue r(*this);
    return r /= v;
}

// ---------------------------------------------------------------------------

ChangingInTimeValueChain::ChangingInTimeValueChain(double v)
{
    SetValue(v);
}

ChangingInTimeValueChain::ChangingInTimeValueChain(const ChangingInTimeValueChain& other)
    : changing(other.changing), startPending(other.startPending), current(other.current), values(other.values)
{
}

ChangingInTimeValueChain& ChangingInTimeValueChain::operator=(const ChangingInTimeValueChain& other)
{
    if (this == &other)
        return *this;
    Stop();
    Clear();
    current = other.current;
    startPending = other.startPending;
    changing = other.changing;
    values = other.values;
    return *this;
}

ChangingInTimeValueChain::~ChangingInTimeValueChain()
{
    Clear();
}

void ChangingInTimeValueChain::Add(const ChangingInTimeValue& value)
{
    Stop();
    values.push_back(value);
}

void ChangingInTimeValueChain::Clear()
{
    current = 0;
    changing = false;
    values.clear();
}

void ChangingInTimeValueChain::Start()
{
    if (values.empty())
        return;
    Stop();
    startPending = true;
    current = 0;
    values[0].Start();
}

void ChangingInTimeValueChain::Stop()
{
    if (values.empty())
        return;
    for (ChangingInTimeValue& v : values)
        v.Stop();
    changing = false;
    current = 0;
}

void ChangingInTimeValueChain::SetValue(double v)
{
    if (values.empty()) {
        ChangingInTimeValue c;
        c.SetValue(v);
        values.push_back(c);
        return;
    }
    Stop();
    for (ChangingInTimeValue& c : values)
        c.SetValue(v);
}

double ChangingInTimeValueChain::GetValue()
{
    if (values.empty())
        return 0.0;
    ChangingInTimeValue& cur = values[size_t(current)];
    if (startPending) {
        cur.Start();
        const double v = cur.GetValue();
        startPending = false;
        changing = true;
        return v;
    }
    if (cur.IsChangingInTime()) {
        changing = true;
        return cur.GetValue();
    }
    if (size_t(current) + 1 < values.size()) {
        ++current;
        changing = true;
        ChangingInTimeValue& next = values[size_t(current)];
        next.Start();
        return next.GetValue();
    }
    changing = false;
    return cur.GetValue();
}

bool ChangingInTimeValueChain::IsChangingInTime()
{
    if (values.empty())
        return false;
    if (values[size_t(current)].IsChangingInTime()) {
        changing = true;
        return true;
    }
    return changing && size_t(current) + 1 < values.size();
}

ChangingInTimeValueChain& ChangingInTimeValueChain::operator+=(double v)
{
    for (ChangingInTimeValue& c : values)
        c += v;
    return *this;
}

ChangingInTimeValueChain& ChangingInTimeValueChain::operator-=(double v)
{
    for (ChangingInTimeValue& c : values)
        c -= v;
    return *this;
}

ChangingInTimeValueChain& ChangingInTimeValueChain::operator*=(double v)
{
    for (ChangingInTimeValue& c : values)
        c *= v;
    return *this;
}

ChangingInTimeValueChain& ChangingInTimeValueChain::operator/=(double v)
{
    for (ChangingInTimeValue& c : values)
        c /= v;
    return *this;
}

ChangingInTimeValueChain ChangingInTimeValueChain::operator+(double v) const
{
    ChangingInTimeValueChain r(*this);
    return r += v;
}

ChangingInTimeValueChain ChangingInTimeValueChain::operator-(double v) const
{
    ChangingInTimeValueChain r(*this);
    return r -= v;
}

ChangingInTimeValueChain ChangingInTimeValueChain::operator*(double v) const
{
    ChangingInTimeValueChain r(*this);
    return r *= v;
}

ChangingInTimeValueChain ChangingInTimeValueChain::operator/(double v) const
{
    ChangingInTimeValueChain r(*this);
    return r /= v;
}

// ---------------------------------------------------------------------------

ChangingInTimeVector2 ChangingInTimeVector2::operator+(ChangingInTimeVector2& v) const
{
    ChangingInTimeVector2 r(*this);
    r.x += v.x.GetValue();
    r.y += v.y.GetValue();
    return r;
}

ChangingInTimeVector2 ChangingInTimeVector2::operator-(ChangingInTimeVector2& v) const
{
    ChangingInTimeVector2 r(*this);
    r.x -= v.x.GetValue();
    r.y -= v.y.GetValue();
    return r;
}

ChangingInTimeVector2 ChangingInTimeVector2::operator+(double v) const
{
    ChangingInTimeVector2 r(*this);
    return r += v;
}

ChangingInTimeVector2 ChangingInTimeVector2::operator-(double v) const
{
    ChangingInTimeVector2 r(*this);
    return r -= v;
}

ChangingInTimeVector2 ChangingInTimeVector2::operator*(double v) const
{
    ChangingInTimeVector2 r(*this);
    return r *= v;
}

ChangingInTimeVector2 ChangingInTimeVector2::operator/(double v) const
{
    ChangingInTimeVector2 r(*this);
    return r /= v;
}

ChangingInTimeVector2& ChangingInTimeVector2::operator+=(double v)
{
    x += v;
    y += v;
    return *this;
}

ChangingInTimeVector2& ChangingInTimeVector2::operator-=(double v)
{
    x -= v;
    y -= v;
    return *this;
}

ChangingInTimeVector2& ChangingInTimeVector2::operator*=(double v)
{
    x *= v;
    y *= v;
    return *this;
}

ChangingInTimeVector2& ChangingInTimeVector2::operator/=(double v)
{
    x /= v;
    y /= v;
    return *this;
}

ChangingInTimeVector2::operator Vector2()
{
    const double vy = y.GetValue();
    const double vx = x.GetValue();
    return Vector2(vx, vy);
}

// ---------------------------------------------------------------------------

ChangingInTimeVector2 ChangingInTimeBox2::Min()
{
    return center - halfSize;
}

ChangingInTimeVector2 ChangingInTimeBox2::Max()
{
    return center + halfSize;
}

bool ChangingInTimeBox2::IsPointInside(const Vector2& p)
{
    const double hx = halfSize.x.GetValue();
    const double hy = halfSize.y.GetValue();
    const double cx = center.x.GetValue();
    const double cy = center.y.GetValue();
    return cx - hx <= p.x && p.x < cx + hx && cy - hy <= p.y && p.y < cy + hy;
}

bool ChangingInTimeBox2::IsChangingInTime()
{
    return center.IsChangingInTime() || halfSize.IsChangingInTime();
}

ChangingInTimeBox2::operator Box2()
{
    const Vector2 c = center;
    const Vector2 h = halfSize;
    return Box2(c, h);
}

Constraint::Constraint() = default;
Constraint::~Constraint() = default;

} // namespace Orbwell
