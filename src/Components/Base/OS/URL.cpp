#include "Base/OS/URL.h"

#include <climits>
#include <cstring>
#include <string>

namespace krOS {

using krString::CString;

namespace {

const char kBackslash = '\\';

std::string text(const CString& s) { return std::string(s.asChar(), s.length()); }
CString cstr(const std::string& s) { return CString(s.data(), static_cast<int>(s.size())); }

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool isIllegal(unsigned char c, const char* extra)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return false;
    if (c < 0x20 || c == 0x7f)
        return true;
    if (std::strchr(" \"#$&+,;<=>?@^`{|}", c))
        return true;
    return extra && std::strchr(extra, c) != nullptr;
}

bool hasIllegal(const CString& s, const char* extra)
{
    for (unsigned i = 0; i < s.length(); ++i)
        if (isIllegal(static_cast<unsigned char>(s[i]), extra))
            return true;
    return false;
}

CString utf8(const krString::IString& s) { return CString(s.asUTF8()); }

}  // namespace

URL::URL(const CString& source) : m_port(80), m_trailingSeparator(false)
{
    m_raw.path = "/";
    parse(source);
}

void URL::parse(const CString& source)
{
    const std::string t = text(source);
    const std::size_t scheme = t.find("://");
    const bool local = scheme == std::string::npos || scheme == 1;  // no scheme, or a drive letter
    if (local) {
        m_protocol = "file";
        m_trailingSeparator = t.empty() || t.back() == kBackslash;
        m_raw.path = removeTrailingSeparators(canonicalize(source, kBackslash), kBackslash);
    } else {
        m_protocol = cstr(lower(t.substr(0, scheme)));
        const std::size_t restStart = scheme + 3;
        if (m_protocol == "file") {
            std::string path = restStart < t.size() ? t.substr(restStart) : std::string("/");
            // file:///C:/dir names the drive path C:\dir.
            if (path.size() > 2 && path[0] == '/' && path[2] == ':')
                path.erase(0, 1);
            m_raw.path = removeTrailingSeparators(canonicalize(cstr(path), kBackslash), kBackslash);
        } else {
            if (m_protocol == "https")
                m_port = 443;
            else if (m_protocol == "telnet")
                m_port = 23;
            else if (m_protocol == "ftp")
                m_port = 21;

            std::string rest;
            std::string authority;
            if (restStart < t.size()) {
                const std::size_t slash = t.find('/', restStart);
                if (slash != std::string::npos) {
                    authority = t.substr(restStart, slash - restStart);
                    rest = t.substr(slash);
                } else if (t[restStart] != '#' && t[restStart] != '?') {
                    authority = t.substr(restStart);
                } else {
                    rest = t.substr(restStart);
                }
            } else {
                rest = "/";
            }
            if (!authority.empty()) {
                authority = lower(authority);
                const std::size_t colon = authority.find(':');
                m_host = cstr(authority.substr(0, colon));
                if (colon != std::string::npos && colon + 1 < authority.size()) {
                    // Leading digits only; saturate rather than overflow.
                    int64_t port = 0;
                    for (std::size_t i = colon + 1; i < authority.size(); ++i) {
                        const char c = authority[i];
                        if (c < '0' || c > '9')
                            break;
                        port = port * 10 + (c - '0');
                        if (port > INT32_MAX)
                            port = INT32_MAX;
                    }
                    m_port = static_cast<int32_t>(port);
                }
            }
            m_authority = cstr(authority);
            if (!rest.empty()) {
                const std::size_t q = rest.find('?');
                const std::size_t pathEnd = q != std::string::npos ? q : rest.find('#');
                m_raw.path = canonicalize(cstr(rest.substr(0, pathEnd)), '/');
                std::size_t hashFrom = 0;
                if (q != std::string::npos) {
                    const std::size_t h = rest.find('#', q + 1);
                    m_raw.query = cstr(rest.substr(q + 1, h == std::string::npos ? std::string::npos : h - q - 1));
                    hashFrom = q + 1;
                }
                const std::size_t h = rest.find('#', hashFrom);
                if (h != std::string::npos && (q == std::string::npos || h > q))
                    m_raw.fragment = cstr(rest.substr(h + 1));
            }
        }
    }

    m_escaped.path = encode(m_raw.path);
    m_escaped.query = encode(m_raw.query);
    m_escaped.fragment = encode(m_raw.fragment);
    if (m_protocol == "file") {
        m_rawFile = Filename(m_raw.path, kBackslash);
        m_escapedFile = Filename(m_escaped.path, kBackslash);
    } else {
        m_rawFile = Filename(removeTrailingSeparators(m_raw.path, '/'), '/');
        m_escapedFile = Filename(removeTrailingSeparators(m_escaped.path, '/'), '/');
    }
}

char URL::getSeparator() const { return isLocalFile() ? kBackslash : '/'; }
bool URL::isLocalFile() const { return m_protocol == "file"; }
bool URL::IsIMan() const { return m_protocol == "iman"; }

