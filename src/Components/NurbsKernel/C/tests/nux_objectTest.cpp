// Class registry, messages and the generic dispatchers.
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/curves/nux_spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Objects are handled here as untyped pointers whose leading integer is a class id; the id picks a
// class record, which supplies the name, parent, message tables and functions for the generic
// calls. The tests pin down the table first, then lookup, messages, checking, comparing, deleting
// and the affine operations. Callbacks, check options and class records are shared by the whole
// process, so a test that changes one has to put it back before it ends.
class NuxObject : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// The index is the class id, which makes the order significant. Entry 0 is null because no class
// has id 0.
const char *const kNames[] = {
    nullptr, "NUX_OB", "NUX_GOB", "NUX_POB", "NUX_POB1", "NUX_POB2", "NUX_LIST", "NUX_POINT",
    "NUX_CP_LIST", "NUX_CPL_LIST", "NUX_SP_ARRAY", "NUX_SPLINE", "NUX_CURVE", "NUX_CRVS_LIST",
    "NUX_XCC_HEADER", "NUX_MESH", "NUX_MESHVERTEX", "NUX_MESHEDGE", "NUX_MESHFACE", "NUX_TRIBEZIER",
    "NUX_SURFACE", "NUX_SRFS_LIST", "NUX_XCS_HEADER", "NUX_XSS_3D_HEADER", "NUX_XSS_HEADER",
    "NUX_TEDGE", "NUX_BOUNDARY", "NUX_FACE", "NUX_SHELL", "NUX_PART", "NUX_ASSEMBLY",
    "NUX_XFF_HEADER", "NUX_PLATE", "NUX_TSS_MESH", "NUX_COMPACT_SURFACE", "NUX_COMPACT_SPLINE"};
// Parent id for each class id, with 0 ending the chain. NUX_SPLINE, for instance, is 11 and climbs
// 11, 4, 3, 2, 1.
const int kParents[] = {0, 0, 1, 2, 3, 3, 2, 2, 2, 2, 2, 4, 4, 2, 1, 2, 2, 4, 5, 5,
                        5, 2, 1, 1, 1, 4, 2, 5, 2, 2, 2, 1, 2, 2, 5, 4};
// Numbers of check and compare messages of every class.
const int kMessages[][2] = {{0, 0},  {1, 0},  {1, 0},  {1, 0},  {1, 0},  {1, 0},  {12, 2}, {5, 5},
                            {9, 5},  {9, 4},  {23, 5}, {31, 12}, {14, 9}, {9, 4}, {4, 16}, {4, 6},
                            {23, 7}, {18, 12}, {16, 7}, {1, 5}, {58, 20}, {9, 4}, {5, 18}, {7, 6},
                            {11, 25}, {43, 7}, {15, 4}, {14, 6}, {17, 4}, {3, 2}, {3, 3}, {4, 0},
                            {7, 8},  {25, 4}};

TEST_F(NuxObject, ClassTableIsComplete) {
    for (int id = 1; id <= 35; ++id) {
        SCOPED_TRACE(kNames[id]);
        NUX_CLASS_RECORD *rec = nux_get_class_record(static_cast<unsigned>(id));
        ASSERT_NE(rec, nullptr);
        EXPECT_STREQ(rec->name, kNames[id]);
        EXPECT_EQ(rec->parent, kParents[id]);
        EXPECT_EQ(nux_id(kNames[id]), id);
        EXPECT_STREQ(nux_name(static_cast<unsigned>(id)), kNames[id]);
        // The last two classes have no message tables, and kMessages stops at id 33, so going on
        // would also read past its end.
        if (id >= 34) {
            EXPECT_EQ(rec->messages, nullptr);
            continue;
        }
        ASSERT_NE(rec->messages, nullptr);
        for (int table = 0; table < 2; ++table) {
            const char *const *msgs = rec->messages[table];
            // Entry 0 of a table is a header holding the number of messages that follow. Starting
            // at -1 keeps a failed scan from passing as a count of zero.
            int count = -1;
            ASSERT_EQ(std::sscanf(msgs[0], "0: %d ", &count), 1);
            EXPECT_EQ(count, kMessages[id][table]);
            // Table 0 belongs to nux_check and table 1 to nux_compare, and the header has to name
            // the right one.
            const std::string head = std::string("(number of valid ") + kNames[id] +
                                     (table ? " nux_compare() messages)" : " nux_check() messages)");
            EXPECT_NE(std::string(msgs[0]).find(head), std::string::npos) << msgs[0];
            for (int k = 1; k <= count; ++k) {
                ASSERT_NE(msgs[k], nullptr);
                // A search limited to position 0 makes this a prefix test: message k must begin
                // with its own number, so a missing or swapped entry shows up.
                EXPECT_EQ(std::string(msgs[k]).rfind(std::to_string(k) + ": ", 0), 0u) << msgs[k];
            }
        }
    }
    // The first id after the last registered class.
    EXPECT_EQ(nux_get_class_record(36), nullptr);
}

