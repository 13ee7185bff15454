// The XPath engine: its lexer and decoder, values and conversions, the
// evaluation of expressions on a small InkML-like tree, its deliberate
// departures from XPath 1.0, and agreement with lxml where it follows it.
#include "AddIns/Illustration/TinyXPath/xpath_processor.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Vandrel_TinyXPath;
namespace fs = std::filesystem;

namespace {

using Tokens = std::vector<std::pair<int32_t, std::string>>;

// Returns the token codes and texts of an expression, either as lexed or, with redefine, after the
// pass that merges and drops tokens. The order is fixed: lex into the list, redefine the list in
// place, then read it.
Tokens Lex(const char* text, bool redefine)
{
    byte_stream in(text);
    // No processor stands behind the list, since these tests stop before decoding and need nobody
    // to receive actions.
    token_redef list(nullptr);
    lex_expression(in, list);
    if (redefine)
        list.redefine();
    return list.tokens();
}

// A comparable copy of one decoded action, so that whole lists can be checked with EXPECT_EQ and
// searched with std::search. Equality takes in all four fields, which means an expected row must
// also state the zero count and the empty text.
struct Action {
    int32_t rule, variant, count;
    std::string text;
    bool operator==(const Action& o) const
    {
        return rule == o.rule && variant == o.variant && count == o.count && text == o.text;
    }
};

// GoogleTest finds this by argument-dependent lookup and prints readable rows on a mismatch. It
// has to stay in the namespace of Action for that.
std::ostream& operator<<(std::ostream& os, const Action& a)
{
    return os << "(" << a.rule << "," << a.variant << "," << a.count << "," << a.text << ")";
}

// Decodes an expression on a throwaway tree and returns its actions.
std::vector<Action> Decode(const char* expression, compute_status* status = nullptr)
{
    // The root element has the document as its parent, and compute() refuses a node without a
    // parent before it decodes anything. A bare element would therefore give an empty action list.
    TiXmlDocument doc;
    doc.Parse("<r/>");
    xpath_processor p(doc.RootElement(), expression);
    // Decoding comes before the replay, so the actions are complete even when the evaluation
    // fails, as it may for an unknown function such as p:local() on this empty tree.
    p.compute();
    if (status)
        *status = p.status();
    std::vector<Action> out;
    // The actions are copied out because the processor that holds them ends with this function.
    for (int32_t i = 0; i < p.actions().count(); ++i) {
        const decoded_action& a = p.actions().get(i);
        out.push_back({a.rule, a.variant, a.count, a.text});
    }
    return out;
}

// The expected values below are counted from this tree. The first tracegroup holds trace, trace,
// annotation, trace, so a position among all elements differs from one among the traces. The
// attributes of ink are whole numbers with the sum 6, while those of m include a decimal point.
// The comment in the last trace is a child node that is not text.
const char* const kTree = "<ink a='1' b='2' c='3'>"
                          "<definitions>"
                          "<traceFormat id='default'><channel name='X'/></traceFormat>"
                          "<channel name='Y'/>"
                          "<brush id='b1'><annotationXML><color>Red</color><width>4</width>"
                          "<color>Blue</color></annotationXML></brush>"
                          "</definitions>"
                          "<tracegroup id='layer0'><trace contextRef='#c'>1 2</trace><trace>3 4</trace>"
                          "<annotation type='k'>v</annotation><trace>5 6<!-- note --></trace></tracegroup>"
                          "<tracegroup id='layer1'/>"
                          "<m x='1.5' y='2'>a\nb</m>"
                          "</ink>";

} // namespace

// Parses the tree afresh for each test. The pointers handed out by Element() and by the processors
// lead into doc, so they are valid only as long as the fixture lives.
struct XPathTree : ::testing::Test {
    TiXmlDocument doc;
    const TiXmlElement* ink = nullptr;
    void SetUp() override
    {
        doc.Parse(kTree);
        // A fatal assertion, because each test goes on to use ink and a failed parse could leave
        // it null.
        ASSERT_FALSE(doc.Error()) << doc.ErrorDesc();
        ink = doc.RootElement();
    }
    // Takes the first child of each name, so "tracegroup" is layer0. The result is null as soon as
    // one name is missing.
    const TiXmlElement* Element(const char* path) const
    {
        // A few slash-separated child names from ink.
        const TiXmlElement* e = ink;
        std::stringstream s(path);
        std::string name;
        // The null test comes first, which stops the walk at a missing child before e is used
        // again. An empty path yields no name at all and leaves ink as the result.
        while (e && std::getline(s, name, '/'))
            e = e->FirstChildElement(name.c_str());
        return e;
    }
};

