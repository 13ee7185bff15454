#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Base/OS/ProtectedWrite.h"
#include "Base/OS/WriteProblem.h"
#include "OSTestUtil.h"

using krOS::Filename;
using krOS::ProtectedWrite;
using ostest::readFile;
using ostest::utf8;
using ostest::wide;
using ostest::writeFile;

namespace {

class ProtectedWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(tmp.ok());
        const char* old = std::getenv("TMPDIR");
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
        target = dir / "doc.ils";
    }
    void TearDown() override
    {
        ProtectedWrite::setRenameFunctionForTesting(nullptr);
        if (m_hadOld)
            ::setenv("TMPDIR", m_old.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    // Files left in the folders besides the target itself.
    int leftovers(const ostest::TempDir& d, const std::string& except = "")
    {
        int n = 0;
        if (DIR* h = ::opendir(d.path().c_str())) {
            while (dirent* e = ::readdir(h)) {
                const std::string name = e->d_name;
                if (name != "." && name != ".." && d / name != except)
                    ++n;
            }
            ::closedir(h);
        }
        return n;
    }

    ostest::TempDir dir;
    ostest::TempDir tmp;
    std::string target;

private:
    bool m_hadOld = false;
    std::string m_old;
};

TEST_F(ProtectedWrites, ReplacesTheTargetAndCleansUp)
{
    ASSERT_TRUE(writeFile(target, "old contents"));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ProtectedWrite pw(Filename(wide(target)));
    ASSERT_TRUE(pw.init());
    const std::string temp = utf8(pw.getTempFilename().name());
    const std::string backup = utf8(pw.getBackupFilename().name());
    // Beside the target, ending in ".0.tmp" and ".1.tmp".
    EXPECT_EQ(utf8(pw.getTempFilename().dirname()), dir.path());
    EXPECT_EQ(temp.substr(temp.size() - 6), ".0.tmp");
    EXPECT_EQ(backup.substr(backup.size() - 6), ".1.tmp");
    // Hidden, and named after the target and the process writing it.
    const std::string stem = "." + utf8(Filename(wide(target)).basename()) + "." + std::to_string(::getpid()) + "-";
    EXPECT_EQ(utf8(pw.getTempFilename().basename()).rfind(stem, 0), 0u);
    EXPECT_EQ(utf8(pw.getBackupFilename().basename()).rfind(stem, 0), 0u);
    EXPECT_FALSE(ostest::exists(temp));  // the caller makes it
    EXPECT_EQ(utf8(pw.getMainFilename().name()), target);

    ASSERT_TRUE(writeFile(temp, "new contents"));
    EXPECT_TRUE(pw.finalize());
    EXPECT_EQ(pw.getStatus(), ProtectedWrite::OK);
    EXPECT_EQ(readFile(target), "new contents");
    EXPECT_EQ(leftovers(dir, target), 0);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the old file's permissions stay

    // A second finalize finds no temporary file.
    EXPECT_FALSE(pw.finalize());
    EXPECT_EQ(pw.getStatus(), ProtectedWrite::NoTempFile);
    EXPECT_EQ(readFile(target), "new contents");
}

TEST_F(ProtectedWrites, CreatesAMissingTarget)
{
    ProtectedWrite pw(Filename(wide(target)));
    ASSERT_TRUE(pw.init());
    ASSERT_TRUE(writeFile(utf8(pw.getTempFilename().name()), "first"));
    EXPECT_TRUE(pw.finalize());
    EXPECT_EQ(readFile(target), "first");
    EXPECT_EQ(leftovers(dir, target), 0);
}

TEST_F(ProtectedWrites, FailuresBeforeTheSwapKeepTheOldFile)
{
    ASSERT_TRUE(writeFile(target, "old"));
    {
        ProtectedWrite pw(Filename(wide(target)));
        ASSERT_TRUE(pw.init());
        ASSERT_TRUE(writeFile(utf8(pw.getTempFilename().name()), "unusable"));
        pw.invalidate();
        EXPECT_FALSE(pw.finalize());
        EXPECT_EQ(pw.getStatus(), ProtectedWrite::Invalidated);
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(leftovers(dir, target), 0);
    {
        ProtectedWrite pw(Filename(wide(target)));
        ASSERT_TRUE(pw.init());
        EXPECT_FALSE(pw.finalize());
        EXPECT_EQ(pw.getStatus(), ProtectedWrite::NoTempFile);
    }
    {
        // Abandoned without finalize: the temporary file goes.
        ProtectedWrite pw(Filename(wide(target)));
        ASSERT_TRUE(pw.init());
        ASSERT_TRUE(writeFile(utf8(pw.getTempFilename().name()), "abandoned"));
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(leftovers(dir, target), 0);
}

TEST_F(ProtectedWrites, FinalizeWithoutInitIsNoSuccess)
{
    ASSERT_TRUE(writeFile(target, "old"));
    ProtectedWrite pw(Filename(wide(target)));
    EXPECT_FALSE(pw.finalize());
    EXPECT_EQ(pw.getStatus(), ProtectedWrite::NotInitialized);
    EXPECT_EQ(readFile(target), "old");
}

int g_renames = 0;
int g_failFrom = 0;  // renames from this one on fail
std::string g_target;

int failingRename(const char* from, const char* to)
{
    ++g_renames;
    if (g_renames >= g_failFrom) {
        // As if the target had been taken away before the failure.
        if (g_target == to)
            ::unlink(to);
        errno = EIO;
        return -1;
    }
    return std::rename(from, to);
}

TEST_F(ProtectedWrites, AFailedSwapLeavesTheOldContents)
{
    ASSERT_TRUE(writeFile(target, "old"));
    ProtectedWrite pw(Filename(wide(target)));
    ASSERT_TRUE(pw.init());
    ASSERT_TRUE(writeFile(utf8(pw.getTempFilename().name()), "new"));
    ProtectedWrite::setRenameFunctionForTesting(
        [](const char*, const char*) -> int { return errno = EIO, -1; });
    EXPECT_FALSE(pw.finalize());
    EXPECT_EQ(pw.getStatus(), ProtectedWrite::TargetNotWritable);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(leftovers(dir, target), 0);
}

// The user learns why the new file could not take the old one's place.
TEST_F(ProtectedWrites, AFailedSwapNotesTheSystemsReason)
{
    ASSERT_TRUE(writeFile(target, "old"));
    ProtectedWrite pw(Filename(wide(target)));
    ASSERT_TRUE(pw.init());
    ASSERT_TRUE(writeFile(utf8(pw.getTempFilename().name()), "new"));
    ProtectedWrite::setRenameFunctionForTesting([](const char*, const char*) -> int { return errno = EROFS, -1; });
    krOS::clearWriteError();
    EXPECT_FALSE(pw.finalize());
    EXPECT_EQ(krOS::lastWriteError(), EROFS);
    EXPECT_EQ(readFile(target), "old");
    // A write its caller called off has no reason of the system's.
    ProtectedWrite::setRenameFunctionForTesting(nullptr);
    krOS::clearWriteError();
    ProtectedWrite dropped(Filename(wide(target)));
    ASSERT_TRUE(dropped.init());
    dropped.invalidate();
    EXPECT_FALSE(dropped.finalize());
    EXPECT_EQ(krOS::lastWriteError(), 0);
}

TEST_F(ProtectedWrites, WhenNothingCanBeRestoredBothCopiesAreKept)
{
    ASSERT_TRUE(writeFile(target, "old"));
    std::string temp, backup;
    {
        ProtectedWrite pw(Filename(wide(target)));
        ASSERT_TRUE(pw.init());
        temp = utf8(pw.getTempFilename().name());
        backup = utf8(pw.getBackupFilename().name());
        ASSERT_TRUE(writeFile(temp, "new"));
        g_renames = 0;
        g_failFrom = 1;
        g_target = target;
        ProtectedWrite::setRenameFunctionForTesting(&failingRename);
        EXPECT_FALSE(pw.finalize());
        EXPECT_EQ(pw.getStatus(), ProtectedWrite::BothKept);
        EXPECT_EQ(g_renames, 2);  // the swap and the restore
    }
    // The only copies of the old and the new contents survive, also the
    // destruction of the object.
    EXPECT_FALSE(ostest::exists(target));
    EXPECT_EQ(readFile(temp), "new");
    EXPECT_EQ(readFile(backup), "old");
}

TEST_F(ProtectedWrites, RestoresTheOldContentsWhenTheTargetWentMissing)
{
    ASSERT_TRUE(writeFile(target, "old"));
    ProtectedWrite pw(Filename(wide(target)));
    ASSERT_TRUE(pw.init());
    ASSERT_TRUE(writeFile(utf8(pw.getTempFilename().name()), "new"));
    g_renames = 0;
    g_failFrom = 1;
    g_target = target;
    // Only the swap fails; the restoring rename is the system's.
    ProtectedWrite::setRenameFunctionForTesting([](const char* from, const char* to) -> int {
        if (++g_renames == 1) {
            ::unlink(to);
            errno = EIO;
            return -1;
        }
        return std::rename(from, to);
    });
    EXPECT_FALSE(pw.finalize());
    EXPECT_EQ(pw.getStatus(), ProtectedWrite::TargetNotWritable);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(leftovers(dir, target), 0);
}

// What a write of the target stopped midway left beside it goes with the
// next write of that target: only files named as reserved for it by a
// process that no longer runs; never another file, nor one of a process
// still running, nor anything while the target is missing.
TEST_F(ProtectedWrites, TheNextWriteRemovesWhatStoppedWritesLeft)
{
    // A process that ran and is gone.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string gone = std::to_string(child), running = std::to_string(::getppid()),
                      own = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool removed;
    };
    const std::vector<Case> cases = {
        {".doc.ils." + gone + "-aB3dE9.0.tmp", true},
        {".doc.ils." + gone + "-aB3dE9.1.tmp", true},
        // Named as earlier builds named them, but a user's file may be too.
        {"docaB3dE9" + gone + ".0.tmp", false},
        {".doc.ils." + running + "-aB3dE9.0.tmp", false},
        {".doc.ils." + own + "-aB3dE9.0.tmp", false},
        {"docaB3dE9" + running + ".0.tmp", false},
        {".doc.ils." + gone + "-aB3d.0.tmp", false},
        {".doc.ils." + gone + "-aB3dE9.2.tmp", false},
        {".doc.ils." + gone + "-aB3_E9.0.tmp", false},
        {".doc.ils.-aB3dE9.0.tmp", false},
        {"doc.ils." + gone + "-aB3dE9.0.tmp", false},
        {".other.ils." + gone + "-aB3dE9.0.tmp", false},
        {"othaB3dE9" + gone + ".0.tmp", false},
        {"docaB3dE9" + gone + ".tmp", false},
        {"doc.ils.tmp", false},
    };
    auto place = [&] {
        for (const Case& c : cases)
            ASSERT_TRUE(writeFile(dir / c.name, "left"));
    };
    // The target missing: they may be the only copies.
    place();
    EXPECT_EQ(ProtectedWrite::removeLeftovers(Filename(wide(target))), 0);
    for (const Case& c : cases)
        EXPECT_TRUE(ostest::exists(dir / c.name)) << c.name;

    ASSERT_TRUE(writeFile(target, "old"));
    // Not a plain file: a folder and a link of the names go nowhere.
    const std::string folder = dir / (".doc.ils." + gone + "-fOlDeR.0.tmp");
    const std::string link = dir / (".doc.ils." + gone + "-lInKeD.0.tmp");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ProtectedWrite pw(Filename(wide(target)));
    ASSERT_TRUE(pw.init());
    for (const Case& c : cases)
        EXPECT_EQ(ostest::exists(dir / c.name), !c.removed) << c.name;
    EXPECT_TRUE(ostest::exists(folder));
    EXPECT_TRUE(ostest::exists(link));
    ASSERT_TRUE(writeFile(utf8(pw.getTempFilename().name()), "new"));
    EXPECT_TRUE(pw.finalize());
    EXPECT_EQ(readFile(target), "new");
    ::rmdir(folder.c_str());
}

// A target reached through symbolic links: the file they lead to takes
// the new contents (made when nothing is there yet) and every link stays
// a link; what cannot be reached, or would lose its other hard links, is
// refused with the reason and nothing changes.
TEST_F(ProtectedWrites, ThroughSymbolicLinksTheFileTheyLeadToIsReplacedAndTheLinksStay)
{
    struct Case {
        const char* name;
        // (name, points to) made in order in the folder; "=" makes a hard link.
        std::vector<std::pair<std::string, std::string>> links;
        std::string written;  // the name written through
        std::string lands;    // the file that takes the new contents; empty: refused
        const char* refusal;  // words the refusal holds
    };
    const std::string real = dir / "real";
    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
    const std::vector<Case> cases = {
        {"absolute", {{"link.ils", real + "/doc.ils"}}, "link.ils", "real/doc.ils", ""},
        {"relative", {{"link.ils", "real/doc.ils"}}, "link.ils", "real/doc.ils", ""},
        {"relative from inside its folder", {{"real/up.ils", "../real/./doc.ils"}}, "real/up.ils", "real/doc.ils", ""},
        {"chain", {{"real/mid.ils", "doc.ils"}, {"link.ils", "real/mid.ils"}}, "link.ils", "real/doc.ils", ""},
        {"to nothing yet", {{"link.ils", "real/new.ils"}}, "link.ils", "real/new.ils", ""},
        {"to a missing folder", {{"link.ils", "gone/new.ils"}}, "link.ils", "", "whose folder does not exist"},
        {"loop", {{"a.ils", "b.ils"}, {"b.ils", "a.ils"}}, "a.ils", "", "in a loop"},
        {"hard link", {{"other.ils", "=real/doc.ils"}}, "real/doc.ils", "", "1 other name (a hard link)"},
        {"link to a hard-linked file", {{"other.ils", "=real/doc.ils"}, {"link.ils", "real/doc.ils"}}, "link.ils", "",
         "1 other name (a hard link)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostest::removeTree(real);
        ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
        ASSERT_TRUE(writeFile(real + "/doc.ils", "old"));
        for (const auto& [name, to] : c.links) {
            const std::string at = dir / name;
            ::unlink(at.c_str());
            if (to[0] == '=')
                ASSERT_EQ(::link((dir / to.substr(1)).c_str(), at.c_str()), 0);
            else
                ASSERT_EQ(::symlink(to.c_str(), at.c_str()), 0);
        }
        auto linksAsMade = [&] {
            for (const auto& [name, to] : c.links) {
                struct stat st;
                ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0) << name;
                if (to[0] == '=')
                    continue;
                EXPECT_TRUE(S_ISLNK(st.st_mode)) << name << " is no link any more";
                char back[4096];
                const ssize_t n = ::readlink((dir / name).c_str(), back, sizeof back);
                EXPECT_EQ(std::string(back, n > 0 ? static_cast<size_t>(n) : 0), to) << name;
            }
        };
        krOS::clearWriteError();
        {
            ProtectedWrite pw(Filename(wide(dir / c.written)));
            const bool ready = pw.init();
            EXPECT_EQ(ready, !c.lands.empty());
            if (ready) {
                // Reserved beside the file the links lead to.
                struct stat beside, at;
                ASSERT_EQ(::stat(utf8(pw.getTempFilename().dirname()).c_str(), &beside), 0);
                ASSERT_EQ(::stat(real.c_str(), &at), 0);
                EXPECT_EQ(beside.st_ino, at.st_ino);
                ASSERT_TRUE(writeFile(utf8(pw.getTempFilename().name()), "new"));
                EXPECT_TRUE(pw.finalize());
                EXPECT_EQ(readFile(dir / c.lands), "new");
                EXPECT_EQ(readFile(dir / c.written), "new");
            } else {
                EXPECT_EQ(pw.getStatus(), ProtectedWrite::TargetNotReached);
                EXPECT_NE(krOS::writeRefusal().find(c.refusal), std::string::npos) << krOS::writeRefusal();
                EXPECT_FALSE(pw.finalize());
                EXPECT_EQ(readFile(real + "/doc.ils"), "old");
            }
        }
        linksAsMade();
        if (c.lands != "real/doc.ils") {
            EXPECT_EQ(readFile(real + "/doc.ils"), "old");
        }
        // Nothing left beside either end.
        for (const std::string& folder : {dir.path(), real}) {
            DIR* h = ::opendir(folder.c_str());
            ASSERT_NE(h, nullptr);
            while (dirent* e = ::readdir(h))
                EXPECT_EQ(std::string(e->d_name).find(".tmp"), std::string::npos) << folder << "/" << e->d_name;
            ::closedir(h);
        }
        krOS::clearWriteError();
        for (const auto& link : c.links)
            ::unlink((dir / link.first).c_str());
    }
}

TEST_F(ProtectedWrites, ReadOnlyTargetFailsInitWithoutFiles)
{
    // In a folder the unprivileged user can reach and write.
    ostest::TempDir shared(P_tmpdir);
    ASSERT_TRUE(shared.ok());
    ASSERT_EQ(::chmod(shared.path().c_str(), 0777), 0);
    const std::string path = shared / "doc.ils";
    ASSERT_TRUE(writeFile(path, "old"));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const int status = ostest::runUnprivileged([&] {
        ProtectedWrite pw(Filename(wide(path)));
        return !pw.init() && pw.getStatus() == ProtectedWrite::TargetNotWritable && !pw.finalize();
    });
    if (status == 3)
        GTEST_SKIP() << "cannot switch to an unprivileged user";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(leftovers(shared, path), 0);
    EXPECT_EQ(readFile(path), "old");
}

TEST_F(ProtectedWrites, CopyStrategyKeepsItsFilesInAPrivateTemporaryFolder)
{
    ASSERT_TRUE(writeFile(target, "old"));
    ProtectedWrite pw(Filename(wide(target)));
    pw.useCopyStrategy();
    ASSERT_TRUE(pw.init());
    const Filename temp = pw.getTempFilename();
    const std::string folder = utf8(temp.dirname());
    EXPECT_EQ(utf8(Filename(wide(folder)).dirname()), tmp.path());
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_EQ(utf8(pw.getBackupFilename().dirname()), folder);

    ASSERT_TRUE(writeFile(utf8(temp.name()), "copied in"));
    EXPECT_TRUE(pw.finalize());
    EXPECT_EQ(readFile(target), "copied in");
    EXPECT_EQ(leftovers(dir, target), 0);
    EXPECT_EQ(leftovers(tmp), 0);
}

TEST_F(ProtectedWrites, CopyStrategyNeedsATemporaryFolder)
{
    ASSERT_TRUE(writeFile(tmp / "file", "x"));
    ::setenv("TMPDIR", (tmp / "file").c_str(), 1);
    ProtectedWrite pw(Filename(wide(target)));
    pw.useCopyStrategy();
    EXPECT_FALSE(pw.init());
    EXPECT_EQ(pw.getStatus(), ProtectedWrite::TempFolderNotFolder);
    EXPECT_FALSE(pw.init());  // repeats its verdict

    ::setenv("TMPDIR", (tmp / "a/b").c_str(), 1);
    ProtectedWrite deep(Filename(wide(target)));
    deep.useCopyStrategy();
    EXPECT_FALSE(deep.init());
    EXPECT_EQ(deep.getStatus(), ProtectedWrite::TempFolderMissing);

    // One missing level is made.
    ::setenv("TMPDIR", (tmp / "made").c_str(), 1);
    ProtectedWrite made(Filename(wide(target)));
    made.useCopyStrategy();
    EXPECT_TRUE(made.init());
    EXPECT_TRUE(ostest::isDir(tmp / "made"));
}


// A document of one user shared with others through its group, saved by a
// member of the group or by its owner, in a folder of that group (and in
// one whose new files take the folder's group): the file keeps its owner,
// group and mode, and nothing is left beside it.
TEST(ProtectedWriteOwners, ASaveKeepsTheFilesOwnerAndGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of other users";
    constexpr uid_t kOwner = 1235, kMember = 1234;
    constexpr gid_t kShared = 1300, kMembersOwn = 1234, kFolderGroup = 1400;
    struct Case {
        const char* name;
        uid_t saver;
        gid_t saverGroup;
        std::vector<gid_t> groups;
        gid_t folderGroup;
        mode_t folderMode;
        bool copyStrategy;
    };
    const std::vector<Case> cases = {
        {"a member, shared folder", kMember, kMembersOwn, {kShared}, kShared, 0775, false},
        {"a member, setgid folder", kMember, kMembersOwn, {kShared}, kShared, 02775, false},
        {"a member, copy strategy", kMember, kMembersOwn, {kShared}, kShared, 0775, true},
        {"the owner, setgid folder of another group", kOwner, kOwner, {kShared, kFolderGroup}, kFolderGroup, 02777,
         false},
        {"the owner, a group not his own", kOwner, kOwner, {}, kFolderGroup, 0777, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostest::TempDir shared(P_tmpdir);
        ASSERT_TRUE(shared.ok());
        ASSERT_EQ(::chown(shared.path().c_str(), 0, c.folderGroup), 0);
        ASSERT_EQ(::chmod(shared.path().c_str(), c.folderMode), 0);
        const std::string path = shared / "doc.ils";
        ASSERT_TRUE(writeFile(path, "old contents"));
        ASSERT_EQ(::chown(path.c_str(), kOwner, kShared), 0);
        // Writable by the group, and by the owner in the last case.
        ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
        const std::string tmpFolder = shared / "tmp";
        ASSERT_EQ(::mkdir(tmpFolder.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(tmpFolder.c_str(), 0777), 0);
        const int status = ostest::runAs(c.saver, c.saverGroup, c.groups, [&] {
            ::setenv("TMPDIR", tmpFolder.c_str(), 1);
            ProtectedWrite pw(Filename(wide(path)));
            if (c.copyStrategy)
                pw.useCopyStrategy();
            return pw.init() && writeFile(utf8(pw.getTempFilename().name()), "new contents, longer than the old") &&
                   pw.finalize();
        });
        ASSERT_NE(status, 3) << "cannot switch users";
        EXPECT_EQ(status, 0);
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOwner);
        EXPECT_EQ(st.st_gid, kShared);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_EQ(readFile(path), "new contents, longer than the old");
        DIR* h = ::opendir(shared.path().c_str());
        ASSERT_NE(h, nullptr);
        while (dirent* e = ::readdir(h)) {
            const std::string name = e->d_name;
            EXPECT_TRUE(name == "." || name == ".." || name == "doc.ils" || name == "tmp") << name << " was left";
        }
        ::closedir(h);
    }
}

// The member's save writes the owner's file in place: a write that fails
// halfway (the file may grow no further) puts the old contents back.
TEST(ProtectedWriteOwners, AnInPlaceWriteThatFailsPutsTheOldContentsBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of other users";
    ostest::TempDir shared(P_tmpdir);
    ASSERT_TRUE(shared.ok());
    ASSERT_EQ(::chown(shared.path().c_str(), 0, 1300), 0);
    ASSERT_EQ(::chmod(shared.path().c_str(), 0775), 0);
    const std::string path = shared / "doc.ils";
    ASSERT_TRUE(writeFile(path, "old contents"));
    ASSERT_EQ(::chown(path.c_str(), 1235, 1300), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    const int status = ostest::runAs(1234, 1234, {1300}, [&] {
        ProtectedWrite pw(Filename(wide(path)));
        if (!pw.init() || !writeFile(utf8(pw.getTempFilename().name()), std::string(5000, 'n')))
            return false;
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit small = {100, 100};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
            return false;
        return !pw.finalize() && pw.getStatus() == ProtectedWrite::TargetNotWritable;
    });
    ASSERT_NE(status, 3) << "cannot switch users";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(path), "old contents");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1235u);
    EXPECT_EQ(st.st_gid, 1300u);
    DIR* h = ::opendir(shared.path().c_str());
    ASSERT_NE(h, nullptr);
    while (dirent* e = ::readdir(h)) {
        const std::string name = e->d_name;
        EXPECT_TRUE(name == "." || name == ".." || name == "doc.ils") << name << " was left";
    }
    ::closedir(h);
}

// An access list as the system keeps it (system.posix_acl_access): the
// owner, each (tag, permissions, id), and the rest in order.
std::string accessList(const std::vector<std::pair<uint16_t, std::pair<uint16_t, uint32_t>>>& entries)
{
    std::string blob;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            blob += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    put(2, 4);  // the version
    for (const auto& e : entries) {
        put(e.first, 2);
        put(e.second.first, 2);
        put(e.second.second, 4);
    }
    return blob;
}

std::string attribute(const std::string& path, const char* name)
{
    char value[1024];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("<none: ") + std::strerror(errno) + ">" : std::string(value, static_cast<std::size_t>(n));
}

// Saves "new contents" over `path` as `uid`:`gid` (the copy strategy's
// folder `tmpFolder`): the child's status, 0 when it saved, 3 when it
// could not take the user.
int saveAsUser(uid_t uid, gid_t gid, const std::string& path, const std::string& tmpFolder, bool copyStrategy)
{
    return ostest::runAs(uid, gid, {}, [&] {
        ::setenv("TMPDIR", tmpFolder.c_str(), 1);
        ProtectedWrite pw(Filename(wide(path)));
        if (copyStrategy)
            pw.useCopyStrategy();
        return pw.init() && writeFile(utf8(pw.getTempFilename().name()), "new contents") && pw.finalize();
    });
}

// The names in `folder`, "." and ".." left out, sorted.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* h = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(h))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        ::closedir(h);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A document of its owner shared with another user by its access list (the
// group may only read), with an attribute of its own: a save by its owner
// or by root, beside it or through the copy strategy, keeps the list, the
// attribute and the mode (the list's mask). One it cannot copy (a
// security attribute only the privileged may set) makes the save write in
// place: the same file, with everything it had.
TEST(ProtectedWriteOwners, ASaveKeepsTheFilesAccessListAndAttributes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of other users";
    constexpr uid_t kOwner = 1234, kShared = 1235;
    // user::rw-, user:1235:rw-, group::r--, mask::rw-, other::---
    const std::string list = accessList({{0x01, {6, 0xffffffffu}},
                                         {0x02, {6, kShared}},
                                         {0x04, {4, 0xffffffffu}},
                                         {0x10, {6, 0xffffffffu}},
                                         {0x20, {0, 0xffffffffu}}});
    struct Case {
        const char* name;
        uid_t saver;
        bool copyStrategy;
        bool privilegedAttribute;
    };
    const Case cases[] = {
        {"the owner", kOwner, false, false},
        {"root", 0, false, false},
        {"the owner, copy strategy", kOwner, true, false},
        {"the owner, an attribute only root may set", kOwner, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostest::TempDir folder(P_tmpdir);
        ASSERT_TRUE(folder.ok());
        ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
        const std::string path = folder / "doc.ils";
        ASSERT_TRUE(writeFile(path, "old contents"));
        ASSERT_EQ(::chown(path.c_str(), kOwner, kOwner), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        if (::setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
            GTEST_SKIP() << "the file system keeps no access lists: " << std::strerror(errno);
        ASSERT_EQ(::setxattr(path.c_str(), "user.origin", "scanner", 7, 0), 0);
        if (c.privilegedAttribute)
            ASSERT_EQ(::setxattr(path.c_str(), "security.quillcraft-test", "kept", 4, 0), 0);
        struct stat before;
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        ASSERT_EQ(before.st_mode & 07777, 0660u) << "the mask shows in the group's bits";
        const std::string listBefore = attribute(path, "system.posix_acl_access");
        const std::string tmpFolder = folder / "tmp";
        ASSERT_EQ(::mkdir(tmpFolder.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(tmpFolder.c_str(), 0777), 0);
        const int status = saveAsUser(c.saver, c.saver == 0 ? 0 : kOwner, path, tmpFolder, c.copyStrategy);
        ASSERT_NE(status, 3) << "cannot switch users";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(readFile(path), "new contents");
        struct stat after;
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, kOwner);
        EXPECT_EQ(after.st_mode & 07777, 0660u);
        EXPECT_EQ(attribute(path, "system.posix_acl_access"), listBefore);
        EXPECT_EQ(attribute(path, "user.origin"), "scanner");
        if (c.privilegedAttribute) {
            EXPECT_EQ(attribute(path, "security.quillcraft-test"), "kept");
            EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
        }
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"doc.ils", "tmp"}));
    }
}

// A new file takes no access list from its folder's default that the old
// one did not have: the old one's attributes are the new one's.
TEST_F(ProtectedWrites, ANewFileHasTheOldOnesAttributesOnly)
{
    // A folder whose default list gives uid 1235 everything.
    const std::string defaults = accessList({{0x01, {7, 0xffffffffu}},
                                             {0x02, {7, 1235}},
                                             {0x04, {5, 0xffffffffu}},
                                             {0x10, {7, 0xffffffffu}},
                                             {0x20, {5, 0xffffffffu}}});
    ASSERT_TRUE(writeFile(target, "old"));
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    if (::setxattr(dir.path().c_str(), "system.posix_acl_default", defaults.data(), defaults.size(), 0) != 0)
        GTEST_SKIP() << "the file system keeps no access lists: " << std::strerror(errno);
    ProtectedWrite pw(Filename(wide(target)));
    ASSERT_TRUE(pw.init());
    ASSERT_TRUE(writeFile(utf8(pw.getTempFilename().name()), "new"));
    ASSERT_TRUE(pw.finalize());
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(::getxattr(target.c_str(), "system.posix_acl_access", nullptr, 0), -1);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// What an in-place write stopped midway left beside its file: the copy of
// the old contents is found, by the file's name or a link to it, once its
// process no longer runs; one of a running process, the new contents'
// file and other names are not.
TEST_F(ProtectedWrites, TheOldContentsAStoppedWriteLeftAreFoundBesideTheFile)
{
    ASSERT_TRUE(writeFile(target, "cut sh"));
    EXPECT_TRUE(ProtectedWrite::oldContentsLeftBeside(Filename(wide(target))).empty());
    std::fflush(nullptr);
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string stem = dir / (".doc.ils." + std::to_string(gone));
    const std::string old = stem + "-a1B2c3.1.tmp";
    ASSERT_TRUE(writeFile(old, "the whole old contents"));
    ASSERT_TRUE(writeFile(stem + "-a1B2c3.0.tmp", "the new contents"));
    ASSERT_TRUE(writeFile(dir / (".doc.ils." + std::to_string(::getpid()) + "-zzzzzz.1.tmp"), "running"));
    ASSERT_TRUE(writeFile(dir / ".doc.ils.x-a1B2c3.1.tmp", "not a pid"));
    ASSERT_TRUE(writeFile(dir / (".other.ils." + std::to_string(gone) + "-a1B2c3.1.tmp"), "another file's"));
    EXPECT_EQ(ProtectedWrite::oldContentsLeftBeside(Filename(wide(target))), std::vector<std::string>{old});
    ASSERT_EQ(::symlink(target.c_str(), (tmp / "link.ils").c_str()), 0);
    EXPECT_EQ(ProtectedWrite::oldContentsLeftBeside(Filename(wide(tmp / "link.ils"))), std::vector<std::string>{old});
}

// A chain of links is followed as far as the system follows it when it
// opens the name: 40 links, and none more; links in the folders count.
TEST_F(ProtectedWrites, AChainOfLinksIsFollowedAsFarAsTheSystemOpensIt)
{
    struct Case {
        int links;
        bool throughFolderLink;
        bool followed;
    };
    const std::vector<Case> cases = {{1, false, true},  {39, false, true}, {40, false, true},
                                     {41, false, false}, {39, true, true},  {40, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.links << " links" << (c.throughFolderLink ? " through a folder link" : ""));
        const std::string real = dir / "real";
        ostest::removeTree(real);
        ::unlink((dir / "via").c_str());
        ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
        ASSERT_TRUE(writeFile(real + "/doc.ils", "old"));
        // link1 -> link2 -> ... -> linkN -> doc.ils
        for (int i = 1; i <= c.links; ++i) {
            const std::string to = i == c.links ? std::string("doc.ils") : "link" + std::to_string(i + 1);
            ASSERT_EQ(::symlink(to.c_str(), (real + "/link" + std::to_string(i)).c_str()), 0);
        }
        ASSERT_EQ(::symlink("real", (dir / "via").c_str()), 0);
        const std::string named = (c.throughFolderLink ? dir / "via" : real) + "/link1";
        const int fd = ::open(named.c_str(), O_RDONLY);
        const bool opens = fd >= 0;
        if (fd >= 0)
            ::close(fd);
        EXPECT_EQ(opens, c.followed) << "the system " << (opens ? "opens" : "does not open") << " the name";
        krOS::clearWriteError();
        {
            ProtectedWrite pw(Filename(wide(named)));
            ASSERT_EQ(pw.init(), c.followed) << krOS::writeRefusal();
            if (c.followed) {
                ASSERT_TRUE(writeFile(utf8(pw.getTempFilename().name()), "new"));
                EXPECT_TRUE(pw.finalize());
                EXPECT_EQ(readFile(real + "/doc.ils"), "new");
            } else {
                // Too many links, in the words an open of the name gets:
                // no loop.
                EXPECT_EQ(pw.getStatus(), ProtectedWrite::TargetNotReached);
                EXPECT_EQ(krOS::writeRefusal(), named + " cannot be reached: " + std::strerror(ELOOP) + ".");
                EXPECT_FALSE(ProtectedWrite::linksGoRound(named));
                EXPECT_EQ(readFile(real + "/doc.ils"), "old");
            }
        }
        struct stat st;
        ASSERT_EQ(::lstat((real + "/link" + std::to_string(c.links)).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        krOS::clearWriteError();
    }
}

// Links that lead round for ever, the name's own or its folders', are said
// to be a loop; a long chain out of a loop's reach is not one.
TEST_F(ProtectedWrites, ALoopOfLinksIsToldFromAChainTooLong)
{
    ASSERT_EQ(::symlink("b.ils", (dir / "a.ils").c_str()), 0);
    ASSERT_EQ(::symlink("a.ils", (dir / "b.ils").c_str()), 0);
    ASSERT_EQ(::symlink("c.ils", (dir / "c.ils").c_str()), 0);
    // A folder link into itself, and one whose target names it again below.
    ASSERT_EQ(::symlink("f/x", (dir / "f").c_str()), 0);
    ASSERT_EQ(::symlink("g/../g", (dir / "g").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("real", (dir / "ok").c_str()), 0);
    ASSERT_EQ(::symlink("ok/../ok/../b.ils", (dir / "far.ils").c_str()), 0);
    for (const char* name : {"a.ils", "b.ils", "c.ils", "f/doc.ils", "g/doc.ils", "far.ils"}) {
        SCOPED_TRACE(name);
        const std::string named = dir / name;
        EXPECT_TRUE(ProtectedWrite::linksGoRound(named));
        krOS::clearWriteError();
        ProtectedWrite pw(Filename(wide(named)));
        EXPECT_FALSE(pw.init());
        EXPECT_EQ(pw.getStatus(), ProtectedWrite::TargetNotReached);
        EXPECT_EQ(krOS::writeRefusal(), named + " is a symbolic link that leads round in a loop, to no file.");
    }
    for (const char* name : {"ok/doc.ils", "ok/../ok/doc.ils", "missing/x.ils", "real"})
        EXPECT_FALSE(ProtectedWrite::linksGoRound(dir / name)) << name;
    krOS::clearWriteError();
}

// What a file made now in `folder` gets, as every program makes one (open
// with 0666): its mode and its access list.
struct NewFileLook {
    mode_t mode;
    std::string list;
};
NewFileLook newFileLook(const std::string& folder)
{
    const std::string probe = folder + "/made-by-open";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    struct stat st {};
    if (fd >= 0) {
        ::fstat(fd, &st);
        ::close(fd);
    }
    const std::string list = attribute(probe, "system.posix_acl_access");
    ::unlink(probe.c_str());
    return {static_cast<mode_t>(st.st_mode & 07777), list};
}

// The umask of a case, given back however the case ends.
struct UmaskScope {
    explicit UmaskScope(mode_t mask) : kept(::umask(mask)) {}
    ~UmaskScope() { ::umask(kept); }
    mode_t kept;
};

// A new file in a folder whose default access list gives another user read
// and write (setfacl -d -m u:1235:rw) and in one without, under two umasks,
// its contents made by a writer with a private mode or with the umask's,
// beside it or through the copy strategy: it has the mode and the list of
// a file any program makes there.
TEST_F(ProtectedWrites, ANewFileHasWhatAnyNewFileGetsInItsFolder)
{
    // user::rwx, user:1235:rw-, group::r-x, mask::rwx, other::r-x
    const std::string defaults = accessList({{0x01, {7, 0xffffffffu}},
                                             {0x02, {6, 1235}},
                                             {0x04, {5, 0xffffffffu}},
                                             {0x10, {7, 0xffffffffu}},
                                             {0x20, {5, 0xffffffffu}}});
    struct Case {
        bool defaultList;
        mode_t umask;
        mode_t madeWith;
        bool copyStrategy;
    };
    const Case cases[] = {
        {false, 022, 0600, false}, {false, 077, 0644, false}, {true, 022, 0600, false},
        {true, 022, 0644, false},  {true, 077, 0600, false},  {true, 022, 0644, true},
        {false, 027, 0600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.defaultList ? "default list" : "no list") << ", umask " << std::oct
                                        << c.umask << ", made " << c.madeWith << (c.copyStrategy ? ", copy" : ""));
        ostest::TempDir folder;
        ASSERT_TRUE(folder.ok());
        if (c.defaultList && ::setxattr(folder.path().c_str(), "system.posix_acl_default", defaults.data(),
                                        defaults.size(), 0) != 0)
            GTEST_SKIP() << "the file system keeps no access lists: " << std::strerror(errno);
        const UmaskScope mask(c.umask);
        const std::string path = folder / "new.ils";
        ProtectedWrite pw(Filename(wide(path)));
        if (c.copyStrategy)
            pw.useCopyStrategy();
        ASSERT_TRUE(pw.init());
        const int fd = ::open(utf8(pw.getTempFilename().name()).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                              c.madeWith);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "new", 3), 3);
        ASSERT_EQ(::close(fd), 0);
        ASSERT_TRUE(pw.finalize());
        EXPECT_EQ(readFile(path), "new");
        const NewFileLook like = newFileLook(folder.path());
        if (c.defaultList)
            ASSERT_EQ(like.mode, 0664u) << "the default list gives the group class read and write";
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, like.mode);
        EXPECT_EQ(attribute(path, "system.posix_acl_access"), like.list);
        EXPECT_EQ(leftovers(folder, path), 0);
    }
}

// What a kept copy's name gives: the file whose old contents it holds,
// for the names the writes give such copies only.
TEST_F(ProtectedWrites, AKeptCopysNameGivesTheFileItKeeps)
{
    const std::pair<const char*, const char*> cases[] = {
        {".doc.ils.123-a1B2c3.1.tmp", "doc.ils"},
        {"/x/y/.doc.ils.123-a1B2c3.1.tmp", "/x/y/doc.ils"},
        {"rel/.a.b.c.7-zzzzzz.1.tmp", "rel/a.b.c"},
        {".doc.ils.123-a1B2c3.0.tmp", ""},       // the new contents
        {".doc.ils.x-a1B2c3.1.tmp", ""},         // no process
        {".doc.ils.0-a1B2c3.1.tmp", ""},
        {".doc.ils.123-a1B2.1.tmp", ""},
        {".doc.ils.123a1B2c3.1.tmp", ""},
        {"doc.ils.123-a1B2c3.1.tmp", ""},        // not hidden
        {".doc.ils.123-a1B2c3.1.tmp.png", ""},
        {"..123-a1B2c3.1.tmp", ""},              // no name
        {".doc.ils", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProtectedWrite::keptCopyOf(c.first), c.second) << c.first;
    // The names the writes reserve give their files back.
    for (const char* name : {"doc.ils", "bare", "a.b.c.png"}) {
        const std::string reserved = ProtectedWrite::reserveOldContentsCopy(dir / name);
        ASSERT_FALSE(reserved.empty()) << std::strerror(errno);
        EXPECT_EQ(ProtectedWrite::keptCopyOf(reserved), dir / name);
        ::unlink(reserved.c_str());
    }
}

// Where the old contents are is said once, whichever path named the file
// when it was said: an open through the absolute path says it, the open's
// caller adds it again for the relative path it was given.
TEST_F(ProtectedWrites, WhereTheOldContentsAreKeptIsSaidOnce)
{
    ASSERT_TRUE(writeFile(target, "cut sh"));
    std::fflush(nullptr);
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string old = dir / (".doc.ils." + std::to_string(gone) + "-a1B2c3.1.tmp");
    ASSERT_TRUE(writeFile(old, "the whole old contents"));
    const std::string said = ProtectedWrite::withOldContentsKept("cut short.", Filename(wide(target)));
    EXPECT_EQ(said, "cut short. A save of it stopped midway; the contents it held before are kept whole in " + old +
                        ".");
    char* here = ::getcwd(nullptr, 0);
    ASSERT_NE(here, nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const std::string again = ProtectedWrite::withOldContentsKept("doc.ils: " + said, Filename(u"doc.ils"));
    const std::string fresh = ProtectedWrite::withOldContentsKept("doc.ils: cut short.", Filename(u"doc.ils"));
    EXPECT_EQ(::chdir(here), 0);
    std::free(here);
    EXPECT_EQ(again, "doc.ils: " + said);
    EXPECT_EQ(fresh, "doc.ils: cut short. A save of it stopped midway; the contents it held before are kept whole "
                     "in ./" + old.substr(old.rfind('/') + 1) + ".");
}

// uid 1235's document shared through its group (1235:1300), in a sticky
// folder of the group, saved in place by uid 1234, a member, and stopped
// midway (past what the process may write): the copy of its old contents
// has the document's group and mode, so that its owner can open it, as
// any other reader or through the group, and its name gives the file it
// keeps.
TEST(ProtectedWriteOwners, TheCopyAStoppedWriteInPlaceKeepsHasTheFilesGroupAndMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of other users";
    constexpr uid_t kOwner = 1235, kMember = 1234;
    constexpr gid_t kShared = 1300;
    struct Case {
        mode_t mode;
        std::vector<gid_t> ownerGroups;
    };
    const Case cases[] = {{0664, {}}, {0660, {kShared}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << std::oct << c.mode);
        ostest::TempDir shared(P_tmpdir);
        ASSERT_TRUE(shared.ok());
        ASSERT_EQ(::chown(shared.path().c_str(), 0, kShared), 0);
        ASSERT_EQ(::chmod(shared.path().c_str(), 01775), 0);
        const std::string path = shared / "doc.ils";
        const std::string old(3000, 'o');
        ASSERT_TRUE(writeFile(path, old));
        ASSERT_EQ(::chown(path.c_str(), kOwner, kShared), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        constexpr rlim_t kMayWrite = 16384;
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const gid_t groups[] = {kShared};
            if (::setgroups(1, groups) != 0 || ::setgid(kMember) != 0 || ::setuid(kMember) != 0)
                ::_exit(3);
            const struct rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ProtectedWrite pw(Filename(wide(path)));
            if (!pw.init() || !writeFile(utf8(pw.getTempFilename().name()), std::string(65536, 'n')))
                ::_exit(1);
            // From here on the process may write no file past this.
            const struct rlimit limit = {kMayWrite, kMayWrite};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            pw.finalize();
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "cannot switch users";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the write was not stopped midway";
        EXPECT_EQ(readFile(path).size(), kMayWrite);
        const std::vector<std::string> kept = ProtectedWrite::oldContentsLeftBeside(Filename(wide(path)));
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(readFile(kept.front()), old);
        struct stat st;
        ASSERT_EQ(::stat(kept.front().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kMember);
        EXPECT_EQ(st.st_gid, kShared);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        const int read = ostest::runAs(kOwner, kOwner, c.ownerGroups, [&] { return readFile(kept.front()) == old; });
        ASSERT_NE(read, 3) << "cannot switch users";
        EXPECT_EQ(read, 0) << "the document's owner cannot read the copy";
        EXPECT_EQ(ProtectedWrite::keptCopyOf(kept.front()), path);
    }
}

// A file of its owner that root gave a trusted.* attribute, which the
// owner can neither see nor copy: the owner's save writes the file in
// place and so keeps it, beside it or through the copy strategy (its
// private folder on the file's file system or on a memory one). One whose
// attributes its owner sees all is still replaced whole, and keeps them.
TEST(ProtectedWriteOwners, AnOwnersSaveKeepsTheAttributesItCannotSee)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to set attributes its owner cannot see";
    constexpr uid_t kOwner = 1234;
    struct Case {
        const char* name;
        bool trusted;
        bool copyStrategy;
        const char* tmpUnder;  // the copy strategy's folder: beside the file when null
    };
    const Case cases[] = {
        {"a trusted attribute", true, false, nullptr},
        {"a trusted attribute, copy strategy", true, true, nullptr},
        {"a trusted attribute, copy strategy on a memory file system", true, true, "/dev/shm"},
        {"attributes the owner sees", false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostest::TempDir folder(P_tmpdir);
        ASSERT_TRUE(folder.ok());
        ASSERT_EQ(::chown(folder.path().c_str(), kOwner, kOwner), 0);
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        const std::string path = folder / "doc.ils";
        ASSERT_TRUE(writeFile(path, "old contents"));
        ASSERT_EQ(::chown(path.c_str(), kOwner, kOwner), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        if (c.trusted && ::setxattr(path.c_str(), "trusted.quillcraft-test", "root's", 6, 0) != 0)
            GTEST_SKIP() << "the file system keeps no trusted attributes: " << std::strerror(errno);
        if (!c.trusted)
            ASSERT_EQ(::setxattr(path.c_str(), "user.origin", "scanner", 7, 0), 0);
        struct stat before;
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        ostest::TempDir elsewhere(c.tmpUnder ? c.tmpUnder : P_tmpdir);
        ASSERT_TRUE(elsewhere.ok()) << c.tmpUnder;
        const std::string tmpFolder = c.tmpUnder ? elsewhere.path() : folder / "tmp";
        if (!c.tmpUnder)
            ASSERT_EQ(::mkdir(tmpFolder.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(tmpFolder.c_str(), 0777), 0);
        const int status = saveAsUser(kOwner, kOwner, path, tmpFolder, c.copyStrategy);
        ASSERT_NE(status, 3) << "cannot switch users";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(readFile(path), "new contents");
        struct stat after;
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, kOwner);
        EXPECT_EQ(after.st_mode & 07777, 0644u);
        if (c.trusted) {
            EXPECT_EQ(attribute(path, "trusted.quillcraft-test"), "root's");
            EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
        } else {
            EXPECT_EQ(attribute(path, "user.origin"), "scanner");
            EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced whole";
        }
        const std::vector<std::string> left = c.tmpUnder ? std::vector<std::string>{"doc.ils"}
                                                         : std::vector<std::string>{"doc.ils", "tmp"};
        EXPECT_EQ(namesIn(folder.path()), left);
    }
}

}  // namespace
