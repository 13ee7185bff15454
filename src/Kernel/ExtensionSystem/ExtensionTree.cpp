/*
 * Keeps the tree of named nodes in which add-ins place extension points and extensions, and the
 * schemas that decide which extension types a point takes. A node holds its children by counted
 * reference and may carry an extension, a point or both. New nodes enter through addChild, whether
 * they come from addExtension or from constructPath; it checks them, links them and only then
 * notifies the add-in and the extension. removeChild unlinks before it notifies. Schemas map type
 * names to types, whose attribute tables supply defaults and tell which attributes are required.
 */
#include "Kernel/ExtensionSystem/ExtensionTree.h"

#include "Base/OS/AppOutput.h"
#include "Base/OS/DebugChannel.h"
#include "Kernel/DataModel/KernelDebug.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Startup.h"

namespace epKernel {

namespace {

// The '/'-separated parts of a path, empty parts dropped.
std::vector<krString::CString> extensionTreeSplitPath(const krString::CString& path)
{
    std::vector<krString::CString> parts;
    const char* p = path.asChar();
    const char* start = p;
    for (;; ++p) {
        // The terminator is treated like a slash so that the last part is stored too. "/a//b/"
        // gives a and b, as an empty stretch between slashes fails the length test.
        if (*p == '/' || *p == '\0') {
            if (p > start)
                parts.emplace_back(start, static_cast<int>(p - start));
            if (*p == '\0')
                break;
            start = p + 1;
        }
    }
    return parts;
}

}  // namespace

Selector::~Selector() = default;

// ---- nodes ----------------------------------------------------------------------------------

ExtensionPathNode::ExtensionPathNode(const Name& name, AddIn* addIn, Extension* extension)
    : m_name(name), m_addIn(addIn)
{
    if (extension)
        setAsExtension(extension);
}

ExtensionPathNode::ExtensionPathNode(const Name& name, AddIn* addIn, ExtensionPoint* point, Extension* extension)
    : ExtensionPathNode(name, addIn, extension)
{
    if (point)
        setAsExtensionPoint(point);
}

ExtensionPathNode::~ExtensionPathNode()
{
    // Others may still hold references to the children, so their parent pointers are cleared
    // before the map lets go of them.
    for (auto& child : m_children)
        child.second->m_parent = nullptr;
    m_children.clear();
    // The extension and the point can outlive the node as well. Without a node they report an
    // empty name and no add-in instead of reading freed memory.
    if (m_extension)
        m_extension->setPathNode(nullptr);
    if (m_point)
        m_point->setPathNode(nullptr);
    m_extension = nullptr;
    m_point = nullptr;
}

// For a node not yet linked into the tree, this is the top of its own detached branch.
ExtensionPathNode* ExtensionPathNode::getRoot()
{
    ExtensionPathNode* node = this;
    while (node->m_parent)
        node = node->m_parent;
    return node;
}

kr::Reference<ExtensionPathNode> ExtensionPathNode::getChild(const Name& name) const
{
    auto it = m_children.find(name);
    return it == m_children.end() ? nullptr : it->second;
}

void ExtensionPathNode::getChildren(ExtensionNodeMap& out, Selector* selector) const
{
    // Replaces what the caller's map held; without a selector all children are taken.
    out.clear();
    for (const auto& child : m_children)
        if (!selector || selector->select(child.second.get()))
            out.emplace(child.first, child.second);
}

void ExtensionPathNode::getExtensionPath(Name& out) const
{
    out = getExtensionPath();
}

Name ExtensionPathNode::getExtensionPath() const
{
    // The top node contributes its bare name and the others add a slash and theirs, so b under a
    // under R gives R/a/b. A detached node yields just its own name.
    if (!m_parent)
        return krString::intern(m_name.str());
    krString::CString path = m_parent->getExtensionPath().str();
    path.append('/');
    path.append(m_name.str());
    return krString::intern(path);
}

// Drops the last part: "/a/b/c" gives "/a/b". The result starts with a slash even if the input
// does not, so "a/b" gives "/a". For "/a" the output is emptied and the call returns false; for an
// empty path the output is left untouched.
bool ExtensionPathNode::upperPath(const krString::CString& path, krString::CString& out)
{
    if (path.length() == 0)
        return false;
    std::vector<krString::CString> parts = extensionTreeSplitPath(path);
    krString::CString result;
    // Written as i + 1 < size because size - 1 would wrap round for a path with no parts, such as
    // "//".
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        result.append('/');
        result.append(parts[i]);
    }
    out = result;
    return out.length() != 0;
}

