// Stopwatches, timed values and interval timers on an injected clock and
// the manual timer pump.
#include "NavTestSupport.h"

#include "ViewNavigation/DebugOutput.h"
#include "ViewNavigation/IntervalTimer.h"

#include <string>
#include <vector>

using namespace Orbwell;

// Checks stopwatches, values that change over time and interval timers against a clock that tests
// move by hand, so elapsed times are known and no test waits. A timed value is worked out from the
// clock when it is read, and for a chain the read itself can start the next change, so the order
// of reads matters. Interval timers tick only when a test pumps the service that TimerFixture
// installs, after advancing the clock if the period is not 0. The trace test at the end uses
// neither and collects its text through a sink.
struct TimedFixture : ::testing::Test {
    NavHost::ManualClock clock;
};

TEST_F(TimedFixture, StopwatchMeasuresLapsAndIgnoresAnUnstartedEnd)
{
    // End without a Start leaves the fields at 0. After that, lastInterval holds the latest lap
    // and total the sum, 0.25 + 0.5 = 0.75. These fractions are exact in binary, so plain equality
    // works.
    Timer t;
    t.End();
    EXPECT_EQ(t.endTime, 0.0);
    EXPECT_EQ(t.lastInterval, 0.0);
    t.Start();
    clock.Advance(0.25);
    t.End();
    EXPECT_EQ(t.lastInterval, 0.25);
    t.Start();
    clock.Advance(0.5);
    t.End();
    EXPECT_EQ(t.total, 0.75);
    t.Reset();
    EXPECT_EQ(t.startTime, 0.0);
    EXPECT_EQ(t.total, 0.0);
}

TEST_F(TimedFixture, ValueChangesLinearlyOrEasedAndHoldsItsEnd)
{
    // Halfway, both methods give 5, as the ease curve is symmetric; the quarter point below is
    // what tells easing from a straight line. At 1.2 s the time is past the end and the value
    // stays at 10.
    for (InterpolationMethod method : {Linear, Ease}) {
        ChangingInTimeValue v;
        v.Start(0, 10, 1.0, method);
        clock.Advance(0.5);
        EXPECT_DOUBLE_EQ(v.GetValue(), 5.0) << method;
        EXPECT_TRUE(v.IsChangingInTime());
        clock.Advance(0.7);
        EXPECT_EQ(v.GetValue(), 10.0);
        EXPECT_FALSE(v.IsChangingInTime());
    }
    ChangingInTimeValue quarter;
    quarter.Start(0, 10, 1.0, Ease);
    clock.Advance(0.25);
    EXPECT_NEAR(quarter.GetValue(), 10 * Math::EaseClamp(0.25, 0, 1), 1e-12);
}

TEST_F(TimedFixture, ZeroDurationAndSetValue)
{
    ChangingInTimeValue v;
    // With no duration the start value still shows until the clock moves at all; from then on it
    // is the end value.
    v.Start(3, 8, 0.0, Linear);
    EXPECT_EQ(v.GetValue(), 3.0); // same clock tick as Start
    clock.Advance(0.001);
    EXPECT_EQ(v.GetValue(), 8.0);

    ChangingInTimeValue w;
    w.Start(0, 10, 1.0, Linear);
    clock.Advance(0.3);
    // Setting a value ends the running change, so 7 stays and the ramp to 10 is forgotten.
    w.SetValue(7);
    EXPECT_FALSE(w.IsChangingInTime());
    EXPECT_EQ(w.GetValue(), 7.0);
    // Arithmetic shifts both ends and keeps the timing.
    ChangingInTimeValue x(0, 10, 1.0, Linear);
    x.Start();
    // The range 0 to 10 becomes 1 to 21, which is 11 at half time. The operators return a new
    // value: x itself is still at 5, hence below 6.
    ChangingInTimeValue shifted = x * 2.0 + 1.0;
    clock.Advance(0.5);
    EXPECT_DOUBLE_EQ(shifted.GetValue(), 11.0);
    EXPECT_TRUE(x < 6.0);
}

TEST_F(TimedFixture, ChainPlaysItsChangesOneAfterTheOther)
{
    ChangingInTimeValueChain chain;
    chain.Add(ChangingInTimeValue(0, 1, 1.0, Linear));
    chain.Add(ChangingInTimeValue(1, 3, 1.0, Linear));
    chain.Start();
    // The clock of a chain runs from its first read.
    clock.Advance(5.0);
    EXPECT_EQ(chain.GetValue(), 0.0);
    clock.Advance(0.5);
    EXPECT_NEAR(chain.GetValue(), 0.5, 1e-9);
    EXPECT_TRUE(chain.IsChangingInTime());
    // The first change is 0.1 s past its end, but the overrun is not carried over: the read gives
    // exactly 1, and the second change counts from a later read.
    clock.Advance(0.6);
    EXPECT_EQ(chain.GetValue(), 1.0);
    EXPECT_TRUE(chain.IsChangingInTime()); // a later change remains
    EXPECT_EQ(chain.GetValue(), 1.0);      // the second change starts here
    clock.Advance(0.5);
    EXPECT_NEAR(chain.GetValue(), 2.0, 1e-9);
    clock.Advance(0.6);
    EXPECT_EQ(chain.GetValue(), 3.0);
    EXPECT_FALSE(chain.IsChangingInTime());

    // Stop right after Start leaves it pending: the next read restarts.
    chain.Start();
    chain.Stop();
    // These 0.4 s do not count, because no read has started the chain yet. Only the 0.4 s after
    // the next read do.
    clock.Advance(0.4);
    EXPECT_EQ(chain.GetValue(), 0.0);
    clock.Advance(0.4);
    EXPECT_NEAR(chain.GetValue(), 0.4, 1e-9);

    // A copy keeps the running state and timing.
    ChangingInTimeValueChain copy;
    // The chain stands at 0.4 when copied, and 0.2 s later the copy reads 0.6 without a Start of
    // its own.
    copy = chain;
    clock.Advance(0.2);
    EXPECT_NEAR(copy.GetValue(), 0.6, 1e-9);
}

