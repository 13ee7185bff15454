// Topology classes: loop orientation, the checks of boundaries, shells and
// trimming edges, reversed trimming edges, stored forms with twins, and
// deletes that keep rings whole.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_srfTestUtil.h"
#include "nux_storedTestUtil.h"

using namespace nuxtest;

namespace {

// The plane z = 0 over [0,1]^2 with S(u, v) = (u, v, 0).
NUX_SURFACE *topocls_plane()
{
    return grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.0;
    });
}

const double kTopoclsSquare[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// A square face on the plane; its loop runs counter-clockwise unless cw.
// With own_edges each trimming edge owns a 3D line; twins (one per edge,
// in loop order) are linked when given.
NUX_FACE *topocls_face(bool own_edges, int flipnorm = 0, const std::vector<NUX_TEDGE *> &twins = {},
                       bool cw = false, int btype = 0)
{
    NUX_TEDGE *first = nullptr;
    for (int i = 0; i < 4; ++i) {
        int a = cw ? (4 - i) % 4 : i, b = cw ? (3 - i + 4) % 4 : (i + 1) % 4;
        const double *A = kTopoclsSquare[a], *B = kTopoclsSquare[b];
        const double A3[3] = {A[0], A[1], 0.0}, B3[3] = {B[0], B[1], 0.0};
        void *edge = own_edges ? nux_crv_line_t2pt(0.0, 1.0, A3, B3, 3) : nullptr;
        void *pedge = nux_crv_line_t2pt(0.0, 1.0, A, B, 2);
        NUX_TEDGE *tw = twins.empty() ? nullptr : twins[static_cast<size_t>(i)];
        NUX_TEDGE *te = nux_bld_te(first, nullptr, nullptr, edge, 1e-6, 0, tw ? 1 : -1, 1, pedge, 1e-6, tw);
        if (tw)
            tw->gcon = 1;
        if (!first)
            first = te;
    }
    NUX_BOUNDARY *b = nux_bld_bnd(nullptr, nullptr, nullptr, btype, first);
    return nux_bld_face(nullptr, nullptr, nullptr, topocls_plane(), flipnorm, 0, b);
}

std::vector<NUX_TEDGE *> topocls_edges(NUX_FACE *f)
{
    std::vector<NUX_TEDGE *> v;
    for (NUX_BOUNDARY *b = f->ob; b; b = b->next) {
        for (NUX_TEDGE *te = b->te0; te; te = te->next) {
            v.push_back(te);
            if (te->next == b->te0)
                break;
        }
        if (b->next == f->ob)
            break;
    }
    return v;
}

// Two coincident faces of opposite sides, every edge of the second the
// twin of the first's: a closed shell.
NUX_SHELL *topocls_closed_shell(int outer)
{
    NUX_FACE *a = topocls_face(true);
    NUX_FACE *b = topocls_face(false, 1, topocls_edges(a));
    a->next = a->prev = b;
    b->next = b->prev = a;
    return nux_bld_sh(nullptr, nullptr, nullptr, outer, a);
}

std::string topocls_captured;
int topocls_capture(const char *text)
{
    topocls_captured += text;
    return 0;
}

} // namespace

