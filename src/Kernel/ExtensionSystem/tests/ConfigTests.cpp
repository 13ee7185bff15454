// Configuration values, the manager, and the "TolvaneConfig" file read and
// written.
#include <gtest/gtest.h>

#include <clocale>
#include <sys/stat.h>
#include <unistd.h>

#include "Kernel/ExtensionSystem/Config.h"
#include "Kernel/ExtensionSystem/ConfigFile.h"
#include "Kernel/ExtensionSystem/Error.h"
#include "Kernel/ExtensionSystem/tests/ExtTestUtil.h"

using namespace epKernel;
using exttest::wide;

namespace cfgtest {

// A configuration of its own type, closed again by the fixture.
class ConfigFixture : public testing::Test {
protected:
    // Both managers live as long as the process. A configuration left open would make a later open
    // of the same type or path fail, and old errors would upset the error counts.
    void SetUp() override
    {
        ConfigManager::getInstance().clear();
        ErrorManager::GetInstance().clearAll();
    }
    void TearDown() override { ConfigManager::getInstance().clear(); }
    // The manager keeps the configuration, so tests do not delete the pointer. It is valid until
    // the configuration is closed or the manager is cleared.
    Config* fresh() { return ConfigManager::getInstance().newConfig("Test"); }
};

// Schema names the sections and their keywords, and Definitions gives the values. The text holds
// several odd spots: an empty item in "x,,y", an attribute "extra" that no keyword declares, and
// the sections Only and Inner, which have no keywords. Four values remain after reading.
const char* const sample =
    "<?xml version=\"1.0\"?>\n"
    "<TolvaneConfig>\n"
    "  <Schema>\n"
    "    <Category name=\"FirstOpen\" keywords=\"documentTypeName\"/>\n"
    "    <Category name=\"A\" keywords=\"x,,y\">\n"
    "      <SubCategory name=\"B\" keywords=\"k\"/>\n"
    "    </Category>\n"
    "    <Category name=\"Only\"><SubCategory name=\"Inner\"/></Category>\n"
    "  </Schema>\n"
    "  <!-- values -->\n"
    "  <Definitions>\n"
    "    <FirstOpen documentTypeName=\"Sketch\" extra=\"ignored\"/>\n"
    "    <A x=\"1\" y=\"two\"><B k=\"deep\"/></A>\n"
    "    <Only><Inner/></Only>\n"
    "  </Definitions>\n"
    "</TolvaneConfig>\n";

}  // namespace cfgtest

using cfgtest::ConfigFixture;

// Despite the name, the lock itself is checked in OpenReadsSchemaAndDefinitionsLocked; here it is
// the shape of the key and the dirty flag.
TEST_F(ConfigFixture, SettersNeedSectionAndNameAndRespectTheLock)
{
    Config* c = fresh();
    // A key needs a section and a name. "S/k" splits into S and k, while "/single" has a slash but
    // still just one part. A leading or trailing slash does no harm, and it stays part of the
    // stored key, so the three accepted spellings count as three values.
    struct Case {
        const char* key;
        bool accepted;
    } cases[] = {{"single", false}, {"/single", false}, {"", false}, {"S/k", true}, {"/S/k", true}, {"S/k/", true}};
    for (const Case& k : cases)
        EXPECT_EQ(c->setValue(wide(k.key), wide("v")), k.accepted) << k.key;
    EXPECT_TRUE(c->isDirty());
    // The leading slash makes another key.
    EXPECT_EQ(c->values().size(), 3u);

    Config* d = ConfigManager::getInstance().newConfig("Other");
    EXPECT_TRUE(d->setValue(wide("S/k"), wide("v")));
    EXPECT_TRUE(d->isDirty());
    EXPECT_TRUE(ConfigManager::getInstance().saveConfig(d) == false);  // no path
    EXPECT_TRUE(d->setValue(wide("S/k"), wide("v")));  // same value: fine, nothing changes

    // closeConfig() sets the pointer it is given to null, so a copy is passed. The variable c
    // keeps its old address and must not be used from here on. The argument true discards the
    // changes instead of saving them.
    Config* held = c;
    ConfigManager::getInstance().closeConfig(held, true);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(ConfigManager::getInstance().getConfig("Test"), nullptr);
}

