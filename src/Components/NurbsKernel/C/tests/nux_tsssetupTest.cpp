// Tessellation setups: defaults and setters, forced isoparameters, and the
// setup file (exact round trips, the locale, and a reader that refuses bad
// values without touching the setup).
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/tessellation/nux_tssgrid.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"
#include "nux_srfTestUtil.h"

namespace {

// The tests write a tessellation setup to text, read text back into another setup, and compare the
// two or look at what the setters stored. Small helpers carry that path: one captures the writer's
// output in memory, one feeds a string to the reader and collects what it prints to stderr, and
// one compares two setups field by field. Setups are held by a guard object that fetches one on
// construction and gives it back on destruction, so a test that stops early still returns it.
// Reader tests look at the return code, the message and the state of the setup together, since a
// refused file must leave the setup as it was.
std::string tsssetup_text(const NUX_TSS_SETUP *s)
{
    // The memory stream sets buf and len for good only when it is flushed or closed, so the string
    // is built after fclose. The buffer comes from malloc and is freed here, after the copy.
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    EXPECT_EQ(nux_tss_write_setup(f, s), 0);
    std::fclose(f);
    std::string out(buf, len);
    std::free(buf);
    return out;
}

int tsssetup_read_text(const std::string &text, NUX_TSS_SETUP *s, std::string *err = nullptr)
{
    // fmemopen wants a writable pointer, so the stream runs over a local copy that has to outlive
    // it; the stream is closed before the copy goes out of scope.
    std::string copy = text;
    FILE *f = fmemopen(copy.data(), copy.size(), "r");
    // Stderr is captured even when the caller passes no err, which keeps expected messages out of
    // the test log. The capture has to end before the function returns, because gtest allows one
    // stderr capture at a time.
    testing::internal::CaptureStderr();
    const int r = nux_tss_read_setup(f, s);
    const std::string e = testing::internal::GetCapturedStderr();
    if (err)
        *err = e;
    std::fclose(f);
    return r;
}

// A null array gives an empty vector whatever n says, so a setup without forced values compares
// equal to another one without them.
std::vector<double> tsssetup_isos(const double *a, int n) { return a ? std::vector<double>(a, a + n) : std::vector<double>(); }

// Every stored field, the forced values by content.
void tsssetup_expect_same(const NUX_TSS_SETUP *a, const NUX_TSS_SETUP *b)
{
// The field name is used twice: to compare the members and, as a string, to name the field that
// differs. Equality is exact, with no tolerance for doubles, and pointer fields such as
// trans_ws_to_screen and pInst are compared by address. A new field in the setup has to be added
// to the list by hand to be covered.
#define TSS_SAME(f) EXPECT_EQ(a->f, b->f) << #f
    TSS_SAME(output_type); TSS_SAME(imesh_type); TSS_SAME(num_equi_tri); TSS_SAME(len_equi_edge);
    TSS_SAME(utype); TSS_SAME(unum); TSS_SAME(udist); TSS_SAME(vtype); TSS_SAME(vnum); TSS_SAME(vdist);
    TSS_SAME(use_ftol); TSS_SAME(ftol); TSS_SAME(use_chord_height_ratio); TSS_SAME(chord_height_ratio);
    TSS_SAME(use_min_edge_length); TSS_SAME(min_edge_length); TSS_SAME(use_max_edge_length);
    TSS_SAME(max_edge_length); TSS_SAME(use_max_num_poly); TSS_SAME(max_num_poly);
    TSS_SAME(use_max_subd_level); TSS_SAME(max_subd_level); TSS_SAME(use_min_screen_size); TSS_SAME(dx);
    TSS_SAME(dy); TSS_SAME(trans_ws_to_screen); TSS_SAME(use_max_uv_size); TSS_SAME(max_u_size);
    TSS_SAME(max_v_size); TSS_SAME(use_min_uv_size); TSS_SAME(min_u_size); TSS_SAME(min_v_size);
    TSS_SAME(use_norm_dev); TSS_SAME(norm_dev_cos); TSS_SAME(use_triangle_edge_swapping);
    TSS_SAME(use_grid_evaluator); TSS_SAME(grid_eval); TSS_SAME(use_fsrf_edge_as_crv); TSS_SAME(ttype);
    TSS_SAME(tnum); TSS_SAME(tdist); TSS_SAME(use_fsrf_edge_ftol); TSS_SAME(fsrf_edge_ftol);
    TSS_SAME(use_trim_edge_smooth); TSS_SAME(trim_edge_smooth); TSS_SAME(use_nurbs_edge_smooth);
    TSS_SAME(nurbs_edge_smooth); TSS_SAME(use_nuxpp); TSS_SAME(num_forced_u_isos);
    TSS_SAME(num_forced_v_isos); TSS_SAME(screen_check); TSS_SAME(vertexCallBack); TSS_SAME(pInst);
#undef TSS_SAME
    EXPECT_EQ(tsssetup_isos(a->u_isos, a->num_forced_u_isos), tsssetup_isos(b->u_isos, b->num_forced_u_isos));
    EXPECT_EQ(tsssetup_isos(a->v_isos, a->num_forced_v_isos), tsssetup_isos(b->v_isos, b->num_forced_v_isos));
}

// The destructor hands over the address of s, and each holder owns one setup. Do not copy a
// holder: both copies would return the same setup.
struct TssSetupHeld {
    NUX_TSS_SETUP *s = nux_tss_fetch_setup();
    ~TssSetupHeld() { nux_tss_return_setup(&s); }
    NUX_TSS_SETUP *operator->() const { return s; }
};

// Serves only as an address that matches none of the four evaluators with a file code.
int tsssetup_own_grid(int, const double *, int, const double *, void *, double ***) { return -1; }

} // namespace

