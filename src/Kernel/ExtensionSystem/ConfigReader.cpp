/*
 * Walks the XML tree of a configuration file with one reader object per element. Schema elements
 * fill a process-wide table from category path to key names; definitions elements look up their
 * own path in that table and pass one value per declared key to the loading configuration. The
 * schema must therefore come before the definitions in the file. Both sides build paths by
 * climbing the parent readers, which stay alive while their children are read. A raised error is
 * caught by the reader one level above the one that raised it, and that reader returns false.
 */
#include <map>

#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/ExtensionSystem/ConfigFile.h"
#include "Kernel/ExtensionSystem/Error.h"

namespace epKernel {

namespace {

const char* const configReaderSource = "src/Kernel/ExtensionSystem/ConfigReader";

krString::IString configReaderWide(const char* text)
{
    return krString::IString(text, krString::UTF8Encoding);
}

// Category path -> its key names; one table for the process, emptied at
// the start and the end of every file so no file sees another's schema.
std::map<krString::IString, kr::vector<krString::IString>, ConfigKeyLess>& configReaderCategories()
{
    // A function-local static, so the table is built on first use, whatever the order in which
    // other statics are set up.
    static std::map<krString::IString, kr::vector<krString::IString>, ConfigKeyLess> table;
    return table;
}

// Listed in the error manager and thrown to the reader that made the
// raising one.
[[noreturn]] void configReaderRaise(const char* function, int line, const krString::IString& message)
{
    raiseKernelError(Error::ePartialError,
                     ErrorInfo(getLclzAddIn(), configReaderWide(configReaderSource), configReaderWide(function), line),
                     message, false, true);
    // raiseKernelError throws unless another exception is under way.
    throw kr::Reference<Error>();
}

// The pattern must hold exactly one %S, since a single string argument is passed to format.
krString::IString configReaderMessage(const char* pattern, const krString::IString& value)
{
    krString::IString text;
    text.format(configReaderWide(pattern).asWChar(), value.asWChar());
    return text;
}

// Raised in the parse of the element that holds the child, so it is caught one level above that
// element.
[[noreturn]] void configReaderNoReader(const epSupport::XMLNode& child)
{
    configReaderRaise("epKernel::ConfigReader::parse", __LINE__,
                      configReaderMessage("Fail to find a reader for \"%S\" node of ProjectTolvane.config file.",
                                          child.getName()));
}

bool configReaderIs(const epSupport::XMLNode& node, const char16_t* name)
{
    return node.getName() == krString::IString(name);
}

bool configReaderIsCategory(const epSupport::XMLNode& node)
{
    return configReaderIs(node, u"Category") || configReaderIs(node, u"SubCategory");
}

// A reader with the category path it stands for and its own name.
class ConfigReaderEx : public IReader {
public:
    // The path is worked out in the constructor, with the element's own name. Definitions elements
    // need no more than that; category readers replace the name through setName.
    ConfigReaderEx(const epSupport::XMLNode& node, IReader* parent, epSupport::XMLDocument* document)
        : IReader(node, parent, document), m_name(node.getName())
    {
        computePath();
    }
    const krString::IString& getPath() const { return m_path; }
    const krString::IString& getName() const { return m_name; }
    // Must run before child readers are made, as they take this name into their own paths when
    // constructed. An empty name keeps the element name.
    void setName(const krString::IString& name)
    {
        if (name.isEmpty() || name == m_name)
            return;
        m_name = name;
        computePath();
    }

protected:
    // Reads one child through `reader`; an error it raises stops this
    // reader, which then answers false.
    template <class Reader>
    static bool readChild(Reader& reader)
    {
        try {
            reader.parse();
        } catch (const kr::Reference<Error>&) {
            return false;
        }
        return true;
    }

private:
    // Climbs from this reader to the section and puts each name in front. For a category "B"
    // inside a category "A" the path is first "B", then "A/B", and the climb ends because the
    // parent of "A" is the Schema element. The section's own name is not part of the path, so a
    // category and its definitions element get the same one.
    void computePath()
    {
        m_path = krString::IString();
        if (configReaderIs(curNode(), u"Schema"))
            return;
        IReader* current = this;
        while (current) {
            // Checked before a name is added, so a definitions element's path leaves the section
            // out and the section's own reader has an empty path.
            if (configReaderIs(current->curNode(), u"Definitions"))
                break;
            // A reader of another kind has no separate name, so its element name is used. The cast
            // also works during construction, as this object is by then a ConfigReaderEx.
            auto* ex = dynamic_cast<ConfigReaderEx*>(current);
            krString::IString name = ex ? ex->m_name : current->curNode().getName();
            if (!m_path.isEmpty())
                name.append(krString::IString(u"/"));
            name.append(m_path);
            m_path = name;
            IReader* parent = current->parent();
            if (!parent || configReaderIs(parent->curNode(), u"Schema"))
                break;
            current = parent;
        }
    }

