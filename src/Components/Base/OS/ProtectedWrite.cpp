#include "Base/OS/ProtectedWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Base/OS/TempFile.h"
#include "Base/OS/WriteProblem.h"

namespace krOS {

using krString::IString;

namespace {

int (*g_rename)(const char*, const char*) = &std::rename;

std::string narrow(const Filename& f) { return f.name().asMultibyte(); }

bool copyStrategyFromEnvironment()
{
    // Read once per process: only the variable's presence counts.
    static const bool set = std::getenv("ORVEL_PROTECTED_WRITE_USE_COPY") != nullptr;
    return set;
}

bool pathExists(const std::string& p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

void removeIfExists(const std::string& p)
{
    if (!p.empty() && pathExists(p))
        ::unlink(p.c_str());
}

// Flushes a file (or folder) to the disk.
bool syncPath(const std::string& p, bool folder)
{
    const int fd = ::open(p.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || (folder && (errno == EINVAL || errno == EBADF));
    ::close(fd);
    return ok;
}

std::string folderOf(const Filename& f)
{
    const IString dir = f.dirname();
    return dir.isEmpty() ? std::string(".") : std::string(dir.asMultibyte());
}

// Copies what is left of `in` onto `out`, counting the bytes in `total`.
// False at the first read or write that fails, its reason in `error`.
bool copyAll(int in, int out, off_t& total, int& error)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno != EINTR) {
                error = errno;
                return false;
            }
            if (w > 0)
                done += w;
        }
        total += done;
    }
}

// Copies a file into `to` (which may exist) and flushes it.
bool copyContents(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    off_t total = 0;
    int error = 0;
    bool ok = copyAll(in, out, total, error);
    ::close(in);
    if (ok && ::fsync(out) != 0)
        ok = false;
    if (::close(out) != 0)
        ok = false;
    return ok;
}

// Writes all of `from` over `to` from its start, cuts `to` where the new
// contents end and flushes it: `to` stays the same file, with its owner,
// group, mode and other names. False, with the system's reason in errno.
bool overwriteContents(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    int error = 0;
    off_t total = 0;
    bool ok = copyAll(in, out, total, error);
    if (ok && (::ftruncate(out, total) != 0 || ::fsync(out) != 0)) {
        error = errno;
        ok = false;
    }
    if (::close(out) != 0 && ok) {
        error = errno;
        ok = false;
    }
    ::close(in);
    errno = error;
    return ok;
}


// ---- the files reserved beside a target
//
// ".<name>.<pid>-XXXXXX.0.tmp" (the new contents) and "….1.tmp" (the old
// ones' second name): hidden, made by exclusive creation, and naming the
// process that made them, so that what a stopped write left can be told
// from one going on.

constexpr std::size_t kStemBytes = 160;  // the name's room below NAME_MAX

// The target's name as the reserved names begin with it, cut on a
// character's boundary.
std::string reservedStem(const std::string& targetName)
{
    std::string stem = targetName.empty() ? std::string("ZRTMP") : targetName;
    if (stem.size() > kStemBytes) {
        std::size_t cut = kStemBytes;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.resize(cut);
    }
    return "." + stem + ".";
}

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The pid in a name reserved for `stem`'s target, or 0 when it is not one.
long reservedPid(const std::string& name, const std::string& stem)
{
    if (name.size() < stem.size() + 1 + 1 + 6 + 6 || name.compare(0, stem.size(), stem) != 0)
        return 0;
    const std::string tail = name.substr(name.size() - 6);
    if (tail != ".0.tmp" && tail != ".1.tmp")
        return 0;
    std::size_t i = stem.size();
    long pid = 0;
    const std::size_t digits = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - digits < 9)
        pid = pid * 10 + (name[i++] - '0');
    if (i == digits || i >= name.size() || name[i] != '-' || pid <= 0)
        return 0;
    ++i;
    if (i + 6 + 6 != name.size())
        return 0;
    for (std::size_t k = i; k < i + 6; ++k)
        if (!isAlnum(name[k]))
            return 0;
    return pid;
}