class NuxTopoClass : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxTopoClass, LoopOrientationFollowsTheTraversal)
{
    NUX_FACE *ccw = topocls_face(true);
    NUX_FACE *cw = topocls_face(true, 0, {}, true, 1);
    for (int n : {0, 2, 3, 6}) {
        EXPECT_EQ(nux_get_bnd_dir_n(ccw->ob, n), 1) << n;
        EXPECT_EQ(nux_get_bnd_dir_n(cw->ob, n), -1) << n;
    }
    EXPECT_EQ(nux_get_bnd_dir(ccw->ob), 1);
    double area = 0.0;
    double sum = 0.0;
    for (NUX_TEDGE *te : topocls_edges(ccw)) {
        ASSERT_EQ(nux_get_te_delta_area(te->pedge, &area, 0), 0);
        sum += area;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_EQ(nux_get_te_delta_area(nullptr, &area, 0), -1);
    EXPECT_EQ(nux_get_bnd_dir(nullptr), 0);
    nux_delete(&ccw);
    nux_delete(&cw);
}

// A face on the plane S(u, v) = (k u, k v, 0) over [0,1]^2 whose loop is
// the polygon, counter-clockwise as given or clockwise reversed, every
// trimming edge with its 3D line.
NUX_FACE *topocls_polygon_face(const std::vector<std::array<double, 2>> &poly, bool cw, double k)
{
    NUX_TEDGE *first = nullptr;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const double *A = poly[cw ? (n - i) % n : i].data(), *B = poly[cw ? n - 1 - i : (i + 1) % n].data();
        const double A3[3] = {k * A[0], k * A[1], 0.0}, B3[3] = {k * B[0], k * B[1], 0.0};
        NUX_TEDGE *te = nux_bld_te(first, nullptr, nullptr, nux_crv_line_t2pt(0.0, 1.0, A3, B3, 3), 1e-6, 0, -1, 1,
                                   nux_crv_line_t2pt(0.0, 1.0, A, B, 2), 1e-6, nullptr);
        if (!first)
            first = te;
    }
    NUX_SURFACE *plane = grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [k](int i, int j, double *P) {
        P[0] = k * i;
        P[1] = k * j;
        P[2] = 0.0;
    });
    return nux_bld_face(nullptr, nullptr, nullptr, plane, 0, 0, nux_bld_bnd(nullptr, nullptr, nullptr, cw ? 1 : 0, first));
}

// A loop of any size has its orientation; one narrower than the knot
// tolerance along its length has none. Parameters follow arc length: a
// circle on a ball of radius 1e-5 spans a few millionths, and its loop,
// which enclosed 7e-11, was called unoriented and failed the check. The
// loops at (0.3, 0.4) on a plane 1e5 across, squares of side s and
// triangles of base s and height h.
TEST_F(NuxTopoClass, SmallLoopsAreOrientedAndSliversAreNot)
{
    const struct {
        bool square;
        double s, h;
        int dir;
    } rows[] = {
        {true, 5e-6, 0, 1},  {true, 1e-5, 0, 1},  {true, 1e-4, 0, 1},      {true, 0.5, 0, 1},
        {false, 1e-5, 4e-6, 1}, {false, 0.5, 1e-11, 0}, {false, 1e-5, 1e-16, 0}, {false, 0.5, 1e-9, 1},
    };
    for (const auto &k : rows)
        for (bool cw : {false, true}) {
            SCOPED_TRACE(testing::Message() << (k.square ? "square " : "triangle ") << k.s << " by " << k.h
                                            << (cw ? ", clockwise" : ""));
            const double x = 0.3, y = 0.4;
            const std::vector<std::array<double, 2>> poly =
                k.square ? std::vector<std::array<double, 2>>{{x, y}, {x + k.s, y}, {x + k.s, y + k.s}, {x, y + k.s}}
                         : std::vector<std::array<double, 2>>{{x, y}, {x + k.s, y}, {x + k.s / 2, y + k.h}};
            NUX_FACE *f = topocls_polygon_face(poly, cw, 1e5);
            NUX_SHELL *sh = nux_bld_sh(nullptr, nullptr, nullptr, 0, f);
            for (int n : {0, 2, 6})
                EXPECT_EQ(nux_get_bnd_dir_n(f->ob, n), cw ? -k.dir : k.dir) << n;
            if (k.dir != 0)
                EXPECT_EQ(nux_check(f->ob), 0);
            nux_delete(&sh);
        }
}

TEST_F(NuxTopoClass, BoundaryCheckWantsOuterCounterClockwiseAndInnerClockwise)
{
    NUX_FACE *f = topocls_face(true);
    NUX_SHELL *s = nux_bld_sh(nullptr, nullptr, nullptr, 0, f);
    EXPECT_EQ(nux_check(f->ob), 0);
    EXPECT_EQ(nux_check(f), 0);
    f->ob->btype = 1;
    EXPECT_EQ(nux_check(f->ob), 12);
    f->ob->btype = 7;
    EXPECT_EQ(nux_check(f->ob), 13);
    f->ob->btype = 0;
    // A gap between consecutive pedges.
    NUX_TEDGE *second = f->ob->te0->next;
    nux_translate(second->pedge, std::vector<double>{0.0, 0.5}.data());
    EXPECT_EQ(nux_check(f->ob), 2); // the moved edge no longer lies on its 3D edge
    nux_delete(&s);
}

