// Working records of surface/surface intersection runs: ring building,
// the finished-segment rule, common-normal records and complete release.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "nux_ccxTestUtil.h"

namespace {

// Each test starts from nux_init and there is no TearDown, so a test that builds records must
// release them itself before it ends.
struct SsxRec : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// The text buffer is shared because the print hook is a plain function pointer and carries no
// object to write into. Being a function-local static, it is built on first use.
std::string &ssxrec_test_out()
{
    static std::string s;
    return s;
}

int ssxrec_test_print(const char *text)
{
    ssxrec_test_out() += text;
    return 0;
}

// Collects what the kernel prints while it lives.
struct SsxRecCapture {
    // Whatever nux_init_prstr returned when the hook was installed; the destructor hands it back,
    // so a capture has to sit in its own scope and end before ordinary printing resumes.
    nux_print_fn prev;
    SsxRecCapture()
    {
        // Emptied at the start of each capture, so text found later comes from this scope alone.
        // For the same reason captures must not be nested: the inner one would wipe the outer
        // one's text.
        ssxrec_test_out().clear();
        prev = nux_init_prstr(ssxrec_test_print);
    }
    ~SsxRecCapture() { nux_init_prstr(prev); }
    // A reference to the shared buffer, not a snapshot: it grows with later prints and is emptied
    // by the next capture.
    const std::string &text() const { return ssxrec_test_out(); }
};

// Builds a ring of two points, the second appended by passing the first, and a segment that starts
// at one and ends at the other. The null first argument makes the segment a ring of its own; the
// caller releases it, directly or through a header.
NUX_XSS_PSEG *ssxrec_test_seg(int id0, int sei0, int id1, int sei1)
{
    NUX_XSSD *a = nux_bld_xssd(nullptr);
    NUX_XSSD *b = nux_bld_xssd(a);
    a->V_id = id0;
    a->s_e_i = sei0;
    b->V_id = id1;
    b->s_e_i = sei1;
    return nux_bld_xss_ptseg(nullptr, a, b, 0, 0, 0, 0);
}

// Equal V_id at both ends is a closed loop and finished whatever the marks. With different ids the
// start must carry exactly -2 and the end exactly 2: (-2, 2) passes, while (-1, 2), (-2, 1) and
// (-2, 3) do not.
TEST_F(SsxRec, PointSegmentIsFinishedWhenClosedOrBoundaryToBoundary)
{
    struct Case {
        int id0, sei0, id1, sei1, finished;
    } cases[] = {
        {7, 0, 7, 0, 1},   // closed loop, whatever the indicators
        {7, -1, 7, 4, 1},  //
        {7, 2, 7, -2, 1},  // a loop even with reversed boundary marks
        {1, -2, 2, 2, 1},  // boundary to boundary
        {1, -1, 2, 2, 0},  // enters a span pair only
        {1, -2, 2, 1, 0},  // leaves a span pair only
        {1, 2, 2, -2, 0},  // the marks the wrong way round
        {1, -2, 2, 3, 0},
    };
    for (const Case &c : cases) {
        NUX_XSS_PSEG *s = ssxrec_test_seg(c.id0, c.sei0, c.id1, c.sei1);
        EXPECT_EQ(nux_q_xss_ptseg_fin(s), c.finished) << c.id0 << " " << c.sei0 << " " << c.id1 << " " << c.sei1;
        // The destroyer takes the address of the pointer and nulls it, which the next check relies
        // on.
        nux_db_xss_ptseg(&s);
        EXPECT_EQ(s, nullptr);
    }
}

TEST_F(SsxRec, UnfinishedReportCountsNullEndsAndOpenSegments)
{
    // Stands before the first allocation so that the zero block count at the end covers everything
    // the test builds.
    nuxtest::MemCount mem;
    NUX_XSS_HEADER *h = nux_bld_xss_Hsegs(nullptr, nullptr, 1e-3, 1e-2, nullptr, nullptr, nullptr);
    NUX_XSS_PSEG *ring = ssxrec_test_seg(3, 0, 3, 0);
    // Different ids with marks -1 and 1, so it is neither a loop nor boundary to boundary and has
    // to be counted as unfinished.
    NUX_XSS_PSEG *open = ssxrec_test_seg(1, -1, 2, 1);
    // Splice the open one into the ring and add one without an end.
    open->next = open->prev = nullptr;
    // A fresh member of the ring, built without ends, takes over the two points of the open
    // segment.
    NUX_XSS_PSEG *tmp = nux_bld_xss_ptseg(ring, nullptr, nullptr, 0, 0, 0, 0);
    tmp->ssxd0 = open->ssxd0;
    tmp->ssxd1 = open->ssxd1;
    void *o = open;
    // Only the segment record itself is given back here, with its size. Its points now belong to
    // tmp; releasing them along with it would leave tmp with dangling ends.
    nux_dal_mem(&o, static_cast<int>(sizeof(NUX_XSS_PSEG)));
    nux_bld_xss_ptseg(ring, nullptr, nullptr, 0, 0, 0, 0);
    // The header field is typed as the general NUX_PSEG, while the ring holds NUX_XSS_PSEG
    // records, hence the cast.
    h->pseg0 = reinterpret_cast<NUX_PSEG *>(ring);
    {
        SsxRecCapture cap;
        // Of three segments the loop 3 to 3 is finished; the open one and the one with null ends
        // make 2.
        EXPECT_EQ(nux_pr_xss_unfin(h), 2);
        EXPECT_NE(cap.text().find("point segment 2 has null end xssd"), std::string::npos);
        nux_pr_xss_segs("run", h);
        EXPECT_NE(cap.text().find("Surface/surface inters. segment data for run"), std::string::npos);
    }
    // Deleting the header must take the three segments and their points along, since nothing else
    // releases them.
    nux_delete(&h);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(SsxRec, CommonNormalsAppendBeforeTheHead)
{
    // The header lives on the stack, so only its ring needs releasing at the end.
    NUX_CNORMH h{1, nullptr};
    NUX_CNORMD *first = nux_add_cnormd(&h);
    ASSERT_EQ(h.cnormd0, first);
    EXPECT_EQ(first->next, first);
    EXPECT_EQ(first->prev, first);
    // Defaults of an unfilled record: id -1, distance -1 and no parameter boxes.
    EXPECT_EQ(first->V_id, -1);
    EXPECT_EQ(first->dist, -1.0);
    EXPECT_EQ(first->uvboxa, nullptr);
    NUX_CNORMD *second = nux_add_cnormd(&h);
    // This variant takes the address of the head pointer instead of the header, yet feeds the same
    // ring. The head stays put and the newest record is its prev, so forward order is order of
    // insertion.
    NUX_CNORMD *third = nux_add_cnormd_refd(&h.cnormd0);
    EXPECT_EQ(h.cnormd0, first);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->next, third);
    EXPECT_EQ(third->next, first);
    EXPECT_EQ(first->prev, third);
    EXPECT_EQ(third->prev, second);
    nux_db_cnorml(&h.cnormd0);
    EXPECT_EQ(h.cnormd0, nullptr);
}

// The distance is the step from the first point to the second measured along the first normal.
// From (0,0,0) to (0,0,-0.5) along up gives -0.5; along the second normal, down, it would be +0.5.
// The swapped points give +0.5. The sense flag is 1 when the normals agree and 0 when they oppose.
TEST_F(SsxRec, FilledCommonNormalGetsSignedDistanceAndSense)
{
    const double Va[3] = {0, 0, 0}, Vb[3] = {0, 0, -0.5}, z2[2] = {0.25, 0.75};
    const double up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
    NUX_CNORMD *c = nux_bld_cnorm_data_rec(nullptr, 0, 4, Va, Vb, up, down, z2, z2, z2, z2);
    EXPECT_DOUBLE_EQ(c->dist, -0.5);
    EXPECT_EQ(c->samedir, 0);
    NUX_CNORMD *d = nux_bld_cnorm_data_rec(c, 0, 5, Vb, Va, up, up, z2, z2, z2, z2);
    EXPECT_DOUBLE_EQ(d->dist, 0.5);
    EXPECT_EQ(d->samedir, 1);
    // Passing c as the ring appended d to it, so the one release through c covers both.
    EXPECT_EQ(c->prev, d);
    nux_db_cnorml(&c);
}

TEST_F(SsxRec, CopyGivesTheTargetTheSourceBoxes)
{
    nuxtest::MemCount mem;
    const double Va[3] = {1, 2, 3}, Vb[3] = {1, 2, 4}, N[3] = {0, 0, 1};
    const double pa[2] = {0.1, 0.2}, pb[2] = {0.3, 0.4};
    NUX_CNORMD *src = nux_bld_cnorm_data_rec(nullptr, 0, 9, Va, Vb, N, N, pa, pb, pa, pb);
    // Creates boxes that enclose just the record's own parameters, so here min and max of the
    // first box both start at 0.1 in u.
    nux_ck_cnorm_uvboxes(src);
    src->uvboxa->max[0] = 0.5; // a grown box must travel as it is
    NUX_CNORMD *dst = nux_bld_cnormd(nullptr, nullptr);
    // The tag and the ring links belong to the target and must survive the copy, unlike the id,
    // the distance and the boxes.
    dst->tag = 3;
    nux_copy_cnormd(src, dst);
    EXPECT_EQ(dst->V_id, 9);
    EXPECT_EQ(dst->tag, 3);
    EXPECT_EQ(dst->next, dst);
    EXPECT_DOUBLE_EQ(dst->dist, 1.0);
    ASSERT_NE(dst->uvboxa, nullptr);
    ASSERT_NE(dst->uvboxb, nullptr);
    // The boxes are copied by value into separate storage. Were the pointer shared, releasing both
    // rings would free the same box twice.
    EXPECT_NE(dst->uvboxa, src->uvboxa);
    EXPECT_DOUBLE_EQ(dst->uvboxa->min[0], 0.1);
    EXPECT_DOUBLE_EQ(dst->uvboxa->max[0], 0.5);
    EXPECT_DOUBLE_EQ(dst->uvboxb->min[1], 0.4);
    EXPECT_DOUBLE_EQ(dst->uvboxb->max[1], 0.4);
    // A source without boxes gets its degenerate ones first.
    NUX_CNORMD *bare = nux_bld_cnorm_data_rec(nullptr, 0, 2, Va, Vb, N, N, pb, pa, pb, pa);
    // The target already has boxes from the first copy. They must be reused or released, or the
    // block count at the end would not reach zero.
    nux_copy_cnormd(bare, dst);
    ASSERT_NE(bare->uvboxa, nullptr);
    EXPECT_DOUBLE_EQ(dst->uvboxa->min[0], 0.3);
    EXPECT_DOUBLE_EQ(dst->uvboxa->max[0], 0.3);
    nux_db_cnorml(&src);
    nux_db_cnorml(&dst);
    nux_db_cnorml(&bare);
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(SsxRec, HeaderFreesItsRingOnlyWhenItOwnsIt)
{
    nuxtest::MemCount mem;
    // One record lent to three headers in turn. There is no direct release in this test: the last
    // header, with state 1, has to do it.
    NUX_CNORMD *shared = nux_bld_cnormd(nullptr, nullptr);
    for (int state : {-1, 0}) {
        NUX_XSS_HSPSP hs{};
        nux_Hspsp_cnormh_init(&hs);
        ASSERT_NE(hs.cnormh, nullptr);
        // Set by hand over what the initializer chose. With -1 or 0 the header itself goes but the
        // ring it points to is left alone; with 1 the ring goes too.
        hs.cnormh->state = state;
        hs.cnormh->cnormd0 = shared;
        nux_db_Hspsp_contents(&hs);
        EXPECT_EQ(hs.cnormh, nullptr);
        EXPECT_EQ(shared->V_id, -1); // still alive (ASan would object)
    }
    NUX_XSS_HSPSP hs{};
    nux_Hspsp_cnormh_init(&hs);
    hs.cnormh->state = 1;
    hs.cnormh->cnormd0 = shared;
    // Adds boxes so that the owning release has to free what hangs on the record as well as the
    // record.
    nux_ck_cnorm_uvboxes(shared);
    nux_db_Hspsp_contents(&hs);
    EXPECT_EQ(mem.blocks(), 0);
}

// In this table a sphere or torus is special with a plane, quadric, cylinder, cone, sphere or
// torus, and a cone with a cylinder or cone. Pairs with a free-form surface or a surface of
// revolution are not, nor are a plane with a plane or cylinder, or a quadric with a cone or plane.
TEST_F(SsxRec, SpecialPairsByType)
{
    enum { free_form = 0, plane = 1, cyl = 2, cone = 3, sphere = 4, torus = 5, rev = 6, quad = 21 };
    struct Case {
        int a, b, special;
    } cases[] = {
        {sphere, plane, 1}, {torus, quad, 1},  {sphere, cyl, 1},   {torus, cone, 1},  {sphere, torus, 1},
        {sphere, sphere, 1}, {cyl, cone, 1},   {cone, cone, 1},    {plane, plane, 0}, {plane, cyl, 0},
        {quad, cone, 0},     {quad, plane, 0}, {free_form, sphere, 0}, {cyl, rev, 0},  {free_form, free_form, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(nux_xss_q_special_pair(c.a, c.b), c.special) << c.a << " " << c.b;
        // The answer must not depend on which surface is called A.
        EXPECT_EQ(nux_xss_q_special_pair(c.b, c.a), c.special) << c.b << " " << c.a;
        NUX_SURFACE A{}, B{};
        A.stype = c.a;
        B.stype = c.b;
        NUX_XSS_HSPSP hs{};
        hs.srfA = &A;
        hs.srfB = &B;
        nux_Hspsp_cnormh_init(&hs);
        // The initializer reads both surface types: a special pair starts at state 0, other pairs
        // at -1. Neither state owns a ring, so the release below frees just the header.
        EXPECT_EQ(hs.cnormh->state, c.special ? 0 : -1);
        NUX_CNORMH *kept = hs.cnormh;
        nux_Hspsp_cnormh_init(&hs); // an existing header stays
        EXPECT_EQ(hs.cnormh, kept);
        nux_db_Hspsp_contents(&hs);
    }
}

TEST_F(SsxRec, InitCopiesTheResultHeaderAndClearsEverything)
{
    NUX_SURFACE A{}, B{};
    NUX_XSS_3D_HEADER x3{};
    x3.srfA = &A;
    x3.srfB = &B;
    x3.ftol = 0.01;
    NUX_XSS_HSPSP hs;
    NUX_XSS_HEADER hseg;
    // Both structs are filled with a nonzero pattern first. On zeroed memory the null checks below
    // would pass even if the initializer skipped a field.
    std::memset(&hs, 0x5a, sizeof hs);
    std::memset(&hseg, 0x5a, sizeof hseg);
    nux_init_Hspsp_Hsegs(&x3, 1e-4, &hs, &hseg);
    EXPECT_EQ(hs.srfA, &A);
    EXPECT_EQ(hseg.srfB, &B);
    EXPECT_DOUBLE_EQ(hs.eps, 1e-4);
    EXPECT_DOUBLE_EQ(hseg.ftol, 0.01);
    EXPECT_EQ(hs.treeA, nullptr);
    EXPECT_EQ(hs.cnormh, nullptr);
    EXPECT_EQ(hs.undist0, nullptr);
    EXPECT_EQ(hs.ve, nullptr);
    EXPECT_EQ(hseg.pseg0, nullptr);
    EXPECT_EQ(hseg.refpt0, nullptr);
}

TEST_F(SsxRec, VbCodesAreIndependentTwoBitFields)
{
    NUX_XSS_VE_VB *vb = nux_bld_xss_ve_vb(nullptr, 0.5);
    EXPECT_EQ(vb->codes, 0u);
    // The named constants are bit positions. Adding 2 steps to the next field of a group, so EAEB
    // + 2 * 3 is its fourth field.
    const int bits[] = {NUX_VE_VASB, NUX_VE_VBSA, NUX_VE_VAEB + 2, NUX_VE_VBEA, NUX_VE_EAEB + 2 * 3, NUX_VE_EBEA + 2 * 3};
    int k = 0;
    // Writes 1, 2, 3, 1, 2, 3 in turn. Zero is left out because it is the starting value and would
    // hide a lost write.
    for (int b : bits)
        nux_xss_ve_set_code(vb, b, 1 + (k++ % 3));
    k = 0;
    for (int b : bits)
        EXPECT_EQ(nux_xss_ve_code(vb, b), 1 + (k++ % 3)) << b;
    // 28 bits in use are room for fourteen two-bit fields; a set bit above them would mean a shift
    // went too far.
    EXPECT_EQ(vb->codes >> 28, 0u); // the top four bits stay unused
    // This field held 3, so writing 0 shows that setting replaces the old bits instead of adding
    // to them. The fourth EAEB field must keep its 2.
    nux_xss_ve_set_code(vb, NUX_VE_EBEA + 6, 0);
    EXPECT_EQ(nux_xss_ve_code(vb, NUX_VE_EBEA + 6), 0);
    EXPECT_EQ(nux_xss_ve_code(vb, NUX_VE_EAEB + 6), 2);
    void *q = vb;
    nux_dal_mem(&q, static_cast<int>(sizeof(NUX_XSS_VE_VB)));
}

// One of everything a run holds, released by the run's destroyer alone.
TEST_F(SsxRec, RunContentsAreReleasedCompletely)
{
    nuxtest::MemCount mem;
    NUX_XSS_HSPSP hs{};
    // Zeroes each record, because the records are linked by hand and the destroyer follows their
    // pointers: a link left unset must read as null.
    auto al = [](int n) {
        void *p = nux_al_mem(n);
        std::memset(p, 0, static_cast<size_t>(n));
        return p;
    };
    // A span of A with two span pairs, each with all five rings.
    NUX_XSS_SPA *spa = static_cast<NUX_XSS_SPA *>(al(sizeof(NUX_XSS_SPA)));
    spa->next = spa->prev = spa;
    hs.spa0 = spa;
    for (int i = 0; i < 2; ++i) {
        NUX_XSS_SPASPB *p = static_cast<NUX_XSS_SPASPB *>(al(sizeof(NUX_XSS_SPASPB)));
        if (!spa->spspb0) {
            p->next = p->prev = p;
            spa->spspb0 = p;
        } else {
            p->next = spa->spspb0;
            // The old tail has to be read from the head's prev before the last statement of this
            // branch overwrites it. With two records the old tail is the head itself.
            p->prev = spa->spspb0->prev;
            p->prev->next = p;
            spa->spspb0->prev = p;
        }
        p->xssd0 = nux_bld_xssd(nullptr);
        nux_bld_xssd(p->xssd0);
        nux_ck_cnorm_uvboxes(nux_add_cnormd_refd(&p->cnormd0));
        NUX_XSS_INACT *in = nux_bld_xss_inact(&p->inact0);
        // The record keeps the address of the head pointer of its ring, so it can be traced back
        // to the span pair that holds it.
        EXPECT_EQ(in->holder, &p->inact0);
        EXPECT_EQ(in->cornerA, -1);
        NUX_XSS_AUX *aux = static_cast<NUX_XSS_AUX *>(al(sizeof(NUX_XSS_AUX)));
        // A ring of one links to itself in both directions; null links would break a loop that
        // runs until it meets the head again.
        aux->next = aux->prev = aux;
        p->aux_pts = aux;
        NUX_XSS_AUX *ax = static_cast<NUX_XSS_AUX *>(al(sizeof(NUX_XSS_AUX)));
        ax->next = ax->prev = ax;
        p->aux_xs = ax;
    }
    // V/E: UA -> VA -> UB -> VB with both kinds of points and a crossing ring.
    hs.ve = static_cast<NUX_XSS_VE *>(al(sizeof(NUX_XSS_VE)));
    NUX_XSS_VE_LVL *lv[3];
    // UA, VA and UB levels share one record type, each the child of the one before. The VB record
    // below them has a type of its own and is hung on the third level after the loop.
    for (int d = 0; d < 3; ++d) {
        lv[d] = static_cast<NUX_XSS_VE_LVL *>(al(sizeof(NUX_XSS_VE_LVL)));
        lv[d]->next = lv[d]->prev = lv[d];
        if (d)
            lv[d - 1]->child0 = lv[d];
    }
    hs.ve->ua0 = lv[0];
    NUX_XSS_VE_VB *vb = nux_bld_xss_ve_vb(lv[2], 1.0);
    lv[2]->child0 = vb;
    // One point on a surface, one point on a curve and one crossing, each in a different slot; the
    // summary below must report exactly 1 of each.
    vb->VAonSB = static_cast<NUX_XSS_PONSRF *>(al(sizeof(NUX_XSS_PONSRF)));
    vb->VBonEA[1] = static_cast<NUX_XSS_PONCRV *>(al(sizeof(NUX_XSS_PONCRV)));
    const double P[3] = {0, 0, 0};
    vb->EAxEB[1][0] = nux_bld_ccxd_eps(nullptr, nullptr, 0.5, 0.5, P, P, 0.0, 0, 3);
    {
        SsxRecCapture cap;
        nux_xss_pr_ve(hs.ve, 0);
        EXPECT_NE(cap.text().find("SUMMARY OF VE DATA MEMORY"), std::string::npos);
        EXPECT_NE(cap.text().find("UA 1 VA 1 UB 1 VB 1 poncrv 1 ponsrf 1 crossings 1"), std::string::npos)
            << cap.text();
    }
    // A two-leaf tree whose first leaf owns one polyline and lends it to the other.
    NUX_XSS_TNODE *root = static_cast<NUX_XSS_TNODE *>(al(sizeof(NUX_XSS_TNODE)));
    root->box = nux_bld_mmbox(3);
    for (int c = 0; c < 2; ++c) {
        NUX_XSS_TNODE *l = static_cast<NUX_XSS_TNODE *>(al(sizeof(NUX_XSS_TNODE)));
        l->parent = root;
        l->box = nux_bld_mmbox(3);
        root->child[c] = l;
    }
    root->child[0]->edge[1] = nux_bld_ply(3);
    // Marks which leaf releases the polyline. The other leaf points to the same one with its flag
    // left at 0; setting both would free it twice.
    root->child[0]->own[1] = 1;
    root->child[1]->edge[3] = root->child[0]->edge[1];
    NUX_XSS_TPAIR *tp = static_cast<NUX_XSS_TPAIR *>(al(sizeof(NUX_XSS_TPAIR)));
    // The pair record belongs to the first leaf and merely refers to the second, which the tree
    // releases through its parent.
    tp->leaf = root->child[1];
    tp->csx[2] = static_cast<NUX_CSXD_EPS *>(al(sizeof(NUX_CSXD_EPS)));
    tp->csx[2]->next = tp->csx[2]->prev = tp->csx[2];
    root->child[0]->pairs = tp;
    hs.treeA = root;
    {
        SsxRecCapture cap;
        nux_pr_xss_treecs(&hs);
        EXPECT_NE(cap.text().find("Looping over treeA's leaves"), std::string::npos);
        EXPECT_NE(cap.text().find("edge 2:"), std::string::npos);
        // At this point the run has no common-normal header at all, which is reported as "not
        // special case". Further down an existing header with an empty ring gives a different
        // message.
        nux_pr_xss_ph("run", &hs);
        EXPECT_NE(cap.text().find("no global common normal points; not special case"), std::string::npos);
        EXPECT_NE(cap.text().find("inactive point data"), std::string::npos);
    }
    hs.undist0 = nux_bld_xssd(nullptr);
    NUX_XSS_3D_HEADER x3{};
    NUX_XSS_HSPSP probe{};
    // Also shows that the segment header may be null. The probe is given nothing to own and needs
    // no release.
    nux_init_Hspsp_Hsegs(&x3, 0.0, &probe, nullptr);
    nux_Hspsp_cnormh_init(&hs);
    // State 1 makes the ring the run's own, so the common normal added below must be freed with
    // the run.
    hs.cnormh->state = 1;
    {
        SsxRecCapture cap;
        nux_pr_xss_ph("run", &hs);
        EXPECT_NE(cap.text().find("no special case global cnorms were found"), std::string::npos);
    }
    nux_add_cnormd(hs.cnormh);
    // The single release for the whole structure: spans, pairs with their rings, V/E levels, tree,
    // loose points and common normals. It also nulls the heads, which is what makes the second
    // call harmless.
    nux_db_Hspsp_contents(&hs);
    EXPECT_EQ(hs.spa0, nullptr);
    EXPECT_EQ(hs.treeA, nullptr);
    EXPECT_EQ(hs.ve, nullptr);
    EXPECT_EQ(hs.undist0, nullptr);
    EXPECT_EQ(hs.cnormh, nullptr);
    EXPECT_EQ(mem.blocks(), 0);
    nux_db_Hspsp_contents(&hs); // a second release finds nothing
    nux_db_Hspsp_contents(nullptr);
}

TEST_F(SsxRec, SegmentHeaderReleasesSegmentsCurvesAndPoints)
{
    nuxtest::MemCount mem;
    NUX_XSS_HEADER *h = nux_bld_xss_Hsegs(nullptr, nullptr, 1e-3, 1e-2, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->id, NUX_XSS_HEADER_ID);
    NUX_XSS_PSEG *segs = ssxrec_test_seg(1, -2, 2, 2);
    // A segment with a start but no end; release and size must both cope with the null end.
    nux_bld_xss_ptseg(segs, nux_bld_xssd(nullptr), nullptr, 10, 0, -10, 0);
    h->pseg0 = reinterpret_cast<NUX_PSEG *>(segs);
    const double Va[3] = {1, 2, 3}, Vb[3] = {1, 2, 3.5}, uv[2] = {0.5, 0.5};
    h->refpt0 = nux_bld_xss_seg_refpt(nullptr, 4, Va, Vb, uv, uv, 0.5, 0);
    NUX_REFPT *r2 = nux_bld_xss_seg_refpt(h->refpt0, 5, Vb, Va, uv, uv, 0.5, 2);
    // Reference points are appended at the tail too, so the newest is the head's prev.
    EXPECT_EQ(h->refpt0->prev, r2);
    EXPECT_DOUBLE_EQ(r2->Va[2], 3.5);
    h->cseg0 = nux_bld_xss_crvseg(nullptr, 1, 2, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0);
    // The size counts the point segments as the records they are.
    EXPECT_EQ(nux_size(h), static_cast<int>(sizeof(NUX_XSS_HEADER) + sizeof(NUX_CSEG) + 2 * sizeof(NUX_XSS_PSEG) +
                                            2 * sizeof(NUX_REFPT)));
    nux_delete(&h);
    EXPECT_EQ(mem.blocks(), 0);
    // A header kept outside the object system.
    NUX_XSS_HEADER *plain = static_cast<NUX_XSS_HEADER *>(nux_al_mem(static_cast<int>(sizeof(NUX_XSS_HEADER))));
    // A header allocated directly has no object id set, so it goes through nux_db_Hsegs instead of
    // nux_delete. Zeroing keeps its other rings empty for that call.
    std::memset(plain, 0, sizeof *plain);
    plain->pseg0 = reinterpret_cast<NUX_PSEG *>(ssxrec_test_seg(1, 0, 1, 0));
    nux_db_Hsegs(&plain);
    EXPECT_EQ(plain, nullptr);
    EXPECT_EQ(mem.blocks(), 0);
}

} // namespace

// Bispan nodes at given (u, v) knot values; only the knot pointers matter.
struct SsxRecNodes {
    // The nodes point into this array, so an instance must outlive every record made from it, and
    // a copied instance would still point at the knots of its source.
    double k[4] = {0.0, 1.0, 2.0, 3.0};
    NUX_SNODE n[4][4]{};
    SsxRecNodes()
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                n[i][j].u = &k[i];
                n[i][j].v = &k[j];
            }
    }
    NUX_SNODE *at(int i, int j) { return &n[i][j]; }
};

