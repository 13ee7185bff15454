// Timers ticked on the host's user-interface thread through a timer service
// that the host installs. ManualTimerService is such a service for hosts that
// pump timers from their own loop, and for tests.
#pragma once

#include "orbwellnav_export.h"

#include <cstdint>
#include <map>

namespace Orbwell {

// The host's timer service. A timer armed with SetTimer repeats every
// `milliseconds` until KillTimer; on each tick the service calls
// DispatchIntervalTimer(id) on the thread that armed it.
class ORBWELLNAV_API TimerService {
public:
    virtual ~TimerService();
    // The identifier of the new timer; 0 when the service refuses one.
    virtual uint32_t SetTimer(uint32_t milliseconds) = 0;
    virtual void KillTimer(uint32_t id) = 0;
};

// Installs the service (not owned); null: no service, every timer is refused.
ORBWELLNAV_API void SetTimerService(TimerService* service);
ORBWELLNAV_API TimerService* GetTimerService();
// The library's timer callback: runs the interval timer armed under `id`.
ORBWELLNAV_API void DispatchIntervalTimer(uint32_t id);

class ORBWELLNAV_API IntervalTimer {
public:
    IntervalTimer();
    virtual ~IntervalTimer();
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;

    virtual void OnTimer() = 0;

    // Period trunc(seconds * 1000) ms; a one-shot timer stops before its tick.
    bool Start(double seconds, bool repeating);
    void Stop();
    bool IsRunning() const;

    struct Holder; // opaque record the timer callback finds the timer by

private:
    Holder* holder;
};

// Due timers fire from Pump, in the order of their due times (then of their
// identifiers), on the pumping thread. Time comes from Timer::GetTime.
class ORBWELLNAV_API ManualTimerService : public TimerService {
public:
    ManualTimerService() = default;
    ManualTimerService(const ManualTimerService&) = delete;
    ManualTimerService& operator=(const ManualTimerService&) = delete;

    uint32_t SetTimer(uint32_t milliseconds) override;
    void KillTimer(uint32_t id) override;
    // Fires every timer due now; a timer armed during the pump waits for the
    // next one. Answers how many ticks ran.
    int Pump();
    int GetTimerCount() const { return int(timers.size()); }
    // Refuses every new timer while set (a service out of timers).
    void SetRefuseTimers(bool refuse) { refuseTimers = refuse; }

private:
    struct Entry {
        uint32_t milliseconds;
        double due;
    };
    std::map<uint32_t, Entry> timers;
    uint32_t nextId = 1;
    bool refuseTimers = false;
};

} // namespace Orbwell
