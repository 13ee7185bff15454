// Safe replacement of a file: the caller writes the complete new contents
// to getTempFilename(), and finalize() puts them in place in one step,
// keeping the old contents under a backup name until that has succeeded.
// Whatever fails, the target holds either its old or its complete new
// contents.
//
// By default the temporary and backup files lie beside the target, hidden
// and named after it and the process that writes (".<name>.<pid>-XXXXXX.0.tmp").
// The
// copy strategy (useCopyStrategy(), or the environment variable
// ORVEL_PROTECTED_WRITE_USE_COPY for the whole process) keeps them in a
// private folder in the system temporary folder instead.
//
// The new file keeps the old one's mode, owner, group, access list and
// other extended attributes. Where a rename cannot keep them (the file is
// another user's, shared through its group, an attribute cannot be copied,
// or the file keeps attributes this process cannot see), the new contents
// are written over the old file in place, a copy of the old contents kept
// until the new ones are on the disk, and put back if the write fails.
// A file made where there was none has the mode, group and access list any
// program's new file gets there (0666 less the umask, or what the folder's
// default access list gives), whatever mode its writer made it with.
//
// A target reached through symbolic links is the file the last link names
// (relative links read from their own folder), following as many links as
// the system does: that file is replaced and
// the links stay; a link to nothing yet makes its file. A file with other
// hard links is not written: a rename would part its names, writing in
// place would leave it half written after a crash; init() says why.
#pragma once

#include <string>
#include <vector>

struct stat;

#include "Base/OS/Filename.h"
#include "Base/Utility/krTypes.h"

namespace krOS {

class PLINTHAR_API ProtectedWrite {
public:
    enum status {
        OK = 0,
        // The target exists but is not writable, or no temporary file can be
        // made beside it (init); the new contents could not be put in place
        // and the target holds the old ones (finalize).
        TargetNotWritable = 1,
        TempFolderMissing = 2,    // copy strategy: no usable system temporary folder
        TempFolderNotFolder = 3,  // copy strategy: its path is not a folder
        LeftoverNotDeleted = 4,
        NoTempFile = 5,
        BackupFailed = 6,
        Invalidated = 7,
        // Neither could the new contents be put in place nor the old ones be
        // restored: both are kept, under getTempFilename() and
        // getBackupFilename(), and nothing is deleted.
        BothKept = 8,
        // finalize() without a successful init().
        NotInitialized = 9,
        // init(): the links from the target go round in a loop or cannot
        // be read, or the target has other hard links.
        TargetNotReached = 10,
    };

    explicit ProtectedWrite(const Filename& target);
    ProtectedWrite(const ProtectedWrite& other) = default;
    ProtectedWrite& operator=(const ProtectedWrite& other) = default;
    // Deletes the temporary file (unless it is one of the only copies); it
    // neither finalises nor touches the backup.
    ~ProtectedWrite();

    // Takes effect only before the first init().
    void useCopyStrategy();
    bool init();
    const Filename& getTempFilename() const { return m_temp; }
    // After init(), the file the links lead to.
    const Filename& getMainFilename() const { return m_target; }
    const Filename& getBackupFilename() const { return m_backup; }
    // The new contents are unusable: finalize() keeps the old file.
    void invalidate() { m_valid = false; }
    bool finalize();
    status getStatus() const { return m_status; }
    // After finalize(): the new contents were written in place, failed, and
    // the old ones were put back (the file has its old bytes, its times
    // may be new).
    bool oldContentsPutBack() const { return m_putBack; }

    // Removes the files that writes of `target` stopped midway left beside
    // it (their process no longer runs), as init() does first; the number
    // removed. Nothing while the target is missing.
    static int removeLeftovers(const Filename& target);

    // Tests put a failing rename in place here to reach the failure paths;
    // null restores the system's rename.
    static void setRenameFunctionForTesting(int (*renameFunction)(const char* from, const char* to));

    // Gives the file `temp` the mode, owner, group, access list and other
    // extended attributes of the file `target`, which `old` describes;
    // whether it has them all, so that a rename of it keeps them.
    static bool takeOwnership(const std::string& temp, const std::string& target, const struct stat& old);
    // Gives the file `file` the mode, group and access list that a file
    // made now at `target`, which does not exist, gets (as every program
    // makes one, with 0666); whether it has them all.
    static bool giveNewFileMode(const std::string& file, const std::string& target);
    enum inPlace { Written, OldContentsKept, BothCopiesKept };
    // Writes `from`'s contents over `target` in place, keeping the old ones
    // at `backup` until the new ones are on the disk, with `target`'s
    // group, mode and access list as far as this user may give them: on a
    // failure they go back (OldContentsKept; with their times too, where
    // the system lets this user set them), and where that fails too both
    // copies stay (BothCopiesKept). `backup` goes once it is needed no
    // more; `from` stays for the caller.
    static inPlace writeInPlace(const std::string& from, const std::string& target, const std::string& backup);

    // The file a write of `path` replaces: `path`, or where the symbolic
    // links it names lead, the last link's target when nothing is there
    // yet. False, with the system's error, on a loop or an unreadable link.
    static bool fileLinkedFrom(const std::string& path, std::string& file, int& error);
    // Whether the links met in resolving `path` as the system does go round
    // for ever: a link reached again with the same rest of the path still
    // to resolve. A chain longer than the system follows is refused by it
    // (ELOOP) as a loop is, but it is no loop.
    static bool linksGoRound(const std::string& path);

    // The copies of the old contents that writes of `target` stopped
    // midway left beside it (their process no longer runs), newest first:
    // whole where the stop came while the new contents were written in
    // place. An earlier build's host export kept its copy as
    // ".<name>.XXXXXX", found after those for a name with an extension.
    static std::vector<std::string> oldContentsLeftBeside(const Filename& target);
    // `why` (an open's reason for not reading `target`) with where such
    // copies keep its old contents, or `why` as it is when there are none
    // or it says so already.
    static std::string withOldContentsKept(const std::string& why, const Filename& target);
    // Reserves, by exclusive creation, the name beside the file `file` (no
    // links followed) under which a write keeps its old contents
    // (".<name>.<pid>-XXXXXX.1.tmp"), as the writes of this class do, so
    // that the open of a file such a write cut short finds them. Empty,
    // with errno, when none can be made.
    static std::string reserveOldContentsCopy(const std::string& file);
    // The file whose old contents `path` keeps where it is named as such
    // a copy (".<name>.<pid>-XXXXXX.1.tmp": "<name>" in the same folder),
    // else empty. Its contents are of that file's kind.
    static std::string keptCopyOf(const std::string& path);

private:
    void fail(status s);
    // With `old` (the target's), a copy put in place takes what it describes.
    // `madeNew`: the target is new, and takes a new file's mode.
    bool putInPlace(const Filename& from, const std::string& fromName, bool sameFolder, const struct stat* old,
                    bool madeNew);

    Filename m_target;
    Filename m_temp;
    Filename m_backup;
    status m_status;
    bool m_initialized;
    bool m_valid;
    bool m_copyStrategy;
    bool m_putBack = false;
    // Copy strategy: the private folder that holds the temporary and the
    // backup file.
    Filename m_privateFolder;
    // The names narrowed once they are known, so that the swap and the
    // clean-up after it need no memory: a target put in place is never
    // reported otherwise, and no temporary file stays for want of memory.
    std::string m_targetName, m_tempName, m_backupName, m_privateFolderName, m_targetFolderName;
    bool m_sameFolder = true;
    void keepNames();
    void dropReserved();
};

}  // namespace krOS
