/*
 * Writes a flat set of configuration values out as an XML file. Keys such as "A/B/key" are first
 * split into a tree of categories, and that tree is then walked twice: once for the Schema
 * section, which lists the keyword names, and once for the Definitions section, which carries the
 * values. The object keeps its values in memory, and a write rebuilds the whole file from them, so
 * nothing is patched in place. A category or key that is not an XML name stops the write before
 * the file is opened.
 */
#include <map>
#include <memory>
#include <vector>

#include "Base/OS/File.h"
#include "Base/OS/Filename.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/ExtensionSystem/ConfigFile.h"
#include "Kernel/ExtensionSystem/Error.h"
#include "Kernel/Support/XMLWriter.h"

namespace epKernel {

namespace {

// One category of the file: its values and sub-categories in the order
// they were met. The root stands for both sections.
struct ConfigWriterElement {
    krString::IString name;
    std::map<krString::IString, krString::IString, ConfigKeyLess> values;
    std::vector<std::unique_ptr<ConfigWriterElement>> children;

    // Finds the sub-category of that name or appends a new one. The returned pointer stays valid
    // while more siblings are added, because the vector holds owning pointers and moves those, not
    // the elements.
    ConfigWriterElement* child(const krString::IString& childName)
    {
        for (auto& c : children)
            if (c->name == childName)
                return c.get();
        children.emplace_back(new ConfigWriterElement{childName, {}, {}});
        return children.back().get();
    }
};

// Element and attribute names must be XML names, or the file would not
// read back.
bool configWriterIsName(const krString::IString& name)
{
    if (name.isEmpty())
        return false;
    for (unsigned i = 0; i < name.length(); ++i) {
        const krwchar c = name[i];
        // 0xD7 and 0xF7 are the multiplication and division signs, which lie among the accented
        // letters but are not allowed in XML names.
        const bool start = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u':' ||
                           (c >= 0xC0 && c != 0xD7 && c != 0xF7);
        // These characters may follow the first but not open a name: "a1" passes, "1a" does not.
        const bool more = (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == 0xB7;
        if (!(start || (i > 0 && more)))
            return false;
    }
    return true;
}

// Splits "A/B/key" into its category path and key; false for fewer than
// two pieces or a piece that is no name.
bool configWriterAdd(ConfigWriterElement& root, const krString::IString& key, const krString::IString& value)
{
    std::vector<krString::IString> pieces;
    unsigned start = 0;
    // The loop runs one step past the last character so that the end of the key closes the last
    // piece like a slash would. Empty pieces are dropped: "A//key" gives "A" and "key".
    for (unsigned i = 0; i <= key.length(); ++i)
        if (i == key.length() || key[i] == u'/') {
            if (i > start)
                pieces.push_back(key.substr(start, i - start));
            start = i + 1;
        }
    if (pieces.size() < 2)
        return false;
    ConfigWriterElement* element = &root;
    // Stops before the last piece, which is the key and not a category. On failure the categories
    // added so far stay in the tree, so the caller must discard it.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (!configWriterIsName(pieces[i]))
            return false;
        element = element->child(pieces[i]);
    }
    if (!configWriterIsName(pieces.back()))
        return false;
    // An entry already there is kept, so if "A/key" and "A//key" both occur, the one met first
    // supplies the value.
    element->values.emplace(pieces.back(), value);
    return true;
}

// Writes a category with its keys joined by commas, as in keywords="a,b", then recurses into the
// sub-categories. Attributes go in before the first child element, while the start tag can still
// take them.
void configWriterSchema(epSupport::XMLWriter& w, const ConfigWriterElement& e)
{
    w.startElement(krString::IString(u"Category"), !e.children.empty());
    w.addAttribute(krString::IString(u"name"), e.name);
    if (!e.values.empty()) {
        krString::IString keywords;
        for (const auto& v : e.values) {
            if (!keywords.isEmpty())
                keywords.append(krString::IString(u","));
            keywords.append(v.first);
        }
        w.addAttribute(krString::IString(u"keywords"), keywords);
    }
    for (const auto& c : e.children)
        configWriterSchema(w, *c);
    w.endElement();
}

// Here the category name is itself the element name and each key an attribute name, which is why
// both had to pass configWriterIsName.
void configWriterDefinitions(epSupport::XMLWriter& w, const ConfigWriterElement& e)
{
    w.startElement(e.name, !e.children.empty());
    for (const auto& v : e.values)
        w.addAttribute(v.first, v.second);
    for (const auto& c : e.children)
        configWriterDefinitions(w, *c);
    w.endElement();
}

// Reports the failure only; both callers still return their own null or false afterwards.
void configWriterOpenFailed(const krString::IString& path, const char16_t* function, int line)
{
    krString::IString message;
    message.format(u"Fail to open \"%S\" as Write.", path.asWChar());
    raiseKernelError(Error::ePartialError,
                     ErrorInfo(getLclzAddIn(), krString::IString(u"src/Kernel/ExtensionSystem/ConfigWriter"),
                               krString::IString(function), line),
                     message, false, true);
}

}  // namespace

kr::Reference<ConfigWriter> ConfigWriter::createInstanceByPath(const krString::IString& path,
                                                               const ConfigValues& values)
{
    krOS::Filename file(path);
    // A file that does not exist yet is accepted; only an existing one without write permission is
    // refused here. Creating the instance writes nothing.
    if (krOS::doesFileExist(file) && !krOS::isFileWritable(file)) {
        configWriterOpenFailed(path, u"epKernel::ConfigWriter::createInstanceByPath", __LINE__);
        return nullptr;
    }
    return kr::Reference<ConfigWriter>(new ConfigWriter(path, values));
}

kr::Reference<ConfigWriter> ConfigWriter::createInstance(const krString::IString& name, const ConfigValues& values)
{
    return createInstanceByPath(Config::generatePath(name), values);
}

bool ConfigWriter::setValue(const krString::IString& key, const krString::IString& value)
{
    // The value is stored before the write and stays in m_values if that fails, so the next write
    // includes it again.
    m_values[key] = value;
    return write();
}

bool ConfigWriter::write()
{
    // The whole tree first: a key that cannot be written leaves the file
    // as it was.
    ConfigWriterElement root;
    for (const auto& v : m_values)
        if (!configWriterAdd(root, v.first, v.second))
            return false;
    kr::Reference<epSupport::XMLWriter> w = epSupport::XMLWriter::creatWriter(m_path, true);
    if (!w) {
        // Also where the permission check passes but opening fails (a
        // folder in the way, a missing parent, root on a read-only mount).
        configWriterOpenFailed(m_path, u"epKernel::ConfigWriter::write", __LINE__);
        return false;
    }
    w->startDocument(krString::IString(u"1.0"), krString::IString(u"utf-8"), krString::IString());
    w->startElement(krString::IString(u"TolvaneConfig"), true);
    // Both sections are opened even when there are no values; the flag only tells the writer
    // whether child elements will follow.
    w->startElement(krString::IString(u"Schema"), !root.children.empty());
    for (const auto& c : root.children)
        configWriterSchema(*w, *c);
    w->endElement();
    w->addRawString(krString::IString(u"\n"));
    w->startElement(krString::IString(u"Definitions"), !root.children.empty());
    for (const auto& c : root.children)
        configWriterDefinitions(*w, *c);
    w->endElement();
    w->endElement();
    return true;
}

}  // namespace epKernel
