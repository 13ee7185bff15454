#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Base/OS/File.h"
#include "Base/OS/FileTransport.h"
#include "Base/OS/Filename.h"
#include "OSTestUtil.h"

using krOS::File;
using krOS::FileStatus;
using krOS::Filename;
using krString::IString;
using ostest::readFile;
using ostest::utf8;
using ostest::wide;
using ostest::writeFile;

namespace {

class Files : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    std::string at(const std::string& name) const { return dir / name; }
    IString w(const std::string& name) const { return wide(dir / name); }
    ostest::TempDir dir;
};

TEST_F(Files, StatusReportsKindSizeAndTimes)
{
    ASSERT_TRUE(writeFile(at("a.txt"), "hello"));
    FileStatus st;
    ASSERT_FALSE(File::query(w("a.txt"), st));
    EXPECT_TRUE(st.exists());
    EXPECT_TRUE(st.isFile());
    EXPECT_FALSE(st.isDirectory());
    EXPECT_TRUE(st.isReadable());
    EXPECT_EQ(st.getSize(), 5);
    struct stat raw;
    ASSERT_EQ(::stat(at("a.txt").c_str(), &raw), 0);
    EXPECT_EQ(st.getLastModifiedDate(), static_cast<int64_t>(raw.st_mtime));
    EXPECT_GT(st.getCreationDate(), 0);

    ASSERT_FALSE(File::query(Filename(IString()), st));  // the empty path does not exist
    EXPECT_FALSE(st.exists());

    // A missing path is no error and leaves a zeroed status.
    st.setSize(77);
    ASSERT_FALSE(File::query(w("missing/x"), st));
    EXPECT_FALSE(st.exists());
    EXPECT_EQ(st.getSize(), 0);

    ASSERT_FALSE(File::query(wide(dir.path()), st));
    EXPECT_TRUE(st.exists());
    EXPECT_TRUE(st.isDirectory());
    EXPECT_FALSE(st.isFile());

    File f(w("a.txt"));
    ASSERT_FALSE(f.query(st, true));
    EXPECT_FALSE(st.getOwner().isEmpty());
    EXPECT_STRNE(st.getOwner().asChar(), "Unknown");
}

TEST_F(Files, SizesBeyondTwoGigabytesAreKept)
{
    // A sparse file takes no space but reports its full length.
    const int fd = ::open(at("big").c_str(), O_CREAT | O_WRONLY | O_LARGEFILE, 0600);
    ASSERT_GE(fd, 0);
    const int64_t size = (int64_t{5} << 30) + 3;
    const int rc = ::ftruncate64(fd, size);
    ::close(fd);
    if (rc != 0)
        GTEST_SKIP() << "file system refuses a sparse 5 GiB file";
    FileStatus st;
    ASSERT_FALSE(File::query(w("big"), st));
    EXPECT_EQ(st.getSize(), size);
}

TEST_F(Files, GuardsAndErrorTable)
{
    ASSERT_TRUE(writeFile(at("a"), "abc"));
    File f(w("a"));
    ASSERT_TRUE(f.isValid());
    EXPECT_EQ(f.close().num(), 8);
    ASSERT_FALSE(f.open(krOS::FileModeRead));
    EXPECT_EQ(f.open(krOS::FileModeRead).num(), 9);
    File other(w("b"));
    EXPECT_EQ(f.copyTo(other).num(), 9);
    EXPECT_EQ(f.deleteSelf().num(), 9);
    EXPECT_EQ(f.makeDirectory().num(), 9);
    EXPECT_FALSE(f.close());
    kr::vector<IString> names;
    EXPECT_EQ(f.readDir(names, false).num(), 10);
    // Read and write together is refused by the runtime's rules.
    EXPECT_EQ(f.open(krOS::FileModeRead | krOS::FileModeWrite).num(), 4);
    EXPECT_EQ(File(w("missing")).open(krOS::FileModeRead).num(), 18);

    EXPECT_FALSE(File::getError(0));
    EXPECT_EQ(File::getError(13).num(), 13);
    EXPECT_STREQ(File::getError(13).message(), "The directory is not empty");
    EXPECT_STREQ(File::getError(19).message(), "Cannot become the parent of a root directory");
}