// The earlier host export's copy of a file's old contents: the stem and
// six letters or digits (mkstemp's), nothing after.
bool earlierExportCopy(const std::string& name, const std::string& stem)
{
    if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0)
        return false;
    for (std::size_t k = stem.size(); k < name.size(); ++k)
        if (!isAlnum(name[k]))
            return false;
    return true;
}

// No process of that number runs: what it reserved is nobody's now.
bool processGone(long pid)
{
    return pid != static_cast<long>(::getpid()) && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Reserves "<stem><pid>-XXXXXX<suffix>" in `folder`; empty when it cannot.
std::string reserveBeside(const std::string& folder, const std::string& stem, const char* suffix)
{
    char pid[24];
    std::snprintf(pid, sizeof pid, "%ld", static_cast<long>(::getpid()));
    std::string path = folder + "/" + stem + pid + "-XXXXXX" + suffix;
    const int fd = ::mkostemps(path.data(), static_cast<int>(std::strlen(suffix)), O_CLOEXEC);
    if (fd < 0)
        return std::string();
    ::close(fd);
    return path;
}

// Makes `path` (its six X before the last `suffixBytes` bytes made letters
// or digits) by exclusive creation with `mode`, as open() makes a file:
// the umask or the folder's default access list takes its part. The open
// file, or -1 with errno.
int createExclusive(std::string& path, std::size_t suffixBytes, mode_t mode)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    if (path.size() < suffixBytes + 6) {
        errno = EINVAL;
        return -1;
    }
    const std::size_t at = path.size() - suffixBytes - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bytes[6];
        if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
            // No random bytes yet: the clock, varied by the attempt.
            struct timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            uint64_t v = static_cast<uint64_t>(now.tv_nsec) * 2654435761u + static_cast<uint64_t>(attempt);
            for (unsigned char& b : bytes) {
                b = static_cast<unsigned char>(v);
                v = (v >> 8) ^ (v * 0x9E3779B97F4A7C15ull);
            }
        }
        for (std::size_t k = 0; k < 6; ++k)
            path[at + k] = kLetters[bytes[k] % (sizeof kLetters - 1)];
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Removes what writes of `target` that stopped midway left beside it: only
// files of this user, named as reserved for that target by a process that
// no longer runs. While the target is missing nothing goes: the files may
// be the only copies left.
int removeLeftoversOf(const std::string& target, const std::string& folder, const std::string& stem)
{
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return 0;
    std::vector<std::string> gone;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        const long pid = reservedPid(name, stem);
        if (pid > 0 && processGone(pid))
            gone.push_back(folder + "/" + name);
    }
    ::closedir(d);
    int removed = 0;
    for (const std::string& path : gone)
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::unlink(path.c_str()) == 0)
            ++removed;
    return removed;
}

// The links the system follows in resolving one path (Linux's MAXSYMLINKS).
constexpr int kMaxLinksFollowed = 40;

// A file's extended attributes (its access list among them), by name: of
// the open file `fd`, else of the file at `path`. False when they cannot
// be read; a file system that has none gives none.
using Attributes = std::map<std::string, std::string>;
bool readAttributes(int fd, const std::string& path, Attributes& out)
{
    out.clear();
    auto list = [&](char* into, std::size_t size) {
        return fd >= 0 ? ::flistxattr(fd, into, size) : ::listxattr(path.c_str(), into, size);
    };
    auto get = [&](const std::string& name, void* into, std::size_t size) {
        return fd >= 0 ? ::fgetxattr(fd, name.c_str(), into, size) : ::getxattr(path.c_str(), name.c_str(), into, size);
    };
    std::string names;
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        names.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = size > 0 ? list(names.data(), names.size()) : 0;
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return false;
    }
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (name.empty())
            continue;
        for (;;) {
            const ssize_t size = get(name, nullptr, 0);
            if (size < 0) {
                if (errno == ENODATA)
                    break;  // gone since it was listed
                return false;
            }
            std::string value(static_cast<std::size_t>(size), '\0');
            const ssize_t got = size > 0 ? get(name, value.data(), value.size()) : 0;
            if (got >= 0) {
                value.resize(static_cast<std::size_t>(got));
                out[name] = std::move(value);
                break;
            }
            if (errno != ERANGE)
                return false;
        }
    }
    return true;
}

