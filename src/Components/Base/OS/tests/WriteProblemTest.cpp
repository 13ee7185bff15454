#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Base/OS/WriteProblem.h"

namespace {

TEST(WriteProblem, SaysEachReasonOfTheSystemInWords)
{
    struct Case {
        int error;
        std::string words;
    };
    const Case cases[] = {
        {0, ""},
        {ENOSPC, "The disk is full."},
        {EDQUOT, "The disk quota is used up."},
        {EFBIG, "The file would be larger than the system allows."},
        {EACCES, "The folder or the file may not be written."},
        {EPERM, "The folder or the file may not be written."},
        {EROFS, "The disk is read-only."},
        {EIO, "The disk could not be written."},
        // Any other in the system's own words.
        {ENAMETOOLONG, std::string(std::strerror(ENAMETOOLONG)) + "."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(krOS::writeErrorWords(c.error), c.words) << c.error;
}

// The first failure is the cause; what fails after it follows from it.
TEST(WriteProblem, KeepsTheFirstReasonUntilCleared)
{
    krOS::clearWriteError();
    EXPECT_EQ(krOS::lastWriteError(), 0);
    EXPECT_STREQ(krOS::withWriteReason(krString::IString(u"Not saved.")).asUTF8(), "Not saved.");
    krOS::noteWriteError(0);
    EXPECT_EQ(krOS::lastWriteError(), 0);
    krOS::noteWriteError(ENOSPC);
    krOS::noteWriteError(EIO);
    EXPECT_EQ(krOS::lastWriteError(), ENOSPC);
    EXPECT_STREQ(krOS::withWriteReason(krString::IString(u"Not saved.")).asUTF8(), "Not saved. The disk is full.");
    krOS::clearWriteError();
    EXPECT_EQ(krOS::lastWriteError(), 0);
}

}  // namespace

namespace {

// The reporter hears of the bytes its own thread writes, no more often than
// its interval, and the one installed before it takes over again.
TEST(WriteProgress, TheReporterHearsItsThreadsBytesAtItsInterval)
{
    krOS::noteBytesWritten(10);  // nobody listens: nothing happens
    std::vector<uint64_t> outer, inner;
    {
        krOS::WriteProgress listening([&](uint64_t bytes) { outer.push_back(bytes); }, std::chrono::milliseconds(0));
        krOS::noteBytesWritten(5);
        {
            krOS::WriteProgress nested([&](uint64_t bytes) { inner.push_back(bytes); },
                                       std::chrono::milliseconds(0));
            krOS::noteBytesWritten(7);
            krOS::noteWriteWaiting();
            // Another thread's writes are not this save's.
            std::thread([] { krOS::noteBytesWritten(1000); }).join();
        }
        krOS::noteBytesWritten(3);
        EXPECT_EQ(listening.bytesWritten(), 8u);
    }
    EXPECT_EQ(outer, (std::vector<uint64_t>{5, 8}));
    EXPECT_EQ(inner, (std::vector<uint64_t>{7, 7}));

    // A long interval keeps the reporter quiet until it has passed.
    std::vector<uint64_t> seldom;
    krOS::WriteProgress slow([&](uint64_t bytes) { seldom.push_back(bytes); }, std::chrono::hours(1));
    for (int i = 0; i < 100; ++i)
        krOS::noteBytesWritten(1);
    EXPECT_TRUE(seldom.empty());
    EXPECT_EQ(slow.bytesWritten(), 100u);
}

}  // namespace
