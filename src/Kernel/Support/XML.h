// A thin layer over libxml2 for reading, building and saving XML documents.
// All text crosses the layer as UTF-8. Parsing never loads external
// entities or DTDs and never touches the network.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"

struct _xmlDoc;
struct _xmlNode;
struct _xmlTextWriter;

namespace epSupport {

class PROPWELL_API XMLUtility {
public:
    using Doc = _xmlDoc;
    using Node = _xmlNode;
    using Writer = _xmlTextWriter;

    // Null when the file cannot be read or parsed.
    static Doc* loadDocument(const krString::IString& path);
    static Doc* loadXMLData(const krString::IString& text);
    static void closeDocument(Doc* doc);
    static Node* getRootNode(Doc* doc);

    static krString::IString getName(Node* node);
    // Empty when the attribute is missing.
    static krString::IString getProperty(Node* node, const krString::IString& name);
    // Append to the vectors; return the size of `names` afterwards.
    static int getPropertyNames(Node* node, kr::vector<krString::IString>& names);
    static int getProperties(Node* node, kr::vector<krString::IString>& names,
                             kr::vector<krString::IString>& values);
    // Child elements only, in document order.
    static kr::vector<Node*> getChildren(Node* node);
    static Node* findNode(Node* node, const krString::IString& name);
    static kr::vector<Node*> findNodes(Node* node, const krString::IString& name);
    // The node serialised with formatting; the byte count, or a negative
    // result on failure (out is then unchanged).
    static int dumpNode(Node* node, krString::IString& out);

    static Node* createNode(const krString::IString& name, bool isText);
    static void addAttribute(Node* node, const krString::IString& name, const krString::IString& value);
    static void appendChild(Node* parent, Node* child);
    static bool saveDocument(Doc* doc, const krString::IString& path);

    // The text writer; each returns libxml2's result, negative on failure.
    static Writer* getDocumentWriter(const krString::IString& path);
    static int writeStartDocument(Writer* w, const krString::IString& version, const krString::IString& encoding,
                                  const krString::IString& standalone);
    static int writeStartElement(Writer* w, const krString::IString& name);
    static int writeAttribute(Writer* w, const krString::IString& name, const krString::IString& value);
    static int writeComment(Writer* w, const krString::IString& text);
    static int writeRawString(Writer* w, const krString::IString& text);
    static int writeEndElement(Writer* w);
    static int writeEndDocument(Writer* w);
    static void freeWriter(Writer* w);
};

// A copyable handle on one node; it owns nothing.
class PROPWELL_API XMLNode {
public:
    XMLNode(_xmlNode* node = nullptr) : m_node(node) {}
    // A new unattached text node (isText) or element.
    XMLNode(const krString::IString& name, bool isText);

    void addAttribute(const krString::IString& name, const krString::IString& value);
    void appendChild(XMLNode* child);
    krString::IString getName() const;
    krString::IString getProperty(const krString::IString& name) const;
    int getProperties(kr::vector<krString::IString>& names, kr::vector<krString::IString>& values) const;
    int getPropertyNames(kr::vector<krString::IString>& names) const;
    XMLNode getChild(const krString::IString& name) const;
    kr::vector<XMLNode> getChildren() const;
    kr::vector<XMLNode> findChildren(const krString::IString& name) const;
    bool isNull() const { return m_node == nullptr; }
    bool isBlank() const;
    int dump(krString::IString& out) const;
    _xmlNode* getNode() const { return m_node; }

private:
    _xmlNode* m_node;
};

class PROPWELL_API XMLDocument : public ReferenceCount {
public:
    static kr::Reference<XMLDocument> load(const krString::IString& path);
    static kr::Reference<XMLDocument> loadXMLData(const krString::IString& text);

    XMLNode getRootNode() const { return m_root; }
    bool save(const krString::IString& path) const;

protected:
    ~XMLDocument() override;

private:
    explicit XMLDocument(_xmlDoc* doc);
    _xmlDoc* m_doc;
    XMLNode m_root;
};

// Routes libxml2's error reports to one callback while it lives; at most one
// exists at a time.
class PROPWELL_API XMLErrHandlerObject : public ReferenceCount {
public:
    using CallBack = bool (*)(void* context, int32_t code, const char* message, const char* file, int32_t line);

    // The existing handler when there is one (the arguments are then ignored).
    static kr::Reference<XMLErrHandlerObject> create(void* context, CallBack callback);
    static kr::Reference<XMLErrHandlerObject> get();

    void setCallBackFunc(void* context, CallBack callback);
    CallBack getCallBackFunc() const { return m_callback; }

protected:
    ~XMLErrHandlerObject() override;

private:
    XMLErrHandlerObject(void* context, CallBack callback);
    CallBack m_callback;
};

}  // namespace epSupport

