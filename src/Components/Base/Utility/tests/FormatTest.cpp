#include "Base/Utility/Format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TestLocale.h"

namespace {

std::u16string wfmt(const krwchar* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    krwchar buf[512];
    int64_t n = krString::formatPortable(buf, 512, fmt, args);
    va_end(args);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 512);
    return n < 0 ? u"<bad>" : std::u16string(buf);
}

std::string nfmt(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    char buf[512];
    int64_t n = krString::formatPortable(buf, 512, fmt, args);
    va_end(args);
    EXPECT_GE(n, 0);
    return n < 0 ? "<bad>" : std::string(buf);
}

int64_t wlen(const krwchar* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    krwchar buf[8];
    int64_t n = krString::formatPortable(buf, 8, fmt, args);
    va_end(args);
    return n;
}

class FormatTest : public ::testing::Test {
protected:
    ScopedLocale m_locale{"C.UTF-8"};
};

TEST_F(FormatTest, BoundedNarrowFormattingReturnsMinusOneWithoutASpareCharacter)
{
    char buf[4];
    EXPECT_EQ(OV_snprintf(buf, 4, "%s", "abc"), -1);
    EXPECT_EQ(OV_snprintf(buf, 4, "%s", "ab"), 2);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(OV_snprintf(buf, 4, "%d", 12345), -1);
    EXPECT_EQ(buf[3], '\0');  // truncated, still terminated
    EXPECT_EQ(OV_snprintf(buf, 0, "x"), -1);
    EXPECT_EQ(OV_snprintf(buf, 4, "%"), -1);
}

TEST_F(FormatTest, BoundedWideFormatting)
{
    krwchar buf[6];
    EXPECT_EQ(OV_swprintf(buf, 6, u"%s-%S", "ab", u"cd"), -1);
    EXPECT_EQ(OV_swprintf(buf, 6, u"%s%S", "ab", u"cd"), 4);
    EXPECT_EQ(std::u16string(buf), u"abcd");
}

