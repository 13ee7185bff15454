#include "JzpUsage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace jzp {

namespace {

std::string jzpUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string jzpText(const char16_t* text)
{
    return text ? std::u16string(text) : std::u16string();
}

struct JzpLibrary {
    bool initialised = false;
    bool refuse = false;
    std::vector<std::string> records;
    std::vector<QVNWaypoint*> kept;

    ~JzpLibrary()
    {
        for (QVNWaypoint* w : kept)
            delete w;
    }
};

JzpLibrary& jzpLibrary()
{
    static JzpLibrary library;
    return library;
}

// In test mode each record also goes to the file JZP_STANDIN_LOG names.
void jzpRecord(const std::string& line)
{
    jzpLibrary().records.push_back(line);
    const char* testing = std::getenv("TOLVANE_JZP_TEST_ENABLED");
    const char* log = std::getenv("JZP_STANDIN_LOG");
    if (testing && log && *log)
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
}

void jzpRecordWaypoint(const char* event, QVNWaypoint* waypoint)
{
    if (!waypoint) {
        jzpRecord(std::string(event) + " (none)");
        return;
    }
    jzpRecord(std::string(event) + " " + jzpUtf8(waypoint->name));
    for (QVNState* s : waypoint->states) {
        jzpRecord("  state " + jzpUtf8(s->name));
        for (QVNAttribute* a : s->attributes)
            jzpRecord("    " + a->kind + " " + jzpUtf8(a->name) + " = " + a->text);
    }
    jzpLibrary().kept.push_back(waypoint);
}

QVNAttribute* jzpMake(const std::u16string& name, const char* kind, const std::string& text)
{
    auto* a = new QVNAttribute();
    a->name = name;
    a->kind = kind;
    a->text = text;
    return a;
}

}  // namespace

QVNAttribute* QVNAttribute::Create(const std::u16string& name, int32_t value)
{
    return jzpMake(name, "int", std::to_string(value));
}

QVNAttribute* QVNAttribute::Create(const std::u16string& name, LongValue value)
{
    return jzpMake(name, "long", std::to_string(value.value));
}

QVNAttribute* QVNAttribute::Create(const std::u16string& name, const std::u16string& value)
{
    return jzpMake(name, "string", jzpUtf8(value));
}

QVNAttribute* QVNAttribute::Create(const std::u16string& name, bool value)
{
    return jzpMake(name, "bool", value ? "true" : "false");
}

QVNState* QVNState::Create(const std::u16string& name)
{
    auto* s = new QVNState();
    s->name = name;
    return s;
}

QVNState::~QVNState()
{
    for (QVNAttribute* a : attributes)
        delete a;
}

void QVNState::addAttribute(QVNAttribute* attribute)
{
    if (attribute)
        attributes.push_back(attribute);
}

QVNWaypoint* QVNWaypoint::Create(const std::u16string& name)
{
    auto* w = new QVNWaypoint();
    w->name = name;
    return w;
}

QVNWaypoint::~QVNWaypoint()
{
    for (QVNState* s : states)
        delete s;
}

void QVNWaypoint::addState(QVNState* state)
{
    if (state)
        states.push_back(state);
}

void QVNFacade::Initialize(QVNWaypoint* startup, const std::u16string& a, const std::u16string& b,
                           const std::u16string& c, int32_t i, uint32_t u, int64_t x, int64_t y, int32_t mode,
                           const std::u16string& d)
{
    jzpRecord("initialize " + jzpUtf8(a) + "|" + jzpUtf8(b) + "|" + jzpUtf8(c) + "|" + std::to_string(i) + "|" +
              std::to_string(u) + "|" + std::to_string(x) + "|" + std::to_string(y) + "|mode " +
              std::to_string(mode) + "|" + jzpUtf8(d));
    jzpRecordWaypoint("waypoint", startup);
    jzpLibrary().initialised = !jzpLibrary().refuse;
    jzpLibrary().refuse = false;
}

bool QVNFacade::IsNX4Initialized()
{
    return jzpLibrary().initialised;
}

void QVNFacade::CheckPrevCloseStatus(void*, const std::u16string& appName)
{
    jzpRecord("check previous close " + jzpUtf8(appName));
}

void QVNFacade::Uninitialize(QVNWaypoint* shutdown)
{
    jzpRecordWaypoint("waypoint", shutdown);
    jzpRecord("uninitialize");
    jzpLibrary().initialised = false;
}

