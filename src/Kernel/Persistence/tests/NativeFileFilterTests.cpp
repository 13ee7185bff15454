// The native file filter: its one item, its place in filter strings, opening
// packages, text files and files of newer software, and host callbacks
// around opening and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Base/OS/WriteProblem.h"
#include "Base/OS/tests/FileSizeLimit.h"
#include "Base/Packet/StreamEndpoints.h"
#include "Kernel/DataModel/DocumentIdentity.h"
#include "Kernel/DataModel/DocumentType.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/NativeFileFilter.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/tests/PFTestUtil.h"
#include "Kernel/ExtensionSystem/Application.h"

using namespace epKernel;

namespace nativefiltertest {

std::string nfNarrow(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }
krString::IString nfWide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

std::string nfBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A saved document whose revision says the given software revision.
void nfSave(const std::string& path, int32_t softwareRev)
{
    pftest::kernelAddIn();
    kr::Reference<Document> doc = Document::create(0);
    kr::Reference<Group> g = Group::create(doc.get(), 0);
    doc->setDefaultGroup(g->getId());
    doc->setCurrentRevision(new DocumentRevision(nfWide("app"), nfWide("b"), 1, softwareRev, 7, 0));
    doc->setNeedSave(true);
    kr::Reference<PFBinWriter> writer = PFBinWriter::create(doc.get(), nfWide(path));
    IPFWriterContext context(writer.get());
    ASSERT_TRUE(writer->write());
    ASSERT_TRUE(context.done());
}

struct NFCallback : IFileFilterCallback {
    explicit NFCallback(bool answer) : answer(answer) {}
    bool showOptions(FileFilterExecuteContext* c) override
    {
        ++calls;
        seen = c ? nfNarrow(c->getFilename().name()) : "";
        return answer;
    }
    bool answer;
    int calls = 0;
    std::string seen;
};

kr::Reference<FileFilterExecuteContext> nfContext(FileFilterExecuteContext::EExecuteFlag flag, const std::string& path)
{
    return FileFilterExecuteContext::create(flag, krOS::Filename(nfWide(path)), nullptr);
}

}  // namespace nativefiltertest

using namespace nativefiltertest;

TEST(NativeFileFilter, OneItemFoundBySuffixListedOnlyWhenAskedFor)
{
    if (std::getenv("EP_SHOW_ILS"))
        GTEST_SKIP() << "EP_SHOW_ILS lists the native filter";
    FileFilterRegistry r;
    NativeFileFilter::registerWith(r);
    ASSERT_EQ(r.getNumFilters(), 1);
    EXPECT_EQ(r.getFilterPriority(0), 2.0);
    FileFilter* f = r.getFilter(krString::CString("epNativeFile"));
    ASSERT_NE(f, nullptr);
    krString::CString list;
    EXPECT_EQ(nfNarrow(f->getItem(0)->getFilterString(list)), "Quillcraft Vereroru (*.ils)");
    EXPECT_EQ(r.getFileFilter(1, nfWide("/a/b.ils")), f);
    EXPECT_EQ(r.getFileFilter(2, nfWide("b.ILS")), f);
    EXPECT_EQ(r.getFileFilter(4, nfWide("b.ils")), nullptr);
    EXPECT_EQ(nfNarrow(r.getFileFilterString(1, true, false, krString::CString())), "");
}