class NuxTssSetup : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxTssSetup, FreshSetupWritesOnlyItsLayoutAndReadsBackTheSame)
{
    TssSetupHeld a, b;
    const std::string text = tsssetup_text(a.s);
    // Keeps the settings part; the raw dump starts at the first "---" and holds pointers.
    const std::string head = text.substr(0, text.find("---"));
    EXPECT_EQ(head, "output_type:                   0\n"
                    "imesh_type:                    1\n"
                    "utype:                         2\n"
                    "unum:                          5\n"
                    "udist:                         0\n"
                    "vtype:                         2\n"
                    "vnum:                          5\n"
                    "vdist:                         0\n");
    // The target gets values that differ from a fresh setup, and the text has no ftol line. The
    // comparison below therefore holds only if the reader starts from defaults and does not keep
    // the 3.0 for a setting the file leaves out.
    nux_tss_setup_subd_crit_ftol(b.s, 3.0);
    nux_tss_setup_output_type(b.s, 1);
    ASSERT_EQ(tsssetup_read_text(text, b.s), 0);
    tsssetup_expect_same(a.s, b.s);
    // The raw dump prints pointers with a single prefix.
    EXPECT_EQ(text.find("0x0x"), std::string::npos);
    // A fresh setup has no screen transform, and the null pointer must print as 0x0 on every
    // platform's printf.
    EXPECT_NE(text.find("trans_ws_to_screen:            0x0\n"), std::string::npos);
    EXPECT_EQ(nux_tss_write_setup(nullptr, a.s), -1);
    FILE *f = std::tmpfile();
    EXPECT_EQ(nux_tss_write_setup(f, nullptr), -1);
    std::fclose(f);
}

