#include "Base/OS/TempFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

namespace krOS {

using krString::IString;

namespace {

// The first `n` characters (whole surrogate pairs) with separators and
// other path-changing characters replaced, so that the text stays one
// file-name component.
IString safeComponent(const IString& text, unsigned maxChars)
{
    IString out;
    unsigned chars = 0;
    for (unsigned i = 0; i < text.length() && chars < maxChars; ++i, ++chars) {
        krwchar c = text[i];
        if (c == u'/' || c == u'\\' || c == 0)
            c = u'_';
        out.append(c);
        // Keep a surrogate pair together.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.length()) {
            ++i;
            out.append(static_cast<krwchar>(text[i]));
        }
    }
    return out;
}

Filename reserveUnique(const Filename& folder, const IString& prefix, const IString& suffix,
                       std::string* narrowName = nullptr)
{
    IString tail;
    char pid[24];
    std::snprintf(pid, sizeof pid, "%d", static_cast<int>(::getpid()));
    tail.assign(pid, krString::MultibyteEncoding);
    const IString cleanSuffix = safeComponent(suffix, suffix.length());
    if (!cleanSuffix.isEmpty()) {
        tail.append(u'.');
        tail.append(cleanSuffix);
    }
    IString pattern = folder.name();
    if (pattern.isEmpty())
        pattern = IString(u".");
    if (pattern[pattern.length() - 1] != u'/')
        pattern.append(u'/');
    pattern.append(safeComponent(prefix, 3));
    pattern.append(u"XXXXXX");

    std::string path = pattern.asMultibyte();
    const std::string tailBytes = tail.asMultibyte();
    path += tailBytes;
    const int fd = ::mkostemps(path.data(), static_cast<int>(tailBytes.size()), O_CLOEXEC);
    if (fd < 0)
        return Filename();
    ::close(fd);
    if (narrowName) {
        try {
            *narrowName = path;
        } catch (const std::bad_alloc&) {
            ::unlink(path.c_str());
            throw;
        }
    }
    // Named, or gone again: a reserved file nobody knows of would stay.
    try {
        return Filename(IString(path.c_str(), krString::MultibyteEncoding), Filename::separator());
    } catch (const std::bad_alloc&) {
        ::unlink(path.c_str());
        throw;
    }
}

bool startsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

bool endsWith(const std::string& s, const char* p)
{
    const std::size_t n = std::strlen(p);
    return s.size() >= n && s.compare(s.size() - n, n, p) == 0;
}

bool isDigitAt(const std::string& s, std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// File parts that known tools leave behind.
bool isToolLeftover(const std::string& n)
{
    if (startsWith(n, "vel") && endsWith(n, ".unload") && n.size() >= 3 + 7 + 3)
        return true;
    if (startsWith(n, "veliskTempWire.") && n.size() >= 15 + 1)
        return true;
    if (endsWith(n, ".kt$") && n.size() >= 4 + 1)
        return true;
    if (startsWith(n, "jam") && n.size() >= 3 + 4 + 3 && isDigitAt(n, n.size() - 1) &&
        n.compare(n.size() - 4, 3, "out") == 0)
        return true;
    if (startsWith(n, "jam") && n.size() >= 3 + 8 + 3 && endsWith(n, ".bat") && isDigitAt(n, n.size() - 5) &&
        n.compare(n.size() - 8, 3, "cmd") == 0)
        return true;
    return false;
}

constexpr long long kStaleSeconds = 604800;  // seven days

}  // namespace

Filename getTempDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir)
        dir = "/tmp";
    return Filename(IString(dir, krString::MultibyteEncoding), Filename::separator());
}

Filename createTmpFilename(IString suffix, const krwchar* prefix)
{
    return reserveUnique(getTempDirectory(), IString(prefix ? prefix : u"ZRTMP"), suffix);
}

Filename createNewFilenameVariant(Filename folder, const krwchar* prefix, IString suffix)
{
    return reserveUnique(folder, IString(prefix ? prefix : u"recover"), suffix);
}

Filename createNewFilenameVariant(Filename folder, const krwchar* prefix, IString suffix, std::string& narrowName)
{
    narrowName.reserve(narrowName.size() + 4096);
    narrowName.clear();
    return reserveUnique(folder, IString(prefix ? prefix : u"recover"), suffix, &narrowName);
}

int cleanupTempDirectory(const IString& folder)
{
    std::string dir = folder.asMultibyte();
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return 0;
    std::vector<std::string> candidates;
    while (dirent* e = ::readdir(d)) {
        if (isToolLeftover(e->d_name))
            candidates.push_back(e->d_name);
    }
    ::closedir(d);

    const long long now = static_cast<long long>(std::time(nullptr));
    const uid_t me = ::geteuid();
    int deleted = 0;
    for (const std::string& name : candidates) {
        const std::string path = (dir == "/" ? std::string() : dir) + "/" + name;
        struct stat st;
        // Only our own regular files: never another user's file, a link or
        // anything whose status cannot be read.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        if (now - static_cast<long long>(st.st_mtime) > kStaleSeconds && ::unlink(path.c_str()) == 0)
            ++deleted;
    }
    return deleted;
}

int cleanupTempDirectory()
{
    const Filename system = getTempDirectory();
    int count = cleanupTempDirectory(system.name());
    const std::string name = system.name().asMultibyte();
    if (name != "/tmp" && name != "\\tmp") {
        struct stat st;
        if (::stat("/tmp", &st) == 0 && S_ISDIR(st.st_mode))
            count += cleanupTempDirectory(IString(u"/tmp"));
    }
    return count;
}

}  // namespace krOS

extern "C" {

char* krOS_CreateTemporaryFileName(const char* suffix)
{
    const krOS::Filename name =
        krOS::createTmpFilename(krString::IString(suffix, krString::MultibyteEncoding), nullptr);
    return name.isEmpty() ? nullptr : name.name().copyAsMultibyte();
}

krwchar* krOS_CreateTemporaryFileNameW(const krwchar* suffix)
{
    const krOS::Filename name = krOS::createTmpFilename(krString::IString(suffix), nullptr);
    return name.isEmpty() ? nullptr : name.name().copyAsWChar();
}

char* krOS_GetTemporaryDirectory() { return krOS::getTempDirectory().name().copyAsMultibyte(); }

krwchar* krOS_GetTemporaryDirectoryW() { return krOS::getTempDirectory().name().copyAsWChar(); }

}  // extern "C"
