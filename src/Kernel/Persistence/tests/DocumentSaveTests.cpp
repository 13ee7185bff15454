// Saving documents to their files: clean documents, full and temporary
// saves, failures that must keep the old file and the unsaved state,
// saving under another name, foreign files, loading details on first use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Persistence/NativeFileFilter.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Persistence/tests/PFTestUtil.h"

using namespace epKernel;

namespace docsavetest {

std::string dsNarrow(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }
krString::IString dsWide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

bool dsExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string dsSlurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void dsSpitFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Puts back the very file a document read (a save renames a new file into
// place): the link kept to it takes its name again.
// A copy, not a second name: a save leaves a file with other names as it is.
void dsPutBack(const std::string& path, const std::string& kept)
{
    ::unlink(path.c_str());
    std::ifstream in(kept, std::ios::binary);
    std::ofstream(path, std::ios::binary) << in.rdbuf();
}

std::string dsDirOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

int dsCountFiles(const std::string& dir)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return -1;
    int n = 0;
    while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            ++n;
    ::closedir(d);
    return n;
}

// A document with a default group and a second group, both unsaved.
struct DsDoc {
    kr::Reference<Document> doc;
    kr::Reference<Group> main, other;  // the document does not hold its groups
    uint64_t mainId = 0;
    uint64_t otherId = 0;
    DsDoc()
    {
        pftest::kernelAddIn();
        doc = Document::create(0);
        main = Group::create(doc.get(), 0);
        other = Group::create(doc.get(), 0);
        mainId = main->getId();
        otherId = other->getId();
        doc->setDefaultGroup(mainId);
        doc->setDirtyPersistence(true, true);
        doc->setNeedSave(true);
    }
};

// An opened document with the reading context that holds its groups.
struct DsOpened {
    kr::Reference<IPFReader> reader;
    std::unique_ptr<IPFReaderContext> context;
    kr::Reference<Document> doc;
    bool isNull() const { return doc.isNull(); }
    Document* operator->() const { return doc.get(); }
};

DsOpened dsOpen(const std::string& path)
{
    DsOpened o;
    o.reader = PFReaderFactory::getPFReader(dsWide(path));
    if (o.reader.isNull())
        return o;
    o.context = std::make_unique<IPFReaderContext>(o.reader.get());
    o.context->setNormallyLoadingFile(true);
    o.doc = o.reader->read(true);
    return o;
}

}  // namespace docsavetest

using namespace docsavetest;

TEST(DocumentSave, ACleanOrLockedDocumentWritesNothing)
{
    pftest::TempFolder dir;
    DsDoc d;
    d.doc->setFilename(dsWide(dir / "a.ils"));
    saveLocker::lock();
    EXPECT_TRUE(d.doc->save(false, true));
    saveLocker::unlock();
    EXPECT_FALSE(dsExists(dir / "a.ils"));
    EXPECT_TRUE(d.doc->save(false, false));
    ASSERT_TRUE(dsExists(dir / "a.ils"));
    EXPECT_FALSE(d.doc->getDirtyPersistence());
    // Now clean: a second Save leaves the file alone.
    ::unlink((dir / "a.ils").c_str());
    EXPECT_TRUE(d.doc->save(false, false));
    EXPECT_FALSE(dsExists(dir / "a.ils"));
}

TEST(DocumentSave, AFullSavePutsTheFileInPlaceAndLeavesNoWorkingFile)
{
    pftest::TempFolder dir;
    DsDoc d;
    d.doc->setFilename(dsWide(dir / "a.ils"));
    ASSERT_TRUE(d.doc->save(false, false));
    EXPECT_EQ(dsNarrow(d.doc->getSrcFilename()), dir / "a.ils");
    EXPECT_FALSE(d.doc->doesNeedSave());
    EXPECT_FALSE(d.doc->getGroup(EntityKey(d.otherId))->getDirtyPersistence());
    DsOpened read = dsOpen(dir / "a.ils");
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read->getDocumentId().getUuidAsString(), d.doc->getDocumentId().getUuidAsString());
    EXPECT_NE(read->getGroup(EntityKey(d.otherId)), nullptr);
    EXPECT_EQ(dsCountFiles(dir.path), 1);
}

