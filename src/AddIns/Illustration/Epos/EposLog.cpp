/*
 * Writes log lines to a debug sink and a file, and holds the text helpers that go with them.
 * logMessage() is the centre: it tests the level, builds one line with formatTime() and
 * logLevelName(), hands it to the sink, then appends it to the path from logFilePathLocked(). The
 * threshold and the sink are atomics read without a lock, while the folder and the restart flag
 * are touched only under logLock. The converters and splitters keep no shared state.
 */
#include "AddIns/Illustration/Epos/EposLog.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Epos {

namespace {

std::atomic<LogLevel> threshold{LogWarning};
std::atomic<DebugOutputSink> debugSink{&writeToStandardError};
// The log lock and what it guards: the restart flag and the file's folder.
std::mutex logLock;
// Set when a write leaves the file at the size limit; the next successful open then truncates the
// file and clears it.
bool restartLog = false;
// Tells "not decided yet" apart from a folder deliberately set to empty, which turns the file off.
bool logFolderSet = false;
std::string logFolder;

std::string defaultLogFolder()
{
    // Relative values are ignored, as the base-directory rules say.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/quillcraft";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/state/quillcraft";
    return std::string();
}

// Makes the folder and its missing parents, private to the user.
void makeLogFolder(const std::string& folder)
{
    // The search starts at 1 to pass over the root slash. For "/home/u/x" the calls make "/home",
    // "/home/u" and, once no slash is left, the whole path. Results are ignored because folders
    // that exist already fail here too; the second fopen in logMessage() shows whether it worked.
    for (std::string::size_type slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
}

// The caller must hold logLock, since this may fill in logFolder. Code already under the lock
// calls this and not logFilePath(), which would lock the same non-recursive mutex again.
std::string logFilePathLocked()
{
    if (!logFolderSet) {
        logFolder = defaultLogFolder();
        logFolderSet = true;
    }
    return logFolder.empty() ? std::string() : logFolder + "/epos.log";
}

// Indexed by LogLevel, so the order must follow the constants LogSevere (0) to LogFinest (5).
const char* const kLevelNames[] = {"SEVERE", "WARNING", "INFO", "FINE", "FINER", "FINEST"};

} // namespace

LogLevel getLogLevel()
{
    return threshold.load(std::memory_order_relaxed);
}

void setLogLevel(LogLevel level)
{
    threshold.store(level, std::memory_order_relaxed);
}

std::string logLevelName(LogLevel level)
{
    // The range test guards the array index; a level outside 0 to 5 gives an empty name.
    return level >= 0 && level <= LogFinest ? kLevelNames[level] : "";
}

// The match is exact, including case: "FINE" gives 3, while "fine" or an unknown name gives
// LogInfo.
LogLevel logLevelFromName(const std::string& name)
{
    for (LogLevel l = LogSevere; l <= LogFinest; ++l)
        if (name == kLevelNames[l])
            return l;
    return LogInfo;
}

void setDebugOutputSink(DebugOutputSink sink)
{
    debugSink.store(sink);
}

void writeToStandardError(const char* line)
{
    std::fputs(line, stderr);
}

void setLogFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(logLock);
    logFolder = folder;
    logFolderSet = true;
}

void useDefaultLogFolder()
{
    std::lock_guard<std::mutex> guard(logLock);
    // Only the flag is cleared; the environment is read at the next path lookup.
    logFolderSet = false;
}

std::string logFilePath()
{
    std::lock_guard<std::mutex> guard(logLock);
    return logFilePathLocked();
}

LogLevel logMessage(const char* className, const char* methodName, const char* message, LogLevel level)
{
    // Read once, so the value returned is the one the message was tested against, even if another
    // thread changes it meanwhile.
    const LogLevel limit = getLogLevel();
    if (level > limit)
        return limit;
    std::ostringstream line;
    line << formatTime(int64_t(std::time(nullptr)), "[%Y.%m.%d %H:%M:%S]") << " [" << long(::gettid()) << "] "
         << logLevelName(level) << " " << (message ? message : "") << "\t" << (className ? className : "")
         << "::" << (methodName ? methodName : "") << "()\n";
    const std::string text = line.str();
    // Loaded once into a local, so a sink set to null meanwhile cannot slip in between test and
    // call. The call comes before logLock is taken, so a sink may itself ask for logFilePath().
    if (DebugOutputSink sink = debugSink.load())
        sink(text.c_str());

    FILE* file = nullptr;
    {
        // Held from the path lookup to the size check, so that threads neither mix their lines nor
        // act on an outdated restart flag.
        std::lock_guard<std::mutex> guard(logLock);
        const std::string path = logFilePathLocked();
        if (!path.empty()) {
            file = std::fopen(path.c_str(), restartLog ? "w" : "a");
            // The folder is made only after an open fails, which spares the usual case the mkdir
            // calls. If the second open fails too, the file misses this message and a pending
            // restart stays pending.
            if (!file) {
                makeLogFolder(logFolder);
                file = std::fopen(path.c_str(), restartLog ? "w" : "a");
            }
        }
        if (file) {
            restartLog = false;
            std::fwrite(text.data(), 1, text.size(), file);
            std::fflush(file);
            // After the write the position is the end of the file, so it serves as the size. A
            // file that reaches exactly 10485760 bytes already counts as full.
            if (std::ftell(file) >= kLogSizeLimit)
                restartLog = true;
        }
    }
    if (file)
        std::fclose(file);
    return limit;
}

std::string formatTime(int64_t secondsSince1970, const char* format)
{
    const std::time_t t = std::time_t(secondsSince1970);
    std::tm local{};
    char buffer[254] = {};
    // localtime_r fills the caller's own struct, which matters because logMessage() gets here
    // without holding logLock. A null format leaves the zeroed buffer, so the result is empty.
    if (format && localtime_r(&t, &local))
        std::strftime(buffer, sizeof buffer, format, &local);
    return buffer;
}

