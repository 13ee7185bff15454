// Readers of the kernel's XML description files: a counted element reader
// chosen by element name, error objects that describe what was expected
// and found, exceptions that carry them up through nested readers, and the
// process-wide entry point that reads a file or a text and reports.
#pragma once

#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "Kernel/Support/XML.h"
#include "docframe_export.h"

namespace epKernel {

class AddIn;
class AddInReader;
class AttributeSet;
class AttributeSetReader;
class Extension;
class ExtensionPoint;
class ExtensionPointReader;
class ExtensionType;
class Schema;

class DOCFRAME_API IReader : public epSupport::ReferenceCount {
public:
    IReader(const epSupport::XMLNode& node, IReader* parent, epSupport::XMLDocument* document);

    void setAddin(AddIn* addIn) { m_addIn = addIn; }
    AddIn* getAddin() const { return m_addIn; }
    const epSupport::XMLNode& curNode() const { return m_node; }
    const epSupport::XMLNode& rootNode() const { return m_root; }
    IReader* parent() const { return m_parent; }
    epSupport::XMLDocument* xmlDoc() const { return m_document.get(); }

    virtual bool parse() = 0;
    virtual int priority() const { return 0; }
    virtual int getSubReaders(std::vector<kr::Reference<IReader>>& readers) { (void)readers; return 0; }
    virtual void dump() const {}

