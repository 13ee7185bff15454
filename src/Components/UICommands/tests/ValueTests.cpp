// Scalar values: notification, ranges, units, copies and generic setters.
#include <gtest/gtest.h>

#include <cmath>

#include "UICommands/Errors.h"
#include "UICommands/ScalarValues.h"
#include "UITestSupport.h"

using namespace krUI;
using krUITest::Recorder;

// Checks that a message follows a change of state, not a call: repeated values and repeated flags
// stay silent.
TEST(Values, OneMessagePerRealChange)
{
    kr::Reference<BoolValue> b(new BoolValue());
    Recorder r(b.get());
    // A value built without an argument has neither a value nor a default, so both reading and
    // resetting throw.
    EXPECT_THROW(b->getValue(), NotSetError);
    EXPECT_THROW(b->reset(), NotSetError);
    // The first set stores even the stored default and fixes the default.
    EXPECT_TRUE(b->setValue(false));
    // The same value again is no change, so the call returns false and sends nothing.
    EXPECT_FALSE(b->setValue(false));
    EXPECT_TRUE(b->setValue(true));
    b->reset();
    EXPECT_FALSE(b->getValue());
    // The three messages come from the first false, the change to true and the reset back to
    // false.
    EXPECT_EQ(r.count(Message::Value), 3u);

    kr::Reference<BoolValue> edit(new BoolValue(true));
    Recorder re(edit.get());
    edit->setEditble(true);
    edit->setEditble(false);
    edit->setEditble(false);
    // A new value is already editable, so setting true is silent; the first false sends the one
    // message and the second false repeats it.
    EXPECT_EQ(re.count(Message::Value), 1u);
    EXPECT_FALSE(edit->getEditable());
}

// Follows one value through clamping, narrowing, widening and removal of its range, with the
// recorder attached after the first range is set.
TEST(Values, IntegerRangeClampsAndNotifiesOnce)
{
    kr::Reference<IntValue> v(new IntValue());
    v->setRange(0, 10);
    Recorder r(v.get());
    // 15 is stored as 10. The result is true because the value went from unset to 10.
    EXPECT_TRUE(v->setValue(15));
    EXPECT_EQ(v->getValue(), 10);
    // The comparison uses the clamped number: 12 becomes 10, which is already stored, so nothing
    // changes.
    EXPECT_FALSE(v->setValue(12));
    EXPECT_EQ(r.count(), 1u);
    // Narrowing clamps with one message, widening sends nothing.
    v->setRange(0, 5);
    EXPECT_EQ(v->getValue(), 5);
    v->setRange(-100, 100);
    // One message came from the first set and one from the narrowing that moved 10 to 5.
    EXPECT_EQ(r.count(), 2u);
    // A minimum above the maximum removes the range.
    v->setRange(3, 1);
    EXPECT_TRUE(v->setValue(1000));
    EXPECT_EQ(v->getValue(), 1000);
    EXPECT_TRUE(v->getRange().isUnbounded());
    // The default was fixed after clamping, so the reset gives 10 and not the 15 that was passed
    // in.
    v->reset();
    EXPECT_EQ(v->getValue(), 10) << "the default is the first stored value";
}

// Changes are detected without a tolerance, while the truth value of a real does use one.
TEST(Values, RealChangeIsExact)
{
    kr::Reference<RealValue> v(new RealValue(0.3));
    Recorder r(v.get());
    // In double arithmetic 0.1 + 0.2 is 0.30000000000000004, which differs from the stored 0.3 and
    // so counts as a change.
    EXPECT_TRUE(v->setInternalValue(0.1 + 0.2));
    EXPECT_FALSE(v->setInternalValue(0.1 + 0.2));
    EXPECT_EQ(r.count(), 1u);
    // The silent setter still reports the change through its result, but the message count stays
    // at 1.
    EXPECT_TRUE(v->setInternalValueSilent(1.0));
    EXPECT_EQ(r.count(), 1u);

    // Magnitudes decide the truth value: 1e-13 counts as zero, 1e-12 already counts as true, the
    // sign does not matter, and NaN is true.
    const struct {
        double value;
        bool truth;
    } truths[] = {{1e-13, false}, {-1e-12, true}, {0.0, false}, {NAN, true}, {-5.0, true}};
    for (const auto& c : truths) {
        v->setInternalValue(c.value);
        EXPECT_EQ(v->evalBool(), c.truth) << c.value;
    }
}

TEST(Values, RangeOnUnsetValueClampsFirstSet)
{
    kr::Reference<RealValue> v(new RealValue());
    Recorder r(v.get());
    // Setting a range on an unset value neither creates a value nor sends a message; the limits
    // wait for the first set, where 7.0 becomes 1.0.
    v->setRange(-1.0, 1.0);
    EXPECT_EQ(r.count(), 0u);
    EXPECT_FALSE(v->isSet());
    v->setInternalValue(7.0);
    EXPECT_EQ(v->evalInternal(), 1.0);
    // NaN is unequal even to itself, so the check needs isnan instead of an equality test.
    v->setInternalValue(NAN);
    EXPECT_TRUE(std::isnan(v->evalInternal())) << "a NaN passes the clamp";
}

