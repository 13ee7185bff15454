// UI errors and the dump file.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "UICommands/Arguments.h"
#include "UICommands/Constants.h"
#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/Expression.h"
#include "UICommands/Rectangle.h"
#include "UICommands/ScalarValues.h"
#include "UITestSupport.h"

using namespace krUI;
using krUITest::TestEntity;
using krUITest::wide;

namespace {

// Tells whether a default-constructed E is caught as ImplError. The first matching handler wins,
// so the narrower ImplError has to stand before Error.
template <class E>
bool caughtAsImpl()
{
    try {
        throw E();
    } catch (const ImplError&) {
        return true;
    } catch (const Error&) {
        return false;
    }
}

// A dump file in a fresh temporary folder, read back as lines.
class DumpFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/uidumpXXXXXX";
        // mkdtemp fills in the X characters in place, hence the writable array. A fatal failure
        // here makes the framework skip the test body.
        ASSERT_NE(mkdtemp(templ), nullptr);
        m_dir = templ;
        m_path = m_dir + "/dump.txt";
    }
    void TearDown() override
    {
        std::remove(m_path.c_str());
        // The second name belongs to the test that reopens its dump. rmdir removes only an empty
        // folder, so both files go first; a missing one is ignored.
        std::remove((m_path + "2").c_str());
        rmdir(m_dir.c_str());
    }
    // A last piece without a line feed still counts as a line. A file that cannot be opened gives
    // an empty vector.
    std::vector<std::string> lines(const std::string& path) const
    {
        std::ifstream in(path);
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line))
            out.push_back(line);
        return out;
    }
    std::string m_dir;
    std::string m_path;
};

}  // namespace

TEST(UIErrors, ImplErrorCatchesAllButBareError)
{
    EXPECT_TRUE(caughtAsImpl<ImplError>());
    EXPECT_TRUE(caughtAsImpl<NullError>());
    EXPECT_TRUE(caughtAsImpl<IndexError>());
    EXPECT_TRUE(caughtAsImpl<DuplicateError>());
    EXPECT_TRUE(caughtAsImpl<CycleError>());
    EXPECT_TRUE(caughtAsImpl<KeybindingError>());
    EXPECT_TRUE(caughtAsImpl<NotSetError>());
    EXPECT_TRUE(caughtAsImpl<TypeError>());
    EXPECT_TRUE(caughtAsImpl<NotFoundError>());
    // A bare Error can be raised only by a derived class of the toolkit.
    struct ToolkitError : Error {};
    EXPECT_FALSE(caughtAsImpl<ToolkitError>());
    // Raised inside the library, caught by class here.
    kr::Reference<IntValue> unset(new IntValue());
    EXPECT_THROW(unset->getValue(), NotSetError);
}

TEST_F(DumpFixture, HeaderNumbersAndIndentation)
{
    DumpFile file;
    EXPECT_FALSE(file.ok());
    ASSERT_TRUE(file.open(wide(m_path.c_str())));
    file.header();
    file.printf(3, "deep %d\n", 7);
    // The prefix is written once per printf call, and the counter moves on only when the format
    // has a line feed. This call has none, so the next one prints 00005 again in mid-line. Its two
    // feeds advance the counter by one, which leaves "feeds" without a number and gives "next"
    // 00006.
    file.printf(1, "no line end ");
    file.printf(0, "two\nfeeds\n");
    file.printf(2, "next\n");
    file.close();
    EXPECT_FALSE(file.ok());
    const std::vector<std::string> l = lines(m_path);
    ASSERT_GE(l.size(), 6u);
    EXPECT_EQ(l[0], "00001: ------------------------------------------------");
    EXPECT_EQ(l[1].rfind("00002: krUI dump file at: ", 0), 0u);
    EXPECT_GT(l[1].size(), std::string("00002: krUI dump file at: ").size());
    EXPECT_EQ(l[2], "00003: ");
    EXPECT_EQ(l[3], "00004: |   | deep 7");
    // Without a line feed the number stays; two feeds in one format count once.
    EXPECT_EQ(l[4], "00005: | no line end 00005: two");
    EXPECT_EQ(l[5], "feeds");
    EXPECT_EQ(l[6], "00006: |   next");
}

