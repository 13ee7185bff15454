/*
 * Carries the disk side of packaged documents: it composes and splits packet file names, copies,
 * moves and deletes files and folders, keeps private temporary folders, and fills a package with
 * its entries. Entries are registered with a content list in the order of a float key; its write
 * then walks them, copying stored entries from a source package, re-encoding those whose form does
 * not fit, adding loose files, and updates the target last. Many disk steps first ask an operation
 * hook, which can refuse them, so failures can be played through at a chosen step. The hook, its
 * counter and the list behind getPacketFiles are shared by the whole process.
 */
#include "Kernel/Persistence/PFPackage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Base/OS/ProtectedWrite.h"
#include "Base/OS/TempFile.h"
#include "Base/OS/WriteProblem.h"
#include "Base/Packet/PackageFile.h"
#include "Base/Packet/Stream.h"
#include "Kernel/DataModel/DocumentType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/PFBinFile.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Persistence/PFWriteInterface.h"

namespace epKernel {

namespace {

std::string pfPackageUtf8(const krString::IString& text)
{
    // A null from asUTF8 becomes an empty string, so callers can test empty() and pass c_str() on
    // without a null check.
    const char* s = text.asUTF8();
    return s ? std::string(s) : std::string();
}

krString::IString pfPackageWide(const std::string& text) { return krString::IString(text.c_str(), krString::UTF8Encoding); }

krString::DynamicIString pfPackageIntern(const std::string& text)
{
    return krString::intern_dynamic(pfPackageWide(text));
}

// Plain and compressed streams report their end by different statuses. Both mean that the data
// were read completely; another status after a read loop means that it broke off.
bool pfPackageIsEndOfData(ioStreamStatus s) { return s == ioStreamEndOfData || s == ioStreamEndOfCompressed; }

// Writes the whole buffer; false on the first failure.
bool pfPackageWriteAll(int fd, const char* bytes, size_t n)
{
    // One call may take fewer bytes than asked: if 40000 of 65536 go out, the loop goes on with
    // the remaining 25536 from the advanced pointer.
    while (n > 0) {
        const ssize_t w = ::write(fd, bytes, n);
        if (w < 0) {
            // A signal came before any byte was written, so the same range can be tried again.
            if (errno == EINTR)
                continue;
            // errno is handed over at once, before another call can replace it.
            krOS::noteWriteErrorOnFile(errno, fd);
            return false;
        }
        bytes += w;
        n -= static_cast<size_t>(w);
        krOS::noteBytesWritten(static_cast<uint64_t>(w));
    }
    return true;
}

bool pfPackageCopyFd(int in, int out)
{
    // Copies from the current position of `in` to its end. Both descriptors stay open and belong
    // to the caller, and after a failure `out` may hold a part of the data.
    char buffer[65536];
    for (;;) {
        const ssize_t r = ::read(in, buffer, sizeof buffer);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0)
            return true;
        if (!pfPackageWriteAll(out, buffer, static_cast<size_t>(r)))
            return false;
    }
}

bool pfPackageCopyPlain(const std::string& from, const std::string& to, bool sync)
{
    if (!PFFileOperations::operation("copy"))
        return false;
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // An existing target is emptied here, before the first byte is read. moveFile therefore copies
    // into a temporary file beside its target instead of coming through this function.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = pfPackageCopyFd(in, out);
    if (ok && sync)
        ok = PFFileOperations::operation("sync copy") && ::fsync(out) == 0;
    // The close stands first in the expression so that it runs even after a failed copy. Its
    // result counts, since some file systems report a failed write only at close.
    ok = (::close(out) == 0) && ok;
    ::close(in);
    return ok;
}

std::string pfPackageDirOf(const std::string& path)
{
    // "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".", so the result can be opened or
    // extended with a name in each case.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void pfPackageSyncDir(const std::string& dir)
{
    // Best effort without a result: the rename it follows has already taken place, and a failed
    // sync could not take it back.
    if (!PFFileOperations::operation("sync folder"))
        return;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The process-wide list getPacketFiles answers with.
std::vector<krString::DynamicIString>& pfPackageListedFiles()
{
    // Made on the first call, so it does not depend on the order in which static objects are
    // initialised. Its content is replaced by each call of getPacketFiles.
    static std::vector<krString::DynamicIString> files;
    return files;
}

std::atomic<PFFileOperations::OperationHook>& pfPackageHook()
{
    static std::atomic<PFFileOperations::OperationHook> hook{nullptr};
    return hook;
}

std::atomic<int>& pfPackageOperationCount()
{
    static std::atomic<int> count{0};
    return count;
}

}  // namespace

void PFFileOperations::setOperationHookForTests(OperationHook hook)
{
    // The count goes back to 0 before the hook is stored, so the first operation the new hook sees
    // is number 1.
    pfPackageOperationCount().store(0);
    pfPackageHook().store(hook);
}

bool PFFileOperations::operation(const char* what)
{
    // The pointer is loaded once, so a hook removed between the test and the call cannot turn into
    // a call through null. With no hook each operation is allowed and the count stands still.
    OperationHook hook = pfPackageHook().load();
    return !hook || hook(++pfPackageOperationCount(), what);
}

// ---- names ------------------------------------------------------------------------

#define PF_PACKAGE_NAME(member, text)                                              \
    const krString::DynamicIString& PFNames::member()                              \
    {                                                                              \
        static const krString::DynamicIString name = krString::intern_dynamic(u"" text); \
        return name;                                                               \
    }
// The macro makes a function whose static name is interned on its first call; later calls return a
// reference to the same object, so asking for a name costs no new string.
PF_PACKAGE_NAME(s_packageFileHeader, "PackageFileHeader")
PF_PACKAGE_NAME(s_documentRevision, "DocumentRevision")
PF_PACKAGE_NAME(s_documentSummary, "DocumentSummary")
PF_PACKAGE_NAME(s_groupDetail, "GroupDetail")
PF_PACKAGE_NAME(s_groupSummary, "GroupSummary")
PF_PACKAGE_NAME(s_texture, "Texture")
#undef PF_PACKAGE_NAME

krString::DynamicIString combinePacketFileName(const krString::DynamicIString& name, uint64_t id)
{
    // Made once per group in every save: built wide, without a round trip
    // through UTF-8.
    krwchar digits[24];
    // The digits come out lowest first and are appended in reverse: 120 is stored as 0, 2, 1 and
    // read back as "120". The do loop gives id 0 its one digit, and the 20 digits of the largest
    // 64-bit number fit the buffer.
    int n = 0;
    do {
        digits[n++] = static_cast<krwchar>(u'0' + id % 10);
        id /= 10;
    } while (id != 0);
    krString::IString text = name.str();
    text.append(krwchar(u'.'));
    while (n > 0)
        text.append(digits[--n]);
    return krString::intern_dynamic(text);
}

namespace {

// The identifier part of a packet file's name: the digits after its first
// dot; the dot's place, or null when the name has no identifier part.
const char* pfPacketFileId(const char* text, uint64_t& id)
{
    // Only the first dot counts, and a name that begins with it has no identifier part. On a null
    // return `id` keeps the caller's value.
    const char* dot = text ? std::strchr(text, '.') : nullptr;
    if (!dot || dot == text)
        return nullptr;
    // Reading stops at the first character that is not a digit: "GroupDetail.42" gives 42, while a
    // name that ends in its dot gives 0 and still returns the dot.
    uint64_t value = 0;
    for (const char* c = dot + 1; *c >= '0' && *c <= '9'; ++c)
        value = value * 10 + static_cast<uint64_t>(*c - '0');
    id = value;
    return dot;
}

}  // namespace

krString::DynamicIString getPacketFileName(const krString::DynamicIString& name, uint64_t& id)
{
    // A null name, or one without an identifier part, comes back unchanged and leaves `id`
    // untouched, so the caller sets it beforehand, as isSupported does.
    if (name.isNull())
        return name;
    const std::string text = pfPackageUtf8(name.str());
    const char* dot = pfPacketFileId(text.c_str(), id);
    if (!dot)
        return name;
    return pfPackageIntern(text.substr(0, static_cast<size_t>(dot - text.c_str())));
}

// ---- file operations ----------------------------------------------------------------

krOS::FileStatus PFFileOperations::getFileStatus(const krString::IString& path)
{
    krOS::FileStatus status;
    // An empty path and a query that reports an error both read as a file that does not exist; the
    // caller cannot tell them apart.
    if (path.isEmpty() || krOS::File::query(path, status))
        status.setExists(false);
    return status;
}

bool PFFileOperations::deleteFile(const krString::IString& path)
{
    // The empty path is refused before the hook is asked, so it does not count as an operation. A
    // link is removed itself, not the file it leads to.
    return !path.isEmpty() && operation("delete") && ::unlink(pfPackageUtf8(path).c_str()) == 0;
}

namespace {

// Everything in the folder `name` of the open folder `parent`, then the
// folder; with no name made on the way.
bool pfPackageRemoveTreeAt(int parent, const char* name)
{
    // With O_NOFOLLOW a link standing in the folder's place fails to open instead of leading the
    // removal elsewhere. The entries below are addressed relative to this descriptor, not by a
    // full path.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // From here closedir closes the descriptor as well. Only when fdopendir fails does it remain
    // ours to close.
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    // A failure is remembered but does not stop the work. The removing calls stand to the left of
    // `&& ok`, so they still run once ok is false and as much as possible goes.
    bool ok = true;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st;
        // A link goes as a link: its target is none of ours.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            ok = pfPackageRemoveTreeAt(fd, e->d_name) && ok;
        else
            ok = ::unlinkat(fd, e->d_name, 0) == 0 && ok;
    }
    ::closedir(d);
    // The folder itself is tried even after a failure; it goes only if nothing is left in it.
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && ok;
}

}  // namespace

bool PFFileOperations::deleteDirectoryNamed(const char* path)
{
    // The hook is asked once for the whole tree here, whereas deleteDirectory asks it for each
    // folder and so can be stopped between levels. The narrow path matches what makePrivateFolder
    // hands out in narrowName.
    if (!path || !*path || !operation("delete folder"))
        return false;
    return pfPackageRemoveTreeAt(AT_FDCWD, path);
}

bool PFFileOperations::deleteDirectory(const krString::IString& path)
{
    const std::string dir = pfPackageUtf8(path);
    if (!operation("delete folder"))
        return false;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return false;
    bool ok = true;
    // The names are gathered and the folder is closed before anything is deleted, so the recursion
    // does not hold one open folder per level.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    }
    ::closedir(d);
    for (const std::string& name : names) {
        const std::string full = dir + "/" + name;
        struct stat st;
        // A link goes as a link: its target is none of ours.
        if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            ok = deleteDirectory(pfPackageWide(full)) && ok;
        else
            ok = (::unlink(full.c_str()) == 0) && ok;
    }
    return (::rmdir(dir.c_str()) == 0) && ok;
}

bool PFFileOperations::deleteTarget(const krString::IString& path)
{
    struct stat st;
    // The wanted state is "nothing there", so a missing target counts as success, while another
    // lstat error does not. lstat also sends a link to a folder to deleteFile, which removes just
    // the link.
    if (::lstat(pfPackageUtf8(path).c_str(), &st) != 0)
        return errno == ENOENT;
    return S_ISDIR(st.st_mode) ? deleteDirectory(path) : deleteFile(path);
}

bool PFFileOperations::createDirectory(const krString::IString& path)
{
    const std::string dir = pfPackageUtf8(path);
    struct stat st;
    // A folder that is there already, also through a link, is a success; a file of that name is a
    // failure. Only the last part of the path is made, so its parent must exist, and the new
    // folder is open to its owner alone.
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    return operation("make folder") && ::mkdir(dir.c_str(), 0700) == 0;
}

bool PFFileOperations::isSamePath(const krString::IString& a, const krString::IString& b)
{
    if (a == b)
        return true;
    // Device and inode together identify a file, so two spellings of a path, a link and its
    // target, or two hard links count as the same. If either file is missing, only equal text
    // makes the paths the same.
    struct stat sa, sb;
    if (::stat(pfPackageUtf8(a).c_str(), &sa) != 0 || ::stat(pfPackageUtf8(b).c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool PFFileOperations::copyFile(const krString::IString& from, const krString::IString& to)
{
    // Opening the target empties it, so copying a file onto itself would destroy the content
    // before it was read.
    if (isSamePath(from, to))
        return false;
    return pfPackageCopyPlain(pfPackageUtf8(from), pfPackageUtf8(to), false);
}

bool PFFileOperations::copyPackageEntry(const ioPackageFile* package, const krString::IString& entryName,
                                        const krString::IString& to)
{
    // A null package and an unknown entry name both end here, before the target is created or
    // emptied.
    const ioPackageFileEntry* entry = package ? package->getEntry(entryName) : nullptr;
    if (!entry)
        return false;
    if (!operation("copy entry"))
        return false;
    ioBufferedStreamInput in;
    in.openPackageFileEntry(entry);
    if (!in.good())
        return false;
    const int out = ::open(pfPackageUtf8(to).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        return false;
    char block[4096];
    bool outputOk = true;
    // A last short block may arrive together with the end status, so it is written before the
    // status is tested again. The loop also ends on a read error, which the status check below
    // tells from a proper end.
    while (in.good() && outputOk) {
        const int got = in.readData(block, static_cast<int>(sizeof block));
        if (got > 0)
            outputOk = pfPackageWriteAll(out, block, static_cast<size_t>(got));
    }
    outputOk = (::close(out) == 0) && outputOk;
    // The status is taken before the stream is closed, since it is what shows that the entry was
    // read to its end.
    const bool ended = pfPackageIsEndOfData(in.getStatus());
    in.close();
    return outputOk && ended;
}

bool PFFileOperations::copyDirectory(const krString::IString& from, const krString::IString& to)
{
    const std::string src = pfPackageUtf8(from), dst = pfPackageUtf8(to);
    struct stat st;
    // The source may be a link to a folder, but the target name must be wholly free: lstat finds
    // even a link that leads nowhere. An existing folder is therefore not merged into.
    if (::stat(src.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::lstat(dst.c_str(), &st) == 0)
        return false;
    if (::mkdir(dst.c_str(), 0700) != 0)
        return false;
    DIR* d = ::opendir(src.c_str());
    if (!d)
        return false;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    }
    ::closedir(d);
    bool ok = true;
    for (const std::string& name : names) {
        const std::string a = src + "/" + name, b = dst + "/" + name;
        // lstat keeps the recursion out of linked folders. A link to a file goes to the plain
        // copy, which opens what it leads to, so the new folder gets the content and not a link.
        if (::lstat(a.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            ok = copyDirectory(pfPackageWide(a), pfPackageWide(b)) && ok;
        else
            ok = pfPackageCopyPlain(a, b, false) && ok;
    }
    return ok;
}

bool PFFileOperations::renameFile(const krString::IString& from, const krString::IString& to)
{
    // An existing target file is replaced in one step. This does not work between file systems;
    // moveFile has a way for that case.
    return operation("rename") && ::rename(pfPackageUtf8(from).c_str(), pfPackageUtf8(to).c_str()) == 0;
}

bool PFFileOperations::moveFile(const krString::IString& from, const krString::IString& to, bool overwrite)
{
    const std::string src = pfPackageUtf8(from), dst = pfPackageUtf8(to);
    struct stat st;
    // The target is looked for first because rename would replace it without asking. lstat makes a
    // link count as an existing target too.
    if (!overwrite && ::lstat(dst.c_str(), &st) == 0)
        return false;
    if (!operation("move"))
        return false;
    // Named before the move: once the file is in place, nothing that may
    // run out of memory stands between the move and its report.
    const std::string folder = pfPackageDirOf(dst);
    if (::rename(src.c_str(), dst.c_str()) == 0) {
        // The new name survives a crash only once its folder is on disk.
        pfPackageSyncDir(folder);
        return true;
    }
    // EXDEV says that source and target lie on different file systems, where only a copy helps. On
    // other errors the move ends here with the source still in place.
    if (errno != EXDEV) {
        krOS::noteWriteError(errno, dst);
        return false;
    }
    // Another file system: a durable copy beside the target replaces it in
    // one step, so the target is never half written.
    std::string temp = pfPackageDirOf(dst) + "/.orvelIDmoveXXXXXX";
    if (!operation("copy beside target"))
        return false;
    // mkstemp puts the name it chose into `temp` and creates the file. Because that file is in the
    // target's folder, the later rename stays within one file system.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        krOS::noteWriteError(errno, temp);
        return false;
    }
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    // The content is synced before the rename, so after a crash the target's name cannot lead to
    // data that did not reach the disk. The chain stops at the first step that fails.
    bool ok = in >= 0 && pfPackageCopyFd(in, fd) && operation("sync copy") && ::fsync(fd) == 0;
    if (in >= 0)
        ::close(in);
    ok = (::close(fd) == 0) && ok;
    // mkstemp makes a file only its owner can use, so the copy is given the source's permissions
    // before it takes the target's name.
    if (ok && ::lstat(src.c_str(), &st) == 0)
        ::chmod(temp.c_str(), st.st_mode & 07777);
    ok = ok && operation("rename copy") && ::rename(temp.c_str(), dst.c_str()) == 0;
    if (!ok) {
        krOS::noteWriteError(errno, dst);
        ::unlink(temp.c_str());
        return false;
    }
    pfPackageSyncDir(pfPackageDirOf(dst));
    // The target holds the file now: a source left behind is only litter.
    if (operation("delete moved"))
        ::unlink(src.c_str());
    return true;
}

bool PFFileOperations::givePublishedMode(const krString::IString& file, const krString::IString& target)
{
    const std::string path = pfPackageUtf8(file), at = pfPackageUtf8(target);
    if (path.empty() || at.empty())
        return false;
    struct stat st;
    // A file that will replace an existing one takes over its permissions: a mode of 0100640
    // masked with 07777 leaves 0640, without the file type. This has to happen before the move,
    // while the old target can still be asked.
    if (::stat(at.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return ::chmod(path.c_str(), st.st_mode & 07777) == 0;
    // What any program's new file gets there: the umask's mode, or what the
    // folder's default access list gives (a mode of the umask's would
    // narrow that list's mask).
    return krOS::ProtectedWrite::giveNewFileMode(path, at);
}

krString::IString PFFileOperations::makePackageFolder()
{
    return makePrivateFolder("orvelIDtmp.package");
}

krString::IString PFFileOperations::makePackageFolder(std::string& narrowName)
{
    return makePrivateFolder("orvelIDtmp.package", narrowName);
}

krString::IString PFFileOperations::privateRoot()
{
    std::string base = pfPackageUtf8(krOS::getTempDirectory().name());
    if (base.empty())
        base = "/tmp";
    // A folder of the user's own, so no other user can see or place names.
    const std::string mine = base + "/orvelIDtmp-" + std::to_string(static_cast<unsigned long>(::getuid()));
    // Creating first and accepting EEXIST lets two processes start at the same time. An existing
    // entry of that name is not taken on trust; the checks below decide.
    if (::mkdir(mine.c_str(), 0700) != 0 && errno != EEXIST)
        return krString::IString();
    // It must be a real folder, not a link, belong to this user and give group and others no
    // rights: 0700 passes, while 0750 leaves 050 under the mask and fails. The empty result tells
    // callers that there is no private root.
    struct stat st;
    if (::lstat(mine.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return krString::IString();
    return pfPackageWide(mine);
}

bool PFFileOperations::isPrivateFolder(const krString::IString& path)
{
    // Asking for the root may create it. A path passes only as a direct child: "root/x" does,
    // "root/x/y" does not, and "/.." is refused because "root/.." would also seem to lie directly
    // in the root.
    const krString::IString root = privateRoot();
    const std::string folder = pfPackageUtf8(path);
    if (root.isEmpty() || folder.empty() || pfPackageDirOf(folder) != pfPackageUtf8(root) ||
        folder.find("/..") != std::string::npos)
        return false;
    struct stat st;
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

namespace {

bool pfPackageProcessGone(long pid)
{
    // Signal 0 sends nothing and just checks the number. ESRCH alone means gone; a process of
    // another user gives a different error and counts as running. Zero and negative numbers, which
    // address groups of processes, are kept out.
    return pid > 0 && pid != static_cast<long>(::getpid()) && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
           errno == ESRCH;
}

bool pfPackageIsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The pid in "<stem>.<pid>-XXXXXX" of a stem the sweep may take, or 0.
long pfPackageFolderPid(const std::string& name)
{
    static const char* const stems[] = {"orvelID.", "orvelIDtmp.package.", "proxyMgrtmp."};
    for (const char* stem : stems) {
        const std::size_t n = std::strlen(stem);
        if (name.compare(0, n, stem) != 0)
            continue;
        // In "orvelID.1234-aB3xYz" the stem ends at 8, the digits at 12, and the seven characters
        // of "-aB3xYz" must reach exactly to the end at 19. At most nine digits are read, so the
        // number fits a 32-bit long; a tenth digit fails the test for the dash.
        std::size_t i = n;
        long pid = 0;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - n < 9)
            pid = pid * 10 + (name[i++] - '0');
        if (i == n || i + 7 != name.size() || name[i] != '-')
            return 0;
        for (std::size_t k = i + 1; k < name.size(); ++k)
            if (!pfPackageIsAlnum(name[k]))
                return 0;
        return pid;
    }
    return 0;
}

// An earlier build's "<stem>.XXXXXX" of a stem the sweep may take.
bool pfPackageIsEarlierFolder(const std::string& name)
{
    static const char* const stems[] = {"orvelID.", "orvelIDtmp.package.", "proxyMgrtmp."};
    for (const char* stem : stems) {
        const std::size_t n = std::strlen(stem);
        // "proxyMgrtmp.aB3xYz" has 12 characters of stem and 6 after it. A name with a process
        // number is longer and contains a dash, so no name matches both forms.
        if (name.size() != n + 6 || name.compare(0, n, stem) != 0)
            continue;
        for (std::size_t k = n; k < name.size(); ++k)
            if (!pfPackageIsAlnum(name[k]))
                return false;
        return true;
    }
    return false;
}

// The pid in the name of a file a write reserved beside its target in an
// earlier build ("<three characters>XXXXXX<pid>.0.tmp" or ".1.tmp"), or 0.
long pfPackageEarlierReservedPid(const std::string& name)
{
    // Nine leading characters, at least one digit and the six of the ending make 16, the shortest
    // name that can match; the substr calls below rely on it.
    if (name.size() < 9 + 1 + 6)
        return 0;
    const std::string tail = name.substr(name.size() - 6);
    if (tail != ".0.tmp" && tail != ".1.tmp")
        return 0;
    for (std::size_t k = 0; k < 9; ++k)
        if (!pfPackageIsAlnum(name[k]) && !(k < 3 && name[k] == '-'))
            return 0;
    // In "PF-aB3xYz4321.0.tmp" the ending starts at 13, so positions 9 to 12 give 4321. More than
    // nine digits are refused to keep the number in range.
    const std::size_t end = name.size() - 6;
    if (end - 9 > 9)
        return 0;
    long pid = 0;
    for (std::size_t k = 9; k < end; ++k) {
        if (name[k] < '0' || name[k] > '9')
            return 0;
        pid = pid * 10 + (name[k] - '0');
    }
    return pid;
}

// Whether a folder of an earlier build holds a file that a process no
// longer running reserved in it: the folder was that process's.
bool pfPackageHeldByAGoneProcess(const std::string& folder)
{
    // Without proof the answer is false: a folder that cannot be read, or holds no such file of a
    // stopped process, is left alone. One file is enough, since these names carry no process
    // number for the folder itself.
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return false;
    bool gone = false;
    while (const dirent* e = ::readdir(d)) {
        const long pid = pfPackageEarlierReservedPid(e->d_name);
        if (pid > 0 && pfPackageProcessGone(pid)) {
            gone = true;
            break;
        }
    }
    ::closedir(d);
    return gone;
}

}  // namespace

int PFFileOperations::removeLeftoversOfStoppedRuns()
{
    std::string base = pfPackageUtf8(krOS::getTempDirectory().name());
    if (base.empty())
        base = "/tmp";
    // Only a root of the user's own that nobody else reaches, never made here.
    const std::string root = base + "/orvelIDtmp-" + std::to_string(static_cast<unsigned long>(::getuid()));
    struct stat st;
    if (::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return 0;
    DIR* d = ::opendir(root.c_str());
    if (!d)
        return 0;
    // The names are collected first, so that removing folders does not disturb the reading of the
    // root.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        names.push_back(e->d_name);
    ::closedir(d);
    int removed = 0;
    for (const std::string& name : names) {
        const std::string folder = root + "/" + name;
        // Links, plain files and other users' folders are passed over. The entries "." and ".."
        // may get through here, but they match no stem below and so are not stale.
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        const long pid = pfPackageFolderPid(name);
        // A process number in the name decides by itself; the files inside are looked at only for
        // names without one. If the number now belongs to another process, the folder stays for a
        // later sweep.
        const bool stale = pid > 0 ? pfPackageProcessGone(pid)
                                   : pfPackageIsEarlierFolder(name) && pfPackageHeldByAGoneProcess(folder);
        // A folder counts only when its whole tree went; one removed in part does not raise the
        // result.
        if (stale && pfPackageRemoveTreeAt(AT_FDCWD, folder.c_str()))
            ++removed;
    }
    return removed;
}

krString::IString PFFileOperations::makePrivateFolder(const char* stem)
{
    std::string name;
    return makePrivateFolder(stem, name);
}

krString::IString PFFileOperations::makePrivateFolder(const char* stem, std::string& narrowName)
{
    narrowName.clear();
    // The room is reserved before the folder exists, so a lack of memory shows here, with nothing
    // to undo, and storing a name of up to 4096 characters needs no further memory. On a failed
    // return narrowName is empty.
    narrowName.reserve(4096);
    const krString::IString root = privateRoot();
    if (root.isEmpty())
        return krString::IString();
    // The process's number in the name tells, once it no longer runs, that
    // nobody uses the folder.
    std::string folder = pfPackageUtf8(root) + "/" + stem + "." + std::to_string(static_cast<long>(::getpid())) +
                         "-XXXXXX";
    // mkdtemp replaces the X characters in place with a unique ending and makes the folder for its
    // owner alone. A refusal by the hook comes before anything is created.
    if (!operation("make private folder") || !::mkdtemp(folder.data()))
        return krString::IString();
    // Named, or gone again: a folder nobody knows of would stay for ever.
    try {
        narrowName = folder;
        return pfPackageWide(folder);
    } catch (const std::bad_alloc&) {
        ::rmdir(folder.c_str());
        narrowName.clear();
        throw;
    }
}

// ---- content list -------------------------------------------------------------------

kr::Reference<PFContentList> PFContentList::create(ioPackageFile* target, PFBinFile* owner)
{
    return kr::Reference<PFContentList>(new PFContentList(target, owner));
}

PFContentList::PFContentList(ioPackageFile* target, PFBinFile* owner) : m_target(target), m_owner(owner) {}

PFContentList::~PFContentList()
{
    // write closes the source at its normal end; this covers a list that is dropped unwritten or
    // whose write stopped at an error.
    if (m_source)
        m_source->close();
}

size_t PFContentList::findEntryPosition(float orderKey) const
{
    // The entries stand in key order: after the last of a key not greater.
    const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), orderKey,
                                     [](float key, const EntryInfo& e) { return key < e.orderKey; });
    return static_cast<size_t>(at - m_entries.begin());
}

void PFContentList::onPacketFileAdded(const krString::IString& path, const krString::DynamicIString& name,
                                      bool compressed, float orderKey, bool fromSource)
{
    EntryInfo info;
    info.path = path;
    info.name = name;
    info.compressed = compressed;
    info.orderKey = orderKey;
    info.fromSource = fromSource;
    // An equal key goes behind those already there, so entries of one key keep their order of
    // registration: with keys 1, 2, 2, 3 a new 2 goes in at position 3. The insertion can move
    // entries, so references into m_entries do not outlast this call.
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(findEntryPosition(orderKey)), info);
}

ioPackageFile* PFContentList::openSrcPackageFile(const krString::IString& path)
{
    // The last source stays open, so a run of entries from one file opens it once. Paths are
    // compared as text, and another path closes the old package together with the entry pointers
    // taken from it.
    if (m_source && m_source->getPackageFileName() == path)
        return m_source.get();
    if (m_source) {
        m_source->close();
        m_source.reset();
    }
    struct stat st;
    if (path.isEmpty() || ::stat(pfPackageUtf8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    std::unique_ptr<ioPackageFile> package(new ioPackageFile());
    // A true result is an error here. The package is handed to m_source only after a successful
    // open, so a failure leaves no source at all.
    if (package->open(path))
        return nullptr;
    m_source = std::move(package);
    // The count marks each opening. An entry pointer remembered with an older count belongs to a
    // closed package and must not be used.
    ++m_sourceOpenings;
    return m_source.get();
}

bool PFContentList::addSourceEntry(const krString::IString& path, const krString::DynamicIString& name,
                                   bool compressed)
{
    ioPackageFile* source = name.isNull() ? nullptr : openSrcPackageFile(path);
    // The entry is looked up before registration, so a missing one is reported to the caller at
    // once and leaves the list unchanged.
    const ioPackageFileEntry* entry = source ? source->getEntry(name.str()) : nullptr;
    if (!entry)
        return false;
    // The high key puts entries from a source behind those with smaller keys, and among themselves
    // they keep their order of registration.
    onPacketFileAdded(path, name, compressed, 65535.0f, true);
    // The entry just registered is the last of the greatest key.
    EntryInfo& added = m_entries[findEntryPosition(65535.0f) - 1];
    added.sourceEntry = entry;
    added.sourceOpening = m_sourceOpenings;
    return true;
}

const ioPackageFileEntry* PFContentList::getPackageEntry(const krString::IString& name) const
{
    // Answers from whichever source was opened last, and with null when none is open. The pointer
    // is good only until that source is closed.
    return m_source ? m_source->getEntry(name) : nullptr;
}

bool PFContentList::writeEntryFile(const ioPackageFileEntry* entry, const krString::DynamicIString& name,
                                   bool compressed)
{
    if (!PFFileOperations::operation("copy unchanged entry") || !m_owner)
        return false;
    ioBufferedStreamInput in;
    in.openPackageFileEntry(entry);
    if (!in.good())
        return false;
    kr::Reference<PFFileHeader> header = PFFileHeader::create(false, nullptr, nullptr);
    // The header is stored plain, so decompression and checksums are switched on only after it was
    // read.
    if (!header->readBinaryHeader(&in)) {
        in.close();
        return false;
    }
    // The data start at the header's stored offset.
    if (header->getCompressed())
        in.compress(true);
    if (header->getCheckSummed())
        in.checksum(true);
    ioBufferedStreamOutput out;
    // From here an entry is open in the owner: each way out must either abandon it or end it under
    // its name.
    if (!m_owner->beginPacketEntry(out)) {
        in.close();
        return false;
    }
    // The new header must describe the form written below: compression and checksums are switched
    // together, both on or both off.
    header->setCompressed(compressed);
    header->setCheckSummed(compressed);
    bool ok = header->writeBinaryHeader(&out);
    if (ok) {
        // The header's length is known only once it is written. A header that ends at 120 has its
        // offset rewritten to 120, and the stream then returns there for the data. This must be
        // done before compression is switched on.
        const int64_t length = out.tell();
        out.seek(0);
        PFFileHeader::rewriteOffset(&out, static_cast<uint64_t>(length));
        out.seek(length);
        if (compressed) {
            out.compress(true);
            out.checksum(true);
        }
        char block[4096];
        while (in.good() && out.good()) {
            const int got = in.readData(block, static_cast<int>(sizeof block));
            if (got > 0)
                out.writeData(block, got);
        }
    }
    // Both outcomes are needed: the input must have reached its proper end, and the output must
    // still be good after close, which may write what was buffered.
    const bool ended = pfPackageIsEndOfData(in.getStatus());
    in.close();
    out.close();
    if (!ok || !ended || !out.good()) {
        m_owner->abandonPacketEntry();
        return false;
    }
    return m_owner->endPacketEntry(name);
}

krUtil::Error PFContentList::write()
{
    if (!m_target)
        return krUtil::Error(6, "No package to write.");
    for (EntryInfo& e : m_entries) {
        if (e.fromSource) {
            // Consecutive entries with the same path share the open package. Switching back to an
            // earlier path opens it anew, which raises the count and makes the remembered entries
            // of that file invalid.
            ioPackageFile* source = openSrcPackageFile(e.path);
            if (!source) {
                krString::CString text;
                text.format("Can not open source file: %s", e.path.asMultibyte());
                return krUtil::Error(6, "%s", text.asChar());
            }
            // Looked up at registration, unless the source was opened anew.
            const ioPackageFileEntry* entry = e.sourceEntry && e.sourceOpening == m_sourceOpenings
                                                  ? e.sourceEntry
                                                  : source->getEntry(e.name.str());
            if (!entry)
                return krUtil::Error(13, "Can not find source package Entry: %s", pfPackageUtf8(e.name.str()).c_str());
            // The header tells whether the stored bytes can be taken as they
            // are; the same stream then copies them, read once. An entry
            // stored without the file-wide compression keeps that form in a
            // compressed save: its packets compress their own pieces.
            ioBufferedStreamInput probe;
            probe.openPackageFileEntry(entry);
            kr::Reference<PFFileHeader> header = PFFileHeader::create(false, nullptr, nullptr);
            const bool readable = probe.good() && header->readBinaryHeader(&probe);
            // Stored plain goes over as it is in either kind of save, and stored compressed does
            // so in a compressed save. That leaves one case for writeEntryFile: a compressed entry
            // wanted plain.
            if (readable && (header->getCompressed() == e.compressed || !header->getCompressed())) {
                const krUtil::Error err = m_target->addEntry(entry, e.name.str(), probe);
                probe.close();
                if (err)
                    return err;
                continue;
            }
            probe.close();
            if (!readable || !writeEntryFile(entry, e.name, e.compressed))
                return krUtil::Error(6, "Can not write entry file: %s", pfPackageUtf8(e.name.str()).c_str());
            continue;
        }
        // A packet file written in this save is in the package already;
        // one named by its own file goes in from there.
        if (e.path.isEmpty())
            continue;
        // The package records each entry's file time: the save's own time,
        // so that saving the same document twice gives the same package.
        const std::time_t when = static_cast<std::time_t>(PFFileHeader::currentTime());
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ::utimensat(AT_FDCWD, pfPackageUtf8(e.path).c_str(), times, 0);
        // The entry's file was written (and counted) for this save; the
        // package takes a copy of it.
        krOS::WriteProgress::Copying copying;
        if (krUtil::Error err = m_target->addEntry(e.path, e.name.str(), false))
            return err;
    }
    // The package is completed only after all entries are in; an error above returns without this
    // step. The source stays open until update is done, and a later write would look its entries
    // up again.
    krUtil::Error result = m_target->update();
    if (m_source) {
        m_source->close();
        m_source.reset();
    }
    return result;
}

const std::vector<krString::DynamicIString>& PFContentList::getPacketFiles(bool groupSummariesOnly) const
{
    // The result is the process-wide list, so the next call, from any content list, replaces what
    // an earlier caller still refers to. A caller that needs the names longer must copy them.
    std::vector<krString::DynamicIString>& files = pfPackageListedFiles();
    files.clear();
    if (!m_target)
        return files;
    // Slots by entry index; a table with free slots may index past its size.
    int n = getPacketFilesNumber();
    // With two entries at indexes 0 and 5 the size is 2, but six slots are needed; slots 1 to 4
    // stay null names. Callers must therefore expect nulls, also for the names left out by the
    // filter.
    for (const auto& item : m_target->getDirectory())
        n = std::max(n, item.second + 1);
    files.resize(static_cast<size_t>(n));
    for (const auto& item : m_target->getDirectory()) {
        const std::string name = pfPackageUtf8(item.first);
        // Twelve is the length of "GroupSummary", so the comparison looks at the beginning of the
        // name and also accepts one with an identifier, such as "GroupSummary.7".
        if (groupSummariesOnly && name.compare(0, 12, "GroupSummary") != 0)
            continue;
        files[static_cast<size_t>(item.second)] = pfPackageIntern(name);
    }
    return files;
}

int PFContentList::getPacketFilesNumber() const { return m_target ? m_target->size() : 0; }

bool PFContentList::hasPacketFileOfId(uint64_t id) const
{
    if (!m_target)
        return false;
    // Read from the wide text as it stands: an open asks this once over a
    // directory of every group in the document.
    for (const auto& item : m_target->getDirectory()) {
        // Follows the same rule as pfPacketFileId: the digits after the first dot, none if the
        // name begins with it. "GroupDetail.42" gives 42.
        const krwchar* text = item.first.asWChar();
        const unsigned n = item.first.length();
        unsigned dot = 0;
        while (dot < n && text[dot] != u'.')
            ++dot;
        // A name without an identifier part reads as 0.
        uint64_t value = 0;
        if (dot > 0 && dot < n)
            for (unsigned c = dot + 1; c < n && text[c] >= u'0' && text[c] <= u'9'; ++c)
                value = value * 10 + static_cast<uint64_t>(text[c] - u'0');
        // Since names without an identifier read as 0, asking for id 0 finds any such name.
        if (value == id)
            return true;
    }
    return false;
}

uint64_t PFContentList::getPacketFileOffset(const krString::DynamicIString& name) const
{
    const ioPackageFileEntry* entry = m_target && !name.isNull() ? m_target->getEntry(name.str()) : nullptr;
    // All bits set means "no such entry", which keeps it apart from a true offset of 0.
    return entry ? static_cast<uint64_t>(entry->getOffset()) : ~uint64_t(0);
}

// ---- object write handler ----------------------------------------------------------

PFObjectWriteHandler::~PFObjectWriteHandler() = default;

bool PFObjectWriteHandler::isSupported(const krString::DynamicIString& packetFileName, void* object)
{
    if (!object)
        return false;
    uint64_t id = 0;
    const krString::DynamicIString name = getPacketFileName(packetFileName, id);
    // The cast checks nothing: the void pointer must have been made from an Entity pointer. The
    // identifier cut off the name plays no part in the decision.
    Entity* entity = static_cast<Entity*>(object);
    if (name == PFNames::s_groupSummary() || name == PFNames::s_groupDetail())
        return entity->isGroup();
    if (name == PFNames::s_documentSummary())
        return entity->isDocument();
    // A document without a current revision is refused here, so no packet is begun for it; write
    // tests for the revision again before using it.
    if (name == PFNames::s_documentRevision())
        return entity->isDocument() && static_cast<Document*>(entity)->getCurrentRevision(false);
    return false;
}

bool PFObjectWriteHandler::write(const krString::DynamicIString&, void* object, IPFWriteInterface* writer, void*)
{
    // Another kind of writer gives null and is refused. What gets written follows from the
    // writer's current state, not from the packet's name, which this method ignores; a group
    // summary is not written here.
    PFBinWriteInterface* w = dynamic_cast<PFBinWriteInterface*>(writer);
    if (!w || !object || w->isWritingGroupSummary())
        return false;
    Entity* entity = static_cast<Entity*>(object);
    if (w->isWritingGroupDetail() || w->isWritingDocumentSummary()) {
        w->writeEntity(entity);
        return true;
    }
    if (w->isWritingDocumentRevision()) {
        DocumentRevision* revision =
            entity->isDocument() ? static_cast<Document*>(entity)->getCurrentRevision(false) : nullptr;
        // The revision's type is asked for at the time of writing and may be null, so both
        // pointers are tested before the type writes the data.
        const ValueType* type = DocumentRevisionType::type();
        if (!revision || !type)
            return false;
        type->writeData(w, revision);
        return true;
    }
    return false;
}

}  // namespace epKernel
