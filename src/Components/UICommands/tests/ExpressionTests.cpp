// Conditions and expressions over numeric values.
#include <gtest/gtest.h>

#include <cmath>

#include "UICommands/Errors.h"
#include "UICommands/Expression.h"
#include "UICommands/ScalarValues.h"
#include "UITestSupport.h"

using namespace krUI;
using krUITest::Recorder;

namespace {

// Makes a value that is already set. The tests use the constructor without arguments where they
// need an unset one.
kr::Reference<RealValue> real(double v)
{
    return kr::Reference<RealValue>(new RealValue(v));
}

// A condition whose result is set by hand.
class ExprFlagCondition : public Condition {
public:
    bool evaluate() override { return flag; }
    // Writing this sends nothing. Listeners hear of it only through the next update.
    bool flag = false;
};

}  // namespace

// Reading an unset value throws NotSetError, so an evaluation that returns normally proves that
// the unset operand was never read.
TEST(Expressions, ShortCircuitSkipsUnsetOperands)
{
    kr::Reference<BoolValue> no(new BoolValue(false));
    kr::Reference<IntValue> unset(new IntValue());
    kr::Reference<ExpressionAnd> andLeft(new ExpressionAnd(no.get(), unset.get()));
    EXPECT_FALSE(andLeft->evalBool());
    // The same operands in the other order: the left one is read first, so the false on the right
    // cannot prevent the error.
    kr::Reference<ExpressionAnd> andRight(new ExpressionAnd(unset.get(), no.get()));
    EXPECT_THROW(andRight->evalBool(), NotSetError);

    kr::Reference<BoolValue> yes(new BoolValue(true));
    kr::Reference<ExpressionOr> orLeft(new ExpressionOr(yes.get(), unset.get()));
    EXPECT_TRUE(orLeft->evalBool());
    EXPECT_EQ(orLeft->evalDouble(), 1.0);
    // isSet does not stop early as the evaluation does. One unset operand is enough to make it
    // false.
    EXPECT_FALSE(orLeft->isSet());
}

TEST(Expressions, ComparisonsAndArithmetic)
{
    // With doubles, 0.1 + 0.2 gives 0.30000000000000004 and not 0.3, which makes the sum a natural
    // test for the tolerance.
    const double tenth = 0.1;
    const struct {
        const char* name;
        double l, r;
        // Lambdas without captures convert to a plain function pointer, so each row can name its
        // own expression type. The expression lives on the stack for one evaluation.
        bool (*eval)(NumericValue*, NumericValue*);
        bool expected;
    } cases[] = {
        {"equal within tolerance", tenth + 0.2, 0.3,
         [](NumericValue* a, NumericValue* b) { return ExpressionEqual(a, b).evalBool(); }, true},
        {"equal beyond tolerance", 1.0, 1.000001,
         [](NumericValue* a, NumericValue* b) { return ExpressionEqual(a, b).evalBool(); }, false},
        {"not equal NaN", NAN, NAN,
         [](NumericValue* a, NumericValue* b) { return ExpressionNotEqual(a, b).evalBool(); }, true},
        {"equal NaN", NAN, 1.0, [](NumericValue* a, NumericValue* b) { return ExpressionEqual(a, b).evalBool(); },
         false},
        {"less", 1.0, 2.0, [](NumericValue* a, NumericValue* b) { return ExpressionLess(a, b).evalBool(); }, true},
        {"less NaN", NAN, 2.0, [](NumericValue* a, NumericValue* b) { return ExpressionLess(a, b).evalBool(); },
         false},
        {"less equal", 2.0, 2.0,
         [](NumericValue* a, NumericValue* b) { return ExpressionLessEq(a, b).evalBool(); }, true},
        {"greater", 2.0, 2.0,
         [](NumericValue* a, NumericValue* b) { return ExpressionGreater(a, b).evalBool(); }, false},
        {"greater equal", 3.0, 2.0,
         [](NumericValue* a, NumericValue* b) { return ExpressionGreaterEq(a, b).evalBool(); }, true},
        {"subtract to zero", 0.3, tenth + 0.2,
         [](NumericValue* a, NumericValue* b) { return ExpressionSubtract(a, b).evalBool(); }, false},
        {"multiply", 2.0, 3.0,
         [](NumericValue* a, NumericValue* b) { return ExpressionMultiply(a, b).evalBool(); }, true},
        {"add NaN", NAN, 1.0, [](NumericValue* a, NumericValue* b) { return ExpressionAdd(a, b).evalBool(); },
         true},
    };
    for (const auto& c : cases) {
        kr::Reference<RealValue> l = real(c.l), r = real(c.r);
        // All rows fail at this same line, so the row's name is printed to tell them apart.
        EXPECT_EQ(c.eval(l.get(), r.get()), c.expected) << c.name;
    }

    kr::Reference<BoolValue> yes(new BoolValue(true));
    kr::Reference<RealValue> half = real(0.5);
    kr::Reference<ExpressionLess> less(new ExpressionLess(yes.get(), half.get()));
    EXPECT_FALSE(less->evalBool()) << "true reads as 1.0";
    // This depends on the kind of expression and not on its operands: a comparison is boolean, the
    // division below is not.
    EXPECT_TRUE(less->isBoolExpression());

    kr::Reference<RealValue> five = real(5.0), zero = real(0.0);
    kr::Reference<ExpressionDivide> byZero(new ExpressionDivide(five.get(), zero.get()));
    // A zero divisor gives this fixed finite number in place of an error or infinity. It is not
    // zero, so the division reads as true on the next line.
    EXPECT_EQ(byZero->evalDouble(), 2147483647.0);
    EXPECT_TRUE(byZero->evalBool());
    EXPECT_FALSE(byZero->isBoolExpression());
    kr::Reference<ExpressionDivide> ofZero(new ExpressionDivide(zero.get(), five.get()));
    EXPECT_EQ(ofZero->evalDouble(), 0.0);
    EXPECT_FALSE(ofZero->evalBool());
    // The left operand is not read when the divisor vanishes.
    kr::Reference<RealValue> unset(new RealValue());
    kr::Reference<ExpressionDivide> skip(new ExpressionDivide(unset.get(), zero.get()));
    EXPECT_EQ(skip->evalDouble(), 2147483647.0);
    kr::Reference<ExpressionAdd> sum(new ExpressionAdd(five.get(), half.get()));
    EXPECT_EQ(sum->evalDouble(), 5.5);
    // 5.5 is not zero and counts as true, so its negation is 0.0.
    kr::Reference<ExpressionNot> notSum(new ExpressionNot(sum.get()));
    EXPECT_FALSE(notSum->evalBool());
    EXPECT_EQ(notSum->evalDouble(), 0.0);
}

