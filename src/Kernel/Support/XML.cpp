/*
 * Wraps libxml2 for reading, building and writing XML, with text crossing the border as UTF-8. The
 * functions of XMLUtility work on bare libxml2 pointers, and XMLNode forwards to them with the
 * node pointer it holds. XMLDocument owns a parsed tree and frees it when destroyed, so nodes
 * taken from it must not be used after that. XMLErrHandlerObject sends the library's structured
 * errors to a callback through one shared current handler.
 */
#include "Kernel/Support/XML.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlwriter.h>

#include <cstring>
#include <string>

namespace epSupport {

namespace {

// No network, no external DTD or entity loading, no entity substitution in
// the tree, and the parser's own size limits (no huge mode).
constexpr int kParseOptions = XML_PARSE_NONET;

// Attribute values with entity references expand at most this far.
constexpr size_t kMaxExpansion = size_t(8) * 1024 * 1024;
// The attribute's own text is depth 0, and a reference found at depth 40 is refused, so 40 levels
// can be followed.
constexpr int kMaxEntityDepth = 40;

// The bytes are borrowed, not copied. Functions that need two conversions at once copy the first
// into a std::string.
const xmlChar* utf8(const krString::IString& s)
{
    return reinterpret_cast<const xmlChar*>(s.asUTF8());
}

// Names and values are mostly short ASCII, which widens unit for unit: that
// skips the general decoder's counting pass. Anything else gives -1.
constexpr int kWidenUnits = 128;

// Returns the number of units written, without a terminator: "id" gives 2. After -1 the buffer may
// be partly filled and must not be used.
int widenShortAscii(const char* s, krwchar (&out)[kWidenUnits])
{
    int n = 0;
    // The unsigned cast matters: where char is signed, a byte such as 0xC3 would be negative and
    // pass the ASCII test below.
    for (unsigned char c; (c = static_cast<unsigned char>(s[n])) != 0; ++n) {
        // The terminator ends the loop before this test, so a text of exactly 128 characters still
        // fits; a 129th gives -1 before anything is written past the buffer.
        if (c >= 0x80 || n == kWidenUnits)
            return -1;
        out[n] = c;
    }
    return n;
}

krString::IString xmlFromUtf8(const char* s)
{
    krwchar wide[kWidenUnits];
    // Null counts as length 0 and gives an empty string, so the decoder below is reached only with
    // a real pointer.
    const int n = s ? widenShortAscii(s, wide) : 0;
    if (n >= 0)
        return krString::IString(wide, n);
    return krString::IString(s, krString::UTF8Encoding);
}

krString::IString xmlFromUtf8(const xmlChar* s)
{
    return xmlFromUtf8(reinterpret_cast<const char*>(s));
}

// Built in place (a temporary would cost a second string record).
void appendUtf8(kr::vector<krString::IString>& out, const char* s)
{
    krwchar wide[kWidenUnits];
    const int n = s ? widenShortAscii(s, wide) : 0;
    if (n >= 0)
        out.emplace_back(wide, n);
    else
        out.emplace_back(s, krString::UTF8Encoding);
}

// The text of a node list with entity references replaced, as an attribute
// value reads; expansion is bounded, so nested entities cannot blow up.
bool appendListText(xmlDoc* doc, const xmlNode* node, std::string& out, int depth)
{
    for (; node; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content)
                out.append(reinterpret_cast<const char*>(node->content));
        } else if (node->type == XML_ENTITY_REF_NODE) {
            // Predefined entities such as amp are found here too; they have no child nodes and
            // take the content branch below. An undeclared name adds nothing.
            const xmlEntity* ent = xmlGetDocEntity(doc, node->name);
            if (!ent)
                continue;
            // External entities are never loaded: they contribute nothing.
            if (ent->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY ||
                ent->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY)
                continue;
            if (depth >= kMaxEntityDepth)
                return false;
            // An entity's child nodes are walked like the attribute's own, so references nested in
            // them are replaced as well.
            if (ent->children) {
                if (!appendListText(doc, ent->children, out, depth + 1))
                    return false;
            } else if (ent->content) {
                out.append(reinterpret_cast<const char*>(ent->content));
            }
        }
        // All levels append to the same string, so the limit holds for the whole value and not for
        // each entity. It is tested after each node, so the text can pass the limit by what the
        // last node added.
        if (out.size() > kMaxExpansion)
            return false;
    }
    return true;
}