// Gives the open file `fd` exactly the extended attributes of the file at
// `from`: those it lacks are set, those `from` has not go (a folder's
// default access list gave the new file one, say). False where one could
// not be copied (a file system without them, a name only the privileged
// may set).
bool copyAttributes(int fd, const std::string& from)
{
    Attributes wanted, present;
    if (!readAttributes(-1, from, wanted))
        return false;
    if (!readAttributes(fd, std::string(), present))
        return wanted.empty();
    bool all = true;
    for (const auto& each : present)
        if (!wanted.count(each.first) && ::fremovexattr(fd, each.first.c_str()) != 0)
            all = false;
    for (const auto& each : wanted) {
        const auto there = present.find(each.first);
        if (there != present.end() && there->second == each.second)
            continue;
        if (::fsetxattr(fd, each.first.c_str(), each.second.data(), each.second.size(), 0) != 0)
            all = false;
    }
    return all;
}

// Whether the file system keeps extended attributes for the open file
// `fd`, whether this process may list them or not (a trusted.* attribute
// only the privileged see): 1 it does, 0 it does not, -1 it cannot tell.
int holdsAttributes(int fd)
{
    // The request and room for one extent after it, as the call takes them.
    alignas(struct fiemap) unsigned char room[sizeof(struct fiemap) + sizeof(struct fiemap_extent)] = {};
    auto* map = reinterpret_cast<struct fiemap*>(room);
    map->fm_start = 0;
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_XATTR;
    map->fm_extent_count = 1;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0)
        return -1;
    return map->fm_mapped_extents > 0 ? 1 : 0;
}

// Whether the file at `target` keeps attributes the open file `fd`,
// given all those this process sees of it, lacks: ones it cannot see.
// Where `fd`'s file system cannot tell (a private folder on another one),
// a file that keeps attributes and lists none has such attributes.
bool attributesUnseen(const std::string& target, int fd)
{
    const int old = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (old < 0)
        return false;
    bool unseen = false;
    if (holdsAttributes(old) == 1) {
        const int copy = holdsAttributes(fd);
        unseen = copy == 0 || (copy < 0 && ::flistxattr(old, nullptr, 0) == 0);
    }
    ::close(old);
    return unseen;
}

constexpr const char* kAccessList = "system.posix_acl_access";

// The access list of the open file `fd` into `list`; false when it has
// none (or its file system keeps none).
bool accessListOf(int fd, std::string& list)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, kAccessList, nullptr, 0);
        if (size < 0)
            return false;
        list.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = size > 0 ? ::fgetxattr(fd, kAccessList, list.data(), list.size()) : 0;
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// Gives the open file `fd` the mode bits `bits` of `old`'s mode, its owner
// and group as far as this user may give them, and the attributes of the
// file at `target`; whether it has them all (and the file system keeps
// none of `target`'s that this process cannot see).
bool giveOwnership(int fd, const std::string& target, const struct stat& old, mode_t bits)
{
    // The access list and the other attributes while the file is still
    // this user's to change; the mode set last gives the list's mask.
    const bool attributes = copyAttributes(fd, target) && !(S_ISREG(old.st_mode) && attributesUnseen(target, fd));
    struct stat now;
    bool kept = ::fstat(fd, &now) == 0;
    if (kept && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
        // The owner or root can give both; a member of the file's group
        // can give the group at least.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid)
            ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    // After the owner: a change of owner clears the set-id bits.
    ::fchmod(fd, old.st_mode & bits);
    kept = kept && ::fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid;
    return kept && attributes;
}

std::vector<std::string> pathParts(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at)
            parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

}  // namespace

bool ProtectedWrite::takeOwnership(const std::string& temp, const std::string& target, const struct stat& old)
{
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool kept = giveOwnership(fd, target, old, 07777);
    ::close(fd);
    return kept;
}