// The getters differ in strictness. The single bool getter wants the exact text, so "TRUE" and "
// true" fail, while the number getters accept any of these texts and read as far as they can:
// "abc" gives 0 and "2,5" gives 2.0.
TEST_F(ConfigFixture, TypedGettersAndLists)
{
    Config* c = fresh();
    c->setValue(wide("S/bool"), wide("TRUE"));
    c->setValue(wide("S/spaced"), wide(" true"));
    c->setValue(wide("S/word"), wide("abc"));
    c->setValue(wide("S/comma"), wide("2,5"));
    c->setValue(wide("S/bools"), wide("true, false ,yes"));
    c->setValue(wide("S/ints"), wide("1,, 2 ,abc"));
    c->setValue(wide("S/list"), wide("a,, b ,c"));
    // The start values differ from the expected results of the number getters, so a getter that
    // returned true without writing would be noticed.
    bool b = false;
    int i = -1;
    double d = -1;
    EXPECT_FALSE(c->getBoolValue(wide("S/bool"), b));
    EXPECT_FALSE(c->getBoolValue(wide("S/spaced"), b));
    EXPECT_TRUE(c->getIntValue(wide("S/word"), i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(c->getDoubleValue(wide("S/comma"), d));
    EXPECT_EQ(d, 2.0);
    kr::vector<bool> bools;
    // Blanks around the items are dropped here, unlike in the single getter. "yes" is neither true
    // nor false and is left out, so two of three items remain.
    ASSERT_TRUE(c->getBoolValues(wide("S/bools"), bools, u','));
    ASSERT_EQ(bools.size(), 2);
    EXPECT_TRUE(bools[0]);
    EXPECT_FALSE(bools[1]);
    kr::vector<int> ints;
    // The empty second item is skipped, but "abc" is kept as 0: four pieces give the three numbers
    // 1, 2, 0.
    ASSERT_TRUE(c->getIntValues(wide("S/ints"), ints, u','));
    ASSERT_EQ(ints.size(), 3);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[1], 2);
    EXPECT_EQ(ints[2], 0);
    kr::vector<krString::IString> items;
    // Text lists skip empty items too but keep the blanks, so the second item is " b ".
    ASSERT_TRUE(c->getValues(wide("S/list"), items, u','));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1], wide(" b "));

    // An empty list is stored as an empty text. The key then exists, so getValue() succeeds, while
    // the list getter reports failure because it finds no items.
    EXPECT_TRUE(c->setIntValues(wide("S/empty"), kr::vector<int>(), u','));
    EXPECT_FALSE(c->getIntValues(wide("S/empty"), ints, u','));
    krString::IString text(u"x");
    EXPECT_TRUE(c->getValue(wide("S/empty"), text));
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(ConfigFixture, NumbersUseTheCLocaleWhateverTheProcessLocale)
{
    Config* c = fresh();
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // The text returned by setlocale() may be overwritten by the next call, so it is copied before
    // the locale changes.
    const std::string saved = before ? before : "C";
    // Locales that are not installed are collected rather than ending the test, so one that is
    // present still gets checked before the skip at the end.
    std::string missing;
    // Two locales with a decimal comma (scripts/setup.sh makes both).
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
        SCOPED_TRACE(name);
        if (!std::setlocale(LC_NUMERIC, name)) {
            missing += std::string(" ") + name;
            continue;
        }
        // The checks under the changed locale use EXPECT, because a failing ASSERT would return
        // before the old locale is restored.
        EXPECT_TRUE(c->setDoubleValue(wide("S/d"), 1.5));
        kr::vector<double> ds;
        ds.append(0.25);
        ds.append(-3);
        EXPECT_TRUE(c->setDoubleValues(wide("S/ds"), ds, u';'));
        double d = 0;
        // Read while the decimal comma is in force: a parser that followed the locale would stop
        // at the point in "1.500000" and give 1.
        EXPECT_TRUE(c->getDoubleValue(wide("S/d"), d));
        std::setlocale(LC_NUMERIC, saved.c_str());
        krString::IString text;
        c->getValue(wide("S/d"), text);
        EXPECT_EQ(text, wide("1.500000"));
        // Each number gets six decimals, whatever the value, and the separator is the one passed
        // in: 0.25 and -3 become "0.250000;-3.000000".
        c->getValue(wide("S/ds"), text);
        EXPECT_EQ(text, wide("0.250000;-3.000000"));
        EXPECT_EQ(d, 1.5);
        c->setIntValue(wide("S/i"), -42);
        c->getValue(wide("S/i"), text);
        EXPECT_EQ(text, wide("-42"));
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!missing.empty())
        GTEST_SKIP() << "not installed (scripts/setup.sh makes them):" << missing;
}

