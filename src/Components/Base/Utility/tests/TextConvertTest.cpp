#include "Base/Utility/TextConvert.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "TestLocale.h"

using namespace krString;

namespace {

std::u16string fromUtf8(const std::string& bytes, bool keepBOM = false, bool* lossless = nullptr)
{
    unsigned n = UTF8toWCS(bytes.data(), static_cast<unsigned>(bytes.size()), nullptr, 0, keepBOM, lossless);
    std::u16string out(n, u'\0');
    if (n) {
        EXPECT_EQ(UTF8toWCS(bytes.data(), static_cast<unsigned>(bytes.size()), out.data(), n + 1, keepBOM, lossless), n);
    }
    return out;
}

std::string toUtf8(const std::u16string& text, bool* lossless = nullptr)
{
    unsigned n = WCStoUTF8(text.data(), static_cast<unsigned>(text.size()), nullptr, 0, lossless);
    std::string out(n, '\0');
    if (n) {
        EXPECT_EQ(WCStoUTF8(text.data(), static_cast<unsigned>(text.size()), out.data(), n + 1, lossless), n);
    }
    return out;
}

std::u16string fromMB(const char* text, bool* lossless)
{
    unsigned n = MBStoWCS(text, kToTerminator, nullptr, 0, lossless);
    std::u16string out(n, u'\0');
    if (n) {
        EXPECT_EQ(MBStoWCS(text, kToTerminator, out.data(), n + 1, lossless), n);
    }
    return out;
}

std::string toMB(const std::u16string& text, bool* lossless)
{
    unsigned n = WCStoMBS(text.c_str(), kToTerminator, nullptr, 0, lossless);
    std::string out(n, '\0');
    if (n) {
        EXPECT_EQ(WCStoMBS(text.c_str(), kToTerminator, out.data(), n + 1, lossless), n);
    }
    return out;
}

TEST(Utf8Conversion, ByteOrderMarkIsSkippedUnlessKept)
{
    const char text[] = "\xEF\xBB\xBF" "A";
    krwchar buf[4] = {9, 9, 9, 9};
    bool ok = false;
    EXPECT_EQ(UTF8toWCS(text, kToTerminator, buf, 4, false, &ok), 1u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(buf[0], u'A');
    EXPECT_EQ(buf[1], 0);
    EXPECT_EQ(UTF8toWCS(text, kToTerminator, buf, 4, true, &ok), 2u);
    EXPECT_EQ(buf[0], 0xFEFF);
    EXPECT_EQ(buf[1], u'A');
    // A text of nothing but the mark is empty, and lossless.
    EXPECT_EQ(UTF8toWCS("\xEF\xBB\xBF", kToTerminator, nullptr, 0, false, &ok), 0u);
    EXPECT_TRUE(ok);
}

TEST(Utf8Conversion, RoundTripOfEveryCodePointRange)
{
    std::u16string all;
    for (unsigned c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            all += static_cast<char16_t>(c);
    all += u"\U0001F600\U00010000\U0010FFFF";
    bool ok = false;
    std::string utf8 = toUtf8(all, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(fromUtf8(utf8, false, &ok), all);
    EXPECT_TRUE(ok);
    EXPECT_EQ(toUtf8(u"\u00e9\u20ac\U0001F600"), "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
}

TEST(Utf8Conversion, IllFormedInputIsDecodedLenientlyAndReported)
{
    struct Case {
        std::string in;
        std::u16string out;
    };
    const std::u16string R = u"\uFFFD";
    const Case cases[] = {
        {"a\xFF" "b", u"a" + R + u"b"},
        {"\xC0\x80", R + R},                          // overlong form
        {"\xE0\x80\x80", R + R + R},                  // overlong three-byte form
        {"\xED\xA0\x80", R + R + R},                  // encoded surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},          // above U+10FFFF
        {"x\xE2\x82", u"x" + R},                      // truncated at the end
        {"\xE2\x82" "b", R + u"b"},                   // truncated in the middle
        {"\x80\x80", R + R},                          // stray continuation bytes
        {"\xF0\x9F\x98" "\xC3\xA9", R + u"\u00e9"},   // cut four-byte form
    };
    for (const Case& tc : cases) {
        bool ok = true;
        EXPECT_EQ(fromUtf8(tc.in, false, &ok), tc.out) << tc.in;
        EXPECT_FALSE(ok) << tc.in;
    }
}

TEST(Utf8Conversion, LengthsAndDestinationSizes)
{
    // An explicit length converts exactly that many bytes, zeros included.
    const char text[] = {'a', '\0', 'b'};
    krwchar buf[4] = {};
    EXPECT_EQ(UTF8toWCS(text, 3, buf, 4), 3u);
    EXPECT_EQ(buf[1], 0);
    EXPECT_EQ(buf[2], u'b');
    // A destination smaller than the count fails; one of exactly the count
    // succeeds without a terminator.
    krwchar two[2] = {7, 7};
    EXPECT_EQ(UTF8toWCS("abc", kToTerminator, two, 2), 0u);
    krwchar three[3] = {};
    EXPECT_EQ(UTF8toWCS("abc", kToTerminator, three, 3), 3u);
    char out[2];
    EXPECT_EQ(WCStoUTF8(u"\u00e9", kToTerminator, out, 1), 0u);
    EXPECT_EQ(WCStoUTF8(u"\u00e9", kToTerminator, out, 2), 2u);

    bool ok = true;
    EXPECT_EQ(UTF8toWCS(nullptr, kToTerminator, nullptr, 0, false, &ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(UTF8toWCS("", kToTerminator, nullptr, 0, false, &ok), 0u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(WCStoUTF8(u"", kToTerminator, nullptr, 0, &ok), 0u);
    EXPECT_TRUE(ok);
}

TEST(Utf8Conversion, LoneSurrogateBecomesQuestionMarkAndIsReported)
{
    bool ok = true;
    std::u16string text = u"a";
    text += char16_t(0xD800);
    text += u"b";
    text += char16_t(0xDC00);
    EXPECT_EQ(toUtf8(text, &ok), "a?b?");
    EXPECT_FALSE(ok);
}

// `len` printable ASCII characters, narrow and wide.
std::pair<std::string, std::u16string> printableAscii(std::size_t len, std::size_t step)
{
    std::pair<std::string, std::u16string> text;
    for (std::size_t k = 0; k < len; ++k) {
        const char c = static_cast<char>('!' + (k * step) % 94);
        text.first += c;
        text.second += static_cast<char16_t>(c);
    }
    return text;
}

// ASCII runs are taken several units at a time: one non-ASCII piece at every
// position of runs around those block sizes must convert as it does alone.
TEST(Utf8Conversion, AsciiRunsAroundBlockSizesWithOnePieceAnywhere)
{
    struct Piece {
        std::string utf8;
        std::u16string utf16;
        bool lossless;
    };
    const Piece decodePieces[] = {
        {"", u"", true},                                           // ASCII alone
        {"\x7F", u"\u007F", true},                                 // the last ASCII byte
        {"\xC2\x80", u"\u0080", true},                             // the first two-byte form
        {"\xC3\xA9", u"\u00e9", true},
        {"\xE2\x82\xAC", u"\u20ac", true},
        {"\xF0\x9F\x98\x80", u"\U0001F600", true},                // a surrogate pair
        {"\xFF", u"\uFFFD", false},                                // never a UTF-8 byte
        {"\x80", u"\uFFFD", false},                                // stray continuation
        {"\xE2\x82", u"\uFFFD", false},                            // cut short by ASCII
    };
    const std::size_t lengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33};
    for (const Piece& piece : decodePieces)
        for (std::size_t len : lengths)
            for (std::size_t at = 0; at <= len; ++at) {
                const auto [ascii, wide] = printableAscii(len, 7);
                const std::string in = ascii.substr(0, at) + piece.utf8 + ascii.substr(at);
                const std::u16string out = wide.substr(0, at) + piece.utf16 + wide.substr(at);
                bool ok = !piece.lossless;
                EXPECT_EQ(fromUtf8(in, false, &ok), out) << in;
                EXPECT_EQ(ok, piece.lossless) << in;
                // Nothing is written past a destination of exactly the count.
                if (!out.empty()) {
                    std::u16string exact(out.size() + 1, u'#');
                    EXPECT_EQ(UTF8toWCS(in.data(), static_cast<unsigned>(in.size()), exact.data(),
                                        static_cast<unsigned>(out.size())),
                              out.size());
                    EXPECT_EQ(exact.back(), u'#') << in;
                }
            }

    const Piece encodePieces[] = {
        {"", u"", true},
        {"\x7F", u"\u007F", true},
        {"\xC2\x80", u"\u0080", true},
        {"\xC5\x81", u"\u0141", true},         // high byte set, low byte ASCII
        {"\xE4\xB8\x80", u"\u4E00", true},     // low byte zero
        {"\xF0\x9F\x98\x80", u"\U0001F600", true},
        {"?", std::u16string(1, char16_t(0xD800)), false},  // lone high surrogate
        {"?", std::u16string(1, char16_t(0xDC00)), false},  // lone low surrogate
    };
    for (const Piece& piece : encodePieces)
        for (std::size_t len : lengths)
            for (std::size_t at = 0; at <= len; ++at) {
                const auto [ascii, wide] = printableAscii(len, 5);
                const std::u16string in = wide.substr(0, at) + piece.utf16 + wide.substr(at);
                const std::string out = ascii.substr(0, at) + piece.utf8 + ascii.substr(at);
                bool ok = !piece.lossless;
                EXPECT_EQ(toUtf8(in, &ok), out) << out;
                EXPECT_EQ(ok, piece.lossless) << out;
                if (!out.empty()) {
                    std::string exact(out.size() + 1, '#');
                    EXPECT_EQ(WCStoUTF8(in.data(), static_cast<unsigned>(in.size()), exact.data(),
                                        static_cast<unsigned>(out.size())),
                              out.size());
                    EXPECT_EQ(exact.back(), '#') << out;
                }
            }
}

TEST(Utf8Conversion, DetectByteOrderMark)
{
    EXPECT_EQ(detectUTF8BOM("\xEF\xBB", 2), 0);
    EXPECT_EQ(detectUTF8BOM("\xEF\xBB\xBF", -1), 3);
    EXPECT_EQ(detectUTF8BOM("\xEF\xBB\xBFxyz", 6), 3);
    EXPECT_EQ(detectUTF8BOM("abc", 3), 0);
    EXPECT_EQ(detectUTF8BOM("\xEF", -1), 0);
    EXPECT_EQ(detectUTF8BOM(nullptr, -1), 0);
    EXPECT_EQ(detectUTF8BOM("\xEF\xBB\xBF", -5), 0);
}

TEST(MultibyteConversion, CountsAndDestinationLength)
{
    ScopedLocale loc("C.UTF-8");
    ASSERT_TRUE(loc.ok());
    const char* text = "h\xC3\xA9llo";
    EXPECT_EQ(MBStoWCS(text, kToTerminator, nullptr, 0), 5u);
    krwchar buf[6];
    EXPECT_EQ(MBStoWCS(text, kToTerminator, buf, 5), 0u);  // no room for the terminator
    EXPECT_EQ(MBStoWCS(text, kToTerminator, buf, 6), 5u);
    EXPECT_EQ(std::u16string(buf), u"h\u00e9llo");
    EXPECT_EQ(MBStoWCS(nullptr, kToTerminator, nullptr, 0), 0u);

    char out[7];
    EXPECT_EQ(WCStoMBS(u"h\u00e9llo", kToTerminator, out, 6), 0u);
    EXPECT_EQ(WCStoMBS(u"h\u00e9llo", kToTerminator, out, 7), 6u);
    EXPECT_STREQ(out, text);
    // A length converts a prefix and never reads beyond it.
    EXPECT_EQ(MBStoWCS(text, 3, buf, 6), 2u);
    EXPECT_EQ(std::u16string(buf), u"h\u00e9");
}

TEST(MultibyteConversion, UnconvertibleCharactersBecomeQuestionMarks)
{
    {
        ScopedLocale loc("C.UTF-8");
        ASSERT_TRUE(loc.ok());
        bool ok = false;
        EXPECT_EQ(toMB(u"\u00e9\U0001F600", &ok), "\xC3\xA9\xF0\x9F\x98\x80");
        EXPECT_TRUE(ok);
        EXPECT_EQ(fromMB("a\xFF" "b\xC3", &ok), u"a?b?");
        EXPECT_FALSE(ok);
        std::u16string lone = u"x";
        lone += char16_t(0xDC00);
        lone += u"\u00e9";
        EXPECT_EQ(toMB(lone, &ok), "x?\xC3\xA9");
        EXPECT_FALSE(ok);
    }
    {
        // The C locale knows ASCII only.
        ScopedLocale loc("C");
        ASSERT_TRUE(loc.ok());
        bool ok = true;
        EXPECT_EQ(toMB(u"caf\u00e9!", &ok), "caf?!");
        EXPECT_FALSE(ok);
        EXPECT_EQ(toMB(u"plain", &ok), "plain");
        EXPECT_TRUE(ok);
        EXPECT_EQ(fromMB("caf\xC3\xA9", &ok), u"caf??");
        EXPECT_FALSE(ok);
    }
}

// The library's own conversion, one character at a time from the initial
// state: what the code page makes of each character.
std::string libraryMB(const std::u16string& text, bool& lossless)
{
    std::string out;
    lossless = true;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00u);
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFFFFFFu;
        char bytes[MB_LEN_MAX];
        std::mbstate_t st{};
        const size_t r = cp == 0xFFFFFFFFu ? size_t(-1) : std::wcrtomb(bytes, static_cast<wchar_t>(cp), &st);
        if (r == size_t(-1)) {
            out += '?';
            lossless = false;
        } else {
            out.append(bytes, r);
        }
    }
    return out;
}

void appendUtf16(std::u16string& s, uint32_t cp)
{
    if (cp < 0x10000) {
        s += static_cast<char16_t>(cp);
    } else {
        s += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        s += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
}

// Runs `check` under an ASCII-only, a single-byte and a UTF-8 code page,
// each that this system has.
template <class F>
void inEachCodePage(F check)
{
    for (const char* name : {"C", "de_DE.ISO-8859-1", "C.UTF-8"}) {
        ScopedLocale loc(name);
        if (!loc.ok())
            continue;
        SCOPED_TRACE(name);
        check();
    }
}

// Every character, in runs between ASCII, and every lone surrogate, give
// the bytes and the lossless answer of the library's conversion, in an
// ASCII-only, a single-byte and a UTF-8 code page.
TEST(MultibyteConversion, AgreesWithTheLibraryOnEveryCharacter)
{
    inEachCodePage([] {
        int mismatches = 0;
        for (uint32_t start = 1; start <= 0x10FFFF && mismatches < 5; start += 61) {
            std::u16string text = u"ab";
            for (uint32_t cp = start; cp < start + 61 && cp <= 0x10FFFF; ++cp) {
                if (cp >= 0xD800 && cp <= 0xDFFF)
                    continue;
                appendUtf16(text, cp);
                if (cp % 7 == 0)
                    text += u"xyz";
            }
            bool expectedOk = false, ok = false;
            const std::string expected = libraryMB(text, expectedOk);
            const std::string got = toMB(text, &ok);
            if (got != expected || ok != expectedOk) {
                ++mismatches;
                ADD_FAILURE() << "characters from U+" << std::hex << start;
            }
        }
        for (uint32_t unit = 0xD800; unit <= 0xDFFF; ++unit) {
            std::u16string text = u"q";
            text += static_cast<char16_t>(unit);
            text += u"\u00e9z";
            bool expectedOk = true, ok = true;
            const std::string expected = libraryMB(text, expectedOk);
            EXPECT_EQ(toMB(text, &ok), expected) << std::hex << unit;
            EXPECT_EQ(ok, expectedOk);
            EXPECT_FALSE(ok);
        }
    });
}

// The library's own decoding, a character at a time: a byte it cannot
// take becomes '?' and decoding goes on at the next byte.
std::u16string libraryWide(const std::string& bytes, bool& lossless)
{
    std::u16string out;
    lossless = true;
    std::mbstate_t st{};
    size_t i = 0;
    while (i < bytes.size()) {
        wchar_t w = 0;
        const size_t r = std::mbrtowc(&w, bytes.data() + i, bytes.size() - i, &st);
        if (r == size_t(-1) || r == size_t(-2)) {
            out += u'?';
            lossless = false;
            st = std::mbstate_t{};
            ++i;
            continue;
        }
        const uint32_t cp = static_cast<uint32_t>(w);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'?';
            lossless = false;
        } else {
            appendUtf16(out, cp);
        }
        i += r == 0 ? 1 : r;
    }
    return out;
}

// Every pair of bytes between ASCII runs, and every byte before a cut
// sequence, decode as the library decodes them.
TEST(MultibyteConversion, DecodingAgreesWithTheLibraryOnEveryBytePair)
{
    inEachCodePage([] {
        int mismatches = 0;
        for (int first = 1; first < 256 && mismatches < 5; ++first) {
            std::string text = "plain ascii run ";
            for (int second = 1; second < 256; ++second) {
                text += static_cast<char>(first);
                text += static_cast<char>(second);
                text += "\xE2\x82";  // a sequence cut short by what follows
                text += "xy";
            }
            bool expectedOk = false, ok = false;
            const std::u16string expected = libraryWide(text, expectedOk);
            if (fromMB(text.c_str(), &ok) != expected || ok != expectedOk) {
                ++mismatches;
                ADD_FAILURE() << "first byte " << first;
            }
        }
    });
}

TEST(MultibyteConversion, GetMultiByteStringSize)
{
    ScopedLocale loc("C.UTF-8");
    ASSERT_TRUE(loc.ok());
    EXPECT_EQ(getMultiByteStringSize(nullptr, "a\xC3\xA9\xF0\x9F\x98\x80", 0), 4u);
    krwchar buf[8] = {};
    EXPECT_EQ(getMultiByteStringSize(buf, "a\xC3\xA9\xF0\x9F\x98\x80", 8), 4u);
    EXPECT_EQ(std::u16string(buf), u"a\u00e9\U0001F600");
    // A surrogate pair that does not fit is left out whole.
    krwchar small[3] = {1, 1, 1};
    EXPECT_EQ(getMultiByteStringSize(small, "a\xC3\xA9\xF0\x9F\x98\x80", 3), 2u);
    EXPECT_EQ(small[2], 1);
    EXPECT_EQ(getMultiByteStringSize(nullptr, "a\xFF", 0), static_cast<std::size_t>(-1));
}

}  // namespace
