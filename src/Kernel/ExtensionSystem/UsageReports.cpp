#include "Kernel/ExtensionSystem/UsageReports.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

#include "Base/OS/AppMain.h"
#include "Base/OS/File.h"
#include "Base/OS/Filename.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"
#include "Kernel/ExtensionSystem/Startup.h"
#include "Kernel/Support/ApplicationFiles.h"

namespace epKernel {

namespace NX4RTN {
const char16_t* const kWpAppTest = u"BXRT.App.Test";
const char16_t* const kStAppTestRec = u"BXRT.App.Test.Record";
const char16_t* const kAtAppTestRecIsTesting = u"BXRT.App.Test.Record.IsTesting";
const char16_t* const kWpUiWin = u"BXRT.UI.Window";
const char16_t* const kStUiWinRec = u"BXRT.UI.Window.Record";
const char16_t* const kAtUiWinRecNum = u"BXRT.UI.Window.Record.Number";
const char16_t* const kWpUiTool = u"BXRT.UI.Tool";
const char16_t* const kStUiToolRec = u"BXRT.UI.Tool.Record";
const char16_t* const kAtUiToolRecName = u"BXRT.UI.Tool.Record.Name";
const char16_t* const kWpUiScene = u"BXRT.UI.Scene";
const char16_t* const kStUiSceneRecCanvas = u"BXRT.UI.Scene.Record.Canvas";
const char16_t* const kAtUiSceneRecCanvasSizeX = u"BXRT.UI.Scene.Record.Canvas.SizeX";
const char16_t* const kAtUiSceneRecCanvasSizeY = u"BXRT.UI.Scene.Record.Canvas.SizeY";
const char16_t* const kStUiSceneRec = u"BXRT.UI.Scene.Record";
const char16_t* const kAtUiSceneRecNumPages = u"BXRT.UI.Scene.Record.NumPages";
const char16_t* const kAtUiSceneRecNumRasterLayers = u"BXRT.UI.Scene.Record.NumRasterLayers";
const char16_t* const kAtUiSceneRecNumVectorLayers = u"BXRT.UI.Scene.Record.NumVectorLayers";
const char16_t* const kAtUiSceneRecNumCurves = u"BXRT.UI.Scene.Record.NumCurves";
const char16_t* const kAtUiSceneRecNumVectorFill = u"BXRT.UI.Scene.Record.NumVectorFill";
const char16_t* const kAtUiSceneRecNumText = u"BXRT.UI.Scene.Record.NumText";
const char16_t* const kAtUiSceneRecNumPresetUsersAdd = u"BXRT.UI.Scene.Record.NumPresetUsersAdd";
const char16_t* const kAtUiSceneRecNumFolders = u"BXRT.UI.Scene.Record.NumFolders";
const char16_t* const kAtUiSceneRecUsingSymmetry = u"BXRT.UI.Scene.Record.UsingSymmetry";
}  // namespace NX4RTN

// ---- values ------------------------------------------------------------------------------------

void NX4ValueBase::realizeWith(const char* valueText)
{
    m_text = krString::CString(m_name.asUTF8());
    m_text.append(" = ");
    m_text.append(valueText);
}

NX4ValueInt::NX4ValueInt(const krString::IString& name, int32_t value) : NX4ValueIntBase<int32_t>(name, value)
{
    _realize();
}

void NX4ValueInt::_realize()
{
    realizeWith(std::to_string(m_value).c_str());
}

NX4ValueLong::NX4ValueLong(const krString::IString& name, NX4Long value) : NX4ValueIntBase<NX4Long>(name, value)
{
    _realize();
}

void NX4ValueLong::_realize()
{
    realizeWith(std::to_string(m_value.value).c_str());
}

NX4ValueString::NX4ValueString(const krString::IString& name, const krString::IString& value)
    : NX4ValueIntBase<krString::IString>(name, value)
{
    _realize();
}

void NX4ValueString::_realize()
{
    realizeWith(m_value.asUTF8());
}

NX4ValueBool::NX4ValueBool(const krString::IString& name, bool value) : NX4ValueIntBase<bool>(name, value)
{
    _realize();
}

void NX4ValueBool::_realize()
{
    realizeWith(m_value ? "true" : "false");
}

const krString::CString& NX4Util::toCString(int32_t value)
{
    static krString::CString buffer;
    buffer = std::to_string(value).c_str();
    return buffer;
}

const krString::CString& NX4Util::toCString(NX4Long value)
{
    static krString::CString buffer;
    buffer = std::to_string(value.value).c_str();
    return buffer;
}

const krString::CString& NX4Util::toCString(bool value)
{
    static krString::CString buffer;
    buffer = value ? "true" : "false";
    return buffer;
}

const krString::IString& NX4Util::toIString(int32_t value)
{
    static krString::IString buffer;
    buffer = krString::IString(std::to_string(value).c_str(), krString::UTF8Encoding);
    return buffer;
}

const krString::IString& NX4Util::toIString(NX4Long value)
{
    static krString::IString buffer;
    buffer = krString::IString(std::to_string(value.value).c_str(), krString::UTF8Encoding);
    return buffer;
}

const krString::IString& NX4Util::toIString(bool value)
{
    static krString::IString buffer;
    buffer = krString::IString(value ? u"true" : u"false");
    return buffer;
}

// ---- the library ---------------------------------------------------------------------------------

// The usage-data library's entry points, looked up once by name.
class JZPLibrary {
public:
    using WaypointCreate = void* (*)(const char16_t*);
    using AttributeInt = void* (*)(const char16_t*, int32_t);
    using AttributeString = void* (*)(const char16_t*, const char16_t*);
    using AddChild = void (*)(void*, void*);
    using Initialize = void (*)(void*, const char16_t*, const char16_t*, const char16_t*, int32_t, uint32_t, int64_t,
                                int64_t, int32_t, const char16_t*);
    using IsInitialized = int32_t (*)();
    using WithText = void (*)(void*, const char16_t*);
    using WithWaypoint = void (*)(void*);
    using OnCrash = void (*)(void*, uint32_t, int64_t, int64_t);
    using WithFlag = void (*)(void*, int32_t);
    using UpdateLanguage = void (*)(uint32_t, const char16_t*);

