// The first two stages of an XPath computation: the lexer, which cuts the
// expression text into a token list, and the recursive-descent decoder,
// which turns the token list into a post-order list of decoded actions.
#pragma once

#include "drawdeck_export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vandrel_TinyXPath {

// Token types 0 to 27 are the character classes of the lexer; a one-byte
// token carries its class as its type.
enum token_type : int32_t {
    tok_null = 0,
    tok_none = 1,
    tok_space = 2,
    tok_digit = 3,
    tok_base_char = 4,
    tok_extender = 5,
    tok_slash = 6,
    tok_at = 7,
    tok_dot = 8,
    tok_minus = 9,
    tok_under = 10,
    tok_colon = 11,
    tok_semi_colon = 12,
    tok_double_quote = 13,
    tok_simple_quote = 14,
    tok_dollar = 15,
    tok_opening_parenthesis = 16,
    tok_closing_parenthesis = 17,
    tok_star = 18,
    tok_plus = 19,
    tok_comma = 20,
    tok_less_than = 21,
    tok_greater_than = 22,
    tok_equal = 23,
    tok_opening_bracket = 24,
    tok_closing_bracket = 25,
    tok_or_char = 26,
    tok_exclamation = 27,
    tok_ncname = 28,
    tok_number = 29,
    tok_literal = 30,
    tok_2_colon = 31,
    tok_2_slash = 32,
    tok_2_dot = 33,
    tok_not_equal = 34,
    tok_less_or_equal = 35,
    tok_greater_or_equal = 36,
    tok_or = 37,
    tok_and = 38,
    tok_mod = 39,
    tok_div = 40,
    tok_axis_ancestor = 41,
    tok_axis_ancestor_or_self = 42,
    tok_axis_attribute = 43,
    tok_axis_child = 44,
    tok_axis_descendant = 45,
    tok_axis_descendant_or_self = 46,
    tok_axis_following = 47,
    tok_axis_following_sibling = 48,
    tok_axis_namespace = 49,
    tok_axis_parent = 50,
    tok_axis_preceding = 51,
    tok_axis_preceding_sibling = 52,
    tok_axis_self = 53,
    tok_processing_instruction = 54,
    tok_comment = 55,
    tok_node = 56,
    tok_text = 57,
};

DRAWDECK_API const char* token_display_name(int32_t type);
inline bool is_axis_name(int32_t type)
{
    return uint32_t(type - tok_axis_ancestor) < 13u;
}

struct token_node {
    std::string text;
    int32_t type = 0;
    token_node* next = nullptr;
    token_node* prev = nullptr;
};

// A circular doubly linked list with one sentinel, a tail and a cursor. The
// end of the list is the sentinel; the cursor is null there.
class DRAWDECK_API token_list {
public:
    token_list();
    virtual ~token_list();
    token_list(const token_list&) = delete;
    token_list& operator=(const token_list&) = delete;

    void add_token(int32_t type, const char* text, size_t length);
    // The token n positions after the cursor; null past the end.
    token_node* peek(int n = 0) const;
    void advance(int n = 1);
    void remove_current();
    void merge_pair(int32_t type, const char* text);
    void set_cursor_first();
    token_node* cursor() const { return current; }
    void set_cursor(token_node* node) { current = node; }
    bool empty() const { return sentinel->next == sentinel; }
    // Drops spaces and joins the two-character operators.
    void redefine();
    // The tokens in order, for tests and diagnostics.
    std::vector<std::pair<int32_t, std::string>> tokens() const;

protected:
    token_node* sentinel;
    token_node* tail;
    token_node* current = nullptr;
};

