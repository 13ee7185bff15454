#include "AddIns/Illustration/Epos/EposLog.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace Epos {

namespace {

std::atomic<LogLevel> threshold{LogWarning};
std::atomic<DebugOutputSink> debugSink{nullptr};
// The log lock and the restart flag it guards.
std::mutex logLock;
bool restartLog = false;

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
    return level >= 0 && level <= LogFinest ? kLevelNames[level] : "";
}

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

LogLevel logMessage(const char* className, const char* methodName, const char* message, LogLevel level)
{
    const LogLevel limit = getLogLevel();
    if (level > limit)
        return limit;
    std::ostringstream line;
    line << formatTime(int64_t(std::time(nullptr)), "[%Y.%m.%d %H:%M:%S]") << " [" << long(::gettid()) << "] "
         << logLevelName(level) << " " << (message ? message : "") << "\t" << (className ? className : "")
         << "::" << (methodName ? methodName : "") << "()\n";
    const std::string text = line.str();
    if (DebugOutputSink sink = debugSink.load())
        sink(text.c_str());

    FILE* file = nullptr;
    {
        std::lock_guard<std::mutex> guard(logLock);
        file = std::fopen("epos.log", restartLog ? "w" : "a");
        if (file) {
            restartLog = false;
            std::fwrite(text.data(), 1, text.size(), file);
            std::fflush(file);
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
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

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
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.c_str());
        while (*p) {
            const unsigned char lead = *p;
            int ones = 0;
            while (ones < 8 && (lead & (0x80u >> ones)))
                ++ones;
            if (ones == 0) {
                units.push_back(char16_t(lead));
                ++p;
                continue;
            }
            if (ones == 1) {
                // A continuation byte where a sequence should start.
                units.push_back(char16_t(lead & 0x7F));
                ++p;
                continue;
            }
            uint32_t value = ones < 8 ? lead & (0xFFu >> (ones + 1)) : 0;
            ++p;
            for (int i = 1; i < ones; ++i) {
                if ((*p & 0xC0) != 0x80)
                    break; // ends early; the byte is not consumed
                value = (value << 6) | (*p & 0x3F);
                ++p;
            }
            units.push_back(char16_t(value & 0xFFFF));
        }
        converted = true;
    }
    return units.c_str();
}

std::u16string Utf8Text::wideString(bool swapBytes)
{
    const char16_t* w = wide();
    std::u16string s = w ? w : u"";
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
        for (char16_t c : units) {
            if (c < 0x80) {
                bytes.push_back(char(c));
            } else if (c < 0x800) {
                bytes.push_back(char(0xC0 | (c >> 6)));
                bytes.push_back(char(0x80 | (c & 0x3F)));
            } else {
                bytes.push_back(char(0xE0 | (c >> 12)));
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

void deleteCriticalSection(CriticalSection* section)
{
    delete section;
}

void enterCriticalSection(CriticalSection* section)
{
    section->mutex.lock();
}

void leaveCriticalSection(CriticalSection* section)
{
    section->mutex.unlock();
}

} // namespace Epos
