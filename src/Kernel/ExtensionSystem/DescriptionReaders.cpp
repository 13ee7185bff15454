/*
 * Reads the XML description of an add-in and registers what it declares: extension points, their
 * schemas, extensions and presets. Control runs down the element tree from AddInReader, each
 * reader creating readers for its child elements, while the ReaderRegistryUtility functions at the
 * end turn the gathered names and values into registry objects. Order matters: a point must exist
 * before its schema, and the schema before the items that are checked against it. Failures travel
 * in two ways, as false, which ends the parse quietly, or as a thrown exception pointer to which
 * outer readers add the extension point or schema concerned.
 */
#include "Kernel/ExtensionSystem/DescriptionReaders.h"

#include <cstdio>
#include <map>

#include "Base/OS/Filename.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/ExtensionSystem/Startup.h"

namespace epKernel {

namespace {

// The attributes of one element as two parallel lists: names[i] belongs to values[i], so the lists
// must be filtered together.
struct DescriptionAttributes {
    kr::vector<krString::IString> names;
    kr::vector<krString::IString> values;

    explicit DescriptionAttributes(const epSupport::XMLNode& node) { node.getProperties(names, values); }
    // Leaves out untouched when the attribute is absent, so a caller may pass a member and keep
    // its earlier value.
    bool get(const char16_t* name, krString::IString& out) const
    {
        int at = IReader::indexOf(names, krString::IString(name));
        if (at < 0)
            return false;
        out = values[at];
        return true;
    }
    bool has(const char16_t* name) const { return IReader::indexOf(names, krString::IString(name)) >= 0; }
};

bool descriptionIs(const epSupport::XMLNode& node, const char16_t* name)
{
    return node.getName() == krString::IString(name);
}

// Gives the interned form of a name, which the registry functions below use as the key in their
// tables.
krString::ConstantCString descriptionName(const krString::IString& text)
{
    return krString::intern(text.asUTF8());
}

// Returns null for a null node or one with another element name. Otherwise the reader is only
// constructed; the caller has to set the add-in and call parse().
template <class Reader>
kr::Reference<IReader> descriptionCreate(const epSupport::XMLNode& node, IReader* parent,
                                         epSupport::XMLDocument* document)
{
    if (node.isNull() || !descriptionIs(node, Reader::getKeyword()))
        return nullptr;
    return kr::Reference<IReader>(new Reader(node, parent, document));
}

// A keyword error about a missing attribute and the exception of its
// element.
template <class Exception>
[[noreturn]] void descriptionMissing(int code, const char16_t* keyword, const epSupport::XMLNode& node, IReader* reader,
                                     ExtensionPoint* point)
{
    kr::Reference<IReaderErr> error = ReaderKeywordErr::pushErr(code, krString::IString(keyword), node);
    auto* e = new Exception(error.get(), reader, nullptr);
    // The test is made at compile time, so setExtensionPoint() is not compiled for exception types
    // outside these two.
    if constexpr (std::is_same_v<Exception, ExtensionReaderException> ||
                  std::is_same_v<Exception, ExtensionPointReaderException>)
        e->setExtensionPoint(point);
    throw e;
}

// Folders by location name, filled by registerLocation() and read by registerFilePath(). The
// function-local static is built on first use, so it does not depend on the order in which other
// globals are initialised.
std::map<krString::IString, krString::IString, ConfigKeyLess>& descriptionFolders()
{
    static std::map<krString::IString, krString::IString, ConfigKeyLess> folders;
    return folders;
}

}  // namespace

// Defines the two static members that tie a reader class to its element name. descriptionCreate()
// compares the node with that same keyword, so the name is written once per class.
#define KR_DESCRIPTION_READER_DEFINE(Class, keyword)                                                                  \
    kr::Reference<IReader> Class::createInstance(const epSupport::XMLNode& node, IReader* parent,                     \
                                                 epSupport::XMLDocument* document)                                    \
    {                                                                                                                 \
        return descriptionCreate<Class>(node, parent, document);                                                      \
    }                                                                                                                 \
    const char16_t* Class::getKeyword() { return keyword; }

KR_DESCRIPTION_READER_DEFINE(AddInReader, u"AddIn")
KR_DESCRIPTION_READER_DEFINE(ExtensionPointsReader, u"ExtensionPoints")
KR_DESCRIPTION_READER_DEFINE(ExtensionPointReader, u"ExtensionPoint")
KR_DESCRIPTION_READER_DEFINE(ExtensionsReader, u"Extensions")
KR_DESCRIPTION_READER_DEFINE(ExtensionReader, u"Extension")
KR_DESCRIPTION_READER_DEFINE(PresetsReader, u"Presets")
KR_DESCRIPTION_READER_DEFINE(PresetReader, u"Preset")
KR_DESCRIPTION_READER_DEFINE(SchemaReader, u"Schema")
KR_DESCRIPTION_READER_DEFINE(SchemaReader::ExtensionTypeReader, u"ExtensionType")
KR_DESCRIPTION_READER_DEFINE(AttributeSetReader, u"AttributeSet")
KR_DESCRIPTION_READER_DEFINE(AttributeReader, u"Attribute")

#undef KR_DESCRIPTION_READER_DEFINE

// ---- "AddIn" and its sections ------------------------------------------------------------------

bool AddInReader::parse()
{
    return registerAddIn();
}

bool AddInReader::registerAddIn()
{
    // The flag is set before parsing, so the sections are read at most once; a repeated call
    // returns true whatever the first one came to.
    if (m_registered)
        return true;
    m_registered = true;
    return _parseExtensionsAndPoints();
}

bool AddInReader::_parseExtensionsAndPoints()
{
    kr::vector<epSupport::XMLNode> children = curNode().getChildren();
    // The points first, wherever the sections stand, so that extensions
    // may target points of the same file.
    try {
        for (const char16_t* section : {u"ExtensionPoints", u"Extensions"}) {
            epSupport::XMLNode node = _findNode(children, krString::IString(section));
            if (node.isNull())
                continue;
            kr::Reference<IReader> reader = ReaderFactory::getReader(node, this, xmlDoc());
            if (!reader)
                continue;
            // The add-in must be set before parse(), since the registrations below take the owner
            // from the reader.
            reader->setAddin(getAddin());
            if (!reader->parse())
                return false;
        }
    } catch (AddInReaderException*) {
        // Passed on as it is, so that an error which already carries the add-in reader is not
        // wrapped a second time. Other reader exceptions are wrapped once below, with the original
        // as the cause.
        throw;
    } catch (ReaderException* e) {
        throw new AddInReaderException(nullptr, this, e);
    }
    return true;
}

bool ExtensionPointsReader::parse()
{
    // Elements of another name are skipped here without an error, whereas ExtensionsReader rejects
    // them.
    for (const epSupport::XMLNode& child : curNode().getChildren()) {
        if (!descriptionIs(child, ExtensionPointReader::getKeyword()))
            continue;
        kr::Reference<IReader> reader(new ExtensionPointReader(child, this, xmlDoc()));
        reader->setAddin(getAddin());
        if (!reader->parse())
            return false;
    }
    return true;
}

krString::IString ExtensionPointReader::getFullPath() const
{
    return ReaderRegistryUtility::combineFullExtensionPath(m_directory, m_name);
}

// Registers the point and then reads its contents. The registration comes first because the schema
// and the items are attached to m_point. If no point results, parse() returns false and the
// children are not read.
bool ExtensionPointReader::parse()
{
    try {
        DescriptionAttributes attrs(curNode());
        if (!attrs.get(u"path", m_directory))
            descriptionMissing<ExtensionPointReaderException>(11, u"path", curNode(), this, nullptr);
        if (!attrs.get(u"name", m_name))
            descriptionMissing<ExtensionPointReaderException>(11, u"name", curNode(), this, nullptr);
        m_point = ReaderRegistryUtility::registerExtensionPoint(*this);
        if (!m_point)
            return false;
        return parseChildren();
    } catch (ExtensionPointReaderException* e) {
        // m_point is still null here if the failure came before the registration, as with a
        // missing path or name.
        e->setExtensionPoint(m_point.get());
        throw;
    } catch (ReaderException* e) {
        // Errors of other reader types, such as those from the schema, are wrapped so that the
        // outer level learns which point they belong to.
        auto* wrapped = new ExtensionPointReaderException(nullptr, this, e);
        wrapped->setExtensionPoint(m_point.get());
        throw wrapped;
    }
}

bool ExtensionPointReader::parseChildren()
{
    kr::vector<epSupport::XMLNode> children = curNode().getChildren();
    // The schema is parsed before the items wherever it stands among the children, because
    // isValidExtensionType() rejects every item of a point that has no schema.
    epSupport::XMLNode schemaNode = _findNode(children, krString::IString(SchemaReader::getKeyword()));
    if (!schemaNode.isNull()) {
        kr::Reference<SchemaReader> schema(new SchemaReader(schemaNode, this, xmlDoc()));
        schema->setAddin(getAddin());
        schema->setExtensionPoint(m_point.get());
        if (!schema->parse())
            return false;
    }
    for (const epSupport::XMLNode& child : children) {
        // The schema element has been handled above; without this test it would be taken for an
        // item.
        if (child.getNode() == schemaNode.getNode())
            continue;
        // This overload hands over the point, which makes the reader treat the child itself as one
        // item instead of looking for a path attribute.
        kr::Reference<IReader> item = ExtensionReader::createInstance(m_point.get(), child, this, xmlDoc());
        item->setAddin(getAddin());
        if (!item->parse())
            return false;
    }
    return true;
}

bool ExtensionsReader::parse()
{
    for (const epSupport::XMLNode& child : curNode().getChildren()) {
        // Only Extension elements are allowed here. Any other one raises a keyword error that
        // names the expected element.
        if (!descriptionIs(child, ExtensionReader::getKeyword())) {
            kr::vector<krString::IString> expected;
            expected.append(krString::IString(ExtensionReader::getKeyword()));
            kr::Reference<IReaderErr> error = ReaderKeywordErr::pushErr(10, child.getName(), child, expected);
            throw new ExtensionReaderException(error.get(), this, nullptr);
        }
        kr::Reference<IReader> reader = ExtensionReader::createInstance(child, this, xmlDoc());
        reader->setAddin(getAddin());
        if (!reader->parse())
            return false;
    }
    return true;
}

// ---- extensions and their items ----------------------------------------------------------------

kr::Reference<IReader> ExtensionReader::createInstance(ExtensionPoint* point, const epSupport::XMLNode& node,
                                                       IReader* parent, epSupport::XMLDocument* document)
{
    kr::Reference<ExtensionReader> reader(new ExtensionReader(node, parent, document));
    reader->m_point = point;
    return kr::Reference<IReader>(reader.get());
}

// Works in two modes. With a point given at creation, the node is itself an item of that point.
// Without one, the node is an Extension element whose path attribute names the target point and
// whose children are the items.
bool ExtensionReader::parse()
{
    try {
        if (m_point)
            return parseItem(curNode(), m_point.get());
        m_forElement = true;
        DescriptionAttributes attrs(curNode());
        krString::IString path;
        if (!attrs.get(u"path", path))
            descriptionMissing<ExtensionReaderException>(15, u"path", curNode(), this, nullptr);
        ExtensionPoint* point = ReaderRegistryUtility::registerExtensionPoint(path);
        if (!point) {
            // An absent point is an error unless its path is filtered; then the whole element is
            // passed over and counts as success.
            if (ReaderRegistryUtility::isFilteredPath(path))
                return true;
            kr::Reference<IReaderErr> error =
                ReaderRegistryFailedErr::pushErr(ReaderRegistryFailedErr::eExtensionPointObject, path, curNode());
            throw new ExtensionReaderException(error.get(), this, nullptr);
        }
        // Stored before the items are read, so that the handler below can name the point in an
        // exception that lacks one.
        m_point = point;
        return parseItems(curNode(), point);
    } catch (ExtensionReaderException* e) {
        // A point set deeper down is kept, because parseItem() may have failed on a nested point
        // that tells more than the outer one.
        if (!e->getExtensionPoint())
            e->setExtensionPoint(m_point.get());
        throw;
    }
}

bool ExtensionReader::parseItems(const epSupport::XMLNode& parent, ExtensionPoint* point)
{
    for (const epSupport::XMLNode& child : parent.getChildren())
        if (!parseItem(child, point))
            return false;
    return true;
}

// Registers one item and then its children, recursively, through the same reader. The element name
// is the extension type, the name attribute identifies the extension, and the remaining attributes
// become its values.
bool ExtensionReader::parseItem(const epSupport::XMLNode& item, ExtensionPoint* point)
{
    // Presets belong to m_current, the item registered last by this reader. In an item A that
    // holds Presets and then an item B, the presets go to A; placed after B they would go to B.
    if (descriptionIs(item, PresetsReader::getKeyword())) {
        kr::Reference<PresetsReader> presets(new PresetsReader(item, this, xmlDoc()));
        presets->setExtension(m_current.get());
        presets->parse();
        return true;
    }
    const krString::IString type = item.getName();
    if (!ReaderRegistryUtility::isValidExtensionType(type, point)) {
        kr::Reference<IReaderErr> error = ReaderInvalidErr::pushErr(ReaderInvalidErr::eExtensionType, type, item);
        auto* e = new ExtensionReaderException(error.get(), this, nullptr);
        e->setExtensionPoint(point);
        throw e;
    }
    DescriptionAttributes attrs(item);
    const int nameAt = indexOf(attrs.names, krString::IString(u"name"));
    if (attrs.names.size() == 0 || nameAt < 0)
        descriptionMissing<ExtensionReaderException>(15, u"name", item, this, point);
    const krString::IString name = attrs.values[nameAt];
    kr::vector<krString::IString> names, values;
    // The name identifies the extension and is not repeated among its attributes. Both lists skip
    // the same index, which keeps them aligned.
    for (int i = 0; i < static_cast<int>(attrs.names.size()); ++i)
        if (i != nameAt) {
            names.append(attrs.names[i]);
            values.append(attrs.values[i]);
        }
    ExtensionPoint* subPoint = nullptr;
    if (!ReaderRegistryUtility::registerExtension(type, name, names, values, point, getAddin(), subPoint)) {
        kr::Reference<IReaderErr> error =
            ReaderRegistryFailedErr::pushErr(ReaderRegistryFailedErr::eExtensionObject, name, item);
        auto* e = new ExtensionReaderException(error.get(), this, nullptr);
        e->setExtensionPoint(point);
        throw e;
    }
    // Can be null when the extension was filtered, since registerExtension() reports success for
    // that case. PresetReader then leaves out the presets that follow.
    m_current = ReaderRegistryUtility::getExtension(point, name);
    // If the item's type is extendable and it has a point of its own, its children are registered
    // there; otherwise they join the point the item itself is in.
    return parseItems(item, subPoint ? subPoint : point);
}

bool PresetsReader::parse()
{
    // Elements other than Preset are skipped, and the outcome of a single preset does not stop the
    // rest.
    for (const epSupport::XMLNode& child : curNode().getChildren()) {
        if (!descriptionIs(child, PresetReader::getKeyword()))
            continue;
        kr::Reference<PresetReader> preset(new PresetReader(child, this, xmlDoc()));
        preset->setExtension(m_extension.get());
        preset->parse();
    }
    return true;
}

bool PresetReader::parse()
{
    // A preset without a name, or before any extension, has nothing to
    // attach to and is left out.
    DescriptionAttributes attrs(curNode());
    krString::IString presetName;
    if (!m_extension || !attrs.get(u"name", presetName))
        return true;
    kr::vector<krString::IString> names, values;
    // Every attribute except the name becomes a preset value.
    for (int i = 0; i < static_cast<int>(attrs.names.size()); ++i)
        if (attrs.names[i] != krString::IString(u"name")) {
            names.append(attrs.names[i]);
            values.append(attrs.values[i]);
        }
    return ReaderRegistryUtility::registerPresets(m_extension.get(), presetName, names, values);
}

// ---- schemas -----------------------------------------------------------------------------------

bool SchemaReader::parse()
{
    // A schema belongs either to an extension point or to an extension type that can hold a nested
    // one. The owner must be set before parse(); if both are set, the point is used to obtain the
    // schema. The name attribute is optional.
    try {
        DescriptionAttributes attrs(curNode());
        attrs.get(u"name", m_name);
        if (m_point)
            m_schema = ReaderRegistryUtility::registerSchema(m_point.get(), m_name);
        else if (m_type)
            m_schema = ReaderRegistryUtility::registerSchema(m_name, m_type.get());
        if (!m_schema)
            return false;
        if (!parseChildren())
            return false;
        // Done after the children, so that the nested type receives a schema whose own types are
        // already registered.
        if (m_schema && m_type)
            ReaderRegistryUtility::registerSchema(m_schema.get(), m_type.get());
        return true;
    } catch (SchemaReaderException* e) {
        e->setSchema(m_schema.get());
        e->setExtensionPoint(m_point.get());
        throw;
    }
}

bool SchemaReader::parseChildren()
{
    // Types are parsed and collected first and registered afterwards, because a type may refer to
    // an attribute set that a later sibling defines.
    std::vector<kr::Reference<IReader>> types;
    std::vector<kr::Reference<IReader>> attributes;
    for (const epSupport::XMLNode& child : curNode().getChildren()) {
        if (descriptionIs(child, ExtensionTypeReader::getKeyword())) {
            kr::Reference<ExtensionTypeReader> type(new ExtensionTypeReader(child, this, xmlDoc()));
            type->setAddin(getAddin());
            type->setSchema(m_schema.get());
            if (!type->parse())
                return false;
            types.emplace_back(type.get());
        } else if (descriptionIs(child, AttributeReader::getKeyword())) {
            kr::Reference<IReader> attribute(new AttributeReader(child, this, xmlDoc()));
            if (!attribute->parse())
                return false;
            attributes.push_back(attribute);
        }
    }
    // Registration order counts: registerExtensionType() passes over a reference whose set is not
    // yet in the schema. Sorting comes between parsing, which sets m_priority, and registering.
    IReader::sort(types);
    for (const kr::Reference<IReader>& type : types)
        static_cast<ExtensionTypeReader*>(type.get())->registerType();
    // Attributes placed directly under the schema, outside any ExtensionType, are registered
    // together as one extra type without a name. A schema that has none is complete at this point.
    if (attributes.empty())
        return true;
    return ReaderRegistryUtility::registerExtensionType(m_schema.get(), krString::IString(), attributes,
                                                        kr::vector<krString::IString>(), false) != nullptr;
}

// Only gathers what the element holds; the schema is changed later, by registerType().
bool SchemaReader::ExtensionTypeReader::parse()
{
    DescriptionAttributes attrs(curNode());
    if (!attrs.get(u"name", m_name)) {
        kr::Reference<IReaderErr> error = ReaderKeywordErr::pushErr(13, krString::IString(u"name"), curNode());
        auto* e = new SchemaReaderException(error.get(), this, nullptr);
        e->setSchema(m_schema.get());
        throw e;
    }
    // A schema attribute marks a shared type. Its child elements are not read, and registerType()
    // then records just the name.
    if (attrs.get(u"schema", m_schemaValue)) {
        m_shared = true;
        return true;
    }
    for (const epSupport::XMLNode& child : curNode().getChildren()) {
        if (descriptionIs(child, AttributeReader::getKeyword())) {
            kr::Reference<IReader> attribute(new AttributeReader(child, this, xmlDoc()));
            if (!attribute->parse())
                return false;
            m_readers.push_back(attribute);
        } else if (descriptionIs(child, AttributeSetReader::getKeyword())) {
            // Tells a type that defines a set, 1, from one that refers to a set, -1. If an element
            // does both, the child read last decides.
            m_priority = 1;
            kr::Reference<IReader> set(new AttributeSetReader(child, this, xmlDoc()));
            if (!set->parse())
                return false;
            m_readers.push_back(set);
        } else if (descriptionIs(child, SchemaReader::getKeyword())) {
            // Not parsed yet: the nested schema needs the ExtensionType object, which is first
            // created in registerType().
            m_nested = new SchemaReader(child, this, xmlDoc());
            m_nested->setAddin(getAddin());
        } else {
            krString::IString reference;
            if (_parseRefObjName(child, krString::IString(AttributeSetReader::getKeyword()), reference)) {
                m_priority = -1;
                m_references.append(reference);
            }
        }
    }
    // A type must bring at least one attribute, set or reference. A nested schema alone does not
    // count, and the false returned here ends the parse of the enclosing schema.
    return !m_readers.empty() || m_references.size() != 0;
}

bool SchemaReader::ExtensionTypeReader::registerType()
{
    if (m_shared)
        return ReaderRegistryUtility::registerSharedExtensionType(m_schema.get(), m_name);
    // The last argument asks for a type that can hold a child schema, which the nested reader will
    // need.
    ExtensionType* type =
        ReaderRegistryUtility::registerExtensionType(m_schema.get(), m_name, m_readers, m_references, m_nested.get() != nullptr);
    if (!type)
        return false;
    if (!m_nested)
        return true;
    // The type has to be handed over before the parse, since SchemaReader::parse() returns false
    // when it can obtain no schema from an owner.
    m_nested->setExtensionType(type);
    return m_nested->parse();
}

bool AttributeSetReader::parse()
{
    DescriptionAttributes attrs(curNode());
    if (!attrs.get(u"name", m_name)) {
        kr::Reference<IReaderErr> error = ReaderKeywordErr::pushErr(14, krString::IString(u"name"), curNode());
        throw new SchemaReaderException(error.get(), this, nullptr);
    }
    // Collects the attributes without touching the schema; the set itself is made in
    // _createAttrSet() when the enclosing type is registered.
    for (const epSupport::XMLNode& child : curNode().getChildren()) {
        if (!descriptionIs(child, AttributeReader::getKeyword()))
            continue;
        kr::Reference<AttributeReader> attribute(new AttributeReader(child, this, xmlDoc()));
        if (!attribute->parse())
            return false;
        m_attributes.push_back(attribute);
    }
    return true;
}

bool AttributeReader::parse()
{
    DescriptionAttributes attrs(curNode());
    if (!attrs.get(u"name", m_name)) {
        kr::Reference<IReaderErr> error = ReaderKeywordErr::pushErr(14, krString::IString(u"name"), curNode());
        throw new SchemaReaderException(error.get(), this, nullptr);
    }
    krString::IString optional;
    // Only the value "true" makes the attribute optional. A missing attribute, or a value such as
    // "1", leaves it required.
    m_optional = attrs.get(u"optional", optional) && optional == krString::IString(u"true");
    // The flag tells a default that was given as empty text from one that was not given at all.
    m_hasDefault = attrs.get(u"default", m_default);
    return true;
}

// ---- registrations -----------------------------------------------------------------------------

ExtensionPoint* ReaderRegistryUtility::registerExtensionPoint(ExtensionPointReader& reader)
{
    AddInRegistry& registry = Application::instance().getAddInRegistry();
    const krString::IString fullPath = reader.getFullPath();
    // Several descriptions may declare the same point. The existing one is returned, and its
    // add-in is filled in only where none was set, so the first owner stays.
    if (ExtensionPoint* existing = registry.getExtensionPoint(krString::CString(fullPath.asUTF8()))) {
        if (existing->getPathNode() && !existing->getPathNode()->getAddIn())
            existing->getPathNode()->setAddIn(reader.getAddIn());
        return existing;
    }
    // The path node takes just the last name; the directory is passed separately to the registry
    // below, which places the point under it.
    kr::Reference<ExtensionPathNode> node(
        new ExtensionPathNode(descriptionName(reader.getName()), reader.getAddIn(), nullptr));
    kr::Reference<ExtensionPoint> point(new ExtensionPoint(nullptr, node.get()));
    if (!registry.registerExtensionPoint(descriptionName(reader.getDirectory()), point.get(), reader.getAddIn())) {
        if (isFilteredPath(fullPath))
            std::printf("ExtensionPath '%s' is filtered\n", fullPath.asUTF8());
        return nullptr;
    }
    // The local reference ends here, so the bare pointer relies on the registry holding its own.
    return point.get();
}

ExtensionPoint* ReaderRegistryUtility::registerExtensionPoint(const krString::IString& path)
{
    // Looks the point up and creates nothing, unlike the overload that takes a reader; an
    // extension cannot bring its target point into being.
    return Application::instance().getAddInRegistry().getExtensionPoint(krString::CString(path.asUTF8()));
}

bool ReaderRegistryUtility::isValidExtensionType(const krString::IString& typeName, ExtensionPoint* point)
{
    // A point without a schema accepts no type at all.
    return point && point->getSchema() && point->getSchema()->isValidExtensionType(descriptionName(typeName));
}

bool ReaderRegistryUtility::registerExtension(const krString::IString& typeName, const krString::IString& name,
                                              kr::vector<krString::IString>& names,
                                              const kr::vector<krString::IString>& values, ExtensionPoint* point,
                                              AddIn* addIn, ExtensionPoint*& subPoint)
{
    // Adds the extension, works out its attributes and checks them against the schema. On success
    // subPoint is the extension's own point if its type is extendable, or null; it is cleared
    // first so that early returns leave no old value in it.
    subPoint = nullptr;
    if (!point)
        return false;
    Schema* schema = point->getSchema();
    const Name type = descriptionName(typeName);
    const Name extensionName = descriptionName(name);
    Schema* childSchema = nullptr;
    const bool extendable = schema && schema->getExtendableInfo(type, childSchema);
    Extension* extension = point->addExtension(extensionName, addIn, type, extendable ? childSchema : nullptr);
    // When nothing new was added, an extension of that name may already be there; it is then
    // reused and gets the attributes of this description.
    if (!extension)
        extension = point->getExtension(extensionName);
    if (!extension) {
        const krString::IString path = getFullExtensionPath(point, name);
        // A filtered path is reported and counts as success, so the rest of the description is
        // still read. Any other failure returns false, which parseItem() turns into an exception.
        if (isFilteredPath(path)) {
            std::printf("ExtensionPath '%s' is filtered\n", path.asUTF8());
            return true;
        }
        return false;
    }
    if (extendable && extension->getPathNode())
        subPoint = extension->getPathNode()->getAsExtensionPoint();
    // The schema's defaults go in first and the given attributes overwrite them: with a default of
    // 1 and a given 2, the table ends with 2.
    AttributeValues table;
    if (schema)
        schema->getDefaultAttributesFor(type, table);
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        // The rename changes the caller's list as well, since names is passed by non-const
        // reference.
        if (names[i] == krString::IString(u"tagToDupLabel"))
            names[i] = krString::IString(u"tag");
        table[descriptionName(names[i])] = krString::intern(values[i]);
    }
    // Checked after the merge, so that a default can satisfy a required attribute. Without a
    // schema the registration fails.
    if (!schema || !schema->isEnoughAttributes(type, table))
        return false;
    extension->setAttributes(table);
    return true;
}