// One table row: where to start, what to evaluate, and the string and status expected. Failing
// rows expect an empty text, since a failed evaluation has no value to convert.
struct XPathCase {
    const char* context; // child path from ink, "" for ink itself
    const char* expression;
    const char* text;
    compute_status status;
};

// ---------------------------------------------------------------------------
// Lexer

TEST(XPathLexer, TokensBeforeAndAfterTheRedefinitionPass)
{
    // Before the pass each colon and each blank is a token of its own.
    EXPECT_EQ(Lex("child :: trace", false),
              (Tokens{{44, "child"}, {2, " "}, {11, ":"}, {11, ":"}, {2, " "}, {28, "trace"}}));
    // The pass joins the two colons into one token 31 and drops the blanks between tokens, so six
    // tokens become three.
    EXPECT_EQ(Lex("child :: trace", true), (Tokens{{44, "child"}, {31, "::"}, {28, "trace"}}));
    EXPECT_EQ(Lex("text()", false), (Tokens{{57, "text"}, {16, "("}, {17, ")"}}));
    // With a blank before the bracket, the pass leaves text as an ordinary name, code 28 instead
    // of 57.
    EXPECT_EQ(Lex("text ()", true), (Tokens{{28, "text"}, {16, "("}, {17, ")"}}));
    // The quotes are not part of the token's text, and a double quote inside single quotes is kept
    // as a plain character.
    EXPECT_EQ(Lex("'a\"b'", false), (Tokens{{30, "a\"b"}}));
    // A literal without its closing quote ends the lexing quietly: the tokens before it stay and
    // nothing is thrown.
    EXPECT_EQ(Lex("x 'abc", false), (Tokens{{28, "x"}, {2, " "}}));
    EXPECT_EQ(Lex(".5", false), (Tokens{{29, ".5"}}));
    // The two dots are lexed singly and become one token 33 only in the redefinition pass.
    EXPECT_EQ(Lex("..", false), (Tokens{{8, "."}, {8, "."}}));
    EXPECT_EQ(Lex("..", true), (Tokens{{33, ".."}}));
    // A number takes one point at most, so the second point starts a new number: 1.2 and then .3.
    EXPECT_EQ(Lex("1.2.3", false), (Tokens{{29, "1.2"}, {29, ".3"}}));
    EXPECT_EQ(Lex("caf\xE9", false), (Tokens{{28, "caf\xE9"}}));
    // Bytes are classed one at a time, not as UTF-8 characters. 0xC3 still counts as part of the
    // name, but 0xA9 does not and becomes a token with code 1, whereas the single byte 0xE9 above
    // stays in the name.
    EXPECT_EQ(Lex("caf\xC3\xA9", false), (Tokens{{28, "caf\xC3"}, {1, "\xA9"}}));
    // Hyphen and point belong to a name once it has begun, so a-b is one token, but after a digit
    // the hyphen is an operator and 3-1 gives three.
    EXPECT_EQ(Lex("starts-with a-b a.b 3-1", true),
              (Tokens{{28, "starts-with"}, {28, "a-b"}, {28, "a.b"}, {29, "3"}, {9, "-"}, {29, "1"}}));
    // Two-character operators are joined when their characters touch. The slashes at the end are
    // parted by a blank and stay two tokens.
    EXPECT_EQ(Lex("a<=b!=c>=d / /", true), (Tokens{{28, "a"},
                                                   {35, "<="},
                                                   {28, "b"},
                                                   {34, "!="},
                                                   {28, "c"},
                                                   {36, ">="},
                                                   {28, "d"},
                                                   {6, "/"},
                                                   {6, "/"}}));
    // The last token is never looked at, so a trailing space stays.
    EXPECT_EQ(Lex("a ", true), (Tokens{{28, "a"}, {2, " "}}));
    EXPECT_TRUE(Lex("", false).empty());
    // Code 57 is the last one with a name. Codes on either side of the range get a placeholder
    // text instead of reading outside the table.
    EXPECT_STREQ(token_display_name(26), "or character (|)");
    EXPECT_STREQ(token_display_name(57), "text");
    EXPECT_STREQ(token_display_name(58), "???");
    EXPECT_STREQ(token_display_name(-1), "???");
}

