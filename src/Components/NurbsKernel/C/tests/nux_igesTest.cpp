// The IGES reader: the Terminate line and its bounds, assembly of the
// result (independent, grouped, blanked and subordinate entities), the
// parameter tokens and records, the entity converters, trimmed surfaces
// and B-rep faces, and files that lie about their own contents.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/integrals/nux_region.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_igesTestUtil.h"

using nuxigestest::Ent;
using nuxigestest::iges_file;
using nuxigestest::members;
using nuxigestest::Read;
using nuxigestest::read_text;

namespace {

struct IgesReadTest : ::testing::Test {
    void SetUp() override { nux_init(); }
};

const double *igestest_point(void *obj)
{
    if (!obj || *static_cast<int *>(obj) != NUX_POINT_ID)
        return nullptr;
    const NUX_POINT *p = static_cast<const NUX_POINT *>(obj);
    return p->dim == 3 ? p->array : nullptr;
}

// Point at the domain fraction s of a curve-like object.
bool igestest_at(void *obj, double s, double *P)
{
    double d[2];
    if (nux_domain(obj, d) != 0)
        return false;
    return nux_eval1_0(d[0] + s * (d[1] - d[0]), obj, P) >= 0;
}

int igestest_bnd_count(NUX_FACE *f)
{
    int n = 0;
    NUX_BOUNDARY *b = f->ob;
    do {
        ++n;
        b = b ? b->next : nullptr;
    } while (b && b != f->ob && n < 100);
    return f->ob ? n : 0;
}

// ---- Terminate line and its bounds ----

TEST_F(IgesReadTest, TerminateLineFaults)
{
    const std::string good = iges_file({{116, "116,1.,2.,3.,0;"}});
    // The Terminate line is the last 81 bytes.
    const size_t tpos = good.size() - 81;
    struct Case {
        const char *what;
        std::string text;
    } cases[] = {
        {"no S in the last 250 bytes", good.substr(0, tpos) + std::string(300, ' ') + "\n"},
        {"no P count", good.substr(0, tpos + 24) + std::string(48, ' ') + "T      1\n"},
        {"no G count", good.substr(0, tpos + 8) + "X" + good.substr(tpos + 9)},
        {"a count larger than the file", good.substr(0, tpos + 1) + "9999999" + good.substr(tpos + 8)},
        {"a negative count", good.substr(0, tpos + 17) + "-000004" + good.substr(tpos + 24)},
        {"empty", ""},
    };
    for (const Case &c : cases) {
        Read r;
        read_text(c.text, r, 0);
        EXPECT_EQ(r.code, -2) << c.what;
        EXPECT_EQ(r.obj, nullptr) << c.what;
        // The stream is left where it was.
        EXPECT_EQ(r.pos_after, 0) << c.what;
    }
    Read ok;
    read_text(good, ok);
    EXPECT_EQ(ok.code, 1);
    void *nul = nullptr;
    EXPECT_EQ(Nux_read_iges(nullptr, &nul), -1);
    std::string copy = good;
    FILE *f = fmemopen(copy.data(), copy.size(), "r");
    EXPECT_EQ(Nux_read_iges(f, nullptr), -1);
    std::fclose(f);
}

TEST_F(IgesReadTest, ShortFileIsSearchedFromItsStart)
{
    // One null entry and the Terminate line: 195 bytes, no Start, Global
    // or Parameter lines.
    const std::string d1 = nuxigestest::iges_line(nuxigestest::iges_num(0, 8) + nuxigestest::iges_num(1, 8) +
                                                      std::string(48, ' ') + "00000000",
                                                  'D', 1, "\n");
    const std::string d2 = nuxigestest::iges_line(nuxigestest::iges_num(0, 8), 'D', 2, "\n");
    for (bool with_p : {true, false}) {
        const std::string text = d1 + d2 + (with_p ? "S0000000G0000000D0000002P0000000\n" : "S0000000G0000000D0000002\n");
        ASSERT_LT(text.size(), 250u);
        Read r;
        read_text(text, r);
        EXPECT_EQ(r.code, with_p ? 0 : -2);
        EXPECT_EQ(r.obj, nullptr);
    }
}

// ---- Assembly of the result ----

TEST_F(IgesReadTest, ResultCountsAndGrouping)
{
    {
        Read r;
        read_text(iges_file({{0, "0;"}, {0, "0;"}}), r);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.obj, nullptr);
    }
    {
        Read r;
        read_text(iges_file({{116, "116,1.,2.,3.,0;"}}), r);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.id(), NUX_POINT_ID);
    }
    {
        Read r;
        read_text(iges_file({{116, "116,1.,2.,3.,0;"}, {110, "110,0.,0.,0.,1.,0.,0.;"}}), r);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.id(), NUX_LIST_ID);
    }
    // Members of a group or a subfigure with use flag 0 come one by one;
    // the members themselves are subordinate and not in the result.
    for (const char *group : {"402,2,1,3;", "308,0,4HNAME,2,1,3;"}) {
        Ent a{116, "116,1.,0.,0.,0;"}, b{116, "116,2.,0.,0.,0;"};
        a.sub = b.sub = 1;
        Ent g{std::atoi(group), group};
        if (g.type == 402)
            g.form = 7;
        Read r;
        read_text(iges_file({a, b, g}), r);
        ASSERT_EQ(r.code, 2) << group;
        const std::vector<void *> m = members(r);
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(igestest_point(m[0])[0], 1.0);
        EXPECT_EQ(igestest_point(m[1])[0], 2.0);
    }
}

TEST_F(IgesReadTest, HiddenEntitiesAreNeverInTheResult)
{
    struct Case {
        int blank, sub, use;
    } cases[] = {{1, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 4}, {0, 0, 6}};
    for (const Case &c : cases) {
        Ent hidden{116, "116,9.,9.,9.,0;"};
        hidden.blank = c.blank;
        hidden.sub = c.sub;
        hidden.use = c.use;
        Read r;
        read_text(iges_file({hidden, {116, "116,1.,0.,0.,0;"}}), r);
        ASSERT_EQ(r.code, 1) << c.blank << c.sub << c.use;
        EXPECT_EQ(igestest_point(r.obj)[0], 1.0);
    }
    // A subordinate line used by an independent composite curve.
    Ent line{110, "110,0.,0.,0.,2.,0.,0.;"};
    line.sub = 1;
    Read r;
    read_text(iges_file({line, {102, "102,1,1;"}}), r);
    ASSERT_EQ(r.code, 1);
    EXPECT_EQ(r.id(), NUX_CURVE_ID);
    double P[3];
    ASSERT_TRUE(igestest_at(r.obj, 1.0, P));
    EXPECT_NEAR(P[0], 2.0, 1e-12);
}

// ---- Tokens and records ----

TEST_F(IgesReadTest, NumberRunsPastColumn64)
{
    // 116 record whose x value is cut by the line end after column 64.
    std::string p = "116,";
    p += std::string(56, ' ');
    p += "1234.5678,2.,3.,0;";
    Ent e{116, p};
    Read r;
    read_text(iges_file({e, {116, "116,7.,0.,0.,0;"}}), r);
    ASSERT_EQ(r.code, 2);
    const std::vector<void *> m = members(r);
    EXPECT_DOUBLE_EQ(igestest_point(m[0])[0], 1234.5678);
    EXPECT_DOUBLE_EQ(igestest_point(m[0])[1], 2.0);
    EXPECT_DOUBLE_EQ(igestest_point(m[1])[0], 7.0);
}

TEST_F(IgesReadTest, ShortRecordsReadZerosAndKeepTheNextRecord)
{
    // A point with one value, a record without its terminator and a
    // record of two lines that says it has one.
    Ent noterm{116, "116,3.,4."};
    Read r;
    read_text(iges_file({{116, "116,1.;"}, noterm, {116, "116,5.,6.,7.,0;"}}), r);
    ASSERT_EQ(r.code, 3);
    const std::vector<void *> m = members(r);
    EXPECT_EQ(igestest_point(m[0])[0], 1.0);
    EXPECT_EQ(igestest_point(m[0])[1], 0.0);
    EXPECT_EQ(igestest_point(m[0])[2], 0.0);
    EXPECT_EQ(igestest_point(m[1])[1], 4.0);
    EXPECT_EQ(igestest_point(m[1])[2], 0.0);
    EXPECT_EQ(igestest_point(m[2])[2], 7.0);
}