TEST_F(NuxTopoClass, ShellOuterFlagMatchesItsUnpairedEdges)
{
    struct Case {
        bool closed;
        int outer;
        int want;
    } cases[] = {{true, 1, 0}, {true, -1, 0}, {true, 0, 12}, {false, 0, 0}, {false, 1, 10}, {false, -1, 11}, {false, 2, 9}, {false, -2, 8}};
    for (const Case &c : cases) {
        NUX_SHELL *s = c.closed ? topocls_closed_shell(c.outer)
                                : nux_bld_sh(nullptr, nullptr, nullptr, c.outer, topocls_face(true));
        EXPECT_EQ(nux_check(s), c.want) << c.closed << " " << c.outer;
        nux_delete(&s);
    }
}

TEST_F(NuxTopoClass, TrimmingEdgeChecks)
{
    NUX_FACE *f = topocls_face(true);
    NUX_TEDGE *te = f->ob->te0;
    EXPECT_EQ(nux_check(te), 0);
    // Without a twin the continuity must be unknown (-1) or -2.
    struct Case {
        int gcon;
        int want;
    } cases[] = {{0, 33}, {2, 33}, {-1, 0}, {-2, 0}, {-3, 39}};
    for (const Case &c : cases) {
        te->gcon = c.gcon;
        EXPECT_EQ(nux_check(te), c.want) << c.gcon;
    }
    te->gcon = -1;
    te->revedge = 0;
    // Without a face the edge has nothing to lie on.
    NUX_TEDGE *loose = static_cast<NUX_TEDGE *>(nux_copy(te));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(nux_check(loose), 4);
    EXPECT_EQ(nux_compare(te, loose), 0);
    loose->e_tol = 0.5;
    EXPECT_EQ(nux_compare(te, loose), 501);
    nux_delete(&loose);
    nux_delete(&f);
}

// A parameter curve that meets its edge at the ends and at the quarter
// points but strays between them: the check sampled only those three
// points and passed it, as it passed a slanted seam piece 1.78 off its edge
// that cut a sliver off a sphere union. Off by more than the edge's
// tolerances it fails (41); within them it passes.
TEST_F(NuxTopoClass, TrimmingEdgeStrayingBetweenItsQuarterPointsFails)
{
    const struct {
        double off;
        int want;
    } cases[] = {{0.1, 41}, {0.01, 41}, {5e-7, 0}};
    for (const auto &c : cases) {
        NUX_FACE *f = topocls_face(true);
        NUX_TEDGE *te = f->ob->te0; // (0, 0) to (1, 0)
        double kn[9], pts[18];
        for (int k = 0; k <= 8; ++k) {
            kn[k] = k / 8.0;
            pts[2 * k] = k / 8.0;
            pts[2 * k + 1] = k % 2 ? c.off : 0.0; // into the square at odd eighths
        }
        int err = 0;
        void *zig = nux_bs_array(1, 8, kn, 0, pts, 2, 0, &err);
        ASSERT_NE(zig, nullptr);
        nux_delete(&te->pedge);
        te->pedge = zig;
        EXPECT_EQ(nux_check(te), c.want) << c.off;
        nux_delete(&f);
    }
}

