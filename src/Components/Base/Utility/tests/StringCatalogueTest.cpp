#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Base/OS/Filename.h"
#include "Base/Utility/StringCatalogue.h"

using krStringTable::appStringTable;
using krStringTable::Key;
using krString::CString;
using krString::IString;

namespace {

std::string utf8(const IString& s) { return s.asUTF8(); }

// Each test writes its catalogue into a private folder and starts from an
// empty process table.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = "/tmp/krcatalog.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        appStringTable().clear();
    }
    void TearDown() override
    {
        ::unlink(path().c_str());
        ::rmdir(m_dir.c_str());
        appStringTable().clear();
    }
    std::string path() const { return m_dir + "/strings.txt"; }

    krUtil::Error load(const std::string& contents)
    {
        FILE* f = std::fopen(path().c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(contents.data(), 1, contents.size(), f);
        std::fclose(f);
        return krStringTable::Manager::loadCatalog(IString(path().c_str(), krString::UTF8Encoding));
    }
    std::string text(const char* key) { return utf8(appStringTable().getString(Key(key))); }

    std::string m_dir;
};

TEST(CatalogueKey, ValidatesTheSetAndNameForm)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"menu.open_file", true}, {"a.b", true},   {"A1.b_2", true},  {"menu", false},
        {"menu.", false},         {".menu", false}, {"a.b.c", false}, {"a..b", false},
        {"a.b.", false},          {"me nu.x", false}, {"a-b.c", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Key::isValidKeyString(CString(c.text)), c.valid) << c.text;

    CString set, name;
    EXPECT_TRUE(Key("menu.open").getSubParts(set, name));
    EXPECT_STREQ(set.asChar(), "menu");
    EXPECT_STREQ(name.asChar(), "open");
    EXPECT_FALSE(Key("menu").getSubParts(set, name));
    EXPECT_STREQ(set.asChar(), "");
    EXPECT_STREQ(name.asChar(), "menu");

    EXPECT_EQ(Key("menu.a").compareSetID(Key("menu.zz")), 0);
    EXPECT_LT(Key("a.z").compare(Key("b.a")), 0);
    EXPECT_LT(Key("ab.c").compare(Key("abc.d")), 0);
    Key k;
    k = "x.y";
    k = *&k;  // self-assignment, on purpose
    EXPECT_STREQ(k.value().asChar(), "x.y");
}

TEST(CatalogueTable, StoresLooksUpAndListsSets)
{
    krStringTable::StringTable table;
    EXPECT_TRUE(table.isEmpty());
    table.assign(Key("menu.open"), IString(u"Open"));
    table.assign(Key("menu.close"), IString(u"Close"));
    table.assign(Key("file.save"), IString(u"Save"));
    table.assign(Key("menu.open"), IString(u"Open..."));
    EXPECT_EQ(table.size(), 3);

    bool found = false;
    EXPECT_EQ(utf8(table.getString(Key("menu.open"), &found)), "Open...");
    EXPECT_TRUE(found);
    EXPECT_EQ(utf8(table.getString(Key("menu.none"), &found)), "");
    EXPECT_FALSE(found);
    EXPECT_EQ(utf8(table.getString(Key("menu.none"), IString(u"fallback"), &found)), "fallback");
    EXPECT_FALSE(found);

    kr::vector<Key> keys;
    keys.push_back(Key("stale.entry"));
    EXPECT_EQ(table.getKeysInSet(Key("menu.anything"), keys), 2);
    ASSERT_EQ(keys.size(), 2);
    EXPECT_STREQ(keys[0].value().asChar(), "menu.close");
    EXPECT_STREQ(keys[1].value().asChar(), "menu.open");

    EXPECT_TRUE(table.remove(Key("menu.close")));
    EXPECT_FALSE(table.remove(Key("menu.close")));
    EXPECT_FALSE(table.keyExists(Key("menu.close")));
    table.clear();
    EXPECT_EQ(table.size(), 0);
}