TEST_F(IgesReadTest, RealsAndIntegersInEveryNotation)
{
    struct Case {
        const char *text;
        double x;
    } cases[] = {
        {"1.5D2", 150.0},  {"1.5E-1", 0.15}, {"+2.", 2.0},         {"-.25", -0.25},
        {"  3 . 5 ", 3.5}, {"", 0.0},       {"7D+00", 7.0},        {"1e400", 0.0},
    };
    for (const Case &c : cases) {
        Read r;
        read_text(iges_file({{116, std::string("116,") + c.text + ",0.,0.,0;"}}), r);
        ASSERT_EQ(r.code, 1) << c.text;
        EXPECT_DOUBLE_EQ(igestest_point(r.obj)[0], c.x) << c.text;
    }
    // A token far longer than the buffers is cut, not overrun.
    Read r;
    read_text(iges_file({{116, "116," + std::string(300, '1') + ",2.,3.,0;"}}), r);
    ASSERT_EQ(r.code, 1);
    EXPECT_TRUE(std::isfinite(igestest_point(r.obj)[0]));
    EXPECT_EQ(igestest_point(r.obj)[1], 2.0);
}

TEST_F(IgesReadTest, RealsIgnoreACommaDecimalLocale)
{
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no de_DE locale on this machine";
    Read r;
    read_text(iges_file({{116, "116,1.25,-2.5D1,3.E-1,0;"}}), r);
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(r.code, 1);
    EXPECT_DOUBLE_EQ(igestest_point(r.obj)[0], 1.25);
    EXPECT_DOUBLE_EQ(igestest_point(r.obj)[1], -25.0);
    EXPECT_DOUBLE_EQ(igestest_point(r.obj)[2], 0.3);
}

TEST_F(IgesReadTest, DirectoryPointers)
{
    // DE pointer 2 names the second entry like 3 does; 0 names none.
    for (int ptr : {2, 3}) {
        Ent def{116, "116,5.,0.,0.,0;"};
        def.sub = 1;
        Read r;
        read_text(iges_file({{116, "116,1.,0.,0.,0;"}, def, {408, "408," + std::to_string(ptr) + ",0.,0.,0.,0.;"}}),
                  r);
        ASSERT_EQ(r.code, 2) << ptr;
        EXPECT_EQ(igestest_point(members(r)[1])[0], 5.0) << ptr;
    }
    for (int ptr : {0, -1, 99}) {
        Read r;
        read_text(iges_file({{116, "116,1.,0.,0.,0;"}, {408, "408," + std::to_string(ptr) + ",0.,0.,0.,0.;"}}), r);
        EXPECT_EQ(r.code, 1) << ptr;
    }
}

TEST_F(IgesReadTest, CrLfLinesReadAlike)
{
    Read r;
    read_text(iges_file({{116, "116,1.,2.,3.,0;"}, {110, "110,0.,0.,0.,1.,1.,1.;"}}, true), r);
    ASSERT_EQ(r.code, 2);
    EXPECT_EQ(igestest_point(members(r)[0])[2], 3.0);
}

// ---- Curves, points and matrices ----

TEST_F(IgesReadTest, CircularArcSweepAndFullCircles)
{
    struct Case {
        const char *params;
        double sweep; // radians, 2 pi for a full circle, < 0 for a failure
    } cases[] = {
        {"100,0.,0.,0.,1.,0.,0.,1.;", 0.5 * M_PI},
        {"100,0.,0.,0.,0.,1.,1.,0.;", 1.5 * M_PI},
        {"100,0.,0.,0.,1.,0.,1.,0.;", 2 * M_PI},
        {"100,0.,0.,0.,1.,0.,3.,0.;", 2 * M_PI}, // end in the start direction
        {"100,0.,0.,0.,1.E-7,0.,0.,1.E-7;", -1},
    };
    for (const Case &c : cases) {
        Read r;
        read_text(iges_file({{100, c.params}}), r);
        if (c.sweep < 0) {
            EXPECT_EQ(r.code, 0) << c.params;
            continue;
        }
        ASSERT_EQ(r.code, 1) << c.params;
        // Sample the arc: every point on the unit circle, the accumulated
        // angle counter-clockwise equal to the sweep.
        double total = 0.0, prev = 0.0;
        for (int k = 0; k <= 64; ++k) {
            double P[3];
            ASSERT_TRUE(igestest_at(r.obj, k / 64.0, P));
            EXPECT_NEAR(std::hypot(P[0], P[1]), 1.0, 1e-9);
            const double a = std::atan2(P[1], P[0]);
            if (k > 0) {
                double d = a - prev;
                while (d < -M_PI)
                    d += 2 * M_PI;
                while (d > M_PI)
                    d -= 2 * M_PI;
                EXPECT_GT(d, 0.0);
                total += d;
            }
            prev = a;
        }
        EXPECT_NEAR(total, c.sweep, 1e-9) << c.params;
    }
}

TEST_F(IgesReadTest, CopiousDataForms)
{
    struct Case {
        int form;
        const char *params;
        int code, id, n;
    } cases[] = {
        {3, "106,1,2,0.,0.,0.,1.,1.;", 0, 0, 0},
        {13, "106,1,2,0.,0.,0.,1.,1.;", 0, 0, 0},
        {11, "106,2,3,1.,1.,1.,1.,1.,1.,1.,1.,1.;", 1, NUX_CP_LIST_ID, 1},
        {12, "106,2,3,0.,0.,0.,1.,0.,0.,1.,1.,0.;", 1, NUX_CURVE_ID, 3},
        {1, "106,1,2,5.,0.,0.,1.,1.;", 1, NUX_CP_LIST_ID, 2},
        {1, "106,4,2,5.,0.,0.,1.,1.;", 0, 0, 0},
        {1, "106,1,0,5.;", 0, 0, 0},
    };
    for (const Case &c : cases) {
        Ent e{106, c.params};
        e.form = c.form;
        Read r;
        read_text(iges_file({e}), r);
        ASSERT_EQ(r.code, c.code) << c.form << " " << c.params;
        if (!c.code)
            continue;
        EXPECT_EQ(r.id(), c.id);
        if (c.id == NUX_CP_LIST_ID) {
            EXPECT_EQ(static_cast<NUX_CP_LIST *>(r.obj)->n, c.n);
        }
        if (c.id == NUX_CURVE_ID) {
            double P[3];
            ASSERT_TRUE(igestest_at(r.obj, 1.0, P));
            EXPECT_NEAR(P[0], 1.0, 1e-12);
            EXPECT_NEAR(P[1], 1.0, 1e-12);
        }
    }
}

// A polyline back at its start comes out closed and passes the result check
// (which refuses what fails the structural check).
TEST_F(IgesReadTest, ClosedPolylineIsClosed)
{
    Ent e{106, "106,1,5,0.,0.,0.,1.,0.,1.,1.,0.,1.,0.,0.;"};
    e.form = 12;
    Read r;
    read_text(iges_file({e}), r);
    ASSERT_EQ(r.code, 1);
    ASSERT_EQ(r.id(), NUX_CURVE_ID);
    EXPECT_NE(static_cast<NUX_CURVE *>(r.obj)->form, 0);
    EXPECT_EQ(nux_check(r.obj), 0);
}

// A profile of one spline is copied for the sweep; the copy must not
// outlive it (the leak checker watches this) on either sweep road.
TEST_F(IgesReadTest, RevolutionOfALineProfile)
{
    Ent axis{110, "110,0.,0.,0.,0.,0.,1.;"}, prof{110, "110,1.,0.,0.,1.,0.,1.;"};
    axis.sub = prof.sub = 1;
    const char *const cases[] = {"120,1,3,0.,6.283185307179586;", "120,1,3,0.,1.5707963267948966;"};
    for (const char *c : cases) {
        Read r;
        read_text(iges_file({axis, prof, {120, c}}), r);
        ASSERT_EQ(r.code, 1) << c;
        ASSERT_EQ(r.id(), NUX_SURFACE_ID);
        double mn[3], mx[3];
        ASSERT_EQ(nux_box_get(r.obj, mn, mx), 0);
        EXPECT_NEAR(mx[0], 1.0, 1e-3) << c;
        EXPECT_NEAR(mn[2], 0.0, 1e-9);
        EXPECT_NEAR(mx[2], 1.0, 1e-9);
    }
}

