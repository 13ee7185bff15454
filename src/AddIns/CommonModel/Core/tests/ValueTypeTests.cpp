// The parameter domain and the bounding box: their rules and their stored
// form.
#include <gtest/gtest.h>

#include <cmath>

#include "AddIns/CommonModel/Core/BoundingBox.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Core/tests/ValueWireRecorder.h"
#include "Base/Linear/Matrix.h"

using namespace epCommonModel;
using namespace cmtest;

namespace {

// Checks the two value types both as plain objects and through the kernel's type registry. The
// plain tests build values directly and compare bounds, clamping and corner points. The type tests
// look a type up by name, write a value to a RecordingWriter, pass the recorded list to a
// RecordingReader and compare what comes back. The lookup runs cmAddIn() before it asks the
// registry, and gives null for an unknown name as well as for a type that is not a value type, so
// the tests assert on it first.
const epKernel::ValueType* valueType(const char* name)
{
    cmAddIn();
    const epKernel::Type* t = epKernel::TypeRegistry::get()->getType(name);
    return t && t->isValueType() ? static_cast<const epKernel::ValueType*>(t) : nullptr;
}

}  // namespace

TEST(ParametricDomain, SettingTheRangeDecidesTheBounds)
{
    ParametricDomain d;
    EXPECT_FALSE(d.hasLowerBound());
    EXPECT_FALSE(d.hasUpperBound());
    EXPECT_FALSE(d.isClosed());
    EXPECT_EQ(d.size(), -1.0);

    // A reversed range leaves the domain without bounds.
    d.set(krLinear::Range1d(2.0, 1.0), false);
    EXPECT_FALSE(d.isBounded());
    EXPECT_EQ(d.size(), -1.0);
    // From here size() is maximum minus minimum, 3 - 1 = 2; the -1.0 above marks a domain that is
    // not bounded.
    d.set(krLinear::Range1d(1.0, 3.0), true);
    EXPECT_TRUE(d.isBounded());
    EXPECT_EQ(d.size(), 2.0);
    // The three-number form sets both bounds whatever the numbers.
    d.set(2.0, 1.0, false);
    EXPECT_TRUE(d.hasLowerBound());
    EXPECT_TRUE(d.hasUpperBound());
    // The constructors split in the same way as the two set() forms: the range form drops the
    // bounds of a reversed pair, the three-number form keeps them.
    EXPECT_FALSE(ParametricDomain(krLinear::Range1d(2.0, 1.0), false).isBounded());
    EXPECT_TRUE(ParametricDomain(2.0, 1.0, false).isBounded());
}

TEST(ParametricDomain, OneBoundMovesTheOtherEndOnlyWhenThatEndIsFree)
{
    struct Case {
        bool lower;  // set the lower bound, else the upper
        bool otherBound;
        double x;
        double min, max;
    } cases[] = {
        {true, false, 5.0, 5.0, 5.0},  // maximum 3 and free: moves to 5
        {true, true, 5.0, 5.0, 3.0},   // maximum 3 and bound: stays
        {true, false, 2.0, 2.0, 3.0},  // not beyond the maximum: stays
        {false, false, -1.0, -1.0, -1.0},
        {false, true, -1.0, 0.0, -1.0},
        {false, false, 2.0, 0.0, 2.0},
    };
    // Each row starts afresh from 0 to 3 with both bounds set. In the fifth row the upper bound
    // goes to -1 while the lower one is kept, so the reversed range 0 to -1 is accepted as it
    // stands.
    for (const Case& c : cases) {
        ParametricDomain d;
        d.set(krLinear::Range1d(0.0, 3.0), false);
        if (c.lower) {
            // Removing a bound clears its flag but keeps its number, which is why the third row
            // still expects a maximum of 3.
            if (!c.otherBound)
                d.removeUpperBound();
            d.setLowerBound(c.x);
            EXPECT_TRUE(d.hasLowerBound());
            EXPECT_EQ(d.hasUpperBound(), c.otherBound);
        } else {
            if (!c.otherBound)
                d.removeLowerBound();
            d.setUpperBound(c.x);
            EXPECT_TRUE(d.hasUpperBound());
            EXPECT_EQ(d.hasLowerBound(), c.otherBound);
        }
        EXPECT_EQ(d.min(), c.min) << c.lower << c.otherBound << c.x;
        EXPECT_EQ(d.max(), c.max) << c.lower << c.otherBound << c.x;
    }
}