TEST_F(Files, ReadsReportEndOfFileWithTheLastBytes)
{
    File f(w("data"));
    ASSERT_FALSE(f.open(krOS::FileModeWrite));
    std::size_t n = 0;
    ASSERT_FALSE(f.write("hello", 5, &n));
    EXPECT_EQ(n, 5u);
    ASSERT_FALSE(f.close());

    ASSERT_FALSE(f.open(krOS::FileModeRead | krOS::FileModeText));
    char buf[16] = {0};
    EXPECT_FALSE(f.read(buf, 3, &n));
    EXPECT_EQ(n, 3u);
    const krUtil::Error e = f.read(buf, sizeof buf, &n);
    EXPECT_EQ(e.num(), 3);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(std::string(buf, 2), "lo");
    ASSERT_FALSE(f.close());

    // Append mode reads and appends.
    ASSERT_FALSE(f.open(krOS::FileModeAppend | krOS::FileModeText));
    ASSERT_FALSE(f.write("!", 1, nullptr));
    ASSERT_FALSE(f.close());
    EXPECT_EQ(readFile(at("data")), "hello!");
}

TEST_F(Files, ClosingReportsDataThatCouldNotBeWritten)
{
    // /dev/full takes writes into the buffer and fails them when flushed.
    if (!ostest::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    File f(IString(u"/dev/full"));
    ASSERT_FALSE(f.open(krOS::FileModeWrite));
    ASSERT_FALSE(f.write("x", 1, nullptr));
    EXPECT_EQ(f.close().num(), 4);
}

TEST_F(Files, FreeTestsAndReservedNames)
{
    ASSERT_TRUE(writeFile(at("f"), "x"));
    EXPECT_TRUE(krOS::doesFileExist(Filename(wide(dir.path()))));
    EXPECT_TRUE(krOS::doesFileExist(Filename(w("f"))));
    EXPECT_FALSE(krOS::doesFileExist(Filename(w("none"))));
    EXPECT_TRUE(krOS::isFileWritable(Filename(w("f"))));
    EXPECT_FALSE(krOS::isFileWritable(Filename(w("none"))));
    EXPECT_TRUE(krOS_DoesDirectoryExist(at("f").c_str()));
    EXPECT_TRUE(krOS_DoesFileExist(at("f").c_str()));
    EXPECT_FALSE(krOS_IsFileWriteable(at("none").c_str()));

    struct Case {
        const char* name;
        bool reserved;
    };
    const Case cases[] = {
        {"CON", true},      {"nul.txt", true}, {"com1.txt", true}, {"LPT9", true}, {"dir/aux", true},
        {"COM0", false},    {"LPT0", false},   {"CONFIG", false},  {"COM10", false}, {"con.tar.gz", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(krOS::isWindowsReservedDeviceName(Filename(c.name)), c.reserved) << c.name;
}

TEST_F(Files, ReadOnlyFilesAreNotWritableForAnOrdinaryUser)
{
    // Root may write anything: the check runs as an unprivileged user, in a
    // folder that user can reach.
    ostest::TempDir shared(P_tmpdir);
    ASSERT_TRUE(shared.ok());
    ASSERT_EQ(::chmod(shared.path().c_str(), 0755), 0);
    const std::string path = shared / "ro";
    ASSERT_TRUE(writeFile(path, "x"));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const int status = ostest::runUnprivileged([&] {
        FileStatus st;
        if (File::query(wide(path), st) || !st.exists() || !st.isReadable() || st.isWritable())
            return false;
        File f(wide(path));
        return f.open(krOS::FileModeWrite).num() == 4 && !krOS::isFileWritable(Filename(wide(path)));
    });
    if (status == 3)
        GTEST_SKIP() << "cannot switch to an unprivileged user";
    EXPECT_EQ(status, 0);
}

TEST_F(Files, CopyMoveRenameAndDelete)
{
    ASSERT_TRUE(writeFile(at("src"), "payload"));
    ASSERT_EQ(::chmod(at("src").c_str(), 0640), 0);
    EXPECT_FALSE(krOS::fileCopy(Filename(w("src")), Filename(w("dst")), false));
    EXPECT_EQ(readFile(at("dst")), "payload");
    struct stat st;
    ASSERT_EQ(::stat(at("dst").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Without overwrite an existing target stays; with it, it is replaced.
    ASSERT_TRUE(writeFile(at("dst"), "old"));
    krUtil::Error e = krOS::fileCopy(Filename(w("src")), Filename(w("dst")), false);
    EXPECT_EQ(e.num(), 3);
    EXPECT_NE(std::string(e.message()).find(at("src")), std::string::npos);
    EXPECT_NE(std::string(e.message()).find(at("dst")), std::string::npos);
    EXPECT_EQ(readFile(at("dst")), "old");
    EXPECT_FALSE(krOS::fileCopy(at("src").c_str(), at("dst").c_str(), true));
    EXPECT_EQ(readFile(at("dst")), "payload");
    EXPECT_EQ(krOS::fileCopy(Filename(w("nothing")), Filename(w("x")), true).num(), 2);
    // The same file under another spelling is never emptied.
    EXPECT_TRUE(krOS::fileCopy(Filename(w("src")), Filename(wide(dir.path() + "/./src")), true));
    EXPECT_EQ(readFile(at("src")), "payload");

    // Rename within a folder, across folders (a move that overwrites).
    ASSERT_EQ(::mkdir(at("sub").c_str(), 0755), 0);
    EXPECT_FALSE(krOS::fileRename(Filename(w("dst")), Filename(w("renamed"))));
    EXPECT_FALSE(ostest::exists(at("dst")));
    ASSERT_TRUE(writeFile(at("sub/renamed"), "will be replaced"));
    EXPECT_FALSE(krOS::fileRename(Filename(w("renamed")), Filename(w("sub/renamed"))));
    EXPECT_EQ(readFile(at("sub/renamed")), "payload");
    EXPECT_FALSE(ostest::exists(at("renamed")));
    e = krOS::fileRename(Filename(w("gone")), Filename(w("other")));
    EXPECT_EQ(e.num(), 6);
    EXPECT_NE(std::string(e.message()).find("name not found."), std::string::npos);

    // A failed move keeps its source.
    EXPECT_TRUE(krOS::fileMove(Filename(w("src")), Filename(w("nodir/x")), true));
    EXPECT_TRUE(ostest::exists(at("src")));
    EXPECT_FALSE(krOS::fileMove(Filename(w("src")), Filename(w("moved")), false));
    EXPECT_FALSE(ostest::exists(at("src")));
    EXPECT_EQ(readFile(at("moved")), "payload");

    EXPECT_FALSE(krOS::fileDelete(Filename(w("moved"))));
    EXPECT_EQ(krOS::fileDelete(Filename(w("moved"))).num(), 1);
}

TEST_F(Files, FlatCopyAndHeaderReads)
{
    ASSERT_TRUE(writeFile(at("h"), "HEADER"));
    char buf[16] = {0};
    EXPECT_EQ(krOS_ReadHeaderFromFile(at("h").c_str(), buf, 6), 6);
    EXPECT_EQ(std::string(buf, 6), "HEADER");
    EXPECT_EQ(krOS_ReadHeaderFromFile(at("h").c_str(), buf, 7), -1);
    EXPECT_EQ(krOS_ReadHeaderFromFile(at("h").c_str(), buf, 0), 0);
    EXPECT_EQ(krOS_ReadHeaderFromFile(at("h").c_str(), nullptr, 3), -1);
    EXPECT_EQ(krOS_ReadHeaderFromFile(at("h").c_str(), buf, -1), -1);
    EXPECT_EQ(krOS_ReadHeaderFromFile(at("none").c_str(), buf, 3), -1);
    EXPECT_EQ(krOS_ReadHeaderFromFileW(w("h").asWChar(), buf, 2), 2);

    EXPECT_TRUE(krOS_CopyFileTo(at("h").c_str(), at("h2").c_str()));
    EXPECT_EQ(readFile(at("h2")), "HEADER");
    EXPECT_FALSE(krOS_CopyFileTo(at("none").c_str(), at("h3").c_str()));
}

TEST_F(Files, FilesystemReportsSpaceInKiB)
{
    krOS::Filesystem fs(w("any-file"));
    ASSERT_FALSE(fs.stat());
    EXPECT_EQ(fs.blockSize(), 1024u);
    EXPECT_GT(fs.size(), 0u);
    EXPECT_LE(fs.avail(), fs.size());
    EXPECT_FALSE(fs.isRemote());
    EXPECT_EQ(utf8(fs.filename()), at("any-file"));

    krOS::Filesystem relative(IString(u"relative-name"));
    EXPECT_FALSE(relative.stat());
    krOS::Filesystem missing(w("no/such/folder/x"));
    EXPECT_EQ(missing.stat().num(), 1);
}

// --- Directory walks ----------------------------------------------------------------

std::vector<std::string> walk(const std::string& start, const char* pruneName = nullptr)
{
    std::vector<std::string> seen;
    krOS::DirectoryIterator it(wide(start));
    while (it.valid()) {
        std::string name = utf8(it.getName());
        if (name.compare(0, start.size(), start) == 0)
            name = "<start>" + name.substr(start.size());
        seen.push_back(name + (it.onDirectory() ? "/" : ""));
        if (pruneName && name.size() >= std::strlen(pruneName) &&
            name.compare(name.size() - std::strlen(pruneName), std::string::npos, pruneName) == 0)
            it.prune();
        it.next();
    }
    return seen;
}

TEST_F(Files, DirectoryWalkIsBreadthFirstAndSorted)
{
    for (const char* d : {"b", "a", "a/z", "a/y"})
        ASSERT_EQ(::mkdir(at(d).c_str(), 0755), 0);
    for (const char* f : {"c.txt", "B.txt", "a/z/deep", "a/file", "b/inner"})
        ASSERT_TRUE(writeFile(at(f), f));
    const std::vector<std::string> expected = {
        "<start>/",        "<start>/B.txt", "<start>/a/",      "<start>/b/",         "<start>/c.txt",
        "<start>/a/file",  "<start>/a/y/",  "<start>/a/z/",    "<start>/b/inner",    "<start>/a/z/deep",
    };
    EXPECT_EQ(walk(dir.path()), expected);
    // A trailing separator on the start changes nothing.
    EXPECT_EQ(walk(dir.path() + "//").size(), expected.size());

    const std::vector<std::string> pruned = {"<start>/", "<start>/B.txt", "<start>/a/", "<start>/b/",
                                             "<start>/c.txt", "<start>/b/inner"};
    EXPECT_EQ(walk(dir.path(), "/a"), pruned);
    EXPECT_EQ(walk(dir.path(), "<start>").size(), 1u);
}

TEST_F(Files, DirectoryWalkNeverFollowsLinks)
{
    ostest::TempDir outside;
    ASSERT_TRUE(writeFile(outside / "secret", "x"));
    ASSERT_EQ(::mkdir(at("d").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(outside.path().c_str(), at("d/link").c_str()), 0);
    // A loop would never end if links were followed.
    ASSERT_EQ(::symlink(dir.path().c_str(), at("d/loop").c_str()), 0);
    const std::vector<std::string> expected = {"<start>/", "<start>/d/", "<start>/d/link", "<start>/d/loop"};
    EXPECT_EQ(walk(dir.path()), expected);
    // A start that is a link is walked as named.
    ASSERT_EQ(::symlink(at("d").c_str(), at("start").c_str()), 0);
    EXPECT_EQ(walk(at("start")).size(), 3u);
}

TEST_F(Files, DirectoryWalkOfAFileOrNothing)
{
    EXPECT_FALSE(krOS::DirectoryIterator(w("missing")).valid());
    ASSERT_TRUE(writeFile(at("f"), "x"));
    const std::vector<std::string> one = {"<start>"};
    EXPECT_EQ(walk(at("f")), one);
}

}  // namespace
