// Usage reports: a client of the maker's usage-data library, loaded at run
// time by name. The client starts and stops the library with fixed
// waypoints, reports crashes, asks for the opt-in dialog, tells the
// language, and keeps report units (waypoints of groups of typed values)
// that the host fills and sends; in test mode it also writes them as text.
#pragma once

#include <cstdint>
#include <map>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/ExtensionSystem/Config.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

// A 32-bit "long" of the library, a type of its own beside int.
struct NX4Long {
    int32_t value;
    bool operator==(const NX4Long& other) const { return value == other.value; }
    bool operator!=(const NX4Long& other) const { return value != other.value; }
};

class DOCFRAME_API NX4ValueBase : public epSupport::ReferenceCount {
public:
    explicit NX4ValueBase(const krString::IString& name) : m_name(name) {}
    virtual bool isInt() const { return false; }
    virtual bool isLong() const { return false; }
    virtual bool isString() const { return false; }
    virtual bool isBool() const { return false; }
    const krString::IString& getName() const { return m_name; }
    // "<name> = <value>", UTF-8.
    const krString::CString& asStream() const { return m_text; }

protected:
    virtual void _realize() = 0;
    void realizeWith(const char* valueText);

private:
    krString::IString m_name;
    krString::CString m_text;
};

template <class T>
class NX4ValueIntBase : public NX4ValueBase {
public:
    NX4ValueIntBase(const krString::IString& name, T value) : NX4ValueBase(name), m_value(value) {}
    const T& getData() const { return m_value; }
    void setData(const T& value)
    {
        if (value != m_value) {
            m_value = value;
            _realize();
        }
    }

protected:
    T m_value;
};

class DOCFRAME_API NX4ValueInt : public NX4ValueIntBase<int32_t> {
public:
    NX4ValueInt(const krString::IString& name, int32_t value);
    bool isInt() const override { return true; }

protected:
    void _realize() override;
};

class DOCFRAME_API NX4ValueLong : public NX4ValueIntBase<NX4Long> {
public:
    NX4ValueLong(const krString::IString& name, NX4Long value);
    bool isLong() const override { return true; }

protected:
    void _realize() override;
};

class DOCFRAME_API NX4ValueString : public NX4ValueIntBase<krString::IString> {
public:
    NX4ValueString(const krString::IString& name, const krString::IString& value);
    bool isString() const override { return true; }

protected:
    void _realize() override;
};

class DOCFRAME_API NX4ValueBool : public NX4ValueIntBase<bool> {
public:
    NX4ValueBool(const krString::IString& name, bool value);
    bool isBool() const override { return true; }

protected:
    void _realize() override;
};

class DOCFRAME_API NX4Util {
public:
    // Each overload keeps one buffer, overwritten by its next call.
    static const krString::CString& toCString(int32_t value);
    static const krString::CString& toCString(NX4Long value);
    static const krString::CString& toCString(bool value);
    static const krString::IString& toIString(int32_t value);
    static const krString::IString& toIString(NX4Long value);
    static const krString::IString& toIString(bool value);
};

class JZPLibrary;

class DOCFRAME_API JZPClient {
public:
    static JZPClient& getInstance();

    bool isEnabled() const { return true; }
    bool isInitialized() const { return m_initialised; }
    bool isOk() const { return isEnabled() && m_initialised; }
    int getMode() const { return m_mode; }

    void initialize(const krString::IString& a, const krString::IString& b, const krString::IString& c, int32_t i,
                    uint32_t u, int64_t x, int64_t y, int32_t mode, const krString::IString& d,
                    const krString::IString& reportFolder, bool checkPreviousClose);
    void uninitialize();
    void updateLanguage();
    void recordCrash(uint32_t code, int64_t a, int64_t b);
    void displayOptInDialog(bool flag);