TEST_F(TimedFixture, EmptyChainAndConstantChains)
{
    ChangingInTimeValueChain empty;
    EXPECT_EQ(empty.GetValue(), 0.0);
    EXPECT_FALSE(empty.IsChangingInTime());
    empty.Start();
    EXPECT_EQ(empty.GetValue(), 0.0);
    // Setting a value on an empty chain gives it a single constant entry. Further down, the
    // subtraction leaves `five` alone, so adding 1 to it makes 6.
    empty.SetValue(4);
    EXPECT_EQ(empty.GetCount(), 1);
    EXPECT_EQ(empty.GetValue(), 4.0);
    ChangingInTimeValueChain five(5.0);
    EXPECT_EQ((five - 2.0).GetValue(), 3.0);
    five += 1.0;
    EXPECT_EQ(five.GetValue(), 6.0);
}

TEST_F(TimedFixture, TimedVectorAndBox)
{
    ChangingInTimeVector2 a(1.0, 2.0), b(10.0, 20.0);
    const Vector2 sum = a + b;
    EXPECT_EQ(sum, Vector2(11, 22));
    ChangingInTimeBox2 box;
    EXPECT_EQ(Box2(box).halfSize, Vector2(0, 0));
    box.center = ChangingInTimeVector2(0.0, 0.0);
    box.halfSize = ChangingInTimeVector2(1.0, 1.0);
    // The lower edge belongs to the box and the upper edge does not: -1 is inside, 1 is outside.
    EXPECT_TRUE(box.IsPointInside(Vector2(-1, -1)));
    EXPECT_FALSE(box.IsPointInside(Vector2(1, 0)));
    EXPECT_EQ(Vector2(box.Max()), Vector2(1, 1));
    ChangingInTimeValueChain grow;
    grow.Add(ChangingInTimeValue(1, 3, 1.0, Linear));
    box.halfSize = ChangingInTimeVector2(grow);
    // Both axes hold their own copy of the chain, so each has to be started. After 0.5 s the half
    // size is 2, which lets 1.9 in and keeps 2.1 out.
    box.halfSize.x.Start();
    box.halfSize.y.Start();
    EXPECT_TRUE(box.IsChangingInTime());
    box.IsPointInside(Vector2()); // the first read starts both clocks
    clock.Advance(0.5);
    EXPECT_TRUE(box.IsPointInside(Vector2(1.9, 1.9)));
    EXPECT_FALSE(box.IsPointInside(Vector2(2.1, 0)));
}

TEST_F(TimedFixture, FlyMultiplierChangesOverTimeAndCopiesKeepTiming)
{
    ApplicationParameters s;
    EXPECT_EQ(s.GetFlyMoveMultiplier(), 1.0);
    s.ChangeFlyMoveMultiplierInTime(1, 3, 2);
    clock.Advance(1.0);
    // Copied in mid-change: 1 s of 2 s from 1 to 3 gives 2 in both objects.
    ApplicationParameters copy = s;
    EXPECT_NEAR(s.GetFlyMoveMultiplier(), 2.0, 1e-12);
    EXPECT_NEAR(copy.GetFlyMoveMultiplier(), 2.0, 1e-12);
    clock.Advance(1.5);
    EXPECT_EQ(s.GetFlyMoveMultiplier(), 3.0);
    s.SetFlyMoveMultiplier(0.5);
    EXPECT_EQ(s.GetFlyMoveMultiplier(), 0.5);
}

// ---------------------------------------------------------------------------

// Records the periods asked for, so that tests see what the library asks.
struct RecordingService : ManualTimerService {
    std::vector<uint32_t> periods;
    uint32_t SetTimer(uint32_t ms) override
    {
        periods.push_back(ms);
        // The base class still makes the timer, so pumping works as usual.
        return ManualTimerService::SetTimer(ms);
    }
};

struct CountingTimer : IntervalTimer {
    int ticks = 0;
    bool restart = false;
    std::vector<int>* order = nullptr;
    int id = 0;
    void OnTimer() override
    {
        ++ticks;
        if (order)
            order->push_back(id);
        // Starts the timer again from inside its own callback, the case that
        // OneShotStopsBeforeItsTickAndMayRestart needs.
        if (restart)
            Start(0.1, false);
    }
};