TEST(DumpFileIndent, BarEveryFourthColumn)
{
    // Each level is two columns wide, with bars in columns 0 and 4. Level 3 fills six columns and
    // ends with the second bar and a blank; level 4 adds two more blanks.
    const struct {
        int level;
        const char* text;
    } cases[] = {{0, ""}, {1, "| "}, {2, "|   "}, {3, "|   | "}, {4, "|   |   "}};
    for (const auto& c : cases) {
        char buf[64];
        DumpFile::indentText(c.level, buf, sizeof(buf));
        EXPECT_STREQ(buf, c.text) << c.level;
    }
}

TEST_F(DumpFixture, SecondVisitIsOneReferenceLine)
{
    kr::Reference<TestEntity> e(new TestEntity);
    e->setName(krString::CString("tool"));
    DumpFile file;
    ASSERT_TRUE(file.open(wide(m_path.c_str())));
    // The result says whether the entity was written in full: true on the first visit, false when
    // only a reference line was made.
    EXPECT_TRUE(e->dump(file, 0, "first"));
    EXPECT_FALSE(e->dump(file, 1, nullptr));
    file.close();
    const std::vector<std::string> l = lines(m_path);
    ASSERT_EQ(l.size(), 4u);
    char address[32];
    // Has to match the dump's own address format: 0x and uppercase hex digits, padded with zeros
    // to at least eight.
    std::snprintf(address, sizeof(address), "0x%08" PRIXPTR, reinterpret_cast<uintptr_t>(e.get()));
    EXPECT_EQ(l[0], std::string("00001: entity krUITest::TestEntity \"first\" (refs = 1, ptr = ") + address + ")");
    EXPECT_EQ(l[1].rfind("00002: | entity krUI::Name \"name\" (refs = 1, ptr = 0x", 0), 0u);
    EXPECT_EQ(l[2], "00003: |   value = \"tool\"");
    // The reference repeats class, count and address and points back to the line of the first
    // visit, here 1. The null label leaves out the quoted part.
    EXPECT_EQ(l[3], std::string("00004: | entity krUITest::TestEntity (refs = 1, ptr = ") + address +
                        ") written on line 1");
}

TEST_F(DumpFixture, WrittenRecordSurvivesCloseAndOpen)
{
    kr::Reference<Label> label(new Label(wide("x")));
    DumpFile file;
    ASSERT_TRUE(file.open(wide(m_path.c_str())));
    file.printf(0, "pad\n");
    EXPECT_TRUE(label->dump(file, 0, nullptr));
    file.close();
    ASSERT_TRUE(file.open(wide((m_path + "2").c_str())));
    // The DumpFile object remembers entities across files. In the second file the label is again
    // just a reference, and its line number still refers to the first file.
    EXPECT_FALSE(label->dump(file, 0, "again"));
    file.close();
    const std::vector<std::string> l = lines(m_path + "2");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NE(l[0].find("\"again\""), std::string::npos);
    EXPECT_NE(l[0].find(") written on line 2"), std::string::npos);
    EXPECT_EQ(file.writtenEntity(label.get()), 2);
}

TEST(DumpFileStdout, CloseLeavesStandardOutputOpen)
{
    DumpFile file;
    ::testing::internal::CaptureStdout();
    // The name ">" selects standard output, which has to stay usable after close().
    ASSERT_TRUE(file.open(wide(">")));
    file.printf(0, "to stdout\n");
    file.close();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "00001: to stdout\n");
    EXPECT_GE(std::fprintf(stdout, "%s", ""), 0);
    EXPECT_FALSE(file.open(wide("/nonexistent-dir/x/y")));
}

namespace {

// The lines an object writes, without their numbers and with addresses
// blanked, so the layout can be compared as text.
template <class Dump>
std::vector<std::string> dumpedLines(Dump&& dump)
{
    char templ[] = "/tmp/uidumplinesXXXXXX";
    const int fd = mkstemp(templ);
    if (fd < 0)
        return {};
    close(fd);
    {
        // The block ends the life of the DumpFile before the file is read, so the output is
        // complete by then.
        DumpFile file;
        if (!file.open(wide(templ)))
            return {};
        dump(file);
    }
    std::ifstream in(templ);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        // The prefix takes seven characters, five digits, a colon and a space: "00001: entity"
        // becomes "entity". Lines no longer than that become empty, because substr would throw on
        // a shorter one.
        line = line.size() > 7 ? line.substr(7) : std::string();
        // Everything from the count onwards is cut, since the address behind it changes from run
        // to run.
        const size_t refs = line.find(" (refs = ");
        if (refs != std::string::npos)
            line = line.substr(0, refs);
        out.push_back(line);
    }
    std::remove(templ);
    return out;
}

}  // namespace