    void setValue(const krString::IString& unit, const krString::IString& group, const krString::IString& name,
                  int32_t value);
    void setValue(const krString::IString& unit, const krString::IString& group, const krString::IString& name,
                  NX4Long value);
    void setValue(const krString::IString& unit, const krString::IString& group, const krString::IString& name,
                  const krString::IString& value);
    void setValue(const krString::IString& unit, const krString::IString& group, const krString::IString& name,
                  bool value);
    bool getValue(const krString::IString& unit, const krString::IString& group, const krString::IString& name,
                  int32_t& value) const;
    bool getValue(const krString::IString& unit, const krString::IString& group, const krString::IString& name,
                  NX4Long& value) const;
    bool getValue(const krString::IString& unit, const krString::IString& group, const krString::IString& name,
                  krString::IString& value) const;
    bool getValue(const krString::IString& unit, const krString::IString& group, const krString::IString& name,
                  bool& value) const;

    void send();
    void sendUnit(const krString::IString& unit);

    bool isTestable();
    bool isTesting();
    bool isPublishable();
    const krString::IString& getReportFolder() const { return m_folder; }
    static krString::IString defaultReportFolder();

    JZPClient(const JZPClient&) = delete;
    JZPClient& operator=(const JZPClient&) = delete;

private:
    using Group = std::map<krString::IString, kr::Reference<NX4ValueBase>, ConfigKeyLess>;
    using Unit = std::map<krString::IString, Group, ConfigKeyLess>;
    using Table = std::map<krString::IString, Unit, ConfigKeyLess>;

    JZPClient();
    ~JZPClient();
    void buildTable();
    NX4ValueBase* find(const krString::IString& unit, const krString::IString& group,
                       const krString::IString& name) const;
    void sendOne(const krString::IString& name, const Unit& unit);
    void writeReport(const krString::CString& text, const krString::IString& fileName);
    static void reportUnit(krString::CString& text, const krString::IString& name, const Unit& unit);

    bool m_initialised = false;
    int m_mode = -1;
    bool m_typed = false;
    Table m_units;
    krString::IString m_folder;
    JZPLibrary* m_library;
    int m_testable = -1;
    int m_testing = -1;
    int m_publishable = -1;
};

// The names of the report table.
namespace NX4RTN {
DOCFRAME_API extern const char16_t* const kWpAppTest;
DOCFRAME_API extern const char16_t* const kStAppTestRec;
DOCFRAME_API extern const char16_t* const kAtAppTestRecIsTesting;
DOCFRAME_API extern const char16_t* const kWpUiWin;
DOCFRAME_API extern const char16_t* const kStUiWinRec;
DOCFRAME_API extern const char16_t* const kAtUiWinRecNum;
DOCFRAME_API extern const char16_t* const kWpUiTool;
DOCFRAME_API extern const char16_t* const kStUiToolRec;
DOCFRAME_API extern const char16_t* const kAtUiToolRecName;
DOCFRAME_API extern const char16_t* const kWpUiScene;
DOCFRAME_API extern const char16_t* const kStUiSceneRecCanvas;
DOCFRAME_API extern const char16_t* const kAtUiSceneRecCanvasSizeX;
DOCFRAME_API extern const char16_t* const kAtUiSceneRecCanvasSizeY;
DOCFRAME_API extern const char16_t* const kStUiSceneRec;
DOCFRAME_API extern const char16_t* const kAtUiSceneRecNumPages;
DOCFRAME_API extern const char16_t* const kAtUiSceneRecNumRasterLayers;
DOCFRAME_API extern const char16_t* const kAtUiSceneRecNumVectorLayers;
DOCFRAME_API extern const char16_t* const kAtUiSceneRecNumCurves;
DOCFRAME_API extern const char16_t* const kAtUiSceneRecNumVectorFill;
DOCFRAME_API extern const char16_t* const kAtUiSceneRecNumText;
DOCFRAME_API extern const char16_t* const kAtUiSceneRecNumPresetUsersAdd;
DOCFRAME_API extern const char16_t* const kAtUiSceneRecNumFolders;
DOCFRAME_API extern const char16_t* const kAtUiSceneRecUsingSymmetry;
constexpr int kNumRecordedTools = 10;
}  // namespace NX4RTN

}  // namespace epKernel