bool ProtectedWrite::giveNewFileMode(const std::string& file, const std::string& target)
{
    // A file made beside the target as every program makes one, with
    // 0666: what the system gives it is what a new file gets there.
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    char pid[24];
    std::snprintf(pid, sizeof pid, "%ld", static_cast<long>(::getpid()));
    std::string probe = folder + "/" + reservedStem(slash == std::string::npos ? target : target.substr(slash + 1)) +
                        pid + "-XXXXXX.0.tmp";
    const int made = createExclusive(probe, 6, 0666);
    if (made < 0)
        return false;
    struct stat like;
    bool ok = ::fstat(made, &like) == 0;
    std::string list;
    const bool listed = ok && accessListOf(made, list);
    ::close(made);
    ::unlink(probe.c_str());
    if (!ok)
        return false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat now;
    ok = ::fstat(fd, &now) == 0;
    if (ok && now.st_gid != like.st_gid && ::fchown(fd, static_cast<uid_t>(-1), like.st_gid) != 0)
        ok = false;
    // The mode first: setting the list after it sets the mask the list
    // has, which the mode's group bits would otherwise narrow.
    if (::fchmod(fd, like.st_mode & 07777) != 0)
        ok = false;
    if (listed)
        ok = ::fsetxattr(fd, kAccessList, list.data(), list.size(), 0) == 0 && ok;
    else if (::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP)
        ok = false;
    ::close(fd);
    return ok;
}

ProtectedWrite::inPlace ProtectedWrite::writeInPlace(const std::string& from, const std::string& target,
                                                     const std::string& backup)
{
    // The old contents under a name of their own (a copy: a second name
    // would change with the file), on the disk before the file changes.
    struct stat was;
    const bool known = ::stat(target.c_str(), &was) == 0;
    if (!copyContents(target, backup)) {
        const int error = errno;
        ::unlink(backup.c_str());
        errno = error;
        return OldContentsKept;
    }
    // Should the write stop midway, the copy is the file's only whole
    // contents: with the file's group, mode and access list (as far as
    // this user may give them), its owner and group can open it.
    if (known) {
        const int fd = ::open(backup.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            giveOwnership(fd, target, was, 0777);
            ::close(fd);
        }
    }
    if (overwriteContents(from, target)) {
        ::unlink(backup.c_str());
        return Written;
    }
    const int error = errno;
    const bool restored = overwriteContents(backup, target);
    if (restored) {
        ::unlink(backup.c_str());
        // The old bytes with their old times: to whoever looks, the file
        // did not change. Only its owner may set them.
        if (known) {
            const struct timespec times[2] = {was.st_atim, was.st_mtim};
            ::utimensat(AT_FDCWD, target.c_str(), times, 0);
        }
    }
    errno = error;
    return restored ? OldContentsKept : BothCopiesKept;
}

bool ProtectedWrite::fileLinkedFrom(const std::string& path, std::string& file, int& error)
{
    error = 0;
    file = path;
    // A path the system refuses for its links (links in its folders count
    // too) is refused here as well.
    struct stat whole;
    if (::stat(path.c_str(), &whole) != 0 && errno == ELOOP) {
        error = ELOOP;
        return false;
    }
    // As many links as the system itself follows in one path (40): the
    // 41st is one too many.
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        if (hops == kMaxLinksFollowed)
            break;
        std::string next(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 4096, '\0');
        const ssize_t n = ::readlink(file.c_str(), next.data(), next.size());
        if (n < 0 || static_cast<std::size_t>(n) >= next.size()) {
            error = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        next.resize(static_cast<std::size_t>(n));
        // A relative link is read from the folder it lies in; the folder's
        // own path stays as given, so links on the way resolve as the
        // system resolves them.
        const std::size_t slash = file.rfind('/');
        if (!next.empty() && next[0] != '/' && slash != std::string::npos)
            next = file.substr(0, slash + 1) + next;
        file = next;
    }
    error = ELOOP;
    return false;
}