TEST(DumpFormats, ScalarValues)
{
    kr::Reference<IntValue> unsetInt(new IntValue());
    // An unset IntValue does not print its range: the list ends at "value = unset". The unset
    // RealValue below does print one.
    unsetInt->setRange(0, 4);
    EXPECT_EQ(dumpedLines([&](DumpFile& f) { unsetInt->dump(f, 0, nullptr); }),
              (std::vector<std::string>{"entity krUI::IntValue", "| name = <null>", "| editable = \"true\"",
                                        "| isSet = \"false\"", "| value = unset"}));
    kr::Reference<RealValue> unsetReal(new RealValue());
    unsetReal->setRange(0.5, 2.0);
    const std::vector<std::string> real = dumpedLines([&](DumpFile& f) { unsetReal->dump(f, 0, "r"); });
    ASSERT_EQ(real.size(), 6u);
    EXPECT_EQ(real[0], "entity krUI::RealValue \"r\"");
    EXPECT_EQ(real[4], "| value = unset");
    EXPECT_EQ(real[5], "| range = [0.500000 2.000000]");

    kr::Reference<IntValue> i(new IntValue(7));
    i->setRange(-1, 9);
    const std::vector<std::string> il = dumpedLines([&](DumpFile& f) { i->dump(f, 0, nullptr); });
    ASSERT_EQ(il.size(), 7u);
    // The number given to the constructor is both value and default, hence 7 twice.
    EXPECT_EQ(il[4], "| internal value = 7");
    EXPECT_EQ(il[5], "| internal default = 7");
    EXPECT_EQ(il[6], "| range = [-1 9]");

    kr::Reference<AngleValue> a(new AngleValue(1.0));
    // Changes the internal unit only; the display unit stays at degree.
    a->setInternalUnit(radian);
    const std::vector<std::string> al = dumpedLines([&](DumpFile& f) { a->dump(f, 0, nullptr); });
    ASSERT_FALSE(al.empty());
    EXPECT_EQ(al.back(), "| internal unit = radian display unit = degree");

    kr::Reference<BoolValue> b(new BoolValue(true));
    const std::vector<std::string> bl = dumpedLines([&](DumpFile& f) { b->dump(f, 0, nullptr); });
    ASSERT_EQ(bl.size(), 6u);
    EXPECT_EQ(bl[4], "| internal value = true");
}

TEST(DumpFormats, ExpressionsAndArguments)
{
    kr::Reference<BoolValue> l(new BoolValue(true));
    // One operand is set and one unset, so the expected text covers both forms: value and default
    // on the left, "value = unset" on the right.
    kr::Reference<IntValue> r(new IntValue());
    kr::Reference<ExpressionOr> e(new ExpressionOr(l.get(), r.get()));
    kr::Reference<ArgumentItem> item(new ArgumentItem);
    item->setEnabledExpression(e.get());
    // Sets the default state only. The current state stays ValidDefault, and the dump shows the
    // two separately.
    item->setDefaultState(EArgumentState::ValidSet);
    kr::Reference<Arguments> list(new Arguments);
    list->addArgument(item.get());
    // A separator counts as an argument, which is why the header says 2, but it prints as a single
    // line without a name.
    list->addSeparator();
    const std::vector<std::string> lines = dumpedLines([&](DumpFile& f) { list->dump(f, 0, nullptr); });
    const std::vector<std::string> expected = {
        "entity krUI::Arguments",
        "| name = <null>",
        "| 2 arguments:",
        "|   entity krUI::ArgumentItem",
        "|   | name = <null>",
        "|   | state = ValidDefault",
        "|   | default state = ValidSet",
        "|   | entity krUI::ExpressionOr \"enabled\"",
        "|   |   name = <null>",
        "|   |   editable = \"true\"",
        "|   |   isSet = \"false\"",
        "|   |   entity krUI::BoolValue \"left\"",
        "|   |   | name = <null>",
        "|   |   | editable = \"true\"",
        "|   |   | isSet = \"true\"",
        "|   |   | internal value = true",
        "|   |   | internal default = true",
        "|   |   entity krUI::IntValue \"right\"",
        "|   |   | name = <null>",
        "|   |   | editable = \"true\"",
        "|   |   | isSet = \"false\"",
        "|   |   | value = unset",
        "|   separator ----------",
    };
    EXPECT_EQ(lines, expected);
}