// ---------------------------------------------------------------------------
// Decoder

TEST(XPathDecoder, EmitsThePostOrderActionList)
{
    // The innermost record comes first and rule 14, the whole expression, comes last; the
    // processor reads the list from its end. Between them each grammar level leaves one record,
    // even where it has no operator to apply. The name itself travels in the text of rule 208.
    EXPECT_EQ(Decode("trace"), (std::vector<Action>{{13, 1, 0, ""},
                                                    {5, 20, 0, ""},
                                                    {208, 0, 0, "trace"},
                                                    {206, 17, 0, ""},
                                                    {37, 15, 0, ""},
                                                    {7, 32, 0, ""},
                                                    {4, 7, 0, ""},
                                                    {3, 5, 0, ""},
                                                    {1, 27, 0, ""},
                                                    {19, 21, 0, ""},
                                                    {18, 36, 0, ""},
                                                    {27, 53, 0, ""},
                                                    {26, 55, 0, ""},
                                                    {25, 38, 0, ""},
                                                    {24, 48, 0, ""},
                                                    {23, 35, 0, ""},
                                                    {22, 46, 0, ""},
                                                    {21, 43, 0, ""},
                                                    {14, 0, 0, ""}}));
    // Looks for the run as neighbouring records in the given order, so the tests can pin the part
    // that matters without repeating the wrapping levels around it.
    const auto contains = [](const std::vector<Action>& actions, const std::vector<Action>& run) {
        return std::search(actions.begin(), actions.end(), run.begin(), run.end()) != actions.end();
    };
    // Two operators give two records of rule 21: variant 44 joins a and b, and variant 45 joins c
    // to that result. The replay relies on this difference to know whether the left side is
    // another chain.
    const auto orChain = Decode("a or b or c");
    int firstOr = 0, furtherOr = 0;
    for (const Action& a : orChain) {
        firstOr += a.rule == 21 && a.variant == 44;
        furtherOr += a.rule == 21 && a.variant == 45;
    }
    EXPECT_EQ(firstOr, 1);
    EXPECT_EQ(furtherOr, 1);
    EXPECT_TRUE(contains(Decode("/"), {{2, 1, 0, ""}, {1, 28, 0, ""}}));
    // The prefix is recorded before the local name, and variant 16 tells the replay that both are
    // there. Without a prefix the variant is 17.
    EXPECT_TRUE(contains(
        Decode("p:local"),
        {{207, 0, 0, "p"}, {208, 0, 0, "local"}, {206, 16, 0, ""}, {37, 15, 0, ""}, {7, 32, 0, ""}}));
    // Standing alone, text() is decoded as a function call, rule 16, and not as a node test.
    EXPECT_TRUE(contains(Decode("text()"), {{208, 0, 0, "text"},
                                            {206, 17, 0, ""},
                                            {16, 0, 0, ""},
                                            {15, 12, 0, ""},
                                            {20, 25, 0, ""},
                                            {19, 22, 0, ""}}));
    // After a slash the same words are a node test: rule 7 carries the token code 57 in its count
    // field.
    EXPECT_TRUE(contains(Decode("x/text()"), {{7, 29, 57, ""}}));
    // f(a,) and f(a b) are no function calls: the one-step path f remains.
    for (const char* e : {"f(a,)", "f(a b)"}) {
        const auto actions = Decode(e);
        ASSERT_FALSE(actions.empty());
        EXPECT_TRUE(contains(actions, {{208, 0, 0, "f"}, {206, 17, 0, ""}, {37, 15, 0, ""}})) << e;
        // The list still closes with rule 14, so it can be replayed although the attempt to read a
        // call was given up.
        EXPECT_EQ(actions.back(), (Action{14, 0, 0, ""})) << e;
        bool call = false;
        // No record of rule 16 may remain from the abandoned attempt, or the replay would meet it
        // in the wrong place.
        for (const Action& a : actions)
            call = call || a.rule == 16;
        EXPECT_FALSE(call) << e;
    }
}

