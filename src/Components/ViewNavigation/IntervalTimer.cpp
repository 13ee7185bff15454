/*
 * Turns a service's numbered ticks into virtual OnTimer calls. Start arms a timer with the
 * installed service and files its holder under the identifier the service returned; the service
 * later hands that identifier to DispatchIntervalTimer, which looks the holder up and calls its
 * owner. ManualTimerService keeps its own table of due times and sends its ticks from Pump. The
 * installed service and the table of armed timers are shared without a lock, so arming, stopping
 * and ticking belong on one thread.
 */
#include "ViewNavigation/IntervalTimer.h"

#include "ViewNavigation/TimedValues.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace Orbwell {

struct IntervalTimer::Holder {
    IntervalTimer* owner;
    bool repeating;
    uint32_t timerId;
};

namespace {
TimerService* g_timerService = nullptr;

// Armed timers by identifier, so that the callback finds its timer.
std::map<uint32_t, IntervalTimer::Holder*>& ArmedTimers()
{
    static std::map<uint32_t, IntervalTimer::Holder*> armed;
    return armed;
}
} // namespace

TimerService::~TimerService() = default;

void SetTimerService(TimerService* service)
{
    g_timerService = service;
}

TimerService* GetTimerService()
{
    return g_timerService;
}

void DispatchIntervalTimer(uint32_t id)
{
    auto& armed = ArmedTimers();
    const auto it = armed.find(id);
    // A tick for a timer that was stopped meanwhile finds no entry and is dropped.
    if (it == armed.end())
        return;
    IntervalTimer::Holder* h = it->second;
    // A one-shot timer is idle before its tick, so the tick may start it again.
    if (!h->repeating)
        h->owner->Stop();
    h->owner->OnTimer();
}

IntervalTimer::IntervalTimer() : holder(new Holder{this, false, 0}) {}

IntervalTimer::~IntervalTimer()
{
    Stop();
    delete holder;
}

bool IntervalTimer::Start(double seconds, bool repeating)
{
    // Stopping first lets a second Start replace the first, and leaves the timer idle when Start
    // is refused.
    Stop();
    holder->repeating = repeating;
    // The negated comparison refuses NaN along with negative values.
    if (!g_timerService || !(seconds >= 0.0))
        return false;
    const double ms = std::trunc(seconds * 1000.0);
    if (ms > double(std::numeric_limits<uint32_t>::max()))
        return false;
    const uint32_t id = g_timerService->SetTimer(uint32_t(ms));
    if (id == 0)
        return false;
    holder->timerId = id;
    ArmedTimers()[id] = holder;
    return true;
}

void IntervalTimer::Stop()
{
    if (holder->timerId == 0)
        return;
    if (g_timerService)
        g_timerService->KillTimer(holder->timerId);
    ArmedTimers().erase(holder->timerId);
    holder->timerId = 0;
}

bool IntervalTimer::IsRunning() const
{
    return holder->timerId != 0;
}

// ---------------------------------------------------------------------------

uint32_t ManualTimerService::SetTimer(uint32_t milliseconds)
{
    if (refuseTimers)
        return 0;
    // Identifiers are never 0 and never one still armed.
    while (nextId == 0 || timers.count(nextId))
        ++nextId;
    const uint32_t id = nextId++;
    timers[id] = Entry{milliseconds, Timer::GetTime() + milliseconds / 1000.0};
    return id;
}

void ManualTimerService::KillTimer(uint32_t id)
{
    timers.erase(id);
}

int ManualTimerService::Pump()
{
    const double now = Timer::GetTime();
    // Copied out first, because a tick may add or erase entries in the map.
    std::vector<std::pair<double, uint32_t>> due;
    for (const auto& [id, entry] : timers)
        if (entry.due <= now)
            due.emplace_back(entry.due, id);
    std::sort(due.begin(), due.end());
    int fired = 0;
    for (const auto& [when, id] : due) {
        // An earlier tick may have killed or re-armed this timer.
        const auto it = timers.find(id);
        if (it == timers.end() || it->second.due != when)
            continue;
        // Set before the dispatch, since the tick may erase this entry. Counting from now makes up
        // no missed periods: a 100 ms timer pumped 350 ms late ticks once.
        it->second.due = now + it->second.milliseconds / 1000.0;
        ++fired;
        DispatchIntervalTimer(id);
    }
    return fired;
}

} // namespace Orbwell
