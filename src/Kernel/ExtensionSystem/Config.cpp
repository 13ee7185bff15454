/*
 * Keeps named sets of text values in memory and moves them to and from disk. The typed getters and
 * setters go through getValue and setValue, so numbers and booleans are held as text made and read
 * by the helpers at the top. The manager holds a reference to each registered configuration and
 * hands out plain pointers. On opening, it marks the new configuration as the loading one; the
 * file reader then passes values to the manager, which puts them in the marked one. A dirty flag
 * decides whether a save writes anything, and a lock stops both setValue and saveConfig.
 */
#include "Kernel/ExtensionSystem/Config.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <string>
#include <system_error>

#include "Base/OS/AppMain.h"
#include "Base/OS/File.h"
#include "Base/OS/Filename.h"
#include "Kernel/ExtensionSystem/ConfigFile.h"
#include "Kernel/ExtensionSystem/Reader.h"

namespace epKernel {

namespace {

// The text between separators, empty pieces dropped, untrimmed.
kr::vector<krString::IString> configSplit(const krString::IString& text, krwchar separator)
{
    kr::vector<krString::IString> pieces;
    const unsigned n = text.length();
    unsigned start = 0;
    // Runs one step past the last character so that the final piece is closed like the others; the
    // test for i == n comes first and keeps text[n] from being read. "a//b" split at '/' gives "a"
    // and "b".
    for (unsigned i = 0; i <= n; ++i) {
        if (i == n || text[i] == separator) {
            if (i > start)
                pieces.append(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

// atoi and atof in the C locale, whatever the process's locale: leading
// white space and a sign are skipped, the longest number is taken, no
// number is 0.
const char* configSkipSpace(const char* p)
{
    // The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage
    // return.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    return p;
}

// Clamps instead of wrapping: "3000000000" gives 2147483647. "-12abc" gives -12, as the digits end
// at 'a'.
int configParseInt(const krString::IString& text)
{
    const char* p = configSkipSpace(text.asUTF8());
    bool negative = false;
    // The sign is taken by hand because std::from_chars does not accept a leading '+'.
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Only the run of digits is passed on, so a second sign is not read as part of the number.
    // With no digits the range is empty, from_chars fails and value stays 0.
    const char* end = p;
    while (*end >= '0' && *end <= '9')
        ++end;
    long long value = 0;
    std::from_chars_result r = std::from_chars(p, end, value);
    if (r.ec == std::errc::result_out_of_range)
        return negative ? INT32_MIN : INT32_MAX;
    // Catches what fits in long long but not in int. "-2147483648" also comes this way, since its
    // magnitude is one above INT32_MAX, and the clamp gives exactly that number.
    if (value > INT32_MAX)
        return negative ? INT32_MIN : INT32_MAX;
    return static_cast<int>(negative ? -value : value);
}

double configParseDouble(const krString::IString& text)
{
    const char* p = configSkipSpace(text.asUTF8());
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    double value = 0.0;
    // The result is not looked at: text that holds no number leaves value at the 0.0 set above.
    std::from_chars(p, p + std::char_traits<char>::length(p), value);
    return negative ? -value : value;
}

krString::IString configIntText(int value)
{
    // The longest int, "-2147483648", has 11 characters, so the conversion cannot run out of room.
    char buffer[16];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return krString::IString(std::string(buffer, r.ptr).c_str(), krString::UTF8Encoding);
}

krString::IString configDoubleText(double value)
{
    // "%f" of the C locale.
    char buffer[400];
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // that makes 317 characters, which fits. 1.5 becomes "1.500000".
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (r.ec != std::errc())
        return krString::IString();
    return krString::IString(std::string(buffer, r.ptr).c_str(), krString::UTF8Encoding);
}

krString::IString configBoolText(bool value)
{
    return krString::IString(value ? u"true" : u"false");
}

// Reads back the two words configBoolText writes. For other text out keeps its old value, so
// callers can preset a default.
bool configParseBool(const krString::IString& text, bool& out)
{
    if (text == krString::IString(u"true")) {
        out = true;
        return true;
    }
    if (text == krString::IString(u"false")) {
        out = false;
        return true;
    }
    return false;
}

// Works on a copy, as the strip calls change the string they are called on.
krString::IString configTrim(const krString::IString& text)
{
    krString::IString t = text;
    t.stripSpaces();
    t.rstripSpaces();
    return t;
}

// Counts non-empty pieces only: "FirstOpen/name" passes, while "name" and "/name" have one piece
// and are refused.
bool configKeyAccepted(const krString::IString& key)
{
    return configSplit(key, u'/').size() >= 2;
}

// The text function turns one element into its stored form; {1, 2, 3} with ',' gives "1,2,3". No
// values give an empty string, which the list getters later report as no value.
template <class T>
krString::IString configJoin(const kr::vector<T>& values, krwchar separator, krString::IString (*text)(T))
{
    krString::IString joined;
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        if (i)
            joined.append(krString::IString(separator));
        joined.append(text(values[i]));
    }
    return joined;
}

}  // namespace

const krString::CString& ConfigTypes::getApp()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid.
    static const krString::CString app("Application");
    return app;
}

// ---- one configuration -------------------------------------------------------------------------

Config::Config(const krString::CString& type) : m_type(type) {}

// The copy takes over the path, the dirty flag and the lock but is not registered with the
// manager. closeConfig compares pointers, so passing it a copy does not remove the registered
// original.
Config::Config(const Config& other)
    : epSupport::ReferenceCount(other), m_type(other.m_type), m_path(other.m_path), m_dirty(other.m_dirty),
      m_values(other.m_values), m_locked(other.m_locked)
{
}

Config::~Config() = default;

void Config::clear()
{
    // The dirty flag goes down with the values, so a save straight after this writes nothing and
    // leaves the file as it was.
    m_values.clear();
    m_dirty = false;
}

bool Config::setFilePath(const krString::IString& path)
{
    // Setting the present path again succeeds without a lookup. This matters for the empty path,
    // which several new configurations may share.
    if (path == m_path)
        return true;
    Config* other = ConfigManager::getInstance().findConfig(path);
    if (other && other != this)
        return false;
    // A new path does not mark the configuration dirty; a save writes to it only once a value has
    // changed.
    m_path = path;
    return true;
}

bool Config::getValue(const krString::IString& key, krString::IString& out) const
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return false;
    out = it->second;
    return true;
}

// Text made up of separators alone still returns true, with an empty list. On false, out is left
// as it was.
bool Config::getValues(const krString::IString& key, kr::vector<krString::IString>& out, krwchar separator) const
{
    krString::IString text;
    if (!getValue(key, text) || text.isEmpty())
        return false;
    out = configSplit(text, separator);
    return true;
}

bool Config::getBoolValue(const krString::IString& key, bool& out) const
{
    krString::IString text;
    return getValue(key, text) && configParseBool(text, out);
}

// True means that text is present, not that it is a number: "abc" returns true with 0.
bool Config::getIntValue(const krString::IString& key, int& out) const
{
    krString::IString text;
    if (!getValue(key, text) || text.isEmpty())
        return false;
    out = configParseInt(text);
    return true;
}

bool Config::getDoubleValue(const krString::IString& key, double& out) const
{
    krString::IString text;
    if (!getValue(key, text) || text.isEmpty())
        return false;
    out = configParseDouble(text);
    return true;
}

// Pieces that are neither true nor false are left out, so "true,x,false" gives two values and
// positions in the list can shift.
bool Config::getBoolValues(const krString::IString& key, kr::vector<bool>& out, krwchar separator) const
{
    krString::IString text;
    if (!getValue(key, text) || text.isEmpty())
        return false;
    out = ConfigHelper::splitToBool(text, separator);
    return true;
}

bool Config::getIntValues(const krString::IString& key, kr::vector<int>& out, krwchar separator) const
{
    krString::IString text;
    if (!getValue(key, text) || text.isEmpty())
        return false;
    out = ConfigHelper::splitToInt(text, separator);
    return true;
}

bool Config::getDoubleValues(const krString::IString& key, kr::vector<double>& out, krwchar separator) const
{
    krString::IString text;
    if (!getValue(key, text) || text.isEmpty())
        return false;
    out = ConfigHelper::splitToDouble(text, separator);
    return true;
}

bool Config::setValue(const krString::IString& key, const krString::IString& value)
{
    if (m_locked)
        return false;
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        // Checked for new keys only; a key already in the map was accepted here or came from the
        // file.
        if (!configKeyAccepted(key))
            return false;
        m_values.emplace(key, value);
        m_dirty = true;
        return true;
    }
    // Writing the same text again does not raise the dirty flag, which spares a needless write of
    // the file.
    if (it->second != value) {
        it->second = value;
        m_dirty = true;
    }
    return true;
}

// Pieces are joined without escaping, so they must not contain the separator, and empty pieces are
// dropped when getValues splits the text again.
bool Config::setValues(const krString::IString& key, const kr::vector<krString::IString>& values, krwchar separator)
{
    krString::IString joined;
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        if (i)
            joined.append(krString::IString(separator));
        joined.append(values[i]);
    }
    return setValue(key, joined);
}

