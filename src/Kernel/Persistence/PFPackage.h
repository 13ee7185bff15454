// The pieces of a native document package that stand apart from reading and
// writing one packet: the packet names, the file operations a save uses,
// the list of entries a save gathers (those copied from the source enter
// the package at its close), and the handler that says which object goes into which packet file.
#pragma once

#include <string>

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/OS/File.h"
#include "Base/Utility/Error.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

class ioPackageFile;
class ioPackageFileEntry;

namespace epKernel {

class PFBinFile;

enum EPFileMode : int32_t { ePFModeRead = 0, ePFModeWrite = 1, ePFModeClosed = 2 };

// The packet names, interned once.
struct DOCFRAME_API PFNames {
    static const krString::DynamicIString& s_packageFileHeader();
    static const krString::DynamicIString& s_documentRevision();
    static const krString::DynamicIString& s_documentSummary();
    static const krString::DynamicIString& s_groupDetail();
    static const krString::DynamicIString& s_groupSummary();
    static const krString::DynamicIString& s_texture();
};

// "GroupDetail" and 4711 give "GroupDetail.4711".
DOCFRAME_API krString::DynamicIString combinePacketFileName(const krString::DynamicIString& name, uint64_t id);
// The inverse: the text before the first '.' (when it is not the first
// character) with the number after it stored into id; else the name as it
// is, id untouched.
DOCFRAME_API krString::DynamicIString getPacketFileName(const krString::DynamicIString& name, uint64_t& id);

// File operations of saves; paths are wide strings, given to the system as
// UTF-8. True on success.
class DOCFRAME_API PFFileOperations {
public:
    // A failed query leaves "exists" false.
    static krOS::FileStatus getFileStatus(const krString::IString& path);
    // Each file operation of a save (opening, writing out, syncing,
    // renaming, copying, deleting) passes here first: tests stop or fail a
    // save at each operation in turn. The hook hears the running number
    // (from 1 after it is set) and a name, and answers whether the
    // operation goes ahead; without one every operation does.
    using OperationHook = bool (*)(int index, const char* what);
    static void setOperationHookForTests(OperationHook hook);
    static bool operation(const char* what);
    static bool deleteFile(const krString::IString& path);
    // Everything inside, going on after a failure, then the folder.
    static bool deleteDirectory(const krString::IString& path);
    // The same by a name narrowed beforehand, allocating nothing: the
    // clean-up of a save that ran out of memory.
    static bool deleteDirectoryNamed(const char* path);
    // A missing path counts as deleted.
    static bool deleteTarget(const krString::IString& path);
    // An existing path succeeds only when it is a folder.
    static bool createDirectory(const krString::IString& path);
    // False when both name the same file; otherwise overwrites the target.
    static bool copyFile(const krString::IString& from, const krString::IString& to);
    static bool copyPackageEntry(const ioPackageFile* package, const krString::IString& entryName,
                                 const krString::IString& to);
    // The target must not exist.
    static bool copyDirectory(const krString::IString& from, const krString::IString& to);
    static bool renameFile(const krString::IString& from, const krString::IString& to);
    // A rename on one file system; across file systems a copy beside the
    // target made durable and renamed over it, then the source deleted.
    static bool moveFile(const krString::IString& from, const krString::IString& to, bool overwrite);
    // Gives `file` the mode a save publishing it at `target` must leave:
    // the mode of the regular file there, or the mode and access list a
    // new file gets at `target` (the umask's, or the folder's default
    // list's). Working files come from private folders readable by their
    // owner only, and a rename keeps that mode. False when it failed.
    static bool givePublishedMode(const krString::IString& file, const krString::IString& target);
    // Whether two paths name the same file (canonically, when both exist).
    static bool isSamePath(const krString::IString& a, const krString::IString& b);
    // A new private folder named from the stem and the process
    // ("<stem>.<pid>-XXXXXX"), under a folder of the user's own (0700);
    // empty when none can be made.
    static krString::IString makePrivateFolder(const char* stem);
    // The same, its name also narrowed into `narrowName` (given room for it
    // beforehand): kept there, the folder can go again with no memory.
    static krString::IString makePrivateFolder(const char* stem, std::string& narrowName);
    // The user's own 0700 folder in the temporary folder that private
    // folders are made in (made when missing); empty when it is not a
    // folder of the user's own that only the user can reach.
    static krString::IString privateRoot();
    // Whether the path is a folder made by makePrivateFolder: directly in
    // the private root, owned by the user, no symbolic link.
    static bool isPrivateFolder(const krString::IString& path);
    // Removes the private folders that runs no longer going left (a run
    // stopped before it removed them): a folder named with the number of
    // its process, or one of an earlier build holding a file a write of that
    // process reserved, when that process no longer runs. Never a copy's
    // folder (another run pastes from it), nor anything not the user's own.
    // The number of folders removed.
    static int removeLeftoversOfStoppedRuns();
    // The private folder for one save's packet files.
    static krString::IString makePackageFolder();
    static krString::IString makePackageFolder(std::string& narrowName);
};

// The entries of a package being written, by order key (the packet files
// written in the save are in the target already; those copied from a
// source enter it at write()), and the packet files of a package being
// read.
class DOCFRAME_API PFContentList : public epSupport::ReferenceCount {
public:
    struct EntryInfo {
        krString::IString path;
        krString::DynamicIString name;
        bool compressed = false;
        float orderKey = 65535.0f;
        bool fromSource = false;
        // A copied entry's place in the source package as found when it was
        // registered, valid while that opening of the source lasts.
        const ioPackageFileEntry* sourceEntry = nullptr;
        uint32_t sourceOpening = 0;
    };