    krString::IString m_path;
    krString::IString m_name;
};

// Registers one category and then its subcategories. With "name" as its only attribute a category
// has no keys and serves as a grouping level; with more attributes it must also have a non-empty
// "keywords".
class ConfigCategoryReader : public ConfigReaderEx {
public:
    using ConfigReaderEx::ConfigReaderEx;
    bool parse() override
    {
        const epSupport::XMLNode& node = curNode();
        kr::vector<krString::IString> names, values;
        node.getProperties(names, values);
        if (names.size() == 0)
            configReaderRaise("CategoryReader::parse", __LINE__,
                              configReaderMessage("%S node doesn't have enough properties. As least, it should have "
                                                  "\"name\" property.",
                                                  node.getName()));
        int nameAt = indexOf(names, krString::IString(u"name"));
        if (nameAt < 0)
            configReaderRaise("CategoryReader::parse", __LINE__,
                              configReaderMessage("Fail to find \"%S\" property in Localization node of "
                                                  "ProjectTolvane.config file.",
                                                  krString::IString(u"name")));
        kr::vector<krString::IString> keys;
        // A single attribute is known to be "name" at this point, since the lookup above has
        // succeeded.
        if (names.size() == 1) {
            if (values[nameAt].isEmpty())
                configReaderRaise("CategoryReader::parse", __LINE__,
                                  configReaderWide("Category node doesn't have \"name\" property."));
        } else {
            int keywordsAt = indexOf(names, krString::IString(u"keywords"));
            if (keywordsAt < 0)
                configReaderRaise("CategoryReader::parse", __LINE__,
                                  configReaderMessage("Fail to find \"%S\" property in Localization node of "
                                                      "ProjectTolvane.config file.",
                                                      krString::IString(u"keywords")));
            if (values[nameAt].isEmpty() || values[keywordsAt].isEmpty())
                configReaderRaise("CategoryReader::parse", __LINE__,
                                  configReaderWide("Category node doesn't have enough properties."));
            const krString::IString& text = values[keywordsAt];
            unsigned start = 0;
            // Splits at commas and includes the end of the text, so the last key is taken too.
            // "a,,b" gives "a" and "b". Pieces are not trimmed, so the list must be written
            // without spaces: a key with a space in it cannot match an XML attribute name.
            for (unsigned i = 0; i <= text.length(); ++i)
                if (i == text.length() || text[i] == u',') {
                    if (i > start)
                        keys.append(text.substr(start, i - start));
                    start = i + 1;
                }
        }
        // Changes the path from the element name "Category" to the given name, so it has to come
        // before the table entry and before the children.
        setName(values[nameAt]);
        // emplace keeps the first entry when a path is declared twice; the later key list is
        // ignored.
        configReaderCategories().emplace(getPath(), keys);
        return readCategories(*this);
    }

    // Each child a category of `owner`; any other element has no reader.
    static bool readCategories(ConfigReaderEx& owner)
    {
        for (const epSupport::XMLNode& child : owner.curNode().getChildren()) {
            if (!configReaderIsCategory(child))
                configReaderNoReader(child);
            // The reader lives for one turn of the loop. It points back to its owner, which is
            // still in its own parse at that time.
            kr::Reference<ConfigCategoryReader> reader(new ConfigCategoryReader(child, &owner, owner.xmlDoc()));
            if (!readChild(*reader))
                return false;
        }
        return true;
    }
};

class ConfigSchemaReader : public ConfigReaderEx {
public:
    using ConfigReaderEx::ConfigReaderEx;
    bool parse() override { return ConfigCategoryReader::readCategories(*this); }
};

// Reads one element whose tag name is a category name and whose attributes are that category's
// keys. With key "documentTypeName" declared for "FirstOpen", the element FirstOpen yields the
// value for "FirstOpen/documentTypeName".
class ConfigDefinitionsDetailReader : public ConfigReaderEx {
public:
    using ConfigReaderEx::ConfigReaderEx;