TEST_F(Catalogue, ReadsEntriesCommentsEscapesAndContinuations)
{
    const krUtil::Error e = load(
        "// a comment line\n"
        " // indented once: still a comment\n"
        "\n"
        "menu.open = \"Open...\"\n"
        "menu.quote = \"say \\\"hi\\\" and \"\"bye\"\"\"\n"
        "menu.lines = \"one\\ntwo\\r\\nthree\"\n"
        "menu.path = \"C:\\temp\"\n"
        "menu.url = \"http://example\"\n"
        "menu.long = \"first part \\\n"
        "   second part\"\n"
        "menu.utf = \"\xc3\xa9t\xc3\xa9\"\r\n"
        "menu.open = \"Open again\"\n"
        "menu.lone = \"a\\b\"\n");
    EXPECT_EQ(e.num(), 0) << e.message();
    EXPECT_EQ(text("menu.open"), "Open again");
    EXPECT_EQ(text("menu.quote"), "say \"hi\" and \"bye\"");
    EXPECT_EQ(text("menu.lines"), "one\ntwo\r\nthree");
    EXPECT_EQ(text("menu.path"), std::string("C:") + '\t' + "emp");
    EXPECT_EQ(text("menu.url"), "http://example");
    EXPECT_EQ(text("menu.long"), "first part second part");
    EXPECT_EQ(text("menu.utf"), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(text("menu.lone"), "a\\b");
    EXPECT_EQ(appStringTable().size(), 8);
}

TEST_F(Catalogue, ReadsLinesLongerThanAnyBuffer)
{
    const std::string longValue(10000, 'x');
    const krUtil::Error e = load("menu.long = \"" + longValue + "\"\nmenu.after = \"ok\"\n");
    EXPECT_EQ(e.num(), 0) << e.message();
    EXPECT_EQ(text("menu.long"), longValue);
    EXPECT_EQ(text("menu.after"), "ok");
}

TEST_F(Catalogue, ReportsFormatErrorsWithTheirLine)
{
    struct Case {
        const char* contents;
        int number;
        const char* reason;
        int line;
    };
    const Case cases[] = {
        {"a.b = \"ok\"\nc.d =\n", 3, "Expected idToken = \"quoted value string\" format", 2},
        {"  // two blanks: no comment\n", 3, "Expected idToken = \"quoted value string\" format", 1},
        {"a.b = \"x\" // remark\n", 3, "Expected quotes surrounding value string.", 1},
        {"a.b = 'single'\n", 3, "Expected quotes surrounding value string.", 1},
        {"a.b = \"\n", 3, "Expected quotes surrounding value string.", 1},
        {"= \"x\"\n", 3, "Expected idToken", 1},
        {"\xc3\xa9.b = \"x\"\n", 3, "Key string contains non-ascii characters", 1},
        {"ab = \"x\"\n", 3, "Key string does not have valid format", 1},
        {"a.b = \"ok\"\n\nx.y = \"\xff\"\n", 5, "Error interpreting input as UTF-8", 3},
    };
    for (const Case& c : cases) {
        appStringTable().clear();
        const krUtil::Error e = load(c.contents);
        EXPECT_EQ(e.num(), c.number) << c.contents;
        const std::string message = e.message();
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_NE(message.find("line " + std::to_string(c.line) + ","), std::string::npos) << message;
        EXPECT_NE(message.find(path()), std::string::npos) << message;
    }
    // Entries before the error stay.
    appStringTable().clear();
    EXPECT_EQ(load("a.b = \"kept\"\nbad line\n").num(), 3);
    EXPECT_EQ(text("a.b"), "kept");
}

TEST_F(Catalogue, EndsQuietlyOnUnfinishedOrEmptyFiles)
{
    EXPECT_EQ(load("a.b = \"x\"\nc.d = \"unfinished \\\n").num(), 0);
    EXPECT_EQ(appStringTable().size(), 1);
    appStringTable().clear();
    EXPECT_EQ(load("// only\n\n   \n// comments\n").num(), 0);
    EXPECT_TRUE(appStringTable().isEmpty());
}

TEST_F(Catalogue, MissingFileIsErrorOne)
{
    const krUtil::Error e = krStringTable::Manager::loadCatalog(krOS::Filename((m_dir + "/missing.txt").c_str()));
    EXPECT_EQ(e.num(), 1);
    EXPECT_NE(std::string(e.message()).find("Can't open catalog file"), std::string::npos);
}

}  // namespace
