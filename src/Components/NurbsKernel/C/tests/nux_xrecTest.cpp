// Intersection result records: builders and rings, the header classes'
// copies, comparisons, sizes, prints, checks and deletes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssxana/nux_ssxsing.h"

namespace {

// Builds intersection records and headers by hand, then exercises the generic object calls and the
// matching delete functions on them. Records form circular lists: building with no neighbour
// starts a ring of one, and building before the first record appends at the tail. Headers point at
// such rings, and deleting a header frees its ring, whereas the curves given to a curve-curve
// header stay with the caller. Many tests change one field at a time, because each compare or
// check code names the first difference or defect found. This string collects printed text while
// xrec_capture is installed as the print function.
std::string xrec_captured;
int xrec_capture(const char *text)
{
    // Appends because one nux_print call may deliver its text in several pieces.
    xrec_captured += text;
    return 0;
}

void *xrec_line(double y)
{
    const double P0[3] = {0, y, 0}, P1[3] = {1, y, 0};
    return nux_crv_line_t2pt(0.0, 1.0, P0, P1, 3);
}

// A header over two lines with n records, record i at s = i, t = 2i.
NUX_XCC_HEADER *xrec_xcc(void *a, void *b, int n)
{
    NUX_XCC_HEADER *h = nux_bld_ccxh_eps(a, b, 0.1, nullptr);
    for (int i = 0; i < n; ++i) {
        const double A[3] = {1.0 * i, 0, 0}, B[3] = {1.0 * i, 1e-3, 0};
        // On the first pass ccxd0 is null and the record starts the ring. Later records go before
        // the head, which in a ring is the tail, so ccxd0 stays record 0 and the order follows i.
        NUX_CCXD_EPS *r = nux_bld_ccxd_eps(h->ccxd0, nullptr, i, 2 * i, A, B, 1e-3, 0, 3);
        if (!h->ccxd0)
            h->ccxd0 = r;
    }
    return h;
}

} // namespace

class NuxXrec : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxXrec, BuildersPlaceFillAndSwap)
{
    const double P[2] = {3, 4}, Q[2] = {5, 6};
    NUX_CCXD *first = nux_bld_ccxd(nullptr, nullptr, 0.5, 0.25, P, 2);
    EXPECT_EQ(first->next, first);
    // The input points are 2D; the missing third coordinate is stored as 0.
    EXPECT_EQ(first->P[2], 0.0);
    EXPECT_EQ(first->ovl, 0);
    NUX_CCXD *second = nux_bld_ccxd(first, nullptr, 0.7, 0.1, Q, 2);
    EXPECT_EQ(first->prev, second) << "building before the first appends";
    EXPECT_EQ(second->next, first);
    NUX_CCXH *h = nux_bld_ccxh(nullptr, 2, first);
    EXPECT_EQ(h->ccxd0, first);
    nux_db_ccxd(&second);
    EXPECT_EQ(second, nullptr);
    // Deleting one record unlinks it, leaving the first as a ring of one again. That record is
    // then freed through the header.
    EXPECT_EQ(first->next, first);
    nux_db_ccxh(&h);
    EXPECT_EQ(h, nullptr);
    // Deleting again through the nulled pointer, or passing no pointer at all, must do nothing.
    nux_db_ccxh(&h);
    nux_db_ccxh(nullptr);