TEST_F(ConfigFixture, OpenReadsSchemaAndDefinitionsLocked)
{
    exttest::TempDir dir;
    exttest::writeFile(dir.file("app.config"), cfgtest::sample);
    ConfigManager& m = ConfigManager::getInstance();
    // A missing file answers null and leaves no configuration behind; the count below is still 1.
    EXPECT_EQ(m.openConfig(ConfigTypes::getApp(), wide(dir.file("missing.config")), true), nullptr);
    Config* c = m.openConfig(ConfigTypes::getApp(), wide(dir.file("app.config")), true);
    ASSERT_NE(c, nullptr);
    // The third argument asks for a locked configuration. Reading the file fills in values without
    // making it dirty.
    EXPECT_TRUE(c->isLocked());
    EXPECT_FALSE(c->isDirty());
    // Nested elements join into the key: B inside A with the attribute k gives "A/B/k".
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {{"FirstOpen/documentTypeName", "Sketch"}, {"A/x", "1"}, {"A/y", "two"}, {"A/B/k", "deep"}};
    for (const Case& k : cases) {
        krString::IString v;
        EXPECT_TRUE(c->getValue(wide(k.key), v)) << k.key;
        EXPECT_EQ(exttest::utf8(v), k.value) << k.key;
    }
    // "extra" is missing because the schema does not declare it, and Only/Inner adds nothing
    // because it has no keywords.
    EXPECT_EQ(c->values().size(), 4u);
    EXPECT_FALSE(c->setValue(wide("A/x"), wide("2")));
    // The same type, or the same path under another type, is refused.
    EXPECT_EQ(m.openConfig(ConfigTypes::getApp(), wide(dir.file("app.config")), true), nullptr);
    EXPECT_EQ(m.openConfig("Second", wide(dir.file("app.config")), true), nullptr);
    EXPECT_EQ(m.getNumConfigs(), 1);
    // Every file starts with an empty category table.
    EXPECT_EQ(ConfigReader::numRegisteredCategories(), 0);
    // The missing file, the refused setter and the two refused opens are reported by their return
    // values alone and leave no error.
    EXPECT_FALSE(ErrorManager::GetInstance().hasError());
}

