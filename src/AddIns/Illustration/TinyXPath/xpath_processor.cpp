/*
 * Evaluates an XPath expression against a TinyXML tree. compute() lexes the expression, has the
 * token list decode it into a flat list of post-order actions, and replays that list from its end
 * through evaluate_rule(), which calls itself by rule number. Operands and results pass over the
 * value stack, and actions_.read_index is the cursor that all replay methods share, so each must
 * leave it just before the records it has used. Location paths move that cursor by record index,
 * because steps run from left to right and predicates are replayed for each node. Errors thrown
 * during the work end in compute() as a status and an empty result, which node_at() and
 * attribute_at() read afterwards.
 */
#include "AddIns/Illustration/TinyXPath/xpath_processor.h"

#include <tinyxml.h>

#include <cmath>
#include <cstring>

namespace Vandrel_TinyXPath {

syntax_error::syntax_error(const char* message)
{
    text[0] = 0;
    // A null or overlong message leaves the text empty, which the terminator set above provides
    // for. With the limit of 198, a message of 199 characters is dropped rather than cut.
    if (message && std::strlen(message) <= 198)
        std::strcpy(text, message);
}

namespace {

// Operators of the two-operand rules.
enum XPathOperator {
    op_or,
    op_and,
    op_equal,
    op_not_equal,
    op_less,
    op_greater,
    op_less_equal,
    op_greater_equal,
    op_plus,
    op_minus,
    op_multiply,
    op_divide,
    op_modulo,
};

// 32-bit integer arithmetic wraps instead of overflowing.
int32_t wrapAdd(int32_t a, int32_t b)
{
    // Unsigned arithmetic is defined modulo 2 to the power of 32, while signed overflow is
    // undefined behaviour. 2147483647 + 1 thus becomes -2147483648.
    return int32_t(uint32_t(a) + uint32_t(b));
}
int32_t wrapSubtract(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}
int32_t wrapMultiply(int32_t a, int32_t b)
{
    // 65536 * 65536 leaves only zero in the low 32 bits.
    return int32_t(uint32_t(a) * uint32_t(b));
}

// The C remainder; no value for a zero divisor or INT_MIN by -1.
int32_t checkedRemainder(int32_t a, int32_t b)
{
    // Both cases are undefined for the % operator: the quotient of INT_MIN and -1 does not fit
    // into 32 bits, even though the remainder would be 0.
    if (b == 0 || (a == INT32_MIN && b == -1))
        throw execution_error(5);
    return a % b;
}

// Compares a node set with a value that is not one. Against a boolean the set counts as a whole;
// otherwise one matching entry is enough, and an empty set matches nothing.
bool nodesEqual(const xpath_value& s, const xpath_value& v)
{
    switch (v.kind) {
    case kind_boolean:
        return s.to_boolean() == v.boolean;
    case kind_string:
        for (uint32_t i = 0; i < s.nodes.count(); ++i)
            if (s.nodes.entry_string(i) == v.string)
                return true;
        return false;
    case kind_integer:
    case kind_real: {
        // The number is truncated before the comparison, so 1.9 is looked for as 1.
        const int32_t n = v.to_integer();
        for (uint32_t i = 0; i < s.nodes.count(); ++i)
            if (s.nodes.entry_integer(i) == n)
                return true;
        return false;
    }
    default:
        return false;
    }
}

// The order of the tests decides the conversion: a node set goes first, then a boolean, then a
// number, and only two values of other kinds are compared as strings. '1' = 1 is therefore a
// comparison of reals and true. Two node sets are not supported and raise error_not_yet.
bool valuesEqual(const xpath_value& a, const xpath_value& b)
{
    if (a.kind == kind_node_set && b.kind == kind_node_set)
        throw error_not_yet();
    if (a.kind == kind_node_set)
        return nodesEqual(a, b);
    if (b.kind == kind_node_set)
        return nodesEqual(b, a);
    if (a.kind == kind_boolean || b.kind == kind_boolean)
        return a.to_boolean() == b.to_boolean();
    if (a.kind == kind_integer || a.kind == kind_real || b.kind == kind_integer || b.kind == kind_real)
        return a.to_real() == b.to_real();
    return a.to_string() == b.to_string();
}

bool isReal(const xpath_value& v)
{
    return v.kind == kind_real;
}

// Position of e among its parent's child elements (only those named like e
// when byName), from 1; -1 when it is not there.
int32_t elementPosition(const TiXmlElement* e, bool byName)
{
    const TiXmlNode* parent = e->Parent();
    if (!parent)
        return -1;
    int32_t position = 0;
    for (const TiXmlElement* s = parent->FirstChildElement(); s; s = s->NextSiblingElement()) {
        // In a parent with the children trace, trace, annotation, trace, the last one has position
        // 3 when counted by name and 4 otherwise.
        if (!byName || std::strcmp(s->Value(), e->Value()) == 0)
            ++position;
        if (s == e)
            return position;
    }
    return -1;
}

// Counts all child elements of the parent, e itself included and whatever their names; 0 without a
// parent.
int32_t siblingElementCount(const TiXmlElement* e)
{
    const TiXmlNode* parent = e->Parent();
    int32_t count = 0;
    if (parent)
        for (const TiXmlElement* s = parent->FirstChildElement(); s; s = s->NextSiblingElement())
            ++count;
    return count;
}

// Names are compared as written. A test such as p:local matches a node literally named so, and no
// namespace is looked up.
bool passesNameTest(const char* name, const std::string& test)
{
    return test == "*" || test == name;
}

} // namespace

// ---------------------------------------------------------------------------
// Processor

xpath_processor::xpath_processor(const TiXmlNode* node, const char* expression)
    : xpath_stream(expression), tokens(new token_redef(this))
{
    // If either argument is null, base stays null and compute() reports an execution error instead
    // of following the pointer.
    base = node && expression ? node : nullptr;
    result.root = base;
    stack.root = base;
}

xpath_processor::~xpath_processor() = default;

// Receives the decoder's actions one by one. Their order of arrival is the order in the list, on
// which the backward replay and the stored record indices depend.
void xpath_processor::emit_action(int32_t rule, int32_t variant, int32_t count, const char* text)
{
    actions_.append(rule, variant, count, text);
}

int32_t xpath_processor::action_count()
{
    return actions_.count();
}

// Runs the whole evaluation and stores its value and status. Every way out sets both, so a result
// of an earlier call cannot be taken for the present one.
xpath_value xpath_processor::compute()
{
    try {
        // Absolute paths start at the parent of the given node, and ancestor walks stop there. A
        // document node has no parent and so fails here.
        rootNode = base ? base->Parent() : nullptr;
        if (!rootNode)
            throw execution_error(0);
        // Null when the node is not an element; relative paths then select nothing, and functions
        // that need a context element fail.
        context = base->ToElement();
        stack.clear();
        actions_.clear();
        lex_expression(*this, *tokens);
        tokens->decode_expression();
        // The last record is rule 14, the whole expression, so the replay begins there and works
        // toward index 0.
        actions_.read_index = actions_.count() - 1;
        evaluate_rule(14, false);
        // A complete evaluation leaves exactly one value. The bare "/" pushes none and ends in
        // status_no_single_value.
        if (stack.count() == 1) {
            result = stack.top_value();
            stack.pop_values(1);
            status_ = status_ok;
        } else {
            result = xpath_value();
            status_ = status_no_single_value;
        }
    } catch (const syntax_error&) {
        result = xpath_value();
        status_ = status_syntax_error;
    } catch (const syntax_overflow&) {
        result = xpath_value();
        status_ = status_syntax_overflow;
    } catch (const execution_error&) {
        result = xpath_value();
        status_ = status_execution_error;
    } catch (const error_not_yet&) {
        // An unsupported construct is an evaluation failure like any other.
        result = xpath_value();
        status_ = status_execution_error;
    }
    return result;
}

// The typed variants all evaluate first and convert afterwards. After an error the result has no
// kind, and the conversion of such a value is returned; status() tells the difference.
std::string xpath_processor::compute_string()
{
    compute();
    return result.to_string();
}

int32_t xpath_processor::compute_int()
{
    compute();
    return result.to_integer();
}

double xpath_processor::compute_double()
{
    compute();
    return result.to_real();
}

bool xpath_processor::compute_bool()
{
    compute();
    return result.to_boolean();
}

uint32_t xpath_processor::compute_node_count()
{
    compute();
    // A result of another kind, such as a number, counts as 0 nodes, just like an empty set.
    return result.kind == kind_node_set ? result.nodes.count() : 0;
}

TiXmlNode* xpath_processor::node_at(uint32_t i) const
{
    // Valid after one of the compute methods. An index past the end, a result that is no node set
    // and an attribute entry all give null. The node belongs to the tree and not to the processor.
    if (result.kind != kind_node_set || i >= result.nodes.count() || result.nodes.is_attribute(i))
        return nullptr;
    return const_cast<TiXmlNode*>(result.nodes.node(i));
}

TiXmlAttribute* xpath_processor::attribute_at(uint32_t i) const
{
    if (result.kind != kind_node_set || i >= result.nodes.count() || !result.nodes.is_attribute(i))
        return nullptr;
    return const_cast<TiXmlAttribute*>(result.nodes.attribute(i));
}

// The context is null when the evaluation began on a node that is not an element. The functions
// about the current element come through here, so they fail rather than follow a null pointer.
const TiXmlElement* xpath_processor::need_context() const
{
    if (!context)
        throw execution_error(6);
    return context;
}

// ---------------------------------------------------------------------------
// Replay of the decoded actions

void xpath_processor::binary(int32_t rightRule, int32_t leftRule, bool skipping, int32_t op)
{
    try {
        // The right operand was recorded after the left one, and so it is met first when reading
        // backwards.
        evaluate_rule(rightRule, skipping);
        xpath_value right;
        if (!skipping) {
            // Taken off the stack before the left side runs, so that each operand is alone on top
            // when it is fetched.
            right = stack.top_value();
            stack.pop_values(1);
        }
        evaluate_rule(leftRule, skipping);
        if (skipping)
            return;
        const xpath_value left = stack.top_value();
        stack.pop_values(1);
        // One real operand makes the whole operation real. Without one, strings and node sets too
        // are used as 32-bit integers: '1.5' < '1.7' compares 1 with 1 and is false.
        const bool real = isReal(left) || isReal(right);
        switch (op) {
        case op_or:
            stack.push_boolean(left.to_boolean() || right.to_boolean());
            break;
        case op_and:
            stack.push_boolean(left.to_boolean() && right.to_boolean());
            break;
        case op_equal:
            stack.push_boolean(valuesEqual(left, right));
            break;
        case op_not_equal:
            // The plain negation of equality, so for a node set it is true when no entry matches.
            stack.push_boolean(!valuesEqual(left, right));
            break;
        case op_less:
        case op_greater:
        case op_less_equal:
        case op_greater_equal: {
            int c;
            if (real) {
                const double a = left.to_real(), b = right.to_real();
                c = op == op_less ? a < b : op == op_greater ? a > b : op == op_less_equal ? a <= b : a >= b;
            } else {
                const int32_t a = left.to_integer(), b = right.to_integer();
                c = op == op_less ? a < b : op == op_greater ? a > b : op == op_less_equal ? a <= b : a >= b;
            }
            stack.push_boolean(c != 0);
            break;
        }
        case op_plus:
        case op_minus:
        case op_multiply:
            if (real) {
                const double a = left.to_real(), b = right.to_real();
                stack.push_real(op == op_plus ? a + b : op == op_minus ? a - b : a * b);
            } else {
                const int32_t a = left.to_integer(), b = right.to_integer();
                stack.push_integer(op == op_plus    ? wrapAdd(a, b)
                                   : op == op_minus ? wrapSubtract(a, b)
                                                    : wrapMultiply(a, b));
            }
            break;
        case op_divide: {
            const double b = right.to_real();
            // Divisors closer to zero than a millionth count as zero, so 1 div 0.0000001 fails as
            // 1 div 0 does. Division gives a real value even for two integers.
            if (std::fabs(b) < 0.000001)
                throw execution_error(4);
            stack.push_real(left.to_real() / b);
            break;
        }
        case op_modulo:
            if (real)
                stack.push_real(checkedRemainder(left.to_integer(), right.to_integer()));
            else
                stack.push_integer(checkedRemainder(left.to_integer(), right.to_integer()));
            break;
        }
    } catch (const execution_error&) {
        throw execution_error(3);
    }
}

// Reads the next record, which must belong to the rule asked for, and replays its subexpression.
// With skipping set, the same records are consumed but the stack is left alone; evaluate_step()
// uses this to step over predicates. A new rule must therefore read the same number of records in
// both modes.
void xpath_processor::evaluate_rule(int32_t rule, bool skipping)
{
    const decoded_action* a = actions_.read_action();
    // A different rule means that cursor and grammar have come apart, and going on would read
    // foreign records as operands.
    if (!a || a->rule != rule)
        throw execution_error(7);
    const int32_t variant = a->variant;
    const int32_t count = a->count;
    const std::string text = a->text;
    // Reading has moved the cursor down by one, so this is the index of the record just read.
    // Paths find their step records relative to it.
    const int32_t recordIndex = actions_.read_index + 1;
    switch (rule) {
    case 14:
        evaluate_rule(21, skipping);
        return;
    case 21:
        if (variant == 43)
            evaluate_rule(22, skipping);
        else
            binary(22, variant == 44 ? 22 : 21, skipping, op_or);
        return;
    case 22:
        if (variant == 46)
            evaluate_rule(23, skipping);
        else
            binary(23, 23, skipping, op_and);
        return;
    case 23:
        if (variant == 35)
            evaluate_rule(24, skipping);
        else
            binary(24, 24, skipping, variant == 33 ? op_equal : op_not_equal);
        return;
    case 24:
        if (variant == 48)
            evaluate_rule(25, skipping);
        else
            binary(25, 25, skipping,
                   variant == 49   ? op_less
                   : variant == 50 ? op_greater
                   : variant == 51 ? op_less_equal
                                   : op_greater_equal);
        return;
    case 25:
        // Variants 39 and 40 join two single terms, while the later ones have another chain as
        // their left side. Plus is 39 or 41; the other two are minus.
        if (variant == 38)
            evaluate_rule(26, skipping);
        else
            binary(26, variant <= 40 ? 26 : 25, skipping,
                   variant == 39 || variant == 41 ? op_plus : op_minus);
        return;
    case 26:
        if (variant == 55)
            evaluate_rule(27, skipping);
        else
            binary(27, 27, skipping, variant == 56 ? op_multiply : variant == 57 ? op_divide : op_modulo);
        return;
    case 27:
        if (variant == 53) {
            evaluate_rule(18, skipping);
            return;
        }
        evaluate_rule(27, skipping);
        if (!skipping) {
            const xpath_value v = stack.top_value();
            stack.pop_values(1);
            // Only a real keeps its fraction. Everything else is negated as an integer, and the
            // wrapping subtraction maps the smallest integer to itself.
            if (v.kind == kind_real)
                stack.push_real(-v.real);
            else
                stack.push_integer(wrapSubtract(0, v.to_integer()));
        }
        return;
    case 18:
        if (variant == 36) {
            evaluate_rule(19, skipping);
            return;
        }
        // The rest of the union, right of the first bar, is replayed first, and its nodes stand
        // first in the result.
        evaluate_rule(18, skipping);
        if (skipping) {
            evaluate_rule(19, true);
            return;
        }
        {
            // The right side must be a node set. The left side has no such test: in count(1 |
            // trace) the number adds no nodes and the result is the count of the traces.
            if (stack.top_value().kind != kind_node_set)
                throw execution_error(8);
            node_selection unite = stack.pop_nodes();
            evaluate_rule(19, false);
            const node_selection left = stack.pop_nodes();
            // The selection refuses entries it already holds, so a node found on both sides counts
            // once.
            for (uint32_t i = 0; i < left.count(); ++i) {
                if (left.is_attribute(i))
                    unite.add(left.attribute(i));
                else
                    unite.add(left.node(i));
            }
            stack.push_nodes(unite);
        }
        return;
    case 19:
        if (variant == 21) {
            evaluate_rule(1, skipping);
        } else if (variant == 22) {
            evaluate_rule(20, skipping);
        } else {
            // A filter expression followed by a path is refused.
            evaluate_rule(20, skipping);
            evaluate_rule(3, skipping);
        }
        return;
    case 20:
        evaluate_rule(variant == 25 ? 15 : 20, skipping);
        if (variant == 26)
            evaluate_rule(8, skipping);
        return;
    case 15:
        switch (variant) {
        case 8:
            // Rule 36, a variable reference, has no case in this switch and ends in the error of
            // the default branch.
            evaluate_rule(36, skipping);
            return;
        case 9:
            evaluate_rule(14, skipping);
            return;
        case 10:
            if (!skipping)
                stack.push_string(text);
            return;
        case 11:
            if (!skipping) {
                // The point in the literal decides the kind: 1.0 is a real and 1 an integer,
                // though both print as "1".
                if (text.find('.') != std::string::npos)
                    stack.push_real(xpath_atof(text.c_str()));
                else
                    stack.push_integer(xpath_atoi(text.c_str()));
            }
            return;
        default:
            evaluate_rule(16, skipping);
            return;
        }
    case 16:
        // In variant 0 the call has no arguments; otherwise the count field holds their number.
        evaluate_function_call(variant == 0 ? 0 : count, skipping);
        return;
    case 17:
        evaluate_rule(14, skipping);
        return;
    case 206:
        // The local name lies above the prefix in the list, so it is pushed first. Rule 207 then
        // takes it off again and puts the joined name, such as p:local, in its place.
        evaluate_rule(208, skipping);
        if (variant == 16)
            evaluate_rule(207, skipping);
        return;
    case 208:
        if (!skipping)
            stack.push_string(text);
        return;
    case 207:
        if (!skipping) {
            const std::string local = stack.pop_string();
            stack.push_string(text + ":" + local);
        }
        return;
    // Location paths.
    case 1:
        evaluate_rule(variant == 27 ? 3 : 2, skipping);
        return;
    case 2:
        evaluate_absolute_path(variant, count, recordIndex, skipping);
        return;
    case 3: {
        node_selection start;
        // Without a context element the start stays empty, and the path yields an empty set
        // instead of an error.
        if (!skipping && context)
            start.add(static_cast<const TiXmlNode*>(context));
        path_walk(start, recordIndex - 1, count, skipping);
        return;
    }
    case 5:
        // Leaves the axis as a number: the token code kept in rule 6 for a written axis, 1 for the
        // at sign and 0 when none is given.
        if (variant == 19) {
            evaluate_rule(6, skipping);
        } else if (!skipping) {
            stack.push_integer(variant == 18 ? 1 : 0);
        }
        return;
    case 6:
        if (!skipping)
            stack.push_integer(count);
        return;
    case 7:
        if (variant == 32) {
            evaluate_rule(37, skipping);
        } else if (variant == 29) {
            if (!skipping) {
                // A node type test replaces the axis pushed just before by its own token code, so
                // child::text() and descendant::text() select alike. This is why rule 5 must have
                // run before rule 7.
                stack.pop_integer();
                stack.push_integer(count);
                stack.push_string("*");
            }
        } else if (!skipping) {
            throw error_not_yet(); // processing-instruction tests
        }
        return;
    case 8:
        evaluate_rule(9, skipping);
        return;
    case 9:
        evaluate_rule(14, skipping);
        return;
    case 37:
        if (variant == 13) {
            if (!skipping)
                stack.push_string("*");
        } else if (variant == 15) {
            evaluate_rule(206, skipping);
        } else if (!skipping) {
            throw error_not_yet(); // prefix:*
        }
        return;
    default:
        throw execution_error(9);
    }
}

// Collects the arguments and calls the function by name. When skipping, only the records are
// consumed and no arguments are kept.
void xpath_processor::evaluate_function_call(int32_t n, bool skipping)
{
    try {
        std::vector<xpath_value> args(skipping ? 0 : size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            evaluate_rule(17, skipping);
            if (!skipping) {
                // The last argument is read first, so the places are filled from the back: with
                // three arguments the indices are 2, 1, 0.
                args[size_t(n - 1 - i)] = stack.top_value();
                stack.pop_values(1);
            }
        }
        // The function name was recorded before its arguments and is therefore read after them.
        evaluate_rule(206, skipping);
        if (skipping)
            return;
        const std::string name = stack.pop_string();
        call_function(name, n, args);
    } catch (const execution_error&) {
        throw execution_error(10);
    }
}

// ---------------------------------------------------------------------------
// Location paths

void xpath_processor::evaluate_absolute_path(int32_t variant, int32_t count, int32_t recordIndex,
                                             bool skipping)
{
    if (variant == 1)
        return; // the bare "/" gives no value
    // A leading "//" starts from the parent of base and from the subtree of base together. The
    // first step then looks at the children of each, so siblings of base are found, but not what
    // lies below those siblings.
    node_selection start;
    if (!skipping) {
        start.add(rootNode);
        if (variant == 2)
            start.add_subtree(base, nullptr);
    }
    // The walk expects the index just below the record of the relative path. That path lies one
    // record below this one, or two for "//", hence 2 or 3 less.
    path_walk(start, recordIndex - (variant == 2 ? 3 : 2), count, skipping);
}

// Runs the steps of a path from left to right, although the list is read from the end. For a/b/c
// three records of rule 3 lie on top of each other, the outermost uppermost. The count of an inner
// one is where its own records begin, so the step before it ends at count - 1. p is the index just
// below the outermost record, and n is where the whole path begins.
void xpath_processor::path_walk(const node_selection& start, int32_t p, int32_t n, bool skipping)
{
    if (!skipping) {
        if (p < 0 || p >= actions_.count())
            throw execution_error(11);
        const decoded_action& first = actions_.get(p);
        if (first.rule == 3) {
            // Only the first step gets the start set. Each later one takes the result of its
            // predecessor from the stack.
            evaluate_step_at(first.count - 1, &start);
            int32_t q = p - 1;
            while (q >= 0 && actions_.get(q).rule == 3) {
                evaluate_step_at(actions_.get(q).count - 1, nullptr);
                --q;
            }
            if (q < 0)
                throw execution_error(11);
            // Under the last record of rule 3 lies the final step, here c.
            evaluate_step_at(q, nullptr);
        } else {
            evaluate_step_at(p, &start);
        }
    }
    // The steps have moved the cursor about, so it is set to the record before the whole path.
    // When skipping, this jump alone passes over the path.
    actions_.read_index = n - 1;
}

void xpath_processor::evaluate_step_at(int32_t index, const node_selection* start)
{
    if (index < 0 || index >= actions_.count())
        throw execution_error(11);
    actions_.read_index = index;
    evaluate_step(start);
}

// Applies one step to every node of the incoming set and pushes the selection. A null start means
// that the set is on the stack.
void xpath_processor::evaluate_step(const node_selection* start)
{
    node_selection from = start ? *start : stack.pop_nodes();
    const decoded_action* step = actions_.read_action();
    if (!step)
        throw execution_error(12);
    const int32_t predicates = step->count;
    const int32_t p = actions_.read_index;
    std::vector<int32_t> predicateRecords;
    for (int32_t i = 0; i < predicates; ++i) {
        // Remembers where each predicate's records begin and passes over them; they are replayed
        // later, once for each candidate.
        predicateRecords.push_back(actions_.read_index);
        evaluate_rule(8, true);
    }
    const int32_t t = actions_.read_index;
    // The node test lies above the axis in the list but may have to change the axis value. It is
    // skipped first, the axis is evaluated, and then the cursor goes back to t to evaluate the
    // test. The name test thus lies on top of the stack and the axis below it.
    evaluate_rule(7, true);
    evaluate_rule(5, false);
    const int32_t e = actions_.read_index;
    actions_.read_index = t;
    evaluate_rule(7, false);
    actions_.read_index = p;
    const std::string nameTest = stack.pop_string();
    const int32_t axis = stack.pop_integer();

    node_selection found;
    for (uint32_t i = 0; i < from.count(); ++i)
        if (!from.is_attribute(i) && from.node(i))
            add_axis(found, from.node(i), axis, nameTest);

    if (predicates > 0) {
        node_selection kept;
        const TiXmlElement* savedContext = context;
        const bool savedByName = positionByName;
        for (uint32_t i = 0; i < found.count(); ++i) {
            const TiXmlElement* element = found.is_attribute(i) ? nullptr : found.node(i)->ToElement();
            // Predicates are applied to elements only; text, comment and attribute entries drop
            // out when a step has one.
            if (!element)
                continue;
            bool holds = true;
            // The first predicate's records were remembered last.
            for (auto r = predicateRecords.rbegin(); holds && r != predicateRecords.rend(); ++r) {
                actions_.read_index = *r;
                context = element;
                // After a named test, positions count only the siblings of that name, after "*"
                // all sibling elements.
                positionByName = nameTest != "*";
                evaluate_rule(8, false);
                const xpath_value& v = stack.top_value();
                // A number as predicate is a position, counted among the element's siblings and
                // not within the remaining candidates. An earlier predicate therefore does not
                // renumber the later ones.
                if (v.kind == kind_integer || v.kind == kind_real)
                    holds = elementPosition(element, positionByName) == v.to_integer();
                else
                    holds = v.to_boolean();
                // Removed only after holds is settled, since v may refer to the entry on the
                // stack.
                stack.pop_values(1);
            }
            if (holds)
                kept.add(static_cast<const TiXmlNode*>(element));
        }
        // Later parts of the expression see the context they had before.
        context = savedContext;
        positionByName = savedByName;
        found = kept;
    }
    stack.push_nodes(found);
    // Continues below the axis, the lowest record this step has read.
    actions_.read_index = e;
}

// Adds what one axis yields from n, filtered by the name test. Codes 0 and 1 are the unwritten
// child axis and the at sign; the remaining cases are token codes, among them the node type tests
// that took the place of an axis.
void xpath_processor::add_axis(node_selection& out, const TiXmlNode* n, int32_t axis,
                               const std::string& nameTest) const
{
    auto addNode = [&](const TiXmlNode* node) {
        if (node && passesNameTest(node->Value(), nameTest))
            out.add(node);
    };
    auto addWithChildren = [&](const TiXmlElement* e) {
        addNode(e);
        for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
            addNode(c);
    };
    // TinyXML's PreviousSibling() also returns text and comments, so these are passed over until
    // an element or the beginning is reached.
    auto previousElement = [](const TiXmlNode* node) {
        const TiXmlNode* s = node->PreviousSibling();
        while (s && !s->ToElement())
            s = s->PreviousSibling();
        return s ? s->ToElement() : nullptr;
    };
    const TiXmlElement* element = n->ToElement();
    switch (axis) {
    case 0:
    case tok_axis_child:
        for (const TiXmlElement* c = n->FirstChildElement(); c; c = c->NextSiblingElement())
            addNode(c);
        return;
    case 1:
    case tok_axis_attribute:
        if (element)
            for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
                if (passesNameTest(a->Name(), nameTest))
                    out.add(a);
        return;
    case tok_axis_ancestor_or_self:
        if (element && n != rootNode)
            addNode(n);
        [[fallthrough]];
    case tok_axis_ancestor:
        // rootNode is the upper limit and is left out. From a trace evaluated on its tracegroup,
        // the walk adds the tracegroup and stops at the ink element above it.
        for (const TiXmlNode* a = n->Parent(); a && a != rootNode; a = a->Parent())
            addNode(a);
        return;
    case tok_axis_descendant_or_self:
        if (element && n != rootNode)
            addNode(n);
        [[fallthrough]];
    case tok_axis_descendant:
        if (element) {
            node_selection below;
            below.add_descendant_elements(n, nameTest == "*" ? nullptr : nameTest.c_str());
            for (uint32_t i = 0; i < below.count(); ++i)
                out.add(below.node(i));
        }
        return;
    case tok_axis_following:
        // The test for n itself lets the walk begin at a node that is not an element; above it,
        // only elements are climbed, which stops at the document.
        for (const TiXmlNode* a = n; a && (a == n || a->ToElement()); a = a->Parent())
            for (const TiXmlElement* s = a->NextSiblingElement(); s; s = s->NextSiblingElement())
                addWithChildren(s);
        return;
    case tok_axis_following_sibling:
        for (const TiXmlElement* s = n->NextSiblingElement(); s; s = s->NextSiblingElement())
            addNode(s);
        return;
    case tok_axis_parent:
        // Unlike the ancestor axes this one has no rootNode test, so a step up from base can
        // select rootNode when the name fits.
        addNode(n->Parent());
        return;
    case tok_axis_preceding:
        for (const TiXmlElement* s = previousElement(n); s; s = previousElement(s))
            addWithChildren(s);
        return;
    case tok_axis_preceding_sibling:
        for (const TiXmlElement* s = previousElement(n); s; s = previousElement(s))
            addNode(s);
        return;
    case tok_axis_self:
        if (element && n != rootNode)
            addNode(n);
        return;
    case tok_comment:
    case tok_node:
    case tok_text:
        // The children of n are examined directly. The name test is "*" here, as rule 7 pushes it
        // together with these codes.
        for (const TiXmlNode* c = n->FirstChild(); c; c = c->NextSibling())
            if (axis == tok_node || (axis == tok_comment && c->Type() == TiXmlNode::TINYXML_COMMENT) ||
                (axis == tok_text && c->Type() == TiXmlNode::TINYXML_TEXT))
                addNode(c);
        return;
    default:
        throw error_not_yet(); // the namespace axis and unknown codes
    }
}

// ---------------------------------------------------------------------------
// Function library

void xpath_processor::call_function(const std::string& name, int32_t n, std::vector<xpath_value>& args)
{
    auto needArgs = [&](bool ok) {
        if (!ok)
            throw execution_error(13);
    };
    // The rounding behind ceiling and floor. Kinds other than numbers and booleans give 0, strings
    // included, so ceiling('2.1') is 0 and not 3. Reals outside the integer range saturate in
    // to_integer().
    auto integerOf = [&](const xpath_value& v, double (*round)(double)) -> int32_t {
        switch (v.kind) {
        case kind_boolean:
        case kind_integer:
            return v.to_integer();
        case kind_real: {
            xpath_value r;
            r.kind = kind_real;
            r.real = round(v.real);
            return r.to_integer();
        }
        default:
            return 0;
        }
    };
    if (name == "ceiling") {
        needArgs(n == 1);
        stack.push_integer(integerOf(args[0], [](double x) { return std::ceil(x); }));
    } else if (name == "concat") {
        needArgs(n >= 1);
        std::string out;
        for (const xpath_value& a : args)
            out += a.to_string();
        stack.push_string(out);
    } else if (name == "contains") {
        needArgs(n == 2);
        stack.push_boolean(args[0].to_string().find(args[1].to_string()) != std::string::npos);
    } else if (name == "count") {
        needArgs(n >= 1);
        // Only the first argument is looked at, and anything but a node set counts as 0.
        stack.push_integer(args[0].kind == kind_node_set ? int32_t(args[0].nodes.count()) : 0);
    } else if (name == "false") {
        needArgs(n == 0);
        stack.push_boolean(false);
    } else if (name == "floor") {
        needArgs(n == 1);
        stack.push_integer(integerOf(args[0], [](double x) { return std::floor(x); }));
    } else if (name == "last") {
        needArgs(n == 0);
        // Counts the sibling elements of any name, even inside a predicate after a named step.
        stack.push_integer(siblingElementCount(need_context()));
    } else if (name == "name") {
        needArgs(n <= 1);
        if (n == 0) {
            stack.push_string(need_context()->Value());
        } else if (args[0].kind == kind_node_set && args[0].nodes.count() > 0) {
            const node_selection& s = args[0].nodes;
            // The first entry in the order of the selection gives the name, which for a union
            // comes from its right side.
            stack.push_string(s.is_attribute(0) ? s.attribute(0)->Name() : s.node(0)->Value());
        } else {
            stack.push_string(std::string());
        }
    } else if (name == "normalize-space") {
        needArgs(n == 1);
        const std::string in = args[0].to_string();
        std::string out;
        bool pendingSpace = false;
        for (char c : in) {
            if (c == ' ' || c == '\t') {
                // A run of blanks is only noted and is written as one space when another character
                // follows. Blanks at the start are dropped because out is still empty, those at
                // the end because nothing follows. Line feeds are ordinary characters: ' a\n  b '
                // becomes 'a\n b'.
                pendingSpace = !out.empty();
                continue;
            }
            if (pendingSpace)
                out += ' ';
            pendingSpace = false;
            out += c;
        }
        stack.push_string(out);
    } else if (name == "not") {
        needArgs(n == 1);
        stack.push_boolean(!args[0].to_boolean());
    } else if (name == "position") {
        needArgs(n == 0);
        stack.push_integer(elementPosition(need_context(), positionByName));
    } else if (name == "starts-with") {
        needArgs(n == 2);
        const std::string s = args[0].to_string(), prefix = args[1].to_string();
        // compare() cuts the range to the length of s, so a prefix longer than the string is
        // simply unequal.
        stack.push_boolean(s.compare(0, prefix.size(), prefix) == 0);
    } else if (name == "string-length") {
        needArgs(n == 1);
        // The length is in bytes; a letter of two UTF-8 bytes counts as 2.
        stack.push_integer(int32_t(args[0].to_string().size()));
    } else if (name == "substring") {
        needArgs(n == 2 || n == 3);
        const std::string s = args[0].to_string();
        const int32_t start = args[1].to_integer();
        std::string out;
        // Positions start at 1. A start of 0 or below, or one past the end, gives an empty string,
        // so substring('12345', 0, 3) is empty, too.
        if (start >= 1 && size_t(start - 1) < s.size()) {
            out = s.substr(size_t(start - 1));
            if (n == 3) {
                // A negative length takes nothing.
                const int32_t len = args[2].to_integer();
                if (len < 0)
                    out.clear();
                else if (size_t(len) < out.size())
                    out.resize(size_t(len));
            }
        }
        stack.push_string(out);
    } else if (name == "sum") {
        needArgs(n == 1 && args[0].kind == kind_node_set);
        const node_selection& s = args[0].nodes;
        int32_t integerSum = 0;
        double realSum = 0;
        bool anyDot = false;
        for (uint32_t i = 0; i < s.count(); ++i) {
            const std::string text = s.entry_string(i);
            // Both sums are kept because the kind is known only at the end. One entry with a point
            // makes the result real: 1.5 and 2 give 3.5, while 1, 2 and 3 give the integer 6.
            integerSum = wrapAdd(integerSum, xpath_atoi(text.c_str()));
            realSum += xpath_atof(text.c_str());
            anyDot = anyDot || text.find('.') != std::string::npos;
        }
        if (anyDot)
            stack.push_real(realSum);
        else
            stack.push_integer(integerSum);
    } else if (name == "text") {
        needArgs(n == 0);
        std::string out;
        // Joins the text children of the context element itself; text inside child elements is not
        // included.
        for (const TiXmlNode* c = need_context()->FirstChild(); c; c = c->NextSibling())
            if (c->Type() == TiXmlNode::TINYXML_TEXT)
                out += c->Value();
        stack.push_string(out);
    } else if (name == "translate") {
        needArgs(n == 3);
        const std::string s = args[0].to_string(), from = args[1].to_string(), to = args[2].to_string();
        std::string out;
        for (char c : s) {
            // The first occurrence in from decides. A character without a partner in to is
            // dropped: with 'abc' and 'A', a becomes A while b and c vanish. The mapping works
            // byte by byte.
            const size_t k = from.find(c);
            if (k == std::string::npos)
                out += c;
            else if (k < to.size())
                out += to[k];
        }
        stack.push_string(out);
    } else if (name == "true") {
        needArgs(n == 0);
        stack.push_boolean(true);
    } else {
        throw execution_error(14);
    }
}

// ---------------------------------------------------------------------------
// Free functions

std::string evaluate_to_string(const TiXmlNode* node, const char* expression)
{
    return xpath_processor(node, expression).compute_string();
}

int32_t evaluate_to_int(const TiXmlNode* node, const char* expression)
{
    return xpath_processor(node, expression).compute_int();
}

double evaluate_to_double(const TiXmlNode* node, const char* expression)
{
    return xpath_processor(node, expression).compute_double();
}

bool evaluate_to_bool(const TiXmlNode* node, const char* expression)
{
    return xpath_processor(node, expression).compute_bool();
}

TiXmlNode* evaluate_to_node(const TiXmlNode* node, const char* expression)
{
    xpath_processor p(node, expression);
    // The pointer stays valid after p is gone, because it leads into the caller's tree. It is null
    // when the first entry is an attribute.
    return p.compute_node_count() > 0 ? p.node_at(0) : nullptr;
}

TiXmlAttribute* evaluate_to_attribute(const TiXmlNode* node, const char* expression)
{
    xpath_processor p(node, expression);
    return p.compute_node_count() > 0 ? p.attribute_at(0) : nullptr;
}

bool try_evaluate_to_string(const TiXmlNode* node, const char* expression, std::string& out)
{
    xpath_processor p(node, expression);
    // The output is assigned whether or not the evaluation succeeds, so a caller's default does
    // not survive a failure. The other scalar variants do the same.
    out = p.compute_string();
    return p.status() == status_ok;
}

bool try_evaluate_to_int(const TiXmlNode* node, const char* expression, int32_t& out)
{
    xpath_processor p(node, expression);
    out = p.compute_int();
    return p.status() == status_ok;
}

bool try_evaluate_to_double(const TiXmlNode* node, const char* expression, double& out)
{
    xpath_processor p(node, expression);
    out = p.compute_double();
    return p.status() == status_ok;
}

bool try_evaluate_to_bool(const TiXmlNode* node, const char* expression, bool& out)
{
    xpath_processor p(node, expression);
    out = p.compute_bool();
    return p.status() == status_ok;
}

bool try_evaluate_to_node(const TiXmlNode* node, const char* expression, TiXmlNode*& out)
{
    xpath_processor p(node, expression);
    // An empty selection or an error leaves out untouched, unlike in the scalar variants.
    if (p.compute_node_count() == 0)
        return false;
    out = p.node_at(0);
    return p.status() == status_ok;
}

bool try_evaluate_to_attribute(const TiXmlNode* node, const char* expression, TiXmlAttribute*& out)
{
    xpath_processor p(node, expression);
    if (p.compute_node_count() == 0)
        return false;
    out = p.attribute_at(0);
    return p.status() == status_ok;
}

} // namespace Vandrel_TinyXPath