    // Each child element of a definitions element (or of the section) whose
    // category the schema declared.
    static bool readChildren(ConfigReaderEx& owner)
    {
        for (const epSupport::XMLNode& child : owner.curNode().getChildren()) {
            kr::Reference<ConfigDefinitionsDetailReader> reader(
                new ConfigDefinitionsDetailReader(child, &owner, owner.xmlDoc()));
            // The constructor has already worked out the path, so an undeclared element is refused
            // before any of its attributes are read.
            if (!configReaderCategories().count(reader->getPath()))
                configReaderNoReader(child);
            if (!readChild(*reader))
                return false;
        }
        return true;
    }

    bool parse() override
    {
        auto it = configReaderCategories().find(getPath());
        if (it != configReaderCategories().end()) {
            // A copy: a nested read may not change the table, but keep the
            // walk independent of it anyway.
            kr::vector<krString::IString> keys = it->second;
            kr::vector<krString::IString> names, values;
            curNode().getProperties(names, values);
            // Goes by the declared keys, not by the attributes present: a missing key raises an
            // error, while an attribute the schema does not name is passed over.
            for (const krString::IString& key : keys) {
                int at = indexOf(names, key);
                if (at < 0)
                    configReaderRaise("DefinitionsDetailReader::parse", __LINE__,
                                      configReaderMessage("Fail to find \"%S\" property.", key));
                krString::IString fullKey = getPath();
                fullKey.append(krString::IString(u"/"));
                fullKey.append(key);
                // Handed over at once, so keys read before a later one turns out to be missing are
                // already in the configuration.
                ConfigReaderAccess::addValue(fullKey, values[at]);
            }
        }
        // Subcategories are child elements, and their paths extend this one.
        return readChildren(*this);
    }
};

class ConfigDefinitionsReader : public ConfigReaderEx {
public:
    using ConfigReaderEx::ConfigReaderEx;
    bool parse() override { return ConfigDefinitionsDetailReader::readChildren(*this); }
};

}  // namespace

ConfigReader::ConfigReader(const epSupport::XMLNode& node, IReader* parent, epSupport::XMLDocument* document)
    : IReader(node, parent, document)
{
}

kr::Reference<IReader> ConfigReader::createInstance(const epSupport::XMLNode& node, IReader* parent,
                                                    epSupport::XMLDocument* document)
{
    // Null tells the caller that this reader does not handle the node.
    if (parent || !configReaderIs(node, u"TolvaneConfig"))
        return nullptr;
    return kr::Reference<IReader>(new ConfigReader(node, parent, document));
}

// Tells something only during a parse; before and after it the table is empty and the count is 0.
int ConfigReader::numRegisteredCategories()
{
    return static_cast<int>(configReaderCategories().size());
}

bool ConfigReader::parse()
{
    // The destructor empties the table on every way out, including a raised error, so an early
    // return needs no cleanup of its own.
    struct TableReset {
        TableReset() { configReaderCategories().clear(); }
        ~TableReset() { configReaderCategories().clear(); }
    } reset;
    // Sections are read in document order. Definitions that stand before their schema meet an
    // empty table, and their first child element raises an error.
    for (const epSupport::XMLNode& child : curNode().getChildren()) {
        kr::Reference<ConfigReaderEx> reader;
        if (configReaderIs(child, u"Schema"))
            reader = new ConfigSchemaReader(child, this, xmlDoc());
        else if (configReaderIs(child, u"Definitions"))
            reader = new ConfigDefinitionsReader(child, this, xmlDoc());
        else
            configReaderNoReader(child);
        // The reader is set here, since configReaderNoReader does not return. Its error is raised
        // outside this try block and so goes on to the caller of parse, whereas errors from a
        // section's reader end in false.
        try {
            reader->parse();
        } catch (const kr::Reference<Error>&) {
            return false;
        }
    }
    return true;
}

}  // namespace epKernel
