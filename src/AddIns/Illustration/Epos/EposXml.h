// XML helpers of the pen library's InkML form: making child elements,
// reading the text of a named descendant, removing a DOCTYPE declaration,
// printing a node, and parsing outside text with bounded nesting.
#pragma once

#include "drawdeck_export.h"

#include <string>

class TiXmlNode;
class TiXmlElement;
class TiXmlDocument;

namespace Epos {

class IXmlSerializable;

// A new element of that name linked as the parent's last child.
DRAWDECK_API TiXmlElement* addElement(TiXmlNode* parent, const char* name);
DRAWDECK_API TiXmlElement* addElement(TiXmlNode* parent, const char16_t* name);
// addElement, then a text node with the text as the new element's last child
// (also when the text is empty).
DRAWDECK_API TiXmlElement* addElementWithText(TiXmlNode* parent, const char* name, const char* text);
DRAWDECK_API TiXmlElement* addElementWithText(TiXmlNode* parent, const char16_t* name, const char16_t* text);
// addElement with the object's element name.
DRAWDECK_API TiXmlElement* addElementFor(IXmlSerializable& object, TiXmlNode* parent);
// The string value of "//" + name + "[1]/text()" from the element: the text
// of the first element of that name; empty when there is none.
DRAWDECK_API std::string queryText(const TiXmlElement* element, const char* name);
// The text without its DOCTYPE declaration (an internal subset included).
DRAWDECK_API std::string stripDoctype(const std::string& text);
// Prints the node and its subtree, four spaces per level, escaped line
// breaks turned back into real ones. The encoding name is not used.
DRAWDECK_API bool toXmlText(const TiXmlNode* node, std::string& out, const char* encoding);
DRAWDECK_API bool toXmlText(const TiXmlNode* node, std::string& out);

// The parser recurses once per nesting level, so text nested deeper than
// this is refused before it is parsed.
constexpr int kMaxXmlNesting = 256;
// True when no element of the text lies deeper than the limit.
DRAWDECK_API bool xmlNestingWithin(const std::string& text, int limit);
// Parses text read from a file: line ends made plain as the file reader of
// the parser does, nesting checked first. `encoding` is a TiXmlEncoding.
DRAWDECK_API bool parseXmlText(TiXmlDocument& doc, std::string text, int encoding);
// True when markup text ends before its root element is closed, or inside
// a tag, a comment, a section or a declaration: a document cut short.
// False for text that does not begin with markup and for text whose
// elements close out of order (damage, not a cut).
DRAWDECK_API bool xmlTextEndsEarly(const std::string& text);

} // namespace Epos
