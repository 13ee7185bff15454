#include "Kernel/Support/FormatMessage.h"

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"

namespace epSupport {

namespace {

template <class S>
struct Text;
template <>
struct Text<krString::CString> {
    using C = char;
    static const char* chars(const krString::CString& s) { return s.asChar(); }
    static krString::CString make(const std::string& s) { return krString::CString(s.c_str(), int(s.size())); }
};
template <>
struct Text<krString::IString> {
    using C = krwchar;
    static const krwchar* chars(const krString::IString& s) { return s.asWChar(); }
    static krString::IString make(const std::u16string& s) { return krString::IString(s.c_str(), int(s.size())); }
};

// One field of a template: where its text goes and how it is formatted.
template <class C>
class Field : public ReferenceCount {
public:
    int32_t pieceIndex = 0;
    std::basic_string<C> digits;
    std::basic_string<C> modifiers;
    std::basic_string<C> conversion;
    std::basic_string<C> value;
};

template <class S>
class FormatMessageImpl {
public:
    using C = typename Text<S>::C;
    using Str = std::basic_string<C>;
    using View = std::basic_string_view<C>;

    kr::vector<kr::Reference<Field<C>>> fields;
    // Views into the template: nothing is copied until the result is built.
    std::vector<View> pieces;
    int32_t numPieces = 0;

    static bool isDigit(C c) { return c >= C('0') && c <= C('9'); }

    // The modifier group is pasted into a printf format: only flags, a
    // width and one precision may pass, never '*' or length modifiers.
    static bool isSafeModifier(View m)
    {
        size_t i = 0;
        const size_t n = m.size();
        while (i < n && (m[i] == C('-') || m[i] == C('+') || m[i] == C(' ') || m[i] == C('#') || m[i] == C('0')))
            ++i;
        while (i < n && isDigit(m[i]))
            ++i;
        if (i < n && m[i] == C('.')) {
            ++i;
            if (i >= n || !isDigit(m[i]))
                return false;
            while (i < n && isDigit(m[i]))
                ++i;
        }
        return i == n;
    }

    void storePiece(View piece)
    {
        pieces.push_back(piece);
        ++numPieces;
    }

    // Parses a field at the start of `part` (the text after a '%'): the
    // characters used, 0 when it is not a field, -1 for a taken position.
    int parseField(View part)
    {
        if (part.size() < 2)
            return 0;
        const size_t space = part.find(C(' '));
        const size_t end = space == View::npos ? part.size() : space;
        size_t i = 0;
        while (i < end && isDigit(part[i]))
            ++i;
        if (i == 0 || i == end || i > 9)
            return 0;
        int position = 0;
        for (size_t k = 0; k < i; ++k)
            position = position * 10 + int(part[k] - C('0'));
        if (position < 1)
            return 0;
        View modifiers;
        size_t used = i;
        if (part[i] == C('(')) {
            size_t k = i + 1;
            while (k < end && part[k] != C(')')) {
                if (part[k] == C('('))
                    return 0;
                ++k;
            }
            if (k >= end)
                return 0;
            modifiers = part.substr(i + 1, k - i - 1);
            if (!isSafeModifier(modifiers))
                return 0;
            used = k + 1;
        }
        if (used >= end)
            return 0;
        const C conv = part[used];
        if (conv != C('d') && conv != C('s') && conv != C('f') && conv != C('c'))
            return 0;
        if (position <= fields.size() && !fields[position - 1].isNull())
            return -1;
        while (fields.size() < position)
            fields.append(kr::Reference<Field<C>>());
        kr::Reference<Field<C>> f(new Field<C>());
        f->pieceIndex = numPieces;
        f->digits.assign(part.substr(0, i));
        f->modifiers.assign(modifiers);
        f->conversion = Str(1, conv);
        fields[position - 1] = f;
        return static_cast<int>(used + 1);
    }

    // The next part of the template from `at`: a lone '%', or the text up
    // to the next '%'.
    static View nextPart(View t, size_t& at)
    {
        const size_t start = at;
        if (t[at] == C('%')) {
            ++at;
            return t.substr(start, 1);
        }
        const size_t p = t.find(C('%'), at);
        at = p == View::npos ? t.size() : p;
        return t.substr(start, at - start);
    }

    // False when the template has no usable fields. The template is cut at
    // every '%', each '%' a part of its own.
    bool parse(View format)
    {
        if (format.empty())
            return false;
        size_t at = 0;
        View previous = nextPart(format, at);
        if (at >= format.size())
            return false;
        const auto isPercent = [](View p) { return p.size() == 1 && p[0] == C('%'); };
        View pending = previous;
        while (at < format.size()) {
            const View part = nextPart(format, at);
            storePiece(pending);
            if (isPercent(previous) && !isPercent(part)) {
                const int used = parseField(part);
                if (used < 0)
                    return false;
                if (used > 0) {
                    pieces.back() = View();
                    pending = part.substr(static_cast<size_t>(used));
                    previous = part;
                    continue;
                }
            }
            pending = part;
            previous = part;
        }
        storePiece(pending);
        if (fields.empty())
            return false;
        for (const auto& f : fields)
            if (f.isNull())
                return false;
        return true;
    }

    S format(const S& templ, va_list args)
    {
        const C* chars = Text<S>::chars(templ);
        if (!parse(View(chars, templ.length())))
            return templ;
        Str printfFormat;
        for (const auto& f : fields) {
            printfFormat += C('^');
            printfFormat += C('%');
            printfFormat += f->modifiers;
            printfFormat += f->conversion;
        }
        S formatted;
        if (formatted.vformat(printfFormat.c_str(), args) == S::npos)
            return S();
        // The values, cut at '^' with empty parts dropped.
        const C* v = Text<S>::chars(formatted);
        const size_t n = formatted.length();
        int k = 0;
        size_t start = 0;
        for (size_t i = 0; i <= n; ++i) {
            if (i == n || v[i] == C('^')) {
                if (i > start) {
                    if (k >= fields.size())
                        return templ;
                    fields[k++]->value.assign(v + start, i - start);
                }
                start = i + 1;
            }
        }
        if (k != fields.size())
            return templ;
        // Each field's value goes in front of its piece.
        std::vector<int> valueAt(pieces.size(), -1);
        for (int f = fields.size() - 1; f >= 0; --f)
            valueAt[fields[f]->pieceIndex] = f;
        Str result;
        result.reserve(n + templ.length());
        for (size_t p = 0; p < pieces.size(); ++p) {
            if (valueAt[p] >= 0)
                result += fields[valueAt[p]]->value;
            result += pieces[p];
        }
        return Text<S>::make(result);
    }
};

}  // namespace

krString::CString epFormatMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatMessageImpl<krString::CString> impl;
    krString::CString result = impl.format(krString::CString(format), args);
    va_end(args);
    return result;
}

krString::CString epFormatMessage(const krString::CString* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatMessageImpl<krString::CString> impl;
    krString::CString result = impl.format(format ? *format : krString::CString(), args);
    va_end(args);
    return result;
}

krString::IString epFormatMessage(const krwchar* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatMessageImpl<krString::IString> impl;
    krString::IString result = impl.format(krString::IString(format), args);
    va_end(args);
    return result;
}

krString::IString epFormatMessage(const krString::IString* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatMessageImpl<krString::IString> impl;
    krString::IString result = impl.format(format ? *format : krString::IString(), args);
    va_end(args);
    return result;
}

}  // namespace epSupport
