// The extension tree: named nodes addressed by '/'-separated paths, some of
// them extension points (with a schema of accepted extension types) and
// extensions (typed objects of modules, or generic ones that carry only a
// type name and attribute values). Each node remembers the add-in it was
// registered for, so the add-in can take it out again at shut-down.
//
// Children and tables are ordered by name text, so walks and dumps come out
// the same in every run.
#pragma once

#include <map>
#include <vector>

#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace krOS {
class AppOutputStream;
}

namespace epKernel {

class AddIn;
class Extension;
class ExtensionPoint;
class ExtensionPathNode;
class Schema;
class Attribute;
class AttributeSet;
class ExtensionType;

using Name = krString::ConstantCString;
using ExtensionNodeMap = std::map<Name, kr::Reference<ExtensionPathNode>>;
using AttributeValues = std::map<Name, krString::ConstantIString>;
using AttributeTable = std::map<Name, kr::Reference<Attribute>>;

class DOCFRAME_API Selector {
public:
    virtual ~Selector();
    virtual bool select(ExtensionPathNode* node) = 0;
};

class DOCFRAME_API ExtensionPathNode : public epSupport::ReferenceCount {
public:
    static constexpr char pathSeparator = '/';
    static constexpr char namespacePrefixSeparator = ':';

    ExtensionPathNode(const Name& name, AddIn* addIn, Extension* extension);
    ExtensionPathNode(const Name& name, AddIn* addIn, ExtensionPoint* point, Extension* extension);

    const Name& getName() const { return m_name; }
    void setName(const Name& name) { m_name = name; }
    AddIn* getAddIn() const { return m_addIn; }
    void setAddIn(AddIn* addIn) { m_addIn = addIn; }
    ExtensionPathNode* getParent() const { return m_parent; }
    ExtensionPathNode* getRoot();
    kr::Reference<ExtensionPathNode> getChild(const Name& name) const;
    const ExtensionNodeMap& children() const { return m_children; }
    // Empties `out`, then copies the children the selector accepts.
    void getChildren(ExtensionNodeMap& out, Selector* selector) const;
    void getExtensionPath(Name& out) const;
    Name getExtensionPath() const;
    // "/a/b/c" gives "/a/b", "a/b" gives "/a"; false when nothing is left.
    static bool upperPath(const krString::CString& path, krString::CString& out);

    bool isExtension() const { return m_extension.get() != nullptr; }
    Extension* getAsExtension() const { return m_extension.get(); }
    void setAsExtension(Extension* extension);
    virtual bool isExtensionPoint() const { return m_point.get() != nullptr; }
    ExtensionPoint* getAsExtensionPoint() const { return m_point.get(); }
    void setAsExtensionPoint(ExtensionPoint* point);

    // False for an extension under a node that is no extension point, a
    // name already taken, or a filtered path.
    bool addChild(ExtensionPathNode* child);
    void removeChild(ExtensionPathNode* child);
    kr::Reference<ExtensionPathNode> extensionPathNodeAt(const krString::CString& path);
    // Like extensionPathNodeAt, making missing nodes; null when one is
    // refused.
    kr::Reference<ExtensionPathNode> constructPath(const krString::CString& path);
    void dumpTree(krOS::AppOutputStream& stream) const;

protected:
    ~ExtensionPathNode() override;

private:
    kr::Reference<ExtensionPathNode> walkPath(const krString::CString& path, bool construct);
    bool isGenericExtension() const;

    Name m_name;
    ExtensionPathNode* m_parent = nullptr;
    ExtensionNodeMap m_children;
    AddIn* m_addIn = nullptr;
    kr::Reference<Extension> m_extension;
    kr::Reference<ExtensionPoint> m_point;
};

class DOCFRAME_API Extension : public epSupport::ReferenceCount {
public:
    explicit Extension(ExtensionPathNode* node);

    const Name& getName() const;
    AddIn* getAddIn() const;
    ExtensionPathNode* getPathNode() const { return m_node; }
    void setPathNode(ExtensionPathNode* node);
    bool isRegistered() const { return m_registered; }
    // The point of the node's parent; null when detached.
    ExtensionPoint* getExtensionPoint() const;

    virtual bool isGeneric() const { return false; }
    virtual Name getTypeName() const = 0;
    virtual void setAttributes(const AttributeValues& values) = 0;
    virtual bool getAttribute(const Name& name, krString::ConstantIString& value) const = 0;
    // A named set of values of the extension; ignored here.
    virtual void setPresets(const Name& presetName, const AttributeValues& values);
    virtual void dump(krOS::AppOutputStream& stream) const;
    virtual void onRegistration() { m_registered = true; }
    virtual void onUnregistration() { m_registered = false; }

protected:
    ~Extension() override;

private:
    ExtensionPathNode* m_node = nullptr;
    bool m_registered = false;
};

class DOCFRAME_API GenericExtension : public Extension {
public:
    GenericExtension(const Name& typeName, ExtensionPathNode* node);

    bool isGeneric() const override { return true; }
    Name getTypeName() const override { return m_typeName; }
    void setAttributes(const AttributeValues& values) override;
    bool getAttribute(const Name& name, krString::ConstantIString& value) const override;
    void setPresets(const Name& presetName, const AttributeValues& values) override;
    void dump(krOS::AppOutputStream& stream) const override;
    const AttributeValues& attributes() const { return m_values; }

private:
    Name m_typeName;
    AttributeValues m_values;
};

class DOCFRAME_API ExtensionPoint : public epSupport::ReferenceCount {
public:
    ExtensionPoint(Schema* schema, ExtensionPathNode* node);