bool ExtensionPathNode::isGenericExtension() const
{
    return m_extension && m_extension->isGeneric();
}

// Sets the node's side of the link only. Extension::setPathNode sets both sides, which is why the
// Extension constructor goes through it.
void ExtensionPathNode::setAsExtension(Extension* extension)
{
    m_extension = extension;
}

void ExtensionPathNode::setAsExtensionPoint(ExtensionPoint* point)
{
    m_point = point;
}

bool ExtensionPathNode::addChild(ExtensionPathNode* child)
{
    if (!child)
        return false;
    // Extensions may hang only below an extension point; plain nodes and points may hang below any
    // node.
    if (child->isExtension() && !isExtensionPoint())
        return false;
    // Names are unique among siblings: the first child stays and the later one is refused.
    if (m_children.count(child->getName()))
        return false;
    // Put together by hand, because the child has no parent yet and its own getExtensionPath would
    // return only its name.
    krString::CString path = getExtensionPath().str();
    path.append('/');
    path.append(child->getName().str());
    if (isFilteredExtensionPath(path)) {
        debugExtension().print("Extending Extension path node: '%s' is filtered\n", path.asChar());
        return false;
    }
    debugExtension().print("Extending Extension path node: '%s' with '%s%s'\n", m_name.asChar(),
                           child->isGenericExtension() ? "(generic)" : "", child->getName().asChar());
    kr::Reference<ExtensionPathNode> hold(child);
    m_children.emplace(child->getName(), hold);
    // The parent is set before the add-in and the extension are called, so both can already ask
    // the node for its full path and its extension point.
    child->m_parent = this;
    if (child->m_addIn)
        child->m_addIn->addExtensionPathNode(child);
    if (child->m_extension)
        child->m_extension->onRegistration();
    return true;
}

void ExtensionPathNode::removeChild(ExtensionPathNode* child)
{
    // A child of another node is ignored, so the erase below cannot hit a sibling of the same
    // name.
    if (!child || child->m_parent != this)
        return;
    debugExtension().print("Removing Extension node: '%s%s' from '%s'\n",
                           child->getName().asChar(), child->isGenericExtension() ? "(generic)" : "", m_name.asChar());
    // Held until the extension has heard of its removal.
    kr::Reference<ExtensionPathNode> hold(child);
    // Unlinked before the notice goes out: inside onUnregistration, getExtensionPoint returns
    // null.
    child->m_parent = nullptr;
    m_children.erase(child->getName());
    if (child->m_extension)
        child->m_extension->onUnregistration();
}

kr::Reference<ExtensionPathNode> ExtensionPathNode::walkPath(const krString::CString& path, bool construct)
{
    // A leading slash restarts the walk at the root. The m_parent test ends the recursion there,
    // where splitting simply drops the slash. From node x, "a/b" means a and b below x, while
    // "/a/b" means a and b below the root. An empty path gives the node itself.
    if (path.length() > 0 && path[0] == '/' && m_parent)
        return getRoot()->walkPath(path, construct);
    kr::Reference<ExtensionPathNode> node(this);
    for (const krString::CString& part : extensionTreeSplitPath(path)) {
        Name name = krString::intern(part);
        kr::Reference<ExtensionPathNode> next = node->getChild(name);
        if (!next) {
            if (!construct)
                return nullptr;
            // Filler nodes have no add-in, point or extension, so an extension cannot be added
            // below them until they become a point.
            next = new ExtensionPathNode(name, nullptr, nullptr);
            // Nodes made before a refusal stay in the tree: if b of "a/b/c" is filtered, a remains
            // and the result is null.
            if (!node->addChild(next.get()))
                return nullptr;
        }
        node = next;
    }
    return node;
}

kr::Reference<ExtensionPathNode> ExtensionPathNode::extensionPathNodeAt(const krString::CString& path)
{
    return walkPath(path, false);
}

kr::Reference<ExtensionPathNode> ExtensionPathNode::constructPath(const krString::CString& path)
{
    return walkPath(path, true);
}

