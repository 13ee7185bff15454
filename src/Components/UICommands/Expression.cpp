/*
 * Evaluates trees of logical, comparing and arithmetic nodes over numeric values, and supports
 * conditions that remember their last result. A node holds its operands and forwards their
 * messages, while its value is computed anew on each evaluation. Logical and comparing nodes
 * define evalBool and derive the number from it; arithmetic nodes define evalDouble and derive the
 * truth value from that. A condition is evaluated by update, which sends a message only for a
 * first or changed result.
 */
#include "UICommands/Expression.h"

#include <cmath>

#include "Base/Linear/Tolerance.h"
#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"

namespace krUI {

// ---- conditions -------------------------------------------------------------

Condition::Condition() : m_evaluated(false), m_result(false) {}
Condition::~Condition() = default;

void Condition::update()
{
    const bool r = evaluate();
    // The flag makes the first call send even for false: with results false, false, true, the
    // first and third calls send. The result is stored before sending, so a listener that reads it
    // gets the new one.
    if (m_evaluated && r == m_result)
        return;
    m_result = r;
    m_evaluated = true;
    sendValueMessage();
}

void Condition::reset() {}

bool Condition::assign(const Value* other)
{
    return Value::assign(other);
}

bool Condition::dump(DumpFile& file, int indent, const char* label) const
{
    return NumericValue::dump(file, indent, label);
}

// ---- expressions ------------------------------------------------------------

Expression::Expression() : m_depth(1) {}
Expression::~Expression() = default;

bool Expression::isExpression() const
{
    return true;
}

bool Expression::isBoolExpression() const
{
    return true;
}

double Expression::evalDouble() const
{
    // Arithmetic nodes must override this, because their evalBool calls evalDouble and the two
    // would otherwise call each other without end.
    return evalBool() ? 1.0 : 0.0;
}

bool Expression::dump(DumpFile& file, int indent, const char* label) const
{
    return NumericValue::dump(file, indent, label);
}

void Expression::setDepth(const NumericValue* a, const NumericValue* b)
{
    int deepest = 0;
    // Plain values and null count as depth 0. For And(Not(x), y) with plain x and y, Not gets 1
    // and And gets 2. The limit below bounds the recursion through nested operands.
    for (const NumericValue* v : {a, b})
        if (const Expression* e = dynamic_cast<const Expression*>(v))
            if (e->m_depth > deepest)
                deepest = e->m_depth;
    if (deepest + 1 > kMaxDepth)
        throw ImplError();
    m_depth = deepest + 1;
}

BinaryExpression::BinaryExpression(NumericValue* left, NumericValue* right) : m_left(left), m_right(right)
{
    if (!left || !right)
        throw NullError();
    // Depth is checked before connecting, so a tree that is too deep is refused before a
    // subscription exists. The same value on both sides is connected twice, and its messages are
    // forwarded twice.
    setDepth(left, right);
    connectSignal(left);
    connectSignal(right);
}

BinaryExpression::~BinaryExpression()
{
    m_right.release();
    m_left.release();
}

bool BinaryExpression::isSet() const
{
    return m_left->isSet() && m_right->isSet();
}

void BinaryExpression::reset()
{
    m_left->reset();
    m_right->reset();
}

bool BinaryExpression::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Expression::dump(file, indent, label))
        return false;
    m_left->dump(file, indent + 1, "left");
    m_right->dump(file, indent + 1, "right");
    return true;
}

ExpressionNot::ExpressionNot(NumericValue* value) : m_value(value)
{
    if (!value)
        throw NullError();
    setDepth(value, nullptr);
    connectSignal(value);
}

ExpressionNot::~ExpressionNot() = default;

bool ExpressionNot::isSet() const
{
    return m_value->isSet();
}

void ExpressionNot::reset()
{
    m_value->reset();
}

bool ExpressionNot::evalBool() const
{
    return !m_value->evalBool();
}

bool ExpressionNot::isBoolExpression() const
{
    return true;
}

