/*
 * Loads ".res" XML files and pictures from a folder tree into a tree of named resources and
 * answers lookups against it. loadResources walks the folders, registers pictures under their base
 * names, puts the XML entries on nodes whose paths follow folders and groups, and binds cursors
 * and images once the walk is over. Colour lookups by path start at the deepest existing node and
 * climb towards the root. Their answers are cached under a generation counter that node creation
 * and addType raise, so new code that changes the tree must raise it too.
 */
#include "Kernel/Support/Resources.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unordered_map>

#include "Base/OS/AppOutput.h"
#include "Base/OS/DebugChannel.h"
#include "Base/OS/File.h"
#include "Base/OS/Filename.h"
#include "Base/Utility/TextFunctions.h"
#include "Kernel/Support/XML.h"

namespace epSupport {

namespace {

// Raised by every change of any resource tree: cached lookups made before
// are void.
uint64_t g_treeGeneration = 1;

}  // namespace

krOS::DebugChannel& debugRES()
{
    // Built on the first call, so resource code that runs during static initialisation still finds
    // a constructed channel.
    static krOS::DebugChannel channel;
    return channel;
}

// ---- resource kinds ----------------------------------------------------------

ResourceType::~ResourceType() = default;

// The returned pointer leads into the path string cached inside the owning node, which works
// because getPathName returns a reference and not a temporary. A resource that has not been
// through addType has no owner and yields "".
const char* ResourceType::ownerPath() const
{
    return m_owner ? m_owner->getPathName().asChar() : "";
}

void ResourceColor::getRGBA(float& r, float& g, float& b, float& a) const
{
    r = m_r;
    g = m_g;
    b = m_b;
    a = m_a;
}

namespace {

// Out-of-range components wrap instead of clamping: 0.5 gives 127.5 and so 127, while 1.5 gives
// 382 and keeps 382 - 256 = 126. The range test comes first because converting a float that does
// not fit an int32_t is undefined; NaN fails both comparisons and ends as 0.
uint8_t componentByte(float v)
{
    const float x = v * 255.0f;
    // The low eight bits of the truncated value; no integer, no byte.
    if (!(x > -2147483648.0f && x < 2147483648.0f))
        return 0;
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(x)));
}

}  // namespace

// Binds a picture resource to the file registered under its name, or says
// that there is none; a later bind tries again.
static void bindPicture(ResourceFileDefn*& defn, const krString::CString& file, const char* kind, const char* path)
{
    // A bound resource keeps its definition through later binds. The raw pointer stays good
    // because the manager holds a reference to the definition and addFileDefn refuses to replace
    // an entry.
    if (defn)
        return;
    defn = ResourceManager::getInstance().findFileDefn(file);
    if (!defn)
        krOS::AppOutput::getInstance().error(
            "Error: UIResource error - named %s file does not exist.\n    [File] : %s\n    [Path] : %s\n", kind,
            file.asChar(), path);
}

krUtil::Color8 ResourceColor::getRGBA() const
{
    return krUtil::Color8(componentByte(m_r), componentByte(m_g), componentByte(m_b), componentByte(m_a));
}

void ResourceColor::debug(const char* prefix) const
{
    debugRES().print("%s%s: adding color '%s' [%.3f %.3f %.3f]\n", prefix, ownerPath(), getName().asChar(),
                     double(m_r), double(m_g), double(m_b));
}

ResourceCursor::ResourceCursor(const krString::CString& file) : m_file(file), m_origin(0.0, 0.0), m_defn(nullptr) {}

ResourceCursor::ResourceCursor(const krString::CString& file, const krLinear::Point2& origin)
    : m_file(file), m_origin(origin), m_defn(nullptr)
{
}

krString::IString ResourceCursor::getFilename() const
{
    return m_defn ? m_defn->getFilename() : krString::IString();
}

void ResourceCursor::bind()
{
    bindPicture(m_defn, m_file, "cursor", ownerPath());
}