TEST(DocumentSave, WithoutANativeFileTheTemporaryFileIsTheSource)
{
    DsDoc d;
    ASSERT_TRUE(d.doc->save(false, false));
    const std::string src = dsNarrow(d.doc->getSrcFilename());
    ASSERT_FALSE(src.empty());
    EXPECT_TRUE(dsExists(src));
    EXPECT_EQ(src.substr(src.rfind('/') + 1), dsNarrow(d.doc->getDocumentId().getUuidAsString()));
    // Destroying the document takes its temporary folder with it.
    const std::string folder = dsDirOf(src);
    d.doc = kr::Reference<Document>();
    EXPECT_FALSE(dsExists(folder));
}

TEST(DocumentSave, ATemporarySaveGoesThroughTmpAndKeepsTheDocumentUnsaved)
{
    pftest::TempFolder dir;
    DsDoc d;
    d.doc->setFilename(dsWide(dir / "a.ils"));
    ASSERT_TRUE(d.doc->save(true, false));
    const std::string temp = dsNarrow(d.doc->getSrcFilename());
    EXPECT_TRUE(dsExists(temp));
    EXPECT_FALSE(dsExists(dir / "a.ils"));
    // The user's Save still has work to do.
    EXPECT_TRUE(d.doc->doesNeedSave());
    EXPECT_TRUE(d.doc->getDirtyPersistence());
    // Over the existing temporary file: written aside, then moved onto it.
    ASSERT_TRUE(d.doc->save(true, false));
    EXPECT_EQ(dsNarrow(d.doc->getSrcFilename()), temp);
    EXPECT_TRUE(dsExists(temp));
    EXPECT_FALSE(dsExists(temp + ".tmp"));
    // The full save writes the user's file and drops the temporary one.
    ASSERT_TRUE(d.doc->save(false, false));
    EXPECT_TRUE(dsExists(dir / "a.ils"));
    EXPECT_FALSE(dsExists(temp));
    EXPECT_FALSE(d.doc->doesNeedSave());
    EXPECT_EQ(dsNarrow(d.doc->getSrcFilename()), dir / "a.ils");
}

// A group whose detail is only in the file cannot be written when the
// file lost it: the save fails and must change nothing.
TEST(DocumentSave, AFailedSaveKeepsTheFileTheSourceAndTheUnsavedState)
{
    pftest::TempFolder dir;
    DsDoc d;
    d.doc->setFilename(dsWide(dir / "a.ils"));
    ASSERT_TRUE(d.doc->save(false, false));
    DsOpened opened = dsOpen(dir / "a.ils");
    ASSERT_FALSE(opened.isNull());
    Group* other = opened->getGroup(EntityKey(d.otherId));
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->getLoadStatus(), Group::eSummaryOnly);
    {
        // The file now holds a document with one group only.
        kr::Reference<Document> lone = Document::create(0);
        kr::Reference<Group> g = Group::create(lone.get(), 0);
        lone->setDefaultGroup(g->getId());
        ASSERT_NE(g->getId(), d.otherId);
        lone->setFilename(dsWide(dir / "c.ils"));
        lone->setDirtyPersistence(true, true);
        ASSERT_TRUE(lone->save(false, true));
    }
    ASSERT_EQ(::rename((dir / "c.ils").c_str(), (dir / "a.ils").c_str()), 0);
    const std::string before = dsSlurp(dir / "a.ils");
    opened->setDirtyPersistence(true, true);
    opened->setNeedSave(true);
    EXPECT_FALSE(opened->save(false, false));
    EXPECT_EQ(dsSlurp(dir / "a.ils"), before);
    EXPECT_EQ(dsNarrow(opened->getSrcFilename()), dir / "a.ils");
    EXPECT_TRUE(opened->doesNeedSave());
    EXPECT_TRUE(opened->getDirtyPersistence());
    EXPECT_EQ(dsCountFiles(dir.path), 1);
}

TEST(DocumentSave, SaveAsGivesANewIdentityAndReplacesAnExistingTarget)
{
    pftest::TempFolder dir;
    DsDoc d;
    d.doc->setFilename(dsWide(dir / "a.ils"));
    ASSERT_TRUE(d.doc->save(false, false));
    ASSERT_TRUE(d.doc->save(true, true));  // a temporary file that serves as source
    const std::string oldTemp = dsNarrow(d.doc->getSrcFilename());
    const std::string oldUuid = dsNarrow(d.doc->getDocumentId().getUuidAsString());
    const std::string oldBytes = dsSlurp(dir / "a.ils");
    {
        std::ofstream(dir / "b.ils") << "an older file";
    }
    d.doc->setNeedSave(true);
    ASSERT_TRUE(d.doc->saveAs(dsWide(dir / "b.ils"), true));
    EXPECT_NE(dsNarrow(d.doc->getDocumentId().getUuidAsString()), oldUuid);
    EXPECT_EQ(dsNarrow(d.doc->getFilename()), dir / "b.ils");
    EXPECT_EQ(dsNarrow(d.doc->getNativeFilename()), dir / "b.ils");
    EXPECT_EQ(dsNarrow(d.doc->getSrcFilename()), dir / "b.ils");
    EXPECT_FALSE(dsExists(oldTemp));
    EXPECT_FALSE(d.doc->doesNeedSave());
    EXPECT_EQ(dsSlurp(dir / "a.ils"), oldBytes);
    DsOpened read = dsOpen(dir / "b.ils");
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read->getDocumentId().getUuidAsString(), d.doc->getDocumentId().getUuidAsString());
}

