// Splines of curves for the topology maps: a walk over the splines of a
// curve (or over a lone spline) and the linear re-parameterisation of
// either. Internal C++ header of C/topomap.
#ifndef NUX_TMAPBS_H
#define NUX_TMAPBS_H

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/objects/nux_object.h"

namespace nuxtmap {

// Calls f on every spline of a curve in ring order, or on the spline itself.
template <class F> void each_bs(void *obj, F f)
{
    if (!obj)
        return;
    const int id = nux_id_object(obj);
    if (id == NUX_SPLINE_ID) {
        f(static_cast<NUX_SPLINE *>(obj));
        return;
    }
    if (id != NUX_CURVE_ID)
        return;
    NUX_CURVE *c = static_cast<NUX_CURVE *>(obj);
    NUX_SPLINE *s = c->bs0;
    while (s) {
        NUX_SPLINE *nx = s->next;
        f(s);
        if (!nx || nx == c->bs0)
            break;
        s = nx;
    }
}

// A curve or spline mapped linearly onto [a, b]; nothing for b <= a.
inline void chv_ln(void *obj, double a, double b)
{
    if (!obj || !(b > a))
        return;
    if (nux_id_object(obj) == NUX_CURVE_ID)
        nux_crv_chv_ln(static_cast<NUX_CURVE *>(obj), a, b);
    else if (nux_id_object(obj) == NUX_SPLINE_ID)
        nux_bs_chv_ln(static_cast<NUX_SPLINE *>(obj), a, b);
}

} // namespace nuxtmap

#endif /* NUX_TMAPBS_H */
