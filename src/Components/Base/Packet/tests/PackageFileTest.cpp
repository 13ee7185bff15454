/*
 * Exercises a package format in which one file holds many named entries, checking both the
 * ioPackageFile interface and the exact bytes on disk. A package is a fixed header, a 24-byte
 * pointer, the entries' data and a directory the pointer leads to; added entries count for later
 * readers only after update() has written a directory and then the pointer to it. The helpers
 * build such files by hand or read the directory back without ioPackageFile, so its results are
 * compared with an independent view. The tests cover layout, refusal of damaged files, reuse of
 * free space, name rules, writing in place, copying between packages, expanding, and saves cut off
 * after a set number of writes. Those last tests use a process-wide write limit, which the fixture
 * lifts again after each test.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/Packet/PackageFile.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/StreamEndpoints.h"
#include "Base/Packet/WriteContext.h"
#include "Base/Utility/Error.h"
#include "FilterTestUtil.h"
#include "PacketTestTypes.h"

using namespace packettest;

namespace {

// One directory record in the order the file stores it: name, offset, size, stamp, compressed
// flag. An empty name marks free space and the name "." marks the end of the data, so both appear
// in listings beside real entries.
struct Listed {
    std::string name;
    int64_t offset, size, stamp;
    bool compressed;
    // The stamp is left out on purpose of the comparison, so expected listings can write 0 where
    // the real value is the source file's modification time. Tests that care about stamps check
    // getTimeStamp() or compare whole files.
    bool operator==(const Listed& o) const
    {
        return name == o.name && offset == o.offset && size == o.size && compressed == o.compressed;
    }
};

// Lets gtest print a failed listing comparison as readable records, for example {a 85 4} or {alpha
// 85 40 z} for a compressed one. The stamp is not printed, as it plays no part in equality.
std::ostream& operator<<(std::ostream& os, const Listed& e)
{
    return os << "{" << e.name << " " << e.offset << " " << e.size << (e.compressed ? " z" : "") << "}";
}

// The header is 61 bytes: 1 for the first byte, 28 for each of the two name lines with their
// newlines, 2 for "1" and 2 for "@". The "@" therefore sits at index 59, the pointer field starts
// at 61 and data starts at 85. Many literal offsets in the tests rest on these numbers.
const std::string kHeader = std::string("\x8F", 1) + "QuendrixPortablePackageFile\neliFegakcaPelbatroPxirdneuQ\n1\n@\n";

// Builds the fixed-width pointer field: digits padded with spaces to 23 characters plus a newline,
// 24 in all. The constant width lets a save replace the pointer without moving any data. For 95 it
// gives two digits, 21 spaces and the newline.
std::string pointerText(int64_t v)
{
    std::string s = std::to_string(v);
    s.resize(23, ' ');
    return s + "\n";
}

// The directory as the file lists it, read with a registry of our own.
std::vector<Listed> listDirectory(const std::string& path)
{
    const std::string bytes = readBytes(path);
    std::vector<Listed> out;
    // 85 is the 61-byte header plus the 24-byte pointer. Anything shorter has no complete pointer
    // to follow, and the empty result then fails the caller's comparison.
    if (bytes.size() < 85)
        return out;
    // atoll stops at the padding spaces, so the whole 24-byte field can be passed without trimming
    // it first.
    const int64_t at = std::atoll(bytes.substr(61, 24).c_str());
    ioBufferedStreamInput in;
    in.openFile(wide(path));
    in.seek(at);
    // The callback runs for each "package.entry" packet and appends to out, so the result keeps
    // the file's order. The fields carry no names in the stream, so these reads must stay in the
    // same order as the writes in rawPackage.
    TestRegistry reg(true, {new LambdaType("package.entry", [&](ioReadContext& r) {
                         Listed e;
                         const char* n = r.readCString();
                         e.name = n ? n : "?";
                         e.offset = r.readInt64();
                         e.size = r.readInt64();
                         e.stamp = r.readInt64();
                         e.compressed = r.readBool();
                         out.push_back(e);
                     })});
    ioReadContext* c = ioReadContextAlloc(in, &reg);
    EXPECT_NE(c, nullptr);
    if (c) {
        ioClientReadContext client(*c);
        EXPECT_EQ(c->readFile(client), ioStatusGood);
        // The context is owned here and reads through the stream, so it is deleted before the
        // stream is closed. The client context lives only inside this block and is still in scope
        // at this point, so nothing may use it after the delete.
        delete c;
    }
    in.close();
    return out;
}

// A package file made byte by byte: header, data and a directory listing
// whatever the test gives, for files no writer of ours would make.
std::string rawPackage(const TempDir& dir, const std::string& data, const std::vector<Listed>& entries,
                       const std::string& header = kHeader)
{
    // The directory is first written as a packet file of its own and then appended as bytes. The
    // scratch name is the same for each call, which works because the result is returned as a
    // string before the next call writes it again.
    const std::string tmp = dir.file("rawdir");
    TestRegistry reg(false, {new LambdaType("package.entry")});
    writePacketFile(tmp, ioWriteBinary, reg, [&](ioWriteContext& w) {
        for (const Listed& e : entries) {
            w.startPacket("package.entry", nullptr);
            w.writeCString(e.name.c_str());
            w.writeInt64(e.offset);
            w.writeInt64(e.size);
            w.writeInt64(e.stamp);
            w.writeBool(e.compressed);
            w.endPacket();
        }
    });
    // The directory follows the data directly, so its position is header plus pointer plus data:
    // 61 + 24 + 10 = 95 for ten bytes of data. It is worked out from the header passed in, so a
    // longer header moves it; the entries' offsets are the caller's and do not move by themselves.
    const int64_t at = static_cast<int64_t>(header.size() + 24 + data.size());
    return header + pointerText(at) + data + readBytes(tmp);
}

std::string entryBytes(const ioPackageFileEntry* e)
{
    if (!e)
        return "<none>";
    ioBufferedStreamInput in;
    in.openPackageFileEntry(e);
    // Compression and checksums have to be switched on after the entry is opened and before the
    // first read. An entry stored as it is must be read without them, as its bytes carry neither.
    if (e->getCompressed()) {
        in.compress(true);
        in.checksum(true);
    }
    std::string s;
    char buf[4096];
    int got;
    while ((got = in.readData(buf, sizeof buf)) > 0)
        s.append(buf, static_cast<size_t>(got));
    in.close();
    return s;
}

// Every named entry with its bytes.
std::map<std::string, std::string> contents(const ioPackageFile& p)
{
    // The package's directory maps names to indexes, and each index goes through getEntry. Free
    // space and the end marker do not show up here, so the expected maps list real entries only.
    std::map<std::string, std::string> m;
    for (auto it = p.getDirectory().begin(); it != p.getDirectory().end(); ++it)
        m[it->first.asUTF8()] = entryBytes(p.getEntry(it->second));
    return m;
}

// Gives each test its own temporary folder and a package path in it. The folder member must stay
// above the path, since members are initialised in the order of declaration and the path is built
// from the folder.
struct PackageFixture : ::testing::Test {
    TempDir dir;
    std::string pkg = dir.file("p.pkg");
    // Writes a source file in the test's folder and returns its path, so it can stand as an
    // argument to addEntry. Using a name again replaces the earlier file.
    std::string src(const char* name, const std::string& bytes)
    {
        const std::string p = dir.file(name);
        writeBytes(p, bytes);
        return p;
    }
    // A fatal assertion returns from the test at once and may skip the line that lifts the write
    // limit. Resetting it here keeps one failed test from making the writes of the next ones fail.
    // The value -1 means no limit.
    void TearDown() override { ioSetFileWriteLimitForTesting(-1); }
};

}  // namespace

// ---------------------------------------------------------------- format

TEST_F(PackageFixture, OneEntryLayout)
{
    ioPackageFile p;
    ASSERT_FALSE(p.open(wide(pkg)));
    // Opening a path that does not exist creates the file at once, with a pointer of -1 because
    // there is no directory yet.
    EXPECT_EQ(readBytes(pkg), kHeader + pointerText(-1));
    EXPECT_FALSE(ioPackageFile::isFilePackageFile(wide(pkg)));  // not until its first directory
    ASSERT_FALSE(p.addEntry(wide(src("ten", "0123456789")), wide("ten.txt"), false));
    ASSERT_FALSE(p.update());
    p.close();

    const std::string bytes = readBytes(pkg);
    EXPECT_EQ(bytes.substr(0, 61), kHeader);
    // The ten data bytes fill 85 to 94, so the directory starts at 95. The end marker in the
    // listing has that same offset.
    EXPECT_EQ(bytes.substr(61, 24), "95" + std::string(21, ' ') + "\n");
    EXPECT_EQ(bytes.substr(85, 10), "0123456789");
    EXPECT_EQ(listDirectory(pkg), (std::vector<Listed>{{"ten.txt", 85, 10, 0, false}, {".", 95, 0, 0, false}}));
    EXPECT_TRUE(ioPackageFile::isFilePackageFile(wide(pkg)));

    ioPackageFile q;
    ASSERT_FALSE(q.open(wide(pkg)));
    // size() counts named entries only, while getEntry by index also reaches the end marker. Index
    // 0 is ten.txt and index 1 is ".", so 2 and -1 lie outside and give null, although size() is
    // 1.
    EXPECT_EQ(q.size(), 1);
    const ioPackageFileEntry* e = q.getEntry(wide("ten.txt"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getPackage(), &q);
    EXPECT_EQ(e->getPackageName(), wide(pkg));
    EXPECT_EQ(e->getSize(), 10);
    struct stat st;
    ::stat(dir.file("ten").c_str(), &st);
    EXPECT_EQ(e->getTimeStamp(), static_cast<int64_t>(st.st_mtime));
    EXPECT_EQ(entryBytes(e), "0123456789");
    EXPECT_EQ(q.getEntry(0), e);
    EXPECT_EQ(q.getEntry(1)->getName(), wide("."));
    EXPECT_EQ(q.getEntry(2), nullptr);
    EXPECT_EQ(q.getEntry(-1), nullptr);
}

TEST_F(PackageFixture, OpenRefusesFilesThatAreNoPackage)
{
    const std::string data = "0123456789";
    // The listing that the damaged ones vary: a covers 85 to 88, b covers 89 to 94, and the end
    // marker stands at 95, where the directory begins. Each record must start exactly where the
    // one before it ends.
    const std::vector<Listed> good = {{"a", 85, 4, 1, false}, {"b", 89, 6, 1, false}, {".", 95, 0, 0, false}};
    const std::string goodFile = rawPackage(dir, data, good);
    std::string dotFirst = goodFile;
    dotFirst[0] = '.';
    std::string badFirst = goodFile;
    badFirst[0] = 'X';
    std::string beyond = goodFile;
    // Points one byte past the end of an otherwise whole file. The replacement is also 24 bytes,
    // so nothing else shifts.
    beyond.replace(61, 24, pointerText(static_cast<int64_t>(goodFile.size()) + 1));
    // Most refused listings break one rule each. In "gap" a ends at 89 but b starts at 90. In
    // "negative size" the sums still reach the directory, 85 + 14 = 99 and 99 - 4 = 95, so only a
    // check of the size itself catches it. In "past the directory" the records join up, 89 + 600 =
    // 689, but run beyond 95. In "bytes before the @" the header grows by 2, so the offsets there
    // are 87, 91 and 97.
    const struct Case {
        const char* what;
        std::string bytes;
        bool opens;
    } cases[] = {
        {"as written", goodFile, true},
        {"first byte a dot", dotFirst, true},
        {"bytes before the @", rawPackage(dir, data,
                                          {{"a", 87, 4, 1, false}, {"b", 91, 6, 1, false}, {".", 97, 0, 0, false}},
                                          kHeader.substr(0, 59) + "xy@\n"),
         true},
        {"first byte", badFirst, false},
        {"pointer -1", kHeader + pointerText(-1) + data, false},
        {"pointer beyond the end", beyond, false},
        {"directory cut short", goodFile.substr(0, goodFile.size() - 3), false},
        {"pointer into the header", kHeader + pointerText(40) + data, false},
        {"short header", kHeader.substr(0, 30), false},
        {"directory not a packet file", kHeader + pointerText(95) + data + "garbage", false},
        {"gap", rawPackage(dir, data, {{"a", 85, 4, 1, false}, {"b", 90, 5, 1, false}, {".", 95, 0, 0, false}}),
         false},
        {"overlap", rawPackage(dir, data, {{"a", 85, 6, 1, false}, {"b", 89, 6, 1, false}, {".", 95, 0, 0, false}}),
         false},
        {"not from the data start",
         rawPackage(dir, data, {{"a", 86, 3, 1, false}, {"b", 89, 6, 1, false}, {".", 95, 0, 0, false}}), false},
        {"past the directory", rawPackage(dir, data, {{"a", 85, 4, 1, false}, {"b", 89, 600, 1, false},
                                                       {".", 689, 0, 0, false}}),
         false},
        {"negative size", rawPackage(dir, data, {{"a", 85, 14, 1, false}, {"b", 99, -4, 1, false},
                                                  {".", 95, 0, 0, false}}),
         false},
        {"no end marker", rawPackage(dir, data, {{"a", 85, 4, 1, false}, {"b", 89, 6, 1, false}}), false},
        {"end marker elsewhere", rawPackage(dir, data, {{"a", 85, 4, 1, false}, {".", 89, 0, 0, false}}), false},
        {"end marker twice", rawPackage(dir, data, {{".", 85, 0, 0, false}, {"a", 85, 10, 1, false},
                                                     {".", 95, 0, 0, false}}),
         false},
        {"repeated name", rawPackage(dir, data, {{"a", 85, 4, 1, false}, {"a", 89, 6, 1, false},
                                                  {".", 95, 0, 0, false}}),
         false},
    };
    for (const Case& c : cases) {
        writeBytes(pkg, c.bytes);
        ioPackageFile p;
        const krUtil::Error e = p.open(wide(pkg));
        // An Error converts to true when something went wrong, so !e means the package opened. The
        // same convention explains ASSERT_FALSE around calls that must succeed throughout these
        // tests.
        EXPECT_EQ(!e, c.opens) << c.what << ": " << e.message();
        if (c.opens) {
            EXPECT_EQ(contents(p), (std::map<std::string, std::string>{{"a", "0123"}, {"b", "456789"}})) << c.what;
        } else {
            // A file that ends before its directory does was cut short.
            const std::string what = c.what;
            const bool cut = what == "pointer beyond the end" || what == "directory cut short" || what == "short header";
            // A refused file gives one of two errors: kEndsEarly when bytes are missing at the
            // end, and 17 when what is there makes no sense. A new cut-off case must be added to
            // the names above as well, or it will be expected to give 17.
            EXPECT_EQ(e.num(), cut ? ioPackageFile::kEndsEarly : 17) << c.what;
            // After a refused open the object must be as if never opened, with no file name and no
            // entries, and the file must keep its bytes. Opening may create a new file, but it
            // must not turn an unsuitable one into a package.
            EXPECT_TRUE(p.getPackageFileName().isEmpty()) << c.what;
            EXPECT_EQ(p.size(), 0) << c.what;
            EXPECT_EQ(readBytes(pkg), c.bytes) << c.what << ": the file is not changed";
        }
    }
    // These are exactly the bytes a new package holds before its first update, so a package closed
    // without any update cannot be opened again.
    writeBytes(pkg, kHeader + pointerText(-1));
    ioPackageFile p;
    EXPECT_STREQ(p.open(wide(pkg)).message(), ("The file is not a package file: " + pkg).c_str());
}

TEST_F(PackageFixture, SharedStringsInTheDirectoryAreFreed)
{
    // The directory reader uses no shared strings: whatever a file defines
    // must be freed by the read, whether the directory is accepted or not.
    const std::string data = "0123456789";
    // The directory is spelled out in the text form of a packet file, which makes it possible to
    // place string packets between the entries. The table at its end gives the packet numbers used
    // below: 0 for strings, 1 for the end and 2 for entries.
    const std::string asciiHead =
        "^@\n1\n1 0 1\n1 2 4 8 4 8 8\n@\n   0 packetFile_string\n   1 packetFile_EOF\n"
        "   2 package.entry\n@\n";
    const std::string entries = "{ 2 0 \"a\" 85 4 1 0 }\n{ 2 0 \"b\" 89 6 1 0 }\n{ 2 0 \".\" 95 0 0 0 }\n";
    // Shared string definitions that no entry refers to. Two of them use the same index, so the
    // second must not lose the first, and one is empty.
    const std::string strings = "{ 0 1 1 \"stray\" }\n{ 0 1 1 \"again\" }\n{ 0 1 7 \"\" }\n";
    // The three endings lead the reader out by different ways: the end packet, a packet number the
    // table does not declare, and input that stops inside an entry. The strings come first in each
    // case, so they have been read before the ending is reached.
    const struct Case {
        const char* what;
        std::string directory;
        bool opens;
    } cases[] = {
        {"whole directory", asciiHead + strings + entries + "{ 1 0 }\n", true},
        {"damaged directory", asciiHead + strings + entries + "{ 9 0 }\n", false},
        {"cut short", asciiHead + strings + "{ 2 0 \"a\" 85", false},
    };
    for (const Case& c : cases) {
        writeBytes(pkg, kHeader + pointerText(95) + data + c.directory);
        ioPackageFile p;
        const krUtil::Error e = p.open(wide(pkg));
        EXPECT_EQ(!e, c.opens) << c.what << ": " << e.message();
        if (c.opens) {
            EXPECT_EQ(contents(p), (std::map<std::string, std::string>{{"a", "0123"}, {"b", "456789"}}))
                << c.what;
        }
    }
}

TEST_F(PackageFixture, UnopenedAndReadOnlyPackages)
{
    ioPackageFile p;
    // Error 3 means no file is open and error 4 means the file cannot be written. Even without a
    // file the object holds an end marker, so getEntry(0) gives "." while size() is 0.
    EXPECT_EQ(p.update().num(), 3);
    EXPECT_EQ(p.addEntry(wide(src("x", "x")), wide("x"), false).num(), 3);
    EXPECT_EQ(p.deleteEntry(wide("x")).num(), 3);
    EXPECT_EQ(p.getEntry(0)->getName(), wide("."));
    EXPECT_EQ(p.size(), 0);

    ASSERT_FALSE(p.open(wide(pkg)));
    ASSERT_FALSE(p.addEntry(wide(src("x", "x")), wide("x"), false));
    ASSERT_FALSE(p.update());
    p.close();
    ::chmod(pkg.c_str(), 0444);
    // A read-only package still opens and its entries can be read; only the calls that would
    // change it are refused. The refused delete must leave x in place, which the last read
    // confirms.
    ioPackageFile r;
    ASSERT_FALSE(r.open(wide(pkg)));
    EXPECT_FALSE(r.isWritable());
    EXPECT_STREQ(r.update().message(), "The package file is not writable.");
    EXPECT_EQ(r.update().num(), 4);
    EXPECT_EQ(r.addEntry(wide(src("y", "y")), wide("y"), false).num(), 4);
    EXPECT_EQ(r.deleteEntry(wide("x")).num(), 4);
    EXPECT_EQ(entryBytes(r.getEntry(wide("x"))), "x");

    // A missing file is created by open, but the folders above it are not, so this fails with
    // error 2 and leaves the object without a file name.
    ioPackageFile missingFolder;
    const krUtil::Error e = missingFolder.open(wide(dir.file("no/such/folder.pkg")));
    EXPECT_EQ(e.num(), 2);
    EXPECT_TRUE(missingFolder.getPackageFileName().isEmpty());
}

// ---------------------------------------------------------------- free space

TEST_F(PackageFixture, FreeSpaceIsJoinedSplitAndReusedAfterUpdate)
{
    ioPackageFile p;
    ASSERT_FALSE(p.open(wide(pkg)));
    // Sizes 100, 50 and 30 put a at 85, b at 185 and c at 235. The later offsets in this test all
    // follow from these three.
    ASSERT_FALSE(p.addEntry(wide(src("a", std::string(100, 'a'))), wide("a"), false));
    ASSERT_FALSE(p.addEntry(wide(src("b", std::string(50, 'b'))), wide("b"), false));
    ASSERT_FALSE(p.addEntry(wide(src("c", std::string(30, 'c'))), wide("c"), false));
    ASSERT_FALSE(p.update());
    ASSERT_FALSE(p.deleteEntry(wide("b")));
    ASSERT_FALSE(p.deleteEntry(wide("a")));
    // A second delete of the same name reports error 13, since the name left the directory at the
    // first delete and not at the next update.
    EXPECT_EQ(p.deleteEntry(wide("a")).num(), 13);
    EXPECT_EQ(p.size(), 1);
    ASSERT_FALSE(p.update());
    // The middle and the first entry make one free entry.
    std::vector<Listed> listed = listDirectory(pkg);
    ASSERT_GE(listed.size(), 3u);
    // The two freed ranges touch, 85 + 100 = 185, so they must be joined into one of 150 bytes
    // that ends where c begins. They are deleted in reverse order, so joining has to work with a
    // neighbour that comes before.
    EXPECT_EQ(listed[0], (Listed{"", 85, 150, 0, false}));
    EXPECT_EQ(listed[1], (Listed{"c", 235, 30, 0, false}));
    p.close();

    ioPackageFile q;
    ASSERT_FALSE(q.open(wide(pkg)));
    EXPECT_EQ(q.getEntry(0), nullptr);  // free space
    // The free range of 150 bytes takes d with 120 and leaves 30 at 85 + 120 = 205. The next entry
    // fits that rest exactly, so no free record of size 0 may remain between e and c.
    ASSERT_FALSE(q.addEntry(wide(src("d", std::string(120, 'd'))), wide("d"), false));
    EXPECT_EQ(q.getEntry(wide("d"))->getOffset(), 85);
    ASSERT_FALSE(q.addEntry(wide(src("e", std::string(30, 'e'))), wide("e"), false));
    EXPECT_EQ(q.getEntry(wide("e"))->getOffset(), 205);  // exactly the rest
    ASSERT_FALSE(q.update());
    q.close();
    ioPackageFile r;
    ASSERT_FALSE(r.open(wide(pkg)));
    listed = listDirectory(pkg);
    ASSERT_GE(listed.size(), 3u);
    EXPECT_EQ(listed[0], (Listed{"d", 85, 120, 0, false}));
    EXPECT_EQ(listed[1], (Listed{"e", 205, 30, 0, false}));
    EXPECT_EQ(listed[2], (Listed{"c", 235, 30, 0, false}));
    EXPECT_EQ(contents(r), (std::map<std::string, std::string>{
                               {"c", std::string(30, 'c')}, {"d", std::string(120, 'd')}, {"e", std::string(30, 'e')}}));

    // A smaller entry splits free space: the entry, then the smaller rest.
    ASSERT_FALSE(r.deleteEntry(wide("d")));
    // The freed bytes can be used again only after this update. Until then the directory on disk
    // still names d, and writing over its bytes would damage the saved package if the next save
    // never finished.
    ASSERT_FALSE(r.update());
    ASSERT_FALSE(r.addEntry(wide(src("f", std::string(20, 'f'))), wide("f"), false));
    ASSERT_FALSE(r.update());
    listed = listDirectory(pkg);
    ASSERT_GE(listed.size(), 3u);
    // 20 of the 120 free bytes are used, which leaves 100 from 105 on. The third record is not
    // compared, only its presence is required.
    EXPECT_EQ(listed[0], (Listed{"f", 85, 20, 0, false}));
    EXPECT_EQ(listed[1], (Listed{"", 105, 100, 0, false}));

    // Deleting everything leaves only free space and the end marker.
    for (const char* n : {"c", "e", "f"})
        ASSERT_FALSE(r.deleteEntry(wide(n)));
    EXPECT_EQ(r.size(), 0);
    ASSERT_FALSE(r.update());
    for (const Listed& e : listDirectory(pkg))
        EXPECT_TRUE(e.name.empty() || e.name == ".") << e;
    EXPECT_EQ(listDirectory(pkg).back().name, ".");
}

TEST_F(PackageFixture, RepeatedUpdatesDoNotGrowTheFile)
{
    ioPackageFile p;
    ASSERT_FALSE(p.open(wide(pkg)));
    ASSERT_FALSE(p.addEntry(wide(src("a", "aaaa")), wide("a"), false));
    ASSERT_FALSE(p.update());
    // The first save puts the directory straight after the 4 data bytes, at 85 + 4 = 89, so the
    // rest of the file is the length of one directory.
    const size_t directory = readBytes(pkg).size() - 89;
    size_t largest = 0;
    for (int i = 0; i < 6; ++i) {
        ASSERT_FALSE(p.update());
        largest = std::max(largest, readBytes(pkg).size());
        ioPackageFile q;
        ASSERT_FALSE(q.open(wide(pkg)));
        EXPECT_EQ(entryBytes(q.getEntry(wide("a"))), "aaaa");
    }
    // A save may not write over the directory in force, so some extra room is needed, but old
    // places must be used again. Appending a new directory each time would leave seven of them
    // after this loop, well above the three allowed here.
    EXPECT_LE(largest, 89 + 3 * directory);
}

// ---------------------------------------------------------------- entry operations

TEST_F(PackageFixture, NamesAreCleanedAndChecked)
{
    // Backslashes become slashes, a drive prefix is dropped, and leading "/", "./" and "../" parts
    // are stripped again and again, so "//.//x" becomes "x". A "." further inside stays, and a
    // name that is nothing but "./" or "../" is kept as it is.
    const struct {
        const char* in;
        const char* out;
    } cleaned[] = {
        {"C:\\docs\\.\\a.txt", "docs/./a.txt"}, {"../../b", "b"},   {"./../x", "x"}, {"/abs/path", "abs/path"},
        {"./", "./"},                           {"../", "../"},     {"a\\b", "a/b"}, {"", ""},
        {"c:", ""},                             {"//.//x", "x"},
    };
    for (const auto& c : cleaned)
        EXPECT_EQ(ioPackageFile::cleanupName(wide(c.in)), wide(c.out)) << c.in;

    ioPackageFile p;
    ASSERT_FALSE(p.open(wide(pkg)));
    const std::string f = src("f", "data");
    // addEntry cleans a name before it checks it, so "../../b" is accepted and stored as "b".
    // Error 11 covers device names in any folder, with or without an extension, and names with
    // nothing left; error 12 covers names whose last part is "." or "..".
    const struct {
        const char* name;
        int error;
        const char* stored;
    } adds[] = {
        {"C:\\docs\\.\\a.txt", 0, "docs/./a.txt"},
        {"../../b", 0, "b"},
        {"CON", 11, nullptr},
        {"dir/lpt1.txt", 11, nullptr},
        {"sub/..", 12, nullptr},
        {"sub/.", 12, nullptr},
        {"/", 11, nullptr},
        {"", 11, nullptr},
    };
    for (const auto& a : adds) {
        const krUtil::Error e = p.addEntry(wide(f), wide(a.name), false);
        EXPECT_EQ(e.num(), a.error) << a.name << ": " << e.message();
        if (a.stored) {
            EXPECT_NE(p.getEntry(wide(a.stored)), nullptr) << a.name;
        }
    }
    // The messages repeat the name the caller gave, so a refused name can be recognised.
    EXPECT_STREQ(p.addEntry(wide(f), wide("sub/.."), false).message(),
                 "File is using a name which is not allowed: sub/..");
    EXPECT_STREQ(p.addEntry(wide(f), wide("x/aux"), false).message(),
                 "File is using a windows reserved device name.  Please choose another name: x/aux");
    EXPECT_EQ(p.size(), 2);
}

TEST_F(PackageFixture, AddingFilesCompressedOnlyWhenSmaller)
{
    ioPackageFile p;
    ASSERT_FALSE(p.open(wide(pkg)));
    const std::string run(10000, 'r');
    const std::string noise = randomBytes(1000, 11);
    ASSERT_FALSE(p.addEntry(wide(src("run", run)), wide("run"), true));
    ASSERT_FALSE(p.addEntry(wide(src("noise", noise)), wide("noise"), true));
    ASSERT_FALSE(p.addEntry(wide(src("empty", "")), wide("empty"), true));
    // Asking for compression is only a request. The long run shrinks and is stored compressed,
    // while the random bytes and the empty file would not get smaller, so they are stored as they
    // are and keep their sizes of 1000 and 0.
    EXPECT_TRUE(p.getEntry(wide("run"))->getCompressed());
    EXPECT_LT(p.getEntry(wide("run"))->getSize(), 10000);
    EXPECT_FALSE(p.getEntry(wide("noise"))->getCompressed());
    EXPECT_EQ(p.getEntry(wide("noise"))->getSize(), 1000);
    EXPECT_FALSE(p.getEntry(wide("empty"))->getCompressed());
    EXPECT_EQ(p.getEntry(wide("empty"))->getSize(), 0);
    ASSERT_FALSE(p.update());

    ioPackageFile q;
    ASSERT_FALSE(q.open(wide(pkg)));
    for (const auto& [name, bytes] : std::map<std::string, std::string>{{"run", run}, {"noise", noise}, {"empty", ""}}) {
        const std::string out = dir.file(("out/" + name).c_str());
        ASSERT_FALSE(q.extractEntry(q.getEntry(wide(name)), wide(out))) << name;
        EXPECT_TRUE(readBytes(out) == bytes) << name;
    }
    // Extracting a null entry is not an error: the call reports success.
    EXPECT_FALSE(q.extractEntry(nullptr, wide(dir.file("none"))));

    EXPECT_STREQ(p.addEntry(wide(dir.file("missing")), wide("m"), false).message(),
                 ("File does not exist: " + dir.file("missing") + "\n").c_str());
}

TEST_F(PackageFixture, ExtractReportsFailures)
{
    ioPackageFile p;
    ASSERT_FALSE(p.open(wide(pkg)));
    ASSERT_FALSE(p.addEntry(wide(src("t", textLike(8000, 21))), wide("t"), true));
    ASSERT_FALSE(p.update());
    const ioPackageFileEntry* t = p.getEntry(wide("t"));
    ASSERT_TRUE(t->getCompressed());

    writeBytes(dir.file("plain"), "a file, not a folder");
    // The target's parent is an ordinary file, so the folder for it cannot be made and the result
    // is error 5. Below, a folder stands where the file itself should go, which gives the other
    // message.
    EXPECT_EQ(p.extractEntry(t, wide(dir.file("plain/t"))).num(), 5);
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_STREQ(p.extractEntry(t, wide(dir.file("folder"))).message(),
                 ("Can not create file: " + dir.file("folder")).c_str());

    // Damaged compressed bytes.
    std::string bytes = readBytes(pkg);
    // Flips bits in the middle of the stored bytes. The XOR value is not zero, so the byte is sure
    // to change, while the length and the directory stay correct. Only decompression or the
    // checksum can notice the damage.
    bytes[static_cast<size_t>(t->getOffset() + t->getSize() / 2)] ^= 0x5A;
    writeBytes(pkg, bytes);
    const krUtil::Error e = p.extractEntry(t, wide(dir.file("out")));
    EXPECT_EQ(e.num(), 9) << e.message();
    EXPECT_STREQ(e.message(), "Error reading package file entry: t");
}

TEST_F(PackageFixture, ReplacingKeepsTheOldEntryUntilTheNewOneIsWritten)
{
    ioPackageFile p;
    ASSERT_FALSE(p.open(wide(pkg)));
    ASSERT_FALSE(p.addEntry(wide(src("a1", "first version")), wide("a"), false));
    ASSERT_FALSE(p.addEntry(wide(src("b", "bbbb")), wide("b"), false));
    ASSERT_FALSE(p.update());
    // Adding a file under an existing name replaces the entry, so the count stays at 2. The new
    // content can be read through the same object before update() has run.
    ASSERT_FALSE(p.addEntry(wide(src("a2", "second")), wide("a"), false));
    EXPECT_EQ(p.size(), 2);
    EXPECT_EQ(entryBytes(p.getEntry(wide("a"))), "second");
    ASSERT_FALSE(p.update());
    // The old bytes became free space.
    const std::vector<Listed> listed = listDirectory(pkg);
    ASSERT_GE(listed.size(), 3u);
    // "first version" is 13 bytes long, which is the free range left at the start of the data.
    EXPECT_EQ(listed[0], (Listed{"", 85, 13, 0, false}));

    // A source that changes size during the copy fails with 16 and the
    // entry of that name stays as it was (/proc files report size 0).
    const krUtil::Error e = p.addEntry(wide("/proc/self/status"), wide("a"), false);
    EXPECT_EQ(e.num(), 16) << e.message();
    EXPECT_EQ(entryBytes(p.getEntry(wide("a"))), "second");
    ASSERT_FALSE(p.update());
    ioPackageFile q;
    ASSERT_FALSE(q.open(wide(pkg)));
    EXPECT_EQ(contents(q), (std::map<std::string, std::string>{{"a", "second"}, {"b", "bbbb"}}));
}

// ---------------------------------------------------------------- entries written in place

namespace {

// An entry's bytes through a stream on the package, a placeholder at its
// start put right afterwards as a header that records its length is.
void writeInPlace(ioPackageFile& p, const std::string& name, const std::string& bytes, int64_t stamp)
{
    ioBufferedStreamOutput out;
    ASSERT_FALSE(p.beginEntry(out));
    // Positions in this stream count from the start of the entry, not of the package, so a writer
    // can seek to 0 without knowing where the entry lies.
    EXPECT_EQ(out.tell(), 0);
    std::string first = bytes;
    if (!first.empty())
        first[0] = '#';
    out.writeData(first.data(), static_cast<int>(first.size()));
    const int64_t end = out.tell();
    EXPECT_EQ(end, static_cast<int64_t>(bytes.size()));
    if (!bytes.empty()) {
        ASSERT_TRUE(out.seek(0));
        out.writeData(bytes.data(), 1);
        // After the correction the stream goes back to the end before it is closed, so the
        // position again matches all that was written. An empty entry has no first byte and skips
        // the whole step.
        ASSERT_TRUE(out.seek(end));
    }
    out.close();
    // The state is checked after close, since buffered bytes may reach the file only then and a
    // failure would otherwise be missed. The entry is listed only when its stream ended well.
    ASSERT_TRUE(out.good());
    ASSERT_FALSE(p.endEntry(wide(name), stamp, false));
}

}  // namespace

// A package whose entries are written in place holds the bytes, offsets
// and directory of one whose entries were copied in from files.
TEST_F(PackageFixture, EntriesWrittenInPlaceMakeThePackageCopyingMakes)
{
    // The entries are laid end to end: 14 bytes from 85, none at 99, 70003 from 99 and 1 at 70102,
    // so the directory starts at 70103. An empty entry and one of many thousand bytes are both
    // among them.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"Header", "package header"}, {"Empty", ""}, {"Group.3", std::string(70000, 'g') + "end"}, {"Tail", "t"}};
    ioPackageFile copied;
    ASSERT_FALSE(copied.open(wide(pkg)));
    for (const auto& [name, bytes] : entries) {
        const std::string file = src(("file-" + name).c_str(), bytes);
        ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(bytes.size())), 0);
        // The copy records the file's time: the stamp the others are given.
        const struct timespec times[2] = {{100, 0}, {100, 0}};
        // Sets the source file's time to 100, the stamp writeInPlace is given below. Without it
        // the directories would differ in their stamps and the final comparison of whole files
        // would fail.
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        ASSERT_FALSE(copied.addEntry(wide(file), wide(name), false));
    }
    ASSERT_FALSE(copied.update());
    copied.close();

    // Over a file that held something else.
    const std::string inPlace = src("in-place.pkg", "not a package, and longer than its header would be");
    ioPackageFile written;
    // openEmpty starts a new package whatever the file held before, where open would refuse these
    // contents. None of the old bytes may remain, or the files would not be equal at the end.
    ASSERT_FALSE(written.openEmpty(wide(inPlace)));
    for (const auto& [name, bytes] : entries) {
        ASSERT_NO_FATAL_FAILURE(writeInPlace(written, name, bytes, 100));
    }
    ASSERT_FALSE(written.update());
    written.close();

    // The listings are compared first because a difference there is easy to read. The byte
    // comparison at the end is stricter, since it includes the stamps that Listed leaves out.
    EXPECT_EQ(listDirectory(pkg), listDirectory(inPlace));
    ioPackageFile q;
    ASSERT_FALSE(q.open(wide(inPlace)));
    std::map<std::string, std::string> expected(entries.begin(), entries.end());
    EXPECT_EQ(contents(q), expected);
    q.close();
    EXPECT_TRUE(readBytes(inPlace) == readBytes(pkg));
}

// One entry at a time; an abandoned one leaves its place to the next, a
// name written again replaces the old entry, and an entry whose stream
// failed is not listed.
TEST_F(PackageFixture, EntriesInPlaceComeOneAtATimeAndFailuresListNothing)
{
    ioPackageFile p;
    ASSERT_FALSE(p.openEmpty(wide(pkg)));
    ioBufferedStreamOutput out, second;
    ASSERT_FALSE(p.beginEntry(out));
    // A package has at most one entry in progress, so a second beginEntry must fail until the
    // first is ended or abandoned.
    EXPECT_TRUE(p.beginEntry(second));
    out.writeData("dropped bytes", 13);
    out.close();
    p.abandonEntry();
    ASSERT_NO_FATAL_FAILURE(writeInPlace(p, "a", "first", 5));
    // The abandoned 13 bytes take up no room: the next entry starts at 85, the first data
    // position.
    EXPECT_EQ(p.getEntry(wide("a"))->getOffset(), 85);
    ASSERT_NO_FATAL_FAILURE(writeInPlace(p, "b", "bb", 6));
    // Writing "a" again in place replaces the old entry, as adding a file does. The new bytes go
    // behind b and the first copy turns into free space.
    ASSERT_NO_FATAL_FAILURE(writeInPlace(p, "a", "again", 7));
    EXPECT_EQ(p.size(), 2);
    EXPECT_TRUE(p.endEntry(wide("c"), 0, false)) << "no entry begun";

    // A write that fails part way.
    ioBufferedStreamOutput failing;
    ASSERT_FALSE(p.beginEntry(failing));
    // With a limit of 0 no write gets through to the file. The limit must be lifted before
    // update() below, which has to succeed although the entry before it failed.
    ioSetFileWriteLimitForTesting(0);
    const std::string big(600000, 'x');
    failing.writeData(big.data(), static_cast<int>(big.size()));
    failing.close();
    ioSetFileWriteLimitForTesting(-1);
    EXPECT_FALSE(failing.good());
    p.abandonEntry();
    ASSERT_FALSE(p.update());
    p.close();

    ioPackageFile q;
    ASSERT_FALSE(q.open(wide(pkg)));
    EXPECT_EQ(contents(q), (std::map<std::string, std::string>{{"a", "again"}, {"b", "bb"}}));
    EXPECT_EQ(q.getEntry(wide("a"))->getTimeStamp(), 7);
    // The first "a" became free space.
    const std::vector<Listed> listed = listDirectory(pkg);
    // Exactly four records: free space of 5 at 85, b of 2 at 90, a of 5 at 92, and the end marker
    // at 97. Neither the abandoned entry nor the failed one leaves a record.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], (Listed{"", 85, 5, 0, false}));
}

TEST_F(PackageFixture, CopyingEntriesBetweenPackages)
{
    ioPackageFile a;
    ASSERT_FALSE(a.open(wide(dir.file("a.pkg"))));
    const std::string text = textLike(20000, 12);
    ASSERT_FALSE(a.addEntry(wide(src("t", text)), wide("text"), true));
    ASSERT_FALSE(a.addEntry(wide(src("e", "")), wide("empty"), false));
    ASSERT_FALSE(a.update());

    ioPackageFile b;
    ASSERT_FALSE(b.open(wide(pkg)));
    ASSERT_FALSE(b.addEntry(a.getEntry(wide("text")), wide("copy")));
    ASSERT_FALSE(b.addEntry(a.getEntry(wide("empty")), wide("copy0")));
    const ioPackageFileEntry* c = b.getEntry(wide("copy"));
    EXPECT_TRUE(c->getCompressed());
    // An entry is copied in its stored form, so the copy is compressed, with the same stored size
    // and time as the original. The source's stamp is carried over too.
    EXPECT_EQ(c->getSize(), a.getEntry(wide("text"))->getSize());
    EXPECT_EQ(c->getTimeStamp(), a.getEntry(wide("text"))->getTimeStamp());
    EXPECT_EQ(entryBytes(c), text);
    // Copying from another package does not replace an entry of the same name but reports error
    // 14, unlike adding a file. Error 15 means the entry given already belongs to the package it
    // would be copied into.
    EXPECT_EQ(b.addEntry(a.getEntry(wide("text")), wide("copy")).num(), 14);
    EXPECT_EQ(b.addEntry(b.getEntry(wide("copy")), wide("other")).num(), 15);
    EXPECT_STREQ(b.addEntry(nullptr, wide("n")).message(), "The given package file entry is NULL.");
    EXPECT_EQ(b.addEntry(a.getEntry(wide("text")), wide("CON")).num(), 11);
}

// An entry copied through the stream its caller read from already: empty,
// within one buffer, on the buffer's edge and longer than it, read in part
// or to its end, the copy holds the entry's bytes.
TEST_F(PackageFixture, CopyingThroughAnOpenedStreamOfTheEntry)
{
    ioPackageFile a;
    ASSERT_FALSE(a.open(wide(dir.file("a.pkg"))));
    // 65536 is the buffer size the cases are built around, with one byte less, one byte more, and
    // a length of several buffers. A slip at the edge would lose or repeat bytes in just these
    // cases.
    const std::vector<size_t> sizes = {0, 1, 100, 65535, 65536, 65537, 200001};
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string name = "e" + std::to_string(i);
        ASSERT_FALSE(a.addEntry(wide(src(name.c_str(), textLike(sizes[i], static_cast<uint32_t>(i)))), wide(name), false));
    }
    ASSERT_FALSE(a.update());

    ioPackageFile b;
    ASSERT_FALSE(b.open(wide(pkg)));
    for (size_t i = 0; i < sizes.size(); ++i) {
        // How much the caller reads before the copy: nothing, a little, more than one buffer, or
        // with -1 as much as the scratch space of 300000 holds, which is past the end of the
        // longest entry. The copy must hold the whole entry each time, so addEntry cannot just go
        // on from the stream's position.
        for (int readFirst : {0, 40, 70000, -1}) {
            const std::string name = "e" + std::to_string(i);
            SCOPED_TRACE(name + " after " + std::to_string(readFirst));
            const ioPackageFileEntry* entry = a.getEntry(wide(name));
            ioBufferedStreamInput in;
            in.openPackageFileEntry(entry);
            std::vector<char> scratch(300000);
            if (readFirst != 0)
                in.readData(scratch.data(), readFirst < 0 ? static_cast<int>(scratch.size()) : readFirst);
            // Each copy gets a name of its own, such as e4-40, because a repeated name would be
            // refused.
            const std::string copy = name + "-" + std::to_string(readFirst);
            ASSERT_FALSE(b.addEntry(entry, wide(copy), in));
            // The stream still belongs to the caller after the copy, so it is closed here and not
            // by addEntry.
            in.close();
            EXPECT_EQ(entryBytes(b.getEntry(wide(copy))), textLike(sizes[i], static_cast<uint32_t>(i)));
        }
    }
    ASSERT_FALSE(b.update());
}

// A source file cut short after its directory was read: the copy fails with
// the entry's name and leaves no entry of that name behind.
TEST_F(PackageFixture, CopyingFromASourceCutShortFails)
{
    const std::string source = dir.file("cut.pkg");
    ioPackageFile a;
    ASSERT_FALSE(a.open(wide(source)));
    ASSERT_FALSE(a.addEntry(wide(src("x", textLike(90000, 3))), wide("x"), false));
    ASSERT_FALSE(a.update());
    const ioPackageFileEntry* entry = a.getEntry(wide("x"));
    // Keeps 70000 of the entry's 90000 bytes. The package has already read its directory, so it
    // goes on believing in the full length and only the copy can find out.
    ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(entry->getOffset() + 70000)), 0);

    ioPackageFile b;
    ASSERT_FALSE(b.open(wide(pkg)));
    ioBufferedStreamInput in;
    in.openPackageFileEntry(entry);
    char head[64];
    // The first bytes are still there, so this read gives no hint of the missing end.
    in.readData(head, sizeof head);
    const krUtil::Error opened = b.addEntry(entry, wide("x"), in);
    in.close();
    EXPECT_TRUE(opened);
    EXPECT_NE(std::string(opened.message()).find(": x"), std::string::npos) << opened.message();
    // The same copy without a stream from the caller must fail as well. The name is then looked
    // up, to show that neither attempt left a partial entry.
    const krUtil::Error fresh = b.addEntry(entry, wide("x"));
    EXPECT_TRUE(fresh);
    EXPECT_EQ(b.getEntry(wide("x")), nullptr);
}

// Entries read one after another share the source file, opened once; a
// source cut short after that (before, at, inside and past the first
// buffer of the entry) still fails the copy with error 16 and leaves the
// entries copied before it whole.
TEST_F(PackageFixture, CuttingTheSourceAfterItsFileWasOpenedFailsTheCopy)
{
    const std::string head = textLike(20000, 1);
    const std::string body = textLike(90000, 2);
    // The entry is 90000 bytes long, so even the last case is short, by a single byte. 65536 cuts
    // it exactly at the end of the first buffer.
    for (int64_t kept : {0, 100, 65536, 70000, 89999}) {
        SCOPED_TRACE(kept);
        const std::string source = dir.file("cut2.pkg");
        ::unlink(source.c_str());
        ::unlink(pkg.c_str());
        ioPackageFile a;
        ASSERT_FALSE(a.open(wide(source)));
        ASSERT_FALSE(a.addEntry(wide(src("h", head)), wide("h"), false));
        ASSERT_FALSE(a.addEntry(wide(src("x", body)), wide("x"), false));
        ASSERT_FALSE(a.update());
        const ioPackageFileEntry* x = a.getEntry(wide("x"));

        ioPackageFile b;
        ASSERT_FALSE(b.open(wide(pkg)));
        // Copying h first makes the source file open before it is cut. Its bytes lie in front of
        // those of x, so the cut does not touch them.
        ASSERT_FALSE(b.addEntry(a.getEntry(wide("h")), wide("h")));
        ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(x->getOffset() + kept)), 0);
        const krUtil::Error e = b.addEntry(x, wide("x"));
        EXPECT_EQ(e.num(), 16);
        EXPECT_STREQ(e.message(), "While writing file for entry it changed size: x");
        EXPECT_EQ(b.getEntry(wide("x")), nullptr);
        // A failed copy must not spoil the target: it can still be saved, and the reread file
        // holds h alone.
        ASSERT_FALSE(b.update());
        b.close();

        ioPackageFile reread;
        ASSERT_FALSE(reread.open(wide(pkg)));
        EXPECT_EQ(contents(reread), (std::map<std::string, std::string>{{"h", head}}));
    }
}

// A stream on an entry keeps reading after its package was closed and
// dropped; the package reopens its file for the next entry read.
TEST_F(PackageFixture, StreamsOnEntriesOutliveTheirPackage)
{
    const std::string text = textLike(150000, 5);
    auto a = std::make_unique<ioPackageFile>();
    ASSERT_FALSE(a->open(wide(dir.file("a.pkg"))));
    ASSERT_FALSE(a->addEntry(wide(src("t", text)), wide("t"), false));
    ASSERT_FALSE(a->update());
    ioBufferedStreamInput in;
    in.openPackageFileEntry(a->getEntry(wide("t")));
    a->close();
    // Entries can still be looked up and read after close(), so closing lets go of the file but
    // not of the directory in memory. The stream opened before goes on separately.
    EXPECT_EQ(entryBytes(a->getEntry(wide("t"))), text);
    // Destroys the package and its entries, so from here on the stream may depend on neither. The
    // 150000 bytes are more than it can have buffered in advance by a 65536-byte buffer, so it
    // still has to read from the file.
    a.reset();
    std::string got;
    char buf[4096];
    int n;
    while ((n = in.readData(buf, sizeof buf)) > 0)
        got.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(in.getStatus(), ioStreamEndOfData);
    in.close();
    EXPECT_EQ(got, text);
}

TEST_F(PackageFixture, InputStreamsOnEntries)
{
    ioBufferedStreamInput in;
    in.openPackageFileEntry(nullptr);
    // Two different states: no entry at all is a failure, while the end marker of an unopened
    // package is a real entry with no file behind it, which gives ioStreamCannotOpen.
    EXPECT_EQ(in.getStatus(), ioStreamFailure);
    ioPackageFile unopened;
    in.openPackageFileEntry(unopened.getEntry(0));
    EXPECT_EQ(in.getStatus(), ioStreamCannotOpen);
}

// ---------------------------------------------------------------- expand and write

TEST_F(PackageFixture, ExpandWritesEveryEntryUnderTheFolder)
{
    ioPackageFile p;
    ASSERT_FALSE(p.open(wide(pkg)));
    ASSERT_FALSE(p.addEntry(wide(src("1", "one")), wide("top.txt"), false));
    ASSERT_FALSE(p.addEntry(wide(src("2", std::string(5000, '2'))), wide("sub/deeper/two.bin"), true));
    ASSERT_FALSE(p.update());
    // Neither folder level exists yet, and "sub/deeper" comes from the entry's name, so expand has
    // to make them all.
    const std::string out = dir.file("expanded/here");
    ASSERT_FALSE(p.expand(wide(out)));
    EXPECT_EQ(readBytes(out + "/top.txt"), "one");
    EXPECT_EQ(readBytes(out + "/sub/deeper/two.bin"), std::string(5000, '2'));
}

TEST_F(PackageFixture, ExpandRefusesNamesThatLeaveTheFolder)
{
    // addEntry would clean or refuse such names, so the package is made by hand. Opening it
    // succeeds, which shows that names from a directory are not checked on open and that expand
    // has to do it before writing.
    const struct {
        const char* name;
        int error;
    } cases[] = {
        {"../escaped", 12}, {"a/../../escaped", 12}, {"/tmp/escaped", 12}, {"..\\escaped", 12},
        {"C:escaped", 12},  {"sub/con.txt", 11},     {"a/.", 12},
    };
    for (const auto& c : cases) {
        writeBytes(pkg, rawPackage(dir, "evil", {{c.name, 85, 4, 0, false}, {".", 89, 0, 0, false}}));
        ioPackageFile p;
        ASSERT_FALSE(p.open(wide(pkg))) << c.name;
        // The target lies two levels deep, so "../escaped" and "a/../../escaped" would both land
        // in x/escaped, still inside the temporary folder where the test can look for them.
        const std::string out = dir.file("x/y");
        const krUtil::Error e = p.expand(wide(out));
        EXPECT_EQ(e.num(), c.error) << c.name << ": " << e.message();
        EXPECT_FALSE(std::filesystem::exists(dir.file("x/escaped"))) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.file("escaped"))) << c.name;
        EXPECT_FALSE(std::filesystem::exists("/tmp/escaped")) << c.name;
    }
}

TEST_F(PackageFixture, WriteMakesACompactedCopy)
{
    ioPackageFile p;
    ASSERT_FALSE(p.open(wide(pkg)));
    ASSERT_FALSE(p.addEntry(wide(src("z", "zzzz")), wide("zeta"), false));
    ASSERT_FALSE(p.addEntry(wide(src("g", "gap!")), wide("gap"), false));
    ASSERT_FALSE(p.addEntry(wide(src("a", std::string(3000, 'a'))), wide("alpha"), true));
    ASSERT_FALSE(p.update());
    // The delete is not saved. The copy written below must leave gap out, while the file at the
    // old path still lists it, as the end of this test checks.
    ASSERT_FALSE(p.deleteEntry(wide("gap")));
    const int64_t alphaSize = p.getEntry(wide("alpha"))->getSize();

    // Writing onto the package's own file is refused, as the entries are still being read from it.
    EXPECT_EQ(p.write(wide(pkg)).num(), 4);  // onto its own file
    const std::string target = dir.file("copy.pkg");
    writeBytes(target, "an older file in the way");
    ASSERT_FALSE(p.write(wide(target)));
    EXPECT_EQ(p.getPackageFileName(), wide(target));
    // The copy is ordered by name, not by age, and has no free space: alpha starts at 85, zeta
    // follows at 85 + alphaSize, and its 4 bytes put the end marker at 89 + alphaSize. The
    // compressed entry keeps its stored size.
    EXPECT_EQ(listDirectory(target),
              (std::vector<Listed>{{"alpha", 85, alphaSize, 0, true},
                                   {"zeta", 85 + alphaSize, 4, 0, false},
                                   {".", 89 + alphaSize, 0, 0, false}}));
    EXPECT_EQ(contents(p), (std::map<std::string, std::string>{{"alpha", std::string(3000, 'a')}, {"zeta", "zzzz"}}));
    // The object now works on the new file; the old one is as it was.
    ASSERT_FALSE(p.addEntry(wide(src("n", "new")), wide("new"), false));
    ASSERT_FALSE(p.update());
    ioPackageFile again;
    ASSERT_FALSE(again.open(wide(target)));
    EXPECT_EQ(again.size(), 3);
    ioPackageFile old;
    ASSERT_FALSE(old.open(wide(pkg)));
    EXPECT_EQ(contents(old), (std::map<std::string, std::string>{
                                 {"alpha", std::string(3000, 'a')}, {"gap", "gap!"}, {"zeta", "zzzz"}}));
    // No temporary is left beside the target.
    int files = 0;
    // Counts names that begin with a dot, the form a temporary file would take. directory_iterator
    // leaves out "." and "..", so the folder itself adds nothing to the count.
    for (const auto& f : std::filesystem::directory_iterator(dir.file("")))
        files += f.path().filename().string()[0] == '.';
    EXPECT_EQ(files, 0);
}

// ---------------------------------------------------------------- crashes and full disks

namespace {

using Contents = std::map<std::string, std::string>;

// Builds the package the interrupted saves start from, with a, b and c in it. It takes the fixture
// as an argument because it is a free function that needs its folder for the source files.
void makeBase(PackageFixture& f, const std::string& path)
{
    ioPackageFile p;
    ASSERT_FALSE(p.open(wide(path)));
    ASSERT_FALSE(p.addEntry(wide(f.src("a-old", "old contents of a")), wide("a"), false));
    ASSERT_FALSE(p.addEntry(wide(f.src("b-old", std::string(3000, 'b'))), wide("b"), true));
    ASSERT_FALSE(p.addEntry(wide(f.src("c-old", "c stays")), wide("c"), false));
    ASSERT_FALSE(p.update());
    // A second save, so that the file holds free space and an old directory.
    ASSERT_FALSE(p.deleteEntry(wide("c")));
    ASSERT_FALSE(p.addEntry(wide(f.src("c-old", "c stays")), wide("c"), false));
    ASSERT_FALSE(p.update());
}

}  // namespace

TEST_F(PackageFixture, AStoppedSaveLeavesTheOldOrTheNewDocument)
{
    makeBase(*this, pkg);
    // The saved bytes are put back before each attempt, so each one starts from the same file.
    const std::string base = readBytes(pkg);
    Contents oldContents;
    {
        ioPackageFile p;
        ASSERT_FALSE(p.open(wide(pkg)));
        oldContents = contents(p);
    }
    const std::string bigNew = textLike(300000, 13);  // more than one write call
    const std::string aNew = src("a-new", "new contents of a, longer than before");
    const std::string dNew = src("d-new", bigNew);
    const std::string eNew = src("e-new", std::string(5000, 'e'));
    const std::string fNew = src("f-new", "fits where b was");
    // One save to interrupt: the steps that make it and the contents expected once it has gone
    // through. Steps returns the first error, or none if each call succeeded.
    const struct Save {
        const char* what;
        std::function<krUtil::Error(ioPackageFile&)> steps;
        Contents after;
    } saves[] = {
        {"replace, delete, reuse, add",
         [&](ioPackageFile& p) {
             krUtil::Error e;
             // The braces run all the calls in the order written, even after one has failed. That
             // does no harm here, since once the limit is reached the later writes fail too, and
             // the loop only keeps the first error.
             for (krUtil::Error step : {p.addEntry(wide(aNew), wide("a"), false), p.deleteEntry(wide("b")),
                                        p.addEntry(wide(fNew), wide("f"), false),
                                        p.addEntry(wide(dNew), wide("d"), false),
                                        p.addEntry(wide(eNew), wide("e"), true), p.update()})
                 if (step && !e)
                     e = step;
             return e;
         },
         {{"a", "new contents of a, longer than before"},
          {"c", "c stays"},
          {"d", bigNew},
          {"e", std::string(5000, 'e')},
          {"f", "fits where b was"}}},
        // Only the directory changes: it must not be written over itself.
        {"delete only",
         [&](ioPackageFile& p) {
             krUtil::Error e = p.deleteEntry(wide("a"));
             krUtil::Error u = p.update();
             return e ? e : u;
         },
         {{"b", std::string(3000, 'b')}, {"c", "c stays"}}},
    };
    for (const Save& save : saves) {
        int sawOld = 0, sawNew = 0;
        bool completed = false;
        // Each round allows one more write than the last, so the save is stopped at each point in
        // turn until it goes through. The bound of 200 ends the loop if it never does, and the
        // check of completed afterwards then fails.
        for (int64_t limit = 0; !completed && limit < 200; ++limit) {
            writeBytes(pkg, base);
            {
                ioPackageFile p;
                ASSERT_FALSE(p.open(wide(pkg)));
                ioSetFileWriteLimitForTesting(limit);
                completed = !save.steps(p);
                // The process stops here: nothing more reaches the file.
            }
            // The limit stays in force until the package object is gone, so closing it cannot
            // write anything a stopped process would not have written. It is lifted only after
            // that.
            ioSetFileWriteLimitForTesting(-1);
            ioPackageFile q;
            const krUtil::Error e = q.open(wide(pkg));
            ASSERT_FALSE(e) << save.what << ", stopped after " << limit << " writes: " << e.message();
            const Contents now = contents(q);
            // The new contents count only as a whole. Replaced entries may not overwrite bytes the
            // old directory still names, and the pointer is what switches from one document to the
            // other.
            if (now == oldContents)
                ++sawOld;
            else if (now == save.after)
                ++sawNew;
            else
                ADD_FAILURE() << save.what << ", stopped after " << limit
                              << " writes: neither the old nor the new document";
            if (completed) {
                EXPECT_EQ(now, save.after) << save.what;
            }
        }
        EXPECT_TRUE(completed) << save.what;
        // A pointer write torn after its digits already names the new one.
        EXPECT_GE(sawOld, 1) << save.what;
        EXPECT_GE(sawNew, 1) << save.what;
    }
}

TEST_F(PackageFixture, AFailedSaveIsReportedAndCanBeRepeated)
{
    makeBase(*this, pkg);
    ioPackageFile p;
    ASSERT_FALSE(p.open(wide(pkg)));
    ASSERT_FALSE(p.addEntry(wide(src("x", "x")), wide("x"), false));
    // The directory goes out, the pointer does not.
    ioSetFileWriteLimitForTesting(1);
    const krUtil::Error e = p.update();
    EXPECT_EQ(e.num(), 10);
    EXPECT_STREQ(e.message(), ("Error writing directory: " + pkg).c_str());
    ioSetFileWriteLimitForTesting(0);
    EXPECT_EQ(p.addEntry(wide(src("y", "y")), wide("y"), false).num(), 10);
    // An entry whose bytes could not be written must not be listed, or the next successful save
    // would name data that is not there.
    EXPECT_EQ(p.getEntry(wide("y")), nullptr);
    ioSetFileWriteLimitForTesting(-1);
    // The failed update keeps x in memory, so calling update() again is enough. The result has
    // four entries: a, b and c from makeBase, and x, but not y.
    ASSERT_FALSE(p.update());
    ioPackageFile q;
    ASSERT_FALSE(q.open(wide(pkg)));
    EXPECT_EQ(entryBytes(q.getEntry(wide("x"))), "x");
    EXPECT_EQ(q.size(), 4);
}

TEST_F(PackageFixture, AStoppedWriteLeavesTheTargetAlone)
{
    makeBase(*this, pkg);
    const std::string target = dir.file("target.pkg");
    const std::string previous = "the document that was saved here before";
    bool completed = false;
    // As in the interrupted saves, each round allows one more write, here with write() going to
    // another file. The source package is opened afresh each time, since a successful write()
    // makes the object work on the target.
    for (int64_t limit = 0; !completed && limit < 50; ++limit) {
        writeBytes(target, previous);
        ioPackageFile p;
        ASSERT_FALSE(p.open(wide(pkg)));
        ioSetFileWriteLimitForTesting(limit);
        completed = !p.write(wide(target));
        ioSetFileWriteLimitForTesting(-1);
        if (!completed) {
            // Until the copy is complete the target must keep its previous bytes, even though they
            // are no package, and the object must stay with its own file.
            EXPECT_EQ(readBytes(target), previous) << limit;
            EXPECT_EQ(p.getPackageFileName(), wide(pkg));
        }
    }
    ASSERT_TRUE(completed);
    ioPackageFile q;
    ASSERT_FALSE(q.open(wide(target)));
    EXPECT_EQ(q.size(), 3);
}
