// Arc-length compatible section families and the lofts through them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfalen.h"
#include "nux_srfTestUtil.h"

using nuxtest::HeldSrf;

namespace {

// A curve whose ring holds the given sections (owned by the curve).
struct SrfalenSet {
    NUX_CURVE *crv;
    // The sections must be separately built splines, at least one of them, and the caller must not
    // delete them afterwards.
    explicit SrfalenSet(const std::vector<NUX_SPLINE *> &s)
    {
        crv = nux_bld_crv(3);
        for (size_t k = 0; k < s.size(); ++k) {
            // The modulo closes the ring. Adding the size before subtracting 1 avoids an unsigned
            // wrap: with three sections, k = 0 gets prev 2 and k = 2 gets next 0. A single section
            // becomes its own neighbour.
            s[k]->next = s[(k + 1) % s.size()];
            s[k]->prev = s[(k + s.size() - 1) % s.size()];
        }
        crv->bs0 = crv->bs = s[0];
        crv->nbs = (int)s.size();
    }
    ~SrfalenSet() { nux_db_crv(&crv); }
};

// Owns the ring returned by nux_bs_cmp_albs, where no curve holds the splines. n must be the
// number of sections; a null first is allowed, so a failed call needs no special cleanup.
struct SrfalenRing {
    NUX_SPLINE *first;
    int n;
    ~SrfalenRing()
    {
        // All pointers are collected before anything is deleted, because stepping through next
        // while deleting would read freed splines.
        std::vector<NUX_SPLINE *> all;
        NUX_SPLINE *b = first;
        for (int k = 0; k < n && b; ++k, b = b->next)
            all.push_back(b);
        for (NUX_SPLINE *s : all) {
            // Unlinking first means no spline is deleted while it still points at a neighbour that
            // is already gone.
            s->next = s->prev = nullptr;
            nux_delete(&s);
        }
    }
};

// Degree 1 spline through 3D points with point i at knot i. Each leg takes one unit of parameter
// whatever its length, so the input is generally not parameterised by arc length.
NUX_SPLINE *srfalen_poly(const std::vector<std::vector<double>> &pts)
{
    std::vector<double> kn, flat;
    for (size_t i = 0; i < pts.size(); ++i) {
        kn.push_back((double)i);
        flat.insert(flat.end(), pts[i].begin(), pts[i].end());
    }
    return nuxtest::make_spline(1, kn, flat, 3, false);
}

std::vector<double> srfalen_breaks(const NUX_SPLINE *s)
{
    std::vector<double> k;
    // The loop has no condition of its own because noden must be included before stopping, while
    // any node after it must stay out.
    for (const NUX_CNODE *n = s->node0;; n = n->next) {
        if (k.empty() || *n->t > k.back())
            k.push_back(*n->t);
        if (n == s->noden)
            break;
    }
    return k;
}

// Arc length from the start to t, by sampling.
double srfalen_len_to(NUX_SPLINE *s, double t)
{
    const double a = *s->node0->t;
    double len = 0, P[3], Q[3];
    nux_eval1_0(a, s, P);
    for (int k = 1; k <= 2000; ++k) {
        nux_eval1_0(a + (t - a) * k / 2000, s, Q);
        len += nux_v_dist(P, Q, 3);
        // The source comes first: the point just reached becomes the start of the next chord.
        nux_V_copy(Q, P, 3);
    }
    return len;
}

} // namespace

class NuxSrfAlen : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfAlen, TwoSegmentsShareTheMeanLength)
{
    // The lengths are 1 and 2, so the shared parameter range ends at their mean, 1.5.
    SrfalenSet set({srfalen_poly({{0, 0, 0}, {1, 0, 0}}), srfalen_poly({{0, 0, 1}, {2, 0, 1}})});
    int err = -1;
    SrfalenRing r{nux_bs_cmp_albs(set.crv, 0.05, &err), 2};
    ASSERT_NE(r.first, nullptr);
    EXPECT_EQ(err, 0);
    for (NUX_SPLINE *s : {r.first, r.first->next}) {
        EXPECT_EQ(s->n, 1);
        EXPECT_EQ(srfalen_breaks(s), (std::vector<double>{0, 1.5}));
    }
    // Dividing by the lengths 1 and 2 compares fractions: at t = 0.75 both sections should be half
    // way, at lengths 0.5 and 1.
    for (double t : {0.3, 0.75, 1.2})
        EXPECT_NEAR(srfalen_len_to(r.first, t) / 1.0, srfalen_len_to(r.first->next, t) / 2.0, 1e-9);
}

