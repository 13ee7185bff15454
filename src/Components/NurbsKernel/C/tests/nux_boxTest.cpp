// Min-max boxes.
#include "NurbsKernel/C/objects/nux_box.h"

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A box built for dim and set to [lo, hi]; freed with the test.
struct Box {
    // Owned by this struct. The destructor frees it with the dim it was built for, so a test must
    // not free it as well.
    nux_mmbox *b;
    int dim;
    // lo and hi are indexed without a check, so each needs at least d entries. Corners are stored
    // as given: {0, 1}, {1, 0} yields a box inverted in its second coordinate, which the validity
    // tests rely on.
    Box(int d, std::vector<double> lo, std::vector<double> hi) : b(nux_bld_mmbox(d)), dim(d) {
        for (int i = 0; i < d; ++i) {
            b->min[i] = lo[i];
            b->max[i] = hi[i];
        }
    }
    // Keeps the corners nux_bld_mmbox sets, min 1 and max -1, which suits a box that a call is
    // about to fill.
    explicit Box(int d) : b(nux_bld_mmbox(d)), dim(d) {}
    ~Box() { nux_db_mmbox(&b, dim); }
    // A copy would hold the same b and free it a second time.
    Box(const Box &) = delete;
    Box &operator=(const Box &) = delete;
};

// capture_print receives only the text and no context pointer, so what it collects has to live
// outside PrintCapture.
std::string printed;
int capture_print(const char *text) {
    printed += text;
    return 0;
}

// Installs capture_print for one scope. nux_init_prstr hands back the print function it replaces,
// and the destructor puts that one back even when an assertion leaves the test early. Starting
// with an empty string lets each scope compare its whole output.
struct PrintCapture {
    nux_print_fn prev;
    PrintCapture() {
        printed.clear();
        prev = nux_init_prstr(capture_print);
    }
    ~PrintCapture() { nux_init_prstr(prev); }
};

// A temporary binary stream; reads start from the beginning after rewind().
struct TempStream {
    // std::tmpfile returns null on failure, hence the test in the destructor. The file is removed
    // when it is closed.
    FILE *f = std::tmpfile();
    ~TempStream() {
        if (f) std::fclose(f);
    }
    void rewind() { std::rewind(f); }
    // Returns what lies before the current position, so it must be called right after writing. It
    // leaves the stream at the start, ready for nux_box_read. The repositioning is also what
    // allows a stream opened for update to switch from writing to reading.
    std::vector<unsigned char> bytes() {
        std::fflush(f);
        long pos = std::ftell(f);
        std::rewind(f);
        std::vector<unsigned char> v(static_cast<size_t>(pos));
        size_t got = std::fread(v.data(), 1, v.size(), f);
        // A short read then shows up as a smaller size instead of as trailing zero bytes.
        v.resize(got);
        std::rewind(f);
        return v;
    }
};

TEST(NuxBoxBuild, NewBoxIsInvertedAndInvalid) {
    Box box(3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(box.b->min[i], 1.0);
        EXPECT_EQ(box.b->max[i], -1.0);
    }
    EXPECT_EQ(nux_q_box_valid(box.b), 0);
    // Code 6 reports a min above its max, here 1 over -1.
    EXPECT_EQ(nux_box_check(box.b, 3), 6);
    EXPECT_EQ(nux_bld_mmbox(0), nullptr);
    EXPECT_EQ(nux_bld_mmbox(-2), nullptr);
    // The size covers the struct and both corners: for dim 3 that is 2 * 3 = 6 doubles.
    EXPECT_EQ(nux_box_size(box.b, 3), static_cast<int>(sizeof(nux_mmbox) + 6 * sizeof(double)));
    EXPECT_EQ(nux_box_size(nullptr, 3), 0);
}

TEST(NuxBoxBuild, FreeingClearsTheReference) {
    nux_mmbox *b = nux_bld_mmbox(2);
    EXPECT_EQ(nux_db_mmbox(&b, 2), nullptr);
    EXPECT_EQ(b, nullptr);
    // b is already null here, so a repeated free does nothing and still returns null.
    EXPECT_EQ(nux_db_mmbox(&b, 2), nullptr);
    EXPECT_EQ(nux_db_mmbox(nullptr, 2), nullptr);
}

