// The UI resource tree: nodes addressed by '|'-separated paths, each holding
// named resources (colours, cursors, images, line styles, values); a lookup
// that misses on a node climbs to its ancestors. The resource manager builds
// the tree from ".res" files and binds images and cursors to picture files.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Utility/Color.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/UnorderedSet.h"
#include "Base/Utility/Vector.h"
#include "Render/LineStyle.h"
#include "propwell_export.h"

namespace krOS {
class DebugChannel;
}

namespace epSupport {

class ResourceNode;
class ResourceFileDefn;

// The channel of resource diagnostics; off until enabled.
PROPWELL_API krOS::DebugChannel& debugRES();

class PROPWELL_API ResourceType : public kr::ReferenceCount {
public:
    const krString::CString& getName() const { return m_name; }
    ResourceNode* getOwner() const { return m_owner; }
    virtual void bind() {}
    virtual void debug(const char* prefix) const = 0;

protected:
    ResourceType() : m_owner(nullptr) {}
    ~ResourceType() override;
    void setOwner(ResourceNode* owner) { m_owner = owner; }
    void setName(const krString::CString& name) { m_name = name; }
    const char* ownerPath() const;

private:
    friend class ResourceNode;
    ResourceNode* m_owner;
    krString::CString m_name;
};

class PROPWELL_API ResourceColor : public ResourceType {
public:
    ResourceColor(float r, float g, float b, float a) : m_r(r), m_g(g), m_b(b), m_a(a) {}
    void getRGBA(float& r, float& g, float& b, float& a) const;
    // Each component times 255, truncated, low 8 bits kept.
    krUtil::Color8 getRGBA() const;
    void debug(const char* prefix) const override;

private:
    float m_r, m_g, m_b, m_a;
};

class PROPWELL_API ResourceCursor : public ResourceType {
public:
    explicit ResourceCursor(const krString::CString& file);
    ResourceCursor(const krString::CString& file, const krLinear::Point2& origin);
    const krString::CString& getCursorName() const { return m_file; }
    const krLinear::Point2& getOrigin() const { return m_origin; }
    // The picture file's full path; empty while unbound.
    krString::IString getFilename() const;
    void bind() override;
    void debug(const char* prefix) const override;

private:
    krString::CString m_file;
    krLinear::Point2 m_origin;
    ResourceFileDefn* m_defn;
};

class PROPWELL_API ResourceImage : public ResourceType {
public:
    explicit ResourceImage(const krString::CString& file) : m_file(file), m_defn(nullptr) {}
    const krString::CString& getImageName() const { return m_file; }
    krString::IString getFilename() const;
    void bind() override;
    void debug(const char* prefix) const override;

private:
    krString::CString m_file;
    ResourceFileDefn* m_defn;
};

class PROPWELL_API ResourceLineStyle : public ResourceType {
public:
    ResourceLineStyle(float width, int32_t factor, uint16_t pattern)
        : m_width(width), m_factor(factor), m_pattern(pattern)
    {
    }
    krRen::LineStyle getStyle() const;
    void debug(const char* prefix) const override;

private:
    float m_width;
    int32_t m_factor;
    uint16_t m_pattern;
};

class PROPWELL_API ResourceValue : public ResourceType {
public:
    explicit ResourceValue(double v) : m_value(v) {}
    double getValue() const { return m_value; }
    void debug(const char* prefix) const override;

private:
    double m_value;
};

class PROPWELL_API ResourceValue2 : public ResourceType {
public:
    ResourceValue2(double a, double b) : m_value(a, b) {}
    explicit ResourceValue2(const krLinear::Tuple2& v) : m_value(v) {}
    const krLinear::Tuple2& getValue() const { return m_value; }
    void debug(const char* prefix) const override;

private:
    krLinear::Tuple2 m_value;
};

class PROPWELL_API ResourceFileDefn : public ResourceType {
public:
    explicit ResourceFileDefn(const krString::IString& path) : m_path(path) {}
    const krString::IString& getFilename() const { return m_path; }
    void debug(const char* prefix) const override;

private:
    krString::IString m_path;
};

class PROPWELL_API ResourceNode : public kr::ReferenceCount {
public:
    const krString::CString& getName() const { return m_name; }
    ResourceNode* getParent() const { return m_parent; }
    // "" for the root, else the parent's path, "|" and the name.
    const krString::CString& getPathName() const;

    // Replaces a resource of the same name on this node.
    void addType(const krString::CString& name, ResourceType* resource);
    // This node's resource of the name, else the nearest ancestor's.
    ResourceType* findType(const krString::CString& name) const;
    ResourceColor* findColor(const krString::CString& name) const;
    ResourceCursor* findCursor(const krString::CString& name) const;
    ResourceImage* findImage(const krString::CString& name) const;
    ResourceLineStyle* findLineStyle(const krString::CString& name) const;
    ResourceValue* findValue(const krString::CString& name) const;
    ResourceValue2* findValue2(const krString::CString& name) const;
    void bind();

protected:
    friend class ResourceManager;
    ResourceNode(ResourceNode* parent, const krString::CString& name);
    ~ResourceNode() override;
    ResourceNode* findNode(const kr::vector<krString::CString>& parts, int index);
    ResourceNode* createNode(const kr::vector<krString::CString>& parts, int index);

private:
    krString::CString m_name;
    ResourceNode* m_parent;
    kr::unordered_map<krString::CString, kr::Reference<ResourceNode>> m_children;
    kr::unordered_map<krString::CString, kr::Reference<ResourceType>> m_resources;
    mutable krString::CString m_pathName;
    mutable bool m_pathKnown;
};

class PROPWELL_API ResourceManager {
public:
    static ResourceManager& getInstance();

    // Walks the folder (and its subfolders) and binds when a file was
    // handled. An empty prefix loads nothing.
    void loadResources(const krString::IString& folder, const krString::CString& prefix);

    ResourceNode* getRoot() const { return m_root.get(); }
    ResourceNode* findNode(const krString::CString& path) const;
    ResourceNode* findNode(ResourceNode* node, const krString::CString& path) const;
    ResourceNode* createNode(const krString::CString& path);
    ResourceNode* createNode(ResourceNode* node, const krString::CString& path);
    // The node of the longest leading part of the path that exists.
    ResourceNode* findClosestNode(const krString::CString& path) const;

    // Opaque black when the colour is not found.
    krUtil::Color8 findColor(const krString::CString& path, const krString::CString& name) const;
    void findColor(const krString::CString& path, const krString::CString& name, float& red, float& green,
                   float& blue, float& alpha) const;

    ResourceFileDefn* findFileDefn(const krString::CString& name) const;
    // False (first kept) when the name is taken.
    bool addFileDefn(const krString::CString& name, ResourceFileDefn* definition);

    virtual ~ResourceManager();

    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

protected:
    ResourceManager();

private:
    int walkFolder(const krString::IString& folder, const krString::CString& prefix);
    bool handleFile(const krString::IString& path, const krString::CString& prefix);
    void readResourceFile(const krString::IString& path, const krString::CString& prefix);

    ResourceColor* lookupColor(const krString::CString& path, const krString::CString& name) const;

    kr::Reference<ResourceNode> m_root;
    kr::unordered_map<krString::CString, kr::Reference<ResourceFileDefn>> m_fileDefns;
    kr::unordered_set<krString::IString> m_searched;
    // Answers of earlier colour lookups, valid until the tree changes.
    struct ColorCache;
    ColorCache* m_colorCache;
};

}  // namespace epSupport