krString::IString attributeValue(xmlNode* node, const xmlAttr* attr)
{
    // An attribute written with an empty value has no child nodes.
    const xmlNode* c = attr->children;
    if (!c)
        return krString::IString();
    // The common case: one plain text child.
    if (!c->next && c->type == XML_TEXT_NODE)
        return xmlFromUtf8(c->content);
    std::string text;
    // The result is not tested: a value that hits a limit reads as the text gathered up to there.
    appendListText(node->doc, attr->children, text, 0);
    return xmlFromUtf8(text.c_str());
}

// Adds exactly one entry on every path, also for an empty value, which keeps values in step with
// the names in getProperties().
void appendAttributeValue(kr::vector<krString::IString>& values, xmlNode* node, const xmlAttr* attr)
{
    const xmlNode* c = attr->children;
    if (!c) {
        values.emplace_back();
    } else if (!c->next && c->type == XML_TEXT_NODE) {
        appendUtf8(values, reinterpret_cast<const char*>(c->content));
    } else {
        std::string text;
        appendListText(node->doc, attr->children, text, 0);
        appendUtf8(values, text.c_str());
    }
}

// Namespace declarations are not counted, as libxml2 keeps them in a separate list. The walk
// matches the loops that fill the vectors, so the count is the exact room they need.
int countAttributes(const xmlNode* node)
{
    int n = 0;
    for (const xmlAttr* a = node->properties; a; a = a->next)
        ++n;
    return n;
}

// Text, comments and the white space between tags are nodes too and are passed over: text,
// element, text, element counts 2.
int countElementChildren(const xmlNode* node)
{
    int n = 0;
    for (const xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            ++n;
    return n;
}

// Compares the stored name only, whatever the attribute's namespace; the first match in document
// order wins.
const xmlAttr* findAttribute(const xmlNode* node, const xmlChar* name)
{
    for (const xmlAttr* a = node->properties; a; a = a->next)
        if (xmlStrEqual(a->name, name))
            return a;
    return nullptr;
}

// Returns a reference to the pointer, so callers can assign through it. The pointer holds no
// reference count and does not keep the handler alive, which is why the destructor has to clear
// it.
XMLErrHandlerObject*& currentHandler()
{
    static XMLErrHandlerObject* handler = nullptr;
    return handler;
}


#if LIBXML_VERSION >= 21200
// The signature must match libxml2's callback type, whose error argument is const from the version
// number tested above.
void forwardError(void* context, const xmlError* error)
#else
void forwardError(void* context, xmlErrorPtr error)
#endif
{
    XMLErrHandlerObject* handler = currentHandler();
    // Errors may arrive when no handler or callback is set; they are dropped here.
    if (!handler || !error || !handler->getCallBackFunc())
        return;
    // The message and file texts belong to libxml2's error record, so a callback that needs them
    // later must copy them.
    handler->getCallBackFunc()(context, error->code, error->message, error->file, error->line);
}

}  // namespace

// ---- XMLUtility ------------------------------------------------------------

XMLUtility::Doc* XMLUtility::loadDocument(const krString::IString& path)
{
    // With no encoding given, the parser goes by the byte order mark or the XML declaration. Text
    // that is not well formed gives null, as no recovery is asked for.
    return xmlReadFile(path.asUTF8(), nullptr, kParseOptions);
}

XMLUtility::Doc* XMLUtility::loadXMLData(const krString::IString& text)
{
    const char* bytes = text.asUTF8();
    const size_t n = std::strlen(bytes);
    // xmlReadMemory takes the length as an int; a longer text would turn negative or be cut in the
    // cast.
    if (n > static_cast<size_t>(INT32_MAX))
        return nullptr;
    // Naming UTF-8 overrides the encoding the XML declaration states. The bytes were just
    // converted, so a text declaring ISO-8859-1 would otherwise be misread.
    return xmlReadMemory(bytes, static_cast<int>(n), nullptr, "UTF-8", kParseOptions);
}

// Frees the whole tree, so every Node pointer taken from this document becomes invalid.
void XMLUtility::closeDocument(Doc* doc)
{
    if (doc)
        xmlFreeDoc(doc);
}