TEST_F(IgesReadTest, PartialRevolutionTurnsPositivelyAboutTheAxisLine)
{
    // A quarter turn of the line x = 1 about +z sweeps from +x towards +y;
    // the same axis line written from top to bottom turns it towards -y.
    Ent prof{110, "110,1.,0.,0.,1.,0.,1.;"};
    prof.sub = 1;
    const struct {
        const char *axis;
        double ysign;
    } cases[] = {{"110,0.,0.,0.,0.,0.,1.;", 1.0}, {"110,0.,0.,1.,0.,0.,0.;", -1.0}};
    for (const auto &c : cases) {
        Ent axis{110, c.axis};
        axis.sub = 1;
        Read r;
        read_text(iges_file({axis, prof, {120, "120,1,3,0.,1.5707963267948966;"}}), r);
        ASSERT_EQ(r.code, 1) << c.axis;
        ASSERT_EQ(r.id(), NUX_SURFACE_ID);
        double mid[3];
        NUX_SURFACE *s = static_cast<NUX_SURFACE *>(r.obj);
        double dom[4];  // umin, vmin, umax, vmax
        ASSERT_EQ(nux_domain(s, dom), 0);
        // The middle of the sweep lies at 45 degrees on the turning side.
        ASSERT_GE(nux_eval2_0(0.5 * (dom[0] + dom[2]), 0.5 * (dom[1] + dom[3]), s, mid), 0);
        EXPECT_NEAR(mid[0], std::sqrt(0.5), 1e-3) << c.axis;
        EXPECT_NEAR(mid[1], c.ysign * std::sqrt(0.5), 1e-3) << c.axis;
    }
}

TEST_F(IgesReadTest, PlaneWithoutBoundIsALargeSquare)
{
    Read r;
    read_text(iges_file({{108, "108,0.,0.,1.,5.,0,0.,0.,0.,0.;"}}), r);
    ASSERT_EQ(r.code, 1);
    ASSERT_EQ(r.id(), NUX_SURFACE_ID);
    double mn[3], mx[3];
    ASSERT_EQ(nux_box_get(r.obj, mn, mx), 0);
    EXPECT_NEAR(mn[2], 5.0, 1e-9);
    EXPECT_NEAR(mx[2], 5.0, 1e-9);
    for (int k = 0; k < 2; ++k) {
        EXPECT_LE(mn[k], -1000.0);
        EXPECT_GE(mx[k], 1000.0);
    }
}

TEST_F(IgesReadTest, PlaneBoundedByACurveIsAFace)
{
    // Unit square at z = 5 as a polyline, bounding the plane z = 5.
    Ent sq{106, "106,1,5,5.,0.,0.,1.,0.,1.,1.,0.,1.,0.,0.;"};
    sq.form = 63;
    sq.sub = 1;
    Read r;
    read_text(iges_file({sq, {108, "108,0.,0.,1.,5.,1,0.,0.,0.,0.;"}}), r);
    ASSERT_EQ(r.code, 1);
    ASSERT_EQ(r.id(), NUX_FACE_ID);
    double mn[2], mx[2];
    ASSERT_EQ(nux_box_get(static_cast<NUX_FACE *>(r.obj)->ob, mn, mx), 0);
    EXPECT_NEAR(mx[0] - mn[0], 1.0, 1e-9);
    EXPECT_NEAR(mx[1] - mn[1], 1.0, 1e-9);
}

TEST_F(IgesReadTest, TransformationMatrices)
{
    const std::string line = "110,0.,0.,0.,1.,0.,0.;";
    const std::string shift = "124,1.,0.,0.,10.,0.,1.,0.,20.,0.,0.,1.,30.;";
    struct Case {
        const char *what;
        std::vector<Ent> ents;
        double x0; // start x of the line after reading
    } cases[] = {
        {"matrix before its user", {{124, shift, 0}, {110, line, 0, 1}}, 10.0},
        {"matrix after its user", {{110, line, 0, 3}, {124, shift, 0}}, 10.0},
        {"form 10 is the identity", {{124, shift, 10}, {110, line, 0, 1}}, 0.0},
        {"identity values", {{124, "124,1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,0.;", 0}, {110, line, 0, 1}}, 0.0},
        {"pointer to a non-matrix", {{116, "116,1.,1.,1.,0;", 0, 0, 0, 1}, {110, line, 0, 1}}, 0.0},
    };
    for (Case &c : cases) {
        Read r;
        read_text(iges_file(c.ents), r);
        ASSERT_EQ(r.code, 1) << c.what;
        double P[3];
        ASSERT_TRUE(igestest_at(r.obj, 0.0, P));
        EXPECT_NEAR(P[0], c.x0, 1e-12) << c.what;
        if (c.x0 != 0.0) {
            EXPECT_NEAR(P[2], 30.0, 1e-12) << c.what;
        }
    }
}

// A matrix or an instance whose numbers take an entity past the largest
// double: the entity is refused and the log says why, rather than read as
// a curve with infinite or undefined coordinates; entities the same matrix
// keeps finite are read.
bool igestest_box_finite(void *obj)
{
    double mn[3], mx[3];
    if (nux_dim(obj) != 3 || nux_box_get(obj, mn, mx) != 0)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(mn[i]) || !std::isfinite(mx[i]))
            return false;
    return true;
}

TEST_F(IgesReadTest, EntitiesTakenPastTheLargestNumberAreRefused)
{
    const std::string huge = "124,1.D308,1.D-330,1.D308,1.D-330,1.D308,1.D-330,1.D308,1.D-330,1.D308,1.D-330,"
                             "1.D308,1.D-330;";
    const std::string line = "110,0.,0.,0.,1.,0.,0.;";
    const std::string cubic = "126,3,3,1,0,1,0,0.,0.,0.,0.,1.,1.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,1.,0.,2.,1.,0.,3.,"
                              "0.,0.,0.,1.,0.,0.,1.;";
    Ent def{116, "116,1.D308,0.,0.,0;"};
    def.sub = 1;
    struct Case {
        const char *what;
        std::vector<Ent> ents;
        int kept; // objects read, each of a finite box
        bool refused;
    } cases[] = {
        {"a line and a cubic under one matrix", {{124, huge}, {110, line, 0, 1}, {126, cubic, 0, 1}}, 1, true},
        {"a line the matrix keeps finite", {{124, huge}, {110, line, 0, 1}}, 1, false},
        // -2e308 + 2e308 is undefined, not infinite
        {"a point whose image is undefined", {{124, huge}, {116, "116,-2.,0.,2.,0;", 0, 1}}, 0, true},
        {"an instance scaled past the largest number", {def, {408, "408,1,0.,0.,0.,10.;"}}, 0, true},
        {"an instance moved past the largest number", {def, {408, "408,1,1.D308,0.,0.,1.;"}}, 0, true},
    };
    for (Case &c : cases) {
        char *text = nullptr;
        size_t len = 0;
        FILE *log = open_memstream(&text, &len);
        ASSERT_NE(log, nullptr);
        nux_iges_set_log(log);
        Read r;
        read_text(iges_file(c.ents), r);
        nux_iges_set_log(nullptr);
        std::fclose(log);
        const std::string said = text ? text : "";
        std::free(text);
        EXPECT_EQ(r.code, c.kept) << c.what;
        for (void *m : members(r))
            EXPECT_TRUE(igestest_box_finite(m)) << c.what;
        EXPECT_EQ(said.find("past the largest number") != std::string::npos, c.refused) << c.what;
    }
}

