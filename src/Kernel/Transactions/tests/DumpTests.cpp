// Transaction dumps: file headers and roots, indentation, raw bytes, the
// manager's element and the switchable trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Kernel/Transactions/TxnDump.h"
#include "Kernel/Transactions/tests/TxnTestUtil.h"

using namespace epKernel;

namespace {

// A fresh file name in the temporary folder, removed afterwards.
struct DumpPath {
    std::string path;
    DumpPath()
    {
        // mkstemp replaces the X characters in place, so this must be a writable array. It also
        // creates the file, and the descriptor is closed because DumpFile opens the file by name.
        char name[] = "/tmp/txndumpXXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        path = name;
    }
    ~DumpPath() { std::remove(path.c_str()); }
    krString::IString name() const { return krString::IString(path.c_str(), krString::UTF8Encoding); }
    // Call this after the DumpFile has gone out of scope, or buffered text and the closing tag may
    // be absent.
    std::string read() const
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

}  // namespace

TEST(TxnDump, BytesInHexadecimalAndNothingAsNull)
{
    DumpPath p;
    {
        DumpFile f(p.name(), DumpFile::eXML, true, "");
        // 0xF3 is negative where char is signed, so this byte shows that the dump prints two
        // digits and no sign extension.
        const char bytes[] = {0x0A, static_cast<char>(0xF3)};
        EXPECT_TRUE(dumpStream(f, bytes, 2));
        f.printf("/");
        // A null pointer with length 0 prints the word null and still counts as success.
        EXPECT_TRUE(dumpStream(f, nullptr, 0));
        f.printf("\n");
    }
    const std::string text = p.read();
    EXPECT_NE(text.find("|0A|F3/null\n"), std::string::npos) << text;
}

TEST(TxnDump, XmlDumpOfAManagerHasItsRootAndLists)
{
    txntest::View v;
    kr::Reference<txntest::ValueEntity> e(new txntest::ValueEntity(0));
    v.commitValue(*e, 1, "one");
    DumpPath p;
    {
        DumpFile f(p.name(), DumpFile::eXML, true, nullptr);
        ASSERT_TRUE(f.ok());
        EXPECT_TRUE(v.manager->dump(f, 0, nullptr, TransactionManager::eCommittedTxns));
        // Written after the manager's element, to check the indentation of XML output: level 3 is
        // expected as six spaces, two for each level.
        f.printf(3, "x\n");
    }
    const std::string text = p.read();
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DumpContent>\n", 0), 0u) << text;
    EXPECT_NE(text.find("    <TransactionManager>\n"), std::string::npos) << text;
    // One commit leaves the ring's current index on slot 0.
    EXPECT_NE(text.find("m_status=\"Committed\" m_curActionIndex=\"0\""), std::string::npos) << text;
    EXPECT_NE(text.find("<CommittedTxns size=\"1\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<Transaction  classname = \""), std::string::npos) << text;
    EXPECT_NE(text.find("\n      x\n"), std::string::npos) << text;
    // The closing tag and its newline are 15 characters. The tag appears only because the DumpFile
    // was destroyed before the read.
    EXPECT_EQ(text.substr(text.size() - 15), "</DumpContent>\n");
}

TEST(TxnDump, TextDumpStartsWithItsDateAndIndentsWithBars)
{
    DumpPath p;
    {
        DumpFile f(p.name(), DumpFile::eText, true, "ignored");
        f.printf(3, "x\n");
    }
    const std::string text = p.read();
    EXPECT_EQ(text.rfind("00000: Dump file at: ", 0), 0u) << text;
    // Text output draws level 3 as two bars before the content, after the line's number prefix.
    EXPECT_NE(text.find("00000: |   | x\n"), std::string::npos) << text;

    // With an empty name open() fails, and printing and closing must then be harmless.
    DumpFile unopened(krString::IString(), DumpFile::eText, false, "");
    EXPECT_FALSE(unopened.open());
    unopened.printf(0, "nowhere\n");
    unopened.close();
}

TEST(TxnDump, TraceFollowsTheEnvironmentAtItsFirstUse)
{
    // Whatever the first use saw, setting the variable later changes nothing.
    const bool wasSet = std::getenv("ID_TRANSACTION_DEBUG") != nullptr;
    // The first call comes before setenv, so the trace has already made its choice when the
    // variable changes. Either both lines appear or neither does.
    testing::internal::CaptureStdout();
    TxnPrintf("first %d\n", 1);
    setenv("ID_TRANSACTION_DEBUG", "1", 1);
    TxnPrintf("second %d\n", 2);
    // Restores the environment for tests that run later in the same process.
    if (!wasSet)
        unsetenv("ID_TRANSACTION_DEBUG");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, wasSet ? "first 1\nsecond 2\n" : "");
}

TEST(TxnDump, WideVectorsAndStrings)
{
    kr::vector<krwchar> units;
    units.push_back(u'a');
    // The zero unit is dropped but does not end the text: three units become a string of length 2,
    // and the b after the zero survives the way back.
    units.push_back(0);
    units.push_back(u'b');
    krString::IString s;
    copyWCharVecToIString(units, s);
    EXPECT_EQ(s.length(), 2u);
    kr::vector<krwchar> back;
    copyIStringToWCharVec(s, back);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[1], u'b');
}

TEST(TxnInteraction, StopWithoutAStartTellsOnce)
{
    txntest::View v;
    // Outside an interaction, a start that asks for one yields no transaction.
    EXPECT_EQ(startTransaction(v.root.get(), txntest::txnName("gesture"), true), nullptr);
    startInteraction();
    EXPECT_TRUE(needStartTransaction());
    EXPECT_FALSE(TxnHelper::instance().canUndoRedo());
    // No transaction was started in this interaction, yet stopping must clear the pending need and
    // allow undo and redo again.
    stopInteraction();
    EXPECT_FALSE(needStartTransaction());
    EXPECT_TRUE(TxnHelper::instance().canUndoRedo());

    // A started interaction transaction is ended by stopInteraction.
    kr::Reference<txntest::ValueEntity> e(new txntest::ValueEntity(0));
    startInteraction();
    Transaction* t = startTransaction(v.root.get(), txntest::txnName("gesture"), true);
    ASSERT_NE(t, nullptr);
    e->setValue(3);
    stopInteraction();
    EXPECT_EQ(v.manager->getNumActiveTxn(), 0);
    // Exactly one commit also shows that the first interaction, which had no transaction, left
    // nothing in the history.
    EXPECT_EQ(v.manager->getNumCommittedTxn(), 1);
}