XMLUtility::Node* XMLUtility::getRootNode(Doc* doc)
{
    return doc ? xmlDocGetRootElement(doc) : nullptr;
}

krString::IString XMLUtility::getName(Node* node)
{
    return node ? xmlFromUtf8(node->name) : krString::IString();
}

// An absent attribute and one with an empty value both come back as an empty string; use
// getPropertyNames() to tell them apart.
krString::IString XMLUtility::getProperty(Node* node, const krString::IString& name)
{
    if (!node)
        return krString::IString();
    if (const xmlAttr* a = findAttribute(node, utf8(name)))
        return attributeValue(node, a);
    // A default declared in the document's own DTD.
    xmlChar* v = xmlGetProp(node, utf8(name));
    if (!v)
        return krString::IString();
    krString::IString result = xmlFromUtf8(v);
    // xmlGetProp returns a copy that the caller owns, and it must go back through xmlFree once the
    // string has been built from it.
    xmlFree(v);
    return result;
}

// Appends to what the vector already holds and returns its total size: 2 names present and 3
// attributes give 5. A null node gives 0, even when the vector has entries.
int XMLUtility::getPropertyNames(Node* node, kr::vector<krString::IString>& names)
{
    if (!node)
        return 0;
    if (names.size() == 0)  // exact room only for a fresh vector (see below)
        names.reserve(countAttributes(node));
    for (const xmlAttr* a = node->properties; a; a = a->next)
        appendUtf8(names, reinterpret_cast<const char*>(a->name));
    return static_cast<int>(names.size());
}

int XMLUtility::getProperties(Node* node, kr::vector<krString::IString>& names,
                              kr::vector<krString::IString>& values)
{
    if (!node)
        return 0;
    // Exact room only for fresh vectors: reserving a little more on every
    // call would copy a growing vector each time.
    const int count = countAttributes(node);
    if (names.size() == 0)
        names.reserve(count);
    if (values.size() == 0)
        values.reserve(count);
    // One name and one value per round: names[i] belongs to values[i] as long as both vectors came
    // in with the same size.
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        appendUtf8(names, reinterpret_cast<const char*>(a->name));
        appendAttributeValue(values, node, a);
    }
    return static_cast<int>(names.size());
}

kr::vector<XMLUtility::Node*> XMLUtility::getChildren(Node* node)
{
    kr::vector<Node*> children;
    if (!node)
        return children;
    // One allocation of the exact size: most elements have a few children.
    children.reserve(countElementChildren(node));
    // The loop must use the same element test as countElementChildren(), or the reserved room no
    // longer fits. The pointers still belong to the tree.
    for (xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            children.append(c);
    return children;
}

// Looks at direct children only, never deeper, and returns the first match in document order.
XMLUtility::Node* XMLUtility::findNode(Node* node, const krString::IString& name)
{
    if (!node)
        return nullptr;
    const xmlChar* n = utf8(name);
    for (xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, n) == 0)
            return c;
    return nullptr;
}

// Gives all matches where findNode() stops at the first; no match or a null node gives an empty
// vector.
kr::vector<XMLUtility::Node*> XMLUtility::findNodes(Node* node, const krString::IString& name)
{
    kr::vector<Node*> found;
    if (!node)
        return found;
    const xmlChar* n = utf8(name);
    for (xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, n) == 0)
            found.append(c);
    return found;
}

int XMLUtility::dumpNode(Node* node, krString::IString& out)
{
    if (!node)
        return -1;
    xmlBuffer* buffer = xmlBufferCreate();
    if (!buffer)
        return -1;
    // Returns the number of bytes written or -1, and the last argument asks for formatted output.
    // When nothing is written, out keeps its old value.
    const int n = xmlNodeDump(buffer, node->doc, node, 0, 1);
    if (n > 0)
        out = krString::IString(reinterpret_cast<const char*>(xmlBufferContent(buffer)), krString::UTF8Encoding);
    // Must come after out is built, since the content pointer reaches into this buffer.
    xmlBufferFree(buffer);
    return n;
}

// For a text node, name is the text itself. The new node belongs to no document, so closing one
// does not free it until it has been linked into that tree.
XMLUtility::Node* XMLUtility::createNode(const krString::IString& name, bool isText)
{
    return isText ? xmlNewText(utf8(name)) : xmlNewNode(nullptr, utf8(name));
}