void ExtensionPathNode::dumpTree(krOS::AppOutputStream& stream) const
{
    // A node that is both a point and an extension is shown as EP.
    stream("%s: \"%s\"\n", isExtensionPoint() ? "EP" : (isExtension() ? "EXT" : "NODE"), m_name.asChar());
    if (m_extension)
        m_extension->dump(stream);
    krOS::AppOutputStatusTab tab(0);
    for (const auto& child : m_children)
        child.second->dumpTree(stream);
}

// ---- extensions --------------------------------------------------------------------------------

Extension::Extension(ExtensionPathNode* node)
{
    setPathNode(node);
}

Extension::~Extension() = default;

const Name& Extension::getName() const
{
    // The return type is a reference, so a detached extension needs a lasting empty name to refer
    // to.
    static const Name none;
    return m_node ? m_node->getName() : none;
}

AddIn* Extension::getAddIn() const
{
    return m_node ? m_node->getAddIn() : nullptr;
}

void Extension::setPathNode(ExtensionPathNode* node)
{
    // With null only this side of the link is dropped; the node's pointer to the extension is left
    // to the caller, as the node's destructor does.
    m_node = node;
    if (node)
        node->setAsExtension(this);
}

ExtensionPoint* Extension::getExtensionPoint() const
{
    if (!m_node || !m_node->getParent())
        return nullptr;
    return m_node->getParent()->getAsExtensionPoint();
}

void Extension::setPresets(const Name&, const AttributeValues&) {}

void Extension::dump(krOS::AppOutputStream& stream) const
{
    krOS::AppOutputStatusTab tab(0);
    AddIn* addIn = getAddIn();
    krString::IString name = addIn ? addIn->getName() : krString::IString("<none>", krString::UTF8Encoding);
    stream("generic=%s, addin=%s\n", isGeneric() ? "True" : "False", name.asUTF8());
}

GenericExtension::GenericExtension(const Name& typeName, ExtensionPathNode* node)
    : Extension(node), m_typeName(typeName)
{
}

void GenericExtension::setAttributes(const AttributeValues& values)
{
    // Merges into what is there: names given again are overwritten, names not mentioned keep their
    // value.
    for (const auto& v : values)
        m_values[v.first] = v.second;
}

bool GenericExtension::getAttribute(const Name& name, krString::ConstantIString& value) const
{
    auto it = m_values.find(name);
    // On a miss the caller's value is left as it was.
    if (it == m_values.end())
        return false;
    value = it->second;
    return true;
}

void GenericExtension::setPresets(const Name&, const AttributeValues&) {}

void GenericExtension::dump(krOS::AppOutputStream& stream) const
{
    Extension::dump(stream);
    krOS::AppOutputStatusTab tab(0);
    stream("%d attributes\n", static_cast<int>(m_values.size()));
    for (const auto& v : m_values)
        stream("attribute:  %s=\"%s\"\n", v.first.asChar(), v.second.str().asUTF8());
}

// ---- extension points --------------------------------------------------------------------------

ExtensionPoint::ExtensionPoint(Schema* schema, ExtensionPathNode* node) : m_schema(schema)
{
    setPathNode(node);
}

ExtensionPoint::~ExtensionPoint() = default;

const Name& ExtensionPoint::getName() const
{
    static const Name none;
    return m_node ? m_node->getName() : none;
}

void ExtensionPoint::setPathNode(ExtensionPathNode* node)
{
    m_node = node;
    if (node)
        node->setAsExtensionPoint(this);
}

Name ExtensionPoint::getExtensionPath() const
{
    return m_node ? m_node->getExtensionPath() : Name();
}

AddIn* ExtensionPoint::getAddIn() const
{
    return m_node ? m_node->getAddIn() : nullptr;
}

void ExtensionPoint::getExtensions(std::vector<kr::Reference<Extension>>& out, Selector* selector) const
{
    if (!m_node)
        return;
    // Appends without clearing the vector, unlike getChildren, so the results of several points
    // can be gathered in one list. Children that carry no extension are skipped.
    for (const auto& child : m_node->children())
        if (child.second->isExtension() && (!selector || selector->select(child.second.get())))
            out.emplace_back(child.second->getAsExtension());
}

