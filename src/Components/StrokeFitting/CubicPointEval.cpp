#include "StrokeFitting/CubicPointEval.h"

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"

namespace TolvaneCM {

bool CubicPointEval::applies(const krNUX::nuxCompactSpline& s)
{
    return s.block && s.numSpans > 0 && s.degree == 3 && s.dim == 3 && s.dimh == 3 && !s.rational;
}

krLinear::Point CubicPointEval::operator()(double u) const
{
    const double* t = m_s.knots(0);
    const int n = m_s.numSpans;
    int i = m_span;
    // From above at knots, as a plain eval. Open splines whose last span
    // still holds u take the search's own rule here: within its rounding
    // reach of the span's end u moves on to the next span of nonzero
    // length. Anything else (wrapping, another span) goes to the search.
    const double eps = (t[n] - t[0]) * NUX_tol_mach;
    // Ascending parameters step to the next span, where the search's first
    // walk would land too.
    if (m_s.form <= 0 && i + 1 < n && !(t[i] <= u && u < t[i + 1]) && t[i + 1] <= u && u < t[i + 2])
        ++i;
    if (m_s.form <= 0 && t[i] <= u && u < t[i + 1] && !(std::fabs(u - t[i]) <= eps)) {
        if (std::fabs(u - t[i + 1]) <= eps && i < n - 1) {
            ++i;
            while (i < n - 1 && !(t[i + 1] > t[i]))
                ++i;
        }
    } else {
        i = m_s.findInterval(u, true, n, m_s.form, t[0], t[n], t, m_span);
    }
    m_span = i;
    const bool fwd = u - t[i] <= t[i + 1] - u;
    double w[8]; // w[3 + j], j = -3 ... 4
    for (int j = -3; j <= 4; ++j)
        w[3 + j] = fwd ? t[i + j] : t[i + 1 - j];
    double R[4][3];
    for (int k = 0; k < 4; ++k) {
        const double* p = m_s.CV(fwd ? i + k : i + 3 - k);
        R[k][0] = p[0];
        R[k][1] = p[1];
        R[k][2] = p[2];
    }
    for (int r = 1; r <= 3; ++r)
        for (int j = 0; j <= 3 - r; ++j) {
            const double lo = w[j + r], hi = w[j + 4];
            const double a = std::fabs(hi - lo) > NUX_tol_mach ? (u - lo) / (hi - lo) : 1.0;
            const double b = 1.0 - a;
            for (int q = 0; q < 3; ++q)
                R[j][q] = b * R[j][q] + a * R[j + 1][q];
        }
    return krLinear::Point(R[0][0], R[0][1], R[0][2]);
}

} // namespace TolvaneCM