    const Name& getName() const;
    ExtensionPathNode* getPathNode() const { return m_node; }
    void setPathNode(ExtensionPathNode* node);
    Schema* getSchema() const { return m_schema.get(); }
    bool isRegistered() const { return m_registered; }
    Name getExtensionPath() const;

    virtual bool isGeneric() const { return true; }
    virtual AddIn* getAddIn() const;
    // Appends (the vector is not emptied).
    virtual void getExtensions(std::vector<kr::Reference<Extension>>& out, Selector* selector) const;
    virtual Extension* getExtension(const Name& name) const;
    // A generic extension on a new node under this point (itself a point
    // when a schema is given); null when the type is refused or the name
    // taken.
    virtual Extension* addExtension(const Name& name, AddIn* addIn, const Name& typeName, Schema* schema);
    virtual bool addExtension(Extension* extension);
    virtual void replaceExtension(GenericExtension* extension);
    virtual void removeExtension(Extension* extension);
    virtual bool isValidExtensionType(const Name& typeName) const;
    virtual void setSchema(Schema* schema);
    virtual void onRegistration() { m_registered = true; }

protected:
    ~ExtensionPoint() override;

private:
    ExtensionPathNode* m_node = nullptr;
    kr::Reference<Schema> m_schema;
    bool m_registered = false;
};

// A required attribute; the two subclasses are optional or defaulted.
class DOCFRAME_API Attribute : public epSupport::ReferenceCount {
public:
    Attribute() = default;
    static kr::Reference<Attribute> createInstance(bool optional, const krString::IString* defaultValue);
    virtual bool isOptional() const { return false; }
    virtual bool isDefault() const { return false; }
};

class DOCFRAME_API OptionalAttribute : public Attribute {
public:
    bool isOptional() const override { return true; }
};

class DOCFRAME_API DefaultAttribute : public Attribute {
public:
    explicit DefaultAttribute(const krString::ConstantIString& value) : m_value(value) {}
    bool isDefault() const override { return true; }
    const krString::ConstantIString& getDefaultValue() const { return m_value; }

private:
    krString::ConstantIString m_value;
};

class DOCFRAME_API AttributeSet : public epSupport::ReferenceCount {
public:
    AttributeSet(const Name& name, const AttributeTable& attrs) : m_name(name), m_attrs(attrs) {}
    const Name& getName() const { return m_name; }
    const AttributeTable& getAttrs() const { return m_attrs; }

private:
    Name m_name;
    AttributeTable m_attrs;
};

class DOCFRAME_API Schema : public epSupport::ReferenceCount {
public:
    explicit Schema(const Name& name);

    const Name& getName() const { return m_name; }
    bool isValidExtensionType(const Name& typeName) const;
    const AttributeTable* getAttributesFor(const Name& typeName) const;
    bool getExtendableInfo(const Name& typeName, Schema*& out) const;
    // A name already held keeps its first entry, which is returned.
    ExtensionType* setAllowedExtensionType(const Name& typeName, const AttributeTable& attrs, bool nested);
    void setSharedSchemaExtensionType(const Name& typeName);
    AttributeSet* registerAttributeSet(const Name& name, const AttributeTable& attrs);
    AttributeSet* findAttributeSet(const Name& name) const;
    ExtensionType* findType(const Name& typeName) const;
    const std::map<Name, kr::Reference<ExtensionType>>& allowedTypes() const { return m_types; }
    int getDefaultAttributesFor(const Name& typeName, AttributeValues& out) const;
    bool isEnoughAttributes(const Name& typeName, const AttributeValues& given) const;
    void dump(krOS::AppOutputStream& stream) const;

private:
    friend class NestedExtensionType;
    void _appendAllowedTypes(const Schema& other);
    ExtensionType* addType(ExtensionType* type);

    std::map<Name, kr::Reference<ExtensionType>> m_types;
    Name m_name;
    std::map<Name, kr::Reference<AttributeSet>> m_sets;
};

class DOCFRAME_API ExtensionType : public epSupport::ReferenceCount {
public:
    ExtensionType(const Name& name, const AttributeTable& attrs, Schema* owner);

    const Name& getName() const { return m_name; }
    Schema* getSchema() const { return m_owner; }
    virtual const AttributeTable& getAttrs() const { return m_attrs; }
    virtual bool isExtendable() const { return false; }
    virtual Schema* getExtendableSchema() const { return nullptr; }
    bool isEnoughAttributes(const AttributeValues& given) const;

private:
    Name m_name;
    AttributeTable m_attrs;
    Schema* m_owner;
};

// A type whose attributes are those of its schema's unnamed type and whose
// extensions take the schema's types in turn.
class DOCFRAME_API SharedExtensionType : public ExtensionType {
public:
    SharedExtensionType(const Name& name, Schema* owner);
    const AttributeTable& getAttrs() const override;
    bool isExtendable() const override { return true; }
    Schema* getExtendableSchema() const override { return getSchema(); }
};

class DOCFRAME_API NestedExtensionType : public ExtensionType {
public:
    NestedExtensionType(const Name& name, const AttributeTable& attrs, Schema* owner);
    bool isExtendable() const override { return true; }
    Schema* getExtendableSchema() const override { return m_child.get(); }
    // Also makes the child schema's types acceptable at the owner's points.
    virtual void registerSchema(Schema* schema);
    virtual void setChildSchema(Schema* schema);

private:
    kr::Reference<Schema> m_child;
};

}  // namespace epKernel
