// Helpers shared by the operations and shots (not exported).
#pragma once

#include "ViewNavigation/ValueTypes.h"

namespace Orbwell {

// Turns v about a unit axis by theta, the library's one rotation convention.
inline Vector3 Turn(const Vector3& v, const Vector3& axis, double theta)
{
    return Quaternion(axis, theta).Rotate(v);
}

inline Vector3 Normalized(Vector3 v)
{
    return v.Normalize();
}

} // namespace Orbwell