    static kr::Reference<PFContentList> create(ioPackageFile* target, PFBinFile* owner);

    // Registers an entry: before the first of a greater key, after those of
    // its own key.
    void onPacketFileAdded(const krString::IString& path, const krString::DynamicIString& name, bool compressed,
                           float orderKey, bool fromSource);
    // Registers an entry of the source package at the path (opened when it
    // is not): false, registering nothing, when it cannot be opened or
    // lacks the entry.
    bool addSourceEntry(const krString::IString& path, const krString::DynamicIString& name, bool compressed);
    // Writes every entry into the target package and updates its directory.
    krUtil::Error write();
    // The source package at the path, opened once and kept; null when none.
    ioPackageFile* openSrcPackageFile(const krString::IString& path);
    const ioPackageFileEntry* getPackageEntry(const krString::IString& name) const;
    // The target's entry names by entry index (only "GroupSummary..." ones
    // when asked); one vector for the process, refilled on every call.
    const std::vector<krString::DynamicIString>& getPacketFiles(bool groupSummariesOnly) const;
    int getPacketFilesNumber() const;
    // Whether an entry's identifier part (as getPacketFileName reads it) is
    // the given one: what opening asks of the listing, without interning it.
    bool hasPacketFileOfId(uint64_t id) const;
    // All bits set when the name is empty or no entry.
    uint64_t getPacketFileOffset(const krString::DynamicIString& name) const;
    const std::vector<EntryInfo>& getEntries() const { return m_entries; }

protected:
    PFContentList(ioPackageFile* target, PFBinFile* owner);
    ~PFContentList() override;

private:
    size_t findEntryPosition(float orderKey) const;
    // The entry's packet file with new compression, written into the target.
    bool writeEntryFile(const ioPackageFileEntry* entry, const krString::DynamicIString& name, bool compressed);

    std::vector<EntryInfo> m_entries;
    ioPackageFile* m_target;
    std::unique_ptr<ioPackageFile> m_source;
    // Counts the openings of a source package: entries found in an earlier
    // one are looked up again.
    uint32_t m_sourceOpenings = 0;
    PFBinFile* m_owner;
};

// Which packet file holds which object, and writing it there.
class DOCFRAME_API PFObjectWriteHandler : public IUnknownObjectWriteHandler {
public:
    explicit PFObjectWriteHandler(PFBinFile* file) : m_file(file) {}
    ~PFObjectWriteHandler() override;
    static bool isSupported(const krString::DynamicIString& packetFileName, void* object);
    bool write(const krString::DynamicIString& packetFileName, void* object, IPFWriteInterface* writer,
               void* data) override;
    PFBinFile* getPackageFile() const { return m_file; }

private:
    PFBinFile* m_file;
};

}  // namespace epKernel