bool ProtectedWrite::linksGoRound(const std::string& path)
{
    // Resolved part by part as the system resolves it, with no bound on
    // the links: what is resolved so far, and the parts still to go (the
    // next last). A link met again while its own target is still being
    // resolved, in the same folder, needs itself to be resolved: for ever.
    std::string done = !path.empty() && path[0] == '/' ? std::string() : std::string(".");
    std::vector<std::string> rest = pathParts(path);
    std::reverse(rest.begin(), rest.end());
    struct Expanding {
        dev_t linkDevice, folderDevice;
        ino_t link, folder;
        std::size_t below;  // the parts that follow the link's target
    };
    std::vector<Expanding> open;
    // A chain may grow with every link; past this many it is called none.
    constexpr std::size_t kEnough = 100000;
    std::size_t expanded = 0;
    while (!rest.empty()) {
        const std::string part = rest.back();
        rest.pop_back();
        while (!open.empty() && open.back().below > rest.size())
            open.pop_back();
        if (part == ".")
            continue;
        const std::string here = done + "/" + part;
        struct stat st, in;
        if (::lstat(here.c_str(), &st) != 0)
            return false;
        if (!S_ISLNK(st.st_mode)) {
            done = here;
            continue;
        }
        if (::stat(done.empty() ? "/" : done.c_str(), &in) != 0)
            return false;
        for (const Expanding& e : open)
            if (e.link == st.st_ino && e.linkDevice == st.st_dev && e.folder == in.st_ino &&
                e.folderDevice == in.st_dev)
                return true;
        if (++expanded > kEnough || rest.size() > kEnough)
            return false;
        open.push_back({st.st_dev, in.st_dev, st.st_ino, in.st_ino, rest.size()});
        std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 4096, '\0');
        const ssize_t n = ::readlink(here.c_str(), to.data(), to.size());
        if (n < 0 || static_cast<std::size_t>(n) >= to.size())
            return false;
        to.resize(static_cast<std::size_t>(n));
        if (!to.empty() && to[0] == '/')
            done.clear();
        const std::vector<std::string> more = pathParts(to);
        rest.insert(rest.end(), more.rbegin(), more.rend());
    }
    return false;
}

std::vector<std::string> ProtectedWrite::oldContentsLeftBeside(const Filename& target)
{
    std::vector<std::pair<int64_t, std::string>> found;
    std::string file;
    int error = 0;
    if (!fileLinkedFrom(narrow(target), file, error))
        return {};
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : file.substr(0, slash);
    const std::string stem = reservedStem(slash == std::string::npos ? file : file.substr(slash + 1));
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return {};
    const std::string targetName = slash == std::string::npos ? file : file.substr(slash + 1);
    // The earlier host export's names hold no process; for a name without
    // an extension they are those of its new contents too, so they count
    // only for a name with one.
    const std::size_t dot = targetName.rfind('.');
    const bool earlierNames = dot != std::string::npos && dot > 0 && stem.size() == targetName.size() + 2;
    std::vector<std::pair<int64_t, std::string>> earlier;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        const long pid = reservedPid(name, stem);
        const bool old = pid > 0 ? name.compare(name.size() - 6, 6, ".1.tmp") == 0 && processGone(pid)
                                 : earlierNames && earlierExportCopy(name, stem);
        struct stat st;
        const std::string path = (folder == "/" ? std::string() : folder) + "/" + name;
        if (old && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
            (pid > 0 ? found : earlier).push_back({static_cast<int64_t>(st.st_mtim.tv_sec), path});
    }
    ::closedir(d);
    std::vector<std::string> paths;
    for (auto* list : {&found, &earlier}) {
        std::sort(list->begin(), list->end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (auto& each : *list)
            paths.push_back(std::move(each.second));
    }
    return paths;
}

std::string ProtectedWrite::withOldContentsKept(const std::string& why, const Filename& target)
{
    // Said once, whichever path (relative, through links) named the file
    // when it was said.
    static const char kSaid[] = "A save of it stopped midway; the contents it held before are kept whole in ";
    if (why.find(kSaid) != std::string::npos)
        return why;
    const std::vector<std::string> kept = oldContentsLeftBeside(target);
    if (kept.empty())
        return why;
    std::string text = why;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (!text.empty() && text.back() != '.')
        text += '.';
    text += (text.empty() ? "" : " ") + std::string(kSaid) + kept.front();
    for (std::size_t i = 1; i < kept.size(); ++i)
        text += (i + 1 == kept.size() ? " and, of an earlier save, " : ", ") + kept[i];
    return text + ".";
}

std::string ProtectedWrite::reserveOldContentsCopy(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : file.substr(0, slash);
    return reserveBeside(folder == "/" ? std::string() : folder,
                         reservedStem(slash == std::string::npos ? file : file.substr(slash + 1)), ".1.tmp");
}

std::string ProtectedWrite::keptCopyOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // ".<name>.<pid>-XXXXXX.1.tmp": from its end, the pid's dot ends <name>.
    constexpr std::size_t kTail = 1 + 6 + 6;  // "-XXXXXX.1.tmp"
    if (name.size() < 1 + 1 + 1 + 1 + kTail || name[0] != '.')
        return std::string();
    std::size_t dot = name.size() - kTail;
    while (dot > 0 && name[dot - 1] >= '0' && name[dot - 1] <= '9')
        --dot;
    if (dot < 3 || name[dot - 1] != '.')
        return std::string();
    const std::string kept = name.substr(1, dot - 2);
    if (name.compare(name.size() - 6, 6, ".1.tmp") != 0 || reservedPid(name, reservedStem(kept)) <= 0)
        return std::string();
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kept;
}