TEST(DocumentSave, AFailedSaveAsRestoresTheIdentityAndTheFiles)
{
    pftest::TempFolder dir;
    DsDoc d;
    d.doc->setFilename(dsWide(dir / "a.ils"));
    const krString::IString oldId = d.doc->getDocumentId().getUuidAsString();
    EXPECT_FALSE(d.doc->saveAs(dsWide(dir / "missing/b.ils"), true));
    EXPECT_EQ(d.doc->getDocumentId().getUuidAsString(), oldId);
    EXPECT_EQ(dsNarrow(d.doc->getFilename()), dir / "a.ils");
    EXPECT_EQ(dsNarrow(d.doc->getNativeFilename()), dir / "a.ils");
    EXPECT_TRUE(d.doc->doesNeedSave());
    EXPECT_TRUE(d.doc->getDirtyPersistence());
    // The next Save still goes to the document's own file.
    ASSERT_TRUE(d.doc->save(false, false));
    EXPECT_TRUE(dsExists(dir / "a.ils"));
}

TEST(DocumentSave, SaveAsOntoTheOwnFileIsASave)
{
    pftest::TempFolder dir;
    DsDoc d;
    d.doc->setFilename(dsWide(dir / "a.ils"));
    const krString::IString oldId = d.doc->getDocumentId().getUuidAsString();
    ASSERT_TRUE(d.doc->saveAs(dsWide(dir / "a.ils"), true));
    EXPECT_EQ(d.doc->getDocumentId().getUuidAsString(), oldId);
    EXPECT_TRUE(dsExists(dir / "a.ils"));
}

// The working files are private; the file the user gets is not: a new one
// takes the mode the umask gives, one replaced keeps its own.
TEST(DocumentSave, TheSavedFileTakesTheUmaskOrKeepsTheReplacedFilesMode)
{
    struct Case {
        mode_t mask;
        mode_t existing;  // 0: no file there before
        bool saveAs;
        mode_t expected;
    };
    const Case cases[] = {
        {022, 0, false, 0644}, {022, 0, true, 0644}, {027, 0, true, 0640},
        {022, 0664, false, 0664}, {022, 0664, true, 0664}, {077, 0640, false, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.mask << " existing " << c.existing
                                        << (c.saveAs ? " save as" : " save"));
        pftest::TempFolder dir;
        // Given back however the case ends.
        struct MaskScope {
            mode_t kept;
            ~MaskScope() { ::umask(kept); }
        } scope{::umask(c.mask)};
        {
            DsDoc d;
            const std::string path = dir / (c.saveAs ? "b.ils" : "a.ils");
            d.doc->setFilename(dsWide(dir / "a.ils"));
            if (c.existing) {
                // A file of the document's own at the target, saved before.
                ASSERT_TRUE(d.doc->save(false, true));
                if (c.saveAs) {
                    ASSERT_EQ(::rename((dir / "a.ils").c_str(), path.c_str()), 0);
                }
                ASSERT_EQ(::chmod(path.c_str(), c.existing), 0);
            }
            // A forced save of the own file, or Save As onto another.
            ASSERT_TRUE(c.saveAs ? d.doc->saveAs(dsWide(path), true) : d.doc->save(false, true));
            struct stat st;
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.expected);
        }
    }
}

