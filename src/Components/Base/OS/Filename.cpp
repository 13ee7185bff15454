#include "Base/OS/Filename.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace krOS {

using krString::IString;

namespace {

using Text = std::u16string;
constexpr char16_t kBackslash = u'\\';
constexpr char16_t kSlash = u'/';

// The '/' form has no drives and no network shares.
bool isPosixForm(char16_t sep) { return sep == kSlash; }

Text toText(const IString& s) { return Text(s.asWChar(), s.length()); }
IString toIString(const Text& t) { return IString(t.data(), static_cast<int>(t.size())); }

void convertSeparators(Text& t, char16_t sep)
{
    if (sep == kSlash) {
        for (char16_t& c : t)
            if (c == kBackslash)
                c = kSlash;
    } else {
        for (char16_t& c : t)
            if (c == kSlash)
                c = sep;
    }
}

// A doubled separator at index 0 stays: it starts a network name.
void removeDuplicateSeparators(Text& t, char16_t sep)
{
    const Text twice(2, sep);
    std::size_t pos = t.find(twice, t.size() > 1 ? 1 : 0);
    while (pos != Text::npos) {
        t.erase(pos, 1);
        pos = t.find(twice, pos);
    }
}

void removeTrailingSeparators(Text& t, char16_t sep)
{
    if (!isPosixForm(sep)) {
        // C:\ is a root.
        if (t.size() == 3 && t[1] == u':' && t[2] == sep)
            return;
        // \\server\ keeps its separator.
        if (t.size() >= 3 && t[0] == sep && t[1] == sep && t.rfind(sep) == t.find(sep, 2))
            return;
    }
    while (t.size() > 1 && t.back() == sep)
        t.pop_back();
}

void collapseUpComponents(Text& t, char16_t sep)
{
    const Text up{sep, u'.', u'.', sep};
    for (;;) {
        const std::size_t p = t.find(up);
        if (p == Text::npos)
            return;
        const Text head = t.substr(0, p);
        const Text tail = t.substr(p + 4);
        if (isPosixForm(sep)) {
            // Here ".." is the parent of the folder the part before it
            // leads to, which only the file system knows (a link to a
            // folder elsewhere): it stays for the system to resolve, save
            // above the root (the root) and after "." (this folder's).
            if (head.empty())
                t = sep + tail;
            else if (head == u".")
                t = Text(u"..") + sep + tail;
            else
                return;
            continue;
        }
        const std::size_t lastSep = head.rfind(sep);
        if (lastSep != Text::npos) {
            t = head.substr(0, lastSep + 1) + tail;
        } else if (head == u"..") {
            return;
        } else if (head == u".") {
            t = Text(u"..") + sep + tail;
        } else if (head.empty()) {
            // Nothing lies above the root: \..\x is \x.
            t = sep + tail;
        } else if (!isPosixForm(sep) && head.size() == 2 && head[1] == u':') {
            // Nor above a drive's root: C:\..\x is C:\x.
            t = head + sep + tail;
        } else {
            t = tail;
        }
    }
}

// The separators of a text are made one, not its up components: see
// collapseUpComponents.
Text canonical(Text t, char16_t sep)
{
    convertSeparators(t, sep);
    removeDuplicateSeparators(t, sep);
    removeTrailingSeparators(t, sep);
    collapseUpComponents(t, sep);
    return t;
}

Text joined(const Text& a, const Text& b, char16_t sep)
{
    if (a.empty() && b.empty())
        return Text();
    Text t;
    if (b.empty())
        t = a;
    else if (a.empty() || (!isPosixForm(sep) && a.size() == 2 && a[1] == u':'))
        t = a + b;
    else
        t = a + sep + b;
    // Separators are not converted: a '/' inside a joined part stays.
    removeDuplicateSeparators(t, sep);
    removeTrailingSeparators(t, sep);
    collapseUpComponents(t, sep);
    return t;
}

}  // namespace

struct FilenameSplit {
    IString prefix, dirname, basename, baseTrunk, baseSuffix;
    krwchar separator;
};

