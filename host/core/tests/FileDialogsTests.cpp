// The host's side of file filters (checks before a read, a replacing
// write, the filter's follow-up question) and the view keys the canvases
// share (space-drag pan).
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "Base/OS/Filename.h"
#include "Base/OS/ProtectedWrite.h"
#include "FileChecks.h"
#include "FileDialogs.h"
#include "HostKernel.h"
#include "Kernel/Persistence/FileFilter.h"
#include "TestApplication.h"

namespace {

class Folder {
public:
    Folder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/filedialogsXXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        path = ::mkdtemp(buffer.data());
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path + "/" + name, std::ios::binary) << bytes;
        return path + "/" + name;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        const std::string list = path + "/.list";
        std::system(("ls -A '" + path + "' > '" + list + "'").c_str());
        std::ifstream in(list);
        for (std::string n; std::getline(in, n);)
            if (n != ".list")
                out.push_back(n);
        return out;
    }
    std::string path;
};

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FileReadChecks, EachFileThatCannotBeReadSaysWhy)
{
    Folder f;
    const std::string full = f.file("page.png", "bytes");
    const std::string empty = f.file("empty.png", "");
    const struct {
        std::string path;
        std::string said;
    } cases[] = {
        {full, ""},
        {f.path + "/missing.ils", f.path + "/missing.ils: the file does not exist"},
        {full + "/below.png", full + "/below.png: the file does not exist"},
        {f.path, f.path + ": is a folder, not a file"},
        {empty, empty + ": the file is empty"},
        {"", "no file was named"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(krHost::hostReadProblem(c.path), c.said) << c.path;
}

TEST(FileReplacingWrite, AFailedWriteLeavesTheOldFileAndNothingBeside)
{
    Folder f;
    const std::string target = f.file("page.psd", "old bytes");
    std::string seen, why;
    const bool done = krHost::hostWriteReplacing(
        target,
        [&](const std::string& temporary, std::string& failed) {
            seen = temporary;
            std::ofstream(temporary, std::ios::binary) << "half of the new";
            failed = "disk full";
            return false;
        },
        why);
    EXPECT_FALSE(done);
    EXPECT_EQ(why, "disk full");
    // Written beside the target, under the target's extension.
    EXPECT_EQ(seen.rfind(f.path + "/.page.", 0), 0u) << seen;
    EXPECT_EQ(seen.substr(seen.size() - 4), ".psd");
    EXPECT_EQ(contents(target), "old bytes");
    EXPECT_EQ(f.names(), std::vector<std::string>{"page.psd"});
}

TEST(FileReplacingWrite, ADoneWriteReplacesTheFileAndKeepsItsModeAndItsLink)
{
    Folder f;
    const std::string target = f.file("page.png", "old");
    ::chmod(target.c_str(), 0640);
    const std::string link = f.path + "/link.png";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    std::string why;
    auto write = [](const std::string& temporary, std::string&) {
        std::ofstream(temporary, std::ios::binary) << "new picture";
        return true;
    };
    ASSERT_TRUE(krHost::hostWriteReplacing(link, write, why)) << why;
    EXPECT_EQ(contents(target), "new picture");
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A new file gets a new file's mode, not the private one of the
    // temporary file.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(krHost::hostWriteReplacing(f.path + "/fresh.png", write, why)) << why;
    ::umask(mask);
    ASSERT_EQ(::stat((f.path + "/fresh.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// An export to a new file in a folder whose default access list gives
// another user read and write (setfacl -d -m u:1235:rw): the picture has
// the mode and the list of a file any program makes there, so that user
// may write it too.
TEST(FileReplacingWrite, ANewExportHasWhatAnyNewFileGetsInItsFolder)
{
    Folder f;
    // version 2; user::rwx, user:1235:rw-, group::r-x, mask::rwx, other::r-x
    std::string defaults("\x02\0\0\0", 4);
    for (const auto& e : std::vector<std::vector<uint32_t>>{
             {0x01, 7, 0xffffffffu}, {0x02, 6, 1235}, {0x04, 5, 0xffffffffu}, {0x10, 7, 0xffffffffu}, {0x20, 5, 0xffffffffu}})
        for (int part = 0; part < 3; ++part)
            for (int i = 0; i < (part == 2 ? 4 : 2); ++i)
                defaults += static_cast<char>((e[static_cast<size_t>(part)] >> (8 * i)) & 0xff);
    if (::setxattr(f.path.c_str(), "system.posix_acl_default", defaults.data(), defaults.size(), 0) != 0)
        GTEST_SKIP() << "the file system keeps no access lists";
    auto list = [](const std::string& path) {
        char value[256];
        const ssize_t n = ::getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
        return n < 0 ? std::string("<none>") : std::string(value, static_cast<size_t>(n));
    };
    std::string why;
    ASSERT_TRUE(krHost::hostWriteReplacing(
        f.path + "/page.png",
        [](const std::string& temporary, std::string&) {
            std::ofstream(temporary, std::ios::binary) << "new picture";
            return true;
        },
        why))
        << why;
    // What the system gives a file made there as every program makes one.
    const std::string made = f.path + "/made-by-open";
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ::close(fd);
    struct stat like {}, st {};
    ASSERT_EQ(::stat(made.c_str(), &like), 0);
    ASSERT_EQ(like.st_mode & 07777, 0664u) << "the default list gives the group class read and write";
    ASSERT_EQ(::stat((f.path + "/page.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, like.st_mode & 07777);
    EXPECT_EQ(list(f.path + "/page.png"), list(made));
    ::unlink(made.c_str());
    EXPECT_EQ(f.names(), std::vector<std::string>{"page.png"});
}

// A relative link to no file yet makes the file it names and stays; a
// file with another hard link, or a loop of links, is written nowhere and
// the reason says which.
TEST(FileReplacingWrite, ALinkToNoFileMakesItsFileAndHardLinksAndLoopsAreRefused)
{
    Folder f;
    std::string why;
    auto write = [](const std::string& temporary, std::string&) {
        std::ofstream(temporary, std::ios::binary) << "new picture";
        return true;
    };
    ASSERT_EQ(::mkdir((f.path + "/real").c_str(), 0700), 0);
    const std::string fresh = f.path + "/fresh.png";
    ASSERT_EQ(::symlink("real/made.png", fresh.c_str()), 0);
    ASSERT_TRUE(krHost::hostWriteReplacing(fresh, write, why)) << why;
    EXPECT_EQ(contents(f.path + "/real/made.png"), "new picture");
    struct stat st {};
    ASSERT_EQ(::lstat(fresh.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    const std::string target = f.file("page.png", "old");
    const std::string twin = f.path + "/twin.png";
    ASSERT_EQ(::link(target.c_str(), twin.c_str()), 0);
    bool called = false;
    auto refused = [&](const std::string&, std::string&) { return called = true; };
    EXPECT_FALSE(krHost::hostWriteReplacing(twin, refused, why));
    EXPECT_EQ(why, twin + ": the file has 1 other name (a hard link) that writing it would leave with the old "
                          "contents; it is left as it was");
    const std::string loop = f.path + "/loop.png";
    ASSERT_EQ(::symlink("loop.png", loop.c_str()), 0);
    EXPECT_FALSE(krHost::hostWriteReplacing(loop, refused, why));
    EXPECT_EQ(why, loop + ": the symbolic link leads round in a loop, to no file");
    EXPECT_FALSE(called);
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(f.names(), (std::vector<std::string>{"fresh.png", "loop.png", "page.png", "real", "twin.png"}));
}

TEST(FileReplacingWrite, NothingIsPutInPlaceOfAFilterThatWroteNothingOrOfADevice)
{
    Folder f;
    const std::string target = f.file("page.dxf", "old drawing");
    std::string why;
    EXPECT_FALSE(krHost::hostWriteReplacing(
        target, [](const std::string&, std::string&) { return true; }, why));
    EXPECT_NE(why.find("wrote nothing"), std::string::npos) << why;
    EXPECT_EQ(contents(target), "old drawing");
    EXPECT_EQ(f.names(), std::vector<std::string>{"page.dxf"});

    const std::string pipe = f.path + "/pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    bool called = false;
    EXPECT_FALSE(krHost::hostWriteReplacing(
        pipe, [&](const std::string&, std::string&) { return called = true; }, why));
    EXPECT_FALSE(called);
    EXPECT_EQ(why, pipe + ": is no plain file");
    EXPECT_FALSE(krHost::hostWriteReplacing(
        f.path + "/no/folder.png", [&](const std::string&, std::string&) { return called = true; }, why));
    EXPECT_EQ(why, f.path + "/no/folder.png: the folder " + f.path + "/no does not exist");
}

// An export over another user's picture shared through its group, by a
// member of the group (in a plain and in a setgid folder): the picture
// keeps its owner, group and mode; a chain of 40 links is followed as the
// system follows it.
TEST(FileReplacingWrite, AnExportKeepsTheFilesOwnerAndGroupAndFollowsFortyLinks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of other users";
    for (mode_t folderMode : {mode_t(0775), mode_t(02775)}) {
        SCOPED_TRACE(folderMode);
        Folder f;
        ASSERT_EQ(::chown(f.path.c_str(), 0, 1300), 0);
        ASSERT_EQ(::chmod(f.path.c_str(), folderMode), 0);
        const std::string target = f.file("page.png", "old picture");
        ASSERT_EQ(::chown(target.c_str(), 1235, 1300), 0);
        ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const gid_t groups[] = {1300};
            if (::setgroups(1, groups) != 0 || ::setgid(1234) != 0 || ::setuid(1234) != 0)
                ::_exit(3);
            std::string why;
            const bool done = krHost::hostWriteReplacing(
                target,
                [](const std::string& temporary, std::string&) {
                    std::ofstream(temporary, std::ios::binary) << "the new picture";
                    return true;
                },
                why);
            ::_exit(done ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 3) << "cannot switch users";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(contents(target), "the new picture");
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 1235u);
        EXPECT_EQ(st.st_gid, 1300u);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_EQ(f.names(), std::vector<std::string>{"page.png"});
    }
    Folder f;
    f.file("page.png", "old");
    for (int i = 1; i <= 41; ++i) {
        const std::string to = i == 41 ? std::string("page.png") : "l" + std::to_string(i + 1);
        ASSERT_EQ(::symlink(to.c_str(), (f.path + "/l" + std::to_string(i)).c_str()), 0);
    }
    std::string why;
    auto write = [](const std::string& temporary, std::string&) {
        std::ofstream(temporary, std::ios::binary) << "new";
        return true;
    };
    // l2 is 40 links from the picture, l1 41.
    EXPECT_TRUE(krHost::hostWriteReplacing(f.path + "/l2", write, why)) << why;
    EXPECT_EQ(contents(f.path + "/page.png"), "new");
    // One more is too many, in the words the open of the name gets; a
    // loop is one.
    EXPECT_FALSE(krHost::hostWriteReplacing(f.path + "/l1", write, why));
    EXPECT_EQ(why, f.path + "/l1: the file cannot be reached: Too many levels of symbolic links");
    EXPECT_EQ(krHost::hostReadProblem(f.path + "/l1"), why);
    ASSERT_EQ(::symlink("round.png", (f.path + "/round.png").c_str()), 0);
    EXPECT_FALSE(krHost::hostWriteReplacing(f.path + "/round.png", write, why));
    EXPECT_EQ(why, f.path + "/round.png: the symbolic link leads round in a loop, to no file");
}

// An export over a picture its owner shares with another user by its
// access list: the picture keeps the list (the group may still only read)
// and its other attributes.
TEST(FileReplacingWrite, AnExportKeepsTheFilesAccessList)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of other users";
    Folder f;
    ASSERT_EQ(::chmod(f.path.c_str(), 0777), 0);
    const std::string target = f.file("page.png", "old picture");
    ASSERT_EQ(::chown(target.c_str(), 1234, 1234), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // user::rw-, user:1235:rw-, group::r--, mask::rw-, other::---
    std::string list("\x02\0\0\0", 4);
    for (const auto& e : std::vector<std::vector<uint32_t>>{
             {0x01, 6, 0xffffffffu}, {0x02, 6, 1235}, {0x04, 4, 0xffffffffu}, {0x10, 6, 0xffffffffu}, {0x20, 0, 0xffffffffu}})
        for (int part = 0; part < 3; ++part)
            for (int i = 0; i < (part == 2 ? 4 : 2); ++i)
                list += static_cast<char>((e[static_cast<size_t>(part)] >> (8 * i)) & 0xff);
    if (::setxattr(target.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
        GTEST_SKIP() << "the file system keeps no access lists";
    ASSERT_EQ(::setxattr(target.c_str(), "user.origin", "camera", 6, 0), 0);
    auto attribute = [](const std::string& path, const char* name) {
        char value[512];
        const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
        return n < 0 ? std::string("<none>") : std::string(value, static_cast<size_t>(n));
    };
    const std::string listBefore = attribute(target, "system.posix_acl_access");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(1234) != 0 || ::setuid(1234) != 0)
            ::_exit(3);
        std::string why;
        const bool done = krHost::hostWriteReplacing(
            target,
            [](const std::string& temporary, std::string&) {
                std::ofstream(temporary, std::ios::binary) << "the new picture";
                return true;
            },
            why);
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "cannot switch users";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(contents(target), "the new picture");
    EXPECT_EQ(attribute(target, "system.posix_acl_access"), listBefore);
    EXPECT_EQ(attribute(target, "user.origin"), "camera");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(f.names(), std::vector<std::string>{"page.png"});
}

// A filter of pictures that are whole when they hold what their first
// line says they do, cut short otherwise.
class CutPictureFilter : public epKernel::FileFilter {
public:
    CutPictureFilter() : epKernel::FileFilter(krString::CString("testCutPicture"))
    {
        kr::Reference<epKernel::FileFilterItem> item(new epKernel::FileFilterItem(krString::IString(u"Cut")));
        item->setModeBits(epKernel::FileFilterItem::eOpen);
        item->addFileExtension(krString::CString("cutpic"));
        addItem(item.get());
    }
    bool execute(epKernel::FileFilterExecuteContext* context) override
    {
        const std::string bytes = contents(context->getFilename().name().asMultibyte());
        const size_t line = bytes.find('\n');
        if (line != std::string::npos && std::to_string(bytes.size()) == bytes.substr(0, line))
            return true;
        context->setErr(1, krString::IString(u"The file ends early: it is cut short."));
        return false;
    }
};

std::string wholePicture(size_t size, char fill)
{
    std::string text = std::to_string(size) + "\n";
    return text + std::string(size - text.size(), fill);
}

// The number of a process that ran and no longer runs.
pid_t gonePid()
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// What the open of the file says; "opened" when it opens.
std::string openSays(const std::string& path)
{
    kr::Reference<epKernel::FileFilterExecuteContext> context;
    std::string why;
    return krHost::hostExecuteFilter(epKernel::FileFilterExecuteContext::eOpen, path, nullptr, context, why)
               ? std::string("opened")
               : why;
}

// The open of a file that cannot be read names the copy of its old
// contents a write stopped midway (by a process no longer running) kept
// beside it, as every write in place names it, then an earlier build's
// export copy; a copy of a process still running, a name of another file,
// an empty copy and an earlier copy of a name without an extension are no
// such copies, and a reason that names the copy already is left as it is.
TEST(FileOpenOfACutFile, SaysWhereAStoppedWriteKeptTheOldContents)
{
    epKernel::FileFilterRegistry& registry = epKernel::FileFilterRegistry::instance();
    kr::Reference<CutPictureFilter> filter(new CutPictureFilter());
    registry.addFilter(filter.get(), 9.0);
    Folder f;
    const std::string whole = wholePicture(4000, 'o');
    const std::string page = f.file("page.cutpic", whole.substr(0, 1500));
    const std::string said = page + ": The file ends early: it is cut short.";
    EXPECT_EQ(openSays(page), said);
    const std::string gone = std::to_string(gonePid());
    // Of a process that runs (this one), of another file, empty: none.
    f.file(".page.cutpic." + std::to_string(::getpid()) + "-a1B2c3.1.tmp", whole);
    f.file(".page.cutpicture." + gone + "-a1B2c3.1.tmp", whole);
    f.file(".page.cutpic." + gone + "-x9Y8z7.1.tmp", "");
    f.file(".page.cutpic." + gone + "-x9Y8z7.0.tmp", "the new contents");
    EXPECT_EQ(openSays(page), said);
    const std::string kept = f.file(".page.cutpic." + gone + "-q1W2e3.1.tmp", whole);
    const std::string earlier = f.file(".page.cutpic.Ab12Cd", whole);
    // The earlier copy is the older one, and listed after in any case.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, kept.c_str(), times, 0), 0);
    EXPECT_EQ(openSays(page), said + " A save of it stopped midway; the contents it held before are kept whole in " +
                                  kept + " and, of an earlier save, " + earlier + ".");
    // The copy is the picture whole: under a picture's name it opens.
    const std::string recovered = f.path + "/recovered.cutpic";
    ASSERT_EQ(std::rename(kept.c_str(), recovered.c_str()), 0);
    EXPECT_EQ(openSays(recovered), "opened");
    EXPECT_EQ(openSays(page), said + " A save of it stopped midway; the contents it held before are kept whole in " +
                                  earlier + ".");
    // An empty file is one such a write may leave too.
    std::ofstream(page, std::ios::binary | std::ios::trunc).flush();
    EXPECT_EQ(openSays(page), page + ": the file is empty. A save of it stopped midway; the contents it held before "
                                     "are kept whole in " + earlier + ".");
    // Without an extension an earlier name is also that of the new
    // contents: no copy is named.
    const std::string bare = f.file("bare", "cut");
    f.file(".bare.Ab12Cd", whole);
    EXPECT_EQ(krHost::hostWithOldContentsKept(bare, "bare: cut."), "bare: cut.");
    const std::string bareKept = f.file(".bare." + gone + "-Zz0Yy9.1.tmp", whole);
    EXPECT_EQ(krHost::hostWithOldContentsKept(bare, "bare: cut"),
              "bare: cut. A save of it stopped midway; the contents it held before are kept whole in " + bareKept +
                  ".");
    // A reason that names the copy already.
    const std::string named = "cut. A save of it stopped midway; the contents it held before are kept whole in " +
                              bareKept + ".";
    EXPECT_EQ(krHost::hostWithOldContentsKept(bare, named), named);
    registry.removeFilter(registry.findFilter(filter.get()));
}

// An export that writes the file whole clears the copies that writes of it
// stopped midway (by processes no longer running) kept beside it, as a save
// does; one that fails keeps them, as it keeps the file. A copy of a write
// still running and an earlier build's copy, which names no process, stay.
TEST(FileOpenOfACutFile, AnExportThatWritesTheFileWholeClearsTheCopiesStoppedWritesKept)
{
    Folder f;
    const std::string whole = wholePicture(4000, 'o');
    const std::string page = f.file("page.cutpic", whole.substr(0, 1500));
    const std::string gone = std::to_string(gonePid());
    const std::string kept = f.file(".page.cutpic." + gone + "-q1W2e3.1.tmp", whole);
    const std::string partNew = f.file(".page.cutpic." + gone + "-q1W2e3.0.tmp", "the new contents");
    const std::string running = f.file(".page.cutpic." + std::to_string(::getpid()) + "-a1B2c3.1.tmp", whole);
    const std::string earlier = f.file(".page.cutpic.Ab12Cd", whole);
    const std::string other = f.file(".page.cutpicture." + gone + "-q1W2e3.1.tmp", whole);
    auto exists = [](const std::string& path) { return ::access(path.c_str(), F_OK) == 0; };
    std::string why;
    EXPECT_FALSE(krHost::hostWriteReplacing(
        page, [](const std::string&, std::string& reason) { return reason = "no picture", false; }, why));
    EXPECT_EQ(contents(page), whole.substr(0, 1500));
    for (const std::string& path : {kept, partNew, running, earlier, other})
        EXPECT_TRUE(exists(path)) << path;
    const std::string fresh = wholePicture(2000, 'n');
    ASSERT_TRUE(krHost::hostWriteReplacing(
        page, [&](const std::string& temporary, std::string&) { return bool(std::ofstream(temporary) << fresh); },
        why))
        << why;
    EXPECT_EQ(contents(page), fresh);
    EXPECT_FALSE(exists(kept));
    EXPECT_FALSE(exists(partNew));
    for (const std::string& path : {running, earlier, other})
        EXPECT_TRUE(exists(path)) << path;
    EXPECT_EQ(krOS::ProtectedWrite::oldContentsLeftBeside(krOS::Filename(page.c_str())),
              std::vector<std::string>{earlier});
}

// An export over another user's picture shared through its group, by a
// member of the group, stopped midway through its write in place (the
// file grew past what the process may write): the picture is cut short,
// its old contents are kept whole beside it under the name every write in
// place keeps them under, and the picture's open says where.
TEST(FileOpenOfACutFile, AnExportStoppedMidwayInPlaceKeepsTheOldContentsWhereTheOpenFindsThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of other users";
    epKernel::FileFilterRegistry& registry = epKernel::FileFilterRegistry::instance();
    kr::Reference<CutPictureFilter> filter(new CutPictureFilter());
    registry.addFilter(filter.get(), 9.0);
    Folder f;
    ASSERT_EQ(::chown(f.path.c_str(), 0, 1300), 0);
    ASSERT_EQ(::chmod(f.path.c_str(), 0775), 0);
    const std::string old = wholePicture(4000, 'o');
    const std::string target = f.file("page.cutpic", old);
    ASSERT_EQ(::chown(target.c_str(), 1235, 1300), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
    EXPECT_EQ(openSays(target), "opened");
    constexpr rlim_t kMayWrite = 16384;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const gid_t groups[] = {1300};
        if (::setgroups(1, groups) != 0 || ::setgid(1234) != 0 || ::setuid(1234) != 0)
            ::_exit(3);
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::string why;
        krHost::hostWriteReplacing(
            target,
            [](const std::string& temporary, std::string&) {
                std::ofstream(temporary, std::ios::binary) << wholePicture(65536, 'n');
                // From here on the process may write no file past this.
                const struct rlimit limit = {kMayWrite, kMayWrite};
                return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
            },
            why);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "cannot switch users";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the export was not stopped midway";
    const std::string cut = contents(target);
    EXPECT_EQ(cut.size(), kMayWrite);
    const std::vector<std::string> kept = krOS::ProtectedWrite::oldContentsLeftBeside(krOS::Filename(target.c_str()));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().rfind(f.path + "/.page.cutpic." + std::to_string(child) + "-", 0), 0u) << kept.front();
    EXPECT_EQ(contents(kept.front()), old);
    EXPECT_EQ(openSays(target), target + ": The file ends early: it is cut short. A save of it stopped midway; the "
                                         "contents it held before are kept whole in " + kept.front() + ".");
    registry.removeFilter(registry.findFilter(filter.get()));
}

// A filter of cut pictures that says itself where a stopped write kept
// the old contents, for the path it was given, as the native filter does.
class CutPictureSayingFilter : public CutPictureFilter {
public:
    bool execute(epKernel::FileFilterExecuteContext* context) override
    {
        if (CutPictureFilter::execute(context))
            return true;
        context->setErr(1, krString::IString(krOS::ProtectedWrite::withOldContentsKept(
                                                 "The file ends early: it is cut short.", context->getFilename())
                                                 .c_str(),
                                             krString::MultibyteEncoding));
        return false;
    }
};

// The copy a stopped write kept of a picture's old contents opens by its
// own name, as the picture it holds (one of a kind no filter opens says
// so); where it is is said once when the cut picture is opened by a
// relative path, though the filter, given the whole path, said it too.
TEST(FileOpenOfACutFile, TheKeptCopyOpensAsTheFileItKeepsAndIsSaidOnce)
{
    epKernel::FileFilterRegistry& registry = epKernel::FileFilterRegistry::instance();
    kr::Reference<CutPictureSayingFilter> filter(new CutPictureSayingFilter());
    registry.addFilter(filter.get(), 9.0);
    Folder f;
    const std::string whole = wholePicture(4000, 'o');
    const std::string page = f.file("page.cutpic", whole.substr(0, 1500));
    const std::string gone = std::to_string(gonePid());
    const std::string kept = f.file(".page.cutpic." + gone + "-q1W2e3.1.tmp", whole);
    EXPECT_EQ(openSays(kept), "opened");
    const std::string other = f.file(".page.nokind." + gone + "-q1W2e3.1.tmp", whole);
    EXPECT_EQ(openSays(other), other + ": no file filter opens files of this kind");
    char* here = ::getcwd(nullptr, 0);
    ASSERT_NE(here, nullptr);
    ASSERT_EQ(::chdir(f.path.c_str()), 0);
    const std::string said = openSays("page.cutpic");
    EXPECT_EQ(::chdir(here), 0);
    std::free(here);
    EXPECT_EQ(said, "page.cutpic: The file ends early: it is cut short. A save of it stopped midway; the contents it "
                    "held before are kept whole in " + kept + ".");
    registry.removeFilter(registry.findFilter(filter.get()));
}

// A filter with a question after its run, as the drawing import has.
class AskingFilter : public epKernel::FileFilter {
public:
    AskingFilter() : epKernel::FileFilter(krString::CString("testAskingFile")) {}
    bool execute(epKernel::FileFilterExecuteContext*) override { return true; }
    bool postExecuteCheck(epKernel::FileFilterExecuteContext*) override { return found > 0; }
    int getPostExecuteMessages(krString::IString& question, krString::IString& detail) override
    {
        question = krString::IString(u"3 very small curves were found. Delete them ? \n");
        detail = krString::IString();
        return 1;
    }
    bool postExecuteAction(epKernel::FileFilterExecuteContext*, int answer) override
    {
        answers.push_back(answer);
        return true;
    }
    int found = 3;
    std::vector<int> answers;
};

// Answers the next message box with the button, and keeps its text.
void answerNextBox(QMessageBox::StandardButton button, QString& text)
{
    QTimer::singleShot(0, [button, &text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        box->button(button)->click();
    });
}

TEST(FilterFollowUp, TheQuestionIsAskedAndOnlyYesRunsTheFollowUp)
{
    testApplication();
    kr::Reference<AskingFilter> filter(new AskingFilter());
    kr::Reference<epKernel::FileFilterExecuteContext> context = epKernel::FileFilterExecuteContext::create(
        epKernel::FileFilterExecuteContext::eImport, krOS::Filename(krString::IString(u"/tmp/plan.dxf")), nullptr);
    QString asked;
    answerNextBox(QMessageBox::No, asked);
    EXPECT_TRUE(krHost::askFilterFollowUp(nullptr, filter.get(), context.get()));
    EXPECT_EQ(asked, QStringLiteral("3 very small curves were found. Delete them ?"));
    EXPECT_TRUE(filter->answers.empty());
    answerNextBox(QMessageBox::Yes, asked);
    EXPECT_TRUE(krHost::askFilterFollowUp(nullptr, filter.get(), context.get()));
    EXPECT_EQ(filter->answers, std::vector<int>{1});
    // Nothing found: no question (a box left open would hang here).
    filter->found = 0;
    EXPECT_FALSE(krHost::askFilterFollowUp(nullptr, filter.get(), context.get()));
    EXPECT_EQ(filter->answers.size(), 1u);
}

// The questions of files opened while they are held (the files named at
// the start) are asked once a window is up; whether one was asked tells
// the start whether the page must be drawn again: a filter with nothing
// to ask leaves the page as its window first drew it.
TEST(FilterFollowUp, HeldQuestionsTellWhetherOneWasAsked)
{
    testApplication();
    krHost::installFileDialogHooks();
    kr::Reference<AskingFilter> filter(new AskingFilter());
    kr::Reference<epKernel::FileFilterItem> item(new epKernel::FileFilterItem(krString::IString(u"Asking")));
    item->setModeBits(epKernel::FileFilterItem::eImport);
    item->addFileExtension(krString::CString("askfollow"));
    filter->addItem(item.get());
    epKernel::FileFilterRegistry& registry = epKernel::FileFilterRegistry::instance();
    registry.addFilter(filter.get(), 9.0);
    Folder f;
    const std::string path = f.file("plan.askfollow", "plan");
    auto importHeld = [&] {
        kr::Reference<epKernel::FileFilterExecuteContext> context;
        std::string why;
        krHost::holdFilterFollowUps(true);
        const bool imported =
            krHost::hostExecuteFilter(epKernel::FileFilterExecuteContext::eImport, path, nullptr, context, why);
        krHost::holdFilterFollowUps(false);
        return imported;
    };
    filter->found = 0;
    ASSERT_TRUE(importHeld());
    EXPECT_FALSE(krHost::askHeldFilterFollowUps(nullptr)) << "a held file without a question counted as asked";
    filter->found = 3;
    ASSERT_TRUE(importHeld());
    QString asked;
    answerNextBox(QMessageBox::No, asked);
    EXPECT_TRUE(krHost::askHeldFilterFollowUps(nullptr));
    EXPECT_EQ(asked, QStringLiteral("3 very small curves were found. Delete them ?"));
    // Asked once: nothing waits any more.
    EXPECT_FALSE(krHost::askHeldFilterFollowUps(nullptr));
    registry.removeFilter(registry.findFilter(filter.get()));
}

// What reaches the canvas: the buttons of each mouse event.
class ButtonLog : public QWidget {
public:
    std::vector<std::string> seen;

protected:
    void mousePressEvent(QMouseEvent* e) override { log("press", e); }
    void mouseMoveEvent(QMouseEvent* e) override { log("move", e); }
    void mouseReleaseEvent(QMouseEvent* e) override { log("release", e); }

private:
    void log(const char* what, QMouseEvent* e)
    {
        const char* button = e->button() == Qt::LeftButton ? "left" : e->button() == Qt::MiddleButton ? "middle" : "";
        const bool middleHeld = e->buttons() & Qt::MiddleButton;
        seen.push_back(std::string(what) + ":" + button + (middleHeld ? "+M" : "") + ":" +
                       std::to_string(int(e->position().x())));
    }
};

TEST(SpacePan, ALeftDragWithSpaceHeldReachesTheCanvasAsAMiddleDrag)
{
    testApplication();
    ButtonLog canvas;
    canvas.resize(200, 200);
    canvas.setMouseTracking(false);
    krHost::installSpacePan(&canvas);
    QTest::keyPress(&canvas, Qt::Key_Space);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(&canvas, QPoint(40, 20));
    // The space may go up before the button: the drag goes on as a pan.
    QTest::keyRelease(&canvas, Qt::Key_Space);
    QTest::mouseMove(&canvas, QPoint(60, 30));
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(60, 30));
    // Without the space the left button draws as before.
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(70, 70));
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(80, 70));
    const std::vector<std::string> want = {"press:middle+M:10", "move:+M:40",       "move:+M:60",
                                           "release:middle:60", "press:left:70",    "release:left:80"};
    EXPECT_EQ(canvas.seen, want);
}

} // namespace
