// An XPath engine over TinyXML trees: one expression evaluated against one
// node gives one value. It follows the XPath 1.0 productions and function
// names but decides a number of things its own way: the string value of an
// element is its name, absolute paths start at the context node's parent,
// numbers are 32-bit integers unless a real is involved.
#pragma once

#include "AddIns/Illustration/TinyXPath/xpath_tokens.h"
#include "drawdeck_export.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class TiXmlBase;
class TiXmlNode;
class TiXmlElement;
class TiXmlAttribute;

namespace Vandrel_TinyXPath {

enum value_kind : int32_t {
    kind_boolean = 0,
    kind_string = 1,
    kind_integer = 2,
    kind_real = 3,
    kind_node_set = 4,
    kind_none = 5,
};

enum compute_status : int32_t {
    status_ok = 0,
    status_syntax_error = 1,
    status_syntax_overflow = 2,
    status_execution_error = 3,
    status_no_single_value = 4,
};

class DRAWDECK_API syntax_error {
public:
    explicit syntax_error(const char* message);
    const char* message() const { return text; }

private:
    char text[199];
};
class DRAWDECK_API syntax_overflow {};
class DRAWDECK_API execution_error {
public:
    explicit execution_error(int32_t c) : code(c) {}
    int32_t code;
};
class DRAWDECK_API error_not_yet {
public:
    int32_t code = -2;
};

// Nodes and attributes in the order they were added, each at most once.
class DRAWDECK_API node_selection {
public:
    uint32_t count() const { return uint32_t(entries.size()); }
    bool is_attribute(uint32_t i) const { return flags[i] != 0; }
    const TiXmlNode* node(uint32_t i) const;
    const TiXmlAttribute* attribute(uint32_t i) const;
    bool contains(const void* entry) const { return members.count(entry) != 0; }
    void add(const TiXmlNode* node);
    void add(const TiXmlAttribute* attribute);
    void add_child_elements(const TiXmlNode* node, const char* name);
    void add_subtree(const TiXmlNode* node, const char* name);
    void add_descendant_elements(const TiXmlNode* node, const char* name);
    // Adds the element or attribute when its name passes the test ("*" passes all).
    void add_if_named(const TiXmlNode* element, const char* nameTest);
    void add_if_named(const TiXmlAttribute* attribute, const char* nameTest);
    // An attribute's value, or another node's Value().
    std::string entry_string(uint32_t i) const;
    int32_t entry_integer(uint32_t i) const;
    double entry_real(uint32_t i) const;
    // The values of the text entries, joined.
    std::string text_values() const;
    void sort_document_order(const TiXmlNode* root);
    void dump_selection() const;

private:
    void add_entry(const void* entry, bool isAttribute);
    std::vector<const void*> entries;
    std::vector<uint8_t> flags;
    std::unordered_set<const void*> members;
};

class DRAWDECK_API xpath_value {
public:
    xpath_value() = default;
    // A copy takes the kind, the root and the field of that kind.
    xpath_value(const xpath_value& other);
    xpath_value& operator=(const xpath_value& other);

    std::string to_string() const;
    int32_t to_integer() const;
    double to_real() const;
    bool to_boolean() const;

