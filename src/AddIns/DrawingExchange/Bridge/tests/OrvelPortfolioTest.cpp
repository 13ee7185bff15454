// The document carried in a drawing: its filing through handlers and from
// memory, finding or adding it, and reading a drawing back.
#include <gtest/gtest.h>

#include "AddIns/DrawingExchange/Bridge/OrvelPortfolio.h"
#include "ktdb/KtDbDxf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using epDWG::OrvelPortfolio;

krString::IString wide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// Byte i is the low byte of (i * 131) ^ (i >> 8). The product alone repeats every 256 bytes; the
// shifted term makes each page differ: byte 0 is 0, byte 256 is 1. A block of 4096 that is lost,
// doubled or put out of order therefore shows in a comparison.
std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i * 131) ^ (i >> 8));
    return v;
}

// A file that can't be opened reads as an empty string, not as a failure.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class PortfolioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Code 1 registers the portfolio class and code 2 in TearDown takes it out again, so each
        // test starts with the class freshly registered.
        ASSERT_EQ(ktrxEntryPoint(1, nullptr), 0);
        ktdbSetHostApplicationServices(&services);
        // mkdtemp writes the made name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/portfolioXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // The handler is one static pointer shared by all tests, and it points at a local of the
        // test body. A failed ASSERT leaves the body before its own reset, so it is cleared here
        // before the next test can file through a dead object.
        OrvelPortfolio::setPortfolioHandler(nullptr);
        ktdbSetHostApplicationServices(nullptr);
        std::system(("rm -rf '" + dir + "'").c_str());
        ktrxEntryPoint(2, nullptr);
    }
    std::string file(const char* name) const { return dir + "/" + name; }
    void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The portfolio's filer items in a drawing's text.
    static KtDxfTags portfolioTags(const std::string& text)
    {
        // The object's record is found first, then its subclass marker, which skips the handle and
        // owner between them. From there lines are taken in pairs of code and value up to the code
        // that starts the next record. The code is compared as text, so this relies on a writer
        // that doesn't pad its codes. No portfolio gives an empty list.
        KtDxfTags tags;
        size_t at = text.find("0\nORVELPORTFOLIO\n");
        if (at == std::string::npos)
            return tags;
        at = text.find("100\nOrvelPortfolio\n", at);
        std::istringstream in(text.substr(at + std::strlen("100\nOrvelPortfolio\n")));
        std::string code, value;
        while (std::getline(in, code) && std::getline(in, value) && code != "0")
            tags.emplace_back(std::stoi(code), value);
        return tags;
    }
    // Only its address is registered, so it lives in the fixture and TearDown unregisters it
    // before the fixture is destroyed.
    KtDbHostApplicationServices services;
    std::string dir;
};

TEST_F(PortfolioTest, HandlerStreamsTenThousandBytesInBlocksOf4096)
{
    const auto bytes = pattern(10000);
    writeFile(file("doc.ils"), bytes);
    KtDbDatabase db;
    OrvelPortfolio* p = OrvelPortfolio::openOrvelPortfolio(KtDb::kForWrite, &db, true);
    ASSERT_NE(p, nullptr);
    p->close();
    // The portfolio itself was given no bytes: saveAs pulls them from this handler while it files
    // the object, so the handler has to be set before the save.
    epDWG::ExporterPortfolioHandler out(wide(file("doc.ils")));
    OrvelPortfolio::setPortfolioHandler(&out);
    ASSERT_EQ(db.saveAs(file("x.dxf").c_str(), KtDb::kDHL_1024), Ostd::eOk);
    OrvelPortfolio::setPortfolioHandler(nullptr);

    KtDxfTags tags = portfolioTags(slurp(file("x.dxf")));
    ASSERT_GE(tags.size(), 3u);
    // The version comes first, then the byte count, then a third number that is 0 here; the data
    // groups follow from index 3.
    EXPECT_EQ(tags[0], (KtDxfTag{90, "1"}));
    EXPECT_EQ(tags[1], (KtDxfTag{90, "10000"}));
    EXPECT_EQ(tags[2], (KtDxfTag{90, "0"}));
    // Blocks start groups of their own: 4096 = 32 groups of 127 and one of 32.
    std::vector<size_t> groupBytes;
    for (size_t i = 3; i < tags.size(); ++i) {
        ASSERT_EQ(tags[i].first, 310);
        // Two hex digits stand for one byte.
        groupBytes.push_back(tags[i].second.size() / 2);
    }
    // The blocks give 33, 33 and 15 groups, 81 in all, the last block being 14 groups of 127 and
    // one of 30. Groups running on across block ends would give 79, so the list tells the two
    // layouts apart.
    std::vector<size_t> expected;
    for (size_t block : {4096u, 4096u, 1808u}) {
        for (size_t left = block; left > 0; left -= std::min<size_t>(left, 127))
            expected.push_back(std::min<size_t>(left, 127));
    }
    EXPECT_EQ(groupBytes, expected);

    // Read back through a handler into a file: the same bytes, an empty buffer.
    epDWG::DWGImporter importer;
    epDWG::ImporterPortfolioHandler in(wide(file("back.ils")));
    ASSERT_TRUE(importer.import(wide(file("x.dxf")), &in));
    // The import itself takes the handler out again; the test never resets it.
    EXPECT_EQ(OrvelPortfolio::portfolioHandler(), nullptr);
    in.closeStream();
    EXPECT_EQ(slurp(file("back.ils")), slurp(file("doc.ils")));
    // Starts at 99 so that the 0 below must come from the call: the bytes went to the handler and
    // the object kept none.
    uint32_t size = 99;
    ASSERT_TRUE(importer.getPortfolioDataSize(size));
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(in.hasData());
}