void XMLUtility::addAttribute(Node* node, const krString::IString& name, const krString::IString& value)
{
    if (!node)
        return;
    // Two conversions live at once: keep the name's bytes apart.
    const std::string n = name.asUTF8();
    // Setting a name that is already present replaces its value, so adding twice leaves one
    // attribute.
    xmlSetProp(node, reinterpret_cast<const xmlChar*>(n.c_str()), utf8(value));
}

void XMLUtility::appendChild(Node* parent, Node* child)
{
    // The parent's tree takes the child over. libxml2 may merge an added text node into a
    // neighbouring one and free it, so a text child's pointer must not be used afterwards.
    if (parent && child)
        xmlAddChild(parent, child);
}

bool XMLUtility::saveDocument(Doc* doc, const krString::IString& path)
{
    // xmlSaveFile returns the number of bytes written, or -1 on failure, so a result of 0 or more
    // counts as saved.
    return doc && xmlSaveFile(path.asUTF8(), doc) != -1;
}

XMLUtility::Writer* XMLUtility::getDocumentWriter(const krString::IString& path)
{
    // The 0 turns compression off. The result is null when the writer cannot be made; otherwise it
    // has to end in freeWriter().
    return xmlNewTextWriterFilename(path.asUTF8(), 0);
}

int XMLUtility::writeStartDocument(Writer* w, const krString::IString& version, const krString::IString& encoding,
                                   const krString::IString& standalone)
{
    // Three conversions are needed at the same time, hence the copies. An empty argument is passed
    // on as null, which makes libxml2 use version 1.0 and leave out encoding or standalone.
    const std::string v = version.asUTF8(), e = encoding.asUTF8(), s = standalone.asUTF8();
    return xmlTextWriterStartDocument(w, v.empty() ? nullptr : v.c_str(), e.empty() ? nullptr : e.c_str(),
                                      s.empty() ? nullptr : s.c_str());
}

int XMLUtility::writeStartElement(Writer* w, const krString::IString& name)
{
    return xmlTextWriterStartElement(w, utf8(name));
}

// Works only between writeStartElement() and the element's first content, while the start tag is
// still open. The value is escaped by libxml2.
int XMLUtility::writeAttribute(Writer* w, const krString::IString& name, const krString::IString& value)
{
    const std::string n = name.asUTF8();
    return xmlTextWriterWriteAttribute(w, reinterpret_cast<const xmlChar*>(n.c_str()), utf8(value));
}

int XMLUtility::writeComment(Writer* w, const krString::IString& text)
{
    return xmlTextWriterWriteComment(w, utf8(text));
}

// Nothing is escaped here, so the text must already be well-formed markup: a bare ampersand would
// spoil the output.
int XMLUtility::writeRawString(Writer* w, const krString::IString& text)
{
    return xmlTextWriterWriteRaw(w, utf8(text));
}

// Closes the element opened last, so calls must nest with writeStartElement().
int XMLUtility::writeEndElement(Writer* w)
{
    return xmlTextWriterEndElement(w);
}

// Also closes the elements that are still open.
int XMLUtility::writeEndDocument(Writer* w)
{
    return xmlTextWriterEndDocument(w);
}

// Closes the output behind the writer as well, so the file is complete only after this call.
void XMLUtility::freeWriter(Writer* w)
{
    if (w)
        xmlFreeTextWriter(w);
}

// ---- XMLNode ---------------------------------------------------------------

XMLNode::XMLNode(const krString::IString& name, bool isText) : m_node(XMLUtility::createNode(name, isText)) {}

void XMLNode::addAttribute(const krString::IString& name, const krString::IString& value)
{
    XMLUtility::addAttribute(m_node, name, value);
}

// Links the two nodes in the tree, not the wrappers: child goes on pointing at its node, which
// from now on is part of this tree.
void XMLNode::appendChild(XMLNode* child)
{
    if (child)
        XMLUtility::appendChild(m_node, child->m_node);
}

krString::IString XMLNode::getName() const
{
    return XMLUtility::getName(m_node);
}

krString::IString XMLNode::getProperty(const krString::IString& name) const
{
    return XMLUtility::getProperty(m_node, name);
}