TEST(NativeFileFilter, OpeningGivesTheDocumentOrSaysWhyNot)
{
    pftest::TempFolder dir;
    nfSave(dir / "good.ils", 8);
    nfSave(dir / "newer.ils", 9);
    std::ofstream(dir / "text.ils") << "just text\n";
    kr::Reference<NativeFileFilter> filter = NativeFileFilter::create();

    kr::Reference<FileFilterExecuteContext> good = nfContext(FileFilterExecuteContext::eOpen, dir / "good.ils");
    EXPECT_TRUE(filter->execute(good.get()));
    ASSERT_NE(good->getDocument(), nullptr);
    EXPECT_EQ(nfNarrow(good->getDocument()->getFilename()), dir / "good.ils");

    kr::Reference<FileFilterExecuteContext> text = nfContext(FileFilterExecuteContext::eOpen, dir / "text.ils");
    EXPECT_FALSE(filter->execute(text.get()));
    EXPECT_EQ(text->getErrNo(), 1);
    EXPECT_EQ(nfNarrow(text->getErrDescription()), "Unknown stream data, cannot be read out! \n");
    EXPECT_EQ(text->getDocument(), nullptr);

    kr::Reference<FileFilterExecuteContext> newer = nfContext(FileFilterExecuteContext::eOpen, dir / "newer.ils");
    EXPECT_FALSE(filter->execute(newer.get()));
    EXPECT_EQ(newer->getErrNo(), 2);
    EXPECT_EQ(nfNarrow(newer->getErrDescription()),
              nfNarrow(PFReadStatusErr::create(ePFNewerSoftware, IPFErr::eStopped)->getErr()));

    // Import and export are no business of the native filter.
    for (auto flag : {FileFilterExecuteContext::eImport, FileFilterExecuteContext::eExport}) {
        kr::Reference<FileFilterExecuteContext> c = nfContext(flag, dir / "good.ils");
        EXPECT_TRUE(filter->execute(c.get()));
        EXPECT_EQ(c->getDocument(), nullptr);
    }
}

// Each copy of a default document opened and made untitled is a document of
// its own: a view made for it shows it, not the copy opened before.
TEST(NativeFileFilter, CopiesOfOneFileMadeUntitledKeepTheirOwnIdentity)
{
    pftest::TempFolder dir;
    nfSave(dir / "template.ils", 8);
    Application& app = Application::instance();
    kr::Reference<Document> docs[2];
    kr::Reference<OccurrenceRoot> views[2];
    for (int i = 0; i < 2; ++i) {
        // Made untitled, a document takes its data away from the copy: each
        // open gets a fresh copy, as the filters make one.
        std::filesystem::copy_file(dir / "template.ils", dir / "default.ils",
                                   std::filesystem::copy_options::overwrite_existing);
        kr::Reference<FileFilterExecuteContext> c = nfContext(FileFilterExecuteContext::eOpen, dir / "default.ils");
        docs[i] = openNativeStreamFile(nfWide(dir / "default.ils"), c, true);
        ASSERT_FALSE(docs[i].isNull()) << nfNarrow(c->getErrDescription());
        docs[i]->updateSourceFile(krString::IString());
        views[i] = app.createOccurrenceRoot(docs[i].get());
        ASSERT_FALSE(views[i].isNull());
    }
    EXPECT_NE(docs[0]->getDocumentId(), docs[1]->getDocumentId());
    EXPECT_TRUE(docs[1]->getDocumentId().valid());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(views[i]->getDocument().getEntityPointer(), docs[i].get()) << i;
        app.removeOccurrenceRoot(views[i].get());
    }
}