void ResourceCursor::debug(const char* prefix) const
{
    debugRES().print("%s%s: adding cursor '%s' at file '%s' origin <%.1f %.1f>\n", prefix, ownerPath(),
                     m_file.asChar(), getName().asChar(), m_origin[0], m_origin[1]);
}

krString::IString ResourceImage::getFilename() const
{
    return m_defn ? m_defn->getFilename() : krString::IString();
}

void ResourceImage::bind()
{
    bindPicture(m_defn, m_file, "image", ownerPath());
}

void ResourceImage::debug(const char* prefix) const
{
    debugRES().print("%s%s: adding file '%s' at file '%s' ", prefix, ownerPath(), m_file.asChar(),
                     getName().asChar());
}

krRen::LineStyle ResourceLineStyle::getStyle() const
{
    krRen::LineStyle style;
    style.setWidth(m_width);
    // A factor of 0, which is what an entry without that attribute gets, leaves the stipple unset
    // and the pattern unused.
    if (m_factor > 0)
        style.setStipple(m_factor, m_pattern);
    return style;
}

void ResourceLineStyle::debug(const char* prefix) const
{
    debugRES().print("%s%s: adding lineStyle '%s' [%.3f %d 0x%x]\n", prefix, ownerPath(), getName().asChar(),
                     double(m_width), m_factor, unsigned(m_pattern));
}

void ResourceValue::debug(const char* prefix) const
{
    debugRES().print("%s%s: adding value '%s' = %f\n", prefix, ownerPath(), getName().asChar(), m_value);
}

void ResourceValue2::debug(const char* prefix) const
{
    debugRES().print("%s%s: adding value2 '%s' = (%f, %f)\n", prefix, ownerPath(), getName().asChar(), m_value[0],
                     m_value[1]);
}

void ResourceFileDefn::debug(const char* prefix) const
{
    debugRES().print("%s%s: adding FileDefn file '%s' filename '%s'\n", prefix, ownerPath(), getName().asChar(),
                     m_path.asUTF8());
}

// ---- nodes -------------------------------------------------------------------

ResourceNode::ResourceNode(ResourceNode* parent, const krString::CString& name)
    : m_name(name), m_parent(parent), m_pathKnown(false)
{
    // A new node can change an answer even while it is empty: a path whose first part matched
    // nothing had no starting node, and now it has one that climbs to the root's resources.
    ++g_treeGeneration;
    debugRES().print("Resource: Creating node: %s\n", getPathName().asChar());
}

ResourceNode::~ResourceNode() = default;

// Built on first use and kept; name and parent are set in the constructor and not changed
// afterwards, so the cached text cannot go stale. The root gives "", its child "a" gives "|a" and
// a child "b" of that gives "|a|b".
const krString::CString& ResourceNode::getPathName() const
{
    if (!m_pathKnown) {
        if (m_parent) {
            m_pathName = m_parent->getPathName();
            m_pathName.append('|');
            m_pathName.append(m_name);
        }
        m_pathKnown = true;
    }
    return m_pathName;
}

void ResourceNode::addType(const krString::CString& name, ResourceType* resource)
{
    // Takes a counted reference before anything else, so a freshly allocated resource has a holder
    // throughout the call.
    kr::Reference<ResourceType> held(resource);
    // Owner and name must be set before debug() below, which prints both.
    resource->setOwner(this);
    resource->setName(name);
    m_resources[name] = held;
    // The assignment above may have dropped the last reference to a replaced resource, to which
    // the colour cache could still hold a raw pointer; raising the generation keeps that pointer
    // from being returned.
    ++g_treeGeneration;
    resource->debug("Adding resource: ");
    debugRES().print("Resource: node: %s: adding new type '%s'\n", getPathName().asChar(), name.asChar());
}

// Matches by name alone, whatever the kind of resource, and stops at the nearest node that has the
// name.
ResourceType* ResourceNode::findType(const krString::CString& name) const
{
    for (const ResourceNode* n = this; n; n = n->m_parent) {
        auto it = n->m_resources.find(name);
        if (it != n->m_resources.end())
            return it->second.get();
    }
    return nullptr;
}