TEST_F(NuxTssSetup, EverySettingAndTinyValueSurvivesTheFile)
{
    TssSetupHeld a, b;
    nux_tss_setup_output_type(a.s, 1);
    nux_tss_setup_ini_mesh_isoparam(a.s, 3, 4, 0, 0, 0, 2.5e-12);
    // The values are out of order on purpose, and 0.1 + 0.2 is 0.30000000000000004, which needs 17
    // significant digits to come back as the same double. Writing fewer digits, or a fixed number
    // of decimals, would lose it or turn 3e-11 into zero.
    const double u[] = {0.75, 3e-11, 0.1 + 0.2};
    const double v[] = {1e-300};
    nux_tss_setup_forced_u_isos(a.s, 3, u);
    nux_tss_setup_forced_v_isos(a.s, 1, v);
    nux_tss_setup_subd_crit_ftol(a.s, 4e-11);
    nux_tss_setup_subd_crit_chord_height_ratio(a.s, 0.1);
    nux_tss_setup_subd_crit_min_edge_length(a.s, 1e-7 / 3);
    nux_tss_setup_subd_crit_max_edge_length(a.s, 0.5); // stored 0.25, written 0.5
    nux_tss_setup_subd_crit_max_num_poly(a.s, 77);
    nux_tss_setup_subd_crit_max_subd_level(a.s, 9);
    nux_tss_setup_subd_crit_max_uv_size(a.s, 0.3, 7e-13);
    nux_tss_setup_subd_crit_min_uv_size(a.s, 1e-12, 2.0 / 3);
    nux_tss_setup_triangle_edge_swapping(a.s);
    nux_tss_setup_subd_crit_grid_eval_fdiff(a.s);
    nux_tss_setup_subd_crit_fsrf_edge_as_crv(a.s, 3, 6, 0.125, 1, 1e-5 / 7, 0, 0);
    // Weights 0 and 1 are stored as 0.5 and 0.01, so both ends of the mapping have to survive the
    // trip through the file.
    nux_tss_setup_subd_crit_trim_edge_smooth(a.s, 0.0);
    nux_tss_setup_subd_crit_nurbs_edge_smooth(a.s, 1.0);
    nux_tss_setup_subd_crit_use_nuxpp(a.s, 3);
    const std::string text = tsssetup_text(a.s);
    ASSERT_EQ(tsssetup_read_text(text, b.s), 0) << text;
    tsssetup_expect_same(a.s, b.s);
    // Forced values are sorted on their first merge only; the first call
    // keeps their order.
    EXPECT_EQ(b->u_isos[1], 3e-11);
}

TEST_F(NuxTssSetup, SmoothingWeightsAreClampedAndMapped)
{
    // The weight is first clamped to 0..1, then stored as 0.5 - 0.49 w: 0.5 gives 0.5 - 0.245 =
    // 0.255, while 2 counts as 1 and gives 0.01. A larger weight thus means a smaller stored
    // number.
    struct {
        double w, stored;
    } const cases[] = {{2, 0.01}, {1, 0.01}, {-1, 0.5}, {0, 0.5}, {0.5, 0.255}};
    for (const auto &c : cases) {
        TssSetupHeld s;
        nux_tss_setup_subd_crit_trim_edge_smooth(s.s, c.w);
        nux_tss_setup_subd_crit_nurbs_edge_smooth(s.s, c.w);
        EXPECT_DOUBLE_EQ(s->trim_edge_smooth, c.stored) << c.w;
        EXPECT_DOUBLE_EQ(s->nurbs_edge_smooth, c.stored) << c.w;
        EXPECT_EQ(s->use_trim_edge_smooth, 1);
        EXPECT_EQ(s->use_nurbs_edge_smooth, 1);
    }
}

TEST_F(NuxTssSetup, SettersFlagsAndZeroing)
{
    TssSetupHeld s;
    // Type 0 takes the spacing and type 1 the count. In u the 99 is ignored and 0.25 stored; in v
    // the 7 is stored and the spacing 99.0 ignored.
    nux_tss_setup_ini_mesh_isoparam(s.s, 0, 99, 0.25, 1, 7, 99.0);
    EXPECT_EQ(s->unum, 5); // left as it was for a spacing type
    EXPECT_EQ(s->udist, 0.25);
    EXPECT_EQ(s->vnum, 7);
    EXPECT_EQ(s->vdist, 0.0);
    // The angle is stored as its cosine, so pi/3 becomes 0.5 up to rounding.
    nux_tss_setup_subd_crit_norm_dev(s.s, M_PI / 3);
    EXPECT_NEAR(s->norm_dev_cos, 0.5, 1e-15);
    int screen = 0;
    nux_tss_setup_subd_crit_min_screen_size(s.s, 1, 2, &screen);
    nux_tss_setup_subd_crit_ftol(s.s, 0.5);
    nux_tss_setup_subd_crit_grid_eval_iso(s.s);
    s->screen_check = &screen;
    s->vertexCallBack = &screen;
    // Zeroing is partial: the flatness and screen size flags and the two callback pointers are
    // cleared, but the normal deviation flag and the chosen grid evaluator stay.
    nux_tss_setup_zero_flags(s.s);
    EXPECT_EQ(s->use_ftol, 0);
    EXPECT_EQ(s->use_min_screen_size, 0);
    EXPECT_EQ(s->screen_check, nullptr);
    EXPECT_EQ(s->vertexCallBack, nullptr);
    EXPECT_EQ(s->use_norm_dev, 1); // kept
    EXPECT_EQ(s->grid_eval, &nux_tss_grid_eval_bs_srf);
    // The zeros in front of 9.0 and 0.3 are flags that switch those values off, so neither the
    // edge tolerance nor trim smoothing changes.
    nux_tss_setup_subd_crit_fsrf_edge_as_crv(s.s, 1, 2, 0, 0, 9.0, 0, 0.3);
    EXPECT_EQ(s->fsrf_edge_ftol, 0.0); // tolerance not in force: left
    EXPECT_EQ(s->use_trim_edge_smooth, 0);
}

