#include <cerrno>
#include <cstring>
#include <string>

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