TEST(NuxBoxBuild, CopyAndObsoleteInit) {
    Box a(2, {0, 1}, {2, 3}), c(2);
    nux_box_copy(a.b, c.b, 2);
    EXPECT_EQ(c.b->min[1], 1.0);
    EXPECT_EQ(c.b->max[0], 2.0);
    nux_box_copy(nullptr, c.b, 2); // nothing
    testing::internal::CaptureStdout();
    nux_set_box_init();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Should NOT be calling nux_set_box_init\n");
}

TEST(NuxBoxJoin, PointsAndBoxes) {
    Box c(2);
    double p[2] = {2, 3}, q[2] = {4, -1};
    // With no box to start from, the result is the point itself: min = max = (2, 3).
    nux_box_V_join(nullptr, p, c.b, 2);
    EXPECT_EQ(c.b->min[0], 2.0);
    EXPECT_EQ(c.b->max[1], 3.0);
    // Input and output are the same box, the way a box is grown point by point. (2, 3) joined with
    // (4, -1) gives min (2, -1) and max (4, 3).
    nux_box_V_join(c.b, q, c.b, 2);
    EXPECT_EQ(c.b->min[0], 2.0);
    EXPECT_EQ(c.b->min[1], -1.0);
    EXPECT_EQ(c.b->max[0], 4.0);
    EXPECT_EQ(c.b->max[1], 3.0);

    // Other dimensions go through the loop.
    Box d5(5);
    double r[5] = {1, 2, 3, 4, 5}, s[5] = {0, 9, 3, 8, -5};
    nux_box_V_join(nullptr, r, d5.b, 5);
    nux_box_V_join(d5.b, s, d5.b, 5);
    EXPECT_EQ(d5.b->min[4], -5.0);
    EXPECT_EQ(d5.b->max[1], 9.0);

    Box a(2, {0, 0}, {1, 1}), b(2, {-1, 0.5}, {0.5, 2}), j(2);
    nux_box_box_join(a.b, b.b, j.b, 2);
    EXPECT_EQ(j.b->min[0], -1.0);
    EXPECT_EQ(j.b->max[1], 2.0);
    // A null first box makes the result a copy of the second: min y is 0.5 here, while the join
    // with a had given 0.
    nux_box_box_join(nullptr, b.b, j.b, 2);
    EXPECT_EQ(j.b->min[1], 0.5);
    nux_box_box_join(a.b, b.b, a.b, 2); // C may be A
    EXPECT_EQ(a.b->min[0], -1.0);
    EXPECT_EQ(a.b->max[0], 1.0);
}

TEST(NuxBoxJoin, Meet) {
    Box a(2, {0, 0}, {1, 1}), b(2, {2, 2}, {3, 3}), c(2, {0, 0}, {2, 2}), d(2, {1, 1}, {3, 3}), m(2);
    EXPECT_EQ(nux_box_box_meet(a.b, b.b, m.b, 2), 0);
    EXPECT_EQ(nux_box_box_meet(c.b, d.b, m.b, 2), 1);
    EXPECT_EQ(m.b->min[0], 1.0);
    EXPECT_EQ(m.b->max[1], 2.0);
    // Without an output box the call only answers whether the two meet.
    EXPECT_EQ(nux_box_box_meet(c.b, d.b, nullptr, 2), 1);
    EXPECT_EQ(nux_box_box_meet(nullptr, d.b, m.b, 2), 0);
    // With dim 0 there is no coordinate that could separate the boxes, so they count as meeting.
    EXPECT_EQ(nux_box_box_meet(c.b, d.b, m.b, 0), 1);
}

