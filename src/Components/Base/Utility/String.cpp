// The string classes.
#include "Base/Utility/String.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "Base/Utility/CharClass.h"
#include "Base/Utility/Format.h"
#include "Base/Utility/Hash.h"
#include "Base/Utility/TextConvert.h"

// The leak checker of some sanitizer runtimes does not see the thread-local
// blocks of other threads: records only a thread's cache holds would count
// as leaked, so the cache is made a root of its own.
#if defined(__SANITIZE_ADDRESS__)
#define KR_STRING_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KR_STRING_LEAK_CHECKED 1
#endif
#endif
#ifdef KR_STRING_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace krString {

struct CStringImpl {
    std::string text;
};

struct IStringImpl {
    std::u16string text;
    // The narrow form belongs to the current text only while this is false.
    bool narrowStale = true;
    Encoding narrowEncoding = MultibyteEncoding;
    std::string narrow;
    // 0 unknown, 1 lossless, 2 characters were lost.
    int32_t narrowLossless = 0;

    void changed()
    {
        narrowStale = true;
        narrowLossless = 0;
    }
};

namespace {

constexpr unsigned kMaxSize = 4294967294u;

template <class S>
std::size_t clampPos(unsigned pos, const S& s)
{
    return pos > s.size() ? s.size() : pos;
}

// n characters from pos, npos or too many meaning to the end.
template <class S>
std::size_t clampCount(std::size_t pos, unsigned n, const S& s)
{
    std::size_t rest = s.size() - pos;
    return n == String::npos || n > rest ? rest : n;
}

inline unsigned toPos(std::size_t p)
{
    return p == std::string::npos || p > kMaxSize ? String::npos : static_cast<unsigned>(p);
}

inline unsigned toLen(std::size_t n) { return n > kMaxSize ? kMaxSize : static_cast<unsigned>(n); }

std::size_t wideLen(const krwchar* text)
{
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

template <class S>
unsigned findIn(const S& hay, const S& needle, unsigned start)
{
    if (hay.empty() || needle.empty() || start >= hay.size())
        return String::npos;
    return toPos(hay.find(needle, start));
}

template <class S>
unsigned rfindIn(const S& hay, const S& needle, unsigned start)
{
    if (hay.empty() || needle.empty())
        return String::npos;
    std::size_t from = start == String::npos ? S::npos : start;
    return toPos(hay.rfind(needle, from));
}

template <class S, class C>
unsigned findPred(const S& s, bool (*pred)(C), unsigned start)
{
    if (!pred)
        return String::npos;
    for (std::size_t i = start; i < s.size(); ++i)
        if (pred(s[i]))
            return static_cast<unsigned>(i);
    return String::npos;
}

template <class S, class C>
unsigned rfindPred(const S& s, bool (*pred)(C), unsigned start)
{
    if (!pred || s.empty())
        return String::npos;
    std::size_t i = start >= s.size() ? s.size() - 1 : start;
    for (;; --i) {
        if (pred(s[i]))
            return static_cast<unsigned>(i);
        if (i == 0)
            return String::npos;
    }
}

template <class S, class C>
void stripLeading(S& s, bool (*pred)(C))
{
    std::size_t i = 0;
    while (i < s.size() && pred(s[i]))
        ++i;
    s.erase(0, i);
}

template <class S, class C>
void stripTrailing(S& s, bool (*pred)(C))
{
    std::size_t n = s.size();
    while (n > 0 && pred(s[n - 1]))
        --n;
    s.erase(n);
}

template <class S>
int sign(const S& a, const S& b)
{
    int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Formats into `text` with one retry at most: the first pass tells the
// length the text needs. Text is replaced only on success.
template <class C>
unsigned formatInto(std::basic_string<C>& text, unsigned guess, const C* fmt, va_list args)
{
    if (!fmt)
        return String::npos;
    C local[256];
    std::basic_string<C> big;
    C* buf = local;
    std::size_t size = sizeof local / sizeof(C);
    if (guess > size && guess != String::npos) {
        big.resize(guess);
        buf = big.data();
        size = big.size() + 1;  // the string keeps room for a terminator
    }
    va_list ap;
    va_copy(ap, args);
    int64_t n = formatPortable(buf, size, fmt, ap);
    va_end(ap);
    if (n <= 0 || static_cast<uint64_t>(n) > kMaxSize)
        return String::npos;
    if (static_cast<uint64_t>(n) >= size) {
        big.assign(static_cast<std::size_t>(n), C(0));
        va_copy(ap, args);
        n = formatPortable(big.data(), big.size() + 1, fmt, ap);
        va_end(ap);
        if (n <= 0 || static_cast<std::size_t>(n) != big.size())
            return String::npos;
        text.swap(big);
    } else if (buf == local) {
        text.assign(local, static_cast<std::size_t>(n));
    } else {
        big.resize(static_cast<std::size_t>(n));
        text.swap(big);
    }
    return static_cast<unsigned>(n);
}

std::u16string narrowFormatToWide(const char* fmt)
{
    unsigned n = MBStoWCS(fmt, kToTerminator, nullptr, 0);
    std::u16string wide(n, u'\0');
    if (n)
        MBStoWCS(fmt, kToTerminator, wide.data(), n + 1);
    return wide;
}

// UTF-16 to the C library's wide characters, for its collation.
std::wstring toLibWide(const std::u16string& s)
{
    std::wstring out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        uint32_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
            ++i;
        }
        out += static_cast<wchar_t>(u);
    }
    return out;
}

int collateWide(const std::u16string& a, const std::u16string& b)
{
    int r = std::wcscoll(toLibWide(a).c_str(), toLibWide(b).c_str());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int collateNarrow(const std::string& a, const std::string& b)
{
    int r = std::strcoll(a.c_str(), b.c_str());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Records of destroyed strings are kept per thread for the next ones: most
// strings live briefly, and a kept record with its text buffer saves two
// allocations. Only a few, and only small ones, are kept.
constexpr int kKeptRecords = 64;
constexpr std::size_t kKeptUnits = 64;

struct KeptRecords {
    IStringImpl* records[kKeptRecords];
    int count;
    int state;  // 0 unused yet, 1 keeping, 2 the thread is ending, 3 told not to keep
};
// Trivially destructible, so it stays usable while the thread ends.
thread_local KeptRecords t_kept;

struct KeptRecordsRelease {
    KeptRecordsRelease()
    {
#ifdef KR_STRING_LEAK_CHECKED
        __lsan_register_root_region(&t_kept, sizeof t_kept);
#endif
    }
    ~KeptRecordsRelease()
    {
#ifdef KR_STRING_LEAK_CHECKED
        __lsan_unregister_root_region(&t_kept, sizeof t_kept);
#endif
        t_kept.state = 2;
        while (t_kept.count > 0)
            delete t_kept.records[--t_kept.count];
    }
};

IStringImpl* newRecord()
{
    KeptRecords& k = t_kept;
    if (k.count > 0)
        return k.records[--k.count];
    return new IStringImpl;
}

void releaseRecord(IStringImpl* d)
{
    KeptRecords& k = t_kept;
    if (k.state == 0) {
        static thread_local KeptRecordsRelease release;  // frees the kept records when the thread ends
        (void)release;
        k.state = 1;
    }
    if (k.state == 1 && k.count < kKeptRecords && d->text.capacity() <= kKeptUnits &&
        d->narrow.capacity() <= 2 * kKeptUnits) {
        // A stale narrow form is never read, so only the text is emptied.
        d->text.clear();
        d->narrowStale = true;
        k.records[k.count++] = d;
        return;
    }
    delete d;
}

// Runs `fill` on a constructor's new record; memory that runs out on the
// way gives the record back, as the destructor that will not run would.
template <class Fill>
void stringFilled(IStringImpl* record, Fill&& fill)
{
    try {
        fill();
    } catch (...) {
        releaseRecord(record);
        throw;
    }
}

// Fills the empty text of a new record. A kept record's buffer mostly has
// room already: appending then skips the general replace with its overlap
// checks (the source cannot lie in a buffer nobody else owns).
inline void assignFreshUnits(std::u16string& t, const krwchar* src, std::size_t n)
{
    if (n <= t.capacity())
        t.append(src, n);
    else
        t.assign(src, n);
}

// Replaces the text by the converted narrow bytes.
void assignNarrow(IStringImpl& d, const char* text, unsigned len, Encoding e, bool* lossless)
{
    if (lossless)
        *lossless = false;
    if (!text || len == 0) {
        d.text.clear();
        d.changed();
        if (lossless)
            *lossless = true;
        return;
    }
    bool ok = false;
    unsigned n = e == UTF8Encoding ? UTF8toWCS(text, len, nullptr, 0, false, &ok)
                                   : MBStoWCS(text, len, nullptr, 0, &ok);
    // The source is narrow, so it cannot lie in d.text: converted in place,
    // into the buffer the record already has. Text that converts to nothing
    // (a byte-order mark alone) empties the string.
    d.text.resize(n);
    if (n) {
        if (e == UTF8Encoding)
            UTF8toWCS(text, len, d.text.data(), n + 1, false, nullptr);
        else
            MBStoWCS(text, len, d.text.data(), n + 1, nullptr);
    }
    d.changed();
    if (lossless)
        *lossless = ok;
}

}  // namespace

// --- String ------------------------------------------------------------------

String::~String() = default;
bool String::isEmpty() const { return length() == 0; }
bool String::isNull() const { return isEmpty(); }
unsigned String::first() const { return 0; }
unsigned String::last() const { return length() == 0 ? 0 : length() - 1; }
bool String::doBoundsCheck(unsigned pos) const { return pos < length(); }
bool String::doBoundsCheck(unsigned pos, unsigned n) const
{
    return pos < length() && (n == npos || n <= length());
}

// --- CString -----------------------------------------------------------------

CString::CString() : m_impl(new CStringImpl) {}
// The text is made inside the new-expression: text that cannot be made
// frees the record with it.
CString::CString(const char* text) : m_impl(new CStringImpl{text ? std::string(text) : std::string()}) {}
CString::CString(const char* text, int n)
    : m_impl(new CStringImpl{text && n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string()})
{
}
CString::CString(char c) : m_impl(new CStringImpl{std::string(1, c)}) {}
CString::CString(unsigned n, char c) : m_impl(new CStringImpl{std::string(n, c)}) {}
CString::CString(const CString& other) : String(other), m_impl(new CStringImpl(*other.m_impl)) {}
CString::CString(CString&& other) : m_impl(new CStringImpl) { std::swap(m_impl, other.m_impl); }
CString::~CString() { delete m_impl; }

CString& CString::operator=(const CString& other)
{
    if (this != &other)
        m_impl->text = other.m_impl->text;
    return *this;
}
CString& CString::operator=(CString&& other) noexcept
{
    std::swap(m_impl, other.m_impl);
    return *this;
}
CString& CString::operator=(const char* text) { return assign(text); }

unsigned CString::length() const { return toLen(m_impl->text.size()); }
unsigned CString::capacity() const { return toLen(m_impl->text.capacity()); }
unsigned CString::reserve(unsigned n)
{
    m_impl->text.reserve(std::min(n, kMaxSize));
    return capacity();
}
unsigned CString::maxSize() const { return kMaxSize; }

const char* CString::asChar() const { return m_impl->text.c_str(); }
char* CString::copyAsChar() const
{
    std::size_t n = m_impl->text.size() + 1;
    char* p = static_cast<char*>(std::malloc(n));
    if (p)
        std::memcpy(p, m_impl->text.c_str(), n);
    return p;
}

char CString::at(unsigned i) const { return m_impl->text[i]; }
char& CString::at(unsigned i) { return m_impl->text[i]; }

CString CString::substr(unsigned pos, unsigned n) const
{
    std::size_t p = clampPos(pos, m_impl->text);
    CString r;
    r.m_impl->text.assign(m_impl->text, p, clampCount(p, n, m_impl->text));
    return r;
}

bool CString::isAscii() const
{
    for (char c : m_impl->text)
        if (!krString::isAscii(c))
            return false;
    return true;
}

CString& CString::assign(const CString& s) { return *this = s; }
CString& CString::assign(const char* text)
{
    if (!text)
        m_impl->text.clear();
    else if (text != m_impl->text.c_str())
        m_impl->text = text;
    return *this;
}
CString& CString::append(const CString& s)
{
    m_impl->text += s.m_impl->text;
    return *this;
}
CString& CString::append(const char* text)
{
    if (text)
        m_impl->text += text;
    return *this;
}
CString& CString::append(char c)
{
    m_impl->text += c;
    return *this;
}
CString& CString::prepend(const CString& s) { return insert(0, s); }
CString& CString::prepend(const char* text) { return insert(0, text); }
CString& CString::prepend(char c) { return insert(0, c); }
CString& CString::insert(unsigned pos, const CString& s)
{
    m_impl->text.insert(clampPos(pos, m_impl->text), s.m_impl->text);
    return *this;
}
CString& CString::insert(unsigned pos, const char* text)
{
    if (text)
        m_impl->text.insert(clampPos(pos, m_impl->text), std::string(text));
    return *this;
}
CString& CString::insert(unsigned pos, char c)
{
    m_impl->text.insert(clampPos(pos, m_impl->text), 1, c);
    return *this;
}
void CString::erase(unsigned pos, unsigned n)
{
    std::string& t = m_impl->text;
    if (t.empty())
        return;
    std::size_t p = clampPos(pos, t);
    t.erase(p, clampCount(p, n, t));
}
CString& CString::remove(unsigned pos, unsigned n)
{
    erase(pos, n);
    return *this;
}
CString& CString::replace(unsigned pos, unsigned n, const CString& s)
{
    std::string& t = m_impl->text;
    std::size_t p = clampPos(pos, t);
    t.replace(p, clampCount(p, n, t), s.m_impl->text);
    return *this;
}
CString& CString::replace(unsigned pos, unsigned n, const char* text)
{
    return replace(pos, n, CString(text));
}
CString& CString::replace(unsigned pos, unsigned n, char c)
{
    std::string& t = m_impl->text;
    std::size_t p = clampPos(pos, t);
    t.replace(p, clampCount(p, n, t), 1, c);
    return *this;
}
void CString::swap(CString& other) noexcept { std::swap(m_impl, other.m_impl); }

CString& CString::toLowerCase()
{
    for (char& c : m_impl->text)
        c = toLower(c);
    return *this;
}
CString& CString::toUpperCase()
{
    for (char& c : m_impl->text)
        c = toUpper(c);
    return *this;
}
CString& CString::strip(char c)
{
    std::size_t i = m_impl->text.find_first_not_of(c);
    m_impl->text.erase(0, i);
    return *this;
}
CString& CString::rstrip(char c)
{
    std::size_t i = m_impl->text.find_last_not_of(c);
    m_impl->text.erase(i == std::string::npos ? 0 : i + 1);
    return *this;
}
CString& CString::stripSpaces()
{
    stripLeading(m_impl->text, static_cast<bool (*)(char)>(&isSpace));
    return *this;
}
CString& CString::rstripSpaces()
{
    stripTrailing(m_impl->text, static_cast<bool (*)(char)>(&isSpace));
    return *this;
}

unsigned CString::format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    unsigned r = formatInto(m_impl->text, 0, fmt, args);
    va_end(args);
    return r;
}
unsigned CString::format(unsigned size, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    unsigned r = formatInto(m_impl->text, size, fmt, args);
    va_end(args);
    return r;
}
unsigned CString::vformat(const char* fmt, va_list args) { return formatInto(m_impl->text, 0, fmt, args); }

unsigned CString::find(const CString& s, unsigned start) const
{
    return findIn(m_impl->text, s.m_impl->text, start);
}
unsigned CString::find(const char* text, unsigned start) const
{
    return text ? findIn(m_impl->text, std::string(text), start) : npos;
}
unsigned CString::find(char c, unsigned start) const
{
    return findIn(m_impl->text, std::string(1, c), start);
}
unsigned CString::find(bool (*predicate)(char), unsigned start) const
{
    return findPred(m_impl->text, predicate, start);
}
unsigned CString::rfind(const CString& s, unsigned start) const
{
    return rfindIn(m_impl->text, s.m_impl->text, start);
}
unsigned CString::rfind(const char* text, unsigned start) const
{
    return text ? rfindIn(m_impl->text, std::string(text), start) : npos;
}
unsigned CString::rfind(char c, unsigned start) const
{
    return rfindIn(m_impl->text, std::string(1, c), start);
}
unsigned CString::rfind(bool (*predicate)(char), unsigned start) const
{
    return rfindPred(m_impl->text, predicate, start);
}

int CString::compare(const CString& s) const { return sign(m_impl->text, s.m_impl->text); }
int CString::compare(const char* text) const { return sign(m_impl->text, std::string(text ? text : "")); }
int CString::collate(const CString& s) const { return collateNarrow(m_impl->text, s.m_impl->text); }
int CString::compareNoCase(const CString& s) const
{
    CString a(*this), b(s);
    return a.toLowerCase().compare(b.toLowerCase());
}
int CString::collateNoCase(const CString& s) const
{
    CString a(*this), b(s);
    return a.toLowerCase().collate(b.toLowerCase());
}

// --- IString -----------------------------------------------------------------

void keepStringRecords(bool keep)
{
    KeptRecords& k = t_kept;
    if (keep) {
        if (k.state == 3)
            k.state = 1;
        return;
    }
    if (k.state == 0) {
        static thread_local KeptRecordsRelease release;
        (void)release;
    }
    if (k.state != 2)
        k.state = 3;
    while (k.count > 0)
        delete k.records[--k.count];
}

IString::IString() : m_impl(newRecord()) {}
IString::IString(const krwchar* text) : m_impl(newRecord())
{
    stringFilled(m_impl, [&] {
        if (text)
            assignFreshUnits(m_impl->text, text, wideLen(text));
    });
}
IString::IString(const krwchar* text, int n) : m_impl(newRecord())
{
    stringFilled(m_impl, [&] {
        if (text && n > 0)
            assignFreshUnits(m_impl->text, text, static_cast<std::size_t>(n));
    });
}
IString::IString(krwchar c) : m_impl(newRecord())
{
    stringFilled(m_impl, [&] { m_impl->text.assign(1, c); });
}
IString::IString(unsigned n, krwchar c) : m_impl(newRecord())
{
    stringFilled(m_impl, [&] { m_impl->text.assign(n, c); });
}
IString::IString(const char* text, Encoding e, bool* lossless) : m_impl(newRecord())
{
    stringFilled(m_impl, [&] { assignNarrow(*m_impl, text, kToTerminator, e, lossless); });
}
IString::IString(const CString& s, Encoding e, bool* lossless) : m_impl(newRecord())
{
    stringFilled(m_impl, [&] { assignNarrow(*m_impl, s.asChar(), s.length(), e, lossless); });
}
IString::IString(char c, Encoding e, bool* lossless) : m_impl(newRecord())
{
    stringFilled(m_impl, [&] { assignNarrow(*m_impl, &c, 1, e, lossless); });
}
IString::IString(unsigned n, char c, Encoding e, bool* lossless) : m_impl(newRecord())
{
    stringFilled(m_impl, [&] {
        std::string text(n, c);
        assignNarrow(*m_impl, text.data(), n, e, lossless);
    });
}
// The whole text is copied, zero units included, so a copy always equals
// its source.
IString::IString(const IString& other) : String(other), m_impl(newRecord())
{
    stringFilled(m_impl, [&] { m_impl->text = other.m_impl->text; });
}
IString::IString(IString&& other) : m_impl(newRecord()) { std::swap(m_impl, other.m_impl); }
IString::~IString() { releaseRecord(m_impl); }

IString& IString::operator=(const IString& other)
{
    if (this != &other) {
        m_impl->text = other.m_impl->text;
        m_impl->changed();
    }
    return *this;
}
// The record moves with its text, so the cached narrow form stays right.
IString& IString::operator=(IString&& other) noexcept
{
    std::swap(m_impl, other.m_impl);
    return *this;
}
IString& IString::operator=(const krwchar* text) { return assign(text); }

unsigned IString::length() const { return toLen(m_impl->text.size()); }
unsigned IString::capacity() const { return toLen(m_impl->text.capacity()); }
unsigned IString::reserve(unsigned n)
{
    m_impl->text.reserve(std::min(n, kMaxSize));
    return capacity();
}
unsigned IString::maxSize() const { return kMaxSize; }

const krwchar* IString::asWChar() const { return m_impl->text.c_str(); }
krwchar* IString::copyAsWChar() const
{
    std::size_t n = (m_impl->text.size() + 1) * sizeof(krwchar);
    krwchar* p = static_cast<krwchar*>(std::malloc(n));
    if (p)
        std::memcpy(p, m_impl->text.c_str(), n);
    return p;
}

const char* IString::asMultibyte(Encoding e, bool* lossless) const
{
    IStringImpl& d = *m_impl;
    if (e != UTF8Encoding)
        e = MultibyteEncoding;
    if (d.narrowStale || d.narrowEncoding != e || (lossless && d.narrowLossless == 0)) {
        d.narrowLossless = 0;
        if (d.text.empty()) {
            d.narrow.clear();
            d.narrowLossless = 1;
        } else {
            const unsigned len = toLen(d.text.size());
            bool ok = false;
            unsigned n = e == UTF8Encoding ? WCStoUTF8(d.text.data(), len, nullptr, 0, &ok)
                                           : WCStoMBS(d.text.data(), len, nullptr, 0, &ok);
            if (n == 0) {
                d.narrow.clear();
                d.narrowLossless = 2;
            } else {
                d.narrow.resize(n);
                if (e == UTF8Encoding)
                    WCStoUTF8(d.text.data(), len, d.narrow.data(), n + 1, nullptr);
                else
                    WCStoMBS(d.text.data(), len, d.narrow.data(), n + 1, nullptr);
                // Every conversion tells whether it lost anything, so the
                // answer is kept even when nobody asked for it.
                d.narrowLossless = ok ? 1 : 2;
            }
        }
        d.narrowEncoding = e;
        d.narrowStale = false;
    }
    if (lossless)
        *lossless = d.narrowLossless == 1;
    return d.narrow.c_str();
}

unsigned IString::asMultibyteStoreSize(Encoding e) const
{
    asMultibyte(e);
    return toLen(m_impl->narrow.size() + 1);
}

char* IString::copyAsMultibyte(Encoding e, bool* lossless) const
{
    asMultibyte(e, lossless);
    std::size_t n = m_impl->narrow.size() + 1;
    char* p = static_cast<char*>(std::malloc(n));
    if (p)
        std::memcpy(p, m_impl->narrow.c_str(), n);
    return p;
}

CString IString::convertToCString() const
{
    asMultibyte(MultibyteEncoding);
    const std::string& n = m_impl->narrow;
    return CString(n.data(), static_cast<int>(std::min<std::size_t>(n.size(), 0x7fffffff)));
}

krwchar IString::unitAt(unsigned i) const { return i < m_impl->text.size() ? m_impl->text[i] : krwchar(0); }
void IString::setUnit(unsigned i, krwchar c)
{
    if (i < m_impl->text.size()) {
        m_impl->text[i] = c;
        m_impl->changed();
    }
}

IString IString::substr(unsigned pos, unsigned n) const
{
    IString r;
    substr(pos, n, r);
    return r;
}
void IString::substr(unsigned pos, unsigned n, IString& result) const
{
    const std::u16string& t = m_impl->text;
    std::size_t p = clampPos(pos, t);
    std::u16string part(t, p, clampCount(p, n, t));
    result.m_impl->text.swap(part);
    result.m_impl->changed();
}

bool IString::isAscii() const
{
    for (krwchar c : m_impl->text)
        if (c >= 128)
            return false;
    return true;
}

IString& IString::assign(const IString& s) { return *this = s; }
IString& IString::assign(const krwchar* text)
{
    if (!text)
        m_impl->text.clear();
    else if (text != m_impl->text.c_str())
        m_impl->text.assign(text, wideLen(text));
    m_impl->changed();
    return *this;
}
IString& IString::assign(const char* text, Encoding e, bool* lossless)
{
    assignNarrow(*m_impl, text, kToTerminator, e, lossless);
    return *this;
}
IString& IString::assign(const CString& s, Encoding e, bool* lossless)
{
    assignNarrow(*m_impl, s.asChar(), s.length(), e, lossless);
    return *this;
}
IString& IString::append(const IString& s)
{
    m_impl->text += s.m_impl->text;
    m_impl->changed();
    return *this;
}
IString& IString::append(const krwchar* text)
{
    if (text)
        m_impl->text.append(text, wideLen(text));
    m_impl->changed();
    return *this;
}
IString& IString::append(krwchar c)
{
    m_impl->text += c;
    m_impl->changed();
    return *this;
}
IString& IString::prepend(const IString& s) { return insert(0, s); }
IString& IString::prepend(const krwchar* text) { return insert(0, text); }
IString& IString::prepend(krwchar c) { return insert(0, c); }
IString& IString::insert(unsigned pos, const IString& s)
{
    std::u16string copy = s.m_impl->text;  // s may be this string
    m_impl->text.insert(clampPos(pos, m_impl->text), copy);
    m_impl->changed();
    return *this;
}
IString& IString::insert(unsigned pos, const krwchar* text)
{
    if (text) {
        std::u16string copy(text, wideLen(text));
        m_impl->text.insert(clampPos(pos, m_impl->text), copy);
    }
    m_impl->changed();
    return *this;
}
IString& IString::insert(unsigned pos, krwchar c)
{
    m_impl->text.insert(clampPos(pos, m_impl->text), 1, c);
    m_impl->changed();
    return *this;
}
void IString::erase(unsigned pos, unsigned n)
{
    std::u16string& t = m_impl->text;
    if (t.empty())
        return;
    std::size_t p = clampPos(pos, t);
    t.erase(p, clampCount(p, n, t));
    m_impl->changed();
}
IString& IString::remove(unsigned pos, unsigned n)
{
    erase(pos, n);
    return *this;
}
IString& IString::replace(unsigned pos, unsigned n, const IString& s)
{
    std::u16string copy = s.m_impl->text;
    std::u16string& t = m_impl->text;
    std::size_t p = clampPos(pos, t);
    t.replace(p, clampCount(p, n, t), copy);
    m_impl->changed();
    return *this;
}
IString& IString::replace(unsigned pos, unsigned n, const krwchar* text)
{
    return replace(pos, n, IString(text));
}
IString& IString::replace(unsigned pos, unsigned n, krwchar c)
{
    std::u16string& t = m_impl->text;
    std::size_t p = clampPos(pos, t);
    t.replace(p, clampCount(p, n, t), 1, c);
    m_impl->changed();
    return *this;
}

IString& IString::replace(const IString& from, const IString& to)
{
    const std::u16string f = from.m_impl->text;
    const std::u16string r = to.m_impl->text;
    std::u16string& t = m_impl->text;
    if (f.empty() || t.empty())
        return *this;
    std::size_t pos = 0;
    bool changed = false;
    while ((pos = t.find(f, pos)) != std::u16string::npos) {
        t.replace(pos, f.size(), r);
        changed = true;
        pos += r.size();
        if (pos >= t.size())
            break;
    }
    if (changed)
        m_impl->changed();
    return *this;
}

void IString::swap(IString& other) noexcept { std::swap(m_impl, other.m_impl); }

IString& IString::toLowerCase()
{
    for (char16_t& c : m_impl->text)
        c = toLower(static_cast<krwchar>(c));
    m_impl->changed();
    return *this;
}
IString& IString::toUpperCase()
{
    for (char16_t& c : m_impl->text)
        c = toUpper(static_cast<krwchar>(c));
    m_impl->changed();
    return *this;
}
IString& IString::strip(krwchar c)
{
    std::size_t i = m_impl->text.find_first_not_of(c);
    m_impl->text.erase(0, i);
    m_impl->changed();
    return *this;
}
IString& IString::rstrip(krwchar c)
{
    std::size_t i = m_impl->text.find_last_not_of(c);
    m_impl->text.erase(i == std::u16string::npos ? 0 : i + 1);
    m_impl->changed();
    return *this;
}
IString& IString::stripSpaces()
{
    stripLeading(m_impl->text, static_cast<bool (*)(krwchar)>(&isSpace));
    m_impl->changed();
    return *this;
}
IString& IString::rstripSpaces()
{
    stripTrailing(m_impl->text, static_cast<bool (*)(krwchar)>(&isSpace));
    m_impl->changed();
    return *this;
}

unsigned IString::format(const krwchar* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    unsigned r = vformat(fmt, args);
    va_end(args);
    return r;
}
unsigned IString::format(unsigned size, const krwchar* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    unsigned r = formatInto(m_impl->text, size, fmt, args);
    if (r != npos)
        m_impl->changed();
    va_end(args);
    return r;
}
unsigned IString::vformat(const krwchar* fmt, va_list args)
{
    unsigned r = formatInto(m_impl->text, 0, fmt, args);
    if (r != npos)
        m_impl->changed();
    return r;
}
unsigned IString::format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    unsigned r = vformat(fmt, args);
    va_end(args);
    return r;
}
unsigned IString::vformat(const char* fmt, va_list args)
{
    if (!fmt)
        return npos;
    std::u16string wide = narrowFormatToWide(fmt);
    return vformat(wide.c_str(), args);
}

