// The pen library's log and the small utilities its readers share: number
// and text conversion, splitting, UTF-8/UTF-16 conversion, time text and a
// scoped lock.
#pragma once

#include "drawdeck_export.h"

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace Epos {

// Lower numbers are more severe.
using LogLevel = int32_t;
constexpr LogLevel LogSevere = 0;
constexpr LogLevel LogWarning = 1;
constexpr LogLevel LogInfo = 2;
constexpr LogLevel LogFine = 3;
constexpr LogLevel LogFiner = 4;
constexpr LogLevel LogFinest = 5;

// Records the message when its level is at most the threshold: one line to
// the debug output and appended to the log file (logFilePath()).
// Returns the threshold read on entry.
DRAWDECK_API LogLevel logMessage(const char* className, const char* methodName, const char* message,
                                 LogLevel level);
DRAWDECK_API LogLevel getLogLevel();
DRAWDECK_API void setLogLevel(LogLevel level);
DRAWDECK_API std::string logLevelName(LogLevel level);
DRAWDECK_API LogLevel logLevelFromName(const std::string& name);
// "epos.log" starts anew after a write leaves it at or over this size.
constexpr long kLogSizeLimit = 10485760;

// The log file is "epos.log" in a per-user folder, never the current
// directory: by default $XDG_STATE_HOME/quillcraft (else
// ~/.local/state/quillcraft), made on first write. A host may set another
// folder; an empty folder turns the file off.
DRAWDECK_API void setLogFolder(const std::string& folder);
// Back to the default folder, read from the environment again.
DRAWDECK_API void useDefaultLogFolder();
// The file messages go to; empty when there is none.
DRAWDECK_API std::string logFilePath();

// The debugger output of the process: standard error unless a host or test
// installs another sink; a null sink sends lines nowhere.
using DebugOutputSink = void (*)(const char* line);
DRAWDECK_API void setDebugOutputSink(DebugOutputSink sink);
DRAWDECK_API void writeToStandardError(const char* line);

DRAWDECK_API std::string formatTime(int64_t secondsSince1970, const char* format);
DRAWDECK_API std::string toString(int32_t value);
DRAWDECK_API std::string concat(const std::string& a, const std::string& b);
DRAWDECK_API int32_t toInt(const char* text);
// Appends every maximal run of characters without a delimiter character.
DRAWDECK_API void split(const std::string& text, const std::string& delimiters,
                        std::vector<std::string>& out);

// UTF-8 bytes with their UTF-16 form made on first request: characters past
// U+FFFF become surrogate pairs, malformed bytes U+FFFD.
class DRAWDECK_API Utf8Text {
public:
    explicit Utf8Text(const char* utf8);
    // Null when made from a null pointer.
    const char16_t* wide();
    // The UTF-16 text; with `swapBytes` the two bytes of every code unit
    // are exchanged.
    std::u16string wideString(bool swapBytes);

private:
    bool null;
    std::string bytes;
    bool converted = false;
    std::u16string units;
};

// UTF-16 text with its UTF-8 form made on first request: a surrogate pair
// becomes one four-byte character, a lone surrogate U+FFFD.
class DRAWDECK_API WideText {
public:
    explicit WideText(const char16_t* utf16);
    const char* utf8();

private:
    bool null;
    std::u16string units;
    bool converted = false;
    std::string bytes;
};

// The lock the library's handles and log count under.
struct CriticalSection {
    std::mutex mutex;
};
DRAWDECK_API CriticalSection* createCriticalSection();
DRAWDECK_API void deleteCriticalSection(CriticalSection* section);
DRAWDECK_API void enterCriticalSection(CriticalSection* section);
DRAWDECK_API void leaveCriticalSection(CriticalSection* section);

class DRAWDECK_API ScopedLock {
public:
    explicit ScopedLock(CriticalSection* s) : section(s) { enterCriticalSection(section); }
    ~ScopedLock() { leaveCriticalSection(section); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection* section;
};

} // namespace Epos
