// Language packages: string tables, XML packages, finding the package of
// the wanted language and pseudo-translation.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "Base/OS/Locale.h"
#include "Base/Utility/Hash.h"
#include "Kernel/ExtensionSystem/Config.h"
#include "Kernel/ExtensionSystem/Error.h"
#include "Kernel/ExtensionSystem/Localization.h"
#include "Kernel/ExtensionSystem/Startup.h"
#include "Kernel/ExtensionSystem/tests/ExtTestUtil.h"

using namespace epKernel;
using exttest::wide;

namespace lclztest {

// The iterator range carries the length with it, so zero bytes inside a table are written too;
// going through a C string would cut the file at the first one.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    exttest::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// The application configuration with the given "Localization" values.
void appConfig(const exttest::TempDir& dir, const std::string& attributes)
{
    // Emptied first, because a test may call this twice with the same path, and the second set of
    // values has to replace the first.
    ConfigManager::getInstance().clear();
    const std::string path = dir.file("app.config");
    // The schema declares the two keywords only when there are attributes that use them.
    exttest::writeFile(path, "<TolvaneConfig><Schema><Category name=\"Localization\" keywords=\"" +
                                 std::string(attributes.empty() ? "" : "langId,searchList") +
                                 "\"/></Schema><Definitions><Localization " + attributes +
                                 "/></Definitions></TolvaneConfig>");
    // A failed ASSERT returns from this helper only. The calling test runs on without a
    // configuration, so later failures there may be consequences of this one.
    ASSERT_NE(ConfigManager::getInstance().openConfig(ConfigTypes::getApp(), wide(path), true), nullptr);
}

// The configuration and error managers are shared by the whole process, and the tests compare
// exact warning counts, so leftovers of another test would break them. SetUp clears the errors
// only; a test that needs an absent configuration clears that itself.
class LclzFixture : public testing::Test {
protected:
    void SetUp() override { ErrorManager::GetInstance().clearAll(); }
    void TearDown() override
    {
        ConfigManager::getInstance().clear();
        ErrorManager::GetInstance().clearAll();
    }
};

}  // namespace lclztest

using lclztest::LclzFixture;

// The expected values are built from the boxes themselves, so this pins how bytes are combined and
// not what the boxes hold. Four bytes go through boxes 1 to 4 as ((1 + 2) - 3) ^ 4. In "abcde" the
// fifth byte starts again at box 1 and is xored onto the result of the first four.
TEST(LclzKeyHash, GroupsOfFourBytesThroughTheCastBoxes)
{
    EXPECT_EQ(kr::hashfunction(""), 0u);
    EXPECT_EQ(kr::hashfunction("a"), kr::castSBox1[0x61]);
    EXPECT_EQ(kr::hashfunction("abcde"),
              ((kr::castSBox1[0x61] + kr::castSBox2[0x62] - kr::castSBox3[0x63]) ^ kr::castSBox4[0x64]) ^
                  kr::castSBox1[0x65]);
}