TEST(NativeFileFilter, HostCallbacksComeFirstUnlessSilent)
{
    pftest::TempFolder dir;
    nfSave(dir / "good.ils", 8);
    // The kernel's start-up registered the native filter.
    FileFilterRegistry& registry = FileFilterRegistry::instance();
    FileFilter* native = registry.getFilter(krString::CString("epNativeFile"));
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(registry.getFilterPriority(registry.findFilter(native)), 2.0);
    kr::Reference<NFCallback> cancel(new NFCallback(false));
    native->addCallback(cancel.get());

    // The callback sees the file being opened; cancelling leaves no document
    // and no error.
    kr::Reference<FileFilterExecuteContext> c = nfContext(FileFilterExecuteContext::eOpen, dir / "other.ils");
    EXPECT_TRUE(openNativeStreamFile(nfWide(dir / "good.ils"), c, false).isNull());
    EXPECT_EQ(cancel->calls, 1);
    EXPECT_EQ(cancel->seen, dir / "good.ils");
    EXPECT_EQ(nfNarrow(c->getFilename().name()), dir / "other.ils");
    EXPECT_TRUE(c->ok());
    EXPECT_FALSE(openNativeStreamFile(nfWide(dir / "good.ils"), c, true).isNull());
    EXPECT_EQ(cancel->calls, 1);

    // A cancelled save writes nothing and answers the context's state; a
    // silent one asks nobody.
    kr::Reference<FileFilterExecuteContext> s = nfContext(FileFilterExecuteContext::eSaveAs, dir / "new.ils");
    s->setDocument(c->getDocument());
    EXPECT_TRUE(saveNativeStreamFile(nfWide(dir / "new.ils"), s, false));
    EXPECT_EQ(cancel->calls, 2);
    EXPECT_NE(::access((dir / "new.ils").c_str(), F_OK), 0);
}

// A save the disk refuses part way (here the process's file size limit, as
// a full disk refuses) says why, onto a new file and onto the document's
// own (as Save does), and the old file keeps its bytes with nothing left
// beside it.
TEST(NativeFileFilter, ASaveTheDiskRefusesSaysWhyAndKeepsTheOldFile)
{
    pftest::TempFolder dir;
    nfSave(dir / "own.ils", 8);
    std::ofstream(dir / "old.ils") << "old";
    // Silent, opened and saved: a host's callback of another test may sit on
    // the native filter.
    kr::Reference<FileFilterExecuteContext> opened = nfContext(FileFilterExecuteContext::eOpen, dir / "own.ils");
    ASSERT_FALSE(openNativeStreamFile(nfWide(dir / "own.ils"), opened, true).isNull());
    const std::string own = nfBytes(dir / "own.ils");
    for (const char* name : {"old.ils", "own.ils"}) {
        SCOPED_TRACE(name);
        const std::string before = nfBytes(dir / name);
        kr::Reference<FileFilterExecuteContext> s = nfContext(FileFilterExecuteContext::eSaveAs, dir / name);
        s->setDocument(opened->getDocument());
        bool saved = true;
        testing::internal::CaptureStdout();
        {
            krtest::FileSizeLimit limit(64);
            ASSERT_TRUE(limit.set());
            saved = saveNativeStreamFile(nfWide(dir / name), s, true);
        }
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(saved);
        EXPECT_EQ(s->getErrNo(), 1);
        EXPECT_EQ(nfNarrow(s->getErrDescription()),
                  "The document could not be saved. The file would be larger than the system allows.");
        EXPECT_EQ(nfBytes(dir / name), before);
    }
    EXPECT_EQ(nfBytes(dir / "own.ils"), own);
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path))
        ++files;
    EXPECT_EQ(files, 2u) << "a refused save left a file beside the old one";
}