Extension* ReaderRegistryUtility::getExtension(ExtensionPoint* point, const krString::IString& name)
{
    return point ? point->getExtension(descriptionName(name)) : nullptr;
}

bool ReaderRegistryUtility::registerPresets(Extension* extension, const krString::IString& presetName,
                                            const kr::vector<krString::IString>& names,
                                            const kr::vector<krString::IString>& values)
{
    AttributeValues table;
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
        table[descriptionName(names[i])] = krString::intern(values[i]);
    // Without an extension the values are dropped, and the result is still true.
    if (extension)
        extension->setPresets(descriptionName(presetName), table);
    return true;
}

krString::IString ReaderRegistryUtility::getFullExtensionPath(ExtensionPoint* point, const krString::IString& name)
{
    // A null point counts as an empty path, so the result then begins with the separator.
    krString::IString path(point ? point->getExtensionPath().asChar() : "", krString::UTF8Encoding);
    return combineFullExtensionPath(path, name);
}

krString::IString ReaderRegistryUtility::combineFullExtensionPath(const krString::IString& first,
                                                                  const krString::IString& second)
{
    // Puts exactly one separator between the parts, without looking for one already at the end of
    // the first.
    krString::IString path = first;
    path.append(krString::IString(static_cast<krwchar>(ExtensionPathNode::pathSeparator)));
    path.append(second);
    return path;
}

