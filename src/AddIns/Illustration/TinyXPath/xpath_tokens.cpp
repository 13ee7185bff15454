/*
 * Turns expression text into tokens and the tokens into a flat list of grammar records. The lexer
 * appends typed tokens to a linked list, redefine drops spaces and joins two-character operators,
 * and a recursive descent decoder then walks the list through one shared cursor. A rule emits its
 * own record after those of its parts, so the result is in postfix order and read_action hands it
 * back from the end, parent before parts. A trial pass with emitting set to false looks ahead
 * without leaving records; its caller has to put the cursor back. The order is fixed: lex,
 * redefine, decode.
 */
#include "AddIns/Illustration/TinyXPath/xpath_tokens.h"

#include "AddIns/Illustration/TinyXPath/xpath_processor.h"

#include <cstring>

namespace Vandrel_TinyXPath {

namespace {

// Indexed by token type, so the order here has to match the token enumeration. The entries from
// "or" to "text" also serve as the spellings that keywordType compares against; changing one
// changes the accepted syntax, not just a message.
const char* const kTokenNames[] = {
    "null",
    "none",
    "space",
    "digit",
    "base char",
    "extender",
    "slash",
    "at",
    "dot",
    "minus",
    "under",
    "colon",
    "semi colon",
    "double quote",
    "simple quote",
    "dollar",
    "opening parenthesis",
    "closing parenthesis",
    "star",
    "plus",
    "comma",
    "less than",
    "greater than",
    "equal",
    "opening bracket",
    "closing bracket",
    "or character (|)",
    "exclamation (!)",
    "NCName",
    "Number",
    "literal",
    "::",
    "//",
    "..",
    "!=",
    "<=",
    ">=",
    "or",
    "and",
    "mod",
    "div",
    "ancestor",
    "ancestor-or-self",
    "attribute",
    "child",
    "descendant",
    "descendant-or-self",
    "following",
    "following-sibling",
    "namespace",
    "parent",
    "preceding",
    "preceding-sibling",
    "self",
    "processing-instruction",
    "comment",
    "node",
    "text",
};
constexpr int32_t kTokenNameCount = int32_t(sizeof kTokenNames / sizeof kTokenNames[0]);

// The class of every byte; multi-byte UTF-8 is not decoded.
struct XPathByteClasses {
    uint8_t table[256];
    XPathByteClasses()
    {
        // Bytes not named below stay tok_none. The assignments run from general to specific, and
        // later ones override earlier ones.
        std::memset(table, tok_none, sizeof table);
        table[0] = tok_null;
        for (int c : {'\t', '\n', '\r', ' '})
            table[c] = tok_space;
        for (int c = '0'; c <= '9'; ++c)
            table[c] = tok_digit;
        for (int c = 'A'; c <= 'Z'; ++c)
            table[c] = tok_base_char;
        for (int c = 'a'; c <= 'z'; ++c)
            table[c] = tok_base_char;
        for (int c = 0xC0; c <= 0xFF; ++c)
            table[c] = tok_base_char;
        // These two lie inside the 0xC0 to 0xFF range just filled, so they have to be cleared
        // after that loop. In Latin-1 they are the multiplication and division signs, not letters.
        table[0xD7] = tok_none;
        table[0xF7] = tok_none;
        table[0xB7] = tok_extender;
        const struct {
            char c;
            token_type type;
        } singles[] = {{'/', tok_slash},
                       {'@', tok_at},
                       {'.', tok_dot},
                       {'-', tok_minus},
                       {'_', tok_under},
                       {':', tok_colon},
                       {';', tok_semi_colon},
                       {'"', tok_double_quote},
                       {'\'', tok_simple_quote},
                       {'$', tok_dollar},
                       {'(', tok_opening_parenthesis},
                       {')', tok_closing_parenthesis},
                       {'*', tok_star},
                       {'+', tok_plus},
                       {',', tok_comma},
                       {'<', tok_less_than},
                       {'>', tok_greater_than},
                       {'=', tok_equal},
                       {'[', tok_opening_bracket},
                       {']', tok_closing_bracket},
                       {'|', tok_or_char},
                       {'!', tok_exclamation}};
        // The cast keeps the index non-negative where plain char is signed.
        for (const auto& s : singles)
            table[static_cast<unsigned char>(s.c)] = uint8_t(s.type);
    }
};
const XPathByteClasses kByteClasses;

// Takes an unsigned char so that bytes from 0x80 up index the upper half of the table instead of
// becoming negative offsets.
int32_t byteClass(unsigned char c)
{
    return kByteClasses.table[c];
}

// The keyword type of a name; "text" only right before "(".
int32_t keywordType(const std::string& name, unsigned char after)
{
    // The test looks at the byte directly behind the name: text in "text()" becomes tok_text,
    // while text in "a/text" or "text ()" stays an ordinary name. The other keywords are returned
    // whatever follows them.
    for (int32_t t = tok_or; t <= tok_text; ++t) {
        if (name == kTokenNames[t]) {
            if (t == tok_text && after != '(')
                return tok_ncname;
            return t;
        }
    }
    return tok_ncname;
}

} // namespace

const char* token_display_name(int32_t type)
{
    return type >= 0 && type < kTokenNameCount ? kTokenNames[type] : "???";
}

// ---------------------------------------------------------------------------
// Token list

token_list::token_list() : sentinel(new token_node), tail(nullptr)
{
    // The list is circular around one sentinel that carries no token. An empty list is the
    // sentinel linked to itself, which spares add_token and the removals a special case for the
    // first or last node.
    sentinel->next = sentinel;
    sentinel->prev = sentinel;
    tail = sentinel;
}

token_list::~token_list()
{
    token_node* n = sentinel->next;
    while (n != sentinel) {
        // The successor is read before the node is freed. The sentinel goes last because the loop
        // compares against it.
        token_node* next = n->next;
        delete n;
        n = next;
    }
    delete sentinel;
}

// Copies length bytes, because the text points into the lexer's buffer and has no terminator of
// its own. The token goes between the tail and the sentinel; the cursor does not move.
void token_list::add_token(int32_t type, const char* text, size_t length)
{
    token_node* n = new token_node;
    n->text.assign(text, length);
    n->type = type;
    n->prev = tail;
    n->next = sentinel;
    tail->next = n;
    sentinel->prev = n;
    tail = n;
}

// Looks n tokens past the cursor without moving it; peek(0) is the current token. Running off the
// end gives null and never the sentinel, so callers need only a null check.
token_node* token_list::peek(int n) const
{
    token_node* t = current;
    for (int i = 0; t && i < n; ++i) {
        t = t->next;
        if (t == sentinel)
            t = nullptr;
    }
    return t == sentinel ? nullptr : t;
}

// At the end of the list the cursor becomes null, and further steps do nothing. Nodes are not
// freed, so a token pointer taken before the call can still be used after it.
void token_list::advance(int n)
{
    for (int i = 0; current && i < n; ++i) {
        current = current->next;
        if (current == sentinel)
            current = nullptr;
    }
}

// Leaves the cursor on the token after the removed one, or null if that was the last. A pointer to
// the removed token is dangling afterwards.
void token_list::remove_current()
{
    if (!current)
        return;
    token_node* gone = current;
    gone->prev->next = gone->next;
    gone->next->prev = gone->prev;
    if (tail == gone)
        tail = gone->prev;
    current = gone->next == sentinel ? nullptr : gone->next;
    delete gone;
}

// Turns the current token into the combined one and deletes its successor. The cursor stays on the
// combined token, so redefine compares it with what follows next: "///" becomes "//" and "/".
void token_list::merge_pair(int32_t type, const char* text)
{
    if (!current)
        return;
    current->type = type;
    current->text = text;
    token_node* gone = current->next;
    if (gone == sentinel)
        return;
    gone->prev->next = gone->next;
    gone->next->prev = gone->prev;
    if (tail == gone)
        tail = gone->prev;
    delete gone;
}

void token_list::set_cursor_first()
{
    current = sentinel->next == sentinel ? nullptr : sentinel->next;
}

// Works on neighbouring tokens in one forward pass. A space is removed only once the cursor stands
// on it, when the token before it has already been passed, so "<=" is joined but "< =" remains two
// tokens. The loop needs a successor to compare with and therefore ends on the last token without
// changing it.
void token_list::redefine()
{
    set_cursor_first();
    while (current && current->next != sentinel) {
        const int32_t a = current->type;
        const int32_t b = current->next->type;
        if (a == tok_space)
            remove_current();
        else if (a == tok_slash && b == tok_slash)
            merge_pair(tok_2_slash, "//");
        else if (a == tok_dot && b == tok_dot)
            merge_pair(tok_2_dot, "..");
        else if (a == tok_colon && b == tok_colon)
            merge_pair(tok_2_colon, "::");
        else if (a == tok_less_than && b == tok_equal)
            merge_pair(tok_less_or_equal, "<=");
        else if (a == tok_greater_than && b == tok_equal)
            merge_pair(tok_greater_or_equal, ">=");
        else if (a == tok_exclamation && b == tok_equal)
            merge_pair(tok_not_equal, "!=");
        else
            advance(1);
    }
}

// Returns copies, so the result stays usable when the list is changed or destroyed.
std::vector<std::pair<int32_t, std::string>> token_list::tokens() const
{
    std::vector<std::pair<int32_t, std::string>> out;
    for (token_node* n = sentinel->next; n != sentinel; n = n->next)
        out.emplace_back(n->type, n->text);
    return out;
}

// ---------------------------------------------------------------------------
// Lexer

byte_stream::byte_stream(const char* text)
{
    // A null expression is treated as an empty one. The text is copied with its terminator;
    // length_ counts that terminator, while end_ points at it.
    const size_t n = text ? std::strlen(text) : 0;
    length_ = int32_t(n + 1);
    buffer_.reset(new char[n + 1]);
    if (n)
        std::memcpy(buffer_.get(), text, n);
    buffer_[n] = 0;
    cursor_ = buffer_.get();
    end_ = buffer_.get() + n;
    more_ = cursor_ < end_;
}

// A state machine that looks at one byte per pass. Names and numbers have no closing mark: they
// end at the first byte that does not fit, and that byte is then classified again from the start
// state. The begin pointer and length refer to the stream's buffer until add_token copies the
// text.
void lex_expression(byte_stream& in, token_list& list)
{
    enum { start, name, number, apostrophe, quote } state = start;
    const char* begin = nullptr;
    size_t length = 0;
    bool dotSeen = false;
    for (;;) {
        const unsigned char c = in.peek_byte();
        const int32_t cls = byteClass(c);
        switch (state) {
        case start:
            switch (cls) {
            case tok_null:
                return;
            case tok_digit:
                state = number;
                begin = in.position();
                length = 1;
                dotSeen = false;
                in.advance();
                break;
            case tok_base_char:
            case tok_under:
                state = name;
                begin = in.position();
                length = 1;
                in.advance();
                break;
            case tok_dot:
                // A dot opens a number only when a digit follows, as in ".5". Otherwise it is a
                // token of its own, and redefine joins two of them into "..".
                if (byteClass(in.next_byte()) == tok_digit) {
                    state = number;
                    begin = in.position();
                    length = 1;
                    dotSeen = true;
                } else {
                    list.add_token(tok_dot, in.position(), 1);
                }
                in.advance();
                break;
            case tok_double_quote:
                // The opening quote is skipped before begin is taken, and the closing one is not
                // counted, so the token text is the bare content. The two quote states let either
                // kind contain the other.
                in.advance();
                state = quote;
                begin = in.position();
                length = 0;
                break;
            case tok_simple_quote:
                in.advance();
                state = apostrophe;
                begin = in.position();
                length = 0;
                break;
            default:
                // Other bytes become single-character tokens with their class as the type. That
                // includes spaces, which are kept so that redefine sees them as separators between
                // operator characters.
                list.add_token(cls, in.position(), 1);
                in.advance();
                break;
            }
            break;
        case name:
            // Dots and minus signs continue a name, so "a-b" is one name and a subtraction needs a
            // space after the name. It also lets "ancestor-or-self" arrive whole for the keyword
            // lookup. A colon ends the name; decode_qname puts prefix and local part together.
            if (cls == tok_digit || cls == tok_base_char || cls == tok_extender || cls == tok_dot ||
                cls == tok_minus || cls == tok_under) {
                ++length;
                in.advance();
            } else {
                const std::string text(begin, length);
                list.add_token(keywordType(text, c), begin, length);
                state = start;
                continue; // the ending byte is classified again
            }
            break;
        case number:
            // A second dot ends the number: "1.2.3" gives "1.2" and ".3".
            if (cls == tok_digit || (cls == tok_dot && !dotSeen)) {
                dotSeen = dotSeen || cls == tok_dot;
                ++length;
                in.advance();
            } else {
                list.add_token(tok_number, begin, length);
                state = start;
                continue;
            }
            break;
        case apostrophe:
        case quote:
            if (cls == tok_null)
                return; // an unterminated literal is dropped
            if ((state == apostrophe && cls == tok_simple_quote) ||
                (state == quote && cls == tok_double_quote)) {
                list.add_token(tok_literal, begin, length);
                in.advance();
                state = start;
            } else {
                ++length;
                in.advance();
            }
            break;
        }
        if (cls == tok_null)
            return;
    }
}

// ---------------------------------------------------------------------------
// Decoder

void token_redef::emit_action(int32_t rule, int32_t variant, int32_t count, const char* text)
{
    // Nothing is stored here. Records go straight to the stream, and action_count reports the
    // stream's own count, which the path rules use as a position.
    stream->emit_action(rule, variant, count, text);
}

int32_t token_redef::action_count()
{
    return stream->action_count();
}

void decoded_action_list::append(int32_t rule, int32_t variant, int32_t count, const char* text)
{
    // Grown by a hundred records at a time.
    if (actions.size() == actions.capacity())
        actions.reserve(actions.size() + 100);
    actions.push_back(decoded_action{rule, variant, count, text ? text : ""});
}

// Walks backwards from wherever read_index stands and gives null once it leaves the list. The
// pointer refers to the vector's storage, so appending a record can invalidate it.
const decoded_action* decoded_action_list::read_action()
{
    if (read_index < 0 || read_index >= count())
        return nullptr;
    return &actions[size_t(read_index--)];
}

// The cursor has to be reset because redefine leaves it at the end. The call budget also starts
// anew for this expression. If rule 14 does not match, the failure leaves as a syntax_error.
void token_syntax_decoder::decode_expression()
{
    redefine();
    set_cursor_first();
    calls = 0;
    if (!decode(14, true))
        throw syntax_error("main level");
}

// Central dispatch by rule number; nested rules come through here so that they are counted. On
// failure the cursor may be left part way, so a caller with an alternative has to save and restore
// it.
bool token_syntax_decoder::decode(int32_t rule, bool emitting)
{
    // The budget bounds the doubling in decode_path_expr, which reads a filter expression once as
    // a trial and once for real. A lone "1" takes 14 calls, "(1)" takes 42, and n nested
    // parentheses take 28 * 2^n - 14. Eight levels need 7154 calls, nine would need 14322 and
    // throw syntax_overflow.
    if (++calls > 10000)
        throw syntax_overflow();
    switch (rule) {
    case 1:
        return decode_location_path(emitting);
    case 2:
        return decode_absolute_location_path(emitting);
    case 3:
        return decode_relative_location_path(emitting);
    case 4:
        return decode_step(emitting);
    case 5:
        return decode_axis_specifier(emitting);
    case 6:
        return decode_axis_name(emitting);
    case 7:
        return decode_node_test(emitting);
    case 8:
        return decode_predicate(emitting);
    case 9:
        if (!decode(14, emitting))
            return false;
        emit(emitting, 9, 0);
        return true;
    case 10:
        return decode_abbreviated_absolute_location_path(emitting);
    case 12:
        return decode_abbreviated_step(emitting);
    case 14:
        return decode_expr(emitting);
    case 15:
        return decode_primary_expr(emitting);
    case 16:
        return decode_function_call(emitting);
    case 17:
        if (!decode(14, emitting))
            return false;
        emit(emitting, 17, 0);
        return true;
    case 18:
        return decode_union_expr(emitting);
    case 19:
        return decode_path_expr(emitting);
    case 20:
        return decode_filter_expr(emitting);
    case 21:
        return decode_or_expr(emitting);
    case 22: {
        // Each pair is an operator token and the variant emitted for it. The number passed after
        // the pair count is the variant for a single operand without an operator.
        static const int32_t ops[][2] = {{tok_and, 47}};
        return decode_binary(22, 23, ops, 1, 46, emitting);
    }
    case 23: {
        static const int32_t ops[][2] = {{tok_equal, 33}, {tok_not_equal, 34}};
        return decode_binary(23, 24, ops, 2, 35, emitting);
    }
    case 24: {
        static const int32_t ops[][2] = {
            {tok_less_than, 49}, {tok_greater_than, 50}, {tok_less_or_equal, 51}, {tok_greater_or_equal, 52}};
        return decode_binary(24, 25, ops, 4, 48, emitting);
    }
    case 25:
        return decode_additive_expr(emitting);
    case 26: {
        static const int32_t ops[][2] = {{tok_star, 56}, {tok_div, 57}, {tok_mod, 58}};
        return decode_binary(26, 27, ops, 3, 55, emitting);
    }
    case 27:
        return decode_unary_expr(emitting);
    case 36:
        return decode_variable_reference(emitting);
    case 37:
        return decode_name_test(emitting);
    case 206:
        return decode_qname(emitting);
    default:
        emit(emitting, 0, 0);
        return false;
    }
}

bool token_syntax_decoder::decode_location_path(bool emitting)
{
    if (!peek(0))
        return false;
    if (is_current(tok_slash) || is_current(tok_2_slash)) {
        if (!decode(2, emitting))
            return false;
        emit(emitting, 1, 28);
        return true;
    }
    if (!decode(3, emitting))
        return false;
    emit(emitting, 1, 27);
    return true;
}

bool token_syntax_decoder::decode_absolute_location_path(bool emitting)
{
    // The record count before any part is emitted. Passed along as the record's count, it tells
    // the reader where the records of this path begin.
    const int32_t n = action_count();
    if (!peek(0))
        return false;
    if (is_current(tok_slash)) {
        advance(1);
        token_node* mark = cursor();
        // A lone "/" is a complete path, so a failing relative part is not an error here. It is
        // tried silently first, because emitted records cannot be taken back, and the cursor then
        // returns to just behind the slash.
        const bool relative = decode(3, false);
        set_cursor(mark);
        if (relative) {
            if (!decode(3, emitting))
                return false;
            emit(emitting, 2, 0, n);
        } else {
            emit(emitting, 2, 1, n);
        }
        return true;
    }
    if (is_current(tok_2_slash)) {
        if (!decode(10, emitting))
            return false;
        emit(emitting, 2, 2, n);
        return true;
    }
    return false;
}

// Recursive on the right: the rest of the path is decoded as a path of its own. For "a/b" the step
// a fills records 0 to 6 and b 7 to 13; record 14 is the inner path with start 7, and record 15 is
// the whole path with start 0.
bool token_syntax_decoder::decode_relative_location_path(bool emitting)
{
    const int32_t n = action_count();
    if (!decode(4, emitting))
        return false;
    if (is_current(tok_slash) || is_current(tok_2_slash)) {
        const int32_t variant = is_current(tok_slash) ? 3 : 4;
        advance(1);
        if (!decode(3, emitting))
            return false;
        emit(emitting, 3, variant, n);
        return true;
    }
    emit(emitting, 3, 5, n);
    return true;
}

bool token_syntax_decoder::decode_step(bool emitting)
{
    if (!peek(0))
        return false;
    if (is_current(tok_dot) || is_current(tok_2_dot)) {
        if (!decode(12, emitting))
            return false;
        emit(emitting, 4, 6);
        return true;
    }
    if (!decode(5, emitting) || !decode(7, emitting))
        return false;
    int32_t k = 0;
    // Each predicate is tried before it is emitted. One that does not parse ends the loop with the
    // cursor still on its bracket, and the step itself succeeds with the predicates found so far.
    // Their number k goes into the step's record.
    while (is_current(tok_opening_bracket)) {
        token_node* mark = cursor();
        const bool ok = decode(8, false);
        set_cursor(mark);
        if (!ok)
            break;
        if (!decode(8, emitting))
            return false;
        ++k;
    }
    emit(emitting, 4, 7, k);
    return true;
}

bool token_syntax_decoder::decode_axis_specifier(bool emitting)
{
    if (is_current(tok_at)) {
        advance(1);
        emit(emitting, 5, 18);
        return true;
    }
    const token_node* t = peek(0);
    if (t && is_axis_name(t->type)) {
        // A word lexed as an axis name has to be followed by "::", otherwise the step fails.
        if (!decode(6, emitting) || !is_current(tok_2_colon))
            return false;
        advance(1);
        emit(emitting, 5, 19);
        return true;
    }
    // Without an axis no token is consumed. An extra record is emitted ahead of variant 20, and
    // the rule succeeds even at the end of the input; it is the node test that then fails.
    emit(emitting, 13, 1);
    emit(emitting, 5, 20);
    return true;
}

bool token_syntax_decoder::decode_axis_name(bool emitting)
{
    const token_node* t = peek(0);
    if (!t || !is_axis_name(t->type))
        return false;
    // The token type itself is the record's count, so the reader learns the axis without comparing
    // names.
    emit(emitting, 6, 0, t->type);
    advance(1);
    return true;
}

bool token_syntax_decoder::decode_node_test(bool emitting)
{
    const token_node* t = peek(0);
    if (!t)
        return false;
    if (t->type == tok_processing_instruction) {
        // In "processing-instruction()" the closing parenthesis is two tokens ahead, and three
        // tokens are consumed.
        const token_node* second = peek(2);
        if (peek(1) && second && second->type == tok_closing_parenthesis) {
            advance(3);
            emit(emitting, 7, 30, tok_processing_instruction);
        } else {
            advance(4);
            emit(emitting, 7, 31, tok_processing_instruction);
        }
        return true;
    }
    if (t->type == tok_comment || t->type == tok_node || t->type == tok_text) {
        emit(emitting, 7, 29, t->type);
        advance(3);
        return true;
    }
    if (!decode(37, emitting))
        return false;
    emit(emitting, 7, 32);
    return true;
}

bool token_syntax_decoder::decode_predicate(bool emitting)
{
    if (!peek(0) || !peek(1) || !is_current(tok_opening_bracket))
        return false;
    advance(1);
    if (!decode(9, emitting) || !is_current(tok_closing_bracket))
        return false;
    advance(1);
    emit(emitting, 8, 0);
    return true;
}

bool token_syntax_decoder::decode_abbreviated_absolute_location_path(bool emitting)
{
    if (!is_current(tok_2_slash))
        return false;
    advance(1);
    if (!decode(3, emitting))
        return false;
    emit(emitting, 10, 0);
    return true;
}

bool token_syntax_decoder::decode_abbreviated_step(bool emitting)
{
    if (is_current(tok_dot) || is_current(tok_2_dot)) {
        const int32_t variant = is_current(tok_dot) ? 0 : 1;
        advance(1);
        emit(emitting, 12, variant);
        return true;
    }
    return false;
}

bool token_syntax_decoder::decode_expr(bool emitting)
{
    if (!peek(0) || !decode(21, emitting))
        return false;
    emit(emitting, 14, 0);
    return true;
}

bool token_syntax_decoder::decode_primary_expr(bool emitting)
{
    const token_node* t = peek(0);
    if (!t)
        return false;
    switch (t->type) {
    case tok_dollar:
        if (!decode(36, emitting))
            return false;
        emit(emitting, 15, 8);
        return true;
    case tok_opening_parenthesis:
        advance(1);
        if (!decode(14, emitting) || !is_current(tok_closing_parenthesis))
            return false;
        advance(1);
        emit(emitting, 15, 9);
        return true;
    case tok_number:
        // The number is passed on as spelled; no conversion happens during decoding.
        emit(emitting, 15, 11, 0, t->text.c_str());
        advance(1);
        return true;
    case tok_literal:
        emit(emitting, 15, 10, 0, t->text.c_str());
        advance(1);
        return true;
    default:
        if (!decode(16, emitting))
            return false;
        emit(emitting, 15, 12);
        return true;
    }
}

bool token_syntax_decoder::decode_function_call(bool emitting)
{
    const token_node* t = peek(0);
    if (!t)
        return false;
    // The node type words are lexed as keywords, so decode_qname would refuse them as function
    // names. They get the same two records as an unprefixed name. As a result "text()" at the
    // start of a path is decoded as a function call, while in "a/text()" it is a node test.
    if (t->type >= tok_processing_instruction && t->type <= tok_text) {
        emit(emitting, 208, 0, 0, t->text.c_str());
        emit(emitting, 206, 17);
        advance(1);
    } else if (!decode(206, emitting)) {
        return false;
    }
    if (!is_current(tok_opening_parenthesis))
        return false;
    advance(1);
    if (!peek(0))
        return false;
    if (is_current(tok_closing_parenthesis)) {
        advance(1);
        emit(emitting, 16, 0, 0);
        return true;
    }
    int32_t arguments = 0;
    // Remembers the place behind the last complete argument. If an argument fails after a comma,
    // the cursor goes back there: "f(1,)" ends on the comma, the check for the closing parenthesis
    // fails, and so does the call.
    token_node* afterLast = cursor();
    for (;;) {
        if (!decode(17, emitting))
            break;
        ++arguments;
        afterLast = cursor();
        if (!is_current(tok_comma))
            break;
        advance(1);
    }
    set_cursor(afterLast);
    if (!is_current(tok_closing_parenthesis))
        return false;
    advance(1);
    emit(emitting, 16, 1, arguments);
    return true;
}

// Recursive on the right: "a|b|c" is a joined with the union of b and c. Variant 36 means a single
// operand.
bool token_syntax_decoder::decode_union_expr(bool emitting)
{
    if (!decode(19, emitting))
        return false;
    if (is_current(tok_or_char)) {
        advance(1);
        if (!decode(18, emitting))
            return false;
        emit(emitting, 18, 37);
        return true;
    }
    emit(emitting, 18, 36);
    return true;
}

// Decides between a filter expression and a location path. For "a/b" the trial fails because no
// "(" follows the name a, and the path is read again from the mark. A call such as "f(x)" passes
// the trial and is decoded a second time with records; a slash behind it continues as a relative
// path.
bool token_syntax_decoder::decode_path_expr(bool emitting)
{
    token_node* mark = cursor();
    if (decode(20, false)) {
        set_cursor(mark);
        if (!decode(20, emitting))
            return false;
        if (is_current(tok_slash) || is_current(tok_2_slash)) {
            const int32_t variant = is_current(tok_slash) ? 23 : 24;
            advance(1);
            if (decode(3, emitting)) {
                emit(emitting, 19, variant);
                return true;
            }
        } else {
            emit(emitting, 19, 22);
            return true;
        }
    }
    set_cursor(mark);
    if (!decode(1, emitting))
        return false;
    emit(emitting, 19, 21);
    return true;
}

bool token_syntax_decoder::decode_filter_expr(bool emitting)
{
    if (!decode(15, emitting))
        return false;
    if (is_current(tok_opening_bracket)) {
        if (!decode(8, emitting))
            return false;
        emit(emitting, 20, 26);
        return true;
    }
    emit(emitting, 20, 25);
    return true;
}

bool token_syntax_decoder::decode_or_expr(bool emitting)
{
    if (!decode(22, emitting))
        return false;
    if (!is_current(tok_or)) {
        emit(emitting, 21, 43);
        return true;
    }
    advance(1);
    if (!decode(22, emitting))
        return false;
    // The first operator is emitted with variant 44 and further ones with 45, each right after its
    // operand. "a or b or c" gives a, b, 44, c, 45, which groups from the left.
    emit(emitting, 21, 44);
    while (is_current(tok_or)) {
        advance(1);
        if (!peek(0))
            return true;
        if (!decode(22, emitting))
            return false;
        emit(emitting, 21, 45);
    }
    return true;
}

// One operand, or two around the first operator found; a third operand is
// left unread.
bool token_syntax_decoder::decode_binary(int32_t rule, int32_t operand, const int32_t (*ops)[2], int count,
                                         int32_t single, bool emitting)
{
    // Both operands are emitted before the operator, so "1 < 2" gives the records of 1, those of
    // 2, then variant 49. Read from the end, the right operand comes before the left one.
    if (!decode(operand, emitting))
        return false;
    for (int i = 0; i < count; ++i) {
        if (is_current(ops[i][0])) {
            advance(1);
            if (!decode(operand, emitting))
                return false;
            emit(emitting, rule, ops[i][1]);
            return true;
        }
    }
    emit(emitting, rule, single);
    return true;
}

bool token_syntax_decoder::decode_additive_expr(bool emitting)
{
    if (!decode(26, emitting))
        return false;
    if (!is_current(tok_plus) && !is_current(tok_minus)) {
        emit(emitting, 25, 38);
        return true;
    }
    const bool plus = is_current(tok_plus);
    advance(1);
    if (!decode(26, emitting))
        return false;
    // As in the or rule, the first operator has its own variants and later ones use 41 and 42. "5
    // - 2 + 1" gives 5, 2, 40, 1, 41, which stands for (5 - 2) + 1 = 4.
    emit(emitting, 25, plus ? 39 : 40);
    while (is_current(tok_plus) || is_current(tok_minus)) {
        const bool further = is_current(tok_plus);
        advance(1);
        if (!peek(0))
            return true;
        if (!decode(26, emitting))
            return false;
        emit(emitting, 25, further ? 41 : 42);
    }
    return true;
}

bool token_syntax_decoder::decode_unary_expr(bool emitting)
{
    if (is_current(tok_minus)) {
        advance(1);
        // Calls itself, so minus signs can be stacked: "--3" emits variant 53 for the operand and
        // then 54 twice. The sign applies to one operand of a multiplication, so "-2 * 3" is (-2)
        // * 3.
        if (!decode(27, emitting))
            return false;
        emit(emitting, 27, 54);
        return true;
    }
    if (!decode(18, emitting))
        return false;
    emit(emitting, 27, 53);
    return true;
}

bool token_syntax_decoder::decode_variable_reference(bool emitting)
{
    if (!peek(0) || !peek(1) || !is_current(tok_dollar))
        return false;
    advance(1);
    if (!decode(206, emitting))
        return false;
    emit(emitting, 36, 0);
    return true;
}

bool token_syntax_decoder::decode_name_test(bool emitting)
{
    if (is_current(tok_star)) {
        advance(1);
        emit(emitting, 37, 13);
        return true;
    }
    // Has to be tested before the qualified name, since decode_qname rejects a colon that is not
    // followed by a name. Both peeks may be null near the end of the input.
    const token_node* colon = peek(1);
    const token_node* star = peek(2);
    if (is_current(tok_ncname) && colon && colon->type == tok_colon && star && star->type == tok_star) {
        advance(3);
        emit(emitting, 37, 14);
        return true;
    }
    if (!decode(206, emitting))
        return false;
    emit(emitting, 37, 15);
    return true;
}

bool token_syntax_decoder::decode_qname(bool emitting)
{
    const token_node* t = peek(0);
    if (!t || t->type != tok_ncname)
        return false;
    const token_node* colon = peek(1);
    // Only a single colon marks a prefix; redefine has already turned "::" into its own token, so
    // an axis is not mistaken for one. "p:q" emits 207 with p, 208 with q and 206 variant 16,
    // whereas a plain name emits 208 and 206 variant 17.
    if (colon && colon->type == tok_colon) {
        const token_node* local = peek(2);
        if (!local || local->type != tok_ncname)
            return false;
        emit(emitting, 207, 0, 0, t->text.c_str());
        emit(emitting, 208, 0, 0, local->text.c_str());
        emit(emitting, 206, 16);
        advance(3);
        return true;
    }
    emit(emitting, 208, 0, 0, t->text.c_str());
    emit(emitting, 206, 17);
    advance(1);
    return true;
}

} // namespace Vandrel_TinyXPath