TEST(XPathDecoder, FailuresEndInTheirStatus)
{
    // Builds a thousand names joined by 999 bars, enough to exceed the parser's capacity and end
    // in the overflow status rather than in a syntax error.
    std::string unionOf1000 = "a";
    for (int i = 1; i < 1000; ++i)
        unionOf1000 += "|a";
    struct {
        std::string expression;
        compute_status status;
    } cases[] = {
        {"", status_syntax_error},  {"]", status_syntax_error},
        {"@", status_syntax_error}, {unionOf1000, status_syntax_overflow},
        {"trace]", status_ok}, // tokens after the expression are ignored
    };
    for (const auto& c : cases) {
        compute_status s = status_ok;
        Decode(c.expression.c_str(), &s);
        // Only the first 20 characters go into the message, because the long union would flood the
        // output.
        EXPECT_EQ(s, c.status) << c.expression.substr(0, 20);
    }
    EXPECT_STREQ(syntax_error("main level").message(), "main level");
    // The limit is 198 characters. A longer message is dropped as a whole, not cut short.
    EXPECT_STREQ(syntax_error(std::string(199, 'x').c_str()).message(), "");
}

// ---------------------------------------------------------------------------
// Values

TEST(XPathValues, ConversionsBetweenKinds)
{
    // Zeros at the end and a point without decimals are removed, so 3.0 gives "3". Very small
    // amounts vanish: 1e-9 prints as "0".
    EXPECT_EQ(xpath_real_text(2.5), "2.5");
    EXPECT_EQ(xpath_real_text(3.0), "3");
    EXPECT_EQ(xpath_real_text(0.0), "0");
    EXPECT_EQ(xpath_real_text(-0.25), "-0.25");
    EXPECT_EQ(xpath_real_text(1e-9), "0");
    // A fresh value has no kind and converts to an empty string and to false, which is what
    // callers receive after a failed evaluation.
    xpath_value v;
    EXPECT_EQ(v.kind, kind_none);
    EXPECT_EQ(v.to_string(), "");
    EXPECT_FALSE(v.to_boolean());
    v.kind = kind_string;
    v.string = "12abc";
    // The leading digits count and the rest is ignored. As a boolean the same string is true
    // because it is not empty.
    EXPECT_EQ(v.to_integer(), 12);
    EXPECT_TRUE(v.to_boolean());
    v.kind = kind_real;
    v.real = -2.9;
    // Truncates toward zero; rounding down would give -3.
    EXPECT_EQ(v.to_integer(), -2);
    v.real = 1e300;
    EXPECT_EQ(v.to_integer(), INT32_MAX); // saturates instead of overflowing
    v.real = std::nan("");
    EXPECT_FALSE(v.to_boolean());
    v.kind = kind_boolean;
    v.boolean = true;
    EXPECT_EQ(v.to_string(), "true");
    EXPECT_EQ(v.to_real(), 1.0);
    // Leading blanks are skipped, a sign is accepted and reading stops at the first other
    // character. Numbers beyond 32 bits stop at the largest value, as the real conversion above
    // does.
    EXPECT_EQ(xpath_atoi("  -17x"), -17);
    EXPECT_EQ(xpath_atoi("99999999999"), INT32_MAX);
}

// ---------------------------------------------------------------------------
// Evaluation on a tree