int ProtectedWrite::removeLeftovers(const Filename& target)
{
    std::string file;
    int error = 0;
    if (!fileLinkedFrom(narrow(target), file, error))
        return 0;
    const Filename linked(IString(file.c_str(), krString::MultibyteEncoding), Filename::separator());
    const std::string base = linked.basename().asMultibyte();
    return removeLeftoversOf(file, folderOf(linked), reservedStem(base));
}

void ProtectedWrite::setRenameFunctionForTesting(int (*renameFunction)(const char*, const char*))
{
    g_rename = renameFunction ? renameFunction : &std::rename;
}

ProtectedWrite::ProtectedWrite(const Filename& target)
    : m_target(target), m_status(OK), m_initialized(false), m_valid(true), m_copyStrategy(false),
      m_targetName(narrow(target))
{
}

ProtectedWrite::~ProtectedWrite()
{
    // After a failure that kept both copies the temporary file is the only
    // copy of the new contents.
    if (m_status == BothKept)
        return;
    removeIfExists(m_tempName);
    if (!m_privateFolderName.empty())
        ::rmdir(m_privateFolderName.c_str());  // only when empty
}

void ProtectedWrite::dropReserved()
{
    // By the names kept, else by names made now while memory allows.
    auto drop = [](const std::string& kept, const Filename& file) {
        try {
            if (!kept.empty())
                removeIfExists(kept);
            else if (!file.isEmpty())
                removeIfExists(narrow(file));
        } catch (const std::bad_alloc&) {
        }
    };
    drop(m_tempName, m_temp);
    drop(m_backupName, m_backup);
    try {
        if (!m_privateFolder.isEmpty())
            ::rmdir(narrow(m_privateFolder).c_str());
    } catch (const std::bad_alloc&) {
    }
}

void ProtectedWrite::keepNames()
{
    if (m_tempName.empty())
        m_tempName = narrow(m_temp);
    if (m_backupName.empty())
        m_backupName = narrow(m_backup);
    m_privateFolderName = m_privateFolder.isEmpty() ? std::string() : narrow(m_privateFolder);
    m_targetFolderName = folderOf(m_target);
    m_sameFolder = folderOf(m_temp) == m_targetFolderName;
}

void ProtectedWrite::useCopyStrategy()
{
    if (!m_initialized)
        m_copyStrategy = true;
}

void ProtectedWrite::fail(status s)
{
    const int error = errno;
    if (m_status != OK)
        return;
    m_status = s;
    // The system's reason of the call that failed, and where, for the user;
    // a write called off by its caller has none.
    if (s != Invalidated && s != NotInitialized && s != NoTempFile && s != TargetNotReached)
        noteWriteError(error, !m_tempName.empty() ? m_tempName : m_targetName);
}