TEST(NuxBoxJoin, MoveAndScale) {
    Box a(2, {0, 0}, {2, 4});
    double v[2] = {1, -1}, c[2] = {1, 2}, m[2];
    // The box is changed in place and the steps below build on it: (0, 0)-(2, 4) becomes (1,
    // -1)-(3, 3). The three refused calls must leave it that way for the scaling numbers to hold.
    EXPECT_EQ(nux_tr_box_trn(a.b, v, 2), 0);
    EXPECT_EQ(a.b->min[0], 1.0);
    EXPECT_EQ(a.b->max[1], 3.0);
    EXPECT_EQ(nux_tr_box_trn(a.b, nullptr, 2), -1);
    EXPECT_EQ(nux_tr_box_trn(nullptr, v, 2), -1);
    EXPECT_EQ(nux_tr_box_trn(a.b, v, 0), -1);
    EXPECT_EQ(nux_tr_box_scl(a.b, c, 2, 2), 0); // min (1,-1) -> (1,-4), max (3,3) -> (5,4)
    EXPECT_EQ(a.b->min[1], -4.0);
    EXPECT_EQ(a.b->max[0], 5.0);
    // Each corner maps to c + k * (x - c). With c = 1 and k = -1 in x, min stays at 1 and max goes
    // from 5 to -3, so the box ends up inverted.
    EXPECT_EQ(nux_tr_box_scl(a.b, c, -1, 2), 0); // no reordering
    EXPECT_GT(a.b->min[0], a.b->max[0]);
    EXPECT_EQ(nux_tr_box_scl(a.b, nullptr, 2, 2), -1);
    Box k(2, {0, 2}, {4, 6});
    nux_pt_mid_box(k.b, m, 2);
    EXPECT_EQ(m[0], 2.0);
    EXPECT_EQ(m[1], 4.0);
}

TEST(NuxBoxTests, ContainmentAndOverlap) {
    Box u(2, {0, 0}, {1, 1}), in(2, {0.2, 0}, {1, 0.5});
    double p[2] = {1, 0.5}, q[2] = {1.01, 0.5};
    // p lies on the x = 1 face, and the boundary counts as inside.
    EXPECT_EQ(nux_box_Vin(p, u.b, 2), 1);
    EXPECT_EQ(nux_box_Vin(q, u.b, 2), 0);
    EXPECT_EQ(nux_box_Vin(q, u.b, 0), 1);
    // The first box is tested for lying in the second. Shared faces are allowed, here y = 0 and x
    // = 1.
    EXPECT_EQ(nux_box_Xin(in.b, u.b, 2), 1);
    EXPECT_EQ(nux_box_Xin(u.b, in.b, 2), 0);

    Box a(1, {0}, {1}), b(1, {1.05}, {2});
    // The gap is 0.05, so a tolerance of 0.1 bridges it and 0.01 does not. The swapped call covers
    // the gap on the other side.
    EXPECT_EQ(nux_box_Xover(a.b, b.b, 0.1, 1), 1);
    EXPECT_EQ(nux_box_Xover(a.b, b.b, 0.01, 1), 0);
    EXPECT_EQ(nux_box_Xover(b.b, a.b, 0.01, 1), 0);
    EXPECT_EQ(nux_box_Xover(a.b, b.b, 0.01, 0), 1);

    Box e(2, {0, 0}, {1, 1}), f(2, {0.001, -0.001}, {1, 1.0015});
    // The largest coordinate difference is 0.0015, in max y, which lies between the two
    // tolerances.
    EXPECT_EQ(nux_box_Xeq(e.b, f.b, 0.002, 2), 1);
    EXPECT_EQ(nux_box_Xeq(e.b, f.b, 0.0014, 2), 0);
}

TEST(NuxBoxTests, PointEpsilonAndValidity) {
    Box u(2, {0, 0}, {1, 1});
    double p[2] = {1.3, 1.4};
    // The tolerance is a squared distance: p is 0.3 and 0.4 outside, and 0.09 + 0.16 = 0.25.
    // Equality still counts as near.
    EXPECT_EQ(nux_box_pt_eps2(u.b, p, 0.25, 2), 1);
    EXPECT_EQ(nux_box_pt_eps2(u.b, p, 0.24, 2), 0);
    EXPECT_EQ(nux_q_box_valid(u.b), 1);
    EXPECT_EQ(nux_q_box_valid(nullptr), 0);
    // Only the first coordinate is looked at.
    Box odd(2, {0, 1}, {1, 0});
    // x runs from 0 to 1 and passes although y is inverted; nux_box_check reports the same corners
    // with code 6.
    EXPECT_EQ(nux_q_box_valid(odd.b), 1);
}