// A document opened through a symbolic link is saved where the link leads,
// by Save and Save As alike, and every link stays a link; a file with other
// hard links, or a link into no folder, is not written and the save says
// why, every name keeping its bytes.
TEST(NativeFileFilter, ADocumentReachedThroughALinkIsSavedWhereTheLinkLeads)
{
    namespace fs = std::filesystem;
    pftest::TempFolder dir;
    fs::create_directory(dir / "real");
    nfSave(dir / "real/doc.ils", 8);
    fs::create_symlink("real/doc.ils", dir / "link.ils");
    kr::Reference<FileFilterExecuteContext> opened = nfContext(FileFilterExecuteContext::eOpen, dir / "link.ils");
    kr::Reference<Document> document = openNativeStreamFile(nfWide(dir / "link.ils"), opened, true);
    ASSERT_FALSE(document.isNull()) << nfNarrow(opened->getErrDescription());
    auto inode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    auto save = [&](FileFilterExecuteContext::EExecuteFlag flag, const std::string& path, std::string& why) {
        document->setDirtyPersistence(true, true);
        document->setNeedSave(true);
        kr::Reference<FileFilterExecuteContext> s = nfContext(flag, path);
        s->setDocument(document.get());
        testing::internal::CaptureStdout();
        const bool saved = saveNativeStreamFile(nfWide(path), s, true);
        testing::internal::GetCapturedStdout();
        why = nfNarrow(s->getErrDescription());
        return saved;
    };
    // Save, twice: the second takes the parts it keeps from the file the
    // first put in place.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto before = inode(dir / "real/doc.ils");
        std::string why;
        EXPECT_TRUE(save(FileFilterExecuteContext::eSave, dir / "link.ils", why)) << why;
        EXPECT_TRUE(fs::is_symlink(dir / "link.ils"));
        EXPECT_EQ(fs::read_symlink(dir / "link.ils").string(), "real/doc.ils");
        EXPECT_NE(inode(dir / "real/doc.ils"), before) << "the file the link leads to was not replaced";
        EXPECT_EQ(nfBytes(dir / "link.ils"), nfBytes(dir / "real/doc.ils"));
    }
    const std::string saved = nfBytes(dir / "real/doc.ils");

    // Save As onto a chain of links, and onto a link to no file yet.
    std::ofstream(dir / "real/other.ils") << "old";
    fs::create_symlink(dir / "real/other.ils", dir / "mid.ils");
    fs::create_symlink("mid.ils", dir / "chain.ils");
    fs::create_symlink("real/new.ils", dir / "fresh.ils");
    for (const char* name : {"chain.ils", "fresh.ils"}) {
        SCOPED_TRACE(name);
        std::string why;
        EXPECT_TRUE(save(FileFilterExecuteContext::eSaveAs, dir / name, why)) << why;
        EXPECT_TRUE(fs::is_symlink(dir / name));
        const std::string lands = std::string(name) == "chain.ils" ? "real/other.ils" : "real/new.ils";
        EXPECT_FALSE(fs::is_symlink(dir / lands));
        const std::string bytes = nfBytes(dir / lands);
        EXPECT_GT(bytes.size(), 64u);
        EXPECT_EQ(bytes.substr(0, 4), saved.substr(0, 4)) << "no package where the link leads";
    }
    EXPECT_TRUE(fs::is_symlink(dir / "mid.ils"));

    // Refused, with the reason.
    std::ofstream(dir / "real/twin.ils") << "twin";
    fs::create_hard_link(dir / "real/twin.ils", dir / "twin.ils");
    fs::create_symlink("nowhere/x.ils", dir / "astray.ils");
    const struct {
        const char* name;
        std::string words;
    } refusals[] = {
        {"twin.ils", "The document could not be saved. " + dir / "twin.ils" +
                         " has 1 other name (a hard link) that a save would leave with the old contents, so it is "
                         "left as it was; save it under another name."},
        {"astray.ils", "The document could not be saved. " + dir / "astray.ils" + " is a symbolic link to " + dir.path +
                           "/nowhere/x.ils, whose folder does not exist."},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        std::string why;
        EXPECT_FALSE(save(FileFilterExecuteContext::eSaveAs, dir / r.name, why));
        EXPECT_EQ(why, r.words);
    }
    EXPECT_EQ(nfBytes(dir / "twin.ils"), "twin");
    EXPECT_EQ(nfBytes(dir / "real/twin.ils"), "twin");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_TRUE(fs::is_symlink(dir / "astray.ils"));
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path))
        if (entry.path().filename().string().find(".tmp") != std::string::npos)
            left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
}

