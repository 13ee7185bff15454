/*
 * Builds, queries and prints TinyXML trees, and scans raw XML text without building one.
 * parseXmlText() is the way in for text: it has xmlNestingWithin() bound the depth, evens out line
 * ends, pads the buffer and only then runs the parser. stripDoctype() and xmlTextEndsEarly() are
 * separate passes over the text that a caller applies itself. The element helpers all come down to
 * addElement(), and the nodes they return belong to the tree.
 */
#include "AddIns/Illustration/Epos/EposXml.h"

#include "AddIns/Illustration/Epos/EposLog.h"
#include "AddIns/Illustration/Epos/InkML.h"
#include "AddIns/Illustration/TinyXPath/xpath_processor.h"

#include <cstring>
#include <string>
#include <vector>

#include <tinyxml.h>

namespace Epos {

TiXmlElement* addElement(TiXmlNode* parent, const char* name)
{
    // LinkEndChild takes ownership of the new node, so callers must not delete the returned
    // element.
    return parent->LinkEndChild(new TiXmlElement(name ? name : ""))->ToElement();
}

TiXmlElement* addElement(TiXmlNode* parent, const char16_t* name)
{
    // This local owns the buffer that utf8() returns, so it has to outlive the call below.
    WideText n(name);
    return addElement(parent, n.utf8());
}

TiXmlElement* addElementWithText(TiXmlNode* parent, const char* name, const char* text)
{
    TiXmlElement* e = addElement(parent, name);
    e->LinkEndChild(new TiXmlText(text ? text : ""));
    return e;
}

TiXmlElement* addElementWithText(TiXmlNode* parent, const char16_t* name, const char16_t* text)
{
    WideText n(name), t(text);
    return addElementWithText(parent, n.utf8(), t.utf8());
}

TiXmlElement* addElementFor(IXmlSerializable& object, TiXmlNode* parent)
{
    return addElement(parent, object.getName().c_str());
}

std::string queryText(const TiXmlElement* element, const char* name)
{
    // For the name "title" the expression is "//title[1]/text()".
    const std::string expression = std::string("//") + (name ? name : "") + "[1]/text()";
    return Vandrel_TinyXPath::evaluate_to_string(element, expression.c_str());
}

std::string stripDoctype(const std::string& text)
{
    static const char kKeyword[] = "<!DOCTYPE";
    const std::string::size_type at = text.find(kKeyword);
    if (at == std::string::npos)
        return text;
    // The separator after the keyword is skipped unseen; angle brackets of
    // an internal subset nest.
    std::string::size_type i = at + sizeof kKeyword - 1 + 1;
    // Starts at 1 for the declaration's own bracket. In "<!DOCTYPE a [<!ELEMENT b ANY>]><a/>" the
    // inner declaration raises it to 2 and back to 1, the next '>' brings 0, and "<a/>" remains.
    int depth = 1;
    for (; i < text.size(); ++i) {
        if (text[i] == '<')
            ++depth;
        else if (text[i] == '>' && --depth == 0) {
            ++i;
            break;
        }
    }
    // When the declaration never closes, everything from the keyword on is dropped. The test also
    // covers text that ends right at the keyword, where i is already past the size and substr
    // would throw.
    return text.substr(0, at) + (i < text.size() ? text.substr(i) : std::string());
}

bool toXmlText(const TiXmlNode* node, std::string& out, const char* /*encoding*/)
{
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    // GCC 12 sees a bogus overlap in the library's inline string copy here
    // once the unity batch around it changes.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    printer.SetLineBreak("\n");
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    node->Accept(&printer);
    std::string text = printer.Str();
    static const std::string kEscapedLineBreak = "&#x0A;";
    // The printer writes a newline inside a value as this reference, and the loop turns it back
    // into a real line break. Each replacement shortens the text by five characters, so the search
    // from the start comes to an end.
    for (std::string::size_type at = text.find(kEscapedLineBreak); at != std::string::npos;
         at = text.find(kEscapedLineBreak))
        text.replace(at, kEscapedLineBreak.size(), 1, '\n');  // a char: gcc 12 sees a bogus overlap in the string form
    out = text;
    return true;
}

bool toXmlText(const TiXmlNode* node, std::string& out)
{
    return toXmlText(node, out, "UTF-8");
}

// Counts open start tags in a flat loop, so deep input costs no stack here. With limit 2,
// "<a><b><c/></b></a>" passes because the self-closing tag adds nothing, while "<a><b><c>" fails
// at the third tag.
bool xmlNestingWithin(const std::string& text, int limit)
{
    const std::string::size_type n = text.size();
    int depth = 0;
    std::string::size_type i = 0;
    // A missing end mark gives n, from where the next search for '<' finds nothing and the loop
    // ends.
    auto skipTo = [&](const char* end, std::string::size_type from) {
        const std::string::size_type at = text.find(end, from);
        return at == std::string::npos ? n : at + std::char_traits<char>::length(end);
    };
    while ((i = text.find('<', i)) != std::string::npos) {
        // Comments and CDATA come before the general "<!" case, which would stop at the first '>'
        // inside them and count the tags that follow.
        if (text.compare(i, 4, "<!--") == 0) {
            i = skipTo("-->", i + 4);
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            i = skipTo("]]>", i + 9);
        } else if (i + 1 < n && (text[i + 1] == '!' || text[i + 1] == '?')) {
            i = skipTo(">", i + 2);
        } else if (i + 1 < n && text[i + 1] == '/') {
            // Stray end tags stop at zero, so they cannot offset start tags that come later.
            if (depth > 0)
                --depth;
            i = skipTo(">", i + 2);
        } else {
            // A start tag: its end is the first '>' outside a quoted value.
            std::string::size_type j = i + 1;
            char quote = 0;
            // A quote opens a value only after '=' and optional white space; a stray one elsewhere
            // in the tag does not hide the closing '>'.
            bool afterEquals = false;
            for (; j < n; ++j) {
                const char c = text[j];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if ((c == '"' || c == '\'') && afterEquals) {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
                if (c == '=')
                    afterEquals = true;
                else if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                    afterEquals = false;
            }
            // A tag cut off by the end of the text counts as open.
            const bool selfClosing = j < n && text[j - 1] == '/';
            if (!selfClosing && ++depth > limit)
                return false;
            i = j;
        }
    }
    return true;
}

// True when the text stops inside markup or before the root element is closed, as in "<a><b></b>"
// or "<a></a". Text that is wrong in another way, such as "<a></b>" or a start other than '<',
// gives false.
bool xmlTextEndsEarly(const std::string& text)
{
    const size_t n = text.size();
    // Passes over a UTF-8 byte order mark.
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    if (i >= n || text[i] != '<')
        return false;
    // Names of the elements still open, innermost last; an end tag must match the last one.
    std::vector<std::string> open;
    bool rooted = false;
    // Past the end mark, or npos when the text ends first.
    auto skipTo = [&](const char* end, size_t from) {
        const size_t at = text.find(end, from);
        return at == std::string::npos ? at : at + std::strlen(end);
    };
    while (i < n) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        size_t next = std::string::npos;
        if (text.compare(i, 4, "<!--") == 0)
            next = skipTo("-->", i + 4);
        else if (text.compare(i, 9, "<![CDATA[") == 0)
            next = skipTo("]]>", i + 9);
        else if (text.compare(i, 2, "<?") == 0)
            next = skipTo("?>", i + 2);
        else if (text.compare(i, 2, "<!") == 0)
            next = skipTo(">", i + 2);
        else {
            // A tag, its quoted values read whole.
            size_t j = i + 1;
            char quote = 0;
            for (; j < n; ++j) {
                const char c = text[j];
                if (quote)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            // The text ran out inside the tag.
            if (j >= n)
                return true;
            const bool closing = text[i + 1] == '/', empty = text[j - 1] == '/';
            size_t b = i + (closing ? 2 : 1), e = b;
            while (e < j && text[e] != ' ' && text[e] != '\t' && text[e] != '\r' && text[e] != '\n' &&
                   text[e] != '/' && text[e] != '>')
                ++e;
            const std::string name = text.substr(b, e - b);
            if (closing) {
                if (open.empty() || open.back() != name)
                    return false;
                open.pop_back();
                // The root has just closed, so the text is complete and whatever follows is not
                // looked at.
                if (open.empty())
                    return false;
            } else if (!empty) {
                open.push_back(name);
                rooted = true;
            } else if (open.empty()) {
                // A self-closing root such as "<a/>" is a whole document by itself.
                return false;
            }
            next = j + 1;
        }
        if (next == std::string::npos)
            return true;
        i = next;
    }
    // Text with nothing but declarations and comments has no root yet and counts as cut short too.
    return !rooted || !open.empty();
}

// Returns false both for nesting over the limit and for a parse error. In the first case `doc` is
// left untouched, so only the return value reports it.
bool parseXmlText(TiXmlDocument& doc, std::string text, int encoding)
{
    // Comes first because the parser recurses for each nested element, and depth would use up its
    // stack.
    if (!xmlNestingWithin(text, kMaxXmlNesting))
        return false;
    // CR LF and lone CR become LF, as when the parser reads the file itself.
    std::string plain;
    // Text without CR is moved and not copied. Otherwise "a\r\nb\rc" becomes "a\nb\nc", which is
    // never longer than the input, so the reserve is enough.
    if (text.find('\r') == std::string::npos) {
        plain = std::move(text);
    } else {
        plain.reserve(text.size());
        for (std::string::size_type i = 0; i < text.size(); ++i) {
            if (text[i] == '\r') {
                plain += '\n';
                if (i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
            } else {
                plain += text[i];
            }
        }
    }
    // The parser copies whole UTF-8 sequences by their lead byte, also when
    // the text ends inside one: zero bytes after the end keep such a read
    // inside the buffer, and the first of them still ends the text.
    plain.append(8, '\0');
    // Rows and columns serve only error texts; tracking them costs a pass
    // over every character.
    doc.SetTabSize(0);
    doc.Parse(plain.c_str(), nullptr, TiXmlEncoding(encoding));
    return !doc.Error();
}

} // namespace Epos
