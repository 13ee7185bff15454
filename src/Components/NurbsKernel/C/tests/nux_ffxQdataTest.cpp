// Interval records of the intersection fitting: halves point at the
// parent's ends and middle, and a half's middle is set apart from it.
#include <gtest/gtest.h>

#include "NurbsKernel/C/ffx/nux_qdata.h"

namespace {

TEST(NuxQdata, HalvesShareTheMiddleAndTakeTheirOwnMiddles)
{
    // Values at parameters 0, 1, 2 (start, middle, end) and at the quarters.
    double v[5][11];
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 11; ++k)
            v[i][k] = 10.0 * i + k;
    auto set = [&](NUX_QDATA* q, int at, int i) {
        q->P[at] = &v[i][0];
        q->T[at] = &v[i][3];
        q->t[at] = &v[i][6];
        q->uv[0][at] = &v[i][7];
        q->duv[0][at] = &v[i][8];
        q->uv[1][at] = &v[i][9];
        q->duv[1][at] = &v[i][10];
    };
    NUX_QDATA rec{};
    set(&rec, 0, 0);
    set(&rec, 1, 2);
    set(&rec, 2, 4);
    NUX_QDATA a, b;
    nux_split_qdata(&rec, &a, &b);
    EXPECT_EQ(a.P[0], rec.P[0]);
    EXPECT_EQ(a.P[2], rec.P[1]);
    EXPECT_EQ(b.P[0], rec.P[1]);
    EXPECT_EQ(b.P[2], rec.P[2]);
    EXPECT_EQ(a.duv[1][2], rec.duv[1][1]);
    EXPECT_EQ(b.uv[0][2], rec.uv[0][2]);
    EXPECT_EQ(a.P[1], nullptr);
    EXPECT_EQ(b.t[1], nullptr);
    nux_set_Qm(&v[1][0], &v[1][3], &v[1][7], &v[1][8], &v[1][9], &v[1][10], &v[1][6], &a);
    nux_set_Qm(&v[3][0], &v[3][3], &v[3][7], &v[3][8], &v[3][9], &v[3][10], &v[3][6], &b);
    NUX_QDATA expect_a{}, expect_b{};
    set(&expect_a, 0, 0);
    set(&expect_a, 1, 1);
    set(&expect_a, 2, 2);
    set(&expect_b, 0, 2);
    set(&expect_b, 1, 3);
    set(&expect_b, 2, 4);
    for (int at = 0; at < 3; ++at) {
        EXPECT_EQ(a.P[at], expect_a.P[at]);
        EXPECT_EQ(a.T[at], expect_a.T[at]);
        EXPECT_EQ(a.t[at], expect_a.t[at]);
        EXPECT_EQ(b.P[at], expect_b.P[at]);
        for (int f = 0; f < 2; ++f) {
            EXPECT_EQ(a.uv[f][at], expect_a.uv[f][at]);
            EXPECT_EQ(b.duv[f][at], expect_b.duv[f][at]);
        }
    }
    // A half split in place keeps its ends.
    nux_split_qdata(&a, &a, &b);
    EXPECT_EQ(a.P[0], &v[0][0]);
    EXPECT_EQ(a.P[2], &v[1][0]);
    EXPECT_EQ(b.P[0], &v[1][0]);
    EXPECT_EQ(b.P[2], &v[2][0]);
}

} // namespace
