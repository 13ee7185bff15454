// Smooth faces from boundaries: four pieces fill a Coons start and keep the
// whole surface, three pieces start from a best-fit plane and are trimmed,
// gaps and bad members refuse, the schedule's step is checked, and the
// sample counts carry over between calls of one thread only.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/rounds/nux_rndsfb.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_topoShellTestUtil.h"

namespace {

class RndSfb : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// A list owning straight curves through the points in order (closed when
// asked), each curve optionally reversed.
struct SfbLoop {
    NUX_LIST *l = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    SfbLoop(const std::vector<std::vector<double>> &pts, bool close, const std::vector<int> &reversed = {})
    {
        const size_t n = pts.size(), m = close ? n : n - 1;
        for (size_t i = 0; i < m; ++i) {
            const std::vector<double> &a = pts[i], &b = pts[(i + 1) % n];
            const bool rev = i < reversed.size() && reversed[i];
            NUX_CURVE *c = nux_crv_line_t2pt(0.0, 1.0, rev ? b.data() : a.data(), rev ? a.data() : b.data(), 3);
            l->link = l->link0 ? l->link0->prev : nullptr;
            nux_add_link(l, c, 1);
        }
    }
    ~SfbLoop() { nux_delete(&l); }
};

struct SfbFace {
    NUX_FACE *f = nullptr;
    ~SfbFace() { nux_delete(&f); }
};

int sfbT_edges(NUX_FACE *f)
{
    int n = 0;
    for (NUX_TEDGE *t = f->ob->te0; t; t = t->next == f->ob->te0 ? nullptr : t->next)
        ++n;
    return n;
}

// Four pieces given out of order and partly reversed: the chain orders
// them, a Coons patch starts the fit, the face covers the whole surface
// and its corners are the loop's.
TEST_F(RndSfb, FourPiecesGiveAWholeFace)
{
    const std::vector<std::vector<double>> sq = {{0, 0, 0}, {2, 0, 0.5}, {2, 1, 0}, {0, 1, 0.5}};
    SfbLoop loop(sq, true, {0, 1, 0, 1});
    // Swap the second and third members: the chain must reorder them.
    NUX_LINK *a = loop.l->link0->next, *b = a->next;
    std::swap(a->ob, b->ob);
    const int sched[3] = {2, 1, 4};
    double dist = 1e-4, ndev = 0.01;
    SfbFace out;
    ASSERT_EQ(smooth_face_from_bndry(loop.l, sched, &out.f, &dist, &ndev), 0);
    ASSERT_NE(out.f, nullptr);
    EXPECT_LE(dist, 1e-4);
    EXPECT_EQ(ndev, 0.0); // no trimming edge, no normal measured
    EXPECT_EQ(nux_q_f_bnd_eq_srf(out.f), 1);
    NUX_SURFACE *s = static_cast<NUX_SURFACE *>(out.f->srf);
    EXPECT_EQ(s->mu, 3);
    EXPECT_EQ(s->mv, 3);
    double d[4];
    ASSERT_EQ(nux_domain(s, d), 0);
    for (double u : {d[0], d[2]})
        for (double v : {d[1], d[3]}) {
            double P[3];
            ASSERT_GE(nux_eval2_0(u, v, s, P), 0);
            double best = 1e9;
            for (const auto &c : sq)
                best = std::min(best, nux_v_dist(P, c.data(), 3));
            EXPECT_LT(best, 1e-6);
        }
}

// Three pieces: the best-fit plane starts the fit and the face is the
// triangle cut out of it.
// Loops of three and five pieces: the best-fit plane starts the fit, the
// surface is cut along the loop, and the face kept is the one inside it
// (one loop of the pieces' count, its box the loop's, not the surface's).
TEST_F(RndSfb, OtherLoopsGiveATrimmedFace)
{
    struct Case {
        const char *name;
        std::vector<std::vector<double>> pts;
    };
    const std::vector<Case> cases = {
        {"three", {{0, 0, 0}, {2, 0, 1}, {0, 2, 0}}},
        {"five", {{0, 0, 0}, {2, 0, 0.2}, {3, 1.5, 0.4}, {1, 3, 0.2}, {-1, 1.5, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SfbLoop loop(c.pts, true);
        const int sched[3] = {1, 1, 1};
        double dist = 1e-3, ndev = 0.01;
        SfbFace out;
        ASSERT_EQ(smooth_face_from_bndry(loop.l, sched, &out.f, &dist, &ndev), 0);
        ASSERT_NE(out.f, nullptr);
        EXPECT_EQ(nux_q_f_bnd_eq_srf(out.f), 0);
        EXPECT_EQ(sfbT_edges(out.f), static_cast<int>(c.pts.size()));
        EXPECT_EQ(out.f->ob->next, out.f->ob);
        double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
        NUX_TEDGE *te = out.f->ob->te0;
        do {
            double a[3], b[3];
            ASSERT_EQ(nux_box_get(nux_edge_of_te(te), a, b), 0);
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], a[k]);
                hi[k] = std::max(hi[k], b[k]);
            }
            te = te->next;
        } while (te != out.f->ob->te0);
        for (int k = 0; k < 3; ++k) {
            double a = c.pts[0][k], b = a;
            for (const std::vector<double> &p : c.pts) {
                a = std::min(a, p[k]);
                b = std::max(b, p[k]);
            }
            EXPECT_NEAR(lo[k], a, 0.01) << k;
            EXPECT_NEAR(hi[k], b, 0.01) << k;
        }
    }
}

// The four trimming edges round the top of a box: the fit follows the
// face's normals along them, so the filling is the flat top again.
TEST_F(RndSfb, TrimmingEdgesMatchTheirFaceNormals)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {2, 1, 1};
    nuxshelltest::HeldShells sh(nuxshelltest::box_shell(lo, hi));
    NUX_FACE *top = sh.s->face0->next; // z = hi
    NUX_LIST *l = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    NUX_TEDGE *te = top->ob->te0;
    do {
        l->link = l->link0 ? l->link0->prev : nullptr;
        nux_add_link(l, te, 0);
        te = te->next;
    } while (te != top->ob->te0);
    const int sched[3] = {1, 1, 3};
    double dist = 1e-5, ndev = 1e-3;
    SfbFace out;
    ASSERT_EQ(smooth_face_from_bndry(l, sched, &out.f, &dist, &ndev), 0);
    EXPECT_LE(dist, 1e-5);
    EXPECT_LE(ndev, 1e-3);
    double P[3];
    ASSERT_GE(nux_eval2_0(0.5, 0.5, out.f->srf, P), 0);
    EXPECT_NEAR(P[2], 1.0, 1e-6);
    nux_delete(&l);
}