// Writes each node of a ring as its two knot values, so u = 2, v = 1 reads "21 ". This is
// unambiguous because the knots are the single digits 0 to 3. A null ring gives an empty string;
// node_of picks the A or B node of a record.
template <class T, class F> std::string ssxrec_test_ring_keys(const T *ring, F node_of)
{
    std::string s;
    if (const T *r = ring)
        do {
            s += std::to_string(static_cast<int>(*node_of(r)->u)) + std::to_string(static_cast<int>(*node_of(r)->v)) + " ";
            r = r->next;
        } while (r != ring);
    return s;
}

// The lookup finds a record or makes it in place. Records are ordered by knot values, u first and
// then v, but recognized by the address of their node.
TEST_F(SsxRec, SpanPairLookupKeepsRingsAscendingByUThenV)
{
    nuxtest::MemCount mem;
    SsxRecNodes a, b;
    NUX_XSS_HSPSP hs{};
    // A's nodes out of order: each lands at its place, a smaller one at the head.
    const int order[][2] = {{2, 1}, {0, 3}, {2, 0}, {3, 0}, {0, 1}};
    for (const auto &o : order)
        ASSERT_NE(nux_xss_find_AB(&hs, a.at(o[0], o[1]), b.at(1, 1), nullptr), nullptr);
    EXPECT_EQ(ssxrec_test_ring_keys(hs.spa0, [](const NUX_XSS_SPA *s) { return s->nodeA; }), "01 03 20 21 30 ");
    EXPECT_EQ(hs.spa0->prev->nodeA, a.at(3, 0));
    // Pairs under one span record, the same rule.
    NUX_XSS_SPASPB *first = nux_xss_find_AB(&hs, a.at(2, 1), b.at(1, 1), nullptr);
    NUX_XSS_SPASPB *out = nullptr;
    NUX_XSS_SPASPB *p31 = nux_xss_find_AB(&hs, a.at(2, 1), b.at(3, 1), &out);
    NUX_XSS_SPASPB *p02 = nux_xss_find_AB(&hs, a.at(2, 1), b.at(0, 2), nullptr);
    NUX_XSS_SPASPB *p12 = nux_xss_find_AB(&hs, a.at(2, 1), b.at(1, 2), nullptr);
    EXPECT_EQ(out, p31);
    NUX_XSS_SPA *spa = first->spA;
    EXPECT_EQ(spa->nodeA, a.at(2, 1));
    EXPECT_EQ(spa->owner, &hs);
    EXPECT_EQ(ssxrec_test_ring_keys(spa->spspb0, [](const NUX_XSS_SPASPB *p) { return p->nodeB; }), "02 11 12 31 ");
    for (NUX_XSS_SPASPB *p : {first, p31, p02, p12}) {
        EXPECT_EQ(p->spA, spa);
        EXPECT_EQ(p->xssd0, nullptr);
        EXPECT_EQ(p->cnormd0, nullptr);
        EXPECT_EQ(p->inact0, nullptr);
    }
    // Found again by identity: nothing new.
    EXPECT_EQ(nux_xss_find_AB(&hs, a.at(2, 1), b.at(1, 2), nullptr), p12);
    // Looking up a span alone returns the record the pair lookup made, with its one pair still
    // under it.
    EXPECT_EQ(nux_xss_find_spA(&hs, a.at(0, 3))->spspb0->nodeB, b.at(1, 1));
    EXPECT_EQ(ssxrec_test_ring_keys(hs.spa0, [](const NUX_XSS_SPA *s) { return s->nodeA; }), "01 03 20 21 30 ");
    // A node with the same knot values but another identity is a new record.
    NUX_SNODE twin = *a.at(2, 1);
    EXPECT_NE(nux_xss_find_spA(&hs, &twin), spa);
    // Null inputs make nothing.
    NUX_XSS_SPASPB *none = p12;
    EXPECT_EQ(nux_xss_find_AB(nullptr, a.at(0, 0), b.at(0, 0), &none), nullptr);
    EXPECT_EQ(none, nullptr);
    // Refusing a null B node must happen before a span record is made for A's node: no 00 shows up
    // in the ring below.
    EXPECT_EQ(nux_xss_find_AB(&hs, a.at(0, 0), nullptr, nullptr), nullptr);
    EXPECT_EQ(nux_xss_find_spB(nullptr, b.at(0, 0)), nullptr);
    EXPECT_EQ(ssxrec_test_ring_keys(hs.spa0, [](const NUX_XSS_SPA *s) { return s->nodeA; }), "01 03 20 21 21 30 ");
    nux_db_Hspsp_contents(&hs);
    EXPECT_EQ(mem.blocks(), 0);
}