TEST_F(XPathTree, SelectionsAsTheReadersUseThem)
{
    const TiXmlElement* group = Element("tracegroup");
    xpath_processor traces(group, "trace");
    // The count call runs the evaluation; node_at() and attribute_at() only read what it stored.
    // The assertion is fatal because the next lines follow the returned pointers.
    ASSERT_EQ(traces.compute_node_count(), 3u);
    EXPECT_EQ(traces.status(), status_ok);
    EXPECT_STREQ(traces.node_at(0)->FirstChild()->Value(), "1 2");
    EXPECT_STREQ(traces.node_at(2)->FirstChild()->Value(), "5 6");
    // An index past the end gives null, and so does asking for an attribute where the entry is a
    // node.
    EXPECT_EQ(traces.node_at(3), nullptr);
    EXPECT_EQ(traces.attribute_at(0), nullptr);

    xpath_processor groups(ink, "tracegroup");
    EXPECT_EQ(groups.compute_node_count(), 2u);

    // "/channel" starts at the trace format's parent.
    xpath_processor channels(Element("definitions/traceFormat"), "/channel");
    ASSERT_EQ(channels.compute_node_count(), 1u);
    EXPECT_STREQ(channels.node_at(0)->ToElement()->Attribute("name"), "Y");

    // The document has no parent, and compute() needs one as the starting point of absolute paths,
    // so the evaluation fails instead of selecting nothing.
    xpath_processor onDocument(&doc, "trace");
    EXPECT_EQ(onDocument.compute_node_count(), 0u);
    EXPECT_EQ(onDocument.status(), status_execution_error);

    xpath_processor attribute(ink, "@b");
    ASSERT_EQ(attribute.compute_node_count(), 1u);
    EXPECT_EQ(attribute.node_at(0), nullptr);
    ASSERT_NE(attribute.attribute_at(0), nullptr);
    EXPECT_STREQ(attribute.attribute_at(0)->Name(), "b");
    EXPECT_EQ(evaluate_to_string(ink, "@b"), "2");

    // The position is counted among the children named color. Red is the first of them and Blue
    // the second, so only Red passes.
    EXPECT_EQ(evaluate_to_string(Element("definitions/brush/annotationXML"), "//color[1]/text()"), "Red");
    EXPECT_EQ(evaluate_to_string(Element("definitions/brush/annotationXML"), "//missing[1]/text()"), "");
    EXPECT_EQ(evaluate_to_node(ink, "tracegroup[2]"), Element("tracegroup")->NextSiblingElement());
    // The selection is not empty, but its first entry is a node and no attribute.
    EXPECT_EQ(evaluate_to_attribute(ink, "tracegroup"), nullptr);
    TiXmlNode* out = nullptr;
    EXPECT_FALSE(try_evaluate_to_node(ink, "nothing", out));
    EXPECT_TRUE(try_evaluate_to_node(ink, "definitions", out));
    EXPECT_EQ(out, Element("definitions"));
    std::string text = "unchanged";
    // The string variant assigns its output even on failure, so the former text is gone and only
    // the return value tells an error from an empty string.
    EXPECT_FALSE(try_evaluate_to_string(ink, "1 div 0", text));
    EXPECT_EQ(text, "");
}

