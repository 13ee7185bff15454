// Text conversions between the locale's code page, UTF-8 and UTF-16.
#include "Base/Utility/TextConvert.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <langinfo.h>

#include "Base/Utility/CharClass.h"

namespace krString {

namespace {

constexpr uint64_t kMaxCount = 4294967294u;

// Sinks of the conversion loops: one only counts, the other also stores.
// The writing pass runs after a counting pass has sized the buffer, so
// stores never run past it.
template <class C>
struct Counter {
    uint64_t n = 0;
    void put(C) { ++n; }
    template <class S>
    void putRun(const S*, uint64_t k)
    {
        n += k;
    }
};

template <class C>
struct Writer {
    C* dst;
    uint64_t n = 0;
    void put(C c) { dst[n++] = c; }
    // A run of ASCII units, each taken as it is. Through locals: stores of
    // char may alias the sink's own members.
    template <class S>
    void putRun(const S* src, uint64_t k)
    {
        C* d = dst + n;
        for (uint64_t j = 0; j < k; ++j)
            d[j] = static_cast<C>(src[j]);
        n += k;
    }
};

// The length of the ASCII run at the start of s[0..n), a word at a time:
// a unit is ASCII when no bit above the lowest seven is set.
template <class U>
uint64_t textConvertAsciiRun(const U* s, uint64_t n)
{
    constexpr uint64_t perWord = 8 / sizeof(U);
    constexpr uint64_t high = sizeof(U) == 1 ? 0x8080808080808080ull : 0xFF80FF80FF80FF80ull;
    uint64_t i = 0;
    for (; n - i >= perWord; i += perWord) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        if (w & high)
            break;
    }
    while (i < n && s[i] < 0x80)
        ++i;
    return i;
}

inline bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Puts one code point as UTF-16.
template <class Sink>
inline void putUtf16(Sink& out, uint32_t cp)
{
    if (cp < 0x10000) {
        out.put(static_cast<krwchar>(cp));
    } else {
        cp -= 0x10000;
        out.put(static_cast<krwchar>(0xD800 + (cp >> 10)));
        out.put(static_cast<krwchar>(0xDC00 + (cp & 0x3FF)));
    }
}

// Reads one code point from UTF-16 at src[i]; a lone surrogate gives
// UINT32_MAX. Advances i.
inline uint32_t readUtf16(const krwchar* src, uint64_t n, uint64_t& i)
{
    uint32_t u = src[i++];
    if (isHighSurrogate(u)) {
        if (i < n && isLowSurrogate(src[i]))
            return 0x10000 + ((u - 0xD800) << 10) + (src[i++] - 0xDC00u);
        return UINT32_MAX;
    }
    if (isLowSurrogate(u))
        return UINT32_MAX;
    return u;
}

uint64_t wideLength(const krwchar* s, unsigned srcLen)
{
    if (srcLen != kToTerminator)
        return srcLen;
    uint64_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// --- UTF-8 -----------------------------------------------------------------

inline bool cont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Lenient decoding: each maximal ill-formed subsequence becomes U+FFFD.
template <class Sink>
bool decodeUtf8(const unsigned char* s, uint64_t n, Sink& out)
{
    bool ok = true;
    uint64_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            const uint64_t k = textConvertAsciiRun(s + i, n - i);
            out.putRun(s + i, k);
            i += k;
            continue;
        }
        int need;
        uint32_t cp;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;  // nothing above U+10FFFF
        } else {
            out.put(0xFFFD);
            ok = false;
            ++i;
            continue;
        }
        uint64_t j = i + 1;
        int k = 0;
        for (; k < need && j < n; ++k, ++j) {
            unsigned char c = s[j];
            if (k == 0 ? (c < lo || c > hi) : !cont(c))
                break;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (k < need) {
            out.put(0xFFFD);
            ok = false;
            i = j;
            continue;
        }
        putUtf16(out, cp);
        i = j;
    }
    return ok;
}