Extension* ExtensionPoint::getExtension(const Name& name) const
{
    if (!m_node)
        return nullptr;
    kr::Reference<ExtensionPathNode> child = m_node->getChild(name);
    // Null stands both for a missing child and for a child that carries no extension.
    return child ? child->getAsExtension() : nullptr;
}

Extension* ExtensionPoint::addExtension(const Name& name, AddIn* addIn, const Name& typeName, Schema* schema)
{
    // Tested first, so a refused type leaves nothing behind.
    if (!isValidExtensionType(typeName) || !m_node)
        return nullptr;
    kr::Reference<ExtensionPathNode> node(new ExtensionPathNode(name, addIn, nullptr));
    // The pointer need not be kept: the constructor attaches the new point to the node. With a
    // schema the item is an extension and a point at once, and its own items are checked against
    // that schema.
    if (schema)
        new ExtensionPoint(schema, node.get());
    // Must be attached before addChild, which looks at the node's extension to check the parent
    // and to call onRegistration.
    Extension* extension = new GenericExtension(typeName, node.get());
    if (!m_node->addChild(node.get()))
        return nullptr;
    return extension;
}

bool ExtensionPoint::addExtension(Extension* extension)
{
    // The extension must already sit on a node, and it is registered under that node's name.
    if (!extension || !m_node || !extension->getPathNode() || !isValidExtensionType(extension->getTypeName()))
        return false;
    return m_node->addChild(extension->getPathNode());
}

void ExtensionPoint::replaceExtension(GenericExtension*) {}

void ExtensionPoint::removeExtension(Extension* extension)
{
    // An extension registered under another point is left alone, since removeChild compares
    // parents.
    if (extension && m_node)
        m_node->removeChild(extension->getPathNode());
}

bool ExtensionPoint::isValidExtensionType(const Name& typeName) const
{
    // A point without a schema accepts every type name.
    return !m_schema || m_schema->isValidExtensionType(typeName);
}

void ExtensionPoint::setSchema(Schema* schema)
{
    // Extensions already registered are not checked against the new schema; it counts for later
    // additions.
    m_schema = schema;
}

// ---- attributes, schemas and types -------------------------------------------------------------

kr::Reference<Attribute> Attribute::createInstance(bool optional, const krString::IString* defaultValue)
{
    // A default wins over the optional flag: with both given, the result is a DefaultAttribute.
    // The pointer is tested and not the text, so an empty default still counts as one.
    if (defaultValue)
        return kr::Reference<Attribute>(new DefaultAttribute(krString::intern(*defaultValue)));
    if (optional)
        return kr::Reference<Attribute>(new OptionalAttribute());
    return kr::Reference<Attribute>(new Attribute());
}

Schema::Schema(const Name& name) : m_name(name) {}

ExtensionType* Schema::findType(const Name& typeName) const
{
    auto it = m_types.find(typeName);
    return it == m_types.end() ? nullptr : it->second.get();
}

bool Schema::isValidExtensionType(const Name& typeName) const
{
    return findType(typeName) != nullptr;
}

const AttributeTable* Schema::getAttributesFor(const Name& typeName) const
{
    ExtensionType* type = findType(typeName);
    return type ? &type->getAttrs() : nullptr;
}

bool Schema::getExtendableInfo(const Name& typeName, Schema*& out) const
{
    ExtensionType* type = findType(typeName);
    if (!type)
        return false;
    // Written for any known type, even one that is not extendable and makes the call return false;
    // for an unknown type the output is untouched.
    out = type->getExtendableSchema();
    return type->isExtendable();
}

ExtensionType* Schema::addType(ExtensionType* type)
{
    // Takes hold of the new type first. If the name is taken, emplace keeps the old entry and the
    // new object is freed on return, so callers must go on with the returned pointer and not with
    // the one they passed.
    kr::Reference<ExtensionType> hold(type);
    auto result = m_types.emplace(type->getName(), hold);
    return result.first->second.get();
}

ExtensionType* Schema::setAllowedExtensionType(const Name& typeName, const AttributeTable& attrs, bool nested)
{
    if (nested)
        return addType(new NestedExtensionType(typeName, attrs, this));
    return addType(new ExtensionType(typeName, attrs, this));
}

void Schema::setSharedSchemaExtensionType(const Name& typeName)
{
    addType(new SharedExtensionType(typeName, this));
}

