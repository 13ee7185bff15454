// Real value arrays and colour values.
#include <gtest/gtest.h>

#include "UICommands/ColorValue.h"
#include "UICommands/Errors.h"
#include "UITestSupport.h"

using namespace krUI;
using krUITest::Recorder;

// Each constructor argument picks the class of one component, and SameAsPrevious takes over the
// kind chosen for the component before it.
TEST(RealArrays, ComponentKinds)
{
    // Component 1 asks for SameAsPrevious after an Angle, so it must come out as an AngleValue
    // too.
    kr::Reference<RealValue3> v(new RealValue3(RealValueArray::Angle, RealValueArray::SameAsPrevious,
                                               RealValueArray::Real));
    EXPECT_NE(dynamic_cast<AngleValue*>(v->getValue(0)), nullptr);
    EXPECT_NE(dynamic_cast<AngleValue*>(v->getValue(1)), nullptr);
    // A dynamic_cast to RealValue would also accept a class derived from it. Applying typeid to
    // the dereferenced pointer compares the object's own type, so this passes for a plain
    // RealValue and nothing else.
    const Value* third = v->getValue(2);
    EXPECT_EQ(typeid(*third), typeid(RealValue));
    EXPECT_THROW(v->getValue(3), IndexError);
    EXPECT_THROW(v->getValue(-1), IndexError);
    // The first component has no predecessor to take a kind from, so both the fixed-size and the
    // variable-length constructor refuse it.
    EXPECT_THROW(RealValue2(RealValueArray::SameAsPrevious, RealValueArray::Real), ImplError);
    EXPECT_THROW(RealValueN(RealValueArray::SameAsPrevious, 2), ImplError);
}

TEST(RealArrays, MultiSetSendsOneMessage)
{
    kr::Reference<RealValue2> v(new RealValue2(RealValueArray::Real, RealValueArray::Real));
    Recorder r(v.get());
    // Both components change here, yet observers get one Value message for the array and not one
    // Forward per component.
    v->setInternalValue(1.0, 2.0);
    EXPECT_EQ(r.count(), 1u);
    // The tuple overload carries the values already held, so nothing is sent and the count stays
    // at 1.
    v->setInternalValue(krLinear::Tuple2(1.0, 2.0));
    EXPECT_EQ(r.count(), 1u);
    v->setInternalValue(1.0, 3.0);
    ASSERT_EQ(r.count(), 2u);
    EXPECT_EQ(r.seen[1].type, Message::Value);
    EXPECT_EQ(r.seen[1].entity, v.get());
    // The array sends this message itself, so there is no causing message as there is with a
    // forwarded one.
    EXPECT_TRUE(r.seen[1].cause == nullptr);

    // A component set on its own reaches the array's observers forwarded.
    r.clear();
    v->getValue(0)->setInternalValue(9.0);
    ASSERT_EQ(r.count(), 1u);
    EXPECT_EQ(r.seen[0].type, Message::Forward);
    EXPECT_EQ(r.seen[0].causeType, Message::Value);
    EXPECT_EQ(r.seen[0].causeEntity, v->getValue(0));
    EXPECT_EQ(v->evalInternal(), krLinear::Tuple2(9.0, 3.0));
}

// Setting a vector takes one of two paths. Components are written in place and each change is
// forwarded, or they are rebuilt and the array sends a single Value message.
TEST(RealArrays, VariableLengthKeepsOrRebuildsComponents)
{
    kr::Reference<RealValueN> v(new RealValueN(kr::vector<double>{1.0, 2.0, 3.0}, RealValueArray::Real));
    RealValue* first = v->getValue(0);
    Recorder r(v.get());
    v->setInternalValue(kr::vector<double>{1.0, 5.0, 6.0});
    EXPECT_EQ(v->getValue(0), first);
    // Going from 1, 2, 3 to 1, 5, 6 leaves component 0 unchanged, so two components report and not
    // three.
    EXPECT_EQ(r.count(Message::Forward), 2u);
    EXPECT_EQ(r.count(Message::Value), 0u);

    r.clear();
    // Four values do not fit three components, so the components are rebuilt and observers hear of
    // it once.
    v->setInternalValue(kr::vector<double>{1.0, 2.0, 3.0, 4.0});
    EXPECT_EQ(v->size(), 4);
    EXPECT_EQ(r.count(), 1u);
    EXPECT_EQ(r.count(Message::Value), 1u);
    EXPECT_EQ(v->evalInternal(), (kr::vector<double>{1.0, 2.0, 3.0, 4.0}));

    // Components given by count: the first vector still rebuilds them.
    kr::Reference<RealValueN> counted(new RealValueN(RealValueArray::Linear, 2));
    // Kept only to compare addresses. The rebuild replaces this component, so the pointer must not
    // be dereferenced afterwards.
    RealValue* old = counted->getValue(0);
    Recorder rc(counted.get());
    counted->setInternalValue(kr::vector<double>{0.5, 0.25});
    EXPECT_NE(counted->getValue(0), old);
    // Rebuilt components keep the Linear kind given to the constructor.
    EXPECT_NE(dynamic_cast<LinearValue*>(counted->getValue(1)), nullptr);
    EXPECT_EQ(rc.count(Message::Value), 1u);
    EXPECT_EQ(rc.count(Message::Forward), 0u);
}