TEST_F(NuxSrfAlen, CloseBreakpointsSnapAndOthersAreShared)
{
    struct Case {
        double corner; // x of the second section's corner
        int spans;
    } cases[] = {{1.01, 2}, {1.1, 3}};
    for (const Case &c : cases) {
        SrfalenSet set({srfalen_poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}),
                        srfalen_poly({{0, 0, 1}, {c.corner, 0, 1}, {c.corner, 1, 1}})});
        int err = -1;
        SrfalenRing r{nux_bs_cmp_albs(set.crv, 0.05, &err), 2};
        ASSERT_NE(r.first, nullptr);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(r.first->n, c.spans) << c.corner;
        EXPECT_EQ(r.first->next->n, c.spans) << c.corner;
        // The breakpoints are compared exactly, since compatible sections need identical knots,
        // not merely close ones.
        EXPECT_EQ(srfalen_breaks(r.first), srfalen_breaks(r.first->next));
        // the corners stay on the sections' own corners
        for (NUX_SPLINE *s : {r.first, r.first->next}) {
            const auto k = srfalen_breaks(s);
            bool corner = false;
            for (double t : k) {
                double P[3];
                nux_eval1_0(t, s, P);
                // Only breakpoints are tried. A zero y excludes the far end at y = 1, and x above
                // 0.9 excludes the start, so the same test serves corners at x = 1, 1.01 and 1.1.
                corner = corner || (std::fabs(P[1]) < 1e-12 && P[0] > 0.9);
            }
            EXPECT_TRUE(corner);
        }
    }
}

TEST_F(NuxSrfAlen, DegreesAndRationalFlagsAreUnified)
{
    NUX_SPLINE *q = nuxtest::clamped(2, 1, 3, 0.0, 1.0, [](int i, int c) {
        const double P[3][3] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
        return P[i][c];
    });
    NUX_SPLINE *cub = nuxtest::clamped(3, 1, 3, 0.0, 1.0, [](int i, int c) {
        // The fourth column is the weight; only the second point has a weight other than 1.
        const double P[4][4] = {{0, 0, 1, 1}, {1, 1, 1, 2}, {2, 1, 1, 1}, {3, 0, 1, 1}};
        return P[i][c];
    }, true);
    SrfalenSet set({q, cub});
    int err = -1;
    SrfalenRing r{nux_bs_cmp_albs(set.crv, 0.0, &err), 2};
    ASSERT_NE(r.first, nullptr);
    for (NUX_SPLINE *s : {r.first, r.first->next}) {
        // The quadratic has to rise to the cubic's degree, and one rational section makes the
        // whole family rational.
        EXPECT_EQ(s->m, 3);
        EXPECT_NE(s->rat, 0);
    }
    EXPECT_EQ(srfalen_breaks(r.first), srfalen_breaks(r.first->next));
    // equal parameters at about equal fractions of length
    const double L0 = srfalen_len_to(r.first, *r.first->noden->t);
    const double L1 = srfalen_len_to(r.first->next, *r.first->next->noden->t);
    for (double f : {0.25, 0.5, 0.8}) {
        // Multiplying by the end parameter gives a fraction of the range only because the family
        // starts at 0.
        const double t = f * *r.first->noden->t;
        EXPECT_NEAR(srfalen_len_to(r.first, t) / L0, srfalen_len_to(r.first->next, t) / L1, 0.05);
    }
}

TEST_F(NuxSrfAlen, LoftThroughTheSections)
{
    SrfalenSet set({srfalen_poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}),
                    srfalen_poly({{0, 0, 1}, {2, 0, 1}, {2, 1, 1}}),
                    srfalen_poly({{0, 0, 2}, {1, 0, 2}, {1, 2, 2}})});
    int err = -1;
    HeldSrf s(nux_srf_rul_albs(set.crv, 0.0, &err));
    ASSERT_NE(s.s, nullptr);
    // Three sections joined linearly make two spans of degree 1 in v, while u runs along the
    // sections.
    EXPECT_EQ(s->mv, 1);
    EXPECT_EQ(s->nv, 2);
    // the start and end rows are the first and last sections' ends
    double d[4], P[3];
    nuxtest::srf_domain(s.s, d);
    nux_eval2_0(d[2], d[3], s.s, P);
    EXPECT_NEAR(P[0], 1, 1e-12);
    EXPECT_NEAR(P[1], 2, 1e-12);
    EXPECT_NEAR(P[2], 2, 1e-12);
    // refused input
    SrfalenSet one({srfalen_poly({{0, 0, 0}, {1, 0, 0}})});
    // A single section leaves nothing to loft between, so the result is null. The curve still
    // belongs to its SrfalenSet, which frees it.
    EXPECT_EQ(nux_srf_rul_albs(one.crv, 0.0, &err), nullptr);
    EXPECT_EQ(nux_bs_cmp_albs(nullptr, 0.0, &err), nullptr);
}