namespace {

void splitText(const Text& t, char16_t sep, FilenameSplit& out)
{
    const std::size_t n = t.size();
    if (n == 0)
        return;
    const bool windows = !isPosixForm(sep);
    Text prefix, rest;
    bool network = false;
    if (n < 2) {
        rest = t;
    } else if (windows && t[1] == u':') {
        prefix = t.substr(0, 2);
        rest = t.substr(2);
    } else if (windows && t[0] == kBackslash && t[1] == kBackslash) {
        const std::size_t p = t.find(kBackslash, 2);
        const std::size_t q = (p == Text::npos || p == n - 1) ? Text::npos : t.find(kBackslash, p + 1);
        if (q == Text::npos) {
            prefix = t;
        } else {
            prefix = t.substr(0, q);
            if (q != n - 1) {
                rest = t.substr(q + 1);
                network = true;
            }
        }
    } else {
        rest = t;
    }

    Text dir, file;
    if (rest.size() == 1 && rest[0] == sep) {
        dir = rest;
    } else {
        const std::size_t r = rest.rfind(sep);
        if (r == 0) {
            dir = Text(1, sep);
            file = rest.substr(1);
        } else if (r == Text::npos) {
            file = rest;
        } else {
            dir = rest.substr(0, r);
            file = rest.substr(r + 1);
        }
    }
    if (network && !dir.empty())
        dir = prefix + kBackslash + dir;
    else
        dir = prefix + dir;

    Text trunk, suffix;
    if (!file.empty() && file != u".") {
        const std::size_t d = file.rfind(u'.');
        if (d == Text::npos) {
            trunk = file;
        } else {
            trunk = file.substr(0, d);
            suffix = file.substr(d + 1);
        }
    }
    out.prefix = toIString(prefix);
    out.dirname = toIString(dir);
    out.basename = toIString(file);
    out.baseTrunk = toIString(trunk);
    out.baseSuffix = toIString(suffix);
}

IString fromNarrow(const char* text) { return IString(text, krString::MultibyteEncoding); }

}  // namespace

Filename::Filename() : m_separator(separator()), m_split(nullptr) {}

Filename::Filename(const Filename& other)
    : m_separator(other.m_separator), m_name(other.m_name), m_split(nullptr)
{
}

Filename::Filename(const IString& path) : Filename(path, separator()) {}

Filename::Filename(const IString& path, krwchar sep)
    : m_separator(sep), m_name(toIString(canonical(toText(path), sep))), m_split(nullptr)
{
}

Filename::Filename(const krwchar* path) : Filename(IString(path), separator()) {}

Filename::Filename(const krString::CString& path, char sep)
    : Filename(fromNarrow(path.asChar()), static_cast<krwchar>(static_cast<unsigned char>(sep)))
{
}

Filename::Filename(const char* path, char sep)
    : Filename(fromNarrow(path), static_cast<krwchar>(static_cast<unsigned char>(sep)))
{
}

Filename::Filename(const IString& dir, const IString& name)
    : m_separator(separator()), m_name(toIString(joined(toText(dir), toText(name), separator()))),
      m_split(nullptr)
{
}

Filename::Filename(const Filename& dir, const Filename& name)
    : m_separator(dir.m_separator),
      m_name(toIString(joined(toText(dir.m_name), toText(name.m_name), dir.m_separator))),
      m_split(nullptr)
{
}

Filename::~Filename() { dropSplit(); }

Filename& Filename::operator=(const Filename& other)
{
    if (this != &other) {
        dropSplit();
        m_separator = other.m_separator;
        m_name = other.m_name;
    }
    return *this;
}

Filename& Filename::operator=(const IString& path)
{
    dropSplit();
    m_name = toIString(canonical(toText(path), m_separator));
    return *this;
}

void Filename::dropSplit()
{
    delete m_split;
    m_split = nullptr;
}

const FilenameSplit& Filename::split() const
{
    if (!m_split) {
        // Kept only once whole: memory that runs out part way frees it.
        std::unique_ptr<FilenameSplit> s(new FilenameSplit());
        s->separator = m_separator;
        splitText(toText(m_name), m_separator, *s);
        m_split = s.release();
    }
    return *m_split;
}