    static epSupport::XMLNode _findNode(const kr::vector<epSupport::XMLNode>& nodes, const krString::IString& keyword);
    // "<keyword>Ref" with a "name" attribute.
    virtual bool _parseRefObjName(const epSupport::XMLNode& node, const krString::IString& keyword,
                                  krString::IString& name);
    virtual bool _onRefObjParseProperties(const epSupport::XMLNode& node, const kr::vector<krString::IString>& names,
                                          const kr::vector<krString::IString>& values);
    // Stable, highest priority first.
    static void sort(std::vector<kr::Reference<IReader>>& readers);
    static int indexOf(const kr::vector<krString::IString>& names, const krString::IString& name);

private:
    AddIn* m_addIn = nullptr;
    epSupport::XMLNode m_node;
    epSupport::XMLNode m_root;
    kr::Reference<epSupport::XMLDocument> m_document;
    IReader* m_parent;
};

class DOCFRAME_API IReaderErrContext : public epSupport::ReferenceCount {
public:
    virtual void appendContext(krString::IString& text) const = 0;
};

class DOCFRAME_API IReaderErr : public epSupport::ReferenceCount {
public:
    virtual bool isFailed() const { return true; }
    virtual krString::IString getErrDescription() const = 0;
    // TAB and LF.
    virtual krString::IString startNewLine() const;
    // Built once, then the same text every time.
    const krString::IString& getErrInfo() const;
    IReaderErrContext* getContext() const { return m_context.get(); }

protected:
    // Prints the information and keeps the error on the reader stack.
    static void _push(IReaderErr* error);
    static krString::IString contextPart(const char* context);
    static krString::IString nodePart(const epSupport::XMLNode& node, const IReaderErr& error);
    kr::Reference<IReaderErrContext> m_context;

private:
    mutable krString::IString m_info;
};

class DOCFRAME_API ReaderNoErr : public IReaderErr {
public:
    static kr::Reference<IReaderErr> pushErr(IReaderErrContext* context);
    bool isFailed() const override { return false; }
    krString::IString getErrDescription() const override { return krString::IString(); }
};

class DOCFRAME_API ReaderInvalidErr : public IReaderErr {
public:
    enum { eFile = 0, eXMLMemoryData = 1, eExtensionType = 2 };
    ReaderInvalidErr(int code, const krString::IString& value, const epSupport::XMLNode& node);
    static kr::Reference<IReaderErr> pushErr(int code, const krString::IString& value);
    static kr::Reference<IReaderErr> pushErr(int code, const krString::IString& value, const epSupport::XMLNode& node);
    krString::IString getErrDescription() const override;
    static const char* contextText(int code);

private:
    epSupport::XMLNode m_node;
    krString::IString m_value;
    int m_code;
};

class DOCFRAME_API ReaderKeywordErr : public IReaderErr {
public:
    ReaderKeywordErr(int code, const epSupport::XMLNode& node, const kr::vector<krString::IString>& expected,
                     bool unknown, const krString::IString& keyword);
    // A keyword that is missing.
    static kr::Reference<IReaderErr> pushErr(int code, const krString::IString& keyword, const epSupport::XMLNode& node);
    // A keyword that is not one of the expected ones.
    static kr::Reference<IReaderErr> pushErr(int code, const krString::IString& keyword, const epSupport::XMLNode& node,
                                             const kr::vector<krString::IString>& expected);
    krString::IString getErrDescription() const override;
    static const char* contextText(int code);

private:
    int m_code;
    epSupport::XMLNode m_node;
    kr::vector<krString::IString> m_expected;
    bool m_unknown;
    krString::IString m_keyword;
};

class DOCFRAME_API ReaderRegistryFailedErr : public IReaderErr {
public:
    enum { eAddInObject = 0, eExtensionPointObject = 1, eExtensionObject = 2, eSchemaObject = 3 };
    ReaderRegistryFailedErr(const krString::IString& name, const epSupport::XMLNode& node, int code);
    static kr::Reference<IReaderErr> pushErr(int code, const krString::IString& name, const epSupport::XMLNode& node);
    krString::IString getErrDescription() const override;
    static const char* contextText(int code);

private:
    krString::IString m_name;
    epSupport::XMLNode m_node;
    int m_code;
};

class DOCFRAME_API ReaderException : public epSupport::ReferenceCount {
public:
    ReaderException(IReaderErr* error, IReader* reader, ReaderException* inner);
    ReaderException(const ReaderException& other);
    // The first error along the chain of inner exceptions.
    IReaderErr* getErr() const;
    virtual krString::IString getErrInfo() const;
    virtual void setFilename(const krString::IString& name) { (void)name; }
    IReader* getReader() const { return m_reader.get(); }
    ReaderException* getInner() const { return m_inner.get(); }

private:
    kr::Reference<IReaderErr> m_error;
    kr::Reference<IReader> m_reader;
    kr::Reference<ReaderException> m_inner;
};

class DOCFRAME_API AddInReaderException : public ReaderException {
public:
    AddInReaderException(IReaderErr* error, IReader* reader, ReaderException* inner)
        : ReaderException(error, reader, inner), m_text(u"addin")
    {
    }
    void setFilename(const krString::IString& name) override { m_file = name; }
    const krString::IString& getFilename() const { return m_file; }

private:
    krString::IString m_text;
    krString::IString m_file;
};

class DOCFRAME_API ExtensionReaderException : public ReaderException {
public:
    using ReaderException::ReaderException;
    void setExtensionPoint(ExtensionPoint* point) { m_point = point; }
    ExtensionPoint* getExtensionPoint() const { return m_point; }

private:
    ExtensionPoint* m_point = nullptr;
};

class DOCFRAME_API ExtensionPointReaderException : public ReaderException {
public:
    using ReaderException::ReaderException;
    void setExtensionPoint(ExtensionPoint* point) { m_point = point; }

private:
    ExtensionPoint* m_point = nullptr;
};

class DOCFRAME_API RuntimeReaderException : public ReaderException {
public:
    using ReaderException::ReaderException;
};

class DOCFRAME_API DependencyReaderException : public ReaderException {
public:
    using ReaderException::ReaderException;
};

class DOCFRAME_API SchemaReaderException : public ReaderException {
public:
    using ReaderException::ReaderException;
    void setSchema(Schema* schema) { m_schema = schema; }
    void setExtensionPoint(ExtensionPoint* point) { m_point = point; }

private:
    Schema* m_schema = nullptr;
    ExtensionPoint* m_point = nullptr;
};

class DOCFRAME_API StartupReaderException : public ReaderException {
public:
    using ReaderException::ReaderException;
    void setFilename(const krString::IString& name) override { m_file = name; }
    const krString::IString& getFilename() const { return m_file; }

private:
    krString::IString m_file;
};

class DOCFRAME_API ReaderFactory {
public:
    using Creator = kr::Reference<IReader> (*)(const epSupport::XMLNode&, IReader*, epSupport::XMLDocument*);
    static kr::Reference<IReader> getReader(const epSupport::XMLNode& node, IReader* parent,
                                            epSupport::XMLDocument* document);
    static kr::Reference<IReader> getReaderForFile(const krString::IString& fileName,
                                                   kr::Reference<epSupport::XMLDocument>& document);
    static kr::Reference<IReader> getReaderForText(const krString::IString& text,
                                                   kr::Reference<epSupport::XMLDocument>& document);
};

// A list no operation fills or consults.
class DOCFRAME_API ReaderEventHandler {
public:
    std::vector<void*> handlers;
};

class DOCFRAME_API ReaderUtility {
public:
    static ReaderUtility& instance();
    // True when the reader of the root element succeeded.
    bool parse(AddIn* addIn, const krString::IString& fileName);
    bool parseXMLData(const krString::IString& text);
    bool _parse(IReader* reader);

