// Replay files of the variable fillet and its true-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/varfillets/as_vfi.h"
#include "as_vfiTestUtil.h"

namespace {

// Each test gets a fresh temporary directory and a silent print function, and the earlier print
// function is put back afterwards. Tests may only create the files /a, /b and /c: TearDown removes
// just these, and rmdir leaves a directory that is not empty.
struct VfiFile : ::testing::Test {
    std::string dir;
    nux_print_fn prev = nullptr;
    static int quiet(const char *) { return 0; }
    void SetUp() override
    {
        nux_init();
        prev = nux_init_prstr(quiet);
        // A writable array is needed because mkdtemp replaces the six X characters in place with
        // the name it chose.
        char tmpl[] = "/tmp/vfifileXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        nux_init_prstr(prev);
        for (const char *n : {"/a", "/b", "/c"})
            std::remove((dir + n).c_str());
        rmdir(dir.c_str());
    }
    std::string path(const char *n) const { return dir + n; }
};

// Every object of a file, in order; the caller frees them.
std::vector<void *> vfifile_test_objects(const std::string &p)
{
    // Reading ends at the first null from nux_read. A file that cannot be opened gives an empty
    // vector, so the callers' checks on the count also catch a missing file.
    std::vector<void *> v;
    FILE *f = std::fopen(p.c_str(), "rb");
    if (!f)
        return v;
    while (void *o = nux_read(f))
        v.push_back(o);
    std::fclose(f);
    return v;
}

// The loop takes references because nux_delete wants the address of the pointer.
void vfifile_test_free(std::vector<void *> &v)
{
    for (void *&o : v)
        nux_delete(&o);
    v.clear();
}

// The result points into the object's own control point, so it must not be used after
// vfifile_test_free. An object of another type gives null, which the tests check before they
// index.
double *vfifile_test_numbers(void *o)
{
    return nux_id_object(o) == NUX_CP_LIST_ID ? static_cast<NUX_CP_LIST *>(o)->cp1->P : nullptr;
}

// Two visible edges sharing one face on side 1; the second edge's side 2 is
// that same face, the first edge carries a parameter curve on side 1.
struct VfiFileRing {
    NUX_FACE *face;
    NUX_SURFACE *wall;
    NUX_CURVE *lw;
    as_vfi_ve *ring;
    VfiFileRing()
    {
        const double O[3] = {0, 0, 0}, X[3] = {2, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1}, M[3] = {1, 0, 0};
        face = nux_face_srf(nux_srf_pln(O, X, Y));
        wall = nux_srf_pln(O, X, Z);
        // The law is built with the range 0 to 2 because the two spines join at M with parameter 1
        // and together run from 0 to 2.
        lw = vfitest::law(0, 2, 0.1, 0.3);
        const double a[2] = {0, 0}, b[2] = {1, 0};
        // A null first argument starts a new ring; the second call passes the ring to append to
        // it.
        ring = as_vfi_ve_bld(nullptr, face, wall, 1, -1, vfitest::line3(0, 1, O, M), nux_crv_line_t2pt(0, 1, a, b, 2),
                             nullptr);
        as_vfi_ve_bld(ring, face, face, 0, 1, vfitest::line3(1, 2, M, X), nullptr, nullptr);
    }
    ~VfiFileRing()
    {
        // The flag 0 leaves the face and the wall alone, so they are deleted below, once each,
        // although the face is used three times in the ring.
        as_vfi_db_ve_loop(&ring, 0);
        nux_delete(&lw);
        nux_delete(&face);
        nux_delete(&wall);
    }
};

TEST_F(VfiFile, FilletInputReadsBackWithSharedObjectsShared)
{
    VfiFileRing in;
    // A known form value lets the check after the write detect a writer that alters the spine and
    // does not restore it.
    in.ring->crv->form = 1;
    ASSERT_EQ(as_vfi_write_input_to_file(path("/a").c_str(), in.ring, in.lw, 2, 1, 0.01, 0.5, -3.0), 0);
    EXPECT_EQ(in.ring->crv->form, 1); // the caller's spine is left alone
    as_vfi_ve *ring = nullptr;
    NUX_CURVE *lw = nullptr;
    int a = 0, b = 0;
    double v1 = 0, v2 = 0, v3 = 0;
    ASSERT_EQ(as_vfi_read_input_from_file(path("/a").c_str(), &ring, &lw, &a, &b, &v1, &v2, &v3), 0);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    // The three reals are compared without a tolerance: the file must bring back the same doubles.
    EXPECT_EQ(v1, 0.01);
    EXPECT_EQ(v2, 0.5);
    EXPECT_EQ(v3, -3.0);
    EXPECT_EQ(nux_compare(lw, in.lw), 0);
    ASSERT_NE(ring, nullptr);
    as_vfi_ve *second = ring->next;
    // Together with the next check this proves a ring of exactly two edges, as a ring of one would
    // point to itself.
    ASSERT_NE(second, ring);
    EXPECT_EQ(second->next, ring);
    EXPECT_EQ(ring->side1, 1);
    EXPECT_EQ(ring->side2, -1);
    EXPECT_EQ(second->side1, 0);
    EXPECT_EQ(second->side2, 1);
    // Pointers are compared here because nux_compare would also accept two equal copies. The
    // shared face must come back as one object used in three places.
    EXPECT_EQ(second->obj1, ring->obj1);
    EXPECT_EQ(second->obj2, ring->obj1);
    EXPECT_EQ(nux_compare(ring->obj1, in.face), 0);
    EXPECT_EQ(nux_compare(ring->obj2, in.wall), 0);
    EXPECT_EQ(nux_compare(ring->crv, in.ring->crv), 0);
    EXPECT_EQ(nux_compare(second->crv, in.ring->next->crv), 0);
    ASSERT_NE(ring->uv1_crv, nullptr);
    EXPECT_EQ(nux_compare(ring->uv1_crv, in.ring->uv1_crv), 0);
    EXPECT_EQ(ring->uv2_crv, nullptr);
    EXPECT_EQ(second->uv1_crv, nullptr);
    // The flag is 1 here, unlike in VfiFileRing, because the face and wall made by the read have
    // no other owner in this test.
    as_vfi_db_ve_loop(&ring, 1);
    nux_delete(&lw);
}

TEST_F(VfiFile, NumbersAndReferencesAreStoredWithTheirOffsets)
{
    VfiFileRing in;
    ASSERT_EQ(as_vfi_write_input_to_file(path("/a").c_str(), in.ring, in.lw, 2, 1, 0.01, 0.5, -3.0), 0);
    // The expected count is 2 for the header and law, 5 for the first edge and 4 for the second,
    // which has no parameter curve. The fixed indices below rely on it.
    std::vector<void *> o = vfifile_test_objects(path("/a"));
    // header, law; edge 1: numbers, face, wall, spine, uv curve; edge 2:
    // numbers, reference, reference, spine.
    ASSERT_EQ(o.size(), 11u);
    double *h = vfifile_test_numbers(o[0]);
    ASSERT_NE(h, nullptr);
    // The header opens with the number of edges, then the first integer argument. Both are 2 here
    // and both are stored with 0.001 added.
    EXPECT_DOUBLE_EQ(h[0], 2.001);
    EXPECT_DOUBLE_EQ(h[1], 2.001);
    double *n1 = vfifile_test_numbers(o[2]);
    ASSERT_NE(n1, nullptr);
    // Side selectors are stored with 1.001 added, so 1 becomes 2.001 and -1 becomes 0.001. The two
    // numbers after them tell whether each side has a parameter curve: 1.001 for side 1, 0.001 for
    // side 2.
    EXPECT_DOUBLE_EQ(n1[0], 2.001);
    // Adding 1.001 to -1 can leave a rounding error near 1e-16, which is many units in the last
    // place of 0.001, so EXPECT_DOUBLE_EQ would be too strict.
    EXPECT_NEAR(n1[1], 0.001, 1e-12); // selector -1
    EXPECT_DOUBLE_EQ(n1[2], 1.001);
    EXPECT_DOUBLE_EQ(n1[3], 0.001);
    EXPECT_EQ(nux_id_object(o[3]), NUX_FACE_ID);
    // Objects 8 and 9 stand where the second edge's face would be written twice. Each holds a pair
    // of zeros plus 0.001, naming edge 0 and its first object.
    double *r1 = vfifile_test_numbers(o[8]), *r2 = vfifile_test_numbers(o[9]);
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(static_cast<NUX_CP_LIST *>(o[8])->dim, 2);
    EXPECT_DOUBLE_EQ(r1[0], 0.001);
    EXPECT_DOUBLE_EQ(r1[1], 0.001);
    EXPECT_DOUBLE_EQ(r2[0], 0.001);
    EXPECT_DOUBLE_EQ(r2[1], 0.001);
    vfifile_test_free(o);
}

TEST_F(VfiFile, DamagedOrMissingFilesAreRefused)
{
    VfiFileRing in;
    as_vfi_ve *ring = nullptr;
    NUX_CURVE *lw = nullptr;
    int a, b;
    double v1, v2, v3;
    EXPECT_EQ(as_vfi_read_input_from_file(path("/none").c_str(), &ring, &lw, &a, &b, &v1, &v2, &v3), -1);
    EXPECT_EQ(as_vfi_write_input_to_file(path("/no/such/dir").c_str(), in.ring, in.lw, 0, 0, 0, 0, 0), -1);
    ASSERT_EQ(as_vfi_write_input_to_file(path("/a").c_str(), in.ring, in.lw, 0, 0, 0, 0, 0), 0);
    FILE *f = std::fopen(path("/a").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<char> bytes;
    // The int keeps EOF apart from a byte of value 255.
    for (int c; (c = std::fgetc(f)) != EOF;)
        bytes.push_back((char)c);
    std::fclose(f);
    // Every shorter file ends the read with -1 and nothing handed back.
    for (size_t len = 0; len < bytes.size(); len += 5) {
        // Mode "wb" empties the file first, so it holds exactly len bytes. The lengths start at 0
        // and stay below the full size.
        FILE *g = std::fopen(path("/b").c_str(), "wb");
        std::fwrite(bytes.data(), 1, len, g);
        std::fclose(g);
        EXPECT_EQ(as_vfi_read_input_from_file(path("/b").c_str(), &ring, &lw, &a, &b, &v1, &v2, &v3), -1) << len;
        EXPECT_EQ(ring, nullptr);
        EXPECT_EQ(lw, nullptr);
    }
    // A reference to an edge not read yet.
    FILE *g = std::fopen(path("/c").c_str(), "wb");
    // The header announces one edge, and its selectors are both 1 with no parameter curves. The
    // reference then names edge 3, which cannot have been read.
    const double head[6] = {1.001, 0.001, 0.001, 0, 0, 0}, nums[4] = {2.001, 2.001, 0.001, 0.001},
                 ref[2] = {3.001, 0.001};
    for (const double *x : {head, nums, ref}) {
        // The arrays have decayed to pointers and lost their sizes, so the address tells which one
        // this is.
        const int dim = x == head ? 6 : (x == nums ? 4 : 2);
        NUX_CP_LIST *l = nux_bld_cpl(nullptr, nullptr, 1, dim);
        for (int k = 0; k < dim; ++k)
            l->cp1->P[k] = x[k];
        nux_write(l, g);
        // The law has to follow the header directly, as in a file from the writer; otherwise the
        // read would fail before it reaches the reference.
        if (x == head)
            nux_write(in.lw, g);
        nux_delete(&l);
    }
    std::fclose(g);
    EXPECT_EQ(as_vfi_read_input_from_file(path("/c").c_str(), &ring, &lw, &a, &b, &v1, &v2, &v3), -1);
    EXPECT_EQ(ring, nullptr);
}

TEST_F(VfiFile, TrueUpInputHoldsFiveOrEightObjectsAndReadsBack)
{
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
    NUX_SURFACE *base = nux_srf_pln(O, X, Y), *f1 = nux_srf_pln(O, X, Z), *f2 = nux_srf_pln(Y, X, Z);
    const double a[2] = {0, 0}, b[2] = {1, 0};
    NUX_CURVE *p1 = nux_crv_line_t2pt(0, 1, a, b, 2), *p2 = nux_crv_line_t2pt(0, 1, b, a, 2);
    NUX_CURVE *r1 = vfitest::line3(0, 1, O, X), *r2 = vfitest::line3(0, 1, Y, X);
    // Without f2 the whole second set is dropped, even though p2, r2 and 0.75 are still passed.
    // That leaves 5 objects instead of 8, and the second number reads back as 0.
    for (bool two : {false, true}) {
        ASSERT_EQ(as_vfi_true_up_write_input(path("/a").c_str(), f1, two ? f2 : nullptr, base, p1, p2, r1, r2, 0.25,
                                             0.75),
                  0);
        std::vector<void *> o = vfifile_test_objects(path("/a"));
        EXPECT_EQ(o.size(), two ? 8u : 5u);
        vfifile_test_free(o);
        // The slots start uninitialised, so the read itself must set each one, with null for an
        // absent object.
        void *g[7];
        double c1 = 0, c2 = 0;
        ASSERT_EQ(as_vfi_true_up_read_input(path("/a").c_str(), &g[0], &g[1], &g[2], &g[3], &g[4], &g[5], &g[6], &c1,
                                            &c2),
                  0);
        EXPECT_EQ(c1, 0.25);
        EXPECT_EQ(c2, two ? 0.75 : 0.0);
        void *want[7] = {f1, two ? f2 : nullptr, base, p1, two ? p2 : nullptr, r1, two ? r2 : nullptr};
        for (int k = 0; k < 7; ++k) {
            if (!want[k]) {
                EXPECT_EQ(g[k], nullptr) << k;
                continue;
            }
            EXPECT_EQ(nux_compare(g[k], want[k]), 0) << k;
            // The objects read back are separate from the originals, so they are freed in every
            // round.
            nux_delete(&g[k]);
        }
    }
    // A file that starts with a curve is not a true-up input.
    ASSERT_EQ(as_vfi_true_up_write_input(path("/b").c_str(), r1, nullptr, p1, p1, nullptr, r1, nullptr, 0, 0), 0);
    void *g[7];
    double c1, c2;
    EXPECT_EQ(as_vfi_true_up_read_input(path("/b").c_str(), &g[0], &g[1], &g[2], &g[3], &g[4], &g[5], &g[6], &c1, &c2),
              -1);
    EXPECT_EQ(g[2], nullptr);
    EXPECT_EQ(as_vfi_true_up_read_input(path("/none").c_str(), &g[0], &g[1], &g[2], &g[3], &g[4], &g[5], &g[6], &c1,
                                        &c2),
              -1);
    for (NUX_CURVE *c : {p1, p2, r1, r2})
        nux_delete(&c);
    for (NUX_SURFACE *s : {base, f1, f2})
        nux_delete(&s);
}

} // namespace
