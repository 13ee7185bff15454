// Small vector helpers shared by the round units.
#pragma once

#include <cmath>

// out = a / |a| when |a| reaches tol; false (out untouched) otherwise.
inline bool rnd_unit(const double *a, double *out, double tol)
{
    const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (!(l >= tol))
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] / l;
    return true;
}
