#include "Base/Utility/String.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "Base/Utility/CharClass.h"
#include "Base/Utility/Hash.h"
#include "Base/Utility/Vector.h"
#include "TestLocale.h"

using krString::CString;
using krString::IString;
using krString::String;

namespace {

std::u16string text(const IString& s) { return std::u16string(s.asWChar(), s.length()); }
std::string text(const CString& s) { return std::string(s.asChar(), s.length()); }

class StringTest : public ::testing::Test {
protected:
    ScopedLocale m_locale{"C.UTF-8"};
};

// --- Construction and copies -----------------------------------------------

TEST_F(StringTest, Construction)
{
    EXPECT_EQ(text(IString()), u"");
    EXPECT_EQ(text(IString(static_cast<const krwchar*>(nullptr))), u"");
    EXPECT_EQ(text(IString(u"abc")), u"abc");
    EXPECT_EQ(text(IString(u"abcdef", 3)), u"abc");
    EXPECT_EQ(text(IString(u"abc", -1)), u"");
    EXPECT_EQ(text(IString(u'x')), u"x");
    EXPECT_EQ(text(IString(3u, u'y')), u"yyy");
    EXPECT_EQ(text(CString()), "");
    EXPECT_EQ(text(CString(static_cast<const char*>(nullptr))), "");
    EXPECT_EQ(text(CString("abcdef", 2)), "ab");
    EXPECT_EQ(text(CString('q')), "q");
    EXPECT_EQ(text(CString(4u, 'z')), "zzzz");
    EXPECT_TRUE(IString().isEmpty());
    EXPECT_TRUE(IString().isNull());
    EXPECT_EQ(IString(u"abc").last(), 2u);
    EXPECT_EQ(IString().last(), 0u);
    EXPECT_EQ(CString("abc").first(), 0u);
    EXPECT_EQ(IString().maxSize(), 4294967294u);
    EXPECT_EQ(String::npos, 4294967295u);
}

TEST_F(StringTest, CopiesAreDeepAndKeepTheWholeText)
{
    const krwchar withZero[] = {u'a', 0, u'b'};
    IString source(withZero, 3);
    IString copy(source);
    EXPECT_EQ(copy.length(), 3u);
    EXPECT_TRUE(krString::equal(copy, source));
    IString assigned;
    assigned = source;
    EXPECT_EQ(assigned.length(), 3u);
    EXPECT_EQ(source.substr(0).length(), 3u);

    copy.at(0) = u'z';
    EXPECT_EQ(source.at(0), u'a');
    CString narrow("abc");
    CString narrowCopy(narrow);
    narrowCopy[1] = 'X';
    EXPECT_EQ(text(narrow), "abc");
    EXPECT_EQ(text(narrowCopy), "aXc");

    IString self(u"same");
    IString& ref = self;
    self = ref;
    EXPECT_EQ(text(self), u"same");

    IString moved(std::move(source));
    EXPECT_EQ(moved.length(), 3u);
    CString movedNarrow(std::move(narrowCopy));
    EXPECT_EQ(text(movedNarrow), "aXc");
}

TEST_F(StringTest, StringsLiveInRelocatingVectors)
{
    kr::vector<IString> wide;
    kr::vector<CString> narrow;
    for (int i = 0; i < 100; ++i) {
        IString s;
        s.format(u"item %d", i);
        s.asUTF8();  // the cached form must travel with the string
        wide.append(s);
        narrow.append(CString(s.asUTF8()));
    }
    ASSERT_EQ(wide.size(), 100);
    EXPECT_EQ(text(wide[57]), u"item 57");
    EXPECT_STREQ(wide[99].asUTF8(), "item 99");
    EXPECT_EQ(text(narrow[3]), "item 3");
}

// --- Conversions ---------------------------------------------------------------

TEST_F(StringTest, ConvertingNarrowTextIn)
{
    bool ok = false;
    IString empty("", krString::UTF8Encoding, &ok);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(ok);
    IString bom("\xEF\xBB\xBF" "A", krString::UTF8Encoding, &ok);
    EXPECT_EQ(text(bom), u"A");
    EXPECT_TRUE(ok);
    IString bad("a\xFF", krString::UTF8Encoding, &ok);
    EXPECT_EQ(text(bad), u"a\uFFFD");
    EXPECT_FALSE(ok);
    IString mb("caf\xC3\xA9", krString::MultibyteEncoding, &ok);
    EXPECT_EQ(text(mb), u"caf\u00e9");
    EXPECT_TRUE(ok);
    EXPECT_EQ(text(IString(CString("x\xC3\xA9"), krString::UTF8Encoding)), u"x\u00e9");
    EXPECT_EQ(text(IString('a', krString::UTF8Encoding)), u"a");
    EXPECT_EQ(text(IString(3u, 'b', krString::MultibyteEncoding)), u"bbb");
    EXPECT_EQ(text(IString(static_cast<const char*>(nullptr), krString::UTF8Encoding, &ok)), u"");
    EXPECT_TRUE(ok);

    // Text that converts to nothing replaces the old text.
    IString s(u"old");
    s.assign("\xEF\xBB\xBF", krString::UTF8Encoding, &ok);
    EXPECT_TRUE(s.isEmpty());
    s.assign(CString("new"), krString::UTF8Encoding);
    EXPECT_EQ(text(s), u"new");
}

TEST_F(StringTest, NarrowFormsReportLoss)
{
    bool ok = false;
    EXPECT_STREQ(IString().asMultibyte(krString::MultibyteEncoding, &ok), "");
    EXPECT_TRUE(ok);
    IString s(u"caf\u00e9 \U0001F600");
    EXPECT_STREQ(s.asUTF8(&ok), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_TRUE(ok);
    EXPECT_EQ(s.asUTF8StoreSize(), 11u);
    {
        ScopedLocale c("C");
        ASSERT_TRUE(c.ok());
        EXPECT_STREQ(s.asMultibyte(krString::MultibyteEncoding, &ok), "caf? ?");
        EXPECT_FALSE(ok);
        EXPECT_STREQ(s.asUTF8(&ok), "caf\xC3\xA9 \xF0\x9F\x98\x80");
        EXPECT_TRUE(ok);
        // Asking again for the code page converts again (the encoding changed).
        EXPECT_STREQ(s.asMultibyte(), "caf? ?");
    }
    std::u16string lone = u"a";
    lone += char16_t(0xD800);
    IString broken(lone.c_str());
    EXPECT_STREQ(broken.asUTF8(&ok), "a?");
    EXPECT_FALSE(ok);
}

// Every change of the text must show in the next narrow form.
TEST_F(StringTest, NarrowFormIsNeverStale)
{
    struct Case {
        const char* name;
        std::function<void(IString&)> change;
        const char* expected;
    };
    IString other(u"zz");
    const Case cases[] = {
        {"append", [](IString& s) { s.append(u"!"); }, "abc!"},
        {"append char", [](IString& s) { s.append(u'?'); }, "abc?"},
        {"prepend", [](IString& s) { s.prepend(u">"); }, ">abc"},
        {"insert", [](IString& s) { s.insert(1, u'-'); }, "a-bc"},
        {"erase", [](IString& s) { s.erase(1, 1); }, "ac"},
        {"replace", [](IString& s) { s.replace(0, 1, u"A"); }, "Abc"},
        {"replace all", [](IString& s) { s.replace(IString(u"b"), IString(u"BB")); }, "aBBc"},
        {"at", [](IString& s) { s.at(1) = u'X'; }, "aXc"},
        {"index", [](IString& s) { s[2] = u'\u00e9'; }, "ab\xC3\xA9"},
        {"swap", [&other](IString& s) { s.swap(other); }, "zz"},
        {"free swap", [&other](IString& s) { krString::swap(s, other); }, "zz"},
        {"format", [](IString& s) { s.format(u"%d", 42); }, "42"},
        {"narrow format", [](IString& s) { s.format("%s!", "n"); }, "n!"},
        {"assign", [](IString& s) { s = u"new"; }, "new"},
        {"assign narrow", [](IString& s) { s.assign("utf", krString::UTF8Encoding); }, "utf"},
        {"upper", [](IString& s) { s.toUpperCase(); }, "ABC"},
        {"strip", [](IString& s) { s.strip(u'a'); }, "bc"},
        {"substr into", [](IString& s) { IString(u"xyz").substr(1, 1, s); }, "y"},
        {"plusEqual", [](IString& s) { krString::plusEqual(s, IString(u"+")); }, "abc+"},
    };
    for (const Case& tc : cases) {
        other = u"zz";
        IString s(u"abc");
        s.asUTF8();
        s.asMultibyte();
        tc.change(s);
        EXPECT_STREQ(s.asUTF8(), tc.expected) << tc.name;
        EXPECT_STREQ(s.asMultibyte(), tc.expected) << tc.name;
    }
    // A swap also refreshes the other side.
    IString a(u"one"), b(u"two");
    a.asUTF8();
    b.asUTF8();
    a.swap(b);
    EXPECT_STREQ(a.asUTF8(), "two");
    EXPECT_STREQ(b.asUTF8(), "one");
}

TEST_F(StringTest, StringsMadeAfterOthersEndedStartClean)
{
    // Each string ends with a different cached narrow form, loss mark and
    // text size; the strings made next must show none of it.
    for (int round = 0; round < 3; ++round) {
        {
            kr::vector<IString> ending;
            for (int i = 0; i < 200; ++i) {
                ending.emplace_back(std::string(static_cast<size_t>(i % 70), 'q').c_str(), krString::UTF8Encoding);
                ending.back().asUTF8();
                if (i % 3 == 0)
                    ending.back().asMultibyte();
            }
            const char16_t lone[] = {u'a', char16_t(0xD800), 0};
            IString lossy(lone);
            bool lossless = true;
            lossy.asUTF8(&lossless);
            EXPECT_FALSE(lossless);
        }
        for (int i = 0; i < 100; ++i) {
            IString fresh;
            EXPECT_TRUE(fresh.isEmpty());
            EXPECT_STREQ(fresh.asUTF8(), "");
            IString wide(u"w\u00e9");
            bool lossless = false;
            EXPECT_STREQ(wide.asUTF8(&lossless), "w\xC3\xA9");
            EXPECT_TRUE(lossless);
            IString narrow("n\xC3\xA9", krString::UTF8Encoding);
            EXPECT_EQ(text(narrow), u"n\u00e9");
            IString moved(std::move(narrow));
            EXPECT_EQ(text(moved), u"n\u00e9");
            EXPECT_TRUE(narrow.isEmpty());
            EXPECT_STREQ(narrow.asUTF8(), "");
        }
    }
}

TEST_F(StringTest, StringsEndingOnOtherThreadsAreFreed)
{
    // Made here, ended on a worker that then exits: nothing may leak or be
    // used after the worker's end (the sanitizers watch).
    kr::vector<IString> made;
    for (int i = 0; i < 100; ++i)
        made.emplace_back(std::to_string(i).c_str(), krString::UTF8Encoding);
    std::thread worker([&made] {
        made.clear();
        IString local(u"local");
        EXPECT_STREQ(local.asUTF8(), "local");
    });
    worker.join();
    IString after("after", krString::UTF8Encoding);
    EXPECT_STREQ(after.asUTF8(), "after");
}

TEST_F(StringTest, CopyOuts)
{
    IString s(u"h\u00e9");
    krwchar* w = s.copyAsWChar();
    EXPECT_EQ(std::u16string(w), u"h\u00e9");
    std::free(w);
    EXPECT_EQ(s.asWCharStoreSize(), 6u);
    char* n = s.copyAsMultibyte(krString::UTF8Encoding);
    EXPECT_STREQ(n, "h\xC3\xA9");
    std::free(n);
    char* t = krString::IStringToTCHARCopy(s);
    EXPECT_STREQ(t, "h\xC3\xA9");
    delete[] t;
    EXPECT_EQ(text(s.convertToCString()), "h\xC3\xA9");
    EXPECT_EQ(s.asMultibyteStoreSize(), 4u);

    CString c("bytes");
    char* cc = c.copyAsChar();
    EXPECT_STREQ(cc, "bytes");
    std::free(cc);
    EXPECT_EQ(c.asCharStoreSize(), 6u);

    CString* heap = CString_create("heap");
    EXPECT_EQ(text(*heap), "heap");
    CString_delete(heap);
    CString* empty = CString_create(nullptr);
    EXPECT_TRUE(empty->isEmpty());
    CString_delete(empty);
    CString_delete(nullptr);
}

// --- Formatting --------------------------------------------------------------

TEST_F(StringTest, Format)
{
    IString s(u"keep");
    EXPECT_EQ(s.format(u"%s", ""), IString::npos);
    EXPECT_EQ(text(s), u"keep");
    EXPECT_EQ(s.format(u"%y"), IString::npos);  // bad format
    EXPECT_EQ(text(s), u"keep");

    std::string long300(300, 'x');
    EXPECT_EQ(s.format(u"%s", long300.c_str()), 300u);
    EXPECT_EQ(s.length(), 300u);
    EXPECT_EQ(s.format(8, u"%s-%S", long300.c_str(), u"w"), 302u);
    EXPECT_EQ(s.format(1000, u"%d", 7), 1u);
    EXPECT_EQ(text(s), u"7");

    EXPECT_EQ(s.format("%s:%S:%d", "n", u"w\u00e9", 3), 6u);
    EXPECT_EQ(text(s), u"n:w\u00e9:3");
    IString fmt(u"<%S>");
    EXPECT_EQ(s.format(fmt, u"x"), 3u);
    EXPECT_EQ(text(s), u"<x>");

    // A megabyte result is formatted in one go.
    std::string big(1 << 20, 'b');
    EXPECT_EQ(s.format(u"%s%s", big.c_str(), "!"), (1u << 20) + 1);
    EXPECT_EQ(s.at(1 << 20), u'!');

    CString c("keep");
    EXPECT_EQ(c.format("%s", ""), CString::npos);
    EXPECT_EQ(text(c), "keep");
    EXPECT_EQ(c.format("%05d|%S", 42, u"\u00e9"), 8u);
    EXPECT_EQ(text(c), "00042|\xC3\xA9");
    EXPECT_EQ(c.format(2, "%s", long300.c_str()), 300u);
    CString cfmt("[%s]");
    EXPECT_EQ(c.format(cfmt, "in"), 4u);
    EXPECT_EQ(text(c), "[in]");
}

// --- Searching ---------------------------------------------------------------

TEST_F(StringTest, Searching)
{
    IString s(u"abcabc");
    const unsigned npos = IString::npos;
    EXPECT_EQ(s.find(IString()), npos);
    EXPECT_EQ(IString().find(u"a"), npos);
    EXPECT_EQ(s.find(u"bc"), 1u);
    EXPECT_EQ(s.find(u"bc", 2), 4u);
    EXPECT_EQ(s.find(u"bc", 5), npos);
    EXPECT_EQ(s.find(u"bc", 99), npos);
    EXPECT_EQ(s.find(u'c'), 2u);
    EXPECT_EQ(s.rfind(u"bc"), 4u);
    EXPECT_EQ(s.rfind(u"bc", 3), 1u);
    EXPECT_EQ(s.rfind(u'a', 2), 0u);
    EXPECT_EQ(s.rfind(IString()), npos);
    EXPECT_EQ(s.findAny(IString(u"cx")), 2u);
    EXPECT_EQ(s.rfindAny(IString(u"ab")), 4u);
    EXPECT_EQ(s.rfindAny(IString(u"ab"), 2), 1u);
    EXPECT_EQ(s.findAny(IString()), npos);

    IString spaced(u"ab cd");
    EXPECT_EQ(spaced.find(&krString::isSpace), 2u);
    EXPECT_EQ(spaced.find(&krString::isSpace, 3), npos);
    EXPECT_EQ(spaced.rfind(&krString::isSpace), 2u);
    EXPECT_EQ(spaced.rfind(&krString::isSpace, 1), npos);

    CString c("a.b.c");
    EXPECT_EQ(c.find('.'), 1u);
    EXPECT_EQ(c.rfind('.'), 3u);
    EXPECT_EQ(c.find(".c"), 3u);
    EXPECT_EQ(c.find(""), npos);
    EXPECT_EQ(c.rfind(CString("a")), 0u);
    EXPECT_EQ(c.find(&krString::isPunct, 2), 3u);
    EXPECT_EQ(c.rfind(&krString::isPunct, 2), 1u);
}

// --- Editing -----------------------------------------------------------------

TEST_F(StringTest, Editing)
{
    IString s(u"xxabx");
    EXPECT_EQ(text(IString(s).strip(u'x')), u"abx");
    EXPECT_EQ(text(IString(s).rstrip(u'x')), u"xxab");
    EXPECT_EQ(text(IString(u"xxx").strip(u'x')), u"");
    EXPECT_EQ(text(IString(u" \t a b \n").stripSpaces()), u"a b \n");
    EXPECT_EQ(text(IString(u" \t a b \n").rstripSpaces()), u" \t a b");

    IString a(u"aaaa");
    a.replace(IString(u"aa"), IString(u"a"));
    EXPECT_EQ(text(a), u"aa");
    IString b(u"a.b.c");
    b.replace(IString(u"."), IString(u"::"));
    EXPECT_EQ(text(b), u"a::b::c");
    b.replace(IString(), IString(u"x"));
    EXPECT_EQ(text(b), u"a::b::c");

    IString e;
    e.erase(0, 5);
    EXPECT_TRUE(e.isEmpty());
    IString f(u"abcdef");
    f.erase(4);
    EXPECT_EQ(text(f), u"abcd");
    EXPECT_EQ(text(f.remove(1, 2)), u"ad");
    EXPECT_EQ(text(f.insert(1, IString(u"--"))), u"a--d");
    EXPECT_EQ(text(f.insert(99, u'!')), u"a--d!");  // beyond the end: at the end
    EXPECT_EQ(text(f.prepend(u'>')), u">a--d!");
    EXPECT_EQ(text(f.replace(1, 3, u'_')), u">_d!");
    EXPECT_EQ(text(f.insert(0, f)), u">_d!>_d!");
    EXPECT_EQ(text(IString(u"Hello \u00C9").toLowerCase()), u"hello \u00e9");
    EXPECT_EQ(text(IString(u"abcdef").substr(2, 3)), u"cde");
    EXPECT_EQ(text(IString(u"abcdef").substr(4)), u"ef");
    EXPECT_EQ(text(IString(u"abc").substr(9)), u"");

    CString c("xxabx");
    EXPECT_EQ(text(CString(c).strip('x')), "abx");
    EXPECT_EQ(text(CString(c).rstrip('x')), "xxab");
    EXPECT_EQ(text(CString(" pad ").stripSpaces().rstripSpaces()), "pad");
    EXPECT_EQ(text(CString("MiXed").toLowerCase()), "mixed");
    EXPECT_EQ(text(CString("MiXed").toUpperCase()), "MIXED");
    CString d("abc");
    d.append("de").append('f').prepend("<").insert(1, CString("|")).replace(0, 1, "[");
    EXPECT_EQ(text(d), "[|abcdef");
    EXPECT_EQ(text(d.substr(2, 3)), "abc");
    EXPECT_EQ(text(krString::plus(CString("a"), CString("b"))), "ab");
    EXPECT_EQ(text(krString::plus(IString(u"a"), IString(u"b"))), u"ab");
    EXPECT_TRUE(CString("abc").isAscii());
    EXPECT_FALSE(IString(u"\u00e9").isAscii());
    EXPECT_TRUE(IString().isAscii());
}

// --- Comparing ---------------------------------------------------------------

TEST_F(StringTest, Comparing)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int sign;
    };
    const Case cases[] = {
        {u"abc", u"abc", 0},  {u"ab", u"abc", -1},       {u"abd", u"abc", 1},
        {u"", u"a", -1},      {u"\uFFFF", u"a", 1},      {u"B", u"a", -1},
        {u"\U0001F600", u"\uFFFF", -1},  // code units, not code points
    };
    for (const Case& tc : cases) {
        IString a(tc.a), b(tc.b);
        int r = a.compare(b);
        EXPECT_EQ((r > 0) - (r < 0), tc.sign);
        EXPECT_EQ(krString::equal(a, b), tc.sign == 0);
        EXPECT_EQ(krString::notEqual(a, b), tc.sign != 0);
        EXPECT_EQ(krString::less(a, b), tc.sign < 0);
        EXPECT_EQ(krString::greater(a, b), tc.sign > 0);
        EXPECT_EQ(krString::lessEqual(a, b), tc.sign <= 0);
        EXPECT_EQ(krString::greaterEqual(a, b), tc.sign >= 0);
    }
    EXPECT_GT(CString("\xFF").compare(CString("a")), 0);  // unsigned bytes
    EXPECT_LT(CString("ab").compare("abc"), 0);
    EXPECT_TRUE(krString::equal(CString("x"), "x"));
    EXPECT_TRUE(krString::lessEqual(CString("a"), CString("b")));
    EXPECT_EQ(IString(u"ABC").compareNoCase(IString(u"abc")), 0);
    EXPECT_EQ(CString("ABC").compareNoCase(CString("abd")), -1);
    EXPECT_EQ(IString(u"a").collate(IString(u"b")), -1);
    EXPECT_EQ(CString("b").collate(CString("a")), 1);
    EXPECT_EQ(IString(u"A").collateNoCase(IString(u"a")), 0);
    EXPECT_EQ(CString("A").collateNoCase(CString("a")), 0);
}