TEST_F(PortfolioTest, InMemoryRoundTripAndCapacity)
{
    const auto bytes = pattern(5000);
    KtDbDatabase db;
    OrvelPortfolio* p = OrvelPortfolio::openOrvelPortfolio(KtDb::kForWrite, &db, true);
    ASSERT_NE(p, nullptr);
    p->setPortfolioData(bytes.data(), 5000);
    p->close();
    ASSERT_EQ(db.saveAs(file("m.dxf").c_str(), KtDb::kDHL_1015), Ostd::eOk);
    epDWG::DWGImporter importer;
    ASSERT_TRUE(importer.import(wide(file("m.dxf")), nullptr));
    uint32_t size = 0;
    ASSERT_TRUE(importer.getPortfolioDataSize(size));
    EXPECT_EQ(size, 5000u);
    // A buffer smaller than the data is no error: the call succeeds and fills it with the first
    // 100 bytes.
    std::vector<uint8_t> small(100, 0xEE), all(5000);
    ASSERT_TRUE(importer.getPortfolioData(small.data(), 100));
    EXPECT_TRUE(std::equal(small.begin(), small.end(), bytes.begin()));
    ASSERT_TRUE(importer.getPortfolioData(all.data(), 5000));
    EXPECT_EQ(all, bytes);
    EXPECT_FALSE(importer.getPortfolioData(nullptr, 10));
    EXPECT_EQ(importer.database()->originalFileVersion(), KtDb::kDHL_1015);
}

// Counts what a handler is asked.
class CountingHandler : public epDWG::IPortfolioHandler {
public:
    int opens = 0, closes = 0;
    std::vector<uint32_t> pieces;
    bool refuse = false;
    void openStream() override { ++opens; }
    uint32_t getDataSize() override { return 0; }
    int32_t readData(void*, uint32_t) override { return 0; }
    void setDataSize(uint32_t) override {}
    bool writeData(const void*, uint32_t n) override
    {
        // The piece is noted before the answer, so a refused piece still appears in the list.
        pieces.push_back(n);
        return !refuse;
    }
    void closeStream() override { ++closes; }
};

// The smallest drawing that carries a portfolio: the dictionary maps the key to handle 30, and
// that object names dictionary C as its owner. The items go in right after the subclass marker, so
// they must be whole code and value lines, each ended by a newline.
std::string portfolioDrawing(const std::string& items)
{
    return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1024\n0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n"
           "0\nDICTIONARY\n5\nC\n330\n0\n100\nAcDbDictionary\n3\nORVEL_ILLUSTRATION_PORTFOLIO\n350\n30\n"
           "0\nORVELPORTFOLIO\n5\n30\n330\nC\n100\nOrvelPortfolio\n" +
           items + "0\nENDSEC\n0\nEOF\n";
}