void QVNFacade::WaypointReached(QVNWaypoint* waypoint)
{
    jzpRecordWaypoint("waypoint", waypoint);
}

void QVNFacade::OnCrash(QVNWaypoint* crash, uint32_t code, int64_t a, int64_t b)
{
    jzpRecord("crash " + std::to_string(code) + " " + std::to_string(a) + " " + std::to_string(b));
    jzpRecordWaypoint("waypoint", crash);
}

void QVNFacade::DisplayOptInDialog(void*, bool flag)
{
    jzpRecord(std::string("opt-in dialog ") + (flag ? "true" : "false"));
}

void QVNFacade::UpdateLanguage(uint32_t lcid, const std::u16string& resourcePath)
{
    jzpRecord("language " + std::to_string(lcid) + " " + jzpUtf8(resourcePath));
}

const std::vector<std::string>& QVNFacade::records()
{
    return jzpLibrary().records;
}

void QVNFacade::clearRecords()
{
    jzpLibrary().records.clear();
}

void QVNFacade::refuseNextStart(bool refuse)
{
    jzpLibrary().refuse = refuse;
}

}  // namespace jzp

using namespace jzp;

void* jzpWaypointCreate(const char16_t* name)
{
    return QVNWaypoint::Create(jzpText(name));
}

void* jzpStateCreate(const char16_t* name)
{
    return QVNState::Create(jzpText(name));
}

void* jzpAttributeCreateInt(const char16_t* name, int32_t value)
{
    return QVNAttribute::Create(jzpText(name), value);
}

void* jzpAttributeCreateLong(const char16_t* name, int32_t value)
{
    return QVNAttribute::Create(jzpText(name), LongValue{value});
}

void* jzpAttributeCreateString(const char16_t* name, const char16_t* value)
{
    return QVNAttribute::Create(jzpText(name), jzpText(value));
}

void* jzpAttributeCreateBool(const char16_t* name, int32_t value)
{
    return QVNAttribute::Create(jzpText(name), value != 0);
}

void jzpWaypointAddState(void* waypoint, void* state)
{
    if (waypoint)
        static_cast<QVNWaypoint*>(waypoint)->addState(static_cast<QVNState*>(state));
}

void jzpStateAddAttribute(void* state, void* attribute)
{
    if (state)
        static_cast<QVNState*>(state)->addAttribute(static_cast<QVNAttribute*>(attribute));
}

void jzpInitialize(void* startup, const char16_t* a, const char16_t* b, const char16_t* c, int32_t i, uint32_t u,
                   int64_t x, int64_t y, int32_t mode, const char16_t* d)
{
    QVNFacade::Initialize(static_cast<QVNWaypoint*>(startup), jzpText(a), jzpText(b), jzpText(c), i, u, x, y, mode,
                          jzpText(d));
}

int32_t jzpIsInitialized(void)
{
    return QVNFacade::IsNX4Initialized() ? 1 : 0;
}

void jzpCheckPrevCloseStatus(void* window, const char16_t* appName)
{
    QVNFacade::CheckPrevCloseStatus(window, jzpText(appName));
}

void jzpUninitialize(void* shutdown)
{
    QVNFacade::Uninitialize(static_cast<QVNWaypoint*>(shutdown));
}

void jzpWaypointReached(void* waypoint)
{
    QVNFacade::WaypointReached(static_cast<QVNWaypoint*>(waypoint));
}

void jzpOnCrash(void* crash, uint32_t code, int64_t a, int64_t b)
{
    QVNFacade::OnCrash(static_cast<QVNWaypoint*>(crash), code, a, b);
}

void jzpDisplayOptInDialog(void* window, int32_t flag)
{
    QVNFacade::DisplayOptInDialog(window, flag != 0);
}

void jzpUpdateLanguage(uint32_t lcid, const char16_t* resourcePath)
{
    QVNFacade::UpdateLanguage(lcid, jzpText(resourcePath));
}

int32_t jzpRecords(char* buffer, int32_t size)
{
    std::string all;
    for (const std::string& line : QVNFacade::records())
        all += line + "\n";
    if (buffer && size > 0) {
        const size_t n = std::min(all.size(), static_cast<size_t>(size) - 1);
        std::memcpy(buffer, all.data(), n);
        buffer[n] = 0;
    }
    return static_cast<int32_t>(all.size() + 1);
}

void jzpClearRecords(void)
{
    QVNFacade::clearRecords();
}

void jzpRefuseNextStart(int32_t refuse)
{
    QVNFacade::refuseNextStart(refuse != 0);
}
