// Plates: frame check, shift, boundary curves of lines and arcs, stored
// form, box and mirror.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/plates/nux_plate.h"
#include "nux_storedTestUtil.h"

using namespace nuxtest;

namespace {

NUX_PLATE_BND *plate_test_bnd(const std::vector<unsigned char> &types, const std::vector<double> &pts)
{
    NUX_PLATE_BND *b = static_cast<NUX_PLATE_BND *>(nux_al_mem(static_cast<int>(sizeof(NUX_PLATE_BND))));
    b->n = static_cast<int>(types.size());
    b->types = static_cast<unsigned char *>(nux_al_mem(b->n));
    std::memcpy(b->types, types.data(), types.size());
    const int slots = nux_get_plate_boundary_point_count(b);
    b->points = nux_al_dbl(2 * slots);
    std::memcpy(b->points, pts.data(), sizeof(double) * pts.size());
    return b;
}

// A 4 x 2 frame in the plane z = 1 with one boundary.
NUX_PLATE *plate_test(NUX_PLATE_BND *outer)
{
    NUX_PLATE *p = static_cast<NUX_PLATE *>(nux_create(NUX_PLATE_ID));
    const double P00[3] = {0, 0, 1}, P10[3] = {4, 0, 1}, P01[3] = {0, 2, 1};
    std::memcpy(p->P00, P00, sizeof P00);
    std::memcpy(p->P10, P10, sizeof P10);
    std::memcpy(p->P01, P01, sizeof P01);
    p->thickness = 0.5;
    p->boundary_count = 1;
    p->boundary = static_cast<NUX_PLATE_BND **>(nux_al_mem(static_cast<int>(sizeof(NUX_PLATE_BND *))));
    p->boundary[0] = outer;
    return p;
}

NUX_PLATE_BND *plate_test_square() { return plate_test_bnd({1, 1, 1, 1}, {0, 0, 4, 0, 4, 2, 0, 2}); }

} // namespace

class NuxPlate : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxPlate, CheckWantsAPerpendicularFrameAndSoundBoundaries)
{
    NUX_PLATE *p = plate_test(plate_test_square());
    EXPECT_EQ(nux_check(p), 0);
    p->P01[0] = 0.5;
    EXPECT_EQ(nux_check(p), 2);
    p->P01[0] = 0.0;
    p->thickness = 0.0;
    EXPECT_EQ(nux_check(p), 3);
    p->thickness = 0.5;
    p->boundary[0]->types[2] = 3;
    EXPECT_EQ(nux_check(p), 6);
    nux_delete(&p);
}

TEST_F(NuxPlate, ShiftThereAndBackRestoresTheFrame)
{
    NUX_PLATE *p = plate_test(plate_test_square());
    NUX_PLATE *orig = static_cast<NUX_PLATE *>(nux_copy(p));
    ASSERT_EQ(nux_shift_plate(0.75, p), 0);
    EXPECT_DOUBLE_EQ(p->P00[2], 1.0 - 0.75); // the normal is +z
    EXPECT_DOUBLE_EQ(p->shift, 0.75);
    ASSERT_EQ(nux_shift_plate(-0.75, p), 0);
    EXPECT_EQ(nux_compare(p, orig), 0);
    EXPECT_EQ(p->shift, 0.0);
    double mn[3], mx[3];
    ASSERT_EQ(nux_box_get(p, mn, mx), 0);
    EXPECT_DOUBLE_EQ(mn[2], 0.5);
    EXPECT_DOUBLE_EQ(mx[2], 1.0);
    EXPECT_DOUBLE_EQ(mx[0], 4.0);
    // Mirroring a shifted plate first undoes the shift.
    nux_shift_plate(0.25, p);
    const double Q[3] = {0, 0, 0}, N[3] = {0, 0, 1};
    ASSERT_EQ(nux_mirror(p, Q, N), 0);
    EXPECT_EQ(p->shift, 0.0);
    EXPECT_DOUBLE_EQ(p->P10[2], -1.0);
    nux_delete(&orig);
    nux_delete(&p);
}

TEST_F(NuxPlate, BoundaryCurvesOfLinesAndArcs)
{
    NUX_PLATE *p = plate_test(plate_test_square());
    NUX_CURVE *c = nux_get_plate_boundary_curve(p, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nbs, 4);
    EXPECT_EQ(c->form, 1);
    NUX_SPLINE *bs = c->bs0;
    for (int k = 0; k < 4; ++k, bs = bs->next) {
        EXPECT_EQ(*bs->node0->t, k);
        EXPECT_EQ(*bs->noden->t, k + 1);
    }
    nux_delete(&c);
    EXPECT_EQ(nux_get_plate_boundary_curve(p, 1), nullptr);

    // Arc from (0,0) to (4,0) about (1,0): its middle falls on the chord,
    // so the arc becomes two lines; then a line closes the loop.
    nux_db_plate_boundary(&p->boundary[0]);
    p->boundary[0] = plate_test_bnd({2, 1}, {0, 0, 1, 0, 4, 0});
    c = nux_get_plate_boundary_curve(p, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nbs, 3);
    nux_delete(&c);

    // A true half-turn arc from (0,0) over the top to (2,0) about (1,0)
    // is refused by the midpoint rule only when the middle is undefined;
    // a quarter arc builds one spline.
    nux_db_plate_boundary(&p->boundary[0]);
    p->boundary[0] = plate_test_bnd({2, 1, 1}, {1, 0, 0, 0, 0, 1, 0, 0});
    c = nux_get_plate_boundary_curve(p, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nbs, 3);
    EXPECT_EQ(c->bs0->m, 2);
    nux_delete(&c);
    nux_delete(&p);
}

TEST_F(NuxPlate, StoredFormRoundTripsAndRefusesDamage)
{
    NUX_PLATE *p = plate_test(plate_test_square());
    p->shift = 0.125;
    const std::vector<uint8_t> bytes = stored(p);
    ASSERT_FALSE(bytes.empty());
    void *back = from_bytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(nux_compare(p, back), 0);
    EXPECT_EQ(stored(back), bytes);
    nux_delete(&back);
    for (size_t cut = 0; cut < bytes.size(); cut += 5)
        EXPECT_EQ(from_bytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut))), nullptr);
    // After the name, 11 doubles and the count: n, the type bytes, m.
    const size_t types = sizeof("NUX_PLATE") + 11 * 8 + 4 + 4;
    std::vector<uint8_t> bad = bytes;
    bad[types + 1] = 3;
    EXPECT_EQ(from_bytes(bad), nullptr) << "type byte above 2";
    bad = bytes;
    bad[types + 4 + 3] = 6; // m no longer twice the sum of the types
    EXPECT_EQ(from_bytes(bad), nullptr);
    nux_delete(&p);
}