    std::string string;
    bool boolean = false;
    int32_t integer = 0;
    double real = 0.0;
    node_selection nodes;
    const TiXmlNode* root = nullptr;
    value_kind kind = kind_none;
};

// The C numeric conversions, independent of the process locale.
DRAWDECK_API int32_t xpath_atoi(const char* text);
DRAWDECK_API double xpath_atof(const char* text);
// "%f" without trailing zeros and without a trailing dot.
DRAWDECK_API std::string xpath_real_text(double value);

class DRAWDECK_API value_stack {
public:
    void push_value(const xpath_value& v);
    void push_integer(int32_t v);
    void push_real(double v);
    void push_boolean(bool v);
    void push_string(const std::string& v);
    void push_nodes(const node_selection& v);
    const xpath_value& top_value() const;
    void pop_values(int32_t n);
    int32_t pop_integer();
    bool pop_boolean();
    std::string pop_string();
    node_selection pop_nodes();
    void clear() { entries.clear(); }
    int32_t count() const { return int32_t(entries.size()); }
    const TiXmlNode* root = nullptr;

private:
    // A new top entry of that kind with the stack's root.
    xpath_value& push_kind(value_kind kind);
    std::vector<xpath_value> entries;
};

class DRAWDECK_API xpath_processor : public xpath_stream {
public:
    xpath_processor(const TiXmlNode* node, const char* expression);
    ~xpath_processor() override;

    xpath_value compute();
    std::string compute_string();
    int32_t compute_int();
    double compute_double();
    bool compute_bool();
    uint32_t compute_node_count();
    // Entries as the evaluation left them; node_at skips attributes,
    // attribute_at everything else.
    TiXmlNode* node_at(uint32_t i) const;
    TiXmlAttribute* attribute_at(uint32_t i) const;
    compute_status status() const { return status_; }

    void emit_action(int32_t rule, int32_t variant, int32_t count, const char* text) override;
    int32_t action_count() override;

    // For tests and diagnostics: the decoded actions of the last compute.
    const decoded_action_list& actions() const { return actions_; }

private:
    void evaluate_rule(int32_t rule, bool skipping);
    void binary(int32_t rightRule, int32_t leftRule, bool skipping, int32_t op);
    void evaluate_function_call(int32_t count, bool skipping);
    void call_function(const std::string& name, int32_t n, std::vector<xpath_value>& args);
    void evaluate_absolute_path(int32_t variant, int32_t count, int32_t recordIndex, bool skipping);
    void path_walk(const node_selection& start, int32_t p, int32_t n, bool skipping);
    void evaluate_step(const node_selection* start);
    void evaluate_step_at(int32_t index, const node_selection* start);
    void add_axis(node_selection& out, const TiXmlNode* n, int32_t axis, const std::string& nameTest) const;
    const TiXmlElement* need_context() const;

    std::unique_ptr<token_redef> tokens;
    compute_status status_ = status_ok;
    value_stack stack;
    decoded_action_list actions_;
    const TiXmlElement* context = nullptr;
    xpath_value result;
    bool positionByName = false;
    const TiXmlNode* base = nullptr;
    const TiXmlNode* rootNode = nullptr;
};

DRAWDECK_API std::string evaluate_to_string(const TiXmlNode* node, const char* expression);
DRAWDECK_API int32_t evaluate_to_int(const TiXmlNode* node, const char* expression);
DRAWDECK_API double evaluate_to_double(const TiXmlNode* node, const char* expression);
DRAWDECK_API bool evaluate_to_bool(const TiXmlNode* node, const char* expression);
DRAWDECK_API TiXmlNode* evaluate_to_node(const TiXmlNode* node, const char* expression);
DRAWDECK_API TiXmlAttribute* evaluate_to_attribute(const TiXmlNode* node, const char* expression);
DRAWDECK_API bool try_evaluate_to_string(const TiXmlNode* node, const char* expression, std::string& out);
DRAWDECK_API bool try_evaluate_to_int(const TiXmlNode* node, const char* expression, int32_t& out);
DRAWDECK_API bool try_evaluate_to_double(const TiXmlNode* node, const char* expression, double& out);
DRAWDECK_API bool try_evaluate_to_bool(const TiXmlNode* node, const char* expression, bool& out);
DRAWDECK_API bool try_evaluate_to_node(const TiXmlNode* node, const char* expression, TiXmlNode*& out);
DRAWDECK_API bool try_evaluate_to_attribute(const TiXmlNode* node, const char* expression,
                                            TiXmlAttribute*& out);

} // namespace Vandrel_TinyXPath