TEST_F(XPathTree, ExpressionsEvaluateAsTheEngineDefinesThem)
{
    // Some rows need the tree to follow. From tracegroup, *[3] counts all elements and finds the
    // annotation, while trace[position() = 3] counts traces only and finds "5 6". There, last() is
    // 4: definitions, two tracegroups and m. count() looks at its first argument alone, so
    // count(trace, definitions) is 0, as ink has no trace child.
    const XPathCase cases[] = {
        // Numbers and strings.
        {"", "1.50", "1.5", status_ok},
        {"", "concat('a', 1, 2.5)", "a12.5", status_ok},
        {"", "translate('bar','abc','AB')", "BAr", status_ok},
        {"", "translate('abc','abc','A')", "A", status_ok},
        {"", "sum(@*)", "6", status_ok},
        {"m", "sum(@*)", "3.5", status_ok},
        {"", "7 div 2", "3.5", status_ok},
        {"", "7 mod 2", "1", status_ok},
        {"", "6 * 2", "12", status_ok},
        {"", "'1.5' < '1.7'", "false", status_ok},
        {"", "1 = 1.0", "true", status_ok},
        {"", "'1' = 1", "true", status_ok},
        {"", "- 3", "-3", status_ok},
        {"", "- 2.5", "-2.5", status_ok},
        {"", "('x')", "x", status_ok},
        {"", "10 - 4 - 3", "3", status_ok},
        {"", "substring('12345', 2, 3)", "234", status_ok},
        {"", "substring('12345', 2)", "2345", status_ok},
        {"", "substring('12345', 6)", "", status_ok},
        {"", "substring('12345', 2, -1)", "", status_ok},
        {"", "ceiling(2.1)", "3", status_ok},
        {"", "floor(-2.1)", "-3", status_ok},
        {"", "string-length('\xC3\xA9')", "2", status_ok},
        {"", "normalize-space('  a \t b  ')", "a b", status_ok},
        {"", "normalize-space(' a\n  b ')", "a\n b", status_ok}, // line feeds stay
        {"", "contains('abc', '')", "true", status_ok},
        {"", "starts-with('abc', 'abcd')", "false", status_ok},
        {"", "true() and not(false())", "true", status_ok},
        // Paths.
        {"", "definitions/brush/@id", "b1", status_ok},
        {"", "count(tracegroup/trace)", "3", status_ok},
        {"tracegroup", "count(*)", "4", status_ok},
        {"tracegroup", "trace[2]/text()", "3 4", status_ok},
        {"tracegroup", "name(*[3])", "annotation", status_ok},
        {"tracegroup", "trace[position() = 3]/text()", "5 6", status_ok},
        {"tracegroup", "name(*[position() = 3])", "annotation", status_ok},
        {"tracegroup", "trace[@contextRef = '#c']/text()", "1 2", status_ok},
        {"tracegroup", "count(trace/ancestor::*)", "1", status_ok},
        {"tracegroup", "count(trace[1]/following-sibling::*)", "3", status_ok},
        {"tracegroup", "name(annotation/preceding-sibling::*[1])", "trace", status_ok},
        {"tracegroup", "count(trace/child::text())", "3", status_ok},
        {"tracegroup", "count(trace/descendant::text())", "3", status_ok},
        {"tracegroup", "count(trace/comment())", "1", status_ok},
        {"tracegroup", "count(trace/node())", "4", status_ok},
        {"tracegroup", "count(trace | annotation)", "4", status_ok},
        {"tracegroup", "count(1 | trace)", "3", status_ok},
        {"tracegroup", "count(annotation/parent::*)", "1", status_ok},
        {"tracegroup", "count(self::tracegroup)", "1", status_ok},
        {"tracegroup", "last()", "4", status_ok},
        {"", "name()", "ink", status_ok},
        {"", "name(@a)", "a", status_ok},
        {"", "count(trace, definitions)", "0", status_ok},
        {"", "count(definitions, trace)", "1", status_ok},
        {"tracegroup/trace", "text()", "1 2", status_ok},
        // Failures.
        {"", "1 div 0", "", status_execution_error},
        {"", "1 div 0.0000001", "", status_execution_error},
        {"tracegroup", "trace | 1", "", status_execution_error},
        {"", "count()", "", status_execution_error},
        {"", "sum(1)", "", status_execution_error},
        {"", "unknown()", "", status_execution_error},
        {"", "node()", "", status_execution_error},
        {"", "comment()", "", status_execution_error},
        {"", "$v", "", status_execution_error},
        {"", "('a')[1]", "", status_execution_error},
        {"", ".", "", status_execution_error},
        {"", "/", "", status_no_single_value},
    };
    for (const XPathCase& c : cases) {
        const TiXmlNode* context = *c.context ? Element(c.context) : ink;
        // A mistyped context path stops the test here; a null node would otherwise pass for one of
        // the expected execution errors.
        ASSERT_NE(context, nullptr) << c.context;
        xpath_processor p(context, c.expression);
        // The string comes first because this call evaluates; the status describes the latest
        // evaluation.
        EXPECT_EQ(p.compute_string(), c.text) << c.expression;
        EXPECT_EQ(p.status(), c.status) << c.expression;
    }
    // Kinds, not only texts.
    EXPECT_EQ(xpath_processor(ink, "7 mod 2").compute().kind, kind_integer);
    // Both remainders print as "1", so only the kind shows that one real operand makes the result
    // real.
    EXPECT_EQ(xpath_processor(ink, "7.5 mod 2").compute().kind, kind_real);
    EXPECT_EQ(xpath_processor(ink, "6 * 2").compute().kind, kind_integer);
    EXPECT_EQ(xpath_processor(ink, "- 2.5").compute().kind, kind_real);
    // The literal is the real 1.5 and is truncated on conversion.
    EXPECT_EQ(evaluate_to_int(ink, "1.50"), 1);
    EXPECT_EQ(evaluate_to_double(ink, "sum(m/@*)"), 3.5);
    EXPECT_TRUE(evaluate_to_bool(ink, "tracegroup"));
}

