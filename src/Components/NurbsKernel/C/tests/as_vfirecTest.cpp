// Records and lookups of the variable fillet: rings, the radius law and the
// spine beyond its ends.
#include <gtest/gtest.h>

#include "NurbsKernel/C/varfillets/as_vfi.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "as_vfiTestUtil.h"
#include "nux_ccxTestUtil.h"

namespace {

// Builds small records by hand and checks what the lookups return and which pointers are left
// afterwards. The radius law and the spine are both read outside their domain, where they must go
// on as straight lines. Record rings are circular: a null ring starts a new one, and a given
// record gets the new one as its successor. Freeing a ring takes a flag saying whether the faces
// and surfaces its records hold go too, so each test deletes what the ring leaves behind.
struct VfiRec : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(VfiRec, LawIsExtendedStraightAndANegativeRadiusFails)
{
    NUX_CURVE *lw = vfitest::law(0.0, 1.0, 2.0, -2.0);
    struct Case {
        // The law is r = 2 - 4u, so u = -0.5 gives 4 and u = 0.75 gives -1. A negative radius
        // returns -1, yet r and dr are still written with the true values.
        double u, r, dr;
        int res;
    } cases[] = {{0.25, 1.0, -4.0, 0}, {0.75, -1.0, -4.0, -1}, {-0.5, 4.0, -4.0, 0}, {1.5, -4.0, -4.0, -1}};
    for (const Case &c : cases) {
        double r = 9.0, dr = 9.0;
        EXPECT_EQ(as_vfi_get_r(c.u, lw, &r, &dr), c.res) << c.u;
        EXPECT_NEAR(r, c.r, 1e-12) << c.u;
        EXPECT_NEAR(dr, c.dr, 1e-12) << c.u;
    }
    double r = 9.0, dr = 9.0;
    EXPECT_EQ(as_vfi_get_r(0.5, nullptr, &r, &dr), -1);
    EXPECT_EQ(r, 0.0);
    nux_delete(&lw);
}

TEST_F(VfiRec, SpineIsFoundPerPieceAndContinuesAlongItsEndTangents)
{
    // Two pieces: (0,0,0) -> (1,0,0) over [0, 1], then up to (1,2,0) over [1, 2].
    const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0}, C[3] = {1, 2, 0};
    as_vfi_ve *ring = as_vfi_ve_bld(nullptr, nullptr, nullptr, 1, 1, vfitest::line3(0, 1, A, B), nullptr, nullptr);
    as_vfi_ve *second = as_vfi_ve_bld(ring, nullptr, nullptr, 1, 1, vfitest::line3(1, 2, B, C), nullptr, nullptr);
    double s, e;
    // With flag 1 the range spans the whole ring, [0, 2]; with 0 it is the given record's own
    // piece, [0, 1].
    ASSERT_EQ(as_vfi_get_ve_range(ring, 1, &s, &e), 0);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(e, 2.0);
    ASSERT_EQ(as_vfi_get_ve_range(ring, 0, &s, &e), 0);
    EXPECT_EQ(e, 1.0);
    struct Case {
        double u;
        as_vfi_ve *ve;
        // Beyond the ends the point moves along the end derivative: u = 3 is 1 past the end, so
        // (1,2,0) + 1 * (0,2,0) = (1,4,0).
        double P[3], D1[3];
    } cases[] = {{0.5, ring, {0.5, 0, 0}, {1, 0, 0}},
                 {1.5, second, {1, 1, 0}, {0, 2, 0}},
                 {-1.0, ring, {-1, 0, 0}, {1, 0, 0}},
                 {3.0, second, {1, 4, 0}, {0, 2, 0}}};
    for (const Case &c : cases) {
        double P[3], D1[3], D2[3] = {7, 7, 7};
        EXPECT_EQ(as_vfi_find_ve_u(ring, c.u, P, D1, D2), c.ve) << c.u;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(P[k], c.P[k], 1e-12) << c.u;
            EXPECT_NEAR(D1[k], c.D1[k], 1e-12) << c.u;
            EXPECT_NEAR(D2[k], 0.0, 1e-12) << c.u;
        }
    }
    as_vfi_db_ve_loop(&ring, 0);
    EXPECT_EQ(ring, nullptr);
}

