// The native document package: packet names, the order entries enter the
// package, the file operations of saves, saving and opening documents
// through the binary writer and reader, copies of unchanged parts, and the
// failures that must leave the target as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstddef>
#include <cstdio>
#include <dirent.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Base/OS/WriteProblem.h"
#include "Base/Packet/PackageFile.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/StreamEndpoints.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/DocumentIdentity.h"
#include "Kernel/DataModel/DocumentType.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/KeyNode.h"
#include "Kernel/DataModel/KeyNodeTypes.h"
#include "Kernel/Persistence/PFObjectProxy.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include <random>
#include "Kernel/Support/Thumbnail.h"
#include "Kernel/Persistence/PFBinFile.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Persistence/tests/PFTestUtil.h"

using namespace epKernel;

namespace pfpackagetest {

krString::IString pfpkgWide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }
// A null text gives an empty string, since std::string cannot be built from a null pointer.
std::string pfpkgNarrow(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }
krString::DynamicIString pfpkgInterned(const std::string& s) { return krString::intern_dynamic(pfpkgWide(s)); }

// A file that cannot be read gives an empty string. Two such results compare equal, so a test that
// compares files should first know that one of them is not empty.
std::string pfpkgSlurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held and closes it on return, so the next step sees all the bytes.
void pfpkgSpit(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Lists hidden files too, so anything a save leaves behind shows up. Sorted because readdir
// promises no order; a folder that cannot be opened gives an empty list.
std::vector<std::string> pfpkgDirEntries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The order comes from where the entries lie in the file, not from the directory's own order. A
// package that does not open gives an empty list.
std::vector<std::string> pfpkgEntryNames(const std::string& path)
{
    std::vector<std::string> names;
    ioPackageFile package;
    // The package calls return a non-zero value on failure, which is why success is tested with
    // ASSERT_FALSE throughout.
    if (package.open(pfpkgWide(path)))
        return names;
    // Entries in the order they were added.
    std::vector<std::pair<int64_t, std::string>> byOffset;
    // The offset stands first in the pair, so std::sort orders by position and looks at the name
    // only for equal offsets.
    for (const auto& item : package.getDirectory())
        byOffset.push_back({package.getEntry(item.first)->getOffset(), pfpkgNarrow(item.first)});
    std::sort(byOffset.begin(), byOffset.end());
    for (auto& e : byOffset)
        names.push_back(e.second);
    package.close();
    return names;
}

// Takes the entry out into a scratch file and reads that. A package that does not open gives an
// empty string, so callers comparing two entries should check that one has bytes.
std::string pfpkgEntryBytes(const std::string& path, const std::string& name)
{
    ioPackageFile package;
    if (package.open(pfpkgWide(path)))
        return "";
    pftest::TempFolder scratch;
    const std::string out = scratch / "entry";
    PFFileOperations::copyPackageEntry(&package, pfpkgWide(name), pfpkgWide(out));
    package.close();
    return pfpkgSlurp(out);
}

// A stored entity type of one member, registered once.
template <class T>
EntityType* pfpkgRegisterType(const char* name, const char* member, const char* memberType, size_t offset)
{
    // One creator for each T, which is not deleted: the type gets the pointer and stays registered
    // beyond this call.
    static Creator<T>* creator = new Creator<T>();
    kr::Reference<EntityType> t = EntityType::create(name, pftest::kernelAddIn(), "Entity", creator);
    TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
    kr::Reference<MemberDescHelper> r1 =
        MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaWritten, t.get(), true);
    // The member is described by its name, the name of its type and its byte offset in T, so the
    // offset passed in must be taken from the same T.
    r1->addExplicitMemDesc(member, memberType, static_cast<int64_t>(offset), -1, kMemberPersistent);
    // The local reference ends here; the raw pointer stays usable through the reference given to
    // the registry.
    return t.get();
}

// A stored entity with one stored value.
class PFPkgItem : public Entity {
public:
    PFPkgItem() = default;
    explicit PFPkgItem(IPFContext& c) : Entity(c) {}
    static kr::Reference<Entity> createEntity(Group*, int) { return kr::Reference<Entity>(new PFPkgItem()); }
    const EntityType& getType() const override { return *type(); }
    // The first call registers the type, later ones return the same one. A test that opens a file
    // without having made an item must call this first, as the stored document's test does.
    static EntityType* type()
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        static EntityType* made =
            pfpkgRegisterType<PFPkgItem>("pfpkgtest.Item", "value", "Int", offsetof(PFPkgItem, value));
#pragma GCC diagnostic pop
        return made;
    }
    int32_t value = 0;
};

// An entity that refers to an entity of another group through an instance.
class PFPkgRef : public Entity {
public:
    PFPkgRef() = default;
    explicit PFPkgRef(IPFContext& c) : Entity(c) {}
    static kr::Reference<Entity> createEntity(Group*, int) { return kr::Reference<Entity>(new PFPkgRef()); }
    const EntityType& getType() const override { return *type(); }
    // Works as the type of PFPkgItem does, with the reference `link` as the one stored member.
    static EntityType* type()
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        static EntityType* made =
            pfpkgRegisterType<PFPkgRef>("pfpkgtest.Ref", "link", "XGroupBase", offsetof(PFPkgRef, link));
#pragma GCC diagnostic pop
        return made;
    }
    XGroupBase link;
};

// The document most tests start from: an empty default group and a second group with a named, an
// unnamed and a high-numbered item. Since an open loads the default group only, the second one
// serves to look at groups that are still unread.
struct PFPackageDoc {
    kr::Reference<Document> doc;
    kr::Reference<Group> main;
    kr::Reference<Group> second;
    // Raw pointers to entities that the second group holds; use them only while the document
    // lives.
    std::vector<PFPkgItem*> items;

    PFPackageDoc()
    {
        pftest::kernelAddIn();
        doc = Document::create(0);
        main = Group::create(doc.get(), 0);
        main->setName(pfpkgInterned("Main"), -1);
        second = Group::create(doc.get(), 0);
        doc->setDefaultGroup(main->getId());
        kr::Reference<PFPkgItem> bolt(new PFPkgItem());
        bolt->value = 42;
        second->addEntity(kr::Reference<Entity>(bolt.get()), true);
        bolt->setName(pfpkgInterned("Bolt"), 3);
        kr::Reference<PFPkgItem> plain(new PFPkgItem());
        plain->value = -7;
        second->addEntity(kr::Reference<Entity>(plain.get()), true);
        // An identifier above the document's counter, as another program
        // may have stored it.
        kr::Reference<PFPkgItem> high(new PFPkgItem());
        // The identifier is set before the item enters the group, so the group takes the item in
        // under 1001.
        high->setId(1001);
        second->addEntity(kr::Reference<Entity>(high.get()), true);
        items = {bolt.get(), plain.get(), high.get()};
        doc->getCurrentRevision(true);
        doc->setNeedSave(true);
    }
};

// Opens a package as the user's Open does: the summary and the default
// group, the rest waiting for first use.
kr::Reference<Document> pfpkgOpen(const std::string& path)
{
    // A file without a package mark yields no reader, and the caller then gets a null document as
    // it does after a failed read.
    kr::Reference<IPFReader> reader = PFReaderFactory::getPFReader(pfpkgWide(path));
    if (reader.isNull())
        return kr::Reference<Document>();
    IPFReaderContext context(reader.get());
    context.setNormallyLoadingFile(true);
    return reader->read(true);
}

// The package document with a group "Part" holding "Nut", shown in the
// second group through an instance, and a reference in the second group
// to "Nut" through that instance.
struct PFPkgShownPartDoc : PFPackageDoc {
    kr::Reference<Group> part;
    kr::Reference<PFPkgItem> nut;
    kr::Reference<Instance> instance;
    kr::Reference<PFPkgRef> ref;
    // Whether the instance took the group. gtest's ASSERT macros cannot stand in a constructor, so
    // the outcome is kept for the test to assert.
    bool bound = false;

    PFPkgShownPartDoc()
    {
        part = Group::create(doc.get(), 0);
        part->setName(pfpkgInterned("Part"), -1);
        nut = new PFPkgItem();
        nut->value = 5;
        part->addEntity(kr::Reference<Entity>(nut.get()), true);
        nut->setName(pfpkgInterned("Nut"), -1);
        instance = Instance::create(second.get(), 0);
        bound = instance && instance->setGroup(part.get());
        ref = new PFPkgRef();
        second->addEntity(kr::Reference<Entity>(ref.get()), true);
        // Names the instance on the path, the entity it leads to and the entity that holds the
        // reference; the last one comes back from getClient().
        if (instance)
            ref->link = XGroupBase(instance.get(), nut.get(), ref.get());
    }
};

// The whole save as the document does it: the writer's verdict and the
// context's after the package is committed.
bool pfpkgSave(Document* doc, const std::string& path)
{
    // The context is made before anything is written, as it gathers the errors of the whole save.
    kr::Reference<PFBinWriter> writer = PFBinWriter::create(doc, pfpkgWide(path));
    IPFWriterContext context(writer.get());
    const bool written = writer->write();
    // done() finishes the package and is called even after a failed write. It has a verdict of its
    // own, so a save counts as good only if the writer, done() and the error list all agree.
    const bool done = context.done();
    const bool ok = written && done && context.good(false);
    // The errors are printed just for a failed save; a test that expects the failure will
    // therefore still show them in its output.
    if (!ok)
        context.reportErr();
    return ok;
}

// Stands for packet data that cannot be written: each call says that it failed.
class PFFailingHandler : public IUnknownObjectWriteHandler {
public:
    bool write(const krString::DynamicIString&, void*, IPFWriteInterface*, void*) override { return false; }
};

template <class E>
int pfpkgStatusOf(IPFErr* e)
{
    // Gives -1 when the error is null or of another class, so a comparison with a status then
    // fails instead of crashing.
    E* s = dynamic_cast<E*>(e);
    return s ? static_cast<int>(s->getStatus()) : -1;
}

}  // namespace pfpackagetest

using namespace pfpackagetest;