// A save that meets a full disk names the disk: the one that holds the
// document's folder, where Save (the document's own file) and Save As
// write alike; the temporary folder, another disk perhaps, takes nothing.
TEST(NativeFileFilter, ASaveOnAFullDiskNamesTheDiskOfTheDocumentsFolder)
{
    struct Restore {
        std::string tmpdir;
        bool had = false;
        ~Restore()
        {
            ioSetFileWriteLimitForTesting(-1);
            if (had)
                ::setenv("TMPDIR", tmpdir.c_str(), 1);
            else
                ::unsetenv("TMPDIR");
        }
    } restore;
    if (const char* t = std::getenv("TMPDIR")) {
        restore.tmpdir = t;
        restore.had = true;
    }
    pftest::TempFolder dir, tmp;
    nfSave(dir / "own.ils", 8);
    kr::Reference<FileFilterExecuteContext> opened = nfContext(FileFilterExecuteContext::eOpen, dir / "own.ils");
    ASSERT_FALSE(openNativeStreamFile(nfWide(dir / "own.ils"), opened, true).isNull());
    Document* document = opened->getDocument();
    ASSERT_NE(document, nullptr);
    const std::string own = nfBytes(dir / "own.ils");
    ::setenv("TMPDIR", tmp.path.c_str(), 1);
    for (bool saveAs : {false, true}) {
        const std::string name = saveAs ? "new.ils" : "own.ils";
        SCOPED_TRACE(name);
        kr::Reference<FileFilterExecuteContext> s =
            nfContext(saveAs ? FileFilterExecuteContext::eSaveAs : FileFilterExecuteContext::eSave, dir / name);
        s->setDocument(document);
        document->setDirtyPersistence(true, true);
        document->setNeedSave(true);
        testing::internal::CaptureStdout();
        ioSetFileWriteLimitForTesting(0);
        const bool saved = saveNativeStreamFile(nfWide(dir / name), s, true);
        ioSetFileWriteLimitForTesting(-1);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(saved);
        EXPECT_EQ(nfNarrow(s->getErrDescription()),
                  "The document could not be saved. The disk is full (the disk that holds " + dir.path + ").");
        EXPECT_EQ(nfBytes(dir / "own.ils"), own);
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << "the save wrote in the temporary folder";
        std::vector<std::string> beside;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            beside.push_back(entry.path().filename().string());
        EXPECT_EQ(beside, std::vector<std::string>{"own.ils"});
    }
}

// Whoever shows a save's progress hears of it as the document is written,
// up to the bytes of the file put in place: the parts written for the
// file and copied into it count once, a new document's and an opened
// one's (whose unchanged parts come from the old file) alike.
TEST(NativeFileFilter, ASaveTellsItsProgressAsItWrites)
{
    pftest::TempFolder dir;
    auto heardOf = [](const std::function<void()>& save) {
        std::vector<uint64_t> heard;
        krOS::WriteProgress progress([&](uint64_t bytes) { heard.push_back(bytes); }, std::chrono::milliseconds(0));
        save();
        EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
        return heard.empty() ? uint64_t(0) : heard.back();
    };
    const uint64_t fresh = heardOf([&] { nfSave(dir / "own.ils", 8); });
    kr::Reference<FileFilterExecuteContext> opened = nfContext(FileFilterExecuteContext::eOpen, dir / "own.ils");
    ASSERT_FALSE(openNativeStreamFile(nfWide(dir / "own.ils"), opened, true).isNull());
    kr::Reference<FileFilterExecuteContext> s = nfContext(FileFilterExecuteContext::eSaveAs, dir / "copy.ils");
    s->setDocument(opened->getDocument());
    const uint64_t copied = heardOf([&] { ASSERT_TRUE(saveNativeStreamFile(nfWide(dir / "copy.ils"), s, true)); });
    for (const auto& [file, heard] : {std::pair<const char*, uint64_t>{"own.ils", fresh}, {"copy.ils", copied}}) {
        SCOPED_TRACE(file);
        const uint64_t size = nfBytes(dir / file).size();
        // A header written again in place is written twice.
        EXPECT_GE(heard, size);
        EXPECT_LE(heard, size + size / 20);
    }
}