bool ProtectedWrite::init()
{
    if (m_initialized)
        return m_status == OK;
    m_initialized = true;
    if (copyStrategyFromEnvironment())
        m_copyStrategy = true;

    // The file the links lead to is the one replaced; they keep leading to it.
    const std::string named = m_targetName;
    std::string linked;
    int linkError = 0;
    if (!fileLinkedFrom(named, linked, linkError)) {
        // A loop said as one; a chain too long in the system's words, as
        // an open of the name says it.
        std::string why;
        if (linkError != ELOOP)
            why = " is a symbolic link that cannot be read: " + std::string(std::strerror(linkError)) + ".";
        else if (linksGoRound(named))
            why = " is a symbolic link that leads round in a loop, to no file.";
        else
            why = " cannot be reached: " + std::string(std::strerror(ELOOP)) + ".";
        noteWriteRefused(named + why);
        fail(TargetNotReached);
        return false;
    }
    if (linked != named) {
        m_target = Filename(IString(linked.c_str(), krString::MultibyteEncoding), Filename::separator());
        m_targetName = linked;
    }
    const std::string& target = m_targetName;
    struct stat st;
    if (linked != named && ::stat(folderOf(m_target).c_str(), &st) != 0) {
        noteWriteRefused(named + " is a symbolic link to " + linked + ", whose folder does not exist.");
        fail(TargetNotReached);
        return false;
    }
    if (!m_copyStrategy)
        removeLeftovers(m_target);
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        fail(TargetNotWritable);
        return false;
    }
    // A new file in its place would leave the other names with the old
    // contents, and writing into it in place would leave it half written
    // by a crash: neither, and the person hears why.
    if (exists && S_ISREG(st.st_mode) && st.st_nlink > 1) {
        const unsigned long others = static_cast<unsigned long>(st.st_nlink) - 1;
        noteWriteRefused(target + " has " + std::to_string(others) +
                         (others == 1 ? " other name (a hard link)" : " other names (hard links)") +
                         " that a save would leave with the old contents, so it is left as it was; save it under "
                         "another name.");
        fail(TargetNotReached);
        return false;
    }

    const Filename targetName(m_target);
    IString prefix = targetName.basename();
    if (prefix.isEmpty())
        prefix = IString(u"ZRTMP");

    if (m_copyStrategy) {
        const std::string tmp = narrow(getTempDirectory());
        if (::stat(tmp.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                fail(TempFolderNotFolder);
        } else if (::mkdir(tmp.c_str(), 0777) != 0) {
            fail(TempFolderMissing);
        }
        if (m_status != OK)
            return false;
        // A folder of our own: nobody else can put anything at the names
        // inside it.
        std::string folder = (tmp == "/" ? std::string() : tmp) + "/";
        folder += prefix.substr(0, 3).asMultibyte();
        folder += "XXXXXX";
        if (!::mkdtemp(folder.data())) {
            fail(TempFolderMissing);
            return false;
        }
        try {
            m_privateFolder = Filename(IString(folder.c_str(), krString::MultibyteEncoding));
            char pid[24];
            std::snprintf(pid, sizeof pid, "%d", static_cast<int>(::getpid()));
            IString base = prefix.substr(0, 3);
            base.append(IString(pid, krString::MultibyteEncoding));
            IString tempPart = base, backupPart = base;
            tempPart.append(u".0.tmp");
            backupPart.append(u".1.tmp");
            m_temp = Filename(m_privateFolder, Filename(tempPart));
            m_backup = Filename(m_privateFolder, Filename(backupPart));
        } catch (const std::bad_alloc&) {
            ::rmdir(folder.c_str());  // still empty: nothing was made in it
            throw;
        }
    } else {
        // Reserved by exclusive creation beside the target, so that the
        // swap is a rename within one folder (what stopped writes of the
        // target left there went first).
        const std::string folder = folderOf(m_target);
        const std::string stem = reservedStem(targetName.basename().asMultibyte());
        // Each reserved file named at once, for the clean-up; one that
        // cannot be named or kept goes again.
        auto reserve = [&](const char* suffix, Filename& kept, std::string& name) {
            name = reserveBeside(folder, stem, suffix);
            if (name.empty())
                return;
            try {
                kept = Filename(IString(name.c_str(), krString::MultibyteEncoding), Filename::separator());
            } catch (const std::bad_alloc&) {
                removeIfExists(name);
                name.clear();
                throw;
            }
        };
        reserve(".0.tmp", m_temp, m_tempName);
        try {
            reserve(".1.tmp", m_backup, m_backupName);
        } catch (const std::bad_alloc&) {
            removeIfExists(m_tempName);
            throw;
        }
        if (m_temp.isEmpty() || m_backup.isEmpty()) {
            if (!m_temp.isEmpty())
                removeIfExists(narrow(m_temp));
            if (!m_backup.isEmpty())
                removeIfExists(narrow(m_backup));
            m_temp = Filename();
            m_backup = Filename();
            fail(TargetNotWritable);
            return false;
        }
    }

    try {
        keepNames();
    } catch (const std::bad_alloc&) {
        dropReserved();
        throw;
    }
    // The caller creates the temporary file; the backup is made at the swap.
    for (const std::string* p : {&m_tempName, &m_backupName})
        if (pathExists(*p) && ::unlink(p->c_str()) != 0)
            fail(LeftoverNotDeleted);
    return m_status == OK;
}