AttributeSet* Schema::registerAttributeSet(const Name& name, const AttributeTable& attrs)
{
    kr::Reference<AttributeSet> set(new AttributeSet(name, attrs));
    auto result = m_sets.emplace(name, set);
    // As in addType, the first set under a name stays and is the one returned.
    return result.first->second.get();
}

AttributeSet* Schema::findAttributeSet(const Name& name) const
{
    auto it = m_sets.find(name);
    return it == m_sets.end() ? nullptr : it->second.get();
}

int Schema::getDefaultAttributesFor(const Name& typeName, AttributeValues& out) const
{
    ExtensionType* type = findType(typeName);
    if (!type)
        return 0;
    int count = 0;
    for (const auto& a : type->getAttrs()) {
        // Passing the isDefault test is also what makes the static_cast below valid.
        if (a.second->isOptional() || !a.second->isDefault())
            continue;
        // emplace does not overwrite, so values already given win, yet they are counted too. With
        // defaults a=1 and b=2 and a=5 already in the output, the result is a=5 and b=2 with a
        // count of 2.
        out.emplace(a.first, static_cast<DefaultAttribute*>(a.second.get())->getDefaultValue());
        ++count;
    }
    return count;
}

bool Schema::isEnoughAttributes(const Name& typeName, const AttributeValues& given) const
{
    ExtensionType* type = findType(typeName);
    return type && type->isEnoughAttributes(given);
}

void Schema::_appendAllowedTypes(const Schema& other)
{
    for (const auto& t : other.m_types)
        m_types.emplace(t.first, t.second);
}

void Schema::dump(krOS::AppOutputStream& stream) const
{
    stream("  Schema: \"%s\"\n", m_name.asChar());
    for (const auto& t : m_types) {
        stream("    ExtensionTypeName: \"%s\" -- Extendable: %d -- \n", t.first.asChar(),
               t.second->isExtendable() ? 1 : 0);
        for (const auto& a : t.second->getAttrs()) {
            const char* def = "NULL";
            if (a.second->isDefault())
                def = static_cast<DefaultAttribute*>(a.second.get())->getDefaultValue().str().asUTF8();
            stream("   Attribute: name = \"%s\", default: \"%s\" , optional = %d  \n", a.first.asChar(), def,
                   a.second->isOptional() ? 1 : 0);
        }
    }
}

ExtensionType::ExtensionType(const Name& name, const AttributeTable& attrs, Schema* owner)
    : m_name(name), m_attrs(attrs), m_owner(owner)
{
}

bool ExtensionType::isEnoughAttributes(const AttributeValues& given) const
{
    static const Name nameAttribute = krString::intern("name");
    for (const auto& a : getAttrs()) {
        if (a.second->isDefault() || a.second->isOptional())
            continue;
        // A missing "name" is let through even when the table requires it. If name and id are both
        // required, giving id alone is enough, while giving name alone is not.
        if (!given.count(a.first) && a.first != nameAttribute)
            return false;
    }
    return true;
}

// The base gets an empty table, since getAttrs looks the real one up in the owner schema.
SharedExtensionType::SharedExtensionType(const Name& name, Schema* owner) : ExtensionType(name, AttributeTable(), owner)
{
}

const AttributeTable& SharedExtensionType::getAttrs() const
{
    static const AttributeTable none;
    // Looked up on each call and not stored, so the entry may be added to the schema after this
    // type. Without an owner or such an entry the shared empty table is returned.
    const AttributeTable* attrs = getSchema() ? getSchema()->getAttributesFor(krString::intern("")) : nullptr;
    return attrs ? *attrs : none;
}

NestedExtensionType::NestedExtensionType(const Name& name, const AttributeTable& attrs, Schema* owner)
    : ExtensionType(name, attrs, owner)
{
}

void NestedExtensionType::setChildSchema(Schema* schema)
{
    m_child = schema;
}

void NestedExtensionType::registerSchema(Schema* schema)
{
    // Storing the child schema alone does not touch the owner, so the merge below is what makes
    // the nested types valid there too. It copies the entries of this moment: types added to the
    // child later do not reach the owner, so fill the child first. With null the child is cleared
    // and nothing is merged.
    setChildSchema(schema);
    if (m_child && getSchema())
        getSchema()->_appendAllowedTypes(*m_child);
}

}  // namespace epKernel