bool ExpressionNot::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Expression::dump(file, indent, label))
        return false;
    m_value->dump(file, indent + 1, "value");
    return true;
}

// ---- operators --------------------------------------------------------------

namespace {

bool nonZero(double d)
{
    // A NaN counts as true.
    return !(std::fabs(d) < krLinear::epsilonTol);
}

}  // namespace

#define KR_UI_DEFINE_EXPRESSION(Class, body)                                               \
    Class::Class(NumericValue* left, NumericValue* right) : BinaryExpression(left, right) {} \
    Class::~Class() = default;                                                             \
    bool Class::evalBool() const { body }

// And and Or skip the right operand when the left one decides. Ordering comparisons are exact
// while equality allows a tolerance, so two values closer than epsilonTol can be both less and
// equal. A NaN operand makes Equal false and NotEqual true.
KR_UI_DEFINE_EXPRESSION(ExpressionAnd, { return m_left->evalBool() && m_right->evalBool(); })
KR_UI_DEFINE_EXPRESSION(ExpressionOr, { return m_left->evalBool() || m_right->evalBool(); })
KR_UI_DEFINE_EXPRESSION(ExpressionLess, {
    const double l = m_left->evalDouble();
    return l < m_right->evalDouble();
})
KR_UI_DEFINE_EXPRESSION(ExpressionLessEq, {
    const double l = m_left->evalDouble();
    return l <= m_right->evalDouble();
})
KR_UI_DEFINE_EXPRESSION(ExpressionGreater, {
    const double l = m_left->evalDouble();
    return l > m_right->evalDouble();
})
KR_UI_DEFINE_EXPRESSION(ExpressionGreaterEq, {
    const double l = m_left->evalDouble();
    return l >= m_right->evalDouble();
})
KR_UI_DEFINE_EXPRESSION(ExpressionEqual, {
    const double l = m_left->evalDouble();
    return std::fabs(l - m_right->evalDouble()) < krLinear::epsilonTol;
})
KR_UI_DEFINE_EXPRESSION(ExpressionNotEqual, {
    const double l = m_left->evalDouble();
    return !(std::fabs(l - m_right->evalDouble()) < krLinear::epsilonTol);
})
KR_UI_DEFINE_EXPRESSION(ExpressionAdd, { return nonZero(evalDouble()); })
KR_UI_DEFINE_EXPRESSION(ExpressionSubtract, { return nonZero(evalDouble()); })
KR_UI_DEFINE_EXPRESSION(ExpressionMultiply, { return nonZero(evalDouble()); })
KR_UI_DEFINE_EXPRESSION(ExpressionDivide, { return nonZero(evalDouble()); })
#undef KR_UI_DEFINE_EXPRESSION

bool ExpressionAdd::isBoolExpression() const { return false; }
bool ExpressionSubtract::isBoolExpression() const { return false; }
bool ExpressionMultiply::isBoolExpression() const { return false; }
bool ExpressionDivide::isBoolExpression() const { return false; }

double ExpressionAdd::evalDouble() const
{
    // The local fixes the order of evaluation, right operand first, which C++ leaves open within a
    // single sum.
    const double r = m_right->evalDouble();
    return m_left->evalDouble() + r;
}

double ExpressionSubtract::evalDouble() const
{
    const double l = m_left->evalDouble();
    return l - m_right->evalDouble();
}

double ExpressionMultiply::evalDouble() const
{
    const double r = m_right->evalDouble();
    return m_left->evalDouble() * r;
}

double ExpressionDivide::evalDouble() const
{
    const double r = m_right->evalDouble();
    // A divisor within the tolerance of zero gives this constant whatever the dividend, so 6 / 0,
    // -6 / 0 and 0 / 0 all return 2147483647.0. A NaN divisor fails the test and the division
    // returns NaN.
    if (std::fabs(r) < krLinear::epsilonTol)
        return 2147483647.0;
    return m_left->evalDouble() / r;
}

}  // namespace krUI