template <class Sink>
bool encodeUtf8(const krwchar* s, uint64_t n, Sink& out)
{
    bool ok = true;
    uint64_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            const uint64_t k = textConvertAsciiRun(s + i, n - i);
            out.putRun(s + i, k);
            i += k;
            continue;
        }
        uint32_t cp = readUtf16(s, n, i);
        if (cp == UINT32_MAX) {
            out.put(getDefaultMBChar());
            ok = false;
        } else if (cp < 0x800) {
            out.put(static_cast<char>(0xC0 | (cp >> 6)));
            out.put(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.put(static_cast<char>(0xE0 | (cp >> 12)));
            out.put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.put(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.put(static_cast<char>(0xF0 | (cp >> 18)));
            out.put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.put(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return ok;
}

// --- The locale's code page ------------------------------------------------

// Decodes n bytes (no zero byte among them) character by character; an
// undecodable byte becomes '?' and decoding resumes at the next byte.
template <class Sink>
bool decodeMB(const char* s, uint64_t n, Sink& out)
{
    bool ok = true;
    std::mbstate_t st{};
    uint64_t i = 0;
    while (i < n) {
        if (static_cast<unsigned char>(s[i]) < 0x80 && std::mbsinit(&st)) {
            // Every code page the C library offers keeps ASCII as it is
            // in its initial shift state, and stays in that state.
            const uint64_t k = textConvertAsciiRun(reinterpret_cast<const unsigned char*>(s + i), n - i);
            out.putRun(s + i, k);
            i += k;
            continue;
        }
        wchar_t w = 0;
        std::size_t r = std::mbrtowc(&w, s + i, static_cast<std::size_t>(n - i), &st);
        if (r == static_cast<std::size_t>(-1) || r == static_cast<std::size_t>(-2)) {
            out.put(getDefaultWChar());
            ok = false;
            st = std::mbstate_t{};
            ++i;
            continue;
        }
        if (r == 0)  // cannot happen: no zero byte inside the range
            r = 1;
        uint32_t cp = static_cast<uint32_t>(w);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.put(getDefaultWChar());
            ok = false;
        } else {
            putUtf16(out, cp);
        }
        i += r;
    }
    return ok;
}

// Whether the calling thread's locale encodes as UTF-8: its conversion then
// gives exactly what encodeUtf8 gives, without a library call a character.
bool localeIsUtf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

template <class Sink>
bool encodeMB(const krwchar* s, uint64_t n, Sink& out)
{
    if (localeIsUtf8())
        return encodeUtf8(s, n, out);
    bool ok = true;
    std::mbstate_t st{};
    char tmp[MB_LEN_MAX > 16 ? MB_LEN_MAX : 16];
    uint64_t i = 0;
    while (i < n) {
        if (s[i] < 0x80 && s[i] != 0 && std::mbsinit(&st)) {
            // Every code page the C library offers keeps ASCII as it is in
            // its initial shift state.
            const uint64_t k = textConvertAsciiRun(s + i, n - i);
            out.putRun(s + i, k);
            i += k;
            continue;
        }
        uint32_t cp = readUtf16(s, n, i);
        std::size_t r = static_cast<std::size_t>(-1);
        if (cp != UINT32_MAX && cp != 0)
            r = std::wcrtomb(tmp, static_cast<wchar_t>(cp), &st);
        else if (cp == 0) {
            out.put('\0');
            continue;
        }
        if (r == static_cast<std::size_t>(-1)) {
            out.put(getDefaultMBChar());
            ok = false;
            st = std::mbstate_t{};
            continue;
        }
        for (std::size_t k = 0; k < r; ++k)
            out.put(tmp[k]);
    }
    // A stateful code page returns to its initial state at the end.
    if (!std::mbsinit(&st)) {
        std::size_t r = std::wcrtomb(tmp, L'\0', &st);
        if (r != static_cast<std::size_t>(-1))
            for (std::size_t k = 0; k + 1 < r; ++k)
                out.put(tmp[k]);
    }
    return ok;
}

void setAnswer(bool* lossless, bool value)
{
    if (lossless)
        *lossless = value;
}

// Runs the counting pass, checks the destination and runs the writing pass.
// `needTerminatorRoom`: the destination must be larger than the count.
template <class S, class C, class F>
unsigned convert(const S* src, uint64_t n, C* dst, unsigned dstLen, bool needTerminatorRoom,
                 bool* lossless, F fn)
{
    Counter<C> counter;
    bool ok = fn(src, n, counter);
    setAnswer(lossless, ok);
    if (counter.n > kMaxCount)
        return 0;
    if (!dst)
        return static_cast<unsigned>(counter.n);
    if (needTerminatorRoom ? counter.n >= dstLen : counter.n > dstLen)
        return 0;
    Writer<C> writer{dst};
    fn(src, n, writer);
    if (counter.n < dstLen)
        dst[counter.n] = C(0);
    return static_cast<unsigned>(counter.n);
}

// The loops as generic callables, so that convert() instantiates each with
// both sinks.
struct DecodeMB {
    template <class Sink>
    bool operator()(const char* s, uint64_t n, Sink& out) const
    {
        return decodeMB(s, n, out);
    }
};
struct EncodeMB {
    template <class Sink>
    bool operator()(const krwchar* s, uint64_t n, Sink& out) const
    {
        return encodeMB(s, n, out);
    }
};
struct DecodeUtf8 {
    template <class Sink>
    bool operator()(const char* s, uint64_t n, Sink& out) const
    {
        return decodeUtf8(reinterpret_cast<const unsigned char*>(s), n, out);
    }
};
struct EncodeUtf8 {
    template <class Sink>
    bool operator()(const krwchar* s, uint64_t n, Sink& out) const
    {
        return encodeUtf8(s, n, out);
    }
    // The size alone, with few branches: 1, 2 or 3 bytes by value; only
    // surrogates take the slow path.
    bool operator()(const krwchar* s, uint64_t n, Counter<char>& out) const
    {
        bool ok = true;
        uint64_t count = 0;
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t ascii = textConvertAsciiRun(s + i, n - i);
            count += ascii;
            i += ascii;
            if (i == n)
                break;
            const uint32_t u = s[i];
            count += 1 + (u >= 0x80) + (u >= 0x800);
            if ((u & 0xF800) == 0xD800) {
                count -= 3;
                if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(s[i + 1])) {
                    count += 4;
                    ++i;
                } else {
                    count += 1;  // '?'
                    ok = false;
                }
            }
        }
        out.n = count;
        return ok;
    }
};

}  // namespace

