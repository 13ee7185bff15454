#include "FileChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/OS/Filename.h"
#include "Base/OS/ProtectedWrite.h"

namespace krHost {

namespace {

std::string fileChecksFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileChecksNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension with its dot, "" without one (a leading dot names a
// hidden file, not an extension).
std::string fileChecksSuffixOf(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// Once the file holds its new contents whole, the copies of its old ones
// that earlier writes stopped midway kept beside it are needed no more, as
// a save clears them.
void clearStoppedWrites(const std::string& path)
{
    krOS::ProtectedWrite::removeLeftovers(krOS::Filename(path.c_str()));
}

} // namespace

std::string hostReadProblem(const std::string& path)
{
    if (path.empty())
        return "no file was named";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return path + ": the file does not exist";
        return path + ": the file cannot be reached: " + std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode))
        return path + ": is a folder, not a file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return path + ": the file cannot be read: " + std::strerror(errno);
    ::close(fd);
    if (S_ISREG(st.st_mode) && st.st_size == 0)
        return path + ": the file is empty";
    return std::string();
}

std::string hostWithOldContentsKept(const std::string& path, const std::string& why)
{
    return krOS::ProtectedWrite::withOldContentsKept(why, krOS::Filename(path.c_str()));
}

std::string hostWriteProblem(const std::string& path)
{
    if (path.empty())
        return "no file was named";
    const std::string folder = fileChecksFolderOf(path);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return path + ": the folder " + folder + " does not exist";
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return path + ": is a folder, not a file";
    // A device or a pipe is never replaced by a file.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return path + ": is no plain file";
    // A new file goes in beside the old one: the folder must take it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return path + ": the folder " + folder + " cannot be written to: " + std::strerror(errno);
    return std::string();
}

bool hostWriteReplacing(const std::string& named,
                        const std::function<bool(const std::string& temporary, std::string& why)>& write,
                        std::string& why)
{
    // A link keeps linking: the file the links lead to is the one
    // replaced, or made when nothing is there yet.
    std::string path;
    int linkError = 0;
    if (!krOS::ProtectedWrite::fileLinkedFrom(named, path, linkError)) {
        // A chain too long is said as an open of the name says it.
        if (linkError != ELOOP)
            why = named + ": the symbolic link cannot be read: " + std::strerror(linkError);
        else if (krOS::ProtectedWrite::linksGoRound(named))
            why = named + ": the symbolic link leads round in a loop, to no file";
        else
            why = named + ": the file cannot be reached: " + std::strerror(ELOOP);
        return false;
    }
    why = hostWriteProblem(path);
    if (!why.empty()) {
        if (path != named)
            why = named + " leads to " + why;
        return false;
    }
    // A new file in its place would part it from its other names.
    struct stat names {};
    if (::stat(path.c_str(), &names) == 0 && S_ISREG(names.st_mode) && names.st_nlink > 1) {
        const unsigned long others = static_cast<unsigned long>(names.st_nlink) - 1;
        why = path + ": the file has " + std::to_string(others) +
              (others == 1 ? " other name (a hard link)" : " other names (hard links)") +
              " that writing it would leave with the old contents; it is left as it was";
        return false;
    }
    const std::string folder = fileChecksFolderOf(path);
    const std::string name = fileChecksNameOf(path);
    const std::string suffix = fileChecksSuffixOf(name);
    std::string pattern = folder + "/." + name.substr(0, name.size() - suffix.size()) + ".XXXXXX" + suffix;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        why = path + ": no new file can be made beside it: " + std::strerror(errno);
        return false;
    }
    const std::string temporary(buffer.data());
    struct stat old {};
    const bool replaces = ::stat(path.c_str(), &old) == 0;
    if (replaces)
        ::fchmod(fd, old.st_mode & 07777);
    ::close(fd);
    if (!write(temporary, why)) {
        ::unlink(temporary.c_str());
        return false;
    }
    // What the filter wrote reaches the disk before it replaces anything: a
    // full disk shows here, not after the old file is gone.
    const int written = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat made {};
    const bool synced = written >= 0 && ::fsync(written) == 0 && ::fstat(written, &made) == 0;
    const int syncError = errno;
    if (written >= 0)
        ::close(written);
    if (!synced || made.st_size == 0) {
        ::unlink(temporary.c_str());
        why = path + ": the file could not be written" +
              (synced ? std::string(" (the filter wrote nothing)") : ": " + std::string(std::strerror(syncError)));
        return false;
    }
    // The new file keeps the old one's owner, group and access list; where
    // a rename cannot keep them (another user's file, shared through its
    // group), the old file takes the new contents in place, its old ones
    // kept beside it until the new ones are on the disk.
    const bool there = ::stat(path.c_str(), &old) == 0;
    if (there && S_ISREG(old.st_mode) && !krOS::ProtectedWrite::takeOwnership(temporary, path, old)) {
        // Named as every write in place names it, so that the open of a
        // file this write is stopped midway in finds its old contents.
        const std::string kept = krOS::ProtectedWrite::reserveOldContentsCopy(path);
        if (kept.empty()) {
            why = path + ": no copy of the old contents can be kept beside it: " + std::strerror(errno);
            ::unlink(temporary.c_str());
            return false;
        }
        const krOS::ProtectedWrite::inPlace done = krOS::ProtectedWrite::writeInPlace(temporary, path, kept);
        const int error = errno;
        if (done == krOS::ProtectedWrite::BothCopiesKept) {
            why = path + ": the file could not be written in place (" + std::strerror(error) +
                  "), nor its old contents put back: they are kept in " + kept + ", the new ones in " + temporary;
            return false;
        }
        ::unlink(temporary.c_str());
        if (done != krOS::ProtectedWrite::Written) {
            why = path + ": the file could not be written in place: " + std::strerror(error);
            return false;
        }
        clearStoppedWrites(path);
        return true;
    }
    // A new file has what any program's new file gets there: the umask's
    // mode, or what the folder's default access list gives.
    if (!there)
        krOS::ProtectedWrite::giveNewFileMode(temporary, path);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        why = path + ": the new file could not take the old one's place: " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    clearStoppedWrites(path);
    return true;
}

} // namespace krHost