// assign takes the leading components of a source that is at least as long, ranges included. A
// short or partly unset source throws before anything is written.
TEST(RealArrays, AssignChecksBeforeChanging)
{
    kr::Reference<RealValue2> two(new RealValue2(RealValueArray::Real, RealValueArray::Real));
    kr::Reference<RealValue3> three(new RealValue3(RealValueArray::Real, RealValueArray::Real,
                                                   RealValueArray::Real));
    three->setInternalValue(1.0, 2.0, 3.0);
    // The range is set on one component so the test can see that ranges travel along with values.
    three->getValue(1)->setRange(0.0, 2.0);
    EXPECT_TRUE(two->assign(three.get()));
    EXPECT_EQ(two->evalInternal(), krLinear::Tuple2(1.0, 2.0));
    EXPECT_EQ(two->getValue(1)->getRange(), krLinear::Range1d(0.0, 2.0));

    // 1.5 lies inside the range 0 to 2 that this component has just taken over from the longer
    // array.
    two->setInternalValue(7.0, 1.5);
    EXPECT_THROW(three->assign(two.get()), IndexError);
    EXPECT_EQ(three->evalInternal(), krLinear::Tuple3(1.0, 2.0, 3.0)) << "nothing taken before the error";

    kr::Reference<RealValue2> unset(new RealValue2(RealValueArray::Real, RealValueArray::Real));
    // Component 1 is left without a value. If assign copied as it went, 4.0 would already have
    // replaced 7.0 when the error came.
    unset->getValue(0)->setInternalValue(4.0);
    EXPECT_THROW(two->assign(unset.get()), NotSetError);
    EXPECT_EQ(two->evalInternal(), krLinear::Tuple2(7.0, 1.5));

    kr::Reference<RealValue> plain(new RealValue(1.0));
    // A scalar source is answered with false, not with an exception.
    EXPECT_FALSE(two->assign(plain.get()));
}

TEST(RealArrays, NamesAndReset)
{
    kr::Reference<RealValue2> v(new RealValue2(RealValueArray::Real, RealValueArray::Real));
    // Component names are built from the array's own name, so naming them before setName has
    // nothing to start from and throws.
    EXPECT_THROW(v->nameComponents(), NullError);
    v->setName(krString::CString("size"));
    v->nameComponents();
    EXPECT_STREQ(v->getValue(0)->nameAsChar(), "size.0");
    EXPECT_STREQ(v->getValue(1)->nameAsChar(), "size.1");
    // There is no value to go back to until one has been set.
    EXPECT_THROW(v->reset(), NotSetError);
    v->setInternalValue(1.0, 2.0);
    v->setInternalValue(3.0, 4.0);
    // reset returns to the first value given, 1 and 2, and not to the one before the latest by way
    // of a history.
    v->reset();
    EXPECT_EQ(v->evalInternal(), krLinear::Tuple2(1.0, 2.0));
    EXPECT_FALSE(v->clone());
}

TEST(Colors, ChannelsClampAndConvert)
{
    // Integer arguments give a Max255 colour. Channels are clamped to 0 to 255, so 300 becomes 255
    // and -5 becomes 0.
    kr::Reference<ColorValue> c = ColorValue::FromRgba(300, -5, 128, 255);
    EXPECT_EQ(c->getType(), ColorValue::Max255);
    EXPECT_EQ(c->evalInternal(), krLinear::Tuple4(255.0, 0.0, 128.0, 255.0));

    kr::Reference<ColorValue> unit = ColorValue::FromRgba(0.5, 1.0, 2.0, -1.0);
    int bytes[4];
    unit->evalBytes(bytes);
    // 0.5 * 255 is 127.5, and the conversion to int cuts it to 127 instead of rounding up.
    EXPECT_EQ(bytes[0], 127);
    EXPECT_EQ(bytes[1], 255);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[3], 0);

    kr::Reference<ColorValue> green = ColorValue::FromRgba(0, 51, 0, 255);
    double fractions[4];
    green->evalBytes(fractions);
    // The double overload gives fractions of 1. This check is exact, so the code must multiply by
    // this very factor; the next one allows for the product not being exactly 0.2.
    EXPECT_EQ(fractions[1], 51 * 0.00392156862745098);
    EXPECT_NEAR(fractions[1], 0.2, 1e-15);

    // create fixes the type but sets no channel, so there is nothing to convert yet.
    kr::Reference<ColorValue> unset = ColorValue::create(ColorValue::Max1);
    EXPECT_THROW(unset->evalBytes(bytes), NotSetError);
    EXPECT_STREQ(enumName(ColorValue::Max255), "Max255");
    EXPECT_THROW(enumName(static_cast<ColorValue::Type>(2)), ImplError);
}

TEST(Colors, MessagesAndClones)
{
    kr::Reference<ColorValue> c = ColorValue::FromRgba(10, 20, 30, 40);
    Recorder r(c.get());
    c->setInternalValue(10, 20, 30, 40);
    EXPECT_EQ(r.count(), 0u);
    c->setInternalValue(10, 20, 30, 41);
    EXPECT_EQ(r.count(Message::Value), 1u);

    kr::Reference<Value> copy = c->clone();
    ColorValue* clone = dynamic_cast<ColorValue*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getType(), ColorValue::Max255);
    EXPECT_EQ(clone->evalInternal(), c->evalInternal());
    // Distinct channel objects are what let the clone change without touching the source.
    EXPECT_NE(clone->getValue(0), c->getValue(0));
    EXPECT_EQ(clone->getValue(0)->getRange(), krLinear::Range1d(0.0, 255.0));
    Recorder rc(clone);
    r.clear();
    // A change to the clone's channel must be forwarded to the clone's observer and must not reach
    // the observer of the source.
    clone->getValue(2)->setInternalValue(99.0);
    EXPECT_EQ(r.count(), 0u);
    EXPECT_EQ(rc.count(Message::Forward), 1u);
    // The clone listens to its own channels only.
    EXPECT_EQ(c->getValue(2)->evalInternal(), 30.0);
}
