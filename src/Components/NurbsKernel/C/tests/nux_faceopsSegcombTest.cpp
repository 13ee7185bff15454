// Chain ends joined at vertices: the between-curves predicate in the plane
// and in space, and the combination of chain ends inside a face and on
// an old edge.
#include <gtest/gtest.h>

#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/faceops/nux_segcomb.h"
#include "nux_errTestUtil.h"
#include "nux_faceTestUtil.h"

namespace {

struct NuxSegcomb : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_SPLINE *segc_line(std::vector<double> a, std::vector<double> b)
{
    std::vector<double> pts = a;
    pts.insert(pts.end(), b.begin(), b.end());
    return nuxtest::make_spline(1, {0, 1}, pts, static_cast<int>(a.size()), false);
}

struct SegcCurves {
    std::vector<void *> v;
    void *add(void *c)
    {
        v.push_back(c);
        return c;
    }
    ~SegcCurves()
    {
        for (void *c : v)
            nux_delete(&c);
    }
};

TEST_F(NuxSegcomb, BetweenInThePlane)
{
    SegcCurves cv;
    // B0 arrives at the origin along (1, 0), B1 leaves along (0, 1)
    void *B0 = cv.add(segc_line({-1, 0}, {0, 0}));
    void *B1 = cv.add(segc_line({0, 0}, {0, 1}));
    struct Case {
        double x, y;
        int want, on0, on1;
    } cases[] = {
        {-1, 1, 1, 0, 0}, {1, 1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {0, 1, 1, 0, 1},
        {-1, 0, 1, 1, 0}, {0, -1, 0, 0, 0}, {1, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        void *A = cv.add(segc_line({0, 0}, {c.x, c.y}));
        int on0 = -1, on1 = -1, code = -1;
        EXPECT_EQ(nux_eA_betw_eB0_eB1(0, nullptr, 0, 0.0, A, 0, 1.0, B0, 0, 0.0, B1, &on0, &on1, &code), c.want)
            << c.x << "," << c.y;
        EXPECT_EQ(on0, c.on0) << c.x << "," << c.y;
        EXPECT_EQ(on1, c.on1) << c.x << "," << c.y;
        EXPECT_EQ(code, 0);
        // the same curve taken as arriving at the vertex (run backwards)
        void *Ar = cv.add(segc_line({c.x, c.y}, {0, 0}));
        EXPECT_EQ(nux_eA_betw_eB0_eB1(1, nullptr, 0, 1.0, Ar, 0, 1.0, B0, 0, 0.0, B1, &on0, &on1, &code), c.want);
        EXPECT_EQ(nux_eA_betw_eB0_eB1(0, nullptr, 1, 1.0, Ar, 0, 1.0, B0, 0, 0.0, B1, &on0, &on1, &code), c.want);
    }
    // reverse flags on B0 and B1 read them the other way round
    void *B0r = cv.add(segc_line({0, 0}, {-1, 0}));
    void *B1r = cv.add(segc_line({0, 1}, {0, 0}));
    void *A = cv.add(segc_line({0, 0}, {-1, 1}));
    EXPECT_EQ(nux_eA_betw_eB0_eB1(0, nullptr, 0, 0.0, A, 1, 0.0, B0r, 1, 1.0, B1r, nullptr, nullptr, nullptr), 1);
    // a reflex sector: B1 leaving along (0, -1) leaves out only the quarter
    // between it and B0's way in
    void *B1d = cv.add(segc_line({0, 0}, {0, -1}));
    void *Ain = cv.add(segc_line({0, 0}, {1, -1}));
    void *Aout = cv.add(segc_line({0, 0}, {-1, -1}));
    EXPECT_EQ(nux_eA_betw_eB0_eB1(0, nullptr, 0, 0.0, A, 0, 1.0, B0, 0, 0.0, B1d, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(nux_eA_betw_eB0_eB1(0, nullptr, 0, 0.0, Ain, 0, 1.0, B0, 0, 0.0, B1d, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(nux_eA_betw_eB0_eB1(0, nullptr, 0, 0.0, Aout, 0, 1.0, B0, 0, 0.0, B1d, nullptr, nullptr, nullptr), 0);
}

TEST_F(NuxSegcomb, BetweenAlongTheSameLineGoesByCurvature)
{
    SegcCurves cv;
    // B0 and B1 run straight through the vertex; A leaves along B1 bending
    // up (to the left of the path) or down
    void *B0 = cv.add(segc_line({-1, 0}, {0, 0}));
    void *B1 = cv.add(segc_line({0, 0}, {1, 0}));
    void *up = cv.add(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 0.5, 0, 1, 0.5}, 2, false));
    void *down = cv.add(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 0.5, 0, 1, -0.5}, 2, false));
    int on0, on1, code;
    EXPECT_EQ(nux_eA_betw_eB0_eB1(0, nullptr, 0, 0.0, up, 0, 1.0, B0, 0, 0.0, B1, &on0, &on1, &code), 1);
    EXPECT_EQ(nux_eA_betw_eB0_eB1(0, nullptr, 0, 0.0, down, 0, 1.0, B0, 0, 0.0, B1, &on0, &on1, &code), 0);
    EXPECT_EQ(nux_eA_betw_eB0_eB1(0, nullptr, 0, 0.0, B1, 0, 1.0, B0, 0, 0.0, B1, &on0, &on1, &code), 1);
    EXPECT_EQ(on1, 1) << "along B1 itself";
}

TEST_F(NuxSegcomb, BetweenRefusesMixedOrTiltedCurves)
{
    SegcCurves cv;
    void *p2 = cv.add(segc_line({0, 0}, {1, 0}));
    void *q2 = cv.add(segc_line({0, 0}, {0, 1}));
    void *s3 = cv.add(segc_line({0, 0, 0}, {1, 0, 0}));
    void *t3 = cv.add(segc_line({0, 0, 0}, {0, 1, 0}));
    void *tilt = cv.add(segc_line({0, 0, 0}, {1, 0, 1})); // 45 degrees to the normal
    int on0, on1, code = 0;
    EXPECT_EQ(nux_eA_betw_eB0_eB1(0, nullptr, 0, 0.0, s3, 0, 0.0, p2, 0, 0.0, q2, &on0, &on1, &code), -1);
    EXPECT_EQ(code, 1);
    struct Case {
        void *A, *B0, *B1;
        int code;
    } cases[] = {{tilt, s3, t3, 15}, {s3, tilt, t3, 25}, {s3, t3, tilt, 35}};
    for (const Case &c : cases) {
        EXPECT_EQ(nux_eA_betw_eB0_eB1(0, nullptr, 0, 0.0, c.A, 1, 0.0, c.B0, 0, 0.0, c.B1, &on0, &on1, &code), -1);
        EXPECT_EQ(code, c.code);
    }
    const double N[3] = {0, 0, 1};
    void *b0 = cv.add(segc_line({-1, 0, 0}, {0, 0, 0}));
    void *a3 = cv.add(segc_line({0, 0, 0}, {-1, 1, 0}));
    EXPECT_EQ(nux_eA_betw_eB0_eB1(0, N, 0, 0.0, a3, 0, 1.0, b0, 0, 0.0, t3, &on0, &on1, &code), 1);
    EXPECT_EQ(code, 0);
}

// ---- Combination ----

// A new trimming edge along the straight pedge a -> b with a record.
NUX_TEDL *segc_rec(const double *a, const double *b, int v0, int v1)
{
    NUX_TEDGE *te = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0.0, 0, -1, 1,
                               nux_crv_bs(nuxfacetest::segment(a, b)), 0.0, nullptr);
    NUX_TEDL *r = nux_bld_tedl_data(nullptr, nullptr, v0, v1, te, 0, 0, 1, -1);
    r->next = r->prev = nullptr;
    return r;
}

// A chain of records through the points, vertex ids ids[i] -> ids[i + 1].
NUX_TESEGL *segc_chain(const std::vector<double> &xy, const std::vector<int> &ids)
{
    NUX_TESEGL *c = static_cast<NUX_TESEGL *>(nux_al_mem(static_cast<int>(sizeof(NUX_TESEGL))));
    c->next = c->prev = nullptr;
    c->first = c->last = nullptr;
    for (size_t i = 0; i + 1 < ids.size(); ++i) {
        NUX_TEDL *r = segc_rec(&xy[2 * i], &xy[2 * i + 2], ids[i], ids[i + 1]);
        if (c->last) {
            c->last->next = r;
            r->prev = c->last;
            c->last->te->next = r->te;
            r->te->prev = c->last->te;
        } else {
            c->first = r;
        }
        c->last = r;
    }
    return c;
}

struct SegcRing {
    NUX_FTES *ring = nullptr;
    explicit SegcRing(NUX_FACE *face, const std::vector<NUX_TESEGL *> &chains)
    {
        ring = static_cast<NUX_FTES *>(nux_al_mem(static_cast<int>(sizeof(NUX_FTES))));
        ring->next = ring->prev = ring;
        ring->face = face;
        ring->segl = nullptr;
        NUX_TESEGL *last = nullptr;
        for (NUX_TESEGL *c : chains) {
            c->prev = last;
            if (last)
                last->next = c;
            else
                ring->segl = c;
            last = c;
        }
    }
    std::vector<NUX_TESEGL *> chains() const
    {
        std::vector<NUX_TESEGL *> out;
        for (NUX_TESEGL *c = ring->segl; c; c = c->next)
            out.push_back(c);
        return out;
    }
    ~SegcRing() { nux_db_ftes(&ring, 1); }
};

TEST_F(NuxSegcomb, ClosedCurveInsideAFaceStaysOneClosedChain)
{
    NUX_FTES *none = nullptr;
    int count = 0, err = 0;
    nux_te_segs_comb(&none, &count, &err);
    EXPECT_EQ(err, 0);

    NUX_TESEGL *c = segc_chain({0.2, 0.2, 0.8, 0.2, 0.5, 0.8, 0.2, 0.2}, {1, 2, 3, 1});
    SegcRing R(nullptr, {c});
    nuxtest::ErrorCapture cap;
    nux_te_segs_comb(&R.ring, &count, &err);
    EXPECT_EQ(cap.calls, 0);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(R.chains(), std::vector<NUX_TESEGL *>{c});
    EXPECT_EQ(c->last->next, c->first) << "closed";
    EXPECT_EQ(c->last->te->next, c->first->te);
    EXPECT_EQ(c->first->ote0, nullptr);
    EXPECT_EQ(c->last->ote1, nullptr);
}

TEST_F(NuxSegcomb, ChainsMeetingInsideAFaceBecomeOne)
{
    // X ends where Y starts; Y is listed first
    NUX_TESEGL *Y = segc_chain({0.5, 0.5, 0.9, 0.5}, {2, 3});
    NUX_TESEGL *X = segc_chain({0.1, 0.5, 0.3, 0.6, 0.5, 0.5}, {1, 4, 2});
    NUX_TEDL *xfirst = X->first, *ylast = Y->last;
    SegcRing R(nullptr, {Y, X});
    int count = 2, err = 0;
    nux_te_segs_comb(&R.ring, &count, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(count, 2) << "the far ends stay loose";
    ASSERT_EQ(R.chains(), std::vector<NUX_TESEGL *>{Y});
    EXPECT_EQ(Y->first, xfirst);
    EXPECT_EQ(Y->last, ylast);
    int n = 0;
    for (NUX_TEDL *r = Y->first; r; r = (r == Y->last) ? nullptr : r->next, ++n)
        if (r != Y->last) {
            EXPECT_EQ(r->V_id1, r->next->V_id0);
            EXPECT_EQ(r->te->next, r->next->te);
        }
    EXPECT_EQ(n, 3);

    // no allowance for loose ends: refused
    NUX_TESEGL *Z = segc_chain({0.1, 0.1, 0.2, 0.2}, {7, 8});
    SegcRing R2(nullptr, {Z});
    nuxtest::ErrorCapture cap;
    count = 0;
    nux_te_segs_comb(&R2.ring, &count, &err);
    EXPECT_EQ(cap.args[0], 7732);
    EXPECT_EQ(cap.args[1], 4);
}

// Face over [0, 2]^2 whose bottom is split at V = (1, 0); the old edges
// carry 3D edges in z = 0.
struct SegcFace {
    NUX_FACE *f;
    NUX_TEDGE *e0, *e1, *e2;
    SegcFace(int flip = 0)
    {
        NUX_SURFACE *S = nuxfacetest::plane(0, 2, 0, 2);
        const std::vector<double> xy = {0, 0, 1, 0, 2, 0, 2, 2, 0, 2};
        f = nuxfacetest::face(S, nuxfacetest::polygon(xy, 0), {});
        f->flipnorm = flip;
        NUX_TEDGE *te = f->ob->te0;
        for (size_t i = 0; i < 5; ++i, te = te->next) {
            const size_t j = (i + 1) % 5;
            te->edge = nux_crv_bs(segc_line({xy[2 * i], xy[2 * i + 1], 0}, {xy[2 * j], xy[2 * j + 1], 0}));
        }
        e0 = f->ob->te0;
        e1 = e0->next;
        e2 = e1->next;
    }
    ~SegcFace()
    {
        void *p = f;
        nux_delete(&p);
    }
};

TEST_F(NuxSegcomb, SingleChainTakesTheOldEdgesAtItsEnds)
{
    SegcFace F;
    // from V over (1.5, 1) to the corner (2, 0), where e2 starts
    NUX_TESEGL *c = segc_chain({1, 0, 1.5, 1, 2, 0}, {10, 11, 12});
    c->first->ote0 = F.e1;
    c->first->t0 = 0.0; // at the start of e1: the edge before is e0
    c->last->ote1 = F.e2;
    c->last->t1 = 0.0; // at the start of e2: the edge after is e2
    SegcRing R(F.f, {c});
    int count = 0, err = 0;
    nuxtest::ErrorCapture cap;
    nux_te_segs_comb(&R.ring, &count, &err);
    EXPECT_EQ(cap.calls, 0);
    EXPECT_EQ(c->first->ote0, F.e0);
    EXPECT_EQ(c->last->ote1, F.e2);
}

TEST_F(NuxSegcomb, FourEndsAtAnOldVertexAlternate)
{
    SegcFace F;
    // P runs (1.8, 1) -> V -> (0.2, 1), Q runs (0.6, 1) -> V -> (1.4, 1);
    // each as two chains meeting at V (id 10)
    NUX_TESEGL *Pb = segc_chain({1, 0, 0.2, 1}, {10, 20});
    NUX_TESEGL *Pa = segc_chain({1.8, 1, 1, 0}, {21, 10});
    NUX_TESEGL *Qa = segc_chain({0.6, 1, 1, 0}, {22, 10});
    NUX_TESEGL *Qb = segc_chain({1, 0, 1.4, 1}, {10, 23});
    Pb->first->ote0 = F.e0;
    Pb->first->t0 = 1.0; // V at e0's end
    NUX_TEDL *qa_first = Qa->first;
    for (const std::vector<NUX_TESEGL *> &order :
         {std::vector<NUX_TESEGL *>{Pb, Pa, Qa, Qb}}) {
        SegcRing R(F.f, order);
        int count = 8, err = 0;
        nuxtest::ErrorCapture cap;
        nux_te_segs_comb(&R.ring, &count, &err);
        EXPECT_EQ(cap.calls, 0);
        EXPECT_EQ(count, 4) << "the four far ends";
        ASSERT_EQ(R.chains(), (std::vector<NUX_TESEGL *>{Pb, Pa, Qb}));
        EXPECT_EQ(Pb->first->ote0, F.e0) << "the first start after the edge before";
        EXPECT_EQ(Pa->last->ote1, F.e1) << "the last end before the edge after";
        EXPECT_EQ(Qb->first, qa_first) << "Q joined through V";
        EXPECT_EQ(qa_first->te->next, Qb->last->te);
        EXPECT_EQ(Qb->first->next, Qb->last);
    }
}

} // namespace