    NUX_CCXD_EPS *plain = nux_bld_ccxd_eps(nullptr, nullptr, 0.1, 0.9, P, Q, 2.0, 0, 2);
    // The flag before the dimension exchanges the two sides: parameters 0.1 and 0.9 trade places,
    // and so do points A and B.
    NUX_CCXD_EPS *swapped = nux_bld_ccxd_eps(nullptr, nullptr, 0.1, 0.9, P, Q, 2.0, 1, 2);
    EXPECT_EQ(plain->s, 0.1);
    EXPECT_EQ(plain->A[0], 3.0);
    EXPECT_EQ(swapped->s, 0.9);
    EXPECT_EQ(swapped->t, 0.1);
    EXPECT_EQ(swapped->A[0], 5.0);
    EXPECT_EQ(swapped->A[1], 6.0);
    EXPECT_EQ(swapped->A[2], 0.0);
    EXPECT_EQ(swapped->B[0], 3.0);
    EXPECT_EQ(swapped->parallel, 0);
    // This call deletes a whole ring, the next one a single record; each ring here has just one.
    nux_db_ccxdl_eps(&plain);
    nux_db_ccxd_eps(&swapped);
    EXPECT_EQ(plain, nullptr);
}

TEST_F(NuxXrec, CurveCurveHeaderCopiesComparesAndSizes)
{
    void *a = xrec_line(0), *b = xrec_line(1);
    NUX_XCC_HEADER *fresh = static_cast<NUX_XCC_HEADER *>(nux_create(NUX_XCC_HEADER_ID));
    // A header starts with eps at -1, and it does not pass its check until it has been filled.
    EXPECT_EQ(fresh->eps, -1.0);
    EXPECT_EQ(nux_check(fresh), 2);
    nux_delete(&fresh);

    NUX_XCC_HEADER *h = xrec_xcc(a, b, 3);
    EXPECT_EQ(nux_check(h), 0);
    // The size covers the header and its three records but not the two curves, which it only
    // refers to.
    EXPECT_EQ(nux_size(h), static_cast<int>(sizeof(NUX_XCC_HEADER) + 3 * sizeof(NUX_CCXD_EPS)));
    NUX_XCC_HEADER *copy = static_cast<NUX_XCC_HEADER *>(nux_copy(h));
    ASSERT_NE(copy, nullptr);
    // The copy does not take over eps: the source has 0.1 and the copy holds -1. The comparison
    // below still reports equal, so eps plays no part in it for this class.
    EXPECT_EQ(copy->eps, -1.0);
    EXPECT_EQ(copy->crvA, a);
    // The copy has a ring of its own but points to the same curves.
    EXPECT_NE(copy->ccxd0, h->ccxd0);
    EXPECT_EQ(nux_compare(h, copy), 0);
    // Changes the third record, so the comparison has to walk the ring past its first two.
    copy->ccxd0->next->next->parallel = 1;
    EXPECT_EQ(nux_compare(h, copy), 514);
    // Undone first, so that s is the only difference when the next code is checked.
    copy->ccxd0->next->next->parallel = 0;
    copy->ccxd0->s = 0.5;
    EXPECT_EQ(nux_compare(h, copy), 505);
    NUX_XCC_HEADER *shorter = xrec_xcc(a, b, 2);
    // Unequal record counts give a code for each direction: 503 when the second header runs out
    // first, 504 when the first does.
    EXPECT_EQ(nux_compare(h, shorter), 503);
    EXPECT_EQ(nux_compare(shorter, h), 504);
    // Stored forms are not supported: the write fails as writes fail.
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(nux_write(h, f), -1);
    std::fclose(f);
    nux_db_ccxh_eps(&shorter);
    nux_delete(&copy);
    EXPECT_EQ(nux_db_ccxh_eps(&h), 0);
    EXPECT_EQ(h, nullptr);
    // The curves outlive their headers.
    EXPECT_EQ(nux_check(a), 0);
    nux_delete(&a);
    nux_delete(&b);
}