TEST_F(FormatTest, PortableConventionForStringsAndCharacters)
{
    struct Case {
        std::u16string got, want;
    };
    const Case cases[] = {
        {wfmt(u"%s|%S", "narrow", u"wide"), u"narrow|wide"},
        {wfmt(u"%hs|%ls|%hS|%lS", "n1", u"w1", "n2", u"w2"), u"n1|w1|n2|w2"},
        {wfmt(u"%c%C%hc%lc", 'a', u'\u00e9', 'b', u'\u20ac'), u"a\u00e9b\u20ac"},
        {wfmt(u"[%5s][%-5S][%.2s][%.*S]", "ab", u"cd", "xyz", 1, u"uvw"), u"[   ab][cd   ][xy][u]"},
        {wfmt(u"%s", "caf\xc3\xa9"), u"caf\u00e9"},  // narrow text is the locale's
        {wfmt(u"%s|%S", nullptr, nullptr), u"(null)|(null)"},
        {wfmt(u"100%% %S", u"\U0001F600"), u"100% \U0001F600"},
        // The precision does not split a surrogate pair.
        {wfmt(u"[%.1S]", u"\U0001F600"), u"[]"},
        {wfmt(u"[%4.3s]", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"), u"[ \u00e9\u00e9\u00e9]"},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(tc.got, tc.want);

    EXPECT_EQ(nfmt("%s|%S|%c|%C", "n", u"w\u00e9", 'c', u'\u00e9'), "n|w\xc3\xa9|c|\xc3\xa9");
    EXPECT_EQ(nfmt("[%4S]", u"\u00e9"), "[  \xc3\xa9]");
    // A byte limit never cuts a multibyte character.
    EXPECT_EQ(nfmt("[%.3S]", u"a\u00e9\u00e9"), "[a\xc3\xa9]");
}

TEST_F(FormatTest, NumbersMatchTheCLibrary)
{
    char want[256];
    struct Case {
        std::string got;
        const char* fmt;
    };
// %hhd of 300 on purpose: the formatter must cut it as the C library does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    std::snprintf(want, sizeof want, "%d|%+5i|%-4u|%#x|%08.3f|%e|%g|%lld|%hhd|%zu|%o|%X|%'d",
                  -42, 7, 3u, 255u, 3.14159, 1e-300, 0.0001, LLONG_MIN, 300, std::size_t(9), 8u,
                  0xabcu, 1234567);
#pragma GCC diagnostic pop
    std::string got = nfmt("%d|%+5i|%-4u|%#x|%08.3f|%e|%g|%lld|%hhd|%zu|%o|%X|%'d", -42, 7, 3u,
                           255u, 3.14159, 1e-300, 0.0001, LLONG_MIN, 300, std::size_t(9), 8u,
                           0xabcu, 1234567);
    EXPECT_EQ(got, want);
    EXPECT_EQ(wfmt(u"%d %5.1f %lu %*d|%-*d|", -1, 2.25, 4000000000ul, 4, 7, -3, 8),
              u"-1   2.2 4000000000    7|8  |");
    EXPECT_EQ(wfmt(u"%Lf", 1.5L), u"1.500000");
    void* ptr = reinterpret_cast<void*>(static_cast<uintptr_t>(0xAB12));
    std::string pointerText = nfmt("0x%p", ptr);
    EXPECT_EQ(pointerText, sizeof(void*) == 8 ? "0x000000000000AB12" : "0x0000AB12");
    EXPECT_EQ(wfmt(u"[%p]", static_cast<void*>(nullptr)), sizeof(void*) == 8 ? u"[0000000000000000]" : u"[00000000]");
    // Long numbers go beyond the formatter's small working buffer.
    std::string wide = nfmt("%.300f", 1.0);
    EXPECT_EQ(wide.size(), 302u);
}

TEST_F(FormatTest, BadFormatsAreRefused)
{
    int n = 0;
    EXPECT_EQ(wlen(u"%n", &n), -1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(wlen(u"%1$d", 5), -1);
    EXPECT_EQ(wlen(u"abc%"), -1);
    EXPECT_EQ(wlen(u"%y", 1), -1);
    EXPECT_EQ(wlen(u"%99999999999d", 1), -1);
    EXPECT_EQ(wlen(nullptr), -1);
}

TEST_F(FormatTest, LengthIsCountedBeyondTheBuffer)
{
    // The returned length is that of the whole text, so callers can size
    // their buffer once.
    EXPECT_EQ(wlen(u"%s and %S", "0123456789", u"abcdef"), 21);
    krwchar buf[4];
    EXPECT_EQ(OV_swprintf(buf, 4, u"abcdef"), -1);
    EXPECT_EQ(std::u16string(buf), u"abc");
}

TEST(ConvertStringFormat, ExchangesTheStringAndCharacterConversions)
{
    krwchar* out = OV_convert_string_format(u"%s %5.2S %-3c %C %% %d %ls %.*s %%s");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::u16string(out), u"%S %5.2s %-3C %c %% %d %ls %.*s %%s");
    std::free(out);
    EXPECT_EQ(OV_convert_string_format(nullptr), nullptr);
    out = OV_convert_string_format(u"trailing %");
    EXPECT_EQ(std::u16string(out), u"trailing %");
    std::free(out);
}

TEST(IntegerText, ExtremesAndSlots)
{
    EXPECT_STREQ(int64ToAscii(INT64_MIN, 0), "-9223372036854775808");
    EXPECT_STREQ(uint64ToAscii(UINT64_MAX, 0), "18446744073709551615");
    const char* a = int64ToAscii(1, 1);
    const char* b = int64ToAscii(2, 2);
    EXPECT_STREQ(a, "1");  // other slots are left alone
    EXPECT_STREQ(b, "2");
    EXPECT_EQ(int64ToAscii(1, 3), nullptr);
    EXPECT_EQ(uint64ToAscii(1, -1), nullptr);

    struct Case {
        const char* text;
        int64_t value;
    };
    const Case cases[] = {
        {"  -42abc", -42}, {"abc", 0}, {"+17", 17}, {"", 0}, {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN}, {"\t 0012", 12},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(asciiToInt64(tc.text), tc.value) << tc.text;
    EXPECT_EQ(asciiToInt64(nullptr), 0);
    EXPECT_EQ(asciiToUInt64("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(asciiToUInt64(" 5x"), 5u);
}

TEST(UnitTestFlag, StaysSetOnceSet)
{
    setThisIsAUnitTest();
    EXPECT_TRUE(isThisAUnitTest());
}

}  // namespace