// A folder whose default access list gives another user read and write
// (setfacl -d -m u:1235:rw): a document saved there as a new file, and a
// working file published there from the private folder, have the mode and
// the list of a file any program makes there (the list's write grant
// with them).
TEST(DocumentSave, ANewFileInAFolderWithADefaultListGetsWhatTheListGives)
{
    pftest::TempFolder dir;
    // version 2; user::rwx, user:1235:rw-, group::r-x, mask::rwx, other::r-x
    std::string defaults("\x02\0\0\0", 4);
    const uint32_t entries[][3] = {{0x01, 7, 0xffffffffu}, {0x02, 6, 1235}, {0x04, 5, 0xffffffffu},
                                   {0x10, 7, 0xffffffffu}, {0x20, 5, 0xffffffffu}};
    for (const auto& e : entries)
        for (int part = 0; part < 3; ++part)
            for (int i = 0; i < (part == 2 ? 4 : 2); ++i)
                defaults += static_cast<char>((e[part] >> (8 * i)) & 0xff);
    if (::setxattr(dir.path.c_str(), "system.posix_acl_default", defaults.data(), defaults.size(), 0) != 0)
        GTEST_SKIP() << "the file system keeps no access lists: " << std::strerror(errno);
    auto list = [](const std::string& path) {
        char value[256];
        const ssize_t n = ::getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
        return n < 0 ? std::string("<none>") : std::string(value, static_cast<size_t>(n));
    };
    // What the system gives a file made there as every program makes one.
    const std::string made = dir / "made-by-open";
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ::close(fd);
    struct stat like;
    ASSERT_EQ(::stat(made.c_str(), &like), 0);
    ASSERT_EQ(like.st_mode & 07777, 0664u) << "the default list gives the group class read and write";
    {
        DsDoc d;
        d.doc->setFilename(dsWide(dir / "a.ils"));
        ASSERT_TRUE(d.doc->saveAs(dsWide(dir / "b.ils"), true));
    }
    const std::string working = dsNarrow(PFFileOperations::makePrivateFolder("orvelIDtest")) + "/c.ils";
    dsSpitFile(working, "working");
    ASSERT_TRUE(PFFileOperations::givePublishedMode(dsWide(working), dsWide(dir / "c.ils")));
    ASSERT_TRUE(PFFileOperations::moveFile(dsWide(working), dsWide(dir / "c.ils"), true));
    for (const char* name : {"b.ils", "c.ils"}) {
        SCOPED_TRACE(name);
        struct stat st;
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, like.st_mode & 07777);
        EXPECT_EQ(list(dir / name), list(made));
    }
    ::rmdir(working.substr(0, working.rfind('/')).c_str());
}

TEST(DocumentSave, AForeignTargetKeepsTheNativeDataInAWorkingFile)
{
    pftest::TempFolder dir;
    DsDoc d;
    const std::string uuid = dsNarrow(d.doc->getDocumentId().getUuidAsString());
    d.doc->setFilename(dsWide(dir / "a.ils"));
    ASSERT_TRUE(d.doc->save(true, true));  // makes the temporary folder
    const std::string folder = dsDirOf(dsNarrow(d.doc->getSrcFilename()));
    ASSERT_TRUE(d.doc->save(false, false));
    // Adopting a foreign file moves the native data to "<uuid>.nativeIls".
    EXPECT_TRUE(d.doc->updateSourceFile(dsWide(dir / "pic.png")));
    EXPECT_EQ(dsNarrow(d.doc->getFilename()), dir / "pic.png");
    EXPECT_EQ(dsNarrow(d.doc->getNativeFilename()), folder + "/" + uuid + ".nativeIls");
    EXPECT_TRUE(dsExists(folder + "/" + uuid + ".nativeIls"));
    // The name the data already has is doubled, so the two never meet.
    d.doc->setNeedSave(true);
    ASSERT_TRUE(d.doc->saveAs(dsWide(dir / "out.png"), false));
    EXPECT_EQ(dsNarrow(d.doc->getNativeFilename()), folder + "/" + uuid + ".nativeIls.nativeIls");
    EXPECT_TRUE(dsExists(folder + "/" + uuid + ".nativeIls.nativeIls"));
    EXPECT_FALSE(dsExists(dir / "out.png"));  // the foreign file is its filter's
    EXPECT_EQ(dsNarrow(d.doc->getFilename()), dir / "out.png");
    EXPECT_NE(dsNarrow(d.doc->getDocumentId().getUuidAsString()), uuid);
}