// The cast comes after the search, so a nearer resource of another kind hides a farther one: if
// "a|b" has an image "text" and "a" has a colour "text", asking "a|b" for the colour gives null.
// The other typed lookups below behave the same way.
ResourceColor* ResourceNode::findColor(const krString::CString& name) const
{
    return dynamic_cast<ResourceColor*>(findType(name));
}
ResourceCursor* ResourceNode::findCursor(const krString::CString& name) const
{
    return dynamic_cast<ResourceCursor*>(findType(name));
}
ResourceImage* ResourceNode::findImage(const krString::CString& name) const
{
    return dynamic_cast<ResourceImage*>(findType(name));
}
ResourceLineStyle* ResourceNode::findLineStyle(const krString::CString& name) const
{
    return dynamic_cast<ResourceLineStyle*>(findType(name));
}
ResourceValue* ResourceNode::findValue(const krString::CString& name) const
{
    return dynamic_cast<ResourceValue*>(findType(name));
}
ResourceValue2* ResourceNode::findValue2(const krString::CString& name) const
{
    return dynamic_cast<ResourceValue2*>(findType(name));
}

// Visits the whole subtree. Running it again is cheap for pictures already bound and gives the
// unbound ones another try, with another error message if the file is still unknown.
void ResourceNode::bind()
{
    for (auto& r : m_resources)
        r.second->bind();
    for (auto& c : m_children)
        c.second->bind();
}

// Descends one level per call, with index naming the part to match among this node's children.
// Parts must hold an element at index, which is why the manager's methods turn away empty paths
// first. It does not climb: one missing part makes the result null.
ResourceNode* ResourceNode::findNode(const kr::vector<krString::CString>& parts, int index)
{
    auto it = m_children.find(parts[index]);
    if (it == m_children.end())
        return nullptr;
    ResourceNode* child = it->second.get();
    return index + 1 < parts.size() ? child->findNode(parts, index + 1) : child;
}

// Reuses the nodes that exist and creates the rest on the way down. With "a" present, "a|b|c" adds
// "b" under "a" and "c" under "b", then returns "c".
ResourceNode* ResourceNode::createNode(const kr::vector<krString::CString>& parts, int index)
{
    ResourceNode* child;
    auto it = m_children.find(parts[index]);
    if (it == m_children.end()) {
        child = new ResourceNode(this, parts[index]);
        // The parent's map holds the counted reference to the child, while the child points back
        // with a plain pointer, so the two do not keep each other alive.
        m_children[parts[index]] = kr::Reference<ResourceNode>(child);
    } else {
        child = it->second.get();
    }
    return index + 1 < parts.size() ? child->createNode(parts, index + 1) : child;
}

// ---- manager -----------------------------------------------------------------

struct ResourceManager::ColorCache {
    struct Entry {
        // The counter starts at 1, so a freshly inserted entry with 0 never passes for a valid
        // answer.
        uint64_t generation = 0;
        krString::CString path;
        krString::CString name;
        // Not a counted reference; it may be used only while the entry's generation equals the
        // current one. Null records that the colour was not found.
        ResourceColor* color = nullptr;
    };
    std::unordered_map<uint64_t, Entry> entries;
};

ResourceManager::ResourceManager()
    : m_root(new ResourceNode(nullptr, krString::CString())), m_colorCache(new ColorCache())
{
}

ResourceManager::~ResourceManager()
{
    delete m_colorCache;
}

// Misses are cached as well as hits, so asking repeatedly for an absent colour does not walk the
// tree each time.
ResourceColor* ResourceManager::lookupColor(const krString::CString& path, const krString::CString& name) const
{
    // Path hash in the upper half, name hash in the lower. Two different pairs can share a key, so
    // the stored strings are compared before the answer is used; on a clash the later lookup
    // overwrites the entry.
    const uint64_t key = (uint64_t(krString::hashfunction(path)) << 32) | krString::hashfunction(name);
    ColorCache::Entry& e = m_colorCache->entries[key];
    if (e.generation == g_treeGeneration && krString::equal(e.path, path) && krString::equal(e.name, name))
        return e.color;
    ResourceNode* node = findClosestNode(path);
    e.generation = g_treeGeneration;
    e.path = path;
    e.name = name;
    // The node is the deepest existing one on the path, and findColor climbs from there: for
    // "a|b|c" with only "a|b" present, the search runs through "b", "a" and the root.
    e.color = node ? node->findColor(name) : nullptr;
    return e.color;
}

