/*
 * Turns XPath values into one another and keeps the node sets and the stack they are computed on.
 * A node_selection holds nodes and attributes as untyped pointers, each once, in the order they
 * were added. An xpath_value holds a result of one kind, and its to_ methods convert that to text,
 * number or boolean; a node set converts to text or a number through its first entry in document
 * order. That sort needs the root, which value_stack stamps on the values it builds itself. The
 * text and number helpers at the top serve these conversions and do not depend on the process
 * locale.
 */
#include "AddIns/Illustration/TinyXPath/xpath_processor.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <unordered_map>

namespace Vandrel_TinyXPath {

namespace {

// The "C" numeric locale, made once: atof must not follow the process's
// decimal separator.
locale_t cNumericLocale()
{
    // A static local is initialised once even when several threads call at the same time; the
    // locale stays allocated for the life of the process.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

} // namespace

// Reads leading digits and stops at the first other character: "12abc" gives 12, "3.9" gives 3,
// and text without a number or a null pointer gives 0.
int32_t xpath_atoi(const char* text)
{
    if (!text)
        return 0;
    // atoi's reading without its undefined overflow: the value saturates.
    const long long v = strtoll_l(text, nullptr, 10, cNumericLocale());
    // strtoll itself stops at the limits of long long, so text of any length arrives here as a
    // number that can be clamped: "3000000000" becomes 2147483647.
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

double xpath_atof(const char* text)
{
    return text ? strtod_l(text, nullptr, cNumericLocale()) : 0.0;
}

// Gives the shortest fixed text within six decimals: 2.5 goes through "2.500000" to "2.5", and
// 0.0000001 rounds to "0.000000" and ends as "0".
std::string xpath_real_text(double value)
{
    // Infinity and NaN are answered here, so the digits and trimming below only meet finite
    // values.
    if (!std::isfinite(value))
        return std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
    // "%f" in any locale: six decimals, then trailing zeros and a trailing
    // dot removed.
    char buffer[400];
    // The largest double has 309 digits before the dot; with sign, dot and six decimals that is
    // 317 characters, so 400 are enough and the result's error code needs no check.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    std::string text(buffer, r.ptr);
    // The dot stops this loop, so zeros of the whole part survive: "100.000000" becomes "100." and
    // then "100".
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    // Returned rather than assigned: gcc 12 at -O3 takes the assignment
    // for an overlapping copy (-Wrestrict).
    if (text == "-0")
        return "0";
    return text;
}

namespace {

// Drops the fraction towards zero (-3.9 gives -3) and saturates, since converting an out-of-range
// double to int is undefined in C++.
int32_t truncateReal(double v)
{
    // NaN fails both range comparisons below and would reach the cast, so it is taken out first.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

} // namespace

// ---------------------------------------------------------------------------
// Node selections

const TiXmlNode* node_selection::node(uint32_t i) const
{
    // The flag is the only record of what the untyped pointer refers to, so an attribute entry
    // answers null here and a node entry answers null from attribute(). The index is not checked.
    return flags[i] ? nullptr : static_cast<const TiXmlNode*>(entries[i]);
}

const TiXmlAttribute* node_selection::attribute(uint32_t i) const
{
    return flags[i] ? static_cast<const TiXmlAttribute*>(entries[i]) : nullptr;
}

// Single way into the set: entries, flags and members grow together here, which keeps entries[i]
// and flags[i] about the same item. Null and repeated pointers are dropped, so a repeat keeps its
// first position.
void node_selection::add_entry(const void* entry, bool isAttribute)
{
    if (!entry || !members.insert(entry).second)
        return;
    entries.push_back(entry);
    flags.push_back(isAttribute ? 1 : 0);
}

void node_selection::add(const TiXmlNode* node)
{
    add_entry(node, false);
}

void node_selection::add(const TiXmlAttribute* attribute)
{
    add_entry(attribute, true);
}

// Takes direct children only; text and comments are passed over because the walk steps from
// element to element. A null name accepts every element.
void node_selection::add_child_elements(const TiXmlNode* node, const char* name)
{
    for (const TiXmlElement* e = node->FirstChildElement(); e; e = e->NextSiblingElement())
        if (!name || std::strcmp(e->Value(), name) == 0)
            add(static_cast<const TiXmlNode*>(e));
}

void node_selection::add_subtree(const TiXmlNode* node, const char* name)
{
    if (!name || std::strcmp(node->Value(), name) == 0)
        add(node);
    // The name test above applies to nodes only: the attributes of a visited element go in
    // whatever they or the element are called.
    if (const TiXmlElement* e = node->ToElement())
        for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
            add(a);
    const TiXmlNode* child = node->FirstChild();
    if (!child)
        return;
    add_subtree(child, name);
    for (const TiXmlElement* s = child->NextSiblingElement(); s; s = s->NextSiblingElement())
        add_subtree(s, name);
}

// Adds each element before its own descendants, so one call yields document order. The starting
// node itself is not added.
void node_selection::add_descendant_elements(const TiXmlNode* node, const char* name)
{
    for (const TiXmlElement* e = node->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (!name || std::strcmp(e->Value(), name) == 0)
            add(static_cast<const TiXmlNode*>(e));
        add_descendant_elements(e, name);
    }
}

// Here "*" is the wildcard, whereas the add_ methods above take a null name for it; a null
// nameTest must not be passed, as strcmp reads it.
void node_selection::add_if_named(const TiXmlNode* element, const char* nameTest)
{
    if (std::strcmp(nameTest, "*") == 0 || std::strcmp(element->Value(), nameTest) == 0)
        add(element);
}

void node_selection::add_if_named(const TiXmlAttribute* attribute, const char* nameTest)
{
    if (std::strcmp(nameTest, "*") == 0 || std::strcmp(attribute->Name(), nameTest) == 0)
        add(attribute);
}

// TinyXML's Value() depends on the node type: a text node gives its text, an element gives its tag
// name.
std::string node_selection::entry_string(uint32_t i) const
{
    return flags[i] ? attribute(i)->Value() : node(i)->Value();
}

int32_t node_selection::entry_integer(uint32_t i) const
{
    return xpath_atoi(entry_string(i).c_str());
}

double node_selection::entry_real(uint32_t i) const
{
    return xpath_atof(entry_string(i).c_str());
}

// Joins the text nodes that are themselves in the set, in its current order; it does not descend
// into elements to find text.
std::string node_selection::text_values() const
{
    std::string out;
    for (uint32_t i = 0; i < count(); ++i)
        if (!flags[i] && node(i)->Type() == TiXmlNode::TINYXML_TEXT)
            out += node(i)->Value();
    return out;
}

// Reorders entries and flags together and leaves members alone, since the set of pointers stays
// the same. The cost is a walk over the whole tree below root, whatever the size of the set.
void node_selection::sort_document_order(const TiXmlNode* root)
{
    if (count() < 2)
        return;
    // Number the entries as a pre-order walk from the root meets them: a
    // node, its attributes, then its children.
    std::unordered_map<const void*, uint64_t> order;
    uint64_t next = 0;
    if (root) {
        // An explicit stack keeps deep trees off the call stack.
        std::vector<const TiXmlNode*> pending{root};
        while (!pending.empty()) {
            const TiXmlNode* n = pending.back();
            pending.pop_back();
            // Only members of the set get a map entry, but the counter also advances for the
            // others; the ranks have gaps, and only their order matters.
            if (contains(n))
                order.emplace(n, next);
            ++next;
            if (const TiXmlElement* e = n->ToElement())
                for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
                    if (contains(a))
                        order.emplace(a, next);
                    ++next;
                }
            const size_t mark = pending.size();
            for (const TiXmlNode* c = n->FirstChild(); c; c = c->NextSibling())
                pending.push_back(c);
            // The stack hands back the last item first. Children A, B, C are pushed in that order
            // and turned into C, B, A, so that A is visited next, with its whole subtree before B.
            std::reverse(pending.begin() + long(mark), pending.end());
        }
    }
    std::vector<uint32_t> index(count());
    for (uint32_t i = 0; i < count(); ++i)
        index[i] = i;
    // Entries the walk did not meet, which is all of them when root is null, share the highest
    // rank; the stable sort then leaves them at the end in the order they were added.
    auto rank = [&](uint32_t i) {
        const auto it = order.find(entries[i]);
        return it == order.end() ? UINT64_MAX : it->second;
    };
    std::stable_sort(index.begin(), index.end(), [&](uint32_t a, uint32_t b) { return rank(a) < rank(b); });
    std::vector<const void*> sortedEntries;
    std::vector<uint8_t> sortedFlags;
    for (uint32_t i : index) {
        sortedEntries.push_back(entries[i]);
        sortedFlags.push_back(flags[i]);
    }
    entries.swap(sortedEntries);
    flags.swap(sortedFlags);
}

void node_selection::dump_selection() const
{
    std::printf("-- start node set (%d items) --\n", int(count()));
    for (uint32_t i = 0; i < count(); ++i) {
        if (flags[i])
            std::printf("   [%d] : Attribute : %s=%s\n", int(i), attribute(i)->Name(), attribute(i)->Value());
        else
            std::printf("   [%d] : Node : %s\n", int(i), node(i)->Value());
    }
    std::printf("-- end node set --\n");
}

// ---------------------------------------------------------------------------
// Values

xpath_value::xpath_value(const xpath_value& other)
{
    *this = other;
}

// Copies only the member that belongs to the kind. The others keep what this object held before,
// so a member may be read only after checking kind.
xpath_value& xpath_value::operator=(const xpath_value& other)
{
    if (this == &other)
        return *this;
    kind = other.kind;
    root = other.root;
    switch (kind) {
    case kind_boolean:
        boolean = other.boolean;
        break;
    case kind_string:
        string = other.string;
        break;
    case kind_integer:
        integer = other.integer;
        break;
    case kind_real:
        real = other.real;
        break;
    case kind_node_set:
        nodes = other.nodes;
        break;
    case kind_none:
        break;
    }
    return *this;
}

std::string xpath_value::to_string() const
{
    switch (kind) {
    case kind_boolean:
        return boolean ? "true" : "false";
    case kind_string:
        return string;
    case kind_integer:
        return std::to_string(integer);
    case kind_real:
        return xpath_real_text(real);
    case kind_node_set: {
        if (nodes.count() == 0)
            return std::string();
        // Sorting changes the selection, and this method is const, so a copy is sorted and the
        // stored order stays as it was.
        node_selection sorted = nodes;
        sorted.sort_document_order(root);
        return sorted.entry_string(0);
    }
    case kind_none:
        break;
    }
    return std::string();
}

// Fractions are cut, not rounded: the string "12.7" and the real 12.7 both give 12. A node set is
// read through to_string, so its first entry in document order counts.
int32_t xpath_value::to_integer() const
{
    switch (kind) {
    case kind_boolean:
        return boolean ? 1 : 0;
    case kind_string:
        return xpath_atoi(string.c_str());
    case kind_integer:
        return integer;
    case kind_real:
        return truncateReal(real);
    case kind_node_set:
        return xpath_atoi(to_string().c_str());
    case kind_none:
        break;
    }
    return 0;
}

double xpath_value::to_real() const
{
    switch (kind) {
    case kind_boolean:
        return boolean ? 1.0 : 0.0;
    case kind_string:
        return xpath_atof(string.c_str());
    case kind_integer:
        return integer;
    case kind_real:
        return real;
    case kind_node_set:
        return xpath_atof(to_string().c_str());
    case kind_none:
        break;
    }
    return 0.0;
}

// A string is true when it has any character, so "false" and "0" are both true.
bool xpath_value::to_boolean() const
{
    switch (kind) {
    case kind_boolean:
        return boolean;
    case kind_string:
        return !string.empty();
    case kind_integer:
        return integer != 0;
    case kind_real:
        // NaN compares unequal to zero and would count as true without the second test.
        return real != 0.0 && !std::isnan(real);
    case kind_node_set:
        return nodes.count() > 0;
    case kind_none:
        break;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Value stack

void value_stack::push_value(const xpath_value& v)
{
    entries.push_back(v);
}

// Adds an entry of the kind and returns it for the caller to fill in. The reference is meant to be
// written at once, before another push or pop.
xpath_value& value_stack::push_kind(value_kind kind)
{
    entries.emplace_back();
    xpath_value& x = entries.back();
    x.kind = kind;
    x.root = root;
    return x;
}

void value_stack::push_integer(int32_t v)
{
    push_kind(kind_integer).integer = v;
}

void value_stack::push_real(double v)
{
    push_kind(kind_real).real = v;
}

void value_stack::push_boolean(bool v)
{
    push_kind(kind_boolean).boolean = v;
}

void value_stack::push_string(const std::string& v)
{
    push_kind(kind_string).string = v;
}

void value_stack::push_nodes(const node_selection& v)
{
    push_kind(kind_node_set).nodes = v;
}

const xpath_value& value_stack::top_value() const
{
    if (entries.empty())
        throw execution_error(1);
    return entries.back();
}

// Entries removed before the stack runs out are not put back: asking for 3 with 2 present empties
// the stack and then throws.
void value_stack::pop_values(int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (entries.empty())
            throw execution_error(2);
        entries.pop_back();
    }
}

// The value is read before the pop because top_value refers to the entry itself. On an empty stack
// top_value throws first, so the error code is 1, not 2.
int32_t value_stack::pop_integer()
{
    const int32_t v = top_value().to_integer();
    pop_values(1);
    return v;
}

bool value_stack::pop_boolean()
{
    const bool v = top_value().to_boolean();
    pop_values(1);
    return v;
}

std::string value_stack::pop_string()
{
    std::string v = top_value().to_string();
    pop_values(1);
    return v;
}

// Other kinds are not converted: they are popped and yield an empty selection. A node set comes
// back in its stored order, not sorted.
node_selection value_stack::pop_nodes()
{
    const xpath_value& top = top_value();
    node_selection v = top.kind == kind_node_set ? top.nodes : node_selection();
    pop_values(1);
    return v;
}

} // namespace Vandrel_TinyXPath
