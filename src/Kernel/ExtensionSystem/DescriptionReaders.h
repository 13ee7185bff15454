// Readers of add-in description files: "AddIn" with its "ExtensionPoints"
// (each point with its "Schema") and "Extensions" (items of existing
// points, with "Presets"). Reading registers everything into the add-in
// registry's extension tree on behalf of the add-in bound to the read.
#pragma once

#include <vector>

#include "Kernel/ExtensionSystem/ExtensionTree.h"
#include "Kernel/ExtensionSystem/Reader.h"

namespace epKernel {

class AddIn;

// Declares the two static members that each reader class supplies: a factory and its keyword. It
// only declares, so every class needs both definitions elsewhere, and its last line carries a
// semicolon, so a use takes none. It is undefined at the end of the header to keep the name from
// reaching includers.
#define KR_DESCRIPTION_READER_CREATE(Class)                                                                           \
    static kr::Reference<IReader> createInstance(const epSupport::XMLNode& node, IReader* parent,                     \
                                                 epSupport::XMLDocument* document);                                   \
    static const char16_t* getKeyword();

class DOCFRAME_API AddInReader : public IReader {
public:
    KR_DESCRIPTION_READER_CREATE(AddInReader)
    using IReader::IReader;
    bool parse() override;
    // Once per reader: takes the add-in bound to the read.
    virtual bool registerAddIn();
    virtual bool _parseExtensionsAndPoints();

private:
    // The flag belongs to the reader and not to the add-in, so a second reader of the same element
    // starts again at false.
    bool m_registered = false;
};

class DOCFRAME_API ExtensionPointsReader : public IReader {
public:
    KR_DESCRIPTION_READER_CREATE(ExtensionPointsReader)
    using IReader::IReader;
    bool parse() override;
    // Forwards to the base setter, spelled with a small i. The add-in is kept in the base part, so
    // no second copy can get out of step.
    void setAddIn(AddIn* addIn) { setAddin(addIn); }
};

class DOCFRAME_API ExtensionPointReader : public IReader {
public:
    KR_DESCRIPTION_READER_CREATE(ExtensionPointReader)
    using IReader::IReader;
    bool parse() override;
    krString::IString getFullPath() const;
    const krString::IString& getDirectory() const { return m_directory; }
    const krString::IString& getName() const { return m_name; }
    AddIn* getAddIn() const { return getAddin(); }
    Schema* getSchema() const { return nullptr; }
    // Hands out an uncounted pointer that m_point keeps alive; take a kr::Reference if it must
    // outlive this reader.
    ExtensionPoint* getExtensionPoint() const { return m_point.get(); }

private:
    bool parseChildren();
    krString::IString m_directory;
    krString::IString m_name;
    kr::Reference<ExtensionPoint> m_point;
};

class DOCFRAME_API ExtensionsReader : public IReader {
public:
    KR_DESCRIPTION_READER_CREATE(ExtensionsReader)
    using IReader::IReader;
    bool parse() override;
    void setAddIn(AddIn* addIn) { setAddin(addIn); }
};

class DOCFRAME_API ExtensionReader : public IReader {
public:
    KR_DESCRIPTION_READER_CREATE(ExtensionReader)
    // A reader of any element as an item of `point`.
    static kr::Reference<IReader> createInstance(ExtensionPoint* point, const epSupport::XMLNode& node,
                                                 IReader* parent, epSupport::XMLDocument* document);
    using IReader::IReader;
    bool parse() override;
    ExtensionPoint* getExtensionPoint() const { return m_point.get(); }
    Extension* getCurrentExtension() const { return m_current.get(); }

private:
    // The point comes in as an argument and not from m_point, so items can be parsed against a
    // point other than the reader's own.
    bool parseItem(const epSupport::XMLNode& item, ExtensionPoint* point);
    bool parseItems(const epSupport::XMLNode& parent, ExtensionPoint* point);
    kr::Reference<ExtensionPoint> m_point;
    kr::Reference<Extension> m_current;
    bool m_forElement = false;
};

class DOCFRAME_API PresetsReader : public IReader {
public:
    KR_DESCRIPTION_READER_CREATE(PresetsReader)
    using IReader::IReader;
    bool parse() override;
    // Stores a counted reference, so the extension stays alive while this reader holds it.
    void setExtension(Extension* extension) { m_extension = extension; }

private:
    kr::Reference<Extension> m_extension;
};

class DOCFRAME_API PresetReader : public IReader {
public:
    KR_DESCRIPTION_READER_CREATE(PresetReader)
    using IReader::IReader;
    bool parse() override;
    void setExtension(Extension* extension) { m_extension = extension; }

private:
    kr::Reference<Extension> m_extension;
};

// AttributeSetReader below keeps references to AttributeReader, which is defined after it, so the
// name has to be known first.
class AttributeReader;
class AttributeSetReader;

class DOCFRAME_API SchemaReader : public IReader {
public:
    KR_DESCRIPTION_READER_CREATE(SchemaReader)
    using IReader::IReader;
    bool parse() override;
    Schema* getSchema() const { return m_schema.get(); }
    // The factory has no parameter for the target, so a point or a type is handed over through
    // this setter and the next.
    void setExtensionPoint(ExtensionPoint* point) { m_point = point; }
    void setExtensionType(ExtensionType* type) { m_type = type; }