TEST_F(RndSfb, RefusedInputs)
{
    const int sched[3] = {1, 1, 2};
    double dist = 1e-4, ndev = 0.01;
    SfbFace out;
    // A gap of 1e-3 between the last piece and the first.
    SfbLoop gap({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1e-3, 0}}, false);
    EXPECT_EQ(smooth_face_from_bndry(gap.l, sched, &out.f, &dist, &ndev), 1);
    EXPECT_EQ(out.f, nullptr);
    SfbLoop ok({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true);
    EXPECT_EQ(smooth_face_from_bndry(ok.l, sched, nullptr, &dist, &ndev), -1);
    EXPECT_EQ(smooth_face_from_bndry(nullptr, sched, &out.f, &dist, &ndev), -2);
    // A step that cannot reach the maximum is refused before any work.
    for (int step : {0, -1}) {
        const int bad[3] = {1, step, 3};
        EXPECT_EQ(smooth_face_from_bndry(ok.l, bad, &out.f, &dist, &ndev), -3) << step;
    }
    // A member that is neither a curve nor a trimming edge has no curve.
    NUX_LIST *odd = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    nux_add_link(odd, nux_create(NUX_LIST_ID), 1);
    EXPECT_EQ(smooth_face_from_bndry(odd, sched, &out.f, &dist, &ndev), 1);
    nux_delete(&odd);
}

// The per-piece sample count of the last pass carries over to a call with
// n_start 0 on the same thread (10 * 10 / 4 + 30 = 55); a thread that has
// made no call starts at 50 and inserts no knots.
TEST_F(RndSfb, SampleCountsCarryOverPerThread)
{
    std::thread([] {
        int a = 0, b = 0;
        smooth_face_sample_counts(&a, &b);
        EXPECT_EQ(a, 50);
        EXPECT_EQ(b, 20);
        SfbLoop loop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.2}, {0, 1, 0}}, true);
        const int none[3] = {0, 1, 0};
        double dist = 1e-4, ndev = 0.01;
        SfbFace out;
        ASSERT_EQ(smooth_face_from_bndry(loop.l, none, &out.f, &dist, &ndev), 0);
        NUX_SURFACE *s = static_cast<NUX_SURFACE *>(out.f->srf);
        EXPECT_EQ(s->nu, 1);
        EXPECT_EQ(s->nv, 1);
        smooth_face_sample_counts(&a, &b);
        EXPECT_EQ(a, 50);

        const int ten[3] = {10, 1, 10};
        SfbFace out2;
        ASSERT_EQ(smooth_face_from_bndry(loop.l, ten, &out2.f, &dist, &ndev), 0);
        smooth_face_sample_counts(&a, &b);
        EXPECT_EQ(a, 55);
        EXPECT_EQ(b, 27);
        SfbFace out3;
        ASSERT_EQ(smooth_face_from_bndry(loop.l, none, &out3.f, &dist, &ndev), 0);
        smooth_face_sample_counts(&a, &b);
        EXPECT_EQ(a, 55);
        // Another thread still has its own counts.
        std::thread([] {
            int c = 0;
            smooth_face_sample_counts(&c, nullptr);
            EXPECT_EQ(c, 50);
        }).join();
    }).join();
}

} // namespace