TEST(Values, AngleAndLinearDisplayUnits)
{
    kr::Reference<AngleValue> a(new AngleValue(0.0));
    a->setInternalUnit(radian);
    Recorder r(a.get());
    a->setDisplayUnit(degree);
    EXPECT_EQ(r.count(), 0u) << "degree is the unit of a new angle";
    // The display value is converted to the internal unit before it is stored: 90 degrees becomes
    // pi / 2 radians.
    a->setDisplayValue(90);
    EXPECT_EQ(a->evalInternal(), 1.5707963267948966);
    EXPECT_NEAR(a->evalDisplay(), 90.0, 1e-12);
    a->setDisplayUnit(radian);
    // One message came from the new display value and one from the change of display unit.
    EXPECT_EQ(r.count(), 2u);
    // A new internal unit keeps the stored number and sends nothing.
    a->setInternalUnit(degree);
    EXPECT_EQ(a->evalInternal(), 1.5707963267948966);
    EXPECT_EQ(r.count(), 2u);

    kr::Reference<LinearValue> l(new LinearValue(2.0));
    l->setInternalUnit(meter);
    l->setDisplayUnit(millimeter);
    // The stored 2.0 is in meters; the factor of 1000 to millimeters gives 2000.
    EXPECT_EQ(l->evalDisplay(), 2000.0);
    EXPECT_EQ(l->getDisplayConversionFactor(), 1000.0);
}

// Pins how the unit tables treat unknown input, which differs between linear units, angle units
// and names.
TEST(Values, UnitTables)
{
    EXPECT_EQ(linearUnitFromMagnitude(0.0254), inch);
    EXPECT_EQ(linearUnitFromMagnitude(1.0), meter);
    // An unknown linear magnitude throws, whereas the angle lookup below falls back to degree for
    // 2.0.
    EXPECT_THROW(linearUnitFromMagnitude(0.5), ImplError);
    EXPECT_STREQ(enumName(millimeter, true), "mm");
    EXPECT_STREQ(enumName(inch, false), "inch");
    EXPECT_THROW(enumName(static_cast<LinearUnit>(4), true), ImplError);
    // Magnitude lookups do not throw for an invalid enumerator: linear units give 0.01 and angle
    // units 1.0. Name lookups with invalid enumerators do throw.
    EXPECT_EQ(linearUnitMagnitude(static_cast<LinearUnit>(9)), 0.01);
    EXPECT_EQ(angleUnitFromMagnitude(57.29577951308232), radian);
    EXPECT_EQ(angleUnitFromMagnitude(2.0), degree);
    EXPECT_EQ(angleUnitMagnitude(static_cast<AngleUnit>(7)), 1.0);
    EXPECT_STREQ(enumName(radian, true), "rad");
    EXPECT_STREQ(enumName(degree, false), "degree");
    EXPECT_THROW(enumName(static_cast<AngleUnit>(2), false), ImplError);
}

TEST(Values, AssignAndClone)
{
    kr::Reference<IntValue> i(new IntValue(3));
    kr::Reference<RealValue> real(new RealValue(2.5));
    real->setEditble(false);
    real->setName(krString::CString("width"));
    // An integer refuses a real as its source, and the refusal comes before the editable flag is
    // copied.
    EXPECT_FALSE(i->assign(real.get()));
    EXPECT_TRUE(i->getEditable()) << "a foreign value changes nothing";
    EXPECT_FALSE(i->assign(nullptr));

    kr::Reference<AngleValue> angle(new AngleValue());
    Recorder r(angle.get());
    // An angle accepts a plain real. It takes over the number and the editable flag, but not the
    // name, and sends no message.
    EXPECT_TRUE(angle->assign(real.get()));
    EXPECT_EQ(angle->evalInternal(), 2.5);
    EXPECT_FALSE(angle->getEditable());
    EXPECT_EQ(angle->getName(), nullptr);
    EXPECT_EQ(r.count(), 0u);

    kr::Reference<Value> copy = angle->clone();
    ASSERT_TRUE(copy);
    // typeid reports the dynamic type only when given a dereferenced object, hence the plain
    // pointer. The clone of an angle is a RealValue, so the angle type is not kept.
    const Value* copied = copy.get();
    EXPECT_EQ(typeid(*copied), typeid(RealValue));
    EXPECT_EQ(static_cast<RealValue*>(copy.get())->evalInternal(), 2.5);
    // Unlike assign, clone carries the name along.
    kr::Reference<Value> named = real->clone();
    EXPECT_STREQ(named->nameAsChar(), "width");

    // Integers and booleans do not support cloning and return an empty reference.
    EXPECT_FALSE(i->clone());
    kr::Reference<BoolValue> b(new BoolValue(true));
    EXPECT_FALSE(b->clone());
}

// The free setters accept any value object and check its type at run time, so a mismatch shows up
// as an exception and not as a conversion.
TEST(Values, GenericSetters)
{
    kr::Reference<AngleValue> angle(new AngleValue(1.0));
    kr::Reference<IntValue> i(new IntValue(1));
    kr::Reference<BoolValue> b(new BoolValue(false));
    EXPECT_TRUE(setInternalValue(angle.get(), 2.0));
    EXPECT_TRUE(setDisplayValue(angle.get(), 3.0));
    // A double is not narrowed to fit an integer value, and neither integers nor booleans stand in
    // for each other.
    EXPECT_THROW(setInternalValue(i.get(), 2.0), TypeError);
    EXPECT_THROW(setValue(b.get(), 4), TypeError);
    EXPECT_THROW(setValue(i.get(), true), TypeError);
    // A null target has its own error type, distinct from a type mismatch.
    EXPECT_THROW(setValue(nullptr, 4), NullError);
    EXPECT_THROW(setDisplayValue(nullptr, 4.0), NullError);
    EXPECT_TRUE(setValue(i.get(), 4));
    EXPECT_TRUE(setValue(b.get(), true));
    // evalDouble gives a numeric view of other types: 4 reads as 4.0 and true as 1.0.
    EXPECT_EQ(i->evalDouble(), 4.0);
    EXPECT_EQ(b->evalDouble(), 1.0);
}
