#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/OS/Filename.h"
#include "OSTestUtil.h"

using krOS::Filename;
using krString::IString;
using ostest::utf8;
using ostest::wide;

namespace {

// Worked cases are written with '|' for the separator under test and '-'
// for an empty part, so that one table serves both separators.
std::string withSep(std::string s, char sep)
{
    for (char& c : s)
        if (c == '|')
            c = sep;
    return s;
}

struct SplitCase {
    const char* input;
    const char* name;
    const char* prefix;
    const char* dirname;
    const char* basename;
    const char* trunk;
    const char* suffix;
};

std::string part(const char* p, char sep) { return std::string(p) == "-" ? std::string() : withSep(p, sep); }

void expectSplit(const SplitCase& c, char sep)
{
    const Filename f(wide(withSep(c.input, sep)), static_cast<krwchar>(sep));
    SCOPED_TRACE(std::string("input ") + withSep(c.input, sep));
    EXPECT_EQ(utf8(f.name()), part(c.name, sep));
    EXPECT_EQ(utf8(f.prefix()), part(c.prefix, sep));
    EXPECT_EQ(utf8(f.dirname()), part(c.dirname, sep));
    EXPECT_EQ(utf8(f.basename()), part(c.basename, sep));
    EXPECT_EQ(utf8(f.baseTrunk()), part(c.trunk, sep));
    EXPECT_EQ(utf8(f.baseSuffix()), part(c.suffix, sep));
}

TEST(FilenameSplit, WindowsFormWorkedExamples)
{
    const SplitCase cases[] = {
        {"C:/Work//a.b.txt", "C:|Work|a.b.txt", "C:", "C:|Work", "a.b.txt", "a.b", "txt"},
        {"C:|", "C:|", "C:", "C:|", "-", "-", "-"},
        {"C:file", "C:file", "C:", "C:", "file", "file", "-"},
        {"||srv|share|d|f.x", "||srv|share|d|f.x", "||srv|share", "||srv|share|d", "f.x", "f", "x"},
        {"||srv|share|f", "||srv|share|f", "||srv|share", "||srv|share", "f", "f", "-"},
        {"||srv|share|", "||srv|share", "||srv|share", "||srv|share", "-", "-", "-"},
        {"||srv", "||srv", "||srv", "||srv", "-", "-", "-"},
        {"///a", "||a", "||a", "||a", "-", "-", "-"},
        {"dir|", "dir", "-", "-", "dir", "dir", "-"},
        {"|f", "|f", "-", "|", "f", "f", "-"},
        {"a|b|..|c", "a|c", "-", "a", "c", "c", "-"},
        {"..|..|x", "..|..|x", "-", "..|..", "x", "x", "-"},
        {".|..|x", "..|x", "-", "..", "x", "x", "-"},
        {"a.", "a.", "-", "-", "a.", "a", "-"},
        {"..", "..", "-", "-", "..", ".", "-"},
        {".profile", ".profile", "-", "-", ".profile", "-", "profile"},
        {"a|.", "a|.", "-", "a", ".", "-", "-"},
        {"", "-", "-", "-", "-", "-", "-"},
    };
    for (const SplitCase& c : cases)
        expectSplit(c, '\\');
}

TEST(FilenameSplit, PosixFormHasNoDrivesOrShares)
{
    const SplitCase cases[] = {
        {"/usr//lib/a.b.so", "/usr/lib/a.b.so", "-", "/usr/lib", "a.b.so", "a.b", "so"},
        {"\\usr\\lib\\x", "/usr/lib/x", "-", "/usr/lib", "x", "x", "-"},
        {"/", "/", "-", "/", "-", "-", "-"},
        {"///", "/", "-", "/", "-", "-", "-"},
        {"/f", "/f", "-", "/", "f", "f", "-"},
        {"dir/", "dir", "-", "-", "dir", "dir", "-"},
        // A colon is an ordinary character here.
        {"C:file", "C:file", "-", "-", "C:file", "C:file", "-"},
        {"C:/x", "C:/x", "-", "C:", "x", "x", "-"},
        {"\\\\srv\\share\\f", "//srv/share/f", "-", "//srv/share", "f", "f", "-"},
        // ".." after a folder is the system's to resolve: the folder may
        // be a link.
        {"a/b/../c", "a/b/../c", "-", "a/b/..", "c", "c", "-"},
        {"./../x", "../x", "-", "..", "x", "x", "-"},
        {".profile", ".profile", "-", "-", ".profile", "-", "profile"},
    };
    for (const SplitCase& c : cases) {
        const Filename f(wide(c.input));  // default separator
        SCOPED_TRACE(std::string("input ") + c.input);
        EXPECT_EQ(f.getSeparator(), u'/');
        EXPECT_EQ(utf8(f.name()), part(c.name, '/'));
        EXPECT_EQ(utf8(f.prefix()), part(c.prefix, '/'));
        EXPECT_EQ(utf8(f.dirname()), part(c.dirname, '/'));
        EXPECT_EQ(utf8(f.basename()), part(c.basename, '/'));
        EXPECT_EQ(utf8(f.baseTrunk()), part(c.trunk, '/'));
        EXPECT_EQ(utf8(f.baseSuffix()), part(c.suffix, '/'));
    }
}

// The other form takes ".." by name, as its system does; the POSIX form
// only where the text alone tells the folder (the root, this folder), and
// leaves the rest for the file system.
TEST(FilenameCanonical, UpComponentsCollapseButNeverLeaveTheRoot)
{
    struct Case {
        const char* input;
        const char* windows;
        const char* posix;
    };
    // Written with '|'.
    const Case cases[] = {
        {"..|..|a|..|b", "..|..|a|..|b", "..|..|a|..|b"},  // first up component follows ".."
        {"..|a|..|b", "..|b", "..|a|..|b"},
        {"a|..|..|x", "..|x", "a|..|..|x"},
        {"a|.|b", "a|.|b", "a|.|b"},
        {"a|b|..", "a|b|..", "a|b|.."},
        {"|..|x", "|x", "|x"},
        {"|..|..|x", "|x", "|x"},
        {"|a|..|..|x", "|x", "|a|..|..|x"},
        {"a|b|c|..|..|d", "a|d", "a|b|c|..|..|d"},
        {".|..|..|x", "..|..|x", "..|..|x"},
    };
    for (const Case& c : cases) {
        for (char sep : {'\\', '/'}) {
            const Filename f(wide(withSep(c.input, sep)), static_cast<krwchar>(sep));
            EXPECT_EQ(utf8(f.name()), withSep(sep == '/' ? c.posix : c.windows, sep)) << withSep(c.input, sep);
        }
    }
    EXPECT_EQ(utf8(Filename(wide("C:\\..\\x"), u'\\').name()), "C:\\x");
    EXPECT_EQ(utf8(Filename(wide("C:\\a\\..\\..\\x"), u'\\').name()), "C:\\x");
    // Without drives, "C:" is an ordinary folder name.
    EXPECT_EQ(utf8(Filename(wide("C:/../x")).name()), "C:/../x");
}

TEST(FilenameCanonical, AssignmentKeepsTheNamesOwnSeparatorAndDropsTheSplit)
{
    Filename f(wide("a\\b.txt"), u'\\');
    const IString& before = f.basename();
    EXPECT_EQ(utf8(before), "b.txt");
    f = wide("x/y/z.doc");
    EXPECT_EQ(utf8(f.name()), "x\\y\\z.doc");
    EXPECT_EQ(utf8(f.basename()), "z.doc");
    EXPECT_EQ(utf8(f.dirname()), "x\\y");

    Filename g;
    g = f;
    EXPECT_EQ(g.getSeparator(), u'\\');
    EXPECT_EQ(utf8(g.baseSuffix()), "doc");

    // A copy of a '/' name splits exactly like its source.
    const Filename posix(wide("/srv/data/file.tar.gz"));
    const Filename copy(posix);
    EXPECT_EQ(copy.components(), posix.components());
    ASSERT_EQ(copy.components().size(), 5);
    EXPECT_EQ(utf8(copy.components()[3]), "file.tar");
}

TEST(FilenameAbsolute, DependsOnTheForm)
{
    struct Case {
        const char* input;
        krwchar sep;
        bool absolute;
    };
    const Case cases[] = {
        {"\\\\srv\\share", u'\\', true}, {"C:\\x", u'\\', true},  {"C:\\", u'\\', true},
        {"\\x", u'\\', false},           {"C:", u'\\', false},    {"C:x", u'\\', false},
        {"x", u'\\', false},             {"", u'\\', false},      {"/usr/bin", u'/', true},
        {"/", u'/', true},               {"usr/bin", u'/', false}, {"C:/x", u'/', false},
        {"", u'/', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Filename(wide(c.input), c.sep).isAbsolute(), c.absolute)
            << c.input << " with separator " << static_cast<char>(c.sep);
}

TEST(FilenameJoin, JoinsWithTheSeparatorAndCleansUp)
{
    auto winJoin = [](const char* a, const char* b) {
        return utf8(Filename(Filename(wide(a), u'\\'), Filename(wide(b), u'\\')).name());
    };
    EXPECT_EQ(winJoin("C:", "x"), "C:x");
    EXPECT_EQ(winJoin("C:\\", "x"), "C:\\x");
    EXPECT_EQ(winJoin("a", "\\b"), "a\\b");
    EXPECT_EQ(winJoin("a", ""), "a");
    EXPECT_EQ(winJoin("", ""), "");
    EXPECT_EQ(winJoin("", "b\\..\\c"), "c");

    EXPECT_EQ(utf8(Filename::join(wide("a/"), wide("/b"))), "a/b");
    EXPECT_EQ(utf8(Filename::join(wide("/usr"), wide("lib"))), "/usr/lib");
    EXPECT_EQ(utf8(Filename::join(wide(""), wide("x//y/"))), "x/y");
    EXPECT_EQ(utf8(Filename::join(wide("a"), wide(""))), "a");
    EXPECT_EQ(utf8(Filename::join(wide(""), wide(""))), "");
    // Joining converts no separators; a name built from the text does.
    EXPECT_EQ(utf8(Filename::join(wide("a\\b"), wide("c"))), "a\\b/c");
    EXPECT_EQ(utf8(Filename(wide("a\\b/c")).name()), "a/b/c");
    EXPECT_EQ(utf8(Filename::join(wide("/a"), wide("b"), wide("c"))), "/a/b/c");
    EXPECT_EQ(utf8(Filename::join(wide("/a"), wide("b"), wide("c"), wide("../d"))), "/a/b/c/../d");
    EXPECT_EQ(utf8(Filename(wide("/x"), wide("../y")).name()), "/x/../y");
}

TEST(FilenameNarrow, ConvertsFromTheCodePageAndKeepsTheSeparator)
{
    const Filename f("C:/dir/file.ils", '\\');
    EXPECT_EQ(utf8(f.name()), "C:\\dir\\file.ils");
    EXPECT_EQ(utf8(f.baseSuffix()), "ils");
    const Filename g(krString::CString("/a//b/"));
    EXPECT_EQ(utf8(g.name()), "/a/b");
    EXPECT_EQ(utf8(Filename(static_cast<const char*>(nullptr)).name()), "");
}

TEST(FilenameFlat, WritesThePartsOfNarrowPaths)
{
    char out[64];
    krOS_FilenameDirname("/usr/lib/x.so", out);
    EXPECT_STREQ(out, "/usr/lib");
    krOS_FilenameBasename("/usr/lib/x.so", out);
    EXPECT_STREQ(out, "x.so");
    krOS_FilenameBaseTrunk("/usr/lib/x.so", out);
    EXPECT_STREQ(out, "x");
    krOS_FilenameBaseSuffix("/usr/lib/x.so", out);
    EXPECT_STREQ(out, "so");
    krOS_FilenamePrefix("/usr/lib/x.so", out);
    EXPECT_STREQ(out, "");
    krOS_FilenameJoin("/usr/", "lib", out);
    EXPECT_STREQ(out, "/usr/lib");
}

TEST(FilenameFileSystem, MakesDirectoriesAndChangesTheCurrentOne)
{
    ostest::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const Filename sub(wide(dir / "sub"));
    EXPECT_TRUE(sub.makeDir());
    EXPECT_TRUE(ostest::isDir(dir / "sub"));
    EXPECT_FALSE(sub.makeDir());  // exists
    // Only one level is made.
    EXPECT_FALSE(Filename(wide(dir / "p/q")).makeDir());
    EXPECT_EQ(krOS_FilenameMakeDir((dir / "flat").c_str()), 1);
    EXPECT_TRUE(ostest::isDir(dir / "flat"));

    Filename original;
    original.getCwd();
    ASSERT_FALSE(original.isEmpty());
    ASSERT_TRUE(sub.setCwd());
    Filename now;
    now.getCwd();
    char* real = ::realpath((dir / "sub").c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(utf8(now.name()), real);
    std::free(real);
    EXPECT_TRUE(original.setCwd());
    EXPECT_FALSE(Filename(wide(dir / "missing")).setCwd());
}

}  // namespace

namespace {

// What the system reaches at a path: the file's inode, or the error.
struct Reached {
    ino_t inode = 0;
    int error = 0;
    bool operator==(const Reached& o) const { return inode == o.inode && error == o.error; }
};

Reached reached(const std::string& path)
{
    struct stat st;
    Reached r;
    if (::stat(path.c_str(), &st) == 0)
        r.inode = st.st_ino;
    else
        r.error = errno;
    return r;
}

std::string realOf(const std::string& path)
{
    char* r = ::realpath(path.c_str(), nullptr);
    const std::string out = r ? r : "";
    std::free(r);
    return out;
}

}  // namespace

// Every order of folders, links to folders (relative, absolute, through
// another link), a link to the file, "." and ".." up to a depth (3, or
// KR_PATH_WALK_DEPTH), ending in the document, a link to it or a name with
// no file yet: the name Filename keeps reaches what the system reaches at
// the path, and resolvedPath names it as realpath(3) does; a new file is
// its folder's real path and its name.
TEST(ResolvedPath, ReachesWhatTheSystemOpensInEveryOrderOfLinksAndUps)
{
    ostest::TempDir made;
    ASSERT_TRUE(made.ok());
    // Deep enough that the ups stay inside the test's folder.
    const std::string base = realOf(made.path());
    ASSERT_FALSE(base.empty());
    std::string root = base;
    for (const char* level : {"/u", "/v", "/w", "/x", "/y"}) {
        root += level;
        ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    }
    ASSERT_EQ(::mkdir((root + "/p").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root + "/p/q").c_str(), 0700), 0);
    ASSERT_TRUE(ostest::writeFile(root + "/p/doc.ils", "the document"));
    ASSERT_TRUE(ostest::writeFile(root + "/doc.ils", "another document of that name"));
    ASSERT_TRUE(ostest::writeFile(root + "/p/q/doc.ils", "a third"));
    ASSERT_EQ(::symlink("p/q", (root + "/ql").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/p/q").c_str(), (root + "/qa").c_str()), 0);
    ASSERT_EQ(::symlink("p", (root + "/pl").c_str()), 0);
    ASSERT_EQ(::symlink("pl/q", (root + "/pq").c_str()), 0);
    ASSERT_EQ(::symlink("doc.ils", (root + "/p/dl").c_str()), 0);
    ASSERT_EQ(::symlink("../p/doc.ils", (root + "/p/q/dl").c_str()), 0);

    // The case as a person meets it: ql/../doc.ils is p/doc.ils.
    EXPECT_EQ(krOS::resolvedPath(root + "/ql/../doc.ils"), root + "/p/doc.ils");
    EXPECT_EQ(reached(utf8(Filename(wide(root + "/ql/../doc.ils")).name())), reached(root + "/p/doc.ils"));
    EXPECT_EQ(krOS::resolvedPath(root + "/ql/../new.ils"), root + "/p/new.ils");

    const char* const parts[] = {"p", "q", "ql", "qa", "pl", "pq", "..", "."};
    const char* const ends[] = {"doc.ils", "dl", "new.ils"};
    const char* deep = std::getenv("KR_PATH_WALK_DEPTH");
    const int depth = deep ? std::min(std::atoi(deep), 5) : 3;
    std::vector<std::vector<int>> orders = {{}};
    for (std::size_t at = 0; at < orders.size(); ++at)
        if (static_cast<int>(orders[at].size()) < depth)
            for (int k = 0; k < 8; ++k) {
                std::vector<int> longer = orders[at];
                longer.push_back(k);
                orders.push_back(longer);
            }
    int opened = 0, fresh = 0;
    for (const std::vector<int>& order : orders) {
        std::string folder = root;
        for (int k : order)
            folder += std::string("/") + parts[k];
        for (const char* end : ends) {
            const std::string path = folder + "/" + end;
            SCOPED_TRACE(path);
            const Reached system = reached(path);
            EXPECT_EQ(reached(utf8(Filename(wide(path)).name())), system);
            const std::string resolved = krOS::resolvedPath(path);
            if (system.error == 0) {
                ++opened;
                EXPECT_EQ(resolved, realOf(path));
                EXPECT_EQ(reached(resolved), system);
            } else if (system.error == ENOENT && !realOf(folder).empty()) {
                ++fresh;
                const std::string real = realOf(folder);
                EXPECT_EQ(resolved, (real == "/" ? std::string() : real) + "/" + end);
            } else {
                EXPECT_EQ(resolved, path);
            }
        }
    }
    // The walk met files, new names and folders that are not there.
    EXPECT_GT(opened, 100);
    EXPECT_GT(fresh, 100);
}