TEST_F(IgesReadTest, InstanceMovesThenScales)
{
    Ent def{116, "116,1.,2.,3.,0;"};
    def.sub = 1;
    Read r;
    read_text(iges_file({def, {408, "408,1,1.,0.,0.,2.;"}}), r);
    ASSERT_EQ(r.code, 1);
    const double *P = igestest_point(r.obj);
    ASSERT_NE(P, nullptr);
    EXPECT_DOUBLE_EQ(P[0], 4.0);
    EXPECT_DOUBLE_EQ(P[1], 4.0);
    EXPECT_DOUBLE_EQ(P[2], 6.0);
}

TEST_F(IgesReadTest, BSplineCurves)
{
    // Quadratic with three control points: weights all 1 and then not.
    const std::string knots = "0.,0.,0.,1.,1.,1.,";
    const std::string pts = "0.,0.,0.,1.,1.,0.,2.,0.,0.,";
    struct Case {
        std::string weights;
        int rat;
    } cases[] = {{"1.,1.,1.,", 0}, {"1.,0.5,1.,", 1}};
    for (const Case &c : cases) {
        Read r;
        read_text(iges_file({{126, "126,2,2,1,0,1,0," + knots + c.weights + pts + "0.,1.,0.,0.,1.;"}}), r);
        ASSERT_EQ(r.code, 1) << c.weights;
        ASSERT_EQ(r.id(), NUX_CURVE_ID);
        NUX_CURVE *crv = static_cast<NUX_CURVE *>(r.obj);
        EXPECT_EQ(crv->bs0->rat != 0, c.rat != 0);
        double P[3];
        ASSERT_TRUE(igestest_at(crv, 1.0, P));
        EXPECT_NEAR(P[0], 2.0, 1e-12);
    }
    // A parameter range inside the knots trims the curve.
    Read t;
    read_text(iges_file({{126, "126,1,1,1,0,1,0,0.,0.,1.,1.,1.,1.,0.,0.,0.,4.,0.,0.,0.25,0.75,0.,0.,1.;"}}), t);
    ASSERT_EQ(t.code, 1);
    double a[3], b[3];
    ASSERT_TRUE(igestest_at(t.obj, 0.0, a));
    ASSERT_TRUE(igestest_at(t.obj, 1.0, b));
    EXPECT_NEAR(a[0], 1.0, 1e-9);
    EXPECT_NEAR(b[0], 3.0, 1e-9);
    // A full circle flagged closed and periodic, its control data only
    // closed, as writers put it (outer knots beyond the ends): a curve.
    const double h = std::sqrt(3.0);
    char buf[600];
    std::snprintf(buf, sizeof buf,
                  "126,6,2,1,1,0,1,-2.094395102,0.,0.,2.094395102,2.094395102,4.188790205,4.188790205,"
                  "6.283185307,6.283185307,8.37758041,1.,0.5,1.,0.5,1.,0.5,1.,1.,0.,0.,1.,%.12g,0.,-0.5,%.12g,0.,"
                  "-2.,0.,0.,-0.5,%.12g,0.,1.,%.12g,0.,1.,0.,0.,0.,6.283185307,0.,0.,1.;",
                  h, h / 2, -h / 2, -h);
    Read c;
    read_text(iges_file({{126, buf}}), c);
    ASSERT_EQ(c.code, 1);
    for (double t : {0.0, 0.15, 0.4, 0.7, 0.95}) {
        double P[3];
        ASSERT_TRUE(igestest_at(c.obj, t, P));
        EXPECT_NEAR(std::hypot(P[0], P[1]), 1.0, 1e-9) << t;
    }
}

TEST_F(IgesReadTest, BSplineSurfaceEvaluates)
{
    // Bilinear patch z = u v over [0, 1]^2.
    Read r;
    read_text(iges_file({{128, "128,1,1,1,1,0,0,1,0,0,0.,0.,1.,1.,0.,0.,1.,1.,1.,1.,1.,1.,"
                                "0.,0.,0.,1.,0.,0.,0.,1.,0.,1.,1.,1.,0.,1.,0.,1.;"}}),
              r);
    ASSERT_EQ(r.code, 1);
    ASSERT_EQ(r.id(), NUX_SURFACE_ID);
    double S[3];
    ASSERT_GE(nux_eval2_0(0.5, 0.25, r.obj, S), 0);
    EXPECT_NEAR(S[0], 0.5, 1e-12);
    EXPECT_NEAR(S[1], 0.25, 1e-12);
    EXPECT_NEAR(S[2], 0.125, 1e-12);
}

TEST_F(IgesReadTest, PolynomialSplineCurve)
{
    // Two cubic segments of x = t, y = t^2 over [0, 1] and [1, 2].
    const std::string seg0 = "0.,1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,0.,";
    const std::string seg1 = "1.,1.,0.,0.,1.,2.,1.,0.,0.,0.,0.,0.,";
    Read r;
    read_text(iges_file({{112, "112,3,1,3,2,0.,1.,2.," + seg0 + seg1 + std::string(24 * 3, '0').substr(0, 0) + "0.;"}}),
              r);
    ASSERT_EQ(r.code, 1);
    for (double s : {0.0, 0.3, 0.5, 0.9, 1.0}) {
        double P[3];
        ASSERT_TRUE(igestest_at(r.obj, s, P));
        EXPECT_NEAR(P[1], P[0] * P[0], 1e-9) << s;
    }
}

// ---- Counts, degrees and indices the file gets wrong ----

TEST_F(IgesReadTest, ImpossibleCountsFailWithoutAllocating)
{
    const char *records[] = {
        "126,2000000000,3,0,0,0,0,0.;",          "126,-5,3,0,0,0,0;",
        "126,5,99,0,0,0,0;",                       "126,3,0,0,0,0,0;",
        "128,2000000000,2000000000,3,3,0,0,0,0,0;", "128,3,3,3,3,0,0,0,0,0,1.;",
        "102,2000000000,1;",                       "106,1,2000000000,0.;",
        "112,3,1,3,2000000000,0.;",                "114,0,0,2000000000,2000000000;",
        "402,2000000000,1;",                       "308,0,1HN,-4,1;",
        "502,2000000000,0.;",                      "504,2000000000,1;",
        "508,2000000000,0;",                       "510,1,2000000000,1,1;",
        "514,2000000000,1;",                       "141,1,0,0,2000000000,1,1,1;",
        "143,0,1,2000000000,1;",                   "144,1,0,2000000000,0,1;",
        "126,1,1,0,0,0,0,1.,0.,0.,1.,1.,1.,0.,0.,0.,1.,0.,0.,0.,1.;", // decreasing knots
        "126,1,1,0,0,0,0,0.,0.,1.,1.,1.,-1.,0.,0.,0.,1.,0.,0.,0.,1.;", // negative weight
    };
    for (const char *rec : records) {
        Ent e{std::atoi(rec), rec};
        if (e.type == 402)
            e.form = 7;
        Read r;
        read_text(iges_file({e, {116, "116,1.,0.,0.,0;"}}), r);
        EXPECT_EQ(r.code, 1) << rec;
        EXPECT_EQ(r.id(), NUX_POINT_ID) << rec;
    }
}

TEST_F(IgesReadTest, TruncatedFilesKeepWhatWasRead)
{
    const std::string full = iges_file({{116, "116,1.,0.,0.,0;"}, {116, "116,2.,0.,0.,0;"}});
    const std::string tline = full.substr(full.size() - 81);
    // Cut inside the parameter section and inside the directory; the
    // Terminate line stays so the counts still claim everything.
    const size_t p2 = full.find("116,2.");
    const size_t d2 = full.find("     116", full.find("D      2"));
    for (size_t cut : {p2, d2}) {
        Read r;
        read_text(full.substr(0, cut) + tline, r);
        EXPECT_GE(r.code, 0);
        EXPECT_LE(r.code, 1);
    }
}

// ---- Boundaries, trimmed surfaces and B-rep faces ----

// Plane z = 0 over [0, 4]^2 as a bilinear 128 (entry 1).
const char *kIgesPlane = "128,1,1,1,1,0,0,1,0,0,0.,0.,4.,4.,0.,0.,4.,4.,1.,1.,1.,1.,"
                         "0.,0.,0.,4.,0.,0.,0.,4.,0.,4.,4.,0.,0.,4.,0.,4.;";