struct TimerFixture : TimedFixture {
    RecordingService service;
    TimerFixture() { SetTimerService(&service); }
    // Takes the service out while the member still exists, so the library is not left with a
    // pointer to a destroyed object.
    ~TimerFixture() override { SetTimerService(nullptr); }
};

TEST_F(TimerFixture, PeriodsAreTruncatedMilliseconds)
{
    CountingTimer t;
    // 0.4 ms is cut to 0 and 1234.9 ms to 1234, where rounding would give 1235.
    EXPECT_TRUE(t.Start(0.0004, false));
    EXPECT_TRUE(t.Start(1.2349, true));
    ASSERT_EQ(service.periods.size(), 2u);
    EXPECT_EQ(service.periods[0], 0u);
    EXPECT_EQ(service.periods[1], 1234u);
    EXPECT_EQ(service.GetTimerCount(), 1); // a restart kills the old timer
    // A negative period is refused, and the timer that was running is stopped as well.
    EXPECT_FALSE(t.Start(-1.0, false));
    EXPECT_FALSE(t.IsRunning());
}

TEST_F(TimerFixture, OneShotStopsBeforeItsTickAndMayRestart)
{
    CountingTimer once;
    once.Start(0.0, false);
    EXPECT_EQ(service.Pump(), 1); // 0 ms fires on the next pump
    EXPECT_EQ(once.ticks, 1);
    EXPECT_FALSE(once.IsRunning());
    EXPECT_EQ(service.Pump(), 0);

    CountingTimer again;
    again.restart = true;
    again.Start(0.1, false);
    clock.Advance(0.1);
    service.Pump();
    EXPECT_EQ(again.ticks, 1);
    // The timer is marked stopped before OnTimer runs. Stopping it afterwards would kill the one
    // just started in the callback.
    EXPECT_TRUE(again.IsRunning());
    clock.Advance(0.1);
    service.Pump();
    EXPECT_EQ(again.ticks, 2);
    EXPECT_TRUE(again.IsRunning());
}

TEST_F(TimerFixture, RepeatingTimersFireInDueOrderUntilStopped)
{
    std::vector<int> order;
    CountingTimer slow, fast;
    slow.order = fast.order = &order;
    slow.id = 1;
    fast.id = 2;
    slow.Start(0.5, true);
    fast.Start(0.2, true);
    clock.Advance(0.1);
    EXPECT_EQ(service.Pump(), 0);
    clock.Advance(0.5);
    // At 0.6 s both are due. The fast one comes first, as it was due at 0.2, although it was
    // started second. It ticks once, not three times: missed periods are not made up.
    EXPECT_EQ(service.Pump(), 2);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    clock.Advance(0.2);
    service.Pump();
    EXPECT_EQ(fast.ticks, 2);
    fast.Stop();
    clock.Advance(1.0);
    service.Pump();
    EXPECT_EQ(fast.ticks, 2);
    EXPECT_EQ(slow.ticks, 2);
}

TEST_F(TimerFixture, RefusedAndDestroyedTimers)
{
    service.SetRefuseTimers(true);
    CountingTimer refused;
    EXPECT_FALSE(refused.Start(0.1, true));
    EXPECT_FALSE(refused.IsRunning());
    service.SetRefuseTimers(false);
    {
        CountingTimer gone;
        // Leaving the block destroys a running timer, which has to remove itself from the service,
        // or the pump below would call a dead object.
        gone.Start(0.0, true);
    }
    EXPECT_EQ(service.GetTimerCount(), 0);
    EXPECT_EQ(service.Pump(), 0);
    SetTimerService(nullptr);
    CountingTimer noService;
    EXPECT_FALSE(noService.Start(0.1, false));
}

// ---------------------------------------------------------------------------

namespace {
void CollectTrace(const char* text, void* context)
{
    // The text is copied into a string, so it does not matter how long the caller's buffer lives.
    // The context has to be the vector type given to SetDebugSink.
    static_cast<std::vector<std::string>*>(context)->push_back(text);
}
} // namespace

TEST(NavDebugOutput, FormatsIntoTheSinkAndCutsLongTraces)
{
    std::vector<std::string> traces;
    SetDebugSink(CollectTrace, &traces);
    DebugPrintf("%s %d", "frame", 42);
    DebugWPrintf(L"%ls \u00e9 %d", L"wide", 7);
    const std::string longText(10000, 'x');
    DebugPrintf("%s", longText.c_str());
    // The sink is removed before the checks, because a failed assertion leaves the test and would
    // otherwise keep the sink pointing at a destroyed vector.
    SetDebugSink(nullptr, nullptr);
    ASSERT_EQ(traces.size(), 3u);
    EXPECT_EQ(traces[0], "frame 42");
    // The wide text arrives as UTF-8, so U+00E9 takes two bytes.
    EXPECT_EQ(traces[1], "wide \xc3\xa9 7");
    EXPECT_EQ(traces[2].size(), 4095u);
}