// The tree is (a + b) > a, with a used at two levels. Each expression listens to its operands, so
// a change of a leaf climbs to the root.
TEST(Expressions, ForwardEveryLeafChange)
{
    kr::Reference<IntValue> a(new IntValue(1));
    kr::Reference<IntValue> b(new IntValue(2));
    kr::Reference<ExpressionAdd> sum(new ExpressionAdd(a.get(), b.get()));
    kr::Reference<ExpressionGreater> root(new ExpressionGreater(sum.get(), a.get()));
    Recorder r(root.get());
    b->setValue(2);
    // b already holds 2, and setting an equal value sends nothing.
    EXPECT_EQ(r.count(), 0u);
    b->setValue(3);
    ASSERT_EQ(r.count(), 1u);
    EXPECT_EQ(r.seen[0].type, Message::Forward);
    // The message passed through the sum, yet its root entity still names the leaf that changed.
    EXPECT_EQ(r.seen[0].rootEntity, b.get());
    // A leaf that is an operand twice reaches the root twice.
    r.clear();
    // One message arrives through the sum and one directly from a.
    a->setValue(5);
    EXPECT_EQ(r.count(), 2u);
    // Now (5 + 3) > 5.
    EXPECT_TRUE(root->evalBool());
}

// Both calls visit the operands: isSet needs both to be set, and reset goes from left to right.
TEST(Expressions, SetAndResetFollowOperands)
{
    kr::Reference<IntValue> set(new IntValue(4));
    kr::Reference<IntValue> unset(new IntValue());
    // Moves the value away from its initial 4, so that a reset can be seen.
    set->setValue(9);
    kr::Reference<ExpressionAnd> e(new ExpressionAnd(set.get(), unset.get()));
    EXPECT_FALSE(e->isSet());
    EXPECT_THROW(e->reset(), NotSetError);
    // A reset that fails halfway is not undone: the left operand is back at 4 from 9, although the
    // call threw because of the right one.
    EXPECT_EQ(set->getValue(), 4) << "the left operand was reset before the error";
    EXPECT_THROW(ExpressionAnd(nullptr, set.get()), NullError);
    EXPECT_THROW(ExpressionNot(nullptr), NullError);
    // The two references are the local one and the one held by e.
    EXPECT_EQ(set->refs(), 2) << "a refused expression releases what it took";
    EXPECT_FALSE(e->clone());
}

// Builds a chain exactly as deep as allowed, then shows that one more level throws when the
// expression is constructed.
TEST(Expressions, NestingBeyondTheLimitIsRefused)
{
    kr::Reference<BoolValue> leaf(new BoolValue(true));
    // A plain value adds no depth, so each pass of the loop adds one level and the loop ends
    // exactly at the limit.
    kr::Reference<NumericValue> top(leaf.get());
    for (int i = 0; i < Expression::kMaxDepth; ++i)
        top = new ExpressionNot(top.get());
    EXPECT_EQ(static_cast<Expression*>(top.get())->depth(), Expression::kMaxDepth);
    // An even number of negations gives the leaf's value back. Were kMaxDepth odd, this
    // expectation and the last one would turn round.
    EXPECT_TRUE(top->evalBool());
    EXPECT_THROW(ExpressionNot(top.get()), ImplError);
    // The deeper operand decides: the leaf is on level zero, but top is already at the limit.
    EXPECT_THROW(ExpressionOr(leaf.get(), top.get()), ImplError);
    // Changes still travel the whole accepted depth.
    Recorder r(top.get());
    leaf->setValue(false);
    EXPECT_EQ(r.count(), 1u);
    EXPECT_FALSE(top->evalBool());
}

// The first update sends even though the result is false as before. Later updates send only when
// the result differs from the last one.
TEST(Conditions, NotifyOnFirstUpdateAndOnChange)
{
    kr::Reference<ExprFlagCondition> c(new ExprFlagCondition);
    Recorder r(c.get());
    EXPECT_FALSE(c->evalBool());
    c->update();
    EXPECT_EQ(r.count(Message::Value), 1u);
    c->update();
    EXPECT_EQ(r.count(), 1u);
    c->flag = true;
    c->update();
    EXPECT_EQ(r.count(), 2u);
    EXPECT_EQ(c->evalDouble(), 1.0);
    // A condition does not count as set, even after updates. Its reset is harmless too: it does
    // not throw and the result stays.
    EXPECT_FALSE(c->isSet());
    c->reset();
    EXPECT_TRUE(c->evalBool());
}
