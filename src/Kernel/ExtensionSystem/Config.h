// Named configurations: text values under '/'-separated keys
// ("FirstOpen/documentTypeName"), each backed by a "TolvaneConfig" file,
// held by the process-wide manager under a type name. The kernel opens
// "Application" locked at start-up.
#pragma once

#include <map>
#include <vector>

#include "Base/Utility/Map.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class DOCFRAME_API ConfigTypes {
public:
    static const krString::CString& getApp();
};

struct ConfigKeyLess {
    bool operator()(const krString::IString& a, const krString::IString& b) const { return krString::less(a, b); }
};
using ConfigValues = std::map<krString::IString, krString::IString, ConfigKeyLess>;

class ConfigManager;

class DOCFRAME_API Config : public epSupport::ReferenceCount {
public:
    const krString::CString& getType() const { return m_type; }
    const krString::IString& getFilePath() const { return m_path; }
    bool isDirty() const { return m_dirty; }
    bool isLocked() const { return m_locked; }
    bool isEmpty() const { return m_values.empty(); }
    const ConfigValues& values() const { return m_values; }

    // Works also when locked.
    void clear();
    // False when another open configuration has this path.
    bool setFilePath(const krString::IString& path);

    bool getValue(const krString::IString& key, krString::IString& out) const;
    bool getValues(const krString::IString& key, kr::vector<krString::IString>& out, krwchar separator) const;
    bool getBoolValue(const krString::IString& key, bool& out) const;
    bool getIntValue(const krString::IString& key, int& out) const;
    bool getDoubleValue(const krString::IString& key, double& out) const;
    bool getBoolValues(const krString::IString& key, kr::vector<bool>& out, krwchar separator) const;
    bool getIntValues(const krString::IString& key, kr::vector<int>& out, krwchar separator) const;
    bool getDoubleValues(const krString::IString& key, kr::vector<double>& out, krwchar separator) const;

    // A locked configuration refuses; a new key needs a section and a name.
    bool setValue(const krString::IString& key, const krString::IString& value);
    bool setValues(const krString::IString& key, const kr::vector<krString::IString>& values, krwchar separator);
    bool setBoolValue(const krString::IString& key, bool value);
    bool setIntValue(const krString::IString& key, int value);
    bool setDoubleValue(const krString::IString& key, double value);
    bool setBoolValues(const krString::IString& key, const kr::vector<bool>& values, krwchar separator);
    bool setIntValues(const krString::IString& key, const kr::vector<int>& values, krwchar separator);
    bool setDoubleValues(const krString::IString& key, const kr::vector<double>& values, krwchar separator);

    // The executable's folder joined with the name.
    static krString::IString generatePath(const krString::IString& name);

    Config(const Config& other);

private:
    friend class ConfigManager;
    explicit Config(const krString::CString& type);
    ~Config() override;
    void setLocked(bool locked) { m_locked = locked; }
    void addValue(const krString::IString& key, const krString::IString& value);
    bool load(bool force);
    bool save();

    krString::CString m_type;
    krString::IString m_path;
    bool m_dirty = false;
    ConfigValues m_values;
    bool m_locked = false;
};

// Splits list values; pieces are trimmed, empty ones dropped.
class DOCFRAME_API ConfigHelper {
public:
    static kr::vector<double> splitToDouble(const krString::IString& text, krwchar separator);
    static kr::vector<int> splitToInt(const krString::IString& text, krwchar separator);
    static kr::vector<bool> splitToBool(const krString::IString& text, krwchar separator);
};

class DOCFRAME_API ConfigManager {
public:
    static ConfigManager& getInstance();

    // Null when the file is missing, the type or the path is taken, or the
    // file cannot be read. Errors of the file are raised through it.
    Config* openConfig(const krString::CString& type, const krString::IString& path, bool lock);
    Config* newConfig(const krString::CString& type);
    Config* getConfig(const krString::CString& type) const;
    Config* findConfig(const krString::IString& path) const;
    int getConfigTypes(kr::vector<krString::CString>& out) const;
    int getNumConfigs() const;
    bool saveConfig(Config* config);
    void closeConfig(Config*& config, bool discard);
    void closeAll(bool discard);
    // True when the configuration's file was removed.
    bool deleteConfig(Config*& config);
    // Drops everything without saving.
    void clear();

    ConfigManager(const ConfigManager&) = delete;
    ConfigManager& operator=(const ConfigManager&) = delete;

private:
    friend class Config;
    friend class ConfigReaderAccess;
    ConfigManager();
    ~ConfigManager();
    void addValue(const krString::IString& key, const krString::IString& value);
    bool _loadConfig(Config* config);
    void _setConfigLoading(bool loading, Config* config);
    bool _isLoadingConfig() const { return m_loading.get() != nullptr; }

    struct TypeLess {
        bool operator()(const krString::CString& a, const krString::CString& b) const { return krString::less(a, b); }
    };
    std::map<krString::CString, kr::Reference<Config>, TypeLess> m_configs;
    kr::Reference<Config> m_loading;
};

// Lets the configuration reader hand values to the loading configuration.
class DOCFRAME_API ConfigReaderAccess {
public:
    static void addValue(const krString::IString& key, const krString::IString& value)
    {
        ConfigManager::getInstance().addValue(key, value);
    }
};

}  // namespace epKernel