const IString& Filename::prefix() const { return split().prefix; }
const IString& Filename::dirname() const { return split().dirname; }
const IString& Filename::basename() const { return split().basename; }
const IString& Filename::baseTrunk() const { return split().baseTrunk; }
const IString& Filename::baseSuffix() const { return split().baseSuffix; }

kr::vector<IString> Filename::components() const
{
    const FilenameSplit& s = split();
    kr::vector<IString> parts;
    parts.reserve(5);
    parts.push_back(s.prefix);
    parts.push_back(s.dirname);
    parts.push_back(s.basename);
    parts.push_back(s.baseTrunk);
    parts.push_back(s.baseSuffix);
    return parts;
}

bool Filename::isAbsolute() const
{
    const unsigned n = m_name.length();
    if (isPosixForm(m_separator))
        return n >= 1 && m_name[0] == kSlash;
    if (n >= 2 && m_name[0] == kBackslash && m_name[1] == kBackslash)
        return true;
    return n >= 3 && m_name[1] == u':' && m_name[2] == kBackslash;
}

IString Filename::join(const IString& a, const IString& b) { return Filename(a, b).name(); }

IString Filename::join(const IString& a, const IString& b, const IString& c)
{
    return join(join(a, b), c);
}

IString Filename::join(const IString& a, const IString& b, const IString& c, const IString& d)
{
    return join(join(a, b), join(c, d));
}

void Filename::getCwd()
{
    // glibc sizes the buffer itself, so long directories are reported whole.
    char* cwd = ::getcwd(nullptr, 0);
    *this = Filename(cwd ? fromNarrow(cwd) : IString(), separator());
    std::free(cwd);
}

bool Filename::setCwd() const { return ::chdir(m_name.asMultibyte()) == 0; }

bool Filename::makeDir() const
{
    if (m_name.isEmpty())
        return false;
    return ::mkdir(m_name.asMultibyte(), 0777) == 0;
}

std::string resolvedPath(const std::string& path)
{
    if (path.empty())
        return path;
    auto real = [](const std::string& p, std::string& out) {
        char* r = ::realpath(p.c_str(), nullptr);
        if (!r)
            return false;
        out = r;
        std::free(r);
        return true;
    };
    std::string whole;
    if (real(path, whole))
        return whole;
    // No file there yet (or a link to none): its folder, and the name in it.
    const std::size_t slash = path.find_last_not_of('/') == std::string::npos ? std::string::npos
                                                                                : path.rfind('/', path.find_last_not_of('/'));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return path;
    const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/")
                                                                                           : path.substr(0, slash);
    std::string resolved;
    if (!real(folder, resolved))
        return path;
    return (resolved == "/" ? std::string() : resolved) + "/" + name;
}

}  // namespace krOS

namespace {

void writePart(const krString::IString& part, char* out)
{
    if (!out)
        return;
    const char* text = part.asMultibyte();
    std::memcpy(out, text, std::strlen(text) + 1);
}

}  // namespace

extern "C" {

void krOS_FilenamePrefix(const char* path, char* out) { writePart(krOS::Filename(path).prefix(), out); }
void krOS_FilenameDirname(const char* path, char* out) { writePart(krOS::Filename(path).dirname(), out); }
void krOS_FilenameBasename(const char* path, char* out)
{
    writePart(krOS::Filename(path).basename(), out);
}
void krOS_FilenameBaseTrunk(const char* path, char* out)
{
    writePart(krOS::Filename(path).baseTrunk(), out);
}
void krOS_FilenameBaseSuffix(const char* path, char* out)
{
    writePart(krOS::Filename(path).baseSuffix(), out);
}
unsigned char krOS_FilenameMakeDir(const char* path) { return krOS::Filename(path).makeDir() ? 1 : 0; }
void krOS_FilenameJoin(const char* dir, const char* name, char* out)
{
    writePart(krOS::Filename::join(krString::IString(dir, krString::MultibyteEncoding),
                                   krString::IString(name, krString::MultibyteEncoding)),
              out);
}

}  // extern "C"