bool Config::setBoolValue(const krString::IString& key, bool value)
{
    return setValue(key, configBoolText(value));
}

bool Config::setIntValue(const krString::IString& key, int value)
{
    return setValue(key, configIntText(value));
}

// Stored with six decimals, and that text is what setValue compares: after 0.1234567 is stored as
// "0.123457", setting 0.1234568 counts as no change.
bool Config::setDoubleValue(const krString::IString& key, double value)
{
    return setValue(key, configDoubleText(value));
}

bool Config::setBoolValues(const krString::IString& key, const kr::vector<bool>& values, krwchar separator)
{
    return setValue(key, configJoin<bool>(values, separator, configBoolText));
}

bool Config::setIntValues(const krString::IString& key, const kr::vector<int>& values, krwchar separator)
{
    return setValue(key, configJoin<int>(values, separator, configIntText));
}

bool Config::setDoubleValues(const krString::IString& key, const kr::vector<double>& values, krwchar separator)
{
    return setValue(key, configJoin<double>(values, separator, configDoubleText));
}

// The way in for values read from the file. It passes by the lock and the dirty flag, and emplace
// keeps the first value when a key comes twice.
void Config::addValue(const krString::IString& key, const krString::IString& value)
{
    m_values.emplace(key, value);
}

// Values reach this object through the manager's loading marker, so it must run inside
// ConfigManager::_loadConfig; without the marker they would be dropped. Unless forced, it refuses
// to throw away unsaved changes. After a failed read, the values handed over before the failure
// stay in the map.
bool Config::load(bool force)
{
    if (!force && m_dirty)
        return false;
    m_values.clear();
    m_dirty = false;
    bool ok = ReaderUtility::instance().parse(nullptr, m_path);
    // Lowered a second time so that a value set during the read does not count as an unsaved
    // change.
    m_dirty = false;
    return ok;
}

