// Stand-in host of the view navigation: a viewport camera held in memory and
// a clock that moves only when told to.
#pragma once

#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/TimedValues.h"

namespace NavHost {

class TestCamera : public Orbwell::CameraOperations {
public:
    TestCamera() = default;

    void ApplyCamera(const Orbwell::CameraParameters& camera) override;
    void ReadCamera(Orbwell::CameraParameters& camera) override;
    void Redraw() override { ++redraws; }

    // The host's own view, as a host would set it without the library.
    void SetHostCamera(const Orbwell::CameraParameters& camera) { hostCamera = camera; }
    const Orbwell::CameraParameters& GetHostCamera() const { return hostCamera; }

    int redraws = 0;
    int applied = 0;
    int reads = 0;

private:
    Orbwell::CameraParameters hostCamera;
};

// Installed while it lives; starts well away from 0, which the stopwatch
// reads as "never started".
class ManualClock : public Orbwell::Clock {
public:
    explicit ManualClock(double start = 1000.0);
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    double GetSeconds() override { return now; }
    void Advance(double seconds) { now += seconds; }
    void Set(double seconds) { now = seconds; }

private:
    double now;
};

// A symmetric 45-degree perspective camera at `eye` looking at the origin.
Orbwell::CameraParameters MakeCamera(const Orbwell::Vector3& eye, const Orbwell::Vector3& target,
                                     const Orbwell::Vector3& up);

} // namespace NavHost