TEST_F(NuxTssSetup, ForcedIsoparametersMergeDropNearValuesAndSort)
{
    TssSetupHeld s;
    const double first[] = {0.5, 0.2};
    // The first value lies 5e-11 from the stored 0.2 and is dropped as a duplicate. The other
    // three join the two already there, which makes five after sorting.
    const double more[] = {0.2 + 5e-11, 0.7, 0.1, 0.7};
    nux_tss_setup_forced_u_isos(s.s, 2, first);
    EXPECT_EQ(tsssetup_isos(s->u_isos, s->num_forced_u_isos), (std::vector<double>{0.5, 0.2}));
    nux_tss_setup_forced_u_isos(s.s, 4, more);
    // New values are not compared with each other: the second 0.7 stays.
    EXPECT_EQ(tsssetup_isos(s->u_isos, s->num_forced_u_isos), (std::vector<double>{0.1, 0.2, 0.5, 0.7, 0.7}));
    nux_tss_setup_forced_v_isos(s.s, 0, first);
    EXPECT_EQ(s->num_forced_v_isos, 0);
    TssSetupHeld eq;
    // With an equilateral initial mesh, forced isoparameters are ignored and no array is
    // allocated.
    nux_tss_setup_ini_mesh_equil(eq.s, 10, 0.5);
    nux_tss_setup_forced_u_isos(eq.s, 2, first);
    EXPECT_EQ(eq->num_forced_u_isos, 0);
    EXPECT_EQ(eq->u_isos, nullptr);
}

TEST_F(NuxTssSetup, ScreenSizeAndCallersGridEvaluatorAreNotReadBack)
{
    TssSetupHeld a, b;
    // The writer accepts this setup, but the reader refuses the whole file, since it cannot
    // rebuild the transform.
    nux_tss_setup_subd_crit_min_screen_size(a.s, 0.5, 0.25, nullptr);
    std::string err;
    EXPECT_EQ(tsssetup_read_text(tsssetup_text(a.s), b.s, &err), -1);
    EXPECT_NE(err.find("nux_tss_read_setup: Error--reading world-to-screen transform not yet implemented.\n"),
              std::string::npos);

    TssSetupHeld c, d;
    nux_tss_setup_subd_crit_grid_eval(c.s, tsssetup_own_grid);
    const std::string text = tsssetup_text(c.s);
    EXPECT_NE(text.find("Error--unknown grid evaluator.\ngrid_eval:                     999\n"), std::string::npos);
    // The target starts with an evaluator of its own, so the null pointer below shows that code
    // 999 cleared it. That code is accepted as "no evaluator", unlike 5, which is refused as out
    // of range.
    nux_tss_setup_subd_crit_grid_eval_iso_v(d.s);
    ASSERT_EQ(tsssetup_read_text(text, d.s), 0);
    EXPECT_EQ(d->use_grid_evaluator, 0);
    EXPECT_EQ(d->grid_eval, nullptr);

    const struct {
        int code;
        nux_tss_grid_eval_fn fn;
    } known[] = {{1, nux_tss_grid_eval_bs_srf}, {2, nux_tss_grid_eval_bs_srf_u},
                 {3, nux_tss_grid_eval_bs_srf_v}, {4, nux_tss_grid_eval_fdiff}};
    for (const auto &k : known) {
        TssSetupHeld e;
        // A single line is a complete file, and naming an evaluator also switches its flag on.
        ASSERT_EQ(tsssetup_read_text("grid_eval: " + std::to_string(k.code) + "\n", e.s), 0);
        EXPECT_EQ(e->grid_eval, k.fn);
        EXPECT_EQ(e->use_grid_evaluator, 1);
    }
}