std::string toString(int32_t value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}

std::string concat(const std::string& a, const std::string& b)
{
    return a + b;
}

int32_t toInt(const char* text)
{
    if (!text)
        return 0;
    // atoi's reading, without its undefined overflow: the value saturates.
    const long long v = std::strtoll(text, nullptr, 10);
    // "3000000000" becomes 2147483647, "12ab" becomes 12 and "abc" becomes 0.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

// Each character of `delimiters` separates on its own, and empty fields vanish: ",a,,b" split at
// "," adds "a" and "b". What `out` already holds stays.
void split(const std::string& text, const std::string& delimiters, std::vector<std::string>& out)
{
    std::string::size_type start = text.find_first_not_of(delimiters);
    while (start != std::string::npos) {
        const std::string::size_type end = text.find_first_of(delimiters, start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = text.find_first_not_of(delimiters, end);
    }
}

// ---------------------------------------------------------------------------
// Text conversion

Utf8Text::Utf8Text(const char* utf8) : null(utf8 == nullptr), bytes(utf8 ? utf8 : "") {}

const char16_t* Utf8Text::wide()
{
    if (null)
        return nullptr;
    if (!converted) {
        // Read as unsigned, since plain char may be signed and bytes from 0x80 up would then
        // compare as negative.
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.c_str());
        while (*p) {
            const unsigned char lead = *p++;
            if (lead < 0x80) {
                units.push_back(char16_t(lead));
                continue;
            }
            int more = lead >= 0xF0 && lead < 0xF8   ? 3
                       : lead >= 0xE0 && lead < 0xF0 ? 2
                       : lead >= 0xC0 && lead < 0xE0 ? 1
                                                     : -1;
            if (more < 0) {
                // A continuation byte where a character should start, or no
                // lead byte of UTF-8 at all.
                units.push_back(char16_t(0xFFFD));
                continue;
            }
            // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three
            // following bytes. E2 82 AC starts as 2, grows to 0x82 and ends as 0x20AC.
            uint32_t value = lead & (0x3Fu >> more);
            int taken = 0;
            // The terminating zero is no continuation byte, so a sequence cut off by the end stops
            // here.
            while (taken < more && (*p & 0xC0) == 0x80) {
                value = (value << 6) | (*p++ & 0x3F);
                ++taken;
            }
            // The smallest value that needs each length, indexed by `more`. C0 80 decodes to 0,
            // below 0x80, and is therefore rejected as overlong.
            static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
            if (taken < more || value < kSmallest[more] || value > 0x10FFFF ||
                (value >= 0xD800 && value < 0xE000)) {
                // Cut short (the byte that ended it starts the next
                // character), overlong, out of range or a surrogate.
                units.push_back(char16_t(0xFFFD));
            } else if (value > 0xFFFF) {
                // U+1F600 less 0x10000 is 0xF600; its upper bits give D83D and its low ten bits
                // DE00.
                units.push_back(char16_t(0xD800 + ((value - 0x10000) >> 10)));
                units.push_back(char16_t(0xDC00 + ((value - 0x10000) & 0x3FF)));
            } else {
                units.push_back(char16_t(value));
            }
        }
        converted = true;
    }
    return units.c_str();
}

std::u16string Utf8Text::wideString(bool swapBytes)
{
    const char16_t* w = wide();
    std::u16string s = w ? w : u"";
    // For example 0x20AC becomes 0xAC20.
    if (swapBytes)
        for (char16_t& c : s)
            c = char16_t(((c & 0xFF) << 8) | (c >> 8));
    return s;
}

WideText::WideText(const char16_t* utf16) : null(utf16 == nullptr), units(utf16 ? utf16 : u"") {}

const char* WideText::utf8()
{
    if (null)
        return nullptr;
    if (!converted) {
        for (size_t i = 0; i < units.size(); ++i) {
            uint32_t c = units[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                units[i + 1] < 0xE000) {
                // Undoes the split in Utf8Text::wide(): D83D DE00 gives 0x1F600. The increment
                // consumes the second unit, which the loop would otherwise take for a lone
                // surrogate.
                c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            } else if (c >= 0xD800 && c < 0xE000) {
                c = 0xFFFD; // a lone surrogate has no UTF-8 form
            }
            if (c < 0x80) {
                bytes.push_back(char(c));
            } else if (c < 0x800) {
                bytes.push_back(char(0xC0 | (c >> 6)));
                bytes.push_back(char(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                bytes.push_back(char(0xE0 | (c >> 12)));
                bytes.push_back(char(0x80 | ((c >> 6) & 0x3F)));
                bytes.push_back(char(0x80 | (c & 0x3F)));
            } else {
                bytes.push_back(char(0xF0 | (c >> 18)));
                bytes.push_back(char(0x80 | ((c >> 12) & 0x3F)));
                bytes.push_back(char(0x80 | ((c >> 6) & 0x3F)));
                bytes.push_back(char(0x80 | (c & 0x3F)));
            }
        }
        converted = true;
    }
    return bytes.c_str();
}

// ---------------------------------------------------------------------------
// Locks

CriticalSection* createCriticalSection()
{
    return new CriticalSection;
}

// The section must have been left by then: destroying a locked std::mutex is undefined.
// SharedRef::release() keeps to this by leaving before it deletes.
void deleteCriticalSection(CriticalSection* section)
{
    delete section;
}

// Not recursive: a thread that already holds the section must not enter it again.
void enterCriticalSection(CriticalSection* section)
{
    section->mutex.lock();
}

void leaveCriticalSection(CriticalSection* section)
{
    section->mutex.unlock();
}

} // namespace Epos