    WaypointCreate waypointCreate = nullptr;
    WaypointCreate stateCreate = nullptr;
    AttributeInt attributeInt = nullptr;
    AttributeInt attributeLong = nullptr;
    AttributeString attributeString = nullptr;
    AttributeInt attributeBool = nullptr;
    AddChild addState = nullptr;
    AddChild addAttribute = nullptr;
    Initialize initialize = nullptr;
    IsInitialized isInitialized = nullptr;
    WithText checkPrevClose = nullptr;
    WithWaypoint uninitialize = nullptr;
    WithWaypoint waypointReached = nullptr;
    OnCrash onCrash = nullptr;
    WithFlag optInDialog = nullptr;
    UpdateLanguage updateLanguage = nullptr;

    // Found among the add-in files by its module name; false when it is
    // not there or lacks an entry point.
    bool load()
    {
        if (m_handle)
            return true;
        krString::IString path;
        if (!AddInFileLocation::getInstance().findFile(krString::IString(u"jzpusage"), path))
            return false;
        void* handle = dlopen(path.asUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
        bool ok = true;
        auto take = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            ok = ok && fn;
        };
        take(waypointCreate, "jzpWaypointCreate");
        take(stateCreate, "jzpStateCreate");
        take(attributeInt, "jzpAttributeCreateInt");
        take(attributeLong, "jzpAttributeCreateLong");
        take(attributeString, "jzpAttributeCreateString");
        take(attributeBool, "jzpAttributeCreateBool");
        take(addState, "jzpWaypointAddState");
        take(addAttribute, "jzpStateAddAttribute");
        take(initialize, "jzpInitialize");
        take(isInitialized, "jzpIsInitialized");
        take(checkPrevClose, "jzpCheckPrevCloseStatus");
        take(uninitialize, "jzpUninitialize");
        take(waypointReached, "jzpWaypointReached");
        take(onCrash, "jzpOnCrash");
        take(optInDialog, "jzpDisplayOptInDialog");
        take(updateLanguage, "jzpUpdateLanguage");
        if (!ok) {
            dlclose(handle);
            return false;
        }
        m_handle = handle;
        return true;
    }
    bool loaded() const { return m_handle != nullptr; }

private:
    // Kept loaded for the process: the library owns waypoints it was given.
    void* m_handle = nullptr;
};

// ---- the client ----------------------------------------------------------------------------------

JZPClient::JZPClient() : m_folder(defaultReportFolder()), m_library(new JZPLibrary()) {}

JZPClient::~JZPClient()
{
    uninitialize();
    delete m_library;
}

JZPClient& JZPClient::getInstance()
{
    static JZPClient client;
    return client;
}

krString::IString JZPClient::defaultReportFolder()
{
    static const krString::IString folder = krOS::Filename::join(
        krOS::Filename::join(krOS::AppMain::getInstance().getAppLocation(), krString::IString(u"JZP")),
        krString::IString(u"test"));
    return folder;
}

void JZPClient::buildTable()
{
    using namespace NX4RTN;
    auto put = [this](const char16_t* unit, const char16_t* group, NX4ValueBase* value) {
        m_units[krString::IString(unit)][krString::IString(group)][value->getName()] = value;
    };
    auto name = [](const char16_t* text) { return krString::IString(text); };
    put(kWpAppTest, kStAppTestRec, new NX4ValueBool(name(kAtAppTestRecIsTesting), false));
    put(kWpUiWin, kStUiWinRec, new NX4ValueInt(name(kAtUiWinRecNum), 0));
    for (int i = 0; i < kNumRecordedTools; ++i)
        put(kWpUiTool, kStUiToolRec,
            new NX4ValueString(krString::plus(name(kAtUiToolRecName), NX4Util::toIString(i)), krString::IString()));
    put(kWpUiScene, kStUiSceneRecCanvas, new NX4ValueInt(name(kAtUiSceneRecCanvasSizeX), 0));
    put(kWpUiScene, kStUiSceneRecCanvas, new NX4ValueInt(name(kAtUiSceneRecCanvasSizeY), 0));
    for (const char16_t* attribute : {kAtUiSceneRecNumPages, kAtUiSceneRecNumRasterLayers, kAtUiSceneRecNumVectorLayers,
                                      kAtUiSceneRecNumVectorFill, kAtUiSceneRecNumText,
                                      kAtUiSceneRecNumPresetUsersAdd, kAtUiSceneRecNumFolders})
        put(kWpUiScene, kStUiSceneRec, new NX4ValueInt(name(attribute), 0));
    put(kWpUiScene, kStUiSceneRec, new NX4ValueLong(name(kAtUiSceneRecNumCurves), NX4Long{0}));
    put(kWpUiScene, kStUiSceneRec, new NX4ValueBool(name(kAtUiSceneRecUsingSymmetry), false));
}

void JZPClient::initialize(const krString::IString& a, const krString::IString& b, const krString::IString& c,
                           int32_t i, uint32_t u, int64_t x, int64_t y, int32_t mode, const krString::IString& d,
                           const krString::IString& reportFolder, bool checkPreviousClose)
{
    if (m_initialised)
        return;
    m_mode = mode;
    if (reportFolder != m_folder && !reportFolder.isEmpty() && krOS::doesFileExist(krOS::Filename(reportFolder)))
        m_folder = reportFolder;
    if (!m_typed) {
        m_typed = true;
        buildTable();
    }
    if (!m_library->load())
        return;
    m_library->initialize(m_library->waypointCreate(u"COMMON.STARTUP"), a.asWChar(), b.asWChar(), c.asWChar(), i, u,
                          x, y, mode, d.asWChar());
    m_initialised = m_library->isInitialized() != 0;
    if (m_initialised && checkPreviousClose && mode == 1) {
        krString::IString app;
        getAppName(app);
        m_library->checkPrevClose(nullptr, app.asWChar());
    }
    if (isOk())
        setValue(krString::IString(NX4RTN::kWpAppTest), krString::IString(NX4RTN::kStAppTestRec),
                 krString::IString(NX4RTN::kAtAppTestRecIsTesting), isTesting());
}

void JZPClient::uninitialize()
{
    if (!m_initialised)
        return;
    m_mode = -1;
    m_folder = defaultReportFolder();
    if (m_typed) {
        m_units.clear();
        m_typed = false;
    }
    m_library->uninitialize(m_library->waypointCreate(u"COMMON.SHUTDOWN"));
    m_initialised = m_library->isInitialized() != 0;
}

void JZPClient::updateLanguage()
{
    if (!m_initialised)
        return;
    static const struct {
        const char16_t* file;
        uint32_t lcid;
    } languages[] = {{u"NX4Res.dll", 1033}, {u"NX4Res_dede.dll", 1031}, {u"NX4Res_frfr.dll", 1036},
                     {u"NX4Res_jajp.dll", 1041}};
    const int language = getWorkingLangId();
    const auto& entry = languages[language >= 1 && language <= 3 ? language : 0];
    krString::IString path =
        krOS::Filename::join(epSupport::ApplicationFiles::getInstance().getBinLocation(), krString::IString(entry.file));
    if (krOS::doesFileExist(krOS::Filename(path)))
        m_library->updateLanguage(entry.lcid, path.asWChar());
}

void JZPClient::recordCrash(uint32_t code, int64_t a, int64_t b)
{
    if (isOk())
        m_library->onCrash(m_library->waypointCreate(u"COMMON.CRASH"), code, a, b);
}

void JZPClient::displayOptInDialog(bool flag)
{
    if (isOk())
        m_library->optInDialog(nullptr, flag ? 1 : 0);
}

NX4ValueBase* JZPClient::find(const krString::IString& unit, const krString::IString& group,
                              const krString::IString& name) const
{
    if (!m_typed)
        return nullptr;
    auto u = m_units.find(unit);
    if (u == m_units.end())
        return nullptr;
    auto g = u->second.find(group);
    if (g == u->second.end())
        return nullptr;
    auto v = g->second.find(name);
    return v == g->second.end() ? nullptr : v->second.get();
}

void JZPClient::setValue(const krString::IString& unit, const krString::IString& group, const krString::IString& name,
                         int32_t value)
{
    NX4ValueBase* v = find(unit, group, name);
    if (v && v->isInt())
        static_cast<NX4ValueInt*>(v)->setData(value);
}

void JZPClient::setValue(const krString::IString& unit, const krString::IString& group, const krString::IString& name,
                         NX4Long value)
{
    NX4ValueBase* v = find(unit, group, name);
    if (v && v->isLong())
        static_cast<NX4ValueLong*>(v)->setData(value);
}

void JZPClient::setValue(const krString::IString& unit, const krString::IString& group, const krString::IString& name,
                         const krString::IString& value)
{
    NX4ValueBase* v = find(unit, group, name);
    if (v && v->isString())
        static_cast<NX4ValueString*>(v)->setData(value);
}

void JZPClient::setValue(const krString::IString& unit, const krString::IString& group, const krString::IString& name,
                         bool value)
{
    NX4ValueBase* v = find(unit, group, name);
    if (v && v->isBool())
        static_cast<NX4ValueBool*>(v)->setData(value);
}

bool JZPClient::getValue(const krString::IString& unit, const krString::IString& group, const krString::IString& name,
                         int32_t& value) const
{
    NX4ValueBase* v = find(unit, group, name);
    if (!v || !v->isInt())
        return false;
    value = static_cast<NX4ValueInt*>(v)->getData();
    return true;
}

bool JZPClient::getValue(const krString::IString& unit, const krString::IString& group, const krString::IString& name,
                         NX4Long& value) const
{
    NX4ValueBase* v = find(unit, group, name);
    if (!v || !v->isLong())
        return false;
    value = static_cast<NX4ValueLong*>(v)->getData();
    return true;
}

bool JZPClient::getValue(const krString::IString& unit, const krString::IString& group, const krString::IString& name,
                         krString::IString& value) const
{
    NX4ValueBase* v = find(unit, group, name);
    if (!v || !v->isString())
        return false;
    value = static_cast<NX4ValueString*>(v)->getData();
    return true;
}

bool JZPClient::getValue(const krString::IString& unit, const krString::IString& group, const krString::IString& name,
                         bool& value) const
{
    NX4ValueBase* v = find(unit, group, name);
    if (!v || !v->isBool())
        return false;
    value = static_cast<NX4ValueBool*>(v)->getData();
    return true;
}

void JZPClient::sendOne(const krString::IString& name, const Unit& unit)
{
    void* waypoint = m_library->waypointCreate(name.asWChar());
    for (const auto& group : unit) {
        if (group.first.isEmpty() || group.second.empty())
            continue;
        void* state = m_library->stateCreate(group.first.asWChar());
        m_library->addState(waypoint, state);
        for (const auto& entry : group.second) {
            NX4ValueBase* v = entry.second.get();
            if (entry.first.isEmpty() || entry.first != v->getName())
                continue;
            void* attribute = nullptr;
            const krwchar* n = entry.first.asWChar();
            if (v->isInt())
                attribute = m_library->attributeInt(n, static_cast<NX4ValueInt*>(v)->getData());
            else if (v->isLong())
                attribute = m_library->attributeLong(n, static_cast<NX4ValueLong*>(v)->getData().value);
            else if (v->isString())
                attribute = m_library->attributeString(n, static_cast<NX4ValueString*>(v)->getData().asWChar());
            else if (v->isBool())
                attribute = m_library->attributeBool(n, static_cast<NX4ValueBool*>(v)->getData() ? 1 : 0);
            if (attribute)
                m_library->addAttribute(state, attribute);
        }
    }
    m_library->waypointReached(waypoint);
}

void JZPClient::reportUnit(krString::CString& text, const krString::IString& name, const Unit& unit)
{
    if (name.isEmpty() || unit.empty())
        return;
    text.append(" > ");
    text.append(name.asUTF8());
    text.append("\r\n");
    for (const auto& group : unit) {
        if (group.first.isEmpty() || group.second.empty())
            continue;
        text.append("   + ");
        text.append(group.first.asUTF8());
        text.append("\r\n");
        for (const auto& entry : group.second) {
            if (entry.first != entry.second->getName())
                continue;
            text.append("     - ");
            text.append(entry.second->asStream());
            text.append("\r\n");
        }
    }
}

void JZPClient::writeReport(const krString::CString& text, const krString::IString& fileName)
{
    if (text.length() == 0 || m_folder.isEmpty())
        return;
    const krString::IString path = krOS::Filename::join(m_folder, fileName);
    if (FILE* f = std::fopen(path.asUTF8(), "wb")) {
        std::fwrite(text.asChar(), 1, text.length(), f);
        std::fclose(f);
    }
}

void JZPClient::send()
{
    if (!isOk())
        return;
    for (const auto& unit : m_units)
        sendOne(unit.first, unit.second);
    if (isPublishable()) {
        krString::CString text;
        for (const auto& unit : m_units)
            reportUnit(text, unit.first, unit.second);
        writeReport(text, krString::IString(u"JZP.txt"));
    }
}

void JZPClient::sendUnit(const krString::IString& name)
{
    if (!isOk())
        return;
    auto it = m_units.find(name);
    if (it == m_units.end())
        return;
    sendOne(it->first, it->second);
    if (isPublishable()) {
        krString::CString text;
        reportUnit(text, it->first, it->second);
        krString::IString file(u"JZP(");
        file.append(name);
        file.append(krString::IString(u").txt"));
        writeReport(text, file);
    }
}

bool JZPClient::isTestable()
{
    if (m_testable < 0)
        m_testable = std::getenv("TOLVANE_JZP_TEST_ENABLED") ? 1 : 0;
    return m_testable == 1;
}

namespace {

bool usageReportSwitch(const char16_t* key)
{
    bool value = false;
    Config* config = ConfigManager::getInstance().getConfig(ConfigTypes::getApp());
    return config && config->getBoolValue(krString::IString(key), value) && value;
}

}  // namespace

bool JZPClient::isTesting()
{
    if (m_testing < 0)
        m_testing = isTestable() && usageReportSwitch(u"JZP/testing") ? 1 : 0;
    return m_testing == 1;
}

bool JZPClient::isPublishable()
{
    if (m_publishable < 0)
        m_publishable = isTestable() && usageReportSwitch(u"JZP/publishable") ? 1 : 0;
    return m_publishable == 1;
}

}  // namespace epKernel
