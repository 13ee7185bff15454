// Shared set-up of the variable fillet tests: two planes meeting at a right
// angle along the x axis (z = 0 facing up, y = 0 facing toward +y through
// its selector), a straight spine along their edge and radius laws.
#pragma once

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/varfillets/as_vfi.h"

namespace vfitest {

inline NUX_CURVE *line3(double t0, double t1, const double *A, const double *B)
{
    return nux_crv_line_t2pt(t0, t1, A, B, 3);
}

// Radius law from r0 at t0 to r1 at t1.
inline NUX_CURVE *law(double t0, double t1, double r0, double r1)
{
    return nux_crv_bs(nux_bs_line_t2pt(t0, t1, &r0, &r1, 1));
}

// The planes z = 0 (y in [0, w]) and y = 0 (z in [0, w]) over x in [x0, x1],
// the spine along x from 0 to len with parameter [0, len]; the ball sits at
// y > 0, z > 0. Owns everything; the ring holds the planes unowned.
struct RightAngle {
    NUX_SURFACE *floor = nullptr, *wall = nullptr;
    as_vfi_ve *ring = nullptr;
    NUX_CURVE *lw = nullptr;
    RightAngle(double r0, double r1, double len = 1.0, double x0 = 0.0, double x1 = 1.0, double w = 2.0)
    {
        const double O[3] = {x0, 0, 0}, X[3] = {x1, 0, 0}, Y[3] = {x0, w, 0}, Z[3] = {x0, 0, w};
        floor = nux_srf_pln(O, X, Y);
        wall = nux_srf_pln(O, X, Z);
        const double A[3] = {0, 0, 0}, B[3] = {len, 0, 0};
        ring = as_vfi_ve_bld(nullptr, floor, wall, 1, -1, line3(0.0, len, A, B), nullptr, nullptr);
        lw = law(0.0, len, r0, r1);
    }
    ~RightAngle()
    {
        as_vfi_db_ve_loop(&ring, 0);
        nux_delete(&lw);
        nux_delete(&floor);
        nux_delete(&wall);
    }
    RightAngle(const RightAngle &) = delete;
    RightAngle &operator=(const RightAngle &) = delete;
};

// Sections of the ring at the given parameters, linked in order.
inline as_vfi_xse *sections(as_vfi_ve *ring, NUX_CURVE *lw, const std::vector<double> &us)
{
    as_vfi_xse *head = nullptr;
    for (double u : us) {
        as_vfi_xse x{};
        if (!as_vfi_xse_calc_u(ring, lw, u, &x))
            continue;
        as_vfi_xse *n = as_vfi_bld_xse_from_xse(head ? head->prev : nullptr, &x);
        if (!head)
            head = n;
    }
    return head;
}

inline int ring_size(as_vfi_xse *head)
{
    int n = 0;
    for (as_vfi_xse *x = head; x; x = x->next == head ? nullptr : x->next)
        ++n;
    return n;
}

inline double dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace vfitest
