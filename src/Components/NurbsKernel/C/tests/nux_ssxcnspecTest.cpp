// Common normals of analytic surface pairs: the lines built for each pair
// of shapes, the point-on-surface filter, the once-per-run search and the
// hand-out per span pair.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssx/nux_ssxcnspec.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "nux_ccxTestUtil.h"
#include "nux_ssxTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct SsxCnSpec : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_SURFACE *ssxcnspec_sph(double x, double y, double z, double r)
{
    const double C[3] = {x, y, z};
    int st = 0;
    return nux_srf_sph(C, r, &st);
}

NUX_SURFACE *ssxcnspec_cyl(std::vector<double> P0, std::vector<double> P1, double r)
{
    int st = 0;
    return nux_srf_cyl(P0.data(), P1.data(), r, &st);
}

NUX_SURFACE *ssxcnspec_cne(std::vector<double> P0, std::vector<double> P1, double r0, double r1)
{
    int st = 0;
    return nux_srf_cne(P0.data(), P1.data(), r0, r1, &st);
}

NUX_SURFACE *ssxcnspec_tor(std::vector<double> C, std::vector<double> D, double R, double r)
{
    int st = 0;
    return nux_srf_tor(C.data(), D.data(), R, r, &st);
}

// The plane through O spanned by U, V over [-h, h]^2.
NUX_SURFACE *ssxcnspec_pln(std::vector<double> O, std::vector<double> U, std::vector<double> V, double h)
{
    const double box[4] = {-h, -h, h, h};
    return nux_pln_from_axes_and_box(O.data(), U.data(), V.data(), box);
}

double ssxcnspec_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// A run over two surfaces: the span pair of their first leaves, the
// search's records on the header's ring.
struct SsxCnRun {
    NUX_XSS_HSPSP hs{};
    NUX_XSS_TNODE *ta = nullptr, *tb = nullptr;
    int counter = 0, status = -1;
    SsxCnRun(NUX_SURFACE *A, NUX_SURFACE *B)
    {
        hs.srfA = A;
        hs.srfB = B;
        ta = nux_xss_tree_srf(A);
        tb = nux_xss_tree_srf(B);
    }
    ~SsxCnRun()
    {
        nux_xss_db_tree(&ta);
        nux_xss_db_tree(&tb);
        nux_db_Hspsp_contents(&hs);
    }
    std::vector<NUX_XSS_TNODE *> leaves(NUX_XSS_TNODE *t)
    {
        std::vector<NUX_XSS_TNODE *> v;
        for (NUX_XSS_TNODE *l = nux_xss_tree_init_leaf(t); l; l = nux_xss_tree_next_leaf(l))
            v.push_back(l);
        return v;
    }
    // One call for the pair of the given bispans; the found list is freed.
    int call(NUX_SNODE *a, NUX_SNODE *b, std::vector<int> *ids = nullptr)
    {
        NUX_CNORMD *list = nullptr;
        const int n = nux_find_cnorm_spec(&hs, nux_xss_find_AB(&hs, a, b, nullptr), &list, &counter, &status);
        EXPECT_EQ(static_cast<int>(nuxtest::ring_vec(list).size()), n);
        for (NUX_CNORMD *c : nuxtest::ring_vec(list))
            if (ids)
                ids->push_back(c->V_id);
        nux_db_cnorml(&list);
        return n;
    }
    std::vector<NUX_CNORMD *> all()
    {
        call(ta->node, tb->node);
        return nuxtest::ring_vec(hs.cnormh ? hs.cnormh->cnormd0 : nullptr);
    }
};

// Every record is a common normal: its points lie on their surfaces at
// their parameters, both normals are parallel and the joining line runs
// along them.
void ssxcnspec_check(const std::vector<NUX_CNORMD *> &recs, NUX_SURFACE *A, NUX_SURFACE *B)
{
    for (NUX_CNORMD *c : recs) {
        SCOPED_TRACE("V_id " + std::to_string(c->V_id));
        double S[3], N[3];
        ASSERT_GE(nux_eval_srf_0_n(c->pVa[0], c->pVa[1], A, S, N), 0);
        EXPECT_LT(ssxcnspec_dist(S, c->Va), 1e-7);
        ASSERT_GE(nux_eval_srf_0_n(c->pVb[0], c->pVb[1], B, S, N), 0);
        EXPECT_LT(ssxcnspec_dist(S, c->Vb), 1e-7);
        const double dot = c->Na[0] * c->Nb[0] + c->Na[1] * c->Nb[1] + c->Na[2] * c->Nb[2];
        EXPECT_GT(std::fabs(dot), 1.0 - 1e-9);
        EXPECT_EQ(c->samedir, dot > 0 ? 1 : 0);
        const double d = ssxcnspec_dist(c->Va, c->Vb);
        EXPECT_NEAR(std::fabs(c->dist), d, 1e-9);
        EXPECT_EQ(c->pVa[0], c->uva[0]);
        EXPECT_EQ(c->pVb[1], c->uvb[1]);
    }
}