int XMLNode::getProperties(kr::vector<krString::IString>& names, kr::vector<krString::IString>& values) const
{
    return XMLUtility::getProperties(m_node, names, values);
}

int XMLNode::getPropertyNames(kr::vector<krString::IString>& names) const
{
    return XMLUtility::getPropertyNames(m_node, names);
}

// Without a match the result wraps a null node. Its methods accept that and answer with empty
// results, so lookups can be chained without a test at each step.
XMLNode XMLNode::getChild(const krString::IString& name) const
{
    return XMLNode(XMLUtility::findNode(m_node, name));
}

kr::vector<XMLNode> XMLNode::getChildren() const
{
    kr::vector<XMLNode> out;
    if (!m_node)
        return out;
    out.reserve(countElementChildren(m_node));
    // Walks the tree directly rather than through XMLUtility::getChildren(), which would need a
    // second vector just for the pointers.
    for (xmlNode* c = m_node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            out.append(XMLNode(c));
    return out;
}

kr::vector<XMLNode> XMLNode::findChildren(const krString::IString& name) const
{
    kr::vector<XMLNode> out;
    const kr::vector<XMLUtility::Node*> nodes = XMLUtility::findNodes(m_node, name);
    for (XMLUtility::Node* n : nodes)
        out.append(XMLNode(n));
    return out;
}

// True only for text made up of white space; an element is not blank even when it has no content,
// and neither is a null node.
bool XMLNode::isBlank() const
{
    return m_node && xmlIsBlankNode(m_node) != 0;
}

int XMLNode::dump(krString::IString& out) const
{
    return XMLUtility::dumpNode(m_node, out);
}

// ---- XMLDocument -----------------------------------------------------------

XMLDocument::XMLDocument(_xmlDoc* doc) : m_doc(doc), m_root(XMLUtility::getRootNode(doc)) {}

XMLDocument::~XMLDocument()
{
    // m_root and the XMLNode objects taken from this document point into the tree freed here.
    XMLUtility::closeDocument(m_doc);
}

// A failed load gives a null reference, never a document without a tree, so callers test the
// reference only.
kr::Reference<XMLDocument> XMLDocument::load(const krString::IString& path)
{
    _xmlDoc* doc = XMLUtility::loadDocument(path);
    if (!doc)
        return nullptr;
    return kr::Reference<XMLDocument>(new XMLDocument(doc));
}

kr::Reference<XMLDocument> XMLDocument::loadXMLData(const krString::IString& text)
{
    _xmlDoc* doc = XMLUtility::loadXMLData(text);
    if (!doc)
        return nullptr;
    return kr::Reference<XMLDocument>(new XMLDocument(doc));
}

bool XMLDocument::save(const krString::IString& path) const
{
    return XMLUtility::saveDocument(m_doc, path);
}

// ---- XMLErrHandlerObject ---------------------------------------------------

XMLErrHandlerObject::XMLErrHandlerObject(void* context, CallBack callback) : m_callback(nullptr)
{
    // Set before the callback is registered, because forwardError() looks up the handler here and
    // would drop an error that came earlier.
    currentHandler() = this;
    setCallBackFunc(context, callback);
}

XMLErrHandlerObject::~XMLErrHandlerObject()
{
    if (currentHandler() == this)
        currentHandler() = nullptr;
    setCallBackFunc(nullptr, nullptr);
}

kr::Reference<XMLErrHandlerObject> XMLErrHandlerObject::create(void* context, CallBack callback)
{
    // While a handler exists, it is returned as it is and the two arguments are not used;
    // setCallBackFunc() changes them.
    if (currentHandler())
        return kr::Reference<XMLErrHandlerObject>(currentHandler());
    return kr::Reference<XMLErrHandlerObject>(new XMLErrHandlerObject(context, callback));
}

kr::Reference<XMLErrHandlerObject> XMLErrHandlerObject::get()
{
    return kr::Reference<XMLErrHandlerObject>(currentHandler());
}

void XMLErrHandlerObject::setCallBackFunc(void* context, CallBack callback)
{
    m_callback = callback;
    // The context goes to libxml2, which hands it to forwardError() with each error, while the
    // callback stays in this object. A null callback takes the forwarding out, and libxml2 reports
    // errors in its default way again.
    xmlSetStructuredErrorFunc(context, callback ? forwardError : nullptr);
}

}  // namespace epSupport
