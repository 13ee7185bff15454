// Curve evaluation gives the same bits as the recorded reference: random
// splines (degrees 1 to 7, multiple knots, clamped or not, rational in both
// weight forms, closed, Bezier and power spans) and curves of several
// splines, evaluated through the class slot and the curve evaluator along
// sweeps, at every knot, just beside every knot and at random parameters.
// Every result code, every written coordinate and the cursors after each
// call go into one digest per case; nux_eval_ref.txt holds the digests.
// Setting NUX_EVAL_REF_WRITE to a file name writes the digests there
// instead of comparing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "nux_splineTestUtil.h"

using namespace nuxtest;

namespace {

// A running hash that xors in one byte at a time and then multiplies, with unsigned wrap-around.
// It depends on the order of the input as well as its values. The start value and the multiplier
// are part of what the reference file records, so changing either one invalidates every stored
// digest.
struct Digest {
    uint64_t h = 1469598103934665603ULL;
    void bytes(const void *p, size_t n)
    {
        const unsigned char *c = static_cast<const unsigned char *>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= c[i];
            h *= 1099511628211ULL;
        }
    }
    void i(int v)
    {
        // Hashes exactly four bytes, whatever the width of int.
        const int32_t x = (int32_t)v;
        bytes(&x, sizeof x);
    }
    void d(double v)
    {
        // The bit pattern goes in, not a rounded value, so even a change in the last bit or in the
        // sign of a zero gives another digest.
        uint64_t x;
        std::memcpy(&x, &v, sizeof x);
        bytes(&x, sizeof x);
    }
};

// Turns a cursor into a number that does not depend on addresses, which differ from run to run.
// Counting starts at node0: the node after it is 1, the one before it is -1. A null cursor gives
// -2000 and a node outside the chain gives -1000.
int node_index(const NUX_SPLINE *bs, const NUX_CNODE *nd)
{
    int k = 0;
    for (const NUX_CNODE *p = bs->node0; p; p = p->next, ++k)
        if (p == nd)
            return k;
    k = -1;
    for (const NUX_CNODE *p = bs->node0 ? bs->node0->prev : nullptr; p; p = p->prev, --k)
        if (p == nd)
            return k;
    return nd ? -1000 : -2000;
}

// A finite marker far larger than the coordinates used here. An output that a call leaves alone
// goes into the digest as this value.
constexpr double kUnset = -7.25e300;

// Output buffers for up to order 3, refilled with a marker before each call
// so that the digest sees exactly what a call wrote.
struct Outputs {
    int dim;
    std::vector<double> buf;
    double *ptr[4];
    NUX_CPOINT chain[4];
    // Offers one buffer in the two forms the evaluators take, an array of pointers and a linked
    // chain. With dimension 3, entry 2 starts at buf + 6 in both. The pointers lead into this very
    // object, so a copy would still write into the original.
    explicit Outputs(int d) : dim(d), buf(4 * (size_t)d)
    {
        for (int k = 0; k < 4; ++k) {
            ptr[k] = buf.data() + k * (size_t)d;
            chain[k] = {k < 3 ? &chain[k + 1] : nullptr, k > 0 ? &chain[k - 1] : nullptr, ptr[k]};
        }
    }
    void reset()
    {
        for (double &v : buf)
            v = kUnset;
    }
    void add(Digest &g, int K) const
    {
        // Orders 0 to K make K + 1 vectors. They are hashed whatever the call returned, so a
        // failed call that wrote only part of its output is recorded too.
        for (int k = 0; k <= K; ++k)
            for (int q = 0; q < dim; ++q)
                g.d(ptr[k][q]);
    }
};

struct Case {
    int m, n, dim, rat, ctype;
    bool clamped, closed;
};