// A fault can end in three ways: openConfig() answers a configuration in spite of it, answers
// null, or throws. In all three the last error is a partial error with the expected text.
TEST_F(ConfigFixture, FaultsInTheFile)
{
    exttest::TempDir dir;
    ConfigManager& m = ConfigManager::getInstance();
    // With opens and raises both false, no configuration may remain. A null value means that there
    // is nothing to look up. In "spaced keyword" the keyword list is not trimmed, so " b" matches
    // no attribute, yet A/x is still read as "1".
    struct Case {
        const char* name;
        const char* body;
        bool opens;         // openConfig answers a configuration
        bool raises;        // the error leaves openConfig
        const char* value;  // A/x afterwards, when it opens
        const char* message;
    } cases[] = {
        {"definitions first", "<Definitions><A x=\"1\"/></Definitions><Schema><Category name=\"A\" keywords=\"x\"/></Schema>",
         false, false, nullptr, "Fail to find a reader for \"A\" node of ProjectTolvane.config file."},
        {"spaced keyword", "<Schema><Category name=\"A\" keywords=\"x, b\"/></Schema><Definitions><A x=\"1\" b=\"2\"/></Definitions>",
         true, false, "1", "Fail to find \" b\" property."},
        {"missing keywords", "<Schema><Category name=\"A\" other=\"x\"/></Schema>", true, false, nullptr,
         "Fail to find \"keywords\" property in Localization node of ProjectTolvane.config file."},
        {"no attributes", "<Schema><Category/></Schema>", true, false, nullptr,
         "Category node doesn't have enough properties. As least, it should have \"name\" property."},
        {"empty name", "<Schema><Category name=\"\"/></Schema>", true, false, nullptr,
         "Category node doesn't have \"name\" property."},
        {"empty keywords", "<Schema><Category name=\"A\" keywords=\"\"/></Schema>", true, false, nullptr,
         "Category node doesn't have enough properties."},
        {"unknown in schema", "<Schema><Thing/></Schema>", false, false, nullptr,
         "Fail to find a reader for \"Thing\" node of ProjectTolvane.config file."},
        {"unknown root child", "<Schema><Category name=\"A\" keywords=\"x\"/></Schema><Definitions><A x=\"1\"/></Definitions><Extra/>",
         false, true, "1", "Fail to find a reader for \"Extra\" node of ProjectTolvane.config file."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Every case reuses the type "T" and the same path, which openConfig() refuses while the
        // previous case's configuration is open.
        m.clear();
        ErrorManager::GetInstance().clearAll();
        const std::string path = dir.file("c.config");
        exttest::writeFile(path, std::string("<TolvaneConfig>") + k.body + "</TolvaneConfig>");
        Config* c = nullptr;
        bool raised = false;
        try {
            c = m.openConfig("T", wide(path), true);
        } catch (const kr::Reference<Error>&) {
            raised = true;
            // A throw gives no return value, but the configuration is still registered with what
            // was read so far. In "unknown root child" the Definitions come before Extra, so A/x
            // is already "1".
            c = m.getConfig("T");
        }
        EXPECT_EQ(raised, k.raises);
        EXPECT_EQ(c != nullptr, k.opens || k.raises);
        if (c && k.value) {
            krString::IString v;
            EXPECT_TRUE(c->getValue(wide("A/x"), v));
            EXPECT_EQ(exttest::utf8(v), k.value);
        }
        const Error* last = ErrorManager::GetInstance().getLastError();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(exttest::utf8(last->getDescription()), k.message);
        EXPECT_EQ(last->getCategory(), Error::ePartialError);
        // The category table has to be emptied after a failed read as well, or the sections of one
        // file would be known while reading the next.
        EXPECT_EQ(ConfigReader::numRegisteredCategories(), 0);
    }
    ErrorManager::GetInstance().clearAll();
}

// Section A is declared twice and given x twice. The later element does not overwrite the earlier
// one, so A/x stays "1" instead of becoming "2".
TEST_F(ConfigFixture, FirstCategoryAndFirstValueWin)
{
    exttest::TempDir dir;
    exttest::writeFile(dir.file("c.config"),
                       "<TolvaneConfig><Schema><Category name=\"A\" keywords=\"x\"/><Category name=\"A\" keywords=\"y\"/>"
                       "</Schema><Definitions><A x=\"1\"/><A x=\"2\"/></Definitions></TolvaneConfig>");
    Config* c = ConfigManager::getInstance().openConfig("T", wide(dir.file("c.config")), false);
    ASSERT_NE(c, nullptr);
    krString::IString v;
    EXPECT_TRUE(c->getValue(wide("A/x"), v));
    EXPECT_EQ(v, wide("1"));
    EXPECT_FALSE(c->getValue(wide("A/y"), v));
}

TEST_F(ConfigFixture, WriterLayoutAndRoundTrip)
{
    exttest::TempDir dir;
    const std::string path = dir.file("w.config");
    // The keys cover a section with both its own value and a subsection (A), a plain section (B),
    // and one that merely contains another (D). The text "2 & <3>" needs escaping in an attribute.
    ConfigValues values;
    values[wide("A/x")] = wide("1");
    values[wide("A/C/y")] = wide("2 & <3>");
    values[wide("B/z")] = wide("3");
    values[wide("D/E/w")] = wide("4");
    kr::Reference<ConfigWriter> w = ConfigWriter::createInstanceByPath(wide(path), values);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->write());
    // D has no value of its own, so its Category is written without keywords. The writer names
    // nested sections Category, where the sample uses SubCategory; the reader has to accept both.
    // The file ends without a line break.
    EXPECT_EQ(exttest::readFile(path),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<TolvaneConfig>\n"
              "  <Schema>\n"
              "    <Category name=\"A\" keywords=\"x\">\n"
              "      <Category name=\"C\" keywords=\"y\"/>\n"
              "    </Category>\n"
              "    <Category name=\"B\" keywords=\"z\"/>\n"
              "    <Category name=\"D\">\n"
              "      <Category name=\"E\" keywords=\"w\"/>\n"
              "    </Category>\n"
              "  </Schema>\n"
              "\n"
              "  <Definitions>\n"
              "    <A x=\"1\">\n"
              "      <C y=\"2 &amp; &lt;3&gt;\"/>\n"
              "    </A>\n"
              "    <B z=\"3\"/>\n"
              "    <D>\n"
              "      <E w=\"4\"/>\n"
              "    </D>\n"
              "  </Definitions>\n"
              "</TolvaneConfig>");
    // Reading the file back must restore the same map, with the escaped characters turned back
    // into "2 & <3>".
    Config* c = ConfigManager::getInstance().openConfig("T", wide(path), false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->values(), values);
}

