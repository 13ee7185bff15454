// A boolean result's stitched tessellation judged by CGAL: closed, of the
// expected Euler characteristic, outward, and of the face integrals' volume.
#pragma once

#ifdef KR_HAVE_CGAL
#include <gtest/gtest.h>

#include "NurbsKernel/C/integrals/nux_region.h"
#include "NurbsKernel/C/tessellation/nux_tssshell.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"
#include "nux_shboolTestUtil.h"
#include "nux_tssCgalTestUtil.h"
#include "nux_tssTestUtil.h"

namespace nuxshbooltest {

// r has no flipped faces (the tessellator takes none). The mesh's corners
// lie on the faces and its triangles within ftol of them, so its volume
// is vol within the area times ftol. self_free also asks for a mesh free
// of self-intersections (only flat faces are meshed exactly).
inline void judge_mesh(NUX_SHELL* r, double vol, double ftol, int euler, bool self_free)
{
    NUX_TSS_SETUP* setup = nux_tss_fetch_setup();
    nux_tss_setup_subd_crit_ftol(setup, ftol);
    nuxtsstest::HeldMesh m;
    EXPECT_EQ(nux_tss_shell(r, setup, &m.m), 0);
    nux_tss_return_setup(&setup);
    const nuxtsscgal::Verdict cm = nuxtsscgal::judge(m.m, self_free);
    if (!cm.manifold) {
        ADD_FAILURE() << "no manifold tessellation";
        return;
    }
    EXPECT_TRUE(cm.closed);
    EXPECT_EQ(cm.euler, euler);
    EXPECT_TRUE(cm.outward);
    if (self_free) {
        EXPECT_FALSE(cm.self_intersects);
    }
    double area = 0.0;
    for (NUX_FACE* f : faces_of(r)) {
        double fa = 0.0, e = 0.0;
        nux_mp_area_fac(f, 1e-6, 1e-6, &fa, &e);
        area += fa;
    }
    EXPECT_NEAR(cm.volume, vol, area * ftol + 1e-9);
}

} // namespace nuxshbooltest
#endif
