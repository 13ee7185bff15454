/*
 * Makes brush profiles by type number and from a caller's record, then evaluates them at radii
 * inside and outside 0 to 1. MakeProfile gives a profile, or null when the type or the record does
 * not fit. The id test uses a counter shared by the whole process, so it reads the counter first
 * and checks how far it moves.
 */
#include <gtest/gtest.h>

#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"

namespace {
// An unnamed result lives until its full expression ends, so make(4, 100).get() can be used inside
// one statement but not kept.
kr::Reference<GenericFunction> make(int type, float size) { return kr::Reference<GenericFunction>(MakeProfile(type, size)); }
}  // namespace

TEST(GenericFunctionID, ClassIdsInOrderAndDestroyedIdsCountDown)
{
    EXPECT_EQ(0, LinearProfile::class_id.value());
    EXPECT_EQ(1, Poly1D::class_id.value());
    EXPECT_EQ(2, SolidProfile::class_id.value());
    EXPECT_EQ(3, SplineProfile::class_id.value());
    const int32_t before = GenericFunctionID::lastInvalidId();
    {
        GenericFunctionID a;
        GenericFunctionID b(a);
        EXPECT_TRUE(a == b);
    }
    // Destroyed in reverse order: b first, then a.
    EXPECT_EQ(before - 2, GenericFunctionID::lastInvalidId());
    // This only logs a note; the check above is relative, so it holds whatever ran earlier in the
    // process.
    if (before == 0)
        SUCCEED() << "first destroyed ids of the process: -1 and -2";
    {
        kr::Reference<GenericFunction> p(new SolidProfile(0.5f, true));
    }
    // The object's id and its member both took invalid numbers.
    EXPECT_LT(GenericFunctionID::lastInvalidId(), before - 2);
}

TEST(Profiles, BuiltInTypes)
{
    kr::Reference<GenericFunction> hard = make(5, 37);
    ASSERT_TRUE(hard);
    EXPECT_TRUE(hard->is_solid());
    EXPECT_EQ(0.9f, static_cast<SolidProfile*>(hard.get())->edge());
    // The edge itself counts as inside: 0.9 gives 1 and 0.91 already gives 0.
    EXPECT_EQ(1, (*hard)(0.9f));
    EXPECT_EQ(0, (*hard)(0.91f));

    kr::Reference<GenericFunction> soft = make(2, 100);
    EXPECT_NEAR(0.77, static_cast<SolidProfile*>(soft.get())->edge(), 0.005);
    EXPECT_FALSE(static_cast<SolidProfile*>(soft.get())->hard());
    EXPECT_NEAR(0.91, static_cast<SolidProfile*>(make(4, 100).get())->edge(), 0.01);
    kr::Reference<GenericFunction> big = make(2, 1024);
    // The edge grows with the size and passes 1 here, so the whole radius is covered.
    EXPECT_GT(static_cast<SolidProfile*>(big.get())->edge(), 1.0f);
    EXPECT_EQ(1, (*big)(1.0f));

    kr::Reference<GenericFunction> poly = make(0, 10);
    EXPECT_EQ(1, (*poly)(0.0f));
    // At 1 a polynomial is the sum of its coefficients, here 0.00225, so the profile ends near
    // zero but not on it.
    EXPECT_NEAR(1 + 1.42525 - 7.01 + 4.587, (*poly)(1.0f), 1e-5);

    kr::Reference<GenericFunction> spline = make(1, 10);
    EXPECT_NEAR(1, (*spline)(0.0f), 1e-6);
    EXPECT_NEAR(0, (*spline)(1.0f), 1e-6);

    // Point lists keep their own counts: the saw-tooth has all 21 points.
    kr::Reference<GenericFunction> saw = make(8, 10);
    EXPECT_EQ(21, static_cast<LinearProfile*>(saw.get())->count());
    EXPECT_NEAR(1, (*saw)(0.05f), 1e-6);
    EXPECT_NEAR(0, (*saw)(1.0f), 1e-6);
    EXPECT_EQ(11, static_cast<LinearProfile*>(make(6, 1).get())->count());
    EXPECT_EQ(nullptr, MakeProfile(9, 1));
    EXPECT_EQ(nullptr, MakeProfile(-1, 1));
}

TEST(Profiles, SolidLinearAndRecords)
{
    SolidProfile half(0.5f, false);
    EXPECT_EQ(4, half.k());
    // The numbers fit 1 - k x (r - edge)^2: 1 - 4 x 0.25^2 = 0.75.
    EXPECT_FLOAT_EQ(0.75f, half(0.75f));
    SolidProfile full(1.0f, false);
    EXPECT_EQ(0, full.k());
    EXPECT_EQ(1, full(0.3f));

    const float pts[4] = {0, 1, 1, 0};
    LinearProfile lin(2, pts);
    // The points are (0, 1) and (1, 0), so 0.75 gives 0.25. Outside them the value is 0, not the
    // nearest end's value, which would be 1 at -1.
    EXPECT_FLOAT_EQ(0.25f, lin(0.75f));
    EXPECT_EQ(0, lin(1.5f));
    EXPECT_EQ(0, lin(-1.0f));
    LinearProfile same(2, pts);
    SplineProfile spl(2, pts);
    EXPECT_TRUE(lin.operator==(same));
    EXPECT_FALSE(lin.operator==(spl));
    EXPECT_TRUE(lin.copy()->operator==(lin));

    const float nine[9] = {1, 0, 0, 0, 0, 0, 0, 0, 1};
    BrushProfile::ProfFunc tooMany(9, BrushProfile::ProfPolynomial, nine);
    EXPECT_EQ(nullptr, MakeProfile(&tooMany, 1));
    BrushProfile::ProfFunc twoSolid(2, BrushProfile::ProfSolid, nine);
    EXPECT_EQ(nullptr, MakeProfile(&twoSolid, 1));
    BrushProfile::ProfFunc twoScaled(2, BrushProfile::ProfScaledSolid, nine);
    EXPECT_EQ(nullptr, MakeProfile(&twoScaled, 1));
    // A point list longer than the record holds is refused, not overrun.
    BrushProfile::ProfFunc longList(40, BrushProfile::ProfLinear, nullptr);
    EXPECT_EQ(nullptr, MakeProfile(&longList, 1));

    BrushProfile own;
    own.type = BrushProfile::OwnFunction;
    own.func = BrushProfile::ProfFunc(2, BrushProfile::ProfLinear, pts);
    kr::Reference<GenericFunction> f(MakeProfile(own, 1));
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->operator==(lin));
    BrushProfile other = own;
    EXPECT_TRUE(other == own);
    // The fourth value is the second point's height, inside the four floats that two points use.
    other.func.values[3] = 0.5f;
    EXPECT_FALSE(other == own);
}