unsigned IString::find(const IString& s, unsigned start) const
{
    return findIn(m_impl->text, s.m_impl->text, start);
}
unsigned IString::find(const krwchar* text, unsigned start) const
{
    return text ? findIn(m_impl->text, std::u16string(text, wideLen(text)), start) : npos;
}
unsigned IString::find(krwchar c, unsigned start) const
{
    return findIn(m_impl->text, std::u16string(1, c), start);
}
unsigned IString::find(bool (*predicate)(krwchar), unsigned start) const
{
    return findPred(m_impl->text, predicate, start);
}
unsigned IString::rfind(const IString& s, unsigned start) const
{
    return rfindIn(m_impl->text, s.m_impl->text, start);
}
unsigned IString::rfind(const krwchar* text, unsigned start) const
{
    return text ? rfindIn(m_impl->text, std::u16string(text, wideLen(text)), start) : npos;
}
unsigned IString::rfind(krwchar c, unsigned start) const
{
    return rfindIn(m_impl->text, std::u16string(1, c), start);
}
unsigned IString::rfind(bool (*predicate)(krwchar), unsigned start) const
{
    return rfindPred(m_impl->text, predicate, start);
}
unsigned IString::findAny(const IString& set, unsigned start) const
{
    const std::u16string& t = m_impl->text;
    if (t.empty() || set.m_impl->text.empty() || start >= t.size())
        return npos;
    return toPos(t.find_first_of(set.m_impl->text, start));
}
unsigned IString::rfindAny(const IString& set, unsigned start) const
{
    const std::u16string& t = m_impl->text;
    if (t.empty() || set.m_impl->text.empty())
        return npos;
    return toPos(t.find_last_of(set.m_impl->text, start == npos ? std::u16string::npos : start));
}