TEST_F(StringTest, HashesUseTheByteRule)
{
    CString ab("AB");
    EXPECT_EQ(krString::hashfunction(ab),
              kr::hashfunction(reinterpret_cast<const unsigned char*>("AB"), 2));
    EXPECT_NE(krString::hashfunction(ab), kr::hashfunction("AB"));
    IString w(u"AB\u00e9");
    EXPECT_EQ(krString::hashfunction(w), kr::hashfunction(w.asWChar(), 3));
    EXPECT_EQ(krString::hashfunction(IString()), 0u);
    EXPECT_EQ(krString::hashfunction(CString()), 0u);
}

// The protected bounds checks, seen through a derived class.
class Probe : public CString {
public:
    using CString::CString;
    bool check(unsigned pos) const { return doBoundsCheck(pos); }
    bool check(unsigned pos, unsigned n) const { return doBoundsCheck(pos, n); }
};

TEST_F(StringTest, BoundsChecks)
{
    Probe p("abc");
    EXPECT_TRUE(p.check(2));
    EXPECT_FALSE(p.check(3));
    EXPECT_TRUE(p.check(0, String::npos));
    EXPECT_TRUE(p.check(1, 3));
    EXPECT_FALSE(p.check(1, 4));
    EXPECT_FALSE(Probe().check(0));
}

}  // namespace
