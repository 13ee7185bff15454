#include "Base/OS/ProtectedWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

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
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        ssize_t done = 0;
        while (ok && done < n) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno != EINTR)
                ok = false;
            else if (w > 0)
                done += w;
        }
        if (!ok)
            break;
    }
    ::close(in);
    if (ok && ::fsync(out) != 0)
        ok = false;
    if (::close(out) != 0)
        ok = false;
    return ok;
}

}  // namespace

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
    if (m_status != OK)
        return;
    m_status = s;
    // The system's reason of the call that failed, for the user; a write
    // called off by its caller has none.
    if (s != Invalidated && s != NotInitialized && s != NoTempFile)
        noteWriteError(errno);
}

bool ProtectedWrite::init()
{
    if (m_initialized)
        return m_status == OK;
    m_initialized = true;
    if (copyStrategyFromEnvironment())
        m_copyStrategy = true;

    const std::string target = narrow(m_target);
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        fail(TargetNotWritable);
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
        // swap is a rename within one folder.
        const Filename folder(targetName.dirname().isEmpty() ? IString(u".") : targetName.dirname());
        // Each reserved file named at once, for the clean-up; one that
        // cannot be named or kept goes again.
        auto reserve = [&](const char16_t* suffix, Filename& kept, std::string& name) {
            const Filename made = createNewFilenameVariant(folder, prefix.asWChar(), IString(suffix), name);
            try {
                kept = made;
            } catch (const std::bad_alloc&) {
                removeIfExists(name);
                name.clear();
                throw;
            }
        };
        reserve(u"0.tmp", m_temp, m_tempName);
        try {
            reserve(u"1.tmp", m_backup, m_backupName);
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
bool ProtectedWrite::putInPlace(const Filename& from, const std::string& fromName, bool sameFolder)
{
    const std::string& target = m_targetName;
    if (sameFolder)
        return g_rename(fromName.c_str(), target.c_str()) == 0;
    const Filename staging = createNewFilenameVariant(Filename(IString(folderOf(m_target).c_str(),
                                                                       krString::MultibyteEncoding)),
                                                      m_target.basename().asWChar(), IString(u"0.tmp"));
    if (staging.isEmpty())
        return false;
    const std::string stage = narrow(staging);
    struct stat st;
    if (::stat(fromName.c_str(), &st) == 0)
        ::chmod(stage.c_str(), st.st_mode & 07777);
    if (copyContents(fromName, stage) && g_rename(stage.c_str(), target.c_str()) == 0)
        return true;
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
    if (targetExisted) {
        // A second name for the old contents; the target keeps them too.
        removeIfExists(backup);
        if (::link(target.c_str(), backup.c_str()) != 0 && !copyContents(target, backup))
            fail(BackupFailed);
        // The new file keeps the old one's permissions.
        if (m_status == OK)
            ::chmod(temp.c_str(), old.st_mode & 07777);
    }

    if (m_status == OK) {
        if (putInPlace(m_temp, temp, m_sameFolder)) {
            syncPath(m_targetFolderName, true);
        } else if (!targetExisted || pathExists(target)) {
            // The swap is one step: a failed one left the old target.
            fail(TargetNotWritable);
        } else {
            // The target went missing: bring the old contents back.
            const bool backupBeside = folderOf(m_backup) == m_targetFolderName;
            if (pathExists(backup) && putInPlace(m_backup, backup, backupBeside))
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
