// The "TolvaneConfig" file of a configuration: "Schema" declares
// categories with their key names, "Definitions" gives one element per
// category with one attribute per key. Reading hands "category path/key"
// values to the configuration being loaded; writing rebuilds both sections.
#pragma once

#include "Kernel/ExtensionSystem/Config.h"
#include "Kernel/ExtensionSystem/Reader.h"

namespace epKernel {

class DOCFRAME_API ConfigReader : public IReader {
public:
    // For the root element "TolvaneConfig" only.
    static kr::Reference<IReader> createInstance(const epSupport::XMLNode& node, IReader* parent,
                                                 epSupport::XMLDocument* document);
    ConfigReader(const epSupport::XMLNode& node, IReader* parent, epSupport::XMLDocument* document);
    bool parse() override;

    // The categories registered by the schema sections read so far.
    static int numRegisteredCategories();
};

class DOCFRAME_API ConfigWriter : public epSupport::ReferenceCount {
public:
    // Raises an error when the file exists and cannot be written.
    static kr::Reference<ConfigWriter> createInstanceByPath(const krString::IString& path, const ConfigValues& values);
    static kr::Reference<ConfigWriter> createInstance(const krString::IString& name, const ConfigValues& values);
    // False, the file untouched, when a key has no category or a name is
    // no XML name; false when the file cannot be opened.
    bool write();
    bool setValue(const krString::IString& key, const krString::IString& value);

private:
    ConfigWriter(const krString::IString& path, const ConfigValues& values) : m_path(path), m_values(values) {}
    krString::IString m_path;
    ConfigValues m_values;
};

}  // namespace epKernel
