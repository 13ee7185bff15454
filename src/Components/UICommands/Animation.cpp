/*
 * Turns elapsed clock time into a fraction from 0 to 1 and blends numbers or points with it.
 * Nothing runs in the background: eval calls getInterp, which reads the clock and moves the state
 * on, so finishing and repeating happen only when a value is asked for.
 */
#include "UICommands/Animation.h"

#include <cmath>

#include "Base/Linear/Tolerance.h"
#include "Base/OS/StopWatch.h"

namespace krUI {

namespace {

double systemSeconds()
{
    return krOS::StopWatch::countsToSeconds(krOS::StopWatch::counter());
}

AnimationBase::Clock g_clock = &systemSeconds;

}  // namespace

void AnimationBase::setClock(Clock clock)
{
    g_clock = clock ? clock : &systemSeconds;
}

// Time counts from construction, read from the clock in force at that moment; a replacement clock
// has to be set first.
AnimationBase::AnimationBase()
    : m_interp(0.0),
      m_finished(false),
      m_startTime(g_clock()),
      m_duration(1.0),
      m_autoReverse(false),
      m_repeat(false)
{
}

AnimationBase::~AnimationBase() = default;

void AnimationBase::update() {}

double AnimationBase::elapsed() const
{
    return g_clock() - m_startTime;
}

void AnimationBase::restart() const
{
    m_startTime = g_clock();
}

void AnimationBase::setFinished() const
{
    m_finished = true;
    // With auto-reverse the run ends where it began, so the final value is 0.
    m_interp = m_autoReverse ? 0.0 : 1.0;
}

double AnimationBase::getInterp() const
{
    if (m_finished)
        return m_interp;
    // No time to run in: the animation stands at its end.
    if (!(m_duration > 0.0)) {
        setFinished();
        return m_interp;
    }
    double t = elapsed();
    if (t > m_duration) {
        restart();
        if (!m_repeat) {
            setFinished();
            return m_interp;
        }
        // A repeat shows the end of the run once and then counts from now. With a duration of 2, a
        // call at 2.5 uses 2, and the extra 0.5 is dropped.
        t = m_duration;
    }
    if (m_autoReverse) {
        t = 2.0 * t;
        // Folds the second half back: duration 4 at time 3 gives 6, then 4 - 2 = 2, hence 0.5.
        if (t > m_duration)
            t = m_duration - (t - m_duration);
    }
    m_interp = t / m_duration;
    return m_interp;
}

namespace {

double lerp(double i, double from, double to)
{
    // Close to either end the exact end value is returned, free of rounding.
    if (std::fabs(i - 0.0) < krLinear::epsilonTol)
        return from;
    if (std::fabs(i - 1.0) < krLinear::epsilonTol)
        return to;
    return from + i * (to - from);
}

}  // namespace

DoubleAnimation::DoubleAnimation(double from, double to) : m_from(from), m_to(to) {}
DoubleAnimation::~DoubleAnimation() = default;

double DoubleAnimation::eval() const
{
    return lerp(getInterp(), m_from, m_to);
}

PointAnimation::PointAnimation(const krLinear::Point& from, const krLinear::Point& to) : m_from(from), m_to(to)
{
}

PointAnimation::~PointAnimation() = default;

krLinear::Point PointAnimation::eval() const
{
    // Read once, so that all three coordinates use the same moment.
    const double i = getInterp();
    return krLinear::Point(lerp(i, m_from[0], m_to[0]), lerp(i, m_from[1], m_to[1]), lerp(i, m_from[2], m_to[2]));
}

}  // namespace krUI