TEST_F(NuxXrec, CurveCurveHeaderPrintsParameterWithItsPoint)
{
    void *a = xrec_line(0), *b = xrec_line(1);
    NUX_XCC_HEADER *h = nux_bld_ccxh_eps(a, b, 0.5, nullptr);
    const double A[3] = {1, 2, 3}, B[3] = {4, 5, 6};
    h->ccxd0 = nux_bld_ccxd_eps(nullptr, nullptr, 0.25, 0.75, A, B, 2.0, 0, 3);
    // The previous print function is kept and put back after the second print, so later output
    // does not land in the captured string.
    nux_print_fn old = nux_init_prstr(xrec_capture);
    xrec_captured.clear();
    nux_print(h, 1);
    const std::string one = xrec_captured;
    xrec_captured.clear();
    // Level 1 gives the summary with the point count; level 2 is needed for the lines of each
    // record.
    nux_print(h, 2);
    nux_init_prstr(old);
    EXPECT_NE(one.find("eps = 0.5  crvA = "), std::string::npos);
    EXPECT_NE(one.find("1 points.\n"), std::string::npos);
    char line[200];
    // The expected text is built with the column widths of the print. The parameters share a line
    // with the x coordinates, so 0.25 stands beside 1 and 0.75 beside 4.
    std::snprintf(line, sizeof line, "crvA(%10g) = %12g    crvB(%10g) = %12g    |A-B| = %10g\n", 0.25, 1.0, 0.75, 4.0, 2.0);
    EXPECT_NE(xrec_captured.find(line), std::string::npos) << xrec_captured;
    // The z coordinates, 3 and 6, have a line without parameters.
    std::snprintf(line, sizeof line, "                   %12g                       %12g\n", 3.0, 6.0);
    EXPECT_NE(xrec_captured.find(line), std::string::npos) << xrec_captured;
    nux_delete(&h);
    nux_delete(&a);
    nux_delete(&b);
}

TEST_F(NuxXrec, CurveSurfaceHeaderChecksDistancesAndComparesEps)
{
    NUX_XCS_HEADER *h = nux_bld_csxh_eps(nullptr, nullptr, 0.001, nullptr);
    // Allocated directly as a ring of one, then filled by hand so that dist agrees with the gap
    // between C and S, 3 - 0 = 3.
    NUX_CSXD_EPS *r = static_cast<NUX_CSXD_EPS *>(nux_al_loop(nullptr, nullptr, static_cast<int>(sizeof(NUX_CSXD_EPS))));
    r->C[0] = 3.0;
    r->S[0] = 0.0;
    r->dist = 3.0;
    h->csxd0 = r;
    EXPECT_EQ(nux_check(h), 0);
    EXPECT_EQ(nux_count(h), 1);
    NUX_XCS_HEADER *copy = static_cast<NUX_XCS_HEADER *>(nux_copy(h));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(nux_compare(h, copy), 0);
    copy->eps = 0.002;
    // Unlike the curve-curve header, this class copies eps and compares it.
    EXPECT_EQ(nux_compare(h, copy), 518);
    copy->eps = 0.001;
    copy->csxd0->md_C_to_sv = 1;
    EXPECT_EQ(nux_compare(h, copy), 513);
    r->dist = 2.0;
    // C and S are still 3 apart, so a stored distance of 2 contradicts them.
    EXPECT_EQ(nux_check(h), 5);
    h->eps = -1.0;
    // The wrong distance is still in place, so code 4 shows that eps is checked before the
    // records.
    EXPECT_EQ(nux_check(h), 4);
    EXPECT_EQ(nux_size(h), static_cast<int>(sizeof(NUX_XCS_HEADER) + sizeof(NUX_CSXD_EPS)));
    nux_db_csxh_eps(&copy);
    nux_db_csxh_eps(&h);
    EXPECT_EQ(h, nullptr);
}