// Puts `from` in place of the target in one step: a rename within the
// folder, or else a flushed copy beside the target that is renamed.
bool ProtectedWrite::putInPlace(const Filename& from, const std::string& fromName, bool sameFolder,
                                const struct stat* old, bool madeNew)
{
    const std::string& target = m_targetName;
    if (sameFolder) {
        // A mode the file cannot take leaves the contents no less saved.
        if (madeNew)
            giveNewFileMode(fromName, target);
        return g_rename(fromName.c_str(), target.c_str()) == 0;
    }
    const Filename staging = createNewFilenameVariant(Filename(IString(folderOf(m_target).c_str(),
                                                                       krString::MultibyteEncoding)),
                                                      m_target.basename().asWChar(), IString(u"0.tmp"));
    if (staging.isEmpty())
        return false;
    const std::string stage = narrow(staging);
    struct stat st;
    if (!madeNew && ::stat(fromName.c_str(), &st) == 0)
        ::chmod(stage.c_str(), st.st_mode & 07777);
    if (copyContents(fromName, stage) && (!old || takeOwnership(stage, target, *old))) {
        if (madeNew)
            giveNewFileMode(stage, target);
        if (g_rename(stage.c_str(), target.c_str()) == 0)
            return true;
    }
    ::unlink(stage.c_str());
    return false;
}

bool ProtectedWrite::finalize()
{
    if (!m_initialized) {
        fail(NotInitialized);
        return false;
    }
    if (m_status == OK && !m_valid)
        fail(Invalidated);
    const std::string& temp = m_tempName;
    const std::string& backup = m_backupName;
    const std::string& target = m_targetName;
    if (m_status == OK && (temp.empty() || !pathExists(temp)))
        fail(NoTempFile);

    // The new contents must be on the disk before they replace the old.
    if (m_status == OK && !syncPath(temp, false))
        fail(TargetNotWritable);

    struct stat old;
    const bool targetExisted = m_status == OK && ::stat(target.c_str(), &old) == 0;
    // The new file keeps the old one's mode, owner, group and attributes;
    // where a rename cannot keep them, the old file takes the new contents
    // in place.
    const bool inPlace = targetExisted && !takeOwnership(temp, target, old) && S_ISREG(old.st_mode);
    if (targetExisted && !inPlace) {
        // A second name for the old contents; the target keeps them too.
        removeIfExists(backup);
        if (::link(target.c_str(), backup.c_str()) != 0 && !copyContents(target, backup))
            fail(BackupFailed);
    }

    if (m_status == OK && inPlace) {
        removeIfExists(backup);
        switch (writeInPlace(temp, target, backup)) {
        case Written:
            break;
        case OldContentsKept:
            m_putBack = true;
            fail(TargetNotWritable);
            break;
        case BothCopiesKept:
            fail(BothKept);
            break;
        }
    } else if (m_status == OK) {
        if (putInPlace(m_temp, temp, m_sameFolder, targetExisted ? &old : nullptr, !targetExisted)) {
            syncPath(m_targetFolderName, true);
        } else if (!targetExisted || pathExists(target)) {
            // The swap is one step: a failed one left the old target.
            fail(TargetNotWritable);
        } else {
            // The target went missing: bring the old contents back.
            const bool backupBeside = folderOf(m_backup) == m_targetFolderName;
            if (pathExists(backup) && putInPlace(m_backup, backup, backupBeside, nullptr, false))
                fail(TargetNotWritable);
            else
                fail(BothKept);
        }
    }

    // The temporary and the backup file go, unless they are the only
    // copies left of the new and the old contents.
    if (m_status != BothKept) {
        removeIfExists(temp);
        removeIfExists(backup);
        if (!m_privateFolderName.empty())
            ::rmdir(m_privateFolderName.c_str());
    }
    return m_status == OK;
}

}  // namespace krOS
