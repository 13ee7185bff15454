// Stand-in for the maker's usage-data library: waypoints with states of
// typed attributes, start and stop, crashes, the opt-in dialog and the
// language. Everything is recorded locally, in memory, and written to a
// text file only in test mode; nothing leaves the machine.
//
// The kernel loads the library at run time by name and finds the C entry
// points below; the classes are the library's own C++ face.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jzpusage_export.h"

namespace jzp {

// A 32-bit "long" value, kept apart from int so the two never mix.
struct JZPUSAGE_API LongValue {
    int32_t value;
};

class JZPUSAGE_API QVNAttribute {
public:
    static QVNAttribute* Create(const std::u16string& name, int32_t value);
    static QVNAttribute* Create(const std::u16string& name, LongValue value);
    static QVNAttribute* Create(const std::u16string& name, const std::u16string& value);
    static QVNAttribute* Create(const std::u16string& name, bool value);
    std::u16string name;
    std::string kind;  // "int", "long", "string" or "bool"
    std::string text;  // UTF-8
};

class JZPUSAGE_API QVNState {
public:
    static QVNState* Create(const std::u16string& name);
    ~QVNState();
    void addAttribute(QVNAttribute* attribute);
    std::u16string name;
    std::vector<QVNAttribute*> attributes;
};

class JZPUSAGE_API QVNWaypoint {
public:
    static QVNWaypoint* Create(const std::u16string& name);
    ~QVNWaypoint();
    void addState(QVNState* state);
    std::u16string name;
    std::vector<QVNState*> states;
};

// The library's entry; it owns the waypoints handed to it.
class JZPUSAGE_API QVNFacade {
public:
    static void Initialize(QVNWaypoint* startup, const std::u16string& a, const std::u16string& b,
                           const std::u16string& c, int32_t i, uint32_t u, int64_t x, int64_t y, int32_t mode,
                           const std::u16string& d);
    static bool IsNX4Initialized();
    static void CheckPrevCloseStatus(void* window, const std::u16string& appName);
    static void Uninitialize(QVNWaypoint* shutdown);
    static void WaypointReached(QVNWaypoint* waypoint);
    static void OnCrash(QVNWaypoint* crash, uint32_t code, int64_t a, int64_t b);
    // Records the request; there is no dialog to show.
    static void DisplayOptInDialog(void* window, bool flag);
    static void UpdateLanguage(uint32_t lcid, const std::u16string& resourcePath);

    // What the library recorded, one line per event, oldest first.
    static const std::vector<std::string>& records();
    static void clearRecords();
    // Refuses the next Initialize (to try a library that does not start).
    static void refuseNextStart(bool refuse);
};

}  // namespace jzp

// The C entry points the kernel looks up by name.
extern "C" {
JZPUSAGE_API void* jzpWaypointCreate(const char16_t* name);
JZPUSAGE_API void* jzpStateCreate(const char16_t* name);
JZPUSAGE_API void* jzpAttributeCreateInt(const char16_t* name, int32_t value);
JZPUSAGE_API void* jzpAttributeCreateLong(const char16_t* name, int32_t value);
JZPUSAGE_API void* jzpAttributeCreateString(const char16_t* name, const char16_t* value);
JZPUSAGE_API void* jzpAttributeCreateBool(const char16_t* name, int32_t value);
JZPUSAGE_API void jzpWaypointAddState(void* waypoint, void* state);
JZPUSAGE_API void jzpStateAddAttribute(void* state, void* attribute);
JZPUSAGE_API void jzpInitialize(void* startup, const char16_t* a, const char16_t* b, const char16_t* c, int32_t i,
                                uint32_t u, int64_t x, int64_t y, int32_t mode, const char16_t* d);
JZPUSAGE_API int32_t jzpIsInitialized(void);
JZPUSAGE_API void jzpCheckPrevCloseStatus(void* window, const char16_t* appName);
JZPUSAGE_API void jzpUninitialize(void* shutdown);
JZPUSAGE_API void jzpWaypointReached(void* waypoint);
JZPUSAGE_API void jzpOnCrash(void* crash, uint32_t code, int64_t a, int64_t b);
JZPUSAGE_API void jzpDisplayOptInDialog(void* window, int32_t flag);
JZPUSAGE_API void jzpUpdateLanguage(uint32_t lcid, const char16_t* resourcePath);
// The recorded lines joined by '\n' into `buffer`; the length needed.
JZPUSAGE_API int32_t jzpRecords(char* buffer, int32_t size);
JZPUSAGE_API void jzpClearRecords(void);
JZPUSAGE_API void jzpRefuseNextStart(int32_t refuse);
}
