// The system's string classes.
//
// krString::IString holds UTF-16 text and converts on request to UTF-8 or to
// the locale's multibyte code page, keeping that narrow form until the text
// changes. krString::CString holds bytes whose encoding is the caller's
// business. Both have value semantics and never share storage; each holds a
// single pointer to a private record, so both are relocatable.
//
// Lengths, positions and counts are unsigned 32-bit; npos means no position,
// or to the end. Positions beyond the end are taken as the end.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <type_traits>

#include "Base/Utility/Relocatable.h"
#include "Base/Utility/krTypes.h"

namespace krString {

// 0: the code page of the C library's current locale; 1: UTF-8.
enum Encoding : int32_t {
    MultibyteEncoding = 0,
    UTF8Encoding = 1,
};

class PLINTHAR_API String {
public:
    static constexpr unsigned npos = 4294967295u;

    virtual ~String();
    virtual bool isEmpty() const;
    virtual bool isNull() const;
    virtual unsigned length() const = 0;
    // 0, and length - 1 (0 for an empty string).
    virtual unsigned first() const;
    virtual unsigned last() const;
    virtual unsigned capacity() const = 0;
    // Reserves room for n characters and returns the new capacity.
    virtual unsigned reserve(unsigned n) = 0;
    virtual unsigned maxSize() const = 0;

protected:
    String() = default;
    String(const String&) {}
    String& operator=(const String&) { return *this; }

    // pos lies below the length.
    bool doBoundsCheck(unsigned pos) const;
    // pos lies below the length, and n is npos or not above the length.
    bool doBoundsCheck(unsigned pos, unsigned n) const;
};

struct CStringImpl;
struct IStringImpl;

class PLINTHAR_API CString : public String {
public:
    static constexpr unsigned npos = String::npos;

    CString();
    CString(const char* text);            // null gives an empty string
    CString(const char* text, int n);     // the first n bytes
    explicit CString(char c);
    CString(unsigned n, char c);
    CString(const CString& other);
    CString(CString&& other);
    ~CString() override;

    CString& operator=(const CString& other);
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const char* text);

    unsigned length() const override;
    unsigned capacity() const override;
    unsigned reserve(unsigned n) override;
    unsigned maxSize() const override;
    virtual CString& append(const CString& s);

    // The bytes, zero-terminated; valid until the next change.
    const char* asChar() const;
    const char* asMultibyte() const { return asChar(); }
    unsigned asCharStoreSize() const { return length() + 1; }
    unsigned asMultibyteStoreSize() const { return length() + 1; }
    // A malloc'ed copy of length + 1 bytes; the caller frees it.
    char* copyAsChar() const;
    char* copyAsMultibyte() const { return copyAsChar(); }

    // The index is trusted.
    char at(unsigned i) const;
    char& at(unsigned i);
    char operator[](unsigned i) const { return at(i); }
    char& operator[](unsigned i) { return at(i); }

    CString substr(unsigned pos, unsigned n = npos) const;
    bool isAscii() const;

    CString& assign(const CString& s);
    CString& assign(const char* text);
    CString& append(const char* text);
    CString& append(char c);
    CString& prepend(const CString& s);
    CString& prepend(const char* text);
    CString& prepend(char c);
    CString& insert(unsigned pos, const CString& s);
    CString& insert(unsigned pos, const char* text);
    CString& insert(unsigned pos, char c);
    void erase(unsigned pos = 0, unsigned n = npos);
    CString& remove(unsigned pos = 0, unsigned n = npos);
    CString& replace(unsigned pos, unsigned n, const CString& s);
    CString& replace(unsigned pos, unsigned n, const char* text);
    CString& replace(unsigned pos, unsigned n, char c);
    void swap(CString& other) noexcept;

    CString& toLowerCase();
    CString& toUpperCase();
    CString& strip(char c);
    CString& rstrip(char c);
    CString& stripSpaces();
    CString& rstripSpaces();

    // Replace the text by formatted text (see Format.h for the convention)
    // and return the new length; npos, with the text unchanged, when the
    // format is bad or gives no characters. `size` is a first guess of the
    // length, kept for callers that know it.
    unsigned format(const char* fmt, ...);
    unsigned format(unsigned size, const char* fmt, ...);
    unsigned vformat(const char* fmt, va_list args);
    template <class F, class... A>
        requires std::is_same_v<F, CString>
    unsigned format(const F& fmt, A... args)
    {
        return format(fmt.asChar(), args...);
    }
    template <class F, class... A>
        requires std::is_same_v<F, CString>
    unsigned format(unsigned size, const F& fmt, A... args)
    {
        return format(size, fmt.asChar(), args...);
    }

    unsigned find(const CString& s, unsigned start = 0) const;
    unsigned find(const char* text, unsigned start = 0) const;
    unsigned find(char c, unsigned start = 0) const;
    unsigned find(bool (*predicate)(char), unsigned start = 0) const;
    unsigned rfind(const CString& s, unsigned start = npos) const;
    unsigned rfind(const char* text, unsigned start = npos) const;
    unsigned rfind(char c, unsigned start = npos) const;
    unsigned rfind(bool (*predicate)(char), unsigned start = npos) const;