namespace docsavetest {

std::vector<std::string> dsBeside(const std::string& folder);

// TMPDIR pointed elsewhere for the scope's length.
struct DsTmpdir {
    std::string kept;
    bool had = false;
    explicit DsTmpdir(const std::string& dir)
    {
        if (const char* v = std::getenv("TMPDIR")) {
            kept = v;
            had = true;
        }
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~DsTmpdir()
    {
        if (had)
            ::setenv("TMPDIR", kept.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
};

}  // namespace docsavetest

// The save of an opened document, Save or Save As, reserves beside the
// file: nothing goes through the temporary folder, which may be another
// disk or a full one.
TEST(DocumentSave, AnOpenedDocumentsSaveWritesNothingInTheTemporaryFolder)
{
    for (bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs ? "save as" : "save");
        pftest::TempFolder dir, tmp;
        {
            DsDoc d;
            d.doc->setFilename(dsWide(dir / "a.ils"));
            ASSERT_TRUE(d.doc->save(false, false));
        }
        ASSERT_EQ(::chmod((dir / "a.ils").c_str(), 0640), 0);
        DsOpened opened = dsOpen(dir / "a.ils");
        ASSERT_FALSE(opened.isNull());
        const uint64_t before = opened->getMaxId();
        kr::Reference<Group> added;
        uint64_t addedId = 0;
        {
            DsTmpdir scope(tmp.path);
            added = Group::create(opened.doc.get(), 0);
            addedId = added->getId();
            opened->setDirtyPersistence(true, true);
            opened->setNeedSave(true);
            const std::string path = dir / (saveAs ? "b.ils" : "a.ils");
            ASSERT_TRUE(saveAs ? opened->saveAs(dsWide(path), true) : opened->save(false, false));
            EXPECT_EQ(dsCountFiles(tmp.path), 0);
            const std::vector<std::string> files =
                saveAs ? std::vector<std::string>{"a.ils", "b.ils"} : std::vector<std::string>{"a.ils"};
            EXPECT_EQ(dsBeside(dir.path), files);
            struct stat st;
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            if (!saveAs) {
                EXPECT_EQ(st.st_mode & 07777, 0640u);
            }
            DsOpened read = dsOpen(path);
            ASSERT_FALSE(read.isNull());
            EXPECT_GT(read->getMaxId(), before);
            EXPECT_NE(read->getGroup(EntityKey(addedId)), nullptr);
        }
    }
}

TEST(DocumentSave, LoadingADetailOnFirstUse)
{
    pftest::TempFolder dir;
    DsDoc d;
    d.doc->setFilename(dsWide(dir / "a.ils"));
    ASSERT_TRUE(d.doc->save(false, false));
    struct Case {
        const char* what;
        int setup;  // 0 plain, 1 during undo, 2 source deleted, 3 source not a package, 4 another document's
        bool result;
        bool loaded;
    } cases[] = {
        {"plain", 0, true, true},
        {"during undo", 1, true, false},
        {"source deleted", 2, false, false},
        {"source unreadable", 3, false, false},
        {"source replaced by another document", 4, false, false},
    };
    const std::string saved = dsSlurp(dir / "a.ils");
    // A document of the same groups (the same identifiers), saved elsewhere.
    {
        DsDoc another;
        another.doc->setFilename(dsWide(dir / "another.ils"));
        ASSERT_TRUE(another.doc->save(false, false));
        ASSERT_EQ(another.otherId, d.otherId);
    }
    for (const Case& c : cases) {
        {
            std::ofstream(dir / "a.ils", std::ios::binary) << saved;
        }
        DsOpened opened = dsOpen(dir / "a.ils");
        ASSERT_FALSE(opened.isNull()) << c.what;
        Group* other = opened->getGroup(EntityKey(d.otherId));
        ASSERT_NE(other, nullptr) << c.what;
        ASSERT_EQ(other->getLoadStatus(), Group::eSummaryOnly) << c.what;
        if (c.setup == 2)
            ::unlink((dir / "a.ils").c_str());
        if (c.setup == 3)
            std::ofstream(dir / "a.ils", std::ios::binary) << "plain text";
        if (c.setup == 4) {
            const std::string copy = dir / "copy.ils";
            dsSpitFile(copy, dsSlurp(dir / "another.ils"));
            ASSERT_EQ(::rename(copy.c_str(), (dir / "a.ils").c_str()), 0);
        }
        kr::Reference<OccurrenceRoot> view;
        TransactionManager::ETxnMgrState before = TransactionManager::Inactive;
        if (c.setup == 1) {
            view = OccurrenceRoot::create(nullptr);
            Application::instance().setActiveOccurrenceRoot(view.get());
            before = view->getTransactionManager()->getTransactionManagerOpState();
            view->getTransactionManager()->setOpState(TransactionManager::Undoing);
        }
        EXPECT_EQ(opened->load(other), c.result) << c.what;
        if (c.setup == 1) {
            view->getTransactionManager()->setOpState(before);
            resetActiveOccurrenceRoot(nullptr);
        }
        EXPECT_EQ(other->getLoadStatus() == Group::eLoaded, c.loaded) << c.what;
        if (c.loaded) {
            EXPECT_TRUE(opened->load(other)) << c.what;  // already there: nothing read
        }
    }
}

// Members are found by name in a reopened document: in the default group,
// read as the document opens, as in a group read on first use.
TEST(DocumentSave, ReopenedGroupsFindTheirMembersByName)
{
    pftest::TempFolder dir;
    DsDoc d;
    const krString::DynamicIString bolt = krString::intern_dynamic(u"Bolt");
    const krString::DynamicIString nut = krString::intern_dynamic(u"Nut");
    kr::Reference<Group> part = Group::create(d.doc.get(), 0);
    Instance* first = Instance::create(d.main.get(), 0);
    first->setGroup(d.other.get());
    first->setName(bolt, -1);
    Instance* second = Instance::create(d.other.get(), 0);
    second->setGroup(part.get());
    second->setName(nut, -1);
    d.doc->setFilename(dsWide(dir / "a.ils"));
    ASSERT_TRUE(d.doc->save(false, false));
    DsOpened opened = dsOpen(dir / "a.ils");
    ASSERT_FALSE(opened.isNull());
    Group* main = opened->getDefaultGroup();
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->getLoadStatus(), Group::eLoaded);
    Entity* found = main->getEntity(bolt);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->isInstance());
    EXPECT_EQ(found->getName(), bolt);
    EXPECT_EQ(main->getEntity(nut), nullptr);
    Group* other = opened->getGroup(EntityKey(d.otherId));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(opened->load(other));
    found = other->getEntity(nut);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getName(), nut);
}