// The sorted x (or other axis) coordinates of the records' points.
std::string ssxcnspec_coords(const std::vector<NUX_CNORMD *> &recs, int axis)
{
    std::multiset<std::string> s;
    for (NUX_CNORMD *c : recs) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3f/%.3f", c->Va[axis] + 0.0, c->Vb[axis] + 0.0);
        s.insert(buf);
    }
    std::string out;
    for (const std::string &t : s)
        out += t + " ";
    return out;
}

TEST_F(SsxCnSpec, PairsOfShapesGiveTheirCommonNormals)
{
    struct Case {
        const char *name;
        std::function<NUX_SURFACE *()> A, B;
        int axis;
        const char *coords; // Va/Vb along axis, sorted
    };
    const Case cases[] = {
        // Centres 5 apart on y: four lines, all on both spheres.
        {"sphere-sphere", [] { return ssxcnspec_sph(0, 0, 0, 1); }, [] { return ssxcnspec_sph(0, 5, 0, 2); }, 1,
         "-1.000/3.000 -1.000/7.000 1.000/3.000 1.000/7.000 "},
        {"sphere-plane", [] { return ssxcnspec_sph(0.2, 0.1, 2, 1); },
         [] { return ssxcnspec_pln({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3); }, 2, "1.000/0.000 3.000/0.000 "},
        // Given the other way round: the plane's points come first.
        {"plane-sphere", [] { return ssxcnspec_pln({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3); },
         [] { return ssxcnspec_sph(0.2, 0.1, 2, 1); }, 2, "0.000/1.000 0.000/3.000 "},
        {"sphere-cylinder", [] { return ssxcnspec_sph(0, 5, 0.5, 1); },
         [] { return ssxcnspec_cyl({0, 0, -3}, {0, 0, 3}, 2); }, 1,
         "4.000/-2.000 4.000/2.000 6.000/-2.000 6.000/2.000 "},
        // A sphere centred on the axis has no single normals.
        {"sphere-on-cylinder-axis", [] { return ssxcnspec_sph(0, 0, 0.5, 1); },
         [] { return ssxcnspec_cyl({0, 0, -3}, {0, 0, 3}, 2); }, 1, ""},
        // 45 degree cone from its apex at the origin: the foot on the far
        // generator lies on the other nappe and is dropped.
        {"sphere-cone", [] { return ssxcnspec_sph(5, 0, 2, 1); },
         [] { return ssxcnspec_cne({0, 0, 0}, {0, 0, 4}, 0, 4); }, 0,
         "4.293/3.500 5.707/3.500 "},
        {"torus-plane", [] { return ssxcnspec_tor({0, 0, 0}, {0, 0, 1}, 3, 1); },
         [] { return ssxcnspec_pln({5, 0, 0}, {0, 1, 0}, {0, 0, 1}, 2); }, 0,
         "-2.000/5.000 -4.000/5.000 2.000/5.000 4.000/5.000 "},
        // A plane across the axis touches along circles: nothing single.
        {"torus-plane-across-axis", [] { return ssxcnspec_tor({0, 0, 0}, {0, 0, 1}, 3, 1); },
         [] { return ssxcnspec_pln({0, 0, 2}, {1, 0, 0}, {0, 1, 0}, 5); }, 0, ""},
        // Sphere on y (its poles are on x).
        {"torus-sphere", [] { return ssxcnspec_tor({0, 0, 0}, {0, 0, 1}, 3, 1); },
         [] { return ssxcnspec_sph(0, 6, 0, 0.5); }, 1,
         "-2.000/5.500 -2.000/6.500 -4.000/5.500 -4.000/6.500 2.000/5.500 2.000/6.500 4.000/5.500 "
         "4.000/6.500 "},
        {"torus-sphere-on-axis", [] { return ssxcnspec_tor({0, 0, 0}, {0, 0, 1}, 3, 1); },
         [] { return ssxcnspec_sph(0, 0, 5, 0.5); }, 0, ""},
        // Cylinder parallel to the torus axis: core angles 0 and pi.
        {"torus-cylinder", [] { return ssxcnspec_tor({0, 0, 0}, {0, 0, 1}, 3, 1); },
         [] { return ssxcnspec_cyl({6, 0, -2}, {6, 0, 2}, 1); }, 0,
         "-2.000/5.000 -2.000/7.000 -4.000/5.000 -4.000/7.000 2.000/5.000 2.000/7.000 4.000/5.000 "
         "4.000/7.000 "},
        {"torus-torus", [] { return ssxcnspec_tor({0, 0, 0}, {0, 0, 1}, 3, 1); },
         [] { return ssxcnspec_tor({10, 0, 0}, {0, 0, 1}, 3, 1); }, 0,
         "-2.000/12.000 -2.000/14.000 -2.000/6.000 -2.000/8.000 -4.000/12.000 -4.000/14.000 -4.000/6.000 "
         "-4.000/8.000 2.000/12.000 2.000/14.000 2.000/6.000 2.000/8.000 4.000/12.000 4.000/14.000 "
         "4.000/6.000 4.000/8.000 "},
        {"cylinder-cylinder", [] { return ssxcnspec_cyl({0, 0, -3}, {0, 0, 3}, 1); },
         [] { return ssxcnspec_cyl({-3, 5, 0}, {3, 5, 0}, 2); }, 1,
         "-1.000/3.000 -1.000/7.000 1.000/3.000 1.000/7.000 "},
        {"cylinder-cylinder-parallel", [] { return ssxcnspec_cyl({0, 0, -3}, {0, 0, 3}, 1); },
         [] { return ssxcnspec_cyl({5, 0, -3}, {5, 0, 3}, 1); }, 1, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        nuxtest::ssx_drain_stores();
        nuxtest::MemCount mem;
        {
            HeldSrf A(k.A()), B(k.B());
            ASSERT_NE(A.s, nullptr);
            ASSERT_NE(B.s, nullptr);
            SsxCnRun run(A.s, B.s);
            const std::vector<NUX_CNORMD *> recs = run.all();
            EXPECT_EQ(run.status, 0);
            ASSERT_NE(run.hs.cnormh, nullptr);
            EXPECT_EQ(run.hs.cnormh->state, 1);
            EXPECT_EQ(ssxcnspec_coords(recs, k.axis), k.coords);
            EXPECT_EQ(run.counter, static_cast<int>(recs.size()));
            ssxcnspec_check(recs, A.s, B.s);
        }
        nuxtest::ssx_drain_stores();
        EXPECT_EQ(mem.blocks(), 0);
    }
}

// Pairs whose lines come from equations: every record a true common
// normal, and the lines known by symmetry among them.
TEST_F(SsxCnSpec, EquationPairsFindTheirSymmetricLines)
{
    struct Case {
        const char *name;
        std::function<NUX_SURFACE *()> A, B;
        double Va[3], Vb[3]; // one line that must be found
    };
    const double h = 1.0 / std::sqrt(2.0);
    // Cone about z, apex (0, 0, -4), 45 degrees: at (5, 0, 1) its normal
    // is n = (h, 0, -h). A second cone made to have -n as its normal at
    // (5, 0, 1) + 3n, about a skew axis through (5, 0, 1) + 5n.
    static double Kb[3], V2[3], E2[3];
    {
        const double n[3] = {h, 0, -h};
        const double l = std::sqrt(1.09);
        const double D2[3] = {0.3 * h / l, 1.0 / l, -0.3 * h / l};
        const double mu = -2.0 / (0.3 / l);
        for (int k = 0; k < 3; ++k) {
            const double K1 = k == 0 ? 5.0 : (k == 2 ? 1.0 : 0.0);
            Kb[k] = K1 + 3.0 * n[k];
            V2[k] = K1 + 5.0 * n[k] + mu * D2[k];
            E2[k] = V2[k] + 9.0 * D2[k];
        }
    }
    const Case cases[] = {
        // Cylinder along x at height 5 over a torus about z: core angles
        // 0, pi/2, pi and 3 pi/2.
        {"torus-cylinder-across", [] { return ssxcnspec_tor({0, 0, 0}, {0, 0, 1}, 3, 1); },
         [] { return ssxcnspec_cyl({-5, 0, 5}, {5, 0, 5}, 1); }, {3, 0, 1}, {3, 0, 4}},
        {"torus-cone", [] { return ssxcnspec_tor({8, 0, 0}, {0, 0, 1}, 2, 0.5); },
         [] { return ssxcnspec_cne({0, 0, -4}, {0, 0, 4}, 0, 8); }, {6 - 0.5 * h, 0, 0.5 * h}, {5, 0, 1}},
        // Cylinder along y at x = 6: the line in y = 0.
        {"cylinder-cone", [] { return ssxcnspec_cyl({6, -3, 0}, {6, 3, 0}, 1); },
         [] { return ssxcnspec_cne({0, 0, -4}, {0, 0, 4}, 0, 8); }, {6 - h, 0, h}, {5, 0, 1}},
        {"cone-cone", [] { return ssxcnspec_cne({0, 0, -4}, {0, 0, 4}, 0, 8); },
         [] { return ssxcnspec_cne({V2[0], V2[1], V2[2]}, {E2[0], E2[1], E2[2]}, 0, 2.7); }, {5, 0, 1},
         {Kb[0], Kb[1], Kb[2]}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        nuxtest::ssx_drain_stores();
        nuxtest::MemCount mem;
        {
            HeldSrf A(k.A()), B(k.B());
            ASSERT_NE(A.s, nullptr);
            ASSERT_NE(B.s, nullptr);
            SsxCnRun run(A.s, B.s);
            const std::vector<NUX_CNORMD *> recs = run.all();
            EXPECT_EQ(run.status, 0);
            ssxcnspec_check(recs, A.s, B.s);
            bool found = false;
            for (NUX_CNORMD *c : recs)
                found = found || (ssxcnspec_dist(c->Va, k.Va) < 1e-6 && ssxcnspec_dist(c->Vb, k.Vb) < 1e-6);
            EXPECT_TRUE(found) << ssxcnspec_coords(recs, 0) << " | " << ssxcnspec_coords(recs, 2);
        }
        nuxtest::ssx_drain_stores();
        EXPECT_EQ(mem.blocks(), 0);
    }
}

TEST_F(SsxCnSpec, SearchRunsOnceAndEachSpanPairGetsItsOwnNormals)
{
    nuxtest::ssx_drain_stores();
    nuxtest::MemCount mem;
    {
        HeldSrf A(ssxcnspec_sph(0, 0, 0, 1)), B(ssxcnspec_sph(0, 5, 0, 2));
        SsxCnRun run(A.s, B.s);
        const std::vector<NUX_CNORMD *> recs = run.all();
        ASSERT_EQ(recs.size(), 4u);
        const int after_search = run.counter;
        // Over every pair of bispans each record is handed out at least
        // once (bounds are inclusive) and never by a pair that misses it.
        std::multiset<int> seen;
        for (NUX_XSS_TNODE *la : run.leaves(run.ta))
            for (NUX_XSS_TNODE *lb : run.leaves(run.tb)) {
                std::vector<int> ids;
                run.call(la->node, lb->node, &ids);
                EXPECT_EQ(run.status, 0);
                for (int id : ids) {
                    seen.insert(id);
                    const NUX_CNORMD *c = recs[static_cast<size_t>(id - 1)];
                    EXPECT_GE(c->pVa[0], *la->node->u);
                    EXPECT_LE(c->pVa[0], *la->node->unext->u);
                    EXPECT_GE(c->pVb[1], *lb->node->v);
                    EXPECT_LE(c->pVb[1], *lb->node->vnext->v);
                }
            }
        for (int id = 1; id <= 4; ++id)
            EXPECT_GE(seen.count(id), 1u) << id;
        // No second search: the ring and the counter stay.
        EXPECT_EQ(run.counter, after_search);
        EXPECT_EQ(nuxtest::ring_vec(run.hs.cnormh->cnormd0), recs);
    }
    nuxtest::ssx_drain_stores();
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(SsxCnSpec, NonSpecialPairsAndBadInput)
{
    // Plane and cylinder are no special pair: state -1, nothing searched.
    HeldSrf P(ssxcnspec_pln({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3)), C(ssxcnspec_cyl({0, 0, 2}, {0, 1, 2}, 1));
    {
        SsxCnRun run(P.s, C.s);
        EXPECT_EQ(run.call(run.ta->node, run.tb->node), 0);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.hs.cnormh->state, -1);
        EXPECT_EQ(run.counter, 0);
    }
    // A surface typed as a sphere whose net is none: the description
    // cannot be had; the search is spent and reports it.
    HeldSrf S(ssxcnspec_sph(0, 5, 0, 2));
    HeldSrf F(nuxtest::grid_surface(2, 2, 1, 1, 3, {}, {}, 0, [](int i, int j, double *out) {
        out[0] = i, out[1] = j, out[2] = 0.3 * i * j;
    }));
    F.s->stype = 4;
    {
        SsxCnRun run(F.s, S.s);
        EXPECT_EQ(run.call(run.ta->node, run.tb->node), 0);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.hs.cnormh->state, 1);
        EXPECT_EQ(run.call(run.ta->node, run.tb->node), 0);
        EXPECT_EQ(run.status, 0);
    }
    int counter = 0, status = 0;
    NUX_CNORMD *list = reinterpret_cast<NUX_CNORMD *>(&counter);
    EXPECT_EQ(nux_find_cnorm_spec(nullptr, nullptr, &list, &counter, &status), 0);
    EXPECT_NE(status, 0);
    EXPECT_EQ(list, nullptr);
}

} // namespace