    // Ordinal by unsigned byte, a shorter prefix first.
    int compare(const CString& s) const;
    int compare(const char* text) const;
    // The locale's collation.
    int collate(const CString& s) const;
    int compareNoCase(const CString& s) const;
    int collateNoCase(const CString& s) const;

private:
    CStringImpl* m_impl;
};

class PLINTHAR_API IString : public String {
public:
    static constexpr unsigned npos = String::npos;

    // A writable character of a string: writing through it marks the
    // string's narrow form stale.
    class CharRef {
    public:
        operator krwchar() const { return m_s->unitAt(m_i); }
        CharRef& operator=(krwchar c)
        {
            m_s->setUnit(m_i, c);
            return *this;
        }
        CharRef& operator=(const CharRef& other) { return *this = static_cast<krwchar>(other); }

    private:
        friend class IString;
        CharRef(IString* s, unsigned i) : m_s(s), m_i(i) {}
        IString* m_s;
        unsigned m_i;
    };

    IString();
    IString(const krwchar* text);            // null gives an empty string
    IString(const krwchar* text, int n);     // the first n units
    explicit IString(krwchar c);
    IString(unsigned n, krwchar c);
    // Narrow text converted from the encoding; `lossless` tells whether
    // nothing was lost. A null text gives an empty string.
    IString(const char* text, Encoding e, bool* lossless = nullptr);
    IString(const CString& s, Encoding e, bool* lossless = nullptr);
    IString(char c, Encoding e, bool* lossless = nullptr);
    IString(unsigned n, char c, Encoding e, bool* lossless = nullptr);
    IString(const IString& other);
    IString(IString&& other);
    ~IString() override;

    IString& operator=(const IString& other);
    IString& operator=(IString&& other) noexcept;
    IString& operator=(const krwchar* text);

    unsigned length() const override;
    unsigned capacity() const override;
    unsigned reserve(unsigned n) override;
    unsigned maxSize() const override;
    virtual IString& append(const IString& s);

    // The UTF-16 units, zero-terminated; valid until the next change.
    const krwchar* asWChar() const;
    const krwchar* asUnicode() const { return asWChar(); }
    // (length + 1) * 2, in bytes.
    unsigned asWCharStoreSize() const { return (length() + 1) * 2; }
    unsigned asUnicodeStoreSize() const { return asWCharStoreSize(); }
    // A malloc'ed copy of asWCharStoreSize() bytes; the caller frees it.
    krwchar* copyAsWChar() const;

    // The narrow form in the encoding, zero-terminated, with '?' for what
    // the encoding cannot represent. Valid until the text changes or another
    // encoding is asked for.
    const char* asMultibyte(Encoding e = MultibyteEncoding, bool* lossless = nullptr) const;
    unsigned asMultibyteStoreSize(Encoding e = MultibyteEncoding) const;
    const char* asUTF8(bool* lossless = nullptr) const { return asMultibyte(UTF8Encoding, lossless); }
    unsigned asUTF8StoreSize() const { return asMultibyteStoreSize(UTF8Encoding); }
    // A malloc'ed copy of the narrow form; the caller frees it.
    char* copyAsMultibyte(Encoding e = MultibyteEncoding, bool* lossless = nullptr) const;
    CString convertToCString() const;

    // The index is trusted.
    krwchar at(unsigned i) const { return unitAt(i); }
    CharRef at(unsigned i) { return CharRef(this, i); }
    krwchar operator[](unsigned i) const { return unitAt(i); }
    CharRef operator[](unsigned i) { return CharRef(this, i); }

    IString substr(unsigned pos, unsigned n = npos) const;
    // The same, written into `result`.
    void substr(unsigned pos, unsigned n, IString& result) const;
    bool isAscii() const;

    IString& assign(const IString& s);
    IString& assign(const krwchar* text);
    IString& assign(const char* text, Encoding e, bool* lossless = nullptr);
    IString& assign(const CString& s, Encoding e, bool* lossless = nullptr);
    IString& append(const krwchar* text);
    IString& append(krwchar c);
    IString& prepend(const IString& s);
    IString& prepend(const krwchar* text);
    IString& prepend(krwchar c);
    IString& insert(unsigned pos, const IString& s);
    IString& insert(unsigned pos, const krwchar* text);
    IString& insert(unsigned pos, krwchar c);
    void erase(unsigned pos = 0, unsigned n = npos);
    IString& remove(unsigned pos = 0, unsigned n = npos);
    IString& replace(unsigned pos, unsigned n, const IString& s);
    IString& replace(unsigned pos, unsigned n, const krwchar* text);
    IString& replace(unsigned pos, unsigned n, krwchar c);
    // Every occurrence of `from`; the search goes on after each inserted
    // `to`. An empty `from` changes nothing.
    IString& replace(const IString& from, const IString& to);
    void swap(IString& other) noexcept;

