#include <fcntl.h>
#include <unistd.h>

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

// The folder of the file a failed call was about goes with the reason: a
// full disk says which disk it is, a refused access which folder.
TEST(WriteProblem, NamesTheFolderOfTheFileThatFailed)
{
    struct Case {
        int error;
        std::string file;
        std::string words;
    };
    const Case cases[] = {
        {ENOSPC, "/data/docs/a.ils", "The disk is full (the disk that holds /data/docs)."},
        {EDQUOT, "/data/docs/a.ils", "The disk quota is used up (the disk that holds /data/docs)."},
        {EROFS, "/a.ils", "The disk is read-only (the disk that holds /)."},
        {EACCES, "docs/a.ils", "The folder or the file may not be written (docs)."},
        {ENOSPC, "a.ils", "The disk is full (the disk that holds .)."},
        // A reason of the file itself names no folder.
        {EFBIG, "/data/docs/a.ils", "The file would be larger than the system allows."},
        {ENOSPC, "", "The disk is full."},
    };
    for (const Case& c : cases) {
        krOS::clearWriteError();
        krOS::noteWriteError(c.error, c.file);
        EXPECT_EQ(std::string(krOS::withWriteReason(krString::IString()).asUTF8()), c.words) << c.file;
    }
    // The first error's folder stays with it; a clear takes both.
    krOS::clearWriteError();
    krOS::noteWriteError(ENOSPC, "/one/a");
    krOS::noteWriteError(EIO, "/two/b");
    EXPECT_EQ(krOS::writeErrorFolder(), "/one");
    krOS::clearWriteError();
    EXPECT_EQ(krOS::writeErrorFolder(), "");
    krOS::noteWriteError(ENOSPC);
    EXPECT_EQ(krOS::writeErrorFolder(), "");

    // An open file is named through the system.
    char folder[] = "/tmp/writeproblemXXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/f";
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    krOS::clearWriteError();
    krOS::noteWriteErrorOnFile(ENOSPC, fd);
    EXPECT_EQ(krOS::writeErrorFolder(), folder);
    ::close(fd);
    ::unlink(file.c_str());
    ::rmdir(folder);
    krOS::clearWriteError();
    krOS::noteWriteErrorOnFile(ENOSPC, -1);
    EXPECT_EQ(krOS::lastWriteError(), ENOSPC);
    EXPECT_EQ(krOS::writeErrorFolder(), "");
    krOS::clearWriteError();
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

// Copies of bytes already counted (parts put together into the file) keep
// the reporter hearing that the save goes on without counting them again;
// the count grows again once the copying ends, nested or not.
TEST(WriteProgress, CopiesOfCountedBytesAreHeardButNotCounted)
{
    std::vector<uint64_t> heard;
    krOS::WriteProgress listening([&](uint64_t bytes) { heard.push_back(bytes); }, std::chrono::milliseconds(0));
    krOS::noteBytesWritten(100);
    {
        krOS::WriteProgress::Copying copying;
        krOS::noteBytesWritten(60);
        {
            krOS::WriteProgress::Copying again;
            krOS::noteBytesWritten(40);
        }
        krOS::noteBytesWritten(1);
    }
    krOS::noteBytesWritten(7);
    EXPECT_EQ(listening.bytesWritten(), 107u);
    EXPECT_EQ(heard, (std::vector<uint64_t>{100, 100, 100, 100, 107}));
}

// A save whose bytes the threads that write for it put in files (as a save
// hands its pages to compressing threads and waits for them) shows them
// all, growing, on the saving thread, as it waits as it writes; a helper
// ends with its thread's progress as it was.
TEST(WriteProgress, ThreadsThatWriteForASaveAddTheirBytesToItsReports)
{
    std::vector<uint64_t> heard;
    std::vector<std::thread::id> heardOn;
    krOS::WriteProgress saving(
        [&](uint64_t bytes) {
            heard.push_back(bytes);
            heardOn.push_back(std::this_thread::get_id());
        },
        std::chrono::milliseconds(0));
    krOS::WriteProgress* const forTheSave = krOS::WriteProgress::current();
    ASSERT_EQ(forTheSave, &saving);
    constexpr int kThreads = 3, kWrites = 200;
    for (int round = 0; round < 2; ++round) {
        std::vector<std::thread> helpers;
        for (int t = 0; t < kThreads; ++t)
            helpers.emplace_back([forTheSave] {
                std::vector<uint64_t> own;
                krOS::WriteProgress outer([&](uint64_t bytes) { own.push_back(bytes); }, std::chrono::milliseconds(0));
                {
                    krOS::WriteProgress::Helper helping(forTheSave);
                    for (int i = 0; i < kWrites; ++i)
                        krOS::noteBytesWritten(1000);
                }
                // The thread's own progress again, which heard nothing of them.
                krOS::noteBytesWritten(1);
                EXPECT_EQ(own, (std::vector<uint64_t>{1}));
            });
        for (std::thread& t : helpers)
            t.join();
        krOS::noteWriteWaiting();
    }
    // A helper for no save counts nowhere.
    std::thread([] {
        krOS::WriteProgress::Helper helping(nullptr);
        krOS::noteBytesWritten(5);
        EXPECT_EQ(krOS::WriteProgress::current(), nullptr);
    }).join();
    const uint64_t round = uint64_t(kThreads) * kWrites * 1000;
    EXPECT_EQ(heard, (std::vector<uint64_t>{round, 2 * round}));
    EXPECT_EQ(heardOn, (std::vector<std::thread::id>(2, std::this_thread::get_id())));
    EXPECT_EQ(saving.bytesWritten(), 2 * round);
}

}  // namespace