TEST(NuxBoxTests, PlaneTest) {
    Box u(3, {0, 0, 0}, {1, 1, 1});
    double P[3] = {0, 0, 1.5}, N[3] = {0, 0, 1}, N2[3] = {0, 0, 2};
    // The plane z = 1.5 is 0.5 above the top of the box, so 0.1 misses and 0.5 just reaches.
    EXPECT_EQ(nux_q_box_x_pln(P, N, u.b, 0.1), 0);
    EXPECT_EQ(nux_q_box_x_pln(P, N, u.b, 0.5), 1);
    double D[3] = {1, 1, 1}, Q[3] = {1, 1, 1};
    EXPECT_EQ(nux_q_box_x_pln(Q, D, u.b, 0), 1); // touches the far corner
    double far[3] = {3, 3, 3};
    EXPECT_EQ(nux_q_box_x_pln(far, D, u.b, 0), 0);
    // A longer normal scales both sides of the test alike.
    EXPECT_EQ(nux_q_box_x_pln(P, N2, u.b, 0.5), 0);
    // N2 has length 2, so the gap of 0.5 measures 1.0. The tolerance is a true distance only for a
    // unit normal.
    EXPECT_EQ(nux_q_box_x_pln(P, N2, u.b, 1.0), 1);
}

TEST(NuxBoxTests, SegmentTest) {
    Box u(3, {0, 0, 0}, {1, 1, 1});
    // The corner case needs more than comparing ranges axis by axis: its x and y ranges both
    // overlap the box, yet at x = 0 the segment is already at y = 1.57, above the corner (0, 1).
    struct Case {
        double P[3], Q[3], tol;
        int want;
    } cases[] = {
        {{0.2, 0.2, 0.2}, {0.8, 0.8, 0.8}, 0, 1},   // inside
        {{-1, 0.5, 0.5}, {2, 0.5, 0.5}, 0, 1},      // through
        {{-1, 1.5, 0.5}, {2, 1.5, 0.5}, 0.1, 0},    // parallel to a face, outside
        {{-1, 1.05, 0.5}, {2, 1.05, 0.5}, 0.1, 1},  // the same within tol
        {{-1, -1, 0.5}, {0.4, 2.6, 0.5}, 0, 0},     // passes the corner
        {{-1, -1, 0.5}, {2, 2, 0.5}, 0, 1},         // diagonal
        {{2, 2, 2}, {3, 3, 3}, 0, 0},               // beyond
    };
    for (const Case &k : cases) EXPECT_EQ(nux_q_box_line(u.b, k.P, k.Q, 3, k.tol), k.want);
    // The segment that misses the corner is accepted with dim 0, as no axis is left to reject it.
    EXPECT_EQ(nux_q_box_line(u.b, cases[4].P, cases[4].Q, 0, 0), 1);
}

TEST(NuxBoxDistances, PointAndBoxDistances) {
    Box u(2, {0, 0}, {1, 1}), v(2, {0.5, 0.5}, {3, 2}), w(2, {3, -2}, {4, -1});
    double p[2] = {2, 2};
    EXPECT_EQ(nux_box_Vld2(u.b, p, 2), 2.0);
    EXPECT_EQ(nux_box_Vld2(u.b, p, 0), 0.0);
    // The greatest distance from a box to itself is its diagonal, squared: 1 + 1 = 2.
    EXPECT_EQ(nux_box_Xgd2(u.b, u.b, 2), 2.0);
    EXPECT_EQ(nux_box_Xld2(u.b, v.b, 2), 0.0);
    // Squared gaps per axis are added: x from 1 to 3 gives 4, y from -1 to 0 gives 1.
    EXPECT_EQ(nux_box_Xld2(u.b, w.b, 2), 4.0 + 1.0);
    EXPECT_EQ(nux_box_Xld2(w.b, u.b, 2), 5.0);
    // Farthest sides per axis: x from 0 to 4 gives 16, y from -2 to 1 gives 9.
    EXPECT_EQ(nux_box_Xgd2(u.b, w.b, 2), 16.0 + 9.0);
}