// The number and order of the draws are part of the reference. All cases share one generator, so
// an added or moved draw changes this case and those after it.
Case random_case(Rng &r)
{
    static const int degrees[] = {1, 2, 3, 3, 3, 4, 5, 7};
    static const int spans[] = {1, 2, 3, 5, 10, 40, 150, 600};
    Case c;
    c.m = degrees[r.below(8)];
    c.n = spans[r.below(8)];
    c.dim = 1 + r.below(4);
    // Gives -1, 0 or 1: the two rational forms and, for 0, no weights.
    c.rat = r.below(3) - 1;
    c.clamped = r.below(3) != 0;
    c.closed = r.below(5) == 0;
    c.ctype = 0;
    // The Bezier and power types describe a single span, so they are drawn only when there is one.
    // Longer splines skip this draw.
    if (c.n == 1) {
        static const int types[] = {0, NUX_BEZIER, NUX_BEZIER01, NUX_POWER, NUX_POWER01};
        c.ctype = types[r.below(5)];
    }
    return c;
}

NUX_SPLINE *build(Rng &r, const Case &c)
{
    const std::vector<double> knots = random_knots(r, c.m, c.n, c.clamped);
    // Degree 3 with 5 spans needs 8 control points. A rational point has one extra double for its
    // weight.
    const int np = c.n + c.m;
    const int pd = c.dim + (c.rat != 0 ? 1 : 0);
    std::vector<double> pts((size_t)np * pd);
    for (int i = 0; i < np; ++i) {
        for (int q = 0; q < c.dim; ++q)
            pts[(size_t)i * pd + q] = r.uniform(-3.0, 3.0) + 0.5 * i;
        // Weights stay between 0.4 and 2.5, well away from zero, so the division by the weight is
        // harmless.
        if (c.rat)
            pts[(size_t)i * pd + c.dim] = r.uniform(0.4, 2.5);
    }
    // Copies the whole first point over the last one, weight included, so the two ends agree
    // exactly.
    if (c.closed)
        for (int q = 0; q < pd; ++q)
            pts[(size_t)(np - 1) * pd + q] = pts[q];
    NUX_SPLINE *bs = make_spline(c.m, knots, pts, c.dim, c.rat != 0);
    if (!bs)
        return nullptr;
    // For the form -1 the coordinates are stored already multiplied by their weight: (2, 3) with
    // weight 0.5 becomes (1, 1.5). The weight itself stays as it is.
    if (c.rat == -1) {
        bs->rat = -1;
        for (NUX_CNODE *p = bs->node0; p && p->Pw; p = p->next)
            for (int q = 0; q < c.dim; ++q)
                p->Pw[q] *= p->Pw[c.dim];
    }
    // Only the type is set. The points are not converted, so the same random numbers are read as
    // coefficients of that type.
    bs->ctype = c.ctype;
    if (c.closed)
        bs->form = 1;
    return bs;
}

// Parameters of one pass: a sweep, every stored knot exactly and just
// beside it, random values around the domain, a backward sweep.
std::vector<double> parameters(Rng &r, const NUX_SPLINE *bs)
{
    // The node chain can reach beyond node0 and noden, so both outer ends are looked up to include
    // the knots outside the domain.
    NUX_CNODE *first = bs->node0;
    while (first->prev)
        first = first->prev;
    NUX_CNODE *last = bs->noden;
    while (last->next)
        last = last->next;
    const double a = *bs->node0->t, b = *bs->noden->t, L = b - a;
    std::vector<double> t;
    // Dividing by 39 makes the 40 samples include both ends of the domain.
    for (int i = 0; i < 40; ++i)
        t.push_back(a + L * i / 39.0);
    for (NUX_CNODE *p = first; p; p = p->next) {
        // The offsets are relative to the domain length: 1e-14 is close enough to meet knot
        // tolerances from either side, while 1e-9 lies clearly before the knot.
        t.push_back(*p->t);
        t.push_back(*p->t - L * 1e-14);
        t.push_back(*p->t + L * 1e-14);
        t.push_back(*p->t - L * 1e-9);
    }
    // Reaches 15 percent past each end, so parameters outside the domain are recorded as well.
    // Random jumps also make the search start from a cursor that is far away.
    for (int i = 0; i < 60; ++i)
        t.push_back(r.uniform(a - 0.15 * L, b + 0.15 * L));
    for (int i = 0; i < 20; ++i)
        t.push_back(b - L * i / 19.0);
    for (int i = 0; i < 30; ++i)
        t.push_back(r.uniform(a - 0.15 * L, b + 0.15 * L));
    return t;
}