ResourceManager& ResourceManager::getInstance()
{
    // Never destroyed: resources are looked up until the process ends.
    static ResourceManager* manager = new ResourceManager();
    return *manager;
}

namespace {

kr::vector<krString::CString> pathParts(const krString::CString& path)
{
    return krUtil::split(path, '|', true, false);
}

}  // namespace

ResourceNode* ResourceManager::findNode(const krString::CString& path) const
{
    return findNode(m_root.get(), path);
}

ResourceNode* ResourceManager::findNode(ResourceNode* node, const krString::CString& path) const
{
    const kr::vector<krString::CString> parts = pathParts(path);
    // Guards the recursion, which reads parts[0] without a check.
    if (!node || parts.empty())
        return nullptr;
    return node->findNode(parts, 0);
}

ResourceNode* ResourceManager::createNode(const krString::CString& path)
{
    return createNode(m_root.get(), path);
}

ResourceNode* ResourceManager::createNode(ResourceNode* node, const krString::CString& path)
{
    const kr::vector<krString::CString> parts = pathParts(path);
    if (!node || parts.empty())
        return nullptr;
    return node->createNode(parts, 0);
}

// Drops parts from the end until a node matches, so "a|b|c" is tried first, then "a|b", then "a".
// The root itself is never returned: if the first part is unknown or the path is empty, the result
// is null.
ResourceNode* ResourceManager::findClosestNode(const krString::CString& path) const
{
    kr::vector<krString::CString> parts = pathParts(path);
    while (!parts.empty()) {
        if (ResourceNode* n = m_root->findNode(parts, 0))
            return n;
        parts.eraseBack();
    }
    return nullptr;
}

krUtil::Color8 ResourceManager::findColor(const krString::CString& path, const krString::CString& name) const
{
    ResourceColor* c = lookupColor(path, name);
    return c ? c->getRGBA() : krUtil::Color8(0, 0, 0, 255);
}

void ResourceManager::findColor(const krString::CString& path, const krString::CString& name, float& red,
                                float& green, float& blue, float& alpha) const
{
    ResourceColor* c = lookupColor(path, name);
    if (c) {
        c->getRGBA(red, green, blue, alpha);
    } else {
        red = green = blue = 0.0f;
        alpha = 1.0f;
    }
}

// Names are those given by handleFile: the base name with its extension, such as "arrow.png",
// without any folder.
ResourceFileDefn* ResourceManager::findFileDefn(const krString::CString& name) const
{
    auto it = m_fileDefns.find(name);
    return it == m_fileDefns.end() ? nullptr : it->second.get();
}

bool ResourceManager::addFileDefn(const krString::CString& name, ResourceFileDefn* definition)
{
    // Holds the definition from the start, so one refused as a duplicate is released on return
    // instead of being left to the caller.
    kr::Reference<ResourceFileDefn> held(definition);
    if (m_fileDefns.contains(name)) {
        krOS::AppOutput::getInstance().error("Error: Attempt to define the same file twice: %s\n", name.asChar());
        return false;
    }
    m_fileDefns[name] = held;
    return true;
}

void ResourceManager::loadResources(const krString::IString& folder, const krString::CString& prefix)
{
    // Entries would land on a node without a path.
    if (prefix.isEmpty())
        return;
    // Binding waits for the whole walk because a ".res" file may name a picture in a folder
    // visited later. It covers the entire tree, so pictures found by this call can also satisfy
    // entries from earlier loads.
    if (walkFolder(folder, prefix) > 0)
        m_root->bind();
}