TEST_F(NuxTopoClass, ReversedTrimmingEdgeRunsItsEdgeBackwards)
{
    const double A[3] = {1, 2, 3}, B[3] = {5, 2, -1};
    // edge(s) = B + (s + 1)(A - B) on [-1, 0]: edge(-t) = A + t (B - A).
    void *edge = nux_crv_line_t2pt(-1.0, 0.0, B, A, 3);
    const double a2[2] = {0, 0}, b2[2] = {1, 0};
    NUX_TEDGE *te = nux_bld_te(nullptr, nullptr, nullptr, edge, 0.0, 1, -1, 1,
                               nux_crv_line_t2pt(0.0, 1.0, a2, b2, 2), 0.0, nullptr);
    double P[3], D[3];
    double *out[2] = {P, D};
    ASSERT_EQ(nux_eval1_n(0.25, te, 1, 1, out), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(P[i], A[i] + 0.25 * (B[i] - A[i]), 1e-14) << i;
        EXPECT_NEAR(D[i], B[i] - A[i], 1e-14) << i;
    }
    EXPECT_EQ(nux_active1(te, 0.5), 1);
    EXPECT_EQ(nux_active1(te, 0.0), 2);
    EXPECT_EQ(nux_active1(te, 1.5), 0);
    double t = 0.0;
    const double Q[3] = {3, 2, 1}; // the middle of the segment
    ASSERT_EQ(nux_close_point(te, Q, &t), 0);
    EXPECT_NEAR(t, 0.5, 1e-9);
    EXPECT_EQ(nux_index(te, 0), edge);
    EXPECT_EQ(nux_count(te), 2);
    nux_delete(&te);
}

TEST_F(NuxTopoClass, StoredShellRestoresTwinsAcrossFacesAndKeepsRevedge)
{
    NUX_SHELL *s = topocls_closed_shell(1);
    std::vector<NUX_TEDGE *> ea = topocls_edges(s->face0), eb = topocls_edges(s->face0->next);
    ea[2]->revedge = 0;
    const std::vector<uint8_t> bytes = stored(s);
    ASSERT_FALSE(bytes.empty());
    for (NUX_TEDGE *te : ea)
        EXPECT_EQ(te->revedge, 0);
    NUX_SHELL *back = static_cast<NUX_SHELL *>(from_bytes(bytes));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(nux_compare(s, back), 0);
    EXPECT_EQ(nux_check(back), 0);
    std::vector<NUX_TEDGE *> ra = topocls_edges(back->face0), rb = topocls_edges(back->face0->next);
    ASSERT_EQ(ra.size(), 4u);
    ASSERT_EQ(rb.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ra[i]->twin, rb[i]) << i;
        EXPECT_EQ(rb[i]->twin, ra[i]) << i;
        EXPECT_EQ(ra[i]->revedge, ea[i]->revedge);
        EXPECT_EQ(rb[i]->owner->owner, back->face0->next);
    }
    EXPECT_EQ(stored(back), stored(s));
    nux_delete(&back);
    nux_delete(&s);
}

TEST_F(NuxTopoClass, StoredFormsRoundTripForEveryClass)
{
    NUX_FACE *f = topocls_face(true);
    NUX_SHELL *s = nux_bld_sh(nullptr, nullptr, nullptr, 0, f);
    NUX_PART *p = nux_bld_part(nullptr, nullptr, nullptr, s);
    NUX_ASSEMBLY *a = static_cast<NUX_ASSEMBLY *>(nux_create(NUX_ASSEMBLY_ID));
    a->part0 = p;
    p->owner = a;
    for (void *obj : {static_cast<void *>(a), static_cast<void *>(p), static_cast<void *>(s), static_cast<void *>(f),
                      static_cast<void *>(f->ob), static_cast<void *>(f->ob->te0)}) {
        const std::vector<uint8_t> bytes = stored(obj);
        ASSERT_FALSE(bytes.empty()) << nux_name(static_cast<unsigned>(nux_id_object(obj)));
        void *back = from_bytes(bytes);
        ASSERT_NE(back, nullptr) << nux_name(static_cast<unsigned>(nux_id_object(obj)));
        EXPECT_EQ(nux_compare(obj, back), 0);
        // Comparing may fill boxes: store both afresh.
        EXPECT_EQ(stored(back), stored(obj));
        // Every truncation reads as nothing.
        for (size_t cut = 0; cut < bytes.size(); cut += 7) {
            void *partial = from_bytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
            EXPECT_EQ(partial, nullptr) << cut;
            if (partial)
                nux_delete(&partial);
        }
        nux_delete(&back);
    }
    nux_delete(&a);
}