bool Config::save()
{
    if (!m_dirty)
        return true;
    kr::Reference<ConfigWriter> writer = ConfigWriter::createInstanceByPath(m_path, m_values);
    if (!writer)
        return false;
    if (!writer->write())
        return false;
    // Lowered only after a successful write, so a failed save can be tried again.
    m_dirty = false;
    return true;
}

krString::IString Config::generatePath(const krString::IString& name)
{
    return krOS::Filename::join(krOS::AppMain::getInstance().getAppLocation(), name);
}

// ---- lists -------------------------------------------------------------------------------------

kr::vector<double> ConfigHelper::splitToDouble(const krString::IString& text, krwchar separator)
{
    kr::vector<double> out;
    for (const krString::IString& piece : configSplit(text, separator)) {
        krString::IString t = configTrim(piece);
        // configSplit drops empty pieces but not blank ones. Without this test the middle piece of
        // "1, ,2" would be read as 0 instead of being left out.
        if (!t.isEmpty())
            out.append(configParseDouble(t));
    }
    return out;
}

kr::vector<int> ConfigHelper::splitToInt(const krString::IString& text, krwchar separator)
{
    kr::vector<int> out;
    for (const krString::IString& piece : configSplit(text, separator)) {
        krString::IString t = configTrim(piece);
        if (!t.isEmpty())
            out.append(configParseInt(t));
    }
    return out;
}

kr::vector<bool> ConfigHelper::splitToBool(const krString::IString& text, krwchar separator)
{
    kr::vector<bool> out;
    for (const krString::IString& piece : configSplit(text, separator)) {
        // Set only to have a defined value; it is appended just when configParseBool has filled
        // it.
        bool b = false;
        if (configParseBool(configTrim(piece), b))
            out.append(b);
    }
    return out;
}

// ---- the manager -------------------------------------------------------------------------------

ConfigManager::ConfigManager() = default;

ConfigManager::~ConfigManager()
{
    // Nothing is saved here, so changes meant to last must be saved before the process ends.
    clear();
}

ConfigManager& ConfigManager::getInstance()
{
    static ConfigManager manager;
    return manager;
}