// A document does not hold its non-root groups; once their last holder
// (the caller, or the reading context of a reopened document) lets them go,
// the document must list only live groups and no freed default group.
TEST(DocumentSave, GroupsThatGoLeaveTheDocumentsTables)
{
    pftest::TempFolder dir;
    auto check = [](Document* doc, const DsDoc& d, const char* what) {
        Group* main = doc->getGroup(EntityKey(d.mainId));
        Group* def = doc->getDefaultGroup();
        EXPECT_EQ(def, main) << what;
        if (def) {
            EXPECT_EQ(def->getId(), d.mainId) << what;
            EXPECT_EQ(def->getGroupDocument(), doc) << what;
        }
        for (uint64_t id : {d.mainId, d.otherId})
            if (Group* g = doc->getGroup(EntityKey(id))) {
                EXPECT_EQ(g->getId(), id) << what;
                EXPECT_FALSE(g->isRootGroup()) << what;
            }
        kr::vector<Entity*> members;
        doc->getAllEntities(members);
        for (Entity* e : members) {
            ASSERT_NE(e, nullptr) << what;
            EXPECT_TRUE(e->isGroup()) << what;
            EXPECT_EQ(e->getMembership(), doc) << what;
        }
    };
    {
        DsDoc d;
        d.doc->setFilename(dsWide(dir / "a.ils"));
        ASSERT_TRUE(d.doc->save(false, false));
        d.main = kr::Reference<Group>();
        d.other = kr::Reference<Group>();
        EXPECT_EQ(d.doc->getGroup(EntityKey(d.otherId)), nullptr);
        check(d.doc.get(), d, "original, holders gone");
    }
    DsDoc d;
    d.doc->setFilename(dsWide(dir / "b.ils"));
    ASSERT_TRUE(d.doc->save(false, false));
    const struct {
        const char* what;
        bool loadDefault;
    } cases[] = {{"reopened, default group loaded", true}, {"reopened, summary only", false}};
    for (const auto& c : cases) {
        kr::Reference<Document> reopened;
        {
            kr::Reference<IPFReader> reader = PFReaderFactory::getPFReader(dsWide(dir / "b.ils"));
            ASSERT_FALSE(reader.isNull()) << c.what;
            IPFReaderContext context(reader.get());
            context.setNormallyLoadingFile(true);
            reopened = reader->read(c.loadDefault);
            ASSERT_FALSE(reopened.isNull()) << c.what;
            ASSERT_NE(reopened->getDefaultGroup(), nullptr) << c.what;
        }
        check(reopened.get(), d, c.what);
    }
}