// Where the engine departs from XPath 1.0 on purpose, pinned in one place.
TEST_F(XPathTree, DeliberateDeparturesFromXPath)
{
    // From definitions, "/" starts at ink: its tracegroup children number 2, and none of its
    // children is called ink. In definitions//color the step looks at the direct children
    // traceFormat, channel and brush, hence 0. For '1.5' + 1 the string counts as 1, giving 2, and
    // 7.5 mod 2 is computed as 7 % 2.
    const XPathCase cases[] = {
        {"", "definitions", "definitions", status_ok},         // an element's string is its name
        {"definitions", "count(/tracegroup)", "2", status_ok}, // "/" starts at the context's parent,
        {"definitions", "count(/ink)", "0", status_ok},        // ... not at the document
        {"", "count(definitions//color)", "0", status_ok},     // "//" between steps walks like "/"
        {"definitions/brush", "count(//color)", "2",
         status_ok}, // leading "//": parent's children and the subtree
        {"", "7.5 mod 2", "1", status_ok},
        {"", "1 div 0", "", status_execution_error},
        {"", "substring('12345',0,3)", "", status_ok},
        {"", "ceiling('2.1')", "0", status_ok},
        {"", "'1.5' + 1", "2", status_ok}, // strings count as 32-bit integers
    };
    for (const XPathCase& c : cases) {
        xpath_processor p(*c.context ? Element(c.context) : ink, c.expression);
        EXPECT_EQ(p.compute_string(), c.text) << c.expression;
        EXPECT_EQ(p.status(), c.status) << c.expression;
    }
}

TEST_F(XPathTree, UnsafeArithmeticAndUnsupportedConstructsEndInAnExecutionError)
{
    // In 5.5 mod 0.5 the divisor truncates to 0. -2147483647 - 2 is one below the smallest 32-bit
    // value and wraps to the largest. 65536 * 65536 is 2 to the power of 32, whose low 32 bits are
    // 0.
    const XPathCase cases[] = {
        {"", "5 mod 0", "", status_execution_error},
        {"", "5.5 mod 0.5", "", status_execution_error},
        {"", "(-2147483647 - 1) mod -1", "", status_execution_error},
        {"", "2147483647 + 1", "-2147483648", status_ok},
        {"", "-2147483647 - 2", "2147483647", status_ok},
        {"", "65536 * 65536", "0", status_ok},
        {"", "-(-2147483647 - 1)", "-2147483648", status_ok},
        {"tracegroup", "trace = trace", "", status_execution_error},
        {"tracegroup", "trace != annotation", "", status_execution_error},
        {"", "namespace::*", "", status_execution_error},
        {"", "p:*", "", status_execution_error},
        {"", "processing-instruction()", "", status_execution_error},
    };
    for (const XPathCase& c : cases) {
        xpath_processor p(*c.context ? Element(c.context) : ink, c.expression);
        // Errors thrown inside the engine must arrive as a status; callers are not expected to
        // catch anything.
        EXPECT_NO_THROW(EXPECT_EQ(p.compute_string(), c.text) << c.expression);
        EXPECT_EQ(p.status(), c.status) << c.expression;
    }
}

