// Helpers shared by the view-navigation tests.
#pragma once

#include "ViewNavigation/TestCamera.h"

#include <gtest/gtest.h>

namespace NavTest {

// Takes the vector by value, so the caller's copy stays unnormalised and temporaries can be
// passed.
inline Orbwell::Vector3 Unit(Orbwell::Vector3 v)
{
    return v.Normalize();
}

// Compares axis by axis, not by distance, and the limit itself still passes. A tolerance of 0
// therefore asks for equal coordinates.
inline ::testing::AssertionResult VectorNear(const Orbwell::Vector3& a, const Orbwell::Vector3& b, double tol)
{
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << "), tolerance " << tol;
}

// CameraCheckEqual alone decides. The VectorNear calls only supply text, and their message is
// empty for a vector that matches exactly.
inline ::testing::AssertionResult SameCamera(const Orbwell::CameraParameters& a, const Orbwell::CameraParameters& b)
{
    if (Orbwell::CameraCheckEqual(&a, &b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cameras differ: position " << VectorNear(a.position, b.position, 0).message()
                                         << " target " << VectorNear(a.target, b.target, 0).message() << " up "
                                         << VectorNear(a.upVector, b.upVector, 0).message();
}

// Compares with no tolerance at all, unlike SameCamera. A field added to CameraParameters goes
// unnoticed until it is listed here.
inline bool ExactlyEqual(const Orbwell::CameraParameters& a, const Orbwell::CameraParameters& b)
{
    return a.position == b.position && a.target == b.target && a.upVector == b.upVector && a.pivot == b.pivot &&
           a.fovLeft == b.fovLeft && a.fovRight == b.fovRight && a.fovTop == b.fovTop && a.fovBottom == b.fovBottom &&
           a.orthoWidth == b.orthoWidth && a.orthoHeight == b.orthoHeight && a.projection == b.projection &&
           a.autoOrthographic == b.autoOrthographic && a.projectionBlend == b.projectionBlend &&
           a.extra1 == b.extra1 && a.extra2 == b.extra2 && a.extra3 == b.extra3;
}

// A host whose camera looks from (0, 0, 10) at the origin, y up, on a clock
// that starts at 1000 s.
struct HostFixture : ::testing::Test {
    // Declared before the camera, so it is constructed first and outlives it.
    NavHost::ManualClock clock;
    NavHost::TestCamera host;
    HostFixture()
    {
        host.SetHostCamera(NavHost::MakeCamera(Orbwell::Vector3(0, 0, 10), Orbwell::Vector3(0, 0, 0),
                                               Orbwell::Vector3(0, 1, 0)));
    }
    // Hands out a reference, so tests change the host's own parameters in place.
    Orbwell::ApplicationParameters& Settings() { return host.GetApplicationParameters(); }
    // One frame `seconds` after the previous one.
    bool Frame(double seconds)
    {
        // Time moves first, so the operations performed next already see the new frame's time.
        clock.Advance(seconds);
        return host.PerformOperations();
    }
};

} // namespace NavTest