int IString::compare(const IString& s) const { return sign(m_impl->text, s.m_impl->text); }
int IString::collate(const IString& s) const { return collateWide(m_impl->text, s.m_impl->text); }
int IString::compareNoCase(const IString& s) const
{
    IString a(*this), b(s);
    return a.toLowerCase().compare(b.toLowerCase());
}
int IString::collateNoCase(const IString& s) const
{
    IString a(*this), b(s);
    return a.toLowerCase().collate(b.toLowerCase());
}

// --- Free functions ----------------------------------------------------------

void swap(CString& a, CString& b) noexcept { a.swap(b); }
void swap(IString& a, IString& b) noexcept { a.swap(b); }

bool equal(const CString& a, const CString& b) { return a.compare(b) == 0; }
bool equal(const CString& a, const char* b) { return a.compare(b) == 0; }
bool notEqual(const CString& a, const CString& b) { return a.compare(b) != 0; }
bool less(const CString& a, const CString& b) { return a.compare(b) < 0; }
bool greater(const CString& a, const CString& b) { return a.compare(b) > 0; }
bool lessEqual(const CString& a, const CString& b) { return a.compare(b) <= 0; }
bool greaterEqual(const CString& a, const CString& b) { return a.compare(b) >= 0; }
bool equal(const IString& a, const IString& b) { return a.compare(b) == 0; }
bool notEqual(const IString& a, const IString& b) { return a.compare(b) != 0; }
bool less(const IString& a, const IString& b) { return a.compare(b) < 0; }
bool greater(const IString& a, const IString& b) { return a.compare(b) > 0; }
bool lessEqual(const IString& a, const IString& b) { return a.compare(b) <= 0; }
bool greaterEqual(const IString& a, const IString& b) { return a.compare(b) >= 0; }

