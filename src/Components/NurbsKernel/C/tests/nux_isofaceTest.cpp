// Iso-parametric curves of trimmed faces: pieces inside the face, holes
// cutting lines in two, runs along a boundary kept by the whole-line form.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topomap/nux_isoface.h"
#include "nux_faceTestUtil.h"
#include "nux_splineTestUtil.h"

namespace {

// Cuts a square face holding a square hole with lines of constant u or v and compares the
// resulting curves with tables of expected stretches. One helper builds the face, another flattens
// a curve into four numbers per spline, and a third compares that list with the expected one. The
// first test takes separate pieces, with trimming on or off; the second takes the whole-line form,
// which keeps runs along a boundary. Both also check that unusable input yields no curve.
struct NuxIsoFace : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// [0, 4]^2 with the clockwise square hole [1, 3]^2.
NUX_FACE *isoface_test_face()
{
    return nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 4), nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0),
                             {nuxfacetest::polygon({1, 1, 1, 3, 3, 3, 3, 1}, 1)});
}

// Each spline's domain and its end points' coordinate along the line; the
// other coordinate stays x all along.
std::vector<double> isoface_test_spans(NUX_CURVE *c, int along, double x)
{
    // A null curve gives an empty list, which cannot match a table that expects pieces.
    std::vector<double> out;
    if (!c)
        return out;
    NUX_SPLINE *s = c->bs0;
    for (int i = 0; i < c->nbs; ++i, s = s->next) {
        double d[2], P[3], Q[3], M[3];
        nux_domain(s, d);
        nux_eval1_0(d[0], s, P);
        nux_eval1_0(d[1], s, Q);
        nux_eval1_0(0.5 * (d[0] + d[1]), s, M);
        // Only the midpoint is tested against x. With along = 1 the line runs in y, so index 0 is
        // the coordinate that must stay fixed.
        EXPECT_NEAR(M[1 - along], x, 1e-12) << i;
        out.insert(out.end(), {d[0], d[1], P[along], Q[along]});
    }
    return out;
}

void isoface_test_expect(const std::vector<double> &got, const std::vector<double> &want)
{
    // A fatal assertion leaves only this helper, so the loop below can index both lists without
    // running past the shorter one; the calling test carries on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

TEST_F(NuxIsoFace, PiecesInsideTheFaceOneSplineEach)
{
    nuxfacetest::HeldFace f(isoface_test_face());
    struct Case {
        const char *what;
        int dir;
        double x;
        bool trimmed;
        std::vector<double> spans; // per piece: t0, t1, start, end
    } cases[] = {
        {"beside the hole", 0, 0.5, true, {0, 4, 0, 4}},
        {"through the hole", 0, 2.0, true, {0, 1, 0, 1, 3, 4, 3, 4}},
        {"v line through the hole", 1, 2.5, true, {0, 1, 0, 1, 3, 4, 3, 4}},
        {"along a hole side", 0, 1.0, true, {0, 1, 0, 1, 3, 4, 3, 4}},
        {"untrimmed", 0, 2.0, false, {0, 4, 0, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starting at -1 makes the later check for 0 prove that the call wrote the status.
        int err = -1;
        // A null loop argument turns trimming off: the line u = 2 then crosses the hole as one
        // piece from 0 to 4 instead of stopping at 1 and resuming at 3.
        nuxtest::Curve crv(c.dir ? nux_crv_vface(c.x, f->srf, c.trimmed ? f->ob : nullptr, &err)
                                 : nux_crv_uface(c.x, f->srf, c.trimmed ? f->ob : nullptr, &err));
        EXPECT_EQ(err, 0);
        ASSERT_TRUE(crv);
        isoface_test_expect(isoface_test_spans(crv.get(), c.dir ? 0 : 1, c.x), c.spans);
    }
    int err = 0;
    EXPECT_EQ(nux_crv_uface(2.0, nullptr, f->ob, &err), nullptr);
    // A curve object passed in place of the surface must be refused, just like a null surface.
    nuxtest::Curve notsrf(nux_crv_bs(nuxtest::make_spline(1, {0, 1}, {0, 0, 1, 1}, 2, false)));
    EXPECT_EQ(nux_crv_vface(2.0, notsrf.get(), f->ob, &err), nullptr);
}

TEST_F(NuxIsoFace, WholeLineStretchesKeepRunsAlongTheBoundaryAndJoinUp)
{
    nuxfacetest::HeldFace f(isoface_test_face());
    struct Case {
        const char *what;
        int dir;
        double x;
        std::vector<double> spans; // per spline: t0, t1, start, end
    } cases[] = {
        {"along a hole side", 0, 1.0, {0, 4, 0, 4}},
        {"v line along a hole side", 1, 3.0, {0, 4, 0, 4}},
        {"through the hole", 0, 2.0, {0, 1, 0, 1, 1, 2, 3, 4}}, // the second continues the first
        {"beside the hole", 1, 0.25, {0, 4, 0, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int err = -1;
        nuxtest::Curve crv(nux_crv_u_v_face_all(c.x, f->srf, f->ob, c.dir, &err));
        EXPECT_EQ(err, 0);
        ASSERT_TRUE(crv);
        // A cut line keeps its parameters continuous while its position jumps: at u = 2 the first
        // spline covers 0 to 1, and the second has domain 1 to 2 but runs from position 3 to 4.
        isoface_test_expect(isoface_test_spans(crv.get(), c.dir ? 0 : 1, c.x), c.spans);
    }
    int err = 0;
    EXPECT_EQ(nux_crv_u_v_face_all(2.0, nullptr, f->ob, 0, &err), nullptr);
    // Outside the surface's domain there is no line.
    EXPECT_EQ(nux_crv_u_v_face_all(7.0, f->srf, f->ob, 0, &err), nullptr);
}

} // namespace