TEST(ParametricDomain, ClampAndContainsFollowTheBoundsAndTheClosedFlag)
{
    ParametricDomain closed(0.0, 1.0, true);
    EXPECT_EQ(closed.clamp(-2.0), 0.0);
    EXPECT_EQ(closed.clamp(3.0), 1.0);
    // A closed domain accepts a parameter far outside its range even with zero tolerance.
    EXPECT_TRUE(closed.contains(-100.0, 0.0));
    // Removing a bound also ends closedness. The value -100 is still contained below, but now
    // because nothing limits it from below, and clamp() passes -2 through for the same reason.
    closed.removeLowerBound();
    EXPECT_FALSE(closed.isClosed());
    EXPECT_EQ(closed.clamp(-2.0), -2.0);
    EXPECT_TRUE(closed.contains(-100.0, 0.0));
    // The tolerance widens the remaining bound: 1 + 0.1 = 1.1 refuses 1.5 and admits 1.05.
    EXPECT_FALSE(closed.contains(1.5, 0.1));
    EXPECT_TRUE(closed.contains(1.05, 0.1));

    ParametricDomain open(0.0, 1.0, false);
    EXPECT_FALSE(open.contains(-0.2, 0.1));
    EXPECT_TRUE(open.contains(-0.05, 0.1));
    open.removeUpperBound();
    EXPECT_TRUE(open.contains(50.0, 0.0));
    open.setUnbounded();
    EXPECT_TRUE(open.contains(-1e9, 0.0));
    EXPECT_TRUE(open.isUnbounded());
}

TEST(ParametricDomain, EqualityComparesTheRangeAndAllThreeFlags)
{
    const ParametricDomain a(0.0, 1.0, false);
    EXPECT_TRUE(a == ParametricDomain(0.0, 1.0, false));
    EXPECT_TRUE(a != ParametricDomain(0.0, 1.0, true));
    EXPECT_TRUE(a != ParametricDomain(0.0, 2.0, false));
    ParametricDomain noUpper = a;
    noUpper.removeUpperBound();
    EXPECT_TRUE(a != noUpper);
}

TEST(ParametricDomainType, WritesTheFieldsOneByOneAndReadsThemBack)
{
    const epKernel::ValueType* t = valueType("ParametricDomain");
    ASSERT_NE(t, nullptr);
    // The size is of the value in memory; the file does not depend on it.
    EXPECT_EQ(t->size(), static_cast<int>(sizeof(ParametricDomain)));
    ParametricDomain d(0.25, 4.5, true);
    d.removeUpperBound();
    // Closed is set last because removing a bound can clear it, as the clamp test shows for the
    // lower one.
    d.setClosed(true);
    RecordingWriter w;
    t->writeData(&w, &d);
    // One sub-packet, between the markers -1 and -2, holds the range and then three separate
    // flags.
    EXPECT_EQ(wireKinds(w.values), (std::vector<int>{-1, epKernel::pfKindRange1d, epKernel::pfKindBool,
                                                     epKernel::pfKindBool, epKernel::pfKindBool, -2}));
    RecordingReader r(w.values);
    ParametricDomain back;
    t->readData(&r, &back);
    // Every entry was consumed, the closing marker included; an entry of the wrong kind would
    // already have failed in the reader.
    EXPECT_EQ(r.next, r.values.size());
    EXPECT_TRUE(back == d);
    EXPECT_TRUE(back.isClosed());
    EXPECT_FALSE(back.hasUpperBound());
    // Missing interfaces or values do nothing.
    t->writeData(nullptr, &d);
    t->writeData(&w, nullptr);
    t->readData(nullptr, &back);
}

TEST(BoundingBox, DefaultIsUnboundedAndTriLinearSpansTheCorners)
{
    // The unbounded state is an inverted range, with the minimum above the maximum on all three
    // axes.
    const BoundingBox unbounded;
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(unbounded.getRange().min()[i], unbounded.getRange().max()[i]);

    const BoundingBox box(krLinear::Point(0.0, -2.0, 1.0), krLinear::Point(4.0, 2.0, 3.0));
    EXPECT_EQ(box.triLinear(0, 0, 0), krLinear::Point(0.0, -2.0, 1.0));
    EXPECT_EQ(box.triLinear(1, 1, 1), krLinear::Point(4.0, 2.0, 3.0));
    EXPECT_EQ(box.triLinear(0.5, 0.5, 0.5), krLinear::Point(2.0, 0.0, 2.0));
    // Each argument runs from minimum to maximum on its own axis: a quarter of 0 to 4 is 1, the
    // end of -2 to 2 is 2, the start of 1 to 3 is 1.
    EXPECT_EQ(box.triLinear(0.25, 1, 0), krLinear::Point(1.0, 2.0, 1.0));
    EXPECT_DOUBLE_EQ(box.diagonal(), std::sqrt(16.0 + 16.0 + 4.0));

    const krLinear::AffineMatrix identity(1.0);
    EXPECT_TRUE(box * identity == box);
    EXPECT_TRUE(box != unbounded);
}

TEST(BoundingBoxType, RoundTripsTheRangeInOneSubPacket)
{
    const epKernel::ValueType* t = valueType("BoundingBox");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->size(), static_cast<int>(sizeof(BoundingBox)));
    const BoundingBox box(krLinear::Point(-1.0, 0.5, 2.0), krLinear::Point(1.0, 1.5, 7.0));
    RecordingWriter w;
    t->writeData(&w, &box);
    // The box travels as a single range value, not as two points.
    EXPECT_EQ(wireKinds(w.values), (std::vector<int>{-1, epKernel::pfKindRange3d, -2}));
    RecordingReader r(w.values);
    BoundingBox back;
    t->readData(&r, &back);
    EXPECT_TRUE(back == box);
}