TEST_F(NuxTssSetup, ReaderTakesBlankLinesCarriageReturnsAndTrimSmoothingForBothEdges)
{
    TssSetupHeld s;
    // The forced values run over two lines until three are read, and the rest of the last line is
    // skipped, so max_subd_level is still found. Their order in the file is kept. The "---" line
    // ends the reading.
    const std::string text = "\r\n   \t\r\n"
                             "ftol: 0.25\r\n"
                             "no colon here\n"
                             "ttype: 2\n"
                             "trim_edge_smooth: 1\n"
                             "num_forced_v_isos: 3\n 0.5 0.25\n 0.75 trailing words\n"
                             "max_subd_level:7\n"
                             "--- raw dump follows\n"
                             "garbage that is never read\n";
    std::string err;
    ASSERT_EQ(tsssetup_read_text(text, s.s, &err), 0);
    // A line without a colon only brings a warning; reading goes on and still returns 0.
    EXPECT_NE(err.find("Warning--skipping line without a colon:\nno colon here\n"), std::string::npos);
    EXPECT_EQ(s->ftol, 0.25);
    EXPECT_EQ(s->use_ftol, 1);
    // No line sets this flag; giving ttype is enough to switch it on.
    EXPECT_EQ(s->use_fsrf_edge_as_crv, 1);
    EXPECT_EQ(s->ttype, 2);
    EXPECT_EQ(s->use_nurbs_edge_smooth, 1);
    EXPECT_DOUBLE_EQ(s->nurbs_edge_smooth, 0.01);
    EXPECT_EQ(tsssetup_isos(s->v_isos, s->num_forced_v_isos), (std::vector<double>{0.5, 0.25, 0.75}));
    EXPECT_EQ(s->max_subd_level, 7);
}

TEST_F(NuxTssSetup, ReaderRefusesBadLinesAndLeavesTheSetupAlone)
{
    // Some cases need a second look. 4294967301 is 2^32 + 5 and would wrap to a plausible 5 in a
    // 32-bit int. Leading blanks count as part of the setting name. Forced values are numbered
    // from 0, so three announced and two given fails at 2. The last case has a valid ftol before
    // the bad line, and that ftol must not stick either.
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"   ftol: 0.1\n", "unrecognized setting name `   ftol'"},
        {"colour: red\n", "unrecognized setting name `colour'"},
        {"unum: many\n", "could not convert ` many\n' to integer"},
        {"unum: 4294967301\n", "to integer"},
        {"unum: -2\n", "out of range"},
        {"utype: 4\n", "out of range"},
        {"vtype: -1\n", "out of range"},
        {"imesh_type: 2\n", "out of range"},
        {"grid_eval: 5\n", "out of range"},
        {"ttype: 9\n", "out of range"},
        {"ftol: -0.1\n", "out of range"},
        {"ftol: nan\n", "to double"},
        {"udist: inf\n", "to double"},
        {"max_edge_length: 1e400\n", "to double"},
        {"max_edge_length: 2e306\n", "out of range"}, // its square would not be finite
        {"min_uv_size: 0.1\n", "to two doubles"},
        {"max_uv_size: 0.1 -2\n", "out of range"},
        {"num_forced_u_isos: -3\n", "out of range"},
        {"num_forced_u_isos: 3\n 0.1 0.2\n", "could not read forced iso 2"},
        {"num_forced_u_isos: 2\n 0.1 nan\n", "could not read forced iso 1"},
        {"num_forced_u_isos: 2147483647\n 0.5\n", "could not read forced iso 1"},
        {"ftol: 0.5\nmin_screen_size: 1 2\n", "world-to-screen"},
    };
    for (const auto &c : cases) {
        TssSetupHeld s, before;
        const double f[] = {0.5};
        // Both setups hold one forced value, so a reader that drops or replaces the list before
        // failing is noticed, not just one that changes plain fields.
        nux_tss_setup_forced_u_isos(s.s, 1, f);
        nux_tss_setup_forced_u_isos(before.s, 1, f);
        std::string err;
        EXPECT_EQ(tsssetup_read_text(c.text, s.s, &err), -1) << c.text;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.text << " gave: " << err;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // error is the first thing printed.
        EXPECT_EQ(err.rfind("nux_tss_read_setup: Error--", 0), 0u) << err;
        tsssetup_expect_same(before.s, s.s);
    }
    TssSetupHeld s;
    EXPECT_EQ(nux_tss_read_setup(nullptr, s.s), -1);
}