TEST(PFPacketNames, NamesCombineWithIdentifiersAndSplitBack)
{
    pftest::kernelAddIn();
    EXPECT_EQ(pfpkgNarrow(combinePacketFileName(PFNames::s_groupDetail(), 4711).str()), "GroupDetail.4711");
    EXPECT_EQ(pfpkgNarrow(combinePacketFileName(PFNames::s_groupDetail(), 0).str()), "GroupDetail.0");
    // The largest 64-bit number: all twenty digits must appear, so the identifier may not pass
    // through a signed or a narrower type.
    EXPECT_EQ(pfpkgNarrow(combinePacketFileName(PFNames::s_groupDetail(), 18446744073709551615ull).str()),
              "GroupDetail.18446744073709551615");
    struct Case {
        const char* name;
        const char* base;
        uint64_t id;
    } cases[] = {
        {"GroupDetail.4711", "GroupDetail", 4711},
        {"GroupDetail.18446744073709551615", "GroupDetail", 18446744073709551615ull},
        {"DocumentSummary", "DocumentSummary", 99},
        {".4711", ".4711", 99},
    };
    for (const Case& c : cases) {
        // Starts at 99 so that an untouched identifier can be seen. "DocumentSummary" has no
        // number and leaves it at 99, and so does ".4711", where the dot comes first and no base
        // name stands before it.
        uint64_t id = 99;
        EXPECT_EQ(pfpkgNarrow(getPacketFileName(pfpkgInterned(c.name), id).str()), c.base) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
}

TEST(PFContentList, EntriesEnterByOrderKeyThenInRegistrationOrder)
{
    pftest::kernelAddIn();
    // Ordering needs no package, so the list is made without one; the paths passed below are not
    // opened.
    kr::Reference<PFContentList> list = PFContentList::create(nullptr, nullptr);
    // Sorted by key the names come as -1, 0, 1 and twice 65535. The two equal keys keep the order
    // in which they were added, so group 7 stays before group 3 although 3 is the smaller
    // identifier.
    const float keys[] = {-1.0f, 65535.0f, 65535.0f, 0.0f, 1.0f};
    const char* names[] = {"PackageFileHeader", "GroupDetail.7", "GroupDetail.3", "DocumentRevision",
                           "DocumentSummary"};
    for (int i = 0; i < 5; ++i)
        list->onPacketFileAdded(pfpkgWide("/x"), pfpkgInterned(names[i]), false, keys[i], false);
    std::vector<std::string> got;
    for (const auto& e : list->getEntries())
        got.push_back(pfpkgNarrow(e.name.str()));
    EXPECT_EQ(got, (std::vector<std::string>{"PackageFileHeader", "DocumentRevision", "DocumentSummary",
                                             "GroupDetail.7", "GroupDetail.3"}));
}

// The identifier part is the run of digits after the first dot; a name
// without one (no dot, or a dot first) counts as identifier 0.
TEST(PFContentList, AListedFileOfAnIdentifierIsFoundByItsDigits)
{
    pftest::TempFolder dir;
    // One small file serves for every entry, as only the entry names matter here.
    pfpkgSpit(dir / "bytes", "x");
    ioPackageFile package;
    ASSERT_FALSE(package.open(pfpkgWide(dir / "p.ils")));
    for (const char* name : {"GroupDetail.7", "Texture.12x", "Thumb.3.9", "NoDot", ".5"})
        ASSERT_FALSE(package.addEntry(pfpkgWide(dir / "bytes"), pfpkgWide(name), false)) << name;
    kr::Reference<PFContentList> list = PFContentList::create(&package, nullptr);
    struct Case {
        uint64_t id;
        bool listed;
    };
    // "Texture.12x" counts as 12 and "Thumb.3.9" as 3, so neither 9 nor 39 is found. "NoDot" and
    // ".5" count as 0, so 5 is not found. 70 checks that the whole number is compared and not just
    // its beginning.
    const Case cases[] = {{7, true}, {12, true}, {3, true}, {0, true}, {5, false}, {9, false}, {39, false}, {70, false}};
    for (const Case& c : cases)
        EXPECT_EQ(list->hasPacketFileOfId(c.id), c.listed) << c.id;
    // Without the entries lacking an identifier part, 0 is not listed.
    ASSERT_FALSE(package.deleteEntry(pfpkgWide("NoDot")));
    ASSERT_FALSE(package.deleteEntry(pfpkgWide(".5")));
    EXPECT_FALSE(list->hasPacketFileOfId(0));
    // A list without a package knows no files and so finds nothing.
    EXPECT_FALSE(PFContentList::create(nullptr, nullptr)->hasPacketFileOfId(7));
    package.close();
}

TEST(PFFileOperations, CopiesMovesAndDeletesKeepWhatTheyMust)
{
    pftest::TempFolder dir;
    pfpkgSpit(dir / "a", "alpha");
    // A copy onto the same file, by another spelling, is refused.
    EXPECT_FALSE(PFFileOperations::copyFile(pfpkgWide(dir / "a"), pfpkgWide(dir.path + "/./a")));
    // The refused copy must not have emptied the file either, as opening it for writing would have
    // done.
    EXPECT_EQ(pfpkgSlurp(dir / "a"), "alpha");
    EXPECT_TRUE(PFFileOperations::copyFile(pfpkgWide(dir / "a"), pfpkgWide(dir / "b")));
    EXPECT_EQ(pfpkgSlurp(dir / "b"), "alpha");

    pfpkgSpit(dir / "c", "old");
    // Without leave to overwrite, an existing target stops the move, and the source has to
    // survive: the next line moves it again, this time with leave.
    EXPECT_FALSE(PFFileOperations::moveFile(pfpkgWide(dir / "b"), pfpkgWide(dir / "c"), false));
    EXPECT_TRUE(PFFileOperations::moveFile(pfpkgWide(dir / "b"), pfpkgWide(dir / "c"), true));
    EXPECT_EQ(pfpkgSlurp(dir / "c"), "alpha");
    EXPECT_FALSE(PFFileOperations::getFileStatus(pfpkgWide(dir / "b")).exists());

    ASSERT_TRUE(PFFileOperations::createDirectory(pfpkgWide(dir / "tree")));
    ASSERT_TRUE(PFFileOperations::createDirectory(pfpkgWide(dir / "tree/sub")));
    pfpkgSpit(dir / "tree/sub/f", "x");
    // A plain file of that name is in the way, and this counts as a failure, not as a folder
    // already made.
    EXPECT_FALSE(PFFileOperations::createDirectory(pfpkgWide(dir / "a")));
    EXPECT_TRUE(PFFileOperations::copyDirectory(pfpkgWide(dir / "tree"), pfpkgWide(dir / "copy")));
    EXPECT_EQ(pfpkgSlurp(dir / "copy/sub/f"), "x");
    // The target now exists, so the same copy is refused; folders are not merged.
    EXPECT_FALSE(PFFileOperations::copyDirectory(pfpkgWide(dir / "tree"), pfpkgWide(dir / "copy")));
    // Takes away a folder with everything in it. The last line of this test shows that a path that
    // does not exist counts as deleted too.
    EXPECT_TRUE(PFFileOperations::deleteTarget(pfpkgWide(dir / "tree")));
    EXPECT_FALSE(PFFileOperations::getFileStatus(pfpkgWide(dir / "tree")).exists());
    EXPECT_TRUE(PFFileOperations::deleteTarget(pfpkgWide(dir / "never")));
}

TEST(PFFileOperations, PackageFoldersArePrivateToTheUser)
{
    const krString::IString folder = PFFileOperations::makePackageFolder();
    ASSERT_FALSE(folder.isEmpty());
    const std::string path = pfpkgNarrow(folder);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask removes the bits for the kind of file from st_mode and leaves the permissions: all
    // rights for the owner, none for anybody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string parent = path.substr(0, path.rfind('/'));
    // lstat does not follow a symbolic link, so a link standing in the parent's place would fail
    // the folder check on the next line.
    ASSERT_EQ(::lstat(parent.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(st.st_uid, ::getuid());
    // A second call must make a folder of another name, so two saves do not share one.
    EXPECT_NE(pfpkgNarrow(PFFileOperations::makePackageFolder()), path);
    PFFileOperations::deleteDirectory(folder);
}

// Each packet file goes into the package as it is written: the groups in
// their order, then the summary and the revision the save ends with.
TEST(PFBinFile, ASavedPackageHoldsHeaderThenItsPacketFilesInTheOrderWritten)
{
    PFPackageDoc d;
    pftest::TempFolder dir;
    const std::string path = dir / "doc.ils";
    ASSERT_TRUE(pfpkgSave(d.doc.get(), path));
    // The names are built from the identifiers the document gave out, so the test does not depend
    // on particular numbers.
    const std::string mainName = "GroupDetail." + std::to_string(d.main->getId());
    const std::string secondName = "GroupDetail." + std::to_string(d.second->getId());
    EXPECT_EQ(pfpkgEntryNames(path), (std::vector<std::string>{"PackageFileHeader", mainName, secondName,
                                                               "DocumentSummary", "DocumentRevision"}));
    // Checked on the finished file, so the package header was written as a header and not just as
    // an entry.
    EXPECT_EQ(PFFileHeader::getFileFormat(pfpkgWide(path)), PFFileHeader::eBinary);
    // Nothing but the document is left beside it.
    EXPECT_EQ(pfpkgDirEntries(dir.path), (std::vector<std::string>{"doc.ils"}));
}

namespace pfpackagetest {

// What the folder of the target held when each packet file was written
// out: the bytes of every file in it but the target.
std::string g_pfpkgWatched;
std::vector<int64_t> g_pfpkgBeside;
std::vector<std::string> g_pfpkgOperations;

// A plain function, as the hook is set by its address and cannot capture anything; what it needs
// and what it finds therefore lives in the globals above. They keep their values between tests, so
// a test clears them before it installs the hook.
bool pfpkgWatchHook(int, const char* what)
{
    g_pfpkgOperations.push_back(what);
    if (std::strcmp(what, "write packet file") == 0) {
        int64_t bytes = 0;
        // Adds up the sizes of all files but the target. A file that vanishes between the listing
        // and stat is left out.
        for (const std::string& name : pfpkgDirEntries(g_pfpkgWatched)) {
            struct stat st;
            if (name != "doc.ils" && ::stat((g_pfpkgWatched + "/" + name).c_str(), &st) == 0)
                bytes += static_cast<int64_t>(st.st_size);
        }
        g_pfpkgBeside.push_back(bytes);
    }
    return true;
}

}  // namespace pfpackagetest

// The packet files go straight into the new package, reserved beside the
// target and growing with each one; no private folder holds them first.
TEST(PFBinFile, ASaveWritesItsPacketFilesStraightIntoThePackageBesideTheTarget)
{
    PFPackageDoc d;
    pftest::TempFolder dir;
    const std::string path = dir / "doc.ils";
    pfpkgSpit(path, "previous content");
    g_pfpkgWatched = dir.path;
    g_pfpkgBeside.clear();
    g_pfpkgOperations.clear();
    PFFileOperations::setOperationHookForTests(&pfpkgWatchHook);
    const bool saved = pfpkgSave(d.doc.get(), path);
    // Taken off again before the first ASSERT, since a failing ASSERT returns at once and would
    // leave the hook in place for later tests.
    PFFileOperations::setOperationHookForTests(nullptr);
    ASSERT_TRUE(saved);
    // The hook saw the operations by name; none of them made a private folder.
    EXPECT_EQ(std::count(g_pfpkgOperations.begin(), g_pfpkgOperations.end(), std::string("make private folder")), 0);
    // Two groups, the summary and the revision; each written out finds the
    // ones before it in the package already.
    ASSERT_EQ(g_pfpkgBeside.size(), 4u);
    // Even the first packet file finds something beside the target: the new package has been
    // started by then.
    EXPECT_GT(g_pfpkgBeside[0], 0);
    // Strictly larger each time: at every step the package already holds the bytes of the packet
    // file before.
    for (size_t i = 1; i < g_pfpkgBeside.size(); ++i)
        EXPECT_GT(g_pfpkgBeside[i], g_pfpkgBeside[i - 1]) << i;
    EXPECT_EQ(pfpkgDirEntries(dir.path), (std::vector<std::string>{"doc.ils"}));
    EXPECT_NE(pfpkgSlurp(path), "previous content");
    // The package header, two groups, the summary and the revision.
    EXPECT_EQ(pfpkgEntryNames(path).size(), 5u);
}

// The open loads the default group only when a packet file names its
// identifier; without one the document still opens, the group unread.
TEST(PFBinFile, AnOpenWithoutTheDefaultGroupsDetailLeavesItUnread)
{
    PFPackageDoc d;
    pftest::TempFolder dir;
    const std::string path = dir / "doc.ils";
    const uint64_t mainId = d.main->getId();
    ASSERT_TRUE(pfpkgSave(d.doc.get(), path));
    {
        ioPackageFile package;
        ASSERT_FALSE(package.open(pfpkgWide(path)));
        // Takes the default group's detail out of a good package; update() then makes the change
        // part of the file before it is closed.
        ASSERT_FALSE(package.deleteEntry(pfpkgWide("GroupDetail." + std::to_string(mainId))));
        ASSERT_FALSE(package.update());
        package.close();
    }
    kr::Reference<IPFReader> reader = PFReaderFactory::getPFReader(pfpkgWide(path));
    ASSERT_FALSE(reader.isNull());
    IPFReaderContext context(reader.get());
    kr::Reference<Document> doc = reader->read(true);
    ASSERT_FALSE(doc.isNull());
    EXPECT_EQ(context.getStatus(), ePFGood);
    ASSERT_NE(doc->getDefaultGroup(), nullptr);
    // The summary still names the default group, so the group exists with its identifier although
    // its detail is gone.
    EXPECT_EQ(doc->getDefaultGroup()->getId(), mainId);
    EXPECT_EQ(doc->getDefaultGroup()->getLoadStatus(), Group::eSummaryOnly);
}

TEST(PFBinFile, AnOpenedDocumentKeepsItsIdentityAndLoadsOnlyItsDefaultGroup)
{
    pftest::TempFolder dir;
    const std::string path = dir / "doc.ils";
    // Everything to compare is copied out here, because the document that was saved ends with the
    // inner block. What is found later can only come from the file.
    uint64_t docId = 0, mainId = 0, secondId = 0, boltId = 0, plainId = 0;
    int boltUnique = 0;
    std::string docUuid;
    {
        PFPackageDoc d;
        docId = d.doc->getId();
        mainId = d.main->getId();
        secondId = d.second->getId();
        boltId = d.items[0]->getId();
        plainId = d.items[1]->getId();
        boltUnique = d.items[0]->getUnique();
        docUuid = pfpkgNarrow(d.doc->getDocumentId().getUuidAsString());
        ASSERT_TRUE(pfpkgSave(d.doc.get(), path));
    }
    kr::Reference<IPFReader> reader = PFReaderFactory::getPFReader(pfpkgWide(path));
    ASSERT_FALSE(reader.isNull());
    EXPECT_TRUE(reader->isBinary());
    IPFReaderContext context(reader.get());
    context.setNormallyLoadingFile(true);
    kr::Reference<Document> doc = reader->read(true);
    // On failure the message shows the first error of the context, which tells why no document
    // came back.
    ASSERT_FALSE(doc.isNull()) << (context.getBasicErr() ? pfpkgNarrow(context.getBasicErr()->getErr()) : "");
    EXPECT_EQ(doc->getId(), docId);
    EXPECT_EQ(context.getStatus(), ePFGood);
    Group* main = doc->getGroup(EntityKey(mainId));
    Group* second = doc->getGroup(EntityKey(secondId));
    ASSERT_NE(main, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pfpkgNarrow(main->getName().str()), "Main");
    EXPECT_EQ(doc->getDefaultGroup(), main);
    EXPECT_EQ(main->getLoadStatus(), Group::eLoaded);
    // Of the two groups just the default one has its detail; the other stands with what the
    // summary says about it.
    EXPECT_EQ(second->getLoadStatus(), Group::eSummaryOnly);
    EXPECT_EQ(pfpkgNarrow(doc->getFilename()), path);
    EXPECT_EQ(pfpkgNarrow(doc->getDocumentId().getUuidAsString()), docUuid);

    // The second group's members arrive when its detail is read.
    EXPECT_FALSE(second->hasEntity(EntityKey(boltId)));
    // Reads a single packet file by name into the document that is already open. The context must
    // still be alive for this, so it was not confined to the first read.
    ASSERT_TRUE(reader->read(combinePacketFileName(PFNames::s_groupDetail(), secondId)));
    EXPECT_EQ(second->getLoadStatus(), Group::eLoaded);
    // The cast succeeds only if the reader made the entity as a PFPkgItem, so it checks the stored
    // type along with the identifier.
    auto* bolt = dynamic_cast<PFPkgItem*>(second->getEntity(EntityKey(boltId)));
    auto* plain = dynamic_cast<PFPkgItem*>(second->getEntity(EntityKey(plainId)));
    ASSERT_NE(bolt, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(pfpkgNarrow(bolt->getName().str()), "Bolt");
    EXPECT_EQ(bolt->getUnique(), boltUnique);
    EXPECT_EQ(bolt->value, 42);
    // An entity saved without a name may come back with a null or with an empty one; both count as
    // unnamed.
    EXPECT_TRUE(plain->getName().isNull() || plain->getName().str().isEmpty());
    EXPECT_EQ(plain->value, -7);
    // New identifiers stay clear of every stored one.
    EXPECT_NE(second->getEntity(EntityKey(uint64_t(1001))), nullptr);
    // The counter must have risen to the stored 1001 or beyond, and it has to be odd. The next
    // identifier it gives out lies above 1001, so it cannot meet the high-numbered item.
    EXPECT_GE(doc->getMaxId(), 1001u);
    EXPECT_EQ(doc->getMaxId() % 2, 1u);
    EXPECT_GT(doc->getNewEntityId(), 1001u);
}

TEST(PFBinFile, AReferencedDocumentIsKnownByItsUuidNotByThisFilesName)
{
    PFPackageDoc d;
    pftest::TempFolder dir;
    kr::Reference<Document> other = Document::create(0);
    // Asking for the key makes this document refer to the other one without any entity that points
    // there.
    kr::Reference<DocumentKey> key = d.doc->getDocumentKey(other.get());
    ASSERT_FALSE(key.isNull());
    ASSERT_TRUE(pfpkgSave(d.doc.get(), dir / "doc.ils"));
    kr::Reference<PFBinReader> reader = PFBinReader::create(pfpkgWide(dir / "doc.ils"));
    IPFReaderContext context(reader.get());
    context.setNormallyLoadingFile(true);
    // The two packet files are read by hand, revision first and then summary, so the table of keys
    // can be looked at in the context while the reading is still open.
    ASSERT_TRUE(reader->read(PFNames::s_documentRevision()));
    ASSERT_TRUE(reader->read(PFNames::s_documentSummary()));
    // Every referenced document in the written table, the other one among them.
    const std::string wanted = pfpkgNarrow(other->getDocumentId().getUuidAsString());
    bool found = false, self = false;
    int n = 0;
    DocumentKey* selfKey = context.getDocument() ? context.getDocument()->getSelfKey() : nullptr;
    // An index past the end gives null and ends the loop with `n` at the number of keys: with two
    // keys, indices 0 and 1 are visited and 2 stops it. The count is compared below with the
    // document that was saved.
    for (DocumentKey* read = context.getDocumentKey(0); read; read = context.getDocumentKey(++n)) {
        found = found || pfpkgNarrow(read->getId().getUuidAsString()) == wanted;
        // The document names itself through its own key, so that its
        // instances bind to it.
        if (read == selfKey)
            self = true;
        else
            EXPECT_TRUE(read->getId().getFilename().isEmpty());
    }
    EXPECT_EQ(n, static_cast<int>(d.doc->getReferencedDocs().size()));
    EXPECT_TRUE(found);
    EXPECT_TRUE(self);
}

TEST(PFBinFile, ASummaryOnlyGroupOfAnOlderRevisionResavesInThatRevision)
{
    pftest::TempFolder dir;
    const std::string first = dir / "first.ils", second = dir / "second.ils";
    uint64_t mainId = 0, secondId = 0;
    {
        PFPackageDoc d;
        mainId = d.main->getId();
        secondId = d.second->getId();
        ASSERT_TRUE(pfpkgSave(d.doc.get(), first));
    }
    {
        kr::Reference<PFBinReader> reader = PFBinReader::create(pfpkgWide(first));
        IPFReaderContext context(reader.get());
        context.setNormallyLoadingFile(true);
        kr::Reference<Document> doc = reader->read(true);
        ASSERT_FALSE(doc.isNull());
        Group* older = doc->getGroup(EntityKey(secondId));
        ASSERT_NE(older, nullptr);
        // The premise of the test: the group has not been loaded, so saving can only carry over
        // its stored detail.
        ASSERT_EQ(older->getLoadStatus(), Group::eSummaryOnly);
        // As if the file had come from software of schema revision 1.
        older->setPrevSavedRevId(1);
        // The document itself counts as changed, so its summary is written anew and can record the
        // older revision of the group.
        doc->setNeedSave(true);
        ASSERT_TRUE(pfpkgSave(doc.get(), second));
    }
    kr::Reference<PFBinReader> reader = PFBinReader::create(pfpkgWide(second));
    IPFReaderContext context(reader.get());
    kr::Reference<Document> doc = reader->read(true);
    ASSERT_FALSE(doc.isNull());
    ASSERT_NE(doc->getGroup(EntityKey(secondId)), nullptr);
    // The copied group keeps the older revision, as its bytes are still in that form. The default
    // group was loaded, and it comes back with no earlier revision noted.
    EXPECT_EQ(doc->getGroup(EntityKey(secondId))->getPrevSavedRevId(), 1);
    ASSERT_NE(doc->getGroup(EntityKey(mainId)), nullptr);
    EXPECT_FALSE(doc->getGroup(EntityKey(mainId))->validPrevSavedRevId());
    // Its detail was copied unchanged and still reads.
    EXPECT_TRUE(reader->read(combinePacketFileName(PFNames::s_groupDetail(), secondId)));
}

TEST(PFBinFile, AnUnchangedDocumentIsSavedAsCopiesOfItsSource)
{
    PFPackageDoc d;
    pftest::TempFolder dir;
    const std::string first = dir / "first.ils", second = dir / "second.ils";
    ASSERT_TRUE(pfpkgSave(d.doc.get(), first));
    // pfpkgSave does not do what a document's own save does afterwards, so the test sets that
    // state by hand: the file the document came from, and nothing changed since. Without a source
    // there would be nothing to copy from.
    d.doc->setFilename(pfpkgWide(first));
    d.doc->setNeedSave(false);
    d.main->setDirtyPersistence(false, true);
    d.second->setDirtyPersistence(false, true);
    ASSERT_TRUE(pfpkgSave(d.doc.get(), second));
    const std::string mainName = "GroupDetail." + std::to_string(d.main->getId());
    const std::string secondName = "GroupDetail." + std::to_string(d.second->getId());
    // Copied entries follow the written ones, summary before revision.
    EXPECT_EQ(pfpkgEntryNames(second), (std::vector<std::string>{"PackageFileHeader", mainName, secondName,
                                                            "DocumentSummary", "DocumentRevision"}));
    // Equal bytes, entry by entry, headers with their time stamps included; a rewritten entry
    // could carry a later time.
    for (const std::string& name : {mainName, secondName, std::string("DocumentSummary"),
                                    std::string("DocumentRevision")})
        EXPECT_EQ(pfpkgEntryBytes(second, name), pfpkgEntryBytes(first, name)) << name;

    // A locked group is written anew even when unchanged.
    d.main->setLocked(true);
    const std::string third = dir / "third.ils";
    ASSERT_TRUE(pfpkgSave(d.doc.get(), third));
    // Index 0 is the package header. The locked group stands right behind it, at the head of the
    // entries.
    EXPECT_EQ(pfpkgEntryNames(third)[1], mainName);

    // A group that was never loaded can only be copied: with its source
    // gone the save fails and the target keeps its content.
    const std::string before = pfpkgSlurp(second);
    ::unlink(first.c_str());
    // The lock is taken off again, so that the failure below comes from the lost source alone.
    d.main->setLocked(false);
    // Marks the group as not loaded: its members may then not be written from memory, although
    // they are still there in this test.
    d.second->setLoadStatus(Group::eSummaryOnly);
    EXPECT_FALSE(pfpkgSave(d.doc.get(), second));
    EXPECT_EQ(pfpkgSlurp(second), before);
}

// A copied entry is found in its source when it is registered; a source
// opened anew before the package is written (another package in between)
// is searched again, so the entry's bytes still come from its own source.
TEST(PFBinFile, ACopiedEntryComesFromItsSourceAfterAnotherWasOpened)
{
    PFPackageDoc d;
    pftest::TempFolder dir;
    const std::string first = dir / "first.ils", other = dir / "other.ils", target = dir / "target.ils";
    ASSERT_TRUE(pfpkgSave(d.doc.get(), first));
    // A changed value makes the entry of the same name differ between the two files, and the group
    // is marked changed so that the second save does write it.
    d.items[0]->value = 4242;
    d.second->setDirtyPersistence(true, true);
    ASSERT_TRUE(pfpkgSave(d.doc.get(), other));
    const std::string name = "GroupDetail." + std::to_string(d.second->getId());
    // Without this difference the comparison at the end could not tell which file the bytes came
    // from.
    ASSERT_NE(pfpkgEntryBytes(first, name), pfpkgEntryBytes(other, name));

    ioPackageFile package;
    ASSERT_FALSE(package.open(pfpkgWide(target)));
    kr::Reference<PFContentList> list = PFContentList::create(&package, nullptr);
    // Registers the entry; its bytes are brought over by write() further down.
    ASSERT_TRUE(list->addSourceEntry(pfpkgWide(first), pfpkgInterned(name), true));
    // A name the source lacks, or a source that is not there, registers
    // nothing.
    EXPECT_FALSE(list->addSourceEntry(pfpkgWide(first), pfpkgInterned("GroupDetail.99999"), true));
    EXPECT_FALSE(list->addSourceEntry(pfpkgWide(dir / "missing.ils"), pfpkgInterned(name), true));
    // Opens the other package as the source in between, which holds an entry of the same name.
    ASSERT_NE(list->openSrcPackageFile(pfpkgWide(other)), nullptr);
    // The two refused registrations have left no half-made entry behind.
    EXPECT_EQ(list->getEntries().size(), 1u);
    // Like the package calls, write() gives a non-zero value on failure.
    ASSERT_FALSE(list->write());
    package.close();
    EXPECT_EQ(pfpkgEntryBytes(target, name), pfpkgEntryBytes(first, name));
}

// The source cut short after the save has listed its entries, inside a
// copied entry's header or inside its data: the save fails and the target
// keeps what it held.
TEST(PFBinFile, ASourceCutShortDuringTheSaveFailsItAndLeavesTheTarget)
{
    PFPackageDoc d;
    pftest::TempFolder dir;
    const std::string first = dir / "first.ils", second = dir / "second.ils";
    ASSERT_TRUE(pfpkgSave(d.doc.get(), first));
    ASSERT_TRUE(pfpkgSave(d.doc.get(), second));
    const std::string source = pfpkgSlurp(first), before = pfpkgSlurp(second);
    const std::string secondName = "GroupDetail." + std::to_string(d.second->getId());
    int64_t offset = 0, size = 0;
    {
        // Looks up where the second group's entry lies in the source, so that the cuts can be
        // placed inside it.
        ioPackageFile package;
        ASSERT_FALSE(package.open(pfpkgWide(first)));
        const ioPackageFileEntry* entry = package.getEntry(pfpkgWide(secondName));
        ASSERT_NE(entry, nullptr);
        offset = entry->getOffset();
        size = entry->getSize();
        package.close();
    }
    // Makes sure that both cuts fall within the entry: 10 bytes behind its start and one byte
    // before its end.
    ASSERT_GT(size, 40);
    for (int64_t cut : {offset + 10, offset + size - 1}) {
        SCOPED_TRACE(cut);
        // The round before has cut the file, so it is put back whole each time.
        pfpkgSpit(first, source);
        // The document's own file, as it read it: copied from until cut.
        d.doc->setFilename(pfpkgWide(first));
        d.doc->setNeedSave(false);
        d.main->setDirtyPersistence(false, true);
        d.second->setDirtyPersistence(false, true);
        // The steps of pfpkgSave are spelled out, because the source has to be cut between write()
        // and done(). At that point the copied entries are registered, but their bytes are still
        // to be fetched.
        kr::Reference<PFBinWriter> writer = PFBinWriter::create(d.doc.get(), pfpkgWide(second));
        IPFWriterContext context(writer.get());
        writer->write();
        ASSERT_EQ(::truncate(first.c_str(), static_cast<off_t>(cut)), 0);
        // Either verdict may report the failure; what must not happen is that both call the save
        // good.
        EXPECT_FALSE(context.done() && context.good(false));
        EXPECT_EQ(pfpkgSlurp(second), before);
    }
    d.doc->setFilename(krString::IString());
}

TEST(PFBinFile, SavingOntoAFolderFailsWithStatus12AndLeavesIt)
{
    PFPackageDoc d;
    pftest::TempFolder dir;
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    pfpkgSpit(dir / "folder/inside", "kept");
    kr::Reference<PFBinWriter> writer = PFBinWriter::create(d.doc.get(), pfpkgWide(dir / "folder"));
    IPFWriterContext context(writer.get());
    // The folder is noticed as soon as the writer has its context, before any packet is written.
    EXPECT_EQ(writer->getImpl()->getPackageFile()->getStatus(), ePFTargetIsFolder);
    // The result is not looked at: the context has to remember the failure whatever the single
    // steps return.
    writer->write();
    context.done();
    EXPECT_FALSE(context.good(false));
    // The folder and the file in it must be untouched by the failed save.
    EXPECT_EQ(pfpkgSlurp(dir / "folder/inside"), "kept");
}

TEST(PFBinFile, AFailedPacketLeavesTheTargetAsItWasAndNoPackageBesideIt)
{
    PFPackageDoc d;
    pftest::TempFolder dir;
    const std::string path = dir / "doc.ils";
    pfpkgSpit(path, "previous content");
    kr::Reference<PFBinWriter> writer = PFBinWriter::create(d.doc.get(), pfpkgWide(path));
    IPFWriterContext context(writer.get());
    // The new package is written straight into a file reserved beside the target.
    const std::string reserved = pfpkgNarrow(writer->getImpl()->getPackageFile()->getPackageFileName());
    ASSERT_FALSE(reserved.empty());
    // The reserved file must lie directly below the target's own folder; the prefix compared
    // includes the slash.
    EXPECT_EQ(reserved.substr(0, dir.path.size() + 1), dir.path + "/");
    PFFailingHandler failing;
    // One good packet goes first, so the failure meets a package that already has contents.
    EXPECT_TRUE(writer->write(PFNames::s_groupDetail(), d.main.get()));
    EXPECT_FALSE(writer->write(pfpkgInterned("Texture"), d.main.get(), &failing, nullptr));
    // The rest of the save goes well; the package must still not replace
    // the target without the failed packet.
    writer->write(PFNames::s_documentSummary(), d.doc.get());
    writer->write(PFNames::s_documentRevision(), d.doc.get());
    // Later successes do not make up for the failed packet: done() has to refuse the package.
    EXPECT_FALSE(context.done());
    EXPECT_EQ(pfpkgSlurp(path), "previous content");
    struct stat st;
    // stat fails for the reserved file because it has been deleted.
    EXPECT_NE(::stat(reserved.c_str(), &st), 0);
    EXPECT_EQ(pfpkgDirEntries(dir.path), (std::vector<std::string>{"doc.ils"}));
}

TEST(PFBinFile, OpeningFailuresGiveTheirStatuses)
{
    pftest::kernelAddIn();
    pftest::TempFolder dir;
    pfpkgSpit(dir / "text.ils", "plain text, not a package\n");
    // A whole document cut short, as a copy that stopped: its directory at
    // the end is gone, or only its start is there.
    PFPackageDoc d;
    ASSERT_TRUE(pfpkgSave(d.doc.get(), dir / "whole.ils"));
    const std::string whole = pfpkgSlurp(dir / "whole.ils");
    // Whole-number arithmetic: for a file of 1000 bytes the cuts come at 600 and 950.
    pfpkgSpit(dir / "cut60.ils", whole.substr(0, whole.size() * 60 / 100));
    pfpkgSpit(dir / "cut95.ils", whole.substr(0, whole.size() * 95 / 100));
    pfpkgSpit(dir / "cutdirectory.ils", whole.substr(0, whole.size() - 8));
    struct Case {
        std::string path;
        EPFileStatus status;
        const char* says;
    } cases[] = {{dir / "missing.ils", ePFFileMissing, ""},
                 {dir / "text.ils", ePFFileOpenError, "File Open Error."},
                 {dir / "cut60.ils", ePFFileEndsEarly, "The file ends early: it is cut short."},
                 {dir / "cut95.ils", ePFFileEndsEarly, "The file ends early: it is cut short."},
                 {dir / "cutdirectory.ils", ePFFileEndsEarly, "The file ends early: it is cut short."}};
    for (const Case& c : cases) {
        // The reader is made directly. The factory returns none for a file without a package mark,
        // so the cases with such a file would have no reader to ask.
        kr::Reference<PFBinReader> reader = PFBinReader::create(pfpkgWide(c.path));
        IPFReaderContext context(reader.get());
        // The error is in the list before anything is read: opening the file already went wrong.
        ASSERT_GE(context.getNumErrs(), 1) << c.path;
        EXPECT_EQ(pfpkgStatusOf<PFReadStatusErr>(context.getBasicErr()), c.status) << c.path;
        EXPECT_NE(std::string(context.getBasicErr()->getErr().asUTF8()).find(c.says), std::string::npos)
            << context.getBasicErr()->getErr().asUTF8();
        // The error is of the thrown kind, yet no exception arrives here. Reading afterwards gives
        // a null document.
        EXPECT_TRUE(context.getBasicErr()->isThown());
        EXPECT_TRUE(reader->read(true).isNull());
    }
}

// A document cut anywhere in its first hundred bytes, its header among
// them, is a file that ends early, as one cut further on is; a file of
// another kind as long is no package.
TEST(PFBinFile, EveryCutOfTheFirstHundredBytesEndsEarly)
{
    pftest::kernelAddIn();
    pftest::TempFolder dir;
    PFPackageDoc d;
    ASSERT_TRUE(pfpkgSave(d.doc.get(), dir / "whole.ils"));
    const std::string whole = pfpkgSlurp(dir / "whole.ils");
    ASSERT_GT(whole.size(), 100u);
    // Used twice in a row below, which makes it longer than the hundred bytes that the longest
    // case needs.
    const std::string text = "plain text, not a package, long enough to be read as far as a package's pointer";
    for (size_t cut = 0; cut <= 100; ++cut) {
        // At a cut of 0 the first file is empty and still counts as cut short. The text therefore
        // keeps at least one byte, as an empty file of another kind could not be told from it.
        struct Case {
            std::string bytes;
            EPFileStatus status;
            const char* says;
        } const cases[] = {{whole.substr(0, cut), ePFFileEndsEarly, "The file ends early: it is cut short."},
                           {(text + text).substr(0, std::max<size_t>(cut, 1)), ePFFileOpenError, "File Open Error."}};
        for (const Case& c : cases) {
            pfpkgSpit(dir / "cut.ils", c.bytes);
            kr::Reference<PFBinReader> reader = PFBinReader::create(pfpkgWide(dir / "cut.ils"));
            IPFReaderContext context(reader.get());
            ASSERT_GE(context.getNumErrs(), 1) << cut;
            EXPECT_EQ(pfpkgStatusOf<PFReadStatusErr>(context.getBasicErr()), c.status) << cut << " " << c.says;
            EXPECT_NE(std::string(context.getBasicErr()->getErr().asUTF8()).find(c.says), std::string::npos)
                << cut << ": " << context.getBasicErr()->getErr().asUTF8();
            EXPECT_TRUE(reader->read(true).isNull()) << cut;
        }
    }
}

TEST(PFBinFile, MissingPacketFilesGive11AndAMissingRevision13)
{
    PFPackageDoc d;
    pftest::TempFolder dir;
    const std::string path = dir / "doc.ils";
    ASSERT_TRUE(pfpkgSave(d.doc.get(), path));
    {
        kr::Reference<PFBinReader> reader = PFBinReader::create(pfpkgWide(path));
        IPFReaderContext context(reader.get());
        // Asking for a packet file that is not there fails that one read. The package's status and
        // the last error both say so, and the error names the file.
        EXPECT_FALSE(reader->read(pfpkgInterned("GroupDetail.9")));
        EXPECT_EQ(reader->getImpl()->getPackageFile()->getStatus(), ePFPacketFileMissing);
        // The cast also checks the class: the error has to be the one that carries packet data,
        // not a plain status error.
        auto* e = dynamic_cast<PFReadPacketStatusErr*>(context.getLastErr());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getStatus(), ePFPacketFileMissing);
        EXPECT_STREQ(e->getPacketErrData().name.asChar(), "GroupDetail.9");
    }
    {
        ioPackageFile package;
        ASSERT_FALSE(package.open(pfpkgWide(path)));
        // Removes the revision from an otherwise good package.
        ASSERT_FALSE(package.deleteEntry(pfpkgWide("DocumentRevision")));
        ASSERT_FALSE(package.update());
        package.close();
    }
    kr::Reference<PFBinReader> reader = PFBinReader::create(pfpkgWide(path));
    IPFReaderContext context(reader.get());
    EXPECT_TRUE(reader->read(true).isNull());
    // The two places differ here: the package file says newer software, the error in the context
    // pre-release software. Code that reacts to one of them must not expect the value of the
    // other.
    EXPECT_EQ(reader->getImpl()->getPackageFile()->getStatus(), ePFNewerSoftware);
    EXPECT_EQ(pfpkgStatusOf<PFReadStatusErr>(context.getLastErr()), ePFPreReleaseSoftware);
    EXPECT_FALSE(context.isCompatible());
}

TEST(PFBinFile, ARevisionOfNewerSoftwareIsRefused)
{
    PFPackageDoc d;
    // The save takes any revision; it is the reader that compares it and refuses the file.
    d.doc->setCurrentRevision(new DocumentRevision(pfpkgWide("app"), pfpkgWide("b"), 1, 9, 7, 0));
    pftest::TempFolder dir;
    const std::string path = dir / "doc.ils";
    ASSERT_TRUE(pfpkgSave(d.doc.get(), path));
    kr::Reference<PFBinReader> reader = PFBinReader::create(pfpkgWide(path));
    IPFReaderContext context(reader.get());
    EXPECT_TRUE(reader->read(true).isNull());
    // The refusal is an answer about versions: the status says newer software and the file counts
    // as not compatible, where a damaged file would get another status.
    EXPECT_EQ(context.getStatus(), ePFNewerSoftware);
    EXPECT_FALSE(context.isCompatible());
}

TEST(PFReaderFactory, OnlyPackageMarksGiveAReader)
{
    pftest::kernelAddIn();
    pftest::TempFolder dir;
    pfpkgSpit(dir / "a", "A package? no.");
    // The mark alone is enough for a reader: the factory does not look at what follows, and a bad
    // body shows only when the file is opened and read.
    pfpkgSpit(dir / "b", std::string(1, '\x8F') + "rest");
    EXPECT_TRUE(PFReaderFactory::getPFReader(pfpkgWide(dir / "a")).isNull());
    EXPECT_TRUE(PFReaderFactory::getPFReader(pfpkgWide(dir / "missing")).isNull());
    kr::Reference<IPFReader> r = PFReaderFactory::getPFReader(pfpkgWide(dir / "b"));
    ASSERT_FALSE(r.isNull());
    EXPECT_TRUE(r->isBinary());
}

namespace pfpackagetest {

// Set in the child process alone; FreshProcessChild skips itself where the variable is absent.
const char kPFPkgChildVariable[] = "PFPKG_FRESH_CHILD";

// The header of a package entry's packet file.
kr::Reference<PFFileHeader> pfpkgEntryHeader(const std::string& path, const char* entryName, std::string* data)
{
    // Returns the header of one entry and, if `data` is given, appends the bytes behind it. A
    // package that does not open or a header that cannot be read gives null.
    kr::Reference<PFFileHeader> header = PFFileHeader::create(false, nullptr, nullptr);
    ioPackageFile package;
    if (package.open(pfpkgWide(path)))
        return kr::Reference<PFFileHeader>();
    ioBufferedStreamInput in;
    in.openPackageFileEntry(package.getEntry(pfpkgWide(entryName)));
    const bool ok = header->readBinaryHeader(&in);
    if (ok && data) {
        char block[4096];
        int got = 0;
        // Goes on from where the header ended, in blocks, until readData gives 0 or less. The
        // bytes come as stored: nothing is unpacked here.
        while ((got = in.readData(block, sizeof block)) > 0)
            data->append(block, static_cast<size_t>(got));
    }
    in.close();
    package.close();
    return ok ? header : kr::Reference<PFFileHeader>();
}

}  // namespace pfpackagetest

// Runs only in the fresh process that the next test starts, with
// ID_EPPF_DISABLE_COMPRESSED set before its first save.
TEST(PFPacketFiles, FreshProcessChild)
{
    // In an ordinary run an earlier test may have saved already, and the choice would then be
    // made.
    if (!std::getenv(kPFPkgChildVariable))
        GTEST_SKIP() << "runs in a fresh process only";
    PFPackageDoc d;
    pftest::TempFolder dir;
    ASSERT_TRUE(pfpkgSave(d.doc.get(), dir / "a.ils"));
    // Settled by the first save: removing the variable changes nothing.
    ::unsetenv("ID_EPPF_DISABLE_COMPRESSED");
    // If the variable were looked up at each save, this second file would be compressed; the loop
    // below checks both files alike.
    ASSERT_TRUE(pfpkgSave(d.doc.get(), dir / "b.ils"));
    for (const char* file : {"a.ils", "b.ils"}) {
        kr::Reference<PFFileHeader> h = pfpkgEntryHeader(dir / file, "DocumentSummary", nullptr);
        ASSERT_FALSE(h.isNull()) << file;
        EXPECT_FALSE(h->getCompressed()) << file;
        // The checksum goes with compression, so turning one off turns the other off too.
        EXPECT_FALSE(h->getCheckSummed()) << file;
    }
    // Tagged text reads back without the variable.
    ::setenv("ID_EPPF_ASCII", "1", 1);
    // This process does not compress, so the text form can be seen directly in the stored bytes.
    ASSERT_TRUE(pfpkgSave(d.doc.get(), dir / "c.ils"));
    ::unsetenv("ID_EPPF_ASCII");
    std::string data;
    ASSERT_FALSE(pfpkgEntryHeader(dir / "c.ils", "DocumentSummary", &data).isNull());
    // Binary packets would hold zero bytes; text has none.
    EXPECT_EQ(data.find('\0'), std::string::npos);
    // The variable is gone by now, so the reader has to learn the form from the file itself.
    kr::Reference<PFBinReader> reader = PFBinReader::create(pfpkgWide(dir / "c.ils"));
    IPFReaderContext context(reader.get());
    kr::Reference<Document> doc = reader->read(true);
    ASSERT_FALSE(doc.isNull());
    EXPECT_EQ(doc->getDefaultGroup() ? doc->getDefaultGroup()->getId() : 0u, d.main->getId());
}

TEST(PFPacketFiles, CompressionIsSettledByTheFirstSaveOfAProcess)
{
    char self[4096];
    // readlink adds no closing zero. One byte is kept free for it, and it is set at position n
    // below.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    // Where the tests run under an emulator, the child has to be started through it as well.
    const char* emulator = std::getenv("KR_TEST_EMULATOR");
    // Assignments in front of a shell command hold for that command only, so the environment of
    // this process stays as it is.
    std::string command = std::string(kPFPkgChildVariable) + "=1 ID_EPPF_DISABLE_COMPRESSED=1 ";
    if (emulator && *emulator)
        command += std::string(emulator) + " ";
    command += std::string("'") + self + "' --gtest_filter=PFPacketFiles.FreshProcessChild >/dev/null 2>&1";
    // The child is the same test program limited to one test; its exit code is 0 when no
    // expectation in it failed.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(PFPacketFiles, ACompressedPacketFileRecordsItsOwnHeaderLength)
{
    PFPackageDoc d;
    pftest::TempFolder dir;
    ASSERT_TRUE(pfpkgSave(d.doc.get(), dir / "a.ils"));
    kr::Reference<PFFileHeader> h = pfpkgEntryHeader(dir / "a.ils", "DocumentSummary", nullptr);
    ASSERT_FALSE(h.isNull());
    // Compared with the setting of this process rather than with true, as the environment may have
    // turned compression off.
    EXPECT_EQ(h->getCompressed(), PFBinPacketFile::isCompressionEnabled());
    EXPECT_EQ(h->getCheckSummed(), h->getCompressed());
    EXPECT_STREQ(h->getHeaderTypeName().asUTF8(), "DocumentSummary");
    // The stored offset is where the header ends and the packet stream starts.
    ioPackageFile package;
    ASSERT_FALSE(package.open(pfpkgWide(dir / "a.ils")));
    ioBufferedStreamInput in;
    in.openPackageFileEntry(package.getEntry(pfpkgWide("DocumentSummary")));
    kr::Reference<PFFileHeader> again = PFFileHeader::create(false, nullptr, nullptr);
    ASSERT_TRUE(again->readBinaryHeader(&in));
    // Once the header is read, the stream stands on the first byte behind it, and the header has
    // to name that very position.
    EXPECT_EQ(static_cast<int64_t>(again->getOffset()), in.tell());
    in.close();
    package.close();
}

TEST(PFBinFile, InstancesAndKeyNodesSurviveASaveAndOpen)
{
    pftest::TempFolder dir;
    const std::string path = dir / "doc.ils";
    uint64_t secondId = 0, partId = 0, nutId = 0, instanceId = 0, refId = 0;
    {
        PFPkgShownPartDoc d;
        // These check the document that the constructor built. If the instance were not bound, the
        // checks after opening would fail for the wrong reason.
        ASSERT_FALSE(d.instance.isNull());
        ASSERT_TRUE(d.bound);
        ASSERT_NE(d.ref->link.getKey(), nullptr);
        secondId = d.second->getId();
        partId = d.part->getId();
        nutId = d.nut->getId();
        instanceId = d.instance->getId();
        refId = d.ref->getId();
        ASSERT_TRUE(pfpkgSave(d.doc.get(), path));
    }
    kr::Reference<Document> doc = pfpkgOpen(path);
    ASSERT_FALSE(doc.isNull());
    Group* second = doc->getGroup(EntityKey(secondId));
    Group* part = doc->getGroup(EntityKey(partId));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(second->getLoadStatus(), Group::eSummaryOnly);

    // The summary lists the instance with the group it shows.
    auto* instance = dynamic_cast<Instance*>(second->getEntity(EntityKey(instanceId)));
    // The instance is there although its group is not loaded: instances come with the summary,
    // other members with the group's detail. The reference checked below is still absent.
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->isValid());
    EXPECT_EQ(instance->getGroupKey().getGroupId(), partId);
    EXPECT_EQ(instance->getGroupKey().getDocumentId(), doc->getDocumentId());
    EXPECT_FALSE(second->hasEntity(EntityKey(refId)));

    // Both groups are needed: the second one holds the reference, and the entity it leads to lives
    // in the part.
    ASSERT_TRUE(doc->load(part));
    ASSERT_TRUE(doc->load(second));
    EXPECT_EQ(second->getLoadStatus(), Group::eLoaded);
    // The detail must fill in the instance that the summary made, not put another in its place:
    // pointers taken before the load stay good.
    EXPECT_EQ(second->getEntity(EntityKey(instanceId)), instance);
    EXPECT_EQ(instance->getGroup(), part);
    Entity* nut = part->getEntity(EntityKey(nutId));
    ASSERT_NE(nut, nullptr);

    // One path node per instance, below the group's root, and the
    // reference's leaf below it, bound to the entity it names.
    InstanceKeyNode* root = second->getInstanceKeyNode();
    ASSERT_NE(root, nullptr);
    InstanceKeyNode* instanceNode = instance->getKeyNode();
    ASSERT_NE(instanceNode, nullptr);
    EXPECT_EQ(instanceNode->getParent(), root);
    // One child, although both the instance and the reference lead through this node; a second
    // path would show as a second child.
    EXPECT_EQ(root->getNumChildren(), 1);
    EXPECT_EQ(root->getRootGroup(), second);
    auto* ref = dynamic_cast<PFPkgRef*>(second->getEntity(EntityKey(refId)));
    ASSERT_NE(ref, nullptr);
    EntityKeyNode* leaf = ref->link.getKey();
    ASSERT_NE(leaf, nullptr);
    EXPECT_TRUE(leaf->isLeaf());
    EXPECT_EQ(leaf->getParent(), instanceNode);
    EXPECT_EQ(instanceNode->getNumChildren(), 1);
    // The leaf finds its entity by name, as "Nut" has one, and not by its identifier.
    ASSERT_TRUE(leaf->getKey().isName());
    EXPECT_EQ(pfpkgNarrow(leaf->getKey().getName().str()), "Nut");
    EXPECT_EQ(leaf->getEntity(), nut);
    // The reference is the one holder of the leaf. A count left too high after reading would show
    // here.
    EXPECT_EQ(leaf->getNumRefHolders(), 1);
    EXPECT_EQ(ref->link.getClient(), ref);

    // Saved again, the reopened document keeps every node once.
    const std::string again = dir / "again.ils";
    ASSERT_TRUE(pfpkgSave(doc.get(), again));
}

TEST(PFBinFile, AnInstanceThatShowsNothingFailsTheSave)
{
    pftest::TempFolder dir;
    const std::string path = dir / "doc.ils";
    PFPackageDoc d;
    // An instance without a group is allowed in memory and reports itself as not valid; it is the
    // save that refuses it.
    kr::Reference<Instance> instance = Instance::create(d.second.get(), 0);
    ASSERT_FALSE(instance.isNull());
    ASSERT_FALSE(instance->isValid());
    EXPECT_FALSE(pfpkgSave(d.doc.get(), path));
    // The path was unused before, and the failed save has not created a file there.
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
    // With a group to show, the same document saves.
    kr::Reference<Group> part = Group::create(d.doc.get(), 0);
    ASSERT_TRUE(instance->setGroup(part.get()));
    EXPECT_TRUE(pfpkgSave(d.doc.get(), path));
}

// ---- object proxies -----------------------------------------------------------------

namespace pfpackagetest {

// 4 by 3 pixels of 4 bytes make the 48 bytes filled here. The seed sets the first byte, so
// pictures of different seeds differ at every position.
kr::Reference<epSupport::Thumbnail> pfpkgPicture(unsigned char seed)
{
    unsigned char pixels[48];
    for (int i = 0; i < 48; ++i)
        pixels[i] = static_cast<unsigned char>(seed + i);
    return kr::Reference<epSupport::Thumbnail>(new epSupport::Thumbnail(4, 3, 1, 4, pixels));
}

// Takes a void pointer because that is what a proxy gives for its object; the caller answers for
// its being a Thumbnail. Null compares as different, and the sizes are compared first so that
// std::equal does not run past the shorter picture.
bool pfpkgSamePicture(const void* object, const epSupport::Thumbnail& expected)
{
    const auto* t = static_cast<const epSupport::Thumbnail*>(object);
    return t && t->getImageSize() == expected.getImageSize() &&
           std::equal(t->getImageData(), t->getImageData() + t->getImageSize(), expected.getImageData());
}

// Counts how often a proxy tells that it was loaded, to show whether a second request read again.
struct PFPkgLoadCount : krRTB::SignalClient {
    int heard = 0;
    void onLoaded(IPFObjectProxy*) { ++heard; }
};

// Asks for a second proxy while the first is being loaded.
class PFPkgNestingProxy : public PFObjectProxy<epSupport::Thumbnail> {
public:
    PFPkgNestingProxy(PFObjectProxyManager* m, IPFObjectProxy* other)
        : PFObjectProxy<epSupport::Thumbnail>(nullptr, ThumbnailType::type()), manager(m), second(other)
    {
    }
    // Runs in the middle of this proxy's own load and asks the manager for the other one. The
    // answer is kept, for nothing can be asserted at that point.
    void onLoading() override { nested = manager->load(second, true); }
    PFObjectProxyManager* manager;
    // Not owned; the document's manager registered it.
    IPFObjectProxy* second;
    bool nested = false;
};

}  // namespace pfpackagetest

TEST(PFObjectProxy, TheTwoStatusGroupsAreSetApart)
{
    kr::Reference<IPFObjectProxy> p(new PFObjectProxy<epSupport::Thumbnail>(nullptr, nullptr));
    // 4 and 8 form one group, 512 and 1024 the other. Setting 512 after 4 gives 516, then 8
    // replaces the 4 and gives 520, then 1024 replaces the 512 and gives 1032. 3 and 0 leave
    // nothing of either group behind.
    const int32_t steps[][2] = {{4, 4}, {512, 516}, {8, 520}, {1024, 1032}, {3, 3}, {0, 0}};
    for (const auto& step : steps) {
        p->setStatus(step[0]);
        EXPECT_EQ(p->getStatus(), step[1]) << step[0];
    }
    // Made with an object it has unsaved changes; without one it has none.
    kr::Reference<epSupport::Thumbnail> t = pfpkgPicture(1);
    // An object given at construction has not been stored anywhere yet, so its proxy counts as
    // changed from the start.
    kr::Reference<IPFObjectProxy> with(new PFObjectProxy<epSupport::Thumbnail>(t.get(), ThumbnailType::type()));
    EXPECT_TRUE(with->getDirtyPersistence());
    EXPECT_FALSE(p->getDirtyPersistence());
}

TEST(PFObjectProxy, TheFirstProxyOfAnIdentifierStaysRegistered)
{
    pftest::kernelAddIn();
    kr::Reference<Document> doc = Document::create(0);
    PFObjectProxyManager* m = doc->getPFObjectProxyManager();
    IPFObjectProxy* first = m->proxyFor<epSupport::Thumbnail>(pfpkgWide("abc"), ThumbnailType::type());
    // A second proxy made by hand with the same identifier. Pushing it must not displace the
    // first, since others may already hold that pointer.
    kr::Reference<IPFObjectProxy> second(new PFObjectProxy<epSupport::Thumbnail>(nullptr, ThumbnailType::type()));
    second->setId(pfpkgWide("abc"));
    m->pushProxy(second.get());
    EXPECT_EQ(m->getPFObjectProxy(pfpkgWide("abc")), first);
    EXPECT_EQ(m->proxyFor<epSupport::Thumbnail>(pfpkgWide("abc"), ThumbnailType::type()), first);
    EXPECT_FALSE(m->isLoaded(first));
    // A proxy from proxyFor starts as unloaded. One made by hand does not, so it counts as loaded
    // although it has an identifier and no object.
    EXPECT_TRUE(m->isLoaded(second.get()));
    EXPECT_TRUE(first->isUnloaded());

    // No identifier stands for no object: loaded, and loading reads nothing.
    kr::Reference<IPFObjectProxy> none(new PFObjectProxy<epSupport::Thumbnail>(nullptr, ThumbnailType::type()));
    EXPECT_TRUE(none->isLoaded());
    // Loading succeeds because there is nothing to read, and it must not set the flag for a failed
    // load.
    EXPECT_TRUE(m->load(none.get(), false));
    EXPECT_EQ(none->getStatus() & IPFObjectProxy::eLoadFailed, 0);

    // A proxy with no file to read from fails its load.
    EXPECT_FALSE(m->load(first, true));
    // The failure stays on the proxy as a flag, so it can be told from one that was not asked for
    // yet.
    EXPECT_TRUE(first->isLoadFailed());
    // After this the manager no longer finds the identifier; `first` is not used again.
    EXPECT_TRUE(m->removeProxy(first));
    EXPECT_EQ(m->getPFObjectProxy(pfpkgWide("abc")), nullptr);
}

TEST(PFObjectProxy, ObjectsAreSavedBehindTheirProxiesAndLoadedOnDemand)
{
    pftest::TempFolder dir;
    const std::string path = dir / "doc.ils";
    kr::Reference<epSupport::Thumbnail> picture = pfpkgPicture(10);
    kr::Reference<epSupport::Thumbnail> fresh = pfpkgPicture(90);
    std::string id;
    {
        PFPackageDoc d;
        PFObjectProxyManager* m = d.doc->getPFObjectProxyManager();
        IPFObjectProxy* p = m->bindObject<epSupport::Thumbnail>(nullptr, picture.get(), ThumbnailType::type());
        ASSERT_NE(p, nullptr);
        // The identifier is kept as text, since the proxy ends with the document in this block.
        id = pfpkgNarrow(p->getId());
        EXPECT_EQ(id.size(), 35u);
        EXPECT_TRUE(p->isUnwritten());
        // The same object binds to the same proxy.
        EXPECT_EQ(m->bindObject<epSupport::Thumbnail>(nullptr, picture.get(), ThumbnailType::type()), p);
        ASSERT_TRUE(pfpkgSave(d.doc.get(), path));
        // The save itself marks the proxy as written and unchanged; a later save could otherwise
        // not tell that the object is stored.
        EXPECT_TRUE(p->isWritten());
        EXPECT_FALSE(p->getDirtyPersistence());
    }
    const std::vector<std::string> entries = pfpkgEntryNames(path);
    // The identifier doubles as the name of the package entry that holds the object.
    ASSERT_NE(std::find(entries.begin(), entries.end(), id), entries.end());
    const std::string stored = pfpkgEntryBytes(path, id);

    // Reopened, the proxy knows its identifier only until it is loaded.
    kr::Reference<IPFReader> reader = PFReaderFactory::getPFReader(pfpkgWide(path));
    ASSERT_FALSE(reader.isNull());
    kr::Reference<Document> doc;
    {
        // The context ends with this block, so the loads further down cannot lean on the reading
        // that opened the document.
        IPFReaderContext context(reader.get());
        context.setNormallyLoadingFile(true);
        doc = reader->read(true);
    }
    ASSERT_FALSE(doc.isNull());
    PFObjectProxyManager* m = doc->getPFObjectProxyManager();
    // Tells the manager which file to load from; pfpkgSave and this way of opening do not go
    // through the document's own calls.
    m->updateReadingFilename(pfpkgWide(path));
    IPFObjectProxy* p = m->proxyFor<epSupport::Thumbnail>(pfpkgWide(id), ThumbnailType::type());
    EXPECT_EQ(p->getPFObject(), nullptr);
    PFPkgLoadCount count;
    p->loadedSignal.connect(&count, &PFPkgLoadCount::onLoaded);
    ASSERT_TRUE(m->load(p, false));
    EXPECT_TRUE(p->isLoaded());
    // Heard once for the load. The count stays at 1 when the object is asked for again.
    EXPECT_EQ(count.heard, 1);
    EXPECT_TRUE(pfpkgSamePicture(p->getPFObject(), *picture));
    // Loaded once, it is not read again.
    EXPECT_TRUE(m->load(p, false));
    EXPECT_EQ(count.heard, 1);
    p->disconnect(&count);

    // Unchanged, it is copied from the old file; a proxy the old file
    // lacks is written afresh.
    p->setStatus(IPFObjectProxy::eUnwritten);
    IPFObjectProxy* added = m->bindObject<epSupport::Thumbnail>(nullptr, fresh.get(), ThumbnailType::type());
    // Marked as unchanged although no file holds it yet. The save has to notice that the old file
    // lacks the entry and write the object itself.
    added->setDirtyPersistence(false);
    const std::string addedId = pfpkgNarrow(added->getId());
    // The group and the document count as changed, so this save does not consist of copies alone.
    doc->getDefaultGroup()->setDirtyPersistence(true, true);
    doc->setNeedSave(true);
    const std::string again = dir / "again.ils";
    ASSERT_TRUE(pfpkgSave(doc.get(), again));
    // Byte for byte the entry of the first file, as a copy must be.
    EXPECT_EQ(pfpkgEntryBytes(again, id), stored);
    EXPECT_FALSE(pfpkgEntryBytes(again, addedId).empty());

    // Two loads at once: the nested one reads nothing.
    kr::Reference<Document> other = Document::create(0);
    // A document that was not read from the file: the manager needs just the file name and the
    // identifiers.
    PFObjectProxyManager* om = other->getPFObjectProxyManager();
    om->updateReadingFilename(pfpkgWide(again));
    IPFObjectProxy* second = om->proxyFor<epSupport::Thumbnail>(pfpkgWide(addedId), ThumbnailType::type());
    kr::Reference<PFPkgNestingProxy> nesting(new PFPkgNestingProxy(om, second));
    nesting->setId(pfpkgWide(id));
    om->pushProxy(nesting.get());
    // A proxy made by hand counts as loaded, so without this the load would return at once and
    // onLoading would not run.
    nesting->setStatus(IPFObjectProxy::eUnloaded);
    ASSERT_TRUE(om->load(nesting.get(), false));
    // The nested request says yes, yet the object it asked for is still null below: a true answer
    // during another load does not mean that the object is there. Asked again afterwards, it is
    // read.
    EXPECT_TRUE(nesting->nested);
    EXPECT_TRUE(pfpkgSamePicture(nesting->getPFObject(), *picture));
    EXPECT_EQ(second->getPFObject(), nullptr);
    ASSERT_TRUE(om->load(second, false));
    EXPECT_TRUE(pfpkgSamePicture(second->getPFObject(), *fresh));
}

TEST(PFObjectProxy, AnObjectWrittenToAFileOfItsOwnLoadsBackFromIt)
{
    PFPackageDoc d;
    kr::Reference<epSupport::Thumbnail> picture = pfpkgPicture(40);
    PFObjectProxyManager* m = d.doc->getPFObjectProxyManager();
    IPFObjectProxy* p = m->bindObject<epSupport::Thumbnail>(nullptr, picture.get(), ThumbnailType::type());
    // Writes the one object without saving the document.
    ASSERT_TRUE(m->write(p, false));
    EXPECT_TRUE(p->isWritten());
    // Written once, it is not written again.
    EXPECT_TRUE(m->write(p, false));

    // Dropped from memory, the object comes back from that file.
    p->setPFObject(nullptr);
    // Both steps are needed: with the object gone but the status still good, the load would take
    // the proxy for loaded and leave it empty.
    p->setStatus(IPFObjectProxy::eUnloaded);
    ASSERT_FALSE(p->isLoaded());
    ASSERT_TRUE(m->load(p, false));
    EXPECT_TRUE(pfpkgSamePicture(p->getPFObject(), *picture));
}

TEST(PFObjectProxy, ARootGroupsPictureIsStoredBehindItsProxyAndKeptUntilLoaded)
{
    pftest::TempFolder dir;
    const std::string path = dir / "doc.ils";
    kr::Reference<epSupport::Thumbnail> picture = pfpkgPicture(7);
    uint64_t rootId = 0, plainId = 0;
    {
        PFPackageDoc d;
        // Made outside the document and marked as a root first, so it is a root group by the time
        // it enters.
        kr::Reference<Group> root = Group::create(nullptr, 0);
        root->setIsRootGroup(true);
        ASSERT_TRUE(d.doc->addEntity(kr::Reference<Entity>(root.get()), true));
        root->setThumbnail(picture);
        // Only root groups store their picture.
        d.second->setThumbnail(pfpkgPicture(99));
        rootId = root->getId();
        plainId = d.second->getId();
        ASSERT_TRUE(pfpkgSave(d.doc.get(), path));
        // The save made the proxy for the root group's picture. The second group has a picture as
        // well but gets no proxy, so nothing of it is stored.
        ASSERT_NE(root->getThumbnailProxy(), nullptr);
        EXPECT_EQ(root->getObjectProxyIds().size(), 1u);
        EXPECT_EQ(d.second->getThumbnailProxy(), nullptr);
    }
    // Opens a file and returns the document alone; the reader reference and the context end with
    // the call, so pictures are loaded later without them.
    auto reopen = [](const std::string& file) {
        kr::Reference<IPFReader> reader = PFReaderFactory::getPFReader(pfpkgWide(file));
        IPFReaderContext context(reader.get());
        context.setNormallyLoadingFile(true);
        return reader->read(true);
    };
    {
        kr::Reference<Document> doc = reopen(path);
        ASSERT_FALSE(doc.isNull());
        Group* root = doc->getGroup(EntityKey(rootId));
        ASSERT_NE(root, nullptr);
        // The summary names the proxy; the picture is not read yet.
        ASSERT_NE(root->getThumbnailProxy(), nullptr);
        // The proxy is known from the summary, but its object stays null until somebody asks for
        // the picture.
        EXPECT_EQ(root->getThumbnailProxy()->getPFObject(), nullptr);
        EXPECT_EQ(doc->getGroup(EntityKey(plainId))->getThumbnailProxy(), nullptr);

        // Saved again while changed but never shown, the picture stays.
        ASSERT_TRUE(doc->load(root));
        // The group has to be written anew while its picture is still unread, so the save must
        // take the picture from the old file and not write an empty one.
        root->setDirtyPersistence(true, true);
        doc->setNeedSave(true);
        ASSERT_TRUE(pfpkgSave(doc.get(), dir / "again.ils"));
    }
    kr::Reference<Document> doc = reopen(dir / "again.ils");
    ASSERT_FALSE(doc.isNull());
    Group* root = doc->getGroup(EntityKey(rootId));
    ASSERT_NE(root, nullptr);
    // Asking for the picture loads it; the test makes no load call of its own.
    epSupport::Thumbnail* shown = root->getThumbnail();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(pfpkgSamePicture(shown, *picture));
    // Showing a picture does not count as changing it, so the next save may still copy it.
    EXPECT_FALSE(root->getThumbnailProxy()->getDirtyPersistence());
}

// A variant takes the stored picture's proxy; the source, whose picture
// was never loaded, must still have it and save it.
TEST(PFObjectProxy, AVariantOfAGroupWithAnUnloadedPictureLeavesTheSourceItsPicture)
{
    pftest::TempFolder dir;
    const std::string path = dir / "doc.ils";
    kr::Reference<epSupport::Thumbnail> picture = pfpkgPicture(5);
    uint64_t rootId = 0;
    {
        PFPackageDoc d;
        kr::Reference<Group> root = Group::create(nullptr, 0);
        root->setIsRootGroup(true);
        ASSERT_TRUE(d.doc->addEntity(kr::Reference<Entity>(root.get()), true));
        root->setThumbnail(picture);
        rootId = root->getId();
        ASSERT_TRUE(pfpkgSave(d.doc.get(), path));
    }
    auto reopen = [](const std::string& file) {
        kr::Reference<IPFReader> reader = PFReaderFactory::getPFReader(pfpkgWide(file));
        IPFReaderContext context(reader.get());
        context.setNormallyLoadingFile(true);
        return reader->read(true);
    };
    uint64_t sourceId = 0;
    {
        kr::Reference<Document> doc = reopen(path);
        ASSERT_FALSE(doc.isNull());
        Group* root = doc->getGroup(EntityKey(rootId));
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(doc->load(root));
        ASSERT_NE(root->getThumbnailProxy(), nullptr);
        // The premise: when the variant is made, the picture is known by its identifier only.
        ASSERT_EQ(root->getThumbnailProxy()->getPFObject(), nullptr);

        kr::Reference<Group> variant = root->createVariant(nullptr);
        ASSERT_TRUE(variant);
        // Read after the variant was made, because the source group gets another identifier by it.
        // The one it had before would not find the source in the new file.
        sourceId = root->getId();
        ASSERT_NE(sourceId, rootId);
        ASSERT_NE(root->getThumbnail(), nullptr);
        EXPECT_TRUE(pfpkgSamePicture(root->getThumbnail(), *picture));
        ASSERT_NE(variant->getThumbnail(), nullptr);
        EXPECT_TRUE(pfpkgSamePicture(variant->getThumbnail(), *picture));
        // Marks the source as changed, so the save writes it from memory and has to deal with its
        // picture as well.
        root->setDirtyPersistence(true, true);
        doc->setNeedSave(true);
        ASSERT_TRUE(pfpkgSave(doc.get(), dir / "again.ils"));
    }
    kr::Reference<Document> doc = reopen(dir / "again.ils");
    ASSERT_FALSE(doc.isNull());
    Group* source = doc->getGroup(EntityKey(sourceId));
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(doc->load(source));
    ASSERT_NE(source->getThumbnail(), nullptr);
    EXPECT_TRUE(pfpkgSamePicture(source->getThumbnail(), *picture));
}

TEST(PFObjectProxy, TheDocumentsOwnSaveWritesItsPicturesAgain)
{
    pftest::TempFolder dir;
    kr::Reference<epSupport::Thumbnail> picture = pfpkgPicture(3);
    PFPackageDoc d;
    kr::Reference<Group> root = Group::create(nullptr, 0);
    root->setIsRootGroup(true);
    ASSERT_TRUE(d.doc->addEntity(kr::Reference<Entity>(root.get()), true));
    root->setThumbnail(picture);
    const std::string first = dir / "a.ils";
    // Goes through the document's own saveAs and not through pfpkgSave, so the steps it does
    // around the writer are part of the test.
    ASSERT_TRUE(d.doc->saveAs(pfpkgWide(first), true));
    PFObjectProxyManager* m = d.doc->getPFObjectProxyManager();
    ASSERT_NE(root->getThumbnailProxy(), nullptr);
    const std::string id = pfpkgNarrow(root->getThumbnailProxy()->getId());
    EXPECT_FALSE(pfpkgEntryBytes(first, id).empty());

    // A second save of the changed group binds the same picture to the
    // same proxy and writes it into the new file.
    root->setDirtyPersistence(true, true);
    d.doc->setNeedSave(true);
    const std::string second = dir / "b.ils";
    ASSERT_TRUE(d.doc->saveAs(pfpkgWide(second), true));
    // After the save the manager reads from the new file; later loads must not depend on the old
    // one.
    EXPECT_EQ(pfpkgNarrow(m->getFilename(false)), second);
    // The same identifier as before: the picture was not bound to a second proxy, which would have
    // left it in the file twice over time.
    EXPECT_EQ(pfpkgNarrow(root->getThumbnailProxy()->getId()), id);
    EXPECT_EQ(pfpkgEntryBytes(second, id), pfpkgEntryBytes(first, id));
}

// ---- re-saves at one point of the history ---------------------------------------------

namespace pfpackagetest {

int64_t pfpkgFixedClock() { return 1700000000; }

// Headers written meanwhile carry one fixed time stamp.
struct PFPkgFixedClockScope {
    // Headers written in this scope all carry the same time, which comparing whole files needs.
    // The destructor puts the real clock back even when a test returns early.
    PFPkgFixedClockScope() { PFFileHeader::setClockForTests(&pfpkgFixedClock); }
    ~PFPkgFixedClockScope() { PFFileHeader::setClockForTests(nullptr); }
};

struct PFPkgHistoryDoc {
    // Declared first and so destroyed last, after the document and everything in it.
    kr::Reference<OccurrenceRoot> view;
    kr::Reference<Document> doc;
    kr::Reference<Group> groups[2];
    // The instance switches between these two, which gives an edit without a new entity.
    kr::Reference<Group> parts[2];
    std::vector<kr::Reference<PFPkgItem>> items;
    kr::Reference<Instance> instance;

    PFPkgHistoryDoc()
    {
        pftest::kernelAddIn();
        view = OccurrenceRoot::create(nullptr);
        doc = Document::create(2);
        for (auto& g : groups)
            g = Group::create(doc.get(), 2);
        for (auto& g : parts)
            g = Group::create(doc.get(), 2);
        doc->setDefaultGroup(groups[0]->getId());
        for (int i = 0; i < 6; ++i) {
            kr::Reference<PFPkgItem> item(new PFPkgItem());
            item->value = i;
            // Marks the item's changes as ones a transaction records; the test needs them for undo
            // and redo.
            item->setTransactable(true);
            // Items 0, 2 and 4 go into the first group, 1, 3 and 5 into the second.
            groups[i % 2]->addEntity(kr::Reference<Entity>(item.get()), true);
            items.push_back(item);
        }
        instance = Instance::create(groups[0].get(), 2);
        instance->setGroup(parts[0].get());
        doc->getCurrentRevision(true);
    }
    // Runs before the members are destroyed, so the active root no longer names `view` when that
    // goes away.
    ~PFPkgHistoryDoc() { resetActiveOccurrenceRoot(nullptr); }

    // Everything written from memory, as a forced save does.
    std::string forcedSave(const std::string& path)
    {
        // Every group is marked as changed, since an unchanged one could be copied from a file and
        // would not show the state in memory.
        kr::vector<Entity*> members;
        doc->getAllMembers(members);
        for (Entity* e : members)
            if (e && e->isGroup())
                static_cast<Group*>(e)->setDirtyPersistence(true, true);
        doc->setNeedSave(true);
        // The text stands in for the package bytes. The tests check their first save against it,
        // so that two failures are not taken for equal files.
        if (!pfpkgSave(doc.get(), path))
            return "save failed";
        return pfpkgSlurp(path);
    }

    // One recorded edit that draws no new identifier.
    void edit(std::mt19937& rng)
    {
        Transaction* t = startTransaction(view.get(), pfpkgInterned("edit"));
        // Draws the item first and the kind of edit second; all choices come from the one
        // generator, so a seed gives the same history on each run.
        PFPkgItem* item = items[rng() % items.size()].get();
        switch (rng() % 4) {
        case 0: {
            // Always another name: an edit that changes nothing records no step.
            static const char* const names[] = {"Bolt", "Nut", "Washer"};
            const std::string now = item->getName().isNull() ? "" : pfpkgNarrow(item->getName().str());
            unsigned pick = rng() % 3;
            // If the draw hits the present name, the next one is taken: after "Washer", index 2,
            // comes (2 + 1) % 3 = 0, "Bolt".
            if (now == names[pick])
                pick = (pick + 1) % 3;
            item->setName(pfpkgInterned(names[pick]), -1);
            break;
        }
        case 1:
            item->setVisible(!item->isVisible());
            break;
        case 2: {
            Group* from = item->getMembership();
            // The item goes to the other of the two groups, so the move really changes something.
            Group* to = from == groups[0].get() ? groups[1].get() : groups[0].get();
            if (from)
                from->transferEntity(item, to);
            break;
        }
        default:
            // Shows the other of the two parts. Like the other edits it needs no new entity, so
            // the document's counter for identifiers stays as it was.
            instance->setGroup(instance->getGroupIfBound() == parts[0].get() ? parts[1].get() : parts[0].get());
            break;
        }
        // Every edit is closed as a transaction of its own, so one undo takes back exactly one
        // edit.
        endTransaction(view.get(), t);
    }
};

}  // namespace pfpackagetest

TEST(PFBinFile, ResavesAtOnePointOfTheHistoryAreByteIdentical)
{
    PFPkgFixedClockScope clock;
    pftest::TempFolder dir;
    // Fixed seeds: a failure names the seed and the step and can be repeated.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        PFPkgHistoryDoc h;
        std::mt19937 rng(seed);
        // saved[k] holds the bytes after k edits; `done` is the number of edits in force now, so
        // saved[done] is what the next save must give.
        std::vector<std::string> saved{h.forcedSave(dir / "s.ils")};
        ASSERT_NE(saved[0], "save failed");
        size_t done = 0;
        for (int step = 0; step < 60; ++step) {
            const unsigned pick = rng() % 10;
            // Half of the draws edit. With nothing left to undo an edit is made in any case.
            if (pick < 5 || done == 0) {
                h.edit(rng);
                ++done;
                // A new edit ends what could be redone. With done now 3, entries 0 to 2 are kept
                // and the new bytes become entry 3.
                saved.resize(done);
                saved.push_back(h.forcedSave(dir / "s.ils"));
                continue;
            }
            // Draws 5 to 7 undo, 8 and 9 redo. A redo is possible only while a later state is
            // still in `saved`; otherwise the step is skipped.
            if (pick < 8) {
                ASSERT_TRUE(undoTransaction(h.view.get(), nullptr));
                --done;
            } else if (done + 1 < saved.size()) {
                ASSERT_TRUE(redoTransaction(h.view.get(), nullptr));
                ++done;
            } else {
                continue;
            }
            // Compared with == inside ASSERT_TRUE, so a difference prints the seed and the step
            // and not two whole packages.
            ASSERT_TRUE(h.forcedSave(dir / "s.ils") == saved[done]) << "seed " << seed << " step " << step;
        }
    }
}

// Renames taken back leave the member tables as they were, so the groups,
// and the members within each, are saved in the same order as before.
TEST(PFBinFile, UndoingRenamesGivesTheSameBytes)
{
    PFPkgFixedClockScope clock;
    pftest::TempFolder dir;
    PFPkgHistoryDoc h;
    // Members between the groups spread the groups' identifiers beyond the
    // document table's buckets, so that chains hold several groups.
    std::vector<kr::Reference<Group>> more;
    std::vector<kr::Reference<PFPkgItem>> items;
    // Twelve groups of forty items each: items 0 to 39 belong to the first, items 200 to 239 to
    // the sixth.
    for (int i = 0; i < 12; ++i) {
        more.push_back(Group::create(h.doc.get(), 2));
        for (int k = 0; k < 40; ++k) {
            kr::Reference<PFPkgItem> item(new PFPkgItem());
            item->setTransactable(true);
            more.back()->addEntity(kr::Reference<Entity>(item.get()), true);
            items.push_back(item);
        }
    }
    const std::string first = h.forcedSave(dir / "s.ils");
    ASSERT_NE(first, "save failed");
    // Four mixtures: one group, several groups, members of one group, and a group together with
    // two of its own members, as items 200 and 201 lie in more[5].
    const std::vector<Entity*> renamed[] = {
        {h.groups[1].get()},
        {h.groups[1].get(), more[3].get(), more[7].get(), h.parts[0].get()},
        {items[3].get(), items[17].get(), items[30].get()},
        {more[5].get(), items[200].get(), items[201].get()},
    };
    for (const std::vector<Entity*>& list : renamed) {
        SCOPED_TRACE(testing::Message() << list.size() << " renames from identifier " << list[0]->getId());
        // Each rename is a transaction by itself, so the loop below has to undo as many times as
        // there are names in the list.
        for (size_t i = 0; i < list.size(); ++i) {
            Transaction* t = startTransaction(h.view.get(), pfpkgInterned("rename"));
            list[i]->setName(pfpkgInterned("Renamed " + std::to_string(i)), -1);
            endTransaction(h.view.get(), t);
        }
        for (size_t i = 0; i < list.size(); ++i)
            ASSERT_TRUE(undoTransaction(h.view.get(), nullptr));
        // Each round ends in the first state again, so the next list starts from it too. The
        // comparison stays inside EXPECT_TRUE to keep the bytes out of the message.
        EXPECT_TRUE(h.forcedSave(dir / "s.ils") == first);
    }
}

// Large packet files are compressed on threads while the save writes the
// next ones: each comes out as the save that compresses it at once writes
// it, and loads back; the save's progress counts the bytes the threads
// write, told on the saving thread.
TEST(PFBinFile, PacketFilesCompressedOnThreadsAreTheOnesCompressedAtOnce)
{
    PFPkgFixedClockScope clock;
    pftest::TempFolder dir;
    std::mt19937 rng(7);
    std::vector<kr::Reference<epSupport::Thumbnail>> pictures;
    for (int k = 0; k < 6; ++k) {
        // 512 by 512 pixels of 4 bytes are 1048576 bytes for each picture.
        std::vector<unsigned char> pixels(size_t(512) * 512 * 4);
        unsigned char v = 0;
        for (unsigned char& b : pixels) {
            // The value changes at one byte in nine on average, which gives short runs: the data
            // can be compressed, but its packed form still has a good size.
            if (rng() % 9 == 0)
                v = static_cast<unsigned char>(rng());
            b = v;
        }
        pictures.emplace_back(new epSupport::Thumbnail(512, 512, 1, 4, pixels.data()));
    }
    // One small picture too, compressed at once either way.
    pictures.push_back(pfpkgPicture(3));
    // Remembers both process-wide settings when it is made and restores them on the way out, also
    // when an ASSERT ends the test early.
    struct ThreadsScope {
        int before = PFBinPacketFile::getCompressionThreads();
        size_t held = PFBinPacketFile::getHeldPacketFileLimit();
        ~ThreadsScope()
        {
            PFBinPacketFile::setCompressionThreads(before);
            PFBinPacketFile::setHeldPacketFileLimit(held);
        }
    } threadsScope;

    PFPackageDoc d;
    PFObjectProxyManager* m = d.doc->getPFObjectProxyManager();
    std::vector<IPFObjectProxy*> proxies;
    // The proxies belong to the document's manager and are used again for each save.
    for (const auto& picture : pictures) {
        proxies.push_back(m->bindObject<epSupport::Thumbnail>(nullptr, picture.get(), ThumbnailType::type()));
        ASSERT_NE(proxies.back(), nullptr);
    }
    // Threads, and the largest packet file held for them (the pictures'
    // files are about a megabyte: the last save writes them straight on).
    const struct {
        // 0 means that the saving thread compresses each file itself; that first save is the
        // measure for the others.
        int threads;
        // The last row allows 300 << 10 = 307200 bytes, less than the files of the large pictures,
        // so these take the path for files that are too large to be held.
        size_t held;
    } saves[] = {{0, threadsScope.held}, {3, threadsScope.held}, {8, threadsScope.held}, {4, size_t(300) << 10}};
    std::vector<std::string> paths;
    std::vector<uint64_t> written;
    for (const auto& save : saves) {
        const int threads = save.threads;
        PFBinPacketFile::setCompressionThreads(threads);
        PFBinPacketFile::setHeldPacketFileLimit(save.held);
        for (IPFObjectProxy* p : proxies) {
            // The save before has marked the proxies as written and unchanged. Set back, every
            // picture is compressed again and not copied or skipped.
            p->setStatus(IPFObjectProxy::eUnwritten);
            p->setDirtyPersistence(true);
        }
        d.doc->getDefaultGroup()->setDirtyPersistence(true, true);
        d.doc->setNeedSave(true);
        paths.push_back(dir / ("doc" + std::to_string(paths.size()) + ".ils"));
        // Becomes true if progress is ever told on a thread other than the one that saves.
        bool elsewhere = false;
        // The interval of 0 milliseconds asks for a message at each chance, so a call from a wrong
        // thread would not be hidden by the waiting time.
        krOS::WriteProgress progress(
            [&elsewhere, saving = std::this_thread::get_id()](uint64_t) {
                elsewhere = elsewhere || std::this_thread::get_id() != saving;
            },
            std::chrono::milliseconds(0));
        ASSERT_TRUE(pfpkgSave(d.doc.get(), paths.back())) << threads << " threads";
        written.push_back(progress.bytesWritten());
        EXPECT_FALSE(elsewhere) << threads << " threads";
    }
    // Bytes written by the threads count as much as those the saving thread writes, so each save
    // comes to the same total.
    for (size_t k = 1; k < written.size(); ++k)
        EXPECT_EQ(written[k], written[0]) << "save " << k << " (" << saves[k].threads << " threads)";
    for (size_t i = 0; i < proxies.size(); ++i) {
        const std::string id = pfpkgNarrow(proxies[i]->getId());
        const std::string first = pfpkgEntryBytes(paths[0], id);
        ASSERT_FALSE(first.empty());
        // Entry by entry rather than whole files: what is compared is each picture's packed form,
        // wherever it lies in its package.
        for (size_t k = 1; k < paths.size(); ++k)
            EXPECT_TRUE(pfpkgEntryBytes(paths[k], id) == first) << "picture " << i << ", save " << k;
    }

    // Reads back the last package, whose large files took the path past the limit.
    kr::Reference<IPFReader> reader = PFReaderFactory::getPFReader(pfpkgWide(paths.back()));
    ASSERT_FALSE(reader.isNull());
    kr::Reference<Document> doc;
    {
        IPFReaderContext context(reader.get());
        context.setNormallyLoadingFile(true);
        doc = reader->read(true);
    }
    ASSERT_FALSE(doc.isNull());
    PFObjectProxyManager* om = doc->getPFObjectProxyManager();
    om->updateReadingFilename(pfpkgWide(paths.back()));
    for (size_t i = 0; i < proxies.size(); ++i) {
        IPFObjectProxy* p =
            om->proxyFor<epSupport::Thumbnail>(proxies[i]->getId(), ThumbnailType::type());
        ASSERT_TRUE(om->load(p, false)) << "picture " << i;
        EXPECT_TRUE(pfpkgSamePicture(p->getPFObject(), *pictures[i])) << "picture " << i;
    }
}

// A write that fails while a packet file is compressed on a thread fails
// the save as one that fails at once does: the target stays as it was.
TEST(PFBinFile, AWriteFailingOnACompressionThreadFailsTheSave)
{
    // Lifts the write limit as well as restoring the two settings; a limit left in place would
    // make later tests fail.
    struct Restore {
        int before = PFBinPacketFile::getCompressionThreads();
        size_t held = PFBinPacketFile::getHeldPacketFileLimit();
        ~Restore()
        {
            ioSetFileWriteLimitForTesting(-1);
            PFBinPacketFile::setCompressionThreads(before);
            PFBinPacketFile::setHeldPacketFileLimit(held);
        }
    } restore;
    std::mt19937 rng(11);
    std::vector<kr::Reference<epSupport::Thumbnail>> pictures;
    for (int k = 0; k < 4; ++k) {
        std::vector<unsigned char> pixels(size_t(512) * 512 * 4);
        // Seven different values without runs: there is something to compress, and the files still
        // take many writes.
        for (unsigned char& b : pixels)
            b = static_cast<unsigned char>(rng() % 7);
        pictures.emplace_back(new epSupport::Thumbnail(512, 512, 1, 4, pixels.data()));
    }
    // At once, on threads, and straight on past the held limit.
    const struct {
        int threads;
        size_t held;
    } saves[] = {{0, restore.held}, {4, restore.held}, {4, size_t(300) << 10}};
    // Three ways of compressing with three limits each: nine saves, every one with a new document
    // and a new target.
    for (const auto& save : saves) {
        const int threads = save.threads;
        // Writes allowed before the stop: none, a few (the first pictures'
        // files), and most (the last one's).
        for (int64_t limit : {int64_t(0), int64_t(8), int64_t(20)}) {
            PFBinPacketFile::setCompressionThreads(threads);
            PFBinPacketFile::setHeldPacketFileLimit(save.held);
            pftest::TempFolder dir;
            const std::string path = dir / "doc.ils";
            pfpkgSpit(path, "previous content");
            PFPackageDoc d;
            PFObjectProxyManager* m = d.doc->getPFObjectProxyManager();
            for (const auto& picture : pictures)
                ASSERT_NE(m->bindObject<epSupport::Thumbnail>(nullptr, picture.get(), ThumbnailType::type()), nullptr);
            // Set just before the save, so the limit is not used up by the preparations.
            ioSetFileWriteLimitForTesting(limit);
            const bool saved = pfpkgSave(d.doc.get(), path);
            // Lifted before anything is checked, as the limit holds for the whole process.
            ioSetFileWriteLimitForTesting(-1);
            EXPECT_FALSE(saved) << threads << " threads, " << limit << " writes";
            // The target held something before the save, so an emptied or half-written one would
            // be noticed.
            EXPECT_EQ(pfpkgSlurp(path), "previous content") << threads << " threads, " << limit << " writes";
            // Nor is anything of the new package left beside it.
            EXPECT_EQ(pfpkgDirEntries(dir.path), (std::vector<std::string>{"doc.ils"}))
                << threads << " threads, " << limit << " writes";
        }
    }
}

// ---- stored bytes -------------------------------------------------------------------------

namespace pfpackagetest {

// The header spells its time in local time: one zone for the test.
struct PFPkgUtcScope {
    std::string old;
    // Tells a variable that was not set from one that was empty: the first has to be removed
    // again, the second set to its old text.
    bool had = false;
    PFPkgUtcScope()
    {
        if (const char* tz = std::getenv("TZ")) {
            old = tz;
            had = true;
        }
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // After either change tzset has to run again, for it is what makes the C library take up the
    // new value of TZ.
    ~PFPkgUtcScope()
    {
        if (had)
            ::setenv("TZ", old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
};

// What the stored file was saved from: named, unnamed and high-numbered
// members, an instance and a reference through it.
void pfpkgMakeGoldenDocument(const std::string& path)
{
    // Holds each kind of content once, so the stored file covers items, an instance and a
    // reference.
    PFPkgShownPartDoc d;
    pfpkgSave(d.doc.get(), path);
}

}  // namespace pfpackagetest

// Both files were written by an earlier build: the document as first saved,
// and what reading it and saving everything again from memory gave. The
// same read and save must give those entries, each byte for byte, with
// their times and forms, so a change to the writer or the reader that
// alters what is stored shows here. (That build assembled the package
// from finished packet files, the summary and revision first; the save
// now writes each where it ends up, in the order written, so only the
// entries' places differ. A reopened group's member table holds its
// members in another order than the one they were first entered in, so
// the re-save is not the first file again.)
TEST(PFBinFile, AStoredDocumentResavesToItsOwnBytes)
{
    PFPkgFixedClockScope clock;
    PFPkgUtcScope utc;
    // The stored files lie outside the program; without the folder the test fails and is not
    // skipped.
    const char* data = std::getenv("KR_TEST_DATA_DIR");
    ASSERT_NE(data, nullptr);
    const std::string golden = std::string(data) + "/stored-document.ils";
    // With this variable set, the test writes a new document to the given path and skips its
    // checks.
    if (const char* out = std::getenv("KR_WRITE_STORED_DOCUMENT")) {
        pfpkgMakeGoldenDocument(out);
        GTEST_SKIP() << "written " << out;
    }
    // The stored types, as a program that reads the file has them.
    pftest::kernelAddIn();
    // The types are normally registered when the first item is made. Here none is made before the
    // file is opened, so both are registered by hand for the reader to find.
    PFPkgItem::type();
    PFPkgRef::type();
    const std::string stored = pfpkgSlurp(golden);
    // An unreadable file would come back as an empty string and fail later in a less clear way.
    ASSERT_FALSE(stored.empty());
    pftest::TempFolder dir;
    const std::string source = dir / "source.ils";
    // The test works on a copy, as the document remembers the file it was opened from; the stored
    // one stays untouched.
    pfpkgSpit(source, stored);

    kr::Reference<Document> doc = pfpkgOpen(source);
    ASSERT_FALSE(doc.isNull());
    kr::vector<Entity*> members;
    doc->getAllMembers(members);
    // All groups are loaded first, since one that has its summary only could not be written from
    // memory.
    for (Entity* e : members)
        if (e && e->isGroup()) {
            ASSERT_TRUE(doc->load(static_cast<Group*>(e)));
        }
    // Then every group is marked as changed, so the save writes each one anew. Copied entries
    // would equal the stored ones without testing the writer.
    for (Entity* e : members)
        if (e && e->isGroup())
            static_cast<Group*>(e)->setDirtyPersistence(true, true);
    doc->setNeedSave(true);
    const std::string again = dir / "again.ils";
    ASSERT_TRUE(pfpkgSave(doc.get(), again));
    const std::string expected = std::string(data) + "/stored-document-resaved.ils";
    std::vector<std::string> names = pfpkgEntryNames(again), expectedNames = pfpkgEntryNames(expected);
    ASSERT_FALSE(expectedNames.empty());
    // Sorted on both sides, which leaves the place of an entry in the package out of the
    // comparison.
    std::sort(names.begin(), names.end());
    std::sort(expectedNames.begin(), expectedNames.end());
    ASSERT_EQ(names, expectedNames);
    ioPackageFile savedPackage, storedPackage;
    ASSERT_FALSE(savedPackage.open(pfpkgWide(again)));
    ASSERT_FALSE(storedPackage.open(pfpkgWide(expected)));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const ioPackageFileEntry* a = savedPackage.getEntry(pfpkgWide(name));
        const ioPackageFileEntry* b = storedPackage.getEntry(pfpkgWide(name));
        ASSERT_TRUE(a && b);
        // Size, time and form are checked one by one before the bytes, so a failure tells which of
        // them has changed.
        EXPECT_EQ(a->getSize(), b->getSize());
        EXPECT_EQ(a->getTimeStamp(), b->getTimeStamp());
        EXPECT_EQ(a->getCompressed(), b->getCompressed());
        const std::string bytes = pfpkgEntryBytes(again, name);
        // Two entries that could not be taken out would both be empty and compare as equal.
        EXPECT_FALSE(bytes.empty());
        EXPECT_TRUE(bytes == pfpkgEntryBytes(expected, name));
    }
    savedPackage.close();
    storedPackage.close();
    // The package's own header is the stored one up to its directory pointer.
    const std::string savedBytes = pfpkgSlurp(again), storedBytes = pfpkgSlurp(expected);
    const size_t pointer = storedBytes.find("@\n") + 2;
    ASSERT_LT(pointer, storedBytes.size());
    EXPECT_EQ(savedBytes.substr(0, pointer), storedBytes.substr(0, pointer));
}