TEST(NuxBoxDistances, FarthestCorner) {
    Box u(3, {0, 0, 0}, {1, 2, 3});
    double P[3] = {0.9, 0.1, 0.1}, V[3] = {-7, -7, -7};
    // Each coordinate takes the side farther from P: x = 0.9 is nearer to 1, so 0 is chosen, while
    // y and z go to their max. The -7 entries show that all three are written.
    nux_box_vtx_pt_max(u.b, P, V, 3);
    EXPECT_EQ(V[0], 0.0);
    EXPECT_EQ(V[1], 2.0);
    EXPECT_EQ(V[2], 3.0);
    // Ties keep the earlier corner: the max corner is visited first.
    Box s(2, {0, 0}, {2, 2});
    double C[2] = {1, 1}, W[2];
    nux_box_vtx_pt_max(s.b, C, W, 2);
    EXPECT_EQ(W[0], 2.0);
    EXPECT_EQ(W[1], 2.0);
    // Every corner at P: V untouched.
    Box z(1, {5}, {5});
    double Z[1] = {5}, out[1] = {42};
    nux_box_vtx_pt_max(z.b, Z, out, 1);
    // A caller must set the output beforehand if it reads it after such a degenerate box.
    EXPECT_EQ(out[0], 42.0);
}

TEST(NuxBoxCheck, CheckCodes) {
    Box ok(2, {0, 0}, {1, 1}), bad(2, {0, 1}, {1, 0});
    EXPECT_EQ(nux_box_check(ok.b, 2), 0);
    EXPECT_EQ(nux_box_check(nullptr, 2), 0);
    EXPECT_EQ(nux_box_check(ok.b, -1), 1);
    EXPECT_EQ(nux_box_check(ok.b, 0), 2);
    EXPECT_EQ(nux_box_check(bad.b, 2), 6);
    // Borrows ok's array and frees nothing, so ok must outlive it.
    nux_mmbox holes{nullptr, ok.b->max};
    EXPECT_EQ(nux_box_check(&holes, 2), 4);
    // With dim 0 no corner may be present: a box with min gives 2, one with only max gives 3, and
    // one with neither passes.
    EXPECT_EQ(nux_box_check(&holes, 0), 3);
    nux_mmbox holes2{ok.b->min, nullptr};
    EXPECT_EQ(nux_box_check(&holes2, 2), 5);
    nux_mmbox empty{nullptr, nullptr};
    EXPECT_EQ(nux_box_check(&empty, 0), 0);
}

TEST(NuxBoxCheck, CompareRelativeToDiagonal) {
    // With a diagonal of 1 the shifts below are relative differences as they stand: 0.02 is
    // reported, as 5 for max and 4 for min, and 0.005 is accepted.
    double s = 1.0 / std::sqrt(2.0); // unit diagonal
    Box a(2, {0, 0}, {s, s}), far(2, {0, 0}, {s + 0.02, s}), near(2, {0, 0}, {s + 0.005, s}),
        lo(2, {0.02, 0}, {s, s});
    EXPECT_EQ(nux_box_compare(a.b, far.b, 2), 5);
    EXPECT_EQ(nux_box_compare(a.b, near.b, 2), 0);
    EXPECT_EQ(nux_box_compare(a.b, lo.b, 2), 4);
    EXPECT_EQ(nux_box_compare(a.b, nullptr, 2), 0);
    EXPECT_EQ(nux_box_compare(a.b, far.b, 0), 0);
    EXPECT_EQ(nux_box_compare(a.b, far.b, -1), 3);
}