CString plus(const CString& a, const CString& b)
{
    CString r(a);
    r.append(b);
    return r;
}
IString plus(const IString& a, const IString& b)
{
    IString r(a);
    r.append(b);
    return r;
}
CString& plusEqual(CString& a, const CString& b) { return a.append(b); }
IString& plusEqual(IString& a, const IString& b) { return a.append(b); }

uint32_t hashfunction(const CString& s)
{
    unsigned n = s.length();
    return kr::hashfunction(reinterpret_cast<const unsigned char*>(s.asChar()),
                            n > 0x7fffffffu ? 0x7fffffff : static_cast<int>(n));
}

uint32_t hashfunction(const IString& s)
{
    unsigned n = s.length();
    return kr::hashfunction(s.asWChar(), n > 0x3fffffffu ? 0x3fffffff : static_cast<int>(n));
}

char* IStringToTCHARCopy(const IString& s)
{
    unsigned n = s.asMultibyteStoreSize(MultibyteEncoding);
    char* p = new char[n];
    std::memcpy(p, s.asMultibyte(MultibyteEncoding), n);
    return p;
}

}  // namespace krString

extern "C" {

krString::CString* CString_create(const char* text) { return new krString::CString(text); }
void CString_delete(krString::CString* s) { delete s; }

}  // extern "C"
