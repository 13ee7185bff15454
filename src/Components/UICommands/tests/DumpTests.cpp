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

#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/ScalarValues.h"
#include "UITestSupport.h"

using namespace krUI;
using krUITest::TestEntity;
using krUITest::wide;

namespace {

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
        ASSERT_NE(mkdtemp(templ), nullptr);
        m_dir = templ;
        m_path = m_dir + "/dump.txt";
    }
    void TearDown() override
    {
        std::remove(m_path.c_str());
        std::remove((m_path + "2").c_str());
        rmdir(m_dir.c_str());
    }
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
    EXPECT_TRUE(e->dump(file, 0, "first"));
    EXPECT_FALSE(e->dump(file, 1, nullptr));
    file.close();
    const std::vector<std::string> l = lines(m_path);
    ASSERT_EQ(l.size(), 4u);
    char address[32];
    std::snprintf(address, sizeof(address), "0x%08" PRIXPTR, reinterpret_cast<uintptr_t>(e.get()));
    EXPECT_EQ(l[0], std::string("00001: entity krUITest::TestEntity \"first\" (refs = 1, ptr = ") + address + ")");
    EXPECT_EQ(l[1].rfind("00002: | entity krUI::Name \"name\" (refs = 1, ptr = 0x", 0), 0u);
    EXPECT_EQ(l[2], "00003: |   value = \"tool\"");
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
    ASSERT_TRUE(file.open(wide(">")));
    file.printf(0, "to stdout\n");
    file.close();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "00001: to stdout\n");
    EXPECT_GE(std::fprintf(stdout, "%s", ""), 0);
    EXPECT_FALSE(file.open(wide("/nonexistent-dir/x/y")));
}