TEST(DocumentSave, TheNativeFilterSavesThroughTheDocument)
{
    pftest::TempFolder dir;
    DsDoc d;
    kr::Reference<FileFilterExecuteContext> c =
        FileFilterExecuteContext::create(FileFilterExecuteContext::eSaveAs, krOS::Filename(dsWide(dir / "n.ils")), nullptr);
    c->setDocument(d.doc.get());
    EXPECT_TRUE(saveNativeStreamFile(dsWide(dir / "n.ils"), c, true));
    EXPECT_TRUE(c->ok());
    EXPECT_TRUE(dsExists(dir / "n.ils"));
    EXPECT_EQ(dsNarrow(d.doc->getFilename()), dir / "n.ils");
}

// A save killed at any moment leaves the file as exactly the old or
// exactly the new document.
namespace docsavetest {

// The files in the folder, sorted; the private folders the save's process
// made there (its TMPDIR) left out.
std::vector<std::string> dsBeside(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && name.compare(0, 11, "orvelIDtmp-") != 0)
                names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Where the save under test stops: the operation's number, and whether the
// process dies there (a kill) or the operation fails.
int g_dsStopAt = 0;
bool g_dsKillThere = false;
int g_dsOperations = 0;

bool dsStopHook(int index, const char* what)
{
    g_dsOperations = index;
    if (index != g_dsStopAt)
        return true;
    if (g_dsKillThere)
        ::kill(::getpid(), SIGKILL);
    return false;
}

// In a child: edits the saved document and saves it with the hook set.
// Exit 0 after a save that answered true, 1 after one that answered false
// and left the document unsaved, 2 otherwise; the number of operations seen
// goes into the pipe.
[[noreturn]] void dsChildSave(DsDoc& d, const std::string& tmp, int pipeOut)
{
    // The save has no business in the temporary folder: the test sees it stay empty.
    ::setenv("TMPDIR", tmp.c_str(), 1);
    kr::vector<kr::Reference<Group>> added;
    for (int i = 0; i < 50; ++i)
        added.push_back(Group::create(d.doc.get(), 0));
    d.doc->setNeedSave(true);
    PFFileOperations::setOperationHookForTests(&dsStopHook);
    const bool ok = d.doc->save(false, true);
    PFFileOperations::setOperationHookForTests(nullptr);
    const int seen = g_dsOperations;
    if (pipeOut >= 0 && ::write(pipeOut, &seen, sizeof seen) != sizeof seen)
        ::_exit(3);
    ::_exit(ok ? 0 : (d.doc->doesNeedSave() ? 1 : 2));
}

}  // namespace docsavetest