TEST_F(NuxObject, LookupRefusesOutOfRange) {
    EXPECT_EQ(nux_get_class_record(64), nullptr);
    // As an unsigned value -1 becomes the largest id, so a single upper bound has to catch it.
    EXPECT_EQ(nux_get_class_record(static_cast<unsigned>(-1)), nullptr);
    EXPECT_EQ(nux_get_class_record(0), nullptr);
    EXPECT_EQ(nux_name(0), nullptr);
    EXPECT_EQ(nux_name(64), nullptr);
    EXPECT_EQ(nux_id(nullptr), 0);
    EXPECT_EQ(nux_id("NUX_SPLINE"), 11);
    // Names must match in full; a prefix of a registered name gives 0, the same answer as null.
    EXPECT_EQ(nux_id("NUX_SPLIN"), 0);
    EXPECT_EQ(nux_id_object(nullptr), 0);
}

// A class counts as its own child (11, 11), and 0 is no ancestor of anything. Class 14 hangs
// directly below 1, so it is a child of 1 but not of 2. Unregistered ids give 0.
TEST_F(NuxObject, ChildFollowsParentChain) {
    struct Case {
        unsigned id;
        int ancestor;
        int expected;
    } cases[] = {{11, 4, 1}, {11, 3, 1}, {11, 2, 1}, {11, 1, 1}, {11, 11, 1}, {11, 5, 0},
                 {11, 0, 0}, {20, 5, 1}, {20, 4, 0}, {14, 1, 1}, {14, 2, 0}, {0, 0, 0},
                 {64, 1, 0}, {50, 1, 0}, {static_cast<unsigned>(-2), 1, 0}, {7, 2, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(nux_child(c.id, c.ancestor), c.expected) << c.id << " " << c.ancestor;
}

TEST_F(NuxObject, CheckClassRecordTestsInOrder) {
    const int size = static_cast<int>(sizeof(NUX_POINT));
    EXPECT_EQ(nux_check_class_rec(7, 2, "NUX_POINT", size), 0);
    EXPECT_EQ(nux_check_class_rec(50, 2, "NUX_POINT", size), 4);
    // Parent, name and size are all wrong here and the parent is reported. With the parent right,
    // the size (3) is reported before the name (2), so the codes do not follow the order of the
    // tests.
    EXPECT_EQ(nux_check_class_rec(7, 3, "NUX_LIST", size + 1), 1);
    EXPECT_EQ(nux_check_class_rec(7, 2, "NUX_LIST", size + 1), 3);
    EXPECT_EQ(nux_check_class_rec(7, 2, "NUX_LIST", size), 2);
    EXPECT_EQ(nux_check_class_rec(7, 2, nullptr, size), 2);
}

// Numbers up to 499 select check messages and those from 500 compare messages with 500 taken off,
// so 504 is compare message 4. NUX_SPLINE has 31 check and 12 compare messages: 31 is therefore
// found, while 32 and 531 are not, and the reply to 531 quotes the reduced number 31.
TEST_F(NuxObject, MessagesByNumber) {
    NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(nux_create(NUX_SPLINE_ID));
    ASSERT_NE(bs, nullptr);
    struct Case {
        int number;
        const char *text;
    } cases[] = {
        {0, "No errors or differences detected in NUX_SPLINE object.\n"},
        {500, "No errors or differences detected in NUX_SPLINE object.\n"},
        {504, "4: Different degrees"},
        {31, "31: bspline is not G1 and has degree >= 2"},
        {32, "No NUX_SPLINE message for number 32.\n"},
        {531, "No NUX_SPLINE message for number 31.\n"},
        {-3, "No NUX_SPLINE message for number -3.\n"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(nux_message(bs, c.number), c.text) << c.number;
    nux_delete(&bs);

    // A bare int can stand for an object because only the leading class id is read.
    int unknown = 50;
    EXPECT_STREQ(nux_message(&unknown, 1), "Unknown object ID.\n");
    EXPECT_STREQ(nux_message(nullptr, 1), "Unknown object ID.\n");
    // Classes without message tables answer with the no-message text.
    int compact = NUX_COMPACT_SPLINE_ID;
    EXPECT_STREQ(nux_message(&compact, 2), "No NUX_COMPACT_SPLINE message for number 2.\n");
}

TEST_F(NuxObject, PrintMessageIndentsAndEndsLine) {
    NUX_POINT *p = nux_bld_pt(2, nullptr);
    testing::internal::CaptureStdout();
    nux_print_message(p, 2, 1);
    nux_print_message(p, 0, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // Level 1 puts two spaces before the tab and level 0 none. Message 2 has no line end of its
    // own and the no-error text has one, yet each prints exactly one. The point itself is valid:
    // the number alone selects the text.
    EXPECT_EQ(out, "  \t2: ->dim < 0\n\tNo errors or differences detected in NUX_POINT object.\n");
    nux_delete(&p);
}

// Plain globals, since the callbacks are bare function pointers and carry no user data.
int before_calls = 0, after_calls = 0, after_result = 99;
void before_cb(void *) { ++before_calls; }
void after_cb(void *, int r) {
    ++after_calls;
    after_result = r;
}

TEST_F(NuxObject, CheckResultsAndCallbacks) {
    EXPECT_EQ(nux_check_set_callbacks(before_cb, after_cb), before_cb);
    // One reset for both counters, so the totals below cover just the four calls that follow.
    before_calls = after_calls = 0;
    int zero_id = 0, bad_id = 50, slotless = NUX_TSS_MESH_ID;
    // A registered class without a check slot: one emptied for the test.
    NUX_CLASS_RECORD *rec = nux_get_class_record(NUX_TSS_MESH_ID);
    int (*saved_check)(void *) = rec->check;
    // The record is the live one used by the dispatcher, so the saved function must go back before
    // any other check of this class.
    rec->check = nullptr;
    // The codes separate four failures: no object, id 0, an unregistered id, and a registered
    // class without a check function.
    EXPECT_EQ(nux_check(nullptr), -1);
    EXPECT_EQ(nux_check(&zero_id), -2);
    EXPECT_EQ(nux_check(&bad_id), -3);
    EXPECT_EQ(after_result, -3);
    EXPECT_EQ(nux_check(&slotless), -4); // registered, no check slot
    rec->check = saved_check;
    // Both callbacks run for failing calls too, and the second one receives the same code that the
    // caller gets.
    EXPECT_EQ(before_calls, 4);
    EXPECT_EQ(after_calls, 4);
    NUX_POINT *p = nux_bld_pt(3, nullptr);
    EXPECT_EQ(nux_check(p), 0);
    EXPECT_EQ(after_result, 0);
    // The callbacks would otherwise stay installed and run during later tests.
    nux_check_set_callbacks(nullptr, nullptr);
    nux_delete(&p);
}

TEST_F(NuxObject, CheckDebugPrintsForBadObjects) {
    testing::internal::CaptureStdout();
    // An object that cannot be identified gives 100, not one of the negative codes of nux_check.
    // The output of both calls is captured together.
    EXPECT_EQ(nux_check_debug(nullptr, 0), 100);
    int bad_id = 50;
    EXPECT_EQ(nux_check_debug(&bad_id, 0), 100);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\tUnknown object ID.\n\tUnknown object ID.\n\tUnknown object ID.\n");
}

TEST_F(NuxObject, CompareDispatch) {
    NUX_POINT *a = nux_bld_pt(2, nullptr);
    NUX_POINT *b = nux_bld_pt(3, nullptr);
    NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(nux_create(NUX_SPLINE_ID));
    // Two missing objects count as equal; with one missing, the code tells which side it was.
    // Different classes give -4 before any contents are compared.
    EXPECT_EQ(nux_compare(nullptr, nullptr), 0);
    EXPECT_EQ(nux_compare(nullptr, a), -1);
    EXPECT_EQ(nux_compare(a, nullptr), -2);
    EXPECT_EQ(nux_compare(a, bs), -4);
    // Differences are returned as 500 plus the compare message number, so the result can be passed
    // straight to nux_message.
    EXPECT_EQ(nux_compare(a, b), 501); // different dimensions
    EXPECT_EQ(nux_compare(a, a), 0);
    nux_delete(&a);
    nux_delete(&b);
    nux_delete(&bs);
}

TEST_F(NuxObject, BaseClassObjectsCarryOnlyTheirId) {
    // The loop relies on the base class ids being consecutive, 1 to 5.
    for (int id = NUX_OB_ID; id <= NUX_POB2_ID; ++id) {
        void *obj = nux_create(id);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(nux_id_object(obj), id);
        EXPECT_EQ(nux_check(obj), 0);
        EXPECT_EQ(nux_size(obj), static_cast<int>(sizeof(int)));
        void *copy = nux_copy(obj);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(nux_compare(obj, copy), 0);
        // Level-2 operations only reach classes below NUX_GOB.
        EXPECT_EQ(nux_dim(obj), id == NUX_OB_ID ? -1 : 0);
        EXPECT_EQ(nux_box(obj), nullptr);
        nux_delete(&copy);
        // Deletion takes the address of the pointer so that it can clear it as well.
        EXPECT_EQ(nux_delete(&obj), 0);
        EXPECT_EQ(obj, nullptr);
    }
}

TEST_F(NuxObject, DeleteLeavesUnknownObjects) {
    // This object lives on the stack, so an attempt to free it would be an error and not just a
    // wrong result.
    int bad = 50;
    void *p = &bad;
    EXPECT_EQ(nux_delete(&p), 0);
    EXPECT_EQ(p, &bad); // no record: nothing happens
    void *null = nullptr;
    EXPECT_EQ(nux_delete(&null), 0);
    EXPECT_EQ(nux_delete(nullptr), 0);
    EXPECT_EQ(nux_create(50), nullptr);
    void *mesh = nux_create(NUX_TSS_MESH_ID);
    EXPECT_NE(mesh, nullptr);
    EXPECT_EQ(nux_delete(&mesh), 0);
    EXPECT_EQ(mesh, nullptr);
}

// Each option is a counter: setting 1 raises it and setting 0 lowers it, down to zero at the
// least. Nested users can therefore allow and forbid in pairs without undoing each other. An
// option starting at 1 goes 1, 3, 1, then 0, and stays there on a further forbid.
TEST_F(NuxObject, CheckOptionsNestAndNeverGoNegative) {
    struct Option {
        int (*set)(int);
        int (*get)();
        int initial;
    } options[] = {
        {nux_o_check_allow_srf_kinks, nux_o_check_srf_kinks_allowed, 0},
        {nux_o_check_allow_edge_kinks, nux_o_check_edge_kinks_allowed, 0},
        {nux_o_check_allow_pedge_kinks, nux_o_check_pedge_kinks_allowed, 0},
        {nux_o_check_allow_edge_srf_tolerance, nux_o_check_edge_srf_tolerance_allowed, 1},
        {nux_o_check_allow_empty_face_boundaries, nux_o_check_empty_face_boundaries_allowed, 0},
        {nux_o_check_allow_bad_normals, nux_o_check_bad_normals_allowed, 0},
        {nux_o_check_allow_bad_boundary_orientation, nux_o_check_bad_boundary_orientation_allowed, 0},
        {nux_o_check_allow_pedge_outside_test, nux_o_check_pedge_outside_test, 1},
    };
    for (const Option &o : options) {
        EXPECT_EQ(o.get(), o.initial);
        o.set(1);
        o.set(1);
        EXPECT_EQ(o.get(), o.initial + 2);
        o.set(0);
        o.set(0);
        EXPECT_EQ(o.get(), o.initial);
        // An unbalanced forbid must not read as "allowed".
        for (int i = 0; i <= o.initial; ++i)
            o.set(0);
        EXPECT_EQ(o.get(), 0);
        o.set(0);
        EXPECT_EQ(o.get(), 0);
        // Climbs back to the starting value, because the counter outlives this test.
        while (o.get() < o.initial)
            o.set(1);
    }
    // This switch reads the other way round, 1 meaning forbidden, and is left as it was found.
    EXPECT_EQ(nux_bs_check_kinks_forbidden(), 1);
    nux_bs_check_kinks_allow();
    EXPECT_EQ(nux_bs_check_kinks_forbidden(), 0);
    nux_bs_check_kinks_forbid();
    EXPECT_EQ(nux_bs_check_kinks_forbidden(), 1);
}

TEST_F(NuxObject, AffineDispatchTestsArguments) {
    const double c[3] = {1, 2, 3};
    NUX_POINT *p = nux_bld_pt(3, c);
    double r0[4] = {1, 0, 0, 5}, r1[4] = {0, 1, 0, 0}, r2[4] = {0, 0, 1, 0}, r3[4] = {0, 0, 0, 1};
    double *rows[4] = {r0, r1, r2, nullptr};
    // The missing last row is noticed before any coordinate is written, hence the unchanged x.
    // With all rows present x becomes 1 + 5 = 6.
    EXPECT_EQ(nux_transform(p, rows), -1);
    EXPECT_EQ(p->array[0], 1.0);
    rows[3] = r3;
    EXPECT_EQ(nux_transform(p, rows), 0);
    EXPECT_EQ(p->array[0], 6.0);
    EXPECT_EQ(nux_transform(p, nullptr), -1);

    EXPECT_EQ(nux_translate(p, nullptr), -1);
    EXPECT_EQ(nux_scale(p, nullptr, 2.0), -1);
    EXPECT_EQ(nux_mirror(p, c, nullptr), -1);
    // A zero angle succeeds even without an object, so it is dealt with before the object is
    // looked at; any real rotation needs one.
    EXPECT_EQ(nux_rotate(nullptr, c, c, 0.0), 0);
    EXPECT_EQ(nux_rotate(nullptr, c, c, 10.0), -1);

    NUX_POINT *line = nux_bld_pt(1, c);
    const double n1[1] = {1};
    EXPECT_EQ(nux_mirror(line, c, n1), -1); // needs dimension 2 or more
    nux_delete(&line);
    nux_delete(&p);
}

TEST_F(NuxObject, RotateAboutAxisThroughPoint) {
    const double c[3] = {2, 0, 5};
    NUX_POINT *p = nux_bld_pt(3, c);
    const double centre[3] = {1, 0, 0}, axis[3] = {0, 0, 1};
    // The angle is in degrees. Relative to the centre the point is at (1, 0), a quarter turn takes
    // it to (0, 1), and adding the centre gives (1, 1); z lies along the axis and stays 5.
    ASSERT_EQ(nux_rotate(p, centre, axis, 90.0), 0);
    EXPECT_NEAR(p->array[0], 1.0, 1e-15);
    EXPECT_NEAR(p->array[1], 1.0, 1e-15);
    EXPECT_NEAR(p->array[2], 5.0, 1e-15);
    nux_delete(&p);
}

TEST_F(NuxObject, TransformFourByFourRestrictsToDimension) {
    const double c[2] = {1, 1};
    NUX_POINT *p = nux_bld_pt(2, c);
    // Scale x by 2, translate by (3, 4, 9); z parts must be ignored in 2D.
    const double m[16] = {2, 0, 7, 3, 0, 1, 7, 4, 7, 7, 7, 9, 0, 0, 0, 1};
    ASSERT_EQ(nux_transform_4x4(p, m), 0);
    EXPECT_EQ(p->array[0], 5.0);
    EXPECT_EQ(p->array[1], 5.0);
    NUX_POINT *p4 = nux_bld_pt(4, nullptr);
    // A 4x4 matrix has no room for a fourth coordinate beside the translation.
    EXPECT_EQ(nux_transform_4x4(p4, m), -1);
    nux_delete(&p4);
    nux_delete(&p);
}

TEST_F(NuxObject, ProjectOntoHyperplaneAnyDimension) {
    for (int d : {2, 3, 6, 3}) { // 6 needs the large workspace, then back
        double c[6] = {1, 2, 3, 4, 5, 6};
        NUX_POINT *p = nux_bld_pt(d, c);
        double point[6] = {0}, normal[6] = {0};
        // The plane is perpendicular to the last axis at 0.5, so only that coordinate may change:
        // (1, 2, 3) becomes (1, 2, 0.5).
        point[d - 1] = 0.5;
        normal[d - 1] = 1.0;
        ASSERT_EQ(nux_project(p, point, normal), 0) << d;
        for (int i = 0; i < d - 1; ++i)
            EXPECT_DOUBLE_EQ(p->array[i], c[i]);
        EXPECT_DOUBLE_EQ(p->array[d - 1], 0.5);
        nux_delete(&p);
    }
}

TEST_F(NuxObject, CheckReportWritesFirstError) {
    NUX_POINT *p = nux_bld_pt(2, nullptr);
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // A valid point must write nothing, since the comparison below covers the whole content of the
    // file.
    EXPECT_EQ(rma_check(p, f), 0);
    p->dim = -1;
    EXPECT_EQ(rma_check(p, f), 1);
    // Put back before the point is used again or deleted, so that the deletion sees the true
    // dimension.
    p->dim = 2;
    std::rewind(f);
    char buf[256] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n), "\nERROR IN NUX_POINT DATA: 2: ->dim < 0\n");
    nux_delete(&p);
}

} // namespace