int ResourceManager::walkFolder(const krString::IString& folder, const krString::CString& prefix)
{
    // Folders are remembered by their canonical path, so that a link back up
    // the tree ends the walk instead of repeating it.
    char* real = realpath(folder.asUTF8(), nullptr);
    // realpath returns null when it cannot resolve the path; the folder as given then serves as
    // the key. Its buffer is malloc'ed, hence the free below, which accepts null.
    const krString::IString key = real ? krString::IString(real, krString::UTF8Encoding) : folder;
    std::free(real);
    if (m_searched.contains(key))
        return 0;
    // Marked before descending, so that a link to this folder from below is recognised. The set
    // lives as long as the manager, so loading the same folder again, even under another prefix,
    // adds nothing.
    m_searched.insert(key);

    krOS::File dir(folder);
    kr::vector<krString::IString> names;
    if (!dir.isValid() || dir.readDir(names, true).num() != 0)
        return 0;
    int handled = 0;
    // Subfolders wait until this folder's own files are done. Since the first picture of a name is
    // kept, one in an outer folder wins over one of the same name further down.
    kr::vector<krString::IString> subfolders;
    for (const krString::IString& path : names) {
        const krString::IString base = krOS::Filename(path).basename();
        if (krString::equal(base, krString::IString(u".")) || krString::equal(base, krString::IString(u"..")))
            continue;
        krOS::FileStatus status;
        krOS::File::query(path, status);
        if (!status.exists())
            continue;
        if (status.isDirectory())
            subfolders.append(path);
        else if (handleFile(path, prefix))
            ++handled;
    }
    for (const krString::IString& sub : subfolders) {
        // Folder names become path parts: with prefix "ui", files in the subfolder "icons/small"
        // get the prefix "ui|icons|small".
        krString::CString subPrefix = prefix;
        subPrefix.append('|');
        subPrefix.append(krString::CString(krOS::Filename(sub).basename().asMultibyte()));
        handled += walkFolder(sub, subPrefix);
    }
    return handled;
}

// True means that the extension was recognised, not that loading worked: a ".res" file that fails
// to parse and a picture with a duplicate name also count, and the binding pass still runs.
bool ResourceManager::handleFile(const krString::IString& path, const krString::CString& prefix)
{
    const krString::IString base = krOS::Filename(path).basename();
    const unsigned dot = base.rfind(u'.');
    if (dot == krString::IString::npos)
        return false;
    // The extension runs from the last dot and includes it, so "a.b.png" gives ".png".
    const krString::IString ext = base.substr(dot);
    auto is = [&ext](const char* e) { return krString::equal(ext, krString::IString(e, krString::UTF8Encoding)); };
    if (is(".res")) {
        readResourceFile(path, prefix);
        return true;
    }
    if (is(".cur") || is(".tiff") || is(".tif") || is(".png")) {
        addFileDefn(krString::CString(base.asMultibyte()), new ResourceFileDefn(path));
        return true;
    }
    return false;
}

namespace {

const char* kParseError = "Error : During parsing Resource file.\n";

// Reads the entries of one ".res" file into the manager's tree. The file name is a borrowed
// pointer and must outlive the reader.
struct EntryReader {
    ResourceManager& manager;
    const char* file;

    // The format takes a, then b if given, then the file name, so it needs three "%s" with b and
    // two without.
    void report(const char* fmt, const char* a, const char* b = nullptr)
    {
        krString::CString text(kParseError);
        krString::CString line;
        if (b)
            line.format(fmt, a, b, file);
        else
            line.format(fmt, a, file);
        text.append(line);
        // The finished text goes through "%s" because names and values from the file may contain
        // percent signs.
        krOS::AppOutput::getInstance().error("%s", text.asChar());
    }

    // The value of each allowed attribute (empty counts as absent); false
    // after reporting an unknown one.
    bool collect(XMLNode node, const char* element, std::initializer_list<const char*> allowed,
                 krString::CString* values)
    {
        kr::vector<krString::IString> names, texts;
        node.getProperties(names, texts);
        for (int i = 0; i < names.size(); ++i) {
            const krString::CString name(names[i].asUTF8());
            int slot = -1, k = 0;
            for (const char* a : allowed) {
                if (std::strcmp(name.asChar(), a) == 0)
                    slot = k;
                ++k;
            }
            if (slot < 0) {
                report("  [Reason] : %s field has unknown property '%s'.\n    [File] : %s\n", element, name.asChar());
                return false;
            }
            // The slot is the attribute's position in the allowed list, so values must have room
            // for that many strings; attributes that do not occur leave their slot as it was.
            values[slot] = krString::CString(texts[i].asUTF8());
        }
        return true;
    }