    // Only declared here and defined after the enclosing class. Its m_nested member refers back to
    // SchemaReader, which lets a type carry a schema with types of its own.
    class ExtensionTypeReader;

private:
    bool parseChildren();
    kr::Reference<ExtensionPoint> m_point;
    kr::Reference<ExtensionType> m_type;
    kr::Reference<Schema> m_schema;
    krString::IString m_name;
};

class DOCFRAME_API SchemaReader::ExtensionTypeReader : public IReader {
public:
    KR_DESCRIPTION_READER_CREATE(ExtensionTypeReader)
    using IReader::IReader;
    bool parse() override;
    // Replaces the base value with one kept per type; it is 0 until another is stored.
    int priority() const override { return m_priority; }
    void setSchema(Schema* schema) { m_schema = schema; }
    // Registers the type read; a nested schema is read now.
    bool registerType();

private:
    kr::Reference<Schema> m_schema;
    krString::IString m_name;
    krString::IString m_schemaValue;
    bool m_shared = false;
    int m_priority = 0;
    kr::vector<krString::IString> m_references;
    // Kept under the base type, so readers of different classes can share one list.
    std::vector<kr::Reference<IReader>> m_readers;
    kr::Reference<SchemaReader> m_nested;
};

class DOCFRAME_API AttributeSetReader : public IReader {
public:
    KR_DESCRIPTION_READER_CREATE(AttributeSetReader)
    using IReader::IReader;
    bool parse() override;
    const krString::IString& getName() const { return m_name; }
    // The reference is good only while this reader lives; copy the vector to keep the attribute
    // readers longer.
    const std::vector<kr::Reference<AttributeReader>>& getAttributeReaders() const { return m_attributes; }

private:
    krString::IString m_name;
    std::vector<kr::Reference<AttributeReader>> m_attributes;
};

class DOCFRAME_API AttributeReader : public IReader {
public:
    KR_DESCRIPTION_READER_CREATE(AttributeReader)
    using IReader::IReader;
    bool parse() override;
    const krString::IString& getName() const { return m_name; }
    bool isOptional() const { return m_optional; }
    // Null unless a default was given.
    const krString::IString* getDefaultValue() const { return m_hasDefault ? &m_default : nullptr; }

private:
    krString::IString m_name;
    bool m_optional = false;
    // Kept apart from the text so that an empty default can be told from no default.
    // Attribute::createInstance tests only the pointer: non-null makes a DefaultAttribute, null
    // leaves the optional flag to decide.
    bool m_hasDefault = false;
    krString::IString m_default;
};

#undef KR_DESCRIPTION_READER_CREATE

}  // namespace epKernel