CString URL::getFullURL(bool escaped) const
{
    const _info& p = part(escaped);
    std::string s = text(m_protocol) + "://" + text(m_authority);
    if (p.path.length())
        s += text(p.path);
    // Appended piece by piece: gcc 12 sees a bogus overlap in "?" + string.
    if (p.query.length())
        s.append(1, '?').append(text(p.query));
    if (p.fragment.length())
        s.append(1, '#').append(text(p.fragment));
    return cstr(s);
}

CString URL::getName(bool escaped) const
{
    const CString& path = part(escaped).path;
    if (isLocalFile()) {
        if (m_trailingSeparator)
            return removeDuplicateSeparators(cstr(text(path) + getSeparator()), getSeparator());
        return removeDuplicateSeparators(path, '/');
    }
    return cstr(text(m_protocol) + "://" + text(m_authority) + text(path));
}

CString URL::getCanonicalPath(bool escaped) const { return canonicalize(part(escaped).path, getSeparator()); }

CString URL::getDirname(bool escaped) const
{
    const std::string folder = text(dirname(escaped));
    if (isLocalFile())
        return removeDuplicateSeparators(cstr(folder + getSeparator()), getSeparator());
    std::string s = text(m_protocol) + "://" + text(m_authority);
    if (!folder.empty()) {
        s += folder;
        if (folder.back() != '/')
            s += '/';
    }
    return cstr(s);
}

CString URL::basename(bool escaped) const { return utf8(file(escaped).basename()); }
CString URL::baseTrunk(bool escaped) const { return utf8(file(escaped).baseTrunk()); }
CString URL::baseSuffix(bool escaped) const { return utf8(file(escaped).baseSuffix()); }
CString URL::dirname(bool escaped) const { return utf8(file(escaped).dirname()); }

bool URL::isAbsolute() const { return m_rawFile.isAbsolute(); }
bool URL::isAbsolutePath() const { return !isLocalFile() || isAbsolute(); }

bool URL::comparePath(const URL& other) const
{
    if (isLocalFile())
        return getName(false).compareNoCase(other.getName(false)) == 0;
    return getName(false) == other.getName(false);
}

bool URL::hasIllegalCharacters() const
{
    return hasIllegal(m_escaped.path, "[]") || hasIllegal(m_host, "\\:/") || hasIllegal(m_protocol, "\\:/[]");
}

bool URL::hasIllegalCharacters(const CString& s) { return hasIllegal(s, nullptr); }

int URL::hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

char URL::hexDigit(int value) { return "0123456789ABCDEF"[value & 15]; }

CString URL::encode(const CString& s)
{
    std::string out;
    out.reserve(s.length());
    for (unsigned i = 0; i < s.length(); ++i) {
        const char c = s[i];
        if (c == ' ' || c == '%' || c == '<' || c == '>') {
            const unsigned char u = static_cast<unsigned char>(c);
            out += '%';
            out += hexDigit(u >> 4);
            out += hexDigit(u);
        } else {
            out += c;
        }
    }
    return cstr(out);
}

CString URL::decode(const CString& s)
{
    std::string out;
    const unsigned n = s.length();
    for (unsigned i = 0; i < n; ++i) {
        const char c = s[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (n - i - 1 < 2)
            break;
        out += static_cast<char>(hexDigitValue(s[i + 1]) * 16 + hexDigitValue(s[i + 2]));
        i += 2;
    }
    return cstr(out);
}

CString URL::decode(const char* s) { return decode(CString(s)); }
CString URL::decode(const krString::IString& s) { return decode(utf8(s)); }

CString URL::canonicalize(const CString& s, char sep)
{
    const char other = sep == '/' ? kBackslash : '/';
    std::string t = text(s);
    for (char& c : t)
        if (c == other)
            c = sep;
    return removeDuplicateSeparators(cstr(t), sep);
}

CString URL::removeDuplicateSeparators(const CString& s, char sep)
{
    const std::string t = text(s);
    std::string out;
    out.reserve(t.size());
    std::size_t i = 0;
    while (i < t.size()) {
        if (t[i] != sep) {
            out += t[i++];
            continue;
        }
        std::size_t j = i;
        while (j < t.size() && t[j] == sep)
            ++j;
        // A leading double separator (a network path) survives.
        const bool keepTwo = i == 0 && j - i >= 2 && t.size() > 1;
        out.append(keepTwo ? 2 : 1, sep);
        i = j;
    }
    return cstr(out);
}

CString URL::removeTrailingSeparators(const CString& s, char sep)
{
    std::string t = text(s);
    if (t.size() == 3 && t[1] == ':' && t[2] == sep)
        return s;  // a drive root
    if (t.size() >= 3 && t[0] == sep && t[1] == sep && t.rfind(sep) == t.find(sep, 3))
        return s;  // \\server\ keeps its separator
    while (t.size() > 1 && t.back() == sep)
        t.pop_back();
    return cstr(t);
}

}  // namespace krOS

bool isAbsolutePath(const char* text) { return krOS::URL(krString::CString(text)).isAbsolutePath(); }
bool isLocalFile(const char* text) { return krOS::URL(krString::CString(text)).isLocalFile(); }