TEST_F(NuxXrec, SurfaceHeadersFromTheSameDataCompareEqual)
{
    // Gives each header its own segment and reference point, so that equality has to come from the
    // contents. The stored dist of 0.5 matches the gap between Va and Vb, 1.5 - 1.0.
    auto build = [](void *crv) {
        NUX_XSS_HEADER *h = static_cast<NUX_XSS_HEADER *>(nux_create(NUX_XSS_HEADER_ID));
        h->eps = 1e-3;
        h->ftol = 1e-4;
        NUX_CSEG *c = static_cast<NUX_CSEG *>(nux_al_loop(nullptr, nullptr, static_cast<int>(sizeof(NUX_CSEG))));
        c->V_id0 = 1;
        c->V_id1 = 2;
        c->crv = crv;
        h->cseg0 = c;
        NUX_REFPT *p = static_cast<NUX_REFPT *>(nux_al_loop(nullptr, nullptr, static_cast<int>(sizeof(NUX_REFPT))));
        p->Va[0] = 1.0;
        p->Vb[0] = 1.5;
        p->dist = 0.5;
        p->ptype = 3;
        h->refpt0 = p;
        return h;
    };
    NUX_XSS_HEADER *a = build(xrec_line(0)), *b = build(xrec_line(0));
    // The two lines are separate objects with the same geometry, so curves must be compared by
    // value and not by address.
    EXPECT_EQ(nux_compare(a, b), 0);
    EXPECT_EQ(nux_count(a), 1);
    // Indexing yields the curve of a segment, not the segment record.
    EXPECT_EQ(nux_index(a, 0), a->cseg0->crv);
    b->refpt0->ptype = 4;
    EXPECT_EQ(nux_compare(a, b), 525);
    b->cseg0->rhsB = 1;
    // The ptype difference remains, yet the code changes to 518: segments are compared ahead of
    // reference points.
    EXPECT_EQ(nux_compare(a, b), 518);
    // Without surfaces the header fails its check on the first.
    EXPECT_EQ(nux_check(a), 2);
    nux_delete(&a);
    nux_delete(&b);
}

TEST_F(NuxXrec, FaceHeaderDeletesItsNewTrimmingEdges)
{
    NUX_TEDL *l = nux_bld_tedl();
    EXPECT_EQ(l->next, l);
    EXPECT_EQ(l->te, nullptr);
    EXPECT_EQ(l->V_id0, 0);
    const double P0[2] = {0, 0}, P1[2] = {1, 0};
    // The edge and its line are made only for this record, and the test keeps no other pointer to
    // them. Deleting the header has to free both.
    l->te = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0.0, 0, -1, 1, nux_crv_line_t2pt(0.0, 1.0, P0, P1, 2), 0.0,
                       nullptr);
    NUX_XFF_HEADER *h = nux_bld_ffxh(nullptr, nullptr, l, nullptr, 1e-3);
    EXPECT_EQ(nux_check(h), 2);
    EXPECT_EQ(nux_compare(h, h), 0);
    // This header type cannot be copied; the call reports that with a null result.
    EXPECT_EQ(nux_copy(h), nullptr);
    // The edge is counted in full here, unlike the curves of a curve-curve header.
    EXPECT_EQ(nux_size(h), static_cast<int>(sizeof(NUX_XFF_HEADER) + sizeof(NUX_TEDL)) + nux_size(l->te));
    EXPECT_EQ(nux_db_ffxh(&h), 0); // the sanitizer catches a leaked edge
    EXPECT_EQ(h, nullptr);
}

TEST_F(NuxXrec, SurfaceSurface3dHeaderOwnsItsLists)
{
    NUX_XSS_3D_HEADER *h = static_cast<NUX_XSS_3D_HEADER *>(nux_create(NUX_XSS_3D_HEADER_ID));
    // Setting ftol is enough to make an empty header pass its check; a negative value fails with 7
    // below.
    h->ftol = 0.5;
    EXPECT_EQ(nux_check(h), 0);
    EXPECT_EQ(nux_count(h), 0);
    NUX_XSS_3D_HEADER *copy = static_cast<NUX_XSS_3D_HEADER *>(nux_copy(h));
    ASSERT_NE(copy, nullptr);
    // Equality here also shows that ftol was copied, since a different value gives 506.
    EXPECT_EQ(nux_compare(h, copy), 0);
    copy->ftol = 0.25;
    EXPECT_EQ(nux_compare(h, copy), 506);
    h->ftol = -1.0;
    EXPECT_EQ(nux_check(h), 7);
    nux_delete(&copy);
    nux_delete(&h);
}

