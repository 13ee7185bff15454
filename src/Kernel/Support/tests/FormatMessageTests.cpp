/*
 * Checks epFormatMessage, which fills numbered fields such as %2s, with an optional printf
 * modifier group in parentheses, from the values that follow the template. The first test covers
 * field order, padding and the templates that come back unchanged, the second the modifier groups
 * that are refused. Both compare the narrow and wide results with the same expected text.
 */
#include <gtest/gtest.h>

#include <string>

#include "Kernel/Support/FormatMessage.h"

using epSupport::epFormatMessage;
using krString::CString;
using krString::IString;

namespace {

std::string wide(const IString& s)
{
    return s.asUTF8();
}

IString w(const char* s)
{
    return IString(s, krString::UTF8Encoding);
}

}  // namespace

// Every case runs through the narrow and the wide forms, which must agree.
TEST(FormatMessage, PositionalFields)
{
// The four calls take a char pointer, a CString, a wide pointer and an IString. The arguments are
// expanded into each call, so they must be free of side effects.
#define KR_CASE(expected, templ, ...)                                                       \
    do {                                                                                    \
        EXPECT_STREQ(epFormatMessage(templ, __VA_ARGS__).asChar(), expected) << templ;      \
        const CString c(templ);                                                             \
        EXPECT_STREQ(epFormatMessage(&c, __VA_ARGS__).asChar(), expected) << templ;         \
        const IString t = w(templ);                                                         \
        EXPECT_EQ(wide(epFormatMessage(t.asWChar(), __VA_ARGS__)), expected) << templ;      \
        EXPECT_EQ(wide(epFormatMessage(&t, __VA_ARGS__)), expected) << templ;               \
    } while (0)

    KR_CASE("Open b in a", "Open %2s in %1s", "a", "b");
    KR_CASE("3.14", "%1(.2)f", 3.14159);
    KR_CASE("[  x|7]", "[%1(3)s|%2d]", "x", 7);
    KR_CASE("[x  |007]", "[%1(-3)s|%2(03)d]", "x", 7);
    KR_CASE("no fields", "no fields", 1);
    KR_CASE("100%", "100%", 1);
    // Field 2 is missing from the first template and field 1 is used twice in the second; both
    // come back whole, with no field filled.
    KR_CASE("%1d and %3d", "%1d and %3d", 1, 2, 3);
    KR_CASE("%1d %1d", "%1d %1d", 1, 2);
    KR_CASE("%1x", "%1x", 1);
    KR_CASE("%1s!", "%1s!", "");
    // A doubled percent sign is not an escape: the first one is plain text and %1d after it is
    // still a field, which gives %7.
    KR_CASE("%7", "%%1d", 7);
    KR_CASE("5%%", "%1d%%", 5);
    KR_CASE("%0d", "%0d", 5);
    KR_CASE("%1s", "%1s", "a^b");  // a value holding the separator: unchanged
    KR_CASE("x%1s", "x%1s", "a^b");
    KR_CASE("%1 s", "%1 s", "a");
    KR_CASE("c=Z", "c=%1c", 'Z');
#undef KR_CASE
}

// The modifier group comes from translation files and is pasted into a
// printf format: only flags, width and precision are fields.
TEST(FormatMessage, ModifierGroupsThatAreNotFlagsStayLiteral)
{
    // In printf, * takes a width from the arguments, ll and L change the size of the value read,
    // and n is a conversion of its own.
    const char* templates[] = {"%1(*)d", "%1(ll)d", "%1(L)f", "%1(.)f", "%1(1.2.3)f", "%1(n)d", "%1(5$)d"};
    for (const char* t : templates) {
        EXPECT_STREQ(epFormatMessage(t, 5, 6).asChar(), t);
        const IString wt = w(t);
        EXPECT_EQ(wide(epFormatMessage(&wt, 5, 6)), t);
    }
    // Sign, zero fill, width 8 and three decimals turn 2.5 into the eight characters +002.500.
    EXPECT_STREQ(epFormatMessage("%1(+#08.3)f", 2.5).asChar(), "+002.500");
}
