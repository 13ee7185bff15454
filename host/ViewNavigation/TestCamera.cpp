/*
 * Keeps the host's camera as a plain copy, counting the library's writes and reads, and ties the
 * manual clock's installation to its lifetime.
 */
#include "ViewNavigation/TestCamera.h"

namespace NavHost {

void TestCamera::ApplyCamera(const Orbwell::CameraParameters& camera)
{
    hostCamera = camera;
    // SetHostCamera does not count here, so a test can tell the library's writes from its own.
    ++applied;
}

void TestCamera::ReadCamera(Orbwell::CameraParameters& camera)
{
    camera = hostCamera;
    ++reads;
}

ManualClock::ManualClock(double start) : now(start)
{
    Orbwell::SetClock(this);
}

ManualClock::~ManualClock()
{
    Orbwell::SetClock(nullptr);
}

Orbwell::CameraParameters MakeCamera(const Orbwell::Vector3& eye, const Orbwell::Vector3& target,
                                     const Orbwell::Vector3& up)
{
    Orbwell::CameraParameters c;
    c.position = eye;
    c.target = target;
    c.upVector = up;
    c.pivot = target;
    c.SetHorizontalFOV(45.0);
    c.SetVerticalFOV(45.0);
    c.orthoWidth = 4.0;
    c.orthoHeight = 3.0;
    return c;
}

} // namespace NavHost