TEST_F(NuxXrec, FaceFaceDataRingsBuildInOrderAndFreeWhole)
{
    const double P1[3] = {1, 2, 3}, uv2[2] = {0.5, 0.25}, uv4[2] = {0.75, 1.0};
    NUX_FFXD *a = nux_bld_ffxd(nullptr, nullptr, nullptr, P1, nullptr, 1, 2, nullptr, uv2, nullptr, uv4, 3, 4,
                               nullptr, nullptr, 0.5, 0.25, 5, 6);
    // Built with a as its neighbour, so it joins the ring behind a. Its null points and parameter
    // pairs are accepted.
    NUX_FFXD *b = nux_bld_ffxd(a, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0,
                               nullptr, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->P1[2], 3.0);
    EXPECT_EQ(a->P2[0], 0.0);
    // The four parameter pairs keep their positions: a null pair leaves zeros in its slot and does
    // not shift the later ones.
    EXPECT_EQ(a->uv[0][0], 0.0);
    EXPECT_EQ(a->uv[1][0], 0.5);
    EXPECT_EQ(a->uv[3][1], 1.0);
    EXPECT_EQ(a->i5, 6);
    NUX_FAFBXD *fx = nux_bld_fAfBxd(nullptr, nullptr, nullptr, a);
    // The result is not kept because the new record is already in the ring of fx, through which
    // the header frees it.
    nux_bld_fAfBxd(fx, nullptr, nullptr, nullptr);
    NUX_FFXDH *h = nux_bld_ffxdh(fx);
    EXPECT_EQ(nux_db_ffxdh(&h), 0); // the sanitizer catches a leaked record
    EXPECT_EQ(h, nullptr);
    // With nothing left to delete the call returns 1 instead of 0, and the two calls below do the
    // same for a null argument.
    EXPECT_EQ(nux_db_ffxdh(&h), 1);
    EXPECT_EQ(nux_db_fAfBxd(nullptr), 1);
    EXPECT_EQ(nux_db_fAfBxdl(nullptr), 1);
}

TEST_F(NuxXrec, EdgeFaceDataFillsMissingPointsAndFreesSingularData)
{
    const double uv[2] = {0.1, 0.2};
    const int p0[2] = {1, 2}, p1[2] = {3, 4};
    NUX_TEFXD *d = nux_bld_tefxd(nullptr, nullptr, uv, p0, p1, nullptr, 7.0);
    EXPECT_EQ(d->uv[1], 0.2);
    EXPECT_EQ(d->ip1[0], 3);
    EXPECT_EQ(d->d, 7.0);
    // The record takes d, then e takes p and h takes e, so the one delete at the end must follow
    // the whole chain.
    NUX_TEFXDP *p = nux_bld_tefxdp(nullptr, 1, nullptr, nullptr, 1, 2, 3, 4, d);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(p->P[k], 1e20);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(p->R[k], 1e20);
    EXPECT_EQ(p->z6[5], 0.0);
    const double P[3] = {1, 1, 1};
    NUX_TEFXDP *q = nux_bld_tefxdp(p, 0, P, nullptr, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(p->next, q);
    EXPECT_EQ(q->P[0], 1.0);
    NUX_TEFXDE *e = nux_bld_tefxde(nullptr, nullptr, p);
    NUX_TEFXDH *h = nux_bld_tefxdh(e);
    // A point's singular-point record goes with it.
    q->sing = nux_bld_xss_sing_pt(nullptr, nullptr);
    ASSERT_NE(q->sing, nullptr);
    EXPECT_EQ(nux_db_tefxdh(&h), 0);
    EXPECT_EQ(h, nullptr);
}