// A save stopped at any one of its file operations, by a kill or by the
// operation failing, leaves the native file exactly old or exactly new; a
// failure is reported as one and leaves the document unsaved.
TEST(DocumentSave, ASaveStoppedAtAnyFileOperationLeavesTheOldOrTheNewFile)
{
    pftest::TempFolder dir, tmp;
    DsDoc d;
    d.doc->setFilename(dsWide(dir / "a.ils"));
    ASSERT_TRUE(d.doc->save(false, false));
    const std::string oldBytes = dsSlurp(dir / "a.ils");
    dsPutBack(dir / "kept.ils", dir / "a.ils");

    // How many operations a whole save makes.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    g_dsStopAt = 0;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        dsChildSave(d, tmp.path, fds[1]);
    ::close(fds[1]);
    int total = 0;
    ASSERT_EQ(::read(fds[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Folders, packet files, the assembly, syncs and the moves at least.
    EXPECT_GE(total, 10);
    const std::string newBytes = dsSlurp(dir / "a.ils");
    ASSERT_NE(newBytes, oldBytes);
    dsPutBack(dir / "a.ils", dir / "kept.ils");

    bool killedLeft = false;
    for (bool kill : {true, false}) {
        for (int n = 1; n <= total; ++n) {
            g_dsStopAt = n;
            g_dsKillThere = kill;
            child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0)
                dsChildSave(d, tmp.path, -1);
            ::waitpid(child, &status, 0);
            const std::string where = std::string(kill ? "killed" : "failed") + " at operation " + std::to_string(n);
            if (kill) {
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << where;
            } else {
                ASSERT_TRUE(WIFEXITED(status)) << where;
                ASSERT_NE(WEXITSTATUS(status), 2) << where << ": a failed save left the document clean";
            }
            const std::string now = dsSlurp(dir / "a.ils");
            const bool reportedFailure = !kill && WEXITSTATUS(status) == 1;
            EXPECT_EQ(dsCountFiles(tmp.path), 0) << where << ": the save wrote in the temporary folder";
            // A save that failed leaves nothing beside the file: neither of
            // its own nor what the killed saves before it left.
            if (!kill) {
                EXPECT_EQ(dsBeside(dir.path), (std::vector<std::string>{"a.ils", "kept.ils"})) << where;
            } else if (dsBeside(dir.path).size() > 2) {
                killedLeft = true;
            }
            if (now == oldBytes) {
                EXPECT_TRUE(kill || reportedFailure) << where << ": the save succeeded but left the old file";
                continue;
            }
            // Otherwise a whole new document that opens, and a save that said so.
            EXPECT_FALSE(reportedFailure) << where << ": the save failed but replaced the file";
            DsOpened read = dsOpen(dir / "a.ils");
            ASSERT_FALSE(read.isNull()) << where;
            EXPECT_GT(read->getMaxId(), d.doc->getMaxId()) << where;
            read = DsOpened();
            dsPutBack(dir / "a.ils", dir / "kept.ils");
        }
        // The kills left files beside the target for the failures' saves to remove.
        if (kill) {
            EXPECT_TRUE(killedLeft);
        }
    }
}

// At start the private folders of runs that stopped midway go: those named
// with a process that no longer runs, and an earlier build's that hold a
// file such a process reserved. Nothing of a running process, no copy's
// folder (another run pastes from it), nothing else of the user's.
TEST(DocumentSave, AtStartTheFoldersOfStoppedRunsGo)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string gone = std::to_string(child), running = std::to_string(::getppid()),
                      own = std::to_string(::getpid());
    struct Case {
        std::string folder;
        std::vector<std::string> files;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"orvelID." + gone + "-aB3dE9", {"1a2b3c4d-00000001-00000002-00000003"}, true},
        {"orvelIDtmp.package." + gone + "-aB3dE9", {"x"}, true},
        {"proxyMgrtmp." + gone + "-aB3dE9", {}, true},
        {"orvelID.Qw3rTy", {"1a2b3c4d-00000001-00000002-00000003", "1a2Zx9YwQ" + gone + ".0.tmp"}, true},
        {"orvelID.Qw3rTz", {"1a2b3c4d-00000001-00000002-00000003", "1a2Zx9YwQ" + running + ".0.tmp"}, false},
        {"orvelID.Qw3rT0", {"1a2b3c4d-00000001-00000002-00000003"}, false},
        {"orvelID." + own + "-aB3dE9", {"x"}, false},
        {"orvelID." + running + "-aB3dE9", {"x"}, false},
        {"orvelID-Copy." + gone + "-aB3dE9", {"x"}, false},
        {"orvelID." + gone + "-aB3d", {"x"}, false},
        {"mine." + gone + "-aB3dE9", {"x"}, false},
    };
    pftest::TempFolder tmp;
    DsTmpdir scope(tmp.path);
    const std::string root = tmp / ("orvelIDtmp-" + std::to_string(::getuid()));
    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    for (const Case& c : cases) {
        ASSERT_EQ(::mkdir((root + "/" + c.folder).c_str(), 0700), 0);
        for (const std::string& f : c.files)
            dsSpitFile(root + "/" + c.folder + "/" + f, "left");
    }
    dsSpitFile(root + "/orvelID." + gone + "-fIlE00", "a file, not a folder");
    // A root others may reach is none of ours to clear.
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    EXPECT_EQ(PFFileOperations::removeLeftoversOfStoppedRuns(), 0);
    ASSERT_EQ(::chmod(root.c_str(), 0700), 0);
    int removed = 0;
    for (const Case& c : cases)
        removed += c.removed;
    EXPECT_EQ(PFFileOperations::removeLeftoversOfStoppedRuns(), removed);
    for (const Case& c : cases)
        EXPECT_EQ(dsExists(root + "/" + c.folder), !c.removed) << c.folder;
    EXPECT_TRUE(dsExists(root + "/orvelID." + gone + "-fIlE00"));
    // A folder made now names this process, and stays.
    const std::string made = dsNarrow(PFFileOperations::makePrivateFolder("orvelID"));
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.rfind(root + "/orvelID." + own + "-", 0), 0u) << made;
    EXPECT_EQ(PFFileOperations::removeLeftoversOfStoppedRuns(), 0);
    EXPECT_TRUE(dsExists(made));
}