TEST_F(NuxTopoClass, DamagedTwinTablesAreRefused)
{
    NUX_SHELL *s = topocls_closed_shell(1);
    std::vector<uint8_t> bytes = stored(s);
    // The twin table follows the face list: N = 8 and eight positions,
    // then outer and the box. Positions 1..4 are 5..8 and back.
    const size_t box = bytes.size() - 4; // no box: one zero int
    const size_t outer = box - 4;
    const size_t table = outer - 8 * 4;
    auto put = [](std::vector<uint8_t> &b, size_t at, int v) {
        for (int k = 0; k < 4; ++k)
            b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (24 - 8 * k));
    };
    struct Case {
        size_t at;
        int value;
    } cases[] = {{table, 9}, {table, -1}, {table, 1}, {table, 6}, {table - 4, 7}, {outer, 2}};
    for (const Case &c : cases) {
        std::vector<uint8_t> bad = bytes;
        put(bad, c.at, c.value);
        void *back = from_bytes(bad);
        EXPECT_EQ(back, nullptr) << c.at << " " << c.value;
        if (back)
            nux_delete(&back);
    }
    nux_delete(&s);
}

TEST_F(NuxTopoClass, DeletingTheFirstTrimmingEdgeKeepsTheLoopClosed)
{
    NUX_FACE *f = topocls_face(true);
    std::vector<NUX_TEDGE *> e = topocls_edges(f);
    void *first = e[0];
    ASSERT_EQ(nux_delete(&first), 0);
    EXPECT_EQ(f->ob->te0, e[1]);
    EXPECT_EQ(e[3]->next, e[1]);
    EXPECT_EQ(e[1]->prev, e[3]);
    EXPECT_EQ(nux_count(f->ob), 3);
    nux_delete(&f);
}

TEST_F(NuxTopoClass, ShellCheckPrintReportsThatItPrinted)
{
    NUX_SHELL *s = nux_bld_sh(nullptr, nullptr, nullptr, 1, topocls_face(true));
    ::testing::internal::CaptureStdout();
    const int bad = nux_check_debug(s, 0);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(bad, 100);
    EXPECT_NE(printed.find("10: The ->outer flag is > 0 and there are unpaired tedges."), std::string::npos);
    s->outer = 0;
    ::testing::internal::CaptureStdout();
    const int good = nux_check_debug(s, 0);
    const std::string quiet = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(good, 0);
    EXPECT_TRUE(quiet.empty()) << quiet;
    nux_delete(&s);
}

TEST_F(NuxTopoClass, PrintsCountsAndBoxesAndCopies)
{
    NUX_FACE *f = topocls_face(true);
    nux_print_fn old = nux_init_prstr(topocls_capture);
    topocls_captured.clear();
    EXPECT_EQ(nux_print(f->ob, 1), 0);
    nux_init_prstr(old);
    EXPECT_NE(topocls_captured.find("->btype 0 (outer boundary)\n"), std::string::npos);
    EXPECT_NE(topocls_captured.find("Boundary has 4 boundary tedges.\n"), std::string::npos);
    double mn[2], mx[2];
    ASSERT_EQ(nux_box_get(f->ob, mn, mx), 0);
    EXPECT_DOUBLE_EQ(mn[0], 0.0);
    EXPECT_DOUBLE_EQ(mx[1], 1.0);
    NUX_BOUNDARY *copy = static_cast<NUX_BOUNDARY *>(nux_copy(f->ob));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(nux_compare(copy, f->ob), 0);
    EXPECT_EQ(copy->owner, nullptr);
    EXPECT_EQ(copy->te0->owner, copy);
    nux_delete(&copy);
    NUX_BOUNDARY *empty = static_cast<NUX_BOUNDARY *>(nux_create(NUX_BOUNDARY_ID));
    EXPECT_EQ(nux_copy(empty), nullptr);
    nux_delete(&empty);
    // The face copy equals its source.
    NUX_FACE *fc = static_cast<NUX_FACE *>(nux_copy(f));
    ASSERT_NE(fc, nullptr);
    EXPECT_EQ(nux_compare(fc, f), 0);
    EXPECT_NE(fc->srf, f->srf);
    nux_delete(&fc);
    EXPECT_EQ(nux_index(f, 0), f->ob);
    EXPECT_EQ(nux_dim(f), 3);
    EXPECT_EQ(nux_dim(f->ob->te0), 3);
    nux_delete(&f);
}