TEST_F(XPathTree, NumbersIgnoreTheProcessLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the next setlocale call may overwrite the buffer the pointer leads
    // to.
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    // A conversion that followed the locale would stop at the point and read 2 instead of 2.25.
    EXPECT_EQ(evaluate_to_string(ink, "2.25 + 1"), "3.25");
    EXPECT_EQ(evaluate_to_string(Element("m"), "sum(@*)"), "3.5");
    EXPECT_EQ(evaluate_to_double(ink, "'0.5'"), 0.5);
    // The locale belongs to the whole process, so later tests would inherit the comma. The checks
    // above are non-fatal, which means this line is reached even when one fails.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(XPathSelections, LargeSelectionsAndDocumentOrder)
{
    // Twenty thousand children: adding stays cheap and duplicates are
    // refused by the member set.
    TiXmlDocument doc;
    TiXmlElement* root = new TiXmlElement("r");
    // The document takes over the root, and the root its children; nothing here is deleted by
    // hand.
    doc.LinkEndChild(root);
    // Even indices become b and odd ones a, ten thousand of each, so the first child is a b and
    // the last an a.
    for (int i = 0; i < 20000; ++i)
        root->LinkEndChild(new TiXmlElement(i % 2 ? "a" : "b"));
    xpath_processor p(root, "a | b | a");
    // The name a is listed twice, yet its nodes count once: 20000 and not 30000.
    EXPECT_EQ(p.compute_node_count(), 20000u);
    // The union lists its right side first; the string form sorts.
    xpath_processor q(root, "a | b");
    EXPECT_EQ(q.compute_node_count(), 20000u);
    EXPECT_STREQ(q.node_at(0)->Value(), "b");
    // Entries 0 to 9999 are the b elements of the right side, and the a elements follow from 10000
    // on.
    EXPECT_STREQ(q.node_at(10000)->Value(), "a");
    node_selection s;
    // Added in reverse order and with one repetition, so the count shows the refusal and the order
    // after sorting shows the sort.
    s.add(static_cast<const TiXmlNode*>(root->LastChild()));
    s.add(static_cast<const TiXmlNode*>(root->FirstChild()));
    s.add(static_cast<const TiXmlNode*>(root->FirstChild()));
    EXPECT_EQ(s.count(), 2u);
    s.sort_document_order(&doc);
    EXPECT_EQ(s.node(0), root->FirstChild());
    EXPECT_EQ(s.node(1), root->LastChild());
}

// ---------------------------------------------------------------------------
// Agreement with lxml

TEST(XPathOracle, AgreesWithLxmlWhereItFollowsXPath)
{
    // mkdtemp writes the final name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char name[] = "/tmp/xpath-lxml-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const fs::path dir = name;
    const char* data = std::getenv("KR_TEST_DATA_DIR");
    // The single quotes keep paths with blanks together as one shell argument.
    const std::string command = "/usr/bin/python3 '" + std::string(data ? data : ".") + "/lxml_oracle.py' '" +
                                dir.string() + "' 2>/dev/null";
    // Any failure of the script leads to a skip, after the directory has been removed again.
    if (std::system(command.c_str()) != 0) {
        fs::remove_all(dir);
        GTEST_SKIP() << "python3-lxml is not installed";
    }
    int compared = 0;
    // The script numbers its documents from doc0 upwards, and the first missing number ends the
    // loop.
    for (int n = 0; fs::exists(dir / ("doc" + std::to_string(n) + ".xml")); ++n) {
        TiXmlDocument doc((dir / ("doc" + std::to_string(n) + ".xml")).string().c_str());
        ASSERT_TRUE(doc.LoadFile()) << n;
        std::ifstream results(dir / ("doc" + std::to_string(n) + ".tsv"));
        std::string line;
        while (std::getline(results, line)) {
            // Each line holds an expression, a tab and the expected string. Splitting at the first
            // tab leaves later tabs to the expected string.
            const auto tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos);
            const std::string expression = line.substr(0, tab);
            xpath_processor p(doc.RootElement(), expression.c_str());
            EXPECT_EQ(p.compute_string(), line.substr(tab + 1)) << "doc" << n << ": " << expression;
            EXPECT_EQ(p.status(), status_ok) << expression;
            ++compared;
        }
    }
    fs::remove_all(dir);
    // Guards against an oracle that succeeds but writes little or nothing, when the loops would
    // pass without comparing.
    EXPECT_GT(compared, 100);
}