namespace nativefiltertest {

// A process that ran and no longer runs: its number names leftovers that
// are nobody's now.
pid_t nfGonePid()
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

}  // namespace nativefiltertest

// A document cut short by a save stopped while it wrote in place, with the
// copy of the old contents that save kept beside it: the open says where
// that copy is (which opens whole), and names no copy where there is none.
TEST(NativeFileFilter, ACutDocumentSaysWhereTheOldContentsAreKept)
{
    pftest::TempFolder dir;
    nfSave(dir / "doc.ils", 8);
    const std::string whole = nfBytes(dir / "doc.ils");
    ASSERT_GT(whole.size(), 100u);
    std::ofstream(dir / "doc.ils", std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() * 2 / 3);
    const std::string cut = nfNarrow(PFReadStatusErr::create(ePFFileEndsEarly, IPFErr::eThrown)->getErr());
    auto openSays = [&](const std::string& path) {
        kr::Reference<FileFilterExecuteContext> c = nfContext(FileFilterExecuteContext::eOpen, path);
        testing::internal::CaptureStdout();
        const bool opened = !openNativeStreamFile(nfWide(path), c, true).isNull() && c->ok();
        testing::internal::GetCapturedStdout();
        return opened ? std::string("opened") : nfNarrow(c->getErrDescription());
    };
    EXPECT_EQ(openSays(dir / "doc.ils"), cut);

    const std::string stem = dir / (".doc.ils." + std::to_string(nfGonePid()) + "-q1W2e3");
    std::ofstream(stem + ".1.tmp", std::ios::binary) << whole;
    std::ofstream(stem + ".0.tmp", std::ios::binary) << "the new contents";
    std::string trimmed = cut;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == ' '))
        trimmed.pop_back();
    EXPECT_EQ(openSays(dir / "doc.ils"), trimmed + " A save of it stopped midway; the contents it held before are "
                                                   "kept whole in " + stem + ".1.tmp.");
    EXPECT_EQ(openSays(stem + ".1.tmp"), "opened");
}