// Through the class slot (nux_eval1_n), orders and sides varying.
uint64_t digest_slot(NUX_SPLINE *bs, const std::vector<double> &ts)
{
    Digest g;
    Outputs o(bs->dim);
    int i = 0;
    for (double t : ts) {
        // Each parameter is evaluated twice in a row, so the second call starts with the cursor
        // where the first one left it.
        for (int pass = 0; pass < 2; ++pass, ++i) {
            // Both passes of a parameter get the same order, which alternates between 0 and 2: i =
            // 0 and 1 give 0, i = 2 and 3 give 2. The side is -1 for i = 0, 3, 6 and so on.
            const int K = (i * 7 + pass) % 4;
            const int side = (i % 3 == 0) ? -1 : 1;
            o.reset();
            g.i(nux_eval1_n(t, bs, side, K, o.ptr));
            o.add(g, K);
            // The cursor is hashed too, so a search that returns the right values but stops at
            // another node still shows.
            g.i(node_index(bs, bs->node));
        }
    }
    return g.h;
}

// Through the curve evaluator on the single-spline view (nux_eval_bs).
uint64_t digest_view(NUX_SPLINE *bs, const std::vector<double> &ts)
{
    Digest g;
    Outputs o(bs->dim);
    int i = 0;
    for (double t : ts) {
        // Cycles through the orders 0, 1, 2, 3, since 5i and i leave the same remainder modulo 4.
        const int K = (i++ * 5) % 4;
        o.reset();
        g.i(nux_eval_bs(t, K, bs, o.chain));
        o.add(g, K);
        g.i(node_index(bs, bs->node));
    }
    return g.h;
}

// A curve of three splines through both curve paths.
uint64_t digest_curve(NUX_CURVE *crv, const std::vector<double> &ts)
{
    Digest g;
    Outputs o(crv->dim);
    int i = 0;
    for (double t : ts) {
        // Runs through 0, 3, 2, 1, while the second evaluator gets 3 - K, that is 3, 0, 1, 2. Both
        // work on the same curve, so each one starts from the cursors the other left.
        const int K = (i * 3) % 4;
        const int side = (i % 4 == 1) ? -1 : 1;
        ++i;
        o.reset();
        g.i(nux_eval1_n(t, crv, side, K, o.ptr));
        o.add(g, K);
        o.reset();
        g.i(nux_eval_crv(t, 3 - K, crv, o.chain));
        o.add(g, 3 - K);
        int which = 0;
        NUX_SPLINE *s = crv->bs0;
        // The members form a ring with no null at its end, so the count has to bound the walk. A
        // cursor that is not among them ends up as nbs.
        while (s && s != crv->bs && which < crv->nbs) {
            s = s->next;
            ++which;
        }
        g.i(which);
        g.i(crv->bs ? node_index(crv->bs, crv->bs->node) : -3000);
    }
    return g.h;
}