TEST_F(NuxTssSetup, FileUsesTheCLocaleWhateverTheProcessUses)
{
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    // The string returned by setlocale may be overwritten by the next call, so it is copied before
    // the locale changes.
    const std::string saved = old ? old : "C";
    // A failed setlocale leaves the locale as it was, so the skip needs no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale";
    TssSetupHeld a, b;
    nux_tss_setup_subd_crit_ftol(a.s, 0.125);
    const std::string text = tsssetup_text(a.s);
    const int r = tsssetup_read_text(text, b.s);
    // Writing and reading both ran under the German decimal comma. The old locale comes back
    // before the first check, because a failing ASSERT leaves the function and would pass the
    // comma on to later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_NE(text.find("ftol:                          0.125\n"), std::string::npos);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(b->ftol, 0.125);
}

TEST_F(NuxTssSetup, RelativeToleranceFollowsTheObjectsSize)
{
    // No object box: nothing changes.
    TssSetupHeld s;
    nux_tss_setup_subd_crit_rtol(s.s, nullptr, 0.01);
    EXPECT_EQ(s->use_ftol, 0);
    EXPECT_EQ(s->ftol, 0.001);
    // A unit square: diagonal sqrt 2 beyond the control rows' length 1.
    nuxtest::HeldSrf sq(nuxtest::grid_surface(2, 2, 1, 1, 3, {0, 0, 1, 1}, {0, 0, 1, 1}, 0, [](int i, int j, double *P) {
        P[0] = 0.5 * i, P[1] = 0.5 * j, P[2] = 0;
    }));
    // The diagonal is longer than the rows, so nothing is damped and the tolerance is 0.01 times
    // the diagonal.
    nux_tss_setup_subd_crit_rtol(s.s, sq.s, 0.01);
    EXPECT_EQ(s->use_ftol, 1);
    EXPECT_NEAR(s->ftol, 0.01 * std::sqrt(2.0), 1e-15);
    // A zigzag net whose rows are longer than the box's diagonal: damped.
    nuxtest::HeldSrf zig(nuxtest::grid_surface(2, 2, 1, 1, 3, {0, 0, 1, 1}, {0, 0, 1, 1}, 0, [](int i, int j, double *P) {
        P[0] = 0.5 * i, P[1] = 0.5 * j, P[2] = i == 1 ? 2.0 : 0.0;
    }));
    // Damping multiplies by diagonal over row length: 0.01 * sqrt 6 * sqrt 6 / (2 sqrt 4.25),
    // about 0.01455 where the undamped value would be 0.02449.
    nux_tss_setup_subd_crit_rtol(s.s, zig.s, 0.01);
    // Box of the net: diagonal sqrt 6; rows 2 sqrt 4.25 long.
    EXPECT_NEAR(s->ftol, 0.01 * 6.0 / (2.0 * std::sqrt(4.25)), 1e-15);
    // 1e-9 times sqrt 2 falls below the distance tolerance, which acts as the lower limit.
    nux_tss_setup_subd_crit_rtol(s.s, sq.s, 1e-9);
    EXPECT_EQ(s->ftol, NUX_tol_dist);
}