    // Checks by position, so names must be the leading part of the list given to collect, in the
    // same order. It goes on after the first gap and reports each missing attribute.
    bool required(const char* element, std::initializer_list<const char*> names, const krString::CString* values)
    {
        bool ok = true;
        int k = 0;
        for (const char* n : names) {
            if (values[k].isEmpty()) {
                report("  [Reason] : %s field requires missing property '%s'.\n    [File] : %s\n", element, n);
                ok = false;
            }
            ++k;
        }
        return ok;
    }

    // Splits path and name again at the last bar, so a name may itself lead deeper: path "ui" with
    // name "menu|text" puts "text" on node "ui|menu". The bar appended here guarantees that rfind
    // finds one.
    void add(const krString::CString& path, const krString::CString& name, ResourceType* resource)
    {
        kr::Reference<ResourceType> held(resource);
        krString::CString full = path;
        full.append('|');
        full.append(name);
        const unsigned bar = full.rfind('|');
        const krString::CString nodePath = full.substr(0, bar);
        const krString::CString leaf = full.substr(bar + 1);
        ResourceNode* node = manager.createNode(nodePath);
        // A node path without parts gives no node; the resource then lands on the root.
        if (!node)
            node = manager.getRoot();
        node->addType(leaf, resource);
    }

    // Wants a lower-case "0x" and nothing but hex digits after it. The digits are checked by hand
    // because sscanf stops quietly at the first other character and would take "0x12zz" as 0x12.
    static bool isHexPattern(const char* s, unsigned& value)
    {
        if (s[0] != '0' || s[1] != 'x' || !s[2])
            return false;
        for (const char* p = s + 2; *p; ++p)
            if (!std::isxdigit(static_cast<unsigned char>(*p)))
                return false;
        return std::sscanf(s, "%x", &value) == 1;
    }