// The configuration is registered first and then given its path and loaded. Each failed step
// closes it again, which frees the type name for another attempt.
Config* ConfigManager::openConfig(const krString::CString& type, const krString::IString& path, bool lock)
{
    if (path.isEmpty() || !krOS::doesFileExist(krOS::Filename(path)))
        return nullptr;
    Config* config = newConfig(type);
    if (!config)
        return nullptr;
    if (!config->setFilePath(path)) {
        closeConfig(config, true);
        return nullptr;
    }
    if (!_loadConfig(config)) {
        // Discards, so a partly read set of values is not written back over the file.
        closeConfig(config, true);
        return nullptr;
    }
    config->setLocked(lock);
    return config;
}

// A type already in use gives null, not the existing configuration. The map holds the reference,
// so a caller that needs the object after it is closed must take a reference of its own.
Config* ConfigManager::newConfig(const krString::CString& type)
{
    if (m_configs.count(type))
        return nullptr;
    kr::Reference<Config> config(new Config(type));
    m_configs.emplace(type, config);
    return config.get();
}

Config* ConfigManager::getConfig(const krString::CString& type) const
{
    auto it = m_configs.find(type);
    return it == m_configs.end() ? nullptr : it->second.get();
}

// Compares the path text of each configuration in turn. An empty path finds the first
// configuration that has no file yet.
Config* ConfigManager::findConfig(const krString::IString& path) const
{
    for (const auto& c : m_configs)
        if (c.second->getFilePath() == path)
            return c.second.get();
    return nullptr;
}

int ConfigManager::getConfigTypes(kr::vector<krString::CString>& out) const
{
    out.clear();
    for (const auto& c : m_configs)
        out.append(c.first);
    return static_cast<int>(out.size());
}

int ConfigManager::getNumConfigs() const
{
    return static_cast<int>(m_configs.size());
}

// A locked or pathless configuration is refused even when it has no changes; otherwise an
// unchanged one counts as saved.
bool ConfigManager::saveConfig(Config* config)
{
    if (!config || config->isLocked() || config->getFilePath().isEmpty())
        return false;
    if (!config->isDirty())
        return true;
    return config->save();
}

// Acts only on the registered object itself. For any other pointer nothing is removed and the
// caller's pointer is not set to null.
void ConfigManager::closeConfig(Config*& config, bool discard)
{
    if (!config)
        return;
    if (!discard)
        saveConfig(config);
    auto it = m_configs.find(config->getType());
    if (it != m_configs.end() && it->second.get() == config) {
        // Whoever still holds a reference keeps a configuration that refuses changes. Lock and
        // pointer are dealt with before the erase, which may destroy the object.
        config->setLocked(true);
        config = nullptr;
        m_configs.erase(it);
    }
}

void ConfigManager::closeAll(bool discard)
{
    // Saving must come before locking, since saveConfig refuses a locked configuration. Those
    // locked from the start are therefore not written.
    if (!discard)
        for (auto& c : m_configs)
            saveConfig(c.second.get());
    for (auto& c : m_configs)
        c.second->setLocked(true);
    m_configs.clear();
}

bool ConfigManager::deleteConfig(Config*& config)
{
    if (!config || config->isLocked())
        return false;
    // A copy, because closeConfig may destroy the configuration that holds the path.
    const krString::IString path = config->getFilePath();
    // From here on the configuration is gone, even when the answer is false because it had no
    // file.
    closeConfig(config, true);
    if (path.isEmpty())
        return false;
    krOS::File file(path);
    if (!file.isValid() || !krOS::doesFileExist(krOS::Filename(path)))
        return false;
    return !file.deleteSelf();
}

void ConfigManager::clear()
{
    // The marker holds a reference too and would otherwise keep its configuration alive after the
    // map is emptied.
    m_loading = nullptr;
    closeAll(true);
}

void ConfigManager::addValue(const krString::IString& key, const krString::IString& value)
{
    // Values that arrive while no load is under way are ignored.
    if (m_loading)
        m_loading->addValue(key, value);
}

void ConfigManager::_setConfigLoading(bool loading, Config* config)
{
    m_loading = loading ? config : nullptr;
}

// There is one marker for the whole manager, so loads must not be nested: the inner one would
// clear the marker, and the rest of the outer file's values would be ignored.
bool ConfigManager::_loadConfig(Config* config)
{
    // The marker goes also when the load ends by a raised error.
    struct LoadingMarker {
        ConfigManager* manager;
        ~LoadingMarker() { manager->_setConfigLoading(false, nullptr); }
    } marker{this};
    _setConfigLoading(true, config);
    // Not forced, which is enough here: openConfig passes a new configuration that has no changes
    // to lose.
    return config->load(false);
}

}  // namespace epKernel
