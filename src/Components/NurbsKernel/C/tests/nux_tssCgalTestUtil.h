// CGAL's mesh processing as the oracle of a stitched tessellation:
// closure, Euler characteristic, orientation and volume. The oracle lives
// in a file of its own, compiled optimised and without the sanitizers:
// CGAL is not the code under test, and its templates at -O0 under the
// sanitizers were about 40% of the shell boolean tests' time.
#pragma once

#ifdef KR_HAVE_CGAL
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"

namespace nuxtsscgal {

struct Verdict {
    // CGAL took every polygon (false at a non-manifold edge; then nothing
    // else is judged)
    bool manifold = false;
    bool closed = false;
    int euler = 0;
    // asked only of a closed mesh
    bool outward = false;
    // asked only with check_self
    bool self_intersects = false;
    double volume = 0.0;
};

// Vertices are shared by pointer, as the stitched mesh shares them.
Verdict judge(const NUX_TSS_MESH *m, bool check_self);

} // namespace nuxtsscgal
#endif