// Yields n bytes of AA in groups of at most 127, so 4096 makes 32 full groups and one of 32; 0
// makes an empty string.
std::string hexGroups(size_t n)
{
    std::string s;
    for (size_t left = n; left > 0;) {
        size_t k = std::min<size_t>(left, 127);
        s += "310\n" + std::string(2 * k, 'A') + "\n";
        left -= k;
    }
    return s;
}

TEST_F(PortfolioTest, ReadingChecksVersionCountAndHandler)
{
    // Data reaches the handler in pieces of up to 4096, so 5000 arrives as 4096 and 904. A version
    // of 2 or a count even one byte above what is present (4097 against 4096) ends the read with
    // the handler unopened. A handler that refuses its piece has been opened by then, and the read
    // gives status 2.
    struct Case {
        std::string items;
        bool refuse;
        Ostd::ErrorStatus status;
        int opens;
        std::vector<uint32_t> pieces;
    } cases[] = {
        {"90\n1\n90\n0\n90\n0\n", false, Ostd::eOk, 0, {}},                        // never opens the handler
        {"90\n1\n90\n4096\n90\n0\n" + hexGroups(4096), false, Ostd::eOk, 1, {4096}},
        {"90\n1\n90\n5000\n90\n0\n" + hexGroups(4096) + hexGroups(904), false, Ostd::eOk, 1, {4096, 904}},
        {"90\n2\n90\n4\n90\n0\n310\n00000000\n", false, Ostd::eMakeMeProxy, 0, {}},
        {"90\n1\n90\n4096\n90\n0\n" + hexGroups(4096), true, 2, 1, {4096}},
        // A count above the bytes present is refused before anything is opened.
        {"90\n1\n90\n4000000000\n90\n0\n310\n00\n", false, Ostd::eFilerError, 0, {}},
        {"90\n1\n90\n4097\n90\n0\n" + hexGroups(4096), false, Ostd::eFilerError, 0, {}},
    };
    for (const Case& c : cases) {
        std::string text = portfolioDrawing(c.items);
        CountingHandler h;
        h.refuse = c.refuse;
        OrvelPortfolio::setPortfolioHandler(&h);
        KtDbDatabase db(false);
        EXPECT_EQ(db.readDxfText(text.data(), text.size()), c.status) << c.items.substr(0, 40);
        OrvelPortfolio::setPortfolioHandler(nullptr);
        EXPECT_EQ(h.opens, c.opens) << c.items.substr(0, 40);
        // Compared with the expected opens, so a stream is closed exactly once if opened, even
        // after a refused write.
        EXPECT_EQ(h.closes, c.opens);
        EXPECT_EQ(h.pieces, c.pieces) << c.items.substr(0, 40);
    }
}

TEST_F(PortfolioTest, UnmeasurableHandlerFileFailsTheSave)
{
    KtDbDatabase db;
    OrvelPortfolio* p = OrvelPortfolio::openOrvelPortfolio(KtDb::kForWrite, &db, true);
    ASSERT_NE(p, nullptr);
    p->close();
    epDWG::ExporterPortfolioHandler out(wide(file("missing.ils")));
    OrvelPortfolio::setPortfolioHandler(&out);
    // The source file doesn't exist, so its size can't be taken. The save must fail as a whole and
    // leave no drawing under the target name, which the probe below checks.
    EXPECT_EQ(db.saveAs(file("y.dxf").c_str()), Ostd::eFilerError);
    OrvelPortfolio::setPortfolioHandler(nullptr);
    std::ifstream probe(file("y.dxf"));
    EXPECT_FALSE(probe.good());
}

TEST_F(PortfolioTest, FindOrAddUnderTheKey)
{
    KtDbDatabase db;
    EXPECT_EQ(OrvelPortfolio::openOrvelPortfolio(KtDb::kForRead, &db, false), nullptr);
    EXPECT_TRUE(OrvelPortfolio::portfolio(&db).isNull());
    // Without a database the answer is null even when adding is asked for.
    EXPECT_EQ(OrvelPortfolio::openOrvelPortfolio(KtDb::kForRead, nullptr, true), nullptr);
    OrvelPortfolio* p = OrvelPortfolio::openOrvelPortfolio(KtDb::kForWrite, &db, true);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isWriteEnabled());
    EXPECT_EQ(p->versionNumber(), 1u);
    KtDbObjectId id = p->objectId();
    p->close();
    EXPECT_EQ(OrvelPortfolio::portfolio(&db), id);
    // Asking to add when the key is already filed returns the existing object, as the equal ids
    // show, and makes no second one.
    OrvelPortfolio* again = OrvelPortfolio::openOrvelPortfolio(KtDb::kForRead, &db, true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->objectId(), id);
    again->close();
}

