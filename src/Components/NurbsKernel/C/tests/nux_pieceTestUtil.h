// A polynomial piece of the first span of a spline, freed with the test;
// the spline is owned too when handed over.
#pragma once

#include "NurbsKernel/C/intersect/nux_ply.h"
#include "nux_splineTestUtil.h"

namespace nuxtest {

struct HeldPiece {
    Spline bs;
    NUX_PLY *p = nullptr;
    explicit HeldPiece(NUX_SPLINE *s, bool own = true)
    {
        if (own)
            bs.reset(s);
        NUX_PLY_SPAN sp = {s, s->node0, 0};
        NUX_PLY_SPAN_REF ref = {&sp, nullptr};
        int err = 0;
        nux_pdat_c_init(&ref, &p, &err);
    }
    HeldPiece(const HeldPiece &) = delete;
    HeldPiece &operator=(const HeldPiece &) = delete;
    ~HeldPiece() { nux_db_ply(&p); }
};

} // namespace nuxtest