// Lines of a square [a, b]^2 in z = 0 in the given order (entries 3..9).
std::vector<Ent> igestest_square_lines(double a, double b, bool ccw, int dim3, int use)
{
    const double c[4][2] = {{a, a}, {b, a}, {b, b}, {a, b}};
    std::vector<Ent> out;
    for (int i = 0; i < 4; ++i) {
        const int j = ccw ? i : 3 - i, k = ccw ? (i + 1) % 4 : (6 - i) % 4;
        char buf[160];
        std::snprintf(buf, sizeof buf, "110,%g,%g,0.,%g,%g,0.;", c[j][0], c[j][1], c[k][0], c[k][1]);
        Ent e{110, buf};
        e.sub = 1;
        e.use = use;
        (void)dim3;
        out.push_back(e);
    }
    return out;
}

struct IgesTrimCase {
    const char *what;
    bool model, param, ccw;
};

TEST_F(IgesReadTest, TrimmedSurfaceFromEitherLoop)
{
    const IgesTrimCase cases[] = {
        {"model-space loop only", true, false, true},
        {"parameter-space loop only", false, true, true},
        {"both loops", true, true, true},
        {"clockwise model loop", true, false, false},
    };
    for (const IgesTrimCase &c : cases) {
        std::vector<Ent> ents;
        Ent srf{128, kIgesPlane};
        srf.sub = 1;
        ents.push_back(srf);                                                  // DE 1
        std::vector<Ent> l3 = igestest_square_lines(1.0, 3.0, c.ccw, 1, 0);   // DE 3..9
        std::vector<Ent> l2 = igestest_square_lines(1.0, 3.0, c.ccw, 0, 5);   // DE 11..17
        ents.insert(ents.end(), l3.begin(), l3.end());
        ents.insert(ents.end(), l2.begin(), l2.end());
        ents.push_back({102, "102,4,3,5,7,9;", 0, 0, 0, 1});                  // DE 19
        ents.push_back({102, "102,4,11,13,15,17;", 0, 0, 0, 1, 5});            // DE 21
        std::string p142 = "142,0,1,";
        p142 += c.param ? "21," : "0,";
        p142 += c.model ? "19,1;" : "0,1;";
        ents.push_back({142, p142, 0, 0, 0, 1});                              // DE 23
        ents.push_back({144, "144,1,1,0,23;"});                               // DE 25
        Read r;
        read_text(iges_file(ents), r);
        ASSERT_EQ(r.code, 1) << c.what;
        ASSERT_EQ(r.id(), NUX_FACE_ID) << c.what;
        NUX_FACE *face = static_cast<NUX_FACE *>(r.obj);
        ASSERT_NE(face->ob, nullptr);
        EXPECT_EQ(nux_get_bnd_dir(face->ob), 1) << c.what;
        double mn[2], mx[2];
        ASSERT_EQ(nux_box_get(face->ob, mn, mx), 0);
        EXPECT_NEAR(mn[0], 1.0, 0.01) << c.what;
        EXPECT_NEAR(mx[1], 3.0, 0.01) << c.what;
        // Every edge has both curves and they agree through the surface.
        NUX_TEDGE *te = face->ob->te0;
        int edges = 0;
        do {
            ASSERT_NE(te->edge, nullptr);
            ASSERT_NE(te->pedge, nullptr);
            double d[2];
            ASSERT_EQ(nux_domain(te->pedge, d), 0);
            for (double s : {0.0, 0.5, 1.0}) {
                const double t = d[0] + s * (d[1] - d[0]);
                double uv[3], S[3], C[3];
                ASSERT_GE(nux_eval1_0(t, te->pedge, uv), 0);
                ASSERT_GE(nux_eval2_0(uv[0], uv[1], face->srf, S), 0);
                ASSERT_GE(nux_eval1_0(te->revedge ? -t : t, te->edge, C), 0);
                EXPECT_NEAR(S[0], C[0], 0.01) << c.what;
                EXPECT_NEAR(S[1], C[1], 0.01) << c.what;
            }
            te = te->next;
            ++edges;
        } while (te && te != face->ob->te0 && edges < 50);
        EXPECT_GE(edges, 1);
    }
}

// The half of the circle about the unit centre Q at angular radius beta on
// the unit sphere from angle a0, as an exact rational B-spline entity of
// two quarters; angle 0 lies toward the axis point A.
std::string igestest_half_circle(const double *Q, const double *A, double beta, double a0)
{
    const double cb = std::cos(beta), sb = std::sin(beta);
    double e1[3], e2[3], C[3];
    const double qa = Q[0] * A[0] + Q[1] * A[1] + Q[2] * A[2];
    double n = 0.0;
    for (int k = 0; k < 3; ++k) {
        C[k] = cb * Q[k];
        e1[k] = A[k] - qa * Q[k];
        n += e1[k] * e1[k];
    }
    for (double &x : e1)
        x /= std::sqrt(n);
    e2[0] = Q[1] * e1[2] - Q[2] * e1[1];
    e2[1] = Q[2] * e1[0] - Q[0] * e1[2];
    e2[2] = Q[0] * e1[1] - Q[1] * e1[0];
    double P[5][3];
    for (int i = 0; i < 3; ++i) {
        const double a = a0 + i * M_PI / 2;
        for (int k = 0; k < 3; ++k)
            P[2 * i][k] = C[k] + sb * (std::cos(a) * e1[k] + std::sin(a) * e2[k]);
    }
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k)
            P[2 * i + 1][k] = P[2 * i][k] + P[2 * i + 2][k] - C[k];
    std::string out = "126,4,2,1,0,0,0,0.,0.,0.,0.5,0.5,1.,1.,1.,1.,0.7071067811865476,1.,0.7071067811865476,1.,";
    char buf[96];
    for (const auto &p : P) {
        std::snprintf(buf, sizeof buf, "%.17g,%.17g,%.17g,", p[0], p[1], p[2]);
        out += buf;
    }
    std::snprintf(buf, sizeof buf, "0.,1.,%.17g,%.17g,%.17g;", Q[0], Q[1], Q[2]);
    return out + buf;
}

// A sphere made as a half circle turned about its diameter, trimmed by a
// loop given only in 3D: a circle passing the pole at delta. The p-curve
// pulled back for it at the object tolerance (0.001) strayed from the
// circle by 0.0105 (delta 1e-4), past even the 0.01 its edge is filed
// with; it keeps within the object tolerance of the circle (closed form)
// inside the domain, and the face has the area of the cap.
TEST_F(IgesReadTest, ModelLoopPassingASpheresPoleKeepsItsPCurves)
{
    const double beta = 0.6, A[3] = {0, 1, 0};
    double tol = 0.001;
    Nux_get_object_tolerance(&tol);
    for (double delta : {1e-4, 0.004}) {
        SCOPED_TRACE(testing::Message() << "delta " << delta);
        // centred away from the seam (the profile's plane, x > 0)
        const double Q[3] = {-std::sin(beta + delta), std::cos(beta + delta), 0.0};
        Ent axis{110, "110,0.,-1.,0.,0.,1.,0.;"}, prof{100, "100,0.,0.,0.,0.,-1.,0.,1.;"};
        axis.sub = prof.sub = 1;
        Ent srf{120, "120,1,3,0.,6.283185307179586;"};
        srf.sub = 1;
        std::vector<Ent> ents = {axis, prof, srf}; // DE 1, 3, 5
        for (double a0 : {-M_PI / 2, M_PI / 2}) {  // DE 7, 9
            Ent e{126, igestest_half_circle(Q, A, beta, a0)};
            e.sub = 1;
            ents.push_back(e);
        }
        ents.push_back({102, "102,2,7,9;", 0, 0, 0, 1});      // DE 11
        ents.push_back({142, "142,0,5,0,11,1;", 0, 0, 0, 1}); // DE 13
        ents.push_back({144, "144,5,1,0,13;"});               // DE 15
        Read r;
        read_text(iges_file(ents), r);
        ASSERT_EQ(r.code, 1);
        ASSERT_EQ(r.id(), NUX_FACE_ID);
        NUX_FACE *face = static_cast<NUX_FACE *>(r.obj);
        ASSERT_NE(face->ob, nullptr);
        double sd[4];
        ASSERT_EQ(nux_domain(face->srf, sd), 0);
        NUX_TEDGE *te = face->ob->te0;
        int edges = 0;
        do {
            ASSERT_NE(te->pedge, nullptr);
            double d[2], worst = 0.0;
            ASSERT_EQ(nux_domain(te->pedge, d), 0);
            for (int i = 0; i <= 200; ++i) {
                double uv[3], S[3];
                ASSERT_GE(nux_eval1_0(d[0] + (d[1] - d[0]) * i / 200.0, te->pedge, uv), 0);
                EXPECT_TRUE(uv[0] >= sd[0] - 1e-9 && uv[0] <= sd[2] + 1e-9 && uv[1] >= sd[1] - 1e-9 &&
                            uv[1] <= sd[3] + 1e-9)
                    << "left the domain, edge " << edges << " at " << i;
                ASSERT_GE(nux_eval2_0(uv[0], uv[1], face->srf, S), 0);
                const double c = S[0] * Q[0] + S[1] * Q[1] + S[2] * Q[2];
                const double r = std::sqrt(S[0] * S[0] + S[1] * S[1] + S[2] * S[2]);
                const double a = std::acos(std::fmax(-1.0, std::fmin(1.0, c / r)));
                worst = std::fmax(worst, 2.0 * std::sin(0.5 * std::fabs(a - beta)));
            }
            EXPECT_LE(worst, tol) << "edge " << edges;
            te = te->next;
            ++edges;
        } while (te && te != face->ob->te0 && edges < 50);
        double area = 0.0, e = 0.0;
        nux_mp_area_fac(face, 1e-8, 1e-8, &area, &e);
        const double cap = 2 * M_PI * (1 - std::cos(beta));
        // the fit moves the loop by up to tol along its 3.55 length
        EXPECT_NEAR(area, cap, 4 * tol);
    }
}