std::map<std::string, uint64_t> compute_all()
{
    std::map<std::string, uint64_t> out;
    // The fixed seed makes every run build the same splines and parameters. The curves below
    // continue with the same generator, so a change in the spline loop also changes them.
    Rng r(20261217);
    for (int k = 0; k < 160; ++k) {
        const Case c = random_case(r);
        Spline bs(build(r, c));
        // A spline that cannot be built gets no entry. If that differs from the recorded run, the
        // comparison of the sizes fails.
        if (!bs)
            continue;
        const std::vector<double> ts = parameters(r, bs.get());
        char name[64];
        std::snprintf(name, sizeof name, "spline%03d.slot", k);
        out[name] = digest_slot(bs.get(), ts);
        // The first digest leaves the cursor at its last parameter. Putting it back makes the
        // second one start from a known node.
        bs->node = bs->node0;
        std::snprintf(name, sizeof name, "spline%03d.view", k);
        out[name] = digest_view(bs.get(), ts);
    }
    for (int k = 0; k < 24; ++k) {
        const int dim = 1 + r.below(3);
        const bool closed = k % 3 == 2;
        Curve crv(nux_bld_crv(dim));
        double first[4] = {0, 0, 0, 0}, end[4] = {0, 0, 0, 0};
        for (int j = 0; j < 3; ++j) {
            // Values in braces are evaluated from left to right, so the degree is always drawn
            // before the span count. Function arguments would not guarantee that.
            Case c{1 + r.below(4), 1 + r.below(12), dim, 0, 0, true, false};
            const std::vector<double> knots = random_knots(r, c.m, c.n, true);
            std::vector<double> pts((size_t)(c.n + c.m) * dim);
            for (double &v : pts)
                v = r.uniform(-2.0, 2.0);
            // Members meet end to start; a closed curve ends where it began.
            if (j == 0)
                std::memcpy(first, pts.data(), sizeof(double) * (size_t)dim);
            else
                std::memcpy(pts.data(), end, sizeof(double) * (size_t)dim);
            // Each member has at least 1 + 1 = 2 points, so the last point is never the first one,
            // which was just joined to the previous member.
            if (closed && j == 2)
                std::memcpy(pts.data() + pts.size() - (size_t)dim, first, sizeof(double) * (size_t)dim);
            std::memcpy(end, pts.data() + pts.size() - (size_t)dim, sizeof(double) * (size_t)dim);
            nux_crv_app_bs(crv.get(), make_spline(c.m, knots, pts, dim, false));
        }
        double dom[2];
        if (nux_domain(crv.get(), dom) != 0) {
            ADD_FAILURE() << "curve " << k << " has no domain";
            continue;
        }
        std::vector<double> ts;
        const double L = dom[1] - dom[0];
        for (int i = 0; i < 50; ++i)
            ts.push_back(dom[0] + L * i / 49.0);
        // The ring is left when it comes back to bs0. The test stands after the step, because at
        // the start s already equals bs0.
        for (NUX_SPLINE *s = crv->bs0;;) {
            ts.push_back(*s->node0->t);
            ts.push_back(*s->noden->t);
            // Just before the joint, where the choice between two neighbouring members is most
            // delicate.
            ts.push_back(*s->noden->t - L * 1e-15);
            s = s->next;
            if (s == crv->bs0)
                break;
        }
        for (int i = 0; i < 60; ++i)
            ts.push_back(r.uniform(dom[0] - 0.2 * L, dom[1] + 0.2 * L));
        char name[64];
        std::snprintf(name, sizeof name, "curve%02d", k);
        out[name] = digest_curve(crv.get(), ts);
    }
    return out;
}

TEST(NuxEvalReference, SameBitsAsRecorded)
{
    nux_init();
    const std::map<std::string, uint64_t> got = compute_all();
    if (const char *w = std::getenv("NUX_EVAL_REF_WRITE")) {
        std::ofstream f(w);
        // The map is sorted by name, so the written file has the same line order on every run.
        for (const auto &e : got) {
            char line[96];
            std::snprintf(line, sizeof line, "%s %016llx\n", e.first.c_str(), (unsigned long long)e.second);
            f << line;
        }
        // Leaves the test here and marks it as skipped, so a run that only wrote the reference
        // does not count as a passed comparison.
        GTEST_SKIP() << "reference written to " << w;
    }
    const char *dir = std::getenv("KR_TEST_DATA_DIR");
    ASSERT_NE(dir, nullptr);
    std::ifstream f(std::string(dir) + "/nux_eval_ref.txt");
    ASSERT_TRUE(f.good());
    std::map<std::string, uint64_t> want;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string name, hex;
        // A line without both a name and a digest is passed over.
        if (s >> name >> hex)
            want[name] = std::strtoull(hex.c_str(), nullptr, 16);
    }
    // Equal sizes, together with finding every recorded name below, mean that both maps hold the
    // same cases. Walking over the recorded ones is then enough.
    ASSERT_EQ(want.size(), got.size());
    for (const auto &e : want) {
        auto it = got.find(e.first);
        ASSERT_NE(it, got.end()) << e.first;
        EXPECT_EQ(it->second, e.second) << e.first;
    }
}

} // namespace