TEST_F(PortfolioTest, ModuleRefusesAnotherClassUnderItsName)
{
    // SetUp has already registered the class, so it is taken out first to free the name for the
    // stranger.
    ASSERT_EQ(ktrxEntryPoint(2, nullptr), 0);
    EXPECT_FALSE(ktrxServiceIsRegistered("OrvelPortfolio"));
    KtRxClass* other = newKtRxClass("OrvelPortfolio", "KtDbObject", 1, 0, 0,
                                    []() -> KtRxObject* { return nullptr; }, "OTHERPORTFOLIO", "");
    // With the name held by another class the module reports failure through a nonzero result;
    // once that class is deleted the same call succeeds.
    EXPECT_NE(ktrxEntryPoint(1, nullptr), 0);
    deleteKtRxClass(other);
    EXPECT_EQ(ktrxEntryPoint(1, nullptr), 0);
    EXPECT_TRUE(ktrxServiceIsRegistered("OrvelPortfolio"));
}

TEST_F(PortfolioTest, EzdxfFindsThePortfolioAndItsResaveStillOpens)
{
    if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-ezdxf is missing";
    const auto bytes = pattern(300);
    KtDbDatabase db;
    OrvelPortfolio* p = OrvelPortfolio::openOrvelPortfolio(KtDb::kForWrite, &db, true);
    ASSERT_NE(p, nullptr);
    p->setPortfolioData(bytes.data(), 300);
    p->close();
    ASSERT_EQ(db.saveAs(file("e.dxf").c_str(), KtDb::kDHL_1021), Ostd::eOk);
    // The script checks the layout from outside: one subclass marker, three numbers of code 90,
    // then nothing but 310 groups. It then saves the drawing anew, so the import below reads a
    // file written by ezdxf.
    std::string script =
        "import sys, ezdxf\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "assert not doc.audit().has_errors\n"
        "p = doc.rootdict[\"ORVEL_ILLUSTRATION_PORTFOLIO\"]\n"
        "assert p.dxftype() == \"ORVELPORTFOLIO\", p.dxftype()\n"
        "codes = [t.code for t in p.xtags.get_subclass(\"OrvelPortfolio\")]\n"
        "assert codes[:4] == [100, 90, 90, 90] and set(codes[4:]) == {310}, codes\n"
        "doc.saveas(sys.argv[2])\n";
    // Passed through the environment because the script holds quotes and newlines: the shell
    // doesn't parse an expanded variable again, so they need no escaping.
    setenv("KR_SCRIPT", script.c_str(), 1);
    std::string cmd = "/usr/bin/python3 -c \"$KR_SCRIPT\" '" + file("e.dxf") + "' '" + file("r.dxf") + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    epDWG::DWGImporter importer;
    ASSERT_TRUE(importer.import(wide(file("r.dxf")), nullptr));
    std::vector<uint8_t> back(300);
    ASSERT_TRUE(importer.getPortfolioData(back.data(), 300));
    EXPECT_EQ(back, bytes);
}

TEST_F(PortfolioTest, ImportNeedsTheRuntimeAndAReadableFile)
{
    epDWG::DWGImporter importer;
    EXPECT_FALSE(importer.import(krString::IString(), nullptr));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(importer.import(wide(file("none.dxf")), nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "dwg file open failed result: 76 \n");
    // From here the file is good and only the host services are gone. Saving still works without
    // them, but import refuses, and the importer then has no data size to give.
    ktdbSetHostApplicationServices(nullptr);
    KtDbDatabase db;
    ASSERT_EQ(db.saveAs(file("ok.dxf").c_str()), Ostd::eOk);
    EXPECT_FALSE(importer.import(wide(file("ok.dxf")), nullptr));
    uint32_t size = 0;
    EXPECT_FALSE(importer.getPortfolioDataSize(size));
}

}  // namespace