// A face trimmed on a surface of revolution: its loop runs in the file's
// parameters (the generatrix's 0 to 1, the angle in radians), the kernel
// surface in its own; the face covers what the loop bounds. The side of a
// cylinder of radius 5 and height 12, whole or in part, and a quarter turn.
TEST_F(IgesReadTest, TrimmedSurfaceOfRevolutionKeepsItsLoop)
{
    const double tp = 6.283185307179586;
    const struct {
        double sweep, s0, s1, a0, a1;
    } cases[] = {{tp, 0, 1, 0, tp}, {tp, 0.25, 0.75, tp / 8, tp / 2}, {tp / 4, 0, 1, 0, tp / 4},
                 {tp / 4, 0.5, 1, tp / 16, tp / 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sweep << ": " << c.s0 << " " << c.s1 << " " << c.a0 << " " << c.a1);
        Ent axis{110, "110,0.,0.,0.,0.,0.,12.;"}, prof{110, "110,5.,0.,0.,5.,0.,12.;"};
        axis.sub = prof.sub = 1;
        char rev[96];
        std::snprintf(rev, sizeof rev, "120,1,3,0.,%.17g;", c.sweep);
        Ent srf{120, rev};
        srf.sub = 1;
        std::vector<Ent> ents = {axis, prof, srf}; // DE 1, 3, 5
        const double q[4][2] = {{c.s0, c.a0}, {c.s1, c.a0}, {c.s1, c.a1}, {c.s0, c.a1}};
        for (int i = 0; i < 4; ++i) { // DE 7..13
            char buf[160];
            std::snprintf(buf, sizeof buf, "110,%.17g,%.17g,0.,%.17g,%.17g,0.;", q[i][0], q[i][1], q[(i + 1) % 4][0],
                          q[(i + 1) % 4][1]);
            Ent e{110, buf};
            e.sub = 1;
            e.use = 5;
            ents.push_back(e);
        }
        ents.push_back({102, "102,4,7,9,11,13;", 0, 0, 0, 1, 5}); // DE 15
        ents.push_back({142, "142,0,5,15,0,3;", 0, 0, 0, 1});     // DE 17
        ents.push_back({144, "144,5,1,0,17;"});                   // DE 19
        Read r;
        read_text(iges_file(ents), r);
        ASSERT_EQ(r.code, 1);
        ASSERT_EQ(r.id(), NUX_FACE_ID);
        NUX_FACE *face = static_cast<NUX_FACE *>(r.obj);
        double area = 0.0, e = 0.0;
        nux_mp_area_fac(face, 1e-8, 1e-8, &area, &e);
        EXPECT_NEAR(area, 5.0 * (c.a1 - c.a0) * 12.0 * (c.s1 - c.s0), 1e-3);
        // the loop's corners lie where the file puts them
        NUX_TEDGE *te = face->ob->te0;
        for (int i = 0; i < 4; ++i, te = te->next) {
            double d[2], uv[3], S[3];
            ASSERT_EQ(nux_domain(te->pedge, d), 0);
            ASSERT_GE(nux_eval1_0(d[0], te->pedge, uv), 0);
            ASSERT_GE(nux_eval2_0(uv[0], uv[1], face->srf, S), 0);
            const double z = std::fabs(S[2] - 12.0 * c.s0) < 1e-6 || std::fabs(S[2] - 12.0 * c.s1) < 1e-6;
            EXPECT_TRUE(z) << S[2];
            const double a = std::atan2(S[1], S[0]);
            const double ang = a < -1e-9 ? a + tp : a;
            const bool on = std::fabs(ang - c.a0) < 1e-6 || std::fabs(ang - c.a1) < 1e-6 ||
                            std::fabs(ang + tp - c.a1) < 1e-6;
            EXPECT_TRUE(on) << ang;
        }
    }
}

TEST_F(IgesReadTest, TrimmedSurfaceWithoutBoundsCoversTheSurface)
{
    Ent srf{128, kIgesPlane};
    srf.sub = 1;
    Read r;
    read_text(iges_file({srf, {144, "144,1,0,0,0;"}}), r);
    ASSERT_EQ(r.code, 1);
    ASSERT_EQ(r.id(), NUX_FACE_ID);
    NUX_FACE *face = static_cast<NUX_FACE *>(r.obj);
    double mn[2], mx[2];
    ASSERT_EQ(nux_box_get(face->ob, mn, mx), 0);
    EXPECT_NEAR(mn[0], 0.0, 1e-9);
    EXPECT_NEAR(mx[0], 4.0, 1e-9);
    EXPECT_NEAR(mx[1], 4.0, 1e-9);
}

TEST_F(IgesReadTest, BoundaryKeepsTheModelLoopAgainstManyPieces)
{
    // Model-space loop of 2 pieces (two half squares as polylines) and a
    // parameter-space loop of 5 pieces: 5 > 2 x 2 keeps the model loop.
    std::vector<Ent> ents;
    Ent srf{128, kIgesPlane};
    srf.sub = 1;
    ents.push_back(srf); // 1
    Ent h1{106, "106,1,3,0.,1.,1.,3.,1.,3.,3.;", 63, 0, 0, 1};
    Ent h2{106, "106,1,3,0.,3.,3.,1.,3.,1.,1.;", 63, 0, 0, 1};
    ents.push_back(h1); // 3
    ents.push_back(h2); // 5
    const double pts[6][2] = {{1, 1}, {2, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}};
    for (int i = 0; i < 5; ++i) {
        char buf[120];
        std::snprintf(buf, sizeof buf, "110,%g,%g,0.,%g,%g,0.;", pts[i][0], pts[i][1], pts[i + 1][0],
                      pts[i + 1][1]);
        Ent e{110, buf, 0, 0, 0, 1, 5};
        ents.push_back(e); // 7..15
    }
    ents.push_back({141, "141,1,0,1,2,3,1,5,7,9,11,13,15,5,1,0;"}); // 17
    ents.back().sub = 1;
    ents.push_back({143, "143,1,1,1,17;"});
    Read r;
    read_text(iges_file(ents), r);
    ASSERT_EQ(r.code, 1);
    ASSERT_EQ(r.id(), NUX_FACE_ID);
    NUX_FACE *face = static_cast<NUX_FACE *>(r.obj);
    int edges = 0;
    NUX_TEDGE *te = face->ob->te0;
    do {
        ++edges;
        te = te->next;
    } while (te && te != face->ob->te0 && edges < 50);
    // Pieces of the model loop, not the five lines.
    EXPECT_LT(edges, 5);
}