    ReaderEventHandler& getHandler() { return m_handler; }
    std::vector<kr::Reference<IReaderErr>>& getErrStack() { return m_errors; }
    std::vector<kr::Reference<ReaderException>>& getExceptionStack() { return m_exceptions; }

    ReaderUtility(const ReaderUtility&) = delete;
    ReaderUtility& operator=(const ReaderUtility&) = delete;

private:
    ReaderUtility() = default;
    bool finish(bool result);
    // Runs the reader of a file (with its name) or a text and reports.
    bool run(IReader* reader, int invalidCode, const krString::IString& source, const krString::IString* fileName);
    ReaderEventHandler m_handler;
    std::vector<kr::Reference<IReaderErr>> m_errors;
    std::vector<kr::Reference<ReaderException>> m_exceptions;
};

class DOCFRAME_API ReaderRegistryUtility {
public:
    static bool pushException(ReaderException* exception);
    // True when the stack was empty; otherwise each entry is printed.
    static bool reportException();
    static bool reportErr();
    static bool findFile(const krString::IString& name, krString::IString& out);

    // The registrations of description files, by name.
    static ExtensionPoint* registerExtensionPoint(ExtensionPointReader& reader);
    // A look-up only.
    static ExtensionPoint* registerExtensionPoint(const krString::IString& path);
    static bool isValidExtensionType(const krString::IString& typeName, ExtensionPoint* point);
    static bool registerExtension(const krString::IString& typeName, const krString::IString& name,
                                  kr::vector<krString::IString>& names, const kr::vector<krString::IString>& values,
                                  ExtensionPoint* point, AddIn* addIn, ExtensionPoint*& subPoint);
    static Extension* getExtension(ExtensionPoint* point, const krString::IString& name);
    static bool registerPresets(Extension* extension, const krString::IString& presetName,
                                const kr::vector<krString::IString>& names, const kr::vector<krString::IString>& values);
    static krString::IString getFullExtensionPath(ExtensionPoint* point, const krString::IString& name);
    static krString::IString combineFullExtensionPath(const krString::IString& first, const krString::IString& second);
    static bool isFilteredPath(const krString::IString& path);
    static bool isCompatibleVersion(const krString::IString& version, AddInReader* reader);

    static Schema* registerSchema(ExtensionPoint* point, const krString::IString& name);
    static Schema* registerSchema(const krString::IString& name, ExtensionType* type);
    static bool registerSchema(Schema* schema, ExtensionType* type);
    static ExtensionType* registerExtensionType(Schema* schema, const krString::IString& name,
                                                const std::vector<kr::Reference<IReader>>& readers,
                                                const kr::vector<krString::IString>& references, bool nested);
    static bool registerSharedExtensionType(Schema* schema, const krString::IString& name);
    static AttributeSet* _createAttrSet(Schema* schema, const AttributeSetReader& reader);

    // Named folders of start-up files, and add-in paths relative to them.
    static bool registerLocation(const krString::IString& name, const krString::IString& folder);
    static krString::IString registerFilePath(const krString::IString& folderRef, const krString::IString& path);
};

}  // namespace epKernel
