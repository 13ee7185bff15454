// Time-driven interpolation for on-screen effects. The owner asks for the
// value whenever it redraws and stops once the animation is finished.
#pragma once

#include "Base/Linear/Point.h"
#include "UICommands/Entity.h"

namespace krUI {

class CMDSTAGE_API AnimationBase : public Entity {
public:
    // Seconds on a monotonic clock. Null restores the system clock; tests
    // drive animations with a clock of their own.
    using Clock = double (*)();
    static void setClock(Clock clock);

    ~AnimationBase() override;

    void setDuration(double seconds) { m_duration = seconds; }
    void setAutoReverse(bool on) { m_autoReverse = on; }
    void setRepeat(bool on) { m_repeat = on; }
    bool isFinished() const { return m_finished; }
    // Ends the animation now.
    void finished() { setFinished(); }

    // 0 to 1 over the duration; with auto-reverse up over the first half and
    // back down over the second. A duration that is not positive is over at
    // once.
    double getInterp() const;
    virtual void update();

protected:
    AnimationBase();

private:
    void setFinished() const;
    double elapsed() const;
    void restart() const;

    mutable double m_interp;
    mutable bool m_finished;
    mutable double m_startTime;
    double m_duration;
    bool m_autoReverse;
    bool m_repeat;
};

class CMDSTAGE_API DoubleAnimation : public AnimationBase {
public:
    DoubleAnimation(double from, double to);
    ~DoubleAnimation() override;
    double eval() const;

private:
    double m_from;
    double m_to;
};

class CMDSTAGE_API PointAnimation : public AnimationBase {
public:
    PointAnimation(const krLinear::Point& from, const krLinear::Point& to);
    ~PointAnimation() override;
    krLinear::Point eval() const;

private:
    krLinear::Point m_from;
    krLinear::Point m_to;
};

}  // namespace krUI