bool ReaderRegistryUtility::isFilteredPath(const krString::IString& path)
{
    return isFilteredExtensionPath(krString::CString(path.asMultibyte()));
}

bool ReaderRegistryUtility::isCompatibleVersion(const krString::IString&, AddInReader*)
{
    return true;
}

Schema* ReaderRegistryUtility::registerSchema(ExtensionPoint* point, const krString::IString& name)
{
    if (!point)
        return nullptr;
    // The first schema of a point stays: a later description gets the same object, its own schema
    // name is ignored, and its types are added to the existing ones.
    if (point->getSchema())
        return point->getSchema();
    kr::Reference<Schema> schema(new Schema(descriptionName(name)));
    point->setSchema(schema.get());
    return schema.get();
}

Schema* ReaderRegistryUtility::registerSchema(const krString::IString& name, ExtensionType* type)
{
    // Only a nested type can hold a child schema. For any other type the null returned makes
    // SchemaReader::parse() give up.
    auto* nested = dynamic_cast<NestedExtensionType*>(type);
    if (!nested)
        return nullptr;
    kr::Reference<Schema> schema(new Schema(descriptionName(name)));
    nested->setChildSchema(schema.get());
    return schema.get();
}

bool ReaderRegistryUtility::registerSchema(Schema* schema, ExtensionType* type)
{
    if (auto* nested = dynamic_cast<NestedExtensionType*>(type))
        nested->registerSchema(schema);
    return true;
}