// The expression text as the lexer reads it.
class DRAWDECK_API byte_stream {
public:
    explicit byte_stream(const char* text);
    virtual ~byte_stream() = default;
    // The byte under the cursor; 0 at the end.
    unsigned char peek_byte() const { return *cursor_; }
    // The byte after the cursor; 0 at the end.
    unsigned char next_byte() const { return more_ ? cursor_[1] : 0; }
    void advance()
    {
        if (more_) {
            ++cursor_;
            more_ = cursor_ < end_;
        }
    }
    const char* position() const { return cursor_; }
    bool more() const { return more_; }

private:
    std::unique_ptr<char[]> buffer_;
    int32_t length_;
    const char* cursor_;
    const char* end_;
    bool more_;
};

// Cuts the remaining text of the stream into tokens appended to the list.
DRAWDECK_API void lex_expression(byte_stream& text, token_list& list);

// Decodes a token list; the actions go to the derived class.
class DRAWDECK_API token_syntax_decoder : public token_list {
public:
    virtual void emit_action(int32_t rule, int32_t variant, int32_t count, const char* text) = 0;
    virtual int32_t action_count() = 0;
    // Runs the redefinition pass and decodes an expression; raises
    // syntax_error or syntax_overflow.
    void decode_expression();
    bool decode(int32_t rule, bool emitting);

private:
    void emit(bool emitting, int32_t rule, int32_t variant, int32_t count = 0, const char* text = "")
    {
        if (emitting)
            emit_action(rule, variant, count, text);
    }
    bool is_current(int32_t type) const
    {
        const token_node* t = peek(0);
        return t && t->type == type;
    }
    bool decode_location_path(bool emitting);
    bool decode_absolute_location_path(bool emitting);
    bool decode_relative_location_path(bool emitting);
    bool decode_step(bool emitting);
    bool decode_axis_specifier(bool emitting);
    bool decode_axis_name(bool emitting);
    bool decode_node_test(bool emitting);
    bool decode_predicate(bool emitting);
    bool decode_abbreviated_absolute_location_path(bool emitting);
    bool decode_abbreviated_step(bool emitting);
    bool decode_expr(bool emitting);
    bool decode_primary_expr(bool emitting);
    bool decode_function_call(bool emitting);
    bool decode_union_expr(bool emitting);
    bool decode_path_expr(bool emitting);
    bool decode_filter_expr(bool emitting);
    bool decode_or_expr(bool emitting);
    bool decode_binary(int32_t rule, int32_t operand, const int32_t (*ops)[2], int count, int32_t single,
                       bool emitting);
    bool decode_additive_expr(bool emitting);
    bool decode_unary_expr(bool emitting);
    bool decode_variable_reference(bool emitting);
    bool decode_name_test(bool emitting);
    bool decode_qname(bool emitting);

    int32_t calls = 0;
};

class xpath_stream;

// The decoder bound to the stream it decodes for.
class DRAWDECK_API token_redef : public token_syntax_decoder {
public:
    explicit token_redef(xpath_stream* owner) : stream(owner) {}
    void emit_action(int32_t rule, int32_t variant, int32_t count, const char* text) override;
    int32_t action_count() override;

private:
    xpath_stream* stream;
};

// The expression text with the decoder's action sink.
class DRAWDECK_API xpath_stream : public byte_stream {
public:
    explicit xpath_stream(const char* text) : byte_stream(text) {}
    virtual void emit_action(int32_t rule, int32_t variant, int32_t count, const char* text) = 0;
    virtual int32_t action_count() = 0;
};

struct decoded_action {
    int32_t rule = 0;
    int32_t variant = 0;
    int32_t count = 0;
    std::string text;
};

class DRAWDECK_API decoded_action_list {
public:
    void append(int32_t rule, int32_t variant, int32_t count, const char* text);
    const decoded_action& get(int32_t i) const { return actions.at(size_t(i)); }
    int32_t count() const { return int32_t(actions.size()); }
    int32_t read_index = -1;
    // The record at the read index; the index then moves one down. Null
    // below the first record.
    const decoded_action* read_action();
    void clear()
    {
        actions.clear();
        read_index = -1;
    }

private:
    std::vector<decoded_action> actions;
};

} // namespace Vandrel_TinyXPath