// Another user's document shared through its group, saved by a member of
// the group on a disk with room for the save's hidden copies but not for
// the write in place: the document keeps its bytes, nothing is left beside
// it, and the reason is the full disk (the failed write changed the file's
// times, not what it holds: it was not replaced).
TEST(NativeFileFilter, AFullDiskDuringAnInPlaceSaveIsSaidToBeOne)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of other users and a small disk";
    pftest::TempFolder mountPoint;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        auto tell = [&](const std::string& text, int code) {
            const ssize_t ignored = ::write(fds[1], text.data(), text.size());
            (void)ignored;
            ::_exit(code);
        };
        // A disk of its own, seen by this process only.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mountPoint.path.c_str(), "tmpfs", 0, "size=8m,mode=0775") != 0)
            tell(std::string("no disk of its own: ") + std::strerror(errno), 4);
        const std::string folder = mountPoint.path, path = folder + "/doc.ils", tmp = folder + "/tmp";
        ::mkdir(tmp.c_str(), 0777);
        ::chmod(tmp.c_str(), 0777);
        if (::chown(folder.c_str(), 0, 1300) != 0)
            tell("chown", 5);
        // Its default group, and one the open leaves in the file.
        uint64_t leftId = 0;
        {
            pftest::kernelAddIn();
            kr::Reference<Document> made = Document::create(0);
            kr::Reference<Group> shown = Group::create(made.get(), 0), left = Group::create(made.get(), 0);
            made->setDefaultGroup(shown->getId());
            leftId = left->getId();
            made->setFilename(nfWide(path));
            made->setDirtyPersistence(true, true);
            made->setNeedSave(true);
            testing::internal::CaptureStdout();
            const bool written = made->save(false, false);
            testing::internal::GetCapturedStdout();
            if (!written)
                tell("the document was not written", 5);
        }
        if (::chown(path.c_str(), 1235, 1300) != 0 || ::chmod(path.c_str(), 0664) != 0)
            tell("chown", 5);
        const std::string before = nfBytes(path);
        const gid_t groups[] = {1300};
        if (::setgroups(1, groups) != 0 || ::setgid(1234) != 0 || ::setuid(1234) != 0)
            tell("cannot switch users", 3);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        kr::Reference<FileFilterExecuteContext> opened = nfContext(FileFilterExecuteContext::eOpen, path);
        testing::internal::CaptureStdout();
        kr::Reference<Document> document = openNativeStreamFile(nfWide(path), opened, true);
        if (document.isNull())
            tell("not opened: " + nfNarrow(opened->getErrDescription()), 6);
        Group* left = document->getGroup(EntityKey(leftId));
        if (!left || left->getLoadStatus() != Group::eSummaryOnly)
            tell("the open did not leave a group in the file", 6);
        // Grown well past the old file, so the write in place needs room.
        kr::vector<kr::Reference<Group>> added;
        for (int i = 0; i < 1000; ++i)
            added.push_back(Group::create(document.get(), 0));
        document->setDirtyPersistence(true, true);
        document->setNeedSave(true);
        // Once the new contents are whole beside the file, the disk keeps
        // room for the copy of the old ones and a page more.
        static std::string s_filler, s_target;
        s_filler = folder + "/filler";
        s_target = path;
        PFFileOperations::setOperationHookForTests([](int, const char* what) {
            if (std::string(what) != "replace target")
                return true;
            struct statvfs vfs {};
            struct stat st {};
            if (::statvfs(s_target.c_str(), &vfs) != 0 || ::stat(s_target.c_str(), &st) != 0)
                return true;
            const uint64_t free = uint64_t(vfs.f_bavail) * vfs.f_frsize;
            const uint64_t keep = (uint64_t(st.st_size) + 2 * 4096) / 4096 * 4096;
            if (free > keep) {
                const int fd = ::open(s_filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                std::string block(4096, 'f');
                for (uint64_t n = 0; n < (free - keep) / 4096; ++n)
                    if (::write(fd, block.data(), block.size()) != 4096)
                        break;
                ::close(fd);
            }
            return true;
        });
        kr::Reference<FileFilterExecuteContext> s = nfContext(FileFilterExecuteContext::eSave, path);
        s->setDocument(document.get());
        const bool saved = saveNativeStreamFile(nfWide(path), s, true);
        PFFileOperations::setOperationHookForTests(nullptr);
        testing::internal::GetCapturedStdout();
        ::unlink(s_filler.c_str());
        std::string report;
        if (saved)
            report += "saved; ";
        const std::string why = nfNarrow(s->getErrDescription());
        const std::string wanted = "The document could not be saved. The disk is full (the disk that holds " + folder + ").";
        if (why != wanted)
            report += "said \"" + why + "\", not \"" + wanted + "\"; ";
        if (nfBytes(path) != before)
            report += "the document's bytes changed; ";
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name != "doc.ils" && name != "tmp")
                report += name + " was left; ";
        }
        // With room again, the save goes through: the group left in the
        // file comes from there still.
        kr::Reference<FileFilterExecuteContext> again = nfContext(FileFilterExecuteContext::eSave, path);
        again->setDocument(document.get());
        testing::internal::CaptureStdout();
        const bool savedAgain = saveNativeStreamFile(nfWide(path), again, true);
        testing::internal::GetCapturedStdout();
        if (!savedAgain)
            report += "the save with room again said \"" + nfNarrow(again->getErrDescription()) + "\"; ";
        else if (openNativeStreamFile(nfWide(path), opened, true).isNull() ||
                 !opened->getDocument()->getGroup(EntityKey(leftId)))
            report += "the group left in the file was lost; ";
        tell(report, report.empty() ? 0 : 1);
    }
    ::close(fds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    if (WEXITSTATUS(status) == 4)
        GTEST_SKIP() << said;
    ASSERT_NE(WEXITSTATUS(status), 3) << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
}