    // A faulty entry is reported and skipped while its siblings are still read; a faulty group is
    // skipped with everything inside it.
    void read(XMLNode parent, const krString::CString& path)
    {
        for (XMLNode node : parent.getChildren()) {
            const krString::CString element(node.getName().asUTF8());
            const char* el = element.asChar();
            // Declared inside the loop so that no value carries over from the previous element;
            // four slots suffice for the longest list, that of linestyle.
            krString::CString v[4];
            if (!std::strcmp(el, "color") || !std::strcmp(el, "colour")) {
                if (!collect(node, el, {"name", "rgba"}, v) || !required(el, {"name", "rgba"}, v))
                    continue;
                float c[4];
                // sscanf returns the number of values converted, so "1 0 0" gives 3 and is
                // refused, while text after the fourth number goes unnoticed.
                if (std::sscanf(v[1].asChar(), "%f %f %f %f", &c[0], &c[1], &c[2], &c[3]) != 4) {
                    report("  [Reason] : color does not have 4 values: '%s'\n    [File] : %s\n", v[1].asChar());
                    continue;
                }
                add(path, v[0], new ResourceColor(c[0], c[1], c[2], c[3]));
            } else if (!std::strcmp(el, "linestyle")) {
                if (!collect(node, el, {"name", "width", "factor", "pattern"}, v) ||
                    !required(el, {"name", "width"}, v))
                    continue;
                float width = 0.0f;
                int factor = 0;
                unsigned pattern = 0;
                bool ok = std::sscanf(v[1].asChar(), "%f", &width) == 1;
                if (!v[2].isEmpty() && std::sscanf(v[2].asChar(), "%d", &factor) != 1)
                    ok = false;
                if (v[3].length() >= 4 && !isHexPattern(v[3].asChar(), pattern))
                    ok = false;
                if (!ok) {
                    report("  [Reason] : line style is incorrect: '%s'\n    [File] : %s\n", v[0].asChar());
                    continue;
                }
                // A negative width becomes 0, and the cast keeps the low 16 bits of the pattern:
                // "0x1F0F0" is stored as 0xF0F0.
                add(path, v[0], new ResourceLineStyle(width < 0.0f ? 0.0f : width, factor,
                                                      static_cast<uint16_t>(pattern)));
            } else if (!std::strcmp(el, "cursor")) {
                if (!collect(node, el, {"name", "file", "origin"}, v) || !required(el, {"name", "file"}, v))
                    continue;
                double x = 0.0, y = 0.0;
                // The origin may be left out and is then (0, 0); if present it must hold two
                // numbers.
                if (!v[2].isEmpty() && std::sscanf(v[2].asChar(), "%lf %lf", &x, &y) != 2) {
                    report("  [Reason] : cursor is incorrect: '%s'\n    [File] : %s\n", v[0].asChar());
                    continue;
                }
                add(path, v[0], new ResourceCursor(v[1], krLinear::Point2(x, y)));
            } else if (!std::strcmp(el, "image")) {
                if (!collect(node, el, {"name", "file"}, v) || !required(el, {"name", "file"}, v))
                    continue;
                add(path, v[0], new ResourceImage(v[1]));
            } else if (!std::strcmp(el, "value")) {
                if (!collect(node, el, {"name", "value"}, v) || !required(el, {"name", "value"}, v))
                    continue;
                double d = 0.0;
                if (std::sscanf(v[1].asChar(), "%lf", &d) != 1) {
                    report("  [Reason] : value does not have a number: '%s'\n    [File] : %s\n", v[1].asChar());
                    continue;
                }
                add(path, v[0], new ResourceValue(d));
            } else if (!std::strcmp(el, "value2")) {
                if (!collect(node, el, {"name", "value"}, v) || !required(el, {"name", "value"}, v))
                    continue;
                double a = 0.0, b = 0.0;
                if (std::sscanf(v[1].asChar(), "%lf %lf", &a, &b) != 2) {
                    report("  [Reason] : value2 does not have 2 numbers: '%s'\n    [File] : %s\n", v[1].asChar());
                    continue;
                }
                add(path, v[0], new ResourceValue2(a, b));
            } else if (!std::strcmp(el, "group")) {
                if (!collect(node, el, {"name"}, v) || !required(el, {"name"}, v))
                    continue;
                // Extends the path without creating a node; nodes appear when add() stores an
                // entry. In a file with prefix "ui", a colour "text" in group "menu" ends on node
                // "ui|menu".
                krString::CString groupPath = path;
                groupPath.append('|');
                groupPath.append(v[0]);
                read(node, groupPath);
            } else {
                report("  [Reason] : unknown attribute: %s: '%s'\n    [File] : %s\n", el, file);
            }
        }
    }
};

}  // namespace

void ResourceManager::readResourceFile(const krString::IString& path, const krString::CString& prefix)
{
    const char* file = path.asUTF8();
    // A copy of the name that lasts for the whole method, since the reader keeps only a pointer to
    // its characters.
    const krString::CString fileText(file);
    kr::Reference<XMLDocument> doc = XMLDocument::load(path);
    if (doc.isNull()) {
        krOS::AppOutput::getInstance().error("%s  [Reason] : Failed to open.\n    [File] : %s.\n", kParseError,
                                             fileText.asChar());
        return;
    }
    XMLNode root = doc->getRootNode();
    if (root.isNull() || root.isBlank() || !krString::equal(krString::CString(root.getName().asUTF8()), "uiresources")) {
        krOS::AppOutput::getInstance().error("%s  [Reason] : Failed to access the root node.\n    [File] : %s.\n",
                                             kParseError, fileText.asChar());
        return;
    }
    EntryReader reader{*this, fileText.asChar()};
    // Entries directly under the root element land on the node of the folder's prefix. Files in
    // one folder share that node, so a later entry replaces an earlier one of the same name.
    reader.read(root, prefix);
}

}  // namespace epSupport
