// Conditions and expressions over numeric values. A condition caches a
// truth its subclass computes and notifies when a recomputation changes it;
// an expression computes on demand from its operands and forwards their
// messages. Trees are built from value objects only, never from text.
#pragma once

#include "UICommands/Value.h"

namespace krUI {

class CMDSTAGE_API Condition : public NumericValue {
public:
    ~Condition() override;

    virtual bool evaluate() = 0;
    // Recomputes; sends one Value message on the first call and whenever
    // the result changes.
    virtual void update();

    bool evalBool() const override { return m_result; }
    double evalDouble() const override { return m_result ? 1.0 : 0.0; }
    void reset() override;
    bool assign(const Value* other) override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    Condition();

private:
    bool m_evaluated;
    bool m_result;
};

class CMDSTAGE_API Expression : public NumericValue {
public:
    // Deepest nesting accepted: evaluation and change delivery recurse once
    // per level.
    static constexpr int kMaxDepth = 256;

    ~Expression() override;

    bool isExpression() const override;
    virtual bool isBoolExpression() const;
    double evalDouble() const override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

    // Levels of expressions down to the leaves (1 over plain values).
    int depth() const { return m_depth; }

protected:
    Expression();
    // Records the depth over the operands; ImplError beyond kMaxDepth.
    void setDepth(const NumericValue* a, const NumericValue* b);

private:
    int m_depth;
};

class CMDSTAGE_API BinaryExpression : public Expression {
public:
    ~BinaryExpression() override;

    NumericValue* getLeft() { return m_left.get(); }
    const NumericValue* getLeft() const { return m_left.get(); }
    NumericValue* getRight() { return m_right.get(); }
    const NumericValue* getRight() const { return m_right.get(); }

    bool isSet() const override;
    void reset() override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    // NullError for a null operand.
    BinaryExpression(NumericValue* left, NumericValue* right);

    kr::Reference<NumericValue> m_left;
    kr::Reference<NumericValue> m_right;
};

class CMDSTAGE_API ExpressionNot : public Expression {
public:
    explicit ExpressionNot(NumericValue* value);
    ~ExpressionNot() override;

    NumericValue* getValue() { return m_value.get(); }
    const NumericValue* getValue() const { return m_value.get(); }

    bool isSet() const override;
    void reset() override;
    bool evalBool() const override;
    bool isBoolExpression() const override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    kr::Reference<NumericValue> m_value;
};

#define KR_UI_BINARY_EXPRESSION(Class)                                          \
    class CMDSTAGE_API Class : public BinaryExpression {                         \
    public:                                                                      \
        Class(NumericValue* left, NumericValue* right);                          \
        ~Class() override;                                                       \
        bool evalBool() const override;                                          \
    };

// Logical and comparison operators; Equal and NotEqual compare within the
// global tolerance.
KR_UI_BINARY_EXPRESSION(ExpressionAnd)
KR_UI_BINARY_EXPRESSION(ExpressionOr)
KR_UI_BINARY_EXPRESSION(ExpressionLess)
KR_UI_BINARY_EXPRESSION(ExpressionLessEq)
KR_UI_BINARY_EXPRESSION(ExpressionGreater)
KR_UI_BINARY_EXPRESSION(ExpressionGreaterEq)
KR_UI_BINARY_EXPRESSION(ExpressionEqual)
KR_UI_BINARY_EXPRESSION(ExpressionNotEqual)
#undef KR_UI_BINARY_EXPRESSION

#define KR_UI_ARITHMETIC_EXPRESSION(Class)                                      \
    class CMDSTAGE_API Class : public BinaryExpression {                         \
    public:                                                                      \
        Class(NumericValue* left, NumericValue* right);                          \
        ~Class() override;                                                       \
        bool evalBool() const override;                                          \
        double evalDouble() const override;                                      \
        bool isBoolExpression() const override;                                  \
    };

KR_UI_ARITHMETIC_EXPRESSION(ExpressionAdd)
KR_UI_ARITHMETIC_EXPRESSION(ExpressionSubtract)
KR_UI_ARITHMETIC_EXPRESSION(ExpressionMultiply)
// A divisor within the tolerance of 0 gives 2147483647.0.
KR_UI_ARITHMETIC_EXPRESSION(ExpressionDivide)
#undef KR_UI_ARITHMETIC_EXPRESSION

}  // namespace krUI