    IString& toLowerCase();
    IString& toUpperCase();
    IString& strip(krwchar c);
    IString& rstrip(krwchar c);
    IString& stripSpaces();
    IString& rstripSpaces();

    // As CString::format, with a wide format; the narrow-format forms
    // convert the format from the locale's code page first.
    unsigned format(const krwchar* fmt, ...);
    unsigned format(unsigned size, const krwchar* fmt, ...);
    unsigned vformat(const krwchar* fmt, va_list args);
    unsigned format(const char* fmt, ...);
    unsigned vformat(const char* fmt, va_list args);
    template <class F, class... A>
        requires std::is_same_v<F, IString>
    unsigned format(const F& fmt, A... args)
    {
        return format(fmt.asWChar(), args...);
    }
    template <class F, class... A>
        requires std::is_same_v<F, IString>
    unsigned format(unsigned size, const F& fmt, A... args)
    {
        return format(size, fmt.asWChar(), args...);
    }

    unsigned find(const IString& s, unsigned start = 0) const;
    unsigned find(const krwchar* text, unsigned start = 0) const;
    unsigned find(krwchar c, unsigned start = 0) const;
    unsigned find(bool (*predicate)(krwchar), unsigned start = 0) const;
    unsigned rfind(const IString& s, unsigned start = npos) const;
    unsigned rfind(const krwchar* text, unsigned start = npos) const;
    unsigned rfind(krwchar c, unsigned start = npos) const;
    unsigned rfind(bool (*predicate)(krwchar), unsigned start = npos) const;
    // First / last position whose character is any character of `set`.
    unsigned findAny(const IString& set, unsigned start = 0) const;
    unsigned rfindAny(const IString& set, unsigned start = npos) const;

    // Ordinal by UTF-16 code unit, a shorter prefix first.
    int compare(const IString& s) const;
    // The locale's collation.
    int collate(const IString& s) const;
    int compareNoCase(const IString& s) const;
    int collateNoCase(const IString& s) const;

private:
    krwchar unitAt(unsigned i) const;
    void setUnit(unsigned i, krwchar c);

    IStringImpl* m_impl;
};

// Off, this thread frees the records it keeps for its next strings and
// keeps none until it is on again: what its strings allocate then depends
// on nothing freed before (tests that number allocations).
PLINTHAR_API void keepStringRecords(bool keep);

PLINTHAR_API void swap(CString& a, CString& b) noexcept;
PLINTHAR_API void swap(IString& a, IString& b) noexcept;

PLINTHAR_API bool equal(const CString& a, const CString& b);
PLINTHAR_API bool equal(const CString& a, const char* b);
PLINTHAR_API bool notEqual(const CString& a, const CString& b);
PLINTHAR_API bool less(const CString& a, const CString& b);
PLINTHAR_API bool greater(const CString& a, const CString& b);
PLINTHAR_API bool lessEqual(const CString& a, const CString& b);
PLINTHAR_API bool greaterEqual(const CString& a, const CString& b);
PLINTHAR_API bool equal(const IString& a, const IString& b);
PLINTHAR_API bool notEqual(const IString& a, const IString& b);
PLINTHAR_API bool less(const IString& a, const IString& b);
PLINTHAR_API bool greater(const IString& a, const IString& b);
PLINTHAR_API bool lessEqual(const IString& a, const IString& b);
PLINTHAR_API bool greaterEqual(const IString& a, const IString& b);

PLINTHAR_API CString plus(const CString& a, const CString& b);
PLINTHAR_API IString plus(const IString& a, const IString& b);
PLINTHAR_API CString& plusEqual(CString& a, const CString& b);
PLINTHAR_API IString& plusEqual(IString& a, const IString& b);

inline bool operator==(const CString& a, const CString& b) { return equal(a, b); }
inline bool operator!=(const CString& a, const CString& b) { return !equal(a, b); }
inline bool operator<(const CString& a, const CString& b) { return less(a, b); }
inline bool operator==(const IString& a, const IString& b) { return equal(a, b); }
inline bool operator!=(const IString& a, const IString& b) { return !equal(a, b); }
inline bool operator<(const IString& a, const IString& b) { return less(a, b); }

// Byte rule of the hash functions over the characters (no terminator).
PLINTHAR_API uint32_t hashfunction(const CString& s);
// The same over the 2 * length bytes of the UTF-16 units, low byte first.
PLINTHAR_API uint32_t hashfunction(const IString& s);

// The narrow form in the locale's code page, in a block from operator
// new[] that the caller deletes with delete[].
PLINTHAR_API char* IStringToTCHARCopy(const IString& s);

}  // namespace krString

KR_DECLARE_RELOCATABLE(krString::CString);
KR_DECLARE_RELOCATABLE(krString::IString);

extern "C" {
// A new heap string for callers that cannot use the class; null text gives
// an empty one. CString_delete ignores null.
PLINTHAR_API krString::CString* CString_create(const char* text);
PLINTHAR_API void CString_delete(krString::CString* s);
}