TEST(LclzHashTable, LoadsOnlyConsistentFiles)
{
    exttest::TempDir dir;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(LclzBuildStringTable(exttest::wideList({"lclzOpen", "lclzOpenAll", "lclzBlank"}),
                                     exttest::wideList({"Öffnen", "Alle öffnen", " "}), bytes));
    const std::string good = dir.file("good.str");
    lclztest::writeBytes(good, bytes);
    kr::Reference<LclzHashTable> table(new LclzHashTable());
    ASSERT_TRUE(table->load(wide(good)));
    // One key a prefix of another: each finds its own text.
    EXPECT_EQ(table->lookup("lclzOpen"), wide("Öffnen"));
    EXPECT_EQ(table->lookup("lclzOpenAll"), wide("Alle öffnen"));
    EXPECT_EQ(table->lookup("lclzOpe"), krString::IString());
    EXPECT_EQ(table->lookup("lclzNone"), krString::IString());
    // A filled table is not loaded again.
    kr::Reference<LclzHashTableImpl> impl(new LclzHashTableImpl());
    EXPECT_TRUE(impl->load(wide(good)));
    EXPECT_FALSE(impl->load(wide(good)));

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool loads;
    };
    // The length and the file grow by one byte together, so the check against the file size passes
    // and the refusal has to come from the section sizes not adding up.
    std::vector<uint8_t> longer = bytes;
    longer[0] += 1;
    longer.push_back(0);  // the file holds the byte, the sections do not
    // The length field stays as it was, so the three bytes lie beyond the declared data and are
    // ignored.
    std::vector<uint8_t> trailing = bytes;
    trailing.insert(trailing.end(), {1, 2, 3});
    std::vector<uint8_t> huge = bytes;
    // Byte 3 is the top byte of the little-endian length, which makes it at least 0x7F000000.
    huge[3] = 0x7F;  // says far more than the file holds
    // The length counts the bytes that follow it: 16 + 4 gives the 20 bytes here. With zero
    // buckets the file still loads, and a lookup must cope with having no bucket to search.
    std::vector<uint8_t> noBuckets = {16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The length is consistent, 8 + 4 = 12 bytes, so only the incomplete header can be the reason
    // for the refusal.
    std::vector<uint8_t> shortHeader = {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Case cases[] = {{"one byte too long", longer, false},
                    {"trailing bytes", trailing, true},
                    {"length beyond the file", huge, false},
                    {"no buckets", noBuckets, true},
                    {"short header", shortHeader, false},
                    {"empty file", {}, false}};
    for (const Case& c : cases) {
        const std::string path = dir.file("case.str");
        lclztest::writeBytes(path, c.data);
        // Each case takes a new table, since one that was filled by an earlier case would refuse
        // to load.
        kr::Reference<LclzHashTable> t(new LclzHashTable());
        EXPECT_EQ(t->load(wide(path)), c.loads) << c.name;
        EXPECT_EQ(t->isLoaded(), c.loads) << c.name;
        // Holds for both outcomes: a table that failed to load answers lookups with the empty
        // string as well.
        EXPECT_EQ(t->lookup("a"), krString::IString()) << c.name;
    }
    kr::Reference<LclzHashTable> missing(new LclzHashTable());
    EXPECT_FALSE(missing->load(wide(dir.file("missing.str"))));
}

TEST(LclzHashTable, WrongHashOrUnterminatedTextIsNotFound)
{
    exttest::TempDir dir;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(LclzBuildStringTable(exttest::wideList({"k"}), exttest::wideList({"v"}), bytes));
    // Entry at 20: key offset, text offset, hash.
    std::vector<uint8_t> wrongHash = bytes;
    wrongHash[24] ^= 1;
    lclztest::writeBytes(dir.file("h.str"), wrongHash);
    kr::Reference<LclzHashTable> t(new LclzHashTable());
    // Loading succeeds although an entry is damaged; the mismatch shows only when the key is
    // looked up.
    ASSERT_TRUE(t->load(wide(dir.file("h.str"))));
    EXPECT_EQ(t->lookup("k"), krString::IString());
    // The text's terminator overwritten: the text runs out of its pool.
    std::vector<uint8_t> open = bytes;
    // Texts are stored in 16-bit units, so the terminator takes the last two bytes. The file size
    // does not change, which is why the load below still succeeds and the lookup has to notice the
    // end of the pool.
    open[open.size() - 1] = 'x';
    open[open.size() - 2] = 'x';
    lclztest::writeBytes(dir.file("o.str"), open);
    kr::Reference<LclzHashTable> u(new LclzHashTable());
    ASSERT_TRUE(u->load(wide(dir.file("o.str"))));
    EXPECT_EQ(u->lookup("k"), krString::IString());
}

// The element name plays no part, as the "x" element shows. Dev labels are all or nothing: one
// entry with and one without makes the whole file fail.
TEST(LclzParseXml, EntriesByAttributePosition)
{
    exttest::TempDir dir;
    struct Case {
        const char* name;
        const char* body;
        bool ok;
        int entries;
        // Picks the expected second label below: zero stands for "B & C", anything else for "B".
        int devLabels;
    } cases[] = {
        {"two entries", "<label tag=\"a\" label=\"A\"/><label tag=\"b\" label=\"B &amp; C\" x=\"ignored\"/>", true, 2, 0},
        {"dev labels", "<label tag=\"a\" devLabel=\"d\" label=\"A\"/><x tag=\"b\" devLabel=\"e\" label=\"B\"/>", true, 2, 2},
        {"one dev label of two", "<label tag=\"a\" devLabel=\"d\" label=\"A\"/><label tag=\"b\" label=\"B\"/>", false, 0, 0},
        {"tag without label", "<label tag=\"a\" label=\"A\"/><label tag=\"b\"/>", false, 0, 0},
        {"no children", "", true, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("p.xml");
        exttest::writeFile(path, std::string("<Resource>") + c.body + "</Resource>");
        // A new parser for each case, so that the counts cannot include tags of the case before.
        LclzParseXml parser;
        EXPECT_EQ(parser.doIt(wide(path)), c.ok) << c.name;
        // A failed parse must leave no tags behind: "tag without label" has a valid first entry
        // and still expects 0.
        EXPECT_EQ(static_cast<int>(parser.getTags().size()), c.entries) << c.name;
        // Index 1 exists only in the cases with two entries; the others leave the lists empty.
        if (c.ok && c.entries == 2) {
            EXPECT_EQ(parser.getTags()[1], wide("b"));
            EXPECT_EQ(parser.getLabels()[1], wide(c.devLabels ? "B" : "B & C"));
        }
    }
    LclzParseXml parser;
    EXPECT_FALSE(parser.doIt(wide(dir.file("missing.xml"))));
}

TEST_F(LclzFixture, PseudoTranslationFillsAndMarks)
{
    // No configuration: localization is off and nothing is marked.
    ConfigManager::getInstance().clear();
    // Built while no configuration is open, so the default text comes back unmarked and no warning
    // is recorded.
    kr::Reference<LocalizationImpl> off(new LocalizationImpl(wide("QuendrixQXD:Kernel"), LocalizationImpl::eStr));
    EXPECT_FALSE(off->loadLanguagePackage());
    EXPECT_EQ(off->getLocalizedString(krString::CString("lclzOpen"), wide("Open")), wide("Open"));
    EXPECT_FALSE(ErrorManager::GetInstance().hasError());

    exttest::TempDir dir;
    // The folder holds nothing but app.config, so localization is on but no package can be found.
    lclztest::appConfig(dir, "langId=\"de-de\" searchList=\"\"");
    kr::Reference<LocalizationImpl> l(new LocalizationImpl(wide("QuendrixQXD:Kernel"), LocalizationImpl::eStr));
    l->setLangDir(wide(dir.path()));
    EXPECT_FALSE(l->loadLanguagePackage());
    EXPECT_FALSE(l->isLanguagePackageLoaded());
    // "Open" has 4 characters and gets 4 more: three filler characters and the closing "$".
    EXPECT_EQ(l->getLocalizedString(krString::CString("lclzOpen"), wide("Open")),
              krString::IString(u"Open\u9F0E\u6BC5\u9F0E$"));
    // An empty default is not filled up, but asking for it still leaves a warning.
    EXPECT_EQ(l->getLocalizedString(krString::CString("lclzEmpty"), krString::IString()), krString::IString());
    const auto& warnings = ErrorManager::GetInstance().getErrorsBy(Error::eWarning);
    // One warning from the failed load and one from each of the two lookups. The count is checked
    // before the loop below, whose lookups of missing texts can add more.
    ASSERT_EQ(warnings.size(), 3);
    EXPECT_EQ(exttest::utf8(warnings[0]->getDescription()), "Failed to find a language package for (QuendrixQXD:Kernel) AddIn.");
    EXPECT_EQ(exttest::utf8(warnings[1]->getDescription()), "Don't localize (lclzOpen - Open) in (QuendrixQXD:Kernel) AddIn.");
    EXPECT_STREQ(warnings[1]->getType().asChar(), "ErrNonexistentLocalizedString");
    EXPECT_EQ(exttest::utf8(warnings[2]->getDescription()), "It is an empty string to (lclzEmpty) in (QuendrixQXD:Kernel) AddIn.");

    // The lengths sit on both sides of the steps at 10, 15 and 30, where the share of filler
    // drops. The extra is therefore not monotonic: 10 characters get 10 more, but 11 get only 6.
    struct Case {
        uint32_t length, extra;
    } cases[] = {{4, 4}, {10, 10}, {11, 6}, {15, 9}, {16, 6}, {30, 12}, {31, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(LocalizationImpl::_calculateExtraLength(c.length), c.extra) << c.length;
        krString::IString text(c.length, u'x');
        // The extra length includes the "$" mark, so the result is exactly c.length + c.extra
        // long.
        EXPECT_EQ(l->getLocalizedString(krString::CString("k"), text).length(), c.length + c.extra) << c.length;
    }
}

TEST_F(LclzFixture, PackagesSoughtByLanguageThenSearchListThenLocale)
{
    exttest::TempDir dir;
    // Seen from the folder "lang", the entry "../up" leads to up.Kernel.str in the folder above
    // it, where a file of that name is written below.
    lclztest::appConfig(dir, "langId=\"de-de\" searchList=\"../up;fr-fr;en-us\"");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(LclzBuildStringTable(exttest::wideList({"lclzOpen", "lclzSpace"}), exttest::wideList({"Open (US)", " "}), bytes));
    const std::string lang = dir.file("lang");
    mkdir(lang.c_str(), 0755);
    // A package is named by the language, then the part of the add-in name after the colon, then
    // the format: "en-us" and "QuendrixQXD:Kernel" give en-us.Kernel.str.
    lclztest::writeBytes(lang + "/en-us.Kernel.str", bytes);
    // A package outside the folder is never taken.
    lclztest::writeBytes(dir.file("up.Kernel.str"), bytes);

    kr::Reference<LocalizationImpl> l(new LocalizationImpl(wide("QuendrixQXD:Kernel"), LocalizationImpl::eStr));
    l->setLangDir(wide(lang));
    // The list is split at the semicolons and keeps its entries unfiltered, "../up" included;
    // langId is not part of it.
    EXPECT_EQ(l->getSearchList().size(), 3u);
    ASSERT_TRUE(l->loadLanguagePackage());
    EXPECT_TRUE(l->isLanguagePackageLoaded());
    EXPECT_EQ(l->getLocalizedString(krString::CString("lclzOpen"), wide("Open")), wide("Open (US)"));
    // A single space means "not translated".
    EXPECT_EQ(l->getLocalizedString(krString::IString(u"lclzSpace"), wide("Open")),
              krString::IString(u"Open\u9F0E\u6BC5\u9F0E$"));

    // The German package, once there, comes first.
    ASSERT_TRUE(LclzBuildStringTable(exttest::wideList({"lclzOpen"}), exttest::wideList({"Öffnen"}), bytes));
    lclztest::writeBytes(lang + "/de-de.Kernel.str", bytes);
    // Loading again on the same object replaces the package: the key that gave "Open (US)" now
    // gives the German text.
    ASSERT_TRUE(l->loadLanguagePackage());
    EXPECT_EQ(l->getLocalizedString(krString::CString("lclzOpen"), wide("Open")), wide("Öffnen"));

    // Neither the id nor the list: the locale's ISO language.
    lclztest::appConfig(dir, "langId=\"ja-jp\" searchList=\"ko-kr\"");
    // Taken from the running machine, so the test does not depend on a particular locale.
    const std::string iso = krOS::appLocale().getISOLangID().asChar();
    ASSERT_FALSE(iso.empty());
    ASSERT_TRUE(LclzBuildStringTable(exttest::wideList({"lclzOpen"}), exttest::wideList({"by locale"}), bytes));
    // Belongs to another add-in, Sketch, so the Kernel packages already in the folder cannot
    // satisfy the search.
    lclztest::writeBytes(lang + "/" + iso + ".Sketch.str", bytes);
    // The name ends in a second colon, yet the package is found as "Sketch": what follows that
    // colon is not part of the package name.
    kr::Reference<LocalizationImpl> byLocale(new LocalizationImpl(wide("QuendrixQXD:Sketch:"), LocalizationImpl::eStr));
    byLocale->setLangDir(wide(lang));
    ASSERT_TRUE(byLocale->loadLanguagePackage());
    EXPECT_EQ(byLocale->getLocalizedString(krString::CString("lclzOpen"), wide("Open")), wide("by locale"));
}

TEST_F(LclzFixture, XmlPackagesFirstTagWinsAndMissingTagsWarn)
{
    exttest::TempDir dir;
    lclztest::appConfig(dir, "langId=\"en-us\" searchList=\"\"");
    exttest::writeFile(dir.file("en-us.Kernel.xml"),
                       "<Resource><label tag=\"lclzA\" label=\"first\"/><label tag=\"lclzA\" label=\"second\"/></Resource>");
    // The format given here decides that the .xml file is sought.
    kr::Reference<LocalizationImpl> l(new LocalizationImpl(wide("QuendrixQXD:Kernel"), LocalizationImpl::eXml));
    l->setLangDir(wide(dir.path()));
    ASSERT_TRUE(l->loadLanguagePackage());
    EXPECT_EQ(l->getLocalizedString(krString::CString("lclzA"), wide("d")), wide("first"));
    // With an XML package a missing tag gives the plain default, without the filler that a string
    // table package adds.
    EXPECT_EQ(l->getLocalizedString(krString::CString("lclzB"), wide("Default")), wide("Default"));
    const auto& warnings = ErrorManager::GetInstance().getErrorsBy(Error::eWarning);
    // The successful load and the tag that was found leave no warning, so the missing tag accounts
    // for the only one.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(exttest::utf8(warnings[0]->getDescription()), "Do Not localize (lclzB - Default) in (QuendrixQXD:Kernel) AddIn.");
}

TEST_F(LclzFixture, LanguageFolderBelowTheBaseLibrary)
{
    ConfigManager::getInstance().clear();
    kr::Reference<LocalizationImpl> l(new LocalizationImpl(wide("Plain"), LocalizationImpl::eStr));
    // The path ends in a dot, since the extension of the format is not yet appended. The add-in
    // name comes from the argument, not from the object, which is called "Plain".
    const std::string path = exttest::utf8(l->_getLanguagePackagePath(wide("en-us"), wide("QuendrixQXD:Kernel")));
    // Only the tail is compared, because the front depends on where the library lies. A path
    // shorter than the tail makes substr throw.
    EXPECT_EQ(path.substr(path.size() - std::strlen("/Addins/Lclz/lang/en-us.Kernel.")), "/Addins/Lclz/lang/en-us.Kernel.");
    // A name without a colon is used whole.
    EXPECT_EQ(exttest::utf8(l->_getLanguagePackagePath(wide("x"), wide("Plain"))),
              exttest::utf8(l->getLangDir()) + "/x.Plain.");
}