AttributeSet* ReaderRegistryUtility::_createAttrSet(Schema* schema, const AttributeSetReader& reader)
{
    // A set without attributes is not registered, so a reference to it will find nothing.
    if (!schema || reader.getAttributeReaders().empty())
        return nullptr;
    AttributeTable table;
    // Of two attributes with the same name the first is kept, because emplace does not replace an
    // entry.
    for (const kr::Reference<AttributeReader>& a : reader.getAttributeReaders())
        table.emplace(descriptionName(a->getName()), Attribute::createInstance(a->isOptional(), a->getDefaultValue()));
    return schema->registerAttributeSet(descriptionName(reader.getName()), table);
}

ExtensionType* ReaderRegistryUtility::registerExtensionType(Schema* schema, const krString::IString& name,
                                                            const std::vector<kr::Reference<IReader>>& readers,
                                                            const kr::vector<krString::IString>& references,
                                                            bool nested)
{
    if (!schema)
        return nullptr;
    // Collects the attributes from all sources into one table in which the first entry of a name
    // wins. References come last, so if the type declares "size" itself and a referenced set does
    // too, the type's own definition stays.
    AttributeTable table;
    for (const kr::Reference<IReader>& r : readers) {
        if (auto* attribute = dynamic_cast<AttributeReader*>(r.get())) {
            table.emplace(descriptionName(attribute->getName()),
                          Attribute::createInstance(attribute->isOptional(), attribute->getDefaultValue()));
        } else if (auto* set = dynamic_cast<AttributeSetReader*>(r.get())) {
            // Besides lending its attributes to this type, the set is registered in the schema,
            // where types registered later can refer to it.
            if (AttributeSet* made = _createAttrSet(schema, *set))
                for (const auto& a : made->getAttrs())
                    table.emplace(a.first, a.second);
        }
    }
    // A reference to an unknown set adds nothing and raises no error.
    for (const krString::IString& reference : references)
        if (AttributeSet* set = schema->findAttributeSet(descriptionName(reference)))
            for (const auto& a : set->getAttrs())
                table.emplace(a.first, a.second);
    return schema->setAllowedExtensionType(descriptionName(name), table, nested);
}

bool ReaderRegistryUtility::registerSharedExtensionType(Schema* schema, const krString::IString& name)
{
    if (schema)
        schema->setSharedSchemaExtensionType(descriptionName(name));
    return true;
}

bool ReaderRegistryUtility::registerLocation(const krString::IString& name, const krString::IString& folder)
{
    // Registering the same name again replaces the folder. The new folder is scanned at once,
    // after it has been stored, so the location can already be resolved during the scan.
    descriptionFolders()[name] = folder;
    AddInFileLocation::getInstance().scanDirectory(folder, false);
    return true;
}

krString::IString ReaderRegistryUtility::registerFilePath(const krString::IString& folderRef,
                                                          const krString::IString& path)
{
    if (folderRef.isEmpty())
        return path;
    // A folder never registered leaves the path as it is.
    auto it = descriptionFolders().find(folderRef);
    if (it == descriptionFolders().end())
        return path;
    // With "icons" registered as "/opt/a", the path "x.png" is joined to that folder; without a
    // folder reference it is returned unchanged.
    return krOS::Filename::join(it->second, path);
}

}  // namespace epKernel