// The plane [0, 4]^2 and then the four sides of the square [1, 3]^2 as
// lines (subordinate).
void igestest_square(std::vector<Ent> &ents, bool lines_first)
{
    Ent srf{128, kIgesPlane};
    srf.sub = 1;
    if (!lines_first)
        ents.push_back(srf);
    const double c[4][2] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    for (int i = 0; i < 4; ++i) {
        char buf[120];
        std::snprintf(buf, sizeof buf, "110,%g,%g,0.,%g,%g,0.;", c[i][0], c[i][1], c[(i + 1) % 4][0],
                      c[(i + 1) % 4][1]);
        ents.push_back({110, buf, 0, 0, 0, 1});
    }
    if (lines_first)
        ents.push_back(srf);
}

// The face's only loop bounds the square [1, 3]^2 of its surface.
void igestest_expect_square(NUX_FACE *face)
{
    EXPECT_EQ(igestest_bnd_count(face), 1);
    double mn[2], mx[2];
    ASSERT_EQ(nux_box_get(face->ob, mn, mx), 0);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(mn[k], 1.0, 0.01);
        EXPECT_NEAR(mx[k], 3.0, 0.01);
    }
}

// A unit-square face as a B-rep: vertex list, edge list, loop, face; two
// faces share the edge list's first edge.
std::vector<Ent> igestest_brep(bool two_faces, const char *sv_override)
{
    std::vector<Ent> ents;
    igestest_square(ents, false); // 1, lines 3, 5, 7, 9
    ents.push_back({502, "502,4,1.,1.,0.,3.,1.,0.,3.,3.,0.,1.,3.,0.;", 1, 0, 0, 1}); // 11
    std::string e504 = "504,4,3,11,";
    e504 += sv_override ? sv_override : "1";
    e504 += ",11,2,5,11,2,11,3,7,11,3,11,4,9,11,4,11,1;";
    ents.push_back({504, e504, 1, 0, 0, 1});                                    // 13
    ents.push_back({508, "508,4,0,13,1,1,0,0,13,2,1,0,0,13,3,1,0,0,13,4,1,0;", 1, 0, 0, 1}); // 15
    ents.push_back({510, "510,1,1,1,15;", 1});                                  // 17
    if (two_faces)
        ents.push_back({510, "510,1,1,1,15;", 1});                              // 19
    return ents;
}

TEST_F(IgesReadTest, BRepFacesAreBuiltFromTheirLoops)
{
    Read r;
    read_text(iges_file(igestest_brep(true, nullptr)), r);
    ASSERT_EQ(r.code, 2);
    for (void *m : members(r)) {
        ASSERT_EQ(*static_cast<int *>(m), NUX_FACE_ID);
        // The loop's square, not the whole surface.
        igestest_expect_square(static_cast<NUX_FACE *>(m));
    }
}

TEST_F(IgesReadTest, BRepEntitiesBeforeWhatTheyNameWaitForIt)
{
    // Writers put the face before its surface and loop, the loop before
    // its edge list and the edge list before its curves and vertices.
    std::vector<Ent> ents;
    ents.push_back({510, "510,17,1,1,3;", 1});                                            // 1
    ents.push_back({508, "508,4,0,5,1,1,0,0,5,2,1,0,0,5,3,1,0,0,5,4,1,0;", 1, 0, 0, 1}); // 3
    ents.push_back({504, "504,4,9,7,1,7,2,11,7,2,7,3,13,7,3,7,4,15,7,4,7,1;", 1, 0, 0, 1}); // 5
    ents.push_back({502, "502,4,1.,1.,0.,3.,1.,0.,3.,3.,0.,1.,3.,0.;", 1, 0, 0, 1});     // 7
    igestest_square(ents, true); // lines 9, 11, 13, 15, plane 17
    Read r;
    read_text(iges_file(ents), r);
    ASSERT_EQ(r.code, 1);
    ASSERT_EQ(r.id(), NUX_FACE_ID);
    // The loop's square, not the surface's [0, 4]^2.
    igestest_expect_square(static_cast<NUX_FACE *>(r.obj));
}

TEST_F(IgesReadTest, EdgeListIndicesOutsideTheirListsAreRefused)
{
    for (const char *sv : {"0", "5", "-3", "2000000000"}) {
        Read r;
        read_text(iges_file(igestest_brep(false, sv)), r);
        // The face survives on the edges that resolve, or covers its
        // surface; never a read outside the vertex list.
        EXPECT_EQ(r.code, 1) << sv;
    }
    // A loop naming an edge past the edge list gives no boundary: the face
    // is left out instead of covering its whole surface.
    std::vector<Ent> ents = igestest_brep(false, nullptr);
    ents[7].params = "508,1,0,13,9,1,0;";
    Read r;
    read_text(iges_file(ents), r);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.obj, nullptr);
}