TEST(DumpFormats, RectangleAndLabelledEntity)
{
    Rectangle rect(krLinear::Point2(1, 2), krLinear::Tuple2(3, 4));
    const std::vector<std::string> rl = dumpedLines([&](DumpFile& f) { rect.dump(f, 1, "frame"); });
    ASSERT_EQ(rl.size(), 3u);
    // This header has an address but no reference count, so dumpedLines does not cut it. Only the
    // fixed beginning and the last seven characters, " frame:", are compared.
    EXPECT_EQ(rl[0].rfind("| Rectangle 0x", 0), 0u);
    EXPECT_EQ(rl[0].substr(rl[0].size() - 7), " frame:");
    EXPECT_EQ(rl[1], "|   Origin = (1.000000, 2.000000)");
    EXPECT_EQ(rl[2], "|   Size = (3.000000, 4.000000)");

    kr::Reference<TestEntity> e(new TestEntity);
    e->setLabel(new Label(wide("Brush")));
    // Mode and state both show in the label of the icon's entry: Alternate and Highlight give "alt
    // icon highlight".
    e->setIcon(new ImageFile(new Filename(wide("b.png"))), IconState::Highlight, IconMode::Alternate);
    const std::vector<std::string> el = dumpedLines([&](DumpFile& f) { e->dump(f, 0, nullptr); });
    const std::vector<std::string> expected = {
        "entity krUITest::TestEntity",
        "| name = <null>",
        "| entity krUI::Label \"Label\"",
        "|   value = \"Brush\"",
        "| entity krUI::ImageFile \"alt icon highlight\"",
        "|   name = <null>",
        "|   entity krUI::Filename \"ImageFile filename\"",
        "|   | value = \"b.png\"",
    };
    EXPECT_EQ(el, expected);
}

TEST(Constants, SlotsHoldLabels)
{
    kr::Reference<Constants> c(new Constants);
    const Constants::ELabel slot = static_cast<Constants::ELabel>(3);
    // An empty slot is no error: it reads as a null pointer or an empty string.
    EXPECT_EQ(c->getLabel(slot), nullptr);
    EXPECT_TRUE(c->getLabelAsString(slot).isEmpty());
    kr::Reference<Label> label(new Label(wide("OK")));
    c->setLabel(slot, label.get());
    EXPECT_EQ(c->getLabel(slot), label.get());
    EXPECT_EQ(c->getLabelAsString(slot), wide("OK"));
    Constants copy(*c);
    EXPECT_EQ(copy.getLabel(slot), label.get());
    // The copy shares the labels but not the reference count of its source. It lives on the stack
    // and no Reference holds it, so its count is 0.
    EXPECT_EQ(copy.refs(), 0);
    // Three holders: the local reference, the slot in c and the slot in copy. Clearing the slot in
    // c below leaves the copy's label in place.
    EXPECT_EQ(label->refs(), 3);
    c->setLabel(slot, nullptr);
    EXPECT_EQ(c->getLabel(slot), nullptr);
    EXPECT_EQ(copy.getLabel(slot), label.get());
    // Reading outside the slots gives null, for -1 as for 10, while writing to 10 throws.
    EXPECT_EQ(c->getLabel(static_cast<Constants::ELabel>(-1)), nullptr);
    EXPECT_EQ(c->getLabel(static_cast<Constants::ELabel>(10)), nullptr);
    EXPECT_THROW(c->setLabel(static_cast<Constants::ELabel>(10), label.get()), ImplError);
}