TEST(NuxBoxPrint, Format) {
    Box a(2, {0, 1.5}, {2, 3});
    {
        PrintCapture cap;
        EXPECT_EQ(nux_box_print(a.b, 2), 0);
        // Numbers are right-aligned in 11 columns, and the second label is indented so that min
        // and max line up.
        EXPECT_EQ(printed, "bounding box min          0        1.5\n"
                           "             max          2          3\n");
    }
    {
        PrintCapture cap;
        nux_mmbox half{a.b->min, nullptr};
        nux_box_print(&half, 2);
        EXPECT_EQ(printed, "bounding box min          0        1.5\n"
                           "             max is NULL\n");
    }
    {
        PrintCapture cap;
        nux_box_print(nullptr, 2);
        EXPECT_EQ(printed, "bounding box is NULL\n");
    }
}

TEST(NuxBoxStore, WriteAndReadBack) {
    Box a(2, {0, -1.5}, {1, 2});
    TempStream s;
    ASSERT_NE(s.f, nullptr);
    ASSERT_EQ(nux_box_write(a.b, 2, s.f), 0);
    std::vector<unsigned char> bytes = s.bytes();
    // 4 bytes for the dimension and 8 for each of the four corner values, 36 in all.
    ASSERT_EQ(bytes.size(), 4u + 4 * 8);
    const unsigned char head[] = {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0xBF, 0xF8};
    // Raw bytes are compared because a reader and writer sharing the same mistake would still
    // agree with each other.
    EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof head), 0);
    nux_mmbox *b = nux_box_read(s.f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->min[1], -1.5);
    EXPECT_EQ(b->max[1], 2.0);
    // The box from nux_box_read belongs to the caller.
    nux_db_mmbox(&b, 2);
}

TEST(NuxBoxStore, MissingBoxIsASingleZero) {
    for (int variant = 0; variant < 3; ++variant) {
        TempStream s;
        Box a(2, {0, 0}, {1, 1});
        nux_mmbox half{a.b->min, nullptr};
        // Three ways to have nothing to store: no box, a box without max, and a negative
        // dimension. Each write still succeeds.
        const nux_mmbox *box = variant == 0 ? nullptr : (variant == 1 ? &half : a.b);
        int dim = variant == 2 ? -3 : 2;
        ASSERT_EQ(nux_box_write(box, dim, s.f), 0);
        std::vector<unsigned char> bytes = s.bytes();
        ASSERT_EQ(bytes.size(), 4u);
        EXPECT_EQ(bytes[3], 0);
        // Null is also the answer to a damaged stream, so the return value alone does not tell the
        // two apart.
        EXPECT_EQ(nux_box_read(s.f), nullptr);
    }
    EXPECT_EQ(nux_box_write(nullptr, 2, nullptr), -1);
    EXPECT_EQ(nux_box_read(nullptr), nullptr);
}

TEST(NuxBoxStore, DamagedStreamsAreRefused) {
    // Short: the max corner is cut off.
    {
        TempStream s;
        Box a(3, {0, 0, 0}, {1, 1, 1});
        ASSERT_EQ(nux_box_write(a.b, 3, s.f), 0);
        std::vector<unsigned char> bytes = s.bytes();
        TempStream t;
        // Of 4 + 6 * 8 = 52 bytes 43 remain: the last value is gone and the one before it lacks a
        // byte.
        std::fwrite(bytes.data(), 1, bytes.size() - 9, t.f);
        // Writing left the position at the end, where a read would find nothing and the test would
        // pass for the wrong reason.
        t.rewind();
        EXPECT_EQ(nux_box_read(t.f), nullptr);
    }
    // A dimension no stored object has is not an allocation request.
    {
        TempStream t;
        const unsigned char huge[] = {0x7F, 0xFF, 0xFF, 0xFF};
        std::fwrite(huge, 1, sizeof huge, t.f);
        t.rewind();
        EXPECT_EQ(nux_box_read(t.f), nullptr);
    }
    {
        TempStream t;
        const unsigned char neg[] = {0xFF, 0xFF, 0xFF, 0xFE};
        std::fwrite(neg, 1, sizeof neg, t.f);
        t.rewind();
        EXPECT_EQ(nux_box_read(t.f), nullptr);
    }
    {
        TempStream t; // empty
        EXPECT_EQ(nux_box_read(t.f), nullptr);
    }
}

} // namespace