unsigned MBStoWCS(const char* src, unsigned srcLen, krwchar* dst, unsigned dstLen, bool* lossless)
{
    setAnswer(lossless, true);
    if (!src)
        return 0;
    uint64_t n = srcLen == kToTerminator ? std::strlen(src) : strnlen(src, srcLen);
    return convert(src, n, dst, dstLen, true, lossless, DecodeMB());
}

unsigned WCStoMBS(const krwchar* src, unsigned srcLen, char* dst, unsigned dstLen, bool* lossless)
{
    setAnswer(lossless, true);
    if (!src)
        return 0;
    // Stops at a zero unit inside the given length, as the narrow side does.
    uint64_t n = 0;
    while ((srcLen == kToTerminator || n < srcLen) && src[n])
        ++n;
    return convert(src, n, dst, dstLen, true, lossless, EncodeMB());
}

unsigned UTF8toWCS(const char* src, unsigned srcLen, krwchar* dst, unsigned dstLen, bool keepBOM,
                   bool* lossless)
{
    if (!src) {
        setAnswer(lossless, false);
        return 0;
    }
    uint64_t n = srcLen == kToTerminator ? std::strlen(src) : srcLen;
    if (!keepBOM && n >= 3 && detectUTF8BOM(src, 3) == 3) {
        src += 3;
        n -= 3;
    }
    if (n == 0) {
        setAnswer(lossless, true);
        return 0;
    }
    return convert(src, n, dst, dstLen, false, lossless, DecodeUtf8());
}

unsigned WCStoUTF8(const krwchar* src, unsigned srcLen, char* dst, unsigned dstLen, bool* lossless)
{
    if (!src) {
        setAnswer(lossless, false);
        return 0;
    }
    uint64_t n = wideLength(src, srcLen);
    if (n == 0) {
        setAnswer(lossless, true);
        return 0;
    }
    return convert(src, n, dst, dstLen, false, lossless, EncodeUtf8());
}

int detectUTF8BOM(const char* data, int length)
{
    if (!data || (length != -1 && length < 3))
        return 0;
    const unsigned char* d = reinterpret_cast<const unsigned char*>(data);
    // Compared one by one, so a shorter zero-terminated text is not over-read.
    return d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF ? 3 : 0;
}

std::size_t getMultiByteStringSize(krwchar* dst, const char* src, unsigned max)
{
    const std::size_t bad = static_cast<std::size_t>(-1);
    if (!src)
        return bad;
    std::mbstate_t st{};
    std::size_t i = 0, n = 0;
    for (;;) {
        wchar_t w = 0;
        std::size_t r = std::mbrtowc(&w, src + i, MB_LEN_MAX, &st);
        if (r == bad || r == static_cast<std::size_t>(-2))
            return bad;
        if (r == 0) {
            if (dst && n < max)
                dst[n] = 0;
            return n;
        }
        uint32_t cp = static_cast<uint32_t>(w);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return bad;
        std::size_t units = cp < 0x10000 ? 1 : 2;
        if (dst) {
            if (n + units > max)
                return n;
            Writer<krwchar> out{dst, n};
            putUtf16(out, cp);
        }
        n += units;
        i += r;
    }
}

}  // namespace krString