TEST_F(VfiRec, FreeingMovesTheHeadAndClearsTheSlot)
{
    as_vfi_rail_rec *head = as_vfi_rail_bld(nullptr, nullptr, nullptr, nullptr, 1);
    as_vfi_rail_rec *b = as_vfi_rail_bld(head, nullptr, nullptr, nullptr, 0);
    as_vfi_rail_rec *c = as_vfi_rail_bld(b, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(head->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->next, head);
    // h aliases the head, so freeing through h must also move head to b, or head would dangle.
    // With h cleared, the next call returns 0.
    as_vfi_rail_rec *h = head;
    EXPECT_EQ(as_vfi_db_rail(&head, &h), 1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(head, b);
    EXPECT_EQ(b->prev, c);
    EXPECT_EQ(as_vfi_db_rail(&head, &h), 0);
    as_vfi_db_rail_loop(&head);
    EXPECT_EQ(head, nullptr);
}

TEST_F(VfiRec, FreeingWithObjectsFreesASharedFaceOnce)
{
    // Both sides of both edges hold the same face, and the second edge a
    // surface of its own: the allocation balance returns to where it was.
    nuxtest::MemCount mem;
    {
        const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
        NUX_FACE *f = nux_face_srf(nux_srf_pln(O, X, Y));
        NUX_SURFACE *s = nux_srf_pln(O, X, Y);
        as_vfi_ve *ring = as_vfi_ve_bld(nullptr, f, f, 1, 1, vfitest::line3(0, 1, O, X), nullptr, nullptr);
        as_vfi_ve_bld(ring, f, s, 1, 1, vfitest::line3(1, 2, X, Y), nullptr, nullptr);
        // Four object slots hold just two objects, f three times and s once. Flag 1 frees both, so
        // nothing is deleted by hand here.
        as_vfi_db_ve_loop(&ring, 1);
        EXPECT_EQ(ring, nullptr);
    }
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(VfiRec, SideOrientationFollowsSelectorAndFaceFlip)
{
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    NUX_SURFACE *s = nux_srf_pln(O, X, Y);
    NUX_FACE *f = nux_face_srf(nux_srf_pln(O, X, Y));
    NUX_FACE *fo;
    NUX_SURFACE *so;
    EXPECT_EQ(as_vfi_obj_get_fsrf(s, 1, &fo, &so), 1);
    EXPECT_EQ(fo, nullptr);
    EXPECT_EQ(so, s);
    EXPECT_EQ(as_vfi_obj_get_fsrf(s, 0, &fo, &so), -1);
    EXPECT_EQ(as_vfi_obj_get_fsrf(f, 1, &fo, &so), 1);
    EXPECT_EQ(fo, f);
    EXPECT_EQ(as_vfi_obj_get_fsrf(f, -1, &fo, &so), -1);
    f->flipnorm = 1;
    // The flip turns selector -1 into 1, but selector 0 still gives -1, so on a face 0 is not the
    // same as -1.
    EXPECT_EQ(as_vfi_obj_get_fsrf(f, 0, &fo, &so), -1);
    EXPECT_EQ(as_vfi_obj_get_fsrf(f, -1, &fo, &so), 1);
    NUX_CURVE *c = vfitest::line3(0, 1, O, X);
    EXPECT_EQ(as_vfi_obj_get_fsrf(c, 1, &fo, &so), 0);
    EXPECT_EQ(so, nullptr);
    nux_delete(&c);
    nux_delete(&f);
    nux_delete(&s);
}

} // namespace