// A unit cube as a B-rep solid: six planes over [-1, 2]^2 trimmed by their
// loops to the cube's sides, twelve lines, eight vertices. Bottom, back and
// left surfaces face inwards and are turned by the shell's flags; each
// loop runs counter-clockwise on its surface and uses some edges against
// their direction. damaged >= 0 gives that face's loop an edge of the
// opposite side.
std::vector<Ent> igestest_cube(int damaged)
{
    static const double V[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                   {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    static const int E[12][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {6, 7},
                                 {7, 8}, {8, 5}, {1, 5}, {2, 6}, {3, 7}, {4, 8}};
    // Origin, u and v directions of each side's surface.
    static const double F[6][3][3] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, // bottom, surface normal +z (inwards)
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, // top +z
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, // front -y
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, // back -y (inwards)
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, // left +x (inwards)
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, // right +x
    };
    static const int shell_of[6] = {0, 1, 1, 0, 0, 1};
    // Edges (1-based) and their use flags, around (0,0) (1,0) (1,1) (0,1).
    static const int L[6][4][2] = {
        {{1, 1}, {2, 1}, {3, 1}, {4, 1}},   {{5, 1}, {6, 1}, {7, 1}, {8, 1}},
        {{1, 1}, {10, 1}, {5, 0}, {9, 0}},  {{3, 0}, {11, 1}, {7, 1}, {12, 0}},
        {{4, 0}, {12, 1}, {8, 1}, {9, 0}},  {{2, 1}, {11, 1}, {6, 0}, {10, 0}},
    };
    std::vector<Ent> ents;
    char buf[400];
    for (const auto &f : F) { // DE 1..11
        std::string p = "128,1,1,1,1,0,0,1,0,0,-1.,-1.,2.,2.,-1.,-1.,2.,2.,1.,1.,1.,1.,";
        for (int j = 0; j < 4; ++j) {
            const double su = j % 2 ? 2.0 : -1.0, sv = j / 2 ? 2.0 : -1.0;
            for (int k = 0; k < 3; ++k) {
                std::snprintf(buf, sizeof buf, "%g,", f[0][k] + su * f[1][k] + sv * f[2][k]);
                p += buf;
            }
        }
        p += "-1.,2.,-1.,2.;";
        ents.push_back({128, p, 0, 0, 0, 1});
    }
    for (const auto &e : E) { // DE 13..35
        const double *a = V[e[0] - 1], *b = V[e[1] - 1];
        std::snprintf(buf, sizeof buf, "110,%g,%g,%g,%g,%g,%g;", a[0], a[1], a[2], b[0], b[1], b[2]);
        ents.push_back({110, buf, 0, 0, 0, 1});
    }
    std::string p502 = "502,8"; // DE 37
    for (const auto &v : V) {
        std::snprintf(buf, sizeof buf, ",%g,%g,%g", v[0], v[1], v[2]);
        p502 += buf;
    }
    ents.push_back({502, p502 + ";", 1, 0, 0, 1});
    std::string p504 = "504,12"; // DE 39
    for (int i = 0; i < 12; ++i) {
        std::snprintf(buf, sizeof buf, ",%d,37,%d,37,%d", 13 + 2 * i, E[i][0], E[i][1]);
        p504 += buf;
    }
    ents.push_back({504, p504 + ";", 1, 0, 0, 1});
    for (int f = 0; f < 6; ++f) { // DE 41..51
        std::string p = "508,4";
        for (int i = 0; i < 4; ++i) {
            int ndx = L[f][i][0];
            if (f == damaged && i == 2)
                ndx = L[f == 0 ? 1 : 0][0][0];
            std::snprintf(buf, sizeof buf, ",0,39,%d,%d,0", ndx, L[f][i][1]);
            p += buf;
        }
        ents.push_back({508, p + ";", 1, 0, 0, 1});
    }
    for (int f = 0; f < 6; ++f) { // DE 53..63
        std::snprintf(buf, sizeof buf, "510,%d,1,1,%d;", 1 + 2 * f, 41 + 2 * f);
        ents.push_back({510, buf, 1, 0, 0, 1});
    }
    std::string p514 = "514,6"; // DE 65
    for (int f = 0; f < 6; ++f) {
        std::snprintf(buf, sizeof buf, ",%d,%d", 53 + 2 * f, shell_of[f]);
        p514 += buf;
    }
    ents.push_back({514, p514 + ";", 1, 0, 0, 1});
    ents.push_back({186, "186,65,1,0;"}); // DE 67
    return ents;
}

NUX_SHELL *igestest_shell_of(void *obj)
{
    if (!obj)
        return nullptr;
    const int id = *static_cast<int *>(obj);
    if (id == NUX_SHELL_ID)
        return static_cast<NUX_SHELL *>(obj);
    if (id == NUX_PART_ID)
        return static_cast<NUX_PART *>(obj)->oshell;
    return nullptr;
}

TEST_F(IgesReadTest, BRepCubeIsAClosedOutwardShell)
{
    Read r;
    read_text(iges_file(igestest_cube(-1)), r);
    ASSERT_EQ(r.code, 1);
    NUX_SHELL *sh = igestest_shell_of(r.obj);
    ASSERT_NE(sh, nullptr) << r.id();
    EXPECT_EQ(nux_check(sh), 0);
    EXPECT_EQ(sh->outer, 1);
    std::vector<NUX_FACE *> faces;
    NUX_FACE *f = sh->face0;
    do {
        faces.push_back(f);
        f = f ? f->next : nullptr;
    } while (f && f != sh->face0 && faces.size() < 20);
    ASSERT_EQ(faces.size(), 6u);
    // Each face is its side of the cube, and its outward normal (the
    // surface normal, negated by flipnorm) points away from the centre.
    bool side_seen[6] = {};
    for (NUX_FACE *face : faces) {
        ASSERT_NE(face->ob, nullptr);
        EXPECT_EQ(igestest_bnd_count(face), 1);
        double mn[2], mx[2];
        ASSERT_EQ(nux_box_get(face->ob, mn, mx), 0);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(mn[k], 0.0, 0.01);
            EXPECT_NEAR(mx[k], 1.0, 0.01);
        }
        double P[3], N[3];
        ASSERT_GE(nux_eval2_0normal(0.5 * (mn[0] + mx[0]), 0.5 * (mn[1] + mx[1]), face->srf, 0, P, N), 0);
        if (face->flipnorm)
            for (double &n : N)
                n = -n;
        const double d[3] = {P[0] - 0.5, P[1] - 0.5, P[2] - 0.5};
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (std::fabs(d[k]) > std::fabs(d[axis]))
                axis = k;
        EXPECT_NEAR(std::fabs(d[axis]), 0.5, 1e-9);
        side_seen[2 * axis + (d[axis] > 0 ? 1 : 0)] = true;
        EXPECT_GT(N[0] * d[0] + N[1] * d[1] + N[2] * d[2], 0.4) << P[0] << " " << P[1] << " " << P[2];
        // Every edge is shared with a neighbour.
        NUX_TEDGE *te = face->ob->te0;
        int edges = 0;
        do {
            EXPECT_NE(te->twin, nullptr);
            te = te->next;
            ++edges;
        } while (te && te != face->ob->te0 && edges < 50);
        EXPECT_EQ(edges, 4);
    }
    for (bool s : side_seen)
        EXPECT_TRUE(s);
}

TEST_F(IgesReadTest, BRepCubeWithABrokenLoopFailsCleanly)
{
    // The back side's loop names an edge of the front side: that face
    // cannot be trimmed and is left out; the rest stays an open shell, not
    // a solid, and no face covers its whole surface.
    Read r;
    read_text(iges_file(igestest_cube(3)), r);
    ASSERT_EQ(r.code, 1);
    NUX_SHELL *sh = igestest_shell_of(r.obj);
    ASSERT_NE(sh, nullptr) << r.id();
    EXPECT_GE(nux_check(sh), 0);
    EXPECT_EQ(sh->outer, 0);
    int n = 0, open_edges = 0;
    NUX_FACE *f = sh->face0;
    do {
        ++n;
        double mn[2], mx[2];
        ASSERT_EQ(nux_box_get(f->ob, mn, mx), 0);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(mn[k], 0.0, 0.01);
            EXPECT_NEAR(mx[k], 1.0, 0.01);
        }
        double P[3];
        ASSERT_GE(nux_eval2_0(0.5, 0.5, f->srf, P), 0);
        EXPECT_GT(std::fabs(P[1] - 1.0), 0.1) << "the back side came back";
        NUX_TEDGE *te = f->ob->te0;
        int edges = 0;
        do {
            open_edges += te->twin ? 0 : 1;
            te = te->next;
        } while (te && te != f->ob->te0 && ++edges < 50);
        f = f->next;
    } while (f && f != sh->face0 && n < 20);
    EXPECT_EQ(n, 5);
    // The four edges around the hole.
    EXPECT_EQ(open_edges, 4);
}

} // namespace

// A group's matrix is sized for the group's dimension (its first member's):
// a member of another dimension (here a matrix, read as a point of sixteen
// values) is refused rather than read past the matrix; the point that fits
// still moves.
TEST_F(IgesReadTest, GroupMatrixRefusesAMemberOfAnotherDimension)
{
    Ent shift{124, "124,1.,0.,0.,10.,0.,1.,0.,20.,0.,0.,1.,30.;"};
    Ent point{116, "116,1.,2.,3.,0;"};
    Ent wide{124, "124,2.,0.,0.,0.,0.,2.,0.,0.,0.,0.,2.,0.;"};
    point.sub = wide.sub = 1;
    Ent group{402, "402,2,3,5;", 7, 1};
    Read r;
    read_text(iges_file({shift, point, wide, group}), r);
    ASSERT_GE(r.code, 1);
    const std::vector<void *> m = members(r);
    ASSERT_GE(m.size(), 2u);
    const double *P = igestest_point(m[0]);
    ASSERT_NE(P, nullptr);
    EXPECT_DOUBLE_EQ(P[0], 11.0);
    EXPECT_DOUBLE_EQ(P[1], 22.0);
    EXPECT_DOUBLE_EQ(P[2], 33.0);
}

// An instance of a group moves the group's members by a vector of the
// group's dimension (its first member's): a member of another dimension
// (here a matrix, read as a point of sixteen values) is refused rather than
// read past the vector; the point that fits still moves.
TEST_F(IgesReadTest, InstanceOfAGroupRefusesAMemberOfAnotherDimension)
{
    Ent point{116, "116,1.,2.,3.,0;"};
    Ent wide{124, "124,2.,0.,0.,0.,0.,2.,0.,0.,0.,0.,2.,0.;"};
    Ent group{402, "402,2,1,3;", 7};
    point.sub = wide.sub = group.sub = 1;
    Read r;
    read_text(iges_file({point, wide, group, {408, "408,5,1.,2.,3.,0.;"}}), r);
    // The moved group's members come one by one.
    ASSERT_EQ(r.code, 2);
    const std::vector<void *> m = members(r);
    ASSERT_EQ(m.size(), 2u);
    const double *P = igestest_point(m[0]);
    ASSERT_NE(P, nullptr);
    EXPECT_DOUBLE_EQ(P[0], 2.0);
    EXPECT_DOUBLE_EQ(P[1], 4.0);
    EXPECT_DOUBLE_EQ(P[2], 6.0);
}