TEST_F(ConfigFixture, SavingWritesDirtyConfigurationsOnly)
{
    exttest::TempDir dir;
    const std::string path = dir.file("s.config");
    exttest::writeFile(path, "<TolvaneConfig/>");
    ConfigManager& m = ConfigManager::getInstance();
    Config* c = m.openConfig("T", wide(path), false);
    ASSERT_NE(c, nullptr);
    // Saving a clean configuration counts as success. Had the file been written, it would now hold
    // the XML declaration and the writer's layout instead of the bare root element.
    EXPECT_TRUE(m.saveConfig(c));
    EXPECT_EQ(exttest::readFile(path), "<TolvaneConfig/>");  // clean: not written
    EXPECT_TRUE(c->setValue(wide("S/k"), wide("v")));
    EXPECT_TRUE(m.saveConfig(c));
    EXPECT_FALSE(c->isDirty());

    // A key that is no XML name fails the write and leaves the file.
    const std::string before = exttest::readFile(path);
    // setValue() checks for a section and a name but not for valid XML names, so the bad key is
    // accepted here and refused when saving. The configuration stays dirty because nothing reached
    // the file.
    EXPECT_TRUE(c->setValue(wide("S/1bad key"), wide("v")));
    EXPECT_FALSE(m.saveConfig(c));
    EXPECT_TRUE(c->isDirty());
    EXPECT_EQ(exttest::readFile(path), before);

    // Closing saves unless discarded; deleting removes the file.
    Config* d = m.newConfig("U");
    // A new configuration has no path, and saving it would fail without this one. The reopening
    // below succeeds because closing with false wrote the file.
    d->setFilePath(wide(dir.file("u.config")));
    d->setValue(wide("S/k"), wide("v"));
    m.closeConfig(d, false);
    EXPECT_EQ(d, nullptr);
    d = m.openConfig("U", wide(dir.file("u.config")), false);
    ASSERT_NE(d, nullptr);
    // Deleting also closes the configuration and sets the pointer to null. The file is then gone,
    // which readFile() shows as an empty text. A null pointer is answered with false.
    EXPECT_TRUE(m.deleteConfig(d));
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(exttest::readFile(dir.file("u.config")), "");
    Config* none = nullptr;
    EXPECT_FALSE(m.deleteConfig(none));
}

// A target that cannot be opened throws, whereas a key that is no XML name makes saveConfig()
// return false. Callers have to expect both.
TEST_F(ConfigFixture, ReadOnlyTargetRaisesAndStaysDirty)
{
    // Root writes read-only files, so there the target becomes a folder.
    const bool root = geteuid() == 0;
    exttest::TempDir dir;
    const std::string path = dir.file("ro.config");
    // The file must exist and be readable for openConfig(), so it is made unwritable only after
    // that.
    exttest::writeFile(path, "<TolvaneConfig/>");
    ConfigManager& m = ConfigManager::getInstance();
    Config* c = m.openConfig("T", wide(path), false);
    ASSERT_NE(c, nullptr);
    // Permission bits do not stop root, but a folder cannot be opened for writing by anyone, so it
    // gives the same failure.
    if (root) {
        ASSERT_EQ(unlink(path.c_str()), 0);
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    } else {
        chmod(path.c_str(), 0444);
    }
    c->setValue(wide("S/k"), wide("v"));
    bool raised = false;
    try {
        m.saveConfig(c);
    } catch (const kr::Reference<Error>& e) {
        raised = true;
        EXPECT_EQ(exttest::utf8(e->getDescription()), "Fail to open \"" + path + "\" as Write.");
    }
    EXPECT_TRUE(raised);
    // The flag survives the failure, so the change is not lost and a later save would try again.
    EXPECT_TRUE(c->isDirty());
    if (!root) {
        EXPECT_EQ(exttest::readFile(path), "<TolvaneConfig/>");
    }
    EXPECT_EQ(ErrorManager::GetInstance().getErrorsBy(Error::ePartialError).size(), 1);
    // TearDown() clears the configurations but not the errors, so the test removes the one it
    // caused.
    ErrorManager::GetInstance().clearAll();
}
